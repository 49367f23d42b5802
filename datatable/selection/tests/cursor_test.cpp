// The grid's extent and the cursor: row counts with and without a data set,
// exact extent and pivots; moves by deltas within the limits, around merged
// blocks and through hidden rows; jumps to A1 references.
#include "datatable/data_table.h"
#include "datatable/editing/range_refs.h"
#include "datatable/selection/cursor.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace datatable {
namespace {

using testing::at;
using testing::make_sheet;
using testing::name_of;

std::shared_ptr<const Dataset> rows_dataset(uint64_t total_rows, std::vector<std::string> header) {
    auto d = std::make_shared<Dataset>(Dataset::from_rows("t", std::move(header), {}));
    d->total_rows = total_rows;
    return d;
}

void merge(DataTable& sheet, std::vector<sheetcore::MergeRecord> records) {
    EXPECT_TRUE(sheet.load_merges(records).empty());
}

TEST(GridExtent, RowCountAndTheCursorsRowLimit) {
    struct Case {
        const char* name;
        std::optional<uint64_t> dataset_rows;
        bool exact;
        bool pivot;
        uint64_t row_count;
        uint64_t last_cursor_row;
    } cases[] = {
        {"empty sheet", std::nullopt, false, false, 100'000, 99'999},
        {"data view of 12 rows", 12, false, false, 12, 99'999},
        {"big data set", 250'000, false, false, 250'000, 249'999},
        {"exact extent, no pivot", std::nullopt, true, false, 0, 0},
        {"data set of 3 rows with a pivot", 3, false, true, 17, 99'999},
        {"exact extent with a pivot", std::nullopt, true, true, 17, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataTable sheet = make_sheet();
        if (c.dataset_rows) sheet.load_dataset(rows_dataset(*c.dataset_rows, {"a", "b"}));
        sheet.view.exact_extent = c.exact;
        // Anchored at row 10: 5 row keys, a header row for the column keys
        // and a totals row.
        if (c.pivot) sheet.view.embedded_pivots.push_back({10, 0, pivot_output_height(5, 2, true), 3});
        EXPECT_EQ(sheet.row_count(), c.row_count);
        EXPECT_EQ(sheet.move_cursor(std::numeric_limits<int64_t>::max(), 0, false), c.last_cursor_row);
        EXPECT_EQ(sheet.move_cursor(std::numeric_limits<int64_t>::min(), 0, false), 0u);
    }
    DataTable padded = make_sheet();
    padded.view.used_rows = 3;
    padded.view.embedded_pivots.push_back({10, 0, pivot_output_height(5, 2, true), 3});
    EXPECT_EQ(padded.row_count(), 100'000u);
    EXPECT_EQ(pivot_output_height(0, 0, true), 0u);
    EXPECT_EQ(pivot_output_height(0, 3, true), 2u);
}

TEST(CursorMoves, LimitsAndTheSelectionAnchor) {
    DataTable sheet = make_sheet();
    sheet.view.cursor = at("A1");
    EXPECT_EQ(sheet.move_cursor(-1, -1, false), 0u);
    EXPECT_EQ(sheet.view.cursor, at("A1"));
    sheet.move_cursor(0, 1000, false);  // 26 visible columns and 26 more
    EXPECT_EQ(sheet.view.cursor->col, 51u);
    sheet.view.exact_extent = true;
    sheet.view.embedded_pivots.push_back({0, 0, 40, 5});
    sheet.move_cursor(0, 1000, false);
    EXPECT_EQ(sheet.view.cursor->col, 25u);
    EXPECT_EQ(sheet.move_cursor(1000, 0, false), 39u);

    DataTable ext = make_sheet();
    ext.view.cursor = at("B2");
    ext.view.selection_anchor.reset();
    ext.move_cursor(1, 0, true);
    ext.move_cursor(0, 2, true);
    EXPECT_EQ(ext.view.selection_anchor, at("B2"));
    EXPECT_EQ(ext.view.cursor, at("D3"));
    EXPECT_EQ(ext.view.cursor_view_row, 2u);
    EXPECT_EQ(ext.view.cursor_view_col, 3u);
    ext.move_cursor(1, 0, false);
    EXPECT_EQ(ext.view.selection_anchor, std::nullopt);

    DataTable none = make_sheet();
    none.view.cursor.reset();
    EXPECT_EQ(none.move_cursor(2, 1, false), 2u);  // from A1
    EXPECT_EQ(none.view.cursor, at("B3"));
}

TEST(CursorMoves, MergedBlocksAreSteppedOverAndLandedOnAtTheirAnchor) {
    DataTable sheet = make_sheet();
    // B2:B4 three rows high, A5:B6, D2:E2 two columns wide.
    merge(sheet, {{1, 1, 3, 1}, {4, 0, 2, 2}, {1, 3, 1, 2}});
    struct Case {
        const char* from;
        int64_t d_row, d_col;
        const char* to;
    } cases[] = {
        {"B2", 1, 0, "A5"},   // below the block lies A5:B6, landed on at its anchor
        {"B1", 1, 0, "B2"},   // into a block from above: its anchor
        {"A3", 0, 1, "B2"},   // into a block from the side
        {"D2", 0, 1, "F2"},   // Right on a wide block's anchor: past it
        {"B2", -1, 0, "B1"},  // out of the block upwards
        {"C2", 0, 1, "D2"},
        {"C7", -1, -1, "A5"},
    };
    for (const Case& c : cases) {
        sheet.view.cursor = at(c.from);
        sheet.move_cursor(c.d_row, c.d_col, false);
        EXPECT_EQ(name_of(*sheet.view.cursor), c.to) << c.from << " by " << c.d_row << "," << c.d_col;
    }
    DataTable tall = make_sheet();
    merge(tall, {{1, 1, 3, 1}});
    tall.view.cursor = at("B2");
    tall.move_cursor(1, 0, false);
    EXPECT_EQ(name_of(*tall.view.cursor), "B5");  // the first row below the block
}

TEST(CursorMoves, SavedMergesPastTheCellLimitAreRefusedAndHugeOnesKeptWhole) {
    DataTable sheet = make_sheet();
    const uint64_t last = sheetcore::MergeMap::kLastIndex;
    const std::vector<sheetcore::MergeRecord> records = {{last, 0, 2, 1}, {0, 0, 2000, 2000}, {5000, 0, 0, 1}};
    const std::vector<std::string> refused = sheet.load_merges(records);
    EXPECT_EQ(refused, (std::vector<std::string>{
                           "load_merges: merge record {row 4294967295, col 0, row_span 2, col_span 1}: it runs past "
                           "the last row, 4294967295",
                           "load_merges: merge record {row 5000, col 0, row_span 0, col_span 1}: a span of 0 covers "
                           "no cell"}));
    EXPECT_EQ(sheet.format.merges->size(), 1u);
    EXPECT_EQ(sheet.format.merges->covered_entries(), 0u);
    EXPECT_TRUE(sheet.format.merges->is_merged(1999, 25));
    sheet.view.cursor = at("A1");
    EXPECT_EQ(sheet.move_cursor(1, 0, false), 2000u);  // past the whole block
    sheet.move_cursor(-5, 3, false);                     // back inside it: its anchor
    EXPECT_EQ(sheet.view.cursor, at("A1"));
}

TEST(CursorMoves, DisplayOrderThroughHiddenRows) {
    DataTable sheet = make_sheet();
    sheet.view.visible_rows = {0, 2, 5};
    sheet.view.cursor = at("A3");  // display row 1
    EXPECT_EQ(sheet.move_cursor(1, 0, false), 5u);
    EXPECT_EQ(sheet.view.cursor_view_row, 2u);
    EXPECT_EQ(sheet.move_cursor(1, 0, false), 6u);  // past the list rows continue
    EXPECT_EQ(sheet.view.cursor_view_row, 3u);
    EXPECT_EQ(display_position_or_end(sheet.view.visible_rows, 1), 3u);  // hidden, before the last entry
    EXPECT_FALSE(display_position(sheet.view.visible_rows, 1));
    // A base order that placed a row elsewhere.
    EXPECT_EQ(mapped_position({2, 0}, 1), 0u);
    EXPECT_EQ(display_position({2, 0}, 2), 0u);
    EXPECT_EQ(display_position({2, 0, 1}, 1), 2u);
    // Past the list the positions continue after its last entry.
    EXPECT_EQ(mapped_position({0, 1, 3}, 4), 5u);
    EXPECT_EQ(display_position({0, 1, 3}, 5), 4u);
}

TEST(CellRefs, ParseCellRef) {
    using Ref = std::optional<std::pair<uint64_t, uint64_t>>;
    const struct {
        const char* text;
        Ref want;
    } cases[] = {
        {"AA10", Ref({9, 26})}, {"A1", Ref({0, 0})}, {" C3 ", Ref({2, 2})}, {"XFD1048576", Ref({1048575, 16383})},
        {"a1", {}},  {"$A$1", {}}, {"A0", {}},  {"A+5", {}}, {"A1x", {}}, {"10", {}}, {"A", {}}, {"", {}},
        {"A99999999999999999999", {}}, {"ZZZZZZZZZZZZZZZZ1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_cell_ref(c.text), c.want) << c.text;
}

TEST(CellRefs, GoToCellRef) {
    DataTable sheet = make_sheet();
    sheet.pointer.whole_cols_selected = true;
    sheet.go_to_cell_ref("c3:e9");
    EXPECT_EQ(sheet.view.cursor, at("C3"));
    EXPECT_EQ(sheet.view.selection_anchor, std::nullopt);
    EXPECT_TRUE(sheet.view.scroll_to_cursor_pending);
    EXPECT_FALSE(sheet.pointer.whole_cols_selected);

    sheet.view.scroll_to_cursor_pending = false;
    for (const char* bad : {"", "$B$2", "B0", "Sheet2!B2"}) sheet.go_to_cell_ref(bad);
    EXPECT_EQ(sheet.view.cursor, at("C3"));
    EXPECT_FALSE(sheet.view.scroll_to_cursor_pending);

    merge(sheet, {{4, 1, 2, 2}});
    sheet.go_to_cell_ref("C6");
    EXPECT_EQ(sheet.view.cursor, at("B5"));

    sheet.view.visible_rows = {0, 2, 5};
    sheet.go_to_cell_ref("A2");
    EXPECT_EQ(sheet.view.cursor, at("A3"));
    EXPECT_EQ(sheet.view.cursor_view_row, 1u);

    DataTable three = make_sheet();
    three.load_dataset(rows_dataset(10, {"a", "b", "c"}));
    three.follow_hyperlink("#ZZ1");
    EXPECT_EQ(three.view.cursor, at("C1"));  // the last data column, no extra columns
    three.go_to_cell_ref("A999999");
    EXPECT_EQ(three.view.cursor, at("A100000"));
}

}  // namespace
}  // namespace datatable
