// Conjugate posterior summaries: a beta prior updated with binomial data, a
// gamma prior with Poisson counts and a normal prior with normal data of
// known variance, each summarised by its parameters, its mean and an
// equal-tailed credible interval; and the beta quantile the beta interval
// needs. Pure functions.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace analytics {

// Why a posterior has no summary: invalid inputs or a degenerate posterior
// ("#NUM!"), or no finite data value ("#N/A"); shown as that cell error.
enum class PosteriorFailure : std::uint8_t { Num, NotAvailable };

// "#NUM!" or "#N/A".
std::string_view failure_text(PosteriorFailure failure);

template <class T>
using PosteriorResult = platform::Result<T, PosteriorFailure>;

struct BetaPosterior {
    std::optional<double> mode;  // only when alpha > 1 and beta > 1
    double alpha = 0;
    double beta = 0;
    double mean = 0;
    double lower = 0;
    double upper = 0;
};

struct GammaPosterior {
    double shape = 0;
    double rate = 0;
    double mean = 0;
    double lower = 0;
    double upper = 0;
};

struct NormalPosterior {
    double mean = 0;
    double variance = 0;
    double lower = 0;
    double upper = 0;
};

// The interval of every summary is equal-tailed: the quantiles at
// (1 - level) / 2 and 1 - (1 - level) / 2, for a level strictly between 0
// and 1.

// Beta(prior_a + successes, prior_b + trials - successes); both prior
// parameters finite and positive, 0 <= successes <= trials, trials finite.
PosteriorResult<BetaPosterior> beta_proportion_interval(double prior_a, double prior_b, double successes,
                                                        double trials, double level);

// Gamma(prior_shape + sum of counts, rate prior_rate + n); non-finite counts
// are dropped ("#N/A" when none is left), a negative count fails.
PosteriorResult<GammaPosterior> gamma_poisson_posterior(std::span<const double> counts, double prior_shape,
                                                        double prior_rate, double level);

// Normal with variance 1 / (n / known_var + 1 / prior_var); non-finite data
// values are dropped ("#N/A" when none is left).
PosteriorResult<NormalPosterior> normal_normal_posterior(std::span<const double> data, double prior_mean,
                                                         double prior_var, double known_var, double level);

// The x in [0, 1] with I_x(a, b) = p, by Halley's method from the classic
// starting guess (a, b > 0; the callers check them): 0 for p <= 0, 1 for
// p >= 1. A quantile below 1e-12 or above 1 - 1e-12 comes from the
// library's inverse of I_x, which keeps its digits out there, and so does
// one where Halley's steps ran out before they settled, when it is nearer.
double beta_quantile(double p, double a, double b);

// The same x for p = 1 - q given by its upper tail q, which a double near
// 1 cannot hold: the upper bound of an interval at level 0.99999999 from
// 1 - q rounded was 4e-10 of itself off.
double beta_upper_quantile(double q, double a, double b);

}  // namespace analytics
