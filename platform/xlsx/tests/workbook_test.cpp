/*
 * Drives a workbook from its first worksheet to the saved archive and checks the XML that comes
 * out. Most tests follow one path: fill sheets through a Workbook, save it to bytes in memory,
 * pull one part out of the package, and search it for an exact fragment. A failed search prints
 * the part in many places, so a change in attribute order or spacing shows up directly. The
 * refusal tests instead compare the error's wording or kind, which makes the message texts part of
 * the contract.
 */
#include "platform/xlsx/workbook.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xlsx/zip_archive.h"

namespace xlsx {
namespace {

// Unpacks one named part of a saved package. A name that is not in the archive gives a negative
// index, which records a failure and returns an empty string, so the caller's searches fail too
// instead of reading a wrong entry.
std::string part(const std::string& package, const std::string& name) {
    auto reader = ZipReader::open(package);
    EXPECT_TRUE(reader);
    long at = (*reader)->find(name);
    EXPECT_GE(at, 0) << name;
    if (at < 0) return {};
    return *(*reader)->read(static_cast<std::size_t>(at));
}

// A failed save records the error text and yields an empty string, so the test goes on and fails
// again when it opens the package.
std::string saved(Workbook& book) {
    auto bytes = book.save();
    EXPECT_TRUE(bytes) << (bytes ? "" : xlsx_error_text(bytes.error()));
    return bytes ? *bytes : std::string();
}

// Cells are written out of order on purpose: row 1 comes before row 0, yet the XML must list rows
// and columns in ascending order.
TEST(Workbook, WritesTypedCellsInRowOrder) {
    Workbook book;
    Worksheet& sheet = book.add_worksheet();
    ASSERT_TRUE(book.set_name(sheet, "Data & more"));
    ASSERT_TRUE(sheet.write_string(1, 1, "later"));
    ASSERT_TRUE(sheet.write_number(0, 0, 42.5));
    ASSERT_TRUE(sheet.write_boolean(0, 1, true));
    ASSERT_TRUE(sheet.write_string(0, 2, " padded "));
    // "later" keeps index 0 in the shared string table although its cell is overwritten. That is
    // why " padded " is expected as index 1 and "replaced" as index 2.
    ASSERT_TRUE(sheet.write_string(1, 1, "replaced"));  // the later write wins
    ASSERT_TRUE(sheet.write_string(2, 0, ""));          // nothing without a format
    std::string pkg = saved(book);
    std::string xml = part(pkg, "xl/worksheets/sheet1.xml");
    // The empty string at row 2 leaves no cell behind, so the used range ends at row 2 of the
    // sheet, C2, and not at row 3.
    EXPECT_NE(xml.find("<dimension ref=\"A1:C2\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<row r=\"1\"><c r=\"A1\"><v>42.5</v></c><c r=\"B1\" t=\"b\"><v>1</v></c>"
                       "<c r=\"C1\" t=\"s\"><v>1</v></c></row><row r=\"2\"><c r=\"B2\" t=\"s\"><v>2</v></c>"
                       "</row>"),
              std::string::npos)
        << xml;
    std::string sst = part(pkg, "xl/sharedStrings.xml");
    EXPECT_NE(sst.find("<si><t xml:space=\"preserve\"> padded </t></si>"), std::string::npos) << sst;
    std::string wb = part(pkg, "xl/workbook.xml");
    EXPECT_NE(wb.find("<sheet name=\"Data &amp; more\" sheetId=\"1\" r:id=\"rId1\"/>"), std::string::npos)
        << wb;
}

// The type attribute of a formula cell follows from the text of its cached result: a number has no
// t, TRUE becomes t="b" with value 1, an error code t="e", other text t="str" with escaping.
// Without a cached result there is no v element.
TEST(Workbook, FormulasCarryTheirCachedResultType) {
    Workbook book;
    Worksheet& s = book.add_worksheet();
    struct Case {
        std::optional<std::string> cached;
        std::string cell;
    } cases[] = {
        {"84", "<c r=\"A1\"><f>A1*2</f><v>84</v></c>"},
        {"TRUE", "<c r=\"A2\" t=\"b\"><f>A1*2</f><v>1</v></c>"},
        {"#DIV/0!", "<c r=\"A3\" t=\"e\"><f>A1*2</f><v>#DIV/0!</v></c>"},
        {"a<b", "<c r=\"A4\" t=\"str\"><f>A1*2</f><v>a&lt;b</v></c>"},
        {std::nullopt, "<c r=\"A5\"><f>A1*2</f></c>"},
    };
    // Case i is written to row i, so the r attribute in the expected text (A1 to A5) depends on
    // the position in the table. A new case belongs at the end or shifts the names after it.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Formula f = Formula::unchanged("A1*2");
        f.cached = cases[i].cached;
        ASSERT_TRUE(s.write_formula(i, 0, f));
    }
    std::string xml = part(saved(book), "xl/worksheets/sheet1.xml");
    for (const Case& c : cases) EXPECT_NE(xml.find(c.cell), std::string::npos) << c.cell << "\n" << xml;
}

// Both sides of each limit are tested. Rows and columns count from zero, so kMaxRow and kMaxCol
// are themselves still accepted and the first refused value is one more.
TEST(Workbook, RefusesCellsBeyondTheLimitsAndLongStrings) {
    Workbook book;
    Worksheet& s = book.add_worksheet();
    EXPECT_TRUE(s.write_number(kMaxRow, kMaxCol, 1));
    auto row = s.write_number(kMaxRow + 1, 0, 1);
    // This must be an ASSERT, since the next line reads the error, which exists only when the
    // write was refused.
    ASSERT_FALSE(row);
    EXPECT_EQ(xlsx_error_text(row.error()), "Row or column exceeds the allowed limits (1,048,576 x 16,384).");
    EXPECT_FALSE(s.write_boolean(0, kMaxCol + 1, true));
    EXPECT_FALSE(s.write_blank(kMaxRow + 1, 0, 0));
    EXPECT_TRUE(s.write_string(0, 0, std::string(32767, 'a')));
    auto longer = s.write_string(0, 0, std::string(32768, 'a'));
    ASSERT_FALSE(longer);
    EXPECT_EQ(xlsx_error_text(longer.error()), "String exceeds the limit of 32,767 characters.");
    // Characters, not bytes: 32,767 two-byte characters fit.
    std::string wide;
    // Each round adds one character of two bytes, giving 65,534 bytes but 32,767 characters. A
    // limit that counted bytes would refuse this string.
    for (int i = 0; i < 32767; ++i) wide += "\xC3\xA9";
    EXPECT_TRUE(s.write_string(1, 0, wide));
}

// Sheet b is the one renamed in each refused case, and a holds "Sales", so "SALES" shows that
// names clash regardless of ASCII case.
TEST(Workbook, ValidatesWorksheetNames) {
    Workbook book;
    Worksheet& a = book.add_worksheet();
    Worksheet& b = book.add_worksheet();
    ASSERT_TRUE(book.set_name(a, "Sales"));
    struct Case {
        std::string name;
        std::string message;
    } cases[] = {
        {"", "Worksheet name '' cannot be blank."},
        {std::string(32, 'x'), "Worksheet name '" + std::string(32, 'x') + "' exceeds the limit of 31 characters."},
        {"SALES", "Worksheet name 'SALES' has already been used in this workbook."},
        {"a/b", "Worksheet name 'a/b' cannot contain invalid characters: '[ ] : * ? / \\'."},
        {"'q", "Worksheet name ''q' cannot start or end with an apostrophe."},
    };
    for (const Case& c : cases) {
        auto r = book.set_name(b, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(xlsx_error_text(r.error()), c.message);
    }
    // Exactly 31 characters is still accepted; the table above refuses 32.
    EXPECT_TRUE(book.set_name(b, std::string(31, 'x')));
}

// Equal formats must get the same id, because cells refer to a format by that id. The default
// format is id 0, and formats that differ in one property still share the fonts they have in
// common.
TEST(Workbook, StoresEqualFormatsOnceAndSharesTheirParts) {
    Workbook book;
    Format bold;
    bold.bold = true;
    Format bold_again = bold;
    FormatId a = book.add_format(bold);
    EXPECT_EQ(book.add_format(bold_again), a);
    EXPECT_EQ(book.add_format(Format{}), 0u);
    Format dated = bold;
    dated.number_format_id = 14;
    // Deriving a format from the bold one by number format id has to land on the same entry as
    // adding the finished format directly, whichever is done first.
    FormatId d = book.with_number_format_id(a, 14);
    EXPECT_EQ(book.add_format(dated), d);
    Format custom;
    custom.number_format = "dd.mm.yyyy";
    custom.font_size = 10.100000381469727;
    custom.fill_color = 0xFF8000;
    custom.border_top = {BorderStyle::Thin, 0};
    FormatId c = book.add_format(custom);
    Worksheet& s = book.add_worksheet();
    ASSERT_TRUE(s.write_blank(0, 0, c));
    std::string styles = part(saved(book), "xl/styles.xml");
    // The custom format code gets id 164 here, while the built-in id 14 used above needs no numFmt
    // element.
    EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"), std::string::npos) << styles;
    EXPECT_NE(styles.find("<sz val=\"10.100000381469727\"/>"), std::string::npos);
    // Colours are given as 0xRRGGBB and written with a leading FF for full opacity, so 0xFF8000
    // becomes FFFF8000.
    EXPECT_NE(styles.find("<fgColor rgb=\"FFFF8000\"/>"), std::string::npos);
    EXPECT_NE(styles.find("<top style=\"thin\"><color rgb=\"FF000000\"/></top>"), std::string::npos);
    // Four entries: the default, bold, bold with number format 14, and the custom one. The
    // repeated additions do not count.
    EXPECT_NE(styles.find("<cellXfs count=\"4\">"), std::string::npos);
    // The bold font is stored once for the plain and the dated format.
    EXPECT_NE(styles.find("<fonts count=\"3\">"), std::string::npos) << styles;
}

// With sheet 0 hidden, the first visible sheet is index 1. The workbook's activeTab and the
// sheet's tabSelected have to agree on it.
TEST(Workbook, HiddenSheetsAreNeitherSelectedNorActive) {
    Workbook book;
    Worksheet& first = book.add_worksheet();
    book.add_worksheet();
    first.hide();
    std::string pkg = saved(book);
    std::string wb = part(pkg, "xl/workbook.xml");
    EXPECT_NE(wb.find("<workbookView activeTab=\"1\"/>"), std::string::npos) << wb;
    EXPECT_NE(wb.find("<sheet name=\"Sheet1\" sheetId=\"1\" state=\"hidden\" r:id=\"rId1\"/>"),
              std::string::npos);
    EXPECT_EQ(part(pkg, "xl/worksheets/sheet1.xml").find("tabSelected"), std::string::npos);
    EXPECT_NE(part(pkg, "xl/worksheets/sheet2.xml").find("tabSelected=\"1\""), std::string::npos);
}

// A name without a scope belongs to the whole workbook; "Sheet!Name" is tied to that sheet through
// its zero-based index. One leading "=" is dropped from the formula.
TEST(Workbook, DefinesNamesWithAndWithoutSheetScope) {
    Workbook book;
    Worksheet& s = book.add_worksheet();
    ASSERT_TRUE(book.set_name(s, "My Sheet"));
    EXPECT_TRUE(book.define_name("Rate", "=0.05"));
    EXPECT_TRUE(book.define_name("'My Sheet'!Local", "='My Sheet'!$A$1"));
    EXPECT_TRUE(book.define_name("_x\xC3\xA9", "1"));
    EXPECT_TRUE(book.define_name("\xC3\xA9t\xC3\xA9", "1"));
    // "My Sheet!" finds its sheet but has nothing after the "!", so it is refused as a bad
    // parameter and not as an unknown sheet. The others fail on their first character, on a
    // forbidden character, or because they are empty.
    for (const char* bad : {"1abc", "has space", "a,b", "a/b", "", "My Sheet!", "a'b"}) {
        auto r = book.define_name(bad, "1");
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().kind, XlsxErrorKind::Parameter) << bad;
    }
    auto unknown = book.define_name("Other!x", "1");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(xlsx_error_text(unknown.error()), "Unknown Worksheet name or index 'Other'.");
    std::string wb = part(saved(book), "xl/workbook.xml");
    // The fragment stops before the closing definedNames tag because the two names with accented
    // letters follow. Names appear in the order they were defined, and the refused ones left
    // nothing behind.
    EXPECT_NE(wb.find("<definedNames><definedName name=\"Rate\">0.05</definedName>"
                      "<definedName name=\"Local\" localSheetId=\"0\">'My Sheet'!$A$1</definedName>"),
              std::string::npos)
        << wb;
}

TEST(XlsxErrorText, NamesNoOtherProgram) {
    // Walks the numeric values from 0 up to Io, so a kind declared after Io would not be visited.
    // The search is case-sensitive, so "exceeds" in a message does not match.
    for (int k = 0; k <= static_cast<int>(XlsxErrorKind::Io); ++k) {
        std::string text = xlsx_error_text({static_cast<XlsxErrorKind>(k), "d", "e"});
        EXPECT_EQ(text.find("Exc"), std::string::npos) << text;
    }
    EXPECT_EQ(xlsx_error_text({XlsxErrorKind::MergeSingleCell, {}, {}}), "A merge range cannot be a single cell.");
    EXPECT_EQ(xlsx_error_text({XlsxErrorKind::MergeOverlap, "A1:B2", "B2:C3"}),
              "Merge range A1:B2 overlaps with previous merge range B2:C3.");
    EXPECT_EQ(xlsx_error_text({XlsxErrorKind::UrlLength, {}, {}}), "URL string exceeds the limit of 2083 characters.");
}

}  // namespace
}  // namespace xlsx
