// Effect sizes and the power functions: argument order and defaults, the
// test description built from a call, and the result and error texts.
#include "formula-vm/functions/power_effect.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/stat_args.h"
#include "formula-vm/vm.h"
#include "power/analysis.h"
#include "power/effect_size.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

namespace functions::power_effect {
namespace {

using power::PowerKind;
using power::PowerTest;

// The unknown a call solves for. Power needs no target. SampleSize and Effect both read a wanted
// power, which power_call keeps in target.
enum class Solve : std::uint8_t { Power, SampleSize, Effect };

struct PowerName {
    std::string_view name;
    PowerKind kind;
    Solve solve;
};

// Rows are found by comparing the whole name, so their order does not matter and "POWER.T1" cannot
// catch a call to "POWER.T1.N". The kind and the unknown in a row together fix the argument order
// that power_call reads.
constexpr PowerName kPowerNames[] = {
    {"POWER.T1", PowerKind::TOneSample, Solve::Power},
    {"POWER.T1.N", PowerKind::TOneSample, Solve::SampleSize},
    {"POWER.T1.MDE", PowerKind::TOneSample, Solve::Effect},
    {"POWER.T2", PowerKind::TTwoSample, Solve::Power},
    {"POWER.T2.N", PowerKind::TTwoSample, Solve::SampleSize},
    {"POWER.T2.MDE", PowerKind::TTwoSample, Solve::Effect},
    {"POWER.ANOVA", PowerKind::Anova, Solve::Power},
    {"POWER.ANOVA.N", PowerKind::Anova, Solve::SampleSize},
    {"POWER.ANOVA.MDE", PowerKind::Anova, Solve::Effect},
    {"POWER.F2", PowerKind::LinearF2, Solve::Power},
    {"POWER.F2.N", PowerKind::LinearF2, Solve::SampleSize},
    {"POWER.F2.MDE", PowerKind::LinearF2, Solve::Effect},
    {"POWER.CHISQ", PowerKind::ChiSquare, Solve::Power},
    {"POWER.CHISQ.N", PowerKind::ChiSquare, Solve::SampleSize},
    {"POWER.CHISQ.MDE", PowerKind::ChiSquare, Solve::Effect},
    {"POWER.PROP2", PowerKind::TwoProportion, Solve::Power},
    {"POWER.PROP2.N", PowerKind::TwoProportion, Solve::SampleSize},
    {"POWER.PROP2.MDE", PowerKind::TwoProportion, Solve::Effect},
    {"POWER.PROP1", PowerKind::OneProportion, Solve::Power},
    {"POWER.PROP1.N", PowerKind::OneProportion, Solve::SampleSize},
    {"POWER.PROP1.MDE", PowerKind::OneProportion, Solve::Effect},
    {"POWER.R", PowerKind::Correlation, Solve::Power},
    {"POWER.R.N", PowerKind::Correlation, Solve::SampleSize},
    {"POWER.R.MDE", PowerKind::Correlation, Solve::Effect},
};

// k, u and df: clamped to [0, 2^32 - 1] and truncated (NaN is 0).
std::uint32_t whole(double x) {
    // Written as a negated comparison because NaN fails x > 0 and so leaves here, along with zero
    // and negatives.
    if (!(x > 0)) return 0;
    // The bound is tested before the cast, since converting a double outside the target range is
    // undefined. In range, 3.9 becomes 3.
    if (x >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(x);
}

// The families whose calls carry a k argument. They also take no tails argument: power_call sets
// two_sided for them without reading one.
bool has_whole_parameter(PowerKind kind) {
    return kind == PowerKind::Anova || kind == PowerKind::LinearF2 || kind == PowerKind::ChiSquare;
}

// Reads the required numbers one after the other; the first failure stops.
class PowerEffectReader {
public:
    PowerEffectReader(const std::vector<CallArg>& args, const EvalContext& ctx) : args_(args), ctx_(ctx) {}
    // After a failure this returns 0 and reads nothing more, so a caller can read all its
    // arguments in a row and test failure() once. Those zeros are placeholders and must not reach
    // a computation.
    double next() {
        if (failure_) return 0;
        auto r = number_argument_at(args_, index_++, ctx_);
        if (auto* e = std::get_if<std::string>(&r)) {
            failure_ = std::move(*e);
            return 0;
        }
        return std::get<double>(r);
    }
    // Position of the next unread argument. Once the required reads have succeeded, this is where
    // alpha stands.
    std::size_t index() const { return index_; }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    // Held by reference, so a reader must not outlive the arguments and context it was built from.
    const std::vector<CallArg>& args_;
    const EvalContext& ctx_;
    std::size_t index_ = 0;
    std::optional<std::string> failure_;
};

DispatchOutcome power_call(const PowerName& p, const std::vector<CallArg>& args, const EvalContext& ctx) {
    PowerEffectReader read(args, ctx);
    PowerTest test;
    test.kind = p.kind;
    double target = 0;
    // Each read advances the shared index, so the order of the statements in these branches is the
    // argument order of the functions.
    if (has_whole_parameter(p.kind)) {
        // (effect, k, n) / (effect, k, power) / (k, n, power), then alpha.
        if (p.solve != Solve::Effect) test.effect = read.next();
        test.k = whole(read.next());
        if (p.solve != Solve::SampleSize) test.n = read.next();
        if (p.solve != Solve::Power) target = read.next();
    } else if (p.kind == PowerKind::TTwoSample && p.solve == Solve::Power) {
        // Only this form takes two group sizes: POWER.T2(0.5, 30, 40) sets n to 30 and n2 to 40,
        // which moves alpha to index 3.
        test.effect = read.next();
        test.n = read.next();
        test.n2 = read.next();
    } else {
        // (effect, n) / (effect, power) / (n, power), then alpha and tails;
        // a two-sample n is the size of each group.
        if (p.solve != Solve::Effect) test.effect = read.next();
        if (p.solve != Solve::SampleSize) test.n = test.n2 = read.next();
        if (p.solve != Solve::Power) target = read.next();
    }
    // Must come before index() is used and before any solving: after a failure the index has
    // stopped short and the later fields hold placeholder zeros.
    if (read.failure()) return DispatchOutcome::failure(*read.failure());
    const std::size_t alpha_at = read.index();
    test.alpha = optional_number_at(args, alpha_at, ctx).value_or(0.05);
    // The k families short-circuit here, so an argument after their alpha is not examined.
    test.two_sided = has_whole_parameter(p.kind) || is_two_sided(args, alpha_at + 1, ctx);
    switch (p.solve) {
    case Solve::Power: return power_result(test);
    case Solve::SampleSize: return power_n_result(test, target);
    case Solve::Effect: return power_effect_result(test, target);
    }
    return DispatchOutcome::failure("#NAME?");
}

DispatchOutcome number_answer(double x) { return DispatchOutcome::answer(vm::number_to_text(x)); }

// Numbers of the single argument i, which may yield several. args[i] must exist, so callers check
// the argument count first.
std::vector<double> power_effect_numbers_of(const std::vector<CallArg>& args, std::size_t i, const EvalContext& ctx) {
    return arg_numbers(std::span<const CallArg>(&args[i], 1), ctx);
}

// COHEN.H, COHEN.F.ETA, COHEN.F2 and FISHER.Z: numbers in, one number out.
template <class F>
DispatchOutcome conversion(const std::vector<CallArg>& args, const EvalContext& ctx, std::size_t arity, F&& f) {
    // With arity 1 the second slot stays 0 and is passed to a lambda that ignores it. Arity must
    // not exceed 2.
    double x[2] = {0, 0};
    for (std::size_t i = 0; i < arity; ++i) {
        auto r = number_argument_at(args, i, ctx);
        if (auto* e = std::get_if<std::string>(&r)) return DispatchOutcome::failure(std::move(*e));
        x[i] = std::get<double>(r);
    }
    return number_answer(f(x[0], x[1]));
}

// None means the name is not one of these conversions. A recognised name gives an answer or a
// failure, so a bad argument is not mistaken for an unknown name.
std::optional<DispatchOutcome> effect_size(std::string_view name, const std::vector<CallArg>& args,
                                           const EvalContext& ctx) {
    if (name == "COHEN.D") {
        if (args.size() < 2) return DispatchOutcome::failure("#ARG!");
        const auto d = power::cohen_d_pooled(power_effect_numbers_of(args, 0, ctx), power_effect_numbers_of(args, 1, ctx));
        return d ? number_answer(*d) : DispatchOutcome::failure("#DIV/0!");
    }
    if (name == "COHEN.D.PAIRED") {
        if (args.empty()) return DispatchOutcome::failure("#ARG!");
        // All arguments together form one sample; no pairing is done here.
        const auto d = power::cohen_d_one_sample(arg_numbers(args, ctx));
        return d ? number_answer(*d) : DispatchOutcome::failure("#DIV/0!");
    }
    if (name == "COHEN.W") {
        if (args.size() < 2) return DispatchOutcome::failure("#ARG!");
        const auto w = power::cohen_w(power_effect_numbers_of(args, 0, ctx), power_effect_numbers_of(args, 1, ctx));
        return w ? number_answer(*w) : DispatchOutcome::failure("#NUM!");
    }
    if (name == "COHEN.H") {
        return conversion(args, ctx, 2, [](double p1, double p2) {
            // For 0.5 and 0.25 this is pi/2 - pi/3, about 0.524. A proportion outside [0, 1] makes
            // the root or the arcsine NaN.
            return 2 * std::asin(std::sqrt(p1)) - 2 * std::asin(std::sqrt(p2));
        });
    }
    if (name == "COHEN.F.ETA") {
        // 0.2 gives sqrt(0.2 / 0.8) = 0.5. A value of 1 divides by zero, and one above 1 takes the
        // root of a negative number.
        return conversion(args, ctx, 1, [](double eta2, double) { return std::sqrt(eta2 / (1 - eta2)); });
    }
    if (name == "COHEN.F2") {
        return conversion(args, ctx, 1, [](double r2, double) { return r2 / (1 - r2); });
    }
    if (name == "FISHER.Z") {
        // atanh is odd: taken on |r|, whose log1p argument is positive, a
        // negative r near -1 keeps the digits that 1 + 2r / (1 - r) rounds
        // away (FISHER.Z(-0.9999999) was off in its 10th digit).
        return conversion(args, ctx, 1, [](double r, double) {
            const double a = std::fabs(r);
            // For r = -0.5, a is 0.5, log1p(2) is about 1.0986, and half of it with the sign
            // restored is -0.5493. |r| = 1 gives an infinity and |r| > 1 a NaN.
            return std::copysign(0.5 * std::log1p(2 * a / (1 - a)), r);
        });
    }
    return std::nullopt;
}

}  // namespace

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (name.starts_with("POWER.")) {
        for (const PowerName& p : kPowerNames) {
            if (p.name == name) return power_call(p, args, ctx);
        }
        return DispatchOutcome::failure("#NAME?");
    }
    // Names outside the family leave before any argument is read.
    if (!name.starts_with("COHEN.") && name != "FISHER.Z") return DispatchOutcome::not_handled();
    if (auto r = effect_size(name, args, ctx)) return std::move(*r);
    return DispatchOutcome::not_handled();
}

}  // namespace functions::power_effect
