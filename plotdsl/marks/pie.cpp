/*
 * Turns a layer's settings and its rows into pie or ring wedges in two steps: read_params settles
 * style and options, then build makes one hoverable group for each usable row. build filters and
 * sums the values first, and returns nothing when there is no value column, no positive finite
 * value or no panel area. It then walks the kept rows with a running share, so each wedge starts
 * where the one before it ended. Each slice carries its original row number, by which the fill and
 * label texts are found.
 */
#include "plotdsl/marks/pie.h"

namespace plotdsl::mark::pie {

namespace {

// An absent parameter shows the values, and the text comparison is exact, so "False" or "0" still
// shows them.
bool show_values(const PlotValue* value) {
    if (!value) return true;
    if (const bool* b = value->boolean()) return *b;
    const std::string* t = value->any_text();
    return !(t && *t == "false");
}

}  // namespace

PieParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    PieParams p;
    p.fill = style.fill;
    p.stroke = style.stroke == "none" ? "white" : style.stroke;
    p.stroke_width = style.stroke_width > 1.0f ? style.stroke_width : 1.0f;
    p.opacity = style.alpha;
    // Taken as given, even when out of range; build limits it to 0 to 0.95.
    p.inner_radius = number_param(layer.param("inner_radius"), layer.mark == MarkKind::Doughnut ? 0.5f : 0.0f);
    p.start_angle = number_param(layer.param("start_angle"), 0.0f);
    p.show_values = show_values(layer.param("show_values"));
    p.label_size = number_param(layer.param("label_size"), 12.0f);
    return p;
}

}  // namespace plotdsl::mark::pie

#include <algorithm>
#include <cmath>

#include "plotdsl/marks/color_ramp.h"
#include "plotdsl/stats/moments.h"

namespace plotdsl::mark::pie {

std::vector<Primitive> build(const PieParams& params, const DataFrame& data, const PanelFrame& panel,
                             const std::string& font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover) {
    const DataColumn* value_column = data.find("value");
    if (!value_column) return {};
    const std::vector<double> values = value_column->to_numbers();
    struct Slice {
        std::size_t row;
        double value;
    };
    // Values 3, -1 and 1 leave slices for rows 0 and 2, with shares 0.75 and 0.25.
    std::vector<Slice> slices;
    std::vector<double> kept;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (std::isfinite(values[i]) && values[i] > 0.0) {
            slices.push_back({i, values[i]});
            kept.push_back(values[i]);
        }
    }
    // Values whose sum passes the double range (1e308 and 1e308) are summed
    // in units of a power of two, so each wedge keeps its share.
    const double unit = stat::finite_sum_scale(kept);
    double total = 0.0;
    for (const double v : kept) total += v * unit;
    if (slices.empty() || !(total > 0.0)) return {};
    const PanelRect& rect = panel.rect;
    // The negated comparisons also turn away a NaN size.
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return {};
    // The circle takes 92% of the shorter side: a 400 by 300 panel gives a radius of 138.
    const float radius = (std::isnan(rect.width) ? rect.height : std::min(rect.width, rect.height)) * 0.5f * 0.92f;
    if (!(radius > 0.0f)) return {};
    const DataColumn* label_column = data.find("label");
    const DataColumn* fill_column = data.find("fill");
    std::optional<DataColumn::Texts> labels, fills;
    if (label_column) labels = label_column->to_strings();
    if (fill_column) fills = fill_column->to_strings();

    const float cx = rect.left + rect.width * 0.5f;
    const float cy = rect.top + rect.height * 0.5f;
    // NaN is tested first because this std::max and std::min pair would pass it on.
    const float share = std::isnan(params.inner_radius) ? 0.0f : std::min(std::max(params.inner_radius, 0.0f), 0.95f);
    const float inner = share * radius;
    // Labels sit midway across a ring, or at 0.6 of the radius when there is no hole.
    const float label_radius = inner > 0.0f ? (radius + inner) * 0.5f : 0.6f * radius;
    const float a0 = params.start_angle * 0.017453292f;
    // Sine for x and minus cosine for y put angle 0 at the top; a quarter turn gives (cx + r, cy).
    const auto at = [&](float angle, float r) { return PlotPoint{cx + r * std::sin(angle), cy - r * std::cos(angle)}; };
    const std::optional<Stroke> outline = outline_stroke(params.stroke, params.stroke_width);

    std::vector<Primitive> out;
    out.reserve(slices.size());
    double before = 0.0;
    for (const Slice& slice : slices) {
        // total is in scaled units, so the value needs the same unit before the division.
        const double after = before + slice.value * unit / total;
        const float start = a0 + static_cast<float>(before) * 6.2831855f;
        const float end = a0 + static_cast<float>(after) * 6.2831855f;
        before = after;
        const float sweep = end - start;
        // Steps of about 3 degrees at most: a 100-degree wedge gets 34, a 1-degree wedge still 2.
        const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / 0.05235988f)), 2, 240);
        prim::Polygon wedge{.opacity = params.opacity};
        wedge.points.reserve(2 * n + 2);
        for (int i = 0; i <= n; ++i) wedge.points.push_back(at(start + (float(i) / float(n)) * sweep, radius));
        if (inner > 0.0f) {
            // The inner arc runs back from end to start, so the outline closes without crossing
            // itself.
            for (int i = 0; i <= n; ++i) wedge.points.push_back(at(end - (float(i) / float(n)) * sweep, inner));
        } else {
            wedge.points.push_back({cx, cy});
        }
        const std::string* row_fill = row_text(fills, slice.row);
        const std::string fill = row_fill ? *row_fill : params.fill;
        wedge.fill = fill;
        wedge.stroke = outline;

        std::optional<std::string> tip;
        if (tooltip) tip = replace_placeholder(*tooltip, "x", slice.value);
        Primitive element = hoverable_row(std::move(wedge), std::move(tip), hover, layer_index, slice.row);
        // This refers into element, so the texts must be added before element is moved into out.
        auto& group = std::get<prim::Group>(element);
        const std::string* label = row_text(labels, slice.row);
        // The angle is 14 degrees, a share of about 3.9%; a wedge without a label text shows no
        // value either.
        if (std::fabs(sweep) >= 0.2443461f && label && !label->empty()) {
            const float mid = (start + end) * 0.5f;
            const PlotPoint anchor = at(mid, label_radius);
            const std::string color = contrast_text_color(fill, "#1a1a1a");
            const std::string value_text = params.show_values ? format_value_sig3(slice.value) : std::string();
            // With size 12 the label moves up 7.2 pixels and the value down 7.2; a label alone
            // stays centred.
            const float shift = value_text.empty() ? 0.0f : 0.6f * params.label_size;
            const auto text = [&](std::string content, float y, float size) {
                return prim::Text{.x = anchor.x,
                                  .y = y,
                                  .text = std::move(content),
                                  .font_size = size,
                                  .font_family = font_family,
                                  .fill = color,
                                  .anchor = TextAnchor::Middle,
                                  .baseline = TextBaseline::Middle};
            };
            group.children.push_back(text(*label, anchor.y - shift, params.label_size));
            if (!value_text.empty()) {
                group.children.push_back(text(value_text, anchor.y + shift, 0.85f * params.label_size));
            }
        }
        out.push_back(std::move(element));
    }
    return out;
}

}  // namespace plotdsl::mark::pie
