// Recognizes a formula that is one call of an array-valued function (its
// result fills a block from the anchor down and right) and turns it into the
// call record its evaluator takes. Only a call that spans the whole trimmed
// formula is taken: =SORT(A1:A9)+1 is an ordinary formula, since dropping
// the "+1" would show a wrong result.
#pragma once

#include "datatable/recalc/grid_sampling.h"
#include "formula/expr.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

// The recognised call: the argument rules' record plus the lambda and curve
// variants, with the whole formula text.
using ArrayFunctionCall = GridFormulaSpec;

// True for the names of the array-valued functions taken by name.
bool is_array_function_name(std::string_view upper_name);

// The argument texts of `=NAME(...)` cut at top-level commas, each trimmed,
// with the upper-case name; double-quoted literals are skipped both when
// matching the parentheses and when splitting. None when the text is not
// one call spanning the whole trimmed formula.
struct CallPieces {
    std::string name;
    std::vector<std::string> args;
};
std::optional<CallPieces> split_call_text(std::string_view text);

// An argument list's text cut at the commas outside double-quoted literals
// and parentheses, each piece trimmed; an empty text is one empty piece.
std::vector<std::string> split_top_level_args(std::string_view args);

std::optional<ArrayFunctionCall> recognize_array_call(std::string_view text);

// MAP, BYROW, BYCOL or SCAN with a lambda last, from its call already
// parsed (inside another lambda's body, where the outer parameters are
// names); `text` is the call's formula text. None for any other call.
std::optional<ArrayFunctionCall> recognize_lambda_call(const formula::Expr::Call& call, std::string text);

}  // namespace datatable
