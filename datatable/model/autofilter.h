// The sheet's autofilter (the DataTable member group `filter`): whether it
// is on, the header row that carries the filter buttons, the last row it
// filters, the columns with a button, each column's offered values and
// chosen value set, and the open filter popup. The lists are shared and
// replaced whole, like the sheet's other maps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace datatable {

struct ColumnFilter {
    // Distinct texts of the column below the header row, sorted; what the
    // popup offers.
    std::vector<std::string> values;
    // The values let through; absent while the column is not filtered.
    std::optional<std::set<std::string>> chosen;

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

}  // namespace datatable
