// Power, sample size and minimum effect of the eight test families.
#include "power/analysis.h"

#include "power/noncentral.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace power {
namespace {

constexpr std::array<std::pair<PowerKind, std::string_view>, 8> kNames = {{
    {PowerKind::TOneSample, "t_one_sample"},
    {PowerKind::TTwoSample, "t_two_sample"},
    {PowerKind::Anova, "anova"},
    {PowerKind::LinearF2, "linear_f2"},
    {PowerKind::ChiSquare, "chisq"},
    {PowerKind::TwoProportion, "two_proportion"},
    {PowerKind::OneProportion, "one_proportion"},
    {PowerKind::Correlation, "correlation"},
}};

PowerResult invalid(const char* message) { return PowerError::invalid(message); }

double clamp01(double p) { return std::isnan(p) ? p : (p < 0 ? 0 : (p > 1 ? 1 : p)); }

// Noncentral t power with the noncentrality's magnitude.
PowerResult t_power(double nu, double delta, double alpha, bool two_sided) {
    if (!(nu > 0)) return invalid("degrees of freedom");
    delta = std::fabs(delta);
    // The rejection regions' probabilities as tails: 1 - F(c) rounds a
    // power near alpha to the 16 digits of F(c), which at alpha 1e-10 are
    // the 7th of the power. P(T < -c) is P(-T > c), the tail of -delta.
    if (two_sided) {
        const double c = t_critical(nu, alpha / 2);
        const NoncentralTTails tails = noncentral_t_tails(c, nu, delta);
        return clamp01(tails.upper + tails.mirrored);
    }
    const double c = t_critical(nu, alpha);
    return clamp01(noncentral_t_sf(c, nu, delta));
}

PowerResult f_power(double nu1, double nu2, double lambda, double alpha) {
    if (!(std::isfinite(nu1) && nu1 > 0 && std::isfinite(nu2) && nu2 > 0)) return invalid("F degrees of freedom");
    const double c = f_critical(nu1, nu2, alpha);
    return clamp01(noncentral_f_sf(c, nu1, nu2, lambda));
}

PowerResult chisq_power(double nu, double lambda, double alpha) {
    if (!(nu / 2 > 0)) return invalid("chi-square degrees of freedom");
    const double c = chisq_critical(nu, alpha);
    return clamp01(noncentral_chisq_sf(c, nu, lambda));
}

PowerResult normal_power(double z, double alpha, bool two_sided) {
    z = std::fabs(z);
    // The critical value from alpha itself: 1 - alpha / 2 keeps only the
    // digits of alpha that survive next to 1.
    if (two_sided) {
        const double c = normal_upper_quantile(alpha / 2);
        return clamp01(normal_cdf(z - c) + normal_cdf(-z - c));
    }
    const double c = normal_upper_quantile(alpha);
    return clamp01(normal_cdf(z - c));
}

// The sample-size field of a description set to n.
PowerTest with_n(PowerTest test, double n) {
    test.n = n;
    if (test.kind == PowerKind::TTwoSample) test.n2 = n;
    return test;
}

PowerTest with_effect(PowerTest test, double effect) {
    test.effect = effect;
    return test;
}

bool target_ok(double target) { return target > 0 && target < 1; }

// The smallest sample size the sample-size search considers.
double smallest_searched_n(PowerKind kind) { return kind == PowerKind::Correlation ? 4 : 2; }

// Bisection on [lo, hi] for the point where the power (rising in x) meets
// the target: mid is the answer once its power is within tolerance of the
// target, the bracket is narrower than width or no double lies between its
// ends; after 200 steps the bracket's middle. A failing evaluation ends the
// search.
template <class Power>
PowerResult bisect(double lo, double hi, double width, double tolerance, double target, Power&& power) {
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        if (!(mid > lo && mid < hi)) return mid;
        const PowerResult p = power(mid);
        if (!p.ok()) return PowerError::no_convergence();
        if (std::fabs(*p - target) < tolerance || hi - lo < width) return mid;
        if (*p < target) lo = mid;
        else hi = mid;
    }
    return (lo + hi) / 2;
}

}  // namespace

std::string_view power_kind_name(PowerKind kind) {
    for (const auto& [k, name] : kNames) {
        if (k == kind) return name;
    }
    return {};
}

std::optional<PowerKind> power_kind_from_name(std::string_view name) {
    for (const auto& [k, n] : kNames) {
        if (n == name) return k;
    }
    return std::nullopt;
}

PowerResult power_solve(const PowerTest& t) {
    if (!(t.alpha > 0 && t.alpha < 1)) return invalid("alpha must be in (0, 1)");
    const double k = t.k;
    switch (t.kind) {
    case PowerKind::TOneSample:
        if (!(t.n >= 2)) return invalid("n must be ≥ 2");
        return t_power(t.n - 1, t.effect * std::sqrt(t.n), t.alpha, t.two_sided);
    case PowerKind::TTwoSample:
        if (!(t.n >= 2 && t.n2 >= 2)) return invalid("each group needs n ≥ 2");
        return t_power(t.n + t.n2 - 2, t.effect * std::sqrt(t.n * t.n2 / (t.n + t.n2)), t.alpha, t.two_sided);
    case PowerKind::Anova:
        if (!(t.k >= 2 && t.n >= 2)) return invalid("need k ≥ 2 and n ≥ 2");
        return f_power(k - 1, t.n * k - k, t.effect * t.effect * t.n * k, t.alpha);
    case PowerKind::LinearF2:
        if (!(t.k >= 1 && t.n >= 1)) return invalid("need u ≥ 1 and v ≥ 1");
        return f_power(k, t.n, t.effect * (k + t.n + 1), t.alpha);
    case PowerKind::ChiSquare:
        if (!(t.k >= 1 && t.n >= 1)) return invalid("need df ≥ 1 and n ≥ 1");
        return chisq_power(k, t.n * t.effect * t.effect, t.alpha);
    case PowerKind::TwoProportion:
        if (!(t.n >= 2)) return invalid("n must be ≥ 2");
        return normal_power(t.effect * std::sqrt(t.n / 2), t.alpha, t.two_sided);
    case PowerKind::OneProportion:
        if (!(t.n >= 1)) return invalid("n must be ≥ 1");
        return normal_power(t.effect * std::sqrt(t.n), t.alpha, t.two_sided);
    case PowerKind::Correlation: {
        if (!(t.n > 3)) return invalid("n must be > 3");
        const double r = t.effect;
        if (std::fabs(r) >= 1) return invalid("|r| must be < 1");
        // Odd, so taken on |r|: for a negative r the rounding of
        // 1 + 2r / (1 - r) would make the power of -r differ from that of r.
        const double atanh_r = std::copysign(0.5 * std::log1p(2 * std::fabs(r) / (1 - std::fabs(r))), r);
        return normal_power((atanh_r + r / (2 * (t.n - 1))) * std::sqrt(t.n - 3), t.alpha, t.two_sided);
    }
    }
    return invalid("unknown test");
}

PowerResult power_solve_effect(const PowerTest& test, double target) {
    if (!target_ok(target)) return invalid("power must be in (0, 1)");
    const double upper = test.kind == PowerKind::Correlation ? 0.999999 : 1000000.0;
    const PowerResult at_upper = power_solve(with_effect(test, upper));
    if (!at_upper.ok() || *at_upper < target) return PowerError::no_convergence();
    const PowerResult at_zero = power_solve(with_effect(test, 0));
    if (at_zero.ok() && *at_zero >= target) return 0.0;
    // The effect is the answer itself, so the search runs to the last bit:
    // a power within 1e-10 of the target left the effect wrong in its 11th
    // digit.
    return bisect(0, upper, 0, 0, target, [&](double effect) { return power_solve(with_effect(test, effect)); });
}

PowerResult power_solve_n(const PowerTest& test, double target) {
    if (!target_ok(target)) return invalid("power must be in (0, 1)");
    const double lo = smallest_searched_n(test.kind);
    const PowerResult at_lo = power_solve(with_n(test, lo));
    if (at_lo.ok() && *at_lo >= target) return lo;
    double hi = std::max(lo + 1, 2 * lo);
    while (true) {
        const PowerResult p = power_solve(with_n(test, hi));
        if (p.ok() && *p >= target) break;
        hi *= 2;
        if (hi > 1000000000.0) return PowerError::no_convergence();
    }
    return bisect(lo, hi, 1e-9, 1e-10, target, [&](double n) { return power_solve(with_n(test, n)); });
}

// From the real root: the search stops within 1e-10 of the power, so a root
// at a whole number (the power that sample size itself gives) can come back
// a hair above it, which rounding up would turn into the next number, or a
// hair below a root just above it. The answer never goes below where the
// search starts: a test so strong that 2 subjects already reach the power
// is planned with 2, not with the 1 that a one-proportion, chi-square or f2
// test would still accept.
PowerResult power_solve_whole_n(const PowerTest& test, double target) {
    const PowerResult n = power_solve_n(test, target);
    if (!n.ok()) return n;
    auto reaches = [&](double whole) {
        const PowerResult p = power_solve(with_n(test, whole));
        return p.ok() && *p >= target;
    };
    double whole = std::ceil(*n);
    if (whole - 1 >= smallest_searched_n(test.kind) && reaches(whole - 1)) return whole - 1;
    if (!reaches(whole)) whole += 1;
    return whole;
}

}  // namespace power
