// Installing a loaded or received sheet's styles and layout whole: the
// style maps with their style sheet, column widths, frozen counts, hidden
// rows and the filter, without an undo step.
#include "datatable/data_table.h"

namespace datatable {

void DataTable::set_style_maps(CellStyleMap cells, AxisStyleMap rows, AxisStyleMap cols, sheetcore::StyleSheet styles) {
    format.cell_styles = std::make_shared<const CellStyleMap>(std::move(cells));
    format.row_styles = std::make_shared<const AxisStyleMap>(std::move(rows));
    format.col_styles = std::make_shared<const AxisStyleMap>(std::move(cols));
    format.style_sheet = std::make_shared<sheetcore::StyleSheet>(std::move(styles));
}

void DataTable::apply_sheet_layout(std::vector<float> col_widths, uint64_t frozen_rows, uint64_t frozen_cols,
                                   const std::vector<uint64_t>& hidden_rows,
                                   const std::optional<SheetFilterState>& filter_state) {
    if (!col_widths.empty()) view.col_widths = std::move(col_widths);
    // Stored as given: row lists and painters clamp them to the sheet.
    apply_freeze(frozen_rows, frozen_cols);
    view.hidden_rows = std::unordered_set<uint64_t>(hidden_rows.begin(), hidden_rows.end());
    if (!filter_state) {
        filter.filter_enabled = false;
        filter.header_row.reset();
        filter.data_end_row.reset();
        filter.columns = std::make_shared<const std::map<uint64_t, ColumnFilter>>();
    } else {
        filter.filter_enabled = true;
        filter.header_row = filter_state->header_row;
        filter.data_end_row = filter_state->data_end_row;
        filter.filter_cols = std::make_shared<const std::vector<uint64_t>>(filter_state->filter_cols);
        auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
        for (const auto& [col, texts] : filter_state->columns)
            (*columns)[col].chosen.emplace(texts.begin(), texts.end());
        filter.columns = std::move(columns);
    }
    rebuild_visible_rows();
    edit.modified = true;
    host_->notify();
}

}  // namespace datatable
