#include "formula-vm/rounding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vm {
namespace {

// Magnitude from which a double has no fraction left to round.
constexpr double kNoFraction = 0x1p52;

double scale_up(double x, DecimalScale s) { return s.divide ? x / s.power : x * s.power; }

// A rounded scaled value back at x's scale. Dividing by an infinite power
// scales everything to 0, and 0 × infinity leaves NaN.
double scale_down(double r, DecimalScale s) { return s.divide ? r * s.power : r / s.power; }

// The scaled value of x, snapped unless nothing was scaled.
double scaled(double x, DecimalScale s, double grid) {
    const double y = scale_up(x, s);
    return s.power == 1.0 ? y : snap_scaled(y, grid);
}

enum class Direction { HalfAway, Away, TowardZero };

// The scaled value's doubles lie too far apart for the snap: more than
// 2^-21 of the grid (from about 2^31 on).
bool coarse(double y, double grid) {
    const double a = std::fabs(y);
    return std::nextafter(a, std::numeric_limits<double>::infinity()) - a > grid * 0x1p-21;
}

// The quotient x / m, snapped unless the division was by ±1 or the
// quotient's doubles are too coarse for the snap to tell a typed multiple
// from a genuine fraction.
double quotient(double x, double m, double grid) {
    const double q = x / m;
    return std::fabs(m) == 1.0 || coarse(q, grid) ? q : snap_scaled(q, grid);
}

// a and b as whole counts of 10^-d, for the least d up to 15 at which both
// are the doubles nearest such decimals (271778.7 and 1.5 are 2717787 and
// 15 tenths); none for numbers no short decimal stands behind, such as a
// computed 0.30000000000000004, or counts past 2^53.
struct DecimalPair {
    std::int64_t a = 0;
    std::int64_t b = 0;
    double power = 1;  // 10^d
};

std::optional<DecimalPair> as_decimals(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
    double power = 1;
    for (int d = 0; d <= 15; ++d, power *= 10) {
        const double whole_a = std::nearbyint(a * power);
        const double whole_b = std::nearbyint(b * power);
        if (std::fabs(whole_a) >= 0x1p53 || std::fabs(whole_b) >= 0x1p53) return std::nullopt;
        if (whole_b != 0 && whole_a / power == a && whole_b / power == b) {
            return DecimalPair{static_cast<std::int64_t>(whole_a), static_cast<std::int64_t>(whole_b), power};
        }
    }
    return std::nullopt;
}

// x rounded at `digits` decimals on its shortest decimal text (the digits
// that read back to x), in the direction given, and read back as the
// nearest double: 12345678901234.5625 rounds to 12345678901234.56 and
// 1.0000000000000002 at 15 decimals to 1.
double decimal_rounding(double x, int digits, Direction direction) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
    const std::string_view shortest(text, static_cast<std::size_t>(written.ptr - text));
    const std::size_t e = shortest.find('e');
    // |x| = 0.d1 d2 ... dn x 10^(exponent + 1); the digits never end in 0.
    std::string mantissa(1, shortest[0]);
    if (e > 1) mantissa.append(shortest.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(shortest.data() + e + 1 + (shortest[e + 1] == '+' ? 1 : 0), shortest.data() + shortest.size(),
                    exponent);
    const long keep = static_cast<long>(exponent) + 1 + digits;
    if (keep >= static_cast<long>(mantissa.size())) return x;
    std::uint64_t kept = 0;
    for (long i = 0; i < keep; ++i) kept = kept * 10 + static_cast<std::uint64_t>(mantissa[i] - '0');
    bool up = false;
    if (direction == Direction::Away) up = true;  // a nonzero digit is left over
    if (direction == Direction::HalfAway) up = keep >= 0 && mantissa[static_cast<std::size_t>(keep)] >= '5';
    if (up) ++kept;
    const std::string decimal = std::to_string(kept) + "e" + std::to_string(-digits);
    double r = 0;
    // Past the largest double (ROUNDUP(1.7E308, -308) is 2E308) the result
    // is infinite, as the scaled product would be; below the smallest it
    // is 0.
    const auto read = std::from_chars(decimal.data(), decimal.data() + decimal.size(), r);
    if (read.ec == std::errc::result_out_of_range) r = digits < 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return std::copysign(r, x);
}

// 10^22 is the largest power of ten a double holds exactly. Past it the
// power carries its own rounding (and the machine's repeated squaring
// another than the repeated multiplication by name), so the scaled value
// and the division back each miss: ROUND(7.7E23, -23) stored
// 7.9999999999999993E23 and ROUND(1.23456789E-22, 25)
// 1.2349999999999999E-22. Such digits counts round the number's decimal
// text instead. An infinite power is left to the formula.
bool inexact_power(DecimalScale s) { return (s.digits > 22 || s.digits < -22) && std::isfinite(s.power); }

// Whether x rounds on its decimal text rather than on its scaled double.
bool rounds_as_text(double x, DecimalScale s, double grid) {
    if (s.power == 1.0 || x == 0) return false;
    return inexact_power(s) || coarse(scale_up(x, s), grid);
}

// x has no digits left to round at this scale.
bool beyond_rounding(double x, DecimalScale s) {
    const double y = std::fabs(scale_up(x, s));
    return !std::isfinite(y) || y >= kNoFraction;
}



}  // namespace

DecimalScale decimal_scale(double digits) {
    std::int32_t d = 0;
    if (digits >= 2147483647.0) d = std::numeric_limits<std::int32_t>::max();
    else if (digits <= -2147483648.0) d = std::numeric_limits<std::int32_t>::min();
    else if (!std::isnan(digits)) d = static_cast<std::int32_t>(digits);
    const std::int64_t n = d < 0 ? -std::int64_t{d} : d;
    // Further factors change nothing once the power is infinite.
    double p = 1;
    for (std::int64_t i = 0; i < n && std::isfinite(p); ++i) p *= 10;
    return {p, d < 0, d};
}

double snap_scaled(double y, double grid) {
    if (!std::isfinite(y)) return y;
    // y / grid and the product back are exact for a grid of 1 or 0.5.
    const double k = std::round(y / grid) * grid;
    const double a = std::fabs(k);
    const double spacing = std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
    return std::fabs(y - k) <= 2 * spacing ? k : y;
}

double round_half_away(double x, DecimalScale s) {
    if (beyond_rounding(x, s)) return x;
    if (rounds_as_text(x, s, 0.5)) return decimal_rounding(x, s.digits, Direction::HalfAway);
    // std::round is exact where trunc(|y| + 0.5) is not: 0.49999999999999994
    // + 0.5 rounds to 1 before the truncation.
    return scale_down(std::copysign(std::round(std::fabs(scaled(x, s, 0.5))), x), s);
}

double round_away(double x, DecimalScale s) {
    if (beyond_rounding(x, s)) return x;
    if (rounds_as_text(x, s, 1.0)) return decimal_rounding(x, s.digits, Direction::Away);
    return scale_down(std::copysign(1.0, x) * std::ceil(std::fabs(scaled(x, s, 1.0))), s);
}

double round_toward_zero(double x, DecimalScale s) {
    if (beyond_rounding(x, s)) return x;
    if (rounds_as_text(x, s, 1.0)) return decimal_rounding(x, s.digits, Direction::TowardZero);
    return scale_down(std::copysign(1.0, x) * std::floor(std::fabs(scaled(x, s, 1.0))), s);
}

double truncate_digits(double x, DecimalScale s) {
    if (beyond_rounding(x, s)) return x;
    if (rounds_as_text(x, s, 1.0)) return decimal_rounding(x, s.digits, Direction::TowardZero);
    return scale_down(std::trunc(scaled(x, s, 1.0)), s);
}

// k x m for a whole k, as the decimal multiple it stands for. A typed
// multiple such as 0.1 is the double nearest 1/10, and 3 times that double
// is 0.30000000000000004, not the 0.3 the sheet means. When m lies within
// two spacings of doubles of M / 10^d for a whole M and d up to 15, the
// result is (k x M) / 10^d, a single rounding of exact numbers; otherwise,
// or when k x M is past 2^53, the plain product.
double decimal_multiple(double k, double m) {
    const double plain = k * m;
    if (k == 0 || !std::isfinite(plain)) return plain;
    double power = 1;
    for (int d = 0; d <= 15; ++d, power *= 10) {
        const double scaled = m * power;
        const double whole = std::nearbyint(scaled);
        if (whole == 0 || std::fabs(whole) >= 0x1p53) continue;
        const double a = std::fabs(whole);
        const double spacing = std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
        if (std::fabs(scaled - whole) > 2 * spacing) continue;
        const double km = k * whole;
        return std::fabs(km) < 0x1p53 ? km / power : plain;
    }
    return plain;
}

double truncated_quotient(double a, double b) {
    if (const auto p = as_decimals(a, b)) return static_cast<double>(p->a / p->b);
    return std::trunc(quotient(a, b, 1.0));
}

double round_to_multiple(double x, double m) { return decimal_multiple(std::round(quotient(x, m, 0.5)), m); }

double ceiling_to_multiple(double x, double s) { return decimal_multiple(std::ceil(quotient(x, s, 1.0)), s); }

double floored_mod(double a, double b) {
    // An infinite or NaN operand leaves no remainder to speak of: a − floor(a
    // / b) × b is NaN there (5 by an infinity is 5 − 0 × inf), where the
    // snapping below would have read the zero quotient as a whole multiple.
    if (!std::isfinite(a) || !std::isfinite(b)) return std::numeric_limits<double>::quiet_NaN();
    const double q = a / b;
    // a − floor(a / b) × b keeps a typed decimal's intent (MOD(1, 0.1) is 0,
    // where the exact remainder of those doubles is 0.09999999999999995),
    // but past 2^52 the rounded quotient times b swallows the remainder
    // (MOD(1e17, 7) came out 0, not 5). Whole numbers and huge quotients
    // therefore take fmod, which is exact.
    const bool whole = std::trunc(a) == a && std::trunc(b) == b;
    if (!std::isfinite(q) || !std::isfinite(b) || (!whole && std::fabs(q) < 0x1p52)) {
        // Typed decimals divide as the decimals they stand for, in whole
        // counts of their last decimal place: MOD(271778.7, 1.5) is 1.2,
        // where the doubles leave 1.2000000000116415.
        if (const auto p = as_decimals(a, b)) {
            std::int64_t r = p->a % p->b;
            if (r != 0 && (r < 0) != (p->b < 0)) r += p->b;
            return r == 0 ? 0.0 : static_cast<double>(r) / p->power;
        }
        // A typed multiple of a typed divisor leaves nothing over: 0.7 / 0.1
        // is 6.999999999999999 in doubles, and its floor left MOD(0.7, 0.1)
        // at 0.09999999999999987, a remainder the size of the divisor.
        // A divisor of 1 scales nothing, so x is taken as it is there.
        const double k = quotient(a, b, 1.0);
        if (std::isfinite(k) && k == std::trunc(k)) return 0.0;
        return a - std::floor(q) * b;
    }
    double r = std::fmod(a, b);
    if (r == 0) return 0.0;
    if ((r < 0) != (b < 0)) r += b;
    return r;
}

}  // namespace vm
