// What a cell's style and number format give its painting: the resolved
// text style and border of a cell (its own style, else its column's, else
// its row's), whether a text reads as a number or a date (which decides the
// automatic alignment), the text a number-format code shows with the colour
// its section names, and the one-line form of a text. Pure functions of
// their arguments; they allocate only what they return.
#pragma once

#include "datatable/model/sheet_format.h"
#include "platform/ui/color.h"
#include "sheetcore/color.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace datatable::render {

// A cell border: one colour, and the kinds (0 none .. 7, see
// border_line_width) of the sides in the order top, bottom, left, right.
struct CellBorder {
    enum Side : std::size_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
    sheetcore::Rgba color{0, 0, 0, 1};
    std::array<uint8_t, 4> sides{};

    bool any() const { return sides[0] || sides[1] || sides[2] || sides[3]; }
    friend bool operator==(const CellBorder&, const CellBorder&) = default;
};

// The resolved text style of one cell.
struct CellTextStyle {
    std::optional<sheetcore::SharedText> font_family;  // absent: the grid's family
    std::optional<sheetcore::Rgba> font_color;         // absent: the band's text colour
    // Pixels. The stored font size is used as the pixel size as it stands.
    float font_size = 12.0f;
    bool bold = false, italic = false, underline = false, strikethrough = false;
    std::optional<sheetcore::Rgba> fill_color;
    CellBorder border;
    uint8_t align = 0;           // 0 general, 1 left, 2 center, 3 right, 4 justify
    uint8_t vertical_align = 0;  // as sheetcore/vertical_align.h numbers it
    bool wrap_text = false;
    // Whether a style record applied at all (the defaults above otherwise).
    bool styled = false;
};

// The style record that applies to a cell: the cell map's entry, else the
// column map's, else the row map's; the first map holding an entry decides,
// so an entry of id 0 (or an id past the list) gives the defaults.
CellTextStyle resolve_cell_text_style(uint64_t row, uint64_t col, const SheetFormat& format);
CellBorder resolve_cell_border(uint64_t row, uint64_t col, const SheetFormat& format);
// The border round a merged range's edge: each side the anchor has, and
// the right side of its top-right cell and the bottom side of its
// bottom-left cell (a border drawn round a selection that holds the range
// stores those sides there, on cells the range covers); the anchor's colour
// when it has a side, else that of the cell giving one.
CellBorder resolve_merged_border(const sheetcore::MergeRange& range, const SheetFormat& format);
// The number-format code of the cell's style ("General" without one).
sheetcore::SharedText resolve_cell_style(uint64_t row, uint64_t col, const SheetFormat& format);

// Line width in px of a border kind: 1 1, 2 1.5, 3 2, 4 1, 5 1, 6 2, 7 0.5;
// 0 (and any unknown kind) draws nothing.
float border_line_width(uint8_t kind);

// True when the text, trimmed of white space, reads as a decimal number
// (sign, digits, fraction, exponent; "inf", "infinity", "nan" in any case)
// or as an ISO date or date-time.
bool is_number_or_date_text(std::string_view text);

// The colour index of a section's leading bracket: 0 black, 1 white, 2 red,
// 3 green, 4 blue, 5 yellow, 6 cyan, 7 magenta, 8 none.
inline constexpr uint8_t kNoSectionColor = 8;

struct CellDisplay {
    std::string text;
    uint8_t color = kNoSectionColor;
};
// The text shown for `text` under `code`, and the colour index of the
// section that applies. The text is format_with_number_format of the whole
// code, the same text every other path shows (the formatter shows no colour).
CellDisplay format_cell_display(std::string_view text, std::string_view code);
// The text a formula's value is formatted from under `code`: a number in
// full (the shortest text that reads back to it) under a code of its own,
// so that "0.000000000000000" shows 1/3 to its last digit; under General,
// "@", no code, or a code that shows the number as General does ("[Blue]General",
// "General;[Red]-General", "General\" kg\"") the twelve significant digits
// General shows; any other value as it displays.
std::string value_text_for_code(const sheetcore::Value& value, const sheetcore::StringTable::TextList& texts,
                                std::string_view code);

// The colours a format section may name, chosen by the band.
struct NumberFormatPalette {
    ui::Hsla green_or_cyan, red_or_magenta, black, white, blue;
};
// The fixed colour of "[Yellow]".
ui::Hsla format_yellow();
// The colour the applicable section of `code` names; none without a
// bracket in the code or when the section names no colour.
std::optional<ui::Hsla> number_format_color(std::string_view text, std::string_view code,
                                            const NumberFormatPalette& palette);
// The same from an index format_cell_display gave.
std::optional<ui::Hsla> section_color(uint8_t index, const NumberFormatPalette& palette);

// Tab, line feed, vertical tab, form feed, carriage return, U+2028 and
// U+2029 written as backslash escapes, so the text stays on one line. A
// text without them comes back as it was given, not copied.
std::string escape_line_breaks(std::string text);

// A stored RGBA colour in the UI layer's HSLA form, alpha kept.
ui::Hsla to_hsla(const sheetcore::Rgba& c);

}  // namespace datatable::render
