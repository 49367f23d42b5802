// The sheet's autofilter (the DataTable member group `filter`): whether it
// is on, the header row that carries the filter buttons, the last row it
// filters, the columns with a button, each column's offered values and
// chosen value set, and the open filter popup. The lists are shared and
// replaced whole, like the sheet's other maps.
#pragma once

#include "datatable/model/cell_texts.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace datatable {

struct ColumnFilter {
    // Distinct texts of the column below the header row, sorted; what the
    // popup offers.
    std::vector<std::string> values;
    // The values let through; absent while the column is not filtered.
    std::optional<std::set<std::string>> chosen;
    // `values` holds only some of the column's distinct texts (a Data View
    // column with more than it lists), so "every value but these" cannot be
    // written as a set of chosen values.
    bool values_cut = false;

    bool active() const { return chosen.has_value(); }
};

// DataTable::filter.
struct SheetAutoFilter {
    bool filter_enabled = false;
    std::optional<uint64_t> header_row;
    std::optional<uint64_t> data_end_row;
    std::shared_ptr<const std::vector<uint64_t>> filter_cols = std::make_shared<std::vector<uint64_t>>();
    std::shared_ptr<const std::map<uint64_t, ColumnFilter>> columns =
        std::make_shared<std::map<uint64_t, ColumnFilter>>();
    std::optional<uint64_t> filter_popup;
    std::string filter_popup_query;

    // Whether (row, col) carries a filter button.
    bool is_button_cell(uint64_t row, uint64_t col) const;
    bool column_active(uint64_t col) const;
};

// Whether a column filter lets a cell's filter text through: every text
// without a chosen set, none with an empty one, else exactly (byte for
// byte) the chosen texts.
bool filter_allows(const ColumnFilter& filter, std::string_view text);

// The text a cell is filtered by: what it shows as a value (a formula cell
// its result, a spilled cell its value), else its typed text (nothing for
// a formula still without a value), else the data set's cell.
std::string filter_text(const SheetTextReader& cells, uint64_t row, uint64_t col);

// The row test of the active filters, detached from the sheet: it holds
// shared handles only, so workers may run it while the sheet goes on.
struct RowFilter {
    struct Column {
        uint64_t col = 0;
        std::unordered_set<std::string> allowed;
    };
    SheetTextReader cells;
    std::vector<Column> columns;
    // Rows after the header row and not after the last filtered row are
    // tested; without a header row none is.
    std::optional<uint64_t> header_row;
    std::optional<uint64_t> data_end_row;

    bool tests(uint64_t row) const;
    bool keeps(uint64_t row) const;
};

// From this many candidate rows on, the filter runs on the worker pool.
inline constexpr size_t kParallelFilterRows = 50'000;

// The candidates the filter keeps, in their order; on the worker pool when
// `parallel`, in place otherwise.
std::vector<uint64_t> filter_rows(const RowFilter& filter, std::vector<uint64_t> candidates, bool parallel);

}  // namespace datatable
