// Category colours: a layer's fill or stroke column that holds categories
// rather than colours becomes one palette colour per category, the category
// texts move to a companion column, and the category/colour pairs feed the
// legend.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/model/scale_spec.h"

namespace plotdsl {

struct CategoryColor {
    std::string category;
    std::string color;
    friend bool operator==(const CategoryColor&, const CategoryColor&) = default;
};

// Which aesthetic is coloured: fill ("fill", "fill_category", the fill's
// manual scale) or stroke ("stroke", "stroke_category", the stroke's).
enum class ColorAesthetic : std::uint8_t { Fill = 0, Stroke = 1 };

// Rewrites the selector's column in place: category k (numbered by first
// appearance, byte-exact, after the categories of `known`, which keep their
// places there) gets palette entry k modulo the palette's length,
// missing values stay missing, and the row texts go to the companion column
// (inserted or replaced). The palette is the colour list of the first manual
// scale of the aesthetic unless that list is empty, else `default_palette`.
// Returns the pairs in category order. Nothing is changed and the result is
// empty when the column is missing, already holds colour texts (every
// present text non-empty and beginning with "#"; of these, one that is no
// colour literal, such as the error value #N/A, becomes missing), or the
// palette is empty.
// A Number column reads as texts (3, 2.5), NaN and infinities missing; a
// Bool column as true and false, a Date column as YYYY-MM-DD.
// The pairs returned are those of the categories present, in number order.
// A facet panel passes the whole layer's categories as `known`, so that a
// category has the same colour in every panel and in the legend.
std::vector<CategoryColor> assign_category_colors(ColumnMap& columns,
                                                  const std::vector<ScaleSpec>& scales,
                                                  const std::vector<std::string>& default_palette,
                                                  ColorAesthetic selector,
                                                  std::span<const std::string> known = {});

// Whether a text is written as a colour: "#" and 3, 4, 6 or 8 hexadecimal
// digits, or beginning with "rgb(" or "rgba(" in any case. Colour names do
// not count.
bool is_color_literal(std::string_view text);

}  // namespace plotdsl
