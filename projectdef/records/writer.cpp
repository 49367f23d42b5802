/*
 * Appends JSON scalars and object keys to a string the caller owns, so output only grows at its
 * end. Floats take two steps: fmt supplies the shortest round-trip text, which is reduced to bare
 * digits and a decimal exponent, then laid out again in plain or exponent form. Object keys go
 * through the same quoting as text values.
 */
#include "projectdef/records/writer.h"

#include <fmt/format.h>

#include "platform/json/writer.h"

namespace projectdef::records {

namespace {

// Significant digits without leading or trailing zeros, and the decimal
// exponent of the first: value = d1.d2d3... x 10^exp.
struct Digits {
    std::string digits;
    int exp = 0;
};

// fmt's shortest round-trip text of the value at its own width, taken
// apart: fmt gives either "12.5", "12500" or "0.00125" or "1.25e-07".
Digits shortest_digits(std::string_view text) {
    int exp = 0;
    if (auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view tail = text.substr(e + 1);
        bool negative = !tail.empty() && tail[0] == '-';
        if (!tail.empty() && (tail[0] == '-' || tail[0] == '+')) tail.remove_prefix(1);
        for (char c : tail) exp = exp * 10 + (c - '0');
        if (negative) exp = -exp;
        // Cut only after the exponent is read, so that the whole-part length below counts mantissa
        // characters alone.
        text = text.substr(0, e);
    }
    const size_t point = text.find('.');
    const int whole = static_cast<int>(point == std::string_view::npos ? text.size() : point);
    Digits d;
    for (char c : text)
        if (c != '.') d.digits += c;
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
    d.digits.erase(0, lead);
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Dropped leading zeros each lower the exponent; trailing ones do not. "0.00125" has whole 1
    // and lead 3, giving -3; "12500" has whole 5, giving 4.
    d.exp = exp + whole - 1 - static_cast<int>(lead);
    return d;
}

// F stays the value's own type up to fmt: a float widened to double would print extra digits.
template <class F>
void append_float(std::string& out, F v, int plain_min, int plain_max) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The sign bit also catches negative zero, which a comparison with zero would miss.
    if (std::signbit(v)) {
        out += '-';
        v = -v;
    }
    // Zero has to leave here, since stripping its zeros would leave no digits to lay out.
    if (v == F(0)) {
        out += "0.0";
        return;
    }
    const std::string text = fmt::format("{}", v);
    const Digits d = shortest_digits(text);
    const int n = static_cast<int>(d.digits.size());
    if (d.exp >= plain_min && d.exp <= plain_max) {
        if (d.exp >= 0) {
            const int whole = d.exp + 1;
            // 12500 has digits "125" and whole 5, so two zeros are padded before ".0".
            if (n <= whole) {
                out += d.digits;
                out.append(static_cast<size_t>(whole - n), '0');
                out += ".0";
            } else {
                out.append(d.digits, 0, static_cast<size_t>(whole));
                out += '.';
                out.append(d.digits, static_cast<size_t>(whole));
            }
        } else {
            out += "0.";
            // Exponent -3 puts two zeros between the point and the first digit: 0.00125.
            out.append(static_cast<size_t>(-d.exp - 1), '0');
            out += d.digits;
        }
        return;
    }
    out += d.digits[0];
    if (n > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    out += d.exp < 0 ? "e-" : "e+";
    out += std::to_string(d.exp < 0 ? -d.exp : d.exp);
}

}  // namespace

void append_u64(std::string& out, std::uint64_t v) { fmt::format_to(std::back_inserter(out), "{}", v); }

// 1e12f is still written out in full, while 1e13f becomes 1e+13.
void append_f32(std::string& out, float v) { append_float(out, v, -6, 12); }

void append_f64(std::string& out, double v) { append_float(out, v, -5, 15); }

void append_text(std::string& out, std::string_view s) { json::append_quoted(out, s); }

void append_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

// The caller must append exactly one value before the next key or close.
std::string& ObjectWriter::key(std::string_view k) {
    if (state_ == State::Rest) out_ += ',';
    state_ = State::Rest;
    append_text(out_, k);
    out_ += ':';
    return out_;
}

}  // namespace projectdef::records
