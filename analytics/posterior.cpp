// Conjugate posteriors and the beta quantile.
#include "analytics/posterior.h"

#include "analytics/math_policy.h"

#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>

namespace analytics {
namespace {

bool finite_positive(double x) { return std::isfinite(x) && x > 0; }

bool level_ok(double level) { return level > 0 && level < 1; }

// A two-parameter family with both parameters above 0 and not both
// infinite.
bool valid_pair(double p, double q) { return p > 0 && q > 0 && !(std::isinf(p) && std::isinf(q)); }

// p / (p + q) for p, q > 0, also when the sum passes the largest double
// (two priors of 1e308 have the mean 0.5, not 0).
double share(double p, double q) {
    const double sum = p + q;
    if (std::isfinite(sum)) return p / sum;
    return 1 / (1 + q / p);
}

}  // namespace

std::string_view failure_text(PosteriorFailure failure) {
    return failure == PosteriorFailure::Num ? "#NUM!" : "#N/A";
}

PosteriorResult<BetaPosterior> beta_proportion_interval(double prior_a, double prior_b, double successes,
                                                        double trials, double level) {
    if (!finite_positive(prior_a) || !finite_positive(prior_b) || !std::isfinite(successes) ||
        !std::isfinite(trials) || !(successes >= 0 && successes <= trials) || !level_ok(level)) {
        return PosteriorFailure::Num;
    }
    BetaPosterior out;
    out.alpha = prior_a + successes;
    out.beta = prior_b + (trials - successes);
    if (!valid_pair(out.alpha, out.beta)) return PosteriorFailure::Num;
    out.mean = share(out.alpha, out.beta);
    if (out.alpha > 1 && out.beta > 1) out.mode = share(out.alpha - 1, out.beta - 1);
    const double tail = (1 - level) / 2;
    out.lower = beta_quantile(tail, out.alpha, out.beta);
    out.upper = beta_upper_quantile(tail, out.alpha, out.beta);
    return out;
}

PosteriorResult<GammaPosterior> gamma_poisson_posterior(std::span<const double> counts, double prior_shape,
                                                        double prior_rate, double level) {
    if (!finite_positive(prior_shape) || !finite_positive(prior_rate)) return PosteriorFailure::Num;
    // The sum is kept wider than a double: counts near the largest double
    // add up past it while their posterior mean does not.
    long double sum = 0;
    std::size_t n = 0;
    bool negative = false;
    for (double c : counts) {
        if (!std::isfinite(c)) continue;
        if (c < 0) negative = true;
        sum += c;
        ++n;
    }
    if (n == 0) return PosteriorFailure::NotAvailable;
    if (negative || !level_ok(level)) return PosteriorFailure::Num;
    GammaPosterior out;
    out.shape = static_cast<double>(prior_shape + sum);
    out.rate = prior_rate + static_cast<double>(n);
    if (!valid_pair(out.shape, out.rate)) return PosteriorFailure::Num;
    out.mean = static_cast<double>((prior_shape + sum) / out.rate);
    const boost::math::gamma_distribution<double, MathPolicy> dist(out.shape, 1 / out.rate);
    const double tail = (1 - level) / 2;
    out.lower = boost::math::quantile(dist, tail);
    // The upper bound from its own tail: 1 - tail rounded to a double left
    // it 4e-10 of itself off at level 0.99999999.
    out.upper = boost::math::quantile(boost::math::complement(dist, tail));
    return out;
}

PosteriorResult<NormalPosterior> normal_normal_posterior(std::span<const double> data, double prior_mean,
                                                         double prior_var, double known_var, double level) {
    if (!std::isfinite(prior_mean) || !finite_positive(prior_var) || !finite_positive(known_var)) {
        return PosteriorFailure::Num;
    }
    long double sum = 0;  // wider than a double, as for the counts above
    std::size_t n = 0;
    for (double x : data) {
        if (!std::isfinite(x)) continue;
        sum += x;
        ++n;
    }
    if (n == 0) return PosteriorFailure::NotAvailable;
    if (!level_ok(level)) return PosteriorFailure::Num;
    NormalPosterior out;
    const long double precision = static_cast<long double>(n) / known_var + 1.0L / prior_var;
    out.variance = static_cast<double>(1 / precision);
    if (!(out.variance > 0)) return PosteriorFailure::Num;
    out.mean = static_cast<double>((sum / known_var + static_cast<long double>(prior_mean) / prior_var) / precision);
    if (std::isnan(out.mean)) return PosteriorFailure::Num;
    const boost::math::normal_distribution<double, MathPolicy> dist(out.mean, std::sqrt(out.variance));
    const double tail = (1 - level) / 2;
    out.lower = boost::math::quantile(dist, tail);
    out.upper = boost::math::quantile(boost::math::complement(dist, tail));  // as for the gamma bound
    return out;
}

namespace {

// The Halley iteration of `beta_quantile` for p = 1 - q, 0 < p < 1, with
// the smaller of p and q exact: below the median I_x(a, b) is measured
// against p, above it the upper tail 1 - I_x(a, b) against q.
double beta_quantile_of(double p, double q, double a, double b) {
    const MathPolicy pol;
    const bool upper = p >= 0.5;
    // I_x(a, b) - p, from the tail that holds its digits.
    auto excess = [&](double x) {
        return upper ? q - boost::math::ibetac(a, b, x, pol) : boost::math::ibeta(a, b, x, pol) - p;
    };
    double x;
    if (a >= 1 && b >= 1) {
        const double r = std::sqrt(-2 * std::log(upper ? q : p));
        double x0 = (2.30753 + 0.27061 * r) / (1 + (0.99229 + 0.04481 * r) * r) - r;
        if (p < 0.5) x0 = -x0;
        const double lambda = (x0 * x0 - 3) / 6;
        const double h = 2 / (1 / (2 * a - 1) + 1 / (2 * b - 1));
        const double w = x0 * std::sqrt(h + lambda) / h -
                         (1 / (2 * b - 1) - 1 / (2 * a - 1)) * (lambda + 5.0 / 6 - 2 / (3 * h));
        x = a / (a + b * std::exp(2 * w));
    } else {
        const double t = std::exp(a * std::log(a / (a + b))) / a;
        const double u = std::exp(b * std::log(b / (a + b))) / b;
        const double s = t + u;
        x = p < t / s ? std::pow(a * s * p, 1 / a) : 1 - std::pow(b * s * q, 1 / b);
    }
    x = std::clamp(x, 1e-12, 0.999999999999);

    const double log_beta =
        boost::math::lgamma(a, pol) + boost::math::lgamma(b, pol) - boost::math::lgamma(a + b, pol);
    bool converged = false;
    for (int step = 0; step < 20; ++step) {
        if (x <= 0 || x >= 1) break;
        const double f = std::exp((a - 1) * std::log(x) + (b - 1) * std::log(1 - x) - log_beta);
        if (std::isnan(f) || f == 0 || std::isinf(f)) break;
        const double e = excess(x) / f;
        const double g = ((a - 1) / x - (b - 1) / (1 - x)) * e;
        const double delta = e / (1 - 0.5 * std::min(g, 1.0));
        double next = x - delta;
        if (next <= 0) next = x / 2;
        if (next >= 1) next = (x + 1) / 2;
        x = next;
        if (step > 0 && std::fabs(delta) < 1e-13 * std::max(x, 1e-12)) {
            converged = true;
            break;
        }
    }
    // The library's inverse, of the lower or of the upper tail.
    auto inverse = [&] { return upper ? boost::math::ibetac_inv(a, b, q, pol) : boost::math::ibeta_inv(a, b, p, pol); };
    // Halley's method starts inside [1e-12, 1 - 1e-12] and leaves that window
    // only by halving, at most 20 times, so a quantile further out (a shape
    // below 1 with a small p, a shape in the trillions) ends near the
    // window's edge, orders of magnitude from the answer. Out there the
    // library's inverse, which works on the tails' own scale, gives it.
    if (x <= 1e-12 || x >= 0.999999999999) return inverse();
    // From a poor start Halley's steps can also run out inside the window:
    // the upper 99.999999% bound of Beta(1, 1001) stopped at 0.0243 for
    // 0.0189, halving towards it from the initial 0.06. Where they did not
    // settle the library's inverse answers too, and of the two the one
    // whose I_x is nearer p is kept. Past shapes of 1e15 the library's
    // incomplete beta function has no bound on its running time.
    constexpr double kLargestShape = 1e15;
    if (converged || a > kLargestShape || b > kLargestShape) return x;
    const double miss = std::fabs(excess(x));
    const double other = inverse();
    if (!(other > 0 && other < 1)) return x;
    return std::fabs(excess(other)) < miss ? other : x;
}

}  // namespace

double beta_quantile(double p, double a, double b) {
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    return beta_quantile_of(p, 1 - p, a, b);
}

double beta_upper_quantile(double q, double a, double b) {
    if (q >= 1) return 0;
    if (q <= 0) return 1;
    return beta_quantile_of(1 - q, q, a, b);
}

}  // namespace analytics
