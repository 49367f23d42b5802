// The format bar's border picker: the colour for new borders (theme
// swatches or a custom colour), their line style (which also restyles the
// borders already drawn), the eleven border positions and "Clear Border";
// and the 12 × 12 glyph that sketches what each border kind draws.
#pragma once

#include <array>

#include "ui-components/format_bar/colors.h"

namespace ui_components {

// The border positions in the order the picker lists them.
struct BorderKindEntry {
    const char* label;
    sheetcore::BorderKind kind;
};
extern const std::array<BorderKindEntry, 11> kBorderKinds;

struct BorderStyleEntry {
    const char* label;
    sheetcore::BorderLineStyle style;
    float preview_px;  // the preview bar's thickness
};
extern const std::array<BorderStyleEntry, 4> kBorderStyles;

// Which of the glyph's six lines a kind draws, strong or faint; in the
// order top, bottom, left, right, middle horizontal, middle vertical.
enum class GlyphLine : uint8_t { Absent = 0, Faint = 1, Strong = 2 };
std::array<GlyphLine, 6> border_glyph_lines(sheetcore::BorderKind kind);

// The glyph: a 12 × 12 square of 1 px lines that never grows or shrinks.
ui::AnyElement border_kind_glyph(sheetcore::BorderKind kind, ui::Hsla strong, ui::Hsla faint);

// Whether a theme swatch counts as the current border colour: red, green
// and blue each within 0.01 (alpha is not compared).
bool same_border_color(sheetcore::Rgba a, sheetcore::Rgba b);

// The popup "border-picker", anchored in the Borders button's wrapper at
// (−8, 0), 210 px wide. Item ids: "bc-theme-<i>", "bc-open" (in
// "bc-open-wrap", with the sub-popup "bcp" while `custom_color_open`),
// "bt-opt-<i>", "border-item-<i>" and "border-clear".
ui::AnyElement render_border_picker(const SharedHooks& hooks, sheetcore::Rgba current_border_color,
                                    sheetcore::BorderLineStyle current_border_style, bool custom_color_open,
                                    const configs::ResolvedTheme& theme);

}  // namespace ui_components
