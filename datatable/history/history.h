// The sheet's undo and redo history: the kinds of step, what each records,
// the snapshot of every row- and column-keyed structure that structural
// steps keep, and the DataTable member group `history` holding the two
// stacks. Recording, applying and the structural edits themselves are
// DataTable members (history/undo.cpp, history/structure.cpp).
#pragma once

#include "datatable/conditional/conditional_format.h"
#include "datatable/dataset/data_link.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/cells.h"
#include "datatable/model/autofilter.h"
#include "datatable/model/dag.h"
#include "datatable/model/hyperlinks.h"
#include "datatable/model/sheet_format.h"
#include "datatable/model/spill.h"
#include "datatable/model/view_state.h"
#include "datatable/recalc/eval_snapshot.h"
#include "sheetcore/cell_store.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace datatable {

struct ValidationRule;

// Undo history kinds; the number is the kind's serialised id and indexes
// the names of history_kind_name.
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
    Pivot = 17,
    Merge = 18,
    Sort = 19,
    ModeSwitch = 20,
    DerivedColumns = 21,
};

// The name the Undo action logs for a kind: "Cells", "DeleteRows", ...,
// "Other" for the kinds 6, 7, 8 and 15 to 18.
const char* history_kind_name(HistoryKind kind);

// A Style step's id change of one cell, or of one row or column.
struct StyleUndoCell {
    uint64_t row = 0;
    uint64_t col = 0;
    uint16_t before = 0;
    uint16_t after = 0;
};
struct StyleUndoAxis {
    uint64_t index = 0;
    uint16_t before = 0;
    uint16_t after = 0;
};

// A Style step's type-flag change of one cell, or of one row or column
// (absent: no entry of its own).
struct FlagUndoCell {
    uint64_t row = 0;
    uint64_t col = 0;
    std::optional<uint8_t> before;
    std::optional<uint8_t> after;
};
struct FlagUndoAxis {
    uint64_t index = 0;
    std::optional<uint8_t> before;
    std::optional<uint8_t> after;
};

struct CellUndoRecord {
    uint64_t row = 0;
    uint64_t col = 0;
    std::optional<std::string> previous;
    std::string text;
};

// Everything of a sheet that is keyed by row or column, or counts them, as
// one step found or left it. Shared members are held, not copied; a
// structural step builds new instances for the sheet, so a snapshot never
// shares a map the sheet then writes into.
struct StructureSnapshot {
    std::shared_ptr<const CellTextMap> cell_texts;
    std::shared_ptr<sheetcore::CellStore> cell_store;
    std::shared_ptr<const CellValueMap> cell_values;
    std::shared_ptr<const sheetcore::StringTable> formula_result_strings;
    std::optional<uint64_t> text_rows_extent;
    std::optional<uint64_t> text_cols_extent;
    // Formula registrations, taken whole, so installing the snapshot
    // re-registers nothing.
    FormulaGraph graph;
    FillGroupMap fill_groups;
    uint64_t fill_groups_of = 0;
    // Cells still waiting for a value when the snapshot was taken.
    std::vector<Cell> waiting;
    // The solver goals then unsolved or being solved: the values put back
    // with the snapshot answer the others' models only.
    std::vector<Cell> unsolved_goals;

    std::shared_ptr<const CellStyleMap> cell_styles;
    std::shared_ptr<const AxisStyleMap> row_styles;
    std::shared_ptr<const AxisStyleMap> col_styles;
    std::shared_ptr<const CellFlagMap> cell_type_flags;
    std::shared_ptr<const AxisFlagMap> row_type_flags;
    std::shared_ptr<const AxisFlagMap> col_type_flags;
    std::shared_ptr<const sheetcore::MergeMap> merges;

    std::shared_ptr<const AnchorMap> spill_anchors;
    std::shared_ptr<const CellSet> spill_keys;
    CellKeyed<FormulaCacheEntry> formula_cache;
    CellSet cleared_spill_anchors;

    std::shared_ptr<const HyperlinkMap> hyperlinks;
    std::shared_ptr<const std::vector<ValidationRule>> validation_rules;
    std::shared_ptr<const CellSet> validation_flagged;
    std::shared_ptr<const ConditionalRules> conditional_rules;

    std::vector<std::string> column_names;
    std::vector<float> col_widths;
    std::unordered_map<uint64_t, float> row_heights;
    std::unordered_set<uint64_t> hidden_rows;
    std::unordered_set<uint64_t> hidden_cols;
    std::vector<uint64_t> row_order;
    std::vector<uint64_t> visible_rows;
    ColumnList visible_cols;
    uint64_t used_rows = 0;
    uint64_t used_cols = 0;
    // The frozen band follows a row or column edit inside it.
    uint64_t frozen_rows = 0;
    uint64_t frozen_cols = 0;
    std::vector<EmbeddedPivot> embedded_pivots;
    SheetAutoFilter filter;
    std::shared_ptr<const Dataset> dataset;
    // A Data View's derived columns over `dataset`.
    std::shared_ptr<const DerivedColumns> derived_columns;
    // Each embedded plot's anchor cell, by plot id (the plots themselves,
    // their texts and sizes, are not part of a structural step).
    std::vector<std::pair<uint64_t, Cell>> plot_anchors;
};

// No cell store id kept for a cell's previous text.
inline constexpr uint32_t kNoTextId = UINT32_MAX;

// One plot's definition text on both sides of a step.
struct PlotTextChange {
    uint64_t plot_id = 0;
    std::string before;
    std::string after;
};

// One plot card's place and size on both sides of a step: its anchor cell,
// the offset inside it and its width and height in px.
struct PlotPlace {
    uint64_t anchor_row = 0;
    uint64_t anchor_col = 0;
    float offset_x = 0;
    float offset_y = 0;
    float width = 0;
    float height = 0;
    friend bool operator==(const PlotPlace&, const PlotPlace&) = default;
};
struct PlotPlaceChange {
    uint64_t plot_id = 0;
    PlotPlace before;
    PlotPlace after;
};
struct EmbeddedPlot;
PlotPlace plot_place_of(const EmbeddedPlot& plot);
// Puts the plot at `to`; true when that changed its size, so that it is
// drawn again at the size it has now.
bool put_plot_place(EmbeddedPlot& plot, const PlotPlace& to);

// A block drawn at random (a sample, RANDARRAY, an array computed with a
// random call) as it stood before a step typed or pasted over it: the
// anchor's formula and record, its spilled cells, every value (the
// anchor's first) with the texts of the Text values among them by their
// strings, and the texts its spilled cells held. Such a block cannot be
// drawn again as it was, so Undo of the step puts these back instead.
struct RandomDraw {
    Cell anchor;
    std::string formula;
    FormulaCacheEntry cache_entry;
    std::vector<Cell> cells;
    std::vector<std::pair<Cell, sheetcore::Value>> values;
    std::vector<std::string> value_texts;
    std::vector<std::pair<Cell, std::string>> texts;
};

// One undo or redo step. Which fields are filled depends on the kind:
// Cells uses `cells`; SpillCells uses `spill_block`, `spill_cells`, `anchor`,
// `cache_entry` and `cells` (the anchor's record first, then the block row
// by row);
// SpillGridCells uses `anchor`, `anchor_before`, `anchor_after`, `values`
// (the first one included) with `value_texts`, and `cache_entry`; the structural kinds
// (DeleteRows, DeleteCols, InsertBlankRow, InsertBlankCol, InsertRow,
// InsertCol) use `indexes` and `structure`; an insert at the cursor into
// the display order (InsertRow, InsertCol) also keeps the new index and its
// display position in `indexes`.
struct HistoryEntry {
    HistoryKind kind = HistoryKind::Cells;
    // One user command with the step below it on the undo stack (a paste's
    // cells, styles and sizes): Undo and Redo take such a run as one.
    bool joined = false;
    std::vector<CellUndoRecord> cells;
    // Cells steps of Clear Contents: the cell store's id of each record's
    // previous text (kNoTextId where it had none), so an undo puts the ids
    // back instead of interning every text again; empty otherwise.
    std::vector<uint32_t> text_ids;
    AnchorMap spill_cells;
    // SpillCells: the block's extent from `anchor`, every cell of it but the
    // anchor spilled by the anchor (kept as a rectangle, not a cell map of
    // millions of entries); `spill_cells` then holds only a cell another
    // block owned.
    uint64_t spill_block_rows = 0;
    uint64_t spill_block_cols = 0;
    Cell anchor;
    std::optional<FormulaCacheEntry> cache_entry;
    // SolverSpillBodyCleared: the goal whose block was cleared was waiting
    // to be solved already (its Undo leaves it waiting).
    bool goal_was_unsolved = false;
    std::optional<std::string> anchor_before;
    std::string anchor_after;
    std::vector<sheetcore::Value> values;
    // SpillGridCells: the texts of the Text values among `values`, in their
    // order; SolverSpillBodyCleared: those among `spill_values`. The ids are
    // those of the sheet's result strings at the step, which a later
    // compaction renumbers; putting the values back interns these.
    std::vector<std::string> value_texts;
    // Validations: the rule lists before and after the change, and the
    // cells flagged (accepted with a warning) on the side the sheet does
    // not show, swapped with the sheet's when the step is applied.
    std::shared_ptr<const std::vector<ValidationRule>> rules_before;
    std::shared_ptr<const std::vector<ValidationRule>> rules_after;
    std::shared_ptr<const CellSet> validation_flagged;
    // ConditionalFormats: the rule lists before and after the change.
    std::shared_ptr<const ConditionalRules> conditional_before;
    std::shared_ptr<const ConditionalRules> conditional_after;
    // CellLinks: the hyperlink maps before and after the change.
    std::shared_ptr<const HyperlinkMap> links_before;
    std::shared_ptr<const HyperlinkMap> links_after;
    // ColWidths: the columns in the order given, with their widths before
    // and after.
    std::vector<uint64_t> columns;
    std::vector<float> widths_before;
    std::vector<float> widths_after;
    // Structural kinds: the rows or columns deleted or inserted at, and the
    // side of the step the sheet does not show: the state before while the
    // entry waits on the undo stack, the state after on the redo stack.
    // Applying the entry swaps it with the sheet's.
    std::vector<uint64_t> indexes;
    std::shared_ptr<StructureSnapshot> structure;
    // Structural kinds: the other sheets renamed (old name, new name, oldest
    // first) while `structure` waited, naming them as they were named then;
    // its formulas are made to name them as they are named now when it is
    // installed.
    std::vector<std::pair<std::string, std::string>> sheet_renames;
    // Style: the style sheets before and after, and the changed ids of
    // cells, rows and columns (0 = no id of its own), in the order changed.
    sheetcore::SharedStyleSheet styles_before;
    sheetcore::SharedStyleSheet styles_after;
    std::vector<StyleUndoCell> style_cells;
    std::vector<StyleUndoAxis> style_rows;
    std::vector<StyleUndoAxis> style_cols;
    // The style maps on both sides of a Style step (shared, so a step costs
    // references, and undo installs them whole).
    std::array<std::shared_ptr<const CellStyleMap>, 2> cell_styles_sides;
    std::array<std::shared_ptr<const AxisStyleMap>, 2> row_styles_sides;
    std::array<std::shared_ptr<const AxisStyleMap>, 2> col_styles_sides;
    // The cell type flags on both sides, for a Style step that changed
    // them (a paste); null when the step left them alone.
    std::array<std::shared_ptr<const CellFlagMap>, 2> cell_flags_sides;
    // The row and column type flags on both sides, for a step that changed
    // them (a number format); null when the step left them alone. The
    // flag lists say what changed, in the order changed.
    std::array<std::shared_ptr<const AxisFlagMap>, 2> row_flags_sides;
    std::array<std::shared_ptr<const AxisFlagMap>, 2> col_flags_sides;
    std::vector<FlagUndoCell> flag_cells;
    // Cells of a column conversion: the data set before and after (its
    // column kinds), installed with the texts; null for every other step.
    std::array<std::shared_ptr<const Dataset>, 2> dataset_sides;
    // DerivedColumns: a Data View's derived columns before and after a
    // definition or a removal; `cells` holds the texts of the column that
    // gave way to the definition, which Redo removes again.
    std::array<std::shared_ptr<const DerivedColumns>, 2> derived_sides;
    // Pivot: the pivot's id and its configuration before and after.
    std::string pivot_id;
    std::array<PivotConfig, 2> pivot_configs;
    std::vector<FlagUndoAxis> flag_rows;
    std::vector<FlagUndoAxis> flag_cols;
    // Freeze: the frozen rows and columns before and after.
    std::array<uint64_t, 2> frozen_before{0, 0};
    std::array<uint64_t, 2> frozen_after{0, 0};
    // Merge: the merge maps before and after, and, when the merge centred
    // its anchor (`anchor`), that cell's alignment byte before (its own
    // style's, 0 without one) with its own style id on both sides
    // (`style_cells`, one entry) and the style sheets (`styles_before`,
    // `styles_after`); `cells` holds the texts the merge cleared.
    std::array<std::shared_ptr<const sheetcore::MergeMap>, 2> merges_sides;
    std::optional<uint8_t> halign_before;
    // SolverSpillBodyCleared: the spill taken out whole, `anchor` with its
    // record (`cache_entry`), its spilled cells (`spill_cells`), their
    // values, the anchor's own first (`spill_values`), and the cleared
    // texts inside it (`cells`).
    std::vector<std::pair<Cell, sheetcore::Value>> spill_values;
    // Cells, SpillCells and SpillGridCells typed or pasted: the random
    // blocks whose anchor or spilled cell the step wrote, as drawn before it.
    std::vector<RandomDraw> random_draws;
    // RowHeights, and Style steps that set a font size or a wrap: the rows
    // fitted (`indexes`) with the custom heights they had and got.
    std::unordered_map<uint64_t, float> heights_before;
    std::unordered_map<uint64_t, float> heights_after;
    // Any kind: the plot texts the step rewrote (a block move's ranges in
    // them), by plot id, with the text before and after; applied with the
    // step's own change.
    std::vector<PlotTextChange> plot_texts;
    // Any kind: the plot cards a pointer drag moved or resized, by plot id.
    std::vector<PlotPlaceChange> plot_places;
};

// DataTable::history.
struct History {
    std::vector<HistoryEntry> undo_stack;
    std::vector<HistoryEntry> redo_stack;
    // Set while an edit runs the spill writers: only then do they record
    // their step (a redraw of a block records nothing).
    bool record_spills = false;
    // Raised by every step recorded, undone or redone: a change of any
    // undoable state, whether or not it touched a cell's text.
    uint64_t revision = 0;
};

}  // namespace datatable
