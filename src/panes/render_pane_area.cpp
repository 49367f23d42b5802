// The pane area: panes, dividers, tab bars, formula bar rows and the
// contents the root view draws itself (empty state, error log, notices).
#include "src/panes/render_pane_area.h"
#include "src/plots/render_plot_editor.h"

#include <algorithm>

#include "configs/config_global.h"
#include "datatable/model/cell_texts.h"
#include "icons/icon_name.h"
#include "platform/core/utf8.h"
#include "platform/ui/clipboard.h"
#include "platform/widgets/button.h"
#include "src/macros/render_macro_panel.h"
#include "src/bars/render_find_bar.h"
#include "src/papers/render_paper_view.h"
#include "src/chrome/notification_cards.h"

namespace vantorix {

using icons::IconName;
using ui::px;
using ui::rems;

// Each entry of `split` is the right edge of one pane as a fraction of the area, and the last pane
// ends at 1.0, so there is one pane more than entries. With split {0.25, 0.6} the three panes get
// 0.25, 0.35 and 0.4. `pane` may be at most split.size(); a larger index would read past the
// vector.
float pane_width_fraction(const std::vector<float>& split, size_t pane) {
    const size_t panes = split.size() + 1;
    const float left = pane == 0 ? 0.0f : split[pane - 1];
    const float right = pane + 1 >= panes ? 1.0f : split[pane];
    // The floor of 0.01 keeps a pane from getting a zero or negative width when two edges meet or
    // have crossed, for instance 0.5 followed by 0.5.
    return std::max(right - left, 0.01f);
}

// Moves the divider by the pointer's travel since the press, as a fraction of the area, and holds
// it where the panes on both sides could still have 200 px each. Working from the grab's start
// values means the divider doesn't jump to the pointer when pressed off its centre. `divider` must
// be below `panes`, since the subtraction is unsigned.
float dragged_divider_position(const DividerDrag& grab, float x, float area_width, size_t divider, size_t panes) {
    // An area not yet laid out can have width 0; at least 1 px keeps the divisions below finite.
    const float w = std::max(area_width, 1.0f);
    // Room for the divider + 1 panes on its left. In a 1000 px area with 3 panes, divider 0 may
    // lie between 1 * 200 / 1000 = 0.2 and 1 - 2 * 200 / 1000 = 0.6.
    const float lower = static_cast<float>(divider + 1) * 200.0f / w;
    const float upper = 1.0f - static_cast<float>(panes - divider - 1) * 200.0f / w;
    float position = grab.start_ratio + (x - grab.start_x) / w;
    // In a narrow area the limits cross: 500 px and 3 panes give divider 0 a lower limit of 0.4
    // and an upper one of 0.2. Applying the lower limit first and the upper one second makes the
    // upper win, so the result is 0.2. std::clamp can't be used for this step, because its
    // behaviour is undefined when the low bound is above the high one.
    position = std::max(position, lower);
    position = std::min(position, upper);
    return std::clamp(position, 0.0f, 1.0f);
}

// Adds the neighbouring dividers to the limits of dragged_divider_position, which knows just the
// number of panes and not where the other dividers stand. With splits {0.3, 0.7} in 1000 px,
// dragging divider 0 to 0.65 is first cut to 0.6 and then, 200 px short of the neighbour at 0.7,
// to 0.5.
float dragged_divider_between(const DividerDrag& grab, float x, float area_width, size_t divider,
                              const std::vector<float>& split_positions) {
    const float w = std::max(area_width, 1.0f);
    float position = dragged_divider_position(grab, x, area_width, divider, split_positions.size() + 1);
    // The area's own edges, 0 and 1, stand in for a neighbour the divider doesn't have. The second
    // test also keeps the index inside the vector when `divider` is past its end.
    const float left = divider == 0 || divider > split_positions.size() ? 0.0f : split_positions[divider - 1];
    const float right = divider + 1 < split_positions.size() ? split_positions[divider + 1] : 1.0f;
    // When the neighbours are less than 400 px apart both 200 px margins can't hold, and the right
    // one wins because it is applied last.
    position = std::min(std::max(position, left + 200.0f / w), right - 200.0f / w);
    // Keeps the divider from passing a neighbour even when the margins overshoot: with neighbours
    // at 0.3 and 0.5 in 500 px the line above gives 0.1, which this brings back to 0.3. Taking the
    // larger of left and right as the high bound keeps the bounds in order for std::clamp.
    return std::clamp(position, left, std::max(left, right));
}

// A guess made without any text layout, so that tab_bar can decide on scroll arrows before the
// labels are drawn: 32 px for the strip, then 56 px per tab and 7 px per byte of its title.
// "Sheet1" and "Data" give 32 + 98 + 84 = 214 px. Bytes are counted, not characters, so a title
// outside ASCII counts as wider than one of the same number of ASCII letters.
float estimated_strip_width(const std::vector<std::string_view>& titles) {
    float width = 32;
    for (std::string_view t : titles) width += 7.0f * static_cast<float>(t.size()) + 56.0f;
    return width;
}

// Dropping on a tab further right in the same pane gives the place behind that tab, any other drop
// the place of the tab itself. Tab 1 dropped on tab 3 of its own pane gives 4, while tab 3 dropped
// on tab 1 gives 1, and so does a tab from another pane dropped on tab 1.
size_t tab_drop_position(size_t source_pane, size_t source_index, size_t pane, size_t index) {
    size_t t = source_pane == pane && source_index < index ? index + 1 : index;
    // Place 0 of pane 0 is never given out: a drop on that pane's first tab lands at 1, behind it.
    // The other panes have no such reserved place.
    if (pane == 0 && t == 0) t = 1;
    return t;
}

namespace {

// Rows are counted from 0 inside the program and from 1 on screen, so row 4 is printed as 5.
std::string cell_name(uint64_t row, uint64_t col) { return datatable::column_label(col) + std::to_string(row + 1); }

// The corners may come in either order, since a selection can be dragged up or to the left; rows
// and columns are sorted separately so that the top left cell is printed first. From row 4, column
// 2 to row 1, column 3 the range runs from row 1, column 2 to row 4, column 3. A range of one cell
// is printed as that cell, without a colon.
std::string range_name(uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
    if (r0 > r1) std::swap(r0, r1);
    if (c0 > c1) std::swap(c0, c1);
    if (r0 == r1 && c0 == c1) return cell_name(r0, c0);
    return cell_name(r0, c0) + ":" + cell_name(r1, c1);
}

}  // namespace

// Gives the reference fx_row shows in its name box. Edit modes from 2 up name the range between
// the selection's anchor and the cursor; below that the merge under the cursor is looked up, and a
// plain cell is named by itself.
std::string name_box_text(const DataTable& sheet) {
    // Without a cursor the text is empty, and fx_row then leaves the name box out altogether.
    if (!sheet.view.cursor) return {};
    const datatable::Cell c = *sheet.view.cursor;
    // This branch returns in both cases, so merges play no part in these modes: a cursor inside a
    // merge is named as the single cell, or as one corner of the range.
    if (static_cast<uint8_t>(sheet.edit.edit_mode) >= 2) {
        if (sheet.view.selection_anchor)
            return range_name(sheet.view.selection_anchor->row, sheet.view.selection_anchor->col, c.row, c.col);
        return cell_name(c.row, c.col);
    }
    // A cursor anywhere in a merged block shows the whole block's range, not the one cell it
    // stands on.
    if (auto m = sheet.format.merges->merge_at(c.row, c.col)) return range_name(m->row, m->col, m->last_row(), m->last_col());
    return cell_name(c.row, c.col);
}

namespace {

using StateAction = void (*)(VantorApp&, size_t, size_t, ui::Context<VantorApp>&);

// A click (press and release on the element) on (pane, tab).
void on_click(ui::Div& d, ui::Window& window, const std::string& key, const WeakApp& app, size_t pane, size_t tab,
              StateAction f) {
    // The indexes are copied as they were when the button was drawn, and the app is held weakly so
    // the handler doesn't keep it alive. `f` is a plain function pointer, so the lambdas passed in
    // can't capture anything; what they need has to arrive through the pane and tab arguments.
    widgets::make_clickable(d, window, key, [app, pane, tab, f](ui::Window&, ui::App& a) {
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { f(s, pane, tab, cx); });
    });
}

// The look shared by the new-tab button and its caret in tab_bar. It has no press handler of its
// own; the caller attaches one, a full click for the button and a mere press for the caret.
ui::Div small_button(const Palette& p, const std::string& id, float width, IconName icon, float icon_size,
                     const char* tip) {
    ui::Div b = ui::div();
    b.id(id)
        .w(px(width))
        .h(px(24))
        .rounded(4)
        .flex()
        .items_center()
        .justify_center()
        .self_center()
        .flex_shrink_0()
        .cursor_pointer()
        .hover([p](ui::StyleRefiner& r) { r.bg(p.hover_overlay); })
        .active([p](ui::StyleRefiner& r) { r.bg(p.pressed_overlay); })
        .tooltip(tip)
        .child(icons::icon(icon).size(px(icon_size)).text_color(p.theme.text_muted));
    return b;
}

// An empty 16 px button for Accept, Discard and Close on a tab label; the caller adds the icon and
// the click.
ui::Div tab_button(const std::string& id, const char* tip) {
    ui::Div b = ui::div();
    b.id(id).size(px(16)).rounded(3).flex().items_center().justify_center().flex_shrink_0().cursor_pointer().tooltip(tip);
    return b;
}

// Where a label stands and how it is to be drawn. tab_bar sets `dragged` and `drop_target` only
// while a tab drag has really moved, so a mere press leaves both false.
struct LabelInputs {
    size_t pane = 0, index = 0;
    bool active = false;
    bool dragged = false, drop_target = false;
};

// Builds one tab from left to right: the badge, the title or the rename input, the warning mark,
// then the buttons. Its handlers outlive this call, so they capture indexes and ids by value and
// look the tab up again through the app; the `tab` reference is good for this render alone.
ui::AnyElement tab_label(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p,
                         const LabelInputs& in) {
    const Tab& tab = state.workspace.panes[in.pane].tabs[in.index];
    // The dash keeps pane 1, tab 11 ("1-11") apart from pane 11, tab 1 ("11-1"), so the element
    // ids stay unique across the window.
    const std::string suffix = std::to_string(in.pane) + "-" + std::to_string(in.index);
    const ui::Hsla text = in.active ? p.theme.text_primary : p.theme.text_muted;
    // A tab with a source query or an origin gets the query icon before the data set is looked at,
    // so a sheet that has both a source and a data set shows DatabaseSearch. This is also the
    // condition for a clickable badge.
    const bool has_source = tab.source_query || tab.origin;

    IconName icon = IconName::Sheet;
    switch (tab.category) {
        case TabCategory::Sheet: {
            const SheetHandle* s = tab.sheet();
            if (has_source) icon = IconName::DatabaseSearch;
            else if (s && s->read().data.dataset) icon = IconName::Database;
            break;
        }
        case TabCategory::Code: icon = IconName::Code; break;
        case TabCategory::Errors: icon = IconName::CircleX; break;
        case TabCategory::Licenses: icon = IconName::Info; break;
        case TabCategory::Paper: icon = IconName::BookText; break;
    }
    // The error log's icon stays red whether its tab is active or not; the other icons follow the
    // title's colour.
    const ui::Hsla icon_color = tab.category == TabCategory::Errors ? error_red() : text;

    ui::Div badge = ui::div();
    badge.id("ptab-badge-" + suffix)
        .size(px(14))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .child(icons::icon(icon).size(px(12)).text_color(icon_color));
    if (has_source) {
        // The badge opens the query without activating or dragging the tab.
        badge.rounded(3).cursor_pointer().tooltip("Open source query").hover([p](ui::StyleRefiner& r) {
            r.bg(p.hover_overlay);
        });
        const size_t pane = in.pane, index = in.index;
        badge.on_mouse_down(ui::MouseButton::Left, [self, pane, index](const ui::MouseDownEvent&, ui::Window& w,
                                                                        ui::App& a) {
            // The badge lies inside the label, whose own left press handler calls press_tab.
            // Stopping the event here keeps it from getting there.
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                s.open_sql_bar_with_query(pane, index, w.viewport_size().height, cx);
            });
        });
    }

    ui::Div label = ui::div();
    label.id("ptab-" + suffix)
        .flex_row()
        .items_center()
        .gap(rems(0.25f))
        .pl(rems(0.75f))
        .pr(rems(0.5f))
        .h_full()
        .max_w(px(200))
        .cursor_pointer()
        .text_size(px(p.font_size))
        .border_b(2)
        .text_color(text)
        .child(std::move(badge));

    // The rename is tied to the tab's id and not to its index, so the input can't turn up in a
    // neighbour's label when tabs before it are closed or moved.
    const bool renaming =
        state.panes.rename_input && state.panes.rename_input->pane == in.pane && state.panes.rename_input->tab_id == tab.id;
    if (renaming) {
        label.child(ui::view(state.panes.rename_input->input));
    } else {
        // A copy, so the loading mark added below goes on the label and not into the tab's stored
        // name.
        std::string title = tab.name;
        if (tab.loading) title += "\u2026";
        label.child(ui::div()
                        .id("ptab-title-" + suffix)
                        .flex_grow(1)
                        .flex_shrink(1)
                        .min_w_0()
                        .overflow_hidden()
                        .whitespace_nowrap()
                        .truncate()
                        .child(std::move(title)));
    }

    // A sheet of a file that opened damaged carries the warning's mark until
    // the user saves it on purpose.
    if (tab.category == TabCategory::Sheet && state.project.damaged_file &&
        state.project.damaged_file == state.project.project_path)
        label.child(ui::div()
                        .id("ptab-damaged-" + suffix)
                        .flex_shrink_0()
                        .tooltip("Parts of this file could not be read; auto-save is off until you save it")
                        .child(icons::icon(IconName::Info)
                                   .size(px(11))
                                   .text_color(notification_color(NotificationKind::Warning, p.theme.accent))));

    // A temporary tab has Accept and Discard in place of the Close button; the two sets are never
    // shown together.
    if (tab.temporary) {
        ui::Div accept = tab_button("ptab-accept-" + suffix, "Accept \u2014 keep this tab permanently");
        accept.child(icons::icon(IconName::Check).size(px(11)).text_color(p.theme.console_response));
        on_click(accept, window, "ptab-accept-" + suffix, self, in.pane, in.index,
                 [](VantorApp& s, size_t pane, size_t i, ui::Context<VantorApp>& cx) { s.accept_temporary_tab(pane, i, cx); });
        ui::Div discard = tab_button("ptab-discard-" + suffix, "Discard \u2014 delete this tab");
        discard.child(icons::icon(IconName::CircleX).size(px(11)).text_color(p.theme.console_error));
        on_click(discard, window, "ptab-discard-" + suffix, self, in.pane, in.index,
                 [](VantorApp& s, size_t pane, size_t i, ui::Context<VantorApp>& cx) {
                     // As with Close: the keyboard goes to the tab shown in its place.
                     const bool shown = s.shows_active_tab(pane, i);
                     // `shown` has to be worked out before this call, because after it index i may
                     // name the neighbour or no tab at all. The focus is asked for only when the
                     // closed tab was the one on view; discarding a tab in the background leaves
                     // the keyboard where it is.
                     s.close_tab(pane, i, cx);
                     if (shown) s.focus_active_sheet = true;
                 });
        label.child(std::move(accept)).child(std::move(discard));
    } else {
        ui::Div close = tab_button("ptab-close-" + suffix, "Close tab");
        close.hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle); })
            .child(icons::icon(IconName::Close).size(px(10)).text_color(p.theme.text_muted.opacity(0.45f)));
        // Close goes through close_tab_keep, while Discard on a temporary tab goes through
        // close_tab. The two are not interchangeable.
        on_click(close, window, "ptab-close-" + suffix, self, in.pane, in.index,
                 [](VantorApp& s, size_t pane, size_t i, ui::Context<VantorApp>& cx) { s.close_tab_keep(pane, i, cx); });
        label.child(ui::div().id("ptab-close-grp-" + suffix).flex_shrink_0().child(std::move(close)));
    }

    // Each label has a 2 px bottom border, set above. Inactive tabs make it transparent instead of
    // dropping it, so the title doesn't shift when the tab becomes active.
    if (in.active) label.bg(p.theme.bg_tab).font_weight(600).border_color(p.theme.accent);
    else
        label.border_color(ui::transparent_black()).hover([p](ui::StyleRefiner& r) {
            r.bg(p.theme.bg_tab).text_color(p.theme.text_primary);
        });
    // Set after the active and inactive styles, so the tab under a drag gets the active tab's
    // background whichever style it had.
    if (in.drop_target) label.bg(p.theme.bg_tab);
    if (in.dragged) label.opacity(0.4f);

    const size_t pane = in.pane, index = in.index;
    const bool temporary = tab.temporary;
    const uint64_t tab_id = tab.id;
    label.on_mouse_down(ui::MouseButton::Left, [self, pane, index, temporary](const ui::MouseDownEvent& e,
                                                                               ui::Window& w, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // Runs on each press, the second of a double click included, and before the rename
            // below. The rename wants a count of exactly 2, so a third quick press doesn't start
            // it again, and a rename already open is left alone.
            s.press_tab(pane, index, temporary, e.position, e.click_count, cx);
            // The second press of a double click renames; a temporary tab
            // cannot be renamed.
            if (e.click_count == 2 && !temporary && !s.panes.rename_input) s.begin_tab_rename(pane, index, w, cx);
        });
    });
    label.on_mouse_down(ui::MouseButton::Right, [self, pane, index, tab_id](const ui::MouseDownEvent& e, ui::Window& w,
                                                                             ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // The menu keeps the tab's id beside its indexes: the indexes alone would name another
            // tab if the tabs changed while the menu is open.
            s.panes.tab_context_menu = TabMenu{pane, index, tab_id, e.position.x, e.position.y};
            cx.notify();
        });
    });
    label.on_mouse_move([self, pane, index](const ui::MouseMoveEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // `tab_drag` exists from the press on, and `moved` tells a real drag from a click
            // whose pointer passes over the label.
            if (!s.panes.tab_drag || !s.panes.tab_drag->moved) return;
            const std::pair<size_t, size_t> here{pane, index};
            // Mouse moves arrive many times while the pointer stays on one label. Leaving early
            // when the target is unchanged avoids a redraw for each of them.
            if (s.panes.drop_target == here) return;
            s.panes.drop_target = here;
            cx.notify();
        });
    });
    label.on_mouse_up(ui::MouseButton::Left, [self, pane, index](const ui::MouseUpEvent&, ui::Window& w, ui::App& a) {
        // The pane column around the label has a release handler too, which calls drop_on_pane.
        // Without this stop one release could be handled as a drop on the tab and again as a drop
        // on the pane.
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { s.drop_on_tab(pane, index, cx); });
    });
    return std::move(label).into_any();
}

// One arrow at an end of an overflowing strip; a negative `direction` is left. Pressing starts the
// scroll and releasing over the arrow stops it. `dimmed` changes the opacity only, so the press
// still goes through, with `max_offset` passed along as the limit of the strip as drawn.
ui::AnyElement scroll_button(const Palette& p, const WeakApp& self, size_t pane, int direction, float max_offset,
                             bool dimmed) {
    const bool left = direction < 0;
    ui::Div b = ui::div();
    b.id((left ? "tab-scroll-left-" : "tab-scroll-right-") + std::to_string(pane))
        .w(px(24))
        .h_full()
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .bg(p.theme.bg_panel)
        .border_color(p.theme.border_subtle)
        .cursor_pointer()
        .text_size(px(11))
        .text_color(p.theme.text_muted)
        .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.bg_tab); })
        .active([p](ui::StyleRefiner& r) { r.text_color(p.theme.text_primary); })
        .child(left ? "\u25C0" : "\u25B6");
    if (left) b.border_r(1);
    else b.border_l(1);
    if (dimmed) b.opacity(0.3f);
    b.on_mouse_down(ui::MouseButton::Left, [self, direction, max_offset](const ui::MouseDownEvent&, ui::Window&,
                                                                         ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { s.scroll_tab_strip(direction, max_offset, cx); });
    });
    b.on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>&) { s.stop_tab_scroll(); });
    });
    return std::move(b).into_any();
}

// Estimates the strip's width first and from it decides whether arrows are needed and how far the
// strip may scroll; then builds the labels with the two new-tab buttons behind them, and sets the
// strip in a clipping box between the arrows.
ui::AnyElement tab_bar(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p, size_t pane) {
    const std::string n = std::to_string(pane);
    const Pane& pn = state.workspace.panes[pane];
    // A pressed tab that hasn't moved yet is not a drag. While this is false the zeros given to
    // `drag_pane` and `drag_index` mean nothing, and the labels test `dragging` before comparing
    // them.
    const bool dragging = state.panes.tab_drag && state.panes.tab_drag->moved;
    const size_t drag_pane = dragging ? state.panes.tab_drag->source_pane : 0;
    const size_t drag_index = dragging ? state.panes.tab_drag->source_index : 0;

    std::vector<std::string_view> titles;
    // These are views into the tab names, not copies, so the tabs mustn't change until the width
    // has been estimated.
    for (const Tab& t : pn.tabs) titles.push_back(t.name);
    // With two equal panes in a 1200 px window this is 600 px: a strip estimated at 214 px gets no
    // arrows, one of 700 px does.
    const float pane_width = pane_width_fraction(state.workspace.split_positions, pane) * window.viewport_size().width;
    const float strip_width = estimated_strip_width(titles);
    const bool overflows = strip_width > pane_width;
    const float max_offset = max_strip_offset(strip_width, pane_width);
    // The window keeps one scroll offset for every strip: a strip that
    // scrolls less far (another pane's, or this one after tabs closed) is
    // drawn at its own end, never past its first tab with no arrow to
    // bring the tabs back.
    const float offset = std::min(state.panes.tab_scroll_offset, max_offset);

    // Scrolling is a negative left margin: an offset of 120 draws the strip 120 px further left,
    // and the box it sits in cuts off what sticks out.
    ui::Div strip = ui::div();
    strip.id("pane-tab-bar-inner-" + n)
        .flex_row()
        .flex_shrink_0()
        .h(px(32))
        .items_end()
        .overflow_x_hidden()
        .ml(px(-offset));
    for (size_t i = 0; i < pn.tabs.size(); ++i) {
        const std::pair<size_t, size_t> here{pane, i};
        // A dragged tab is recognised by pane and index together, since the same index occurs in
        // other panes. `here` is compared with the target that the label's own mouse move handler
        // stored.
        strip.child(tab_label(state, window, self, p,
                              LabelInputs{pane, i, pn.active == i, dragging && drag_pane == pane && drag_index == i,
                                          dragging && state.panes.drop_target == here}));
    }
    ui::Div add = small_button(p, "pane-new-tab-" + n, 24, IconName::Plus, 14, "New Sheet");
    // on_click hands over (pane, tab), so the lambda's first index, though called `i`, is the
    // pane; the 0 for the tab is ignored.
    on_click(add, window, "pane-new-tab-" + n, self, pane, 0,
             [](VantorApp& s, size_t i, size_t, ui::Context<VantorApp>& cx) { s.add_sheet_tab_in_pane(i, cx); });
    ui::Div caret = small_button(p, "pane-new-tab-caret-" + n, 18, IconName::ChevronDown, 10, "New Sheet or Paper");
    caret.on_mouse_down(ui::MouseButton::Left, [self, pane](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // The tab bar lies outside the elements that activate their pane on a press, so the
            // caret sets the active pane itself. The menu opens at the pointer, on the press and
            // not on the release.
            s.workspace.active_pane = pane;
            s.panes.new_tab_menu = NewTabMenu{pane, e.position.x, e.position.y};
            cx.notify();
        });
    });
    // The buttons belong to the strip, so they follow the last tab and scroll along with it.
    strip.child(std::move(add)).child(std::move(caret));

    ui::Div bar = ui::div();
    bar.id("pane-tab-bar-" + n)
        .flex_row()
        .flex_shrink_0()
        .h(px(32))
        // The 32 px strip starts at the top, so a label's 2 px bottom
        // border lies over the bar's own bottom line.
        .items_start()
        .bg(p.theme.bg_panel)
        .border_b(1)
        .border_color(p.theme.border_subtle)
        .overflow_x_hidden();
    // The arrows stand outside the clipped box and so stay in place while the tabs move. The left
    // one is dimmed at offset 0, the right one once the offset reaches its maximum.
    if (overflows) bar.child(scroll_button(p, self, pane, -1, max_offset, offset <= 0));
    // With its minimum width at 0 the box can become narrower than the strip inside it; otherwise
    // a long strip would push the right arrow out of the pane.
    bar.child(ui::div().flex_row().flex_1().min_w_0().h_full().overflow_x_hidden().child(std::move(strip)));
    if (overflows) bar.child(scroll_button(p, self, pane, +1, max_offset, offset >= max_offset));
    return std::move(bar).into_any();
}

ui::AnyElement render_pane_area_separator(const Palette& p) {
    return ui::div().w(px(1)).h(px(16)).flex_shrink_0().bg(p.theme.border_subtle).into_any();
}

// Lays out the name box, the mode badge, the fx label and the pane's formula bar, in that order.
// `sheet` is null for tabs that have the row but no sheet, such as the error log; they get no name
// box and count as mode 0.
ui::AnyElement fx_row(VantorApp& state, const Palette& p, size_t pane, const DataTable* sheet,
                      const std::string& mono) {
    const std::string reference = sheet ? name_box_text(*sheet) : std::string();
    // Mode 1 is shown as "Edit" and mode 2 as "Point"; 0 and anything above 2 get no badge. The
    // numbers are those of the edit mode's enum, which name_box_text compares too, so a change to
    // its order has to be carried into both places.
    const uint8_t mode = sheet ? static_cast<uint8_t>(sheet->edit.edit_mode) : 0;
    const bool point = mode == 2;
    ui::Div row = ui::div();
    row.id("fx-row-" + std::to_string(pane))
        .flex_row()
        .h(px(28))
        .flex_shrink_0()
        .items_center()
        .bg(p.theme.bg_panel)
        .border_b(1)
        .border_color(p.theme.border_subtle);
    if (!reference.empty())
        row.child(ui::div()
                      .id("fx-name-box-" + std::to_string(pane))
                      // At least 52 px, wider for a long reference
                      // ("E5000001"), which never runs into the icon.
                      .min_w(px(52))
                      .flex_shrink_0()
                      .padding_x(rems(0.5f))
                      .text_size(px(p.font_size))
                      .font_family(mono)
                      .whitespace_nowrap()
                      .text_color(point ? p.theme.accent : p.theme.text_muted)
                      .child(reference));
    row.child(render_pane_area_separator(p));
    if (mode == 1 || mode == 2) {
        const ui::Hsla c = point ? p.theme.accent : p.theme.text_muted;
        row.child(ui::div()
                      .id("fx-mode-" + std::to_string(pane))
                      .text_size(px(10))
                      .font_weight(600)
                      .padding_x(px(6))
                      .padding_y(px(1))
                      .margin_x(px(4))
                      .rounded(3)
                      .border(1)
                      .border_color(c.opacity(0.45f))
                      .text_color(c)
                      .child(point ? "Point" : "Edit"));
        row.child(render_pane_area_separator(p));
    }
    row.child(ui::div()
                  .padding_x(rems(0.75f))
                  .text_size(px(p.font_size))
                  .font_weight(600)
                  .text_color(p.theme.text_muted)
                  .child("\U0001D453\U0001D465"))
        .child(render_pane_area_separator(p));
    ui::Div slot = ui::div();
    slot.id("fx-bar-" + std::to_string(pane)).flex_row().flex_1().min_w_0().h_full().items_center().padding_x(px(4));
    // There may be fewer formula bars than panes. The slot is then left empty but is still added,
    // so the row keeps its layout.
    if (pane < state.bars.fx_bars.size()) slot.child(ui::view(state.bars.fx_bars[pane]));
    row.child(std::move(slot));
    return std::move(row).into_any();
}

// Draws the button and nothing more; empty_state wraps it in another element and makes that one
// clickable under the same name.
ui::AnyElement empty_state_button(const char* id, const char* label, const Palette& p) {
    return ui::div()
        .id(id)
        .padding_x(px(14))
        .padding_y(px(7))
        .rounded(4)
        .border(1)
        .border_color(p.theme.border_subtle)
        .bg(p.theme.bg_panel)
        .text_size(px(p.font_size))
        .text_color(p.theme.text_primary)
        .cursor_pointer()
        .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.bg_tab); })
        .child(label)
        .into_any();
}

// The last component of a path when it is a plain name in UTF-8.
std::string recent_name(const std::string& path) {
    // Works on a view of the path and copies just the result. "/data/sales/" loses its closing
    // slash and gives "sales"; a path without a slash is taken whole. The size test keeps the root
    // "/" from being stripped to nothing, and as no name follows its slash it ends up as
    // "Unknown".
    std::string_view v = path;
    while (v.size() > 1 && v.back() == '/') v.remove_suffix(1);
    const size_t slash = v.rfind('/');
    std::string_view last = slash == std::string_view::npos ? v : v.substr(slash + 1);
    // The name goes to the screen as text, so bytes that aren't valid UTF-8 are replaced by
    // "Unknown" as a whole. "." and ".." are refused because they don't name the project.
    if (last.empty() || last == "." || last == ".." || !platform::utf8_valid(last)) return "Unknown";
    return std::string(last);
}

// Shown for a pane without an active tab. New, open and recent each hand their action to
// confirm_unsaved_changes instead of carrying it out, so the question about unsaved work comes
// before the current project is replaced.
ui::AnyElement empty_state(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p) {
    ui::Div newp = ui::div();
    newp.child(empty_state_button("empty-new-project", "New project", p));
    widgets::make_clickable(newp, window, "empty-new-project", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.confirm_unsaved_changes(project_action::NewProjectThenSave{}, nullptr, cx);
        });
    });
    ui::Div openp = ui::div();
    openp.child(empty_state_button("empty-open-project", "Open project\u2026", p));
    widgets::make_clickable(openp, window, "empty-open-project", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.confirm_unsaved_changes(project_action::OpenDialog{}, nullptr, cx);
        });
    });
    ui::Div column = ui::div();
    column.flex_col()
        .items_start()
        .gap(px(20))
        .child(ui::div().id("empty-title").text_size(px(18)).text_color(p.theme.text_primary).child("No sheets open"))
        .child(ui::div()
                   .text_size(px(12))
                   .text_color(p.theme.text_muted)
                   .child("Reopen a closed sheet from the file tree, or:"))
        .child(ui::div().flex_row().gap(px(8)).child(std::move(newp)).child(std::move(openp)));
    const auto& recent = state.project.recent_projects;
    if (!recent.empty()) {
        ui::Div block = ui::div();
        block.flex_col().w(px(360)).gap(px(2)).child(
            ui::div().text_size(px(11)).text_color(p.theme.text_muted).pb(px(6)).child("Recent projects"));
        for (size_t i = 0; i < recent.size(); ++i) {
            // The id is made from the position and not from the path, so two entries with the same
            // path still get ids of their own.
            const std::string id = "empty-recent-" + std::to_string(i);
            ui::Div row = ui::div();
            row.id(id)
                .flex_col()
                .padding_y(px(6))
                .padding_x(px(8))
                .rounded(4)
                .cursor_pointer()
                .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.text_muted.opacity(0.1f)); })
                .child(ui::div().text_size(px(p.font_size)).text_color(p.theme.text_primary).child(recent_name(recent[i])))
                .child(ui::div()
                           .text_size(px(11))
                           .text_color(p.theme.text_muted)
                           .whitespace_nowrap()
                           .overflow_hidden()
                           .truncate()
                           .child(platform::utf8_lossy(recent[i])));
            // The handler keeps its own copy of the path, since the list may have changed by the
            // time of the click. It is the path as stored: the line drawn in the row went through
            // utf8_lossy, which may replace bytes, and such a text might no longer name the file.
            widgets::make_clickable(row, window, id, [self, path = recent[i]](ui::Window& w, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
                    s.confirm_unsaved_changes(project_action::OpenPath{path}, &w, cx);
                });
            });
            block.child(std::move(row));
        }
        column.child(std::move(block));
    }
    return ui::div()
        .id("empty-state")
        .flex_1()
        .flex()
        .items_center()
        .justify_center()
        .bg(p.theme.bg_app)
        .child(std::move(column))
        .into_any();
}

// The heading shared by the error log and the notices. The free space goes between the children,
// so the title stays at the left and a second child, such as the log's "Clear all", moves to the
// right edge.
ui::Div log_header(const Palette& p, const char* title) {
    ui::Div h = ui::div();
    h.flex_row()
        .flex_shrink_0()
        .items_center()
        .justify_between()
        .padding_x(px(16))
        .padding_y(px(8))
        .border_b(1)
        .border_color(p.theme.border_subtle)
        .child(ui::div().text_size(px(13)).font_weight(600).text_color(p.theme.text_primary).child(title));
    return h;
}

// Draws the header and either a centred note or one row per entry, in the order the log holds
// them. "Clear all" is added to the header only when there is something to clear.
ui::AnyElement error_log_view(VantorApp& state, const WeakApp& self, const Palette& p, const std::string& mono) {
    const std::vector<std::string>& log = state.notices.error_log;
    ui::Div header = log_header(p, "Error Log");
    if (!log.empty())
        header.child(ui::div()
                         .id("error-log-clear")
                         .text_size(px(11))
                         .text_color(p.theme.text_muted)
                         .padding_x(px(8))
                         .padding_y(px(3))
                         .rounded(4)
                         .cursor_pointer()
                         .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.bg_tab).text_color(p.theme.text_primary); })
                         .on_mouse_down(ui::MouseButton::Left,
                                        [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                                            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& cx) {
                                                s.clear_error_log(cx);
                                            });
                                        })
                         .child("Clear all"));
    ui::Div view = ui::div();
    view.id("error-log").flex_col().flex_1().min_h(px(0)).child(std::move(header));
    if (log.empty()) {
        view.child(ui::div()
                       .flex_1()
                       .flex()
                       .items_center()
                       .justify_center()
                       .text_size(px(13))
                       .text_color(p.theme.text_muted)
                       .child("No errors"));
        return std::move(view).into_any();
    }
    ui::Div list = ui::div();
    list.id("error-log-list").flex_col().flex_1().min_h(px(0)).overflow_y_hidden();
    for (size_t k = 0; k < log.size(); ++k) {
        // One copy of the entry serves both the text drawn and the Copy handler, which lives on
        // after this function and so can't refer into the log.
        const std::string text = log[k];
        list.child(
            ui::div()
                .id("error-entry-" + std::to_string(k))
                .flex_shrink_0()
                .padding_x(px(16))
                .padding_y(px(10))
                .border_b(1)
                .border_color(p.theme.border_subtle)
                .child(ui::div()
                           .flex_row()
                           .items_start()
                           .gap(px(8))
                           .child(ui::div()
                                      .id("error-text-" + std::to_string(k))
                                      .flex_1()
                                      .min_w_0()
                                      .font_family(mono)
                                      .text_size(px(0.9f * p.font_size))
                                      .text_color(error_red())
                                      .child(text))
                           .child(ui::div()
                                      .id("error-copy-" + std::to_string(k))
                                      .flex_shrink_0()
                                      .text_size(px(11))
                                      .text_color(p.theme.text_muted)
                                      .padding_x(px(6))
                                      .padding_y(px(2))
                                      .rounded(3)
                                      .cursor_pointer()
                                      .hover([p](ui::StyleRefiner& r) {
                                          r.bg(p.theme.bg_tab).text_color(p.theme.text_primary);
                                      })
                                      // The text as drawn: a later change of the
                                      // log changes what it copies only after the
                                      // next render.
                                      .on_mouse_down(ui::MouseButton::Left,
                                                     [text](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
                                                         // Only the text is filled in; the item's two other,
                                                         // optional parts stay empty.
                                                         ui::write_to_clipboard(
                                                             ui::ClipboardItem{text, std::nullopt, std::nullopt});
                                                     })
                                      .child("Copy"))));
    }
    view.child(std::move(list));
    return std::move(view).into_any();
}

// The notices' read-only view once Help > View Dependency Licenses made it.
ui::AnyElement notices_view(const VantorApp& state, const Palette& p) {
    ui::Div view = ui::div();
    view.id("licence-notices").flex_col().flex_1().min_h(px(0)).child(log_header(p, "Third-Party Software Notices"));
    // The view is optional. Until it has been made the header stands above a loading note, and a
    // later render puts the view in its place.
    if (state.chrome.licenses_view)
        view.child(ui::div().flex_1().min_h(px(0)).overflow_hidden().child(ui::view(*state.chrome.licenses_view)));
    else
        view.child(ui::div()
                       .flex_1()
                       .flex()
                       .items_center()
                       .justify_center()
                       .text_color(p.theme.text_muted)
                       .child("Loading\u2026"));
    return std::move(view).into_any();
}

// The contents whose views are still to come.
ui::AnyElement placeholder(const Palette& p, size_t pane, const std::string& text) {
    return ui::div()
        .id("pane-placeholder-" + std::to_string(pane))
        .flex_1()
        .m(px(12))
        .flex()
        .items_center()
        .justify_center()
        .border(1)
        .border_dashed()
        .border_color(p.theme.border_subtle)
        .rounded(6)
        .text_size(px(p.font_size))
        .text_color(p.theme.text_muted)
        .child(text)
        .into_any();
}

// Chooses what fills a pane below its bars. A missing tab is dealt with first, then sheets, whose
// grid is a view of its own, and last the other kinds, by their place in the tab's variant.
ui::AnyElement pane_content(VantorApp& state, ui::Window& window, const WeakApp& self, const Palette& p, size_t pane,
                            const std::string& mono) {
    // `active` can lie outside the tabs: a pane with none has index 0 and size 0. The null pointer
    // stands for that case and leads to the empty state.
    Tab* tab = state.workspace.panes[pane].active < state.workspace.panes[pane].tabs.size()
                   ? &state.workspace.panes[pane].tabs[state.workspace.panes[pane].active]
                   : nullptr;
    if (!tab) return empty_state(state, window, self, p);
    if (const SheetHandle* sheet = tab->sheet()) {
        // While the tab is loading, the note takes the place of both the grid and the plot cards,
        // so neither is drawn for a sheet still being filled.
        if (tab->loading)
            return ui::div()
                .id("pane-loading-" + std::to_string(pane))
                .flex_1()
                .flex()
                .items_center()
                .justify_center()
                .text_color(p.theme.accent)
                .child("Loading\u2026")
                .into_any();
        // The plot cards are a later child than the grid in the same `relative` box, so they are
        // placed against this box and drawn after the grid.
        return ui::div()
            .flex_1()
            .min_h(px(0))
            .flex_row()
            .relative()
            .child(ui::view(*sheet))
            .child(render_plot_cards(state, *sheet, window, self, p))
            .into_any();
    }
    // The case numbers are positions in the `kind` variant: 2 is the macro panel, 3 the error log,
    // 4 the notices and 5 a paper. Adding or moving an alternative changes what they mean, here
    // and in render_pane_area, which tests for 1 and 3.
    switch (tab->kind.index()) {
        case 2: return render_macro_panel(state, self, window, window.app());
        case 3: return error_log_view(state, self, p, mono);
        case 4: return notices_view(state, p);
        case 5: {
            // Kind 5 has to come with a paper, since the pointer is followed without a test. The
            // entity is copied out of the tab, so the calls below don't depend on a reference into
            // the tab list.
            const ui::Entity<TypstTab> paper = *tab->paper();
            // Comes before the toolbar and view are rendered, so that the paper has its editor by
            // then.
            ensure_paper_editor(paper, window.app(), self);
            return render_typst_toolbar(state, paper, pane, self, p.theme, p.font_size);
        }
        default: return placeholder(p, pane, tab->name + " \u2014 this tab's view is not built yet");
    }
}

}  // namespace

// Lays the panes out from left to right, with a divider after each but the last. In a pane's
// column the tab bar comes first, then the format bar for a sheet, then the formula bar row where
// the kind of tab has one, and the content takes the height that is left.
ui::AnyElement render_pane_area(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx, const Palette& p) {
    // The handlers below outlive this render and are held by the window. A weak handle lets them
    // reach the app without keeping it alive.
    const WeakApp self = cx.weak_entity();
    // The font used when no configuration has been registered with the app; reading the
    // configuration without the test would rely on a global that may not be there.
    std::string mono = "Source Code Pro";
    if (cx.app().has_global<configs::Config>()) mono = configs::current_config(cx.app()).typography.mono_font_family;

    ui::Div area = ui::div();
    area.id("pane-area").flex_row().flex_grow(1).flex_shrink(1).flex_basis(px(0)).min_w_0().overflow_hidden();
    const size_t panes = state.workspace.panes.size();
    // A stored index past the last pane, as can be left behind when panes are closed, is taken as
    // the last one, so the find card and the highlight still have a pane to appear on.
    const size_t active_pane = std::min(state.workspace.active_pane, panes - 1);
    for (size_t i = 0; i < panes; ++i) {
        const Pane& pn = state.workspace.panes[i];
        // This pointer leads into the tab list and is good for this render alone, so the handlers
        // below capture the pane's index `i` and not the tab.
        const Tab* tab = pn.active < pn.tabs.size() ? &pn.tabs[pn.active] : nullptr;
        const SheetHandle* sheet = tab ? tab->sheet() : nullptr;
        // Sheets, code editors and the error log have the formula bar row.
        const bool fx_shown = tab && (sheet || tab->kind.index() == 1 || tab->kind.index() == 3);

        // A press anywhere below the tab bar makes the pane the active one
        // before the control pressed acts: the format bar's font controls,
        // its Undo and Redo and the typed font size act on the active pane's
        // sheet, as the window's keys do.
        const auto activates_pane = [&](ui::Div& d) {
            d.capture_any_mouse_down([self, i](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) { s.make_pane_active(i, scx); });
            });
        };
        ui::Div frame = ui::div();
        frame.id("pane-content-" + std::to_string(i))
            .flex_col()
            .flex_grow(1)
            .flex_shrink(1)
            .flex_basis(px(0))
            .min_h(px(0))
            .overflow_hidden()
            .child(pane_content(state, window, self, p, i, mono));
        // Seen before the grid, Paper or editor takes the press, which it
        // still does: the pane pressed in is the one the window acts on.
        activates_pane(frame);
        // The find card floats over the active pane's content.
        if (state.find_bar.active && i == active_pane)
            frame.relative().child(render_find_bar(find_bar_inputs(state, p.font_size), p.theme, self));
        // The frame is tinted as well as outlined, and for the active pane only, so the mark moves
        // with the active pane.
        if (state.panes.pane_highlight && i == active_pane) frame.border(2).border_color(p.theme.accent).bg(p.theme.accent.opacity(0.08f));

        ui::Div col = ui::div();
        col.id("pane-col-" + std::to_string(i))
            .flex_col()
            .w(ui::percent(pane_width_fraction(state.workspace.split_positions, i) * 100.0f))
            .flex_shrink_0()
            .min_w_0()
            .overflow_hidden()
            .child(tab_bar(state, window, self, p, i));
        // Only sheets get the format bar. It and the formula bar row are wrapped so that a press
        // on them activates the pane first; the tab bar isn't wrapped, as its labels take their
        // presses through press_tab.
        if (sheet) {
            ui::Div bar = ui::div();
            bar.id("pane-format-bar-" + std::to_string(i))
                .flex_col()
                .flex_shrink_0()
                .child(format_bar_row(state, window, cx, *sheet));
            activates_pane(bar);
            col.child(std::move(bar));
        }
        if (fx_shown) {
            ui::Div row = ui::div();
            // Code editors and the error log come here with no sheet, and the null passed on makes
            // fx_row leave the name box and the mode badge out.
            row.id("pane-fx-" + std::to_string(i))
                .flex_col()
                .flex_shrink_0()
                .child(fx_row(state, p, i, sheet ? &sheet->read() : nullptr, mono));
            activates_pane(row);
            col.child(std::move(row));
        }
        // The frame was built before the bars but is added after them, as the order of the
        // children is the order on screen.
        col.child(std::move(frame));
        // Takes releases that no tab label has stopped, so a dragged tab can be dropped anywhere
        // in the column. The event is stopped only when drop_on_pane reports that it took the
        // drop; an ordinary release goes on to the elements around it.
        col.on_mouse_up(ui::MouseButton::Left, [self, i](const ui::MouseUpEvent&, ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                if (s.drop_on_pane(i, scx)) w.stop_propagation();
            });
        });
        area.child(std::move(col));
        // With n panes there are n - 1 dividers. Divider i is the right edge of pane i, the same
        // index pane_width_fraction reads from the split positions.
        if (i + 1 < panes) {
            const bool dragging = state.panes.pane_divider_drag == i;
            ui::Div divider = ui::div();
            divider.id("pane-divider-" + std::to_string(i))
                .w(px(4))
                .h_full()
                .flex_shrink_0()
                .cursor(ui::Cursor::ResizeLeftRight)
                .hover([p](ui::StyleRefiner& r) { r.bg(p.theme.border_subtle); })
                .on_mouse_down(ui::MouseButton::Left, [self, i](const ui::MouseDownEvent& e, ui::Window&, ui::App& a) {
                    self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                        // The pointer's x at the press is handed over because the drag is reckoned
                        // from its starting point, as the `start_x` in dragged_divider_position
                        // shows.
                        s.begin_pane_divider_drag(i, e.position.x, scx);
                    });
                });
            // While it is dragged the divider keeps the accent colour, even when the pointer has
            // run ahead of it and the hover style no longer applies.
            if (dragging) divider.bg(p.theme.accent);
            area.child(std::move(divider));
        }
    }
    return std::move(area).into_any();
}

}  // namespace vantorix
