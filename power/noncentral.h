// The distributions behind the power of a test: the noncentral t, F and
// chi-square distribution functions as the Poisson-weighted series of
// regularized incomplete beta and gamma functions, and the central
// critical values of the t, F and chi-square tests.
#pragma once

namespace power {

// P(T <= t) for Student's t with nu degrees of freedom and noncentrality
// delta, in [0, 1]. Where the series cannot start (exp(-delta^2 / 2)
// underflows) it is computed as an integral over the normal numerator.
double noncentral_t_cdf(double t, double nu, double delta);

// P(F <= x) of the F distribution with nu1 and nu2 degrees of freedom and
// noncentrality lambda (lambda <= 0: the central one). Above a
// noncentrality of 2e9 the value is 0: true at the critical value of any
// test with at most 2^32 - 1 numerator degrees of freedom, which is all the
// power searches ask there.
double noncentral_f_cdf(double x, double nu1, double nu2, double lambda);

// P(X <= x) of the chi-square distribution with nu degrees of freedom and
// noncentrality lambda (lambda <= 0: the central one); 0 above a
// noncentrality of 2e9, as for the F.
double noncentral_chisq_cdf(double x, double nu, double lambda);

// The upper tails P(T > t), P(F > x) and P(X > x) of the same
// distributions, summed as tails rather than taken as 1 minus the
// distribution function, so a small tail (the power at a small alpha)
// keeps its digits.
double noncentral_t_sf(double t, double nu, double delta);

// P(T > t) under the noncentrality |delta| and under -|delta|, for t > 0:
// the two rejection regions of a two-sided test at the critical value t,
// from one series.
struct NoncentralTTails {
    double upper;
    double mirrored;
};
NoncentralTTails noncentral_t_tails(double t, double nu, double delta);
double noncentral_f_sf(double x, double nu1, double nu2, double lambda);
double noncentral_chisq_sf(double x, double nu, double lambda);

// Upper-tail critical values: the c with P(X > c) = alpha under the
// central distribution, exact to the precision of the quantile functions.
double t_critical(double nu, double alpha);
double f_critical(double nu1, double nu2, double alpha);
double chisq_critical(double nu, double alpha);

// The standard normal distribution function and quantile through erfc and
// its inverse.
double normal_cdf(double x);
double normal_quantile(double q);
// The z with P(Z > z) = q, from q itself: 1 - q would round a small q.
double normal_upper_quantile(double q);

}  // namespace power
