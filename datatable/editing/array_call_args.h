// An array function called as another function's argument on the general
// path (=SUM(UNIQUE(A1:A5)), =AVERAGE(FILTER(A1:A9, B1:B9="x"))), or array
// arithmetic there (=SUM(A1:A5*2)): the block it would spill, read through
// the evaluation's own context, so that the outer call's list readers take
// its texts as they take a range's.
#pragma once

#include "formula-vm/functions/eval.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace datatable {

// A source argument's node as the list readers take it: a range, another
// sheet's range, a whole column, or one cell as a range of one; none for
// anything else.
std::optional<formula::CallArg> nested_range_arg(const formula::Expr& e);

// An argument text parsed where the call stands: inside a lambda's body the
// parameters bound in `ctx` are names (the x of
// =MAP(A1:A3, LAMBDA(x, SUM(SEQUENCE(x))))). None when it does not parse.
std::optional<formula::Expr> parse_in_scope(std::string_view text, const functions::EvalContext& ctx);

// The block of a reshaping call (UNIQUE, SORT, SORTBY, FILTER, EXPAND,
// TAKE, DROP, VSTACK, HSTACK) or of SEQUENCE, row by row, or the error text
// its anchor would show; none for any other call. Reads only through `ctx`, so it runs
// on the recalculation's workers as the rest of the general path does.
std::optional<std::variant<functions::ArrayGrid, std::string>> general_array_call(const formula::Expr::Call& call,
                                                                                 const functions::EvalContext& ctx);

// The block of any expression argument on the general path: an array call
// as above, or arithmetic over ranges, whole columns and array calls
// (=SUM(A1:A5*2), =MAX(ABS(A:A)), =SUM(SEQUENCE(5)*2)) evaluated element by
// element, one column; arrays of two lengths give "#VALUE!". None for an
// aggregate's call and for an expression holding no array. The evaluation
// context's array source.
std::optional<std::variant<functions::ArrayGrid, std::string>> general_array_expr(const formula::Expr& expr,
                                                                                 const functions::EvalContext& ctx);

}  // namespace datatable
