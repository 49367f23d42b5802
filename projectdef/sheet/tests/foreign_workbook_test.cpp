// Workbooks as other programs write them, opened through the open path a
// user takes and restored onto a sheet: every value comes through as the
// value it is, whatever layout or lexical form the other program chose.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "platform/xlsx/workbook.h"
#include "projectdef/open.h"
#include "projectdef/sheet/sheet_record.h"
#include "projectdef/sheet/tests/inline_sheet.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

using datatable::DataTable;

class ForeignWorkbook : public testing::OwnTempDir {
protected:
    ForeignWorkbook() : OwnTempDir("vx-foreign-cells-") {}

    // A one-sheet workbook "Data" whose worksheet holds `rows` (the
    // sheetData's children) and whose shared strings are `strings` (the
    // sst's children), opened as a user opens a file.
    platform::Result<Project> open_foreign(const std::string& rows, const std::string& strings = "") {
        xlsx::Workbook book;
        xlsx::Worksheet& ws = book.add_worksheet();
        EXPECT_TRUE(book.set_name(ws, "Data"));
        EXPECT_TRUE(ws.write_string(0, 0, "seed"));
        auto saved = book.save(xlsx::ZipMethod::Store);
        EXPECT_TRUE(saved);
        const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
        const std::string sheet = head + "<worksheet " + ns + ">\n  <sheetData>\n" + rows + "\n  </sheetData>\n</worksheet>";
        const std::string sst = head + "<sst " + ns + ">" + strings + "</sst>";
        const auto path = root_ / "other.xlsx";
        {
            std::ofstream out(path, std::ios::binary);
            out << testing::with_parts(*saved, {{"xl/worksheets/sheet1.xml", sheet}, {"xl/sharedStrings.xml", sst}});
        }
        return project_open(path.string(), std::nullopt);
    }

    std::unique_ptr<DataTable> restored(const Project& project) {
        auto t = testing::fresh_sheet();
        restore_sheet(*t, project.sheets.at(0), {"Data", true});
        return t;
    }
};

// An inline string's text is the characters of its text elements: the
// blanks another program lays its elements out with, the runs' properties
// and the phonetic reading are not part of it; blanks inside a text
// element are.
TEST_F(ForeignWorkbook, InlineStringsReadAsTheirTextElementsAlone) {
    struct Case {
        std::string is;  // the children of the cell's <is>
        std::string text;
    };
    const std::vector<Case> cases = {
        {"\n        <t>Hello</t>\n      ", "Hello"},
        {"\n  <r>\n    <rPr><b/><sz val=\"11\"/></rPr>\n    <t>bold</t>\n  </r>\n"
         "  <r><t xml:space=\"preserve\"> plain</t></r>\n",
         "bold plain"},
        {"<t>漢字</t>\n<rPh sb=\"0\" eb=\"2\">\n  <t>かんじ</t>\n</rPh>\n<phoneticPr fontId=\"1\"/>", "漢字"},
        {"<t xml:space=\"preserve\">  two  spaces  </t>", "  two  spaces  "},
        {"<t>line one\nline two</t>", "line one\nline two"},
        {"<t>a &amp; b_x000D_c</t>", "a & b\rc"},
    };
    std::string rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string r = std::to_string(i + 1);
        rows += "    <row r=\"" + r + "\">\n      <c r=\"A" + r + "\" t=\"inlineStr\">\n      <is>" + cases[i].is +
                "</is>\n      </c>\n    </row>\n";
    }
    auto opened = open_foreign(rows);
    ASSERT_TRUE(opened) << opened.message();
    auto t = restored(*opened);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].is);
        EXPECT_EQ(t->cell_input_text(i, 0), cases[i].text);
        ASSERT_FALSE(datatable::enter_cell_text(*t, i, 1, "=LEN(A" + std::to_string(i + 1) + ")"));
        EXPECT_EQ(t->stored_value_text(i, 1), std::to_string(cases[i].text.size() - (i == 2 ? 4 : 0)));
    }
}

// A number, a truth value or a shared string's index may have blanks
// around it, and a number a leading "+", as the schema's types allow: each
// reads as its value, and only a value that is no number fails the sheet,
// naming it.
TEST_F(ForeignWorkbook, CellValuesInEveryLexicalFormTheSchemaAllows) {
    struct Case {
        std::string cell;  // the <c> element's attributes and children after its reference
        std::string text;
        bool number;
    };
    const std::vector<Case> cases = {
        {"><v> 3 </v>", "3", true},
        {"><v>+2.5</v>", "2.5", true},
        {"><v>\n  1E3\n</v>", "1000", true},
        {"><v>\t-0.125\r\n</v>", "-0.125", true},
        {"><v>+.5</v>", "0.5", true},
        {" t=\"n\"><v>  </v>", "", false},
        {" t=\"b\"><v> 1 </v>", "true", false},
        {" t=\"b\"><v>\n0\n</v>", "false", false},
        {" t=\"s\"><v> 1 </v>", "second", false},
    };
    std::string rows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string r = std::to_string(i + 1);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"" + cases[i].cell + "</c></row>";
    }
    auto opened = open_foreign(rows, "<si><t>first</t></si><si><t>second</t></si>");
    ASSERT_TRUE(opened) << opened.message();
    auto t = restored(*opened);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].cell);
        EXPECT_EQ(t->cell_input_text(i, 0), cases[i].text);
        ASSERT_FALSE(datatable::enter_cell_text(*t, i, 1, "=ISNUMBER(A" + std::to_string(i + 1) + ")"));
        EXPECT_EQ(t->stored_value_text(i, 1), cases[i].number ? "TRUE" : "FALSE");
    }

    for (const std::string bad : {"+-1", "++1", "3 4", "1,5"}) {
        SCOPED_TRACE(bad);
        auto refused = open_foreign("<row r=\"1\"><c r=\"A1\"><v>" + bad + "</v></c></row>");
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.message().starts_with("Cannot read sheet 'Data': ")) << refused.message();
        EXPECT_NE(refused.message().find("bad number '" + bad + "'"), std::string::npos) << refused.message();
    }
}

}  // namespace
}  // namespace projectdef
