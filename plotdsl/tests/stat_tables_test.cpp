// The row-wise stats through the dispatcher, with the frames built by hand:
// counting, densities, cumulative and quantile-quantile, summary, rolling,
// two-dimensional bins, function curves and ellipses.
#include "plotdsl/stats/stat_apply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/stats/bin.h"
#include "plotdsl/stats/kde_bandwidth.h"
#include "plotdsl/tests/log_capture.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/parse_helpers.h"
#include "plotdsl/tests/sheet_source.h"
#include "plotdsl/tests/stat_frames.h"

namespace plotdsl {
namespace {

using testing::column_names;
using testing::expect_near;
using testing::frame_of;
using testing::kInf;
using testing::kNaN;
using testing::numbers;
using testing::texts;
using Names = std::vector<std::string>;
using Texts = DataColumn::Texts;

DataFrame run(const StatSpec& spec, const DataFrame& f) { return stat::apply(spec, f); }

// --- counting ---

TEST(CountingStats, CountKeepsFirstAppearanceAndNamesMissingEntries) {
    const DataFrame out = run(stat::Count{}, frame_of({{"x", text_column({"a", std::nullopt, "b", "a"})}}));
    EXPECT_EQ(column_names(out), (Names{"x", "count"}));
    EXPECT_EQ(texts(out, "x"), (Texts{"a", "(NA)", "b"}));
    expect_near(numbers(out, "count"), {2, 1, 1}, 0);
    EXPECT_EQ(out.row_count, 3u);

    const DataFrame by_number = run(stat::Count{}, frame_of({{"x", number_column({2, 1, 2})}}));
    EXPECT_EQ(texts(by_number, "x"), (Texts{"2", "1"}));
    expect_near(numbers(by_number, "count"), {2, 1}, 0);

    const DataFrame empty = run(stat::Count{}, frame_of({{"x", number_column({})}}));
    EXPECT_EQ(column_names(empty), (Names{"x", "count"}));
    EXPECT_EQ(empty.row_count, 0u);
    const DataFrame no_x = frame_of({{"y", number_column({1})}});
    EXPECT_EQ(run(stat::Count{}, no_x), no_x);
}

TEST(CountingStats, SumAddsEveryNumberAndSharesTheRows) {
    const DataFrame out = run(stat::Sum{}, frame_of({{"x", text_column({"a", "b", "a", std::nullopt, "c", "a"})},
                                                       {"y", number_column({1, 2, kNaN, 4, kNaN, 0.5})}}));
    EXPECT_EQ(column_names(out), (Names{"x", "y", "n", "prop"}));
    // The missing x goes under the empty key, not "(NA)". A y that is no
    // number (a blank or a text cell) adds nothing but still counts as a
    // row; a key with no number at all has no sum.
    EXPECT_EQ(texts(out, "x"), (Texts{"a", "b", "", "c"}));
    expect_near(numbers(out, "y"), {1.5, 2, 4, kNaN}, 0);
    expect_near(numbers(out, "n"), {3, 1, 1, 1}, 0);
    expect_near(numbers(out, "prop"), {0.5, 1.0 / 6.0, 1.0 / 6.0, 1.0 / 6.0}, 1e-15);
    // An infinite y is a number: its key's sum is infinite.
    const DataFrame infinite = run(stat::Sum{}, frame_of({{"x", text_column({"a", "a", "a"})},
                                                            {"y", number_column({1, kNaN, kInf})}}));
    expect_near(numbers(infinite, "y"), {kInf}, 0);

    const DataFrame three = run(stat::Sum{}, frame_of({{"x", text_column({"a", "b", "a"})},
                                                         {"y", number_column({1, 2, kNaN})}}));
    expect_near(numbers(three, "prop"), {2.0 / 3.0, 1.0 / 3.0}, 1e-15);
    const DataFrame empty = run(stat::Sum{}, frame_of({{"x", text_column({})}, {"y", number_column({})}}));
    EXPECT_EQ(column_names(empty), (Names{"x", "y", "n", "prop"}));
    EXPECT_EQ(empty.row_count, 0u);
}

TEST(CountingStats, PercentLabelsEachRowAndKeepsTheFrame) {
    DataFrame in = frame_of({{"label", text_column({"old", "old", "old"})},
                             {"x", text_column({"a", "b", "c"})},
                             {"y", number_column({1, 3, kNaN})}});
    in.row_count = 5;
    const DataFrame out = run(stat::Percent{}, in);
    EXPECT_EQ(column_names(out), (Names{"label", "x", "y"}));
    EXPECT_EQ(texts(out, "label"), (Texts{"25.0%", "75.0%", std::nullopt}));
    EXPECT_EQ(out.row_count, 5u);

    const DataFrame added = run(stat::Percent{}, frame_of({{"count", number_column({12.5, 87.5})}}));
    EXPECT_EQ(column_names(added), (Names{"count", "label"}));
    EXPECT_EQ(texts(added, "label"), (Texts{"12.5%", "87.5%"}));
    const DataFrame zero = run(stat::Percent{}, frame_of({{"y", number_column({0, 0})}}));
    EXPECT_EQ(texts(zero, "label"), (Texts{std::nullopt, std::nullopt}));
}

TEST(CountingStats, UniqueKeepsTheFirstRowOfEachKey) {
    const DataFrame in = frame_of({{"x", text_column({"a", "a", "b"})},
                                   {"y", number_column({1, 2, 3})},
                                   {"flag", DataColumn{DataColumn::Bools{1, 0, 2}}}});
    const DataFrame out = run(stat::Unique{}, in);
    EXPECT_EQ(texts(out, "x"), (Texts{"a", "b"}));
    expect_near(numbers(out, "y"), {1, 3}, 0);
    EXPECT_EQ(out.find("flag")->kind(), DataColumn::Kind::Bool);
    EXPECT_EQ(out.row_count, 2u);

    const DataFrame no_x = run(stat::Unique{}, frame_of({{"y", number_column({5, 5, 5})}}));
    EXPECT_EQ(no_x.row_count, 3u);
    // Row 2 has no x; its key "2" repeats the x text of row 0.
    const DataFrame mixed = run(stat::Unique{}, frame_of({{"x", text_column({"2", "a", std::nullopt})},
                                                           {"y", number_column({1, 2, 3})}}));
    expect_near(numbers(mixed, "y"), {1, 2}, 0);
    // Blanks among numbers are missing x values, each keyed by its row
    // number, not repeats of one value "NaN": rows 1 and 3 both stay, and
    // row 4's blank, keyed 4, repeats row 0's x.
    const DataFrame blanks = run(stat::Unique{}, frame_of({{"x", number_column({4, kNaN, 4, kNaN, kNaN})},
                                                            {"y", number_column({1, 2, 3, 4, 5})}}));
    expect_near(numbers(blanks, "y"), {1, 2, 4}, 0);
    DataFrame none = frame_of({{"x", text_column({"a"})}});
    none.row_count = 0;
    EXPECT_EQ(run(stat::Unique{}, none), none);
}

// --- densities ---

TEST(DensityStats, DensityUsesTheReferenceBandwidthOnA512PointGrid) {
    const DataFrame out = run(stat::Density{}, frame_of({{"x", number_column({1, 2, kNaN, 3})}}));
    EXPECT_EQ(column_names(out), (Names{"x", "density"}));
    EXPECT_EQ(out.row_count, 512u);
    const double h = 1.06 * std::pow(3.0, -0.2);
    EXPECT_NEAR(h, 0.85091, 5e-6);
    const std::vector<double> xs = numbers(out, "x");
    EXPECT_DOUBLE_EQ(xs.front(), 1 - 3 * h);
    EXPECT_NEAR(xs.back(), 3 + 3 * h, 1e-12);
    // The middle of the grid: the mean of three kernels at 1, 2, 3.
    const std::vector<double> d = numbers(out, "density");
    const auto phi = [](double u) { return std::exp(-u * u / 2) / std::sqrt(2 * std::numbers::pi); };
    const double g = xs[300];
    EXPECT_NEAR(d[300], (phi((g - 1) / h) + phi((g - 2) / h) + phi((g - 3) / h)) / (3 * h), 1e-14);

    const DataFrame equal = run(stat::Density{}, frame_of({{"x", number_column({5, 5, 5})}}));
    EXPECT_DOUBLE_EQ(numbers(equal, "x").front(), 2.0);
    EXPECT_DOUBLE_EQ(numbers(equal, "x").back(), 8.0);
    const std::vector<double> equal_density = numbers(equal, "density");
    EXPECT_NEAR(*std::max_element(equal_density.begin(), equal_density.end()), phi(0.0), 1e-4);

    for (const auto& values : {std::vector<double>{4}, std::vector<double>{kNaN}, std::vector<double>{}}) {
        const DataFrame empty = run(stat::Density{}, frame_of({{"x", number_column(values)}}));
        EXPECT_TRUE(empty.columns.empty());
        EXPECT_EQ(empty.row_count, 0u);
    }
}

TEST(DensityStats, ViolinCurvesComeInByteOrderScaledToTheirPeak) {
    const DataFrame out = run(stat::Violin{}, frame_of({{"x", text_column({"b", "a", "B", "b", "a", "B"})},
                                                          {"y", number_column({1, 2, 3, 4, 5, 6})}}));
    EXPECT_EQ(column_names(out), (Names{"x", "y", "density", "scaled"}));
    EXPECT_EQ(out.row_count, 384u);
    const Texts keys = texts(out, "x");
    EXPECT_EQ(keys[0], "B");
    EXPECT_EQ(keys[128], "a");
    EXPECT_EQ(keys[256], "b");
    const std::vector<double> scaled = numbers(out, "scaled");
    EXPECT_NEAR(*std::max_element(scaled.begin(), scaled.begin() + 128), 1.0, 1e-3);
    // The stat's own rule, h = 1.06 sd n^-0.2 (here sd = 3/sqrt(2)), not the
    // violin mark's kde_bandwidth.
    const double h = 1.06 * 3 / std::sqrt(2.0) * std::pow(2.0, -0.2);
    EXPECT_DOUBLE_EQ(numbers(out, "y")[0], 3 - 3 * h);
    const std::vector<double> group_b = {3, 6};
    EXPECT_NE(kde_bandwidth(group_b, 2, 1.0), h);

    // All values equal: the 1e-10 floor of the bandwidth, densities near
    // 1e9 and the scaled column still reaching 1 in the middle.
    const DataFrame flat = run(stat::Violin{}, frame_of({{"x", text_column({"k", "k"})}, {"y", number_column({7, 7})}}));
    const std::vector<double> grid = numbers(flat, "y");
    EXPECT_NEAR(grid.front(), 7 - 3e-10, 1e-14);
    EXPECT_NEAR(grid.back(), 7 + 3e-10, 1e-14);
    const std::vector<double> d = numbers(flat, "density");
    EXPECT_GT(*std::max_element(d.begin(), d.end()), 1e9);
    const std::vector<double> s = numbers(flat, "scaled");
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 1.0, 1e-3);
    EXPECT_GT(s[63], 0.99);

    const DataFrame single = run(stat::Violin{}, frame_of({{"x", text_column({"a", "b"})}, {"y", number_column({1, 2})}}));
    EXPECT_EQ(column_names(single), (Names{"x", "y", "density", "scaled"}));
    EXPECT_EQ(single.row_count, 0u);
}

// --- cumulative and qq ---

TEST(CumulativeStats, EcdfAndQq) {
    const DataFrame ecdf = run(stat::Ecdf{}, frame_of({{"x", number_column({3, 1, kNaN, 2, 2})}}));
    expect_near(numbers(ecdf, "x"), {1, 2, 2, 3}, 0);
    expect_near(numbers(ecdf, "y"), {0.25, 0.5, 0.75, 1}, 0);
    EXPECT_TRUE(run(stat::Ecdf{}, frame_of({{"x", number_column({kNaN, kInf})}})).columns.empty());

    const DataFrame qq = run(stat::Qq{}, frame_of({{"x", number_column({9, 9, 9})}, {"sample", number_column({3, 1, 2})}}));
    expect_near(numbers(qq, "y"), {1, 2, 3}, 0);
    const std::vector<double> z = numbers(qq, "x");
    expect_near(z, {-0.869283, -1.01e-7, 0.869283}, 1e-6);
    EXPECT_NE(z[1], 0.0);  // the approximation is not exact at p = 0.5
    EXPECT_TRUE(run(stat::Qq{}, frame_of({{"x", number_column({4})}})).columns.empty());
    const DataFrame neither = frame_of({{"y", number_column({1, 2})}});
    EXPECT_EQ(run(stat::Qq{}, neither), neither);
}

// --- summary ---

TEST(SummaryStat, MeansWithTheirErrorBars) {
    const DataFrame numeric = run(stat::Summary{}, frame_of({{"x", number_column({2, 1, 2})}, {"y", number_column({1, 5, 3})}}));
    EXPECT_EQ(column_names(numeric), (Names{"x", "y", "ymin", "ymax"}));
    expect_near(numbers(numeric, "x"), {1, 2}, 0);
    expect_near(numbers(numeric, "y"), {5, 2}, 0);
    expect_near(numbers(numeric, "ymin"), {5, 2 - std::sqrt(2.0)}, 1e-15);
    expect_near(numbers(numeric, "ymax"), {5, 2 + std::sqrt(2.0)}, 1e-15);

    const DataFrame pair = frame_of({{"x", number_column({0, -0.0})}, {"y", number_column({1, 3})}});
    const struct {
        stat::Summary spec;
        double e;
    } cases[] = {{{0.95, ErrorKind::Se}, 1.0},
                 {{0.95, ErrorKind::Ci}, 12.7062047364},
                 {{1.0, ErrorKind::Ci}, 12.7062047364},
                 {{0.0, ErrorKind::Ci}, 12.7062047364},
                 {{1.5, ErrorKind::Ci}, 12.7062047364},
                 {{0.99, ErrorKind::Ci}, 63.6567411629}};
    for (const auto& c : cases) {
        const DataFrame out = run(c.spec, pair);
        ASSERT_EQ(out.row_count, 1u);
        EXPECT_NEAR(numbers(out, "ymax")[0] - 2.0, c.e, 1e-9) << c.spec.level;
        // 0 and -0 share one group placed at the first of them.
        EXPECT_FALSE(std::signbit(numbers(out, "x")[0]));
    }
}

TEST(SummaryStat, TextGroupsKeepTheirPositionsWhenOneIsEmpty) {
    const DataFrame x = frame_of({{"x", text_column({"b", "a", "b", "c", std::nullopt})}});
    DataFrame all = x;
    all.insert("y", number_column({1, 2, kNaN, 4, 9}));
    const DataFrame full = run(stat::Summary{}, all);
    expect_near(numbers(full, "x"), {0, 1, 2}, 0);
    expect_near(numbers(full, "y"), {1, 2, 4}, 0);
    DataFrame gap = x;
    gap.insert("y", number_column({1, kNaN, 3, 4, 9}));
    const DataFrame out = run(stat::Summary{}, gap);
    expect_near(numbers(out, "x"), {0, 2}, 0);
    expect_near(numbers(out, "y"), {2, 4}, 0);
    // A group with one value has no bar.
    expect_near(numbers(out, "ymin"), {2 - std::sqrt(2.0), 4}, 1e-15);
    expect_near(numbers(out, "ymax"), {2 + std::sqrt(2.0), 4}, 1e-15);
}

// --- rolling ---

TEST(RollingStat, TrailingMeansOverSevenRows) {
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
    const DataFrame out = run(stat::Rolling{}, frame_of({{"x", number_column(x)}, {"y", number_column(x)}}));
    expect_near(numbers(out, "y"), {1, 1.5, 2, 2.5, 3, 3.5, 4, 5}, 1e-15);
    EXPECT_EQ(column_names(out), (Names{"x", "y"}));

    const DataFrame gaps = run(stat::Rolling{}, frame_of({{"x", number_column({3, 1, 2, 4})}, {"y", number_column({1, kNaN, 3})}}));
    expect_near(numbers(gaps, "x"), {3, 1, 2}, 0);  // cut to y, in row order
    expect_near(numbers(gaps, "y"), {1, 1, 2}, 0);
    const DataFrame none = run(stat::Rolling{}, frame_of({{"x", number_column({1, 2})}, {"y", number_column({kNaN, kNaN})}}));
    expect_near(numbers(none, "y"), {kNaN, kNaN}, 0);

    const struct {
        const char* fun;
        std::vector<double> want;
    } cases[] = {{"Mean", {1, 1.5, 2}}, {"median", {1, 1.5, 2}}, {"SUM", {1, 1.5, 2}}, {"sum", {1, 3, 6}},
                 {"min", {1, 1, 1}},    {"max", {1, 2, 3}},      {"sd", {kNaN, std::sqrt(0.5), 1}}};
    for (const auto& c : cases) {
        stat::Rolling spec;
        spec.fun = c.fun;
        const DataFrame r = run(spec, frame_of({{"x", number_column({1, 2, 3})}, {"y", number_column({1, 2, 3})}}));
        expect_near(numbers(r, "y"), c.want, 1e-15, c.fun);
    }
    stat::Rolling lenient;
    lenient.min_periods = 0;
    lenient.fun = "sum";
    EXPECT_TRUE(std::signbit(numbers(run(lenient, frame_of({{"x", number_column({1})}, {"y", number_column({kNaN})}})), "y")[0]));
    EXPECT_TRUE(run(stat::Rolling{}, frame_of({{"x", number_column({})}, {"y", number_column({1})}})).columns.empty());
    EXPECT_EQ(column_names(run(stat::Rolling{}, frame_of({{"x", number_column({1})}, {"y", number_column({})}}))),
              (Names{"x", "y"}));
}

TEST(RollingStat, LayerKeysReachNoRollingOrFunctionSetting) {
    // The record's window, aggregate, minimum count and range have no
    // document keys: a layer always gets the 7-row mean of at least one
    // value, and a function over the data's own x.
    const LayerSpec rolling = testing::parse_layer(
        "[[layer]]\nmark = \"line\"\nstat = \"rolling\"\nwindow = 2\nfun = \"sum\"\nmin_periods = 3\n");
    ASSERT_TRUE(std::holds_alternative<stat::Rolling>(rolling.stat));
    EXPECT_EQ(std::get<stat::Rolling>(rolling.stat), stat::Rolling{});
    EXPECT_EQ(std::get<stat::Rolling>(rolling.stat).min_periods, 1u);
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
    expect_near(numbers(run(rolling.stat, frame_of({{"x", number_column(x)}, {"y", number_column(x)}})), "y"),
                {1, 1.5, 2, 2.5, 3, 3.5, 4, 5}, 1e-15);

    const LayerSpec function = testing::parse_layer(
        "[[layer]]\nmark = \"line\"\nstat = \"function\"\nrange = [5, 6]\nfun = \"sqrt\"\n");
    ASSERT_TRUE(std::holds_alternative<stat::Function>(function.stat));
    EXPECT_FALSE(std::get<stat::Function>(function.stat).range);
    const DataFrame curve = run(function.stat, frame_of({{"x", number_column({0, 2})}}));
    EXPECT_EQ(numbers(curve, "x").front(), 0.0);
    EXPECT_EQ(numbers(curve, "y").back(), 4.0);
}

// --- bin2d ---

TEST(Bin2dStat, CentresOfTheOccupiedRectangles) {
    const DataFrame out = run(stat::Bin2d{}, frame_of({{"x", number_column({0, 1})}, {"y", number_column({0, 1})}}));
    EXPECT_EQ(column_names(out), (Names{"x", "y", "count", "width", "height"}));
    expect_near(numbers(out, "x"), {1.0 / 60, 59.0 / 60}, 1e-15);
    expect_near(numbers(out, "y"), {1.0 / 60, 59.0 / 60}, 1e-15);
    expect_near(numbers(out, "count"), {1, 1}, 0);
    expect_near(numbers(out, "width"), {1.0 / 30, 1.0 / 30}, 1e-15);

    const DataFrame one = run(stat::Bin2d{}, frame_of({{"x", number_column({4})}, {"y", number_column({5})}}));
    expect_near(numbers(one, "x"), {4}, 0);
    expect_near(numbers(one, "y"), {5}, 0);
    expect_near(numbers(one, "width"), {1.0}, 0);
    expect_near(numbers(one, "height"), {1.0}, 0);

    // x bin first, then y bin, not by count.
    const DataFrame order = run(stat::Bin2d{}, frame_of({{"x", number_column({0, 0, 1, 0})}, {"y", number_column({1, 1, 0, 0})}}));
    expect_near(numbers(order, "count"), {1, 2, 1}, 0);
    EXPECT_TRUE(run(stat::Bin2d{}, frame_of({{"x", number_column({1})}})).columns.empty());
}

// Values typed on the bins' edges are counted in the bin that begins there:
// 0, 0.1, ..., 3 under a bin layer (30 bins of 0.1) give one value per bin
// and two in the last, where (v - lo) / width put 0.3 at 2.9999999999999996
// and left bins empty beside doubled ones. The histogram's own bins agree.
TEST(BinStat, ValuesOnTheEdgesFallInTheBinTheyBegin) {
    testing::SheetSource source;
    std::vector<double> tenths;
    for (int i = 0; i <= 30; ++i) {
        // The number a user types as 0.3 is the double nearest 3/10.
        tenths.push_back(std::stod(fmt::format("{}.{}", i / 10, i % 10)));
        source.set("A" + std::to_string(i + 1), tenths.back());
    }
    const PlotSpec spec = testing::parse_ok("[[layer]]\nmark = \"bars\"\nstat = \"bin\"\naes = { x = \"A1:A31\" }\n");
    ASSERT_EQ(spec.layers.size(), 1u);
    const DataFrame out = layer_data(spec, spec.layers.front(), source);
    std::vector<double> want(30, 1.0);
    want.back() = 2;
    expect_near(numbers(out, "count"), want, 0);
    for (double centre : numbers(out, "x")) EXPECT_NEAR(std::fmod(centre, 0.1), 0.05, 1e-12);

    const struct {
        std::vector<double> x;
        std::uint64_t bins;
        std::vector<double> count;
    } cases[] = {
        {{0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1}, 10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {{1, 1.2, 1.4, 1.6, 1.8, 2}, 5, {1, 1, 1, 1, 2}},
        {{-1, -0.7, -0.4, -0.1, 0.2}, 4, {1, 1, 1, 2}},
        // Inside a bin nothing moves: 0.29 stays in [0.2, 0.3).
        {{0, 0.29, 0.31, 1}, 10, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        const DataFrame bins = stat_bin(c.bins, frame_of({{"x", number_column(c.x)}}));
        expect_near(numbers(bins, "count"), c.count, 0, std::to_string(c.x[1]));
    }
}

// The same edges in two dimensions: a heat map of 0, 0.1, ..., 3 against
// itself fills the 30 cells of the diagonal, one point each and two in the
// last, instead of doubled cells beside empty ones.
TEST(Bin2dStat, PointsOnTheEdgesFallInTheCellTheyBegin) {
    testing::SheetSource source;
    for (int i = 0; i <= 30; ++i) {
        const double v = std::stod(fmt::format("{}.{}", i / 10, i % 10));
        source.set("A" + std::to_string(i + 1), v).set("B" + std::to_string(i + 1), v);
    }
    const PlotSpec spec = testing::parse_ok(
        "[[layer]]\nmark = \"tile\"\nstat = \"bin2d\"\naes = { x = \"A1:A31\", y = \"B1:B31\" }\n");
    ASSERT_EQ(spec.layers.size(), 1u);
    const DataFrame out = layer_data(spec, spec.layers.front(), source);
    std::vector<double> centres, want(30, 1.0);
    want.back() = 2;
    for (int i = 0; i < 30; ++i) centres.push_back(0.05 + 0.1 * i);
    expect_near(numbers(out, "count"), want, 0);
    expect_near(numbers(out, "x"), centres, 1e-12);
    expect_near(numbers(out, "y"), centres, 1e-12);
}

// Stats over numbers near the ends of the double range: sums of values
// near 1e308 overflow and squares of deviations below 1e-154 vanish, where
// the values and their answers are ordinary doubles. Each is the answer of
// the same data at scale 1, rescaled.
TEST(StatsOfHugeAndTinyNumbers, AnswerAsTheSameDataAtScaleOne) {
    // Density of 1, 2, 4: ss = 14/3, h = 1.06 sqrt(7/3) 3^-0.2; the grid
    // starts at 1 - 3h and its middle point has density 0.19985051745156565.
    for (double scale : {1e-170, 1e160}) {
        const DataFrame d = run(stat::Density{}, frame_of({{"x", number_column({scale, 2 * scale, 4 * scale})}}));
        ASSERT_EQ(d.row_count, 512u) << scale;
        EXPECT_NEAR(numbers(d, "x")[0] / scale, 1 - 3 * 1.06 * std::sqrt(7.0 / 3) * std::pow(3, -0.2), 1e-12) << scale;
        EXPECT_NEAR(numbers(d, "density")[256] * scale, 0.19985051745156565, 1e-12) << scale;
    }

    // Summary, rolling mean and deviation: y = 1, 3 has mean 2 and sd sqrt 2.
    for (double scale : {1e-170, 1e-160, 0.5e308}) {
        const DataFrame sd = run(stat::Summary{}, frame_of({{"x", number_column({1, 1})},
                                                            {"y", number_column({scale, 3 * scale})}}));
        EXPECT_NEAR(numbers(sd, "y")[0] / scale, 2, 1e-15) << scale;
        EXPECT_NEAR(numbers(sd, "ymax")[0] / scale, 2 + std::sqrt(2.0), 1e-15) << scale;
        EXPECT_NEAR(numbers(sd, "ymin")[0] / scale, 2 - std::sqrt(2.0), 1e-15) << scale;

        for (const char* fun : {"mean", "sd"}) {
            stat::Rolling rolling;
            rolling.fun = fun;
            const DataFrame r = run(rolling, frame_of({{"x", number_column({1, 2})},
                                                       {"y", number_column({scale, 3 * scale})}}));
            EXPECT_NEAR(numbers(r, "y")[1] / scale, fun == std::string("mean") ? 2 : std::sqrt(2.0), 1e-15)
                << fun << " " << scale;
        }
    }

    // A box of -1e308 and 1e308: quartiles -5e307, 0 and 5e307.
    const DataFrame box = run(stat::Boxplot{}, frame_of({{"x", number_column({1, 1})},
                                                          {"y", number_column({-1e308, 1e308})}}));
    for (const auto& [name, want] : {std::pair{"lower", -5e307}, {"middle", 0.0}, {"upper", 5e307}}) {
        EXPECT_NEAR(numbers(box, name)[0] / 1e308, want / 1e308, 1e-15) << name;
    }
    // A function over x from -1e308 to 1e308 starts and ends there.
    const DataFrame curve = run(stat::Function{}, frame_of({{"x", number_column({-1e308, 1e308})}}));
    const std::vector<double> xs = numbers(curve, "x");
    ASSERT_EQ(xs.size(), 200u);
    EXPECT_EQ(xs.front(), -1e308);
    EXPECT_EQ(xs.back(), 1e308);
    for (std::size_t i = 1; i < xs.size(); ++i) EXPECT_LT(xs[i - 1], xs[i]) << i;
}

// --- function and ellipse ---

TEST(FunctionStat, NamedCurvesOverTheDataRange) {
    const DataFrame square = run(stat::Function{}, frame_of({{"x", number_column({1, 0, 2})}}));
    EXPECT_EQ(square.row_count, 200u);
    EXPECT_EQ(numbers(square, "x").back(), 2.0);
    EXPECT_EQ(numbers(square, "y").back(), 4.0);

    const struct {
        const char* fun;
        double at_half;  // y at x = 0.5 over [0, 1]
    } cases[] = {{"linear:1:2", 2.0}, {"linear:1", 1.5}, {"linear:abc:3", 1.5}, {"power::3", 0.125},
                 {"power:", 0.25},   {"POWER::3", 0.25}, {"linear", 0.25},     {"sqrt", std::sqrt(0.5)},
                 {"exp", std::exp(0.5)}, {"ln", std::log(0.5)}};
    for (const auto& c : cases) {
        stat::Function spec;
        spec.fun = c.fun;
        spec.n = 3;
        const DataFrame out = run(spec, frame_of({{"x", number_column({0, 1})}}));
        EXPECT_NEAR(numbers(out, "y")[1], c.at_half, 1e-15) << c.fun;
    }
    stat::Function log;
    log.fun = "log";
    log.n = 3;
    const DataFrame logs = run(log, frame_of({{"x", number_column({-1, 1})}}));
    expect_near(numbers(logs, "y"), {kNaN, -kInf, 0}, 0);

    stat::Function ranged;
    ranged.range = std::pair{-1.0, 3.0};
    EXPECT_EQ(numbers(run(ranged, DataFrame{}), "x").front(), -1.0);
    EXPECT_TRUE(run(stat::Function{}, frame_of({{"x", number_column({2, 2})}})).columns.empty());
    EXPECT_TRUE(run(stat::Function{}, frame_of({{"y", number_column({2})}})).columns.empty());
}

TEST(EllipseStat, NormalTheoryOutline) {
    const DataFrame out = run(stat::Ellipse{}, frame_of({{"x", number_column({0, 1, 0, 1})}, {"y", number_column({0, 0, 1, 1})}}));
    EXPECT_EQ(out.row_count, 101u);
    const std::vector<double> xs = numbers(out, "x");
    const std::vector<double> ys = numbers(out, "y");
    const double k = -2 * std::log(0.05);
    EXPECT_NEAR(k, 5.99146, 1e-5);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(std::hypot(xs[i] - 0.5, ys[i] - 0.5), 1.2239, 1e-4) << i;
    }
    EXPECT_DOUBLE_EQ(xs.front(), xs.back());

    stat::Ellipse zero;
    zero.level = 0;
    const DataFrame centre = run(zero, frame_of({{"x", number_column({0, 1, 0, 1})}, {"y", number_column({0, 0, 1, 1})}}));
    EXPECT_EQ(centre.row_count, 101u);
    for (double v : numbers(centre, "x")) EXPECT_EQ(v, 0.5);

    EXPECT_TRUE(run(stat::Ellipse{}, frame_of({{"x", number_column({0, 1})}, {"y", number_column({0, 1})}})).columns.empty());
    // Points on a line: a flat ellipse along it.
    const DataFrame flat = run(stat::Ellipse{}, frame_of({{"x", number_column({0, 1, 2})}, {"y", number_column({0, 1, 2})}}));
    const std::vector<double> fx = numbers(flat, "x"), fy = numbers(flat, "y");
    for (std::size_t i = 0; i < fx.size(); ++i) EXPECT_NEAR(fx[i], fy[i], 1e-12);
}

// An ellipse layer over a sheet's uncorrelated points lies along the axis
// in which they spread: four corners of a box ten times as tall as it is
// wide give an upright ellipse, and the same box turned a wide one.
TEST(EllipseStat, UncorrelatedPointsLieAlongTheirWiderSpread) {
    // k = -2 ln 0.05; half-axes sqrt(k var) with the variances 0.25 and 25.
    const double k = 5.991464547107979;
    const double narrow = std::sqrt(0.25 * k), wide = std::sqrt(25 * k);
    const struct {
        std::vector<double> x, y;
        double cx, cy, half_x, half_y;
    } cases[] = {
        {{0, 0, 1, 1}, {0, 10, 0, 10}, 0.5, 5, narrow, wide},
        {{0, 10, 0, 10}, {0, 0, 1, 1}, 5, 0.5, wide, narrow},
        {{3, 3, 3, 7}, {1, 9, 5, 5}, 4, 5, std::sqrt(3 * k), std::sqrt(8 * k)},
    };
    for (const auto& c : cases) {
        testing::SheetSource source;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            source.set("A" + std::to_string(i + 1), c.x[i]).set("B" + std::to_string(i + 1), c.y[i]);
        }
        const PlotSpec spec =
            testing::parse_ok("[[layer]]\nmark = \"line\"\nstat = \"ellipse\"\naes = { x = \"A1:A4\", y = \"B1:B4\" }\n");
        ASSERT_EQ(spec.layers.size(), 1u);
        const DataFrame out = layer_data(spec, spec.layers.front(), source);
        ASSERT_EQ(out.row_count, 101u);
        double reach_x = 0, reach_y = 0;
        const std::vector<double> xs = numbers(out, "x"), ys = numbers(out, "y");
        for (std::size_t i = 0; i < xs.size(); ++i) {
            reach_x = std::max(reach_x, std::fabs(xs[i] - c.cx));
            reach_y = std::max(reach_y, std::fabs(ys[i] - c.cy));
        }
        // 100 segments reach each end of both axes exactly.
        EXPECT_NEAR(reach_x, c.half_x, 1e-9) << c.x[0] << " " << c.y[0];
        EXPECT_NEAR(reach_y, c.half_y, 1e-9) << c.x[0] << " " << c.y[0];
    }
}

TEST(StatApply, NoKindLogsAnything) {
    testing::LogCapture log;
    const DataFrame f = frame_of({{"x", number_column({1, 2, 3})}, {"y", number_column({2, 4, 5})},
                                  {"time", number_column({1, 2, 3})}, {"event", text_column({"1", "0", "1"})}});
    const StatSpec kinds[] = {stat::Count{},   stat::Density{}, stat::Smooth{}, stat::Boxplot{}, stat::Summary{},
                              stat::Violin{},  stat::Ecdf{},    stat::Qq{},     stat::Unique{},  stat::Sum{},
                              stat::Percent{}, stat::Rolling{}, stat::Function{}, stat::Ellipse{}, stat::Bin2d{},
                              stat::KaplanMeier{}};
    for (const StatSpec& spec : kinds) {
        const DataFrame out = stat::apply(spec, f);
        EXPECT_GT(out.columns.size(), 0u) << stat::kind_name(spec);
    }
    EXPECT_EQ(log.text, "");
}

}  // namespace
}  // namespace plotdsl
