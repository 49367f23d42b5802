// The one cell builder of both row layouts (see cell_builder.h), and the
// row every band lays its cells out in: header, frozen and scrolled parts.
#include "datatable/render/cell_builder.h"

#include "datatable/data_table.h"
#include "datatable/editing/editor_text.h"
#include "datatable/render/cell_borders.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/editor_line.h"
#include "datatable/render/sparkline.h"
#include "datatable/render/text_measure.h"

#include "platform/ui/window.h"
#include "sheetcore/vertical_align.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace datatable::grid_frame {

namespace {

using render::CellBorder;
using render::CellTextStyle;

constexpr float kSheetPadRem = 0.5f;
constexpr float kDataSetPadRem = 0.75f;
constexpr float kDataSetPadY = 3;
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

// A data bar's inset from the cell's top and bottom lines, in px.
constexpr float kDataBarInset = 2;
// The alpha a gradient bar fades to at its far end, and the strips it is
// painted in.
constexpr float kDataBarFadeAlpha = 0.15f;
constexpr int kDataBarStrips = 16;

// The data bar of a conditional rule: from the cell's left edge over the
// bar's share of the cell's width, behind the text. A gradient bar fades
// from the rule's colour towards its far end.
ui::AnyElement data_bar(ui::ElementId id, const ConditionalStyle& cf, float cell_width, float row_height) {
    const float width = std::clamp(cf.bar_fraction, 0.0f, 1.0f) * cell_width;
    const float height = std::max(row_height - 2 * kDataBarInset, 0.0f);
    const ui::Hsla color = render::to_hsla(cf.bar_color);
    ui::Div bar = ui::div();
    bar.id(std::move(id)).absolute().left(ui::px(0)).top(ui::px(kDataBarInset)).w(ui::px(width)).h(ui::px(height));
    if (!cf.bar_gradient) return bar.bg(color).into_any();
    bar.child(ui::canvas([color](const ui::Bounds& b, ui::Painter& p) {
                  const float strip = b.width() / kDataBarStrips;
                  for (int i = 0; i < kDataBarStrips; ++i) {
                      const float t = static_cast<float>(i) / (kDataBarStrips - 1);
                      const float x = b.left() + strip * static_cast<float>(i);
                      ui::Path path;
                      // Each strip reaches half a pixel under the next, so
                      // that no seam shows between them.
                      const float right = std::min(x + strip + 0.5f, b.right());
                      path.move_to({x, b.top()})
                          .line_to({right, b.top()})
                          .line_to({right, b.bottom()})
                          .line_to({x, b.bottom()})
                          .close();
                      p.fill_path(path, color.opacity(1.0f - t * (1.0f - kDataBarFadeAlpha)));
                  }
              })
                  .absolute()
                  .top(ui::px(0))
                  .left(ui::px(0))
                  .w(ui::percent(100))
                  .h(ui::percent(100))
                  .into_any());
    return bar.into_any();
}

// A conditional icon's side and its inset from the cell's left edge, px;
// a cell with an icon starts its text past it.
constexpr float kIconSide = 12;
constexpr float kIconInset = 3;
constexpr float kIconRoom = kIconSide + kIconInset;

ui::Hsla icon_red() { return ui::hsla(0.0f, 0.75f, 0.5f, 1.0f); }
ui::Hsla icon_amber() { return ui::hsla(0.12f, 0.9f, 0.5f, 1.0f); }
ui::Hsla icon_green() { return ui::hsla(0.33f, 0.6f, 0.4f, 1.0f); }

// The icon of an icon set rule at the cell's left, centred in the row: an
// arrow down, across or up (red, amber, green), a traffic light of those
// colours, or a rating of four bars of rising height of which the icon's
// number are filled.
ui::AnyElement conditional_icon_element(ui::ElementId id, IconSetKind set, uint8_t icon, float row_height) {
    const ui::Hsla three[] = {icon_red(), icon_amber(), icon_green()};
    const ui::Hsla color = three[std::min<uint8_t>(icon, 2)];
    const float top = std::max((row_height - kIconSide) / 2, 0.0f);
    if (set == IconSetKind::ThreeTrafficLights)
        return ui::div()
            .id(std::move(id))
            .absolute()
            .left(ui::px(kIconInset))
            .top(ui::px(top))
            .w(ui::px(kIconSide))
            .h(ui::px(kIconSide))
            .rounded(kIconSide / 2)
            .bg(color)
            .into_any();
    return ui::canvas([set, icon, color](const ui::Bounds& b, ui::Painter& p) {
               const float l = b.left(), t = b.top(), r = b.right(), bottom = b.bottom();
               const float cx = (l + r) / 2, cy = (t + bottom) / 2;
               ui::Path path;
               if (set == IconSetKind::FiveRating) {
                   const ui::Hsla filled = icon_green();
                   const ui::Hsla empty = ui::hsla(0.0f, 0.0f, 0.75f, 1.0f);
                   const float bar = b.width() / 4;
                   for (int i = 0; i < 4; ++i) {
                       const float x = l + bar * static_cast<float>(i);
                       const float h = b.height() * static_cast<float>(i + 1) / 4;
                       ui::Path one;
                       one.move_to({x + 0.5f, bottom - h})
                           .line_to({x + bar - 0.5f, bottom - h})
                           .line_to({x + bar - 0.5f, bottom})
                           .line_to({x + 0.5f, bottom})
                           .close();
                       p.fill_path(one, i < icon ? filled : empty);
                   }
                   return;
               }
               if (icon == 0) path.move_to({l, t}).line_to({r, t}).line_to({cx, bottom}).close();
               else if (icon == 1) path.move_to({l, t}).line_to({r, cy}).line_to({l, bottom}).close();
               else path.move_to({cx, t}).line_to({r, bottom}).line_to({l, bottom}).close();
               p.fill_path(path, color);
           })
        .id(std::move(id))
        .absolute()
        .left(ui::px(kIconInset))
        .top(ui::px(top))
        .w(ui::px(kIconSide))
        .h(ui::px(kIconSide))
        .into_any();
}

bool cell_builder_is_formula(const std::string& text) { return text.size() > 1 && text.front() == '='; }

// The font a cell's text is shaped in.
ui::Font cell_text_font(const FrameContext& fx, const CellTextStyle& style) {
    ui::Font font;
    font.family = style.font_family && *style.font_family ? **style.font_family : fx.font_family;
    font.weight = style.bold ? 700 : 400;
    font.italic = style.italic;
    return font;
}

float measure(const FrameContext& fx, const std::string& text, const CellTextStyle& style) {
    if (fx.stats) ++fx.stats->text_measurements;
    if (!fx.text) return 0;
    return fx.text->line_width(text, cell_text_font(fx, style), style.font_size);
}

// A number under the General format that is too wide for its column, with
// as many of its decimals as fit, rounded (0.333333 for 1/3 in a narrow
// column); none when it has no decimals to give up, or when every
// significant digit would go (0.0000123 never shows as 0).
std::optional<std::string> general_number_to_fit(const std::string& typed, float measured, float room,
                                                 const std::function<float(const std::string&)>& width) {
    // Blanks round it and a leading "+" go with the decimals: "  +2.71828"
    // reads as 2.71828.
    std::string_view text = typed;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
    const size_t point = text.find('.');
    if (point == std::string::npos || text.find_first_of("eE") != std::string::npos) return std::nullopt;
    double x = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) return std::nullopt;
    // Digits are about equally wide: the first try drops as many as the
    // excess takes, then one more or one fewer at a time, so a frame of long
    // numbers measures each a few times, not once per decimal.
    const auto rounded = [&](size_t decimals) {
        std::string shorter = fmt::format("{:.{}f}", x, decimals);
        if (shorter.find('.') != std::string::npos) {
            while (shorter.back() == '0') shorter.pop_back();
            if (shorter.back() == '.') shorter.pop_back();
        }
        return shorter;
    };
    const auto zero = [](const std::string& t) { return t == "0" || t == "-0"; };
    const size_t decimals_now = text.size() - point - 1;
    if (decimals_now == 0) return std::nullopt;
    const float per_char = measured / static_cast<float>(text.size());
    const size_t excess = per_char > 0 ? static_cast<size_t>(std::ceil((measured - room) / per_char)) : 1;
    size_t d = decimals_now > excess ? decimals_now - excess : 0;
    std::string best = rounded(d);
    // A guess that rounds a tiny number to 0 looks further right for its
    // first significant digit.
    while (zero(best) && d + 1 < decimals_now) best = rounded(++d);
    if (zero(best)) return std::nullopt;
    if (width(best) <= room) {
        for (size_t more = d + 1; more < decimals_now; ++more) {
            std::string wider = rounded(more);
            if (width(wider) > room) break;
            best = std::move(wider);
        }
        return best;
    }
    while (d-- > 0) {
        std::string shorter = rounded(d);
        if (zero(shorter)) return std::nullopt;
        if (width(shorter) <= room) return shorter;
    }
    return std::nullopt;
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

std::atomic<bool> g_cut_to_box{true};

// The byte length and code point of the UTF-8 character at `at`.
std::pair<size_t, char32_t> decode_at(const std::string& text, size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (at + len > text.size()) return {text.size() - at, 0xFFFD};
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return {len, cp};
}

// A left-aligned text its box clips is shaped and painted only as far as
// it can show: its characters up to the first word break past the box's
// width and three ems more, by the font's own advances, and only when that
// prefix shaped is still an em and more wider than the box (kerning never
// takes back what the slack gives). Glyphs are placed by their own
// neighbours, so those the box shows are the full text's. Texts of other
// scripts (marks, joining, shaping over whole words) keep the whole line.
void keep_prefix_shown_in_box(const FrameContext& fx, std::string& text, const ui::Font& font, float font_size,
                              float box_width) {
    if (!fx.text || !g_cut_to_box.load(std::memory_order_relaxed)) return;
    constexpr size_t kWordReach = 24;
    ui::TextSystem& ts = *fx.text;
    const uint32_t id = ts.font_id(font);
    const float upem = ts.units_per_em(id);
    if (!(upem > 0)) return;
    const float scale = font_size / upem;
    const float reach = box_width + 3 * font_size;
    float advance = 0;
    size_t at = 0, past = 0;
    while (at < text.size()) {
        const auto [len, cp] = decode_at(text, at);
        if (cp < 0x20 || cp == 0x7F || cp >= 0x0300) return;
        if (advance >= reach) {
            if (cp == ' ') break;
            if (++past > kWordReach) break;
        }
        const auto glyph = ts.glyph_for_char(id, cp);
        if (!glyph) return;
        const auto a = ts.glyph_advance(id, *glyph);
        if (!a) return;
        advance += *a * scale;
        at += len;
    }
    if (at >= text.size()) return;
    std::string cut = text.substr(0, at);
    if (!(ts.line_width(cut, font, font_size) >= box_width + font_size)) return;
    text = std::move(cut);
}

// A box in a row is as wide as its column, also a column narrower than
// the box's padding and side lines: those give way (the padding first, in
// proportion, then the lines), so that the columns after it stay under
// their headers, a press lands on the cell painted under it and a text
// shows nowhere but over its cell. A box they fit keeps them as they are.
void keep_box_width(ui::Div& box, float width, float rem) {
    ui::Style& s = box.style_target();
    float& left_line = s.border_widths.left;
    float& right_line = s.border_widths.right;
    const float left_pad = s.padding.left.resolve(rem, std::nullopt).value_or(0.0f);
    const float right_pad = s.padding.right.resolve(rem, std::nullopt).value_or(0.0f);
    if (left_pad + right_pad + left_line + right_line <= width) return;
    if (left_line + right_line > width) left_line = 0;
    if (right_line > width) right_line = 0;
    const float room = std::max(0.0f, width - left_line - right_line);
    const float scale = left_pad + right_pad > room ? room / (left_pad + right_pad) : 1.0f;
    s.padding.left = ui::px(left_pad * scale);
    s.padding.right = ui::px(right_pad * scale);
}

// The background a merged range's anchor shows, as its own box takes it:
// its fill, under the cursor's or the selection's unless it is edited.
ui::Hsla anchor_background(const FrameContext& fx, Cell anchor) {
    const CellContext& cx = fx.cells;
    if (cx.edit_cell == anchor) return fx.colors.cell_bg;
    if (fx.cursor == anchor) return fx.colors.cursor_bg;
    if (in_selection(fx, anchor.row, anchor.col)) return fx.colors.selection_bg;
    const CellTextStyle style = render::resolve_cell_text_style(anchor.row, anchor.col, cx.format);
    return style.fill_color ? render::to_hsla(*style.fill_color) : fx.colors.cell_bg;
}

// A covered cell of a merged range whose anchor's box does not cover it:
// on another row (a block the overlay draws), or on this row in the other
// pane or scrolled out of view, where it shows the anchor's background so
// that the range's fill runs on across the frozen divider and the view's
// edge.
ui::AnyElement cover_box(const FrameContext& fx, const BandIds& ids, const BandRow& row, uint64_t k, uint64_t col,
                         float width, Cell anchor) {
    const ui::Hsla bg = anchor.row == row.row ? anchor_background(fx, anchor) : fx.colors.cell_bg;
    ui::Div box = ui::div();
    box.id(ui::ElementId(ids.cover, cell_key(row.row, k)))
        .w(ui::px(width))
        .flex_shrink_0()
        .h_full()
        .bg(bg)
        .cursor_pointer()
        .border_color(fx.colors.grid_line);
    if (const auto range = fx.cells.format.merges->merge_at(row.row, col)) {
        if (col == range->last_col()) box.border_r(1);
        if (row.row == range->last_row()) box.border_b(1);
    }
    attach_cell_presses(box, fx, anchor);
    keep_box_width(box, width, fx.rem);
    return box.into_any();
}

ui::AnyElement empty_box(float width) { return ui::div().w(ui::px(width)).flex_shrink_0().h_full().into_any(); }

// A plain sheet's merged ranges: a covered cell is nothing (its anchor's
// box covers it) or a cover box; an anchor is as wide as the positions
// its range spans within its band (a frozen anchor never widens the
// frozen pane), `cw` and `merge_rows` say how wide and how tall.
std::optional<CellPair> merged_cell(const FrameContext& fx, const BandRow& brow, uint64_t k, uint64_t col, float w,
                                    const CellBand& band, float& cw, uint64_t& merge_rows) {
    const sheetcore::MergeMap& merges = *fx.cells.format.merges;
    const uint64_t r = brow.row;
    // The positions this band builds: the frozen ones, or the scrolled
    // ones in view.
    const uint64_t band_first = band.spreads ? brow.first : 0;
    const uint64_t band_last = band.spreads ? brow.end : (fx.cols.frozen > 0 ? fx.cols.frozen - 1 : 0);
    if (merges.is_merged(r, col)) {
        const auto anchor = merges.anchor_of(r, col);
        if (!anchor) return CellPair{empty_box(0), nullptr, nullptr, 0};
        // A covered cell takes no room only when its anchor's box, built
        // earlier in this band on this row, covers it. With the anchor
        // scrolled out of view or in the other pane, it keeps its width as
        // a cover box, so the columns after it stay under their headers.
        const auto& vc = fx.visible_cols;
        const auto at = std::lower_bound(vc.begin(), vc.end(), anchor->second);
        const bool anchor_here = at != vc.end() && *at == anchor->second &&
                                 static_cast<uint64_t>(at - vc.begin()) >= band_first &&
                                 static_cast<uint64_t>(at - vc.begin()) < k;
        if (anchor->first == r && anchor_here) return CellPair{empty_box(0), nullptr, nullptr, 0};
        return CellPair{cover_box(fx, *band.ids, brow, k, col, w, Cell{anchor->first, anchor->second}), nullptr,
                        nullptr, w};
    }
    if (const auto range = merges.merge_at(r, col)) {
        // The shown positions of the range's columns: a hidden column inside
        // it takes no room, and the column after the range is not the range's.
        cw = 0;
        for (uint64_t q = k, n = 0; n < range->col_span && (band.spreads || q <= band_last); ++q, ++n) {
            if (fx.col_at(q) > range->last_col()) break;
            cw += fx.cols.width(q);
        }
        merge_rows = range->row_span;
    }
    return std::nullopt;
}

// Where a cell's text box sits over its cell box and how wide it is.
struct TextPlacement {
    float width = 0;
    bool anchored_right = false;
    float left = 0;  // negative when a text reaches to the left
    bool clipped = false;
    bool keeps_right_line = true;
};

}  // namespace

void set_text_cut_to_box(bool on) { g_cut_to_box = on; }

CellPair build_band_cell(const FrameContext& fx, const BandRow& brow, uint64_t k, float x, const CellBand& band) {
    const CellContext& cx = fx.cells;
    const Colors& colors = fx.colors;
    const BandIds& ids = *band.ids;
    const bool dataset = band.layout == CellLayout::DataSet;
    const uint64_t r = brow.row;
    // 1. Column and width, by position.
    const uint64_t col = fx.col_at(k);
    const float w = fx.cols.width(k);
    if (fx.stats) ++fx.stats->cells;

    // 2. Merged ranges, which a data set's bands do not draw as one box.
    float cw = w;
    uint64_t merge_rows = 1;
    if (!dataset)
        if (auto merged = merged_cell(fx, brow, k, col, w, band, cw, merge_rows)) return std::move(*merged);

    // 3. Input text, flags, display text.
    const Cell cell{r, col};
    const CellInput input = band.input(cx, cell, band.head);
    const bool is_cursor = fx.cursor == cell;
    const bool is_editing = cx.edit_cell == cell;
    const bool selected = in_selection(fx, r, col);
    const bool formula = input.own && cell_builder_is_formula(input.text);
    std::string display;
    const sheetcore::Value* formula_value = nullptr;
    if (!is_editing && !cx.formula_view && formula) {
        // A formula without its value yet is being calculated, unless it is
        // an array formula whose block was cleared: that one shows nothing.
        const auto v = cx.values->find(cell);
        if (v != cx.values->end()) formula_value = &v->second;
        if (v != cx.values->end()) display = v->second.display(*cx.strings);
        else if (!cx.cleared_blocks.count(cell)) display = "#PENDING";
    }
    // A pivot's output cell shows the pivot's text over an empty cell.
    const bool in_pivot = inside_pivot(cx, r, col);
    const EmbeddedPivot* drawn_pivot = nullptr;
    if (!is_editing && input.text.empty() && in_pivot)
        for (const EmbeddedPivot& p : cx.pivots)
            if (auto text = pivot_cell_text(p, r, col)) {
                display = std::move(*text);
                drawn_pivot = &p;
                break;
            }
    const std::string& shown = display.empty() ? input.text : display;
    // A data set's bands mark formulas' errors only; a plain sheet marks a
    // pivot text's too.
    const bool is_error = (formula || !dataset) && !display.empty() && display.front() == '#';

    // 4. Text style, with conditional formatting over it. A merged anchor's
    // box is the whole range's, and so is its border.
    CellTextStyle style = render::resolve_cell_text_style(r, col, cx.format);
    if (!dataset)
        if (const auto m = cx.format.merges->merge_at(r, col);
            m && m->row == r && m->col == col && (m->row_span > 1 || m->col_span > 1))
            style.border = render::resolve_merged_border(*m, cx.format);
    const std::optional<ConditionalStyle> cf = conditional_style_at(cx, r, col, shown);
    if (cf) {
        if (cf->fill) style.fill_color = cf->fill;
        if (cf->font_color) style.font_color = cf->font_color;
        style.bold = style.bold || cf->bold;
        style.italic = style.italic || cf->italic;
    }
    // Text colour: the style's, an error spill's, the hyperlink's.
    ui::Hsla color = style.font_color ? render::to_hsla(*style.font_color) : colors.cell_text;
    const bool spill_error = !dataset && input.text == kSpillBlocked;
    if (spill_error) color = colors.console_error;
    if (cx.links->count(cell)) {
        style.underline = true;
        if (!style.font_color && !spill_error && !in_pivot) color = colors.accent;
    }
    // A value that waits for an unsolved solver goal is drawn faint.
    const bool dimmed = !is_editing && cx.dimmed && cx.dimmed->count(cell);

    // 5. The content text V and its format. A payload draws as a chart;
    // one that describes none is a plain text.
    const sheetcore::SharedText code = render::resolve_cell_style(r, col, cx.format);
    const std::string_view code_text = code ? std::string_view(*code) : std::string_view("General");
    std::string v = is_editing ? cx.edit_buffer : display;
    // A formula's number under a code of its own is formatted from its
    // full value, not from the twelve digits General shows.
    if (!is_editing && formula_value && !drawn_pivot) v = render::value_text_for_code(*formula_value, cx.strings->texts(), code_text);
    if (!is_editing && v.empty() && !(formula && !cx.formula_view)) v = input.text;
    const bool payload = is_sparkline_payload(v);
    std::optional<ui::AnyElement> chart;
    if (!is_editing && payload) chart = render::parse_sparkline_text(v, colors.accent, render::sparkline_negative());
    render::CellDisplay formatted;
    if (!is_editing && !chart)
        formatted = render::format_cell_display(
            drawn_pivot ? pivot_cell_formatted_input(*drawn_pivot, r, col, code_text, v) : v, code_text);
    std::string text = is_editing ? v : chart ? std::string() : render::escape_line_breaks(std::move(formatted.text));
    // A data bar drawn without its value leaves the cell to the bar.
    if (!is_editing && cf && cf->bar_show_value == false) text.clear();
    std::optional<ui::Hsla> format_color;
    if (code_text.find('[') != std::string_view::npos) {
        const render::NumberFormatPalette palette{ui::hsla(0.36f, 0.55f, 0.5f, 1.0f), ui::hsla(0.0f, 0.65f, 0.55f, 1.0f),
                                                  colors.text_primary, colors.bg_panel, colors.accent};
        format_color = render::section_color(formatted.color, palette);
    }

    // 6. Horizontal alignment: general is right for numbers and dates. A
    // General number too wide for its column gives up decimals, rounded,
    // until it fits. A number that does not fit right-aligned even so is
    // shown from its start; one that would be cut even so shows "#" across
    // the cell, never a different number.
    const bool number = !is_editing && render::is_number_or_date_text(shown);
    // A number or a date is one line also in a cell that wraps its text:
    // broken over lines its digits would read as other numbers, and its
    // first line would stand above the row. It fits, turns or shows "#" as
    // in any other cell.
    const bool wraps = style.wrap_text && !number;
    // A conditional icon and a filter button take their room from the text,
    // which must fit beside them.
    const bool filter_cell = (!dataset || band.spreads) && cx.filter.is_button_cell(r, col);
    const bool icon = !is_editing && cf && cf->icon_set;
    // Justified text lines up with the cell's start, as a line of it does
    // in a workbook.
    uint8_t align = style.align == 4 ? 1 : style.align != 0 ? style.align : number ? 3 : 1;
    const float pad_rem = dataset ? kDataSetPadRem : kSheetPadRem;
    const float pad = pad_rem * fx.rem;
    // In a data set's bands a right-aligned number wider than W - 24 is shown
    // from its start; a plain sheet's margin is its two insets.
    const float fit_margin = dataset ? render::kDataSetNumberMargin : 2 * pad;
    float measured = -1;
    if (number && !text.empty()) {
        measured = measure(fx, text, style);
        const float inner = cw - (icon ? kIconRoom : 0.0f) - (filter_cell ? kFilterTextRoom - pad : 0.0f);
        const float room = std::max(inner - (align == 3 ? fit_margin : pad), 0.0f);
        if (measured > room && code_text == "General")
            if (auto shorter = general_number_to_fit(
                    text, measured, room, [&](const std::string& t) { return measure(fx, t, style); })) {
                text = std::move(*shorter);
                measured = measure(fx, text, style);
            }
        if (align == 3 && measured > std::max(inner - fit_margin, 0.0f)) align = 1;
        if (measured > std::max(inner - pad, 0.0f)) {
            const float hash = std::max(measure(fx, "#", style), 1.0f);
            const auto n = static_cast<size_t>(std::max(1.0f, std::floor(std::max(inner - 2 * pad, 0.0f) / hash)));
            text.assign(n, '#');
            measured = static_cast<float>(n) * hash;
        }
    }

    // 7. Where the text box sits: spread over empty neighbours or kept in
    // (a merged anchor is as wide as its range already). Numbers, wrapped
    // texts and payloads stay in; in a data set's bands so do the frozen
    // band's editor and the body's pivot cells.
    TextPlacement place;
    place.width = cw;
    if (band.spreads && cw <= w) {
        bool stays = number || style.wrap_text || (payload && !(dataset && is_editing));
        if (dataset) stays = stays || (band.head ? is_editing : in_pivot);
        if (stays) {
            place.anchored_right = align == 3;
            place.clipped = true;
        } else if (!text.empty()) {
            const uint64_t known = fx.visible_cols.size();
            float right_sum = 0, left_sum = 0;
            bool stopped = false;
            auto walk_right = [&] {
                for (uint64_t q = k + 1; q <= brow.end && q < known; ++q) {
                    if (in_pivot || band.occupied(cx, r, fx.col_at(q), band.head)) {
                        stopped = true;
                        return;
                    }
                    right_sum += fx.cols.width(q);
                }
            };
            auto walk_left = [&] {
                for (uint64_t q = k; q > brow.first;) {
                    --q;
                    if (in_pivot || band.occupied(cx, r, fx.col_at(q), band.head)) {
                        stopped = true;
                        return;
                    }
                    left_sum += fx.cols.width(q);
                }
            };
            bool short_of_room = false;
            if (align == 3) {
                walk_left();
                place.anchored_right = true;
            } else if (align == 2) {
                walk_right();
                walk_left();
                // A centred text stays centred on its own cell: it reaches
                // as far to each side as it needs, and no further on one
                // side than the other side's empty neighbours allow.
                if (measured < 0) measured = measure(fx, text, style);
                const float need = std::max(0.0f, (measured + fit_margin - w) / 2);
                const float room = std::min(left_sum, right_sum);
                short_of_room = need > room;
                left_sum = right_sum = std::min(need, room);
                place.left = -left_sum;
            } else {
                walk_right();
            }
            place.width = w + right_sum + left_sum;
            place.clipped = stopped || short_of_room;
        }
    }
    if (band.spreads && place.width > w && !is_editing && !place.anchored_right && place.left == 0) {
        if (measured < 0) measured = measure(fx, text, style);
        place.keeps_right_line = measured <= std::max(w - fit_margin, 0.0f);
    }

    // 8. The cell box.
    const auto& sides = style.border.sides;
    ui::Div box = ui::div();
    box.id(ui::ElementId(ids.cell, cell_key(r, col)))
        .w(ui::px(cw))
        .flex_shrink_0()
        .h_full()
        .relative()
        .flex_row()
        .items_center()
        .padding_x(ui::rems(pad_rem));
    if (dataset) box.padding_y(ui::px(kDataSetPadY));
    box.border_color(colors.grid_line);
    // A merged block of several rows has no line inside it: a plain
    // anchor's box spans the block; a data set's frozen band leaves the
    // bottom line out but for the range's last row.
    bool bottom_line = !sides[CellBorder::Bottom] && merge_rows < 2;
    if (dataset && band.head && bottom_line)
        if (const auto m = cx.format.merges->merge_at(r, col); m && m->row_span >= 2 && r != m->last_row())
            bottom_line = false;
    if (bottom_line) box.border_b(1);
    if (!sides[CellBorder::Right] && place.keeps_right_line) box.border_r(1);
    // A data set's header row carries its buttons in the scrolled columns
    // only, also when it is frozen (a frozen header row would otherwise
    // lose its filters).
    if (filter_cell && cx.filter.column_active(col)) box.border(1).border_color(colors.accent);
    // Backgrounds: fill, the editor, cursor and selection, find hits, and
    // on a plain sheet the spill tint of spilled cells.
    if (style.fill_color) box.bg(render::to_hsla(*style.fill_color));
    if (is_editing) box.bg(colors.cell_bg);
    else if (is_cursor) box.bg(colors.cursor_bg);
    else if (selected) box.bg(colors.selection_bg);
    if (!is_editing && cx.search_hits && cx.search_hits->count(cell))
        box.bg(cx.current_hit == cell ? current_search_hit() : search_hit());
    if (!dataset && !is_editing && cx.spill_keys->count(cell)) {
        if (!is_cursor && !selected) box.bg(spill_tint());
        box.border(1).border_color(spill_outline());
    }
    if (!is_editing && cf && cf->bar_show_value)
        box.child(data_bar(ui::ElementId(std::string("cfbar-") + ids.cell, cell_key(r, col)), *cf, cw, brow.height));
    if (icon)
        box.child(conditional_icon_element(ui::ElementId(std::string("cficon-") + ids.cell, cell_key(r, col)),
                                           *cf->icon_set, cf->icon, brow.height));
    if (is_error) box.child(render::corner_mark(colors.console_error));
    // Hover: error cells report their mark and still take part in drags.
    box.on_hover([sheet = fx.sheet, cell, is_error](bool hovered, ui::Window&, ui::App& app) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            if (hovered) t.drag_over_cell(cell.row, cell.col);
            if (is_error) t.hover_error_cell(hovered, cell.row, cell.col);
        });
    });
    // A handle stands over the corner or edge it marks, so its press may
    // come with the pointer over this cell already, where no hover change
    // follows: the handle's drag also follows the pointer's moves.
    box.on_mouse_move([sheet = fx.sheet, cell](const ui::MouseMoveEvent& e, ui::Window&, ui::App& app) {
        if (e.pressed_button != ui::MouseButton::Left) return;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            if (t.pointer.filling || t.pointer.moving_block) t.drag_over_cell(cell.row, cell.col);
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
    keep_box_width(box, cw, fx.rem);
    attach_cell_presses(box, fx, cell);

    ui::AnyElement button = filter_cell ? filter_button(fx, ids.funnel, col, x, cw) : nullptr;
    // A block of several rows shows its text over the whole block: from the
    // band's block layer when anchored in the band, else from the overlay.
    if (!dataset && !brow.block_text && merge_rows >= 2 && !is_editing)
        return {box.into_any(), nullptr, std::move(button), cw};
    // An empty cell puts nothing but its button into the text layer; a
    // plain sheet's filter cell keeps its (empty) text box.
    if (text.empty() && !chart && !is_editing && (dataset || !filter_cell))
        return {box.into_any(), nullptr, std::move(button), cw};

    // 9. The text box.
    ui::Div tb = ui::div();
    tb.id(ui::ElementId(ids.text, cell_key(r, col))).flex_row().h_full().flex_shrink_0().padding_x(ui::rems(pad_rem));
    if (dataset) tb.padding_y(ui::px(kDataSetPadY));
    const ui::Hsla text_color = format_color.value_or(color);
    tb.text_size(ui::px(style.font_size)).text_color(dimmed ? text_color.opacity(kDimmedAlpha) : text_color);
    if (filter_cell) tb.pr(ui::px(kFilterTextRoom));
    if (icon) tb.pl(ui::px(pad + kIconRoom));
    // Unstyled cells centre their text in the row; a style's vertical
    // alignment places it.
    // Not set stands in the middle, as in a cell without a style.
    if (style.vertical_align == sheetcore::kVerticalBottom) tb.items_end();
    else if (!style.styled || style.vertical_align != sheetcore::kVerticalTop) tb.items_center();
    else tb.items_start();
    // The editor's line keeps its caret in view: a line longer than its
    // box slides left, as a text field's does, so that the text typed past
    // the box's edge shows. The pointer and the input method read the line
    // where it is painted, so they follow it.
    const ui::Font editor_font{style.font_family && *style.font_family ? std::string(**style.font_family) : fx.editor_family,
                               static_cast<uint16_t>(style.bold ? 700 : 400), style.italic};
    float editor_shift = 0;
    if (is_editing && fx.text) {
        const size_t caret = static_cast<size_t>(std::min<uint64_t>(cx.edit_cursor, text.size()));
        const float before =
            fx.text->line_width(editor_line_text(std::string_view(text).substr(0, caret)), editor_font, style.font_size);
        // The caret's own pixel stays inside, short of a clipped box's edge.
        const float room = place.width - 2 * pad - (filter_cell ? kFilterTextRoom - pad : 0.0f) - 2.0f;
        if (before > room) editor_shift = before - std::max(room, 0.0f);
    }
    if (editor_shift > 0) tb.justify_start();
    else if (align == 2) tb.justify_center();
    else if (align == 3) tb.justify_end();
    if (style.bold) tb.font_weight(700);
    if (style.italic) tb.italic();
    if (style.underline) tb.underline(ui::Decoration{1, std::nullopt, false});
    if (style.strikethrough) tb.strikethrough(ui::Decoration{1, std::nullopt, false});
    if (wraps) tb.whitespace_normal();
    if (style.font_family && *style.font_family) tb.font_family(**style.font_family);
    // A clipped text stops one pixel short of its box's right edge, which
    // keeps the grid line under it.
    if (place.clipped) tb.overflow_hidden().border_r(1).border_color(ui::transparent_black());
    // What slides out to the left stays in the box.
    else if (editor_shift > 0) tb.overflow_hidden();
    if (is_editing) {
        EditorLine line;
        line.text = text;
        line.cursor = cx.edit_cursor;
        line.selection = cx.edit_selection;
        line.spans = cx.edit_spans;
        line.palette = colors.formula_refs;
        line.font_size = style.font_size;
        line.font = editor_font;
        line.colors = EditorColors{color,
                                   colors.formula_keyword,
                                   colors.formula_operator,
                                   colors.formula_literal,
                                   colors.selection_bg,
                                   colors.cell_text,
                                   colors.formula_ghost};
        line.caret_visible = cx.caret_visible;
        line.ghost = cx.edit_ghost;
        line.sheet = fx.sheet;
        line.focus = fx.focus;
        if (editor_shift > 0)
            tb.child(ui::div().flex_shrink_0().ml(ui::px(-editor_shift)).child(render_cell_editor_line(std::move(line))));
        else tb.child(render_cell_editor_line(std::move(line)));
    } else if (chart) {
        tb.child(std::move(*chart));
    } else if (!text.empty()) {
        if (wraps) {
            ui::Div inner = ui::div();
            inner.flex_1().min_w_0();
            if (align == 3) inner.text_right();
            else if (align == 2) inner.text_center();
            inner.child(std::move(text));
            tb.child(std::move(inner));
        } else {
            if (dataset && align == 1) {
                keep_visible_prefix(text, place.width, style.font_size);
                if (place.clipped) {
                    if (fx.stats) ++fx.stats->text_measurements;
                    keep_prefix_shown_in_box(fx, text, cell_text_font(fx, style), style.font_size, place.width);
                }
            }
            tb.child(std::move(text));
        }
    }
    // Placed in the text layer over the cell box: a frozen cell's text as
    // wide as its box, a scrolled one as the spread decided (a right-
    // anchored box grows to the left).
    const float left = place.anchored_right ? x + cw - place.width : x + place.left;
    tb.absolute().top(ui::px(0)).left(ui::px(left)).w(ui::px(place.width));
    keep_box_width(tb, place.width, fx.rem);
    return {box.into_any(), tb.into_any(), std::move(button), cw};
}

ui::AnyElement build_band_row(const FrameContext& fx, const RowSpec& spec,
                              const std::function<CellPair(uint64_t k, float x, bool in_frozen)>& cell) {
    const auto started = std::chrono::steady_clock::now();
    const Colors& c = fx.colors;
    ui::Div row = ui::div();
    row.relative().flex_row().h(ui::px(spec.height)).flex_shrink_0().overflow_hidden().whitespace_nowrap();
    if (spec.selected) row.bg(c.selection_bg);
    else if (spec.striped) row.bg(c.cell_alt_bg);
    row.child(row_header(fx, spec.frozen, spec.view_row, spec.data_row, spec.selected, spec.header_padding_rem));

    auto add = [&](ui::Div& boxes, ui::Div& texts, uint64_t k, float& x, bool in_frozen) {
        CellPair pair = cell(k, x, in_frozen);
        boxes.child(std::move(pair.box));
        if (pair.text) texts.child(std::move(pair.text));
        if (pair.button) texts.child(std::move(pair.button));
        x += pair.width;
    };
    if (spec.frozen_cols > 0) {
        ui::Div boxes = ui::div(), texts = ui::div();
        boxes.flex_row().h_full();
        texts.absolute().top(ui::px(0)).left(ui::px(0)).size_full();
        float x = 0;
        for (uint64_t p = 0; p < spec.frozen_cols; ++p) add(boxes, texts, p, x, true);
        row.child(ui::div()
                      .relative()
                      .flex_shrink_0()
                      .h_full()
                      .overflow_hidden()
                      .border_r(kFrozenDividerWidth)
                      .border_color(spec.divider)
                      .child(std::move(boxes))
                      .child(std::move(texts)));
    }
    ui::Div boxes = ui::div(), texts = ui::div();
    boxes.flex_row().h_full().ml(ui::px(-fx.span.first_offset));
    texts.absolute().top(ui::px(0)).left(ui::px(0)).size_full().ml(ui::px(-fx.span.first_offset));
    float x = 0;
    for (uint64_t p = spec.first; p < spec.end; ++p) add(boxes, texts, p, x, false);
    row.child(ui::div().flex_1().min_w_0().overflow_hidden().child(
        ui::div().relative().h_full().child(std::move(boxes)).child(std::move(texts))));
    if (fx.stats)
        fx.stats->row_build_ns += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    return row.into_any();
}

}  // namespace datatable::grid_frame
