// The geo_choropleth mark: joins, aggregation, ramp steps, culling, and the
// pixels of a rasterised world map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mark_helpers.h"
#include "parse_helpers.h"
#include "png_image.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/scale_engine.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/marks/choropleth.h"

namespace plotdsl {
namespace {

using testing::frame_of;

// Expected and drawn outlines both pass through this projection and panel, so their segments can
// be compared for exact equality.
struct Map {
    geo::GeoContext context;
    PanelFrame panel;
};

// The region fitted into an 800 x 400 panel as a map plot's build fits it.
Map map_of(const std::string& region) {
    const PlotSpec spec = testing::parse_ok("[geo]\nregion = \"" + region + "\"\n");
    // The region must resolve, since the result is dereferenced directly. The context has to be in
    // place before the domains are computed from it, and the panel is then fitted to those
    // domains.
    Map m{*geo::resolve_region(spec), {}};
    const ScaleDomains d = scale_engine::compute_domains(spec, {}, &m.context);
    m.panel = scale_engine::finalize_domains(spec, d, {0, 0, 800, 400});
    return m;
}

// Builds the path the mark is expected to emit for one feature: each ring of the matching record,
// appended in table order. An unknown id gives an empty path.
std::vector<PathSeg> segments_of(const Map& m, const geo::BoundaryTable& table, std::string_view id) {
    std::vector<PathSeg> out;
    for (std::size_t i = 0; i < table.feature_count; ++i) {
        geo::FeatureRef f;
        f.table = &table;
        f.record = geo::table_record(table, i);
        if (f.id() != id) continue;
        geo::for_each_ring(f, [&](std::span<const geo::LonLat> ring) {
            geo::ring_to_path(m.context.projection, m.panel, ring, out);
        });
    }
    return out;
}

struct Drawn {
    std::vector<std::pair<std::string, std::vector<PathSeg>>> fills;  // in output order
    std::optional<prim::Path> outline;
};

// Splits the mark's output into fills and the outline. A path with a stroke must have no fill, one
// without must have a fill, since it is dereferenced, and std::get throws on a primitive of
// another kind.
Drawn draw(const Map& m, const DataFrame& data, ChoroplethParams params = {}) {
    Drawn d;
    for (const Primitive& p : mark::geo_choropleth::build(params, data, m.panel, m.context)) {
        const auto& path = std::get<prim::Path>(p);
        EXPECT_FALSE(path.clip);
        if (path.stroke) {
            EXPECT_FALSE(path.fill);
            d.outline = path;
        } else {
            d.fills.emplace_back(*path.fill, path.segments);
        }
    }
    return d;
}

// Without values the frame has no value column at all, which is a different case from a column of
// missing numbers.
DataFrame keyed(std::vector<std::optional<std::string>> keys, std::vector<double> values = {}) {
    DataFrame f = frame_of({{"feature_id", text_column(std::move(keys))}});
    if (!values.empty()) f.insert("value", number_column(std::move(values)));
    return f;
}

TEST(Choropleth, KeysMatchIdsNamesAndAliases) {
    const Map na = map_of("continent:north_america");
    const auto usa = segments_of(na, geo::country_table(), "USA");
    // Guards the comparison below, as an unknown id would leave no outline to compare.
    ASSERT_FALSE(usa.empty());
    for (const char* key : {"usa", "  USA ", "United States", "U.S.A.", "united states of america"}) {
        const Drawn d = draw(na, keyed({key}, {5}));
        ASSERT_EQ(d.fills.size(), 2u) << key;
        // The middle is step 32 of 0 to 63. For red, which runs from 13 to 240 on the default
        // ramp, 13 + 227 * 32 / 63 = 128.3, the 80 in #808253.
        EXPECT_EQ(d.fills[0].first, "#808253") << key;  // a single value sits at the middle
        EXPECT_EQ(d.fills[0].second, usa) << key;
        EXPECT_EQ(d.fills[1].first, "#e8e8e8") << key;
        ASSERT_TRUE(d.outline);
        EXPECT_EQ(d.outline->stroke->color, "#ffffff");
        EXPECT_EQ(d.outline->stroke->width, 0.5f);
    }
    // Numeric county codes are padded to five digits.
    const Map us = map_of("country:USA");
    const DataFrame numeric = frame_of({{"feature_id", number_column({6037})}, {"value", number_column({1})}});
    const Drawn d = draw(us, numeric);
    ASSERT_FALSE(d.fills.empty());
    EXPECT_EQ(d.fills[0].second, segments_of(us, geo::us_county_table(), "06037"));
}

TEST(Choropleth, AggregationsAndScaleModesPickTheSteps) {
    const Map na = map_of("continent:north_america");
    struct Case {
        const char* what;
        DataFrame data;
        ChoroplethAgg agg;
        ChoroplethScale mode;
        std::vector<std::pair<const char*, const char*>> colours;  // feature, fill
    };
    // The default ramp runs from #0d0887 to #f0f921. In the quantile case one of the other three
    // values lies below 2, so CAN and MEX sit at 1/3 and share step 21. In the log case ln 10 is
    // half of ln 100, hence the middle colour. US and USA merge before the mean, (2 + 4) / 2 = 3,
    // which ties with CAN. In the last case USA has a row but no number, so it takes step 0 and
    // not the missing grey, while the lone 4 sits in the middle.
    const Case cases[] = {
        {"count without values", keyed({"USA", "USA", "CAN"}), ChoroplethAgg::Count, ChoroplethScale::Linear,
         {{"CAN", "#0d0887"}, {"USA", "#f0f921"}}},
        {"sum without values is 0 everywhere", keyed({"USA", "CAN"}), ChoroplethAgg::Sum, ChoroplethScale::Linear,
         {{"USA", "#808253"}, {"CAN", "#808253"}}},
        {"quantile 1 2 2 10", keyed({"USA", "CAN", "MEX", "CUB"}, {1, 2, 2, 10}), ChoroplethAgg::Sum,
         ChoroplethScale::Quantile, {{"USA", "#0d0887"}, {"CAN", "#595865"}, {"MEX", "#595865"}, {"CUB", "#f0f921"}}},
        {"log spreads by ln(v + 1)", keyed({"USA", "CAN", "MEX"}, {0, 9, 99}), ChoroplethAgg::Max,
         ChoroplethScale::Log, {{"USA", "#0d0887"}, {"CAN", "#808253"}, {"MEX", "#f0f921"}}},
        {"mean, with US and USA merged", keyed({"US", "USA", "CAN", "MEX"}, {2, 4, 3, 1}), ChoroplethAgg::Mean,
         ChoroplethScale::Linear, {{"USA", "#f0f921"}, {"CAN", "#f0f921"}, {"MEX", "#0d0887"}}},
        {"sum, with US and USA merged", keyed({"US", "USA", "CAN", "MEX"}, {1, 2, 3, 0}), ChoroplethAgg::Sum,
         ChoroplethScale::Linear, {{"USA", "#f0f921"}, {"CAN", "#f0f921"}, {"MEX", "#0d0887"}}},
        {"min without values takes the low end", keyed({"USA", "CAN"}, {std::nan(""), 4}), ChoroplethAgg::Min,
         ChoroplethScale::Linear, {{"USA", "#0d0887"}, {"CAN", "#808253"}}},
    };
    for (const Case& c : cases) {
        ChoroplethParams params;
        params.agg = c.agg;
        params.scale_mode = c.mode;
        const Drawn d = draw(na, c.data, params);
        for (const auto& [feature, colour] : c.colours) {
            const auto segs = segments_of(na, geo::country_table(), feature);
            // Features on the same step share one path, so the feature is looked up as a
            // contiguous run of segments inside a fill.
            const auto bucket = std::find_if(d.fills.begin(), d.fills.end(), [&](const auto& f) {
                return std::search(f.second.begin(), f.second.end(), segs.begin(), segs.end()) != f.second.end();
            });
            ASSERT_NE(bucket, d.fills.end()) << c.what << " " << feature;
            EXPECT_EQ(bucket->first, colour) << c.what << " " << feature;
        }
    }
}

TEST(Choropleth, RampColoursAreHexOrFallBackToGreys) {
    EXPECT_EQ(parse_hex_color("##ff0000"), (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(parse_hex_color(" 0A0b0C "), (std::array<std::uint8_t, 3>{10, 11, 12}));
    // Exactly six hex digits are needed here, so #fff fails although is_color_literal accepts
    // three-digit forms.
    for (const char* bad : {"red", "#fff", "none", "#12345g", "#1234567"}) EXPECT_FALSE(parse_hex_color(bad)) << bad;
    const Map na = map_of("continent:north_america");
    ChoroplethParams params;
    // The low end cannot be parsed and falls back to grey on its own; the high end keeps its
    // parsed green.
    params.low_color = "red";
    params.high_color = "##00ff00";
    const Drawn d = draw(na, keyed({"USA", "CAN"}, {0, 1}), params);
    ASSERT_GE(d.fills.size(), 2u);
    EXPECT_EQ(d.fills[0].first, "#c8c8c8");
    EXPECT_EQ(d.fills[1].first, "#00ff00");
}

TEST(Choropleth, NumericKeyTexts) {
    EXPECT_EQ(numeric_key_text(6037), "6037");
    EXPECT_EQ(numeric_key_text(-2), "-2");
    EXPECT_EQ(numeric_key_text(2.5), "2.5");
    // Whole numbers print as 64-bit integers, and one beyond that range is held at the largest,
    // 2^63 - 1.
    EXPECT_EQ(numeric_key_text(1e30), "9223372036854775807");
    EXPECT_FALSE(numeric_key_text(std::nan("")));
}

TEST(Choropleth, WhatIsDrawnWithoutMatchingData) {
    // No "feature_id": every subdivision in the view, missing, plus the outline.
    const Map europe = map_of("continent:europe");
    Drawn d = draw(europe, frame_of({{"value", number_column({1})}}));
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_EQ(d.fills[0].first, "#e8e8e8");
    EXPECT_TRUE(d.outline);
    // The world subdivides into continents: country keys match nothing.
    d = draw(map_of("world"), keyed({"FRA", "DEU"}, {1, 2}));
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_EQ(d.fills[0].first, "#e8e8e8");
    // A missing user set draws nothing at all.
    EXPECT_TRUE(mark::geo_choropleth::build({}, keyed({"a"}, {1}), europe.panel,
                                            geo::resolve_region_texts("user:none", "auto"))
                    .empty());
    // Features whose box misses the view box are culled whole: Cape Verde
    // lies west of Africa's box.
    const Map africa = map_of("continent:africa");
    // The key names a real country, but the culled feature yields no coloured step.
    d = draw(africa, keyed({"CPV"}, {1}));
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_EQ(d.fills[0].first, "#e8e8e8");
    const auto cpv = segments_of(africa, geo::country_table(), "CPV");
    // It is absent from the outline too. std::search finds an empty run at the very start, so an
    // empty cpv would not slip through this check.
    EXPECT_EQ(std::search(d.outline->segments.begin(), d.outline->segments.end(), cpv.begin(), cpv.end()),
              d.outline->segments.end());
    // The counterpart: a country inside the box gets its coloured step besides the missing fill.
    d = draw(africa, keyed({"TCD"}, {1}));
    EXPECT_EQ(d.fills.size(), 2u);
}

TEST(Choropleth, CountiesStayWithinSixtySixPaths) {
    const Map us = map_of("country:USA");
    std::vector<double> codes, values;
    const geo::BoundaryTable& t = geo::us_county_table();
    for (std::size_t i = 0; i < t.feature_count; ++i) {
        // std::stod drops the leading zero of a code such as 06037, so the mark has to pad it back
        // for the key to match.
        codes.push_back(std::stod(std::string(*geo::table_string(t, geo::table_record(t, i).id))));
        // Values from 0 to 499 are dense enough to reach each of the 64 steps.
        values.push_back(static_cast<double>(i % 500));
    }
    const auto prims = mark::geo_choropleth::build(
        {}, frame_of({{"feature_id", number_column(codes)}, {"value", number_column(values)}}), us.panel, us.context);
    // One unmatched county would add the missing path and make it 66.
    EXPECT_EQ(prims.size(), 65u);  // 64 steps and the outline: every county has data
}

// The area centroid of a feature's largest ring.
geo::LonLat centroid(std::string_view id) {
    const geo::BoundaryTable& t = geo::country_table();
    geo::LonLat best{};
    double best_area = 0;
    for (std::size_t i = 0; i < t.feature_count; ++i) {
        geo::FeatureRef f;
        f.table = &t;
        f.record = geo::table_record(t, i);
        if (f.id() != id) continue;
        geo::for_each_ring(f, [&](std::span<const geo::LonLat> r) {
            // Shoelace sums: a is twice the signed area, so the centroid is cx / (3 * a). The
            // closed unit square gives a = 2 and cx = 3, hence 3 / 6 = 0.5.
            double a = 0, cx = 0, cy = 0;
            // The last point must repeat the first, or the closing edge is left out. Written as k
            // + 1, the bound also holds for an empty ring, where size() - 1 would wrap around.
            for (std::size_t k = 0; k + 1 < r.size(); ++k) {
                const double c = r[k].lon * r[k + 1].lat - r[k + 1].lon * r[k].lat;
                a += c;
                cx += (r[k].lon + r[k + 1].lon) * c;
                cy += (r[k].lat + r[k + 1].lat) * c;
            }
            // The sign depends on the winding, hence fabs. A zero-area ring never passes the
            // strict test, which keeps the division below from dividing by zero.
            if (std::fabs(a) > best_area) {
                best_area = std::fabs(a);
                best = {cx / (3 * a), cy / (3 * a)};
            }
        });
    }
    return best;
}

TEST(Choropleth, AWorldMapRastersTheRampInsideItsContinents) {
    // Through the layer dispatch, as a plot draws it: Asia has data, Africa
    // has none.
    const PlotSpec spec = testing::parse_ok(
        "[geo]\nregion = \"world\"\n[[layer]]\nmark = \"geo_choropleth\"\nhigh_color = \"#d62728\"\n");
    const Map world = map_of("world");
    BuiltPlot plot;
    plot.width = 800;
    plot.height = 400;
    plot.background = "#ffffff";
    plot.primitives = layers_build(spec.layers[0], keyed({"asia", "europe"}, {10, 0}), world.panel, PlotStyle{}, 0,
                                   &world.context, false);
    ASSERT_EQ(plot.primitives.size(), 4u);  // two steps, missing, outline
    // Rasterised at the plot's own size with the panel at the origin, so panel coordinates serve
    // as pixel indices.
    const auto png = svg_rasterize(plot_to_svg(plot), 800, 400);
    ASSERT_TRUE(std::holds_alternative<raster::Png>(png));
    const testing::Image image(std::get<raster::Png>(png).bytes);
    ASSERT_TRUE(image.ok());
    const auto pixel_of = [&](std::string_view country) {
        // Country centroids only choose where to sample; the colours belong to continents.
        const geo::LonLat c = centroid(country);
        const PlotPoint p = geo::map_to_panel(world.panel, world.context.projection.project(c.lon, c.lat));
        return image.hex_at(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    EXPECT_EQ(pixel_of("MNG"), "#d62728");  // Mongolia, in Asia: the high end
    EXPECT_EQ(pixel_of("KAZ"), "#d62728");
    EXPECT_EQ(pixel_of("TCD"), "#e8e8e8");  // Chad, in Africa: missing
    EXPECT_EQ(pixel_of("BRA"), "#e8e8e8");
}

}  // namespace
}  // namespace plotdsl
