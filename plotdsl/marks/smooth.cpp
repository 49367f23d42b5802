/*
 * Draws fitted curves as polylines, with a translucent band behind them when asked for. The rows
 * are split by stroke text, and for each part the band is emitted ahead of its line, so the line
 * comes later in drawing order. Points follow the order of the rows within a part; nothing is
 * sorted here, so the data must arrive ordered along x.
 */
#include "plotdsl/marks/smooth.h"

#include <cmath>

namespace plotdsl::mark::smooth {

SmoothParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SmoothParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.se = flag_param(layer.param("se"), true);
    p.band_fill = optional_text_param(layer.param("fill"));
    return p;
}

std::vector<Primitive> build(const SmoothParams& params, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    if (!x_column || !y_column || x_column->size() == 0) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> ys = y_column->to_numbers();
    const DataColumn* min_column = data.find("ymin");
    const DataColumn* max_column = data.find("ymax");
    // The band needs both limits; with one missing, the curve is drawn alone.
    const bool band = params.se && min_column && max_column;
    const std::vector<double> lows = band ? min_column->to_numbers() : std::vector<double>{};
    const std::vector<double> highs = band ? max_column->to_numbers() : std::vector<double>{};

    std::vector<Primitive> out;
    for (const StrokePart& part : stroke_parts(data, xs.size(), params.stroke)) {
        if (band && !part.rows.empty()) {
            std::vector<PlotPoint> outline;
            // Upper edge forward, then lower edge backward, gives a ring that does not cross
            // itself: rows 0, 1, 2 yield high 0, 1, 2 and low 2, 1, 0. The edges are filtered
            // separately, so a row lacking only "ymin" still shapes the upper edge.
            for (std::size_t i : part.rows) {
                if (std::isfinite(number_at(xs, i)) && std::isfinite(number_at(highs, i)))
                    outline.push_back(panel.map(xs[i], highs[i]));
            }
            for (auto it = part.rows.rbegin(); it != part.rows.rend(); ++it) {
                if (std::isfinite(number_at(xs, *it)) && std::isfinite(number_at(lows, *it)))
                    outline.push_back(panel.map(xs[*it], lows[*it]));
            }
            if (!outline.empty()) {
                out.push_back(prim::Polygon{.points = std::move(outline), .fill = params.band_fill.value_or(part.colour),
                                            .stroke = std::nullopt, .opacity = params.opacity * 0.2f});
            }
        }
        std::vector<PlotPoint> line;
        // A row without a finite y is left out and the line runs straight across it: y values 1,
        // NaN, 3 join the first point to the third. The number_at tests must precede the plain
        // indexing, since "y" may be shorter than "x".
        for (std::size_t i : part.rows) {
            if (std::isfinite(number_at(xs, i)) && std::isfinite(number_at(ys, i)))
                line.push_back(panel.map(xs[i], ys[i]));
        }
        if (!line.empty()) {
            out.push_back(prim::Polyline{.points = std::move(line),
                                         .stroke = Stroke{part.colour, std::nullopt, params.stroke_width, LineCap::Butt,
                                                          LineJoin::Miter},
                                         .fill = std::nullopt,
                                         .opacity = params.opacity});
        }
    }
    return out;
}

}  // namespace plotdsl::mark::smooth
