// The code input: edits on the rope with grouped undo, motions, the
// bindings of the contexts "Input" and "CodeInput", scrolling and visible
// rows, the completion and hover hosts, and painting of only the visible
// rows (gutter, highlights, block highlights, selection, caret).
#include "platform/widgets/code_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "platform/ui/action.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/overlay.h"
#include "platform/ui/painter.h"
#include "platform/ui/text.h"
#include "platform/widgets/doc_text.h"
#include "platform/widgets/text_input.h"

namespace widgets {

using ui::ByteRange;

namespace {

// Gutter_width adds the full pad, but render puts half of it (6 px) between the fold marker column
// and the text; the other half ends up left of the numbers.
constexpr float kGutterPad = 12;  // px right of the numbers
// Painting, offset_position, offset_at and the hover card all add or subtract this same inset. If
// one of them used another value, clicks would miss the glyphs they hit.
constexpr float kTextPadX = 4;

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as word bytes, so an accented
// letter does not split a word. The parameter is unsigned because std::isalnum is undefined for
// negative values.
bool code_input_is_word_byte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }

// Skips back over non-word characters, then over the word before them. In "foo, bar" offset 5 goes
// to 3 past the space and comma, then to 0. Line breaks are non-word characters, so the motion
// crosses lines.
size_t code_input_word_left(const rope::Rope& r, size_t i) {
    while (i > 0 && !code_input_is_word_byte(static_cast<unsigned char>(r.byte_at(r.prev_char(i))))) i = r.prev_char(i);
    while (i > 0 && code_input_is_word_byte(static_cast<unsigned char>(r.byte_at(r.prev_char(i))))) i = r.prev_char(i);
    return i;
}

// Mirror of the left motion: it ends behind the next word, not in front of it. In "foo, bar"
// offset 3 skips to 5 and then runs to 8; with no word ahead the result is the end of the text.
size_t code_input_word_right(const rope::Rope& r, size_t i) {
    while (i < r.size() && !code_input_is_word_byte(static_cast<unsigned char>(r.byte_at(i)))) i = r.next_char(i);
    while (i < r.size() && code_input_is_word_byte(static_cast<unsigned char>(r.byte_at(i)))) i = r.next_char(i);
    return i;
}

// Counts UTF-8 lead bytes by leaving out continuation bytes (binary 10xxxxxx). A two-byte
// character counts once, and a character split over two chunks still counts once because its lead
// byte lies in just one of them.
size_t chars_between(const rope::Rope& r, size_t a, size_t b) {
    size_t n = 0;
    for (std::string_view c : r.chunks(a, b))
        for (char ch : c)
            if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

// The offset `chars` characters into line `line` (its end when shorter).
size_t advance_chars(const rope::Rope& r, size_t line, size_t chars) {
    size_t i = r.line_start(line);
    const size_t end = r.line_end(line);
    // Goes character by character, so the result cannot fall inside a multi-byte character, and
    // stops in front of the line break. On a 3-character line a request for 10 gives the line's
    // end.
    while (chars > 0 && i < end) {
        i = r.next_char(i);
        --chars;
    }
    return i;
}

// Decimal digits of a line count, for the gutter width: 9 gives 1, 10 gives 2, and 0 gives 1
// because the count starts at one.
size_t digits(size_t n) {
    size_t d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

// Pads to six hex digits before parsing, so 0x1f becomes "#00001f". A string the parser rejects
// falls back to black.
ui::Hsla code_input_rgb(uint32_t hex) {
    auto c = ui::parse_hex_color(fmt::format("#{:06x}", hex));
    return c ? c->to_hsla() : ui::black();
}

// The hidden lines of sorted folded regions, as sorted disjoint runs
// [first, last].
std::vector<std::pair<size_t, size_t>> hidden_runs(const std::vector<FoldRegion>& folded, size_t line_count) {
    // The input must be sorted by start line, since a new region is compared with the last run
    // only. The first line of a region stays visible, so region 2 to 8 hides [3, 8].
    std::vector<std::pair<size_t, size_t>> out;
    for (const FoldRegion& f : folded) {
        // Line_count must be at least 1, or the subtraction wraps. The clamp keeps a region
        // reaching past the text from hiding lines that do not exist.
        const size_t a = f.start_line + 1, b = std::min(f.end_line, line_count - 1);
        if (a > b) continue;
        // Nested, overlapping and touching regions become one run. With [3, 8] stored, region 4 to
        // 6 gives a = 5, which is at most 9, and the end stays max(8, 6) = 8. Disjoint runs let
        // callers subtract lengths without counting a line twice.
        if (!out.empty() && a <= out.back().second + 1) out.back().second = std::max(out.back().second, b);
        else out.emplace_back(a, b);
    }
    return out;
}

size_t line_for_row(const std::vector<std::pair<size_t, size_t>>& runs, size_t row) {
    size_t line = row;
    for (const auto& [a, b] : runs) {
        if (a > line) break;
        line += b - a + 1;
    }
    return line;
}

size_t row_for_line(const std::vector<std::pair<size_t, size_t>>& runs, size_t line) {
    size_t row = line;
    for (const auto& [a, b] : runs) {
        if (a > line) break;
        if (b < line) row -= b - a + 1;
        else {
            row -= line - a + 1;  // a hidden line shows as the row before its run
            break;
        }
    }
    return row;
}

// Render registers a handler for each name here and passes the name on to run_action, which
// compares strings. A new action needs an entry here and a branch there; with one of the two
// missing it does nothing.
const char* const kActions[] = {
    "input::Left", "input::Right", "input::SelectLeft", "input::SelectRight", "input::WordLeft", "input::WordRight",
    "input::SelectWordLeft", "input::SelectWordRight", "input::Home", "input::End", "input::SelectHome",
    "input::SelectEnd", "input::Up", "input::Down", "input::SelectUp", "input::SelectDown", "input::Backspace",
    "input::Delete", "input::DeleteWordLeft", "input::SelectAll", "input::Copy", "input::Cut", "input::Paste",
    "input::Undo", "input::Redo", "input::Enter", "input::SecondaryEnter", "codeinput::Tab", "codeinput::Outdent",
    "codeinput::PageUp", "codeinput::PageDown", "codeinput::SelectPageUp", "codeinput::SelectPageDown",
    "codeinput::DocStart", "codeinput::DocEnd", "codeinput::SelectDocStart", "codeinput::SelectDocEnd",
    "codeinput::ShowCompletions", "codeinput::CompletionNext", "codeinput::CompletionPrev", "codeinput::QuickFix",
    "codeinput::ConfirmCompletion", "codeinput::Dismiss", "codeinput::GoToDefinition", "codeinput::Fold",
    "codeinput::Unfold",
};

}  // namespace

// What the last layout measured and painted (shared with the canvas).
struct CodeInput::Painted {
    // Set by the first layout. Until then the geometry below is meaningless, so the position and
    // scrolling methods test this flag first.
    bool laid_out = false;
    ui::Bounds text_area;  // window coordinates, right of the gutter
    // Zero means not measured yet: set_font puts it back to zero, and the next layout shapes a "0"
    // to fill it.
    float char_width = 0;
    float line_height = 0;
    // The screen row of lines[0]. Row r is painted as lines[r - first_row], and a row outside that
    // span has no shaped text.
    size_t first_row = 0;                 // of `lines`
    // Can differ from scroll_y_, which may change between two frames. Positions of painted rows
    // have to be computed with this value.
    float scroll = 0;                     // the scroll `lines` were laid out at
    std::vector<ui::ShapedLine> lines;    // the rows painted
    std::vector<std::pair<size_t, ui::Bounds>> fold_markers;  // by line
    // Empty when the row of the cursor was not among the rows laid out. The completion popup is
    // not shown then.
    std::optional<ui::Bounds> caret;
};

// Runs from the constructor of each code input, so it has to be repeatable: finding the Tab
// binding in the keymap means the table was added before, and adding it again would duplicate the
// bindings.
void register_code_input_bindings(ui::App& app) {
    register_input_bindings(app);
    ui::Keymap& km = app.keymap();
    for (const ui::KeyBinding& b : km.bindings())
        if (b.action.name() == "codeinput::Tab") return;
    // These predicates match the key context that render sets. In vim normal mode the context
    // lacks "Input", so neither predicate holds and none of the keys below reach the input.
    const std::optional<std::string> code = "CodeInput && Input";
    // Holds only while the completion popup is open outside vim normal mode. Keys such as tab are
    // bound under both predicates, and the longer one marks the popup's meaning.
    const std::optional<std::string> popup = "CodeInput && Input && showing_completions";
    const std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table = {
        {"tab", ui::Action("codeinput::Tab"), code},
        {"shift-tab", ui::Action("codeinput::Outdent"), code},
        {"pageup", ui::Action("codeinput::PageUp"), code},
        {"pagedown", ui::Action("codeinput::PageDown"), code},
        {"shift-pageup", ui::Action("codeinput::SelectPageUp"), code},
        {"shift-pagedown", ui::Action("codeinput::SelectPageDown"), code},
        {"ctrl-home", ui::Action("codeinput::DocStart"), code},
        {"ctrl-end", ui::Action("codeinput::DocEnd"), code},
        {"ctrl-shift-home", ui::Action("codeinput::SelectDocStart"), code},
        {"ctrl-shift-end", ui::Action("codeinput::SelectDocEnd"), code},
        {"ctrl-space", ui::Action("codeinput::ShowCompletions"), code},
        {"ctrl-.", ui::Action("codeinput::QuickFix"), code},
        {"f12", ui::Action("codeinput::GoToDefinition"), code},
        {"ctrl-shift-[", ui::Action("codeinput::Fold"), code},
        {"ctrl-shift-]", ui::Action("codeinput::Unfold"), code},
        {"down", ui::Action("codeinput::CompletionNext"), popup},
        {"up", ui::Action("codeinput::CompletionPrev"), popup},
        {"enter", ui::Action("codeinput::ConfirmCompletion"), popup},
        {"tab", ui::Action("codeinput::ConfirmCompletion"), popup},
        {"escape", ui::Action("codeinput::Dismiss"), popup},
    };
    (void)km.add_bindings(table);
}

// Painted_ is created here and shared by pointer: the canvas made in render writes into it during
// layout, and the methods read it between frames.
CodeInput::CodeInput(ui::Context<CodeInput>& cx, CodeInputOptions options)
    : options_(std::move(options)), focus_(cx.app().focus_handle()), painted_(std::make_shared<Painted>()) {
    focus_.tab_stop(true);
    register_code_input_bindings(cx.app());
}

// ---- Editing and undo

void CodeInput::changed(ui::Context<CodeInput>& cx) {
    // A waiting completion request was meant for the old text. Insert schedules its own request
    // after apply has returned, so this call does not cancel it.
    drop_pending_completions();
    // A shorter text may leave the view past its end.
    if (painted_->laid_out) scroll_y_ = std::min(scroll_y_, max_scroll());
    // Shows the caret at once and starts a fresh interval, so it does not blink off in the middle
    // of typing.
    restart_blink(cx);
    cx.emit(CodeInputChanged{});
    cx.notify();
}

// Common path for edits from typing, actions, completions and the input method. It records the
// edit in the undo history, moves the folds, changes the text, and leaves an empty selection
// behind the inserted text. Kind decides whether the edit may merge with the previous undo step.
// It does not test read_only; callers do.
void CodeInput::apply(ByteRange range, std::string_view text, EditKind kind, ui::Context<CodeInput>& cx) {
    // The ends may come in either order and may fall inside a character. After this a <= b, and
    // both lie on character boundaries.
    const size_t a = text_.snap(std::min(range.start, range.end));
    const size_t b = text_.snap(std::max(range.start, range.end));
    // An edit that changes nothing must not create an undo step or throw away the redo history.
    if (a == b && text.empty()) return;
    const bool in_group = group_depth_ > 0;
    bool join = false;
    // Inside a group the first edit opens an undo step and sets group_open_; later edits then join
    // it whatever their kind or place.
    if (in_group) join = group_open_;
    else if (kind != EditKind::Other && kind == last_edit_ && !undo_.empty()) {
        // Typing joins the previous run only where it left off.
        const Edit& last = undo_.back().edits.back();
        // Typing "ab" at 5 leaves start 5 and two bytes inserted, so the next key joins only at 7.
        // For deletions, Backspace ends where the last one started (b) and Delete starts there
        // (a).
        join = kind == EditKind::Typing ? (a == b && a == last.start + last.inserted.size())
                                        : (text.empty() && (b == last.start || a == last.start));
    }
    if (!join) {
        // Stores the selection from before the edit, which undo restores. The edit list is empty
        // just for a moment: an edit is added below, so reading edits.back() of a stored step is
        // valid.
        undo_.push_back({{}, sel_, sel_});
        // The history holds at most 1000 steps; the oldest is dropped first.
        if (undo_.size() > 1000) undo_.erase(undo_.begin());
    }
    UndoGroup& g = undo_.back();
    // Taken before the text is replaced, since undo needs these bytes to put them back.
    std::string removed = text_.slice(a, b);
    shift_folds(a, b, removed, text);
    text_.replace(a, b, text);
    Edit* last = g.edits.empty() ? nullptr : &g.edits.back();
    // Merging into the last Edit keeps a run of keystrokes as one entry. Grouped edits are
    // excluded and stay separate entries, because they may lie anywhere in the text.
    if (join && !in_group && last && kind == EditKind::Typing) {
        last->inserted.append(text);
    } else if (join && !in_group && last && kind == EditKind::Deleting && b == last->start) {
        // Backspace walks left, so the new bytes go in front. Deleting "c" and then "b" from "abc"
        // changes the entry from start 2, "c" to start 1, "bc".
        last->removed.insert(0, removed);
        last->start = a;
    } else if (join && !in_group && last && kind == EditKind::Deleting && a == last->start) {
        // Delete keeps its position while the following text slides towards it, so the removed
        // bytes go behind the earlier ones.
        last->removed.append(removed);
    } else {
        g.edits.push_back({a, std::move(removed), std::string(text)});
    }
    sel_ = {a + text.size(), a + text.size()};
    // Updated on each joined edit while before stays, so one undo or redo spans the whole run.
    g.after = sel_;
    goal_column_.reset();
    // The redo steps hold offsets into the text that this edit has just replaced.
    redo_.clear();
    last_edit_ = in_group ? EditKind::Other : kind;
    if (in_group) group_open_ = true;
    hover_.reset();
    // Typing and single-character deletions leave the popup open so that it can be refreshed;
    // other edits make its replace range meaningless.
    if (kind == EditKind::Other) completion_.reset();
    // Also opens a fold that would hide the caret. This happens before changed, which emits the
    // event, so listeners find the caret's line revealed.
    scroll_to_offset(sel_.head, cx);
    changed(cx);
}

void CodeInput::set_font(std::string_view family, float size, ui::Context<CodeInput>& cx) {
    if (options_.font_family == family && options_.font_size == size) return;
    options_.font_family = std::string(family);
    options_.font_size = size;
    // The cell width is measured again in the new font.
    painted_->char_width = 0;
    cx.notify();
}

// Loads a new document instead of editing the old one: the change cannot be undone, and a
// read-only input accepts it. CodeInputChanged is still emitted, through changed.
void CodeInput::set_text(std::string_view text, ui::Context<CodeInput>& cx) {
    text_ = rope::Rope(text);
    sel_ = {};
    marked_.reset();
    // Open groups end here as well. A later end_undo_group from the old document finds depth 0 and
    // does nothing.
    group_depth_ = 0;
    group_open_ = false;
    // Undo and redo steps store byte offsets into the old text and would corrupt the new one.
    undo_.clear();
    redo_.clear();
    last_edit_ = EditKind::Other;
    completion_.reset();
    hover_.reset();
    blocks_.clear();
    folded_.clear();
    scroll_y_ = 0;
    changed(cx);
}

void CodeInput::replace_range(ByteRange range, std::string_view text, ui::Context<CodeInput>& cx) {
    // Ends a running composition first, so this edit becomes an undo step of its own rather than
    // part of the composition's group.
    commit_composition();
    if (options_.read_only) return;
    apply(range, text, EditKind::Other, cx);
}

// Entry point for text typed or committed by the platform. It refuses in read-only and vim normal
// mode, unlike replace_range, which still edits in normal mode.
void CodeInput::insert(std::string_view text, ui::Context<CodeInput>& cx) {
    if (options_.read_only || vim_normal_) return;
    std::string t;
    t.reserve(text.size());
    // Carriage returns are dropped, so "a\r\nb" goes in as "a\nb".
    for (char c : text)
        if (c != '\r') t += c;
    // During a composition the text takes the place of the marked range and finishes the
    // composition.
    if (marked_) {
        ime_replace(std::nullopt, t, cx);
        return;
    }
    // One UTF-8 character takes at most 4 bytes, so a single keystroke counts as typing and can
    // join the undo run. Longer text, or text with a line break, becomes its own step.
    const bool typing = t.size() <= 4 && t.find('\n') == std::string::npos;
    apply(sel_.range(), t, typing ? EditKind::Typing : EditKind::Other, cx);
    if (!completion_trigger_) return;
    // An open popup is refreshed at once for the new caret. A closed one opens only if the trigger
    // accepts the inserted text, and then after the delay. Without a trigger, typing neither opens
    // nor refreshes it.
    if (completion_) request_completions(cx);
    else if (completion_trigger_(t)) schedule_completions(cx);
}

void CodeInput::schedule_completions(ui::Context<CodeInput>& cx) {
    drop_pending_completions();
    // A zero or negative delay means no wait: the provider is asked within this call.
    if (completion_delay_.count() <= 0) {
        request_completions(cx);
        return;
    }
    completion_pending_ = true;
    // The task remembers the epoch it was posted in. If the epoch has moved on or the request is
    // no longer pending when the task runs, it does nothing.
    const uint64_t epoch = completion_epoch_;
    // The task holds a weak handle, so a waiting request does not keep a closed input alive.
    ui::WeakEntity<CodeInput> self = cx.weak_entity();
    ui::App* app = &cx.app();
    app->dispatcher().post_after(completion_delay_, [self, app, epoch] {
        self.update(*app, [epoch](CodeInput& c, ui::Context<CodeInput>& cx) {
            if (c.completion_epoch_ != epoch || !c.completion_pending_) return;
            c.completion_pending_ = false;
            // Focus or mode may have changed during the wait, and a popup should not open on an
            // input that no longer takes typing.
            if (c.focused_ && !c.vim_normal_) c.request_completions(cx);
        });
    });
}

void CodeInput::begin_undo_group() {
    // Groups nest, and only the outermost begin resets the flag. The undo step itself is created
    // by the first edit, so an empty group leaves no trace in the history.
    if (group_depth_++ == 0) group_open_ = false;
}

void CodeInput::end_undo_group() {
    // An end without a begin is ignored, which also protects the unsigned depth from wrapping.
    if (group_depth_ == 0) return;
    if (--group_depth_ == 0) {
        group_open_ = false;
        // Keeps typing after the group from merging into the group's step.
        last_edit_ = EditKind::Other;
    }
}

void CodeInput::undo(ui::Context<CodeInput>& cx) {
    if (undo_.empty()) return;
    UndoGroup g = std::move(undo_.back());
    undo_.pop_back();
    // Edits go back newest first, since each offset refers to the text as the earlier edits of the
    // step left it.
    for (auto it = g.edits.rbegin(); it != g.edits.rend(); ++it) {
        // The arguments are swapped compared with apply: the inserted text is what goes away now,
        // and the removed text comes back.
        shift_folds(it->start, it->start + it->inserted.size(), it->inserted, it->removed);
        text_.replace(it->start, it->start + it->inserted.size(), it->removed);
    }
    // Read before g is moved into the redo stack on the next line.
    sel_ = g.before;
    redo_.push_back(std::move(g));
    last_edit_ = EditKind::Other;
    // Inside a group the step just undone is gone from the history: the
    // group's next edit starts a step of its own.
    group_open_ = false;
    goal_column_.reset();
    scroll_to_offset(sel_.head, cx);
    changed(cx);
}

void CodeInput::redo(ui::Context<CodeInput>& cx) {
    if (redo_.empty()) return;
    UndoGroup g = std::move(redo_.back());
    redo_.pop_back();
    // Edits are replayed oldest first, the order in which their offsets were recorded.
    for (const Edit& e : g.edits) {
        shift_folds(e.start, e.start + e.removed.size(), e.removed, e.inserted);
        text_.replace(e.start, e.start + e.removed.size(), e.inserted);
    }
    // The selection after the step's last edit; outdent overwrites that value so that its shifted
    // selection comes back here.
    sel_ = g.after;
    undo_.push_back(std::move(g));
    last_edit_ = EditKind::Other;
    group_open_ = false;
    goal_column_.reset();
    scroll_to_offset(sel_.head, cx);
    changed(cx);
}

// ---- Selection and motion

void CodeInput::select(CodeSelection s, ui::Context<CodeInput>& cx) {
    // The marked range belongs to the old caret position, so the composition is finished, keeping
    // its text, before the selection moves.
    commit_composition();
    sel_ = {text_.snap(s.anchor), text_.snap(s.head)};
    drop_pending_completions();
    // Typing after a selection change must start a new undo step, even if the caret ends up where
    // the last run stopped.
    last_edit_ = EditKind::Other;
    goal_column_.reset();
    scroll_to_offset(sel_.head, cx);
    restart_blink(cx);
    cx.notify();
}

// Returns false when there is no provider or it finds no target. Otherwise the target is selected
// with the caret at its end, and select scrolls there and opens folds in the way.
bool CodeInput::go_to_definition(ui::Context<CodeInput>& cx) {
    if (!definition_provider_) return false;
    const std::optional<ui::ByteRange> target = definition_provider_(text_, sel_.head);
    if (!target) return false;
    // The provider's range is clamped to the text, with start at most end, before it is used as a
    // selection.
    const size_t end = std::min(target->end, text_.size());
    hide_completions(cx);
    hide_hover(cx);
    select({std::min(target->start, end), end}, cx);
    return true;
}

// With extend the anchor stays and only the head moves, so the selection grows or shrinks; without
// it both ends land on the offset. The offset is snapped to a character boundary first.
void CodeInput::move_to(size_t offset, bool extend, ui::Context<CodeInput>& cx) {
    commit_composition();
    offset = text_.snap(offset);
    sel_ = {extend ? sel_.anchor : offset, offset};
    drop_pending_completions();
    last_edit_ = EditKind::Other;
    scroll_to_offset(offset, cx);
    restart_blink(cx);
    cx.notify();
}

// The offset `rows` rows below (negative: above) `from`, at the goal column.
size_t CodeInput::vertical(size_t from, long rows) {
    const size_t line = text_.line_of(from);
    // The column is counted in characters and kept over a run of vertical moves. From column 10, a
    // step through a 3-character line stops at its end, and the next step returns to column 10 on
    // a longer line.
    if (!goal_column_) goal_column_ = chars_between(text_, text_.line_start(line), from);
    // Moves count in screen rows, so folded lines are jumped over. Signed arithmetic is needed
    // because the target can fall above row 0.
    const long target = static_cast<long>(row_of_line(line)) + rows;
    // Moving above the first row goes to the start of the text, and moving below the last row goes
    // to its end, whatever the goal column is.
    if (target < 0) return 0;
    if (target >= static_cast<long>(row_count())) return text_.size();
    return advance_chars(text_, line_of_row(static_cast<size_t>(target)), *goal_column_);
}

// Runs one named action. The result tells whether the name is known, not whether something
// changed: Cut without a selection, or Backspace in a read-only input, still returns true.
bool CodeInput::run_action(std::string_view name, ui::Context<CodeInput>& cx) {
    commit_composition();
    const ByteRange sel = sel_.range();
    const bool has_sel = sel.start != sel.end;
    const size_t head = sel_.head;
    const size_t line = text_.line_of(head);
    // Before the first layout visible_row_count is 0; the minimum of 1 lets the page keys still
    // move by a row.
    const long page = static_cast<long>(std::max<size_t>(1, visible_row_count()));
    auto vmove = [&](long rows, bool extend) {
        const std::optional<size_t> goal = goal_column_;
        const size_t to = vertical(head, rows);
        const std::optional<size_t> kept = goal_column_;
        move_to(to, extend, cx);
        goal_column_ = kept ? kept : goal;
    };
    const bool editable = !options_.read_only;
    // With a selection, a plain Left or Right collapses it to that side instead of moving a
    // character further.
    if (name == "input::Left") move_to(has_sel ? sel.start : text_.prev_char(head), false, cx);
    else if (name == "input::Right") move_to(has_sel ? sel.end : text_.next_char(head), false, cx);
    else if (name == "input::SelectLeft") move_to(text_.prev_char(head), true, cx);
    else if (name == "input::SelectRight") move_to(text_.next_char(head), true, cx);
    else if (name == "input::WordLeft") move_to(code_input_word_left(text_, head), false, cx);
    else if (name == "input::WordRight") move_to(code_input_word_right(text_, head), false, cx);
    else if (name == "input::SelectWordLeft") move_to(code_input_word_left(text_, head), true, cx);
    else if (name == "input::SelectWordRight") move_to(code_input_word_right(text_, head), true, cx);
    else if (name == "input::Home" || name == "input::SelectHome") {
        // Home goes to the first non-blank, then to the line start.
        const size_t ls = text_.line_start(line), le = text_.line_end(line);
        size_t first = ls;
        while (first < le && (text_.byte_at(first) == ' ' || text_.byte_at(first) == '\t')) ++first;
        // On a line indented by four, column 6 goes to 4, column 4 goes to 0, and column 0 goes
        // back to 4.
        move_to(head == first ? ls : first, name == "input::SelectHome", cx);
    } else if (name == "input::End") move_to(text_.line_end(line), false, cx);
    else if (name == "input::SelectEnd") move_to(text_.line_end(line), true, cx);
    else if (name == "input::Up") vmove(-1, false);
    else if (name == "input::Down") vmove(1, false);
    else if (name == "input::SelectUp") vmove(-1, true);
    else if (name == "input::SelectDown") vmove(1, true);
    else if (name == "codeinput::PageUp") vmove(-page, false);
    else if (name == "codeinput::PageDown") vmove(page, false);
    else if (name == "codeinput::SelectPageUp") vmove(-page, true);
    else if (name == "codeinput::SelectPageDown") vmove(page, true);
    else if (name == "codeinput::DocStart") move_to(0, false, cx);
    else if (name == "codeinput::DocEnd") move_to(text_.size(), false, cx);
    else if (name == "codeinput::SelectDocStart") move_to(0, true, cx);
    else if (name == "codeinput::SelectDocEnd") move_to(text_.size(), true, cx);
    else if (name == "input::SelectAll") select({0, text_.size()}, cx);
    else if (name == "input::Backspace") {
        // Removing a selection is its own undo step. Single-character deletions use the Deleting
        // kind, so a run of them can merge.
        if (editable) apply(has_sel ? sel : ByteRange{text_.prev_char(head), head}, "", has_sel ? EditKind::Other : EditKind::Deleting, cx);
    } else if (name == "input::Delete") {
        if (editable) apply(has_sel ? sel : ByteRange{head, text_.next_char(head)}, "", has_sel ? EditKind::Other : EditKind::Deleting, cx);
    } else if (name == "input::DeleteWordLeft") {
        if (editable) apply(has_sel ? sel : ByteRange{code_input_word_left(text_, head), head}, "", EditKind::Other, cx);
    } else if (name == "input::Copy" || name == "input::Cut") {
        // Without a selection the clipboard keeps its content.
        if (!has_sel) return true;
        ui::ClipboardItem item;
        item.text = text_.slice(sel.start, sel.end);
        ui::write_to_clipboard(item);
        // In a read-only input Cut acts as Copy, since the text has already been put on the
        // clipboard.
        if (name == "input::Cut" && editable) apply(sel, "", EditKind::Other, cx);
    } else if (name == "input::Paste") {
        std::optional<ui::ClipboardItem> item = ui::read_from_clipboard();
        if (editable && item && !item->text.empty()) apply(sel, item->text, EditKind::Other, cx);
    } else if (name == "input::Undo") undo(cx);
    else if (name == "input::Redo") redo(cx);
    else if (name == "input::Enter" || name == "input::SecondaryEnter") {
        if (!editable) return true;
        // The new line keeps the current line's indentation.
        const size_t ls = text_.line_start(line);
        // The scan stops at the selection start, so only indentation left of it is copied. With
        // the caret at column 2 of a four-space indent the new line gets two spaces.
        size_t k = ls;
        while (k < sel.start && (text_.byte_at(k) == ' ' || text_.byte_at(k) == '\t')) ++k;
        apply(sel, "\n" + text_.slice(ls, k), EditKind::Other, cx);
    } else if (name == "codeinput::Tab") {
        if (editable) apply(sel, options_.indent, EditKind::Other, cx);
    } else if (name == "codeinput::Outdent") {
        if (!editable) return true;
        const size_t ls = text_.line_start(line), le = text_.line_end(line);
        // Removes at most one indent's worth of leading spaces from the line of the head: with a
        // four-character indent, six spaces become two and two become none. If there are no
        // leading spaces, one leading tab goes instead.
        size_t k = ls;
        while (k < le && k - ls < options_.indent.size() && text_.byte_at(k) == ' ') ++k;
        if (k == ls && ls < le && text_.byte_at(ls) == '\t') k = ls + 1;
        if (k > ls) {
            // Apply leaves the caret at the line start, so the selection is saved here and moved
            // along with the text below.
            const CodeSelection before = sel_;
            apply({ls, k}, "", EditKind::Other, cx);
            // With ls = 10 and k = 14, offset 20 becomes 16, offset 12 inside the removed part
            // becomes 10, and offset 5 stays.
            auto shift = [&](size_t o) { return o >= k ? o - (k - ls) : std::min(o, ls); };
            sel_ = {shift(before.anchor), shift(before.head)};
            // Apply recorded its own caret as the step's final selection; replaced here so that
            // redo restores the shifted one.
            undo_.back().after = sel_;
        }
    } else if (name == "codeinput::ShowCompletions") request_completions(cx);
    else if (name == "codeinput::QuickFix") {
        // The first action any provider offers for the selection.
        std::vector<std::pair<size_t, CodeAction>> offered = code_actions(sel);
        if (!offered.empty()) perform_code_action(offered.front().first, offered.front().second, cx);
    }
    else if (name == "codeinput::GoToDefinition") go_to_definition(cx);
    else if (name == "codeinput::Fold") fold_at_cursor(true, cx);
    else if (name == "codeinput::Unfold") fold_at_cursor(false, cx);
    else if (name == "codeinput::CompletionNext") select_completion(1, cx);
    else if (name == "codeinput::CompletionPrev") select_completion(-1, cx);
    else if (name == "codeinput::ConfirmCompletion") confirm_completion(cx);
    else if (name == "codeinput::Dismiss") {
        hide_completions(cx);
        hide_hover(cx);
    } else return false;
    return true;
}

// In normal mode insert and the input method calls do nothing, input_state is empty, and render
// swaps the key context. Actions and replace_range still work, so commands can edit. Returns
// whether the mode changed.
bool CodeInput::set_vim_normal(bool on, ui::Context<CodeInput>& cx) {
    if (vim_normal_ == on) return false;
    vim_normal_ = on;
    drop_pending_completions();
    completion_.reset();
    cx.notify();
    return true;
}

// ---- Highlights

void CodeInput::set_highlight_provider(HighlightProvider p, ui::Context<CodeInput>& cx) {
    highlighter_ = std::move(p);
    cx.notify();
}

// One list is kept per key, and a new list replaces the old one, so independent sources do not
// overwrite each other.
void CodeInput::set_decorations(const std::string& key, CodeHighlights list, ui::Context<CodeInput>& cx) {
    decorations_[key] = std::move(list);
    cx.notify();
}

void CodeInput::clear_decorations(const std::string& key, ui::Context<CodeInput>& cx) {
    if (decorations_.erase(key)) cx.notify();
}

void CodeInput::set_block_highlights(std::vector<ByteRange> ranges, ui::Context<CodeInput>& cx) {
    // End is clamped to the text first and start to the clamped end, so a range wholly past the
    // text becomes empty instead of reversed.
    for (ByteRange& r : ranges) {
        r.end = std::min(r.end, text_.size());
        r.start = std::min(r.start, r.end);
    }
    blocks_ = std::move(ranges);
    cx.notify();
}

// The order matters: runs_for lets later highlights win, so decorations are laid over the
// provider's colours. Empty highlights and those outside the visible range are dropped here.
CodeHighlights CodeInput::highlights_for(ByteRange visible) const {
    CodeHighlights out;
    auto take = [&](const CodeHighlights& list) {
        for (const ui::TextHighlight& h : list)
            if (h.start < h.end && h.end > visible.start && h.start < visible.end) out.push_back(h);
    };
    if (highlighter_) take(highlighter_(text_, visible));
    for (const auto& [key, list] : decorations_) take(list);
    return out;
}

// ---- Completion and hover hosts

void CodeInput::request_completions(ui::Context<CodeInput>& cx) {
    // A direct request replaces a delayed one; otherwise the provider could be asked a second time
    // after the delay.
    drop_pending_completions();
    if (!completion_provider_) return;
    std::optional<CompletionState> s = completion_provider_(text_, sel_.head);
    if (s && !s->items.empty()) show_completions(std::move(*s), cx);
    else hide_completions(cx);
}

// Keeps the rule that an open popup has at least one item and a valid selected index. The methods
// below and render index the items without checking.
void CodeInput::show_completions(CompletionState s, ui::Context<CodeInput>& cx) {
    if (s.items.empty()) {
        hide_completions(cx);
        return;
    }
    s.replace.end = std::min(s.replace.end, text_.size());
    s.replace.start = std::min(s.replace.start, s.replace.end);
    s.selected = std::min(s.selected, s.items.size() - 1);
    completion_ = std::move(s);
    cx.notify();
}

void CodeInput::hide_completions(ui::Context<CodeInput>& cx) {
    drop_pending_completions();
    if (!completion_) return;
    completion_.reset();
    cx.notify();
}

// Wraps at both ends. With 5 items, moving by -1 from 0 gives (-1 % 5 + 5) % 5 = 4; the added n is
// needed because % keeps the sign in C++. The list is not empty, so n is not zero.
void CodeInput::select_completion(int delta, ui::Context<CodeInput>& cx) {
    if (!completion_) return;
    const long n = static_cast<long>(completion_->items.size());
    const long i = ((static_cast<long>(completion_->selected) + delta) % n + n) % n;
    completion_->selected = static_cast<size_t>(i);
    cx.notify();
}

void CodeInput::confirm_completion(ui::Context<CodeInput>& cx) {
    if (!completion_) return;
    // Moved out before the edit, because replace_range leads to apply, which resets completion_
    // and would destroy the item being inserted.
    const CompletionState s = std::move(*completion_);
    completion_.reset();
    const CompletionItem& item = s.items[s.selected];
    // The label stands in when an item has no separate text to insert. A read-only input refuses
    // the edit, but the popup has closed by then, hence the notify below.
    replace_range(s.replace, item.insert_text.empty() ? item.label : item.insert_text, cx);
    cx.notify();
}

void CodeInput::request_hover(size_t offset, ui::Context<CodeInput>& cx) {
    if (!hover_provider_) return;
    offset = text_.snap(offset);
    std::optional<std::string> t = hover_provider_(text_, offset);
    // No text and empty text are treated alike: a card that is open for another offset closes.
    if (t && !t->empty()) show_hover({offset, std::move(*t)}, cx);
    else hide_hover(cx);
}

void CodeInput::show_hover(HoverState h, ui::Context<CodeInput>& cx) {
    h.offset = std::min(h.offset, text_.size());
    hover_ = std::move(h);
    cx.notify();
}

void CodeInput::hide_hover(ui::Context<CodeInput>& cx) {
    if (!hover_) return;
    hover_.reset();
    cx.notify();
}

// ---- Inline hints, folds, colour marks and code actions

void CodeInput::set_inline_hints(std::vector<InlineHint> hints, ui::Context<CodeInput>& cx) {
    // Equal hints return early, so a source that sets them again and again causes no repaint.
    if (hints == hints_) return;
    hints_ = std::move(hints);
    cx.notify();
}

void CodeInput::set_fold_regions(std::vector<FoldRegion> folds, ui::Context<CodeInput>& cx) {
    // Compared before the new list is moved in, since folds_ has lost its old value afterwards.
    const bool same = folds == folds_;
    folds_ = std::move(folds);
    // A fold survives only if a region still starts on its line, and it takes over that region's
    // end and text. The order by start line is preserved, which hidden_runs depends on.
    std::vector<FoldRegion> kept;
    for (const FoldRegion& f : folded_)
        if (const FoldRegion* r = region_at(f.start_line)) kept.push_back({r->start_line, std::min(r->end_line, text_.line_count() - 1), r->collapsed_text});
    if (same && kept == folded_) return;
    folded_ = std::move(kept);
    cx.notify();
}

// When several regions start on one line the one reaching furthest wins; regions that hide no line
// are ignored. The pointer refers into folds_ and is valid until that list changes.
const FoldRegion* CodeInput::region_at(size_t start_line) const {
    const size_t last = text_.line_count() - 1;
    const FoldRegion* best = nullptr;
    for (const FoldRegion& f : folds_)
        if (f.start_line == start_line && std::min(f.end_line, last) > start_line && (!best || f.end_line > best->end_line))
            best = &f;
    return best;
}

bool CodeInput::toggle_fold(size_t start_line, ui::Context<CodeInput>& cx) {
    auto it = std::find_if(folded_.begin(), folded_.end(), [&](const FoldRegion& f) { return f.start_line == start_line; });
    // Opening looks at folded_ alone, so it does not need a matching entry in folds_.
    if (it != folded_.end()) {
        folded_.erase(it);
    } else {
        const FoldRegion* r = region_at(start_line);
        if (!r) return false;
        FoldRegion f{r->start_line, std::min(r->end_line, text_.line_count() - 1), r->collapsed_text};
        // Inserted in start line order, as hidden_runs requires.
        folded_.insert(std::upper_bound(folded_.begin(), folded_.end(), f,
                                        [](const FoldRegion& x, const FoldRegion& y) { return x.start_line < y.start_line; }),
                       std::move(f));
        // The cursor leaves the lines it hides, for the end of the first.
        if (line_hidden(text_.line_of(sel_.head))) {
            const size_t at = text_.line_end(start_line);
            sel_ = {at, at};
            goal_column_.reset();
        }
        hide_completions(cx);
        hide_hover(cx);
    }
    // Folding shortens the content, so the old scroll position may lie past its new end.
    if (painted_->laid_out) scroll_y_ = std::min(scroll_y_, max_scroll());
    cx.notify();
    return true;
}

bool CodeInput::fold_at_cursor(bool fold, ui::Context<CodeInput>& cx) {
    const size_t line = text_.line_of(sel_.head);
    const size_t last = text_.line_count() - 1;
    // The innermost region around the line: the one starting last.
    std::optional<size_t> start;
    if (fold) {
        for (const FoldRegion& f : folds_) {
            const bool around = f.start_line <= line && line <= std::min(f.end_line, last) && region_at(f.start_line);
            const bool open = std::none_of(folded_.begin(), folded_.end(), [&](const FoldRegion& g) { return g.start_line == f.start_line; });
            if (around && open && (!start || f.start_line > *start)) start = f.start_line;
        }
    } else {
        // Unfolding searches the folded regions, and the first line counts as inside, because that
        // is where the cursor stands after folding.
        for (const FoldRegion& f : folded_)
            if (f.start_line <= line && line <= f.end_line && (!start || f.start_line > *start)) start = f.start_line;
    }
    return start && toggle_fold(*start, cx);
}

bool CodeInput::line_hidden(size_t line) const {
    for (const auto& [a, b] : hidden_runs(folded_, text_.line_count()))
        if (a <= line && line <= b) return true;
    return false;
}

size_t CodeInput::row_count() const {
    size_t n = text_.line_count();
    for (const auto& [a, b] : hidden_runs(folded_, text_.line_count())) n -= b - a + 1;
    return n;
}

size_t CodeInput::row_of_line(size_t line) const {
    if (folded_.empty()) return line;
    return row_for_line(hidden_runs(folded_, text_.line_count()), line);
}

size_t CodeInput::line_of_row(size_t row) const {
    // Rows past the end map to the last line, here and in the folded case, so callers get a line
    // that exists.
    if (folded_.empty()) return std::min(row, text_.line_count() - 1);
    return std::min(line_for_row(hidden_runs(folded_, text_.line_count()), row), text_.line_count() - 1);
}

// Opens all folds that hide the line; the strict comparison leaves a fold closed when the line is
// its visible first one. It does not repaint, so the caller acts on the result.
bool CodeInput::reveal_line(size_t line) {
    const size_t before = folded_.size();
    std::erase_if(folded_, [&](const FoldRegion& f) { return f.start_line < line && line <= f.end_line; });
    return folded_.size() != before;
}

// Keeps folded regions on their lines when the bytes at a are exchanged. Apply, undo and redo call
// it for each edit, with the text that goes and the text that comes.
void CodeInput::shift_folds(size_t a, size_t b, std::string_view removed, std::string_view inserted) {
    if (folded_.empty()) return;
    const size_t first = text_.line_of(a);
    // The last line touched by the removal, found from the line breaks in the removed text, so
    // last - first is the number of lines lost.
    const size_t last = first + static_cast<size_t>(std::count(removed.begin(), removed.end(), '\n'));
    const size_t added = static_cast<size_t>(std::count(inserted.begin(), inserted.end(), '\n'));
    (void)b;
    std::vector<FoldRegion> kept;
    for (FoldRegion f : folded_) {
        if (last < f.start_line) {
            // Entirely above: the region moves with its lines.
            f.start_line = f.start_line + added - (last - first);
            f.end_line = f.end_line + added - (last - first);
        } else if (first > f.end_line) {
            // Below: unchanged.
        } else if (!(first == f.start_line && last == f.start_line && added == 0)) {
            // Only an edit that stays within the visible first line and adds no line break leaves
            // such a fold closed.
            continue;  // it reaches into the hidden lines (or splits the first): open
        }
        kept.push_back(std::move(f));
    }
    folded_ = std::move(kept);
}

// Finds markers of the last layout only, so a line scrolled out of view or hidden has none.
std::optional<ui::Bounds> CodeInput::fold_marker_bounds(size_t line) const {
    for (const auto& [l, b] : painted_->fold_markers)
        if (l == line) return b;
    return std::nullopt;
}

float CodeInput::fold_marker_width() const {
    // Without regions the marker column takes no room, so the gutter widens once the first regions
    // arrive.
    if (folds_.empty()) return 0;
    // Until the first layout has measured the font, a cell is estimated at 0.6 of the font size.
    const float cw = painted_->char_width > 0 ? painted_->char_width : options_.font_size * 0.6f;
    return std::ceil(cw * 1.5f);
}

void CodeInput::set_color_marks(std::vector<ColorMark> marks, ui::Context<CodeInput>& cx) {
    if (marks == color_marks_) return;
    color_marks_ = std::move(marks);
    cx.notify();
}

std::vector<std::pair<size_t, CodeAction>> CodeInput::code_actions(ui::ByteRange range) const {
    std::vector<std::pair<size_t, CodeAction>> out;
    // The index travels with each action because actions of several providers are mixed in one
    // list.
    for (size_t i = 0; i < action_providers_.size(); ++i) {
        if (!action_providers_[i].actions) continue;
        for (CodeAction& a : action_providers_[i].actions(*this, range)) out.emplace_back(i, std::move(a));
    }
    return out;
}

bool CodeInput::perform_code_action(size_t provider, const CodeAction& action, ui::Context<CodeInput>& cx) {
    // The index may stem from an earlier provider list, so it is checked again, as is the presence
    // of the function.
    if (provider >= action_providers_.size() || !action_providers_[provider].perform) return false;
    // Copied: performing may add or drop providers.
    auto perform = action_providers_[provider].perform;
    return perform(*this, action, cx);
}

// ---- Gutter, scrolling and visible rows

float CodeInput::line_height() const { return std::round(options_.font_size * 1.5f); }

float CodeInput::gutter_width() const {
    if (!options_.show_gutter) return 0;
    const float cw = painted_->char_width > 0 ? painted_->char_width : options_.font_size * 0.6f;
    return std::ceil(static_cast<float>(std::max<size_t>(2, digits(text_.line_count()))) * cw + kGutterPad) +
           fold_marker_width();  // room for fold markers only while there are regions
}

void CodeInput::set_gutter_visible(bool on, ui::Context<CodeInput>& cx) {
    options_.show_gutter = on;
    cx.notify();
}

// 100 rows of 20 px in a 500 px view allow 1500; content that fits gives 0. Before the first
// layout the view counts as 0 px high, so callers test laid_out before they clamp with this.
float CodeInput::max_scroll() const {
    const float content = static_cast<float>(row_count()) * line_height();
    const float view = painted_->laid_out ? painted_->text_area.height() : 0;
    return std::max(0.0f, content - view);
}

void CodeInput::set_scroll_y(float y, ui::Context<CodeInput>& cx) {
    y = std::max(0.0f, y);
    // Without a layout the view height is unknown, so just the lower bound applies; the layout
    // clamps the value it paints with.
    if (painted_->laid_out) y = std::min(y, max_scroll());
    if (y == scroll_y_) return;
    scroll_y_ = y;
    // The card was placed for the old scroll position.
    hover_.reset();
    cx.notify();
}

void CodeInput::scroll_rows(long rows, ui::Context<CodeInput>& cx) {
    set_scroll_y(scroll_y_ + static_cast<float>(rows) * line_height(), cx);
}

void CodeInput::scroll_to_offset(size_t offset, ui::Context<CodeInput>& cx) {
    // What is scrolled to is shown: a folded region hiding it opens.
    if (reveal_line(text_.line_of(std::min(offset, text_.size())))) cx.notify();
    // The fold is opened even without a layout, but scrolling needs the view height. Opening comes
    // first because it changes the row numbers used below.
    if (!painted_->laid_out) return;
    const float lh = line_height();
    const float top = static_cast<float>(row_of_line(text_.line_of(offset))) * lh;
    const float view = painted_->text_area.height();
    // Scrolls by the least amount that shows the whole row. With 20 px rows, a 100 px view and
    // scroll 0, row 7 starts at 140, so the scroll becomes 140 + 20 - 100 = 60.
    if (top < scroll_y_) set_scroll_y(top, cx);
    else if (top + lh > scroll_y_ + view) set_scroll_y(top + lh - view, cx);
}

size_t CodeInput::visible_row_count() const {
    if (!painted_->laid_out) return 0;
    // Counts rows that fit completely, but reports at least 1 once there is a layout.
    return std::max<size_t>(1, static_cast<size_t>(painted_->text_area.height() / line_height()));
}

std::optional<size_t> CodeInput::first_visible_row() const {
    if (!painted_->laid_out) return std::nullopt;
    // The result is a line of the text, not a screen row: line_of_row adds the folded lines above.
    return line_of_row(std::min(static_cast<size_t>(scroll_y_ / line_height()), row_count() - 1));
}

std::optional<size_t> CodeInput::last_visible_row() const {
    if (!painted_->laid_out) return std::nullopt;
    // The last row with any pixel inside the viewport.
    const float bottom = scroll_y_ + std::max(1.0f, painted_->text_area.height()) - 1;
    return line_of_row(std::min(static_cast<size_t>(bottom / line_height()), row_count() - 1));
}

// ---- Input method and pointer

size_t CodeInput::ime_base() const {
    // The input method sees a piece of the text that begins at this line start, not the whole
    // document. Input_state subtracts this base and ime_range adds it back, so the two must agree.
    return text_.line_start(text_.line_of(marked_ ? marked_->start : sel_.range().start));
}

std::optional<ui::InputState> CodeInput::input_state() const {
    if (vim_normal_) return std::nullopt;
    const size_t base = ime_base();
    // The piece runs to the end of the line that holds the later of the selection end and the
    // marked end.
    const size_t end = text_.line_end(text_.line_of(std::max(sel_.range().end, marked_ ? marked_->end : 0)));
    ui::InputState s;
    s.text = text_.slice(base, end);
    s.cursor = sel_.head - base;
    // The clamp keeps the unsigned difference from wrapping when the anchor lies before the base.
    s.anchor = std::max(sel_.anchor, base) - base;
    if (marked_) s.marked = ui::ByteRange{marked_->start - base, marked_->end - base};
    return s;
}

ByteRange CodeInput::ime_range(std::optional<ByteRange> range) const {
    // Without a range the input method means the text being composed, or the selection if nothing
    // is being composed.
    if (!range) return marked_.value_or(sel_.range());
    const size_t base = ime_base();
    return {base + range->start, base + range->end};
}

void CodeInput::ime_replace(std::optional<ByteRange> range, std::string_view text, ui::Context<CodeInput>& cx) {
    if (options_.read_only || vim_normal_) return;
    const ByteRange r = ime_range(range);
    apply(r, text, marked_ ? EditKind::Other : EditKind::Typing, cx);
    // This text is the final result of the composition. It was applied inside the composition's
    // group, so ending the group now makes one undo step of all of it.
    if (marked_) {
        marked_.reset();
        end_undo_group();
    }
}

void CodeInput::ime_mark(std::optional<ByteRange> range, std::string_view text, std::optional<size_t> caret,
                         ui::Context<CodeInput>& cx) {
    if (options_.read_only || vim_normal_) return;
    const ByteRange r = ime_range(range);
    // The first mark opens a group that stays open while the marked text is rewritten; one undo
    // then removes the whole composition instead of one intermediate state.
    if (!marked_) begin_undo_group();
    // The start is worked out as apply does it, before the edit, since apply does not return where
    // the text went.
    const size_t a = text_.snap(std::min(r.start, r.end));
    apply(r, text, EditKind::Other, cx);
    // Empty marked text means the composition was cancelled: the old marked text has just been
    // removed, and the group ends.
    if (text.empty()) {
        marked_.reset();
        end_undo_group();
        return;
    }
    marked_ = ByteRange{a, a + text.size()};
    // The caret is given relative to the marked text. When missing it goes to the end, and a value
    // past the text is clamped.
    const size_t at = text_.snap(a + std::min(caret.value_or(text.size()), text.size()));
    sel_ = {at, at};
    cx.notify();
}

void CodeInput::ime_unmark(ui::Context<CodeInput>& cx) {
    if (!marked_) return;
    commit_composition();
    cx.notify();
}

// Accepts the composed text as it stands: the bytes stay, and only the mark and the undo group
// end. Motions, actions and losing focus call it first.
void CodeInput::commit_composition() {
    if (!marked_) return;
    marked_.reset();
    end_undo_group();
}

std::optional<ui::Bounds> CodeInput::caret_bounds() const { return painted_->caret; }

std::optional<ui::Point> CodeInput::offset_position(size_t offset) const {
    const Painted& pt = *painted_;
    if (!pt.laid_out || offset > text_.size()) return std::nullopt;
    const size_t line = text_.line_of(offset);
    // A line inside a fold has no position of its own; row_of_line would report the fold's first
    // line instead.
    if (line_hidden(line)) return std::nullopt;
    const size_t row = row_of_line(line);
    // Only rows shaped by the last layout can be measured.
    if (row < pt.first_row || row - pt.first_row >= pt.lines.size()) return std::nullopt;
    const float x = pt.text_area.left() + kTextPadX +
                    pt.lines[row - pt.first_row].x_for_index(text_.snap(offset) - text_.line_start(line));
    // Uses the scroll of the last layout rather than scroll_y_, so the point matches what is on
    // screen.
    return ui::Point{x, pt.text_area.top() + static_cast<float>(row) * line_height() - pt.scroll};
}

void CodeInput::set_overlay_painter(OverlayPainter painter, ui::Context<CodeInput>& cx) {
    overlay_ = std::move(painter);
    cx.notify();
}

size_t CodeInput::offset_at(ui::Point p) const {
    const Painted& pt = *painted_;
    if (!pt.laid_out) return 0;
    const float lh = line_height();
    const float y = p.y - pt.text_area.top() + scroll_y_;
    // Points above or below the text are clamped to the first or last row, which lets a drag
    // outside the view keep selecting.
    const size_t row = static_cast<size_t>(std::clamp(y / lh, 0.0f, static_cast<float>(row_count() - 1)));
    const size_t line = line_of_row(row);
    const float x = p.x - pt.text_area.left() - kTextPadX;
    if (row >= pt.first_row && row - pt.first_row < pt.lines.size())
        return text_.snap(text_.line_start(line) + pt.lines[row - pt.first_row].index_for_x(x));
    // Rows without shaped text fall back to the cell width, rounded to the nearest character edge:
    // with 8 px cells, x = 11 gives column 1 and x = 13 gives column 2.
    const size_t col = pt.char_width > 0 ? static_cast<size_t>(std::max(0.0f, x / pt.char_width + 0.5f)) : 0;
    return advance_chars(text_, line, col);
}

void CodeInput::mouse_down(ui::Point p, int clicks, bool shift, ui::Context<CodeInput>& cx) {
    // A press in the gutter beside a region's first line folds or opens it.
    if (painted_->laid_out && p.x < painted_->text_area.left() && !folds_.empty()) {
        const size_t line = text_.line_of(offset_at(p));
        if (region_at(line) && toggle_fold(line, cx)) {
            // Keeps the following mouse moves from being taken as a selection drag.
            selecting_ = false;
            return;
        }
    }
    const size_t i = offset_at(p);
    goal_column_.reset();
    if (clicks >= 3) {
        const size_t line = text_.line_of(i);
        // A triple click takes the line break along, so cutting removes the whole line; the last
        // line has none and ends with the text.
        const size_t next = line + 1 < text_.line_count() ? text_.line_start(line + 1) : text_.size();
        select({text_.line_start(line), next}, cx);
        selecting_ = false;
        return;
    }
    if (clicks == 2) {
        // Grows both ways from the click over word characters. A click with no word character on
        // either side yields an empty selection.
        size_t a = i, b = i;
        while (a > 0 && code_input_is_word_byte(static_cast<unsigned char>(text_.byte_at(text_.prev_char(a))))) a = text_.prev_char(a);
        while (b < text_.size() && code_input_is_word_byte(static_cast<unsigned char>(text_.byte_at(b)))) b = text_.next_char(b);
        select({a, b}, cx);
        selecting_ = false;
        return;
    }
    // Mouse moves extend the selection only while this is set. Double and triple clicks leave it
    // off, so a small movement does not undo what they selected.
    selecting_ = true;
    move_to(i, shift, cx);
}

// A blink tick belongs to the epoch it was scheduled in; a restart or a
// focus change starts a new epoch, so older ticks do nothing.
void CodeInput::restart_blink(ui::Context<CodeInput>& cx) {
    caret_on_ = true;
    // Raised before scheduling, so the new tick carries the new epoch and the ones still waiting
    // are stale.
    ++blink_epoch_;
    // Without focus no tick is scheduled; focus_in starts the blinking again.
    if (focused_) schedule_blink(cx);
}

void CodeInput::schedule_blink(ui::Context<CodeInput>& cx) {
    detail::schedule_caret_blink(cx, blink_epoch_, &CodeInput::caret_on_, &CodeInput::blink_epoch_, &CodeInput::focused_);
}

void CodeInput::focus_in(ui::Context<CodeInput>& cx) {
    if (focused_) return;
    focused_ = true;
    restart_blink(cx);
    cx.notify();
}

void CodeInput::focus_out(ui::Context<CodeInput>& cx) {
    if (!focused_) return;
    focused_ = false;
    commit_composition();
    // A tick from before the focus loss would otherwise pass its check if focus returned within
    // the interval, and two chains of ticks would run.
    ++blink_epoch_;
    selecting_ = false;
    drop_pending_completions();
    completion_.reset();
    hover_.reset();
    cx.notify();
}

// ---- Rendering

namespace {

// Passes the platform's text input calls on to the input. It holds a weak handle, so it does not
// keep the input alive; once the input is gone, edits are dropped and queries return nothing.
struct Handler final : ui::InputHandler {
    ui::WeakEntity<CodeInput> input;
    explicit Handler(ui::WeakEntity<CodeInput> e) : input(std::move(e)) {}
    const CodeInput* read() const {
        auto e = input.upgrade();
        return e ? &e->read() : nullptr;
    }
    void insert_text(std::string_view t, ui::Window&, ui::App& app) override {
        input.update(app, [&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.insert(t, cx); });
    }
    bool accepts_text_input(ui::Window&, ui::App&) override {
        const CodeInput* c = read();
        // Mirrors the checks in insert, ime_replace and ime_mark, so the platform does not offer
        // text that they would refuse.
        return c && !c->options().read_only && !c->vim_normal();
    }
    ui::InputHints input_hints(ui::Window&, ui::App&) override { return {false, false, true}; }
    std::optional<ui::InputState> input_state(ui::Window&, ui::App&) override {
        const CodeInput* c = read();
        return c ? c->input_state() : std::nullopt;
    }
    void set_marked_text(std::string_view t, ui::Window&, ui::App& app) override {
        // Without a range the text replaces the current marked text or the selection, and without
        // a caret the caret goes behind it.
        input.update(app, [&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.ime_mark(std::nullopt, t, std::nullopt, cx); });
    }
    void replace_text(std::optional<ByteRange> r, std::string_view t, ui::Window&, ui::App& app) override {
        input.update(app, [&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.ime_replace(r, t, cx); });
    }
    void replace_and_mark_text(std::optional<ByteRange> r, std::string_view t, std::optional<size_t> caret, ui::Window&,
                               ui::App& app) override {
        input.update(app, [&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.ime_mark(r, t, caret, cx); });
    }
    void unmark_text(ui::Window&, ui::App& app) override {
        input.update(app, [&](CodeInput& ci, ui::Context<CodeInput>& cx) { ci.ime_unmark(cx); });
    }
    std::optional<ui::Bounds> caret_bounds(ui::Window&, ui::App&) override {
        const CodeInput* c = read();
        return c ? c->caret_bounds() : std::nullopt;
    }
};

// Reports the whole text as the element's text.
class CodeText final : public ui::Canvas {
public:
    CodeText(ui::Canvas c, std::string shown) : ui::Canvas(std::move(c)), shown_(std::move(shown)) {}
    void collect_text(std::string& out) const override { out += shown_; }

private:
    std::string shown_;
};

// The coordinates are mixed: y, selection and the marker are in window coordinates, while the x
// values of hints, swatches and collapsed count from the start of the text and get x0 added when
// painted.
struct Row {
    ui::ShapedLine text;
    ui::ShapedLine number;
    float y = 0;
    std::vector<ui::Bounds> selection;
    // Inline hints after their offsets and colour swatches under their
    // values' first characters, in text coordinates of the row.
    std::vector<std::pair<float, ui::ShapedLine>> hints;
    std::vector<std::pair<ui::Bounds, uint32_t>> swatches;
    // The gutter's fold marker (left edge) and a folded region's collapsed
    // text after the line (text coordinates).
    std::optional<std::pair<float, ui::ShapedLine>> marker;
    std::optional<std::pair<float, ui::ShapedLine>> collapsed;
};

// Filled by the layout step of the canvas and handed to its paint step, which therefore does not
// read the document itself.
struct PaintState {
    std::vector<Row> rows;
    float gutter = 0;
    float marker_w = 0;  // the fold markers' column at the gutter's right
    std::optional<ui::Bounds> caret;
};

// Cuts a line into runs at the highlight boundaries inside it.
std::vector<ui::TextRun> runs_for(size_t ls, size_t le, const CodeHighlights& hs, const ui::TextRun& base) {
    std::vector<size_t> cuts{0, le - ls};
    for (const ui::TextHighlight& h : hs)
        for (size_t e : {h.start, h.end})
            if (e > ls && e < le) cuts.push_back(e - ls);
    std::sort(cuts.begin(), cuts.end());
    // Highlights that share a boundary add the same cut twice, which would produce runs of length
    // zero.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<ui::TextRun> runs;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        ui::TextRun r = base;
        r.len = cuts[k + 1] - cuts[k];
        const size_t at = ls + cuts[k];
        for (const ui::TextHighlight& h : hs) {
            // Testing the first byte of the run is enough, because no highlight starts or ends
            // inside a run.
            if (at < h.start || at >= h.end) continue;
            // Only the attributes a highlight sets are overwritten, so overlapping ones combine: a
            // colour from one and an underline from another both show, and the later one wins on a
            // conflict.
            if (h.color) r.color = *h.color;
            if (h.background) r.background = h.background;
            if (h.font_weight) r.font.weight = *h.font_weight;
            if (h.italic) r.font.italic = *h.italic;
            if (h.underline) r.underline = h.underline;
            if (h.strikethrough) r.strikethrough = h.strikethrough;
        }
        runs.push_back(r);
    }
    // On an empty line the two outer cuts are the same, so no run was made. One of length zero
    // still hands the base font to the shaper.
    if (runs.empty()) {
        runs.push_back(base);
        runs.back().len = 0;
    }
    return runs;
}

}  // namespace

ui::AnyElement CodeInput::render(ui::Window& window, ui::Context<CodeInput>& cx) {
    // The focus subscriptions belong to a window, so they are made once and renewed only when the
    // input is rendered in another one.
    if (watched_ != &window) {
        watched_ = &window;
        ui::WeakEntity<CodeInput> self = cx.weak_entity();
        focus_in_sub_ = window.on_focus_in(focus_, [self](ui::Window&, ui::App& app) {
            self.update(app, [](CodeInput& c, ui::Context<CodeInput>& cx) { c.focus_in(cx); });
        });
        focus_out_sub_ = window.on_focus_out(focus_, [self](ui::Window&, ui::App& app) {
            self.update(app, [](CodeInput& c, ui::Context<CodeInput>& cx) { c.focus_out(cx); });
        });
    }
    ui::WeakEntity<CodeInput> self = cx.weak_entity();
    // The layout step captures this pointer and writes into the same object that the methods read
    // after the frame.
    auto painted = painted_;
    const std::shared_ptr<ui::InputHandler> handler = std::make_shared<Handler>(self);
    const ui::FocusHandle focus = focus_;
    const bool take_text = !vim_normal_ && !options_.read_only;
    const bool show_caret = focused_ && caret_on_;
    const float font_size = options_.font_size;
    const std::string family = options_.font_family;
    const float lh = line_height();
    const bool gutter_on = options_.show_gutter;
    const size_t line_count = text_.line_count();
    const size_t row_total = row_count();
    const bool block_caret = vim_normal_;
    const OverlayPainter overlay = overlay_;

    // The canvas takes two functions: the first runs at layout, shapes the visible rows and
    // records their geometry in Painted; the second paints from the resulting state.
    ui::Canvas c = ui::canvas<PaintState>(
        [=](const ui::Bounds& b, ui::FrameCx& fx) {
            PaintState st;
            // Only the visible rows are read, from the entity itself (a copy
            // of a large text each frame would cost more than the paint).
            auto entity = self.upgrade();
            if (!entity) return st;
            const CodeInput& ci = entity->read();
            Painted& p = *painted;
            ui::TextSystem& ts = fx.text_system();
            ui::TextRun base;
            base.font.family = family;
            base.color = code_input_rgb(0x1f2328);
            // Must come before gutter_width, which uses the measured cell. It is measured again
            // only after set_font has cleared it, and is at least 1 px because other code divides
            // by it.
            if (p.char_width <= 0) p.char_width = std::max(1.0f, ts.shape_line("0", font_size, base).width());
            p.line_height = lh;
            st.gutter = ci.gutter_width();
            p.text_area = ui::Bounds{{b.left() + st.gutter, b.top()}, {std::max(0.0f, b.width() - st.gutter), b.height()}};
            p.laid_out = true;
            // A resize may have made the stored scroll too large. Only the painted value is
            // clamped; the entity is read here, not changed.
            const float scroll = std::min(ci.scroll_y_, ci.max_scroll());
            const size_t first = std::min(static_cast<size_t>(scroll / lh), row_total - 1);
            const size_t last = std::min(static_cast<size_t>((scroll + std::max(1.0f, b.height()) - 1) / lh), row_total - 1);
            const rope::Rope& r = ci.text_;
            const std::vector<std::pair<size_t, size_t>> hidden = hidden_runs(ci.folded_, line_count);
            auto line_at = [&](size_t row) { return std::min(line_for_row(hidden, row), line_count - 1); };
            // Spans from the first to the last visible line, so the range also covers lines folded
            // away in between.
            const ByteRange visible{r.line_start(line_at(first)), r.line_end(line_at(last))};
            CodeHighlights hs = ci.highlights_for(visible);
            if (ci.marked_) {
                ui::TextHighlight u;
                u.start = ci.marked_->start;
                u.end = ci.marked_->end;
                u.underline = ui::Decoration{1, std::nullopt, false};
                // Added last, so its underline wins over the underlines of other highlights.
                hs.push_back(u);
            }
            // Block highlights and the selection share one list and are shaded in the same way.
            std::vector<ByteRange> shaded = ci.blocks_;
            if (!ci.sel_.empty()) shaded.push_back(ci.sel_.range());
            ui::TextRun num = base;
            num.color = code_input_rgb(0x8b949e);
            const size_t cursor_line = r.line_of(ci.sel_.head);
            p.first_row = first;
            p.scroll = scroll;
            p.lines.clear();
            p.fold_markers.clear();
            p.caret.reset();
            const float x0 = p.text_area.left() + kTextPadX;
            const float marker_w = gutter_on ? ci.fold_marker_width() : 0;
            st.marker_w = marker_w;
            for (size_t v = first; v <= last; ++v) {
                const size_t l = line_at(v);
                Row row;
                row.y = b.top() + static_cast<float>(v) * lh - scroll;
                const size_t ls = r.line_start(l), le = r.line_end(l);
                const std::string line = r.slice(ls, le);
                row.text = ts.shape_line(line, font_size, runs_for(ls, le, hs, base));
                for (const InlineHint& h : ci.hints_) {
                    // A hint at the very end of a line belongs to that line, hence the inclusive
                    // upper bound.
                    if (h.offset < ls || h.offset > le) continue;
                    ui::TextRun hint = base;
                    hint.color = code_input_rgb(0x8b949e);
                    hint.font.italic = true;
                    hint.len = h.label.size();
                    row.hints.emplace_back(row.text.x_for_index(h.offset - ls) + p.char_width,
                                           ts.shape_line(h.label, font_size, hint));
                }
                for (const ColorMark& m : ci.color_marks_) {
                    // Marks without a colour value are skipped. A mark is drawn on the line where
                    // it starts, even if it runs on.
                    if (!m.rgb || m.start < ls || m.start >= le) continue;
                    const float a = row.text.x_for_index(m.start - ls);
                    // With 20 px rows side is 6, so the swatch is a 12 by 3 px strip along the
                    // bottom of the row.
                    const float side = std::max(4.0f, lh * 0.3f);
                    row.swatches.emplace_back(ui::Bounds{{a, row.y + lh - side / 2}, {side * 2, side / 2}}, *m.rgb);
                }
                if (marker_w > 0 && ci.region_at(l)) {
                    const auto folded = std::find_if(ci.folded_.begin(), ci.folded_.end(),
                                                     [&](const FoldRegion& f) { return f.start_line == l; });
                    const bool shut = folded != ci.folded_.end();
                    const float mx = b.left() + st.gutter - kGutterPad / 2 - marker_w;
                    ui::TextRun m = num;
                    const std::string glyph = shut ? "\u25B8" : "\u25BE";  // ▸ folded, ▾ open
                    m.len = glyph.size();
                    row.marker.emplace(mx, ts.shape_line(glyph, font_size, m));
                    p.fold_markers.emplace_back(l, ui::Bounds{{mx, row.y}, {marker_w, lh}});
                    if (shut) {
                        ui::TextRun t = base;
                        t.color = code_input_rgb(0x57606a);
                        const std::string label = "\u22EF " + folded->collapsed_text;  // ⋯
                        t.len = label.size();
                        // Placed one cell behind the end of the line, so it does not touch the
                        // code.
                        row.collapsed.emplace(row.text.x_for_index(le - ls) + p.char_width, ts.shape_line(label, font_size, t));
                    }
                }
                if (gutter_on) {
                    ui::TextRun n = num;
                    if (l == cursor_line) n.color = code_input_rgb(0x1f2328);
                    row.number = ts.shape_line(std::to_string(l + 1), font_size, n);
                }
                for (const ByteRange& s : shaded) {
                    // Ranges that merely touch the line pass this test; the check for a positive
                    // width below drops them.
                    if (s.end < ls || s.start > le || (s.start == s.end)) continue;
                    const float a = row.text.x_for_index(std::max(s.start, ls) - ls);
                    float e = row.text.x_for_index(std::min(s.end, le) - ls);
                    // One extra cell stands for a selected line break, which also makes empty
                    // lines inside a selection visible. The last line has no break to show.
                    if (s.end > le && l + 1 < line_count) e += p.char_width;  // the line break
                    if (e > a) row.selection.push_back({{x0 + a, row.y}, {e - a, lh}});
                }
                if (l == cursor_line) {
                    // A cell-wide block in vim normal mode and a 1 px bar otherwise; the paint
                    // step tells them apart by this width.
                    p.caret = ui::Bounds{{x0 + row.text.x_for_index(ci.sel_.head - ls), row.y}, {block_caret ? p.char_width : 1.0f, lh}};
                    st.caret = p.caret;
                }
                // Copied for offset_at and offset_position before the row is moved away on the
                // next line.
                p.lines.push_back(row.text);
                st.rows.push_back(std::move(row));
            }
            // Registered at each layout, and left out in vim normal or read-only mode, so the
            // platform has nowhere to send text then.
            if (take_text) fx.handle_input(focus, handler);
            return st;
        },
        [=](const ui::Bounds& b, PaintState& st, ui::FrameCx& fx) {
            ui::Painter& painter = fx.painter();
            painter.push_clip(b);
            if (st.gutter > 0) {
                ui::Quad g;
                g.bounds = {{b.left(), b.top()}, {st.gutter, b.height()}};
                g.background = code_input_rgb(0xf6f8fa);
                painter.paint_quad(g);
            }
            const float x0 = b.left() + st.gutter + kTextPadX;
            for (const Row& row : st.rows) {
                // The shading goes down before the text, or it would cover the glyphs.
                for (const ui::Bounds& s : row.selection) {
                    ui::Quad q;
                    q.bounds = s;
                    q.background = code_input_rgb(0xb6d7ff);
                    painter.paint_quad(q);
                }
                if (!row.number.empty())
                    painter.paint_line(row.number, {b.left() + st.gutter - kGutterPad / 2 - st.marker_w - row.number.width(), row.y}, lh);
                painter.paint_line(row.text, {x0, row.y}, lh);
                if (row.marker) painter.paint_line(row.marker->second, {row.marker->first, row.y}, lh);
                if (row.collapsed) {
                    const auto& [x, label] = *row.collapsed;
                    ui::Quad q;
                    q.bounds = {{x0 + x - 2, row.y + 1}, {label.width() + 4, lh - 2}};
                    q.background = code_input_rgb(0xeaeef2);
                    q.corner_radii = ui::Corners<float>::all(3);
                    painter.paint_quad(q);
                    painter.paint_line(label, {x0 + x, row.y}, lh);
                }
                for (const auto& [x, hint] : row.hints) painter.paint_line(hint, {x0 + x, row.y}, lh);
                for (const auto& [bounds, color] : row.swatches) {
                    ui::Quad q;
                    // The x value is relative to the text and gets x0 here, while y is already a
                    // window coordinate.
                    q.bounds = {{x0 + bounds.left(), bounds.top()}, bounds.size};
                    q.background = code_input_rgb(color);
                    painter.paint_quad(q);
                }
            }
            if (show_caret && st.caret) {
                ui::Quad q;
                q.bounds = *st.caret;
                q.background = code_input_rgb(0x1f2328);
                // The block covers a character, so it is translucent to keep that character
                // readable.
                if (st.caret->width() > 1) q.background = code_input_rgb(0x1f2328).opacity(0.4f);
                painter.paint_quad(q);
            }
            // The overlay is painted last and still inside the clip, so it lies on top of the text
            // but cannot leave the input.
            if (overlay)
                if (auto entity = self.upgrade()) overlay(entity->read(), fx);
            painter.pop_clip();
        });
    c.size_full().cursor(ui::Cursor::IBeam);

    auto act = [self](const char* name) {
        // Capturing the bare pointer is enough, because the names in kActions are string literals
        // that live as long as the program.
        return [self, name](const ui::Action&, ui::Window&, ui::App& app) {
            self.update(app, [name](CodeInput& t, ui::Context<CodeInput>& cx) { t.run_action(name, cx); });
        };
    };
    // Leaving out "Input" in vim normal mode switches off the bindings that require it.
    std::string context = vim_normal_ ? "CodeInput VimNormal" : "CodeInput Input";
    if (completion_ && !vim_normal_) context += " showing_completions";
    ui::Div box = ui::div();
    if (!options_.id.empty()) box.id(options_.id);
    box.key_context(context)
        .track_focus(focus_)
        .size_full()
        .overflow_hidden()
        .bg(ui::white())
        .on_mouse_down(ui::MouseButton::Left,
                       [self, focus](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
                           w.focus(focus);
                           self.update(app, [&](CodeInput& t, ui::Context<CodeInput>& cx) {
                               t.mouse_down(e.position, e.click_count, e.modifiers.shift, cx);
                           });
                       })
        .on_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window&, ui::App& app) {
            if (e.pressed_button != ui::MouseButton::Left) return;
            self.update(app, [&](CodeInput& t, ui::Context<CodeInput>& cx) {
                if (!t.selecting_) return;
                const size_t i = t.offset_at(e.position);
                // Mouse moves within the same character change nothing, so they do not restart the
                // blink or repaint.
                if (i != t.sel_.head) t.move_to(i, true, cx);
            });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
            self.update(app, [](CodeInput& t, ui::Context<CodeInput>&) { t.selecting_ = false; });
        })
        .on_scroll_wheel([self, lh](const ui::ScrollWheelEvent& e, ui::Window& w, ui::App& app) {
            self.update(app, [&](CodeInput& t, ui::Context<CodeInput>& cx) {
                t.set_scroll_y(t.scroll_y_ - e.pixel_delta(lh).y, cx);
            });
            // Stops the event even when the input is already at its limit, so a scrolling parent
            // does not start to move.
            w.stop_propagation();
        });
    for (const char* name : kActions) box.on_action(name, act(name));
    // The element reports the text for queries and tests; a copy of a large
    // text every frame would cost more than painting it, so those report none.
    box.child(CodeText(std::move(c), text_.size() <= 65536 ? text_.to_string() : std::string()));

    // Popups sit below the caret of the last layout.
    const std::optional<ui::Bounds> caret = painted_->caret;
    // If the caret's row is scrolled out of view there is nothing to attach the popup to; it stays
    // open but unshown.
    if (completion_ && caret) {
        ui::Div list = ui::div();
        list.id("code-completions").flex().flex_col().bg(ui::white()).border(1.0f).border_color(code_input_rgb(0xc9ced6)).rounded(4.0f).occlude();
        // At most the first 50 items are built, which bounds the elements made in a frame for a
        // long list.
        for (size_t i = 0; i < completion_->items.size() && i < 50; ++i) {
            ui::Div item = ui::div();
            item.id("code-completion-" + std::to_string(i)).p(ui::px(2)).font_family(family).text_size(ui::px(font_size)).child(completion_->items[i].label);
            if (!completion_->items[i].detail.empty()) {
                item.flex().flex_row().gap(ui::px(8)).child(
                    ui::div().text_color(code_input_rgb(0x8b949e)).child(completion_->items[i].detail));
            }
            if (i == completion_->selected) item.bg(code_input_rgb(0xdbeafe));
            list.child(std::move(item));
        }
        // The selected item's documentation shows beside the list.
        ui::Div popup = ui::div();
        popup.flex().flex_row().items_start().gap(ui::px(4)).child(std::move(list));
        // The index is valid because show_completions clamps it and select_completion wraps it.
        const CompletionItem& chosen = completion_->items[completion_->selected];
        if (!chosen.documentation.empty())
            popup.child(doc_card("code-completion-docs", chosen.documentation, font_size, family));
        // Deferred, so the popup is not cut off by the box's hidden overflow and lies above what
        // is painted around it.
        box.child(ui::deferred(ui::anchored().position({caret->left(), caret->bottom()}).child(std::move(popup))));
    }
    if (hover_ && painted_->laid_out) {
        // The hover card sits above the row of its offset.
        const size_t line = text_.line_of(hover_->offset);
        const float y = painted_->text_area.top() + static_cast<float>(row_of_line(line)) * lh - scroll_y_;
        // The column is estimated as characters times the cell width, since the row of the offset
        // may not be among the shaped rows.
        const float x = painted_->text_area.left() + kTextPadX +
                        static_cast<float>(chars_between(text_, text_.line_start(line), hover_->offset)) * painted_->char_width;
        // Anchored at its bottom left corner, so a taller card grows upwards and does not cover
        // the line it describes.
        box.child(ui::deferred(ui::anchored().position({x, y}).anchor(ui::Corner::BottomLeft).child(
            doc_card("code-hover", hover_->text, font_size, family))));
    }
    return std::move(box).into_any();
}

}  // namespace widgets
