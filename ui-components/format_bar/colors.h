// The format bar's colour choices: the 8 × 8 preset grid every colour picker
// offers, the 36-hue strip, the theme swatches, and the colour picker popup
// of the Text Color and Fill Color buttons and of the border picker's custom
// colour. Colours handed to cells are RGBA; theme colours are converted when
// a swatch is built, so a cell keeps its colour when the theme changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "configs/theme.h"
#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "sheetcore/style_change.h"

namespace ui_components {

// The preset grid: row-major, 8 rows light to dark, each a grey (column 0,
// 1 − row/7) and the hues 0°, 25°, 55°, 120°, 175°, 225°, 280° at HSL
// saturation 0.8 and lightness 0.88 − row × 0.73/7; all opaque.
using SwatchGrid = std::array<std::array<sheetcore::Rgba, 8>, 8>;
SwatchGrid swatch_palette();

// The 36 fully saturated hues k × 10° (saturation 1, lightness 0.5).
std::array<sheetcore::Rgba, 36> hue_strip();

// The standard HSL to RGB conversion, evaluated in 32-bit floats, with the
// channels clamped to 0..1 and the alpha copied.
sheetcore::Rgba hsla_to_rgba(ui::Hsla c);
// The other way, for painting a cell colour as a style colour.
ui::Hsla rgba_to_hsla(sheetcore::Rgba c);

// The tint under the pointer and while pressed: black at 0.06 and 0.10 on
// a light theme, white at 0.07 and 0.12 on a dark one.
ui::Hsla hover_overlay(const configs::ResolvedTheme& theme);
ui::Hsla pressed_overlay(const configs::ResolvedTheme& theme);

// The eight theme swatches ("Text", "Muted", "Accent", "Panel", "Tab",
// "Border", "Selection", "Header") with the theme's colours as RGBA.
struct ThemeSwatch {
    const char* label;
    sheetcore::Rgba color;
};
std::array<ThemeSwatch, 8> theme_swatches(const configs::ResolvedTheme& theme);

// What the bar's controls do to the window. The bar fills it once per frame
// from the window's root object and the sheet it was drawn for; every hook
// takes the app so that it can update the root object, and does nothing
// once that object is gone.
struct FormatBarHooks {
    // Applies one change to the bar's sheet's selection as one undo step.
    std::function<void(ui::App&, const sheetcore::StyleChange&)> apply_style;
    // Closes whatever popup is open (and the custom-colour sub-popup).
    std::function<void(ui::App&)> close_popup;
    // Closes only the border picker's custom-colour sub-popup.
    std::function<void(ui::App&)> close_sub_popup;
    // Remembers the colour of new borders.
    std::function<void(ui::App&, sheetcore::Rgba)> set_border_color;
    // Remembers the line style of new borders.
    std::function<void(ui::App&, sheetcore::BorderLineStyle)> set_border_style;
    std::function<void(ui::App&, bool)> set_custom_color_open;
    // Draws `kind` with the remembered style and colour on the selection.
    std::function<void(ui::App&, sheetcore::BorderKind)> draw_borders;
};
using SharedHooks = std::shared_ptr<const FormatBarHooks>;

// Who a colour picker colours; each has its popup id ("tcp", "fcp", "bcp").
enum class ColorPickerTarget : uint8_t { Text = 0, Fill = 1, Border = 2 };
const char* color_picker_id(ColorPickerTarget target);

// What a press on a picker item with `color` sends to the sheet; none is
// the reset button (Text and Fill remove the cell's own colour, Border sets
// opaque black).
sheetcore::StyleChange picker_style_change(ColorPickerTarget target, std::optional<sheetcore::Rgba> color);

// The popup, anchored in the trigger's wrapper at (−83, 0), 190 px wide.
// Item ids: "<id>-<n>" with n = row × 8 + column for the grid, 1000 + k for
// the hue strip, 2000 for the reset button and 3000 + i for a theme swatch.
ui::AnyElement render_color_picker(const std::string& id, ColorPickerTarget target, const SharedHooks& hooks,
                                   const configs::ResolvedTheme& theme);

// The press listener of a popup item: left button only, the press goes no
// further, then `f`.
ui::Listener<ui::MouseDownEvent> stopping_press(std::function<void(ui::App&)> f);

}  // namespace ui_components
