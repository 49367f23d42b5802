/*
 * Turns a data frame's "value" column into a treemap. build keeps the rows with finite positive
 * values and sorts them largest first, then hands the bare values to squarify, which divides the
 * panel rectangle among them. The rectangles come back in the order of the values, so the two
 * lists are matched by index, while each tile remembers its original row for looking up its label,
 * fill, tooltip and hover row. Tiles are then inset by the padding, and text is added only where
 * it fits.
 */
#include "plotdsl/marks/treemap.h"

namespace plotdsl::mark::treemap {

TreemapParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    TreemapParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.stroke_width = style.stroke_width;
    p.opacity = style.alpha;
    p.padding = number_param(layer.param("padding"), 1.5f);
    p.label_size = number_param(layer.param("label_size"), 13.0f);
    p.value_size = number_param(layer.param("value_size"), 11.0f);
    p.show_values = flag_param(layer.param("show_values"), true);
    return p;
}

}  // namespace plotdsl::mark::treemap

#include <algorithm>
#include <cmath>
#include <limits>

#include "plotdsl/marks/color_ramp.h"
#include "plotdsl/stats/moments.h"

namespace plotdsl::mark::treemap {

// Needs positive values: the sum divides them all, and the smallest of a run is a divisor in the
// aspect ratio. Example: 6, 6, 4, 3, 2, 2, 1 over a 6 by 4 area. The first run lies on the side of
// 4, so k is 16. One tile has a worst ratio of 2.67, two have 1.5 and three would have 4, so the
// run closes at two: a column 3 wide with two tiles 2 high, leaving a free area of 3 by 4.
std::vector<PanelRect> squarify(const std::vector<double>& values, PanelRect area) {
    std::vector<PanelRect> out(values.size());
    // Values whose sum passes the double range are summed in units of a
    // power of two, so each tile keeps its share of the area.
    const double unit = stat::finite_sum_scale(values);
    double total = 0.0;
    for (double v : values) total += v * unit;
    const double whole = double(area.width) * double(area.height);
    std::vector<double> areas(values.size());
    // The scale cancels out in the division by the total, which was summed in the same units, so
    // the areas add up to the whole rectangle.
    for (std::size_t i = 0; i < values.size(); ++i) areas[i] = values[i] * unit / total * whole;

    float fx = area.left, fy = area.top, fw = area.width, fh = area.height;
    // The worst aspect ratio of a run with area sum s, largest and smallest
    // areas, on a side of squared length k.
    const auto worst = [](double s, double largest, double smallest, double k) {
        if (s <= 0.0) return std::numeric_limits<double>::infinity();
        return std::max(largest * k / (s * s), (s * s) / (smallest * k));
    };
    std::size_t start = 0;
    while (start < areas.size()) {
        const float side = std::min(fw, fh);
        const double k = double(side) * double(side);
        std::size_t end = start + 1;
        double sum = areas[start], largest = areas[start], smallest = areas[start];
        // With no free side left there is no ratio to compare, so all remaining tiles go into one
        // last run. The divisions below are guarded for this case and give these tiles zero size.
        if (end < areas.size() && side <= 0.0f) {
            end = areas.size();
            sum = 0.0;
            for (std::size_t i = start; i < end; ++i) sum += areas[i];
        } else {
            while (end < areas.size()) {
                const double a = areas[end];
                const double grown = worst(sum + a, std::max(largest, a), std::min(smallest, a), k);
                // Written as a negated comparison so that a NaN ratio also ends the run.
                if (!(grown <= worst(sum, largest, smallest, k))) break;
                sum += a;
                largest = std::max(largest, a);
                smallest = std::min(smallest, a);
                ++end;
            }
        }
        // The run lies along the shorter free side: a row across the top when the free area is at
        // most as wide as it is high, otherwise a column at the left. Its thickness t is the run's
        // area divided by that side.
        if (fw <= fh) {
            const float t = fw > 0.0f ? static_cast<float>(sum / fw) : 0.0f;
            float x = fx;
            for (std::size_t i = start; i < end; ++i) {
                const float w = t > 0.0f ? static_cast<float>(areas[i] / t) : 0.0f;
                out[i] = {x, fy, w, t};
                x += w;
            }
            // Float rounding can make the last run slightly thicker than the space left, and the
            // free side must not become negative.
            fh = std::max(fh - t, 0.0f);
            fy += t;
        } else {
            const float t = fh > 0.0f ? static_cast<float>(sum / fh) : 0.0f;
            float y = fy;
            for (std::size_t i = start; i < end; ++i) {
                const float h = t > 0.0f ? static_cast<float>(areas[i] / t) : 0.0f;
                out[i] = {fx, y, t, h};
                y += h;
            }
            fw = std::max(fw - t, 0.0f);
            fx += t;
        }
        start = end;
    }
    return out;
}

std::vector<Primitive> build(const TreemapParams& params, const DataFrame& data, const PanelFrame& panel,
                             const std::string& font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover) {
    const DataColumn* value_column = data.find("value");
    if (!value_column) return {};
    const std::vector<double> column = value_column->to_numbers();
    struct Tile {
        std::size_t row;
        double value;
    };
    std::vector<Tile> tiles;
    for (std::size_t i = 0; i < column.size(); ++i) {
        // The index is stored because sorting breaks the link between a tile's place and its row.
        if (std::isfinite(column[i]) && column[i] > 0.0) tiles.push_back({i, column[i]});
    }
    if (tiles.empty()) return {};
    // A stable sort keeps rows of equal value in data order, so the layout is the same on every
    // run.
    std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.value > b.value; });
    const PanelRect& rect = panel.rect;
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return {};
    std::vector<double> values;
    for (const Tile& t : tiles) values.push_back(t.value);
    const double unit = stat::finite_sum_scale(values);
    double total = 0.0;
    for (const double v : values) total += v * unit;
    // squarify divides by this same scaled sum, so it has to be above zero before the call.
    if (!(total > 0.0)) return {};
    const std::vector<PanelRect> layout = squarify(values, rect);

    const DataColumn* label_column = data.find("label");
    const DataColumn* fill_column = data.find("fill");
    std::optional<DataColumn::Texts> labels, fills;
    if (label_column) labels = label_column->to_strings();
    if (fill_column) fills = fill_column->to_strings();
    const std::optional<Stroke> outline =
        params.stroke_width > 0.0f ? outline_stroke(params.stroke, params.stroke_width) : std::nullopt;

    std::vector<Primitive> out;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const PanelRect& box = layout[i];
        // Padding is capped at 0.49 of the shorter side, so at least 2% of it remains. A 100 by 20
        // tile with padding 1.5 keeps 97 by 17; with padding 30 the inset is held to 9.8 and 80.4
        // by 0.4 remains. Negative padding counts as 0.
        const float limit = std::min(0.49f * box.width, 0.49f * box.height);
        const float inset = std::max(0.0f, std::isnan(params.padding) ? 0.49f * box.width
                                                                         : std::min(params.padding, limit));
        const auto inner = [](float v) { return v > 0.0f ? v : 0.0f; };
        const float iw = inner(box.width - 2.0f * inset), ih = inner(box.height - 2.0f * inset);
        if (iw <= 0.0f || ih <= 0.0f) continue;
        const std::string* row_fill = row_text(fills, tiles[i].row);
        const std::string fill = row_fill ? *row_fill : params.fill;
        std::optional<std::string> tip;
        if (tooltip) tip = replace_placeholder(*tooltip, "x", tiles[i].value);
        Primitive element = hoverable_row(prim::Rect{.x = box.left + inset,
                                                     .y = box.top + inset,
                                                     .width = iw,
                                                     .height = ih,
                                                     .fill = fill,
                                                     .stroke = outline,
                                                     .opacity = params.opacity},
                                          std::move(tip), hover, layer_index, tiles[i].row);
        // Refers into element, so the texts have to be added before element is moved into the
        // result. std::get throws if the primitive holds anything but a Group.
        auto& group = std::get<prim::Group>(element);
        const std::string* label = row_text(labels, tiles[i].row);
        // With the default sizes a label needs an inner tile of 40 by 19 pixels, and the value
        // line below it needs a height of 36 (13 + 11 + 12).
        if (iw >= 40.0f && ih >= 6.0f + params.label_size && label && !label->empty()) {
            const std::string color = contrast_text_color(fill, "#1a1a1a");
            const std::string value_text = params.show_values ? format_value_sig3(tiles[i].value) : std::string();
            const bool value_line = ih >= params.label_size + params.value_size + 12.0f && !value_text.empty();
            const float cx = box.left + inset + iw * 0.5f, cy = box.top + inset + ih * 0.5f;
            const auto text = [&](std::string content, float y, float size) {
                return prim::Text{.x = cx,
                                  .y = y,
                                  .text = std::move(content),
                                  .font_size = size,
                                  .font_family = font_family,
                                  .fill = color,
                                  .anchor = TextAnchor::Middle,
                                  .baseline = TextBaseline::Middle};
            };
            // Each line moves off the centre by 0.7 of the other line's size: by default the label
            // goes up 7.7 pixels and the value down 9.1. A label without a value line stays
            // centred.
            group.children.push_back(text(*label, value_line ? cy - 0.7f * params.value_size : cy, params.label_size));
            if (value_line) group.children.push_back(text(value_text, cy + 0.7f * params.label_size, params.value_size));
        }
        out.push_back(std::move(element));
    }
    return out;
}

}  // namespace plotdsl::mark::treemap
