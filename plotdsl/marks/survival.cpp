/*
 * Draws survival curves as step lines, with an optional band and a vertical tick at censored rows.
 * The rows of a stroke part are divided into curve rows and tick rows; the curve rows are sorted
 * by x and then feed survival_steps for the upper limit, the lower limit and the curve itself.
 * Since all three use the same sorted rows, their steps line up wherever the values are finite.
 * Ticks are placed from their own x and y and have no influence on the curve.
 */
#include "plotdsl/marks/survival.h"

#include <algorithm>
#include <cmath>

namespace plotdsl::mark::survival {

SurvivalParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    SurvivalParams p;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.5f);
    p.se = flag_param(layer.param("se"), false);
    p.ribbon_fill = optional_nonempty_text_param(layer.param_or(layer.param("ribbon_fill"), "fill"));
    p.censor_size = number_param(layer.param("censor_size"), 4.0f);
    return p;
}

// Expects rows in order of x. Before each later point a corner is added at the new x and the old
// value, so the level holds until x is reached: values 1, 0.8, 0.5 at x 0, 2, 5 give (0, 1), (2,
// 1), (2, 0.8), (5, 0.8), (5, 0.5). Rows that are not finite are skipped, and the previous level
// carries on past them.
std::vector<PlotPoint> survival_steps(const PanelFrame& panel, const std::vector<double>& xs,
                                      const std::vector<double>& values, std::span<const std::size_t> rows) {
    std::vector<PlotPoint> points;
    points.reserve(2 * rows.size());
    bool first = true;
    double previous = 0.0;
    for (std::size_t i : rows) {
        const double x = number_at(xs, i);
        const double v = number_at(values, i);
        if (!std::isfinite(x) || !std::isfinite(v)) continue;
        if (!first) points.push_back(panel.map(x, previous));
        points.push_back(panel.map(x, v));
        previous = v;
        first = false;
    }
    return points;
}

std::vector<Primitive> build(const SurvivalParams& params, const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    if (!x_column || !y_column || x_column->size() == 0) return {};
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> ys = y_column->to_numbers();
    const DataColumn* min_column = data.find("ymin");
    const DataColumn* max_column = data.find("ymax");
    const DataColumn* censor_column = data.find("is_censor");
    const std::vector<double> lows = min_column ? min_column->to_numbers() : std::vector<double>{};
    const std::vector<double> highs = max_column ? max_column->to_numbers() : std::vector<double>{};
    const std::vector<double> censor = censor_column ? censor_column->to_numbers() : std::vector<double>{};
    const bool band = params.se && min_column && max_column;

    std::vector<Primitive> out;
    for (const StrokePart& group : stroke_parts(data, xs.size(), params.stroke)) {
        std::vector<std::size_t> curve, ticks;
        for (std::size_t i : group.rows) {
            // A missing or NaN mark reads as a curve row.
            (censor_column && number_at(censor, i) >= 0.5 ? ticks : curve).push_back(i);
        }
        // Rows without a finite x draw nothing in any line, so they leave
        // before the sort, which then compares numbers only.
        std::erase_if(curve, [&](std::size_t i) { return !std::isfinite(number_at(xs, i)); });
        // Stability matters for rows sharing an x: they keep their data order, so the last of them
        // sets the level that continues to the right.
        std::stable_sort(curve.begin(), curve.end(), [&](std::size_t a, std::size_t b) { return xs[a] < xs[b]; });

        if (band) {
            std::vector<PlotPoint> outline = survival_steps(panel, xs, highs, curve);
            const std::vector<PlotPoint> lower = survival_steps(panel, xs, lows, curve);
            // The finished lower points are reversed, not the rows. Stepping through reversed rows
            // would put the corners at the other end of each step, and the lower edge would no
            // longer match the shape of the curve.
            outline.insert(outline.end(), lower.rbegin(), lower.rend());
            // A polygon needs three points. A single row with both limits yields two, so it gets
            // no band.
            if (outline.size() > 2) {
                out.push_back(prim::Polygon{.points = std::move(outline),
                                            .fill = params.ribbon_fill.value_or(group.colour),
                                            .stroke = std::nullopt,
                                            .opacity = params.opacity * 0.18f});
            }
        }
        const Stroke stroke{group.colour, std::nullopt, params.stroke_width, LineCap::Butt, LineJoin::Miter};
        std::vector<PlotPoint> steps = survival_steps(panel, xs, ys, curve);
        if (!steps.empty()) {
            out.push_back(prim::Polyline{.points = std::move(steps), .stroke = stroke, .fill = std::nullopt,
                                         .opacity = params.opacity});
        }
        // Ticks follow the curve in the output and keep data order. The size extends both ways
        // from the point, so 4 gives a tick 8 high.
        for (std::size_t i : ticks) {
            if (!std::isfinite(number_at(xs, i)) || !std::isfinite(number_at(ys, i))) continue;
            const PlotPoint p = panel.map(xs[i], ys[i]);
            out.push_back(prim::Line{.x1 = p.x, .y1 = p.y - params.censor_size, .x2 = p.x,
                                     .y2 = p.y + params.censor_size, .stroke = stroke, .opacity = params.opacity});
        }
    }
    return out;
}

}  // namespace plotdsl::mark::survival
