// Row filters: the text a cell is filtered by, which rows the active column
// filters and hidden rows leave in visible_rows, and the worker-pool path
// against the in-place one.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/write_through.h"
#include "datatable/model/autofilter.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::TypedSheet;

using Chosen = std::optional<std::set<std::string>>;

// Replaces every filter setting at once, since a fresh column map is installed rather than the old
// one edited. A column given std::nullopt gets an entry without a chosen set, which accepts every
// text. Nothing is recomputed here: the caller follows up with rebuild_visible_rows, or with
// apply_data_view_filters for a Data View.
void set_filters(DataTable& t, std::optional<uint64_t> header, std::optional<uint64_t> end,
                 std::map<uint64_t, Chosen> chosen) {
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
    for (auto& [col, set] : chosen) (*columns)[col].chosen = std::move(set);
    t.filter.filter_enabled = true;
    t.filter.header_row = header;
    t.filter.data_end_row = end;
    t.filter.columns = std::move(columns);
}

// One sheet state and the visible_rows it must give. An empty `visible` means that no row is left
// out, not that no row shows. A list that isn't empty ends with the first row past the filtered
// ones: 8 when the content ends at row 7, or 4 when `end` is 3.
struct FilterCase {
    const char* name;
    std::optional<uint64_t> header;
    std::optional<uint64_t> end;
    std::map<uint64_t, Chosen> chosen;
    // Zero-based rows the user hid; they drop out whether or not the column filters accept them.
    std::vector<uint64_t> hidden;
    std::vector<uint64_t> visible;
};

class VisibleRows : public ::testing::TestWithParam<FilterCase> {};

// Column B: "name", x, y, x, z, then a formula showing 42, a spilled cell
// showing 42 and a formula showing x.
TEST_P(VisibleRows, FollowTheActiveFiltersOverWhatTheCellsShow) {
    const FilterCase& c = GetParam();
    TypedSheet s;
    s.column('B', {"name", "x", "y", "x", "z", "=6*7"});
    s.type("D7", "=SEQUENCE(1, 1, 42)");
    s.type("C7", "=D7");
    s.type("B8", "=\"x\"");
    // The anchor E1 sits in the header row, so of this spill only E2 (row 1, column 4) can be
    // judged by a filter.
    s.type("E1", "=SEQUENCE(2, 1, 41)");  // spills 41 and 42 into E1:E2
    // Formula results come from queued work. Until the queue is drained the formula cells have no
    // results to be filtered by.
    testing::drain(*s.queue, s.table);
    // Both results are checked before filtering, so that a failed evaluation isn't mistaken for a
    // wrong choice of rows.
    ASSERT_EQ(s.table.filter_cell_text(5, 1), "42");
    ASSERT_EQ(s.table.filter_cell_text(1, 4), "42");
    set_filters(s.table, c.header, c.end, c.chosen);
    s.table.view.hidden_rows = {c.hidden.begin(), c.hidden.end()};
    s.table.rebuild_visible_rows();
    EXPECT_EQ(s.table.view.visible_rows, c.visible) << c.name;
}

// Accepting x keeps rows 1, 3 and 7 (B2, B4 and B8), with header row 0 in front and row 8 behind.
// In the last case row 3 is hidden, row 5 shows 42, and row 6 is blank in B, which leaves 1, 2, 4
// and 7. The chosen text "" for column C accepts its empty cells.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleRows,
    ::testing::Values(
        FilterCase{"nothing hidden or filtered", 0, std::nullopt, {}, {}, {}},
        FilterCase{"a filter without a chosen set", 0, std::nullopt, {{1, std::nullopt}}, {}, {}},
        FilterCase{"accepting x", 0, std::nullopt, {{1, Chosen{{"x"}}}}, {}, {0, 1, 3, 7, 8}},
        FilterCase{"without a header row nothing is filtered", std::nullopt, std::nullopt, {{1, Chosen{{"x"}}}}, {}, {}},
        FilterCase{"an empty set keeps the header alone", 0, std::nullopt, {{1, Chosen{std::set<std::string>{}}}}, {},
                   {0, 8}},
        FilterCase{"a formula showing 42 passes 42", 0, std::nullopt, {{1, Chosen{{"42"}}}}, {}, {0, 5, 8}},
        FilterCase{"a formula is not filtered by its text", 0, std::nullopt, {{1, Chosen{{"=6*7"}}}}, {}, {0, 8}},
        FilterCase{"a spilled cell by its value", 0, std::nullopt, {{4, Chosen{{"42"}}}}, {}, {0, 1, 8}},
        FilterCase{"rows past the last filtered row stay", 0, 3, {{1, Chosen{{"x"}}}}, {}, {0, 1, 3, 4}},
        FilterCase{"two filters and a hidden row", 0, std::nullopt,
                   {{1, Chosen{{"x", "y", "z"}}}, {2, Chosen{{""}}}}, {3}, {0, 1, 2, 4, 7, 8}}),
    [](const auto& info) { return testing::case_name(info.param.name); });

TEST(VisibleRows, TheFilterIsExactAndByteForByte) {
    // A missing set and an empty set are opposites: the first lets everything through, the second
    // refuses even the empty text.
    ColumnFilter f;
    EXPECT_TRUE(filter_allows(f, "anything"));
    f.chosen = std::set<std::string>{};
    EXPECT_FALSE(filter_allows(f, ""));
    f.chosen = std::set<std::string>{"Apple"};
    EXPECT_TRUE(filter_allows(f, "Apple"));
    EXPECT_FALSE(filter_allows(f, "apple"));
    EXPECT_FALSE(filter_allows(f, "Apple "));
}

TEST(VisibleRows, TheWorkerPoolKeepsTheSameRowsInTheSameOrder) {
    // An in-memory data set of 60,000 records, every third one "keep".
    std::vector<TextRow> rows;
    // The column names take sheet row 0, so record i is at row i + 1 and the "keep" records are at
    // rows 1, 4, 7 and so on.
    for (int i = 0; i < 60'000; ++i) rows.push_back({std::to_string(i), i % 3 == 0 ? "keep" : "drop"});
    auto dataset = std::make_shared<const Dataset>(Dataset::from_rows("t", {"n", "tag"}, std::move(rows)));
    DataTable t = testing::make_sheet();
    t.load_dataset(dataset);
    set_filters(t, 0, std::nullopt, {{1, Chosen{{"keep"}}}});
    // Both hidden rows are "keep" rows, so each takes one off the filtered count and row 7 becomes
    // the first record shown.
    t.view.hidden_rows = {1, 4};
    t.rebuild_visible_rows();
    // The header, 20,000 kept records less the two hidden ones, and the closing row 60,001 past
    // the data.
    ASSERT_EQ(t.view.visible_rows.size(), 1u + 20'000u - 2u + 1u);
    EXPECT_EQ(t.view.visible_rows[0], 0u);
    EXPECT_EQ(t.view.visible_rows[1], 7u);
    EXPECT_EQ(t.view.visible_rows.back(), 60'001u);

    // The same filter built by hand, to call filter_rows directly. It reads cells through
    // text_reader(), and the last two members are the header row and the open end.
    RowFilter f{t.text_reader(), {{1, {"keep"}}}, 0, std::nullopt};
    std::vector<uint64_t> all(60'001);
    for (uint64_t r = 0; r < all.size(); ++r) all[r] = 60'000 - r;  // any order is kept
    // The flag is the one difference between the two calls. Comparing whole vectors also checks
    // the order, which a pooled run could lose if its parts were joined as they finish.
    EXPECT_EQ(filter_rows(f, all, true), filter_rows(f, all, false));
}

TEST(VisibleRows, OfferedValuesAreWhatTheCellsShow) {
    TypedSheet s;
    s.column('A', {"head", "b", "=1+1", "a", "b"});
    testing::drain(*s.queue, s.table);
    s.table.filter.header_row = 0;
    // The offered list leaves out the header's text, holds "b" once though two cells show it, and
    // takes =1+1 by its result "2". The drain above has to come first for that result to exist.
    s.table.collect_filter_values(0);
    EXPECT_EQ(s.table.filter.columns->at(0).values, (std::vector<std::string>{"2", "a", "b"}));
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// A Data View of `rows` rows: n = 0.., tag = n % 5, both as text.
std::shared_ptr<Dataset> numbered_view(uint64_t rows) {
    // The table lives inside this in-memory session, so the batch runs first and the session is
    // then moved into the LazySource, which keeps the data alive as long as the data set reads
    // from it.
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session);
    EXPECT_TRUE(duck_exec::run_batch(session->connection(),
                                     "CREATE TABLE data_rw AS SELECT CAST(i AS VARCHAR) AS n, CAST(i % 5 AS VARCHAR) "
                                     "AS tag FROM range(" + std::to_string(rows) + ") t(i); CREATE VIEW data AS SELECT * FROM data_rw;"));
    auto d = std::make_shared<Dataset>();
    d->name = "numbered";
    d->column_names = {"n", "tag"};
    d->column_widths = {80.0f, 80.0f};
    d->column_types = {"VARCHAR", "VARCHAR"};
    // total_rows counts the header row, while the LazySource is given the number of records alone.
    d->total_rows = rows + 1;
    d->data_view = true;
    d->lazy_source = std::make_shared<LazySource>("SELECT \"n\", \"tag\" FROM data", std::vector<std::string>{"n", "tag"},
                                                  std::move(*session), rows, true);
    return d;
}

TEST(DataViewFilter, EveryWindowRowPassesAndTheTotalIsRecounted) {
    TypedSheet s;
    // The tags of n = 0 to 25,000 cycle through 0 to 4. Tags 1, 2 and 3 have 5,000 records each,
    // and the last record, 25,000, has tag 0, so 15,000 pass.
    s.table.load_dataset(numbered_view(25'001));
    testing::drain(*s.queue, s.table);
    set_filters(s.table, 0, std::nullopt, {{1, Chosen{{"1", "2", "3"}}}});
    ASSERT_FALSE(s.table.apply_data_view_filters());
    s.table.rebuild_visible_rows();
    EXPECT_TRUE(s.table.view.visible_rows.empty()) << "never filtered over the loaded window";
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.data.dataset->total_rows, 15'000u + 1u);
    EXPECT_EQ(s.table.data.dataset->lazy_source->total_data_rows(), 15'000u);
    // Checks the rows now loaded. rows[0] is the header only when the window starts at sheet row
    // 0; in a window further down it is a record and has to pass the filter too.
    auto check_window = [&] {
        const Dataset& d = *s.table.data.dataset;
        ASSERT_GT(d.rows.size(), 1u);
        for (size_t i = d.first_window_row == 0 ? 1 : 0; i < d.rows.size(); ++i) {
            const std::string& tag = d.rows[i][1];
            ASSERT_TRUE(tag == "1" || tag == "2" || tag == "3") << "row " << d.first_window_row + i << " tag " << tag;
        }
    };
    check_window();
    // Record n = 0 has tag 0 and is filtered out, so row 1 now shows n = 1.
    EXPECT_EQ(s.table.data.dataset->rows[1][0], "1");
    // The row is a position among the 15,000 filtered records, near their end, so a window has to
    // be fetched under the same filter.
    s.table.ensure_rows_loaded(14'500);
    testing::drain(*s.queue, s.table);
    check_window();

    // Sorted and filtered: the same base for every window.
    s.table.sort_by_column(0, false);
    testing::drain(*s.queue, s.table);
    check_window();
    // 25000 and 24999 have tags 0 and 4, so 24998 is the largest n left. Although n is text, its
    // numbers are ordered by size: compared as plain text, 9998 (tag 3) would come first.
    EXPECT_EQ(s.table.data.dataset->rows[1][0], "24998");
    // The filter's texts are literals, quotes and all.
    set_filters(s.table, 0, std::nullopt, {{1, Chosen{{"2' OR '1'='1"}}}});
    ASSERT_FALSE(s.table.apply_data_view_filters());
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.data.dataset->total_rows, 1u);
    // Lifting the filters counts every row again.
    set_filters(s.table, 0, std::nullopt, {});
    ASSERT_FALSE(s.table.apply_data_view_filters());
    testing::drain(*s.queue, s.table);
    EXPECT_EQ(s.table.data.dataset->total_rows, 25'002u);
}

// A Data View's text column holding both NULL and the empty text shows
// both as an empty cell: its filter menu offers that blank once, like a
// sheet in memory, and unticking it hides both rows.
TEST(DataViewFilter, ANullAndAnEmptyTextAreOneBlankValue) {
    for (bool materialized : {false, true}) {
        TypedSheet s;
        s.table.load_dataset(testing::dataset_over(testing::make_source(materialized), true));
        testing::drain(*s.queue, s.table);
        // create_filter is given no arguments, so the cursor is put on B1, without a selection
        // anchor, before the call.
        s.table.view.cursor = Cell{0, 1};
        s.table.view.selection_anchor.reset();
        s.table.create_filter();
        s.table.refill_filter_values(1);
        testing::drain(*s.queue, s.table);
        // The menu is in byte order, so capitals come before small letters and "Apple" and "apple"
        // remain two values.
        EXPECT_EQ(s.table.filter.columns->at(1).values,
                  (std::vector<std::string>{"", "*", "Apple", "O'Brien", "a*b", "apple", "b"}))
            << "materialized " << materialized;
        // With true the click unticks the value; the next test passes false to tick it again.
        filter_value_click(s.table, 1, "", true);
        testing::drain(*s.queue, s.table);
        // The message is evaluated only on failure, that is when status_text holds a value, so
        // dereferencing it here is valid.
        EXPECT_FALSE(s.table.recalc.status_text) << *s.table.recalc.status_text;
        EXPECT_EQ(s.table.extent_info().data_rows, 6u) << "materialized " << materialized;
        std::vector<std::string> shown;
        for (uint64_t r = 1; r <= 6; ++r) shown.push_back(s.table.stored_value_text(r, 1));
        // The records keep the order of the source, not the sorted order of the menu.
        EXPECT_EQ(shown, (std::vector<std::string>{"apple", "Apple", "b", "O'Brien", "*", "a*b"}));
        // The sheet is destroyed at the end of each pass, so the source's copy is waited for
        // first.
        if (auto& source = s.table.data.dataset->lazy_source) source->wait_for_copy();
    }
}

// Formulas over a filtered Data View answer for the records it shows: a
// range over its first rows and a whole column alike, and again once the
// filter is lifted.
TEST(DataViewFilter, FormulasAnswerForTheRecordsTheFilterShows) {
    for (bool materialized : {false, true}) {
        SCOPED_TRACE(materialized);
        TypedSheet s;
        s.table.load_dataset(testing::dataset_over(testing::make_source(materialized), true));
        testing::drain(*s.queue, s.table);
        s.type("F2", "=SUM(A2:A4)");
        s.type("F3", "=SUM(A:A)");
        // COUNTIF ignores case and counts both "apple" and "Apple", while the filter tells them
        // apart. Unticking "apple" therefore takes this count from 2 to 1, not to 0.
        s.type("F4", "=COUNTIF(B:B, \"apple\")");
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "F2"), "4.5");
        EXPECT_EQ(testing::value_in(s.table, "F3"), "117");
        EXPECT_EQ(testing::value_in(s.table, "F4"), "2");
        s.table.view.cursor = Cell{0, 1};
        s.table.view.selection_anchor.reset();
        s.table.create_filter();
        s.table.refill_filter_values(1);
        testing::drain(*s.queue, s.table);
        // "apple" unticked: Apple (1.5), b (blank), O'Brien (10), ... remain.
        filter_value_click(s.table, 1, "apple", true);
        testing::drain(*s.queue, s.table);
        EXPECT_FALSE(s.table.recalc.status_text) << *s.table.recalc.status_text;
        // A2:A4 means the first three records shown: 1.5, a blank and 10. The whole column loses
        // just the 3 of the "apple" record, from 117 to 114.
        EXPECT_EQ(testing::value_in(s.table, "F2"), "11.5");
        EXPECT_EQ(testing::value_in(s.table, "F3"), "114");
        EXPECT_EQ(testing::value_in(s.table, "F4"), "1");
        filter_value_click(s.table, 1, "apple", false);
        testing::drain(*s.queue, s.table);
        EXPECT_EQ(testing::value_in(s.table, "F2"), "4.5");
        EXPECT_EQ(testing::value_in(s.table, "F3"), "117");
        if (auto& source = s.table.data.dataset->lazy_source) source->wait_for_copy();
    }
}

TEST(DataViewFilter, AFilteredViewTakesNoWriteThrough) {
    auto d = numbered_view(10);
    ASSERT_TRUE(d->lazy_source->set_row_filter(std::string("tag = '1'")));
    // Under this filter row 1 is the record n = 1, while in the whole view it is n = 0. The write
    // has to be refused with a message that mentions the filter.
    auto written = write_edit_to_source(*d, 1, 0, "x");
    ASSERT_FALSE(written);
    EXPECT_NE(written.message().find("filtered"), std::string::npos);
}

}  // namespace
}  // namespace datatable
