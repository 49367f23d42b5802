// Short builders for expected syntax trees in the formula tests.
#pragma once

#include <string>
#include <vector>

#include "formula/expr.h"

namespace formula::testing {

inline Expr num(double v) { return Expr::Number{v}; }
inline Expr str(std::string s) { return Expr::Str{std::move(s)}; }
inline Expr boolean(bool b) { return Expr::Bool{b}; }
// Indices count from zero and the column flag comes first: cell(2, 1, true) is $B3.
inline Expr cell(std::uint64_t row, std::uint64_t col, bool col_abs = false, bool row_abs = false) {
    return Expr::CellRef{row, col, col_abs, row_abs};
}
// Corners are zero-based and both included, so range(0, 0, 1, 1) is A1:B2. As a call argument this
// is a range expression, which the text writer puts in parentheses; arg_range builds the bare
// form.
inline Expr range(std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1) {
    return Expr::Range{r0, c0, r1, c1};
}
inline Expr sheet_cell(std::string sheet, std::uint64_t row, std::uint64_t col, bool col_abs = false,
                       bool row_abs = false) {
    return Expr::SheetCell{std::move(sheet), row, col, col_abs, row_abs};
}
inline Expr sheet_range(std::string sheet, std::uint64_t r0, std::uint64_t c0, std::uint64_t r1,
                        std::uint64_t c1) {
    return Expr::SheetRange{std::move(sheet), r0, c0, r1, c1};
}
inline Expr column(std::uint64_t col) { return Expr::Column{col}; }
inline Expr name(std::string text) { return Expr::Name{std::move(text)}; }
// The operands are taken by value and moved into the node, so nested calls build a tree without
// copying the subtrees.
inline Expr bin(char op, Expr l, Expr r) { return make_binary(op, std::move(l), std::move(r)); }
inline Expr cmp(std::string op, Expr l, Expr r) { return make_compare(std::move(op), std::move(l), std::move(r)); }
inline Expr neg(Expr e) { return make_neg(std::move(e)); }
inline Expr pct(Expr e) { return make_percent(std::move(e)); }
inline Expr lambda(std::vector<std::string> params, Expr body) {
    return make_lambda(std::move(params), std::move(body));
}

// Call arguments: expressions convert implicitly; ranges need a builder.
inline CallArg arg_range(std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1) {
    return CallArg::Range{r0, c0, r1, c1};
}
inline CallArg arg_sheet_range(std::string sheet, std::uint64_t r0, std::uint64_t c0, std::uint64_t r1,
                               std::uint64_t c1) {
    return CallArg::SheetRange{std::move(sheet), r0, c0, r1, c1};
}
// A whole column passed bare, as in SUM(C:C) for col 2.
inline CallArg arg_column(std::uint64_t col) { return CallArg::Column{col}; }

// Accepts expressions and CallArg values mixed in one call. The fold runs left to right, which
// keeps the argument order, and with no arguments the list stays empty.
template <class... A>
Expr call(std::string name, A&&... args) {
    std::vector<CallArg> list;
    (list.push_back(CallArg(std::forward<A>(args))), ...);
    return make_call(std::move(name), std::move(list));
}

}  // namespace formula::testing
