// Small shared conversions: spreadsheet column letters in both directions,
// the two hexadecimal colour notations, workbook border line-style names and
// the text encoders used by exporters (XML, CSV, braced cell references).
// Everything here is a pure function of its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sheetcore {

// Zero-based column index to bijective base-26 letters: 0 is "A", 26 is "AA".
std::string column_letters(std::size_t col);

// Letters (either case, nothing else, no trimming) to a zero-based column
// index; none for an empty text, any non-letter, or a machine-word overflow.
std::optional<std::size_t> column_index_from_letters(std::string_view letters);

// A colour with components in 0..1 (a component byte divided by 255).
struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Color {
    // "#RRGGBB" or "#RRGGBBAA" (alpha last) after trimming Unicode white
    // space and every leading "#"; none for anything else, including the
    // short form.
    static std::optional<Rgba> parse(std::string_view text);
};

// Colours of workbook files: "RRGGBB" or "AARRGGBB" (alpha first) after every
// leading "#" is removed. Anything unreadable is opaque black.
Rgba hex_to_rgba(std::string_view text);

// The line style of one side of a cell border; one byte.
struct BorderLineStyle {
    enum Kind : std::uint8_t {
        None = 0,
        Thin = 1,
        Medium = 2,
        Thick = 3,
        Dashed = 4,
        Dotted = 5,
        Double = 6,
        Hair = 7,
    };

    Kind kind = None;

    constexpr BorderLineStyle() = default;
    constexpr BorderLineStyle(Kind k) : kind(k) {}
    constexpr operator Kind() const { return kind; }

    // Workbook border style names, matched exactly (case-sensitive); every
    // unknown name, "none" and the empty text give None.
    static BorderLineStyle from_ooxml_name(std::string_view name);
};
static_assert(sizeof(BorderLineStyle) == 1);

// Replaces & < > and the double quote by their entities; nothing else.
std::string xml_escape(std::string_view text);

// Quotes a CSV field only when it holds a comma, a double quote, CR or LF.
std::string csv_quote_field(std::string_view text);

// "{A1}", "{Sheet1!B3}", "{'My Sheet'!C10}"; row and col are zero-based.
// A name with a space or an apostrophe is quoted, apostrophes escaped as \'.
std::string braced_cell_reference(std::optional<std::string_view> sheet, std::size_t row,
                                  std::size_t col);

// True for a text "{...}" with no further "{" inside; "{}" counts.
bool is_braced_reference(std::string_view text);

// A sheet name in single quotes at the start of `text`, followed by "!"
// ('Bob''s'!A1, 'Q1!2024'!B2): the name with each doubled quote read as one
// quote, and the text after the "!". None when the text does not start so.
// With `backslash_quotes`, \' inside the quotes is one quote as well, as
// braced references, range picks and plot references write it.
std::optional<std::pair<std::string, std::string_view>> quoted_sheet_prefix(std::string_view text,
                                                                            bool backslash_quotes = false);

}  // namespace sheetcore
