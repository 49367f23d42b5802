/*
 * Draws one violin per x position, from raw y values or from curves the data already holds. For
 * raw values, estimate sorts each group and evaluates a kernel density on an even grid; for ready
 * curves, given_curves fills the same grid and density lists, so a single drawing loop serves
 * both. A first pass over the groups finds the highest peak and the largest count, because a
 * violin's width can depend on the other groups, and a second pass emits the shapes. Within a
 * violin the order is outline, quartile lines, box and points, so later parts lie on top.
 */
#include "plotdsl/marks/violin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>

#include "plotdsl/stats/bin.h"
#include "plotdsl/stats/kde_bandwidth.h"

namespace plotdsl::mark::violin {

namespace {

ViolinScale scale_of(const std::string& word) {
    if (word == "width") return ViolinScale::Width;
    if (word == "count") return ViolinScale::Count;
    return ViolinScale::Area;
}

ViolinSide side_of(const std::string& word) {
    if (word == "left") return ViolinSide::Left;
    if (word == "right") return ViolinSide::Right;
    return ViolinSide::Both;
}

ViolinKernel kernel_of(const std::string& word) {
    if (word == "epanechnikov") return ViolinKernel::Epanechnikov;
    if (word == "triangular") return ViolinKernel::Triangular;
    return ViolinKernel::Gaussian;
}

// A position's values together with its density curve. estimate fills sorted, but given_curves
// leaves it empty, so the quartile and box code must not run on given curves.
struct Group : PositionGroup {
    std::vector<double> sorted;
    std::vector<double> grid;
    std::vector<double> densities;
    double peak = 0.0;
};

// Linear interpolation between the order statistics around (n - 1) * p.
double sorted_quantile(const std::vector<double>& sorted, double p) {
    // The list must be sorted and not empty, as n - 1 would wrap around at zero. Example: 1, 2, 4,
    // 8 with p = 0.25 gives at = 0.75, so i = 0 and f = 0.75, and the result is 1 * 0.25 + 2 *
    // 0.75 = 1.75. At p = 1 the upper neighbour is held to the last element.
    const std::size_t n = sorted.size();
    if (n == 1) return sorted[0];
    const double at = std::clamp(p, 0.0, 1.0) * static_cast<double>(n - 1);
    const std::size_t i = static_cast<std::size_t>(std::floor(at));
    const double f = at - static_cast<double>(i);
    return sorted[i] * (1.0 - f) + sorted[std::min(i + 1, n - 1)] * f;
}

// Each kernel encloses an area of 1, so dividing the sum by n * h in estimate yields a proper
// density whichever one is chosen. The Gaussian reaches everywhere, while the other two are zero
// beyond one bandwidth.
double kernel_at(ViolinKernel kernel, double u) {
    switch (kernel) {
        case ViolinKernel::Gaussian: return std::exp(-0.5 * u * u) / 2.5066282746310002;
        case ViolinKernel::Epanechnikov: return std::abs(u) <= 1.0 ? 0.75 * (1.0 - u * u) : 0.0;
        case ViolinKernel::Triangular: return std::abs(u) <= 1.0 ? 1.0 - std::abs(u) : 0.0;
    }
    return 0.0;
}

// Needs at least one value, since it reads the first and last of the sorted list; build passes
// groups of two or more. The work grows with the number of values times the number of grid points.
void estimate(Group& g, const ViolinParams& params) {
    const std::size_t n = g.values.size();
    const double h = kde_bandwidth(g.values, n, std::max(static_cast<double>(params.bw_adjust), 0.01));
    g.sorted = g.values;
    std::sort(g.sorted.begin(), g.sorted.end());
    // The grid runs 2.5 bandwidths past the extreme values so that the tails can taper off. With
    // values from 0 to 10, h = 1 and 16 points it goes from -2.5 to 12.5 in steps of 1.
    const double lo = g.sorted.front() - 2.5 * h;
    const double hi = g.sorted.back() + 2.5 * h;
    // At least 8 points are used even if the parameters did not come through read_params, which
    // also keeps m - 1 below from being zero.
    const std::size_t m = std::max<std::uint64_t>(params.n_eval, 8);
    g.grid.resize(m);
    g.densities.resize(m);
    const double scale = static_cast<double>(n) * h;
    for (std::size_t i = 0; i < m; ++i) {
        const double at = static_cast<double>(i) * (hi - lo) / static_cast<double>(m - 1) + lo;
        double sum = 0.0;
        for (const double v : g.values) sum += kernel_at(params.kernel, (at - v) / h);
        g.grid[i] = at;
        g.densities[i] = sum / scale;
        if (g.densities[i] > g.peak) g.peak = g.densities[i];
    }
    // Densities of values on a large scale (amounts near 1e13) are far
    // below 1e-12 and still the group's own: only a group without any
    // density takes the floor.
    if (!(g.peak > 0.0)) g.peak = 1e-12;
}

Stroke plain_stroke(std::string color, float width) {
    return Stroke{std::move(color), std::nullopt, width, LineCap::Butt, LineJoin::Miter};
}

}  // namespace

ViolinParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    ViolinParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.opacity = style.alpha;
    p.stroke_width = stroke_width_param(layer, 1.0f);
    p.width = number_param(layer.param("width"), 0.7f);
    // A parameter read through param_or can also be given under a second name: "bandwidth" here,
    // and "box", "points" and "resolution" further down.
    p.bw_adjust = number_param(layer.param_or(layer.param("bw_adjust"), "bandwidth"), 1.0f);
    p.scale = scale_of(text_param(layer.param("scale"), ""));
    p.side = side_of(text_param(layer.param("side"), ""));
    p.show_box = flag_param(layer.param_or(layer.param("show_box"), "box"), false);
    p.show_points = flag_param(layer.param_or(layer.param("show_points"), "points"), false);
    p.jitter = number_param(layer.param("jitter"), 0.0f);
    p.min_n = count32_param(layer.param("min_n"), 3);
    // NaN counts as 0 and so becomes 8 too; a huge grid is held to the
    // binning's cap instead of failing to allocate.
    p.n_eval = std::clamp<std::uint64_t>(count32_param(layer.param_or(layer.param("n_eval"), "resolution"), 80), 8,
                                         kMaxBins);
    p.kernel = kernel_of(text_param(layer.param("kernel"), ""));
    p.show_quantiles = flag_param(layer.param("show_quantiles"), false);
    return p;
}

namespace {

// The curves of the violin stat ("y" its grid, "density" beside it) as
// groups already estimated: each group's rows are its grid and densities.
// A group whose two lists do not pair up is left out.
std::vector<Group> given_curves(const DataFrame& data) {
    std::map<std::int64_t, PositionGroup> grids = group_by_position(data, "x", "y");
    std::map<std::int64_t, PositionGroup> densities = group_by_position(data, "x", "density");
    std::vector<Group> out;
    for (auto& [key, g] : grids) {
        const auto found = densities.find(key);
        if (found == densities.end() || found->second.values.size() != g.values.size()) continue;
        // The group is moved out of the map, so from here on the grid values are read from curve
        // and no longer from g.
        Group curve{std::move(g)};
        curve.grid = curve.values;
        curve.densities = std::move(found->second.values);
        // std::max keeps its first argument when the second is NaN, so a NaN density does not
        // become the peak.
        for (double d : curve.densities) curve.peak = std::max(curve.peak, d);
        // The peak is a divisor when violins are scaled, so a curve without any density gets a
        // tiny positive one.
        if (!(curve.peak > 0.0)) curve.peak = 1e-12;
        out.push_back(std::move(curve));
    }
    return out;
}

}  // namespace

std::vector<Primitive> build(const ViolinParams& params, const DataFrame& data, const PanelFrame& panel) {
    // A layer of the violin stat brings its curves; its rows are the
    // curves' grid, not values to estimate a density of (that would be the
    // density of an even grid: a block) nor to mark by quartiles, a box or
    // points.
    const bool given = data.find("density") != nullptr;
    std::vector<Group> groups;
    if (given) {
        groups = given_curves(data);
    } else {
        for (auto& [key, g] : group_by_position(data, "x", "y")) groups.push_back(Group{std::move(g)});
    }

    // A min_n of 0 or 1 still asks for two values.
    const std::size_t needed = std::max<std::uint64_t>(params.min_n, 2);
    // Points into groups, which therefore must not grow or be reordered until drawing is done.
    std::vector<Group*> kept;
    double top_peak = 0.0;
    std::size_t top_count = 0;
    for (Group& g : groups) {
        if (!given) {
            if (g.values.size() < needed) continue;
            estimate(g, params);
        }
        // Only groups that will be drawn count towards the maxima, so one skipped for too few
        // values does not shrink the others. Every peak is above zero here, and so is top_peak
        // once a group is kept.
        top_peak = std::max(top_peak, g.peak);
        top_count = std::max(top_count, g.values.size());
        kept.push_back(&g);
    }
    if (kept.empty()) return {};
    const bool show_quantiles = params.show_quantiles && !given;
    const bool show_box = params.show_box && !given;
    const bool show_points = params.show_points && !given;

    // Pixels per x unit, with the x span taken as at least 1. A 600 pixel panel from -0.5 to 2.5
    // gives 200 per unit; a width of 0.7 then gives a half width of 70, and the box, at 16, is
    // held to 14.
    const float per_unit = panel.rect.width / static_cast<float>(std::max(panel.x_max - panel.x_min, 1.0));
    const float half_width = params.width * per_unit * 0.5f;
    const float box = std::clamp(per_unit * 0.08f, 3.0f, 14.0f);
    const float half_box = 0.5f * box;
    // Jitter is a fraction of the half width: 0.5 on a half width of 70 moves points up to 35
    // pixels either way.
    const double jitter = static_cast<double>(half_width) * static_cast<double>(params.jitter);
    const float quartile_width = std::max(params.stroke_width, 1.0f);
    const bool left = params.side != ViolinSide::Right;
    const bool right = params.side != ViolinSide::Left;

    std::vector<Primitive> out;
    for (Group* gp : kept) {
        Group& g = *gp;
        const std::string fill = g.fill.value_or(params.fill);
        const std::string stroke = g.stroke.value_or(params.stroke);
        const float c = panel.x_pixel(g.position);
        const auto py = [&](double v) { return panel.map(g.position, v).y; };
        // Example: group A has peak 0.4 and 50 values, group B peak 0.2 and 100 values. Area
        // scaling draws their widest points at 1 and 0.5 of the half width, keeping the densities
        // comparable. Width scaling draws both at 1. Count scaling draws A at (50 / 100) / 0.4 *
        // 0.4 = 0.5 and B at 1 / 0.4 * 0.2 = 0.5.
        double factor = 1.0 / top_peak;
        if (params.scale == ViolinScale::Width) factor = 1.0 / g.peak;
        if (params.scale == ViolinScale::Count) {
            factor = (static_cast<double>(g.values.size()) / static_cast<double>(top_count)) / top_peak;
        }
        const std::size_t m = g.grid.size();
        std::vector<float> w(m);
        std::vector<float> ys_px(m);
        for (std::size_t i = 0; i < m; ++i) {
            w[i] = static_cast<float>(std::clamp(g.densities[i] * factor, 0.0, 1.0));
            ys_px[i] = py(g.grid[i]);
        }
        std::vector<PlotPoint> outline;
        outline.reserve(2 * m);
        // The outline goes down the grid on the right and back up on the left, so the points form
        // one closed loop. On a one-sided violin the missing side runs along the centre line c.
        for (std::size_t i = m; i-- > 0;) outline.push_back({right ? c + w[i] * half_width : c, ys_px[i]});
        for (std::size_t i = 0; i < m; ++i) outline.push_back({left ? c - w[i] * half_width : c, ys_px[i]});
        out.push_back(prim::Polygon{.points = std::move(outline),
                                    .fill = fill,
                                    .stroke = stroke == "none" ? std::nullopt
                                                               : std::optional(plain_stroke(stroke, params.stroke_width)),
                                    .opacity = params.opacity});

        if (show_quantiles) {
            for (const double p : {0.25, 0.5, 0.75}) {
                const double q = sorted_quantile(g.sorted, p);
                // A quartile outside the grid has no two grid points around it to take a width
                // from, so it gets no line.
                if (!(q > g.grid.front() && q < g.grid.back())) continue;
                std::size_t j = static_cast<std::size_t>(std::lower_bound(g.grid.begin(), g.grid.end(), q) -
                                                         g.grid.begin());
                // j is the first grid point at or above q, and the clamp makes sure that j - 1
                // exists as well.
                j = std::clamp<std::size_t>(j, 1, m - 1);
                const double step = g.grid[j] - g.grid[j - 1];
                const float t = static_cast<float>((q - g.grid[j - 1]) / (step > 0.0 ? step : 1e-12));
                // The line ends on the outline by interpolating its width. Between grid points 2
                // and 4 with widths 0.6 and 0.8, q = 2.5 gives t = 0.25 and a width of 0.65, which
                // is 45.5 pixels at a half width of 70.
                const float length = ((1.0f - t) * w[j - 1] + t * w[j]) * half_width;
                if (!(length > 0.0f)) continue;
                const float y = py(q);
                out.push_back(prim::Line{.x1 = left ? c - length : c, .y1 = y, .x2 = right ? c + length : c,
                                         .y2 = y, .stroke = plain_stroke(stroke, quartile_width),
                                         .opacity = params.opacity});
            }
        }

        if (show_box) {
            const double q1 = sorted_quantile(g.sorted, 0.25);
            const double median = sorted_quantile(g.sorted, 0.5);
            const double q3 = sorted_quantile(g.sorted, 0.75);
            // Whiskers reach to the furthest values within 1.5 times the quartile distance. For 1,
            // 2, 3, 4, 20 the quartiles are 2 and 4, so the limits are -1 and 7 and the whiskers
            // end at 1 and 4, leaving out 20.
            const double reach = (q3 - q1) * 1.5;
            const auto low = std::lower_bound(g.sorted.begin(), g.sorted.end(), q1 - reach);
            const auto high = std::upper_bound(g.sorted.begin(), g.sorted.end(), q3 + reach);
            // The whiskers end on data values; the median is always within.
            const double lower = low != g.sorted.end() ? *low : median;
            const double upper = high != g.sorted.begin() ? *(high - 1) : median;
            out.push_back(prim::Line{.x1 = c, .y1 = py(lower), .x2 = c, .y2 = py(upper),
                                     .stroke = plain_stroke("#222222", 1.0f)});
            const float a = py(q1);
            const float b = py(q3);
            // Either quartile can have the smaller pixel y, depending on the axis direction, hence
            // the minimum and the absolute difference. The filled box is added after the whisker
            // line and covers its middle part.
            out.push_back(prim::Rect{.x = c - half_box, .y = std::min(a, b), .width = box, .height = std::abs(b - a),
                                     .fill = std::string("#222222"), .stroke = plain_stroke("#222222", 1.0f)});
            const float mid = py(median);
            out.push_back(prim::Line{.x1 = c - half_box, .y1 = mid, .x2 = c + half_box, .y2 = mid,
                                     .stroke = plain_stroke("#ffffff", 1.5f)});
        }

        if (show_points) {
            // The generator is seeded from the group's position, so the same data gets the same
            // jitter each time it is drawn. A position of 0 gives a zero state, which the added
            // constant in the first step moves on.
            std::uint64_t state = std::bit_cast<std::uint64_t>(g.position) * 0x9e3779b97f4a7c15ull;
            for (const double v : g.values) {
                state = state * 0x5851f42d4c957f2dull + 0x14057b7ef767814full;
                // The upper 32 bits are divided by the largest 32-bit number, so unit runs from 0
                // to 1 with both ends included, and the offset from -jitter to +jitter.
                const double unit = static_cast<double>(state >> 32) / 4294967295.0;
                const float offset = jitter > 0 ? static_cast<float>((unit - 0.5) * 2.0 * jitter) : 0.0f;
                const PlotPoint at = panel.map(g.position, v);
                // The offset is added in pixels after mapping and only to x, so a point's height
                // still shows its exact value.
                out.push_back(prim::Circle{.cx = at.x + offset, .cy = at.y, .r = 1.5f, .fill = stroke,
                                           .opacity = 0.6f});
            }
        }
    }
    return out;
}

}  // namespace plotdsl::mark::violin
