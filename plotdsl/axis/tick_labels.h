// The label texts of numeric ticks: the default label and the named label
// formats of a scale's `labels_format` ("si", "comma", "dollar", "percent",
// "compact", "scientific", "compact_dollar"). Pure functions of one value.
#pragma once

#include <string>
#include <string_view>

namespace plotdsl {

// 0; T, B, M above 1e12, 1e9, 1e6; K from 10000 (5000 stays 5000); an
// exponent form below 0.001 (1.20e-4); whole values as integers; otherwise
// up to four decimals (2.3457). NaN reads NaN, infinities inf T.
// `extra_decimals` more digits after the point in each form (the axis asks
// for them when neighbouring ticks would read alike).
std::string default_tick_label(double v, int extra_decimals = 0);

// The named format, matched exactly; any other name gives the plain number
// label (1234, 1.50). Non-finite values read "—" in every named format.
// `extra_decimals` more digits after the point in each form that has
// decimals (whole numbers, exponents and the "si" and default labels'
// trimmed forms keep theirs), for an axis whose neighbouring ticks would
// otherwise read alike.
std::string format_tick_label(std::string_view format, double v, int extra_decimals = 0);

// 1.0K, 2.5M, 3.0B; below 1000 the plain number label.
std::string compact_label(double v, int extra_decimals = 0);
// $1.0K ... ; below 1000 "$" and the plain label of |v| (-$12.50, $40).
std::string compact_dollar_label(double v, int extra_decimals = 0);

// "—" when not finite; a whole value (within 1e-9) as an integer; otherwise
// two decimals (12.5 gives 12.50).
std::string plain_number_label(double x, int extra_decimals = 0);

}  // namespace plotdsl
