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
//
// The powers themselves are upper tails, summed as such from the
// complements of the same ladders, which rise with j and lose nothing to
// cancellation; a tail above one half is 1 minus the distribution function
// instead, whose small value keeps the digits near 1.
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

// 1 - I_x(a + j, b) for j = 0, 1, 2, ... by the same terms added: the
// complement rises with j, so no digit is lost to cancellation. y is 1 - x
// as the caller has it, which keeps its digits where x is close to 1.
class IbetacLadder {
public:
    IbetacLadder(double a, double b, double x, double y) : a_(a), b_(b), x_(x), y_(y) {
        value_ = direct_value();
        const double density = x <= 0.5 ? boost::math::ibeta_derivative(a, b, x, MathPolicy())
                                        : boost::math::ibeta_derivative(b, a, y, MathPolicy());
        term_ = x * y * density / a;
        direct_ = !std::isfinite(term_) || !std::isfinite(value_);
    }
    double value() const { return direct_ ? direct_value() : std::min(value_, 1.0); }
    void step() {
        if (!direct_) {
            value_ += term_;
            term_ *= x_ * (a_ + b_) / (a_ + 1);
        }
        a_ += 1;
    }

private:
    double direct_value() const {
        return x_ <= 0.5 ? boost::math::ibetac(a_, b_, x_, MathPolicy()) : ibeta(b_, a_, y_);
    }
    double a_, b_, x_, y_, value_;
    double term_ = 0;
    bool direct_ = false;
};

// Q(a + j, h) = 1 - P(a + j, h) for j = 0, 1, 2, ..., rising by the terms
// GammaLadder takes away.
class GammacLadder {
public:
    GammacLadder(double a, double h) : a_(a), h_(h), value_(boost::math::gamma_q(a, h, MathPolicy())) {
        term_ = boost::math::gamma_p_derivative(a, h, MathPolicy()) * h / a;
        direct_ = !std::isfinite(term_);
    }
    double value() const { return direct_ ? boost::math::gamma_q(a_, h_, MathPolicy()) : std::min(value_, 1.0); }
    void step() {
        if (!direct_) {
            value_ += term_;
            term_ *= h_ / (a_ + 1);
        }
        a_ += 1;
    }

private:
    double a_, h_, value_;
    double term_ = 0;
    bool direct_ = false;
};

// Past the Poisson mode the weights fall at least geometrically, by
// r = half / (j + 1) or faster, and every ladder value is at most 1: the
// terms not yet summed are below w r / (1 - r). The sum stops once that
// bound is below the last digit of the sum.
bool upper_tail_done(double j, double half, double w, double sum) {
    if (j + 1 <= half) return false;
    const double r = half / (j + 1);
    const double rest = w * r / (1 - r);
    return rest <= 1e-17 * sum || rest < 1e-300;
}

// Sum over j of w_j * (complement ladder value j), for the upper tails.
template <class Ladder>
double poisson_mixture_upper(double lambda, Ladder ladder) {
    const double half = lambda / 2;
    double w = std::exp(-half);
    double sum = w * ladder.value();
    for (int j = 1; j <= kMaxTerms; ++j) {
        w *= half / j;
        ladder.step();
        sum += w * ladder.value();
        if (upper_tail_done(j, half, w, sum)) break;
    }
    return sum;
}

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

// P(T > t) for t > 0 and any delta: the integral over z > -delta of
// phi(z) * P(chi2_nu / nu < ((z + delta) / t)^2). Every part is positive,
// so a small tail keeps its digits.
double noncentral_t_sf_by_integral(double t, double nu, double delta) {
    constexpr double kNormalEdge = 38.5;
    const double a = std::max(-delta, -kNormalEdge);
    const double b = kNormalEdge;
    if (!(a < b)) return 0;
    auto integrand = [&](double z) {
        const double s = (z + delta) / t;
        const double phi = std::exp(-z * z / 2) / 2.5066282746310007;
        return phi * boost::math::gamma_p(nu / 2, nu * s * s / 2, MathPolicy());
    };
    using Quadrature = boost::math::quadrature::gauss_kronrod<double, 31, MathPolicy>;
    const double step = t - delta;
    double sum = 0;
    if (step > a && step < b) {
        sum = Quadrature::integrate(integrand, a, step, 15, 1e-14) + Quadrature::integrate(integrand, step, b, 15, 1e-14);
    } else {
        sum = Quadrature::integrate(integrand, a, b, 15, 1e-14);
    }
    return noncentral_clamp01(sum);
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

NoncentralTTails noncentral_t_tails(double t, double nu, double delta) {
    delta = std::fabs(delta);
    if (!(t > 0)) return {noncentral_t_sf(t, nu, delta), noncentral_t_sf(t, nu, -delta)};
    const double half_d2 = delta * delta / 2;
    double p = std::exp(-half_d2);
    if (p == 0) {
        // Beyond the series' start; the mirrored tail lies past the normal
        // edge and is 0.
        return {noncentral_t_sf_by_integral(t, nu, delta), noncentral_t_sf_by_integral(t, nu, -delta)};
    }
    // P(T > t) = (1/2) sum_j p_j (1 - I_x(j + 1/2, nu/2)) + q_j (1 - I_x(j + 1, nu/2)),
    // the complement of the distribution function's series (the q_j sum to
    // erf(delta / sqrt 2)); under -delta the q_j change sign. x = t^2 / (t^2 + nu)
    // and y = 1 - x are formed without t^2, which overflows at the critical
    // value of a tiny alpha.
    const double ratio = std::sqrt(nu) / t;
    const double y = ratio * ratio / (1 + ratio * ratio);
    const double x = 1 / (1 + ratio * ratio);
    const double b = nu / 2;
    IbetacLadder half(0.5, b, x, y);
    IbetacLadder whole(1, b, x, y);
    double q = delta * p / kSqrtHalfPi;
    double plus = p * half.value() + q * whole.value();
    double minus = p * half.value() - q * whole.value();
    for (int j = 1; j <= kMaxTerms; ++j) {
        p *= half_d2 / j;
        q *= half_d2 / (j + 0.5);
        half.step();
        whole.step();
        plus += p * half.value() + q * whole.value();
        minus += p * half.value() - q * whole.value();
        if (upper_tail_done(j, half_d2, p + q, plus)) break;
    }
    // The mirrored tail cancels; its rounding is that of the upper tail's
    // terms, so their sum, the power of a two-sided test, keeps its digits.
    // An upper tail above one half is the complement of a small
    // distribution function, which keeps the digits near 1 that hundreds of
    // rounded additions would not.
    const double upper = plus / 2 > 0.5 ? 1 - noncentral_t_cdf(t, nu, delta) : plus / 2;
    return {noncentral_clamp01(upper), noncentral_clamp01(minus / 2)};
}

double noncentral_t_sf(double t, double nu, double delta) {
    if (t < 0) return noncentral_t_cdf(-t, nu, -delta);
    if (t == 0) return normal_cdf(delta);
    const NoncentralTTails tails = noncentral_t_tails(t, nu, delta);
    return delta >= 0 ? tails.upper : tails.mirrored;
}

double noncentral_f_sf(double x, double nu1, double nu2, double lambda) {
    if (x <= 0) return 1;
    const double a = nu1 / 2;
    const double b = nu2 / 2;
    const double y = nu1 * x / (nu1 * x + nu2);
    const double cy = nu2 / (nu1 * x + nu2);
    if (lambda <= 0) return y <= 0.5 ? boost::math::ibetac(a, b, y, MathPolicy()) : ibeta(b, a, cy);
    if (std::exp(-lambda / 2) == 0) {
        if (lambda > kLargestMixtureNoncentrality) return 1;
        return boost::math::cdf(
            boost::math::complement(boost::math::non_central_f_distribution<double, MathPolicy>(nu1, nu2, lambda), x));
    }
    const double upper = poisson_mixture_upper(lambda, IbetacLadder(a, b, y, cy));
    if (upper > 0.5) return noncentral_clamp01(1 - poisson_mixture(lambda, IbetaLadder(a, b, y)));
    return noncentral_clamp01(upper);
}

double noncentral_chisq_sf(double x, double nu, double lambda) {
    if (x <= 0) return 1;
    const double a = nu / 2;
    const double h = x / 2;
    if (lambda <= 0) return boost::math::gamma_q(a, h, MathPolicy());
    if (std::exp(-lambda / 2) == 0) {
        if (lambda > kLargestMixtureNoncentrality) return 1;
        return boost::math::cdf(boost::math::complement(
            boost::math::non_central_chi_squared_distribution<double, MathPolicy>(nu, lambda), x));
    }
    const double upper = poisson_mixture_upper(lambda, GammacLadder(a, h));
    if (upper > 0.5) return noncentral_clamp01(1 - poisson_mixture(lambda, GammaLadder(a, h)));
    return noncentral_clamp01(upper);
}

double normal_upper_quantile(double q) { return kSqrt2 * boost::math::erfc_inv(2 * q, MathPolicy()); }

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
