// Reading JSON text. `parse` turns a whole document into a Value;
// `TextReader` is the pull reader beneath it, for readers that walk a
// document themselves (records read straight from text, values skipped
// without being built).
//
// Errors carry the reason and the place reading stopped, displayed as
// "trailing comma at line 3 column 1". Lines count from 1; the column is the
// number of bytes of that line read so far, so an error found on looking at
// a character names that character's column and one found after reading a
// character names the column of the character before it.
//
// The grammar is strict JSON: white space is space, tab, line feed and
// carriage return only (a byte-order mark is no white space), no comments,
// no trailing commas. Integers without fraction or exponent stay integers
// when they fit 64 bits (signed or unsigned), others become floats; "-0" is
// the float -0.0. A repeated key keeps its first position and its last
// value. Arrays and objects nest at most `max_depth` levels; text must be
// UTF-8.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/result.h"
#include "platform/json/value.h"

namespace json {

struct ParseError {
    std::string message;  // reason followed by " at line L column C"
    std::string reason;
    size_t line = 0;
    size_t column = 0;
};

template <class T>
using ParseResult = platform::Result<T, ParseError>;

struct ReadOptions {
    int max_depth = 128;
};

ParseResult<Value> parse(std::string_view text, ReadOptions options = {});

// The reasons the reader gives.
namespace reason {
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace reason

class TextReader {
public:
    explicit TextReader(std::string_view text, ReadOptions options = {});

    // Skips white space and returns the next byte without taking it.
    std::optional<char> peek();
    // Takes the byte `peek` returned.
    void bump() { ++at_; }
    size_t offset() const { return at_; }
    // Takes the bytes up to `offset`, which a caller has read and checked
    // itself as one whole value at the current place (a fast reader of a
    // shape it knows). The nesting left for values read after it is
    // `depth_left`.
    void skip_to(size_t offset) { at_ = offset; }
    int depth_left() const { return depth_left_; }

    // One whole value at the current place.
    ParseResult<Value> read_value();
    // Checks one value's syntax and steps over it without building it. Its
    // nesting is not limited, and what only building would refuse passes:
    // numbers are not converted (1e400 is skipped) and string escapes are
    // not decoded (a lone surrogate is skipped). A comma before a closing
    // bracket gives "expected value", before a closing brace "key must be a
    // string".
    ParseResult<void> skip_value();
    // A string value (the next byte must be '"').
    ParseResult<std::string> read_string();
    // A string value without copying where it can: a string without escapes
    // is given as a view into the text (`escaped` false); one with escapes
    // is unescaped into `scratch` and given as a view of it (`escaped` true).
    ParseResult<std::string_view> read_string_view(std::string& scratch, bool& escaped);

    // Objects: `begin_object` takes the '{'; each `next_key` gives the next
    // key with its ':' taken, or nullopt before the closing '}', which
    // `end_object` takes. `next_key_into` reads the key alone into `key`
    // (false before the '}') and leaves the ':' to `object_colon`, so that a
    // record reader can refuse a key before looking further. Arrays likewise
    // with `next_element`, which says whether another element follows.
    ParseResult<void> begin_object();
    ParseResult<std::optional<std::string>> next_key();
    ParseResult<bool> next_key_into(std::string& key);
    ParseResult<void> object_colon();
    // `next_key_into` with the key as `read_string_view` gives it.
    ParseResult<bool> next_key_view(std::string& scratch, std::string_view& key, bool& escaped);
    ParseResult<void> end_object();
    ParseResult<void> begin_array();
    ParseResult<bool> next_element();
    ParseResult<void> end_array();

    // Only white space may remain.
    ParseResult<void> finish();

    // Errors at the place reading stopped: after the last byte taken
    // (`error`) or at the byte looked at (`peek_error`).
    ParseError error(std::string_view reason) const;
    ParseError peek_error(std::string_view reason) const;

private:
    ParseError error_at(size_t index, std::string_view reason) const;
    ParseResult<Value> read_number();
    ParseResult<void> read_ident(std::string_view rest);
    ParseResult<void> read_string_into(std::string& out);
    ParseResult<void> read_escape(std::string& out);
    ParseResult<unsigned> read_hex4();
    ParseResult<void> skip_number();
    ParseResult<void> skip_string();
    ParseResult<void> enter();
    // Between two keys: the ',' taken, false before the '}', true with the
    // key's opening '"' next.
    ParseResult<bool> before_key();

    std::string_view text_;
    size_t at_ = 0;
    int depth_left_;
    std::vector<bool> first_;  // per open container: no element read yet
};

namespace detail {

// The bytes a string's text runs over unexamined: printable ASCII but the
// quote and the backslash.
inline constexpr std::array<bool, 256> kPlainStringBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; ++b) plain[size_t(b)] = b != '"' && b != '\\';
    return plain;
}();

// The high bit of exactly the bytes of a word that are not plain; the
// lowest one set is the first of them in memory.
inline uint64_t odd_bytes(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = kOnes * 0x80;
    constexpr uint64_t kLows = kOnes * 0x7F;
    // On the low seven bits of each byte no sum carries into the next byte.
    const uint64_t low = w & kLows;
    const uint64_t control = ~(low + kOnes * 0x60);  // high bit set below 0x20
    const auto equal = [&](uint64_t c) {
        const uint64_t x = low ^ (kOnes * c);
        return ~(x + kLows);  // high bit set where x is zero
    };
    return (w | control | equal('"') | equal('\\')) & kHighs;
}

#if defined(__SSE2__)
// Bit k set where byte k of the 16 at `bytes` is not plain. As signed
// bytes, those from 0x80 up are negative, so one comparison finds them and
// the controls together.
inline unsigned odd_bytes16(const unsigned char* bytes) {
    const __m128i below = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i odd =
        _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    return unsigned(_mm_movemask_epi8(odd));
}
#endif

}  // namespace detail

// The first byte from `at` on that a string's text cannot simply run over:
// a quote, a backslash, a control character or any byte past ASCII; the
// text's end when there is none. Sixteen bytes are looked at a time where
// the processor has the instructions, eight otherwise. Inline: the row
// readers of the warehouse clients call it for every cell.
inline size_t plain_string_run(std::string_view text, size_t at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
#if defined(__SSE2__)
    while (at + 16 <= n) {
        if (const unsigned mask = detail::odd_bytes16(bytes + at)) return at + size_t(std::countr_zero(mask));
        at += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (at + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, bytes + at, 8);
            if (const uint64_t odd = detail::odd_bytes(w)) return at + size_t(std::countr_zero(odd)) / 8;
            at += 8;
        }
    }
    while (at < n && detail::kPlainStringBytes[bytes[at]]) ++at;
    return at;
}

// plain_string_run for the many short strings of one text, one after
// another: the bytes that stop a run are found for 64 bytes of the text at
// once, and a run that ends among them is then found by a bit scan alone.
// Each run may start anywhere; the text is not changed meanwhile.
class PlainRunFinder {
public:
    explicit PlainRunFinder(std::string_view text) : text_(text) {}

    size_t run_end(size_t at) {
#if defined(__SSE2__)
        if (have_ && at >= base_ && at - base_ < 64) {
            if (const uint64_t rest = stops_ >> (at - base_)) return at + size_t(std::countr_zero(rest));
            at = base_ + 64;
        }
        while (at + 64 <= text_.size()) {
            base_ = at;
            stops_ = stops_at(at);
            have_ = true;
            if (stops_) return at + size_t(std::countr_zero(stops_));
            at += 64;
        }
        have_ = false;
#endif
        return plain_string_run(text_, at);
    }

private:
#if defined(__SSE2__)
    uint64_t stops_at(size_t at) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data()) + at;
        uint64_t stops = 0;
        for (int k = 0; k < 4; ++k) stops |= uint64_t(detail::odd_bytes16(bytes + 16 * k)) << (16 * k);
        return stops;
    }
#endif

    std::string_view text_;
    size_t base_ = 0;      // where the 64 bytes looked at start
    uint64_t stops_ = 0;   // bit k: the byte at base_ + k stops a run
    bool have_ = false;
};

}  // namespace json
