// Style border strips and the corner mark.
#include "datatable/render/cell_borders.h"

#include "platform/ui/painter.h"

namespace datatable::render {

namespace {

constexpr float kCornerMarkLeg = 6;

// Absolute placement keeps a strip from taking room in the cell's flex row; the offset from the
// top comes before the one from the left.
ui::AnyElement strip(float top, float left, float w, float h, ui::Hsla color) {
    return ui::div().absolute().top(ui::px(top)).left(ui::px(left)).w(ui::px(w)).h(ui::px(h)).bg(color).into_any();
}

}  // namespace

void apply_cell_borders(ui::Div& cell, const CellBorder& border, bool left_neighbour_draws, bool upper_neighbour_draws,
                        float width, float height) {
    if (!border.any()) return;
    const ui::Hsla color = to_hsla(border.color);
    const float top = border_line_width(border.sides[CellBorder::Top]);
    const float bottom = border_line_width(border.sides[CellBorder::Bottom]);
    const float left = border_line_width(border.sides[CellBorder::Left]);
    const float right = border_line_width(border.sides[CellBorder::Right]);
    if (top > 0 && !upper_neighbour_draws) cell.child(strip(0, 0, width, top, color));
    // Bottom and right strips start their own thickness before the far edge, so they stay inside
    // the box: at height 20 a 2 px bottom line starts at 18. They test no neighbour, as the cell
    // below or to the right is the one that gives way.
    if (bottom > 0) cell.child(strip(height - bottom, 0, width, bottom, color));
    if (left > 0 && !left_neighbour_draws) cell.child(strip(0, 0, left, height, color));
    if (right > 0) cell.child(strip(0, width - right, right, height, color));
}

ui::AnyElement corner_mark(ui::Hsla color) {
    // Painting happens after this function has returned, so the callback holds its own copy of the
    // colour.
    return ui::canvas([color](const ui::Bounds& b, ui::Painter& p) {
               const float x = b.left(), y = b.top();
               ui::Path path;
               path.move_to({x, y}).line_to({x + kCornerMarkLeg, y}).line_to({x, y + kCornerMarkLeg}).close();
               p.fill_path(path, color);
           })
        .absolute()
        .top(ui::px(0))
        .left(ui::px(0))
        .w(ui::percent(100))
        .h(ui::percent(100))
        .into_any();
}

}  // namespace datatable::render
