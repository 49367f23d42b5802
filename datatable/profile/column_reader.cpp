// DataTable::read_columns: the sheet's texts as one rectangle, the same
// whether a cell was typed, pasted or comes from a data set's loaded window.
#include "datatable/data_table.h"

namespace datatable {

std::vector<std::vector<std::string>> DataTable::read_columns() {
    const uint64_t cols = col_count();
    if (cols == 0) return {};
    // The used rows, not the padded grid: a ten-row sheet reads ten rows.
    // row_extent keeps the highest text row in its cache.
    const uint64_t rows = row_extent();
    std::vector<std::vector<std::string>> out(rows, std::vector<std::string>(cols));
    const Dataset* dataset = data.dataset.get();
    if (dataset) {
        for (uint64_t r = 0; r < rows; ++r) {
            for (uint64_t c = 0; c < cols; ++c) out[r][c] = dataset_cell_text(dataset, r, c);
        }
    }
    // Stored texts win over the window's.
    for (const auto& [cell, text] : *content.cell_texts) {
        if (cell.row < rows && cell.col < cols) out[cell.row][cell.col] = text;
    }
    return out;
}

}  // namespace datatable
