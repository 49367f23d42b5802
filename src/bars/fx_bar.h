// The formula bar of one pane. It has no text of its own: it shows the
// current cell's input text of the sheet it is bound to and, while that
// sheet edits, drives the sheet's in-cell edit (buffer, caret, selection,
// completion and pointing), so the bar and the cell are two views of one
// edit. Formulas are drawn coloured by part; the completion or signature
// popup and the closing-parenthesis ghost show under the bar while the edit
// belongs to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formula/lsp.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/events.h"
#include "platform/ui/focus.h"
#include "platform/ui/text.h"
#include "src/core/sheet.h"

namespace vantorix {

// The caret's blink phase. Every start or stop of blinking bumps `epoch`,
// and a blink loop that sees another epoch ends by itself.
class FxCursor {
public:
    static FxCursor create(ui::Context<FxCursor>&) { return FxCursor(); }

    // Toggles `visible` every 530 ms while the cursor lives and its epoch
    // stays `epoch`.
    static ui::Task<void> blink_loop(ui::WeakEntity<FxCursor> cursor, uint32_t epoch, ui::App& app);

    std::optional<ui::Task<void>> blink_task;
    uint32_t epoch = 0;
    bool visible = true;
};

// What the bar's render hands its text line: the text, caret and selection,
// the formula's spans and the colours, and whether the caret shows.
struct FxTextInputs {
    std::string text;
    uint64_t caret = 0;
    std::optional<uint64_t> anchor;
    std::vector<formula::lsp::HighlightSegment> spans;
    std::vector<ui::Hsla> ref_colors;
    std::optional<std::string> ghost;
    std::string font;
    float text_size = 12;
    ui::Hsla text_color, selection_color, ghost_color, keyword_color, operator_color, literal_color;
    bool show_caret = false;
    // While the bar has the focus: its handle and the bound sheet, which
    // takes the input method's text.
    bool focused = false;
    ui::FocusHandle focus;
    std::optional<ui::WeakEntity<DataTable>> sheet;
};

class FxBar;

// The bar's one line of text: shaped once per frame (line feeds drawn as
// blanks), the selection behind it, the caret and the ghost text after it.
// Painting hands the shaped line and its bounds back to the bar for
// hit-testing.
class FxTextElement : public ui::Element {
public:
    FxTextElement(FxTextInputs inputs, ui::WeakEntity<FxBar> bar) : in_(std::move(inputs)), bar_(std::move(bar)) {}
    ui::LayoutId request_layout(ui::FrameCx& cx) override;
    void prepaint(ui::FrameCx& cx, const ui::Bounds& bounds) override;
    void paint(ui::FrameCx& cx) override;
    void collect_text(std::string& out) const override { out += in_.text; }

    // The colour a span's text is drawn in.
    static ui::Hsla span_color(const FxTextInputs& in, const formula::lsp::HighlightSegment& span);
    // The runs of the shaped line: one per span, or one in the text colour.
    static std::vector<ui::TextRun> runs(const FxTextInputs& in);
    // The x of the caret before byte `index` (clamped to the text): the
    // first glyph at or after it, else the line's width.
    static float x_for(const ui::ShapedLine& line, const std::string& text, uint64_t index);

private:
    FxTextInputs in_;
    ui::WeakEntity<FxBar> bar_;
    ui::LayoutId layout_id_ = 0;
    ui::Style style_;
    ui::Bounds bounds_;
    float line_height_ = 0;
    ui::ShapedLine line_;
    float caret_x_ = 0;
    std::optional<std::pair<float, float>> selection_x_;
    std::optional<ui::ShapedLine> ghost_line_;
    // The ghost's width when text follows the caret (0 otherwise): the text
    // after the caret is drawn right of the ghost, where Tab would put it.
    float ghost_shift_ = 0;
};

class FxBar {
public:
    static FxBar create(ui::Context<FxBar>& cx);

    // Binds the bar to a sheet (or none): the previous observation goes, the
    // new sheet's changes repaint the bar.
    void set_table(std::optional<SheetHandle> table, ui::Context<FxBar>& cx);
    const std::optional<SheetHandle>& sheet() const { return table; }

    ui::AnyElement render(ui::Window& window, ui::Context<FxBar>& cx);

    // The byte offset under window x: 0 left of the text, its length at or
    // past its end, else the shaped line's nearest boundary.
    uint64_t hit_test(float x, uint64_t text_len) const;

    // The input's listeners.
    void on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, ui::Context<FxBar>& cx);
    void on_mouse_move(const ui::MouseMoveEvent& event, ui::Context<FxBar>& cx);
    void on_mouse_up() { dragging = false; }
    // A key in the focused bar, on the sheet it was bound to at render.
    static bool on_key_down(const ui::KeyDownEvent& event, DataTable& table, ui::App& app);

    ui::Subscription observation;
    std::optional<ui::ShapedLine> line_layout;
    ui::FocusHandle focus_handle;
    ui::Entity<FxCursor> cursor;
    std::optional<SheetHandle> table;
    std::optional<ui::Bounds> text_bounds;
    // The room the ghost text takes at the caret when text follows it:
    // x from the line's left edge, the ghost's width, and the caret offset
    // a press on it means. The text after it is drawn that much further right.
    struct GhostGap {
        float x = 0;
        float width = 0;
        uint64_t offset = 0;
    };
    std::optional<GhostGap> ghost_gap;
    bool dragging = false;

private:
    FxBar(ui::FocusHandle focus, ui::Entity<FxCursor> c) : focus_handle(focus), cursor(std::move(c)) {}
};

// The popup text size for a bar text size: one less, never below 9.
inline float fx_popup_text_size(float font_size) { return font_size - 1 > 9 ? font_size - 1 : 9; }

}  // namespace vantorix
