// Popovers, context menus and the Linux spelling of shortcut hints.
#include "platform/widgets/popover.h"

#include <cctype>

#include "platform/ui/keystroke.h"
#include "platform/widgets/button.h"

namespace widgets {

namespace {

// Rebuilds popovers and context menus from state that the window keeps under string keys, so the
// callbacks change that state and ask for a new frame instead of editing elements. A popup records
// who had focus when it takes focus itself, and both kinds hand it back through the same helper on
// closing. An open menu is drawn by recursion, one panel for each level of the open submenu path.
// Shortcut hints are turned into their display form as items are added, not while drawing.
constexpr const char* kMenuKey = "widgets::context-menu";
constexpr const char* kMenuId = "context-menu";

struct PopoverState {
    bool open = false;
    // Empty until the first build creates it; opening the popover before then moves no focus.
    std::optional<ui::FocusHandle> focus;
    ui::FocusId previous = 0;  // focused before the popup took focus
};

// Gives focus back to what had it before a popup took it, if the popup
// still has it.
void restore_focus(ui::Window& window, const std::optional<ui::FocusHandle>& popup, ui::FocusId previous) {
    // Focus that has since moved to some other element stays there, so closing a popup never pulls
    // it back.
    if (!popup || window.focused() != popup->id()) return;
    // Zero means that nothing was focused before, so the window is left without focus.
    if (previous) window.focus(ui::FocusHandle(previous));
    else window.blur();
}

// The id is the whole identity: popover "p" lives under "widgets::popover:p", and two popovers
// with the same id in one window share one open flag.
std::shared_ptr<PopoverState> popover_state(ui::Window& window, const std::string& id) {
    return window.keyed_state<PopoverState>("widgets::popover:" + id, [] { return PopoverState{}; });
}

ui::Div panel_frame(const Theme& t) {
    const ThemeColors& c = t.colors;
    return ui::div()
        .flex_col()
        .p(ui::px(4))
        .bg(c.popover)
        .text_color(c.popover_foreground)
        .border(1)
        .border_color(c.border)
        .rounded(t.radius)
        .shadow(ui::BoxShadow{ui::hsla(0, 0, 0, 0.16f), {0, 4}, 12, 0})
        .occlude();
}

// Escape pressed with a modifier does not count, so such a key press passes on unhandled.
bool is_escape(const ui::KeyDownEvent& e) { return e.keystroke.key == "escape" && !e.keystroke.modifiers.any(); }

}  // namespace

bool popover_open(ui::Window& window, const std::string& id) { return popover_state(window, id)->open; }

void set_popover_open(ui::Window& window, const std::string& id, bool open) {
    auto st = popover_state(window, id);
    // Besides saving a frame, this protects `previous`: a second open call would otherwise record
    // the popup's own focus as the one to return to.
    if (st->open == open) return;
    st->open = open;
    if (open && st->focus) {
        // Has to be read before the next line moves the focus.
        st->previous = window.focused();
        window.focus(*st->focus);
    } else if (!open) {
        restore_focus(window, st->focus, st->previous);
    }
    window.refresh();
}

ui::AnyElement Popover::build(ui::Window& window, ui::App& app) {
    auto st = popover_state(window, id_);
    // Created once and kept in the state, so the panel tracks the same handle in each frame and
    // `restore_focus` can recognise it.
    if (!st->focus) st->focus = app.focus_handle();
    const std::string id = id_;
    ui::Div root = ui::div().flex_col();
    ui::Div trig = ui::div().id(id_).flex_none();
    if (trigger_) trig.child(std::move(trigger_));
    // Capture: the trigger's own controls still see the press.
    trig.capture_any_mouse_down([id](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
        if (e.button != ui::MouseButton::Left) return;
        // Reads the flag at the time of the press, not the value seen when this frame was built.
        set_popover_open(w, id, !popover_open(w, id));
    });
    root.child(std::move(trig));
    if (st->open && content_) {
        const Theme& t = theme(app);
        ui::Point at;
        // Uses the trigger's last known bounds, with a gap of 4 px below it. A trigger from x 100
        // to 180 with its bottom at 40 gives (100, 44), or (180, 44) for BottomRight. Without
        // bounds the default point stays.
        if (auto b = window.bounds(id_)) at = {anchor_ == ui::Corner::BottomRight ? b->right() : b->left(), b->bottom() + 4};
        ui::Div panel = panel_frame(t).id(id_ + "-content").track_focus(*st->focus);
        panel.child(content_(window, app));
        panel.on_mouse_down_out([id](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
            // Without this test one press on the trigger would be handled twice, as a toggle and
            // as a close, and the two could cancel out.
            if (auto b = w.bounds(id); b && b->contains(e.position)) return;  // the trigger toggles
            set_popover_open(w, id, false);
        });
        panel.on_key_down([id](const ui::KeyDownEvent& e, ui::Window& w, ui::App&) {
            if (!is_escape(e)) return;
            set_popover_open(w, id, false);
            w.stop_propagation();
        });
        // The panel's matching top corner is put on that point, so a right-anchored panel extends
        // to the left. Any anchor other than BottomRight counts as left.
        const ui::Corner corner = anchor_ == ui::Corner::BottomRight ? ui::Corner::TopRight : ui::Corner::TopLeft;
        root.child(ui::deferred(ui::anchored().position(at).anchor(corner).snap_to_window_with_margin(4).child(std::move(panel)))
                       .priority(60));
    }
    return std::move(root).into_any();
}

std::string shortcut_text(std::string_view binding) {
    auto parsed = ui::parse_keystrokes(binding);
    if (!parsed) return std::string(binding);
    std::string out;
    for (const ui::ParsedKeystroke& p : *parsed) {
        const ui::Keystroke& k = p.keystroke;
        if (!out.empty()) out += ' ';
        // Modifiers come out in this fixed order, however the binding lists them:
        // "shift-alt-pageup" becomes "Alt+Shift+PgUp".
        if (k.modifiers.control) out += "Ctrl+";
        if (k.modifiers.alt) out += "Alt+";
        if (k.modifiers.shift) out += "Shift+";
        if (k.modifiers.super) out += "Super+";
        if (k.modifiers.function) out += "Fn+";
        std::string key = k.key;
        static const std::pair<const char*, const char*> kNames[] = {
            {"enter", "Enter"}, {"escape", "Esc"}, {"tab", "Tab"}, {"space", "Space"}, {"backspace", "Backspace"},
            {"delete", "Del"}, {"insert", "Ins"}, {"home", "Home"}, {"end", "End"}, {"pageup", "PgUp"},
            {"pagedown", "PgDn"}, {"up", "Up"}, {"down", "Down"}, {"left", "Left"}, {"right", "Right"},
        };
        bool named = false;
        for (const auto& [from, to] : kNames)
            if (key == from) {
                key = to;
                named = true;
                break;
            }
        // Keys outside the table only get a capital first letter: "s" becomes "S" and "f5" becomes
        // "F5". The cast is needed because `toupper` is undefined for negative char values.
        if (!named && !key.empty()) key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        out += key;
    }
    return out;
}

ContextMenu& ContextMenu::item(std::string label, ClickHandler f, std::string_view shortcut) & {
    MenuItem it;
    it.label = std::move(label);
    it.handler = std::move(f);
    if (!shortcut.empty()) it.shortcut = shortcut_text(shortcut);
    items_.push_back(std::move(it));
    return *this;
}

ContextMenu& ContextMenu::disabled_item(std::string label, std::string_view shortcut) & {
    item(std::move(label), nullptr, shortcut);
    items_.back().disabled = true;
    return *this;
}

// The flag only controls the tick. Picking the row runs the handler and does not flip it, so the
// caller passes the new value when it next builds the menu.
ContextMenu& ContextMenu::checked_item(std::string label, bool checked, ClickHandler f) & {
    item(std::move(label), std::move(f));
    items_.back().checked = checked;
    return *this;
}

// A separator takes up an index like any other entry. With one at index 1, the row after it is
// "context-menu-item-2", and submenu paths count the same way.
ContextMenu& ContextMenu::separator() & {
    MenuItem it;
    it.kind = MenuItem::Kind::Separator;
    items_.push_back(std::move(it));
    return *this;
}

ContextMenu& ContextMenu::submenu(std::string label, ContextMenu menu) & {
    MenuItem it;
    it.kind = MenuItem::Kind::Submenu;
    it.label = std::move(label);
    it.children = std::move(menu.items_);
    items_.push_back(std::move(it));
    return *this;
}

namespace {

struct MenuState {
    std::vector<MenuItem> items;
    ui::Point at;
    // The row index of each open submenu, outermost first.
    std::vector<size_t> open_path;
    std::vector<std::string> panels;  // ids of the panels painted last frame
    std::optional<ui::FocusHandle> focus;
    ui::FocusId previous = 0;
};

// The key is fixed, so a window has a single menu state, shared by the first panel and all its
// submenus.
std::shared_ptr<MenuState> menu_state(ui::Window& window) {
    return window.keyed_state<MenuState>(kMenuKey, [] { return MenuState{}; });
}

// Appends the panel for `items` to `out`, then calls itself for the submenu that `open_path` names
// at this level. A path of {2, 0} yields "context-menu", "context-menu-2" and "context-menu-2-0",
// parents first.
void build_panel(ui::Window& window, ui::App& app, const std::shared_ptr<MenuState>& st,
                 const std::vector<MenuItem>& items, const std::string& panel_id, size_t level, ui::Point at,
                 std::vector<ui::AnyElement>& out) {
    const Theme& t = theme(app);
    const ThemeColors& c = t.colors;
    st->panels.push_back(panel_id);
    ui::Div panel = panel_frame(t).id(panel_id).min_w(ui::px(180));
    // Only the first panel holds the menu's focus, so Escape is handled there, whichever submenus
    // are open.
    if (level == 0 && st->focus) {
        panel.track_focus(*st->focus);
        panel.on_key_down([](const ui::KeyDownEvent& e, ui::Window& w, ui::App&) {
            if (!is_escape(e)) return;
            close_context_menu(w);
            w.stop_propagation();
        });
    }
    std::weak_ptr<MenuState> weak = st;
    panel.on_mouse_down_out([weak](const ui::MouseDownEvent& e, ui::Window& w, ui::App&) {
        auto s = weak.lock();
        if (!s) return;
        // A press inside a submenu is outside its parent panel, and each panel has this handler.
        // Checking the bounds of every panel keeps such a press from closing the menu.
        for (const std::string& p : s->panels)
            if (auto b = w.bounds(p); b && b->contains(e.position)) return;
        close_context_menu(w);
    });
    // The largest size_t is never below `items.size()`, so it matches no row and also stops the
    // recursion at the end.
    constexpr size_t kNone = static_cast<size_t>(-1);
    const size_t open_child = level < st->open_path.size() ? st->open_path[level] : kNone;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& it = items[i];
        if (it.kind == MenuItem::Kind::Separator) {
            panel.child(ui::div().h(ui::px(1)).margin_y(ui::px(4)).bg(c.border));
            continue;
        }
        const std::string row_id = panel_id + "-item-" + std::to_string(i);
        const bool enabled = !it.disabled && (it.kind == MenuItem::Kind::Submenu ? !it.children.empty() : true);
        ui::Div row = ui::div()
                          .id(row_id)
                          .flex_row()
                          .items_center()
                          .gap(ui::px(12))
                          .h(ui::px(26))
                          .padding_x(ui::px(8))
                          .rounded(t.radius - 2)
                          .whitespace_nowrap()
                          .text_color(enabled ? c.popover_foreground : c.muted_foreground);
        // The tick column keeps its width when empty, so that labels line up.
        row.child(ui::div().w(ui::px(12)).child(ui::text(it.checked ? "✓" : "")));
        row.child(ui::div().flex_1().child(ui::text(it.label)));
        if (!it.shortcut.empty())
            row.child(ui::div().id(row_id + "-shortcut").text_color(c.muted_foreground).child(ui::text(it.shortcut)));
        if (it.kind == MenuItem::Kind::Submenu) row.child(ui::div().text_color(c.muted_foreground).child(ui::text("›")));
        if (open_child == i) row.bg(c.list_hover);
        // Disabled rows and empty submenus get no handlers, so moving across one leaves an open
        // submenu as it is.
        if (enabled) {
            row.hover([h = c.list_hover](ui::StyleRefiner& s) { s.bg(h); });
            const bool sub = it.kind == MenuItem::Kind::Submenu;
            row.on_hover([weak, level, i, sub](bool hovered, ui::Window& w, ui::App&) {
                auto s = weak.lock();
                // Leaving a row is ignored; otherwise a submenu would close while the pointer is
                // on its way to it.
                if (!s || !hovered) return;
                // Closes everything deeper than this row's panel. With a path of {2, 0, 1},
                // hovering submenu row 4 at level 1 cuts it to {2} and then makes it {2, 4}. The
                // `min` keeps resize from padding a shorter path with zeros, which would name row
                // 0.
                s->open_path.resize(std::min(s->open_path.size(), level));
                if (sub) s->open_path.push_back(i);
                w.refresh();
            });
            if (sub) {
                row.on_mouse_down(ui::MouseButton::Left, [weak, level, i](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
                    auto s = weak.lock();
                    if (!s) return;
                    s->open_path.resize(std::min(s->open_path.size(), level));
                    s->open_path.push_back(i);
                    w.stop_propagation();
                    w.refresh();
                });
            } else {
                make_clickable(row, window, row_id, [f = it.handler](ui::Window& w, ui::App& a) {
                    // Closing comes first, so the handler runs with focus already given back and
                    // may move it or open another menu without having that undone.
                    close_context_menu(w);
                    if (f) f(w, a);
                });
            }
        }
        panel.child(std::move(row));
    }
    out.push_back(ui::anchored().position(at).snap_to_window_with_margin(4).child(std::move(panel)).into_any());
    if (open_child < items.size() && items[open_child].kind == MenuItem::Kind::Submenu) {
        const std::string row_id = panel_id + "-item-" + std::to_string(open_child);
        ui::Point sub_at = at;
        // Starts 4 px right of the row. The 5 px upwards make up for the panel's 1 px border and 4
        // px padding: a row with its top at 120 gives a panel at 115, whose first row is again at
        // 120. Until the row has bounds, the parent's position serves.
        if (auto b = window.bounds(row_id)) sub_at = {b->right() + 4, b->top() - 5};
        build_panel(window, app, st, items[open_child].children, panel_id + "-" + std::to_string(open_child),
                    level + 1, sub_at, out);
    }
}

}  // namespace

void open_context_menu(ui::Window& window, ui::Point at, ContextMenu menu) {
    open_popup(window, kMenuKey, [](ui::Window& w, ui::App& app) -> ui::AnyElement {
        auto st = menu_state(w);
        // The list is filled again by each build; ids left from a closed submenu would otherwise
        // still count as inside the menu.
        st->panels.clear();
        std::vector<ui::AnyElement> panels;
        build_panel(w, app, st, st->items, kMenuId, 0, st->at, panels);
        return ui::div().children(std::move(panels)).into_any();
    });
    auto st = menu_state(window);
    // Worked out before the state is reset. If an open menu holds the focus, its own `previous` is
    // carried over: with field 7 focused before menu handle 9, a second menu also returns to 7,
    // not to 9.
    const ui::FocusId previous = st->focus && window.focused() == st->focus->id() ? st->previous : window.focused();
    *st = MenuState{};
    st->previous = previous;
    st->items = menu.items();
    st->at = at;
    st->focus = window.app().focus_handle();
    window.focus(*st->focus);
}

void close_context_menu(ui::Window& window) {
    if (!context_menu_open(window)) return;
    auto st = menu_state(window);
    restore_focus(window, st->focus, st->previous);
    close_popup(window, kMenuKey);
}

// The popup layer decides this, not `MenuState`, whose items remain after closing until the next
// menu replaces them.
bool context_menu_open(ui::Window& window) { return popup_layer(window)->is_open(kMenuKey); }

}  // namespace widgets
