// Projections, panel mapping, ring paths and map ticks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "plotdsl/geo/map_ticks.h"
#include "plotdsl/geo/projection.h"
#include "plotdsl/geo/region.h"

namespace plotdsl::geo {
namespace {

constexpr double kProjectionNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Only the data domain varies between tests. The rectangle is fixed with its corner at (10, 20),
// 400 wide and 200 high, so a domain fraction f lands at pixel x = 10 + 400f. The pixel values
// expected below follow from that.
PanelFrame projection_panel(double x0, double x1, double y0, double y1) {
    PanelFrame p;
    p.x_min = x0;
    p.x_max = x1;
    p.y_min = y0;
    p.y_max = y1;
    p.rect = {10, 20, 400, 200};
    return p;
}

TEST(MapProjection, PointsProjectAsEachKindDefines) {
    struct Case {
        const char* what;
        MapProjection projection;
        // Inputs are degrees, but the plane units depend on the projection: Mercator yields
        // radians, while equirectangular keeps degrees and scales only x by the cosine of its
        // standard parallel. At 60 that factor is 0.5, so longitude 10 gives x = 5 and latitude 45
        // stays 45.
        double lon, lat, x, y;
    };
    const MapProjection usa = MapProjection::albers(-96, 37.5, 29.5, 45.5);
    const Case cases[] = {
        {"mercator x in radians", MapProjection::mercator(), 90, 0, kPi / 2, 0},
        {"mercator clamps 90", MapProjection::mercator(), 0, 90, 0, std::log(std::tan(kPi / 4 + 85.0511 * kPi / 360))},
        {"mercator clamps -90", MapProjection::mercator(), -180, -90, -kPi,
         -std::log(std::tan(kPi / 4 + 85.0511 * kPi / 360))},
        {"equirectangular k = cos 60", MapProjection::equirectangular(60), 10, 45, 10 * std::cos(kPi / 3), 45},
        {"albers centre to the origin", usa, -96, 37.5, 0, 0},
    };
    for (const Case& c : cases) {
        const PlanePoint p = c.projection.project(c.lon, c.lat);
        EXPECT_NEAR(p.x, c.x, 1e-12) << c.what;
        EXPECT_NEAR(p.y, c.y, 1e-12) << c.what;
    }
    // The clamp latitude makes the top of the map about pi, matching the half-width of the world
    // in radians. Without the clamp, the tangent would blow up at the pole.
    EXPECT_NEAR(MapProjection::mercator().project(0, 90).y, 3.1416, 1e-4);
    // The USA preset's constants.
    EXPECT_DOUBLE_EQ(usa.n, 0.6028370046288244);
    // These follow from the parallels 29.5 and 45.5: n is the mean of their sines, c is
    // cos²(29.5°) + 2n·sin(29.5°), and rho0 is the cone radius at latitude 37.5.
    EXPECT_DOUBLE_EQ(usa.c, 1.351221325417899);
    EXPECT_DOUBLE_EQ(usa.rho0, 1.3032624269880215);
    // A zero cone constant and points beyond the cone give NaN.
    const MapProjection flat = MapProjection::albers(0, 0, 10, -10);
    // The mean of sin 10° and sin -10° is zero, which would leave no usable cone. The expected
    // value shows that the sine of the first parallel is used instead.
    EXPECT_DOUBLE_EQ(flat.n, std::sin(10 * kPi / 180));
    // With both parallels on the equator that substitute is zero as well, so projecting even an
    // ordinary point such as (1, 1) gives NaN.
    const MapProjection zero = MapProjection::albers(0, 0, 0, 0);
    EXPECT_TRUE(std::isnan(zero.project(1, 1).x));
}

TEST(MapProjection, BoundsIgnoreNonFinitePointsAndKeepAnUnprojectableBox) {
    const MapProjection e = MapProjection::equirectangular(60);
    // The box is ordered lon_min, lat_min, lon_max, lat_max. Longitudes -10 and 30 are halved to
    // -5 and 15, and latitudes pass through unchanged.
    const GeoBox b = e.bounds({-10, -20, 30, 40});
    EXPECT_NEAR(b.lon_min, -5, 1e-12);
    EXPECT_NEAR(b.lon_max, 15, 1e-12);
    EXPECT_EQ(b.lat_min, -20);
    EXPECT_EQ(b.lat_max, 40);
    const GeoBox nan_box{kProjectionNaN, kProjectionNaN, kProjectionNaN, kProjectionNaN};
    const GeoBox kept = e.bounds(nan_box);
    // NaN never compares equal to itself, so the kept box is checked with isnan rather than by
    // comparing boxes.
    EXPECT_TRUE(std::isnan(kept.lon_min) && std::isnan(kept.lat_max));
    const GeoBox box{1, 2, 3, 4};
    // The zero cone turns every projected point into NaN, leaving nothing to bound, so the input
    // comes back in degrees as it was given.
    EXPECT_EQ(MapProjection::albers(0, 0, 0, 0).bounds(box), box);
}

// Reduces a path to its command sequence, so that the splitting can be checked apart from the
// coordinates.
std::vector<PathSeg::Kind> kinds(const std::vector<PathSeg>& segs) {
    std::vector<PathSeg::Kind> k;
    for (const PathSeg& s : segs) k.push_back(s.kind);
    return k;
}

TEST(RingToPath, SplitsAtTheAntimeridianAndClosesEverySubPath) {
    using K = PathSeg::Kind;
    const MapProjection e = MapProjection::equirectangular(0);
    const PanelFrame p = projection_panel(-180, 180, -90, 90);
    std::vector<PathSeg> out;
    const std::vector<LonLat> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    ring_to_path(e, p, square, out);
    EXPECT_EQ(kinds(out), (std::vector<K>{K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::Close}));
    EXPECT_EQ(out[4].v[0], out[0].v[0]);  // the closing point is drawn onto the first
    // Longitude 0 is halfway through -180..180, giving 10 + 200 = 210. Latitude 0 is halfway
    // through -90..90, giving 20 + 100 = 120.
    EXPECT_FLOAT_EQ(out[0].v[0], 210.0f);
    EXPECT_FLOAT_EQ(out[0].v[1], 120.0f);

    out.clear();
    const std::vector<LonLat> across = {{179, 0}, {179.5, 1}, {-179.5, 1}, {-179, 0}, {179, 0}};
    ring_to_path(e, p, across, out);
    // The steps 179.5 to -179.5 and -179 to 179 each jump by more than half the globe, so each
    // closes the current sub-path and starts another. The ring's repeated last point is then alone
    // in the third one, which is still closed.
    EXPECT_EQ(kinds(out), (std::vector<K>{K::MoveTo, K::LineTo, K::Close, K::MoveTo, K::LineTo, K::Close, K::MoveTo,
                                          K::Close}));
    out.clear();
    // The vector is emptied first, so the check below shows that an empty ring adds no commands,
    // not even a lone Close.
    ring_to_path(e, p, std::vector<LonLat>{}, out);
    EXPECT_TRUE(out.empty());
}

TEST(RingToPath, ADegenerateDomainUsesTheGeneralMapping) {
    const MapProjection e = MapProjection::equirectangular(0);
    const PanelFrame p = projection_panel(5, 5, -90, 90);
    // Dividing by the zero-width domain 5..5 is impossible, so any x goes to the centre, 10 + 400
    // / 2, even 100, which is far from 5.
    const PlotPoint q = map_to_panel(p, e.project(100, 0));
    EXPECT_FLOAT_EQ(q.x, 210.0f);  // the middle of the panel
    // A proper domain maps linearly even outside it.
    const PlotPoint far = map_to_panel(projection_panel(0, 1, 0, 1), {2, 0});
    // The value 2 is two domain widths from the start, so x = 10 + 2 * 400. Points outside the
    // domain are not clamped to the panel.
    EXPECT_FLOAT_EQ(far.x, 810.0f);
}

TEST(MapTicks, LabelsFoldLongitudesAndClampLatitudes) {
    // Values below 10 degrees keep one decimal and larger ones are rounded, with 12.5 going up to
    // 13. Values close to 0 or 180 lose their hemisphere letter. Folding moves by one turn only:
    // 200 becomes -160, while -600 becomes -240 and is labelled 240°W.
    const std::pair<double, const char*> lon[] = {{0, "0°"},     {0.3, "0°"},    {180, "180°"},   {179.7, "180°"},
                                                  {-180, "180°"}, {5, "5.0°E"},   {12.4, "12°E"},  {12.5, "13°E"},
                                                  {-100, "100°W"}, {100, "100°E"}, {-7.5, "7.5°W"}, {200, "160°W"},
                                                  {-600, "240°W"}};
    for (const auto& [v, text] : lon) EXPECT_EQ(longitude_label(v), text) << v;
    // Latitudes are clamped to ±90 rather than folded, and unlike 180° of longitude the poles keep
    // their letter.
    const std::pair<double, const char*> lat[] = {{0, "0°"}, {0.3, "0°"}, {45, "45°N"}, {-2.5, "2.5°S"},
                                                  {100, "90°N"}, {90, "90°N"}, {-95, "90°S"}};
    for (const auto& [v, text] : lat) EXPECT_EQ(latitude_label(v), text) << v;
}

TEST(MapTicks, TheWorldShowsThreeMeridiansAndItsParallels) {
    const GeoContext world = resolve_region_texts("world", "equirectangular");
    const GeoBox view = panel_view_box(world);
    // The panel domain must be in projected units, so the view box in degrees goes through bounds
    // before the panel is built. Tick positions are fractions of that domain.
    const GeoBox projected = world.projection.bounds(view);
    const PanelFrame p = projection_panel(projected.lon_min, projected.lon_max, projected.lat_min, projected.lat_max);
    const auto xs = map_axis_ticks(world, p, MapAxis::Longitude);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_EQ(xs[0].label, "100°W");
    EXPECT_EQ(xs[1].label, "0°");
    EXPECT_DOUBLE_EQ(xs[1].position, 0.5);
    EXPECT_EQ(xs[2].label, "100°E");
    const auto ys = map_axis_ticks(world, p, MapAxis::Latitude);
    ASSERT_FALSE(ys.empty());
    EXPECT_EQ(ys.front().label, "60°S");
    EXPECT_DOUBLE_EQ(ys.front().position, 0.0);
    EXPECT_EQ(ys.back().label, "80°N");  // 100 lies beyond 1.01
    // The latitude domain is -60 to 85, 145 degrees in all, so 80 sits 140 degrees above the
    // bottom. The next candidate, 100, would be at 160 / 145, about 1.10.
    EXPECT_NEAR(ys.back().position, 140.0 / 145.0, 1e-12);
    // A degenerate domain gives no ticks.
    EXPECT_TRUE(map_axis_ticks(world, projection_panel(1, 1, 0, 1), MapAxis::Longitude).empty());
    // Under Mercator the meridians are placed in radians too.
    const GeoContext merc = resolve_region_texts("world", "mercator");
    const GeoBox mb = merc.projection.bounds(view);
    const auto mx = map_axis_ticks(merc, projection_panel(mb.lon_min, mb.lon_max, mb.lat_min, mb.lat_max), MapAxis::Longitude);
    ASSERT_EQ(mx.size(), 3u);
    // Mercator x is linear in longitude, so the radian domain gives the same fraction as degrees
    // would, about 0.778. Mixing degree ticks with the radian domain would put this tick far
    // outside the panel.
    EXPECT_NEAR(mx[2].position, (100.0 + 180.0) / 360.0, 1e-12);
}

TEST(MapTicks, ARegionWithoutBoxOrFeaturesUsesTheGlobe) {
    const GeoContext unknown = resolve_region_texts("country:ZZZ", "auto");
    EXPECT_EQ(panel_view_box(unknown), (GeoBox{-180, -90, 180, 90}));
    const auto ys = map_axis_ticks(unknown, projection_panel(-180, 180, -90, 90), MapAxis::Latitude);
    // Steps of 50 from -50: 100 lies beyond 1.01 of the domain.
    ASSERT_EQ(ys.size(), 3u);
    // On the -90..90 domain, 100 would sit at 190 / 180, about 1.056, and is dropped.
    EXPECT_EQ(ys[0].label, "50°S");
    EXPECT_EQ(ys[2].label, "50°N");
    // Within the 1.01 tolerance a tick past the top is kept, clamped and
    // labelled by its clamped latitude.
    const auto past = map_axis_ticks(unknown, projection_panel(-180, 180, -90, 99), MapAxis::Latitude);
    // Raising only the panel top to 99 puts 100 at 190 / 189, about 1.005, so it survives. The
    // candidate steps stay the same because they do not follow the panel's domain here.
    ASSERT_EQ(past.size(), 4u);
    EXPECT_EQ(past[3].label, "90°N");
    EXPECT_DOUBLE_EQ(past[3].position, 1.0);
}

}  // namespace
}  // namespace plotdsl::geo
