// Popovers and context menus.
//
// A popover is a trigger and content shown next to it (anchored, painted
// above the rest of the window) while open; a press on the trigger toggles
// it, a press outside the content or Escape closes it. Its open state is
// kept per window under its id. Element ids for a popover "p": "p" (the
// trigger), "p-content".
//
// A context menu is built from items, separators and submenus and opened at
// a point in the window's popup layer; picking an enabled item closes the
// menu and runs the item's handler. Shortcut hints are written the Linux
// way ("Ctrl+S", "Ctrl+Shift+Z"). Element ids: "context-menu" (the first
// panel), "<panel>-item-<i>" for its rows, "<panel>-<i>" for the submenu of
// row i.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/overlay.h"
#include "platform/widgets/button.h"
#include "platform/widgets/theme.h"

namespace widgets {

using ContentBuilder = std::function<ui::AnyElement(ui::Window&, ui::App&)>;

class Popover : public Composite {
public:
    explicit Popover(std::string id) : id_(std::move(id)) {}
    Popover(Popover&&) = default;
    template <class E>
    Popover& trigger(E&& e) & {
        trigger_ = ui::into_any(std::forward<E>(e));
        return *this;
    }
    Popover& content(ContentBuilder f) & { content_ = std::move(f); return *this; }
    // Which corner of the trigger the content hangs from: below the left
    // edge (BottomLeft, the default) or below the right edge (BottomRight).
    Popover& anchor(ui::Corner c) & { anchor_ = c; return *this; }
    template <class E>
    Popover&& trigger(E&& e) && { return std::move(trigger(std::forward<E>(e))); }
    Popover&& content(ContentBuilder f) && { return std::move(content(std::move(f))); }
    Popover&& anchor(ui::Corner c) && { return std::move(anchor(c)); }
    ui::AnyElement into_any() { return std::make_unique<Popover>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    std::string id_;
    ui::AnyElement trigger_;
    ContentBuilder content_;
    ui::Corner anchor_ = ui::Corner::BottomLeft;
};

inline Popover popover(std::string id) { return Popover(std::move(id)); }

bool popover_open(ui::Window& window, const std::string& id);
void set_popover_open(ui::Window& window, const std::string& id, bool open);

// "ctrl-s" → "Ctrl+S", "cmd-shift-z" → "Ctrl+Shift+Z", "ctrl-k ctrl-s" →
// "Ctrl+K Ctrl+S"; a text that does not parse is returned as it is.
std::string shortcut_text(std::string_view binding);

struct MenuItem {
    enum class Kind : unsigned char { Action, Separator, Submenu };
    Kind kind = Kind::Action;
    std::string label;
    std::string shortcut;  // written for display, "Ctrl+S"
    bool disabled = false;
    bool checked = false;
    ClickHandler handler;
    std::vector<MenuItem> children;
};

class ContextMenu {
public:
    // `shortcut` in the binding syntax ("ctrl-s"), shown as "Ctrl+S".
    ContextMenu& item(std::string label, ClickHandler f, std::string_view shortcut = {}) &;
    ContextMenu& disabled_item(std::string label, std::string_view shortcut = {}) &;
    ContextMenu& checked_item(std::string label, bool checked, ClickHandler f) &;
    ContextMenu& separator() &;
    ContextMenu& submenu(std::string label, ContextMenu menu) &;
    ContextMenu&& item(std::string label, ClickHandler f, std::string_view shortcut = {}) && {
        return std::move(item(std::move(label), std::move(f), shortcut));
    }
    ContextMenu&& disabled_item(std::string label, std::string_view shortcut = {}) && {
        return std::move(disabled_item(std::move(label), shortcut));
    }
    ContextMenu&& checked_item(std::string label, bool checked, ClickHandler f) && {
        return std::move(checked_item(std::move(label), checked, std::move(f)));
    }
    ContextMenu&& separator() && { return std::move(separator()); }
    ContextMenu&& submenu(std::string label, ContextMenu menu) && { return std::move(submenu(std::move(label), std::move(menu))); }
    const std::vector<MenuItem>& items() const { return items_; }

private:
    std::vector<MenuItem> items_;
};

// Opens `menu` with its top-left corner at `at` (kept inside the window),
// replacing a context menu already open.
void open_context_menu(ui::Window& window, ui::Point at, ContextMenu menu);
void close_context_menu(ui::Window& window);
bool context_menu_open(ui::Window& window);

}  // namespace widgets
