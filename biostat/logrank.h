// The log-rank test of two or more groups of right-censored subjects, and
// the chi-square upper tail that gives its p-value (and the Wald p-value of
// the two-group Cox fit). Pure functions.
#pragma once

#include "biostat/error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace biostat {

struct LogRankResult {
    double chi_sq = 0;
    uint64_t df = 0;      // groups - 1, fewer when groups carry no information; 0 without groups
    double p_value = 1;   // chisq_upper_tail(df, chi_sq)
    std::vector<uint64_t> observed;  // events per group, groups by ascending label
    std::vector<double> expected;    // events expected under one common hazard
};

// The most groups the test compares: its covariance matrix is quadratic in
// the group count and every event time updates all of it.
inline constexpr std::size_t kMaxLogRankGroups = 1000;

// Groups are the distinct labels in ascending order. The chi-square form
// leaves out the group with the largest label. When that covariance matrix
// is near-singular (a group with nobody at risk at any event time), the
// statistic comes from a generalised inverse and df is its rank. Fails on length mismatches
// (events first, then groups), an unusable time, or more than
// kMaxLogRankGroups groups.
BiostatResult<LogRankResult> logrank_test(std::span<const double> times, std::span<const bool> events,
                                          std::span<const uint64_t> groups);

// P(X > x) for X chi-square with df degrees of freedom: the regularised upper
// incomplete gamma function Q(df/2, x/2), by its series below x/2 = df/2 + 1
// and a continued fraction above. NaN for a NaN x, 0 for +inf, 1 for df 0 or
// x <= 0.
double chisq_upper_tail(uint64_t df, double x);

}  // namespace biostat
