// The 50 distribution functions: argument reading, validity rules, the
// closed forms computed here and the Boost.Math distributions behind the
// rest.
//
// Quantiles come from Boost.Math's inverses of the incomplete beta and
// gamma functions (or their closed forms), exact to the last bits, and a
// probability of exactly 0 or 1 gives the distribution's lower or upper
// end. A discrete quantile is the smallest count whose distribution
// function reaches the probability, found by bisection on the distribution
// function itself, so a probability the function equals exactly is met at
// that count. A probability of exactly 1 is the upper end of the support,
// infinite for the Poisson, negative binomial and geometric however soon
// their computed distribution functions round to 1; a probability of
// exactly 0 is its lower end.
#include "formula-vm/functions/distributions.h"

#include "analytics/math_policy.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/functions/stat_args.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/cauchy.hpp>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/hypergeometric.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/negative_binomial.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/poisson.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/distributions/weibull.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/factorials.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/log1p.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <cstdint>
#include <limits>
#include <optional>

namespace functions::distribution {
namespace {

namespace bm = boost::math;
using Pol = analytics::MathPolicy;

constexpr double kDistributionsInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSqrt2 = 1.4142135623730951;
// The normal densities multiply by the correctly rounded 1 / sqrt(2 pi):
// dividing by the rounded sqrt(2 pi) leaves the peak one ulp low
// (0.39894228040143265 instead of 0.3989422804014327).
constexpr double kInvSqrt2Pi = 0.3989422804014327;  // 1 / sqrt(2 pi)
constexpr double kLnSqrt2Pi = 0.9189385332046728;   // ln sqrt(2 pi)
constexpr double kInvPi = 0.3183098861837907;       // 1 / pi
constexpr double kPi = 3.141592653589793;

// The arguments of one call: required numbers and flags in order (a flag
// is 1 or 0), then the optional numbers with their defaults applied.
struct Args {
    std::array<double, 6> v{};
    bool cum = false;
};

// A result, or none for a parameter outside the rules ("#VALUE!").
using Value = std::optional<double>;
using Compute = Value (*)(const Args&);

struct Function {
    std::string_view name;
    std::string_view shape;  // one letter per required argument: n number, f flag
    Compute compute;
    std::uint8_t optional_count = 0;  // optional numbers after the required ones
    double defaults[2] = {0, 0};
};

bool is_probability(double p) { return p >= 0 && p <= 1; }
bool positive(double x) { return x > 0; }  // false for NaN
bool finite_positive(double x) { return x > 0 && std::isfinite(x); }

// A count parameter: truncated toward zero, 0 for negative and NaN values,
// saturating at 2^64 - 1.
std::uint64_t count(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

double erfc(double x) { return bm::erfc(x, Pol()); }

// e^(-z^2 / 2) without the rounding of z^2: z = hi + lo with hi of 26
// bits, so hi^2 is exact and only the small cross term is rounded. A
// rounded z^2 alone moves the density in the far tail by z^2 / 2 units of
// rounding of itself (7e-14 at z = 37).
double exp_minus_half_square(double z) {
    z = std::fabs(z);
    if (std::isnan(z)) return kNaN;
    if (z > 1e10) return 0;
    int e = 0;
    const double mantissa = std::frexp(z, &e);
    const double hi = std::ldexp(std::floor(std::ldexp(mantissa, 26)), e - 26);
    const double lo = z - hi;
    return std::exp(-hi * hi / 2) * std::exp(-(hi * lo + lo * lo / 2));
}

// The standard normal distribution function, erfc(-z / sqrt 2) / 2, with
// the rounding of the quotient carried: u + du = -z / sqrt 2 in two
// doubles, and erfc(u + du) = erfc(u) - du 2 / sqrt(pi) e^(-u^2) to the
// first order, which is all a du of an ulp of u needs. Rounding u alone
// moved the lower tail by about u^2 units of rounding of itself (4e-14 of
// the value at z = -20, 1e-13 at z = -30).
// z_lo is a part of z below its last bit (see `standardise`).
double normal_cdf(double z, double z_lo = 0) {
    if (std::isnan(z)) return kNaN;
    if (z == kDistributionsInf) return 1.0;
    if (z == -kDistributionsInf) return 0.0;
    constexpr double kInvSqrt2Hi = 0.7071067811865476;
    constexpr double kInvSqrt2Lo = -4.8336466567264565e-17;  // 1 / sqrt 2 - kInvSqrt2Hi
    constexpr double kInvSqrtPi = 0.5641895835477563;
    const double u = -z * kInvSqrt2Hi;
    const double du = std::fma(-z, kInvSqrt2Hi, -u) + -z * kInvSqrt2Lo + -z_lo * kInvSqrt2Hi;
    return erfc(u) / 2 - du * kInvSqrtPi * std::exp(-u * u);
}

// (x - mean) / sd as hi + lo, keeping the rounding of the difference (a
// two-sum) and of the quotient (an fma): (0.2 - 5) / 0.25 rounds to -19.2,
// where the doubles typed give -19.19999999999999996, and that alone moved
// NORM.DIST(0.2, 5, 0.25, TRUE) by 1.3e-14 of itself.
struct Standardised {
    double hi = 0;
    double lo = 0;
};

// x_lo is a part of x below its last bit (see `log_parts`).
Standardised standardise(double x, double mean, double sd, double x_lo = 0) {
    const double d = x - mean;
    const double b = d - x;
    const double d_err = (x - (d - b)) + (-mean - b) + x_lo;
    const double hi = d / sd;
    const double lo = (std::fma(-hi, sd, d) + d_err) / sd;
    if (!std::isfinite(hi) || !std::isfinite(lo)) return {hi, 0};
    return {hi, lo};
}

// ln x as hi + lo for a finite x > 0, from the extended-precision
// logarithm: ln 1e6 rounded to a double moves the log-normal law at z = 30
// by 9e-14 of itself.
struct LogParts {
    double hi = 0;
    double lo = 0;
};

LogParts log_parts(double x) {
    const long double l = std::log(static_cast<long double>(x));
    const double hi = static_cast<double>(l);
    return {hi, static_cast<double>(l - hi)};
}

// ln of a density or mass: the logarithm of the value where that is a
// normal positive double, else the closed form (far tails, poles, zeros).
template <class ClosedForm>
double log_of(double density, ClosedForm&& closed_form) {
    if (std::isfinite(density) && density >= std::numeric_limits<double>::min()) return std::log(density);
    return closed_form();
}

// The same for a law whose closed form keeps its digits where the density
// is near 1: there the logarithm of the rounded density is a small number
// that has lost them (ln of e^(-1e-6) rounded is 1.6e-11 of itself off).
template <class ClosedForm>
double log_of_near_one(double density, ClosedForm&& closed_form) {
    constexpr double kNearOne = 0.5;  // |ln density| below which the closed form is taken
    if (std::isfinite(density) && density > std::exp(-kNearOne) && density < std::exp(kNearOne)) return closed_form();
    return log_of(density, closed_form);
}

double lbeta(double a, double b) { return bm::lgamma(a, Pol()) + bm::lgamma(b, Pol()) - bm::lgamma(a + b, Pol()); }

// A continuous quantile with the ends of [0, 1] mapped to the support's.
template <class Dist>
double continuous_quantile(const Dist& d, double p, double lower, double upper) {
    if (p == 0) return lower;
    if (p == 1) return upper;
    return bm::quantile(d, p);
}

// Boost.Math's incomplete beta function loses its accuracy and any bound on
// its running time once a shape parameter passes about 1e15 (a shape of
// 1e20 takes seconds and answers above 1); distributions resting on it
// answer NaN there: F degrees of freedom and beta shapes beyond 2e15 and
// 1e15, binomial trials and negative-binomial counts beyond 1e15.
constexpr double kLargestBetaShape = 1e15;

bool beta_shapes_ok(double a, double b) { return a <= kLargestBetaShape && b <= kLargestBetaShape; }

// The smallest k >= first with cdf(k) >= p; the search ends at last when
// given, else doubles its upper end (infinity when no count reaches p).
template <class Cdf>
double smallest_reaching(double p, std::uint64_t first, std::optional<std::uint64_t> last, Cdf&& cdf) {
    std::uint64_t lo = first;
    std::uint64_t hi = 0;
    if (last) {
        hi = *last;
        if (!(cdf(hi) >= p)) return kDistributionsInf;
    } else {
        hi = first < 1 ? 1 : first;
        while (!(cdf(hi) >= p)) {
            if (hi >= (std::uint64_t{1} << 62)) return kDistributionsInf;
            lo = hi + 1;
            hi *= 2;
        }
    }
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (cdf(mid) >= p) hi = mid;
        else lo = mid + 1;
    }
    return static_cast<double>(lo);
}

double k_of(std::uint64_t k) { return static_cast<double>(k); }

// --- normal -----------------------------------------------------------------

Value norm_dist(const Args& a) {
    const double x = a.v[0], mean = a.v[1], sd = a.v[2];
    if (!positive(sd) || std::isnan(mean)) return std::nullopt;
    const Standardised z = standardise(x, mean, sd);
    if (a.cum) return normal_cdf(z.hi, z.lo);
    // Where e^(-z^2/2) underflows the density is 0, whatever the
    // correction for the low part of z (which can overflow beside it).
    const double e = exp_minus_half_square(z.hi);
    if (e == 0) return 0.0;
    return kInvSqrt2Pi * e * std::exp(-z.hi * z.lo) / sd;
}

Value norm_inv(const Args& a) {
    const double p = a.v[0], mean = a.v[1], sd = a.v[2];
    if (!is_probability(p) || !positive(sd)) return std::nullopt;
    return continuous_quantile(bm::normal_distribution<double, Pol>(mean, sd), p, -kDistributionsInf, kDistributionsInf);
}

Value norm_s_dist(const Args& a) {
    const double z = a.v[0];
    if (a.cum) {
        return normal_cdf(z);
    }
    return kInvSqrt2Pi * exp_minus_half_square(z);
}

Value norm_s_inv(const Args& a) {
    const double p = a.v[0];
    if (!is_probability(p)) return std::nullopt;
    return continuous_quantile(bm::normal_distribution<double, Pol>(0, 1), p, -kDistributionsInf, kDistributionsInf);
}

Value norm_logpdf(const Args& a) {
    const double x = a.v[0], mean = a.v[1], sd = a.v[2];
    if (!positive(sd) || std::isnan(mean)) return std::nullopt;
    const double z = (x - mean) / sd;
    return -z * z / 2 - kLnSqrt2Pi - std::log(sd);
}

// ln(1 + w^2) where w^2 overflows: 2 ln|w| + ln(1 + 1 / w^2), whose second
// term is below an ulp of the first.
double log1p_square(double w) {
    constexpr double kSquareOverflows = 1e150;
    if (std::fabs(w) > kSquareOverflows) return 2 * std::log(std::fabs(w));
    return std::log1p(w * w);
}

// --- Student's t --------------------------------------------------------------

Value t_dist(const Args& a) {
    const double x = a.v[0], df = a.v[1];
    if (!positive(df)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (std::isinf(x)) return a.cum ? (x > 0 ? 1.0 : 0.0) : 0.0;
    const bm::students_t_distribution<double, Pol> d(df);
    return a.cum ? bm::cdf(d, x) : bm::pdf(d, x);
}

Value t_inv(const Args& a) {
    const double p = a.v[0], df = a.v[1];
    if (!is_probability(p) || !positive(df)) return std::nullopt;
    return continuous_quantile(bm::students_t_distribution<double, Pol>(df), p, -kDistributionsInf, kDistributionsInf);
}

Value t_logpdf(const Args& a) {
    const double x = a.v[0], df = a.v[1];
    if (!positive(df)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (std::isinf(x)) return -kDistributionsInf;
    const double density = bm::pdf(bm::students_t_distribution<double, Pol>(df), x);
    return log_of(density, [&] {
        // ln Gamma((df + 1) / 2) - ln Gamma(df / 2) as the log of the ratio:
        // the difference of the two log-gammas kept only their rounding at
        // large df (T.LOGPDF(-40, 1e15) was 0.92 off).
        double log_ratio = -std::log(bm::tgamma_delta_ratio(df / 2, 0.5, Pol()));
        if (!std::isfinite(log_ratio)) log_ratio = bm::lgamma((df + 1) / 2, Pol()) - bm::lgamma(df / 2, Pol());
        return log_ratio - 0.5 * std::log(df * kPi) - (df + 1) / 2 * log1p_square(x / std::sqrt(df));
    });
}

// --- incomplete gamma at large shapes ------------------------------------------

// Boost.Math's incomplete gamma function drifts once the shape passes about
// 1e10 (P(1e12, 1e12) came out 0.66 for 0.50000013); from 1e9 on the chi-
// squared, gamma and Poisson distributions use Temme's uniform expansion
// instead. With a that large, the correction term matters only for |eta| up
// to about 1e-3 (elsewhere exp(-a eta^2 / 2) underflows), where the series
// of C0 to eta^4 and of C1 to eta leave less than 1e-17 of it; C2 / a^2 is
// below 1e-20.
constexpr double kLargeGammaShape = 1e9;

struct GammaTails {
    double lower = 0;  // P(a, x)
    double upper = 0;  // Q(a, x) = 1 - P(a, x)
};

GammaTails temme_tails(double a, double x) {
    if (std::isinf(x)) return {1, 0};
    const double d = (x - a) / a;  // lambda - 1; x - a is exact near a
    const double eta = std::copysign(std::sqrt(-2 * bm::log1pmx(d, Pol())), d);
    const double z = eta * std::sqrt(a / 2);
    double r = 0;
    if (z * z < 745) {
        const double c0 = -1.0 / 3 + eta * (1.0 / 12 + eta * (-2.0 / 135 + eta * (1.0 / 864 + eta / 2835)));
        const double c1 = -1.0 / 540 - eta / 288;
        r = std::exp(-z * z) / std::sqrt(2 * kPi * a) * (c0 + c1 / a);
    }
    return {erfc(-z) / 2 - r, erfc(z) / 2 + r};
}

// P(a, x) and Q(a, x) for a > 0 and x > 0 finite.
GammaTails gamma_tails(double a, double x) {
    if (a >= kLargeGammaShape) return temme_tails(a, x);
    return {bm::gamma_p(a, x, Pol()), bm::gamma_q(a, x, Pol())};
}

double gamma_lower(double a, double x) { return gamma_tails(a, x).lower; }

// The x with P(a, x) = p for a large shape and 0 < p < 1: bisection on the
// expansion from a bracket around the Wilson-Hilferty guess, down to
// neighbouring doubles.
double large_shape_gamma_quantile(double a, double p) {
    const double z = -kSqrt2 * bm::erfc_inv(2 * p, Pol());
    const double c = 1 - 1 / (9 * a) + z / (3 * std::sqrt(a));
    const double guess = a * c * c * c;
    double step = std::sqrt(a);
    double lo = guess - step;
    double hi = guess + step;
    while (lo > 0 && gamma_lower(a, lo) >= p) {
        step *= 2;
        lo = guess - step;
    }
    if (lo < 0) lo = 0;
    step = std::sqrt(a);
    while (gamma_lower(a, hi) < p) {
        step *= 2;
        hi = guess + step;
    }
    for (int i = 0; i < 200; ++i) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) break;
        if (gamma_lower(a, mid) < p) lo = mid;
        else hi = mid;
    }
    return hi;
}

// --- chi-squared -------------------------------------------------------------

Value chisq_dist(const Args& a) {
    const double x = a.v[0], df = a.v[1];
    if ((x < 0 && !a.cum) || !positive(df / 2)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    const bm::chi_squared_distribution<double, Pol> d(df);
    if (a.cum) {
        if (x <= 0) return 0.0;
        if (x == kDistributionsInf) return 1.0;
        return gamma_lower(df / 2, x / 2);
    }
    if (x == kDistributionsInf) return 0.0;
    return bm::pdf(d, x);
}

Value chisq_inv(const Args& a) {
    const double p = a.v[0], df = a.v[1];
    if (!is_probability(p) || !positive(df / 2)) return std::nullopt;
    if (df / 2 >= kLargeGammaShape && p > 0 && p < 1) return 2 * large_shape_gamma_quantile(df / 2, p);
    return continuous_quantile(bm::chi_squared_distribution<double, Pol>(df), p, 0, kDistributionsInf);
}

Value chisq_logpdf(const Args& a) {
    const double x = a.v[0], df = a.v[1];
    if (!positive(df / 2)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (x < 0 || x == kDistributionsInf) return -kDistributionsInf;
    const double k = df / 2;
    return log_of(bm::pdf(bm::chi_squared_distribution<double, Pol>(df), x), [&] {
        if (x == 0) return k < 1 ? kDistributionsInf : (k == 1 ? std::log(0.5) : -kDistributionsInf);
        return (k - 1) * std::log(x) - x / 2 - bm::lgamma(k, Pol()) - k * std::log(2.0);
    });
}

// --- F -------------------------------------------------------------------------

Value f_dist(const Args& a) {
    const double x = a.v[0], df1 = a.v[1], df2 = a.v[2];
    if ((x < 0 && !a.cum) || !finite_positive(df1) || !finite_positive(df2)) return std::nullopt;
    if (std::isnan(x) || !beta_shapes_ok(df1 / 2, df2 / 2)) return kNaN;
    if (a.cum) {
        if (x < 0) return 0.0;
        if (x == kDistributionsInf) return 1.0;
        // I(y; df1/2, df2/2) with y = df1 x / (df2 + df1 x). Past y = 1/2 the
        // rounding of y is a large part of 1 - y, and the value moved with
        // it (F.DIST(1e6, 50, 0.5, TRUE) was 2.5e-11 off, F.DIST(1, 1e12, 5,
        // TRUE) 1e-7): there 1 - I(1 - y; df2/2, df1/2) with 1 - y formed
        // directly (0 where df1 x overflows, so the value is 1).
        const double one_minus_y = df2 / (df2 + df1 * x);
        if (one_minus_y < 0.5) return bm::ibetac(df2 / 2, df1 / 2, one_minus_y, Pol());
        return bm::ibeta(df1 / 2, df2 / 2, df1 * x / (df2 + df1 * x), Pol());
    }
    if (x == kDistributionsInf) return 0.0;
    return bm::pdf(bm::fisher_f_distribution<double, Pol>(df1, df2), x);
}

Value f_inv(const Args& a) {
    const double p = a.v[0], df1 = a.v[1], df2 = a.v[2];
    if (!is_probability(p) || !finite_positive(df1) || !finite_positive(df2)) return std::nullopt;
    if (!beta_shapes_ok(df1 / 2, df2 / 2)) return kNaN;
    return continuous_quantile(bm::fisher_f_distribution<double, Pol>(df1, df2), p, 0, kDistributionsInf);
}

Value f_logpdf(const Args& a) {
    const double x = a.v[0], d1 = a.v[1], d2 = a.v[2];
    if (!finite_positive(d1) || !finite_positive(d2)) return std::nullopt;
    if (std::isnan(x) || !beta_shapes_ok(d1 / 2, d2 / 2)) return kNaN;
    if (x < 0 || x == kDistributionsInf) return -kDistributionsInf;
    return log_of(bm::pdf(bm::fisher_f_distribution<double, Pol>(d1, d2), x), [&] {
        if (x == 0) return d1 < 2 ? kDistributionsInf : (d1 == 2 ? 0.0 : -kDistributionsInf);
        return d1 / 2 * std::log(d1 / d2) + (d1 / 2 - 1) * std::log(x) - (d1 + d2) / 2 * std::log1p(d1 * x / d2) -
               lbeta(d1 / 2, d2 / 2);
    });
}

// --- exponential ---------------------------------------------------------------

Value expon_dist(const Args& a) {
    const double x = a.v[0], lambda = a.v[1];
    if ((x < 0 && !a.cum) || !positive(lambda)) return std::nullopt;
    // 1 - exp(-lambda x) through expm1: the difference keeps its digits
    // when lambda x is small.
    if (a.cum) return x < 0 ? 0.0 : -std::expm1(-lambda * x);
    // e^(-lambda x) with the rounding of the product carried: at an
    // exponent of 700 it alone moved the density by 4e-14 of itself.
    const double t = lambda * x;
    const double e = std::exp(-t);
    if (e == 0 || !std::isfinite(t)) return lambda * e;
    return lambda * e * (1 - std::fma(lambda, x, -t));
}

Value expon_inv(const Args& a) {
    const double p = a.v[0], lambda = a.v[1];
    if (!is_probability(p) || !positive(lambda)) return std::nullopt;
    return -std::log1p(-p) / lambda;
}

Value expon_logpdf(const Args& a) {
    const double x = a.v[0], lambda = a.v[1];
    if (!positive(lambda)) return std::nullopt;
    if (x < 0) return -kDistributionsInf;
    return std::log(lambda) - lambda * x;
}

// --- beta ----------------------------------------------------------------------

Value beta_dist(const Args& a) {
    // v[3] is the flag; the optional ends follow it.
    const double x = a.v[0], alpha = a.v[1], beta = a.v[2], lo = a.v[4], hi = a.v[5];
    if (hi <= lo) return std::nullopt;
    const double t = (x - lo) / (hi - lo);
    if (!is_probability(t) || !positive(alpha) || !positive(beta)) return std::nullopt;
    if (!beta_shapes_ok(alpha, beta)) return kNaN;
    const bm::beta_distribution<double, Pol> d(alpha, beta);
    if (a.cum) return bm::cdf(d, t);
    return bm::pdf(d, t) / (hi - lo);
}

// Boost.Math's inverse of the incomplete beta function loses its way far
// in the lower tail: BETA.INV(1e-150, 2, 5) came out 4e-51 for 2.6e-76
// and BETA.INV(1e-300, 3, 3) NaN. Where the distribution function at its
// answer misses p, Newton's method on ln x for ln I_x(a, b) = ln p, which
// is nearly linear there, starts from the tail's leading term
// x^a / (a B(a, b)) and gives the x back.
double beta_lower_quantile(double p, double a, double b, double x) {
    auto misses = [&](double c) { return !(std::fabs(c - p) <= 1e-12 * p); };
    if (std::isfinite(x) && x > 0 && x < 1 && !misses(bm::ibeta(a, b, x, Pol()))) return x;
    const double log_p = std::log(p);
    double u = (log_p + std::log(a) + lbeta(a, b)) / a;
    for (int i = 0; i < 100; ++i) {
        if (u >= 0) u = -1e-3;
        const double t = std::exp(u);
        if (t == 0) return 0.0;
        const double c = bm::ibeta(a, b, t, Pol());
        const double d = bm::ibeta_derivative(a, b, t, Pol());
        if (!(c > 0) || !(d > 0) || !std::isfinite(c) || !std::isfinite(d)) break;
        const double step = (std::log(c) - log_p) / (t * d / c);
        u -= step;
        if (std::fabs(step) > 1e-12 * std::max(1.0, std::fabs(u))) continue;
        // ln x holds x only to an ulp of ln x (3e-14 of x at 1e-150); two
        // steps on x itself finish it.
        double root = std::exp(u);
        for (int j = 0; j < 2; ++j) {
            const double dr = bm::ibeta_derivative(a, b, root, Pol());
            if (!(dr > 0) || !std::isfinite(dr)) break;
            root -= (bm::ibeta(a, b, root, Pol()) - p) / dr;
        }
        return root;
    }
    return x;
}

Value beta_inv(const Args& a) {
    const double p = a.v[0], alpha = a.v[1], beta = a.v[2], lo = a.v[3], hi = a.v[4];
    if (!is_probability(p) || hi <= lo || !positive(alpha) || !positive(beta)) return std::nullopt;
    if (!beta_shapes_ok(alpha, beta)) return kNaN;
    if (p > 0 && p < 1e-10) {
        double x = kNaN;
        try {
            x = bm::quantile(bm::beta_distribution<double, Pol>(alpha, beta), p);
        } catch (const std::exception&) {
            // The library's search raises where it fails; the tail's own
            // iteration below answers instead.
        }
        return lo + (hi - lo) * beta_lower_quantile(p, alpha, beta, x);
    }
    const double x = continuous_quantile(bm::beta_distribution<double, Pol>(alpha, beta), p, 0, 1);
    return lo + (hi - lo) * x;
}

Value beta_logpdf(const Args& a) {
    const double x = a.v[0], alpha = a.v[1], beta = a.v[2];
    if (!positive(alpha) || !positive(beta)) return std::nullopt;
    if (std::isnan(x) || !beta_shapes_ok(alpha, beta)) return kNaN;
    if (x < 0 || x > 1) return -kDistributionsInf;
    return log_of(bm::pdf(bm::beta_distribution<double, Pol>(alpha, beta), x), [&] {
        if (x == 0) return alpha < 1 ? kDistributionsInf : (alpha == 1 ? -lbeta(1, beta) : -kDistributionsInf);
        if (x == 1) return beta < 1 ? kDistributionsInf : (beta == 1 ? -lbeta(alpha, 1) : -kDistributionsInf);
        return (alpha - 1) * std::log(x) + (beta - 1) * std::log1p(-x) - lbeta(alpha, beta);
    });
}

// --- gamma (shape alpha, scale beta) ------------------------------------------

bool gamma_ok(double alpha, double beta) { return beta > 0 && positive(alpha) && positive(1 / beta); }

// The density at 0: a pole below shape 1, the rate at shape 1, else 0.
double gamma_density_at_zero(double alpha, double beta) { return alpha < 1 ? kDistributionsInf : (alpha == 1 ? 1 / beta : 0.0); }

Value gamma_dist(const Args& a) {
    const double x = a.v[0], alpha = a.v[1], beta = a.v[2];
    if (beta <= 0 || (x < 0 && !a.cum) || !gamma_ok(alpha, beta)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (a.cum) {
        if (x <= 0) return 0.0;
        if (x == kDistributionsInf) return 1.0;
        return gamma_lower(alpha, x / beta);
    }
    if (x == 0) return gamma_density_at_zero(alpha, beta);
    // Past the largest double in units of the scale the density is 0.
    if (std::isinf(x / beta)) return 0.0;
    return bm::pdf(bm::gamma_distribution<double, Pol>(alpha, beta), x);
}

Value gamma_inv(const Args& a) {
    const double p = a.v[0], alpha = a.v[1], beta = a.v[2];
    if (!is_probability(p) || !gamma_ok(alpha, beta)) return std::nullopt;
    if (alpha >= kLargeGammaShape && p > 0 && p < 1) return beta * large_shape_gamma_quantile(alpha, p);
    return continuous_quantile(bm::gamma_distribution<double, Pol>(alpha, beta), p, 0, kDistributionsInf);
}

Value gamma_logpdf(const Args& a) {
    const double x = a.v[0], alpha = a.v[1], beta = a.v[2];
    if (!gamma_ok(alpha, beta)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (x < 0 || x == kDistributionsInf) return -kDistributionsInf;
    const double density = x == 0 ? gamma_density_at_zero(alpha, beta)
                                  : bm::pdf(bm::gamma_distribution<double, Pol>(alpha, beta), x);
    return log_of_near_one(density, [&] {
        if (x == 0) return alpha < 1 ? kDistributionsInf : (alpha == 1 ? -std::log(beta) : -kDistributionsInf);
        // In units of the scale: ln x and ln beta apart are large terms that
        // cancel at large shapes.
        const double t = x / beta;
        const double power = alpha == 1 ? 0.0 : (alpha - 1) * std::log(t);
        return power - t - bm::lgamma(alpha, Pol()) - std::log(beta);
    });
}

// --- log-normal ----------------------------------------------------------------

Value lognorm_dist(const Args& a) {
    const double x = a.v[0], mean = a.v[1], sd = a.v[2];
    if ((x <= 0 && !a.cum) || !positive(sd) || std::isnan(mean)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (a.cum) {
        if (x <= 0) return 0.0;
        if (x == kDistributionsInf) return 1.0;
        // ln x - mean and its quotient by sd carry their rounding as for
        // the normal law (LOGNORM.DIST(0.7, 4.9, 0.3, TRUE) was 2e-14 off).
        const LogParts ln_x = log_parts(x);
        const Standardised z = standardise(ln_x.hi, mean, sd, ln_x.lo);
        return normal_cdf(z.hi, z.lo);
    }
    if (!std::isfinite(x)) return 0.0;
    const LogParts ln_x = log_parts(x);
    const Standardised z = standardise(ln_x.hi, mean, sd, ln_x.lo);
    const double e = exp_minus_half_square(z.hi);
    // A density that underflows is 0, also where x sd underflows with it.
    if (e == 0) return 0.0;
    return kInvSqrt2Pi * e * std::exp(-z.hi * z.lo) / x / sd;
}

Value lognorm_inv(const Args& a) {
    const double p = a.v[0], mean = a.v[1], sd = a.v[2];
    if (!is_probability(p) || !positive(sd)) return std::nullopt;
    return continuous_quantile(bm::lognormal_distribution<double, Pol>(mean, sd), p, 0, kDistributionsInf);
}

Value lognorm_logpdf(const Args& a) {
    const double x = a.v[0], mean = a.v[1], sd = a.v[2];
    if (!positive(sd) || std::isnan(mean)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (x <= 0 || std::isinf(x)) return -kDistributionsInf;
    const double z = (std::log(x) - mean) / sd;
    // ln x + ln sd where the product x sd overflows or underflows.
    const double x_sd = x * sd;
    const double log_x_sd = std::isnormal(x_sd) ? std::log(x_sd) : std::log(x) + std::log(sd);
    return -z * z / 2 - kLnSqrt2Pi - log_x_sd;
}

// --- Weibull (shape alpha, scale beta) ------------------------------------------

// x^alpha beta^(-alpha) for x >= 0; where one of the powers overflows or
// underflows (x and beta both near 1e200 or 1e-200) their product is NaN
// or wrong, and (x / beta)^alpha is taken instead.
double weibull_power(double x, double alpha, double beta) {
    const double xa = std::pow(x, alpha), ba = std::pow(beta, -alpha);
    const double u = xa * ba;
    if (std::isnormal(xa) && std::isnormal(ba) && std::isnormal(u)) return u;
    return std::pow(x / beta, alpha);
}

Value weibull_dist(const Args& a) {
    const double x = a.v[0], alpha = a.v[1], beta = a.v[2];
    if ((x < 0 && !a.cum) || !positive(alpha) || !positive(beta)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (a.cum) {
        if (x < 0) return 0.0;
        return -std::expm1(-weibull_power(x, alpha, beta));
    }
    // Past the largest double in units of the scale, or where e^(-(x /
    // beta)^alpha) underflows, the density is 0 (the library's product of
    // that 0 with a power that overflows beside it is NaN).
    if (std::isinf(x / beta) || weibull_power(x, alpha, beta) > 800) return 0.0;
    return bm::pdf(bm::weibull_distribution<double, Pol>(alpha, beta), x);
}

Value weibull_inv(const Args& a) {
    const double p = a.v[0], alpha = a.v[1], beta = a.v[2];
    if (!is_probability(p) || !positive(alpha) || !positive(beta)) return std::nullopt;
    return continuous_quantile(bm::weibull_distribution<double, Pol>(alpha, beta), p, 0, kDistributionsInf);
}

Value weibull_logpdf(const Args& a) {
    const double x = a.v[0], alpha = a.v[1], beta = a.v[2];
    if (!positive(alpha) || !positive(beta)) return std::nullopt;
    if (std::isnan(x)) return kNaN;
    if (x < 0 || std::isinf(x / beta)) return -kDistributionsInf;
    return log_of_near_one(bm::pdf(bm::weibull_distribution<double, Pol>(alpha, beta), x), [&] {
        if (x == 0) return alpha < 1 ? kDistributionsInf : (alpha == 1 ? -std::log(beta) : -kDistributionsInf);
        return std::log(alpha / beta) + (alpha - 1) * std::log(x / beta) - std::pow(x / beta, alpha);
    });
}

// --- uniform ---------------------------------------------------------------------

bool uniform_ok(double lo, double hi) { return std::isfinite(lo) && std::isfinite(hi) && lo < hi; }

// max - min and the position in it, halved where the width overflows
// (min -1e308, max 1e308): the quotient is the same, and the density and
// its logarithm come from the halved width.
struct UniformWidth {
    double half = 0;  // (max - min) / 2
    bool halved = false;
};

UniformWidth uniform_width(double lo, double hi) {
    const double w = hi - lo;
    if (std::isfinite(w)) return {w / 2, false};
    return {hi / 2 - lo / 2, true};
}

double uniform_fraction(double x, double lo, double hi) {
    const UniformWidth w = uniform_width(lo, hi);
    if (!w.halved) return (x - lo) / (hi - lo);
    return (x / 2 - lo / 2) / w.half;
}

Value unif_dist(const Args& a) {
    const double x = a.v[0], lo = a.v[1], hi = a.v[2];
    if (!uniform_ok(lo, hi)) return std::nullopt;
    if (a.cum) {
        if (x <= lo) return 0.0;
        if (x >= hi) return 1.0;
        return uniform_fraction(x, lo, hi);
    }
    return x >= lo && x <= hi ? 0.5 / uniform_width(lo, hi).half : 0.0;
}

Value unif_inv(const Args& a) {
    const double p = a.v[0], lo = a.v[1], hi = a.v[2];
    if (!is_probability(p) || !uniform_ok(lo, hi)) return std::nullopt;
    if (p == 0) return lo;
    if (p == 1) return hi;
    const UniformWidth w = uniform_width(lo, hi);
    if (!w.halved) return lo + p * (hi - lo);
    return 2 * (lo / 2 + p * w.half);
}

Value unif_logpdf(const Args& a) {
    const double x = a.v[0], lo = a.v[1], hi = a.v[2];
    if (!uniform_ok(lo, hi)) return std::nullopt;
    if (!(x >= lo && x <= hi)) return -kDistributionsInf;
    const UniformWidth w = uniform_width(lo, hi);
    return w.halved ? -(std::log(w.half) + std::log(2.0)) : -std::log(hi - lo);
}

// --- Cauchy ----------------------------------------------------------------------

Value cauchy_dist(const Args& a) {
    const double x = a.v[0], location = a.v[1], scale = a.v[2];
    if (!positive(scale) || std::isnan(location)) return std::nullopt;
    const double w = (x - location) / scale;
    // Far in the left tail atan(w) / pi + 1/2 is a difference of nearly
    // equal numbers; there atan(w) = -pi/2 - atan(1/w) leaves -atan(1/w) / pi.
    if (a.cum) return w < -1 ? -std::atan(1 / w) * kInvPi : std::atan(w) * kInvPi + 0.5;
    const double density = 1 / (scale * kPi * (1 + w * w));
    if (std::isnormal(density)) return density;
    // w or w^2 overflowed (a scale of 1e-300): with r = scale / |x -
    // location| below 1 the density is r / (pi |x - location| (1 + r^2)).
    const double d = std::fabs(x - location);
    if (!(std::fabs(w) > 1) || !std::isfinite(d)) return density;
    const double r = scale / d;
    return r / (kPi * d * (1 + r * r));
}

Value cauchy_inv(const Args& a) {
    const double p = a.v[0], location = a.v[1], scale = a.v[2];
    if (!is_probability(p) || !positive(scale) || std::isnan(location)) return std::nullopt;
    return continuous_quantile(bm::cauchy_distribution<double, Pol>(location, scale), p, -kDistributionsInf, kDistributionsInf);
}

Value cauchy_logpdf(const Args& a) {
    const double x = a.v[0], location = a.v[1], scale = a.v[2];
    if (!positive(scale) || std::isnan(location)) return std::nullopt;
    const double w = (x - location) / scale;
    const double spread = scale * kPi * (1 + w * w);
    if (std::isfinite(spread)) return -std::log(spread);
    // ln(scale pi (1 + w^2)) = ln pi + 2 ln|x - location| - ln scale +
    // ln(1 + r^2) with r = scale / |x - location|, where w itself overflows.
    const double d = std::fabs(x - location);
    if (std::isfinite(d) && std::fabs(w) > 1) {
        const double r = scale / d;
        return -(std::log(kPi) + 2 * std::log(d) - std::log(scale) + std::log1p(r * r));
    }
    return -(std::log(scale * kPi) + log1p_square(w));
}

// --- binomial ----------------------------------------------------------------------

bool binomial_ok(double trials, double p) { return !(trials < 0) && is_probability(p); }

// ln n! - ln(sqrt(2 pi n) (n / e)^n) for a whole n >= 1: the table up to
// 15, Stirling's series beyond, whose first left-out term is below 1e-16.
double stirling_error(double n) {
    static constexpr double kSmall[] = {
        0.08106146679532726,  0.0413406959554093,   0.02767792568499834,  0.020790672103765093,
        0.016644691189821193, 0.013876128823070748, 0.01189670994589177,  0.010411265261972096,
        0.009255462182712733, 0.00833056343336287,  0.007573675487951841, 0.00694284010720953,
        0.006408994188004207, 0.0059513701127588475, 0.005554733551962801,
    };
    if (n <= 15) return kSmall[static_cast<int>(n) - 1];
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    const double nn = n * n;
    if (n > 500) return (s0 - s1 / nn) / n;
    if (n > 80) return (s0 - (s1 - s2 / nn) / nn) / n;
    if (n > 35) return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
    return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x ln(x / m) + m - x for x >= 1 and m = m_hi + m_lo > 0, the deviance
// of a count x from a mean m, as -x (ln(1 + t) - t) with t = (m - x) / x:
// written out, its terms cancel (at x = 22, m = 37 to a quarter of their
// size) and leave their rounding in the mass. Below half the count the
// mean is lost in 1 + t (at m = 1e-15 and x = 1 all but a tenth of it),
// and there the terms are summed as written, x ln(x / m) being more than
// two thirds of x.
double deviance(double x, double m_hi, double m_lo) {
    if (m_hi < x / 2) return x * (std::log(x / m_hi) - m_lo / m_hi) + m_hi - x + m_lo;
    const double m_minus_x = (m_hi - x) + m_lo;
    return -x * bm::log1pmx(m_minus_x / x, Pol());
}

// b^n for 0 < b_hi + b_lo with b_lo below an ulp of b_hi: pow is within
// an ulp of b_hi^n, and the low part enters as (1 + b_lo / b_hi)^n. As
// e^(n ln b) the rounding of ln b alone is multiplied by n ln b (2e-14 of
// 0.5^1000).
double power_of(double b_hi, double b_lo, double n) {
    const double hi = std::pow(b_hi, n);
    if (b_lo == 0 || hi == 0) return hi;
    return hi * std::exp(n * std::log1p(b_lo / b_hi));
}

// (1 - p)^n for 0 <= p < 1, with 1 - p carried in two doubles.
double complement_power(double p, double n) {
    const double q = 1 - p;
    return power_of(q, -p - (q - 1), n);
}

// Boost.Math's binomial mass, from the power terms of the incomplete beta
// function, is exact to an ulp or so for small trials but loses digits as
// they grow: 2e-15 of itself at 1e5 trials, 1e-14 at a million, 2e-12 at
// 1e8 and 1e-8 at 1e12. From kLoaderTrials on the mass is taken in
// Loader's saddle-point form, within about 1e-15 at any size.
constexpr std::uint64_t kLoaderTrials = 100000;

// The saddle-point form of the binomial mass for 0 < k < n and 0 < p < 1:
// e^exponent times prefactor, with n p and n q held in two doubles each.
struct SaddlePoint {
    double exponent = 0;   // stirling errors - deviances
    double prefactor = 0;  // sqrt(n / (2 pi k (n - k)))
};

SaddlePoint binomial_saddle_point(std::uint64_t k, std::uint64_t n, double p) {
    const double nd = k_of(n), kd = k_of(k);
    const double np = nd * p;
    const double np_lo = std::fma(nd, p, -np);
    // n q = n - n p as a two-sum, less the low part of n p.
    const double nq = nd - np;
    const double b = nq - nd;
    const double nq_lo = ((nd - (nq - b)) + (-np - b)) - np_lo;
    const double exponent = stirling_error(nd) - stirling_error(kd) - stirling_error(nd - kd) -
                            deviance(kd, np, np_lo) - deviance(nd - kd, nq, nq_lo);
    return {exponent, kInvSqrt2Pi * std::sqrt(nd / (kd * (nd - kd)))};
}

// C(n, k) p^k q^(n-k): q^n and p^n as powers (Boost.Math's q^n at 1e4
// trials was 9e-15 off), small trials by Boost.Math, and from
// kLoaderTrials the saddle-point form.
double binomial_mass(std::uint64_t k, std::uint64_t n, double p) {
    if (p == 0) return k == 0 ? 1.0 : 0.0;
    if (p == 1) return k == n ? 1.0 : 0.0;
    const double nd = k_of(n), kd = k_of(k);
    if (k == 0) return complement_power(p, nd);
    if (k == n) return power_of(p, 0, nd);
    if (n < kLoaderTrials) return bm::pdf(bm::binomial_distribution<double, Pol>(nd, p), kd);
    const SaddlePoint s = binomial_saddle_point(k, n, p);
    return std::exp(s.exponent) * s.prefactor;
}

// ln of the binomial mass, where the mass underflows or is near 1: the
// saddle-point form's logarithm at any size (the log-gammas written out
// cancelled to 1.5e-11 of the result at 1e7 trials), n ln q and n ln p
// at the ends.
double binomial_log_mass(std::uint64_t k, std::uint64_t n, double p) {
    if (p == 0) return k == 0 ? 0.0 : -kDistributionsInf;
    if (p == 1) return k == n ? 0.0 : -kDistributionsInf;
    const double nd = k_of(n);
    if (k == 0) return nd * std::log1p(-p);
    if (k == n) return nd * std::log(p);
    const SaddlePoint s = binomial_saddle_point(k, n, p);
    return s.exponent + std::log(s.prefactor);
}

Value binom_dist(const Args& a) {
    if (a.v[0] < 0 || !binomial_ok(a.v[1], a.v[2])) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    const std::uint64_t n = count(a.v[1]);
    if (k > n) return a.cum ? 1.0 : 0.0;
    if (!beta_shapes_ok(k_of(n), 0)) return kNaN;
    if (!a.cum) return binomial_mass(k, n, a.v[2]);
    return bm::cdf(bm::binomial_distribution<double, Pol>(k_of(n), a.v[2]), k_of(k));
}

Value binom_inv(const Args& a) {
    const double p = a.v[1], alpha = a.v[2];
    if (!binomial_ok(a.v[0], p) || !is_probability(alpha)) return std::nullopt;
    const std::uint64_t n = count(a.v[0]);
    if (!beta_shapes_ok(k_of(n), 0)) return kNaN;
    const bm::binomial_distribution<double, Pol> d(k_of(n), p);
    return smallest_reaching(alpha, 0, n, [&](std::uint64_t k) { return k >= n ? 1.0 : bm::cdf(d, k_of(k)); });
}

Value binom_logpmf(const Args& a) {
    if (a.v[0] < 0 || !binomial_ok(a.v[1], a.v[2])) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    const std::uint64_t n = count(a.v[1]);
    const double p = a.v[2];
    if (k > n) return -kDistributionsInf;
    if (!beta_shapes_ok(k_of(n), 0)) return kNaN;
    return log_of_near_one(binomial_mass(k, n, p), [&] { return binomial_log_mass(k, n, p); });
}

// --- Poisson -------------------------------------------------------------------------

// ln(k!): the factorial table below 171, log-gamma above.
double ln_factorial(std::uint64_t k) {
    if (k < 171) return std::log(bm::unchecked_factorial<double>(static_cast<unsigned>(k)));
    return bm::lgamma(k_of(k) + 1, Pol());
}

bool poisson_ok(double mean) { return mean > 0; }  // false for NaN

double poisson_log_mass(std::uint64_t k, double mean) {
    return k_of(k) * std::log(mean) - mean - ln_factorial(k);
}

// The mass exp(k ln(mean) - mean - ln k!) as Boost.Math computes it: the
// exponent written out is a difference of terms of size k ln k whose
// rounding leaves 1e-13 of the mass wrong at k = 200 and 1e-9 at k = 1e6.
double poisson_mass(std::uint64_t k, double mean) {
    return bm::pdf(bm::poisson_distribution<double, Pol>(mean), k_of(k));
}

// P(X <= k) = Q(k + 1, mean); Boost.Math's own below the large shapes.
double poisson_cdf(std::uint64_t k, double mean) {
    const double shape = k_of(k) + 1;
    if (shape < kLargeGammaShape || !std::isfinite(mean)) {
        return bm::cdf(bm::poisson_distribution<double, Pol>(mean), k_of(k));
    }
    return gamma_tails(shape, mean).upper;
}

Value poisson_dist(const Args& a) {
    const double mean = a.v[1];
    if (a.v[0] < 0 || !poisson_ok(mean)) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    if (a.cum) return poisson_cdf(k, mean);
    return poisson_mass(k, mean);
}

Value poisson_inv(const Args& a) {
    const double p = a.v[0], mean = a.v[1];
    if (!is_probability(p) || !poisson_ok(mean)) return std::nullopt;
    if (p == 1) return kDistributionsInf;
    return smallest_reaching(p, 0, std::nullopt, [&](std::uint64_t k) { return poisson_cdf(k, mean); });
}

Value poisson_logpmf(const Args& a) {
    const double mean = a.v[1];
    if (a.v[0] < 0 || !poisson_ok(mean)) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    return log_of_near_one(poisson_mass(k, mean), [&] { return poisson_log_mass(k, mean); });
}

// --- negative binomial (failures before the r-th success) ----------------------------

bool negbinom_ok(double successes, double p) { return !(successes <= 0) && is_probability(p); }

// r = 0 successes (from 0 < number_s < 1) is the point mass at 0 failures.
double negbinom_cdf(std::uint64_t k, std::uint64_t r, double p) {
    if (r == 0) return 1.0;
    if (!beta_shapes_ok(k_of(r), k_of(k))) return kNaN;
    return bm::cdf(bm::negative_binomial_distribution<double, Pol>(k_of(r), p), k_of(k));
}

// C(k + r - 1, k) p^r q^k = r / (k + r) times the binomial mass of r
// successes in k + r trials, which keeps its digits where Boost.Math's
// negative binomial mass lost them (6e-14 of itself at r = 1e6, 7e-12 at
// 1e8).
double negbinom_mass(std::uint64_t k, std::uint64_t r, double p) {
    if (r == 0) return k == 0 ? 1.0 : 0.0;
    if (!beta_shapes_ok(k_of(r), k_of(k))) return kNaN;
    const double kd = k_of(k), rd = k_of(r);
    return rd / (kd + rd) * binomial_mass(r, k + r, p);
}

Value negbinom_dist(const Args& a) {
    if (a.v[0] < 0 || !negbinom_ok(a.v[1], a.v[2])) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    const std::uint64_t r = count(a.v[1]);
    return a.cum ? negbinom_cdf(k, r, a.v[2]) : negbinom_mass(k, r, a.v[2]);
}

Value negbinom_inv(const Args& a) {
    const double p = a.v[0], prob = a.v[2];
    if (!is_probability(p) || !negbinom_ok(a.v[1], prob)) return std::nullopt;
    const std::uint64_t r = count(a.v[1]);
    // Zero successes to wait for, or a certain success, leave no failure.
    if (p == 1) return r == 0 || prob == 1 ? 0.0 : kDistributionsInf;
    return smallest_reaching(p, 0, std::nullopt, [&](std::uint64_t k) { return negbinom_cdf(k, r, prob); });
}

Value negbinom_logpmf(const Args& a) {
    if (a.v[0] < 0 || !negbinom_ok(a.v[1], a.v[2])) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    const std::uint64_t r = count(a.v[1]);
    const double p = a.v[2];
    return log_of_near_one(negbinom_mass(k, r, p), [&] {
        if (r == 0) return k == 0 ? 0.0 : -kDistributionsInf;
        const double kd = k_of(k), rd = k_of(r);
        return (k == 0 ? 0.0 : std::log(rd / (kd + rd))) + binomial_log_mass(r, k + r, p);
    });
}

// --- geometric (trials up to and including the first success) -------------------------

bool geom_ok(double x, double prob) { return x >= 1 && prob > 0 && prob <= 1; }

double geom_cdf(std::uint64_t k, double prob) { return -std::expm1(k_of(k) * std::log1p(-prob)); }

// ln of (1 - prob)^(k - 1) prob through log1p: 1 - prob rounded loses the
// digits of a small prob, and the power multiplies that loss by k.
double geom_log_mass(std::uint64_t k, double prob) {
    return (k == 1 ? 0.0 : (k_of(k) - 1) * std::log1p(-prob)) + std::log(prob);
}

Value geom_dist(const Args& a) {
    const double prob = a.v[1];
    if (!geom_ok(a.v[0], prob)) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    if (a.cum) return geom_cdf(k, prob);
    return k == 1 ? prob : complement_power(prob, k_of(k) - 1) * prob;
}

Value geom_inv(const Args& a) {
    const double p = a.v[0], prob = a.v[1];
    if (!is_probability(p) || !(prob > 0 && prob <= 1)) return std::nullopt;
    if (p == 1) return prob == 1 ? 1.0 : kDistributionsInf;
    return smallest_reaching(p, 1, std::nullopt, [&](std::uint64_t k) { return geom_cdf(k, prob); });
}

Value geom_logpmf(const Args& a) {
    const double prob = a.v[1];
    if (!geom_ok(a.v[0], prob)) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    return geom_log_mass(k, prob);
}

// --- hypergeometric (draws n from N holding K successes) -------------------------------

struct Hypergeometric {
    std::uint64_t n = 0, successes = 0, population = 0;
    std::uint64_t lowest() const { return n + successes > population ? n + successes - population : 0; }
    std::uint64_t highest() const { return n < successes ? n : successes; }
    // Boost.Math counts in unsigned int; larger populations have no value.
    bool representable() const { return population <= std::numeric_limits<unsigned>::max(); }
    bm::hypergeometric_distribution<double, Pol> boost() const {
        return {static_cast<unsigned>(successes), static_cast<unsigned>(n), static_cast<unsigned>(population)};
    }
    // Beyond Boost.Math's table of primes, few draws or few successes take
    // it seconds on a population of 1e9; there the mass is a short product.
    bool short_product() const { return population > 100000 && std::min(n, successes) <= 1000; }
    // C(m, k) * prod_{i<k} (b - i) * prod_{j<m-k} (N - b - j) / prod_{l<m} (N - l)
    // with m, b the smaller and larger of draws and successes (the mass is
    // symmetric in the two); every factor of the last three is at most 1.
    double product_mass(std::uint64_t k) const {
        const double m = k_of(std::min(n, successes));
        const double b = k_of(std::max(n, successes));
        const double total = k_of(population);
        const double kd = k_of(k);
        double v = 1;
        double c = 1;
        for (double l = 0; l < m; ++l) {
            const double t = l < kd ? b - l : total - b - (l - kd);
            v *= t / (total - l);
            if (c <= kd) {
                v *= (m - kd + c) / c;
                ++c;
            }
        }
        return v;
    }
    double mass(std::uint64_t k) const {
        if (k < lowest() || k > highest()) return 0.0;
        if (lowest() == highest()) return 1.0;
        if (short_product()) return product_mass(k);
        if (!representable()) return kNaN;
        if (population >= kLoaderTrials) return binomial_ratio_mass(k);
        return bm::pdf(boost(), static_cast<unsigned>(k));
    }
    // C(K, k) C(N - K, n - k) / C(N, n) as the binomial masses b(k; K, p)
    // b(n - k; N - K, p) / b(n; N, p), whose powers of p and q cancel for
    // any p; p = n / N. Boost.Math's mass over a population of 1e7 was
    // 2e-13 of itself off.
    double binomial_ratio_mass(std::uint64_t k) const {
        const double p = k_of(n) / k_of(population);
        return binomial_mass(k, successes, p) * binomial_mass(n - k, population - successes, p) /
               binomial_mass(n, population, p);
    }
    double cdf(std::uint64_t k) const {
        if (k < lowest()) return 0.0;
        if (k >= highest()) return 1.0;
        if (short_product()) {
            double sum = 0;
            for (std::uint64_t j = lowest(); j <= k; ++j) sum += product_mass(j);
            return std::min(sum, 1.0);
        }
        if (!representable()) return kNaN;
        return bm::cdf(boost(), static_cast<unsigned>(k));
    }
};

// Reads (num_sample, pop_s, num_pop) from v[first..first + 2]; none for a
// negative count or a population smaller than its successes or draws.
std::optional<Hypergeometric> hypergeometric(const Args& a, std::size_t first) {
    for (std::size_t i = 0; i < first + 3; ++i) {
        if (a.v[i] < 0) return std::nullopt;
    }
    const Hypergeometric h{count(a.v[first]), count(a.v[first + 1]), count(a.v[first + 2])};
    if (h.population < h.successes || h.population < h.n) return std::nullopt;
    return h;
}

Value hypgeom_dist(const Args& a) {
    const auto h = hypergeometric(a, 1);
    if (!h) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    return a.cum ? h->cdf(k) : h->mass(k);
}

Value hypgeom_inv(const Args& a) {
    const double p = a.v[0];
    if (!is_probability(p)) return std::nullopt;
    const auto h = hypergeometric(a, 1);
    if (!h) return std::nullopt;
    return smallest_reaching(p, h->lowest(), h->highest(), [&](std::uint64_t k) { return h->cdf(k); });
}

Value hypgeom_logpmf(const Args& a) {
    const auto h = hypergeometric(a, 1);
    if (!h) return std::nullopt;
    const std::uint64_t k = count(a.v[0]);
    if (k < h->lowest() || k > h->highest()) return -kDistributionsInf;
    return log_of(h->mass(k), [&] {
        if (h->lowest() == h->highest()) return 0.0;
        // The logarithms of the three binomial masses whose ratio is the
        // mass (see `binomial_ratio_mass`): the log-gammas of the counts
        // written out cancelled to 3.6e-11 of HYPGEOM.LOGPMF(2000, 2000,
        // 3000, 1e9).
        const double p = k_of(h->n) / k_of(h->population);
        return binomial_log_mass(k, h->successes, p) + binomial_log_mass(h->n - k, h->population - h->successes, p) -
               binomial_log_mass(h->n, h->population, p);
    });
}


// The probability functions under their short names (PROB.DNORM,
// PROB.LOG.DGAMMA, PROB.QT, ...): each is the family's own law called
// with its arguments rearranged. A gamma law is given by its rate, where
// the family takes the scale; a geometric count is of the failures
// before the first success (0, 1, 2, ...), as SAMPLE.GEOMETRIC draws it,
// where the family counts the trials; a hypergeometric call is (k, K, N,
// n): k successes among n drawn from N holding K.
template <Compute F, bool Cum>
Value prob_as_is(const Args& a) {
    Args b = a;
    b.cum = Cum;
    return F(b);
}

// The arguments of a call whose law's flag comes after `flag_at` numbers.
template <Compute F, bool Cum, std::size_t FlagAt>
Value prob_flagged(const Args& a) {
    Args b;
    for (std::size_t i = 0, j = 0; j < b.v.size(); ++j) {
        if (j == FlagAt) b.v[j] = Cum ? 1 : 0;
        else b.v[j] = i < a.v.size() ? a.v[i++] : 0;
    }
    b.cum = Cum;
    return F(b);
}

// A rate turned into the family's scale.
template <Compute F, bool Cum>
Value prob_gamma(const Args& a) {
    Args b = a;
    b.v[2] = 1 / a.v[2];
    b.cum = Cum;
    return F(b);
}

template <Compute F, bool Cum>
Value prob_geom(const Args& a) {
    Args b = a;
    b.v[0] = a.v[0] + 1;
    b.cum = Cum;
    return F(b);
}

template <Compute F, bool Cum>
Value prob_hyper(const Args& a) {
    Args b;
    b.v = {a.v[0], a.v[3], a.v[1], a.v[2], 0, 0};
    b.cum = Cum;
    return F(b);
}

// clang-format off
constexpr Function kFunctions[] = {
    {"NORM.DIST", "nnnf", norm_dist},
    {"NORM.INV", "nnn", norm_inv},
    {"NORM.S.DIST", "nf", norm_s_dist},
    {"NORM.S.INV", "n", norm_s_inv},
    {"NORM.LOGPDF", "nnn", norm_logpdf},
    {"T.DIST", "nnf", t_dist},
    {"T.INV", "nn", t_inv},
    {"T.LOGPDF", "nn", t_logpdf},
    {"CHISQ.DIST", "nnf", chisq_dist},
    {"CHISQ.INV", "nn", chisq_inv},
    {"CHISQ.LOGPDF", "nn", chisq_logpdf},
    {"F.DIST", "nnnf", f_dist},
    {"F.INV", "nnn", f_inv},
    {"F.LOGPDF", "nnn", f_logpdf},
    {"EXPON.DIST", "nnf", expon_dist},
    {"EXPON.INV", "nn", expon_inv},
    {"EXPON.LOGPDF", "nn", expon_logpdf},
    {"BETA.DIST", "nnnf", beta_dist, 2, {0, 1}},
    {"BETA.INV", "nnn", beta_inv, 2, {0, 1}},
    {"BETA.LOGPDF", "nnn", beta_logpdf},
    {"GAMMA.DIST", "nnnf", gamma_dist},
    {"GAMMA.INV", "nnn", gamma_inv},
    {"GAMMA.LOGPDF", "nnn", gamma_logpdf},
    {"LOGNORM.DIST", "nnnf", lognorm_dist},
    {"LOGNORM.INV", "nnn", lognorm_inv},
    {"LOGNORM.LOGPDF", "nnn", lognorm_logpdf},
    {"WEIBULL.DIST", "nnnf", weibull_dist},
    {"WEIBULL.INV", "nnn", weibull_inv},
    {"WEIBULL.LOGPDF", "nnn", weibull_logpdf},
    {"UNIF.DIST", "nnnf", unif_dist},
    {"UNIF.INV", "nnn", unif_inv},
    {"UNIF.LOGPDF", "nnn", unif_logpdf},
    {"CAUCHY.DIST", "nnnf", cauchy_dist},
    {"CAUCHY.INV", "nnn", cauchy_inv},
    {"CAUCHY.LOGPDF", "nnn", cauchy_logpdf},
    {"BINOM.DIST", "nnnf", binom_dist},
    {"BINOM.INV", "nnn", binom_inv},
    {"BINOM.LOGPMF", "nnn", binom_logpmf},
    {"POISSON.DIST", "nnf", poisson_dist},
    {"POISSON.INV", "nn", poisson_inv},
    {"POISSON.LOGPMF", "nn", poisson_logpmf},
    {"NEGBINOM.DIST", "nnnf", negbinom_dist},
    {"NEGBINOM.INV", "nnn", negbinom_inv},
    {"NEGBINOM.LOGPMF", "nnn", negbinom_logpmf},
    {"GEOM.DIST", "nnf", geom_dist},
    {"GEOM.INV", "nn", geom_inv},
    {"GEOM.LOGPMF", "nn", geom_logpmf},
    {"HYPGEOM.DIST", "nnnnf", hypgeom_dist},
    {"HYPGEOM.INV", "nnnn", hypgeom_inv},
    {"HYPGEOM.LOGPMF", "nnnn", hypgeom_logpmf},
    {"PROB.DNORM", "n", prob_flagged<norm_dist, false, 3>, 2, {0, 1}},
    {"PROB.DT", "nn", prob_flagged<t_dist, false, 2>},
    {"PROB.DCHISQ", "nn", prob_flagged<chisq_dist, false, 2>},
    {"PROB.DF", "nnn", prob_flagged<f_dist, false, 3>},
    {"PROB.DBETA", "nnn", prob_flagged<beta_dist, false, 3>, 2, {0, 1}},
    {"PROB.DGAMMA", "nnn", prob_gamma<gamma_dist, false>},
    {"PROB.DLNORM", "nnn", prob_flagged<lognorm_dist, false, 3>},
    {"PROB.DEXP", "nn", prob_flagged<expon_dist, false, 2>},
    {"PROB.DUNIF", "nnn", prob_flagged<unif_dist, false, 3>},
    {"PROB.DWEIBULL", "nnn", prob_flagged<weibull_dist, false, 3>},
    {"PROB.DCAUCHY", "nnn", prob_flagged<cauchy_dist, false, 3>},
    {"PROB.DBINOM", "nnn", prob_flagged<binom_dist, false, 3>},
    {"PROB.DPOIS", "nn", prob_flagged<poisson_dist, false, 2>},
    {"PROB.DNBINOM", "nnn", prob_flagged<negbinom_dist, false, 3>},
    {"PROB.DGEOM", "nn", prob_geom<geom_dist, false>},
    {"PROB.DHYPER", "nnnn", prob_hyper<hypgeom_dist, false>},
    {"PROB.LOG.DNORM", "n", prob_as_is<norm_logpdf, false>, 2, {0, 1}},
    {"PROB.LOG.DT", "nn", prob_as_is<t_logpdf, false>},
    {"PROB.LOG.DCHISQ", "nn", prob_as_is<chisq_logpdf, false>},
    {"PROB.LOG.DF", "nnn", prob_as_is<f_logpdf, false>},
    {"PROB.LOG.DBETA", "nnn", prob_as_is<beta_logpdf, false>},
    {"PROB.LOG.DGAMMA", "nnn", prob_gamma<gamma_logpdf, false>},
    {"PROB.LOG.DLNORM", "nnn", prob_as_is<lognorm_logpdf, false>},
    {"PROB.LOG.DEXP", "nn", prob_as_is<expon_logpdf, false>},
    {"PROB.LOG.DUNIF", "nnn", prob_as_is<unif_logpdf, false>},
    {"PROB.LOG.DWEIBULL", "nnn", prob_as_is<weibull_logpdf, false>},
    {"PROB.LOG.DCAUCHY", "nnn", prob_as_is<cauchy_logpdf, false>},
    {"PROB.LOG.DBINOM", "nnn", prob_as_is<binom_logpmf, false>},
    {"PROB.LOG.DPOIS", "nn", prob_as_is<poisson_logpmf, false>},
    {"PROB.LOG.DNBINOM", "nnn", prob_as_is<negbinom_logpmf, false>},
    {"PROB.LOG.DGEOM", "nn", prob_geom<geom_logpmf, false>},
    {"PROB.LOG.DHYPER", "nnnn", prob_hyper<hypgeom_logpmf, false>},
    {"PROB.PNORM", "n", prob_flagged<norm_dist, true, 3>, 2, {0, 1}},
    {"PROB.QNORM", "n", prob_as_is<norm_inv, false>, 2, {0, 1}},
    {"PROB.PT", "nn", prob_flagged<t_dist, true, 2>},
    {"PROB.QT", "nn", prob_as_is<t_inv, false>},
    {"PROB.PCHISQ", "nn", prob_flagged<chisq_dist, true, 2>},
    {"PROB.QCHISQ", "nn", prob_as_is<chisq_inv, false>},
    {"PROB.PF", "nnn", prob_flagged<f_dist, true, 3>},
    {"PROB.QF", "nnn", prob_as_is<f_inv, false>},
    {"PROB.PBETA", "nnn", prob_flagged<beta_dist, true, 3>, 2, {0, 1}},
    {"PROB.QBETA", "nnn", prob_as_is<beta_inv, false>, 2, {0, 1}},
    {"PROB.PGAMMA", "nnn", prob_gamma<gamma_dist, true>},
    {"PROB.QGAMMA", "nnn", prob_gamma<gamma_inv, false>},
    {"PROB.PEXP", "nn", prob_flagged<expon_dist, true, 2>},
    {"PROB.QEXP", "nn", prob_as_is<expon_inv, false>},
};
// clang-format on

// Every name of the family ends in one of these; the others are rejected
// without a table search.
bool has_family_suffix(std::string_view name) {
    for (std::string_view s : {".DIST", ".INV", ".LOGPDF", ".LOGPMF"}) {
        if (name.size() > s.size() && name.substr(name.size() - s.size()) == s) return true;
    }
    return false;
}

const Function* find(std::string_view name) {
    if (!has_family_suffix(name) && name.substr(0, 5) != "PROB.") return nullptr;
    for (const Function& f : kFunctions) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

std::optional<double> distributions_number(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

// TRUE and FALSE in any letter case, else a number: 0 is false, any other
// number (NaN too) true.
std::optional<bool> flag(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    if (vm::ascii_iequal(t, "true")) return true;
    if (vm::ascii_iequal(t, "false")) return false;
    if (const auto x = vm::parse_decimal(t)) return *x != 0;
    return std::nullopt;
}

}  // namespace

std::string result_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return vm::number_to_text(x);
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    const Function* f = find(name);
    if (f == nullptr) return DispatchOutcome::not_handled();
    // Every argument is read before any rule is checked: a missing one is
    // "#ARG!", an error it holds or computes is the result, a blank cell is 0
    // (FALSE for the flag) and any other text that is no number "#VALUE!".
    Args a;
    std::size_t i = 0;
    const LazyArgs lazy{&args, args.size(), &ctx};
    for (; i < f->shape.size(); ++i) {
        if (i >= args.size()) return DispatchOutcome::failure("#ARG!");
        EvalResult read = lazy_arg_text(lazy, i);
        if (read.is_err()) return DispatchOutcome::failure(std::move(read.text));
        const bool blank = vm::trim_unicode(read.text).empty() && reads_cells(args[i]);
        if (f->shape[i] == 'f') {
            const auto b = blank ? std::optional<bool>(false) : flag(read.text);
            if (!b) return DispatchOutcome::failure("#VALUE!");
            a.cum = *b;
            a.v[i] = *b ? 1 : 0;
        } else {
            const auto x = blank ? std::optional<double>(0) : distributions_number(read.text);
            if (!x) return DispatchOutcome::failure("#VALUE!");
            a.v[i] = *x;
        }
    }
    for (std::size_t j = 0; j < f->optional_count; ++j, ++i) {
        a.v[i] = optional_number_at(args, i, ctx).value_or(f->defaults[j]);
    }
    Value v;
    try {
        v = f->compute(a);
    } catch (const std::exception&) {
        // A few Boost.Math iterations raise through the default policy on
        // parameters far outside double precision; no number there.
        v = kNaN;
    }
    if (!v) return DispatchOutcome::failure("#VALUE!");
    return DispatchOutcome::answer(result_text(*v));
}

}  // namespace functions::distribution
