// Drawing the find card and its buttons' presses.
#include "src/bars/render_find_bar.h"

#include "icons/icon_name.h"
#include "platform/ui/window.h"

namespace vantorix {

using ui::px;

// Takes a snapshot of what the card shows, so render_find_bar can draw without reading the app.
// Fields that depend on the tab keep their defaults when there is no active tab.
FindBarInputs find_bar_inputs(const VantorApp& state, float text_size) {
    FindBarInputs in;
    const FindBarState& f = state.find_bar;
    in.show_replace = f.show_replace;
    in.search_input = f.search_input;
    in.replace_input = f.replace_input;
    in.text_size = text_size;
    in.match_case = f.match_case;
    in.whole_cell = f.whole_cell;
    // active_pane must be a valid index here. The active tab is checked instead, since a pane
    // without tabs has none to read.
    const Pane& pane = state.workspace.panes[state.workspace.active_pane];
    if (pane.active < pane.tabs.size()) {
        const Tab& tab = pane.tabs[pane.active];
        const size_t kind = tab.kind.index();
        // Tests the position of the tab's alternative in its variant, so adding or reordering
        // alternatives before these two changes which tabs count as read-only.
        in.read_only_tab = kind == 3 || kind == 4;
        if (const SheetHandle* sheet = tab.sheet()) {
            const DataTable& t = sheet->read();
            in.data_view_sheet = t.is_data_view();
            // An error kept on the sheet is passed on only while the search highlight is on, so
            // the card doesn't show one for a search that is no longer displayed.
            if (t.search.search_highlight) in.search_error = t.search.search_error;
        }
    }
    const VantorApp::FindCount count = state.find_match_count();
    in.match_count = count.count;
    in.current_index = count.index;
    in.capped = count.capped;
    return in;
}

// Turns the zero-based index into a position counted from 1: 12 matches at index 0 give "1 of 12".
// A capped count gets a plus sign, so 1000 matches at index 4 give "5 of 1000+".
std::string find_counter_text(uint64_t match_count, uint64_t current_index, bool capped) {
    // Without the zero case an empty result would read "1 of 0".
    const uint64_t position = match_count == 0 ? 0 : current_index + 1;
    return std::to_string(position) + " of " + std::to_string(match_count) + (capped ? "+" : "");
}

namespace {

using Op = void (*)(VantorApp&, ui::Window&, ui::Context<VantorApp>&);

// A left press that runs one find operation on the root object.
ui::Listener<ui::MouseDownEvent> run(WeakApp app, Op op) {
    // Op is a plain function pointer, so the lambdas given to run can capture nothing and must
    // reach all they need through their arguments. The listener keeps its own copies of app and
    // op, because it outlives the render call that made it.
    return [app, op](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { op(s, w, cx); });
    };
}

// Returns the button without a press handler; callers chain on_mouse_down to it. Passing false for
// hover only leaves out the hover tint: the pointer cursor and the handler stay, so the operation
// behind a dimmed button is still called when pressed and has to cope with zero matches.
ui::Div render_find_bar_icon_button(std::string id, std::string tooltip, icons::IconName icon, ui::Hsla color, bool hover) {
    ui::Div d = ui::div();
    d.id(std::move(id))
        .w(px(16))
        .h(px(16))
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .cursor_pointer()
        .rounded(3)
        .tooltip(std::move(tooltip))
        .child(icons::icon(icon).size(px(11)).text_color(color));
    if (hover) d.hover([](ui::StyleRefiner& r) { r.bg(ui::hsla(0, 0, 0.5f, 0.12f)); });
    return d;
}

// Must not shrink: in a tight row a line one pixel wide would be squeezed away.
ui::Div divider(const configs::ResolvedTheme& theme) {
    ui::Div d = ui::div();
    d.w(px(1)).h(px(14)).flex_shrink_0().bg(theme.border_subtle);
    return d;
}

// The frame shared by the search and replace boxes. flex_1 takes the width left over in the row,
// and min_w_0 lets the box become narrower than its content, so a long search text doesn't push
// the counter and the close button out of the card.
ui::Div input_box(const configs::ResolvedTheme& theme, float rem) {
    ui::Div d = ui::div();
    d.flex_1()
        .min_w_0()
        .h(px(26))
        .flex_row()
        .items_center()
        .padding_x(px(0.5f * rem))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(5);
    return d;
}

// The case and whole-cell toggles: accent-tinted while on.
ui::Div option_button(std::string id, std::string tooltip, icons::IconName icon, bool on,
                      const configs::ResolvedTheme& theme) {
    // The state shows twice, as the accent colour of the icon and as a faint accent background,
    // and both come from `on` at render time. A press therefore has to notify to change the look.
    ui::Div d = render_find_bar_icon_button(std::move(id), std::move(tooltip), icon, on ? theme.accent : theme.text_muted, true);
    if (on) d.bg(theme.accent.with_alpha(0.2f));
    return d;
}

}  // namespace

// Builds the card from the snapshot alone and uses `app` just in the handlers. A press changes the
// app's state and the card follows when it is next rendered, so nothing here is updated in place.
ui::AnyElement render_find_bar(const FindBarInputs& in, const configs::ResolvedTheme& theme, WeakApp app) {
    // Gaps and paddings are fractions of this: 0.5f * rem is 8 px and 0.25f * rem is 4 px.
    const float rem = 16;
    const bool any = in.match_count > 0;
    // Shared by the previous, next and both replace buttons, which all fade together when there
    // are no matches.
    const ui::Hsla step_color = any ? theme.text_muted : theme.text_muted.with_alpha(0.4f);

    ui::Div find_row = ui::div();
    find_row.flex_row().items_center().gap(px(0.5f * rem));
    if (in.read_only_tab) {
        // An empty box of the toggle's size keeps the search box at the same x on tabs that offer
        // no replace.
        find_row.child(ui::div().id("fr-toggle-placeholder").w(px(16)).h(px(16)).flex_shrink_0());
    } else {
        find_row.child(render_find_bar_icon_button("fr-toggle-btn", in.show_replace ? "Hide replace" : "Show replace",
                                   in.show_replace ? icons::IconName::ChevronDown : icons::IconName::ChevronRight,
                                   theme.text_muted, true)
                           .on_mouse_down(ui::MouseButton::Left,
                                          run(app, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                              // Opening the replace row leaves the matches as they
                                              // are, so a repaint is enough and no new search is
                                              // run.
                                              s.find_bar.show_replace = !s.find_bar.show_replace;
                                              cx.notify();
                                          })));
    }

    ui::Div search = ui::div();
    search.w_full().flex_row().items_center().gap(px(0.25f * rem));
    search.child(icons::icon(icons::IconName::Search).size(px(12)).text_color(theme.text_muted).flex_shrink_0());
    if (in.search_input) {
        search.child(ui::div()
                         .id("fr-find-input-wrap")
                         .flex_1()
                         .min_w_0()
                         .capture_key_down([app](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
                             // The capture handler sits on the wrapper, so it sees a key before
                             // the input inside does. The app may claim the key, and only then is
                             // propagation stopped; with `handed` still false the key goes on to
                             // the input as ordinary typing.
                             bool handed = false;
                             app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                                 handed = s.find_bar_hand_back_key(e.keystroke, w, cx);
                             });
                             if (handed) w.stop_propagation();
                         })
                         .child(ui::view(*in.search_input)));
    } else {
        // Until the input entity exists, a muted label fills the same flexible space, so the
        // buttons to its right don't move when the input appears.
        search.child(ui::div()
                         .flex_1()
                         .min_w_0()
                         .h(px(22))
                         .flex()
                         .items_center()
                         .text_size(px(in.text_size))
                         .text_color(theme.text_muted)
                         .child("Search\u2026"));
    }
    search.child(divider(theme));
    search.child(option_button("fr-case-btn", "Match case", icons::IconName::ALargeSmall, in.match_case, theme)
                     .on_mouse_down(ui::MouseButton::Left,
                                    run(app, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                        // The flag is flipped before the refresh, which is passed
                                        // no options and so has to find the new setting in the
                                        // app's state. In the other order the matches would lag
                                        // one press behind. The whole-cell button keeps the same
                                        // order.
                                        s.find_bar.match_case = !s.find_bar.match_case;
                                        s.refresh_find_matches(cx);
                                        cx.notify();
                                    })));
    search.child(option_button("fr-whole-btn", "Whole cell", icons::IconName::WholeWord, in.whole_cell, theme)
                     .on_mouse_down(ui::MouseButton::Left,
                                    run(app, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                        s.find_bar.whole_cell = !s.find_bar.whole_cell;
                                        s.refresh_find_matches(cx);
                                        cx.notify();
                                    })));
    search.child(render_find_bar_icon_button("fr-prev-btn", "Previous match (Shift+F3)", icons::IconName::ChevronUp, step_color, any)
                     .on_mouse_down(ui::MouseButton::Left,
                                    run(app, [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& cx) {
                                        // The two step calls don't tell their direction by name:
                                        // select_find_match serves the previous button and
                                        // goto_find_match the next one.
                                        s.select_find_match(&w, cx);
                                    })));
    search.child(render_find_bar_icon_button("fr-next-btn", "Next match (F3)", icons::IconName::ChevronDown, step_color, any)
                     .on_mouse_down(ui::MouseButton::Left,
                                    run(app, [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& cx) {
                                        s.goto_find_match(&w, cx);
                                    })));
    find_row.child(input_box(theme, rem).child(std::move(search)));
    // A fixed width keeps the search box from resizing as the counter grows, say from "1 of 9" to
    // "10 of 1000+".
    find_row.child(ui::div()
                       .id("fr-counter")
                       .w(px(60))
                       .flex_shrink_0()
                       .text_size(px(10.5f))
                       .text_color(theme.text_muted)
                       .child(find_counter_text(in.match_count, in.current_index, in.capped)));
    find_row.child(render_find_bar_icon_button("fr-close-btn", "Close (Escape)", icons::IconName::X, theme.text_muted, true)
                       .on_mouse_down(ui::MouseButton::Left,
                                      run(app, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                          s.close_find_bar(cx);
                                      })));

    ui::Div card = ui::div();
    // Positioned absolutely, so the card floats over the pane's top right corner and takes no room
    // from what lies below. Its width is fixed, while its height follows the rows added further
    // down.
    card.id("find-replace-card")
        .absolute()
        .top(px(8))
        .right(px(12))
        .w(px(340))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(6)
        .shadow(std::vector<ui::BoxShadow>{ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1},
                                           ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}})
        .p(px(0.5f * rem))
        .flex_col()
        .gap(px(6))
        .occlude()
        // A press on the card stays there: the sheet below keeps its
        // selection.
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_mouse_down(ui::MouseButton::Right, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .child(std::move(find_row));

    // show_replace belongs to the find bar, not to the tab, so it can still be on when a read-only
    // tab becomes active. The second test hides the row there without clearing the flag, and the
    // row is back on the next tab that allows it.
    if (in.show_replace && !in.read_only_tab) {
        // Unlike the search input, the replace input gets no key capture here, so its keys aren't
        // offered to find_bar_hand_back_key first.
        ui::Div replace = input_box(theme, rem);
        if (in.replace_input)
            replace.child(ui::div().flex_1().min_w_0().child(ui::view(*in.replace_input)));
        else
            replace.child(ui::div()
                              .flex_1()
                              .min_w_0()
                              .text_size(px(in.text_size))
                              .text_color(theme.text_muted)
                              .child("Replace with\u2026"));
        replace.child(divider(theme));
        // Both replace buttons take their colour and hover from the match count, like the step
        // buttons, and pass the window on to the operation.
        replace.child(render_find_bar_icon_button("fr-rep-one-btn", "Replace (Ctrl+Enter)", icons::IconName::Replace, step_color, any)
                          .on_mouse_down(ui::MouseButton::Left,
                                         run(app, [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& cx) {
                                             find_replace::replace_current_match(s, &w, cx);
                                         })));
        replace.child(render_find_bar_icon_button("fr-rep-all-btn", "Replace All (Ctrl+A)", icons::IconName::ReplaceAll, step_color, any)
                          .on_mouse_down(ui::MouseButton::Left,
                                         run(app, [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& cx) {
                                             find_replace::replace_matches(s, &w, cx);
                                         })));
        // The empty 16 px box stands where the row above has its toggle. With the 8 px gap, both
        // boxes start 24 px in from the row's left edge. The 60 px box at the end repeats the
        // counter's width.
        card.child(ui::div()
                       .id("fr-replace-row")
                       .flex_row()
                       .items_center()
                       .gap(px(0.5f * rem))
                       .child(ui::div().w(px(16)).flex_shrink_0())
                       .child(std::move(replace))
                       .child(ui::div().w(px(60)).flex_shrink_0()));
    }
    // A Data View's search that failed says so, or "0 of 0" would read as
    // no match.
    if (in.search_error) {
        // Depends on the error alone, so it also shows while the replace row is closed.
        card.child(ui::div()
                       .id("fr-search-error")
                       .flex_row()
                       .items_center()
                       .text_size(px(10.5f))
                       .text_color(theme.negative)
                       .child("\u26a0  " + *in.search_error));
    }
    // Tested apart from the replace row above, so a Data View can show both the row and this
    // notice.
    if (in.show_replace && in.data_view_sheet) {
        // The sentence is split into three children so that just the middle part, "Load into
        // memory", has the accent colour and reacts to a press.
        card.child(ui::div()
                       .id("fr-read-only-notice")
                       .flex_row()
                       .items_center()
                       .gap(px(0.5f * rem))
                       .text_size(px(10.5f))
                       .text_color(theme.text_muted)
                       .child("\u26a0  Read-only \u00b7")
                       .child(ui::div()
                                  .id("fr-load-mem-btn")
                                  .cursor_pointer()
                                  .text_color(theme.accent)
                                  .child("Load into memory")
                                  .on_mouse_down(ui::MouseButton::Left,
                                                 run(app, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                                                     s.find_bar_load_into_memory(cx);
                                                 })))
                       .child(" to enable replace"));
    }
    // into_any uses up the card, so further rows have to be added before this point; their order
    // above is their order from top to bottom.
    return std::move(card).into_any();
}

}  // namespace vantorix
