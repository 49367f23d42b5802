/*
 * Builds the element for the text being edited in a cell and connects it to the sheet. The text is
 * split into coloured runs, and cut at the cursor when a ghost completion has to stand there. The
 * selection and the caret are canvases laid over the whole box, and both take their x offsets from
 * the same text shaped afresh in each callback. The caret's callback also writes geometry back to
 * the sheet, which the pointer handlers then call into. Those handlers and the write-back exist
 * only when the line carries a sheet.
 */
#include "datatable/render/editor_line.h"

#include "datatable/data_table.h"
#include "datatable/editing/editor_text.h"
#include "datatable/editing/ime.h"
#include "platform/ui/painter.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace datatable {

namespace {

using formula::lsp::HighlightKind;

// The minimum is taken in 64 bits before narrowing, so a huge value cannot wrap to a small offset:
// 9 in a text of 5 bytes gives 5.
size_t clamp_to(uint64_t v, size_t n) { return static_cast<size_t>(std::min<uint64_t>(v, n)); }

// The whole text shaped once in the line's font: caret, selection and
// pointer offsets are all read from this line.
ui::ShapedLine shape(ui::TextSystem& ts, const EditorLine& l) {
    ui::TextRun run;
    run.font = l.font;
    run.len = l.text.size();
    return ts.shape_line(editor_line_text(l.text), l.font_size, run);
}

void paint_rect(ui::FrameCx& fx, const ui::Bounds& b, ui::Hsla color) {
    ui::Quad q;
    q.bounds = b;
    q.background = color;
    fx.painter().paint_quad(q);
}

}  // namespace

// The runs come out in order and cover the text without gaps. With 10 bytes and spans 1..4 and
// 6..8 they are 0..1, 1..4, 4..6, 6..8 and 8..10, the first, third and last in the `text` colour.
std::vector<ui::TextHighlight> editor_highlights(const EditorLine& l) {
    std::vector<ui::TextHighlight> out;
    const size_t n = l.text.size();
    size_t at = 0;
    auto add = [&](size_t s, size_t e, ui::Hsla c) {
        if (s < e) out.push_back(ui::TextHighlight{s, e, c, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt});
    };
    for (const auto& seg : l.spans) {
        const size_t s = std::min(seg.start, n), e = std::min(seg.end, n);
        // `at` is the end of the last accepted span. A span starting before it is dropped whole,
        // as is one left empty by the clamping, so runs never overlap.
        if (s < at || s >= e) continue;
        add(at, s, l.colors.text);
        ui::Hsla c = l.colors.plain;
        switch (seg.kind) {
            case HighlightKind::Function: c = l.colors.function; break;
            case HighlightKind::Literal: c = l.colors.literal; break;
            case HighlightKind::Tail: c = ui::hsla(0.0f, 1.0f, 0.55f, 1.0f); break;
            case HighlightKind::Reference:
                // Slots wrap around: colour 7 in a palette of 5 takes slot 2. An empty palette
                // keeps `plain` and avoids a modulo by zero.
                if (!l.palette.empty()) c = l.palette[seg.color % l.palette.size()];
                break;
            default: break;
        }
        add(s, e, c);
        at = e;
    }
    add(at, n, l.colors.text);
    return out;
}

ui::Bounds selection_highlight_bounds(const ui::Bounds& b, const ui::ShapedLine& line, size_t start, size_t end,
                                      size_t cursor, float ghost_width) {
    // The shaped line does not contain the ghost. With the cursor at 3, a selection 3..5 moves
    // right by the ghost's width, while 1..3 ends at the caret and stays.
    const float shift = start >= cursor ? ghost_width : 0.0f;
    const float x0 = line.x_for_index(start) + shift;
    const float x1 = line.x_for_index(std::max(start, end)) + shift;
    return ui::Bounds{{b.left() + x0, b.top()}, {x1 - x0, b.height()}};
}

ui::Bounds caret_bounds_for(const ui::Bounds& b, const ui::ShapedLine& line, size_t cursor) {
    // The sum is rounded, not the offset alone, since the box may start at a fraction: 10.4 + 7.3
    // gives 18.
    const float x = std::round(b.left() + line.x_for_index(cursor));
    return ui::Bounds{{x, b.top()}, {1.0f, b.height()}};
}

ui::AnyElement render_cell_editor_line(EditorLine line) {
    // The canvas callbacks run after this function has returned, so they share ownership of the
    // line. `line` is moved from here; read only `l` below.
    auto l = std::make_shared<const EditorLine>(std::move(line));
    const size_t n = l->text.size();
    // The `substr` calls below throw for a position past the end, so they depend on this clamp.
    const size_t cursor = clamp_to(l->cursor, n);

    ui::Div box = ui::div();
    box.id("edit-line")
        .relative()
        .flex()
        .flex_row()
        .items_center()
        .flex_shrink_0()
        // One line, also in a cell that wraps its text: the caret and the
        // selection are placed on it.
        .whitespace_nowrap()
        .font_family(l->font.family)
        .font_weight(l->font.weight)
        .italic(l->font.italic)
        .text_size(ui::px(l->font_size));

    // Behind the text: the selection.
    if (l->selection) {
        // A reversed pair collapses to an empty range at `s`.
        const size_t s = clamp_to(l->selection->first, n), e = std::max(s, clamp_to(l->selection->second, n));
        ui::Canvas sel = ui::canvas<ui::Bounds>(
            [l, s, e, cursor](const ui::Bounds& b, ui::FrameCx& fx) {
                const float ghost_width =
                    l->ghost.empty() ? 0.0f : fx.text_system().line_width(l->ghost, l->font, l->font_size);
                return selection_highlight_bounds(b, shape(fx.text_system(), *l), s, e, cursor, ghost_width);
            },
            [l](const ui::Bounds&, ui::Bounds& r, ui::FrameCx& fx) { paint_rect(fx, r, l->colors.selection); });
        // Absolute and full size, the canvas takes no room in the row and its bounds are the
        // box's, from which the text offsets are measured.
        sel.id("edit-selection").absolute().top(ui::px(0)).left(ui::px(0)).w_full().h_full();
        box.child(std::move(sel));
    }
    if (l->ghost.empty()) {
        box.child(ui::Text(l->text).id("edit-text").highlights(editor_highlights(*l)));
    } else {
        // The ghost text stands at the caret, where Tab inserts it: the
        // text before the caret, the ghost, then the rest of the text.
        std::vector<ui::TextHighlight> before, after;
        // A run across the cursor goes to both sides: with the cursor at 4, 2..7 becomes 2..4
        // before and 0..3 after, counted from the start of the second piece.
        for (ui::TextHighlight h : editor_highlights(*l)) {
            if (h.start < cursor) {
                ui::TextHighlight b = h;
                b.end = std::min(h.end, cursor);
                before.push_back(b);
            }
            if (h.end > cursor) {
                // The maximum comes before the subtraction because offsets are unsigned: 2 - 4
                // would wrap.
                h.start = std::max(h.start, cursor) - cursor;
                h.end -= cursor;
                after.push_back(h);
            }
        }
        box.child(ui::Text(l->text.substr(0, cursor)).id("edit-text").highlights(std::move(before)));
        box.child(ui::div().id("edit-ghost").flex_shrink_0().text_color(l->colors.ghost).child(l->ghost));
        if (cursor < n) box.child(ui::Text(l->text.substr(cursor)).id("edit-text-rest").highlights(std::move(after)));
    }

    // The caret: recorded on the sheet for the input method, with the
    // line's origin and font for the pointer, and the input handler
    // registered while the grid has focus.
    const ui::Hsla caret_color = l->caret_visible ? l->colors.caret : ui::transparent_black();
    // A hidden caret is painted transparent rather than left out, so its rectangle is still
    // recorded and the input handler still registered.
    ui::Canvas caret = ui::canvas<ui::Bounds>(
        [l, cursor](const ui::Bounds& b, ui::FrameCx& fx) {
            const ui::Bounds r = caret_bounds_for(b, shape(fx.text_system(), *l), cursor);
            if (l->sheet) {
                const EditorFont font{l->font.family, l->font_size, l->font.weight >= 700, l->font.italic};
                const bool alive = l->sheet->update(fx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                    t.edit.editor_bounds = EditorRect{r.left(), r.top(), r.width(), r.height()};
                    // The origin is the left edge of the text, not the caret's rounded x.
                    t.record_editor_text_origin(b.left(), font);
                });
                if (alive && l->focus.is_focused(fx.window())) fx.handle_input(l->focus, sheet_input_handler(*l->sheet));
            }
            return r;
        },
        [caret_color](const ui::Bounds&, ui::Bounds& r, ui::FrameCx& fx) { paint_rect(fx, r, caret_color); });
    caret.id("edit-caret").absolute().top(ui::px(0)).left(ui::px(0)).w_full().h_full();
    box.child(std::move(caret));

    if (l->sheet) {
        // The handlers hold a weak reference, so they do not keep the sheet alive.
        const ui::WeakEntity<DataTable> sheet = *l->sheet;
        box.on_mouse_down(ui::MouseButton::Left, [sheet](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
            // The press is the editor's; the cell under it does not see it.
            w.stop_propagation();
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                // A negative count is raised to 0 before the cast, which would turn -1 into
                // 4294967295.
                t.editor_mouse_down(e.position.x, static_cast<uint32_t>(std::max(0, e.click_count)), e.modifiers.shift,
                                    app.text_system());
            });
        });
        box.on_mouse_move([sheet](const ui::MouseMoveEvent& e, ui::Window&, ui::App& app) {
            if (e.pressed_button != ui::MouseButton::Left) return;
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.editor_drag_move(e.position.x, app.text_system());
            });
        });
        box.on_mouse_up(ui::MouseButton::Left, [sheet](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.editor_mouse_up(); });
        });
        // A release outside the box does not reach the handler above, so the drag flag is cleared
        // here.
        box.on_mouse_up_out(ui::MouseButton::Left, [sheet](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.edit.editor_text_drag = false; });
        });
    }
    return box.into_any();
}

}  // namespace datatable
