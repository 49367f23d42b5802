// The plain decimal reading of cell texts, with a short path for the common
// short forms.
#include "sheetcore/text_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/core/ascii.h"

namespace sheetcore {

std::optional<double> parse_plain_number(std::string_view text) {
    text = platform::trim_ascii(text);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    // Only the plain decimal form: digits, sign, point and exponent.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
    double x = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return std::nullopt;
    return x;
}

// The short plain forms (an optional minus, at most 15 digits with an
// optional fraction) are read here: their digits make a whole number below
// 2^53 and the fraction a power of ten, so one division rounds exactly as
// from_chars does. Everything else goes through parse_plain_number.
double text_number_reading(std::string_view text) {
    if (text.empty()) return kEmptyTextReading;
    if (text.front() == '=') return kFormulaTextReading;
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (negative) ++p;
    std::uint64_t digits = 0;
    int count = 0, fraction = 0;
    const char* const start = p;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count) digits = digits * 10 + (*p - '0');
    bool quick = p != start && count <= 15;
    if (quick && p != end) {
        quick = *p == '.';
        const char* const point = ++p;
        for (; quick && p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++count, ++fraction)
            digits = digits * 10 + (*p - '0');
        quick = quick && p == end && p != point && count <= 15;
    }
    if (quick) {
        const double x = static_cast<double>(digits) / kPow10[fraction];
        return negative ? -x : x;
    }
    const std::optional<double> x = parse_plain_number(text);
    return x ? *x : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace sheetcore
