/*
 * Turns text commits and compositions from the window into edits of the sheet's single edit
 * buffer. The handler at the end holds no text: its calls reach the ime_ functions, which work on
 * the state in `t.edit`. Both replacing functions first deal with an open text box, then make the
 * editor ready, and only then resolve the byte range, because opening the editor or ending
 * pointing comes before the offsets are used. The marked range set by one composition step is what
 * the next step or commit replaces when no range is given.
 */
#include "datatable/editing/ime.h"

#include "datatable/data_table.h"
#include "datatable/selection/selection.h"

#include <algorithm>
#include <string>

namespace datatable {

namespace {

// Pointing at a reference counts as open, since it happens inside an edit whose buffer already
// exists.
bool editor_open(const DataTable& t) {
    return t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point;
}

// Makes the editor ready for text: opens it on the active cell with
// `initial` when none is open, ends pointing when a reference was just
// pointed. False when no text may go in (refused, read-only, picking).
bool ready_for_text(DataTable& t, std::string_view initial, bool* opened) {
    *opened = false;
    if (t.edit.edit_mode == EditMode::Idle || t.edit.edit_mode == EditMode::Picking) {
        if (!t.view.cursor) return false;
        t.begin_edit(t.view.cursor->row, t.view.cursor->col, std::string(initial), false, false);
        if (!editor_open(t)) return false;  // refused, with its notice
        *opened = true;
        return true;
    }
    // Tested before pointing is stopped, so refused text leaves a read-only editor's mode as it
    // was.
    if (editing_state(t).edit_read_only) return false;
    if (t.edit.edit_mode == EditMode::Point) stop_pointing(t);
    return true;
}

// An explicit range wins over the composition, and the composition over the selection. The anchor
// may lie on either side of the caret: caret 2 with anchor 5 gives 2 to 5, and no anchor gives an
// empty range at the caret.
std::pair<size_t, size_t> resolve_range(const DataTable& t, std::optional<ui::ByteRange> range) {
    const size_t n = t.edit.edit_buffer.size();
    size_t s, e;
    if (range) {
        s = range->start;
        e = range->end;
    } else if (t.edit.marked_range) {
        s = static_cast<size_t>(t.edit.marked_range->first);
        e = static_cast<size_t>(t.edit.marked_range->second);
    } else {
        const uint64_t c = t.edit.edit_cursor;
        const uint64_t a = t.edit.edit_anchor.value_or(c);
        s = static_cast<size_t>(std::min(a, c));
        e = static_cast<size_t>(std::max(a, c));
    }
    // The start is bounded first because std::clamp needs its low bound not above its high one. In
    // a 5-byte buffer, 7 to 9 becomes 5 to 5, an append, and a reversed 4 to 2 becomes 4 to 4, an
    // insertion.
    s = std::min(s, n);
    e = std::clamp(e, s, n);
    return {s, e};
}

// Called once buffer, caret, anchor and composition have their final values; the notification
// comes last, after the three updates.
void after_change(DataTable& t) {
    t.update_formula_assist();
    t.update_completion_mode();
    t.update_point_mode_ready();
    t.host().notify();
}

// While the Go To Cell box or a column filter's search is open, text goes
// there as the keys' text does, never into a cell: the box's own line, or
// the search when the box is closed. False when neither is open.
bool into_text_box(DataTable& t, std::string_view text) {
    // Text is appended to the end of the chosen string; a byte range given by the window plays no
    // part here.
    std::string* box = t.keys.goto_open               ? &t.keys.goto_text
                       : t.filter.filter_popup.has_value() ? &t.filter.filter_popup_query
                                                           : nullptr;
    if (!box) return false;
    *box += text;
    t.host().notify();
    return true;
}

// A composition has no place to show in those boxes: it is left to its
// commit.
bool text_box_open(const DataTable& t) { return t.keys.goto_open || t.filter.filter_popup.has_value(); }

}  // namespace

bool ime_accepts_text_input(const DataTable& t) {
    switch (t.edit.edit_mode) {
        case EditMode::Idle: return t.view.cursor.has_value();
        case EditMode::Editing:
        case EditMode::Point: return !editing_state(t).edit_read_only;
        case EditMode::Picking: return false;
    }
    // Reached only for a mode that none of the cases lists; such a mode takes no text.
    return false;
}

std::optional<ui::InputState> ime_input_state(const DataTable& t) {
    if (!ime_accepts_text_input(t)) return std::nullopt;
    if (!editor_open(t)) return ui::InputState{};
    ui::InputState s;
    s.text = t.edit.edit_buffer;
    // Offsets are cut to the text's length so the window never gets one past the end. Without an
    // anchor both ends equal the caret, which is an empty selection.
    s.cursor = static_cast<size_t>(std::min<uint64_t>(t.edit.edit_cursor, s.text.size()));
    s.anchor = static_cast<size_t>(std::min<uint64_t>(t.edit.edit_anchor.value_or(s.cursor), s.text.size()));
    if (t.edit.marked_range) {
        const size_t a = std::min<size_t>(t.edit.marked_range->first, s.text.size());
        // The end is held between the start and the text's length: a mark of 2 to 9 over 4 bytes
        // is reported as 2 to 4.
        s.marked = ui::ByteRange{a, std::clamp<size_t>(t.edit.marked_range->second, a, s.text.size())};
    }
    return s;
}

void ime_replace_text(DataTable& t, std::optional<ui::ByteRange> range, std::string_view text) {
    if (into_text_box(t, text)) return;
    bool opened = false;
    // A commit on an idle cell opens the editor holding it, as typing does.
    if (!ready_for_text(t, text, &opened)) return;
    // A freshly opened editor was already given the text as its initial content, so replacing here
    // as well would insert it twice.
    if (!opened) {
        const auto [s, e] = resolve_range(t, range);
        t.edit.point_span.reset();
        t.edit.edit_buffer.replace(s, e - s, text);
        // Replacing 2 to 4 of "abcdef" by "XYZ" gives "abXYZef" with the caret at 5.
        t.edit.edit_cursor = s + text.size();
    }
    t.edit.edit_anchor.reset();
    // A mark left behind would make the next commit without a range overwrite the text just
    // committed.
    t.edit.marked_range.reset();
    after_change(t);
}

void ime_replace_and_mark_text(DataTable& t, std::optional<ui::ByteRange> range, std::string_view text,
                               std::optional<size_t> caret) {
    if (text_box_open(t)) return;
    bool opened = false;
    // Without this test, an empty composition on an idle cell would open an editor.
    if (text.empty() && !editor_open(t)) return;  // nothing to compose
    if (!ready_for_text(t, "", &opened)) return;
    // A range sent before the editor existed cannot refer to its buffer, so it is dropped when the
    // editor was just opened.
    const auto [s, e] = resolve_range(t, opened ? std::nullopt : range);
    t.edit.point_span.reset();
    t.edit.edit_buffer.replace(s, e - s, text);
    if (!text.empty()) {
        t.edit.marked_range = std::pair<uint64_t, uint64_t>(s, s + text.size());
        // The caret moves forward past UTF-8 continuation bytes so it never splits a character of
        // the composition. For the two-byte "é" placed at 3, a requested caret of 1 becomes 2, and
        // the editor's caret lands at 5.
        size_t into = std::min(caret.value_or(text.size()), text.size());
        while (into < text.size() && (static_cast<unsigned char>(text[into]) & 0xC0) == 0x80) ++into;
        t.edit.edit_cursor = std::min(s + into, t.edit.edit_buffer.size());
    } else {
        t.edit.marked_range.reset();
        t.edit.edit_cursor = s;
    }
    t.edit.edit_anchor.reset();
    after_change(t);
}

// Buffer, caret and anchor are untouched, so nothing derived from them needs updating.
void ime_unmark_text(DataTable& t) { t.edit.marked_range.reset(); }

namespace {

// Holds the sheet weakly, so a registered handler does not keep it alive. Queries upgrade the
// handle for the one call and answer false or none once the sheet is gone; edits go through the
// entity's update.
class SheetInputHandler final : public ui::InputHandler {
public:
    explicit SheetInputHandler(ui::WeakEntity<DataTable> sheet) : sheet_(std::move(sheet)) {}

    void insert_text(std::string_view text, ui::Window&, ui::App& app) override {
        sheet_.update(app, [&](DataTable& t, ui::Context<DataTable>&) { ime_replace_text(t, std::nullopt, text); });
    }
    void set_marked_text(std::string_view text, ui::Window&, ui::App& app) override {
        sheet_.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            ime_replace_and_mark_text(t, std::nullopt, text, std::nullopt);
        });
    }
    bool accepts_text_input(ui::Window&, ui::App&) override {
        auto s = sheet_.upgrade();
        return s && ime_accepts_text_input(s->read());
    }
    std::optional<ui::InputState> input_state(ui::Window&, ui::App&) override {
        auto s = sheet_.upgrade();
        return s ? ime_input_state(s->read()) : std::nullopt;
    }
    void replace_text(std::optional<ui::ByteRange> range, std::string_view text, ui::Window&, ui::App& app) override {
        sheet_.update(app, [&](DataTable& t, ui::Context<DataTable>&) { ime_replace_text(t, range, text); });
    }
    void replace_and_mark_text(std::optional<ui::ByteRange> range, std::string_view text, std::optional<size_t> caret,
                               ui::Window&, ui::App& app) override {
        sheet_.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            ime_replace_and_mark_text(t, range, text, caret);
        });
    }
    void unmark_text(ui::Window&, ui::App& app) override {
        sheet_.update(app, [&](DataTable& t, ui::Context<DataTable>&) { ime_unmark_text(t); });
    }
    // Gives the rectangle of the whole cell editor, or none while no editor bounds are recorded.
    std::optional<ui::Bounds> caret_bounds(ui::Window&, ui::App&) override {
        auto s = sheet_.upgrade();
        if (!s) return std::nullopt;
        const std::optional<EditorRect>& r = s->read().edit.editor_bounds;
        if (!r) return std::nullopt;
        return ui::Bounds{{r->x, r->y}, {r->width, r->height}};
    }

private:
    ui::WeakEntity<DataTable> sheet_;
};

}  // namespace

std::shared_ptr<ui::InputHandler> sheet_input_handler(ui::WeakEntity<DataTable> sheet) {
    return std::make_shared<SheetInputHandler>(std::move(sheet));
}

}  // namespace datatable
