// Point mode from the keyboard: after an operator the arrows pick a cell,
// Shift grows a range, Control jumps to the data edge (a whole column past
// the data with Shift), and each pick replaces the reference the last one
// wrote. Also the F4 cycle of the "$" anchoring of the reference at the
// caret, and the reference texts pointing writes.
#include "datatable/editing/reference_anchoring.h"

#include "datatable/data_table.h"
#include "datatable/model/cell_texts.h"
#include "formula/lsp.h"
#include "formula/tokenizer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace datatable {

namespace {

// Plain byte ranges, so no byte of a multi-byte UTF-8 character counts as a letter or digit,
// whatever the locale.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string s) {
    // The cast to unsigned char is required: std::tolower is undefined for a negative char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Splits the token into an optional "$", ASCII letters, another optional "$" and the rest, then
// puts it back together with the next "$" pair. The letters keep their case, so "b3" becomes
// "$b$3", then "b$3", "$b3" and "b3" again. An empty token stays empty.
std::string cycle_anchor(std::string_view token) {
    if (token.empty()) return {};
    size_t i = 0;
    bool col_abs = false, row_abs = false;
    if (token[i] == '$') {
        col_abs = true;
        ++i;
    }
    const size_t letters_start = i;
    while (i < token.size() && ascii_letter(token[i])) ++i;
    const std::string_view letters = token.substr(letters_start, i - letters_start);
    if (i < token.size() && token[i] == '$') {
        row_abs = true;
        ++i;
    }
    const std::string_view rest = token.substr(i);
    // A1 -> $A$1 -> A$1 -> $A1 -> A1.
    bool next_col, next_row;
    if (!col_abs && !row_abs) next_col = next_row = true;
    else if (col_abs && row_abs) next_col = false, next_row = true;
    else if (row_abs) next_col = true, next_row = false;
    else next_col = next_row = false;
    std::string out;
    if (next_col) out += '$';
    out += letters;
    if (next_row) out += '$';
    out += rest;
    return out;
}

std::string pointed_cell_text(uint64_t row, uint64_t col) { return lower(column_label(col)) + std::to_string(row + 1); }

// Rows and columns are ordered separately, so any two opposite corners give the same text: (4,
// 3)-(1, 0) and (1, 3)-(4, 0) both give "a2:d5".
std::string pointed_range_text(uint64_t row0, uint64_t col0, uint64_t row1, uint64_t col1) {
    if (row0 == row1 && col0 == col1) return pointed_cell_text(row0, col0);
    return pointed_cell_text(std::min(row0, row1), std::min(col0, col1)) + ":" +
           pointed_cell_text(std::max(row0, row1), std::max(col0, col1));
}

std::string pointed_column_text(uint64_t col) {
    const std::string letters = lower(column_label(col));
    return letters + ":" + letters;
}

// For the sheet Bob's and the reference a1 the result is 'Bob''s'!a1.
std::string with_sheet_prefix(std::string_view sheet, std::string_view reference) {
    // Always quoted; a quote in the name is doubled so the text parses.
    std::string out = "'";
    for (char c : sheet) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += "'!";
    out += reference;
    return out;
}

namespace {

// One reference of a span: the sheet prefix kept, the cell part cycled.
std::string cycle_reference(std::string_view ref) {
    // The last "!" is the separator, since a quoted sheet name may hold one itself while the cell
    // part cannot.
    const size_t bang = ref.rfind('!');
    const std::string_view prefix = bang == std::string_view::npos ? std::string_view{} : ref.substr(0, bang + 1);
    return std::string(prefix) + cycle_anchor(bang == std::string_view::npos ? ref : ref.substr(bang + 1));
}

// A reference F4 can cycle: [start, end) in the formula text, and where
// the ":" of a range stands.
struct AnchorSpan {
    size_t start = 0;
    size_t end = 0;
    // Counted from the start of the formula, not of the reference; empty for a reference without a
    // colon.
    std::optional<size_t> colon;
};

// The references of the formula text in text order: those the editor
// colours, and the references into other sheets ('Q1 data'!a1,
// Sheet2!A1:B2), which it leaves uncoloured but which anchor alike.
std::vector<AnchorSpan> anchor_spans(std::string_view formula) {
    std::vector<AnchorSpan> spans;
    for (const formula::lsp::ReferenceSpan& r : formula::lsp::reference_spans(formula)) {
        // find counts from the start of the reference, so r.start is added back below to get a
        // formula offset.
        const size_t colon = formula.substr(r.start, r.end - r.start).find(':');
        spans.push_back(AnchorSpan{r.start, r.end,
                                   colon == std::string_view::npos ? std::nullopt : std::optional(r.start + colon)});
    }
    const auto tokens = formula::tokenize_with_spans(formula);
    // Text that does not tokenize, such as a half-typed formula, still offers the spans gathered
    // so far.
    if (!tokens) return spans;
    const std::vector<formula::SpannedToken>& ts = *tokens;
    auto kind_at = [&](size_t i, formula::TokenKind k) { return i < ts.size() && ts[i].token.kind == k; };
    for (size_t i = 0; i + 2 < ts.size(); ++i) {
        const formula::TokenKind k = ts[i].token.kind;
        if (k != formula::TokenKind::Ident && k != formula::TokenKind::QuotedIdent) continue;
        // kind_at checks the bounds, so looking up to four tokens ahead is valid near the end of
        // the list.
        if (!kind_at(i + 1, formula::TokenKind::Bang) || !kind_at(i + 2, formula::TokenKind::CellRef)) continue;
        AnchorSpan span{ts[i].start, ts[i + 2].end, std::nullopt};
        // A colon with a second cell stretches the span over the whole range: Sheet2!A1:B2 gets
        // start 0, colon 9 and end 12.
        if (kind_at(i + 3, formula::TokenKind::Colon) && kind_at(i + 4, formula::TokenKind::CellRef)) {
            span.colon = ts[i + 3].start;
            span.end = ts[i + 4].end;
        }
        spans.push_back(span);
        // Together with the loop's own step this moves past the name, the "!" and the first cell.
        i += 2;
    }
    // The two passes each append their own finds, so only sorting gives the text order the caller
    // walks in.
    std::sort(spans.begin(), spans.end(), [](const AnchorSpan& a, const AnchorSpan& b) { return a.start < b.start; });
    return spans;
}

}  // namespace

// Cycles the first reference that holds the caret and hands the new text to set_edit_text; without
// a match nothing changes. Both corners of a range are cycled, each from its own current state.
// Spans are offsets into the formula without its "=", so buffer offsets are one higher.
void DataTable::cycle_reference_anchoring(bool at_end) {
    const std::string& buffer = edit.edit_buffer;
    if (buffer.empty() || buffer[0] != '=') return;
    const std::string_view formula = std::string_view(buffer).substr(1);
    const uint64_t caret = std::min<uint64_t>(edit.edit_cursor, buffer.size());
    // The caret in formula offsets, less one: a caret at a reference's
    // start or inside it selects it; one right after it only `at_end`.
    if (caret < 1) return;
    const uint64_t probe = caret - 1;
    for (const AnchorSpan& span : anchor_spans(formula)) {
        // In "=a1+b2" the reference a1 spans 0 to 2. A caret of 1 or 2 gives probe 0 or 1 and
        // matches; a caret of 3 gives probe 2, which counts only with at_end.
        const bool after = at_end && probe == span.end;
        if (!(span.start <= probe && (probe < span.end || after))) continue;
        std::string cycled;
        if (!span.colon) {
            cycled = cycle_reference(formula.substr(span.start, span.end - span.start));
        } else {
            cycled = cycle_reference(formula.substr(span.start, *span.colon - span.start)) + ":" +
                     cycle_reference(formula.substr(*span.colon + 1, span.end - *span.colon - 1));
        }
        const size_t start = span.start + 1;
        const uint64_t into = caret - start;
        std::string next = buffer;
        next.replace(start, span.end - span.start, cycled);
        // Both hold offsets into the old text, which no longer fit once the reference changes
        // length.
        edit.point_span.reset();
        edit.edit_anchor.reset();
        const uint64_t end = start + cycled.size();
        // The caret keeps its distance from the reference's start, capped at the new end because
        // cycling can shorten the text. In "=$a$1:$b$1" a caret of 9 would pass the end of
        // "a$1:b$1", so it becomes 8.
        set_edit_text(std::move(next), after ? end : std::min<uint64_t>(start + into, end));
        return;
    }
}

namespace {

// Zero for an empty count, where n - 1 would wrap around to a huge index.
uint64_t last_index(uint64_t n) { return n == 0 ? 0 : n - 1; }

// A row that has no display position falls back to its own data index, so the result can lie
// beyond the last display row; moved() brings it back into range.
uint64_t display_row(const SheetView& v, uint64_t row) {
    return display_position(v.visible_rows, row).value_or(row);
}
uint64_t display_col(const SheetView& v, uint64_t col) {
    return display_position(v.visible_cols, col).value_or(col);
}

// Steps from a display position and stops at 0 and at last. With last 6, going 3 ahead from 5
// gives 6, and going 10 back gives 0. Comparing with last - from, after from >= last is ruled out,
// keeps the unsigned arithmetic from wrapping.
uint64_t moved(uint64_t from, int64_t delta, uint64_t last) {
    if (delta < 0) {
        const uint64_t back = static_cast<uint64_t>(-delta);
        return from > back ? std::min(from - back, last) : 0;
    }
    const uint64_t ahead = static_cast<uint64_t>(delta);
    return from >= last || ahead >= last - from ? last : from + ahead;
}

// The pointer onto display position (r, c): the grid cursor and its
// display indices follow it while pointing.
void point_at(DataTable& t, uint64_t r, uint64_t c) {
    // r and c are display positions, while the pointed cell and the cursor are kept as data
    // positions, so both are translated here.
    const Cell target{data_row_at(t.view, r), data_col_at(t.view, c)};
    t.edit.pointed_cell = target;
    t.view.cursor = target;
    t.view.cursor_view_row = r;
    t.view.cursor_view_col = c;
}

// The reference characters a reference typed right after the caret is
// made of.
bool reference_char(char c) { return c == ':' || c == '$' || ascii_letter(c) || ascii_digit(c); }

}  // namespace

// Starts from the cell being edited, or from the grid cursor when no edit is under way. With
// extend that cell becomes the fixed corner: from B3, one step down writes b3:b4 when no rows are
// hidden.
void DataTable::begin_pointing(int64_t d_row, int64_t d_col, bool extend) {
    Cell base = view.cursor.value_or(Cell{});
    if (edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point) {
        const SheetEditState& e = editing_state(*this);
        base = Cell{e.edit_row, e.edit_col};
    }
    const uint64_t r = moved(display_row(view, base.row), d_row, last_index(navigation_rows()));
    const uint64_t c = moved(display_col(view, base.col), d_col, last_index(navigation_cols()));
    if (edit.edit_mode == EditMode::Editing) edit.edit_mode = EditMode::Point;
    // With no span left, the first pick is written at the caret instead of over an earlier
    // reference.
    edit.point_span.reset();
    edit.point_whole_column = false;
    edit.point_anchor = extend ? std::optional<Cell>(base) : std::nullopt;
    view.selection_anchor.reset();
    point_at(*this, r, c);
    apply_point_reference();
}

void DataTable::move_pointer(int64_t d_row, int64_t d_col, bool extend) {
    const Cell old = edit.pointed_cell;
    const uint64_t r = moved(display_row(view, old.row), d_row, last_index(navigation_rows()));
    const uint64_t c = moved(display_col(view, old.col), d_col, last_index(navigation_cols()));
    if (extend) {
        // The first extending step fixes the corner where the pointer stood and later ones keep
        // it: from b3, two steps down give b3:b4 and then b3:b5. A plain step drops the corner.
        if (!edit.point_anchor) edit.point_anchor = old;
    } else {
        edit.point_anchor.reset();
    }
    edit.point_whole_column = false;
    point_at(*this, r, c);
    apply_point_reference();
}

void DataTable::jump_pointer(int rdir, int cdir, bool extend) {
    // The texts' extent bounds the scans of the columns.
    (void)row_extent();
    (void)col_extent();
    const Cell old = edit.pointed_cell;
    const uint64_t last = last_index(navigation_rows());
    uint64_t r = display_row(view, old.row);
    const uint64_t c0 = display_col(view, old.col);
    bool whole = false;
    if (rdir < 0) {
        r = 0;
    } else if (rdir > 0) {
        if (r < last) {
            // Going down has three stages, each tried when the one before lies no further on: the
            // column's own last filled row, the first listed neighbour row below the pointer, then
            // the last row. With own data to row 9, a neighbour's to 14 and last 99, jumps from 4
            // land on 9, 14 and 99. Extending at the final stage, or when already on the last row,
            // takes the whole column.
            const std::optional<uint64_t> bottom = last_filled_display_row(c0, last);
            if (bottom && r < *bottom) {
                r = *bottom;
            } else {
                std::optional<uint64_t> next;
                for (uint64_t row : neighbour_columns_last_rows(c0, last))
                    if (row > r) {
                        next = row;
                        break;
                    }
                if (next) r = *next;
                else {
                    r = last;
                    whole = extend;
                }
            }
        } else {
            r = last;
            whole = extend;
        }
    }
    uint64_t c = c0;
    if (cdir < 0) c = 0;
    else if (cdir > 0) c = std::max(c0, last_index(view.visible_cols.size()));
    if (whole) {
        edit.point_whole_column = true;
        // A whole column is written from the pointed column alone, so a range corner must not
        // linger for the next extending move.
        edit.point_anchor.reset();
    } else {
        edit.point_whole_column = false;
        if (extend) {
            if (!edit.point_anchor) edit.point_anchor = old;
        } else {
            edit.point_anchor.reset();
        }
    }
    point_at(*this, r, c);
    apply_point_reference();
}

// Writes the current pick into the buffer and records where it stands, so the next pick replaces
// it. A whole column wins over a range, and a range over a single cell.
void DataTable::apply_point_reference() {
    if (edit.edit_in_formula_bar && edit.edit_mode != EditMode::Point) return;
    const Cell p = edit.pointed_cell;
    std::string text;
    if (edit.point_whole_column) text = pointed_column_text(p.col);
    else if (edit.point_anchor) text = pointed_range_text(edit.point_anchor->row, edit.point_anchor->col, p.row, p.col);
    else text = pointed_cell_text(p.row, p.col);
    // The formula bar writes references in capitals, as a pick with the
    // mouse does; the cell editor's keys write them in lower case.
    if (edit.edit_in_formula_bar)
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Added after the change to capitals, so the sheet name keeps its spelling.
    if (edit.pointing_sheet) text = with_sheet_prefix(*edit.pointing_sheet, text);

    std::string& buffer = edit.edit_buffer;
    size_t s, e;
    if (edit.point_span) {
        // The end is clamped to the buffer and the start to that end, so e - s cannot wrap even if
        // the text has become shorter.
        e = static_cast<size_t>(std::min<uint64_t>(edit.point_span->second, buffer.size()));
        s = static_cast<size_t>(std::min<uint64_t>(edit.point_span->first, e));
    } else {
        // Without a span, reference characters right after the caret are overwritten: picking c3
        // with the caret before b2 in "=b2+1" gives "=c3+1".
        s = static_cast<size_t>(std::min<uint64_t>(edit.edit_cursor, buffer.size()));
        e = s;
        while (e < buffer.size() && reference_char(buffer[e])) ++e;
    }
    buffer.replace(s, e - s, text);
    edit.edit_cursor = s + text.size();
    edit.edit_anchor.reset();
    // In "=a1+" with the caret at 4, picking b2 records 4 to 6; picking b10 next replaces those
    // two bytes and records 4 to 7.
    edit.point_span = std::pair<uint64_t, uint64_t>(s, s + text.size());
    update_formula_assist();
    update_completion_mode();
}

// Takes back the reference the last pick wrote and puts the caret where it began. In Point mode it
// also returns to Editing and moves the grid cursor back to the edited cell.
void DataTable::exit_point_mode() {
    if (edit.point_span) {
        const size_t e = static_cast<size_t>(std::min<uint64_t>(edit.point_span->second, edit.edit_buffer.size()));
        const size_t s = static_cast<size_t>(std::min<uint64_t>(edit.point_span->first, e));
        edit.edit_buffer.erase(s, e - s);
        edit.edit_cursor = s;
        edit.edit_anchor.reset();
    }
    if (edit.edit_mode == EditMode::Point) {
        const SheetEditState& st = editing_state(*this);
        edit.edit_mode = EditMode::Editing;
        const Cell home{st.edit_row, st.edit_col};
        view.cursor = home;
        // The display indices change only if the edited cell has a display position; otherwise
        // they keep their values.
        if (auto r = display_row_of(view, home.row)) view.cursor_view_row = *r;
        if (auto c = display_col_of(view, home.col)) view.cursor_view_col = *c;
        view.selection_anchor.reset();
    }
    edit.point_anchor.reset();
    edit.point_whole_column = false;
    edit.point_span.reset();
    static constexpr std::string_view kOperators = "%&(*+,;-/<=>^";
    const uint64_t caret = std::min<uint64_t>(edit.edit_cursor, edit.edit_buffer.size());
    // Worked out after the erase, from the single byte before the caret: "=a1+b2" with b2 as the
    // span becomes "=a1+", and the "+" makes the caret ready for another pick. At offset 0 there
    // is no such byte, so the answer is false.
    edit.point_ready = caret > 0 && kOperators.find(edit.edit_buffer[caret - 1]) != std::string_view::npos;
    update_formula_assist();
    update_completion_mode();
}

}  // namespace datatable
