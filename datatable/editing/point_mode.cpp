// Pointing at cells while a formula is typed (the reference texts, the span
// a pointing replaces, whether the caret may take a reference) and the
// caret placed by the pointer inside the editor text.
#include "datatable/editing/point_mode.h"

#include "datatable/data_table.h"
#include "datatable/editing/caret.h"
#include "datatable/editing/editor_text.h"
#include "datatable/model/cell_texts.h"
#include "platform/core/utf8.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace datatable {

std::string cell_reference_text(uint64_t row, uint64_t col) { return column_label(col) + std::to_string(row + 1); }

std::string range_reference_text(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1) {
    if (row0 == row1 && col0 == col1) return cell_reference_text(row0, col0);
    return cell_reference_text(std::min(row0, row1), std::min(col0, col1)) + ":" +
           cell_reference_text(std::max(row0, row1), std::max(col0, col1));
}

std::string column_range_text(uint64_t col) {
    const std::string letters = column_label(col);
    return letters + ":" + letters;
}

namespace {

bool point_mode_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point starting at byte i, and its length (a malformed byte reads
// as U+FFFD of one byte).
std::pair<char32_t, size_t> point_mode_decode_at(std::string_view s, size_t i) { return platform::decode_utf8(s.substr(i)); }

// The start of the character before byte i (i > 0).
size_t previous_start(std::string_view s, size_t i) {
    do --i;
    while (i > 0 && point_mode_continuation(static_cast<unsigned char>(s[i])));
    return i;
}

bool white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool takes_operand_after(uint32_t c) {
    static constexpr std::string_view kOps = "%&(*+,;-/<=>^";
    return c < 0x80 && kOps.find(static_cast<char>(c)) != std::string_view::npos;
}

// Letters and digits: ASCII, and beyond it any character of a script
// (everything from U+00C0 that is not white space or general punctuation).
bool point_mode_word_char(uint32_t c) {
    if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA || (c >= 0xBC && c <= 0xBE))
        return true;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || white_space(c)) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
    if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
    if (c >= 0xFE30 && c <= 0xFE4F) return false;
    if (c >= 0xFF00 && c <= 0xFF0F) return false;
    if (c >= 0x1F000 && c <= 0x1FAFF) return false;  // emoji and pictographs
    return true;
}

}  // namespace

void DataTable::update_point_mode_ready() {
    const std::string_view text = edit.edit_buffer;
    const size_t p = static_cast<size_t>(std::min<uint64_t>(edit.edit_cursor, text.size()));
    bool before = false;
    for (size_t i = p; i > 0;) {
        i = previous_start(text, i);
        const uint32_t c = point_mode_decode_at(text, i).first;
        if (white_space(c)) continue;
        before = takes_operand_after(c);
        break;
    }
    bool ready = before;
    for (size_t i = p; i < text.size();) {
        const auto [c, n] = point_mode_decode_at(text, i);
        if (white_space(c)) {
            i += n;
            continue;
        }
        if (c != ')' && c != ',' && c != ';') ready = false;
        break;
    }
    edit.point_ready = ready;
}

void DataTable::select_word_at(uint64_t offset) {
    const std::string_view text = edit.edit_buffer;
    // Whole clusters, each of the class of its first code point: a letter
    // and its accents, an emoji and its variation selector go together.
    const std::vector<size_t> at = cluster_boundaries(text);
    const size_t last = at.size() - 1;
    const size_t o = std::min<size_t>(static_cast<size_t>(std::min<uint64_t>(offset, text.size())), text.size());
    size_t k = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), o) - at.begin()) - 1;
    auto word_at = [&](size_t i) { return point_mode_word_char(point_mode_decode_at(text, at[i]).first); };
    const bool has_at = k < last;
    const bool has_before = k > 0;
    bool word;
    if (has_at && has_before) word = word_at(k) || word_at(k - 1);
    else if (has_before) word = word_at(k - 1);
    else word = has_at && word_at(k);
    size_t start = k;
    while (start > 0 && word_at(start - 1) == word) --start;
    size_t end = k;
    while (end < last && word_at(end) == word) ++end;
    edit.edit_anchor = at[start];
    edit.edit_cursor = at[end];
}

void DataTable::replace_point_span(std::string_view text) {
    std::string& buffer = edit.edit_buffer;
    size_t s;
    size_t e;
    if (edit.point_span) {
        e = static_cast<size_t>(std::min<uint64_t>(edit.point_span->second, buffer.size()));
        s = static_cast<size_t>(std::min<uint64_t>(edit.point_span->first, e));
    } else {
        s = static_cast<size_t>(std::min<uint64_t>(edit.edit_cursor, buffer.size()));
        // Never inside a character: the reference goes after it.
        while (s < buffer.size() && point_mode_continuation(static_cast<unsigned char>(buffer[s]))) ++s;
        e = s;
    }
    buffer.replace(s, e - s, text);
    edit.edit_cursor = s + text.size();
    edit.edit_anchor.reset();
    edit.point_span = std::pair<uint64_t, uint64_t>(s, s + text.size());
    update_formula_assist();
    update_completion_mode();
}

void DataTable::insert_point_range(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1) {
    const bool single = row0 == row1 && col0 == col1;
    replace_point_span(range_reference_text(row0, col0, row1, col1));
    edit.point_anchor = single ? std::nullopt : std::optional<Cell>(Cell{row0, col0});
    edit.pointed_cell = Cell{row1, col1};
}

void DataTable::record_editor_text_origin(float x, const EditorFont& font) {
    if (edit.editor_text_origin_x != x) edit.editor_text_origin_x = x;
    if (!(edit.editor_font == font)) edit.editor_font = font;
}

namespace {

size_t offset_under(const DataTable& t, float x, ui::TextSystem& ts) {
    const EditorFont& f = t.edit.editor_font;
    const ui::Font font{f.family.empty() ? std::string(".SystemUIFont") : f.family,
                        static_cast<uint16_t>(f.bold ? 700 : 400), f.italic};
    const std::string& text = t.edit.edit_buffer;
    const size_t cursor = std::min<size_t>(t.edit.edit_cursor, text.size());
    float dx = x - *t.edit.editor_text_origin_x;
    // The line shows the ghost text at the caret and the rest of the
    // buffer right of it: a press on the ghost stays at the caret, one
    // beyond it reads the buffer as if the ghost were not there.
    const std::optional<std::string> ghost = t.formula_ghost_text();
    if (ghost && !ghost->empty() && cursor < text.size()) {
        ui::TextRun run;
        run.font = font;
        run.len = text.size();
        const float at = ts.shape_line(editor_line_text(text), f.size, run).x_for_index(cursor);
        const float width = ts.line_width(*ghost, font, f.size);
        if (dx >= at + width) dx -= width;
        else if (dx > at) return cursor;
    }
    const size_t i = index_for_x(text, font, f.size, dx, ts);
    return std::min(i, text.size());
}

}  // namespace

void DataTable::editor_mouse_down(float x, uint32_t click_count, bool shift, ui::TextSystem& ts) {
    if (!edit.editor_text_origin_x || click_count > 2) return;
    const size_t offset = offset_under(*this, x, ts);
    if (click_count == 2) {
        select_word_at(offset);
    } else {
        if (shift) {
            if (!edit.edit_anchor) edit.edit_anchor = edit.edit_cursor;
            edit.edit_cursor = offset;
        } else {
            edit.edit_cursor = offset;
            edit.edit_anchor.reset();
            if (edit.point_follows_caret) update_point_mode_ready();
            else edit.point_ready = false;
        }
        edit.editor_text_drag = true;
    }
    update_formula_assist();
    update_completion_mode();
    host_->notify();
}

void DataTable::editor_drag_move(float x, ui::TextSystem& ts) {
    if (!edit.editor_text_drag || !edit.editor_text_origin_x) return;
    const size_t offset = offset_under(*this, x, ts);
    if (!edit.edit_anchor) edit.edit_anchor = edit.edit_cursor;
    if (edit.edit_cursor == offset) return;
    edit.edit_cursor = offset;
    update_formula_assist();
    update_completion_mode();
    host_->notify();
}

void DataTable::editor_mouse_up() {
    if (!std::exchange(edit.editor_text_drag, false)) return;
    host_->notify();
}

}  // namespace datatable
