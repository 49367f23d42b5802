// EPI.* by name: the suffix of the bounds, the counts and the level.
#include "formula-vm/functions/epi.h"

#include "formula-vm/functions/stat_args.h"

namespace functions::epi {
namespace {

// Turns a call such as EPI.RR.LO into one computation on a 2x2 table. The entry function splits a
// bound suffix off the name, looks the rest up in kStems and hands that row's function pointer to
// table_measure. The counts are read before the level, so a bad count is reported ahead of a bad
// level. The measure yields estimate and bounds together, and the suffix only selects which one is
// returned. A name that matches no row is declined, which lets the dispatcher ask the next family.
struct Stem {
    std::string_view name;
    Measure measure;  // none: the number needed to treat
};

// A measure with the common signature of four counts and a critical value needs only a row here;
// the null pointer sends EPI.NNT to its own branch in entry.
constexpr Stem kStems[] = {
    {"EPI.OR", biostat::epi_odds_ratio},       {"EPI.RR", biostat::epi_relative_risk},
    {"EPI.RD", biostat::epi_risk_difference},  {"EPI.NNT", nullptr},
    {"EPI.SENS", biostat::epi_sensitivity},    {"EPI.SPEC", biostat::epi_specificity},
    {"EPI.PPV", biostat::epi_ppv},             {"EPI.NPV", biostat::epi_npv},
    {"EPI.LR.POS", biostat::epi_lr_positive},  {"EPI.LR.NEG", biostat::epi_lr_negative},
};

DispatchOutcome fail(std::string text) { return DispatchOutcome::failure(std::move(text)); }

}  // namespace

std::variant<Counts, std::string> table_counts(const std::vector<CallArg>& args, const EvalContext& ctx) {
    double v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        auto x = number_argument_at(args, i, ctx);
        if (auto* e = std::get_if<std::string>(&x)) return std::move(*e);
        v[i] = std::get<double>(x);
    }
    return Counts{v[0], v[1], v[2], v[3]};
}

std::variant<double, std::string> level_z(const std::vector<CallArg>& args, const EvalContext& ctx) {
    double level = 0.95;
    if (args.size() >= 5) {
        auto x = number_argument_at(args, 4, ctx);
        if (auto* e = std::get_if<std::string>(&x)) return std::move(*e);
        level = std::get<double>(x);
    }
    // The range test is negated so that a NaN level fails as well. The level is a fraction: 0.9
    // passes, while 90 ends here, as do 0 and 1.
    if (!(level > 0 && level < 1)) return std::string("#NUM!");
    return critical_z(level);
}

DispatchOutcome pick_component(const biostat::EpiEstimate& result, Component component) {
    switch (component) {
    case Component::Lower: return number_outcome(result.lower);
    case Component::Upper: return number_outcome(result.upper);
    default: return number_outcome(result.estimate);
    }
}

DispatchOutcome table_measure(const std::vector<CallArg>& args, const EvalContext& ctx, Component component,
                              Measure measure) {
    auto counts = table_counts(args, ctx);
    if (auto* e = std::get_if<std::string>(&counts)) return fail(*e);
    auto z = level_z(args, ctx);
    if (auto* e = std::get_if<std::string>(&z)) return fail(*e);
    const Counts& c = std::get<Counts>(counts);
    auto r = measure(c.a, c.b, c.c, c.d, std::get<double>(z));
    if (!r) return fail("#NUM!");
    return pick_component(*r, component);
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (name.size() <= 2) return DispatchOutcome::not_handled();
    Component component = Component::Estimate;
    std::string_view stem = name;
    // Both suffixes are three characters long, so EPI.LR.POS.HI leaves the stem EPI.LR.POS with
    // the upper bound selected.
    if (name.ends_with(".LO") || name.ends_with(".HI")) {
        component = name.ends_with(".LO") ? Component::Lower : Component::Upper;
        stem = name.substr(0, name.size() - 3);
        if (stem.size() <= 3) return DispatchOutcome::not_handled();
    } else if (name.size() < 4) {
        return DispatchOutcome::not_handled();
    }
    if (!stem.starts_with("EPI.")) return DispatchOutcome::not_handled();
    for (const Stem& s : kStems) {
        // The comparison is exact and case-sensitive; it works for names typed in lower case
        // because the dispatcher passes them on in upper case.
        if (s.name != stem) continue;
        if (s.measure != nullptr) return table_measure(args, ctx, component, s.measure);
        // The number needed to treat has no interval and reads no level: a
        // fifth argument is ignored.
        if (component != Component::Estimate) return DispatchOutcome::not_handled();
        auto counts = table_counts(args, ctx);
        if (auto* e = std::get_if<std::string>(&counts)) return fail(*e);
        const Counts& c = std::get<Counts>(counts);
        auto nnt = biostat::epi_nnt(c.a, c.b, c.c, c.d);
        if (!nnt) return fail("#NUM!");
        return number_outcome(*nnt);
    }
    return DispatchOutcome::not_handled();
}

}  // namespace functions::epi
