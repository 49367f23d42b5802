// Small pure helpers of the grid body: the on-screen rectangle of one cell
// (placed the way the overlay places a range, from the body's top item), an
// overlay item cut at the frozen columns, the data-set columns whose DuckDB
// type is textual, the corner marker triangle and the explanation of an
// error text a formula cell shows.
#pragma once

#include "datatable/render/overlay_geometry.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable::render {

// What one frame's cell rectangles read: the overlay's placement of rows
// (the list's top item, display positions mapped to data rows) and columns
// (the frozen split and the horizontal scroll).
struct CellRectContext {
    const overlay::OverlayLayout* layout = nullptr;
};

// Grid-body pixels: x from the body's left edge, the row header
// (DisplayColumns::row_header) included; y from the body's top as it shows.
struct CellRect {
    float top = 0;
    float left = 0;
    float width = 0;
    float height = 0;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The rectangle of data row `row`, sheet column `col`: none when the row is
// filtered out or hidden, or the column is not among the visible columns.
// A row at or above the body's first row gets top = minus its scroll
// offset; a column past the width list is 0 px wide.
std::optional<CellRect> cell_overlay_rect(const CellRectContext& context, uint64_t row, uint64_t col);

// Whether a DuckDB type name is textual: trimmed and upper-cased, one of
// JSON, BLOB, TEXT, CHAR, JSONB, BYTEA, BYTES, BINARY, STRING, VARCHAR, or
// starting with VARCHAR, VARBINARY or CHAR; never under 4 characters.
bool is_textual_type(std::string_view type_name);

// (display position, column) of every visible column whose type is
// textual; a column without a type entry has the empty type.
std::vector<std::pair<uint64_t, uint64_t>> text_column_positions(const ColumnList& visible_cols,
                                                                 const std::vector<std::string>& column_types);

// `item`, placed in its parent's coordinates, cut at x = `left`: what lies
// left of it does not show and takes no pointer. The overlay's items of a
// range in scrolled columns are cut so at the frozen columns' right edge.
ui::AnyElement cut_left_of(float left, ui::AnyElement item);

// A canvas filling its parent from its top-left corner, painting a triangle
// with 6 px legs into the parent's bottom-left corner.
ui::AnyElement corner_marker(ui::Hsla color);

// The sentence the error card shows for the error text a cell displays;
// empty when there is nothing to explain (no card then).
std::string error_explanation(std::string_view text);

}  // namespace datatable::render
