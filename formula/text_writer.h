// Writes syntax trees back as formula text. Operator nodes come out fully
// parenthesised; trees too deep for that form to parse back within the
// nesting limit come out with only the parentheses their shape needs.
#pragma once

#include <string>
#include <string_view>

#include "formula/expr.h"

namespace formula {

// Appends the formula text of expr (without a leading "=").
void append_formula_text(std::string& out, const Expr& expr);

// Appends the formula text of one call argument.
void append_call_arg_text(std::string& out, const CallArg& arg);

// The number as the tree writer prints it: integral values below 10^16 in
// full, others in their shortest positional form.
std::string expr_number_text(double value);

// A sheet name as written before "!": the name itself when it reads back as
// a single identifier (Sheet1, T_2, LOG10), otherwise in single quotes with
// each quote doubled ('My Sheet', 'Bob''s', '').
void append_sheet_name(std::string& out, std::string_view sheet);
bool is_bare_sheet_name(std::string_view sheet);

}  // namespace formula
