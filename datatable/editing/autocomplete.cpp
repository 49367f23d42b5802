// Function completion over the built-in catalogue and the project's custom
// functions.
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/signature_help.h"

#include "formula-vm/functions/catalogue.h"
#include "platform/core/utf8.h"

#include <algorithm>
#include <cctype>

namespace datatable::autocomplete {

namespace {

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether the text before `at` ends in a non-ASCII white-space character
// (U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000).
bool ends_in_unicode_space(std::string_view text, size_t at) {
    auto ends_with = [&](std::string_view tail) {
        return at >= tail.size() && text.substr(at - tail.size(), tail.size()) == tail;
    };
    static constexpr std::string_view two[] = {"\xC2\x85", "\xC2\xA0"};
    for (std::string_view t : two)
        if (ends_with(t)) return true;
    if (at < 3) return false;
    const auto b0 = static_cast<unsigned char>(text[at - 3]), b1 = static_cast<unsigned char>(text[at - 2]),
               b2 = static_cast<unsigned char>(text[at - 1]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return true;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return true;
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return true;  // U+205F
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return true;  // U+3000
    return false;
}

bool starts_word(std::string_view text, size_t at) {
    if (at == 0) return true;
    const char c = text[at - 1];
    switch (c) {
        case ' ': case '&': case '(': case '*': case '+': case ',': case ';': case '-': case '/': case '<': case '=':
        case '>':
            return true;
        default: break;
    }
    if (c >= '\t' && c <= '\r') return true;
    return ends_in_unicode_space(text, at);
}

CompletionItem item_of(const functions::FunctionDoc& d) {
    return {std::string(d.name), std::string(d.signature), std::string(d.short_description),
            std::string(d.long_description)};
}

CompletionItem item_of(const CustomFunction& f) { return {f.name, f.signature, f.description, f.description}; }

// Whether byte `at` of a formula stands inside a double-quoted text or a
// quoted sheet name, where words are no function names.
bool inside_quotes(std::string_view text, size_t at) {
    char quote = 0;
    for (size_t k = 1; k < at && k < text.size(); ++k) {
        const char ch = text[k];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        }
    }
    return quote != 0;
}

// The run of word bytes that ends at `end`.
std::optional<std::string_view> name_before(std::string_view text, size_t end) {
    size_t s = end;
    while (s > 0 && is_word_byte(text[s - 1])) --s;
    if (s == end) return std::nullopt;
    return text.substr(s, end - s);
}

}  // namespace

bool name_may_start_at(std::string_view text, size_t at) { return starts_word(text, std::min(at, text.size())); }

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '.' || c == '_';
}

// Non-ASCII characters that take part in a sheet name are the letters and
// digits of every script. Punctuation, symbols and spaces of the Latin-1
// supplement, the general punctuation and symbol blocks, CJK punctuation
// and the full-width ASCII punctuation stop the scan.
bool is_name_code_point(char32_t cp) {
    if (cp < 0x80) {
        const char c = static_cast<char>(cp);
        return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    if (cp <= 0xBF) return cp == 0xAA || cp == 0xB2 || cp == 0xB3 || cp == 0xB5 || cp == 0xB9 || cp == 0xBA ||
                           (cp >= 0xBC && cp <= 0xBE);
    if (cp == 0xD7 || cp == 0xF7 || cp == 0xFFFD) return false;
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;
    if (cp >= 0x3000 && cp <= 0x303F) return false;
    if (cp >= 0xFF00 && cp <= 0xFF0F) return false;
    if (cp >= 0xFF1A && cp <= 0xFF20) return false;
    return true;
}

bool caret_inside_name(std::string_view text, uint64_t caret) {
    if (caret >= text.size()) return false;
    const unsigned char next = static_cast<unsigned char>(text[static_cast<size_t>(caret)]);
    if (next < 0x80) return is_word_byte(static_cast<char>(next));
    return is_name_code_point(platform::decode_utf8(text.substr(static_cast<size_t>(caret))).first);
}

bool completion_lands_inside(std::string_view text, uint64_t caret) {
    if (caret >= text.size()) return false;
    const char next = text[static_cast<size_t>(caret)];
    return next == '$' || next == ':' || next == '!' || next == '(' || caret_inside_name(text, caret);
}

std::optional<std::string_view> word_at_cursor(std::string_view text, uint64_t caret) {
    if (text.empty() || text.front() != '=') return std::nullopt;
    const size_t c = static_cast<size_t>(std::min<uint64_t>(caret, text.size()));
    if (c == 0) return text.substr(0, 0);
    size_t s = c;
    while (s > 0 && is_word_byte(text[s - 1])) --s;
    while (s < c && is_digit(text[s])) ++s;
    if (!starts_word(text, s) || inside_quotes(text, s)) return std::nullopt;
    return text.substr(s, c - s);
}

std::vector<const functions::FunctionDoc*> catalogue_prefix_matches(std::string_view prefix) {
    return functions::function_docs_with_prefix(ascii_upper(prefix));
}

std::vector<CompletionItem> completion_items(std::string_view word, const std::vector<CustomFunction>* custom) {
    const std::string upper = ascii_upper(word);
    std::vector<CompletionItem> out;
    for (const functions::FunctionDoc* d : functions::function_docs_with_prefix(upper)) out.push_back(item_of(*d));
    if (custom)
        for (const CustomFunction& f : *custom)
            if (ascii_upper(f.name).starts_with(upper)) out.push_back(item_of(f));
    return out;
}

std::vector<CompletionItem> lookup_function(std::string_view name, const std::vector<CustomFunction>* custom) {
    const std::string upper = ascii_upper(name);
    std::vector<CompletionItem> out;
    if (const functions::FunctionDoc* d = functions::find_function_doc(upper)) out.push_back(item_of(*d));
    if (custom)
        for (const CustomFunction& f : *custom)
            if (ascii_upper(f.name) == upper) out.push_back(item_of(f));
    return out;
}

std::optional<std::string_view> call_just_opened(std::string_view text, uint64_t caret) {
    if (text.empty() || text.front() != '=' || caret == 0) return std::nullopt;
    const size_t c = static_cast<size_t>(std::min<uint64_t>(caret, text.size()));
    if (c == 0 || text[c - 1] != '(') return std::nullopt;
    return name_before(text, c - 1);
}

std::optional<std::string_view> enclosing_call_at(std::string_view text, uint64_t caret) {
    // The "(" that argument_index_at finds open, so that the signature shown
    // and the argument emphasised in it belong to the same call, and a "("
    // or ")" inside a quoted text or sheet name (=IF(A1="(", ...) counts for
    // neither.
    const uint64_t open = argument_index_at(text, caret).second;
    if (open == 0) return std::nullopt;
    return name_before(text, static_cast<size_t>(open));
}

std::pair<uint64_t, uint64_t> argument_index_at(std::string_view text, uint64_t caret) {
    if (text.empty() || text.front() != '=' || caret == 0) return {0, 0};
    const size_t c = static_cast<size_t>(std::min<uint64_t>(caret, text.size()));
    // Read forward to the caret, each open "(" with the commas written in
    // it so far (a ";" separates arguments as a comma does). A double-quoted text and a quoted sheet name ('Q1, Q2'!A1)
    // are skipped whole: their commas and parentheses are no separators. A
    // doubled quote inside either closes and reopens it, which leaves the
    // state as it was.
    struct Open {
        size_t at;
        uint64_t commas;
    };
    std::vector<Open> opens;
    char quote = 0;
    for (size_t k = 1; k < c; ++k) {
        const char ch = text[k];
        if (quote) {
            if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
            quote = ch;
        } else if (ch == '(') {
            opens.push_back(Open{k, 0});
        } else if (ch == ')') {
            if (!opens.empty()) opens.pop_back();
        } else if ((ch == ',' || ch == ';') && !opens.empty()) {
            ++opens.back().commas;
        }
    }
    if (opens.empty()) return {0, 0};
    return {opens.back().commas, opens.back().at};
}

namespace {

// How many parameters a catalogue signature declares, and whether it
// repeats ("...").
std::pair<size_t, bool> declared_params(std::string_view signature) {
    const size_t open = signature.find('(');
    if (open == std::string_view::npos) return {0, false};
    const bool variadic = signature.find("...") != std::string_view::npos;
    size_t count = 0, depth = 0;
    bool any = false;
    for (size_t i = open + 1; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == ')' && depth == 0) break;
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (c == ',' && depth == 0) ++count;
        else if (c != ' ') any = true;
    }
    return {any ? count + 1 : 0, variadic};
}

}  // namespace

namespace {

// The written part of the call whose "(" stands at `open`: its top-level
// separators, whether anything but blanks stands in it, and whether its
// ")" is in the text. A double-quoted text or a quoted sheet name
// ('a,b'!A1) is content, never a separator or a parenthesis.
struct CallExtent {
    uint64_t separators = 0;
    bool content = false;
    bool closed = false;
};

CallExtent call_extent(std::string_view text, uint64_t open) {
    CallExtent out;
    char quote = 0;
    int depth = 0;
    for (size_t k = static_cast<size_t>(open) + 1; k < text.size(); ++k) {
        const char ch = text[k];
        if (quote) {
            if (ch == quote) quote = 0;
            continue;
        }
        if (ch == '"' || ch == '\'') {
            quote = ch;
            out.content = true;
            continue;
        }
        if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            if (depth == 0) {
                out.closed = true;
                break;
            }
            --depth;
        } else if ((ch == ',' || ch == ';') && depth == 0) {
            ++out.separators;
        }
        if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\f' && ch != '\r') out.content = true;
    }
    return out;
}

}  // namespace

bool call_wants_more_args(std::string_view text, uint64_t caret) {
    if (text.empty() || text.front() != '=') return false;
    // Inside a quoted text a comma would be part of the text.
    if (inside_quotes(text, static_cast<size_t>(std::min<uint64_t>(caret, text.size())))) return false;
    const auto call = enclosing_call_at(text, caret);
    if (!call) return false;
    // A call already closed is finished: the caret stands inside a formula
    // being corrected, where a comma would only break it.
    if (const uint64_t open = argument_index_at(text, caret).second; open > 0 && call_extent(text, open).closed)
        return false;
    std::string upper(*call);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const functions::FunctionDoc* doc = functions::find_function_doc(upper);
    if (!doc) return false;
    const auto [params, variadic] = declared_params(doc->signature);
    if (variadic) return true;
    const uint64_t written = argument_index_at(text, caret).first + 1;
    return params > written;
}

uint64_t active_argument(std::string_view text, uint64_t caret) { return argument_index_at(text, caret).first; }

bool has_next_parameter(std::string_view text, uint64_t caret) {
    if (text.empty() || text.front() != '=') return false;
    const auto call = enclosing_call_at(text, caret);
    if (!call) return false;
    std::string upper(*call);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const functions::FunctionDoc* doc = functions::find_function_doc(upper);
    if (!doc) return false;
    const std::string_view signature = doc->signature;
    if (signature.find("...") != std::string_view::npos) return true;
    // Parameters: the pieces between the first "(" and the last ")".
    const size_t sig_open = signature.find('(');
    if (sig_open == std::string_view::npos) return false;
    const size_t sig_close = signature.rfind(')');
    const std::string_view inside = signature.substr(
        sig_open + 1, sig_close == std::string_view::npos || sig_close < sig_open ? std::string_view::npos
                                                                                : sig_close - sig_open - 1);
    const uint64_t params = static_cast<uint64_t>(std::count(inside.begin(), inside.end(), ',')) + 1;
    // Arguments written in the whole call, from its "(" on.
    const uint64_t open = argument_index_at(text, caret).second;
    const auto [separators, content, closed] = call_extent(text, open);
    uint64_t written = separators + (content ? 1 : 0);
    if (closed && separators > 0) written = separators + 1;
    if (written >= params) return false;
    return active_argument(text, caret) + 1 < params;
}

}  // namespace datatable::autocomplete
