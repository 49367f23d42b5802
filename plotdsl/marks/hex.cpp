#include "plotdsl/marks/hex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "plotdsl/marks/color_ramp.h"
#include "plotdsl/marks/tile.h"

namespace plotdsl {

namespace {

// Rounded half away from zero into a signed 32-bit integer: NaN gives 0,
// values beyond the range saturate.
std::int32_t round_i32(float v) {
    if (std::isnan(v)) return 0;
    const float r = std::round(v);
    if (r >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::int32_t ceil_i32(float v) { return round_i32(std::ceil(v)); }

std::uint64_t bin_key(std::int32_t c, std::int32_t k) {
    return (std::uint64_t(std::uint32_t(c)) << 32) | std::uint32_t(k);
}

float row_shift(std::int64_t k, float w) { return (k % 2 != 0) ? w * 0.5f : 0.0f; }

// The bins drawn across a panel width: at most as many as leave the lattice
// a radius of one pixel. Finer honeycombs cannot show as hexagons, and their
// drawing grows with the square of the bins (a thousand bins make a million
// polygons), so a large "bins" would stall every redraw of the plot.
std::uint64_t hex_bins_within_pixels(std::uint64_t bins, float panel_width) {
    const float finest = panel_width / 1.7320508f;
    if (!(finest >= 1.0f)) return std::min<std::uint64_t>(bins, 1);
    if (finest >= static_cast<float>(kGridCountCap)) return std::min(bins, kGridCountCap);
    return std::min(bins, static_cast<std::uint64_t>(finest));
}

}  // namespace

HexGeometry hex_geometry(float panel_width, std::uint64_t bins, float padding) {
    HexGeometry g;
    g.radius = panel_width / (static_cast<float>(std::max<std::uint64_t>(bins, 1)) * 1.7320508f);
    g.column_step = 1.7320508f * g.radius;
    g.row_step = 1.5f * g.radius;
    g.drawn_radius = padding > 0.0f ? std::max(g.radius - padding, 1.0f) : g.radius + 0.5f;
    return g;
}

namespace mark::hex {

HexParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    const RampEnds ramp = palette_ramp(plot_style);
    HexParams p;
    p.opacity = style.alpha;
    p.bins = std::min(count_param(layer.param("bins"), 15), kGridCountCap);
    p.low = text_param(layer.param("low"), ramp.low);
    p.high = text_param(layer.param("high"), ramp.high);
    p.stroke = text_param(layer.param("stroke"), "#000000");
    p.stroke_width = number_param(layer.param("stroke_width"), 0.0f);
    p.padding = number_param(layer.param("padding"), 0.0f);
    p.background = flag_param(layer.param("background"), true);
    return p;
}

std::vector<Primitive> build(const HexParams& params, const DataFrame& data, const PanelFrame& panel) {
    const std::optional<XYNumbers> xy = read_xy(data);
    if (!xy) return {};
    // An axis of one value (a single row, a constant column) maps it to the
    // middle of the panel, as every mark does: its points are counted there
    // rather than the whole layer vanishing.
    const PanelRect& rect = panel.rect;
    const HexGeometry g = hex_geometry(rect.width, hex_bins_within_pixels(params.bins, rect.width), params.padding);
    const float w = g.column_step, h = g.row_step;

    std::unordered_map<std::uint64_t, std::uint32_t> counts;
    for (std::size_t i = 0; i < xy->rows(); ++i) {
        const double x = xy->x[i], y = xy->y[i];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const PlotPoint p = panel.map(x, y);
        const float rx = p.x - rect.left, ry = p.y - rect.top;
        const std::int32_t k0 = round_i32(ry / h);
        float best = std::numeric_limits<float>::infinity();
        std::int32_t best_c = 0, best_k = 0;
        for (std::int64_t k = std::int64_t(k0) - 1; k <= std::int64_t(k0) + 1; ++k) {
            const float s = row_shift(k, w);
            const std::int32_t c0 = round_i32((rx - s) / w);
            for (std::int64_t c = std::int64_t(c0) - 1; c <= std::int64_t(c0) + 1; ++c) {
                const float dx = rx - (static_cast<float>(c) * w + s);
                const float dy = ry - static_cast<float>(k) * h;
                const float d2 = dx * dx + dy * dy;
                if (d2 < best) {
                    best = d2;
                    best_c = static_cast<std::int32_t>(c);
                    best_k = static_cast<std::int32_t>(k);
                }
            }
        }
        ++counts[bin_key(best_c, best_k)];
    }
    std::uint32_t maxc = 0;
    for (const auto& [key, c] : counts) maxc = std::max(maxc, c);
    maxc = std::max<std::uint32_t>(maxc, 1);

    const std::optional<Stroke> outline =
        params.stroke_width > 0.0f ? std::optional<Stroke>(Stroke{params.stroke, std::nullopt, params.stroke_width})
                                   : std::nullopt;
    // The corners from lower right clockwise on screen: 30, 90, ..., 330 degrees.
    constexpr float kPi = 3.14159265f;
    float cosines[6], sines[6];
    for (int i = 0; i < 6; ++i) {
        const float a = static_cast<float>(30 + 60 * i) * kPi / 180.0f;
        cosines[i] = std::cos(a);
        sines[i] = std::sin(a);
    }
    const std::int64_t last_row = std::int64_t(ceil_i32(rect.height / h)) + 1;
    const std::int64_t last_col = std::int64_t(ceil_i32(rect.width / w)) + 1;
    const float J = g.drawn_radius;
    std::vector<Primitive> out;
    for (std::int64_t k = -1; k <= last_row; ++k) {
        const float cy = static_cast<float>(k) * h;
        if (cy < -2.0f * g.radius || cy > rect.height + 2.0f * g.radius) continue;
        for (std::int64_t c = -1; c <= last_col; ++c) {
            const float cx = static_cast<float>(c) * w + row_shift(k, w);
            if (cx < -w || cx > rect.width + w) continue;
            const auto found = counts.find(bin_key(static_cast<std::int32_t>(c), static_cast<std::int32_t>(k)));
            const std::uint32_t count = found == counts.end() ? 0 : found->second;
            if (count == 0 && !params.background) continue;
            const double t = std::min(double(count) / double(maxc), 1.0);
            prim::Polygon hexagon{.fill = gradient_color(params.low, params.high, static_cast<float>(t)),
                                  .stroke = outline,
                                  .opacity = params.opacity};
            hexagon.points.reserve(6);
            for (int i = 0; i < 6; ++i) {
                hexagon.points.push_back({rect.left + cx + J * cosines[i], rect.top + cy + J * sines[i]});
            }
            out.push_back(std::move(hexagon));
        }
    }
    return out;
}

}  // namespace mark::hex
}  // namespace plotdsl
