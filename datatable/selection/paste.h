// What pasted text becomes in a cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace datatable {

// A number written with grouping commas, currency signs, spaces, a leading
// minus (also U+2212) or accounting parentheses, as a plain decimal text:
// "$1,234.50" gives "1234.50", "(1,234)" gives "-1234". None for a text that
// already reads as a number and for anything that is not such a number.
std::optional<std::string> normalize_numeric_text(std::string_view text);

// Whether the whole text is a decimal floating-point literal (optional
// sign, digits, fraction, exponent) or "inf", "infinity" or "nan" in any
// case.
bool reads_as_double(std::string_view text);

}  // namespace datatable
