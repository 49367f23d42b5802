// Error texts of the general path and the display text of the engine's
// structured error: the shared failure results ("#VALUE!", "#NUM!",
// "#ARG!") that the function families return, and the text form of a
// vm::FormulaError as the formula setter shows it.
#pragma once

#include "formula-vm/functions/eval.h"
#include "formula-vm/native.h"

#include <string>

namespace functions {

// Failure "#VALUE!": an argument value the function cannot use.
inline EvalResult value_error() { return EvalResult::err("#VALUE!"); }
// Failure "#NUM!": a result or step outside what can be represented.
inline EvalResult num_error() { return EvalResult::err("#NUM!"); }
// Failure "#ARG!": a missing argument or one in a form the function does
// not take.
inline EvalResult arg_error() { return EvalResult::err("#ARG!"); }

// The display text of an engine error: the bare literal for the kinds
// without a message; "#NAME?: ", "#VALUE!: ", "#NUM!: " or "#PARSE!: "
// followed by the stored message (an empty message keeps the trailing
// blank); the message alone for Other.
std::string error_display(const vm::FormulaError& error);

}  // namespace functions
