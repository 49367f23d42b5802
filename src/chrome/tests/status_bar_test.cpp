// The footer of the main window as a user meets it, drawn offscreen at
// 1280 × 800: the size and mode of what was typed or loaded, the selection
// summary and date info, the filter chip, the sizes, the buttons with their
// tooltips, the status message's spinner; and the tables behind them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/fixtures.h"
#include "datatable/tests/sheet_fixture.h"
#include "src/bars/selection_summary.h"
#include "src/chrome/render_status_bar.h"
#include "src/tests/window_fixture.h"
#include "src/core/uuid.h"
#include "warehouse/core/cache_dir.h"

namespace vantorix {
namespace {

using datatable::Cell;

class Footer : public testing::WindowFixture {
protected:
    SheetHandle sheet() { return *state().workspace.active_tab()->sheet(); }
    template <class F>
    void on_sheet(F&& f) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            f(t);
            cx.notify();
        });
        draw();
    }
    std::string text(const char* id) { return win().text(id).value_or("(absent)"); }
    // The tooltip after the pointer rests on the element.
    std::optional<std::string> tooltip_of(const char* id) {
        win().simulate_mouse_move(centre(id));
        draw();
        dispatcher->advance_clock(std::chrono::milliseconds(600));
        draw();
        return win().tooltip();
    }
    void set_status(std::optional<StatusMessage> m) {
        with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.chrome.status_message = std::move(m);
            cx.notify();
        });
        draw();
    }
    datatable::testing::ScratchDir dir;
    // A selection moved over the same cells and a value typed into it and
    // taken back; numbers with fractions, or whole ones.
    void follow_moves_and_an_edit(bool fractions);
};

TEST_F(Footer, WhatIsTypedGivesTheSheetItsSizeAndMode) {
    EXPECT_FALSE(win().bounds("footer-sheet-dims")) << "a new sheet has no size";
    EXPECT_FALSE(win().bounds("footer-sheet-mode"));
    on_sheet([](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 2, 1, "x")); });
    EXPECT_EQ(text("footer-sheet-dims"), "3 \u00d7 2");
    EXPECT_EQ(text("footer-sheet-mode"), "Spreadsheet");
    EXPECT_EQ(tooltip_of("footer-sheet-dims"), "Spreadsheet \u00b7 last edited row 2");
    EXPECT_EQ(tooltip_of("footer-sheet-mode"), "Spreadsheet mode \u00b7 all rows in memory, every formula correct");
    // Left to right in the footer's order.
    EXPECT_LT(bounds("footer-sheet-dims").origin.x, bounds("footer-sheet-mode").origin.x);
    EXPECT_LT(bounds("footer-db-btn").origin.x, bounds("footer-sheet-dims").origin.x);
}

// The size of a sheet of 20,000 texts follows each edit typed into it,
// growing and shrinking, however few of its texts an edit touches.
TEST_F(Footer, TheSizeOfALargeSheetFollowsEachEdit) {
    on_sheet([](DataTable& t) {
        for (uint64_t r = 0; r < 5000; ++r)
            for (uint64_t c = 0; c < 4; ++c) t.set_cell_text(r, c, std::to_string(r * 4 + c));
    });
    EXPECT_EQ(text("footer-sheet-dims"), "5,000 \u00d7 4");
    struct Step {
        uint64_t row, col;
        const char* typed;
        const char* dims;
    } steps[] = {
        {7999, 1, "far", "8,000 \u00d7 4"},   // a new last row
        {10, 9, "wide", "8,000 \u00d7 10"},   // a new last column
        {7999, 1, "", "5,000 \u00d7 10"},     // the last row emptied
        {10, 9, "", "5,000 \u00d7 4"},        // the last column emptied
        {4999, 3, "", "5,000 \u00d7 4"},      // the corner emptied: row 4,999 keeps others
        {3, 2, "x", "5,000 \u00d7 4"},        // inside: nothing moves
    };
    for (const Step& s : steps) {
        on_sheet([&](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, s.row, s.col, s.typed)); });
        EXPECT_EQ(text("footer-sheet-dims"), s.dims) << s.row << "," << s.col << " = " << s.typed;
    }
}

// Two large sheets shown in turn: each time a sheet comes back its size is
// found again from all its texts (the walk another sheet's texts leave no
// share of), whichever of them was seen last.
TEST_F(Footer, EachOfTwoLargeSheetsShowsItsOwnSizeWhenItComesBack) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    auto fill = [&](size_t tab, uint64_t rows, uint64_t cols) {
        state().workspace.panes[0].tabs.at(tab).sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            for (uint64_t r = 0; r < rows; ++r)
                for (uint64_t c = 0; c < cols; ++c) t.set_cell_text(r, c, std::to_string(r + c));
            cx.notify();
        });
    };
    fill(0, 3000, 70);
    fill(1, 9000, 3);
    struct Shown {
        size_t tab;
        const char* dims;
    } shown[] = {{0, "3,000 \u00d7 70"}, {1, "9,000 \u00d7 3"}, {0, "3,000 \u00d7 70"}, {1, "9,000 \u00d7 3"}};
    for (const Shown& s : shown) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.panes[0].active = s.tab;
            cx.notify();
        });
        draw();
        EXPECT_EQ(text("footer-sheet-dims"), s.dims) << "tab " << s.tab;
    }
    // An edit of the sheet in view after the switches.
    on_sheet([](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 8999, 0, "")); });
    on_sheet([](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 8999, 1, "")); });
    on_sheet([](DataTable& t) { ASSERT_FALSE(datatable::enter_cell_text(t, 8999, 2, "")); });
    EXPECT_EQ(text("footer-sheet-dims"), "8,999 \u00d7 3");
}

TEST_F(Footer, TheSelectionSummaryAndDateFollowTheSelection) {
    on_sheet([](DataTable& t) {
        for (uint64_t r = 0; r < 3; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r + 1)));
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 2, "2024-03-05"));
        t.view.selection_anchor = Cell{0, 0};
        t.view.cursor = Cell{9, 0};
    });
    // Count is the cells that hold something (three of the ten).
    EXPECT_EQ(text("footer-selection-summary"), "Sum 6 \u00b7 Avg 2 \u00b7 Count 3");
    EXPECT_FALSE(win().bounds("footer-date-info"));
    on_sheet([](DataTable& t) {
        t.view.selection_anchor.reset();
        t.view.cursor = Cell{0, 2};
    });
    EXPECT_FALSE(win().bounds("footer-selection-summary")) << "one cell has no summary";
    EXPECT_EQ(text("footer-date-info").rfind("Date 2024-03-05 \u00b7 ", 0), 0u) << text("footer-date-info");
    EXPECT_LE(bounds("footer-date-info").right(), bounds("footer-sheet-dims").origin.x);
}

// The summary of a selection dragged, grown and shrunk over the same cells,
// and after a value typed into it and taken back by Ctrl+Z: each time what
// the cells it covers hold, added row by row. The numbers have fractions,
// so a cell added twice or missed, or an order other than row by row,
// shows in the digits.
void Footer::follow_moves_and_an_edit(bool fractions) {
    constexpr uint64_t kRows = 60, kCols = 8;
    constexpr double kEmpty = std::numeric_limits<double>::infinity();
    // What each cell holds: a number, NaN for a word, kEmpty for nothing.
    std::vector<double> held(kRows * kCols, kEmpty);
    on_sheet([&](DataTable& t) {
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) {
                const uint64_t i = r * kCols + c;
                if (i % 11 == 3) continue;  // left empty
                if (i % 13 == 5) {
                    ASSERT_FALSE(datatable::enter_cell_text(t, r, c, "n/a"));
                    held[i] = std::numeric_limits<double>::quiet_NaN();
                    continue;
                }
                const std::string text = fractions
                                             ? fmt::format("{}.{:02}", static_cast<int>(i % 97) - 40, (i * 37) % 100)
                                             : fmt::format("{}", static_cast<int>(i % 97) - 40);
                ASSERT_FALSE(datatable::enter_cell_text(t, r, c, text));
                held[i] = std::stod(text);
            }
    });
    win().focus(sheet().read().frame.focus_handle);
    const auto expected = [&](uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
        SelectionSummary s;
        double sum = 0;
        uint64_t numbers = 0;
        for (uint64_t r = r0; r <= std::min(r1, kRows - 1); ++r)
            for (uint64_t c = c0; c <= std::min(c1, kCols - 1); ++c) {
                const double x = held[r * kCols + c];
                if (x == kEmpty) continue;
                ++s.count;
                if (!std::isnan(x)) sum += x, ++numbers;
            }
        if (numbers > 0) s.has_sum = s.has_avg = true, s.sum = sum, s.avg = sum / static_cast<double>(numbers);
        return selection_summary_text(s);
    };
    const auto select = [&](Cell anchor, Cell cursor) {
        on_sheet([&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    };
    const auto shown_for = [&](const char* what) {
        const DataTable& t = sheet().read();
        const Cell a = *t.view.selection_anchor, b = *t.view.cursor;
        EXPECT_EQ(text("footer-selection-summary"),
                  expected(std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row), std::max(a.col, b.col)))
            << what << ": " << a.row << "," << a.col << " to " << b.row << "," << b.col;
    };

    select(Cell{2, 1}, Cell{30, 5});
    shown_for("first");
    for (const char* stroke : {"shift-down", "shift-down", "shift-right", "shift-up", "shift-left", "shift-left"}) {
        EXPECT_TRUE(win().simulate_keystrokes(stroke)) << stroke;
        draw();
        shown_for(stroke);
    }
    struct Move {
        Cell anchor, cursor;
        const char* what;
    } moves[] = {
        {{3, 1}, {31, 5}, "dragged a row down"},
        {{0, 0}, {59, 7}, "everything"},
        {{10, 2}, {12, 3}, "inside"},
        {{40, 0}, {200, 30}, "past the content"},
        {{31, 5}, {3, 1}, "from the other corner"},
        {{55, 6}, {58, 7}, "apart"},
    };
    for (const Move& m : moves) {
        select(m.anchor, m.cursor);
        shown_for(m.what);
    }

    // A value typed into the selected cells, then taken back.
    select(Cell{3, 1}, Cell{31, 5});
    const std::string before = text("footer-selection-summary");
    on_sheet([](DataTable& t) {
        t.view.selection_anchor.reset();
        t.view.cursor = Cell{22, 3};
    });
    EXPECT_TRUE(win().simulate_keystrokes("1 0 0 0 enter"));
    draw();
    held[22 * kCols + 3] = 1000;
    select(Cell{3, 1}, Cell{31, 5});
    shown_for("after the edit");
    EXPECT_NE(text("footer-selection-summary"), before);
    select(Cell{4, 1}, Cell{32, 5});
    shown_for("moved after the edit");
    EXPECT_TRUE(win().simulate_keystrokes("ctrl-z"));
    draw();
    EXPECT_EQ(sheet().read().cell_input_text(22, 3), "") << "cell (22, 3) was one of the empty ones";
    held[22 * kCols + 3] = kEmpty;
    shown_for("after the undo");
    select(Cell{3, 1}, Cell{31, 5});
    EXPECT_EQ(text("footer-selection-summary"), before) << "back where it was";
}

TEST_F(Footer, TheSummaryFollowsASelectionMovedOverTheSameCellsAndAnEditTakenBack) {
    follow_moves_and_an_edit(true);
}

// Whole numbers are added from each kept row's own sum: the same answers.
TEST_F(Footer, WholeNumbersFollowASelectionMovedOverTheSameCellsAndAnEditTakenBack) {
    follow_moves_and_an_edit(false);
}

TEST_F(Footer, ADataViewShowsItsRowsAndPath) {
    std::string csv = "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11\n";
    for (int r = 0; r < 1000; ++r) csv += std::to_string(r) + ",1,2,3,4,5,6,7,8,9,10,11\n";
    const std::filesystem::path path = dir.write("big.csv", csv);
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    on_sheet([&](DataTable& t) { t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value())); });
    EXPECT_EQ(text("footer-sheet-dims"), "1,000 \u00d7 12");
    EXPECT_EQ(text("footer-sheet-mode"), "Data View");
    EXPECT_EQ(tooltip_of("footer-sheet-dims"), "Dataset: " + path.string() + " \u00b7 1,000 rows");
    EXPECT_EQ(tooltip_of("footer-sheet-mode"), "Data View mode \u00b7 DuckDB-backed; only pushdown aggregates correct");
    // One column from the header row down: SQL over the data rows.
    on_sheet([](DataTable& t) {
        t.view.selection_anchor = Cell{0, 0};
        t.view.cursor = Cell{4, 0};
    });
    EXPECT_EQ(text("footer-selection-summary"), "Sum 6 \u00b7 Avg 1.5 \u00b7 Count 4");
}

// Ranges added to the selection with Shift+F8 are summed with the one
// being selected, as the grid highlights them together; a plain press
// starts a new selection without them.
TEST_F(Footer, RangesAddedWithShiftF8AreSummedTogether) {
    on_sheet([](DataTable& t) {
        for (uint64_t r = 0; r < 3; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r + 1)));
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 2, "100"));
        ASSERT_FALSE(datatable::enter_cell_text(t, 1, 2, "200"));
    });
    const auto cell = [](uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); };
    const auto shift_click = [&](const std::string& id) {
        win().simulate_click(centre(id), ui::MouseButton::Left, ui::Modifiers{.shift = true});
        draw();
    };
    click(cell(9, 5));
    click(cell(0, 0));
    keys("shift-f8");
    shift_click(cell(2, 0));
    keys("shift-f8");
    EXPECT_EQ(text("footer-selection-summary"), "Sum 6 \u00b7 Avg 2 \u00b7 Count 3") << "A1:A3";
    keys("shift-f8");
    click(cell(0, 2));
    shift_click(cell(1, 2));
    ASSERT_EQ(sheet().read().view.extra_ranges.size(), 1u);
    // 1 + 2 + 3 + 100 + 200 over five cells.
    EXPECT_EQ(text("footer-selection-summary"), "Sum 306 \u00b7 Avg 61.2 \u00b7 Count 5");
    keys("shift-f8");
    EXPECT_EQ(text("footer-selection-summary"), "Sum 306 \u00b7 Avg 61.2 \u00b7 Count 5") << "C1:C2 added too";
    click(cell(0, 1));
    shift_click(cell(1, 2));
    EXPECT_EQ(text("footer-selection-summary"), "Sum 300 \u00b7 Avg 150 \u00b7 Count 2") << "B1:C2 alone";
}

// A pivot placed beside its data: the cells of its block count and sum as
// the sheet shows them, with the typed cells beside them, and a new result
// of the pivot shows at once.
TEST_F(Footer, APivotsBlockIsSummedAsItShows) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    const char* cells[4][2] = {{"Region", "Amount"}, {"North", "10"}, {"South", "8"}, {"North", "6"}};
    datatable::PivotConfig config;
    config.source_sheet = "Data";
    config.row_fields = {"Region"};
    config.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"}};
    config.show_row_totals = config.show_col_totals = true;
    config.layout = 1;
    config.source_row_end = 3;
    config.source_col_end = 1;
    on_sheet([&](DataTable& t) {
        for (uint64_t r = 0; r < 4; ++r)
            for (uint64_t c = 0; c < 2; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, r, c, cells[r][c]));
        ASSERT_FALSE(t.add_pivot("P", 0, 4, "Data", config));
    });
    const SheetHandle data = sheet();
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(data, "P", "Data", cx); });
    draw();
    // Region | Sum of Amount at E1: North 16, South 8, Grand Total 24.
    ASSERT_EQ(datatable::pivot_cell_text(data.read().view.embedded_pivots.at(0), 3, 4), "Grand Total");
    const auto select = [&](Cell from, Cell to) {
        on_sheet([&](DataTable& t) {
            t.view.selection_anchor = from;
            t.view.cursor = to;
        });
        return text("footer-selection-summary");
    };
    EXPECT_EQ(select(Cell{1, 5}, Cell{3, 5}), "Sum 48 \u00b7 Avg 16 \u00b7 Count 3");
    EXPECT_EQ(select(Cell{0, 4}, Cell{3, 5}), "Sum 48 \u00b7 Avg 16 \u00b7 Count 8");
    // Typed 10, 8, 6 and the pivot's 16, 8, 24; its labels counted too.
    EXPECT_EQ(select(Cell{1, 1}, Cell{3, 5}), "Sum 72 \u00b7 Avg 12 \u00b7 Count 9");

    // Counted instead of summed: North 2, South 1, Grand Total 3.
    config.value_fields.at(0).aggregation = datatable::PivotAggregation::Count;
    EXPECT_EQ(select(Cell{1, 5}, Cell{3, 5}), "Sum 48 \u00b7 Avg 16 \u00b7 Count 3");
    on_sheet([&](DataTable& t) { t.update_pivot("P", config); });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(data, "P", "Data", cx); });
    draw();
    EXPECT_EQ(text("footer-selection-summary"), "Sum 6 \u00b7 Avg 2 \u00b7 Count 3");
}

// A file of dates opened as a Data View: one column of dates is counted,
// not summed as day numbers, as the same cells two columns wide are.
TEST_F(Footer, ADataViewColumnOfDatesIsCountedNotSummed) {
    std::string csv = "when,n\n";
    for (int d = 1; d <= 9; ++d) csv += fmt::format("2024-03-0{},{}\n", d, d);
    auto loaded = datatable::load_file(dir.write("dates.csv", csv), 0);
    ASSERT_TRUE(loaded) << loaded.message();
    on_sheet([&](DataTable& t) { t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value())); });
    ASSERT_EQ(text("footer-sheet-mode"), "Data View");
    on_sheet([](DataTable& t) {
        t.view.selection_anchor = Cell{1, 0};
        t.view.cursor = Cell{9, 0};
    });
    EXPECT_EQ(text("footer-selection-summary"), "Count 9");
    on_sheet([](DataTable& t) { t.view.cursor = Cell{9, 1}; });
    EXPECT_EQ(text("footer-selection-summary"), "Sum 45 \u00b7 Avg 5 \u00b7 Count 18");
}

TEST_F(Footer, ADateAFormulaComputedHasItsDateInfo) {
    on_sheet([](DataTable& t) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "=DATE(2024,3,5)"));
        t.view.cursor = Cell{0, 0};
    });
    dispatcher->run_until_parked();
    draw();
    EXPECT_EQ(text("footer-date-info").rfind("Date 2024-03-05 \u00b7 ", 0), 0u) << text("footer-date-info");
}

TEST_F(Footer, TheFilterChipNamesTheFilteredColumnsAndOpensTheLowest) {
    const char* names[] = {"Region", "Year", "Product", "Channel", "Store"};
    on_sheet([&](DataTable& t) {
        for (uint64_t c = 0; c < 5; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, 0, c + 1, names[c]));
        t.filter.filter_enabled = true;
        t.filter.header_row = 0;
        auto columns = std::make_shared<std::map<uint64_t, datatable::ColumnFilter>>();
        for (uint64_t c : {5u, 3u, 1u, 2u, 4u}) (*columns)[c].chosen = std::set<std::string>{"x"};
        (*columns)[7];  // offered values only: not filtering
        t.filter.columns = columns;
    });
    EXPECT_EQ(text("footer-filter-pill"), "Filter \u00b7 5 cols");
    EXPECT_EQ(tooltip_of("footer-filter-pill-chip"), "Region, Year, Product +2 more");
    click("footer-filter-pill-chip");
    EXPECT_EQ(sheet().read().filter.filter_popup, std::optional<uint64_t>(1));
    click("footer-filter-pill-chip");
    EXPECT_EQ(sheet().read().filter.filter_popup, std::optional<uint64_t>(1)) << "the chip opens, never closes";
    on_sheet([](DataTable& t) { t.filter.filter_enabled = false; });
    EXPECT_FALSE(win().bounds("footer-filter-pill"));
}

// With vim mode switched on and the grid focused, the footer names the
// grid's mode as its keys change it.
TEST_F(Footer, TheGridsVimModeFollowsItsKeys) {
    configs::Config c = configs::Config::defaults();
    c.spreadsheet_vim_mode = true;
    configs::install_config(app, std::move(c));
    // The sheet's keys read the switch from the settings.
    on_sheet([&](DataTable& t) {
        t.view.cursor = Cell{1, 1};
        t.view.selection_anchor.reset();
    });
    win().focus(sheet().read().frame.focus_handle);
    draw();
    EXPECT_EQ(text("footer-vim-mode"), "NORMAL");
    for (const auto& [stroke, mode] : {std::pair{"v", "VISUAL"}, {"shift-v", "V-LINE"}, {"escape", "NORMAL"},
                                       {"i", "INSERT"}, {"escape", "NORMAL"}}) {
        EXPECT_TRUE(win().simulate_keystrokes(stroke)) << stroke;
        draw();
        EXPECT_EQ(text("footer-vim-mode"), mode) << stroke;
    }
    // Normal mode again: "j" moves down a row (V-LINE left the cursor at
    // the row's last visible column).
    const Cell before = *sheet().read().view.cursor;
    EXPECT_TRUE(win().simulate_keystrokes("j"));
    draw();
    EXPECT_EQ(sheet().read().view.cursor, (Cell{before.row + 1, before.col}));

    // Switched off in the settings, "j" is typed into the cell again.
    configs::Config off = configs::Config::defaults();
    configs::install_config(app, std::move(off));
    EXPECT_TRUE(win().simulate_keystrokes("j"));
    draw();
    EXPECT_EQ(sheet().read().edit.edit_mode, datatable::EditMode::Editing);
}

TEST(FooterTables, FilterChipsOfFewColumnsAndUnnamedOnes) {
    DataTable t = datatable::testing::make_sheet();
    ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "Name"));
    auto columns = std::make_shared<std::map<uint64_t, datatable::ColumnFilter>>();
    (*columns)[27].chosen = std::set<std::string>{};
    (*columns)[0].chosen = std::set<std::string>{"a"};
    t.filter.columns = columns;
    EXPECT_FALSE(filter_chip(t)) << "the filter is off";
    t.filter.filter_enabled = true;
    std::optional<FilterChip> chip = filter_chip(t);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->tooltip, "A, AB") << "row 0 is the header without one set; empty texts give the letters";
    EXPECT_EQ(chip->count, 2u);
    t.filter.header_row = 1;
    chip = filter_chip(t);
    EXPECT_EQ(chip->tooltip, "Name, AB");
    EXPECT_EQ(chip->first_col, 0u);
}

TEST_F(Footer, CacheAndFileSizes) {
    EXPECT_FALSE(win().bounds("footer-file-size")) << "never saved";
    EXPECT_FALSE(win().bounds("footer-cache-size"));
    const std::filesystem::path file = dir.write("p.vantor", std::string(1536, 'x'));
    setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    const auto cache = warehouse::warehouse_cache_dir(uuid_text(state().project.project_id));
    ASSERT_TRUE(cache);
    std::filesystem::create_directories(*cache / "nested");
    std::ofstream(*cache / "a.parquet") << std::string(3 * 1024 * 1024, 'a');
    std::ofstream(*cache / "b.parquet") << std::string(2 * 1024 * 1024, 'b');
    std::ofstream(*cache / "nested" / "c.parquet") << std::string(9 * 1024 * 1024, 'c');  // not counted
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.project.project_path = file.string();
        cx.notify();
    });
    draw();
    EXPECT_EQ(text("footer-file-size"), "1.5 KB");
    EXPECT_EQ(text("footer-cache-size"), "Cache: 5.0 MB");
    EXPECT_EQ(tooltip_of("footer-file-size"), file.string());
    std::filesystem::remove_all(*cache);
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.project.project_path = (dir.path() / "gone.vantor").string();
        cx.notify();
    });
    draw();
    EXPECT_FALSE(win().bounds("footer-file-size"));
    EXPECT_FALSE(win().bounds("footer-cache-size"));
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(Footer, ButtonsShowTheirTooltipsAndToggleTheirPanels) {
    EXPECT_EQ(tooltip_of("file-tree-toggle"), "File Explorer");
    EXPECT_EQ(tooltip_of("sharing-toggle"), "Sharing");
    EXPECT_EQ(tooltip_of("footer-db-btn"), "SQL Bar");
    click("file-tree-toggle");
    EXPECT_TRUE(state().side_panels.show_file_tree);
    EXPECT_TRUE(win().bounds("file-tree-panel"));
    click("file-tree-toggle");
    EXPECT_FALSE(state().side_panels.show_file_tree);
}

// The footer's buttons draw their icons in the muted text colour and in
// the primary one while the pointer is over them.
TEST_F(Footer, ButtonIconsLightUpUnderThePointer) {
    const configs::ResolvedTheme theme = palette_of(app).theme;
    for (const char* id : {"file-tree-toggle", "footer-db-btn"}) {
        expect_ink(id, theme.text_muted, "at rest");
        hover(id);
        expect_ink(id, theme.text_primary, "under the pointer");
        hover("footer");
        expect_ink(id, theme.text_muted, "left");
    }
}

TEST_F(Footer, TheSqlBarOpensAtAFifthOfTheWindowAndKeepsItsHeight) {
    const struct {
        float height, want;
    } cases[] = {{1000, 200}, {300, 80}, {4000, 600}};
    for (const auto& c : cases) EXPECT_EQ(default_sql_bar_height(c.height), c.want) << c.height;
    click("footer-db-btn");
    EXPECT_TRUE(state().sql.bar_open);
    EXPECT_EQ(state().sql.bar_height, 160) << "a fifth of 800 px";
    EXPECT_FALSE(state().sql.query_tabs.empty());
    with([](VantorApp& s, ui::Context<VantorApp>&) { s.sql.bar_height = 333; });
    click("footer-db-btn");
    EXPECT_FALSE(state().sql.bar_open);
    click("footer-db-btn");
    EXPECT_EQ(state().sql.bar_height, 333);
}

TEST_F(Footer, WorkInProgressTurnsTheSpinnerAndANoticeShowsTheInfoIcon) {
    set_status(StatusMessage{"Saving\u2026", false});
    EXPECT_EQ(text("status-inline"), "Saving\u2026");
    ASSERT_TRUE(win().bounds("status-spinner"));
    EXPECT_FALSE(win().bounds("status-info-icon"));
    const ui::Bounds b = bounds("status-spinner");
    const auto crop = [&] {
        std::string out;
        for (int y = int(b.origin.y); y < int(b.bottom()); ++y)
            for (int x = int(b.origin.x); x < int(b.right()); ++x) out += pixel(x, y);
        return out;
    };
    const std::string before = crop();
    dispatcher->advance_clock(std::chrono::milliseconds(250));
    draw();
    EXPECT_NE(crop(), before) << "a quarter second later the icon has turned";
    dispatcher->advance_clock(std::chrono::milliseconds(750));
    draw();
    EXPECT_EQ(crop(), before) << "one turn a second";
    set_status(StatusMessage{"Saved", true});
    EXPECT_TRUE(win().bounds("status-info-icon"));
    EXPECT_FALSE(win().bounds("status-spinner"));
    set_status(std::nullopt);
    EXPECT_FALSE(win().bounds("status-inline"));
}

TEST_F(Footer, TheFooterIsA24PxPanelRowWithATopBorder) {
    const ui::Bounds f = bounds("footer");
    EXPECT_EQ(f.origin.y, 776);
    EXPECT_EQ(f.size.height, 24);
    const configs::ResolvedTheme theme = palette_of(app).theme;
    EXPECT_EQ(pixel(640, 776), hex(theme.border_subtle));
    EXPECT_EQ(pixel(640, 790), hex(theme.bg_panel));
}

TEST(FooterTables, ByteSizes) {
    const struct {
        uint64_t bytes;
        const char* want;
    } cases[] = {{0, "0 B"},       {512, "512 B"},        {1023, "1023 B"},          {1024, "1.0 KB"},
                 {1536, "1.5 KB"}, {5242880, "5.0 MB"}, {3ull << 30, "3.0 GB"}, {(1ull << 30) - 1, "1024.0 MB"}};
    for (const auto& c : cases) EXPECT_EQ(format_byte_size(c.bytes), c.want) << c.bytes;
}

TEST(FooterTables, SharingLabelsAndColours) {
    const struct {
        SharingState s;
        const char* label;
        SharingTone tone;
    } cases[] = {
        {{}, "Sharing", SharingTone::Muted},
        {{true, false, false}, "Sharing \u2014 connected", SharingTone::Red},
        {{true, true, true}, "Sharing \u2014 connected", SharingTone::Accent},
        // Unreachable is red whatever the live link says; polling is amber.
        {{true, true, false}, "Sharing \u2014 connected", SharingTone::Red},
        {{true, false, true}, "Sharing \u2014 connected", SharingTone::Amber},
        {{false, false, false, true}, "Sharing \u2014 you are hosting", SharingTone::Accent},
        {{false, false, false, true, true}, "Sharing \u2014 starting\u2026", SharingTone::Accent},
        {{true, true, true, true}, "Sharing \u2014 you are hosting", SharingTone::Accent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sharing_label(c.s), c.label);
        EXPECT_EQ(sharing_tone(c.s), c.tone) << c.label;
    }
}

TEST(FooterTables, TheVimModeComesFromTheFocusedEditor) {
    VimSources grid;
    grid.spreadsheet_vim = true;
    grid.grid_focused = true;
    grid.grid_mode = VimMode::Insert;
    VimSources sql;
    sql.code_editor_vim = true;
    sql.sql_editor_focused = true;
    sql.sql_mode = VimMode::VisualLine;
    VimSources sql_off = sql;
    sql_off.code_editor_vim = false;
    VimSources paper;
    paper.code_editor_vim = true;
    paper.tab_editor_focused = true;  // its emulation off: no mode
    VimSources grid_off = grid;
    grid_off.spreadsheet_vim = false;
    const struct {
        VimSources s;
        std::optional<VimMode> want;
    } cases[] = {{grid, VimMode::Insert}, {sql, VimMode::VisualLine}, {sql_off, std::nullopt},
                 {paper, std::nullopt},   {grid_off, std::nullopt},   {{}, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(footer_vim_mode(c.s), c.want);
    const char* names[] = {"NORMAL", "INSERT", "VISUAL", "V-LINE", "V-BLOCK"};
    for (uint8_t m = 0; m < 5; ++m) EXPECT_EQ(vim_mode_name(VimMode(m)), names[m]);
}

}  // namespace
}  // namespace vantorix
