// The text input: editing state, bindings of the context "Input", the input
// handler it registers while painting, and its painting (text runs with
// highlights and the composition underline, selection, caret).
#include "platform/widgets/text_input.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/ui/action.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/painter.h"
#include "platform/ui/text.h"

namespace widgets {

using ui::ByteRange;

namespace {

// display_text() writes one bullet per character, and Painted converts offsets with a fixed factor
// of 3. Another glyph with a different byte length would break that mapping unless the factor
// changes with it.
constexpr const char* kBullet = "\xE2\x80\xA2";  // U+2022, three bytes
// The padding is taken off when the text area is laid out and added back when it is painted, so
// both callbacks in render() must use the same two values.
constexpr float kPadX = 4;
constexpr float kPadY = 2;

// In UTF-8 each byte after the first of a character has the form 10xxxxxx. The helpers below find
// character boundaries by this test alone and do not check that the text is well formed.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Returns the start of the character before `i`, or 0 at the start. In "aé" (bytes 61 C3 A9),
// offset 3 goes to 2, which is a continuation byte, and then to 1.
size_t prev_char(const std::string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && is_continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

// Returns the offset just past the character at `i`, stopping at the end of the text. In "aé",
// offset 1 goes to 3.
size_t next_char(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Snaps a byte offset back to the start of its character.
size_t snap(const std::string& s, size_t i) {
    // An offset past the end becomes the end, which is itself a valid position. That lets callers
    // pass offsets computed against an older, longer text.
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && is_continuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

// Counts the characters that start before byte `end`, by counting the bytes that are not
// continuations. An `end` past the text counts all of it.
size_t char_count(std::string_view s, size_t end) {
    size_t n = 0;
    for (size_t i = 0; i < std::min(end, s.size()); ++i)
        if (!is_continuation(static_cast<unsigned char>(s[i]))) ++n;
    return n;
}

// Words: letters, digits, "_" and every non-ASCII character.
bool is_word_byte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }

// The range a double click selects: a run of word characters, a run of blanks, or else one single
// character. In "foo bar", offset 1 gives {0, 3} and offset 3 gives {3, 4}.
ByteRange word_at(const std::string& s, size_t i) {
    if (s.empty()) return {0, 0};
    i = snap(s, i);
    // Past the last character there is nothing to look at, so the last character decides. In "foo
    // bar", offset 7 becomes 6 and the result is {4, 7}. The empty text was handled above, so a
    // previous character exists.
    if (i == s.size()) i = prev_char(s, i);
    const unsigned char c = static_cast<unsigned char>(s[i]);
    auto same = [&](unsigned char d) {
        if (is_word_byte(c)) return is_word_byte(d);
        if (c == ' ') return d == ' ';
        return false;
    };
    // Punctuation, tabs and line breaks do not group, so "((" yields one bracket at a time.
    if (!is_word_byte(c) && c != ' ') return {i, next_char(s, i)};
    // Both ends grow a whole character at a time and test its first byte, so the range cannot end
    // inside a multi-byte character.
    size_t a = i, b = i;
    while (a > 0 && same(static_cast<unsigned char>(s[prev_char(s, a)]))) a = prev_char(s, a);
    while (b < s.size() && same(static_cast<unsigned char>(s[b]))) b = next_char(s, b);
    return {a, b};
}

// Skips separators to the left, then the word before them, and so lands on a word start. In "foo,
// bar", offset 5 passes the blank and the comma and ends at 0.
size_t word_left(const std::string& s, size_t i) {
    while (i > 0 && !is_word_byte(static_cast<unsigned char>(s[prev_char(s, i)]))) i = prev_char(s, i);
    while (i > 0 && is_word_byte(static_cast<unsigned char>(s[prev_char(s, i)]))) i = prev_char(s, i);
    return i;
}

// The mirror of word_left(): skips separators, then a word, and lands on a word end. In "foo,
// bar", offset 3 goes to 5 and then to 8.
size_t word_right(const std::string& s, size_t i) {
    while (i < s.size() && !is_word_byte(static_cast<unsigned char>(s[i]))) i = next_char(s, i);
    while (i < s.size() && is_word_byte(static_cast<unsigned char>(s[i]))) i = next_char(s, i);
    return i;
}

// render() attaches one handler per name in this list, and run_action() compares against the same
// strings. A new action therefore needs an entry here, a branch in run_action() and, to be reached
// from the keyboard, a row in register_input_bindings().
const char* const kActions[] = {
    "input::Left",       "input::Right",      "input::SelectLeft", "input::SelectRight", "input::WordLeft",
    "input::WordRight",  "input::SelectWordLeft", "input::SelectWordRight", "input::Home", "input::End",
    "input::SelectHome", "input::SelectEnd",  "input::Up",         "input::Down",        "input::SelectUp",
    "input::SelectDown", "input::Backspace",  "input::Delete",     "input::DeleteWordLeft", "input::SelectAll",
    "input::Copy",       "input::Cut",        "input::Paste",      "input::Undo",        "input::Redo",
    "input::Enter",      "input::SecondaryEnter",
};

}  // namespace

// The layout of the last frame, written by the canvas callback in render() and read by index_at(),
// vertical() and caret_bounds(). It may lag behind text_ after an edit until the next layout, so
// its readers clamp or snap the offsets they get from it.
struct TextInput::Painted {
    ui::Bounds bounds;        // the text area, window coordinates
    // A nonzero default, since index_at() divides by it.
    float line_height = 20;
    float scroll_x = 0;       // single-line: how far the text is scrolled left
    std::vector<size_t> starts;          // line starts in the text
    std::vector<ui::ShapedLine> lines;   // display lines
    bool masked = false;
    // Empty until the first layout, so caret_bounds() has nothing to report before then.
    std::optional<ui::Bounds> caret;
    // Display offset of a text offset and back (masked: three bytes a
    // character).
    std::string text;
    // Display offsets count from the start of the line. Masked "aé" with `i` = 3 holds two
    // characters and gives 6, while unmasked it gives 3.
    size_t to_display(size_t i, size_t line_start) const {
        if (!masked) return i - line_start;
        return 3 * char_count(std::string_view(text).substr(line_start), i - line_start);
    }
    // The inverse of to_display(), limited to `line_end`, so an index that lies beyond the line's
    // own text still lands inside the line. Masked, 6 display bytes are two characters: in "aé"
    // the walk goes from 0 to 1 to 3.
    size_t from_display(size_t d, size_t line_start, size_t line_end) const {
        if (!masked) return std::min(line_start + d, line_end);
        size_t chars = d / 3, i = line_start;
        while (chars > 0 && i < line_end) {
            i = next_char(text, i);
            --chars;
        }
        return i;
    }
};

// Each constructor calls this, but the table goes in once per app: finding any binding for
// "input::Left" counts as proof that it is there. An app that binds that action itself beforehand
// therefore does not get the table.
void register_input_bindings(ui::App& app) {
    ui::Keymap& km = app.keymap();
    for (const ui::KeyBinding& b : km.bindings())
        if (b.action.name() == "input::Left") return;
    const std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table = {
        {"left", ui::Action("input::Left"), "Input"},
        {"right", ui::Action("input::Right"), "Input"},
        {"shift-left", ui::Action("input::SelectLeft"), "Input"},
        {"shift-right", ui::Action("input::SelectRight"), "Input"},
        {"ctrl-left", ui::Action("input::WordLeft"), "Input"},
        {"ctrl-right", ui::Action("input::WordRight"), "Input"},
        {"ctrl-shift-left", ui::Action("input::SelectWordLeft"), "Input"},
        {"ctrl-shift-right", ui::Action("input::SelectWordRight"), "Input"},
        {"home", ui::Action("input::Home"), "Input"},
        {"end", ui::Action("input::End"), "Input"},
        {"shift-home", ui::Action("input::SelectHome"), "Input"},
        {"shift-end", ui::Action("input::SelectEnd"), "Input"},
        {"up", ui::Action("input::Up"), "Input"},
        {"down", ui::Action("input::Down"), "Input"},
        {"shift-up", ui::Action("input::SelectUp"), "Input"},
        {"shift-down", ui::Action("input::SelectDown"), "Input"},
        {"backspace", ui::Action("input::Backspace"), "Input"},
        {"shift-backspace", ui::Action("input::Backspace"), "Input"},
        {"delete", ui::Action("input::Delete"), "Input"},
        {"ctrl-backspace", ui::Action("input::DeleteWordLeft"), "Input"},
        {"cmd-a", ui::Action("input::SelectAll"), "Input"},
        {"cmd-c", ui::Action("input::Copy"), "Input"},
        {"cmd-x", ui::Action("input::Cut"), "Input"},
        {"cmd-v", ui::Action("input::Paste"), "Input"},
        {"shift-insert", ui::Action("input::Paste"), "Input"},
        {"cmd-z", ui::Action("input::Undo"), "Input"},
        {"cmd-shift-z", ui::Action("input::Redo"), "Input"},
        {"cmd-y", ui::Action("input::Redo"), "Input"},
        {"enter", ui::Action("input::Enter"), "Input"},
        {"cmd-enter", ui::Action("input::SecondaryEnter"), "Input"},
    };
    (void)km.add_bindings(table);
}

// painted_ is created here, so the methods that read the last layout can dereference it before
// anything has been painted.
TextInput::TextInput(ui::Context<TextInput>& cx, TextInputOptions options)
    : options_(std::move(options)), focus_(cx.app().focus_handle()), painted_(std::make_shared<Painted>()) {
    focus_.tab_stop(true);
    register_input_bindings(cx.app());
}

// Orders the two ends, since the cursor may lie before the anchor. Without an anchor the result is
// the empty range at the cursor, which insert() and paste() use as a plain insertion point.
ByteRange TextInput::selection() const {
    const size_t a = anchor_.value_or(cursor_);
    return {std::min(a, cursor_), std::max(a, cursor_)};
}

// The masked form has as many bullets as the text has characters, line breaks included. render()
// relies on this when it cuts the display text into lines by converted offsets.
std::string TextInput::display_text() const {
    if (options_.kind != InputKind::Masked) return text_;
    std::string out;
    for (char c : text_)
        if (!is_continuation(static_cast<unsigned char>(c))) out += kBullet;
    return out;
}

// The whole text must parse: "1e" or "1-2" leaves characters over and gives no value, as does the
// empty text. accept() filters single characters, not their order, so such texts do occur while
// typing.
std::optional<double> TextInput::number_value() const {
    if (text_.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text_.c_str(), &end);
    if (end != text_.c_str() + text_.size()) return std::nullopt;
    return v;
}

// Forces the value into the optional limits; with a max of 10, "25" gives 10. The text itself is
// left alone. The min is applied last and so wins if the two limits contradict each other.
std::optional<double> TextInput::clamped_number() const {
    std::optional<double> v = number_value();
    if (!v || std::isnan(*v)) return std::nullopt;
    if (options_.max && *v > *options_.max) v = *options_.max;
    if (options_.min && *v < *options_.min) v = *options_.min;
    return v;
}

// Adds `steps` times the step to the current value and limits the result again. With "7", a step
// of 5 and a max of 10, one step up gives 12 and then 10. Text that is not a number counts as the
// min, or as 0 without one.
void TextInput::step_number(int steps, ui::Context<TextInput>& cx) {
    if (options_.kind != InputKind::Number) return;
    const double from = clamped_number().value_or(options_.min.value_or(0));
    double to = from + steps * options_.step;
    if (options_.max && to > *options_.max) to = *options_.max;
    if (options_.min && to < *options_.min) to = *options_.min;
    char buf[64];
    // This overload of to_chars writes the shortest text that reads back as the same double, which
    // fits the 64 bytes with room to spare. It writes no terminating zero, so the length comes
    // from r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, to);
    // Going through replace_range() makes a step undoable, reports it as a change, and leaves a
    // read-only input as it is.
    replace_range({0, text_.size()}, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), cx);
}

// What an edit may insert: a single-line input turns line breaks into
// blanks; a number input keeps only characters of numbers.
std::string TextInput::accept(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (options_.kind == InputKind::Number) {
            if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E') out += c;
            continue;
        }
        // Dropping the carriage return first makes a CRLF pair count as one break: "a\r\nb"
        // becomes "a b" in a single line and "a\nb" in a multi-line input.
        if (c == '\r') continue;
        if (c == '\n' && !options_.multi_line) out += ' ';
        else out += c;
    }
    return out;
}

// Stores the state before an edit, so it must run before text_ is touched. Typing "abc" calls it
// three times, but only the first call stores a snapshot, and one undo removes all three letters.
// Moving the cursor, selecting, undo and redo set last_edit_ to Other, which ends such a run.
void TextInput::push_undo(EditKind kind) {
    // Runs of typing (or of deleting) undo together.
    if (kind != EditKind::Other && kind == last_edit_ && !undo_.empty()) return;
    undo_.push_back({text_, cursor_, anchor_});
    // Each snapshot holds a full copy of the text, so the history is capped and the oldest entry
    // goes first.
    if (undo_.size() > 200) undo_.erase(undo_.begin());
    // A new edit starts a new branch, so the states that were undone can no longer be reached.
    redo_.clear();
    last_edit_ = kind;
}

// The common end of each edit that users of the input should hear about. It also turns the caret
// on, so it stays visible while typing.
void TextInput::changed(ui::Context<TextInput>& cx) {
    restart_blink(cx);
    cx.emit(InputChanged{text_});
    cx.notify();
}

// The path shared by typing, deleting, pasting and replace_range(). It does not look at read_only;
// its callers do that first.
void TextInput::edit(ByteRange range, std::string_view text, EditKind kind, ui::Context<TextInput>& cx) {
    // The ends may come in either order. Snapping both keeps the replacement from splitting a
    // character; an end inside a character moves to that character's start.
    const size_t a = snap(text_, std::min(range.start, range.end));
    const size_t b = snap(text_, std::max(range.start, range.end));
    const std::string t = accept(text);
    // Backspace at the start or Delete at the end arrives here as an empty range with no text.
    // Returning before push_undo() keeps the undo and redo history as it was and emits no event.
    if (a == b && t.empty()) return;
    push_undo(kind);
    text_.replace(a, b - a, t);
    cursor_ = a + t.size();
    anchor_.reset();
    marked_.reset();
    changed(cx);
}

// Replaces the text from the program's side: it works on a read-only input too, stores no undo
// snapshot and emits no InputChanged. The text still goes through accept(), so it may differ from
// what was passed.
void TextInput::set_text(std::string text, ui::Context<TextInput>& cx) {
    text_ = accept(text);
    cursor_ = text_.size();
    anchor_.reset();
    marked_.reset();
    last_edit_ = EditKind::Other;
    cx.notify();
}

void TextInput::replace_range(ByteRange range, std::string_view text, ui::Context<TextInput>& cx) {
    if (options_.read_only) return;
    edit(range, text, EditKind::Other, cx);
}

// A composition in progress is replaced first, otherwise the selection, otherwise the text goes in
// at the cursor.
void TextInput::insert(std::string_view text, ui::Context<TextInput>& cx) {
    if (options_.read_only) return;
    // One UTF-8 character takes at most four bytes, so the size tells a keystroke from a longer
    // insertion. Longer text gets an undo step of its own.
    edit(marked_.value_or(selection()), text, text.size() <= 4 ? EditKind::Typing : EditKind::Other, cx);
}

// `range.start` becomes the anchor and `range.end` the cursor, so a range given backwards puts the
// cursor at its left end.
void TextInput::select(ByteRange range, ui::Context<TextInput>& cx) {
    anchor_ = snap(text_, range.start);
    cursor_ = snap(text_, range.end);
    // An empty selection is stored as no anchor; move_to() keeps the same rule.
    if (*anchor_ == cursor_) anchor_.reset();
    last_edit_ = EditKind::Other;
    restart_blink(cx);
    cx.notify();
}

void TextInput::select_all(ui::Context<TextInput>& cx) { select({0, text_.size()}, cx); }

// Cursor movement by key and by pointer goes through here. With `extend` the anchor stays put and
// the cursor moves; without it the selection is dropped.
void TextInput::move_to(size_t offset, bool extend, ui::Context<TextInput>& cx) {
    offset = snap(text_, offset);
    if (extend) {
        // The first extending move fixes the anchor where the cursor stood; later ones keep it.
        // From 5, two moves to 4 and 3 select {3, 5}.
        if (!anchor_) anchor_ = cursor_;
    } else anchor_.reset();
    cursor_ = offset;
    if (anchor_ && *anchor_ == cursor_) anchor_.reset();
    last_edit_ = EditKind::Other;
    restart_blink(cx);
    cx.notify();
}

void TextInput::set_highlights(std::vector<ui::TextHighlight> highlights, ui::Context<TextInput>& cx) {
    highlights_ = std::move(highlights);
    cx.notify();
}

ui::Hsla search_match_background(bool active) {
    return active ? ui::hsla(0.08f, 0.95f, 0.55f, 0.7f) : ui::hsla(0.14f, 0.9f, 0.6f, 0.45f);
}

// `active` is an index into `ranges`. An index past the last one leaves all matches in the plain
// match colour.
void TextInput::set_search_highlights(std::vector<ByteRange> ranges, size_t active, ui::Context<TextInput>& cx) {
    search_ = std::move(ranges);
    search_active_ = active;
    cx.notify();
}

void TextInput::clear_search_highlights(ui::Context<TextInput>& cx) {
    // Skips the repaint when there is nothing to clear.
    if (search_.empty() && search_active_ == 0) return;
    search_.clear();
    search_active_ = 0;
    cx.notify();
}

// Leaves a request that the next render() takes up and clears. Neither the cursor nor the
// selection moves.
void TextInput::scroll_to_offset(size_t offset, ui::Context<TextInput>& cx) {
    reveal_ = snap(text_, offset);
    cx.notify();
}

// Swaps the current state with the newest snapshot: the current one goes to redo_, so redo() can
// bring it back.
void TextInput::undo(ui::Context<TextInput>& cx) {
    if (undo_.empty()) return;
    redo_.push_back({text_, cursor_, anchor_});
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    text_ = std::move(s.text);
    cursor_ = s.cursor;
    anchor_ = s.anchor;
    // A snapshot does not record the composition, and the old range could point outside the
    // restored text.
    marked_.reset();
    // Ends the run of typing, so the next keystroke stores a fresh snapshot and thereby clears
    // redo_.
    last_edit_ = EditKind::Other;
    changed(cx);
}

// The mirror of undo(). It pushes to undo_ directly, since push_undo() would clear the very stack
// being read.
void TextInput::redo(ui::Context<TextInput>& cx) {
    if (redo_.empty()) return;
    undo_.push_back({text_, cursor_, anchor_});
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    text_ = std::move(s.text);
    cursor_ = s.cursor;
    anchor_ = s.anchor;
    marked_.reset();
    last_edit_ = EditKind::Other;
    changed(cx);
}

void TextInput::copy() {
    // A masked input keeps its text to itself.
    if (options_.kind == InputKind::Masked) return;
    const ByteRange s = selection();
    if (s.start == s.end) return;
    ui::ClipboardItem item;
    item.text = text_.substr(s.start, s.end - s.start);
    ui::write_to_clipboard(item);
}

// Masked text is refused here as well: copy() would write nothing, and the deletion would then
// lose the text.
void TextInput::cut(ui::Context<TextInput>& cx) {
    if (options_.kind == InputKind::Masked || options_.read_only) return;
    const ByteRange s = selection();
    if (s.start == s.end) return;
    copy();
    edit(s, "", EditKind::Other, cx);
}

void TextInput::paste(ui::Context<TextInput>& cx) {
    if (options_.read_only) return;
    std::optional<ui::ClipboardItem> item = ui::read_from_clipboard();
    if (!item || item->text.empty()) return;
    edit(marked_.value_or(selection()), item->text, EditKind::Other, cx);
}

// Holds at least the 0, also for an empty text, and a final line break opens one more, empty line.
// "ab\ncd" gives 0 and 3. A single-line input has one line whatever its text.
std::vector<size_t> TextInput::line_starts() const {
    std::vector<size_t> starts{0};
    if (options_.multi_line)
        for (size_t i = 0; i < text_.size(); ++i)
            if (text_[i] == '\n') starts.push_back(i + 1);
    return starts;
}

// The offset `lines` lines up (negative) or down from `from`, at the same x
// as far as the last paint tells; the start or end past the first or last.
size_t TextInput::vertical(size_t from, int lines) const {
    const std::vector<size_t> starts = line_starts();
    // upper_bound finds the first line that starts after `from`, and the one before it contains
    // `from`. With starts 0 and 3, offset 3 gives 2 - 1 = 1. The 0 at the front keeps this from
    // going below zero.
    const size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
    // Signed, because going up from the first line gives -1.
    const long target = static_cast<long>(line) + lines;
    if (target < 0) return 0;
    if (target >= static_cast<long>(starts.size())) return text_.size();
    const Painted& p = *painted_;
    float x = 0;
    // The shaped lines are used only if the last layout had as many lines as the text has now;
    // otherwise a line index could refer to another line.
    if (line < p.lines.size() && p.starts.size() == starts.size()) x = p.lines[line].x_for_index(p.to_display(from, starts[line]));
    const size_t t = static_cast<size_t>(target);
    // The line break belongs to no line's end: the cursor stops before it.
    const size_t end = t + 1 < starts.size() ? starts[t + 1] - 1 : text_.size();
    if (t < p.lines.size() && p.starts.size() == starts.size())
        return snap(text_, p.from_display(p.lines[t].index_for_x(x), starts[t], end));
    // Without a matching layout the byte column is kept instead, cut to the length of the target
    // line.
    return std::min(starts[t] + (from - starts[line]), end);
}

// Returns false for a name it does not know. Names that are known but have no effect, such as
// Backspace in a read-only input, still return true.
bool TextInput::run_action(std::string_view name, ui::Context<TextInput>& cx) {
    const ByteRange sel = selection();
    const bool has_sel = sel.start != sel.end;
    const std::vector<size_t> starts = line_starts();
    auto line_of = [&](size_t i) {
        return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
    };
    auto line_end = [&](size_t line) { return line + 1 < starts.size() ? starts[line + 1] - 1 : text_.size(); };
    // With a selection, Left and Right collapse it to the matching end instead of moving by a
    // character.
    if (name == "input::Left") move_to(has_sel ? sel.start : prev_char(text_, cursor_), false, cx);
    else if (name == "input::Right") move_to(has_sel ? sel.end : next_char(text_, cursor_), false, cx);
    else if (name == "input::SelectLeft") move_to(prev_char(text_, cursor_), true, cx);
    else if (name == "input::SelectRight") move_to(next_char(text_, cursor_), true, cx);
    else if (name == "input::WordLeft") move_to(word_left(text_, cursor_), false, cx);
    else if (name == "input::WordRight") move_to(word_right(text_, cursor_), false, cx);
    else if (name == "input::SelectWordLeft") move_to(word_left(text_, cursor_), true, cx);
    else if (name == "input::SelectWordRight") move_to(word_right(text_, cursor_), true, cx);
    else if (name == "input::Home") move_to(starts[line_of(cursor_)], false, cx);
    else if (name == "input::End") move_to(line_end(line_of(cursor_)), false, cx);
    else if (name == "input::SelectHome") move_to(starts[line_of(cursor_)], true, cx);
    else if (name == "input::SelectEnd") move_to(line_end(line_of(cursor_)), true, cx);
    else if (name == "input::Up" && options_.kind == InputKind::Number && !options_.multi_line) step_number(1, cx);
    else if (name == "input::Down" && options_.kind == InputKind::Number && !options_.multi_line) step_number(-1, cx);
    else if (name == "input::Up") move_to(vertical(cursor_, -1), false, cx);
    else if (name == "input::Down") move_to(vertical(cursor_, 1), false, cx);
    else if (name == "input::SelectUp") move_to(vertical(cursor_, -1), true, cx);
    else if (name == "input::SelectDown") move_to(vertical(cursor_, 1), true, cx);
    else if (name == "input::Backspace") {
        // Deletes the selection, or the character before the cursor. Kind Deleting lets repeated
        // presses undo together, whereas deleting a word is of kind Other and is undone
        // separately.
        if (!options_.read_only) edit(has_sel ? sel : ByteRange{prev_char(text_, cursor_), cursor_}, "", EditKind::Deleting, cx);
    } else if (name == "input::Delete") {
        if (!options_.read_only) edit(has_sel ? sel : ByteRange{cursor_, next_char(text_, cursor_)}, "", EditKind::Deleting, cx);
    } else if (name == "input::DeleteWordLeft") {
        if (!options_.read_only) edit(has_sel ? sel : ByteRange{word_left(text_, cursor_), cursor_}, "", EditKind::Other, cx);
    } else if (name == "input::SelectAll") select_all(cx);
    else if (name == "input::Copy") copy();
    else if (name == "input::Cut") cut(cx);
    else if (name == "input::Paste") paste(cx);
    else if (name == "input::Undo") undo(cx);
    else if (name == "input::Redo") redo(cx);
    else if (name == "input::Enter") {
        if (options_.multi_line) {
            // In a multi-line input Enter is text and emits no InputEnter; SecondaryEnter emits
            // one in both forms.
            if (!options_.read_only) edit(selection(), "\n", EditKind::Other, cx);
        } else cx.emit(InputEnter{false});
    } else if (name == "input::SecondaryEnter") cx.emit(InputEnter{true});
    else return false;
    return true;
}

// ---- Input methods

std::optional<ui::InputState> TextInput::input_state() const {
    // Without a selection the anchor is reported as equal to the cursor. Offsets are bytes of the
    // real text, also when the input is masked.
    return ui::InputState{text_, cursor_, anchor_.value_or(cursor_), marked_};
}

// Puts in final text and ends the composition. Without an explicit range it replaces the marked
// text, else the selection.
void TextInput::ime_replace(std::optional<ByteRange> range, std::string_view text, ui::Context<TextInput>& cx) {
    if (options_.read_only) return;
    ByteRange r = range.value_or(marked_.value_or(selection()));
    const bool had_marked = marked_.has_value();
    const std::string t = accept(text);
    const size_t a = snap(text_, std::min(r.start, r.end)), b = snap(text_, std::max(r.start, r.end));
    // With a composition open, ime_mark() has already stored the state from before it. Another
    // snapshot here would make undo stop at the half-composed text.
    if (!had_marked) push_undo(EditKind::Other);
    text_.replace(a, b - a, t);
    cursor_ = a + t.size();
    anchor_.reset();
    marked_.reset();
    last_edit_ = EditKind::Other;
    changed(cx);
}

// Replaces the current composition with `text` and keeps the new text marked. `caret` is a byte
// offset into `text`, with its end as the default.
void TextInput::ime_mark(std::optional<ByteRange> range, std::string_view text, std::optional<size_t> caret,
                         ui::Context<TextInput>& cx) {
    if (options_.read_only) return;
    ByteRange r = range.value_or(marked_.value_or(selection()));
    const std::string t = accept(text);
    const size_t a = snap(text_, std::min(r.start, r.end)), b = snap(text_, std::max(r.start, r.end));
    // The whole composition undoes as one step.
    if (!marked_) push_undo(EditKind::Other);
    text_.replace(a, b - a, t);
    anchor_.reset();
    // An empty composition has removed the marked text, so there is nothing left to mark.
    if (t.empty()) {
        marked_.reset();
        cursor_ = a;
    } else {
        // With `a` = 3, text "ab" and caret 1, the marked range is {3, 5} and the cursor is 4.
        marked_ = ByteRange{a, a + t.size()};
        cursor_ = a + snap(t, std::min(caret.value_or(t.size()), t.size()));
    }
    changed(cx);
}

// Ends the composition and keeps its text. No InputChanged is emitted, since ime_mark() has
// already reported that text.
void TextInput::ime_unmark(ui::Context<TextInput>& cx) {
    if (!marked_) return;
    marked_.reset();
    cx.notify();
}

// In window coordinates, as of the last layout.
std::optional<ui::Bounds> TextInput::caret_bounds() const { return painted_->caret; }

// ---- Focus and the caret blink

void TextInput::restart_blink(ui::Context<TextInput>& cx) {
    caret_on_ = true;
    ++blink_epoch_;
    if (focused_) schedule_blink(cx);
}

void TextInput::schedule_blink(ui::Context<TextInput>& cx) {
    detail::schedule_caret_blink(cx, blink_epoch_, &TextInput::caret_on_, &TextInput::blink_epoch_, &TextInput::focused_);
}

void TextInput::focus_in(ui::Context<TextInput>& cx) {
    if (focused_) return;
    // Must be set before restart_blink(), which schedules blinking only for a focused input.
    focused_ = true;
    restart_blink(cx);
    cx.emit(InputFocused{});
    cx.notify();
}

void TextInput::focus_out(ui::Context<TextInput>& cx) {
    if (!focused_) return;
    focused_ = false;
    // Moves on from the running blink epoch without scheduling a new one.
    ++blink_epoch_;
    // A drag does not continue across a loss of focus.
    selecting_ = false;
    cx.emit(InputBlurred{});
    cx.notify();
}

// ---- Pointer

size_t TextInput::index_at(ui::Point p) const {
    const Painted& pt = *painted_;
    if (pt.lines.empty() || pt.starts.empty()) return 0;
    long line = static_cast<long>((p.y - pt.bounds.top()) / pt.line_height);
    line = std::clamp(line, 0L, static_cast<long>(pt.lines.size()) - 1);
    const size_t l = static_cast<size_t>(line);
    const size_t start = pt.starts[l];
    const size_t end = l + 1 < pt.starts.size() ? pt.starts[l + 1] - 1 : pt.text.size();
    // Adds back the part scrolled out to the left, because shaped lines measure x from their own
    // start.
    const float x = p.x - pt.bounds.left() + pt.scroll_x;
    // The layout may be older than text_, so the offset is fitted to the current text as well.
    return snap(text_, pt.from_display(pt.lines[l].index_for_x(x), start, end));
}

// One click places the cursor, or extends the selection with shift; two select a word and three or
// more the whole text. Only the single click starts a drag, so a small movement after a double
// click does not disturb the word.
void TextInput::mouse_down(ui::Point p, int click_count, bool shift, ui::Context<TextInput>& cx) {
    const size_t i = index_at(p);
    if (marked_) marked_.reset();
    if (click_count >= 3) {
        select_all(cx);
        selecting_ = false;
        return;
    }
    if (click_count == 2) {
        const ByteRange w = word_at(text_, i);
        select(w, cx);
        selecting_ = false;
        return;
    }
    selecting_ = true;
    move_to(i, shift, cx);
}

void TextInput::mouse_drag(ui::Point p, ui::Context<TextInput>& cx) {
    if (!selecting_) return;
    const size_t i = index_at(p);
    // Many moves stay over the same character; the check saves a repaint for each of them.
    if (i != cursor_) move_to(i, true, cx);
}

// ---- Rendering

namespace {

// Runs `f` on the input now, or once the update already running on it ends
// (the window may call back while the input's own code runs, e.g. when it
// moves focus).
template <class F>
void update_or_defer(const ui::WeakEntity<TextInput>& weak, ui::App& app, F f) {
    auto e = weak.upgrade();
    if (!e) return;
    // try_update() reports failure when the input is already being updated. The deferred call
    // upgrades the weak handle again, since the input may be gone by then.
    if (!app.try_update(*e, f)) {
        ui::App* a = &app;
        app.defer([weak, a, f] { weak.update(*a, f); });
    }
}

// Routes the window's input calls to the entity.
struct Handler final : ui::InputHandler {
    ui::WeakEntity<TextInput> input;
    explicit Handler(ui::WeakEntity<TextInput> e) : input(std::move(e)) {}
    const TextInput* read() const {
        auto e = input.upgrade();
        return e ? &e->read() : nullptr;
    }
    // The lambdas of the text calls capture their arguments by reference, so they have to run
    // before the call returns. They could not be deferred the way unmark_text() is.
    void insert_text(std::string_view t, ui::Window&, ui::App& app) override {
        input.update(app, [&](TextInput& ti, ui::Context<TextInput>& cx) { ti.insert(t, cx); });
    }
    // No range and no caret: the text replaces the marked text or the selection, and the cursor
    // goes to its end.
    void set_marked_text(std::string_view t, ui::Window&, ui::App& app) override {
        input.update(app, [&](TextInput& ti, ui::Context<TextInput>& cx) { ti.ime_mark(std::nullopt, t, std::nullopt, cx); });
    }
    bool accepts_text_input(ui::Window&, ui::App&) override {
        const TextInput* t = read();
        return t && !t->options().read_only;
    }
    std::optional<ui::InputState> input_state(ui::Window&, ui::App&) override {
        const TextInput* t = read();
        return t ? t->input_state() : std::nullopt;
    }
    ui::InputHints input_hints(ui::Window&, ui::App&) override {
        const TextInput* t = read();
        if (!t) return {};
        return {t->options().kind == InputKind::Masked, t->options().kind == InputKind::Number, t->options().multi_line};
    }
    void replace_text(std::optional<ByteRange> r, std::string_view t, ui::Window&, ui::App& app) override {
        input.update(app, [&](TextInput& ti, ui::Context<TextInput>& cx) { ti.ime_replace(r, t, cx); });
    }
    void replace_and_mark_text(std::optional<ByteRange> r, std::string_view t, std::optional<size_t> caret, ui::Window&,
                               ui::App& app) override {
        input.update(app, [&](TextInput& ti, ui::Context<TextInput>& cx) { ti.ime_mark(r, t, caret, cx); });
    }
    // Focus may move while the input itself is being updated (its own code
    // focusing another element): the composition then ends afterwards.
    void unmark_text(ui::Window&, ui::App& app) override {
        update_or_defer(input, app, [](TextInput& ti, ui::Context<TextInput>& cx) { ti.ime_unmark(cx); });
    }
    std::optional<ui::Bounds> caret_bounds(ui::Window&, ui::App&) override {
        const TextInput* t = read();
        return t ? t->caret_bounds() : std::nullopt;
    }
};

// The painted text; reports what it shows (bullets when masked).
class InputText final : public ui::Canvas {
public:
    InputText(ui::Canvas c, std::string shown) : ui::Canvas(std::move(c)), shown_(std::move(shown)) {}
    // Reports the string it was given, so the real text of a masked input does not come out this
    // way.
    void collect_text(std::string& out) const override { out += shown_; }

private:
    std::string shown_;
};

// Made by the first canvas callback and handed to the second within the frame. What must outlive
// the frame goes into Painted instead.
struct PaintState {
    std::vector<ui::ShapedLine> lines;
    std::vector<size_t> starts;
    float line_height = 20;
    float scroll_x = 0;
    // In window coordinates with the scroll already applied, so painting adds no offset.
    std::vector<ui::Bounds> selection;
    std::optional<ui::Bounds> caret;
    bool placeholder = false;
};

// The zero padding matters: 0x00ffff must become "#00ffff", not "#ffff".
ui::Hsla rgb(uint32_t hex) {
    auto c = ui::parse_hex_color(fmt::format("#{:06x}", hex));
    return c ? c->to_hsla() : ui::black();
}

}  // namespace

ui::AnyElement TextInput::render(ui::Window& window, ui::Context<TextInput>& cx) {
    // The focus watchers belong to one window. They are set up on the first render, and replaced
    // if the input is later rendered in another window.
    if (watched_ != &window) {
        watched_ = &window;
        ui::WeakEntity<TextInput> self = cx.weak_entity();
        focus_in_sub_ = window.on_focus_in(focus_, [self](ui::Window&, ui::App& app) {
            update_or_defer(self, app, [](TextInput& t, ui::Context<TextInput>& cx) { t.focus_in(cx); });
        });
        focus_out_sub_ = window.on_focus_out(focus_, [self](ui::Window&, ui::App& app) {
            update_or_defer(self, app, [](TextInput& t, ui::Context<TextInput>& cx) { t.focus_out(cx); });
        });
        // Focused before the watchers were there.
        if (focus_.contains_focused(window) && !focused_) focus_in(cx);
    }
    // By default 0.875 rem: with a rem of 16 the font size is 14, and the line height 19.6 is
    // rounded to 20, which keeps lines at whole-number distances.
    const float font_size = text_size_.value_or(window.rem_size() * 0.875f);
    const float line_height = std::round(font_size * 1.4f);
    const bool masked = options_.kind == InputKind::Masked;
    const std::vector<size_t> starts = line_starts();
    const std::string shown = display_text();

    // Display runs of one line: highlights, the composition underline.
    struct Span {
        size_t start, end;
        ui::TextHighlight style;
    };
    std::vector<Span> spans;
    // Highlights and matches are left out of a masked input; the composition underline below is
    // not.
    if (!masked) {
        for (const ui::TextHighlight& h : highlights_) spans.push_back({h.start, h.end, h});
        // Later spans paint over earlier ones: the matches over the other
        // highlights. Empty matches have nothing to paint.
        for (size_t k = 0; k < search_.size(); ++k) {
            // An empty match is skipped but keeps its index, so search_active_ still refers to the
            // right one.
            if (search_[k].start >= search_[k].end) continue;
            ui::TextHighlight h;
            h.background = search_match_background(k == search_active_);
            spans.push_back({search_[k].start, search_[k].end, h});
        }
    }
    if (marked_) {
        ui::TextHighlight u;
        u.underline = ui::Decoration{1, std::nullopt, false};
        spans.push_back({marked_->start, marked_->end, u});
    }

    // From here on the members are copied into locals for the canvas callbacks, which run after
    // render() has returned. Naming a member inside them would make [=] capture `this`.
    auto painted = painted_;
    ui::WeakEntity<TextInput> self = cx.weak_entity();
    const size_t cursor = cursor_;
    // Shown this once in place of the caret; later paints follow the caret.
    const std::optional<size_t> reveal = reveal_ && *reveal_ <= text_.size() ? reveal_ : std::nullopt;
    reveal_.reset();
    const ByteRange sel = selection();
    const bool show_caret = focused_ && caret_on_;
    const std::string text = text_;
    const std::string placeholder = options_.placeholder;
    const bool multi = options_.multi_line;
    const std::shared_ptr<ui::InputHandler> handler = std::make_shared<Handler>(self);
    const ui::FocusHandle focus = focus_;

    // The first callback shapes the text, updates the scroll position and records the layout in
    // Painted. The second only draws what the first has prepared.
    ui::Canvas c = ui::canvas<PaintState>(
        [=](const ui::Bounds& b, ui::FrameCx& fx) {
            PaintState st;
            st.line_height = line_height;
            st.starts = starts;
            ui::TextRun base;
            base.color = rgb(0x1f2328);
            ui::TextSystem& ts = fx.text_system();
            // Filled in before the loop, because to_display() reads p.text and p.masked.
            Painted& p = *painted;
            p.text = text;
            p.masked = masked;
            p.starts = starts;
            p.line_height = line_height;
            p.bounds = ui::Bounds{{b.left() + kPadX, b.top() + kPadY}, {std::max(0.0f, b.width() - 2 * kPadX), std::max(0.0f, b.height() - 2 * kPadY)}};
            auto to_display = [&](size_t i, size_t ls) { return p.to_display(i, ls); };
            for (size_t l = 0; l < starts.size(); ++l) {
                const size_t ls = starts[l];
                const size_t le = l + 1 < starts.size() ? starts[l + 1] - 1 : text.size();
                // Offsets into `shown` count from the start of the whole text. A line break takes
                // up one byte there, or one bullet when masked, so the lines after it stay
                // aligned.
                const size_t ds = to_display(ls, 0), de = to_display(le, 0);
                const std::string_view line_text = std::string_view(shown).substr(ds, de - ds);
                // Cut the line into runs at every span boundary.
                std::vector<size_t> cuts{0, line_text.size()};
                // Only ends strictly inside the line add a cut. For "hello" with a highlight of
                // {1, 3} the cuts are 0, 1, 3 and 5, and the runs are 1, 2 and 2 bytes long.
                for (const Span& s : spans)
                    for (size_t e : {s.start, s.end})
                        if (e > ls && e < le) cuts.push_back(to_display(e, ls));
                std::sort(cuts.begin(), cuts.end());
                // Neighbouring spans share ends, and an empty line has 0 twice; without this there
                // would be runs of length zero.
                cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
                std::vector<ui::TextRun> runs;
                for (size_t k = 0; k + 1 < cuts.size(); ++k) {
                    ui::TextRun r = base;
                    r.len = cuts[k + 1] - cuts[k];
                    for (const Span& s : spans) {
                        // Limits the span to this line. One that lies wholly before it becomes {0,
                        // 0}, and one wholly after it starts at the line's end, so neither covers
                        // a run.
                        const size_t ss = s.start < ls ? 0 : to_display(std::min(s.start, le), ls);
                        const size_t se = s.end > le ? line_text.size() : (s.end < ls ? 0 : to_display(s.end, ls));
                        if (cuts[k] < ss || cuts[k] >= se) continue;
                        // Each span sets only the attributes it has, so a match background and a
                        // text colour from another highlight can show together.
                        if (s.style.color) r.color = *s.style.color;
                        if (s.style.background) r.background = s.style.background;
                        if (s.style.font_weight) r.font.weight = *s.style.font_weight;
                        if (s.style.italic) r.font.italic = *s.style.italic;
                        if (s.style.underline) r.underline = s.style.underline;
                        if (s.style.strikethrough) r.strikethrough = s.style.strikethrough;
                    }
                    runs.push_back(r);
                }
                st.lines.push_back(ts.shape_line(line_text, font_size, runs));
            }
            if (text.empty() && !placeholder.empty()) {
                ui::TextRun pr = base;
                pr.color = rgb(0x8b949e);
                // The empty text has exactly one line, which the placeholder replaces for display
                // only; p.text stays empty.
                st.lines[0] = ts.shape_line(placeholder, font_size, pr);
                st.placeholder = true;
            }
            // Keep the caret in view of a single line.
            const size_t cl = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), cursor) - starts.begin()) - 1;
            const float caret_x = st.placeholder ? 0 : st.lines[cl].x_for_index(to_display(cursor, starts[cl]));
            if (!multi) {
                // Starts from the last scroll position, so the text stays still as long as the
                // caret is in view.
                float sx = p.scroll_x;
                const auto keep = [&](float x) {
                    // One unit is kept free for the caret's own width. In an area 100 wide, a
                    // caret at 150 moves the scroll from 0 to 51, which puts the caret at 99.
                    if (x - sx > p.bounds.width() - 1) sx = x - p.bounds.width() + 1;
                    if (x < sx) sx = x;
                };
                keep(caret_x);
                // The revealed offset wins over the caret where both do not fit.
                if (reveal && !st.placeholder) keep(st.lines[0].x_for_index(to_display(*reveal, 0)));
                // After a deletion the line may be shorter than the old scroll position allows.
                // This limit pulls the text back, so no more than the caret's place stays empty on
                // the right.
                sx = std::max(0.0f, std::min(sx, std::max(0.0f, st.lines[0].width() - p.bounds.width() + 1)));
                p.scroll_x = sx;
            } else p.scroll_x = 0;
            st.scroll_x = p.scroll_x;
            const ui::Point origin{p.bounds.left() - p.scroll_x, p.bounds.top()};
            if (sel.start != sel.end)
                for (size_t l = 0; l < starts.size(); ++l) {
                    const size_t ls = starts[l];
                    const size_t le = l + 1 < starts.size() ? starts[l + 1] - 1 : text.size();
                    // A line the selection does not touch. A selection that merely meets the
                    // line's start or end goes on and may give a rectangle of zero width.
                    if (sel.end < ls || sel.start > le) continue;
                    const float x0 = st.lines[l].x_for_index(to_display(std::max(sel.start, ls), ls));
                    float x1 = st.lines[l].x_for_index(to_display(std::min(sel.end, le), ls));
                    // A small extra width shows that the break is selected too; without it,
                    // selected empty lines would show nothing.
                    if (sel.end > le && l + 1 < starts.size()) x1 += font_size / 3;  // the line break
                    st.selection.push_back({{origin.x + x0, origin.y + l * line_height}, {x1 - x0, line_height}});
                }
            p.caret = ui::Bounds{{origin.x + caret_x, origin.y + cl * line_height}, {1, line_height}};
            st.caret = p.caret;
            // Kept for index_at() and vertical(), which run between frames.
            p.lines = st.lines;
            // One input handler per frame: the focused input's, so that
            // several inputs in one window do not take each other's text.
            if (focus.is_focused(fx.window())) fx.handle_input(focus, handler);
            return st;
        },
        [=](const ui::Bounds& b, PaintState& st, ui::FrameCx& fx) {
            ui::Painter& painter = fx.painter();
            // A scrolled line is wider than the canvas and would otherwise be drawn over its
            // surroundings.
            painter.push_clip(b);
            const ui::Point origin{b.left() + kPadX - st.scroll_x, b.top() + kPadY};
            // The selection goes under the text and the caret over it, so this order has to stay.
            for (const ui::Bounds& s : st.selection) {
                ui::Quad q;
                q.bounds = s;
                q.background = rgb(0xb6d7ff);
                painter.paint_quad(q);
            }
            for (size_t l = 0; l < st.lines.size(); ++l)
                painter.paint_line(st.lines[l], {origin.x, origin.y + l * st.line_height}, st.line_height);
            // show_caret was fixed by render(), so a blink becomes visible only with a new render.
            if (show_caret && st.caret) {
                ui::Quad q;
                q.bounds = *st.caret;
                q.background = rgb(0x1f2328);
                painter.paint_quad(q);
            }
            painter.pop_clip();
        });
    // A multi-line input grows with its lines but is at least three high. With a line height of
    // 20, one line gives 24 and five lines give 104.
    const float height = static_cast<float>(multi ? std::max<size_t>(3, starts.size()) : 1) * line_height + 2 * kPadY;
    c.w_full().h(ui::px(height)).cursor(ui::Cursor::IBeam);

    // The lambda keeps just the pointer to the name, which works because the entries of kActions
    // are string literals. The result of run_action() is not used.
    auto act = [self](const char* name) {
        return [self, name](const ui::Action&, ui::Window&, ui::App& app) {
            self.update(app, [name](TextInput& t, ui::Context<TextInput>& cx) { t.run_action(name, cx); });
        };
    };
    ui::Div box = ui::div();
    if (!options_.id.empty()) box.id(options_.id);
    box.key_context("Input")
        .track_focus(focus_)
        .w_full();
    if (!options_.bare)
        box.border(1.0f)
            .rounded(4.0f)
            .bg(options_.read_only ? rgb(0xf3f4f6) : ui::white())
            .border_color(focused_ ? rgb(0x3b82f6) : rgb(0xc9ced6));
    box.on_mouse_down(ui::MouseButton::Left,
                       [self, focus](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
                           // Focus moves before the input is updated, so a focus callback that
                           // runs at once does not find it busy.
                           w.focus(focus);
                           self.update(app, [&](TextInput& t, ui::Context<TextInput>& cx) {
                               t.mouse_down(e.position, e.click_count, e.modifiers.shift, cx);
                           });
                       })
        .on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window&, ui::App& app) {
            // A release outside the box does not reach the handler below, so selecting_ may still
            // be set. Asking for the pressed button keeps such a move from extending the
            // selection.
            if (e.pressed_button != ui::MouseButton::Left) return;
            self.update(app, [&](TextInput& t, ui::Context<TextInput>& cx) { t.mouse_drag(e.position, cx); });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
            self.update(app, [](TextInput& t, ui::Context<TextInput>&) { t.selecting_ = false; });
        });
    for (const char* name : kActions) box.on_action(name, act(name));
    // Without extra elements the text is the only child and the box needs no row layout.
    if (!leading_ && !trailing_) {
        box.child(InputText(std::move(c), masked ? shown : text_));
        return std::move(box).into_any();
    }
    box.flex_row().items_center();
    if (leading_) box.child(leading_(window, cx.app()));
    // The text takes the width the other elements leave. The zero minimum width lets it shrink
    // below its content, so they keep their place.
    box.child(ui::div().flex_1().min_w_0().child(InputText(std::move(c), masked ? shown : text_)));
    if (trailing_) box.child(trailing_(window, cx.app()));
    return std::move(box).into_any();
}

}  // namespace widgets
