// The sheet's undo and redo history: the kinds of step, what each records,
// and the DataTable member group `history` holding the two stacks.
#pragma once

#include "datatable/model/cells.h"
#include "datatable/model/hyperlinks.h"
#include "datatable/model/spill.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace datatable {

struct ValidationRule;

// Undo history kinds; the number is the kind's serialised id.
enum class HistoryKind : uint8_t {
    Cells = 0,
    SpillCells = 1,
    SolverSpillBodyCleared = 2,
    SpillGridCells = 3,
    DeleteRows = 4,
    DeleteCols = 5,
    ConditionalFormats = 6,
    Validations = 7,
    CellLinks = 8,
    InsertBlankRow = 9,
    InsertBlankCol = 10,
    InsertRow = 11,
    InsertCol = 12,
    Freeze = 13,
    Style = 14,
    RowHeights = 15,
    ColWidths = 16,
    Merge = 18,
    Sort = 19,
};

struct CellUndoRecord {
    uint64_t row = 0;
    uint64_t col = 0;
    std::optional<std::string> previous;
    std::string text;
};

// One undo or redo step. Which fields are filled depends on the kind:
// Cells uses `cells`; SpillCells uses `spill_cells`, `anchor`, `cache_entry`
// and `cells` (the anchor's record first, then the block row by row);
// SpillGridCells uses `anchor`, `anchor_before`, `anchor_after`, `values`
// (the first one included) and `cache_entry`.
struct HistoryEntry {
    HistoryKind kind = HistoryKind::Cells;
    std::vector<CellUndoRecord> cells;
    AnchorMap spill_cells;
    Cell anchor;
    std::optional<FormulaCacheEntry> cache_entry;
    std::optional<std::string> anchor_before;
    std::string anchor_after;
    std::vector<sheetcore::Value> values;
    // Validations: the rule lists before and after the change.
    std::shared_ptr<const std::vector<ValidationRule>> rules_before;
    std::shared_ptr<const std::vector<ValidationRule>> rules_after;
    // CellLinks: the hyperlink maps before and after the change.
    std::shared_ptr<const HyperlinkMap> links_before;
    std::shared_ptr<const HyperlinkMap> links_after;
    // ColWidths: the columns in the order given, with their widths before
    // and after.
    std::vector<uint64_t> columns;
    std::vector<float> widths_before;
    std::vector<float> widths_after;
};

// DataTable::history.
struct History {
    std::vector<HistoryEntry> undo_stack;
    std::vector<HistoryEntry> redo_stack;
};

}  // namespace datatable
