// Number texts of the plot output, independent of locale: the shortest
// round-trip decimal in positional notation, fixed decimals and the exponent
// form, each correctly rounded from the binary value. Non-finite values read
// "NaN", "inf" and "-inf" in every form.
#pragma once

#include <string>

namespace plotdsl {

// The shortest decimal text that reads back as the same value, never with
// an exponent and without a fraction for whole values: 600, 12.5, 0.0000001,
// 1e21 as 1000000000000000000000; negative zero gives -0.
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);
std::string shortest_decimal(double value);

// Exactly `decimals` digits after the point, rounded from the exact binary
// value (ties to even): 12.5 with 2 gives 12.50.
void append_fixed(std::string& out, double value, int decimals);
std::string fixed_decimal(double value, int decimals);

// A mantissa with `decimals` digits after the point, "e" and the exponent
// without padding or plus sign: 0.00012 with 2 gives 1.20e-4.
std::string exponent_decimal(double value, int decimals);

}  // namespace plotdsl
