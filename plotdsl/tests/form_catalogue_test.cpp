// The builder form's catalogue: field lists, labels, defaults, ranges and
// colour keys, and the defaults checked against what marks are drawn with.
#include <gtest/gtest.h>

#include <vector>

#include "plotdsl/model/form_catalogue.h"
#include "plotdsl/model/mark_table.h"
#include "sheetcore/decimal_text.h"

namespace plotdsl {
namespace {

// std::span has no equality operator, so the tests copy each span into a vector, which gtest can
// compare element by element and print on a mismatch. The order of the fields therefore counts,
// not just which ones are present.
std::vector<std::string_view> list(std::span<const std::string_view> s) { return {s.begin(), s.end()}; }

// The prefixed name geom_point must lead to the same lists as MarkKind::Points. They are compared
// with the mark table itself rather than with literals, so a field added to that table needs no
// edit here.
TEST(FormCatalogue, MarkFields) {
    const MarkFields point = mark_fields("geom_point");
    const MarkSpec& points = mark_spec(MarkKind::Points);
    EXPECT_EQ(list(point.required), list(points.aes_required));
    EXPECT_EQ(list(point.optional), list(points.aes_optional));
    EXPECT_EQ(list(point.params), list(points.form_params));
    EXPECT_TRUE(point.extra.empty());
    // A bare prefix, an unknown word and a mark name with a capital letter all get the same
    // generic lists, neither empty ones nor an error. The lookup is thus case-sensitive: "Points"
    // does not find the points mark.
    for (const char* fallback : {"geom_", "mystery", "Points"}) {
        const MarkFields f = mark_fields(fallback);
        EXPECT_EQ(list(f.required), (std::vector<std::string_view>{"x", "y"})) << fallback;
        EXPECT_EQ(list(f.optional), (std::vector<std::string_view>{"fill", "stroke", "size", "alpha"}));
        EXPECT_EQ(list(f.params), (std::vector<std::string_view>{"fill", "stroke", "size", "alpha"}));
    }
    // A scale is not a layer, so it has no aesthetics to bind and both of those lists are empty.
    // Its type goes in extra, which stays empty for a plain mark such as geom_point above, and its
    // limits, breaks and label settings are params.
    const MarkFields scale = mark_fields("scale_y");
    EXPECT_TRUE(scale.required.empty());
    EXPECT_TRUE(scale.optional.empty());
    EXPECT_EQ(list(scale.extra), (std::vector<std::string_view>{"type"}));
    EXPECT_EQ(list(scale.params),
              (std::vector<std::string_view>{"min", "max", "n_breaks", "labels_format", "labels_rotation"}));
    // The alternative spelling donut must reach the Doughnut entry of the mark table; falling
    // through to the generic lists would show the wrong parameters.
    EXPECT_EQ(list(mark_fields("donut").params), list(mark_spec(MarkKind::Doughnut).form_params));
}

// Each row sends one key through three lookups. The generic words "Param" and "Field" are expected
// where a lookup has no label for the key: "Param" from the two parameter lookups, "Field" from
// the aesthetic one. So bw_adjust has a parameter label but reads "Field" as an aesthetic.
TEST(FormCatalogue, Labels) {
    struct Case {
        const char* mark;
        const char* key;
        const char* param;
        // Wording specific to the mark wins, otherwise the general parameter label is used. For
        // example fill is "Error band color" on smooth but stays "Fill" on pie, and x is "Label X"
        // on annotate though the general lookup knows no label for it.
        const char* for_mark;
        // The mark name passed in picks the wording: value reads "Slice size" for doughnut,
        // "Weight" for chord and "Value" for chord_diagram.
        const char* aes;
    } cases[] = {
        {"points", "x", "Param", "Param", "X axis"},
        {"annotate", "x", "Param", "Label X", "X axis"},
        {"annotate", "label", "Param", "Label", "Label"},
        {"points", "bw_adjust", "Bandwidth \u00d7", "Bandwidth \u00d7", "Field"},
        {"points", "color_negative", "Down color", "Down color", "Field"},
        {"points", "color_down", "Down color", "Down color", "Field"},
        {"dist", "tail_alpha", "Param", "Tail opacity", "Field"},
        {"donut", "inner_radius", "Hole size", "Hole size (0\u20131)", "Field"},
        {"pie", "start_angle", "Start angle", "Start angle (\u00b0)", "Field"},
        {"smooth", "fill", "Fill", "Error band color", "Fill by"},
        {"pie", "fill", "Fill", "Fill", "Slice color"},
        {"doughnut", "value", "Param", "Param", "Slice size"},
        {"chord", "value", "Param", "Param", "Weight"},
        {"chord_diagram", "value", "Param", "Param", "Value"},
        {"bump", "stroke", "Stroke", "Stroke", "Series"},
        {"points", "feature_id", "Param", "Param", "Subdivision ID"},
        {"points", "labels_rotation", "Label rotation", "Label rotation", "Field"},
    };
    // EXPECT does not stop the loop, so one run reports every wrong row, with the mark and key
    // printed to identify it.
    for (const Case& c : cases) {
        EXPECT_EQ(param_label(c.key), c.param) << c.key;
        EXPECT_EQ(param_label_for_mark(c.mark, c.key), c.for_mark) << c.mark << " " << c.key;
        EXPECT_EQ(aes_label(c.mark, c.key), c.aes) << c.mark << " " << c.key;
    }
}

TEST(FormCatalogue, DefaultsRangesAndColours) {
    struct Case {
        const char* mark;
        const char* key;
        // Defaults are text, as the form shows them, so this test compares them character by
        // character: "1.0" would not match "1" here.
        const char* text;
    } defaults[] = {
        {"points", "alpha", "1"},        {"points", "tooltip", "{x}, {y}"}, {"points", "opacity", ""},
        {"line", "stroke_width", "1"},   {"points", "stroke_width", ""},    {"ridge", "gap", "1"},
        {"ridgeline", "gap", "0"},       {"donut", "inner_radius", "0.5"},  {"pie", "inner_radius", "0"},
        {"bump", "palette", "#0072b2, #d55e00, #009e73"},                    {"km", "se", "true"},
        {"survival", "se", "false"},     {"heatmap", "bins", "20"},         {"hex", "bins", "15"},
        {"histogram", "bins", "30"},     {"geo_region", "show_subdivisions", "false"},
    };
    // The same key can have a different default for each mark name, as bins does: 20 for heatmap,
    // 15 for hex and 30 for histogram. Related names are not merged either: ridge and ridgeline
    // expect a gap of 1 and 0, km and survival expect se on and off.
    for (const Case& c : defaults) EXPECT_EQ(param_default(c.mark, c.key), c.text) << c.mark << " " << c.key;

    // A range is looked up by key alone, so a change to stroke_width here applies to every mark
    // that has that parameter. The numbers are compared exactly, without a tolerance.
    EXPECT_EQ(param_range("stroke_width"), (ParamRange{0, 20, 0.5}));
    EXPECT_EQ(param_range("baseline"), (ParamRange{-1e9, 1e9, 1}));
    EXPECT_EQ(param_range("labels_rotation"), (ParamRange{-90, 90, 15}));
    EXPECT_EQ(param_range("level"), (ParamRange{0.5, 0.99, 0.05}));
    EXPECT_EQ(param_range("n_eval"), (ParamRange{16, 512, 8}));
    // The upper limit stops at 0.95, short of a hole as large as the whole disc, just as level
    // above ends at 0.99 and not at 1.
    EXPECT_EQ(param_range("inner_radius"), (ParamRange{0, 0.95, 0.05}));
    // A key without a range gives an empty result, not a zero range, so callers must test it
    // before reading the numbers.
    EXPECT_FALSE(param_range("opacity"));

    EXPECT_TRUE(is_color_param("subdivision_stroke"));
    EXPECT_TRUE(is_color_param("hover_fill"));
    // Colour keys are matched whole and in lower case. The bare word color is not one of them,
    // although keys such as color_negative contain it, and "Fill" fails on its capital letter.
    EXPECT_FALSE(is_color_param("color"));
    EXPECT_FALSE(is_color_param("Fill"));
}

// What each mark is drawn with when a parameter is left out (the fixed
// defaults of the mark parameter readers). A form default that is given
// must be the same value, or the form would show a value the plot does not
// use.
TEST(FormCatalogue, DefaultsMatchTheDrawing) {
    // The rows are written by hand and the test does not call the parameter readers. When a
    // reader's fixed default changes, its row must change with it, or the form is checked against
    // a value that is no longer drawn.
    struct Drawn {
        const char* mark;
        const char* key;
        const char* value;
    } drawn[] = {
        {"points", "shape", "circle"}, {"points", "size", "3"}, {"points", "alpha", "1"},
        {"points", "stroke_width", "1"}, {"line", "stroke_width", "1"}, {"line", "smooth", "false"},
        {"line", "linetype", "solid"}, {"bars", "width", "0.9"}, {"stacked_bars", "width", "0.9"},
        {"histogram", "bins", "30"}, {"histogram", "gap", "1"}, {"density", "stroke_width", "1"},
        {"dist", "ci_low", "0.025"}, {"dist", "ci_high", "0.975"}, {"dist", "stroke_width", "1"},
        {"dist", "linetype", "solid"}, {"dist", "fill_under", "true"}, {"dist", "fill_in_ci", "true"},
        {"dist", "tail_alpha", "1"}, {"area", "smooth", "false"}, {"area", "stroke_width", "0"},
        {"boxplot", "width", "0.7"}, {"boxplot", "stroke_width", "2"}, {"boxplot", "outliers", "true"},
        {"boxplot", "outlier_size", "2"}, {"violin", "stroke_width", "1"}, {"violin", "width", "0.7"},
        {"violin", "bw_adjust", "1"}, {"violin", "scale", "area"}, {"violin", "side", "both"},
        {"violin", "show_box", "false"}, {"violin", "show_points", "false"}, {"violin", "jitter", "0"},
        {"violin", "min_n", "3"}, {"violin", "n_eval", "80"}, {"violin", "kernel", "gaussian"},
        {"violin", "show_quantiles", "false"}, {"ridgeline", "bins", "30"}, {"ridgeline", "gap", "0"},
        {"ridgeline", "overlap", "1.4"}, {"linerange", "stroke_width", "1.5"}, {"errorbar", "stroke_width", "1.5"},
        {"errorbar", "cap_width", "0.3"}, {"pointrange", "stroke_width", "1.5"}, {"pointrange", "shape", "circle"},
        {"crossbar", "stroke_width", "1"}, {"crossbar", "width", "0.8"}, {"smooth", "stroke_width", "1"},
        {"smooth", "se", "true"}, {"spline", "stroke_width", "2"}, {"survival", "stroke_width", "1.5"},
        {"survival", "se", "false"}, {"survival", "censor_size", "4"}, {"text", "size", "10"},
        {"text", "nudge_y", "0"}, {"label", "padding", "3"}, {"label", "size", "10"},
        {"abline", "intercept", "0"}, {"abline", "slope", "1"}, {"abline", "linewidth", "1"},
        {"hline", "yintercept", "0"}, {"hline", "stroke_width", "1"}, {"vline", "xintercept", "0"},
        {"vline", "stroke_width", "1"}, {"heatmap", "bins", "20"}, {"heatmap", "stroke", "#000000"},
        {"heatmap", "stroke_width", "0"}, {"heatmap", "padding", "2"}, {"heatmap", "corner_radius", "0"},
        {"heatmap", "show_values", "true"}, {"heatmap", "value_color", "#000000"}, {"heatmap", "value_size", "11"},
        {"hex", "bins", "15"}, {"hex", "stroke", "#000000"}, {"hex", "stroke_width", "0"},
        {"hex", "padding", "0"}, {"hex", "background", "true"}, {"contour", "stroke_width", "1"},
        {"contour", "filled", "true"}, {"contour", "levels", "8"}, {"contour", "bins", "8"},
        {"contour", "stroke", "#000000"}, {"segment", "stroke_width", "1"}, {"segment", "arrow", "false"},
        {"spoke", "arrow", "false"}, {"candlestick", "width", "0.6"}, {"candlestick", "color_up", "#26a69a"},
        {"candlestick", "color_down", "#ef5350"}, {"ohlc", "width", "0.6"}, {"waterfall", "color_positive", "#26a69a"},
        {"waterfall", "color_negative", "#ef5350"}, {"waterfall", "color_total", "#455a64"},
        {"waterfall", "connector", "false"}, {"waterfall", "show_values", "false"}, {"waterfall", "width", "0.8"},
        {"dumbbell", "sort", "original"}, {"dumbbell", "color_start", "#4292c6"}, {"dumbbell", "color_end", "#e34a33"},
        {"dumbbell", "line_color", "#cccccc"}, {"dumbbell", "line_width", "2"}, {"dumbbell", "size", "10"},
        {"beeswarm", "spacing", "1.5"}, {"beeswarm", "shape", "circle"}, {"beeswarm", "size", "3"},
        {"bump", "line_width", "2"}, {"bump", "point_size", "4"}, {"bump", "show_labels", "false"},
        {"bump", "rank", "true"}, {"bump", "rank_direction", "desc"}, {"annotate", "arrow", "false"},
        {"annotate", "curve", "false"}, {"annotate", "curvature", "0.3"}, {"annotate", "size", "10"},
        {"arrow", "arrow_size", "8"}, {"arrow", "stroke_width", "1"}, {"sankey", "node_width", "16"},
        {"sankey", "node_pad", "12"}, {"sankey", "iterations", "32"}, {"sankey", "label_size", "11"},
        {"sankey", "label_align", "left"}, {"chord", "show_labels", "true"}, {"chord", "node_color", "#1f3a5f"},
        {"chord", "edge_color", "#c2ad8a"}, {"chord", "alpha", "0.55"}, {"chord", "node_scale", "1"},
        {"chord", "bundle", "0.5"}, {"chord", "pad", "2"}, {"chord", "label_size", "11"},
        {"treemap", "padding", "1.5"}, {"treemap", "label_size", "13"}, {"treemap", "value_size", "11"},
        {"treemap", "show_values", "true"}, {"pie", "inner_radius", "0"}, {"pie", "start_angle", "0"},
        {"pie", "show_values", "true"}, {"pie", "label_size", "12"}, {"pie", "stroke_width", "1"},
        {"doughnut", "inner_radius", "0.5"}, {"geo_region", "stroke_width", "1"},
        {"geo_region", "show_subdivisions", "false"}, {"geo_region", "subdivision_stroke", "#bbbbbb"},
        {"geo_region", "subdivision_stroke_width", "0.5"}, {"geo_region", "stroke", "#888888"},
        {"geo_points", "size", "3"}, {"geo_points", "alpha", "1"}, {"geo_choropleth", "agg", "sum"},
        {"geo_choropleth", "scale_mode", "linear"}, {"geo_choropleth", "stroke", "#ffffff"},
        {"geo_choropleth", "stroke_width", "0.5"}, {"geo_choropleth", "missing_fill", "#e8e8e8"},
        {"geo_choropleth", "low_color", "#0d0887"}, {"geo_choropleth", "high_color", "#f0f921"},
    };
    for (const Drawn& d : drawn) {
        // A mistyped mark name could yield no default and slip through the skip below, so the name
        // must first resolve to a real mark kind.
        ASSERT_TRUE(mark_kind_from_name(d.mark)) << d.mark;
        const std::string_view shown = param_default(d.mark, d.key);
        // An empty text means that the form offers no default. That is allowed, since the form
        // then shows nothing that could contradict the drawing; only defaults that are given get
        // compared.
        if (shown.empty()) continue;
        // Numbers are compared by value, so a form text of "1.0" would agree with a drawn "1".
        // Words, flags and colours such as "solid", "true" or "#26a69a" have to match as text.
        const auto a = sheetcore::parse_decimal(shown);
        const auto b = sheetcore::parse_decimal(d.value);
        // EXPECT_EQ expands to a complete if/else of its own, so the else on the next line still
        // pairs with the test of a and b, even without braces.
        if (a && b) EXPECT_EQ(*a, *b) << d.mark << " " << d.key << ": form " << shown;
        else EXPECT_EQ(shown, d.value) << d.mark << " " << d.key;
    }
}

}  // namespace
}  // namespace plotdsl
