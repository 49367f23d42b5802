// A sheet's style records as workbook formats, and the cells written as text
// whatever they look like (type flags with bit 0, and the number format
// "@"). The tables are built once per sheet, before its cells are written.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/xlsx/format.h"
#include "platform/xlsx/workbook.h"
#include "projectdef/model/project.h"

namespace projectdef {

// Each component clamped to 0..1, times 255, rounded half away from zero;
// a component that is not a number gives 0. Alpha is not used.
std::uint32_t rgb_from_floats(float r, float g, float b);

// "thin", "medium", "dashed", "dotted", "thick", "double", "hair"; anything
// else is no border.
xlsx::BorderStyle border_style_from_name(std::string_view name);

// The workbook format of a style record (font, fill, alignment, number
// format, borders).
xlsx::Format style_format(const StyleFields& style);

// A format chosen for a cell, and what the reader will make of a number
// written with it.
struct CellFormat {
    xlsx::FormatId id = 0;
    bool has_number_format = false;    // the record has a number format of its own
    bool number_format_is_date = false;  // and it shows dates or times
};


class SheetFormats {
public:
    SheetFormats(const ProjectSheet& sheet, xlsx::Workbook& book);

    // The format of the cell's CellStyleRecord (the later record wins).
    const CellFormat* cell_format(std::uint64_t row, std::uint64_t col) const;
    // The format of the first row_styles record of data row `row`.
    const CellFormat* row_format(std::uint64_t row) const;
    bool is_text_cell(std::uint64_t row, std::uint64_t col) const;

    // The rows and columns of the cells that have a format of their own.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& styled_cells() const { return styled_; }
    const std::unordered_map<std::uint64_t, CellFormat>& row_formats() const { return rows_; }

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const {
            return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
        }
    };
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, CellFormat, PairHash> cells_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> styled_;
    std::unordered_map<std::uint64_t, CellFormat> rows_;
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash> text_cells_;
    std::unordered_set<std::uint64_t> text_rows_;
    std::unordered_set<std::uint64_t> text_cols_;
};

}  // namespace projectdef
