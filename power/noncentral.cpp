// Noncentral t, F and chi-square distribution functions and the central
// critical values of the tests.
//
// The series follow the classical Poisson mixtures: the noncentral t sums
// I_x(j + 1/2, nu/2) and I_x(j + 1, nu/2) with weights of the half-normal
// expansion, the noncentral F and chi-square sum central distribution
// functions with Poisson(lambda / 2) weights. They start at j = 0 and stop
// when the weight and the weight not yet summed are both below 1e-13, or
// after 20,000 terms. When the first weight underflows to 0 (a noncentrality
// beyond about 38.6 for t, 1490 for F and chi-square) a series from j = 0
// sums to nothing, so those far cases are computed otherwise: the
// noncentral t as a one-dimensional integral over the normal numerator, the
// F and chi-square by Boost.Math's series started at the largest term.
#include "power/noncentral.h"

#include "analytics/math_policy.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/distributions/non_central_f.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <algorithm>
#include <cmath>

namespace power {
namespace {

using analytics::MathPolicy;

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtHalfPi = 1.2533141373155003;  // sqrt(pi / 2)
constexpr double kTermTolerance = 1e-13;
constexpr int kMaxTerms = 20000;

double noncentral_clamp01(double p) { return std::isnan(p) ? p : std::clamp(p, 0.0, 1.0); }

double ibeta(double a, double b, double x) { return boost::math::ibeta(a, b, x, MathPolicy()); }

// I_x(a + j, b) for j = 0, 1, 2, ... from one incomplete beta function and
// the downward recurrence I_x(a + 1, b) = I_x(a, b) - x^a (1 - x)^b / (a B(a, b)),
// whose subtracted term follows t_{j+1} = t_j x (a + j + b) / (a + j + 1).
// A series of thousands of terms then costs two special functions, not
// thousands; where the first term is not finite every step asks ibeta.
class IbetaLadder {
public:
    IbetaLadder(double a, double b, double x) : a_(a), b_(b), x_(x), value_(ibeta(a, b, x)) {
        term_ = x * (1 - x) * boost::math::ibeta_derivative(a, b, x, MathPolicy()) / a;
        direct_ = !std::isfinite(term_);
    }
    double value() const { return direct_ ? ibeta(a_, b_, x_) : std::max(value_, 0.0); }
    void step() {
        if (!direct_) {
            value_ -= term_;
            term_ *= x_ * (a_ + b_) / (a_ + 1);
        }
        a_ += 1;
    }

private:
    double a_, b_, x_, value_;
    double term_ = 0;
    bool direct_ = false;
};

// P(a + j, h) for j = 0, 1, 2, ... by P(a + 1, h) = P(a, h) - h^a e^-h / Gamma(a + 1).
class GammaLadder {
public:
    GammaLadder(double a, double h) : a_(a), h_(h), value_(boost::math::gamma_p(a, h, MathPolicy())) {
        term_ = boost::math::gamma_p_derivative(a, h, MathPolicy()) * h / a;
        direct_ = !std::isfinite(term_);
    }
    double value() const { return direct_ ? boost::math::gamma_p(a_, h_, MathPolicy()) : std::max(value_, 0.0); }
    void step() {
        if (!direct_) {
            value_ -= term_;
            term_ *= h_ / (a_ + 1);
        }
        a_ += 1;
    }

private:
    double a_, h_, value_;
    double term_ = 0;
    bool direct_ = false;
};

// Sum over j of w_j * ladder value j with w_0 = exp(-lambda / 2) and
// w_j = w_{j-1} * (lambda / 2) / j.
template <class Ladder>
double poisson_mixture(double lambda, Ladder ladder) {
    const double half = lambda / 2;
    double w = std::exp(-half);
    double sum = w * ladder.value();
    double weights = w;
    for (int j = 1; j <= kMaxTerms; ++j) {
        w *= half / j;
        ladder.step();
        sum += w * ladder.value();
        weights += w;
        if (w < kTermTolerance && 1 - weights < kTermTolerance) break;
    }
    return sum;
}

// P(T <= t) for t > 0 as Phi(-delta) plus the integral over the numerator's
// standard normal z of phi(z) * P(chi2_nu / nu >= ((z + delta) / t)^2), on
// z > -delta. Exact for every delta; used where the series cannot start.
double noncentral_t_cdf_by_integral(double t, double nu, double delta) {
    constexpr double kNormalEdge = 38.5;  // phi beyond this is below 1e-320
    const double lower = 0.5 * boost::math::erfc(delta / kSqrt2, MathPolicy());
    const double a = std::max(-delta, -kNormalEdge);
    const double b = kNormalEdge;
    if (!(a < b)) return lower;
    auto integrand = [&](double z) {
        const double s = (z + delta) / t;
        const double phi = std::exp(-z * z / 2) / 2.5066282746310007;
        return phi * boost::math::gamma_q(nu / 2, nu * s * s / 2, MathPolicy());
    };
    using Quadrature = boost::math::quadrature::gauss_kronrod<double, 31, MathPolicy>;
    // The chi-square factor falls from 1 to 0 around z = t - delta: split there.
    const double step = t - delta;
    double sum = 0;
    if (step > a && step < b) {
        sum = Quadrature::integrate(integrand, a, step, 15, 1e-14) + Quadrature::integrate(integrand, step, b, 15, 1e-14);
    } else {
        sum = Quadrature::integrate(integrand, a, b, 15, 1e-14);
    }
    return noncentral_clamp01(lower + sum);
}

// Boost.Math's noncentral series index their largest term with an int;
// past this noncentrality they cannot run. By then the distribution
// function at the critical value of a test with at most 2^32 - 1 degrees of
// freedom is far below double precision: the critical value lies within a
// few times sqrt(2 nu) of nu, the noncentral mass around nu + lambda.
constexpr double kLargestMixtureNoncentrality = 2e9;

}  // namespace

double normal_cdf(double x) { return 0.5 * boost::math::erfc(-x / kSqrt2, MathPolicy()); }

double normal_quantile(double q) { return -kSqrt2 * boost::math::erfc_inv(2 * q, MathPolicy()); }

double noncentral_t_cdf(double t, double nu, double delta) {
    if (t < 0) return noncentral_clamp01(1 - noncentral_t_cdf(-t, nu, -delta));
    const double lower = 0.5 * boost::math::erfc(delta / kSqrt2, MathPolicy());  // Phi(-delta)
    if (t == 0) return lower;
    const double half_d2 = delta * delta / 2;
    double p = std::exp(-half_d2);
    if (p == 0) return noncentral_t_cdf_by_integral(t, nu, delta);
    const double x = t * t / (t * t + nu);
    const double b = nu / 2;
    IbetaLadder half(0.5, b, x);  // I_x(j + 1/2, nu / 2)
    IbetaLadder whole(1, b, x);   // I_x(j + 1, nu / 2)
    double q = delta * p / kSqrtHalfPi;
    double sum = p * half.value() + q * whole.value();
    double weights = p;
    for (int j = 1; j <= kMaxTerms; ++j) {
        p *= half_d2 / j;
        q *= half_d2 / (j + 0.5);
        half.step();
        whole.step();
        sum += p * half.value() + q * whole.value();
        weights += p;
        if (p < kTermTolerance && 1 - weights < kTermTolerance) break;
    }
    return noncentral_clamp01(lower + sum / 2);
}

double noncentral_f_cdf(double x, double nu1, double nu2, double lambda) {
    if (x < 0) return 0;
    const double y = nu1 * x / (nu1 * x + nu2);
    const double a = nu1 / 2;
    const double b = nu2 / 2;
    if (lambda <= 0) return ibeta(a, b, y);
    if (std::exp(-lambda / 2) == 0) {
        if (lambda > kLargestMixtureNoncentrality) return 0;
        return boost::math::cdf(boost::math::non_central_f_distribution<double, MathPolicy>(nu1, nu2, lambda), x);
    }
    return poisson_mixture(lambda, IbetaLadder(a, b, y));
}

double noncentral_chisq_cdf(double x, double nu, double lambda) {
    if (x <= 0) return 0;
    const double a = nu / 2;
    const double h = x / 2;
    if (lambda <= 0) return boost::math::gamma_p(a, h, MathPolicy());
    if (std::exp(-lambda / 2) == 0) {
        if (lambda > kLargestMixtureNoncentrality) return 0;
        return boost::math::cdf(boost::math::non_central_chi_squared_distribution<double, MathPolicy>(nu, lambda), x);
    }
    return poisson_mixture(lambda, GammaLadder(a, h));
}

double t_critical(double nu, double alpha) {
    return boost::math::quantile(boost::math::complement(boost::math::students_t_distribution<double, MathPolicy>(nu), alpha));
}

double f_critical(double nu1, double nu2, double alpha) {
    // x = nu1 c / (nu1 c + nu2) solves I_x(nu1 / 2, nu2 / 2) = 1 - alpha; its
    // complement y comes out of the same inversion at full precision.
    double y = 0;
    const double x = boost::math::ibetac_inv(nu1 / 2, nu2 / 2, alpha, &y, MathPolicy());
    return nu2 * x / (nu1 * y);
}

double chisq_critical(double nu, double alpha) {
    return boost::math::quantile(
        boost::math::complement(boost::math::chi_squared_distribution<double, MathPolicy>(nu), alpha));
}

}  // namespace power
