#include "plotdsl/axis/date_ticks.h"

#include <algorithm>
#include <cmath>

#include "plotdsl/scale/plot_dates.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

constexpr double kClockSteps[] = {60, 300, 900, 1800, 3600, 7200, 21600, 43200};

std::string quarter_label(const sheetcore::CivilDate& d) {
    return "Q" + std::to_string((d.month - 1) / 3 + 1) + " " + std::to_string(d.year);
}

// The date of 1970-01-01 plus trunc(day) days; 1970-01-01 when that is no
// date of the calendar.
sheetcore::CivilDate date_of(double day) {
    const double whole = std::trunc(day);
    if (whole >= static_cast<double>(sheetcore::kMinDay) &&
        whole <= static_cast<double>(sheetcore::kMaxDay)) {
        if (auto d = sheetcore::date_from_days(static_cast<std::int64_t>(whole))) return *d;
    }
    return {};
}

std::optional<sheetcore::CivilDate> date_at(double day) {
    if (!(day >= static_cast<double>(sheetcore::kMinDay) &&
          day <= static_cast<double>(sheetcore::kMaxDay))) {
        return std::nullopt;
    }
    return sheetcore::date_from_days(static_cast<std::int64_t>(day));
}

// The first day of the month `months` months after (year, month).
std::optional<sheetcore::CivilDate> add_months(std::int64_t year, std::int64_t month,
                                               std::int64_t months) {
    const std::int64_t index = year * 12 + (month - 1) + months;
    const std::int64_t y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    const std::int64_t m = index - y * 12 + 1;
    return sheetcore::make_date(y, m, 1);
}

double count_step(double count, double k) { return std::max(1.0, std::ceil(count / k)); }

}  // namespace

std::optional<AxisTick> date_tick_label(const sheetcore::CivilDate& date, double lo, double span,
                                        const std::optional<std::string>& labels_format,
                                        DateGranularity granularity) {
    const double p = (static_cast<double>(sheetcore::days_since_epoch(date)) - lo) / span;
    if (!on_axis(p)) return std::nullopt;
    std::optional<std::string> label;
    if (labels_format) {
        const std::string lower = sheetcore::ascii_lowercase(*labels_format);
        std::string_view pattern = *labels_format;
        if (lower == "quarter") {
            label = quarter_label(date);
        } else {
            if (lower == "iso" || lower == "date") pattern = "%Y-%m-%d";
            if (lower == "day") pattern = "%b %d";
            if (lower == "month") pattern = "%b";
            if (lower == "year") pattern = "%Y";
            if (lower == "monthyear" || lower == "month_year" || lower == "month-year") {
                pattern = "%b %Y";
            }
            label = format_date_pattern(date, pattern);
        }
    } else {
        switch (granularity) {
            case DateGranularity::Month: label = format_date_pattern(date, "%b %Y"); break;
            case DateGranularity::Quarter: label = quarter_label(date); break;
            case DateGranularity::Year: label = std::to_string(date.year); break;
            default: label = format_date_pattern(date, "%b %d"); break;
        }
    }
    if (!label) return std::nullopt;
    return AxisTick{std::move(*label), std::clamp(p, 0.0, 1.0)};
}

std::vector<AxisTick> date_ticks(std::uint64_t n, DateGranularity granularity,
                                 const std::optional<std::string>& labels_format, double lo,
                                 double hi) {
    // Infinite ends would make the walks below endless; they could place no
    // tick anywhere but at an end, so such a domain counts as unusable.
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
    const double span = hi - lo;
    if (!(span > 0)) return {};
    if (granularity == DateGranularity::None) {
        granularity = span > 1095  ? DateGranularity::Year
                      : span > 365 ? DateGranularity::Quarter
                      : span > 90  ? DateGranularity::Month
                                   : DateGranularity::Day;
    }
    const sheetcore::CivilDate start = date_of(lo);
    const sheetcore::CivilDate end = date_of(hi);
    const double k = static_cast<double>(std::max<std::uint64_t>(n, 2));

    std::vector<sheetcore::CivilDate> candidates;
    // The walk covers only the days the calendar holds: beyond them every
    // candidate is skipped, and far beyond them (limits of 1e16 days) a
    // step of one day no longer moves the sum, so the walk never ended.
    auto walk_days = [&](double first, double step) {
        const double min_day = static_cast<double>(sheetcore::kMinDay);
        const double last = std::min(std::ceil(hi), static_cast<double>(sheetcore::kMaxDay));
        double day = first;
        if (day < min_day) day += std::ceil((min_day - day) / step) * step;
        // A target count in the millions over limits that span the calendar
        // would list a day for each of its 190 million days; the walk stops
        // at kMaxDateCandidates as the month walk does.
        for (; day <= last && candidates.size() < kMaxDateCandidates; day += step) {
            if (auto d = date_at(day)) candidates.push_back(*d);
        }
    };
    auto walk_months = [&](std::int64_t year, std::int64_t month, std::int64_t step) {
        for (std::int64_t i = 0; candidates.size() < kMaxDateCandidates; ++i) {
            const auto d = add_months(year, month, i * step);
            if (!d || static_cast<double>(sheetcore::days_since_epoch(*d)) > hi + 1) break;
            candidates.push_back(*d);
        }
    };
    switch (granularity) {
        case DateGranularity::Day:
            walk_days(std::floor(lo), count_step(span, k));
            break;
        case DateGranularity::Week: {
            const double weeks = std::ceil(span / 7);
            const double step = 7 * count_step(std::max(weeks, 1.0), k);
            const double monday0 = static_cast<double>(
                (sheetcore::days_since_epoch(start) % 7 + 7 + 3) % 7);
            walk_days(std::floor(lo) - monday0, step);
            break;
        }
        case DateGranularity::Month: {
            const double months = 12.0 * (end.year - start.year) +
                                  (static_cast<double>(end.month) - start.month);
            walk_months(start.year, start.month,
                        static_cast<std::int64_t>(count_step(std::max(months, 1.0), k)));
            break;
        }
        case DateGranularity::Quarter: {
            const double quarters = std::ceil(span / 91);
            const auto step = static_cast<std::int64_t>(3 * count_step(std::max(quarters, 1.0), k));
            walk_months(start.year, (start.month - 1) / 3 * 3 + 1, step);
            break;
        }
        default: {
            const double years = std::max(static_cast<double>(end.year) - start.year, 1.0);
            const auto step = static_cast<std::int64_t>(count_step(years, k));
            for (std::int64_t y = start.year;
                 y <= static_cast<std::int64_t>(end.year) + 1 && candidates.size() < kMaxDateCandidates; y += step) {
                if (auto d = sheetcore::make_date(y, 1, 1)) candidates.push_back(*d);
            }
            break;
        }
    }

    std::vector<AxisTick> ticks;
    for (const sheetcore::CivilDate& d : candidates) {
        if (auto tick = date_tick_label(d, lo, span, labels_format, granularity)) {
            ticks.push_back(std::move(*tick));
        }
    }
    return ticks;
}

std::vector<AxisTick> time_of_day_ticks(std::uint64_t n, double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo > 0)) return {};
    const double lo_s = lo * 86400;
    const double span_s = (hi - lo) * 86400;
    const double raw = span_s / static_cast<double>(std::max<std::uint64_t>(n, 2));
    double step = 86400;
    for (double s : kClockSteps) {
        if (s >= raw) {
            step = s;
            break;
        }
    }
    const double limit = lo_s + span_s + 1e-6;
    std::vector<AxisTick> ticks;
    // Daily steps over a long span of date-times would give one tick per
    // day without end; the list stops at kMaxDateCandidates ticks, and at a
    // time so far out that a step no longer moves it.
    for (double t = std::ceil(lo_s / step) * step; t <= limit && ticks.size() < kMaxDateCandidates && t + step != t;
         t += step) {
        const double p = (t - lo_s) / span_s;
        if (!on_axis(p)) continue;
        double s = std::fmod(t, 86400.0);
        if (s < 0) s += 86400;
        const auto hours = static_cast<int>(s / 3600);
        const auto minutes = static_cast<int>(std::fmod(s, 3600.0) / 60);
        char label[8] = {char('0' + hours / 10 % 10), char('0' + hours % 10), ':',
                         char('0' + minutes / 10), char('0' + minutes % 10), 0};
        ticks.push_back({label, std::clamp(p, 0.0, 1.0)});
    }
    return ticks;
}

}  // namespace plotdsl
