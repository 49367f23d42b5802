// Effect sizes from data, as the COHEN.* formula functions and the power
// dialog compute them: Cohen's d of one sample or of paired differences,
// Cohen's d of two samples with the pooled standard deviation, and Cohen's
// w of observed against expected frequencies.
#pragma once

#include <optional>
#include <span>

namespace power {

// mean / sample standard deviation of the finite values; none with fewer
// than 2 of them or no spread.
std::optional<double> cohen_d_one_sample(std::span<const double> values);

// (mean1 - mean2) / sqrt(pooled variance) over the finite values of each
// sample; none when a sample has fewer than 2 of them or the pooled
// variance is 0.
std::optional<double> cohen_d_pooled(std::span<const double> first, std::span<const double> second);

// sqrt(sum((o_i / sum o - e_i / sum e)^2 / (e_i / sum e))) over paired
// observed and expected values: the proportions, not the raw counts. None
// for lists of different or zero length, a total that is not positive or an
// expected proportion that is not.
std::optional<double> cohen_w(std::span<const double> observed, std::span<const double> expected);

}  // namespace power
