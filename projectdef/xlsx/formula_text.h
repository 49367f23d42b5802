// A cell's formula as the worksheet stores it: lambdas reprinted with their
// parameters and names under "_xlpm.", the array marks and "=" taken off,
// and the future-function prefixes added unless the text has them already.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Sheets known by one name on their tabs and by another in the workbook (a
// worksheet name cannot hold every character a tab name can, nor be as
// long): each pair is (name in the formulas, name to write instead).
using SheetRenames = std::vector<std::pair<std::string, std::string>>;

// The formula text ("=...") with every sheet qualifier naming a sheet of
// `renames` (ASCII letter case aside) written with the other name, all at
// once, so that names trading places stay apart; anything else byte for
// byte.
std::string rename_sheets_in_formula(std::string_view text, const SheetRenames& renames);

// Whether a text is a SPARKLINE(...) formula: after blanks, "=", blanks, the
// word sparkline in any letter case, blanks and "(".
bool is_sparkline_formula(std::string_view text);

}  // namespace projectdef
