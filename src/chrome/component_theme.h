// Keeping the widget library's theme in line with the program's theme (the
// `ResolvedTheme` of the Config global): its mode, its base colours for that
// mode and its principal colour roles; the three theme commands; and the
// reaction to the desktop's light or dark appearance.
#pragma once

#include <memory>
#include <string_view>

#include "configs/theme.h"
#include "platform/core/result.h"
#include "platform/ui/color.h"

namespace ui {
class App;
class Desktop;
class Window;
}  // namespace ui

namespace vantorix {

// The program's theme is dark when the lightness of `bg_app` is below 0.5.
bool theme_is_dark(const configs::ResolvedTheme& theme);

// `bg_panel` moved 0.1 towards the middle lightness (up below 0.5, down
// otherwise, clamped), opaque: the widgets' hover surface.
ui::Hsla panel_tint(ui::Hsla bg_panel);

// Mode, base configuration, highlight theme and colour roles from the
// Config global.
void apply_component_theme(ui::App& app);

// zorbel::ThemeDark / ThemeLight: the default theme of that mode becomes
// the setting, takes effect and is saved to config.json; the outcome is
// the save's (the choice stays in force either way).
platform::Result<void> switch_theme_mode(ui::App& app, bool dark);
// zorbel::SelectTheme: the theme for the current mode, not saved.
void select_theme(ui::App& app, std::string_view theme_id);
// The desktop's appearance changed: the theme of that mode takes effect.
void sync_theme_with_appearance(ui::App& app, bool dark);
// Follows the desktop's switches between light and dark until the token
// is dropped.
std::shared_ptr<void> watch_desktop_appearance(ui::App& app, ui::Desktop& desktop);

}  // namespace vantorix
