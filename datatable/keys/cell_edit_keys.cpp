// The keys of the open in-cell editor: the newline and "$" bindings, the
// completion list, pointing from a ready formula, the arrows of an edit
// started by typing (commit and move), caret and selection keys, commit and
// cancel, and the Control keys (select all, copy, paste, word moves, fill
// of the selection).
#include "configs/binding.h"
#include "datatable/data_table.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/paste.h"
#include "formula/lsp.h"

namespace datatable {

namespace {

bool cell_edit_keys_editor_open(const DataTable& t) {
    return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point;
}

// A rejected value left the editor open: nothing moves.
bool commit_rejected(const DataTable& t) { return cell_edit_keys_editor_open(t) && editing_state(t).validation_popup.has_value(); }

std::pair<int64_t, int64_t> arrow_delta(std::string_view key) {
    if (key == "up") return {-1, 0};
    if (key == "down") return {1, 0};
    if (key == "left") return {0, -1};
    if (key == "right") return {0, 1};
    return {0, 0};
}

// After "up" / "down" without Shift: point readiness follows the caret in
// an edit of an existing formula, else it is cleared.
void refresh_point_ready(DataTable& t) {
    if (t.edit.point_follows_caret) t.update_point_mode_ready();
    else t.edit.point_ready = false;
}

// The formula assist follows the caret (DataTable::update_completion_mode).
void assist_follows_caret(DataTable& t) {
    t.update_formula_assist();
    t.update_completion_mode();
}

void caret_to(DataTable& t, uint64_t offset, bool select) {
    if (select && !t.edit.edit_anchor) t.edit.edit_anchor = t.edit.edit_cursor;
    t.edit.edit_cursor = offset;
    assist_follows_caret(t);
}

}  // namespace

void DataTable::commit_and_move(int64_t d_row, int64_t d_col) {
    commit_edit(*this);
    if (commit_rejected(*this)) return;
    move_cursor(d_row, d_col, false);
}

bool DataTable::handle_edit_key(const ui::Keystroke& key, float viewport) {
    // Tab belongs to the grid's Tab action.
    if (key.key == "tab") return false;
    const std::shared_ptr<const GridKeyConfig> config = key_config();
    const configs::TableKeybindings& tb = config->bindings.table;
    const ui::Modifiers& m = key.modifiers;
    const std::string& k = key.key;
    auto done = [&] {
        host_->notify();
        return true;
    };
    auto bound = [&](const configs::BindingList& list) { return configs::keystroke_matches_grid_binding(list, key); };

    // 1. A line break.
    if (bound(tb.edit_newline)) {
        insert_at_caret("\n");
        return done();
    }
    // 2. The completion list.
    FormulaAssist& assist = edit.assist;
    if (assist.completion_mode == CompletionMode::List)
        if (const auto word = autocomplete::word_at_cursor(edit.edit_buffer, edit.edit_cursor)) {
            const auto items = autocomplete::completion_items(*word, assist.custom_functions.get());
            if (!items.empty()) {
                const uint64_t last = items.size() - 1;
                if (k == "up") {
                    assist.completion_index = assist.completion_index == 0 ? 0 : assist.completion_index - 1;
                    return done();
                }
                if (k == "down") {
                    assist.completion_index = std::min(assist.completion_index + 1, last);
                    return done();
                }
                if (k == "enter") {
                    accept_function_completion(items[std::min(assist.completion_index, last)].name);
                    return done();
                }
                if (k == "escape") {
                    assist.completion_mode = CompletionMode::None;
                    return done();
                }
            }
        }
    // 3. The "$" anchoring of the reference at the caret.
    if (bound(tb.cycle_ref_abs)) {
        cycle_reference_anchoring();
        return done();
    }

    if (!m.control) {
        const auto [dr, dc] = arrow_delta(k);
        const bool arrow = dr != 0 || dc != 0;
        // 4a. After an operator the arrows pick a cell.
        if (arrow && edit.point_ready &&
            formula::lsp::accepts_reference_at(edit.edit_buffer, static_cast<size_t>(std::min<uint64_t>(
                                                                     edit.edit_cursor, edit.edit_buffer.size())))) {
            begin_pointing(dr, dc, m.shift);
            scroll_cursor_into_view(viewport);
            return done();
        }
        // 4b. An edit started by typing: the arrows commit and move.
        if (edit.arrow_keys_commit && !m.shift && arrow) {
            commit_and_move(dr, dc);
            scroll_cursor_into_view(viewport);
            return done();
        }
        // 4c. Shift+arrow, Home and End turn to caret editing.
        if (edit.arrow_keys_commit && (arrow || k == "home" || k == "end")) edit.arrow_keys_commit = false;
        // 4d. The editing keys.
        const uint64_t end = edit.edit_buffer.size();
        if (k == "up" || k == "down") {
            if (m.shift) {
                caret_to(*this, k == "up" ? 0 : end, true);
            } else {
                edit.edit_cursor = k == "up" ? 0 : end;
                edit.edit_anchor.reset();
                refresh_point_ready(*this);
                assist_follows_caret(*this);
            }
            return done();
        }
        if (k == "home" || k == "end") {
            caret_to(*this, k == "home" ? 0 : end, m.shift);
            return done();
        }
        if (k == "left") {
            m.shift ? select_left() : caret_left();
            return done();
        }
        if (k == "right") {
            m.shift ? select_right() : caret_right();
            return done();
        }
        if (k == "enter") {
            commit_edit(*this);
            if (!commit_rejected(*this)) {
                move_cursor(m.shift ? -1 : 1, 0, false);
                scroll_cursor_into_view(viewport);
            }
            return done();
        }
        if (k == "escape") {
            reset_edit_state(*this);
            return done();
        }
        if (k == "delete") {
            delete_after_caret();
            return done();
        }
        if (k == "backspace") {
            delete_before_caret();
            return done();
        }
        if (const std::optional<std::string> text = key.typed_text()) {
            insert_at_caret(*text);
            return done();
        }
        return true;
    }

    // 5. Control keys; any other goes on to the window's bindings (save,
    // new tab, ...), which an open editor does not hold back.
    if (k == "a") {
        edit.edit_anchor = 0;
        edit.edit_cursor = edit.edit_buffer.size();
        assist_follows_caret(*this);
        return done();
    }
    // Ctrl+Shift+C is the window's Insert Chart, not a copy.
    if (k == "c" && !m.shift) {
        const uint64_t c = std::min<uint64_t>(edit.edit_cursor, edit.edit_buffer.size());
        std::string text = edit.edit_buffer;
        if (edit.edit_anchor && *edit.edit_anchor != c) {
            const uint64_t a = std::min<uint64_t>(*edit.edit_anchor, edit.edit_buffer.size());
            text = edit.edit_buffer.substr(std::min(a, c), std::max(a, c) - std::min(a, c));
        }
        ui::ClipboardItem item;
        item.text = std::move(text);
        host_->write_clipboard(item);
        return done();
    }
    if (k == "v") {
        const std::optional<ui::ClipboardItem> item = host_->read_clipboard();
        if (!item || item->text.empty()) return done();
        // One cell copied from another program comes with a line break at
        // its end ("abc\n", "abc\r\n"): still one text, inserted at the
        // caret. Committing it as a grid paste would overwrite what was
        // being typed. A copy of ours ends in a line break only when its
        // last row is an empty cell: it is cells, pasted as cells.
        std::string_view one = item->text;
        if (one.ends_with('\n') && !is_internal_paste(*this, *item)) {
            one.remove_suffix(1);
            if (one.ends_with('\r')) one.remove_suffix(1);
        }
        if (!one.empty() && one.find('\t') == std::string_view::npos && one.find('\n') == std::string_view::npos) {
            insert_at_caret(one);
            return done();
        }
        commit_edit(*this);
        if (commit_rejected(*this)) return done();
        paste();
        return done();
    }
    if (k == "left") {
        m.shift ? select_word_left() : caret_word_left();
        return done();
    }
    if (k == "right") {
        m.shift ? select_word_right() : caret_word_right();
        return done();
    }
    if (k == "enter") {
        const std::string text = edit.edit_buffer;
        const size_t steps = history.undo_stack.size();
        commit_edit(*this);
        if (commit_rejected(*this)) return done();
        const std::vector<Cell> cells = fill_selection_with_text(text);
        // The commit's step and the fill's are one Ctrl+Enter for the undo.
        for (size_t i = steps + 1; i < history.undo_stack.size(); ++i) history.undo_stack[i].joined = true;
        if (!cells.empty()) recalc_after_change(cells, false);
        return done();
    }
    return false;
}

}  // namespace datatable
