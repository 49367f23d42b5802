/*
 * Turns a sheet's style records into formats registered in the workbook and keeps lookup tables
 * from rows and cells to them. The SheetFormats constructor does the work: each record's fields go
 * through style_format, the result is added to the book, and the id it gets is stored with two
 * facts about its number format. The same pass gathers the text cells, rows and columns. After
 * that the object is only read, so the lookups are plain finds with no access to the workbook.
 */
#include "projectdef/xlsx/cell_formats.h"

#include <algorithm>
#include <cmath>

#include "projectdef/metadata/cell_text.h"
#include "sheetcore/text_space.h"

namespace projectdef {

namespace {

std::uint32_t channel(float v) {
    // The test must come before the clamp: clamping a NaN gives NaN back, and converting that to
    // an integer is undefined.
    if (std::isnan(v)) return 0;
    double c = std::clamp(static_cast<double>(v), 0.0, 1.0);
    return static_cast<std::uint32_t>(std::round(c * 255.0));
}

CellFormat make_format(const StyleFields& style, xlsx::Workbook& book) {
    CellFormat f;
    f.id = book.add_format(style_format(style));
    f.has_number_format = style.number_format.has_value();
    f.number_format_is_date = f.has_number_format && number_format_is_date(*style.number_format);
    return f;
}

bool is_text_format(const std::optional<std::string>& format) {
    return format && sheetcore::trim(*format) == "@";
}

}  // namespace

std::uint32_t rgb_from_floats(float r, float g, float b) {
    // One byte per component, red highest: (1.0, 0.5, 0.0) gives 255, 128 and 0, since 127.5
    // rounds up, so the result is 0xFF8000.
    return channel(r) * 65536 + channel(g) * 256 + channel(b);
}

xlsx::BorderStyle border_style_from_name(std::string_view name) {
    using xlsx::BorderStyle;
    if (name == "thin") return BorderStyle::Thin;
    if (name == "medium") return BorderStyle::Medium;
    if (name == "dashed") return BorderStyle::Dashed;
    if (name == "dotted") return BorderStyle::Dotted;
    if (name == "thick") return BorderStyle::Thick;
    if (name == "double") return BorderStyle::Double;
    if (name == "hair") return BorderStyle::Hair;
    return BorderStyle::None;
}

xlsx::Format style_format(const StyleFields& s) {
    xlsx::Format f;
    f.bold = s.bold;
    f.italic = s.italic;
    f.underline = s.underline;
    f.strikethrough = s.strikethrough;
    // A size of zero or less, or NaN, leaves the format's default size. Likewise an alignment name
    // that matches nothing below leaves the default alignment.
    if (s.font_size > 0.0f) f.font_size = static_cast<double>(s.font_size);
    if (s.font_color) f.font_color = rgb_from_floats(s.font_color->r, s.font_color->g, s.font_color->b);
    if (s.font_family) f.font_name = *s.font_family;
    if (s.fill_color) f.fill_color = rgb_from_floats(s.fill_color->r, s.fill_color->g, s.fill_color->b);
    if (s.align == "left") f.align = xlsx::HorizontalAlign::Left;
    else if (s.align == "center") f.align = xlsx::HorizontalAlign::Center;
    else if (s.align == "right") f.align = xlsx::HorizontalAlign::Right;
    else if (s.align == "justify") f.align = xlsx::HorizontalAlign::Justify;
    if (s.vertical_align == "top") f.vertical_align = xlsx::VerticalAlign::Top;
    else if (s.vertical_align == "middle" || s.vertical_align == "center") f.vertical_align = xlsx::VerticalAlign::Center;
    else if (s.vertical_align == "bottom") f.vertical_align = xlsx::VerticalAlign::Bottom;
    f.wrap_text = s.wrap_text;
    f.shrink_to_fit = s.shrink_to_fit;
    // Every format is locked; no record unlocks a cell.
    f.locked = true;
    if (s.number_format) f.number_format = *s.number_format;
    const RgbaColor& bc = s.border_color;
    bool unset = bc.r == 0.0f && bc.g == 0.0f && bc.b == 0.0f && bc.a == 0.0f;
    std::uint32_t color = unset ? 0 : rgb_from_floats(bc.r, bc.g, bc.b);
    // A record has one border colour, so all four sides share it and differ only in style.
    auto side = [&](const std::string& name) {
        return xlsx::BorderSide{border_style_from_name(name), color};
    };
    f.border_top = side(s.border_top);
    f.border_bottom = side(s.border_bottom);
    f.border_left = side(s.border_left);
    f.border_right = side(s.border_right);
    return f;
}

SheetFormats::SheetFormats(const ProjectSheet& sheet, xlsx::Workbook& book) {
    for (const CellStyleRecord& r : sheet.cell_styles) {
        auto key = std::make_pair(r.row, r.col);
        // For a repeated cell the later format replaces the earlier one, and `inserted` is then
        // false. styled_ therefore lists each cell once, in the order of first appearance, however
        // many records it has.
        auto [it, inserted] = cells_.insert_or_assign(key, make_format(r, book));
        (void)it;
        if (inserted) styled_.push_back(key);
        if (is_text_format(r.number_format)) text_cells_.insert(key);
    }
    for (const AxisStyleRecord& r : sheet.row_styles) {
        // Here the first record wins, the opposite of the cells above. Checking before make_format
        // also keeps a repeated row from registering a format that nothing would refer to.
        if (rows_.count(r.index) == 0) rows_.emplace(r.index, make_format(r, book));
    }
    for (const CellTypeFlagRecord& r : sheet.cell_type_flags) {
        if (r.flags & kTypeFlagText) text_cells_.insert({r.row, r.col});
    }
    for (const AxisTypeFlagRecord& r : sheet.row_type_flags) {
        if (r.flags & kTypeFlagText) text_rows_.insert(r.index);
    }
    for (const AxisTypeFlagRecord& r : sheet.col_type_flags) {
        if (r.flags & kTypeFlagText) text_cols_.insert(r.index);
    }
}

// The pointer refers into the table, which no method changes after construction, so it stays valid
// while this object lives. Null means the cell has no style record; row styles are not consulted
// here.
const CellFormat* SheetFormats::cell_format(std::uint64_t row, std::uint64_t col) const {
    if (cells_.empty()) return nullptr;
    auto it = cells_.find({row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

const CellFormat* SheetFormats::row_format(std::uint64_t row) const {
    if (rows_.empty()) return nullptr;
    auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : &it->second;
}

bool SheetFormats::is_text_cell(std::uint64_t row, std::uint64_t col) const {
    return (!text_cells_.empty() && text_cells_.count({row, col}) != 0) ||
           (!text_rows_.empty() && text_rows_.count(row) != 0) ||
           (!text_cols_.empty() && text_cols_.count(col) != 0);
}

}  // namespace projectdef
