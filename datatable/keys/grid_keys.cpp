// The grid's keys: the Tab actions' handler, the key-down listener's body
// and the bindings of the two actions.
#include "datatable/keys/grid_keys.h"

#include "datatable/data_table.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/commit.h"
#include "datatable/grid_actions.h"
#include "datatable/selection/selection.h"

namespace datatable {

void bind_grid_keys(ui::Keymap& keymap) {
    keymap.add(*ui::KeyBinding::make("tab", ui::Action(actions::TableTab), kGridKeyContext));
    keymap.add(*ui::KeyBinding::make("shift-tab", ui::Action(actions::TableTabPrev), kGridKeyContext));
}

namespace {

// Whether a commit was refused and left the editor open.
bool commit_refused(const DataTable& sheet) {
    return sheet.edit.edit_mode == EditMode::Editing && editing_state(sheet).validation_popup.has_value();
}

}  // namespace

// Completions and the inline suggestion take Tab first once the formula
// assist offers them.
bool DataTable::tab_key(bool backwards, float viewport_width) {
    const int64_t step = backwards ? -1 : 1;
    switch (edit.edit_mode) {
        case EditMode::Idle:
            // A selected plot card keeps the key.
            if (pointer.selected_plot) return true;
            move_cursor(0, step, false);
            scroll_cursor_into_view(viewport_width);
            break;
        case EditMode::Editing: {
            // The completion list's highlighted function, then the inline
            // suggestion, before the commit.
            const FormulaAssist& a = edit.assist;
            if (a.completion_mode == CompletionMode::List)
                if (const auto word = autocomplete::word_at_cursor(edit.edit_buffer, edit.edit_cursor)) {
                    const auto items = autocomplete::completion_items(*word, a.custom_functions.get());
                    if (!items.empty()) {
                        accept_function_completion(items[std::min<size_t>(a.completion_index, items.size() - 1)].name);
                        break;
                    }
                }
            if (accept_inline_suggestion()) break;
            commit_edit(*this);
            if (commit_refused(*this)) break;
            // Moves without scrolling the view.
            move_cursor(0, step, false);
            break;
        }
        case EditMode::Point:
            // Pointing ends first: back on the edited cell.
            stop_pointing(*this);
            commit_edit(*this);
            if (commit_refused(*this)) break;
            move_cursor(0, step, false);
            scroll_cursor_into_view(viewport_width);
            break;
        case EditMode::Picking:
            // The range picker's window takes the key; the sheet is left alone.
            return false;
    }
    host_->notify();
    return true;
}

}  // namespace datatable
