// The sheet's style lookup and the loading of its merged ranges.
#include "datatable/model/sheet_format.h"

#include "datatable/data_table.h"
#include "platform/core/log.h"

namespace datatable {

namespace {
constexpr const char* kLogTarget = "datatable";
}  // namespace

uint16_t effective_style_id(const SheetFormat& format, uint64_t row, uint64_t col) {
    if (const auto it = format.cell_styles->find(Cell{row, col}); it != format.cell_styles->end()) return it->second;
    if (const auto it = format.col_styles->find(col); it != format.col_styles->end()) return it->second;
    if (const auto it = format.row_styles->find(row); it != format.row_styles->end()) return it->second;
    return 0;
}

std::vector<std::string> DataTable::load_merges(std::span<const sheetcore::MergeRecord> records) {
    std::vector<std::string> refused;
    auto merges = std::make_shared<sheetcore::MergeMap>(sheetcore::MergeMap::from_records(records, &refused));
    for (std::string& message : refused) {
        message = "load_merges: " + message;
        VX_LOG_WARN(kLogTarget, "{}", message);
    }
    format.merges = std::move(merges);
    ++content.render_generation;
    return refused;
}

}  // namespace datatable
