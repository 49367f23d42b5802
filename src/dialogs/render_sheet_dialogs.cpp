// The data dialogs' views.
#include "src/dialogs/render_sheet_dialogs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/widgets/button.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/dialogs/dialog_card.h"
#include "src/dialogs/modal_frame.h"
#include "src/dialogs/sheet_dialog_actions.h"

namespace vantorix {

namespace {

using ui::px;
using Act = void (*)(VantorApp&, ui::Context<VantorApp>&);

// A dialog button (on the accent colour while `on`) whose click changes
// the root object while it lives.
template <class F>
ui::Div render_sheet_dialogs_button(const configs::ResolvedTheme& theme, ui::Window& window, WeakApp self, const std::string& id,
               std::string label, bool on, F change) {
    // The same id names the element and its click target. The handler keeps its own copies of the
    // weak handle and the change, since it runs after this frame's locals are gone.
    ui::Div b = dialog_button(theme, id, std::move(label), on);
    widgets::make_clickable(b, window, id, [self, change](ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { change(s, cx); });
    });
    return b;
}

// Wraps a plain function for buttons whose action needs no further data; buttons that carry an
// index or a flag pass a lambda to render_sheet_dialogs_button instead.
ui::Div act_button(const configs::ResolvedTheme& theme, ui::Window& window, WeakApp self, const std::string& id,
                   std::string label, bool primary, Act act) {
    return render_sheet_dialogs_button(theme, window, self, id, std::move(label), primary,
                  [act](VantorApp& s, ui::Context<VantorApp>& cx) { act(s, cx); });
}

// A check box row: "☑ label" or "☐ label".
template <class F>
ui::Div check(const configs::ResolvedTheme& theme, ui::Window& window, WeakApp self, const std::string& id,
              const std::string& label, bool on, F toggle) {
    // The state shows in the box character alone: the accent argument stays false, so a ticked
    // option does not look like a chosen button.
    return render_sheet_dialogs_button(theme, window, self, id, std::string(on ? "\u2611 " : "\u2610 ") + label, false, toggle);
}

// The common line for groups of choice buttons, kept in one place so that their spacing matches
// across the dialogs.
ui::Div row() {
    ui::Div r = ui::div();
    r.flex_row().items_center().gap(px(6));
    return r;
}

// The frame's keys: Escape closes, Enter runs the main button.
ModalFrameOptions keys(WeakApp self, float width, Act close, Act main, const DialogInputs& inputs) {
    ModalFrameOptions o;
    o.width = width;
    // Both handlers copy the weak handle and the function pointer, as they run on a later key
    // press, after this function has returned.
    o.on_escape = [self, close](ui::App& a) { self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { close(s, cx); }); };
    o.on_enter = [self, main](ui::App& a) { self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { main(s, cx); }); };
    // Relies on take_focus having run first in the same frame, since that is where card_focus is
    // created.
    o.focus = inputs.card_focus;
    return o;
}

// On the dialog's first frame its first input (or, without one, its card)
// takes the keyboard focus.
void take_focus(DialogInputs& inputs, ui::Window& window, ui::App& app) {
    // The card's handle is made even when an input will take the focus, because keys() passes it
    // to the frame in either case.
    if (!inputs.card_focus) inputs.card_focus = app.focus_handle();
    if (!inputs.focus_pending) return;
    // Cleared with the first use, so later redraws leave the focus where the user has moved it.
    inputs.focus_pending = false;
    // The first input has to exist by now. Called before its creation, this would give the focus
    // to the card and not try again.
    window.focus(inputs.first ? inputs.first->read().focus_handle() : *inputs.card_focus);
}

// Draws the kept entity, so its text and cursor belong to the input and not to this frame.
ui::AnyElement input_view(const ui::Entity<widgets::TextInput>& input) { return ui::into_any(ui::view(input)); }

ui::Div text_line(const configs::ResolvedTheme& theme, std::string id, std::string text, bool muted = false) {
    ui::Div d = ui::div();
    d.id(std::move(id)).child(std::move(text));
    if (muted) d.text_color(theme.text_muted);
    return d;
}

// Puts the start buttons at the left edge; the growing empty element takes up the free width and
// pushes Cancel and the main button to the right.
ui::Div buttons_row(std::vector<ui::Div> start, ui::Div cancel, ui::Div primary) {
    ui::Div r = ui::div();
    r.flex_row().items_center().gap(px(8));
    for (ui::Div& b : start) r.child(std::move(b));
    r.child(ui::div().flex_grow(1)).child(std::move(cancel)).child(std::move(primary));
    return r;
}

}  // namespace

// --- Text to Columns ------------------------------------------------------------------

std::optional<ui::AnyElement> render_text_to_columns_modal(VantorApp& app, ui::Window& window,
                                                           ui::Context<VantorApp>& cx) {
    // A closed dialog yields nothing to draw, so the caller may ask on every frame. The inputs are
    // kept beside the state in app.dialogs, not inside it.
    if (!app.dialogs.text_to_columns) return std::nullopt;
    const TextToColumnsState& d = *app.dialogs.text_to_columns;
    DialogInputs& inputs = app.dialogs.text_to_columns_inputs;
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    if (!inputs.first) {
        // The field starts with the stored text just when "Other" is chosen: a state with Other
        // and "::" shows "::", while one with another delimiter starts empty.
        const std::string other = d.delimiter == TextToColumnsDelimiter::Other ? d.delimiter_text : "";
        inputs.first = new_text_input(cx.app(), other, "t2c-other");
        // Typing a delimiter of one's own chooses "Other:".
        inputs.events.push_back(cx.subscribe<widgets::InputChanged>(
            *inputs.first, [](VantorApp& s, const widgets::InputChanged& e, ui::Context<VantorApp>& scx) {
                // The event can arrive after the dialog has closed, so the state is looked up
                // again rather than captured.
                if (!s.dialogs.text_to_columns) return;
                s.dialogs.text_to_columns->delimiter = TextToColumnsDelimiter::Other;
                s.dialogs.text_to_columns->delimiter_text = e.text;
                scx.notify();
            }));
    }
    // Comes after the input's creation, so that the first frame focuses the delimiter field.
    take_focus(inputs, window, cx.app());

    std::vector<ui::AnyElement> body;
    ui::Div samples = ui::div();
    samples.id("t2c-samples").flex_col().gap(px(2)).p(px(6)).rounded(4).border(1).border_color(theme.border_subtle);
    // An empty preview still gets a line, so the bordered box has something in it.
    if (d.preview.empty()) samples.child(text_line(theme, "t2c-sample-none", "(no text in this column)", true));
    for (size_t i = 0; i < d.preview.size(); ++i) samples.child(text_line(theme, "t2c-sample-" + std::to_string(i), d.preview[i]));
    body.push_back(modal_labeled_field("Preview", std::move(samples).into_any(), theme).into_any());

    static constexpr const char* kDelimiters[] = {"Comma", "Tab", "Space", "Semi", "Pipe", "Other:"};
    ui::Div delimiters = row();
    // The index is cast to the enum, so the labels have to stay in the order of
    // TextToColumnsDelimiter. Moving a label alone would make its button choose a different
    // delimiter.
    for (size_t i = 0; i < std::size(kDelimiters); ++i) {
        const auto choice = static_cast<TextToColumnsDelimiter>(i);
        // The choice is captured by value, while the highlight compares it with the state as of
        // this frame.
        delimiters.child(render_sheet_dialogs_button(theme, window, self, "t2c-delim-" + std::to_string(i), kDelimiters[i], d.delimiter == choice,
                                [choice](VantorApp& s, ui::Context<VantorApp>& scx) {
                                    choose_text_to_columns_delimiter(s, choice, scx);
                                }));
    }
    // Stands right after the "Other:" button, which is last in the list, so the two read as one
    // choice.
    delimiters.child(ui::div().w(px(70)).child(input_view(*inputs.first)));
    body.push_back(modal_labeled_field("Delimiter", std::move(delimiters).into_any(), theme).into_any());

    // Pairs a label with the member it switches. A pointer to member lets one handler serve the
    // whole table, so a further option needs just a bool in the state and a line here.
    struct Option {
        const char* label;
        bool TextToColumnsState::*flag;
    };
    static constexpr Option kOptions[] = {
        {"Treat consecutive delimiters as one", &TextToColumnsState::consecutive_as_one},
        {"Trim whitespace from each token", &TextToColumnsState::trim_tokens},
        {"Respect double-quoted fields", &TextToColumnsState::respect_quotes},
        {"Overwrite source column with first token", &TextToColumnsState::overwrite_source},
    };
    ui::Div options = ui::div();
    options.flex_col().gap(px(4));
    for (size_t i = 0; i < std::size(kOptions); ++i) {
        // The tick is drawn from this frame's state through the member pointer; the click handler
        // keeps the pointer and applies it to the state of that moment.
        const auto flag = kOptions[i].flag;
        options.child(check(theme, window, self, "t2c-opt-" + std::to_string(i), kOptions[i].label, d.*flag,
                            [flag](VantorApp& s, ui::Context<VantorApp>& scx) {
                                if (!s.dialogs.text_to_columns) return;
                                // Flips the live value rather than storing the opposite of what
                                // was drawn, so two clicks before a redraw cancel out.
                                s.dialogs.text_to_columns.value().*flag = !(s.dialogs.text_to_columns.value().*flag);
                                scx.notify();
                            }));
    }
    body.push_back(std::move(options).into_any());

    // The same two functions go to keys() below, so Escape does what Cancel does and Enter what
    // Split does.
    ui::Div buttons = dialog_button_row(act_button(theme, window, self, "t2c-cancel", "Cancel", false, close_text_to_columns),
                                        act_button(theme, window, self, "t2c-split", "Split", true, apply_text_to_columns));
    return modal_frame(theme, "t2c-modal", "Text to Columns", std::move(body), std::move(buttons),
                       keys(self, 500, close_text_to_columns, apply_text_to_columns, inputs))
        .into_any();
}

// --- the quick conditional-format dialog ----------------------------------------------

std::optional<ui::AnyElement> render_cf_quick_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    // Unlike the other dialogs here, this one keeps its inputs inside its state, so they go away
    // together with it when the state is reset.
    if (!app.dialogs.cf_quick) return std::nullopt;
    CfQuickDialogState& d = *app.dialogs.cf_quick;
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    // The rule's kind decides how many inputs exist: 0 makes none, 1 makes the value field with
    // its default text, 2 adds an empty second field.
    const int values = quick_rule_value_count(d.kind);
    if (values >= 1 && !d.inputs.first) d.inputs.first = new_text_input(cx.app(), quick_rule_default_value(d.kind), "cfq-value");
    if (values >= 2 && !d.inputs.second) d.inputs.second = new_text_input(cx.app(), "", "cfq-value2");
    // For a rule without values there is no first input, so the card itself takes the focus and
    // Enter and Escape can still reach the frame.
    take_focus(d.inputs, window, cx.app());

    std::vector<ui::AnyElement> body;
    // Tests the input rather than the count, so a rule without values gets no field and no label.
    if (d.inputs.first) {
        // With Between the two labels read on from one another: "Between" here, then "and" over
        // the second field.
        const char* label = d.kind == QuickRuleKind::Between        ? "Between"
                            : d.kind == QuickRuleKind::TextContains ? "Text that contains"
                            : d.kind == QuickRuleKind::Top10 || d.kind == QuickRuleKind::Bottom10
                                ? "Number of items (1 to 1000)"
                                : "Value";
        body.push_back(modal_labeled_field(label, input_view(*d.inputs.first), theme).into_any());
    }
    if (d.inputs.second) body.push_back(modal_labeled_field("and", input_view(*d.inputs.second), theme).into_any());

    ui::Div presets = row();
    const auto looks = quick_rule_presets();
    for (size_t i = 0; i < looks.size(); ++i) {
        // The position in the list is the stored value, held in 8 bits, so positions stay distinct
        // for up to 256 presets. Reordering the list changes which look a stored number selects.
        const uint8_t index = static_cast<uint8_t>(i);
        presets.child(render_sheet_dialogs_button(theme, window, self, "cfq-preset-" + std::to_string(i), looks[i].label, d.preset == index,
                             [index](VantorApp& s, ui::Context<VantorApp>& scx) {
                                 if (!s.dialogs.cf_quick) return;
                                 // Just records the choice; the rule itself is left to
                                 // apply_cf_quick_modal.
                                 s.dialogs.cf_quick->preset = index;
                                 scx.notify();
                             }));
    }
    body.push_back(modal_labeled_field("Format with", std::move(presets).into_any(), theme).into_any());

    ui::Div buttons = dialog_button_row(act_button(theme, window, self, "cfq-cancel", "Cancel", false, close_cf_quick_modal),
                                        act_button(theme, window, self, "cfq-ok", "Apply", true, apply_cf_quick_modal));
    // The title comes from the rule's kind, while the ids stay the same for all kinds.
    return modal_frame(theme, "cfq-modal", std::string(quick_rule_title(d.kind)), std::move(body), std::move(buttons),
                       keys(self, 400, close_cf_quick_modal, apply_cf_quick_modal, d.inputs))
        .into_any();
}

// --- Custom Format ------------------------------------------------------------------

std::optional<ui::AnyElement> render_custom_format_modal(VantorApp& app, ui::Window& window,
                                                         ui::Context<VantorApp>& cx) {
    // State, inputs, position and drag are separate fields of app.dialogs; without the state
    // nothing is drawn, whatever the others hold.
    if (!app.dialogs.custom_format_dialog) return std::nullopt;
    const CustomFormatDialog& d = *app.dialogs.custom_format_dialog;
    DialogInputs& inputs = app.dialogs.custom_format_inputs;
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    // Opened as a state alone (a project's reset, a test), the dialog makes
    // its input itself.
    if (!inputs.first) inputs.first = new_text_input(cx.app(), d.code, "cfmt-code");
    // Follows the fallback above, so an input made there is the one that gets the focus.
    take_focus(inputs, window, cx.app());

    std::vector<ui::AnyElement> body;
    static constexpr const char* kPages[] = {"Number", "Currency", "Date/Time"};
    ui::Div pages = row();
    // The index is cast to CustomFormatPage, so the labels must keep the enum's order.
    for (size_t i = 0; i < std::size(kPages); ++i) {
        const auto page = static_cast<CustomFormatPage>(i);
        pages.child(render_sheet_dialogs_button(theme, window, self, "cfmt-page-" + std::to_string(i), kPages[i], d.page == page,
                           [page](VantorApp& s, ui::Context<VantorApp>& scx) {
                               // A click on the page already open returns early and so does not
                               // throw away the code being edited.
                               if (!s.dialogs.custom_format_dialog || s.dialogs.custom_format_dialog->page == page) return;
                               // The page starts afresh on the same sheet.
                               const uint64_t sheet = s.dialogs.custom_format_dialog->sheet;
                               // The sheet was read before this call and is written back after it,
                               // since reopening sets up the dialog again and the target must stay
                               // the one it was opened for.
                               s.open_custom_format_modal(page, scx);
                               s.dialogs.custom_format_dialog->sheet = sheet;
                           }));
    }
    body.push_back(std::move(pages).into_any());
    body.push_back(modal_labeled_field("Format code", input_view(*inputs.first), theme).into_any());
    // Computed from d.code and not from the input's text, so the preview follows the state.
    body.push_back(modal_labeled_field("Preview",
                                       text_line(theme, "cfmt-preview", custom_format_preview(d.code, d.sample)).into_any(),
                                       theme)
                       .into_any());

    ui::Div list = ui::div();
    list.id("cfmt-presets").flex_col().gap(px(2));
    // The list depends on the chosen page, so the numbered ids are used again for other codes when
    // the page changes.
    const auto presets = custom_format_presets(d.page);
    for (size_t i = 0; i < presets.size(); ++i) {
        // A copy for the click handler, which outlives this frame's list.
        const std::string code = presets[i];
        const std::string id = "cfmt-preset-" + std::to_string(i);
        // Shows the code at the left and its effect on the dialog's sample at the right. The row
        // whose code equals the current one is tinted, so a typed code that matches a preset
        // lights it up too.
        ui::Div r = ui::div();
        r.id(id)
            .flex_row()
            .justify_between()
            .padding_x(px(6))
            .padding_y(px(3))
            .rounded(4)
            .cursor_pointer()
            .bg(code == d.code ? theme.accent.opacity(0.15f) : theme.bg_panel)
            .child(ui::div().child(code))
            .child(ui::div().text_color(theme.text_muted).child(custom_format_preview(code, d.sample)));
        // The row is built by hand rather than as a dialog button because it has two texts; the id
        // again serves for both the element and the click.
        widgets::make_clickable(r, window, id, [self, code](ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { on_custom_format_preset(s, code, scx); });
        });
        list.child(std::move(r));
    }
    body.push_back(modal_labeled_field("Presets", std::move(list).into_any(), theme).into_any());

    ui::Div buttons =
        dialog_button_row(act_button(theme, window, self, "cfmt-cancel", "Cancel", false, close_custom_format_modal),
                          act_button(theme, window, self, "cfmt-ok", "Apply", true, apply_custom_format_modal));
    // Kept in a variable because this dialog adds a position and drag handlers to the usual keys
    // before handing the options over.
    ModalFrameOptions options = keys(self, 420, close_custom_format_modal, apply_custom_format_modal, inputs);
    // Read from the state on each frame, so a card that was moved is drawn where it was left.
    options.position = app.dialogs.custom_format_pos;
    // The title row moves the card: the grab is the pointer's offset from
    // the card's corner as last drawn. The backdrop hides the window's root
    // from the pointer, so it hands the moves and the release of this drag
    // to the root's own handlers.
    options.on_title_press = [self](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        // Without bounds from an earlier draw there is no corner to measure from, so no drag
        // begins.
        const std::optional<ui::Bounds> card = w.bounds("cfmt-modal");
        if (!card) return;
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (!s.dialogs.custom_format_dialog) return;
            // The drawn corner is stored first, so the drag starts from where the card is on
            // screen. With the corner at (200, 100) and a press at (250, 130), the grab is (50,
            // 30).
            s.dialogs.custom_format_pos = card->origin;
            s.dialogs.custom_format_drag = e.position - card->origin;
            scx.notify();
        });
    };
    options.on_move = [self](const ui::MouseMoveEvent& e, ui::Window& w, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
            // Moves arrive without a drag as well, and those are dropped here, so they do not
            // reach the root's handler through this dialog.
            if (s.dialogs.custom_format_drag) s.root_mouse_move(e.position, w.viewport_size().width, scx);
        });
    };
    options.on_release = [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
            // The same test as for moves: a release that ends no title drag is not passed on.
            if (s.dialogs.custom_format_drag) s.root_mouse_up(scx);
        });
    };
    return modal_frame(theme, "cfmt-modal", "Custom Format", std::move(body), std::move(buttons), std::move(options))
        .into_any();
}

// --- Data Validation ---------------------------------------------------------------

std::optional<ui::AnyElement> render_validation_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    // Both inputs are made below even if one is shown, so a switch to a range finds the second
    // ready with its stored value.
    if (!app.dialogs.validation_dialog) return std::nullopt;
    const ValidationDialogState& d = *app.dialogs.validation_dialog;
    DialogInputs& inputs = app.dialogs.validation_inputs;
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    if (!inputs.first) inputs.first = new_text_input(cx.app(), d.value1, "dv-value1");
    if (!inputs.second) inputs.second = new_text_input(cx.app(), d.value2, "dv-value2");
    take_focus(inputs, window, cx.app());
    const bool list = d.allow == ValidationAllow::List;
    const bool custom = d.allow == ValidationAllow::Custom;
    // A range needs two fields. The condition is kept while List or Custom is chosen, so it has to
    // be ruled out here: List with a stored Between still shows a single field.
    const bool two = !list && !custom && (d.condition == ValidationCondition::Between || d.condition == ValidationCondition::NotBetween);

    // A choice keeps what is typed in the inputs.
    auto choosing = [](auto set) {
        return [set](VantorApp& s, ui::Context<VantorApp>& scx) {
            if (!s.dialogs.validation_dialog) return;
            ValidationDialogState& v = *s.dialogs.validation_dialog;
            // Runs before the change, so that value1 and value2 match the fields whatever the
            // change does to the rest of the state.
            if (s.dialogs.validation_inputs.first) v.value1 = s.dialogs.validation_inputs.first->read().text();
            if (s.dialogs.validation_inputs.second) v.value2 = s.dialogs.validation_inputs.second->read().text();
            set(v);
            scx.notify();
        };
    };

    std::vector<ui::AnyElement> body;
    static constexpr const char* kAllow[] = {"List", "Whole number", "Decimal", "Date", "Text length", "Time", "Custom"};
    // Two lines of choices, as the conditions below: one would overflow the card.
    ui::Div allow = ui::div();
    allow.flex_col().gap(px(4));
    for (size_t line = 0; line < 2; ++line) {
        ui::Div r = row();
        // Cuts the seven choices into 0 to 3 and 4 to 6; the min stops the second line at 7, where
        // 4 more would run to 8 and past the array.
        for (size_t i = line * 4; i < std::min(line * 4 + 4, std::size(kAllow)); ++i) {
            // The position in kAllow becomes the enum value, so both must keep one order.
            const auto a = static_cast<ValidationAllow>(i);
            r.child(render_sheet_dialogs_button(theme, window, self, "dv-allow-" + std::to_string(i), kAllow[i], d.allow == a,
                               choosing([a](ValidationDialogState& v) { v.allow = a; })));
        }
        allow.child(std::move(r));
    }
    body.push_back(modal_labeled_field("Allow", std::move(allow).into_any(), theme).into_any());

    // A list or a formula is not compared with a bound, so the condition buttons are left out for
    // them.
    if (!list && !custom) {
        static constexpr const char* kConditions[] = {"between",     "not between",  "= equal",      "\u2260 not equal",
                                                      "> greater",   "< less",       "\u2265 at least", "\u2264 at most"};
        ui::Div conditions = ui::div();
        conditions.flex_col().gap(px(4));
        for (size_t line = 0; line < 2; ++line) {
            ui::Div r = row();
            // No min is needed here, as the eight conditions fill both lines; adding or removing
            // one means changing this bound.
            for (size_t i = line * 4; i < line * 4 + 4; ++i) {
                const auto c = static_cast<ValidationCondition>(i);
                r.child(render_sheet_dialogs_button(theme, window, self, "dv-cond-" + std::to_string(i), kConditions[i], d.condition == c,
                               choosing([c](ValidationDialogState& v) { v.condition = c; })));
            }
            conditions.child(std::move(r));
        }
        body.push_back(modal_labeled_field("Data", std::move(conditions).into_any(), theme).into_any());
    }
    // One input serves four meanings and just its label changes, so text typed under one kind
    // stays in the field when another is chosen.
    body.push_back(modal_labeled_field(list ? "Items (separated by commas)" : custom ? "Formula" : two ? "Minimum" : "Value",
                                       input_view(*inputs.first), theme)
                       .into_any());
    if (two) body.push_back(modal_labeled_field("Maximum", input_view(*inputs.second), theme).into_any());
    if (list)
        body.push_back(check(theme, window, self, "dv-dropdown", "Show dropdown", d.show_dropdown,
                             choosing([](ValidationDialogState& v) { v.show_dropdown = !v.show_dropdown; }))
                           .into_any());
    // Two buttons stand for one flag. They set a fixed value instead of flipping it, so clicking
    // the lit one changes nothing.
    ui::Div style = row();
    style.child(render_sheet_dialogs_button(theme, window, self, "dv-reject", "Reject input", d.reject,
                       choosing([](ValidationDialogState& v) { v.reject = true; })))
        .child(render_sheet_dialogs_button(theme, window, self, "dv-warn", "Show warning", !d.reject,
                      choosing([](ValidationDialogState& v) { v.reject = false; })));
    body.push_back(modal_labeled_field("On invalid data", std::move(style).into_any(), theme).into_any());

    // Removing sits apart at the left edge, away from Cancel and Apply; this dialog uses
    // buttons_row for that instead of dialog_button_row.
    std::vector<ui::Div> start;
    start.push_back(act_button(theme, window, self, "dv-remove", "Remove validation", false, remove_validation_modal));
    ui::Div buttons = buttons_row(std::move(start),
                                  act_button(theme, window, self, "dv-cancel", "Cancel", false, close_validation_modal),
                                  act_button(theme, window, self, "dv-ok", "Apply", true, apply_validation_modal));
    // Enter applies and Escape cancels, as in the other dialogs; removing the validation has no
    // key here.
    return modal_frame(theme, "dv-modal", "Data Validation", std::move(body), std::move(buttons),
                       keys(self, 520, close_validation_modal, apply_validation_modal, inputs))
        .into_any();
}

}  // namespace vantorix
