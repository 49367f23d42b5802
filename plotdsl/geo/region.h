// Map regions: the `coord_geo` region and projection texts of a plot
// resolved into a GeoContext (which boundary features outline the region,
// and with which projection), the region's fixed view box, its
// subdivisions, and the base map drawn from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plotdsl/builder/geo_extent.h"
#include "plotdsl/draw/primitives.h"
#include "plotdsl/geo/boundary_table.h"
#include "plotdsl/geo/projection.h"
#include "plotdsl/model/plot_spec.h"
#include "plotdsl/scale/panel_frame.h"

namespace plotdsl::geo {

// Continent indices in the order of their ids (continent_id).
enum class Continent : std::uint8_t {
    Africa = 0,
    Antarctica = 1,
    Asia = 2,
    Europe = 3,
    NorthAmerica = 4,
    Oceania = 5,
    SouthAmerica = 6,
};

struct GeoRegion {
    enum class Kind : std::uint8_t { World = 0, Continent = 1, Country = 2, User = 3 };
    Kind kind = Kind::World;
    Continent continent = Continent::Africa;
    std::string code;  // Country: three upper-case ASCII letters; User: the set id
    friend bool operator==(const GeoRegion&, const GeoRegion&) = default;
};

enum class GeoProjection : std::uint8_t { Auto = 0, Equirectangular = 1, Mercator = 2, Albers = 3 };

// Trimmed; "world" in any letter case; "continent:<name>" (the rest not
// trimmed, ASCII lower-cased; north/south america also without the
// underscore or with a hyphen); "country:<three ASCII letters>" (trimmed,
// upper-cased); "user:<id>" (trimmed, not empty). The prefixes are written
// in lower case; anything else is the world.
GeoRegion parse_geo_region(std::string_view text);
// Trimmed and ASCII lower-cased; unknown names are Auto.
GeoProjection parse_geo_projection(std::string_view text);

// The fixed longitude/latitude box of the world, each continent and sixteen
// countries; none for other countries and user sets.
std::optional<GeoBox> region_view_box(const GeoRegion& region);

// A map panel's resolved region. It answers the scale engine's questions
// about the region's extent.
struct GeoContext final : GeoExtentSource {
    FeatureSelection selection;  // the outline
    GeoRegion region;
    MapProjection projection;

    std::optional<LonLatBox> fixed_extent() const override;
    void widen_projected_extent(PlaneBox& box) const override;
    LonLatBox selection_extent() const override;
    PlaneBox project_box(const LonLatBox& box) const override;
};

// None when the plot is not a map: no `coord_geo` and no visible geo_region,
// geo_points or geo_choropleth layer (which map the world, projection
// auto). A user region whose set does not exist outlines the world.
std::optional<GeoContext> resolve_region(const PlotSpec& spec);
GeoContext resolve_region_texts(std::string_view region_text, std::string_view projection_text);

// The finer borders inside a region: the continents of the world, the
// countries of a continent, the counties of the USA, the first-level
// subdivisions of another country, the features of a user set; none for a
// user set that does not exist.
std::optional<FeatureSelection> region_subdivisions(const GeoRegion& region);

// The view box the map ticks and culling use: the fixed box, else the
// outline's box, else the globe when that is not finite.
GeoBox panel_view_box(const GeoContext& context);

struct MapStyle {
    std::optional<std::string> fill = "#f5f5f5";
    std::optional<std::string> stroke = "#888888";
    std::optional<std::string> inner_stroke = "#bbbbbb";
    float stroke_width = 1.0f;
    float opacity = 1.0f;
    float inner_stroke_width = 0.5f;
    bool inner_borders = true;
    static MapStyle defaults() { return {}; }
};

// Zero, one or two Path primitives: the outlines, then the inner borders.
std::vector<Primitive> geo_region_outlines(const MapStyle& style, const PanelFrame& panel,
                                           const GeoContext& context);

}  // namespace plotdsl::geo
