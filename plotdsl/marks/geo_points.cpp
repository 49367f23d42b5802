/*
 * Turns each row's longitude and latitude into a circle. The projection gives a point on the map
 * plane and the panel gives its pixel, and a row that is not finite at either stage is dropped.
 * The record from read_params supplies radius, colour and outline, while the optional "size" and
 * "fill" columns override the first two row by row.
 */
#include "plotdsl/marks/geo_points.h"

#include <algorithm>
#include <cmath>

namespace plotdsl::mark::geo_points {

GeoPointsParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    GeoPointsParams p;
    p.fill = style.fill;
    p.size = style.size;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    // Only the layer's own "stroke" counts here; style.stroke is not consulted.
    p.stroke = optional_text_param(layer.param("stroke"));
    return p;
}

std::vector<Primitive> build(const GeoPointsParams& params, const DataFrame& data, const PanelFrame& panel,
                             const geo::MapProjection& projection) {
    const DataColumn* lon_column = data.find("lon");
    const DataColumn* lat_column = data.find("lat");
    if (!lon_column || !lat_column) return {};
    const std::vector<double> lons = lon_column->to_numbers();
    const std::vector<double> lats = lat_column->to_numbers();
    const DataColumn* size_column = data.find("size");
    const std::vector<double> sizes = size_column ? size_column->to_numbers() : std::vector<double>{};
    const DataColumn* fill_column = data.find("fill");
    std::optional<DataColumn::Texts> fills;
    if (fill_column) fills = fill_column->to_strings();
    std::optional<Stroke> stroke;
    if (params.stroke) stroke = Stroke{*params.stroke, std::nullopt, params.stroke_width};

    const std::size_t n = std::min(lons.size(), lats.size());
    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isfinite(lons[j]) || !std::isfinite(lats[j])) continue;
        const geo::PlanePoint projected = projection.project(lons[j], lats[j]);
        const PlotPoint at = panel.map_unclamped(projected.x, projected.y);
        // Finite coordinates do not guarantee a finite pixel, so the placed point is tested again.
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) continue;
        float r = params.size;
        // A size is taken as the radius unscaled. With params.size 3, rows of 5, -1 and NaN get
        // radii 5, 3 and 3.
        if (j < sizes.size() && std::isfinite(sizes[j]) && sizes[j] > 0.0) r = static_cast<float>(sizes[j]);
        const std::string* row_fill = row_text(fills, j);
        out.push_back(prim::Circle{.cx = at.x,
                                   .cy = at.y,
                                   .r = r,
                                   .fill = row_fill ? *row_fill : params.fill,
                                   .stroke = stroke,
                                   .opacity = params.opacity});
    }
    return out;
}

}  // namespace plotdsl::mark::geo_points
