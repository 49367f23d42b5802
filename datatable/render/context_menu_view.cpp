// The grid's context menu drawn over the window: the rows of the item table
// (selection/context_menu.h) in a 200 px card at the pointer, kept 8 px
// inside the window, and the open submenu's panel beside its row.
#include "datatable/render/context_menu_view.h"

#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/text_measure.h"
#include "datatable/selection/context_menu.h"

#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace datatable {

namespace render {

SubmenuFlip context_submenu_flip(ContextSubmenuKind kind, float w, float h, float x, float top) {
    SubmenuFlip flip;
    // The two flips are decided independently. The test uses the anchor x as given, before the
    // menu is moved inside the window: with w = 1000 the submenu stays right at x = 570 (570 + 200
    // + 230 = 1000) and flips left from just above that.
    flip.left = w > 0 && w < x + kContextMenuWidth + kContextSubmenuWidth;
    if (h <= 0) return flip;
    // The menu's top once kept inside the window, for a menu of 678 px.
    const float kept = std::max(kContextMenuMargin, std::min(top, std::max(kContextMenuMargin, h - kContextMenuMargin - 678)));
    // These offsets are fixed, not measured from the item table, so they must change along with
    // the menu's rows, kRowHeight or the card's padding. A height of 120 is room for four 28 px
    // rows plus 4 px of padding above and below; 204 is room for seven.
    float row = 0, height = 0;
    switch (kind) {
        case ContextSubmenuKind::ConvertColumn: row = 237, height = 120; break;
        case ContextSubmenuKind::ConditionalFormat: row = 516, height = 204; break;
        case ContextSubmenuKind::Merge: row = 646, height = 120; break;
    }
    // With h = 900 and top = 300, kept is 900 - 8 - 678 = 214. ConvertColumn ends at 214 + 237 +
    // 120 = 571, above the limit of 892, and opens downward; ConditionalFormat ends at 934 and
    // Merge at 980, so both grow upward.
    flip.up = h - kContextMenuMargin < kept + row + height;
    return flip;
}

}  // namespace render

namespace grid_frame {

namespace {

constexpr float kRowHeight = 28;
constexpr float kRowInset = 4;
constexpr float kSeparatorHeight = 9;
// The panel against its row: past the row's 4 px margins and the menu's
// 1 px border, its first row level with the submenu row.
constexpr float kPanelOffsetX = 195;
// Cancels the panel's own 1 px border and 4 px padding; applied to the bottom edge instead, it
// levels the panel's last row with the submenu row.
constexpr float kPanelOffsetY = -5;

std::vector<ui::BoxShadow> medium_shadow() {
    return {{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, {ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}};
}

// Shared by the menu and its submenu panel. The panel offsets above rely on the 1 px border and 4
// px padding set here.
ui::Div card(const Colors& c, float width) {
    ui::Div d = ui::div();
    d.w(ui::px(width))
        .flex_col()
        .bg(c.autocomplete_bg)
        .border(1)
        .border_color(c.autocomplete_border)
        .rounded(6)
        .shadow(medium_shadow())
        .pt(ui::px(4))
        .pb(ui::px(4))
        .occlude();
    return d;
}

ui::AnyElement separator(const Colors& c, const std::string& id) {
    return ui::div()
        .id(id)
        .w_full()
        .h(ui::px(kSeparatorHeight))
        .flex_shrink_0()
        .padding_x(ui::rems(0.5f))
        .flex_row()
        .items_center()
        .child(ui::div().w_full().h(ui::px(1)).bg(c.autocomplete_border))
        .into_any();
}

// A row with its label and right-hand text; enabled rows light up under
// the pointer.
ui::Div menu_row(const FrameContext& fx, const ContextMenuItem& item, bool lit) {
    const Colors& c = fx.colors;
    ui::Div row = ui::div();
    row.id(item.id)
        .h(ui::px(kRowHeight))
        .flex_shrink_0()
        .ml(ui::px(kRowInset))
        .mr(ui::px(kRowInset))
        .rounded(kRowInset)
        .padding_x(ui::rems(0.75f))
        .flex_row()
        .items_center()
        .justify_between()
        .whitespace_nowrap()
        .text_size(ui::px(fx.font_size))
        .text_color(item.enabled ? c.autocomplete_text : c.text_muted)
        .child(item.label)
        .child(ui::div().text_color(c.text_muted).child(item.hint));
    // A disabled row keeps its place in muted text, but gets neither the hand cursor nor the hover
    // colour.
    if (item.enabled) {
        const ui::Hsla hover = c.autocomplete_sel_bg;
        row.cursor_pointer().hover([hover](ui::StyleRefiner& r) { r.bg(hover); });
    }
    // Keeps the row of an open submenu highlighted without depending on the pointer being over it.
    if (lit) row.bg(c.autocomplete_sel_bg);
    return row;
}

// The press of a row with an action: the grid underneath never sees it;
// an enabled row runs, then the menu closes (context_menu_click).
void attach_press(ui::Div& row, const FrameContext& fx, const ContextMenuItem& item) {
    if (!fx.sheet.upgrade()) return;
    row.on_mouse_down(ui::MouseButton::Left, [sheet = fx.sheet, item, family = fx.font_family](
                                                 const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
        // Stopped before the enabled test, so a press on a disabled row is swallowed too and
        // leaves the menu as it is.
        w.stop_propagation();
        if (!item.enabled) return;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            render::UiTextMetrics metrics(app.text_system());
            context_menu_click(t, item, ContextMenuEnv{&metrics, family});
        });
    });
}

void attach_hover(ui::Div& row, const FrameContext& fx, const ContextMenuItem& item) {
    if (!fx.sheet.upgrade()) return;
    row.on_hover([sheet = fx.sheet, item](bool hovered, ui::Window&, ui::App& app) {
        // Only entering a row is reported; leaving one changes nothing by itself, so an open
        // submenu is not dismissed merely because the pointer left a row.
        if (!hovered) return;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { context_menu_hover(t, item); });
    });
}

ui::AnyElement submenu_panel(const FrameContext& fx, const DataTable& t, ContextSubmenuKind kind,
                             render::SubmenuFlip flip) {
    ui::Div panel = card(fx.colors, render::kContextSubmenuWidth);
    panel.id("context-submenu").absolute();
    // Growing upward pins the panel's bottom edge to the row rather than its top, so the panel's
    // height need not be known here.
    if (flip.up) panel.bottom(ui::px(kPanelOffsetY));
    else panel.top(ui::px(kPanelOffsetY));
    if (flip.left) panel.right(ui::px(kPanelOffsetX));
    else panel.left(ui::px(kPanelOffsetX));
    // Each item is taken by value because its hint is cleared: submenu rows show no right-hand
    // text, and the press handler keeps that same copy.
    for (ContextMenuItem item : context_submenu_items(t, kind)) {
        item.hint.clear();
        ui::Div row = menu_row(fx, item, false);
        attach_press(row, fx, item);
        panel.child(std::move(row));
    }
    return panel.into_any();
}

}  // namespace

std::optional<ui::AnyElement> context_menu(const FrameContext& fx, const DataTable& t) {
    const auto& at = t.pointer.context_menu;
    if (!at) return std::nullopt;
    // A menu opened from a column header hangs from the header's bottom edge instead of the
    // pointer's height. The same top feeds both the placement and the flip test, which must agree.
    const float top = t.pointer.context_menu_column_header ? fx.header_bottom : at->y;

    ui::Div menu = card(fx.colors, render::kContextMenuWidth);
    menu.id("context-menu");
    // Presses between the rows stop here too: nothing under the menu reacts.
    menu.on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    for (const ContextMenuItem& item : context_menu_items(t)) {
        if (item.separator) {
            menu.child(separator(fx.colors, item.id));
            continue;
        }
        if (!item.submenu) {
            ui::Div row = menu_row(fx, item, false);
            attach_press(row, fx, item);
            attach_hover(row, fx, item);
            menu.child(std::move(row));
            continue;
        }
        const bool open = context_submenu_open(t, *item.submenu);
        ui::Div row = menu_row(fx, item, open);
        // Makes this row the reference for the panel's absolute offsets; without it they would be
        // measured from some outer element.
        row.relative();
        // A submenu row gets no press handler of its own, so a press on it ends at the menu's
        // handler; when disabled it does not report hovering either.
        if (item.enabled) attach_hover(row, fx, item);
        if (open)
            row.child(submenu_panel(fx, t, *item.submenu,
                                    render::context_submenu_flip(*item.submenu, fx.window_size.width,
                                                                 fx.window_size.height, at->x, top)));
        menu.child(std::move(row));
    }
    return ui::div()
        .absolute()
        .top(ui::px(0))
        .left(ui::px(0))
        .child(ui::deferred(ui::anchored()
                                .position({at->x, top})
                                .snap_to_window_with_margin(render::kContextMenuMargin)
                                .child(std::move(menu)))
                   .priority(2))
        .into_any();
}

}  // namespace grid_frame
}  // namespace datatable
