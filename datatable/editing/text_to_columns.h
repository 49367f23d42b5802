// Text to Columns: how one cell text splits into parts by the dialog's
// options. Where the parts go is the dialog's.
#pragma once

#include "datatable/model/cells.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datatable {

class DataTable;

struct SplitOptions {
    // One or more characters, compared byte for byte.
    std::string delimiter = ",";
    // Empty parts are dropped.
    bool collapse = false;
    // Unicode white space goes from both ends of each part.
    bool trim = false;
    // A part that starts with a double quote runs to the closing quote;
    // two quotes inside give one.
    bool quotes = false;
};

// The parts of `text`, never an empty list. An empty delimiter gives the
// text whole.
std::vector<std::string> split_column(const std::string& text, const SplitOptions& options);

// The text Text to Columns splits at a cell, as the grid shows it: the
// cell's own text (an empty one too), else its data set's record; a spilled
// or computed value is no text to split.
std::string split_source_text(const DataTable& sheet, uint64_t row, uint64_t col);

// One column's rows (bounds inclusive) split into the columns beside it.
struct ColumnSplit {
    uint64_t column = 0;
    uint64_t first_row = 0, last_row = 0;
    SplitOptions options;
    // The first part replaces the source text; else the parts start in the
    // next column and the source stays.
    bool overwrite_source = true;
};

// The number of parts of the widest row (0 without a text) and the cells
// written.
struct ColumnSplitOutcome {
    size_t columns = 0;
    std::vector<Cell> written;
    // A part would land on a cell a merged range covers, where it could
    // not be seen: nothing is written.
    bool into_merged_cells = false;
};

// Splits every non-empty text of the column's rows but its formulas (kept
// whole, with the cells beside them) and writes each row's
// parts as typed texts through the write path, the cells to the right
// overwritten, as one Cells step (a part on an array formula's block ends
// or leaves it as typing there does, and Undo draws the block again);
// values a rule would refuse are kept and
// flagged, as a paste keeps them. Nothing is written when no row has more
// than one part, or when a part would land on a cell a merged range covers
// (into_merged_cells). The caller refuses a view-only sheet or a Data View and
// recalculates the written cells.
ColumnSplitOutcome split_column_into_cells(DataTable& sheet, const ColumnSplit& split);

}  // namespace datatable
