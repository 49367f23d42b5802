// Cells typed into a sheet reach the worksheet as typed values only when the
// reader gives back the same text; formulas come with their cached results
// and the file format's prefixes.
#include <gtest/gtest.h>

#include "projectdef/xlsx/read.h"

#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// One typed text and the cell expected for it. An empty type means the cell carries no t
// attribute, as a plain number or a date does.
struct ValueCase {
    std::string text;
    std::string value;   // <v> content, or the shared string for t="s"
    std::string type;    // "", "b", "s"
    std::string numfmt;  // "0" when the cell has no date format
};

TEST(WorksheetCells, TextsAreTypedOnlyWhenTheyReadBackTheSame) {
    // A text is typed only if its canonical form equals it: "1.50" would come back as "1.5", so it
    // stays a string. Dates are day counts from 1900-01-01 = 1; the count includes a 29 February
    // 1900 that never was, so 28 February is 59 and 1 March is 61. Times are fractions of a day:
    // 09:30:00 is 9.5 / 24 = 0.3958333333333333, and noon adds .5 to the date's number.
    const ValueCase cases[] = {
        {"42", "42", "", "0"},
        {"-3.25", "-3.25", "", "0"},
        {"0.5", "0.5", "", "0"},
        {"1234567890123", "1234567890123", "", "0"},
        {"3.14159265358979", "3.14159265358979", "", "0"},
        {"-0", "-0", "", "0"},
        {"1.50", "1.50", "s", "0"},
        {"42.0", "42.0", "s", "0"},
        {"007", "007", "s", "0"},
        {"1e5", "1e5", "s", "0"},
        // The reader keeps every bit of a number, so a text with every
        // digit of a double is that number, and one past it is a text.
        {"3.141592653589793", "3.141592653589793", "", "0"},
        {"0.30000000000000004", "0.30000000000000004", "", "0"},
        {"3.1415926535897932", "3.1415926535897932", "s", "0"},
        {"true", "1", "b", "0"},
        {"false", "0", "b", "0"},
        {"TRUE", "TRUE", "s", "0"},
        {"FaLsE", "FaLsE", "s", "0"},
        {"yes", "yes", "s", "0"},
        {"true ", "true ", "s", "0"},
        {"2024-02-29", "45351", "", "14"},
        {"1900-01-01", "1", "", "14"},
        {"1900-02-28", "59", "", "14"},
        {"1900-03-01", "61", "", "14"},
        {"1899-12-31", "1899-12-31", "s", "0"},
        {"2024-13-01", "2024-13-01", "s", "0"},
        {"09:30:00", "0.3958333333333333", "", "21"},
        {"09:30", "09:30", "s", "0"},
        {"9:30", "9:30", "s", "0"},
        {"25:00", "25:00", "s", "0"},
        {"2024-02-29T12:00:00", "45351.5", "", "22"},
        {"2024-02-29 12:00", "2024-02-29 12:00", "s", "0"},
        {"2024-02-29T12:00", "2024-02-29T12:00", "s", "0"},
        {"12:00:00.250", "12:00:00.250", "s", "0"},
        {"2024-02-29T12:00Z", "2024-02-29T12:00Z", "s", "0"},
        {"#DIV/0!", "#DIV/0!", "s", "0"},
    };
    ProjectSheet sheet;
    // One row for each case and no column names, so there is no header row and case i is cell A(i
    // + 1).
    for (const ValueCase& c : cases) sheet.rows.push_back({c.text});
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ValueCase& c = cases[i];
        std::string cell = cell_xml(pkg, "A" + std::to_string(i + 1));
        SCOPED_TRACE(c.text + " -> " + cell);
        if (c.type == "s") {
            ASSERT_NE(cell.find("t=\"s\""), std::string::npos);
            // For a string, <v> holds an index into the shared strings and not the text; the 3
            // skips the "<v>" tag itself.
            std::size_t v = cell.find("<v>") + 3;
            EXPECT_EQ(shared_string(pkg, std::stoi(cell.substr(v))), c.value);
        } else {
            EXPECT_NE(cell.find("<v>" + c.value + "</v>"), std::string::npos);
            // A t attribute may appear here only for a boolean; numbers and dates must have none.
            EXPECT_EQ(cell.find("t=\"") != std::string::npos, c.type == "b");
        }
        EXPECT_EQ(number_format_of(pkg, style_of(cell)), c.numfmt);
    }
}

TEST(WorksheetCells, TypeFlagsAndStoredTypesKeepTexts) {
    ProjectSheet sheet;
    // The same text in all six cells, so a difference in the output can come only from the flags
    // and the edit.
    sheet.rows = {{"42", "42", "42"}, {"42", "42", "42"}};
    sheet.row_type_flags.push_back({1, 1});          // row 2: text
    sheet.cell_type_flags.push_back({0, 1, 2});      // bit 0 clear: a number
    sheet.cell_type_flags.push_back({0, 2, 3});      // bit 0 set: text
    // The stored type Bool does not override the text: a boolean cell would change its capitals on
    // reading, so A1 has to be a string.
    sheet.cell_edits.push_back({0, 0, "TRUE", std::nullopt, CellValueType::Bool});
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    EXPECT_NE(cell_xml(pkg, "A1").find("t=\"s\""), std::string::npos);  // TRUE reads back "true"
    // Compares the whole cell, so a stray type or style attribute would fail too. Flag 2 is binary
    // 10, with bit 0 clear; C1's flag 3 is binary 11, with bit 0 set.
    EXPECT_EQ(cell_xml(pkg, "B1"), "<c r=\"B1\"><v>42</v></c>");
    EXPECT_NE(cell_xml(pkg, "C1").find("t=\"s\""), std::string::npos);
    EXPECT_NE(cell_xml(pkg, "A2").find("t=\"s\""), std::string::npos);
    EXPECT_NE(cell_xml(pkg, "C2").find("t=\"s\""), std::string::npos);
}

TEST(WorksheetCells, FormulasCarryCachedResultsAndPrefixes) {
    // Pairs a formula as typed with its text in the worksheet XML, where ">" is "&gt;". Prefixes
    // go to known function names in capitals that are called: "lambda_total", lower-case "xlookup"
    // and "SORT(" inside a quoted string stay as typed, and an existing prefix is not doubled.
    // LAMBDA parameters get a prefix of their own, and the stray "}" at the end is dropped.
    struct Case {
        std::string stored;
        std::string formula;
    } cases[] = {
        {"=MAP(A1:A3, LAMBDA(x, x*2))", "_xlfn.MAP(A1:A3, _xlfn.LAMBDA(_xlpm.x, (_xlpm.x * 2)))"},
        {"=lambda_total*2", "lambda_total*2"},
        {"=XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
        {"=FILTER(A:A,B:B>0)", "_xlfn._xlws.FILTER(A:A,B:B&gt;0)"},
        {"=xlookup(A1,B:B,C:C)", "xlookup(A1,B:B,C:C)"},
        {"=_xlfn.CONCAT(A1,B1)", "_xlfn.CONCAT(A1,B1)"},
        {"=CONCAT(\"SORT(\",A1)", "_xlfn.CONCAT(\"SORT(\",A1)"},
        {"=SUM(A1:A3)}", "SUM(A1:A3)"},
    };
    ProjectSheet sheet;
    sheet.rows = {{"84"}, {"=A1*2"}};
    // This edit has no cached result, so the row's text "84" under it becomes the <v>. In A2 the
    // row text is itself the formula, which leaves no result to write.
    sheet.cell_edits.push_back({0, 0, "=A1*2", std::nullopt, std::nullopt});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The fourth field is the cached result; each case gets 7 in column B, from B1 down.
        sheet.cell_edits.push_back({i, 1, cases[i].stored, std::string("7"), std::nullopt});
    }
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    EXPECT_EQ(cell_xml(pkg, "A1"), "<c r=\"A1\"><f>A1*2</f><v>84</v></c>");
    EXPECT_EQ(cell_xml(pkg, "A2"), "<c r=\"A2\"><f>A1*2</f></c>");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cell_xml(pkg, "B" + std::to_string(i + 1)),
                  "<c r=\"B" + std::to_string(i + 1) + "\"><f>" + cases[i].formula + "</f><v>7</v></c>")
            << cases[i].stored;
    }
}

// A project file holds every cell: what the worksheet cannot (a column past
// 16,384, a row past 1,048,576, a text past 32,767 characters) reads back
// from the metadata. A workbook for other programs leaves those out and
// names them.
TEST(WorksheetCells, AProjectFileHoldsCellsPastTheWorksheetsLimits) {
    const std::string long_text(40'000, 'x');
    ProjectSheet sheet;
    sheet.rows = {{"a", long_text}, {"b", "2"}};
    // Both edits lie past the limits: the last worksheet column has index 16,383, and row index
    // 1,048,576 is the first one too many.
    sheet.cell_edits.push_back({1, 20'000, "far right", std::nullopt, std::nullopt});
    sheet.cell_edits.push_back({1'048'576, 0, "=1", std::nullopt, std::nullopt});
    const Project project = testing::one_sheet_project(sheet);

    std::string pkg = write_ok(project);
    auto back = xlsx_read(pkg, "/tmp/wide.vantor");
    ASSERT_TRUE(back) << back.message();
    ASSERT_EQ(back->sheets.size(), 1u);
    const ProjectSheet& read = back->sheets[0];
    auto edit_at = [&](std::uint64_t r, std::uint64_t c) -> std::optional<std::string> {
        std::optional<std::string> found;
        // There is no early exit, so the last edit at a position wins.
        for (const CellEdit& e : read.cell_edits)
            if (e.row == r && e.col == c) found = e.value;
        return found;
    };
    // The long text went in through the rows but comes back as an edit, while the ordinary cell
    // "b" is read into the rows again.
    EXPECT_EQ(edit_at(0, 1), long_text);
    EXPECT_EQ(edit_at(1, 20'000), "far right");
    EXPECT_EQ(edit_at(1'048'576, 0), "=1");
    EXPECT_EQ(read.rows.at(1).at(0), "b");

    std::vector<std::string> left_out;
    // Only this audience reports what it drops. The three cells share one message for the sheet,
    // listed row by row: B1 for the long text, ACOG2 for column 20,000 and A1048577 for the far
    // row.
    auto other = xlsx_write(project, std::nullopt, WorkbookAudience::OtherPrograms, &left_out);
    ASSERT_TRUE(other) << other.message();
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0], "sheet 'Data': 3 cell(s) past the worksheet's limits were left out: B1, ACOG2, A1048577");
    EXPECT_TRUE(cell_xml(*other, "A1").find("<v>") != std::string::npos);
}

TEST(WorksheetCells, AHeaderPastTheLimitStillEndsTheRun) {
    ProjectSheet headed;
    // One character more than the 32,767 allowed. Unlike a data cell of that length, a header name
    // makes the whole write fail, even for a project file.
    headed.column_names = {std::string(32768, 'n')};
    auto h = xlsx_write(testing::one_sheet_project(headed));
    ASSERT_FALSE(h);
    EXPECT_EQ(h.message(), "xlsx write error: String exceeds the limit of 32,767 characters.");
}

TEST(WorksheetCells, EveryRowAndColumnAtItsOwnIndex) {
    ProjectSheet sheet;
    // Each name equals its column's letters, so no header row is written and data row r is
    // worksheet row r + 1 in A1 notation.
    sheet.column_names = {"A", "B", "C", "D"};
    for (int r = 0; r < 10; ++r) {
        sheet.rows.push_back({});
        for (int c = 0; c < 4; ++c) sheet.rows.back().push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    }
    sheet.hidden_rows = {2};
    sheet.visible_rows = {0, 1, 3, 4, 8, 9};  // row 2 hidden, rows 5 to 7 filtered out
    sheet.visible_cols = {0, 1, 3};           // column C hidden
    sheet.excel.hidden_cols = {2};
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 4; ++c) {
            std::string ref = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
            std::string cell = cell_xml(pkg, ref);
            ASSERT_FALSE(cell.empty()) << ref;
            std::size_t v = cell.find("<v>") + 3;
            // Rows 2 and 5 to 7 and column C are checked like the rest: being hidden or filtered
            // must neither drop a cell nor move it.
            EXPECT_EQ(shared_string(pkg, std::stoi(cell.substr(v))), "r" + std::to_string(r) + "c" + std::to_string(c));
        }
    }
    std::string doc = part(pkg, "customXml/metadata.json").value_or("");
    // Matches the JSON with its line breaks and indents, so a change in how the metadata is laid
    // out fails here too. "hidden_cols" is indented one step deeper because it sits inside a
    // nested object.
    EXPECT_NE(doc.find("\"visible_rows\": [\n        0,\n        1,\n        3,\n        4,\n        8,\n        9\n      ]"),
              std::string::npos);
    EXPECT_NE(doc.find("\"hidden_rows\": [\n        2\n      ]"), std::string::npos);
    EXPECT_NE(doc.find("\"hidden_cols\": [\n          2\n        ]"), std::string::npos);
}

TEST(WorksheetCells, EditsBeyondTheGridAndHeaderRows) {
    ProjectSheet sheet;
    // "Price" differs from the letter "A", and that one name is enough for a header row; "B" alone
    // would not be.
    sheet.column_names = {"Price", "B"};
    sheet.rows = {{"1", "2"}};
    // Data row 4 lands in D6: one row down for the header and one more because A1 notation counts
    // from 1.
    sheet.cell_edits.push_back({4, 3, "late", std::nullopt, std::nullopt});
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    EXPECT_NE(cell_xml(pkg, "A1").find("t=\"s\""), std::string::npos);  // the header row
    EXPECT_EQ(cell_xml(pkg, "A2"), "<c r=\"A2\"><v>1</v></c>");
    EXPECT_NE(cell_xml(pkg, "D6").find("t=\"s\""), std::string::npos);
    EXPECT_EQ(cell_xml(pkg, "C1"), "");  // no name, nothing written

    ProjectSheet plain;
    plain.column_names = {"A", "B", "C"};
    plain.rows = {{"1"}};
    EXPECT_EQ(cell_xml(write_ok(testing::one_sheet_project(plain)), "A1"), "<c r=\"A1\"><v>1</v></c>");
    ProjectSheet hidden_name = plain;
    hidden_name.column_names[2] = "Price";
    // The only custom name now belongs to a column that is not shown, so no header row appears and
    // A1 still holds data.
    hidden_name.visible_cols = {0, 1};
    EXPECT_EQ(cell_xml(write_ok(testing::one_sheet_project(hidden_name)), "A1"), "<c r=\"A1\"><v>1</v></c>");
}

}  // namespace
}  // namespace projectdef
