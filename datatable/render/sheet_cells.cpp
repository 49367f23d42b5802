// The cells of a plain sheet's rows: for one row and column position, the
// cell box (background, grid lines, style borders, spill marks, the error
// mark and the pointer handlers) and the text the row's text layer places
// over it (absolutely placed, so that empty cells add nothing to it). A
// scrolled cell's text runs over empty neighbours; a frozen cell's stays
// in its box. Merged ranges are drawn as one box: the anchor
// is as wide as the range, covered cells on its row take no room and those
// below are cover boxes.
#include "datatable/data_table.h"
#include "datatable/render/cell_borders.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/editor_line.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/sparkline.h"

#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {
constexpr float kFilterButtonWidth = 18;
constexpr float kFilterButtonRight = 2;
constexpr float kFilterIconSize = 12;
}  // namespace

// The button at the right of a cell box spanning x .. x + width of the
// text layer.
ui::AnyElement filter_button(const FrameContext& fx, const char* funnel_id, uint64_t col, float x, float width) {
    ui::Div button = ui::div();
    button.id(ui::ElementId(funnel_id, col))
        .absolute()
        .left(ui::px(x + width - kFilterButtonRight - kFilterButtonWidth))
        .top(ui::px(0))
        .h_full()
        .w(ui::px(kFilterButtonWidth))
        .flex_row()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .capture_any_mouse_down(on_sheet<ui::MouseDownEvent>(fx.sheet, [col](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
            if (e.button != ui::MouseButton::Left) return;
            w.stop_propagation();
            t.toggle_filter_popup(col);
        }))
        .child(ui::svg().path("icons/funnel.svg").size(ui::px(kFilterIconSize)).text_color(fx.colors.accent));
    return button.into_any();
}

// The left press selects `target`, the right press opens its menu; both
// focus the grid first. One listener for both buttons: every cell in view
// carries it.
void attach_cell_presses(ui::Div& box, const FrameContext& fx, Cell target) {
    const ui::FocusHandle focus = fx.focus;
    box.on_any_mouse_down(on_sheet<ui::MouseDownEvent>(fx.sheet, [target, focus](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
        if (e.button == ui::MouseButton::Left) {
            w.focus(focus);
            t.pointer.context_menu.reset();
            t.click_cell(target.row, target.col, e.modifiers.shift, e.modifiers.control, e.click_count);
        } else if (e.button == ui::MouseButton::Right) {
            w.focus(focus);
            t.cell_context_menu(target.row, target.col, e.position.x, e.position.y);
        }
    }));
}

std::optional<ConditionalStyle> conditional_style_at(const CellContext& cx, uint64_t row, uint64_t col,
                                                     std::string_view shown) {
    if (!cx.conditional) return std::nullopt;
    return evaluate_conditional_rules(row, col, shown, *cx.conditional);
}

namespace {

using render::CellBorder;
using render::CellTextStyle;

constexpr float kFilterTextRoom = 22;
constexpr float kDimmedAlpha = 0.45f;

ui::Hsla spill_tint() { return ui::hsla(0.6f, 0.5f, 0.75f, 0.12f); }
ui::Hsla spill_outline() { return ui::hsla(0.6f, 0.65f, 0.5f, 0.85f); }
ui::Hsla search_hit() { return ui::hsla(0.167f, 1.0f, 0.5f, 0.3f); }
ui::Hsla current_search_hit() { return ui::hsla(0.083f, 1.0f, 0.5f, 0.5f); }

uint64_t cell_key(uint64_t row, uint64_t col) { return (row << 32) | (col & 0xFFFFFFFFu); }


bool inside_pivot(const CellContext& cx, uint64_t row, uint64_t col) {
    for (const EmbeddedPivot& p : cx.pivots)
        if (pivot_cell_kind(p, row, col).kind != PivotCellKind::Kind::Outside) return true;
    return false;
}

bool in_selection(const FrameContext& fx, uint64_t row, uint64_t col) {
    return fx.selection && fx.selection->row0 <= row && row <= fx.selection->row1 && fx.selection->col0 <= col &&
           col <= fx.selection->col1;
}

// The input text of a cell: its own text, else a spilled value's text.
std::string input_text(const CellContext& cx, Cell cell) {
    if (const auto t = cx.texts->find(cell); t != cx.texts->end()) return t->second;
    if (cx.spill_keys->count(cell))
        if (const auto v = cx.values->find(cell); v != cx.values->end()) return v->second.display(*cx.strings);
    return {};
}

bool is_formula(const std::string& text) { return text.size() > 1 && text.front() == '='; }


// Whether the neighbour at (row, col) stops a spreading text.
bool occupied(const CellContext& cx, uint64_t row, uint64_t col) {
    const Cell cell{row, col};
    if (const auto t = cx.texts->find(cell); t != cx.texts->end() && !t->second.empty()) return true;
    if (cx.values->count(cell)) return true;
    return cx.edit_cell == cell;
}

float measure(const FrameContext& fx, const std::string& text, const CellTextStyle& style) {
    if (fx.stats) ++fx.stats->text_measurements;
    if (!fx.text) return 0;
    ui::Font font;
    font.family = style.font_family && *style.font_family ? **style.font_family : fx.font_family;
    font.weight = style.bold ? 700 : 400;
    font.italic = style.italic;
    return fx.text->line_width(text, font, style.font_size);
}

// A covered cell of a merged range whose anchor lies on another row.
ui::AnyElement cover_box(const FrameContext& fx, const BandIds& ids, const BandRow& row, uint64_t k, uint64_t col,
                         float width, Cell anchor) {
    ui::Div box = ui::div();
    box.id(ui::ElementId(ids.cover, cell_key(row.row, k)))
        .w(ui::px(width))
        .flex_shrink_0()
        .h_full()
        .bg(fx.colors.cell_bg)
        .cursor_pointer()
        .border_color(fx.colors.grid_line);
    if (const auto range = fx.cells.format.merges->merge_at(row.row, col)) {
        if (col == range->last_col()) box.border_r(1);
        if (row.row == range->last_row()) box.border_b(1);
    }
    attach_cell_presses(box, fx, anchor);
    return box.into_any();
}

ui::AnyElement empty_box(float width) { return ui::div().w(ui::px(width)).flex_shrink_0().h_full().into_any(); }

// Where a cell's text box sits over its cell box and how wide it is.
struct TextPlacement {
    float width = 0;
    bool anchored_right = false;
    float left = 0;  // negative when a centred text reaches to the left
    bool clipped = false;
    bool keeps_right_line = true;
};

CellPair build_cell(const FrameContext& fx, const BandRow& brow, uint64_t k, float x, const BandIds& ids, bool spreads) {
    const CellContext& cx = fx.cells;
    const Colors& colors = fx.colors;
    const uint64_t r = brow.row;
    // 1. Column and width, by position.
    const uint64_t col = fx.col_at(k);
    const float w = fx.cols.width(k);
    if (fx.stats) ++fx.stats->cells;

    // 2. Covered cells of merged ranges.
    const sheetcore::MergeMap& merges = *cx.format.merges;
    // The positions this band builds: the frozen ones, or the scrolled
    // ones in view.
    const uint64_t band_first = spreads ? brow.first : 0;
    const uint64_t band_last = spreads ? brow.end : (fx.cols.frozen > 0 ? fx.cols.frozen - 1 : 0);
    if (merges.is_merged(r, col)) {
        const auto anchor = merges.anchor_of(r, col);
        if (!anchor) return {empty_box(0), nullptr, nullptr, 0};
        // A covered cell takes no room only when its anchor's box, built
        // earlier in this band on this row, covers it. With the anchor
        // scrolled out of view or in the other pane, it keeps its width as
        // a cover box, so the columns after it stay under their headers.
        const auto& vc = fx.visible_cols;
        const auto at = std::lower_bound(vc.begin(), vc.end(), anchor->second);
        const bool anchor_here = at != vc.end() && *at == anchor->second &&
                                 static_cast<uint64_t>(at - vc.begin()) >= band_first &&
                                 static_cast<uint64_t>(at - vc.begin()) < k;
        if (anchor->first == r && anchor_here) return {empty_box(0), nullptr, nullptr, 0};
        return {cover_box(fx, ids, brow, k, col, w, Cell{anchor->first, anchor->second}), nullptr, nullptr, w};
    }
    // 3. A merge anchor is as wide as the positions its range spans, within
    // its band (a frozen anchor never widens the frozen pane).
    float cw = w;
    uint64_t merge_rows = 1;
    if (const auto range = merges.merge_at(r, col)) {
        cw = 0;
        for (uint64_t i = 0; i < range->col_span && (!spreads ? k + i <= band_last : true); ++i)
            cw += fx.cols.width(k + i);
        merge_rows = range->row_span;
    }

    // Input text, flags, display text.
    const Cell cell{r, col};
    const std::string input = input_text(cx, cell);
    const bool is_cursor = fx.cursor == cell;
    const bool is_editing = cx.edit_cell == cell;
    const bool selected = in_selection(fx, r, col);
    const bool selection_fill = selected && !is_cursor;
    std::string display;
    if (!is_editing && !cx.formula_view && is_formula(input)) {
        const auto v = cx.values->find(cell);
        display = v != cx.values->end() ? v->second.display(*cx.strings) : std::string("#PENDING");
    }
    // A pivot's output cell shows the pivot's text over an empty cell.
    if (!is_editing && input.empty())
        for (const EmbeddedPivot& p : cx.pivots)
            if (auto text = pivot_cell_text(p, r, col)) {
                display = std::move(*text);
                break;
            }
    const std::string& shown = display.empty() ? input : display;
    const bool is_error = !display.empty() && display.front() == '#';

    // Text style, with conditional formatting over it.
    CellTextStyle style = render::resolve_cell_text_style(r, col, cx.format);
    if (const auto cf = conditional_style_at(cx, r, col, shown)) {
        if (cf->fill) style.fill_color = cf->fill;
        if (cf->font_color) style.font_color = cf->font_color;
        style.bold = style.bold || cf->bold;
        style.italic = style.italic || cf->italic;
    }
    // Text colour: the style's, an error spill's, the hyperlink's.
    ui::Hsla color = style.font_color ? render::to_hsla(*style.font_color) : colors.cell_text;
    const bool spill_error = input == kSpillBlocked;
    if (spill_error) color = colors.console_error;
    const bool linked = cx.links->count(cell) > 0;
    if (linked) {
        style.underline = true;
        if (!style.font_color && !spill_error && !inside_pivot(cx, r, col)) color = colors.accent;
    }
    (void)kDimmedAlpha;  // the solver's dimmed cells arrive with solver goals

    // The content text V and its format.
    std::string v = is_editing ? cx.edit_buffer : display;
    if (!is_editing && v.empty() && !(is_formula(input) && !cx.formula_view)) v = input;
    const sheetcore::SharedText code = render::resolve_cell_style(r, col, cx.format);
    const std::string_view code_text = code ? std::string_view(*code) : std::string_view("General");
    // A payload draws as a chart; one that describes none is a plain text.
    std::optional<ui::AnyElement> chart;
    if (!is_editing && is_sparkline_payload(v))
        chart = render::parse_sparkline_text(v, colors.accent, render::sparkline_negative());
    const bool sparkline = chart.has_value();
    render::CellDisplay formatted;
    if (!is_editing && !sparkline) formatted = render::format_cell_display(v, code_text);
    std::string text = is_editing ? v : sparkline ? std::string() : render::escape_line_breaks(std::move(formatted.text));
    std::optional<ui::Hsla> format_color;
    if (code_text.find('[') != std::string_view::npos) {
        const render::NumberFormatPalette palette{ui::hsla(0.36f, 0.55f, 0.5f, 1.0f), ui::hsla(0.0f, 0.65f, 0.55f, 1.0f),
                                                  colors.text_primary, colors.bg_panel, colors.accent};
        format_color = render::section_color(formatted.color, palette);
    }

    // Horizontal alignment: general is right for numbers and dates. A
    // number that does not fit right-aligned is shown from its start; one
    // that would be cut even so shows "#" across the cell, never a
    // different number.
    const bool number = !is_editing && render::is_number_or_date_text(shown);
    uint8_t align = style.align != 0 ? style.align : number ? 3 : 1;
    const float pad = 0.5f * fx.rem;
    float measured = -1;
    if (number && !text.empty() && !style.wrap_text) {
        measured = measure(fx, text, style);
        if (align == 3 && measured > std::max(cw - 2 * pad, 0.0f)) align = 1;
        if (measured > std::max(cw - pad, 0.0f)) {
            const float hash = std::max(measure(fx, "#", style), 1.0f);
            const auto n = static_cast<size_t>(std::max(1.0f, std::floor(std::max(cw - 2 * pad, 0.0f) / hash)));
            text.assign(n, '#');
            measured = static_cast<float>(n) * hash;
        }
    }

    // Where the text box sits: spread over empty neighbours or kept in.
    TextPlacement place;
    place.width = cw;
    if (!spreads) {
        place.anchored_right = false;
    } else if (cw > w) {
        place.width = cw;
    } else if (number || is_sparkline_payload(v) || style.wrap_text) {
        place.width = w;
        place.anchored_right = align == 3;
        place.clipped = true;
    } else if (!text.empty()) {
        const bool in_pivot = inside_pivot(cx, r, col);
        const uint64_t known = fx.visible_cols.size();
        float right_sum = 0, left_sum = 0;
        bool stopped = false;
        auto walk_right = [&] {
            for (uint64_t q = k + 1; q <= brow.end && q < known; ++q) {
                if (in_pivot || occupied(cx, r, fx.col_at(q))) {
                    stopped = true;
                    return;
                }
                right_sum += fx.cols.width(q);
            }
        };
        auto walk_left = [&] {
            for (uint64_t q = k; q > brow.first;) {
                --q;
                if (in_pivot || occupied(cx, r, fx.col_at(q))) {
                    stopped = true;
                    return;
                }
                left_sum += fx.cols.width(q);
            }
        };
        if (align == 3) {
            walk_left();
            place.anchored_right = true;
        } else if (align == 2) {
            walk_right();
            walk_left();
            place.left = -left_sum;
        } else {
            walk_right();
        }
        place.width = w + right_sum + left_sum;
        place.clipped = stopped;
    }
    if (spreads && place.width > w && !is_editing && !place.anchored_right && place.left == 0) {
        if (measured < 0) measured = measure(fx, text, style);
        place.keeps_right_line = measured <= std::max(w - 2 * pad, 0.0f);
    }

    // The cell box.
    const auto& sides = style.border.sides;
    ui::Div box = ui::div();
    box.id(ui::ElementId(ids.cell, cell_key(r, col)))
        .w(ui::px(cw))
        .flex_shrink_0()
        .h_full()
        .relative()
        .flex_row()
        .items_center()
        .padding_x(ui::rems(0.5f))
        .border_color(colors.grid_line);
    if (!sides[CellBorder::Bottom] && merge_rows < 2) box.border_b(1);
    if (!sides[CellBorder::Right] && place.keeps_right_line) box.border_r(1);
    const bool filter_cell = cx.filter.is_button_cell(r, col);
    if (filter_cell && cx.filter.column_active(col)) box.border(1).border_color(colors.accent);
    // Backgrounds: fill, the pivot tint (none yet), the editor, cursor and
    // selection, find hits, and the spill tint of spilled cells.
    if (style.fill_color) box.bg(render::to_hsla(*style.fill_color));
    if (is_editing) box.bg(colors.cell_bg);
    else if (is_cursor) box.bg(colors.cursor_bg);
    else if (selection_fill) box.bg(colors.selection_bg);
    if (!is_editing && cx.search_hits && cx.search_hits->count(cell))
        box.bg(cx.current_hit == cell ? current_search_hit() : search_hit());
    if (!is_editing && cx.spill_keys->count(cell)) {
        if (!is_cursor && !selected) box.bg(spill_tint());
        box.border(1).border_color(spill_outline());
    }
    if (is_error) box.child(render::corner_mark(colors.console_error));
    // Hover: error cells report their mark and still take part in drags.
    box.on_hover([sheet = fx.sheet, cell, is_error](bool hovered, ui::Window&, ui::App& app) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            if (hovered) t.drag_over_cell(cell.row, cell.col);
            if (is_error) t.hover_error_cell(hovered, cell.row, cell.col);
        });
    });
    // Shared edges are asked of the cells drawn to the left and above.
    bool left_draws = false, up_draws = false;
    if (sides[CellBorder::Left] && k > 0)
        left_draws = render::resolve_cell_border(r, fx.col_at(k - 1), cx.format).sides[CellBorder::Right] != 0;
    if (sides[CellBorder::Top] && brow.upper_row)
        up_draws = render::resolve_cell_border(*brow.upper_row, col, cx.format).sides[CellBorder::Bottom] != 0;
    // The row's height is the box's; the strips need it in px.
    render::apply_cell_borders(box, style.border, left_draws, up_draws, cw, brow.height);
    attach_cell_presses(box, fx, cell);

    // A block of several rows anchored in the band shows its text from the
    // band's block layer, over the whole block.
    if (brow.band && !brow.block_text && merge_rows >= 2 && !is_editing)
        return {box.into_any(), nullptr, filter_cell ? filter_button(fx, ids.funnel, col, x, cw) : nullptr, cw};
    // An empty cell puts nothing into the text layer.
    if (text.empty() && !sparkline && !filter_cell && !is_editing) return {box.into_any(), nullptr, nullptr, cw};

    // The text box.
    ui::Div tb = ui::div();
    tb.id(ui::ElementId(ids.text, cell_key(r, col)))
        .flex_row()
        .h_full()
        .flex_shrink_0()
        .padding_x(ui::rems(0.5f))
        .text_size(ui::px(style.font_size))
        .text_color(format_color.value_or(color));
    if (filter_cell) tb.pr(ui::px(kFilterTextRoom));
    // Unstyled cells centre their text in the row; a style's vertical
    // alignment places it.
    if (!style.styled || style.vertical_align == 1) tb.items_center();
    else if (style.vertical_align == 2) tb.items_end();
    else tb.items_start();
    if (align == 2) tb.justify_center();
    else if (align == 3) tb.justify_end();
    if (style.bold) tb.font_weight(700);
    if (style.italic) tb.italic();
    if (style.underline) tb.underline(ui::Decoration{1, std::nullopt, false});
    if (style.strikethrough) tb.strikethrough(ui::Decoration{1, std::nullopt, false});
    if (style.wrap_text) tb.whitespace_normal();
    if (style.font_family && *style.font_family) tb.font_family(**style.font_family);
    // A clipped text stops one pixel short of its box's right edge, which
    // keeps the grid line under it.
    if (place.clipped) tb.overflow_hidden().border_r(1).border_color(ui::transparent_black());
    if (is_editing) {
        EditorLine line;
        line.text = text;
        line.cursor = cx.edit_cursor;
        line.selection = cx.edit_selection;
        line.spans = cx.edit_spans;
        line.palette = colors.formula_refs;
        line.font_size = style.font_size;
        line.font = ui::Font{style.font_family && *style.font_family ? std::string(**style.font_family) : fx.editor_family,
                             static_cast<uint16_t>(style.bold ? 700 : 400), style.italic};
        line.colors = EditorColors{color,
                                   colors.formula_keyword,
                                   colors.formula_operator,
                                   colors.formula_literal,
                                   colors.selection_bg,
                                   colors.cell_text};
        line.caret_visible = cx.caret_visible;
        line.sheet = fx.sheet;
        line.focus = fx.focus;
        tb.child(render_cell_editor_line(std::move(line)));
    } else if (chart) {
        tb.child(std::move(*chart));
    } else if (!text.empty()) {
        if (style.wrap_text) {
            ui::Div inner = ui::div();
            inner.flex_1().min_w_0();
            if (align == 3) inner.text_right();
            else if (align == 2) inner.text_center();
            inner.child(std::move(text));
            tb.child(std::move(inner));
        } else {
            tb.child(std::move(text));
        }
    }
    // The editor's buffer is followed by its ghost text.
    if (is_editing && !cx.edit_ghost.empty())
        tb.child(ui::div().id("edit-ghost").flex_shrink_0().text_color(colors.formula_ghost).child(cx.edit_ghost));
    // Placed in the text layer over the cell box: a frozen cell's text as
    // wide as its box, a scrolled one as the spread decided (a right-
    // anchored box grows to the left).
    const float left = !spreads ? x : place.anchored_right ? x + cw - place.width : x + place.left;
    tb.absolute().top(ui::px(0)).left(ui::px(left)).w(ui::px(spreads ? place.width : cw));
    return {box.into_any(), tb.into_any(), filter_cell ? filter_button(fx, ids.funnel, col, x, cw) : nullptr, cw};
}

}  // namespace

CellPair render_sheet_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const BandIds& ids) {
    return build_cell(fx, row, k, x, ids, true);
}

CellPair render_sheet_frozen_cell(const FrameContext& fx, const BandRow& row, uint64_t k, float x, const BandIds& ids) {
    return build_cell(fx, row, k, x, ids, false);
}

}  // namespace datatable::grid_frame
