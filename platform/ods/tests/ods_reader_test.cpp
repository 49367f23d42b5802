#include "platform/ods/ods_reader.h"

#include <gtest/gtest.h>

namespace {

std::string package(const std::string& tables, bool encrypted = false) {
    xlsx::ZipWriter zip;
    EXPECT_TRUE(zip.add("mimetype", std::string(ods::kMimeType), xlsx::ZipMethod::Store, {}).ok());
    std::string manifest = "<manifest:manifest xmlns:manifest=\"m\"><manifest:file-entry manifest:full-path=\"content.xml\">";
    if (encrypted) manifest += "<manifest:encryption-data manifest:checksum=\"x\"/>";
    manifest += "</manifest:file-entry></manifest:manifest>";
    EXPECT_TRUE(zip.add("META-INF/manifest.xml", manifest, xlsx::ZipMethod::Deflate, {}).ok());
    const std::string content =
        "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\" xmlns:style=\"s\">"
        "<office:automatic-styles><style:style style:name=\"ta2\" style:family=\"table\">"
        "<style:table-properties table:display=\"false\"/></style:style></office:automatic-styles>"
        "<office:body><office:spreadsheet><table:calculation-settings><table:null-date table:date-value=\"1904-1-1\"/>"
        "</table:calculation-settings>" +
        tables +
        "<table:named-expressions><table:named-range table:name=\"R\" "
        "table:cell-range-address=\"$'My Sheet'.$A$1:.$B$2\"/></table:named-expressions>"
        "</office:spreadsheet></office:body></office:document-content>";
    EXPECT_TRUE(zip.add("content.xml", content, xlsx::ZipMethod::Deflate, {}).ok());
    auto bytes = zip.finish();
    EXPECT_TRUE(bytes.ok());
    return *bytes;
}

platform::Result<std::unique_ptr<ods::OdsReader>> open(const std::string& bytes) {
    auto zip = xlsx::ZipReader::open(bytes);
    if (!zip) return zip.error();
    EXPECT_TRUE(ods::is_ods_package(**zip));
    return ods::OdsReader::open(std::move(*zip));
}

TEST(OdsReader, ReadsTablesRepeatsAndValues) {
    const std::string tables =
        "<table:table table:name=\"A\"><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1.5\" table:number-columns-repeated=\"2\"><text:p>1.5</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"2\"/>b</text:p><text:p>c</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"date\" office:date-value=\"1904-01-02T12:00:00\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT06H00M00S\"/>"
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=#N/A\" office:value-type=\"string\" office:string-value=\"#N/A\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "</table:table><table:table table:name=\"My Sheet\" table:style-name=\"ta2\"/>";
    auto book = open(package(tables));
    ASSERT_TRUE(book.ok()) << book.message();
    const auto& b = **book;
    EXPECT_TRUE(b.date1904());
    ASSERT_EQ(b.sheets().size(), 2u);
    EXPECT_TRUE(b.sheets()[0].visible);
    EXPECT_FALSE(b.sheets()[1].visible);
    ASSERT_EQ(b.defined_names().size(), 1u);
    EXPECT_EQ(b.defined_names()[0].second, "'My Sheet'!$A$1:$B$2");
    auto cells = b.read_cells(0);
    ASSERT_TRUE(cells.ok()) << cells.message();
    ASSERT_EQ(cells->size(), 3u + 2 * 5);
    EXPECT_EQ((*cells)[0].row, 2u);
    EXPECT_EQ((*cells)[0].col, 2u);
    EXPECT_EQ((*cells)[1].col, 3u);
    EXPECT_EQ((*cells)[2].value.text, "a  b\nc");
    const auto& date = (*cells)[3];
    EXPECT_EQ(date.row, 3u);
    EXPECT_EQ(date.value.number, 1.5);
    EXPECT_EQ(b.number_format(date.style).id, 14u);
    EXPECT_EQ((*cells)[4].value.number, 0.25);
    EXPECT_EQ((*cells)[5].value.kind, xlsx::ReadValue::Kind::Error);
    EXPECT_TRUE((*cells)[5].formula_kept_as_value);
    EXPECT_EQ((*cells)[6].value.text, "#N/A");
    EXPECT_FALSE((*cells)[6].formula_kept_as_value);  // an error literal, not a formula
    EXPECT_TRUE((*cells)[7].value.boolean);
    EXPECT_EQ((*cells)[8].row, 4u);
    auto empty = b.read_cells(1);
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

TEST(OdsReader, RefusesHostileRepeatsAndEncryption) {
    struct Case {
        const char* what;
        std::string row;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"columns repeated 2^31", "<table:table-row><table:table-cell table:number-columns-repeated=\"2147483648\" office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>",
         "read_sheet: 'A': cells past the grid in row 1"},
        {"rows repeated 2^31", "<table:table-row table:number-rows-repeated=\"2147483648\"><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
         "read_sheet: 'A': rows past the grid after row 1"},
        {"a repeat past 64 bits", "<table:table-row><table:table-cell table:number-columns-repeated=\"99999999999999999999\"/></table:table-row>",
         "read_sheet: 'A': bad cell repeat"},
        {"a bad number", "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"x\"/></table:table-row>",
         "read_sheet: 'A': bad number in row 1"},
    };
    for (const Case& c : cases) {
        auto book = open(package("<table:table table:name=\"A\">" + c.row + "</table:table>"));
        ASSERT_TRUE(book.ok()) << c.what;
        auto cells = (*book)->read_cells(0);
        ASSERT_FALSE(cells.ok()) << c.what;
        EXPECT_EQ(cells.message(), c.message) << c.what;
    }
    auto encrypted = open(package("", true));
    ASSERT_FALSE(encrypted.ok());
    EXPECT_EQ(encrypted.message(), "password-protected .ods workbooks are not supported");
}

TEST(OdsReader, ReferencesOfTheFormat) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$Sheet1.$A$1", "Sheet1!$A$1"},
        {"$'Data'.$B$2:.$B$5", "Data!$B$2:$B$5"},
        {"$'My Sheet'.A1:$'My Sheet'.B2", "'My Sheet'!A1:B2"},
        {"A1", "A1"},
    };
    for (const auto& [address, reference] : cases) EXPECT_EQ(ods::range_address_reference(address), reference) << address;
    EXPECT_EQ(ods::expression_text("of:=[.A1]+SUM([$S.A1:.B2])&\"[x]\""), "A1+SUM(S!A1:B2)&\"[x]\"");
}

}  // namespace
