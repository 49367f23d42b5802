/*
 * Checks two passes over built primitives: assign_clip_id, which stamps a clip id on the shapes of
 * a layer, and collect_hit_regions, which turns data row groups into hover rectangles. Both
 * descend through nested groups. Clip ids end up as references in the SVG text, while a hit region
 * carries the layer, row and hover serial of its group. The last test covers the element id
 * counter.
 */
#include <gtest/gtest.h>

#include "plotdsl/draw/clip_assignment.h"
#include "plotdsl/draw/hit_regions.h"
#include "plotdsl/draw/svg_writer.h"

namespace plotdsl {
namespace {

prim::Group data_row(std::vector<Primitive> children, std::optional<std::uint32_t> serial,
                     std::uint64_t layer = 0, std::uint64_t row = 0) {
    prim::Group g;
    g.children = std::move(children);
    g.role = DataRowRole{"tip", std::nullopt};
    g.layer_index = layer;
    g.row_index = row;
    g.hover_serial = serial;
    return g;
}

// The requires test is settled at compile time for each shape kind, so one without a clip member
// reads the same as one whose clip is unset.
std::optional<std::uint32_t> clip_of(const Primitive& p) {
    return std::visit(
        [](const auto& shape) -> std::optional<std::uint32_t> {
            if constexpr (requires { shape.clip; }) {
                return shape.clip;
            } else {
                return std::nullopt;
            }
        },
        static_cast<const PrimitiveStorage&>(p));
}

TEST(ClipAssignment, FirstAssignmentWinsAndStrokeOnlyRectsStayUnclipped) {
    std::vector<Primitive> layer = {
        prim::Text{.text = "label", .fill = "#000", .clip = kNeverClip},
        prim::Circle{.r = 2},
        prim::Rect{.width = 4, .height = 4, .fill = "#f00"},
        prim::Rect{.width = 4, .height = 4, .stroke = Stroke{"#000"}},
        prim::ClipRect{1, 0, 0, 10, 10},
        prim::Line{.stroke = Stroke{"#000"}, .clip = 5u},
        prim::Polyline{}, prim::Polygon{}, prim::Path{},
    };
    assign_clip_id(layer, 12);
    // The second call must change nothing: slots already set, whether to 12, 5 or kNeverClip, are
    // kept, and the rect without a fill is passed over again.
    assign_clip_id(layer, 13);
    const std::optional<std::uint32_t> expected[] = {kNeverClip, 12u, 12u, std::nullopt, std::nullopt,
                                                     5u, 12u, 12u, 12u};
    for (std::size_t i = 0; i < layer.size(); ++i) EXPECT_EQ(clip_of(layer[i]), expected[i]) << i;

    const std::string svg = plot_to_svg(BuiltPlot{.primitives = {layer[0], layer[1]}, .width = 1, .height = 1});
    // kNeverClip occupies the slot but must not be written out as a reference; 4294967295 is its
    // value.
    EXPECT_EQ(svg.find("clip-path=\"url(#clip-4294967295)\""), std::string::npos);
    EXPECT_NE(svg.find("clip-path=\"url(#clip-12)\""), std::string::npos);
}

TEST(ClipAssignment, ReachesLeavesThreeGroupsDeep) {
    prim::Group inner;
    inner.children = {prim::Circle{}, prim::Text{.fill = "#000"}};
    prim::Group middle;
    middle.children = {inner};
    prim::Group outer;
    outer.children = {middle, prim::Rect{.fill = "#fff"}};
    std::vector<Primitive> layer = {outer};
    assign_clip_id(layer, 3);
    // The groups were copied into the layer, so the ids are read from there and not from the
    // locals.
    const auto& o = std::get<prim::Group>(layer[0]);
    const auto& i = std::get<prim::Group>(std::get<prim::Group>(o.children[0]).children[0]);
    EXPECT_EQ(clip_of(i.children[0]), 3u);
    EXPECT_EQ(clip_of(i.children[1]), 3u);
    EXPECT_EQ(clip_of(o.children[1]), 3u);
}

TEST(HitRegions, FirstChildShapesGiveRegions) {
    prim::Line flat{.x1 = 0, .y1 = 5, .x2 = 10, .y2 = 5, .stroke = Stroke{"#000", std::nullopt, 2}};
    prim::Line wide = flat;
    wide.stroke.width = 10;
    prim::Line half_nan{.x1 = std::numeric_limits<float>::quiet_NaN(), .y1 = 5, .x2 = 10, .y2 = 5,
                        .stroke = Stroke{"#000"}};
    std::vector<Primitive> plot = {
        data_row({prim::Rect{.x = 1, .y = 2, .width = 3, .height = 4}}, 11u, 2, 7),
        data_row({prim::Circle{.cx = 10, .cy = 20, .r = 4}}, 12u),
        data_row({flat}, 13u),
        data_row({wide}, 14u),
        data_row({prim::Text{.fill = "#000"}}, 15u),
        data_row({prim::Path{}}, 16u),
        data_row({prim::Rect{}}, std::nullopt),
        data_row({}, 17u),
        data_row({half_nan}, 18u),
    };
    std::vector<HitRegion> regions;
    collect_hit_regions(plot, regions);
    // The text, the path, the missing serial and the empty group give no region, which leaves five
    // of nine rows.
    ASSERT_EQ(regions.size(), 5u);
    EXPECT_EQ(regions[0], (HitRegion{1, 2, 3, 4, 2, 7, 11}));
    // The circle's half size is r + 2 = 6, so x is 10 - 6 = 4 and the side is 12. A line is padded
    // by half its stroke, but by at least 3: width 2 gives x = -3 and 16 across, width 10 gives -5
    // and 20.
    EXPECT_EQ(regions[1], (HitRegion{4, 14, 12, 12, 0, 0, 12}));
    EXPECT_EQ(regions[2], (HitRegion{-3, 2, 16, 6, 0, 0, 13}));
    EXPECT_EQ(regions[3], (HitRegion{-5, 0, 20, 10, 0, 0, 14}));
    // The NaN end point is ignored by the minimum.
    EXPECT_EQ(regions[4].x, 7.0f);
    EXPECT_EQ(regions[4].y, 2.0f);
}

TEST(HitRegions, NestedDataRowsInsideOtherGroups) {
    prim::Group axis;
    axis.role = StructuralRole::Axis;
    // A serial alone is not enough: the axis role keeps this group out of the result.
    axis.hover_serial = 1u;
    axis.children = {prim::Rect{.width = 9, .height = 9}};
    prim::Group wrapper;  // no serial, no role
    wrapper.children = {data_row({prim::Rect{.x = 5, .width = 1, .height = 1}}, 21u, 1, 3), axis};
    prim::Group outer = data_row({prim::Rect{.width = 2, .height = 2}, wrapper}, 20u, 1, 2);
    std::vector<HitRegion> regions;
    collect_hit_regions({outer}, regions);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].hover_serial, 20u);  // a group's region comes before its children's
    EXPECT_EQ(regions[1], (HitRegion{5, 0, 1, 1, 1, 3, 21}));
}

TEST(ElementIds, CountUpAcrossCalls) {
    // The counter carries on between calls and may already have advanced, so only the step from
    // one call to the next is exact.
    const std::uint32_t a = next_element_id();
    const std::uint32_t b = next_element_id();
    EXPECT_GE(a, 1u);
    EXPECT_EQ(b, a + 1);
}

}  // namespace
}  // namespace plotdsl
