// The styles part of a workbook as the sheet model can use it: fonts (name,
// colour, size, bold, italic, underline, strike), the foreground colours of
// visible pattern fills, border side styles with one colour, the cell
// formats of the cell-format section, differential formats (fill, font
// colour, bold, italic) and number-format codes by id. Colours are kept as
// the "rgb" text the part writes (theme and indexed colours are not read);
// lists keep document order, so an entry's position is its id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xlsx {

struct StyleFont {
    std::optional<std::string> name;
    std::optional<std::string> color;
    float size = 11.0f;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
};

struct StyleFill {
    std::optional<std::string> color;
};

struct StyleBorder {
    std::string top, bottom, left, right;  // side styles as written, empty for none
    std::optional<std::string> color;      // the first side colour met
};

struct CellXf {
    std::string horizontal;
    std::string vertical;
    std::uint64_t font_id = 0;
    std::uint64_t fill_id = 0;
    std::uint64_t border_id = 0;
    std::uint64_t num_fmt_id = 0;
    bool wrap_text = false;
    bool quote_prefix = false;  // the text was typed after an apostrophe
    bool apply_font = false;
    bool apply_fill = false;
};

struct DxfEntry {
    std::optional<std::string> fill;
    std::optional<std::string> font_color;
    bool bold = false;
    bool italic = false;
};

struct StylesModel {
    std::vector<StyleFont> fonts;
    std::vector<StyleFill> fills;
    std::vector<StyleBorder> borders;
    std::vector<CellXf> cell_xfs;
    std::vector<DxfEntry> dxfs;
    std::unordered_map<std::uint64_t, std::string> number_formats;
};

// Never fails: a part that breaks off (an XML error) keeps what came before.
// A self-closing font or fill adds a default entry, so later ids stay right.
StylesModel read_styles_part(std::string_view xml);

}  // namespace xlsx
