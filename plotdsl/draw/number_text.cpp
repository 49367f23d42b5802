// Number texts built on std::to_chars: its shortest and fixed-precision forms
// are exact (no locale, no printf), and the positional form is spelled out
// here from the shortest digits so that large values end in zeros rather
// than in the binary value's exact digits.
#include "plotdsl/draw/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace plotdsl {

namespace {

bool append_non_finite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

void append_integer(std::string& out, std::int64_t v, bool negative_zero) {
    char buf[24];
    char* p = buf;
    if (negative_zero) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, v).ptr;
    out.append(buf, p);
}

// Rewrites the shortest scientific text "-d.ddde-XX" positionally.
void append_positional(std::string& out, std::string_view sci) {
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    const std::string_view mantissa = sci.substr(0, e);
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    char digits[32];
    std::size_t n = 0;
    for (char c : mantissa) {
        if (c != '.') digits[n++] = c;
    }
    const long point = static_cast<long>(exponent) + 1;  // digits before the point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out.append(digits, n);
    } else if (static_cast<std::size_t>(point) >= n) {
        out.append(digits, n);
        out.append(static_cast<std::size_t>(point) - n, '0');
    } else {
        out.append(digits, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits + point, n - static_cast<std::size_t>(point));
    }
}

}  // namespace

namespace {

// Whole values below `whole_limit` take the integer path; every integer
// below it is exact in T.
template <class T>
void append_shortest_of(std::string& out, T value, T whole_limit) {
    if (append_non_finite(out, value)) return;
    if (value == std::trunc(value) && std::fabs(value) < whole_limit) {
        append_integer(out, static_cast<std::int64_t>(value), std::signbit(value) && value == 0);
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    append_positional(out, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

}  // namespace

void append_shortest(std::string& out, double value) { append_shortest_of(out, value, 1e15); }

void append_shortest(std::string& out, float value) { append_shortest_of(out, value, 16777216.0f); }

std::string shortest_decimal(double value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

void append_fixed(std::string& out, double value, int decimals) {
    if (append_non_finite(out, value)) return;
    // The widest double has 309 integer digits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

std::string fixed_decimal(double value, int decimals) {
    std::string out;
    append_fixed(out, value, decimals);
    return out;
}

std::string exponent_decimal(double value, int decimals) {
    std::string out;
    if (append_non_finite(out, value)) return out;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = sci.find('e');
    out.append(sci.substr(0, e));
    out += 'e';
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    append_integer(out, exponent, false);
    return out;
}

}  // namespace plotdsl
