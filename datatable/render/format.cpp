// Number-format rendering of cell texts. A code is classified once into a
// shape (NumberFormat::compile); formatting a cell is then a number read and
// the shape's rendering, with no further look at the code.
#include "datatable/render/format.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "sheetcore/ascii.h"
#include "sheetcore/format_value.h"
#include "sheetcore/numfmt.h"
#include "sheetcore/value.h"

namespace datatable::render {

using sheetcore::FormatClass;
using sheetcore::FormatToken;

namespace {

// ---- Small text and number helpers ----------------------------------------

bool contains(std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
}

// Float-to-integer conversions saturate at the bounds; NaN becomes 0.
std::int64_t saturate_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

std::uint64_t saturate_u64(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::uint64_t saturating_mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t product;
    std::uint64_t sum;
    if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
    if (__builtin_add_overflow(product, c, &sum)) return std::numeric_limits<std::uint64_t>::max();
    return sum;
}

// A decimal floating-point number filling the whole (trimmed) text: an
// optional sign, digits with an optional point, an optional exponent; "inf",
// "infinity" and "nan" in any case are numbers too. Magnitudes beyond the
// double range read as infinities, tiny ones as zero.
std::optional<double> read_number(std::string_view text) {
    std::string_view s = sheetcore::trim_ascii(text);
    if (s.empty()) return std::nullopt;
    const bool plus = s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || (plus && s.front() == '-')) return std::nullopt;
    double x = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        const std::string copy(s);
        return std::strtod(copy.c_str(), nullptr);
    }
    if (ec != std::errc()) return std::nullopt;
    return x;
}

const sheetcore::StringTable& no_strings() {
    static const sheetcore::StringTable strings;
    return strings;
}

std::string render_tokens(const sheetcore::Value& value, const std::vector<FormatToken>& tokens) {
    return sheetcore::format_value(value, tokens, sheetcore::DateNames::english(), no_strings());
}

// Whole seconds of the fraction of a day in x, rounded half away from zero.
std::uint64_t fraction_seconds(double x) {
    return saturate_u64(std::round(std::fabs(x - std::trunc(x)) * 86400.0));
}

// The accounting symbol as shown: quotes and escapes are code syntax, and
// "[$€-407]" shows its symbol.
std::string shown_symbol(std::string_view symbol) {
    std::string out;
    for (std::size_t i = 0; i < symbol.size(); ++i) {
        const char c = symbol[i];
        if (c == '"') continue;
        if (c == '\\' && i + 1 < symbol.size()) {
            out.push_back(symbol[++i]);
            continue;
        }
        if (c == '[' && i + 1 < symbol.size() && symbol[i + 1] == '$') {
            const std::size_t close = symbol.find(']', i);
            if (close != std::string_view::npos) {
                const std::string_view inner = symbol.substr(i + 2, close - i - 2);
                out.append(inner.substr(0, inner.find('-')));
                i = close;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

std::uint32_t clamp_decimals(std::size_t n) {
    return static_cast<std::uint32_t>(std::min(n, kMaxDecimals));
}

void append_sign(std::string& out, double x) {
    if (x < 0) out.push_back('-');
}

// The decimal text with "," before every third digit of its integer part,
// counted from the point, appended to out.
void append_grouped(std::string& out, std::string_view decimal) {
    const std::size_t point = std::min(decimal.find('.'), decimal.size());
    std::size_t digits = 0;
    for (std::size_t i = 0; i < point; ++i) digits += decimal[i] >= '0' && decimal[i] <= '9';
    out.reserve(out.size() + decimal.size() + digits / 3);
    std::size_t left = digits;  // digits from the current one to the point
    for (std::size_t i = 0; i < point; ++i) {
        const char c = decimal[i];
        const bool digit = c >= '0' && c <= '9';
        if (digit && left != digits && left % 3 == 0) out.push_back(',');
        out.push_back(c);
        left -= digit;
    }
    out.append(decimal.substr(point));
}

// Writes x >= 0 with up to 15 decimals as "int.frac" into buf (at least 40
// bytes) and returns the length, or 0 when x is too large for the fast path.
// x * 10^decimals is split exactly into p + err (fma), so the rounding
// decision below is taken on the exact binary value, ties to even.
std::size_t fast_fixed(char* buf, double x, std::size_t decimals) {
    static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (decimals > 15) return 0;
    const double scale = kPow10[decimals];
    const double p = x * scale;
    if (!(p < 0x1p50)) return 0;
    const double err = std::fma(x, scale, -p);
    const double whole = std::floor(p);
    // p - whole is exact; so is its difference from one half wherever the
    // result is near enough to a tie for the comparison to matter.
    const double above_half = (p - whole) - 0.5;
    auto n = static_cast<std::uint64_t>(whole);
    if (above_half > -err || (above_half == -err && (n & 1) != 0)) ++n;

    char digits[24];
    std::size_t len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (len <= decimals) digits[len++] = '0';  // a zero before the point
    std::size_t out = 0;
    for (std::size_t i = len; i-- > 0;) {
        buf[out++] = digits[i];
        if (i == decimals && decimals > 0) buf[out++] = '.';
    }
    return out;
}

// x with exactly `decimals` digits after the point, grouped when asked.
void append_fixed(std::string& out, double x, std::size_t decimals, bool group) {
    decimals = std::min(decimals, kMaxDecimals);
    char fast[48];
    const bool negative = std::signbit(x);
    if (const std::size_t len = fast_fixed(fast + 1, std::fabs(x), decimals)) {
        fast[0] = '-';
        const std::string_view text(negative ? fast : fast + 1, len + (negative ? 1 : 0));
        if (group) {
            append_grouped(out, text);
        } else {
            out.append(text);
        }
        return;
    }
    // fmt's fixed notation rounds the exact binary value, ties to even. A
    // double's exact expansion has at most 767 significant digits and fmt
    // stops there without writing the zeros after them, so pad.
    fmt::memory_buffer buf;
    fmt::format_to(fmt::appender(buf), "{:.{}f}", x, decimals);
    std::string_view text(buf.data(), buf.size());
    std::size_t missing = 0;
    bool add_point = false;
    if (decimals > 0) {
        const std::size_t point = text.find('.');
        add_point = point == std::string_view::npos;
        const std::size_t have = add_point ? 0 : text.size() - point - 1;
        missing = decimals - std::min(decimals, have);
    }
    if (group) {
        append_grouped(out, text);
    } else {
        out.append(text);
    }
    if (add_point) out.push_back('.');
    out.append(missing, '0');
}

// ---- Rendering one shape --------------------------------------------------

std::string render_accounting(double x, std::string_view symbol, std::uint32_t decimals) {
    std::string out(symbol);
    if (x == 0) {
        out += " -";
        return out;
    }
    out += x < 0 ? " (" : " ";
    append_fixed(out, std::fabs(x), decimals, true);
    if (x < 0) out.push_back(')');
    return out;
}

// "1.23E+04": the mantissa with `decimals` digits after the point (rounded
// like fixed decimals), the exponent signed and at least two digits long.
std::string scientific(double x, std::size_t decimals) {
    std::string out = fmt::format("{:.{}e}", x, decimals);
    const std::size_t e = out.find('e');
    if (e == std::string::npos) return out;
    out[e] = 'E';
    // Past the 767 significant digits of an exact double fmt writes no zeros.
    const std::size_t point = out.find('.');
    const std::size_t have = point == std::string::npos || point > e ? 0 : e - point - 1;
    if (decimals > have) {
        std::string pad = point == std::string::npos || point > e ? "." : "";
        pad.append(decimals - have, '0');
        out.insert(e, pad);
    }
    return out;
}

std::string render_month_day_year(const sheetcore::CivilDate& d) {
    return fmt::format("{}/{}/{}", d.month, d.day, d.year);
}

}  // namespace

// ---- Helpers --------------------------------------------------------------

namespace {

// The offset of the first "." that is the decimal point: one outside
// double-quoted literals, brackets ("[$SFr.-810]") and backslash escapes.
std::size_t decimal_point(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is a literal, a padding width or a fill
        } else if (c == '.') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The literal text a code shows before its first digit placeholder:
// quoted texts unquoted, escaped characters, the symbol of a "[$...-...]"
// bracket; padding "_x" as one blank; fills and other brackets dropped.
std::string literal_prefix(std::string_view code) {
    std::string out;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '0' || c == '#' || c == '?' || c == '.' || c == ',' || c == ';') break;
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) break;
            out += code.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            const std::string_view inner = code.substr(i + 1, close - i - 1);
            if (inner.starts_with("$")) out += inner.substr(1, inner.find('-') == std::string_view::npos ? std::string_view::npos
                                                                                                       : inner.find('-') - 1);
            i = close;
        } else if (c == '\\') {
            if (i + 1 < code.size()) out += code[++i];
        } else if (c == '_') {
            ++i;
            out += ' ';
        } else if (c == '*') {
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Whether a code spells its literals with quotes, escapes or brackets, so
// its prefix is read by literal_prefix rather than as currency signs.
bool has_spelled_literals(std::string_view code) {
    return code.find_first_of("\"\\") != std::string_view::npos;
}

// The code without the colour and condition brackets in front of it
// ("[Blue]", "[>=100]"); a "[$...]" currency or an elapsed "[h]" stays.
std::string_view without_leading_brackets(std::string_view code) {
    while (code.starts_with("[")) {
        const std::size_t close = code.find(']');
        if (close == std::string_view::npos) break;
        const std::string_view inner = code.substr(1, close - 1);
        if (inner.starts_with("$")) break;
        const std::string upper = sheetcore::ascii_uppercase(inner);
        if (!upper.empty() && (upper.find_first_not_of("HMS") == std::string::npos)) break;
        code.remove_prefix(close + 1);
    }
    return code;
}

}  // namespace

std::size_t count_decimals(std::string_view code) {
    const std::size_t point = decimal_point(code);
    if (point == std::string_view::npos) return 0;
    std::size_t n = 0;
    while (point + 1 + n < code.size() && (code[point + 1 + n] == '0' || code[point + 1 + n] == '#')) {
        ++n;
    }
    return n;
}

std::optional<sheetcore::CivilDate> serial_to_ymd(std::int64_t serial) {
    if (serial < 1) return std::nullopt;
    return sheetcore::date_from_days(serial <= 59 ? serial - 25568 : serial - 25569);
}

std::string_view currency_prefix(std::string_view code) {
    static constexpr std::array<std::string_view, 19> kSigns = {
        "$",            "\u00A2", "\u00A3", "\u00A5", "\u0E3F", "\u20A1", "\u20A6",
        "\u20A9",       "\u20AA", "\u20AB", "\u20AC", "\u20B1", "\u20B2", "\u20B4",
        "\u20B5",       "\u20B8", "\u20B9", "\u20BA", "\u20BD",
    };
    std::size_t end = 0;
    for (;;) {
        const std::string_view rest = code.substr(end);
        const auto sign = std::find_if(kSigns.begin(), kSigns.end(),
                                       [&](std::string_view s) { return rest.starts_with(s); });
        if (sign == kSigns.end()) break;
        end += sign->size();
    }
    return code.substr(0, end);
}

std::string group_thousands(std::string_view decimal) {
    std::string out;
    append_grouped(out, decimal);
    return out;
}

std::string fixed_decimals(double x, std::size_t decimals) {
    std::string out;
    append_fixed(out, x, decimals, false);
    return out;
}

bool shows_as_general(std::string_view code) {
    return code == "@MeanSD" || code == "@CV" || code == "@FoldChange";
}

bool code_shows_general(std::string_view code) {
    if (shows_as_general(code)) return true;
    bool general = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const std::size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '[') {
            const std::size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if ((c == 'G' || c == 'g') && sheetcore::ascii_iequals(code.substr(i, 7), "General")) {
            general = true;
            i += 6;
        } else if (c == '0' || c == '#' || c == '?') {
            return false;  // a section of digits of its own reads the full value
        }
    }
    return general;
}

std::string format_fraction(double x, std::uint64_t max_denominator, bool mixed) {
    if (!std::isfinite(x)) return sheetcore::format_number(x, 12);
    const char* sign = x < 0 ? "-" : "";
    const double a = std::fabs(x);
    // From 2^53 on every double is a whole number: an improper fraction is
    // that number over 1, written from the double, as no 64-bit numerator
    // holds the numbers past 2^64.
    if (!mixed && a >= 0x1p53) return sign + fixed_decimals(a, 0) + "/1";
    const double whole = mixed ? std::trunc(a) : 0.0;
    double f = a - whole;

    std::uint64_t h1 = 1, h2 = 0, k1 = 0, k2 = 1;  // h[n-1], h[n-2], k[n-1], k[n-2]
    std::uint64_t num = 0, den = 1;
    for (int step = 0; step < 32; ++step) {
        const double q = std::floor(f);
        const std::uint64_t qi = saturate_u64(q);
        const std::uint64_t h = saturating_mul_add(qi, h1, h2);
        const std::uint64_t k = saturating_mul_add(qi, k1, k2);
        if (k > max_denominator) {
            num = h1;
            den = k1;
            break;
        }
        num = h;
        den = k;
        if (f - q < 1e-12) break;
        f = 1.0 / (f - q);
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
    }
    if (den == 0) {
        num = 0;
        den = 1;
    }

    if (whole == 0 && num == 0) return "0";
    std::string out(sign);
    // The whole part is printed from the double so that it stays exact.
    auto append_count = [&out](std::uint64_t v) {
        const fmt::format_int digits(v);
        out.append(digits.data(), digits.size());
    };
    if (num == den) {
        append_fixed(out, whole + 1, 0, false);
        return out;
    }
    if (whole != 0) append_fixed(out, whole, 0, false);
    if (num != 0) {
        if (whole != 0) out.push_back(' ');
        append_count(num);
        out.push_back('/');
        append_count(den);
    }
    return out;
}

std::string format_sig_fig(double x) {
    if (!std::isfinite(x)) return sheetcore::format_number(x, 12);
    if (x == 0) return "0";
    const double e = std::floor(std::log10(std::fabs(x)));
    const double scale = std::pow(10.0, e - 2);
    const std::size_t decimals = e >= 2 ? 0 : static_cast<std::size_t>(2 - e);
    const double q = std::round(x / scale);
    // From 10^17 on, q times a power of ten is no longer exact in a double
    // (1.23456e25 would show 12299999999999998129340416): the three digits
    // are written with their zeros instead.
    if (e >= 17 && std::isfinite(q)) {
        std::string out = fixed_decimals(q, 0);
        out.append(static_cast<std::size_t>(e) - 2, '0');
        return out;
    }
    const double r = q * scale;
    // Near the ends of the double range the scale under- or overflows; the
    // digits of x itself are then the closest answer.
    return fixed_decimals(std::isfinite(r) && scale != 0 ? r : x, decimals);
}

std::string replace_date_placeholders(double x, std::string_view code) {
    if (!std::isfinite(x)) return sheetcore::format_number(x, 12);
    const std::int64_t d = saturate_i64(x);
    if (d < std::numeric_limits<std::int64_t>::min() + 25569) return "#NUM!";
    const auto date = sheetcore::date_from_days(d <= 59 ? d - 25568 : d - 25569);
    if (!date) return "#NUM!";
    std::int64_t secs = saturate_i64((x - std::trunc(x)) * 86400.0) % 86400;
    if (secs < 0) secs += 86400;

    std::string text = sheetcore::ascii_uppercase(code);
    auto replace_all = [&text](std::string_view what, const std::string& with) {
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + with.size())) {
            text.replace(at, what.size(), with);
        }
    };
    replace_all("YYYY", fmt::format("{:04}", date->year));
    replace_all("YY", fmt::format("{:02}", ((date->year % 100) + 100) % 100));
    replace_all("MM", fmt::format("{:02}", date->month));
    replace_all("DD", fmt::format("{:02}", date->day));
    replace_all("HH", fmt::format("{:02}", secs / 3600));
    replace_all("SS", fmt::format("{:02}", secs % 60));
    return text;
}

// ---- Compiling a code -----------------------------------------------------

namespace {

// Whether a section holds "@" outside quotes and escapes.
bool holds_text_mark(std::string_view section) {
    bool quoted = false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == '\\') ++i;
        else if (!quoted && c == '@') return true;
    }
    return false;
}

// The text section of a code as its literal runs around each "@": the
// fourth section, else a last (or only) section holding "@". Quotes and
// escapes are code syntax, "_x" pads one space, "*x" fills and brackets
// (colours, conditions) show nothing. None without a text section.
std::vector<std::string> text_section_pieces(std::string_view code) {
    const std::vector<std::string_view> parts = sheetcore::split_format_sections(code);
    std::string_view section;
    if (parts.size() >= 4) section = parts[3];
    else if (!parts.empty() && holds_text_mark(parts.back())) section = parts.back();
    else return {};
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"') {
            const std::size_t close = section.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? section.size() : close;
            pieces.back().append(section.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\' && i + 1 < section.size()) {
            pieces.back().push_back(section[++i]);
        } else if (c == '_' && i + 1 < section.size()) {
            pieces.back().push_back(' ');
            ++i;
        } else if (c == '*' && i + 1 < section.size()) {
            ++i;
        } else if (c == '[') {
            const std::size_t close = section.find(']', i);
            i = close == std::string_view::npos ? section.size() : close;
        } else if (c == '@') {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    return pieces;
}

}  // namespace

NumberFormat NumberFormat::compile(std::string_view code) {
    NumberFormat f;
    f.code_ = std::string(code);
    if (code.empty() || code == "General" || code == "@") return f;
    // A colour or condition in front of General or "@" changes only the
    // colour (the painter's business): the text shows as General shows it.
    if (const std::string_view bare = without_leading_brackets(code);
        bare.size() != code.size() && (sheetcore::ascii_iequals(bare, "General") || bare == "@"))
        return f;
    // The named formats ("@" and a name) have no text section: a text shows
    // as it is. "@MeanSD" names how a summary is written, and "@CV" and
    // "@FoldChange" what a number stands for, not a rendering of one
    // number, which shows as General shows it (never read as a code, where
    // the d and h of "@FoldChange" are a day and an hour).
    if (code == "@SigFig") {
        f.shape_ = Shape::SigFig;
        return f;
    }
    if (code == "@PValue") {
        f.shape_ = Shape::PValue;
        return f;
    }
    if (shows_as_general(code)) return f;
    f.text_pieces_ = text_section_pieces(code);

    const std::string upper = sheetcore::ascii_uppercase(code);
    f.shown_ = sheetcore::read_shown_date_code(code);
    f.year_shortcut_ = contains(upper, "YYYY");
    const FormatClass cls = sheetcore::classify_format_tokens(f.shown_.tokens);
    const bool date_class = cls == FormatClass::Date || cls == FormatClass::Time ||
                            cls == FormatClass::DateTime || cls == FormatClass::Elapsed;

    if (const std::size_t at = code.find("* #,##0"); at != std::string_view::npos) {
        std::optional<std::string_view> symbol;
        if (code.starts_with("_(")) {
            const std::size_t star = code.find("* ", 2);
            symbol = code.substr(2, star - 2);
        } else if (contains(code, "_);")) {
            symbol = "$";
        }
        if (symbol) {
            f.shape_ = Shape::Accounting;
            f.symbol_ = shown_symbol(*symbol);
            const std::size_t after = at + 7;
            if (after < code.size() && code[after] == '.') {
                std::size_t zeros = 0;
                while (after + 1 + zeros < code.size() && code[after + 1 + zeros] == '0') ++zeros;
                f.decimals_ = clamp_decimals(zeros);
            } else {
                f.decimals_ = 2;
            }
            return f;
        }
    }
    // A percentage keeps its "%" and its scaling in both sections
    // ("0.0%_);(0.0%)"): it is read section by section below.
    const std::vector<detail::SectionToken> first_tokens =
        detail::tokenize_section(sheetcore::split_format_sections(code).front());
    const bool percent_first = std::any_of(first_tokens.begin(), first_tokens.end(), [](const detail::SectionToken& t) {
        return t.kind == detail::SectionToken::Kind::Percent;
    });
    if (contains(code, "_);(") && !percent_first) {
        f.shape_ = Shape::Parenthesised;
        f.decimals_ = clamp_decimals(count_decimals(code.substr(0, code.find("_);"))));
        return f;
    }
    // A colour in front of the two fixed date layouts leaves them as they are.
    const std::string_view bare = without_leading_brackets(code);
    if (bare == "M/D/YYYY") {
        f.shape_ = Shape::MonthDayYear;
        return f;
    }
    if (bare == "M/D/YYYY h:mm:ss") {
        f.shape_ = Shape::MonthDayYearTime;
        return f;
    }
    if (std::vector<detail::NumberSection> sections = detail::split_number_sections(code);
        sections.size() > 1 || (!date_class && detail::needs_section_reading(sections.front()))) {
        // A date or time section renders as one, whichever place it has.
        for (detail::NumberSection& s : sections) {
            NumberFormat d;
            d.shown_ = sheetcore::read_shown_date_code(s.body);
            const FormatClass c = sheetcore::classify_format_tokens(d.shown_.tokens);
            if (c != FormatClass::Date && c != FormatClass::Time && c != FormatClass::DateTime &&
                c != FormatClass::Elapsed)
                continue;
            d.code_ = s.body;
            d.shape_ = Shape::DateTime;
            s.date = std::make_shared<const NumberFormat>(std::move(d));
        }
        // Four digits read as a year only where the first section is a date.
        f.year_shortcut_ = f.year_shortcut_ && date_class;
        f.shape_ = Shape::Sections;
        f.sections_ = std::move(sections);
        return f;
    }
    if (date_class) {
        f.shape_ = Shape::DateTime;
        f.durations_ = cls == FormatClass::Time || cls == FormatClass::Elapsed;
        return f;
    }
    if (contains(upper, "YYYY") || contains(upper, "HH")) {
        f.shape_ = Shape::Placeholders;
        return f;
    }
    for (std::size_t at = code.find("?/"); at != std::string_view::npos; at = code.find("?/", at + 1)) {
        std::size_t k = 0;
        while (at + 2 + k < code.size() && code[at + 2 + k] == '?') ++k;
        if (k >= 1) {
            f.shape_ = Shape::Fraction;
            f.max_denominator_ = k == 1 ? 9 : k == 2 ? 99 : k == 3 ? 999 : 9999;
            const std::string_view before = code.substr(0, code.find('?'));
            f.mixed_ = contains(before, "#") || contains(before, "0");
            return f;
        }
    }
    // An escaped or quoted "%" (0.0\%) is a literal sign, not a percentage.
    if (code.back() == '%' && !first_tokens.empty() && first_tokens.back().kind == detail::SectionToken::Kind::Percent) {
        f.shape_ = Shape::Percent;
        std::string_view digits = code;
        while (!digits.empty() && digits.back() == '%') digits.remove_suffix(1);
        f.decimals_ = clamp_decimals(count_decimals(digits));
        return f;
    }
    if (contains(code, "E+") || contains(code, "E-")) {
        f.shape_ = Shape::Scientific;
        f.decimals_ = clamp_decimals(count_decimals(code));
        return f;
    }
    f.shape_ = Shape::Fixed;
    f.decimals_ = clamp_decimals(count_decimals(code));
    f.group_ = contains(code, ",");
    // A colour or condition in front does not hide the currency sign after
    // it: the grid splits the colour off before formatting, the copy, print
    // and preview paths pass the code whole, and all show the same text.
    f.symbol_ = has_spelled_literals(code) ? literal_prefix(code)
                                           : std::string(currency_prefix(without_leading_brackets(code)));
    return f;
}

// ---- Formatting -----------------------------------------------------------

std::string format_with_number_format(std::string_view text, const NumberFormat& f) {
    if (f.shape_ == NumberFormat::Shape::PassThrough || text.empty()) return std::string(text);
    const std::optional<double> read = read_number(text);
    if (!read && f.durations_) {
        // A duration shows as its ISO text ("-P1DT1H1M1S"); a time or
        // elapsed code shows it through its hours, minutes and seconds.
        const std::string_view t = sheetcore::trim_ascii(text);
        if (t.starts_with("P") || t.starts_with("-P")) {
            if (const auto seconds = sheetcore::parse_duration_text(t)) {
                std::string out = render_tokens(sheetcore::Value::duration(*seconds), f.shown_.tokens);
                // Whole seconds: no fraction of a second to show.
                std::replace(out.begin(), out.end(), sheetcore::kSubsecondMark, '0');
                return out;
            }
        }
    }
    if (!read) {
        if (f.text_pieces_.empty()) return std::string(text);
        // The text section: its literals, the text at each "@".
        std::string out = f.text_pieces_.front();
        for (std::size_t i = 1; i < f.text_pieces_.size(); ++i) {
            out.append(text);
            out.append(f.text_pieces_[i]);
        }
        return out;
    }
    const double x = *read;
    // "inf" and "nan" read as numbers; they show as the display does.
    if (!std::isfinite(x)) return sheetcore::format_number(x, 12);

    if (f.year_shortcut_) {
        const std::string_view t = sheetcore::trim_ascii(text);
        if (t.size() == 4 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const std::string iso = std::string(t) + "-01-01";
            if (auto day = sheetcore::parse_iso_date(iso)) {
                std::string out = render_tokens(sheetcore::Value::date(*day), f.shown_.tokens);
                // A date alone has no fraction of a second to show.
                std::replace(out.begin(), out.end(), sheetcore::kSubsecondMark, '0');
                return out;
            }
        }
    }

    using Shape = NumberFormat::Shape;
    switch (f.shape_) {
        case Shape::PassThrough: return std::string(text);
        case Shape::Accounting: return render_accounting(x, f.symbol_, f.decimals_);
        case Shape::Parenthesised: {
            std::string out;
            if (x < 0) out.push_back('(');
            append_fixed(out, std::fabs(x), f.decimals_, true);
            if (x < 0) out.push_back(')');
            return out;
        }
        case Shape::SigFig: return format_sig_fig(x);
        case Shape::PValue:
            // A number outside 0..1 is no probability: it shows as typed.
            if (x < 0 || x > 1) return std::string(text);
            return x < 0.001 ? std::string("<0.001") : fixed_decimals(x, 3);
        case Shape::MonthDayYear:
            if (const auto d = serial_to_ymd(saturate_i64(x))) return render_month_day_year(*d);
            return render_tokens(sheetcore::Value::number(x), f.shown_.tokens);
        case Shape::MonthDayYearTime: {
            std::int64_t day = saturate_i64(std::floor(x));
            std::optional<sheetcore::CivilDate> date = serial_to_ymd(day);
            std::uint64_t s = fraction_seconds(x);
            // A fraction that rounds up to a whole day is the next midnight,
            // never hour 24 of this day.
            if (date && s >= 86400) {
                s = 0;
                date = day < std::numeric_limits<std::int64_t>::max() ? serial_to_ymd(day + 1)
                                                                      : std::nullopt;
            }
            if (!date) return render_tokens(sheetcore::Value::number(x), f.shown_.tokens);
            return fmt::format("{} {:02}:{:02}:{:02}", render_month_day_year(*date), s / 3600,
                               s % 3600 / 60, s % 60);
        }
        case Shape::DateTime:
            return sheetcore::format_shown_serial(x, f.shown_, sheetcore::DateNames::english());
        case Shape::Placeholders: return replace_date_placeholders(x, f.code_);
        case Shape::Fraction: return format_fraction(x, f.max_denominator_, f.mixed_);
        case Shape::Percent: {
            // Past the double range the percentage is infinite and shows as
            // the display shows infinity, as in a code of two sections.
            if (!std::isfinite(x * 100.0)) return sheetcore::format_number(x * 100.0, 12);
            std::string out;
            append_sign(out, x);
            append_fixed(out, std::fabs(x) * 100.0, f.decimals_, false);
            out.push_back('%');
            return out;
        }
        case Shape::Scientific: {
            std::string out;
            append_sign(out, x);
            out += scientific(std::fabs(x), f.decimals_);
            return out;
        }
        case Shape::Sections: {
            const detail::SectionChoice choice = detail::choose_section(f.sections_, x);
            const detail::NumberSection& s = f.sections_[choice.index];
            // A section chosen for negatives without a minus spells the sign
            // itself and shows the magnitude.
            const double shown = x < 0 && !choice.minus ? -x : x;
            if (s.date) return format_with_number_format(fmt::format("{}", shown), *s.date);
            std::string_view general = sheetcore::trim_ascii(text);
            if (!general.empty() && (general.front() == '-' || general.front() == '+')) general.remove_prefix(1);
            std::string out = choice.minus ? "-" : "";
            out += detail::render_number_section(std::fabs(x), s, general);
            return out;
        }
        case Shape::Fixed: {
            std::string out;
            append_sign(out, x);
            out += f.symbol_;
            append_fixed(out, std::fabs(x), f.decimals_, f.group_);
            return out;
        }
    }
    return std::string(text);
}

namespace {

// The per-thread cache of compiled codes: grid painting and exports cycle
// through a handful of codes, so a few entries with least-recently-used
// replacement keep every code examined once per thread. Entries live with
// the thread; nothing here is shared.
class FormatCache {
public:
    static constexpr std::size_t kEntries = 16;

    const NumberFormat& get(std::string_view code) {
        ++clock_;
        if (last_ < entries_.size() && entries_[last_].format.code() == code) {
            entries_[last_].used = clock_;
            return entries_[last_].format;
        }
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].format.code() == code) {
                entries_[i].used = clock_;
                last_ = i;
                return entries_[i].format;
            }
        }
        std::size_t slot = entries_.size();
        if (slot < kEntries) {
            entries_.push_back({NumberFormat::compile(code), clock_});
        } else {
            slot = 0;
            for (std::size_t i = 1; i < entries_.size(); ++i) {
                if (entries_[i].used < entries_[slot].used) slot = i;
            }
            entries_[slot] = {NumberFormat::compile(code), clock_};
        }
        last_ = slot;
        return entries_[slot].format;
    }

private:
    struct Entry {
        NumberFormat format;
        std::uint64_t used = 0;
    };
    std::vector<Entry> entries_;
    std::size_t last_ = 0;
    std::uint64_t clock_ = 0;
};

}  // namespace

std::string format_with_number_format(std::string_view text, std::string_view code) {
    // Codes that need no examination skip the cache.
    if (code.empty() || code == "General" || code == "@" || text.empty()) return std::string(text);
    thread_local FormatCache cache;
    return format_with_number_format(text, cache.get(code));
}

}  // namespace datatable::render
