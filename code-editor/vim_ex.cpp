/*
 * Turns the text typed after ":" into one ExCommand, or into nothing when a part of it does not
 * parse. vim_parse_ex_command compares whole words first, then splits off the leading range
 * characters and either reads them as a line number or hands them with the rest to substitute.
 * That function cuts the command into pattern, replacement and flags and has vim_parse_ex_range
 * resolve the range, which calls vim_parse_ex_address for each side of a comma. No state is kept
 * between calls: line positions come from the ExAddressContext alone.
 */
#include "code-editor/vim_ex.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "code-editor/vim_text.h"
#include "platform/core/utf8.h"

namespace code_editor {

namespace {

std::string_view trim(std::string_view t) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!t.empty() && blank(t.front())) t.remove_prefix(1);
    while (!t.empty() && blank(t.back())) t.remove_suffix(1);
    return t;
}

bool all_digits(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty text, a sign or a value above 18446744073709551615 gives none: from_chars reports the
// overflow in ec and does not wrap.
std::optional<uint64_t> decimal(std::string_view t) {
    if (!all_digits(t)) return std::nullopt;
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// A signed 64-bit decimal that may carry its own sign.
std::optional<int64_t> signed_decimal(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    const std::optional<uint64_t> u = decimal(t);
    if (!u) return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive. "-9223372036854775808" has the
        // magnitude INT64_MAX + 1, which does not fit an int64_t before negation, so INT64_MIN is
        // returned directly.
        if (*u > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
        return *u == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(*u);
    }
    if (*u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(*u);
}

// The first character outside this set ends the range: in "'<,'>s/a/b/" the range is "'<,'>" and
// the command starts at "s".
bool in_range_part(char c) { return (c >= '0' && c <= '9') || std::string_view("$%'+,-.<>").find(c) != std::string_view::npos; }

std::optional<ExCommand> substitute(std::string_view range, std::string_view cmd, const ExAddressContext& cx) {
    // cmd starts with "s" and has a character after it.
    const std::string_view rest = cmd.substr(1);
    const auto [delim, dlen] = platform::decode_utf8(rest);
    // A letter or digit cannot delimit, which keeps a word such as "set" from being read as a
    // substitution delimited by "e". "_" is a word character too but is allowed.
    if (vim_is_word_char(delim) && delim != U'_') return std::nullopt;
    const std::string_view delim_text = rest.substr(0, dlen);
    std::string parts[3];
    int ended = 0;
    // Splits at the delimiter: "s/a/b/g" gives the parts "a", "b" and "g". Parts that are not
    // reached stay empty, and once ended is 2 further delimiters land in the flags.
    for (size_t p = dlen; p < rest.size();) {
        const size_t len = std::max<size_t>(1, platform::decode_utf8(rest.substr(p)).second);
        if (rest[p] == '\\') {
            // The backslash and the character after it, unchanged.
            const size_t next = p + 1 < rest.size() ? std::max<size_t>(1, platform::decode_utf8(rest.substr(p + 1)).second) : 0;
            parts[ended].append(rest.substr(p, 1 + next));
            p += 1 + next;
            continue;
        }
        if (rest.substr(p, len) == delim_text && ended < 2) ++ended;
        else parts[ended].append(rest.substr(p, len));
        p += len;
    }
    if (parts[0].empty()) return std::nullopt;
    const std::optional<std::pair<size_t, size_t>> lines = vim_parse_ex_range(range, cx);
    if (!lines) return std::nullopt;
    // An escaped delimiter is the delimiter itself; other escapes stay.
    auto unescape = [&](const std::string& s) {
        std::string out;
        for (size_t p = 0; p < s.size();) {
            // p + 1 may equal s.size(), a position compare accepts; it then compares an empty
            // rest, which does not match.
            if (s[p] == '\\' && s.compare(p + 1, delim_text.size(), delim_text) == 0) {
                out.append(delim_text);
                p += 1 + delim_text.size();
            } else if (s[p] == '\\' && p + 1 < s.size()) {
                // Both bytes go out together so that the second backslash of "\\" cannot start an
                // escape of its own. The further bytes of a multi-byte character follow through
                // the last branch.
                out.append(s, p, 2);
                p += 2;
            } else {
                out += s[p++];
            }
        }
        return out;
    };
    ExCommand x;
    x.kind = ExCommand::Kind::Substitute;
    x.pattern = unescape(parts[0]);
    x.replacement = unescape(parts[1]);
    x.first_line = lines->first;
    x.last_line = lines->second;
    x.global = parts[2].find('g') != std::string::npos;
    x.ignore_case = parts[2].find('i') != std::string::npos;
    return x;
}

}  // namespace

std::optional<size_t> vim_parse_ex_address(std::string_view text, const ExAddressContext& cx) {
    std::string_view t = trim(text);
    if (t.empty()) return std::nullopt;
    int64_t base = 0;
    std::string_view rest;
    if (t[0] == '$') {
        base = static_cast<int64_t>(cx.max_line);
        rest = t.substr(1);
    } else if (t[0] == '.') {
        base = static_cast<int64_t>(cx.current_line);
        rest = t.substr(1);
    } else if (t.starts_with("'<") || t.starts_with("'>")) {
        // Without a visual selection both marks stand for the current line.
        const size_t line = !cx.has_visual ? cx.current_line : t[1] == '<' ? cx.visual_first_line : cx.visual_last_line;
        base = static_cast<int64_t>(line);
        rest = t.substr(2);
    } else if (t[0] >= '0' && t[0] <= '9') {
        size_t n = 0;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
        const std::optional<uint64_t> v = decimal(t.substr(0, n));
        if (!v) return std::nullopt;
        // Typed numbers are 1-based and indexes 0-based: "3" gives 2, while "0" and "1" both give
        // 0. The cap keeps the conversion to int64_t in range.
        base = *v == 0 ? 0 : static_cast<int64_t>(std::min<uint64_t>(*v - 1, INT64_MAX));
        rest = t.substr(n);
    } else if (t[0] == '+' || t[0] == '-') {
        base = static_cast<int64_t>(cx.current_line);
        rest = t;
    } else {
        return std::nullopt;
    }
    rest = trim(rest);
    // 128 bits, because a base and an offset near INT64_MAX, or the negation of INT64_MIN, would
    // overflow 64.
    __int128 offset = 0;
    if (!rest.empty()) {
        if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
        const int sign = rest[0] == '+' ? 1 : -1;
        const std::string_view num = rest.substr(1);
        if (num.empty()) {
            offset = sign;
        } else {
            // The number may carry a second sign, so ".+-2" is two lines up and ".--2" two lines
            // down.
            const std::optional<int64_t> v = signed_decimal(num);
            if (!v) return std::nullopt;
            offset = static_cast<__int128>(*v) * sign;
        }
    }
    const __int128 line = static_cast<__int128>(base) + offset;
    if (line < 0) return 0;
    if (line > static_cast<__int128>(cx.max_line)) return cx.max_line;
    return static_cast<size_t>(line);
}

std::optional<std::pair<size_t, size_t>> vim_parse_ex_range(std::string_view text, const ExAddressContext& cx) {
    const std::string_view t = trim(text);
    if (t == "%") return std::pair{size_t{0}, cx.max_line};
    if (t.empty()) return std::pair{cx.current_line, cx.current_line};
    const size_t comma = t.find(',');
    // Without a comma substr(0, npos) is the whole text. With one, both sides must be given: ",5"
    // fails because an empty address is none.
    const std::optional<size_t> a = vim_parse_ex_address(t.substr(0, comma), cx);
    if (!a) return std::nullopt;
    if (comma == std::string_view::npos) return std::pair{*a, *a};
    const std::optional<size_t> b = vim_parse_ex_address(t.substr(comma + 1), cx);
    if (!b) return std::nullopt;
    return std::pair{std::min(*a, *b), std::max(*a, *b)};
}

std::optional<ExCommand> vim_parse_ex_command(std::string_view text, const ExAddressContext& cx) {
    const std::string_view t = trim(text);
    ExCommand x;
    if (t == "w" || t == "write") {
        x.kind = ExCommand::Kind::Write;
        return x;
    }
    if (t == "noh" || t == "nohl" || t == "nohlsearch") {
        x.kind = ExCommand::Kind::ClearHighlight;
        return x;
    }
    size_t split = 0;
    while (split < t.size() && in_range_part(t[split])) ++split;
    const std::string_view range = t.substr(0, split), cmd = t.substr(split);
    if (cmd.empty()) {
        if (range.empty() || range == "+" || range == "-") return std::nullopt;
        // Only digits with an optional leading "+" make a line jump. Unlike an address, the number
        // stays 1-based and is not clamped to max_line here: "+12" gives 12 and "0" gives 1.
        const std::optional<uint64_t> n = decimal(range[0] == '+' ? range.substr(1) : range);
        if (!n) return std::nullopt;
        x.kind = ExCommand::Kind::GotoLine;
        x.line = std::max<uint64_t>(*n, 1);
        return x;
    }
    // The size check guarantees the delimiter that substitute reads without testing for it.
    if (cmd[0] == 's' && cmd.size() > 1) return substitute(range, cmd, cx);
    return std::nullopt;
}

}  // namespace code_editor
