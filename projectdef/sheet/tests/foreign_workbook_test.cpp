// Workbooks as other programs write them, opened through the open path a
// user takes and restored onto a sheet: every value comes through as the
// value it is, whatever layout or lexical form the other program chose.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/history/number_formats.h"
#include "platform/xlsx/workbook.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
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

// A number under an elapsed-time format ("[h]:mm:ss", built-in format 46,
// or a custom "[h]:mm", "[hh]:mm" or "[mm]:ss") is a count of days shown as hours past 24: it opens
// as that number, shown through its format and summed as a number, and is
// saved as a number again. Dates and times of day keep their texts.
TEST_F(ForeignWorkbook, ElapsedTimesStayNumbersAndShowTheirHours) {
    struct Case {
        double serial;
        std::uint16_t builtin;  // 0: the custom code
        std::string code;
        std::string input;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {1.5, 46, "", "1.5", "36:00:00"},
        {0.75, 0, "[h]:mm", "0.75", "18:00"},
        {1.0 / 1440, 46, "", "0.0006944444444444445", "0:01:00"},
        {100.25, 0, "[h]:mm:ss", "100.25", "2406:00:00"},
        {1.5, 0, "[hh]:mm", "1.5", "36:00"},
        {0.125, 0, "[mm]:ss", "0.125", "180:00"},
        {0.5, 0, "\"[h]\" hh:mm", "12:00:00", "12:00:00"},
        {45000.5, 22, "", "2023-03-15T12:00:00", "2023-03-15T12:00:00"},
        {0.5, 21, "", "12:00:00", "12:00:00"},
    };
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    ASSERT_TRUE(book.set_name(ws, "Data"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        xlsx::Format format;
        format.number_format = cases[i].code;
        xlsx::FormatId id = book.add_format(format);
        if (cases[i].builtin != 0) id = book.with_number_format_id(id, cases[i].builtin);
        ASSERT_TRUE(ws.write_number(i, 0, cases[i].serial, id));
    }
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    const auto path = root_ / "hours.xlsx";
    {
        std::ofstream out(path, std::ios::binary);
        out << *saved;
    }
    auto check = [&](DataTable& t) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].shown);
            EXPECT_EQ(t.cell_input_text(i, 0), cases[i].input);
            EXPECT_EQ(t.styled_cell(i, 0), cases[i].shown);
        }
        ASSERT_FALSE(datatable::enter_cell_text(t, 10, 0, "=A1*24+A2*24+A4*24+A5*24"));
        EXPECT_EQ(t.stored_value_text(10, 0), "2496");
        ASSERT_FALSE(datatable::enter_cell_text(t, 10, 0, ""));
    };
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto t = restored(*opened);
    check(*t);

    // Saved as a workbook, each elapsed time is a number cell under its
    // format, and opens the same.
    auto collected = collect_sheet_record(*t, {"Data"});
    ASSERT_TRUE(collected) << collected.message();
    const auto again = root_ / "again.xlsx";
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), again, std::nullopt, std::nullopt));
    std::string written;
    {
        std::ifstream in(again, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const char* ref : {"A1", "A2", "A3", "A4"}) {
        const std::string cell = testing::cell_xml(written, ref);
        EXPECT_EQ(cell.find(" t=\""), std::string::npos) << cell;
        EXPECT_NE(cell.find("<v>"), std::string::npos) << cell;
    }
    auto reopened = project_open(again.string(), std::nullopt);
    ASSERT_TRUE(reopened) << reopened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, reopened->sheets.at(0), {"Data", false});
    check(*back);
}

// Hours typed as days and given the duration format from the format menu
// are numbers in the saved workbook, which another program sums; they
// open again as typed.
TEST_F(ForeignWorkbook, TypedElapsedTimesAreSavedAsNumbers) {
    auto t = testing::fresh_sheet();
    ASSERT_FALSE(datatable::enter_cell_text(*t, 0, 0, "1.5"));
    ASSERT_FALSE(datatable::enter_cell_text(*t, 1, 0, "0.25"));
    t->pointer.whole_cols_selected = t->pointer.whole_rows_selected = false;
    t->view.selection_anchor = datatable::Cell{0, 0};
    t->view.cursor = datatable::Cell{1, 0};
    const auto duration = datatable::number_format_command("zorbel::FormatNumberDuration", "$");
    ASSERT_TRUE(duration);
    t->apply_number_format(duration->change, duration->text);
    ASSERT_EQ(t->styled_cell(0, 0), "36:00:00");
    ASSERT_EQ(t->styled_cell(1, 0), "6:00:00");
    auto collected = collect_sheet_record(*t, {"Data"});
    ASSERT_TRUE(collected) << collected.message();
    const auto path = root_ / "typed.xlsx";
    ASSERT_TRUE(project_save(testing::one_sheet_project(*collected), path, std::nullopt, std::nullopt));
    std::string written;
    {
        std::ifstream in(path, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(testing::cell_xml(written, "A1").find("><v>1.5</v>"), std::string::npos) << testing::cell_xml(written, "A1");
    EXPECT_NE(testing::cell_xml(written, "A2").find("><v>0.25</v>"), std::string::npos) << testing::cell_xml(written, "A2");
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto back = testing::fresh_sheet();
    restore_sheet(*back, opened->sheets.at(0), {"Data", false});
    EXPECT_EQ(back->cell_input_text(0, 0), "1.5");
    EXPECT_EQ(back->styled_cell(0, 0), "36:00:00");
    EXPECT_EQ(back->styled_cell(1, 0), "6:00:00");
}

// The workbook part may give the relationships namespace any prefix, as
// some programs do: the sheets are found by their relationship ids all the
// same, and each opens with its own cells.
TEST_F(ForeignWorkbook, SheetsAreFoundWhateverPrefixTheirRelationshipIdsCarry) {
    xlsx::Workbook book;
    xlsx::Worksheet& first = book.add_worksheet();
    ASSERT_TRUE(book.set_name(first, "First"));
    ASSERT_TRUE(first.write_number(0, 0, 1.25));
    xlsx::Worksheet& second = book.add_worksheet();
    ASSERT_TRUE(book.set_name(second, "Second"));
    ASSERT_TRUE(second.write_string(0, 0, "two"));
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    std::string workbook = *testing::part(*saved, "xl/workbook.xml");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"xmlns:r=", "xmlns:rel="}, {" r:id=", " rel:id="}}) {
        for (std::size_t at = workbook.find(from); at != std::string::npos; at = workbook.find(from, at + to.size()))
            workbook.replace(at, from.size(), to);
    }
    ASSERT_EQ(workbook.find("r:id"), std::string::npos) << workbook;
    ASSERT_NE(workbook.find("rel:id=\"rId2\""), std::string::npos) << workbook;
    const auto path = root_ / "prefixed.xlsx";
    {
        std::ofstream out(path, std::ios::binary);
        out << testing::with_parts(*saved, {{"xl/workbook.xml", workbook}});
    }
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    ASSERT_EQ(opened->sheets.size(), 2u);
    ASSERT_EQ(opened->tabs.size(), 2u);
    EXPECT_EQ(opened->tabs[0].name, "First");
    EXPECT_EQ(opened->tabs[1].name, "Second");
    EXPECT_EQ(restored(*opened)->cell_input_text(0, 0), "1.25");
    auto second_sheet = testing::fresh_sheet();
    restore_sheet(*second_sheet, opened->sheets.at(1), {"Second", true});
    EXPECT_EQ(second_sheet->cell_input_text(0, 0), "two");
}

// The styles part is found where the workbook's relationship leads, under
// whatever name the other program gave it: a date keeps its date format
// and a bold cell its weight.
TEST_F(ForeignWorkbook, TheStylesPartIsFoundByItsRelationship) {
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    ASSERT_TRUE(book.set_name(ws, "Data"));
    xlsx::Format bold;
    bold.bold = true;
    ASSERT_TRUE(ws.write_number(0, 0, 45351, book.with_number_format_id(book.add_format(xlsx::Format{}), 14)));
    ASSERT_TRUE(ws.write_string(1, 0, "heavy", book.add_format(bold)));
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    const std::string moved = "formats/cell_styles.xml";
    std::string rels = *testing::part(*saved, "xl/_rels/workbook.xml.rels");
    std::string types = *testing::part(*saved, "[Content_Types].xml");
    const std::size_t target = rels.find("Target=\"styles.xml\"");
    ASSERT_NE(target, std::string::npos) << rels;
    rels.replace(target, std::string("Target=\"styles.xml\"").size(), "Target=\"" + moved + "\"");
    const std::size_t name = types.find("/xl/styles.xml");
    ASSERT_NE(name, std::string::npos) << types;
    types.replace(name, std::string("/xl/styles.xml").size(), "/xl/" + moved);
    const auto path = root_ / "moved-styles.xlsx";
    {
        std::ofstream out(path, std::ios::binary);
        out << testing::with_parts(*saved, {{"xl/styles.xml", std::nullopt},
                                            {"xl/" + moved, *testing::part(*saved, "xl/styles.xml")},
                                            {"xl/_rels/workbook.xml.rels", rels},
                                            {"[Content_Types].xml", types}});
    }
    auto opened = project_open(path.string(), std::nullopt);
    ASSERT_TRUE(opened) << opened.message();
    auto t = restored(*opened);
    EXPECT_EQ(t->cell_input_text(0, 0), "2024-02-29");
    EXPECT_EQ(t->cell_input_text(1, 0), "heavy");
    EXPECT_TRUE(datatable::render::resolve_cell_text_style(1, 0, t->format).bold);
}

}  // namespace
}  // namespace projectdef
