// What happens to an array formula's anchor when a step changes its block
// from outside: the block drawn again over a cell the step emptied, the
// block taken away whole by a clearing that left the anchor itself alone,
// or a random block's draw kept by the step that wrote over it.
#pragma once

#include "datatable/history/history.h"
#include "datatable/model/cells.h"

#include <optional>
#include <string>
#include <vector>

namespace datatable {

class DataTable;

// Commits `text` into `cell` as typed, without a step of its own: the
// history and its revision are put back as they were, and the cell's text
// is not reported again (the step that asks for it reports what it changed).
void commit_without_step(DataTable& sheet, Cell cell, std::string text);

// The block drawn at random that `cell` lies in (as its anchor or a
// spilled cell), as it is drawn now; none for any other cell, and for a
// block refused as "#SPILL!".
std::optional<RandomDraw> random_draw_at(const DataTable& sheet, Cell cell);

// Adds the random block `cell` lies in to `draws`, unless it is there.
void keep_random_draw(const DataTable& sheet, Cell cell, std::vector<RandomDraw>& draws);

// The anchor of a block a clearing took out whole while the anchor itself
// lay outside the cleared cells: it keeps its text; an array formula shows
// nothing until it is typed or undone again (evaluated as a plain formula
// it would show "#NAME?" or "#VALUE!"), any other anchor evaluates again.
void leave_cleared_block_anchor(DataTable& sheet, Cell anchor);

}  // namespace datatable
