// A written package opens in an independent reader (openpyxl): worksheet
// names, the hidden sheet, values, formulas with their cached values, and
// dates as dates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>

#include "projectdef/save.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// Tries the fixed system path first and then whatever python3 the PATH gives, and returns the
// first one that can import openpyxl. An empty string means neither could, and the tests of this
// file turn that into a skip rather than a failure, so a machine without the package still passes.
std::string python_with_openpyxl() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        // The command goes through a shell: the single quotes keep the import statement one
        // argument, and the redirections keep a failed import's traceback out of the test log. A
        // missing interpreter gives a nonzero status just as a missing module does.
        std::string probe = std::string(python) + " -c 'import openpyxl' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    return {};
}

// The script loads the package twice because openpyxl gives either a cell's formula or its cached
// result, not both: B3 is "=B2*2" in the first book and 3 in the data_only one. A failed assert
// ends Python with a nonzero status and a traceback, so "ok" is printed when every assert has
// held.
constexpr const char* kCheck = R"PY(
import datetime, sys, openpyxl
path = sys.argv[1]
book = openpyxl.load_workbook(path)
values = openpyxl.load_workbook(path, data_only=True)
assert book.sheetnames == ["Sales", "sales~2", "Notes"], book.sheetnames
assert book["sales~2"].sheet_state == "hidden", book["sales~2"].sheet_state
assert book["Sales"].sheet_state == "visible"
ws, vs = book["Sales"], values["Sales"]
assert ws["A1"].value == "Item" and ws["B1"].value == "Price", (ws["A1"].value, ws["B1"].value)
assert ws["A2"].value == "apple" and ws["B2"].value == 1.5, (ws["A2"].value, ws["B2"].value)
assert ws["C2"].value is True, ws["C2"].value
assert ws["B3"].value == "=B2*2", ws["B3"].value
assert vs["B3"].value == 3, vs["B3"].value
assert ws["D2"].is_date and ws["D2"].value == datetime.datetime(2024, 2, 29), ws["D2"].value
assert ws["D3"].is_date and ws["D3"].value == datetime.time(9, 30), ws["D3"].value
assert ws["A3"].value == "1.50", ws["A3"].value
assert ws["A4"].font.b, "bold"
assert book["Notes"]["A1"].value == "x < y & z"
print("ok")
)PY";

// Runs a check script over a written package; its output, and whether it
// exited with 0.
std::pair<bool, std::string> run_check(const std::string& python, const std::string& pkg, const char* script) {
    // The process id keeps test processes that run side by side out of each other's folder. Within
    // one process the name repeats, so the folder has to be removed before the next check.
    auto dir = std::filesystem::temp_directory_path() / ("vantorix-interop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary that is destroyed at the end of the statement, which flushes and
    // closes the file before Python is started on it.
    std::ofstream(dir / "project.xlsx", std::ios::binary) << pkg;
    std::ofstream(dir / "check.py") << script;
    // The package path becomes sys.argv[1] of the script. Standard error is merged into the pipe
    // so that the traceback of a failed assert reaches the test's message.
    std::string cmd = python + " " + (dir / "check.py").string() + " " + (dir / "project.xlsx").string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (pipe == nullptr) return {false, "popen failed"};
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again. The pipe is read to its end before pclose, so the script can't block on a full pipe.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    // pclose waits for the script and returns its wait status, which is 0 just for a normal exit
    // with code 0. The folder may go only after this, since the script reads from it while it
    // runs.
    int status = pclose(pipe);
    std::filesystem::remove_all(dir);
    return {status == 0, output};
}

// Builds three sheets, writes them to package bytes and has kCheck read them back. The steps from
// the folder to pclose are those of run_check, done inline.
TEST(Interop, AnIndependentReaderOpensThePackage) {
    std::string python = python_with_openpyxl();
    if (python.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    Project p;
    p.name = "Interop";
    p.sheets.resize(3);
    ProjectSheet& sales = p.sheets[0];
    // Column names are written as worksheet row 1, so on this sheet grid row r lands on worksheet
    // row r + 2: rows[0] is row 2. The other two sheets have no column names, and their rows[0] is
    // row 1.
    sales.column_names = {"Item", "Price", "Fresh", "When"};
    // The grid holds text, and the writer picks the cell type from it: "1.5" is read back as a
    // number, "true" as a boolean, "2024-02-29" and "09:30:00" as a date and a time. "1.50" has to
    // stay text, because the number 1.5 would lose its last zero.
    sales.rows = {{"apple", "1.5", "true", "2024-02-29"}, {"1.50", "3", "", "09:30:00"}, {"bold"}};
    // Grid row 1, column 1 is B3. The edit carries no result of its own, and the reader finds 3 as
    // the cached value, which is the text rows[1][1] holds and also what B2*2 gives for 1.5.
    sales.cell_edits.push_back({1, 1, "=B2*2", std::nullopt, std::nullopt});
    CellStyleRecord bold;
    // Grid row 2 is worksheet row 4, the row whose one cell reads "bold".
    bold.row = 2;
    bold.bold = true;
    sales.cell_styles = {bold};
    p.sheets[1].rows = {{"hidden"}};
    // The text holds characters that are markup in XML, so it comes back whole only if the writer
    // escapes them.
    p.sheets[2].rows = {{"x < y & z"}};
    // "Sales" and "sales" differ in case alone, which worksheet names may not do, so the second is
    // expected as "sales~2". The number in each entry is the index of its sheet in p.sheets, and
    // the flag after it hides the tab.
    p.tabs = {TabMeta{"Sales", TabMetaKind::SheetTab, 0, false, ""}, TabMeta{"sales", TabMetaKind::SheetTab, 1, true, ""},
              TabMeta{"Notes", TabMetaKind::SheetTab, 2, false, ""}};
    std::string pkg = write_ok(p);
    auto dir = std::filesystem::temp_directory_path() / ("vantorix-interop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "project.xlsx", std::ios::binary) << pkg;
    std::ofstream(dir / "check.py") << kCheck;
    std::string cmd = python + " " + (dir / "check.py").string() + " " + (dir / "project.xlsx").string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = pclose(pipe);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << output;
    // Standard error shares this output, so an exact match also fails on a warning that leaves the
    // exit status at 0.
    EXPECT_EQ(output, "ok\n");
}

// Warnings are silenced because they would land in the merged output and break the comparison with
// "ok". Column B has no width in the test's sheet, so its 120 / 7 checks the default width, while
// A checks a given one.
constexpr const char* kFeatureCheck = R"PY(
import sys, warnings, zipfile, openpyxl
warnings.simplefilter("ignore")  # it does not read sparklines, and says so
book = openpyxl.load_workbook(sys.argv[1])
ws = book["Data"]
# openpyxl puts a link's target into an empty cell when it reads the link, so
# the empty cell is checked in the part itself.
assert '<c r="E5"' not in zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
assert ws.column_dimensions["A"].width == 10.0, ws.column_dimensions["A"].width
assert abs(ws.column_dimensions["B"].width - 120 / 7) < 1e-6, ws.column_dimensions["B"].width
assert ws.column_dimensions["C"].font.b, "column style"
assert ws["B4"].comment is not None and ws["B4"].comment.text == "Check this", ws["B4"].comment
assert ws["E3"].value == "Docs" and ws["E3"].hyperlink.target == "https://example.com/docs"
assert ws["E5"].hyperlink.target == "https://example.com/empty"
assert ws["E2"].value == "=A1*2" and ws["E2"].hyperlink.target == "https://example.com/f", ws["E2"].value
assert ws["H2"].value == 7 and ws["H2"].hyperlink.location == "Sheet2!A1", ws["H2"].value
merged = sorted(str(r) for r in ws.merged_cells.ranges)
assert merged == ["A1:C2", "F4:F5"], merged
assert ws["A1"].value == 42 and isinstance(ws["A1"].value, int), repr(ws["A1"].value)
assert ws["F4"].value == "=A1+1", ws["F4"].value
hidden = [r for r in range(1, 12) if ws.row_dimensions[r].hidden]
assert hidden == [5, 7, 8, 9], hidden
assert ws.row_dimensions[3].height == 30, ws.row_dimensions[3].height
assert ws.sheet_properties.tabColor.rgb == "FFFF8000", ws.sheet_properties.tabColor.rgb
assert ws.auto_filter.ref == "A1:D10", ws.auto_filter.ref
assert ws.freeze_panes == "C1", ws.freeze_panes
dvs = [(d.type, d.operator, d.formula1, d.formula2, str(d.sqref)) for d in ws.data_validations.dataValidation]
assert dvs == [("whole", "between", "1", "10", "B2:B10"), ("list", None, "Sheet2!A1:A3", None, "D2:D10")], dvs
print("ok")
)PY";

// The sheet of the feature pass: every worksheet feature other programs
// read, checked by an independent reader.
TEST(Interop, AnIndependentReaderSeesTheSheetsLayoutAnnotationsAndRules) {
    std::string python = python_with_openpyxl();
    if (python.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    ProjectSheet s;
    // Ten rows of four empty cells, A1 to D10. There are no column names here, so grid row r is
    // worksheet row r + 1. Some rows are made longer below, which leaves the grid ragged on
    // purpose.
    s.rows.assign(10, std::vector<std::string>(4));
    s.rows[0][0] = "42";
    s.rows[2].resize(5);
    s.rows[2][4] = "Docs";
    s.rows[1].resize(8);
    s.rows[1][7] = "7";
    // This is E2, with its cached result given in the edit: 42 * 2 = 84. Row 1 was widened to
    // eight cells above, so the cell exists in the grid.
    s.cell_edits.push_back({1, 4, "=A1*2", std::string("84"), std::nullopt});
    // This is F4, although grid row 3 has just four cells: a formula past the end of its row must
    // still be written.
    s.cell_edits.push_back({3, 5, "=A1+1", std::string("43"), std::nullopt});
    s.cell_edits.push_back({0, 6, "=SPARKLINE(B2:B9,\"bar\")", std::nullopt, std::nullopt});
    // Widths are in pixels and the file's are in characters of 7 pixels, so 70 becomes 10.0. The
    // list stops at column A, which leaves B to the default.
    s.col_widths = {70.0f};
    AxisStyleRecord bold_c;
    bold_c.index = 2;
    bold_c.bold = true;
    s.col_styles = {bold_c};
    CellStyleRecord note;
    note.row = 3;
    note.col = 1;
    note.comment = "Check this";
    s.cell_styles = {note};
    // The fields are row, column, target and screen tip. The four links sit on a text cell (E3),
    // an empty cell past its row's end (E5), a formula (E2) and a number (H2). The "internal:"
    // prefix makes the last one a location inside the workbook instead of an outside target.
    s.excel.hyperlinks = {{2, 4, "https://example.com/docs", std::nullopt},
                          {4, 4, "https://example.com/empty", std::nullopt},
                          {1, 4, "https://example.com/f", std::string("the formula")},
                          {1, 7, "internal:Sheet2!A1", std::nullopt}};
    // The fields are first row, first column, row count and column count: {0, 0, 2, 3} is A1:C2
    // and {3, 5, 2, 1} is F4:F5.
    s.merges = {{0, 0, 2, 3}, {3, 5, 2, 1}};
    s.hidden_rows = {4};
    // A row is written hidden if it is in hidden_rows or missing from this list. Grid rows 6, 7
    // and 8 are missing, which gives worksheet rows 7 to 9. Row 4 is listed here but hidden above,
    // so worksheet row 5 stays hidden too.
    s.visible_rows = {0, 1, 2, 3, 4, 5, 9};
    s.excel.row_heights = {{2, 30.0f}};
    // The reader gives alpha first, then red, green and blue as bytes: 0.5 * 255 = 127.5 is
    // rounded up to 0x80, hence FFFF8000.
    s.excel.tab_color = RgbaColor{1.0f, 0.5f, 0.0f, 1.0f};
    // First row, first column, last row and last column, both ends included: A1:D10.
    s.excel.autofilter = CellRange{0, 0, 9, 3};
    // Two frozen columns and no frozen row make C1 the first cell that scrolls.
    s.frozen_cols = 2;
    DataValidationRecord whole;
    whole.range = {1, 1, 9, 1};
    whole.kind = "whole";
    whole.formula1 = "1";
    whole.formula2 = "10";
    DataValidationRecord list;
    list.range = {1, 3, 9, 3};
    list.kind = "list";
    // The braces and the equals sign belong to the project's own spelling; the reader has to find
    // the bare Sheet2!A1:A3.
    list.formula1 = "{=Sheet2!A1:A3}";
    s.excel.validations = {whole, list};
    std::string pkg = write_ok(one_sheet_project(s));
    auto [ok, output] = run_check(python, pkg, kFeatureCheck);
    EXPECT_TRUE(ok) << output;
    EXPECT_EQ(output, "ok\n");
}

// This is a raw string, so the backslash escapes reach Python untouched and Python turns them into
// the control characters. The messages use repr so that a wrong break can be seen in a failure.
constexpr const char* kBreaksCheck = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Data"]
got = [ws.cell(r, 1).value for r in range(1, 6)]
assert got == ["a\r\nb", "c\rd", "tab\there", "=\"q\"&CHAR(13)", "line\nfeed"], got
assert ws["B1"].comment.text == "n\r\no\tte", repr(ws["B1"].comment.text)
assert ws["B2"].hyperlink.tooltip == "two\nlines\tand\r\nmore", repr(ws["B2"].hyperlink.tooltip)
assert ws["B3"].hyperlink.tooltip == "ctl\ufffdhere", repr(ws["B3"].hyperlink.tooltip)
print("ok")
)PY";

// Texts with carriage returns, tabs and other control characters, in cells,
// notes and a link's screen tip: the package is well-formed XML for an
// independent reader, which reads every line break and tab as written (an
// XML reader turns a raw carriage return into a line feed, and any line
// break or tab of an attribute into a blank). A control character that XML
// cannot hold in an attribute is replaced.
TEST(Interop, AnIndependentReaderReadsLineBreaksAndTabsAsWritten) {
    std::string python = python_with_openpyxl();
    if (python.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    ProjectSheet s;
    s.rows = {{"a\r\nb"}, {"c\rd"}, {"tab\there"}, {""}, {"line\nfeed"}};
    // A4 is empty in the grid and gets a formula whose cached result ends in a carriage return.
    // The script compares the formula, but the cached text must also leave the sheet's XML
    // readable.
    s.cell_edits.push_back({3, 0, "=\"q\"&CHAR(13)", std::string("q\r"), std::nullopt});
    CellStyleRecord note;
    note.row = 0;
    note.col = 1;
    note.comment = "n\r\no\tte";
    s.cell_styles = {note};
    // The hex escape in the second tip ends at the "h", which is no hex digit, so the text holds
    // the single character 0x01. The reader has to find U+FFFD in its place.
    s.excel.hyperlinks = {{1, 1, "https://example.com/", std::string("two\nlines\tand\r\nmore")},
                          {2, 1, "https://example.com/b", std::string("ctl\x01here")}};
    std::string pkg = write_ok(one_sheet_project(s));
    auto [ok, output] = run_check(python, pkg, kBreaksCheck);
    EXPECT_TRUE(ok) << output;
    EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace projectdef

namespace projectdef {
namespace {

// Fills in what every rule of the test needs. Thresholds, texts and counts are set by the caller
// afterwards, and the rule stays enabled unless the caller clears the flag.
ConditionalRule interop_rule(std::uint32_t id, Condition::Kind kind, RuleEffect effect, CellRange range) {
    ConditionalRule r;
    r.id = id;
    r.range = range;
    r.condition.kind = kind;
    r.effect = std::move(effect);
    return r;
}

// Saved as a workbook by the save command's routine, the conditional
// formats and the pivot table are what an independent reader finds
// (data/print_rules.py prints them; it lists ranges by their text and the
// rules of a range by priority). The disabled rule and the four-stop
// scale are absent.
TEST(Interop, AnIndependentReaderSeesTheRulesAndPivots) {
    std::string python = python_with_openpyxl();
    if (python.empty()) GTEST_SKIP() << "python3-openpyxl is not installed";
    // The odd color checks the conversion to bytes: 0.5 gives 80, 0.2 gives 33, 1.4 is clamped to
    // FF, and the zero alpha is written as opaque, so the reader prints FF8033FF.
    const RuleColor red{1, 0, 0, 1}, odd{0.5f, 0.2f, 1.4f, 0.0f}, blue{0, 0, 1, 1};
    const SolidEffect fill{red, std::nullopt, false, false};
    ProjectSheet data;
    data.column_names = {"Region", "Sales", ""};
    // The names stand twice: column_names fills worksheet row 1 and this row fills row 2. The
    // pivot's source is expected as A2:C101, so its field names come from this row, and the blank
    // third one is named C after its column.
    data.rows = {{"Region", "Sales", ""}};
    for (int i = 1; i < 100; ++i) data.rows.push_back({i % 2 ? "North" : "South", std::to_string(i), ""});
    std::uint32_t id = 1;
    // Grid rows 0 to 98 are worksheet rows 2 to 100, so col(1) is B2:B100. The data goes on to row
    // 101, which the rules leave out.
    auto col = [](std::uint64_t c) { return CellRange{0, c, 98, c}; };
    ConditionalRule gt = interop_rule(id++, Condition::GreaterThan, fill, col(1));
    gt.condition.value = 5;
    ConditionalRule clamp = interop_rule(id++, Condition::IsError, SolidEffect{odd, std::nullopt, false, false}, col(2));
    ConditionalRule quote = interop_rule(id++, Condition::TextEquals, fill, col(0));
    // A quote inside a formula's string is doubled, so the reader finds "say ""hi""" with its
    // outer quotes.
    quote.condition.text = "say \"hi\"";
    ConditionalRule top = interop_rule(id++, Condition::TopN, fill, col(1));
    top.condition.n = 10;
    top.condition.percent = true;
    // The middle stop asks for the minimum, as the first one does, and is expected in the file as
    // the 50th percentile.
    ColorScaleEffect scale{{{ScaleStop{ScaleStop::Min}, red}, {ScaleStop{ScaleStop::Min}, blue}, {ScaleStop{ScaleStop::Max}, red}}};
    ColorScaleEffect four{{{ScaleStop{}, red}, {ScaleStop{}, red}, {ScaleStop{}, red}, {ScaleStop{}, red}}};
    // The lower end asks for the maximum and is expected as min, while the upper end keeps its
    // number 100.
    DataBarEffect bar{blue, ScaleStop{ScaleStop::Max}, ScaleStop{ScaleStop::Number, 0, 100.0}, false, true};
    ConditionalRule disabled = interop_rule(id++, Condition::IsBlank, fill, col(0));
    disabled.enabled = false;
    // Priority follows the place in this list and not the id: top has id 4 and the below-average
    // rule id 8, yet the below-average rule is printed first because it stands earlier. A braced
    // list is evaluated from left to right, so the id++ calls give the same ids on every run.
    data.conditional_rules = {gt,
                              clamp,
                              quote,
                              interop_rule(id++, Condition::IsNotBlank, fill, col(0)),
                              interop_rule(id++, Condition::Unique, fill, col(0)),
                              interop_rule(id++, Condition::BelowAverage, fill, col(1)),
                              top,
                              interop_rule(id++, Condition::IsNotBlank, scale, {0, 4, 98, 4}),
                              interop_rule(id++, Condition::IsNotBlank, bar, {0, 5, 98, 5}),
                              interop_rule(id++, Condition::IsNotBlank, IconSetEffect{IconSetKind::ThreeArrows}, {0, 6, 98, 6}),
                              interop_rule(id++, Condition::IsNotBlank, IconSetEffect{IconSetKind::ThreeTrafficLights}, {0, 7, 98, 7}),
                              interop_rule(id++, Condition::IsNotBlank, IconSetEffect{IconSetKind::FiveRating}, {0, 8, 98, 8}),
                              disabled,
                              interop_rule(id++, Condition::IsNotBlank, four, {0, 9, 98, 9})};
    Project p = one_sheet_project(std::move(data));
    ProjectSheet report;
    report.rows = {{""}};
    EmbeddedPivotRecord pivot;
    pivot.id = "p1";
    // Grid row 4 and column 1 are B5, because the report has no column names to push its rows
    // down.
    pivot.anchor_row = 4;
    pivot.anchor_col = 1;
    pivot.source_sheet = "Data";
    pivot.config.source_sheet = "Data";
    pivot.config.row_fields = {"Region"};
    pivot.config.value_fields = {ValueField{"Sales", Aggregation::Sum, "Total Sales"}};
    pivot.config.show_row_totals = true;
    pivot.config.show_col_totals = true;
    report.embedded_pivots = {pivot};
    p.sheets.push_back(std::move(report));
    // The index is that of the sheet just appended, so this entry has to match the position given
    // by the push_back before it.
    p.tabs.push_back(TabMeta{"Report", TabMetaKind::SheetTab, 1, false, ""});

    auto dir = std::filesystem::temp_directory_path() / ("vantorix-interop-rules-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "rules.xlsx";
    // The other tests write the package to a string; this one has the save routine create the file
    // itself at the given path.
    auto saved = project_save(p, path.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(saved) << saved.message();
    std::string cmd = python + " " + std::string(VANTORIX_PROJECTDEF_TEST_DATA) + "/print_rules.py " + path.string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << output;
    // The whole output is compared, so one extra line fails the test. This is what shows that the
    // disabled rule and the four-stop scale were left out.
    EXPECT_EQ(output,
              "Data A2:A100 cellIs equal (\"say \"\"hi\"\"\") [fill FFFF0000]\n"
              "Data A2:A100 notContainsBlanks (LEN(TRIM(A2))>0) [fill FFFF0000]\n"
              "Data A2:A100 uniqueValues [fill FFFF0000]\n"
              "Data B2:B100 cellIs greaterThan (5) [fill FFFF0000]\n"
              "Data B2:B100 aboveAverage below [fill FFFF0000]\n"
              "Data B2:B100 top10 rank 10 percent [fill FFFF0000]\n"
              "Data C2:C100 containsErrors (ISERROR(C2)) [fill FF8033FF]\n"
              "Data E2:E100 colorScale min, percentile 50.0, max / FFFF0000, FF0000FF, FFFF0000\n"
              "Data F2:F100 dataBar min, num 100.0 / FF0000FF\n"
              "Data G2:G100 iconSet 3Arrows\n"
              "Data H2:H100 iconSet 3TrafficLights1\n"
              "Data I2:I100 iconSet 5Rating\n"
              "Report pivot B5:D25 over Data!A2:C101 fields Region, Sales, C\n"
              "Report pivot data Total Sales fld 1 sum\n"
              "Report pivot columns -2\n");
}

}  // namespace
}  // namespace projectdef
