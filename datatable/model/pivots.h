// Pivot tables placed on a sheet: what a pivot's last result holds (as far
// as the sheet reads it), the layout of its output block from the anchor,
// and the kind and text of every grid cell inside that block. Computing a
// result is the pivot engine's; the sheet only lays it out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace datatable {

enum class PivotAggregation : uint8_t { Sum = 0, Count = 1, CountDistinct = 2, Average = 3, Min = 4, Max = 5, StdDev = 6 };

struct PivotValueField {
    std::string source_col;
    PivotAggregation aggregation = PivotAggregation::Sum;
    std::string display_name;
    friend bool operator==(const PivotValueField&, const PivotValueField&) = default;
};

struct PivotFieldFilter {
    std::string field;
    std::vector<std::string> include;
    bool active = false;
    friend bool operator==(const PivotFieldFilter&, const PivotFieldFilter&) = default;
};

// How a pivot is asked for: its fields, filters, totals, source range and
// layout (0 compact, 1 tabular).
struct PivotConfig {
    std::string source_sheet;
    std::vector<std::string> row_fields;
    std::vector<std::string> col_fields;
    std::vector<PivotValueField> value_fields;
    std::vector<PivotFieldFilter> filters;
    bool show_row_totals = false;
    bool show_col_totals = false;
    uint64_t source_row_start = 0;
    uint64_t source_col_start = 0;
    std::optional<uint64_t> source_row_end;
    std::optional<uint64_t> source_col_end;
    uint8_t layout = 0;
    friend bool operator==(const PivotConfig&, const PivotConfig&) = default;
};

using PivotKey = std::vector<std::string>;
using PivotValues = std::vector<std::optional<double>>;

// A pivot's last result. A new state is empty, in tabular layout.
struct PivotState {
    std::vector<std::string> fields;  // only whether it is empty matters here
    std::vector<std::string> value_names;
    std::vector<std::string> row_field_names;
    std::vector<PivotKey> row_keys;
    std::vector<PivotKey> col_keys;
    PivotValues grand_totals;  // empty: no grand-total row
    std::map<std::pair<PivotKey, PivotKey>, PivotValues> cell_values;
    std::map<PivotKey, PivotValues> row_totals;  // empty: no row-total columns
    std::map<PivotKey, PivotValues> col_totals;
    uint8_t layout = 1;  // 1 tabular, anything else compact
    // Per value field: the non-blank texts a numeric aggregation could not
    // read as numbers (0 for counts).
    std::vector<uint64_t> non_numeric_counts;
    // Per source column: whether its first 500 data rows hold only numbers
    // (and at least one).
    std::vector<bool> numeric_columns;
    // Why the last computation failed; the other fields then hold only the
    // source's column names and flags.
    std::optional<std::string> error;
};

// The classification of one grid cell for one pivot, with its indexes.
struct PivotCellKind {
    enum class Kind : uint8_t {
        Header = 0,
        ColumnHeader = 1,
        RowLabel = 2,
        ValueCell = 3,
        RowTotal = 4,
        ColumnTotal = 5,
        GrandTotal = 6,
        Outside = 7,
    };
    Kind kind = Kind::Outside;
    uint64_t row = 0;        // RowLabel, ValueCell, RowTotal
    uint64_t col_key = 0;    // ColumnHeader, ValueCell, ColumnTotal
    uint64_t value = 0;      // ValueCell, RowTotal, ColumnTotal, GrandTotal
    friend bool operator==(const PivotCellKind&, const PivotCellKind&) = default;
};

// A pivot on the sheet; the saved form is EmbeddedPivotRecord. The output
// extent follows the state (DataTable::set_pivot_state).
struct EmbeddedPivot {
    EmbeddedPivot() = default;
    EmbeddedPivot(uint64_t row, uint64_t col, uint64_t rows = 0, uint64_t cols = 0)
        : anchor_row(row), anchor_col(col), output_rows(rows), output_cols(cols) {}

    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    uint64_t output_rows = 0;
    uint64_t output_cols = 0;
    std::string id;
    std::string source_sheet;
    PivotConfig config;
    bool panel_open = false;
    std::shared_ptr<const PivotState> state = std::make_shared<PivotState>();
};

struct EmbeddedPivotRecord {
    std::string id;
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    std::string source_sheet;
    PivotConfig config;
    bool panel_open = false;
    friend bool operator==(const EmbeddedPivotRecord&, const EmbeddedPivotRecord&) = default;
};

// The block a state lays out: rows and columns (a 4 × 2 placeholder for a
// result without keys whose field list is filled; 0 × 0 when empty).
std::pair<uint64_t, uint64_t> pivot_block_size(const PivotState& state);

PivotCellKind pivot_cell_kind(const EmbeddedPivot& pivot, uint64_t row, uint64_t col);
// The text drawn in a grid cell of the pivot's block; none outside it. A
// failed computation's message heads the placeholder block.
std::optional<std::string> pivot_cell_text(const EmbeddedPivot& pivot, uint64_t row, uint64_t col);
// A pivot value: whole numbers below 10^15 as integers, others with four
// decimals and trailing zeros dropped; NaN, inf, -inf.
std::string pivot_number_text(double x);
// The number a value or total cell of the block holds; none for labels,
// headers, empty entries and cells outside it.
std::optional<double> pivot_cell_number(const EmbeddedPivot& pivot, uint64_t row, uint64_t col);
// What a number format reads for a cell of the block drawn as `text`: under
// General the text itself (four decimals at most); under a format of its
// own a value cell's whole number, so that a format asking for more
// decimals shows the value's digits rather than zeros after the fourth.
// What a cell shows of the first of `pivots` whose block holds it, as the
// grid draws it: a value or total cell its number (finite ones only),
// labels, headers and non-finite values their text; none outside every
// block.
struct PivotCellShown {
    std::optional<double> number;
    std::string text;
};
std::optional<PivotCellShown> pivot_cell_shown(const std::vector<EmbeddedPivot>& pivots, uint64_t row, uint64_t col);
std::string pivot_cell_formatted_input(const EmbeddedPivot& pivot, uint64_t row, uint64_t col, std::string_view code,
                                       std::string text);
const EmbeddedPivot* pivot_find_by_name(const std::vector<EmbeddedPivot>& pivots, std::string_view id);

}  // namespace datatable
