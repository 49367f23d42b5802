/*
 * Finds function declarations in script text and turns a macro's title into a function name.
 * discover cuts the script into lines, matches the declaration keyword, then gives the rest of the
 * line to parameters and the line's index to description, which walks back up for the comment. The
 * helpers pass string_views into the caller's text while the results own their strings, so the
 * text need only live for the call. macro_function_name shares just the character test. No state
 * is kept between calls.
 */
#include "javascript/macros/discovery.h"

#include "javascript/engine/char_class.h"
#include "platform/core/utf8.h"

namespace javascript::macros::discovery {

namespace {

bool is_identifier_char(char32_t cp) {
    // ASCII is settled here because "_" and "$" count although they are neither letters nor
    // digits; everything above goes to the Unicode test.
    if (cp < 0x80) {
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_' ||
               cp == '$';
    }
    return is_letter_or_number(cp);
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty()) {
        const auto [cp, len] = platform::decode_utf8(s);
        if (!is_white_space(cp)) break;
        s.remove_prefix(len);
    }
    return s;
}

// The last code point's start, for trimming from the end.
size_t last_char_start(std::string_view s) {
    // `s` must not be empty, or size() - 1 would wrap; trim checks this before each call. The loop
    // then steps back over UTF-8 continuation bytes (10xxxxxx), so a multi-byte character is
    // tested and cut as a whole.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

std::string_view trim(std::string_view s) {
    s = trim_start(s);
    while (!s.empty()) {
        const size_t start = last_char_start(s);
        if (!is_white_space(platform::decode_utf8(s.substr(start)).first)) break;
        s = s.substr(0, start);
    }
    return s;
}

// The longest run of identifier characters at the start.
std::string_view identifier_prefix(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto [cp, len] = platform::decode_utf8(s.substr(i));
        if (!is_identifier_char(cp)) break;
        i += len;
    }
    return s.substr(0, i);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // CRLF and LF scripts give the same lines: "a\r\nb" becomes "a" and "b".
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // For the last line this passes text.size() and ends the loop. A closing newline therefore
        // adds no empty line: "a\n" gives one line.
        start = end + 1;
    }
    return lines;
}

// The text after "(" up to its matching bracket on the same line, or none.
std::optional<std::string_view> parameter_text(std::string_view rest) {
    const size_t open = rest.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    // Starts at 1 for the bracket already found. The three bracket kinds share one counter, so
    // "(a, b = [1, 2]) {" yields "a, b = [1, 2]".
    int depth = 1;
    char quote = 0;
    bool escaped = false;
    for (size_t i = open + 1; i < rest.size(); ++i) {
        const char c = rest[i];
        // Brackets inside a string don't count: (a = ")", b) is read through to its last bracket.
        if (quote != 0) {
            // A backslash covers just the one character after it, so an escaped quote does not end
            // the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == quote) quote = 0;
            continue;
        }
        switch (c) {
        case '"': case '\'': case '`': quote = c; break;
        case '(': case '[': case '{': ++depth; break;
        case ')': case ']': case '}':
            if (--depth == 0) return rest.substr(open + 1, i - open - 1);
            break;
        default: break;
        }
    }
    return std::nullopt;
}

// Cuts the bracket text at commas and keeps the leading identifier of each segment, which drops
// default values: "(a, b = 5)" gives a and b. A segment with no identifier at its start, such as
// the empty one in "()", adds nothing.
std::vector<std::string> parameters(std::string_view rest) {
    std::vector<std::string> out;
    const std::optional<std::string_view> inside = parameter_text(rest);
    if (!inside) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = inside->find(',', start);
        std::string_view segment = trim(inside->substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                           : comma - start));
        const std::string_view name = identifier_prefix(segment);
        if (!name.empty()) out.emplace_back(name);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// One line of a documentation block, cleaned; empty when nothing is kept.
std::string_view clean_comment_line(std::string_view line) {
    std::string_view t = trim(line);
    if (t.size() >= 3 && starts_with(t, "/**")) t.remove_prefix(3);
    auto short_text = [](std::string_view s) { return s == "*" ? std::string_view() : s; };
    if (t.size() <= 1) return trim(short_text(t));
    if (ends_with(t, "*/")) {
        t.remove_suffix(2);
        if (t.size() <= 1) return trim(short_text(t));
    }
    if (starts_with(t, "* ")) t.remove_prefix(2);
    else if (starts_with(t, "*")) t.remove_prefix(1);
    return trim(t);
}

// `decl` is the 0-based index of the declaration's line.
std::optional<std::string> description(const std::vector<std::string_view>& lines, size_t decl) {
    if (decl == 0) return std::nullopt;
    size_t close = decl - 1;
    while (close > 0 && trim(lines[close]).empty()) --close;
    const std::string_view candidate = trim(lines[close]);
    if (candidate.size() < 2 || !ends_with(candidate, "*/")) return std::nullopt;
    size_t open = close;
    for (;;) {
        const std::string_view t = trim(lines[open]);
        if (t.size() > 2 && starts_with(t, "/**")) break;
        if (open == 0) return std::nullopt;
        --open;
    }
    std::string joined;
    for (size_t i = open; i <= close; ++i) {
        const std::string_view segment = clean_comment_line(lines[i]);
        // Skipping empty segments before adding the separator keeps bare marker lines from leaving
        // double spaces.
        if (segment.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += segment;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

}  // namespace

std::vector<MacroFunction> discover(std::string_view script) {
    const std::vector<std::string_view> lines = split_lines(script);
    std::vector<MacroFunction> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
        const std::string_view text = trim_start(line);
        std::string_view rest;
        // 15 and 9 are the lengths of the two prefixes, so `rest` begins exactly at the name.
        if (starts_with(text, "async function ")) rest = text.substr(15);
        else if (starts_with(text, "function ")) rest = text.substr(9);
        else continue;
        if (rest.empty()) continue;
        const std::string_view name = identifier_prefix(rest);
        // A leading "_" keeps a function out of the result, which upholds the promise made for
        // MacroFunction::name.
        if (name.empty() || name[0] == '_') continue;
        found.push_back(MacroFunction{std::string(name), parameters(rest), description(lines, i),
                                      static_cast<uint32_t>(i + 1)});
    }
    return found;
}

std::string macro_function_name(std::string_view name, size_t n) {
    std::string out;
    for (std::string_view rest = name; !rest.empty();) {
        const auto [cp, len] = platform::decode_utf8(rest);
        // Only spaces produce "_"; one typed in the title is dropped, so "my_tab 2" becomes
        // "mytab_2".
        if (cp == ' ') out += '_';
        else if (cp != '_' && cp != '$' && is_identifier_char(cp)) {
            if (cp >= 'A' && cp <= 'Z') out += static_cast<char>(cp - 'A' + 'a');
            else out.append(rest.substr(0, len));
        }
        rest.remove_prefix(len);
    }
    // "  Sum " has become "__sum_" here: first is 2, the last kept index is 4, and substr(2, 3)
    // gives "sum". A title with nothing but spaces and dropped characters takes the numbered name.
    const size_t first = out.find_first_not_of('_');
    if (first == std::string::npos) return "macro" + std::to_string(n);
    return out.substr(first, out.find_last_not_of('_') - first + 1);
}

}  // namespace javascript::macros::discovery
