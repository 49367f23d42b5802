// A sheet's save state: everything that describes its content and view, in
// one record that can leave the sheet (a project save, a pivot's source, a
// collaboration snapshot), with a Data View's whole relation as the bytes of
// a Parquet file. Taken by DataTable::save_state.
#pragma once

#include "datatable/conditional/conditional_format.h"
#include "datatable/editing/validation.h"
#include "datatable/model/cells.h"
#include "datatable/model/hyperlinks.h"
#include "datatable/model/sheet_format.h"
#include "datatable/model/spill.h"
#include "datatable/model/view_state.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/style.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace datatable {

// The autofilter of a sheet while it is on.
struct SheetFilterState {
    uint64_t header_row = 0;     // 0 when unset
    uint64_t data_end_row = 0;   // 0 when unset
    std::vector<uint64_t> filter_cols;
    // Column -> the values chosen for it, in their set's order.
    std::map<uint64_t, std::vector<std::string>> columns;
    friend bool operator==(const SheetFilterState&, const SheetFilterState&) = default;
};

// The block an array anchor drew, for its restore after a load.
struct ArrayBlockRecord {
    uint64_t row = 0;
    uint64_t col = 0;
    FormulaCacheEntry block;
};

struct SheetSaveState {
    std::string name;
    std::optional<uint64_t> cursor_row;
    std::optional<uint64_t> cursor_col;
    std::vector<float> col_widths;
    std::vector<uint64_t> visible_rows;
    std::vector<uint64_t> visible_cols;
    std::vector<uint64_t> hidden_rows;  // ascending
    std::vector<std::string> headers;
    // The grid as texts, one list per grid row (see DataTable::save_state).
    std::vector<std::vector<std::string>> rows;
    sheetcore::StyleSheet style_sheet;
    CellStyleMap cell_styles;
    AxisStyleMap row_styles;
    AxisStyleMap col_styles;
    // Where each embedded pivot sits; its computed output is not saved.
    std::vector<EmbeddedPivot> embedded_pivots;
    std::vector<sheetcore::MergeRecord> merges;  // by anchor, row then column
    ConditionalRules conditional_rules;
    ValidationRules validations;
    std::vector<HyperlinkRecord> hyperlinks;  // by cell, row then column
    std::optional<SheetFilterState> filter_state;  // present while the autofilter is on
    // A Data View's relation written as a Parquet file; absent otherwise.
    std::optional<std::string> parquet;
    // The sheet's own text map, shared: the sheet copies it before writing.
    std::shared_ptr<const CellTextMap> cell_texts;
    uint64_t frozen_rows = 0;
    uint64_t frozen_cols = 0;
    float scroll_x = 0.0f;
    std::vector<ArrayBlockRecord> array_blocks;  // by anchor, row then column
};

}  // namespace datatable
