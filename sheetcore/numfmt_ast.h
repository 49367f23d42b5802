// The date-time tokens of a number-format code: the tokenizer that reads a
// code such as "yyyy-mm-dd hh:mm AM/PM" into tokens, and the classification
// of a token list (plain, date, time, date-time, elapsed, empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sheetcore {

struct FormatToken {
    // The tag order is fixed.
    enum class Kind : std::uint8_t {
        Literal = 0,         // text
        Year = 1,            // width 1, 2 or 4
        Month = 2,           // style 0 (m) .. 4 (mmmmm)
        Day = 3,             // style 0 (d) .. 3 (dddd)
        Hour = 4,            // digits 1 or 2, twelve_hour
        Minute = 5,          // digits 1 or 2
        Second = 6,          // digits 1 or 2
        AmPm = 7,
        ElapsedHours = 8,    // [h]
        ElapsedMinutes = 9,  // [m]
        ElapsedSeconds = 10, // [s]
        Zone = 11,           // z
    };
    using enum Kind;

    Kind kind = Kind::Literal;
    std::string text;          // Literal only
    std::uint8_t value = 0;    // Year width, Month/Day style, Hour/Minute/Second digits
    bool twelve_hour = false;  // Hour only

    static FormatToken literal(std::string text) { return {Literal, std::move(text), 0, false}; }
    static FormatToken year(std::uint8_t width) { return {Year, {}, width, false}; }
    static FormatToken month(std::uint8_t style) { return {Month, {}, style, false}; }
    static FormatToken day(std::uint8_t style) { return {Day, {}, style, false}; }
    static FormatToken hour(std::uint8_t digits, bool twelve_hour) {
        return {Hour, {}, digits, twelve_hour};
    }
    static FormatToken minute(std::uint8_t digits) { return {Minute, {}, digits, false}; }
    static FormatToken second(std::uint8_t digits) { return {Second, {}, digits, false}; }
    static FormatToken of(Kind kind) { return {kind, {}, 0, false}; }

    friend bool operator==(const FormatToken&, const FormatToken&) = default;
};

// What a token list describes.
enum class FormatClass : std::uint8_t { Plain, Date, Time, DateTime, Elapsed, Empty };

namespace numfmt_ast {

// Tokens of a format code. "", "General" and "@" give no tokens. Adjacent
// literal characters and quoted runs (without their quotes) form one
// Literal; minutes are an "m"/"mm" run only after an hour.
std::vector<FormatToken> parse(std::string_view code);

// The length of the bracket at `at` when it is literal text as a whole: a
// "[" with a closing "]" around two or more characters that are not one
// repeated h, m or s ("[Red]", "[$-409]", "[>100]"); else 0. One-letter
// brackets and "[hh]"-like runs are read character by character.
std::size_t literal_bracket_length(std::string_view code, std::size_t at);

// The code with the characters that show as themselves spelled as quoted
// text, for parse to read them as literals: the character after a
// backslash is quoted ("0.0\h" shows an "h", no hour), "_x" pads as one
// blank, "*x" fills and shows nothing here. Quoted runs are kept as written.
std::string with_escapes_quoted(std::string_view code);

}  // namespace numfmt_ast

// Empty for no tokens; Elapsed when any elapsed token is present; otherwise
// by the presence of date tokens (year, month, day) and time tokens (hour,
// minute, second, AM/PM).
FormatClass classify_format_tokens(const std::vector<FormatToken>& tokens);

}  // namespace sheetcore
