// Small services of the configuration that other parts call: the user's
// application-theme files offered for choice, a colour as "#rrggbbaa"
// text, and two shared looks (a section heading, a destructive menu entry).
// Whether the hosted collaboration server has TLS is `tls_configured`
// (setting_values.h).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "configs/app_theme.h"
#include "configs/theme.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"

namespace configs {

// One usable theme file: its stem (the theme's id), name and appearance.
struct UserThemeEntry {
    std::string stem;
    std::string name;
    Appearance appearance = Appearance::Dark;
    friend bool operator==(const UserThemeEntry&, const UserThemeEntry&) = default;
};

// The entries of an opened folder in the order the folder gives them:
// files ending ".json" (any case) that parse as a theme, except the
// built-in ids "default-light" / "default-dark" and stems equal to the
// name of a theme in `listed`. Everything else is skipped silently.
std::vector<UserThemeEntry> list_user_themes(std::filesystem::directory_iterator folder,
                                             std::span<const ThemeDefinition> listed);

// "#" and red, green, blue, alpha as two lower-case hex digits each.
std::string color_text(const ui::Hsla& color);

// A section heading: 0.85 × `base` px, weight 600, in the theme's muted
// text colour.
ui::Div section_label(const ResolvedTheme& theme, float base, std::string text);
// A destructive menu entry: text at `size` px in pure red, on a 1/15 red
// background while the pointer is over it.
ui::Div danger_menu_item(float size, std::string text);

}  // namespace configs
