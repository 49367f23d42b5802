// The standard content of a plain sheet's grid, shared by grid-preview's
// "grid-basic" scenes, the grid's tests and bench/grid: texts typed through
// the commit path (recalculation follows on the sheet's host), a bold
// header, a hyperlink, a too-wide number, an error, a long text running
// over empty cells, a thick bottom border, a merged range, a coloured
// number format, a spill and an autofilter over A1:B9.
#pragma once

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"

#include <memory>
#include <string>
#include <vector>

namespace datatable::preview {

// 60 characters: wider than columns A to D together at 12 px.
inline constexpr const char* kGridBasicSentence = "Quarterly revenue figures were revised after the audit today";

inline uint16_t grid_basic_style(DataTable& t, const sheetcore::Style& s) {
    return *sheetcore::writable_style_sheet(t.format.style_sheet).intern(s);
}

inline void set_cell_style(DataTable& t, uint64_t row, uint64_t col, uint16_t id) {
    auto styles = std::make_shared<CellStyleMap>(*t.format.cell_styles);
    (*styles)[Cell{row, col}] = id;
    t.format.cell_styles = std::move(styles);
}

// `origin_row` and `origin_col` move the whole block (bench/grid tiles it);
// the autofilter and the frozen panes are set only for the block at 0, 0.
inline void fill_grid_basic(DataTable& t, uint64_t origin_row = 0, uint64_t origin_col = 0) {
    const uint64_t r0 = origin_row, c0 = origin_col;
    auto type = [&](uint64_t row, uint64_t col, std::string text) {
        (void)enter_cell_text(t, r0 + row, c0 + col, std::move(text));
    };
    sheetcore::StyleSheet& sheet = sheetcore::writable_style_sheet(t.format.style_sheet);
    sheetcore::Font bold;
    bold.size = 12;
    bold.bold = true;
    sheetcore::Style bold_style;
    bold_style.font = *sheet.intern_font(bold);
    set_cell_style(t, r0 + 0, c0 + 0, grid_basic_style(t, bold_style));

    type(0, 0, "Name");
    type(0, 1, "Amount");
    type(1, 1, "12.5");
    type(1, 2, "=B2*2");
    type(1, 3, "docs");
    type(2, 1, "123456789012.5");
    type(2, 2, "=1/0");
    type(3, 1, "2024-02-29");
    type(4, 0, kGridBasicSentence);
    type(4, 4, "x");
    type(6, 1, "Merged");
    type(8, 1, "-3");
    type(1, 5, "=B2:B3*2");

    auto links = std::make_shared<HyperlinkMap>(*t.links.hyperlinks);
    (*links)[Cell{r0 + 1, c0 + 3}] = Hyperlink{"https://example.org", std::nullopt};
    t.links.hyperlinks = std::move(links);

    sheetcore::BorderEntry thick;
    thick.color = sheetcore::Rgba{0, 0, 0, 1};
    thick.edges[sheetcore::BorderEntry::Bottom] = sheetcore::BorderLineStyle::Thick;
    sheetcore::Style bordered;
    bordered.border = *sheet.intern_border(thick);
    set_cell_style(t, r0 + 3, c0 + 3, grid_basic_style(t, bordered));

    sheetcore::Style centred;
    centred.align = 2;
    set_cell_style(t, r0 + 6, c0 + 1, grid_basic_style(t, centred));
    auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
    merges->add(sheetcore::MergeRange{r0 + 6, c0 + 1, 2, 2});
    t.format.merges = std::move(merges);

    sheetcore::Style coloured;
    coloured.number_format =
        *sheet.intern_number_format(std::make_shared<const std::string>("[Red]0.00;[Blue]-0.00"));
    set_cell_style(t, r0 + 8, c0 + 1, grid_basic_style(t, coloured));
}

// The fixture: column B 100 px wide, the others 80, the content above and
// an autofilter on A1:B9; `frozen` freezes one row and one column.
inline void setup_grid_basic(DataTable& t, bool frozen = false) {
    if (t.view.col_widths.size() < 2) t.view.col_widths.resize(2, kDefaultColWidth);
    t.view.col_widths[1] = 100;
    fill_grid_basic(t);
    t.filter.filter_enabled = true;
    t.filter.header_row = 0;
    t.filter.data_end_row = 8;
    t.filter.filter_cols = std::make_shared<std::vector<uint64_t>>(std::vector<uint64_t>{0, 1});
    if (frozen) {
        t.view.frozen_rows = 1;
        t.view.frozen_cols = 1;
    }
}

}  // namespace datatable::preview
