// A cell's formula as the worksheet stores it: lambdas reprinted with their
// parameters and names under "_xlpm.", the array marks and "=" taken off,
// and the future-function prefixes added unless the text has them already.
#pragma once

#include <string>
#include <string_view>

#include "formula/expr.h"
#include "platform/xlsx/worksheet.h"

namespace projectdef {

// Puts "_xlpm." before every lambda parameter and every name reference of
// the tree; true when the tree holds a lambda.
bool prefix_lambda_names(formula::Expr& expr);

// A formula text without its "=" and the braces of an array mark
// ("{=...}"), the braces of an array constant kept.
std::string_view without_formula_marks(std::string_view text);

// The formula of a stored text starting with "=".
xlsx::Formula worksheet_formula(std::string_view stored);

// Whether a text is a SPARKLINE(...) formula: after blanks, "=", blanks, the
// word sparkline in any letter case, blanks and "(".
bool is_sparkline_formula(std::string_view text);

}  // namespace projectdef
