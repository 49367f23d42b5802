// The grouped stats through the dispatcher, with the frames built by hand:
// box plots, smoothing fits (linear and loess, checked against a direct
// reading of the neighbourhood rule) and Kaplan-Meier curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/stats/kaplan_meier.h"
#include "plotdsl/stats/quantiles.h"
#include "plotdsl/stats/smooth.h"
#include "plotdsl/stats/stat_apply.h"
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
using stat::SmoothFit;

// --- box plots ---

DataFrame box_of(std::vector<double> y) {
    return frame_of({{"x", number_column(std::vector<double>(y.size(), 1.0))}, {"y", number_column(std::move(y))}});
}

TEST(BoxplotStat, QuartilesWhiskersAndOutliers) {
    const struct {
        std::vector<double> y;
        std::vector<double> box;  // ymin, lower, middle, upper, ymax
        std::vector<double> outliers;
    } cases[] = {
        {{100, 1, 2, 3, 4}, {1, 2, 3, 4, 4}, {100}},
        {{1, 2, 3, 4, 7}, {1, 2, 3, 4, 7}, {}},  // 7 is exactly the high fence
        {{1, 2, 3, 4}, {1, 1.75, 2.5, 3.25, 4}, {}},
        {{5}, {5, 5, 5, 5, 5}, {}},
        {{2, 2, 2}, {2, 2, 2, 2, 2}, {}},
    };
    for (const auto& c : cases) {
        const DataFrame out = stat::apply(stat::Boxplot{}, box_of(c.y));
        std::vector<double> box;
        for (const char* name : {"ymin", "lower", "middle", "upper", "ymax"}) box.push_back(numbers(out, name)[0]);
        expect_near(box, c.box, 1e-15);
        if (c.outliers.empty()) {
            EXPECT_EQ(column_names(out), (Names{"x", "ymin", "lower", "middle", "upper", "ymax"}));
        } else {
            expect_near(numbers(out, "outlier_y"), c.outliers, 0);
            expect_near(numbers(out, "outlier_x"), {1}, 0);
        }
    }
}

TEST(BoxplotStat, GroupsByCategoryOrByValue) {
    const DataFrame cats = stat::apply(stat::Boxplot{}, frame_of({{"x", text_column({"b", "a", "b", "c"})},
                                                                  {"y", number_column({1, kNaN, 3, 4})}}));
    expect_near(numbers(cats, "x"), {0, 2}, 0);
    EXPECT_EQ(cats.row_count, 2u);

    const DataFrame values = stat::apply(stat::Boxplot{}, frame_of({{"x", number_column({3, 1, 3, 2})},
                                                                    {"y", number_column({1, 2, 3, 4})}}));
    expect_near(numbers(values, "x"), {1, 2, 3}, 0);
    expect_near(numbers(values, "middle"), {2, 4, 2}, 0);

    const DataFrame zeros = stat::apply(stat::Boxplot{}, frame_of({{"x", number_column({-0.0, 0.0})},
                                                                   {"y", number_column({1, 3})}}));
    ASSERT_EQ(zeros.row_count, 1u);
    EXPECT_TRUE(std::signbit(numbers(zeros, "x")[0]));
    EXPECT_EQ(numbers(zeros, "middle")[0], 2.0);

    const DataFrame bools = stat::apply(stat::Boxplot{}, frame_of({{"x", DataColumn{DataColumn::Bools{1, 0, 1}}},
                                                                   {"y", number_column({1, 2, 3})}}));
    expect_near(numbers(bools, "x"), {0, 1}, 0);

    for (const char* missing : {"x", "y"}) {
        DataFrame f = frame_of({{missing == std::string("x") ? "y" : "x", number_column({1, 2})}});
        EXPECT_EQ(stat::apply(stat::Boxplot{}, f), f);
    }
}

TEST(BoxplotStat, ColoursOfBoxesAndOfTheOutliersOwnRows) {
    const DataFrame out = stat::apply(
        stat::Boxplot{}, frame_of({{"x", number_column({1, 1, 1, 1, 1, 1})},
                                   {"y", number_column({100, 1, 2, 3, 4, -50})},
                                   {"fill", text_column({"green", std::nullopt, "red", "blue", std::nullopt})},
                                   {"stroke", text_column({std::nullopt, std::nullopt})}}));
    // The box takes the first fill among its rows in row order.
    EXPECT_EQ(column_names(out), (Names{"x", "ymin", "lower", "middle", "upper", "ymax", "fill", "outlier_x",
                                        "outlier_y", "outlier_fill"}));
    EXPECT_EQ(texts(out, "fill"), (Texts{"green"}));
    expect_near(numbers(out, "outlier_y"), {-50, 100}, 0);
    // -50 sits beyond the fill column's end; 100 has its own green.
    EXPECT_EQ(texts(out, "outlier_fill"), (Texts{std::nullopt, "green"}));

    const DataFrame plain = stat::apply(stat::Boxplot{}, frame_of({{"x", number_column({1, 1, 1, 1, 1})},
                                                                   {"y", number_column({1, 2, 3, 4, 100})},
                                                                   {"fill", text_column({std::nullopt, std::nullopt})}}));
    EXPECT_EQ(plain.find("fill"), nullptr);
    EXPECT_EQ(plain.find("outlier_fill"), nullptr);
    EXPECT_NE(plain.find("outlier_x"), nullptr);
}

// --- smoothing fits ---

using Points = std::vector<std::pair<double, double>>;

SmoothFit fit(Points p, stat::smooth::Method method, double span = 0.75, double z = 1.96) {
    return stat::smooth::compute(std::move(p), method, span, z);
}

constexpr auto kLinear = stat::smooth::Method::Linear;
constexpr auto kLoess = stat::smooth::Method::Loess;

TEST(SmoothFit, LinearLeastSquares) {
    const SmoothFit exact = fit({{2, 5}, {0, 1}, {1, 3}}, kLinear);
    expect_near(exact.x, {0, 1, 2}, 0);
    expect_near(exact.y, {1, 3, 5}, 1e-15);
    expect_near(exact.ymin, exact.y, 1e-15);
    expect_near(exact.ymax, exact.y, 1e-15);

    const SmoothFit two = fit({{0, 1}, {1, 7}}, kLinear);
    expect_near(two.ymax, two.y, 0);

    // All x equal: the mean of y, Q floored at 1e-12, a band of z sigma / sqrt(n).
    const SmoothFit flat = fit({{2, 1}, {2, 3}, {2, 5}}, kLinear);
    expect_near(flat.y, {3, 3, 3}, 1e-15);
    const double h = 1.96 * std::sqrt(8.0) / std::sqrt(3.0);
    expect_near(flat.ymax, {3 + h, 3 + h, 3 + h}, 1e-12);
    EXPECT_TRUE(fit({}, kLinear).x.empty());
}

// The loess of the smoothing Part read directly: every point orders all
// indices by distance with a stable sort and takes the first q.
SmoothFit reference_loess(Points p, double span, double z) {
    std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t n = p.size();
    const double s = std::clamp(span, 0.05, 1.0);
    const std::size_t q = std::min(std::max<std::size_t>(static_cast<std::size_t>(std::ceil(s * n)), 2), n);
    SmoothFit out;
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x0 = p[i].first;
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::fabs(p[a].first - x0) < std::fabs(p[b].first - x0);
        });
        order.resize(q);
        double d = 0;
        for (std::size_t j : order) d = std::max(d, std::fabs(p[j].first - x0));
        std::vector<double> w;
        for (std::size_t j : order) {
            const double u = std::min(std::fabs(p[j].first - x0) / d, 1.0);
            w.push_back(d < 1e-12 ? 1.0 : std::pow(1 - u * u * u, 3));
        }
        double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
        for (std::size_t k = 0; k < q; ++k) {
            const auto [x, y] = p[order[k]];
            sw += w[k];
            swx += w[k] * x;
            swy += w[k] * y;
            swxx += w[k] * x * x;
            swxy += w[k] * x * y;
        }
        const double det = swxx * sw - swx * swx;
        double a, b;
        if (std::fabs(det) < 1e-12) {
            b = 0;
            a = swy / std::max(sw, 1e-12);
        } else {
            b = (swxy * sw - swx * swy) / det;
            a = (swy - swx * b) / sw;
        }
        const double big_w = std::max(sw, 1e-12);
        const double mx = swx / big_w;
        double qq = 0;
        for (std::size_t k = 0; k < q; ++k) qq += w[k] * (p[order[k]].first - mx) * (p[order[k]].first - mx);
        const double lev = std::fabs(qq) < 1e-12 ? 0 : (x0 - mx) * (x0 - mx) / qq;
        out.x.push_back(x0);
        out.y.push_back(a + b * x0);
        v[i] = 1 / big_w + lev;
    }
    double rss = 0;
    for (std::size_t i = 0; i < n; ++i) rss += (p[i].second - out.y[i]) * (p[i].second - out.y[i]);
    const double sigma = n != 2 ? std::sqrt(rss / (n - 2.0)) : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double h = std::sqrt(std::max(v[i], 0.0)) * z * sigma;
        out.ymin.push_back(out.y[i] - h);
        out.ymax.push_back(out.y[i] + h);
    }
    return out;
}

void expect_fit_near(const SmoothFit& got, const SmoothFit& want, double tol, const std::string& what) {
    expect_near(got.x, want.x, 0, what + " x");
    expect_near(got.y, want.y, tol, what + " y");
    expect_near(got.ymin, want.ymin, tol, what + " ymin");
    expect_near(got.ymax, want.ymax, tol, what + " ymax");
}

TEST(SmoothFit, LoessEdgeCases) {
    // Two points: the far one weighs 0, so each fit is the point's own y.
    const SmoothFit two = fit({{0, 1}, {1, 4}}, kLoess);
    expect_near(two.y, {1, 4}, 1e-15);
    expect_near(two.ymax, two.y, 0);

    // Span 0.01 over 10 points: s = 0.05, q = 1 raised to 2.
    Points ten;
    for (int i = 0; i < 10; ++i) ten.emplace_back(i, (i * 7) % 5);
    expect_fit_near(fit(ten, kLoess, 0.01), reference_loess(ten, 0.01, 1.96), 1e-12, "span 0.01");
    expect_fit_near(fit(ten, kLoess, 0.75), reference_loess(ten, 0.75, 1.96), 1e-12, "span 0.75");

    // Five equal x with q = 2: every neighbourhood is the first two input
    // pairs, whichever point it belongs to.
    const SmoothFit same = fit({{1, 10}, {1, 20}, {1, 60}, {1, 0}, {1, 5}}, kLoess, 0.05);
    expect_near(same.y, {15, 15, 15, 15, 15}, 1e-12);
    // All neighbours at x = 1 with q = 3: the mean of their y.
    const SmoothFit three = fit({{1, 3}, {1, 6}, {1, 9}, {5, 0}}, kLoess, 0.75);
    expect_near(std::vector<double>(three.y.begin(), three.y.begin() + 3), {6, 6, 6}, 1e-12);

    // A straight line is reproduced with a band of zero width.
    Points line;
    for (int i = 0; i < 12; ++i) line.emplace_back(i * 0.5, 3 - 2 * i * 0.5);
    const SmoothFit straight = fit(line, kLoess, 0.5);
    for (std::size_t i = 0; i < straight.x.size(); ++i) {
        EXPECT_NEAR(straight.y[i], 3 - 2 * straight.x[i], 1e-9);
        EXPECT_NEAR(straight.ymax[i] - straight.ymin[i], 0, 1e-6);
    }
    // Duplicate x values: one row each with identical fits.
    const SmoothFit dup = fit({{0, 1}, {1, 2}, {1, 4}, {2, 1}, {3, 5}}, kLoess, 0.8);
    EXPECT_EQ(dup.y[1], dup.y[2]);
    EXPECT_EQ(dup.ymax[1], dup.ymax[2]);
}

TEST(SmoothFit, LoessWindowsChooseTheNeighboursOfTheStableDistanceOrder) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const std::size_t n = 3 + rng() % 40;
        // Few distinct x values, so ties at the window's ends are common,
        // symmetric ones included.
        const int levels = 1 + static_cast<int>(rng() % 8);
        Points p;
        for (std::size_t i = 0; i < n; ++i) {
            p.emplace_back(static_cast<double>(static_cast<int>(rng() % levels) - levels / 2),
                           static_cast<double>(rng() % 1000) / 10.0);
        }
        for (double span : {0.05, 0.3, 0.5, 0.75, 1.0}) {
            expect_fit_near(fit(p, kLoess, span), reference_loess(p, span, 1.96), 1e-9,
                            "round " + std::to_string(round) + " span " + std::to_string(span));
        }
    }
}

TEST(SmoothFit, LargeLoessFitsSplitAmongThreadsGiveTheSameNumbers) {
    // 1,800 points at span 0.75 visit 2.4 million neighbours: enough for the
    // fit to share the points among threads. Ties at every x.
    std::mt19937 rng(11);
    Points p;
    for (int i = 0; i < 1800; ++i) p.emplace_back(static_cast<double>(rng() % 600), static_cast<double>(rng() % 1000));
    expect_fit_near(fit(p, kLoess, 0.75), reference_loess(p, 0.75, 1.96), 1e-9, "1,800 points");
}

TEST(SmoothStat, GroupsByStrokeWithTheLevelsCriticalValue) {
    // One finite pair: the frame comes back as it was (compared by parts,
    // since its NaN is unequal to itself).
    const DataFrame one = frame_of({{"x", number_column({1, 2})}, {"y", number_column({kNaN, 3})}});
    const DataFrame same = stat::apply(stat::Smooth{}, one);
    EXPECT_EQ(column_names(same), (Names{"x", "y"}));
    expect_near(numbers(same, "y"), {kNaN, 3}, 0);
    EXPECT_EQ(same.row_count, 2u);
    DataFrame grouped_one = one;
    grouped_one.insert("stroke", text_column({"a", "a"}));
    const DataFrame empty = stat::apply(stat::Smooth{}, grouped_one);
    EXPECT_EQ(column_names(empty), (Names{"x", "y", "ymin", "ymax", "stroke"}));
    EXPECT_EQ(empty.row_count, 0u);

    const DataFrame grouped = stat::apply(stat::Smooth{}, frame_of({{"x", number_column({1, 2, 3, 4})},
                                                                    {"y", number_column({1, 5, 2, 7})},
                                                                    {"stroke", text_column({"a", std::nullopt, "a", std::nullopt})}}));
    EXPECT_EQ(texts(grouped, "stroke"), (Texts{"a", "a", "", ""}));
    expect_near(numbers(grouped, "x"), {1, 3, 2, 4}, 0);
    expect_near(numbers(grouped, "y"), {1, 2, 5, 7}, 1e-15);

    // Four points off a line: the band's half-width is z sigma sqrt(...),
    // with z from the level.
    const DataFrame pts = frame_of({{"x", number_column({0, 1, 2, 3})}, {"y", number_column({0, 2, 1, 3})}});
    const struct {
        double level, z;
    } levels[] = {{0.95, 1.959964}, {0.99, 2.575829}, {1.0, 1.959964}, {-0.5, 1.959964}};
    const SmoothFit unit = fit({{0, 0}, {1, 2}, {2, 1}, {3, 3}}, kLinear, 0.75, 1.0);
    for (const auto& c : levels) {
        stat::Smooth spec;
        spec.level = c.level;
        const DataFrame out = stat::apply(spec, pts);
        EXPECT_NEAR(numbers(out, "ymax")[0] - numbers(out, "y")[0], c.z * (unit.ymax[0] - unit.y[0]), 1e-6) << c.level;
    }
    stat::Smooth loess;
    loess.loess_span = 0.75;
    const DataFrame local = stat::apply(loess, pts);
    expect_fit_near(SmoothFit{numbers(local, "x"), numbers(local, "y"), numbers(local, "ymin"), numbers(local, "ymax")},
                    reference_loess({{0, 0}, {1, 2}, {2, 1}, {3, 3}}, 0.75, stat::normal_quantile(0.975)), 1e-12,
                    "loess stat");
}

// The fit a smooth layer draws over A1:B<n> of a sheet holding `points`.
DataFrame sheet_smooth(const Points& points, const std::string& params) {
    testing::SheetSource source;
    for (std::size_t i = 0; i < points.size(); ++i) {
        source.set("A" + std::to_string(i + 1), points[i].first).set("B" + std::to_string(i + 1), points[i].second);
    }
    const std::string last = std::to_string(points.size());
    const PlotSpec spec = testing::parse_ok("[[layer]]\nmark = \"smooth\"\naes = { x = \"A1:A" + last +
                                            "\", y = \"B1:B" + last + "\" }\n" + params);
    return spec.layers.empty() ? DataFrame{} : layer_data(spec, spec.layers.front(), source);
}

// Fits where x sits far from 0 or is written in small units: the slope
// comes from the spread of x, whatever its origin and unit. References by
// exact rational arithmetic (least squares about the means; each loess
// neighbourhood by the stable distance order, tricube weights), bands with
// z = 1.959963984540054.
TEST(SmoothStat, FitsKeepTheirSlopeFarFromZeroAndInSmallUnits) {
    const std::vector<double> wiggle = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3};
    Points stamps, stamps_loess, tiny_loess;
    for (int i = 0; i < 10; ++i) {
        // Readings a second apart, x in seconds since 1970.
        stamps.emplace_back(1.7e9 + i, 2 * i + 1 + (i % 2 ? 0.1 : -0.1));
        stamps_loess.emplace_back(1.7e9 + i, wiggle[i]);
        tiny_loess.emplace_back(i * 1e-9, wiggle[i]);
    }
    const std::vector<double> loess_fit = {1.7459277377438531, 2.3394083493215954, 3.0036609227159228,
                                           3.722490401522585,  4.2966415207412725, 4.7702736965498165,
                                           5.1316168577581385, 4.714790613423789,  4.250438299517264,
                                           3.771432437850492};
    const std::vector<double> loess_half = {3.419646362396299,  2.4831171292634004, 2.0385276776627,
                                            2.1052648180794553, 2.1052648180794553, 2.1052648180794553,
                                            2.1052648180794553, 2.0385276776627,    2.4831171292634004,
                                            3.419646362396299};
    const struct {
        const char* what;
        Points points;
        const char* params;
        std::vector<double> y, half, tol;  // tol: of y, then of the band
    } cases[] = {
        // Wavelengths in metres: a slope of 1.04e7 per metre, not a flat line.
        {"linear, x in 1e-7", {{1e-7, 1.0}, {2e-7, 2.1}, {3e-7, 2.9}, {4e-7, 4.2}}, "",
         {0.99, 2.03, 3.07, 4.11},
         {0.23763300415599628, 0.15556731845208696, 0.15556731845208696, 0.23763300415599628},
         {1e-12, 1e-12}},
        {"linear, x in seconds since 1970", stamps, "",
         {0.9727272727272728, 2.978787878787879, 4.984848484848484, 6.990909090909091, 8.996969696969696,
          11.003030303030304, 13.00909090909091, 15.015151515151516, 17.02121212121212, 19.027272727272727},
         {0.12682841717634705, 0.10756502264780977, 0.09046449092073952, 0.07698192946680227,
          0.06926336793625687, 0.06926336793625687, 0.07698192946680227, 0.09046449092073952,
          0.10756502264780977, 0.12682841717634705},
         {1e-9, 1e-9}},
        {"loess, x in seconds since 1970", stamps_loess, "method = \"loess\"\nspan = 0.75\n", loess_fit,
         loess_half, {1e-9, 1e-9}},
        {"loess, x in 1e-9", tiny_loess, "method = \"loess\"\nspan = 0.75\n", loess_fit, loess_half,
         {1e-9, 1e-9}},
    };
    for (const auto& c : cases) {
        const DataFrame out = sheet_smooth(c.points, c.params);
        ASSERT_EQ(column_names(out), (Names{"x", "y", "ymin", "ymax"})) << c.what;
        expect_near(numbers(out, "y"), c.y, c.tol[0], std::string(c.what) + " y");
        std::vector<double> half;
        const std::vector<double> fit_y = numbers(out, "y"), hi = numbers(out, "ymax"), lo = numbers(out, "ymin");
        for (std::size_t i = 0; i < fit_y.size(); ++i) {
            half.push_back(hi[i] - fit_y[i]);
            EXPECT_NEAR(fit_y[i] - lo[i], hi[i] - fit_y[i], 1e-9) << c.what << " row " << i;
        }
        expect_near(half, c.half, c.tol[1], std::string(c.what) + " band");
    }
}

// --- survival curves ---

DataFrame km_frame(std::vector<double> time, Texts event) {
    return frame_of({{"time", number_column(std::move(time))}, {"event", text_column(std::move(event))}});
}

// A survival layer over a sheet whose event column holds 1 and 0 with some
// cells left blank: a blank status is no event, as a missing event text is,
// so the curve is that of 0 in those cells. Hand derivation: times 1 to 6
// with events at 1, 3 and 6 step to 5/6, 5/6 * 3/4 = 0.625 and 0, with
// censor marks at 2 (5/6), 4 and 5 (0.625).
TEST(SurvivalStat, BlankEventCellsOfANumberColumnAreNoEvents) {
    const std::optional<double> events[] = {1, std::nullopt, 1, 0, std::nullopt, 1};
    for (bool blanks : {true, false}) {
        testing::SheetSource source;
        for (int i = 0; i < 6; ++i) {
            const std::string row = std::to_string(i + 1);
            source.set("A" + row, double(i + 1));
            if (events[i]) {
                source.set("B" + row, *events[i]);
            } else if (!blanks) {
                source.set("B" + row, 0.0);
            }
        }
        const PlotSpec spec =
            testing::parse_ok("[[layer]]\nmark = \"survival\"\naes = { time = \"A1:A6\", event = \"B1:B6\" }\n");
        ASSERT_EQ(spec.layers.size(), 1u);
        const DataFrame out = layer_data(spec, spec.layers.front(), source);
        expect_near(numbers(out, "x"), {0, 1, 3, 6, 2, 4, 5}, 0, blanks ? "blank cells" : "zeros");
        expect_near(numbers(out, "y"), {1, 5.0 / 6, 0.625, 0, 5.0 / 6, 0.625, 0.625}, 1e-15,
                    blanks ? "blank cells" : "zeros");
        expect_near(numbers(out, "is_censor"), {0, 0, 0, 0, 1, 1, 1}, 0);
    }
}

TEST(SurvivalStat, StepsBandsAndCensorMarks) {
    const DataFrame out = stat::apply(stat::KaplanMeier{}, km_frame({1, 2, 3}, {"1", "0", "yes"}));
    EXPECT_EQ(column_names(out), (Names{"x", "y", "ymin", "ymax", "is_censor"}));
    expect_near(numbers(out, "x"), {0, 1, 3, 2}, 0);
    expect_near(numbers(out, "y"), {1, 2.0 / 3, 0, 2.0 / 3}, 1e-15);
    expect_near(numbers(out, "is_censor"), {0, 0, 0, 1}, 0);
    const std::vector<double> lo = numbers(out, "ymin"), hi = numbers(out, "ymax");
    // Time 0: no error, no band. Time 3: an infinite error collapses it to S = 0.
    EXPECT_EQ(lo[0], 1.0);
    EXPECT_EQ(hi[0], 1.0);
    EXPECT_EQ(lo[2], 0.0);
    EXPECT_EQ(hi[2], 0.0);
    const double s = 2.0 / 3, se = s * std::sqrt(1.0 / 6.0), z = stat::normal_quantile(0.975);
    EXPECT_NEAR(lo[1], s * std::exp(-z * se / s), 1e-12);
    EXPECT_NEAR(hi[1], std::min(1.0, s * std::exp(z * se / s)), 1e-12);
    EXPECT_DOUBLE_EQ(lo[3], 2.0 / 3);

    // An extension row to the last time, then its censor mark.
    const DataFrame ext = stat::apply(stat::KaplanMeier{}, km_frame({1, 5}, {"death", "no"}));
    expect_near(numbers(ext, "x"), {0, 1, 5, 5}, 0);
    expect_near(numbers(ext, "y"), {1, 0.5, 0.5, 0.5}, 0);
    expect_near(numbers(ext, "is_censor"), {0, 0, 0, 1}, 0);

    // Unusable times are left out; two censorings at one time give one mark.
    const DataFrame skip =
        stat::apply(stat::KaplanMeier{}, km_frame({-1, kNaN, kInf, 2, 4, 4}, {"1", "1", "1", "1", "0", "0"}));
    expect_near(numbers(skip, "x"), {0, 2, 4, 4}, 0);
    expect_near(numbers(skip, "is_censor"), {0, 0, 0, 1}, 0);
}

TEST(SurvivalStat, EventTexts) {
    for (const char* yes : {" TRUE ", "Dead", "EVENT", "death", "yes", "2", "-1", "1e3", "inf", "nan", "NaN"}) {
        EXPECT_TRUE(stat::kaplan_meier::is_event_text(yes)) << yes;
    }
    for (const char* no : {"", "no", "0", "false", "n/a", "0.0", "-0", "1 2", "x1"}) {
        EXPECT_FALSE(stat::kaplan_meier::is_event_text(no)) << no;
    }
}

TEST(SurvivalStat, LogScaleBand) {
    stat::kaplan_meier::SurvivalCurveContext ctx;
    ctx.z = 1.96;
    stat::kaplan_meier::push_step(ctx, "g", 2, 0.5, 0.1);
    EXPECT_NEAR(ctx.ymin[0], 0.33785, 5e-6);
    EXPECT_NEAR(ctx.ymax[0], 0.73997, 5e-6);
    stat::kaplan_meier::push_step(ctx, "g", 3, 0.9, 0.2);
    EXPECT_EQ(ctx.ymax[1], 1.0);
    stat::kaplan_meier::push_step(ctx, std::nullopt, 4, 1.5, kInf);
    EXPECT_EQ(ctx.ymin[2], 1.0);
    stat::kaplan_meier::push_step(ctx, std::nullopt, 5, kNaN, 0.1);
    EXPECT_TRUE(std::isnan(ctx.ymax[3]));
    EXPECT_EQ(ctx.stroke, (Texts{"g", "g", std::nullopt, std::nullopt}));
}

TEST(SurvivalStat, GroupsAndUnchangedFrames) {
    const DataFrame mismatch = frame_of({{"time", number_column({1, 2, 3, 4, 5})}, {"event", text_column({"1", "1", "1", "1"})}});
    EXPECT_EQ(stat::apply(stat::KaplanMeier{}, mismatch), mismatch);
    const DataFrame negative = km_frame({-1, -2}, {"1", "1"});
    EXPECT_EQ(stat::apply(stat::KaplanMeier{}, negative), negative);
    const DataFrame no_event = frame_of({{"time", number_column({1})}});
    EXPECT_EQ(stat::apply(stat::KaplanMeier{}, no_event), no_event);

    DataFrame grouped = km_frame({1, 2, 3, 4}, {"1", "1", "0", "1"});
    grouped.insert("stroke", text_column({"b", std::nullopt, "b", "a"}));
    const DataFrame out = stat::apply(stat::KaplanMeier{}, grouped);
    EXPECT_EQ(column_names(out), (Names{"x", "y", "ymin", "ymax", "is_censor", "stroke"}));
    EXPECT_EQ(texts(out, "stroke"), (Texts{"b", "b", "b", "b", "", "", "a", "a"}));
    expect_near(numbers(out, "x"), {0, 1, 3, 3, 0, 2, 0, 4}, 0);
}

}  // namespace
}  // namespace plotdsl
