// Hiding and sizing rows and columns, the size modals, Go To, Show Formulas,
// and the hyperlink and power dialogs opened for the active cell.
#include "src/actions/sheet_actions_view.h"
#include "src/actions/sheet_action_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/render/grid_geometry.h"
#include "datatable/render/text_measure.h"
#include "platform/core/ascii.h"
#include "platform/widgets/button.h"
#include "platform/widgets/text_input.h"
#include "src/app/app_state.h"
#include "src/core/theme_in_force.h"
#include "src/dialogs/dialog_card.h"
#include "src/dialogs/modal_frame.h"
#include "src/dialogs/modal_power.h"
#include "src/dialogs/sheet_dialog_actions.h"
#include "src/actions/sheet_actions.h"

namespace vantorix {

using datatable::Cell;
using datatable::DataTable;
using ui::px;

namespace {

using W = ui::Window*;

// The prefill of a row without a height of its own.
constexpr float kDefaultRowHeightField = 24;
constexpr float kLargestSize = 10000;

// The target of a dialog opened for one cell: the active cell, A1 without
// one.
Cell target_cell(const DataTable& t) { return t.view.cursor.value_or(Cell{0, 0}); }

void hide_rows_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>& scx) {
        hide_selected_rows(t);
        scx.notify();
    });
}

void unhide_cols_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>& scx) {
        const size_t hidden = t.view.hidden_cols.size();
        t.unhide_selected_cols();
        if (t.view.hidden_cols.size() != hidden) t.edit.meta_changed = true;
        scx.notify();
    });
}

// Measured in the configured interface font; the operation records its
// step and notifies the sheet.
void autofit_cols_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    const std::optional<std::string> family = configs::current_config(cx.app()).typography.font_family;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>&) {
        datatable::render::UiTextMetrics metrics(cx.app().text_system());
        t.autofit_col_widths(metrics, family.value_or(""));
    });
}

void col_width_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    open_col_width_modal(app, window, cx);
}

void row_height_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    open_row_height_modal(app, window, cx);
}

// Text left from an earlier prompt goes, even while the prompt is open.
// The sheet's keys work the prompt, so the grid takes the focus.
void go_to_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    bool opened = false;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.keys.goto_open = true;
        t.keys.goto_text.clear();
        opened = true;
        scx.notify();
    });
    if (!opened) return;
    app.focus_active_sheet = true;
    cx.notify();
}

// One sheet's setting; the other sheets keep theirs.
void show_formulas_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.view.formula_view = !t.view.formula_view;
        ++t.content.render_generation;
        scx.notify();
    });
}

// The popover opens afresh for the active cell, also when it is open for
// that cell already: its inputs go, and the popover makes new ones when it
// is drawn.
void insert_hyperlink_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    app.requests.hyperlink_popover.reset();
    app.actions.hyperlink_inputs.reset();
    app.requests.hyperlink_popover = target_cell(sheet->read());
    cx.notify();
}

// Opens on every tab: without an active sheet the target is A1.
void power_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    open_power_modal(app, cx, window);
}

struct ViewBodyEntry {
    std::string_view name;
    ActionBody body;
};

constexpr ViewBodyEntry kViewBodies[] = {
    {"zorbel::HideRows", hide_rows_body},
    {"zorbel::UnhideCols", unhide_cols_body},
    {"zorbel::FormatAutoFitColWidth", autofit_cols_body},
    {"zorbel::FormatColWidth", col_width_body},
    {"zorbel::FormatRowHeight", row_height_body},
    {"zorbel::EditGoTo", go_to_body},
    {"zorbel::ViewShowFormulas", show_formulas_body},
    {"zorbel::InsertHyperlink", insert_hyperlink_body},
    {"zorbel::OpenPowerAnalysis", power_body},
};

// --- the size modals ----------------------------------------------------------------

// Which modal: the column width or the row height.
struct SizeModal {
    SizeModalKind kind;
    const char* operation;  // the title, which messages start with
    const char* prefix;     // of the element ids
    bool rows;
};

constexpr SizeModal kColWidth{SizeModalKind::ColumnWidth, "Set Column Width", "cw", false};
constexpr SizeModal kRowHeight{SizeModalKind::RowHeight, "Set Row Height", "rh", true};

void close_size_modal(VantorApp& app, const SizeModal& m, ui::Context<VantorApp>& cx) {
    const bool was_open = app.size_dialogs.input(m.kind).has_value();
    app.size_dialogs.input(m.kind).reset();
    app.size_dialogs.events(m.kind) = ui::Subscription();
    // The keys go back to the grid the modal took them from.
    if (was_open) app.focus_active_sheet = true;
    cx.notify();
}

void apply_size_modal(VantorApp& app, const SizeModal& m, ui::Context<VantorApp>& cx);

void open_size_modal(VantorApp& app, const SizeModal& m, W window, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    const DataTable& t = sheet->read();
    float value = 0;
    if (m.rows) {
        const uint64_t row = t.view.cursor ? t.view.cursor->row : 0;
        const auto it = t.view.row_heights.find(row);
        value = it != t.view.row_heights.end() ? it->second : kDefaultRowHeightField;
    } else {
        const uint64_t col = t.view.cursor ? t.view.cursor->col : 0;
        value = col < t.view.col_widths.size() ? t.view.col_widths[col] : datatable::kDefaultColWidth;
    }
    const std::string text = size_field_text(value);
    const std::string id = m.prefix;
    // A modal already open starts over with the fresh value, and no other
    // dialog stays open beneath it. Its field takes the keys below.
    close_data_dialogs(app);
    ui::Entity<widgets::TextInput> input =
        cx.app().new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
            widgets::TextInputOptions o;
            o.id = id;
            widgets::TextInput field(icx, o);
            field.set_text(text, icx);
            return field;
        });
    const SizeModal* which = &m;
    app.size_dialogs.events(m.kind) = cx.subscribe<widgets::InputEnter>(
        input, [which](VantorApp& a, const widgets::InputEnter&, ui::Context<VantorApp>& acx) {
            apply_size_modal(a, *which, acx);
        });
    app.size_dialogs.input(m.kind) = std::move(input);
    if (window) window->focus(app.size_dialogs.input(m.kind)->read().focus_handle());
    cx.notify();
}

void apply_size_modal(VantorApp& app, const SizeModal& m, ui::Context<VantorApp>& cx) {
    if (!app.size_dialogs.input(m.kind)) return;
    const std::string text = app.size_dialogs.input(m.kind)->read().text();
    const float least = m.rows ? datatable::kMinRowHeight : datatable::kMinColWidth;
    const std::optional<float> value = parse_size_field(text, least);
    if (!value) {
        char message[160];
        std::snprintf(message, sizeof message, "%s: enter a number from %.0f to %.0f.", m.operation,
                      static_cast<double>(least), static_cast<double>(kLargestSize));
        app.notify(NotificationKind::Error, message, std::nullopt, cx);
        return;
    }
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>& scx) {
        // The selected rows (columns) as the sheet shows them, not every
        // number between the anchor's and the cursor's: hidden and
        // filtered-out ones keep their size. Without a cursor, the first.
        std::vector<uint64_t> indexes = t.view.cursor ? t.selected_axis_span(m.rows) : std::vector<uint64_t>{0};
        if (m.rows) t.set_row_heights(indexes, *value);
        else t.set_col_widths(indexes, *value);
        scx.notify();
    });
    close_size_modal(app, m, cx);
}

std::optional<ui::AnyElement> render_size_modal(VantorApp& app, const SizeModal& m, ui::Window& window,
                                                ui::Context<VantorApp>& cx) {
    if (!app.size_dialogs.input(m.kind)) return std::nullopt;
    const configs::ResolvedTheme theme = theme_of(cx.app());
    const WeakApp self = cx.weak_entity();
    const std::string prefix = m.prefix;
    const SizeModal* which = &m;

    ui::Div cancel = dialog_button(theme, prefix + "-cancel", "Cancel", false);
    widgets::make_clickable(cancel, window, prefix + "-cancel", [self, which](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { close_size_modal(s, *which, acx); });
    });
    ui::Div ok = dialog_button(theme, prefix + "-ok", "OK", true);
    widgets::make_clickable(ok, window, prefix + "-ok", [self, which](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { apply_size_modal(s, *which, acx); });
    });

    ModalFrameOptions options;
    options.title_id = prefix + "-title";
    options.on_escape = [self, which](ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { close_size_modal(s, *which, acx); });
    };
    std::vector<ui::AnyElement> body;
    body.push_back(ui::into_any(ui::view(*app.size_dialogs.input(m.kind))));
    return modal_frame(theme, prefix + "-modal", m.operation, std::move(body),
                       dialog_button_row(std::move(cancel), std::move(ok)), std::move(options))
        .into_any();
}

}  // namespace

ActionBody view_action_body(std::string_view name) {
    for (const ViewBodyEntry& e : kViewBodies)
        if (e.name == name) return e.body;
    return nullptr;
}

std::string size_field_text(float value) {
    char out[48];
    std::snprintf(out, sizeof out, "%.0f", static_cast<double>(value));
    // A width just under 0.5 written as "-0" reads as 0.
    if (out[0] == '-' && out[1] == '0' && out[2] == '\0') return "0";
    return out;
}

std::optional<float> parse_size_field(std::string_view text, float least) {
    const std::string_view trimmed = platform::trim_ascii(text);
    if (trimmed.empty()) return std::nullopt;
    double value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    if (value < least || value > kLargestSize) return std::nullopt;
    return static_cast<float>(value);
}

void open_col_width_modal(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx) {
    open_size_modal(app, kColWidth, window, cx);
}
void open_row_height_modal(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx) {
    open_size_modal(app, kRowHeight, window, cx);
}
void apply_col_width_modal(VantorApp& app, ui::Context<VantorApp>& cx) { apply_size_modal(app, kColWidth, cx); }
void apply_row_height_modal(VantorApp& app, ui::Context<VantorApp>& cx) { apply_size_modal(app, kRowHeight, cx); }
void close_col_width_modal(VantorApp& app, ui::Context<VantorApp>& cx) { close_size_modal(app, kColWidth, cx); }
void close_row_height_modal(VantorApp& app, ui::Context<VantorApp>& cx) { close_size_modal(app, kRowHeight, cx); }

std::optional<ui::AnyElement> render_col_width_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    return render_size_modal(app, kColWidth, window, cx);
}
std::optional<ui::AnyElement> render_row_height_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    return render_size_modal(app, kRowHeight, window, cx);
}

}  // namespace vantorix
