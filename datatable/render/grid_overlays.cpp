// The overlay layer above a sheet's body rows: the selection with its fill
// and drag handles, the copy marquee, and while a formula is typed the
// outlines of its references, of the edited cell and of the pointed range
// (all clipped to the cell area), then the formula popup under the edited
// cell, which may reach past the cells.
#include "datatable/data_table.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/autocomplete_modal.h"
#include "datatable/render/grid_utilities.h"
#include "datatable/render/overlay_geometry.h"
#include "datatable/selection/selection.h"

#include "configs/config_global.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {

using overlay::OverlayLayout;
using overlay::OverlayRect;

constexpr float kHandleSize = 7;
constexpr float kHandleOverhang = 4;
constexpr float kDragStripHalf = 7;
constexpr float kGridOverlaysPopupWidth = 420;
constexpr float kPopupRowHeight = 26;
constexpr size_t kPopupRows = 8;
constexpr float kListDetailHeight = 72;
constexpr float kSignatureDetailHeight = 300;
// The line under the frozen band, between it and the body.
constexpr float kGridOverlaysFrozenBandLine = 2;

bool grid_overlays_editor_open(EditMode m) { return m == EditMode::Editing || m == EditMode::Point; }

// A dashed rectangle along an element's bounds, the line inside them.
ui::AnyElement dashed_outline(ui::Hsla color, float width, std::vector<float> dash) {
    return ui::canvas([color, width, dash = std::move(dash)](const ui::Bounds& b, ui::Painter& p) {
               if (b.width() <= 0 || b.height() <= 0) return;
               const float h = width / 2;
               ui::Path path;
               path.move_to({b.left() + h, b.top() + h})
                   .line_to({b.right() - h, b.top() + h})
                   .line_to({b.right() - h, b.bottom() - h})
                   .line_to({b.left() + h, b.bottom() - h})
                   .close();
               p.stroke_path(path, ui::Stroke{width, color, dash, 4});
           })
        .absolute()
        .inset(ui::px(0))
        .into_any();
}

// What the layer adds to, in order; items of a range that starts in a
// scrolled column sit in a box cut at the frozen columns' right edge.
struct Layer {
    ui::Div clipped = ui::div();
    std::vector<ui::AnyElement> free;

    void add(const OverlayRect& r, ui::AnyElement item) {
        if (r.clip_left <= 0) {
            clipped.child(std::move(item));
            return;
        }
        clipped.child(render::cut_left_of(r.clip_left, std::move(item)));
    }
};

ui::Div placed(const OverlayRect& r) {
    ui::Div d = ui::div();
    d.absolute().left(ui::px(r.left)).top(ui::px(r.top)).w(ui::px(r.width)).h(ui::px(r.height));
    return d;
}

// A range of data cells by display positions: rows through visible_rows
// (both listed), columns through visible_cols (`cols_past_end`: columns
// past the list stand for themselves).
std::optional<OverlayRect> place_range(const OverlayLayout& layout, const formula::CellRange& range,
                                       bool cols_past_end) {
    const SheetView& v = *layout.view;
    const auto r0 = layout.rows->of(std::min(range.row0, range.row1));
    const auto r1 = layout.rows->of(std::max(range.row0, range.row1));
    if (!r0 || !r1) return std::nullopt;
    const auto c0 = overlay::display_col_of(v.visible_cols, std::min(range.col0, range.col1), cols_past_end);
    const auto c1 = overlay::display_col_of(v.visible_cols, std::max(range.col0, range.col1), cols_past_end);
    if (!c0 || !c1) return std::nullopt;
    return layout.place(std::min(*r0, *r1), std::max(*r0, *r1), std::min(*c0, *c1), std::max(*c0, *c1));
}

// The other collaborators' selections: tinted boxes with a name tag, above
// the box or, near the cell area's top, inside its corner.
void add_peer_selections(Layer& layer, const DataTable& t, const OverlayLayout& layout) {
    constexpr float kTagRoom = 13;
    const auto& peers = t.collab.peer_selections;
    for (size_t i = 0; i < peers.size(); ++i) {
        const PeerSelection& peer = peers[i];
        const formula::CellRange range{std::min(peer.cursor.row, peer.anchor.row), std::min(peer.cursor.col, peer.anchor.col),
                                       std::max(peer.cursor.row, peer.anchor.row), std::max(peer.cursor.col, peer.anchor.col)};
        const auto last = layout.rows->of(range.row1);
        if (!last || *last < layout.first_row) continue;
        const auto r = place_range(layout, range, true);
        if (!r || r->width <= 0 || r->height <= 0) continue;
        const ui::Hsla color = ui::hsla(peer.color[0], peer.color[1], peer.color[2], 1);
        ui::Div tag = ui::div();
        tag.id(ui::ElementId("peer-tag-", i))
            .absolute()
            .padding_y(ui::px(1))
            .padding_x(ui::px(5))
            .rounded(3)
            .bg(color)
            .text_size(ui::px(9))
            .text_color(ui::hsla(0, 0, 1, 1))
            .whitespace_nowrap()
            .child(peer.name);
        if (r->top < kTagRoom) tag.top(ui::px(1)).right(ui::px(1));
        else tag.top(ui::px(-kTagRoom)).right(ui::px(-1));
        ui::Div box = placed(*r);
        box.id(ui::ElementId("peer-", i)).bg(color.opacity(0.14f)).border(1).border_color(color).child(tag.into_any());
        layer.add(*r, box.into_any());
    }
}

void add_selection(Layer& layer, const FrameContext& fx, const DataTable& t, const OverlayLayout& layout) {
    // The ranges added to the selection (Shift+F8): tinted and outlined, so
    // that what Delete or a style will reach is in sight.
    for (size_t i = 0; i < t.view.extra_ranges.size(); ++i) {
        const auto r = place_range(layout, t.view.extra_ranges[i], true);
        if (!r || r->width <= 0 || r->height <= 0) continue;
        ui::Div extra = placed(*r);
        extra.id(ui::ElementId("selection-extra-", i)).bg(fx.colors.accent.opacity(0.12f)).border(1).border_color(fx.colors.accent);
        layer.add(*r, extra.into_any());
    }
    const auto rect = grown_selection_range(t.view, *t.format.merges);
    if (!rect) return;
    const auto r = place_range(layout, *rect, true);
    if (!r) return;
    const Colors& c = fx.colors;
    const EditMode mode = t.edit.edit_mode;
    ui::Div sel = placed(*r);
    sel.id("selection");
    if (mode == EditMode::Picking) {
        const ui::Hsla ref = c.ref_color(0);
        sel.bg(ref.opacity(0.2f)).child(dashed_outline(ref, 2, {8, 5}));
    } else if (mode == EditMode::Point || t.pointer.moving_block) {
        sel.child(dashed_outline(c.accent, 2, {8, 5}));
    } else {
        sel.border(1).border_color(c.accent);
    }
    layer.add(*r, sel.into_any());
    // The fill handle overhangs the bottom-right corner by 4 px each way.
    ui::Div fill = ui::div();
    fill.id("fill-handle")
        .absolute()
        .left(ui::px(r->right() + kHandleOverhang - kHandleSize))
        .top(ui::px(r->bottom() + kHandleOverhang - kHandleSize))
        .w(ui::px(kHandleSize))
        .h(ui::px(kHandleSize))
        .bg(c.accent)
        .cursor(ui::Cursor::Crosshair);
    // The handles take their presses: the cell under them sees none.
    if (fx.sheet.upgrade())
        fill.on_mouse_down(ui::MouseButton::Left,
                           on_sheet<ui::MouseDownEvent>(fx.sheet, [](DataTable& s, const ui::MouseDownEvent& e, ui::Window& w) {
                               w.stop_propagation();
                               s.on_fill_handle_down(e.click_count);
                           }));
    layer.add(*r, fill.into_any());

    ui::Div strip = ui::div();
    strip.id("drag-handle")
        .absolute()
        .left(ui::px(r->left))
        .top(ui::px(r->top - kDragStripHalf))
        .w(ui::px(r->width))
        .h(ui::px(2 * kDragStripHalf))
        .cursor(ui::Cursor::Grab);
    if (fx.sheet.upgrade())
        strip.on_mouse_down(ui::MouseButton::Left,
                            on_sheet<ui::MouseDownEvent>(fx.sheet, [](DataTable& s, const ui::MouseDownEvent&, ui::Window& w) {
                                w.stop_propagation();
                                s.on_drag_handle_down();
                            }));
    layer.add(*r, strip.into_any());
}

void add_markers(Layer& layer, const FrameContext& fx, const DataTable& t, const OverlayLayout& layout) {
    const Colors& c = fx.colors;
    // Markers need laid-out columns; an empty visible_cols draws none.
    if (t.view.visible_cols.empty()) return;
    if (const auto& marquee = t.pointer.copy_marquee)
        if (const auto r = place_range(layout, *marquee, false))
            layer.add(*r, placed(*r).id("copy-marquee").border(2).border_dashed().border_color(c.accent).into_any());
    if (!grid_overlays_editor_open(t.edit.edit_mode)) return;
    const std::string& text = t.edit.edit_buffer;
    const auto& spans = t.edit.assist.reference_spans;
    if (!text.empty() && text.front() == '=')
        for (size_t i = 0; i < spans.size(); ++i) {
            const auto& s = spans[i];
            // The reference being pointed shows as the dashed pointed range.
            const auto& pointed = t.edit.point_span;
            if (t.edit.edit_mode == EditMode::Point && pointed && pointed->first == s.start + 1 &&
                pointed->second == s.end + 1)
                continue;
            const auto r = place_range(layout, formula::CellRange{s.row0, s.col0, s.row1, s.col1}, false);
            if (!r) continue;
            layer.add(*r, placed(*r)
                              .id(ui::ElementId("formula-ref", i))
                              .border(1.5f)
                              .border_color(c.ref_color(s.color))
                              .into_any());
        }
    const SheetEditState& e = editing_state(t);
    const formula::CellRange edited{e.edit_row, e.edit_col, e.edit_row, e.edit_col};
    const bool pointing = t.edit.edit_mode == EditMode::Point;
    if (const auto r = place_range(layout, edited, false)) {
        ui::Div outline = placed(*r);
        outline.id("edit-cell-outline");
        if (pointing) outline.child(dashed_outline(c.cursor_border, 2, {6, 4}));
        else outline.border(2).border_color(c.cursor_border);
        layer.add(*r, outline.into_any());
    }
    // The pointed range is the selection while pointing from the editor:
    // the cursor and the selection's other corner.
    if (!pointing || !t.view.cursor) return;
    const Cell a = *t.view.cursor, b = t.view.selection_anchor.value_or(a);
    const auto r = place_range(layout, formula::CellRange{a.row, a.col, b.row, b.col}, false);
    if (!r) return;
    const ui::Hsla color = c.ref_color(autocomplete::argument_index_at(text, t.edit.edit_cursor).first);
    layer.add(*r, placed(*r).id("point-range").bg(color.opacity(0.2f)).into_any());
    layer.add(*r, placed(*r).id("point-range-outline").child(dashed_outline(color, 2, {6, 4})).into_any());
}

// The function name in bold, the rest of the signature plain.
ui::AnyElement signature_line(const std::string& signature, const std::string& name) {
    const std::string& s = signature.empty() ? name : signature;
    const size_t open = s.find('(');
    ui::Div line = ui::div();
    line.flex_row().whitespace_nowrap().overflow_hidden();
    line.child(ui::div().font_weight(700).child(s.substr(0, open)));
    if (open != std::string::npos) line.child(ui::div().font_weight(400).child(s.substr(open)));
    return line.into_any();
}

}  // namespace

// The arguments of a signature: between its first "(" and the ")" after
// it, split at commas outside parentheses and square brackets, trimmed.
std::vector<std::string> signature_arguments(const std::string& signature) {
    std::vector<std::string> out;
    const size_t open = signature.find('(');
    if (open == std::string::npos) return out;
    std::string part;
    int depth = 0;
    auto flush = [&] {
        const size_t a = part.find_first_not_of(' '), b = part.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? std::string() : part.substr(a, b - a + 1));
        part.clear();
    };
    for (size_t i = open + 1; i < signature.size(); ++i) {
        const char ch = signature[i];
        if (ch == ')' && depth == 0) break;
        if (ch == '(' || ch == '[') ++depth;
        else if ((ch == ')' || ch == ']') && depth > 0) --depth;
        if (ch == ',' && depth == 0) flush();
        else part.push_back(ch);
    }
    flush();
    if (out.size() == 1 && out.front().empty()) out.clear();
    return out;
}

namespace {

// The formula popup: the completion list (at most 8 rows, the highlighted
// one always shown) or one function's signature with the argument at the
// caret emphasised, and a description below.
ui::AnyElement formula_popup(const FrameContext& fx, const std::vector<autocomplete::CompletionItem>& items,
                             uint64_t highlighted, bool signature, uint64_t argument, float font_size) {
    const Colors& c = fx.colors;
    const float small = std::max(font_size - 1, 9.0f);
    const size_t n = items.size();
    const size_t selected = static_cast<size_t>(std::min<uint64_t>(highlighted, n - 1));
    const size_t first = signature ? 0 : (selected >= kPopupRows - 1 ? selected - (kPopupRows - 1) : 0);
    const size_t end = signature ? 1 : std::min(first + kPopupRows, n);
    const ui::WeakEntity<DataTable> sheet = fx.sheet;
    const ui::FocusHandle focus = fx.focus;

    ui::Div rows = ui::div();
    rows.flex_col();
    for (size_t i = first; i < end; ++i) {
        const autocomplete::CompletionItem& item = items[i];
        ui::Div row = ui::div();
        row.id(ui::ElementId("ac-item-", i))
            .h(ui::px(kPopupRowHeight))
            .flex_row()
            .items_center()
            .padding_x(ui::rems(0.75f))
            .text_color(c.autocomplete_text);
        if (!signature) row.cursor_pointer();
        if (i == selected) row.bg(c.autocomplete_sel_bg);
        if (signature) {
            const std::vector<std::string> args = signature_arguments(item.signature);
            ui::Div line = ui::div();
            line.flex_row().whitespace_nowrap().overflow_hidden().child(ui::div().font_weight(700).child(item.name));
            line.child(std::string("("));
            for (size_t k = 0; k < args.size(); ++k) {
                if (k > 0) line.child(std::string(", "));
                ui::Div part = ui::div();
                part.child(args[k]);
                if (k == argument) part.font_weight(700).underline(ui::Decoration{1, std::nullopt, false});
                line.child(std::move(part));
            }
            line.child(std::string(")"));
            row.child(std::move(line));
        } else {
            row.child(signature_line(item.signature, item.name));
        }
        // In the list a press accepts the item and gives the keys back to
        // the grid's editor; the signature's row takes no press.
        if (!signature)
            row.on_mouse_down(ui::MouseButton::Left, [sheet, focus, name = item.name](
                                                         const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                    t.accept_function_completion(name);
                    t.host().notify();
                });
                w.focus(focus);
            });
        if (!signature)
            row.on_hover([sheet, i](bool hovered, ui::Window&, ui::App& app) {
                if (!hovered) return;
                sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                    FormulaAssist& a = t.edit.assist;
                    if (a.completion_mode == CompletionMode::List && a.completion_index == i) return;
                    a.completion_mode = CompletionMode::List;
                    a.completion_index = i;
                    t.host().notify();
                });
            });
        rows.child(std::move(row));
    }
    const autocomplete::CompletionItem& shown = items[selected];
    const std::string& detail_text = signature ? shown.long_description : shown.short_description;
    ui::Div detail = ui::div();
    detail.id("ac-detail-scroll")
        .h(ui::px(signature ? kSignatureDetailHeight : kListDetailHeight))
        .overflow_y_scroll()
        .padding_x(ui::rems(0.75f))
        .pt(ui::px(4))
        .pb(ui::px(4))
        .border_t(1)
        .border_color(c.autocomplete_border)
        .text_size(ui::px(small))
        .text_color(c.autocomplete_hint)
        .flex_col();
    size_t from = 0;
    while (from <= detail_text.size()) {
        const size_t nl = detail_text.find('\n', from);
        detail.child(detail_text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    ui::Div close = ui::div();
    close.id("ac-close")
        .absolute()
        .top(ui::px(4))
        .right(ui::px(4))
        .cursor_pointer()
        .child(ui::svg().path("icons/circle-x.svg").size(ui::px(14)).text_color(c.text_muted))
        .on_mouse_down(ui::MouseButton::Left, [sheet](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
            w.stop_propagation();
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.edit.assist.completion_mode = CompletionMode::None;
                t.host().notify();
            });
        });
    ui::Div modal = ui::div();
    // The popup lies over the cells under the edited one. The list is
    // picked from, so its presses stop here. The signature shows while the
    // arguments are still to be written, often by pointing at exactly those
    // cells: its presses (but the close button's) go to the cell beneath.
    if (!signature)
        modal.on_any_mouse_down([](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); });
    modal.id("ac-modal")
        .relative()
        .w(ui::px(kGridOverlaysPopupWidth))
        .flex_col()
        .bg(c.autocomplete_bg)
        .border(1)
        .border_color(c.autocomplete_border)
        .rounded(4)
        .text_size(ui::px(font_size))
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, {ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}})
        .child(std::move(rows))
        .child(std::move(detail))
        .child(std::move(close));
    return ui::div().id("ac").child(std::move(modal)).into_any();
}

void add_formula_popup(Layer& layer, const FrameContext& fx, const DataTable& t, const OverlayLayout& layout,
                       float font_size) {
    const FormulaAssist& a = t.edit.assist;
    if (!grid_overlays_editor_open(t.edit.edit_mode) || t.edit.edit_in_formula_bar || a.completion_mode == CompletionMode::None)
        return;
    const std::string& text = t.edit.edit_buffer;
    const uint64_t caret = t.edit.edit_cursor;
    const std::vector<CustomFunction>* custom = a.custom_functions.get();
    std::vector<autocomplete::CompletionItem> items;
    uint64_t highlighted = 0, argument = 0;
    const bool signature = a.completion_mode == CompletionMode::Signature;
    if (signature) {
        auto name = autocomplete::call_just_opened(text, caret);
        if (!name) name = autocomplete::enclosing_call_at(text, caret);
        if (name) items = autocomplete::lookup_function(*name, custom);
        argument = autocomplete::argument_index_at(text, caret).first;
    } else {
        if (const auto word = autocomplete::word_at_cursor(text, caret)) items = autocomplete::completion_items(*word, custom);
        highlighted = a.completion_index;
    }
    if (items.empty()) return;
    // Under the edited cell, which must be shown.
    const SheetEditState& e = editing_state(t);
    const auto row = layout.rows->of(e.edit_row);
    if (!row) return;
    const ColumnList& vc = t.view.visible_cols;
    std::optional<uint64_t> col = overlay::display_col_of(vc, e.edit_col, false);
    if (!col && e.edit_col >= vc.size()) col = e.edit_col;
    if (!col) return;
    col = std::min<uint64_t>(*col, layout.cols->count());
    // A cell of the frozen band lies above the body, which starts below the
    // band's 2 px bottom line: the popup hangs under the cell there, not at
    // the body's (scrolled) first row.
    float top = 0;
    if (*row < layout.first_row) {
        double below = kGridOverlaysFrozenBandLine;
        for (uint64_t p = *row + 1; p < layout.first_row; ++p) below += layout.row_height(p);
        top = static_cast<float>(-below);
    } else {
        top = layout.place(*row, *row, *col, *col).bottom();
    }
    layer.free.push_back(ui::div()
                             .absolute()
                             .top(ui::px(top))
                             .left(ui::px(layout.cols->row_header + layout.col_left(*col)))
                             .child(formula_popup(fx, items, highlighted, signature, argument, font_size))
                             .into_any());
}

}  // namespace

ui::AnyElement grid_overlays(const FrameContext& fx, const DataTable& t, double body_height) {
    const overlay::DisplayRows rows(t.view);
    OverlayLayout layout;
    layout.view = &t.view;
    layout.rows = &rows;
    layout.cols = &fx.cols;
    layout.scroll_x = t.view.scroll_offset[0];
    layout.first_row = t.view.frozen_rows;
    const ui::RowListTop top = t.row_list().logical_scroll_top();
    layout.top_item = top.item;
    layout.top_offset = top.offset;
    layout.body_height = body_height;

    Layer layer;
    layer.clipped.absolute().top(ui::px(0)).left(ui::px(fx.cols.row_header)).right(ui::px(0)).bottom(ui::px(0)).overflow_hidden();
    for (PlacedItem& block : merged_blocks(fx, t, layout)) layer.add(block.rect, std::move(block.item));
    add_peer_selections(layer, t, layout);
    add_selection(layer, fx, t, layout);
    add_markers(layer, fx, t, layout);
    if (auto outline = filter_outline(fx, t, layout)) layer.add(outline->rect, std::move(outline->item));
    for (ui::AnyElement& pill : cell_pills(fx, t, layout)) layer.free.push_back(std::move(pill));
    add_formula_popup(layer, fx, t, layout, fx.font_size);
    if (auto popup = filter_popup(fx, t, layout)) layer.free.push_back(std::move(*popup));
    if (auto menu = context_menu(fx, t)) layer.free.push_back(std::move(*menu));
    for (ui::AnyElement& item : validation_popups(fx, t, layout)) layer.free.push_back(std::move(item));
    if (auto card = error_card(fx, t, layout)) layer.free.push_back(std::move(*card));
    if (auto dialog = goto_dialog(fx, t)) layer.free.push_back(std::move(*dialog));
    for (ui::AnyElement& item : pivot_frames(fx, t, layout)) layer.free.push_back(std::move(item));

    ui::Div root = ui::div();
    root.id("grid-overlays").absolute().top(ui::px(0)).left(ui::px(0)).size_full().child(std::move(layer.clipped));
    for (ui::AnyElement& item : layer.free) root.child(std::move(item));
    return root.into_any();
}

}  // namespace datatable::grid_frame
