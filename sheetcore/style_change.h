// StyleChange: one formatting edit (bold, alignment, borders, number
// format, ...) and apply_style_change, which applies it to one style of a
// StyleSheet and interns the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/result.h"
#include "sheetcore/color.h"
#include "sheetcore/string_table.h"
#include "sheetcore/style.h"

namespace sheetcore {

// Which sides a border command draws.
enum class BorderKind : std::uint8_t {
    All = 0,
    Outer = 1,
    Bottom = 2,
    ThickBottom = 3,
    None = 4,
    Top = 5,
    Left = 6,
    Right = 7,
    Inner = 8,
    HorizontalLines = 9,
    VerticalLines = 10,
    TopBottom = 11,
    LeftRight = 12,
};

struct StyleChange {
    enum class Kind : std::uint8_t {
        Bold = 0,
        Italic = 1,
        Underline = 2,
        Strikethrough = 3,
        FontSize = 4,
        FontFamily = 5,
        HorizontalAlign = 6,
        VerticalAlign = 7,
        WrapText = 8,
        ShrinkToFit = 9,
        FontColor = 10,
        FillColor = 11,
        BorderPreset = 12,
        Border = 13,
        BorderColor = 14,
        BorderLineStyle = 15,
        NumberFormat = 16,
        Currency = 17,
        MoreDecimals = 18,
        FewerDecimals = 19,
        ColorNumbers = 20,
        Locked = 21,
        Comment = 22,
    };

    Kind kind = Kind::Bold;
    bool flag = false;               // the boolean kinds
    float size = 12.0f;              // FontSize
    std::uint8_t byte = 0;           // the alignments, Border and BorderLineStyle
    BorderKind border = BorderKind::All;  // BorderPreset, Border
    std::optional<Rgba> color;       // FontColor, FillColor (absent removes), Border, BorderColor
    std::optional<SharedText> text;  // FontFamily, NumberFormat, Comment (absent removes)

    static StyleChange plain(Kind kind) {
        StyleChange c;
        c.kind = kind;
        return c;
    }
    static StyleChange with_flag(Kind kind, bool value) {
        StyleChange c = plain(kind);
        c.flag = value;
        return c;
    }
    static StyleChange font_size(float value) {
        StyleChange c = plain(Kind::FontSize);
        c.size = value;
        return c;
    }
    static StyleChange with_byte(Kind kind, std::uint8_t value) {
        StyleChange c = plain(kind);
        c.byte = value;
        return c;
    }
    static StyleChange with_color(Kind kind, std::optional<Rgba> value) {
        StyleChange c = plain(kind);
        c.color = value;
        return c;
    }
    static StyleChange with_text(Kind kind, std::optional<SharedText> value) {
        StyleChange c = plain(kind);
        c.text = std::move(value);
        return c;
    }
    static StyleChange border_preset(BorderKind kind) {
        StyleChange c = plain(Kind::BorderPreset);
        c.border = kind;
        return c;
    }
    static StyleChange border_with(BorderKind kind, std::uint8_t line_style, Rgba color) {
        StyleChange c = plain(Kind::Border);
        c.border = kind;
        c.byte = line_style;
        c.color = color;
        return c;
    }
};

// The font a style shows when it has no font record of its own.
Font default_style_font();

// The style `id` of `sheet` (0 or an unknown id: the default style) with
// `change` applied, interned into `sheet`; 0 when the result is the default
// style. Nothing is ever removed from `sheet`. Fails, leaving the id lists
// as they were for every record it could not add, when a new entry would
// pass the table's 65,535 limit.
platform::Result<std::uint16_t> apply_style_change(StyleSheet& sheet, std::uint16_t id,
                                                   const StyleChange& change);

// The style `id` with `border` in place of its border record, interned as
// apply_style_change interns.
platform::Result<std::uint16_t> replace_border(StyleSheet& sheet, std::uint16_t id,
                                               const BorderEntry& border);

// The number-format code `code` with its green positive and red negative
// sections switched on or off.
std::string toggle_color_numbers(std::string_view code);

}  // namespace sheetcore
