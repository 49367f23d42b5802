// The parameter records every mark kind reads from its layer, with their
// defaults, read from plot documents.
#include <gtest/gtest.h>

#include <cmath>

#include "plotdsl/marks/annotate.h"
#include "plotdsl/marks/area.h"
#include "plotdsl/marks/arrow.h"
#include "plotdsl/marks/bars.h"
#include "plotdsl/marks/bump.h"
#include "plotdsl/marks/candlestick.h"
#include "plotdsl/marks/choropleth.h"
#include "plotdsl/marks/chord.h"
#include "plotdsl/marks/contour.h"
#include "plotdsl/marks/dist.h"
#include "plotdsl/marks/dumbbell.h"
#include "plotdsl/marks/geo_region.h"
#include "plotdsl/marks/hex.h"
#include "plotdsl/marks/line.h"
#include "plotdsl/marks/pie.h"
#include "plotdsl/marks/reference_lines.h"
#include "plotdsl/marks/sankey.h"
#include "plotdsl/marks/survival.h"
#include "plotdsl/marks/text.h"
#include "plotdsl/marks/tile.h"
#include "plotdsl/marks/violin.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::parse_layer;

// The lines are pasted as they stand below the mark key, so each key needs its own newline at the
// end and the text must not open another table before the layer's keys are complete.
LayerSpec mark_params_layer_with(const std::string& mark, const std::string& lines) {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// Resolves the shared style that the readers take as their second argument. Tests about palettes
// or text colour pass their own PlotStyle, and the same one must then go to the reader as well.
LayerStyle mark_params_shared(const LayerSpec& layer, const PlotStyle& style = PlotStyle{}) {
    return resolve_layer_style(layer, style, 0);
}

// Takes a reader with the two arguments layer and shared style. Readers that also want the
// PlotStyle, such as those of tile, hex, contour, chord and sankey, do not fit and are called
// directly. The plain auto return type makes the result a value, so it does not refer to the local
// layer after the call.
template <class Read>
auto mark_params_record(const std::string& mark, const std::string& lines, Read read) {
    const LayerSpec layer = mark_params_layer_with(mark, lines);
    return read(layer, mark_params_shared(layer));
}

TEST(MarkParams, BarsWidthIsReadOnlyAsANumber) {
    // The quoted \"0.5\" is not converted: the reader goes back to 0.9, the same as for a width it
    // cannot use.
    EXPECT_EQ(mark_params_record("bars", "width = 0.5\n", mark::bars::read_params).width_factor, 0.5f);
    EXPECT_EQ(mark_params_record("bars", "width = \"0.5\"\n", mark::bars::read_params).width_factor, 0.9f);
}

TEST(MarkParams, ViolinModesCountsAndAliases) {
    const ViolinParams defaults = mark_params_record("violin", "", mark::violin::read_params);
    EXPECT_EQ(defaults.scale, ViolinScale::Area);
    EXPECT_EQ(defaults.side, ViolinSide::Both);
    EXPECT_EQ(defaults.kernel, ViolinKernel::Gaussian);
    EXPECT_EQ(defaults.n_eval, 80u);
    EXPECT_EQ(defaults.min_n, 3u);
    EXPECT_EQ(defaults.stroke, "#333333");

    // Words are matched with their case, so \"WIDTH\" leaves the scale at Area. A numeric n_eval
    // loses its fraction and is held between 8 and 100000: 4 becomes 8, 100.9 becomes 100, 1e18
    // and infinity become 100000, and nan ends at the lower bound. A quoted number counts as
    // unusable and gives the default 80, not a bound.
    const struct {
        const char* lines;
        ViolinScale scale;
        std::uint64_t n_eval;
    } cases[] = {
        {"scale = \"WIDTH\"\n", ViolinScale::Area, 80},
        {"scale = \"width\"\n", ViolinScale::Width, 80},
        {"scale = \"count\"\nn_eval = 4\n", ViolinScale::Count, 8},
        {"resolution = 200\n", ViolinScale::Area, 200},
        {"n_eval = \"64\"\nresolution = 200\n", ViolinScale::Area, 80},  // a present n_eval hides resolution
        {"n_eval = nan\n", ViolinScale::Area, 8},
        {"n_eval = 100.9\n", ViolinScale::Area, 100},
        // The grid is held to the binning's cap; values up to it are kept.
        {"n_eval = 1e18\n", ViolinScale::Area, 100000},
        {"resolution = 1e18\n", ViolinScale::Area, 100000},
        {"n_eval = 100000\n", ViolinScale::Area, 100000},
        {"n_eval = 99999\n", ViolinScale::Area, 99999},
        {"n_eval = inf\n", ViolinScale::Area, 100000},
    };
    // The lines are streamed into each message because the cases share one loop, and a failure
    // would otherwise not tell which of them broke.
    for (const auto& c : cases) {
        const ViolinParams p = mark_params_record("violin", c.lines, mark::violin::read_params);
        EXPECT_EQ(p.scale, c.scale) << c.lines;
        EXPECT_EQ(p.n_eval, c.n_eval) << c.lines;
    }
    // Each of bandwidth, box, points and linewidth is another spelling of a key and has to land in
    // bw_adjust, show_box, show_points and stroke_width. The quoted \"true\" for points also shows
    // that a switch may be given as text.
    const ViolinParams aliased =
        mark_params_record("violin", "bandwidth = 2\nbox = true\npoints = \"true\"\nlinewidth = 3\nside = \"left\"\n"
                         "kernel = \"triangular\"\n",
               mark::violin::read_params);
    EXPECT_EQ(aliased.bw_adjust, 2.0f);
    EXPECT_TRUE(aliased.show_box);
    EXPECT_TRUE(aliased.show_points);
    EXPECT_EQ(aliased.stroke_width, 3.0f);
    EXPECT_EQ(aliased.side, ViolinSide::Left);
    EXPECT_EQ(aliased.kernel, ViolinKernel::Triangular);
}

TEST(MarkParams, RampEndsFromThePalette) {
    // Three palette sizes separate the sources of a ramp's ends: with one colour there is a first
    // entry but no distinct last one, with five the two ends differ, and with none both ends come
    // from the mark's own constants.
    PlotStyle one;
    one.palette = {"#123456"};
    PlotStyle five;
    five.palette = {"#000001", "#000002", "#000003", "#000004", "#000005"};
    PlotStyle none;
    // Cleared explicitly, so that the case does not depend on the colours a default PlotStyle
    // starts with.
    none.palette.clear();
    const LayerSpec heatmap = mark_params_layer_with("heatmap", "");
    const HeatmapParams h1 = mark::tile::read_params(heatmap, mark_params_shared(heatmap, one), one);
    EXPECT_EQ(h1.low, "#123456");
    // A single palette colour is used for the low end only. The high end is the same constant as
    // with an empty palette, which keeps the ramp from having two equal ends.
    EXPECT_EQ(h1.high, "#d55e00");
    const HeatmapParams h0 = mark::tile::read_params(heatmap, mark_params_shared(heatmap, none), none);
    EXPECT_EQ(h0.low, "#0072b2");
    EXPECT_EQ(h0.high, "#d55e00");
    EXPECT_EQ(h0.bins, 20u);
    EXPECT_TRUE(h0.show_values);

    const LayerSpec hex = mark_params_layer_with("hex", "high = \"red\"\n");
    // The two ends are settled separately: the layer's own \"red\" replaces the high end while the
    // low end still comes from the palette.
    const HexParams x = mark::hex::read_params(hex, mark_params_shared(hex, five), five);
    EXPECT_EQ(x.low, "#000001");
    EXPECT_EQ(x.high, "red");
    EXPECT_EQ(x.bins, 15u);

    const LayerSpec contour = mark_params_layer_with("contour", "bins = 12\n");
    // Five colours tell the last entry from the second: the high end must be #000005, not #000002.
    const ContourParams c5 = mark::contour::read_params(contour, mark_params_shared(contour, five), five);
    EXPECT_EQ(c5.low, "#000001");
    EXPECT_EQ(c5.high, "#000005");
    EXPECT_EQ(c5.levels, 12u);  // "levels" falls back to "bins"
    const ContourParams c1 = mark::contour::read_params(contour, mark_params_shared(contour, one), one);
    EXPECT_EQ(c1.low, "#123456");
    EXPECT_EQ(c1.high, "#08306b");
    // The constants belong to each mark. With the same empty palette the heatmap starts at #0072b2
    // and the contour at #f7fbff, so they cannot be merged into one pair.
    const ContourParams c0 = mark::contour::read_params(contour, mark_params_shared(contour, none), none);
    EXPECT_EQ(c0.low, "#f7fbff");
}

TEST(MarkParams, FlowDiagramColoursAndLabelSwitches) {
    PlotStyle style;
    style.text_color = "#abcdef";
    const LayerSpec chord = mark_params_layer_with("chord", "node_color = \"\"\nlabel_color = \"\"\nalpha = 1.7\n");
    const ChordParams c = mark::chord::read_params(chord, mark_params_shared(chord, style), style);
    EXPECT_EQ(c.node_color, "#1f3a5f");
    EXPECT_EQ(c.edge_color, "#c2ad8a");
    EXPECT_EQ(c.label_color, "#abcdef");
    EXPECT_EQ(c.alpha, 1.7f);  // read again and not limited

    const LayerSpec sankey = mark_params_layer_with("sankey", "node_color = \"\"\niterations = 7.9\n");
    const SankeyParams s = mark::sankey::read_params(sankey, mark_params_shared(sankey, style), style);
    EXPECT_EQ(s.node_color, std::nullopt);
    EXPECT_EQ(s.label_color, "#abcdef");
    // The count is cut, not rounded: 7.9 gives 7.
    EXPECT_EQ(s.iterations, 7u);
    EXPECT_EQ(s.label_align, "left");

    // The bump and chord columns part only where the key is absent or holds the number 1. There
    // each mark keeps its own default, off for bump and on for chord. Quoted \"false\" and
    // \"none\" switch labels off in both, while another word such as \"left\" switches them on.
    const struct {
        const char* value;
        bool bump;
        bool chord;
    } cases[] = {{nullptr, false, true},        {"true", true, true},    {"false", false, false},
                 {"\"true\"", true, true},       {"\"false\"", false, false}, {"\"none\"", false, false},
                 {"\"left\"", true, true},       {"1", false, true},      {"\"\"", true, true}};
    for (const auto& c : cases) {
        // A null value leaves the whole key out, which is the only way to reach the default for an
        // absent key.
        const std::string line = c.value ? std::string("show_labels = ") + c.value + "\n" : "";
        EXPECT_EQ(mark_params_record("bump", line, mark::bump::read_params).show_labels, c.bump) << line;
        EXPECT_EQ(mark::chord::read_params(mark_params_layer_with("chord", line), mark_params_shared(mark_params_layer_with("chord", line), style), style).show_labels, c.chord) << line;
    }
}

TEST(MarkParams, ChoroplethWordsAreTrimmedAndFolded) {
    // Spaces around the word and its case are dropped before matching, and \"average\" is accepted
    // for Mean. An unknown word such as \"median\" is no error but falls back to Sum.
    EXPECT_EQ(mark_params_record("geo_choropleth", "agg = \"  AVERAGE \"\n", mark::geo_choropleth::read_params).agg,
              ChoroplethAgg::Mean);
    EXPECT_EQ(mark_params_record("geo_choropleth", "agg = \"median\"\n", mark::geo_choropleth::read_params).agg,
              ChoroplethAgg::Sum);
    EXPECT_EQ(mark_params_record("geo_choropleth", "scale_mode = \"Log10\"\n", mark::geo_choropleth::read_params).scale_mode,
              ChoroplethScale::Log);
    const ChoroplethParams defaults = mark_params_record("geo_choropleth", "", mark::geo_choropleth::read_params);
    EXPECT_EQ(defaults.stroke, "#ffffff");
    EXPECT_EQ(defaults.scale_mode, ChoroplethScale::Linear);
    // The parsers are also called directly and compared with plain numbers, so renumbering their
    // results breaks these lines. The leading space in \" quantile\" shows that the trimming
    // happens inside the parser, not in the reader around it.
    EXPECT_EQ(parse_choropleth_agg("max"), 4);
    EXPECT_EQ(parse_choropleth_agg(""), 5);
    EXPECT_EQ(parse_choropleth_scale_mode(" quantile"), 2);
    EXPECT_EQ(parse_choropleth_scale_mode("sqrt"), 3);
}

TEST(MarkParams, LinetypesTextSizesAndHoles) {
    // Tokens that are no numbers are skipped and the rest kept in order, so \"4 2 x 1\" yields 4,
    // 2, 1. A named type like \"dashed\" maps to a fixed pattern, and \"none\" gives no dash at
    // all instead of an empty list.
    EXPECT_EQ(mark_params_record("line", "linetype = \"4 2 x 1\"\n", mark::line::read_params).dash,
              (std::vector<float>{4, 2, 1}));
    EXPECT_EQ(mark_params_record("line", "linetype = \"none\"\n", mark::line::read_params).dash, std::nullopt);
    EXPECT_EQ(mark_params_record("hline", "linetype = \"dashed\"\nyintercept = 2.5\n", mark::hline::read_params).dash,
              (std::vector<float>{6, 3}));

    // Sizes are given in points and stored in pixels at 96 to 72: 12 becomes 16 and 9 becomes 12.
    // The default of 10 points has no exact pixel value, so the expectation is written as the same
    // float calculation.
    EXPECT_EQ(mark_params_record("text", "size = 12\n", mark::text::read_params).font_size, 16.0f);
    EXPECT_EQ(mark_params_record("text", "", mark::text::read_params).font_size, 10.0f * 96.0f / 72.0f);
    EXPECT_EQ(mark_params_record("label", "size = 9\n", mark::label::read_params).font_size, 12.0f);

    // One reader serves both marks and picks the default hole from the mark's name, 0.5 for a
    // doughnut and 0 for a pie. A given inner_radius replaces that default, so a pie can have a
    // hole too.
    EXPECT_EQ(mark_params_record("doughnut", "", mark::pie::read_params).inner_radius, 0.5f);
    EXPECT_EQ(mark_params_record("pie", "", mark::pie::read_params).inner_radius, 0.0f);
    EXPECT_EQ(mark_params_record("pie", "inner_radius = 0.3\n", mark::pie::read_params).inner_radius, 0.3f);
}

TEST(MarkParams, PieOutlines) {
    // A stroke of \"none\" with width 0.5 still yields the white outline of width 1, and so does a
    // width of nan. For show_values the quoted \"false\" works like the bare one, but \"no\" is
    // not understood as off and leaves the values shown.
    const struct {
        const char* lines;
        const char* stroke;
        float width;
        bool values;
    } cases[] = {
        {"", "white", 1.0f, true},
        {"stroke = \"none\"\nstroke_width = 0.5\n", "white", 1.0f, true},
        {"stroke = \"#222222\"\nstroke_width = 2.5\nshow_values = \"no\"\n", "#222222", 2.5f, true},
        {"stroke_width = nan\nshow_values = \"false\"\n", "white", 1.0f, false},
        {"show_values = false\n", "white", 1.0f, false},
    };
    for (const auto& c : cases) {
        const PieParams p = mark_params_record("pie", c.lines, mark::pie::read_params);
        EXPECT_EQ(p.stroke, c.stroke) << c.lines;
        EXPECT_EQ(p.stroke_width, c.width) << c.lines;
        EXPECT_EQ(p.show_values, c.values) << c.lines;
    }
}

TEST(MarkParams, KindsReadingTheirOwnValues) {
    // abline reads "linewidth" alone, hline falls back to it, arrow never.
    EXPECT_EQ(mark_params_record("abline", "stroke_width = 4\nlinewidth = 3\n", mark::abline::read_params).line_width, 3.0f);
    EXPECT_EQ(mark_params_record("vline", "linewidth = 3\n", mark::vline::read_params).stroke_width, 3.0f);
    EXPECT_EQ(mark_params_record("arrow", "linewidth = 3\n", mark::arrow::read_params).stroke_width, 1.0f);
    // The capital in \"Closed\" keeps it from matching, so the head stays Open; the lower-case
    // \"half\" is recognised.
    EXPECT_EQ(mark_params_record("arrow", "arrow_type = \"Closed\"\n", mark::arrow::read_params).head, ArrowHead::Open);
    EXPECT_EQ(mark_params_record("arrow", "arrow_type = \"half\"\n", mark::arrow::read_params).head, ArrowHead::Half);

    const DumbbellParams d = mark_params_record("dumbbell", "", mark::dumbbell::read_params);
    EXPECT_EQ(d.size, 10.0f);  // its own "size", not the shared 3
    EXPECT_EQ(d.sort, "original");

    // Without a ribbon_fill of its own the ribbon takes the layer's fill.
    const SurvivalParams s = mark_params_record("survival", "fill = \"#eeeeee\"\n", mark::survival::read_params);
    EXPECT_EQ(s.ribbon_fill, "#eeeeee");
    EXPECT_EQ(mark_params_record("survival", "ribbon_fill = \"\"\nfill = \"#eeeeee\"\n", mark::survival::read_params).ribbon_fill,
              std::nullopt);

    // Bounds in the wrong order are not swapped. The record keeps them as given and has_interval
    // turns false, so code using the bounds has to look at that flag first.
    const DistParams dist = mark_params_record("dist", "ci_low = 0.9\nci_high = 0.1\ntail_fill = \"\"\n", mark::dist::read_params);
    EXPECT_FALSE(dist.has_interval);
    // The value passes through float before it is widened, so it is the double nearest to 0.9f,
    // about 0.89999998. Comparing with 0.9 would fail.
    EXPECT_EQ(dist.ci_low, static_cast<double>(0.9f));
    EXPECT_EQ(dist.tail_fill, std::nullopt);
    EXPECT_TRUE(mark_params_record("dist", "", mark::dist::read_params).has_interval);

    // Both marks share this reader too; only the mark's name sets the flag.
    EXPECT_TRUE(mark_params_record("ohlc", "", mark::candlestick::read_params).ohlc);
    EXPECT_FALSE(mark_params_record("candlestick", "", mark::candlestick::read_params).ohlc);

    const GeoRegionParams g = mark_params_record("geo_region", "", mark::geo_region::read_params);
    EXPECT_EQ(g.fill, std::nullopt);
    EXPECT_EQ(g.stroke, "#888888");

    const AreaParams area = mark_params_record("area", "linewidth = 2\nsmooth = \"true\"\n", mark::area::read_params);
    EXPECT_EQ(area.stroke_width, 2.0f);
    EXPECT_TRUE(area.smooth);
}

TEST(MarkParams, AnnotateFallsBackToLiteralAesthetics) {
    // The annotate keys are absent here, so the literal x and label inside aes are used. The cell
    // range for y cannot serve as a position and leaves it at 0.
    const AnnotateParams fallback =
        mark_params_record("annotate", "aes = { x = 3, y = \"B2:B4\", label = \"peak\" }\n", mark::annotate::read_params);
    EXPECT_EQ(fallback.x, 3.0);
    EXPECT_EQ(fallback.y, 0.0);  // a range is no literal
    EXPECT_EQ(fallback.label, "peak");
    // Keys on the layer itself win over the same names in aes. The arrow's coordinates are
    // optional one by one: giving arrow_x does not fill in arrow_y.
    const AnnotateParams own =
        mark_params_record("annotate", "x = 5\nlabel = \"top\"\naes = { x = 3, label = \"peak\" }\narrow_x = 1\n",
               mark::annotate::read_params);
    EXPECT_EQ(own.x, 5.0);
    EXPECT_EQ(own.label, "top");
    EXPECT_EQ(own.arrow_x, 1.0);
    EXPECT_EQ(own.arrow_y, std::nullopt);
}

}  // namespace
}  // namespace plotdsl
