/*
 * Turns the region and projection texts of a plot into a GeoContext and draws the base map from
 * it. Parsing does not fail: text it cannot read becomes the world region or the Auto projection.
 * The parsed region picks a feature selection, and the fixed view box, or else the selection's
 * box, gives an extent that supplies the projection's parameters where no fixed ones apply.
 * Drawing and extent queries later read the stored region, selection and projection, and look the
 * view box up again from the region.
 */
#include "plotdsl/geo/region.h"

#include <array>
#include <cmath>

#include "platform/core/ascii.h"
#include "plotdsl/geo/user_geo.h"
#include "sheetcore/text_space.h"

namespace plotdsl::geo {

namespace {

// Boxes in both tables are written as lon_min, lat_min, lon_max, lat_max.
struct CountryBox {
    std::string_view code;
    GeoBox box;
};

// Indexed by the numeric value of Continent without a range check, so the rows must stay in the
// order of that enum: Europe = 3 picks the fourth row.
constexpr std::array<GeoBox, 7> kContinentBoxes = {{
    {-20, -36, 52, 38},     // africa
    {-180, -90, 180, -60},  // antarctica
    {25, -10, 180, 80},     // asia
    {-25, 34, 45, 72},      // europe
    {-170, 7, -50, 72},     // north_america
    {110, -50, 180, -5},    // oceania
    {-85, -56, -33, 15},    // south_america
}};

// Searched by exact code, so the codes must be upper case, as parse_geo_region leaves them. A
// country that is not listed is framed by the box of its selected features instead.
constexpr std::array<CountryBox, 16> kCountryBoxes = {{
    {"USA", {-125, 24, -66, 50}}, {"RUS", {20, 41, 180, 82}},   {"FRA", {-5, 41, 10, 52}},
    {"GBR", {-9, 49, 2, 61}},     {"CAN", {-141, 41, -52, 84}}, {"AUS", {112, -45, 155, -10}},
    {"NZL", {165, -48, 179, -34}}, {"CHN", {73, 18, 135, 54}},  {"JPN", {122, 24, 146, 46}},
    {"IDN", {95, -11, 141, 6}},   {"PHL", {116, 5, 127, 21}},   {"NLD", {3, 50, 8, 54}},
    {"DNK", {8, 54, 15, 58}},     {"PRT", {-10, 36, -6, 43}},   {"ESP", {-10, 35, 4, 44}},
    {"NOR", {4, 57, 32, 72}},
}};

constexpr GeoBox kGlobe{-180, -90, 180, 90};

// Infinities, NaN and reversed bounds fail; equal bounds pass, so a box of a single point is still
// usable.
bool usable(const GeoBox& b) {
    return std::isfinite(b.lon_min) && std::isfinite(b.lat_min) && std::isfinite(b.lon_max) &&
           std::isfinite(b.lat_max) && b.lon_min <= b.lon_max && b.lat_min <= b.lat_max;
}

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_map_mark(MarkKind k) {
    return k == MarkKind::GeoRegion || k == MarkKind::GeoPoints || k == MarkKind::GeoChoropleth;
}

// The selection keeps the table's address, not a copy, so the table must outlive it.
FeatureSelection all_of(const BoundaryTable& table) {
    FeatureSelection s;
    s.kind = FeatureSelection::Kind::All;
    s.table = &table;
    return s;
}

// The text is copied, so the caller's view may end after the call; the table is held by address.
FeatureSelection filtered(FeatureSelection::Kind kind, const BoundaryTable& table, std::string_view text) {
    FeatureSelection s;
    s.kind = kind;
    s.table = &table;
    s.text = std::string(text);
    return s;
}

FeatureSelection by_key(const BoundaryTable& table, std::string_view key) {
    return filtered(FeatureSelection::Kind::KeyEquals, table, key);
}

FeatureSelection by_group(const BoundaryTable& table, std::string_view group) {
    return filtered(FeatureSelection::Kind::GroupEquals, table, group);
}

FeatureSelection of_user(const UserGeoSet& set) {
    FeatureSelection s;
    s.kind = FeatureSelection::Kind::UserFeatures;
    s.user = &set;
    return s;
}

// Compares exactly, so the caller lower-cases first. Nothing trims the name: "continent: asia"
// arrives as " asia", matches no entry and ends as the world.
std::optional<Continent> continent_named(std::string_view name) {
    static constexpr std::pair<std::string_view, Continent> kNames[] = {
        {"africa", Continent::Africa},
        {"antarctica", Continent::Antarctica},
        {"asia", Continent::Asia},
        {"europe", Continent::Europe},
        {"northamerica", Continent::NorthAmerica},
        {"north_america", Continent::NorthAmerica},
        {"north-america", Continent::NorthAmerica},
        {"oceania", Continent::Oceania},
        {"southamerica", Continent::SouthAmerica},
        {"south_america", Continent::SouthAmerica},
        {"south-america", Continent::SouthAmerica},
    };
    for (const auto& [text, c] : kNames) {
        if (text == name) return c;
    }
    return std::nullopt;
}

// Joins the outlines of all selected features into one segment list, so that they become a single
// path with one fill and stroke. The list stays empty when no ring overlaps the view.
std::vector<PathSeg> selection_paths(const FeatureSelection& selection, const std::optional<GeoBox>& view,
                                     const MapProjection& projection, const PanelFrame& panel) {
    std::vector<PathSeg> segments;
    for_each_feature(selection, [&](const FeatureRef& f) {
        append_feature_outline(view, projection, panel, f, segments);
    });
    return segments;
}

}  // namespace

GeoRegion parse_geo_region(std::string_view text) {
    const std::string_view t = sheetcore::trim(text);
    GeoRegion r;
    // A fresh GeoRegion is already the world, so each branch below changes it only after its own
    // text has proved valid.
    if (platform::ascii_iequals(t, "world")) return r;
    if (starts_with(t, "continent:")) {
        if (auto c = continent_named(platform::ascii_lowercase(t.substr(10)))) {
            r.kind = GeoRegion::Kind::Continent;
            r.continent = *c;
        }
        return r;
    }
    if (starts_with(t, "country:")) {
        const std::string_view rest = sheetcore::trim(t.substr(8));
        // The length is counted in bytes and must be exactly three: "country:usa" gives code
        // "USA", while "country:us" stays the world. Whether the code exists in a boundary table
        // is not checked here.
        bool letters = rest.size() == 3;
        for (char ch : rest) letters = letters && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'));
        if (letters) {
            r.kind = GeoRegion::Kind::Country;
            r.code = platform::ascii_uppercase(rest);
        }
        return r;
    }
    if (starts_with(t, "user:")) {
        const std::string_view rest = sheetcore::trim(t.substr(5));
        // The id keeps its letter case, because user_geo_set looks it up exactly. An id without a
        // set is dealt with in resolve_region_texts.
        if (!rest.empty()) {
            r.kind = GeoRegion::Kind::User;
            r.code = std::string(rest);
        }
        return r;
    }
    return r;
}

GeoProjection parse_geo_projection(std::string_view text) {
    const std::string t = platform::ascii_lowercase(sheetcore::trim(text));
    if (t == "equirectangular" || t == "equirect" || t == "plate_carree" || t == "plate-carree")
        return GeoProjection::Equirectangular;
    if (t == "mercator") return GeoProjection::Mercator;
    if (t == "albers" || t == "albers_equal_area" || t == "albers-equal-area") return GeoProjection::Albers;
    return GeoProjection::Auto;
}

std::optional<GeoBox> region_view_box(const GeoRegion& region) {
    switch (region.kind) {
        case GeoRegion::Kind::World: return GeoBox{-180, -60, 180, 85};
        case GeoRegion::Kind::Continent: return kContinentBoxes[static_cast<std::size_t>(region.continent)];
        // No value tells the callers to fall back on the box of the selection, or to keep every
        // ring when drawing.
        case GeoRegion::Kind::Country:
            for (const CountryBox& c : kCountryBoxes) {
                if (c.code == region.code) return c.box;
            }
            return std::nullopt;
        case GeoRegion::Kind::User: return std::nullopt;
    }
    return std::nullopt;
}

GeoContext resolve_region_texts(std::string_view region_text, std::string_view projection_text) {
    GeoContext ctx;
    ctx.region = parse_geo_region(region_text);
    const GeoRegion& r = ctx.region;
    switch (r.kind) {
        case GeoRegion::Kind::World: ctx.selection = all_of(world_table()); break;
        case GeoRegion::Kind::Continent:
            ctx.selection = by_key(continent_table(), continent_id(static_cast<std::size_t>(r.continent)));
            break;
        case GeoRegion::Kind::Country: ctx.selection = by_key(country_table(), r.code); break;
        case GeoRegion::Kind::User:
            if (const UserGeoSet* set = user_geo_set(r.code)) {
                ctx.selection = of_user(*set);
            } else {
                // Only the selection changes; the region stays a user region, so
                // region_subdivisions still finds no set and no inner borders are drawn.
                ctx.selection = all_of(world_table());
            }
            break;
    }

    // This extent only feeds the projection parameters below and is not stored in the context.
    GeoBox extent = region_view_box(r).value_or(selection_box(ctx.selection));
    if (!usable(extent)) extent = kGlobe;

    GeoProjection kind = parse_geo_projection(projection_text);
    // Auto resolves to Albers for the USA and for the continents other than Antarctica and Asia,
    // and to Equirectangular for the rest. Mercator has to be asked for by name.
    if (kind == GeoProjection::Auto) {
        kind = GeoProjection::Equirectangular;
        if (r.kind == GeoRegion::Kind::Continent && r.continent != Continent::Antarctica &&
            r.continent != Continent::Asia)
            kind = GeoProjection::Albers;
        if (r.kind == GeoRegion::Kind::Country && r.code == "USA") kind = GeoProjection::Albers;
    }
    switch (kind) {
        case GeoProjection::Mercator: ctx.projection = MapProjection::mercator(); break;
        case GeoProjection::Albers:
            // Europe and the USA use these fixed parameters whenever Albers applies, whether it
            // was named or came from Auto.
            if (r.kind == GeoRegion::Kind::Continent && r.continent == Continent::Europe) {
                ctx.projection = MapProjection::albers(10, 52, 43, 62);
            } else if (r.kind == GeoRegion::Kind::Country && r.code == "USA") {
                ctx.projection = MapProjection::albers(-96, 37.5, 29.5, 45.5);
            } else {
                // The standard parallels lie one sixth of the span inside the extent's latitudes.
                // France, 41 to 52, has span 11, so they fall at about 42.8 and 50.2, around the
                // origin 2.5, 46.5. The minimum span of one degree keeps the two parallels apart
                // when the extent has no height.
                const double span = std::max(extent.lat_max - extent.lat_min, 1.0);
                ctx.projection = MapProjection::albers((extent.lon_min + extent.lon_max) / 2.0,
                                                       (extent.lat_min + extent.lat_max) / 2.0,
                                                       extent.lat_min + span / 6.0, extent.lat_min + 5.0 * span / 6.0);
            }
            break;
        // The middle latitude sets the horizontal scale: for Asia, -10 to 80, it is 35 and k is
        // about 0.82.
        default: ctx.projection = MapProjection::equirectangular((extent.lat_min + extent.lat_max) / 2.0); break;
    }
    return ctx;
}

// An explicit coord_geo wins over the layers. Without one, a single visible map layer is enough,
// and hidden layers do not count.
std::optional<GeoContext> resolve_region(const PlotSpec& spec) {
    if (const auto* geo = std::get_if<CoordGeo>(&spec.coord)) return resolve_region_texts(geo->region, geo->projection);
    for (const LayerSpec& layer : spec.layers) {
        if (!layer.hidden && is_map_mark(layer.mark)) return resolve_region_texts("world", "auto");
    }
    return std::nullopt;
}

std::optional<FeatureSelection> region_subdivisions(const GeoRegion& region) {
    switch (region.kind) {
        case GeoRegion::Kind::World: return all_of(continent_table());
        case GeoRegion::Kind::Continent:
            return by_group(country_table(), continent_id(static_cast<std::size_t>(region.continent)));
        case GeoRegion::Kind::Country:
            // The county table is taken whole, without a group filter; other countries filter the
            // admin1 table by their code.
            if (region.code == "USA") return all_of(us_county_table());
            return by_group(admin1_table(), region.code);
        case GeoRegion::Kind::User:
            if (const UserGeoSet* set = user_geo_set(region.code)) return of_user(*set);
            return std::nullopt;
    }
    return std::nullopt;
}

GeoBox panel_view_box(const GeoContext& context) {
    if (auto fixed = region_view_box(context.region)) return *fixed;
    const GeoBox box = selection_box(context.selection);
    const bool finite = std::isfinite(box.lon_min) && std::isfinite(box.lat_min) && std::isfinite(box.lon_max) &&
                        std::isfinite(box.lat_max);
    return finite ? box : kGlobe;
}

std::optional<LonLatBox> GeoContext::fixed_extent() const { return region_view_box(region); }

// With a fixed view box, features outside it do not stretch the extent; without one, all points of
// the selection may.
void GeoContext::widen_projected_extent(PlaneBox& box) const {
    const std::optional<GeoBox> view = region_view_box(region);
    for_each_feature(selection, [&](const FeatureRef& f) { extend_projected_extent(view, projection, f, box); });
}

LonLatBox GeoContext::selection_extent() const { return selection_box(selection); }

PlaneBox GeoContext::project_box(const LonLatBox& box) const {
    // bounds returns plane coordinates in a GeoBox, so lon_min here holds x_min and lat_min holds
    // y_min.
    const GeoBox p = projection.bounds({box.lon_min, box.lat_min, box.lon_max, box.lat_max});
    return {p.lon_min, p.lat_min, p.lon_max, p.lat_max};
}

std::vector<Primitive> geo_region_outlines(const MapStyle& style, const PanelFrame& panel,
                                           const GeoContext& context) {
    std::vector<Primitive> out;
    const std::optional<GeoBox> view = region_view_box(context.region);
    // Builds one path and appends it to out. An absent stroke leaves the path without a line, and
    // both paths share the style's opacity.
    const auto path_of = [&](std::vector<PathSeg> segments, std::optional<std::string> fill,
                             const std::optional<std::string>& stroke, float width) {
        prim::Path path;
        path.segments = std::move(segments);
        path.fill = std::move(fill);
        if (stroke) path.stroke = Stroke{*stroke, std::nullopt, width, LineCap::Butt, LineJoin::Miter};
        path.opacity = style.opacity;
        out.push_back(Primitive{std::move(path)});
    };
    std::vector<PathSeg> outline = selection_paths(context.selection, view, context.projection, panel);
    // An empty outline adds no primitive, so callers cannot count on the first entry being the
    // outline.
    if (!outline.empty()) path_of(std::move(outline), style.fill, style.stroke, style.stroke_width);
    if (style.inner_borders) {
        if (auto inner_selection = region_subdivisions(context.region)) {
            std::vector<PathSeg> inner = selection_paths(*inner_selection, view, context.projection, panel);
            // Inner borders carry no fill, so they leave the fill of the outline path visible. For
            // a user set they trace the same features as the outline.
            if (!inner.empty()) path_of(std::move(inner), std::nullopt, style.inner_stroke, style.inner_stroke_width);
        }
    }
    return out;
}

}  // namespace plotdsl::geo
