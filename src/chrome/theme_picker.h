// The application theme picker: a small card over the window listing the
// built-in themes, the settings' own themes and the user's theme files.
// Moving the highlight previews a theme at once (both system theme ids are
// set to it and resolved); Enter or a click on a card keeps it and writes
// config.json; Escape or a press outside the card puts back the two ids the
// picker opened with. The list is built once per opening.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/config.h"
#include "src/chrome/picker_list.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/focus.h"
#include "platform/ui/scroll.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

// One line of the list: the id written into the settings (also its card's
// element id), the text on the card and its appearance.
struct ThemePickerEntry {
    std::string id;
    std::string name;
    configs::Appearance appearance = configs::Appearance::Dark;
    friend bool operator==(const ThemePickerEntry&, const ThemePickerEntry&) = default;
};

// The picker of one opening. `initial_*` are the settings' two system
// theme ids when it opened, `was_dark` whether the theme showing then was
// dark.
struct ThemePicker {
    std::string initial_dark_theme;
    std::string initial_light_theme;
    std::vector<ThemePickerEntry> themes;
    ui::FocusHandle focus_handle;
    ui::ScrollHandle scroll;
    uint64_t selected = 0;
    bool was_dark = false;
};

// The list for these settings: Default Dark, Default Light, the settings'
// "app" themes (not those named like a built-in) and, while
// `allow_builtin_override` is on (the only time the resolver reads the
// folder), the usable files of the user's theme folder in id order; then
// dark before light, each by name lower-cased (stable).
std::vector<ThemePickerEntry> theme_picker_entries(const configs::Config& config);

// zorbel::OpenThemePicker: opens the picker unless one is open (then
// nothing changes). Opening applies nothing; the keyboard goes to the
// picker.
void open_theme_picker(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx);

// The picker's backdrop over the whole window with its card
// "theme-picker-card", while one is open.
std::optional<ui::AnyElement> render_theme_picker(VantorApp& app, ui::Context<VantorApp>& cx);

}  // namespace vantorix
