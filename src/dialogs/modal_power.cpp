// The power and sample-size dialog: its formula text, its opening and
// insertion, and its element tree.
#include "src/dialogs/modal_power.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "src/app/app_state.h"
#include "src/dialogs/dialog_card.h"
#include "src/dialogs/sheet_dialog_actions.h"

namespace vantorix {

using ui::px;

namespace {

struct PowerTest {
    const char* chip;
    const char* function;
    const char* effect_label;
    const char* sample_label;
    const char* extra_label;  // null: no extra field
    bool tails;
};

constexpr PowerTest kTests[8] = {
    {"Two-sample t", "POWER.T2", "Effect size d", "Sample size per group", nullptr, true},
    {"One-sample t", "POWER.T1", "Effect size d", "Sample size n", nullptr, true},
    {"One-way ANOVA", "POWER.ANOVA", "Effect size f", "Sample size per group", "Groups k", false},
    {"Linear model F\u00b2", "POWER.F2", "Effect size f\u00b2", "Residual df v", "Predictors u", false},
    {"Chi-square", "POWER.CHISQ", "Effect size w", "Total sample size n", "Degrees of freedom", false},
    {"Two proportions", "POWER.PROP2", "Effect size h", "Sample size per group", nullptr, true},
    {"One proportion", "POWER.PROP1", "Effect size h", "Sample size n", nullptr, true},
    {"Correlation", "POWER.R", "Correlation r", "Sample size n", nullptr, true},
};
constexpr const char* kSolveLabels[3] = {"Power", "Sample size", "Min effect"};
// Room for the title bar: 12 px padding above and below the 20 px close
// button and the 13 px title.
constexpr float kPowerTitleBarHeight = 48.0f;

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

const PowerTest& test_of(uint8_t t) { return kTests[t < 8 ? t : 0]; }

ui::Entity<widgets::TextInput> modal_power_new_input(ui::App& app, const char* id, const char* text) {
    return app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
        widgets::TextInputOptions o;
        o.id = id;
        widgets::TextInput input(icx, o);
        input.set_text(text, icx);
        return input;
    });
}

configs::ResolvedTheme theme(ui::App& app) {
    return app.has_global<configs::Config>() ? configs::current_config(app).theme : configs::default_resolved_theme();
}

// Runs `f` on the open dialog's state at a left press, then re-renders.
template <class F>
void modal_power_on_press(ui::Div& d, WeakApp self, F f) {
    d.on_mouse_down(ui::MouseButton::Left, [self, f](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            if constexpr (std::is_invocable_v<F, VantorApp&, ui::Context<VantorApp>&, ui::Window*>) f(s, cx, &w);
            else f(s, cx);
            cx.notify();
        });
    });
}

// The keyboard goes back to the element that held it when the dialog
// opened, when it is in one of the dialog's inputs: the grid would get it
// anyway, a Paper's editor would not.
void give_back_focus(const PowerModalState& d, ui::Window* window) {
    if (!window || d.focus_before == 0) return;
    for (const auto* input : {&d.effect, &d.sample_size, &d.power, &d.extra, &d.alpha})
        if (input->read().focus_handle().contains_focused(*window)) {
            window->focus(ui::FocusHandle(d.focus_before));
            return;
        }
}

const ui::Entity<widgets::TextInput>& input_of(const PowerModalState& d, PowerSlot slot) {
    switch (slot) {
        case PowerSlot::Effect: return d.effect;
        case PowerSlot::Extra: return d.extra;
        case PowerSlot::SampleSize: return d.sample_size;
        case PowerSlot::Power: return d.power;
        case PowerSlot::Alpha: break;
    }
    return d.alpha;
}

// Tab and Shift+Tab step through the fields shown, in the order they are
// drawn (the slots, alpha last), wrapping at either end so the keyboard
// stays in the dialog. The field left keeps its text: moving the focus
// ends a composition in progress with its text kept. The field reached has
// its text selected, as a desktop field entered with Tab does, so typing
// replaces its value instead of adding to it.
void step_field(const PowerModalState& d, ui::App& a, ui::Window& w, int step) {
    const std::vector<PowerSlot> slots = power_formula_slots(d.test, d.solve_for);
    const long n = static_cast<long>(slots.size());
    long at = -1;
    for (long i = 0; i < n; ++i)
        if (input_of(d, slots[static_cast<size_t>(i)]).read().focus_handle().contains_focused(w)) at = i;
    const long next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    const ui::Entity<widgets::TextInput>& field = input_of(d, slots[static_cast<size_t>(next)]);
    field.update(a, [](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.select_all(icx); });
    w.focus(field.read().focus_handle());
}

ui::Div chip(const configs::ResolvedTheme& th, std::string id, std::string label, bool selected, float size) {
    ui::Div c = ui::div();
    c.id(std::move(id))
        .padding_y(px(4))
        .padding_x(px(8))
        .rounded(4)
        .cursor_pointer()
        .text_size(px(size))
        .bg(selected ? th.accent : th.bg_tab)
        .text_color(selected ? ui::white() : th.text_primary)
        .child(std::move(label));
    return c;
}

ui::Div field(const configs::ResolvedTheme& th, const char* label, const ui::Entity<widgets::TextInput>& input,
              float size) {
    ui::Div f = ui::div();
    f.flex_col().gap(px(4)).child(ui::div().text_size(px(size)).text_color(th.text_muted).child(label)).child(ui::view(input));
    return f;
}

}  // namespace

PowerChoice PowerModalState::choice() const {
    PowerChoice c;
    c.test = test;
    c.solve_for = solve_for;
    c.tails = tails;
    c.fields = {effect.read().text(), extra.read().text(), sample_size.read().text(), power.read().text(),
                alpha.read().text()};
    return c;
}

std::vector<PowerSlot> power_formula_slots(uint8_t test, uint8_t solve_for) {
    const bool extra = test_of(test).extra_label != nullptr;
    std::vector<PowerSlot> out;
    auto add_extra = [&] {
        if (extra) out.push_back(PowerSlot::Extra);
    };
    switch (solve_for) {
        case 0:
            out.push_back(PowerSlot::Effect);
            add_extra();
            out.push_back(PowerSlot::SampleSize);
            break;
        case 2:
            add_extra();
            out.push_back(PowerSlot::SampleSize);
            out.push_back(PowerSlot::Power);
            break;
        default:
            out.push_back(PowerSlot::Effect);
            add_extra();
            out.push_back(PowerSlot::Power);
            break;
    }
    out.push_back(PowerSlot::Alpha);
    return out;
}

std::string power_formula_text(const PowerChoice& c) {
    const PowerTest& t = test_of(c.test);
    std::string name = t.function;
    if (c.solve_for == 1) name += ".N";
    else if (c.solve_for == 2) name += ".MDE";
    std::vector<std::string> args;
    for (const PowerSlot slot : power_formula_slots(c.test, c.solve_for)) {
        const std::string text(trim(c.fields[static_cast<size_t>(slot)]));
        args.push_back(text);
        // Two-sample t takes both group sizes.
        if (slot == PowerSlot::SampleSize && c.test == 0 && c.solve_for == 0) args.push_back(text);
    }
    if (t.tails) args.push_back(c.tails == 0 ? "1" : "2");
    std::string out = "=" + name + "(";
    for (size_t i = 0; i < args.size(); ++i) out += (i ? ", " : "") + args[i];
    return out + ")";
}

std::string power_formula_text(const PowerModalState& state) { return power_formula_text(state.choice()); }

void open_power_modal(VantorApp& app, ui::Context<VantorApp>& cx, ui::Window* window) {
    ui::App& a = cx.app();
    PowerModalState s{modal_power_new_input(a, "power-effect", "0.5"), modal_power_new_input(a, "power-sample-size", ""),
                      modal_power_new_input(a, "power-power", "0.8"),  modal_power_new_input(a, "power-extra", ""),
                      modal_power_new_input(a, "power-alpha", "0.05")};
    if (const auto sheet = app.active_sheet()) {
        s.sheet = sheet->id();
        const DataTable& t = sheet->read();
        // The active cell, not the selection's fixed corner.
        if (const auto& c = t.view.cursor) {
            s.target_row = c->row;
            s.target_col = c->col;
        }
    }
    // Opened again while open: the keyboard still goes back where it was
    // before the first opening.
    if (app.dialogs.power_modal) s.focus_before = app.dialogs.power_modal->focus_before;
    else if (window) s.focus_before = window->focused();
    app.dialogs.power_modal = std::move(s);
    // The keyboard moves into the first field shown, its text selected, so
    // that typing replaces the opening value and Tab steps on from there.
    if (window) {
        const PowerModalState& d = *app.dialogs.power_modal;
        const ui::Entity<widgets::TextInput>& first = input_of(d, power_formula_slots(d.test, d.solve_for).front());
        first.update(a, [](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.select_all(icx); });
        window->focus(first.read().focus_handle());
    }
    cx.notify();
}

void close_power_modal(VantorApp& app, ui::Context<VantorApp>& cx, ui::Window* window) {
    if (app.dialogs.power_modal) give_back_focus(*app.dialogs.power_modal, window);
    app.dialogs.power_modal.reset();
    cx.notify();
}

void insert_power_formula(VantorApp& app, ui::Context<VantorApp>& cx, ui::Window* window) {
    std::optional<std::string> refused;
    if (app.dialogs.power_modal) {
        const PowerModalState& d = *app.dialogs.power_modal;
        const std::string text = power_formula_text(d);
        const uint64_t row = d.target_row, col = d.target_col;
        // The sheet it opened for, as typed there. Opened over a Paper (no
        // sheet, target A1) it writes into the sheet active now, if any.
        const std::optional<SheetHandle> sheet = d.sheet != 0 ? dialog_sheet(app, d.sheet) : app.active_sheet();
        if (sheet)
            sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
                // A shared sheet attached for viewing would drop the entry
                // without a word; its card says why instead.
                if (t.edit.view_only) t.edit.view_only_notice = true;
                else refused = datatable::enter_cell_text(t, row, col, text);
                scx.notify();
            });
        else if (d.sheet != 0)
            refused = kDialogSheetClosed;
    }
    close_power_modal(app, cx, window);
    // A validation rule of the cell that refuses the formula says so.
    if (refused) app.notify(NotificationKind::Error, *refused, std::nullopt, cx);
}

ui::AnyElement render_power_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float size) {
    if (!app.dialogs.power_modal) return ui::div().id("power-modal-empty").into_any();
    const PowerModalState& st = *app.dialogs.power_modal;
    const configs::ResolvedTheme th = theme(cx.app());
    const WeakApp self = cx.weak_entity();
    const PowerTest& test = test_of(st.test);

    // Drawn inside the window, its title bar always within reach: the
    // offset outlives the dialog, so one dragged past an edge (or left
    // there by a window made smaller) would otherwise reopen out of sight
    // for the rest of the session.
    const ui::Size viewport = window.viewport_size();
    const float left = std::clamp(app.dialogs.power_drag.offset_x, 0.0f, std::max(0.0f, viewport.width - 440.0f));
    const float top = std::clamp(app.dialogs.power_drag.offset_y, 0.0f, std::max(0.0f, viewport.height - kPowerTitleBarHeight));
    ui::Div close = dialog_close_button(th, "power-modal-close");
    modal_power_on_press(close, self,
                         [](VantorApp& s, ui::Context<VantorApp>& c, ui::Window* w) { close_power_modal(s, c, w); });
    ui::Div title = dialog_title_bar(th, "power-title-bar", "Power & Sample Size", std::move(close));
    // A drag starts from where the dialog is drawn.
    title.on_mouse_down(ui::MouseButton::Left, [self, left, top](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& c) {
            s.dialogs.power_drag.dragging = true;
            s.dialogs.power_drag.offset_x = left;
            s.dialogs.power_drag.offset_y = top;
            s.dialogs.power_drag.grab_x = e.position.x - s.dialogs.power_drag.offset_x;
            s.dialogs.power_drag.grab_y = e.position.y - s.dialogs.power_drag.offset_y;
            c.notify();
        });
    });

    ui::Div form = ui::div();
    form.flex_col().gap(px(8));
    auto label = [&](const char* text) { return ui::div().text_size(px(size)).text_color(th.text_muted).child(text); };
    form.child(label("Test"));
    // The layout has no wrapping rows: chips go on a row while their widths
    // (the label as the text system sets it, 8 px padding each side) fit
    // the form's 408 px (440 less the body's 16 px padding each side).
    ui::Div tests = ui::div();
    tests.flex_col().gap(px(4));
    ui::Div line = ui::div();
    line.flex_row().gap(px(4));
    ui::Font chip_font;
    if (cx.app().has_global<configs::Config>())
        if (const auto& family = configs::current_config(cx.app()).typography.font_family) chip_font.family = *family;
    float used = 0;
    for (uint8_t i = 0; i < 8; ++i) {
        const float width = 16 + cx.app().text_system().line_width(kTests[i].chip, chip_font, size);
        if (used > 0 && used + 4 + width > 408) {
            tests.child(std::move(line));
            line = ui::div();
            line.flex_row().gap(px(4));
            used = 0;
        }
        used += (used > 0 ? 4 : 0) + width;
        ui::Div c = chip(th, std::string("power-test-") + kTests[i].chip, kTests[i].chip, st.test == i, size);
        modal_power_on_press(c, self, [i](VantorApp& s, ui::Context<VantorApp>&) {
            if (!s.dialogs.power_modal) return;
            s.dialogs.power_modal->test = i;
            if (kTests[i].extra_label) s.dialogs.power_modal->tails = 1;
        });
        line.child(std::move(c));
    }
    tests.child(std::move(line));
    form.child(std::move(tests)).child(label("Solve for"));
    ui::Div solves = ui::div();
    solves.flex_row().gap(px(4));
    for (uint8_t i = 0; i < 3; ++i) {
        ui::Div c = chip(th, std::string("power-solve-") + kSolveLabels[i], kSolveLabels[i], st.solve_for == i, size);
        modal_power_on_press(c, self, [i](VantorApp& s, ui::Context<VantorApp>&) {
            if (s.dialogs.power_modal) s.dialogs.power_modal->solve_for = i;
        });
        solves.child(std::move(c));
    }
    form.child(std::move(solves));
    // One field per slot in slot order, alpha last; Tab follows this order.
    for (const PowerSlot slot : power_formula_slots(st.test, st.solve_for)) {
        const char* text = "";
        switch (slot) {
            case PowerSlot::Effect: text = test.effect_label; break;
            case PowerSlot::Extra: text = test.extra_label; break;
            case PowerSlot::SampleSize: text = test.sample_label; break;
            case PowerSlot::Power: text = "Target power"; break;
            case PowerSlot::Alpha: text = "Alpha (\u03b1)"; break;
        }
        form.child(field(th, text, input_of(st, slot), size));
    }
    if (test.tails) {
        ui::Div row = ui::div();
        row.flex_row().items_center().gap(px(8)).child(label("Tails:"));
        for (const auto& [id, text, value] : {std::tuple{"power-tails-2", "Two-sided", uint8_t{1}},
                                              std::tuple{"power-tails-1", "One-sided", uint8_t{0}}}) {
            ui::Div c = chip(th, id, text, st.tails == value, size);
            modal_power_on_press(c, self, [v = value](VantorApp& s, ui::Context<VantorApp>&) {
                if (s.dialogs.power_modal) s.dialogs.power_modal->tails = v;
            });
            row.child(std::move(c));
        }
        form.child(std::move(row));
    }
    form.child(ui::div()
                   .id("power-preview")
                   .mt(px(4))
                   .padding_y(px(4))
                   .padding_x(px(6))
                   .rounded(4)
                   .bg(th.bg_app)
                   .text_color(th.text_muted)
                   .text_size(px(size))
                   .child(power_formula_text(st)));

    ui::Div cancel = dialog_button(th, "power-cancel", "Cancel", false, DialogButtonLook::Floating, size);
    modal_power_on_press(cancel, self,
                         [](VantorApp& s, ui::Context<VantorApp>& c, ui::Window* w) { close_power_modal(s, c, w); });
    ui::Div insert = dialog_button(th, "power-insert", "Insert formula", true, DialogButtonLook::Floating, size);
    modal_power_on_press(insert, self,
                         [](VantorApp& s, ui::Context<VantorApp>& c, ui::Window* w) { insert_power_formula(s, c, w); });

    ui::Div dialog = floating_dialog_card(th, "power-modal", left, top, 440, {{ui::hsla(0, 0, 0, 0.25f), {0, 10}, 30, 0}});
    dialog.capture_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            const ui::Keystroke& k = e.keystroke;
            if (k.key == "escape") {
                w.stop_propagation();
                self.update(a, [&w](VantorApp& s, ui::Context<VantorApp>& c) { close_power_modal(s, c, &w); });
                return;
            }
            if (k.key != "tab" || k.modifiers.control || k.modifiers.alt || k.modifiers.super) return;
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& c) {
                if (!s.dialogs.power_modal) return;
                step_field(*s.dialogs.power_modal, c.app(), w, k.modifiers.shift ? -1 : 1);
                c.notify();
            });
        })
        .child(std::move(title))
        .child(ui::div().p(px(16)).flex_col().gap(px(12)).child(std::move(form)))
        .child(dialog_footer(std::move(cancel), std::move(insert)));
    return ui::div()
        .id("power-modal-backdrop")
        .absolute()
        .inset(px(0))
        .child(std::move(dialog))
        .into_any();
}

}  // namespace vantorix
