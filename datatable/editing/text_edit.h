// The in-cell editor's text operations as the formula bar drives them:
// typing, deleting, moving and extending the caret by characters, pointing
// at cells with the arrow keys, cycling a reference's "$" anchoring, and
// the call-argument test behind Enter and Tab. Offsets are UTF-8 byte
// offsets of the edit buffer and never land inside a character; every
// change refreshes the formula assist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace datatable {

class DataTable;

namespace text_edit {

// The buffer between a and b (either order, both clamped to the text);
// none when either end falls inside a UTF-8 sequence.
std::optional<std::string_view> text_slice(std::string_view text, uint64_t a, uint64_t b);

// Whether the caret stands inside a call of a catalogue function that takes
// more arguments than are written so far ("..." in its signature, or more
// declared parameters); false for a text that is not a formula.
bool call_wants_more_args(std::string_view text, uint64_t caret);

// Replaces a non-empty selection by `text` (else inserts at the caret); the
// caret goes after it. Nothing on a read-only edit.
void insert_text(DataTable& sheet, std::string_view text);
// Deletes the selection, else the character before (after) the caret.
void delete_backward(DataTable& sheet);
void delete_forward(DataTable& sheet);
// Deletes a non-empty selection; the caret goes to its start.
void delete_selection(DataTable& sheet);
// With a selection the caret goes to its left (right) end, else one
// character; the anchor is cleared.
void caret_left(DataTable& sheet);
void caret_right(DataTable& sheet);
// One character left (right), the anchor kept (taken from the caret).
void select_left(DataTable& sheet);
void select_right(DataTable& sheet);
// Clears the anchor and refreshes point readiness (a formula) or clears it.
void caret_moved(DataTable& sheet);

// Begins editing the current cell from the formula bar when the sheet is
// not editing; nothing otherwise.
void begin_edit_current(DataTable& sheet);

// Pointing: the reference of the cell `d_row`, `d_col` from the edited
// cell goes in at the caret and the edit points.
void enter_point_mode(DataTable& sheet, int64_t d_row, int64_t d_col, bool extend);
// Moves the pointed cell; `extend` grows a range from where pointing
// stood.
void point_move(DataTable& sheet, int64_t d_row, int64_t d_col, bool extend);
// Ends pointing and keeps the pointed reference.
void finish_point_mode(DataTable& sheet);
// Ends pointing and removes the pointed reference's text.
void exit_point_mode(DataTable& sheet);

// The reference around the caret to its next anchoring: A1, $A$1, A$1,
// $A1, A1 (both ends of a range); nothing outside a reference.
void cycle_reference_at_cursor(DataTable& sheet);

}  // namespace text_edit
}  // namespace datatable
