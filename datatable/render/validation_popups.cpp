// What the overlay shows of the sheet's validation rules, in the free list:
// the chevrons of list-rule cells in view, the open dropdown of one cell
// (a list that scrolls its highlighted item into view), the card of a value
// the editor's commit refused, the markers of cells accepted with a warning
// and the card of the flagged cell under the pointer. Popups and cards keep
// 8 px inside the window.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/grid_utilities.h"
#include "datatable/selection/selection.h"

#include "platform/ui/list.h"
#include "platform/ui/overlay.h"
#include "platform/ui/painter.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {

constexpr float kItemHeight = 24;
// A longer list scrolls: eight items of 24 px make it at most 192 px high.
constexpr size_t kShownItems = 8;
constexpr float kMinListWidth = 120;
constexpr float kValidationPopupsKeepInside = 8;
constexpr float kFlagSize = 10;
// The mark is a triangle with 6 px legs in the corner of a 10 px square; the whole square answers
// the pointer, so the target is larger than what is painted.
constexpr float kFlagLeg = 6;

ui::Hsla validation_popups_card_red() { return ui::hsla(0, 0.85f, 0.55f, 1); }

// A cell without a rule gives a null pointer, so `rule` is tested first. A list rule that hides
// its dropdown counts as having none here.
bool has_dropdown(const DataTable& t, uint64_t row, uint64_t col) {
    const ValidationRule* rule = rule_of_cell(t, row, col);
    return rule && rule->kind == "list" && !rule->hide_dropdown;
}

// The dash keeps ids apart: row 1, column 23 ends in "1-23" and row 12, column 3 in "12-3", where
// plain digits would give 123 for both.
std::string pair_id(const char* name, uint64_t row, uint64_t col) {
    return name + std::to_string(row) + "-" + std::to_string(col);
}

// The outer div holds the wanted place; the anchored wrapper inside it may shift the child from
// there to keep the margin to the window's edges.
ui::AnyElement kept_inside(float x, float y, ui::AnyElement child) {
    return ui::div()
        .absolute()
        .top(ui::px(y))
        .left(ui::px(x))
        .child(ui::deferred(ui::anchored().snap_to_window_with_margin(kValidationPopupsKeepInside).child(std::move(child))).priority(1))
        .into_any();
}

// The card style of the error card: red left border, medium shadow.
ui::Div validation_popups_card(const FrameContext& fx, const char* id, float min_w, float max_w) {
    // The callers add the lines of text. The width stays between min_w and max_w, and a long
    // message wraps instead of widening the card.
    ui::Div d = ui::div();
    d.id(id)
        .flex_col()
        .gap(ui::px(2))
        .min_w(ui::px(min_w))
        .max_w(ui::px(max_w))
        .whitespace_normal()
        .bg(fx.colors.autocomplete_bg)
        .border_l(3)
        .border_color(validation_popups_card_red())
        .rounded_tr(4)
        .rounded_br(4)
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, {ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}})
        .padding_y(ui::px(6))
        .padding_x(ui::px(10))
        .occlude();
    return d;
}

// One chevron: a square of side s (from the height h of what it sits in)
// whose right edge is 2 px inside x1, centred on [y, y + h); its press opens
// the list of the cell, or of the anchor of the merged block holding it.
ui::AnyElement chevron_element(const FrameContext& fx, uint64_t row, uint64_t col, float x1, double y, double h) {
    // The side follows the row height but stays within 10 to 16 px: a height of 18 gives 14, 40
    // gives 16. A height of 8 still gives 10, and the centring then puts the top 1 px above the
    // row.
    const float s = std::max(std::min(static_cast<float>(h) - 4, 16.0f), 10.0f);
    ui::Div chevron = ui::div();
    const ui::Hsla hover = fx.colors.autocomplete_sel_bg;
    chevron.id(pair_id("dv-chevron-", row, col))
        .absolute()
        .left(ui::px(x1 - s - 2))
        .top(ui::px(static_cast<float>(y + (h - s) / 2)))
        .w(ui::px(s))
        .h(ui::px(s))
        .flex()
        .items_center()
        .justify_center()
        .bg(fx.colors.autocomplete_bg)
        .border(1)
        .border_color(fx.colors.autocomplete_border)
        .rounded(3)
        .cursor_pointer()
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
        .child(ui::svg().path("icons/chevron-down.svg").size(ui::px(s - 6)).text_color(fx.colors.text_muted))
        .on_mouse_down(ui::MouseButton::Left,
                       on_sheet<ui::MouseDownEvent>(fx.sheet, [row, col](DataTable& s, const ui::MouseDownEvent&, ui::Window& w) {
                           w.stop_propagation();
                           Cell target{row, col};
                           // The anchor is looked up when the press comes, not when the chevron is
                           // built. In a data set a chevron can sit on any cell of a merged block,
                           // and the cursor and the list must both go to the cell that stands for
                           // the block.
                           if (const auto a = s.format.merges->anchor_of(row, col)) target = Cell{a->first, a->second};
                           s.view.selection_anchor.reset();
                           place_cursor(s.view, target);
                           open_validation_dropdown(s, target.row, target.col);
                           s.host().notify();
                       }));
    return chevron.into_any();
}

// A plain sheet draws a merged range as one box, so the range gets one
// chevron, the anchor's, at the box's right edge and centred on its rows in
// view.
void add_block_chevron(std::vector<ui::AnyElement>& out, const FrameContext& fx, const DataTable& t,
                       const overlay::OverlayLayout& layout, const sheetcore::MergeRange& m, float right_limit) {
    // The open list takes the chevron's place. Only the anchor is compared, since a press on a
    // chevron opens the list under the anchor's row and column.
    const auto& open = editing_state(t).validation.dropdown;
    if (open && open->row == m.row && open->col == m.col) return;
    if (!has_dropdown(t, m.row, m.col)) return;
    // The block's rows and columns in view, as its box is placed: a hidden
    // anchor row hides it, hidden rows at its foot shorten it.
    const auto first = layout.rows->of(m.row);
    if (!first) return;
    std::optional<uint64_t> last;
    // Walks up from the block's last row to the first one that has a place in the layout. With
    // rows 4 to 7 and row 7 hidden, 7 finds nothing and 6 ends the walk. The test against m.row
    // stops it at the anchor, which is known to be shown, and keeps the unsigned row from wrapping
    // below 0.
    for (uint64_t row = m.last_row(); !(last = layout.rows->of(row)) && row > m.row; --row) {}
    const auto c0 = overlay::display_col_of(t.view.visible_cols, m.col, true);
    const auto c1 = overlay::display_col_of(t.view.visible_cols, m.last_col(), true);
    // A block that ends above the layout's first row has nothing to show; one that only starts
    // above it is cut to that row in the next step.
    if (!last || !c0 || !c1 || *last < layout.first_row) return;
    const overlay::OverlayRect rect = layout.place(std::max(*first, layout.first_row), *last, *c0, *c1);
    if (rect.width <= 0 || rect.height <= 0) return;
    const float x0 = fx.cols.row_header + rect.left;
    const float x1 = fx.cols.row_header + rect.right();
    // The chevron sits at the right edge, so the last column decides where it may show: a frozen
    // one from the row header on, a scrolled one only right of the frozen columns. A block whose
    // right edge has slid under them gets no chevron.
    const float clip = fx.cols.row_header + (*c1 < fx.cols.frozen ? 0 : fx.cols.scrolled_left());
    if (x0 >= right_limit || x1 <= clip) return;
    out.push_back(chevron_element(fx, m.row, m.col, x1, rect.top, rect.height));
}

void add_chevrons(std::vector<ui::AnyElement>& out, const FrameContext& fx, const DataTable& t,
                  const overlay::OverlayLayout& layout) {
    const SheetEditState& e = editing_state(t);
    if (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) return;
    // A press on a chevron acts through the weak handle to the sheet, so none are built once the
    // sheet is gone.
    if (t.pointer.filling || t.pointer.moving_block || !fx.sheet.upgrade()) return;
    const auto& rules = *e.validation.rules;
    // One pass over the rules spares a sheet without dropdowns the rule lookup for each cell in
    // view.
    if (std::none_of(rules.begin(), rules.end(), [](const ValidationRule& r) { return r.kind == "list" && !r.hide_dropdown; }))
        return;
    const auto& open = e.validation.dropdown;
    const float right_limit = t.view.viewport_size[0];
    // A data set's bands draw merged ranges cell by cell; a plain sheet's
    // ranges are met once each, whichever of their cells comes first.
    const sheetcore::MergeMap* merges = fx.with_dataset || t.format.merges->empty() ? nullptr : t.format.merges.get();
    // Anchors of the blocks already handled in this call; without it a block would add one
    // chevron, with the same id, for each of its cells in view.
    std::vector<Cell> blocks_met;
    // The columns in view: the frozen ones, then the scrolled ones.
    std::vector<uint64_t> positions;
    for (uint64_t p = 0; p < fx.cols.frozen; ++p) positions.push_back(p);
    // These are display positions, turned into data columns by col_at. Starting no lower than the
    // frozen count keeps a frozen column from being listed twice: with 2 frozen and a span from 0
    // to 5, the loops give 0, 1 and then 2 to 5.
    for (uint64_t p = std::max(fx.span.first, fx.cols.frozen); p < fx.span.end(fx.cols.count()); ++p) positions.push_back(p);
    const uint64_t rows = t.body_row_count();
    // The top row may be partly scrolled away, so y can start below zero: an offset of 10 and a
    // height of 24 put that row at -10 to 14.
    double y = -layout.top_offset;
    for (uint64_t k = layout.top_item; k < rows && y < layout.body_height; ++k) {
        const uint64_t p = layout.first_row + k;
        const double h = layout.row_height(p);
        const uint64_t row = data_row_at(t.view, p);
        // A row wholly above the body adds no chevrons, but y still grows by its height below, or
        // the rows after it would be placed too high.
        if (y + h > 0)
            for (uint64_t i : positions) {
                const uint64_t col = fx.col_at(i);
                if (merges)
                    if (const auto m = merges->merge_at(row, col); m && (m->row_span > 1 || m->col_span > 1)) {
                        const Cell anchor{m->row, m->col};
                        if (std::find(blocks_met.begin(), blocks_met.end(), anchor) != blocks_met.end()) continue;
                        // Noted before the block is tried, so a block that turns out to have no
                        // dropdown or no visible edge is not tried again for its other cells.
                        blocks_met.push_back(anchor);
                        add_block_chevron(out, fx, t, layout, *m, right_limit);
                        continue;
                    }
                if (open && open->row == row && open->col == col) continue;
                if (!has_dropdown(t, row, col)) continue;
                const float x0 = fx.cols.row_header + layout.col_left(i);
                const float x1 = x0 + fx.cols.width(i);
                const float clip = fx.cols.row_header + (i < fx.cols.frozen ? 0 : fx.cols.scrolled_left());
                // Skips a column that starts past the viewport, ends under the row header or the
                // frozen columns, or has no width.
                if (x0 >= right_limit || x1 <= clip || x1 - x0 <= 0) continue;
                out.push_back(chevron_element(fx, row, col, x1, y, h));
            }
        y += h;
    }
}

void add_dropdown(std::vector<ui::AnyElement>& out, const FrameContext& fx, const DataTable& t,
                  const render::CellRectContext& rects) {
    const auto& open = editing_state(t).validation.dropdown;
    if (!open) return;
    // Without a rectangle for the cell nothing is drawn, but the dropdown stays open in the edit
    // state and can show again in a later frame.
    const auto rect = render::cell_overlay_rect(rects, open->row, open->col);
    if (!rect) return;
    DropdownScroll& ds = *t.frame.dropdown;
    const std::pair<uint64_t, uint64_t> cell{open->row, open->col};
    // The scroll state outlives the frame. It is moved only when the list belongs to another cell
    // or the highlight has changed; scrolling to the highlight on every repaint would pull the
    // list back while the user scrolls it. A new cell starts from a fresh state, so it does not
    // inherit the last list's offset.
    if (ds.cell != cell) {
        ds = DropdownScroll{};
        ds.cell = cell;
        ds.revealed = open->highlighted;
        ds.scroll.scroll_to_item(open->highlighted);
    } else if (ds.revealed != open->highlighted) {
        ds.revealed = open->highlighted;
        ds.scroll.scroll_to_item(open->highlighted);
    }
    // The row callback runs after this function has returned, so it captures its own shared copy
    // of the items and plain values instead of references into the edit state or the frame
    // context.
    auto items = std::make_shared<const std::vector<std::string>>(open->items);
    const uint64_t highlighted = open->highlighted;
    const ui::Hsla text = fx.colors.autocomplete_text, sel = fx.colors.autocomplete_sel_bg;
    const float fs = fx.font_size;
    const ui::WeakEntity<DataTable> sheet = fx.sheet;
    // The callback builds just the items from `first` up to, not including, `last`. Each must be
    // kItemHeight high, since the height of the list is computed from that.
    ui::UniformList list = ui::uniform_list(items->size(), [items, highlighted, text, sel, fs, sheet](size_t first, size_t last, ui::Window&, ui::App&) {
        std::vector<ui::AnyElement> rows;
        for (size_t i = first; i < last && i < items->size(); ++i) {
            ui::Div item = ui::div();
            item.id("dv-dd-item-" + std::to_string(i))
                .w_full()
                .h(ui::px(kItemHeight))
                .flex_shrink_0()
                .flex_row()
                .items_center()
                .padding_x(ui::px(8))
                .text_size(ui::px(fs))
                .text_color(text)
                .whitespace_nowrap()
                .overflow_hidden()
                .cursor_pointer()
                .child((*items)[i]);
            if (i == highlighted) item.bg(sel);
            item.on_mouse_down(ui::MouseButton::Left,
                               on_sheet<ui::MouseDownEvent>(sheet, [i](DataTable& s, const ui::MouseDownEvent&, ui::Window& w) {
                                   w.stop_propagation();
                                   commit_list_choice(s, true, i);
                                   s.host().notify();
                               }));
            rows.push_back(item.into_any());
        }
        return rows;
    });
    const float list_height = kItemHeight * static_cast<float>(std::min(items->size(), kShownItems));
    list.id("dv-dropdown-list").w_full().h(ui::px(list_height)).track_scroll(ds.scroll);
    ui::Div box = ui::div();
    // The box is as wide as the cell but at least 120 px, and 2 px higher than the list for its
    // top and bottom borders: 3 items give 72 and 74, 20 items give 192 and 194.
    box.id("dv-dropdown")
        .w(ui::px(std::max(rect->width, kMinListWidth)))
        .h(ui::px(list_height + 2))
        .flex_col()
        .overflow_hidden()
        .bg(fx.colors.autocomplete_bg)
        .border(1)
        .border_color(fx.colors.autocomplete_border)
        .rounded(4)
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, {ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}})
        .occlude()
        .child(list.into_any());
    out.push_back(kept_inside(rect->left, rect->top + rect->height, box.into_any()));
}

void add_reject_card(std::vector<ui::AnyElement>& out, const FrameContext& fx, const DataTable& t,
                     const render::CellRectContext& rects) {
    const auto& popup = editing_state(t).validation_popup;
    // A refusal without a message shows no card.
    if (!popup || popup->message.empty()) return;
    const auto rect = render::cell_overlay_rect(rects, popup->row, popup->col);
    if (!rect) return;
    const float f = fx.font_size;
    ui::Div c = validation_popups_card(fx, "dv-reject-popup", 180, 300);
    c.child(ui::div().text_size(ui::px(f)).font_weight(600).text_color(fx.colors.autocomplete_text).child("Invalid value"))
        .child(ui::div().id("dv-reject-message").text_size(ui::px(f)).text_color(fx.colors.text_muted).child(popup->message))
        .child(ui::div().text_size(ui::px(std::max(f - 1, 9.0f))).text_color(fx.colors.text_muted).child("Fix the value or press Esc to cancel"));
    out.push_back(kept_inside(rect->left, rect->top + rect->height, c.into_any()));
}

void add_flags(std::vector<ui::AnyElement>& out, const FrameContext& fx, const DataTable& t,
               const render::CellRectContext& rects) {
    const auto flagged = editing_state(t).validation.flagged;
    for (const Cell& cell : *flagged) {
        const auto rect = render::cell_overlay_rect(rects, cell.row, cell.col);
        // Flags above or below the viewport are left out, so a long list of flagged cells adds
        // elements only for the rows near view.
        if (!rect || rect->top + rect->height < 0 || rect->top > t.view.viewport_size[1]) continue;
        const ui::Hsla red = validation_popups_card_red();
        ui::Div flag = ui::div();
        flag.id(pair_id("dv-flag-", cell.row, cell.col))
            .absolute()
            .left(ui::px(rect->left + rect->width - kFlagSize))
            .top(ui::px(rect->top))
            .w(ui::px(kFlagSize))
            .h(ui::px(kFlagSize))
            .child(ui::canvas([red](const ui::Bounds& b, ui::Painter& p) {
                       ui::Path path;
                       path.move_to({b.right(), b.top()}).line_to({b.right() - kFlagLeg, b.top()}).line_to({b.right(), b.top() + kFlagLeg}).close();
                       p.fill_path(path, red);
                   })
                       .absolute()
                       .inset(ui::px(0))
                       .into_any())
            .on_hover([sheet = fx.sheet, cell](bool hovered, ui::Window&, ui::App& app) {
                // Leaving clears the hover only if it still names this cell. When the pointer goes
                // from one flag to another and the new flag's enter comes first, the old one's
                // leave must not wipe it. That case changes nothing, so it returns without asking
                // for a repaint.
                sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
                    const std::pair<uint64_t, uint64_t> here{cell.row, cell.col};
                    if (hovered) s.frame.flag_hover = here;
                    else if (s.frame.flag_hover == here) s.frame.flag_hover.reset();
                    else return;
                    s.host().notify();
                });
            });
        out.push_back(flag.into_any());
    }
    const auto& hover = t.frame.flag_hover;
    // The hover can outlast the flag, for example when the cell was corrected under a resting
    // pointer, so it counts only while the cell is still flagged.
    if (!hover || !flagged->count(Cell{hover->first, hover->second})) return;
    const auto rect = render::cell_overlay_rect(rects, hover->first, hover->second);
    if (!rect) return;
    // The message is not stored with the flag: the cell's present text is checked again, and just
    // for the hovered cell. If it now passes, the card stays away although the flag is still
    // drawn.
    const auto violation = validate_cell_input(t, hover->first, hover->second, t.cell_input_text(hover->first, hover->second));
    if (!violation || violation->message.empty()) return;
    const float f = fx.font_size;
    ui::Div c = validation_popups_card(fx, "dv-flag-popup", 160, 280);
    c.child(ui::div().text_size(ui::px(f)).font_weight(600).text_color(fx.colors.autocomplete_text).child("Invalid value"))
        .child(ui::div().id("dv-flag-message").text_size(ui::px(f)).text_color(fx.colors.text_muted).child(violation->message));
    out.push_back(kept_inside(rect->left, rect->top + rect->height, c.into_any()));
}

}  // namespace

std::vector<ui::AnyElement> validation_popups(const FrameContext& fx, const DataTable& t,
                                              const overlay::OverlayLayout& layout) {
    std::vector<ui::AnyElement> out;
    // `rects` points at `layout`, so it must not outlive this call. The dropdown, the cards and
    // the flags find their cells through it, while the chevrons walk the layout's rows themselves.
    const render::CellRectContext rects{&layout};
    add_chevrons(out, fx, t, layout);
    add_dropdown(out, fx, t, rects);
    add_reject_card(out, fx, t, rects);
    add_flags(out, fx, t, rects);
    return out;
}

}  // namespace datatable::grid_frame
