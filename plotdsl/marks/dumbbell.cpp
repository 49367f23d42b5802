/*
 * Builds one group per drawable row, with the category on the vertical axis and the start and end
 * values on the horizontal one. The parts of a row are collected in paint order in a plain list;
 * the first is then wrapped into a hoverable group and the others are appended to it. A missing
 * end column, or a non-finite end in a row, reduces that row to its start dot.
 */
#include "plotdsl/marks/dumbbell.h"

#include <algorithm>
#include <cmath>

namespace plotdsl::mark::dumbbell {

DumbbellParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    DumbbellParams p;
    p.opacity = style.alpha;
    p.sort = text_param(layer.param("sort"), "original");
    p.color_start = text_param(layer.param("color_start"), "#4292c6");
    p.color_end = text_param(layer.param("color_end"), "#e34a33");
    p.line_color = text_param(layer.param("line_color"), "#cccccc");
    p.line_width = number_param(layer.param("line_width"), 2.0f);
    p.size = number_param(layer.param("size"), 10.0f);
    return p;
}

std::vector<Primitive> build(const DumbbellParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* xmin_column = data.find("xmin");
    if (!x_column || !xmin_column) return {};
    const DataColumn* xmax_column = data.find("xmax");
    const std::vector<double> xs = x_column->to_numbers();
    const std::vector<double> xmin = xmin_column->to_numbers();
    const std::vector<double> xmax = xmax_column ? xmax_column->to_numbers() : std::vector<double>{};
    std::size_t n = std::min(xs.size(), xmin.size());
    if (xmax_column) n = std::min(n, xmax.size());
    const float r = params.size * 0.5f;
    const Stroke connector{params.line_color, std::nullopt, params.line_width};
    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Skipped rows still advance i, so the index given to the group below remains the row's
        // position in the prepared data.
        if (!std::isfinite(xs[i]) || !std::isfinite(xmin[i])) continue;
        // The arguments look swapped but are not: "xmin" is the horizontal value and "x" the
        // category's vertical position.
        const PlotPoint s = panel.map(xmin[i], xs[i]);
        std::vector<Primitive> children;
        if (xmax_column && std::isfinite(xmax[i])) {
            // Only the horizontal pixel is needed, as the end shares s.y and the connector stays
            // level.
            const float ex = panel.map(xmax[i], xs[i]).x;
            children.push_back(
                prim::Line{.x1 = s.x, .y1 = s.y, .x2 = ex, .y2 = s.y, .stroke = connector, .opacity = params.opacity});
            children.push_back(prim::Circle{.cx = ex, .cy = s.y, .r = r, .fill = params.color_end,
                                            .opacity = params.opacity});
        }
        // Added for each row that gets this far, so children is never empty when its front is
        // taken below.
        children.push_back(
            prim::Circle{.cx = s.x, .cy = s.y, .r = r, .fill = params.color_start, .opacity = params.opacity});
        std::optional<std::string> text;
        if (tooltip) {
            const std::optional<double> end = xmax_column ? std::optional<double>(xmax[i]) : std::nullopt;
            text = expand_tooltip(*tooltip, xmin[i], end, std::nullopt);
        }
        // The group takes the first child; the rest follow it in order.
        Primitive group = hoverable_row(std::move(children.front()), std::move(text), hover, layer_index, i);
        // std::get throws unless the primitive holds a Group, so this depends on hoverable_row
        // returning one.
        auto& kids = std::get<prim::Group>(group).children;
        for (std::size_t c = 1; c < children.size(); ++c) kids.push_back(std::move(children[c]));
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace plotdsl::mark::dumbbell
