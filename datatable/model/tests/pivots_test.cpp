// Embedded pivots: the block a result lays out, each cell's kind and text,
// the number display, the placeholder, adding over an occupied anchor,
// reconfiguring with undo, and the saved form.
#include "datatable/data_table.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace datatable::testing {
namespace {

using K = PivotCellKind::Kind;

// Region rows North and South, East/West columns, Sales and Units values,
// with row totals and a grand-total row.
std::shared_ptr<PivotState> regions(std::vector<std::string> values) {
    // The totals are not sums of the cells. Cells hold 3, row totals 2.5, column totals 10 and the
    // grand total 20, so a text shows which of the four it was read from. Each list has one entry
    // per value name.
    auto s = std::make_shared<PivotState>();
    s->fields = {"Region", "Side", "Sales", "Units"};
    s->value_names = std::move(values);
    s->row_field_names = {"Region"};
    s->row_keys = {{"North"}, {"South"}};
    s->col_keys = {{"East"}, {"West"}};
    s->layout = 0;
    const size_t v = s->value_names.size();
    for (const auto& r : s->row_keys) {
        for (const auto& c : s->col_keys) s->cell_values[{r, c}] = PivotValues(v, 3.0);
        s->row_totals[r] = PivotValues(v, 2.5);
    }
    for (const auto& c : s->col_keys) s->col_totals[c] = PivotValues(v, 10.0);
    s->grand_totals = PivotValues(v, 20.0);
    return s;
}

std::vector<std::string> row_texts(const EmbeddedPivot& p, uint64_t row, uint64_t cols) {
    std::vector<std::string> out;
    for (uint64_t c = 0; c < cols; ++c) out.push_back(pivot_cell_text(p, row, p.anchor_col + c).value_or("<none>"));
    return out;
}

TEST(Pivot, TwoValueFieldsHeadEachColumnKeyAndTotals) {
    EmbeddedPivot p;
    p.anchor_row = 2;
    p.anchor_col = 1;
    p.state = regions({"Sales", "Units"});
    // Four rows are the header, two row keys and the grand total; seven columns are the label, two
    // column keys times two values, and two totals. Anchored at row 2, column 1, the block ends at
    // row 5, column 7.
    EXPECT_EQ(pivot_block_size(*p.state), (std::pair<uint64_t, uint64_t>{4, 7}));
    EXPECT_EQ(row_texts(p, 2, 7), (std::vector<std::string>{"Row Labels", "East · Sales", "East · Units", "West · Sales",
                                                            "West · Units", "Total · Sales", "Total · Units"}));
    EXPECT_EQ(row_texts(p, 3, 7), (std::vector<std::string>{"North", "3", "3", "3", "3", "2.5", "2.5"}));
    EXPECT_EQ(row_texts(p, 5, 7), (std::vector<std::string>{"Grand Total", "10", "10", "10", "10", "20", "20"}));
    EXPECT_EQ(pivot_cell_kind(p, 2, 3), (PivotCellKind{K::ColumnHeader, 0, 0, 0}));
    // The indices are row key, column key and value. Column 4 is the third after the labels in
    // column 1, so it is West (1) with Sales (0); row 4 is South (1).
    EXPECT_EQ(pivot_cell_kind(p, 4, 4), (PivotCellKind{K::ValueCell, 1, 1, 0}));
    EXPECT_EQ(pivot_cell_kind(p, 4, 7), (PivotCellKind{K::RowTotal, 1, 0, 1}));
    EXPECT_EQ(pivot_cell_kind(p, 5, 3), (PivotCellKind{K::ColumnTotal, 0, 0, 1}));
    EXPECT_EQ(pivot_cell_kind(p, 5, 6), (PivotCellKind{K::GrandTotal, 0, 0, 0}));
    EXPECT_EQ(pivot_cell_kind(p, 6, 1).kind, K::Outside);
    EXPECT_EQ(pivot_cell_kind(p, 2, 8).kind, K::Outside);
    EXPECT_EQ(pivot_cell_text(p, 1, 1), std::nullopt);
}

TEST(Pivot, OneValueFieldHeadsByKeyAndTotal) {
    EmbeddedPivot p;
    p.state = regions({"Sales"});
    EXPECT_EQ(row_texts(p, 0, 4), (std::vector<std::string>{"Row Labels", "East", "West", "Total"}));
}

TEST(Pivot, TabularLabelsShowOnce) {
    auto s = std::make_shared<PivotState>();
    s->value_names = {"Sales"};
    s->row_field_names = {"Region", "City"};
    // A repeated outer label is left blank. There are no column keys and no header row here, so
    // row 0 is the first key. A row without a value shows an empty text, not 0.
    s->row_keys = {{"North", "A"}, {"North", "B"}, {"South", "A"}};
    s->cell_values[{{"North", "A"}, {}}] = {1.0};
    EmbeddedPivot p;
    p.state = s;
    EXPECT_EQ(row_texts(p, 0, 3), (std::vector<std::string>{"North", "A", "1"}));
    EXPECT_EQ(row_texts(p, 1, 3), (std::vector<std::string>{"", "B", ""}));
    EXPECT_EQ(row_texts(p, 2, 3), (std::vector<std::string>{"South", "A", ""}));
}

TEST(Pivot, PlaceholderOfAFreshPivotWithFields) {
    auto s = std::make_shared<PivotState>();
    s->fields = {"a"};
    EmbeddedPivot p;
    p.anchor_row = 1;
    p.state = s;
    // Without a result the block still takes four rows, here 1 to 4, so row 5 is the first
    // outside. A pivot with no state at all has no block.
    EXPECT_EQ(pivot_block_size(*s), (std::pair<uint64_t, uint64_t>{4, 2}));
    EXPECT_EQ(row_texts(p, 1, 2), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(row_texts(p, 2, 2), (std::vector<std::string>{"Rows", "Values"}));
    EXPECT_EQ(pivot_cell_kind(p, 1, 0).kind, K::Header);
    EXPECT_EQ(pivot_cell_kind(p, 4, 1).kind, K::ValueCell);
    EXPECT_EQ(pivot_cell_kind(p, 5, 0).kind, K::Outside);
    EmbeddedPivot empty;
    EXPECT_EQ(pivot_cell_kind(empty, 0, 0).kind, K::Outside);
}

TEST(Pivot, NumberDisplay) {
    struct Case {
        // At most four decimals are shown and trailing zeros dropped. What rounds to zero loses
        // its sign, so -0.00001 reads "0", and 1e15 is written out without an exponent.
        double x;
        const char* text;
    } const cases[] = {{3.0, "3"},         {2.50, "2.5"},     {1.0 / 3, "0.3333"},       {1e15, "1000000000000000"},
                       {-0.0, "0"},        {-3, "-3"},        {1250, "1250"},            {-0.00001, "0"},
                       {std::nan(""), "NaN"}, {std::numeric_limits<double>::infinity(), "inf"},
                       {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const Case& c : cases) EXPECT_EQ(pivot_number_text(c.x), c.text) << c.x;
}

TEST(Pivot, AddRefusesAnAnchorInsideABlockAndUpdateRecords) {
    DataTable t = make_sheet();
    // add_pivot answers with an error text or nothing, so a false result is success. With its
    // result P1 covers rows 0 to 3 and columns 0 to 3: (3, 3) is its last cell and refused, (3, 4)
    // lies just outside.
    ASSERT_FALSE(t.add_pivot("P1", 0, 0, "Sheet1", {}));
    t.set_pivot_state("P1", regions({"Sales"}));
    EXPECT_EQ(t.add_pivot("P2", 3, 3, "Sheet1", {}), "Anchor overlaps an existing pivot table");
    EXPECT_FALSE(t.add_pivot("P2", 3, 4, "Sheet1", {}));
    EXPECT_TRUE(t.view.embedded_pivots[1].panel_open);
    EXPECT_EQ(t.view.embedded_pivots[0].output_cols, 4u);

    PivotConfig config;
    config.row_fields = {"Region"};
    t.update_pivot("none", config);
    EXPECT_TRUE(t.history.undo_stack.empty());
    t.update_pivot("P2", config);
    ASSERT_EQ(t.history.undo_stack.size(), 1u);
    EXPECT_EQ(t.view.embedded_pivots[1].config.row_fields, config.row_fields);
    t.undo();
    EXPECT_TRUE(t.view.embedded_pivots[1].config.row_fields.empty());
    t.redo();
    EXPECT_EQ(t.view.embedded_pivots[1].config.row_fields, config.row_fields);

    const std::vector<EmbeddedPivotRecord> saved = t.pivot_records();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].id, "P2");
    DataTable restored = make_sheet();
    restored.set_embedded_pivots(saved);
    EXPECT_EQ(restored.pivot_records(), saved);
    // Records carry the setup but not the result: the restored pivot has a state, with no row keys
    // in it.
    EXPECT_TRUE(restored.view.embedded_pivots[0].state->row_keys.empty());
    // The result points into the vector itself, so it holds only until the vector reallocates.
    // Names are matched with their case.
    EXPECT_EQ(pivot_find_by_name(restored.view.embedded_pivots, "P2"), &restored.view.embedded_pivots[1]);
    EXPECT_EQ(pivot_find_by_name(restored.view.embedded_pivots, "p2"), nullptr);
}

}  // namespace
}  // namespace datatable::testing
