// Column kinds, order statistics and date cadence of column profiles.
#include "datatable/profile/profile.h"

#include "analytics/summary.h"
#include "formula-vm/text.h"
#include "sheetcore/dates.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

namespace datatable::profile {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_int64_text(std::string_view t) {
    std::string_view digits = t;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return false;
    // from_chars reads a leading "-" but not a "+"; the range check is its.
    std::string_view signed_text = t.front() == '+' ? t.substr(1) : t;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    return ec == std::errc() && ptr == signed_text.data() + signed_text.size();
}

bool has_date_shape(std::string_view t) {
    if (t.size() < 10 || !is_digit(t[0]) || !is_digit(t[1])) return false;
    auto digits_at = [&](std::initializer_list<size_t> positions) {
        return std::all_of(positions.begin(), positions.end(), [&](size_t i) { return is_digit(t[i]); });
    };
    if (!is_digit(t[2])) return t[2] == '/' && t[5] == '/' && digits_at({3, 4, 6, 7, 8, 9});
    auto separator = [](char c) { return c == '-' || c == '/'; };
    return is_digit(t[3]) && separator(t[4]) && separator(t[7]) && digits_at({5, 6, 8, 9});
}

std::optional<int32_t> read_date(std::string_view text) {
    static constexpr std::string_view kLayouts[] = {"%Y-%m-%d", "%Y/%m/%d", "%m/%d/%Y"};
    for (std::string_view layout : kLayouts) {
        auto date = sheetcore::parse_date_with_layout(text, layout);
        if (date) return sheetcore::days_since_epoch(*date);
    }
    return std::nullopt;
}

std::string_view granularity_of(int64_t gap) {
    if (gap == 1) return "daily";
    if (gap >= 2 && gap <= 3) return "near-daily";
    if (gap >= 6 && gap <= 8) return "weekly";
    if (gap >= 13 && gap <= 16) return "biweekly";
    if (gap >= 27 && gap <= 32) return "monthly";
    if (gap >= 88 && gap <= 95) return "quarterly";
    if (gap >= 350 && gap <= 380) return "yearly";
    return "irregular";
}

}  // namespace

std::string_view kind_text(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::Int: return "int";
        case ColumnKind::Float: return "float";
        case ColumnKind::Bool: return "bool";
        case ColumnKind::Date: return "date";
        case ColumnKind::String: return "string";
        case ColumnKind::Mixed: return "mixed";
        case ColumnKind::Empty: return "empty";
    }
    return "empty";
}

bool is_numeric(ColumnKind kind) { return kind == ColumnKind::Int || kind == ColumnKind::Float; }

bool is_categorical(ColumnKind kind) { return kind == ColumnKind::String || kind == ColumnKind::Mixed; }

ColumnKind infer_text_kind(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    if (t.empty()) return ColumnKind::Empty;
    if (vm::ascii_iequal(t, "true") || vm::ascii_iequal(t, "false")) return ColumnKind::Bool;
    if (is_int64_text(t)) return ColumnKind::Int;
    if (auto x = vm::parse_decimal(t); x && std::isfinite(*x)) return ColumnKind::Float;
    if (has_date_shape(t)) return ColumnKind::Date;
    return ColumnKind::String;
}

bool KindMerge::add(ColumnKind kind) {
    if (merged_ == ColumnKind::Mixed) return false;
    if (kind == ColumnKind::Empty) return true;
    if (!merged_ || *merged_ == kind) {
        merged_ = kind;
        return true;
    }
    if (is_numeric(*merged_) && is_numeric(kind)) {
        merged_ = ColumnKind::Float;
        return true;
    }
    merged_ = ColumnKind::Mixed;
    return false;
}

namespace {

// Neumaier's compensated sum of f(x) over the numbers.
template <class F>
double compensated_sum(std::span<const double> numbers, F&& f) {
    double sum = 0.0, compensation = 0.0;
    for (const double v : numbers) {
        const double x = f(v);
        const double t = sum + x;
        compensation += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
    }
    return std::isfinite(sum) ? sum + compensation : sum;
}

}  // namespace

double mean_of(std::span<const double> numbers) {
    if (numbers.empty()) return std::numeric_limits<double>::quiet_NaN();
    const double n = static_cast<double>(numbers.size());
    const auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end());
    if (*lo == *hi) return *lo;
    double mean = compensated_sum(numbers, [](double v) { return v; }) / n;
    // A sum past the largest double (numbers near 1e308) is taken term by
    // term over n instead; the mean itself always fits.
    if (!std::isfinite(mean)) mean = compensated_sum(numbers, [n](double v) { return v / n; });
    // The correction mends the rounding of the division, a few units in
    // the last place; a larger one comes from differences that rounded
    // themselves (numbers far apart in magnitude) and is no better.
    const double correction = compensated_sum(numbers, [mean](double v) { return v - mean; }) / n;
    const double ulps = 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(mean);
    return std::isfinite(correction) && std::fabs(correction) <= ulps ? mean + correction : mean;
}

double interpolated_quantile(std::span<const double> sorted, double p) {
    const double q = analytics::summary_quantile(sorted, p);
    if (std::isfinite(q) || sorted.size() < 2 || std::isnan(p)) return q;
    // The distance between two neighbours past half the double range
    // overflows; the same point weighs the two ends instead.
    const double h = static_cast<double>(sorted.size() - 1) * std::clamp(p, 0.0, 1.0);
    const auto lo = static_cast<size_t>(std::floor(h));
    const auto hi = static_cast<size_t>(std::ceil(h));
    const double f = h - std::floor(h);
    return sorted[lo] * (1.0 - f) + sorted[hi] * f;
}

namespace {

// The sum of squared deviations of finite numbers from their mean, in units
// of 2^-unit_exponent (an exact scaling; the caller scales the root back).
// The exponent is that of the largest magnitude, so that the squares of
// numbers near 1e-300 do not underflow to 0 nor those near 1e200 overflow.
double scaled_squares(std::span<const double> numbers, double mean, int& unit_exponent) {
    double largest = std::fabs(mean);
    for (const double v : numbers) largest = std::max(largest, std::fabs(v));
    std::frexp(largest, &unit_exponent);
    // Within these bounds the scale and its inverse are normal doubles.
    unit_exponent = std::clamp(unit_exponent, -1000, 1000);
    const double scale = std::ldexp(1.0, -unit_exponent);
    const double m = mean * scale;
    // The deviations from the rounded mean, and their own sum, which is n
    // times what the mean was rounded by: subtracting its square over n
    // gives the squares about the exact mean (for numbers near 1e9 the
    // rounding of the mean alone cost the deviation its last five digits).
    const double deviations = compensated_sum(numbers, [&](double v) { return v * scale - m; });
    const double squares = compensated_sum(numbers, [&](double v) {
        const double d = v * scale - m;
        return d * d;
    });
    const double corrected = squares - deviations * deviations / static_cast<double>(numbers.size());
    return std::max(corrected, 0.0);
}

}  // namespace

double sample_stddev(std::span<const double> numbers, double mean) {
    if (numbers.size() < 2) return 0.0;
    int unit = 0;
    const double squares = scaled_squares(numbers, mean, unit);
    return std::ldexp(std::sqrt(squares / static_cast<double>(numbers.size() - 1)), unit);
}

namespace {

// The summary of numbers the caller hands over to be sorted in place.
std::optional<NumericSummary> stats_of(std::vector<double> x) {
    if (x.empty()) return std::nullopt;
    std::sort(x.begin(), x.end());
    NumericSummary s;
    s.min = x.front();
    s.max = x.back();
    s.mean = mean_of(x);
    if (x.size() == 1) {
        s.q01 = s.q05 = s.q25 = s.q50 = s.q75 = s.q95 = s.q99 = x.front();
        return s;
    }
    s.stddev = sample_stddev(x, s.mean);
    s.q01 = interpolated_quantile(x, 0.01);
    s.q05 = interpolated_quantile(x, 0.05);
    s.q25 = interpolated_quantile(x, 0.25);
    s.q50 = interpolated_quantile(x, 0.5);
    s.q75 = interpolated_quantile(x, 0.75);
    s.q95 = interpolated_quantile(x, 0.95);
    s.q99 = interpolated_quantile(x, 0.99);
    return s;
}

}  // namespace

std::optional<NumericSummary> sorted_stats(std::span<const double> numbers) {
    return stats_of(std::vector<double>(numbers.begin(), numbers.end()));
}

namespace {

template <class Text>
std::optional<TemporalSummary> cadence_of(std::span<const Text> values) {
    std::vector<int32_t> days;
    for (const Text& value : values) {
        std::string_view t = vm::trim_unicode(value);
        if (t.size() > 10 && (t[10] == ' ' || t[10] == 'T')) t = t.substr(0, 10);
        if (auto day = read_date(t)) days.push_back(*day);
    }
    if (days.empty()) return std::nullopt;
    std::sort(days.begin(), days.end());
    TemporalSummary out;
    out.min = sheetcore::format_date(days.front());
    out.max = sheetcore::format_date(days.back());
    out.span_days = static_cast<int64_t>(days.back()) - days.front();
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.size() == 1) {
        out.granularity = "single";
        return out;
    }
    std::vector<int64_t> gaps;
    gaps.reserve(days.size() - 1);
    for (size_t i = 1; i < days.size(); ++i) gaps.push_back(static_cast<int64_t>(days[i]) - days[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const size_t mid = gaps.size() / 2;
    // Gaps are positive, so integer halving is the floor of the mean.
    const int64_t median = gaps.size() % 2 == 1 ? gaps[mid] : (gaps[mid - 1] + gaps[mid]) / 2;
    out.granularity = std::string(granularity_of(median));
    return out;
}

}  // namespace

std::optional<TemporalSummary> detect_date_cadence(std::span<const std::string> values) { return cadence_of(values); }

std::optional<TemporalSummary> detect_date_cadence(std::span<const std::string_view> values) {
    return cadence_of(values);
}

ColumnProfile profile_column_values(std::string name, std::span<const std::string> values, size_t top_k,
                                    size_t inspect_limit) {
    const std::vector<std::string_view> views(values.begin(), values.end());
    return profile_column_values(std::move(name), std::span<const std::string_view>(views), top_k, inspect_limit);
}

ColumnProfile profile_column_values(std::string name, std::span<const std::string_view> values, size_t top_k,
                                    size_t inspect_limit) {
    ColumnProfile p;
    p.name = std::move(name);
    p.n_total = values.size();
    // Each text trimmed once; the passes below read the trimmed views.
    std::vector<std::string_view> trimmed(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        trimmed[i] = vm::trim_unicode(values[i]);
        if (trimmed[i].empty()) ++p.n_null;
    }
    const std::span<const std::string_view> inspected =
        std::span<const std::string_view>(trimmed).first(std::min(values.size(), inspect_limit));

    KindMerge merge;
    for (const std::string_view t : inspected) {
        if (!merge.add(infer_text_kind(t))) break;
    }
    p.dtype = merge.kind();

    std::unordered_map<std::string_view, uint64_t> counts;
    counts.reserve(inspected.size());
    for (const std::string_view t : inspected) {
        if (t.empty()) continue;
        ++counts[t];
        if (p.samples.size() < 5) p.samples.emplace_back(t);
    }
    p.n_distinct = counts.size();
    std::vector<std::pair<std::string_view, uint64_t>> entries(counts.begin(), counts.end());
    // Count first, then byte order: a total order, so the first k of a
    // partial sort are the first k of a full one.
    const auto before = [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    const size_t k = std::min(top_k, entries.size());
    std::partial_sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(k), entries.end(), before);
    entries.resize(k);
    for (const auto& [value, count] : entries) p.top.push_back({std::string(value), count});

    if (is_numeric(p.dtype)) {
        std::vector<double> numbers;
        numbers.reserve(inspected.size());
        for (const std::string_view t : inspected) {
            if (auto x = vm::parse_decimal(t); x && std::isfinite(*x)) numbers.push_back(*x);
        }
        p.numeric = stats_of(std::move(numbers));
    } else if (p.dtype == ColumnKind::Date) {
        p.temporal = cadence_of(inspected);
    }
    return p;
}

}  // namespace datatable::profile
