// Decimal rounding of ROUND, ROUNDUP, ROUNDDOWN, TRUNC, FLOOR, CEILING and
// MROUND, shared by the machine's natives and the by-name functions so that
// both paths give one answer.
//
// Each function scales x (x × f for a digits argument, x / m for a multiple)
// and then rounds the scaled value to an integer. The scaling magnifies the
// representation error of a typed decimal: 0.07 × 100 is 7.000000000000001 and
// 4.35 × 100 is 434.99999999999994, so a plain ceil or floor would answer 0.08
// and 4.34. The scaled value is therefore first snapped (`snap_scaled`) to the
// nearest integer, or to the nearest half where halves decide (ROUND, MROUND),
// when it lies within two spacings of doubles of it; a value further off is
// really past the boundary and is rounded as it stands. A factor of exactly 1
// scales nothing: x is then taken as it is, as INT and the one-argument FLOOR
// and TRUNC take it.
#pragma once

namespace vm {

// y snapped to the nearest multiple of `grid` (1 or 0.5) when |y − k| is at
// most twice the spacing of doubles at k; otherwise y unchanged. NaN and the
// infinities come back unchanged.
double snap_scaled(double y, double grid);

// The scale of a digits argument: x is multiplied by 10^digits, or, for a
// negative digits count, divided by the exact power 10^|digits|; multiplying
// by its rounded reciprocal instead leaves ROUND(123456, -5) at
// 99999.999999999985. `power` may be infinite for a count past 308.
struct DecimalScale {
    double power = 1;     // 10^|digits|
    bool divide = false;  // digits < 0
    int digits = 0;       // the digits count itself
};

// The scale of a digits argument: truncated toward zero and saturated to
// the signed 32-bit range (NaN is 0), the power 10^|digits| by repeated
// multiplication, infinite from 309 on.
DecimalScale decimal_scale(double digits);

// The digits functions return x unchanged when x has no digit left to round
// at the scale (the scaled value is at least 2^52 or overflows); a division
// by an infinite power gives NaN. Where the scaled value is so large that
// its doubles lie coarser than 2^-21 of the grid apart, the snap could take
// a genuine fraction for a half or a whole (12345678901234.5625 x 100 is
// ...456.25, within two spacings of ...456.5); there x is rounded on its
// shortest decimal text instead, digit by digit. So is every x at a digits
// count past ±22, where the power of ten is no longer exact.

// ROUND: copysign(round(|x × f|), x) / f, halves away from zero.
double round_half_away(double x, DecimalScale s);

// ROUNDUP: s × ceil(|x| × f) / f with s = copysign(1, x).
double round_away(double x, DecimalScale s);

// ROUNDDOWN and FLOOR with digits: s × floor(|x| × f) / f.
double round_toward_zero(double x, DecimalScale s);

// TRUNC with digits: trunc(x × f) / f.
double truncate_digits(double x, DecimalScale s);

// MROUND and CEILING land on the decimal multiple a typed m stands for:
// CEILING(0.21, 0.1) is the double nearest 0.3, not 3 × 0.1.

// MROUND: round(x / m) × m, halves away from zero (m ≠ 0).
double round_to_multiple(double x, double m);

// CEILING with a significance: ceil(x / s) × s (s ≠ 0).
double ceiling_to_multiple(double x, double s);

// QUOTIENT: trunc(a / b) (b ≠ 0). Typed decimals (both the doubles nearest
// decimals of up to 15 places) divide as those decimals, so QUOTIENT(0.7,
// 0.1) is 7 and not the 6 of 6.999999999999999; other quotients are
// snapped as the multiples' are.
double truncated_quotient(double a, double b);

// MOD: a − floor(a / b) × b, the sign following b (b ≠ 0); exact for whole
// numbers and for quotients past 2^52, where an exact zero is +0. Typed
// decimals leave their decimal remainder (MOD(271778.7, 1.5) is 1.2, MOD(0.7,
// 0.1) is 0); for other numbers a quotient that snaps whole leaves 0. NaN
// when either operand is not finite.
double floored_mod(double a, double b);

}  // namespace vm
