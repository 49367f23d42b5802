/*
 * Draws a row of menu titles and, under the open one, a panel of rows with its open submenus
 * nested inside. What is open lives in a `MenuBarState` that rendering only reads: `open_menu` is
 * the title's index, and `open_menu_path` holds that index followed by the row index at each
 * deeper level. Pointer handlers pass `MenuBarUpdate` a function that edits the state and returns
 * whether anything changed. The panels shown follow from the path at the next render.
 */
#include "src/chrome/render_menu_bar.h"

#include <algorithm>
#include <memory>

#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

namespace vantorix {

using ui::px;

bool menu_bar_close(MenuBarState& s) {
    if (!s.open_menu && s.open_menu_path.empty()) return false;
    s.open_menu.reset();
    s.open_menu_path.clear();
    return true;
}

bool menu_bar_press_title(MenuBarState& s, std::size_t i) {
    // An empty `open_menu` equals no index, so with the bar closed this falls through and opens
    // title `i`.
    if (s.open_menu == i) return menu_bar_close(s);
    s.open_menu = i;
    s.open_menu_path = {i};
    return true;
}

bool menu_bar_hover_title(MenuBarState& s, std::size_t i) {
    // Hovering only switches between menus; the first one has to be opened by a press.
    if (!s.open_menu) return false;
    // The whole state is compared, not just the title: with path {1, 3} open, hovering title 1
    // again gives {1} and folds the submenu away.
    const MenuBarState next{i, {i}};
    if (s == next) return false;
    s = next;
    return true;
}

bool menu_bar_hover_row(MenuBarState& s, std::span<const std::size_t> path) {
    if (std::ranges::equal(s.open_menu_path, path)) return false;
    s.open_menu_path.assign(path.begin(), path.end());
    return true;
}

// A row is open when its path is a prefix of the open path: with {0, 2, 1} open, {0, 2} is open
// and {0, 1} is not. The size test comes first because `std::equal` would otherwise read past the
// end of a shorter open path.
bool menu_path_open(const MenuBarState& s, std::span<const std::size_t> row_path) {
    return s.open_menu_path.size() >= row_path.size() &&
           std::equal(row_path.begin(), row_path.end(), s.open_menu_path.begin());
}

// Gives {0, 2} as "[0, 2]". Panel and row ids are built from it, so each stays distinct across
// nesting levels.
std::string menu_path_text(std::span<const std::size_t> path) {
    std::string out = "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(path[i]);
    }
    out += "]";
    return out;
}

namespace {

// Holds references that are good only while the bar is being rendered; event handlers must capture
// copies instead.
struct PanelCx {
    const MenuBarState& state;
    const MenuBarColors& colors;
    float text_size;
    const MenuBarUpdate& update;
};

// The row layout shared by action and submenu rows.
ui::Div row_frame(std::string id) {
    ui::Div row = ui::div();
    row.id(std::move(id)).margin_x(px(4)).padding_x(px(8)).padding_y(px(5)).flex().items_center().gap(px(16)).rounded(4);
    return row;
}

ui::Div grow_label(const std::string& text) {
    ui::Div label = ui::div();
    label.flex_1().child(text);
    return label;
}

// Takes the entries by value because it moves actions and nested entries out of them. `path` leads
// to this panel: one index for a title's panel, one more for each submenu level.
ui::Div render_panel(const PanelCx& cx, std::vector<MenuEntry> entries, const std::vector<std::size_t>& path) {
    const MenuBarColors& c = cx.colors;
    const MenuBarUpdate update = cx.update;
    ui::Div panel = ui::div();
    panel.id("menu-panel-" + menu_path_text(path))
        .flex_col()
        .min_w(px(200))
        .bg(c.bg_panel)
        .border(1)
        .border_color(c.border_subtle)
        .rounded(6)
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3},
                                           {ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}})
        .padding_y(px(4))
        .text_size(px(cx.text_size))
        .text_color(c.text_primary);
    // A nested panel hangs at the right edge of its submenu row, while a title's panel is
    // positioned by the wrapper in `render_menu_bar`.
    if (path.size() > 1) panel.absolute().top(px(-5)).left(ui::percent(100));
    // A press inside any panel reaches nothing behind it.
    panel.on_mouse_down(ui::MouseButton::Left,
                        [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    if (path.size() == 1) {
        const std::string panel_id = "menu-panel-" + menu_path_text(path);
        const std::string title_id = "titlebar-menu-" + std::to_string(path[0]);
        // Bounds are looked up by id at the time of the press. If this closed the menu on a press
        // on its title, `menu_bar_press_title` could find it closed and open it again.
        panel.on_mouse_down_out([update, panel_id, title_id](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
            // The open menu's own title toggles it closed by itself.
            if (auto title = w.bounds(title_id); title && title->contains(e.position)) return;
            if (auto b = w.bounds(panel_id); b && b->contains(e.position)) return;
            update(a, [](MenuBarState& s) { return menu_bar_close(s); });
        });
    }
    const ui::Hsla highlight = menu_row_highlight(c.text_muted);
    for (std::size_t j = 0; j < entries.size(); ++j) {
        MenuEntry& entry = entries[j];
        std::vector<std::size_t> row_path = path;
        // `j` counts separators and disabled rows too, so after a separator at 1 in menu 0 the
        // next row is [0, 2].
        row_path.push_back(j);
        switch (entry.kind) {
        case MenuEntry::Kind::Separator: {
            ui::Div sep = ui::div();
            sep.h(px(1)).margin_y(px(4)).margin_x(px(8)).bg(c.border_subtle);
            panel.child(std::move(sep));
            break;
        }
        case MenuEntry::Kind::Action: {
            ui::Div row = menu_row_hover_style(row_frame("menu-item-" + menu_path_text(row_path)), c.text_muted);
            row.cursor_pointer();
            row.child(grow_label(entry.label));
            if (entry.key_label) {
                ui::Div key = ui::div();
                key.text_color(c.text_muted).child(*entry.key_label);
                row.child(std::move(key));
            }
            // An action row reports its panel's path, not its own, which closes a submenu left
            // open beside it: {0, 2} becomes {0}.
            row.on_hover([update, path](bool entered, ui::Window&, ui::App& a) {
                if (!entered) return;
                update(a, [&](MenuBarState& s) { return menu_bar_hover_row(s, path); });
            });
            // An entry that stands for a desktop edit role dispatches
            // nothing; it still closes the menu.
            std::optional<ui::Action> action;
            // `dispatched_action` is asked before the action is moved out of the entry.
            if (entry.dispatched_action()) action = std::move(entry.action);
            row.on_mouse_down(ui::MouseButton::Left,
                              [update, action](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                                  w.stop_propagation();
                                  // The menu is closed before the action is dispatched, so the
                                  // close does not wait on whatever the action does.
                                  update(a, [](MenuBarState& s) { return menu_bar_close(s); });
                                  if (action) w.dispatch_action(*action);
                              });
            panel.child(std::move(row));
            break;
        }
        case MenuEntry::Kind::Submenu: {
            ui::Div row = row_frame("menu-sub-" + menu_path_text(row_path));
            row.relative();
            // Leaves the case before any handler is attached, so hovering a disabled submenu
            // neither opens it nor closes an open sibling.
            if (entry.disabled) {
                row.text_color(c.text_muted.opacity(0.5f));
                row.child(grow_label(entry.label)).child(std::string("›"));
                panel.child(std::move(row));
                break;
            }
            const bool open = menu_path_open(cx.state, row_path);
            row = menu_row_hover_style(std::move(row), c.text_muted);
            row.cursor_pointer();
            if (open) row.bg(highlight);
            ui::Div arrow = ui::div();
            arrow.text_color(c.text_muted).child(std::string("›"));
            row.child(grow_label(entry.label)).child(std::move(arrow));
            // The child panel is built only for a row on the open path, so the recursion goes no
            // deeper than that path. It is placed against this row, which is why the row is
            // `relative`.
            if (open) row.child(render_panel(cx, std::move(entry.entries), row_path));
            // Only entering counts; leaving the row keeps the path, so the submenu stays open.
            row.on_hover([update, row_path](bool entered, ui::Window&, ui::App& a) {
                if (!entered) return;
                update(a, [&](MenuBarState& s) { return menu_bar_hover_row(s, row_path); });
            });
            panel.child(std::move(row));
            break;
        }
        }
    }
    return panel;
}

}  // namespace

ui::AnyElement render_menu_bar(std::vector<Menu> menus, const MenuBarState& state, const MenuBarColors& colors,
                               float text_size, MenuBarUpdate update) {
    ui::Div bar = ui::div();
    bar.id("titlebar-menus")
        .flex()
        .items_center()
        .h(ui::percent(100))
        .flex_shrink_0()
        .pl(px(4))
        .text_size(px(text_size))
        .text_color(colors.text_primary);
    const PanelCx cx{state, colors, text_size, update};
    for (std::size_t i = 0; i < menus.size(); ++i) {
        const bool open = state.open_menu == i;
        ui::Div title = ui::div();
        // `render_panel` builds this same id to find the title's bounds; the two must stay alike.
        title.id("titlebar-menu-" + std::to_string(i))
            .relative()
            .flex()
            .items_center()
            .padding_x(px(8))
            .h(px(24))
            .rounded(2)
            .cursor_pointer()
            .hover([bg = colors.bg_tab](ui::StyleRefiner& r) { r.bg(bg); });
        if (open) title.bg(colors.bg_tab);
        title.child(menus[i].title);
        if (open) {
            ui::Div hang = ui::div();
            // Moving the entries out is fine here because `menus` is owned by this call and each
            // menu is visited once.
            hang.absolute().top(ui::percent(100)).left(px(0)).child(render_panel(cx, std::move(menus[i].entries), {i}));
            title.child(ui::deferred(std::move(hang)).priority(0));
        }
        title.on_mouse_down(ui::MouseButton::Left, [update, i](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            update(a, [i](MenuBarState& s) { return menu_bar_press_title(s, i); });
        });
        title.on_hover([update, i](bool entered, ui::Window&, ui::App& a) {
            if (!entered) return;
            update(a, [i](MenuBarState& s) { return menu_bar_hover_title(s, i); });
        });
        bar.child(std::move(title));
    }
    return std::move(bar).into_any();
}

}  // namespace vantorix
