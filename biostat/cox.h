// Cox proportional-hazards fit with one binary covariate, membership of the
// second of exactly two groups, by Newton-Raphson on the partial likelihood
// with the Breslow treatment of tied event times. Pure function.
#pragma once

#include "biostat/error.h"

#include <cstdint>
#include <span>

namespace biostat {

struct CoxFit {
    double beta = 0;          // log hazard ratio of the second group
    double std_err = 0;       // of beta, from the information of the last pass
    double hazard_ratio = 1;  // e^beta
    double ci_lower = 1;      // 95% interval of the hazard ratio
    double ci_upper = 1;
    double p_value = 1;       // Wald test, chi-square upper tail of (beta / std_err)^2
};

// The group with the smaller label is the reference (covariate 0). Fails when
// the lengths differ or are 0, on an unusable time, unless the labels take
// exactly two values, when the information falls below 1e-12 (no events,
// for one) and when beta leaves the finite numbers. After 100 Newton passes
// without convergence the current beta is reported.
BiostatResult<CoxFit> cox_two_group(std::span<const double> times, std::span<const bool> events,
                                    std::span<const uint64_t> groups);

}  // namespace biostat
