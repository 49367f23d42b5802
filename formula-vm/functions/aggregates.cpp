// The general-path aggregates over the numbers of their arguments.
#include "formula-vm/functions/aggregates.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/range_stats.h"
#include "formula-vm/functions/text.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace functions::aggregate {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr std::array<std::string_view, 18> kNames = {
    "SUM",    "PRODUCT", "COUNT",    "COUNTA",       "AVERAGE",    "MAX",           "MIN",
    "MEDIAN", "VAR",     "VARP",     "STDEV",        "STDEVP",     "LOGSUMEXP",     "QUARTILE",
    "QUARTILE.INC",      "PERCENTILE", "PERCENTILE.INC", "PERCENTILE_INC"};

DispatchOutcome number(double x) { return DispatchOutcome::answer(vm::number_to_text(x)); }

// Sums in list order from -0, so an empty sum prints "0".
double sum_of(const std::vector<double>& xs) {
    double s = -0.0;
    for (double x : xs) s += x;
    return s;
}

// The largest (or smallest) value, NaN values skipped.
double extreme(const std::vector<double>& xs, bool largest) {
    double m = largest ? -kInf : kInf;
    for (double x : xs) {
        if (largest ? x > m : x < m) m = x;
    }
    return m;
}

DispatchOutcome variance(const std::vector<double>& xs, bool sample, bool root) {
    const std::size_t n = xs.size();
    if (n == 0 || (sample && n == 1)) return DispatchOutcome::failure("#DIV/0!");
    // The deviations of the range statistics: identical values are their
    // own mean, so they have no spread (the rounded sum of seven 0.7
    // divides back to 0.70000000000000007, which left STDEV at 1.2e-16).
    const std::size_t divisor = sample ? n - 1 : n;
    return number(root ? stat::standard_deviation_of(xs, divisor) : stat::variance_of(xs, divisor));
}

DispatchOutcome log_sum_exp(const std::vector<double>& xs) {
    if (xs.empty()) return DispatchOutcome::failure("#DIV/0!");
    const double m = extreme(xs, true);
    if (!std::isfinite(m)) return number(m);
    double s = 0;
    for (double x : xs) s += std::exp(x - m);
    return number(m + std::log(s));
}

// QUARTILE and PERCENTILE: the last argument is the position, in [0, 4] or
// [0, 1]; checked in the order count, text, range, numbers.
DispatchOutcome quantile(const std::vector<CallArg>& args, const EvalContext& ctx, bool quartile) {
    if (args.size() < 2) return DispatchOutcome::failure("#ARG!");
    const auto position = vm::parse_decimal(vm::trim_unicode(arg_text(args.back(), ctx)));
    if (!position) return DispatchOutcome::failure("#VALUE!");
    const double top = quartile ? 4 : 1;
    if (!(*position >= 0 && *position <= top)) return DispatchOutcome::failure("#NUM!");
    auto held = collect_numbers(std::span<const CallArg>(args).first(args.size() - 1), ctx);
    if (!held) return DispatchOutcome::failure("#NUM!");
    std::vector<double> xs = std::move(*held);
    if (xs.empty()) return DispatchOutcome::failure("#N/A");
    stat::sort_ascending(xs);
    return number(*stat::interpolated_quantile(xs, quartile ? *position * 0.25 : *position));
}

}  // namespace

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    bool known = false;
    for (std::string_view n : kNames) known = known || n == name;
    if (!known) return DispatchOutcome::not_handled();

    if (name == "COUNTA") {
        const auto texts = text::collect_texts(args, ctx);
        if (!texts) return DispatchOutcome::failure("#NUM!");
        return number(static_cast<double>(texts->size()));
    }
    if (name == "QUARTILE" || name == "QUARTILE.INC") return quantile(args, ctx, true);
    if (name.starts_with("PERCENTILE")) return quantile(args, ctx, false);

    // The numbers are held for the median and the variances: a range past
    // the list limit fails before it is read. COUNT counts numbers and
    // passes over a failed argument; the others fail with it.
    std::vector<double> xs;
    if (name == "COUNT") {
        // A cell quoted as a text is not counted, as the machine counts no
        // text.
        auto held = collect_cell_numbers(args, ctx);
        if (!held) return DispatchOutcome::failure("#NUM!");
        xs = std::move(*held);
    } else {
        // The aggregates the machine answers too count a date as its number,
        // as they do there.
        const bool temporal =
            name == "SUM" || name == "PRODUCT" || name == "AVERAGE" || name == "MIN" || name == "MAX";
        // They and LOGSUMEXP answer a cell showing an error with it, as
        // there; the median and the variances pass it over.
        auto held = aggregate_numbers(args, ctx, temporal, temporal || name == "LOGSUMEXP");
        if (auto* e = std::get_if<std::string>(&held)) return DispatchOutcome::failure(std::move(*e));
        xs = std::move(std::get<std::vector<double>>(held));
    }
    const double n = static_cast<double>(xs.size());
    if (name == "SUM") return number(sum_of(xs));
    if (name == "COUNT") return number(n);
    if (name == "PRODUCT") {
        double p = 1;
        for (double x : xs) p *= x;
        return number(p);
    }
    if (name == "AVERAGE") {
        if (xs.empty()) return DispatchOutcome::failure("#DIV/0!");
        const double sum = sum_of(xs);
        if (!std::isinf(sum)) return number(sum / n);
        // A sum past the largest double need not be a mean past it.
        double mean = 0;
        for (double x : xs) mean += x / n;
        return number(mean);
    }
    if (name == "MAX" || name == "MIN") {
        if (xs.empty()) return DispatchOutcome::failure("#N/A");
        return number(extreme(xs, name == "MAX"));
    }
    if (name == "MEDIAN") {
        if (xs.empty()) return DispatchOutcome::failure("#N/A");
        stat::sort_ascending(xs);
        return number(stat::median_of_sorted(xs));
    }
    if (name == "VAR") return variance(xs, true, false);
    if (name == "VARP") return variance(xs, false, false);
    if (name == "STDEV") return variance(xs, true, true);
    if (name == "STDEVP") return variance(xs, false, true);
    return log_sum_exp(xs);
}

}  // namespace functions::aggregate
