#include "plotdsl/builder/scale_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "plotdsl/stats/kde_bandwidth.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/nan_equal.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::frame_of;
using testing::parse_ok;

constexpr double kScaleEngineInf = std::numeric_limits<double>::infinity();

void expect_domains(const ScaleDomains& got, double xl, double xu, double yl, double yu) {
    EXPECT_DOUBLE_EQ(got.x_lower, xl);
    EXPECT_DOUBLE_EQ(got.x_upper, xu);
    EXPECT_DOUBLE_EQ(got.y_lower, yl);
    EXPECT_DOUBLE_EQ(got.y_upper, yu);
}

std::string layers(std::initializer_list<const char*> marks) {
    std::string text;
    for (const char* m : marks) text += std::string("[[layer]]\nmark = \"") + m + "\"\n";
    return text;
}

ScaleDomains domains(const std::string& doc, std::vector<DataFrame> data) {
    return scale_engine::compute_domains(parse_ok(doc), data);
}

DataFrame xy(std::vector<double> x, std::vector<double> y) {
    return frame_of({{"x", number_column(std::move(x))}, {"y", number_column(std::move(y))}});
}

TEST(ComputeDomains, EmptyAndSinglePoint) {
    expect_domains(domains("", {}), -0.05, 1.05, -0.05, 1.05);
    expect_domains(domains(layers({"points"}), {DataFrame{}}), -0.05, 1.05, -0.05, 1.05);
    expect_domains(domains(layers({"bars"}), {DataFrame{}}), -0.05, 1.05, 0, 1.05);
    // A zero-width domain is not padded.
    expect_domains(domains(layers({"points"}), {xy({5}, {3})}), 5, 5, 3, 3);
}

TEST(ComputeDomains, XPadFromTheSmallestGap) {
    // Many evenly spread positions: the gap (1) cannot beat 5 % of the span.
    std::vector<double> many(100), ys(100, 1);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<double>(99 - i);
    expect_domains(domains(layers({"points"}), {xy(many, ys)}), -4.95, 103.95, 1, 1);
    // Many values in five tight clusters count as five positions, 1 apart.
    std::vector<double> clusters, ones;
    for (int c = 0; c < 5; ++c) {
        for (int k = 0; k < 20; ++k) clusters.push_back(c + k * 4e-11);
    }
    ones.assign(clusters.size(), 1);
    const ScaleDomains d = domains(layers({"points"}), {xy(clusters, ones)});
    EXPECT_DOUBLE_EQ(d.x_lower, -0.6);
    EXPECT_NEAR(d.x_upper, clusters.back() + 0.6, 1e-12);
    // Two values closer than 1e-9 are one position.
    expect_domains(domains(layers({"points"}), {xy({0, 5e-10, 10}, {1, 1, 1})}), -6, 16, 1, 1);
}

TEST(ComputeDomains, ABumpLayerThatRanksSpansItsRanks) {
    // Scores of 10 to 30 at three x positions, three series: the marks draw
    // ranks 1 to 3, so the y range is that of the ranks, not of the scores.
    const DataFrame scores = xy({1, 1, 1, 2, 2, 2, 3, 3}, {10, 20, 30, 25, 15, 12, 30, 11});
    const ScaleDomains ranked = domains(layers({"bump"}), {scores});
    EXPECT_DOUBLE_EQ(ranked.y_lower, 0.9);
    EXPECT_DOUBLE_EQ(ranked.y_upper, 3.1);
    // With "rank = false" the values are drawn as they are.
    const ScaleDomains raw = domains("[[layer]]\nmark = \"bump\"\nrank = false\n", {scores});
    EXPECT_DOUBLE_EQ(raw.y_lower, 9);
    EXPECT_DOUBLE_EQ(raw.y_upper, 31);
}

TEST(ComputeDomains, TextCategories) {
    const DataFrame three = frame_of({{"x", text_column({"a", "b", "c"})}, {"y", number_column({1, 2, 3})}});
    expect_domains(domains(layers({"points"}), {three}), -0.6, 2.6, 0.9, 3.1);
    // With only simple marks every row has its own position.
    const DataFrame five =
        frame_of({{"x", text_column({"a", "b", "c", "a", "b"})}, {"y", number_column({1, 2, 3, 1, 2})}});
    expect_domains(domains(layers({"points"}), {five}), -0.6, 4.6, 0.9, 3.1);
    expect_domains(domains(layers({"points", "boxplot"}), {five, DataFrame{}}), -0.6, 2.6, 0.9, 3.1);
    // A text y: pads of at least 0.6 on both sides.
    const DataFrame text_y = frame_of({{"x", number_column({1, 2, 3})}, {"y", text_column({"u", "v", "w"})}});
    expect_domains(domains(layers({"points"}), {text_y}), 0.4, 3.6, -0.6, 2.6);
}

TEST(ComputeDomains, ZeroAnchoring) {
    expect_domains(domains(layers({"bars"}), {xy({1, 2}, {2, 10})}), 0.4, 2.6, 0, 10.5);
    expect_domains(domains(layers({"bars"}), {xy({1, 2}, {-2, 10})}), 0.4, 2.6, -2.6, 10.6);
    // A hidden bars layer still anchors, though its data is not read.
    const std::string hidden = layers({"points"}) + "[[layer]]\nmark = \"bars\"\nhide = true\n";
    expect_domains(domains(hidden, {xy({1, 2}, {2, 10}), xy({100}, {-50})}), 0.4, 2.6, 0, 10.5);
    // OHLC data switches anchoring off, but not the zero bottom pad.
    const DataFrame ohlc = frame_of({{"x", number_column({1, 2})},
                                     {"open", number_column({5, 6})},
                                     {"high", number_column({7, 8})},
                                     {"low", number_column({4, 5})},
                                     {"close", number_column({6, 7})}});
    expect_domains(domains(layers({"candlestick", "bars"}), {ohlc, xy({1, 2}, {5, 6})}), 0.4, 2.6, 4, 8.2);
}

TEST(ComputeDomains, StackedTotalsHistogramsAreasAndWaterfalls) {
    const DataFrame stacked = frame_of({{"x", text_column({"a", "a", "b", std::nullopt})},
                                        {"y", number_column({2, 3, -4, 100})},
                                        {"fill", text_column({"p", "q", "p", "p"})}});
    // Totals 5 and -4; the missing x is dropped. Two distinct texts: 0, 1.
    expect_domains(domains(layers({"stacked_bars"}), {stacked}), -0.6, 1.6, -4.45, 5.45);
    // Signs stack apart: at one x, 3 and 1 reach up to 4 and -2 down to -2,
    // not only to the net 2.
    const DataFrame mixed = frame_of({{"x", number_column({1, 1, 1})},
                                      {"y", number_column({3, -2, 1})},
                                      {"fill", text_column({"p", "q", "r"})}});
    expect_domains(domains(layers({"stacked_bars"}), {mixed}), 1, 1, -2.3, 4.3);

    const DataFrame values = frame_of({{"x", number_column({0, 1, 2, 3, 4})}});
    expect_domains(domains(layers({"histogram"}), {values}), -0.6, 4.6, 0, 1.05);
    expect_domains(domains("[[layer]]\nmark = \"histogram\"\nbins = 4\n", {values}), -0.6, 4.6, 0, 2.1);

    // Rows of (nearly) equal x merge: 2 + 3 at x = 0.
    expect_domains(domains(layers({"area"}), {xy({0, 1e-20, 1}, {2, 3, 1})}), -0.6, 1.6, 0, 5.25);

    const DataFrame waterfall = frame_of({{"x", number_column({1, 2, 3})},
                                          {"y", number_column({10, -4, 0})},
                                          {"measure", text_column({std::nullopt, std::nullopt, "total"})}});
    const ScaleDomains w = domains(layers({"waterfall"}), {waterfall});
    EXPECT_DOUBLE_EQ(w.y_lower, 0);
    EXPECT_DOUBLE_EQ(w.y_upper, 11.55);
}

TEST(ComputeDomains, SmoothedLineOvershoot) {
    // The curve through 0, 0, 1, 1 dips to -2/27 and peaks at 1 + 2/27.
    const DataFrame data = xy({0, 1, 2, 3}, {0, 0, 1, 1});
    const double lo = -2.0 / 27, hi = 1 + 2.0 / 27, pad = 0.05 * (hi - lo);
    const ScaleDomains smooth = domains("[[layer]]\nmark = \"line\"\nsmooth = true\n", {data});
    EXPECT_NEAR(smooth.y_lower, lo - pad, 1e-12);
    EXPECT_NEAR(smooth.y_upper, hi + pad, 1e-12);
    expect_domains(domains(layers({"line"}), {data}), -0.6, 3.6, -0.05, 1.05);
}

TEST(ComputeDomains, ViolinTails) {
    const DataFrame data = frame_of({{"x", text_column({"a", "a", "a"})}, {"y", number_column({0, 1, 2})}});
    // sd 1, interquartile range 1 / 1.34: the smaller wins.
    const auto expect_tail = [&](const std::string& lines, double adjust) {
        const double h = 0.9 * (1 / 1.34) * std::pow(3.0, -0.2) * adjust;
        const ScaleDomains d = domains("[[layer]]\nmark = \"violin\"\n" + lines, {data});
        const double lo = -2.5 * h, hi = 2 + 2.5 * h;
        EXPECT_NEAR(d.y_lower, lo - 0.05 * (hi - lo), 1e-12) << lines;
        EXPECT_NEAR(d.y_upper, hi + 0.05 * (hi - lo), 1e-12) << lines;
    };
    expect_tail("", 1);
    expect_tail("bw_adjust = 2\n", 2);
    expect_tail("bandwidth = 3\n", 3);
    expect_tail("bw_adjust = \"2\"\nbandwidth = 3\n", 1);
    expect_tail("bw_adjust = 0.001\n", 0.01);
    // Groups smaller than min_n get no tails.
    expect_domains(domains("[[layer]]\nmark = \"violin\"\nmin_n = 4\n", {data}), 0, 0, -0.1, 2.1);
    expect_tail("min_n = 1\n", 1);
}

TEST(KdeBandwidth, SpreadChoice) {
    const double n3 = std::pow(3.0, -0.2);
    EXPECT_DOUBLE_EQ(kde_bandwidth(std::vector<double>{0, 1, 2}, 3, 1), 0.9 * (1 / 1.34) * n3);
    // Interquartile range 0: the deviation alone.
    const std::vector<double> spike = {1, 1, 1, 1, 5};
    EXPECT_DOUBLE_EQ(kde_bandwidth(spike, 5, 1), 0.9 * std::sqrt(3.2) * std::pow(5.0, -0.2));
    // Nothing spread at all: the floor.
    EXPECT_EQ(kde_bandwidth(std::vector<double>{4, 4}, 2, 1), 1e-10);
    // Deviation below the range: the deviation.
    const std::vector<double> tails = {0, 0, 10, 10};
    const double sd = std::sqrt(100.0 / 3);
    EXPECT_DOUBLE_EQ(kde_bandwidth(tails, 4, 1), 0.9 * std::min(sd, 10 / 1.34) * std::pow(4.0, -0.2));
}

TEST(ComputeDomains, RidgelineOverlapAndLimits) {
    const DataFrame data = xy({1, 2}, {0, 2});
    expect_domains(domains(layers({"ridgeline"}), {data}), 0.4, 2.6, -0.17, 3.57);
    expect_domains(domains("[[layer]]\nmark = \"ridgeline\"\noverlap = 3\n", {data}), 0.4, 2.6, -0.25, 5.25);
    expect_domains(domains("[[layer]]\nmark = \"ridgeline\"\noverlap = -1\n", {data}), 0.4, 2.6, -0.1, 2.1);

    const std::string limited = layers({"points"}) + "[scale.x]\nlimits = [0, 100]\n[scale.y]\nlimits = [-1, 1]\n";
    expect_domains(domains(limited, {data}), 0, 100, -1, 1);
}

TEST(ComputeDomains, DebugLinesOnlyAtDebugLevel) {
    std::string lines;
    platform::log::set_sink([&](std::string_view record) { lines += record; });
    const auto previous = platform::log::level();
    const PlotSpec plain = parse_ok(layers({"points"}));
    const PlotSpec limited = parse_ok(layers({"points"}) + "[scale.x]\nlimits = [0, 100]\n");
    const std::vector<DataFrame> data = {xy({1, 2}, {3, 4})};

    platform::log::set_level(platform::log::Level::Info);
    (void)scale_engine::compute_domains(plain, data);
    (void)scale_engine::finalize_domains(plain, {1, 5, 0, 1}, {0, 0, 100, 100});
    EXPECT_EQ(lines, "");

    platform::log::set_level(platform::log::Level::Debug);
    (void)scale_engine::compute_domains(limited, data);
    EXPECT_EQ(lines, "");
    (void)scale_engine::compute_domains(plain, data);
    const PlotSpec reversed = parse_ok("[scale.x]\ntype = \"reverse\"\n");
    (void)scale_engine::finalize_domains(reversed, {1, 5, 0, 1}, {0, 0, 100, 100});
    platform::log::set_level(previous);
    platform::log::set_sink({});
    EXPECT_NE(lines.find("plotdsl::builder::scale_engine] [scale_engine] compute_domains result: "
                         "x=[0.4, 2.6] y=[2.95, 4.05]\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[scale_engine] data domain: x=[1, 5] y=[0, 1] x_transform=Reverse y_transform=Linear\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[scale_engine] transformed domain: x=[-1, -5] y=[0, 1]\n"), std::string::npos);
    EXPECT_NE(lines.find("[scale_engine] clamped domain: x=[-5, -1] y=[0, 1]\n"), std::string::npos);
}

TEST(FinalizeDomains, TransformsAndLimits) {
    const PanelRect rect{10, 20, 300, 200};
    const PanelFrame reversed =
        scale_engine::finalize_domains(parse_ok("[scale.x]\ntype = \"reverse\"\n"), {1, 5, 0, 1}, rect);
    EXPECT_EQ(reversed.x_min, -5);
    EXPECT_EQ(reversed.x_max, -1);
    EXPECT_EQ(reversed.x_transform, AxisTransform::Reverse);
    EXPECT_EQ(reversed.rect, rect);

    const PanelFrame logs = scale_engine::finalize_domains(
        parse_ok("[scale.x]\ntype = \"log10\"\n[scale.y]\ntype = \"sqrt\"\n"), {0, 1000, 4, 16}, rect);
    // A log axis over zero keeps its -infinity bound.
    EXPECT_EQ(logs.x_min, -kScaleEngineInf);
    EXPECT_EQ(logs.x_max, 3);
    EXPECT_EQ(logs.y_min, 2);
    EXPECT_EQ(logs.y_max, 4);
    EXPECT_EQ(logs.y_transform, AxisTransform::Sqrt);

    // Coordinate limits are taken as written, after the transform.
    const PanelFrame flipped = scale_engine::finalize_domains(
        parse_ok("[scale.y]\ntype = \"log10\"\n[flip]\nylim = [0, 2]\n"), {0, 1, 1, 100}, rect);
    // Flipped, ylim still names y, whose domain now runs horizontally; x's
    // runs vertically, and the transforms stay with their variables.
    EXPECT_TRUE(flipped.flip);
    EXPECT_EQ(flipped.x_min, 0);
    EXPECT_EQ(flipped.x_max, 2);
    EXPECT_EQ(flipped.y_min, 0);
    EXPECT_EQ(flipped.y_max, 1);
    EXPECT_EQ(flipped.x_transform, AxisTransform::Linear);
    EXPECT_EQ(flipped.y_transform, AxisTransform::Log10);
    const PanelFrame limited =
        scale_engine::finalize_domains(parse_ok("[coord]\nxlim = [3, -3]\n"), {0, 1, 0, 1}, rect);
    EXPECT_EQ(limited.x_min, 3);
    EXPECT_EQ(limited.x_max, -3);
    EXPECT_FALSE(limited.flip);
}

// The plot's domains through compute_domains and finalize_domains.
PanelFrame frame_of_plot(const std::string& doc, std::vector<DataFrame> data) {
    const PlotSpec spec = parse_ok(doc);
    return scale_engine::finalize_domains(spec, scale_engine::compute_domains(spec, data), {0, 0, 300, 200});
}

TEST(FinalizeDomains, DomainsTheTransformTakesStayAsTheyAre) {
    struct Case {
        const char* doc;
        std::vector<double> x, y;
        AxisTransform xt, yt;
    };
    const Case cases[] = {
        {"[[layer]]\nmark = \"points\"\n[scale_x_log10]\n[scale_y_log10]\n", {100, 110, 120}, {1, 2, 3},
         AxisTransform::Log10, AxisTransform::Log10},
        {"[[layer]]\nmark = \"line\"\n[scale_x_sqrt]\n[scale_y_log2]\n", {4, 9, 16}, {8, 9, 10}, AxisTransform::Sqrt,
         AxisTransform::Log2},
        {"[[layer]]\nmark = \"points\"\n[scale_x_reverse]\n[scale_y_ln]\n", {-5, 0, 5}, {3, 4, 5},
         AxisTransform::Reverse, AxisTransform::Ln},
        // Nothing a log takes: today's frame.
        {"[[layer]]\nmark = \"points\"\n[scale_x_log10]\n[scale_y_sqrt]\n", {-3, -1, 0}, {-4, -2, -1},
         AxisTransform::Log10, AxisTransform::Sqrt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        const PlotSpec spec = parse_ok(c.doc);
        const ScaleDomains d = scale_engine::compute_domains(spec, std::vector<DataFrame>{xy(c.x, c.y)});
        const PanelFrame f = scale_engine::finalize_domains(spec, d, {0, 0, 300, 200});
        const auto ordered = [](double a, double b) { return std::pair(std::fmin(a, b), std::fmax(a, b)); };
        const auto [x_lo, x_hi] = ordered(apply_transform(c.xt, d.x_lower), apply_transform(c.xt, d.x_upper));
        const auto [y_lo, y_hi] = ordered(apply_transform(c.yt, d.y_lower), apply_transform(c.yt, d.y_upper));
        EXPECT_EQ(f.x_transform, c.xt);
        EXPECT_EQ(f.y_transform, c.yt);
        expect_numbers({f.x_min, f.x_max, f.y_min, f.y_max}, {x_lo, x_hi, y_lo, y_hi});
    }
}

// Scale limits are not padded, but an end a log axis cannot take (zero)
// stops a twentieth of the data's span below the data; the other end stays.
TEST(FinalizeDomains, LogLimitsFromZeroStopBelowTheData) {
    {
        const PanelFrame f = frame_of_plot("[[layer]]\nmark = \"points\"\n[scale.x]\nlimits = [0, 100]\n[scale_x_log10]\n",
                                           {xy({1, 10, 100}, {1, 2, 3})});
        EXPECT_EQ(f.x_transform, AxisTransform::Log10);
        EXPECT_DOUBLE_EQ(f.x_min, -0.1);
        EXPECT_DOUBLE_EQ(f.x_max, 2.0);
    }
    {
        const PanelFrame f = frame_of_plot("[[layer]]\nmark = \"bars\"\n[scale.y]\nlimits = [0, 100]\n[scale_y_log10]\n",
                                           {xy({1, 2, 3}, {1, 10, 100})});
        EXPECT_EQ(f.y_transform, AxisTransform::Log10);
        EXPECT_DOUBLE_EQ(f.y_min, -0.1);
        EXPECT_DOUBLE_EQ(f.y_max, 2.0);
    }
}

TEST(FinalizeDomains, ALogAxisPaddedToZeroStartsFromItsData) {
    // Points at 1, 10, 100 pad x to [-4.4, 105.4]: the lower end becomes one
    // decade's tenth below the data, the upper one stays.
    PanelFrame f = frame_of_plot("[[layer]]\nmark = \"points\"\n[scale_x_log10]\n", {xy({1, 10, 100}, {1, 2, 3})});
    EXPECT_DOUBLE_EQ(f.x_min, -0.1);
    EXPECT_DOUBLE_EQ(f.x_max, std::log10(105.4));
    EXPECT_DOUBLE_EQ(f.y_min, 0.9);
    // Bars pull y to zero; the data 1 .. 100 decide the lower end.
    f = frame_of_plot("[[layer]]\nmark = \"bars\"\n[scale_y_log2]\n", {xy({1, 2, 3}, {1, 4, 16})});
    EXPECT_DOUBLE_EQ(f.y_min, -0.2);
    EXPECT_DOUBLE_EQ(f.y_max, std::log2(16.8));
    // One bar: 5 % of the span up to the padded top.
    f = frame_of_plot("[[layer]]\nmark = \"bars\"\n[scale_y_ln]\n", {xy({1}, {20})});
    EXPECT_DOUBLE_EQ(f.y_max, std::log(21.0));
    EXPECT_DOUBLE_EQ(f.y_min, std::log(20.0) - 0.05 * (std::log(21.0) - std::log(20.0)));
    // A square root takes zero: 0 .. 9 pads to [-0.6, 9.6], the root axis
    // starts 5 % of 0 .. 3 below 0.
    f = frame_of_plot("[[layer]]\nmark = \"points\"\n[scale_x_sqrt]\n", {xy({0, 1, 4, 9}, {1, 2, 3, 4})});
    EXPECT_DOUBLE_EQ(f.x_min, -0.15);
    EXPECT_DOUBLE_EQ(f.x_max, std::sqrt(9.6));
    // Coordinate limits still replace the domain as written.
    f = frame_of_plot("[[layer]]\nmark = \"points\"\n[scale_x_log10]\n[coord]\nxlim = [-1, 3]\n",
                      {xy({1, 10, 100}, {1, 2, 3})});
    EXPECT_EQ(f.x_min, -1);
    EXPECT_EQ(f.x_max, 3);
}

// A region stand-in: features project as given.
struct FakeRegion : GeoExtentSource {
    std::optional<LonLatBox> fixed;
    std::optional<PlaneBox> features;
    std::optional<LonLatBox> fixed_extent() const override { return fixed; }
    void widen_projected_extent(PlaneBox& box) const override {
        if (features) box = *features;
    }
    LonLatBox selection_extent() const override { return {kScaleEngineInf, kScaleEngineInf, -kScaleEngineInf, -kScaleEngineInf}; }
    PlaneBox project_box(const LonLatBox& b) const override {
        return {b.lon_min * 2, b.lat_min * 2, b.lon_max * 2, b.lat_max * 2};
    }
};

TEST(ComputeDomains, MapsShowTheirRegion) {
    // An unknown country: the whole globe, projected with k = 1.
    expect_domains(domains("[geo]\nregion = \"country:ZZZ\"\n", {}), -183.6, 183.6, -91.8, 91.8);
    // A geo mark without coord_geo maps the world; its region is resolved
    // by the engine itself: the countries' points inside the world's view
    // box (latitudes -60 to 85) under k = cos 12.5°, padded by 1%.
    const ScaleDomains world = domains(layers({"points", "geo_points"}), {xy({1000}, {1000}), DataFrame{}});
    const double half_width = 180.0 * std::cos(12.5 * std::numbers::pi / 180.0) * 1.02;
    EXPECT_DOUBLE_EQ(world.x_lower, -half_width);
    EXPECT_DOUBLE_EQ(world.x_upper, half_width);
    EXPECT_LT(world.y_lower, -55.0);
    EXPECT_GE(world.y_lower, -60.0 - 1.45);
    EXPECT_GT(world.y_upper, 80.0);
    EXPECT_LE(world.y_upper, 85.0 + 1.45);

    const PlotSpec spec = parse_ok("[geo]\nregion = \"continent:europe\"\n");
    FakeRegion region;
    region.fixed = LonLatBox{-25, 34, 45, 72};
    expect_domains(scale_engine::compute_domains(spec, {}, &region), -51.4, 91.4, 67.24, 144.76);
    region.features = PlaneBox{0, 0, 100, 50};
    expect_domains(scale_engine::compute_domains(spec, {}, &region), -1, 101, -0.5, 50.5);
}

// The frame the marks are placed in: an end that is not finite is taken from
// the other, four decades on a log axis and one unit on any other; with no
// finite end the axis runs from 0 to that width. A flipped frame's
// horizontal domain is y's, with y's transform.
TEST(DrawableFrame, UnusableEndsGetAWindowFromTheOtherEnd) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        AxisTransform x_transform;
        AxisTransform y_transform;
        bool flip;
        double x_min, x_max, y_min, y_max;                  // as finalized
        double want_x_min, want_x_max, want_y_min, want_y_max;
    };
    const Case cases[] = {
        {"log_x_over_zero", AxisTransform::Log10, AxisTransform::Linear, false, -kScaleEngineInf, 3, 0, 1, -1, 3, 0, 1},
        {"log_y_over_nothing_positive", AxisTransform::Linear, AxisTransform::Log2, false, 0, 1, -kScaleEngineInf,
         -kScaleEngineInf, 0, 1, 0, 4},
        {"sqrt_y_over_negatives", AxisTransform::Linear, AxisTransform::Sqrt, false, 0, 1, nan, nan, 0, 1, 0, 1},
        {"linear_upper_infinite", AxisTransform::Linear, AxisTransform::Linear, false, 2, kScaleEngineInf, 0, 1, 2, 3,
         0, 1},
        {"flipped_log_y_runs_horizontally", AxisTransform::Linear, AxisTransform::Ln, true, -kScaleEngineInf, 2,
         -kScaleEngineInf, 5, -2, 2, 4, 5},
        {"finite_reversed_limits_kept", AxisTransform::Log10, AxisTransform::Linear, false, 3, -3, 0, 1, 3, -3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelFrame frame;
        frame.rect = PanelRect{10, 20, 300, 200};
        frame.x_transform = c.x_transform;
        frame.y_transform = c.y_transform;
        frame.flip = c.flip;
        frame.x_min = c.x_min;
        frame.x_max = c.x_max;
        frame.y_min = c.y_min;
        frame.y_max = c.y_max;
        PanelFrame want = frame;
        want.x_min = c.want_x_min;
        want.x_max = c.want_x_max;
        want.y_min = c.want_y_min;
        want.y_max = c.want_y_max;
        EXPECT_EQ(scale_engine::drawable_frame(frame), want);
    }
}

TEST(FinalizeDomains, MapsUseEqualScales) {
    const PlotSpec geo = parse_ok("[geo]\nregion = \"world\"\n[scale.x]\ntype = \"log10\"\n");
    const ScaleDomains world{-183.6, 183.6, -91.8, 91.8};
    // A wide panel widens x, a tall one y; the transforms stay linear.
    const PanelFrame wide = scale_engine::finalize_domains(geo, world, {0, 0, 800, 200});
    EXPECT_EQ(wide.x_transform, AxisTransform::Linear);
    EXPECT_DOUBLE_EQ(wide.x_min, -367.2);
    EXPECT_DOUBLE_EQ(wide.x_max, 367.2);
    EXPECT_DOUBLE_EQ(wide.y_min, -91.8);
    const PanelFrame tall = scale_engine::finalize_domains(geo, world, {0, 0, 200, 400});
    EXPECT_DOUBLE_EQ(tall.y_min, -367.2);
    EXPECT_DOUBLE_EQ(tall.y_max, 367.2);
    EXPECT_DOUBLE_EQ(tall.x_max, 183.6);
    // Matching proportions and an empty panel leave the domains alone.
    const PanelFrame same = scale_engine::finalize_domains(geo, world, {0, 0, 400, 200});
    EXPECT_DOUBLE_EQ(same.x_max, 183.6);
    EXPECT_DOUBLE_EQ(same.y_max, 91.8);
    EXPECT_DOUBLE_EQ(scale_engine::finalize_domains(geo, world, {0, 0, 0, 200}).x_max, 183.6);
}

}  // namespace
}  // namespace plotdsl
