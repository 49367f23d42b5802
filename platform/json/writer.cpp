// The streaming writer and the number and string forms of JSON text.
#include "platform/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace json {
namespace {

// The shortest digits that read back to `d` (finite, not negative), and the
// exponent `e` of the first digit: d = 0.DIGITS × 10^e.
struct Shortest {
    char digits[32];
    int count = 0;
    int point = 0;  // e above: where the decimal point goes
};

Shortest shortest(double d) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf - 1, d, std::chars_format::scientific);
    *res.ptr = '\0';
    Shortest s;
    const char* p = buf;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') s.digits[s.count++] = *p;
    int exp = 0;
    if (p < res.ptr) exp = std::atoi(p + 1);
    // "0e+00": one digit 0.
    s.point = exp + 1;
    return s;
}

void append_digits(std::string& out, const Shortest& s, int from, int to) {
    for (int i = from; i < to; ++i) out += i < s.count ? s.digits[i] : '0';
}

void append_escaped(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    size_t run = 0;  // start of the pending run of plain bytes
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const char* named = nullptr;
        if (c == '"') named = "\\\"";
        else if (c == '\\') named = "\\\\";
        else if (c >= 0x20) continue;
        else if (c == '\b') named = "\\b";
        else if (c == '\f') named = "\\f";
        else if (c == '\n') named = "\\n";
        else if (c == '\r') named = "\\r";
        else if (c == '\t') named = "\\t";
        out.append(s.substr(run, i - run));
        run = i + 1;
        if (named) {
            out += named;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out.append(s.substr(run));
}

}  // namespace

void append_double(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (std::signbit(d)) {
        out += '-';
        d = -d;
    }
    const Shortest s = shortest(d);
    const int n = s.count;
    const int kk = s.point;   // digits before the point
    const int k = kk - n;     // trailing zeros of a whole value
    if (k >= 0 && kk <= 16) {
        append_digits(out, s, 0, kk);
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        append_digits(out, s, 0, kk);
        out += '.';
        append_digits(out, s, kk, n);
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        append_digits(out, s, 0, n);
    } else {
        out += s.digits[0];
        if (n > 1) {
            out += '.';
            append_digits(out, s, 1, n);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
}

std::string plain_decimal(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    std::string out;
    if (std::signbit(d)) {
        out += '-';
        d = -d;
    }
    const Shortest s = shortest(d);
    const int n = s.count;
    const int kk = s.point;
    if (kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        append_digits(out, s, 0, n);
    } else if (kk >= n) {
        append_digits(out, s, 0, kk);
        out += ".0";
    } else {
        append_digits(out, s, 0, kk);
        out += '.';
        append_digits(out, s, kk, n);
    }
    return out;
}

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    append_escaped(out, s);
    out += '"';
}

// ---------------------------------------------------------------------------
// Writer

void Writer::newline_indent() {
    out_ += '\n';
    out_.append(stack_.size() * static_cast<size_t>(indent_), ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Level& top = stack_.back();
    if (!top.empty) out_ += ',';
    top.empty = false;
    if (indent_ >= 0) newline_indent();
}

void Writer::key(std::string_view k) {
    Level& top = stack_.back();
    if (!top.empty) out_ += ',';
    top.empty = false;
    if (indent_ >= 0) newline_indent();
    append_quoted(out_, k);
    out_ += indent_ >= 0 ? ": " : ":";
    after_key_ = true;
}

void Writer::begin_object() {
    before_value();
    out_ += '{';
    stack_.push_back({true});
}

void Writer::end_object() {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty && indent_ >= 0) newline_indent();
    out_ += '}';
}

void Writer::begin_array() {
    before_value();
    out_ += '[';
    stack_.push_back({false});
}

void Writer::end_array() {
    const bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty && indent_ >= 0) newline_indent();
    out_ += ']';
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool b) {
    before_value();
    out_ += b ? "true" : "false";
}

void Writer::integer(int64_t i) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i);
    out_.append(buf, r.ptr);
}

void Writer::unsigned_integer(uint64_t u) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, u);
    out_.append(buf, r.ptr);
}

void Writer::number(double d) {
    before_value();
    append_double(out_, d);
}

void Writer::string(std::string_view s) {
    before_value();
    append_quoted(out_, s);
}

void Writer::value(const Value& v) {
    switch (v.type()) {
        case Type::Null: null(); break;
        case Type::Bool: boolean(v.as_bool()); break;
        case Type::Integer:
            if (v.is_negative()) integer(*v.as_i64());
            else unsigned_integer(*v.as_u64());
            break;
        case Type::Float: number(v.as_double()); break;
        case Type::String: string(v.as_string()); break;
        case Type::Array:
            begin_array();
            for (const Value& e : v.as_array()) value(e);
            end_array();
            break;
        case Type::Object:
            begin_object();
            for (const auto& [k, e] : v.as_object()) {
                key(k);
                value(e);
            }
            end_object();
            break;
    }
}

std::string to_string(const Value& v) {
    std::string out;
    Writer(out).value(v);
    return out;
}

std::string to_pretty_string(const Value& v, int indent) {
    std::string out;
    out.reserve(128);
    Writer(out, indent < 0 ? 0 : indent).value(v);
    return out;
}

}  // namespace json
