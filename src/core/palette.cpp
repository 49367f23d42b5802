/*
 * Works out the colours one frame draws with from the theme in force, falling back on the default
 * theme, and on Palette's own font size, while no configs::Config global is set.
 */
#include "src/core/palette.h"

#include "configs/config_global.h"
#include "src/core/theme_in_force.h"

namespace vantorix {

configs::ResolvedTheme theme_of(ui::App& app) {
    return app.has_global<configs::Config>() ? configs::current_config(app).theme : configs::default_resolved_theme();
}

Palette palette_of(ui::App& app) {
    Palette p;
    if (app.has_global<configs::Config>()) {
        const configs::Config& c = configs::current_config(app);
        p.theme = c.theme;
        p.font_size = c.typography.font_size;
    } else {
        p.theme = configs::default_resolved_theme();
    }
    // A background lightness of exactly 0.5 counts as light; dark themes get white overlays, light
    // ones black.
    p.dark = p.theme.bg_app.l < 0.5f;
    p.hover_overlay = p.dark ? ui::hsla(0, 0, 1, 0.07f) : ui::hsla(0, 0, 0, 0.06f);
    p.pressed_overlay = p.dark ? ui::hsla(0, 0, 1, 0.12f) : ui::hsla(0, 0, 0, 0.10f);
    return p;
}

}  // namespace vantorix
