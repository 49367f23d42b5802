// Vim mode of the grid: one key press through the modes and prefixes, the
// Normal-mode table, the motions, the visual modes, macros and the edits
// (operators, registers, put and ".").
#include "datatable/keys/vim.h"

#include "datatable/editing/commit.h"
#include "datatable/keys/vim_ops.h"
#include "datatable/model/sheet_format.h"
#include "datatable/selection/clipboard.h"
#include "datatable/selection/paste.h"
#include "platform/core/log.h"
#include "sheetcore/merge_map.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace datatable {

namespace {

using Kind = VimPending::Kind;
using vim::cursor_of;
using vim::go_to_row;
using vim::last_data_col;
using vim::last_data_row;
using vim::place_cursor_at;
using vim::scroll;

LastChange make_change(LastChange::Kind kind, uint64_t count = 0, VimMotion motion = VimMotion::None,
                       VimOperator op = VimOperator::Delete) {
    return LastChange{kind, count, motion, op, std::string()};
}

uint64_t vim_sat_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The last row of a run of n rows from `first`, never past the last data
// row unless `first` already is.
uint64_t run_end(DataTable& t, uint64_t first, uint64_t n) {
    return std::min(std::max(last_data_row(t), first), vim_sat_add(first, std::max<uint64_t>(n, 1) - 1));
}

// The first character the key types (whole UTF-8 character); none for a
// named key.
std::optional<std::string> key_character(const ui::Keystroke& key) {
    static constexpr std::string_view kNamed[] = {"enter", "return", "escape", "backspace", "delete", "tab"};
    for (std::string_view n : kNamed)
        if (key.key == n) return std::nullopt;
    if (!key.key_char || key.key_char->empty()) return std::nullopt;
    const std::string& s = *key.key_char;
    if (static_cast<unsigned char>(s[0]) < 0x20 || s[0] == 0x7f) return std::nullopt;
    size_t len = 1;
    while (len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) ++len;
    return s.substr(0, len);
}

bool vim_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool vim_ascii_digit(char c) { return c >= '0' && c <= '9'; }

void add_digit(VimState& s, unsigned d) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (!s.count) s.count = d;
    else s.count = *s.count > (kMax - d) / 10 ? kMax : *s.count * 10 + d;
}

// The typed count (1 without one, 0 counting as 1), cleared.
uint64_t take_count(VimState& s) {
    const uint64_t n = s.count.value_or(1);
    s.count.reset();
    return n == 0 ? 1 : n;
}

bool vim_editor_open(const DataTable& t) {
    return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point;
}

uint64_t last_visible_view_col(const DataTable& t) {
    return t.view.visible_cols.empty() ? 0 : t.view.visible_cols.size() - 1;
}

uint64_t last_visible_col(const DataTable& t) { return data_col_at(t.view, last_visible_view_col(t)); }

bool vim_filled(const DataTable& t, uint64_t row, uint64_t col) { return !t.cell_input_text(row, col).empty(); }

uint64_t last_filled_row_in_col(DataTable& t, uint64_t col) {
    // A Data View holds one window of its rows, the rows past it reading as
    // empty: its columns are asked of the source, as Ctrl+Down asks them.
    if (t.is_data_view()) {
        const uint64_t vc = nearest_display_position(t.view.visible_cols, col);
        const uint64_t last = nearest_display_position(t.view.visible_rows, last_data_row(t));
        const std::optional<uint64_t> row = t.last_filled_display_row(vc, last);
        return row ? data_row_at(t.view, *row) : 0;
    }
    for (uint64_t r = last_data_row(t) + 1; r-- > 0;)
        if (vim_filled(t, r, col)) return r;
    return 0;
}

uint64_t last_filled_col_in_row(DataTable& t, uint64_t row) {
    for (uint64_t c = std::min(last_data_col(t), vim::kColumnCap) + 1; c-- > 0;)
        if (vim_filled(t, row, c)) return c;
    return 0;
}

// "{" and "}": the first row whose cell differs in emptiness from the
// cursor's, else the sheet's first or last data row.
void move_by_block(DataTable& t, int step, bool extend) {
    const Cell at = cursor_of(t);
    const uint64_t last = last_data_row(t);
    bool empty = !vim_filled(t, at.row, at.col);
    // A Data View's column holds one window of its rows, the rows past it
    // reading as empty: the walk reads its source, the cursor's cell too
    // (the header row above the data stops an upward walk).
    if (t.column_read_from_source(at.col)) {
        const bool down = step > 0;
        const auto here = at.row == 0 ? platform::Result<std::optional<uint64_t>>(std::optional<uint64_t>(0))
                                      : t.source_row_with_flag(at.col, at.row, at.row, true);
        if (here) {
            empty = !here->has_value();
            if (down ? at.row >= last : at.row == 0) return go_to_row(t, down ? last : 0, extend);
            const auto found = down ? t.source_row_with_flag(at.col, at.row + 1, last, empty)
                                    : t.source_row_with_flag(at.col, at.row - 1, 1, empty);
            if (found) return go_to_row(t, found->value_or(down ? last : 0), extend);
            VX_LOG_WARN("datatable", "[vim] {}", found.message());
        } else {
            VX_LOG_WARN("datatable", "[vim] {}", here.message());
        }
    }
    uint64_t r = at.row;
    for (;;) {
        if (step > 0) {
            if (r >= last) {
                r = last;
                break;
            }
            ++r;
        } else {
            if (r == 0) break;
            --r;
        }
        if (vim_filled(t, r, at.col) == empty) break;
    }
    go_to_row(t, r, extend);
}

// Whether the cursor stood still (cell and display position).
struct CursorMark {
    std::optional<Cell> cell;
    uint64_t vr, vc;
    explicit CursorMark(const DataTable& t)
        : cell(t.view.cursor), vr(t.view.cursor_view_row), vc(t.view.cursor_view_col) {}
    bool same(const DataTable& t) const {
        return cell == t.view.cursor && vr == t.view.cursor_view_row && vc == t.view.cursor_view_col;
    }
};

void apply_motion(DataTable& t, VimMotion m, uint64_t n, bool extend) {
    auto steps = [&](auto step, uint64_t limit) {
        n = std::min(n, limit);
        for (uint64_t i = 0; i < n; ++i) {
            const CursorMark before(t);
            step();
            if (before.same(t)) break;
        }
    };
    const uint64_t row_limit = t.navigation_rows();
    const uint64_t col_limit = t.view.visible_cols.size() + 27;
    switch (m) {
    case VimMotion::Left: steps([&] { t.move_cursor(0, -1, extend); }, col_limit); break;
    case VimMotion::Right: steps([&] { t.move_cursor(0, 1, extend); }, col_limit); break;
    case VimMotion::Up: steps([&] { t.move_cursor(-1, 0, extend); }, row_limit); break;
    case VimMotion::Down: steps([&] { t.move_cursor(1, 0, extend); }, row_limit); break;
    case VimMotion::WordForward:
    case VimMotion::WordEnd: steps([&] { t.jump_to_edge(0, 1, extend); }, col_limit); break;
    case VimMotion::WordBack: steps([&] { t.jump_to_edge(0, -1, extend); }, col_limit); break;
    case VimMotion::RowStart: t.set_cursor_display(t.view.cursor_view_row, 0, extend); break;
    case VimMotion::RowEnd: {
        const Cell at = cursor_of(t);
        place_cursor_at(t, Cell{at.row, last_filled_col_in_row(t, at.row)}, extend);
        break;
    }
    case VimMotion::FirstFilled: {
        const Cell at = cursor_of(t);
        uint64_t target = 0;
        const uint64_t cols = std::min<uint64_t>(t.view.visible_cols.size(), vim::kColumnCap + 1);
        for (uint64_t vc = 0; vc < cols; ++vc)
            if (vim_filled(t, at.row, data_col_at(t.view, vc))) {
                target = vc;
                break;
            }
        t.set_cursor_display(t.view.cursor_view_row, target, extend);
        break;
    }
    case VimMotion::LastRow: go_to_row(t, last_data_row(t), extend); break;
    case VimMotion::BlockDown: move_by_block(t, 1, extend); break;
    case VimMotion::BlockUp: move_by_block(t, -1, extend); break;
    case VimMotion::None: break;
    }
    scroll(t);
}

const char* operator_name(VimOperator op) {
    switch (op) {
    case VimOperator::Delete: return "Delete";
    case VimOperator::Change: return "Change";
    case VimOperator::Yank: return "Yank";
    }
    return "Yank";
}

// Whether a block of rows by cols cells is more than one yank can take, as
// one copy (each cell's text held twice over, in the register and on the
// clipboard; a block far to the right would exhaust the memory); the user
// is told, the message starting with the operator's name.
bool too_many_cells(DataTable& t, uint64_t rows, uint64_t cols, std::string_view operation) {
    if (cols <= kMaxCopiedCells && rows <= kMaxCopiedCells / cols) return false;
    t.host().request(SheetRequest{sheet_request::Notify{
        fmt::format("{}: the range holds {} rows by {} columns, more than the {} cells one yank can take; select "
                    "fewer",
                    operation, rows, cols, kMaxCopiedCells),
        true}});
    return true;
}

// Runs `read` with the rows r0..r1 readable through the cells: a Data
// View's rows past its loaded window are read from its source for the
// call. False, the user told, when they cannot be read.
bool with_rows_loaded(DataTable& t, uint64_t r0, uint64_t r1, std::string_view operation,
                      const std::function<void()>& read) {
    const std::optional<std::string> failed = read_with_rows_loaded(t, r0, r1, read);
    if (!failed) return true;
    t.host().request(SheetRequest{sheet_request::Notify{
        fmt::format("{}: reading the rows from the data failed: {}", operation, *failed), true}});
    return false;
}

// The register form of a rectangle: cells by tabs, rows by line feeds,
// each cell's input text. The rows are readable (with_rows_loaded).
std::string block_text(DataTable& t, uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
    std::string out;
    if (r1 < r0) return out;
    for (uint64_t r = r0; r <= r1; ++r) {
        if (r > r0) out += '\n';
        for (uint64_t c = c0; c <= c1; ++c) {
            if (c > c0) out += '\t';
            out += t.cell_input_text(r, c);
        }
    }
    return out;
}

// The register form of a rectangle; none, the user told, when it holds more
// cells than one yank can take or its rows cannot be read.
std::optional<std::string> range_text(DataTable& t, uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1,
                                      std::string_view operation) {
    if (r1 < r0) return std::string();
    if (too_many_cells(t, r1 - r0 + 1, c1 - c0 + 1, operation)) return std::nullopt;
    std::string text;
    if (!with_rows_loaded(t, r0, r1, operation, [&] { text = block_text(t, r0, c0, r1, c1); })) return std::nullopt;
    return text;
}

void write_clipboard_text(DataTable& t, const std::string& text) {
    ui::ClipboardItem item;
    item.text = text;
    t.host().write_clipboard(item);
}

// Selects the rectangle and clears it as Delete does, recalculated.
void clear_rect(DataTable& t, Cell a, Cell b) {
    t.view.extra_ranges.clear();
    place_cursor_at(t, a, false);
    place_cursor_at(t, b, true);
    const std::vector<Cell> cells = t.clear_selected_ranges();
    t.recalc_after_change(cells, false);
}

// `clearing`: the command cleared cells before opening the editor (a
// change operator); the clearing and the edit then undo as one change.
void enter_insert(DataTable& t, VimState& s, bool clearing = false) {
    if (!vim_editor_open(t)) return;
    s.mode = VimMode::Insert;
    s.vim_insert = true;
    s.change_steps = clearing ? std::optional<size_t>(s.key_steps) : std::nullopt;
    t.keys.vim_insert_from_normal = true;
}

void open_editor(DataTable& t, Cell cell, std::optional<std::string> text) {
    t.begin_edit(cell.row, cell.col, std::move(text), false, false);
}

// Opens the editor on the cell with the text and commits it at once; the
// cursor stays on the cell.
void write_through_editor(DataTable& t, Cell cell, const std::string& text) {
    open_editor(t, cell, text);
    if (vim_editor_open(t)) commit_edit(t);
    if (!vim_editor_open(t)) place_cursor_at(t, cell, false);
}

void operator_block(DataTable& t, VimState& s, VimOperator op, Cell a, Cell b) {
    // A read-only sheet refuses a delete or change as a whole: the cursor,
    // the registers and the clipboard stay as they were.
    if (op != VimOperator::Yank && t.refuse_read_only()) return;
    const Cell tl{std::min(a.row, b.row), std::min(a.col, b.col)};
    const Cell br{std::max(a.row, b.row), std::max(a.col, b.col)};
    // Nothing is cleared when the text could not be kept.
    const std::optional<std::string> text = range_text(t, tl.row, tl.col, br.row, br.col, operator_name(op));
    if (!text) return;
    s.store_yank(*text);
    write_clipboard_text(t, *text);
    if (op != VimOperator::Yank) clear_rect(t, tl, br);
    place_cursor_at(t, tl, false);
    if (op == VimOperator::Change) {
        open_editor(t, tl, std::string());
        enter_insert(t, s, true);
    }
}

void operator_rows(DataTable& t, VimState& s, VimOperator op, uint64_t a, uint64_t b) {
    if (op != VimOperator::Yank && t.refuse_read_only()) return;
    const uint64_t first = std::min(a, b), last = std::max(a, b);
    const uint64_t cap = std::min(last_data_col(t), vim::kColumnCap);
    const char* name = operator_name(op);
    // The rows' text, from column A to the last one they use; nothing is
    // deleted or cleared when it could not be kept.
    if (too_many_cells(t, last - first + 1, 1, name)) return;
    std::optional<std::string> text;
    const bool read = with_rows_loaded(t, first, last, name, [&] {
        uint64_t width = 0;
        for (uint64_t r = first; r <= last; ++r)
            for (uint64_t c = cap + 1; c-- > width + 1;)
                if (vim_filled(t, r, c)) {
                    width = c;
                    break;
                }
        if (!too_many_cells(t, last - first + 1, width + 1, name)) text = block_text(t, first, 0, last, width);
    });
    if (!read || !text) return;
    s.store_yank(*text);
    write_clipboard_text(t, *text);
    switch (op) {
    case VimOperator::Yank: place_cursor_at(t, Cell{first, cursor_of(t).col}, false); break;
    case VimOperator::Change:
        clear_rect(t, Cell{first, 0}, Cell{last, last_visible_col(t)});
        place_cursor_at(t, Cell{first, 0}, false);
        open_editor(t, Cell{first, 0}, std::string());
        enter_insert(t, s, true);
        break;
    case VimOperator::Delete:
        // The rows the motion names alone, not the ranges added before.
        t.view.extra_ranges.clear();
        place_cursor_at(t, Cell{first, 0}, false);
        place_cursor_at(t, Cell{last, 0}, true);
        t.delete_selection_rows();
        t.view.selection_anchor.reset();
        s.last_change = make_change(LastChange::Kind::DeleteRows, last - first + 1);
        break;
    }
}

void operator_motion(DataTable& t, VimState& s, VimOperator op, VimMotion motion, uint64_t n) {
    if (op != VimOperator::Yank && t.refuse_read_only()) return;
    const Cell p = cursor_of(t);
    apply_motion(t, motion, n, false);
    Cell q = cursor_of(t);
    // "$" runs from the cursor to the row's end: where the cells right of
    // the cursor are empty the motion lands left of it (on the last filled
    // cell, or column A), and "d$", "c$" and the repeat of "D" or "C" then
    // act on the cursor cell alone, as "D" does, never on the cells before
    // it.
    if (motion == VimMotion::RowEnd && q.col < p.col) q = p;
    if (op != VimOperator::Yank) s.last_change = make_change(LastChange::Kind::OperatorMotion, n, motion, op);
    if (vim_motion_is_row_wise(motion)) operator_rows(t, s, op, std::min(p.row, q.row), std::max(p.row, q.row));
    else operator_block(t, s, op, p, q);
}

// "x" and Delete: n cells from the cursor, never past the last visible
// column unless the cursor is already there.
void clear_cells(DataTable& t, VimState& s, uint64_t n) {
    if (t.refuse_read_only()) return;
    const Cell at = cursor_of(t);
    const uint64_t last = std::min(std::max(last_visible_col(t), at.col), vim_sat_add(at.col, n - 1));
    const std::optional<std::string> text = range_text(t, at.row, at.col, at.row, last, "Delete");
    if (!text) return;
    s.store_yank(*text);
    clear_rect(t, at, Cell{at.row, last});
    place_cursor_at(t, at, false);
}

void to_row_end(DataTable& t, VimState& s, VimOperator op) {
    const Cell at = cursor_of(t);
    const uint64_t end = last_filled_col_in_row(t, at.row);
    s.last_change = make_change(LastChange::Kind::OperatorMotion, 1, VimMotion::RowEnd, op);
    operator_block(t, s, op, at, Cell{at.row, std::max(end, at.col)});
}

void rows_from_cursor(DataTable& t, VimState& s, VimOperator op, uint64_t n) {
    const uint64_t first = cursor_of(t).row;
    operator_rows(t, s, op, first, run_end(t, first, n));
}

void open_row(DataTable& t, VimState& s, bool below) {
    // Refused as a whole on a read-only sheet: the cursor stays where it
    // was, no editor opens on the row that would have moved down.
    if (t.refuse_read_only()) return;
    if (below) t.move_cursor(1, 0, false);
    t.insert_row_above();
    scroll(t);
    open_editor(t, cursor_of(t), std::string());
    enter_insert(t, s);
}

// What a put pastes: the selected register's text, or without one the
// unnamed register's; when that is empty, the system clipboard's. A
// register's text is plain text; so is the system clipboard's unless it
// holds this sheet's own current copy, whose snapshot then comes along as
// with Ctrl+V. Plain text never takes the last copy's origin or styles:
// they belong to other cells. An empty text: nothing to put.
ui::ClipboardItem put_source(DataTable& t, const VimState& s) {
    ui::ClipboardItem item;
    if (s.selected_register) {
        if (auto it = s.named_registers.find(*s.selected_register); it != s.named_registers.end())
            item.text = it->second;
    } else {
        item.text = s.unnamed_register;
    }
    if (item.text.empty())
        if (const std::optional<ui::ClipboardItem> clip = t.host().read_clipboard()) {
            if (is_internal_paste(t, *clip)) item = *clip;
            else item.text = clip->text;
        }
    return item;
}

void put_item(DataTable& t, const ui::ClipboardItem& item) {
    if (item.text.empty()) return;
    std::optional<ClipboardSetAside> aside = paste_html(t, item);
    const std::vector<Cell> cells = t.paste_text(item.text, item.html.has_value());
    t.recalc_after_change(cells, false);
    restore_clipboard_styles(t, std::move(aside));
    scroll(t);
}

void put(DataTable& t, VimState& s) { put_item(t, put_source(t, s)); }

void delete_rows_at_cursor(DataTable& t, uint64_t n) {
    const uint64_t row = cursor_of(t).row;
    t.view.extra_ranges.clear();
    place_cursor_at(t, Cell{row, 0}, false);
    place_cursor_at(t, Cell{run_end(t, row, n), 0}, true);
    t.delete_selection_rows();
    t.view.selection_anchor.reset();
}

void repeat_last_change(DataTable& t, VimState& s) {
    const LastChange change = s.last_change;
    switch (change.kind) {
    case LastChange::Kind::None: break;
    case LastChange::Kind::ClearCells: clear_cells(t, s, std::max<uint64_t>(change.count, 1)); break;
    case LastChange::Kind::DeleteRows: delete_rows_at_cursor(t, change.count); break;
    case LastChange::Kind::Put: put(t, s); break;
    case LastChange::Kind::ReplaceChar:
    case LastChange::Kind::InsertText: write_through_editor(t, cursor_of(t), change.text); break;
    case LastChange::Kind::OperatorMotion: operator_motion(t, s, change.op, change.motion, change.count); break;
    }
}

void enter_visual(DataTable& t, VimState& s, VimMode mode) {
    const Cell at = cursor_of(t);
    place_cursor_at(t, at, false);
    t.view.selection_anchor = at;
    s.mode = mode;
    if (mode == VimMode::VisualLine) {
        t.view.selection_anchor = Cell{at.row, 0};
        t.set_cursor_display(t.view.cursor_view_row, last_visible_view_col(t), true);
    }
    scroll(t);
}

// VisualLine: the selection spans whole visible rows, column 0 at the
// upper end.
void widen_visual_line(DataTable& t) {
    if (!t.view.cursor || !t.view.selection_anchor) return;
    const bool above = t.view.cursor->row < t.view.selection_anchor->row;
    t.view.selection_anchor->col = above ? last_visible_col(t) : 0;
    t.set_cursor_display(t.view.cursor_view_row, above ? 0 : last_visible_view_col(t), true);
}

void leave_visual(DataTable& t, VimState& s) {
    s.reset();
    t.view.selection_anchor.reset();
}

// The selection rectangle, anchor to cursor, grown over the merges it cuts.
sheetcore::CellRect visual_rect(const DataTable& t) {
    const Cell c = cursor_of(t);
    const Cell a = t.view.selection_anchor.value_or(c);
    const sheetcore::CellRect r{std::min(a.row, c.row), std::min(a.col, c.col), std::max(a.row, c.row),
                                std::max(a.col, c.col)};
    return t.format.merges->expand_to_merges(r);
}

void visual_operator(DataTable& t, VimState& s, VimOperator op) {
    if (!t.view.cursor) {
        s.reset();
        return;
    }
    const sheetcore::CellRect r = visual_rect(t);
    if (s.mode == VimMode::VisualLine) operator_rows(t, s, op, r.row0, r.row1);
    else operator_block(t, s, op, Cell{r.row0, r.col0}, Cell{r.row1, r.col1});
    // A change that opened the editor goes on in Insert mode; one refused
    // (a read-only sheet, a block too large) leaves visual mode.
    if (op == VimOperator::Change && vim_editor_open(t)) return;
    leave_visual(t, s);
}

bool handle(DataTable& t, VimState& s, const ui::Keystroke& key);

void play_macro(DataTable& t, VimState& s, char reg) {
    const uint64_t n = take_count(s);
    if (s.replay_depth == 0) s.replayed_keys = 0;
    for (uint64_t i = 0; i < n && s.replayed_keys < kVimReplayBudget; ++i) {
        const auto it = s.macros.find(reg);
        if (it == s.macros.end()) return;
        s.last_played = reg;
        if (s.replay_depth >= kVimMaxReplayDepth) return;
        ++s.replay_depth;
        const bool was_replaying = std::exchange(s.replaying, true);
        // Macros change only when a recording ends, which never happens
        // during playback: the list stays put.
        for (const ui::Keystroke& k : it->second) {
            if (s.replayed_keys >= kVimReplayBudget) break;
            ++s.replayed_keys;
            handle(t, s, k);
        }
        s.replaying = was_replaying;
        --s.replay_depth;
    }
}

// Normal mode, a prefix other than None and Operator waiting.
void resolve_prefix(DataTable& t, VimState& s, const std::optional<std::string>& ch) {
    const Kind kind = std::exchange(s.pending, VimPending{}).kind;
    if (!ch) {
        if (kind == Kind::G || kind == Kind::Replace || kind == Kind::Play || kind == Kind::Z) s.count.reset();
        if (kind == Kind::Z) scroll(t);
        return;
    }
    const char c = ch->size() == 1 ? (*ch)[0] : 0;
    const bool reg_char = vim_ascii_letter(c) || vim_ascii_digit(c);
    switch (kind) {
    case Kind::G:
        if (c == '?') t.host().request(sheet_request::ToggleVimHelp{});
        else if (c == 'g') {
            if (s.count) go_to_row(t, *s.count == 0 ? 0 : *s.count - 1, false);
            else t.jump_to_edge(-1, 0, false);
            scroll(t);
        }
        s.count.reset();
        break;
    case Kind::Replace:
        s.count.reset();
        write_through_editor(t, cursor_of(t), *ch);
        s.last_change = make_change(LastChange::Kind::ReplaceChar);
        s.last_change.text = *ch;
        break;
    case Kind::SetMark:
        if (vim_ascii_letter(c)) s.marks[c] = cursor_of(t);
        break;
    case Kind::JumpMark:
        if (auto it = s.marks.find(c); c != 0 && it != s.marks.end()) {
            place_cursor_at(t, it->second, false);
            scroll(t);
        }
        break;
    case Kind::Register:
        if (reg_char) s.selected_register = c;
        break;
    case Kind::Record:
        if (reg_char) s.recording = std::pair<char, std::vector<ui::Keystroke>>{c, {}};
        break;
    case Kind::Play:
        if (c == '@') {
            if (s.last_played) play_macro(t, s, *s.last_played);
        } else if (reg_char) play_macro(t, s, c);
        break;
    case Kind::Z:
        s.count.reset();
        scroll(t);
        break;
    case Kind::None:
    case Kind::Operator: break;
    }
}

// The second key of an operator.
void operator_key(DataTable& t, VimState& s, const ui::Keystroke& key, const std::optional<std::string>& ch) {
    const VimOperator op = s.pending.op;
    const char c = ch && ch->size() == 1 ? (*ch)[0] : 0;
    // Digits after the operator feed the same count (2d3w: 23).
    if (vim_ascii_digit(c) && (c != '0' || s.count)) {
        add_digit(s, static_cast<unsigned>(c - '0'));
        return;
    }
    s.pending = VimPending{};
    const uint64_t n = take_count(s);
    VimMotion motion = VimMotion::None;
    if (!ch) motion = vim_motion_for_key(key.key);
    else if ((op == VimOperator::Delete && c == 'd') || (op == VimOperator::Change && c == 'c') ||
             (op == VimOperator::Yank && c == 'y')) {
        const uint64_t first = cursor_of(t).row;
        operator_rows(t, s, op, first, run_end(t, first, n));
        return;
    } else motion = vim_motion_for_char(c);
    if (motion != VimMotion::None) operator_motion(t, s, op, motion, n);
}

bool normal_key(DataTable& t, VimState& s, const ui::Keystroke& key, const std::optional<std::string>& ch) {
    if (s.pending.kind == Kind::Operator) {
        operator_key(t, s, key, ch);
        return true;
    }
    if (!ch) {
        const std::string& k = key.key;
        if (k == "escape") {
            s.pending = VimPending{};
            s.count.reset();
            s.selected_register.reset();
            t.view.selection_anchor.reset();
            t.clear_copy_marquee();
            return true;
        }
        if (k == "enter" || k == "return") {
            apply_motion(t, VimMotion::Down, take_count(s), false);
            return true;
        }
        if (k == "backspace") {
            apply_motion(t, VimMotion::Left, take_count(s), false);
            return true;
        }
        if (k == "delete") {
            clear_cells(t, s, take_count(s));
            return true;
        }
        return false;
    }
    const char c = ch->size() == 1 ? (*ch)[0] : 0;
    if (vim_ascii_digit(c) && (c != '0' || s.count)) {
        add_digit(s, static_cast<unsigned>(c - '0'));
        return true;
    }
    if (const VimMotion m = vim_motion_for_char(c); m != VimMotion::None) {
        const bool counted = s.count.has_value();
        const uint64_t n = take_count(s);
        if (m == VimMotion::LastRow) {
            const uint64_t row = counted ? n - 1 : last_filled_row_in_col(t, cursor_of(t).col);
            go_to_row(t, row, false);
            scroll(t);
        } else apply_motion(t, m, n, false);
        return true;
    }
    auto pend = [&](Kind kind, VimOperator op = VimOperator::Delete) { s.pending = VimPending{kind, op}; };
    switch (c) {
    case '"': pend(Kind::Register); break;
    case '\'':
    case '`': pend(Kind::JumpMark); break;
    case '@': pend(Kind::Play); break;
    case 'c': pend(Kind::Operator, VimOperator::Change); break;
    case 'd': pend(Kind::Operator, VimOperator::Delete); break;
    case 'y': pend(Kind::Operator, VimOperator::Yank); break;
    case 'g': pend(Kind::G); break;
    case 'm': pend(Kind::SetMark); break;
    case 'q': pend(Kind::Record); break;
    case 'r': pend(Kind::Replace); break;
    case 'z': pend(Kind::Z); break;
    case '*':
    case '#': vim::search_cursor_text(t, s, c == '*'); break;
    case '/':
    case '?':
    case ':':
        s.command_prefix = c;
        s.command_line = std::string();
        break;
    case '.':
        s.count.reset();
        repeat_last_change(t, s);
        break;
    case '=':
        open_editor(t, cursor_of(t), std::string("="));
        enter_insert(t, s);
        break;
    case 'A':
    case 'I':
    case 'a':
    case 'i':
        open_editor(t, cursor_of(t), std::nullopt);
        enter_insert(t, s);
        break;
    case 's':
        open_editor(t, cursor_of(t), std::string());
        enter_insert(t, s);
        break;
    case 'S': rows_from_cursor(t, s, VimOperator::Change, take_count(s)); break;
    case 'Y': rows_from_cursor(t, s, VimOperator::Yank, take_count(s)); break;
    case 'C': to_row_end(t, s, VimOperator::Change); break;
    case 'D': to_row_end(t, s, VimOperator::Delete); break;
    case 'x': {
        const uint64_t n = take_count(s);
        clear_cells(t, s, n);
        s.last_change = make_change(LastChange::Kind::ClearCells, n);
        break;
    }
    case 'p':
    case 'P':
        s.count.reset();
        put(t, s);
        s.last_change = make_change(LastChange::Kind::Put);
        break;
    case 'o':
    case 'O': open_row(t, s, c == 'o'); break;
    case 'u': t.undo(); break;
    case 'v': enter_visual(t, s, VimMode::Visual); break;
    case 'V': enter_visual(t, s, VimMode::VisualLine); break;
    case 'n':
    case 'N': vim::search_again(t, s, c == 'N'); break;
    default: s.count.reset(); break;
    }
    return true;
}

bool visual_key(DataTable& t, VimState& s, const ui::Keystroke& key, const std::optional<std::string>& ch) {
    const char c = ch && ch->size() == 1 ? (*ch)[0] : 0;
    switch (s.pending.kind) {
    case Kind::G:
        s.pending = VimPending{};
        if (c == 'g') {
            if (s.count) go_to_row(t, *s.count == 0 ? 0 : *s.count - 1, true);
            else t.jump_to_edge(-1, 0, true);
            if (s.mode == VimMode::VisualLine) widen_visual_line(t);
            scroll(t);
        }
        s.count.reset();
        return true;
    case Kind::Replace: {
        s.pending = VimPending{};
        if (!ch) return true;
        const sheetcore::CellRect r = visual_rect(t);
        // One committed edit per cell, one change for the undo.
        const size_t steps = t.history.undo_stack.size();
        for (uint64_t row = r.row0; row <= r.row1; ++row)
            for (uint64_t col = r.col0; col <= r.col1; ++col) {
                open_editor(t, Cell{row, col}, *ch);
                if (vim_editor_open(t)) commit_edit(t);
                // A rejected value keeps its editor open: the rest waits.
                if (vim_editor_open(t)) {
                    vim::join_steps_since(t, steps);
                    return true;
                }
            }
        vim::join_steps_since(t, steps);
        place_cursor_at(t, Cell{r.row0, r.col0}, false);
        leave_visual(t, s);
        return true;
    }
    case Kind::Register:
    case Kind::SetMark:
        resolve_prefix(t, s, ch);
        return true;
    default: s.pending = VimPending{}; break;
    }
    if (!ch) {
        if (key.key == "escape") {
            leave_visual(t, s);
            return true;
        }
        const VimMotion m = vim_motion_for_key(key.key);
        if (m == VimMotion::None) return false;
        apply_motion(t, m, take_count(s), true);
        if (s.mode == VimMode::VisualLine) widen_visual_line(t);
        return true;
    }
    if (vim_ascii_digit(c) && (c != '0' || s.count)) {
        add_digit(s, static_cast<unsigned>(c - '0'));
        return true;
    }
    if (const VimMotion m = vim_motion_for_char(c); m != VimMotion::None) {
        const bool counted = s.count.has_value();
        const uint64_t n = take_count(s);
        if (m == VimMotion::LastRow) {
            go_to_row(t, counted ? n - 1 : last_filled_row_in_col(t, cursor_of(t).col), true);
            scroll(t);
        } else apply_motion(t, m, n, true);
        if (s.mode == VimMode::VisualLine) widen_visual_line(t);
        return true;
    }
    switch (c) {
    case '"': s.pending = VimPending{Kind::Register}; break;
    case ':':
        s.command_prefix = ':';
        s.command_line = std::string();
        break;
    case 'V':
        if (s.mode == VimMode::VisualLine) leave_visual(t, s);
        else {
            s.mode = VimMode::VisualLine;
            widen_visual_line(t);
        }
        break;
    case 'v':
        if (s.mode == VimMode::Visual) leave_visual(t, s);
        else s.mode = VimMode::Visual;
        break;
    case 'c':
    case 's': visual_operator(t, s, VimOperator::Change); break;
    case 'd':
    case 'x': visual_operator(t, s, VimOperator::Delete); break;
    case 'y': visual_operator(t, s, VimOperator::Yank); break;
    case 'g': s.pending = VimPending{Kind::G}; break;
    case 'm': s.pending = VimPending{Kind::SetMark}; break;
    case 'r': s.pending = VimPending{Kind::Replace}; break;
    case 'o': {
        const Cell cur = cursor_of(t);
        const Cell anchor = t.view.selection_anchor.value_or(cur);
        t.view.selection_anchor = cur;
        place_cursor_at(t, anchor, true);
        scroll(t);
        break;
    }
    case 'p': {
        // With nothing to put the selection stays as it is: clearing it
        // would only delete.
        const ui::ClipboardItem item = put_source(t, s);
        if (t.view.cursor && !item.text.empty()) {
            const sheetcore::CellRect r = visual_rect(t);
            // The clearing and the put are one change for the undo.
            const size_t steps = t.history.undo_stack.size();
            clear_rect(t, Cell{r.row0, r.col0}, Cell{r.row1, r.col1});
            place_cursor_at(t, Cell{r.row0, r.col0}, false);
            put_item(t, item);
            vim::join_steps_since(t, steps);
        }
        leave_visual(t, s);
        break;
    }
    default: s.count.reset(); break;
    }
    return true;
}

bool handle(DataTable& t, VimState& s, const ui::Keystroke& key) {
    const ui::Modifiers& m = key.modifiers;
    if (m.control || m.alt || m.super) return false;
    const std::optional<std::string> ch = key_character(key);
    if (s.mode == VimMode::Insert && !vim_editor_open(t)) {
        // Closed by other means than Escape (Enter, a click): whatever
        // happened meanwhile stays apart.
        s.mode = VimMode::Normal;
        s.vim_insert = false;
        s.change_steps.reset();
        t.keys.vim_insert_from_normal = false;
    }
    if (s.mode != VimMode::Insert) s.key_steps = t.history.undo_stack.size();
    if (s.recording && !s.replaying) {
        if (s.mode == VimMode::Normal && ch == std::optional<std::string>("q") && s.pending.kind == Kind::None &&
            !s.count && !s.command_line) {
            s.macros[s.recording->first] = std::move(s.recording->second);
            s.recording.reset();
            return true;
        }
        s.recording->second.push_back(key);
    }
    if (s.command_line) {
        vim::command_line_key(t, s, key);
        return true;
    }
    switch (s.mode) {
    case VimMode::Insert: return false;
    case VimMode::Visual:
    case VimMode::VisualLine:
    case VimMode::VisualBlock: return visual_key(t, s, key, ch);
    case VimMode::Normal: break;
    }
    if (s.pending.kind != Kind::None && s.pending.kind != Kind::Operator) {
        resolve_prefix(t, s, ch);
        return true;
    }
    return normal_key(t, s, key, ch);
}

}  // namespace

namespace vim {

uint64_t last_data_row(DataTable& t) {
    const uint64_t rows = t.row_extent();
    return rows == 0 ? 0 : rows - 1;
}

uint64_t last_data_col(DataTable& t) {
    const uint64_t cols = t.col_extent();
    return cols == 0 ? 0 : cols - 1;
}

Cell cursor_of(const DataTable& t) { return t.view.cursor.value_or(Cell{}); }

void scroll(DataTable& t) { t.scroll_cursor_into_view(t.view.viewport_size[0]); }

// A hidden row or column answers the nearest shown one after it (before
// it when none follows), as the go-to box lands; its own number as a
// display position would name another, unrelated row or column.
void place_cursor_at(DataTable& t, Cell cell, bool extend) {
    const uint64_t vr = nearest_display_position(t.view.visible_rows, cell.row);
    const uint64_t vc = nearest_display_position(t.view.visible_cols, cell.col);
    t.set_cursor_display(vr, vc, extend);
}

void go_to_row(DataTable& t, uint64_t row, bool extend) {
    const uint64_t vr = nearest_display_position(t.view.visible_rows, row);
    t.set_cursor_display(vr, t.view.cursor_view_col, extend);
}

}  // namespace vim

std::string_view vim_mode_label(VimMode mode) {
    switch (mode) {
    case VimMode::Normal: return "NORMAL";
    case VimMode::Insert: return "INSERT";
    case VimMode::Visual: return "VISUAL";
    case VimMode::VisualLine: return "V-LINE";
    case VimMode::VisualBlock: return "V-BLOCK";
    }
    return "NORMAL";
}

VimMotion vim_motion_for_char(char c) {
    switch (c) {
    case 'h': return VimMotion::Left;
    case 'l': return VimMotion::Right;
    case 'k': return VimMotion::Up;
    case 'j': return VimMotion::Down;
    case 'w': return VimMotion::WordForward;
    case 'b': return VimMotion::WordBack;
    case 'e': return VimMotion::WordEnd;
    case '0': return VimMotion::RowStart;
    case '$': return VimMotion::RowEnd;
    case '^': return VimMotion::FirstFilled;
    case 'G': return VimMotion::LastRow;
    case '}': return VimMotion::BlockDown;
    case '{': return VimMotion::BlockUp;
    default: return VimMotion::None;
    }
}

VimMotion vim_motion_for_key(std::string_view key) {
    if (key == "left") return VimMotion::Left;
    if (key == "right") return VimMotion::Right;
    if (key == "up") return VimMotion::Up;
    if (key == "down") return VimMotion::Down;
    return VimMotion::None;
}

bool vim_motion_is_row_wise(VimMotion m) {
    return m == VimMotion::Up || m == VimMotion::Down || m == VimMotion::LastRow || m == VimMotion::BlockDown ||
           m == VimMotion::BlockUp;
}

void VimState::reset() {
    mode = VimMode::Normal;
    pending = VimPending{};
    count.reset();
    selected_register.reset();
    command_line.reset();
    vim_insert = false;
}

void VimState::store_yank(const std::string& text) {
    if (selected_register) named_registers[*std::exchange(selected_register, std::nullopt)] = text;
    unnamed_register = text;
}

bool GridVim::handle_key(DataTable& sheet, const ui::Keystroke& key) {
    const bool taken = handle(sheet, state_, key);
    sheet.frame.vim_command_prefix = state_.command_prefix;
    sheet.frame.vim_command_line = state_.command_line;
    return taken;
}

void GridVim::insert_finished(DataTable& sheet, const std::optional<std::string>& inserted) {
    if (state_.change_steps) vim::join_steps_since(sheet, *state_.change_steps);
    state_.change_steps.reset();
    state_.mode = VimMode::Normal;
    state_.vim_insert = false;
    if (inserted) {
        state_.last_change = make_change(LastChange::Kind::InsertText);
        state_.last_change.text = *inserted;
    }
}

VimMode vim_mode_of(const DataTable& sheet) {
    if (const auto* vim = dynamic_cast<const GridVim*>(sheet.keys.vim.get())) return vim->state().mode;
    return VimMode::Normal;
}

GridVim* install_grid_vim(DataTable& sheet) {
    if (!sheet.keys.vim) sheet.keys.vim = std::make_shared<GridVim>();
    return dynamic_cast<GridVim*>(sheet.keys.vim.get());
}

const std::vector<VimReferenceSection>& vim_reference() {
    static const std::vector<VimReferenceSection> table = {
        {"Motions",
         {{"h j k l", "Move left / down / up / right"},
          {"w  b", "Next / previous data-region edge"},
          {"e", "End of the data region (forward)"},
          {"0  $", "First column / last non-empty column of the row"},
          {"^", "First non-empty cell of the row"},
          {"gg  G", "First row / last data row"},
          {"{n}G", "Go to row n"},
          {"{  }", "Previous / next data boundary in the column"},
          {"Enter", "Move down one row"},
          {"Backspace", "Move left one cell"}}},
        {"Editing",
         {{"i a I A", "Edit the current cell"},
          {"=", "Start a formula (edit pre-seeded with =)"},
          {"o  O", "Insert a row below / above and edit it"},
          {"r{c}", "Replace the cell with a single character"},
          {"s", "Clear the cell and edit"},
          {"S  cc", "Clear the row and edit"},
          {"x", "Clear the cell (count-aware)"},
          {"Delete", "Clear the cell(s)"},
          {"dd", "Delete the row(s)"},
          {"D  C", "Delete / change to the end of the row"},
          {"p  P", "Paste at the cursor cell"},
          {"u", "Undo"},
          {".", "Repeat the last change"}}},
        {"Operators (+ a motion, or doubled)",
         {{"d{motion}", "Delete over the motion (dw, d$, d})"},
          {"y{motion}  yy  Y", "Yank over the motion / the row"},
          {"c{motion}  cc", "Change (clear, then edit)"},
          {"3dd  d5j", "Counts combine with operators"}}},
        {"Visual",
         {{"v", "Visual \u2014 grow a cell range with motions"},
          {"V", "Visual line \u2014 whole rows"},
          {"d  x", "Delete the selection"},
          {"y", "Yank the selection"},
          {"c  s", "Change the selection"},
          {"p", "Paste over the selection"},
          {"r{c}", "Replace every selected cell with c"},
          {"o", "Swap the two ends of the selection"},
          {"Esc", "Leave visual mode"}}},
        {"Registers & marks",
         {{"\"{a-z}", "Use a named register for the next yank/delete/paste"},
          {"m{a-z}", "Set a mark at the cursor"},
          {"`{a-z}  '{a-z}", "Jump to a mark"}}},
        {"Macros", {{"q{a-z}", "Record a macro (q again to stop)"}, {"@{a-z}  @@", "Play a macro / replay the last one"}}},
        {"Search & command line",
         {{"/pat   ?pat", "Search forward / backward for text"},
          {"n  N", "Next / previous match"},
          {"*  #", "Search for the cell under the cursor"},
          {":{n}   :$", "Go to row n / the last row"},
          {"g?", "Toggle this reference"}}},
        {"Notes",
         {{"Esc", "Clear a pending count / leave visual"},
          {"Ctrl / Cmd + key", "Platform shortcuts pass through (bold, copy, save, \u2026)"}}},
    };
    return table;
}

}  // namespace datatable
