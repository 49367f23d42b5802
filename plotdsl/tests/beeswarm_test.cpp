// Beeswarm placement and drawing on a 400 x 300 panel.
#include "plotdsl/marks/beeswarm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "plotdsl/tests/mark_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;

constexpr double kBeeswarmNaN = std::numeric_limits<double>::quiet_NaN();
// Three category columns at x pixels 66.67, 200 and 333.33; y [0, 300] is
// one pixel per unit.
const PanelFrame kBeeswarmPanel = cartesian({0, 0, 400, 300}, -0.5, 2.5, 0, 300);

// The placement as first written: every candidate against every placed
// point of the group.
std::vector<float> place_against_all(const std::vector<float>& ys, float step, float distance) {
    std::vector<float> offsets;
    for (std::size_t i = 0; i < ys.size(); ++i) {
        float chosen = 20.0f * step;
        for (int k = 0; k < 40; ++k) {
            const float c = k == 0 ? 0.0f
                            : k % 2 == 1 ? static_cast<float>((k + 1) / 2) * step
                                         : -static_cast<float>(k / 2) * step;
            bool free = true;
            for (std::size_t j = 0; j < i && free; ++j) {
                const float dx = c - offsets[j];
                const float dy = ys[i] - ys[j];
                free = std::sqrt(dx * dx + dy * dy) >= distance;
            }
            if (free) {
                chosen = c;
                break;
            }
        }
        offsets.push_back(chosen);
    }
    return offsets;
}

BeeswarmParams defaults() {
    BeeswarmParams p;
    p.fill = "#4477aa";
    p.stroke = "none";
    return p;
}

std::vector<float> offsets_of(const std::vector<Primitive>& out, float column) {
    std::vector<float> offsets;
    for (const auto& p : out) offsets.push_back(as<prim::Circle>(p).cx - column);
    return offsets;
}

TEST(BeeswarmPlace, DefaultStepsAndTheFallback) {
    // Defaults: step 4.5, distance 6, fallback 90.
    EXPECT_EQ(mark::beeswarm::place({100, 100, 100}, 4.5f, 6.0f), (std::vector<float>{0, 9, -9}));
    EXPECT_EQ(mark::beeswarm::place({100, 100, 40}, 4.5f, 6.0f), (std::vector<float>{0, 9, 0}));
    std::vector<float> expected = {0};
    for (int m = 1; m <= 9; ++m) {
        expected.push_back(9.0f * m);
        expected.push_back(-9.0f * m);
    }
    expected.push_back(90);
    expected.push_back(90);  // no free candidate: the fallback, on the twentieth
    EXPECT_EQ(mark::beeswarm::place(std::vector<float>(21, 100.0f), 4.5f, 6.0f), expected);
    // A NaN pixel collides with everything after it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(mark::beeswarm::place({nan, 10, 200}, 4.5f, 6.0f), (std::vector<float>{0, 90, 90}));
    EXPECT_EQ(mark::beeswarm::place({10, nan}, 4.5f, 6.0f), (std::vector<float>{0, 90}));
}

TEST(BeeswarmPlace, NearestNeighboursGiveThePlacementOfTheFullComparison) {
    std::mt19937 random(115);
    for (int round = 0; round < 6; ++round) {
        std::vector<float> ys(2000);
        // Dense values with many repeats, ascending data (descending
        // pixels) and, every other round, ascending pixels.
        std::uniform_int_distribution<int> value(0, 400 + round * 300);
        for (float& y : ys) y = static_cast<float>(value(random)) * 0.25f;
        std::sort(ys.begin(), ys.end(), [&](float a, float b) { return round % 2 ? a < b : a > b; });
        // Spacings below, at and above the marker size.
        const float step = (round % 3 == 0 ? 0.3f : round % 3 == 1 ? 1.0f : 1.5f) * (2.0f + round);
        const float distance = 2.0f * (2.0f + round);
        EXPECT_EQ(mark::beeswarm::place(ys, step, distance), place_against_all(ys, step, distance)) << round;
    }
}

TEST(BeeswarmMark, ColumnsByFirstAppearance) {
    // "na" and "None" are left out and take no column; B, A, C keep 0, 1, 2.
    const DataFrame data = frame_of({{"x", text_column({"B", "na", "A", "None", "B", "C", "c", ""})},
                                     {"y", number_column({10, 20, 30, 40, 10, 50, 60, 70})}});
    const auto out = mark::beeswarm::build(defaults(), data, kBeeswarmPanel);
    // "c" is a fourth category, beyond the domain: pinned to the edge.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_FLOAT_EQ(as<prim::Circle>(out[4]).cx, 400);
    const float columns[] = {400.0f / 6, 400.0f / 6, 200, 400.0f * 5 / 6};
    const float offsets[] = {0, 9, 0, 0};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(as<prim::Circle>(out[k]).cx, columns[k] + offsets[k]) << k;
    EXPECT_FLOAT_EQ(as<prim::Circle>(out[3]).cy, 300 - 50);
}

TEST(BeeswarmMark, AllNaNCategoryKeepsItsColumn) {
    const DataFrame data = frame_of({{"x", text_column({"A", "B", "C"})}, {"y", number_column({5, kBeeswarmNaN, 5})}});
    const auto out = mark::beeswarm::build(defaults(), data, kBeeswarmPanel);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(as<prim::Circle>(out[1]).cx, 400.0f * 5 / 6);
}

TEST(BeeswarmMark, AscendingWithinAColumnAndPerRowStyle) {
    const DataFrame data = frame_of({{"x", text_column({"A", "A", "A"})},
                                     {"y", number_column({100, 50, 100})},
                                     {"fill", text_column({"#111111", std::nullopt, "#333333"})},
                                     {"shape", text_column({std::nullopt, "square", "circle"})}});
    BeeswarmParams p = defaults();
    p.stroke = "#000000";
    p.stroke_width = 2;
    const auto out = mark::beeswarm::build(p, data, kBeeswarmPanel);
    ASSERT_EQ(out.size(), 3u);
    // y 50 first (a square, the parameter fill), then the two at 100.
    const auto& square = as<prim::Rect>(out[0]);
    EXPECT_EQ(square.fill, "#4477aa");
    EXPECT_EQ(square.stroke->width, 2.0f);
    EXPECT_EQ(as<prim::Circle>(out[1]).fill, "#111111");
    const auto placed = offsets_of({out[1], out[2]}, 400.0f / 6);
    EXPECT_NEAR(placed[0], 0, 1e-4);
    EXPECT_NEAR(placed[1], 9, 1e-4);
    EXPECT_FALSE(as<prim::Circle>(mark::beeswarm::build(defaults(), data, kBeeswarmPanel)[1]).stroke);
    EXPECT_TRUE(mark::beeswarm::build(defaults(), frame_of({{"x", text_column({})}, {"y", number_column({})}}), kBeeswarmPanel)
                    .empty());
}

}  // namespace
}  // namespace plotdsl
