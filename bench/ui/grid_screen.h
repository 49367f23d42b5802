// The bare-element grid screen the UI layer's frame benchmarks draw: 40
// rows of 20 bordered text cells with row headers and a header row, built
// from plain elements. Shared with bench/grid, which compares the sheet's
// own grid frame against it.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/ui/element.h"

namespace bench_grid_screen {

using namespace ui;

// Makes a screenful of cell texts and builds the element tree that shows them, as two separate
// steps so that a caller can prepare texts outside its timed loop. make_texts lays the texts out
// row by row, and grid_screen reads them back by the same kCols stride, so both depend on these
// two counts. A caller that scrolls passes the same number as seed and as first_row, which keeps
// texts and row numbers moving together.
constexpr int kRows = 40;
constexpr int kCols = 20;

// Each colour is converted when a Theme is made, so a Theme kept across frames spares the frames
// that work.
struct Theme {
    Hsla grid_line = rgb(0xd0d4da).to_hsla();
    Hsla header_bg = rgb(0xeef0f3).to_hsla();
    Hsla header_text = rgb(0x4b5563).to_hsla();
    Hsla cell_text = rgb(0x111827).to_hsla();
    Hsla cell_alt_bg = rgb(0xf8f9fb).to_hsla();
    Hsla cursor_bg = rgb(0xdbeafe).to_hsla();
};

// Row r under seed s has the texts of row r + 1 under seed s - 1, so raising the seed by one
// scrolls the page by one row. The seed must not be negative, or the remainders below could turn
// negative and spoil the dates.
inline std::vector<std::string> make_texts(int seed) {
    std::vector<std::string> t;
    t.reserve(kRows * kCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            // With seed 0, row 1 and column 1 give v = 112648, shown as 12648 / 7 = "1806.86". The
            // month stays within 1 to 9, which the literal 0 before it relies on, and the day
            // within 1 to 28.
            int v = (r + seed) * 7919 + c * 104729;
            if (c % 4 == 0) t.push_back(fmt::format("Item {}", v % 1000));
            else if (c % 4 == 1) t.push_back(fmt::format("{:.2f}", (v % 100000) / 7.0));
            else if (c % 4 == 2) t.push_back(fmt::format("2024-0{}-{:02}", 1 + v % 9, 1 + v % 28));
            else t.push_back(v % 3 ? "TRUE" : "");
        }
    return t;
}

// `texts` must hold at least kRows * kCols entries, as the index is not checked. first_row shifts
// ids, row numbers and stripes but not which text is read.
inline AnyElement grid_screen(const Theme& th, const std::vector<std::string>& texts, int first_row) {
    Div header = div();
    header.flex_row().flex_shrink_0().h(px(24)).bg(th.header_bg).text_color(th.header_text);
    header.child(div().w(px(48)).flex_shrink_0().border_r(1).border_b(1).border_color(th.grid_line));
    // Single letters suffice for 20 columns, A to T; past 26 the character would run beyond Z.
    for (int c = 0; c < kCols; ++c)
        header.child(div()
                         .id(ElementId("col-header-", static_cast<uint64_t>(c)))
                         .w(px(80))
                         .flex_shrink_0()
                         .flex_row()
                         .items_center()
                         .justify_center()
                         .border_r(1)
                         .border_b(1)
                         .border_color(th.grid_line)
                         .child(std::string(1, static_cast<char>('A' + c))));

    Div body = div();
    // The zero minimum height lets the body become smaller than its rows, with the excess clipped.
    body.relative().flex_col().flex_1().min_h(px(0)).overflow_hidden();
    for (int r = 0; r < kRows; ++r) {
        const int row = first_row + r;
        Div cells = div();
        cells.flex_row().h_full();
        for (int c = 0; c < kCols; ++c) {
            Div cell = div();
            // The absolute row fills the upper 32 bits and the column the lower, so ids differ
            // between cells and follow a row as it scrolls. The cursor colour goes by screen
            // position instead and stays on the sixth row, fourth column.
            cell.id(ElementId("c", static_cast<uint64_t>(row) << 32 | static_cast<uint64_t>(c)))
                .relative()
                .w(px(80))
                .flex_shrink_0()
                .h_full()
                .flex_row()
                .items_center()
                .padding_x(rems(0.5))
                .border_r(1)
                .border_b(1)
                .border_color(th.grid_line)
                .when(c % 4 == 1, [](Div& d) { d.justify_end(); })
                .when(r == 5 && c == 3, [&](Div& d) { d.bg(th.cursor_bg); })
                .child(texts[static_cast<size_t>(r * kCols + c)]);
            cells.child(std::move(cell));
        }
        Div line = div();
        // Stripes go by the absolute row, so a row keeps its shade when scrolled.
        line.relative()
            .h(px(20))
            .flex_shrink_0()
            .flex_row()
            .overflow_hidden()
            .when(row % 2 == 1, [&](Div& d) { d.bg(th.cell_alt_bg); })
            .child(div()
                       .id(ElementId("rn", static_cast<uint64_t>(row)))
                       .w(px(48))
                       .flex_shrink_0()
                       .h_full()
                       .flex_row()
                       .items_center()
                       .justify_end()
                       .padding_x(rems(0.75))
                       .bg(th.header_bg)
                       .text_color(th.header_text)
                       .border_b(1)
                       .border_color(th.grid_line)
                       .child(std::to_string(row + 1)))
            .child(div().flex_1().min_w_0().overflow_hidden().child(std::move(cells)));
        body.child(std::move(line));
    }

    return div()
        .id("data-table-wrapper")
        .relative()
        .flex_row()
        .size_full()
        .overflow_hidden()
        .bg(white())
        .text_size(px(13))
        .text_color(th.cell_text)
        .child(div().id("data-table").flex_col().flex_1().min_w_0().overflow_hidden().child(std::move(header)).child(
            std::move(body)))
        .into_any();
}

}  // namespace bench_grid_screen
