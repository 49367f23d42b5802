// The code input: a multi-line source editor on a rope. It keeps the text,
// a selection with direction (the cursor is its moving end), an undo history
// of edit groups (a replaced range is one step; runs of typing join), line
// numbers in a gutter, a vertical scroll with the first and last visible
// rows, highlights from a provider hook and from named decoration lists,
// block highlights painted like the selection, and the state of a
// completion list and a hover card that the owner fills.
//
// Editing keys are bindings in the key context "Input" (the text input's
// bindings plus the code input's own, which also need "CodeInput"). The
// vim-normal switch makes the key context "VimNormal" instead: the "Input"
// bindings no longer match and typed text is not taken. Offsets are UTF-8
// byte offsets into the text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rope/rope.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"

namespace widgets {

struct CodeInputOptions {
    // The element id of the input's box ("" for none).
    std::string id;
    float font_size = 13;
    // The monospace family the text, its completions and hover cards are
    // drawn in; a family that is not installed falls back as any text does.
    std::string font_family = "Source Code Pro";
    bool show_gutter = true;
    bool read_only = false;
    // The text a Tab inserts.
    std::string indent = "    ";
};

// The selection: `anchor` stays, `head` (the cursor) moves. Reversed when
// the head lies before the anchor.
struct CodeSelection {
    size_t anchor = 0;
    size_t head = 0;
    ui::ByteRange range() const { return {std::min(anchor, head), std::max(anchor, head)}; }
    bool empty() const { return anchor == head; }
    bool reversed() const { return head < anchor; }
    friend bool operator==(const CodeSelection& a, const CodeSelection& b) = default;
};

// Emitted after every change of the text (edits, undo, redo, set_text).
struct CodeInputChanged {};

// Styles for byte ranges, from a highlight provider or a decoration list.
// `start` and `end` of each highlight are offsets into the whole text.
using CodeHighlights = std::vector<ui::TextHighlight>;

// Asked for the highlights of the byte range [start, end) of `text` (the
// rows being painted); highlights may reach outside the range.
using HighlightProvider = std::function<CodeHighlights(const rope::Rope& text, ui::ByteRange visible)>;

struct CompletionItem {
    std::string label;
    std::string insert_text;  // the label when empty
    std::string detail;
    // The provider's kind of the item (a language service's item kind
    // number; 0 when it gives none) and its Markdown documentation.
    uint8_t kind = 0;
    std::string documentation = {};
};

// The completion list the owner shows: the items replace `replace` (a range
// of the text, usually the word before the cursor) when confirmed.
struct CompletionState {
    ui::ByteRange replace;
    std::vector<CompletionItem> items;
    size_t selected = 0;
};

// Asked for completions at the cursor (Ctrl+Space); an empty state hides.
using CompletionProvider = std::function<std::optional<CompletionState>(const rope::Rope& text, size_t cursor)>;

// Whether the text just typed opens (or refreshes) the completion list.
using CompletionTrigger = std::function<bool(std::string_view typed)>;

// The usual pause of a language service between typed text that triggers
// completion and the list it opens.
inline constexpr std::chrono::milliseconds kCompletionDelay{300};

// A short text shown inline after the character at `offset` (a parameter
// hint), with a space before it.
struct InlineHint {
    size_t offset = 0;
    std::string label;
    friend bool operator==(const InlineHint&, const InlineHint&) = default;
};

// A block of lines [start_line, end_line] that can be folded; folded, it
// shows `collapsed_text` in place of its lines after the first. An end past
// the last line means the last line.
struct FoldRegion {
    size_t start_line = 0;
    size_t end_line = 0;
    std::string collapsed_text;
    friend bool operator==(const FoldRegion&, const FoldRegion&) = default;
};

// A colour shown beside the byte range [start, end) of a colour value;
// none for a range that only marks a mapping.
struct ColorMark {
    size_t start = 0;
    size_t end = 0;
    std::optional<uint32_t> rgb;  // 0xRRGGBB
    friend bool operator==(const ColorMark&, const ColorMark&) = default;
};

class CodeInput;

// One action a provider offers for a range; `index` is the provider's own
// handle of it.
struct CodeAction {
    std::string title;
    std::string kind;  // such as "quickfix"
    size_t index = 0;
};

// A source of code actions (quick fixes) for ranges of the text.
struct CodeActionProvider {
    std::string id;
    std::function<std::vector<CodeAction>(const CodeInput& input, ui::ByteRange range)> actions;
    // Applies one of the actions it listed; false when it could not.
    std::function<bool(CodeInput& input, const CodeAction& action, ui::Context<CodeInput>& cx)> perform;
};

struct HoverState {
    size_t offset = 0;
    std::string text;
};

// Asked for hover text at a text offset under the pointer.
using HoverProvider = std::function<std::optional<std::string>(const rope::Rope& text, size_t offset)>;

// Asked where the name at the cursor is defined in this text: the range to
// select, or nothing (no definition, or one in another file).
using DefinitionProvider = std::function<std::optional<ui::ByteRange>(const rope::Rope& text, size_t cursor)>;

// Adds the code input's own bindings (and the text input's "Input"
// bindings) to the app's keymap, once per app.
void register_code_input_bindings(ui::App& app);

class CodeInput {
public:
    CodeInput(ui::Context<CodeInput>& cx, CodeInputOptions options = {});

    const rope::Rope& rope() const { return text_; }
    std::string text() const { return text_.to_string(); }
    const CodeInputOptions& options() const { return options_; }
    // Sets the text's font family and size; a change lays the text out
    // again at the next paint.
    void set_font(std::string_view family, float size, ui::Context<CodeInput>& cx);
    const CodeSelection& selection() const { return sel_; }
    size_t cursor() const { return sel_.head; }
    const ui::FocusHandle& focus_handle() const { return focus_; }
    bool focused() const { return focused_; }
    // Whether the caret is shown in the current blink phase (the period is
    // the text input's `kCaretBlinkInterval`).
    bool caret_visible() const { return caret_on_; }
    // Shows the caret at once and starts the blink over; edits, motions and
    // selection changes do this themselves.
    void restart_blink(ui::Context<CodeInput>& cx);

    // Replaces the whole text without an undo entry; clears the history and
    // puts the cursor at the start.
    void set_text(std::string_view text, ui::Context<CodeInput>& cx);
    // Replaces [range) (clamped to the text, snapped to characters) by
    // `text` as one undo step; the cursor goes after the inserted text.
    void replace_range(ui::ByteRange range, std::string_view text, ui::Context<CodeInput>& cx);
    // Replaces the selection by typed text (runs of typing undo together).
    void insert(std::string_view text, ui::Context<CodeInput>& cx);
    // Sets the selection (clamped, snapped) and scrolls its head into view.
    void select(CodeSelection s, ui::Context<CodeInput>& cx);
    void set_cursor(size_t offset, ui::Context<CodeInput>& cx) { select({offset, offset}, cx); }
    // Moves the head; `extend` keeps the anchor, otherwise the selection collapses.
    void move_to(size_t offset, bool extend, ui::Context<CodeInput>& cx);

    // Edits between begin and end form one undo step.
    void begin_undo_group();
    void end_undo_group();
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    void undo(ui::Context<CodeInput>& cx);
    void redo(ui::Context<CodeInput>& cx);

    // The vim-normal switch: the key context is "VimNormal" instead of
    // "Input" while it is on. Returns whether the switch changed.
    bool set_vim_normal(bool on, ui::Context<CodeInput>& cx);
    bool vim_normal() const { return vim_normal_; }

    void set_highlight_provider(HighlightProvider p, ui::Context<CodeInput>& cx);
    // Named decoration lists ("diagnostics", "search", ...), each replaced whole.
    void set_decorations(const std::string& key, CodeHighlights list, ui::Context<CodeInput>& cx);
    void clear_decorations(const std::string& key, ui::Context<CodeInput>& cx);
    const std::map<std::string, CodeHighlights>& decorations() const { return decorations_; }
    // Ranges painted like the selection (a vim block selection); replaced whole.
    void set_block_highlights(std::vector<ui::ByteRange> ranges, ui::Context<CodeInput>& cx);
    const std::vector<ui::ByteRange>& block_highlights() const { return blocks_; }
    // The highlights a frame would paint over [visible): the provider's,
    // then each decoration list in key order (later ones paint over).
    CodeHighlights highlights_for(ui::ByteRange visible) const;

    // Completion host.
    void set_completion_provider(CompletionProvider p) { completion_provider_ = std::move(p); }
    void request_completions(ui::Context<CodeInput>& cx);
    void show_completions(CompletionState s, ui::Context<CodeInput>& cx);
    void hide_completions(ui::Context<CodeInput>& cx);
    const std::optional<CompletionState>& completions() const { return completion_; }
    void select_completion(int delta, ui::Context<CodeInput>& cx);
    // Replaces the state's range by the selected item (one undo step).
    void confirm_completion(ui::Context<CodeInput>& cx);

    // Asked after typed text: when it returns true, or while the list is
    // shown, completions are requested again at the new cursor.
    void set_completion_trigger(CompletionTrigger t) { completion_trigger_ = std::move(t); }
    // The pause between a triggering keystroke and the request that opens
    // the list (zero, the default: at once). Another keystroke within it
    // starts it over; an edit, a move, Escape or losing the focus drops the
    // request. An open list is refreshed at once, and Ctrl+Space never waits.
    void set_completion_delay(std::chrono::milliseconds d) { completion_delay_ = d; }
    std::chrono::milliseconds completion_delay() const { return completion_delay_; }
    bool completion_pending() const { return completion_pending_; }

    // Inline hints, fold regions and colour marks, each list replaced whole
    // by its owner after a change of the text.
    void set_inline_hints(std::vector<InlineHint> hints, ui::Context<CodeInput>& cx);
    const std::vector<InlineHint>& inline_hints() const { return hints_; }
    // A region that is folded stays folded while a region of the new list
    // starts on its first line; the others open.
    void set_fold_regions(std::vector<FoldRegion> folds, ui::Context<CodeInput>& cx);
    const std::vector<FoldRegion>& fold_regions() const { return folds_; }

    // Folding. A click on a region's marker in the gutter, or Ctrl+Shift+[
    // ("codeinput::Fold") and Ctrl+Shift+] ("codeinput::Unfold") on the
    // innermost region around the cursor's line, fold and open regions. The
    // lines of a folded region after its first are hidden; its first line
    // shows the collapsed text after its own. Moving the cursor into a hidden
    // line, revealing one, or an edit that reaches into one opens the region;
    // edits above a folded region move it with its lines.
    bool toggle_fold(size_t start_line, ui::Context<CodeInput>& cx);
    bool fold_at_cursor(bool fold, ui::Context<CodeInput>& cx);
    // The folded regions, by first line.
    const std::vector<FoldRegion>& folded_regions() const { return folded_; }
    bool line_hidden(size_t line) const;
    // Rows are the lines shown: every line but the hidden ones.
    size_t row_count() const;
    size_t row_of_line(size_t line) const;
    size_t line_of_row(size_t row) const;
    // Where the last layout drew the fold marker of the region that starts
    // on `line` (window coordinates); none when the line has none or was not
    // drawn.
    std::optional<ui::Bounds> fold_marker_bounds(size_t line) const;
    void set_color_marks(std::vector<ColorMark> marks, ui::Context<CodeInput>& cx);
    const std::vector<ColorMark>& color_marks() const { return color_marks_; }

    // Code-action providers, asked in the order they were added.
    void add_code_action_provider(CodeActionProvider p) { action_providers_.push_back(std::move(p)); }
    const std::vector<CodeActionProvider>& code_action_providers() const { return action_providers_; }
    // The actions every provider offers for `range`, with the provider's
    // position in the list.
    std::vector<std::pair<size_t, CodeAction>> code_actions(ui::ByteRange range) const;
    // Ctrl+. ("codeinput::QuickFix") performs the first action offered for
    // the selection.
    bool perform_code_action(size_t provider, const CodeAction& action, ui::Context<CodeInput>& cx);

    // Hover host.
    void set_hover_provider(HoverProvider p) { hover_provider_ = std::move(p); }
    void request_hover(size_t offset, ui::Context<CodeInput>& cx);
    void show_hover(HoverState h, ui::Context<CodeInput>& cx);
    void hide_hover(ui::Context<CodeInput>& cx);
    const std::optional<HoverState>& hover() const { return hover_; }

    // Definition host: F12 ("codeinput::GoToDefinition") selects the range
    // the provider names for the cursor, and does nothing without one.
    void set_definition_provider(DefinitionProvider p) { definition_provider_ = std::move(p); }
    bool go_to_definition(ui::Context<CodeInput>& cx);

    // Gutter and scrolling. Rows are text lines (no soft wrap).
    void set_gutter_visible(bool on, ui::Context<CodeInput>& cx);
    float gutter_width() const;
    float line_height() const;
    float scroll_y() const { return scroll_y_; }
    // Scrolls to a pixel offset (clamped to the text once laid out).
    void set_scroll_y(float y, ui::Context<CodeInput>& cx);
    void scroll_rows(long rows, ui::Context<CodeInput>& cx);
    // Scrolls the least that makes the row of `offset` visible.
    void scroll_to_offset(size_t offset, ui::Context<CodeInput>& cx);
    // The first and last row (line index) that the view shows, from the
    // viewport of the last layout and the current scroll; nullopt before the
    // first layout.
    std::optional<size_t> first_visible_row() const;
    std::optional<size_t> last_visible_row() const;
    // Rows the viewport holds (at least 1 once laid out, 0 before).
    size_t visible_row_count() const;

    // Runs an editing action ("input::Left", "codeinput::Tab", ...); false
    // when it names none.
    bool run_action(std::string_view name, ui::Context<CodeInput>& cx);

    // The input method sees the caret's line (offsets relative to its start,
    // `ime_base()`), never the whole text of a large file.
    std::optional<ui::InputState> input_state() const;
    size_t ime_base() const;
    // Input-method edits; ranges are relative to `ime_base()` as the last
    // `input_state` reported it. nullopt ranges mean the composition, else
    // the selection. A composition's updates and its commit undo as one step.
    void ime_replace(std::optional<ui::ByteRange> range, std::string_view text, ui::Context<CodeInput>& cx);
    void ime_mark(std::optional<ui::ByteRange> range, std::string_view text, std::optional<size_t> caret,
                  ui::Context<CodeInput>& cx);
    void ime_unmark(ui::Context<CodeInput>& cx);
    std::optional<ui::ByteRange> marked_range() const { return marked_; }
    std::optional<ui::Bounds> caret_bounds() const;
    // The window position (top-left of its line) of a text offset, from the
    // last layout: nullopt before the first one, for an offset past the
    // text, on a row the view did not lay out, or on a folded line.
    std::optional<ui::Point> offset_position(size_t offset) const;
    // Painted over the text after each layout, inside the input's clip,
    // with `offset_position` answering for that layout (other writers'
    // carets); an empty one paints nothing.
    using OverlayPainter = std::function<void(const CodeInput&, ui::FrameCx&)>;
    void set_overlay_painter(OverlayPainter painter, ui::Context<CodeInput>& cx);
    // The offset at a window point, from the last layout.
    size_t offset_at(ui::Point p) const;

    ui::AnyElement render(ui::Window& window, ui::Context<CodeInput>& cx);

    struct Painted;

private:
    struct Edit {
        size_t start = 0;
        std::string removed, inserted;
    };
    struct UndoGroup {
        std::vector<Edit> edits;
        CodeSelection before, after;
    };
    enum class EditKind : unsigned char { Other, Typing, Deleting };

    // Ends a composition in progress, keeping its text.
    void commit_composition();
    ui::ByteRange ime_range(std::optional<ui::ByteRange> range) const;
    void apply(ui::ByteRange range, std::string_view text, EditKind kind, ui::Context<CodeInput>& cx);
    void changed(ui::Context<CodeInput>& cx);
    // Requests completions after the delay, unless something drops it first.
    void schedule_completions(ui::Context<CodeInput>& cx);
    void drop_pending_completions() {
        ++completion_epoch_;
        completion_pending_ = false;
    }
    void schedule_blink(ui::Context<CodeInput>& cx);
    // Moves folded regions with an edit of [a, b) by `inserted`, opening
    // those it reaches into.
    void shift_folds(size_t a, size_t b, std::string_view removed, std::string_view inserted);
    // Opens the folded regions that hide `line`; whether any did.
    bool reveal_line(size_t line);
    const FoldRegion* region_at(size_t start_line) const;
    float fold_marker_width() const;
    void focus_in(ui::Context<CodeInput>& cx);
    void focus_out(ui::Context<CodeInput>& cx);
    size_t vertical(size_t from, long rows);
    void mouse_down(ui::Point p, int clicks, bool shift, ui::Context<CodeInput>& cx);
    float max_scroll() const;

    CodeInputOptions options_;
    rope::Rope text_;
    CodeSelection sel_;
    std::optional<ui::ByteRange> marked_;
    std::optional<size_t> goal_column_;  // characters, kept across up/down
    std::vector<UndoGroup> undo_, redo_;
    int group_depth_ = 0;
    bool group_open_ = false;  // an explicit group took its first edit
    EditKind last_edit_ = EditKind::Other;
    bool vim_normal_ = false;
    HighlightProvider highlighter_;
    std::map<std::string, CodeHighlights> decorations_;
    std::vector<ui::ByteRange> blocks_;
    CompletionProvider completion_provider_;
    CompletionTrigger completion_trigger_;
    std::chrono::milliseconds completion_delay_{0};
    uint64_t completion_epoch_ = 0;
    bool completion_pending_ = false;
    std::vector<InlineHint> hints_;
    std::vector<FoldRegion> folds_;
    // Folded regions sorted by first line, their ends clamped to the text.
    std::vector<FoldRegion> folded_;
    std::vector<ColorMark> color_marks_;
    std::vector<CodeActionProvider> action_providers_;
    std::optional<CompletionState> completion_;
    HoverProvider hover_provider_;
    DefinitionProvider definition_provider_;
    std::optional<HoverState> hover_;
    float scroll_y_ = 0;
    ui::FocusHandle focus_;
    bool focused_ = false;
    bool caret_on_ = true;
    uint64_t blink_epoch_ = 0;
    bool selecting_ = false;
    std::shared_ptr<Painted> painted_;
    OverlayPainter overlay_;
    ui::Window* watched_ = nullptr;
    ui::Subscription focus_in_sub_, focus_out_sub_;
};

}  // namespace widgets
