/*
 * Builds tiny xlsb packages byte by byte and checks what the reader makes of them. The small
 * encoders at the top write integers, strings and doubles as the format stores them, and the
 * package builder wraps one worksheet's records in a fixed workbook with a single hidden sheet.
 * Each test passes its records through that builder and then through one helper that opens the
 * book and returns its cells or the error.
 */
#include "platform/xlsb/xlsb_reader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writes seven bits a byte, lowest first, with the high bit set while more follow: 153 becomes
// 0x99 0x01, and 1000 becomes 0xE8 0x07. The do loop makes zero one byte instead of none.
std::string varint(std::uint32_t v) {
    std::string out;
    do {
        unsigned char b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out += static_cast<char>(b);
    } while (v);
    return out;
}
// The size field is taken from the data, so a record built here is well formed; a test of a wrong
// size has to write its header by hand.
std::string rec(std::uint32_t type, const std::string& data) { return varint(type) + varint(static_cast<std::uint32_t>(data.size())) + data; }
std::string xlsb_reader_le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string xlsb_reader_le32(std::uint32_t v) { return xlsb_reader_le16(static_cast<std::uint16_t>(v)) + xlsb_reader_le16(static_cast<std::uint16_t>(v >> 16)); }
std::string wide(std::string_view ascii) {
    std::string out = xlsb_reader_le32(static_cast<std::uint32_t>(ascii.size()));
    for (char c : ascii) out += xlsb_reader_le16(static_cast<unsigned char>(c));
    return out;
}
// Takes the bytes as they lie in memory, which is the file's order on a little-endian host.
std::string real(double v) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &v, 8);
    return out;
}

std::string xlsb_reader_package(const std::string& sheet, const std::string& workbook_extra = "") {
    xlsx::ZipWriter zip;
    // The first field's lowest bit turns the 1904 flag on. In the sheet record the leading 1 is
    // the state, and a state other than 0 reads as not visible.
    const std::string workbook = rec(153, xlsb_reader_le32(1) + xlsb_reader_le32(0)) + rec(156, xlsb_reader_le32(1) + xlsb_reader_le32(1) + wide("rId1") + wide("Hidden")) +
                                 workbook_extra;
    EXPECT_TRUE(zip.add("xl/workbook.bin", workbook, xlsx::ZipMethod::Deflate, {}).ok());
    EXPECT_TRUE(zip.add("xl/_rels/workbook.bin.rels",
                        "<Relationships><Relationship Id=\"rId1\" Type=\"http://x/worksheet\" "
                        "Target=\"worksheets/sheet1.bin\"/></Relationships>",
                        xlsx::ZipMethod::Deflate, {})
                    .ok());
    EXPECT_TRUE(zip.add("xl/worksheets/sheet1.bin", sheet, xlsx::ZipMethod::Deflate, {}).ok());
    auto bytes = zip.finish();
    EXPECT_TRUE(bytes.ok());
    return *bytes;
}

// The checks on the date flag and the sheet run even for the cases whose cells must fail, because
// the workbook opens before any sheet record is looked at.
platform::Result<std::vector<xlsx::ReadCell>> read(const std::string& bytes) {
    auto zip = xlsx::ZipReader::open(bytes);
    if (!zip) return zip.error();
    auto book = xlsb::XlsbReader::open(std::move(*zip));
    if (!book) return book.error();
    EXPECT_TRUE((*book)->date1904());
    EXPECT_EQ((*book)->sheets().at(0).name, "Hidden");
    EXPECT_FALSE((*book)->sheets().at(0).visible);
    return (*book)->read_cells(0);
}

TEST(XlsbReader, ReadsCellsByKind) {
    const std::string cell = xlsb_reader_le32(0) + xlsb_reader_le32(0);
    // One row with index 4 holds columns 2 to 7 in order: a real, a boolean, an error, an inline
    // string, a formula's number and a packed number. The packed value (3 << 2) | 2 is 14: bit 1
    // marks an integer, and the upper thirty bits hold 3.
    const std::string sheet = rec(0, xlsb_reader_le32(4) + std::string(8, '\0')) + rec(5, xlsb_reader_le32(2) + xlsb_reader_le32(0) + real(2.5)) +
                              rec(4, xlsb_reader_le32(3) + xlsb_reader_le32(0) + '\1') + rec(3, xlsb_reader_le32(4) + xlsb_reader_le32(0) + '\x2A') +
                              rec(6, xlsb_reader_le32(5) + xlsb_reader_le32(0) + wide("hi")) + rec(9, xlsb_reader_le32(6) + xlsb_reader_le32(0) + real(7) + xlsb_reader_le16(0)) +
                              rec(2, xlsb_reader_le32(7) + xlsb_reader_le32(0) + xlsb_reader_le32((3u << 2) | 2));
    auto cells = read(xlsb_reader_package(sheet));
    ASSERT_TRUE(cells.ok()) << cells.message();
    ASSERT_EQ(cells->size(), 6u);
    EXPECT_EQ((*cells)[0].row, 4u);
    EXPECT_EQ((*cells)[0].col, 2u);
    EXPECT_EQ((*cells)[0].value.number, 2.5);
    EXPECT_TRUE((*cells)[1].value.boolean);
    EXPECT_EQ((*cells)[2].value.text, "#N/A");
    EXPECT_EQ((*cells)[3].value.text, "hi");
    EXPECT_EQ((*cells)[4].value.number, 7);
    EXPECT_TRUE((*cells)[4].formula_kept_as_value);
    EXPECT_EQ((*cells)[5].value.number, 3);
}

TEST(XlsbReader, RefusesNumbersPastTheGridAndRecordsPastThePart) {
    struct Case {
        const char* what;
        std::string sheet;
        const char* message;
    };
    // File indexes count from 0 and messages from 1, so index 1048576 is reported as row 1048577.
    // The last case gives a real one byte where eight are due.
    const std::vector<Case> cases = {
        {"row 2^32", rec(0, xlsb_reader_le32(0xFFFFFFFFu) + std::string(8, '\0')), "read_sheet: 'Hidden': row number 4294967296 is past the grid"},
        {"row 2^20 + 1", rec(0, xlsb_reader_le32(1048576) + std::string(8, '\0')), "read_sheet: 'Hidden': row number 1048577 is past the grid"},
        {"column 16385", rec(0, xlsb_reader_le32(0) + std::string(8, '\0')) + rec(5, xlsb_reader_le32(16384) + xlsb_reader_le32(0) + real(1)),
         "read_sheet: 'Hidden': column number 16385 is past the grid"},
        {"size past the part", varint(5) + varint(1000) + "abc", "read_sheet: 'Hidden': record size 1000"},
        {"a cell cut short", rec(0, xlsb_reader_le32(0) + std::string(8, '\0')) + rec(5, xlsb_reader_le32(1) + xlsb_reader_le32(0) + "\1"),
         "read_sheet: 'Hidden': a cell record in row 1 is cut short"},
    };
    for (const Case& c : cases) {
        auto cells = read(xlsb_reader_package(c.sheet));
        // Leaves the test on failure, since the next line needs an error to take its message from.
        ASSERT_FALSE(cells.ok()) << c.what;
        EXPECT_TRUE(cells.message().starts_with(c.message)) << c.what << ": " << cells.message();
    }
}

}  // namespace
