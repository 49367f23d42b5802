/*
 * Turns one number into the text of a numeric tick, by way of format_tick_label when the axis
 * names a format and default_tick_label when it names none. The forms with unit letters test the
 * magnitude from the largest unit down, divide, and hand the quotient to a shared decimal helper.
 * Some formats fall back on others: values too large to group go to the compact forms, and values
 * too small for a unit go to the plain label. The extra decimals travel through these calls, so a
 * fallback label widens like the rest.
 */
#include "plotdsl/axis/tick_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "plotdsl/draw/number_text.h"
#include "plotdsl/model/saturating.h"

namespace plotdsl {

namespace {

constexpr std::string_view kEmDash = "\xE2\x80\x94";

// A value with no fractional part; false for infinities and NaN.
bool is_whole(double x) { return x - std::trunc(x) == 0; }

// Negative zero compares equal to 0 and so gets no sign.
std::string sign_text(double v) { return v < 0 ? "-" : ""; }

// A whole value in decimal: every digit, also beyond the 64-bit integers
// (1e31 is 10000000000000000000000000000000, never the largest integer).
std::string whole_text(double x) {
    // The upper bound is exclusive because 2^63 is one past the largest 64-bit integer, while
    // -2^63 itself still fits.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return std::to_string(saturating_i64(x));
    return fixed_decimal(x, 0);
}

// Expects a text with a decimal point: "12.50" becomes "12.5" and "2.00" becomes "2", but "100"
// would shrink to "1". Callers therefore send whole values to whole_text first.
std::string trim_zeros(std::string text) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string trimmed_decimal(double x, int decimals = 2) {
    if (is_whole(x)) return whole_text(x);
    return trim_zeros(fixed_decimal(x, decimals));
}

std::string suffixed_decimal(double x, std::string_view suffix, int decimals = 2) {
    std::string out = trimmed_decimal(x, decimals);
    out += suffix;
    return out;
}

// A comma goes before a digit when the count of digits left is a multiple of three: 1234567 gets
// one with 6 left and one with 3 left, giving 1,234,567.
std::string group_thousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string si_label(double v, int extra) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    const std::string s = sign_text(v);
    const int d = 2 + extra;
    if (a >= 1e12) return s + suffixed_decimal(a / 1e12, "T", d);
    if (a >= 1e9) return s + suffixed_decimal(a / 1e9, "G", d);
    if (a >= 1e6) return s + suffixed_decimal(a / 1e6, "M", d);
    if (a >= 1000) return s + suffixed_decimal(a / 1000, "k", d);
    // Takes v with its sign, so the sign text is not added again here.
    return plain_number_label(v, extra);
}

std::string comma_label(double v, int extra) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    // Below this bound the whole part fits an unsigned 64-bit count, so saturation cannot alter
    // the digits.
    if (a >= 1e18) return compact_label(v, extra);
    const std::string s = sign_text(v);
    if (std::fabs(a - std::round(a)) < 1e-9) return s + group_thousands(saturating_count(std::round(a)));
    const auto d = static_cast<std::size_t>(2 + extra);
    double whole = std::floor(a);
    const std::string fraction = fixed_decimal(a - whole, static_cast<int>(d));
    std::string decimals;
    // The fraction is rounded apart from the whole part and may reach one: 1234.999 gives "1.00",
    // which carries over to read 1,235.00.
    if (fraction.starts_with("1.")) {
        whole += 1;
        decimals.assign(d, '0');
    } else {
        decimals = fraction.substr(fraction.size() - d);
    }
    return s + group_thousands(saturating_count(whole)) + "." + decimals;
}

std::string dollar_label(double v, int extra) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    if (a >= 1e15) return compact_dollar_label(v, extra);
    // With more than two decimals the text is split at its point and only the front is grouped:
    // 1234.5678 with one extra decimal reads $1,234.568.
    if (extra > 0) {
        // Beyond the cents: the digits of the correctly rounded text.
        const std::string digits = fixed_decimal(a, 2 + extra);
        const std::size_t point = digits.find('.');
        const double whole = std::stod(digits.substr(0, point));
        return sign_text(v) + "$" + group_thousands(saturating_count(whole)) + digits.substr(point);
    }
    // Rounding to whole cents before splitting carries into the dollars: 1.999 becomes 200 cents
    // and reads $2.00.
    const std::uint64_t cents = saturating_count(std::round(a * 100));
    const unsigned rest = static_cast<unsigned>(cents % 100);
    std::string out = sign_text(v) + "$" + group_thousands(cents / 100) + ".";
    out += char('0' + rest / 10);
    out += char('0' + rest % 10);
    return out;
}

// The value is a fraction of one: 0.123 reads 12.3%.
std::string percent_label(double v, int extra) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    return fixed_decimal(v * 100, 1 + extra) + "%";
}

// 10 raised to a whole power by repeated multiplication, then inverted for
// negative powers.
double power_of_ten(std::int32_t e) {
    // Squares the base once per binary digit of the exponent: for 5, binary 101, the result is 10
    // times 10^4.
    double result = 1.0;
    double base = 10.0;
    // Widened before negating, since the lowest 32-bit integer has no positive counterpart.
    std::int64_t n = e < 0 ? -static_cast<std::int64_t>(e) : e;
    while (n > 0) {
        if (n & 1) result *= base;
        base *= base;
        n >>= 1;
    }
    return e < 0 ? 1.0 / result : result;
}

std::string scientific_label(double v, int extra) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    // Zero has no finite logarithm, so it must return before the exponent is taken.
    if (v == 0) return "0e0";
    const double e = std::floor(std::log10(std::fabs(v)));
    const auto exponent = static_cast<std::int32_t>(
        std::clamp(e, double(std::numeric_limits<std::int32_t>::min()),
                   double(std::numeric_limits<std::int32_t>::max())));
    // Dividing v itself keeps the sign on the mantissa: -1500 has exponent 3 and reads -1.50e3.
    const double mantissa = v / power_of_ten(exponent);
    return fixed_decimal(mantissa, 2 + extra) + "e" + std::to_string(exponent);
}

// Callers check for at least 1000 first; a smaller magnitude gives an empty text. The prefix
// stands between sign and digits, as in -$1.5K, and B is the top unit, so 2.5e12 reads 2500.0B.
std::string compact_with(double v, std::string_view prefix, int extra) {
    const double a = std::fabs(v);
    const std::string s = sign_text(v);
    const int d = 1 + extra;
    if (a >= 1e9) return s + std::string(prefix) + fixed_decimal(a / 1e9, d) + "B";
    if (a >= 1e6) return s + std::string(prefix) + fixed_decimal(a / 1e6, d) + "M";
    if (a >= 1000) return s + std::string(prefix) + fixed_decimal(a / 1000, d) + "K";
    return {};
}

}  // namespace

std::string plain_number_label(double x, int extra_decimals) {
    if (!std::isfinite(x)) return std::string(kEmDash);
    // Going through an integer also drops the sign of a tiny negative: -1e-10 rounds to negative
    // zero and reads 0.
    if (std::fabs(x - std::round(x)) < 1e-9) return whole_text(std::round(x));
    return fixed_decimal(x, 2 + extra_decimals);
}

std::string compact_label(double v, int extra_decimals) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    if (std::fabs(v) >= 1000) return compact_with(v, "", extra_decimals);
    return plain_number_label(v, extra_decimals);
}

std::string compact_dollar_label(double v, int extra_decimals) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    if (a >= 1000) return compact_with(v, "$", extra_decimals);
    return sign_text(v) + "$" + plain_number_label(a, extra_decimals);
}

std::string default_tick_label(double v, int extra_decimals) {
    // Must precede the small-magnitude test below, which would give zero an exponent form.
    if (v == 0) return "0";
    const double a = std::fabs(v);
    const int d = 2 + extra_decimals;
    // The divided value keeps the sign of v: -1.5M.
    if (a >= 1e12) return suffixed_decimal(v / 1e12, "T", d);
    if (a >= 1e9) return suffixed_decimal(v / 1e9, "B", d);
    if (a >= 1e6) return suffixed_decimal(v / 1e6, "M", d);
    if (a >= 10000) return suffixed_decimal(v / 1000, "K", d);
    if (a < 0.001) return exponent_decimal(v, d);
    // Whole values leave here so that trim_zeros does not strip digits before the point.
    if (is_whole(v)) return whole_text(v);
    return trim_zeros(fixed_decimal(v, 4 + extra_decimals));
}

// widen_colliding_labels calls this again for the same values with 1 to 12 extra decimals, until
// the labels of an axis differ.
std::string format_tick_label(std::string_view format, double v, int extra_decimals) {
    const int e = extra_decimals;
    if (format == "si") return si_label(v, e);
    if (format == "comma") return comma_label(v, e);
    if (format == "dollar") return dollar_label(v, e);
    if (format == "percent") return percent_label(v, e);
    if (format == "compact") return compact_label(v, e);
    if (format == "scientific") return scientific_label(v, e);
    if (format == "compact_dollar") return compact_dollar_label(v, e);
    return plain_number_label(v, e);
}

}  // namespace plotdsl
