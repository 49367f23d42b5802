/*
 * Turns rows of ready-made box statistics into drawing primitives. build reads six numeric
 * columns, maps each usable row to pixels through the panel and packs box, median, whiskers and
 * caps into one group that carries the row's tooltip and hover data. Outliers come from a second
 * pair of columns with its own length and row numbering, and their circles follow all the groups
 * in the result. Colours are looked up per row, with the layer colour held in the params as the
 * fallback.
 */
#include "plotdsl/marks/boxplot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace plotdsl::mark::boxplot {

BoxplotParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    BoxplotParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.width = number_param(layer.param("width"), 0.7f);
    p.stroke_width = number_param(layer.param("stroke_width"), 2.0f);
    p.outliers = flag_param(layer.param("outliers"), true);
    p.outlier_size = number_param(layer.param("outlier_size"), 2.0f);
    return p;
}

namespace {

// The entry of row i of an optional text view, or `fallback`.
const std::string& colour_at(const std::optional<DataColumn::Texts>& texts, std::size_t i, const std::string& fallback) {
    const std::string* own = row_text(texts, i);
    // The result is a reference, either to the entry row_text found or to `fallback` itself, so
    // both arguments have to outlive its use.
    return own ? *own : fallback;
}

// A missing column gives nullopt rather than an empty list, which lets outlier_colours return
// early when there are no entries to translate.
std::optional<DataColumn::Texts> optional_texts(const DataFrame& data, const char* name) {
    const DataColumn* c = data.find(name);
    if (!c) return std::nullopt;
    return c->to_strings();
}

// The outliers' own colour entries. Category colours rewrite only the
// "fill" and "stroke" columns (the texts moving to "fill_category" and
// "stroke_category"), so when that happened an outlier's entry is still a
// category: it takes the colour its category got among the boxes, and a
// category no box has is left to the layer colour.
std::optional<DataColumn::Texts> outlier_colours(const DataFrame& data, const std::string& aesthetic) {
    std::optional<DataColumn::Texts> own = optional_texts(data, ("outlier_" + aesthetic).c_str());
    const DataColumn* colours = data.find(aesthetic);
    const DataColumn* categories = data.find(aesthetic + "_category");
    // Unless the colour column and its category column both exist there is nothing to translate,
    // and the entries go out as they were read.
    if (!own || !colours || !categories) return own;
    std::unordered_map<std::string, std::string> colour_of;
    const DataColumn::Texts c = colours->to_strings();
    const DataColumn::Texts k = categories->to_strings();
    for (std::size_t i = 0; i < std::min(c.size(), k.size()); ++i) {
        // try_emplace keeps the first colour seen for a category. With boxes A in "#f00" and B in
        // "#00f", an outlier entry "A" becomes "#f00", while an entry "C" becomes null.
        if (c[i] && k[i]) colour_of.try_emplace(*k[i], *c[i]);
    }
    for (auto& entry : *own) {
        if (!entry) continue;
        const auto it = colour_of.find(*entry);
        entry = it != colour_of.end() ? std::optional<std::string>(it->second) : std::nullopt;
    }
    return own;
}

}  // namespace

std::vector<Primitive> build(const BoxplotParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    constexpr std::array<const char*, 6> kNames = {"x", "lower", "middle", "upper", "ymin", "ymax"};
    std::array<std::vector<double>, 6> columns;
    // Starts at the largest size_t so that the first std::min takes a real length. It ends as the
    // shortest of the six columns, which keeps every index in the row loop in range.
    std::size_t n = static_cast<std::size_t>(-1);
    for (std::size_t k = 0; k < kNames.size(); ++k) {
        const DataColumn* c = data.find(kNames[k]);
        if (!c) return {};
        columns[k] = c->to_numbers();
        n = std::min(n, columns[k].size());
    }
    const auto& [xs, lowers, middles, uppers, mins, maxs] = columns;
    const std::optional<DataColumn::Texts> fills = optional_texts(data, "fill");
    const std::optional<DataColumn::Texts> strokes = optional_texts(data, "stroke");

    // Counting at least one unit avoids a division by zero when the domain has no width. In a
    // panel 400 px wide with the domain -0.5 to 3.5, one unit is 100 px, so a width of 0.7 gives w
    // = 70, hw = 35 and cap = 17.5.
    const float span = static_cast<float>(std::max(panel.x_max - panel.x_min, 1.0));
    const float w = panel.rect.width / span * params.width;
    const float hw = 0.5f * w;
    const float cap = 0.5f * hw;

    std::vector<Primitive> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xs[i];
        if (!std::isfinite(x) || !std::isfinite(lowers[i]) || !std::isfinite(middles[i]) || !std::isfinite(uppers[i])) {
            continue;
        }
        const float px = panel.x_pixel(x);
        const float y_lower = panel.map(x, lowers[i]).y;
        const float y_middle = panel.map(x, middles[i]).y;
        const float y_upper = panel.map(x, uppers[i]).y;
        const float y_min = panel.map(x, mins[i]).y;
        const float y_max = panel.map(x, maxs[i]).y;
        const std::string& fill = colour_at(fills, i, params.fill);
        const Stroke stroke{colour_at(strokes, i, params.stroke), std::nullopt, params.stroke_width, LineCap::Butt,
                            LineJoin::Miter};
        const auto line = [&](float x1, float y1, float x2, float y2) {
            return prim::Line{.x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2, .stroke = stroke, .opacity = params.opacity};
        };
        prim::Group group;
        group.children.reserve(6);
        // The top is the smaller pixel y whichever quartile lands there, so the rectangle also
        // holds on a reversed axis. std::min would return a NaN first argument, hence the separate
        // test for y_upper.
        const float top = std::isnan(y_upper) ? y_lower : std::min(y_upper, y_lower);
        group.children.push_back(prim::Rect{.x = px - hw, .y = top, .width = w, .height = std::fabs(y_lower - y_upper),
                                            .radius = 0.0f, .fill = fill, .stroke = stroke, .opacity = params.opacity});
        // The right end is written as left edge plus width, the same sum that gives the
        // rectangle's right edge; rounding could make px + hw differ from it.
        group.children.push_back(line(px - hw, y_middle, (px - hw) + w, y_middle));
        group.children.push_back(line(px, y_lower, px, y_min));
        group.children.push_back(line(px, y_upper, px, y_max));
        group.children.push_back(line(px - cap, y_min, px + cap, y_min));
        group.children.push_back(line(px - cap, y_max, px + cap, y_max));
        std::optional<std::string> text;
        if (tooltip) text = expand_tooltip(*tooltip, x, middles[i], std::nullopt);
        group.role = DataRowRole{std::move(text), hover};
        group.layer_index = layer_index;
        // This is the data row, not the position in `out`; the two differ as soon as a row has
        // been skipped.
        group.row_index = i;
        group.hover_serial = next_element_id();
        out.push_back(std::move(group));
    }

    const DataColumn* ox_column = data.find("outlier_x");
    const DataColumn* oy_column = data.find("outlier_y");
    if (!params.outliers || !ox_column || !oy_column) return out;
    const std::vector<double> ox = ox_column->to_numbers();
    const std::vector<double> oy = oy_column->to_numbers();
    const std::optional<DataColumn::Texts> outlier_fills = outlier_colours(data, "fill");
    const std::optional<DataColumn::Texts> outlier_strokes = outlier_colours(data, "stroke");
    const std::size_t m = std::min(ox.size(), oy.size());
    // j counts outlier rows and has no relation to the box row i, so colours have to come from the
    // outlier lists and not from `fills` or `strokes`.
    for (std::size_t j = 0; j < m; ++j) {
        if (!std::isfinite(ox[j]) || !std::isfinite(oy[j])) continue;
        const PlotPoint centre = panel.map(ox[j], oy[j]);
        // The outline is fixed at 1 px; the layer's stroke_width applies to the boxes only.
        out.push_back(prim::Circle{
            .cx = centre.x, .cy = centre.y, .r = params.outlier_size, .fill = colour_at(outlier_fills, j, params.fill),
            .stroke = Stroke{colour_at(outlier_strokes, j, params.stroke), std::nullopt, 1.0f, LineCap::Butt,
                             LineJoin::Miter},
            .opacity = params.opacity});
    }
    return out;
}

}  // namespace plotdsl::mark::boxplot
