// The quick info of a Spreadsheet sheet, from the texts its cells show.
#include "datatable/data_table.h"
#include "datatable/profile/quick_info.h"
#include "datatable/profile/quick_sections.h"

#include "formula-vm/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace datatable {
namespace {

// An encoded sparkline: U+E000 then "SPK1|".
constexpr std::string_view kSparklinePrefix = "\xEE\x80\x80SPK1|";

bool numeric_text(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)).has_value(); }

std::optional<double> finite_number(std::string_view text) {
    auto x = vm::parse_decimal(vm::trim_unicode(text));
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// Row 0 heads column c when it holds a word and some later row a number.
bool has_header(const std::vector<std::vector<std::string>>& grid, uint64_t c) {
    if (grid.size() < 2 || c >= grid[0].size()) return false;
    const std::string_view head = vm::trim_unicode(grid[0][c]);
    if (head.empty() || numeric_text(head)) return false;
    for (size_t r = 1; r < grid.size(); ++r) {
        if (numeric_text(grid[r][c])) return true;
    }
    return false;
}


std::vector<QuickInfoNote> column_notes(const ColumnQuickInfo& c, const std::vector<std::string>& values) {
    std::vector<QuickInfoNote> notes;
    if (c.dtype == profile::ColumnKind::Empty) {
        notes.push_back({"Column is empty", true});
        return notes;
    }
    if (auto note = more_than_half_null(c.n_null, c.n_total)) notes.push_back(std::move(*note));
    if (c.numeric) {
        const profile::NumericSummary& s = *c.numeric;
        if (s.stddev == 0.0) {
            notes.push_back({"Constant column (stddev = 0)", false});
        } else {
            if (s.q50 - s.q05 != 0.0 && 4.0 * std::fabs(s.q50 - s.q05) < std::fabs(s.q95 - s.q50)) {
                notes.push_back({"Right-skewed distribution", false});
            }
            const double iqr = s.q75 - s.q25;
            if (iqr > 0.0) {
                const double low = s.q25 - 1.5 * iqr, high = s.q75 + 1.5 * iqr;
                uint64_t outliers = 0;
                for (const std::string& v : values) {
                    if (auto x = finite_number(v); x && (*x < low || *x > high)) ++outliers;
                }
                if (outliers > 0) notes.push_back({fmt::format("{} outliers (IQR rule)", outliers), false});
            }
        }
    }
    if (profile::is_categorical(c.dtype) && c.n_distinct > 0) {
        if (c.n_total > 1 && c.n_distinct == c.n_total - c.n_null) {
            notes.push_back({"Looks like an ID — every value is unique", false});
        }
        if (c.n_distinct > 50) notes.push_back({fmt::format("High cardinality ({} distinct)", c.n_distinct), false});
    }
    return notes;
}

}  // namespace

QuickInfo profile_columns_in_memory(DataTable& table, const std::vector<uint64_t>& columns) {
    std::vector<std::vector<std::string>> grid = table.read_columns();
    const uint64_t cols = grid.empty() ? 0 : grid[0].size();
    // What the grid shows: a formula's result, not its text.
    const sheetcore::StringTable& strings = *table.content.formula_result_strings;
    for (const auto& [cell, value] : *table.content.cell_values) {
        if (cell.row >= grid.size() || cell.col >= cols) continue;
        std::string shown = value.display(strings);
        if (std::string_view(shown).starts_with(kSparklinePrefix)) shown.clear();
        grid[cell.row][cell.col] = std::move(shown);
    }

    QuickInfo info;
    // The sections read the columns side by side, so each column's texts
    // stand at their sheet rows: a header row is an empty text there, which
    // pairs with nothing. A column whose row 0 is data sits beside one whose
    // row 0 is its header, and pairing by position would match every value
    // with its neighbour's next row.
    std::vector<std::vector<std::string>> by_row;
    by_row.reserve(columns.size());
    // A sheet holding a data set with named columns shows their names in
    // row 0 (its header row, as the grid draws it): that row heads every
    // column, a column of words or dates as well as one of numbers, and is
    // never profiled as a value.
    const bool named_rows = table.data.dataset && !table.data.dataset->column_names.empty() && !grid.empty();
    for (uint64_t c : columns) {
        const bool header = named_rows ? c < cols : has_header(grid, c);
        std::string label;
        if (header && !vm::trim_unicode(grid[0][c]).empty()) {
            label = std::string(vm::trim_unicode(grid[0][c]));
        } else if (c < table.view.column_names.size() && !table.view.column_names[c].empty()) {
            label = table.view.column_names[c];
        } else {
            label = column_label(c);
        }
        std::vector<std::string> texts;
        texts.reserve(grid.size());
        for (size_t r = header ? 1 : 0; r < grid.size(); ++r) {
            texts.push_back(c < cols ? grid[r][c] : std::string());
        }
        ColumnQuickInfo column;
        static_cast<profile::ColumnProfile&>(column) = profile::profile_column_values(label, texts, 10, texts.size());
        column.label = std::move(label);
        column.notes = column_notes(column, texts);
        info.columns.push_back(std::move(column));
        if (header) texts.insert(texts.begin(), std::string());
        by_row.push_back(std::move(texts));
    }
    info.sections = build_quick_info_sections(info.columns, by_row);
    for (const ColumnQuickInfo& c : info.columns) info.rows = std::max(info.rows, c.n_total);
    info.generated_at = quick_info_now();
    return info;
}

}  // namespace datatable
