// Private to the UI layer: the text colour painted around the element being
// prepainted or painted. A state style (hover, active, group hover) changes
// an element's text colour after layout, when the text inside already took
// the colour it inherited; divs push the colour they paint with around their
// children, and text and icons that inherit their colour paint in it.
#pragma once

#include <optional>

#include "platform/ui/color.h"

namespace ui::detail {

// The colour set by the innermost div that sets one (its own or a state
// style's), or none. Frames are prepainted and painted on the UI thread,
// one pass at a time, so the stack lives per thread and every push has its
// pop within the same pass.
void push_painted_text_color(Hsla c);
void pop_painted_text_color();
std::optional<Hsla> painted_text_color();

}  // namespace ui::detail
