// SURV.* by name: argument positions, the step lookup on the curves and the
// result texts.
#include "formula-vm/functions/survival_family.h"

#include "biostat/cox.h"
#include "biostat/cuminc.h"
#include "biostat/logrank.h"
#include "formula-vm/functions/stat_args.h"
#include "formula-vm/functions/survival.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>

namespace functions::survival {
namespace {

// How the enumerators are grouped matters to entry(): it names those that work on one cohort or on
// competing causes and sends the remaining six to group_function. A new enumerator without a case
// there would end in that default too, and come back as a hazard ratio.
enum class Fn : std::uint8_t {
    At, AtLower, AtUpper, Median, Quantile, AtRisk, RestrictedMean, LogRankP, LogRankChiSq,
    HazardRatio, HazardLower, HazardUpper, HazardP, IncidenceAt,
};

struct SurvivalFamilyName {
    std::string_view name;
    Fn fn;
};

// entry() compares these names byte for byte and takes the first match, so a name must arrive in
// exactly this spelling. An alias is a second row with the same Fn and needs no further code.
constexpr SurvivalFamilyName kSurvivalFamilyNames[] = {
    {"SURV.AT", Fn::At},
    {"KM.SURV", Fn::At},
    {"SURV.AT.LO", Fn::AtLower},
    {"SURV.AT.HI", Fn::AtUpper},
    {"SURV.MEDIAN", Fn::Median},
    {"KM.MEDIAN", Fn::Median},
    {"SURV.QUANTILE", Fn::Quantile},
    {"SURV.NRISK", Fn::AtRisk},
    {"SURV.RMST", Fn::RestrictedMean},
    {"SURV.LOGRANK.P", Fn::LogRankP},
    {"LOGRANK.P", Fn::LogRankP},
    {"SURV.LOGRANK.CHISQ", Fn::LogRankChiSq},
    {"LOGRANK.CHISQ", Fn::LogRankChiSq},
    {"SURV.HR", Fn::HazardRatio},
    {"COX.HR", Fn::HazardRatio},
    {"SURV.HR.LO", Fn::HazardLower},
    {"SURV.HR.HI", Fn::HazardUpper},
    {"SURV.HR.P", Fn::HazardP},
    {"SURV.CIF.AT", Fn::IncidenceAt},
};

// The group column of the single-cohort functions: the pair (g, g + 1) is
// read from g + 2 arguments on.
constexpr std::size_t kGroupAt = 3;
// The median takes no number after the two columns, so its group pair sits at 2 and 3, one place
// earlier than for the functions that read a number at 2.
constexpr std::size_t kMedianGroupAt = 2;

using Curve = std::vector<biostat::KmPoint>;

DispatchOutcome survival_family_fail(std::string text) { return DispatchOutcome::failure(std::move(text)); }

// The last point at or before t; none before the first point.
template <class Point>
const Point* step_at(const std::vector<Point>& curve, double t) {
    // The result points into the curve, so the caller has to keep that curve alive while using it.
    const Point* found = nullptr;
    for (const Point& p : curve) {
        // Stopping at the first later point relies on ascending times: with points at 2, 5 and 9,
        // t = 6 gives the one at 5. A NaN t fails the comparison at once and finds none.
        if (!(p.time <= t)) break;
        found = &p;
    }
    return found;
}

// Rows of one cohort and their Kaplan-Meier curve, or the failure text.
std::variant<std::pair<SurvivalRows, Curve>, std::string> cohort(const std::vector<CallArg>& args, std::size_t g,
                                                                  const EvalContext& ctx) {
    auto rows = survival_rows(args, g, ctx);
    if (auto* e = std::get_if<std::string>(&rows)) return std::move(*e);
    auto& r = std::get<SurvivalRows>(rows);
    // The flags are passed as a view of r's storage, so the curve has to be computed before r is
    // moved into the result.
    auto curve = km_curve(r.times, r.events.span());
    if (auto* e = std::get_if<std::string>(&curve)) return std::move(*e);
    return std::make_pair(std::move(r), std::move(std::get<Curve>(curve)));
}

// Survival at t, or one bound of its interval at the level.
DispatchOutcome survival_at(Fn fn, const std::vector<CallArg>& args, const EvalContext& ctx) {
    // t is read before the level and the rows, so its error is the one reported when several
    // arguments are bad.
    const auto t = number_argument_at(args, 2, ctx);
    if (auto* e = std::get_if<std::string>(&t)) return survival_family_fail(*e);
    double level = 0.95;
    if (fn != Fn::At) {
        // The level follows t when there is no group pair (4 arguments) and
        // the pair when there is one (6 arguments); otherwise it is 0.95.
        std::optional<std::size_t> at;
        // Four arguments are times, events, t and level; the rows are then unfiltered, since a
        // group pair at 3 needs five. With six the pair takes 3 and 4 and the level moves to 5.
        // Five arguments are a pair without a level.
        if (args.size() == 4) at = 3;
        if (args.size() == 6) at = 5;
        if (at) {
            const auto l = number_argument_at(args, *at, ctx);
            if (auto* e = std::get_if<std::string>(&l)) return survival_family_fail(*e);
            level = std::get<double>(l);
        }
        // Written as a negation so that a NaN level is refused as well; 0 and 1 themselves are
        // refused too.
        if (!(level > 0 && level < 1)) return survival_family_fail("#NUM!");
    }
    auto data = cohort(args, kGroupAt, ctx);
    if (auto* e = std::get_if<std::string>(&data)) return survival_family_fail(*e);
    const Curve& curve = std::get<0>(data).second;
    const double at_t = std::get<double>(t);
    const biostat::KmPoint* step = step_at(curve, at_t);
    if (fn == Fn::At) return number_outcome(step ? step->survival : 1.0);
    double lower = 1, upper = 1;
    // At 0.95 the bounds stored in the curve point are used as they are; other levels are worked
    // out anew from the curve. The tolerance lets a level that is off by rounding still count as
    // 0.95. Before the first point both bounds stay 1.
    if (std::fabs(level - 0.95) < 1e-12) {
        if (step) {
            lower = step->ci_lower;
            upper = step->ci_upper;
        }
    } else {
        std::tie(lower, upper) = survival_interval(curve, at_t, level);
    }
    return number_outcome(fn == Fn::AtLower ? lower : upper);
}

// The product-limit survival of a step is a product of factors 1 - d/n,
// each rounded; a step whose survival is p in exact arithmetic can land a
// few ulps above it. Within this relative margin it has reached p.
constexpr double kReachedMargin = 1e-10;

// The first time at which survival has fallen to p or below.
DispatchOutcome time_reaching(const Curve& curve, double p) {
    // p is the share still surviving, not the share that has had the event. With survival 0.8,
    // 0.6, 0.4 and p = 0.5 the answer is the time of the third step. At p = 0 the margin vanishes
    // and survival must be 0 itself.
    for (const biostat::KmPoint& step : curve) {
        if (step.survival <= p + p * kReachedMargin) return number_outcome(step.time);
    }
    // The curve can end above p, for example when many rows are censored; then there is no such
    // time to report.
    return survival_family_fail("#N/A");
}

DispatchOutcome cohort_function(Fn fn, const std::vector<CallArg>& args, const EvalContext& ctx) {
    // The median has to branch off before argument 2 is read as a number, because for it that
    // argument is the group column.
    if (fn == Fn::Median) {
        auto data = cohort(args, kMedianGroupAt, ctx);
        if (auto* e = std::get_if<std::string>(&data)) return survival_family_fail(*e);
        return time_reaching(std::get<0>(data).second, 0.5);
    }
    const auto x = number_argument_at(args, 2, ctx);
    if (auto* e = std::get_if<std::string>(&x)) return survival_family_fail(*e);
    const double v = std::get<double>(x);
    // Both ends are allowed here, while the restricted mean below needs a limit above 0. The
    // negated tests turn NaN away in both.
    if (fn == Fn::Quantile && !(v >= 0 && v <= 1)) return survival_family_fail("#NUM!");
    if (fn == Fn::RestrictedMean && !(v > 0)) return survival_family_fail("#NUM!");
    // The number at risk is counted from the rows alone, so it does not depend on the estimator
    // accepting them. A row whose time equals v still counts: times 2, 5, 5, 9 with v = 5 give 3.
    if (fn == Fn::AtRisk) {
        auto rows = survival_rows(args, kGroupAt, ctx);
        if (auto* e = std::get_if<std::string>(&rows)) return survival_family_fail(*e);
        const auto& times = std::get<SurvivalRows>(rows).times;
        return number_outcome(static_cast<double>(std::count_if(times.begin(), times.end(),
                                                                [v](double t) { return t >= v; })));
    }
    auto data = cohort(args, kGroupAt, ctx);
    if (auto* e = std::get_if<std::string>(&data)) return survival_family_fail(*e);
    const Curve& curve = std::get<0>(data).second;
    if (fn == Fn::Quantile) return time_reaching(curve, v);
    return number_outcome(restricted_mean(curve, v));
}

DispatchOutcome group_function(Fn fn, const std::vector<CallArg>& args, const EvalContext& ctx) {
    auto rows = grouped_survival_rows(args, ctx);
    if (auto* e = std::get_if<std::string>(&rows)) return survival_family_fail(*e);
    const GroupedRows& r = std::get<GroupedRows>(rows);
    // The log-rank test takes two groups or more, so it is answered before the check for exactly
    // two that the hazard ratio needs.
    if (fn == Fn::LogRankP || fn == Fn::LogRankChiSq) {
        auto test = biostat::logrank_test(r.times, r.events.span(), r.groups);
        if (!test) return survival_family_fail("#NUM!");
        return number_outcome(fn == Fn::LogRankP ? test->p_value : test->chi_sq);
    }
    // The group that appears first is the reference: its index 0 is the
    // smaller label of the fit.
    if (r.group_count != 2) return survival_family_fail("#NUM!");
    auto fit = biostat::cox_two_group(r.times, r.events.span(), r.groups);
    if (!fit) return survival_family_fail("#NUM!");
    switch (fn) {
    case Fn::HazardLower: return number_outcome(fit->ci_lower);
    case Fn::HazardUpper: return number_outcome(fit->ci_upper);
    case Fn::HazardP: return number_outcome(fit->p_value);
    // Only HazardRatio gets here, as the log-rank functions have already returned.
    default: return number_outcome(fit->hazard_ratio);
    }
}

// The arguments are times, cause codes, the cause asked for, t and then an optional group pair.
// The cause is judged before t is read, and both before the rows.
DispatchOutcome incidence_at(const std::vector<CallArg>& args, const EvalContext& ctx) {
    const auto cause = number_argument_at(args, 2, ctx);
    if (auto* e = std::get_if<std::string>(&cause)) return survival_family_fail(*e);
    const double c = std::get<double>(cause);
    // This tests the value before rounding, so 0.7 is refused although it would round to 1. It
    // also keeps out 0, the code for censored rows, and NaN.
    if (!(c >= 1)) return survival_family_fail("#NUM!");
    const auto t = number_argument_at(args, 3, ctx);
    if (auto* e = std::get_if<std::string>(&t)) return survival_family_fail(*e);
    auto rows = competing_risk_rows(args, ctx);
    if (auto* e = std::get_if<std::string>(&rows)) return survival_family_fail(*e);
    const CompetingRows& r = std::get<CompetingRows>(rows);
    const double rounded = std::round(c);
    // The cause is rounded and capped the way the row codes are, so both sides agree: 2.5 becomes
    // 3 in either place. The bound is 2^64, and converting a double that large to the integer type
    // would be undefined, hence the test first.
    const std::uint64_t code = rounded >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(rounded);
    auto curve = biostat::cuminc(r.times, r.causes, code);
    if (!curve) return survival_family_fail("#NUM!");
    const biostat::CifPoint* step = step_at(*curve, std::get<double>(t));
    // Before the first point nothing has happened yet, so incidence starts at 0 where survival
    // starts at 1.
    return number_outcome(step ? step->cif : 0.0);
}

}  // namespace

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    const SurvivalFamilyName* found = nullptr;
    for (const SurvivalFamilyName& n : kSurvivalFamilyNames) {
        if (n.name == name) {
            found = &n;
            break;
        }
    }
    // An unknown name is reported as not handled rather than as a failure, which keeps it apart
    // from a SURV call that went wrong.
    if (found == nullptr) return DispatchOutcome::not_handled();
    switch (found->fn) {
    case Fn::At:
    case Fn::AtLower:
    case Fn::AtUpper: return survival_at(found->fn, args, ctx);
    case Fn::Median:
    case Fn::Quantile:
    case Fn::AtRisk:
    case Fn::RestrictedMean: return cohort_function(found->fn, args, ctx);
    case Fn::IncidenceAt: return incidence_at(args, ctx);
    default: return group_function(found->fn, args, ctx);
    }
}

}  // namespace functions::survival
