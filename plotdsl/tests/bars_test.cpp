/*
 * Checks the bar marks by exact pixel geometry: small frames go through the bar, stacked bar and
 * histogram builders, and the rects that come back are compared with numbers worked out by hand.
 * Many cases share one 400 by 200 panel on which an x unit is 100 pixels and a y unit is 20, so a
 * change to that panel shifts their expected values. Stacking and binning are checked first on the
 * frame they yield and then on the rects drawn from it, which follow the same placement rules as
 * plain bars.
 */
#include "plotdsl/marks/bars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/marks/histogram.h"
#include "plotdsl/marks/stacked_bar.h"
#include "plotdsl/stats/bin.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/nan_equal.h"

namespace plotdsl {
namespace {

using testing::cartesian;
using testing::frame_of;
using testing::group_of;
using testing::only_child;
using testing::row_role;

constexpr double kBarsNaN = std::numeric_limits<double>::quiet_NaN();

// The stroke "none" gives rects without a stroke, which is why the expected rects name only a fill
// and an opacity. The factor scales the closest x step: 0.9 of a 100 pixel step is 90.
BarParams bar_params(float width_factor = 0.9f) {
    BarParams p;
    p.fill = "#0072b2";
    p.stroke = "none";
    p.width_factor = width_factor;
    return p;
}

// Draws as layer 0 with neither tooltip template nor hover style; a test that needs those calls
// build itself.
std::vector<Primitive> bars(const DataFrame& data, const PanelFrame& panel, const BarParams& p = bar_params()) {
    return mark::bars::build(p, data, panel, 0, std::nullopt, std::nullopt);
}

// 100 pixels per x unit over [0, 4]; y over [0, 10] on 200 pixels.
const PanelFrame kBarsPanel = cartesian({0, 0, 400, 200}, 0, 4, 0, 10);

TEST(BarsMark, UnitWidthFromTheClosestConsecutiveStep) {
    // The expected width is the smallest usable step times 100 pixels times 0.9. In the third case
    // the NaN breaks the chain, so 3.5 and 2.5 do not form a step; only 1.5 to 3.5 counts, giving
    // 2 * 100 * 0.9 = 180.
    const struct {
        std::vector<double> xs;
        float width;
    } cases[] = {
        {{1, 1, 2}, 90},  // a zero step is left out
        {{3, 1, 2}, 90},  // steps 2 and 1 in row order, not sorted
        {{1.5, 3.5, kBarsNaN, 2.5}, 180},
        {{2, 2}, 90},     // no usable step: the domain's unit
    };
    for (const auto& c : cases) {
        const auto out = bars(frame_of({{"x", number_column(c.xs)}, {"y", number_column(std::vector<double>(c.xs.size(), 5))}}),
                              kBarsPanel);
        // Must stop the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(out.empty());
        // The last bar is read because it lies wholly inside the panel. In the third case the bar
        // at 3.5 would span 260 to 440 and is cut at 400, while the one at 2.5 spans 160 to 340
        // and keeps its full width.
        EXPECT_EQ(only_child<prim::Rect>(out.back()).width, c.width) << c.xs[0] << " " << c.xs[1];
    }
    // One row on the domain [-0.5, 0.5] covers 90 % of the panel.
    const auto one = bars(frame_of({{"x", number_column({0})}, {"y", number_column({5})}}),
                          cartesian({0, 0, 200, 100}, -0.5, 0.5, 0, 10));
    ASSERT_EQ(one.size(), 1u);
    // One x unit is 200 pixels here, so the bar is 180 wide and, centred on pixel 100, starts at
    // 10. The value 5 is half of the y domain, hence 50 down and 50 high.
    EXPECT_EQ(only_child<prim::Rect>(one[0]), (prim::Rect{.x = 10, .y = 50, .width = 180, .height = 50,
                                                          .fill = "#0072b2", .opacity = 1.0f}));
    // A domain of no width counts as one unit wide: the bar stays finite.
    const auto flat = bars(frame_of({{"x", number_column({3, 3})}, {"y", number_column({5, 5})}}),
                           cartesian({0, 0, 200, 100}, 3, 3, 0, 10));
    ASSERT_FALSE(flat.empty());
    EXPECT_TRUE(std::isfinite(only_child<prim::Rect>(flat.back()).width));
    // Both steps and span are zero, so the width comes from the assumed span of 1: 200 pixels *
    // 0.9.
    EXPECT_EQ(only_child<prim::Rect>(flat.back()).width, 180);
}

TEST(BarsMark, BaselineClippingAndEmptyBars) {
    // The bar stands on 0, not on the panel's lower y (here -2), and a
    // negative one hangs below 0; a domain above 0 bases them on its bottom
    // edge, one below 0 on its top edge.
    const PanelFrame below_zero = cartesian({0, 0, 400, 120}, 0, 4, -2, 10);
    // 120 pixels over 12 units make 10 pixels a unit and put 0 at pixel 100. The value 4 reaches
    // up to 60; -1 starts at 100 and reaches down to 110, so y is the upper edge for both signs.
    const auto rise = bars(frame_of({{"x", number_column({1, 2})}, {"y", number_column({4, -1})}}), below_zero);
    ASSERT_EQ(rise.size(), 2u);
    EXPECT_EQ(only_child<prim::Rect>(rise[0]).y, 60.0f);
    EXPECT_EQ(only_child<prim::Rect>(rise[0]).height, 40.0f);
    EXPECT_EQ(only_child<prim::Rect>(rise[1]).y, 100.0f);
    EXPECT_EQ(only_child<prim::Rect>(rise[1]).height, 10.0f);
    // At 20 pixels a unit the value 4 lies at 80, and the base is held at the panel's bottom, 120.
    const auto above = bars(frame_of({{"x", number_column({1})}, {"y", number_column({4})}}),
                            cartesian({0, 0, 400, 120}, 0, 4, 2, 8));
    EXPECT_EQ(only_child<prim::Rect>(above[0]).y, 80.0f);
    EXPECT_EQ(only_child<prim::Rect>(above[0]).height, 40.0f);
    // The mirrored case: -4 lies at pixel 40 and the base is held at the top edge, 0.
    const auto below = bars(frame_of({{"x", number_column({1})}, {"y", number_column({-4})}}),
                            cartesian({0, 0, 400, 120}, 0, 4, -8, -2));
    EXPECT_EQ(only_child<prim::Rect>(below[0]).y, 0.0f);
    EXPECT_EQ(only_child<prim::Rect>(below[0]).height, 40.0f);

    // The steps in row order are 4, 1, 6 and 8, so with a factor of 1 each bar is 100 pixels wide
    // before clipping. The last row has no x position: it adds no step and draws no bar.
    const DataFrame data = frame_of({{"x", number_column({0, 4, 3, 9, 1, kBarsNaN})},
                                     {"y", number_column({5, 20, 3, 5, 4, 1})},
                                     {"y_bottom", number_column({1, 2, 3, 1, kBarsNaN, 0})}});
    const auto out = bars(data, kBarsPanel, bar_params(1.0f));
    ASSERT_EQ(out.size(), 3u);
    // Cut at the left edge, at the right edge and at the top.
    EXPECT_EQ(only_child<prim::Rect>(out[0]), (prim::Rect{.x = 0, .y = 100, .width = 50, .height = 80,
                                                          .fill = "#0072b2", .opacity = 1.0f}));
    // The value 20 is beyond the domain, so the top is held at 0 while the bottom 2 stays at pixel
    // 160.
    EXPECT_EQ(only_child<prim::Rect>(out[1]), (prim::Rect{.x = 350, .y = 0, .width = 50, .height = 160,
                                                          .fill = "#0072b2", .opacity = 1.0f}));
    // A missing bottom is placed at the panel's corner, the bottom edge.
    EXPECT_EQ(group_of(out[2]).row_index, 4u);
    EXPECT_FLOAT_EQ(only_child<prim::Rect>(out[2]).height, 80.0f);
    // y = y_bottom (row 2) and the bar beyond the right edge (row 3) are not drawn.

    // A bar centred just outside the domain keeps its place and is cut.
    const auto outside = bars(frame_of({{"x", number_column({4.2, 3.2})}, {"y", number_column({5, 5})}}), kBarsPanel);
    ASSERT_EQ(outside.size(), 2u);
    // The centre is pixel 420 and the bar 90 wide, so it starts at 375 and 25 pixels remain
    // inside. The tolerance is for 4.2 and 3.2, which have no exact binary form.
    EXPECT_NEAR(only_child<prim::Rect>(outside[0]).x, 375, 1e-3);
    EXPECT_NEAR(only_child<prim::Rect>(outside[0]).width, 25, 1e-3);
}

TEST(BarsMark, ColoursTooltipsAndCounts) {
    // There is no "y" column, so the bar heights come from "count". The missing fill in row 1 and
    // the "none" stroke in row 0 test the two ways a row and the parameters combine.
    const DataFrame data = frame_of({{"x", number_column({1, 2})},
                                     {"count", number_column({3, 4})},
                                     {"fill", text_column({"#f00", std::nullopt})},
                                     {"stroke", text_column({"none", "#000"})}});
    BarParams p = bar_params();
    p.stroke = "#333";
    p.stroke_width = 2;
    p.opacity = 0.5f;
    HoverStyle hover;
    hover.color = "#00f";
    const auto out = mark::bars::build(p, data, kBarsPanel, 4, std::string("{x}: {count} ({density}) {y}"), hover);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(only_child<prim::Rect>(out[0]).fill, "#f00");
    // A row's "none" overrides the parameter stroke instead of falling back to it.
    EXPECT_FALSE(only_child<prim::Rect>(out[0]).stroke);
    EXPECT_EQ(only_child<prim::Rect>(out[1]).fill, "#0072b2");
    // The colour comes from the row, the width from the parameters.
    EXPECT_EQ(only_child<prim::Rect>(out[1]).stroke, (Stroke{"#000", std::nullopt, 2.0f}));
    EXPECT_EQ(only_child<prim::Rect>(out[1]).opacity, 0.5f);
    // With a "count" column, {count}, {density} and {y} all show the count.
    EXPECT_EQ(row_role(out[1]).tooltip, "2: 4 (4) 4");
    EXPECT_EQ(row_role(out[1]).hover, hover);
    EXPECT_EQ(group_of(out[1]).layer_index, 4u);
    // Each bar has its own serial, so two bars of one layer can be told apart on hover.
    EXPECT_NE(group_of(out[0]).hover_serial, group_of(out[1]).hover_serial);
    // Without "count" the count placeholders stay.
    const auto plain = mark::bars::build(p, frame_of({{"x", number_column({1})}, {"y", number_column({3})}}), kBarsPanel,
                                         0, std::string("{y} {count}"), std::nullopt);
    EXPECT_EQ(row_role(plain[0]).tooltip, "3 {count}");
    // With neither "y" nor "count" there is no height to draw, and the result is empty.
    EXPECT_TRUE(bars(frame_of({{"x", number_column({1})}}), kBarsPanel).empty());
}

TEST(StackedBars, StacksGroupsPerX) {
    // The two A rows at x = 1 are there to be summed, 2 + 1 = 3, before B is stacked on them from
    // 3 to 6. The "g" column must not reach the result.
    const DataFrame data = frame_of({{"x", number_column({1, 1, 1, 2})},
                                     {"g", number_column({0, 0, 0, 0})},
                                     {"fill", text_column({"A", "B", "A", "B"})},
                                     {"y", number_column({2, 3, 1, 4})}});
    const auto stacked = mark::stacked_bar::stack_rows(data);
    ASSERT_TRUE(stacked);
    ASSERT_EQ(stacked->columns.size(), 4u);
    EXPECT_EQ(stacked->columns[3].first, "fill");
    EXPECT_EQ(stacked->row_count, 4u);
    // The result has a row for each pair of x and group, even for (2, A), which no input row has;
    // it gets the sum 0.
    expect_numbers(*stacked->find("x")->numbers(), {1, 1, 2, 2});
    expect_numbers(*stacked->find("y_bottom")->numbers(), {0, 3, 0, 0});
    expect_numbers(*stacked->find("y")->numbers(), {3, 6, 0, 4});
    EXPECT_EQ(*stacked->find("fill")->texts(), (DataColumn::Texts{"A", "B", "A", "B"}));

    StackedBarParams p;
    p.fill = "#999";
    p.stroke = "none";
    const auto out = mark::stacked_bar::build(p, data, kBarsPanel, 0, std::nullopt, std::nullopt);
    // (2, A) has no height and is not drawn; row indices are stacked rows.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(group_of(out[2]).row_index, 3u);
    EXPECT_EQ(only_child<prim::Rect>(out[1]).fill, "B");
    // B spans 3 to 6, and at 20 pixels a unit its top is 200 - 120 = 80 and its height 60.
    EXPECT_EQ(only_child<prim::Rect>(out[1]).y, 80.0f);
    EXPECT_EQ(only_child<prim::Rect>(out[1]).height, 60.0f);
}

TEST(StackedBars, MissingGroupsTextXAndNoGroups) {
    // A row without a group sums under the empty text, which no row names.
    const DataFrame missing = frame_of({{"x", text_column({"a", "a", "b"})},
                                        {"y", number_column({1, 5, 2})},
                                        {"group", text_column({"g", std::nullopt, "g"})}});
    const auto stacked = mark::stacked_bar::stack_rows(missing);
    // Text x values become positions, "a" at 0 and "b" at 1. The 5 of the row without a group
    // appears in no stacked row, so the heights stay 1 and 2.
    expect_numbers(*stacked->find("x")->numbers(), {0, 1});
    expect_numbers(*stacked->find("y")->numbers(), {1, 2});

    // Negative values stack down from zero on their own, positive ones up
    // from it, so no segment covers another: here n would otherwise hang
    // from 4 over the whole of p.
    const auto negative = mark::stacked_bar::stack_rows(frame_of(
        {{"x", number_column({1, 1, 1, 1})},
         {"y", number_column({4, -6, 2, -1})},
         {"fill", text_column({"p", "n", "q", "m"})}}));
    // y_bottom is the end nearer zero and y the far end, so y is the smaller of the two for a
    // negative segment: m runs from -6 to -7.
    expect_numbers(*negative->find("y_bottom")->numbers(), {0, 0, 4, -6});
    expect_numbers(*negative->find("y")->numbers(), {4, -6, 6, -7});

    // Without fill and group the mark draws plain bars.
    const DataFrame plain = frame_of({{"x", number_column({1, 2})}, {"y", number_column({3, 4})}});
    StackedBarParams p;
    p.fill = "#0072b2";
    p.stroke = "none";
    const auto a = mark::stacked_bar::build(p, plain, kBarsPanel, 0, std::nullopt, std::nullopt);
    // The rects can only match if the width factor and opacity that StackedBarParams has by
    // default agree with those of bar_params.
    const auto b = bars(plain, kBarsPanel);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(only_child<prim::Rect>(a[i]), only_child<prim::Rect>(b[i]));
    // A missing y column and a frame without rows both give no stacked frame at all, not an empty
    // one.
    EXPECT_FALSE(mark::stacked_bar::stack_rows(frame_of({{"x", number_column({1})}})));
    EXPECT_FALSE(mark::stacked_bar::stack_rows(frame_of({{"x", number_column({})}, {"y", number_column({})}})));
}

TEST(StatBin, Bins) {
    // The range 0 to 4 is cut into four bins of width 1, with x as the bin centre. The last bin
    // also takes its upper edge, so 3 and 4 share it. The "y" column is dropped.
    const DataFrame four = stat_bin(4, frame_of({{"x", number_column({0, 1, 2, 3, 4})}, {"y", number_column({9})}}));
    ASSERT_EQ(four.columns.size(), 3u);
    EXPECT_EQ(four.columns[0].first, "x");
    EXPECT_EQ(four.columns[1].first, "count");
    EXPECT_EQ(four.columns[2].first, "width");
    EXPECT_EQ(four.row_count, 4u);
    expect_numbers(*four.find("x")->numbers(), {0.5, 1.5, 2.5, 3.5});
    expect_numbers(*four.find("count")->numbers(), {1, 1, 1, 2});
    expect_numbers(*four.find("width")->numbers(), {1, 1, 1, 1});

    // Equal values have no range to divide, so they give one bin of width 1 centred on the value,
    // whatever count was asked for. The NaN is not counted.
    const DataFrame equal = stat_bin(10, frame_of({{"x", number_column({7, 7, kBarsNaN, 7})}}));
    expect_numbers(*equal.find("x")->numbers(), {7});
    expect_numbers(*equal.find("count")->numbers(), {3});
    expect_numbers(*equal.find("width")->numbers(), {1});

    // A request for 0 bins is treated as 1: the bin covers 0 to 2 with its centre at 1.
    const DataFrame zero = stat_bin(0, frame_of({{"x", number_column({0, 1, 2})}}));
    expect_numbers(*zero.find("count")->numbers(), {3});
    expect_numbers(*zero.find("x")->numbers(), {1});
    expect_numbers(*zero.find("width")->numbers(), {2});

    // An x column without numbers gives an empty frame, whereas a frame without x comes back
    // unchanged.
    EXPECT_EQ(stat_bin(5, frame_of({{"x", text_column({"a", std::nullopt})}})), DataFrame{});
    const DataFrame no_x = frame_of({{"y", number_column({1, 2})}});
    EXPECT_EQ(stat_bin(5, no_x), no_x);

    // Empty bins are kept.
    const DataFrame gaps = stat_bin(3, frame_of({{"x", number_column({0, 3, 3})}}));
    expect_numbers(*gaps.find("count")->numbers(), {1, 0, 2});
}

TEST(StatBin, HugeBinCountsAreCapped) {
    // The cap must apply before anything is sized by the bin count. The smallest value still lands
    // in the first bin and the largest in the last.
    const DataFrame capped = stat_bin(1000000000000000000ull, frame_of({{"x", number_column({0, 1})}}));
    EXPECT_EQ(capped.row_count, kMaxBins);
    const auto& counts = *capped.find("count")->numbers();
    EXPECT_EQ(counts.front(), 1);
    EXPECT_EQ(counts.back(), 1);
    EXPECT_EQ(capped.find("width")->numbers()->front(), 1.0 / static_cast<double>(kMaxBins));
}

TEST(HistogramMark, BinsDrawnAsBarsWithAGap) {
    HistogramParams p;
    p.fill = "#0072b2";
    p.stroke = "none";
    p.bins = 4;
    const DataFrame data = frame_of({{"x", number_column({0, 1, 2, 3, 4})}});
    // Bins 1 unit wide on a panel of 100 pixels per unit.
    const auto out = mark::histogram::build(p, data, kBarsPanel, 0, std::string("{count}"), std::nullopt);
    ASSERT_EQ(out.size(), 4u);
    // The default gap takes 1 pixel from the 100 pixel bin, half on each side, hence the start at
    // 0.5 and the width 99.
    EXPECT_EQ(only_child<prim::Rect>(out[0]), (prim::Rect{.x = 0.5f, .y = 180, .width = 99, .height = 20,
                                                          .fill = "#0072b2", .opacity = 1.0f}));
    EXPECT_EQ(only_child<prim::Rect>(out[3]).height, 40.0f);
    EXPECT_EQ(row_role(out[3]).tooltip, "2");
    p.gap = 0;
    const auto touching = mark::histogram::build(p, data, kBarsPanel, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(only_child<prim::Rect>(touching[0]).x + only_child<prim::Rect>(touching[0]).width,
              only_child<prim::Rect>(touching[1]).x);
    EXPECT_TRUE(mark::histogram::build(p, frame_of({{"x", text_column({"a"})}}), kBarsPanel, 0, std::nullopt, std::nullopt)
                    .empty());
}

TEST(BarsMark, LogAxisOverZeroDrawsNoNonFiniteRect) {
    PanelFrame log_y = kBarsPanel;
    log_y.y_transform = AxisTransform::Log10;
    // Log10 of 0 is minus infinity, so no finite pixel can be worked out against this lower bound;
    // the rows are dropped although their own values are valid.
    log_y.y_min = -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(bars(frame_of({{"x", number_column({1, 2})}, {"y", number_column({10, 100})}}), log_y).empty());
}

}  // namespace
}  // namespace plotdsl
