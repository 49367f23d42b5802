#include "plotdsl/axis/ticks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "platform/core/log.h"
#include "plotdsl/axis/tick_labels.h"
#include "plotdsl/draw/number_text.h"
#include "plotdsl/model/saturating.h"

namespace plotdsl {

namespace {

constexpr char kLogTarget[] = "plotdsl::axis::ticks";
// nice_tick_values walks at most this many candidates; a log10 axis places
// at most this many decades.
constexpr std::size_t kMaxWalk = 1000;

double clamp01(double p) { return std::clamp(p, 0.0, 1.0); }

// The most decimals the default labels of one axis are widened by.
constexpr int kMaxExtraDecimals = 12;

// Whether a label shows no digit but zeros ("0.00", "-0.00", "$0.000").
bool reads_as_zero(std::string_view label) {
    return std::none_of(label.begin(), label.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// Whether two ticks of different values carry the same label, or a tick
// off zero is labelled as zero: with two decimals, ticks at -0.001, 0 and
// 0.001 read -0.00, 0 and 0.00.
bool labels_collide(const std::vector<AxisTick>& ticks, const std::vector<double>& values) {
    std::map<std::string_view, double> seen;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (values[i] != 0 && std::isfinite(values[i]) && reads_as_zero(ticks[i].label)) return true;
        const auto [it, added] = seen.emplace(ticks[i].label, values[i]);
        if (!added && it->second != values[i]) return true;
    }
    return false;
}

// The default label and the named formats round (12.35K, 1.00e-4, 0.00,
// 1.1M, 12.3%): a close-set axis would show two different ticks under one
// text. Such an axis is labelled with as many more decimals as tell its
// ticks apart; `values` are the ticks' values.
void widen_colliding_labels(std::vector<AxisTick>& ticks, const std::vector<double>& values,
                            const std::optional<std::string>& labels_format) {
    for (int extra = 1; extra <= kMaxExtraDecimals && labels_collide(ticks, values); ++extra) {
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            ticks[i].label = labels_format ? format_tick_label(*labels_format, values[i], extra)
                                           : default_tick_label(values[i], extra);
        }
    }
}

// The values breaks_ticks labels: the explicit ones, else the multiples of a
// positive step within [lo, hi], else nice values for `n_breaks`.
std::vector<double> break_values(const std::optional<std::vector<double>>& values, std::optional<double> breaks_by,
                                 std::optional<std::uint64_t> n_breaks, double lo, double hi) {
    if (values) return *values;
    if (breaks_by && *breaks_by > 0) {
        const double s = *breaks_by;
        const double limit = hi + 1e-9 * s;
        // Each value is a whole multiple of the step, computed as one
        // product: summing the step would leave a residue where the walk
        // crosses zero (-2.78e-17 for a step of 0.1 from -0.3), labelled as a
        // negative number. The multiple 0 is +0.
        const double first = std::ceil(lo / s);
        std::vector<double> walked;
        for (double k = 0; walked.size() < kMaxStepTicks; ++k) {
            const double v = (first + k + 0.0) * s;
            if (!(v <= limit)) break;
            walked.push_back(v);
        }
        return walked;
    }
    std::uint64_t n = 5;
    if (n_breaks) n = std::max<std::uint64_t>(*n_breaks, 1);
    return nice_tick_values(n, lo, hi);
}


// A walked sum of steps cleaned of its residue (0.6000000000000001 is 0.6):
// rounded to ten decimals. A step below 1e-10 would round to nothing there
// (every tick of an axis over 3e-12 to 8e-12 became 0, off the axis), and
// from 1e10 up ten decimals are below the sum's own precision (the fifth
// step of 5e30 summed to 24999999999999995904...), so such a step rounds
// at ten digits below its own leading digit instead.
double clean_sum(double v, double step) {
    double t = v;
    if (step >= 1e-10 && step < 1e10) {
        t = std::round(v * 1e10) / 1e10;
    } else {
        const double e = std::floor(std::log10(step)) - 10;
        if (e < 0) {
            const double scale = std::pow(10.0, -e);
            t = std::round(v * scale) / scale;
        } else {
            const double grain = std::pow(10.0, e);
            t = std::round(v / grain) * grain;
        }
    }
    // Beyond the range of the rounding the sum is taken as it is.
    return std::isfinite(t) ? t : v;
}

}  // namespace

bool on_axis(double p) { return p >= -1e-9 && p <= 1.000000001; }

std::vector<double> nice_tick_values(std::uint64_t n, double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return {};
    if (lo == hi) return {lo};
    // More candidates than the walk takes would only crowd its start.
    const double raw = (hi - lo) / static_cast<double>(std::min<std::uint64_t>(n, kMaxWalk));
    double step = 1.0;
    if (std::isfinite(raw) && raw > 0) {
        const double mag = std::pow(10.0, std::floor(std::log10(raw)));
        const double h = raw / mag;
        double best = 1.0;
        double best_distance = std::numeric_limits<double>::infinity();
        // Ties go to the smaller candidate: a later one must be strictly
        // nearer.
        for (double c : {1.0, 2.0, 5.0, 10.0}) {
            const double distance = std::max(c / h, h / c);
            if (distance < best_distance) {
                best = c;
                best_distance = distance;
            }
        }
        step = best * mag;
    }
    const double start = std::floor(lo / step) * step;
    const double end = std::ceil(hi / step) * step + 0.001 * step;
    const double low = lo - 0.001 * step;
    std::vector<double> values;
    double v = start;
    for (std::size_t i = 0; i < kMaxWalk; ++i, v += step) {
        // Adding 0 turns the -0 that rounding a negative residue gives into
        // 0, which every label format writes unsigned.
        const double t = clean_sum(v, step) + 0.0;
        if (t > end) break;
        if (t >= low) values.push_back(t);
    }
    return values;
}

std::vector<AxisTick> label_tick_values(const std::vector<double>& values, double lo, double hi,
                                        const std::optional<std::string>& labels_format) {
    const double span = hi - lo;
    const bool degenerate = std::fabs(span) < kDegenerateSpan;
    std::vector<AxisTick> ticks;
    ticks.reserve(values.size());
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double v : values) {
        double p = 0.5;
        if (!degenerate) {
            p = (v - lo) / span;
            if (!on_axis(p)) continue;
        }
        ticks.push_back({labels_format ? format_tick_label(*labels_format, v) : default_tick_label(v),
                         clamp01(p)});
        kept.push_back(v);
    }
    widen_colliding_labels(ticks, kept, labels_format);
    return ticks;
}

std::vector<AxisTick> continuous_ticks(std::uint64_t n,
                                       const std::optional<std::string>& labels_format, double lo,
                                       double hi) {
    return label_tick_values(nice_tick_values(n, lo, hi), lo, hi, labels_format);
}

std::vector<AxisTick> breaks_ticks(const std::optional<std::vector<double>>& values,
                                   std::optional<double> breaks_by,
                                   std::optional<std::uint64_t> n_breaks, double lo, double hi,
                                   const std::optional<std::string>& labels_format) {
    return label_tick_values(break_values(values, breaks_by, n_breaks, lo, hi), lo, hi, labels_format);
}


std::vector<AxisTick> reversed_breaks_ticks(const std::optional<std::vector<double>>& values,
                                            std::optional<double> breaks_by,
                                            std::optional<std::uint64_t> n_breaks, double lo,
                                            double hi,
                                            const std::optional<std::string>& labels_format) {
    std::vector<AxisTick> ticks = breaks_ticks(values, breaks_by, n_breaks, -hi, -lo, labels_format);
    for (AxisTick& t : ticks) t.position = 1 - t.position;
    return ticks;
}

std::optional<AxisTick> log10_tick(std::int64_t k, double lo, double span) {
    double p = 0.5;
    if (!(std::fabs(span) < kDegenerateSpan)) {
        p = (static_cast<double>(k) - lo) / span;
        if (!on_axis(p)) return std::nullopt;
    }
    std::string label;
    switch (k) {
        case 0: label = "1"; break;
        case 1: label = "10"; break;
        case 2: label = "100"; break;
        case 3: label = "1K"; break;
        case 6: label = "1M"; break;
        case 9: label = "1B"; break;
        default: label = "10^" + std::to_string(k);
    }
    return AxisTick{std::move(label), clamp01(p)};
}

std::vector<AxisTick> continuous_log10(double lo, double hi) {
    VX_LOG_DEBUG(kLogTarget, "[ticks] continuous_log10: lo={} hi={}", shortest_decimal(lo),
                 shortest_decimal(hi));
    if (!std::isfinite(lo)) lo = hi - 4;
    if (!std::isfinite(hi)) hi = lo + 4;
    if (lo >= hi) {
        VX_LOG_DEBUG(kLogTarget, "[ticks] continuous_log10: degenerate range, falling back");
        return continuous_ticks(5, std::nullopt, lo, hi);
    }
    const std::int64_t first = saturating_i64(std::ceil(lo));
    const std::int64_t last = saturating_i64(std::floor(hi));
    if (first > last) return continuous_ticks(5, std::nullopt, lo, hi);
    std::vector<AxisTick> ticks;
    // A domain of finite data spans at most ~630 decades; the bound only
    // stops absurd limits from walking the whole integer range.
    for (std::int64_t k = first; k <= last && ticks.size() < kMaxWalk; ++k) {
        if (auto tick = log10_tick(k, lo, hi - lo)) ticks.push_back(std::move(*tick));
        if (k == std::numeric_limits<std::int64_t>::max()) break;
    }
    if (ticks.empty()) return continuous_ticks(5, std::nullopt, lo, hi);
    return ticks;
}

std::vector<AxisTick> category_ticks(const std::vector<std::optional<std::string>>& categories,
                                     double lo, double hi) {
    const double span = hi - lo;
    const bool degenerate = std::fabs(span) < kDegenerateSpan;
    std::vector<AxisTick> ticks;
    for (std::size_t i = 0; i < categories.size(); ++i) {
        double p = 0.5;
        if (!degenerate) {
            p = (static_cast<double>(i) - lo) / span;
            if (!on_axis(p)) continue;
        }
        ticks.push_back({categories[i].value_or(std::string()), clamp01(p)});
    }
    return ticks;
}

}  // namespace plotdsl
