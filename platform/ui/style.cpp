// Text style inheritance.
#include "platform/ui/style.h"

namespace ui {

// Tests whether each optional is engaged, not its value, so italic(false) or line_clamp(0) makes
// the refinement non-empty.
bool TextStyleRefinement::empty() const {
    return !font_family && !font_size && !line_height && !line_height_factor && !font_weight && !italic &&
           !color && !background && !underline && !strikethrough && !white_space && !text_overflow &&
           !text_align && !line_clamp;
}

TextStyle TextStyleRefinement::apply(const TextStyle& parent, float rem_size) const {
    TextStyle t = parent;
    if (font_family) t.font_family = *font_family;
    if (font_size) {
        // A percentage is of the inherited size.
        if (auto v = font_size->resolve(rem_size, parent.font_size)) t.font_size = *v;
    }
    // Runs after the font size is settled, since a percentage here is of the new size: with 16 px
    // inherited, a 150% font size gives 24 and a 150% line height gives 36. A length that resolves
    // to nothing keeps the inherited value.
    if (line_height) {
        if (auto v = line_height->resolve(rem_size, t.font_size)) t.line_height = *v;
    } else if (line_height_factor) {
        // A factor follows the font size of every descendant.
        t.line_height.reset();
        // The pixel height has to go first, because resolved_line_height() prefers it and would
        // ignore this factor.
        t.line_height_factor = *line_height_factor;
    }
    if (font_weight) t.font_weight = *font_weight;
    if (italic) t.italic = *italic;
    if (color) t.color = *color;
    if (background) t.background = *background;
    if (underline) t.underline = *underline;
    if (strikethrough) t.strikethrough = *strikethrough;
    if (white_space) t.white_space = *white_space;
    if (text_overflow) t.text_overflow = *text_overflow;
    if (text_align) t.text_align = *text_align;
    if (line_clamp) t.line_clamp = *line_clamp;
    return t;
}

}  // namespace ui
