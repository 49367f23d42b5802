// Region and projection texts resolved into a map context, view boxes,
// subdivisions and the base map outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "plotdsl/geo/region.h"
#include "plotdsl/tests/svg_shapes.h"
#include "parse_helpers.h"

namespace plotdsl::geo {
namespace {

// The expected values of k are cosines of latitudes given in degrees, while std::cos takes
// radians.
constexpr double kDeg = std::numbers::pi / 180.0;

using RK = GeoRegion::Kind;
using PK = MapProjection::Kind;

TEST(ResolveRegion, RegionAndProjectionTexts) {
    struct Case {
        const char* region;
        const char* projection;
        RK kind;
        std::string code;  // country code, user id or continent id
        PK projection_kind;
    };
    // A region text that cannot be read gives the world, not an error: "mars", a two-letter
    // country or a code with a digit in it. Country codes are trimmed and upper-cased, so " fra "
    // becomes FRA. With auto, the projection depends on the region: Albers for Europe but
    // equirectangular for Asia.
    const Case cases[] = {
        {"  WoRlD ", "auto", RK::World, "", PK::Equirectangular},
        {"continent:Europe", "auto", RK::Continent, "europe", PK::Albers},
        {"continent: europe", "auto", RK::World, "", PK::Equirectangular},  // the rest is not trimmed
        {"continent:north-america", "", RK::Continent, "north_america", PK::Albers},
        {"continent:southamerica", "x", RK::Continent, "south_america", PK::Albers},
        {"continent:asia", "auto", RK::Continent, "asia", PK::Equirectangular},
        {"continent:antarctica", "auto", RK::Continent, "antarctica", PK::Equirectangular},
        {"continent:", "auto", RK::World, "", PK::Equirectangular},
        {"Continent:europe", "auto", RK::World, "", PK::Equirectangular},  // prefixes in lower case
        {"country:usa", "auto", RK::Country, "USA", PK::Albers},
        {"country:usa", "MERCATOR", RK::Country, "USA", PK::Mercator},
        {"country: fra ", "auto", RK::Country, "FRA", PK::Equirectangular},
        {"country:US", "auto", RK::World, "", PK::Equirectangular},
        {"country:U5A", "auto", RK::World, "", PK::Equirectangular},
        {"user:", "auto", RK::World, "", PK::Equirectangular},
        {"user: eu/nuts2 ", "albers", RK::User, "eu/nuts2", PK::Albers},
        {"user:missing", "auto", RK::User, "missing", PK::Equirectangular},
        {"world", "Plate-Carree", RK::World, "", PK::Equirectangular},
        {"mars", "albers-equal-area", RK::World, "", PK::Albers},
    };
    for (const Case& c : cases) {
        const GeoContext ctx = resolve_region_texts(c.region, c.projection);
        EXPECT_EQ(ctx.region.kind, c.kind) << c.region;
        if (c.kind == RK::Continent) {
            // A continent is held as an index rather than in code, so it is turned back into its
            // id for the comparison. "north-america" and "southamerica" must both come back in the
            // underscore form.
            EXPECT_EQ(continent_id(static_cast<std::size_t>(ctx.region.continent)), c.code) << c.region;
        } else {
            EXPECT_EQ(ctx.region.code, c.code) << c.region;
        }
        EXPECT_EQ(ctx.projection.kind, c.projection_kind) << c.region << " " << c.projection;
    }
}

TEST(ResolveRegion, ProjectionParametersComeFromTheExtent) {
    // The two presets.
    const GeoContext usa = resolve_region_texts("country:USA", "auto");
    // n, c and rho0 are the Albers constants, worked out from the two standard parallels and the
    // latitude of origin. EXPECT_DOUBLE_EQ allows only a few units in the last place, so even a
    // slight change of a preset parallel fails here.
    EXPECT_DOUBLE_EQ(usa.projection.n, 0.6028370046288244);
    EXPECT_DOUBLE_EQ(usa.projection.c, 1.351221325417899);
    EXPECT_DOUBLE_EQ(usa.projection.rho0, 1.3032624269880215);
    const GeoContext europe = resolve_region_texts("continent:europe", "albers");
    EXPECT_DOUBLE_EQ(europe.projection.n, 0.7824729764607127);
    EXPECT_DOUBLE_EQ(europe.projection.c, 1.6021688103509186);
    EXPECT_DOUBLE_EQ(europe.projection.rho0, 0.7762987205170281);
    // North America from its box (-170, 7, -50, 72).
    const MapProjection na = resolve_region_texts("continent:north_america", "auto").projection;
    // The origin is the middle of the box: (-170 - 50) / 2 = -110 and (7 + 72) / 2 = 39.5. The
    // standard parallels lie one sixth of the 65 degree height inside each edge, at about 17.83
    // and 61.17.
    EXPECT_DOUBLE_EQ(na.lon0, -110);
    EXPECT_DOUBLE_EQ(na.lat0, 39.5);
    EXPECT_DOUBLE_EQ(na.phi1, 7 + 65.0 / 6);
    EXPECT_DOUBLE_EQ(na.phi2, 7 + 5 * 65.0 / 6);
    // Equirectangular k from the middle latitude.
    EXPECT_DOUBLE_EQ(resolve_region_texts("continent:asia", "auto").projection.k, std::cos(35 * kDeg));
    // The world's box runs from latitude -60 to 85, so its middle is 12.5 and not the equator.
    EXPECT_DOUBLE_EQ(resolve_region_texts("world", "auto").projection.k, std::cos(12.5 * kDeg));
    // No box and no feature: the globe, k = 1.
    EXPECT_DOUBLE_EQ(resolve_region_texts("country:ZZZ", "auto").projection.k, 1.0);
    // Germany has no fixed box: the box of its record.
    const GeoContext deu = resolve_region_texts("country:DEU", "albers");
    // The box comes from the outline data, so its edges are only bracketed, and lon0 is checked
    // against the middle of whatever box was found.
    const GeoBox box = selection_box(deu.selection);
    EXPECT_GT(box.lon_min, 5);
    EXPECT_LT(box.lon_max, 16);
    EXPECT_DOUBLE_EQ(deu.projection.lon0, (box.lon_min + box.lon_max) / 2);
}

// The region keeps its User kind even though the set is not found; only the selection falls back
// to all world features. Code that looks at the kind alone cannot tell that the world is being
// drawn.
TEST(ResolveRegion, AMissingUserSetOutlinesTheWorld) {
    const GeoContext ctx = resolve_region_texts("user:nothing/here", "auto");
    EXPECT_EQ(ctx.region.kind, RK::User);
    EXPECT_EQ(ctx.selection.kind, FeatureSelection::Kind::All);
    // Addresses are compared: the selection must point at the shared world table itself, not at a
    // copy of it.
    EXPECT_EQ(ctx.selection.table, &world_table());
    EXPECT_FALSE(region_subdivisions(ctx.region));  // no inner borders, no choropleth
    EXPECT_FALSE(region_view_box(ctx.region));
}

// An empty result means that the plot needs no map. A visible geo layer is enough to imply the
// world, a hidden one is not, and a [geo] table asks for a map even without any layer.
TEST(ResolveRegion, PlotsWithoutCoordGeoMapOnlyForVisibleGeoLayers) {
    const auto spec_of = [](const char* text) { return testing::parse_ok(text); };
    EXPECT_FALSE(resolve_region(spec_of("[[layer]]\nmark = \"points\"\n")));
    EXPECT_FALSE(resolve_region(spec_of("[[layer]]\nmark = \"geo_points\"\nhide = true\n")));
    const auto implied = resolve_region(spec_of("[[layer]]\nmark = \"geo_points\"\n"));
    ASSERT_TRUE(implied);
    EXPECT_EQ(implied->region.kind, RK::World);
    const auto explicit_geo = resolve_region(spec_of("[geo]\nregion = \"country:usa\"\n"));
    ASSERT_TRUE(explicit_geo);
    EXPECT_EQ(explicit_geo->region.code, "USA");
}

// A map layer without `coord_geo` draws the world map as `coord_geo` with
// the world does, one unit of the projection as many pixels across as up:
// on the equirectangular world (k = cos 12.5 degrees) the bubbles of New
// York and Sydney lie k x 225.2 / 74.6 as far apart across as up, on a
// canvas of any shape.
TEST(ResolveRegion, AMapLayerWithoutCoordGeoKeepsTheMapsAspect) {
    const std::string csv = "lon,lat\n-74,40.7\n151.2,-33.9\n";
    // The header takes row 1 of the sheet, so the two cities are in rows 2 and 3.
    const std::string layers =
        "[[layer]]\nmark = \"geo_region\"\n[[layer]]\nmark = \"geo_points\"\naes = { lon = \"A2:A3\", lat = \"B2:B3\" }\n";
    // A default, a wide and a tall canvas: a map stretched to fill its panel would give a
    // different ratio on each. The text goes in front because a TOML key belongs to the last
    // header above it, so coord_geo has to come before the layers.
    for (const char* canvas : {"", "[plot]\nwidth = 900\nheight = 300\n", "[plot]\nwidth = 300\nheight = 700\n"}) {
        SCOPED_TRACE(canvas);
        std::vector<svg_shapes::Point> implied, given;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg_shapes::render(std::string(canvas) + layers, csv).c_str()));
        svg_shapes::circle_centres(doc, implied);
        ASSERT_TRUE(doc.load_string(
            svg_shapes::render(std::string(canvas) + "coord_geo = { region = \"world\" }\n" + layers, csv).c_str()));
        svg_shapes::circle_centres(doc, given);
        ASSERT_EQ(implied.size(), 2u);
        EXPECT_EQ(implied, given);
        const double across = std::fabs(implied[1].first - implied[0].first);
        const double up = std::fabs(implied[1].second - implied[0].second);
        // The longitudes differ by 151.2 + 74 = 225.2 and the latitudes by 40.7 + 33.9 = 74.6, so
        // the ratio should be about 2.947.
        EXPECT_NEAR(across / up, 0.9762960071199334 * 225.2 / 74.6, 1e-3);
    }
}

TEST(RegionViewBox, FixedBoxesOnlyForTheListedRegions) {
    // The box is ordered west, south, east, north, in degrees.
    EXPECT_EQ(region_view_box(parse_geo_region("country:USA")), (GeoBox{-125, 24, -66, 50}));
    EXPECT_EQ(region_view_box(parse_geo_region("world")), (GeoBox{-180, -60, 180, 85}));
    EXPECT_EQ(region_view_box(parse_geo_region("continent:oceania")), (GeoBox{110, -50, 180, -5}));
    EXPECT_EQ(region_view_box(parse_geo_region("country:nor")), (GeoBox{4, 57, 32, 72}));
    // Regions outside the list give no box, even valid ones, so a caller needs another source such
    // as selection_box.
    EXPECT_FALSE(region_view_box(parse_geo_region("country:DEU")));
    EXPECT_FALSE(region_view_box(parse_geo_region("user:a")));
}

TEST(GeoRegionOutlines, OutlinesThenInnerBorders) {
    const GeoContext ctx = resolve_region_texts("continent:europe", "auto");
    PanelFrame panel;
    // The bounds are in projected units despite the lon and lat names of the fields, which is why
    // they can serve as the panel's x and y limits. Reading through the optional relies on Europe
    // having a fixed box.
    const GeoBox b = ctx.projection.bounds(*region_view_box(ctx.region));
    panel.x_min = b.lon_min;
    panel.x_max = b.lon_max;
    panel.y_min = b.lat_min;
    panel.y_max = b.lat_max;
    panel.rect = {0, 0, 600, 400};
    const auto prims = geo_region_outlines(MapStyle::defaults(), panel, ctx);
    // Each set of borders is one path. The filled outline must come first, because primitives
    // drawn later cover earlier ones and the fill would hide the inner borders.
    ASSERT_EQ(prims.size(), 2u);
    const auto& outline = std::get<prim::Path>(prims[0]);
    EXPECT_EQ(outline.fill, "#f5f5f5");
    ASSERT_TRUE(outline.stroke);
    EXPECT_EQ(outline.stroke->color, "#888888");
    EXPECT_EQ(outline.stroke->width, 1.0f);
    const auto& inner = std::get<prim::Path>(prims[1]);
    EXPECT_FALSE(inner.fill);
    EXPECT_EQ(inner.stroke->color, "#bbbbbb");
    EXPECT_EQ(inner.stroke->width, 0.5f);
    EXPECT_FALSE(outline.segments.empty());

    MapStyle plain = MapStyle::defaults();
    // Turning off the inner borders drops the second path altogether, while removing the stroke
    // keeps the filled outline and only leaves it without a line.
    plain.inner_borders = false;
    plain.stroke.reset();
    const auto only = geo_region_outlines(plain, panel, ctx);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_FALSE(std::get<prim::Path>(only[0]).stroke);
    // Nothing selected, nothing drawn.
    EXPECT_TRUE(geo_region_outlines(MapStyle::defaults(), panel, resolve_region_texts("country:ZZZ", "auto")).empty());
}

}  // namespace
}  // namespace plotdsl::geo
