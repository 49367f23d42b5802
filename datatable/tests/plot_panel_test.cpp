// The single panel over typed cells: margins reserved for tick labels,
// rotated categories and secondary axes, the axes switch of pie plots, map
// ticks and category ticks by row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "datatable/tests/plot_sheet.h"
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/panel.h"

namespace datatable::testing {
namespace {

using namespace plotdsl;

// The pipeline's data of the visible layers, before category colours.
std::vector<DataFrame> visible_data(const PlotSpec& spec, const DataSource& source) {
    std::vector<DataFrame> out;
    for (const LayerSpec& layer : spec.layers) {
        // A hidden layer is left out altogether, so its values cannot widen an axis or add
        // categories to the layout under test.
        if (!layer.hidden) out.push_back(layer_data(spec, layer, source));
    }
    return out;
}

PanelLayout layout_of(const PlotSheet& sheet, const PlotSpec& spec) {
    // Runs only the layout step, with the default style, so that tests can check margins, ticks
    // and axis ranges as numbers and need not work them out from drawn shapes.
    const SheetPlotSource source = sheet.source();
    return panel_layout(spec, PlotStyle{}, 0.0f, visible_data(spec, source));
}

bool has_axis_group(const BuiltPlot& plot) {
    for (const auto* g : all_of_kind<prim::Group>(plot.primitives)) {
        // The role is optional. Comparing whole optionals makes a group without a role simply
        // unequal, with no need to test for a value first.
        if (g->role == std::optional<GroupRole>(GroupRole{StructuralRole::Axis})) return true;
        if (g->role == std::optional<GroupRole>(GroupRole{StructuralRole::Grid})) return true;
    }
    return false;
}

TEST(TypedPanel, PieOnlyPlotDrawsNoGridAxesOrTitles) {
    PlotSheet sheet;
    sheet.column('A', {"a", "b", "c"});
    sheet.column('B', {"1", "2", "3"});
    PlotSpec spec = sheet.parse(R"(
[plot]
x_label = "Kind"
y_label = "Count"
[[layer]]
mark = "pie"
aes = { x = "A1:A3", y = "B1:B3" }
)");
    // The document does set both axis titles, so their absence shows that the pie suppresses them.
    const BuiltPlot plot = sheet.build(spec);
    EXPECT_FALSE(has_axis_group(plot));
    EXPECT_EQ(find_text(plot, "Kind"), nullptr);
    EXPECT_EQ(find_text(plot, "Count"), nullptr);
    const PanelLayout layout = layout_of(sheet, spec);
    EXPECT_TRUE(layout.non_cartesian);
    // The y column holds numbers, yet no tick label takes up width, and the frame below runs from
    // 0 to 1 instead of over the data.
    EXPECT_EQ(layout.y_label_width, 0u);
    EXPECT_EQ(layout.frame.x_min, 0.0);
    EXPECT_EQ(layout.frame.y_max, 1.0);
    // The margins stay: 50 on the left plus the y title's band.
    EXPECT_FLOAT_EQ(layout.frame.rect.left, 50.0f + 1.8f * spec.font_size);
}

TEST(TypedPanel, LeftMarginFitsFourCharacterTickLabels) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2", "3"});
    sheet.column('B', {"1000", "2000", "3000"});
    PlotSpec spec = sheet.parse(R"(
[[layer]]
mark = "points"
aes = { x = "A1:A3", y = "B1:B3" }
)");
    spec.font_size = 12.0f;
    // Small insets, so that the left margin comes from the tick labels and not from the wide
    // default.
    spec.frame_insets = {5.0f, 5.0f, 5.0f, 5.0f};
    const PanelLayout layout = layout_of(sheet, spec);
    // The widest label counts, here "1000" or its like with 4 characters. At 0.55 of font size 12
    // a character takes 6.6, so the labels take 26.4; with the inset of 5 and a space of 4 that
    // makes 35.4.
    EXPECT_EQ(layout.y_label_width, 4u);
    EXPECT_NEAR(layout.frame.rect.left, 35.4f, 1e-4);
}

TEST(TypedPanel, TenLongCategoriesReserveRoomAndTurnTheirLabels) {
    PlotSheet sheet;
    std::vector<std::string> names, values;
    for (int i = 0; i < 10; ++i) {
        // Numbers 10 to 19 keep the names equally long, so the longest label is known exactly.
        names.push_back("category_0" + std::to_string(10 + i));  // 12 bytes
        values.push_back(std::to_string(i + 1));
    }
    sheet.column('A', names);
    sheet.column('B', values);
    PlotSpec spec = sheet.parse(R"(
[[layer]]
mark = "bars"
aes = { x = "A1:A10", y = "B1:B10" }
)");
    spec.font_size = 12.0f;
    spec.frame_insets = {5.0f, 5.0f, 5.0f, 5.0f};
    const PanelLayout layout = layout_of(sheet, spec);
    // Twelve bytes at 6.6 each are 79.2 long. Turned by 45 degrees, such a label needs 79.2 *
    // 0.7071, about 56, of height.
    EXPECT_NEAR(layout.rotated_room, 0.70710677f * 79.2f, 1e-3);
    EXPECT_NEAR(layout.rotated_room, 56.0f, 0.01);
    EXPECT_TRUE(layout.x_categories);
    // The layout only reserves the room; the finished plot has to show that the labels really are
    // turned.
    const BuiltPlot plot = sheet.build(spec);
    const auto* label = find_text(plot, "category_010");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rotation, std::optional<float>(-45.0f));
}

TEST(TypedPanel, SecondaryAxesTakeBandsOnTheirSides) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2", "3"});
    sheet.column('B', {"3", "10", "17"});
    PlotSpec spec = sheet.parse(R"(
[[layer]]
mark = "line"
aes = { x = "A1:A3", y = "B1:B3" }
)");
    spec.font_size = 12.0f;
    // No layer is drawn against these axes, and they still take their bands. Two go right and one
    // left, so that both sides are covered.
    for (auto [index, position, label] : {std::tuple{2u, "right", "Second"}, std::tuple{3u, "right", "Third"},
                                          std::tuple{4u, "left", "Fourth"}}) {
        ExtraAxisSpec axis;
        axis.index = index;
        axis.position = position;
        axis.label = label;
        spec.extra_y_axes.push_back(axis);
    }
    const PanelLayout layout = layout_of(sheet, spec);
    const PanelRect& rect = layout.frame.rect;
    // Each right axis takes 5.8 times the font size. Two of them take 139.2, which leaves the
    // panel's right edge at 600 - 52 - 139.2 = 408.8.
    EXPECT_NEAR(rect.right(), 600.0f - 52.0f - 11.6f * 12.0f, 1e-3);
    const BuiltPlot plot = sheet.build(spec);
    const auto* second = find_text(plot, "Second");
    const auto* third = find_text(plot, "Third");
    const auto* fourth = find_text(plot, "Fourth");
    ASSERT_TRUE(second && third && fourth);
    // Axes on the same side stack outwards in their order, one band of 69.6 apart.
    EXPECT_NEAR(third->x - second->x, 5.8f * 12.0f, 1e-3);
    // The titles turn in opposite directions on the two sides.
    EXPECT_EQ(second->rotation, std::optional<float>(90.0f));
    EXPECT_EQ(fourth->rotation, std::optional<float>(-90.0f));
    EXPECT_LT(fourth->x, rect.left);
}

TEST(TypedPanel, BarsOnASecondaryAxisStartAtZero) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2", "3"});
    sheet.column('B', {"3", "10", "17"});
    const std::string doc = R"(
[[layer]]
mark = "bars"
y_axis = 2
aes = { x = "A1:A3", y = "B1:B3" }
)";
    struct Case { std::optional<NumberPair> limits; double lo, hi; };
    // Without limits the bars pull the lower end to 0, and 5 % of the range 0 to 17 is added on
    // top: 17 + 0.85 = 17.85. Padding the data's own span of 14 would give 17.7. Given limits are
    // taken as they are, with no padding.
    for (const Case& c : {Case{std::nullopt, 0.0, 17.85}, Case{NumberPair{0.0, 20.0}, 0.0, 20.0}}) {
        PlotSpec spec = sheet.parse(doc);
        // The index is left at its default, which is the 2 that the layer's y_axis names.
        ExtraAxisSpec axis;
        axis.limits = c.limits;
        spec.extra_y_axes.push_back(axis);
        const PanelLayout layout = layout_of(sheet, spec);
        ASSERT_EQ(layout.secondary.count(2), 1u);
        EXPECT_DOUBLE_EQ(layout.secondary.at(2).y_min, c.lo);
        EXPECT_NEAR(layout.secondary.at(2).y_max, c.hi, 1e-12);
    }
}

// The padding would reach below zero (10 - 49.5): the lower end comes from
// the data's own extent, 5 % of its span in log units below log10(10).
TEST(TypedPanel, LogSecondaryAxisTakesItsLowerEndFromTheDataWherePaddingPassesZero) {
    PlotSheet sheet;
    sheet.column('A', {"1", "2", "3"});
    sheet.column('B', {"10", "100", "1000"});
    PlotSpec spec = sheet.parse(R"(
[[layer]]
mark = "line"
y_axis = 2
aes = { x = "A1:A3", y = "B1:B3" }
)");
    // The log scale is given for the plot's y, and the secondary axis has to follow it. Its range
    // is therefore held in log10 units.
    spec.scales.push_back(scale::YLog10{});
    spec.extra_y_axes.push_back(ExtraAxisSpec{});
    const PanelLayout layout = layout_of(sheet, spec);
    const PanelFrame& y2 = layout.secondary.at(2);
    // The data run from log10(10) = 1 to log10(1000) = 3, so the lower end is 1 - 0.1 = 0.9.
    EXPECT_NEAR(y2.y_min, 1.0 - 0.05 * 2.0, 1e-12);
    // The upper end is still padded in plain units before the logarithm: 1000 + 0.05 * 990 =
    // 1049.5.
    EXPECT_NEAR(y2.y_max, std::log10(1049.5), 1e-12);
    EXPECT_EQ(y2.y_transform, AxisTransform::Log10);
}

TEST(TypedPanel, MapPanelTakesDegreeTicksEvenOverTextX) {
    PlotSheet sheet;
    sheet.column('A', {"a", "b"});
    sheet.column('B', {"1", "2"});
    // Text in x would normally make category ticks, so this data shows which of the two rules
    // wins.
    PlotSpec spec = sheet.parse(R"(
[coord_geo]
region = "world"
[[layer]]
mark = "points"
aes = { x = "A1:A2", y = "B1:B2" }
)");
    ASSERT_TRUE(std::holds_alternative<CoordGeo>(spec.coord));
    const PanelLayout layout = layout_of(sheet, spec);
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(layout.x_ticks.empty());
    for (const AxisTick& t : layout.x_ticks) EXPECT_NE(t.label.find("\u00b0"), std::string::npos) << t.label;
    EXPECT_FALSE(layout.x_categories);
}

TEST(TypedPanel, BarCategoriesAreListedByRowUnlessAnAreaJoins) {
    PlotSheet sheet;
    sheet.column('A', {"a", "b", "a"});
    sheet.column('B', {"1", "2", "3"});
    const std::string bars = R"(
[[layer]]
mark = "bars"
aes = { x = "A1:A3", y = "B1:B3" }
)";
    auto labels = [&](const std::string& doc) {
        std::vector<std::string> out;
        // The loop runs over a member of the returned layout, and binding to that member keeps the
        // temporary layout alive until the loop ends.
        for (const AxisTick& t : layout_of(sheet, sheet.parse(doc)).x_ticks) out.push_back(t.label);
        return out;
    };
    // With bars alone each row has its own tick, so "a" is listed twice. Once an area layer is
    // added, equal names share one tick.
    EXPECT_EQ(labels(bars), (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(labels(bars + R"(
[[layer]]
mark = "area"
aes = { x = "A1:A3", y = "B1:B3" }
)"),
              (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace datatable::testing

namespace datatable::testing {
namespace {

using namespace plotdsl;

TEST(GridLines, ThinLinesBecomeOnePixelWithTheirWidthAsOpacity) {
    // The panel covers x from 60 to 560 and y from 20 to 320.
    PanelFrame panel;
    panel.rect = {60.0f, 20.0f, 500.0f, 300.0f};
    struct Case { float width; float x, opacity, drawn; };
    // A line is drawn at least one pixel wide, and a thinner width becomes its opacity, with
    // negative widths ending at 0. The left edge is the tick less half the drawn width, rounded:
    // width 1 gives round(59.5) = 60, width 2 gives 59.
    for (const Case& c : {Case{0.4f, 60.0f, 0.4f, 1.0f}, Case{1.0f, 60.0f, 1.0f, 1.0f},
                          Case{2.0f, 59.0f, 1.0f, 2.0f}, Case{-1.0f, 60.0f, 0.0f, 1.0f}}) {
        PlotStyle style;
        style.grid_major_width = c.width;
        std::vector<Primitive> out;
        draw_vertical_grid({AxisTick{"0", 0.0}, AxisTick{"1", 0.5}}, panel, style, out);
        ASSERT_EQ(out.size(), 2u);
        const auto& group = std::get<prim::Group>(out[0]);
        EXPECT_EQ(group.role, std::optional<GroupRole>(GroupRole{StructuralRole::Grid}));
        EXPECT_EQ(group.hover_serial, std::nullopt);
        const auto& r = std::get<prim::Rect>(group.children.at(0));
        EXPECT_EQ(r.x, c.x) << c.width;
        EXPECT_EQ(r.width, c.drawn);
        EXPECT_FLOAT_EQ(r.opacity, c.opacity);
        EXPECT_EQ(r.fill, std::optional<std::string>(style.grid_major_color));
        EXPECT_EQ(r.height, 300.0f);
        // The second tick lies halfway, at 60 + 250 = 310, so its line starts at 310 when one
        // pixel wide and at 309 when two.
        EXPECT_EQ(std::get<prim::Rect>(std::get<prim::Group>(out[1]).children.at(0)).x,
                  std::round(60.0f + 250.0f - c.drawn / 2.0f));
    }
    std::vector<Primitive> rows;
    // Tick positions count upwards while y grows downwards, so position 1 is the panel's top edge
    // and 0 its bottom edge.
    draw_horizontal_grid({AxisTick{"top", 1.0}, AxisTick{"low", 0.0}}, panel, PlotStyle{}, rows);
    ASSERT_EQ(rows.size(), 2u);
    const auto& top = std::get<prim::Rect>(std::get<prim::Group>(rows[0]).children.at(0));
    const auto& low = std::get<prim::Rect>(std::get<prim::Group>(rows[1]).children.at(0));
    EXPECT_EQ(top.y, 20.0f);   // round(19.5), half away from zero
    EXPECT_EQ(low.y, 320.0f);  // round(319.5)
    EXPECT_EQ(top.x, 60.0f);
    EXPECT_EQ(top.width, 500.0f);
    EXPECT_EQ(top.height, 1.0f);
}

}  // namespace
}  // namespace datatable::testing
