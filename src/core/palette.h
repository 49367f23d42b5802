// The colours of one frame: every view of the window draws with the palette
// of the theme in force, taken once per frame.
#pragma once

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"

namespace vantorix {

// The colours of one frame, from the theme in force.
struct Palette {
    configs::ResolvedTheme theme;
    float font_size = 12;
    bool dark = false;
    ui::Hsla hover_overlay, pressed_overlay;
};
Palette palette_of(ui::App& app);

// The red of error icons and error-log texts.
inline ui::Hsla error_red() { return ui::hsla(0, 0.696f, 0.6f, 1); }

}  // namespace vantorix
