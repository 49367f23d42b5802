// The sheet's style lookup and the loading of its merged ranges.
#include "datatable/model/sheet_format.h"

#include "datatable/data_table.h"
#include "platform/core/log.h"

#include <algorithm>

namespace datatable {

namespace {
constexpr const char* kSheetFormatLog = "datatable";
}  // namespace

uint16_t effective_style_id(const SheetFormat& format, uint64_t row, uint64_t col) {
    if (const auto it = format.cell_styles->find(Cell{row, col}); it != format.cell_styles->end()) return it->second;
    if (const auto it = format.col_styles->find(col); it != format.col_styles->end()) return it->second;
    if (const auto it = format.row_styles->find(row); it != format.row_styles->end()) return it->second;
    return 0;
}

std::vector<sheetcore::MergeRange> merge_ranges_for_mode(MergeMode mode, const sheetcore::CellRect& rect) {
    const std::size_t h = rect.row1 - rect.row0 + 1;
    const std::size_t w = rect.col1 - rect.col0 + 1;
    std::vector<sheetcore::MergeRange> out;
    switch (mode) {
        case MergeMode::All:
            out.push_back({rect.row0, rect.col0, h, w});
            break;
        case MergeMode::Horizontal:
            if (rect.col0 >= rect.col1) break;
            for (std::size_t r = rect.row0; r <= rect.row1; ++r) out.push_back({r, rect.col0, 1, w});
            break;
        case MergeMode::Vertical:
            if (rect.row0 >= rect.row1) break;
            for (std::size_t c = rect.col0; c <= rect.col1; ++c) out.push_back({rect.row0, c, h, 1});
            break;
    }
    return out;
}

bool ranges_would_discard_text(const std::vector<sheetcore::MergeRange>& ranges, const CellTextMap& texts) {
    for (const sheetcore::MergeRange& m : ranges) {
        const uint64_t cells = uint64_t{m.row_span} * m.col_span;
        auto covered_text = [&](uint64_t r, uint64_t c) {
            if (r == m.row && c == m.col) return false;
            auto it = texts.find(Cell{r, c});
            return it != texts.end() && !it->second.empty();
        };
        if (cells > texts.size()) {
            // Fewer texts than cells: look at the texts.
            for (const auto& [cell, text] : texts)
                if (m.contains(cell.row, cell.col) && covered_text(cell.row, cell.col)) return true;
            continue;
        }
        for (uint64_t r = m.row; r <= m.last_row(); ++r)
            for (uint64_t c = m.col; c <= m.last_col(); ++c)
                if (covered_text(r, c)) return true;
    }
    return false;
}

std::vector<Cell> merges_intersecting(const sheetcore::MergeMap& merges, const sheetcore::CellRect& rect) {
    std::vector<Cell> out;
    for (const sheetcore::MergeRange& m : merges.ranges()) {
        if (m.row <= rect.row1 && m.last_row() >= rect.row0 && m.col <= rect.col1 && m.last_col() >= rect.col0)
            out.push_back(Cell{m.row, m.col});
    }
    return out;
}

std::vector<std::string> DataTable::load_merges(std::span<const sheetcore::MergeRecord> records) {
    std::vector<std::string> refused;
    auto merges = std::make_shared<sheetcore::MergeMap>(sheetcore::MergeMap::from_records(records, &refused));
    for (std::string& message : refused) {
        message = "load_merges: " + message;
        VX_LOG_WARN(kSheetFormatLog, "{}", message);
    }
    format.merges = std::move(merges);
    ++content.render_generation;
    return refused;
}

}  // namespace datatable
