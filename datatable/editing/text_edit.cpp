/*
 * Edits the text held in the sheet's edit state, where caret, selection anchor and pointed span
 * are stored as byte offsets. Operations first bring caret and anchor into the buffer and onto a
 * character start, then change the text and set the new caret. Typing and deleting drop the anchor
 * and the pointed span, which describe the old text, and end with a refresh of the state derived
 * from buffer and caret. Pointing writes a cell reference into the same buffer and moves the grid
 * cursor along, and ends by keeping or erasing that reference.
 */
#include "datatable/editing/text_edit.h"

#include "datatable/data_table.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/selection.h"
#include "formula-vm/functions/catalogue.h"
#include "formula/lsp.h"

#include <algorithm>
#include <cctype>

namespace datatable::text_edit {

namespace {

// UTF-8 bytes after the first of a character have the form 10xxxxxx: "é" is C3 A9, and A9 & C0
// gives 80.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool read_only(const DataTable& t) { return editing_state(t).edit_read_only; }

// The result may equal the size, which is the caret after the last character; callers must test
// for that before indexing.
size_t clamp(uint64_t v, const std::string& s) { return static_cast<size_t>(std::min<uint64_t>(v, s.size())); }

// In "a→b" the arrow takes bytes 1 to 3, so from 4 this steps over 3 and 2 and stops at 1;
// next_boundary goes from 1 to 4.
size_t prev_boundary(const std::string& s, size_t i) {
    if (i == 0) return 0;
    do --i;
    while (i > 0 && continuation(s[i]));
    return i;
}

size_t next_boundary(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && continuation(s[i])) ++i;
    return i;
}

// The caret itself, moved forward off a continuation byte.
size_t caret_of(const DataTable& t) {
    const std::string& s = t.edit.edit_buffer;
    size_t c = clamp(t.edit.edit_cursor, s);
    while (c < s.size() && continuation(s[c])) ++c;
    return c;
}

// Call it after both buffer and caret are set, since these updates follow from them.
void refresh(DataTable& t) {
    t.update_formula_assist();
    t.update_completion_mode();
    t.update_point_mode_ready();
}

// The selection as a byte range on character boundaries; none when empty.
std::optional<std::pair<size_t, size_t>> selection(const DataTable& t) {
    if (!t.edit.edit_anchor) return std::nullopt;
    const std::string& s = t.edit.edit_buffer;
    size_t a = clamp(*t.edit.edit_anchor, s), c = caret_of(t);
    while (a < s.size() && continuation(s[a])) ++a;
    // An anchor at the caret counts as no selection, so the delete functions then take one
    // character.
    if (a == c) return std::nullopt;
    return std::pair{std::min(a, c), std::max(a, c)};
}

// Both offsets must be character starts with `from` not after `to`, or the length would wrap
// around.
void erase(DataTable& t, size_t from, size_t to) {
    t.edit.edit_buffer.erase(from, to - from);
    t.edit.edit_cursor = from;
    t.edit.edit_anchor.reset();
    t.edit.point_span.reset();
    refresh(t);
}

// How many parameters a catalogue signature declares, and whether it
// repeats ("...").
std::pair<size_t, bool> declared_params(std::string_view signature) {
    // Counts commas outside nested brackets: "F(a, [b], c)" has two and gives 3, while "F()" has
    // no content and gives 0.
    const size_t open = signature.find('(');
    if (open == std::string_view::npos) return {0, false};
    const bool variadic = signature.find("...") != std::string_view::npos;
    size_t count = 0, depth = 0;
    bool any = false;
    for (size_t i = open + 1; i < signature.size(); ++i) {
        const char c = signature[i];
        if (c == ')' && depth == 0) break;
        if (c == '(' || c == '[') ++depth;
        else if ((c == ')' || c == ']') && depth > 0) --depth;
        else if (c == ',' && depth == 0) ++count;
        else if (c != ' ') any = true;
    }
    return {any ? count + 1 : 0, variadic};
}

Cell edited_cell(const DataTable& t) {
    const SheetEditState& e = editing_state(t);
    return Cell{e.edit_row, e.edit_col};
}

// Stops at 0 instead of wrapping: 2 moved by -5 gives 0.
uint64_t shifted(uint64_t v, int64_t d) {
    if (d < 0 && static_cast<uint64_t>(-d) > v) return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(v) + d);
}

// `to` is the moving end of the range; the grid cursor goes there and is scrolled into view.
void point_at(DataTable& t, Cell from, Cell to) {
    t.insert_point_range(from.row, from.col, to.row, to.col);
    t.edit.edit_mode = EditMode::Point;
    place_cursor(t.view, to);
    t.view.scroll_to_cursor_pending = true;
}

// The next anchoring of one A1 text ("$" marks kept in their places).
std::string cycle_one(std::string_view ref) {
    size_t i = 0;
    const bool col_abs = i < ref.size() && ref[i] == '$';
    if (col_abs) ++i;
    const size_t letters = i;
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) ++i;
    const std::string_view col = ref.substr(letters, i - letters);
    const bool row_abs = i < ref.size() && ref[i] == '$';
    if (row_abs) ++i;
    const std::string_view row = ref.substr(i);
    // A bare column or row, as in A:B or 1:3, has only one of the two parts and is returned
    // unchanged.
    if (col.empty() || row.empty()) return std::string(ref);
    // A1 -> $A$1 -> A$1 -> $A1 -> A1
    bool c = false, r = false;
    // The fourth state, $A1, matches no branch; both marks stay off and the result is A1.
    if (!col_abs && !row_abs) c = r = true;
    else if (col_abs && row_abs) r = true;
    else if (!col_abs && row_abs) c = true;
    return (c ? "$" : "") + std::string(col) + (r ? "$" : "") + std::string(row);
}

}  // namespace

std::optional<std::string_view> text_slice(std::string_view text, uint64_t a, uint64_t b) {
    // An end equal to the text's size is valid and is not indexed below. For "é", 0 to 2 gives the
    // whole text, and 0 to 1 gives none. The result views the caller's text and must not outlive
    // it.
    const size_t lo = static_cast<size_t>(std::min<uint64_t>(std::min(a, b), text.size()));
    const size_t hi = static_cast<size_t>(std::min<uint64_t>(std::max(a, b), text.size()));
    if ((lo < text.size() && continuation(text[lo])) || (hi < text.size() && continuation(text[hi])))
        return std::nullopt;
    return text.substr(lo, hi - lo);
}

bool call_wants_more_args(std::string_view text, uint64_t caret) {
    if (text.empty() || text.front() != '=') return false;
    const auto call = autocomplete::enclosing_call_at(text, caret);
    if (!call) return false;
    // Looked up in capitals, so =sum( and =SUM( find the same entry.
    std::string upper(*call);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const functions::FunctionDoc* doc = functions::find_function_doc(upper);
    if (!doc) return false;
    const auto [params, variadic] = declared_params(doc->signature);
    if (variadic) return true;
    // Counts arguments up to the caret. With three declared parameters and the caret in the second
    // argument, index 1 gives 2 written and the answer is true; in the third it is false.
    const uint64_t written = autocomplete::argument_index_at(text, caret).first + 1;
    return params > written;
}

void insert_text(DataTable& t, std::string_view text) {
    if (read_only(t)) return;
    std::string& s = t.edit.edit_buffer;
    size_t at = caret_of(t);
    // The insertion point moves to the selection's left end, as the caret may stand at its right.
    // In "abcd" with anchor 1 and caret 3, typing "x" gives "axd" with the caret at 2.
    if (const auto sel = selection(t)) {
        s.erase(sel->first, sel->second - sel->first);
        at = sel->first;
    }
    s.insert(at, text);
    t.edit.edit_cursor = at + text.size();
    t.edit.edit_anchor.reset();
    t.edit.point_span.reset();
    refresh(t);
}

void delete_backward(DataTable& t) {
    if (read_only(t)) return;
    if (const auto sel = selection(t)) return erase(t, sel->first, sel->second);
    const size_t c = caret_of(t);
    if (c == 0) return;
    erase(t, prev_boundary(t.edit.edit_buffer, c), c);
}

void delete_forward(DataTable& t) {
    if (read_only(t)) return;
    if (const auto sel = selection(t)) return erase(t, sel->first, sel->second);
    const size_t c = caret_of(t);
    if (c >= t.edit.edit_buffer.size()) return;
    erase(t, c, next_boundary(t.edit.edit_buffer, c));
}

void delete_selection(DataTable& t) {
    if (const auto sel = selection(t)) erase(t, sel->first, sel->second);
}

// Set the new caret before calling this, as point readiness is worked out anew here.
void caret_moved(DataTable& t) {
    t.edit.edit_anchor.reset();
    const std::string& s = t.edit.edit_buffer;
    if (!s.empty() && s.front() == '=') t.update_point_mode_ready();
    else t.edit.point_ready = false;
}

void caret_left(DataTable& t) {
    // The selection must be read before caret_moved clears the anchor it depends on.
    if (const auto sel = selection(t)) t.edit.edit_cursor = sel->first;
    else t.edit.edit_cursor = prev_boundary(t.edit.edit_buffer, caret_of(t));
    caret_moved(t);
    t.update_completion_mode();
}

void caret_right(DataTable& t) {
    if (const auto sel = selection(t)) t.edit.edit_cursor = sel->second;
    else t.edit.edit_cursor = next_boundary(t.edit.edit_buffer, caret_of(t));
    caret_moved(t);
    t.update_completion_mode();
}

void select_left(DataTable& t) {
    // The anchor is fixed before the caret moves and is kept on later calls, so a selection can
    // shrink to nothing and grow on the other side.
    if (!t.edit.edit_anchor) t.edit.edit_anchor = caret_of(t);
    t.edit.edit_cursor = prev_boundary(t.edit.edit_buffer, caret_of(t));
}

void select_right(DataTable& t) {
    if (!t.edit.edit_anchor) t.edit.edit_anchor = caret_of(t);
    t.edit.edit_cursor = next_boundary(t.edit.edit_buffer, caret_of(t));
}

void begin_edit_current(DataTable& t) {
    if (t.edit.edit_mode != EditMode::Idle || !t.view.cursor) return;
    t.begin_edit(t.view.cursor->row, t.view.cursor->col, std::nullopt, true, false);
}

void enter_point_mode(DataTable& t, int64_t d_row, int64_t d_col, bool extend) {
    // Counted from the cell being edited, not from the grid cursor; with `extend` the range starts
    // at that cell.
    const Cell from = edited_cell(t);
    const Cell to{shifted(from.row, d_row), shifted(from.col, d_col)};
    t.edit.point_span.reset();
    point_at(t, extend ? from : to, to);
}

void point_move(DataTable& t, int64_t d_row, int64_t d_col, bool extend) {
    const Cell at = t.edit.pointed_cell;
    const Cell to{shifted(at.row, d_row), shifted(at.col, d_col)};
    // With the anchor at B2 and B4 pointed at, one row down with `extend` gives B2:B5, without it
    // B5 alone.
    const Cell from = extend ? t.edit.point_anchor.value_or(at) : to;
    point_at(t, from, to);
}

void finish_point_mode(DataTable& t) {
    stop_pointing(t);
    t.update_point_mode_ready();
}

void exit_point_mode(DataTable& t) {
    if (t.edit.point_span) {
        std::string& s = t.edit.edit_buffer;
        const size_t e = clamp(t.edit.point_span->second, s);
        // The start is capped at the end, so the erased length cannot wrap around.
        const size_t b = std::min(clamp(t.edit.point_span->first, s), e);
        s.erase(b, e - b);
        t.edit.edit_cursor = b;
        t.edit.edit_anchor.reset();
    }
    stop_pointing(t);
    t.update_point_mode_ready();
}

void cycle_reference_at_cursor(DataTable& t) {
    std::string& s = t.edit.edit_buffer;
    if (s.empty() || s.front() != '=') return;
    const size_t caret = caret_of(t);
    for (const formula::lsp::ReferenceSpan& span : formula::lsp::reference_spans(std::string_view(s).substr(1))) {
        // The parser gets the text without its "=", so its offsets are one short of the buffer's.
        const size_t b = span.start + 1, e = span.end + 1;
        // A caret touching either end counts as inside; between two adjoining references the first
        // one listed is taken.
        if (caret < b || caret > e || e > s.size()) continue;
        const std::string_view ref = std::string_view(s).substr(b, e - b);
        // A sheet prefix stays as it is.
        const size_t bang = ref.rfind('!');
        const size_t body = bang == std::string_view::npos ? 0 : bang + 1;
        const std::string_view cells = ref.substr(body);
        const size_t colon = cells.find(':');
        // In "Sheet1!$A1:B$2" the first 7 bytes are kept and each end goes on from its own state,
        // giving "Sheet1!A1:$B2".
        std::string next = std::string(ref.substr(0, body));
        if (colon == std::string_view::npos) next += cycle_one(cells);
        else next += cycle_one(cells.substr(0, colon)) + ":" + cycle_one(cells.substr(colon + 1));
        // `ref` and `cells` view this buffer, so `next` has to be complete before the replacement.
        s.replace(b, e - b, next);
        t.edit.edit_cursor = std::min(caret, b + next.size());
        // A caret at the reference's end stays at its end: in "=A1" it goes from 3 to 5 as the
        // text becomes "=$A$1", where the line above alone would leave it at 3.
        if (caret == e) t.edit.edit_cursor = b + next.size();
        t.edit.edit_anchor.reset();
        refresh(t);
        return;
    }
}

}  // namespace datatable::text_edit
