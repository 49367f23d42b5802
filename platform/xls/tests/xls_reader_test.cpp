/*
 * Builds small BIFF8 workbook streams byte by byte in memory and checks what xls::XlsReader makes
 * of them. The helpers nest: le16 and le32 give little-endian fields, record() puts a type and a
 * length in front of them, and stream() joins globals, one sheet entry and that sheet's cells into
 * a workbook. A test then calls open(), which parses the globals, and where it needs cells,
 * read_cells(0), which parses the sheet, so a broken record shows up in the call that owns its
 * half. Refusals are matched by their message, so rewording an error in the reader breaks these
 * tests.
 */
#include "platform/xls/xls_reader.h"
#include "platform/xls/le_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

using xlsx::ReadCell;
using xlsx::ReadValue;

std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(static_cast<std::uint16_t>(v)) + le16(static_cast<std::uint16_t>(v >> 16)); }
// The length field is taken from the data itself, so a record built here always agrees with its
// header as long as the data stays under 65536 bytes. Cases that need a lying length write the
// header by hand with le16.
std::string record(std::uint16_t type, const std::string& data) {
    return le16(type) + le16(static_cast<std::uint16_t>(data.size())) + data;
}
// The first field, 0x0600, is the version open() insists on. With its 16 data bytes and 4 header
// bytes this record takes 20 bytes.
std::string bof() { return record(0x0809, le16(0x0600) + le16(0x0005) + std::string(12, '\0')); }
std::string eof() { return record(0x000A, ""); }
// An 8-bit character count, an option byte of 0 for one byte a character, then the text: the form
// a sheet record uses for its name.
std::string short_string(std::string_view ascii) { return std::string(1, static_cast<char>(ascii.size())) + '\0' + std::string(ascii); }
std::string cell_head(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 0) { return le16(row) + le16(col) + le16(xf); }
// Copies the double in the host's byte order, which matches the stream only on a little-endian
// machine.
std::string number(double v) {
    std::string out(8, '\0');
    std::memcpy(out.data(), &v, 8);
    return out;
}

// A workbook stream: globals holding `globals` and one sheet "S" with
// `cells` (the sheet's offset patched in).
std::string stream(const std::string& globals, const std::string& cells, char state = 0) {
    // The sheet record is built twice because its offset field depends on its own size, which the
    // offset's value doesn't change. With empty globals the BOF takes 20 bytes, the sheet record
    // 13 and the EOF 4, so the sheet's BOF starts at byte 37.
    const std::string head = bof() + globals;
    std::string sheet_record = record(0x0085, le32(0) + state + '\0' + short_string("S"));
    const std::uint32_t offset = static_cast<std::uint32_t>(head.size() + sheet_record.size() + eof().size());
    sheet_record = record(0x0085, le32(offset) + state + '\0' + short_string("S"));
    return head + sheet_record + eof() + bof() + cells + eof();
}

std::vector<ReadCell> cells_of(const xls::XlsReader& book) {
    auto cells = book.read_cells(0);
    // EXPECT doesn't stop the test, so a failed read yields an empty vector and the size assertion
    // in the caller ends it there.
    EXPECT_TRUE(cells.ok()) << cells.message();
    return cells.ok() ? *cells : std::vector<ReadCell>{};
}

TEST(XlsReader, ReadsEachKindOfCell) {
    // The shared-string table: "ab", then "é€" in two bytes a character.
    const std::string sst = le32(2) + le32(2) + le16(2) + '\0' + "ab" + le16(2) + '\1' + le16(0xE9) + le16(0x20AC);
    // The RK value 12345 carries both low flag bits, integer (2) and divide by 100 (1), hence
    // 123.45. The 0x00BD record holds row 2, first column 3, two format and RK pairs and last
    // column 4, so it alone gives two cells and the eight cell-bearing records give nine.
    const std::string cells = record(0x0203, cell_head(0, 0) + number(0.1)) +
                              record(0x027E, cell_head(0, 1) + le32((12345u << 2) | 2 | 1)) +
                              record(0x00FD, cell_head(1, 0) + le32(1)) +
                              record(0x0205, cell_head(1, 1) + '\1' + '\0') +
                              record(0x0205, cell_head(1, 2) + '\x07' + '\1') +
                              record(0x00BD, le16(2) + le16(3) + le16(0) + le32((7u << 2) | 2) + le16(0) + le32((8u << 2) | 2) + le16(4)) +
                              // a formula whose text result follows in a STRING record
                              record(0x0006, cell_head(3, 0) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + std::string(8, '\0')) +
                              record(0x0207, le16(2) + '\0' + "ok") +
                              record(0x0006, cell_head(3, 1) + number(42) + std::string(8, '\0'));
    // The state byte 1 marks the sheet hidden, and the 0x0022 record with value 1 switches on the
    // 1904 date system.
    auto book = xls::XlsReader::open(stream(record(0x0022, le16(1)) + record(0x00FC, sst), cells, 1));
    ASSERT_TRUE(book.ok()) << book.message();
    EXPECT_TRUE((*book)->date1904());
    ASSERT_EQ((*book)->sheets().size(), 1u);
    EXPECT_FALSE((*book)->sheets()[0].visible);
    auto got = cells_of(**book);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0].value.number, 0.1);
    EXPECT_EQ(got[1].value.number, 123.45);
    EXPECT_EQ(got[2].value.text, "\xC3\xA9\xE2\x82\xAC");
    EXPECT_TRUE(got[3].value.boolean);
    EXPECT_EQ(got[4].value.text, "#DIV/0!");
    // Indexes 5 and 6 come from the one multi-value record: columns 3 and 4 of row 2.
    EXPECT_EQ(got[5].col, 3u);
    EXPECT_EQ(got[6].value.number, 8);
    EXPECT_EQ(got[7].value.text, "ok");
    EXPECT_TRUE(got[7].formula_kept_as_value);
    EXPECT_EQ(got[8].value.number, 42);
    EXPECT_TRUE(got[8].formula_kept_as_value);
    EXPECT_FALSE(got[0].formula_kept_as_value);
}

TEST(XlsReader, SharedStringSplitOverContinueRecords) {
    // "abcd": two characters in the SST record, the rest in a CONTINUE that
    // switches to two bytes a character.
    const std::string sst = record(0x00FC, le32(1) + le32(1) + le16(4) + '\0' + "ab") +
                            record(0x003C, std::string(1, '\1') + le16('c') + le16('d'));
    // The second record's leading '\1' is an option byte and not text. If the reader took it for a
    // character, or kept the first record's width, "cd" would come out wrong.
    auto book = xls::XlsReader::open(stream(sst, record(0x00FD, cell_head(0, 0) + le32(0))));
    ASSERT_TRUE(book.ok()) << book.message();
    auto got = cells_of(**book);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value.text, "abcd");
}

TEST(XlsReader, RefusesWhatItCannotTrust) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;  // the start of it
    };
    // The count of 2^31 must be refused from the four bytes left after the two counts, before
    // memory is reserved for it. In the CONTINUE case ten characters are declared and four are
    // there, so the failure comes after the reader has crossed into the second record.
    const std::vector<Case> cases = {
        {"FILEPASS", stream(record(0x002F, le16(1) + std::string(52, '\0')), ""),
         "password-protected .xls workbooks are not supported"},
        {"SST count of 2^31", stream(record(0x00FC, le32(0x80000000u) + le32(0x80000000u) + le16(1) + '\0' + "a"), ""),
         "read_workbook: the shared-string count 2147483648 passes its records"},
        {"record past the stream", bof() + le16(0x0022) + le16(400) + "\1\0", "read_workbook: record length 400"},
        {"CONTINUE cut short",
         stream(record(0x00FC, le32(1) + le32(1) + le16(10) + '\0' + "ab") + record(0x003C, std::string(1, '\0') + "cd"), ""),
         "read_workbook: a shared string is cut short"},
        {"BIFF5 BOF", record(0x0809, le16(0x0500) + le16(5) + std::string(4, '\0')) + eof(),
         "read_workbook: not a BIFF8 workbook stream"},
        {"no EOF", bof(), "read_workbook: the globals end without an EOF record"},
    };
    for (const Case& c : cases) {
        auto book = xls::XlsReader::open(c.bytes);
        ASSERT_FALSE(book.ok()) << c.what;
        // Only the start is compared, which leaves byte offsets and other trailing detail out of
        // the expectation.
        EXPECT_TRUE(book.message().starts_with(c.message)) << c.what << ": " << book.message();
    }
}

TEST(XlsReader, SheetRecordsAreChecked) {
    struct Case {
        const char* what;
        std::string cells;
        const char* message;
    };
    // The first case has 8 data bytes where a number cell needs 14: 6 for the head and 8 for the
    // double.
    const std::vector<Case> cases = {
        {"a cell cut short", record(0x0203, cell_head(0, 0) + "\1\2"), "read_sheet: 'S': a record at byte"},
        {"a shared string not in the table", record(0x00FD, cell_head(0, 0) + le32(5)),
         "read_sheet: 'S': shared string 5 is not in the table"},
        {"a record past the stream", le16(0x0203) + le16(0xFFFF), "read_sheet: 'S': record length 65535"},
    };
    for (const Case& c : cases) {
        std::string bytes = stream("", c.cells);
        // The last case has no EOF of its own: cut the one stream() adds.
        if (std::string_view(c.what) == "a record past the stream") bytes.resize(bytes.size() - 4);
        auto book = xls::XlsReader::open(bytes);
        // open() has to succeed here: it checks where a sheet starts but doesn't read its records,
        // so these faults surface only in read_cells().
        ASSERT_TRUE(book.ok()) << c.what << ": " << book.message();
        auto cells = (*book)->read_cells(0);
        ASSERT_FALSE(cells.ok()) << c.what;
        EXPECT_TRUE(cells.message().starts_with(c.message)) << c.what << ": " << cells.message();
    }
}

TEST(XlsReader, CellsAreChargedToTheLimits) {
    std::string cells;
    for (std::uint16_t r = 0; r < 10; ++r) cells += record(0x0203, cell_head(r, 0) + number(r));
    xlsx::ReadLimits limits;
    // Ten cells against a limit of five: the read fails as a whole and doesn't return the cells it
    // had already seen.
    limits.max_cells = 5;
    auto book = xls::XlsReader::open(stream("", cells), limits);
    ASSERT_TRUE(book.ok());
    auto got = (*book)->read_cells(0);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.message(), "read_sheet: 'S': cells pass what the read may unpack");
}

TEST(XlsReader, RkNumbers) {
    EXPECT_EQ(xls::rk_value((100u << 2) | 2), 100.0);
    // The integer sits in the upper 30 bits with its sign, so -5 is stored as 0xFFFFFFEE and must
    // come back through a sign-keeping shift.
    EXPECT_EQ(xls::rk_value((static_cast<std::uint32_t>(-5) << 2) | 2), -5.0);
    // Flag bits 2 and 1 together: the integer 1234 divided by 100.
    EXPECT_EQ(xls::rk_value((1234u << 2) | 3), 12.34);
    // 1.0 as a double: high word 0x3FF00000.
    EXPECT_EQ(xls::rk_value(0x3FF00000u), 1.0);
}

}  // namespace

// Defined names come in when their formula is 3-D references, alone or
// joined by unions (wrapped or not in the token that sizes a union); any
// other formula, or one pointing outside the workbook, is left out.
TEST(XlsReader, DefinedNamesOfReferencesAndTheirUnions) {
    // Operand tokens: 0x3A is a cell (sheet reference index, row, column) and 0x3B an area (index,
    // two rows, two columns), all zero-based, so row 1 and column 1 read as $B$2. The top two bits
    // of the column, 0xC000, make row and column relative and drop the dollar signs.
    const std::string cell_b2 = std::string(1, '\x3A') + le16(0) + le16(1) + le16(1);
    const std::string area_c1_c3 = std::string(1, '\x3B') + le16(0) + le16(0) + le16(2) + le16(2) + le16(2);
    const std::string relative_a1 = std::string(1, '\x3A') + le16(0) + le16(0) + le16(0xC000);
    const std::string other_book = std::string(1, '\x3A') + le16(1) + le16(0) + le16(0);
    // The union operator is postfix: it follows its two operands and joins them, so three
    // references need two of these.
    const std::string unite(1, '\x10');
    struct Case {
        const char* name;
        std::string tokens;
        const char* text;  // nullptr: left out
    };
    // A name is kept only when its tokens reduce to a single result. "Unjoined" leaves two
    // operands over, "LoneUnion" has one operand too few, and "Elsewhere" is dropped whole because
    // one of its two references isn't in this workbook.
    const Case cases[] = {
        {"One", cell_b2, "S!$B$2"},
        {"Area", area_c1_c3, "S!$C$1:$C$3"},
        {"Relative", relative_a1, "S!A1"},
        {"Two", cell_b2 + area_c1_c3 + unite, "S!$B$2,S!$C$1:$C$3"},
        {"Three", cell_b2 + area_c1_c3 + unite + relative_a1 + unite, "S!$B$2,S!$C$1:$C$3,S!A1"},
        {"Wrapped", std::string(1, '\x29') + le16(17) + cell_b2 + area_c1_c3 + unite, "S!$B$2,S!$C$1:$C$3"},
        {"Unjoined", cell_b2 + area_c1_c3, nullptr},
        {"LoneUnion", cell_b2 + unite, nullptr},
        {"Constant", std::string(1, '\x1E') + le16(5), nullptr},
        {"OtherBook", other_book, nullptr},
        {"Elsewhere", cell_b2 + other_book + unite, nullptr},
        {"CutShort", cell_b2.substr(0, 4), nullptr},
    };
    // Two sheet references: this workbook's sheet 0, and sheet 0 of another
    // workbook (its SUPBOOK names a file).
    std::string globals = record(0x01AE, le16(1) + le16(0x0401)) +
                          record(0x01AE, le16(1) + le16(6) + '\0' + "b.xls" + le16(2) + '\0' + "S1") +
                          record(0x0017, le16(2) + le16(0) + le16(0) + le16(0) + le16(1) + le16(0) + le16(0));
    // The fields follow the order the reader takes them in: flags, key, name length, token length,
    // a reserved field, sheet, four skipped bytes, option byte, name, tokens. Flags 0 keep the
    // name from counting as built-in, and sheet 0 keeps it free of a sheet prefix.
    for (const Case& c : cases)
        globals += record(0x0018, le16(0) + '\0' + static_cast<char>(std::strlen(c.name)) +
                                      le16(static_cast<std::uint16_t>(c.tokens.size())) + le16(0) + le16(0) +
                                      std::string(4, '\0') + '\0' + c.name + c.tokens);
    auto book = xls::XlsReader::open(stream(globals, ""));
    ASSERT_TRUE(book.ok()) << book.message();
    std::map<std::string, std::string> names((*book)->defined_names().begin(), (*book)->defined_names().end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // operator[] adds an empty entry for a name that is missing, so the comparison fails
        // instead of crashing. Left-out names are tested with count(), which adds nothing.
        if (c.text) EXPECT_EQ(names[c.name], c.text);
        else EXPECT_EQ(names.count(c.name), 0u);
    }
}
