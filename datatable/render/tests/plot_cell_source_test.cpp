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

}  // namespace
}  // namespace datatable::render
