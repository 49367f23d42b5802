/*
 * Checks the marks that draw an interval from ymin to ymax. The per-mark tests turn a short layer
 * text into a parameter struct through params_of, pass it to the mark's build with a data frame
 * and a panel, and compare primitives by index, so the order of a row's shapes is part of what is
 * checked. The shared panel and rows have round numbers, which lets pixel positions be worked out
 * by hand.
 */
#include "plotdsl/marks/errorbar.h"

#include <gtest/gtest.h>

#include <limits>

#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::as;
using testing::cartesian;
using testing::frame_of;
using testing::parse_layer;

constexpr double kIntervalNaN = std::numeric_limits<double>::quiet_NaN();

// 100 pixels per x unit; y over [0, 10] on 100 pixels.
const PanelFrame kIntervalPanel = cartesian({0, 0, 300, 100}, 0, 3, 0, 10);

// The return type follows from read, so one helper serves all three parameter structs. The text in
// lines lands inside the layer table after the mark key.
template <class Read>
auto params_of(const std::string& mark, const std::string& lines, Read read) {
    const LayerSpec layer = parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
    const PlotStyle style;
    return read(layer, resolve_layer_style(layer, style, 0));
}

// A y value v falls at pixel 100 - 10 * v, so the first row runs from 80 to 20 at x pixel 100. The
// NaN leaves two drawable rows for the counts below.
const DataFrame kRows = frame_of({{"x", number_column({1, 2, 2.5})},
                                  {"y", number_column({5, 4, 1})},
                                  {"ymin", number_column({2, 3, 0})},
                                  {"ymax", number_column({8, 6, kIntervalNaN})}});

TEST(ErrorbarMark, LinesAndCaps) {
    const ErrorbarParams p = params_of("errorbar", "", mark::errorbar::read_params);
    EXPECT_EQ(p, (ErrorbarParams{"#0072b2", std::nullopt, 1.0f, 1.5f, 0.3f}));
    const auto out = mark::errorbar::build(p, kRows, kIntervalPanel);
    // The row with a NaN ymax draws nothing.
    ASSERT_EQ(out.size(), 6u);
    const Stroke stroke{"#0072b2", std::nullopt, 1.5f};
    EXPECT_EQ(as<prim::Line>(out[0]), (prim::Line{.x1 = 100, .y1 = 80, .x2 = 100, .y2 = 20, .stroke = stroke}));
    // Caps of 0.3 units: 30 pixels, 15 each side.
    EXPECT_EQ(as<prim::Line>(out[1]), (prim::Line{.x1 = 85, .y1 = 80, .x2 = 115, .y2 = 80, .stroke = stroke}));
    EXPECT_EQ(as<prim::Line>(out[2]), (prim::Line{.x1 = 85, .y1 = 20, .x2 = 115, .y2 = 20, .stroke = stroke}));
    // Each row gives three lines, so index 3 opens the second row, whose x of 2 lies at pixel 200.
    EXPECT_EQ(as<prim::Line>(out[3]).x1, 200.0f);

    // Dashes reach all three lines; a capitalised name is no line type.
    const auto dashed = mark::errorbar::build(params_of("errorbar", "linetype = \"dashed\"\n", mark::errorbar::read_params),
                                              kRows, kIntervalPanel);
    for (const Primitive& line : dashed) EXPECT_EQ(as<prim::Line>(line).stroke.dash, (std::vector<float>{6, 3}));
    EXPECT_EQ(params_of("errorbar", "linetype = \"Dashed\"\n", mark::errorbar::read_params).dash, std::nullopt);
    // With no ymax column the build returns an empty list.
    EXPECT_TRUE(mark::errorbar::build(p, frame_of({{"x", number_column({1})}, {"ymin", number_column({1})}}), kIntervalPanel)
                    .empty());
}

TEST(ErrorbarMark, LinerangeCapsHaveNoLength) {
    const ErrorbarParams p = params_of("linerange", "cap_width = 0.5\n", mark::errorbar::read_params);
    // The errorbar reader also serves linerange and forces the cap width to zero, although the
    // layer asks for 0.5. The caps are still emitted, as lines whose ends meet, so a row keeps its
    // three lines.
    EXPECT_EQ(p.cap_width, 0.0f);
    const auto out = mark::errorbar::build(p, kRows, kIntervalPanel);
    ASSERT_EQ(out.size(), 6u);
    const auto& cap = as<prim::Line>(out[1]);
    EXPECT_EQ(cap.x1, cap.x2);
    EXPECT_EQ(cap.x1, 100.0f);
}

TEST(CrossbarMark, BoxAndMiddleLine) {
    const CrossbarParams defaults = params_of("crossbar", "", mark::crossbar::read_params);
    EXPECT_EQ(defaults.stroke, "none");
    EXPECT_EQ(defaults.width, 0.8f);
    // ymin above ymax on screen: the box still starts at the smaller pixel.
    const DataFrame flipped = frame_of({{"x", number_column({1})},
                                        {"y", number_column({5})},
                                        {"ymin", number_column({8})},
                                        {"ymax", number_column({2})}});
    // The width of 0.8 units is 80 pixels around 100, hence 60 to 140. ymin 8 falls at pixel 20
    // and ymax 2 at 80, so the height is 60.
    const auto out = mark::crossbar::build(defaults, flipped, kIntervalPanel);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(as<prim::Rect>(out[0]), (prim::Rect{.x = 60, .y = 20, .width = 80, .height = 60, .radius = 0,
                                                  .fill = "#0072b2", .opacity = 1.0f}));
    EXPECT_EQ(as<prim::Line>(out[1]),
              (prim::Line{.x1 = 60, .y1 = 50, .x2 = 140, .y2 = 50, .stroke = Stroke{"#333333", std::nullopt, 1.5f}}));

    const CrossbarParams black =
        params_of("crossbar", "stroke = \"#000000\"\nstroke_width = 0.5\n", mark::crossbar::read_params);
    const auto outlined = mark::crossbar::build(black, flipped, kIntervalPanel);
    // stroke_width reaches only the outline of the box; the middle line takes the new colour but
    // keeps its width of 1.5.
    EXPECT_EQ(as<prim::Rect>(outlined[0]).stroke, (Stroke{"#000000", std::nullopt, 0.5f}));
    EXPECT_EQ(as<prim::Line>(outlined[1]).stroke, (Stroke{"#000000", std::nullopt, 1.5f}));
    EXPECT_EQ(mark::crossbar::build(black, kRows, kIntervalPanel).size(), 4u);
}

TEST(PointrangeMark, IntervalAndPoint) {
    const PointrangeParams p =
        params_of("pointrange", "stroke = \"none\"\nlinewidth = 3\nshape = \"square\"\n", mark::pointrange::read_params);
    EXPECT_EQ(p.stroke_width, 3.0f);
    const auto out = mark::pointrange::build(p, kRows, kIntervalPanel);
    ASSERT_EQ(out.size(), 4u);
    // The interval keeps the text "none" as its colour; the point has no outline.
    EXPECT_EQ(as<prim::Line>(out[0]), (prim::Line{.x1 = 100, .y1 = 80, .x2 = 100, .y2 = 20,
                                                  .stroke = Stroke{"none", std::nullopt, 3.0f}}));
    // A square of side 6 centred on pixel (100, 50) has its corner at (97, 47).
    EXPECT_EQ(as<prim::Rect>(out[1]), (prim::Rect{.x = 97, .y = 47, .width = 6, .height = 6,
                                                  .fill = "#0072b2", .opacity = 1.0f}));
    const PointrangeParams outlined = params_of("pointrange", "stroke = \"#123\"\n", mark::pointrange::read_params);
    EXPECT_EQ(outlined.stroke_width, 1.5f);
    EXPECT_EQ(as<prim::Circle>(mark::pointrange::build(outlined, kRows, kIntervalPanel)[1]).stroke,
              (Stroke{"#123", std::nullopt, 1.5f}));
}

TEST(IntervalMarks, LogAxisOverZeroDrawsNoNonFiniteLine) {
    // A copy, because the other tests need the shared panel linear. The last check draws the same
    // rows with default parameters on that panel, which shows that the empty results come from the
    // axis and not from the data.
    PanelFrame log_y = kIntervalPanel;
    log_y.y_transform = AxisTransform::Log10;
    log_y.y_min = -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(mark::errorbar::build(ErrorbarParams{}, kRows, log_y).empty());
    EXPECT_TRUE(mark::crossbar::build(CrossbarParams{}, kRows, log_y).empty());
    EXPECT_TRUE(mark::pointrange::build(PointrangeParams{}, kRows, log_y).empty());
    EXPECT_EQ(mark::errorbar::build(ErrorbarParams{}, kRows, kIntervalPanel).size(), 6u);
}

}  // namespace
}  // namespace plotdsl
