// The frame every mark builder shares: a layer's common style (LayerStyle),
// the parameter getters by kind, the tooltip template filling and the
// hoverable group that wraps one drawn data row. Builders place data through
// PanelFrame (scale/panel_frame.h) and read columns through DataColumn's
// views (data/data_column.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/model/layer_spec.h"
#include "plotdsl/style/plot_style.h"

namespace plotdsl {

// Used as the default colour when the plot style has no palette.
inline constexpr std::string_view kEmptyPaletteColor = "#4292c6";

// The values every layer resolves before its mark reads its own parameters.
struct LayerStyle {
    // "alpha", clamped to [0, 1] (NaN stays NaN); default 1.
    float alpha = 1.0f;
    // The palette entry of the layer index (modulo the palette's length).
    std::string default_color;
    // "fill" (an empty text counts); default the default colour.
    std::string fill;
    // "stroke" (an empty text counts); the default depends on the mark kind.
    std::string stroke;
    // "text_color"; default "#333333".
    std::string text_color;
    // "stroke_width" (no fallback key here); default 1.
    float stroke_width = 1.0f;
    // "size"; default 3.
    float size = 3.0f;
    friend bool operator==(const LayerStyle&, const LayerStyle&) = default;
};

// `layer_index` counts every layer of the plot, hidden ones too.
std::string default_layer_color(const PlotStyle& style, std::uint64_t layer_index);

// The stroke a layer of the kind gets without a "stroke" parameter:
// "#333333" for boxplot and violin, "none" for the filled marks, else the
// default colour (never the layer's fill).
std::string default_layer_stroke(MarkKind kind, std::string_view default_color);

LayerStyle resolve_layer_style(const LayerSpec& layer, const PlotStyle& style,
                               std::uint64_t layer_index);

// Parameter getters. Each reads one kind and never converts between kinds
// (the text "3" is no number, the number 1 no flag); an absent value or one
// of another kind gives the fallback.

// A number rounded to the nearest 32-bit float.
float number_param(const PlotValue* value, float fallback);
// A number kept in 64 bits (axis positions such as intercepts).
double wide_number_param(const PlotValue* value, double fallback);
// A number as an unsigned count: fractions cut off, negative and NaN give 0,
// 2^64 and above the largest count.
std::uint64_t count_param(const PlotValue* value, std::uint64_t fallback);
// A text or word, copied; the empty text counts.
std::string text_param(const PlotValue* value, std::string_view fallback);
// A text or word that is not empty.
std::string nonempty_text_param(const PlotValue* value, std::string_view fallback);
// A flag: a Bool, or a text or word that is exactly "true" or "false".
bool flag_param(const PlotValue* value, bool fallback);
// The optional readings: none for an absent value or another kind.
std::optional<float> optional_number_param(const PlotValue* value);
std::optional<double> optional_wide_number_param(const PlotValue* value);
std::optional<std::string> optional_text_param(const PlotValue* value);
// As above, and none for the empty text too.
std::optional<std::string> optional_nonempty_text_param(const PlotValue* value);
// A count read through a 32-bit float first (the counts the form edits as
// small numbers: iterations, evaluation points).
std::uint64_t count32_param(const PlotValue* value, std::uint64_t fallback);
// A text size given in points, in pixels: f32(size) * 96 / 72; 10 points
// (13.333... pixels) when absent.
float text_size_param(const PlotValue* value);
// "stroke_width" as a number, falling back to "linewidth" only when
// "stroke_width" is absent altogether.
float stroke_width_param(const LayerSpec& layer, float fallback);
// A "linetype" text as dash and gap lengths: "solid" and the empty text
// give none, the names "dashed", "dotted", "dotdash", "twodash" and
// "longdash" their patterns (case-sensitive); any other text is split at
// white space and every word that reads as a number is one length. No
// readable word gives none (a solid line).
std::optional<std::vector<float>> parse_linetype(std::string_view text);
// `parse_linetype` of a text value; none for an absent value or another
// kind.
std::optional<std::vector<float>> linetype_param(const PlotValue* value);

// `text` with every placeholder {name} and {name:.N} filled with `value`:
// N decimals (at most 20) for a precision of digits, an optional "+" before
// them; the plain shortest form otherwise. A placeholder without its
// closing brace stays as it is.
std::string replace_placeholder(std::string text, std::string_view name, double value);

// The tooltip of one element: {x}, {y}, then {count} and {density} (both
// from `count`), each only when its value is given.
std::string expand_tooltip(std::string_view tooltip, std::optional<double> x,
                           std::optional<double> y, std::optional<double> count);

// The number views of the "x" and "y" columns, absent when either is
// missing. They may differ in length.
struct XYNumbers {
    std::vector<double> x;
    std::vector<double> y;
    std::size_t rows() const { return std::min(x.size(), y.size()); }
};
std::optional<XYNumbers> read_xy(const DataFrame& data);

// The text of row `i` of an optional text view; null when the view is
// absent, shorter or holds no text there.
const std::string* row_text(const std::optional<std::vector<std::optional<std::string>>>& texts, std::size_t i);

// The values of a mark gathered by position: rows whose position agrees to
// six decimals share a group (keyed by that rounding, so groups come in
// position order), non-finite rows are skipped, and each group keeps the
// first "fill" and "stroke" texts of its rows. `position_column` and
// `value_column` name the frame's columns ("x"/"y" for upright groups,
// "y"/"x" for ridges); empty when either is missing.
struct PositionGroup {
    double position = 0.0;
    std::vector<double> values;
    std::optional<std::string> fill;
    std::optional<std::string> stroke;
};
std::map<std::int64_t, PositionGroup> group_by_position(const DataFrame& data, std::string_view position_column,
                                                        std::string_view value_column);

// One curve of a layer drawn per stroke colour: the colour and its rows in
// row order.
struct StrokePart {
    std::string colour;
    std::vector<std::size_t> rows;
};
// The rows grouped by the colour text of `aesthetic` ("stroke" or "fill"),
// in order of first appearance, a missing or empty text taking `fallback`;
// the first `rows` rows in one part with `fallback` without that column.
// When category colours replaced the texts, the rows are grouped by their
// category (its "_category" column, a missing one apart from every text)
// and each part takes its first row's colour: a palette shorter than the
// categories gives two of them one colour, and they must still be two
// series.
std::vector<StrokePart> colour_parts(const DataFrame& data, std::string_view aesthetic, std::size_t rows,
                                     const std::string& fallback);
// colour_parts of "stroke".
std::vector<StrokePart> stroke_parts(const DataFrame& data, std::size_t rows, const std::string& fallback);

// values[i], or NaN past the end.
double number_at(const std::vector<double>& values, std::size_t i);

// A data-row group around `child` with the filled tooltip, the hover style,
// the indices and the next element id.
Primitive hoverable_row(Primitive child, std::optional<std::string> tooltip,
                        const std::optional<HoverStyle>& hover, std::uint64_t layer_index,
                        std::uint64_t row_index);
// The same group appended to `out` in place (no moves of the group itself),
// for marks drawing a row per point; returns the group's child.
Primitive& push_hoverable_row(std::vector<Primitive>& out, Primitive child, std::optional<std::string> tooltip,
                              const std::optional<HoverStyle>& hover, std::uint64_t layer_index,
                              std::uint64_t row_index);

// A stroke of the colour with butt caps and miter joins, or none when the
// colour is empty or exactly "none".
std::optional<Stroke> outline_stroke(std::string_view color, float width);

}  // namespace plotdsl
