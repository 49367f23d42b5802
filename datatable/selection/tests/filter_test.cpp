// The sheet's filter over typed sheets: creating it over the block under
// the cursor, removing it, the value lists read as the rows are filtered,
// the menu's value, Select All and Clear Filter clicks, the outside press;
// and a saved layout installed whole.
#include "datatable/data_table.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/fixtures.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace datatable::testing {
namespace {

std::vector<uint64_t> shown_rows(const DataTable& t, uint64_t from, uint64_t to) {
    std::vector<uint64_t> out;
    if (t.view.visible_rows.empty()) {
        for (uint64_t r = from; r <= to; ++r) out.push_back(r);
        return out;
    }
    for (uint64_t r : t.view.visible_rows)
        if (from <= r && r <= to) out.push_back(r);
    return out;
}

const ColumnFilter& column_filter(const DataTable& t, uint64_t col) { return t.filter.columns->at(col); }

TEST(CreateFilter, CursorOnHeaderReachesTheEndOfTheBlock) {
    TypedSheet s;
    s.type("A1", "name");
    for (int r = 2; r <= 41; ++r) s.type("A" + std::to_string(r), "v" + std::to_string(r));
    s.type("A43", "after the gap");
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    EXPECT_TRUE(s.table.filter.filter_enabled);
    EXPECT_EQ(s.table.filter.header_row, 0u);
    EXPECT_EQ(s.table.filter.data_end_row, 40u);
    EXPECT_EQ(*s.table.filter.filter_cols, (std::vector<uint64_t>{0}));
}

TEST(CreateFilter, BlankRowInsideEndsTheBlockAndASelectionIsTakenAsIs) {
    TypedSheet s;
    s.column('A', {"h", "1", "2", "", "4"});
    s.column('B', {"h2", "x", "", "", "y"});
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor = at("B1");
    s.table.create_filter();
    EXPECT_EQ(s.table.filter.data_end_row, 2u);
    EXPECT_EQ(*s.table.filter.filter_cols, (std::vector<uint64_t>{0, 1}));
    s.table.view.cursor = at("B5");
    s.table.view.selection_anchor = at("A2");
    s.table.create_filter();
    EXPECT_EQ(s.table.filter.header_row, 1u);
    EXPECT_EQ(s.table.filter.data_end_row, 4u);
}

TEST(FilterValues, DistinctSortedAndFormulasByTheirValue) {
    TypedSheet s;
    s.column('A', {"h", "b", "a", "b", "=5*2"});
    drain(*s.queue, s.table);
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    s.table.refill_filter_values(0);
    EXPECT_EQ(column_filter(s.table, 0).values, (std::vector<std::string>{"10", "a", "b"}));
    // Only 10 ticked: the formula's row passes its own listed value.
    filter_select_all_click(s.table, 0, true, "");
    filter_value_click(s.table, 0, "10", false);
    EXPECT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0, 4}));
}

TEST(FilterMenu, UntickRetickAndClear) {
    TypedSheet s;
    s.column('A', {"h", "x", "y", "x"});
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    s.table.refill_filter_values(0);
    filter_value_click(s.table, 0, "x", true);
    EXPECT_EQ(shown_rows(s.table, 0, 3), (std::vector<uint64_t>{0, 2}));
    filter_value_click(s.table, 0, "x", false);
    ASSERT_TRUE(column_filter(s.table, 0).chosen);  // still a value filter
    EXPECT_EQ(column_filter(s.table, 0).chosen->size(), 2u);
    EXPECT_EQ(shown_rows(s.table, 0, 3), (std::vector<uint64_t>{0, 1, 2, 3}));
    filter_value_click(s.table, 0, "y", true);
    filter_clear_click(s.table, 0);
    EXPECT_FALSE(column_filter(s.table, 0).chosen);
    EXPECT_TRUE(s.table.view.visible_rows.empty());
}

TEST(FilterMenu, SelectAllWithSearchHidesExactlyTheMatchesInAnyCase) {
    TypedSheet s;
    s.column('A', {"h", "Abc", "xaBy", "zz", "\xC3\x89" "ab"});
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    s.table.refill_filter_values(0);
    EXPECT_EQ(filter_values_matching(column_filter(s.table, 0).values, "\xC3\xA9" "a").size(), 1u);
    filter_select_all_click(s.table, 0, true, "ab");
    EXPECT_EQ(*column_filter(s.table, 0).chosen, (std::set<std::string>{"zz"}));
    EXPECT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0, 3}));
    filter_select_all_click(s.table, 0, false, "ab");
    EXPECT_EQ(column_filter(s.table, 0).chosen->size(), 4u);
    filter_select_all_click(s.table, 0, true, "");
    EXPECT_TRUE(column_filter(s.table, 0).chosen->empty());
    EXPECT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0}));
}

TEST(FilterMenu, ValueClickOnAColumnWithoutAnEntryCreatesIt) {
    DataTable t = make_sheet();
    filter_value_click(t, 3, "q", false);
    ASSERT_TRUE(t.filter.columns->count(3));
    EXPECT_FALSE(column_filter(t, 3).chosen);
}

TEST(FilterMenu, PressOnTheRightOrBottomEdgeIsOutside) {
    DataTable t = make_sheet();
    const FilterMenuBounds b{10, 20, 100, 50};
    struct Case {
        float x, y;
        bool closes;
    } const cases[] = {{10, 20, false}, {109.5f, 69.5f, false}, {110, 30, true}, {50, 70, true}, {9, 30, true}};
    for (const Case& c : cases) {
        t.filter.filter_popup = 2;
        t.filter.filter_popup_query = "q";
        filter_menu_outside_click(t, b, c.x, c.y);
        EXPECT_EQ(!t.filter.filter_popup.has_value(), c.closes) << c.x << "," << c.y;
        EXPECT_EQ(t.filter.filter_popup_query.empty(), c.closes);
    }
}

TEST(RemoveFilter, KeepsHiddenRowsHidden) {
    TypedSheet s;
    s.column('A', {"h", "x", "y", "x", "y"});
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    s.table.refill_filter_values(0);
    s.table.view.hidden_rows.insert(4);
    filter_value_click(s.table, 0, "x", true);
    EXPECT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0, 2}));
    s.table.remove_filter();
    EXPECT_FALSE(s.table.filter.filter_enabled);
    EXPECT_TRUE(s.table.filter.columns->empty());
    EXPECT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0, 1, 2, 3}));
}

TEST(SheetLayout, InstallsWidthsFrozenCountsHiddenRowsAndFilter) {
    DataTable t = make_sheet();
    const std::vector<float> widths = t.view.col_widths;
    t.apply_sheet_layout({}, 2, 1, {3, 3, 5}, std::nullopt);
    EXPECT_EQ(t.view.col_widths, widths);
    EXPECT_EQ(t.view.frozen_rows, 2u);
    EXPECT_EQ(t.view.frozen_cols, 1u);
    EXPECT_EQ(t.view.hidden_rows.size(), 2u);
    EXPECT_TRUE(t.edit.modified);
    EXPECT_TRUE(t.history.undo_stack.empty());

    SheetFilterState state;
    state.header_row = 0;
    state.data_end_row = 9;
    state.filter_cols = {0, 2};
    state.columns = {{2, {}}};
    t.apply_sheet_layout({50, 60, 70}, 0, 0, {}, state);
    EXPECT_EQ(t.view.col_widths, (std::vector<float>{50, 60, 70}));
    EXPECT_TRUE(t.filter.filter_enabled);
    ASSERT_TRUE(column_filter(t, 2).chosen);
    EXPECT_TRUE(column_filter(t, 2).chosen->empty());

    t.apply_sheet_layout({}, 0, 0, {}, std::nullopt);
    EXPECT_FALSE(t.filter.filter_enabled);
    EXPECT_TRUE(t.filter.columns->empty());
    EXPECT_EQ(*t.filter.filter_cols, (std::vector<uint64_t>{0, 2}));
}

TEST(SheetLayout, FrozenCountsPastTheSheetAreStoredAndClamped) {
    DataTable t = make_sheet();
    t.view.exact_extent = true;
    t.apply_sheet_layout({}, 5'000'000, 3, {}, std::nullopt);
    EXPECT_EQ(t.view.frozen_rows, 5'000'000u);
    EXPECT_EQ(t.body_row_count(), 0u);
}

// Deleting and inserting rows and columns moves the filter with its
// rows and columns: the same records stay shown, and Undo puts it back.
TEST(FilterStructure, TheFilterFollowsItsRowsAndColumns) {
    TypedSheet s;
    s.column('A', {"id", "1", "2", "3", "4"});
    s.column('B', {"k", "x", "y", "x", "y"});
    s.column('C', {"v", "x", "x", "y", "y"});
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor = at("C1");
    s.table.create_filter();
    s.table.refill_filter_values(1);
    filter_select_all_click(s.table, 1, true, "");
    filter_value_click(s.table, 1, "x", false);
    ASSERT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0, 1, 3}));
    // The ids of the rows shown below the header, up to the filter's last.
    const auto shown_ids = [&](uint64_t id_col) {
        std::vector<std::string> ids;
        for (uint64_t r : shown_rows(s.table, 0, s.table.filter.data_end_row.value_or(0)))
            if (!s.table.filter.header_row || r > *s.table.filter.header_row) ids.push_back(s.table.raw_cell_text(r, id_col));
        return ids;
    };
    ASSERT_EQ(shown_ids(0), (std::vector<std::string>{"1", "3"}));

    // Column A goes: the k column, now A, is still the filtered one.
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    ASSERT_FALSE(s.table.delete_selected_cols());
    EXPECT_EQ(*s.table.filter.filter_cols, (std::vector<uint64_t>{0, 1}));
    EXPECT_TRUE(s.table.filter.column_active(0));
    EXPECT_FALSE(s.table.filter.column_active(1));
    EXPECT_EQ(shown_rows(s.table, 0, 4), (std::vector<uint64_t>{0, 1, 3}));
    s.table.undo();
    EXPECT_EQ(*s.table.filter.filter_cols, (std::vector<uint64_t>{0, 1, 2}));
    EXPECT_TRUE(s.table.filter.column_active(1));

    // A row above the header: the header and the last row move down.
    ASSERT_FALSE(s.table.insert_blank_row(0));
    EXPECT_EQ(s.table.filter.header_row, 1u);
    EXPECT_EQ(s.table.filter.data_end_row, 5u);
    EXPECT_EQ(shown_ids(0), (std::vector<std::string>{"1", "3"}));
    // The first record's row goes: the last row moves up.
    s.table.view.cursor = at("A3");
    ASSERT_FALSE(s.table.delete_selected_rows());
    EXPECT_EQ(s.table.filter.data_end_row, 4u);
    EXPECT_EQ(shown_ids(0), (std::vector<std::string>{"3"}));
    // The header's row goes: the filter with it, every row shown.
    s.table.view.cursor = at("A2");
    ASSERT_FALSE(s.table.delete_selected_rows());
    EXPECT_FALSE(s.table.filter.filter_enabled);
    EXPECT_EQ(shown_rows(s.table, 0, 3), (std::vector<uint64_t>{0, 1, 2, 3}));
    s.table.undo();
    EXPECT_TRUE(s.table.filter.filter_enabled);
    EXPECT_EQ(s.table.filter.header_row, 1u);
    EXPECT_EQ(shown_ids(0), (std::vector<std::string>{"3"}));
}

// A file opened into memory whose filtered column has missing values: the
// filter made from its header covers every record, so unticking a value
// hides its rows below the first empty cell too, and a filter over a
// selection offers only the values of its own rows.
TEST(DataSetFilter, CoversEveryRecordPastAnEmptyCell) {
    ScratchDir dir;
    auto loaded = load_file(dir.write("cities.csv", "city,n\nParis,1\nRome,2\n,3\nParis,4\nOslo,5\n"),
                            std::numeric_limits<uint64_t>::max());
    ASSERT_TRUE(loaded) << loaded.message();
    TypedSheet s;
    s.table.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    drain(*s.queue, s.table);
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    EXPECT_EQ(s.table.filter.data_end_row, 5u);
    s.table.refill_filter_values(0);
    EXPECT_EQ(column_filter(s.table, 0).values, (std::vector<std::string>{"", "Oslo", "Paris", "Rome"}));
    filter_value_click(s.table, 0, "Paris", true);
    EXPECT_EQ(shown_rows(s.table, 0, 5), (std::vector<uint64_t>{0, 2, 3, 5}));

    s.table.remove_filter();
    s.table.view.cursor = at("A3");
    s.table.view.selection_anchor = at("A1");
    s.table.create_filter();
    s.table.refill_filter_values(0);
    EXPECT_EQ(column_filter(s.table, 0).values, (std::vector<std::string>{"Paris", "Rome"}));
}

// A data set held in memory past a million records: the filter made from
// its header covers every record, not the first million a walk down a
// plain sheet's block stops at, so the last records' values are offered
// and an unticked value hides its records down to the last one.
TEST(DataSetFilter, CoversRecordsPastTheFirstMillion) {
    constexpr uint64_t kRecords = 1'000'003;
    std::vector<TextRow> rows;
    rows.reserve(kRecords);
    for (uint64_t i = 0; i < kRecords; ++i) rows.push_back({i + 3 >= kRecords ? "late" : i % 2 ? "b" : "a"});
    TypedSheet s;
    s.table.load_dataset(std::make_shared<const Dataset>(Dataset::from_rows("big", {"kind"}, std::move(rows))));
    drain(*s.queue, s.table);
    s.table.view.cursor = at("A1");
    s.table.view.selection_anchor.reset();
    s.table.create_filter();
    EXPECT_EQ(s.table.filter.data_end_row, kRecords);
    s.table.refill_filter_values(0);
    EXPECT_EQ(column_filter(s.table, 0).values, (std::vector<std::string>{"a", "b", "late"}));
    filter_value_click(s.table, 0, "late", true);
    const std::vector<uint64_t> shown = shown_rows(s.table, 0, kRecords);
    // The header and the 1,000,000 records of a and b; the three late ones
    // at the end hidden.
    EXPECT_EQ(shown.size(), 1'000'001u);
    EXPECT_EQ(shown.back(), kRecords - 3);
}

}  // namespace
}  // namespace datatable::testing
