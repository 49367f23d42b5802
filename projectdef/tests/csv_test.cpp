// CSV and TSV files opened as one-sheet projects through project_open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "projectdef/csv.h"
#include "projectdef/open.h"
#include "projectdef/save.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Grid = std::vector<std::vector<std::string>>;

// Writes short texts to disk, has them read back and compares the resulting names, rows, tabs, ids
// and refusals with literal expectations. The fixture gives each test a folder of its own; tests
// put their input there through file() and hand the returned path to project_open. Most tests walk
// a table of cases in one body, so SCOPED_TRACE or the compared text tells which case failed. The
// last round trip also saves the imported project in three formats and reads each back. The record
// splitter is tested on plain strings, without the folder.
class CsvProject : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time in
        // separate processes out of each other's folders.
        dir_ = fs::temp_directory_path() / ("vx-csv-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown can leave a folder behind, and process ids are reused,
        // so the folder is cleared before it is made.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes the bytes unchanged, since binary mode translates no line ends, and returns the path.
    // The stream is a temporary that closes at the end of its statement, so the content is on disk
    // before the caller opens it. A second call with the same name replaces the earlier file.
    std::string file(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path dir_;
};

TEST_F(CsvProject, SplitsNamesAndRowsAsTheFileHoldsThem) {
    // The first record gives the names and the rest are rows; the widest record sets the column
    // count. For the ragged case that is 3, so the third name defaults to Column3 and the row "c"
    // is padded to "c", "", "". A repeated name takes the next free suffix: in a,a_2,a the last a
    // finds a_2 taken and becomes a_3.
    const struct {
        const char* what;
        std::string text;
        Names names;
        Grid rows;
    } cases[] = {
        {"semicolons outnumber", "a;b\n1;2\n", {"a", "b"}, {{"1", "2"}}},
        {"no delimiter at all splits on ';'", "x\ny\n", {"x"}, {{"y"}}},
        {"comma and tab tie: tab", "a,b\tc\n", {"a,b", "c"}, {}},
        {"empty header texts", ",,\n", {"Column1", "Column2", "Column3"}, {}},
        {"repeated names", "a,a,a\n", {"a", "a_2", "a_3"}, {}},
        {"a suffixed name already taken", "a,a_2,a\n", {"a", "a_2", "a_3"}, {}},
        {"default name taken later", ",Column1\n", {"Column1", "Column1_2"}, {}},
        {"doubled quotes keep delimiters inside", "h,i\n\"say \"\"hi\"\", ok\",2\n", {"h", "i"}, {{"say \"hi\", ok", "2"}}},
        {"quoted line feed stays one field", "h,i\n\"one\ntwo\",3\n", {"h", "i"}, {{"one\ntwo", "3"}}},
        {"CRLF dropped, quoted CR kept", "h,i\r\n\"a\rb\",c\r\n", {"h", "i"}, {{"a\rb", "c"}}},
        {"ragged 2/1/3", "a,b\nc\nd,e,f\n", {"a", "b", "Column3"}, {{"c", "", ""}, {"d", "e", "f"}}},
        {"header only", "a,b\n", {"a", "b"}, {}},
        {"header and one empty line", "a,b\n\n", {"a", "b"}, {{"", ""}}},
        {"no trailing line feed", "a,b\n1,2", {"a", "b"}, {{"1", "2"}}},
        {"quote opening mid-field", "a,b\nx\"y,z\"w,v\n", {"a", "b"}, {{"xy,zw", "v"}}},
        {"unterminated quote runs to the end", "a,b\n\"x\ny", {"a", "b"}, {{"x\ny", ""}}},
        {"no trimming", " a , b \n", {" a ", " b "}, {}},
        {"semicolons inside quotes are no delimiters", "id,addr\n1,\"Main St; Apt 3; Floor 2\"\n", {"id", "addr"},
         {{"1", "Main St; Apt 3; Floor 2"}}},
        {"tabs inside quotes are no delimiters", "a,b\n\"x\ty\",\"p\tq\"\n", {"a", "b"}, {{"x\ty", "p\tq"}}},
        {"commas inside quotes are no delimiters", "a;b\n\"1,5\";\"2,5\"\n\"3,25\";\"4,75\"\n", {"a", "b"},
         {{"1,5", "2,5"}, {"3,25", "4,75"}}},
        {"byte-order mark dropped", "\xEF\xBB\xBFid,v\n1,2\n", {"id", "v"}, {{"1", "2"}}},
    };
    // The cases share t.csv, which file() overwrites each time, so a case must be opened before
    // the next one is written. An ASSERT leaves the whole test, not just the current case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto project = project_open(file("t.csv", c.text), std::nullopt);
        ASSERT_TRUE(project.ok()) << project.message();
        ASSERT_EQ(project->sheets.size(), 1u);
        const ProjectSheet& sheet = project->sheets[0];
        EXPECT_EQ(sheet.column_names, c.names);
        EXPECT_EQ(sheet.rows, c.rows);
        // An import has no stored widths, so each column gets 120, and the width list must be as
        // long as the name list.
        EXPECT_EQ(sheet.col_widths, std::vector<float>(c.names.size(), 120.0f));
        // The visible lists hold zero-based indices in file order. Two names and one row give
        // columns 0, 1 and row 0; a file with only a header gives an empty row list.
        std::vector<std::uint64_t> visible_rows, visible_cols;
        for (std::uint64_t r = 0; r < c.rows.size(); ++r) visible_rows.push_back(r);
        for (std::uint64_t i = 0; i < c.names.size(); ++i) visible_cols.push_back(i);
        EXPECT_EQ(sheet.visible_rows, visible_rows);
        EXPECT_EQ(sheet.visible_cols, visible_cols);
    }
}

// Project and tab both take the file name without its extension, and the tab points at the only
// sheet by its index.
TEST_F(CsvProject, TsvFileNamesProjectSheetAndTab) {
    auto project = project_open(file("data.tsv", "a\tb\n1\t2\n"), std::nullopt);
    ASSERT_TRUE(project.ok()) << project.message();
    EXPECT_EQ(project->name, "data");
    ASSERT_EQ(project->sheets.size(), 1u);
    ASSERT_EQ(project->tabs.size(), 1u);
    EXPECT_EQ(project->tabs[0].name, "data");
    EXPECT_EQ(project->tabs[0].kind, TabMetaKind::SheetTab);
    EXPECT_EQ(project->tabs[0].sheet_index, 0u);
    EXPECT_TRUE(project->sheets[0].cell_edits.empty());
    EXPECT_TRUE(project->connections.empty() && project->papers.empty() && project->resources.empty());
    // The upper four bits of byte 6 of a UUID hold its version, so a byte such as 0x4A shifted
    // right by 4 gives 4.
    EXPECT_EQ(project->project_id[6] >> 4, 4);  // a version 4 id
    // The same bytes under the same path are opened twice; differing ids show that the id is made
    // at each opening and not derived from name or content.
    auto again = project_open(file("data.tsv", "a\tb\n1\t2\n"), std::nullopt);
    EXPECT_NE(again->project_id, project->project_id);
}

// A .tsv file is split at its tabs, also where its texts hold more commas
// or semicolons than it has tabs; a .csv file of the same text is told by
// the counts, and a .tsv file without a tab too.
TEST_F(CsvProject, ATsvFileIsSplitAtItsTabs) {
    // The text holds 4 tabs but 5 commas, so a choice by count would split it at the commas. Only
    // the .tsv extension makes the expected two columns come out.
    const std::string notes =
        "name\tnote\n"
        "Ann\tCalled Monday, Tuesday, and Friday\n"
        "Bo\tNo answer, left a message\n"
        "Cy\tWill call back, maybe, later; or not\n";
    // In notes.csv 3 commas beat 2 tabs, though its first line has a tab and no comma, so the
    // count reaches past the header. The row then has four fields, and the header's single name is
    // filled up with Column2 to Column4. The file commas.tsv has no tab, so its 2 commas decide.
    const struct {
        const char* name;
        std::string text;
        Names names;
        Grid rows;
    } cases[] = {
        {"notes.tsv", notes, {"name", "note"},
         {{"Ann", "Called Monday, Tuesday, and Friday"}, {"Bo", "No answer, left a message"},
          {"Cy", "Will call back, maybe, later; or not"}}},
        {"lists.tsv", "id\titems\n1\ta;b;c\n", {"id", "items"}, {{"1", "a;b;c"}}},
        {"notes.csv", "name\tnote\nAnn\tMon, Tue, Wed, Fri\n", {"name\tnote", "Column2", "Column3", "Column4"},
         {{"Ann\tMon", " Tue", " Wed", " Fri"}}},
        {"commas.tsv", "a,b\n1,2\n", {"a", "b"}, {{"1", "2"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = project_open(file(c.name, c.text), std::nullopt);
        ASSERT_TRUE(project.ok()) << project.message();
        // at() throws when there is no sheet, which the test framework reports as a failure
        // instead of reading out of bounds.
        EXPECT_EQ(project->sheets.at(0).column_names, c.names);
        EXPECT_EQ(project->sheets.at(0).rows, c.rows);
    }
}

// A file of zero bytes opens without an error and has no columns at all, unlike a header line of
// empty texts, which yields default names.
TEST_F(CsvProject, EmptyFileIsTheSingleEmptySheet) {
    const std::string path = file("empty.csv", "");
    auto project = project_open(path, std::nullopt);
    ASSERT_TRUE(project.ok()) << project.message();
    Project expected = Project::single_sheet(path);
    // Each opening makes a new id, so it is copied over before the whole projects are compared;
    // otherwise they could not be equal.
    expected.project_id = project->project_id;
    EXPECT_EQ(*project, expected);
    EXPECT_EQ(project->tabs.at(0).name, "empty");
    EXPECT_TRUE(project->sheets[0].column_names.empty());
    EXPECT_TRUE(project->sheets[0].col_widths.empty());
}

// Refusals are compared word for word, so a change to the wording, the byte index or the system's
// error text fails here.
TEST_F(CsvProject, RefusesUnreadableAndMalformedFiles) {
    auto missing = project_open((dir_ / "none.csv").string(), std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.message(), "Cannot read CSV file: No such file or directory (os error 2)");

    // Indices count bytes from zero. 0xFF can start no sequence and sits at index 2. 0xC3 needs a
    // continuation byte, which 0x28 is not, so the fault is at index 2 as well. 0xE2 announces
    // three bytes but the text ends after two, which is reported as incomplete from index 3.
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"ab\xFF,c\n", "CSV file is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
        {"a,\xC3\x28\n", "CSV file is not valid UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
        {"a,b\xE2\x82", "CSV file is not valid UTF-8: incomplete utf-8 byte sequence from index 3"},
    };
    for (const auto& c : cases) {
        auto project = project_open(file("bad.csv", c.bytes), std::nullopt);
        ASSERT_FALSE(project.ok());
        EXPECT_EQ(project.message(), c.message);
    }
}


// Every cell of the file is the text it holds; saved as a project, a
// workbook and a CSV and opened again, each reads as that text, also those
// a workbook could take for a number, a date, a flag or a formula.
TEST_F(CsvProject, ASavedImportOpensAgainCellForCell) {
    // Many values change if read as numbers: 9007199254740993 is 2^53 + 1, which a double rounds
    // to 9007199254740992, and 18446744073709551616 is one above the largest unsigned 64-bit
    // integer. The euro sign's literal is closed before the 3 because a hex escape takes every hex
    // digit that follows it.
    const std::string text =
        "id,amount,big,flag,when,share,price,count,calc\n"
        "007,0.1000000000000000055511151231257827,9007199254740993,TRUE,2024-01-31,12.5%,$1.50,\"1,234\",=1+2\n"
        "010,-0,123456789012345678901234567890,false,2024-01-31 10:30:00,50%,\xE2\x82\xAC" "3,\"12,345,678\",=SUM(A1:A3)\n"
        "1e5,1.0,18446744073709551616,yes,31/01/2024,,(5),1 000,'=x\n"
        ",  7 ,-9223372036854775809,No,12:30,0.5,-$2,,=\n";
    const Grid cells = {
        {"007", "0.1000000000000000055511151231257827", "9007199254740993", "TRUE", "2024-01-31", "12.5%", "$1.50",
         "1,234", "=1+2"},
        {"010", "-0", "123456789012345678901234567890", "false", "2024-01-31 10:30:00", "50%", "\xE2\x82\xAC" "3",
         "12,345,678", "=SUM(A1:A3)"},
        {"1e5", "1.0", "18446744073709551616", "yes", "31/01/2024", "", "(5)", "1 000", "'=x"},
        {"", "  7 ", "-9223372036854775809", "No", "12:30", "0.5", "-$2", "", "="},
    };
    const Names names = {"id", "amount", "big", "flag", "when", "share", "price", "count", "calc"};
    auto opened = project_open(file("mix.csv", text), std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.message();
    // The import must be right before the loop starts, as each later comparison uses the same
    // cells.
    ASSERT_EQ(opened->sheets.at(0).rows, cells);
    for (const char* name : {"again.vantor", "again.xlsx", "again.csv"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir_ / name;
        // Each format is written from the first import, not from the previous round, so a loss in
        // one format cannot show up under another.
        auto saved = project_save(*opened, target, std::nullopt, std::nullopt);
        ASSERT_TRUE(saved.ok()) << saved.message();
        auto back = project_open(target.string(), std::nullopt);
        ASSERT_TRUE(back.ok()) << back.message();
        ASSERT_EQ(back->sheets.size(), 1u);
        const ProjectSheet& sheet = back->sheets[0];
        EXPECT_EQ(sheet.column_names, names);
        EXPECT_EQ(sheet.rows, cells);
        // No cell came back as a formula.
        for (const CellEdit& e : sheet.cell_edits) {
            // A reopened sheet may carry cell edits or none. Any it has must be marked as text, an
            // unset type fails too, and must repeat the cell at the same row and column; an edit
            // outside the table makes at() throw.
            EXPECT_EQ(e.value_type, std::optional<CellValueType>(CellValueType::Text)) << e.row << "," << e.col;
            EXPECT_EQ(e.value, cells.at(e.row).at(e.col));
        }
    }
}

// Records come back raw: quotes stay in them and fields are not split yet. A line feed ends a
// record and does not start another, so "\n" gives one empty record while an empty text gives
// none. A carriage return is dropped before a line feed and at the very end of the text, but kept
// in the middle.
TEST(CsvRecords, SplitsLinesOutsideQuotesOnly) {
    const struct {
        std::string text;
        std::vector<std::string> records;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}},                     // a lone CR is no line break
        {"\"x\ny\"\r\nz", {"\"x\ny\"", "z"}},     // quotes kept, CR before LF dropped
        {"\"a\"\"\nb\"\n", {"\"a\"\"\nb\""}},     // a doubled quote keeps the quote open
        {"a\r", {"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_split_records(c.text), c.records) << c.text;
}

}  // namespace
}  // namespace projectdef
