// Section splitting, colour brackets and the decimal step of format codes.
#include "sheetcore/numfmt.h"

#include "sheetcore/ascii.h"
#include "sheetcore/numfmt_ast.h"

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace sheetcore {

namespace {

// "Color" followed by [+]digits with a value of 1 to 8.
std::optional<FormatColor> numbered_color(std::string_view name) {
    std::string_view digits;
    for (std::string_view prefix : {"Color", "COLOR", "color"}) {
        if (name.substr(0, prefix.size()) == prefix) {
            digits = name.substr(prefix.size());
            break;
        }
    }
    if (digits.data() == nullptr) return std::nullopt;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 8) return std::nullopt;
    }
    // The numbered palette puts magenta before cyan.
    static constexpr FormatColor::Kind palette[] = {
        FormatColor::Black, FormatColor::White, FormatColor::Red,     FormatColor::Green,
        FormatColor::Blue,  FormatColor::Yellow, FormatColor::Magenta, FormatColor::Cyan};
    if (value < 1) return std::nullopt;
    return FormatColor(palette[value - 1]);
}

bool is_date_letter(char c) {
    return c == 'D' || c == 'Y' || c == 'd' || c == 'h' || c == 's' || c == 'y';
}

// Date and time codes are never stepped: an unquoted "[H]" (any case) or one
// of D Y d h s y; an "m" counts only together with one of those letters.
// Letters inside colour, locale and condition brackets do not count.
bool is_date_time_code(std::string_view code) {
    bool any_date_letter = false;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            if (const std::size_t len = numfmt_ast::literal_bracket_length(code, i); len > 0) {
                i += len - 1;
            } else if (is_date_letter(c)) {
                any_date_letter = true;
            }
        }
    }
    quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == '[' && i + 2 < code.size() && ascii_upper(code[i + 1]) == 'H' && code[i + 2] == ']') {
            return true;
        }
        if (const std::size_t len = numfmt_ast::literal_bracket_length(code, i); len > 0) {
            i += len - 1;
            continue;
        }
        if (is_date_letter(c)) return true;
        if ((c == 'M' || c == 'm') && any_date_letter) return true;
    }
    return false;
}

bool is_digit_placeholder(char c) { return c == '0' || c == '#'; }

// Which characters of a section are the number's own: not those of a
// double-quoted run, a "[...]" bracket (colours, conditions, "[$SFr.-810]"),
// nor the character after "\", "_" or "*", so that a point or a zero in a
// label ("No.", "kg.") is never taken for the number's.
std::vector<bool> number_characters(std::string_view s) {
    std::vector<bool> own(s.size(), false);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            const std::size_t close = s.find('"', i + 1);
            i = close == std::string_view::npos ? s.size() : close;
        } else if (c == '[') {
            const std::size_t close = s.find(']', i + 1);
            i = close == std::string_view::npos ? s.size() : close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else {
            own[i] = true;
        }
    }
    return own;
}

// The number's point, or npos.
std::size_t number_point(std::string_view s, const std::vector<bool>& own) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (own[i] && s[i] == '.') return i;
    }
    return std::string_view::npos;
}

// Length of the "0"/"#" run starting at `from`.
std::size_t run_length(std::string_view s, const std::vector<bool>& own, std::size_t from) {
    std::size_t n = 0;
    while (from + n < s.size() && own[from + n] && is_digit_placeholder(s[from + n])) ++n;
    return n;
}

// Position right after the last "0" or "#" of the number before its
// exponent ("0E+00" takes its decimals before the "E"), or the section's end.
std::size_t after_last_placeholder(std::string_view s, const std::vector<bool>& own) {
    std::size_t end = s.size();
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        if (own[i] && (s[i] == 'E' || s[i] == 'e') && (s[i + 1] == '+' || s[i + 1] == '-')) {
            end = i;
            break;
        }
    }
    for (std::size_t i = end; i-- > 0;) {
        if (own[i] && is_digit_placeholder(s[i])) return i + 1;
    }
    return s.size();
}

// The section with exactly `decimals` places after its point; a point is
// added after the last placeholder when it has none.
std::string with_decimals(std::string_view section, std::size_t decimals) {
    const std::vector<bool> own = number_characters(section);
    const std::size_t point = number_point(section, own);
    std::string out;
    if (point != std::string_view::npos) {
        const std::size_t run = run_length(section, own, point + 1);
        out.append(section.substr(0, point));
        if (decimals > 0) {
            out.push_back('.');
            out.append(decimals, '0');
        }
        out.append(section.substr(point + 1 + run));
        return out;
    }
    if (decimals == 0) return std::string(section);
    const std::size_t at = after_last_placeholder(section, own);
    out.append(section.substr(0, at));
    out.push_back('.');
    out.append(decimals, '0');
    out.append(section.substr(at));
    return out;
}

std::size_t decimals_of(std::string_view section) {
    const std::vector<bool> own = number_characters(section);
    const std::size_t point = number_point(section, own);
    return point == std::string_view::npos ? 0 : run_length(section, own, point + 1);
}

bool has_number_point(std::string_view section) {
    return number_point(section, number_characters(section)) != std::string_view::npos;
}

// The named formats ("@SigFig", "@PValue", "@MeanSD": "@" followed by a
// name) show no digits of a code of their own. A decimal step leaves them
// alone; a point added to one would turn it into a code nothing renders
// ("@SigFig.0" shows 3.14159 as "@53igFig.0").
bool is_named_code(std::string_view code) {
    return code.size() > 1 && code[0] == '@' && std::isalpha(static_cast<unsigned char>(code[1]));
}

std::string step_section(std::string_view section, int step) {
    if (!has_number_point(section)) {
        if (step < 1) return std::string(section);
        return with_decimals(section, 1);
    }
    const long long n = static_cast<long long>(decimals_of(section)) + step;
    return with_decimals(section, n < 1 ? 0 : static_cast<std::size_t>(n));
}

}  // namespace

std::vector<std::string_view> split_format_sections(std::string_view code) {
    std::vector<std::string_view> sections;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"') {
            quoted = !quoted;
        } else if (code[i] == ';' && !quoted) {
            sections.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.substr(start));
    return sections;
}

std::pair<FormatColor, std::string_view> parse_format_brackets(std::string_view section) {
    const std::string_view rest = trim_ascii_start(section);
    if (rest.empty() || rest.front() != '[') return {FormatColor::None, rest};
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return {FormatColor::None, rest};
    const std::string_view name = trim_ascii(rest.substr(1, close - 1));
    static constexpr std::pair<std::string_view, FormatColor::Kind> names[] = {
        {"black", FormatColor::Black}, {"white", FormatColor::White},
        {"red", FormatColor::Red},     {"green", FormatColor::Green},
        {"blue", FormatColor::Blue},   {"yellow", FormatColor::Yellow},
        {"cyan", FormatColor::Cyan},   {"magenta", FormatColor::Magenta},
    };
    std::optional<FormatColor> color;
    for (const auto& [text, kind] : names) {
        if (ascii_iequals(name, text)) color = kind;
    }
    if (!color) color = numbered_color(name);
    if (!color) return {FormatColor::None, rest};
    return {*color, trim_ascii_start(rest.substr(close + 1))};
}

namespace numfmt {

std::string apply(std::string_view code, int step) {
    if (step == 0 || is_date_time_code(code) || is_named_code(code)) return std::string(code);
    const std::vector<std::string_view> sections = split_format_sections(code);
    std::string first = step_section(sections[0], step);
    std::string out = first;
    for (std::size_t i = 1; i < sections.size(); ++i) {
        out.push_back(';');
        if (i == 1) {
            const std::size_t n = decimals_of(first);
            const bool has_point = has_number_point(sections[1]);
            out += (has_point || n > 0) ? with_decimals(sections[1], n) : std::string(sections[1]);
        } else {
            out.append(sections[i]);
        }
    }
    return out;
}

SharedText apply(const SharedText& code, int step) {
    if (step == 0 || is_date_time_code(*code) || is_named_code(*code)) return code;
    return std::make_shared<const std::string>(apply(std::string_view(*code), step));
}

}  // namespace numfmt

namespace {

// Decimal floating-point syntax: [+-] digits [. digits] | [+-] . digits, an
// optional exponent, or inf / infinity / nan in any case.
bool reads_as_number(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (ascii_iequals(s, "inf") || ascii_iequals(s, "infinity") || ascii_iequals(s, "nan")) {
        return true;
    }
    auto digits = [&s] {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        s.remove_prefix(n);
        return n;
    };
    std::size_t mantissa = digits();
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
        if (digits() == 0) return false;
    }
    return s.empty();
}

}  // namespace

std::size_t typed_decimal_places(std::string_view text) {
    text = trim_ascii(text);
    if (!reads_as_number(text)) return 0;
    const std::size_t point = text.find('.');
    std::size_t n = 0;
    if (point != std::string_view::npos) {
        while (point + 1 + n < text.size() && text[point + 1 + n] >= '0' && text[point + 1 + n] <= '9') ++n;
    }
    // A negative exponent moves the digits right: "1.5e-3" is 0.0015 and
    // needs four places to show them. At most 30 places are counted.
    constexpr std::size_t kMostPlaces = 30;
    const std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-') {
        std::size_t shift = 0;
        for (std::size_t i = e + 2; i < text.size() && shift <= kMostPlaces; ++i) {
            shift = shift * 10 + static_cast<std::size_t>(text[i] - '0');
        }
        n += shift;
    }
    return n < kMostPlaces ? n : kMostPlaces;
}

}  // namespace sheetcore
