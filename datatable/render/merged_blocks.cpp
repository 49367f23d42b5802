// A plain sheet's merged ranges of two or more rows, as the overlay draws
// them over the body: a row cannot paint into the rows below it, so each
// block's background (its anchor's fill, a conditional rule's over the
// cell's own) with its right and bottom lines and its anchor's text lie
// above the rows, over the whole block. A block anchored in the frozen
// band draws its body rows here without text (the band draws the text).
#include "datatable/data_table.h"
#include "datatable/render/cell_borders.h"
#include "datatable/render/cell_style.h"
#include "datatable/render/frame_context.h"

#include <algorithm>

namespace datatable::grid_frame {

std::vector<PlacedItem> merged_blocks(const FrameContext& fx, const DataTable& t,
                                      const overlay::OverlayLayout& layout) {
    std::vector<PlacedItem> out;
    const sheetcore::MergeMap& merges = *fx.cells.format.merges;
    if (fx.with_dataset || merges.empty()) return out;
    const SheetView& v = t.view;
    const Colors& c = fx.colors;
    // The block holding the active cell, wherever in it the cursor is.
    std::optional<Cell> active;
    if (fx.cursor) {
        const auto a = merges.anchor_of(fx.cursor->row, fx.cursor->col);
        active = a ? Cell{a->first, a->second} : *fx.cursor;
    }
    const uint64_t end = fx.span.end(fx.cols.count());
    static const BandIds frozen_ids{"ef", "cov-e", "funnel-ef", "ef-text"};
    static const BandIds scrolled_ids{"e", "cov-e", "funnel-e", "e-text"};
    // The display rows in view, so blocks above or below it cost a lookup.
    const uint64_t view_first = layout.first_row + layout.top_item;
    uint64_t view_last = view_first;
    for (double y = -layout.top_offset + layout.row_height(view_first); y < layout.body_height; ++view_last)
        y += layout.row_height(view_last + 1);
    for (const sheetcore::MergeRange& m : merges.ranges()) {
        if (m.row_span < 2) continue;
        // Rows: a hidden anchor hides the block, hidden rows shorten it.
        const auto first = layout.rows->of(m.row);
        if (!first) continue;
        std::optional<uint64_t> last;
        for (uint64_t row = m.last_row();; --row) {
            if ((last = layout.rows->of(row)) || row == m.row) break;
        }
        if (*last < layout.first_row || *last < view_first || std::max(*first, layout.first_row) > view_last) continue;
        const auto c0 = overlay::display_col_of(v.visible_cols, m.col, true);
        const auto c1 = overlay::display_col_of(v.visible_cols, m.last_col(), true);
        if (!c0 || !c1) continue;
        const overlay::OverlayRect rect = layout.place(std::max(*first, layout.first_row), *last, *c0, *c1);
        if (rect.width <= 0 || rect.height <= 0) continue;
        const Cell anchor{m.row, m.col};
        // The edited block is the editor's, in its anchor's row.
        if (fx.cells.edit_cell == anchor) continue;
        const render::CellTextStyle style = render::resolve_cell_text_style(m.row, m.col, fx.cells.format);
        // The anchor's fill: a conditional rule's over the cell's own, as
        // the anchor's cell would show it.
        std::optional<sheetcore::Rgba> fill = style.fill_color;
        if (fx.cells.conditional) {
            std::string shown;
            if (const auto v = fx.cells.values->find(anchor); !fx.cells.formula_view && v != fx.cells.values->end())
                shown = v->second.display(*fx.cells.strings);
            else if (const auto t = fx.cells.texts->find(anchor); t != fx.cells.texts->end())
                shown = t->second;
            if (const auto cf = conditional_style_at(fx.cells, m.row, m.col, shown); cf && cf->fill) fill = cf->fill;
        }
        ui::Hsla bg = c.cell_bg;
        if (active == anchor) bg = c.cursor_bg;
        else if (fx.selection && fx.selection->row0 <= m.row && m.row <= fx.selection->row1 &&
                 fx.selection->col0 <= m.col && m.col <= fx.selection->col1)
            bg = c.selection_bg;
        else if (fill) bg = render::to_hsla(*fill);
        ui::Div block = ui::div();
        block.id(ui::ElementId("merged-block", (static_cast<uint64_t>(m.row) << 32) | (m.col & 0xFFFFFFFFu)))
            .absolute()
            .left(ui::px(rect.left))
            .top(ui::px(rect.top))
            .w(ui::px(rect.width))
            .h(ui::px(rect.height))
            .overflow_hidden()
            .whitespace_nowrap()
            .bg(bg)
            .border_color(c.grid_line);
        // The range's own border round it, the grid lines where it has none.
        const render::CellBorder border = render::resolve_merged_border(m, fx.cells.format);
        if (!border.sides[render::CellBorder::Right]) block.border_r(1);
        if (!border.sides[render::CellBorder::Bottom]) block.border_b(1);
        if (border.any()) render::apply_cell_borders(block, border, false, false, rect.width, rect.height);
        // The anchor's text, built by the cell builder over the whole block;
        // a formula without a value yet shows nothing.
        const auto typed = fx.cells.texts->find(anchor);
        const bool waiting = typed != fx.cells.texts->end() && typed->second.size() > 1 &&
                             typed->second.front() == '=' && !fx.cells.formula_view && !fx.cells.values->count(anchor);
        if (*first >= layout.first_row && !waiting) {
            BandRow brow{m.row, std::nullopt, rect.height, fx.span.first, end > 0 ? end - 1 : 0};
            brow.block_text = true;
            const uint64_t k = *c0;
            CellPair pair = k < fx.cols.frozen ? render_sheet_frozen_cell(fx, brow, k, 0, frozen_ids)
                                               : render_sheet_cell(fx, brow, k, 0, scrolled_ids);
            if (pair.text) block.child(std::move(pair.text));
        }
        out.push_back(PlacedItem{rect, block.into_any()});
    }
    return out;
}

}  // namespace datatable::grid_frame
