// The layer dispatch: one visible layer of one panel turned into its
// primitives. layers_build resolves the layer's shared style, numbers text
// "x" and "y" columns where the mark needs positions, reads the mark's own
// parameters and calls the builder of its kind; collect_hover_data then
// records one hover datum per data row the layer drew.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "plotdsl/data/data_column.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/model/layer_spec.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/scale/panel_frame.h"
#include "plotdsl/style/plot_style.h"

namespace plotdsl {

// A map panel's resolved region with its projection (geo/region.h).
namespace geo {
struct GeoContext;
}

// Which text columns a kind has numbered before its builder runs.
enum class TextEncoding : std::uint8_t {
    XY = 0,     // "x" (by row or by value, as the plot decides), then "y" by value
    YOnly = 1,  // "y" by value; the builder places text "x" categories itself
    None = 2,   // nothing: own preparation, no positions, or no data
};

// One row of the dispatch table.
struct LayerRoute {
    MarkKind kind;
    // The geometry routine the kind is drawn by.
    std::string_view builder;
    TextEncoding encoding;
};

// The 50 rows in kind order.
std::span<const LayerRoute> layer_routes();
const LayerRoute& layer_route(MarkKind kind);

// Whether a kind is one of points, line, bars, spline, text, label, tile,
// raster, rect, segment, spoke and arrow.
bool gives_rows_own_x(MarkKind kind);
// The kind a layer is drawn as: bars with position = "stack" or "fill" are
// stacked bars, every other layer its own mark.
MarkKind layer_drawn_kind(const LayerSpec& layer);
// Whether a layer does: a kind that gives rows their own x, except bars
// and points dodged by group and jittered points, whose rows of one text
// share its slot to stand apart in it, and the tile, raster and rect
// grids, whose columns are the distinct x values.
bool layer_gives_rows_own_x(const LayerSpec& layer);
// Whether a grid layer (tile, raster, rect, heatmap) draws the bins of its
// bin2d stat: each bin where it lies on the axes, coloured by its count,
// instead of a grid ranked over the bin centres. Needs the stat's "x",
// "y", "width", "height" and "count" in `data`.
bool layer_draws_bins(const LayerSpec& layer, const DataFrame& data);
// The `x_by_row` of a plot: at least one visible layer, and every visible
// layer of a kind that gives rows their own x (so a bar chart of text
// categories gives each row a slot, while one area layer among them makes
// equal texts share one).
bool plot_x_by_row(std::span<const LayerSpec> layers);

// The frame a kind's builder reads when text columns must become positions
// (by its route's encoding: "x" by row or by value as `x_by_row` says, then
// "y" by value), made with one copy; absent when nothing is numbered, and
// the layer's frame is then read as it is.
std::optional<DataFrame> encode_layer_positions(MarkKind kind, const DataFrame& data, bool x_by_row);

// A dumbbell layer's rows as its builder reads them: ordered by "sort"
// (ASCII letters lower-cased: "start" by xmin, "end" by xmax, "change" by
// |xmax - xmin|, "change_signed" by xmax - xmin; "original" and every other
// word keep the order) with a stable sort that only asks whether one key is
// less than another, so NaN keys never move; then the categories of "y"
// (texts by first appearance, anything else by its number view) stored as
// the Number column "x". Absent when nothing changes (no sort, no "y").
// Rows already in key order (no key less than the one before it) are kept
// as they are, so a frame that `prepare_layer_data` ordered is not moved
// again.
std::optional<DataFrame> prepare_dumbbell_rows(const DataFrame& data, std::string_view sort);

// A layer's frame, before its stat, with its rows in the category order of
// the plot's discrete x scale (`limits` of a discrete x axis), then of its
// discrete y scale: rows whose text "x" (or "y") the order lists come first,
// in that order, and the others keep their order after them, so that the
// categories are numbered, drawn and named in that order. A frame whose
// columns are not all one entry per row is left as it is.
void order_discrete_categories(const PlotSpec& spec, DataFrame& frame);

// A layer's data made to read the way its mark draws it, once, before the
// scale engine, the axis categories and the hover data read it, so that
// each category label names what is drawn at its position:
// - a dumbbell's rows are put in their "sort" order (no known sort word
//   keeps them);
// - a beeswarm's "x" that is not text becomes the text of each value (NaN
//   and missing entries absent), since the mark places its categories at
//   0, 1, 2 ... by first appearance whatever their values;
// - the text "y" of bars, stacked bars, areas, waterfalls and streams,
//   whose y is an amount, becomes the numbers its texts read as (a word
//   among the amounts is a missing value, not a category); so does the
//   text "y" of violins, beeswarms and bump charts, the text "x" of
//   ridgelines, and both of a dist, whose values they measure;
// - the text "x" of a histogram likewise, when some text reads as a number.
// Other kinds are left unchanged.
void prepare_layer_data(const LayerSpec& layer, DataFrame& data);

// Never fails. `data` is the layer's frame after its stat and category
// colours; it is only copied when a text column is numbered or dumbbell
// rows are prepared. `layer_index` counts hidden layers too. A map kind
// without `region` draws nothing and logs a WARN on target
// "plotdsl::builder::layers"; a kind whose geometry is not built yet draws
// nothing and logs one WARN per kind per process.
std::vector<Primitive> layers_build(const LayerSpec& layer, const DataFrame& data,
                                    const PanelFrame& panel, const PlotStyle& style,
                                    std::uint64_t layer_index, const geo::GeoContext* region,
                                    bool x_by_row);

// Appends one HoverDatum per data-row group of the layer among `primitives`
// (depth first, a group before its children): x and y from the number
// views of `data`'s "x" and "y" at the group's row (absent beyond a column
// or without it), the label from the text view of "label". `data` is the
// frame handed to layers_build.
void collect_hover_data(std::span<const Primitive> primitives, const DataFrame& data,
                        std::uint64_t layer_index, std::vector<HoverDatum>& out);

namespace detail {
// Forgets which kinds have been reported as not drawn, so that tests can
// see the first warning again.
void reset_reported_marks();
}  // namespace detail

}  // namespace plotdsl
