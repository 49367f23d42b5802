// The one path by which a cell's text changes: the commit of the in-cell
// editor, and enter_cell_text, which commits a text as if typed. It checks
// validation, refuses what the sheet's mode forbids, hands array formulas to
// their recognizers, stores everything else with an undo step, writes
// literals through to the data set's DuckDB copy, registers the formula and
// recalculates its dependents, on the UI thread or as a background task.
#pragma once

#include "datatable/model/cell_texts.h"
#include "datatable/model/cells.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// Appends the ")" a formula text lacks; parentheses inside double-quoted
// literals and quoted sheet names do not count. Other texts come back
// unchanged.
std::string close_unbalanced_parens(std::string_view text);

// Opens the editor on a cell with a text, as typing into it does.
void open_cell_editor(DataTable& sheet, uint64_t row, uint64_t col, std::string text);

// Closes the editor without storing.
void reset_edit_state(DataTable& sheet);

// Commits the open editor; never fails: failures end as a text in the
// cell, a validation message with the editor left open, or a recorded
// write-through error.
void commit_edit(DataTable& sheet);

// Stores a text into a cell as if typed and committed, keeping an edit the
// user may have open. Gives the message of a rejecting validation rule
// (nothing was stored then).
std::optional<std::string> enter_cell_text(DataTable& sheet, uint64_t row, uint64_t col, std::string text);

// Whether the commit draws a block for the text: an array function (by the
// name before its "(", white space and letter case aside), array
// arithmetic, a sequence or a sample.
bool commits_as_block(std::string_view text);

// Commits each text into its cell as if typed there, in order: the cells a
// paste or a fill writes that draw a block. Each commit pushes its own undo
// steps; the caller joins them to its own.
void commit_texts_as_typed(DataTable& sheet, const std::vector<CellWrite>& writes);

// Stores the chosen item of the open validation dropdown into its cell.
void commit_list_choice(DataTable& sheet, bool use_index, uint64_t index);

// The end of a block formula's commit: with no error the formula is
// registered and its block recalculated around (the anchor's formula alone
// re-registered with `anchor_first`); an error text replaces the anchor's
// old block and goes into the anchor with the formula text and one undo step.
// With `kind`, a block that failed stays registered as the anchor of a
// one-cell block of that kind showing its error, as a failed redraw leaves
// it, so that the next change reaching it draws it again; without, the
// anchor keeps its error and leaves the graph.
void finish_block_commit(DataTable& sheet, uint64_t row, uint64_t col, const std::string& closed,
                         const std::optional<std::string>& error, bool anchor_first,
                         const char* kind = nullptr);

// Stores the text with an undo step and shows result_text as its value.
void commit_text_with_result(DataTable& sheet, uint64_t row, uint64_t col, const std::string& text,
                             std::string_view result_text);

void register_formula_and_groups(DataTable& sheet, uint64_t row, uint64_t col, std::string_view text);

// Resizes the grid's row list to the sheet's rows less the frozen ones.
void sync_row_list(DataTable& sheet);

// (r, col) for first_row <= r < end_row.
std::vector<Cell> column_cells(uint64_t col, uint64_t first_row, uint64_t end_row);

}  // namespace datatable
