// The autofilter's lookups and the value list of a column's popup.
#include "datatable/model/autofilter.h"

#include "datatable/data_table.h"

#include <algorithm>

namespace datatable {

bool SheetAutoFilter::is_button_cell(uint64_t row, uint64_t col) const {
    if (!filter_enabled || header_row != row) return false;
    return std::find(filter_cols->begin(), filter_cols->end(), col) != filter_cols->end();
}

bool SheetAutoFilter::column_active(uint64_t col) const {
    const auto it = columns->find(col);
    return it != columns->end() && it->second.active();
}

void DataTable::collect_filter_values(uint64_t col) {
    std::set<std::string> distinct;
    for (const auto& [cell, text] : *content.cell_texts) {
        if (cell.col != col) continue;
        if (filter.header_row && cell.row <= *filter.header_row) continue;
        if (filter.data_end_row && cell.row > *filter.data_end_row) continue;
        distinct.insert(text);
    }
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*filter.columns);
    (*columns)[col].values.assign(distinct.begin(), distinct.end());
    filter.columns = std::move(columns);
}

}  // namespace datatable
