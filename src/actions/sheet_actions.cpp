// The sheet action frame and the bodies of the sheet actions.
#include "src/actions/sheet_actions.h"
#include "src/actions/sheet_action_frame.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/model/cell_texts.h"
#include "datatable/selection/context_menu.h"
#include "datatable/selection/selection.h"
#include "platform/core/ascii.h"
#include "platform/widgets/code_input.h"
#include "sheetcore/style_change.h"
#include "sheetcore/validation.h"
#include "src/core/actions.h"
#include "src/actions/sheet_actions_format.h"
#include "src/actions/sheet_actions_structure.h"
#include "src/actions/sheet_actions_view.h"
#include "src/actions/sheet_actions_data.h"
#include "src/dialogs/modal_frame.h"
#include "src/dialogs/sheet_dialog_actions.h"
#include "sheetcore/vertical_align.h"

namespace vantorix {

using datatable::Cell;
using datatable::DataTable;
using K = sheetcore::StyleChange::Kind;

namespace {

using W = ui::Window*;
using SheetBody = void (*)(DataTable&);

// --- White space -------------------------------------------------------------------

// The code point at `i` and its length in bytes; an ill-formed sequence is
// one byte of no character.
std::pair<char32_t, size_t> decode_at(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return {0xFFFD, 1};
    char32_t c = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (cont & 0x3F);
    }
    return {c, len};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The byte length of the white space that ends `s`.
size_t trailing_white_space(std::string_view s) {
    size_t end = s.size();
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const auto [c, len] = decode_at(s, start);
        if (start + len != end || !is_white_space(c)) break;
        end = start;
    }
    return s.size() - end;
}

}  // namespace

std::string trim_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, len] = decode_at(text, begin);
        if (!is_white_space(c)) break;
        begin += len;
    }
    text.remove_prefix(begin);
    text.remove_suffix(trailing_white_space(text));
    return std::string(text);
}

namespace {

// The text Trim reads: the cell's text value; a cell with no entry of its
// own shows the data set's text. A number, formula or blank of the cell's
// own is no text and stays.
std::optional<std::string> trim_source(const DataTable& t, const Cell& c) {
    if (t.content.cell_store && c.row <= std::numeric_limits<uint32_t>::max()) {
        const std::string_view own = t.content.cell_store->text_at(static_cast<uint32_t>(c.row), c.col);
        if (!own.empty()) return std::string(own);
    }
    if (t.content.cell_texts->count(c)) return std::nullopt;
    return datatable::dataset_cell_text(t.data.dataset.get(), c.row, c.col);
}

}  // namespace

TrimOutcome trim_selection(DataTable& t) {
    const auto rect = datatable::grown_selection_rect(t.view, *t.format.merges);
    if (!rect) return TrimOutcome::NoSelection;
    if (!commit_open_edit(t) || refuse_content_edit(t)) return TrimOutcome::Refused;
    // Past the used extent no cell holds a text: a whole-column selection
    // walks the used rows only.
    const uint64_t rows = t.row_extent();
    const uint64_t cols = std::max(t.col_extent(), t.data.dataset ? uint64_t{t.data.dataset->column_names.size()} : uint64_t{0});
    datatable::HistoryEntry entry;
    entry.kind = datatable::HistoryKind::Cells;
    for (uint64_t r = rect->row0; r <= rect->row1 && r < rows; ++r) {
        for (uint64_t c = rect->col0; c <= rect->col1 && c < cols; ++c) {
            const Cell cell{r, c};
            const std::optional<std::string> current = trim_source(t, cell);
            if (!current || current->empty()) continue;
            std::string trimmed = trim_white_space(*current);
            if (trimmed.size() == current->size()) continue;
            entry.cells.push_back(datatable::CellUndoRecord{r, c, own_text(t, cell), trimmed});
            t.set_cell_text(r, c, std::move(trimmed));
        }
    }
    if (!entry.cells.empty()) {
        t.edit.modified = true;
        t.record(std::move(entry));
        t.refresh_formula_cache();
    }
    t.host().notify();
    return TrimOutcome::Done;
}

// One walk for both directions: Insert Cells, shift down shares it.
void insert_cell_shift_right(DataTable& t) { shift_cells(t, ShiftDirection::Right); }

// One body with the context menu's Hide Columns and Hide Rows.
void hide_selected_columns(DataTable& t) { t.hide_selected_cols(); }

void hide_selected_rows(DataTable& t) { t.hide_selected_rows(); }

void freeze_rows_at_cursor(DataTable& t) {
    if (t.view.cursor) datatable::freeze_rows_at(t, t.view.cursor->row);
}

void freeze_cols_at_cursor(DataTable& t) {
    if (t.view.cursor) datatable::freeze_cols_at(t, t.view.cursor->col);
}

// --- The validation dialog -----------------------------------------------------------

std::string validation_criterion_text(std::string_view kind, const std::optional<std::string>& criterion) {
    std::string text(platform::trim_ascii(criterion.value_or(std::string())));
    if (kind != "date" || text.empty()) return text;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return text;
    // Day serials of the 1900 date system, which counts a 29 February 1900:
    // serial 60 names that day and is shown as written.
    const double whole = std::trunc(value);
    if (std::fabs(whole) > 1e9) return text;
    const auto n = static_cast<int64_t>(whole);
    if (n == 60) return text;
    const int64_t days = n <= 60 ? n - 25568 : n - 25569;
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    const int year = static_cast<int>(ymd.year());
    if (!ymd.ok() || year < 0 || year > 9999) return text;
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", year, static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return out;
}

ValidationDialogState validation_dialog_for(DataTable& t) {
    ValidationDialogState state;
    if (const auto rect = datatable::grown_selection_rect(t.view, *t.format.merges)) {
        state.first_row = rect->row0;
        state.first_col = rect->col0;
        state.last_row = rect->row1;
        state.last_col = rect->col1;
    } else {
        // The used area below the frozen rows: a new sheet's is its first row
        // across the 26 default columns.
        const uint64_t rows = t.row_extent();
        const uint64_t cols = std::max(t.view.used_cols, t.col_extent());
        state.first_row = t.view.frozen_rows;
        state.last_row = rows == 0 ? 0 : rows - 1;
        state.last_col = cols == 0 ? 0 : cols - 1;
    }
    const datatable::ValidationRule* found = datatable::rule_of_cell(t, state.first_row, state.first_col);
    if (!found) return state;
    // Apply writes the rule for the target's first cell: the formulas come
    // up as written for that cell, so that their references keep pointing
    // where they did ("ISNUMBER(A1)" of A1:A10 is "ISNUMBER(A3)" from A3).
    datatable::ValidationRule rebased = *found;
    datatable::rebase_rule_formulas(rebased, static_cast<int64_t>(state.first_row) - static_cast<int64_t>(found->range.row0),
                                    static_cast<int64_t>(state.first_col) - static_cast<int64_t>(found->range.col0));
    const datatable::ValidationRule* rule = &rebased;

    static constexpr std::pair<std::string_view, ValidationAllow> kKinds[] = {
        {"whole", ValidationAllow::WholeNumber},
        {"decimal", ValidationAllow::Decimal},
        {"date", ValidationAllow::Date},
        {"textLength", ValidationAllow::TextLength},
        {"time", ValidationAllow::Time},
        {"custom", ValidationAllow::Custom},
    };
    for (const auto& [name, allow] : kKinds)
        if (rule->kind == name) state.allow = allow;
    static constexpr std::string_view kOperators[] = {"between",  "notBetween", "equal",              "notEqual",
                                                      "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
    for (size_t i = 0; i < std::size(kOperators); ++i)
        if (rule->operator_ == kOperators[i]) state.condition = static_cast<ValidationCondition>(i);

    const sheetcore::ValidationItems items =
        rule->kind == "list" ? sheetcore::validation_list_items(rule->text()) : std::nullopt;
    if (items) {
        for (size_t i = 0; i < items->size(); ++i) state.value1 += (i ? ", " : "") + (*items)[i];
    } else {
        state.value1 = validation_criterion_text(rule->kind, rule->formula1);
    }
    state.value2 = validation_criterion_text(rule->kind, rule->formula2);
    state.show_dropdown = !rule->hide_dropdown;
    state.reject = rule->error_style != "warning" && rule->error_style != "information";
    state.editing_existing = true;
    return state;
}

// --- The bodies ---------------------------------------------------------------------

namespace {

// A sheet body whose sheet is re-rendered afterwards, whatever it did.
template <SheetBody Body>
void repainting(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>& scx) {
        Body(t);
        scx.notify();
    });
    cx.notify();
}

template <sheetcore::StyleChange (*Change)()>
void styling(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>&) { t.apply_style_to_selection(Change()); });
    cx.notify();
}

sheetcore::StyleChange align_center() { return sheetcore::StyleChange::with_byte(K::HorizontalAlign, 2); }
sheetcore::StyleChange align_right() { return sheetcore::StyleChange::with_byte(K::HorizontalAlign, 3); }
sheetcore::StyleChange align_middle() {
    return sheetcore::StyleChange::with_byte(K::VerticalAlign, sheetcore::kVerticalMiddle);
}
sheetcore::StyleChange align_bottom() {
    return sheetcore::StyleChange::with_byte(K::VerticalAlign, sheetcore::kVerticalBottom);
}
sheetcore::StyleChange border_all() { return sheetcore::StyleChange::border_preset(sheetcore::BorderKind::All); }
sheetcore::StyleChange border_none() { return sheetcore::StyleChange::border_preset(sheetcore::BorderKind::None); }

// The whole selection follows the cursor cell's underline, read from its
// effective style (its own, else its column's, else its row's).
void underline_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>&) {
        if (!t.view.cursor) return;
        const sheetcore::Style style = t.cell_style(t.view.cursor->row, t.view.cursor->col);
        const sheetcore::Font* font = t.format.style_sheet->font(style.font);
        const bool underlined = font && font->underline;
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(K::Underline, !underlined));
    });
    cx.notify();
}

void insert_row_above(DataTable& t) {
    if (commit_open_edit(t) && !refuse_view_only(t)) t.insert_row_above();
}
void unhide_rows(DataTable& t) { t.unhide_selected_rows(); }
void merge_horizontally(DataTable& t) {
    if (commit_open_edit(t) && !refuse_view_only(t)) t.merge_selection(datatable::MergeMode::Horizontal, false);
}
void merge_vertically(DataTable& t) {
    if (commit_open_edit(t) && !refuse_view_only(t)) t.merge_selection(datatable::MergeMode::Vertical, false);
}
void unmerge(DataTable& t) {
    if (!refuse_view_only(t)) t.unmerge_selection();
}
void unfreeze(DataTable& t) { t.set_freeze(0, 0); }
void remove_filter(DataTable& t) { t.remove_filter(); }
void autofit_rows(DataTable& t) { t.autofit_row_heights(); }
void paste_special(DataTable& t) {
    if (commit_open_edit(t) && !refuse_view_only(t)) t.paste_special();
}

// Sorts by the selection's first column; the other selected columns and
// rows do not narrow the sort.
void sort_ascending(DataTable& t) {
    const auto rect = datatable::grown_selection_rect(t.view, *t.format.merges);
    if (rect && commit_open_edit(t) && !refuse_view_only(t)) t.sort_by_column(rect->col0, true);
}

// The pivot a Pivot step on top of `stack` changed; none for another step.
std::optional<std::string> top_pivot_step(const std::vector<datatable::HistoryEntry>& stack) {
    if (stack.empty() || stack.back().kind != datatable::HistoryKind::Pivot) return std::nullopt;
    return stack.back().pivot_id;
}

// Undo or Redo on the active sheet; a pivot whose configuration the step
// put back is computed again, so that its block shows that configuration.
void step_active_sheet(VantorApp& app, bool undo, ui::Context<VantorApp>& cx) {
    std::optional<std::string> pivot;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>& scx) {
        // Typing left open is a step of its own: Undo takes it back first.
        if (commit_open_edit(t) && !refuse_view_only(t)) {
            pivot = top_pivot_step(undo ? t.history.undo_stack : t.history.redo_stack);
            if (undo) t.undo();
            else t.redo();
        }
        scx.notify();
    });
    if (pivot) app.on_pivot_edit(*pivot, cx);
    cx.notify();
}

// While the plot editor's Source has the keyboard, Undo and Redo step its
// own typing, as its keys do; the plot follows through the editor's change
// event. True when the Source took the step (even an empty one: its keys
// do nothing then either, and neither the builder nor the sheet steps back).
bool step_plot_source_input(VantorApp& app, bool undo, W window, ui::Context<VantorApp>& cx) {
    const PlotEditor& e = app.plot_editor;
    if (!window || !app.side_panels.plot_editor.open || e.plot_editor_mode != 1 || !e.source_input) return false;
    ui::Entity<widgets::CodeInput> input = *e.source_input;
    if (!input.read().focus_handle().is_focused(*window)) return false;
    input.update(cx.app(), [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& icx) {
        if (undo) c.undo(icx);
        else c.redo(icx);
    });
    return true;
}

// The plot editor's ring goes first while it has a builder change to undo;
// that undo leaves the sheet's stacks alone.
void undo_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    if (step_plot_source_input(app, true, window, cx) ||
        (app.undo_plot_source ? app.undo_plot_source(cx) : app.undo_plot_editor(cx))) {
        cx.notify();
        return;
    }
    step_active_sheet(app, true, cx);
}

void redo_body(VantorApp& app, const ui::Action&, W window, ui::Context<VantorApp>& cx) {
    if (step_plot_source_input(app, false, window, cx)) {
        cx.notify();
        return;
    }
    step_active_sheet(app, false, cx);
}

void trim_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    bool no_selection = false;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>& scx) {
        no_selection = trim_selection(t) == TrimOutcome::NoSelection;
        scx.notify();
    });
    if (no_selection)
        app.notify(NotificationKind::Error, "Trim Whitespace requires a cell or range selection.", std::nullopt, cx);
    cx.notify();
}

void validation_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    std::optional<ValidationDialogState> state;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>&) { state = validation_dialog_for(t); });
    if (!state) return;
    close_data_dialogs(app);
    state->sheet = active_sheet_id(app);
    app.dialogs.validation_dialog = std::move(state);
    cx.notify();
}

template <QuickRuleKind Kind>
void quick_rule(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_cf_quick_modal(Kind, cx);
}

void custom_number_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_custom_format_modal(CustomFormatPage::Number, cx);
}

struct SheetBodyEntry {
    std::string_view name;
    ActionBody body;
};

constexpr SheetBodyEntry kSheetBodies[] = {
    {"zorbel::InsertRowAbove", repainting<insert_row_above>},
    {"zorbel::InsertCellShiftRight", repainting<insert_cell_shift_right>},
    {"zorbel::HideCols", repainting<hide_selected_columns>},
    {"zorbel::UnhideRows", repainting<unhide_rows>},
    {"zorbel::MergeHorizontally", repainting<merge_horizontally>},
    {"zorbel::MergeVertically", repainting<merge_vertically>},
    {"zorbel::UnmergeCells", repainting<unmerge>},
    {"zorbel::ViewFreezeRows", repainting<freeze_rows_at_cursor>},
    {"zorbel::ViewFreezeCols", repainting<freeze_cols_at_cursor>},
    {"zorbel::ViewUnfreeze", repainting<unfreeze>},
    {"zorbel::DataSortAsc", repainting<sort_ascending>},
    {"zorbel::DataRemoveFilter", repainting<remove_filter>},
    {"zorbel::DataTrimWhitespace", trim_body},
    {"zorbel::DataValidationModal", validation_body},
    {"zorbel::UndoAction", undo_body},
    {"zorbel::RedoAction", redo_body},
    {"zorbel::EditPasteSpecial", repainting<paste_special>},
    {"zorbel::FormatUnderline", underline_body},
    {"zorbel::FormatAlignCenter", styling<align_center>},
    {"zorbel::FormatAlignRight", styling<align_right>},
    {"zorbel::FormatAlignMiddle", styling<align_middle>},
    {"zorbel::FormatAlignBottom", styling<align_bottom>},
    {"zorbel::FormatBorderAll", styling<border_all>},
    {"zorbel::FormatBorderNone", styling<border_none>},
    {"zorbel::FormatAutoFitRowHeight", repainting<autofit_rows>},
    {"zorbel::DataConditionalFormattingGreaterThan", quick_rule<QuickRuleKind::GreaterThan>},
    {"zorbel::DataConditionalFormattingLessThan", quick_rule<QuickRuleKind::LessThan>},
    {"zorbel::DataConditionalFormattingBetween", quick_rule<QuickRuleKind::Between>},
    {"zorbel::DataConditionalFormattingTextContains", quick_rule<QuickRuleKind::TextContains>},
    {"zorbel::DataConditionalFormattingAboveAverage", quick_rule<QuickRuleKind::AboveAverage>},
    {"zorbel::FormatCustomNumber", custom_number_body},
};

}  // namespace

ActionBody sheet_action_body(std::string_view name) {
    if (ActionBody body = format_action_body(name)) return body;
    if (ActionBody body = structure_action_body(name)) return body;
    if (ActionBody body = view_action_body(name)) return body;
    if (ActionBody body = data_action_body(name)) return body;
    for (const SheetBodyEntry& e : kSheetBodies)
        if (e.name == name) return e.body;
    return nullptr;
}

void VantorApp::open_custom_format_modal(CustomFormatPage page, ui::Context<VantorApp>& cx) {
    struct PageStart {
        const char* code;
        double sample;
    };
    static constexpr PageStart kStarts[] = {{"#,##0.00", 1234.56}, {"$#,##0.00", 1234.56}, {"M/D/YYYY", 39717.666319}};
    const PageStart& start = kStarts[static_cast<size_t>(page) % std::size(kStarts)];
    close_data_dialogs(*this);
    dialogs.custom_format_dialog = CustomFormatDialog{page, start.code, start.sample, active_sheet_id(*this)};
    // The format-code input: every event of it copies its text into the
    // dialog's pattern; Enter applies.
    const std::string code = start.code;
    ui::Entity<widgets::TextInput> input = new_text_input(cx.app(), code, "cfmt-code");
    DialogInputs& inputs = dialogs.custom_format_inputs;
    auto copy = [](VantorApp& a, const auto&, ui::Context<VantorApp>& acx) { on_custom_format_input_event(a, acx); };
    inputs.events.push_back(cx.subscribe<widgets::InputChanged>(input, copy));
    inputs.events.push_back(cx.subscribe<widgets::InputFocused>(input, copy));
    inputs.events.push_back(cx.subscribe<widgets::InputBlurred>(input, copy));
    inputs.events.push_back(cx.subscribe<widgets::InputEnter>(input, copy));
    inputs.first = std::move(input);
    cx.notify();
}

}  // namespace vantorix
