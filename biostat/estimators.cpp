// Kaplan-Meier and Nelson-Aalen estimators.
#include "biostat/estimators.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace biostat {
namespace {

// 97.5% quantile of the standard normal distribution.
constexpr double kEstimatorsZ95 = 1.959963984540054;

// Keeps each time paired with its event flag while the sort reorders them.
struct EstimatorsSubject {
    double time;
    bool event;
};

// One distinct time with at least one event: its risk set and counts.
struct EventTime {
    // n_event is at least 1 and n_event + n_censor never exceeds n_risk, so callers can divide by
    // n_risk.
    double time;
    uint64_t n_risk;
    uint64_t n_event;
    uint64_t n_censor;
};

// Validates the inputs and walks the distinct event times in ascending order.
// Censorings at times without events produce no entry but shrink the later
// risk sets.
BiostatResult<std::vector<EventTime>> event_times(const char* op, std::span<const double> times,
                                                 std::span<const bool> events) {
    // Must come before the copy loop, which indexes events by positions of times.
    if (times.size() != events.size()) {
        return BiostatError::length_mismatch("times", times.size(), "events", events.size());
    }
    if (auto bad = check_times(op, times)) return *bad;
    std::vector<EstimatorsSubject> subjects;
    subjects.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        // -0.0 compares equal to 0.0 but would print as "-0"; store it as 0.
        subjects.push_back({times[i] == 0 ? 0.0 : times[i], events[i]});
    }
    // Brings equal times together, which the grouping loop below relies on.
    std::stable_sort(subjects.begin(), subjects.end(),
                     [](const EstimatorsSubject& a, const EstimatorsSubject& b) { return a.time < b.time; });

    std::vector<EventTime> out;
    const uint64_t total = subjects.size();
    std::size_t i = 0;
    while (i < subjects.size()) {
        const double t = subjects[i].time;
        // Taken before i moves past the ties, so subjects censored at t still count as at risk.
        // For times 1, 2, 2, 3 the group at 2 starts at i = 1 and has 3 at risk.
        const uint64_t at_risk = total - i;
        uint64_t d = 0, c = 0;
        while (i < subjects.size() && subjects[i].time == t) {
            if (subjects[i].event) ++d; else ++c;
            ++i;
        }
        if (d > 0) out.push_back({t, at_risk, d, c});
    }
    return out;
}

}  // namespace

BiostatResult<std::vector<KmPoint>> kaplan_meier(std::span<const double> times, std::span<const bool> events) {
    // Both must be empty; if just one is, event_times reports the length mismatch.
    if (times.empty() && events.empty()) return std::vector<KmPoint>{};
    auto steps = event_times("kaplan_meier", times, events);
    if (!steps) return steps.error();

    std::vector<KmPoint> points;
    points.reserve(steps->size() + 1);
    points.push_back({0.0, 1.0, times.size(), 0, 0, 0.0, 1.0, 1.0});
    double s = 1.0;
    double v = 0.0;  // Greenwood sum of d / (n (n - d))
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const EventTime& e : *steps) {
        const double n = static_cast<double>(e.n_risk);
        const double d = static_cast<double>(e.n_event);
        // When everyone at risk has the event, n - d is 0 and the term would divide by zero.
        // Infinity marks that case, which can only be the last step because nobody remains.
        v = e.n_event < e.n_risk ? v + d / (n * (n - d)) : inf;
        s *= 1.0 - d / n;
        KmPoint p{e.time, s, e.n_risk, e.n_event, e.n_censor, 0, 0, 0};
        // Here s is exactly 0 once v is infinite, and their product would be NaN.
        p.std_err = std::isinf(v) ? inf : s * std::sqrt(v);
        // Otherwise both bounds stay 0. One event among 4 gives s = 0.75, v = 1/12 and w about
        // 0.566, so the interval is about 0.426 to 1, the upper end cut from 1.32.
        if (s > 0 && std::isfinite(v)) {
            const double w = kEstimatorsZ95 * std::sqrt(v);
            p.ci_lower = std::max(s * std::exp(-w), 0.0);
            p.ci_upper = std::min(s * std::exp(w), 1.0);
        }
        points.push_back(p);
    }
    return points;
}

BiostatResult<std::vector<HazardPoint>> nelson_aalen(std::span<const double> times, std::span<const bool> events) {
    if (times.empty() && events.empty()) return std::vector<HazardPoint>{};
    auto steps = event_times("nelson_aalen", times, events);
    if (!steps) return steps.error();

    std::vector<HazardPoint> points;
    points.reserve(steps->size() + 1);
    points.push_back({0.0, 0.0, 0.0});
    double h = 0.0, w = 0.0;
    for (const EventTime& e : *steps) {
        const double n = static_cast<double>(e.n_risk);
        const double d = static_cast<double>(e.n_event);
        // Dividing by n alone needs no special case when all at risk fail. Single events with 4
        // and then 3 at risk give h = 1/4 + 1/3, about 0.583.
        h += d / n;
        w += d / (n * n);
        points.push_back({e.time, h, std::sqrt(w)});
    }
    return points;
}

}  // namespace biostat
