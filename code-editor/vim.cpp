#include "code-editor/vim.h"

#include <algorithm>
#include <string_view>

#include "code-editor/vim_text.h"
#include "platform/core/utf8.h"

namespace code_editor {

FindKind reversed(FindKind k) {
    switch (k) {
        case FindKind::FindForward: return FindKind::FindBackward;
        case FindKind::FindBackward: return FindKind::FindForward;
        case FindKind::TillForward: return FindKind::TillBackward;
        case FindKind::TillBackward: return FindKind::TillForward;
    }
    return k;
}

std::pair<std::string, size_t> vim_editor_snapshot(const ui::Entity<widgets::CodeInput>& input) {
    const widgets::CodeInput& c = input.read();
    return {c.text(), c.cursor()};
}

namespace {

using widgets::CodeInput;
using CodeCx = ui::Context<CodeInput>;

// The code input as the commands see it: every read is a fresh copy, every
// change one replace.
struct Ed {
    ui::App& app;
    const ui::Entity<CodeInput>& input;

    std::string text() const { return input.read().text(); }
    size_t cursor() const { return input.read().cursor(); }
    size_t size() const { return input.read().rope().size(); }
    void replace(size_t a, size_t b, std::string_view t) const {
        app.update(input, [&](CodeInput& c, CodeCx& cx) { c.replace_range({a, b}, t, cx); });
    }
    void set_cursor(size_t offset) const {
        app.update(input, [&](CodeInput& c, CodeCx& cx) {
            const size_t o = std::min(offset, c.rope().size());
            c.select({o, o}, cx);
            c.restart_blink(cx);
            c.scroll_to_offset(o, cx);
            cx.notify();
        });
    }
};

std::optional<char32_t> key_char(const ui::Keystroke& k) {
    const std::optional<std::string> t = k.typed_text();
    if (!t) return std::nullopt;
    return platform::decode_utf8(*t).first;
}

bool is_ascii_alnum(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

std::string utf8_of(char32_t c) {
    std::string s;
    platform::append_utf8(s, c);
    return s;
}

uint64_t take_count(VimState& s) {
    const uint64_t n = s.count.value_or(1);
    s.count.reset();
    return n;
}

void extend_count(VimState& s, unsigned digit) {
    const uint64_t c = s.count.value_or(0);
    s.count = c > (kVimMaxCount - digit) / 10 ? kVimMaxCount : c * 10 + digit;
    s.keep_preferred_column = true;
}

// A stored offset brought onto a character boundary (the previous one).
size_t on_boundary(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    while (p > 0 && p < text.size() && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) --p;
    return p;
}

// ---- Registers

void store_register(VimState& s, Register value) {
    if (const std::optional<char> r = std::exchange(s.selected_register, std::nullopt)) s.registers[*r] = value;
    s.unnamed_register = std::move(value);
}

Register read_register(VimState& s) {
    const std::optional<char> r = std::exchange(s.selected_register, std::nullopt);
    if (!r) return s.unnamed_register;
    const auto it = s.registers.find(*r);
    return it == s.registers.end() ? Register{} : it->second;
}

// ---- Motions that keep state

size_t motion_vertical(VimState& s, std::string_view text, size_t cursor, int64_t delta) {
    s.keep_preferred_column = true;
    if (!s.preferred_column) s.preferred_column = vim_column_of(text, cursor);
    return vim_motion_vertical_to(text, cursor, delta, *s.preferred_column);
}

// Lines that Ctrl-D, Ctrl-U, Ctrl-F and Ctrl-B move by, signed.
std::optional<int64_t> scroll_amount(std::string_view key, const CodeInput& input) {
    const size_t v = input.visible_row_count();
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
    if (op != Operator::Change && start >= e) return;
    const size_t b = std::min({start, text.size(), e});
    store_register(s, Register{text.substr(b, e - b), false, false});
    switch (op) {
        case Operator::Delete: {
            ed.replace(b, e, "");
            ed.set_cursor(vim_clamp_normal(ed.text(), b));
            break;
        }
        case Operator::Change:
            ed.replace(b, e, "");
            s.mode = VimMode::Insert;
            ed.set_cursor(b);
            break;
        case Operator::Yank: ed.set_cursor(b); break;
    }
}

void linewise_operator(VimState& s, const Ed& ed, Operator op, size_t start, size_t end) {
    const std::string text = ed.text();
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    store_register(s, Register{text.substr(start, end - start), true, false});
    switch (op) {
        case Operator::Change:
            ed.replace(start, end, "");
            s.mode = VimMode::Insert;
            ed.set_cursor(start);
            break;
        case Operator::Yank: ed.set_cursor(vim_first_non_blank(text, start)); break;
        case Operator::Delete: {
            if (end < text.size()) ++end;
            else start = start <= 1 ? 0 : start - 1;
            ed.replace(start, end, "");
            const std::string after = ed.text();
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
    for (uint64_t i = 1; i < n && end < text.size(); ++i) end = vim_line_end(text, end + 1);
    linewise_operator(s, ed, op, start, end);
}

std::optional<std::pair<size_t, size_t>> operator_motion_range(std::string_view text, size_t cursor,
                                                               std::optional<char32_t> ch, std::string_view key,
                                                               uint64_t n) {
    auto ordered = [](size_t a, size_t b) { return std::pair{std::min(a, b), std::max(a, b)}; };
    const char32_t c = ch.value_or(0);
    if (c == U'$') return ordered(cursor, vim_line_end(text, cursor));
    if (c == U'0') return ordered(vim_line_start(text, cursor), cursor);
    if (c == U'^') return ordered(cursor, vim_first_non_blank(text, cursor));
    if (c == U'b') return ordered(vim_motion_word_backward(text, cursor, n), cursor);
    if (c == U'e') return ordered(cursor, vim_next_char(text, vim_motion_word_end(text, cursor, n)));
    if (c == U'h' || (!ch && key == "left"))
        return ordered(vim_back_chars(text, cursor, n, vim_line_start(text, cursor)), cursor);
    if (c == U'l' || (!ch && key == "right"))
        return ordered(cursor, vim_forward_chars(text, cursor, n, vim_line_end(text, cursor)));
    if (c == U'w') return ordered(cursor, vim_word_forward_target(text, cursor, n));
    if (c == U'{') return ordered(vim_paragraph_backward(text, cursor, n), cursor);
    if (c == U'}') return ordered(cursor, vim_paragraph_forward(text, cursor, n));
    return std::nullopt;
}

void delete_chars(VimState& s, const Ed& ed, uint64_t n) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t f = vim_forward_chars(text, cursor, n, vim_line_end(text, cursor));
    if (cursor < f) apply_operator(s, ed, Operator::Delete, cursor, f);
}

// All joins are computed on one copy and made as one replacement: the
// joined line grows at its end, so each join's newline is the next one.
void join_lines(const Ed& ed, uint64_t n) {
    const uint64_t joins = std::max<uint64_t>(n, 2) - 1;
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t start = vim_line_end(text, cursor);
    if (start >= text.size()) return;
    bool line_empty = vim_line_empty(text, cursor);
    std::string joined;
    size_t p = start, last_join = 0;
    for (uint64_t j = 0; j < joins && p < text.size(); ++j) {
        size_t m = p + 1;
        while (m < text.size() && (text[m] == ' ' || text[m] == '\t')) ++m;
        last_join = joined.size();
        if (!line_empty) joined += ' ';
        const size_t e = vim_line_end(text, m);
        joined.append(text, m, e - m);
        line_empty = line_empty && m == e;
        p = e;
    }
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
    ed.set_cursor(vim_clamp_normal(ed.text(), cursor + mapped.size()));
}

void open_line(VimState& s, const Ed& ed, bool above) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t p = above ? vim_line_start(text, cursor) : vim_line_end(text, cursor);
    ed.replace(p, p, "\n");
    ed.set_cursor(above ? p : p + 1);
    s.mode = VimMode::Insert;
}

void undo(const Ed& ed, bool redo) {
    ed.app.update(ed.input, [&](CodeInput& c, CodeCx& cx) {
        if (redo) c.redo(cx);
        else c.undo(cx);
    });
}

// ---- Put

void put(VimState& s, const Ed& ed, bool after) {
    const Register reg = read_register(s);
    if (reg.text.empty()) return;
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    if (reg.blockwise) {
        const size_t w = vim_column_of(text, cursor) + (after ? 1 : 0);
        std::vector<std::pair<size_t, std::string>> inserts;
        std::string appended;  // pieces past the last line, in order
        size_t ls = vim_line_start(text, cursor);
        bool exists = true;
        for (size_t p = 0, i = 0;; ++i) {
            const size_t nl = reg.text.find('\n', p);
            const std::string_view piece =
                std::string_view(reg.text).substr(p, nl == std::string::npos ? std::string::npos : nl - p);
            if (exists) {
                const size_t le = vim_line_end(text, ls);
                const size_t chars = vim_column_of(text, le);
                if (chars < w) inserts.emplace_back(le, std::string(w - chars, ' ').append(piece));
                else inserts.emplace_back(vim_offset_of_column(text, ls, w), std::string(piece));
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
        const size_t start = vim_line_start(now, std::min(vim_line_start(text, cursor), now.size()));
        ed.set_cursor(vim_offset_of_column(now, start, w));
        return;
    }
    if (reg.linewise) {
        if (after) {
            const size_t e = vim_line_end(text, cursor);
            ed.replace(e, e, "\n" + reg.text);
            ed.set_cursor(e + 1);
        } else {
            const size_t ls = vim_line_start(text, cursor);
            ed.replace(ls, ls, reg.text + "\n");
            ed.set_cursor(ls);
        }
        return;
    }
    const size_t q = after ? vim_next_char(text, cursor) : cursor;
    ed.replace(q, q, reg.text);
    const std::string now = ed.text();
    size_t last = q + reg.text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(now[last]) & 0xC0) == 0x80) --last;
    ed.set_cursor(vim_clamp_normal(now, last));
}

// ---- Finds, marks, single-character edits

void find_char(VimState& s, const Ed& ed, FindKind kind, char32_t c, uint64_t n, uint8_t op, bool repeat) {
    n = std::max<uint64_t>(n, 1);
    const std::string text = ed.text();
    const size_t origin = std::min(ed.cursor(), text.size());
    const size_t ls = vim_line_start(text, origin), le = vim_line_end(text, origin);
    std::optional<size_t> target;
    if (kind == FindKind::FindForward || kind == FindKind::TillForward) {
        size_t p = vim_next_char(text, origin);
        if (repeat && kind == FindKind::TillForward && p < le && vim_char_at(text, p) == c) p = vim_next_char(text, p);
        uint64_t found = 0;
        for (; p < le; p = vim_next_char(text, p)) {
            if (vim_char_at(text, p) == c && ++found == n) {
                target = kind == FindKind::FindForward ? p : vim_prev_char(text, p);
                break;
            }
        }
    } else if (origin > ls) {
        size_t p = vim_prev_char(text, origin);
        bool more = true;
        if (repeat && kind == FindKind::TillBackward && vim_char_at(text, p) == c) {
            if (p == ls) more = false;
            else p = vim_prev_char(text, p);
        }
        uint64_t found = 0;
        while (more) {
            if (vim_char_at(text, p) == c && ++found == n) {
                target = kind == FindKind::FindBackward ? p : vim_next_char(text, p);
                break;
            }
            if (p == ls) break;
            p = vim_prev_char(text, p);
        }
    }
    if (!target) return;
    if (op == kNoOperator) {
        ed.set_cursor(vim_clamp_normal(text, *target));
        return;
    }
    const auto oper = static_cast<Operator>(op);
    if (kind == FindKind::FindForward || kind == FindKind::TillForward)
        apply_operator(s, ed, oper, origin, vim_next_char(text, *target));
    else
        apply_operator(s, ed, oper, *target, origin);
}

void goto_mark(VimState& s, const Ed& ed, char32_t c, bool linewise, uint8_t op) {
    std::optional<size_t> target;
    if (c == U'\'' || c == U'`') target = s.last_jump;
    else if (c < 0x80)
        if (const auto it = s.marks.find(static_cast<char>(c)); it != s.marks.end()) target = it->second;
    if (!target) return;
    const std::string text = ed.text();
    const size_t origin = std::min(ed.cursor(), text.size());
    s.last_jump = origin;
    size_t t = on_boundary(text, *target);
    if (linewise && op == kNoOperator) t = vim_first_non_blank(text, t);
    if (op == kNoOperator) {
        ed.set_cursor(vim_clamp_normal(text, t));
        return;
    }
    const size_t lo = std::min(t, origin), hi = std::max(t, origin);
    if (linewise) linewise_operator(s, ed, static_cast<Operator>(op), vim_line_start(text, lo), vim_line_end(text, hi));
    else apply_operator(s, ed, static_cast<Operator>(op), lo, hi);
}

void replace_char(const Ed& ed, char32_t c) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    if (cursor >= vim_line_end(text, cursor)) return;
    ed.replace(cursor, vim_next_char(text, cursor), utf8_of(c));
    ed.set_cursor(cursor);
}

void shift_count_lines(const VimState& s, const Ed& ed, uint64_t n, bool outdent) {
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    const size_t start = vim_line_start(text, cursor);
    size_t end = vim_line_end(text, cursor);
    for (uint64_t i = 1; i < n && end < text.size(); ++i) end = vim_line_end(text, end + 1);
    ed.replace(start, end, vim_shifted_lines(std::string_view(text).substr(start, end - start), s.shift_width, outdent));
    const std::string now = ed.text();
    ed.set_cursor(vim_clamp_normal(now, vim_first_non_blank(now, std::min(start, now.size()))));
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
    if (cursor > vim_line_start(text, cursor)) cursor = vim_prev_char(text, cursor);
    ed.set_cursor(vim_clamp_normal(text, cursor));
}

void insert_text_at_cursor(const Ed& ed, std::string_view t) {
    const size_t at = std::min(ed.cursor(), ed.size());
    ed.replace(at, at, t);
    ed.set_cursor(at + t.size());
}

// ---- Macros

void play_macro(VimState& s, const Ed& ed, char32_t c, uint64_t n) {
    std::optional<char> reg;
    if (c == U'@') reg = s.last_macro;
    else reg = static_cast<char>(c);
    if (!reg) return;
    // Every playback costs at least one unit of the budget, so a count
    // before an empty or depth-limited macro ends too.
    for (uint64_t i = 0; i < n && s.replayed_keys < kVimReplayBudget; ++i) {
        const auto it = s.macros.find(*reg);
        if (it == s.macros.end()) return;
        s.last_macro = *reg;
        s.change_repeatable = false;
        ++s.replayed_keys;
        const std::vector<ui::Keystroke> keys = it->second;
        s.replay_keys(ed.app, ed.input, keys);
    }
}

// ---- The Normal-mode tables

void control_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    s.pending.reset();
    s.count.reset();
    if (k.key == "r") {
        s.change_repeatable = false;
        undo(ed, true);
        return;
    }
    const std::optional<int64_t> amount = scroll_amount(k.key, ed.input.read());
    if (!amount) return;
    const std::string text = ed.text();
    ed.set_cursor(motion_vertical(s, text, std::min(ed.cursor(), text.size()), *amount));
}

void operator_key(VimState& s, const Ed& ed, Operator op, const ui::Keystroke& k, std::optional<char32_t> ch) {
    const auto opb = static_cast<uint8_t>(op);
    if (ch && ((*ch >= U'1' && *ch <= U'9') || (*ch == U'0' && s.count))) {
        extend_count(s, static_cast<unsigned>(*ch - U'0'));
        s.pending = PendingKey{PendingTag::OperatorPending, opb, 0};
        return;
    }
    const char32_t c = ch.value_or(0);
    if (c == U'\'' || c == U'`') {
        s.pending = PendingKey{PendingTag::GotoMark, opb, static_cast<uint8_t>(c == U'\'' ? 1 : 0)};
        return;
    }
    if (c == U'f' || c == U'F' || c == U't' || c == U'T') {
        const FindKind kind = c == U'f' ? FindKind::FindForward
                              : c == U'F' ? FindKind::FindBackward
                              : c == U't' ? FindKind::TillForward
                                          : FindKind::TillBackward;
        s.pending = PendingKey{PendingTag::FindChar, static_cast<uint8_t>(kind), opb};
        return;
    }
    if (c == U'i' || c == U'a') {
        s.pending = PendingKey{PendingTag::TextObject, opb, static_cast<uint8_t>(c == U'a' ? 1 : 0)};
        return;
    }
    const uint64_t n = take_count(s);
    static constexpr char32_t kOwn[] = {U'd', U'c', U'y'};
    if (c == kOwn[opb]) {
        operator_lines(s, ed, op, n);
        return;
    }
    const std::string text = ed.text();
    const size_t cursor = std::min(ed.cursor(), text.size());
    if (c == U'%') {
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
    const PendingKey p = *std::exchange(s.pending, std::nullopt);
    if (p.tag == PendingTag::OperatorPending) {
        operator_key(s, ed, static_cast<Operator>(p.a), k, ch);
        return;
    }
    if (p.tag == PendingTag::SelectRegister) {
        if (ch && *ch < 0x80 && is_ascii_alnum(*ch)) s.selected_register = static_cast<char>(*ch);
        return;
    }
    const uint64_t n = take_count(s);
    if (!ch) return;
    const char32_t c = *ch;
    switch (p.tag) {
        case PendingTag::GPrefix:
            if (c == U'g') {
                const std::string text = ed.text();
                s.last_jump = ed.cursor();
                ed.set_cursor(vim_clamp_normal(text, vim_line_first_non_blank(text, n)));
            }
            // gv (the last visual selection) comes with the Visual modes.
            break;
        case PendingTag::ReplaceChar: replace_char(ed, c); break;
        case PendingTag::FindChar: {
            const auto kind = static_cast<FindKind>(p.a);
            s.last_find = {kind, c};
            find_char(s, ed, kind, c, n, p.b, false);
            break;
        }
        case PendingTag::IndentPending:
            if (c == (p.a == 0 ? U'>' : U'<')) shift_count_lines(s, ed, n, p.a == 1);
            break;
        case PendingTag::SetMark:
            if (is_ascii_letter(c)) s.marks[static_cast<char>(c)] = std::min(ed.cursor(), ed.size());
            break;
        case PendingTag::GotoMark: goto_mark(s, ed, c, p.b == 1, p.a); break;
        case PendingTag::TextObject:
            // Text objects come with the Visual modes; the operator is dropped.
            break;
        case PendingTag::RecordMacro:
            if (c < 0x80 && is_ascii_alnum(c)) s.recording = std::pair{static_cast<char>(c), std::vector<ui::Keystroke>{}};
            break;
        case PendingTag::PlayMacro:
            if (c == U'@' || (c < 0x80 && is_ascii_alnum(c))) play_macro(s, ed, c, n);
            break;
        case PendingTag::OperatorPending:
        case PendingTag::SelectRegister: break;
    }
}

bool prefix_key(VimState& s, char32_t c) {
    auto set = [&](PendingTag t, uint8_t a = 0, uint8_t b = 0) {
        s.pending = PendingKey{t, a, b};
        return true;
    };
    switch (c) {
        case U'"': return set(PendingTag::SelectRegister);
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
    const std::string_view name = ch ? std::string_view() : std::string_view(k.key);
    const char32_t c = ch.value_or(0);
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
            return apply_operator(s, ed, Operator::Change, cursor, vim_forward_chars(text, cursor, n, vim_line_end(text, cursor)));
        case U'C': return apply_operator(s, ed, Operator::Change, cursor, vim_line_end(text, cursor));
        case U'D': return apply_operator(s, ed, Operator::Delete, cursor, vim_line_end(text, cursor));
        case U'J': return join_lines(ed, n);
        case U'~': return toggle_case(ed, n);
        case U'u': s.change_repeatable = false; return undo(ed, false);
        case U'p': return put(s, ed, true);
        case U'P': return put(s, ed, false);
        case U'/':
        case U'?':
            // The command line comes with the Ex commands; without one the
            // owner's search opens.
            if (s.command_line_enabled) s.change_repeatable = false;
            else s.search_request = SearchRequest{};
            return;
        case U':':
            if (s.command_line_enabled) s.change_repeatable = false;
            return;
        case U'n': s.search_request = SearchRequest{SearchRequest::Kind::FindNext, {}, true}; return;
        case U'N': s.search_request = SearchRequest{SearchRequest::Kind::FindPrevious, {}, false}; return;
        case U'*':
        case U'#':
            if (std::optional<std::string> w = vim_word_under_cursor(text, cursor))
                s.search_request = SearchRequest{SearchRequest::Kind::SearchWord, std::move(*w), c == U'*'};
            return;
        default: return;
    }
}

bool normal_key(VimState& s, const Ed& ed, const ui::Keystroke& k) {
    if (k.modifiers.control) {
        control_key(s, ed, k);
        return true;
    }
    const std::optional<char32_t> ch = key_char(k);
    if (s.pending) {
        second_key(s, ed, k, ch);
        return true;
    }
    if (ch && ((*ch >= U'1' && *ch <= U'9') || (*ch == U'0' && s.count))) {
        extend_count(s, static_cast<unsigned>(*ch - U'0'));
        return true;
    }
    if (ch && prefix_key(s, *ch)) return true;
    normal_command(s, ed, k, ch);
    s.selected_register.reset();
    return true;
}

}  // namespace

void VimState::reset() {
    const size_t width = shift_width;
    const bool command_line_on = command_line_enabled;
    *this = VimState{};
    shift_width = width;
    command_line_enabled = command_line_on;
}

bool vim_handle_key(VimState& s, ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key) {
    const Ed ed{app, input};
    if (s.command_line) {
        // The command line's editing comes with the Ex commands: Escape and
        // Enter close it, every other key is taken.
        if (key.modifiers.super) return false;
        if (key.key == "escape" || key.key == "enter" || key.key == "return") s.command_line.reset();
        return true;
    }
    if (s.mode == VimMode::Insert) {
        if (key.key != "escape" || key.modifiers.super) return false;
        // A pending block insert comes with the block mode; it lapses here.
        s.block_insert.reset();
        exit_insert(s, ed);
        return true;
    }
    if (key.modifiers.super) return false;
    if (s.mode == VimMode::Normal) return normal_key(s, ed, key);
    // The Visual modes come with their commands; until then any key leaves them.
    s.mode = VimMode::Normal;
    s.pending.reset();
    s.count.reset();
    return true;
}

void VimState::replay_keys(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const std::vector<ui::Keystroke>& keys) {
    if (replay_depth >= kVimMaxReplayDepth) return;
    ++replay_depth;
    pending.reset();
    count.reset();
    const Ed ed{app, input};
    for (const ui::Keystroke& k : keys) {
        if (replayed_keys >= kVimReplayBudget) break;
        ++replayed_keys;
        keep_preferred_column = false;
        const bool handled = vim_handle_key(*this, app, input, k);
        if (!keep_preferred_column) preferred_column.reset();
        if (mode != VimMode::Insert || handled) continue;
        if (const std::optional<std::string> t = k.typed_text()) insert_text_at_cursor(ed, *t);
        else if (k.key == "return" || k.key == "enter") insert_text_at_cursor(ed, "\n");
    }
    if (mode == VimMode::Insert) exit_insert(*this, ed);
    --replay_depth;
}

bool VimState::handle_key(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key) {
    // Each key from the window starts a fresh replay budget.
    replayed_keys = 0;
    const bool platform_key = key.modifiers.super;
    const std::optional<std::string> typed = key.typed_text();
    const bool idle = mode == VimMode::Normal && !pending && !platform_key;
    if (recording) {
        if (idle && !count && typed == "q") {
            macros[recording->first] = std::move(recording->second);
            recording.reset();
            return true;
        }
        recording->second.push_back(key);
    }
    auto group = [&](bool open) {
        app.update(input, [open](widgets::CodeInput& c, ui::Context<widgets::CodeInput>&) {
            if (open) c.begin_undo_group();
            else c.end_undo_group();
        });
    };
    if (idle && typed == ".") {
        count.reset();
        // The digits typed before "." opened a recording; it ends with them.
        if (tracking_change && !command_line) {
            change_keys.clear();
            change_snapshot.clear();
            tracking_change = false;
        }
        if (!last_change.empty()) {
            const std::vector<ui::Keystroke> keys = last_change;
            group(true);
            replay_keys(app, input, keys);
            group(false);
        }
        return true;
    }
    if (mode == VimMode::Normal && !pending) {
        if (!tracking_change && !count) {
            change_keys.clear();
            change_snapshot = input.read().text();
            tracking_change = true;
            change_repeatable = true;
        }
    }
    if (tracking_change) {
        change_keys.push_back(key);
        if (platform_key) change_repeatable = false;
    }
    keep_preferred_column = false;
    group(true);
    const bool handled = vim_handle_key(*this, app, input, key);
    group(false);
    if (!keep_preferred_column) preferred_column.reset();
    if (tracking_change && mode == VimMode::Normal && !pending && !count) {
        const rope::Rope& now = input.read().rope();
        if (change_repeatable && (now.size() != change_snapshot.size() || now.to_string() != change_snapshot))
            last_change = std::move(change_keys);
        change_keys.clear();
        change_snapshot.clear();
        tracking_change = false;
    }
    return handled;
}

}  // namespace code_editor
