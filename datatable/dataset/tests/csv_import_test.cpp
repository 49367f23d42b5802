#include "datatable/dataset/csv_import.h"

#include "datatable/tests/fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::ScratchDir;
constexpr uint64_t kAlwaysSpreadsheet = std::numeric_limits<uint64_t>::max();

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

}  // namespace
}  // namespace datatable
