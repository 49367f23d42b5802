// Opening the in-cell editor: who may edit what, the buffer it starts
// with, its pointing and arrow-key flags, and the caret blink.
#include "datatable/data_table.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"

#include "platform/widgets/caret_blink.h"

#include <algorithm>
#include <system_error>

namespace datatable {

namespace {

constexpr uint64_t kLargeSourceBytes = 1024ull * 1024 * 1024;

bool starts_formula(std::string_view text) { return !text.empty() && text.front() == '='; }

// Typed text ending in an operator or an opening parenthesis waits for a
// reference.
bool ends_at_operand(std::string_view text) {
    if (text.empty()) return false;
    static constexpr std::string_view kOperators = "%&(*+,;-/<=>^";
    return kOperators.find(text.back()) != std::string_view::npos;
}

std::optional<uint64_t> stat_file_size(const std::filesystem::path& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<uint64_t>(size);
}

// A data set read from a file too big to copy for editing: its rows are
// still on disk.
bool large_source_not_copied(const DataTable& sheet) {
    const Dataset* d = sheet.data.dataset.get();
    if (!d || !d->lazy_source || d->lazy_source->materialized() || !d->source_path) return false;
    const auto& size_of = sheet.edit.file_size_of ? sheet.edit.file_size_of : stat_file_size;
    const std::optional<uint64_t> size = size_of(*d->source_path);
    return size && *size > kLargeSourceBytes;
}

// One blink tick of the edit started with `token`; a new edit or a reset
// drops the token and the blink ends here.
void blink_tick(DataTable& sheet, const std::weak_ptr<const bool>& token, uint32_t epoch) {
    if (token.expired() || sheet.edit.caret_blink_task != token.lock()) return;
    const EditMode m = sheet.edit.edit_mode;
    if (sheet.edit.editor_generation != epoch || (m != EditMode::Editing && m != EditMode::Point)) {
        sheet.edit.caret_blink_task.reset();
        return;
    }
    sheet.edit.caret_visible = !sheet.edit.caret_visible;
    sheet.host().post_after(widgets::kCaretBlinkInterval,
                            [token, epoch](DataTable& s) { blink_tick(s, token, epoch); });
    sheet.host().notify();
}

}  // namespace

Cell DataTable::edit_target_of(uint64_t row, uint64_t col) const {
    if (!data.dataset)
        if (const auto anchor = format.merges->anchor_of(row, col)) return Cell{anchor->first, anchor->second};
    return Cell{row, col};
}

void DataTable::begin_edit(uint64_t row, uint64_t col, std::optional<std::string> initial, bool from_formula_bar,
                           bool read_only) {
    // 1. No edit starts while the shared document's editor seat is taken.
    if (edit.view_only && !read_only) {
        edit.view_only_notice = true;
        host_->notify();
        return;
    }
    // A cell a merged block covers is never shown: the edit is the block's
    // own cell's, where the cursor goes with it.
    if (const Cell target = edit_target_of(row, col); target != Cell{row, col}) {
        row = target.row;
        col = target.col;
        if (view.cursor && *view.cursor != Cell{row, col}) {
            view.cursor = Cell{row, col};
            if (const auto r = display_row_of(view, row)) view.cursor_view_row = *r;
            if (const auto c = display_col_of(view, col)) view.cursor_view_col = *c;
        }
    }
    // 2. A Data View's data cells take formulas only.
    const Dataset* d = data.dataset.get();
    if (d && d->data_view && col < d->column_names.size()) {
        const bool allowed = starts_formula(cell_input_text(row, col)) ||
                             (initial && starts_formula(*initial)) || (!initial && from_formula_bar) || read_only;
        if (!allowed) {
            edit.data_view_notice = true;
            host_->notify();
            return;
        }
    }
    // 3. A large file still on disk cannot take literal edits.
    if (!read_only && !(initial && starts_formula(*initial)) && large_source_not_copied(*this)) {
        edit.large_file_notice = true;
        host_->notify();
        return;
    }
    // 4, 5. Open with the buffer.
    std::string text;
    if (initial) {
        text = *initial;
    } else if (auto derived = data.derived_columns->find(col); row == 0 && derived != data.derived_columns->end()) {
        text = derived->second.formula;
    } else {
        text = cell_input_text(row, col);
    }
    const bool typed = initial.has_value();
    std::optional<std::string> opened = typed ? std::nullopt : std::optional<std::string>(text);
    open_cell_editor(*this, row, col, std::move(text));
    editing_state(*this).opened_text = std::move(opened);
    edit.edit_in_formula_bar = from_formula_bar;
    // A new edit points at its own sheet: a sheet pointed at by an earlier
    // formula names none of its references.
    edit.pointing_sheet.reset();
    edit.marked_range.reset();
    edit.edit_anchor.reset();
    SheetEditState& state = editing_state(*this);
    state.edit_read_only = read_only;
    // 7. Pointing and arrow keys.
    const std::string& buffer = edit.edit_buffer;
    if (typed) {
        edit.point_ready = ends_at_operand(buffer);
        edit.point_follows_caret = false;
        edit.arrow_keys_commit = !starts_formula(buffer);
    } else {
        edit.point_ready = false;
        edit.point_follows_caret = starts_formula(buffer);
        edit.arrow_keys_commit = false;
    }
    if (read_only) {
        edit.edit_anchor = 0;
        edit.edit_cursor = buffer.size();
    }
    // 8. The caret shows at once and blinks; the previous blink ends.
    ++edit.editor_generation;
    edit.caret_visible = true;
    auto token = std::make_shared<const bool>(true);
    edit.caret_blink_task = token;
    const uint32_t epoch = edit.editor_generation;
    host_->post_after(widgets::kCaretBlinkInterval, [weak = std::weak_ptr<const bool>(token), epoch](DataTable& s) {
        blink_tick(s, weak, epoch);
    });
    host_->notify();
}

bool DataTable::accept_inline_suggestion() {
    std::optional<std::string> suggestion = std::exchange(edit.assist.ghost_suffix, std::nullopt);
    const std::optional<uint64_t> quote_at = std::exchange(edit.assist.ghost_quote_at, std::nullopt);
    if (!suggestion || suggestion->empty()) return false;
    // Inside a name, or at the end of one that goes on as a reference or a
    // call, nothing goes in: the rest of another name would land in the
    // middle of what is already typed.
    if (autocomplete::completion_lands_inside(edit.edit_buffer, edit.edit_cursor)) return false;
    const size_t caret = static_cast<size_t>(std::min<uint64_t>(edit.edit_cursor, edit.edit_buffer.size()));
    // Never inside a character.
    if (caret < edit.edit_buffer.size() && (static_cast<unsigned char>(edit.edit_buffer[caret]) & 0xC0) == 0x80)
        return false;
    std::string text = edit.edit_buffer;
    text.insert(caret, *suggestion);
    size_t after = caret + suggestion->size();
    if (quote_at && *quote_at <= caret) {
        text.insert(static_cast<size_t>(*quote_at), 1, '\'');
        ++after;
    }
    set_edit_text(std::move(text), after);
    return true;
}

}  // namespace datatable
