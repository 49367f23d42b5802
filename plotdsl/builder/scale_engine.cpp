#include "plotdsl/builder/scale_engine.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/core/log.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/mark_frame.h"
#include "plotdsl/draw/number_text.h"
#include "plotdsl/geo/region.h"
#include "plotdsl/model/saturating.h"
#include "plotdsl/stats/bin.h"
#include "plotdsl/stats/kde_bandwidth.h"
#include "plotdsl/stats/stream_stack.h"

namespace plotdsl::scale_engine {

namespace {

constexpr std::string_view kScaleEngineLog = "plotdsl::builder::scale_engine";
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr std::array<std::string_view, 5> kExtraXColumns = {"xmin", "xmax", "xend", "x1", "x2"};
constexpr std::array<std::string_view, 17> kYColumns = {
    "y",    "count", "density", "scaled", "open",  "high",  "low", "close",    "ymin",
    "ymax", "yend",  "lower",   "middle", "upper", "y1",    "y2",  "outlier_y"};

bool is_zero_anchored(MarkKind k) {
    switch (k) {
        case MarkKind::Bars:
        case MarkKind::StackedBars:
        case MarkKind::Histogram:
        case MarkKind::Area:
        case MarkKind::Waterfall:
        case MarkKind::Stream:
            return true;
        default:
            return false;
    }
}

// The last transform setting of each axis decides.
std::pair<AxisTransform, AxisTransform> transforms_of(const std::vector<ScaleSpec>& scales) {
    AxisTransform x = AxisTransform::Linear;
    AxisTransform y = AxisTransform::Linear;
    for (const ScaleSpec& s : scales) {
        if (std::holds_alternative<scale::XLog10>(s)) x = AxisTransform::Log10;
        if (std::holds_alternative<scale::XLog2>(s)) x = AxisTransform::Log2;
        if (std::holds_alternative<scale::XLn>(s)) x = AxisTransform::Ln;
        if (std::holds_alternative<scale::XReverse>(s)) x = AxisTransform::Reverse;
        if (std::holds_alternative<scale::XSqrt>(s)) x = AxisTransform::Sqrt;
        if (std::holds_alternative<scale::YLog10>(s)) y = AxisTransform::Log10;
        if (std::holds_alternative<scale::YLog2>(s)) y = AxisTransform::Log2;
        if (std::holds_alternative<scale::YLn>(s)) y = AxisTransform::Ln;
        if (std::holds_alternative<scale::YReverse>(s)) y = AxisTransform::Reverse;
        if (std::holds_alternative<scale::YSqrt>(s)) y = AxisTransform::Sqrt;
    }
    return {x, y};
}


bool scale_engine_log_or_sqrt(AxisTransform t) {
    return t == AxisTransform::Log10 || t == AxisTransform::Log2 || t == AxisTransform::Ln ||
           t == AxisTransform::Sqrt;
}

bool is_geo(MarkKind k) {
    return k == MarkKind::GeoRegion || k == MarkKind::GeoPoints || k == MarkKind::GeoChoropleth;
}

// Whether a visible layer has a map mark, which makes the plot a map
// whatever its coordinates say.
bool map_by_its_layers(const PlotSpec& spec) {
    return std::any_of(spec.layers.begin(), spec.layers.end(),
                       [](const LayerSpec& layer) { return !layer.hidden && is_geo(layer.mark); });
}

// min and max that let a NaN operand yield to the other, and on a log or
// square-root axis the values its transform can take.
struct Range {
    double lower = kInf;
    double upper = -kInf;
    bool transformed = false;
    TransformableExtent valid;
    void widen(double v) {
        lower = std::fmin(lower, v);
        upper = std::fmax(upper, v);
        note(v);
    }
    void note(double v) {
        if (transformed) valid.take(v);
    }
};

std::size_t distinct_present(const DataColumn::Texts& texts) {
    std::unordered_set<std::string_view> seen;
    for (const auto& t : texts) {
        if (t) seen.insert(*t);
    }
    return seen.size();
}

std::size_t present(const DataColumn::Texts& texts) {
    return static_cast<std::size_t>(std::count_if(texts.begin(), texts.end(), [](const auto& t) { return t.has_value(); }));
}

// Everything the passes over the layers gather.
struct Gathered {
    Range x;
    Range y;
    std::vector<double> x_positions;
    bool categorical_y = false;
    bool all_simple = false;
};

void widen_by_numbers(const DataColumn& column, Range& range, std::vector<double>* positions) {
    for (double v : column.to_numbers()) {
        if (!std::isfinite(v)) continue;
        range.widen(v);
        if (positions) positions->push_back(v);
    }
}

void category_axis(const LayerSpec& layer, const DataFrame& data, Gathered& g) {
    if (layer.mark == MarkKind::Dumbbell) {
        const DataColumn* c = data.find("y");
        if (!c) c = data.find("x");
        if (!c) return;
        if (const auto* texts = c->texts()) {
            const std::size_t n = distinct_present(*texts);
            if (n > 0) {
                g.y.widen(0.0);
                g.y.widen(static_cast<double>(n - 1));
            }
        } else {
            widen_by_numbers(*c, g.y, nullptr);
        }
        return;
    }
    const DataColumn* c = data.find("x");
    if (!c) return;
    if (const auto* texts = c->texts()) {
        const std::size_t n = g.all_simple ? present(*texts) : distinct_present(*texts);
        if (n == 0) return;
        for (std::size_t i = 0; i < n; ++i) g.x_positions.push_back(static_cast<double>(i));
        g.x.widen(0.0);
        g.x.widen(static_cast<double>(n - 1));
    } else {
        widen_by_numbers(*c, g.x, &g.x_positions);
    }
}

// A segment or spoke without "xend" and "yend" is drawn from its angle and
// radius, to x + radius cos(angle), y + radius sin(angle): those ends are
// part of its extent, as "xend" and "yend" are of other segments.
void spoke_ends(const DataFrame& data, Gathered& gx, Gathered& gy) {
    if (data.find("xend") && data.find("yend")) return;
    const DataColumn* columns[4] = {data.find("x"), data.find("y"), data.find("angle"), data.find("radius")};
    for (const DataColumn* c : columns) {
        if (!c) return;
    }
    const std::vector<double> x = columns[0]->to_numbers(), y = columns[1]->to_numbers();
    const std::vector<double> angle = columns[2]->to_numbers(), radius = columns[3]->to_numbers();
    const std::size_t n = std::min({x.size(), y.size(), angle.size(), radius.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const double ex = x[i] + radius[i] * std::cos(angle[i]);
        const double ey = y[i] + radius[i] * std::sin(angle[i]);
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(ex) || !std::isfinite(ey)) continue;
        gx.x.widen(ex);
        gx.x_positions.push_back(ex);
        gy.y.widen(ey);
    }
}

// A stream is drawn centred about zero, from minus half of each x's total
// upwards: its bands, not its values, are its extent. False when the layer
// draws no band.
bool stream_extent(const DataFrame& data, Gathered& g) {
    const StreamStack stack = stream_stack(data);
    if (stack.grid.empty()) return false;
    for (const std::vector<double>* edges : {&stack.lo, &stack.hi}) {
        for (double v : *edges) {
            if (std::isfinite(v)) g.y.widen(v);
        }
    }
    return true;
}

// The stacks of stacked bars reach from 0 up to the sum of each x's
// positive group sums and down to the sum of its negative ones, as the mark
// stacks the two signs apart; rows without a group sum under the empty one.
void stacked_totals(const DataFrame& data, Gathered& g, bool proportions) {
    const DataColumn* x = data.find("x");
    const DataColumn* y = data.find("y");
    const std::vector<double> ys = y->to_numbers();
    const DataColumn* group_column = data.find("fill");
    if (!group_column) group_column = data.find("group");
    const DataColumn::Texts groups = group_column ? group_column->to_strings() : DataColumn::Texts{};
    const auto group_of = [&](std::size_t i) {
        return i < groups.size() && groups[i] ? std::string_view(*groups[i]) : std::string_view();
    };
    using GroupSums = std::unordered_map<std::string_view, double>;
    const auto add = [&](GroupSums& of_x, std::size_t i) {
        double& sum = of_x[group_of(i)];
        if (std::isfinite(ys[i])) sum += ys[i];
    };
    // Group sums per x: by its text, or by its value (-0.0 as +0.0).
    std::vector<const GroupSums*> stacks;
    std::unordered_map<std::string_view, GroupSums> by_text;
    std::unordered_map<double, GroupSums> by_value;
    if (const auto* texts = x->texts()) {
        for (std::size_t i = 0; i < texts->size() && i < ys.size(); ++i) {
            if ((*texts)[i]) add(by_text[*(*texts)[i]], i);
        }
        for (const auto& [key, of_x] : by_text) stacks.push_back(&of_x);
    } else {
        const std::vector<double> xs = x->to_numbers();
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
            if (std::isfinite(xs[i])) add(by_value[xs[i] == 0 ? 0.0 : xs[i]], i);
        }
        for (const auto& [key, of_x] : by_value) stacks.push_back(&of_x);
    }
    for (const GroupSums* of_x : stacks) {
        double above = 0.0, below = 0.0;
        for (const auto& [group, sum] : *of_x) (sum < 0.0 ? below : above) += sum;
        // As proportions each stack is 1 high, its negative part below zero.
        const double magnitude = above - below;
        if (proportions && magnitude > 0.0 && std::isfinite(magnitude)) {
            above /= magnitude;
            below /= magnitude;
        }
        for (const double t : {above, below}) {
            g.y.upper = std::fmax(std::fmax(g.y.upper, t), 0.0);
            g.y.lower = std::fmin(std::fmin(g.y.lower, t), 0.0);
            g.y.note(t);
        }
    }
}

void histogram_counts(const LayerSpec& layer, const DataFrame& data, Gathered& g) {
    const DataFrame binned = stat_bin(count_param(layer.param("bins"), 30), data);
    const DataColumn* counts = binned.find("count");
    if (!counts) return;
    for (double v : counts->to_numbers()) {
        if (!std::isfinite(v)) continue;
        g.y.lower = std::fmin(g.y.lower, 0.0);
        g.y.upper = std::fmax(g.y.upper, v);
        g.y.note(v);
    }
}

// Rows of equal x (within the float epsilon) sum into one, as the area
// stacks them.
void area_totals(const DataFrame& data, Gathered& g) {
    const std::vector<double> xs = data.find("x")->to_numbers();
    const std::vector<double> ys = data.find("y")->to_numbers();
    struct Row {
        double x, y;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
        if (std::isfinite(xs[i]) && std::isfinite(ys[i])) rows.push_back({xs[i], ys[i]});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.x < b.x; });
    std::vector<Row> merged;
    for (const Row& r : rows) {
        if (!merged.empty() && std::fabs(r.x - merged.back().x) < std::numeric_limits<double>::epsilon()) {
            merged.back().y += r.y;
        } else {
            merged.push_back(r);
        }
    }
    for (const Row& r : merged) g.y.widen(r.y);
}

void waterfall_totals(const DataFrame& data, Gathered& g) {
    if (const DataColumn* y = data.find("y")) {
        const std::vector<double> ys = y->to_numbers();
        std::optional<DataColumn::Texts> measures;
        if (const DataColumn* m = data.find("measure")) measures = m->to_strings();
        double running = 0.0;
        for (std::size_t i = 0; i < ys.size(); ++i) {
            if (!std::isfinite(ys[i])) continue;
            const std::string_view measure =
                measures && i < measures->size() && (*measures)[i] ? std::string_view(*(*measures)[i])
                                                                   : std::string_view("relative");
            const bool total = measure == "total";
            if (total || measure == "subtotal") {
                g.y.widen(0.0);
                g.y.widen(running);
            } else {
                g.y.widen(running);
                g.y.widen(running + ys[i]);
            }
            if (!total) running += ys[i];
        }
    }
    // Headroom for the value labels above the bars.
    if (g.y.upper - g.y.lower > 0) g.y.upper += 0.1 * (g.y.upper - g.y.lower);
}

void y_columns(const DataFrame& data, Gathered& g) {
    const DataColumn* y = data.find("y");
    const bool text_y = y && y->texts();
    if (text_y) {
        const std::size_t n = distinct_present(*y->texts());
        if (n > 0) {
            g.y.widen(0.0);
            g.y.widen(static_cast<double>(n - 1));
            g.categorical_y = true;
        }
    }
    for (std::string_view name : kYColumns) {
        if (name == "y" && text_y) continue;
        if (const DataColumn* c = data.find(name)) widen_by_numbers(*c, g.y, nullptr);
    }
}

// A bump layer that ranks its rows draws ranks, not the values it was given:
// its y range runs from rank 1 to the most rows that share one x (rows with
// a finite x and y, grouped by the exact x as the mark groups them).
void bump_ranks(const DataFrame& data, Gathered& g) {
    const DataColumn* x = data.find("x");
    const DataColumn* y = data.find("y");
    if (!x || !y) return;
    const std::vector<double> xs = x->to_numbers();
    const std::vector<double> ys = y->to_numbers();
    std::unordered_map<std::uint64_t, std::size_t> counts;
    std::size_t most = 0;
    for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        most = std::max(most, ++counts[std::bit_cast<std::uint64_t>(xs[i])]);
    }
    if (most == 0) return;
    g.y.widen(1.0);
    g.y.widen(static_cast<double>(most));
}

bool smooth_flag(const LayerSpec& layer) {
    const PlotValue* v = layer.param("smooth");
    return v && v->as_flag().value_or(false);
}

// A Catmull-Rom curve through the y values can overshoot them between two
// rows: the extremes of each cubic segment inside (0, 1) widen the range.
void smoothed_overshoot(const DataFrame& data, Gathered& g) {
    const DataColumn* x = data.find("x");
    const DataColumn* y = data.find("y");
    if (!x || !y) return;
    const std::vector<double> xs = x->to_numbers();
    const std::vector<double> ys_all = y->to_numbers();
    std::vector<double> ys;
    for (std::size_t i = 0; i < xs.size() && i < ys_all.size(); ++i) {
        if (std::isfinite(xs[i]) && std::isfinite(ys_all[i])) ys.push_back(ys_all[i]);
    }
    if (ys.empty()) return;
    for (double v : ys) g.y.widen(v);
    const std::size_t n = ys.size();
    if (n < 3) return;
    for (std::size_t i = 1; i < n; ++i) {
        const double p0 = ys[i >= 2 ? i - 2 : i - 1];
        const double p1 = ys[i - 1];
        const double p2 = ys[i];
        const double p3 = ys[std::min(i + 1, n - 1)];
        const double c1 = p1 + (p2 - p0) / 6.0;
        const double c2 = p2 - (p3 - p1) / 6.0;
        const double a = -p1 + 3 * c1 - 3 * c2 + p2;
        const double b = 2 * (p1 - 2 * c1 + c2);
        const double c = c1 - p1;
        const auto widen_at = [&](double t) {
            if (!(t > 0 && t < 1)) return;
            const double s = 1 - t;
            g.y.widen(s * s * s * p1 + 3 * s * s * t * c1 + 3 * s * t * t * c2 + t * t * t * p2);
        };
        if (std::fabs(a) < 1e-10) {
            if (std::fabs(b) > 1e-10) widen_at(-c / b);
        } else {
            const double disc = b * b - 4 * a * c;
            if (disc >= 0) {
                const double root = std::sqrt(disc);
                widen_at((-b + root) / (2 * a));
                widen_at((-b - root) / (2 * a));
            }
        }
    }
}

// Room for a violin's density tails: 2.5 bandwidths beyond each group.
void violin_tails(const LayerSpec& layer, const DataFrame& data, Gathered& g) {
    const PlotValue* adjust_value = layer.param_or(layer.param("bw_adjust"), "bandwidth");
    const double* adjust_number = adjust_value ? adjust_value->number() : nullptr;
    const double adjust = adjust_number ? std::fmax(*adjust_number, 0.01) : 1.0;
    const PlotValue* min_n_value = layer.param("min_n");
    const double* min_n_number = min_n_value ? min_n_value->number() : nullptr;
    const std::uint64_t min_n = min_n_number ? saturating_count(std::fmax(*min_n_number, 2.0)) : 3;

    const DataColumn* y = data.find("y");
    const DataColumn* x = data.find("x");
    if (!y || !x) return;
    const std::vector<double> ys = y->to_numbers();
    std::vector<std::vector<double>> groups;
    if (const auto* texts = x->texts()) {
        std::unordered_map<std::string_view, std::size_t> index;
        for (std::size_t i = 0; i < texts->size() && i < ys.size(); ++i) {
            if (!(*texts)[i] || !std::isfinite(ys[i])) continue;
            auto [it, added] = index.try_emplace(*(*texts)[i], groups.size());
            if (added) groups.emplace_back();
            groups[it->second].push_back(ys[i]);
        }
    } else {
        // Numeric x values group by their micro-unit, so that values a
        // rounding error apart share a violin.
        const std::vector<double> xs = x->to_numbers();
        std::unordered_map<std::int64_t, std::size_t> index;
        for (std::size_t i = 0; i < xs.size() && i < ys.size(); ++i) {
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
            auto [it, added] = index.try_emplace(saturating_i64(std::round(xs[i] * 1000000.0)), groups.size());
            if (added) groups.emplace_back();
            groups[it->second].push_back(ys[i]);
        }
    }
    for (const std::vector<double>& values : groups) {
        if (values.size() < min_n || values.size() < 2) continue;
        const double h = kde_bandwidth(values, values.size(), adjust);
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        g.y.lower = std::fmin(g.y.lower, *lo - 2.5 * h);
        g.y.upper = std::fmax(g.y.upper, *hi + 2.5 * h);
        g.y.note(*lo - 2.5 * h);
        g.y.note(*hi + 2.5 * h);
    }
}

// Whether the x positions, kept only when more than 1e-9 above the value
// kept before them, hold at least 14 values. Their smallest gap is then at
// most a thirteenth of the span, so 0.6 times it stays below the 5 % pad and
// cannot decide it: a pass over 64 buckets shows this without sorting. Each
// occupied bucket's smallest value is kept or lies within 1e-9 of a kept
// value, which (the buckets being far wider than 1e-9, rounding moving a
// value by one bucket at most) sits in one of the two buckets below; so at
// least a third of the occupied buckets hold a kept value.
bool many_kept_positions(const std::vector<double>& positions) {
    constexpr std::size_t kBuckets = 64;
    constexpr std::size_t kEnough = 3 * 14;
    if (positions.size() < kEnough) return false;
    const auto [lo, hi] = std::minmax_element(positions.begin(), positions.end());
    const double width = (*hi - *lo) / kBuckets;
    if (!(width > 1e-6) || !std::isfinite(width)) return false;
    std::array<bool, kBuckets> occupied{};
    std::size_t count = 0;
    for (double v : positions) {
        const auto b = std::min<std::size_t>(static_cast<std::size_t>((v - *lo) / width), kBuckets - 1);
        if (!occupied[b]) {
            occupied[b] = true;
            if (++count >= kEnough) return true;
        }
    }
    return false;
}

// The x pad: 5 % of the span, raised to 0.6 times the smallest gap between
// the distinct positions (values within 1e-9 of the one kept before them
// count as one).
double x_pad(std::vector<double>& positions, double span) {
    const double pad = 0.05 * span;
    if (many_kept_positions(positions)) return pad;
    if (!std::is_sorted(positions.begin(), positions.end())) std::sort(positions.begin(), positions.end());
    double smallest_gap = kInf;
    for (std::size_t i = 0, kept = 0; i < positions.size(); ++i) {
        if (i > 0 && positions[i] - positions[kept] <= 1e-9) continue;
        if (i > 0) smallest_gap = std::fmin(smallest_gap, positions[i] - positions[kept]);
        kept = i;
    }
    return std::isfinite(smallest_gap) ? std::fmax(pad, 0.6 * smallest_gap) : pad;
}

const DataFrame& frame_at(std::span<const DataFrame> layers, std::size_t i) {
    static const DataFrame kEmpty;
    return i < layers.size() ? layers[i] : kEmpty;
}

std::string bounds_text(double xl, double xu, double yl, double yu) {
    return "x=[" + shortest_decimal(xl) + ", " + shortest_decimal(xu) + "] y=[" + shortest_decimal(yl) + ", " +
           shortest_decimal(yu) + "]";
}

// Without a resolved region a map shows the world, projected as the plate
// carrée of the equator (k = 1) leaves it.
ScaleDomains geo_domains(const GeoExtentSource* region) {
    PlaneBox box{kInf, kInf, -kInf, -kInf};
    if (region) region->widen_projected_extent(box);
    const bool counted = box.x_min <= box.x_max && box.y_min <= box.y_max;
    if (!counted) {
        const LonLatBox world{-180.0, -90.0, 180.0, 90.0};
        std::optional<LonLatBox> fixed = region ? region->fixed_extent() : std::nullopt;
        LonLatBox ll = fixed ? *fixed : region ? region->selection_extent() : LonLatBox{kInf, kInf, -kInf, -kInf};
        const bool usable = std::isfinite(ll.lon_min) && std::isfinite(ll.lat_min) && std::isfinite(ll.lon_max) &&
                            std::isfinite(ll.lat_max) && ll.lon_min <= ll.lon_max && ll.lat_min <= ll.lat_max;
        if (!usable) ll = world;
        box = region ? region->project_box(ll) : PlaneBox{ll.lon_min, ll.lat_min, ll.lon_max, ll.lat_max};
    }
    const double px = 0.01 * (box.x_max - box.x_min);
    const double py = 0.01 * (box.y_max - box.y_min);
    return {box.x_min - px, box.x_max + px, box.y_min - py, box.y_max + py};
}

}  // namespace

// The bins of a bin2d layer drawn by a grid mark reach half their width and
// height past their centres; their counts are no position on either axis.
void bin_extent(const DataFrame& data, Gathered& gx, Gathered& gy) {
    const DataColumn* columns[4] = {data.find("x"), data.find("y"), data.find("width"), data.find("height")};
    for (const DataColumn* c : columns) {
        if (!c) return;
    }
    const std::vector<double> x = columns[0]->to_numbers(), y = columns[1]->to_numbers();
    const std::vector<double> w = columns[2]->to_numbers(), h = columns[3]->to_numbers();
    const std::size_t n = std::min({x.size(), y.size(), w.size(), h.size()});
    for (std::size_t j = 0; j < n; ++j) {
        const double x0 = x[j] - w[j] / 2, x1 = x[j] + w[j] / 2;
        const double y0 = y[j] - h[j] / 2, y1 = y[j] + h[j] / 2;
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) continue;
        for (double v : {x0, x1}) {
            gx.x.widen(v);
            gx.x_positions.push_back(v);
        }
        gy.y.widen(y0);
        gy.y.widen(y1);
    }
}

// How a visible layer lays its cells across the whole panel, whatever the
// axes: tile, raster and rect, and a heatmap with a value column, by the
// rank of their x and y among the distinct values; a heatmap without one
// in equal bins from the smallest to the largest x and y.
enum class PanelGrid { None, Ranked, Binned };

// The bins of a bin2d layer stand where they lie, like points: padded
// axes, not a grid across the panel.
PanelGrid panel_grid_of(const LayerSpec& layer, const DataFrame& data) {
    if (layer_draws_bins(layer, data)) return PanelGrid::None;
    switch (layer.mark) {
        case MarkKind::Tile:
        case MarkKind::Raster:
        case MarkKind::Rect:
            return PanelGrid::Ranked;
        case MarkKind::Heatmap:
            return data.find("fill") || data.find("z") ? PanelGrid::Ranked : PanelGrid::Binned;
        default:
            return PanelGrid::None;
    }
}

// The domain of one axis of a plot of grids of one kind: for ranked grids
// half a grid step beyond the first and the last distinct value (text
// categories at 0, 1, 2 ...), so that cells ranked across the panel sit on
// the values the axis names wherever the values are evenly spaced; for
// binned ones the values' own range, which the bins divide. None without
// values (or, binned, without a range).
std::optional<std::pair<double, double>> panel_grid_axis(std::span<const DataFrame> layers,
                                                         const std::vector<std::size_t>& shown,
                                                         std::string_view name, PanelGrid grid) {
    std::vector<double> values;
    for (std::size_t i : shown) {
        const DataColumn* c = i < layers.size() ? layers[i].find(name) : nullptr;
        if (!c) continue;
        if (grid == PanelGrid::Binned) {
            // The bins take the rows whose x and y are both numbers.
            const DataColumn* other = layers[i].find(name == "x" ? "y" : "x");
            if (!other) continue;
            const std::vector<double> own = c->to_numbers();
            const std::vector<double> partner = other->to_numbers();
            for (std::size_t r = 0; r < own.size() && r < partner.size(); ++r) {
                if (std::isfinite(own[r]) && std::isfinite(partner[r])) values.push_back(own[r]);
            }
            continue;
        }
        if (const auto* texts = c->texts()) {
            std::unordered_set<std::string_view> seen;
            for (const auto& t : *texts) {
                if (t) seen.insert(*t);
            }
            for (std::size_t k = 0; k < seen.size(); ++k) values.push_back(static_cast<double>(k));
            continue;
        }
        for (double v : c->to_numbers()) {
            if (std::isfinite(v)) values.push_back(v);
        }
    }
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const double first = values.front();
    if (grid == PanelGrid::Binned) {
        if (!(values.back() - first >= 1e-12)) return std::nullopt;
        return std::pair{first, values.back()};
    }
    std::size_t distinct = 1;
    double last = first;
    for (double v : values) {
        if (std::fabs(v - last) >= 1e-9) {
            ++distinct;
            last = v;
        }
    }
    const double step = distinct >= 2 ? (last - first) / static_cast<double>(distinct - 1) : 1.0;
    if (!std::isfinite(step) || step <= 0.0) return std::nullopt;
    return std::pair{first - step / 2, last + step / 2};
}

// The layer's frame as a mark whose x texts share their positions reads
// it: texts typed as x (months as words) stand at their categories, where
// the layer dispatch places them; read as numbers they would all be missing
// and the area's sums or the stream's bands would size no axis.
DataFrame as_drawn(MarkKind kind, const DataFrame& data) {
    std::optional<DataFrame> placed = encode_layer_positions(kind, data, false);
    return placed ? std::move(*placed) : data;
}

// The y rules of one visible layer (the mark's own, then its y columns).
void run_y_passes(const LayerSpec& layer, const DataFrame& data, Gathered& g) {
    switch (layer_drawn_kind(layer)) {
        case MarkKind::StackedBars:
            if (data.find("x") && data.find("y")) stacked_totals(data, g, layer.position.kind == PositionKind::Fill);
            return;
        case MarkKind::Area:
            if (data.find("x") && data.find("y")) area_totals(as_drawn(MarkKind::Area, data), g);
            return;
        case MarkKind::Waterfall:
            waterfall_totals(data, g);
            return;
        case MarkKind::Stream:
            if (stream_extent(as_drawn(MarkKind::Stream, data), g)) return;
            break;
        case MarkKind::Histogram:
            histogram_counts(layer, data, g);
            break;
        case MarkKind::Bump:
            if (flag_param(layer.param("rank"), true)) {
                bump_ranks(data, g);
                return;
            }
            break;
        default:
            break;
    }
    y_columns(data, g);
}

// Whether a layer is drawn against a secondary y axis of the plot (one its
// `y_axis` names): its y values are that axis's range.
bool on_secondary_axis(const PlotSpec& spec, const LayerSpec& layer) {
    if (layer.y_axis < 2) return false;
    return std::any_of(spec.extra_y_axes.begin(), spec.extra_y_axes.end(),
                       [&](const ExtraAxisSpec& axis) { return axis.index == layer.y_axis; });
}

ScaleDomains compute_domains(const PlotSpec& spec, std::span<const DataFrame> layers,
                             const GeoExtentSource* region, SecondaryYLayers secondary) {
    const auto visible = [&](std::size_t i) { return !spec.layers[i].hidden; };
    // A layer on its own secondary axis gives the primary y nothing; its
    // y passes gather into a scratch record instead.
    const auto apart = [&](std::size_t i) {
        return secondary == SecondaryYLayers::OnTheirOwnAxes && on_secondary_axis(spec, spec.layers[i]);
    };
    bool geo = std::holds_alternative<CoordGeo>(spec.coord);
    bool any_visible = false;
    bool every_simple = true;
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        if (!visible(i)) continue;
        any_visible = true;
        every_simple = every_simple && layer_gives_rows_own_x(spec.layers[i]);
        geo = geo || is_geo(spec.layers[i].mark);
    }
    if (geo) {
        if (region) return geo_domains(region);
        const std::optional<geo::GeoContext> resolved = geo::resolve_region(spec);
        return geo_domains(resolved ? &*resolved : nullptr);
    }

    Gathered g;
    g.all_simple = any_visible && every_simple;
    const auto [x_transform, y_transform] = transforms_of(spec.scales);
    g.x.transformed = scale_engine_log_or_sqrt(x_transform);
    g.y.transformed = scale_engine_log_or_sqrt(y_transform);

    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        if (!visible(i)) continue;
        const LayerSpec& layer = spec.layers[i];
        const DataFrame& data = frame_at(layers, i);
        Gathered scratch;
        Gathered& g_y = apart(i) ? scratch : g;
        if (layer_draws_bins(layer, data)) {
            bin_extent(data, g, g_y);
            continue;
        }
        // A dumbbell's categories run along y.
        category_axis(layer, data, layer.mark == MarkKind::Dumbbell ? g_y : g);
        for (std::string_view name : kExtraXColumns) {
            if (const DataColumn* c = data.find(name)) widen_by_numbers(*c, g.x, &g.x_positions);
        }
        if (layer.mark == MarkKind::Segment || layer.mark == MarkKind::Spoke) spoke_ends(data, g, g_y);
        run_y_passes(layer, data, g_y);
    }

    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        const MarkKind mark = spec.layers[i].mark;
        if (apart(i)) continue;
        if (visible(i) && (mark == MarkKind::Line || mark == MarkKind::Area) && smooth_flag(spec.layers[i])) {
            smoothed_overshoot(frame_at(layers, i), g);
        }
    }
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        if (apart(i)) continue;
        if (visible(i) && spec.layers[i].mark == MarkKind::Violin) violin_tails(spec.layers[i], frame_at(layers, i), g);
    }
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        if (!visible(i) || apart(i) || spec.layers[i].mark != MarkKind::Ridgeline) continue;
        const PlotValue* v = spec.layers[i].param("overlap");
        const double overlap = v && v->number() ? std::fmax(*v->number(), 0.0) : 1.4;
        if (std::isfinite(g.y.upper)) g.y.upper += overlap;
    }

    // Scale limits replace the data ranges; the last setting of an axis wins.
    bool x_limited = false;
    bool y_limited = false;
    for (const ScaleSpec& scale : spec.scales) {
        std::optional<NumberPair> x_limits, y_limits;
        if (const auto* s = std::get_if<scale::XDate>(&scale)) x_limits = s->options.limits;
        if (const auto* s = std::get_if<scale::XContinuous>(&scale)) x_limits = s->options.limits;
        if (const auto* s = std::get_if<scale::YDate>(&scale)) y_limits = s->options.limits;
        if (const auto* s = std::get_if<scale::YContinuous>(&scale)) y_limits = s->options.limits;
        // Limits are taken as written, unless an end is one the axis
        // transform cannot take (zero on a log axis): the data's extent is
        // kept then, for that end to stop below the data.
        const auto takes_both = [](AxisTransform t, const NumberPair& limits) {
            return std::isfinite(apply_transform(t, limits.first)) && std::isfinite(apply_transform(t, limits.second));
        };
        if (x_limits) {
            g.x.lower = x_limits->first;
            g.x.upper = x_limits->second;
            if (takes_both(x_transform, *x_limits)) g.x.valid = {};
            x_limited = true;
        }
        if (y_limits) {
            g.y.lower = y_limits->first;
            g.y.upper = y_limits->second;
            if (takes_both(y_transform, *y_limits)) g.y.valid = {};
            y_limited = true;
        }
    }

    if (!std::isfinite(g.x.lower)) g.x.lower = 0.0;
    if (!std::isfinite(g.x.upper)) g.x.upper = 1.0;
    if (!std::isfinite(g.y.lower)) g.y.lower = 0.0;
    if (!std::isfinite(g.y.upper)) g.y.upper = 1.0;

    bool ohlc = false;
    for (const DataFrame& data : layers) ohlc = ohlc || data.find("open") || data.find("high");
    bool zero_mark = false;
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        zero_mark = zero_mark || (!apart(i) && is_zero_anchored(spec.layers[i].mark));
    }
    const double anchored = ohlc ? g.y.lower : zero_mark && !y_limited ? std::fmin(g.y.lower, 0.0) : g.y.lower;

    ScaleDomains out;
    out.x_data = g.x.valid;
    out.y_data = g.y.valid;
    if (y_limited) {
        out.y_lower = anchored;
        out.y_upper = g.y.upper;
    } else {
        double top = 0.05 * (g.y.upper - anchored);
        double bottom;
        if (g.categorical_y) {
            top = std::fmax(top, 0.6);
            bottom = top;
        } else {
            bottom = zero_mark && g.y.lower >= 0 ? 0.0 : top;
        }
        out.y_lower = anchored - bottom;
        out.y_upper = g.y.upper + top;
    }

    // A plot of grids of one kind only: each axis reaches half a grid step
    // past its outer values (ranked) or spans the values (binned), so that
    // the cells stand on the values the axes name.
    std::vector<std::size_t> shown;
    std::optional<PanelGrid> grid;
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        if (!visible(i)) continue;
        shown.push_back(i);
        const PanelGrid kind = panel_grid_of(spec.layers[i], frame_at(layers, i));
        if (!grid) grid = kind;
        if (*grid != kind) grid = PanelGrid::None;
    }
    if (!grid) grid = PanelGrid::None;
    if (*grid != PanelGrid::None && !y_limited && y_transform == AxisTransform::Linear) {
        if (const auto axis = panel_grid_axis(layers, shown, "y", *grid)) std::tie(out.y_lower, out.y_upper) = *axis;
    }
    if (x_limited) {
        out.x_lower = g.x.lower;
        out.x_upper = g.x.upper;
        return out;
    }
    if (*grid != PanelGrid::None && x_transform == AxisTransform::Linear) {
        if (const auto axis = panel_grid_axis(layers, shown, "x", *grid)) {
            std::tie(out.x_lower, out.x_upper) = *axis;
            VX_LOG_DEBUG(kScaleEngineLog, "[scale_engine] compute_domains result: {}",
                         bounds_text(out.x_lower, out.x_upper, out.y_lower, out.y_upper));
            return out;
        }
    }
    const double pad = x_pad(g.x_positions, g.x.upper - g.x.lower);
    out.x_lower = g.x.lower - pad;
    out.x_upper = g.x.upper + pad;
    VX_LOG_DEBUG(kScaleEngineLog, "[scale_engine] compute_domains result: {}",
                 bounds_text(out.x_lower, out.x_upper, out.y_lower, out.y_upper));
    return out;
}

std::pair<double, double> transformed_domain(AxisTransform transform, double lower, double upper,
                                             const TransformableExtent& data) {
    std::pair<double, double> out{apply_transform(transform, lower), apply_transform(transform, upper)};
    const bool log = transform == AxisTransform::Log10 || transform == AxisTransform::Log2 ||
                     transform == AxisTransform::Ln;
    if (!log && transform != AxisTransform::Sqrt) return out;
    const auto takes = [&](double v) { return log ? v > 0 : v >= 0; };
    const double least = log ? data.positive_min : data.nonnegative_min;
    const double most = log ? data.positive_max : data.nonnegative_max;
    if (!(least <= most) || (takes(lower) && takes(upper))) return out;
    const double t_least = apply_transform(transform, least);
    const double t_most = apply_transform(transform, most);
    if (!takes(lower) && !takes(upper)) {
        const double pad = 0.05 * (t_most - t_least);
        return {t_least - pad, t_most + pad};
    }
    // One end is bad; it lies below the data, so it becomes the padded least
    // value. Data of one value take the pad from the span to the good end.
    double& bad = takes(lower) ? out.second : out.first;
    const double good = takes(lower) ? out.first : out.second;
    double pad = 0.05 * (t_most - t_least);
    if (!(pad > 0)) pad = std::isfinite(good) && good > t_least ? 0.05 * (good - t_least) : 0.0;
    bad = t_least - pad;
    return out;
}

PanelFrame finalize_domains(const PlotSpec& spec, const ScaleDomains& domains, const PanelRect& panel) {
    const auto [xt, yt] = transforms_of(spec.scales);
    VX_LOG_DEBUG(kScaleEngineLog, "[scale_engine] data domain: {} x_transform={} y_transform={}",
                 bounds_text(domains.x_lower, domains.x_upper, domains.y_lower, domains.y_upper),
                 axis_transform_name(xt), axis_transform_name(yt));
    const auto [x0, x1] = transformed_domain(xt, domains.x_lower, domains.x_upper, domains.x_data);
    const auto [y0, y1] = transformed_domain(yt, domains.y_lower, domains.y_upper, domains.y_data);
    VX_LOG_DEBUG(kScaleEngineLog, "[scale_engine] transformed domain: {}", bounds_text(x0, x1, y0, y1));
    // A reverse axis therefore runs from -upper to -lower.
    const double x_lo = std::fmin(x0, x1), x_hi = std::fmax(x0, x1);
    const double y_lo = std::fmin(y0, y1), y_hi = std::fmax(y0, y1);
    VX_LOG_DEBUG(kScaleEngineLog, "[scale_engine] clamped domain: {}", bounds_text(x_lo, x_hi, y_lo, y_hi));

    PanelFrame frame;
    frame.rect = panel;
    frame.x_transform = xt;
    frame.y_transform = yt;
    frame.x_min = x_lo;
    frame.x_max = x_hi;
    frame.y_min = y_lo;
    frame.y_max = y_hi;
    const auto apply_limits = [&](const std::optional<NumberPair>& xlim, const std::optional<NumberPair>& ylim) {
        // Limits are taken as written, in transformed units.
        if (xlim) std::tie(frame.x_min, frame.x_max) = *xlim;
        if (ylim) std::tie(frame.y_min, frame.y_max) = *ylim;
    };
    const auto* cartesian = std::get_if<CoordCartesian>(&spec.coord);
    if (cartesian && !(cartesian->xlim || cartesian->ylim) && map_by_its_layers(spec)) {
        // A map layer without a `coord_geo` draws the world map: drawn on
        // it like any map, not stretched to the panel.
        cartesian = nullptr;
    }
    if (cartesian) {
        apply_limits(cartesian->xlim, cartesian->ylim);
    } else if (const auto* f = std::get_if<CoordFlip>(&spec.coord)) {
        // The limits name the data's x and y; then y runs horizontally, so
        // the frame's horizontal domain is y's and its vertical one x's.
        // Each transform stays with its variable, as `map` applies them
        // before exchanging the coordinates.
        apply_limits(f->xlim, f->ylim);
        std::swap(frame.x_min, frame.y_min);
        std::swap(frame.x_max, frame.y_max);
        frame.flip = true;
    } else {
        // A map: linear axes on the untransformed domains, one widened so
        // that a unit takes as many pixels on both.
        frame.x_transform = AxisTransform::Linear;
        frame.y_transform = AxisTransform::Linear;
        frame.x_min = domains.x_lower;
        frame.x_max = domains.x_upper;
        frame.y_min = domains.y_lower;
        frame.y_max = domains.y_upper;
        const double w = panel.width;
        const double h = panel.height;
        const double span_x = frame.x_max - frame.x_min;
        const double span_y = frame.y_max - frame.y_min;
        if (w > 0 && h > 0 && span_x > 0 && span_y > 0 && std::fabs(span_x / span_y - w / h) >= 1e-9) {
            if (w / h < span_x / span_y) {
                const double grow = (span_x * h / w - span_y) / 2;
                frame.y_min -= grow;
                frame.y_max += grow;
            } else {
                const double grow = (span_y * w / h - span_x) / 2;
                frame.x_min -= grow;
                frame.x_max += grow;
            }
        }
    }
    return frame;
}

PanelFrame drawable_frame(PanelFrame frame) {
    const auto settle = [](AxisTransform transform, double& lower, double& upper) {
        const bool log = transform == AxisTransform::Log10 || transform == AxisTransform::Log2 ||
                         transform == AxisTransform::Ln;
        const double width = log ? 4.0 : 1.0;
        if (!std::isfinite(lower) && !std::isfinite(upper)) {
            lower = 0.0;
            upper = width;
        } else if (!std::isfinite(lower)) {
            lower = upper - width;
        } else if (!std::isfinite(upper)) {
            upper = lower + width;
        }
    };
    // A flipped frame holds y's domain horizontally, with y's transform.
    settle(frame.flip ? frame.y_transform : frame.x_transform, frame.x_min, frame.x_max);
    settle(frame.flip ? frame.x_transform : frame.y_transform, frame.y_min, frame.y_max);
    return frame;
}

}  // namespace plotdsl::scale_engine
