// A workbook of another program opens with its styles, comments, merges,
// links and layout; a sheet of ours takes them from its metadata alone.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/xlsx/workbook.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/read_features.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

std::string fixture(const char* name) {
    std::ifstream in(std::string(VANTORIX_PROJECTDEF_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return bytes.str();
}

const CellStyleRecord* style_at(const ProjectSheet& s, std::uint64_t row, std::uint64_t col) {
    for (const CellStyleRecord& r : s.cell_styles)
        if (r.row == row && r.col == col) return &r;
    return nullptr;
}

// styled.xlsx is written by make_styled.py (openpyxl).
TEST(ForeignSheet, OpensWithItsStylesCommentsAndLayout) {
    auto project = xlsx_read(fixture("styled.xlsx"), "/tmp/styled.xlsx");
    ASSERT_TRUE(project) << project.message();
    const ProjectSheet& s = project->sheets.at(0);

    const CellStyleRecord* a1 = style_at(s, 0, 0);
    ASSERT_TRUE(a1);
    EXPECT_TRUE(a1->bold);
    EXPECT_FALSE(a1->comment);
    EXPECT_TRUE(style_at(s, 1, 0) && style_at(s, 1, 0)->italic);
    EXPECT_TRUE(style_at(s, 2, 0) && style_at(s, 2, 0)->underline);
    EXPECT_TRUE(style_at(s, 3, 0) && style_at(s, 3, 0)->strikethrough);
    const CellStyleRecord* a5 = style_at(s, 4, 0);
    ASSERT_TRUE(a5);
    EXPECT_EQ(a5->font_family, std::optional<std::string>("Courier New"));
    EXPECT_EQ(a5->font_size, 14.0f);
    EXPECT_EQ(a5->font_color, (RgbaColor{0.0f, 0.0f, 1.0f, 1.0f}));
    const CellStyleRecord* a6 = style_at(s, 5, 0);  // bold, its colour a theme colour only
    ASSERT_TRUE(a6);
    EXPECT_TRUE(a6->bold);
    EXPECT_FALSE(a6->font_color);

    const CellStyleRecord* b1 = style_at(s, 0, 1);  // solid fill, font id 0 without applyFont
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->fill_color, (RgbaColor{1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_FALSE(b1->font_family);
    EXPECT_EQ(b1->font_size, 11.0f);
    EXPECT_FALSE(b1->bold);
    EXPECT_FALSE(style_at(s, 1, 1));  // gray125 is no fill, so no style
    const CellStyleRecord* b3 = style_at(s, 2, 1);
    ASSERT_TRUE(b3);
    EXPECT_EQ(b3->border_left, "thin");
    EXPECT_EQ(b3->border_right, "thick");
    EXPECT_EQ(b3->border_color, (RgbaColor{170.0f / 255.0f, 0.0f, 0.0f, 1.0f}));
    ASSERT_TRUE(style_at(s, 3, 1));
    EXPECT_EQ(style_at(s, 3, 1)->number_format, std::optional<std::string>("m/d/yyyy"));
    ASSERT_TRUE(style_at(s, 4, 1));
    EXPECT_EQ(style_at(s, 4, 1)->number_format, std::optional<std::string>("0.00 \"A&B\""));
    ASSERT_TRUE(style_at(s, 5, 1));
    EXPECT_TRUE(style_at(s, 5, 1)->wrap_text);
    EXPECT_FALSE(style_at(s, 6, 1));  // a vertical centre alone

    const CellStyleRecord* c1 = style_at(s, 0, 2);
    ASSERT_TRUE(c1);
    EXPECT_EQ(c1->comment, std::optional<std::string>("first second third"));
    EXPECT_FALSE(c1->bold);

    EXPECT_EQ(s.merges, (std::vector<MergeRecord>{{8, 1, 2, 2}, {8, 3, 2, 2}}));
    EXPECT_EQ(s.excel.hidden_cols, (std::vector<std::uint64_t>{1, 2, 3}));
    ASSERT_GE(s.col_widths.size(), 5u);
    EXPECT_EQ(s.col_widths[0], 120.0f);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(s.col_widths[c], 70.0f) << c;
    EXPECT_EQ(s.excel.row_heights, (std::vector<RowHeightRecord>{{2, 30.0f}}));
    EXPECT_EQ(s.frozen_rows, 1u);
    EXPECT_EQ(s.frozen_cols, 2u);
    EXPECT_EQ(s.excel.tab_color, (RgbaColor{0.0f, 176.0f / 255.0f, 80.0f / 255.0f, 1.0f}));
    EXPECT_EQ(s.excel.autofilter, (CellRange{0, 0, 9, 4}));
    ASSERT_EQ(s.excel.hyperlinks.size(), 2u);
    EXPECT_EQ(s.excel.hyperlinks[0].target, "https://example.com/docs");
    EXPECT_EQ(s.excel.hyperlinks[1].target, "#Sheet2!A1");
    ASSERT_EQ(s.excel.validations.size(), 2u);
    EXPECT_EQ(s.excel.validations[0].range, (CellRange{0, 0, 9, 0}));
    EXPECT_EQ(s.excel.validations[1].range, (CellRange{0, 2, 0, 2}));
    for (const DataValidationRecord& v : s.excel.validations) {
        EXPECT_EQ(v.kind, "list");
        EXPECT_EQ(v.formula1, std::optional<std::string>("\"a,b,c\""));
        EXPECT_TRUE(v.allow_blank);
    }
}

// A merged range reads the same whether its element is written empty or as
// a start and an end tag, as XML allows and some writers do: either way
// B9:C10 and D9:E10 of styled.xlsx stay merged.
TEST(ForeignSheet, MergedRangesReadInEitherTagForm) {
    const std::string styled = fixture("styled.xlsx");
    const std::string sheet = part(styled, "xl/worksheets/sheet1.xml").value_or("");
    ASSERT_NE(sheet.find("<mergeCell ref=\"B9:C10\"/>"), std::string::npos) << sheet;
    const std::pair<const char*, const char*> forms[] = {
        {"<mergeCell ref=\"B9:C10\"/>", "<mergeCell ref=\"B9:C10\"/>"},
        {"<mergeCell ref=\"B9:C10\"/>", "<mergeCell ref=\"B9:C10\"></mergeCell>"},
        {"<mergeCell ref=\"E10:D9\"/>", "<mergeCell ref=\"E10:D9\">\n  </mergeCell>"},
    };
    for (const auto& [from, to] : forms) {
        std::string changed = sheet;
        changed.replace(changed.find(from), std::string_view(from).size(), to);
        auto project = xlsx_read(with_parts(styled, {{"xl/worksheets/sheet1.xml", changed}}), "/tmp/styled.xlsx");
        ASSERT_TRUE(project) << project.message();
        EXPECT_EQ(project->sheets.at(0).merges, (std::vector<MergeRecord>{{8, 1, 2, 2}, {8, 3, 2, 2}})) << to;
    }
}

// The flags of a validation read in every form a boolean attribute takes:
// "1" and "true", "0" and "false" (the words are what LibreOffice writes).
// showDropDown set hides the list's drop-down.
TEST(ForeignSheet, ValidationFlagsReadAsWordsOrDigits) {
    const std::string styled = fixture("styled.xlsx");
    const std::string sheet = part(styled, "xl/worksheets/sheet1.xml").value_or("");
    const std::string_view written = "allowBlank=\"1\"";
    ASSERT_NE(sheet.find(written), std::string::npos) << sheet;
    struct Case {
        const char* attributes;
        bool allow_blank;
        bool hide_dropdown;
    };
    const Case cases[] = {
        {"allowBlank=\"1\" showDropDown=\"1\"", true, true},
        {"allowBlank=\"true\" showDropDown=\"true\"", true, true},
        {"allowBlank=\"false\" showDropDown=\"false\"", false, false},
        {"allowBlank=\"0\" showDropDown=\"0\"", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        std::string changed = sheet;
        changed.replace(changed.find(written), written.size(), c.attributes);
        auto project = xlsx_read(with_parts(styled, {{"xl/worksheets/sheet1.xml", changed}}), "/tmp/styled.xlsx");
        ASSERT_TRUE(project) << project.message();
        const std::vector<DataValidationRecord>& got = project->sheets.at(0).excel.validations;
        ASSERT_EQ(got.size(), 2u) << c.attributes;
        for (const DataValidationRecord& v : got) {
            EXPECT_EQ(v.allow_blank, c.allow_blank) << c.attributes;
            EXPECT_EQ(v.hide_dropdown, c.hide_dropdown) << c.attributes;
        }
    }
}

// A rule whose workbook shows no error alert (showErrorMessage absent or
// false, as a list offered only as suggestions is written) lets any value
// through in the spreadsheet program: it comes in as a rule that marks a
// value instead of refusing it, and a rule with the alert keeps its style.
TEST(ForeignSheet, AValidationWithoutAnErrorAlertMarksInsteadOfRefusing) {
    const std::string styled = fixture("styled.xlsx");
    const std::string sheet = part(styled, "xl/worksheets/sheet1.xml").value_or("");
    const std::string_view written = "showErrorMessage=\"1\"";
    ASSERT_NE(sheet.find(written), std::string::npos) << sheet;
    const std::optional<std::string> refuse, warning("warning"), information("information");
    struct Case {
        const char* attributes;
        std::optional<std::string> style;
    };
    const Case cases[] = {
        {"showErrorMessage=\"1\"", refuse},
        {"showErrorMessage=\"true\" errorStyle=\"stop\"", std::optional<std::string>("stop")},
        {"showErrorMessage=\"1\" errorStyle=\"warning\"", warning},
        {"", information},
        {"showErrorMessage=\"0\"", information},
        {"showErrorMessage=\"false\" errorStyle=\"stop\"", information},
        {"errorStyle=\"warning\"", warning},
        {"errorStyle=\"information\"", information},
    };
    for (const Case& c : cases) {
        std::string changed = sheet;
        changed.replace(changed.find(written), written.size(), c.attributes);
        auto project = xlsx_read(with_parts(styled, {{"xl/worksheets/sheet1.xml", changed}}), "/tmp/styled.xlsx");
        ASSERT_TRUE(project) << project.message();
        const std::vector<DataValidationRecord>& got = project->sheets.at(0).excel.validations;
        ASSERT_EQ(got.size(), 2u) << c.attributes;
        for (const DataValidationRecord& v : got) EXPECT_EQ(v.error_style, c.style) << c.attributes;
    }
}

// A validation whose formulas read another worksheet is kept by the
// spreadsheet program in the worksheet's extension list, its ranges in an
// element of their own and each formula inside an "f" element. Such a rule
// comes in as a rule written the plain way does: the list over D2:D5 and
// E7 reads Lists!$A$1:$A$3, and the number rule keeps both bounds, laid out
// with blanks between the elements as a pretty-printed file has them.
TEST(ForeignSheet, ValidationsOfTheExtensionListAreRead) {
    const std::string styled = fixture("styled.xlsx");
    std::string sheet = part(styled, "xl/worksheets/sheet1.xml").value_or("");
    const std::string ext =
        "<extLst><ext uri=\"{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}\" "
        "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">\n"
        " <x14:dataValidations count=\"2\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">\n"
        "  <x14:dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\">\n"
        "   <x14:formula1>\n    <xm:f>Lists!$A$1:$A$3</xm:f>\n   </x14:formula1>\n"
        "   <xm:sqref>D2:D5 E7</xm:sqref>\n"
        "  </x14:dataValidation>\n"
        "  <x14:dataValidation type=\"whole\" operator=\"between\" errorStyle=\"warning\">"
        "<x14:formula1><xm:f>Limits!$A$1</xm:f></x14:formula1><x14:formula2><xm:f>Limits!$A$2</xm:f></x14:formula2>"
        "<xm:sqref>F1</xm:sqref></x14:dataValidation>\n"
        " </x14:dataValidations>\n</ext></extLst>";
    const size_t end = sheet.rfind("</worksheet>");
    ASSERT_NE(end, std::string::npos);
    sheet.insert(end, ext);
    auto project = xlsx_read(with_parts(styled, {{"xl/worksheets/sheet1.xml", sheet}}), "/tmp/styled.xlsx");
    ASSERT_TRUE(project) << project.message();
    const std::vector<DataValidationRecord>& got = project->sheets.at(0).excel.validations;
    ASSERT_EQ(got.size(), 5u);
    // The two ranges of the worksheet's own rule come first, as before.
    EXPECT_EQ(got[0].range, (CellRange{0, 0, 9, 0}));
    EXPECT_EQ(got[1].range, (CellRange{0, 2, 0, 2}));
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(got[i].kind, "list") << i;
        EXPECT_EQ(got[i].formula1, std::optional<std::string>("Lists!$A$1:$A$3")) << i;
        EXPECT_EQ(got[i].formula2, std::nullopt) << i;
        EXPECT_TRUE(got[i].allow_blank) << i;
    }
    EXPECT_EQ(got[2].range, (CellRange{1, 3, 4, 3}));
    EXPECT_EQ(got[3].range, (CellRange{6, 4, 6, 4}));
    EXPECT_EQ(got[4].kind, "whole");
    EXPECT_EQ(got[4].operator_, std::optional<std::string>("between"));
    EXPECT_EQ(got[4].error_style, std::optional<std::string>("warning"));
    EXPECT_EQ(got[4].formula1, std::optional<std::string>("Limits!$A$1"));
    EXPECT_EQ(got[4].formula2, std::optional<std::string>("Limits!$A$2"));
    EXPECT_EQ(got[4].range, (CellRange{0, 5, 0, 5}));
}

// Our own sheet keeps what its metadata says, even when the entry has no
// "merges" and no "excel": the worksheet's forms are for other programs.
TEST(ForeignSheet, ASheetWithAMetadataEntryTakesNothingFromItsWorksheet) {
    ProjectSheet s;
    s.rows = {{"a", "b"}, {"c", "d"}};
    s.merges = {{0, 0, 2, 2}};
    s.excel.hyperlinks = {{0, 0, "https://example.com", std::nullopt}};
    s.excel.hidden_cols = {1};
    s.frozen_rows = 1;
    CellStyleRecord note;
    note.comment = "kept";
    note.bold = true;
    s.cell_styles = {note};
    std::string pkg = write_ok(one_sheet_project(s));
    std::string meta = part(pkg, "customXml/metadata.json").value_or("");
    ASSERT_FALSE(meta.empty());
    // Drop the "merges" and "excel" keys of the sheet's entry.
    auto document = json::parse(meta);
    ASSERT_TRUE(document);
    json::Value* sheets = document->as_object().find("sheets");
    ASSERT_TRUE(sheets && sheets->is_object());
    json::Value* entry = sheets->as_object().find("Data");
    ASSERT_TRUE(entry && entry->is_object());
    EXPECT_TRUE(entry->as_object().erase("merges"));
    EXPECT_TRUE(entry->as_object().erase("excel"));
    meta = json::to_string(*document);
    auto reader = xlsx::ZipReader::open(pkg);
    ASSERT_TRUE(reader);
    xlsx::ZipWriter out;
    for (std::size_t i = 0; i < (*reader)->entry_count(); ++i) {
        std::string name = *(*reader)->entry_name(i);
        std::string data = name == "customXml/metadata.json" ? meta : *(*reader)->read(i);
        ASSERT_TRUE(out.add(name, data, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    }
    auto edited = out.finish();
    ASSERT_TRUE(edited);
    auto project = xlsx_read(*edited, "/tmp/own.xlsx");
    ASSERT_TRUE(project) << project.message();
    const ProjectSheet& got = project->sheets.at(0);
    EXPECT_TRUE(got.merges.empty());
    EXPECT_EQ(got.excel, ExcelSheetExtras{});
    EXPECT_EQ(got.frozen_rows, 1u);
    ASSERT_EQ(got.cell_styles.size(), 1u);
    EXPECT_EQ(got.cell_styles[0].comment, std::optional<std::string>("kept"));
}

// Another program may lay one link over a range of cells: every cell of the
// range opens it. A range reaching past the sheet's cells (whole columns)
// links the cells the sheet holds, its first cell always.
TEST(ForeignSheet, ALinkOverARangeLinksEachOfItsCells) {
    ProjectSheet s;
    s.column_names = {"name", "value", "note"};
    s.rows = {{"a", "1", "x"}, {"b", "2", "y"}, {"c", "3", "z"}, {"d", "4", "w"}};
    s.excel.hyperlinks = {{0, 0, "https://example.com/a", std::string("tip")},
                          {2, 1, "#Sheet2!B7", std::nullopt},
                          {3, 0, "https://example.com/one", std::nullopt}};
    const std::string written = write_ok(one_sheet_project(s));
    std::string worksheet = part(written, "xl/worksheets/sheet1.xml").value_or("");
    // Sheet row 0 is worksheet row 2, under the header.
    for (const auto& [from, to] : {std::pair{"ref=\"A2\"", "ref=\"B3:A2\""}, {"ref=\"B4\"", "ref=\"B4:XFD1048576\""}}) {
        const size_t at = worksheet.find(from);
        ASSERT_NE(at, std::string::npos) << worksheet;
        worksheet.replace(at, std::string_view(from).size(), to);
    }
    const std::string foreign =
        with_parts(written, {{"customXml/metadata.json", std::nullopt}, {"xl/worksheets/sheet1.xml", worksheet}});
    auto project = xlsx_read(foreign, "/tmp/ranges.xlsx");
    ASSERT_TRUE(project) << project.message();
    const ProjectSheet& got = project->sheets.at(0);
    // Without our metadata the header is a row like any other: "a" is row 1.
    ASSERT_EQ(got.rows.size(), 5u);
    ASSERT_EQ(got.rows[1], s.rows[0]);
    std::vector<HyperlinkRecord> links = got.excel.hyperlinks;
    std::sort(links.begin(), links.end(), [](const HyperlinkRecord& a, const HyperlinkRecord& b) {
        return std::tie(a.row, a.col) < std::tie(b.row, b.col);
    });
    const std::optional<std::string> tip("tip"), none;
    EXPECT_EQ(links, (std::vector<HyperlinkRecord>{
                         {1, 0, "https://example.com/a", tip},
                         {1, 1, "https://example.com/a", tip},
                         {2, 0, "https://example.com/a", tip},
                         {2, 1, "https://example.com/a", tip},
                         {3, 1, "#Sheet2!B7", none},
                         {3, 2, "#Sheet2!B7", none},
                         {4, 0, "https://example.com/one", none},
                         {4, 1, "#Sheet2!B7", none},
                         {4, 2, "#Sheet2!B7", none},
                     }));
}

// A sheet entry that is no object (a damaged or hand-edited file) is named,
// and its sheet takes the formats and layout its worksheet holds instead of
// opening bare.
TEST(ForeignSheet, ASheetEntryThatIsNoObjectTakesItsWorksheetsFeatures) {
    ProjectSheet s;
    s.column_names = {"name", "value"};
    s.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    s.merges = {{1, 0, 2, 1}};
    s.excel.hyperlinks = {{0, 0, "https://example.com/", std::nullopt}};
    s.excel.hidden_cols = {1};
    s.frozen_rows = 1;
    CellStyleRecord note;
    note.row = 0;
    note.col = 1;
    note.comment = "kept";
    note.bold = true;
    note.font_size = 11.0f;
    s.cell_styles = {note};
    const std::string pkg = write_ok(one_sheet_project(s));
    for (const char* damaged : {"5", "\"Data\"", "[1, 2]", "null"}) {
        SCOPED_TRACE(damaged);
        auto document = json::parse(part(pkg, "customXml/metadata.json").value_or(""));
        ASSERT_TRUE(document);
        json::Value* sheets = document->as_object().find("sheets");
        ASSERT_TRUE(sheets && sheets->is_object());
        json::Value* entry = sheets->as_object().find("Data");
        ASSERT_TRUE(entry);
        *entry = *json::parse(damaged);
        auto project = xlsx_read(with_parts(pkg, {{"customXml/metadata.json", json::to_string(*document)}}),
                                 "/tmp/own.vantor");
        ASSERT_TRUE(project) << project.message();
        const ProjectSheet& got = project->sheets.at(0);
        EXPECT_EQ(got.column_names, s.column_names);
        EXPECT_EQ(got.rows, s.rows);
        EXPECT_EQ(got.merges, s.merges);
        EXPECT_EQ(got.excel.hyperlinks, s.excel.hyperlinks);
        EXPECT_EQ(got.excel.hidden_cols, s.excel.hidden_cols);
        EXPECT_EQ(got.frozen_rows, 1u);
        const CellStyleRecord* b = style_at(got, 0, 1);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->bold);
        EXPECT_EQ(b->comment, std::optional<std::string>("kept"));
        ASSERT_EQ(project->read_warnings.size(), 1u);
        EXPECT_EQ(project->read_warnings[0],
                  "the metadata of sheet 'Data': not an object; the sheet takes the formats and layout of its worksheet");
    }
}

TEST(ForeignSheet, ValidationsArePlacedOnEachRangeAfterTheOrigin) {
    DataValidationRecord rule;
    rule.kind = "whole";
    rule.formula1 = "1";
    std::vector<DataValidationRecord> out;
    DataOrigin origin;
    origin.row_offset = 1;
    place_validation_on_ranges(out, rule, {"A2:A10", "C5", "A1:A3", "B2:x"}, origin);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].range, (CellRange{0, 0, 8, 0}));
    EXPECT_EQ(out[1].range, (CellRange{3, 2, 3, 2}));
    EXPECT_EQ(out[1].kind, "whole");
}

// A rule's formulas are written for the first cell of its first range: the
// copy on a later range reads its relative references from its own first
// cell, and a list's source is kept as written. By hand: C5 is 3 rows and
// 2 columns from A2.
TEST(ForeignSheet, ValidationFormulasFollowEachRangesFirstCell) {
    DataValidationRecord unique;
    unique.kind = "custom";
    unique.formula1 = "COUNTIF($A$2:$A$10,A2)<=1";
    DataValidationRecord bounded;
    bounded.kind = "whole";
    bounded.formula1 = "=B$2";
    bounded.formula2 = "B2*2";
    DataValidationRecord list;
    list.kind = "list";
    list.formula1 = "Z1:Z3";
    for (const auto& [rule, first, second] :
         {std::tuple{unique, std::optional<std::string>("COUNTIF($A$2:$A$10,C5)<=1"), std::optional<std::string>()},
          std::tuple{bounded, std::optional<std::string>("=D$2"), std::optional<std::string>("D5*2")},
          std::tuple{list, std::optional<std::string>("Z1:Z3"), std::optional<std::string>()}}) {
        SCOPED_TRACE(rule.kind);
        std::vector<DataValidationRecord> out;
        place_validation_on_ranges(out, rule, {"A2:A10", "C5"}, DataOrigin{});
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].formula1, rule.formula1) << "the first range keeps the text as written";
        EXPECT_EQ(out[0].formula2, rule.formula2);
        EXPECT_EQ(out[1].formula1, first);
        EXPECT_EQ(out[1].formula2, second);
    }
}

}  // namespace
}  // namespace projectdef
namespace projectdef {
namespace {

std::string with_text_replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

const ConditionalRule* rule_starting_at_row(const ProjectSheet& s, std::uint64_t row) {
    for (const ConditionalRule& r : s.conditional_rules)
        if (r.range.row0 == row) return &r;
    return nullptr;
}

// An older workbook may hold texts that are not UTF-8 (a font name, a
// rule's text in a legacy code page): they read as empty, a format code
// whose reference does not decode stays as written, and the sheet saved as
// a project opens again with all it had.
TEST(ForeignSheet, TextsThatAreNotUtf8ReadAsEmptyAndSaveWhole) {
    const std::string styled = fixture("styled.xlsx");
    std::string styles = *part(styled, "xl/styles.xml");
    styles = with_text_replaced(styles, "Courier New", "Caf\xE9");
    styles = with_text_replaced(styles, "&quot;A&amp;B&quot;", "&quot;A&bogus;B&quot;");
    const std::string rules = fixture("rules.xlsx");
    std::string sheet = *part(rules, "xl/worksheets/sheet1.xml");
    sheet = with_text_replaced(sheet, "text=\"R&amp;D\"", "text=\"R\xE9" "D\"");
    sheet = with_text_replaced(sheet, "<formula>\"yes\"</formula>", "<formula>\"y\xE9s\"</formula>");

    auto check = [](const Project& styled_project, const Project& rules_project) {
        const ProjectSheet& s = styled_project.sheets.at(0);
        const CellStyleRecord* a5 = style_at(s, 4, 0);
        ASSERT_TRUE(a5);
        EXPECT_EQ(a5->font_family, std::optional<std::string>(""));
        EXPECT_EQ(a5->font_size, 14.0f);
        EXPECT_EQ(a5->font_color, (RgbaColor{0.0f, 0.0f, 1.0f, 1.0f}));
        bool code_kept = false;
        for (const CellStyleRecord& r : s.cell_styles)
            code_kept = code_kept || r.number_format == std::optional<std::string>("0.00 &quot;A&bogus;B&quot;");
        EXPECT_TRUE(code_kept);

        const ProjectSheet& r = rules_project.sheets.at(0);
        const ConditionalRule* contains = rule_starting_at_row(r, 22);  // B23:B24 below the header
        ASSERT_TRUE(contains);
        EXPECT_EQ(contains->condition.kind, Condition::TextContains);
        EXPECT_EQ(contains->condition.text, "");
        const ConditionalRule* equal = rule_starting_at_row(r, 4);  // A5:A6
        ASSERT_TRUE(equal);
        EXPECT_EQ(equal->condition.kind, Condition::TextEquals);
        EXPECT_EQ(equal->condition.text, "");
    };
    auto styled_project = xlsx_read(with_parts(styled, {{"xl/styles.xml", styles}}), "/tmp/styled.xlsx");
    auto rules_project = xlsx_read(with_parts(rules, {{"xl/worksheets/sheet1.xml", sheet}}), "/tmp/rules.xlsx");
    ASSERT_TRUE(styled_project) << styled_project.message();
    ASSERT_TRUE(rules_project) << rules_project.message();
    check(*styled_project, *rules_project);

    auto styled_back = xlsx_read(write_ok(*styled_project), "/tmp/styled.vantor");
    auto rules_back = xlsx_read(write_ok(*rules_project), "/tmp/rules.vantor");
    ASSERT_TRUE(styled_back) << styled_back.message();
    ASSERT_TRUE(rules_back) << rules_back.message();
    EXPECT_EQ(styled_back->read_warnings, std::vector<std::string>{});
    EXPECT_EQ(rules_back->read_warnings, std::vector<std::string>{});
    check(*styled_back, *rules_back);
    EXPECT_EQ(rules_back->sheets.at(0).conditional_rules, rules_project->sheets.at(0).conditional_rules);
}

// A comment of an older workbook in a legacy code page is kept with its bad
// bytes shown as U+FFFD: the project saved from it opens with everything
// its metadata holds, rather than with none of it.
TEST(ForeignSheet, ACommentNotInUtf8LeavesTheSavedProjectReadable) {
    const std::string styled = fixture("styled.xlsx");
    const std::string comments =
        with_text_replaced(*part(styled, "xl/comments/comment1.xml"), "<t>second</t>", "<t>s\xE9" "cond</t>");
    auto opened = xlsx_read(with_parts(styled, {{"xl/comments/comment1.xml", comments}}), "/tmp/styled.xlsx");
    ASSERT_TRUE(opened) << opened.message();
    opened->tabs.at(0).folder = "Reports";

    auto back = xlsx_read(write_ok(*opened), "/tmp/styled.vantor");
    ASSERT_TRUE(back) << back.message();
    EXPECT_EQ(back->read_warnings, std::vector<std::string>{});
    EXPECT_EQ(back->tabs.at(0).folder, "Reports");
    const CellStyleRecord* c1 = style_at(back->sheets.at(0), 0, 2);
    ASSERT_TRUE(c1 && c1->comment);
    EXPECT_EQ(*c1->comment, "first s\xEF\xBF\xBD" "cond third");
    EXPECT_EQ(back->sheets.at(0).cell_styles.size(), opened->sheets.at(0).cell_styles.size());
    EXPECT_EQ(back->sheets.at(0).merges, opened->sheets.at(0).merges);
}


// Another program keeps the part of a link's address after "#" as the
// link's location beside its relationship: the link opens the whole
// address, the part after "#" included, and is saved with it.
TEST(ForeignSheet, ALinksLocationBesideItsAddressStaysPartOfIt) {
    xlsx::Workbook book;
    xlsx::Worksheet& ws = book.add_worksheet();
    ASSERT_TRUE(ws.write_string(0, 0, "docs"));
    ASSERT_TRUE(ws.write_link(0, 0, "https://example.com/docs", std::nullopt));
    ASSERT_TRUE(ws.write_string(1, 0, "report"));
    ASSERT_TRUE(ws.write_link(1, 0, "https://example.com/report", std::string_view("the report")));
    auto saved = book.save(xlsx::ZipMethod::Store);
    ASSERT_TRUE(saved);
    std::string sheet = *part(*saved, "xl/worksheets/sheet1.xml");
    for (const auto& [ref, location] : {std::pair<std::string, std::string>{"ref=\"A1\"", " location=\"install\""},
                                        {"ref=\"A2\"", " location=\"page=2\""}}) {
        const std::size_t at = sheet.find(ref);
        ASSERT_NE(at, std::string::npos) << sheet;
        sheet.insert(at + ref.size(), location);
    }
    const std::string package = with_parts(*saved, {{"xl/worksheets/sheet1.xml", sheet}});

    auto links = [](const ProjectSheet& sheet) {
        std::vector<std::string> out;
        for (const HyperlinkRecord& h : sheet.excel.hyperlinks)
            out.push_back(fmt::format("{},{} {} {}", h.row, h.col, h.target, h.tooltip.value_or("-")));
        return out;
    };
    const std::vector<std::string> expected = {"0,0 https://example.com/docs#install -",
                                               "1,0 https://example.com/report#page=2 the report"};
    auto project = xlsx_read(package, "/tmp/links.xlsx");
    ASSERT_TRUE(project) << project.message();
    EXPECT_EQ(links(project->sheets.at(0)), expected);
    auto again = xlsx_read(write_ok(*project), "/tmp/links.vantor");
    ASSERT_TRUE(again) << again.message();
    EXPECT_EQ(links(again->sheets.at(0)), expected);
}

}  // namespace
}  // namespace projectdef
