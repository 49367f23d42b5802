// Array and sample results given back after a project load: the blocks the
// saved file kept as plain texts below and beside their anchors become the
// anchors' blocks again, random draws with their saved values.
#pragma once

#include "datatable/model/cells.h"
#include "datatable/model/spill.h"

#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// Whether a cell text is an array formula's anchor: it begins, in any
// letter case, with "=SEQ.", "=SAMPLE.", "=SAMPLE(", "=UNIQUE(", "=SORT(",
// "=SORTBY(", "=FILTER(", "=SEQUENCE(", "=RANDARRAY(", "=RANDOMARRAY(",
// "=EXPAND(", "=TAKE(", "=DROP(", "=VSTACK(", "=HSTACK(", "=SOFTMAX(",
// "=SCAN(", "=MAP(", "=BYROW(" or "=BYCOL(", or is array arithmetic (a
// formula over whole columns that spills a value per row).
bool is_array_anchor_text(std::string_view text);

// The blocks a saved file kept, by anchor (`end_row` one past the block's
// last row, `ncols` its width). `complete`: the file lists every anchor
// whose block was larger than one cell, so an anchor it leaves out had a
// one-cell result. Otherwise (a file written before the blocks were kept,
// or one whose list was damaged) an anchor it leaves out is sized from its
// formula and the texts beside it.
struct SavedArrayBlocks {
    CellKeyed<FormulaCacheEntry> blocks;
    bool complete = false;
};

// Gives the array formulas of a freshly loaded sheet their results back.
// `saved_values`: per formula cell, the value the saved grid showed there
// (when it differed from the formula). `saved_blocks`: per anchor, the
// block it had drawn when the file was saved. A listed anchor's block is
// the listed one, and nothing outside it is the anchor's; for an anchor
// the file does not size, a sample's block is its count, a SEQUENCE,
// RANDARRAY or EXPAND call's the sizes its arguments fix, and any other
// block is measured by the plain texts directly below and right of the
// anchor. The plain texts of a block are taken out of the cells; a sample
// whose saved texts are all there gets exactly them back, anything else is
// evaluated anew (three passes at most, stopping when a pass makes no
// progress), and what still fails is rebuilt from its saved texts alone.
// Records no undo step.
void restore_array_results(DataTable& sheet, const CellKeyed<std::string>& saved_values,
                           const SavedArrayBlocks& saved_blocks);

// The array anchors of a sheet's texts as the pass that installed them
// found them: every cell whose text `is_array_anchor_text`, in sheet order
// (by row, then column), and the last row and column holding any text.
struct KnownArrayAnchors {
    std::vector<Cell> cells;
    uint64_t last_text_row = 0;
    uint64_t last_text_col = 0;
};

// The same, for a caller that already knows the anchors: the texts are not
// walked again to find them.
void restore_array_results(DataTable& sheet, const CellKeyed<std::string>& saved_values,
                           const SavedArrayBlocks& saved_blocks, const KnownArrayAnchors& known);

}  // namespace datatable
