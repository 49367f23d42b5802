// Product-limit estimators for right-censored data: the Kaplan-Meier survival
// curve with Greenwood standard errors and a log-transformed 95% interval, and
// the Nelson-Aalen cumulative hazard. Pure functions; no state between calls.
#pragma once

#include "biostat/error.h"

#include <cstdint>
#include <span>
#include <vector>

namespace biostat {

struct KmPoint {
    double time = 0;        // event time; 0 for the initial point
    double survival = 1;    // S(t) just after the events at `time`
    uint64_t n_risk = 0;    // subjects with follow-up time >= `time`
    uint64_t n_event = 0;   // events at exactly `time`
    uint64_t n_censor = 0;  // censorings at exactly `time`
    double std_err = 0;     // Greenwood standard error of S(t)
    double ci_lower = 1;    // 95% log-transformed interval of S(t)
    double ci_upper = 1;
};

struct HazardPoint {
    double time = 0;
    double cum_hazard = 0;  // H(t)
    double std_err = 0;     // sqrt of the summed d / n^2
};

// `events[i]` is true when the event was observed at `times[i]`, false when the
// subject was censored then. Results are in ascending time order and start
// with the point at time 0 (none at all for empty input).
BiostatResult<std::vector<KmPoint>> kaplan_meier(std::span<const double> times, std::span<const bool> events);
BiostatResult<std::vector<HazardPoint>> nelson_aalen(std::span<const double> times, std::span<const bool> events);

}  // namespace biostat
