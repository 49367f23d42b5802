// How the sheet's cells look and join: the style-id maps of cells, columns
// and rows with the sheet's StyleSheet, and the merged ranges; the DataTable
// member group `format`. Every member is shared and replaced whole (a writer
// copies a shared map first), so undo steps, background jobs and painters
// may hold an older version unchanged.
#pragma once

#include "datatable/model/cells.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/style.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace datatable {

// Style ids (never 0 in a map: 0 is the default style).
using CellStyleMap = CellKeyed<uint16_t>;
using AxisStyleMap = std::unordered_map<uint64_t, uint16_t>;
// Type flags, one byte each (bit 0: the cell reads as text).
using CellFlagMap = CellKeyed<uint8_t>;
using AxisFlagMap = std::unordered_map<uint64_t, uint8_t>;

// DataTable::format.
struct SheetFormat {
    std::shared_ptr<const CellStyleMap> cell_styles = std::make_shared<CellStyleMap>();
    std::shared_ptr<const AxisStyleMap> row_styles = std::make_shared<AxisStyleMap>();
    std::shared_ptr<const AxisStyleMap> col_styles = std::make_shared<AxisStyleMap>();
    std::shared_ptr<const CellFlagMap> cell_type_flags = std::make_shared<CellFlagMap>();
    std::shared_ptr<const AxisFlagMap> row_type_flags = std::make_shared<AxisFlagMap>();
    std::shared_ptr<const AxisFlagMap> col_type_flags = std::make_shared<AxisFlagMap>();
    sheetcore::SharedStyleSheet style_sheet = std::make_shared<sheetcore::StyleSheet>();
    std::shared_ptr<const sheetcore::MergeMap> merges = std::make_shared<sheetcore::MergeMap>();
};

// The style id that applies to a cell: its own, else its column's, else its
// row's; 0 (the default style) when none has one.
uint16_t effective_style_id(const SheetFormat& format, uint64_t row, uint64_t col);

}  // namespace datatable
