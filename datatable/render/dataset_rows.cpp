// The rows of a sheet with a data set: the body's rows (ids "rn", cells
// "fz" in the frozen columns and "c" in the scrolled ones) and the frozen
// band's rows above them ("frn", "fc", "fps"). Every cell is a cell box in
// the row's cell list and, when it shows something, a text box in the text
// layer over it. A cell's text comes from the sheet's texts, a spill, a
// derived column, else the data set: the body reads the window relative to
// its first row, the frozen band its own head rows, so a frozen row shows
// its record wherever the view is scrolled. Scrolled texts run over empty
// neighbours; numbers, wrapped texts, sparkline payloads and pivot cells
// never do. Insets are the data-set layout's: 0.75 rem and 3 px, and a
// right-aligned number switches to the left past W - 24.
#include "datatable/data_table.h"
#include "datatable/model/cell_texts.h"
#include "datatable/render/cell_borders.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/editor_line.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/sparkline.h"

#include "platform/ui/window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace datatable::grid_frame {

namespace {

using render::CellBorder;
using render::CellTextStyle;

constexpr float kPadRem = 0.75f;
constexpr float kPadY = 3;
// A right-aligned number wider than W - 24 is shown from its start.
constexpr float kFitMargin = 24;
constexpr float kFilterTextRoom = 22;
constexpr float kFrozenDivider = 2;

ui::Hsla search_hit() { return ui::hsla(0.167f, 1.0f, 0.5f, 0.3f); }
ui::Hsla current_search_hit() { return ui::hsla(0.083f, 1.0f, 0.5f, 0.5f); }

uint64_t cell_key(uint64_t row, uint64_t col) { return (row << 32) | (col & 0xFFFFFFFFu); }

// The band a cell is built for.
enum class Band : uint8_t { BodyFrozen, BodyScrolled, HeadFrozen, HeadScrolled };

bool head_band(Band b) { return b == Band::HeadFrozen || b == Band::HeadScrolled; }
bool scrolled_band(Band b) { return b == Band::BodyScrolled || b == Band::HeadScrolled; }

const char* box_id(Band b) {
    switch (b) {
    case Band::BodyFrozen: return "fz";
    case Band::BodyScrolled: return "c";
    case Band::HeadFrozen: return "fc";
    case Band::HeadScrolled: return "fps";
    }
    return "c";
}
const char* text_id(Band b) {
    switch (b) {
    case Band::BodyFrozen: return "fz-text";
    case Band::BodyScrolled: return "c-text";
    case Band::HeadFrozen: return "fc-text";
    case Band::HeadScrolled: return "fps-text";
    }
    return "c-text";
}

// One row of a band: its data row, display position, height, the data row
// drawn above it, and the scrolled positions in view (inclusive).
struct DsRow {
    uint64_t row = 0;
    uint64_t view_row = 0;
    float height = 20;
    std::optional<uint64_t> upper_row;
    uint64_t first = 0;
    uint64_t end = 0;
    bool has_scrolled = false;
};

// The text a data-set cell has below the sheet's own texts and spills: a
// derived column's name (row 0) or cached text, else the data set's.
std::string source_text(const CellContext& cx, uint64_t row, uint64_t col, bool head) {
    if (cx.derived) {
        if (const auto d = cx.derived->find(col); d != cx.derived->end()) {
            if (row == 0) return d->second.name;
            if (const auto t = d->second.texts.find(row); t != d->second.texts.end()) return t->second;
        }
    }
    return head ? frozen_row_text(cx.dataset.get(), row, col) : dataset_cell_text(cx.dataset.get(), row, col);
}

struct InputText {
    std::string text;
    bool own = false;  // from the sheet's texts: only those are formulas
};

InputText input_text(const CellContext& cx, Cell cell, bool head) {
    if (const auto t = cx.texts->find(cell); t != cx.texts->end()) return {t->second, true};
    if (cx.spill_keys->count(cell))
        if (const auto v = cx.values->find(cell); v != cx.values->end()) return {v->second.display(*cx.strings), false};
    return {source_text(cx, cell.row, cell.col, head), false};
}

bool is_formula(const std::string& text) { return text.size() > 1 && text.front() == '='; }

// Whether the neighbour at (row, col) stops a spreading text. An own text
// that is empty leaves the cell empty whatever the data set holds there.
bool occupied(const CellContext& cx, uint64_t row, uint64_t col, bool head) {
    const Cell cell{row, col};
    if (const auto t = cx.texts->find(cell); t != cx.texts->end()) {
        if (!t->second.empty()) return true;
    } else if (!source_text(cx, row, col, head).empty()) {
        return true;
    }
    if (cx.values->count(cell) || cx.spill_keys->count(cell)) return true;
    return cx.edit_cell == cell;
}

bool inside_pivot(const CellContext& cx, uint64_t row, uint64_t col) {
    for (const EmbeddedPivot& p : cx.pivots)
        if (pivot_cell_kind(p, row, col).kind != PivotCellKind::Kind::Outside) return true;
    return false;
}

bool in_selection(const FrameContext& fx, uint64_t row, uint64_t col) {
    return fx.selection && fx.selection->row0 <= row && row <= fx.selection->row1 && fx.selection->col0 <= col &&
           col <= fx.selection->col1;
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

// A left-aligned line shows no more of its text than fits its box: at
// least a fifth of an em per character. The rest is cut off (at a
// character boundary) before it is shaped and painted, so a long record
// costs what its visible part does.
void keep_visible_prefix(std::string& text, float box_width, float font_size) {
    const size_t keep = static_cast<size_t>(std::ceil(box_width / std::max(0.2f * font_size, 1.0f))) + 1;
    size_t at = 0, chars = 0;
    while (at < text.size() && chars < keep) {
        const auto c = static_cast<unsigned char>(text[at]);
        at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    if (at < text.size()) text.resize(at);
}

struct DsCell {
    ui::AnyElement box;
    ui::AnyElement text;    // null when the cell shows nothing
    ui::AnyElement button;  // the filter button, or null
    float width = 0;
};

// One cell of column position k, whose box starts x px into its part.
DsCell build_cell(const FrameContext& fx, const DsRow& drow, uint64_t k, float x, Band band) {
    const CellContext& cx = fx.cells;
    const Colors& colors = fx.colors;
    const uint64_t r = drow.row;
    const bool head = head_band(band);
    const bool scrolled = scrolled_band(band);
    const uint64_t col = fx.col_at(k);
    const float w = fx.cols.width(k);
    const float pad = kPadRem * fx.rem;
    if (fx.stats) ++fx.stats->cells;

    const Cell cell{r, col};
    const InputText input = input_text(cx, cell, head);
    const bool is_cursor = fx.cursor == cell;
    const bool is_editing = cx.edit_cell == cell;
    const bool selected = in_selection(fx, r, col);
    const bool formula = input.own && is_formula(input.text);
    std::string display;
    if (!is_editing && !cx.formula_view && formula) {
        const auto v = cx.values->find(cell);
        display = v != cx.values->end() ? v->second.display(*cx.strings) : std::string("#PENDING");
    }
    const bool in_pivot = inside_pivot(cx, r, col);
    if (!is_editing && input.text.empty() && in_pivot)
        for (const EmbeddedPivot& p : cx.pivots)
            if (auto text = pivot_cell_text(p, r, col)) {
                display = std::move(*text);
                break;
            }
    const std::string& shown = display.empty() ? input.text : display;
    const bool is_error = formula && !display.empty() && display.front() == '#';

    CellTextStyle style = render::resolve_cell_text_style(r, col, cx.format);
    if (const auto cf = conditional_style_at(cx, r, col, shown)) {
        if (cf->fill) style.fill_color = cf->fill;
        if (cf->font_color) style.font_color = cf->font_color;
        style.bold = style.bold || cf->bold;
        style.italic = style.italic || cf->italic;
    }
    ui::Hsla color = style.font_color ? render::to_hsla(*style.font_color) : colors.cell_text;
    if (cx.links->count(cell)) {
        style.underline = true;
        if (!style.font_color && !in_pivot) color = colors.accent;
    }

    // The content text V and its format.
    std::string v = is_editing ? cx.edit_buffer : display;
    if (!is_editing && v.empty() && !(formula && !cx.formula_view)) v = input.text;
    const bool payload = !is_editing && is_sparkline_payload(v);
    std::optional<ui::AnyElement> chart;
    if (payload) chart = render::parse_sparkline_text(v, colors.accent, render::sparkline_negative());
    const sheetcore::SharedText code = render::resolve_cell_style(r, col, cx.format);
    const std::string_view code_text = code ? std::string_view(*code) : std::string_view("General");
    render::CellDisplay formatted;
    if (!is_editing && !chart) formatted = render::format_cell_display(v, code_text);
    std::string text = is_editing ? v : chart ? std::string() : render::escape_line_breaks(std::move(formatted.text));
    std::optional<ui::Hsla> format_color;
    if (code_text.find('[') != std::string_view::npos) {
        const render::NumberFormatPalette palette{ui::hsla(0.36f, 0.55f, 0.5f, 1.0f), ui::hsla(0.0f, 0.65f, 0.55f, 1.0f),
                                                  colors.text_primary, colors.bg_panel, colors.accent};
        format_color = render::section_color(formatted.color, palette);
    }

    // Alignment: general puts numbers and dates right; one that does not
    // fit goes left, and one cut even so shows "#" across the cell.
    const bool number = !is_editing && render::is_number_or_date_text(shown);
    uint8_t align = style.align != 0 ? style.align : number ? 3 : 1;
    float measured = -1;
    if (number && !text.empty() && !style.wrap_text) {
        measured = measure(fx, text, style);
        if (align == 3 && measured > std::max(w - kFitMargin, 0.0f)) align = 1;
        if (measured > std::max(w - pad, 0.0f)) {
            const float hash = std::max(measure(fx, "#", style), 1.0f);
            const auto n = static_cast<size_t>(std::max(1.0f, std::floor(std::max(w - 2 * pad, 0.0f) / hash)));
            text.assign(n, '#');
            measured = static_cast<float>(n) * hash;
        }
    }

    // The text box: W wide, or spread over empty neighbours.
    float box_width = w, left_ext = 0;
    bool anchored_right = false, clipped = false, keeps_right_line = true;
    if (scrolled) {
        const bool no_walk = number || style.wrap_text || payload || (head && is_editing) || (!head && in_pivot);
        if (no_walk) {
            anchored_right = align == 3;
            clipped = true;
        } else if (!text.empty()) {
            const uint64_t known = fx.visible_cols.size();
            float right_sum = 0;
            bool stopped = false;
            auto walk_right = [&] {
                for (uint64_t q = k + 1; q <= drow.end && q < known; ++q) {
                    if (in_pivot || occupied(cx, r, fx.col_at(q), head)) {
                        stopped = true;
                        return;
                    }
                    right_sum += fx.cols.width(q);
                }
            };
            auto walk_left = [&] {
                for (uint64_t q = k; q > drow.first;) {
                    --q;
                    if (in_pivot || occupied(cx, r, fx.col_at(q), head)) {
                        stopped = true;
                        return;
                    }
                    left_ext += fx.cols.width(q);
                }
            };
            if (align == 3) {
                walk_left();
                anchored_right = true;
            } else if (align == 2) {
                walk_right();
                walk_left();
            } else {
                walk_right();
            }
            box_width = w + right_sum + left_ext;
            clipped = stopped;
        }
        if (box_width > w && !is_editing && !anchored_right && left_ext == 0) {
            if (measured < 0) measured = measure(fx, text, style);
            keeps_right_line = measured <= std::max(w - kFitMargin, 0.0f);
        }
    }

    // The cell box.
    const auto& sides = style.border.sides;
    ui::Div box = ui::div();
    box.id(ui::ElementId(box_id(band), cell_key(r, col)))
        .w(ui::px(w))
        .flex_shrink_0()
        .h_full()
        .relative()
        .flex_row()
        .items_center()
        .padding_x(ui::rems(kPadRem))
        .padding_y(ui::px(kPadY))
        .border_color(colors.grid_line);
    // Inside a merged range of several rows the frozen band leaves the
    // bottom line out but for the range's last row.
    bool bottom_line = !sides[CellBorder::Bottom];
    if (head && bottom_line)
        if (const auto m = cx.format.merges->merge_at(r, col); m && m->row_span >= 2 && r != m->last_row())
            bottom_line = false;
    if (bottom_line) box.border_b(1);
    if (!sides[CellBorder::Right] && keeps_right_line) box.border_r(1);
    // The header row carries its buttons in the scrolled columns, also when
    // it is frozen (a frozen header row would otherwise lose its filters).
    const bool filter_cell = scrolled && cx.filter.is_button_cell(r, col);
    if (filter_cell && cx.filter.column_active(col)) box.border(1).border_color(colors.accent);
    if (style.fill_color) box.bg(render::to_hsla(*style.fill_color));
    if (is_editing) box.bg(colors.cell_bg);
    else if (is_cursor) box.bg(colors.cursor_bg);
    else if (selected) box.bg(colors.selection_bg);
    if (!is_editing && cx.search_hits && cx.search_hits->count(cell))
        box.bg(cx.current_hit == cell ? current_search_hit() : search_hit());
    if (is_error) box.child(render::corner_mark(colors.console_error));
    // Error cells report their mark and still take part in drags.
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
    if (sides[CellBorder::Top] && drow.upper_row)
        up_draws = render::resolve_cell_border(*drow.upper_row, col, cx.format).sides[CellBorder::Bottom] != 0;
    render::apply_cell_borders(box, style.border, left_draws, up_draws, w, drow.height);
    attach_cell_presses(box, fx, cell);

    ui::AnyElement button = filter_cell ? filter_button(fx, "funnel", col, x, w) : nullptr;
    if (text.empty() && !chart && !is_editing) return {box.into_any(), nullptr, std::move(button), w};

    ui::Div tb = ui::div();
    tb.id(ui::ElementId(text_id(band), cell_key(r, col)))
        .flex_row()
        .h_full()
        .flex_shrink_0()
        .padding_x(ui::rems(kPadRem))
        .padding_y(ui::px(kPadY))
        .text_size(ui::px(style.font_size))
        .text_color(format_color.value_or(color));
    if (filter_cell) tb.pr(ui::px(kFilterTextRoom));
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
    if (clipped) tb.overflow_hidden().border_r(1).border_color(ui::transparent_black());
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
        if (!cx.edit_ghost.empty())
            tb.child(ui::div().id("edit-ghost").flex_shrink_0().text_color(colors.formula_ghost).child(cx.edit_ghost));
    } else if (chart) {
        tb.child(std::move(*chart));
    } else if (style.wrap_text) {
        ui::Div inner = ui::div();
        inner.flex_1().min_w_0();
        if (align == 3) inner.text_right();
        else if (align == 2) inner.text_center();
        inner.child(std::move(text));
        tb.child(std::move(inner));
    } else {
        if (align == 1) keep_visible_prefix(text, box_width, style.font_size);
        tb.child(std::move(text));
    }
    const float left = anchored_right ? x + w - box_width : x - left_ext;
    tb.absolute().top(ui::px(0)).left(ui::px(left)).w(ui::px(box_width));
    return {box.into_any(), tb.into_any(), std::move(button), w};
}

float row_height_of(const SheetView& v, uint64_t row) {
    const auto h = v.row_heights.find(row);
    return h != v.row_heights.end() ? h->second : v.row_height;
}

void add_cell(ui::Div& boxes, ui::Div& texts, DsCell& c) {
    boxes.child(std::move(c.box));
    if (c.text) texts.child(std::move(c.text));
    if (c.button) texts.child(std::move(c.button));
}

// A row of either band: header, frozen part (clipped at its right edge)
// and scrolled part shifted by the scroll remainder, each a list of cell
// boxes under a text layer.
ui::AnyElement dataset_row(const FrameContext& fx, const SheetView& v, uint64_t view_row, bool head) {
    const auto started = std::chrono::steady_clock::now();
    const Colors& c = fx.colors;
    DsRow drow;
    drow.view_row = view_row;
    drow.row = data_row_at(v, view_row);
    drow.height = row_height_of(v, drow.row);
    if (view_row > 0) drow.upper_row = data_row_at(v, view_row - 1);
    const uint64_t count = std::max<uint64_t>(fx.cols.count(), 1);
    const uint64_t end = std::min(count - 1, fx.span.last);
    drow.first = fx.span.first;
    drow.end = end;
    drow.has_scrolled = fx.span.first <= end && fx.span.first < fx.cols.count();
    const bool selected =
        fx.whole_rows_selected && fx.selection && fx.selection->row0 <= drow.row && drow.row <= fx.selection->row1;

    ui::Div row = ui::div();
    row.relative().flex_row().h(ui::px(drow.height)).flex_shrink_0().overflow_hidden().whitespace_nowrap();
    if (selected) row.bg(c.selection_bg);
    else if (view_row % 2 == 1) row.bg(c.cell_alt_bg);
    row.child(row_header(fx, head, view_row, drow.row, selected, kPadRem));

    const uint64_t frozen = std::min<uint64_t>(fx.cols.frozen, fx.visible_cols.size());
    if (frozen > 0) {
        ui::Div boxes = ui::div(), texts = ui::div();
        boxes.flex_row().h_full();
        texts.absolute().top(ui::px(0)).left(ui::px(0)).size_full();
        float x = 0;
        for (uint64_t p = 0; p < frozen; ++p) {
            DsCell cell = build_cell(fx, drow, p, x, head ? Band::HeadFrozen : Band::BodyFrozen);
            add_cell(boxes, texts, cell);
            x += cell.width;
        }
        row.child(ui::div()
                      .relative()
                      .flex_shrink_0()
                      .h_full()
                      .overflow_hidden()
                      .border_r(kFrozenDivider)
                      .border_color(head ? c.header_border : c.grid_line)
                      .child(std::move(boxes))
                      .child(std::move(texts)));
    }
    ui::Div boxes = ui::div(), texts = ui::div();
    boxes.flex_row().h_full().ml(ui::px(-fx.span.first_offset));
    texts.absolute().top(ui::px(0)).left(ui::px(0)).size_full().ml(ui::px(-fx.span.first_offset));
    if (drow.has_scrolled) {
        float x = 0;
        for (uint64_t p = fx.span.first; p <= end; ++p) {
            DsCell cell = build_cell(fx, drow, p, x, head ? Band::HeadScrolled : Band::BodyScrolled);
            add_cell(boxes, texts, cell);
            x += cell.width;
        }
    }
    row.child(ui::div().flex_1().min_w_0().overflow_hidden().child(
        ui::div().relative().h_full().child(std::move(boxes)).child(std::move(texts))));
    if (fx.stats)
        fx.stats->row_build_ns += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    return row.into_any();
}

}  // namespace

ui::AnyElement render_frozen_row(const FrameContext& fx, const SheetView& view, uint64_t view_row) {
    return dataset_row(fx, view, view_row, true);
}

ui::AnyElement render_dataset_row(const FrameContext& fx, const SheetView& view, uint64_t list_index) {
    return dataset_row(fx, view, list_index + fx.frozen_rows, false);
}

}  // namespace datatable::grid_frame
