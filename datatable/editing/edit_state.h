// The in-cell editor's state (the DataTable member group `edit`) and the
// per-sheet state of the cell edit commit: the editor's target and flags
// beside the buffer, the rejecting validation message, the validation rules
// with their flagged cells and dropdown, and the record of edits that could
// not be written through to the sheet's DuckDB copy.
#pragma once

#include "datatable/editing/array_recognizer.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/validation.h"
#include "datatable/model/cells.h"
#include "formula/lsp.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace datatable {

class DataTable;

struct ValidationPopup {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string message;
};

// An edit the sheet shows but its DuckDB copy does not hold.
struct WriteThroughError {
    uint64_t row = 0;
    uint64_t col = 0;
    std::string message;
};

struct SheetEditState {
    uint64_t edit_row = 0;
    uint64_t edit_col = 0;
    bool edit_started = false;
    bool edit_read_only = false;
    // The text the editor opened with when it opened on what the cell
    // holds (F2, a double click, the formula bar); none when typing opened
    // it or a text was committed as typed.
    std::optional<std::string> opened_text;
    std::optional<ValidationPopup> validation_popup;
    ValidationState validation;

    // The last write-through failure, until the window takes it to tell the
    // user, and every cell whose shown text is not in DuckDB (cleared when a
    // later write of the cell succeeds).
    std::optional<WriteThroughError> write_through_error;
    CellSet write_through_failed;
    // Told of every write-through failure as it happens.
    std::function<void(const WriteThroughError&)> on_write_through_error;

    // Evaluates a recognized array-function call for its anchor and writes
    // its block: nothing when written, else the anchor's error text.
    // Installed by the array-function code; without it such calls are
    // ordinary formulas.
    std::function<std::optional<std::string>(DataTable&, uint64_t row, uint64_t col, const ArrayFunctionCall&)>
        eval_array_function;
};

// The in-cell editor's mode; the number is the stored value. The editor is
// open in Editing and Point, and only these are committed; Picking belongs
// to whoever set it (range picking from outside the sheet), so ending an
// edit leaves it.
enum class EditMode : uint8_t {
    Idle = 0,
    Editing = 1,
    // Editing after a reference was inserted by pointing at cells.
    Point = 2,
    Picking = 3,
};

// Which popup the formula being typed wants; the number is the stored value.
enum class CompletionMode : uint8_t {
    None = 0,
    List = 1,
    Signature = 2,
};

// What the sheet keeps of the formula being typed (DataTable::update_formula_assist
// and DataTable::update_completion_mode rewrite it after every change of the
// text or the caret).
struct FormulaAssist {
    CompletionMode completion_mode = CompletionMode::None;
    // The highlighted item while the completion list shows.
    uint64_t completion_index = 0;
    // The formula's references; offsets into the text after its "=".
    std::vector<formula::lsp::ReferenceSpan> reference_spans;
    // The inline completion shown after the caret.
    std::optional<std::string> ghost_suffix;
    // Where accepting the ghost also puts the opening quote: a sheet name
    // typed bare that reads back only quoted ('My Data'!, 'Q1 ''24'!).
    std::optional<uint64_t> ghost_quote_at;
    // Sheet names offered as completions followed by "!", and the project's
    // custom functions; shared lists their owners replace whole.
    std::shared_ptr<const std::vector<std::string>> sheet_names = std::make_shared<const std::vector<std::string>>();
    std::shared_ptr<const std::vector<CustomFunction>> custom_functions =
        std::make_shared<const std::vector<CustomFunction>>();
};

// A rectangle in window coordinates.
struct EditorRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    friend bool operator==(const EditorRect&, const EditorRect&) = default;
};

// The font the edited cell's text is shaped in: family (empty: the
// configured cell font), size in px, weight and slant.
struct EditorFont {
    std::string family;
    float size = 12;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const EditorFont&, const EditorFont&) = default;
};

// DataTable::edit: the in-cell editor (its mode, buffer, caret and point
// span), who may edit, whether the sheet was, and the commit state.
struct EditorState {
    EditMode edit_mode = EditMode::Idle;
    std::string edit_buffer;
    uint32_t editor_generation = 0;
    uint64_t edit_cursor = 0;
    std::optional<uint64_t> edit_anchor;
    std::optional<std::pair<uint64_t, uint64_t>> point_span;
    bool caret_visible = false;
    bool view_only = false;
    bool read_only_notice = false;
    // A formatting change was refused (the message, for the application to
    // show); nothing of the sheet changed.
    std::optional<std::string> style_notice;
    // A sort was refused (the message, for the status text); nothing of the
    // sheet changed.
    std::optional<std::string> sort_notice;
    // A row or column delete from the grid's keys or context menu was
    // refused (the message, which the application shows as the menu
    // commands show theirs); nothing of the sheet changed.
    std::optional<std::string> structure_notice;
    bool modified = false;
    // Sheet metadata changed (column widths, row heights, ...); read and
    // cleared by the application.
    bool meta_changed = false;
    // Pointing: the pointed reference is a whole column picked on its
    // header; arrow keys would insert a reference at the caret.
    bool point_whole_column = false;
    // Where a pointed range starts (none for a single cell), and the cell
    // the pointed reference ends at.
    std::optional<Cell> point_anchor;
    Cell pointed_cell;
    // The sheet the pointer belongs to when it is not the edited one (set
    // by whoever moves pointing to another tab); picked references name it.
    std::optional<std::string> pointing_sheet;
    bool point_ready = false;
    // The edit is driven from the formula bar: the grid shows no popup.
    bool edit_in_formula_bar = false;
    // Caret movement recomputes point_ready (an existing formula was
    // opened); when false, moving the caret clears it.
    bool point_follows_caret = false;
    // Arrow keys commit and move the grid cursor (an edit started by typing
    // a literal).
    bool arrow_keys_commit = false;
    // The input method's composition text, a byte range of the buffer.
    std::optional<std::pair<uint64_t, uint64_t>> marked_range;
    // The caret rectangle of the editor line as last painted (window
    // coordinates), where the input method places its candidates.
    std::optional<EditorRect> editor_bounds;
    // Window x where the editor line's text starts, recorded at paint, and
    // the font it was shaped in; pointer positions map to offsets through
    // them.
    std::optional<float> editor_text_origin_x;
    EditorFont editor_font;
    // A press inside the editor text is being dragged.
    bool editor_text_drag = false;
    // The running caret blink; dropping it stops the blink at its next tick.
    std::shared_ptr<const bool> caret_blink_task;
    // Refused edits, for the application to show as warning cards: the
    // shared document's editor seat is taken, a Data View data cell, a
    // file over 1 GiB read from disk.
    bool view_only_notice = false;
    bool data_view_notice = false;
    bool large_file_notice = false;
    // The size of a data set's source file, nothing when it cannot be read;
    // replaceable for tests.
    std::function<std::optional<uint64_t>(const std::filesystem::path&)> file_size_of;
    FormulaAssist assist;
    // The commit's editor target, validation state and write-through
    // record; created on first use (editing_state).
    std::shared_ptr<SheetEditState> editing;
};

// The sheet's commit state, created on first use.
SheetEditState& editing_state(DataTable& sheet);
// Read-only view; a sheet that never used it reads as a fresh state.
const SheetEditState& editing_state(const DataTable& sheet);

}  // namespace datatable
