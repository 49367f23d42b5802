// The worksheet features beyond the cells: what each record becomes in the
// worksheet part, what the worksheet refuses (left out with a warning, the
// save going on and the metadata keeping it), and that links and merges
// leave the cells the cell step wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "projectdef/tests/log_lines.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/sheet_features.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// A missing part comes back as an empty string. A check that some text is present then fails, but
// a check that text is absent would pass, so an absence check only means something beside a
// presence check on the same XML.
std::string sheet_xml(const std::string& pkg) { return part(pkg, "xl/worksheets/sheet1.xml").value_or(""); }

// The element of the worksheet part that starts with `start`, up to its end.
std::string element(const std::string& xml, const std::string& start, const std::string& end = "/>") {
    // The match is on a prefix, so `<col min="3"` is enough to pick out one column. The end is the
    // first `end` after it, so a caller that wants an element with children must pass its closing
    // tag; the default "/>" would stop at the first empty child.
    std::size_t at = xml.find(start);
    if (at == std::string::npos) return "";
    return xml.substr(at, xml.find(end, at) + end.size() - at);
}

// Checks the pixel conversion on its own first, then the same rules in a saved worksheet, where a
// column can carry a width, a format or both.
TEST(SheetFeatures, ColumnWidthsInCharacters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float px;
        double chars;
    };
    // Seven pixels make one character, and the result is held between 2 and 255. So 70 gives 10, 7
    // would give 1 but is raised to 2, and 1785 gives exactly 255. NaN falls to the lower bound,
    // and infinity to the upper one.
    for (const Case& c : {Case{70.0f, 10.0}, Case{120.0f, 120.0 / 7.0}, Case{0.0f, 2.0}, Case{-40.0f, 2.0},
                          Case{nan, 2.0}, Case{7.0f, 2.0}, Case{1'785.0f, 255.0}, Case{2'000.0f, 255.0},
                          Case{inf, 255.0}}) {
        // The tolerance is needed because 120 / 7 has no exact binary value and the input is a
        // float. The pixel value is printed to tell which case failed.
        EXPECT_NEAR(worksheet_column_width(c.px), c.chars, 1e-5) << c.px;
    }
    ProjectSheet s;
    s.rows = {{"a", "b", "c"}};
    // Two widths for three columns: A gets a real one, B the fallback for NaN, and C none at all,
    // so C appears in the column list only through its format.
    s.col_widths = {70.0f, nan};
    AxisStyleRecord first, second;
    // Both records name the same zero-based column 2, which is C, written as min="3" in the
    // worksheet.
    first.index = second.index = 2;
    first.bold = true;
    second.italic = true;
    s.col_styles = {first, second};
    std::string pkg = write_ok(one_sheet_project(s));
    std::string xml = sheet_xml(pkg);
    EXPECT_NE(xml.find("<col min=\"1\" max=\"1\" width=\"10\" customWidth=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<col min=\"2\" max=\"2\" width=\"2\" customWidth=\"1\"/>"), std::string::npos) << xml;
    std::string c = element(xml, "<col min=\"3\"");
    ASSERT_NE(c.find("style=\""), std::string::npos) << c;
    // The 7 skips the characters of `style="`, and stoi stops at the closing quote. The number is
    // an index into the cell formats of the styles part, which in turn names a font.
    int style = std::stoi(c.substr(c.find("style=\"") + 7));
    std::string xf = xf_xml(pkg, style);
    std::string styles = part(pkg, "xl/styles.xml").value_or("");
    // Only the first record of the column sets its format: bold, not italic.
    std::size_t font_id = std::stoul(xf.substr(xf.find("fontId=\"") + 8));
    std::size_t at = styles.find("<fonts");
    // Starts at the opening of the font list and steps forward once per font, so font 0 takes one
    // step and font 2 takes three. The search text includes ">", so it can't match the list
    // element itself, and `at + 1` keeps it from finding the same font again.
    for (std::size_t i = 0; i <= font_id; ++i) at = styles.find("<font>", at + 1);
    std::string font = styles.substr(at, styles.find("</font>", at) - at);
    EXPECT_NE(font.find("<b/>"), std::string::npos) << font;
    EXPECT_EQ(font.find("<i/>"), std::string::npos) << font;
}

TEST(SheetFeatures, RowsHiddenByTheUserOrAFilterAndHeightsThatAreNotNumbers) {
    ProjectSheet s;
    s.rows.assign(6, {"x"});
    // Data row 1 is also in the visible rows below, so its worksheet row 2 can only be hidden by
    // this record. Data row 2 is the opposite case: not listed here, but missing from the visible
    // rows.
    s.hidden_rows = {1};
    s.visible_rows = {5, 4, 3, 0, 1};  // sorted, data row 2 filtered out
    // One height per kind of value: NaN and a negative number write no height and leave the row
    // shown, zero hides the row, and 30 is written as it is. There are no column names, so data
    // row 5 is worksheet row 6.
    s.excel.row_heights = {{0, std::numeric_limits<float>::quiet_NaN()}, {3, -4.0f}, {4, 0.0f}, {5, 30.0f}};
    DataValidationRecord v;
    // Covers data rows 0 to 5, the same rows the view above lists in descending order. The
    // worksheet keeps the rows in data order, so the range must come out as A1:A6.
    v.range = {0, 0, 5, 0};
    v.kind = "whole";
    v.formula1 = "1";
    v.formula2 = "9";
    s.excel.validations = {v};
    std::string xml = sheet_xml(write_ok(one_sheet_project(s)));
    EXPECT_NE(xml.find("<row r=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"2\" hidden=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"3\" hidden=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"4\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"5\" hidden=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"6\" ht=\"30\" customHeight=\"1\">"), std::string::npos) << xml;
    // No height may reach the file as "NaN" or as a negative number; the two records holding such
    // values must leave no trace.
    EXPECT_EQ(xml.find("NaN"), std::string::npos);
    EXPECT_EQ(xml.find("ht=\"-"), std::string::npos);
    // A sort does not turn the validation's range around.
    EXPECT_NE(xml.find("sqref=\"A1:A6\""), std::string::npos) << xml;
}

TEST(SheetFeatures, LayoutTabColourAutofilterAndPanesFollowTheHeaderRow) {
    ProjectSheet s;
    // Column names put a header in worksheet row 1 and push each data row down by one. The row
    // offsets expected below depend on this.
    s.column_names = {"Name", "Price"};
    s.rows.assign(10, {"a", "1"});
    s.frozen_cols = 2;
    // Channels are clamped to 0..1 and then scaled to a byte: 2.0 becomes FF, -1.0 becomes 00, and
    // 0.25 becomes 63.75, rounded to 64, which is 40 in hex. The alpha of 0 is ignored, and the
    // colour is written opaque with a leading FF.
    s.excel.tab_color = RgbaColor{2.0f, -1.0f, 0.25f, 0.0f};
    // The order is first row, first column, last row, last column. Data rows 0 to 9 become
    // worksheet rows 2 to 11 below the header, and column 3 is D, hence A2:D11.
    s.excel.autofilter = CellRange{0, 0, 9, 3};
    s.excel.hidden_cols = {1};
    std::string xml = sheet_xml(write_ok(one_sheet_project(s)));
    EXPECT_NE(xml.find("<tabColor rgb=\"FFFF0040\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<autoFilter ref=\"A2:D11\"/>"), std::string::npos) << xml;
    // The header row is frozen too.
    EXPECT_NE(xml.find("<pane xSplit=\"2\" ySplit=\"1\" topLeftCell=\"C2\" activePane=\"bottomRight\" state=\"frozen\"/>"),
              std::string::npos)
        << xml;
    // The hidden column index is zero-based too: 1 is column B, written as min="2".
    EXPECT_NE(element(xml, "<col min=\"2\"").find("hidden=\"1\""), std::string::npos) << xml;
}

TEST(SheetFeatures, NotesAndLinksByTheirExactPrefix) {
    ProjectSheet s;
    s.rows = {{"Docs", "5", ""}, {"", "", ""}};
    // The edit sits at row 1, column 0, which is A2, over an empty string in the rows. The same
    // cell gets a link below, so the formula and its result must both survive the link.
    s.cell_edits.push_back({1, 0, "=B1*2", std::string("10"), std::nullopt});
    CellStyleRecord note, empty_note;
    note.row = 1;
    note.col = 1;
    note.comment = "Check this";
    empty_note.row = 0;
    empty_note.col = 0;
    empty_note.comment = "";
    s.cell_styles = {note, empty_note};
    // The longest tip that is kept and the shortest that is not. A tip one character over costs
    // the whole link, not just the tip.
    const std::string tip255(255, 't'), tip256(256, 't');
    s.excel.hyperlinks = {
        {0, 0, "https://example.com/a", tip255},   // kept with its tip
        {0, 1, "https://example.com/b", tip256},   // dropped
        {0, 2, "internal:Sheet2!A1", std::nullopt},
        {1, 0, "https://example.com/f", std::nullopt},
        {1, 1, "HTTPS://example.com/upper", std::nullopt},  // dropped
        {1, 2, "report.pdf", std::nullopt},                 // dropped
        {1, 3, "#Sheet2!B3", std::nullopt},                 // a location, as other programs give it
    };
    // Set up before the save, so that the warnings logged while writing are there to be counted.
    LogLines log;
    std::string pkg = write_ok(one_sheet_project(s));
    std::string xml = sheet_xml(pkg);
    std::string links = element(xml, "<hyperlinks>", "</hyperlinks>");
    // Comparing the whole element also fixes the order and the numbering. Only external links take
    // a relationship id, so the internal one between them uses none and the second external link
    // is rId2. Both forms of internal link lose their prefix and become a plain location. D2 has a
    // link although the rows are only three columns wide.
    EXPECT_EQ(links,
              "<hyperlinks><hyperlink ref=\"A1\" r:id=\"rId1\" tooltip=\"" + tip255 +
                  "\"/><hyperlink ref=\"C1\" location=\"Sheet2!A1\"/><hyperlink ref=\"A2\" r:id=\"rId2\"/><hyperlink "
                  "ref=\"D2\" location=\"Sheet2!B3\"/></hyperlinks>");
    // The cells stay what the cell step wrote: the number, the formula, and
    // nothing on the empty cell.
    EXPECT_EQ(cell_xml(pkg, "B1"), "<c r=\"B1\"><v>5</v></c>");
    // The leading "=" belongs to the project's form of a formula; the worksheet stores the formula
    // without it, next to the last result.
    EXPECT_EQ(cell_xml(pkg, "A2"), "<c r=\"A2\"><f>B1*2</f><v>10</v></c>");
    EXPECT_EQ(cell_xml(pkg, "C1"), "");
    std::string rels = part(pkg, "xl/worksheets/_rels/sheet1.xml.rels").value_or("");
    EXPECT_NE(rels.find("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "hyperlink\" Target=\"https://example.com/a\" TargetMode=\"External\""),
              std::string::npos)
        << rels;
    EXPECT_NE(rels.find("Target=\"../comments1.xml\""), std::string::npos) << rels;
    // The drawing that goes with the notes takes the next id after the two external links. A
    // change in how many links are kept shifts this number.
    EXPECT_NE(xml.find("<legacyDrawing r:id=\"rId3\"/>"), std::string::npos) << xml;
    std::string comments = part(pkg, "xl/comments1.xml").value_or("");
    EXPECT_NE(comments.find("<comment ref=\"B2\""), std::string::npos) << comments;
    EXPECT_NE(comments.find(">Check this</t>"), std::string::npos) << comments;
    // The note at A1 has empty text, so it is treated as no note and must leave no entry in the
    // comments part.
    EXPECT_EQ(comments.find("ref=\"A1\""), std::string::npos) << comments;
    EXPECT_TRUE(part(pkg, "xl/drawings/vmlDrawing1.vml"));
    std::size_t warnings = 0;
    // Each comparison adds 0 or 1. The three hits are the 256-character tip, the upper-case
    // scheme, which shows that prefixes are matched by exact case, and the bare file name.
    for (const std::string& line : log.lines()) warnings += line.find("xlsx hyperlink error: ") != std::string::npos;
    EXPECT_EQ(warnings, 3u);
}

TEST(SheetFeatures, MergesKeepTheAnchorAndFormatTheEmptyCells) {
    ProjectSheet s;
    s.rows = {{"42", "", "kept"}, {"", "", ""}, {"", "", ""}};
    // The formula is in A3, the anchor of the third merge below, so that merge has to leave its
    // anchor's formula alone.
    s.cell_edits.push_back({2, 0, "=A1*2", std::string("84"), std::nullopt});
    CellStyleRecord anchor;
    anchor.row = 0;
    anchor.col = 0;
    anchor.bold = true;
    s.cell_styles = {anchor};
    // Each record is row, column, row span, column span, so the first covers A1:C2. A span of 0
    // counts as 1: {2, 0, 0, 2} is one row by two columns, A3:B3. The overlapping and the one-cell
    // record are dropped, which leaves a count of 2.
    s.merges = {{0, 0, 2, 3}, {1, 1, 2, 2} /* overlaps: dropped */, {2, 0, 0, 2}, {1, 2, 1, 1} /* one cell */};
    std::string pkg = write_ok(one_sheet_project(s));
    std::string xml = sheet_xml(pkg);
    EXPECT_NE(xml.find("<mergeCells count=\"2\"><mergeCell ref=\"A1:C2\"/><mergeCell ref=\"A3:B3\"/></mergeCells>"),
              std::string::npos)
        << xml;
    std::string a1 = cell_xml(pkg, "A1");
    EXPECT_NE(a1.find("<v>42</v>"), std::string::npos) << a1;
    EXPECT_EQ(a1.find("t=\"s\""), std::string::npos) << a1;
    const int format = style_of(a1);
    // Zero is the default format. If the anchor had it, comparing the covered cells with the
    // anchor would not show that its bold format was passed on.
    ASSERT_NE(format, 0);
    // These are the covered cells of A1:C2 that hold no value. Each exists only to carry the
    // anchor's format. C1 is tested apart, because it has text of its own.
    for (const char* covered : {"B1", "A2", "B2", "C2"}) {
        EXPECT_EQ(cell_xml(pkg, covered), std::string("<c r=\"") + covered + "\" s=\"" + std::to_string(format) + "\"/>");
    }
    EXPECT_NE(cell_xml(pkg, "C1").find("t=\"s\""), std::string::npos);  // a covered value stays
    EXPECT_EQ(cell_xml(pkg, "A3"), "<c r=\"A3\"><f>A1*2</f><v>84</v></c>");
}

TEST(SheetFeatures, ValidationsByTheKindAndOperatorTables) {
    auto record = [](std::string kind, std::optional<std::string> op, std::optional<std::string> f1,
                     std::optional<std::string> f2) {
        DataValidationRecord r;
        r.kind = std::move(kind);
        r.operator_ = std::move(op);
        r.formula1 = std::move(f1);
        r.formula2 = std::move(f2);
        return r;
    };
    using V = xlsx::DataValidation;
    struct Case {
        DataValidationRecord record;
        // No type means that the record must be refused, and the remaining expectations of that
        // case are then not looked at.
        std::optional<V::Type> type;
        V::Operator op;
        std::string formula1;
        std::string formula2;
    };
    // Besides the type and operator, the cases fix how formulas are cleaned. A leading "=" or a
    // surrounding "{=...}" goes, a one-sided operator drops the second formula, and a list ignores
    // both the operator and the second formula. ISOWEEKNUM gets its _xlfn. prefix, but not twice.
    // Kinds and operators match by exact case, so "Whole" and "Between" are refused. Times are
    // fractions of a day: 09:00 is 9 / 24 = 0.375.
    const Case cases[] = {
        {record("whole", std::nullopt, "1", "10"), V::Type::Whole, V::Operator::Between, "1", "10"},
        {record("decimal", "greaterThan", "=0.5", "7"), V::Type::Decimal, V::Operator::GreaterThan, "0.5", ""},
        {record("list", "lessThan", "=$A$1:$A$5", "x"), V::Type::List, V::Operator::Between, "$A$1:$A$5", ""},
        {record("list", std::nullopt, "{=Sheet2!A1:A3}", std::nullopt), V::Type::List, V::Operator::Between,
         "Sheet2!A1:A3", ""},
        {record("custom", std::nullopt, "=_xlfn.ISOWEEKNUM(A1)=1", std::nullopt), V::Type::Custom,
         V::Operator::Between, "_xlfn.ISOWEEKNUM(A1)=1", ""},
        {record("custom", std::nullopt, "=ISOWEEKNUM(A1)=1", std::nullopt), V::Type::Custom, V::Operator::Between,
         "_xlfn.ISOWEEKNUM(A1)=1", ""},
        {record("textLength", "notBetween", "2", std::nullopt), V::Type::TextLength, V::Operator::NotBetween, "2", ""},
        {record("Whole", std::nullopt, "1", "10"), std::nullopt, V::Operator::Between, "", ""},
        {record("whole", "Between", "1", "10"), std::nullopt, V::Operator::Between, "", ""},
        // A date or time typed as one is the serial number the workbook
        // compares with; a number and a formula stay as written.
        {record("date", "lessThanOrEqual", "2024-01-01", std::nullopt), V::Type::Date, V::Operator::LessThanOrEqual,
         "45292", ""},
        {record("date", "between", "45292", " 2024-12-31 "), V::Type::Date, V::Operator::Between, "45292", "45657"},
        {record("date", "greaterThan", "=TODAY()-7", std::nullopt), V::Type::Date, V::Operator::GreaterThan,
         "TODAY()-7", ""},
        {record("time", "between", "09:00", "18:00"), V::Type::Time, V::Operator::Between, "0.375", "0.75"},
        {record("time", "lessThan", "13:30", std::nullopt), V::Type::Time, V::Operator::LessThan, "0.5625", ""},
        {record("time", "lessThan", "0.5", std::nullopt), V::Type::Time, V::Operator::LessThan, "0.5", ""},
    };
    for (const Case& c : cases) {
        auto got = worksheet_validation(c.record);
        // Must stop the test on a mismatch, since the checks below read both the result and the
        // expected type.
        ASSERT_EQ(got.has_value(), c.type.has_value()) << c.record.kind << " " << c.record.operator_.value_or("-");
        if (!got) continue;
        EXPECT_EQ(got->type, *c.type) << c.record.kind;
        EXPECT_EQ(got->op, c.op) << c.record.kind;
        EXPECT_EQ(got->formula1, c.formula1) << c.record.kind;
        EXPECT_EQ(got->formula2, c.formula2) << c.record.kind;
    }
    // Unlike an unknown kind or operator, an unknown error style does not refuse the record. It
    // falls back to Stop, as does a missing one, and "Warning" with a capital counts as unknown.
    for (auto [style, want] : {std::pair<std::optional<std::string>, V::ErrorStyle>{"stop", V::ErrorStyle::Stop},
                               {"Warning", V::ErrorStyle::Stop},
                               {std::nullopt, V::ErrorStyle::Stop},
                               {"warning", V::ErrorStyle::Warning},
                               {"information", V::ErrorStyle::Information}}) {
        DataValidationRecord r = record("list", std::nullopt, "a", std::nullopt);
        r.error_style = style;
        EXPECT_EQ(worksheet_validation(r)->error_style, want) << style.value_or("absent");
    }

    ProjectSheet s;
    s.rows = {{"1"}};
    DataValidationRecord list = record("list", std::nullopt, "=$A$1:$A$5", std::nullopt);
    list.range = {0, 0, 3, 0};
    // In the file format showDropDown="1" hides the arrow, so hiding the drop-down is written as a
    // 1 and not as a 0.
    list.hide_dropdown = true;
    list.allow_blank = false;
    // Same range as the first list, with another formula. The later record wins, but it takes the
    // first one's place in the output, ahead of the whole-number rule, so three records give two
    // elements.
    DataValidationRecord later = list;
    later.formula1 = "\"a,b\"";
    DataValidationRecord whole = record("whole", std::nullopt, "1", "10");
    whole.range = {0, 1, 0, 1};
    whole.error_style = "warning";
    s.excel.validations = {list, whole, later};
    std::string dv = element(sheet_xml(write_ok(one_sheet_project(s))), "<dataValidations", "</dataValidations>");
    EXPECT_EQ(dv,
              "<dataValidations count=\"2\"><dataValidation type=\"list\" showDropDown=\"1\" showInputMessage=\"1\" "
              "showErrorMessage=\"1\" sqref=\"A1:A4\"><formula1>\"a,b\"</formula1></dataValidation>"
              "<dataValidation type=\"whole\" operator=\"between\" errorStyle=\"warning\" allowBlank=\"1\" "
              "showInputMessage=\"1\" showErrorMessage=\"1\" sqref=\"B1\"><formula1>1</formula1><formula2>10</formula2>"
              "</dataValidation></dataValidations>");
}

TEST(SheetFeatures, SparklinesFromTheirFormulas) {
    using T = xlsx::Sparkline::Type;
    struct Case {
        const char* formula;
        std::uint64_t header_offset;
        bool made;
        T type;
        xlsx::CellRect range;
    };
    // The offset moves rows only: with one header row B2:B9 starts at zero-based row 2 instead of
    // 1. Reversed ends are put in order, and case, spaces and "$" make no difference. "bar"
    // becomes columns and "area" falls back to a line. Refused are an unknown type, a range more
    // than one cell wide both ways, another sheet, a minimum that isn't a number, a fourth
    // argument and row 0.
    const Case cases[] = {
        {"=SPARKLINE(B2:B9)", 0, true, T::Line, {1, 1, 8, 1}},
        {"=SPARKLINE(B2:B9)", 1, true, T::Line, {2, 1, 9, 1}},
        {"=SPARKLINE(B9:B2)", 0, true, T::Line, {1, 1, 8, 1}},
        {"= sparkline ($A$1:E1, \"bar\")", 0, true, T::Column, {0, 0, 0, 4}},
        {"=SPARKLINE(A1:A5,\"area\")", 0, true, T::Line, {0, 0, 4, 0}},
        {"=SPARKLINE(A1:A5,\"winloss\")", 0, true, T::WinLoss, {0, 0, 4, 0}},
        {"=SPARKLINE(A1:A5,\"pie\")", 0, false, T::Line, {}},
        {"=SPARKLINE(B2:D9)", 0, false, T::Line, {}},
        {"=SPARKLINE(Other!B2:B9)", 0, false, T::Line, {}},
        {"=SPARKLINE(A1:A5,\"line\",\"ymin=abc\")", 0, false, T::Line, {}},
        {"=SPARKLINE(A1:A5,\"line\",\"a\",\"b\")", 0, false, T::Line, {}},
        {"=SPARKLINE(A0:A5)", 0, false, T::Line, {}},
    };
    for (const Case& c : cases) {
        auto got = worksheet_sparkline(c.formula, c.header_offset, "Data");
        ASSERT_EQ(got.has_value(), c.made) << c.formula;
        if (!got) continue;
        EXPECT_EQ(got->type, c.type) << c.formula;
        // Negative points are marked for columns and win/loss, but not for lines.
        EXPECT_EQ(got->negative, c.type != T::Line) << c.formula;
        EXPECT_EQ(got->range.first_row, c.range.first_row) << c.formula;
        EXPECT_EQ(got->range.first_col, c.range.first_col) << c.formula;
        EXPECT_EQ(got->range.last_row, c.range.last_row) << c.formula;
        EXPECT_EQ(got->range.last_col, c.range.last_col) << c.formula;
        EXPECT_EQ(got->sheet, "Data");
    }
    auto markers = worksheet_sparkline("=SPARKLINE(A1:A5,\"line\",\"markers=minmax\")", 0, "Data");
    ASSERT_TRUE(markers);
    EXPECT_TRUE(markers->high && markers->low);
    EXPECT_FALSE(markers->first || markers->last);
    // Options are separated by ";" while the marker list uses ",", so the comma after "first" must
    // not end the option. The colour after it is read as one red-green-blue number.
    auto first_last = worksheet_sparkline("=SPARKLINE(A1:A5,\"line\",\"markers=first,last;color=#ff0000\")", 0, "D");
    ASSERT_TRUE(first_last);
    EXPECT_TRUE(first_last->first && first_last->last);
    EXPECT_FALSE(first_last->high);
    EXPECT_EQ(first_last->series_color, 0xFF0000u);

    // In the worksheet: a group per sparkline, on the sheet's own worksheet,
    // and no text in the cell.
    ProjectSheet s;
    s.rows.assign(9, {"", "1"});
    s.cell_edits.push_back({0, 2, "=SPARKLINE(B2:B9,\"bar\",\"ymin=-1;markers=last\")", std::nullopt, std::nullopt});
    // A range of three columns makes no sparkline, so this cell must not add a second group to the
    // worksheet.
    s.cell_edits.push_back({1, 2, "=SPARKLINE(B2:D9)", std::nullopt, std::nullopt});
    Project p = one_sheet_project(s);
    // The space in the name forces quotes around it in the range reference expected below.
    p.tabs[0].name = "My Data";
    std::string pkg = write_ok(p);
    std::string xml = sheet_xml(pkg);
    EXPECT_NE(xml.find("<x14:sparklineGroup manualMin=\"-1\" type=\"column\" displayEmptyCellsAs=\"gap\" last=\"1\" "
                       "negative=\"1\" minAxisType=\"custom\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<x14:sparkline><xm:f>'My Data'!B2:B9</xm:f><xm:sqref>C1</xm:sqref></x14:sparkline>"),
              std::string::npos)
        << xml;
    // Searches again from just past the first group. The first one is known to exist from the
    // check above, so finding nothing here means there is exactly one.
    EXPECT_EQ(xml.find("<x14:sparklineGroup ", xml.find("<x14:sparklineGroup ") + 1), std::string::npos) << xml;
    EXPECT_EQ(cell_xml(pkg, "C1"), "");
}

// Frozen panes past the limits, a note too long and a validation past the
// last row: each is left out of the worksheet with a warning, the save goes
// on, and the reopened project still has them.
TEST(SheetFeatures, OneWayFormsTheWorksheetRefusesAreWarnings) {
    ProjectSheet s;
    s.rows = {{"a"}};
    // This is the full number of rows a worksheet has, so freezing them would leave no row below
    // the split.
    s.frozen_rows = 1'048'576;
    CellStyleRecord note;
    note.comment = std::string(32'714, 'n');
    s.cell_styles = {note};
    DataValidationRecord v;
    v.kind = "whole";
    v.formula1 = "1";
    v.formula2 = "2";
    v.range = {0, 0, 2'000'000, 0};
    s.excel.validations = {v};
    LogLines log;
    auto bytes = xlsx_write(one_sheet_project(s));
    // The save must succeed although three features are refused; a refusal is a warning and not an
    // error of the whole write.
    ASSERT_TRUE(bytes) << bytes.message();
    std::string xml = sheet_xml(*bytes);
    EXPECT_EQ(xml.find("<pane"), std::string::npos);
    EXPECT_EQ(xml.find("<dataValidation"), std::string::npos);
    EXPECT_EQ(xml.find("legacyDrawing"), std::string::npos);
    EXPECT_FALSE(part(*bytes, "xl/comments1.xml"));
    std::vector<std::string> warned;
    // Keeps only lines that come from this component and name the sheet, so other log output can't
    // disturb the count or the indexes below.
    for (const std::string& line : log.lines()) {
        if (line.find("projectdef::xlsx") != std::string::npos && line.find("sheet 'Data': ") != std::string::npos) {
            warned.push_back(line);
        }
    }
    ASSERT_EQ(warned.size(), 3u);
    // The three checks rely on the order of writing: notes, then validations, then panes. Moving
    // one of these steps in the writer changes which index holds which warning.
    EXPECT_NE(warned[0].find("xlsx note error: String exceeds the limit"), std::string::npos) << warned[0];
    EXPECT_NE(warned[1].find("xlsx data validation error: Row or column exceeds the allowed limits"), std::string::npos)
        << warned[1];
    EXPECT_NE(warned[2].find("xlsx freeze panes error: Row or column exceeds the allowed limits"), std::string::npos)
        << warned[2];

    auto back = xlsx_read(*bytes, "/tmp/one-way.xlsx");
    ASSERT_TRUE(back) << back.message();
    const ProjectSheet& got = back->sheets.at(0);
    // The value comes back unclamped: the worksheet's limit must not alter the record kept for the
    // project.
    EXPECT_EQ(got.frozen_rows, 1'048'576u);
    ASSERT_EQ(got.cell_styles.size(), 1u);
    EXPECT_EQ(got.cell_styles[0].comment, note.comment);
    EXPECT_EQ(got.excel.validations, s.excel.validations);
}

// The spreadsheet program refuses to open a worksheet whose list of valid
// entries, written out between quotes, is longer than 255 characters (it
// offers to repair the file and drops every validation). Such a list is
// left out of the worksheet with a warning, and so is a rule over the same
// range that it replaces on the sheet; one of 255 characters, "é" counting
// as one, stays; all come back from the metadata.
TEST(SheetFeatures, AListOfMoreThan255CharactersIsLeftOutOfTheWorksheet) {
    // 51 items "abcé," less the last comma: 51 * 5 - 1 = 254 characters.
    std::string items;
    for (int i = 0; i < 51; ++i) items += i == 0 ? "abc\u00e9" : ",abc\u00e9";
    // size() counts bytes, not characters. This guards the setup: a limit applied to bytes would
    // see 305 here and wrongly refuse the list that fits.
    ASSERT_EQ(items.size(), 254u + 51u);  // é takes two bytes
    DataValidationRecord fits;
    fits.kind = "list";
    // The surrounding quotes are not part of the count: 254 characters plus "x" make 255.
    fits.formula1 = "\"" + items + "x\"";  // 255 characters
    fits.range = {0, 0, 4, 0};
    DataValidationRecord too_long = fits;
    too_long.formula1 = "\"" + items + "xy\"";  // 256 characters
    too_long.range = {0, 1, 4, 1};
    // Short enough to be written by itself, but it shares B1:B5 with the long list that follows
    // and overrides it. Writing it would enforce a rule in the worksheet that the sheet no longer
    // uses.
    DataValidationRecord replaced = too_long;
    replaced.formula1 = "\"a,b\"";
    ProjectSheet s;
    s.rows = {{"a", "b"}};
    s.excel.validations = {fits, replaced, too_long};
    LogLines log;
    auto bytes = xlsx_write(one_sheet_project(s));
    ASSERT_TRUE(bytes) << bytes.message();
    const std::string dv = element(sheet_xml(*bytes), "<dataValidations", "</dataValidations>");
    EXPECT_NE(dv.find("sqref=\"A1:A5\""), std::string::npos) << dv;
    // Neither rule for B1:B5 may appear. Falling back to the short one when the long one is
    // refused would fail here.
    EXPECT_EQ(dv.find("sqref=\"B1:B5\""), std::string::npos) << dv;
    std::vector<std::string> warned;
    for (const std::string& line : log.lines())
        if (line.find("sheet 'Data': xlsx data validation error") != std::string::npos) warned.push_back(line);
    // Only the long list is reported; the replaced rule goes without a warning of its own.
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("more than 255 characters"), std::string::npos) << warned[0];

    auto back = xlsx_read(*bytes, "/tmp/long-list.xlsx");
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->sheets.at(0).excel.validations, s.excel.validations);
}

// Our own reader takes every cell back from the worksheet: the features
// written for other programs change none of them, and the records come
// back from the metadata.
TEST(SheetFeatures, AProjectWithEveryFeatureReopensAsItWas) {
    ProjectSheet s;
    s.rows.assign(10, std::vector<std::string>(4, ""));
    // Column B holds 0, 3, 6 and so on up to 27, giving the sparkline its numbers and putting
    // values under the first merge, A1:B2.
    for (std::size_t r = 0; r < 10; ++r) s.rows[r][1] = std::to_string(r * 3);
    s.rows[0][0] = "42";
    s.rows[2][2] = "Docs";
    s.cell_edits.push_back({1, 2, "=A1*2", std::string("84"), std::nullopt});
    s.cell_edits.push_back({3, 3, "=A1+1", std::string("43"), std::nullopt});
    s.cell_edits.push_back({5, 3, "=SPARKLINE(B2:B9,\"bar\")", std::nullopt, std::nullopt});
    // The second merge covers D4:D5 and has the formula in D4 as its anchor, so reading back must
    // cope with a merged formula cell.
    s.merges = {{0, 0, 2, 2}, {3, 3, 2, 1}};
    // One link is on the formula in C2, the other on the empty cell C5.
    s.excel.hyperlinks = {{1, 2, "https://example.com/f", std::nullopt}, {4, 2, "https://example.com/e", std::nullopt}};
    s.hidden_rows = {4};
    // Leaves out data rows 6 to 8 as if filtered, but lists row 4, which the user has hidden. The
    // two lists must come back separately, although both only show as hidden rows in the
    // worksheet.
    s.visible_rows = {0, 1, 2, 3, 4, 5, 9};
    s.frozen_cols = 2;
    s.excel.tab_color = RgbaColor{1.0f, 0.5f, 0.0f, 1.0f};
    s.excel.autofilter = CellRange{0, 0, 9, 3};
    s.excel.row_heights = {{2, 30.0f}};
    std::string pkg = write_ok(one_sheet_project(s));
    auto back = xlsx_read(pkg, "/tmp/reopen.xlsx");
    ASSERT_TRUE(back) << back.message();
    const ProjectSheet& got = back->sheets.at(0);
    EXPECT_EQ(got.rows.at(0).at(0), "42");
    EXPECT_EQ(got.rows.at(9).at(1), "27");
    // The linked empty cell must still be empty: the address of its link may not come back as
    // text.
    EXPECT_EQ(got.rows.at(4).at(2), "");
    bool formula = false, sparkline = false;
    // Looks for the two edits wherever they are in the list, so the order in which edits come back
    // is left open.
    for (const CellEdit& e : got.cell_edits) {
        formula |= e.row == 1 && e.col == 2 && e.value == "=A1*2";
        sparkline |= e.row == 5 && e.col == 3 && e.value == "=SPARKLINE(B2:B9,\"bar\")";
    }
    EXPECT_TRUE(formula);
    EXPECT_TRUE(sparkline);
    EXPECT_EQ(got.hidden_rows, s.hidden_rows);
    EXPECT_EQ(got.visible_rows, s.visible_rows);
    EXPECT_EQ(got.merges, s.merges);
    // Compares the links, tab colour, filter and row heights in one go, including fields that the
    // test left at their defaults.
    EXPECT_EQ(got.excel, s.excel);
    EXPECT_EQ(got.frozen_cols, 2u);
}

}  // namespace
}  // namespace projectdef
