// The widget theme from the program's theme, and the theme commands.
#include "src/chrome/component_theme.h"

#include <algorithm>

#include "configs/config_file.h"
#include "configs/config_global.h"
#include "platform/ui/desktop.h"
#include "platform/widgets/theme.h"

namespace vantorix {

// Keeps the widgets' colours in step with the resolved theme held in the Config global, and
// changes that theme on command. The commands share one path: copy the current config, edit the
// copy, resolve its theme for a mode, install it, then call apply_component_theme. That last step
// reads the installed config back, so the install has to come first.
bool theme_is_dark(const configs::ResolvedTheme& theme) { return theme.bg_app.l < 0.5f; }

ui::Hsla panel_tint(ui::Hsla p) {
    // Lightness 0.45 becomes 0.55, while 0.5 already takes the other branch and becomes 0.4.
    const float l = p.l < 0.5f ? std::min(p.l + 0.1f, 1.0f) : std::max(p.l - 0.1f, 0.0f);
    return ui::Hsla{std::clamp(p.h, 0.0f, 1.0f), std::clamp(p.s, 0.0f, 1.0f), l, 1.0f};
}

void apply_component_theme(ui::App& app) {
    const configs::ResolvedTheme t = configs::current_config(app).theme;
    const bool dark = theme_is_dark(t);
    widgets::update_theme(app, [&](widgets::Theme& w) {
        w.apply_mode(dark ? widgets::ThemeMode::Dark : widgets::ThemeMode::Light);
        widgets::take_program_colors(w.colors, {t.bg_panel, t.bg_tab, t.border_subtle, t.text_primary, t.text_muted,
                                                t.accent, panel_tint(t.bg_panel)});
    });
}

platform::Result<void> switch_theme_mode(ui::App& app, bool dark) {
    configs::Config next = configs::current_config(app);
    if (dark) next.system_dark_theme = "default-dark";
    else next.system_light_theme = "default-light";
    next.apply_system_theme(dark);
    // The install below moves from next, so the copy to save is taken here, after the theme has
    // been resolved.
    const configs::Config saved = next;
    configs::install_config(app, std::move(next));
    apply_component_theme(app);
    return configs::try_save_config(saved);
}

void select_theme(ui::App& app, std::string_view theme_id) {
    configs::Config next = configs::current_config(app);
    // Read before the id is stored: it picks both the setting to fill and the mode to resolve.
    const bool dark = theme_is_dark(next.theme);
    (dark ? next.system_dark_theme : next.system_light_theme) = std::string(theme_id);
    next.apply_system_theme(dark);
    configs::install_config(app, std::move(next));
    apply_component_theme(app);
}

// The callback keeps a reference to app, so app must outlive the returned token.
std::shared_ptr<void> watch_desktop_appearance(ui::App& app, ui::Desktop& desktop) {
    return desktop.watch_appearance(
        [&app](ui::Appearance a) { sync_theme_with_appearance(app, a == ui::Appearance::Dark); });
}

void sync_theme_with_appearance(ui::App& app, bool dark) {
    configs::Config next = configs::current_config(app);
    next.apply_system_theme(dark);
    configs::install_config(app, std::move(next));
    apply_component_theme(app);
}

}  // namespace vantorix
