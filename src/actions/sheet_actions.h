// The actions that work on the active sheet: structure (insert, shift right,
// hide, unhide, merge, freeze), data (sort, filter removal, trimming, the
// validation dialog), undo, redo and Paste Special, text styles, alignment,
// borders and row fit, and the format dialog shortcuts. Each body runs in the
// sheet action frame: bubbling pass, a live root object and an active sheet
// tab, else nothing and no card. The steps the handlers carry themselves are
// offered on a bare sheet too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/actions/app_actions.h"
#include "src/dialogs/sheet_dialogs.h"

namespace vantorix {

// The body of a sheet action of this module; null for any other name.
ActionBody sheet_action_body(std::string_view name);

// Leading and trailing Unicode White_Space removed (U+0009 to U+000D,
// U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000); white space inside stays, as does U+200B.
std::string trim_white_space(std::string_view text);

// Trim Whitespace over the selection grown over merged ranges: each text
// (a cell's text value, else the data set's text of a cell with no entry of
// its own) trimmed through set_cell_text, one Cells step in visiting order
// and the formula refresh when anything changed. View-only and Data View
// sheets refuse with their notices; nothing happens without a selection.
enum class TrimOutcome : uint8_t { NoSelection, Refused, Done };
TrimOutcome trim_selection(datatable::DataTable& sheet);

// Insert Cells, shift right: the texts of the cursor's row from the cursor
// one visible column to the right through the write path, the cursor cell
// emptied; a text in the last visible column moves one column further, so
// nothing is lost. One Cells step (rightmost cell first), recalculated.
// View-only and Data View sheets refuse with their notices.
void insert_cell_shift_right(datatable::DataTable& sheet);

// Hide Columns and Hide Rows: the selected column (row) numbers join the
// hidden set, whatever is hidden left of (above) them; no step.
void hide_selected_columns(datatable::DataTable& sheet);
void hide_selected_rows(datatable::DataTable& sheet);

// Freeze Rows and Freeze Columns at the cursor: the cursor row's (column's)
// display position becomes the frozen count, the other count kept.
void freeze_rows_at_cursor(datatable::DataTable& sheet);
void freeze_cols_at_cursor(datatable::DataTable& sheet);

// The data-validation dialog prefilled for the selection (grown over
// merges), or for the used area below the frozen rows, from the last rule
// that covers the target's first cell.
ValidationDialogState validation_dialog_for(datatable::DataTable& sheet);

// A rule's criterion as the dialog shows it: trimmed; a date rule's serial
// (its whole part) as "%Y-%m-%d" in the 1900 date system, 60 as written.
std::string validation_criterion_text(std::string_view kind, const std::optional<std::string>& criterion);

}  // namespace vantorix
