// The epidemiology family of the general path (family 7): the measures of a
// 2x2 table given as four counts (odds ratio, relative risk, risk
// difference, number needed to treat, sensitivity, specificity, predictive
// values and likelihood ratios), each with ".LO" and ".HI" forms for the
// bounds at an optional level (0.95 by default). EPI.NNT has no bounds and
// reads no level.
#pragma once

#include "biostat/epi.h"
#include "formula-vm/functions/eval.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions::epi {

// Which part of a measure a name asks for.
enum class Component : std::uint8_t { Estimate = 0, Lower = 1, Upper = 2 };

using Measure = biostat::BiostatResult<biostat::EpiEstimate> (*)(double, double, double, double, double);

struct Counts {
    double a = 0, b = 0, c = 0, d = 0;
};

// Arguments 0 to 3 as numbers: the first "#ARG!" (missing) or "#VALUE!" (not
// a number) is the result.
std::variant<Counts, std::string> table_counts(const std::vector<CallArg>& args, const EvalContext& ctx);

// The critical value of argument 4's level (0.95 with fewer than 5
// arguments): "#VALUE!" when it is not a number, "#NUM!" outside (0, 1).
std::variant<double, std::string> level_z(const std::vector<CallArg>& args, const EvalContext& ctx);

// The selected component through number_to_text, "#NUM!" when it is not
// finite.
DispatchOutcome pick_component(const biostat::EpiEstimate& result, Component component);

// Counts, level and the measure; any failure of the measure is "#NUM!".
DispatchOutcome table_measure(const std::vector<CallArg>& args, const EvalContext& ctx, Component component,
                              Measure measure);

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx);

}  // namespace functions::epi
