// The filter range's outline and the column filter popup in an offscreen
// window, typed through the commit path and worked with presses and keys:
// sorting, the search, the tri-state "Select All", the value rows in their
// scrolling list, "Clear Filter" and the press outside that closes it.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/commit.h"
#include "datatable/preview/range_source.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace datatable {
namespace {

class FilterPopupTest : public testing::GridTest {
protected:
    void type(uint64_t row, uint64_t col, std::string text) {
        change([&](DataTable& t) { ASSERT_FALSE(enter_cell_text(t, row, col, std::move(text))); });
    }
    // B1 "Name" over the texts in B2 on, a filter over B1 and its block, the
    // popup opened by its button.
    void open_on(const std::vector<std::string>& values) {
        type(0, 1, "Name");
        for (size_t i = 0; i < values.size(); ++i) type(i + 1, 1, values[i]);
        change([](DataTable& t) {
            t.view.cursor = Cell{0, 1};
            t.view.selection_anchor.reset();
            t.create_filter();
            t.view.cursor = Cell{20, 5};
        });
        click(center("funnel-e1"));
        ASSERT_EQ(t().filter.filter_popup, 1u);
    }
    std::string label() { return window->text("filter-select-all").value_or("<none>"); }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (size_t i = 0; has("filter-val" + std::to_string(i)); ++i)
            out.push_back(window->text("filter-val" + std::to_string(i)).value_or(""));
        return out;
    }
    void keys(const std::string& k) {
        window->simulate_keystrokes(k);
        redraw();
    }
    const std::optional<std::set<std::string>>& chosen() { return t().filter.columns->at(1).chosen; }
};

// The select-all label in its four cases, and a search typed through the
// keys that matches case-insensitively by substring.
TEST_F(FilterPopupTest, SelectAllStatesAndTheSearch) {
    open_on({"cab", "Abc", "a b", "xyz"});
    EXPECT_EQ(label(), "\u2611 Select All") << "no filter: every value checked";
    EXPECT_EQ(window->text("filter-search-text"), "Search...");
    // The magnifier is a drawing: the interface fonts have no emoji.
    EXPECT_GT(bounds("filter-search-icon").width(), 0);
    EXPECT_EQ(window->text("filter-search-input"), "Search...");
    keys("shift-a shift-b");
    EXPECT_EQ(t().filter.filter_popup_query, "AB");
    EXPECT_EQ(window->text("filter-search-text"), "AB");
    EXPECT_EQ(rows(), (std::vector<std::string>{"\u2611Abc", "\u2611cab"}));
    keys("z");
    EXPECT_EQ(label(), "\u2610 Select All") << "nothing shown";
    EXPECT_EQ(bounds("filter-values").height(), 0);
    click(center("filter-select-all"));
    EXPECT_FALSE(chosen()) << "nothing to select";
    keys("backspace");
    // Unchecking one shown value selects every other, hidden ones included.
    click(center("filter-val0"));
    EXPECT_EQ(*chosen(), (std::set<std::string>{"a b", "cab", "xyz"}));
    EXPECT_EQ(label(), "\u229f Select All");
    click(center("filter-val1"));
    EXPECT_EQ(label(), "\u2610 Select All");
    // Checking all again leaves an explicit selection of every value.
    click(center("filter-select-all"));
    EXPECT_EQ(label(), "\u2611 Select All");
    EXPECT_EQ(*chosen(), (std::set<std::string>{"Abc", "a b", "cab", "xyz"}));
    EXPECT_TRUE(t().filter.column_active(1));
    // "Select All" on ☑ during the search removes only the shown values.
    click(center("filter-select-all"));
    EXPECT_EQ(*chosen(), (std::set<std::string>{"a b", "xyz"}));
    const std::vector<uint64_t>& shown = t().view.visible_rows;
    EXPECT_EQ(std::vector<uint64_t>(shown.begin(), shown.begin() + 3), (std::vector<uint64_t>{0, 3, 4}))
        << "cab and Abc hidden";
    click(center("filter-clear"));
    EXPECT_FALSE(chosen());
    EXPECT_EQ(t().filter.filter_popup, 1u) << "Clear Filter leaves the popup open";
    keys("escape");
    EXPECT_FALSE(t().filter.filter_popup);
    EXPECT_TRUE(t().filter.filter_popup_query.empty());
}

// Byte order with the empty text first as "(blank)"; a formula is listed by
// its result.
TEST_F(FilterPopupTest, ValuesInByteOrderAndFormulasByTheirResult) {
    open_on({"a", "=\"\"", "B", "=5*2"});
    EXPECT_EQ(rows(), (std::vector<std::string>{"\u2611(blank)", "\u2611" "10", "\u2611" "B", "\u2611" "a"}));
}

// A row of the filtered block whose cell in the column is empty is offered
// as "(blank)": unticking another value keeps it shown, and it is hidden
// and shown again by its own row.
TEST_F(FilterPopupTest, AnEmptyCellIsOfferedAsBlankAndKeepsItsRow) {
    const std::vector<std::string> ids = {"Id", "1", "2", "3", "4"};
    const std::vector<std::string> names = {"Name", "x", "", "y", "x"};
    for (size_t r = 0; r < ids.size(); ++r) {
        type(r, 0, ids[r]);
        if (!names[r].empty()) type(r, 1, names[r]);
    }
    change([](DataTable& t) {
        t.view.cursor = Cell{0, 1};
        t.view.selection_anchor = Cell{0, 0};
        t.create_filter();
        t.view.cursor = Cell{20, 5};
        t.view.selection_anchor.reset();
    });
    ASSERT_EQ(t().filter.data_end_row, 4u);
    click(center("funnel-e1"));
    ASSERT_EQ(t().filter.filter_popup, 1u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"\u2611(blank)", "\u2611x", "\u2611y"}));
    auto shown = [&] {
        const std::vector<uint64_t>& v = t().view.visible_rows;
        std::vector<uint64_t> out;
        for (uint64_t r : v)
            if (r <= 4) out.push_back(r);
        return out;
    };
    click(center("filter-val1"));  // x
    EXPECT_EQ(shown(), (std::vector<uint64_t>{0, 2, 3})) << "the empty row stays";
    click(center("filter-val0"));  // (blank)
    EXPECT_EQ(shown(), (std::vector<uint64_t>{0, 3}));
    click(center("filter-val0"));
    EXPECT_EQ(shown(), (std::vector<uint64_t>{0, 2, 3}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"\u2611(blank)", "\u2610x", "\u2611y"}));
}

// The value rows are a virtual list 200 px high: only the rows in view are
// built, and the wheel scrolls it without scrolling the grid.
TEST_F(FilterPopupTest, ValueListScrolls) {
    std::vector<std::string> values;
    for (int i = 0; i < 60; ++i) values.push_back("v" + std::to_string(100 + i));
    open_on(values);
    EXPECT_EQ(bounds("filter-values").height(), 200);
    EXPECT_EQ(bounds("filter-popup").width(), 240);
    EXPECT_TRUE(has("filter-val7"));
    EXPECT_FALSE(has("filter-val30"));
    const uint64_t top = t().row_list().logical_scroll_top().item;
    window->simulate_mouse_move(center("filter-values"));
    window->dispatch_scroll_wheel({center("filter-values"), {0, -26 * 30}, true, {}});
    redraw();
    EXPECT_TRUE(has("filter-val30"));
    EXPECT_EQ(window->text("filter-val30"), "\u2611v130");
    EXPECT_EQ(t().row_list().logical_scroll_top().item, top) << "the grid did not scroll";
    click(center("filter-val30"));
    EXPECT_EQ(chosen()->count("v130"), 0u);
    EXPECT_EQ(chosen()->size(), 59u);
}

// Sorting closes the popup; a press outside closes it and still reaches
// the cell under it.
TEST_F(FilterPopupTest, SortAndPressOutside) {
    open_on({"b", "c", "a"});
    click(center("filter-sort-za"));
    EXPECT_FALSE(t().filter.filter_popup);
    // The values now run c, b, a down the column.
    std::vector<std::string> order;
    for (uint64_t r = 0; r < 4; ++r) {
        const std::string v = window->text("e-text" + std::to_string((r << 32) | 1)).value_or("");
        if (v.size() == 1) order.push_back(v);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(t().raw_cell_text(0, 1), "Name") << "the header row stays above its data";
    EXPECT_EQ(t().raw_cell_text(1, 1), "c");
    click(center("funnel-e1"));
    ASSERT_TRUE(t().filter.filter_popup);
    click(center("e" + std::to_string((uint64_t{6} << 32) | 4)));
    EXPECT_FALSE(t().filter.filter_popup);
    EXPECT_EQ(t().view.cursor, (Cell{6, 4}));
}

// Delete over a filtered block empties the rows it shows; the rows the
// filter hides inside the selection keep their cells, which the user never
// saw, and Undo gives the cleared ones back.
TEST_F(FilterPopupTest, DeleteOverAFilteredBlockKeepsTheRowsItHides) {
    for (uint64_t r = 1; r <= 6; ++r) type(r, 2, "c" + std::to_string(r));
    open_on({"pear", "fig", "pear", "fig", "pear", "fig"});
    click(center("filter-val0"));  // untick fig
    ASSERT_EQ(*chosen(), (std::set<std::string>{"pear"}));
    keys("escape");
    // B2 to C6 as shown: the pear rows 2, 4 and 6, the fig rows 3 and 5
    // hidden between them.
    click(center("e" + std::to_string((uint64_t{1} << 32) | 1)));
    keys("shift-right shift-down shift-down");
    ASSERT_EQ(t().view.cursor, (Cell{5, 2}));
    keys("delete");
    std::vector<std::string> cells;
    for (uint64_t r = 1; r <= 6; ++r) cells.push_back(t().raw_cell_text(r, 1) + "|" + t().raw_cell_text(r, 2));
    EXPECT_EQ(cells, (std::vector<std::string>{"|", "fig|c2", "|", "fig|c4", "|", "fig|c6"}));
    change([](DataTable& t) { t.undo(); });
    cells.clear();
    for (uint64_t r = 1; r <= 6; ++r) cells.push_back(t().raw_cell_text(r, 1) + "|" + t().raw_cell_text(r, 2));
    EXPECT_EQ(cells, (std::vector<std::string>{"pear|c1", "fig|c2", "pear|c3", "fig|c4", "pear|c5", "fig|c6"}));
}

// Fill Down and Fill Selection over a filtered block write the rows it
// shows; the rows the filter hides keep their cells. A formula filled down
// reads the row it lands in.
TEST_F(FilterPopupTest, FillsOverAFilteredBlockKeepTheRowsItHides) {
    struct Case {
        const char* keys;
        std::vector<std::string> want;  // C2 to C7
    };
    for (const Case& c : {Case{"ctrl-d", {"=B2&\"!\"", "c3", "=B4&\"!\"", "c5", "=B6&\"!\"", "c7"}},
                          // The text of the cursor's cell, C6, into the others.
                          Case{"ctrl-enter", {"c6", "c3", "c6", "c5", "c6", "c7"}}}) {
        change([](DataTable& t) { t.remove_filter(); });
        for (uint64_t r = 2; r <= 6; ++r) type(r, 2, "c" + std::to_string(r + 1));
        type(1, 2, "=B2&\"!\"");
        type(6, 2, "c7");
        open_on({"pear", "fig", "pear", "fig", "pear", "fig"});
        click(center("filter-val0"));  // untick fig
        keys("escape");
        // C2 to C6 as shown: rows 2, 4 and 6, the fig rows 3 and 5 hidden.
        click(center("e" + std::to_string((uint64_t{1} << 32) | 2)));
        keys("shift-down shift-down");
        ASSERT_EQ(t().view.cursor, (Cell{5, 2})) << c.keys;
        keys(c.keys);
        std::vector<std::string> column;
        for (uint64_t r = 1; r <= 6; ++r) column.push_back(t().raw_cell_text(r, 2));
        EXPECT_EQ(column, c.want) << c.keys;
        if (c.keys == std::string("ctrl-d")) EXPECT_EQ(t().stored_value_text(5, 2), "pear!");
    }
}

// Ctrl+D on one cell fills down along the column beside it, to the end of
// that column's run; the rows the filter hides keep their cells, as they do
// under Fill Down over a selection.
TEST_F(FilterPopupTest, OneCellFillDownAlongTheNextColumnKeepsTheHiddenRows) {
    for (uint64_t r = 2; r <= 6; ++r) type(r, 2, "c" + std::to_string(r + 1));
    type(1, 2, "=B2&\"!\"");
    open_on({"pear", "fig", "pear", "fig", "pear", "fig"});
    click(center("filter-val0"));  // untick fig: rows 3, 5 and 7 hidden
    keys("escape");
    click(center("e" + std::to_string((uint64_t{1} << 32) | 2)));
    ASSERT_EQ(t().view.cursor, (Cell{1, 2}));
    keys("ctrl-d");
    std::vector<std::string> column;
    for (uint64_t r = 1; r <= 6; ++r) column.push_back(t().raw_cell_text(r, 2));
    EXPECT_EQ(column, (std::vector<std::string>{"=B2&\"!\"", "c3", "=B4&\"!\"", "c5", "=B6&\"!\"", "c7"}));
    EXPECT_EQ(t().stored_value_text(5, 2), "pear!");
    keys("ctrl-z");
    column.clear();
    for (uint64_t r = 1; r <= 6; ++r) column.push_back(t().raw_cell_text(r, 2));
    EXPECT_EQ(column, (std::vector<std::string>{"=B2&\"!\"", "c3", "c4", "c5", "c6", "c7"}));
}

// The outline frames the header and the data rows; with the header row
// frozen it starts at the body's top.
TEST_F(FilterPopupTest, OutlineStartsAtTheBodyUnderAFrozenHeader) {
    open_on({"a", "b", "c"});
    keys("escape");
    ASSERT_TRUE(has("filter-outline"));
    EXPECT_EQ(bounds("filter-outline").top(), bounds("e" + std::to_string(1)).top());
    EXPECT_EQ(bounds("filter-outline").height(), 80);
    change([](DataTable& t) { t.view.frozen_rows = 1; });
    EXPECT_EQ(bounds("filter-outline").top(), bounds("data-table-body").top());
    EXPECT_EQ(bounds("filter-outline").height(), 60);
    click(center("funnel-efs1"));
    ASSERT_TRUE(has("filter-popup"));
    EXPECT_EQ(bounds("filter-popup").top(), bounds("data-table-body").top()) << "hangs under the frozen header";
}

// A Data View column lists at most 100,000 of its distinct values. While
// the list is whole, unticking a value hides its rows alone; over a cut
// list "every value but this one" would hide the unlisted values' rows as
// well, so the untick is refused with a message and every row stays;
// clearing "Select All" still hides every row.
TEST_F(FilterPopupTest, UntickingAValueOfACutDataViewListIsRefused) {
    struct Case {
        uint64_t rows;
        bool refused;
    } cases[] = {{10, false}, {100'001, true}};
    for (const Case& c : cases) {
        change([&](DataTable& t) {
            t.load_dataset(range_data_view(c.rows));
            t.recalc.status_text.reset();
        });
        for (int i = 0; i < 4; ++i) redraw();
        change([](DataTable& t) {
            t.view.cursor = Cell{0, 0};
            t.view.selection_anchor.reset();
            t.create_filter();
            t.view.cursor = Cell{3, 2};
        });
        click(center("funnel0"));
        for (int i = 0; i < 4 && !has("filter-val0"); ++i) redraw();
        ASSERT_EQ(window->text("filter-val0"), "\u2611" "0") << c.rows;
        click(center("filter-val0"));
        for (int i = 0; i < 4; ++i) redraw();
        const auto& column = t().filter.columns->at(0);
        if (c.refused) {
            EXPECT_FALSE(column.chosen) << c.rows;
            EXPECT_EQ(t().data.dataset->total_rows, c.rows + 1);
            EXPECT_TRUE(t().recalc.status_text && t().recalc.status_text->starts_with("filter: "));
            EXPECT_EQ(window->text("filter-val0"), "\u2611" "0");
            // Clearing "Select All" with no search needs no unlisted value.
            click(center("filter-select-all"));
            for (int i = 0; i < 4; ++i) redraw();
            ASSERT_TRUE(t().filter.columns->at(0).chosen);
            EXPECT_TRUE(t().filter.columns->at(0).chosen->empty());
            EXPECT_EQ(t().data.dataset->total_rows, 1u) << "the header row alone";
        } else {
            ASSERT_TRUE(column.chosen) << c.rows;
            EXPECT_EQ(column.chosen->size(), c.rows - 1);
            EXPECT_EQ(t().data.dataset->total_rows, c.rows) << "one row hidden, the header kept";
            EXPECT_FALSE(t().recalc.status_text);
        }
        keys("escape");
        change([](DataTable& t) { t.remove_filter(); });
    }
}

// A Data View column of 100,001 distinct values lists 100,000 of them.
// Clearing "Select All" hides every record; ticking it again shows every
// record once more, the one whose value the list leaves out included, and
// the column is no longer filtered. A search that ticks the values it
// shows, then "Select All" over the whole list, comes to the same.
TEST_F(FilterPopupTest, SelectAllOverACutDataViewListShowsEveryRecordAgain) {
    change([](DataTable& t) {
        t.load_dataset(range_data_view(100'001));
        t.recalc.status_text.reset();
    });
    for (int i = 0; i < 4; ++i) redraw();
    change([](DataTable& t) {
        t.view.cursor = Cell{0, 0};
        t.view.selection_anchor.reset();
        t.create_filter();
        t.view.cursor = Cell{3, 2};
    });
    click(center("funnel0"));
    for (int i = 0; i < 4 && !has("filter-val0"); ++i) redraw();
    ASSERT_TRUE(t().filter.columns->at(0).values_cut);
    auto settle = [&] {
        for (int i = 0; i < 4; ++i) redraw();
    };
    click(center("filter-select-all"));
    settle();
    ASSERT_EQ(t().data.dataset->total_rows, 1u) << "the header row alone";
    EXPECT_EQ(label(), "\u2610 Select All");
    click(center("filter-select-all"));
    settle();
    EXPECT_EQ(label(), "\u2611 Select All");
    EXPECT_FALSE(t().filter.columns->at(0).chosen);
    EXPECT_FALSE(t().filter.column_active(0));
    EXPECT_EQ(t().data.dataset->total_rows, 100'002u) << "every record and the header row";

    click(center("filter-select-all"));
    settle();
    ASSERT_EQ(t().data.dataset->total_rows, 1u);
    keys("1");
    click(center("filter-select-all"));  // ticks the values holding a 1
    settle();
    keys("backspace");
    EXPECT_EQ(label(), "\u229f Select All");
    click(center("filter-select-all"));
    settle();
    EXPECT_FALSE(t().filter.columns->at(0).chosen);
    EXPECT_EQ(t().data.dataset->total_rows, 100'002u);
    EXPECT_FALSE(t().recalc.status_text);
}

}  // namespace
}  // namespace datatable
