/*
 * Draws running-total bars for rows of "x" and "y". build walks the rows once in data order and
 * carries two kinds of state from row to row: the running total, which decides where a bar starts
 * and ends, and the right edge and end pixel of the previous bar, from which the next connector is
 * drawn. The row order therefore changes the picture, and a row must update this state even when
 * its bar lies outside the panel. waterfall_label supplies the value text for rows that bring none
 * of their own.
 */
#include "plotdsl/marks/waterfall.h"

namespace plotdsl::mark::waterfall {

WaterfallParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    WaterfallParams p;
    // Only the opacity comes from the layer style. The colours have parameters of their own
    // because they depend on the kind of row and the sign of its change.
    p.opacity = style.alpha;
    p.color_positive = text_param(layer.param("color_positive"), "#26a69a");
    p.color_negative = text_param(layer.param("color_negative"), "#ef5350");
    p.color_total = text_param(layer.param("color_total"), "#455a64");
    p.connector = flag_param(layer.param("connector"), false);
    p.show_values = flag_param(layer.param("show_values"), false);
    p.width = number_param(layer.param("width"), 0.8f);
    return p;
}

}  // namespace plotdsl::mark::waterfall

#include <algorithm>
#include <cmath>

#include "plotdsl/draw/number_text.h"
#include "plotdsl/marks/line.h"
#include "plotdsl/marks/x_unit.h"

namespace plotdsl::mark::waterfall {

std::string waterfall_label(double value) {
    // Zero counts as a gain and reads "+0", in line with build, which gives it the positive
    // colour.
    std::string text = value >= 0.0 ? "+" : "-";
    const double m = std::fabs(value);
    const auto scaled = [&](double unit, const char* suffix) {
        const double v = m / unit;
        // A fraction below 0.05 would show as ".0", so the decimal is dropped: 1040 becomes "+1K"
        // and 1300 becomes "+1.3K".
        text += fixed_decimal(v, v - std::floor(v) < 0.05 ? 0 : 1);
        text += suffix;
    };
    if (m >= 1e9) {
        scaled(1e9, "B");
    } else if (m >= 1e6) {
        scaled(1e6, "M");
    } else if (m >= 1e3) {
        scaled(1e3, "K");
    } else {
        text += fixed_decimal(m, 0);
    }
    return text;
}

std::vector<Primitive> build(const WaterfallParams& params, const DataFrame& data, const PanelFrame& panel,
                             const PlotStyle& style, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover) {
    const std::optional<XYNumbers> xy = read_xy(data);
    if (!xy || xy->rows() == 0) return {};
    const DataColumn* measure_column = data.find("measure");
    const DataColumn* display_column = data.find("y_display");
    std::optional<DataColumn::Texts> measures, displays;
    if (measure_column) measures = measure_column->to_strings();
    if (display_column) displays = display_column->to_strings();

    // One width for all bars, taken from the spacing of the whole x column and not row by row.
    const float w = x_unit_pixels(xy->x, panel) * params.width;
    const float half = 0.5f * w;
    const float font_size = std::max(style.axis_text_size, 10.0f);
    const Stroke connector_stroke{"#aaaaaa", std::vector<float>{4.0f, 4.0f}, 1.0f, LineCap::Butt, LineJoin::Miter};
    double running = 0.0;
    bool connect = false;
    float previous_right = 0.0f, previous_end = 0.0f;
    std::vector<Primitive> out;
    for (std::size_t i = 0; i < xy->rows(); ++i) {
        const double x = xy->x[i], y = xy->y[i];
        // A skipped row leaves the running total and the connector state alone, so the next bar
        // joins on to the last valid one.
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const std::string* measure = row_text(measures, i);
        const bool total = measure && *measure == "total";
        const bool subtotal = measure && *measure == "subtotal";
        // Example: changes of 10 and -4 followed by a "total" row give bars from 0 to 10, from 10
        // to 6 and from 0 to 6. The y of a "total" row is not added to the running total.
        double from = running, to = running + y;
        std::string color;
        if (total || subtotal) {
            color = params.color_total;
            from = 0.0;
            to = running;
            if (subtotal) running += y;
        } else {
            color = y >= 0.0 ? params.color_positive : params.color_negative;
            running += y;
        }
        // The bar's column and ends where its values put them, beyond a
        // zoomed axis too, where the panel's clip cuts it: pinned to the
        // panel's edge, bars past an x limit were piled on the last one
        // inside. An end the axis cannot take (0 on a log axis) keeps the
        // pixel the panel gives it.
        const PlacedVertex start = place_vertex(panel, x, from);
        const PlacedVertex end = place_vertex(panel, x, to);
        // Both ends share the same x, so the column is read from whichever end lies outside the
        // panel, where the unpinned position is needed, and from the pinned start when both are
        // inside.
        const float px = static_cast<float>(!start.inside ? start.x : !end.inside ? end.x : start.pinned.x);
        const float ps = start.inside ? start.pinned.y : static_cast<float>(start.y);
        const float pe = end.inside ? end.pinned.y : static_cast<float>(end.y);
        const float top = std::isnan(ps) ? pe : std::min(pe, ps);
        // A change of 0 starts and ends on the same pixel, and the minimum height of 1 keeps it
        // visible as a thin line.
        const float height = std::max(std::max(ps, pe) - top, 1.0f);
        const float left = px - half;
        const bool beside_panel = left + w < panel.rect.left || left > panel.rect.left + panel.rect.width;
        if (beside_panel) {
            // Wholly left or right of the panel: nothing of it shows, and
            // the next connector still starts from it.
            previous_right = left + w;
            previous_end = pe;
            connect = params.connector;
            continue;
        }

        prim::Group group;
        // False until a bar has been placed, so the first one gets no connector. The line stays
        // level at the previous bar's end, the running total there, and is added before the bar,
        // which is then drawn over it.
        if (connect) {
            group.children.push_back(prim::Line{.x1 = previous_right,
                                                .y1 = previous_end,
                                                .x2 = left,
                                                .y2 = previous_end,
                                                .stroke = connector_stroke,
                                                .opacity = params.opacity});
        }
        group.children.push_back(
            prim::Rect{.x = left, .y = top, .width = w, .height = height, .fill = color, .opacity = params.opacity});
        if (params.show_values) {
            const std::string* shown = row_text(displays, i);
            group.children.push_back(prim::Text{.x = px,
                                                .y = top - 3.0f,
                                                .text = shown ? *shown : waterfall_label(y),
                                                .font_size = font_size,
                                                .font_family = style.font_family,
                                                .fill = color,
                                                .anchor = TextAnchor::Middle,
                                                .opacity = params.opacity});
        }
        std::optional<std::string> tip;
        if (tooltip) tip = expand_tooltip(*tooltip, x, y, std::nullopt);
        group.role = DataRowRole{std::move(tip), hover};
        group.layer_index = layer_index;
        // The index in the data, not in the output, as skipped rows make the two differ.
        group.row_index = i;
        group.hover_serial = next_element_id();
        out.push_back(std::move(group));
        // Must come after the connector above has used the old values.
        previous_right = left + w;
        previous_end = pe;
        connect = params.connector;
    }
    return out;
}

}  // namespace plotdsl::mark::waterfall
