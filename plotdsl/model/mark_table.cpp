// The constant rows of the mark table.
#include "plotdsl/model/mark_table.h"

#include <array>
#include <initializer_list>

namespace plotdsl {

namespace {

using Names = std::initializer_list<std::string_view>;

// One row as written below; params_required is empty for every kind, so it
// has no column here.
struct Row {
    // The row's place in kRows need not match the enum value, because the Table constructor files
    // each row under this kind: Survival, value 18, is the last row, index 49.
    MarkKind kind;
    // Needs at least one entry, since MarkSpec::name() takes the front of the list without
    // checking for one. The order matters: swapping "bars" and "bar" would change what mark_name
    // returns for Bars, while both would still resolve.
    Names names;
    // May be empty, as for annotate, highlight and geo_region; span_of turns that into a span of
    // length 0.
    Names aes_required;
    Names aes_optional;
    // This column stands before form_params here but after it in MarkSpec. Both have the same
    // type, so the compiler cannot notice the two being swapped, whether in the constructor below
    // or in a row of kRows.
    Names params_optional;
    // Nothing derives this list from params_optional, so a new parameter has to be added to each
    // list that should offer it. For line, "smooth" is in this list only.
    Names form_params;
    bool flag;
};

using K = MarkKind;

// In stored order (survival, whose aliases include "km", comes last).
const Row kRows[] = {
    {K::Points, {"points", "point"}, {"x", "y"}, {"fill", "stroke", "size", "shape", "alpha"},
     {"size", "fill", "stroke", "stroke_width", "alpha", "shape"}, {}, false},
    {K::Line, {"line"}, {"x", "y"}, {"stroke", "alpha"},
     {"stroke", "stroke_width", "alpha", "linewidth", "linetype"},
     {"stroke", "alpha", "linetype", "smooth"}, false},
    {K::Bars, {"bars", "bar", "col", "column"}, {"x", "y"}, {"fill", "stroke"},
     {"width", "fill", "stroke", "stroke_width", "alpha", "linewidth"},
     {"width", "fill", "stroke", "stroke_width", "alpha"}, true},
    {K::StackedBars, {"stacked_bars", "stacked_bar", "stacked"}, {"x", "y", "fill"}, {"stroke"},
     {"width", "fill", "stroke", "alpha"}, {"width", "fill", "stroke", "stroke_width", "alpha"}, true},
    {K::Histogram, {"histogram"}, {"x"}, {"fill", "stroke"}, {"bins", "fill", "stroke", "alpha"},
     {"bins", "fill", "stroke", "stroke_width", "alpha"}, false},
    {K::Ridgeline, {"ridgeline", "ridge", "joyplot"}, {"x", "y"}, {"fill", "stroke"},
     {"bins", "overlap", "gap", "fill", "stroke", "alpha"},
     {"bins", "overlap", "gap", "fill", "stroke", "stroke_width", "alpha"}, false},
    {K::Density, {"density"}, {"x"}, {"fill", "stroke"},
     {"fill", "stroke", "stroke_width", "alpha", "linewidth"}, {"fill", "stroke", "alpha"}, false},
    {K::Dist, {"dist", "distribution"}, {"x", "y"}, {"fill", "stroke"},
     {"fill", "stroke", "stroke_width", "alpha", "linetype", "fill_under", "fill_in_ci", "ci_low",
      "ci_high", "tail_alpha", "tail_fill"},
     {"fill", "stroke", "alpha", "linetype", "fill_under", "fill_in_ci", "ci_low", "ci_high",
      "tail_alpha", "tail_fill"},
     false},
    {K::Area, {"area"}, {"x", "y"}, {"fill", "alpha"}, {"fill", "stroke", "alpha"},
     {"fill", "alpha", "smooth"}, false},
    {K::Ribbon, {"ribbon"}, {"x", "ymin", "ymax"}, {"fill", "alpha"}, {"fill", "stroke", "alpha"},
     {"fill", "alpha"}, false},
    {K::Boxplot, {"boxplot"}, {"x", "y"}, {"fill", "stroke"}, {"width", "fill", "stroke", "alpha"},
     {"fill", "stroke", "stroke_width", "alpha", "width", "outliers", "outlier_size"}, true},
    {K::Violin, {"violin"}, {"x", "y"}, {"fill", "stroke"},
     {"width", "fill", "stroke", "alpha", "scale", "side", "show_box", "show_points",
      "show_quantiles", "bw_adjust", "kernel", "jitter", "min_n", "n_eval"},
     {"fill", "stroke", "stroke_width", "alpha", "width", "scale", "side", "show_box",
      "show_points", "show_quantiles", "bw_adjust", "kernel", "jitter", "min_n", "n_eval"},
     true},
    {K::Linerange, {"linerange"}, {"x", "y"}, {"stroke", "alpha"},
     {"stroke", "alpha", "linewidth", "linetype"}, {"stroke", "alpha", "linewidth", "linetype"},
     false},
    {K::Errorbar, {"errorbar"}, {"x", "y"}, {"ymin", "ymax", "stroke", "alpha"},
     {"error", "level", "stroke", "alpha", "stroke_width", "linetype", "cap_width"},
     {"error", "level", "stroke", "alpha", "stroke_width", "linetype", "cap_width"}, false},
    {K::Pointrange, {"pointrange"}, {"x", "y"},
     {"ymin", "ymax", "stroke", "fill", "alpha", "shape", "size"},
     {"error", "level", "stroke", "fill", "alpha", "size", "shape", "stroke_width"},
     {"error", "level", "stroke", "fill", "alpha", "size", "shape", "stroke_width"}, false},
    {K::Crossbar, {"crossbar"}, {"x", "y"}, {"ymin", "ymax", "fill", "stroke", "alpha"},
     {"error", "level", "fill", "stroke", "alpha", "width", "stroke_width"},
     {"error", "level", "fill", "stroke", "alpha", "width", "stroke_width"}, false},
    {K::Smooth, {"smooth"}, {"x", "y"}, {"stroke", "linewidth"},
     {"method", "span", "se", "level", "stroke", "fill", "alpha"},
     {"method", "span", "se", "level", "fill", "linewidth", "alpha"}, false},
    {K::Spline, {"spline"}, {"x", "y"}, {"stroke"}, {"stroke", "alpha", "linewidth", "linetype"},
     {"stroke", "linewidth", "linetype", "alpha"}, false},
    {K::Text, {"text"}, {"x", "y", "label"}, {"text_color", "size"},
     {"text_color", "size", "alpha", "hjust", "vjust", "angle"},
     {"size", "text_color", "alpha", "hjust", "vjust", "angle"}, false},
    {K::Label, {"label"}, {"x", "y", "label"}, {"text_color", "size"},
     {"text_color", "fill", "stroke", "size", "alpha", "hjust", "vjust"},
     {"size", "text_color", "alpha", "background", "padding"}, false},
    {K::Abline, {"abline"}, {"intercept", "slope"}, {},
     {"intercept", "slope", "stroke", "linetype", "alpha"}, {"stroke", "alpha", "linewidth"}, false},
    {K::Hline, {"hline"}, {"yintercept"}, {"stroke"}, {"yintercept", "stroke", "linetype", "alpha"},
     {"stroke", "alpha", "linewidth", "linetype"}, false},
    {K::Vline, {"vline"}, {"xintercept"}, {"stroke"}, {"xintercept", "stroke", "linetype", "alpha"},
     {"stroke", "alpha", "linewidth", "linetype"}, false},
    {K::Tile, {"tile"}, {"x", "y"}, {"fill"}, {"fill", "stroke", "alpha"}, {"fill", "alpha"}, false},
    {K::Raster, {"raster"}, {"x", "y"}, {"fill"}, {"fill", "stroke", "alpha"}, {"fill", "alpha"},
     false},
    {K::Rect, {"rect"}, {"xmin", "xmax", "ymin", "ymax"}, {"fill", "stroke", "alpha"},
     {"fill", "stroke", "alpha"}, {"fill", "stroke", "alpha"}, false},
    {K::Heatmap, {"heatmap"}, {"x", "y"}, {"fill"},
     {"fill", "stroke", "alpha", "low", "high", "stroke_width", "padding", "corner_radius",
      "show_values", "value_color", "value_size"},
     {"fill", "alpha", "bins", "low", "high", "stroke", "stroke_width", "padding", "corner_radius",
      "show_values", "value_color", "value_size"},
     false},
    {K::Hex, {"hex"}, {"x", "y"}, {},
     {"fill", "stroke", "alpha", "low", "high", "stroke_width", "padding", "background"},
     {"bins", "alpha", "low", "high", "stroke", "stroke_width", "padding", "background"}, false},
    {K::Contour, {"contour"}, {"x", "y", "z"}, {"stroke"},
     {"stroke", "alpha", "linewidth", "linetype", "filled", "low", "high", "levels"},
     {"filled", "low", "high", "stroke", "levels", "alpha"}, false},
    {K::Segment, {"segment"}, {"x", "y", "xend", "yend"}, {"stroke", "linewidth", "alpha"},
     {"stroke", "alpha", "linewidth", "linetype"}, {"stroke", "linewidth", "alpha", "arrow"}, false},
    {K::Spoke, {"spoke"}, {"x", "y", "angle", "radius"}, {"stroke", "linewidth"},
     {"stroke", "alpha", "linewidth", "linetype"}, {"stroke", "alpha", "linewidth"}, false},
    {K::Candlestick, {"candlestick"}, {"x", "open", "high", "low", "close"}, {},
     {"color_up", "color_down", "width", "alpha"}, {"color_up", "color_down", "width", "alpha"},
     true},
    {K::Ohlc, {"ohlc"}, {"x", "open", "high", "low", "close"}, {},
     {"color_up", "color_down", "width", "alpha"}, {"color_up", "color_down", "width", "alpha"},
     true},
    {K::Waterfall, {"waterfall"}, {"x", "y"}, {"measure"}, {},
     {"color_positive", "color_negative", "color_total", "connector", "show_values", "width",
      "alpha"},
     true},
    {K::Dumbbell, {"dumbbell"}, {"y", "xmin", "xmax"}, {},
     {"sort", "color_start", "color_end", "line_color", "line_width", "size", "alpha"},
     {"sort", "color_start", "color_end", "line_color", "line_width", "size", "alpha"}, false},
    {K::Beeswarm, {"beeswarm", "swarm"}, {"x", "y"}, {"fill", "stroke", "shape"},
     {"size", "fill", "stroke", "alpha", "shape"},
     {"size", "fill", "stroke", "stroke_width", "alpha", "spacing", "shape"}, true},
    {K::Bump, {"bump", "bump_chart"}, {"x", "y", "stroke"}, {},
     {"stroke", "alpha", "linewidth", "linetype"},
     {"line_width", "point_size", "show_labels", "alpha", "rank", "rank_direction", "palette"},
     true},
    {K::Stream, {"stream", "streamgraph"}, {"x", "y", "fill"}, {}, {"fill", "stroke", "alpha"},
     {"alpha", "baseline"}, false},
    {K::Annotate, {"annotate"}, {}, {}, {"text_color", "size", "alpha", "hjust", "vjust", "angle"},
     {"label", "x", "y", "arrow", "arrow_x", "arrow_y", "curve", "curvature", "text_color", "size",
      "alpha"},
     false},
    {K::Highlight, {"highlight"}, {}, {"xmin", "xmax", "ymin", "ymax", "fill", "alpha"},
     {"fill", "stroke", "alpha"}, {}, false},
    {K::Arrow, {"arrow"}, {"x", "y", "xend", "yend"}, {"stroke", "linewidth"},
     {"stroke", "alpha", "linewidth", "linetype"}, {"stroke", "alpha", "linewidth"}, false},
    {K::Sankey, {"sankey"}, {"source", "target", "value"}, {"fill"},
     {"node_width", "node_pad", "iterations", "label_size", "label_color", "fill", "stroke",
      "alpha"},
     {"node_color", "label_align", "node_width", "node_pad", "label_size", "label_color", "alpha"},
     true},
    {K::Chord, {"chord", "chord_diagram", "circular_network"}, {"source", "target"},
     {"value", "fill"},
     {"node_scale", "bundle", "pad", "node_color", "edge_color", "label_size", "label_color",
      "show_labels", "alpha"},
     {"node_scale", "bundle", "pad", "node_color", "edge_color", "label_size", "label_color",
      "show_labels", "alpha", "stroke"},
     true},
    {K::Treemap, {"treemap"}, {"value", "label"}, {"fill"},
     {"padding", "stroke", "stroke_width", "label_size", "value_size", "show_values", "alpha"},
     {"padding", "stroke", "stroke_width", "label_size", "value_size", "show_values", "alpha"},
     true},
    {K::Pie, {"pie"}, {"value"}, {"fill", "label"},
     {"inner_radius", "start_angle", "stroke", "stroke_width", "alpha", "show_values",
      "label_size"},
     {"inner_radius", "start_angle", "stroke", "stroke_width", "alpha", "show_values",
      "label_size"},
     true},
    {K::Doughnut, {"doughnut", "donut"}, {"value"}, {"fill", "label"},
     {"inner_radius", "start_angle", "stroke", "stroke_width", "alpha", "show_values",
      "label_size"},
     {"inner_radius", "start_angle", "stroke", "stroke_width", "alpha", "show_values",
      "label_size"},
     true},
    {K::GeoRegion, {"geo_region"}, {}, {},
     {"fill", "stroke", "stroke_width", "show_subdivisions", "subdivision_stroke",
      "subdivision_stroke_width", "alpha"},
     {"fill", "stroke", "stroke_width", "show_subdivisions", "subdivision_stroke",
      "subdivision_stroke_width", "alpha"},
     false},
    {K::GeoPoints, {"geo_points"}, {"lon", "lat"}, {"size", "fill", "alpha"},
     {"size", "fill", "stroke", "stroke_width", "alpha", "shape"},
     {"size", "fill", "stroke", "stroke_width", "alpha", "shape"}, false},
    {K::GeoChoropleth, {"geo_choropleth"}, {"feature_id", "value"}, {},
     {"agg", "low_color", "high_color", "scale_mode", "stroke", "stroke_width", "missing_fill",
      "alpha"},
     {"agg", "low_color", "high_color", "scale_mode", "stroke", "stroke_width", "missing_fill",
      "alpha"},
     false},
    {K::Survival, {"survival", "km", "kaplan_meier"}, {"time", "event"}, {"stroke", "alpha"},
     {"se", "level", "stroke", "stroke_width", "ribbon_fill", "censor_size", "alpha"},
     {"se", "level", "stroke", "stroke_width", "ribbon_fill", "censor_size", "alpha"}, false},
};

// Compares only the number of rows, which the constructor relies on when it reads exactly
// kMarkKindCount of them. A kind written twice with another left out would still pass; the missing
// kind's by_kind entry would then stay null, and mark_spec would dereference it. Each kind
// therefore needs exactly one row.
static_assert(std::size(kRows) == kMarkKindCount);

// The span borrows the list's backing array and copies nothing. That array outlives the call
// because kRows is built by plain aggregate initialization, which gives the lists inside it the
// lifetime of kRows itself. A constructor on Row that took Names would end that guarantee, and the
// spans kept in the table could dangle.
std::span<const std::string_view> span_of(Names names) { return {names.begin(), names.size()}; }

// Holds the rows in two arrangements: `rows` in the order of kRows for scans by name, and
// `by_kind` for reaching a row from its enum value in one step. The pointers lead into this same
// object, so a copied Table would still point into the one it was copied from; table() builds one
// instance in place and hands it out by reference.
struct Table {
    std::array<MarkSpec, kMarkKindCount> rows;
    // Indexed by enum value. The empty braces start every entry at null, so a kind without a row
    // would hold a null pointer and not an indeterminate one.
    std::array<const MarkSpec*, kMarkKindCount> by_kind{};

    Table() {
        for (std::size_t i = 0; i < kMarkKindCount; ++i) {
            const Row& r = kRows[i];
            // The values are positional and follow MarkSpec's member order, so form_params comes
            // before params_optional, the reverse of Row. The empty braces fill params_required.
            rows[i] = MarkSpec{span_of(r.names), span_of(r.aes_required), span_of(r.aes_optional),
                               {}, span_of(r.form_params), span_of(r.params_optional), r.kind,
                               r.flag};
            // `rows` has a fixed size and never reallocates, so the address taken here stays valid
            // as long as the table does. At i = 5 the row is Ridgeline, value 11, so by_kind[11]
            // points to rows[5]; at i = 6 it is Density, value 5, so by_kind[5] points to rows[6].
            by_kind[static_cast<std::size_t>(r.kind)] = &rows[i];
        }
    }
};

// The table is built on the first call, once even if several threads arrive together, and lives
// until the program ends. Callers can therefore keep the spans, references and names that the
// functions below hand out.
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

// A row's index in this span need not equal its kind's value: index 18 is Text, value 19. Use
// mark_spec to go from a kind to its row.
std::span<const MarkSpec> mark_table() { return table().rows; }

// The value is used as an index with no range check, so it must be one of the enumerators, 0 to
// 49. A number cast to MarkKind has to be checked before the call.
const MarkSpec& mark_spec(MarkKind kind) { return *table().by_kind[static_cast<std::size_t>(kind)]; }

// Gives the written name whatever alias was read: a layer that said "col" resolves to Bars and is
// named "bars" here.
std::string_view mark_name(MarkKind kind) { return mark_spec(kind).name(); }

std::optional<MarkKind> mark_kind_from_name(std::string_view name) {
    // Tries written names and aliases alike and stops at the first match. A name listed in two
    // rows would resolve to the earlier one and never reach the later, so names should stay unique
    // across kRows.
    for (const MarkSpec& row : table().rows) {
        for (std::string_view n : row.names) {
            if (n == name) return row.kind;
        }
    }
    // An empty text ends here too, as no row has an empty name, and so does "Points", whose
    // capital differs from "points".
    return std::nullopt;
}

std::optional<MarkKind> resolve_mark_text(std::string_view text) {
    constexpr std::string_view prefix = "geom_";
    // The prefix is dropped once and only in lower case. "geom_donut" becomes "donut" and gives
    // Doughnut; "geom_geom_point" becomes "geom_point", which matches nothing; "geom_" alone
    // becomes empty and gives nullopt. "geo_points" does not start with the prefix and is looked
    // up whole.
    if (text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix) {
        text.remove_prefix(prefix.size());
    }
    return mark_kind_from_name(text);
}

}  // namespace plotdsl
