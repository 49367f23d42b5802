// Cumulative incidence of one cause of failure under competing risks (the
// Aalen-Johansen estimator) with its delta-method standard error. A failure
// from another cause removes the subject from risk of the chosen one. Pure
// function.
#pragma once

#include "biostat/error.h"

#include <cstdint>
#include <span>
#include <vector>

namespace biostat {

struct CifPoint {
    double time = 0;
    double cif = 0;      // incidence of the cause just after `time`
    double std_err = 0;
};

// event_codes: 0 censored, 1, 2, ... the cause of the observed failure. The
// result starts with the point {0, 0, 0} and has one point per time with a
// failure of any cause (empty for empty input). Fails on a length mismatch,
// cause 0 ("cuminc: cause must be >= 1 (0 is reserved for censored)", even
// for empty input) and an unusable time, in that order.
BiostatResult<std::vector<CifPoint>> cuminc(std::span<const double> times, std::span<const uint64_t> event_codes,
                                            uint64_t cause);

}  // namespace biostat
