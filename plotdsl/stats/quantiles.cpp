/*
 * Turns probabilities into critical values. normal_quantile picks one of three rational
 * approximations by how far p lies from 0.5, student_t_quantile hands checked arguments to Boost,
 * and band_critical_value maps a confidence level to a two-sided normal value through
 * normal_quantile. Arguments outside the domain of the two quantiles yield NaN rather than an
 * exception, so a caller has to expect it.
 */
#include "plotdsl/stats/quantiles.h"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>

namespace plotdsl::stat {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Horner evaluation of c[0] + c[1] r + ... + c[7] r^7.
double poly(const double (&c)[8], double r) {
    // Starts at the highest power and folds in one coefficient per step, so no power of r is
    // computed separately; at r = 0 the result is c[0].
    double v = c[7];
    for (int i = 6; i >= 0; --i) v = v * r + c[i];
    return v;
}

// AS 241's three rational approximations: the centre |p - 0.5| <= 0.425,
// the near tail r = sqrt(-ln(min(p, 1 - p))) <= 5 and the far tail.
constexpr double kCentreNum[8] = {3.3871328727963666080e0, 1.3314166789178437745e+2, 1.9715909503065514427e+3,
                                  1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                  3.3430575583588128105e+4, 2.5090809287301226727e+3};
// The leading 1.0 is the constant term, written out so that poly can evaluate numerator and
// denominator alike.
constexpr double kCentreDen[8] = {1.0,
                                  4.2313330701600911252e+1,
                                  6.8718700749205790830e+2,
                                  5.3941960214247511077e+3,
                                  2.1213794301586595867e+4,
                                  3.9307895800092710610e+4,
                                  2.8729085735721942674e+4,
                                  5.2264952788528545610e+3};
constexpr double kNearNum[8] = {1.42343711074968357734e0, 4.63033784615654529590e0, 5.76949722146069140550e0,
                                3.64784832476320460504e0, 1.27045825245236838258e0, 2.41780725177450611770e-1,
                                2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double kNearDen[8] = {1.0,
                                2.05319162663775882187e0,
                                1.67638483018380384940e0,
                                6.89767334985100004550e-1,
                                1.48103976427480074590e-1,
                                1.51986665636164571966e-2,
                                5.47593808499534494600e-4,
                                1.05075007164441684324e-9};
constexpr double kFarNum[8] = {6.65790464350110377720e0, 5.46378491116411436990e0, 1.78482653991729133580e0,
                               2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                               2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double kFarDen[8] = {1.0,
                               5.99832206555887937690e-1,
                               1.36929880922735805310e-1,
                               1.48753612908506148525e-2,
                               7.86869131145613259100e-4,
                               1.84631831751005468180e-5,
                               1.42151175831644588870e-7,
                               2.04426310338993978564e-15};

}  // namespace

double normal_quantile(double p) {
    if (std::isnan(p) || p < 0.0 || p > 1.0) return kNaN;
    // The exact ends leave here: log(0) below would make r infinite and the quotient NaN.
    if (p == 0.0) return -std::numeric_limits<double>::infinity();
    if (p == 1.0) return std::numeric_limits<double>::infinity();
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        // 0.180625 is 0.425 squared, so r runs from 0 at the edge of the centre to 0.180625 at p =
        // 0.5. The factor q gives the result its sign and makes it exactly 0 at p = 0.5.
        const double r = 0.180625 - q * q;
        return q * poly(kCentreNum, r) / poly(kCentreDen, r);
    }
    // Both tails are measured by the smaller probability. For p = 0.975 that is 0.025, r is about
    // 1.921, and the near tail evaluates at 0.321 to give z of about 1.96. The limit r = 5
    // corresponds to a tail of e^-25, about 1.4e-11.
    double r = std::sqrt(-std::log(q < 0.0 ? p : 1.0 - p));
    double z;
    if (r <= 5.0) {
        // The coefficients belong to the shifted variable, so this shift and the one by 5.0 below
        // must stay paired with their own tables.
        r -= 1.6;
        z = poly(kNearNum, r) / poly(kNearDen, r);
    } else {
        r -= 5.0;
        z = poly(kFarNum, r) / poly(kFarDen, r);
    }
    // The tail formulas give a magnitude; the lower tail takes the minus sign.
    return q < 0.0 ? -z : z;
}

double student_t_quantile(double df, double p) {
    // The negated comparisons reject NaN as well. Unlike normal_quantile, a p of exactly 0 or 1
    // gives NaN here, not an infinity.
    if (!(df > 0.0) || !(p > 0.0) || !(p < 1.0)) return kNaN;
    // Boost reports a domain error by throwing; the arguments are checked
    // above, so a throw here would be a failure of the library itself.
    try {
        return boost::math::quantile(boost::math::students_t_distribution<double>(df), p);
    } catch (...) {
        return kNaN;
    }
}

double band_critical_value(double level) {
    // Half of the excluded probability goes to each side: level 0.95 gives p = 0.975 and about
    // 1.96, level 0 gives p = 0.5 and a critical value of 0. A level outside [0, 1), NaN included,
    // is treated as 0.95.
    const double p = level >= 0.0 && level < 1.0 ? 0.5 + level / 2.0 : 0.975;
    return normal_quantile(p);
}

}  // namespace plotdsl::stat
