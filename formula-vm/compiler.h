// The formula compiler: parses a formula, folds its constant sub-expressions,
// and emits a Program for the stack machine, with IF, AND and OR as jumps and
// calls of the native table as CallNative. Formulas the machine cannot run
// (LAMBDA, names, functions outside the table) are flagged for the general
// path.
#pragma once

#include "formula-vm/native.h"
#include "formula-vm/program.h"
#include "formula/expr.h"

#include <cassert>
#include <string_view>
#include <utility>
#include <variant>

namespace formula {

// A Program, or the parse failure (FormulaError::Parse with the parser's
// message).
class [[nodiscard]] CompileResult {
public:
    CompileResult(vm::Program program) : state_(std::in_place_index<0>, std::move(program)) {}
    CompileResult(vm::FormulaError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    vm::Program& value() & { assert(ok()); return std::get<0>(state_); }
    const vm::Program& value() const& { assert(ok()); return std::get<0>(state_); }
    vm::Program&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    const vm::Program& operator*() const& { return value(); }
    const vm::Program* operator->() const { return &value(); }
    const vm::FormulaError& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<vm::Program, vm::FormulaError> state_;
};

// Compiles the text after a formula's leading "=".
CompileResult compile(std::string_view text);

// Folds constant sub-expressions in place: literal arithmetic, comparisons,
// concatenation, IF/AND/OR with literal conditions and SUM, PRODUCT, MIN,
// MAX, AVERAGE of literal arguments.
void fold_constants(Expr& expr);

// Appends the code of one expression or call argument to the program.
void emit(const Expr& expr, vm::Program& program);
void emit_arg(const CallArg& arg, vm::Program& program);

// IF(c, t[, e]) and AND/OR(x1, ...) as jumps. An error condition makes the
// whole call yield that error, as its one slot.
void emit_if(const std::vector<CallArg>& args, vm::Program& program);
void emit_and_or(bool is_and, const std::vector<CallArg>& args, vm::Program& program);

// True when the tree holds a LAMBDA, a name, or array arithmetic inside a
// call's argument: a range or column in an expression (=SUM(A1:A5*2)) or
// given to an element-wise function (=MAX(ABS(A:A))).
bool ast_needs_general_path(const Expr& expr);

}  // namespace formula
