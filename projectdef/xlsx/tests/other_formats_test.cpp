// Workbooks of other programs (xls, xlsb, ods) opened through project_open:
// the committed fixtures against the CSVs Gnumeric made of them, the
// refusals, and the hostile files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "platform/ole2/cfb.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/encrypt/ooxml.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/open.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

std::string data_path(const std::string& name) { return std::string(VANTORIX_PROJECTDEF_TEST_DATA) + "/" + name; }

// The stream iterators copy raw bytes and skip no white space. A file that can't be opened gives
// an empty string, which for an expected CSV then shows as a wrong row count.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of this process's own.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X's with the name it picked, so the template must be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/vantorix-other-formats-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    // Takes the folder away with all it holds, so a path returned by write is good for as long as
    // the TempDir lives.
    ~TempDir() { fs::remove_all(path_); }
    // Returns the full path of a finished file: the temporary stream is closed at the end of its
    // statement. A second write under the same name replaces the first.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = path_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::string path_;
};

// Reads the text one character at a time, with a flag for being inside quotes, where commas and
// line breaks are plain text. The line "a,""b""",c gives two fields: a,"b" and c.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one, and the index skips the
            // second. This has to be tested before the closing quote, or the field would end at
            // the first of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            // A moved-from string has no promised content, so it is cleared before the next field
            // is gathered in it.
            field.clear();
        } else if (c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (c != '\r') {
            // A carriage return outside quotes is dropped, so lines ending in CR LF split like
            // those ending in LF. Inside quotes it is kept.
            field += c;
        }
        any = true;
    }
    // Adds a last line that has no line break. After "a,b" the row holds a and the field b, so
    // both are stored; after "a,b" with a break both are empty and no blank row is added.
    if (any && (!field.empty() || !row.empty())) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// The used range of a grid: leading and trailing empty rows and columns
// dropped, as the CSV export writes it.
std::vector<std::vector<std::string>> used_range(const std::vector<std::vector<std::string>>& grid) {
    // SIZE_MAX marks that no filled cell has been found yet, and any real index is smaller, so the
    // first one replaces it.
    std::size_t r0 = SIZE_MAX, r1 = 0, c0 = SIZE_MAX, c1 = 0;
    for (std::size_t r = 0; r < grid.size(); ++r)
        for (std::size_t c = 0; c < grid[r].size(); ++c)
            if (!grid[r][c].empty()) {
                r0 = std::min(r0, r), r1 = std::max(r1, r);
                c0 = std::min(c0, c), c1 = std::max(c1, c);
            }
    std::vector<std::vector<std::string>> out;
    // A grid with no text has no range and gives no rows.
    if (r0 == SIZE_MAX) return out;
    for (std::size_t r = r0; r <= r1; ++r) {
        std::vector<std::string> row;
        // Short rows are filled up with empty texts, so the result is a rectangle. The rows {"",
        // "", ""}, {"", "a"} and {"", "", "b"} have the bounds 1 to 2 both ways and give {"a", ""}
        // and {"", "b"}.
        for (std::size_t c = c0; c <= c1; ++c) row.push_back(c < grid[r].size() ? grid[r][c] : "");
        out.push_back(std::move(row));
    }
    return out;
}

// Parses with from_chars, which ignores the locale, so a decimal point reads the same on every
// machine.
std::optional<double> number_of(const std::string& s) {
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must take up the whole text. For "2024-01-15" the parse stops after 2024, and
    // without the test for the end a date would pass as the number 2024.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Our text of a cell against Gnumeric's raw CSV value: the same text, the
// same boolean in another case, the same number, or the text our reader
// gives that number as a date or time.
bool same_cell(const std::string& ours, const std::string& oracle, bool date1904) {
    if (ours == oracle) return true;
    if ((oracle == "TRUE" && ours == "true") || (oracle == "FALSE" && ours == "false")) return true;
    const auto o = number_of(oracle);
    if (!o) return false;
    // The tolerance is relative for values above 1 and a flat 1e-12 below that. Once our text is a
    // number this decides the cell; the date comparison is for texts that are not numbers.
    if (const auto v = number_of(ours)) return std::fabs(*v - *o) <= 1e-12 * std::max(1.0, std::fabs(*o));
    // The serial is turned into text under the workbook's own date system. 2024-01-15 is serial
    // 45306 counted from 1900 and 43844 counted from 1904, so a wrong flag fails on the dates.
    return ours == serial_to_cell_text(*o, date1904);
}

// One workbook to open, with the two facts about it that the comparison can't take from the
// project.
struct Fixture {
    const char* file;
    bool date1904;
    bool far_column;  // holds the cell past column 256 (not xls)
};

class OtherFormats : public ::testing::TestWithParam<Fixture> {};

// Opens one fixture, checks the tabs and the defined name, and compares both sheets cell by cell
// with the CSVs. Fixed texts and positions follow, because the comparison alone accepts a date as
// a serial and doesn't see where a sheet begins.
TEST_P(OtherFormats, SheetsEqualWhatGnumericReads) {
    const Fixture& f = GetParam();
    auto project = project_open(data_path(f.file), std::nullopt);
    ASSERT_TRUE(project.ok()) << project.message();
    // The counts are asserted, not just expected, since the code below indexes both sheets and
    // both tabs.
    ASSERT_EQ(project->sheets.size(), 2u);
    ASSERT_EQ(project->tabs.size(), 2u);
    EXPECT_EQ(project->tabs[0].name, "Data");
    EXPECT_FALSE(project->tabs[0].hidden);
    EXPECT_EQ(project->tabs[1].name, "Far");
    EXPECT_TRUE(project->tabs[1].hidden);
    // The one formula of the workbook is counted here and kept as its cached value; further down
    // its cell reads "1" and the sheet has no cell edits.
    EXPECT_EQ(project->formulas_kept_as_values, 1u);
    bool named = false;
    for (const DefinedName& n : project->defined_names)
        if (n.name == "Amounts") {
            named = true;
            EXPECT_EQ(n.formula, "Data!$B$2:$B$5");
        }
    EXPECT_TRUE(named);

    for (std::size_t s = 0; s < 2; ++s) {
        // The CSV is named after the file and the tab, for example other.xls.Data.csv.
        const std::string csv = data_path(std::string(f.file) + "." + project->tabs[s].name + ".csv");
        // Both sides are trimmed the same way, so a sheet that was shifted as a whole would still
        // match. The checks of far[2][1] and far[3][300] pin the place.
        const auto expected = used_range(parse_csv(read_bytes(csv)));
        const auto got = used_range(project->sheets[s].rows);
        ASSERT_EQ(got.size(), expected.size()) << csv;
        for (std::size_t r = 0; r < got.size(); ++r) {
            ASSERT_EQ(got[r].size(), expected[r].size()) << csv << " row " << r;
            for (std::size_t c = 0; c < got[r].size(); ++c)
                EXPECT_TRUE(same_cell(got[r][c], expected[r][c], f.date1904))
                    << csv << " row " << r << " col " << c << ": '" << got[r][c] << "' against '" << expected[r][c] << "'";
        }
    }
    // The texts as the grid shows them, where the oracle's raw values say less.
    const auto& data = project->sheets[0].rows;
    EXPECT_EQ(data[1][0], "Grüße, \"quoted\"");
    EXPECT_EQ(data[1][2], "2024-01-15");
    EXPECT_EQ(data[2][2], "2024-01-15T12:00:00");
    EXPECT_EQ(data[3][2], "18:00:00");
    EXPECT_EQ(data[1][4], "true");
    EXPECT_EQ(data[2][4], "#DIV/0!");
    EXPECT_EQ(data[3][4], "#N/A");
    EXPECT_EQ(data[4][4], "1");  // the formula's cached value
    EXPECT_TRUE(project->sheets[0].cell_edits.empty());
    EXPECT_EQ(data[1005][0], "repeated");
    // The second sheet starts on row 3, column B, and keeps that place.
    const auto& far = project->sheets[1].rows;
    ASSERT_GE(far.size(), 3u);
    EXPECT_EQ(far[2][1], "start");
    if (f.far_column) {
        // Index 300 is the 301st column, beyond the 256 that xls can hold, and the size is
        // asserted before the cell is read.
        ASSERT_GT(far[3].size(), 300u);
        EXPECT_EQ(far[3][300], "far");
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OtherFormats,
                         ::testing::Values(Fixture{"other.xls", false, false}, Fixture{"other1904.xls", true, false},
                                         Fixture{"other.ods", false, true}, Fixture{"other1904.ods", true, true},
                                         Fixture{"other.xlsb", false, true}, Fixture{"other1904.xlsb", true, true}),
                         [](const auto& info) {
                             // Test names may hold just letters, digits and underscores, so
                             // other1904.xls becomes other1904_xls.
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// The Workbook stream of a fixture, changed by `edit`, in a compound file
// of its own.
std::string edited_xls(const std::function<void(std::string&)>& edit) {
    // The new compound file holds the Workbook stream and no other stream of the fixture. The edit
    // gets the bytes by reference and may change their length, since the file is written anew
    // around them.
    const std::string bytes = read_bytes(data_path("other.xls"));
    auto cfb = platform::ole2::CfbReader::open(bytes);
    EXPECT_TRUE(cfb.ok());
    auto stream = cfb->read_stream("Workbook");
    EXPECT_TRUE(stream.ok());
    edit(*stream);
    auto out = platform::ole2::write_cfb({{"Workbook", *stream}});
    EXPECT_TRUE(out.ok());
    return *out;
}

std::string other_formats_test_zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
    xlsx::ZipWriter zip;
    for (const auto& [name, data] : entries) EXPECT_TRUE(zip.add(name, data, xlsx::ZipMethod::Deflate, {}).ok());
    auto bytes = zip.finish();
    EXPECT_TRUE(bytes.ok());
    return *bytes;
}

// Copies the fixture entry by entry and changes the manifest alone. The content itself stays
// readable, so the refusal has to come from what the manifest declares.
std::string encrypted_ods() {
    const std::string bytes = read_bytes(data_path("other.ods"));
    auto zip = xlsx::ZipReader::open(bytes);
    EXPECT_TRUE(zip.ok());
    std::vector<std::pair<std::string, std::string>> entries;
    for (std::size_t i = 0; i < (*zip)->entry_count(); ++i) {
        std::string name = *(*zip)->entry_name(i);
        std::string data = *(*zip)->read(i);
        if (name == "META-INF/manifest.xml") {
            // Finds the entry of content.xml and the first "/>" after it, which ends that same
            // element. The two characters are replaced by an open tag's end, an encryption-data
            // child and a closing tag, so the manifest stays well formed. The fixture's entry has
            // to be self-closing for this.
            const std::size_t at = data.find("manifest:full-path=\"content.xml\"");
            const std::size_t close = data.find("/>", at);
            data.replace(close, 2, "><manifest:encryption-data manifest:checksum-type=\"SHA1/1K\"/></manifest:file-entry>");
        }
        entries.emplace_back(std::move(name), std::move(data));
    }
    return other_formats_test_zip_of(entries);
}

TEST(OtherFormatsRefusals, FilesToMessages) {
    TempDir dir;
    const std::string filepass = edited_xls([](std::string& s) {
        // FILEPASS (RC4) right after the globals' BOF record.
        const std::size_t bof_end = 4 + (static_cast<unsigned char>(s[2]) | (static_cast<unsigned char>(s[3]) << 8));
        // The length 6 is given because the literal holds zero bytes and would otherwise end at
        // the first. The record is type 0x2F with length 0x36 = 54: the two bytes 01 00 and the 52
        // zeros added next.
        std::string record("\x2F\x00\x36\x00\x01\x00", 6);
        record += std::string(52, '\0');
        s.insert(bof_end, record);
    });
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string message;  // empty: it opens
    };
    // The last three files carry an extension that doesn't fit their content and must still open,
    // so the format has to be told from the bytes and not from the name.
    const std::vector<Case> cases = {
        {"BIFF5", "old.xls", *platform::ole2::write_cfb({{"Book", std::string(64, '\0')}}),
         "Cannot open workbook: BIFF5 workbooks are not supported"},
        {"FILEPASS", "locked.xls", filepass, "Cannot open workbook: password-protected .xls workbooks are not supported"},
        {"encrypted ods", "locked.ods", encrypted_ods(),
         "Cannot open workbook: password-protected .ods workbooks are not supported"},
        {"a zip with neither part", "empty.xlsx", other_formats_test_zip_of({{"a.txt", "x"}}), "Cannot open workbook: Cannot detect file format"},
        {"a compound file with no workbook", "odd.xls", *platform::ole2::write_cfb({{"Other", "x"}}),
         "Cannot open workbook: Cannot detect file format"},
        {"xlsb renamed .xls", "renamed.xls", read_bytes(data_path("other.xlsb")), ""},
        {"xls renamed .vantor", "renamed.vantor", read_bytes(data_path("other.xls")), ""},
        {"ods renamed .xlsx", "renamed.xlsx", read_bytes(data_path("other.ods")), ""},
    };
    for (const Case& c : cases) {
        auto project = project_open(dir.write(c.name, c.bytes), std::nullopt);
        if (c.message.empty()) {
            ASSERT_TRUE(project.ok()) << c.what << ": " << project.message();
            EXPECT_EQ(project->sheets.size(), 2u) << c.what;
        } else {
            ASSERT_FALSE(project.ok()) << c.what;
            EXPECT_EQ(project.message(), c.message) << c.what;
        }
    }
}

TEST(OtherFormatsRefusals, HostileFilesEndInAMessage) {
    TempDir dir;
    // Writes a 16-bit value low byte first, as the records store it: 0x0203 becomes 03 02.
    auto u16 = [](std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    // The fixture's SST count raised to 2^31.
    const std::string huge_sst = edited_xls([](std::string& s) {
        // Walks from record to record by the length in each header until it meets type 0x00FC, the
        // shared-string table.
        for (std::size_t pos = 0; pos + 4 <= s.size();) {
            const unsigned type = static_cast<unsigned char>(s[pos]) | (static_cast<unsigned char>(s[pos + 1]) << 8);
            const std::size_t len = static_cast<unsigned char>(s[pos + 2]) | (static_cast<unsigned char>(s[pos + 3]) << 8);
            if (type == 0x00FC) {
                // The payload starts at pos + 4 with the total count, and the count of distinct
                // strings follows at pos + 8. The bytes 00 00 00 80 are 0x80000000 = 2147483648,
                // the number in the expected message. Four bytes replace four, so the record
                // lengths still fit.
                s.replace(pos + 8, 4, std::string("\0\0\0\x80", 4));
                return;
            }
            pos += 4 + len;
        }
    });
    // The last sheet's EOF record turned into a record whose length runs
    // past the stream.
    const std::string long_record = edited_xls([&](std::string& s) {
        // Makes sure that the four bytes about to be cut are the empty EOF record and not the tail
        // of another one.
        ASSERT_TRUE(s.ends_with(std::string("\x0A\x00\x00\x00", 4)));
        s.resize(s.size() - 4);
        // A header with length 0x4000 = 16384 and no payload after it, which is the length the
        // message quotes.
        s += u16(0x0203) + u16(0x4000);
    });
    // A compound file whose Workbook chain turns back to its first sector.
    std::string looped = edited_xls([](std::string&) {});
    {
        // The last 4096 bytes are 1024 table entries of four bytes, and entry n holds the number
        // of the sector that follows sector n.
        const std::size_t fat = looped.size() - 4096;  // the writer puts the FAT last
        // Copies the entry out with memcpy, because a string's bytes need not be aligned for a
        // 32-bit read.
        auto next = [&](std::uint32_t n) {
            std::uint32_t v = 0;
            std::memcpy(&v, looped.data() + fat + 4 * n, 4);
            return v;
        };
        bool patched = false;
        // Looks for three sectors in a row, i to i + 1 to i + 2, and points the middle one back at
        // i. With i = 0 the chain 0, 1, 2 becomes 0, 1, 0 and has no end.
        for (std::uint32_t i = 0; i + 2 < 1024 && !patched; ++i)
            if (next(i) == i + 1 && next(i + 1) == i + 2) {
                std::memcpy(looped.data() + fat + 4 * (i + 1), &i, 4);
                patched = true;
            }
        // If no such run were found the file would stay intact, and the case would test nothing.
        EXPECT_TRUE(patched);
    }
    // The one cell claims 2147483648 columns, one more than a signed 32-bit number can hold. The
    // document is otherwise complete enough for the reader to reach the sheet, since the expected
    // message names it.
    std::string columns_content =
        "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"A\"><table:table-row><table:table-cell table:number-columns-repeated=\"2147483648\" "
        "office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row></table:table>"
        "</office:spreadsheet></office:body></office:document-content>";
    const std::string repeated_ods =
        other_formats_test_zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", columns_content}});
    struct Case {
        const char* what;
        std::string bytes;
        // Just the beginning is compared, so the rest of a message may change freely.
        std::string message_start;
    };
    // The first and third files fail while the workbook is opened. The other two get past that and
    // fail in a sheet, so their messages name it.
    const std::vector<Case> cases = {
        {"SST count 2^31", huge_sst, "Cannot open workbook: read_workbook: the shared-string count 2147483648"},
        {"record past the stream", long_record, "Cannot read sheet 'Far': read_sheet: 'Far': record length 16384"},
        {"looping sector chain", looped, "Cannot open workbook: chain loops"},
        {"columns repeated 2^31", repeated_ods, "Cannot read sheet 'A': read_sheet: 'A': cells past the grid"},
    };
    for (const Case& c : cases) {
        // All four go under the same .xls name, the ods one too; each replaces the one before it.
        auto project = project_open(dir.write("hostile.xls", c.bytes), std::nullopt);
        ASSERT_FALSE(project.ok()) << c.what;
        EXPECT_TRUE(project.message().starts_with(c.message_start)) << c.what << ": " << project.message();
    }
}

TEST(OtherFormatsRefusals, ProtectedXlsbOpensWithItsPassword) {
    TempDir dir;
    // Encrypts the plain fixture on the spot, so the content expected after opening is that of
    // other.xlsb.
    auto locked = ooxml_encrypt(read_bytes(data_path("other.xlsb")), "s3cret");
    ASSERT_TRUE(locked.ok()) << locked.message();
    const std::string path = dir.write("locked.xlsb", *locked);
    auto none = project_open(path, std::nullopt);
    ASSERT_FALSE(none.ok());
    // Opening without a password must fail with exactly this message, not with one about a format
    // that can't be detected.
    EXPECT_EQ(none.message(), kNoPassword);
    auto opened = project_open(path, std::string("s3cret"));
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(opened->sheets.size(), 2u);
    // The same text as in the unprotected fixture, which shows that the cells came through
    // decryption and not just the sheet count.
    EXPECT_EQ(opened->sheets[0].rows[1][0], "Grüße, \"quoted\"");
}

}  // namespace
}  // namespace projectdef
