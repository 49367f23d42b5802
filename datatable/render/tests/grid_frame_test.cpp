// The grid frame in an offscreen window: the tree and its ids in both
// layouts, element bounds, styles and pixels, the scrollbars and their
// drags, the wheel, the header and row-header gestures, resizing and the
// release that ends every gesture.
#include "datatable/render/tests/grid_fixture.h"
#include "datatable/editing/commit.h"
#include "datatable/render/text_measure.h"

#include "datatable/preview/range_source.h"
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <cmath>

namespace datatable {
namespace {

using testing::GridTest;

TEST_F(GridTest, PlainSheetTree) {
    EXPECT_EQ(bounds("data-table-wrapper"), (ui::Bounds{{0, 0}, {1280, 800}}));
    EXPECT_EQ(bounds("data-table"), (ui::Bounds{{0, 0}, {1280, 800}}));
    // Headers: 16 columns, P cut at the window's edge.
    EXPECT_EQ(bounds("ecol-header-0"), (ui::Bounds{{48, 0}, {80, 20}}));
    EXPECT_EQ(bounds("ecol-header-15"), (ui::Bounds{{1248, 0}, {80, 20}}));
    EXPECT_FALSE(has("ecol-header-16"));
    EXPECT_EQ(bounds("ecol-resize-0"), (ui::Bounds{{120, 0}, {7, 20}})) << "inside the 1 px right border";
    EXPECT_EQ(window->text("ecol-header-2"), "C");
    EXPECT_FALSE(has("efrozen-col-header-0"));
    // The body below the 1 px header border: 39 rows of 20 px.
    EXPECT_EQ(bounds("er0"), (ui::Bounds{{0, 21}, {48, 20}}));
    EXPECT_EQ(bounds("er-row-resize0"), (ui::Bounds{{0, 36}, {47, 4}})) << "inside the header's borders";
    EXPECT_EQ(window->text("er0"), "1");
    EXPECT_TRUE(has("er38"));
    EXPECT_FALSE(has("er39"));
    EXPECT_FALSE(has("efr0")) << "no frozen band";
    // The bars: 1222 of 4160 px across, 766 of 2,000,000 px down.
    const ui::Bounds h = bounds("dt-h-thumb"), v = bounds("dt-v-thumb");
    EXPECT_EQ(bounds("dt-h-scrollbar"), (ui::Bounds{{48, 790}, {1222, 10}}));
    EXPECT_NEAR(h.width(), 1222.0 * 1222 / 4160, 0.01);
    EXPECT_EQ(v, (ui::Bounds{{1272, 24}, {6, 24}}));
    EXPECT_EQ(bounds("dt-v-scrollbar"), (ui::Bounds{{1270, 24}, {10, 766}}));
    EXPECT_TRUE(window->frame().duplicate_ids.empty());
}

TEST_F(GridTest, PlainSheetLooks) {
    const ui::Image& img = window->draw();
    EXPECT_EQ(img.pixel(220, 10), 0xedededffu) << "header_bg";
    EXPECT_EQ(img.pixel(127, 100), 0xd0d0d0ffu) << "the body's grid line";
    EXPECT_EQ(img.pixel(47, 100), 0xd0d0d0ffu) << "the row header's right line";
    EXPECT_EQ(img.pixel(10, 20), 0xc8c8c8ffu) << "the header row's bottom line, header_border";
    // The active cell's column and row headers.
    EXPECT_EQ(*window->style("ecol-header-0")->background, theme.cursor_bg);
    EXPECT_FALSE(window->style("ecol-header-1")->background);
    EXPECT_EQ(*window->style("er0")->background, theme.cursor_bg);
    EXPECT_EQ(*window->style("er1")->background, theme.header_bg);
    EXPECT_FALSE(window->style("data-table-wrapper")->background);
    EXPECT_EQ(window->text_style("ecol-header-0")->font_size, 12);
    EXPECT_EQ(window->text_style("ecol-header-0")->color, theme.header_text);
    EXPECT_EQ(window->text_style("er0")->font_family, "Inter");
    EXPECT_EQ(window->style("ecol-resize-0")->cursor, ui::Cursor::ResizeColumn);
    EXPECT_EQ(window->style("er-row-resize0")->cursor, ui::Cursor::ResizeRow);
}

TEST_F(GridTest, FrozenBandAndDividers) {
    change([](DataTable& t) {
        t.view.frozen_rows = 2;
        t.view.frozen_cols = 1;
    });
    EXPECT_EQ(bounds("efrozen-col-header-0"), (ui::Bounds{{48, 0}, {80, 20}}));
    EXPECT_EQ(bounds("efcol-resize-0"), (ui::Bounds{{120, 0}, {7, 20}}));
    EXPECT_EQ(bounds("ecol-header-1"), (ui::Bounds{{130, 0}, {80, 20}}));
    EXPECT_FALSE(has("ecol-header-0"));
    EXPECT_EQ(bounds("efr0"), (ui::Bounds{{0, 21}, {48, 20}}));
    EXPECT_EQ(bounds("efr1"), (ui::Bounds{{0, 41}, {48, 20}}));
    EXPECT_EQ(window->text("efr1"), "2");
    EXPECT_EQ(bounds("er2"), (ui::Bounds{{0, 63}, {48, 20}})) << "the body under the 2 px band border";
    EXPECT_EQ(window->text("er2"), "3");
    const ui::Image& img = window->draw();
    for (int x : {128, 129}) {
        EXPECT_EQ(img.pixel(x, 10), 0xc8c8c8ffu) << "header divider at " << x;
        EXPECT_EQ(img.pixel(x, 30), 0xc8c8c8ffu) << "band divider at " << x;
        EXPECT_EQ(img.pixel(x, 200), 0xc8c8c8ffu) << "body divider at " << x;
    }
    for (int y : {61, 62}) EXPECT_EQ(img.pixel(600, y), 0xc8c8c8ffu) << "under the band at " << y;
    EXPECT_EQ(bounds("dt-v-scrollbar").top(), 64) << "24 px and two frozen rows";
}

TEST_F(GridTest, FrozenLabelsNameTheDataRow) {
    change([](DataTable& t) {
        t.view.visible_rows = {0, 3, 4, 5, 6, 7, 8, 9};  // rows 1 and 2 hidden
        t.view.frozen_rows = 2;
    });
    EXPECT_EQ(window->text("efr1"), "4") << "frozen position 1 shows data row 3";
    EXPECT_EQ(window->text("er2"), "5");
    click(center("efr1"));
    EXPECT_EQ(t().view.cursor->row, 3u);
}

TEST_F(GridTest, VimBarCoversTheHorizontalBar) {
    change([](DataTable& t) { t.frame.vim_command_line = ""; });
    const ui::Bounds bar = bounds("vim-command-line");
    EXPECT_EQ(bar, (ui::Bounds{{0, 780}, {1280, 20}}));
    EXPECT_EQ(window->text("vim-command-line"), ":");
    const ui::Image& img = window->draw();
    EXPECT_EQ(img.pixel(600, 795), 0xf1f1f1ffu) << "bg_panel, over the bar";
    EXPECT_EQ(img.pixel(600, 780), 0xd0d0d0ffu) << "its top border";
    // The caret: 6 × 13 px of accent at 0.7 alpha, after the prefix.
    int caret_w = 0, caret_h = 0;
    for (int x = 0; x < 60; ++x)
        if (img.pixel_rgba(x, 790).b > 0.7f && img.pixel_rgba(x, 790).r < 0.5f) ++caret_w;
    for (int y = 780; y < 800; ++y)
        for (int x = 0; x < 60; ++x)
            if (img.pixel_rgba(x, y).b > 0.7f && img.pixel_rgba(x, y).r < 0.5f) {
                ++caret_h;
                break;
            }
    EXPECT_EQ(caret_w, 6);
    EXPECT_EQ(caret_h, 13);
    EXPECT_EQ(window->text_style("vim-command-line")->font_size, 11);
}

TEST_F(GridTest, DatasetSheetTree) {
    change([](DataTable& t) {
        std::vector<TextRow> rows(30, TextRow{"1", "two", "3"});
        t.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("d", {"id", "name", "n"}, rows)));
        t.view.frozen_rows = 1;
        t.view.frozen_cols = 1;
    });
    EXPECT_TRUE(has("frozen-col-header-0"));
    EXPECT_TRUE(has("fz-col-resize-0"));
    EXPECT_TRUE(has("col-header-1"));
    EXPECT_TRUE(has("col-resize-1"));
    EXPECT_TRUE(has("frn0"));
    EXPECT_TRUE(has("frz-row-resize0"));
    EXPECT_TRUE(has("rn1"));
    EXPECT_TRUE(has("row-resize1"));
    EXPECT_FALSE(has("ecol-header-1"));
    EXPECT_EQ(bounds("frozen-col-header-0").width(), 120);
    // Stripes on odd display positions; the header keeps its design.
    EXPECT_EQ(window->style("rn1")->border_widths.right, 1);
    const ui::Image& img = window->draw();
    const ui::Bounds r1 = bounds("rn1"), r2 = bounds("rn2");
    EXPECT_EQ(img.pixel(700, static_cast<int>(r1.top() + 5)), 0xf3f3f3ffu) << "cell_alt_bg";
    EXPECT_EQ(img.pixel(700, static_cast<int>(r2.top() + 5)), 0xffffffffu);
}

TEST_F(GridTest, AnEmptyGridShowsOnlyItsHeaders) {
    change([](DataTable& t) {
        t.view.exact_extent = true;
        t.rebuild_visible_cols();
    });
    EXPECT_TRUE(has("data-table"));
    EXPECT_FALSE(has("ecol-header-0"));
    EXPECT_FALSE(has("er0"));
    EXPECT_FALSE(has("dt-h-scrollbar"));
    EXPECT_FALSE(has("dt-v-scrollbar"));
    // Gestures on it do nothing harmful.
    window->simulate_keystrokes("tab down right");
    window->dispatch_scroll_wheel({{400, 300}, {-3, -3}, false, {}});
    redraw();
}

TEST_F(GridTest, JumpNearTheEndOfTenMillionRows) {
    change([](DataTable& t) {
        t.load_dataset(range_data_view(10'000'000));
        t.select_cell(9'999'000, 0, false);
        t.view.scroll_to_cursor_pending = true;
    });
    redraw();
    const ui::Bounds row = bounds("rn9999000");
    EXPECT_EQ(window->text("rn9999000"), "9999001");
    EXPECT_FLOAT_EQ(row.bottom(), bounds("data-table-rows").bottom()) << "the least scroll that shows it";
    EXPECT_LE(row.bottom(), bounds("dt-h-scrollbar").top()) << "whole, above the horizontal bar";
    const Dataset& d = *t().data.dataset;
    EXPECT_LE(d.first_window_row, 9'999'000u) << "its rows were fetched";
    EXPECT_GT(d.first_window_row + d.rows.size(), 9'999'000u);
    EXPECT_EQ(*window->style("rn9999000")->background, theme.cursor_bg);
    EXPECT_NEAR(bounds("dt-v-thumb").bottom(), 790, 1) << "the thumb at the end of its travel";
}

// A paste of 150,000 lines into a plain sheet reaches past the 100,000 rows
// the grid starts with: its last rows can be reached by Ctrl+Down and
// Ctrl+End and are shown, and Go To finds them.
TEST_F(GridTest, RowsPastedPastTheFirstHundredThousandAreShown) {
    std::string lines;
    for (int i = 1; i <= 150'000; ++i) lines += std::to_string(i) + "\n";
    ASSERT_TRUE(ui::write_to_clipboard(ui::ClipboardItem{lines, std::nullopt, std::nullopt}));
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    window->simulate_keystrokes("ctrl-v");
    redraw();
    ASSERT_EQ(t().cell_input_text(149'999, 0), "150000");
    const char* moves[] = {"ctrl-down", "ctrl-end"};
    for (const char* keys : moves) {
        change([](DataTable& t) { t.select_cell(0, 0, false); });
        window->simulate_keystrokes(keys);
        redraw();
        redraw();
        ASSERT_TRUE(t().view.cursor);
        EXPECT_EQ(t().view.cursor->row, 149'999u) << keys;
        ASSERT_TRUE(has("er149999")) << keys;
        EXPECT_EQ(window->text("er149999"), "150000");
        EXPECT_LE(bounds("er149999").bottom(), bounds("dt-h-scrollbar").top()) << keys;
    }
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    window->simulate_keystrokes("ctrl-g");
    window->simulate_input("a120000");
    window->simulate_keystrokes("enter");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{119'999, 0}));
}

// Row 5,000,001 shows whole: the row header, the corner above it and
// where the columns and their hit areas begin widen to its digits while it
// is in view, and narrow again back at the top.
TEST_F(GridTest, RowHeaderWidensToTheLargestRowNumberInView) {
    change([](DataTable& t) { t.load_dataset(range_data_view(5'000'000)); });
    EXPECT_EQ(bounds("rn0").width(), kMinRowHeaderWidth);
    window->simulate_keystrokes("ctrl-end");
    redraw();
    redraw();
    ASSERT_EQ(t().view.cursor->row, 5'000'000u);
    ASSERT_TRUE(has("rn5000000"));
    EXPECT_EQ(window->text("rn5000000"), "5000001");
    render::UiTextMetrics metrics(app.text_system());
    const uint32_t font = metrics.resolve_font(render::font_for_style(nullptr, "Inter"));
    const float digits = render::measure_text_width("5000001", font, metrics, 12);
    const ui::Bounds header = bounds("rn5000000");
    EXPECT_GT(header.width(), kMinRowHeaderWidth);
    EXPECT_GE(header.width(), digits + 2 * 12 + 1) << "the digits, the padding and the border";
    const float first_col = header.right();
    EXPECT_EQ(bounds("dt-h-scrollbar").left(), first_col);
    // A press just right of the header lands in the first column, one past
    // the first column's width in the second.
    const float width = t().view.col_widths.empty() ? kDefaultColWidth : t().view.col_widths[0];
    click({first_col + 1, header.top() + 10});
    EXPECT_EQ(t().view.cursor->col, 0u);
    click({first_col + width + 1, header.top() + 10});
    EXPECT_EQ(t().view.cursor->col, 1u);
    window->simulate_keystrokes("ctrl-home");
    redraw();
    redraw();
    EXPECT_EQ(t().view.cursor->row, 0u);
    EXPECT_EQ(bounds("rn0").width(), kMinRowHeaderWidth);
    EXPECT_EQ(bounds("dt-h-scrollbar").left(), kMinRowHeaderWidth);
}

// ---------------------------------------------------------------------------
// Scrolling

TEST_F(GridTest, WheelScrollsLinesOfTwentyPixelsAndStopsAtTheGrid) {
    window->dispatch_scroll_wheel({{400, 300}, {0, -3}, false, {}});
    redraw();
    EXPECT_DOUBLE_EQ(t().view.grid_rows.scroll_offset(), 60);
    EXPECT_EQ(window->text("er3"), "4");
    EXPECT_EQ(bounds("er3").top(), 21);
    window->dispatch_scroll_wheel({{400, 300}, {-2, 0}, false, {}});  // over the body: to the grid
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 40);
    EXPECT_DOUBLE_EQ(t().view.grid_rows.scroll_offset(), 60) << "a horizontal gesture leaves the rows";
    EXPECT_EQ(bounds("ecol-header-0").left(), 8);
    window->dispatch_scroll_wheel({{400, 300}, {0.4f, 0.2f}, true, {}});
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 40);
    EXPECT_EQ(wheels_behind, 0) << "nothing reaches the elements behind the grid";
}

TEST_F(GridTest, ThumbDragsScrollAndReleaseEndsThem) {
    const ui::Point h = center("dt-h-thumb");
    press(h);
    ASSERT_TRUE(t().pointer.h_scroll_drag);
    drag_to({h.x + 100, h.y});
    const float range = 4160 - 1222, track = 1222 - 1222.0f * 1222 / 4160;
    EXPECT_NEAR(t().view.scroll_offset[0], 100 * range / track, 0.01);
    drag_to({1279, h.y});  // past the end of the travel, still over the grid
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], range) << "clamped at the end";
    drag_to({1, h.y});
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 0) << "and at the start";
    release({1, h.y});
    EXPECT_FALSE(t().pointer.h_scroll_drag);
    EXPECT_FALSE(t().edit.meta_changed) << "a thumb drag changes no metadata";

    const ui::Point v = center("dt-v-thumb");
    press(v);
    // A target within half a pixel of the position moves nothing.
    sheet.update(app, [&](DataTable& tt, ui::Context<DataTable>&) {
        tt.pointer.v_scroll_drag = ThumbDrag{v.y, 0.4f};
        tt.handle_drag_move(v.x, v.y);
        EXPECT_DOUBLE_EQ(tt.view.grid_rows.scroll_offset(), 0);
        tt.pointer.v_scroll_drag = ThumbDrag{v.y, 0.75f};
        tt.handle_drag_move(v.x, v.y);
        EXPECT_DOUBLE_EQ(tt.view.grid_rows.scroll_offset(), 0.75);
        tt.pointer.v_scroll_drag = ThumbDrag{v.y, 0};
    });
    drag_to({v.x, v.y + 371});  // half the 742 px of travel
    EXPECT_NEAR(t().view.grid_rows.scroll_offset(), (2'000'000.0 - 766) / 2, 1);
    release({v.x, v.y + 371});
    EXPECT_FALSE(t().pointer.v_scroll_drag);
}

// Columns deleted, hidden or narrowed while the view is far right leave no
// empty grid: after deleting CV back to U with CW in view the grid showed
// the last column, AT, at its left edge and nothing right of it, no header
// and no cell. The view comes back so that the last column ends at the
// scrollbar, with the thumb at the end of its travel.
TEST_F(GridTest, ColumnsGoneFromUnderAFarScrollLeaveNoEmptyGrid) {
    const struct Case {
        const char* what;
        std::function<void(DataTable&)> step;
    } cases[] = {
        {"deleted",
         [](DataTable& t) {
             t.select_cell(0, 20, false);
             t.select_cell(0, 100, true);
             ASSERT_FALSE(t.delete_selected_cols());
         }},
        {"hidden",
         [](DataTable& t) {
             for (uint64_t c = 20; c <= 100; ++c) t.view.hidden_cols.insert(c);
             t.rebuild_visible_cols();
         }},
        {"narrowed",
         [](DataTable& t) {
             std::vector<uint64_t> cols;
             for (uint64_t c = 0; c <= 101; ++c) cols.push_back(c);
             t.set_col_widths(cols, 20);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        change([](DataTable& t) {
            t.view.hidden_cols.clear();
            t.rebuild_visible_cols();
            ASSERT_FALSE(enter_cell_text(t, 0, 101, "far"));
            t.select_cell(0, 101, false);
            t.view.scroll_to_cursor_pending = true;
        });
        ASSERT_GT(t().view.scroll_offset[0], 6000);
        change([&](DataTable& t) { c.step(t); });
        const uint64_t n = display_columns(t().view).count();
        const std::string last = "ecol-header-" + std::to_string(n - 1);
        ASSERT_TRUE(has(last));
        EXPECT_FLOAT_EQ(bounds(last).right(), bounds("dt-v-scrollbar").left()) << "the last column at the bar";
        EXPECT_LE(bounds("ecol-header-" + std::to_string(n - 2)).left(), bounds(last).left());
        EXPECT_TRUE(has("e" + std::to_string(mapped_position(t().view.visible_cols, n - 1))))
            << "its cell in the first row";
        EXPECT_NEAR(bounds("dt-h-thumb").right(), bounds("dt-h-scrollbar").right(), 0.01) << "the thumb at its end";
        // The view stays where it came back to: the wheel to the right
        // moves nothing, to the left it scrolls.
        const double at = t().view.scroll_offset[0];
        window->dispatch_scroll_wheel({{400, 300}, {-3, 0}, false, {}});
        redraw();
        EXPECT_LE(t().view.scroll_offset[0], at);
        window->dispatch_scroll_wheel({{400, 300}, {3, 0}, false, {}});
        redraw();
        EXPECT_LT(t().view.scroll_offset[0], at);
        window->simulate_keystrokes("ctrl-z");
        redraw();
    }
}

// ---------------------------------------------------------------------------
// Column headers

TEST_F(GridTest, ColumnHeaderSelectsAndHighlightsWholeColumns) {
    click(center("ecol-header-2"));
    EXPECT_TRUE(t().pointer.whole_cols_selected);
    EXPECT_EQ(t().view.cursor, (Cell{0, 2}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{99'999, 2}));
    EXPECT_EQ(*window->style("ecol-header-2")->background, theme.selection_bg);
    EXPECT_FALSE(window->style("ecol-header-0")->background) << "the cursor's column is not highlighted by itself";
    // Dragging across the headers widens the selection.
    press(center("ecol-header-3"));
    drag_to(center("ecol-header-5"));
    release(center("ecol-header-5"));
    EXPECT_EQ(t().view.selection_anchor->col, 3u);
    EXPECT_EQ(t().view.cursor->col, 5u);
    for (int c : {3, 4, 5}) EXPECT_EQ(*window->style("ecol-header-" + std::to_string(c))->background, theme.selection_bg);
    EXPECT_FALSE(t().pointer.col_header_drag);
    // Shift widens it without moving the anchor.
    click(center("ecol-header-7"), ui::Modifiers{.shift = true});
    EXPECT_EQ(t().view.selection_anchor->col, 3u);
    EXPECT_EQ(t().view.cursor->col, 7u);
}

TEST_F(GridTest, RightPressOnAColumnHeaderOpensItsMenu) {
    click(center("ecol-header-2"));
    click(center("ecol-header-2"), {}, ui::MouseButton::Right);
    ASSERT_TRUE(t().pointer.context_menu);
    EXPECT_EQ(t().pointer.context_menu->col, 2u);
    EXPECT_TRUE(t().pointer.context_menu_column_header);
    EXPECT_EQ(t().view.selection_anchor->col, 2u) << "inside the selection: kept";
    click(center("ecol-header-6"), {}, ui::MouseButton::Right);
    EXPECT_EQ(t().view.cursor->col, 6u) << "outside: the pressed column is selected";
    EXPECT_EQ(t().pointer.context_menu->col, 6u);
}

TEST_F(GridTest, HiddenColumnsHaveNoHeaderAndTheBlankOnesShowLetters) {
    change([](DataTable& t) {
        t.view.hidden_cols = {1};
        t.rebuild_visible_cols();
    });
    EXPECT_EQ(window->text("ecol-header-1"), "C");
    change([](DataTable& t) { t.view.scroll_offset[0] = 24 * 80; });
    EXPECT_EQ(window->text("ecol-header-24"), "Z");
    EXPECT_EQ(window->text("ecol-header-25"), "AA");
    EXPECT_EQ(window->text("ecol-header-26"), "AB");
}

// The letters of a column narrower than they are stay in its header: AB at
// 6 px ran its letters over the ends of AA's and AC's headers. Its resize
// handle is not cut with them.
TEST_F(GridTest, ANarrowHeadersLettersStayInIt) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 30, "x"));
        t.set_col_widths({27}, 6);
        t.view.scroll_offset[0] = 25 * 80;
        t.select_cell(30, 0, false);
    });
    ASSERT_EQ(window->text("ecol-header-27"), "AB");
    const ui::Bounds aa = bounds("ecol-header-26"), ab = bounds("ecol-header-27"), ac = bounds("ecol-header-28");
    ASSERT_FLOAT_EQ(ab.width(), 6);
    const ui::Image& img = window->draw();
    const auto ink = [&](float from, float to) {
        int n = 0;
        for (int y = int(ab.top()) + 2; y < int(ab.bottom()) - 2; ++y)
            for (int x = int(from); x < int(to); ++x) n += (img.pixel(x, y) >> 24) < 0x80 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(ink(aa.right() - 5, aa.right() - 1), 0) << "the end of AA's header";
    EXPECT_EQ(ink(ac.left() + 1, ac.left() + 5), 0) << "the start of AC's header";
    EXPECT_EQ(bounds("ecol-resize-27").width(), 7);
}

TEST_F(GridTest, ResizeHandleResizesWithATwentyPixelMinimum) {
    const ui::Point handle = center("ecol-resize-1");
    press(handle);
    EXPECT_FALSE(t().pointer.whole_cols_selected) << "the header under the handle does not see the press";
    ASSERT_TRUE(t().pointer.col_resize_drag);
    drag_to({handle.x + 25, handle.y});
    EXPECT_FLOAT_EQ(t().view.col_widths[1], 105);
    EXPECT_EQ(bounds("ecol-header-1").width(), 105);
    drag_to({handle.x - 100, handle.y});
    EXPECT_FLOAT_EQ(t().view.col_widths[1], 20);
    drag_to({handle.x - 90, handle.y});
    EXPECT_FLOAT_EQ(t().view.col_widths[1], 30) << "a narrow column can be dragged wider";
    release({handle.x - 90, handle.y});
    EXPECT_FALSE(t().pointer.col_resize_drag);
    EXPECT_TRUE(t().edit.meta_changed);
    EXPECT_TRUE(t().edit.modified);
}

// A column typed into past the sheet's stored widths (AD on a fresh sheet,
// whose list holds A to Z) resizes like the others; the columns between
// keep the default width.
TEST_F(GridTest, AColumnPastTheStoredWidthsResizes) {
    change([](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 29, "far"));
        t.view.scroll_offset[0] = 1600;  // AD near the middle of the window
    });
    ASSERT_LT(t().view.col_widths.size(), 30u) << "the fixture: AD has no stored width";
    const ui::Point handle = center("ecol-resize-29");
    press(handle);
    drag_to({handle.x + 40, handle.y});
    EXPECT_EQ(bounds("ecol-header-29").width(), 120);
    ASSERT_GE(t().view.col_widths.size(), 30u);
    EXPECT_FLOAT_EQ(t().view.col_widths[29], 120);
    EXPECT_FLOAT_EQ(t().view.col_widths[27], 80);
    drag_to({handle.x - 200, handle.y});
    EXPECT_FLOAT_EQ(t().view.col_widths[29], 20);
    release({handle.x - 200, handle.y});
    EXPECT_EQ(bounds("ecol-header-29").width(), 20);
    EXPECT_EQ(bounds("ecol-header-28").width(), 80);
    EXPECT_FALSE(t().pointer.col_resize_drag);
}

TEST_F(GridTest, DoublePressOnAResizeHandleAutofits) {
    change([](DataTable& t) { t.set_cell_text(3, 2, "a text rather wider than eighty pixels"); });
    auto at = [&](int64_t ms) { return std::chrono::nanoseconds(std::chrono::milliseconds(ms)); };
    ui::TextSystem& text = app.text_system();
    struct Press {
        uint64_t index;
        int64_t ms;
        bool autofit;
    };
    // Per line: a press on the handle of display column `index` at `ms`.
    const std::vector<std::vector<Press>> cases = {
        {{2, 1000, false}, {2, 1499, true}},                     // within 500 ms
        {{2, 1000, false}, {2, 1500, false}},                    // at 500 ms: a new resize
        {{2, 1000, false}, {2, 400, true}},                      // the clock went back
        {{2, 1000, false}, {3, 1100, false}},                    // two columns never autofit
        {{2, 1000, false}, {2, 1100, true}, {2, 1200, false}},   // a third press resizes
    };
    for (const auto& presses : cases) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.pointer = GridPointer{};
            t.view.col_widths.assign(26, 80);
            t.history.undo_stack.clear();
            for (const Press& p : presses) {
                t.pointer.col_resize_drag.reset();
                t.press_col_resize_handle(p.index, 0, at(p.ms), text, "Inter");
                EXPECT_EQ(!t.pointer.col_resize_drag, p.autofit) << p.ms;
            }
        });
        const bool fitted = presses.size() > 1 && presses[1].autofit;
        EXPECT_EQ(t().view.col_widths[2] != 80, fitted) << presses[1].ms;
        EXPECT_EQ(t().history.undo_stack.size(), fitted ? 1u : 0u);
    }
    const float w = t().view.col_widths[2];
    EXPECT_GT(w, 150);
    // Measured per character, unshaped, as auto-fit measures.
    render::UiTextMetrics metrics(text);
    const uint32_t inter = metrics.resolve_font(ui::Font{"Inter"});
    EXPECT_FLOAT_EQ(w, render::measure_text_width("a text rather wider than eighty pixels", inter, metrics, 12) + 15);
    EXPECT_EQ(t().history.undo_stack.back().kind, HistoryKind::ColWidths);
    EXPECT_EQ(t().history.undo_stack.back().widths_before, std::vector<float>{80});
}

// A double press on a column's edge fits the column to its own texts, not
// to a title merged over several columns, which shows across them all: a
// title over A1:D1 widened column A to the whole title. A text merged over
// rows of the one column still counts.
TEST_F(GridTest, AutofitLeavesOutTextsMergedOverSeveralColumns) {
    ui::TextSystem& text = app.text_system();
    const std::string title = "Quarterly sales by region, product line and channel";
    change([&](DataTable& t) {
        ASSERT_FALSE(enter_cell_text(t, 0, 0, title));
        ASSERT_FALSE(enter_cell_text(t, 1, 0, "north"));
        ASSERT_FALSE(enter_cell_text(t, 2, 0, "south-east"));
        ASSERT_FALSE(enter_cell_text(t, 4, 1, "a tall note in B"));
        t.select_cell(0, 0, false);
        t.select_cell(0, 3, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
        t.select_cell(4, 1, false);
        t.select_cell(6, 1, true);
        ASSERT_TRUE(t.merge_selection(MergeMode::All, false));
    });
    const auto at = [](int ms) { return std::chrono::nanoseconds(std::chrono::milliseconds(ms)); };
    render::UiTextMetrics metrics(text);
    const uint32_t inter = metrics.resolve_font(ui::Font{"Inter"});
    const struct Case {
        uint64_t col;
        std::string widest;
    } cases[] = {{0, "south-east"}, {1, "a tall note in B"}};
    for (const Case& c : cases) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.press_col_resize_handle(c.col, 0, at(1000), text, "Inter");
            t.pointer.col_resize_drag.reset();
            t.press_col_resize_handle(c.col, 0, at(1100), text, "Inter");
        });
        redraw();
        EXPECT_FLOAT_EQ(t().view.col_widths[c.col], render::measure_text_width(c.widest, inter, metrics, 12) + 15)
            << c.col;
    }
}

TEST_F(GridTest, ResizeEndsWhenTheButtonWentUpOutsideTheWindow) {
    const ui::Point handle = center("ecol-resize-0");
    press(handle);
    drag_to({handle.x + 10, handle.y});
    window->dispatch_mouse_up({{-40, -40}, ui::MouseButton::Left, {}, 1});  // outside: the grid does not see it
    redraw();
    ASSERT_TRUE(t().pointer.col_resize_drag);
    window->dispatch_mouse_move({{handle.x + 30, handle.y}, std::nullopt, {}});  // back, no button
    redraw();
    EXPECT_FALSE(t().pointer.col_resize_drag);
    EXPECT_TRUE(t().edit.meta_changed);
    EXPECT_FLOAT_EQ(t().view.col_widths[0], 90) << "the move without a button resizes no further";
}

// ---------------------------------------------------------------------------
// Row headers

TEST_F(GridTest, RowHeaderSelectsTheRowAcrossTheVisibleColumnsAndTwentySixMore) {
    change([](DataTable& t) {
        t.view.frozen_rows = 2;
        t.view.hidden_cols.clear();
        t.view.used_cols = 10;
        t.view.col_widths.resize(10);
        t.rebuild_visible_cols();
    });
    ASSERT_EQ(t().view.visible_cols.size(), 10u);
    click(center("efr1"));
    EXPECT_EQ(t().view.cursor, (Cell{1, 0}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{1, 35}));
    EXPECT_TRUE(t().pointer.whole_rows_selected);
    EXPECT_EQ(*window->style("efr1")->background, theme.selection_bg);
    // Dragging over further headers takes their rows in.
    press(center("er4"));
    drag_to(center("er6"));
    release(center("er6"));
    EXPECT_EQ(t().view.selection_anchor->row, 4u);
    EXPECT_EQ(t().view.cursor->row, 6u);
    // A right press inside the selection keeps it and opens the row's menu.
    click(center("er5"), {}, ui::MouseButton::Right);
    EXPECT_EQ(t().view.selection_anchor->row, 4u);
    ASSERT_TRUE(t().pointer.context_menu);
    EXPECT_EQ(t().pointer.context_menu->row, 5u);
    EXPECT_FALSE(t().pointer.context_menu_column_header);
    // The open menu lies over the headers below the pointer; with it closed
    // a right press outside the selection:
    change([](DataTable& t) { t.pointer.context_menu.reset(); });
    click(center("er9"), {}, ui::MouseButton::Right);
    EXPECT_EQ(t().view.cursor->row, 9u) << "outside it the row is selected first";
    EXPECT_EQ(t().view.selection_anchor->row, 9u);
}

TEST_F(GridTest, RowResizeStripSelectsAndResizesDownToTwelvePixels) {
    const ui::Point strip = center("er-row-resize3");
    press(strip);
    EXPECT_TRUE(t().pointer.whole_rows_selected) << "the strip's press selects the row as well";
    EXPECT_EQ(t().view.cursor->row, 3u);
    ASSERT_TRUE(t().pointer.row_resize_drag);
    sheet.update(app, [&](DataTable& tt, ui::Context<DataTable>&) { tt.handle_drag_move(strip.x, strip.y - 30); });
    EXPECT_FLOAT_EQ(t().view.row_heights.at(3), 12) << "an upward drag stops at 12 px";
    EXPECT_EQ(t().view.grid_rows.remeasure_pending(), std::vector<size_t>{3}) << "one item is measured again";
    EXPECT_DOUBLE_EQ(t().view.grid_rows.height(3), 12);
    redraw();
    EXPECT_EQ(bounds("er3").height(), 12);
    EXPECT_EQ(bounds("er4").top(), bounds("er3").bottom());
    drag_to({strip.x, strip.y});
    release({strip.x, strip.y});
    EXPECT_FLOAT_EQ(t().view.row_heights.at(3), 42);
    EXPECT_TRUE(t().edit.meta_changed);
    EXPECT_FALSE(t().pointer.row_resize_drag);
}

// Escape while a border or a thumb is held puts it back where the press
// found it: the release records no undo step and changes no layout.
TEST_F(GridTest, EscapeMidResizePutsTheBorderBack) {
    const size_t steps = t().history.undo_stack.size();
    const ui::Point col = center("ecol-resize-1");
    press(col);
    drag_to({col.x + 40, col.y});
    ASSERT_FLOAT_EQ(t().view.col_widths[1], 120);
    window->simulate_keystrokes("escape");
    redraw();
    EXPECT_FLOAT_EQ(t().view.col_widths[1], 80);
    EXPECT_EQ(bounds("ecol-header-1").width(), 80);
    drag_to({col.x + 70, col.y});
    release({col.x + 70, col.y});
    EXPECT_FLOAT_EQ(t().view.col_widths[1], 80) << "the motion after Escape moves nothing";
    EXPECT_EQ(t().history.undo_stack.size(), steps);

    change([](DataTable& tt) { tt.set_row_heights({5}, 33); });
    const size_t steps_then = t().history.undo_stack.size();
    const ui::Point row = center("er-row-resize5");
    press(row);
    drag_to({row.x, row.y + 30});
    ASSERT_FLOAT_EQ(t().view.row_heights.at(5), 63);
    window->simulate_keystrokes("escape");
    redraw();
    EXPECT_FLOAT_EQ(t().view.row_heights.at(5), 33);
    EXPECT_EQ(bounds("er5").height(), 33);
    release({row.x, row.y + 30});
    const ui::Point row3 = center("er-row-resize3");
    press(row3);
    drag_to({row3.x, row3.y + 30});
    window->simulate_keystrokes("escape");
    redraw();
    release({row3.x, row3.y + 30});
    EXPECT_FALSE(t().view.row_heights.count(3)) << "a row of the default height keeps no height of its own";
    EXPECT_EQ(bounds("er3").height(), 20);

    const ui::Point h = center("dt-h-thumb");
    press(h);
    drag_to({h.x + 100, h.y});
    ASSERT_GT(t().view.scroll_offset[0], 0);
    window->simulate_keystrokes("escape");
    redraw();
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 0);
    release({h.x + 100, h.y});
    EXPECT_EQ(t().history.undo_stack.size(), steps_then);
    EXPECT_FALSE(t().pointer.drag_active());
}

// ---------------------------------------------------------------------------
// Keys

// A row brought into view by the keys ends above the horizontal bar.
TEST_F(GridTest, ArrowDownShowsTheRowWholeAboveTheHorizontalBar) {
    for (int i = 0; i < 45; ++i) window->simulate_keystrokes("down");
    redraw();
    const std::string id = "er" + std::to_string(t().view.cursor->row);
    ASSERT_TRUE(has(id));
    EXPECT_LE(bounds(id).bottom(), bounds("dt-h-scrollbar").top());
    EXPECT_FLOAT_EQ(bounds(id).bottom(), bounds("data-table-rows").bottom()) << "the least scroll that shows it";
}

TEST_F(GridTest, TabActionsMoveTheCursorAndScrollItIntoView) {
    window->simulate_keystrokes("tab tab");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 2}));
    window->simulate_keystrokes("shift-tab");
    redraw();
    EXPECT_EQ(t().view.cursor, (Cell{0, 1}));
    change([](DataTable& t) { t.select_cell(0, 15, false); });
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().view.cursor->col, 16u);
    EXPECT_FLOAT_EQ(t().view.scroll_offset[0], 17 * 80 - 1232) << "the cursor's column comes into view";
    EXPECT_TRUE(has("ecol-header-16"));
    change([](DataTable& t) { t.select_cell(0, 25, false); });
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().view.cursor->col, 26u) << "on into the blank trailing columns";
    const uint64_t last = t().view.visible_cols.size() + 25;
    change([](DataTable& t) { t.move_cursor(0, 1'000, false); });
    window->simulate_keystrokes("tab");
    redraw();
    EXPECT_EQ(t().view.cursor->col, last) << "clamped at the last blank column";
    window->simulate_keystrokes("down down");
    redraw();
    EXPECT_EQ(t().view.cursor->row, 2u);
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// A painted frame's rows keep the sheet's maps only until the next write:
// the write then changes the maps in place instead of copying what it
// writes into, while a reader that took them (a snapshot) keeps its version.
TEST_F(GridTest, AWriteAfterAFrameChangesTheMapsInPlaceAndAReaderKeepsItsCopy) {
    change([](DataTable& t) { t.set_cell_text(0, 0, "before"); });
    const CellTextMap* painted = t().content.cell_texts.get();
    change([](DataTable& t) { t.set_cell_text(1, 0, "second"); });
    EXPECT_EQ(t().content.cell_texts.get(), painted) << "the frame's hold was let go, nothing copied";
    const std::string a1 = "e-text0", a2 = "e-text" + std::to_string(uint64_t{1} << 32);
    EXPECT_EQ(window->text(a1).value_or(""), "before");
    EXPECT_EQ(window->text(a2).value_or(""), "second");

    const std::shared_ptr<const CellTextMap> reader = t().content.cell_texts;
    change([](DataTable& t) { t.set_cell_text(0, 0, "after"); });
    EXPECT_NE(t().content.cell_texts.get(), reader.get());
    EXPECT_EQ(reader->at(Cell{0, 0}), "before");
    EXPECT_EQ(t().content.cell_texts->at(Cell{0, 0}), "after");
    EXPECT_EQ(window->text(a1).value_or(""), "after");
}

}  // namespace
}  // namespace datatable
