// A worksheet read back as a sheet: what the project writer wrote comes
// back cell for cell, and a foreign workbook's cells land where they were.
#include "projectdef/xlsx/read_cells.h"

#include "platform/xlsx/workbook_reader.h"

#include <gtest/gtest.h>

#include "platform/xlsx/workbook.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Holds the result of one read. If the package does not open, or its cells cannot be read, both
// members keep their defaults, so a test's later comparisons fail on an empty sheet.
struct Read {
    ProjectSheet sheet;
    DataOrigin origin;
};

// Goes through the same steps for each test: open the package, set the date system, read the raw
// cells, then fill the sheet from them. Failures are reported with EXPECT because ASSERT needs a
// void function; the early return keeps a failed open from being dereferenced.
Read read_back(const std::string& package, SheetCellOptions options, std::size_t index = 0) {
    Read out;
    auto book = xlsx::WorkbookReader::open(package);
    EXPECT_TRUE(book) << book.message();
    if (!book) return out;
    // Has to be alive while the cells are turned into text, because a date's serial number means a
    // different day in each system. Serial 1 is 1904-01-02 in a workbook marked date1904.
    DateSystemScope dates((*book)->date1904());
    auto cells = (*book)->read_cells(index);
    EXPECT_TRUE(cells) << cells.message();
    if (cells) out.origin = fill_sheet_cells(**book, *cells, options, out.sheet);
    return out;
}

// Returns an empty string when saving fails; read_back then reports a package that does not open.
std::string saved(xlsx::Workbook& book) {
    auto bytes = book.save(xlsx::ZipMethod::Store);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
}

TEST(ReadCells, WrittenSheetsComeBackCellForCell) {
    ProjectSheet sheet;
    sheet.column_names = {"Price", "When", "Note", "Flag"};
    // Texts whose exact spelling is easily lost: 15 significant digits, the leading zeros of
    // "007", "TRUE" beside "true", and a literal "_x0041_", which the file format would otherwise
    // decode as "A". The row of empty texts must come back too.
    sheet.rows = {
        {"12.5", "2024-02-29", "plain text", "true"},
        {"-0.000123456789012345", "13:45:30", "007", "false"},
        {"123456789012345", "2024-02-29T06:00:00", "a = b", "TRUE"},
        {"25", "", "tab\tand _x0041_", ""},
        {"", "", "", ""},
        {"3", "0.1", "", "#DIV/0!"},
    };
    // Rows here count from 0 below the header, while formulas use worksheet rows. The edit at row
    // 3 reads A2, the first data row, so 12.5 * 2 gives its stored result 25. The edit in the
    // empty row has no stored result and must come back without one.
    sheet.cell_edits = {
        {3, 0, "=A2*2", std::string("25"), std::nullopt},
        {4, 2, "=\"\"", std::nullopt, std::nullopt},
        {5, 0, "=XLOOKUP(A1,B:B,C:C)", std::string("3"), std::nullopt},
    };
    std::string pkg = testing::write_ok(testing::one_sheet_project(sheet));
    Read got = read_back(pkg, {.has_metadata = true, .header_row = true});
    EXPECT_EQ(got.sheet.column_names, sheet.column_names);
    EXPECT_EQ(got.sheet.rows, sheet.rows);
    EXPECT_EQ(got.sheet.cell_edits, sheet.cell_edits);
    // The header row is not counted as an offset; only origin.header tells that sheet row 0 lies
    // on worksheet row 2.
    EXPECT_EQ(got.origin.row_offset, 0u);
    EXPECT_TRUE(got.origin.header);
}

TEST(ReadCells, OwnSheetsKeepCellsFarOutAtTheirPositions) {
    ProjectSheet sheet;
    sheet.column_names = {"A"};
    // One edit with no rows and a single column name: the cell's position alone must stretch the
    // sheet to 70000 rows and 300 columns.
    sheet.cell_edits = {{69999, 299, "=1+1", std::string("2"), std::nullopt}};
    std::string pkg = testing::write_ok(testing::one_sheet_project(sheet));
    Read own = read_back(pkg, {.has_metadata = true, .header_row = false});
    ASSERT_EQ(own.sheet.cell_edits.size(), 1u);
    EXPECT_EQ(own.sheet.cell_edits[0].row, 69999u);
    EXPECT_EQ(own.sheet.cell_edits[0].col, 299u);
    ASSERT_EQ(own.sheet.rows.size(), 70000u);
    EXPECT_EQ(own.sheet.rows.back()[299], "2");
    EXPECT_EQ(own.sheet.column_names.size(), 300u);
    EXPECT_EQ(own.origin.row_offset, 0u);

    // A foreign sheet whose data starts that far out keeps its origin.
    Read foreign = read_back(pkg, {.has_metadata = false, .header_row = false});
    // The worksheet position is the offset plus the sheet position: 69999 + 0 and 299 + 0. The
    // edit below moves to 0, 0 along with its cell.
    EXPECT_EQ(foreign.origin.row_offset, 69999u);
    EXPECT_EQ(foreign.origin.col_offset, 299u);
    EXPECT_EQ(foreign.sheet.rows, (Rows{{"2"}}));
    // Names count from the sheet's own first column, so this one is A and not KN, the letter of
    // worksheet column 300.
    EXPECT_EQ(foreign.sheet.column_names, (std::vector<std::string>{"A"}));
    ASSERT_EQ(foreign.sheet.cell_edits.size(), 1u);
    EXPECT_EQ(foreign.sheet.cell_edits[0].row, 0u);
    EXPECT_EQ(foreign.sheet.cell_edits[0].col, 0u);
}

TEST(ReadCells, HeaderlessSheetsKeepEveryCell) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> cells;  // A1 name, text
        bool header;
        // Sets a lower bound on the named columns without lengthening the rows: A1 alone with 3
        // gives A, B, C over the row {"x"}.
        std::size_t min_columns;
        std::vector<std::string> names;
        Rows rows;
    } cases[] = {
        {{{"A1", "a"}, {"B1", "b"}, {"C1", "c"}, {"A2", "1"}, {"B2", "2"}, {"C2", "3"}, {"A3", "4"}},
         false, 0, {"A", "B", "C"}, {{"a", "b", "c"}, {"1", "2", "3"}, {"4", "", ""}}},
        {{{"A1", "a"}, {"B1", "b"}, {"C1", "c"}, {"A2", "1"}, {"B2", "2"}, {"C2", "3"}},
         true, 0, {"a", "b", "c"}, {{"1", "2", "3"}}},
        // B2 and C1 stay although only column A holds two texts.
        {{{"A1", "x"}, {"C1", "y"}, {"A2", "z"}, {"B2", "w"}}, false, 0, {"A", "B", "C"},
         {{"x", "", "y"}, {"z", "w", ""}}},
        {{{"A1", "x"}, {"C1", "y"}}, false, 0, {"A", "B", "C"}, {{"x", "", "y"}}},
        {{{"C5", "v"}}, false, 0, {"A", "B", "C"}, {{}, {}, {}, {}, {"", "", "v"}}},
        {{{"C5", "v"}}, true, 0, {"", "", "v"}, {{}, {}, {}}},
        {{{"A1", "x"}}, false, 3, {"A", "B", "C"}, {{"x"}}},
    };
    for (const Case& c : cases) {
        xlsx::Workbook book;
        xlsx::Worksheet& ws = book.add_worksheet();
        for (const auto& [ref, text] : c.cells) {
            // The pair is row first, then column, both from 0: "C5" becomes 4, 2.
            auto pos = xlsx::parse_cell_name(ref);
            ASSERT_TRUE(pos);
            ASSERT_TRUE(ws.write_string(pos->first, pos->second, text));
        }
        Read got = read_back(saved(book), {.has_metadata = false, .header_row = c.header, .min_columns = c.min_columns});
        EXPECT_EQ(got.sheet.column_names, c.names) << c.cells[0].first << " header " << c.header;
        EXPECT_EQ(got.sheet.rows, c.rows) << c.cells[0].first << " header " << c.header;
        // Even a sheet whose only cell is C5 keeps offset 0. Without a header it gets four empty
        // rows above the cell and two empty texts to its left.
        EXPECT_EQ(got.origin.row_offset, 0u);
        EXPECT_EQ(got.origin.col_offset, 0u);
    }
}

TEST(ReadCells, ForeignFormulasValuesAndDates) {
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    xlsx::Format date;
    date.number_format = "yyyy-mm-dd";
    xlsx::FormatId date_id = book.add_format(date);
    xlsx::FormatId builtin_date = book.with_number_format_id(book.add_format(xlsx::Format{}), 14);
    // Its stored result "3" still becomes the first column's name, although the formula leaves no
    // edit.
    ASSERT_TRUE(ws.write_formula(0, 0, xlsx::Formula{"SUM(B1:B2)", "3"}));  // header row: dropped
    // Only the prefix of the function goes; the same characters inside the quoted text belong to
    // the formula's value and stay.
    ASSERT_TRUE(ws.write_formula(1, 0, xlsx::Formula{"_xlfn.STDEV.S(B1:B2)+LEN(\"_xlfn.x\")", "0.5"}));
    // An empty stored result reads as an empty cell, and the edit then carries no result at all.
    ASSERT_TRUE(ws.write_formula(1, 1, xlsx::Formula{"_xlfn.LET(_xlpm.a,1,_xlpm.a)", std::string()}));
    // In the 1900 date system serial 60 stands for 1900-02-29, a day that never existed, so the
    // cell keeps the number "60" despite its date format.
    ASSERT_TRUE(ws.write_number(2, 0, 60, builtin_date));
    // Serial 45351 is 2024-02-29, read through a custom format code instead of a built-in format
    // id.
    ASSERT_TRUE(ws.write_number(2, 1, 45351, date_id));
    // Sixteen digits are enough to read back the same double.
    ASSERT_TRUE(ws.write_number(2, 2, 1.0 / 3.0));
    auto bytes = saved(book);
    Read got = read_back(bytes, {.has_metadata = true, .header_row = true});
    EXPECT_EQ(got.sheet.column_names, (std::vector<std::string>{"3", "", ""}));
    EXPECT_EQ(got.sheet.rows, (Rows{{"0.5", "", ""}, {"60", "2024-02-29", "0.3333333333333333"}}));
    EXPECT_EQ(got.sheet.cell_edits,
              (std::vector<CellEdit>{{0, 0, "=STDEV.S(B1:B2)+LEN(\"_xlfn.x\")", std::string("0.5"), std::nullopt},
                                     {0, 1, "=LET(a,1,a)", std::nullopt, std::nullopt}}));
}

TEST(ReadCells, SharedFormulasAndErrorsFromAnotherProgram) {
    xlsx::ZipWriter zip;
    auto add = [&](const char* name, std::string data) {
        ASSERT_TRUE(zip.add(name, std::move(data), xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    };
    add("xl/workbook.xml",
        "<workbook xmlns:r=\"r\"><workbookPr date1904=\"1\"/><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/s.xml\"/></Relationships>");
    add("xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    // Only B1 holds the formula's text; B2 and B3 name group 4 and get theirs by shifting it down
    // one and two rows. A3 uses the second cell format, the date one, so its 1 reads as a day.
    add("xl/worksheets/s.xml",
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"4\">A1*2</f><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"B2\"><f t=\"shared\" si=\"4\"/><v>4</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>1</v></c><c r=\"B3\"><f t=\"shared\" si=\"4\"/><v>6</v></c></row>"
        "</sheetData></worksheet>");
    auto bytes = zip.finish();
    ASSERT_TRUE(bytes);
    // Taken before the read, so that the comparison after it shows the 1904 setting does not
    // outlast read_back.
    bool before = reading_date1904();
    Read got = read_back(*bytes, {.has_metadata = false, .header_row = false});
    EXPECT_EQ(reading_date1904(), before);
    EXPECT_EQ(got.sheet.rows, (Rows{{"1", "2"}, {"#DIV/0!", "4"}, {"1904-01-02", "6"}}));
    ASSERT_EQ(got.sheet.cell_edits.size(), 3u);
    EXPECT_EQ(got.sheet.cell_edits[0].value, "=A1*2");
    EXPECT_EQ(got.sheet.cell_edits[1].value, "=A2*2");
    EXPECT_EQ(got.sheet.cell_edits[2].value, "=A3*2");
    EXPECT_EQ(got.sheet.cell_edits[2].row, 2u);
    EXPECT_EQ(got.sheet.cell_edits[2].col, 1u);
}

// A shared formula calling a function another program writes with a prefix
// still moves with each cell of its group.
TEST(ReadCells, SharedFormulasWithPrefixedFunctionsMoveWithTheirCells) {
    xlsx::ZipWriter zip;
    auto add = [&](const char* name, std::string data) {
        ASSERT_TRUE(zip.add(name, std::move(data), xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    };
    add("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/s.xml\"/></Relationships>");
    // The group's range B1:C3 spans six cells, but only B1, C1, B2 and B3 exist in the rows, so
    // four formulas are expected.
    add("xl/worksheets/s.xml",
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c>"
        "<c r=\"B1\"><f t=\"shared\" ref=\"B1:C3\" si=\"0\">_xlfn.STDEV.S(A1:A2)&amp;\"_xlfn.\"&amp;$A$1</f><v>0</v></c>"
        "<c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>4</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
        "</sheetData></worksheet>");
    auto bytes = zip.finish();
    ASSERT_TRUE(bytes);
    Read got = read_back(*bytes, {.has_metadata = false, .header_row = false});
    std::vector<std::tuple<uint64_t, uint64_t, std::string>> formulas;
    for (const auto& e : got.sheet.cell_edits) formulas.emplace_back(e.row, e.col, e.value);
    // Relative references move with the cell and $A$1 stays put: C1 is one column right of B1, so
    // A1:A2 becomes B1:B2, and B3 is two rows down, giving A3:A4.
    EXPECT_EQ(formulas, (std::vector<std::tuple<uint64_t, uint64_t, std::string>>{
                            {0, 1, "=STDEV.S(A1:A2)&\"_xlfn.\"&$A$1"},
                            {0, 2, "=STDEV.S(B1:B2)&\"_xlfn.\"&$A$1"},
                            {1, 1, "=STDEV.S(A2:A3)&\"_xlfn.\"&$A$1"},
                            {2, 1, "=STDEV.S(A3:A4)&\"_xlfn.\"&$A$1"},
                        }));
}

TEST(ReadCells, PrefixesGoOnlyOutsideStrings) {
    struct Case {
        // Formulas are given without a leading "=". Stacked prefixes both go, and a doubled quote
        // does not end a string: "_xlpm." after it stays, while the "_xlfn." past the closing
        // quote is removed. The last case puts letters outside ASCII on both sides of a prefix.
        std::string_view stored, want;
    } cases[] = {
        {"_xlfn.STDEV.S(A1:A3)", "STDEV.S(A1:A3)"},
        {"_xlfn._xlws.FILTER(A:A,B:B>0)", "FILTER(A:A,B:B>0)"},
        {"_xlfn.LET(_xlpm.x,1,_xlpm.x)", "LET(x,1,x)"},
        {"_xludf.MYFN(1)", "MYFN(1)"},
        {"CONCAT(\"_xlfn.\",\"a\"\"_xlpm.b\")&_xlfn.X()", "CONCAT(\"_xlfn.\",\"a\"\"_xlpm.b\")&X()"},
        {"\"ü\"&_xlfn.Ä", "\"ü\"&Ä"},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_formula_prefixes(c.stored), c.want) << c.stored;
}

}  // namespace
}  // namespace projectdef
