#include "projectdef/xlsx/read_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "formula/references.h"
#include "projectdef/metadata/cell_text.h"
#include "sheetcore/color.h"
#include "sheetcore/decimal_text.h"

namespace projectdef {
namespace {

// A number as the grid's text, keeping every bit of the workbook's value.
std::string number_text(double x) { return exact_number_text(x); }

std::optional<WorkbookError> error_kind(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, WorkbookError>, 8> kErrors{{
        {"#DIV/0!", WorkbookError::Div0},
        {"#N/A", WorkbookError::NA},
        {"#NAME?", WorkbookError::Name},
        {"#NULL!", WorkbookError::Null},
        {"#NUM!", WorkbookError::Num},
        {"#REF!", WorkbookError::Ref},
        {"#VALUE!", WorkbookError::Value},
        {"#GETTING_DATA", WorkbookError::GettingData},
    }};
    for (const auto& [name, kind] : kErrors)
        if (name == text) return kind;
    return std::nullopt;
}

// Whether a style's number format shows a date or time, worked out once
// per style of the workbook, and whether the style marks a text as typed
// after an apostrophe.
class DateStyles {
public:
    explicit DateStyles(const xlsx::SpreadsheetReader& book) : book_(book) {}

    bool is_date(std::uint32_t style) {
        if (style < known_.size() && known_[style] >= 0) return known_[style] == 1;
        xlsx::NumberFormatRef format = book_.number_format(style);
        bool date = format.code.empty()
                        ? builtin_number_format_is_date(static_cast<std::uint16_t>(std::min<std::uint32_t>(format.id, 0xFFFF)))
                        : number_format_is_date(format.code);
        if (style < kMaxCached) {
            if (known_.size() <= style) known_.resize(style + 1, -1);
            known_[style] = date ? 1 : 0;
        }
        return date;
    }
    // The style marks its text as typed after an apostrophe. Under the
    // text format every character is the text's own, an apostrophe too.
    bool quoted(std::uint32_t style) const {
        if (!book_.quote_prefix(style)) return false;
        const xlsx::NumberFormatRef format = book_.number_format(style);
        return !(format.code == "@" || (format.code.empty() && format.id == 49));
    }

private:
    static constexpr std::uint32_t kMaxCached = 1u << 20;
    const xlsx::SpreadsheetReader& book_;
    std::vector<std::int8_t> known_;
};

std::string cell_text(DateStyles& styles, const xlsx::ReadCell& cell) {
    using Kind = xlsx::ReadValue::Kind;
    const xlsx::ReadValue& v = cell.value;
    switch (v.kind) {
        case Kind::Empty: return {};
        case Kind::Text: return cell.formula.empty() && styles.quoted(cell.style) ? "'" + v.text : v.text;
        case Kind::Bool: return imported_cell_text(WorkbookCell{v.boolean});
        case Kind::Error:
            if (auto kind = error_kind(v.text)) return imported_cell_text(WorkbookCell{*kind});
            return v.text;
        case Kind::Number:
            if (styles.is_date(cell.style)) return imported_cell_text(WorkbookCell{WorkbookSerial{v.number}});
            return number_text(v.number);
    }
    return {};
}

// A cell's text, moved out of a cell the caller gives up.
std::string cell_text(DateStyles& styles, xlsx::ReadCell& cell) {
    if (cell.value.kind == xlsx::ReadValue::Kind::Text) {
        // A text typed after an apostrophe gets it back: the sheet reads
        // it as a text, as typed.
        // A formula's result is no typed text.
        if (cell.formula.empty() && styles.quoted(cell.style)) cell.value.text.insert(cell.value.text.begin(), '\'');
        return std::move(cell.value.text);
    }
    return cell_text(styles, std::as_const(cell));
}

// A value cell of another program's workbook whose text the sheet would
// take for a formula ("=...") is kept as a text, as a user types one: after
// an apostrophe. Our own files hold such texts as they were typed, and
// formula cells keep their results as they are.
void keep_foreign_text(const xlsx::ReadCell& cell, std::string& text) {
    if (cell.value.kind != xlsx::ReadValue::Kind::Text || !cell.formula.empty()) return;
    if (!text.empty() && text.front() == '=') text.insert(text.begin(), '\'');
}

void append_clean_formula(std::string& out, std::string_view formula);

// A formula cell's text as the sheet holds it: "=" and the formula, made
// in one piece.
std::string cell_formula_text(const xlsx::ReadCell& cell) {
    std::string text;
    if (!cell.shared_from) {
        text.reserve(cell.formula.size() + 1);
        text += '=';
        append_clean_formula(text, cell.formula);
        return text;
    }
    // The prefixes go first: the formula language has no "_xlfn." and a
    // formula it cannot read would come back unmoved, every cell of the
    // group then reading the first cell's references.
    std::int64_t dr = static_cast<std::int64_t>(cell.row) - cell.shared_from->first;
    std::int64_t dc = static_cast<std::int64_t>(cell.col) - cell.shared_from->second;
    std::string clean = "=";
    append_clean_formula(clean, cell.formula);
    return formula::shift_formula(clean, dr, dc);
}

// clean_formula_prefixes, appended to `out`. A formula without an
// underscore has no prefix to drop and goes in as it is.
void append_clean_formula(std::string& out, std::string_view formula) {
    static constexpr std::array<std::string_view, 4> kPrefixes{"_xlfn.", "_xlws.", "_xludf.", "_xlpm."};
    if (formula.find('_') == std::string_view::npos) {
        out.append(formula);
        return;
    }
    out.reserve(out.size() + formula.size());
    bool in_string = false;
    for (std::size_t i = 0; i < formula.size();) {
        char c = formula[i];
        if (c == '"') {
            in_string = !in_string;
        } else if (!in_string && c == '_') {
            bool skipped = false;
            for (std::string_view prefix : kPrefixes) {
                if (formula.substr(i).starts_with(prefix)) {
                    i += prefix.size();
                    skipped = true;
                    break;
                }
            }
            if (skipped) continue;
        }
        out += c;
        ++i;
    }
}

}  // namespace

std::string clean_formula_prefixes(std::string_view formula) {
    std::string out;
    append_clean_formula(out, formula);
    return out;
}

namespace {

// Without a header every column up to the last one holding a text or a
// formula is kept (no cell is cut), and at least `min_columns`; the columns
// are named by their letters.
void name_columns(const SheetCellOptions& options, ProjectSheet& sheet) {
    std::size_t count = 0;
    for (const auto& row : sheet.rows)
        for (std::size_t c = row.size(); c > count; --c)
            if (!row[c - 1].empty()) {
                count = c;
                break;
            }
    // A cell past a worksheet's columns names none: naming every column up
    // to it would cost a name (and on the sheet a width) per column.
    for (const CellEdit& edit : sheet.cell_edits)
        if (edit.col < kGridCols) count = std::max<std::size_t>(count, edit.col + 1);
    count = std::max(count, options.min_columns);
    for (std::size_t c = 0; c < count; ++c) sheet.column_names.push_back(sheetcore::column_letters(c));
    for (auto& row : sheet.rows)
        if (row.size() > count) row.resize(count);
}

template <class Cells>
DataOrigin fill_cells(const xlsx::SpreadsheetReader& book, Cells& cells, const SheetCellOptions& options,
                      ProjectSheet& sheet) {
    sheet.column_names.clear();
    sheet.rows.clear();
    sheet.cell_edits.clear();
    DataOrigin origin;
    origin.header = options.header_row;

    std::uint32_t first_row = UINT32_MAX, first_col = UINT32_MAX, last_row = 0, last_col = 0;
    for (const xlsx::ReadCell& cell : cells) {
        first_row = std::min(first_row, cell.row);
        first_col = std::min(first_col, cell.col);
        last_row = std::max(last_row, cell.row);
        last_col = std::max(last_col, cell.col);
    }

    std::size_t lead_cols = 0;
    if (!cells.empty()) {
        std::uint64_t lead_rows = options.header_row ? (first_row > 0 ? first_row - 1 : 0) : first_row;
        // Our own files keep every cell at its worksheet position; a foreign
        // sheet whose data starts far out keeps its origin instead.
        if (options.has_metadata || (lead_rows <= 65536 && first_col <= 256)) {
            sheet.rows.resize(lead_rows);
            lead_cols = first_col;
        } else {
            origin.row_offset = first_row;
            origin.col_offset = first_col;
        }
        std::size_t width = static_cast<std::size_t>(last_col - first_col) + 1;
        std::size_t height = static_cast<std::size_t>(last_row - first_row) + 1;
        std::vector<std::vector<std::string>> grid(height, std::vector<std::string>(lead_cols + width));
        std::vector<std::vector<const xlsx::ReadCell*>> formulas(height);
        DateStyles styles(book);
        for (auto& cell : cells) {
            std::size_t n = cell.row - first_row;
            std::string& text = grid[n][lead_cols + (cell.col - first_col)] = cell_text(styles, cell);
            if (!options.has_metadata) keep_foreign_text(cell, text);
            if (!cell.formula.empty()) formulas[n].push_back(&cell);
        }
        for (std::size_t n = 0; n < height; ++n) {
            if (n == 0 && options.header_row) {
                sheet.column_names = std::move(grid[0]);  // a formula in the header row is dropped
                continue;
            }
            std::sort(formulas[n].begin(), formulas[n].end(),
                      [](const xlsx::ReadCell* a, const xlsx::ReadCell* b) { return a->col < b->col; });
            for (const xlsx::ReadCell* cell : formulas[n]) {
                std::uint64_t col = lead_cols + (cell->col - first_col);
                const std::string& text = grid[n][col];
                sheet.cell_edits.push_back(CellEdit{sheet.rows.size(), col, cell_formula_text(*cell),
                                                    text.empty() ? std::nullopt : std::optional(text),
                                                    std::nullopt});
            }
            sheet.rows.push_back(std::move(grid[n]));
        }
    }
    if (!options.header_row) name_columns(options, sheet);
    return origin;
}

}  // namespace

DataOrigin fill_sheet_cells(const xlsx::SpreadsheetReader& book, const std::vector<xlsx::ReadCell>& cells,
                            const SheetCellOptions& options, ProjectSheet& sheet) {
    return fill_cells(book, cells, options, sheet);
}

DataOrigin fill_sheet_cells(const xlsx::SpreadsheetReader& book, std::vector<xlsx::ReadCell>&& cells,
                            const SheetCellOptions& options, ProjectSheet& sheet) {
    std::vector<xlsx::ReadCell> taken = std::move(cells);
    return fill_cells(book, taken, options, sheet);
}

platform::Result<bool> stream_sheet_cells(const xlsx::SpreadsheetReader& book, std::size_t index,
                                          const SheetCellOptions& options, ProjectSheet& sheet) {
    sheet.column_names.clear();
    sheet.rows.clear();
    sheet.cell_edits.clear();
    // Every cell lands at its worksheet column; rows follow the first row
    // read, as `fill_sheet_cells` places them for a sheet of ours.
    bool any = false;
    bool in_order = true;
    std::uint32_t first_row = 0, last_col = 0, prev_row = 0, prev_col = 0;
    std::size_t lead_rows = 0;
    DateStyles styles(book);
    auto read = book.for_each_cell(index, [&](xlsx::ReadCell& cell) {
        if (!any) {
            any = true;
            first_row = cell.row;
            lead_rows = options.header_row ? (first_row > 0 ? first_row - 1 : 0) : first_row;
            sheet.rows.resize(lead_rows);
        } else if (cell.row < prev_row || (cell.row == prev_row && cell.col <= prev_col)) {
            in_order = false;
            return false;
        }
        prev_row = cell.row;
        prev_col = cell.col;
        last_col = std::max(last_col, cell.col);
        const std::size_t n = cell.row - first_row;
        std::vector<std::string>* row = nullptr;
        std::size_t data_row = 0;
        if (n == 0 && options.header_row) {
            row = &sheet.column_names;  // a formula in the header row is dropped
        } else {
            data_row = lead_rows + n - (options.header_row ? 1 : 0);
            if (sheet.rows.size() <= data_row) sheet.rows.resize(data_row + 1);
            row = &sheet.rows[data_row];
        }
        if (row->size() <= cell.col) row->resize(cell.col + 1);
        std::string& text = (*row)[cell.col] = cell_text(styles, cell);
        if (!options.has_metadata && row != &sheet.column_names) keep_foreign_text(cell, text);
        if (row != &sheet.column_names && !cell.formula.empty()) {
            sheet.cell_edits.push_back(CellEdit{data_row, cell.col, cell_formula_text(cell),
                                                text.empty() ? std::nullopt : std::optional(text), std::nullopt});
        }
        return true;
    });
    if (!read) return read.error();
    if (!in_order) return false;
    if (any) {
        // Rows of the used range are as wide as it, up to its last column.
        const std::size_t width = static_cast<std::size_t>(last_col) + 1;
        if (options.header_row) sheet.column_names.resize(width);
        for (std::size_t r = lead_rows; r < sheet.rows.size(); ++r) sheet.rows[r].resize(width);
    }
    if (!options.header_row) name_columns(options, sheet);
    return true;
}

}  // namespace projectdef
