/*
 * Splits comma-separated text once into rows of string fields, then answers lookups from them by
 * zero-based row and column. Whether a field is blank, a number or text is decided anew at each
 * value lookup.
 */
#include "plotdsl/data/csv_source.h"

#include "plotdsl/data/data_column.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

CsvSource CsvSource::parse(std::string_view text) {
    CsvSource source;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // True once the current row has begun, so a last row without a line end is kept even if its
    // final field is empty: "a," gives "a" and an empty field, while a closing line break adds no
    // extra row.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(std::move(field));
            field.clear();
            source.rows_.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(std::move(field));
        source.rows_.push_back(std::move(row));
    }
    return source;
}

std::optional<std::string> CsvSource::cell_text(std::optional<std::string_view>, std::uint64_t row,
                                                std::uint64_t col) const {
    // The row test must come first, as the second test indexes with it. Rows may differ in length;
    // the sheet name is ignored.
    if (row >= rows_.size() || col >= rows_[row].size()) return std::nullopt;
    return rows_[row][col];
}

PlotCell CsvSource::cell_value(std::optional<std::string_view> sheet, std::uint64_t row,
                               std::uint64_t col) const {
    const std::optional<std::string> text = cell_text(sheet, row, col);
    if (!text || sheetcore::trim(*text).empty()) return PlotCell{};
    // Trimming serves the tests only: text that is no number keeps its outer spaces.
    if (auto n = read_decimal_literal(sheetcore::trim(*text))) return PlotCell(*n);
    return PlotCell(*text);
}

}  // namespace plotdsl
