// The sheet as the window's text-input handler: typed text and the input
// method's commits and compositions reach the in-cell editor in byte
// offsets (the window converts the input method's UTF-16 units). On an
// active cell with no editor open, the first commit or composition opens
// the editor; while a reference is being pointed, pointing ends first.
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/input_method.h"

#include <memory>
#include <optional>
#include <string_view>

namespace datatable {

class DataTable;

// Whether text typed now goes into the sheet: an editor open for writing,
// or an active cell where one can open (not while range picking).
bool ime_accepts_text_input(const DataTable& sheet);
// The editor's text, caret, selection and composition (an empty text on an
// active cell with no editor open); none when no text is taken.
std::optional<ui::InputState> ime_input_state(const DataTable& sheet);
// Commits `text` over `range` (none: the composition, else the selection);
// the caret goes after it and the composition ends.
void ime_replace_text(DataTable& sheet, std::optional<ui::ByteRange> range, std::string_view text);
// Replaces `range` (as above) by `text` and marks it as the composition,
// the caret `caret` bytes into it (its end without one); an empty text
// removes the composition and leaves the caret where it stood.
void ime_replace_and_mark_text(DataTable& sheet, std::optional<ui::ByteRange> range, std::string_view text,
                               std::optional<size_t> caret);
// Ends the composition and keeps its text, without a repaint.
void ime_unmark_text(DataTable& sheet);

// The handler the grid registers for its focus handle.
std::shared_ptr<ui::InputHandler> sheet_input_handler(ui::WeakEntity<DataTable> sheet);

}  // namespace datatable
