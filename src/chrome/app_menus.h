// The application's menus as plain data: menus of entries, each clickable
// entry carrying a named action and, where one exists, the display text of
// its key binding (the number formats show a sample of the format instead).
//
// Two variants share every rule: the desktop's variant, built once by the
// launch step and stored on the application, and the in-window variant that
// the window's own menu bar rebuilds on each render. Entries reach handlers
// only through their actions; the data holds no callbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configs/keybindings.h"
#include "platform/ui/action.h"

namespace ui {
class App;
}

namespace vantorix {

// The desktop's own edit commands an entry can stand for. An entry with a
// role other than None dispatches nothing: the desktop performs the role.
enum class EditRole : uint8_t { None, Cut, Copy, Paste, SelectAll, Undo, Redo };

struct MenuEntry {
    enum class Kind : uint8_t { Action, Separator, Submenu };
    Kind kind = Kind::Action;
    // The entry's label, or the submenu's title.
    std::string label;
    std::optional<std::string> key_label;
    ui::Action action;
    EditRole role = EditRole::None;
    bool checked = false;
    // An action entry or a whole submenu that cannot be chosen.
    bool disabled = false;
    // A submenu's entries.
    std::vector<MenuEntry> entries;

    // The action a choice of this entry dispatches: none for separators,
    // submenus and entries that stand for an edit role.
    const ui::Action* dispatched_action() const;

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

struct Menu {
    std::string title;
    std::vector<MenuEntry> entries;
    bool disabled = false;

    friend bool operator==(const Menu&, const Menu&) = default;
};

enum class MenuVariant : uint8_t { Platform, InWindow };

struct MenuInputs {
    // The currency symbol followed by "1,000.12" and by "1,000".
    std::string currency_sample;
    std::string whole_currency_sample;
    configs::GlobalKeybindings global;
    configs::TableKeybindings table;
    // In stored order; the first 8 are listed.
    std::vector<std::string> recent_projects;
    // The active tab of the active pane is a Paper (in-window "Export Paper").
    bool paper_active = false;
};

// The two samples of the currency of `symbol`.
std::string currency_sample(std::string_view symbol);
std::string whole_currency_sample(std::string_view symbol);

// The inputs from the configuration: the samples of the configured currency
// and both key-binding tables, copied.
MenuInputs menu_inputs_from_config(ui::App& app, std::vector<std::string> recent_projects);

// The label of a recent project: its path's last component when that is a
// plain name in valid UTF-8, else "Unknown".
std::string recent_project_label(std::string_view path);

// The desktop's variant: "Vantorix", "File" … "Help", every entry enabled
// and unchecked.
std::vector<Menu> build_menus(std::string currency_sample, std::string whole_currency_sample,
                              const configs::GlobalKeybindings& global, const configs::TableKeybindings& table,
                              std::span<const std::string> recent_projects);
// Either variant from one set of inputs.
std::vector<Menu> build_menu_variant(MenuVariant variant, const MenuInputs& inputs);
// The window's own menu bar: "File" … "Help".
inline std::vector<Menu> build_in_window_menus(const MenuInputs& inputs) {
    return build_menu_variant(MenuVariant::InWindow, inputs);
}

// What a user calls the command of an action: the label of its first
// entry in the window's menus ("Find…" for zorbel::EditFind), else its
// name without the namespace, split into words ("Toggle Vim Mode").
std::string command_label(std::string_view action_name);

// The entry at `path` (indices from the top menu down), or none.
const MenuEntry* menu_entry_at(std::span<const Menu> menus, std::span<const std::size_t> path);

// The desktop's menus and the key map they were handed with, stored on the
// application by the launch step. Linux desktops show no global menu bar, so
// they are kept, not shown.
struct PlatformMenus {
    std::vector<Menu> menus;
};
void set_platform_menus(ui::App& app, std::vector<Menu> menus);
const std::vector<Menu>* platform_menus(ui::App& app);

}  // namespace vantorix
