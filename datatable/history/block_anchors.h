// What happens to an array formula's anchor when a step changes its block
// from outside: the block drawn again over a cell the step emptied, or the
// block taken away whole by a clearing that left the anchor itself alone.
#pragma once

#include "datatable/model/cells.h"

#include <string>

namespace datatable {

class DataTable;

// Commits `text` into `cell` as typed, without a step of its own: the
// history and its revision are put back as they were, and the cell's text
// is not reported again (the step that asks for it reports what it changed).
void commit_without_step(DataTable& sheet, Cell cell, std::string text);

// The anchor of a block a clearing took out whole while the anchor itself
// lay outside the cleared cells: it keeps its text; an array formula shows
// nothing until it is typed or undone again (evaluated as a plain formula
// it would show "#NAME?" or "#VALUE!"), any other anchor evaluates again.
void leave_cleared_block_anchor(DataTable& sheet, Cell anchor);

}  // namespace datatable
