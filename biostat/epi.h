// Measures of a 2x2 table of counts with their confidence intervals: the
// association measures of an exposure table (a exposed with the outcome, b
// exposed without, c unexposed with, d unexposed without) and the
// diagnostic-test measures of a test table (tp, fp, fn, tn). z is the
// two-sided critical value of the standard normal distribution for the
// wanted level (1.959963984540054 for 95%). Pure functions.
#pragma once

#include "biostat/error.h"

namespace biostat {

struct EpiEstimate {
    double estimate = 0;
    double lower = 0;
    double upper = 0;
};

// Every measure checks, in order: each count finite and not below zero
// ("epi: counts must be finite and non-negative"), z finite and positive
// ("epi: z critical value must be finite and positive"), then its own
// condition. The odds ratio, relative risk and both likelihood ratios add
// 0.5 to all four counts when any is exactly 0. Results that pass the
// checks are returned as they are, infinities included.

// a d / (b c), Woolf's log interval.
BiostatResult<EpiEstimate> epi_odds_ratio(double a, double b, double c, double d, double z);
// [a / (a + b)] / [c / (c + d)], log interval.
BiostatResult<EpiEstimate> epi_relative_risk(double a, double b, double c, double d, double z);
// a / (a + b) - c / (c + d), Wald interval (not clipped).
BiostatResult<EpiEstimate> epi_risk_difference(double a, double b, double c, double d, double z);
// 1 / risk difference, sign kept: a negative value means the exposure raises
// the risk.
BiostatResult<double> epi_nnt(double a, double b, double c, double d);

// Proportions with the Wilson score interval, clipped to [0, 1].
BiostatResult<EpiEstimate> epi_sensitivity(double tp, double fp, double fn, double tn, double z);
BiostatResult<EpiEstimate> epi_specificity(double tp, double fp, double fn, double tn, double z);
BiostatResult<EpiEstimate> epi_ppv(double tp, double fp, double fn, double tn, double z);
BiostatResult<EpiEstimate> epi_npv(double tp, double fp, double fn, double tn, double z);
// sensitivity / (1 - specificity) and (1 - sensitivity) / specificity, log
// intervals.
BiostatResult<EpiEstimate> epi_lr_positive(double tp, double fp, double fn, double tn, double z);
BiostatResult<EpiEstimate> epi_lr_negative(double tp, double fp, double fn, double tn, double z);

}  // namespace biostat
