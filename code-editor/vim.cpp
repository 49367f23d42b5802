/*
 * Turns keystrokes into vim-style edits of a code input. VimState::handle_key receives a window
 * key, keeps the macro and "." recordings and the undo group, and passes the key to
 * vim_handle_key, which picks the handler for the command line or the current mode. Handlers read
 * a copy of the text, compute byte offsets with the vim_ routines and write back through Ed. A
 * command spread over several keys waits in pending and count. Searches and command-line results
 * are left in search_request and ex_request for the owner.
 */
#include "code-editor/vim.h"

#include <algorithm>
#include <string_view>

#include "code-editor/vim_ex.h"
#include "code-editor/vim_text.h"
#include "platform/core/utf8.h"

namespace code_editor {

// Serves the comma, which repeats the last find the other way. The stored find is not changed by
// this, so a second comma goes in the same direction as the first.
FindKind reversed(FindKind k) {
    switch (k) {
        case FindKind::FindForward: return FindKind::FindBackward;
        case FindKind::FindBackward: return FindKind::FindForward;
        case FindKind::TillForward: return FindKind::TillBackward;
        case FindKind::TillBackward: return FindKind::TillForward;
    }
    return k;
}

// The text and the byte offset of the cursor are taken in one go, so the two belong together.
std::pair<std::string, size_t> vim_editor_snapshot(const ui::Entity<widgets::CodeInput>& input) {
    const widgets::CodeInput& c = input.read();
    return {c.text(), c.cursor()};
}

// Backspace and Delete remove a character, Enter keeps the line's
// indentation, Tab indents, the arrows move: what the input's bindings do.
std::optional<std::string_view> vim_insert_mode_action(const ui::Keystroke& k) {
    // Shift is let through here, so Shift with an arrow runs the plain arrow action; it makes a
    // difference for Tab alone.
    if (k.modifiers.control || k.modifiers.alt || k.modifiers.super) return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> kActions[] = {
        {"backspace", "input::Backspace"}, {"delete", "input::Delete"}, {"enter", "input::Enter"},
        {"return", "input::Enter"},        {"left", "input::Left"},     {"right", "input::Right"},
        {"up", "input::Up"},               {"down", "input::Down"},     {"home", "input::Home"},
        {"end", "input::End"},
    };
    // Tab stands outside the table because its action depends on Shift.
    if (k.key == "tab") return k.modifiers.shift ? "codeinput::Outdent" : "codeinput::Tab";
    for (const auto& [key, action] : kActions)
        if (k.key == key) return action;
    return std::nullopt;
}

// Typed text is tried first and the action table second. The result is false when the key gave
// neither, and then the input has not been touched.
bool vim_type_into_input(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key) {
    if (key.modifiers.super || key.modifiers.alt) return false;
    // A refused Super or Alt above keeps shortcuts from being typed as text.
    if (const std::optional<std::string> t = key.typed_text()) {
        app.update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.insert(*t, cx); });
        return true;
    }
    const std::optional<std::string_view> action = vim_insert_mode_action(key);
    if (!action) return false;
    app.update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.run_action(*action, cx); });
    return true;
}

namespace {

using widgets::CodeInput;
using CodeCx = ui::Context<CodeInput>;

// The code input as the commands see it: every read is a fresh copy, every
// change one replace.
struct Ed {
    // Both members are references, so an Ed must not outlive the call that made it.
    ui::App& app;
    const ui::Entity<CodeInput>& input;

    std::string text() const { return input.read().text(); }
    size_t cursor() const { return input.read().cursor(); }
    size_t size() const { return input.read().rope().size(); }
    // Replaces the bytes [a, b) with t; equal ends insert. The callers see to it that both lie on
    // character boundaries.
    void replace(size_t a, size_t b, std::string_view t) const {
        app.update(input, [&](CodeInput& c, CodeCx& cx) { c.replace_range({a, b}, t, cx); });
    }
    void set_cursor(size_t offset) const {
        app.update(input, [&](CodeInput& c, CodeCx& cx) {
            // The offset is held to the current size, so one computed before a deletion cannot
            // point past the end. It is not moved to a character boundary; callers do that with
            // vim_clamp_normal or on_boundary.
            const size_t o = std::min(offset, c.rope().size());
            c.select({o, o}, cx);
            c.restart_blink(cx);
            c.scroll_to_offset(o, cx);
            cx.notify();
        });
    }
    // Several replacements, given from the largest offset to the smallest,
    // in one update of the input.
    void replace_each(const std::vector<std::pair<std::pair<size_t, size_t>, std::string>>& edits) const {
        if (edits.empty()) return;
        app.update(input, [&](CodeInput& c, CodeCx& cx) {
            // The descending order is what keeps the offsets right: an edit at 16 leaves a range
            // at 11 where it was, while the reverse order would shift every later range by the
            // growth of the earlier one.
            for (const auto& [r, t] : edits) c.replace_range({r.first, r.second}, t, cx);
        });
    }
    // The selection [start, end) in the forward direction, its start in view.
    void select_forward(size_t start, size_t end) const {
        app.update(input, [&](CodeInput& c, CodeCx& cx) {
            const size_t n = c.rope().size();
            const size_t a = std::min(start, n);
            // The clamp needs its lower bound not above its upper one, which holds because a was
            // limited to n first. An end before the start gives an empty selection.
            c.select({a, std::clamp(end, a, n)}, cx);
            c.restart_blink(cx);
            c.scroll_to_offset(a, cx);
            cx.notify();
        });
    }
    void set_blocks(std::vector<ui::ByteRange> ranges) const {
        app.update(input, [&](CodeInput& c, CodeCx& cx) {
            // With nothing shown and nothing to show, the input is not notified, so leaving a mode
            // without highlights causes no redraw from here.
            if (ranges.empty() && c.block_highlights().empty()) return;
            c.set_block_highlights(std::move(ranges), cx);
            cx.notify();
        });
    }
};

bool is_visual(VimMode m) { return m == VimMode::Visual || m == VimMode::VisualLine || m == VimMode::VisualBlock; }

// Where a command starts: the cursor, or the head in the visual modes.
size_t origin_of(const VimState& s, const Ed& ed, std::string_view text) {
    // In the visual modes the input's own selection runs from the smaller end to past the larger
    // one, so its cursor does not tell which end is moving; visual_head does.
    return std::min(is_visual(s.mode) ? s.visual_head : ed.cursor(), text.size());
}

void visual_refresh(VimState& s, const Ed& ed);
void block_refresh(VimState& s, const Ed& ed);

// A motion's target: the cursor in Normal mode, the head (shown again) in
// the visual modes.
void move_to(VimState& s, const Ed& ed, size_t target) {
    // The target must already be a valid position for the mode, since nothing here clamps it to a
    // character.
    if (!is_visual(s.mode)) return ed.set_cursor(target);
    s.visual_head = target;
    if (s.mode == VimMode::VisualBlock) block_refresh(s, ed);
    else visual_refresh(s, ed);
}

// The first character of the typed text, or none for a key that types nothing. Handlers then
// compare the key's name instead, which is how Escape and the arrows are told from letters.
std::optional<char32_t> key_char(const ui::Keystroke& k) {
    const std::optional<std::string> t = k.typed_text();
    if (!t) return std::nullopt;
    return platform::decode_utf8(*t).first;
}

// Registers and macros are named by one ASCII letter or digit, so the later cast to char loses
// nothing.
bool is_ascii_alnum(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

std::string utf8_of(char32_t c) {
    std::string s;
    platform::append_utf8(s, c);
    return s;
}

// Reads and clears the count, with 1 for a missing one. A command that treats a missing count
// differently from 1, such as G, has to look at s.count before calling this.
uint64_t take_count(VimState& s) {
    const uint64_t n = s.count.value_or(1);
    s.count.reset();
    return n;
}

void extend_count(VimState& s, unsigned digit) {
    const uint64_t c = s.count.value_or(0);
    // Appends a decimal digit: 12 followed by 3 gives 123. The comparison is made before
    // multiplying, so the product cannot overflow, and a count that would pass kVimMaxCount stays
    // at it.
    s.count = c > (kVimMaxCount - digit) / 10 ? kVimMaxCount : c * 10 + digit;
    // Digits belong to the motion that follows, so they must not lose the column remembered by an
    // earlier j or k.
    s.keep_preferred_column = true;
}

// A stored offset brought onto a character boundary (the start of the
// character it falls in, an accent or skin tone going with its letter).
size_t on_boundary(std::string_view text, size_t p) {
    // Stepping back over continuation bytes finds the code point: in "aéxyz" offset 2 becomes 1.
    // The steps below then deal with characters made of several code points.
    p = std::min(p, text.size());
    while (p > 0 && p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    if (p == 0 || p >= text.size()) return p;
    // One character forward and one back lands on the start of the character around p. If that
    // lies after p, p is kept, so the result is not beyond the offset asked for.
    const size_t start = vim_prev_char(text, vim_next_char(text, p));
    return start <= p ? start : p;
}

// ---- Registers

void store_register(VimState& s, Register value) {
    // The exchange ends the register selection, so it serves one command. The value goes to the
    // named register, if one was chosen, and to the unnamed one as well; the copy has to come
    // before the move.
    if (const std::optional<char> r = std::exchange(s.selected_register, std::nullopt)) s.registers[*r] = value;
    s.unnamed_register = std::move(value);
}

Register read_register(VimState& s) {
    const std::optional<char> r = std::exchange(s.selected_register, std::nullopt);
    if (!r) return s.unnamed_register;
    const auto it = s.registers.find(*r);
    // A named register that was never filled reads as empty and does not fall back on the unnamed
    // one, so putting it over a Visual selection just deletes the selection.
    return it == s.registers.end() ? Register{} : it->second;
}

// ---- Motions that keep state

size_t motion_vertical(VimState& s, std::string_view text, size_t cursor, int64_t delta) {
    // The first vertical step notes its column and later ones aim for it. From column 5 through a
    // line of two characters, the next long line is entered at column 5 again. The flag stops the
    // key loop from clearing the column after this key.
    s.keep_preferred_column = true;
    if (!s.preferred_column) s.preferred_column = vim_column_of(text, cursor);
    return vim_motion_vertical_to(text, cursor, delta, *s.preferred_column);
}

// Lines that Ctrl-D, Ctrl-U, Ctrl-F and Ctrl-B move by, signed.
std::optional<int64_t> scroll_amount(std::string_view key, const CodeInput& input) {
    const size_t v = input.visible_row_count();
    // With fewer than three visible rows the amount is 2, so that its half is still one line. With
    // 30 rows Ctrl-D moves 15 lines and Ctrl-F 30.
    const int64_t a = v >= 3 ? static_cast<int64_t>(v) : 2;
    if (key == "d") return a / 2;
    if (key == "u") return -(a / 2);
    if (key == "f") return a;
    if (key == "b") return -a;
    return std::nullopt;
}

// ---- Operators

void apply_operator(VimState& s, const Ed& ed, Operator op, size_t start, size_t end) {
    const std::string text = ed.text();
    const size_t e = std::min(end, text.size());
    // Deleting or yanking nothing leaves the register as it was. Change goes on with an empty
    // range, because ci( on "()" must still enter Insert between the brackets.
    if (op != Operator::Change && start >= e) return;
    // Taking the minimum with e keeps the length e - b from wrapping when start lies beyond the
    // end.
    const size_t b = std::min({start, text.size(), e});
    store_register(s, Register{text.substr(b, e - b), false, false});
    switch (op) {
        case Operator::Delete: {
            ed.replace(b, e, "");
            // The clamp works on the text after the removal. Deleting the last characters of a
            // line leaves b at the line's end, and Normal mode moves it back onto a character.
            ed.set_cursor(vim_clamp_normal(ed.text(), b));
            break;
        }
        case Operator::Change:
            ed.replace(b, e, "");
            s.mode = VimMode::Insert;
            // Insert mode may stand after the last character, so this position is not clamped.
            ed.set_cursor(b);
            break;
        case Operator::Yank: ed.set_cursor(b); break;
    }
}

// The range [start, end) covers whole lines without the break after the last one. The register
// gets the same text and a linewise flag, and put adds the missing break.
void linewise_operator(VimState& s, const Ed& ed, Operator op, size_t start, size_t end) {
    const std::string text = ed.text();
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    store_register(s, Register{text.substr(start, end - start), true, false});
    switch (op) {
        case Operator::Change:
            // The break after the range stays, so an empty line remains to type in.
            ed.replace(start, end, "");
            s.mode = VimMode::Insert;
            ed.set_cursor(start);
            break;
        case Operator::Yank: ed.set_cursor(vim_first_non_blank(text, start)); break;
        case Operator::Delete: {
            // Delete also has to remove one line break. It takes the one after the range, or at
            // the end of the text the one before: in "a\nb\nc" the range 2 to 5 becomes 1 to 5 and
            // leaves "a".
            if (end < text.size()) ++end;
            else start = start <= 1 ? 0 : start - 1;
            ed.replace(start, end, "");
            const std::string after = ed.text();
            // After a removal at the end of the text, start is the end of the line before, so the
            // cursor goes to that line's first non-blank.
            ed.set_cursor(vim_clamp_normal(after, vim_first_non_blank(after, std::min(start, after.size()))));
            break;
        }
    }
}

void operator_lines(VimState& s, const Ed& ed, Operator op, uint64_t n) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t start = vim_line_start(text, cursor);
    size_t end = vim_line_end(text, cursor);
    // The loop adds the following lines one by one and stops at the last, so a count larger than
    // the lines left takes what there is.
    for (uint64_t i = 1; i < n && end < text.size(); ++i) end = vim_line_end(text, end + 1);
    linewise_operator(s, ed, op, start, end);
}

std::optional<std::pair<size_t, size_t>> operator_motion_range(std::string_view text, size_t cursor,
                                                               std::optional<char32_t> ch, std::string_view key,
                                                               uint64_t n) {
    // Motions may end on either side of the cursor. For ^ in "  ab" the range from offset 0 is 0
    // to 2 and from offset 3 it is 2 to 3.
    auto ordered = [](size_t a, size_t b) { return std::pair{std::min(a, b), std::max(a, b)}; };
    const char32_t c = ch.value_or(0);
    if (c == U'$') return ordered(cursor, vim_line_end(text, cursor));
    if (c == U'0') return ordered(vim_line_start(text, cursor), cursor);
    if (c == U'^') return ordered(cursor, vim_first_non_blank(text, cursor));
    if (c == U'b') return ordered(vim_motion_word_backward(text, cursor, n), cursor);
    // The motion stops on the last character of a word and the operator has to include it, so the
    // range ends one character further.
    if (c == U'e') return ordered(cursor, vim_next_char(text, vim_motion_word_end(text, cursor, n)));
    // The line's start and end are passed as limits, so an operator with h or l stays within the
    // line whatever the count.
    if (c == U'h' || (!ch && key == "left"))
        return ordered(vim_back_chars(text, cursor, n, vim_line_start(text, cursor)), cursor);
    if (c == U'l' || (!ch && key == "right"))
        return ordered(cursor, vim_forward_chars(text, cursor, n, vim_line_end(text, cursor)));
    if (c == U'w') return ordered(cursor, vim_word_forward_target(text, cursor, n));
    if (c == U'{') return ordered(vim_paragraph_backward(text, cursor, n), cursor);
    if (c == U'}') return ordered(cursor, vim_paragraph_forward(text, cursor, n));
    // No range means the key is no motion for an operator; the caller then drops the operator and
    // changes nothing.
    return std::nullopt;
}

void delete_chars(VimState& s, const Ed& ed, uint64_t n) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    // The limit at the line end keeps a large count from eating the line break. On an empty line f
    // equals the cursor, and nothing is stored or removed.
    const size_t f = vim_forward_chars(text, cursor, n, vim_line_end(text, cursor));
    if (cursor < f) apply_operator(s, ed, Operator::Delete, cursor, f);
}

// All joins are computed on one copy and made as one replacement: the
// joined line grows at its end, so each join's newline is the next one.
void join_lines(const Ed& ed, uint64_t n) {
    // The count is a number of lines, so J and 2J both make one join and 3J makes two.
    const uint64_t joins = std::max<uint64_t>(n, 2) - 1;
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t start = vim_line_end(text, cursor);
    if (start >= text.size()) return;
    // An empty line gets no space in front of what is joined to it. The flag stays set as long as
    // the joined pieces are empty too.
    bool line_empty = vim_line_empty(text, cursor);
    std::string joined;
    size_t p = start, last_join = 0;
    for (uint64_t j = 0; j < joins && p < text.size(); ++j) {
        // For "ab\n  cd\nef" and 3J, start is 2. The first round skips the break and two blanks
        // and appends " cd", the second appends " ef", which gives "ab cd ef".
        size_t m = p + 1;
        while (m < text.size() && (text[m] == ' ' || text[m] == '\t')) ++m;
        // Remembers where the last join begins within joined. In that example it is 3, so the
        // cursor ends at 2 + 3 = 5, on the space before ef.
        last_join = joined.size();
        if (!line_empty) joined += ' ';
        const size_t e = vim_line_end(text, m);
        joined.append(text, m, e - m);
        line_empty = line_empty && m == e;
        p = e;
    }
    // Up to here p is an offset in the old text, the end of the last line taken in, so this one
    // range covers all the joined lines.
    ed.replace(start, p, joined);
    ed.set_cursor(vim_clamp_normal(ed.text(), start + last_join));
}

void toggle_case(const Ed& ed, uint64_t n) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t e = vim_forward_chars(text, cursor, n, vim_line_end(text, cursor));
    if (cursor >= e) return;
    const std::string mapped = vim_map_case(std::string_view(text).substr(cursor, e - cursor), CaseMapping::Toggle);
    ed.replace(cursor, e, mapped);
    // The mapping can change the number of bytes, so the cursor moves on by the length of the
    // result and not by that of the source.
    ed.set_cursor(vim_clamp_normal(ed.text(), cursor + mapped.size()));
}

void open_line(VimState& s, const Ed& ed, bool above) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    // Above, the break goes in at the line start and the new empty line begins at p itself; below,
    // it goes in at the line end and the new line begins just after it.
    const size_t p = above ? vim_line_start(text, cursor) : vim_line_end(text, cursor);
    ed.replace(p, p, "\n");
    ed.set_cursor(above ? p : p + 1);
    s.mode = VimMode::Insert;
}

// The input puts the cursor back where the step began, which may be a line's
// end (after A or $x); Normal mode then keeps it on a character, so that p
// and x act on the line the cursor is on.
void undo(const Ed& ed, bool redo) {
    ed.app.update(ed.input, [&](CodeInput& c, CodeCx& cx) {
        if (redo) c.redo(cx);
        else c.undo(cx);
    });
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    // The caret is written back only if clamping moved it, so an undo that ends on a character
    // keeps the position the input chose.
    const size_t clamped = vim_clamp_normal(text, cursor);
    if (clamped != cursor) ed.set_cursor(clamped);
}

// ---- Put

void put(VimState& s, const Ed& ed, bool after) {
    // The register is read before the check for empty text, so a selected register is used up even
    // when nothing is put.
    const Register reg = read_register(s);
    // A linewise register with no text holds one empty line (yy or dd on an
    // empty line): it is put as that line.
    if (reg.text.empty() && !reg.linewise) return;
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    if (reg.blockwise) {
        // Columns are counted in characters. p puts the block after the cursor's character and P
        // at it, and the same column is used for every piece.
        const size_t w = vim_column_of(text, cursor) + (after ? 1 : 0);
        std::vector<std::pair<size_t, std::string>> inserts;
        std::string appended;  // pieces past the last line, in order
        size_t ls = vim_line_start(text, cursor);
        bool exists = true;
        // Splits the register at its breaks, one piece to a line going down from the cursor's
        // line. An empty piece counts as well, so the pieces after it stay on their lines.
        for (size_t p = 0, i = 0;; ++i) {
            const size_t nl = reg.text.find('\n', p);
            const std::string_view piece =
                std::string_view(reg.text).substr(p, nl == std::string::npos ? std::string::npos : nl - p);
            if (exists) {
                const size_t le = vim_line_end(text, ls);
                const size_t chars = vim_column_of(text, le);
                // A line that does not reach the column is filled up with spaces: "a" with column
                // 3 gets two before the piece.
                if (chars < w) inserts.emplace_back(le, std::string(w - chars, ' ').append(piece));
                else inserts.emplace_back(vim_offset_of_column(text, ls, w), std::string(piece));
                // After the last line of the text no start is left to advance to, so the remaining
                // pieces are collected as new lines.
                if (le < text.size()) ls = le + 1;
                else exists = false;
            } else {
                appended.append("\n").append(w, ' ').append(piece);
            }
            if (nl == std::string::npos) break;
            p = nl + 1;
        }
        // The appended lines go first (they lie past every other insertion),
        // then the others from the largest offset to the smallest.
        if (!appended.empty()) ed.replace(text.size(), text.size(), appended);
        std::stable_sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [at, t] : inserts) ed.replace(at, at, t);
        const std::string now = ed.text();
        // The insertions are at or after the start of the cursor's line, so that offset is still a
        // line start in the new text and the column can be looked up from it.
        const size_t start = vim_line_start(now, std::min(vim_line_start(text, cursor), now.size()));
        ed.set_cursor(vim_offset_of_column(now, start, w));
        return;
    }
    if (reg.linewise) {
        if (after) {
            const size_t e = vim_line_end(text, cursor);
            // The register holds no final break, so one is added in front. Done this way it also
            // works below a last line that has no break after it.
            ed.replace(e, e, "\n" + reg.text);
            ed.set_cursor(e + 1);
        } else {
            const size_t ls = vim_line_start(text, cursor);
            // Here the break follows the text and separates it from the line that was at ls.
            ed.replace(ls, ls, reg.text + "\n");
            ed.set_cursor(ls);
        }
        return;
    }
    const size_t q = after ? vim_next_char(text, cursor) : cursor;
    ed.replace(q, q, reg.text);
    const std::string now = ed.text();
    // The cursor goes on the last character put. q + size - 1 is its last byte, which on_boundary
    // moves to its start: é put at 1 has its last byte at 2 and the cursor at 1. The size is not
    // zero, since an empty register that is not linewise returned at the top.
    ed.set_cursor(vim_clamp_normal(now, on_boundary(now, q + reg.text.size() - 1)));
}

// ---- Finds, marks, single-character edits

void find_char(VimState& s, const Ed& ed, FindKind kind, char32_t c, uint64_t n, uint8_t op, bool repeat) {
    n = std::max<uint64_t>(n, 1);
    const std::string text = ed.text();
    const size_t origin = origin_of(s, ed, text);
    // A find is confined to the line of its origin. If fewer than n matches are there, target
    // stays empty and neither cursor nor text changes.
    const size_t ls = vim_line_start(text, origin), le = vim_line_end(text, origin);
    std::optional<size_t> target;
    if (kind == FindKind::FindForward || kind == FindKind::TillForward) {
        size_t p = vim_next_char(text, origin);
        // After t the cursor stands just before its match, and a repeat would find the same one.
        // In "x..x..x" tx stops at 2; the repeat skips the x at 3, finds the one at 6 and stops at
        // 5.
        if (repeat && kind == FindKind::TillForward && p < le && vim_char_at(text, p) == c) p = vim_next_char(text, p);
        uint64_t found = 0;
        for (; p < le; p = vim_next_char(text, p)) {
            if (vim_char_at(text, p) == c && ++found == n) {
                target = kind == FindKind::FindForward ? p : vim_prev_char(text, p);
                break;
            }
        }
    } else if (origin > ls) {
        // The branch condition, origin beyond the line start, makes sure there is a character
        // before it in the line.
        size_t p = vim_prev_char(text, origin);
        bool more = true;
        if (repeat && kind == FindKind::TillBackward && vim_char_at(text, p) == c) {
            // The match to be skipped is the line's first character, so nothing is left to search.
            if (p == ls) more = false;
            else p = vim_prev_char(text, p);
        }
        uint64_t found = 0;
        while (more) {
            if (vim_char_at(text, p) == c && ++found == n) {
                target = kind == FindKind::FindBackward ? p : vim_next_char(text, p);
                break;
            }
            // The first character has been tested by now; going on would leave the line and step
            // below its start.
            if (p == ls) break;
            p = vim_prev_char(text, p);
        }
    }
    if (!target) return;
    if (op == kNoOperator) {
        move_to(s, ed, vim_clamp_normal(text, *target));
        return;
    }
    const auto oper = static_cast<Operator>(op);
    // A forward operator includes the target character, a backward one leaves out the character at
    // the cursor. On "foo(bar)" df) from 4 removes "bar)", and dF( from 6 removes "(ba" and keeps
    // the r.
    if (kind == FindKind::FindForward || kind == FindKind::TillForward)
        apply_operator(s, ed, oper, origin, vim_next_char(text, *target));
    else
        apply_operator(s, ed, oper, *target, origin);
}

void goto_mark(VimState& s, const Ed& ed, char32_t c, bool linewise, uint8_t op) {
    std::optional<size_t> target;
    // Naming the quote itself means the place before the last jump. Other marks are keyed by char,
    // hence the ASCII test before the cast.
    if (c == U'\'' || c == U'`') target = s.last_jump;
    else if (c < 0x80)
        if (const auto it = s.marks.find(static_cast<char>(c)); it != s.marks.end()) target = it->second;
    if (!target) return;
    const std::string text = ed.text();
    const size_t origin = origin_of(s, ed, text);
    // Written after the target was read, so two quotes typed again and again alternate between two
    // places. An unknown mark has already returned and leaves this value alone.
    s.last_jump = origin;
    size_t t = on_boundary(text, *target);
    // With an operator the column does not matter, because the range is widened to whole lines
    // below.
    if (linewise && op == kNoOperator) t = vim_first_non_blank(text, t);
    if (op == kNoOperator) {
        move_to(s, ed, vim_clamp_normal(text, t));
        return;
    }
    const size_t lo = std::min(t, origin), hi = std::max(t, origin);
    // With the quote form both end lines belong to the range. With the backquote form the range is
    // by characters and leaves out the one at the larger offset.
    if (linewise) linewise_operator(s, ed, static_cast<Operator>(op), vim_line_start(text, lo), vim_line_end(text, hi));
    else apply_operator(s, ed, static_cast<Operator>(op), lo, hi);
}

void replace_char(const Ed& ed, char32_t c) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    // An empty line, or a cursor at the line end, has no character to replace; without this test
    // the line break would be overwritten.
    if (cursor >= vim_line_end(text, cursor)) return;
    ed.replace(cursor, vim_next_char(text, cursor), utf8_of(c));
    ed.set_cursor(cursor);
}

// The lines of [start, end) shifted; the cursor on the first non-blank of
// the first line.
void shift_region(const VimState& s, const Ed& ed, std::string_view text, size_t start, size_t end, bool outdent) {
    // The view refers to the caller's copy of the text, so it stays valid while the input is being
    // changed.
    ed.replace(start, end, vim_shifted_lines(text.substr(start, end - start), s.shift_width, outdent));
    const std::string now = ed.text();
    ed.set_cursor(vim_clamp_normal(now, vim_first_non_blank(now, std::min(start, now.size()))));
}

void shift_count_lines(const VimState& s, const Ed& ed, uint64_t n, bool outdent) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t start = vim_line_start(text, cursor);
    size_t end = vim_line_end(text, cursor);
    // As with dd, a count beyond the last line takes the lines that exist.
    for (uint64_t i = 1; i < n && end < text.size(); ++i) end = vim_line_end(text, end + 1);
    shift_region(s, ed, text, start, end, outdent);
}

// ---- Mode changes

void exit_insert(VimState& s, const Ed& ed) {
    s.mode = VimMode::Normal;
    s.pending.reset();
    s.count.reset();
    ed.app.update(ed.input, [](CodeInput& c, CodeCx& cx) {
        if (!c.block_highlights().empty()) c.set_block_highlights({}, cx);
    });
    const std::string text = ed.text();
    size_t cursor = std::min(ed.cursor(), text.size());
    // Insert mode stands between characters and Normal mode on one, so leaving steps back one
    // character but not over the line start. After typing xx the cursor goes from 2 to 1.
    if (cursor > vim_line_start(text, cursor)) cursor = vim_prev_char(text, cursor);
    ed.set_cursor(vim_clamp_normal(text, cursor));
}

void run_input_action(const Ed& ed, std::string_view action) {
    ed.app.update(ed.input, [&](CodeInput& c, CodeCx& cx) { c.run_action(action, cx); });
}

// Stands in for typing during a replay, when no window feeds the keys to the input. The cursor
// goes behind the text, so the next replayed character follows it.
void insert_text_at_cursor(const Ed& ed, std::string_view t) {
    const size_t at = std::min(ed.cursor(), ed.size());
    ed.replace(at, at, t);
    ed.set_cursor(at + t.size());
}

// ---- Macros

void play_macro(VimState& s, const Ed& ed, char32_t c, uint64_t n) {
    std::optional<char> reg;
    // A second @ means the macro played last; before any playback there is none and nothing
    // happens.
    if (c == U'@') reg = s.last_macro;
    else reg = static_cast<char>(c);
    if (!reg) return;
    // Every playback costs at least one unit of the budget, so a count
    // before an empty or depth-limited macro ends too.
    for (uint64_t i = 0; i < n && s.replayed_keys < kVimReplayBudget; ++i) {
        const auto it = s.macros.find(*reg);
        if (it == s.macros.end()) return;
        s.last_macro = *reg;
        // Playing a macro is not a change that "." repeats, even if it edits the text.
        s.change_repeatable = false;
        ++s.replayed_keys;
        // Playback goes through the same state, so it works on its own copy of the keys and not on
        // the map's entry.
        const std::vector<ui::Keystroke> keys = it->second;
        s.replay_keys(ed.app, ed.input, keys);
    }
}

// ---- The visual modes: showing the selection, entering and leaving

// The smaller and the larger of anchor and head, each within the text.
std::pair<size_t, size_t> visual_ends(const VimState& s, std::string_view text) {
    // The ends were stored earlier and the text may be shorter by now, so both are limited before
    // use.
    const size_t a = std::min(s.visual_anchor, text.size()), h = std::min(s.visual_head, text.size());
    return {std::min(a, h), std::max(a, h)};
}

// What a Visual or VisualLine selection covers: Visual from the smaller end
// to just after the character at the larger, VisualLine whole lines without
// the last line's break.
std::pair<size_t, size_t> visual_range(const VimState& s, std::string_view text) {
    const auto [lo, hi] = visual_ends(s, text);
    if (s.mode == VimMode::VisualLine) return {vim_line_start(text, lo), vim_line_end(text, hi)};
    // The larger end is a character that belongs to the selection. When it is a line break, the
    // break is covered too.
    return {lo, hi < text.size() ? vim_next_char(text, hi) : text.size()};
}

void visual_refresh(VimState& s, const Ed& ed) {
    const std::string text = ed.text();
    const auto [a, b] = visual_range(s, text);
    // The input is given a forward range even when the head lies before the anchor; which end
    // moves is known from the state alone.
    ed.select_forward(a, b);
}

// The offset of line `index`, or none past the last line.
std::optional<size_t> line_start_of_index(std::string_view text, size_t index) {
    // Lines are counted from 0. In "ab\n" index 1 gives 3, the empty line at the end of the text.
    size_t p = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t nl = text.find('\n', p);
        if (nl == std::string_view::npos) return std::nullopt;
        p = nl + 1;
    }
    return p;
}

// The rectangle of a block: line index, number of lines and two character columns, of which the
// right one is still inside.
struct BlockGeometry {
    size_t first_line = 0, line_count = 1, left_column = 0, right_column = 0;
};

BlockGeometry block_geometry(std::string_view text, size_t anchor, size_t head) {
    anchor = std::min(anchor, text.size());
    head = std::min(head, text.size());
    const size_t la = vim_line_index(text, anchor), lh = vim_line_index(text, head);
    const size_t ca = vim_column_of(text, anchor), ch = vim_column_of(text, head);
    // In "abcd\nabcd" with ends 1 and 7 the lines are 0 and 1 and the columns 1 and 2, so the
    // result is {0, 2, 1, 2} whichever end is the anchor.
    return {std::min(la, lh), (la > lh ? la - lh : lh - la) + 1, std::min(ca, ch), std::max(ca, ch)};
}

// One half-open range per block line, top to bottom; empty where the line
// has no character at the left column.
std::vector<std::pair<size_t, size_t>> block_ranges(std::string_view text, size_t anchor, size_t head, bool to_line_end) {
    const BlockGeometry g = block_geometry(text, anchor, head);
    std::vector<std::pair<size_t, size_t>> out;
    // The first line comes from an offset in this same text and so exists. The result therefore
    // holds at least one range, which the block commands rely on when they read front().
    std::optional<size_t> ls = line_start_of_index(text, g.first_line);
    for (size_t i = 0; i < g.line_count && ls; ++i) {
        const size_t le = vim_line_end(text, *ls);
        const size_t start = vim_offset_of_column(text, *ls, g.left_column);
        // The right column is inside the block, so the range ends at the column after it.
        const size_t end = to_line_end ? le : vim_offset_of_column(text, *ls, static_cast<uint64_t>(g.right_column) + 1);
        // For "abc\n\nabc" and column 1 the ranges are 1 to 2, 4 to 4 and 6 to 7. The empty one is
        // kept, so that entries match lines.
        out.emplace_back(start, std::max(start, end));
        ls = le < text.size() ? std::optional<size_t>(le + 1) : std::nullopt;
    }
    return out;
}

void block_refresh(VimState& s, const Ed& ed) {
    const std::string text = ed.text();
    std::vector<ui::ByteRange> shown;
    // Empty ranges have nothing to highlight and are left out of what is shown, though the
    // commands still get them from block_ranges.
    for (const auto& [a, b] : block_ranges(text, s.visual_anchor, s.visual_head, s.block_to_line_end))
        if (a < b) shown.push_back({a, b});
    ed.set_blocks(std::move(shown));
    ed.set_cursor(vim_clamp_normal(text, std::min(s.visual_head, text.size())));
}

void enter_visual(VimState& s, const Ed& ed, bool linewise) {
    const std::string text = ed.text();
    // A selection starts on a character, so that it covers one from the first moment; anchor and
    // head are equal until the head moves.
    const size_t p = vim_clamp_normal(text, std::min(ed.cursor(), text.size()));
    s.visual_anchor = s.visual_head = p;
    s.mode = linewise ? VimMode::VisualLine : VimMode::Visual;
    visual_refresh(s, ed);
}

void enter_visual_block(VimState& s, const Ed& ed) {
    const std::string text = ed.text();
    const size_t p = vim_clamp_normal(text, std::min(ed.cursor(), text.size()));
    s.visual_anchor = s.visual_head = p;
    s.mode = VimMode::VisualBlock;
    // A $ from an earlier block must not widen the new one.
    s.block_to_line_end = false;
    block_refresh(s, ed);
}

void exit_visual(VimState& s, const Ed& ed) {
    // Has to come before the mode is set to Normal, since gv restores the mode along with the two
    // ends.
    s.last_visual = std::tuple{s.visual_anchor, s.visual_head, s.mode};
    s.mode = VimMode::Normal;
    s.count.reset();
    const std::string text = ed.text();
    ed.set_cursor(vim_clamp_normal(text, std::min(s.visual_head, text.size())));
}

void block_exit(VimState& s, const Ed& ed) {
    s.last_visual = std::tuple{s.visual_anchor, s.visual_head, VimMode::VisualBlock};
    ed.set_blocks({});
    s.mode = VimMode::Normal;
    s.pending.reset();
    s.count.reset();
    s.block_to_line_end = false;
    const std::string text = ed.text();
    // The commands call this after editing, so the old head may lie beyond the text. Those that
    // want the cursor at the block's corner set it again afterwards.
    ed.set_cursor(vim_clamp_normal(text, std::min(s.visual_head, text.size())));
}

void enter_command_line(VimState& s, char prompt, std::string text = {}) {
    s.count.reset();
    s.pending.reset();
    // What is done through the command line does not become the change that "." repeats.
    s.change_repeatable = false;
    // An engaged command_line, even with empty text, is what sends the following keys to
    // command_line_key; the mode stays as it is meanwhile.
    s.command_line = std::move(text);
    s.command_prompt = prompt;
}

// gv: the last visual selection again, its ends on character boundaries
// (the text may have changed under them).
void reselect_visual(VimState& s, const Ed& ed) {
    // Without an earlier selection the mode must stay Normal, as there are no ends to restore.
    if (!s.last_visual) return;
    const std::string text = ed.text();
    const auto [anchor, head, mode] = *s.last_visual;
    s.visual_anchor = on_boundary(text, anchor);
    s.visual_head = on_boundary(text, head);
    s.mode = mode;
    if (mode == VimMode::VisualBlock) block_refresh(s, ed);
    else visual_refresh(s, ed);
}

// ---- Text objects

std::optional<std::pair<size_t, size_t>> quote_object(std::string_view text, size_t origin, char q, bool around) {
    const size_t ls = vim_line_start(text, origin), le = vim_line_end(text, origin);
    // Quotes are paired from the start of the line, first with second and third with fourth; a
    // single one left over forms no object.
    std::vector<size_t> quotes;
    for (size_t p = ls; p < le; ++p)
        if (text[p] == q) quotes.push_back(p);
    for (size_t i = 0; i + 1 < quotes.size(); i += 2) {
        const size_t open = quotes[i], close = quotes[i + 1];
        // The first pair that does not end before the cursor is taken, so a cursor between two
        // strings selects the one that follows.
        if (close < origin) continue;
        return around ? std::pair{open, close + 1} : std::pair{open + 1, close};
    }
    return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> bracket_object(std::string_view text, size_t origin, char open, char close,
                                                        bool around) {
    std::optional<size_t> opening;
    if (origin < text.size() && text[origin] == open) {
        opening = origin;
    } else {
        // Brackets are ASCII, so a byte scan never stops inside a character.
        size_t depth = 0;
        // The scan starts before the origin, so a closing bracket under the cursor is not counted
        // and its own pair is found.
        for (size_t p = origin; p-- > 0;) {
            if (text[p] == close) ++depth;
            else if (text[p] == open) {
                // At depth 0 this bracket encloses the cursor. From the c in "f(a, (b), c)" the
                // scan meets ) at 7, ( at 5, which cancels it, and then ( at 1, the one wanted.
                if (depth == 0) {
                    opening = p;
                    break;
                }
                --depth;
            }
        }
    }
    if (!opening) return std::nullopt;
    const std::optional<size_t> closing = vim_find_matching_close(text, *opening, static_cast<unsigned char>(open),
                                                                  static_cast<unsigned char>(close));
    if (!closing) return std::nullopt;
    return around ? std::pair{*opening, *closing + 1} : std::pair{*opening + 1, *closing};
}

std::optional<std::pair<size_t, size_t>> word_object(std::string_view text, size_t origin, bool around) {
    const size_t ls = vim_line_start(text, origin), le = vim_line_end(text, origin);
    // An empty line has no character whose class could be used, and its break does not count as a
    // word.
    if (ls == le) return std::nullopt;
    const size_t at = origin >= le ? vim_prev_char(text, le) : origin;
    const CharClass cls = vim_char_class(vim_char_at(text, at));
    size_t a = at, b = vim_next_char(text, at);
    while (a > ls && vim_char_class(vim_char_at(text, vim_prev_char(text, a))) == cls) a = vim_prev_char(text, a);
    while (b < le && vim_char_class(vim_char_at(text, b)) == cls) b = vim_next_char(text, b);
    // On blanks the object is the run of blanks itself, with nothing further to add around it.
    if (!around || cls == CharClass::Whitespace) return std::pair{a, b};
    size_t after = b;
    while (after < le && vim_char_class(vim_char_at(text, after)) == CharClass::Whitespace) after = vim_next_char(text, after);
    // The blanks after the word are preferred. In "foo bar" offset 0 gives 0 to 4; offset 6 has
    // none after it and takes the blank before, giving 3 to 7.
    if (after > b) return std::pair{a, after};
    size_t before = a;
    while (before > ls && vim_char_class(vim_char_at(text, vim_prev_char(text, before))) == CharClass::Whitespace)
        before = vim_prev_char(text, before);
    return std::pair{before, b};
}

void text_object(VimState& s, const Ed& ed, bool around, char32_t obj, uint8_t op) {
    const std::string text = ed.text();
    const size_t origin = origin_of(s, ed, text);
    std::optional<std::pair<size_t, size_t>> range;
    // The opening and the closing bracket name the same object, with b and B for round and curly
    // ones.
    switch (obj) {
        case U'"':
        case U'\'':
        case U'`': range = quote_object(text, origin, static_cast<char>(obj), around); break;
        case U'(':
        case U')':
        case U'b': range = bracket_object(text, origin, '(', ')', around); break;
        case U'<':
        case U'>': range = bracket_object(text, origin, '<', '>', around); break;
        case U'{':
        case U'}':
        case U'B': range = bracket_object(text, origin, '{', '}', around); break;
        case U'[':
        case U']': range = bracket_object(text, origin, '[', ']', around); break;
        case U'w': range = word_object(text, origin, around); break;
        default: break;
    }
    if (!range) return;
    // An empty range is passed on as well: apply_operator ignores it for delete and yank but
    // enters Insert for change.
    if (op != kNoOperator) return apply_operator(s, ed, static_cast<Operator>(op), range->first, range->second);
    // An empty object (inside "()" or a pair of quotes) has no character to
    // select: showing it would select the closing delimiter, which d or c
    // would then remove. The selection stays as it was.
    if (!is_visual(s.mode) || range->first >= range->second) return;
    s.visual_anchor = range->first;
    // The range ends after its last character while the head is on it: inside "(abc)" the range 1
    // to 4 gives anchor 1 and head 3.
    s.visual_head = std::min(vim_prev_char(text, range->second), text.size());
    if (s.mode == VimMode::VisualBlock) block_refresh(s, ed);
    else visual_refresh(s, ed);
}

// ---- The Normal-mode tables

void control_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    // A control key ends a half-typed command, and the count is dropped without being used.
    s.pending.reset();
    s.count.reset();
    // Starts a block from Normal mode and leaves one from VisualBlock; in Visual and VisualLine
    // the key does nothing.
    if (k.key == "v") {
        if (s.mode == VimMode::Normal) enter_visual_block(s, ed);
        else if (s.mode == VimMode::VisualBlock) block_exit(s, ed);
        return;
    }
    if (k.key == "r") {
        if (s.mode != VimMode::Normal) return;
        // Like undo, a redo changes the text but must not become the change for ".".
        s.change_repeatable = false;
        undo(ed, true);
        return;
    }
    const std::optional<int64_t> amount = scroll_amount(k.key, ed.input.read());
    if (!amount) return;
    const std::string text = ed.text();
    // In Normal mode this moves the cursor, in the visual modes the head, so scrolling extends a
    // selection.
    move_to(s, ed, motion_vertical(s, text, origin_of(s, ed, text), *amount));
}

void operator_key(VimState& s, const Ed& ed, Operator op, const ui::Keystroke& k, std::optional<char32_t> ch) {
    const auto opb = static_cast<uint8_t>(op);
    // A 0 is a digit after other digits and otherwise the motion to the line start, so d0 works
    // while d10w still reads as a count.
    if (ch && ((*ch >= U'1' && *ch <= U'9') || (*ch == U'0' && s.count))) {
        extend_count(s, static_cast<unsigned>(*ch - U'0'));
        // second_key has already cleared the pending key, so the operator must be armed again to
        // wait for its motion.
        s.pending = PendingKey{PendingTag::OperatorPending, opb, 0};
        return;
    }
    const char32_t c = ch.value_or(0);
    if (c == U'\'' || c == U'`') {
        // The two payload fields depend on the tag: for a mark a is the operator and b the
        // linewise flag. second_key reads them in the same order.
        s.pending = PendingKey{PendingTag::GotoMark, opb, static_cast<uint8_t>(c == U'\'' ? 1 : 0)};
        return;
    }
    if (c == U'f' || c == U'F' || c == U't' || c == U'T') {
        const FindKind kind = c == U'f' ? FindKind::FindForward
                              : c == U'F' ? FindKind::FindBackward
                              : c == U't' ? FindKind::TillForward
                                          : FindKind::TillBackward;
        // For a find the order is the kind first and the operator second.
        s.pending = PendingKey{PendingTag::FindChar, static_cast<uint8_t>(kind), opb};
        return;
    }
    if (c == U'i' || c == U'a') {
        s.pending = PendingKey{PendingTag::TextObject, opb, static_cast<uint8_t>(c == U'a' ? 1 : 0)};
        return;
    }
    // The count is used up only now; the branches above need another key and leave it in place for
    // that one.
    const uint64_t n = take_count(s);
    // Indexed by the operator's value, so the order must match the enum: Delete, Change, Yank. The
    // doubled key, as in dd, means whole lines.
    static constexpr char32_t kOwn[] = {U'd', U'c', U'y'};
    if (c == kOwn[opb]) {
        operator_lines(s, ed, op, n);
        return;
    }
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    if (c == U'%') {
        // Both brackets are included, whichever of them the cursor is on.
        if (const std::optional<size_t> m = vim_match_bracket(text, cursor))
            apply_operator(s, ed, op, std::min(*m, cursor), vim_next_char(text, std::max(*m, cursor)));
        return;
    }
    if (c == U';' || c == U',') {
        if (s.last_find)
            find_char(s, ed, c == U';' ? s.last_find->first : reversed(s.last_find->first), s.last_find->second, n, opb, true);
        return;
    }
    if (const auto range = operator_motion_range(text, cursor, ch, k.key, n)) apply_operator(s, ed, op, range->first, range->second);
}

void second_key(VimState& s, const Ed& ed, const ui::Keystroke& k, std::optional<char32_t> ch) {
    // Cleared before the key is handled, so that a handler can arm the next pending key without it
    // being wiped afterwards.
    const PendingKey p = *std::exchange(s.pending, std::nullopt);
    // Comes before the count is taken, because digits may still follow the operator.
    if (p.tag == PendingTag::OperatorPending) {
        operator_key(s, ed, static_cast<Operator>(p.a), k, ch);
        return;
    }
    // The count stays, so 3"ax still deletes three characters. A key that names no register just
    // ends the prefix.
    if (p.tag == PendingTag::SelectRegister) {
        if (ch && *ch < 0x80 && is_ascii_alnum(*ch)) s.selected_register = static_cast<char>(*ch);
        return;
    }
    const uint64_t n = take_count(s);
    // A key without text, such as Escape, cancels the command; its count is gone by now.
    if (!ch) return;
    const char32_t c = *ch;
    switch (p.tag) {
        case PendingTag::GPrefix:
            if (c == U'g') {
                const std::string text = ed.text();
                // Stored before the move, so that two quotes lead back here.
                s.last_jump = ed.cursor();
                ed.set_cursor(vim_clamp_normal(text, vim_line_first_non_blank(text, n)));
            }
            if (c == U'v') reselect_visual(s, ed);
            break;
        case PendingTag::ReplaceChar: replace_char(ed, c); break;
        case PendingTag::FindChar: {
            const auto kind = static_cast<FindKind>(p.a);
            // Stored before the search, so a find without a match can still be repeated elsewhere.
            s.last_find = {kind, c};
            find_char(s, ed, kind, c, n, p.b, false);
            break;
        }
        case PendingTag::IndentPending:
            // The second key must equal the first: >> shifts, >< does nothing.
            if (c == (p.a == 0 ? U'>' : U'<')) shift_count_lines(s, ed, n, p.a == 1);
            break;
        case PendingTag::SetMark:
            if (is_ascii_letter(c)) s.marks[static_cast<char>(c)] = std::min(ed.cursor(), ed.size());
            break;
        case PendingTag::GotoMark: goto_mark(s, ed, c, p.b == 1, p.a); break;
        case PendingTag::TextObject: text_object(s, ed, p.b == 1, c, p.a); break;
        case PendingTag::RecordMacro:
            // Recording begins with an empty list. handle_key tests for a recording before it
            // dispatches, so the keys that start one are not part of it.
            if (c < 0x80 && is_ascii_alnum(c)) s.recording = std::pair{static_cast<char>(c), std::vector<ui::Keystroke>{}};
            break;
        case PendingTag::PlayMacro:
            if (c == U'@' || (c < 0x80 && is_ascii_alnum(c))) play_macro(s, ed, c, n);
            break;
        case PendingTag::OperatorPending:
        case PendingTag::SelectRegister: break;
    }
}

// Arms the command that needs another key and leaves the count for it. The result tells whether
// the key was such a prefix; if not, normal_command gets it.
bool prefix_key(VimState& s, char32_t c) {
    auto set = [&](PendingTag t, uint8_t a = 0, uint8_t b = 0) {
        s.pending = PendingKey{t, a, b};
        return true;
    };
    switch (c) {
        case U'"': return set(PendingTag::SelectRegister);
        // Without an operator in front, finds and marks carry kNoOperator, which makes the shared
        // code move the cursor and edit nothing.
        case U'\'': return set(PendingTag::GotoMark, kNoOperator, 1);
        case U'`': return set(PendingTag::GotoMark, kNoOperator, 0);
        case U'>': return set(PendingTag::IndentPending, 0);
        case U'<': return set(PendingTag::IndentPending, 1);
        case U'@': return set(PendingTag::PlayMacro);
        case U'f': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::FindForward), kNoOperator);
        case U'F': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::FindBackward), kNoOperator);
        case U't': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::TillForward), kNoOperator);
        case U'T': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::TillBackward), kNoOperator);
        case U'd': return set(PendingTag::OperatorPending, static_cast<uint8_t>(Operator::Delete));
        case U'c': return set(PendingTag::OperatorPending, static_cast<uint8_t>(Operator::Change));
        case U'y': return set(PendingTag::OperatorPending, static_cast<uint8_t>(Operator::Yank));
        case U'g': return set(PendingTag::GPrefix);
        case U'm': return set(PendingTag::SetMark);
        case U'q': return set(PendingTag::RecordMacro);
        case U'r': return set(PendingTag::ReplaceChar);
        default: return false;
    }
}

void normal_command(VimState& s, const Ed& ed, const ui::Keystroke& k, std::optional<char32_t> ch) {
    // The key's name counts only when the key typed nothing, so a letter is matched by its
    // character and an arrow by its name.
    const std::string_view name = ch ? std::string_view() : std::string_view(k.key);
    const char32_t c = ch.value_or(0);
    // Must be read before take_count clears it: 1G goes to the first line, a bare G to the last.
    const bool has_count = s.count.has_value();
    const uint64_t n = take_count(s);
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    auto move = [&](size_t to) { ed.set_cursor(to); };

    if (c == U'h' || name == "left" || name == "backspace") return move(vim_motion_left(text, cursor, n));
    if (c == U'l' || name == "right") return move(vim_motion_right(text, cursor, n));
    if (c == U'j' || name == "down") return move(motion_vertical(s, text, cursor, static_cast<int64_t>(n)));
    if (c == U'k' || name == "up") return move(motion_vertical(s, text, cursor, -static_cast<int64_t>(n)));
    switch (c) {
        case U'w': return move(vim_motion_word_forward(text, cursor, n));
        case U'b': return move(vim_motion_word_backward(text, cursor, n));
        case U'e': return move(vim_motion_word_end(text, cursor, n));
        case U'0': return move(vim_line_start(text, cursor));
        case U'^': return move(vim_first_non_blank(text, cursor));
        case U'$': return move(vim_clamp_normal(text, vim_line_end(text, cursor)));
        case U'%':
            if (const std::optional<size_t> m = vim_match_bracket(text, cursor)) move(vim_clamp_normal(text, *m));
            return;
        case U'G':
            s.last_jump = cursor;
            return move(vim_clamp_normal(text, has_count ? vim_line_first_non_blank(text, n) : vim_last_line_first_non_blank(text)));
        case U'{': s.last_jump = cursor; return move(vim_paragraph_backward(text, cursor, n));
        case U'}': s.last_jump = cursor; return move(vim_clamp_normal(text, vim_paragraph_forward(text, cursor, n)));
        case U';':
            if (s.last_find) find_char(s, ed, s.last_find->first, s.last_find->second, n, kNoOperator, true);
            return;
        case U',':
            if (s.last_find) find_char(s, ed, reversed(s.last_find->first), s.last_find->second, n, kNoOperator, true);
            return;
        case U'i': s.mode = VimMode::Insert; return;
        case U'a': {
            // On an empty line q is already the line end and stays there; otherwise typing starts
            // after the character under the cursor.
            const size_t q = vim_clamp_normal(text, cursor);
            s.mode = VimMode::Insert;
            return move(q < vim_line_end(text, q) ? vim_next_char(text, q) : q);
        }
        case U'I': s.mode = VimMode::Insert; return move(vim_first_non_blank(text, cursor));
        case U'A': s.mode = VimMode::Insert; return move(vim_line_end(text, cursor));
        case U'o': return open_line(s, ed, false);
        case U'O': return open_line(s, ed, true);
        case U'x': return delete_chars(s, ed, n);
        case U's':
            // On an empty line the range is empty, yet the change still goes ahead and enters
            // Insert.
            return apply_operator(s, ed, Operator::Change, cursor, vim_forward_chars(text, cursor, n, vim_line_end(text, cursor)));
        case U'C': return apply_operator(s, ed, Operator::Change, cursor, vim_line_end(text, cursor));
        case U'D': return apply_operator(s, ed, Operator::Delete, cursor, vim_line_end(text, cursor));
        case U'J': return join_lines(ed, n);
        case U'~': return toggle_case(ed, n);
        // An undo alters the text, so without this flag "." would take the u as the last change.
        case U'u': s.change_repeatable = false; return undo(ed, false);
        case U'p': return put(s, ed, true);
        case U'P': return put(s, ed, false);
        case U'v': return enter_visual(s, ed, false);
        case U'V': return enter_visual(s, ed, true);
        case U'/':
        case U'?':
            // Without the command line the owner's search opens.
            if (s.command_line_enabled) enter_command_line(s, static_cast<char>(c));
            else s.search_request = SearchRequest{};
            return;
        case U':':
            if (s.command_line_enabled) enter_command_line(s, ':');
            return;
        case U'n': s.search_request = SearchRequest{SearchRequest::Kind::FindNext, {}, true}; return;
        case U'N': s.search_request = SearchRequest{SearchRequest::Kind::FindPrevious, {}, false}; return;
        case U'*':
        case U'#':
            // Without a word under or after the cursor no request is made and any earlier one is
            // left as it is.
            if (std::optional<std::string> w = vim_word_under_cursor(text, cursor))
                s.search_request = SearchRequest{SearchRequest::Kind::SearchWord, std::move(*w), c == U'*'};
            return;
        default: return;
    }
}

bool normal_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    if (k.modifiers.control) {
        control_key(s, ed, k);
        s.selected_register.reset();
        return true;
    }
    const std::optional<char32_t> ch = key_char(k);
    if (s.pending) {
        // Read before second_key clears the pending key: after "a the register just chosen has to
        // survive for the next command.
        const bool selecting = s.pending->tag == PendingTag::SelectRegister;
        second_key(s, ed, k, ch);
        // A command that ends here without storing or reading (d Escape, a
        // find that fails, m, >>) drops the register selection, so that the
        // next yank does not overwrite that register.
        if (!selecting && !s.pending) s.selected_register.reset();
        return true;
    }
    if (ch && ((*ch >= U'1' && *ch <= U'9') || (*ch == U'0' && s.count))) {
        extend_count(s, static_cast<unsigned>(*ch - U'0'));
        return true;
    }
    // Ordered after the digits and before the commands, so a count typed first is still there when
    // the prefix's second key arrives.
    if (ch && prefix_key(s, *ch)) return true;
    normal_command(s, ed, k, ch);
    s.selected_register.reset();
    // The key counts as handled even when it meant nothing, which keeps stray letters from being
    // typed into the text in Normal mode.
    return true;
}

// ---- Visual and VisualLine commands

void visual_operator(VimState& s, const Ed& ed, Operator op) {
    s.last_visual = std::tuple{s.visual_anchor, s.visual_head, s.mode};
    const std::string text = ed.text();
    const VimMode mode = s.mode;
    // The range depends on the mode, so it is computed before the mode is reset.
    const auto [a, b] = visual_range(s, text);
    // Set before the operator runs, because a change then sets Insert, which a later reset would
    // undo.
    s.mode = VimMode::Normal;
    s.pending.reset();
    s.count.reset();
    if (mode == VimMode::VisualLine) linewise_operator(s, ed, op, a, b);
    else if (op == Operator::Yank && a >= b) ed.set_cursor(a);
    else apply_operator(s, ed, op, a, b);
}

// Ends the mode without storing the selection. Put, case mapping and r rely on this and leave gv
// with the earlier selection; shift and join store theirs before calling it.
void visual_done(VimState& s) {
    s.mode = VimMode::Normal;
    s.pending.reset();
    s.count.reset();
}

void visual_put(VimState& s, const Ed& ed) {
    const Register reg = read_register(s);
    const std::string text = ed.text();
    const auto [a, b] = visual_range(s, text);
    // The replaced text goes into no register, so the same text can be put over several selections
    // in turn.
    ed.replace(a, b, reg.text);
    visual_done(s);
    const std::string now = ed.text();
    size_t at = a;
    // Guards the subtraction for an empty register, where the put amounts to a deletion and the
    // cursor stays at its start.
    if (!reg.text.empty()) at = on_boundary(now, a + reg.text.size() - 1);
    ed.set_cursor(vim_clamp_normal(now, at));
}

void visual_change_case(VimState& s, const Ed& ed, CaseMapping mapping) {
    const std::string text = ed.text();
    const auto [a, b] = visual_range(s, text);
    ed.replace(a, b, vim_map_case(std::string_view(text).substr(a, b - a), mapping));
    visual_done(s);
    // The mapped text may have another length, but its start has not moved.
    ed.set_cursor(vim_clamp_normal(ed.text(), a));
}

// Every character of [a, b) but the line breaks becomes `c`.
std::string replaced_chars(std::string_view text, size_t a, size_t b, char32_t c) {
    const std::string ch = utf8_of(c);
    std::string out;
    // One c for one character, not for one byte, so an é becomes a single replacement.
    for (size_t p = a; p < b; p = vim_next_char(text, p)) out += text[p] == '\n' ? std::string("\n") : ch;
    return out;
}

void visual_replace(VimState& s, const Ed& ed, char32_t c) {
    const std::string text = ed.text();
    const auto [a, b] = visual_range(s, text);
    ed.replace(a, b, replaced_chars(text, a, b, c));
    visual_done(s);
    ed.set_cursor(vim_clamp_normal(ed.text(), a));
}

void visual_shift(VimState& s, const Ed& ed, bool outdent) {
    const std::string text = ed.text();
    const auto [lo, hi] = visual_ends(s, text);
    s.last_visual = std::tuple{s.visual_anchor, s.visual_head, s.mode};
    visual_done(s);
    // The shift works on whole lines, from the first selected line to the last, even if the
    // selection begins or ends inside them.
    shift_region(s, ed, text, vim_line_start(text, lo), vim_line_end(text, hi), outdent);
}

void visual_join(VimState& s, const Ed& ed) {
    const std::string text = ed.text();
    const auto [lo, hi] = visual_ends(s, text);
    // At least two lines, so J with a selection inside one line joins it with the next one.
    const uint64_t lines = std::max<uint64_t>(vim_line_index(text, hi) - vim_line_index(text, lo) + 1, 2);
    s.last_visual = std::tuple{s.visual_anchor, s.visual_head, s.mode};
    visual_done(s);
    // join_lines works from the cursor, so it has to stand on the first selected line.
    ed.set_cursor(vim_line_start(text, lo));
    join_lines(ed, lines);
}

// The motions of the visual modes, on the head: the target, or none for a
// key that is no motion (or a % without a bracket).
std::optional<std::optional<size_t>> head_motion(VimState& s, std::string_view text, size_t h, const ui::Keystroke& k,
                                                 std::optional<char32_t> ch, uint64_t n, bool has_count) {
    // The result has two levels: the outer one is empty when the key is no motion and the caller
    // should look further, the inner one when it is a motion without a target.
    const std::string_view name = ch ? std::string_view() : std::string_view(k.key);
    const char32_t c = ch.value_or(0);
    if (c == U'h' || name == "left") return vim_motion_left(text, h, n);
    if (c == U'l' || name == "right") return vim_motion_right(text, h, n);
    if (c == U'j' || name == "down") return motion_vertical(s, text, h, static_cast<int64_t>(n));
    if (c == U'k' || name == "up") return motion_vertical(s, text, h, -static_cast<int64_t>(n));
    switch (c) {
        case U'w': return vim_motion_word_forward(text, h, n);
        case U'b': return vim_motion_word_backward(text, h, n);
        case U'e': return vim_motion_word_end(text, h, n);
        case U'0': return vim_line_start(text, h);
        case U'^': return vim_first_non_blank(text, h);
        case U'$': return vim_clamp_normal(text, vim_line_end(text, h));
        case U'%': {
            const std::optional<size_t> m = vim_match_bracket(text, h);
            // Handled but without a target, so the key ends here and the selection stays.
            if (!m) return std::optional<size_t>();
            return vim_clamp_normal(text, *m);
        }
        case U'G':
            return vim_clamp_normal(text, has_count ? vim_line_first_non_blank(text, n) : vim_last_line_first_non_blank(text));
        case U'{': return vim_paragraph_backward(text, h, n);
        case U'}': return vim_paragraph_forward(text, h, n);
        default: return std::nullopt;
    }
}

void visual_second_key(VimState& s, const Ed& ed, std::optional<char32_t> ch) {
    const PendingKey p = *std::exchange(s.pending, std::nullopt);
    // The register waits for the operator that follows, so the mode, the selection and the count
    // are kept.
    if (p.tag == PendingTag::SelectRegister) {
        if (ch && *ch < 0x80 && is_ascii_alnum(*ch)) s.selected_register = static_cast<char>(*ch);
        return;
    }
    const uint64_t n = take_count(s);
    if (!ch) return;
    const char32_t c = *ch;
    const std::string text = ed.text();
    switch (p.tag) {
        case PendingTag::GPrefix:
            if (c == U'g') move_to(s, ed, vim_clamp_normal(text, vim_line_first_non_blank(text, n)));
            break;
        case PendingTag::ReplaceChar:
            if (s.mode == VimMode::VisualBlock) {
                const auto ranges = block_ranges(text, s.visual_anchor, s.visual_head, s.block_to_line_end);
                std::vector<std::pair<std::pair<size_t, size_t>, std::string>> edits;
                // Walks from the bottom line up, the order replace_each needs, since the new
                // character may have another byte length than the old ones.
                for (size_t i = ranges.size(); i-- > 0;)
                    if (ranges[i].first < ranges[i].second)
                        edits.push_back({ranges[i], replaced_chars(text, ranges[i].first, ranges[i].second, c)});
                ed.replace_each(edits);
                block_exit(s, ed);
                const std::string now = ed.text();
                // The first range lies before every other edit, so its start is still right in the
                // new text.
                ed.set_cursor(vim_clamp_normal(now, std::min(ranges.front().first, now.size())));
            } else {
                visual_replace(s, ed, c);
            }
            break;
        case PendingTag::FindChar: {
            const auto kind = static_cast<FindKind>(p.a);
            s.last_find = {kind, c};
            find_char(s, ed, kind, c, n, kNoOperator, false);
            break;
        }
        case PendingTag::SetMark:
            // The mark is taken from the head, as the input's cursor does not show which end is
            // moving.
            if (is_ascii_letter(c)) s.marks[static_cast<char>(c)] = std::min(s.visual_head, text.size());
            break;
        // No operator is waiting in the visual modes; the jump moves the head and so extends the
        // selection.
        case PendingTag::GotoMark: goto_mark(s, ed, c, p.b == 1, kNoOperator); break;
        case PendingTag::TextObject: text_object(s, ed, p.b == 1, c, kNoOperator); break;
        default: break;
    }
}

bool visual_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    if (k.modifiers.control) {
        control_key(s, ed, k);
        return true;
    }
    const std::optional<char32_t> ch = key_char(k);
    if (s.pending) {
        visual_second_key(s, ed, ch);
        return true;
    }
    if (ch && ((*ch >= U'1' && *ch <= U'9') || (*ch == U'0' && s.count))) {
        extend_count(s, static_cast<unsigned>(*ch - U'0'));
        return true;
    }
    const char32_t c = ch.value_or(0);
    auto set = [&](PendingTag t, uint8_t a = 0, uint8_t b = 0) { s.pending = PendingKey{t, a, b}; };
    switch (c) {
        case U'g': return set(PendingTag::GPrefix), true;
        case U'"': return set(PendingTag::SelectRegister), true;
        case U'm': return set(PendingTag::SetMark), true;
        case U'\'': return set(PendingTag::GotoMark, kNoOperator, 1), true;
        case U'`': return set(PendingTag::GotoMark, kNoOperator, 0), true;
        case U'f': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::FindForward), kNoOperator), true;
        case U'F': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::FindBackward), kNoOperator), true;
        case U't': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::TillForward), kNoOperator), true;
        case U'T': return set(PendingTag::FindChar, static_cast<uint8_t>(FindKind::TillBackward), kNoOperator), true;
        // Here i and a begin a text object, where Normal mode would enter Insert.
        case U'i': return set(PendingTag::TextObject, kNoOperator, 0), true;
        case U'a': return set(PendingTag::TextObject, kNoOperator, 1), true;
        case U'r': return set(PendingTag::ReplaceChar), true;
        default: break;
    }
    const bool has_count = s.count.has_value();
    const uint64_t n = take_count(s);
    const std::string text = ed.text();
    const size_t h = std::min(s.visual_head, text.size());
    // Motions are tried first. A motion key without a target, such as % away from a bracket, is
    // still used up and does not reach the commands below.
    if (const auto target = head_motion(s, text, h, k, ch, n, has_count)) {
        if (*target) move_to(s, ed, **target);
        return true;
    }
    if (!ch && k.key == "escape") {
        exit_visual(s, ed);
        return true;
    }
    switch (c) {
        case U':':
            if (s.command_line_enabled) {
                // The order matters: leaving stores the selection, and the prefilled range '<,'>
                // is resolved from that stored one when the line runs.
                exit_visual(s, ed);
                enter_command_line(s, ':', "'<,'>");
            }
            break;
        case U';':
            if (s.last_find) find_char(s, ed, s.last_find->first, s.last_find->second, n, kNoOperator, true);
            break;
        case U',':
            if (s.last_find) find_char(s, ed, reversed(s.last_find->first), s.last_find->second, n, kNoOperator, true);
            break;
        case U'o':
            // The same characters stay selected; what changes is the end that later motions move.
            std::swap(s.visual_anchor, s.visual_head);
            visual_refresh(s, ed);
            break;
        case U'v':
        case U'V': {
            const VimMode want = c == U'v' ? VimMode::Visual : VimMode::VisualLine;
            // The key of the current mode leaves it, the other one changes the mode and keeps both
            // ends.
            if (s.mode == want) exit_visual(s, ed);
            else {
                s.mode = want;
                visual_refresh(s, ed);
            }
            break;
        }
        case U'd':
        case U'x': visual_operator(s, ed, Operator::Delete); break;
        case U'c':
        case U's': visual_operator(s, ed, Operator::Change); break;
        case U'y': visual_operator(s, ed, Operator::Yank); break;
        case U'p': visual_put(s, ed); break;
        case U'~': visual_change_case(s, ed, CaseMapping::Toggle); break;
        case U'u': visual_change_case(s, ed, CaseMapping::Lower); break;
        case U'U': visual_change_case(s, ed, CaseMapping::Upper); break;
        case U'>': visual_shift(s, ed, false); break;
        case U'<': visual_shift(s, ed, true); break;
        case U'J': visual_join(s, ed); break;
        default: break;
    }
    return true;
}

// ---- VisualBlock commands

// The non-empty ranges removed, from the last to the first.
void delete_ranges(const Ed& ed, const std::vector<std::pair<size_t, size_t>>& ranges) {
    std::vector<std::pair<std::pair<size_t, size_t>, std::string>> edits;
    // Collected from the bottom up for replace_each, leaving out the lines that the block does not
    // reach.
    for (size_t i = ranges.size(); i-- > 0;)
        if (ranges[i].first < ranges[i].second) edits.push_back({ranges[i], {}});
    ed.replace_each(edits);
}

void block_delete_or_yank(VimState& s, const Ed& ed, bool yank) {
    const std::string text = ed.text();
    const auto ranges = block_ranges(text, s.visual_anchor, s.visual_head, s.block_to_line_end);
    std::string joined;
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The pieces are joined by breaks, empty ones too, so put can place them line by line.
        // "abc\n\nabc" at column 1 yields "b\n\nb".
        if (i) joined += '\n';
        joined.append(text, ranges[i].first, ranges[i].second - ranges[i].first);
    }
    store_register(s, Register{std::move(joined), false, true});
    // Uses the offsets computed before; storing in the register has not touched the text.
    if (!yank) delete_ranges(ed, ranges);
    block_exit(s, ed);
    const std::string now = ed.text();
    ed.set_cursor(vim_clamp_normal(now, std::min(ranges.front().first, now.size())));
}

void block_change_case(VimState& s, const Ed& ed, CaseMapping mapping) {
    const std::string text = ed.text();
    const auto ranges = block_ranges(text, s.visual_anchor, s.visual_head, s.block_to_line_end);
    std::vector<std::pair<std::pair<size_t, size_t>, std::string>> edits;
    for (size_t i = ranges.size(); i-- > 0;) {
        const auto [a, b] = ranges[i];
        // Ranges are mapped separately, so one that grows, as ß does to SS, pushes the rest of its
        // own line and not the columns of the others.
        if (a < b) edits.push_back({ranges[i], vim_map_case(std::string_view(text).substr(a, b - a), mapping)});
    }
    ed.replace_each(edits);
    block_exit(s, ed);
    const std::string now = ed.text();
    ed.set_cursor(vim_clamp_normal(now, std::min(ranges.front().first, now.size())));
}

void start_block_insert(VimState& s, const Ed& ed, const BlockInsert& bi) {
    // The description stays in the state while the user types on the first line, and Escape hands
    // it to replay_block_insert.
    s.block_insert = bi;
    ed.set_blocks({});
    s.block_to_line_end = false;
    s.mode = VimMode::Insert;
    s.pending.reset();
    s.count.reset();
    ed.set_cursor(bi.start);
}

void block_change(VimState& s, const Ed& ed) {
    const std::string text = ed.text();
    const BlockGeometry g = block_geometry(text, s.visual_anchor, s.visual_head);
    const auto ranges = block_ranges(text, s.visual_anchor, s.visual_head, s.block_to_line_end);
    delete_ranges(ed, ranges);
    const std::string now = ed.text();
    // The deletion shortened the lines but removed no line break, so the line's index still holds
    // while its offsets are computed anew.
    const size_t ls = line_start_of_index(now, g.first_line).value_or(now.size());
    start_block_insert(s, ed, {g.first_line, g.line_count, g.left_column, vim_offset_of_column(now, ls, g.left_column), 0});
}

void block_insert(VimState& s, const Ed& ed, bool append) {
    const std::string text = ed.text();
    const BlockGeometry g = block_geometry(text, s.visual_anchor, s.visual_head);
    // Appending starts one past the right column, which itself belongs to the block.
    const size_t column = append ? g.right_column + 1 : g.left_column;
    const size_t ls = line_start_of_index(text, g.first_line).value_or(text.size());
    // After $ there is no common column; kind 1 tells the replay to append at the end of each
    // line.
    if (append && s.block_to_line_end)
        return start_block_insert(s, ed, {g.first_line, g.line_count, column, vim_line_end(text, ls), 1});
    start_block_insert(s, ed, {g.first_line, g.line_count, column, vim_offset_of_column(text, ls, column), 0});
}

// Escape after a block insert: what was typed on the first line goes onto
// the block's other lines, from the last line up.
void replay_block_insert(VimState& s, const Ed& ed) {
    // Taken out of the state at once, so that the early returns below also end the block insert.
    const BlockInsert bi = *std::exchange(s.block_insert, std::nullopt);
    const std::string text = ed.text();
    const size_t cursor = ed.cursor();
    // There is nothing to repeat if the cursor did not get past the start or the block has one
    // line.
    if (!(bi.start < cursor && cursor <= text.size()) || bi.line_count < 2) return;
    const std::string typed = text.substr(bi.start, cursor - bi.start);
    if (typed.find('\n') != std::string::npos) return;
    std::vector<size_t> at;
    // Begins with the block's second line, as the first already holds the typed text.
    std::optional<size_t> ls = line_start_of_index(text, bi.first_line + 1);
    for (size_t i = 1; i < bi.line_count && ls; ++i) {
        // Kind 1 accepts a line of any length. With a column the line must have at least that many
        // characters, so shorter ones are skipped and not filled up.
        const size_t le = vim_line_end(text, *ls);
        if (bi.kind == 1) at.push_back(le);
        else if (vim_column_of(text, le) >= bi.column) at.push_back(vim_offset_of_column(text, *ls, bi.column));
        ls = le < text.size() ? std::optional<size_t>(le + 1) : std::nullopt;
    }
    // For "abXYcd\na\nabcd\nabcd" with column 2, the line "a" is skipped and the places are 11 and
    // 16. They are reversed to 16 and 11, so the first insertion does not shift the second.
    std::sort(at.rbegin(), at.rend());
    // Every insertion lies after the cursor, which stays where typing ended.
    std::vector<std::pair<std::pair<size_t, size_t>, std::string>> edits;
    for (const size_t p : at) edits.push_back({{p, p}, typed});
    ed.replace_each(edits);
    if (!at.empty()) ed.set_cursor(cursor);
}

bool block_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    if (k.modifiers.control) {
        control_key(s, ed, k);
        return true;
    }
    const std::optional<char32_t> ch = key_char(k);
    if (s.pending) {
        visual_second_key(s, ed, ch);
        return true;
    }
    if (ch && ((*ch >= U'1' && *ch <= U'9') || (*ch == U'0' && s.count))) {
        extend_count(s, static_cast<unsigned>(*ch - U'0'));
        return true;
    }
    const char32_t c = ch.value_or(0);
    // Of the prefixes just g and r are known here; other commands act at once.
    if (c == U'g' || c == U'r') {
        s.pending = PendingKey{c == U'g' ? PendingTag::GPrefix : PendingTag::ReplaceChar, 0, 0};
        return true;
    }
    const bool has_count = s.count.has_value();
    const uint64_t n = take_count(s);
    const std::string text = ed.text();
    const size_t h = std::min(s.visual_head, text.size());
    static constexpr std::u32string_view kHorizontal = U"0^wbehl";
    const bool horizontal = (ch && kHorizontal.find(c) != std::u32string_view::npos) || (!ch && (k.key == "left" || k.key == "right"));
    static constexpr std::u32string_view kVertical = U"jkG{}";
    const bool vertical = (ch && kVertical.find(c) != std::u32string_view::npos) || (!ch && (k.key == "up" || k.key == "down"));
    if (horizontal || vertical || c == U'$') {
        // $ makes the block run to the end of each line. Moving up or down keeps that, while a
        // sideways motion returns to a plain rectangle.
        if (c == U'$') s.block_to_line_end = true;
        else if (horizontal) s.block_to_line_end = false;
        if (const auto target = head_motion(s, text, h, k, ch, n, has_count); target && *target) move_to(s, ed, **target);
        return true;
    }
    if (!ch && k.key == "escape") {
        block_exit(s, ed);
        return true;
    }
    switch (c) {
        case U'o':
            std::swap(s.visual_anchor, s.visual_head);
            block_refresh(s, ed);
            break;
        case U'I': block_insert(s, ed, false); break;
        case U'A': block_insert(s, ed, true); break;
        case U'c':
        case U's': block_change(s, ed); break;
        case U'd':
        case U'x': block_delete_or_yank(s, ed, false); break;
        case U'y': block_delete_or_yank(s, ed, true); break;
        case U'~': block_change_case(s, ed, CaseMapping::Toggle); break;
        case U'u': block_change_case(s, ed, CaseMapping::Lower); break;
        case U'U': block_change_case(s, ed, CaseMapping::Upper); break;
        case U'v':
        case U'V':
            // The block's highlights are removed before the same two ends are shown as an ordinary
            // selection, or both would be visible.
            ed.set_blocks({});
            s.block_to_line_end = false;
            s.mode = c == U'v' ? VimMode::Visual : VimMode::VisualLine;
            visual_refresh(s, ed);
            break;
        default: break;
    }
    return true;
}

// ---- The command line

void execute_command_line(VimState& s, const Ed& ed) {
    // Closes the command line before anything is run, whether or not the text turns out to be a
    // command.
    const std::string line = *std::exchange(s.command_line, std::nullopt);
    const std::string text = ed.text();
    ExAddressContext cx;
    cx.current_line = vim_line_index(text, std::min(ed.cursor(), text.size()));
    // The index of the last line counted from 0, which equals the number of breaks: "a\nb" gives
    // 1.
    cx.max_line = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (s.last_visual) {
        // The selection was stored before later edits, so its ends are limited to the present text
        // before they become line numbers.
        const size_t a = std::min(std::get<0>(*s.last_visual), text.size());
        const size_t h = std::min(std::get<1>(*s.last_visual), text.size());
        cx.has_visual = true;
        cx.visual_first_line = vim_line_index(text, std::min(a, h));
        cx.visual_last_line = vim_line_index(text, std::max(a, h));
    }
    if (s.command_prompt == '/' || s.command_prompt == '?') {
        // An empty search makes no request and leaves an earlier one alone.
        if (line.empty()) return;
        ExCommand x;
        x.kind = ExCommand::Kind::Search;
        x.pattern = line;
        x.forward = s.command_prompt == '/';
        s.ex_request = std::move(x);
        return;
    }
    // Text that is no command yields an empty result here, which also clears any request still
    // waiting.
    s.ex_request = vim_parse_ex_command(line, cx);
}

void command_line_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    // Refers into the optional, so it must not be used after a branch has reset it.
    std::string& line = *s.command_line;
    if (k.key == "escape") {
        s.command_line.reset();
    } else if (k.key == "backspace") {
        // On an empty line Backspace closes the command line. Otherwise the last character goes as
        // a whole, é with both its bytes.
        if (line.empty()) s.command_line.reset();
        else line.erase(on_boundary(line, line.size() - 1));
    } else if (k.key == "enter" || k.key == "return") {
        execute_command_line(s, ed);
    } else if (!k.modifiers.control) {
        if (const std::optional<std::string> t = k.typed_text(); t && !t->empty()) line += *t;
    }
}

}  // namespace

void VimState::reset() {
    // These two are settings and not part of what was typed, so they outlive the reset; registers,
    // marks, macros and the rest return to their defaults.
    const size_t width = shift_width;
    const bool command_line_on = command_line_enabled;
    *this = VimState{};
    shift_width = width;
    command_line_enabled = command_line_on;
}

bool vim_handle_key(VimState& s, ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key) {
    const Ed ed{app, input};
    // Tested before the mode, because the mode stays Normal while a command line is open and its
    // letters would run as commands.
    if (s.command_line) {
        if (key.modifiers.super) return false;
        command_line_key(s, ed, key);
        return true;
    }
    if (s.mode == VimMode::Insert) {
        // In Insert mode only Escape is handled here. For the other keys false tells the window,
        // or replay_keys, to do the typing.
        if (key.key != "escape" || key.modifiers.super) return false;
        // Has to run before exit_insert, which moves the cursor back; the typed text is measured
        // from the insert's start to the cursor.
        if (s.block_insert) replay_block_insert(s, ed);
        exit_insert(s, ed);
        return true;
    }
    // Keys with Super are left to the application.
    if (key.modifiers.super) return false;
    if (s.mode == VimMode::Normal) return normal_key(s, ed, key);
    const bool handled = s.mode == VimMode::VisualBlock ? block_key(s, ed, key) : visual_key(s, ed, key);
    // Leaving a visual mode ends its command: a register selected in it and
    // not used (Escape, v, :) is dropped.
    if (!is_visual(s.mode)) s.selected_register.reset();
    return handled;
}

void VimState::replay_keys(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const std::vector<ui::Keystroke>& keys) {
    // A macro that plays itself comes back here through vim_handle_key, and this limit ends the
    // nesting.
    if (replay_depth >= kVimMaxReplayDepth) return;
    ++replay_depth;
    pending.reset();
    count.reset();
    const Ed ed{app, input};
    for (const ui::Keystroke& k : keys) {
        // The budget is shared by nested replays and set back by a key from the window, so it
        // bounds the work one keystroke can cause.
        if (replayed_keys >= kVimReplayBudget) break;
        ++replayed_keys;
        // The same handling of the preferred column as in handle_key, so jj in a macro moves as it
        // does when typed.
        keep_preferred_column = false;
        const bool handled = vim_handle_key(*this, app, input, k);
        if (!keep_preferred_column) preferred_column.reset();
        // What remains below are keys that Insert mode did not handle; there is no window to type
        // them during a replay, so it is done here.
        if (mode != VimMode::Insert || handled) continue;
        if (const std::optional<std::string> t = k.typed_text()) insert_text_at_cursor(ed, *t);
        else if (const std::optional<std::string_view> action = vim_insert_mode_action(k)) run_input_action(ed, *action);
    }
    // A replay does not end in Insert: an unfinished insert is closed as Escape would close it,
    // including the repetition of a block insert.
    if (mode == VimMode::Insert) {
        if (block_insert) replay_block_insert(*this, ed);
        exit_insert(*this, ed);
    }
    --replay_depth;
}

namespace {

// A caret or selection that something else made in Normal mode becomes
// Normal mode's cursor before the key runs: the start of a selection (a
// find step selects its match, so x or cw act on the match), on a character
// of its line (a click past a line's end lands on its last character).
void adopt_outside_cursor(VimState& s, ui::App& app, const ui::Entity<widgets::CodeInput>& input) {
    const widgets::CodeInput& c = input.read();
    const widgets::CodeSelection sel = c.selection();
    // Nothing outside moved the cursor since the last key, so the text need not be copied.
    if (s.normal_cursor && sel.empty() && sel.head == *s.normal_cursor) return;
    const std::string text = c.text();
    const size_t at = vim_clamp_normal(text, on_boundary(text, sel.range().start));
    // The caret already stands where Normal mode wants it, and writing it again would only scroll
    // and redraw.
    if (sel.empty() && sel.head == at) return;
    Ed{app, input}.set_cursor(at);
}

void remember_cursor(VimState& s, const ui::Entity<widgets::CodeInput>& input) {
    const widgets::CodeSelection& sel = input.read().selection();
    // Remembered just for a plain caret in Normal mode. In other cases the value is cleared, and
    // the next key in Normal mode checks the position afresh.
    if (s.mode == VimMode::Normal && !s.command_line && sel.empty()) s.normal_cursor = sel.head;
    else s.normal_cursor.reset();
}

}  // namespace

bool VimState::handle_key(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key) {
    // Each key from the window starts a fresh replay budget.
    replayed_keys = 0;
    // Has to come before the key is handled, since the commands start from the input's cursor.
    if (mode == VimMode::Normal && !command_line && !key.modifiers.super) adopt_outside_cursor(*this, app, input);
    const bool platform_key = key.modifiers.super;
    const std::optional<std::string> typed = key.typed_text();
    // Keys typed into the command line are its text: "." and "q" there
    // neither repeat nor stop a recording.
    const bool idle = mode == VimMode::Normal && !pending && !platform_key && !command_line;
    if (recording) {
        // A q ends the recording only where it could begin a command; as the argument of f or r,
        // or in Insert mode, it is recorded like other keys.
        if (idle && !count && typed == "q") {
            // The closing q is not stored, and a macro of the same name is replaced.
            macros[recording->first] = std::move(recording->second);
            recording.reset();
            return true;
        }
        // Recorded before it is handled, so a key that changes the mode or does nothing is kept as
        // well.
        recording->second.push_back(key);
    }
    auto group = [&](bool open) {
        // Everything between opening and closing the group is undone by one u.
        app.update(input, [open](widgets::CodeInput& c, ui::Context<widgets::CodeInput>&) {
            if (open) c.begin_undo_group();
            else c.end_undo_group();
        });
    };
    if (idle && typed == ".") {
        // A count typed before "." is dropped; the change runs with the count it was recorded
        // with.
        count.reset();
        // The digits typed before "." opened a recording; it ends with them.
        if (tracking_change && !command_line) {
            change_keys.clear();
            change_snapshot.clear();
            tracking_change = false;
        }
        if (!last_change.empty()) {
            // A copy, so the list being replayed does not depend on the state that the replay
            // changes.
            const std::vector<ui::Keystroke> keys = last_change;
            group(true);
            replay_keys(app, input, keys);
            group(false);
        }
        // A register chosen before "." serves the repeated change or nothing.
        selected_register.reset();
        remember_cursor(*this, input);
        return true;
    }
    if (mode == VimMode::Normal && !pending) {
        // A change is recorded from the first key of a command, count digits included. While a
        // count is being typed the recording already runs and must not start over.
        if (!tracking_change && !count) {
            change_keys.clear();
            // Kept to find out at the end whether the command changed the text at all.
            change_snapshot = input.read().text();
            tracking_change = true;
            change_repeatable = true;
        }
    }
    if (tracking_change) {
        // Keys typed in Insert and the visual modes are collected too, so "." can repeat a whole
        // insert or a selection with its operator.
        change_keys.push_back(key);
        if (platform_key) change_repeatable = false;
    }
    // Cleared before the key; digits and vertical motions set it again, and after other keys the
    // remembered column is dropped.
    keep_preferred_column = false;
    // Closing a group ends the input's typing run, so a key that Insert
    // mode leaves to the input is not wrapped: the text typed between i and
    // Escape then undoes as one run, as it does without vim keys. Escape is
    // wrapped (a block insert replays on every line in its one group).
    const bool wrap = mode != VimMode::Insert || command_line || key.key == "escape";
    if (wrap) group(true);
    const bool handled = vim_handle_key(*this, app, input, key);
    if (wrap) group(false);
    if (!keep_preferred_column) preferred_column.reset();
    // The command is complete once Normal mode has neither a pending key nor a count. Thus d2w is
    // judged at the w and an insert at its Escape.
    if (tracking_change && mode == VimMode::Normal && !pending && !count) {
        const rope::Rope& now = input.read().rope();
        // Yanks and motions leave the text equal and do not replace the last change. The sizes are
        // compared first, which often saves building the whole string.
        if (change_repeatable && (now.size() != change_snapshot.size() || now.to_string() != change_snapshot))
            last_change = std::move(change_keys);
        change_keys.clear();
        change_snapshot.clear();
        tracking_change = false;
    }
    // Done last, so the next key can tell whether something else moved the cursor in between.
    remember_cursor(*this, input);
    return handled;
}

}  // namespace code_editor
