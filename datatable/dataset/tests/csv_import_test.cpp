#include "datatable/dataset/csv_import.h"
#include "datatable/dataset/dataset.h"
#include "datatable/data_table.h"

#include "datatable/tests/fixtures.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace datatable {
namespace {

using testing::ScratchDir;
constexpr uint64_t kAlwaysSpreadsheet = std::numeric_limits<uint64_t>::max();

// Runs a sheet's background work at once on the calling thread.
class RunAtOnceHost : public SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { work()(*sheet); }
    DataTable* sheet = nullptr;
};

struct DelimiterCase {
    char32_t delimiter;
    const char* content;
};

TEST(CsvImport, EachDialogDelimiterSplitsItsFile) {
    const DelimiterCase cases[] = {
        {U',', "a,b\n1,x\n"}, {U';', "a;b\n1;x\n"}, {U'\t', "a\tb\n1\tx\n"}, {U'|', "a|b\n1|x\n"},
        // A delimiter the dialog has no button for still reaches DuckDB as
        // one literal.
        {U'\'', "a'b\n1'x\n"},
    };
    for (const DelimiterCase& c : cases) {
        ScratchDir dir;
        auto loaded = load_csv_with_options({dir.write("t.csv", c.content), kAlwaysSpreadsheet, c.delimiter, 0, true});
        ASSERT_TRUE(loaded) << loaded.message();
        ASSERT_EQ(loaded->rows.size(), 2u) << static_cast<uint32_t>(c.delimiter);
        EXPECT_EQ(loaded->rows[0], (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(loaded->rows[1], (std::vector<std::string>{"1", "x"}));
    }
}

// Quotes as a CSV writer doubles them reach the cells as one quote, on
// the tab's load and the dialog's, in both modes; a quote in an unquoted
// field and stray quotes inside a quoted one are kept as DuckDB reads them
// without an escape, and never refuse the file.
TEST(CsvImport, DoubledQuotesReadAsOne) {
    struct Case {
        const char* label;
        const char* content;
        std::vector<std::vector<std::string>> rows;  // the header row first
    };
    const Case cases[] = {
        {"inside", "k,note\n1,\"a, quoted \"\"x\"\"\"\n", {{"k", "note"}, {"1", "a, quoted \"x\""}}},
        {"at_start_and_end", "k,note\n1,\"\"\"start\"\n2,\"end\"\"\"\n",
         {{"k", "note"}, {"1", "\"start"}, {"2", "end\""}}},
        {"only_a_quote", "k,note\n1,\"\"\"\"\n", {{"k", "note"}, {"1", "\""}}},
        {"empty_quoted", "k,note\n1,\"\"\n2,x\n", {{"k", "note"}, {"1", ""}, {"2", "x"}}},
        {"in_unquoted_field", "k,note\n1,un\"quoted\n", {{"k", "note"}, {"1", "un\"quoted"}}},
        {"in_header", "\"we\"\"ird\",b\n1,2\n", {{"we\"ird", "b"}, {"1", "2"}}},
        {"stray_in_quoted_field", "k,note,n\nx,\"ab\"c\",1\nz,plain,3\n",
         {{"k", "note", "n"}, {"x", "ab\"c", "1"}, {"z", "plain", "3"}}},
        {"backslash_escape", "k,v\n1,\"say \\\"hi\\\"\"\n2,\"x\"\n", {{"k", "v"}, {"1", "say \"hi\""}, {"2", "x"}}},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : {kAlwaysSpreadsheet, uint64_t{0}}) {
            SCOPED_TRACE(std::string(c.label) + (threshold == 0 ? " data view" : " spreadsheet"));
            ScratchDir dir;
            const auto path = dir.write("q.csv", c.content);
            auto tab = load_file(path, threshold);
            auto dialog = load_csv_with_options({path, threshold, U',', 0, true});
            for (auto* loaded : {&tab, &dialog}) {
                ASSERT_TRUE(*loaded) << loaded->message();
                EXPECT_EQ((*loaded)->rows, c.rows);
                EXPECT_EQ((*loaded)->total_rows, c.rows.size());
                if ((*loaded)->lazy_source) (*loaded)->lazy_source->wait_for_copy();
            }
        }
    }
}

// A stray quote past the rows the sniffer samples makes the doubled-quote
// reading fail; a file read whole still opens, read without an escape as
// before.
TEST(CsvImport, StrayQuotePastTheSampleStillOpens) {
    std::string content = "k,note,n\n0,\"say \"\"hi\"\"\",0\n";
    for (int i = 1; i < 30000; ++i) content += std::to_string(i) + ",plain," + std::to_string(i) + "\n";
    content += "x,\"ab\"c\",1\n";
    for (int i = 0; i < 10; ++i) content += "z,plain,3\n";
    ScratchDir dir;
    const auto path = dir.write("stray.csv", content);
    auto tab = load_file(path, kAlwaysSpreadsheet);
    auto dialog = load_csv_with_options({path, kAlwaysSpreadsheet, U',', 0, true});
    for (auto* loaded : {&tab, &dialog}) {
        ASSERT_TRUE(*loaded) << loaded->message();
        ASSERT_EQ((*loaded)->rows.size(), 30012u);
        EXPECT_EQ((*loaded)->rows[1], (std::vector<std::string>{"0", "say \"\"hi\"\"", "0"}));
        EXPECT_EQ((*loaded)->rows[30001], (std::vector<std::string>{"x", "ab\"c", "1"}));
    }
}

// A sample without a quoted field says nothing of the lines below it:
// quoted fields there keep their delimiters, line breaks and doubled
// quotes, on the tab's load and the dialog's; a stray quote there still
// opens the file, read as before with no quote.
TEST(CsvImport, QuotedFieldsPastAQuoteFreeSampleKeepTheirCells) {
    struct Case {
        const char* label;
        const char* tail;
        std::vector<std::vector<std::string>> rows;  // the rows after the 30,000 plain ones
    };
    const Case cases[] = {
        {"quoted", "\"Smith, J\",12,x\n\"a\nb\",3,z\n\"O\"\"Neil\",4,w\nlast,1,w\n",
         {{"Smith, J", "12", "x"}, {"a\nb", "3", "z"}, {"O\"Neil", "4", "w"}, {"last", "1", "w"}}},
        {"quote_inside_a_field", "x,5\" pipe,1\nlast,1,w\n", {{"x", "5\" pipe", "1"}, {"last", "1", "w"}}},
        {"stray_quote", "\"stray,2,y\nlast,1,w\n", {{"\"stray", "2", "y"}, {"last", "1", "w"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string content = "name,amount,note\n";
        for (int i = 1; i <= 30000; ++i) content += "n" + std::to_string(i) + "," + std::to_string(i) + ",y\n";
        content += c.tail;
        ScratchDir dir;
        const auto path = dir.write("late.csv", content);
        auto tab = load_file(path, kAlwaysSpreadsheet);
        auto dialog = load_csv_with_options({path, kAlwaysSpreadsheet, U',', 0, true});
        for (auto* loaded : {&tab, &dialog}) {
            ASSERT_TRUE(*loaded) << loaded->message();
            ASSERT_EQ((*loaded)->rows.size(), 30001u + c.rows.size());
            EXPECT_EQ((*loaded)->rows[30000], (std::vector<std::string>{"n30000", "30000", "y"}));
            for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ((*loaded)->rows[30001 + i], c.rows[i]) << i;
        }
    }
}

// Lines of different lengths under the dialog's choices: short lines get
// empty cells and a longer line a column of its own, in the sniffed sample
// or far below it, in both modes; no line is skipped or cut.
TEST(CsvImport, LinesOfDifferentLengthsAreAllRead) {
    struct Case {
        const char* label;
        std::string content;
        bool header;
        std::vector<std::vector<std::string>> rows;  // the header row first
        uint64_t total_rows;
        std::vector<uint64_t> modes = {kAlwaysSpreadsheet, 0};
    };
    std::string far_below = "n,x,y\n";
    for (int i = 1; i <= 30'000; ++i)
        far_below += i == 25'000 ? fmt::format("{},s\n", i) : fmt::format("{},x{},y{}\n", i, i, i);
    const Case cases[] = {
        {"shorter_lines", "a,b,c\n1\n2,3\n4,5,6\n", true,
         {{"a", "b", "c"}, {"1", "", ""}, {"2", "3", ""}, {"4", "5", "6"}}, 4},
        {"a_longer_line", "a,b\n1\n2,3,4\n", true, {{"a", "b", "column2"}, {"1", "", ""}, {"2", "3", "4"}}, 3},
        {"no_header", "p;q\nr\n", false, {{"col1", "col2"}, {"p", "q"}, {"r", ""}}, 3},
        {"quoted_and_short", "k,v\n\"p,q\",1\nshort\n\"u\nv\",2\n", true,
         {{"k", "v"}, {"p,q", "1"}, {"short", ""}, {"u\nv", "2"}}, 4},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : c.modes) {
            SCOPED_TRACE(std::string(c.label) + (threshold == 0 ? " data view" : " spreadsheet"));
            ScratchDir dir;
            const char32_t delimiter = std::string_view(c.label) == "no_header" ? U';' : U',';
            auto loaded =
                load_csv_with_options({dir.write("ragged.csv", c.content), threshold, delimiter, 0, c.header});
            ASSERT_TRUE(loaded) << loaded.message();
            if (loaded->lazy_source) loaded->lazy_source->wait_for_copy();
            EXPECT_EQ(loaded->rows, c.rows);
            EXPECT_EQ(loaded->total_rows, c.total_rows);
        }
    }
    // A short line past the sniffed sample, of a file read whole and of a
    // Data View's later window.
    ScratchDir dir;
    const auto path = dir.write("far.csv", far_below);
    auto whole = load_csv_with_options({path, kAlwaysSpreadsheet, U',', 0, true});
    ASSERT_TRUE(whole) << whole.message();
    ASSERT_EQ(whole->rows.size(), 30'001u);
    EXPECT_EQ(whole->rows[25'000], (std::vector<std::string>{"25000", "s", ""}));
    EXPECT_EQ(whole->rows[30'000], (std::vector<std::string>{"30000", "x30000", "y30000"}));

    auto view = load_csv_with_options({path, 0, U',', 0, true});
    ASSERT_TRUE(view) << view.message();
    ASSERT_TRUE(view->lazy_source);
    DataTable sheet(std::make_unique<RunAtOnceHost>());
    static_cast<RunAtOnceHost&>(sheet.host()).sheet = &sheet;
    sheet.load_dataset(std::make_shared<const Dataset>(std::move(*view)));
    sheet.data.dataset->lazy_source->wait_for_copy();
    EXPECT_EQ(sheet.data.dataset->total_rows, 30'001u);
    for (uint64_t row : {uint64_t{25'000}, uint64_t{30'000}}) {
        sheet.ensure_rows_loaded(row);
        std::vector<std::string> cells;
        for (uint64_t col = 0; col < 3; ++col) cells.push_back(sheet.dataview_display_text(row, col));
        EXPECT_EQ(cells, whole->rows[row]) << "row " << row;
    }
}

// A "#" is text like any other: lines that begin with one and the text
// after one inside a field reach the cells, on the tab's load and the
// dialog's, in both modes.
TEST(CsvImport, TextFromAHashOnIsKept) {
    struct Case {
        const char* label;
        const char* content;
        std::vector<std::vector<std::string>> rows;  // the header row first
    };
    const Case cases[] = {
        {"ranks", "rank,title\n#1,Alpha\n#2,Beta\n3,Gamma\n",
         {{"rank", "title"}, {"#1", "Alpha"}, {"#2", "Beta"}, {"3", "Gamma"}}},
        {"tags", "id,note\n1,ok\n#2,starts with a hash\n3,fine #tag\n4,\"#quoted\"\n",
         {{"id", "note"}, {"1", "ok"}, {"#2", "starts with a hash"}, {"3", "fine #tag"}, {"4", "#quoted"}}},
        {"colours", "#name,colour\nred,#FF0000\n#blue,#0000FF\n",
         {{"#name", "colour"}, {"red", "#FF0000"}, {"#blue", "#0000FF"}}},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : {kAlwaysSpreadsheet, uint64_t{0}}) {
            SCOPED_TRACE(std::string(c.label) + (threshold == 0 ? " data view" : " spreadsheet"));
            ScratchDir dir;
            const auto path = dir.write("hash.csv", c.content);
            auto tab = load_file(path, threshold);
            auto dialog = load_csv_with_options({path, threshold, U',', 0, true});
            for (auto* loaded : {&tab, &dialog}) {
                ASSERT_TRUE(*loaded) << loaded->message();
                if ((*loaded)->lazy_source) (*loaded)->lazy_source->wait_for_copy();
                EXPECT_EQ((*loaded)->rows, c.rows);
                EXPECT_EQ((*loaded)->total_rows, c.rows.size());
            }
        }
    }
}

// A field longer than DuckDB's default line, quoted or not, on the first
// line or below the sniffed sample of a file read whole: the file opens with
// every cell whole, through the dialog as through the tab's own open (which
// refused it with DuckDB's "Maximum line size of 2000000 bytes exceeded").
// (A Data View meets a long line below its first window only when it reads
// that far, after the load.)
TEST(CsvImport, FieldsPastTwoMegabytesAreReadWhole) {
    const std::string wide(3'000'000, 'w');
    std::string below = "k,v\n";
    for (int i = 1; i <= 30'000; ++i) below += fmt::format("{},x\n", i);
    below += "last,\"" + wide + ", still one field\"\n";
    struct Case {
        const char* label;
        std::string content;
        size_t row;  // the long field's row, the header row 0
        std::vector<std::string> cells;
        uint64_t total_rows;
        std::vector<uint64_t> modes;
    };
    const Case cases[] = {
        {"first_line", "shape,n\n" + wide + ",1\n2,3\n", 1, {wide, "1"}, 3, {kAlwaysSpreadsheet, 0}},
        {"far_below", below, 30'001, {"last", wide + ", still one field"}, 30'002, {kAlwaysSpreadsheet}},
    };
    for (const Case& c : cases) {
        for (uint64_t threshold : c.modes) for (bool dialog : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (threshold == 0 ? " data view" : " spreadsheet") +
                         (dialog ? " through the dialog" : " opened"));
            ScratchDir dir;
            const auto path = dir.write("long.csv", c.content);
            auto loaded = dialog ? load_csv_with_options({path, threshold, U',', 0, true}) : load_file(path, threshold);
            ASSERT_TRUE(loaded) << loaded.message().substr(0, 300);
            if (loaded->lazy_source) loaded->lazy_source->wait_for_copy();
            EXPECT_EQ(loaded->total_rows, c.total_rows);
            if (threshold == 0) {
                auto window = loaded->lazy_source->fetch_all_rows();
                ASSERT_TRUE(window) << window.message().substr(0, 300);
                ASSERT_EQ(window->size() + 1, c.total_rows);
                EXPECT_TRUE((*window)[c.row - 1] == c.cells);
            } else {
                ASSERT_EQ(loaded->rows.size(), c.total_rows);
                EXPECT_TRUE(loaded->rows[c.row] == c.cells);
            }
        }
    }
}

TEST(CsvImport, WithoutHeaderTheColumnsAreNumbered) {
    ScratchDir dir;
    auto loaded = load_csv_with_options({dir.write("t.csv", "1,x\n2,y\n"), kAlwaysSpreadsheet, U',', 0, false});
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_EQ(loaded->rows.size(), 3u);
    EXPECT_EQ(loaded->rows[0], (std::vector<std::string>{"col1", "col2"}));
    EXPECT_EQ(loaded->rows[1], (std::vector<std::string>{"1", "x"}));
    EXPECT_EQ(loaded->total_rows, 3u);
}

TEST(CsvImport, SkippedLinesComeBeforeTheHeader) {
    ScratchDir dir;
    auto loaded = load_csv_with_options(
        {dir.write("t.csv", "junk one\njunk two\njunk three\nname,qty\npen,3\n"), kAlwaysSpreadsheet, U',', 3, true});
    ASSERT_TRUE(loaded) << loaded.message();
    ASSERT_EQ(loaded->rows.size(), 2u);
    EXPECT_EQ(loaded->rows[0], (std::vector<std::string>{"name", "qty"}));
    EXPECT_EQ(loaded->rows[1], (std::vector<std::string>{"pen", "3"}));
}

// Skipping as many lines as the file has, or more, leaves nothing to read:
// the load is refused instead of showing a column named after a skipped
// line ("a" for three lines skipped of "a\nb\n") or one DuckDB names itself
// ("column0" for two).
TEST(CsvImport, SkippingEveryLineLeavesNoColumns) {
    struct Case {
        const char* content;
        uint32_t skip;
        bool header;
        std::vector<TextRow> rows;  // empty: refused as having no columns
    };
    const Case cases[] = {
        {"a\nb\n", 1, true, {{"b"}}},
        {"a\nb\n", 2, true, {}},
        {"a\nb\n", 3, true, {}},
        {"a\nb\n", 2, false, {}},
        {"a\nb", 2, true, {}},
        {"a\nb\n\n \n", 2, true, {}},
        {"t1\r\nt2\r\n", 2, true, {}},
        {"t1\r\nt2\r\nid,name\r\n1,x\r\n", 2, true, {{"id", "name"}, {"1", "x"}}},
        {"\xEF\xBB\xBFtitle\nid\n", 2, true, {}},
        {"\xEF\xBB\xBFtitle\nid\n", 1, true, {{"id"}}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        for (uint64_t threshold : {kAlwaysSpreadsheet, uint64_t{0}}) {
            SCOPED_TRACE(fmt::format("{:?} skipping {} ({})", c.content, c.skip, threshold ? "in memory" : "Data View"));
            auto loaded = load_csv_with_options({dir.write("t.csv", c.content), threshold, U',', c.skip, c.header});
            if (c.rows.empty()) {
                ASSERT_FALSE(loaded) << "loaded with the header " << fmt::format("{}", loaded->rows.at(0));
                EXPECT_EQ(loaded.message(), "File contains no columns");
                continue;
            }
            ASSERT_TRUE(loaded) << loaded.message();
            std::vector<TextRow> rows = {loaded->lazy_source ? loaded->lazy_source->header_names() : loaded->rows[0]};
            if (loaded->lazy_source) {
                auto all = loaded->lazy_source->fetch_all_rows();
                loaded->lazy_source->wait_for_copy();
                ASSERT_TRUE(all) << all.message();
                rows.insert(rows.end(), all->begin(), all->end());
            } else {
                rows.insert(rows.end(), loaded->rows.begin() + 1, loaded->rows.end());
            }
            EXPECT_EQ(rows, c.rows);
        }
    }
}

TEST(CsvImport, PathsWithQuotesAndGlobCharactersLoadTheNamedFile) {
    ScratchDir dir;
    for (const char* name : {"o'brien.csv", "a*b[1].csv"}) {
        auto loaded = load_csv_with_options({dir.write(name, "k\nv\n"), kAlwaysSpreadsheet, U',', 0, true});
        ASSERT_TRUE(loaded) << name << ": " << loaded.message();
        EXPECT_EQ(loaded->rows[1], (std::vector<std::string>{"v"})) << name;
    }
}

TEST(CsvImport, AMissingFileFailsWithTheLoadersText) {
    ScratchDir dir;
    auto loaded = load_csv_with_options({dir.path() / "gone.csv", kAlwaysSpreadsheet, U',', 0, true});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.message().rfind("Failed to load CSV: ", 0), 0u) << loaded.message();
}

TEST(CsvImport, TheStatementQuotesItsLiteralsAndRefusesNul) {
    auto quoted = csv_view_statement("/tmp/it's.csv", U'\'', 2, false);
    ASSERT_TRUE(quoted) << quoted.message();
    EXPECT_EQ(*quoted,
              "CREATE VIEW data AS SELECT * FROM read_csv('/tmp/it''s.csv', delim='''', header=false, skip=2, "
              "all_varchar=true, strict_mode=false)");
    auto nul = csv_view_statement("/tmp/a.csv", U'\0', 0, true);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.message(), "load_csv_with_options: the delimiter cannot be NUL");
}

// A file read into memory holds every cell as the row-by-row reading of the
// same file gives it, over lines that try the reader: doubled quotes,
// delimiters and line breaks inside quotes, empty and missing fields,
// multi-byte characters, numbers and dates kept as written, and one field
// far longer than the rest, on many chunks.
// A CSV saved in UTF-16 with its byte order mark, as Windows programs
// save "Unicode" text, opens as its text in either byte order, on the tab's
// load and the dialog's, in both modes; it was refused before, with
// DuckDB's advice to set an encoding. The bytes are Python's encodings of
// the rows below.
TEST(CsvImport, Utf16FilesReadAsTheirText) {
    using namespace std::string_literals;
    const std::string little =
        "\xFF\xFE\x6E\x00\x61\x00\x6D\x00\x65\x00\x2C\x00\x63\x00\x69\x00\x74\x00\x79\x00\x2C\x00\x6E\x00\x0D\x00"
        "\x0A\x00\x5A\x00\x6F\x00\xEB\x00\x2C\x00\x22\x00\x4B\x00\xF6\x00\x6C\x00\x6E\x00\x2C\x00\x20\x00\x44\x00"
        "\x45\x00\x22\x00\x2C\x00\x31\x00\x0D\x00\x0A\x00\x4E\x67\x2C\x00\x22\x00\x74\x00\x77\x00\x6F\x00\x0D\x00"
        "\x0A\x00\x6C\x00\x69\x00\x6E\x00\x65\x00\x73\x00\x22\x00\x2C\x00\x32\x00\x0D\x00\x0A\x00\x3D\xD8\x00\xDE"
        "\x2C\x00\x78\x00\x2C\x00\x33\x00\x0D\x00\x0A\x00"s;
    const std::string big =
        "\xFE\xFF\x00\x6E\x00\x61\x00\x6D\x00\x65\x00\x2C\x00\x63\x00\x69\x00\x74\x00\x79\x00\x2C\x00\x6E\x00\x0D"
        "\x00\x0A\x00\x5A\x00\x6F\x00\xEB\x00\x2C\x00\x22\x00\x4B\x00\xF6\x00\x6C\x00\x6E\x00\x2C\x00\x20\x00\x44"
        "\x00\x45\x00\x22\x00\x2C\x00\x31\x00\x0D\x00\x0A\x67\x4E\x00\x2C\x00\x22\x00\x74\x00\x77\x00\x6F\x00\x0D"
        "\x00\x0A\x00\x6C\x00\x69\x00\x6E\x00\x65\x00\x73\x00\x22\x00\x2C\x00\x32\x00\x0D\x00\x0A\xD8\x3D\xDE\x00"
        "\x00\x2C\x00\x78\x00\x2C\x00\x33\x00\x0D\x00\x0A"s;
    ASSERT_EQ(little.size(), 116u);
    ASSERT_EQ(big.size(), 116u);
    const std::vector<std::vector<std::string>> rows = {
        {"name", "city", "n"},
        {"Zo\xC3\xAB", "K\xC3\xB6ln, DE", "1"},
        {"\xE6\x9D\x8E", "two\r\nlines", "2"},
        {"\xF0\x9F\x98\x80", "x", "3"},
    };
    for (const auto& [label, bytes] : {std::pair{"little-endian", little}, std::pair{"big-endian", big}}) {
        for (uint64_t threshold : {kAlwaysSpreadsheet, uint64_t{0}}) {
            for (bool dialog : {true, false}) {
                SCOPED_TRACE(fmt::format("{} {} {}", label, threshold == 0 ? "data view" : "spreadsheet",
                                         dialog ? "dialog" : "tab"));
                ScratchDir dir;
                const auto path = dir.write("unicode.csv", bytes);
                auto loaded = dialog ? load_csv_with_options({path, threshold, U',', 0, true}) : load_file(path, threshold);
                ASSERT_TRUE(loaded) << loaded.message();
                EXPECT_EQ(loaded->rows, rows);
                EXPECT_EQ(loaded->total_rows, 4u);
                if (loaded->lazy_source) {
                    loaded->lazy_source->wait_for_copy();
                    auto all = loaded->lazy_source->fetch_all_rows();
                    ASSERT_TRUE(all) << all.message();
                    EXPECT_EQ(*all, std::vector<std::vector<std::string>>(rows.begin() + 1, rows.end()));
                }
            }
        }
    }
}

// A file in Latin-1 or Windows-1252 (not UTF-8) is refused in the user's
// words, naming the line of its first such byte, on the tab's load and the
// dialog's; DuckDB's own text named another line ("Original Line: name,qty"
// for a byte on line 2) and advised SQL options. Valid UTF-8, a U+FFFD of
// its own included, loads.
TEST(CsvImport, AFileNotInUtf8IsRefusedInTheUsersWords) {
    std::string far = "n,t\n";
    for (int i = 0; i < 30'000; ++i) far += std::to_string(i) + ",x\n";
    far += "30000,caf\xE9\n";  // physical line 30,002
    struct Case {
        const char* file;
        std::string content;
        const char* dialog;  // the dialog's message, none when it loads
        const char* tab;     // the tab's
    };
    const Case cases[] = {
        {"latin1.csv", "name,qty\ncaf\xE9,3\nbob,4\n",
         "Failed to load CSV: the file is not UTF-8 text: line 2 holds the byte 0xE9, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again",
         "Failed to load file: the file is not UTF-8 text: line 2 holds the byte 0xE9, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again"},
        {"euro.csv", "item,price\r\ntea,3\r\ncake,\x80 4\r\n",
         "Failed to load CSV: the file is not UTF-8 text: line 3 holds the byte 0x80, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again",
         "Failed to load file: the file is not UTF-8 text: line 3 holds the byte 0x80, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again"},
        {"far.csv", far,
         "Row fetch failed: the file is not UTF-8 text: line 30002 holds the byte 0xE9, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again",
         "Row fetch failed: the file is not UTF-8 text: line 30002 holds the byte 0xE9, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again"},
        {"latin1.json", "[{\"name\":\"caf\xE9\"}]", nullptr,
         "Failed to load file: the file is not UTF-8 text: line 1 holds the byte 0xE9, which UTF-8 does not allow "
         "there. Save the file as UTF-8 (or UTF-16) and open it again"},
        {"replacement.csv", "a,b\n\xEF\xBF\xBD,\xC3\xA9\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScratchDir dir;
        const auto path = dir.write(c.file, c.content);
        auto tab = load_file(path, kAlwaysSpreadsheet);
        if (c.tab) {
            ASSERT_FALSE(tab);
            EXPECT_EQ(tab.message(), c.tab);
        } else {
            ASSERT_TRUE(tab) << tab.message();
            EXPECT_EQ(tab->rows.back(), (std::vector<std::string>{"\xEF\xBF\xBD", "\xC3\xA9"}));
        }
        if (std::string_view(c.file).ends_with(".json")) continue;
        auto dialog = load_csv_with_options({path, kAlwaysSpreadsheet, U',', 0, true});
        if (c.dialog) {
            ASSERT_FALSE(dialog);
            EXPECT_EQ(dialog.message(), c.dialog);
        } else {
            ASSERT_TRUE(dialog) << dialog.message();
        }
    }
}

TEST(CsvImport, RowsInMemoryAreTheCellsOfTheFile) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        // {as written in the file, as the cell reads}
        {"plain", "plain"},
        {"\"Smith, J\"", "Smith, J"},
        {"\"say \"\"hi\"\"\"", "say \"hi\""},
        {"\"two\nlines\"", "two\nlines"},
        {"", ""},
        {"\"\"", ""},
        {"h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9d\x84\x9e \xe6\x97\xa5\xe6\x9c\xac",
         "h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9d\x84\x9e \xe6\x97\xa5\xe6\x9c\xac"},
        {"\" padded \"", " padded "},
        {"\"a,\"\"b\"\"\nc\"", "a,\"b\"\nc"},
    };
    const std::vector<std::string> numbers = {"123456789012345678901234567890.000000000000000000001", "-0.000", "007",
                                              "1e-400", "18446744073709551616", "3.14159265358979323846264338"};
    const std::vector<std::string> days = {"2024-02-29", "1999-12-31T23:59:59.123456+05:30", "31/12/1999", "0001-01-01"};
    const std::string long_text = std::string(150'000, 'x') + "\xc3\xa9" + std::string(50'000, 'y');
    constexpr int kRows = 20'000;
    constexpr int kLongRow = 7'777;

    std::string content = "id,text,num,day,note\n";
    std::vector<std::vector<std::string>> expected = {{"id", "text", "num", "day", "note"}};
    for (int i = 0; i < kRows; ++i) {
        const auto& [written, read] = texts[i % texts.size()];
        const std::string& number = numbers[i % numbers.size()];
        const std::string& day = days[i % days.size()];
        const std::string note = i == kLongRow ? long_text : i % 4 == 0 ? "" : "n" + std::to_string(i);
        content += std::to_string(i) + "," + written + "," + number + "," + day + "," + note + "\n";
        expected.push_back({std::to_string(i), read, number, day, note});
    }
    ScratchDir dir;
    const auto path = dir.write("adversarial.csv", content);

    auto tab = load_file(path, kAlwaysSpreadsheet);
    auto dialog = load_csv_with_options({path, kAlwaysSpreadsheet, U',', 0, true});
    for (auto* loaded : {&tab, &dialog}) {
        ASSERT_TRUE(*loaded) << loaded->message();
        ASSERT_EQ((*loaded)->rows.size(), expected.size());
        EXPECT_EQ((*loaded)->total_rows, expected.size());
        for (size_t r = 0; r < expected.size(); ++r) ASSERT_EQ((*loaded)->rows[r], expected[r]) << "row " << r;
    }
    // The row-by-row reading of the same file, as a Data View reads it whole.
    auto view = load_csv_with_options({path, 0, U',', 0, true});
    ASSERT_TRUE(view) << view.message();
    ASSERT_TRUE(view->lazy_source);
    auto all = view->lazy_source->fetch_all_rows();
    view->lazy_source->wait_for_copy();
    ASSERT_TRUE(all) << all.message();
    ASSERT_EQ(all->size() + 1, expected.size());
    for (size_t r = 0; r < all->size(); ++r) ASSERT_EQ((*all)[r], expected[r + 1]) << "data row " << r;
}

}  // namespace
}  // namespace datatable
