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

std::string sign_text(double v) { return v < 0 ? "-" : ""; }

std::string trim_zeros(std::string text) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::string trimmed_decimal(double x, int decimals = 2) {
    if (is_whole(x)) return std::to_string(saturating_i64(x));
    return trim_zeros(fixed_decimal(x, decimals));
}

std::string suffixed_decimal(double x, std::string_view suffix, int decimals = 2) {
    std::string out = trimmed_decimal(x, decimals);
    out += suffix;
    return out;
}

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

std::string si_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    const std::string s = sign_text(v);
    if (a >= 1e12) return s + suffixed_decimal(a / 1e12, "T");
    if (a >= 1e9) return s + suffixed_decimal(a / 1e9, "G");
    if (a >= 1e6) return s + suffixed_decimal(a / 1e6, "M");
    if (a >= 1000) return s + suffixed_decimal(a / 1000, "k");
    return plain_number_label(v);
}

std::string comma_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    if (a >= 1e18) return compact_label(v);
    const std::string s = sign_text(v);
    if (std::fabs(a - std::round(a)) < 1e-9) return s + group_thousands(saturating_count(std::round(a)));
    double whole = std::floor(a);
    const std::string fraction = fixed_decimal(a - whole, 2);
    std::string decimals;
    if (fraction == "1.00") {
        whole += 1;
        decimals = "00";
    } else {
        decimals = fraction.substr(fraction.size() - 2);
    }
    return s + group_thousands(saturating_count(whole)) + "." + decimals;
}

std::string dollar_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    if (a >= 1e15) return compact_dollar_label(v);
    const std::uint64_t cents = saturating_count(std::round(a * 100));
    const unsigned rest = static_cast<unsigned>(cents % 100);
    std::string out = sign_text(v) + "$" + group_thousands(cents / 100) + ".";
    out += char('0' + rest / 10);
    out += char('0' + rest % 10);
    return out;
}

std::string percent_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    return fixed_decimal(v * 100, 1) + "%";
}

// 10 raised to a whole power by repeated multiplication, then inverted for
// negative powers.
double power_of_ten(std::int32_t e) {
    double result = 1.0;
    double base = 10.0;
    std::int64_t n = e < 0 ? -static_cast<std::int64_t>(e) : e;
    while (n > 0) {
        if (n & 1) result *= base;
        base *= base;
        n >>= 1;
    }
    return e < 0 ? 1.0 / result : result;
}

std::string scientific_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    if (v == 0) return "0e0";
    const double e = std::floor(std::log10(std::fabs(v)));
    const auto exponent = static_cast<std::int32_t>(
        std::clamp(e, double(std::numeric_limits<std::int32_t>::min()),
                   double(std::numeric_limits<std::int32_t>::max())));
    const double mantissa = v / power_of_ten(exponent);
    return fixed_decimal(mantissa, 2) + "e" + std::to_string(exponent);
}

std::string compact_with(double v, std::string_view prefix) {
    const double a = std::fabs(v);
    const std::string s = sign_text(v);
    if (a >= 1e9) return s + std::string(prefix) + fixed_decimal(a / 1e9, 1) + "B";
    if (a >= 1e6) return s + std::string(prefix) + fixed_decimal(a / 1e6, 1) + "M";
    if (a >= 1000) return s + std::string(prefix) + fixed_decimal(a / 1000, 1) + "K";
    return {};
}

}  // namespace

std::string plain_number_label(double x) {
    if (!std::isfinite(x)) return std::string(kEmDash);
    if (std::fabs(x - std::round(x)) < 1e-9) return std::to_string(saturating_i64(std::round(x)));
    return fixed_decimal(x, 2);
}

std::string compact_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    if (std::fabs(v) >= 1000) return compact_with(v, "");
    return plain_number_label(v);
}

std::string compact_dollar_label(double v) {
    if (!std::isfinite(v)) return std::string(kEmDash);
    const double a = std::fabs(v);
    if (a >= 1000) return compact_with(v, "$");
    return sign_text(v) + "$" + plain_number_label(a);
}

std::string default_tick_label(double v, int extra_decimals) {
    if (v == 0) return "0";
    const double a = std::fabs(v);
    const int d = 2 + extra_decimals;
    // The divided value keeps the sign of v: -1.5M.
    if (a >= 1e12) return suffixed_decimal(v / 1e12, "T", d);
    if (a >= 1e9) return suffixed_decimal(v / 1e9, "B", d);
    if (a >= 1e6) return suffixed_decimal(v / 1e6, "M", d);
    if (a >= 10000) return suffixed_decimal(v / 1000, "K", d);
    if (a < 0.001) return exponent_decimal(v, d);
    if (is_whole(v)) return std::to_string(saturating_i64(v));
    return trim_zeros(fixed_decimal(v, 4 + extra_decimals));
}

std::string format_tick_label(std::string_view format, double v) {
    if (format == "si") return si_label(v);
    if (format == "comma") return comma_label(v);
    if (format == "dollar") return dollar_label(v);
    if (format == "percent") return percent_label(v);
    if (format == "compact") return compact_label(v);
    if (format == "scientific") return scientific_label(v);
    if (format == "compact_dollar") return compact_dollar_label(v);
    return plain_number_label(v);
}

}  // namespace plotdsl
