// Axis ticks of continuous, log10, reversed and category axes: AxisTick, the
// nice-number generator and the labelling of tick values. Pure functions;
// an unusable domain gives an empty list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plotdsl {

struct AxisTick {
    std::string label;
    // Fraction of the axis from the domain's low end, within [0, 1].
    double position = 0.0;
    friend bool operator==(const AxisTick&, const AxisTick&) = default;
};

// Below this span a domain is degenerate: every tick sits at 0.5.
inline constexpr double kDegenerateSpan = 2.220446049250313e-16;

// Multiples of a nice step (1, 2, 5 or 10 times a power of ten) about
// (hi - lo) / n apart, n taken as at most 1000, from at or below lo to the
// first at or above hi, each rounded to ten decimals; at most 1000 values.
std::vector<double> nice_tick_values(std::uint64_t n, double lo, double hi);

// Places and labels `values` on [lo, hi], dropping those off the axis (by
// more than 1e-9 of the span), with `labels_format` or the default label.
std::vector<AxisTick> label_tick_values(const std::vector<double>& values, double lo, double hi,
                                        const std::optional<std::string>& labels_format);

// nice_tick_values followed by label_tick_values.
std::vector<AxisTick> continuous_ticks(std::uint64_t n,
                                       const std::optional<std::string>& labels_format, double lo,
                                       double hi);

// The most values an explicit `breaks_by` step produces.
inline constexpr std::size_t kMaxStepTicks = 1000;

// The ticks of a continuous axis: the explicit values when given, else the
// multiples of a positive `breaks_by` step within [lo, hi], else
// continuous_ticks for `n_breaks` (0 counts as 1, absent as 5).
std::vector<AxisTick> breaks_ticks(const std::optional<std::vector<double>>& values,
                                   std::optional<double> breaks_by,
                                   std::optional<std::uint64_t> n_breaks, double lo, double hi,
                                   const std::optional<std::string>& labels_format);

// A reversed axis holds its domain negated: its ticks are breaks_ticks over
// [-hi, -lo] with every position p turned into 1 - p.
std::vector<AxisTick> reversed_breaks_ticks(const std::optional<std::vector<double>>& values,
                                            std::optional<double> breaks_by,
                                            std::optional<std::uint64_t> n_breaks, double lo,
                                            double hi,
                                            const std::optional<std::string>& labels_format);

// One tick per whole decade in [lo, hi] (decade units), labelled 1, 10, 100,
// 1K, 1M, 1B or 10^k; a non-finite end becomes a four-decade window, and a
// domain without a whole decade falls back to five linear ticks.
std::vector<AxisTick> continuous_log10(double lo, double hi);
std::optional<AxisTick> log10_tick(std::int64_t k, double lo, double span);

// Category i at index i of the domain, labelled with its text (a missing
// category with an empty label).
std::vector<AxisTick> category_ticks(const std::vector<std::optional<std::string>>& categories,
                                     double lo, double hi);

// The fraction p of [lo, hi] is on the axis when -1e-9 <= p <= 1.000000001.
bool on_axis(double p);

}  // namespace plotdsl
