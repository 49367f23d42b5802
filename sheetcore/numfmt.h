// Text operations on number-format codes: cutting a code into its ";"
// sections, taking a leading colour bracket off a section, and the format
// bar's one-decimal-more / one-decimal-fewer edit of a code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheetcore/string_table.h"

namespace sheetcore {

// The colour a section's leading bracket names; None (8) names none.
struct FormatColor {
    enum class Kind : std::uint8_t {
        Black = 0,
        White = 1,
        Red = 2,
        Green = 3,
        Blue = 4,
        Yellow = 5,
        Cyan = 6,
        Magenta = 7,
        None = 8,
    };
    using enum Kind;

    Kind kind = Kind::None;

    constexpr FormatColor() = default;
    constexpr FormatColor(Kind k) : kind(k) {}
    constexpr operator Kind() const { return kind; }
    constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(kind); }
};

// The code cut at every ";" outside double quotes; always one piece more
// than there are cuts. The pieces view `code`.
std::vector<std::string_view> split_format_sections(std::string_view code);

// A leading colour bracket ("[Red]", "[color7]") and the rest of the section
// after it and its trailing spaces. Without a colour: None and the section
// from its first non-space character, bracket included.
std::pair<FormatColor, std::string_view> parse_format_brackets(std::string_view section);

namespace numfmt {

// The code with one decimal place more (step +1) or fewer (step -1); step 0,
// date and time codes, and the named codes ("@SigFig", "@PValue") come back
// unchanged (the same shared text).
SharedText apply(const SharedText& code, int step);
std::string apply(std::string_view code, int step);

}  // namespace numfmt

// Digits after the first "." of the trimmed text when it reads as a number
// ("3.140" gives 3), and as many more as a negative exponent moves its
// digits right ("1.5e-3" gives 4), at most 30; else 0.
std::size_t typed_decimal_places(std::string_view text);

}  // namespace sheetcore
