#include "projectdef/xlsx/cell_formats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

CellStyleRecord style_at(std::uint64_t row, std::uint64_t col) {
    CellStyleRecord r;
    r.row = row;
    r.col = col;
    return r;
}

TEST(CellFormats, RecordFieldsBecomeWorkbookFormats) {
    CellStyleRecord capital = style_at(0, 0);
    capital.align = "Center";
    EXPECT_EQ(style_format(capital).align, xlsx::HorizontalAlign::General);
    capital.align = "center";
    EXPECT_EQ(style_format(capital).align, xlsx::HorizontalAlign::Center);
    CellStyleRecord v = style_at(0, 0);
    v.vertical_align = "middle";
    xlsx::Format middle = style_format(v);
    v.vertical_align = "center";
    EXPECT_EQ(style_format(v), middle);
    EXPECT_EQ(middle.vertical_align, xlsx::VerticalAlign::Center);

    CellStyleRecord b = style_at(0, 0);
    b.border_top = "thin";
    b.border_bottom = "dash-dot";
    xlsx::Format borders = style_format(b);
    EXPECT_EQ(borders.border_top, (xlsx::BorderSide{xlsx::BorderStyle::Thin, 0x000000}));
    EXPECT_EQ(borders.border_bottom.style, xlsx::BorderStyle::None);

    EXPECT_EQ(rgb_from_floats(1.2f, 0.5f, -0.1f), 0xFF8000u);
    EXPECT_EQ(rgb_from_floats(std::nanf(""), 1.0f, 0.0f), 0x00FF00u);

    CellStyleRecord size = style_at(0, 0);
    size.font_size = 10.1f;
    EXPECT_EQ(style_format(size).font_size, 10.100000381469727);
    size.font_size = -1.0f;
    EXPECT_EQ(style_format(size).font_size, 11.0);
}

TEST(CellFormats, WhichCellsGetWhichFormatAndWhichStayText) {
    ProjectSheet sheet;
    sheet.rows = {{"42", "42", "42", "42"}, {"1", "=1+1", "", ""}, {"2024-02-29", "2024-02-29", "42", ""}};
    CellStyleRecord spaced = style_at(0, 0);
    spaced.number_format = " @ ";
    CellStyleRecord doubled = style_at(0, 1);
    doubled.number_format = "@@";
    CellStyleRecord first = style_at(0, 2);
    first.number_format = "@";
    CellStyleRecord second = style_at(0, 2);
    second.bold = true;  // the later record's format is used, the "@" still counts
    CellStyleRecord dated = style_at(2, 0);
    dated.number_format = "dd.mm.yyyy";
    CellStyleRecord bold_date = style_at(2, 1);
    bold_date.bold = true;
    CellStyleRecord number_as_date = style_at(2, 2);
    number_as_date.number_format = "yyyy-mm-dd";
    sheet.cell_styles = {spaced, doubled, first, second, dated, bold_date, number_as_date};
    AxisStyleRecord row;
    row.index = 1;
    row.bold = true;
    sheet.row_styles = {row};
    std::string pkg = write_ok(testing::one_sheet_project(sheet));

    EXPECT_NE(cell_xml(pkg, "A1").find("t=\"s\""), std::string::npos);
    EXPECT_EQ(cell_xml(pkg, "B1").find("t=\""), std::string::npos);
    std::string c1 = cell_xml(pkg, "C1");
    EXPECT_NE(c1.find("t=\"s\""), std::string::npos);
    EXPECT_NE(xf_xml(pkg, style_of(c1)).find("applyFont=\"1\""), std::string::npos);

    // The row style formats the row's values and blanks, not its formula.
    std::string a2 = cell_xml(pkg, "A2");
    EXPECT_NE(xf_xml(pkg, style_of(a2)).find("applyFont=\"1\""), std::string::npos) << a2;
    EXPECT_EQ(cell_xml(pkg, "B2"), "<c r=\"B2\"><f>1+1</f></c>");
    EXPECT_EQ(style_of(cell_xml(pkg, "D2")), style_of(a2));

    std::string a3 = cell_xml(pkg, "A3");
    EXPECT_NE(a3.find("<v>45351</v>"), std::string::npos);
    EXPECT_EQ(number_format_of(pkg, style_of(a3)), "167:dd.mm.yyyy");
    std::string b3 = cell_xml(pkg, "B3");
    EXPECT_EQ(number_format_of(pkg, style_of(b3)), "14");
    EXPECT_NE(xf_xml(pkg, style_of(b3)).find("applyFont=\"1\""), std::string::npos);
    // 42 under a date format would read back as a date: it stays a string.
    EXPECT_NE(cell_xml(pkg, "C3").find("t=\"s\""), std::string::npos);
}

// Numbers under a code whose letters are shown as themselves (a unit
// written "0.0\h" or "#,##0\ \k\m", as workbooks write it) are numbers in
// the file and come back as the same numbers: those letters are no hour or
// month, so 5 under "0.0\h" is neither written as a text nor read as
// 1900-01-05.
TEST(CellFormats, EscapedUnitLettersLeaveNumbersNumbers) {
    ProjectSheet sheet;
    sheet.rows = {{"5", "2.5", "1234", "45351"}};
    const char* codes[] = {"0.0\\h", "0.00\\ \\m\\m", "#,##0\\ \\k\\m", "dd\\.mm\\.yyyy"};
    for (std::uint64_t c = 0; c < 4; ++c) {
        CellStyleRecord s = style_at(0, c);
        s.number_format = codes[c];
        sheet.cell_styles.push_back(s);
    }
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    const char* cells[] = {"A1", "B1", "C1"};
    for (const char* a1 : cells) EXPECT_EQ(cell_xml(pkg, a1).find("t=\""), std::string::npos) << cell_xml(pkg, a1);
    EXPECT_NE(cell_xml(pkg, "A1").find("<v>5</v>"), std::string::npos) << cell_xml(pkg, "A1");
    EXPECT_NE(cell_xml(pkg, "C1").find("<v>1234</v>"), std::string::npos) << cell_xml(pkg, "C1");

    // The date code still shows a date: 45351 under it is kept as typed.
    EXPECT_NE(cell_xml(pkg, "D1").find("t=\"s\""), std::string::npos) << cell_xml(pkg, "D1");

    auto read = xlsx_read(pkg, "/home/u/units.xlsx");
    ASSERT_TRUE(read) << read.message();
    const Project& back = *read;
    ASSERT_EQ(back.sheets.size(), 1u);
    ASSERT_EQ(back.sheets[0].rows.size(), 1u);
    const std::vector<std::string> want = {"5", "2.5", "1234", "45351"};
    EXPECT_EQ(back.sheets[0].rows[0], want);
}

}  // namespace
}  // namespace projectdef
