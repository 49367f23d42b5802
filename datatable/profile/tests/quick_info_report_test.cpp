// The Markdown report of a quick-info record.
#include "datatable/profile/quick_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace datatable {
namespace {

using namespace std::chrono;

// One NaN serves both as a statistic inside a section and as a direct argument of fixed_decimals;
// both print as "NaN".
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fixes the time stamp so the title lines can be compared as whole strings. The 59 seconds show
// that the report cuts to the minute: 12:07:59 prints as 12:07, not 12:08.
QuickInfo at_noon() {
    QuickInfo info;
    info.generated_at = sys_days{year{2024} / 3 / 5} + hours{12} + minutes{7} + seconds{59};
    return info;
}

TEST(QuickInfoReport, EmptyRecordIsTitleAndHeadingOnly) {
    QuickInfo info = at_noon();
    // The row count is taken from this field, while the column count follows the columns list,
    // here empty and so 0.
    info.rows = 42;
    EXPECT_EQ(quick_info_report(info), "# Quick info\n\n_Generated 2024-03-05 12:07 UTC · 42 rows · 0 columns_\n\n");
}

TEST(QuickInfoReport, ScatterWithNaNAndTruncation) {
    QuickInfo info = at_noon();
    QuickInfoSection::Scatter s;
    s.x = "a";
    s.y = "b";
    s.pearson = kNaN;
    s.spearman = 0.12345;
    s.n = 12000;
    s.truncated = true;
    // The "showing 5000" of the expected line matches the number of points held, and the "of
    // 12000" matches n.
    s.points.assign(5000, {1.0, 2.0});
    info.sections.push_back({s});
    // The section already pushed holds its own copy of s, so the changes from here on shape just
    // the second section.
    s.truncated = false;
    s.n = 3;
    s.pearson = -0.5;
    s.points.resize(3);
    info.sections.push_back({s});
    const std::string report = quick_info_report(info);
    EXPECT_NE(report.find("## Scatter — a × b\n\n- Pearson: NaN · Spearman: 0.123 · n: 12000 (showing 5000 of 12000 "
                          "points)\n\n"),
              std::string::npos)
        << report;
    // With truncated false the line ends right after n, without the "showing" part.
    EXPECT_NE(report.find("- Pearson: -0.500 · Spearman: 0.123 · n: 3\n\n"), std::string::npos) << report;
}

TEST(QuickInfoReport, MatrixGroupsContingencySummaryAndColumns) {
    QuickInfo info = at_noon();
    info.rows = 10;
    QuickInfoSection::GroupBy g{"price", "city", {}};
    // The row prints the five quantiles and the count of 3, which moves to the front; the last two
    // values, 2.0 and 1.0, do not appear in it.
    g.groups.push_back({"Oslo", 1.0, 1.5, 2.0, 2.5, 3.0, 3, 2.0, 1.0});
    info.sections.push_back({g});
    // The table arrives as finished Markdown ending in a newline; the report adds one more for the
    // blank line.
    info.sections.push_back({QuickInfoSection::Contingency{"a", "b", "| a \\ b | x |\n|---|---|\n| y | 1 |\n"}});
    QuickInfoSection::CorrelationMatrix m;
    m.names = {"x", "y", "z"};
    // Starts with nine empty optionals; a pair left empty prints as a dash, as the diagonal does.
    m.pearson.assign(3, std::vector<std::optional<double>>(3));
    m.spearman = m.pearson;
    // Row index above column index means the lower triangle, so this is row y, column x: 0.50.
    m.pearson[1][0] = 0.5;
    m.pearson[2][0] = -1.0;
    // Above the diagonal the value comes from spearman: row x, column y is 0.25. The 0.999 at row
    // y, column z rounds to 1.00 with two decimals.
    m.spearman[0][1] = 0.25;
    m.spearman[1][2] = 0.999;
    m.skipped = {"t", "u"};
    info.sections.push_back({m});
    info.sections.push_back({QuickInfoSection::ColumnSummary{"| column |\n"}});

    ColumnQuickInfo words;
    // The pipe and the backtick reach the heading unchanged.
    words.label = "w|`";
    words.dtype = profile::ColumnKind::String;
    words.n_total = 10;
    words.n_null = 7;
    words.n_distinct = 10;
    // Ten values with counts from 10 down to 1; the report stops after the fifth, v4 with 6.
    for (int i = 0; i < 10; ++i) words.top.push_back({"v" + std::to_string(i), static_cast<uint64_t>(10 - i)});
    words.notes = {{"More than half null (7/10 = 70%)", true}, {"An id", false}};
    info.columns.push_back(words);
    // The copy keeps the ten top values, yet the date column's section is expected to show no top
    // list.
    ColumnQuickInfo dates = words;
    dates.label = "d";
    dates.dtype = profile::ColumnKind::Date;
    dates.notes.clear();
    info.columns.push_back(dates);
    ColumnQuickInfo numbers;
    numbers.label = "n";
    numbers.dtype = profile::ColumnKind::Float;
    numbers.n_total = 4;
    numbers.n_distinct = 4;
    // The summary of 1, 2, 3, 4: the deviation is the square root of 5/3, about 1.291, and p25 is
    // 1 + 0.25 * 3 = 1.75. The values 1.03, 1.15 and 3.97 are not printed.
    numbers.numeric = profile::NumericSummary{1, 4, 2.5, 1.2909944487358056, 1.03, 1.15, 1.75, 2.5, 3.25, 3.85, 3.97};
    numbers.top = {{"1", 1}};
    info.columns.push_back(numbers);

    EXPECT_EQ(quick_info_report(info),
              "# Quick info\n\n"
              "_Generated 2024-03-05 12:07 UTC · 10 rows · 3 columns_\n\n"
              "## price by city\n\n"
              "| group | n | min | q25 | median | q75 | max |\n"
              "|---|---|---|---|---|---|---|\n"
              "| Oslo | 3 | 1.000 | 1.500 | 2.000 | 2.500 | 3.000 |\n\n"
              "## Contingency — a × b\n\n"
              "| a \\ b | x |\n|---|---|\n| y | 1 |\n\n"
              "## Correlation matrix\n\n"
              "Lower triangle = Pearson · upper triangle = Spearman\n\n"
              "| | x | y | z | \n"
              "|---|---|---|---|\n"
              "| x | — | 0.25 | — | \n"
              "| y | 0.50 | — | 1.00 | \n"
              "| z | -1.00 | — | — | \n"
              "\n_Skipped 2 non-numeric: t, u_\n\n"
              "## Per-column summary\n\n"
              "| column |\n\n"
              "## w|` (string)\n\n"
              "- rows: 10 · null: 7 · distinct: 10\n"
              "- top:\n"
              "  - `v0` (10)\n  - `v1` (9)\n  - `v2` (8)\n  - `v3` (7)\n  - `v4` (6)\n"
              "- ⚠ More than half null (7/10 = 70%)\n"
              "- ℹ An id\n\n"
              "## d (date)\n\n"
              "- rows: 10 · null: 7 · distinct: 10\n\n"
              "## n (float)\n\n"
              "- rows: 4 · null: 0 · distinct: 4\n"
              "- min: 1.000 · max: 4.000 · mean: 2.500 · stddev: 1.291\n"
              "- p25: 1.750 · p50: 2.500 · p75: 3.250 · p95: 3.850\n\n");
}

TEST(QuickInfoReport, HalfNullNoteRoundsTiesToEven) {
    EXPECT_EQ(more_than_half_null(600, 1000)->text, "More than half null (600/1000 = 60%)");
    EXPECT_TRUE(more_than_half_null(600, 1000)->warn);
    EXPECT_FALSE(more_than_half_null(500, 1000).has_value());
    EXPECT_FALSE(more_than_half_null(0, 0).has_value());
    // 5/8 is 62.5 percent, a tie that goes down to the even 62; 7/8 is 87.5, whose even neighbour
    // is 88 above it.
    EXPECT_EQ(more_than_half_null(5, 8)->text, "More than half null (5/8 = 62%)");
    EXPECT_EQ(more_than_half_null(7, 8)->text, "More than half null (7/8 = 88%)");
    EXPECT_EQ(fixed_decimals(kNaN, 3), "NaN");
    EXPECT_EQ(fixed_decimals(0.125, 2), "0.12");  // an exact tie goes to even
    EXPECT_EQ(fixed_decimals(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

}  // namespace
}  // namespace datatable
