// What a cell text reads as where a sheet's texts are added up (the
// footer's Sum and Avg): a plain decimal number, or a mark for the empty
// text, for a formula and for any other text. The cell store keeps this
// reading beside every text it interns, so that a scan over many cells reads
// one double a cell instead of the text.
#pragma once

#include <limits>
#include <optional>
#include <string_view>

namespace sheetcore {

// The text, trimmed of ASCII white space and of one leading "+", as a plain
// decimal number: digits, signs, a point and an exponent only, read whole;
// only finite values ("1,000", "0x10", "inf", "1e999" and "" are none).
std::optional<double> parse_plain_number(std::string_view text);

// The readings that are no number; every number read is finite, so the two
// infinities are free to mark the empty text and a formula.
inline constexpr double kEmptyTextReading = std::numeric_limits<double>::infinity();
inline constexpr double kFormulaTextReading = -std::numeric_limits<double>::infinity();

// kEmptyTextReading for "", kFormulaTextReading for a text beginning with
// "=", else the number parse_plain_number reads, NaN when it reads none.
double text_number_reading(std::string_view text);

}  // namespace sheetcore
