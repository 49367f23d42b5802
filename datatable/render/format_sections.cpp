// Reading a number-format section token by token and rendering a magnitude
// through it.
#include "datatable/render/format_sections.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "datatable/render/format.h"
#include "sheetcore/ascii.h"
#include "sheetcore/value.h"
#include "sheetcore/numfmt.h"

namespace datatable::render::detail {

namespace {

std::size_t utf8_length(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

using Token = SectionToken;
using K = Token::Kind;

bool is_placeholder(char c) { return c == '0' || c == '#' || c == '?'; }

}  // namespace

std::vector<SectionToken> tokenize_section(std::string_view s) {
    std::vector<Token> out;
    auto literal = [&out](std::string_view text) {
        if (!out.empty() && out.back().kind == K::Literal) {
            out.back().text.append(text);
        } else {
            out.push_back({K::Literal, std::string(text)});
        }
    };
    bool point_seen = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            const std::size_t close = s.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? s.size() : close;
            literal(s.substr(i + 1, end - i - 1));
            i = end == s.size() ? end : end + 1;
        } else if ((c == '\\' || c == '_' || c == '*') && i + 1 < s.size()) {
            const std::size_t len = utf8_length(static_cast<unsigned char>(s[i + 1]));
            if (c == '\\') literal(s.substr(i + 1, len));
            if (c == '_') literal(" ");  // padding as wide as one blank
            i += 1 + len;
        } else if (c == '[') {
            const std::size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos) {
                literal(s.substr(i));
                break;
            }
            const std::string_view inner = s.substr(i + 1, close - i - 1);
            if (inner.starts_with("$")) literal(inner.substr(1, inner.find('-') - 1));
            i = close + 1;
        } else if (is_placeholder(c)) {
            out.push_back({K::Digit, {}, c});
            ++i;
        } else if (c == '.' && !point_seen) {
            point_seen = true;
            out.push_back(Token::of(K::Point));
            ++i;
        } else if (c == ',') {
            out.push_back(Token::of(K::Comma));
            ++i;
        } else if (c == '%') {
            out.push_back(Token::of(K::Percent));
            ++i;
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            Token t = Token::of(K::Exponent);
            t.plus = s[i + 1] == '+';
            out.push_back(t);
            i += 2;
        } else if (c == '/') {
            Token t = Token::of(K::Slash);
            std::size_t j = i + 1;
            if (j < s.size() && s[j] >= '1' && s[j] <= '9') {
                std::uint64_t n = 0;
                while (j < s.size() && s[j] >= '0' && s[j] <= '9' && n < 100000000) n = n * 10 + (s[j++] - '0');
                t.denominator = n;
            } else {
                while (j < s.size() && is_placeholder(s[j])) ++j;
                t.den_places = j - i - 1;
            }
            if (t.denominator == 0 && t.den_places == 0) {
                literal("/");
            } else {
                out.push_back(t);
            }
            i = j;
        } else if ((c == 'G' || c == 'g') && sheetcore::ascii_iequals(s.substr(i, 7), "General")) {
            out.push_back(Token::of(K::General));
            i += 7;
        } else {
            const std::size_t len = std::min(utf8_length(static_cast<unsigned char>(c)), s.size() - i);
            literal(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

namespace {

using Token = SectionToken;
using K = Token::Kind;

bool has_digit(const std::vector<Token>& t) {
    return std::any_of(t.begin(), t.end(), [](const Token& x) { return x.kind == K::Digit; });
}

// Commas right after the last digit placeholder of the number (before its
// point, its end or the text after it) divide by a thousand each; commas
// between placeholders group.
struct Commas {
    int scale = 0;
    bool group = false;
};
Commas read_commas(const std::vector<Token>& t) {
    Commas c;
    bool digit_before = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == K::Digit) digit_before = true;
        if (t[i].kind == K::Exponent || t[i].kind == K::Slash) break;
        if (t[i].kind != K::Comma || !digit_before) continue;
        std::size_t j = i;
        while (j < t.size() && t[j].kind == K::Comma) ++j;
        if (j < t.size() && t[j].kind == K::Digit) {
            c.group = true;
        } else {
            c.scale += static_cast<int>(j - i);
        }
        i = j - 1;
    }
    return c;
}

std::size_t exponent_at(const std::vector<Token>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == K::Exponent) return i;
    }
    return t.size();
}

std::size_t slash_at(const std::vector<Token>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == K::Slash) return i;
    }
    return t.size();
}

// Placeholders of the integer part: those before the point (or before the
// exponent, or all of them without either).
std::string integer_placeholders(const std::vector<Token>& t) {
    std::string p;
    for (const Token& x : t) {
        if (x.kind == K::Point || x.kind == K::Exponent) break;
        if (x.kind == K::Digit) p.push_back(x.placeholder);
    }
    return p;
}

std::string decimal_placeholders(const std::vector<Token>& t) {
    std::string p;
    bool after_point = false;
    for (const Token& x : t) {
        if (x.kind == K::Exponent) break;
        if (x.kind == K::Point) after_point = true;
        if (after_point && x.kind == K::Digit) p.push_back(x.placeholder);
    }
    return p;
}

// The digits of the integer part padded as its placeholders ask: "0" for
// each missing digit under a "0", a space under a "?", nothing under "#"; a
// lone zero shows only under a "0" or "?".
std::string pad_integer(std::string digits, std::string_view places, bool group) {
    if (digits == "0") digits.clear();
    // A "#" right of a "0" or "?" ("#0#######"): every place left of the
    // digits shows as its own placeholder says, a "#" there shows nothing.
    const std::size_t first_mark = places.find_first_of("0?");
    if (first_mark != std::string_view::npos && places.find('#', first_mark) != std::string_view::npos &&
        digits.size() < places.size()) {
        std::string lead;
        for (char p : places.substr(0, places.size() - digits.size())) {
            if (p == '0') lead.push_back('0');
            if (p == '?') lead.push_back(' ');
        }
        return lead + (group ? group_thousands(digits) : digits);
    }
    const std::size_t zero_from = std::min(places.find('0'), places.size());
    const std::size_t mark_from = std::min(places.find_first_of("0?"), places.size());
    const std::size_t zeros = places.size() - zero_from;
    const std::size_t width = places.size() - mark_from;
    if (digits.size() < zeros) digits.insert(0, zeros - digits.size(), '0');
    if (group) digits = group_thousands(digits);
    if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
    return digits;
}

// The token after the integer placeholders: the point, or the one after
// the last placeholder.
std::size_t integer_end(const std::vector<Token>& t) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == K::Point || t[i].kind == K::Exponent) return i;
        if (t[i].kind == K::Digit) end = i + 1;
    }
    return end;
}

// Literal text between integer placeholders, as in "(###) ###-####".
bool literal_inside_integer(const std::vector<Token>& t) {
    const std::size_t end = integer_end(t);
    bool digit_before = false;
    for (std::size_t i = 0; i < end; ++i) {
        if (t[i].kind == K::Digit) digit_before = true;
        if (t[i].kind == K::Literal && digit_before) return true;
    }
    return false;
}

// The integer digits filled into the placeholders from the right, the
// literals between them in their places; the leftmost placeholder takes
// every digit left over. No grouping.
std::string fill_integer(std::string digits, const std::vector<Token>& t) {
    if (digits == "0") digits.clear();
    const std::size_t end = integer_end(t);
    std::size_t first = 0;
    while (first < end && t[first].kind != K::Digit) ++first;
    std::vector<std::string> pieces(end - first);
    std::size_t left = digits.size();
    for (std::size_t i = end; i-- > first;) {
        const Token& x = t[i];
        std::string& piece = pieces[i - first];
        if (x.kind == K::Literal) {
            piece = x.text;
        } else if (x.kind != K::Digit) {
            continue;
        } else if (left > 0) {
            const std::size_t take = i == first ? left : 1;
            piece = digits.substr(left - take, take);
            left -= take;
        } else if (x.placeholder == '0') {
            piece = "0";
        } else if (x.placeholder == '?') {
            piece = " ";
        }
    }
    std::string out;
    for (const std::string& piece : pieces) out += piece;
    return out;
}

// The index of the point token, or t.size() without one.
std::size_t point_at(const std::vector<Token>& t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == K::Exponent) break;
        if (t[i].kind == K::Point) return i;
    }
    return t.size();
}

// Literal text between decimal placeholders, as in ".00\"test\"000".
bool literal_inside_decimals(const std::vector<Token>& t) {
    bool digit_before = false;
    bool literal_after_digit = false;
    for (std::size_t i = point_at(t); i < t.size(); ++i) {
        if (t[i].kind == K::Exponent || t[i].kind == K::Slash) return false;
        if (t[i].kind == K::Digit) {
            if (literal_after_digit) return true;
            digit_before = true;
        } else if (t[i].kind == K::Literal && digit_before && !t[i].text.empty()) {
            literal_after_digit = true;
        }
    }
    return false;
}

// The decimals filled into the placeholders after the point from the left,
// the literals between them in their places, up to the last placeholder.
std::string fill_decimals(std::string_view decimals, const std::vector<Token>& t) {
    std::string out;
    std::string pending;  // literals wait until a digit follows them
    std::size_t next = 0;
    for (std::size_t i = point_at(t) + 1; i < t.size(); ++i) {
        if (t[i].kind == K::Literal) {
            pending += t[i].text;
        } else if (t[i].kind == K::Digit) {
            out += pending;
            pending.clear();
            if (next < decimals.size()) out.push_back(decimals[next++]);
        }
    }
    return out;
}

// Trailing zeros of the decimals under "#" go, under "?" become spaces.
void trim_decimals(std::string& decimals, std::string_view places) {
    for (std::size_t i = decimals.size(); i-- > 0;) {
        if (decimals[i] != '0' || places[i] == '0') break;
        if (places[i] == '#') {
            decimals.pop_back();
        } else {
            decimals[i] = ' ';
        }
    }
}

// The mantissa and exponent of a > 0 with `decimals` places, the exponent a
// multiple of `step` (1 for plain scientific form, the integer placeholder
// count for engineering form).
std::pair<std::string, int> scientific_parts(double a, std::size_t decimals, int step) {
    if (a == 0) {
        return {decimals ? "0." + std::string(decimals, '0') : "0", 0};
    }
    auto exponent_of = [](const std::string& s) {
        const std::size_t e = s.find('e');
        int n = 0;
        const char* from = s.data() + e + 1;
        if (*from == '+') ++from;
        std::from_chars(from, s.data() + s.size(), n);
        return n;
    };
    int e = exponent_of(fmt::format("{:e}", a));
    std::string digits;  // decimals + lead significant digits
    int base = 0;
    std::size_t lead = 1;  // digits before the point
    for (int attempt = 0; attempt < 2; ++attempt) {
        base = static_cast<int>(std::floor(static_cast<double>(e) / step)) * step;
        lead = static_cast<std::size_t>(e - base) + 1;
        const std::string s = fmt::format("{:.{}e}", a, decimals + lead - 1);
        const int rounded = exponent_of(s);
        digits.clear();
        for (char c : s.substr(0, s.find('e'))) {
            if (c != '.') digits.push_back(c);
        }
        if (rounded == e) break;
        e = rounded;  // the rounding carried into the next power of ten
    }
    std::string mantissa = digits.substr(0, lead);
    if (decimals > 0) mantissa += "." + digits.substr(std::min(lead, digits.size()), decimals);
    return {mantissa, base};
}

// The fraction part of a magnitude: a fixed denominator shows as it is
// written (2.75 under "# ?/8" is "2 6/8"); a variable one is the closest
// fraction the denominator digits allow.
std::string render_fraction(double a, const std::vector<Token>& t, std::size_t slash) {
    // Placeholders straight before the slash are the numerator; earlier ones
    // the whole part, whose presence makes the fraction mixed.
    std::size_t num_from = slash;
    while (num_from > 0 && t[num_from - 1].kind == K::Digit) --num_from;
    bool mixed = false;
    bool zero_whole = false;  // a "0" in the whole part shows a whole part of 0
    std::string separator;
    for (std::size_t i = 0; i < num_from; ++i) {
        if (t[i].kind == K::Digit) {
            mixed = true;
            zero_whole = zero_whole || t[i].placeholder == '0';
            separator.clear();
        } else if (mixed && t[i].kind == K::Literal) {
            separator += t[i].text;
        }
    }
    const Token& s = t[slash];
    if (s.denominator == 0) {
        const std::size_t k = std::min<std::size_t>(s.den_places, 4);
        const std::uint64_t largest = static_cast<std::uint64_t>(std::pow(10.0, static_cast<double>(k))) - 1;
        return format_fraction(a, largest, mixed);
    }
    const double n = static_cast<double>(s.denominator);
    double whole = mixed ? std::trunc(a) : 0.0;
    double num = std::round((a - whole) * n);
    if (mixed && num >= n) {
        whole += 1;
        num = 0;
    }
    // "?" numerator places pad with spaces ("# ??/16" of 1.1875 is
    // "1  3/16"); with no fraction left the fraction's width stays blank.
    std::size_t pad = 0;
    for (std::size_t i = num_from; i < slash; ++i) pad += t[i].placeholder == '?' ? 1 : 0;
    const std::string denominator = fmt::format("{}", s.denominator);
    std::string out;
    if (whole != 0 || (zero_whole && num != 0)) out = fixed_decimals(whole, 0);
    const std::string gap = separator.empty() ? " " : separator;
    if (num != 0) {
        if (!out.empty()) out += gap;
        std::string numerator = fixed_decimals(num, 0);
        if (numerator.size() < pad) numerator.insert(0, pad - numerator.size(), ' ');
        out += numerator + "/" + denominator;
    } else if (!out.empty() && pad == slash - num_from && pad > 0) {
        out.append(gap.size() + pad + 1 + denominator.size(), ' ');
    }
    return out.empty() ? "0" : out;
}


// a / 1000^thousands with `decimals` digits after the point, rounded from
// the exact value of a (ties to even). The quotient in doubles is not that
// value (2675 / 1000 is 2.67499999...), so the point is moved in a's exact
// digits instead: the result counted in units of 10^-decimals is a rounded
// at 10^(3 * thousands - decimals).
std::string fixed_thousandths(double a, int thousands, std::size_t decimals) {
    if (thousands <= 0) return fixed_decimals(a, decimals);
    const std::size_t shift = 3 * static_cast<std::size_t>(thousands);
    std::string units;
    if (decimals >= shift) {
        units = fixed_decimals(a, decimals - shift);
        units.erase(std::remove(units.begin(), units.end(), '.'), units.end());
    } else {
        const std::size_t m = shift - decimals;  // digits rounded away
        const double whole = std::trunc(a);
        std::string n = fixed_decimals(whole, 0);
        if (n.size() < m) {
            units = "0";
        } else {
            if (n.size() == m) n.insert(0, 1, '0');
            const std::string_view tail = std::string_view(n).substr(n.size() - m);
            units = n.substr(0, n.size() - m);
            const std::string half = "5" + std::string(m - 1, '0');
            const int cmp = tail.compare(half);
            const bool odd = (units.back() - '0') % 2 == 1;
            if (cmp > 0 || (cmp == 0 && (a != whole || odd))) {
                std::size_t i = units.size();
                while (i > 0 && units[i - 1] == '9') units[--i] = '0';
                if (i == 0) units.insert(0, 1, '1');
                else ++units[i - 1];
            }
        }
    }
    const std::size_t lead = std::min(units.find_first_not_of('0'), units.size());
    units.erase(0, lead);
    if (units.size() < decimals + 1) units.insert(0, decimals + 1 - units.size(), '0');
    if (decimals > 0) units.insert(units.size() - decimals, 1, '.');
    return units;
}

}  // namespace

bool SectionCondition::holds(double x) const {
    switch (op) {
        case Op::None: return true;
        case Op::Eq: return x == value;
        case Op::Ne: return x != value;
        case Op::Lt: return x < value;
        case Op::Le: return x <= value;
        case Op::Gt: return x > value;
        case Op::Ge: return x >= value;
    }
    return true;
}

bool SectionCondition::negative_only() const {
    return (op == Op::Lt && value <= 0) || (op == Op::Le && value < 0) || (op == Op::Eq && value < 0);
}

namespace {

// "[=0]" and the like at the start of a section (after colours); none for
// anything else.
std::optional<SectionCondition> read_condition(std::string_view inner) {
    using Op = SectionCondition::Op;
    static constexpr std::pair<std::string_view, Op> ops[] = {
        {"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}};
    for (const auto& [text, op] : ops) {
        if (!inner.starts_with(text)) continue;
        const std::string_view number = sheetcore::trim_ascii(inner.substr(text.size()));
        double v = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
        return SectionCondition{op, v};
    }
    return std::nullopt;
}

bool holds_text_mark(std::string_view section) {
    bool quoted = false;
    for (char c : section) {
        if (c == '"') quoted = !quoted;
        if (c == '@' && !quoted) return true;
    }
    return false;
}

}  // namespace

std::vector<NumberSection> split_number_sections(std::string_view code) {
    std::vector<std::string_view> parts = sheetcore::split_format_sections(code);
    if (parts.size() > 3) parts.resize(3);
    if (parts.size() > 1 && holds_text_mark(parts.back())) parts.pop_back();
    std::vector<NumberSection> out;
    for (std::string_view part : parts) {
        NumberSection s;
        std::string body;
        std::string_view rest = part;
        // Brackets in front: a condition is taken out, the rest stay.
        while (rest.starts_with("[")) {
            const std::size_t close = rest.find(']');
            if (close == std::string_view::npos) break;
            if (const auto cond = read_condition(rest.substr(1, close - 1))) {
                s.condition = *cond;
            } else {
                body.append(rest.substr(0, close + 1));
            }
            rest.remove_prefix(close + 1);
        }
        body.append(rest);
        s.body = std::move(body);
        s.tokens = tokenize_section(s.body);
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::size_t> shown_section(std::string_view code, std::optional<double> number) {
    const std::vector<std::string_view> parts = sheetcore::split_format_sections(code);
    if (!number) {
        if (parts.size() >= 4) return 3;
        if (holds_text_mark(parts.back())) return parts.size() - 1;
        return std::nullopt;
    }
    // The number sections as split_number_sections keeps them; only their
    // conditions matter for the choice, so nothing is tokenized.
    std::size_t count = std::min<std::size_t>(parts.size(), 3);
    if (count > 1 && holds_text_mark(parts[count - 1])) --count;
    std::vector<NumberSection> sections(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view rest = parts[i];
        while (rest.starts_with("[")) {
            const std::size_t close = rest.find(']');
            if (close == std::string_view::npos) break;
            if (const auto cond = read_condition(rest.substr(1, close - 1))) sections[i].condition = *cond;
            rest.remove_prefix(close + 1);
        }
    }
    return choose_section(sections, *number).index;
}

bool needs_section_reading(const NumberSection& section) {
    const std::vector<Token>& t = section.tokens;
    // Literals between two digit placeholders keep their place among the
    // digits ("000-00-0000", "0\\-00"), as do literals on both sides of the
    // number; fractions keep their own reading.
    const bool fraction = std::any_of(t.begin(), t.end(), [](const Token& x) { return x.kind == K::Slash; });
    if (!fraction) {
        bool digit_before = false;
        bool literal_first = false;
        bool literal_after_digit = false;
        for (const Token& x : t) {
            if (x.kind == K::Digit) {
                if (literal_after_digit) return true;
                digit_before = true;
            } else if (x.kind == K::Literal && !x.text.empty()) {
                if (digit_before) literal_after_digit = true;
                else literal_first = true;
            }
        }
        // Literals on both sides: "(#,##0.00)" keeps its parentheses.
        if (literal_first && literal_after_digit) return true;
    }
    if (!has_digit(t)) {
        // A code without a digit placeholder shows its literals and not the
        // number ("A\"TODO\"", "\\r"); "General" keeps its own reading,
        // and so do date letters that stand only in quotes ("\"hh\"").
        const std::string upper = sheetcore::ascii_uppercase(section.body);
        if (upper.find("YYYY") != std::string::npos || upper.find("HH") != std::string::npos) return false;
        // "General" with a label ("General\" kg\"") writes General's text
        // between its literals; the word alone keeps its own reading.
        const bool general = std::any_of(t.begin(), t.end(), [](const Token& x) { return x.kind == K::General; });
        return general ? t.size() > 1 : !t.empty();
    }
    if (read_commas(t).scale > 0) return true;
    // A "%" with more after it ("0%_)", "0.0% \"pa\""): the number is still
    // a percentage, and only a code that ends in its "%" has a shape of its
    // own.
    if (const auto percent = std::find_if(t.begin(), t.end(), [](const Token& x) { return x.kind == K::Percent; });
        percent != t.end() &&
        std::any_of(percent, t.end(), [](const Token& x) { return x.kind != K::Percent; }))
        return true;
    // Leading zeros asked for ("00000", "000.0"): two or more "0" among the
    // integer places of a plain number.
    if (const std::string places = integer_placeholders(t);
        std::count(places.begin(), places.end(), '0') > 1 && exponent_at(t) == t.size() && slash_at(t) == t.size())
        return true;
    // A "#" right of a "0" among the integer places ("#0#######").
    if (const std::string places = integer_placeholders(t); places.find('0') != std::string::npos &&
                                                            places.find('#', places.find('0')) != std::string::npos)
        return true;
    if (const std::size_t e = exponent_at(t); e < t.size()) {
        const std::string places = integer_placeholders(t);
        if (places.size() > 1 && places.find('#') != std::string::npos) return true;
    }
    bool fixed = false;
    bool variable = false;
    for (const Token& x : t) {
        if (x.kind != K::Slash) continue;
        fixed = fixed || x.denominator > 0;
        variable = variable || x.den_places > 0;
    }
    return fixed && !variable;
}

SectionChoice choose_section(const std::vector<NumberSection>& sections, double x) {
    const bool conditional = std::any_of(sections.begin(), sections.end(), [](const NumberSection& s) {
        return s.condition.op != SectionCondition::Op::None;
    });
    if (sections.size() <= 1) return {0, x < 0};
    if (!conditional) {
        if (x < 0) return {1, false};
        if (x == 0 && sections.size() > 2) return {2, false};
        return {0, false};
    }
    // A section without a condition takes what the ones before it left;
    // the last section takes what nothing matched.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].condition.holds(x) || i + 1 == sections.size()) {
            return {i, x < 0 && !sections[i].condition.negative_only()};
        }
    }
    return {sections.size() - 1, x < 0};
}

std::string render_number_section(double magnitude, const NumberSection& section, std::string_view general_text) {
    const std::vector<Token>& t = section.tokens;
    double a = magnitude;
    for (const Token& x : t) {
        if (x.kind == K::Percent) a *= 100.0;
    }
    if (!has_digit(t)) {
        std::string out;
        for (const Token& x : t) {
            if (x.kind == K::Literal) out += x.text;
            if (x.kind == K::Percent) out += '%';
            if (x.kind == K::Comma) out += ',';
            if (x.kind == K::Point) out += '.';
            if (x.kind == K::General) out += general_text;
        }
        return out;
    }
    const Commas commas = read_commas(t);
    const double scaled = a;  // before the thousands' division, which fixed digits redo exactly
    for (int i = 0; i < commas.scale; ++i) a /= 1000.0;
    // "%" can push a large magnitude past the double range.
    if (!std::isfinite(a)) return sheetcore::format_number(a, 12);

    // The number as one text, put where its first placeholder stands; the
    // literals around it keep their places.
    std::string number;
    bool interleaved = false;  // the number holds the literals between its integer placeholders
    // ... and those between its decimal placeholders.
    const bool decimals_interleaved = literal_inside_decimals(t);
    const std::size_t point_token = point_at(t);
    std::size_t last = t.size();  // tokens from the first placeholder to `last` make the number
    const std::size_t exp = exponent_at(t);
    const std::size_t slash = slash_at(t);
    if (slash < t.size()) {
        number = render_fraction(a, t, slash);
        last = slash + 1;
    } else if (exp < t.size()) {
        const std::string places = integer_placeholders(t);
        const std::string dec = decimal_placeholders(t);
        const bool engineering = places.size() > 1 && places.find('#') != std::string::npos;
        auto [mantissa, e] = scientific_parts(a, dec.size(), engineering ? static_cast<int>(places.size()) : 1);
        std::size_t exp_places = 0;
        last = exp + 1;
        while (last < t.size() && t[last].kind == K::Digit) {
            ++exp_places;
            ++last;
        }
        number = mantissa + "E";
        if (e < 0) {
            number += '-';
        } else if (t[exp].plus) {
            number += '+';
        }
        const std::string digits = fmt::format("{}", e < 0 ? -e : e);
        if (digits.size() < exp_places) number.append(exp_places - digits.size(), '0');
        number += digits;
    } else {
        const std::string places = integer_placeholders(t);
        const std::string dec = decimal_placeholders(t);
        const std::string fixed = fixed_thousandths(scaled, commas.scale, dec.size());
        const std::size_t point = fixed.find('.');
        interleaved = literal_inside_integer(t);
        number = interleaved ? fill_integer(fixed.substr(0, point), t) : pad_integer(fixed.substr(0, point), places, commas.group);
        const bool has_point = std::any_of(t.begin(), t.end(), [](const Token& x) { return x.kind == K::Point; });
        if (has_point) {
            std::string decimals = point == std::string::npos ? std::string() : fixed.substr(point + 1);
            trim_decimals(decimals, dec);
            number += "." + (decimals_interleaved ? fill_decimals(decimals, t) : decimals);
        }
        // The number ends at its last placeholder.
        for (std::size_t i = t.size(); i-- > 0;) {
            if (t[i].kind == K::Digit) {
                last = i + 1;
                break;
            }
        }
    }

    std::string out;
    bool placed = false;
    bool in_number = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& x = t[i];
        if (!placed && (x.kind == K::Digit || x.kind == K::Point)) {
            out += number;
            placed = true;
            in_number = true;
        }
        if (in_number && i >= last) in_number = false;
        switch (x.kind) {
            case K::Literal:
                // Text between the whole part and the numerator is the
                // fraction's separator, already in the number.
                if (!in_number || (slash == t.size() && !(interleaved && i < integer_end(t)) &&
                                   !(decimals_interleaved && i > point_token))) {
                    out += x.text;
                }
                break;
            case K::Percent: out += '%'; break;
            case K::Comma:
                if (!placed) out += ',';
                break;
            case K::General: out += general_text; break;
            case K::Point:
                if (placed && !in_number) out += '.';
                break;
            case K::Digit:
            case K::Exponent:
            case K::Slash: break;
        }
    }
    return out;
}

}  // namespace datatable::render::detail
