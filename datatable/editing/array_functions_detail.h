// The array functions' procedures beyond reshaping, shared by their
// sources: the generated and statistical tables, and the lambda functions.
#pragma once

#include "datatable/editing/array_functions.h"
#include "formula-vm/functions/eval.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace datatable {
struct FormulaConnection;
}

namespace datatable::array_detail {

// SEQUENCE, RANDARRAY, SOFTMAX, the survival curves and BAYES.BETA.CURVE,
// their ranges and formula arguments read through `in`: the sheet's when a
// block is drawn, the general path's when the call is another call's
// argument (=SUM(SOFTMAX(A1:A5))). RANDARRAY draws on `connection` when one
// is given, else on the formula functions' connection of this thread.
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::Sequence& call);
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::RandArray& call,
                           const std::shared_ptr<const FormulaConnection>& connection);
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::Softmax& call);
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::SurvCurve& call);
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::SurvCumHaz& call);
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::SurvCif& call);
GridOutcome eval_generated(const ArrayInputs& in, const grid_spec::BayesBetaCurve& call);

// A size or number argument written as a formula, evaluated: its number or
// the text the block shows instead (as evaluated_arg answers).
using ArgEvaluator = std::function<std::variant<double, std::string>(const std::string& formula)>;

// SEQUENCE's block with its formula arguments read through `evaluate`: the
// sheet's when a block is drawn, the general path's when the call is another
// call's argument (=SUM(SEQUENCE(A1))).
GridOutcome sequence_grid(const grid_spec::Sequence& call, const ArgEvaluator& evaluate);

// A size or number argument written as a formula (=SEQUENCE(A1)), evaluated
// against the sheet: its number (a blank reads as 0), or the text the block
// shows instead (the formula's error, "#VALUE!" for a result that is no
// number).
std::variant<double, std::string> evaluated_arg(DataTable& sheet, const std::string& formula);

// MAP, BYROW, BYCOL and SCAN over the sheet, and over the general path's
// context when the call is another call's argument (=SUM(MAP(...))). Over
// the sheet with `spilled`, for a block that spills the results as they
// are, a text answer is written as spilled_text_of writes it.
GridOutcome eval_lambda(DataTable& sheet, const grid_spec::LambdaCall& call, bool spilled);
GridOutcome eval_lambda(const functions::EvalContext& ctx, const grid_spec::LambdaCall& call);

}  // namespace datatable::array_detail
