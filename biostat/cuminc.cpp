// Aalen-Johansen cumulative incidence.
#include "biostat/cuminc.h"

#include <algorithm>
#include <cmath>

namespace biostat {
namespace {

struct Subject {
    double time;
    uint64_t code;
};

}  // namespace

BiostatResult<std::vector<CifPoint>> cuminc(std::span<const double> times, std::span<const uint64_t> event_codes,
                                            uint64_t cause) {
    if (times.size() != event_codes.size()) {
        return BiostatError::length_mismatch("times", times.size(), "event_codes", event_codes.size());
    }
    if (cause == 0) return BiostatError::invalid_input("cuminc: cause must be >= 1 (0 is reserved for censored)");
    if (times.empty()) return std::vector<CifPoint>{};
    if (auto bad = check_times("cuminc", times)) return *bad;

    std::vector<Subject> subjects;
    subjects.reserve(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) subjects.push_back({times[i] == 0 ? 0.0 : times[i], event_codes[i]});
    std::stable_sort(subjects.begin(), subjects.end(),
                     [](const Subject& a, const Subject& b) { return a.time < b.time; });

    std::vector<CifPoint> out;
    out.push_back({0.0, 0.0, 0.0});
    // Running totals over the steps so far, from which the variance at each
    // step is assembled: V_k = F_k^2 A0 - 2 F_k A1 + A2 + B - 2 (F_k C0 - C1).
    double a0 = 0, a1 = 0, a2 = 0, b = 0, c0 = 0, c1 = 0;
    double s = 1.0;  // all-cause survival just before the current time
    double f = 0.0;  // cumulative incidence of the cause
    const std::size_t total = subjects.size();
    std::size_t i = 0;
    while (i < total) {
        const double t = subjects[i].time;
        const double n = static_cast<double>(total - i);
        uint64_t d_count = 0, f_count = 0;
        for (; i < total && subjects[i].time == t; ++i) {
            if (subjects[i].code != 0) ++d_count;
            if (subjects[i].code == cause) ++f_count;
        }
        if (d_count == 0) continue;
        const double d = static_cast<double>(d_count);
        const double fj = static_cast<double>(f_count);
        const double s_before = s;
        f = f + s_before * fj / n;
        s = s * (1 - d / n);

        const double a = (n - d) * n > 0 ? d / (n * (n - d)) : 0.0;
        a0 += a;
        a1 += a * f;
        a2 += a * f * f;
        b += s_before * s_before * fj * (n - fj) / (n * n * n);
        c0 += s_before * fj / (n * n);
        c1 += s_before * fj * f / (n * n);
        const double var = f * f * a0 - 2 * f * a1 + a2 + b - 2 * (f * c0 - c1);
        // The terms are assembled by difference, so a variance that is 0
        // (every subject left fails of the cause, F reaches 1 - S) comes out
        // as rounding of either sign, and its square root near 1e-8 widened
        // a certain interval. A variance within 1e-12 of the terms' own size
        // is that rounding; a real one is far above it.
        const double size = f * f * a0 + 2 * f * a1 + a2 + b + 2 * (f * c0 + c1);
        out.push_back({t, f, var > 1e-12 * size ? std::sqrt(var) : 0.0});
    }
    return out;
}

}  // namespace biostat
