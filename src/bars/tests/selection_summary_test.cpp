// The footer's selection summary and date info: cells typed through the
// commit path, the scan's cap and the rows a filter shows, the SQL answer of
// a Data View column (sorted too), the number and date texts.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/fixtures.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"
#include "sheetcore/dates.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/style_change.h"
#include "src/bars/selection_summary.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::testing::at;

void type(DataTable& t, const char* a1, std::string text) {
    const Cell c = at(a1);
    ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, std::move(text))) << a1;
}

void select(DataTable& t, const char* from, const char* to) {
    t.view.selection_anchor = at(from);
    t.view.cursor = at(to);
}

std::string summary_text(const DataTable& t) {
    const std::optional<SelectionSummary> s = compute_selection_summary(t);
    return s ? selection_summary_text(*s) : "(none)";
}

int64_t day(const char* iso) { return *sheetcore::parse_iso_date(iso); }

TEST(SelectionSummary, TypedCellsAreSummedAndTheFilledOnesCounted) {
    DataTable t = datatable::testing::make_sheet();
    type(t, "A1", "1");
    type(t, "A2", "2");
    type(t, "A3", "3");
    type(t, "B1", "north");
    type(t, "B2", " 4.5 ");  // trimmed
    type(t, "B3", "1,000");  // no grouping separators
    const struct {
        const char* from;
        const char* to;
        const char* want;
    } cases[] = {
        {"A1", "A10", "Sum 6 \u00b7 Avg 2 \u00b7 Count 3"},
        {"A10", "A1", "Sum 6 \u00b7 Avg 2 \u00b7 Count 3"},  // the anchor below the cursor
        {"B1", "B1", "(none)"},                               // a single cell
        {"B1", "B3", "Sum 4.5 \u00b7 Avg 4.5 \u00b7 Count 3"},
        {"A1", "B3", "Sum 10.5 \u00b7 Avg 2.625 \u00b7 Count 6"},
        {"C1", "C4", "Count 0"},  // empty cells only
    };
    for (const auto& c : cases) {
        select(t, c.from, c.to);
        EXPECT_EQ(summary_text(t), c.want) << c.from << ":" << c.to;
    }
    type(t, "D1", "x");
    type(t, "D2", "y");
    select(t, "D1", "D2");
    EXPECT_EQ(summary_text(t), "Count 2") << "text cells show the Count alone";
}

// Sums past 10^15 show the digits the double holds and no hundredths made
// up from the binary remainder.
TEST(SelectionSummary, LargeSumsShowOnlyTheirRealDigits) {
    DataTable t = datatable::testing::make_sheet();
    type(t, "A1", "3000000000000001");
    type(t, "A2", "0");
    select(t, "A1", "A2");
    EXPECT_EQ(summary_text(t), "Sum 3,000,000,000,000,001 \u00b7 Avg 1,500,000,000,000,000.5 \u00b7 Count 2");
    type(t, "B1", "1234.5");
    type(t, "B2", "0.25");
    select(t, "B1", "B2");
    EXPECT_EQ(summary_text(t), "Sum 1,234.75 \u00b7 Avg 617.375 \u00b7 Count 2");
}

// A formula adds what it computed (a number the grid shows), not its
// source text; a formula with a text result only counts.
TEST(SelectionSummary, FormulasAddWhatTheyComputed) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    type(t, "A1", "42");
    type(t, "A2", "=A1*2");
    type(t, "A3", "=\"n\"&A1");
    datatable::testing::drain(*queue, t);
    ASSERT_EQ(t.stored_value_text(1, 0), "84");
    select(t, "A1", "A3");
    EXPECT_EQ(summary_text(t), "Sum 126 \u00b7 Avg 63 \u00b7 Count 3");
    type(t, "A1", "8");
    datatable::testing::drain(*queue, t);
    EXPECT_EQ(summary_text(t), "Sum 24 \u00b7 Avg 12 \u00b7 Count 3") << "after the input changed";
}

// A formula's number is added whole: the grid shows twelve significant
// digits of it, but 15-digit amounts computed by formulas sum to their
// exact total, as the same numbers typed do.
TEST(SelectionSummary, FormulaResultsAddEveryDigitTheyHold) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    type(t, "A1", "123456789012345");
    type(t, "A2", "12345678901.23");
    type(t, "B1", "=A1");
    type(t, "B2", "=A2");
    type(t, "C1", "=SEQUENCE(2,1,100000000000.07,1)");
    datatable::testing::drain(*queue, t);
    EXPECT_EQ(t.stored_value_text(1, 1), "12345678901.2") << "the grid's twelve digits";
    // Python: Decimal('123456789012345') + Decimal('12345678901.23')
    select(t, "A1", "A2");
    EXPECT_EQ(summary_text(t), "Sum 123,469,134,691,246.23 \u00b7 Avg 61,734,567,345,623.12 \u00b7 Count 2");
    select(t, "B1", "B2");
    EXPECT_EQ(summary_text(t), "Sum 123,469,134,691,246.23 \u00b7 Avg 61,734,567,345,623.12 \u00b7 Count 2")
        << "the same numbers computed";
    // A spilled block: 100000000000.07 and 100000000001.07.
    select(t, "C1", "C2");
    EXPECT_EQ(summary_text(t), "Sum 200,000,000,001.14 \u00b7 Avg 100,000,000,000.57 \u00b7 Count 2");
}

TEST(SelectionSummary, ASelectionInsideOneMergedRangeHasNone) {
    DataTable t = datatable::testing::make_sheet();
    type(t, "B2", "5");
    auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
    merges->add(sheetcore::MergeRange{1, 1, 3, 2});  // B2:C4
    t.format.merges = merges;
    select(t, "B2", "C3");
    EXPECT_EQ(summary_text(t), "(none)") << "grown to B2:C4, the merged cell alone";
    select(t, "B2", "D2");
    EXPECT_EQ(summary_text(t), "Sum 5 \u00b7 Avg 5 \u00b7 Count 1") << "B2:D4";
    select(t, "A2", "B2");  // grown over the whole range: A2:C4
    EXPECT_EQ(summary_text(t), "Sum 5 \u00b7 Avg 5 \u00b7 Count 1");
}

// Count is the cells that hold something: a few typed cells under a huge
// selection are counted exactly; the cap applies only past a million of
// them, with Sum and Avg over the first million in row order.
TEST(SelectionSummary, TheScanStopsAfterAMillionFilledCellsInRowOrder) {
    DataTable t = datatable::testing::make_sheet();
    type(t, "A1000", "5");
    type(t, "A1001", "7");
    t.view.selection_anchor = Cell{0, 0};
    t.view.cursor = Cell{1999, 999};
    EXPECT_EQ(summary_text(t), "Sum 12 \u00b7 Avg 6 \u00b7 Count 2") << "two filled cells in 2,000,000";

    // 1,000 columns of 1,001 rows, each cell 1 except the last row's 7s.
    std::vector<datatable::CellWrite> batch;
    batch.reserve(1'001'000);
    for (uint64_t row = 0; row <= 1000; ++row)
        for (uint64_t col = 0; col < 1000; ++col) batch.push_back({Cell{row, col}, row == 1000 ? "7" : "1"});
    t.write_texts(batch, false);
    const std::optional<SelectionSummary> capped = compute_selection_summary(t);
    ASSERT_TRUE(capped);
    EXPECT_EQ(selection_summary_text(*capped), "Sum 1,000,000 \u00b7 Avg 1 \u00b7 Count \u22651,000,000");
    t.view.cursor = Cell{999, 999};  // exactly 1,000,000 filled cells: scanned whole
    EXPECT_EQ(summary_text(t), "Sum 1,000,000 \u00b7 Avg 1 \u00b7 Count 1,000,000");
}

TEST(SelectionSummary, AFilterLimitsTheScanToItsVisibleRows) {
    DataTable t = datatable::testing::make_sheet();
    for (int r = 1; r <= 10; ++r) type(t, ("A" + std::to_string(r)).c_str(), std::to_string(r * 10));
    t.filter.filter_enabled = true;
    t.view.visible_rows = {0, 2, 5, 9};
    t.view.selection_anchor = Cell{1, 0};
    t.view.cursor = Cell{6, 0};
    EXPECT_EQ(summary_text(t), "Sum 90 \u00b7 Avg 45 \u00b7 Count 2") << "rows 2 and 5 hold 30 and 60";
    t.view.visible_rows = {0, 9};
    EXPECT_EQ(summary_text(t), "Count 0");
    t.filter.filter_enabled = false;
    EXPECT_EQ(summary_text(t), "Sum 270 \u00b7 Avg 45 \u00b7 Count 6");
}

// A filter made over a table with its total typed under it, one row
// apart: the rows below the filter's range show whatever it hides, and the
// summary counts them as it counts the rows the filter keeps.
TEST(SelectionSummary, RowsBelowAFiltersRangeCountAsTheyShow) {
    DataTable t = datatable::testing::make_sheet();
    const char* cells[][2] = {{"A1", "Region"}, {"B1", "Amount"}, {"A2", "North"}, {"B2", "10"},
                              {"A3", "South"},  {"B3", "20"},     {"A4", "North"}, {"B4", "30"},
                              {"A5", "East"},   {"B5", "40"},     {"B7", "100"}};
    for (const auto& [cell, text] : cells) type(t, cell, text);
    select(t, "A1", "B1");
    t.create_filter();
    ASSERT_EQ(t.filter.data_end_row, std::optional<uint64_t>(4)) << "the table ends at its first empty row";
    t.refill_filter_values(0);
    datatable::filter_value_click(t, 0, "South", true);
    ASSERT_TRUE(t.filter.filter_enabled);
    ASSERT_EQ(datatable::data_row_at(t.view, 2), 3u) << "row 3 is hidden";
    ASSERT_EQ(datatable::data_row_at(t.view, 5), 6u) << "row 7 shows under the table";
    // B1 (a text), 10, 30, 40 and the total 100; the hidden 20 left out.
    select(t, "B1", "B7");
    EXPECT_EQ(summary_text(t), "Sum 180 \u00b7 Avg 45 \u00b7 Count 5");
    select(t, "B6", "B9");
    EXPECT_EQ(summary_text(t), "Sum 100 \u00b7 Avg 100 \u00b7 Count 1");
    select(t, "A3", "B3");
    EXPECT_EQ(summary_text(t), "Count 0") << "only the hidden row";
    t.remove_filter();
    select(t, "B1", "B7");
    EXPECT_EQ(summary_text(t), "Sum 200 \u00b7 Avg 40 \u00b7 Count 6");
}

// Ranges added to the selection (Shift+F8) are summed with the cursor's:
// each selected cell once, however the ranges overlap.
TEST(SelectionSummary, RangesAddedToTheSelectionAreSummedWithIt) {
    DataTable t = datatable::testing::make_sheet();
    for (int r = 1; r <= 4; ++r) {
        type(t, ("A" + std::to_string(r)).c_str(), std::to_string(r));         // 1 2 3 4
        type(t, ("C" + std::to_string(r)).c_str(), std::to_string(r * 100));   // 100 .. 400
    }
    type(t, "E1", "note");
    const auto range = [](const char* from, const char* to) {
        const Cell a = at(from), b = at(to);
        return formula::CellRange{a.row, a.col, b.row, b.col};
    };
    const struct {
        std::vector<formula::CellRange> added;
        const char* from;
        const char* to;
        const char* want;
    } cases[] = {
        {{range("A1", "A3")}, "C1", "C2", "Sum 306 \u00b7 Avg 61.2 \u00b7 Count 5"},
        {{range("A1", "A3")}, "C2", "C2", "Sum 206 \u00b7 Avg 51.5 \u00b7 Count 4"},  // one cell beside a range
        {{range("A1", "A4"), range("A3", "A1")}, "A2", "A4", "Sum 10 \u00b7 Avg 2.5 \u00b7 Count 4"},
        {{range("C4", "C4")}, "C4", "C4", "(none)"},  // the same cell twice is one cell
        {{range("E1", "E1")}, "A4", "A4", "Sum 4 \u00b7 Avg 4 \u00b7 Count 2"},
        {{range("D1", "D9")}, "F1", "F3", "Count 0"},
    };
    for (const auto& c : cases) {
        t.view.extra_ranges = c.added;
        select(t, c.from, c.to);
        EXPECT_EQ(summary_text(t), c.want) << c.from << ":" << c.to << " with " << c.added.size() << " added";
    }
    // The footer's cache answers the same when only the added ranges move.
    SummaryCache cache;
    t.view.extra_ranges = {range("A1", "A2")};
    select(t, "C1", "C1");
    ASSERT_TRUE(cache.get(1, t));
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 103 \u00b7 Avg 34.3333 \u00b7 Count 3");
    t.view.extra_ranges = {range("A1", "A4")};
    ASSERT_TRUE(cache.get(1, t));
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 110 \u00b7 Avg 22 \u00b7 Count 5");
}

class DataViewSummary : public ::testing::Test {
protected:
    void SetUp() override {
        // n runs 0..99 in an order of its own; label is text.
        const auto path = dir.copy_to("v.parquet",
                                      "SELECT (i * 37) % 100 AS n, 'r' || i AS label FROM range(100) t(i)",
                                      "FORMAT PARQUET");
        auto loaded = datatable::load_file(path, 0);
        ASSERT_TRUE(loaded) << loaded.message();
        sheet.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value()));
        datatable::testing::drain(*queue, sheet);
        ASSERT_TRUE(sheet.is_data_view());
    }
    // The sum and count of the cells the sheet shows in column 0, rows a..b.
    std::pair<double, uint64_t> shown(uint64_t a, uint64_t b) {
        double sum = 0;
        uint64_t n = 0;
        for (uint64_t r = a; r <= b; ++r)
            if (auto x = parse_summary_number(sheet.cell_input_text(r, 0))) sum += *x, ++n;
        return {sum, n};
    }
    datatable::testing::ScratchDir dir;
    std::shared_ptr<datatable::testing::HostQueue> queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable sheet{std::make_unique<datatable::testing::QueueHost>(queue)};
};

TEST_F(DataViewSummary, OneColumnIsAnsweredBySqlOverTheRowsShown) {
    sheet.view.selection_anchor = Cell{1, 0};
    sheet.view.cursor = Cell{5, 0};
    const auto [sum, n] = shown(1, 5);
    ASSERT_EQ(n, 5u);
    std::optional<SelectionSummary> s = compute_selection_summary(sheet);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (SelectionSummary{true, sum, true, sum / 5, 5, false}));

    sheet.sort_by_column(0, false);
    datatable::testing::drain(*queue, sheet);
    ASSERT_EQ(sheet.cell_input_text(1, 0), "99") << "the window follows the sort";
    const auto [sorted_sum, sorted_n] = shown(1, 5);
    s = compute_selection_summary(sheet);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sum, sorted_sum) << "SQL sums the rows the sheet shows, in its order";
    EXPECT_EQ(s->sum, 99 + 98 + 97 + 96 + 95);
    EXPECT_EQ(s->count, sorted_n);

    // Starting on the header row: the header never counts.
    sheet.view.selection_anchor = Cell{0, 0};
    sheet.view.cursor = Cell{3, 0};
    EXPECT_EQ(summary_text(sheet), "Sum 294 \u00b7 Avg 98 \u00b7 Count 3");
}

TEST_F(DataViewSummary, ATextColumnShowsItsCountAndAnEditedCellIsScanned) {
    sheet.view.selection_anchor = Cell{1, 1};
    sheet.view.cursor = Cell{4, 1};
    EXPECT_EQ(summary_text(sheet), "Count 4");
    sheet.view.selection_anchor = Cell{1, 0};
    sheet.view.cursor = Cell{4, 0};
    const double sum = shown(1, 4).first;
    sheet.set_cell_text(2, 0, "1000");
    const double edited = sum - *parse_summary_number(sheet.dataview_display_text(2, 0)) + 1000;
    const std::optional<SelectionSummary> s = compute_selection_summary(sheet);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sum, edited) << "the edited text is what the scan reads";
}

// A Data View over a CSV with a byte that is no UTF-8 below its first
// window, not yet copied (the copy stops at the byte). The footer's summary
// of the bad byte's column cannot be read by SQL; the data set's database
// is unharmed by the try, so the summary of the numbers beside it is.
TEST(DataViewSummaryBadBytes, AColumnWithABadByteLeavesTheOtherColumnsSummed) {
    datatable::testing::ScratchDir dir;
    std::string csv = "n,label\n";
    for (int i = 0; i < 30'000; ++i) csv += std::to_string(i) + "," + (i == 20'000 ? std::string("bad\xff" "byte") : "x" + std::to_string(i)) + "\n";
    auto loaded = datatable::load_file(dir.write("bad.csv", csv), 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable sheet{std::make_unique<datatable::testing::QueueHost>(queue)};
    sheet.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value()));
    datatable::testing::drain(*queue, sheet);
    sheet.data.dataset->lazy_source->wait_for_copy();
    ASSERT_FALSE(sheet.data.dataset->lazy_source->materialized());

    sheet.view.selection_anchor = Cell{1, 1};
    sheet.view.cursor = Cell{30'000, 1};
    (void)compute_selection_summary(sheet);
    sheet.view.selection_anchor = Cell{1, 0};
    sheet.view.cursor = Cell{30'000, 0};
    EXPECT_EQ(summary_text(sheet), "Sum 449,985,000 \u00b7 Avg 14,999.50 \u00b7 Count 30,000");
}

// A file opened as a Data View and the same file opened whole as a
// Spreadsheet give one column's selection the same summary: SQL reads as
// numbers exactly the cells the scan reads as numbers. A date or a time
// stamp, in a text column or a typed one, is no number to either (it was
// summed by SQL as its day or second count from 1970: one date cell read
// "Sum 19,787").
TEST(DataViewSummaryReading, OneColumnOfAFileSumsWhatTheSpreadsheetScanSums) {
    datatable::testing::ScratchDir dir;
    const auto summary_of = [&](const std::filesystem::path& path, bool data_view, uint64_t col) {
        auto loaded = datatable::load_file(path, data_view ? 0 : uint64_t{1} << 40);
        if (!loaded) return "load failed: " + loaded.message();
        auto queue = std::make_shared<datatable::testing::HostQueue>();
        DataTable sheet{std::make_unique<datatable::testing::QueueHost>(queue)};
        sheet.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value()));
        datatable::testing::drain(*queue, sheet);
        if (sheet.is_data_view() != data_view) return std::string("wrong mode");
        sheet.view.selection_anchor = Cell{1, col};
        sheet.view.cursor = Cell{2, col};
        return summary_text(sheet);
    };
    const struct {
        const char* text;  // the first cell; the second holds 1
        const char* want;
    } cases[] = {
        {"2024-03-05", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"2024-03-05 08:00:00", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"2024-03-05T08:00:00", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"TRUE", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {" 2 ", "Sum 3 \u00b7 Avg 1.5 \u00b7 Count 2"},
        {"+7", "Sum 8 \u00b7 Avg 4 \u00b7 Count 2"},
        {"-.5", "Sum 0.5 \u00b7 Avg 0.25 \u00b7 Count 2"},
        {"1e3", "Sum 1,001 \u00b7 Avg 500.5 \u00b7 Count 2"},
        {"1_000", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"\"1,000\"", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"inf", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"NaN", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"1e999", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"0x10", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
        {"12abc", "Sum 1 \u00b7 Avg 1 \u00b7 Count 2"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const auto path = dir.write(fmt::format("c{}.csv", i++), fmt::format("n,m\n{},x\n1,y\n", c.text));
        EXPECT_EQ(summary_of(path, false, 0), c.want) << c.text << " in a Spreadsheet";
        EXPECT_EQ(summary_of(path, true, 0), c.want) << c.text << " in a Data View";
    }

    // Typed columns of a Parquet file: a date, a time stamp, a flag, a
    // number beside a NaN, an instant and a time of day.
    const auto parquet = dir.copy_to("typed.parquet",
                                     "SELECT * FROM (VALUES (DATE '2024-03-05', TIMESTAMP '2024-03-05 08:00:00', true, "
                                     "CAST('nan' AS DOUBLE), TIMESTAMPTZ '2024-03-05 08:00:00+00', TIME '08:00:00'), "
                                     "(DATE '2024-03-06', TIMESTAMP '2024-03-06 09:30:00', false, 2.5, "
                                     "TIMESTAMPTZ '2024-03-06 09:30:00+00', TIME '09:30:00')) t(d, ts, b, x, tz, tm)",
                                     "FORMAT PARQUET");
    const char* typed[] = {"Count 2", "Count 2", "Count 2", "Sum 2.5 \u00b7 Avg 2.5 \u00b7 Count 2", "Count 2",
                           "Count 2"};
    for (uint64_t col = 0; col < std::size(typed); ++col) {
        EXPECT_EQ(summary_of(parquet, false, col), typed[col]) << "column " << col << " in a Spreadsheet";
        EXPECT_EQ(summary_of(parquet, true, col), typed[col]) << "column " << col << " in a Data View";
    }
}

// A formula typed right of a Data View's data is a column DuckDB computes
// for every record; one column of it selected is summed over every row it
// covers, as a column of the data is, not over the rows the window has
// loaded (the cells below them read as empty).
TEST_F(DataViewSummary, AFormulaColumnIsSummedOverEveryRowSelected) {
    datatable::testing::ScratchDir big;
    const auto path = big.copy_to("many.parquet", "SELECT i AS n FROM range(1, 30001) t(i)", "FORMAT PARQUET");
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    DataTable many{std::make_unique<datatable::testing::QueueHost>(queue)};
    many.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value()));
    datatable::testing::drain(*queue, many);
    ASSERT_TRUE(many.is_data_view());
    ASSERT_FALSE(datatable::enter_cell_text(many, 1, 1, "=A2*10"));
    datatable::testing::drain(*queue, many);
    ASSERT_EQ(many.data.derived_columns->size(), 1u);
    ASSERT_EQ(many.cell_input_text(2, 1), "20");
    ASSERT_EQ(many.cell_input_text(29'999, 1), "") << "this row is past the loaded window";
    // 10 + 20 + ... + 300,000 over 30,000 rows; then rows 5 to 8.
    many.view.selection_anchor = Cell{1, 1};
    many.view.cursor = Cell{30'000, 1};
    EXPECT_EQ(summary_text(many), "Sum 4,500,150,000 \u00b7 Avg 150,005 \u00b7 Count 30,000");
    many.view.selection_anchor = Cell{5, 1};
    many.view.cursor = Cell{8, 1};
    EXPECT_EQ(summary_text(many), "Sum 260 \u00b7 Avg 65 \u00b7 Count 4");
}

// A filtered Data View's rows are the records its filter keeps, read in
// its query: one column of them is summed by SQL over every selected row,
// not over the rows its window happens to hold.
TEST_F(DataViewSummary, AFilteredColumnIsSummedOverTheRecordsTheFilterKeeps) {
    datatable::testing::ScratchDir big;
    const auto path = big.copy_to("tagged.parquet",
                                  "SELECT i AS n, CASE WHEN i % 3 = 0 THEN 'a' ELSE 'b' END AS tag "
                                  "FROM range(1, 30001) t(i)",
                                  "FORMAT PARQUET");
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    DataTable many{std::make_unique<datatable::testing::QueueHost>(queue)};
    many.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value()));
    datatable::testing::drain(*queue, many);
    ASSERT_TRUE(many.is_data_view());
    many.view.cursor = Cell{0, 1};
    many.view.selection_anchor.reset();
    many.create_filter();
    many.refill_filter_values(1);
    datatable::testing::drain(*queue, many);
    datatable::filter_value_click(many, 1, "b", true);
    datatable::testing::drain(*queue, many);
    ASSERT_FALSE(many.recalc.status_text) << *many.recalc.status_text;
    ASSERT_TRUE(many.filter.filter_enabled);
    ASSERT_EQ(many.extent_info().data_rows, 10'000u);
    ASSERT_EQ(many.cell_input_text(1, 0), "3");
    // The multiples of 3 up to 30,000: 3 × (1 + … + 10,000).
    many.view.selection_anchor = Cell{1, 0};
    many.view.cursor = Cell{10'000, 0};
    EXPECT_EQ(summary_text(many), "Sum 150,015,000 \u00b7 Avg 15,001.50 \u00b7 Count 10,000");
    many.view.selection_anchor = Cell{0, 0};
    many.view.cursor = Cell{3, 0};
    EXPECT_EQ(summary_text(many), "Sum 18 \u00b7 Avg 6 \u00b7 Count 3") << "3, 6 and 9 under the header";
    many.remove_filter();
    datatable::testing::drain(*queue, many);
    EXPECT_EQ(summary_text(many), "Sum 6 \u00b7 Avg 2 \u00b7 Count 3") << "1, 2 and 3 once the filter is gone";
    if (auto& source = many.data.dataset->lazy_source) source->wait_for_copy();
}

// Several columns of a Data View are summed by SQL as one is, over every
// selected row, not over the rows its window happens to hold.
TEST_F(DataViewSummary, SeveralColumnsAreSummedOverEveryRowSelected) {
    datatable::testing::ScratchDir big;
    const auto path = big.copy_to("wide.parquet",
                                  "SELECT 'r' || i AS tag, i AS n, 2 * i AS m FROM range(1, 30001) t(i)",
                                  "FORMAT PARQUET");
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    DataTable many{std::make_unique<datatable::testing::QueueHost>(queue)};
    many.load_dataset(std::make_shared<const datatable::Dataset>(std::move(loaded).value()));
    datatable::testing::drain(*queue, many);
    ASSERT_TRUE(many.is_data_view());
    ASSERT_EQ(many.cell_input_text(29'999, 1), "") << "this row is past the loaded window";
    const struct {
        Cell from, to;
        const char* want;
    } cases[] = {
        // 3 × (1 + … + 30,000) over 60,000 numbers.
        {{1, 1}, {30'000, 2}, "Sum 1,350,045,000 \u00b7 Avg 22,500.75 \u00b7 Count 60,000"},
        {{0, 1}, {30'000, 2}, "Sum 1,350,045,000 \u00b7 Avg 22,500.75 \u00b7 Count 60,000"},  // the header left out
        // The texts counted beside the numbers.
        {{1, 0}, {30'000, 1}, "Sum 450,015,000 \u00b7 Avg 15,000.50 \u00b7 Count 60,000"},
        {{1, 0}, {30'000, 0}, "Count 30,000"},
        // Rows 10 to 12: 10 + 11 + 12 and 20 + 22 + 24.
        {{10, 1}, {12, 2}, "Sum 99 \u00b7 Avg 16.5 \u00b7 Count 6"},
    };
    for (const auto& c : cases) {
        many.view.selection_anchor = c.from;
        many.view.cursor = c.to;
        EXPECT_EQ(summary_text(many), c.want) << c.from.row << "," << c.from.col << ":" << c.to.row << "," << c.to.col;
    }
}

TEST(SelectionSummary, SqlTextsFoldIntoASummary) {
    const struct {
        std::optional<std::string> sum, avg, count;
        SelectionSummary want;
    } cases[] = {
        {"6", "2", "3", {true, 6, true, 2, 3, false}},
        {"#NUM!", "", "abc", {}},
        {"1e400", std::nullopt, "-4", {}},  // not finite; a negative count is 0
        {"2.5", "nan", "1e30", {true, 2.5, false, 0, std::numeric_limits<uint64_t>::max(), false}},
        {"0", "#DIV/0!", "12", {true, 0, false, 0, 12, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(selection_summary_from_sql(c.sum, c.avg, c.count), c.want) << *c.sum;
}

TEST(SelectionSummary, NumberTexts) {
    const struct {
        double x;
        const char* want;
    } cases[] = {
        {1234, "1,234"},
        {-1234, "-1,234"},
        {1234.5, "1,234.50"},
        {1234.996, "1,235.00"},
        {-1234.5, "-1,234.50"},
        {3.14159, "3.1416"},
        {2.5, "2.5"},
        {0.00001, "0"},
        {-0.00001, "0"},  // never "-0"
        {-0.0, "0"},
        {-0.25, "-0.25"},
        {999.99999, "1000"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
        {std::nan(""), "\u2014"},
        // Only the digits the double holds: no hundredths past 15
        // significant digits, no cap at the largest 64-bit integer.
        {1e15, "1,000,000,000,000,000"},
        {3000000000000001, "3,000,000,000,000,001"},
        {-3000000000000001, "-3,000,000,000,000,001"},
        {9007199254740993.0, "9,007,199,254,740,992"},
        {100000000000000.5, "100,000,000,000,000.5"},
        {123456789.125, "123,456,789.13"},
        {99999.995, "100,000.00"},
        {1e20, "100,000,000,000,000,000,000"},
        {1e30, "1e+30"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_summary_number(c.x), c.want) << c.x;
}

TEST(SelectionSummary, CellTextsThatReadAsNumbers) {
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"42", 42}, {" -1.5e3 ", -1500}, {"+7", 7}, {".5", 0.5}, {"1,000", std::nullopt}, {"0x10", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e999", std::nullopt}, {"", std::nullopt},
        {"++1", std::nullopt}, {"12abc", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_summary_number(c.text), c.want) << c.text;
}

TEST(DateInfo, DaysAreDescribedRelativeToToday) {
    const struct {
        int64_t d;
        const char* want;
    } cases[] = {
        {0, "today"},          {-1, "yesterday"},      {1, "tomorrow"},        {2, "in 2 days"},
        {6, "in 6 days"},      {-2, "2 days ago"},     {-6, "6 days ago"},     {7, "in 1 week"},
        {13, "in 1 week"},     {14, "in 2 weeks"},     {30, "in 4 weeks"},     {-7, "1 week ago"},
        {-13, "1 week ago"},   {-14, "2 weeks ago"},   {-30, "4 weeks ago"},   {31, "in 1 months"},
        {59, "in 1 months"},   {365, "in 12 months"},  {-31, "1 months ago"},  {-365, "12 months ago"},
        {366, "in 1 years"},   {729, "in 1 years"},    {-366, "1 years ago"},  {-800, "2 years ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_day_phrase(c.d), c.want) << c.d;
}

TEST(DateInfo, DatesAndTimestampsOfTheActiveCell) {
    DataTable t = datatable::testing::make_sheet();
    const struct {
        const char* text;
        const char* today;
        std::optional<std::string> want;
    } cases[] = {
        {"2024-03-05", "2024-03-19", "Date 2024-03-05 \u00b7 2 weeks ago"},
        {"2024-03-05", "2024-03-05", "Date 2024-03-05 \u00b7 today"},
        {"2024-03-05", "2024-01-20", "Date 2024-03-05 \u00b7 in 1 months"},
        {"  2024-03-05  ", "2024-03-06", "Date 2024-03-05 \u00b7 yesterday"},
        {"2024-03-05T14:30", "2024-03-05", "Timestamp 2024-03-05 14:30:00 UTC"},
        {"2024-03-05 14:30:15.25", "2024-03-05", "Timestamp 2024-03-05 14:30:15 UTC"},
        {"42", "2024-03-05", std::nullopt},
        {"2024-02-30", "2024-03-05", std::nullopt},
        {"", "2024-03-05", std::nullopt},
    };
    for (const auto& c : cases) {
        t.set_cell_text(0, 0, c.text);
        t.view.cursor = Cell{0, 0};
        EXPECT_EQ(describe_cell_date(t, day(c.today)), c.want) << c.text;
    }
    t.view.cursor.reset();
    EXPECT_EQ(describe_cell_date(t, day("2024-03-05")), std::nullopt);
}

// A formula cell's date info is that of the value the grid shows: a date
// computed by DATE or EDATE read "Date 2024-03-05 · 2 weeks ago" only when
// typed, while the same cell computed gave none.
TEST(DateInfo, AFormulaCellIsDescribedByWhatItComputed) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    type(t, "A1", "=DATE(2024,3,5)");
    type(t, "A2", "=EDATE(A1,1)");
    type(t, "A3", "=\"2024-03-05 08:15\"");
    type(t, "A4", "=1+1");
    type(t, "A5", "=A9");
    datatable::testing::drain(*queue, t);
    const struct {
        const char* cell;
        std::optional<std::string> want;
    } cases[] = {
        {"A1", "Date 2024-03-05 \u00b7 2 weeks ago"},
        {"A2", "Date 2024-04-05 \u00b7 in 2 weeks"},
        {"A3", "Timestamp 2024-03-05 08:15:00 UTC"},
        {"A4", std::nullopt},
        {"A5", std::nullopt},
    };
    for (const auto& c : cases) {
        t.view.cursor = at(c.cell);
        EXPECT_EQ(describe_cell_date(t, day("2024-03-19")), c.want) << c.cell << " shows '"
                                                                   << t.stored_value_text(at(c.cell).row, 0) << "'";
    }
}

TEST(SelectionSummary, TheCacheFollowsEveryChangeOfItsInputs) {
    DataTable t = datatable::testing::make_sheet();
    SummaryCache cache;
    type(t, "A1", "1");
    select(t, "A1", "A2");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 1 \u00b7 Avg 1 \u00b7 Count 1");
    type(t, "A2", "2");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 3 \u00b7 Avg 1.5 \u00b7 Count 2") << "an edit";
    select(t, "A1", "A3");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 3 \u00b7 Avg 1.5 \u00b7 Count 2") << "the selection";
    t.filter.filter_enabled = true;
    t.view.visible_rows = {0, 2};
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 1 \u00b7 Avg 1 \u00b7 Count 1") << "a filter";
    t.view.visible_rows = {1, 2};
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 2 \u00b7 Avg 2 \u00b7 Count 1") << "another filter";
    select(t, "A1", "A1");
    EXPECT_FALSE(cache.get(1, t));
}

// A selection moved over cells the footer has read before answers as a
// fresh scan does: the cap in row order across the rows it gained, the
// formulas with their results, the rows a filter shows, and the cells an
// edit changed under the kept ones.
TEST(SelectionSummary, TheCacheAnswersAMovedSelectionAsAFreshScan) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    SummaryCache cache;
    // 1,000 columns of 1,001 rows, each cell 1 except the last row's 7s.
    std::vector<datatable::CellWrite> batch;
    batch.reserve(1'001'000);
    for (uint64_t row = 0; row <= 1000; ++row)
        for (uint64_t col = 0; col < 1000; ++col) batch.push_back({Cell{row, col}, row == 1000 ? "7" : "1"});
    t.write_texts(batch, false);
    struct Step {
        Cell anchor, cursor;
        const char* shown;
    } steps[] = {
        {{0, 0}, {999, 999}, "Sum 1,000,000 \u00b7 Avg 1 \u00b7 Count 1,000,000"},
        {{1, 0}, {1000, 999}, "Sum 1,006,000 \u00b7 Avg 1.006 \u00b7 Count 1,000,000"},
        {{0, 0}, {1000, 999}, "Sum 1,000,000 \u00b7 Avg 1 \u00b7 Count \u22651,000,000"},
        {{1000, 998}, {1005, 1003}, "Sum 14 \u00b7 Avg 7 \u00b7 Count 2"},
        {{0, 0}, {999, 999}, "Sum 1,000,000 \u00b7 Avg 1 \u00b7 Count 1,000,000"},
    };
    for (const Step& s : steps) {
        t.view.selection_anchor = s.anchor;
        t.view.cursor = s.cursor;
        EXPECT_EQ(selection_summary_text(*cache.get(1, t)), s.shown) << s.cursor.row << "," << s.cursor.col;
    }

    // A formula counts with its result, before and after its input moves.
    type(t, "B3", "=A1*10");
    datatable::testing::drain(*queue, t);
    select(t, "A1", "C4");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 21 \u00b7 Avg 1.75 \u00b7 Count 12");
    select(t, "A2", "C5");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 21 \u00b7 Avg 1.75 \u00b7 Count 12");
    type(t, "A1", "3");
    datatable::testing::drain(*queue, t);
    select(t, "A1", "C4");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 43 \u00b7 Avg 3.5833 \u00b7 Count 12");
    select(t, "B2", "B3");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 31 \u00b7 Avg 15.5 \u00b7 Count 2");
    t.filter.filter_enabled = true;
    t.view.visible_rows = {0, 2, 4};
    select(t, "A1", "C4");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 37 \u00b7 Avg 6.1667 \u00b7 Count 6") << "rows 1 and 3";
    select(t, "A2", "C5");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 35 \u00b7 Avg 5.8333 \u00b7 Count 6") << "rows 3 and 5";
}

// Selections moved sideways over the same rows, where joining the kept and
// the new rectangle would hold too many cells: each answers as a fresh cache
// does (the kept cells were once copied to the left of the new rectangle).
TEST(SelectionSummary, ASelectionMovedSideOverTheSameRowsAnswersAsAFreshCache) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    for (uint64_t row = 0; row < 10; ++row)
        for (uint64_t col = 0; col < 12; ++col)
            type(t, datatable::testing::name_of(Cell{row, col}).c_str(), std::to_string(row * 100 + col * 3 + 1).c_str());
    datatable::testing::drain(*queue, t);
    const struct {
        const char* from;
        const char* to;
    } steps[] = {{"A1", "C10"}, {"F1", "H10"}, {"J1", "L10"}, {"B1", "D10"}, {"A2", "L3"}, {"E1", "E10"}};
    SummaryCache cache;
    for (const auto& s : steps) {
        select(t, s.from, s.to);
        SummaryCache fresh;
        EXPECT_EQ(selection_summary_text(*cache.get(1, t)), selection_summary_text(*fresh.get(1, t)))
            << s.from << ":" << s.to;
    }
}

// The cap falling inside a row, past empty and text cells: the kept cells
// answer as the scan does, to the last bit of the sum.
// Fractions, whole numbers, and whole numbers too large to add exactly in
// any order.
TEST(SelectionSummary, TheCacheStopsAtTheCapInsideARowAsTheScanDoes) {
  for (const char* suffix : {".1", "", "e13"}) {
    SCOPED_TRACE(suffix);
    DataTable t = datatable::testing::make_sheet();
    std::vector<datatable::CellWrite> batch;
    batch.reserve(1'260'000);
    for (uint64_t row = 0; row < 1400; ++row)
        for (uint64_t col = 0; col < 900; ++col) {
            const uint64_t i = row * 900 + col;
            if (i % 7 == 0) continue;
            batch.push_back({Cell{row, col}, i % 11 == 0 ? "x" : std::to_string(i % 1000) + suffix});
        }
    t.write_texts(batch, false);
    SummaryCache cache;
    const struct {
        Cell anchor, cursor;
        bool capped;
    } steps[] = {
        {{0, 0}, {1399, 899}, true}, {{0, 3}, {1399, 898}, true}, {{5, 0}, {1399, 899}, true},
        {{300, 1}, {1399, 899}, false}, {{0, 0}, {1399, 899}, true},
    };
    for (const auto& s : steps) {
        t.view.selection_anchor = s.anchor;
        t.view.cursor = s.cursor;
        const std::optional<SelectionSummary> fresh = compute_selection_summary(t);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->capped, s.capped) << s.anchor.row << "," << s.anchor.col;
        const std::optional<SelectionSummary>& kept = cache.get(1, t);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *fresh) << selection_summary_text(*kept) << " against " << selection_summary_text(*fresh);
    }
  }
}

// A sheet of 300 × 40 cells holding `text(row, col)` and a footer cache
// over it: check() holds the cache's answer against a fresh scan's, edit()
// types into a cell and runs the work it queued.
struct FollowedSheet {
    std::shared_ptr<datatable::testing::HostQueue> queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    SummaryCache cache;
    std::vector<datatable::CellWrite> batch;

    template <class Text>
    explicit FollowedSheet(Text&& text) {
        for (uint64_t row = 0; row < 300; ++row)
            for (uint64_t col = 0; col < 40; ++col) batch.push_back({Cell{row, col}, text(row, col)});
        t.write_texts(batch, false);
    }
    void check(const std::string& what) {
        const std::optional<SelectionSummary> fresh = compute_selection_summary(t);
        const std::optional<SelectionSummary>& cached = cache.get(1, t);
        ASSERT_EQ(cached.has_value(), fresh.has_value()) << what;
        if (fresh) {
            EXPECT_EQ(selection_summary_text(*cached), selection_summary_text(*fresh)) << what;
            EXPECT_EQ(*cached, *fresh) << what;
        }
    }
    void edit(const char* a1, std::string text) {
        type(t, a1, std::move(text));
        datatable::testing::drain(*queue, t);
    }
};

// A selection of whole numbers, added row by row from the kept rows' own
// sums, follows each edit as a fresh scan: a whole number, a fraction on a
// row, a word, a cleared cell, a number too large to add exactly, the
// selection moved.
TEST(SelectionSummary, WholeNumbersFollowEachEditAsAFreshScan) {
    FollowedSheet f([](uint64_t row, uint64_t col) { return std::to_string(int64_t(row * 40 + col) - 5000); });
    DataTable& t = f.t;
    select(t, "A1", "AN300");
    f.check("first");
    const struct {
        const char* cell;
        const char* text;
    } steps[] = {
        {"C3", "1000000"}, {"D4", "0.25"}, {"D4", "-0"}, {"E5", "total"}, {"F6", ""},
        {"G7", "9007199254740993"}, {"G7", "12"}, {"AN300", "1e300"}, {"AN300", "3"},
    };
    for (const auto& s : steps) {
        f.edit(s.cell, s.text);
        f.check(std::string(s.cell) + " = " + s.text);
        select(t, "A2", "AN300");
        f.check(std::string("moved after ") + s.cell);
        select(t, "A1", "AN300");
        f.check(std::string("back after ") + s.cell);
    }
}

// Edits of a sheet whose selection the footer keeps classified: after each
// one, and after the selection moves on, the cache answers as a fresh scan
// of the sheet. Typed numbers and words, a cleared cell, a formula and its
// result, cells written far out and cleared again, a batch over most of
// the sheet, and undo.
TEST(SelectionSummary, TheCacheFollowsEachEditAsAFreshScan) {
    FollowedSheet f(
        [](uint64_t row, uint64_t col) { return std::to_string(row * 40 + col) + "." + std::to_string(col % 7); });
    DataTable& t = f.t;
    SummaryCache& cache = f.cache;
    const std::shared_ptr<datatable::testing::HostQueue>& queue = f.queue;
    std::vector<datatable::CellWrite>& batch = f.batch;
    const auto check = [&](const std::string& what) { f.check(what); };
    const auto edit = [&](const char* a1, std::string text) { f.edit(a1, std::move(text)); };
    select(t, "B2", "AH250");
    check("first");
    struct Step {
        const char* cell;
        const char* text;
    } steps[] = {
        {"C3", "1e6"},        // a number inside
        {"D4", "total"},      // a word
        {"E5", ""},           // cleared
        {"AB200", "=C3*2"},   // a formula and its result, in another tile than its input
        {"C3", "5"},          // the formula's input: its result moves
        {"AH250", ""},        // the selection's last cell
        {"AN300", ""},        // the content's last cell: the extent shrinks
        {"BA400", "7"},       // far out: the extent grows
        {"BA400", ""},        // and shrinks again
        {"A1", "-3.5"},       // outside the selection
    };
    for (const Step& s : steps) {
        edit(s.cell, s.text);
        check(std::string(s.cell) + " = " + s.text);
        select(t, "A1", "AZ320");
        check(std::string("all after ") + s.cell);
        select(t, "B2", "AH250");
        check(std::string("back after ") + s.cell);
    }
    for (int i = 0; i < 4; ++i) {
        t.apply_undo();
        datatable::testing::drain(*queue, t);
        check("undo " + std::to_string(i));
    }
    // One cell selected, an edit, the range again.
    select(t, "C3", "C3");
    EXPECT_FALSE(cache.get(1, t));
    edit("C4", "123");
    select(t, "B2", "AH250");
    check("after one cell");
    // A batch over most of the sheet.
    for (datatable::CellWrite& w : batch) w.text = std::to_string(w.cell.row % 13);
    t.write_texts(batch, false);
    check("the batch");
    select(t, "C3", "AH251");
    check("moved after the batch");
}

// A formula's result that lands after the frame that first summed it
// replaces the cached summary.
TEST(SelectionSummary, TheCacheFollowsAFormulaResultThatLandsLater) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    SummaryCache cache;
    type(t, "A1", "5");
    type(t, "A2", "=A1*10");
    datatable::testing::drain(*queue, t);
    select(t, "A1", "A2");
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 55 \u00b7 Avg 27.5 \u00b7 Count 2");
    type(t, "A1", "6");
    const std::string before = selection_summary_text(*cache.get(1, t));
    datatable::testing::drain(*queue, t);
    EXPECT_EQ(selection_summary_text(*cache.get(1, t)), "Sum 66 \u00b7 Avg 33 \u00b7 Count 2") << "was " << before;
}

// The footer's answer worked out cell by cell from what the sheet shows:
// every cell of the rectangle in row order, its input text (a formula's
// computed value), the numbers added one after another.
SelectionSummary summary_cell_by_cell(const DataTable& t, Cell from, Cell to) {
    SelectionSummary s;
    double sum = 0;
    uint64_t numbers = 0;
    for (uint64_t row = from.row; row <= to.row; ++row)
        for (uint64_t col = from.col; col <= to.col; ++col) {
            const std::string text = t.cell_input_text(row, col);
            if (text.empty()) continue;
            ++s.count;
            const std::optional<double> x =
                parse_summary_number(text.front() == '=' ? t.stored_value_text(row, col) : text);
            if (!x) continue;
            sum += *x;
            ++numbers;
        }
    if (numbers > 0) s.has_sum = s.has_avg = true, s.sum = sum, s.avg = sum / static_cast<double>(numbers);
    return s;
}

// Sheets of 230 × 300 cells (more than one thread's share of a block)
// written in bulk, with edge texts typed over them in the top and bottom
// rows: the footer's scan and its cache give, to the last bit, the sum of
// the numbers added in row order, whether the numbers are whole and small
// enough for any order or not.
TEST(SelectionSummary, TheBulkScanAddsAsTheCellByCellOrderDoes) {
    const struct {
        const char* name;
        std::string (*fill)(uint64_t row, uint64_t col);
    } sheets[] = {
        {"whole", [](uint64_t row, uint64_t col) { return std::to_string(row * 300 + col); }},
        {"negative and sparse",
         [](uint64_t row, uint64_t col) { return (row + col) % 3 ? "-" + std::to_string(row * col) : std::string(); }},
        {"fractions", [](uint64_t row, uint64_t col) { return std::to_string(row) + "." + std::to_string(col % 97); }},
        {"near 2^53", [](uint64_t row, uint64_t col) { return std::to_string(4503599627370496ull + row * 7 + col); }},
        {"huge and tiny",
         [](uint64_t row, uint64_t col) { return std::string((row + col) % 2 ? "1e300" : "4.9e-324"); }},
        {"mixed", [](uint64_t row, uint64_t col) {
             switch ((row * 300 + col) % 6) {
                 case 0: return std::string("north");
                 case 1: return std::string("2024-03-05");
                 case 2: return std::to_string(col) + ".25";
                 case 3: return std::string();
                 case 4: return std::string("#N/A");
                 default: return std::to_string(row);
             }
         }},
    };
    // Texts the short form must read as from_chars does, or leave to it.
    const char* edges[] = {"0.1", "0.2", "-0", "-0.0", " 12 ", "+5", "5.", ".5", "1e3", "1,000",
                           "12345678901234567", "999999999999999", "0.000000000000001", "-", "007",
                           "123456789012345.6", "=1/0", "=ROW()*0.1", "=\"t\"", "TRUE", "9007199254740993"};
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.name);
        auto queue = std::make_shared<datatable::testing::HostQueue>();
        DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
        std::vector<datatable::CellWrite> batch;
        for (uint64_t row = 0; row < 230; ++row)
            for (uint64_t col = 0; col < 300; ++col)
                if (std::string text = sheet.fill(row, col); !text.empty()) batch.push_back({Cell{row, col}, text});
        t.write_texts(batch, false);
        for (size_t i = 0; i < std::size(edges); ++i) {
            ASSERT_FALSE(datatable::enter_cell_text(t, i, 290, edges[i])) << edges[i];
            ASSERT_FALSE(datatable::enter_cell_text(t, 229 - i, 3 + i, edges[i])) << edges[i];
        }
        datatable::testing::drain(*queue, t);
        SummaryCache cache;
        const struct {
            Cell from, to;
        } rects[] = {{{0, 0}, {229, 299}}, {{0, 0}, {400, 500}}, {{2, 3}, {228, 290}}, {{200, 0}, {229, 29}},
                     {{0, 290}, {229, 290}}};
        for (const auto& r : rects) {
            t.view.selection_anchor = r.from;
            t.view.cursor = r.to;
            const SelectionSummary want = summary_cell_by_cell(t, r.from, r.to);
            const std::optional<SelectionSummary> scanned = compute_selection_summary(t);
            ASSERT_TRUE(scanned);
            EXPECT_EQ(*scanned, want) << selection_summary_text(*scanned) << " against " << selection_summary_text(want)
                                      << " at " << r.from.row << "," << r.from.col;
            const std::optional<SelectionSummary>& kept = cache.get(1, t);
            ASSERT_TRUE(kept);
            EXPECT_EQ(*kept, want) << selection_summary_text(*kept) << " against " << selection_summary_text(want);
        }
    }
}

// A selection of more than one block of the bulk scan (1,500 × 1,000 cells,
// every other column filled with whole numbers): each block's parts are
// added while the sums stay exact, a block that holds a formula or a
// fraction is added cell by cell, and the footer gives, to the last bit,
// the sum worked out in row order after each typed step.
TEST(SelectionSummary, ABulkScanOverSeveralBlocksAddsAsTheCellByCellOrderDoes) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    std::vector<datatable::CellWrite> batch;
    batch.reserve(750'000);
    for (uint64_t row = 0; row < 1500; ++row)
        for (uint64_t col = 0; col < 1000; col += 2) batch.push_back({Cell{row, col}, std::to_string(row * 1000 + col)});
    t.write_texts(batch, false);
    const struct {
        const char* step;
        Cell cell;
        const char* text;
    } steps[] = {
        {"whole numbers only", {0, 0}, "0"},
        {"a whole formula in the second block", {1300, 1}, "=2*3"},
        {"a fraction in the second block", {1400, 3}, "0.1"},
        {"a fraction in the first block", {10, 5}, "0.3"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_FALSE(datatable::enter_cell_text(t, step.cell.row, step.cell.col, step.text));
        datatable::testing::drain(*queue, t);
        t.view.selection_anchor = Cell{0, 0};
        t.view.cursor = Cell{1499, 999};
        const SelectionSummary want = summary_cell_by_cell(t, Cell{0, 0}, Cell{1499, 999});
        const std::optional<SelectionSummary> scanned = compute_selection_summary(t);
        ASSERT_TRUE(scanned);
        EXPECT_EQ(*scanned, want) << selection_summary_text(*scanned) << " against " << selection_summary_text(want);
    }
}

// Mixed texts typed into a sheet, then edited the ways a user edits them:
// after each step the footer's fresh scan and its cache (filled before the
// step) give, to the last bit, the summary worked out cell by cell from the
// texts the editor shows.
TEST(SelectionSummary, MixedTypedCellsFollowEveryKindOfEdit) {
    auto queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
    const char* typed[][4] = {
        {"1", "2024-03-05", "123456789012345.6", ""},
        {"north", "#N/A", "-0", ""},
        {"'42", "=A1*2", "TRUE", ""},
        {" 12 ", "+5", "=\"7\"", ""},
        {"9007199254740993", "0.2", "1,000", ""},
        {"0.1", "1e-300", "'", ""},
    };
    for (uint64_t row = 0; row < 6; ++row)
        for (uint64_t col = 0; col < 4; ++col)
            if (*typed[row][col]) {
                ASSERT_FALSE(datatable::enter_cell_text(t, row, col, typed[row][col])) << row << "," << col;
            }
    datatable::testing::drain(*queue, t);
    const auto edit = [&](const char* a1, const char* text) {
        type(t, a1, text);
        datatable::testing::drain(*queue, t);
    };
    const auto text_format = [&](const char* from, const char* to) {
        select(t, from, to);
        t.apply_number_format(
            sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                              std::make_shared<const std::string>("@")),
            true);
        datatable::testing::drain(*queue, t);
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
        const char* from;
        const char* to;
    } steps[] = {
        {"typed", [] {}, "A1", "D6"},
        {"a number over a word", [&] { edit("A2", "2.5"); }, "A1", "D6"},
        {"a word over a number", [&] { edit("A1", "north"); }, "A1", "D6"},
        {"a formula's input", [&] { edit("A1", "4"); }, "A1", "B6"},
        {"undo", [&] { t.undo(); datatable::testing::drain(*queue, t); }, "A1", "B6"},
        {"undo again", [&] { t.undo(); datatable::testing::drain(*queue, t); }, "A1", "D6"},
        {"redo", [&] { t.redo(); datatable::testing::drain(*queue, t); }, "A1", "D6"},
        {"a paste",
         [&] {
             select(t, "D1", "D1");
             t.paste_text("3\n'4\n5e-1\nx\n\n1e15");
             datatable::testing::drain(*queue, t);
         },
         "A1", "D6"},
        {"the paste undone", [&] { t.undo(); datatable::testing::drain(*queue, t); }, "A1", "D6"},
        {"the paste again", [&] { t.redo(); datatable::testing::drain(*queue, t); }, "C1", "D4"},
        {"a sort",
         [&] {
             select(t, "C1", "C1");
             t.sort_by_column(2, true);
             datatable::testing::drain(*queue, t);
         },
         "A1", "D3"},
        {"the sort undone", [&] { t.undo(); datatable::testing::drain(*queue, t); }, "A1", "D3"},
        {"text flags on a column", [&] { text_format("B1", "B6"); }, "A1", "D6"},
        {"a number typed into the flagged column", [&] { edit("B2", "17"); }, "B1", "B6"},
        {"an apostrophe over a number", [&] { edit("A6", "'0.1"); }, "A1", "D6"},
        {"the apostrophe dropped", [&] { edit("A6", "0.3"); }, "A1", "D6"},
        {"a huge number", [&] { edit("D6", "1.7976931348623157e308"); }, "A1", "D6"},
        {"past the largest double", [&] { edit("D6", "1e309"); }, "A1", "D6"},
        {"a text typed again", [&] { edit("D5", "0.1"); }, "A5", "D6"},
        {"cleared", [&] { edit("A5", ""); }, "A1", "D6"},
    };
    SummaryCache cache;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        select(t, s.from, s.to);
        const SelectionSummary want = summary_cell_by_cell(t, at(s.from), at(s.to));
        const std::optional<SelectionSummary> fresh = compute_selection_summary(t);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(*fresh, want) << selection_summary_text(*fresh) << " against " << selection_summary_text(want);
        const std::optional<SelectionSummary>& kept = cache.get(1, t);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, want) << selection_summary_text(*kept) << " against " << selection_summary_text(want);
    }
}

}  // namespace
}  // namespace vantorix
