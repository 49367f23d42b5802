// A cell format of the workbook: font, solid fill, alignment, protection,
// number format and borders. Formats are plain values; the workbook's style
// table stores each distinct one once and hands out its FormatId.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace xlsx {

enum class HorizontalAlign : std::uint8_t { General = 0, Left = 1, Center = 2, Right = 3, Justify = 4 };
enum class VerticalAlign : std::uint8_t { Default = 0, Top = 1, Center = 2, Bottom = 3 };
enum class BorderStyle : std::uint8_t {
    None = 0, Thin = 1, Medium = 2, Dashed = 3, Dotted = 4, Thick = 5, Double = 6, Hair = 7,
};

struct BorderSide {
    BorderStyle style = BorderStyle::None;
    std::uint32_t color = 0;  // 0xRRGGBB

    friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct Format {
    std::string font_name = "Calibri";
    double font_size = 11.0;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;  // single
    bool strikethrough = false;
    std::optional<std::uint32_t> font_color;  // 0xRRGGBB
    std::optional<std::uint32_t> fill_color;  // solid fill, 0xRRGGBB
    HorizontalAlign align = HorizontalAlign::General;
    VerticalAlign vertical_align = VerticalAlign::Default;
    bool wrap_text = false;
    bool shrink_to_fit = false;
    bool locked = true;
    // The cell's text was typed after an apostrophe: a text, even where it
    // reads as a number or a formula (the apostrophe is not in the text).
    bool quote_prefix = false;
    // A custom number-format code; when empty, the built-in format id.
    std::string number_format;
    std::uint16_t number_format_id = 0;
    BorderSide border_top;
    BorderSide border_bottom;
    BorderSide border_left;
    BorderSide border_right;

    friend bool operator==(const Format&, const Format&) = default;
};

// The look a cell takes on when its conditional format applies: only a
// font colour, a solid fill, bold and italic.
struct DifferentialFormat {
    std::optional<std::uint32_t> font_color;  // 0xRRGGBB
    std::optional<std::uint32_t> fill_color;  // 0xRRGGBB
    bool bold = false;
    bool italic = false;

    friend bool operator==(const DifferentialFormat&, const DifferentialFormat&) = default;
};

// The index of a stored format in the workbook's style table; 0 is the
// default format.
using FormatId = std::uint32_t;

}  // namespace xlsx
