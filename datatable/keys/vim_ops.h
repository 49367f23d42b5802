// The vim handler's own pieces, shared by its sources (vim.cpp: keys,
// motions and edits; vim_command.cpp: the command line and search).
#pragma once

#include "datatable/data_table.h"
#include "datatable/keys/vim.h"

#include <string>

namespace datatable::vim {

// The last data row and column: the used extent's last (the declared
// extent or the cell texts', whichever is larger).
uint64_t last_data_row(DataTable& t);
uint64_t last_data_col(DataTable& t);
// Columns the searches, substitutions and row widths read: at most 1,024.
inline constexpr uint64_t kColumnCap = 1023;

Cell cursor_of(const DataTable& t);
void scroll(DataTable& t);
// The cursor onto a data cell through its display position (a hidden row
// or column: the nearest shown one after it), snapping into merges.
void place_cursor_at(DataTable& t, Cell cell, bool extend);
// The cursor onto data row `row`, keeping its display column.
void go_to_row(DataTable& t, uint64_t row, bool extend);

// The steps recorded since the undo stack held `steps` entries made one
// command: joined, so that one "u" or Ctrl+Z takes them all back.
inline void join_steps_since(DataTable& t, size_t steps) {
    for (size_t i = steps + 1; i < t.history.undo_stack.size(); ++i) t.history.undo_stack[i].joined = true;
}

// The command line's key; the command line is open.
void command_line_key(DataTable& t, VimState& s, const ui::Keystroke& key);
// Searches from the cursor; the cursor moves to the first match.
void search(DataTable& t, const std::string& pattern, bool forward);
void search_again(DataTable& t, VimState& s, bool reverse);
// "*" and "#".
void search_cursor_text(DataTable& t, VimState& s, bool forward);

}  // namespace datatable::vim
