// The in-cell editor's caret and text: moves by characters and words,
// selection, insertion and deletion; the grid cursor placed by display
// position; the typed text filled into the selection.
#include "datatable/editing/caret.h"

#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/model/shown_rows.h"
#include "datatable/selection/selection.h"
#include "platform/core/utf8.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>

namespace datatable {

namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point starting at byte i and its length; a malformed sequence
// reads as U+FFFD of one byte.
std::pair<char32_t, size_t> decode_at(std::string_view s, size_t i) { return platform::decode_utf8(s.substr(i)); }

bool word_char(UChar32 c) { return c == '_' || u_isalnum(c); }

size_t clamp_boundary(std::string_view s, uint64_t offset) {
    size_t o = static_cast<size_t>(std::min<uint64_t>(offset, s.size()));
    while (o > 0 && o < s.size() && continuation(static_cast<unsigned char>(s[o]))) --o;
    return o;
}

bool has_selection(const EditorState& e) { return e.edit_anchor && *e.edit_anchor != e.edit_cursor; }

}  // namespace

size_t previous_char_start(std::string_view s, size_t i) {
    if (i == 0) return 0;
    i = std::min(i, s.size());
    do --i;
    while (i > 0 && continuation(static_cast<unsigned char>(s[i])));
    return i;
}

size_t next_char_end(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    return i + decode_at(s, i).second;
}

namespace {

// The grapheme boundary before (`forward` false) or after `i`, by ICU's
// character break rules over the UTF-8 bytes; none when ICU cannot tell.
std::optional<size_t> cluster_boundary(std::string_view s, size_t i, bool forward) {
    if (s.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(bi, ut, &status);
    std::optional<size_t> out;
    if (U_SUCCESS(status)) {
        const int32_t at = static_cast<int32_t>(i);
        const int32_t b = forward ? ubrk_following(bi, at) : ubrk_preceding(bi, at);
        if (b != UBRK_DONE) out = static_cast<size_t>(b);
    }
    if (bi) ubrk_close(bi);
    if (ut) utext_close(ut);
    return out;
}

bool ascii(unsigned char b) { return b < 0x80; }

}  // namespace

size_t previous_cluster_start(std::string_view s, size_t i) {
    i = std::min(i, s.size());
    if (i == 0) return 0;
    // Between two ASCII bytes (but inside CR LF) every byte is a cluster.
    const bool plain = ascii(static_cast<unsigned char>(s[i - 1])) &&
                       (i == s.size() || ascii(static_cast<unsigned char>(s[i]))) &&
                       (i < 2 || !(s[i - 2] == '\r' && s[i - 1] == '\n')) &&
                       (i < 2 || ascii(static_cast<unsigned char>(s[i - 2])));
    if (plain) return i - 1;
    const size_t p = cluster_boundary(s, i, false).value_or(previous_char_start(s, i));
    return p < i ? p : previous_char_start(s, i);
}

size_t next_cluster_end(std::string_view s, size_t i) {
    if (i >= s.size()) return s.size();
    const bool plain = ascii(static_cast<unsigned char>(s[i])) &&
                       (i + 1 >= s.size() || ascii(static_cast<unsigned char>(s[i + 1]))) &&
                       !(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
    if (plain) return i + 1;
    const size_t n = cluster_boundary(s, i, true).value_or(next_char_end(s, i));
    return n > i ? n : next_char_end(s, i);
}

std::vector<size_t> cluster_ends(std::string_view s) {
    std::vector<size_t> ends;
    bool plain = s.size() <= static_cast<size_t>(INT32_MAX);
    if (plain) {
        UErrorCode status = U_ZERO_ERROR;
        UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
        UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) ubrk_setUText(bi, ut, &status);
        if (U_SUCCESS(status)) {
            ubrk_first(bi);
            for (int32_t b = ubrk_next(bi); b != UBRK_DONE; b = ubrk_next(bi)) ends.push_back(static_cast<size_t>(b));
        }
        if (bi) ubrk_close(bi);
        if (ut) utext_close(ut);
        plain = U_SUCCESS(status);
    }
    if (!plain || ends.empty() || ends.back() != s.size()) {
        ends.clear();
        for (size_t i = 0; i < s.size();) ends.push_back(i = next_char_end(s, i));
    }
    return ends;
}

size_t backspace_start(std::string_view s, size_t i) {
    i = std::min(i, s.size());
    if (i == 0) return 0;
    const size_t last = previous_char_start(s, i);
    const char32_t cp = decode_at(s, last).first;
    // A variation selector and the keycap's enclosing mark belong to the
    // emoji before them, which goes whole.
    const bool emoji_mark = (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0x20E3;
    if ((U_GET_GC_MASK(static_cast<UChar32>(cp)) & U_GC_M_MASK) != 0 && !emoji_mark) return last;
    return previous_cluster_start(s, i);
}

std::optional<std::string_view> text_slice(std::string_view text, uint64_t a, uint64_t b) {
    const size_t lo = static_cast<size_t>(std::min<uint64_t>(std::min(a, b), text.size()));
    const size_t hi = static_cast<size_t>(std::min<uint64_t>(std::max(a, b), text.size()));
    if ((lo < text.size() && continuation(static_cast<unsigned char>(text[lo]))) || (hi < text.size() && continuation(static_cast<unsigned char>(text[hi]))))
        return std::nullopt;
    return text.substr(lo, hi - lo);
}

std::vector<size_t> cluster_boundaries(std::string_view text) {
    std::vector<size_t> at{0};
    const std::vector<size_t> ends = cluster_ends(text);
    at.insert(at.end(), ends.begin(), ends.end());
    return at;
}

namespace {

// The index in `at` (cluster_boundaries) of the last boundary at or
// before `offset`.
size_t boundary_index(const std::vector<size_t>& at, size_t offset) {
    const auto it = std::upper_bound(at.begin(), at.end(), offset);
    return it == at.begin() ? 0 : static_cast<size_t>(it - at.begin()) - 1;
}

// A cluster is a word character when its first code point is: a letter
// with its accents, a digit, "_"; an emoji with its variation selector or
// skin tone is none.
bool word_cluster(std::string_view text, size_t start) { return word_char(decode_at(text, start).first); }

}  // namespace

size_t word_start_before(std::string_view text, size_t offset) {
    // By whole clusters, so that the caret never lands between a letter
    // and its accent or an emoji and its selector.
    const std::vector<size_t> at = cluster_boundaries(text);
    size_t i = boundary_index(at, std::min(offset, text.size()));
    while (i > 0 && !word_cluster(text, at[i - 1])) --i;
    while (i > 0 && word_cluster(text, at[i - 1])) --i;
    return at[i];
}

size_t word_end_after(std::string_view text, size_t offset) {
    const std::vector<size_t> at = cluster_boundaries(text);
    const size_t last = at.size() - 1;
    size_t i = std::min(offset, text.size());
    // From inside a cluster the walk starts at its end.
    size_t k = boundary_index(at, i);
    if (at[k] < i) ++k;
    while (k < last && !word_cluster(text, at[k])) ++k;
    while (k < last && word_cluster(text, at[k])) ++k;
    return at[k];
}

namespace {

// The formula assist follows the caret: a completion list or signature
// help kept from before the move would accept a name at the wrong place.
void assist_follows_caret(DataTable& t) {
    t.update_formula_assist();
    t.update_completion_mode();
}

// After a caret move: point readiness follows the caret in an edit opened
// on an existing formula, else it is cleared.
void caret_moved(DataTable& t) {
    if (t.edit.point_follows_caret) t.update_point_mode_ready();
    else t.edit.point_ready = false;
    assist_follows_caret(t);
}

void refresh(DataTable& t) {
    t.update_formula_assist();
    t.update_completion_mode();
    t.update_point_mode_ready();
}

// Removes the selected text; the caret goes to its start.
void remove_selection(DataTable& t) {
    EditorState& e = t.edit;
    const std::string_view s = e.edit_buffer;
    const size_t a = clamp_boundary(s, *e.edit_anchor), c = clamp_boundary(s, e.edit_cursor);
    const size_t lo = std::min(a, c), hi = std::max(a, c);
    e.edit_buffer.erase(lo, hi - lo);
    e.edit_cursor = lo;
    e.edit_anchor.reset();
}

bool editor_read_only(const DataTable& t) { return editing_state(t).edit_read_only; }

}  // namespace

void DataTable::insert_at_caret(std::string_view text) {
    if (editor_read_only(*this)) return;
    edit.point_span.reset();
    if (has_selection(edit)) {
        remove_selection(*this);
        refresh(*this);
    }
    const size_t at = clamp_boundary(edit.edit_buffer, edit.edit_cursor);
    edit.edit_buffer.insert(at, text);
    edit.edit_cursor = at + text.size();
    edit.edit_anchor.reset();
    refresh(*this);
}

void DataTable::delete_before_caret() {
    if (editor_read_only(*this)) return;
    edit.point_span.reset();
    if (has_selection(edit)) {
        remove_selection(*this);
    } else {
        const size_t at = clamp_boundary(edit.edit_buffer, edit.edit_cursor);
        edit.edit_anchor.reset();
        if (at == 0) {
            update_point_mode_ready();
            return;
        }
        const size_t from = backspace_start(edit.edit_buffer, at);
        edit.edit_buffer.erase(from, at - from);
        edit.edit_cursor = from;
    }
    refresh(*this);
}

void DataTable::delete_after_caret() {
    if (editor_read_only(*this)) return;
    edit.point_span.reset();
    if (has_selection(edit)) {
        remove_selection(*this);
    } else {
        const size_t at = clamp_boundary(edit.edit_buffer, edit.edit_cursor);
        edit.edit_anchor.reset();
        if (at >= edit.edit_buffer.size()) {
            update_point_mode_ready();
            return;
        }
        edit.edit_buffer.erase(at, next_cluster_end(edit.edit_buffer, at) - at);
        edit.edit_cursor = at;
    }
    refresh(*this);
}

void DataTable::caret_left() {
    const std::string_view s = edit.edit_buffer;
    if (has_selection(edit)) {
        edit.edit_cursor = std::min<uint64_t>(std::min(*edit.edit_anchor, edit.edit_cursor), s.size());
        edit.edit_anchor.reset();
    } else if (edit.edit_cursor > 0) {
        edit.edit_anchor.reset();
        edit.edit_cursor = previous_cluster_start(s, clamp_boundary(s, edit.edit_cursor));
    }
    caret_moved(*this);
}

void DataTable::caret_right() {
    const std::string_view s = edit.edit_buffer;
    if (has_selection(edit)) {
        edit.edit_cursor = std::min<uint64_t>(std::max(*edit.edit_anchor, edit.edit_cursor), s.size());
        edit.edit_anchor.reset();
    } else if (edit.edit_cursor < s.size()) {
        edit.edit_anchor.reset();
        edit.edit_cursor = next_cluster_end(s, clamp_boundary(s, edit.edit_cursor));
    }
    caret_moved(*this);
}

void DataTable::select_left() {
    if (!edit.edit_anchor) edit.edit_anchor = edit.edit_cursor;
    edit.edit_cursor = previous_cluster_start(edit.edit_buffer, clamp_boundary(edit.edit_buffer, edit.edit_cursor));
    assist_follows_caret(*this);
}

void DataTable::select_right() {
    if (!edit.edit_anchor) edit.edit_anchor = edit.edit_cursor;
    edit.edit_cursor = next_cluster_end(edit.edit_buffer, clamp_boundary(edit.edit_buffer, edit.edit_cursor));
    assist_follows_caret(*this);
}

void DataTable::caret_word_left() {
    if (has_selection(edit)) return caret_left();
    edit.edit_anchor.reset();
    edit.edit_cursor = word_start_before(edit.edit_buffer, clamp_boundary(edit.edit_buffer, edit.edit_cursor));
    caret_moved(*this);
}

void DataTable::caret_word_right() {
    if (has_selection(edit)) return caret_right();
    edit.edit_anchor.reset();
    edit.edit_cursor = word_end_after(edit.edit_buffer, clamp_boundary(edit.edit_buffer, edit.edit_cursor));
    caret_moved(*this);
}

void DataTable::select_word_left() {
    if (!edit.edit_anchor) edit.edit_anchor = edit.edit_cursor;
    edit.edit_cursor = word_start_before(edit.edit_buffer, clamp_boundary(edit.edit_buffer, edit.edit_cursor));
    assist_follows_caret(*this);
}

void DataTable::select_word_right() {
    if (!edit.edit_anchor) edit.edit_anchor = edit.edit_cursor;
    edit.edit_cursor = word_end_after(edit.edit_buffer, clamp_boundary(edit.edit_buffer, edit.edit_cursor));
    assist_follows_caret(*this);
}

uint64_t DataTable::navigation_rows() const {
    return view.exact_extent ? row_count() : std::max<uint64_t>(row_count(), 100'000);
}

void DataTable::set_cursor_display(uint64_t view_row, uint64_t view_col, bool extend) {
    const uint64_t rows = navigation_rows();
    const uint64_t cols = navigation_cols();
    const uint64_t r = std::min(view_row, rows == 0 ? 0 : rows - 1);
    const uint64_t c = std::min(view_col, cols == 0 ? 0 : cols - 1);
    Cell cell{data_row_at(view, r), data_col_at(view, c)};
    if (!extend) collapse_selection(*this);
    else if (!view.selection_anchor) view.selection_anchor = view.cursor.value_or(Cell{});
    view.cursor_view_row = r;
    view.cursor_view_col = c;
    // On a merged block the cursor is the block's cell, at its own place.
    if (const auto anchor = format.merges->anchor_of(cell.row, cell.col);
        anchor && *anchor != std::pair{cell.row, cell.col}) {
        cell = Cell{anchor->first, anchor->second};
        if (const auto p = display_row_of(view, cell.row)) view.cursor_view_row = *p;
        if (const auto p = display_col_of(view, cell.col)) view.cursor_view_col = *p;
    }
    view.cursor = cell;
}

std::vector<Cell> DataTable::fill_selection_with_text(const std::string& text) {
    if (refuse_read_only()) return {};
    const auto rect = grown_selection_rect(view, *format.merges);
    if (!rect) return {};
    std::vector<CellUndoRecord> records;
    std::vector<CellWrite> writes;
    std::vector<Cell> changed;
    const sheetcore::MergeMap& merges = *format.merges;
    // A row hidden or filtered out inside the selection keeps its cells.
    const ShownRows shown(view, rect->row0, rect->row1);
    for (uint64_t r = rect->row0; r <= rect->row1; ++r)
        for (uint64_t c = rect->col0; c <= rect->col1 && shown(r); ++c) {
            // A merged block takes the text once, in the cell it shows;
            // its covered cells stay empty.
            if (const auto anchor = merges.anchor_of(r, c); anchor && *anchor != std::pair<size_t, size_t>{r, c})
                continue;
            const Cell cell{r, c};
            std::optional<std::string> old;
            if (auto it = content.cell_texts->find(cell); it != content.cell_texts->end()) old = it->second;
            records.push_back(CellUndoRecord{r, c, std::move(old), text});
            writes.push_back(CellWrite{cell, text.empty() ? std::nullopt : std::optional<std::string>(text)});
            changed.push_back(cell);
        }
    // Through the write path, so the cell store and a shared workbook's
    // peers see every cell.
    write_texts(writes, true);
    // The text passed the typed cell's check; the other cells keep it marked
    // where their own rule refuses it, as a paste keeps it.
    recheck_invalid_marks(*this, changed);
    HistoryEntry entry;
    entry.kind = HistoryKind::Cells;
    entry.cells = std::move(records);
    record(std::move(entry));
    return changed;
}

}  // namespace datatable
