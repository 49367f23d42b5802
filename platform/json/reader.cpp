// The pull reader and the document parser built on it.
#include "platform/json/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/core/ascii.h"
#include "platform/core/utf8.h"

namespace json {
namespace {

// The four whitespace bytes JSON allows between tokens; std::isspace would also accept vertical
// tab and form feed.
bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The power of ten of a number's leading digit plus one (about log10 of its
// magnitude), saturated; for a well-formed JSON number that is not zero.
long decimal_magnitude(const char* b, const char* e) {
    // 250 has three digits before the point and gives 3; 0.001 has two zeros after the point and
    // gives -2; 1e-400 gives 1 - 400 = -399. A result above zero means a magnitude of at least 1.
    long digits_before_point = 0;
    long leading_zeros = 0;
    bool seen_nonzero = false;
    bool after_point = false;
    const char* p = b;
    if (*p == '-') ++p;
    for (; p < e && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            after_point = true;
            continue;
        }
        // Zeros ahead of the first nonzero digit are not significant. Those after the point lower
        // the magnitude, so they are counted apart.
        if (!seen_nonzero && *p == '0') {
            if (after_point) ++leading_zeros;
            continue;
        }
        seen_nonzero = true;
        if (!after_point) ++digits_before_point;
    }
    long exp = 0;
    if (p < e) {
        ++p;
        bool neg = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        // The cap bounds the sum however many exponent digits the text holds; read_number looks at
        // no more than the sign of the final result.
        for (; p < e; ++p) exp = std::min(exp * 10 + (*p - '0'), 1L << 40);
        if (neg) exp = -exp;
    }
    return (digits_before_point > 0 ? digits_before_point : -leading_zeros) + exp;
}

}  // namespace

// The reader keeps a view, not a copy, so the text must outlive it and the views that
// read_string_view hands out. depth_left_ starts as the number of containers that may be open at
// once.
TextReader::TextReader(std::string_view text, ReadOptions options)
    : text_(text), depth_left_(options.max_depth) {}

ParseError TextReader::error_at(size_t index, std::string_view reason) const {
    size_t line_start = 0;
    size_t line = 1;
    for (size_t i = 0; i < index; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    ParseError e;
    e.reason = std::string(reason);
    e.line = line;
    e.column = index - line_start;
    e.message = e.reason + " at line " + std::to_string(e.line) + " column " + std::to_string(e.column);
    return e;
}

// Suits a byte already consumed: at_ stands just past it, so the column is that byte's place
// counted from 1.
ParseError TextReader::error(std::string_view reason) const { return error_at(at_, reason); }

// Suits a byte that was peeked at but not consumed: the extra 1 gives the column it would have had
// after consuming it, and the min keeps the index within the text once input has ended.
ParseError TextReader::peek_error(std::string_view reason) const {
    return error_at(std::min(text_.size(), at_ + 1), reason);
}

// Skips whitespace for good but leaves the returned byte unread, so a second peek gives the same
// byte. At the end of the text it gives nullopt, which equals no char, so callers can write c ==
// '}' without a separate end check.
std::optional<char> TextReader::peek() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    if (at_ == text_.size()) return std::nullopt;
    return text_[at_];
}

// Takes one level from the budget; end_object and end_array give it back. With max_depth 2 the
// counter goes to 1, then 0, and a third nested container brings it to -1 and is refused.
ParseResult<void> TextReader::enter() {
    if (--depth_left_ < 0) return peek_error(reason::kRecursionLimit);
    return platform::Result<void, ParseError>();
}

// The caller has consumed the first letter. Each byte is consumed before it is compared, so the
// error column is that of the mismatching byte. A byte after the last letter, as in nullx, is left
// for the next read to refuse.
ParseResult<void> TextReader::read_ident(std::string_view rest) {
    for (char expected : rest) {
        if (at_ == text_.size()) return error(reason::kEofValue);
        char c = text_[at_++];
        if (c != expected) return error(reason::kExpectedIdent);
    }
    return {};
}

// Needs at_ on the '-' or the first digit. The first pass checks the JSON grammar by hand and
// finds the number's end, because from_chars alone would take forms such as 01 or 1. as numbers;
// the second pass converts the slice from b to e.
ParseResult<Value> TextReader::read_number() {
    const size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ == text_.size()) return error(reason::kEofValue);
    char first = text_[at_++];
    if (!is_digit(first)) return error(reason::kInvalidNumber);
    // A leading 0 must stand alone: 0 and 0.5 pass, 01 is refused at the 1.
    if (first == '0') {
        if (at_ < text_.size() && is_digit(text_[at_])) return peek_error(reason::kInvalidNumber);
    } else {
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    bool is_float = false;
    if (at_ < text_.size() && text_[at_] == '.') {
        is_float = true;
        ++at_;
        if (at_ == text_.size()) return peek_error(reason::kEofValue);
        if (!is_digit(text_[at_])) return peek_error(reason::kInvalidNumber);
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        is_float = true;
        ++at_;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        if (at_ == text_.size()) return error(reason::kEofValue);
        char c = text_[at_++];
        if (!is_digit(c)) return error(reason::kInvalidNumber);
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    const char* b = text_.data() + start;
    const char* e = text_.data() + at_;
    if (!is_float) {
        const char* digits = negative ? b + 1 : b;
        uint64_t magnitude = 0;
        // Integers are converted without their sign as uint64_t, so the full unsigned range and
        // the negative int64_t range keep their exact digits instead of being rounded to a double.
        auto r = std::from_chars(digits, e, magnitude);
        if (r.ec == std::errc()) {
            if (!negative) return Value(magnitude);
            // An integer zero has no sign, so -0 becomes a double to keep it.
            if (magnitude == 0) return Value(-0.0);
            // -9223372036854775808 has magnitude 2^63, which no positive int64_t can hold, so its
            // value is given directly rather than by negation. -9223372036854775809 drops through
            // to the float path.
            if (magnitude <= uint64_t{1} << 63) {
                return Value(magnitude == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                                            : -static_cast<int64_t>(magnitude));
            }
        }
        // Beyond 64 bits: a float.
    }
    double d = 0;
    auto r = std::from_chars(b, e, d);
    // from_chars reports overflow and underflow with the same code and leaves d untouched, so the
    // text has to decide: 1e400 has magnitude 401 and is refused, 1e-400 has -399 and becomes a
    // zero that keeps its sign.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small reads as zero; too large is refused.
        if (decimal_magnitude(b, e) > 0) return error(reason::kNumberOutOfRange);
        d = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(d)) {
        return error(reason::kNumberOutOfRange);
    }
    return Value(d);
}

ParseResult<unsigned> TextReader::read_hex4() {
    // With fewer than four bytes left the string is cut off, whatever those bytes are; moving at_
    // to the end places the error there.
    if (at_ + 4 > text_.size()) {
        at_ = text_.size();
        return error(reason::kEofString);
    }
    unsigned n = 0;
    for (int i = 0; i < 4; ++i) {
        int h = platform::ascii_hex_value(text_[at_++]);
        if (h < 0) return error(reason::kInvalidEscape);
        n = n * 16 + static_cast<unsigned>(h);
    }
    return n;
}

ParseResult<void> TextReader::read_escape(std::string& out) {
    if (at_ == text_.size()) return error(reason::kEofString);
    char c = text_[at_++];
    switch (c) {
        case '"': out += '"'; return {};
        case '\\': out += '\\'; return {};
        case '/': out += '/'; return {};
        case 'b': out += '\b'; return {};
        case 'f': out += '\f'; return {};
        case 'n': out += '\n'; return {};
        case 'r': out += '\r'; return {};
        case 't': out += '\t'; return {};
        case 'u': break;
        default: return error(reason::kInvalidEscape);
    }
    auto n = read_hex4();
    if (!n) return n.error();
    unsigned cp = *n;
    // A trailing half in first place has no partner. Together with the check on the second half
    // below, this keeps surrogate code points away from append_utf8.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return error(reason::kLoneSurrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A leading surrogate must be followed by an escaped trailing one.
        for (char want : {'\\', 'u'}) {
            if (at_ == text_.size()) return error(reason::kEofString);
            if (text_[at_++] != want) return error(reason::kEndOfHexEscape);
        }
        auto low = read_hex4();
        if (!low) return low.error();
        if (*low < 0xDC00 || *low > 0xDFFF) return error(reason::kLoneSurrogate);
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    platform::append_utf8(out, cp);
    return {};
}

// Reads after the opening quote up to and including the closing one.
ParseResult<void> TextReader::read_string_into(std::string& out) {
    // out may already hold text, as when read_string_view puts the plain run there first. begin
    // marks where this call's part starts, and the UTF-8 check covers that part alone.
    const size_t begin = out.size();
    while (true) {
        size_t run = at_;
        while (at_ < text_.size()) {
            // The cast matters where char is signed: bytes from 0x80 up would be negative and
            // would pass for control characters.
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++at_;
        }
        out.append(text_.substr(run, at_ - run));
        if (at_ == text_.size()) return error(reason::kEofString);
        char c = text_[at_++];
        if (c == '"') break;
        if (c != '\\') return error(reason::kControlCharacter);
        if (auto r = read_escape(out); !r) return r.error();
    }
    // Checked once, over the decoded text, so the error stands just past the closing quote.
    if (!platform::utf8_valid(std::string_view(out).substr(begin))) return error(reason::kInvalidCodePoint);
    return {};
}

ParseResult<std::string> TextReader::read_string() {
    auto c = peek();
    if (!c) return peek_error(reason::kEofValue);
    if (*c != '"') return peek_error(reason::kExpectedValue);
    bump();
    // Room for every byte up to the next quote: the decoded text of a string
    // without escaped quotes is never longer, so it is written once, without
    // reallocations that would leave partial copies of it (a private key,
    // say) in freed memory.
    std::string s;
    const size_t quote = text_.find('"', at_);
    s.reserve((quote == std::string_view::npos ? text_.size() : quote) - at_);
    if (auto r = read_string_into(s); !r) return r.error();
    return s;
}

// Avoids a copy where it can. A string without escapes comes back as a view into the input; one
// with escapes is decoded into scratch, and the view lasts until scratch is changed. escaped says
// which of the two it was and is set on success alone.
ParseResult<std::string_view> TextReader::read_string_view(std::string& scratch, bool& escaped) {
    auto c = peek();
    if (!c) return peek_error(reason::kEofValue);
    if (*c != '"') return peek_error(reason::kExpectedValue);
    bump();
    const size_t run = at_;
    while (at_ < text_.size()) {
        const auto b = static_cast<unsigned char>(text_[at_]);
        if (b == '"' || b == '\\' || b < 0x20) break;
        ++at_;
    }
    const std::string_view plain = text_.substr(run, at_ - run);
    // A stop at a backslash, a control byte or the end of the text falls through to
    // read_string_into, which meets the same byte and decodes or reports it.
    if (at_ < text_.size() && text_[at_] == '"') {
        ++at_;
        if (!platform::utf8_valid(plain)) return error(reason::kInvalidCodePoint);
        escaped = false;
        return plain;
    }
    // The run before the escape ends at an ASCII byte, so it is checked
    // apart from what follows.
    if (!platform::utf8_valid(plain)) {
        // Reported where the whole string would have been: at its end.
        scratch.clear();
        if (auto r = read_string_into(scratch); !r) return r.error();
        return error(reason::kInvalidCodePoint);
    }
    scratch.assign(plain);
    // scratch holds the checked run and reading resumes at the backslash: for ab\ncd it starts as
    // ab, and this call appends the newline and cd.
    if (auto r = read_string_into(scratch); !r) return r.error();
    escaped = true;
    return std::string_view(scratch);
}

// Stops at the next key's opening quote, or returns false at the closing brace; both are left
// unread, the brace for end_object. first_ holds one flag per open container, true until its first
// member is reached, which decides whether a comma is due.
ParseResult<bool> TextReader::before_key() {
    auto c = peek();
    if (c == '}') return false;
    // A comma right after the opening brace is not taken here; it goes on to fail as a key that is
    // not a string.
    if (c == ',' && !first_.back()) {
        bump();
        c = peek();
    } else if (c) {
        if (!first_.back()) return peek_error(reason::kExpectedObjectCommaOrEnd);
    } else {
        return peek_error(reason::kEofObject);
    }
    first_.back() = false;
    if (!c) return peek_error(reason::kEofValue);
    // A closing brace can get this far after a comma alone, since one without a comma returned
    // above.
    if (*c == '}') return peek_error(reason::kTrailingComma);
    if (*c != '"') return peek_error(reason::kKeyMustBeString);
    return true;
}

// The colon stays unread, so the caller must call object_colon before reading the value.
ParseResult<bool> TextReader::next_key_view(std::string& scratch, std::string_view& key, bool& escaped) {
    if (auto more = before_key(); !more || !*more) return more;
    auto k = read_string_view(scratch, escaped);
    if (!k) return k.error();
    key = *k;
    return true;
}

ParseResult<void> TextReader::begin_object() {
    auto c = peek();
    if (!c) return peek_error(reason::kEofValue);
    if (*c != '{') return peek_error(reason::kExpectedValue);
    // Runs before bump so that a refusal for depth points at the bracket itself.
    if (auto r = enter(); !r) return r;
    bump();
    first_.push_back(true);
    return {};
}

// Lets a caller reuse one string for many keys. before_key has left at_ on the opening quote, so
// bump steps over it without a new check. The colon is left to the caller here too.
ParseResult<bool> TextReader::next_key_into(std::string& key) {
    if (auto more = before_key(); !more || !*more) return more;
    bump();
    key.clear();
    if (auto r = read_string_into(key); !r) return r.error();
    return true;
}

ParseResult<void> TextReader::object_colon() {
    auto colon = peek();
    if (!colon) return peek_error(reason::kEofObject);
    if (*colon != ':') return peek_error(reason::kExpectedColon);
    bump();
    return {};
}

// Consumes key and colon, so the value can be read at once. An empty optional means there are no
// more members, which keeps that case apart from an empty key.
ParseResult<std::optional<std::string>> TextReader::next_key() {
    std::string key;
    auto more = next_key_into(key);
    if (!more) return more.error();
    if (!*more) return std::optional<std::string>();
    if (auto r = object_colon(); !r) return r.error();
    return std::optional<std::string>(std::move(key));
}

// Undoes begin_object: consumes the brace, drops the container's flag and gives its level back. If
// the caller stopped before the last member this fails, and flag and level stay as they were.
ParseResult<void> TextReader::end_object() {
    auto c = peek();
    if (c == '}') {
        bump();
        first_.pop_back();
        ++depth_left_;
        return {};
    }
    if (c == ',') return peek_error(reason::kTrailingComma);
    if (c) return peek_error(reason::kTrailingCharacters);
    return peek_error(reason::kEofObject);
}

// Takes the same steps as begin_object. Arrays and objects share first_ and depth_left_, so both
// count against one nesting limit.
ParseResult<void> TextReader::begin_array() {
    auto c = peek();
    if (!c) return peek_error(reason::kEofValue);
    if (*c != '[') return peek_error(reason::kExpectedValue);
    if (auto r = enter(); !r) return r;
    bump();
    first_.push_back(true);
    return {};
}

// The counterpart of before_key for arrays. After a true return at_ is on the element's first
// byte, and the caller must read or skip one value before asking again. In [1 2] the second call
// finds the 2 where a comma is due and fails.
ParseResult<bool> TextReader::next_element() {
    auto c = peek();
    if (c == ']') return false;
    if (c == ',' && !first_.back()) {
        bump();
        c = peek();
    } else if (c) {
        if (!first_.back()) return peek_error(reason::kExpectedListCommaOrEnd);
    } else {
        return peek_error(reason::kEofList);
    }
    first_.back() = false;
    if (!c) return peek_error(reason::kEofValue);
    if (*c == ']') return peek_error(reason::kTrailingComma);
    return true;
}

ParseResult<void> TextReader::end_array() {
    auto c = peek();
    if (c == ']') {
        bump();
        first_.pop_back();
        ++depth_left_;
        return {};
    }
    if (c == ',') {
        // Steps over the comma to tell the trailing one in [1,] from an array whose caller stopped
        // before its last element.
        bump();
        if (peek() == ']') return peek_error(reason::kTrailingComma);
        return peek_error(reason::kTrailingCharacters);
    }
    if (c) return peek_error(reason::kTrailingCharacters);
    return peek_error(reason::kEofList);
}

// The first byte picks the kind of value. Containers recurse through the begin, next and end
// calls, so the limit kept by enter also bounds the depth of the call stack.
ParseResult<Value> TextReader::read_value() {
    auto c = peek();
    if (!c) return peek_error(reason::kEofValue);
    switch (*c) {
        case 'n':
            bump();
            if (auto r = read_ident("ull"); !r) return r.error();
            return Value();
        case 't':
            bump();
            if (auto r = read_ident("rue"); !r) return r.error();
            return Value(true);
        case 'f':
            bump();
            if (auto r = read_ident("alse"); !r) return r.error();
            return Value(false);
        case '"': {
            bump();
            std::string s;
            if (auto r = read_string_into(s); !r) return r.error();
            return Value(std::move(s));
        }
        case '[': {
            if (auto r = begin_array(); !r) return r.error();
            Array items;
            while (true) {
                auto more = next_element();
                if (!more) return more.error();
                if (!*more) break;
                auto item = read_value();
                if (!item) return item;
                items.push_back(std::move(*item));
            }
            if (auto r = end_array(); !r) return r.error();
            return Value(std::move(items));
        }
        case '{': {
            if (auto r = begin_object(); !r) return r.error();
            Object members;
            while (true) {
                auto key = next_key();
                if (!key) return key.error();
                if (!*key) break;
                auto item = read_value();
                if (!item) return item;
                // A repeated key is no error here: {"a":1,"a":2} ends with a as 2.
                members.insert_or_assign(std::move(**key), std::move(*item));
            }
            if (auto r = end_object(); !r) return r.error();
            return Value(std::move(members));
        }
        default:
            // The byte is not bumped, because read_number has to see the sign or first digit
            // itself.
            if (*c == '-' || is_digit(*c)) return read_number();
            return peek_error(reason::kExpectedValue);
    }
}

// Skipping keeps its own stack of open containers, so a deeply nested
// value cannot exhaust the call stack, and leaves the nesting limit alone.
ParseResult<void> TextReader::skip_value() {
    // Together these hold the path of open containers, innermost in enclosing. In [1,{"a":2}] the
    // opening brace moves '[' from enclosing to open, the closing brace takes it back as frame,
    // and the last bracket finds open empty and ends the skip.
    std::vector<char> open;  // '[' or '{' of the containers around `enclosing`
    char enclosing = 0;      // the container whose next member is due, if any
    while (true) {
        auto c = peek();
        if (!c) return peek_error(reason::kEofValue);
        char frame = 0;
        switch (*c) {
            case 'n':
                bump();
                if (auto r = read_ident("ull"); !r) return r;
                break;
            case 't':
                bump();
                if (auto r = read_ident("rue"); !r) return r;
                break;
            case 'f':
                bump();
                if (auto r = read_ident("alse"); !r) return r;
                break;
            case '-':
                bump();
                if (auto r = skip_number(); !r) return r;
                break;
            case '"':
                bump();
                if (auto r = skip_string(); !r) return r;
                break;
            case '[':
            case '{':
                // At the outermost value enclosing is 0 and there is nothing to save.
                if (enclosing) open.push_back(enclosing);
                enclosing = 0;
                bump();
                frame = *c;
                break;
            default:
                if (!is_digit(*c)) return peek_error(reason::kExpectedValue);
                if (auto r = skip_number(); !r) return r;
        }
        // After a scalar or a closed container a comma or a closing bracket
        // is due; right after an opening one, a member.
        bool accept_comma = true;
        if (frame) {
            accept_comma = false;
        } else if (enclosing) {
            frame = enclosing;
            enclosing = 0;
        } else if (!open.empty()) {
            frame = open.back();
            open.pop_back();
        } else {
            // Nothing surrounds this scalar, so it was the whole value.
            return {};
        }
        // Closes as many containers as end at this point, so a run such as ]}] is taken in one go.
        // The loop is left after a comma or in front of the first member of a container just
        // opened.
        while (true) {
            auto d = peek();
            if (d == ',' && accept_comma) {
                bump();
                break;
            }
            if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
                bump();
                if (open.empty()) return {};
                frame = open.back();
                open.pop_back();
                accept_comma = true;
                continue;
            }
            if (!d) return peek_error(frame == '[' ? reason::kEofList : reason::kEofObject);
            if (accept_comma)
                return peek_error(frame == '[' ? reason::kExpectedListCommaOrEnd : reason::kExpectedObjectCommaOrEnd);
            // The container was just opened, so whatever stands first is judged by the key check
            // below or by the next round: [, fails there as a missing value.
            break;
        }
        // Key and colon are passed here, so the next round starts at a value for both kinds of
        // container. In {"a":1,} the closing brace fails here as a key that is not a string.
        if (frame == '{') {
            auto k = peek();
            if (!k) return peek_error(reason::kEofObject);
            if (*k != '"') return peek_error(reason::kKeyMustBeString);
            bump();
            if (auto r = skip_string(); !r) return r;
            if (auto r = object_colon(); !r) return r;
        }
        enclosing = frame;
    }
}

// After an optional '-': digits, fraction and exponent checked, nothing
// converted.
ParseResult<void> TextReader::skip_number() {
    // skip_value consumes a '-' before this call but leaves a digit unread, so at_ is where the
    // first digit must be. Range is not looked at: 1e999 passes here, while read_number refuses
    // it.
    if (at_ == text_.size()) return error(reason::kInvalidNumber);
    const char first = text_[at_++];
    if (first == '0') {
        if (at_ < text_.size() && is_digit(text_[at_])) return peek_error(reason::kInvalidNumber);
    } else if (is_digit(first)) {
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    } else {
        return error(reason::kInvalidNumber);
    }
    if (at_ < text_.size() && text_[at_] == '.') {
        ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
        // No movement means no digit after the point, as in 1. or 1.e5.
        if (at_ == digits) return peek_error(reason::kInvalidNumber);
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
        ++at_;
        if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
        if (at_ == text_.size() || !is_digit(text_[at_])) {
            if (at_ < text_.size()) ++at_;
            return error(reason::kInvalidNumber);
        }
        while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    }
    return {};
}

// After the opening quote up to and including the closing one; escapes are
// checked for their form only.
ParseResult<void> TextReader::skip_string() {
    // Each round passes a run of plain bytes and then the closing quote or one escape. No text is
    // built, so the length of the string costs no memory.
    while (true) {
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++at_;
        }
        if (at_ == text_.size()) return error(reason::kEofString);
        const char c = text_[at_];
        if (c == '"') {
            ++at_;
            return {};
        }
        if (c != '\\') return error(reason::kControlCharacter);
        ++at_;
        if (at_ == text_.size()) return error(reason::kEofString);
        switch (text_[at_++]) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
            case 'u':
                // The digits are checked and the number is dropped, so surrogate halves are not
                // paired here.
                if (auto n = read_hex4(); !n) return n.error();
                break;
            default: return error(reason::kInvalidEscape);
        }
    }
}

// peek passes over trailing whitespace, so a document may end in blank lines, while any other byte
// is refused.
ParseResult<void> TextReader::finish() {
    if (peek()) return peek_error(reason::kTrailingCharacters);
    return {};
}

ParseResult<Value> parse(std::string_view text, ReadOptions options) {
    TextReader reader(text, options);
    auto v = reader.read_value();
    if (!v) return v;
    // read_value stops right after its value; without this step the text 1 2 would be accepted as
    // 1.
    if (auto r = reader.finish(); !r) return r.error();
    return v;
}

}  // namespace json
