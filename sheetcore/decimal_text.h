// Decimal number texts both ways: the reader every coercion of typed text
// uses, and the shortest text that reads back as the same double, written
// positionally (never with an exponent), as results, sparkline payloads and
// validation messages show numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sheetcore {

// Reads the whole text as a decimal floating-point number: optional sign,
// digits with an optional fraction (either side of the point may be empty but
// not both), optional exponent, or the words inf, infinity and nan in any
// letter case (with an optional sign). Nothing else, no white space.
// Magnitudes beyond the double range read as infinity or zero.
std::optional<double> parse_decimal(std::string_view text);

// The shortest decimal digits that read back as `x`, written out in full
// ("0.001", "100", "-3", "100000000000000000000"); "inf", "-inf" and "NaN"
// for the non-finite values.
std::string shortest_decimal(double x);

// An integral magnitude below 10^15 as an integer, anything else as
// shortest_decimal: the plain writing of a number for messages and labels.
std::string plain_number_text(double x);

}  // namespace sheetcore
