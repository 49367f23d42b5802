// A cell's own border lines and its error corner mark. Style borders are
// strips inside the cell's box, not element borders, so that each kind
// keeps its width; an edge two cells share is drawn once, by the cell to
// the left or above.
#pragma once

#include "datatable/render/cell_style.h"
#include "platform/ui/element.h"

namespace datatable::render {

// Appends one absolutely placed strip per side whose kind is not 0, in the
// order top, bottom, left, right, to a relatively positioned cell of
// `width` × `height` px. The top (left) strip is left out when the cell
// drawn above (to the left) draws that edge with its bottom (right) side.
void apply_cell_borders(ui::Div& cell, const CellBorder& border, bool left_neighbour_draws, bool upper_neighbour_draws,
                        float width, float height);

// A right triangle with 6 px legs filled into the top-left corner of its
// parent, in `color`.
ui::AnyElement corner_mark(ui::Hsla color);

}  // namespace datatable::render
