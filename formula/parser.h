// The formula parser: a recursive descent over the tokens of a formula text
// that builds its Expr tree, with six precedence levels, whole columns,
// sheet-qualified references, calls with range arguments and LAMBDA with
// lexically scoped parameters.
#pragma once

#include <string_view>

#include "formula/expr.h"
#include "formula/tokenizer.h"

namespace formula {

// Deepest nesting the parser accepts: each operand of a product, of a unary
// sign and of an exponent counts one level, so this caps parentheses and
// unary chains at about this many levels (long flat sums are unlimited).
inline constexpr int kMaxNestingDepth = 256;

// The text after a formula's leading "=" as a syntax tree. Every token must
// belong to the expression: anything left over after it is an error
// ("Unexpected token: Some(...)").
ParseResult<Expr> parse(std::string_view text);

// As parse, on a token list the caller already has.
ParseResult<Expr> parse_tokens(const std::vector<Token>& tokens);

}  // namespace formula
