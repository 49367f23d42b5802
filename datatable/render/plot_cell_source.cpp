// The sheet's cell source for embedded plots.
#include "datatable/render/plot_cell_source.h"

#include "datatable/data_table.h"
#include "datatable/model/cell_texts.h"
#include "datatable/render/format.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

namespace datatable::render {

CellDatum CellDatum::from_text(std::string_view text) {
    if (text.empty()) return {};
    if (const std::optional<double> n = sheetcore::parse_decimal(text)) return {*n};
    if (sheetcore::ascii_iequals(text, "true")) return {true};
    if (sheetcore::ascii_iequals(text, "false")) return {false};
    return {std::string(text)};
}

std::optional<std::string> SheetCellSource::cell_text_at(uint64_t row, uint64_t col) const {
    const Cell cell{row, col};
    auto value_text = [&]() -> std::optional<std::string> {
        if (!cell_values) return std::nullopt;
        const auto it = cell_values->find(cell);
        if (it == cell_values->end()) return std::nullopt;
        static const sheetcore::StringTable kNoTexts;
        return it->second.display(strings ? *strings : kNoTexts);
    };
    if (cell_texts) {
        if (const auto it = cell_texts->find(cell); it != cell_texts->end()) {
            if (!it->second.empty() && it->second.front() == '=') {
                if (std::optional<std::string> v = value_text()) return v;
            }
            return it->second;
        }
    }
    if (std::optional<std::string> v = value_text()) return v;
    if (dataset) return dataset_cell_text(dataset.get(), row, col);
    return std::nullopt;
}

std::string SheetCellSource::other_sheet_text(std::string_view sheet, uint64_t row, uint64_t col) const {
    if (!other_sheets || !*other_sheets || row > UINT32_MAX || col > UINT32_MAX) return {};
    return (*other_sheets)(sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
}

CellDatum SheetCellSource::cell_datum(std::optional<std::string_view> sheet, uint64_t row, uint64_t col) const {
    if (sheet) return CellDatum::from_text(other_sheet_text(*sheet, row, col));
    const std::optional<std::string> text = cell_text_at(row, col);
    return text ? CellDatum::from_text(*text) : CellDatum{};
}

std::string SheetCellSource::cell_display_text(std::optional<std::string_view> sheet, uint64_t row,
                                               uint64_t col) const {
    if (sheet) {
        const CellDatum d = CellDatum::from_text(other_sheet_text(*sheet, row, col));
        if (const double* n = std::get_if<double>(&d.data)) return sheetcore::plain_number_text(*n);
        if (const std::string* t = std::get_if<std::string>(&d.data)) return *t;
        if (const bool* b = std::get_if<bool>(&d.data)) return *b ? "TRUE" : "FALSE";
        return {};
    }
    const std::optional<std::string> text = cell_text_at(row, col);
    if (!text) return {};
    const uint16_t style_id = effective_style_id(format, row, col);
    const sheetcore::Style* style = format.style_sheet ? format.style_sheet->style(style_id) : nullptr;
    const uint16_t number_format = style ? style->number_format : 0;
    const sheetcore::SharedText code = format.style_sheet ? format.style_sheet->number_format(number_format)
                                                          : sheetcore::StyleSheet::number_format({}, 0);
    return format_with_number_format(*text, *code);
}

SheetCellSource sheet_cell_source(const DataTable& sheet) {
    SheetCellSource source;
    source.cell_texts = sheet.content.cell_texts;
    source.cell_values = sheet.content.cell_values;
    source.strings = sheet.content.formula_result_strings;
    source.dataset = sheet.data.dataset;
    source.format = sheet.format;
    source.other_sheets = sheet.recalc.sheet_reader;
    return source;
}

std::shared_ptr<const PlotCellSource> plot_cell_source(const DataTable& sheet) {
    return std::make_shared<SheetCellSource>(sheet_cell_source(sheet));
}

}  // namespace datatable::render

