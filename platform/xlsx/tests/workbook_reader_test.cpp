/*
 * Builds small xlsx packages in memory, opens them with WorkbookReader and checks the sheets,
 * cells, formats and errors that come back. One test writes its workbook with the Workbook class
 * and reads it back; the others zip hand-written XML parts through package(), mostly with the
 * shared relationships and workbook text below. Opening takes in the workbook part and its
 * relationships, while a sheet's faults show only when its cells are read, so the tests check the
 * two steps separately. Errors are compared with their operation's prefix: read_workbook for
 * opening, read_sheet for cells.
 */
#include "platform/xlsx/workbook_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xlsx/workbook.h"

namespace xlsx {
namespace {

// Zips the given names and contents in order. It checks with EXPECT, as a function that returns a
// value can't use ASSERT, and gives an empty string if the package can't be finished.
std::string package(const std::vector<std::pair<std::string, std::string>>& parts) {
    ZipWriter writer;
    for (const auto& [name, data] : parts) EXPECT_TRUE(writer.add(name, data, ZipMethod::Deflate, DosTime{}));
    auto bytes = writer.finish();
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
}

// rId1 leads to the sheet part at xl/worksheets/sheet1.xml. rId2 climbs two levels from xl, which
// is one more than there is, so it points outside the package.
const char* kRels =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"../../outside.xml\"/></Relationships>";

// The text in pr goes into the workbookPr tag as it stands, so it must be whole attributes such as
// date1904="true". The ids rId1 and rId2 must match those in kRels.
std::string workbook_xml(std::string_view pr = "") {
    return "<workbook xmlns:r=\"r\"><workbookPr " + std::string(pr) +
           "/><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
           "<sheet name=\"Escape\" sheetId=\"2\" state=\"veryHidden\" r:id=\"rId2\"/></sheets></workbook>";
}

// std::to_string writes a double with six decimals, so 2.5 becomes "n:2.500000" in the expected
// texts.
std::string text_of(const ReadCell& c) {
    switch (c.value.kind) {
        case ReadValue::Kind::Empty: return "empty";
        case ReadValue::Kind::Number: return "n:" + std::to_string(c.value.number);
        case ReadValue::Kind::Text: return "s:" + c.value.text;
        case ReadValue::Kind::Bool: return c.value.boolean ? "b:1" : "b:0";
        case ReadValue::Kind::Error: return "e:" + c.value.text;
    }
    return {};
}

TEST(WorkbookReader, ReadsWhatTheWriterWrote) {
    Workbook book;
    Worksheet& a = book.add_worksheet();
    ASSERT_TRUE(book.set_name(a, "Data & more"));
    ASSERT_TRUE(a.write_string(0, 0, "name"));
    // The text _x0041_ is how the format spells an escaped A, and \x01 is not allowed in XML as it
    // is. Both must come back unchanged, so the writer has to escape what the reader would
    // otherwise decode.
    ASSERT_TRUE(a.write_string(0, 2, "tab\tand _x0041_ and \x01"));
    ASSERT_TRUE(a.write_number(1, 0, 2.5));
    ASSERT_TRUE(a.write_boolean(1, 1, true));
    ASSERT_TRUE(a.write_formula(2, 3, Formula{"SUM(A2:A2)*2", "5"}));
    // A formula without a stored result, far from the other cells. It must come back with its
    // text, an empty value and its exact position.
    ASSERT_TRUE(a.write_formula(69999, 299, Formula{"\"\"", std::nullopt}));
    Worksheet& b = book.add_worksheet();
    b.hide();
    ASSERT_TRUE(b.write_string(4, 2, "name"));
    ASSERT_TRUE(book.define_name("Region", "'Data & more'!$A$1:$A$2"));
    auto bytes = book.save();
    ASSERT_TRUE(bytes);

    auto read = WorkbookReader::open(*bytes);
    ASSERT_TRUE(read) << read.message();
    const auto& sheets = (*read)->sheets();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].name, "Data & more");
    EXPECT_TRUE(sheets[0].visible);
    // This sheet was given no name, so it carries the default one for the second sheet.
    EXPECT_EQ(sheets[1].name, "Sheet2");
    EXPECT_FALSE(sheets[1].visible);
    EXPECT_FALSE((*read)->date1904());
    ASSERT_EQ((*read)->defined_names().size(), 1u);
    EXPECT_EQ((*read)->defined_names()[0].first, "Region");
    EXPECT_EQ((*read)->defined_names()[0].second, "'Data & more'!$A$1:$A$2");

    auto cells = (*read)->read_cells(0);
    ASSERT_TRUE(cells) << cells.message();
    std::vector<std::string> got;
    for (const ReadCell& c : *cells)
        got.push_back(std::to_string(c.row) + "," + std::to_string(c.col) + " " + text_of(c) + " " + c.formula);
    // The cells come row by row and then by column. The formula's result "5" returns as a number,
    // and cells that were not written don't appear.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "0,0 s:name ", "0,2 s:tab\tand _x0041_ and \x01 ", "1,0 n:2.500000 ", "1,1 b:1 ",
                       "2,3 n:5.000000 SUM(A2:A2)*2", "69999,299 empty \"\""}));
    auto second = (*read)->read_cells(1);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].row, 4u);
    EXPECT_EQ((*second)[0].col, 2u);
}

TEST(WorkbookReader, ReadsForeignCellKindsAndSharedFormulas) {
    std::string sheet =
        "<worksheet><sheetData><row r=\"1\">"
        "<c r=\"A1\" t=\"inlineStr\"><is><r><t>ab</t></r><r><t>c</t></r><rPh><t>x</t></rPh></is></c>"
        "<c t=\"e\"><v>#DIV/0!</v></c>"          // no reference: the next column, B1
        "<c r=\"C1\" t=\"str\"><f>\"q\"&amp;\"r\"</f><v>qr</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" ref=\"A3:A5\" si=\"0\">B3*2</f><v>4</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>"
        "<row><c s=\"1\"><v>45351</v></c></row>"  // no reference: row 5, column A
        "</sheetData></worksheet>";
    // The three cell formats are reached by position: style 1 leads to format 164, whose code is
    // given here, and style 2 to format 14, which has no code in this part.
    std::string styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    auto bytes = package({{"xl/workbook.xml", workbook_xml("date1904=\"true\"")},
                          {"xl/_rels/workbook.xml.rels", kRels},
                          {"xl/styles.xml", styles},
                          {"xl/worksheets/sheet1.xml", sheet}});
    auto read = WorkbookReader::open(bytes);
    ASSERT_TRUE(read) << read.message();
    EXPECT_TRUE((*read)->date1904());
    // A relationship that climbs out of the package names no part: no cells.
    EXPECT_EQ((*read)->sheets()[1].part, "");
    auto escaped = (*read)->read_cells(1);
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(escaped->empty());

    auto cells = (*read)->read_cells(0);
    ASSERT_TRUE(cells) << cells.message();
    ASSERT_EQ(cells->size(), 6u);
    EXPECT_EQ(text_of((*cells)[0]), "s:abc");
    EXPECT_EQ((*cells)[1].col, 1u);
    EXPECT_EQ(text_of((*cells)[1]), "e:#DIV/0!");
    EXPECT_EQ((*cells)[2].formula, "\"q\"&\"r\"");
    EXPECT_EQ(text_of((*cells)[2]), "s:qr");
    EXPECT_EQ((*cells)[3].formula, "B3*2");
    EXPECT_FALSE((*cells)[3].shared_from);
    EXPECT_EQ((*cells)[4].formula, "B3*2");
    ASSERT_TRUE((*cells)[4].shared_from);
    // The follower in A4 names A3, the cell that holds the text, as row 2, column 0.
    EXPECT_EQ(*(*cells)[4].shared_from, (std::pair<std::uint32_t, std::uint32_t>{2, 0}));
    EXPECT_EQ((*cells)[5].row, 4u);
    // The last cell has style 1, the second cell format, which leads to number format 164 and its
    // code.
    NumberFormatRef fmt = (*read)->number_format((*cells)[5].style);
    EXPECT_EQ(fmt.id, 164u);
    EXPECT_EQ(fmt.code, "yyyy-mm-dd");
    EXPECT_EQ((*read)->number_format(2).id, 14u);
    // Only three cell formats exist. A style past them gives format 0 and not an error.
    EXPECT_EQ((*read)->number_format(99).id, 0u);
}

TEST(WorkbookReader, RefusesMalformedPackagesWithTheOperationsName) {
    auto not_zip = WorkbookReader::open("plain text");
    ASSERT_FALSE(not_zip);
    EXPECT_TRUE(not_zip.message().starts_with("read_workbook: ")) << not_zip.message();

    auto no_book = WorkbookReader::open(package({{"a.txt", "x"}}));
    ASSERT_FALSE(no_book);
    EXPECT_EQ(no_book.message(), "read_workbook: the package has no workbook part");

    auto doctype = WorkbookReader::open(package({{"xl/workbook.xml", "<!DOCTYPE workbook><workbook/>"}}));
    ASSERT_FALSE(doctype);
    EXPECT_EQ(doctype.message(),
              "read_workbook: workbook part: xml: document type declarations are not accepted at byte 0");

    // Wraps a sheet's text in an otherwise good package, so that opening succeeds and only the
    // reading of the cells can fail. There is no shared strings part in it, which makes even index
    // 0 a bad one.
    auto with_sheet = [&](std::string sheet) {
        return package({{"xl/workbook.xml", workbook_xml()},
                        {"xl/_rels/workbook.xml.rels", kRels},
                        {"xl/worksheets/sheet1.xml", std::move(sheet)}});
    };
    // Each sheet breaks one rule. Rows count from 1, so 0 is refused, and XFE is column 16385, one
    // past the last column XFD.
    struct Case {
        std::string sheet;
        std::string want;
    } cases[] = {
        {"<worksheet><sheetData><row r=\"0\"/></sheetData></worksheet>", "read_sheet: 'One': bad row number '0'"},
        {"<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>",
         "read_sheet: 'One': bad cell reference 'XFE1'"},
        {"<worksheet><sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>",
         "read_sheet: 'One': bad shared string index '0'"},
        {"<worksheet><sheetData><row><c><v>1x</v></c></row></sheetData></worksheet>",
         "read_sheet: 'One': bad number '1x'"},
    };
    for (const Case& c : cases) {
        const std::string bytes = with_sheet(c.sheet);
        auto read = WorkbookReader::open(bytes);
        ASSERT_TRUE(read) << read.message();
        auto cells = (*read)->read_cells(0);
        ASSERT_FALSE(cells) << c.sheet;
        EXPECT_EQ(cells.message(), c.want);
    }
}

TEST(WorkbookReader, BoundsWhatOnePartMayInflate) {
    // A megabyte of repeated rows deflates to a few kilobytes.
    std::string sheet = "<worksheet><sheetData>";
    while (sheet.size() < (1u << 20)) sheet += "<row><c><v>1</v></c></row>";
    // A row takes 26 bytes, so a megabyte holds about 40,000 rows of one cell each, far over the
    // 1000 cells allowed below.
    sheet += "</sheetData></worksheet>";
    auto bytes = package({{"xl/workbook.xml", workbook_xml()},
                          {"xl/_rels/workbook.xml.rels", kRels},
                          {"xl/worksheets/sheet1.xml", sheet}});
    // Shows that the package itself is smaller than the limit of 100000 bytes, so the limit can
    // only be met by counting the bytes that come out of the inflating.
    ASSERT_LT(bytes.size(), 64u * 1024);
    auto read = WorkbookReader::open(bytes, ReadLimits{.max_part_bytes = 100000, .max_cells = 1000});
    ASSERT_TRUE(read) << read.message();
    auto cells = (*read)->read_cells(0);
    ASSERT_FALSE(cells);
    EXPECT_EQ(cells.message(), "read_sheet: zip: entry 'xl/worksheets/sheet1.xml' is larger than 100000 bytes");

    // With 2 MiB allowed the whole sheet fits, and the same package now runs into the cell limit
    // instead.
    auto many = WorkbookReader::open(bytes, ReadLimits{.max_part_bytes = 2u << 20, .max_cells = 1000});
    ASSERT_TRUE(many);
    auto counted = (*many)->read_cells(0);
    ASSERT_FALSE(counted);
    EXPECT_EQ(counted.message(), "read_sheet: 'One': too many cells");
}

// A target is taken from the folder of the part that names it: ../comments1.xml in
// xl/worksheets/sheet1.xml gives xl/comments1.xml. A leading slash starts at the package's root,
// as an empty source does. Climbing above the root, a drive path, a web address and an empty
// target all give no part.
TEST(WorkbookReader, ResolvesRelationshipTargetsInsideThePackage) {
    struct Case {
        std::string_view source, target;
        std::optional<std::string> want;
    } cases[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/s.xml", "xl/worksheets/s.xml"},
        {"xl/worksheets/sheet1.xml", "../comments1.xml", "xl/comments1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "../../etc/passwd", std::nullopt},
        {"xl/workbook.xml", "/../x.xml", std::nullopt},
        {"xl/workbook.xml", "C:\\x.xml", std::nullopt},
        {"xl/workbook.xml", "http://example.com/x", std::nullopt},
        {"xl/workbook.xml", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_part_target(c.source, c.target), c.want) << c.target;
    // Decoding goes once from left to right: _x0041_ becomes A, and _x005F_ becomes an underscore
    // that is not read again, so the x0042_ after it stays as text. ZZZZ is not hexadecimal and is
    // left alone.
    EXPECT_EQ(decode_escaped_text("a_x0041__x005F_x0042_b_xZZZZ_"), "aA_x0042_b_xZZZZ_");
}

}  // namespace
}  // namespace xlsx
