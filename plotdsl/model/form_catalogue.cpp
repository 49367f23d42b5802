// The form catalogue's tables.
#include "plotdsl/model/form_catalogue.h"

#include <algorithm>
#include <array>
#include <utility>

#include "plotdsl/model/mark_table.h"

namespace plotdsl {

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// One row of a table that is keyed by mark and key together. The three tables of this type hold
// exceptions, which the public functions consult before the table keyed by key alone.
struct MarkPair {
    std::string_view mark;
    std::string_view key;
    std::string_view text;
};

// Linear search by exact, case-sensitive key. The tables it is used on are sorted for the reader,
// but the search does not depend on that. The result views either a table's literal or the
// caller's own fallback text, so that fallback has to live as long as the result is used.
template <class Table>
std::string_view look_up(const Table& table, std::string_view key, std::string_view otherwise) {
    for (const Pair& p : table)
        if (p.first == key) return p.second;
    return otherwise;
}

// These arrays stand at namespace scope so that they have static storage: a MarkFields that merely
// views them stays valid after mark_fields returns.
constexpr std::array<std::string_view, 1> kScaleExtra{"type"};
constexpr std::array<std::string_view, 5> kScaleParams{"min", "max", "n_breaks", "labels_format", "labels_rotation"};
constexpr std::array<std::string_view, 2> kFallbackRequired{"x", "y"};
// Used twice for a mark that is not recognised, as its optional channels and as its parameters, so
// a name added here turns up in both lists.
constexpr std::array<std::string_view, 4> kFallbackOptional{"fill", "stroke", "size", "alpha"};

// Labels of parameters whatever the mark. Different keys may share a label, as color_down and
// color_negative both read "Down color", so a label cannot be turned back into its key. A key
// without a row is shown as "Param".
constexpr Pair kParamLabels[] = {
    {"agg", "Aggregation"},
    {"alpha", "Opacity"},
    {"angle", "Angle"},
    {"arrow", "Arrow"},
    {"arrow_x", "Arrow X"},
    {"arrow_y", "Arrow Y"},
    {"background", "Show empty cells"},
    {"bandwidth", "Bandwidth"},
    {"baseline", "Baseline"},
    {"bins", "Bins"},
    {"bundle", "Edge bundle"},
    {"bw_adjust", "Bandwidth ×"},
    {"cap_width", "Cap width"},
    {"censor_size", "Censor tick size"},
    {"color_by_source", "Color by source"},
    {"color_down", "Down color"},
    {"color_end", "End color"},
    {"color_negative", "Down color"},
    {"color_positive", "Up color"},
    {"color_start", "Start color"},
    {"color_total", "Total color"},
    {"color_up", "Up color"},
    {"connector", "Connector lines"},
    {"corner_radius", "Corner radius"},
    {"curvature", "Curvature"},
    {"curve", "Curve"},
    {"direction", "Direction"},
    {"edge_color", "Edge color"},
    {"error", "Error type"},
    {"fill", "Fill"},
    {"filled", "Fill gradient"},
    {"gap", "Bar gap"},
    {"height", "Height"},
    {"high", "High color"},
    {"high_color", "High color"},
    {"hjust", "H justify"},
    {"hover_color", "Hover color"},
    {"hover_size", "Hover size"},
    {"inner_radius", "Hole size"},
    {"intercept", "Intercept"},
    {"iterations", "Iterations"},
    {"jitter", "Jitter"},
    {"jitter_height", "Height %"},
    {"jitter_width", "Width %"},
    {"kernel", "Kernel"},
    {"label_align", "Label align"},
    {"label_color", "Label color"},
    {"label_size", "Label size"},
    {"labels_format", "Label format"},
    {"labels_rotation", "Label rotation"},
    {"legend", "Legend"},
    {"length", "Tick length"},
    {"level", "Confidence level"},
    {"levels", "Contour levels"},
    {"line_color", "Line color"},
    {"line_width", "Line width"},
    {"linetype", "Line type"},
    {"linewidth", "Line width"},
    {"low", "Low color"},
    {"low_color", "Low color"},
    {"max", "Max"},
    {"method", "Smooth method"},
    {"min", "Min"},
    {"min_n", "Min n"},
    {"missing_fill", "Missing fill"},
    {"n_breaks", "Tick count"},
    {"n_eval", "KDE points"},
    {"node_color", "Node color"},
    {"node_pad", "Node padding"},
    {"node_scale", "Node size"},
    {"node_width", "Node width"},
    {"outlier_size", "Outlier size"},
    {"outliers", "Outliers"},
    {"overlap", "Ridge overlap"},
    {"pad", "Node gap"},
    {"padding", "Cell padding"},
    {"palette", "Palette"},
    {"point_size", "Point size"},
    {"rank", "Auto-rank Y"},
    {"rank_direction", "Rank order"},
    {"ribbon_fill", "Ribbon color"},
    {"scale", "Scale mode"},
    {"scale_height", "Scale height"},
    {"scale_mode", "Scale mode"},
    {"se", "Show error band"},
    {"shape", "Shape"},
    {"show_box", "Inner boxplot"},
    {"show_labels", "Show labels"},
    {"show_pct", "Show percent"},
    {"show_points", "Show points"},
    {"show_quantiles", "Quartile lines"},
    {"show_subdivisions", "Show subdivisions"},
    {"show_values", "Show values"},
    {"side", "Side"},
    {"size", "Size"},
    {"slope", "Slope"},
    {"smooth", "Smooth line"},
    {"sort", "Sort by"},
    {"spacing", "Spacing"},
    {"span", "Loess span"},
    {"start_angle", "Start angle"},
    {"stem_color", "Stem color"},
    {"stem_width", "Stem width"},
    {"stroke", "Stroke"},
    {"stroke_width", "Stroke width"},
    {"subdivision_stroke", "Subdivision stroke"},
    {"subdivision_stroke_width", "Subdivision stroke width"},
    {"text_color", "Text color"},
    {"tooltip", "Tooltip"},
    {"type", "Scale type"},
    {"value_color", "Value color"},
    {"value_size", "Value size"},
    {"vjust", "V justify"},
    {"width", "Width"},
    {"xend", "X end"},
    {"xintercept", "X intercept"},
    {"xmax", "X max"},
    {"xmin", "X min"},
    {"yend", "Y end"},
    {"yintercept", "Y intercept"},
    {"ymax", "Y max"},
    {"ymin", "Y min"},
};

// Looked up before kParamLabels. Some rows reword a general label, such as "Fill" becoming "Error
// band color" for smooth; others, such as ci_low for dist or x for annotate, are the key's sole
// label and would read "Param" if removed. The spellings pie, doughnut and donut each need their
// own row because marks are compared as text.
constexpr MarkPair kMarkParamLabels[] = {
    {"annotate", "label", "Label"},
    {"annotate", "x", "Label X"},
    {"annotate", "y", "Label Y"},
    {"dist", "ci_low", "CI low (e.g. 0.025)"},
    {"dist", "ci_high", "CI high (e.g. 0.975)"},
    {"dist", "fill_under", "Fill under curve"},
    {"dist", "fill_in_ci", "Fill within CI"},
    {"dist", "tail_fill", "Tail color"},
    {"dist", "tail_alpha", "Tail opacity"},
    {"pie", "inner_radius", "Hole size (0\u20131)"},
    {"doughnut", "inner_radius", "Hole size (0\u20131)"},
    {"donut", "inner_radius", "Hole size (0\u20131)"},
    {"pie", "start_angle", "Start angle (\u00b0)"},
    {"doughnut", "start_angle", "Start angle (\u00b0)"},
    {"donut", "start_angle", "Start angle (\u00b0)"},
    {"smooth", "fill", "Error band color"},
};

// Channel labels where the general wording would mislead for the mark: value is "Weight" on a
// chord and "Slice size" on a pie, but "Value" elsewhere. As in the parameter labels, doughnut and
// donut repeat the rows of pie.
constexpr MarkPair kMarkAesLabels[] = {
    {"bump", "stroke", "Series"},
    {"chord", "value", "Weight"},
    {"pie", "fill", "Slice color"},
    {"pie", "label", "Slice label"},
    {"pie", "value", "Slice size"},
    {"doughnut", "fill", "Slice color"},
    {"doughnut", "label", "Slice label"},
    {"doughnut", "value", "Slice size"},
    {"donut", "fill", "Slice color"},
    {"donut", "label", "Slice label"},
    {"donut", "value", "Slice size"},
};

// Kept apart from kParamLabels because one key can be both a channel and a parameter: fill reads
// "Fill by" when mapped to data and "Fill" when set to a constant, and size and alpha differ in
// the same way.
constexpr Pair kAesLabels[] = {
    {"alpha", "Opacity by"},
    {"angle", "Angle"},
    {"close", "Close"},
    {"event", "Event"},
    {"facet", "Facet by"},
    {"feature_id", "Subdivision ID"},
    {"fill", "Fill by"},
    {"group", "Group by"},
    {"high", "High"},
    {"intercept", "Intercept"},
    {"label", "Label"},
    {"lat", "Latitude"},
    {"linetype", "Line type by"},
    {"linewidth", "Line width by"},
    {"lon", "Longitude"},
    {"low", "Low"},
    {"measure", "Measure"},
    {"open", "Open"},
    {"radius", "Radius"},
    {"shape", "Shape by"},
    {"size", "Size by"},
    {"slope", "Slope"},
    {"source", "Source"},
    {"stroke", "Stroke by"},
    {"target", "Target"},
    {"text_color", "Text color"},
    {"time", "Time"},
    {"value", "Value"},
    {"weight", "Weight by"},
    {"x", "X axis"},
    {"x1", "X1"},
    {"x2", "X2"},
    {"xend", "X end"},
    {"xintercept", "X intercept"},
    {"xmax", "X max"},
    {"xmin", "X min"},
    {"y", "Y axis"},
    {"y1", "Y1"},
    {"y2", "Y2"},
    {"yend", "Y end"},
    {"yintercept", "Y intercept"},
    {"ymax", "Y max"},
    {"ymin", "Y min"},
    {"z", "Z axis"},
};

// Default texts for marks without a row of their own in kMarkDefaults. They are texts even for
// numbers and booleans, so a default can also be a word: bandwidth is "auto", although kRanges
// gives that key numeric bounds. Keys such as fill and stroke have no row here, as their defaults
// exist for particular marks alone.
constexpr Pair kGenericDefaults[] = {
    {"alpha", "1"},
    {"angle", "0"},
    {"arrow", "false"},
    {"bandwidth", "auto"},
    {"baseline", "0"},
    {"bins", "30"},
    {"bundle", "0.5"},
    {"bw_adjust", "1"},
    {"censor_size", "4"},
    {"color_negative", "#d62728"},
    {"color_positive", "#2ca02c"},
    {"color_total", "#1f77b4"},
    {"connector", "false"},
    {"curvature", "0.3"},
    {"curve", "false"},
    {"direction", "1"},
    {"filled", "false"},
    {"gap", "1"},
    {"hjust", "0.5"},
    {"intercept", "0"},
    {"iterations", "32"},
    {"jitter", "0"},
    {"jitter_height", "0"},
    {"jitter_width", "35"},
    {"kernel", "gaussian"},
    {"label_color", "#444444"},
    {"label_size", "12"},
    {"level", "0.95"},
    {"linetype", "solid"},
    {"linewidth", "1"},
    {"method", "lm"},
    {"min_n", "3"},
    {"n_breaks", "5"},
    {"n_eval", "80"},
    {"node_pad", "12"},
    {"node_scale", "1"},
    {"node_width", "16"},
    {"outlier_size", "2"},
    {"outliers", "true"},
    {"overlap", "1.4"},
    {"pad", "2"},
    {"palette", "Set1"},
    {"rank", "true"},
    {"rank_direction", "desc"},
    {"scale", "area"},
    {"scale_height", "1"},
    {"se", "true"},
    {"shape", "circle"},
    {"show_box", "false"},
    {"show_pct", "false"},
    {"show_points", "false"},
    {"show_quantiles", "false"},
    {"show_values", "true"},
    {"side", "both"},
    {"size", "3"},
    {"slope", "1"},
    {"smooth", "false"},
    {"sort", "original"},
    {"spacing", "1"},
    {"span", "0.75"},
    {"tooltip", "{x}, {y}"},
    {"type", "continuous"},
    {"vjust", "0.5"},
    {"width", "0.9"},
    {"xintercept", "0"},
    {"yintercept", "0"},
};

// Defaults that take precedence over kGenericDefaults. A row may repeat the generic text, as
// geo_points does with alpha "1" and size "3"; such a mark then keeps its value when the generic
// one changes. Conversely, changing the generic width of "0.9" does not reach boxplot, violin,
// crossbar, candlestick, ohlc or waterfall, which have their own.
constexpr MarkPair kMarkDefaults[] = {
    {"line", "stroke_width", "1"},
    {"smooth", "stroke_width", "1"},
    {"histogram", "fill", "#0072b2"},
    {"ridgeline", "fill", "#0072b2"},
    {"ridgeline", "gap", "0"},
    {"dist", "ci_high", "0.975"},
    {"dist", "ci_low", "0.025"},
    {"dist", "fill_in_ci", "true"},
    {"dist", "fill_under", "true"},
    {"dist", "stroke_width", "1"},
    {"dist", "tail_alpha", "1.0"},
    {"boxplot", "stroke_width", "2"},
    {"errorbar", "cap_width", "0.3"},
    {"errorbar", "error", "sd"},
    {"errorbar", "stroke_width", "1.5"},
    {"pointrange", "error", "sd"},
    {"pointrange", "stroke_width", "1.5"},
    {"crossbar", "error", "sd"},
    {"crossbar", "stroke_width", "1"},
    {"crossbar", "width", "0.8"},
    {"text", "size", "10"},
    {"label", "size", "10"},
    {"annotate", "size", "10"},
    {"heatmap", "corner_radius", "0"},
    {"heatmap", "high", "#d55e00"},
    {"heatmap", "low", "#0072b2"},
    {"heatmap", "padding", "2"},
    {"heatmap", "stroke", "#000000"},
    {"heatmap", "stroke_width", "0"},
    {"heatmap", "value_color", "#000000"},
    {"heatmap", "value_size", "11"},
    {"hex", "background", "true"},
    {"hex", "high", "#d55e00"},
    {"hex", "low", "#0072b2"},
    {"hex", "padding", "0"},
    {"hex", "stroke", "#000000"},
    {"hex", "stroke_width", "0"},
    {"contour", "filled", "true"},
    {"contour", "stroke", "#000000"},
    {"contour", "stroke_width", "1"},
    {"dumbbell", "line_width", "2"},
    {"dumbbell", "size", "10"},
    {"bump", "line_width", "2"},
    {"bump", "palette", "#0072b2, #d55e00, #009e73"},
    {"bump", "point_size", "4"},
    {"bump", "show_labels", "false"},
    {"chord", "alpha", "0.55"},
    {"chord", "edge_color", "#c2ad8a"},
    {"chord", "node_color", "#1f3a5f"},
    {"chord", "show_labels", "true"},
    {"pie", "inner_radius", "0"},
    {"pie", "start_angle", "0"},
    {"pie", "stroke", "white"},
    {"pie", "stroke_width", "1"},
    {"doughnut", "inner_radius", "0.5"},
    {"donut", "inner_radius", "0.5"},
    {"doughnut", "start_angle", "0"},
    {"donut", "start_angle", "0"},
    {"doughnut", "stroke", "white"},
    {"donut", "stroke", "white"},
    {"doughnut", "stroke_width", "1"},
    {"donut", "stroke_width", "1"},
    {"geo_region", "fill", "#f5f5f5"},
    {"geo_region", "show_subdivisions", "false"},
    {"geo_region", "stroke", "#888888"},
    {"geo_region", "stroke_width", "1"},
    {"geo_region", "subdivision_stroke", "#bbbbbb"},
    {"geo_region", "subdivision_stroke_width", "0.5"},
    {"geo_points", "alpha", "1"},
    {"geo_points", "size", "3"},
    {"geo_choropleth", "agg", "sum"},
    {"geo_choropleth", "missing_fill", "#e8e8e8"},
    {"geo_choropleth", "scale_mode", "linear"},
    {"geo_choropleth", "stroke", "#ffffff"},
    {"geo_choropleth", "stroke_width", "0.5"},
    {"survival", "se", "false"},
    {"survival", "stroke_width", "1.5"},
    // Where the generic text is not what the mark is drawn with.
    {"boxplot", "width", "0.7"},
    {"violin", "width", "0.7"},
    {"heatmap", "bins", "20"},
    {"hex", "bins", "15"},
    {"contour", "bins", "8"},
    {"candlestick", "width", "0.6"},
    {"ohlc", "width", "0.6"},
    {"waterfall", "color_negative", "#ef5350"},
    {"waterfall", "color_positive", "#26a69a"},
    {"waterfall", "color_total", "#455a64"},
    {"waterfall", "show_values", "false"},
    {"waterfall", "width", "0.8"},
    {"beeswarm", "spacing", "1.5"},
    {"sankey", "label_size", "11"},
    {"chord", "label_size", "11"},
    {"treemap", "label_size", "13"},
};

// Ranges are keyed by parameter alone, unlike labels and defaults, so there is no way here to give
// one mark different bounds.
struct RangeEntry {
    std::string_view key;
    ParamRange range;
};

// The first two numbers of a row are the low and high bounds, and they have to suit every mark
// that uses the key: bins spans 2 to 200 and so covers the generic default of 30 as well as
// contour's 8. The numeric defaults above lie within the bounds of their key, which a change to
// either table should preserve. Rows run by rising bounds, but the lookup does not need that
// order.
constexpr RangeEntry kRanges[] = {
    {"baseline", {-1000000000, 1000000000, 1}},
    {"angle", {-360, 360, 15}},
    {"start_angle", {-360, 360, 15}},
    {"labels_rotation", {-90, 90, 15}},
    {"curvature", {-1, 1, 0.05}},
    {"inner_radius", {0, 0.95, 0.05}},
    {"bundle", {0, 1, 0.05}},
    {"cap_width", {0, 1, 0.05}},
    {"jitter", {0, 1, 0.05}},
    {"alpha", {0, 1, 0.1}},
    {"hjust", {0, 1, 0.1}},
    {"tail_alpha", {0, 1, 0.1}},
    {"vjust", {0, 1, 0.1}},
    {"spacing", {0, 10, 0.1}},
    {"gap", {0, 20, 0.5}},
    {"line_width", {0, 20, 0.5}},
    {"linewidth", {0, 20, 0.5}},
    {"stem_width", {0, 20, 0.5}},
    {"stroke_width", {0, 20, 0.5}},
    {"pad", {0, 30, 1}},
    {"corner_radius", {0, 50, 1}},
    {"padding", {0, 50, 1}},
    {"node_pad", {0, 60, 1}},
    {"jitter_height", {0, 100, 1}},
    {"jitter_width", {0, 100, 1}},
    {"bw_adjust", {0.1, 5, 0.1}},
    {"height", {0.1, 5, 0.1}},
    {"node_scale", {0.1, 5, 0.1}},
    {"overlap", {0.1, 5, 0.1}},
    {"width", {0.1, 5, 0.1}},
    {"scale_height", {0.1, 10, 0.1}},
    {"bandwidth", {0.1, 100, 1}},
    {"level", {0.5, 0.99, 0.05}},
    {"outlier_size", {0.5, 20, 0.5}},
    {"point_size", {0.5, 100, 1}},
    {"size", {0.5, 100, 1}},
    {"censor_size", {1, 20, 1}},
    {"length", {1, 50, 1}},
    {"iterations", {1, 100, 1}},
    {"min_n", {1, 1000, 1}},
    {"n_breaks", {2, 50, 1}},
    {"bins", {2, 200, 1}},
    {"levels", {2, 200, 1}},
    {"node_width", {4, 60, 1}},
    {"label_size", {6, 32, 1}},
    {"value_size", {6, 32, 1}},
    {"n_eval", {16, 512, 8}},
};

// An explicit list, because the spelling of a key does not settle the matter: low, high and fill
// hold colours without saying so, while color_by_source is not in the list despite its name. The
// order has no effect on the search.
constexpr std::string_view kColorParams[] = {
    "low", "fill", "high", "stroke", "na_fill", "color_up", "tail_fill", "color_end", "low_color", "text_color", "hover_fill", "color_down", "stem_color", "line_color", "background", "node_color", "edge_color", "high_color", "hover_color", "color_total", "color_start", "label_color", "value_color", "ribbon_fill", "missing_fill", "color_positive", "color_negative", "subdivision_stroke"};

// Returns an optional and not a fallback text, so that each caller can go on to its own general
// table when the mark has no row. The mark is compared exactly as given; the "geom_" prefix is
// removed in mark_fields alone, so the rows are found by bare names such as "boxplot".
std::optional<std::string_view> mark_pair(std::span<const MarkPair> table, std::string_view mark, std::string_view key) {
    for (const MarkPair& p : table)
        if (p.mark == mark && p.key == key) return p.text;
    return std::nullopt;
}

}  // namespace

MarkFields mark_fields(std::string_view mark) {
    // Scales are answered ahead of the mark lookup. They have no channels, and "type" goes in the
    // place where marks put their required parameters. As the prefix is still in place at this
    // point, "geom_scale_x" is not taken for a scale.
    if (mark == "scale_x" || mark == "scale_y") return {{}, {}, kScaleExtra, kScaleParams};
    constexpr std::string_view prefix = "geom_";
    // Makes "geom_line" and "line" equivalent for the lookup below. The prefix is removed once,
    // and it is case-sensitive.
    if (mark.size() >= prefix.size() && mark.substr(0, prefix.size()) == prefix) mark.remove_prefix(prefix.size());
    if (std::optional<MarkKind> kind = mark_kind_from_name(mark)) {
        const MarkSpec& spec = mark_spec(*kind);
        // The order matches MarkFields: required channels, optional channels, required parameters,
        // then the remaining parameters. The other two returns fill the same four places.
        return {spec.aes_required, spec.aes_optional, spec.params_required, spec.form_params};
    }
    // An unrecognised mark still gets a usable set of fields: x and y as required channels, the
    // four common names as optional channels and again as parameters, and no required parameters.
    return {kFallbackRequired, kFallbackOptional, {}, kFallbackOptional};
}

std::string_view param_label(std::string_view key) { return look_up(kParamLabels, key, "Param"); }

std::string_view param_label_for_mark(std::string_view mark, std::string_view key) {
    // The mark's own wording comes first: inner_radius is "Hole size (0–1)" for pie, while a mark
    // without a row gets "Hole size" from the general table.
    if (auto own = mark_pair(kMarkParamLabels, mark, key)) return *own;
    return param_label(key);
}

std::string_view aes_label(std::string_view mark, std::string_view key) {
    // Same two steps as for parameters, over the channel tables: bump's stroke is "Series",
    // another mark's stroke is "Stroke by", and a channel in neither table is "Field".
    if (auto own = mark_pair(kMarkAesLabels, mark, key)) return *own;
    return look_up(kAesLabels, key, "Field");
}

std::string_view param_default(std::string_view mark, std::string_view key) {
    // For heatmap, bins gives "20" from its own row; for histogram, which has none for bins, the
    // generic "30" applies.
    if (auto own = mark_pair(kMarkDefaults, mark, key)) return *own;
    // An empty result means that neither table has a default, as for min or max. No row holds an
    // empty text, so the two cases cannot be confused.
    return look_up(kGenericDefaults, key, "");
}

std::optional<ParamRange> param_range(std::string_view key) {
    for (const RangeEntry& e : kRanges)
        if (e.key == key) return e.range;
    // No range means that no bounds are listed, not that the key is unknown: intercept and span
    // have labels and defaults but no row in kRanges.
    return std::nullopt;
}

bool is_color_param(std::string_view key) {
    // Matches whole keys, so "stroke" is a colour and "stroke_width" is not. It tells nothing
    // about the value: palette is not listed, although bump's default for it is a list of colours.
    return std::find(std::begin(kColorParams), std::end(kColorParams), key) != std::end(kColorParams);
}

}  // namespace plotdsl
