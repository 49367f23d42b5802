// The cells a plot reads: typed data and the texts the grid shows, with the
// cell's, column's or row's number format, values typed and recalculated
// through the commit path, the data set's rows and other sheets' cells.
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/render/plot_cell_source.h"
#include "datatable/tests/queue_host.h"
#include "datatable/tests/sheet_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace datatable::render {
namespace {

using testing::at;

// A style whose only setting is the number-format code.
uint16_t format_style(DataTable& sheet, const std::string& code) {
    sheetcore::StyleSheet& styles = sheetcore::writable_style_sheet(sheet.format.style_sheet);
    sheetcore::Style style;
    style.number_format = *styles.intern_number_format(std::make_shared<const std::string>(code));
    return *styles.intern(style);
}

void style_cell(DataTable& sheet, std::string_view a1, const std::string& code) {
    make_exclusive(sheet.format.cell_styles)[at(a1)] = format_style(sheet, code);
}

TEST(PlotCellSource, TypedCellsShowWithTheirNumberFormat) {
    auto q = std::make_shared<testing::HostQueue>();
    DataTable sheet(std::make_unique<testing::QueueHost>(q));
    ASSERT_FALSE(enter_cell_text(sheet, 0, 0, "2"));
    ASSERT_FALSE(enter_cell_text(sheet, 0, 1, "=A1*2"));
    testing::drain(*q, sheet);
    style_cell(sheet, "B1", "0.00");
    sheet.set_cell_text(1, 1, "=A1*3");  // no value computed yet
    style_cell(sheet, "B2", "0.00");
    make_exclusive(sheet.format.col_styles)[2] = format_style(sheet, "0%");
    make_exclusive(sheet.format.row_styles)[2] = format_style(sheet, "0.00");
    ASSERT_FALSE(enter_cell_text(sheet, 2, 2, "0.5"));
    ASSERT_FALSE(enter_cell_text(sheet, 2, 3, "0.5"));
    ASSERT_FALSE(enter_cell_text(sheet, 3, 0, " 5"));
    ASSERT_FALSE(enter_cell_text(sheet, 3, 1, "TRUE"));
    make_exclusive(sheet.format.cell_styles)[at("A5")] = 999;  // outside the table: General
    ASSERT_FALSE(enter_cell_text(sheet, 4, 0, "1.5"));

    const auto source = plot_cell_source(sheet);
    struct Case {
        const char* cell;
        const char* shown;
        CellDatum datum;
    } cases[] = {
        {"B1", "4.00", {4.0}},
        {"B2", "=A1*3", {std::string("=A1*3")}},  // the formula text until it has a value
        {"C3", "50%", {0.5}},                      // the column's format beats the row's
        {"D3", "0.50", {0.5}},
        {"A4", " 5", {std::string(" 5")}},
        {"B4", "TRUE", {true}},
        {"A5", "1.5", {1.5}},
        {"Z9", "", {}},
    };
    for (const Case& c : cases) {
        const Cell cell = at(c.cell);
        EXPECT_EQ(source->cell_display_text(std::nullopt, cell.row, cell.col), c.shown) << c.cell;
        EXPECT_EQ(source->cell_datum(std::nullopt, cell.row, cell.col), c.datum) << c.cell;
    }
    // The source keeps what it took: a later edit does not reach it.
    ASSERT_FALSE(enter_cell_text(sheet, 0, 0, "10"));
    testing::drain(*q, sheet);
    EXPECT_EQ(source->cell_display_text(std::nullopt, 0, 1), "4.00");
    EXPECT_EQ(plot_cell_source(sheet)->cell_display_text(std::nullopt, 0, 1), "20.00");
}

// A Paper's table of cells shows a formula's number as the grid does: from
// its full value under a code of its own, twelve digits under General.
TEST(PlotCellSource, AFormulasNumberKeepsItsLastDigitsUnderItsFormat) {
    auto q = std::make_shared<testing::HostQueue>();
    DataTable sheet(std::make_unique<testing::QueueHost>(q));
    ASSERT_FALSE(enter_cell_text(sheet, 0, 0, "=1/3"));
    ASSERT_FALSE(enter_cell_text(sheet, 1, 0, "=1/3"));
    ASSERT_FALSE(enter_cell_text(sheet, 2, 0, "0.1234567890123"));
    testing::drain(*q, sheet);
    style_cell(sheet, "A1", "0.000000000000000");
    style_cell(sheet, "A3", "0.0000");
    const auto source = plot_cell_source(sheet);
    EXPECT_EQ(source->cell_display_text(std::nullopt, 0, 0), "0.333333333333333");
    EXPECT_EQ(source->cell_display_text(std::nullopt, 1, 0), "0.333333333333");
    EXPECT_EQ(source->cell_display_text(std::nullopt, 2, 0), "0.1235");
}

TEST(PlotCellSource, FromText) {
    EXPECT_EQ(CellDatum::from_text(""), CellDatum{});
    EXPECT_EQ(CellDatum::from_text("TRUE"), CellDatum{true});
    EXPECT_EQ(CellDatum::from_text("False"), CellDatum{false});
    EXPECT_EQ(CellDatum::from_text(" 5"), CellDatum{std::string(" 5")});
    EXPECT_EQ(CellDatum::from_text("-2.5e1"), CellDatum{-25.0});
    EXPECT_EQ(CellDatum::from_text("yes"), CellDatum{std::string("yes")});
}

TEST(PlotCellSource, OtherSheetsAndTheDataSet) {
    DataTable sheet = testing::make_sheet();
    sheet.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("t", {"x", "y"}, {{"1", "a"}, {"2.25", "b"}})));
    sheet.recalc.sheet_reader = std::make_shared<const OtherSheetReader>(
        [](std::string_view name, uint32_t row, uint32_t col) -> std::string {
            if (name != "Other" || col != 0) return {};
            const char* texts[] = {"3", "0.1", "yes", "true", "1e20"};
            return row < 5 ? texts[row] : "";
        });
    make_exclusive(sheet.format.col_styles)[0] = format_style(sheet, "0.00");
    const auto source = plot_cell_source(sheet);
    const char* shown[] = {"3", "0.1", "yes", "TRUE", "100000000000000000000", ""};
    for (uint64_t r = 0; r < 6; ++r) EXPECT_EQ(source->cell_display_text("Other", r, 0), shown[r]) << r;
    EXPECT_EQ(source->cell_datum("Other", 0, 0), CellDatum{3.0});
    EXPECT_EQ(source->cell_datum("Nowhere", 0, 0), CellDatum{});

    EXPECT_EQ(source->cell_display_text(std::nullopt, 0, 0), "x");  // the header row
    EXPECT_EQ(source->cell_display_text(std::nullopt, 2, 0), "2.25");
    EXPECT_EQ(source->cell_datum(std::nullopt, 2, 1), CellDatum{std::string("b")});
    EXPECT_EQ(source->cell_datum(std::nullopt, 9, 0), CellDatum{});
}

// A rectangle read in one pass gives each cell as cell_datum does, up to
// the last row holding anything in it; another sheet and a sheet over a
// data set are read cell by cell.
TEST(PlotCellSource, RectanglesReadInOnePassAsCellByCell) {
    auto q = std::make_shared<testing::HostQueue>();
    DataTable sheet(std::make_unique<testing::QueueHost>(q));
    const char* typed[][3] = {{"1.5", "", "word"}, {"=A1*2", "TRUE", "=1/3"}, {"", "", ""}, {"NA", " 5", "=B9"}};
    for (uint64_t r = 0; r < 4; ++r) {
        for (uint64_t c = 0; c < 3; ++c) {
            if (*typed[r][c]) ASSERT_FALSE(enter_cell_text(sheet, r, c, typed[r][c]));
        }
    }
    testing::drain(*q, sheet);
    sheet.set_cell_text(2, 1, "=A1*3");  // no value computed yet
    const auto source = plot_cell_source(sheet);
    struct Case {
        uint64_t first_row, last_row, first_col, last_col;
        std::optional<uint64_t> rows;  // rows read; none for a few cells looked up one by one
    } cases[] = {
        {0, 3, 0, 2, 4},  {0, 1048575, 0, 0, 4}, {1, 9, 1, 2, 3},           {2, 40, 0, 0, 2},
        {5, 20, 0, 2, 0}, {2, 2, 0, 0, std::nullopt}, {0, 0, 2, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<CellDatum> got;
        const std::optional<uint64_t> rows =
            source->cell_data(std::nullopt, c.first_row, c.last_row, c.first_col, c.last_col, got);
        ASSERT_EQ(rows, c.rows) << c.first_row << ":" << c.last_row;
        if (!rows) continue;
        std::vector<CellDatum> want;
        for (uint64_t r = c.first_row; r < c.first_row + *rows; ++r) {
            for (uint64_t col = c.first_col; col <= c.last_col; ++col) {
                want.push_back(source->cell_datum(std::nullopt, r, col));
            }
        }
        EXPECT_EQ(got, want) << c.first_row << ":" << c.last_row;
    }
    std::vector<CellDatum> none;
    EXPECT_EQ(source->cell_data("Other", 0, 3, 0, 2, none), std::nullopt);
    DataTable over_data = testing::make_sheet();
    over_data.load_dataset(std::make_shared<Dataset>(Dataset::from_rows("t", {"x"}, {{"1"}})));
    EXPECT_EQ(plot_cell_source(over_data)->cell_data(std::nullopt, 0, 3, 0, 0, none), std::nullopt);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace datatable::render
