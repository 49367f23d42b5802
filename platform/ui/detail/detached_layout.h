// Private to the UI layer: laying out one element outside the frame's tree,
// as the virtual lists do for the items they show.
#pragma once

#include "platform/ui/element.h"

namespace ui::detail {

// Requests `el`'s layout under the text style `inherited` and computes it
// within `width` × `height`; `id` and `size` receive its node and size.
AnyElement layout_detached(FrameCx& cx, const TextStyle* inherited, AnyElement el, float width, float height,
                           LayoutId& id, Size& size);

}  // namespace ui::detail
