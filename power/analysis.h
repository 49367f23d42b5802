// Study planning for eight test families: the power of a test for a given
// effect size, sample size and significance level, the sample size that
// reaches a target power, and the smallest effect size that reaches it.
// Pure functions without shared state; any thread may call them.
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace power {

// The test families; the values are the stored kind codes.
enum class PowerKind : std::uint8_t {
    TOneSample = 0,     // t_one_sample: one-sample or paired t
    TTwoSample = 1,     // t_two_sample: two-sample t
    Anova = 2,          // anova: one-way ANOVA
    LinearF2 = 3,       // linear_f2: F test of a linear model
    ChiSquare = 4,      // chisq: chi-square test
    TwoProportion = 5,  // two_proportion
    OneProportion = 6,  // one_proportion
    Correlation = 7,    // correlation, through Fisher's z
};

// "t_one_sample" ... "correlation", and back; none for another text.
std::string_view power_kind_name(PowerKind kind);
std::optional<PowerKind> power_kind_from_name(std::string_view name);

// One test description. The family decides which fields it reads:
//   t_one_sample    effect d, n, alpha, two_sided
//   t_two_sample    effect d, n (n1), n2, alpha, two_sided
//   anova           effect f, k (groups), n per group, alpha
//   linear_f2       effect f2, k (numerator df u), n (residual df v), alpha
//   chisq           effect w, k (df), n total, alpha
//   two_proportion  effect h, n per group, alpha, two_sided
//   one_proportion  effect h, n, alpha, two_sided
//   correlation     effect r, n, alpha, two_sided
// The F and chi-square tests are always upper-tail.
struct PowerTest {
    PowerKind kind = PowerKind::TOneSample;
    double effect = 0;
    double n = 0;
    double n2 = 0;
    std::uint32_t k = 0;
    double alpha = 0.05;
    bool two_sided = true;
};

// A fixed message ("alpha must be in (0, 1)", "n must be ≥ 2", ...) or a
// search that found no answer, shown as "solver did not converge".
struct PowerError {
    enum class Kind : std::uint8_t { Invalid, NoConvergence };
    Kind kind = Kind::Invalid;
    std::string message;

    static PowerError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
    static PowerError no_convergence() { return {Kind::NoConvergence, "solver did not converge"}; }
    bool operator==(const PowerError&) const = default;
};

using PowerResult = platform::Result<double, PowerError>;

// The power of the test, in [0, 1].
PowerResult power_solve(const PowerTest& test);

// The sample size (n1 = n2 for t_two_sample, v for linear_f2) at which the
// test reaches the target power, unrounded.
PowerResult power_solve_n(const PowerTest& test, double target_power);

// The smallest whole sample size reaching the target power: what the
// sample-size questions answer.
PowerResult power_solve_whole_n(const PowerTest& test, double target_power);

// The smallest effect size at which the test reaches the target power
// (at most 0.999999 for a correlation).
PowerResult power_solve_effect(const PowerTest& test, double target_power);

}  // namespace power
