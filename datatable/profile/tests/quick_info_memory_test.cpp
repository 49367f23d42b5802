// Quick info of Spreadsheet sheets: the column reader, header detection,
// profiles and notes, the cross-column sections and the whole report.
#include "datatable/profile/quick_info.h"
#include "datatable/profile/quick_sections.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace datatable {
namespace {

using testing::TypedSheet;
using testing::at;
using namespace std::chrono;

// A fixed time for the golden report, whose second line prints it to the minute.
constexpr sys_seconds kQuickInfoMemoryNoon = sys_days{year{2024} / 3 / 5} + hours{12};

// Returns a pointer into info, or null when there is no scatter section. The QuickInfo must
// outlive the pointer, so do not pass a temporary.
const QuickInfoSection::Scatter* scatter_of(const QuickInfo& info) {
    for (const auto& s : info.sections) {
        if (auto* p = std::get_if<QuickInfoSection::Scatter>(&s.kind)) return p;
    }
    return nullptr;
}

// The reader stops at the last used row of the whole sheet, but each row in between is present, so
// an index into the grid is also a sheet row.
TEST(ReadColumns, UsedRowsNotThePaddedGrid) {
    TypedSheet s;
    s.type("A1", "x");
    s.type("B10", "y");
    const auto grid = s.table.read_columns();
    ASSERT_EQ(grid.size(), 10u);  // not the 100,000 rows of the grid
    ASSERT_EQ(grid[0].size(), s.table.col_count());
    EXPECT_EQ(grid[0][0], "x");
    EXPECT_EQ(grid[9][1], "y");
    // Row 5 holds nothing, yet it comes back as empty text instead of being left out.
    EXPECT_EQ(grid[5][0], "");

    TypedSheet far;
    // Row and column count from 0 here, so this is cell C1000, and the extent is a row count: 999
    // + 1.
    far.table.set_cell_text(999, 2, "late");
    EXPECT_EQ(far.table.read_columns().size(), 1000u);
    EXPECT_EQ(far.table.content.text_rows_extent, std::optional<uint64_t>(1000));
}

// The dataset's header takes sheet row 0 and its records start on row 1. The cell typed at row 2,
// column 1 therefore covers the loaded "4".
TEST(ReadColumns, LoadedWindowAndItsHeaderRow) {
    TypedSheet s;
    auto d = std::make_shared<Dataset>(Dataset::from_rows("d", {"h1", "h2"}, {{"1", "2"}, {"3", "4"}}));
    s.table.load_dataset(d);
    s.table.set_cell_text(2, 1, "typed");
    const auto grid = s.table.read_columns();
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0], (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(grid[1], (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(grid[2], (std::vector<std::string>{"3", "typed"}));
}

// Each column decides for itself whether row 0 is a header. Text over numbers is one, and that row
// then leaves the column's count: A has 3 values where B and C have 4.
TEST(QuickInfoMemory, HeaderDecisionPerColumn) {
    TypedSheet s;
    s.column('A', {"price", "10", "20", "30"});
    s.column('B', {"NaN", "1", "2", "3"});
    s.column('C', {"red", "green", "blue", "red"});
    const QuickInfo info = profile_columns_in_memory(s.table, {0, 1, 2});
    ASSERT_EQ(info.columns.size(), 3u);
    EXPECT_EQ(info.columns[0].label, "price");
    EXPECT_EQ(info.columns[0].n_total, 3u);
    EXPECT_EQ(info.columns[0].dtype, profile::ColumnKind::Int);
    // A NaN in row 0 is numeric text: no header, and the text makes B mixed.
    EXPECT_EQ(info.columns[1].label, "B");
    EXPECT_EQ(info.columns[1].n_total, 4u);
    EXPECT_EQ(info.columns[1].dtype, profile::ColumnKind::Mixed);
    // Words only: row 0 is data.
    EXPECT_EQ(info.columns[2].label, "C");
    // This shows that row 0 was counted. Without it red, green and blue would occur once each, and
    // byte order would put blue first.
    EXPECT_EQ(info.columns[2].top[0].value, "red");
    // The sheet's row count includes the header row, whatever the columns decide.
    EXPECT_EQ(info.rows, 4u);
}

TEST(QuickInfoMemory, FormulaResultsSparklinesAndMissingColumns) {
    TypedSheet s;
    s.column('A', {"1", "=A1+1", "=A2*10", ""});
    s.type("B1", "x");
    // The formulas have no results until the queue is drained, and the profile reads results, not
    // formula texts.
    drain(*s.queue, s.table);
    // A cell whose value is an encoded sparkline shows nothing.
    auto values = std::make_shared<CellValueMap>(*s.table.content.cell_values);
    // Both containers are edited as copies and put back as new pointers, so a holder of the old
    // ones sees no change. They must be replaced together, because the new value refers to a
    // string interned in the new table.
    auto strings = std::make_shared<sheetcore::StringTable>(*s.table.content.formula_result_strings);
    (*values)[at("A4")] = sheetcore::Value::text(strings->intern("\xEE\x80\x80SPK1|line|1,2,3"));
    s.table.content.cell_values = values;
    s.table.content.formula_result_strings = strings;
    s.table.set_cell_text(3, 0, "=SPARKLINE(A1:A3)");

    // Column 40 lies beyond the typed cells. It still gets an entry, labelled by its letters (26
    // for AA plus 14 gives AO), with a warning instead of an error.
    const QuickInfo info = profile_columns_in_memory(s.table, {0, 40});
    const ColumnQuickInfo& a = info.columns[0];
    EXPECT_EQ(a.n_total, 4u);
    // The sparkline cell counts as a row of the column, but as a null one.
    EXPECT_EQ(a.n_null, 1u);
    ASSERT_TRUE(a.numeric.has_value());
    EXPECT_EQ(a.numeric->max, 20.0);
    EXPECT_EQ(a.samples, (std::vector<std::string>{"1", "2", "20"}));
    const ColumnQuickInfo& far = info.columns[1];
    EXPECT_EQ(far.label, "AO");
    EXPECT_EQ(far.dtype, profile::ColumnKind::Empty);
    ASSERT_EQ(far.notes.size(), 1u);
    EXPECT_EQ(far.notes[0].text, "Column is empty");
    EXPECT_TRUE(far.notes[0].warn);
}

TEST(QuickInfoMemory, KindsAndNotes) {
    TypedSheet s;
    s.column('A', {"1", "2.5", "3"});
    s.column('B', {"1", "x"});
    s.column('C', {"1", "true"});  // "true" over a number would be a header
    // These ten rows set the height of the sheet, and with it the null counts of the shorter
    // columns.
    s.column('D', {"5", "5", "5", "5", "5", "5", "5", "5", "5", "5"});
    s.column('E', {"a", "b", "c"});
    // The quartiles are 2.25 and 4, so the upper fence is 4 + 1.5 * 1.75 = 6.625 and 100 is the
    // one outlier. It also pulls the mean to 12.7 over a median of 3, hence the skew note.
    s.column('F', {"1", "2", "2", "3", "3", "3", "4", "4", "5", "100"});
    const QuickInfo info = profile_columns_in_memory(s.table, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(info.columns[0].dtype, profile::ColumnKind::Float);
    EXPECT_EQ(info.columns[1].dtype, profile::ColumnKind::Mixed);
    EXPECT_EQ(info.columns[2].dtype, profile::ColumnKind::Mixed);
    // Flattens a column's notes to texts, with "! " before a warning, so one comparison covers
    // wording, severity and order.
    auto texts = [&](size_t i) {
        std::vector<std::string> out;
        for (const auto& n : info.columns[i].notes) out.push_back((n.warn ? "! " : "") + n.text);
        return out;
    };
    // 7 of 10 rows empty (the sheet reads ten rows).
    EXPECT_EQ(texts(0), (std::vector<std::string>{"! More than half null (7/10 = 70%)"}));
    EXPECT_EQ(texts(3), (std::vector<std::string>{"Constant column (stddev = 0)"}));
    EXPECT_EQ(texts(4), (std::vector<std::string>{"! More than half null (7/10 = 70%)",
                                                  "Looks like an ID — every value is unique"}));
    EXPECT_EQ(texts(5), (std::vector<std::string>{"Right-skewed distribution", "1 outliers (IQR rule)"}));

    // The same kind of column on a three-row sheet has no empty rows, so the null warning goes and
    // the ID note stays.
    TypedSheet ids;
    ids.column('A', {"a1", "a2", "a3"});
    const QuickInfo id_info = profile_columns_in_memory(ids.table, {0});
    EXPECT_EQ(id_info.columns[0].notes.size(), 1u);
    EXPECT_EQ(id_info.columns[0].notes[0].text, "Looks like an ID — every value is unique");
}

// A column of one number repeated is constant whatever the number: ten
// cells of 0.1 lacked the note and showed a spread, and paired with another
// column gave a Pearson coefficient where it has none.
TEST(QuickInfoMemory, EqualNumbersWithoutABinaryFormAreAConstantColumn) {
    TypedSheet s;
    s.column('A', {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
    s.column('B', std::vector<std::string>(10, "0.1"));
    s.column('C', std::vector<std::string>(10, "1.1"));
    // Takes in A and B, so that the report has a pair to correlate. B and C are then profiled
    // alone in the loop.
    const QuickInfo info = profile_columns_in_memory(s.table, {0, 1});
    for (const uint64_t col : {1u, 2u}) {
        const QuickInfo one = profile_columns_in_memory(s.table, {col});
        ASSERT_TRUE(one.columns[0].numeric);
        EXPECT_EQ(one.columns[0].numeric->stddev, 0.0) << col;
        ASSERT_EQ(one.columns[0].notes.size(), 1u) << col;
        EXPECT_EQ(one.columns[0].notes[0].text, "Constant column (stddev = 0)") << col;
    }
    const std::string report = quick_info_report(info);
    // A column without spread makes the divisor of the coefficient 0, so both coefficients print
    // as NaN, while n still counts the ten pairs.
    EXPECT_NE(report.find("- Pearson: NaN · Spearman: NaN · n: 10\n"), std::string::npos) << report;
    EXPECT_NE(report.find("- min: 0.100 · max: 0.100 · mean: 0.100 · stddev: 0.000\n"), std::string::npos) << report;
}

TEST(QuickInfoMemory, ScatterKeepsOrSamplesItsPoints) {
    // The two sizes sit on either side of the limit: 5000 points are all kept, and 5001 are
    // sampled down to 5000 with truncated set. In both cases n reports the full number of pairs.
    for (const int n : {5000, 5001}) {
        TypedSheet s;
        for (int i = 0; i < n; ++i) {
            s.table.set_cell_text(i, 0, std::to_string(i));
            s.table.set_cell_text(i, 1, std::to_string(2 * i + 1));
        }
        const QuickInfo info = profile_columns_in_memory(s.table, {0, 1});
        const auto* scatter = scatter_of(info);
        ASSERT_NE(scatter, nullptr);
        EXPECT_EQ(scatter->n, static_cast<uint64_t>(n));
        EXPECT_EQ(scatter->points.size(), 5000u);
        EXPECT_EQ(scatter->truncated, n > 5000);
        // The second column is 2 * i + 1, an exact line, so any sample of it has the same
        // coefficient.
        EXPECT_DOUBLE_EQ(scatter->pearson, 1.0);
        // The points are compared one by one when none was dropped; then they must be in row
        // order.
        if (n == 5000) {
            for (int i = 0; i < n; ++i) ASSERT_EQ(scatter->points[i], std::make_pair(double(i), double(2 * i + 1)));
        }
        // Two number columns give the scatter first and the matrix after it.
        ASSERT_EQ(info.sections.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<QuickInfoSection::CorrelationMatrix>(info.sections[1].kind));
    }
}

TEST(QuickInfoSections, ChoiceByKinds) {
    // Sets just the label and the kind. The numeric summary stays absent, which is why the summary
    // table below shows dashes for mean and median.
    auto column = [](const char* label, profile::ColumnKind kind) {
        ColumnQuickInfo c;
        c.label = label;
        c.dtype = kind;
        return c;
    };
    using K = profile::ColumnKind;
    const std::vector<std::string> numbers{"1", "2", "3"}, dates{"2024-01-01", "2024-01-02", "2024-01-03"};
    // A number column paired with a date column has no section of its own.
    EXPECT_TRUE(build_quick_info_sections({column("n", K::Int), column("d", K::Date)}, {numbers, dates}).empty());
    // Three columns with a single number column get the summary table, as there is nothing to
    // correlate. The string column is given date texts: the choice goes by dtype, not by the
    // values.
    const auto three = build_quick_info_sections(
        {column("n", K::Int), column("s", K::String), column("d", K::Date)}, {numbers, dates, dates});
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(std::get<QuickInfoSection::ColumnSummary>(three[0].kind).table,
              "| column | dtype | mean | median | missing % |\n|---|---|---|---|---|\n"
              "| n | int | — | — | — |\n| s | string | — | — | — |\n| d | date | — | — | — |\n");

    std::vector<ColumnQuickInfo> fourteen;
    std::vector<std::vector<std::string>> values;
    for (int i = 0; i < 14; ++i) {
        fourteen.push_back(column(("c" + std::to_string(i)).c_str(), K::Int));
        // Column c0 is constant; the others hold 0, i and i * i, so each has a spread. For c1 that
        // is 0, 1, 1 and for c2 it is 0, 2, 4.
        if (i == 0) values.push_back({"5", "5", "5"});
        else values.push_back({"0", std::to_string(i), std::to_string(i * i)});
    }
    const auto matrix = build_quick_info_sections(fourteen, values);
    const auto& m = std::get<QuickInfoSection::CorrelationMatrix>(matrix.at(0).kind);
    // The matrix takes the first 12 number columns and lists the rest by name.
    EXPECT_EQ(m.names.size(), 12u);
    EXPECT_EQ(m.skipped, (std::vector<std::string>{"c12", "c13"}));
    // Constant columns leave their cells absent; both matrices are symmetric.
    EXPECT_FALSE(m.pearson[0][1].has_value());
    // Two absent cells would compare equal, so the value must be there before the symmetry check
    // means anything.
    ASSERT_TRUE(m.pearson[1][2].has_value());
    EXPECT_EQ(m.pearson[1][2], m.pearson[2][1]);
    EXPECT_EQ(m.spearman[1][2], m.spearman[2][1]);
}

TEST(QuickInfoSections, GroupsContingencyAndConstantScatter) {
    ColumnQuickInfo city, price, size;
    city.label = "city";
    city.dtype = profile::ColumnKind::String;
    price.label = "price";
    price.dtype = profile::ColumnKind::Float;
    size.label = "size";
    size.dtype = profile::ColumnKind::String;
    // Against the prices, Oslo gets 1, 3 and 2, with the blank before one name trimmed. Bergen
    // keeps only 10, because "x" is no number, and the row without a city is dropped.
    const std::vector<std::string> cities{"Oslo", "Bergen", "Oslo", " Oslo", "", "Bergen", "Tromsø"};
    const std::vector<std::string> prices{"1", "10", "3", "2", "5", "x", "7"};
    const std::vector<std::string> sizes{"S", "L", "S", "M", "L", "L", ""};
    const auto groups = build_quick_info_sections({city, price}, {cities, prices});
    const auto& g = std::get<QuickInfoSection::GroupBy>(groups.at(0).kind);
    // The value column is chosen by kind, not by position: price comes second and is still the one
    // summarised.
    EXPECT_EQ(g.value_column, "price");
    EXPECT_EQ(g.group_column, "city");
    ASSERT_EQ(g.groups.size(), 3u);
    EXPECT_EQ(g.groups[0].label, "Oslo");
    EXPECT_EQ(g.groups[0].n, 3u);
    EXPECT_EQ(g.groups[0].median, 2.0);
    // The sample deviation of 1, 2 and 3: the squares add up to 2, divided by n - 1 = 2.
    EXPECT_EQ(g.groups[0].stddev, 1.0);
    EXPECT_EQ(g.groups[1].stddev, 0.0);  // one value

    // S and L, two each, in byte order (as a Data View orders them).
    const auto table = build_quick_info_sections({city, size}, {cities, sizes});
    // A row counts when both texts are filled. The L beside the empty city is left out, and Tromsø
    // has no line because its size is empty.
    EXPECT_EQ(std::get<QuickInfoSection::Contingency>(table.at(0).kind).table,
              "| city \\ size | L | S | M |\n|---|---|---|---|\n| Oslo | 0 | 2 | 1 |\n| Bergen | 2 | 0 | 0 |\n");

    price.dtype = profile::ColumnKind::Int;
    ColumnQuickInfo flat = price;
    flat.label = "flat";
    const auto scatter = build_quick_info_sections({price, flat}, {{"1", "2", "3"}, {"4", "4", "4"}});
    const auto& sc = std::get<QuickInfoSection::Scatter>(scatter.at(0).kind);
    // A scatter reports a missing coefficient as NaN, which equals nothing, so isnan is needed;
    // the matrix leaves the cell absent instead.
    EXPECT_TRUE(std::isnan(sc.pearson));
    EXPECT_TRUE(std::isnan(sc.spearman));
}

// Numbers near the ends of the double range: the sum and the squares
// overflow, the mean and the standard deviation do not.
TEST(QuickInfoMemory, HugeNumbersKeepAFiniteMeanAndStandardDeviation) {
    struct Case {
        std::vector<std::string> typed;
        double mean, stddev;
    };
    // In the second case 1.5e308 + 1.6e308 already passes the largest double, about 1.8e308,
    // though the mean of 7e307 fits. In the third the deviations are 1e200 each and their squares,
    // 1e400, do not fit, though the result of 1.414e200 does.
    const Case cases[] = {
        {{"1e300", "-2e300", "3e299", "5", "6"}, -1.4e+299, 1.1171392035015154e+300},
        {{"1.5e308", "1.6e308", "-1e308"}, 7e+307, 1.4730919862656234e+308},
        {{"1e200", "3e200"}, 2e+200, 1.414213562373095e+200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.front());
        TypedSheet s;
        s.column('A', c.typed);
        const QuickInfo info = profile_columns_in_memory(s.table, {0});
        ASSERT_TRUE(info.columns.at(0).numeric.has_value());
        const profile::NumericSummary& n = *info.columns[0].numeric;
        // The tolerance is relative, since at this size neighbouring doubles are themselves
        // astronomically far apart.
        EXPECT_NEAR(n.mean, c.mean, std::fabs(c.mean) * 1e-12);
        EXPECT_NEAR(n.stddev, c.stddev, c.stddev * 1e-12);
        EXPECT_EQ(quick_info_report(info).find(": inf"), std::string::npos);
    }
}

// A column under a header starts on row 1, its neighbour without one on row
// 0; the sections still pair the texts of one sheet row.
TEST(QuickInfoMemory, SectionsPairTheTextsOfOneRow) {
    struct Case {
        const char* label;
        std::vector<std::string> a, b;
        std::vector<uint64_t> columns;
        std::string section;  // the report's first section
    };
    // The amounts have a header and start on row 1; the cities are words only and start on row 0.
    // Paired by position in their lists, 1 would meet "city" and form a third group. Paired by
    // row, a gets 1, 3 and 4, and b gets 2 and 5.
    const std::vector<std::string> amounts{"amount", "1", "3", "4", "2", "5"};
    const std::vector<std::string> cities{"city", "a", "a", "a", "b", "b"};
    const std::string by_city =
        "## amount by A\n\n"
        "| group | n | min | q25 | median | q75 | max |\n|---|---|---|---|---|---|---|\n"
        "| a | 3 | 1.000 | 2.000 | 3.000 | 3.500 | 4.000 |\n"
        "| b | 2 | 2.000 | 2.750 | 3.500 | 4.250 | 5.000 |\n\n";
    // In the scatter case the pairs are 1-1, 2-9, 3-4 and 4-6. Pearson is 5 / sqrt(5 * 34) =
    // 0.383, and the rank differences 0, 2, 1 and 1 give a Spearman of 1 - 6 * 6 / 60 = 0.4.
    const Case cases[] = {
        {"groups after the values", amounts, cities, {0, 1},
         "## amount by B\n\n"
         "| group | n | min | q25 | median | q75 | max |\n|---|---|---|---|---|---|---|\n"
         "| a | 3 | 1.000 | 2.000 | 3.000 | 3.500 | 4.000 |\n"
         "| b | 2 | 2.000 | 2.750 | 3.500 | 4.250 | 5.000 |\n\n"},
        {"groups before the values", cities, amounts, {0, 1}, by_city},
        // B's row 0 is a number, so B has no header: the pairs are rows 1 to 4.
        {"scatter", {"x", "1", "2", "3", "4"}, {"7", "1", "9", "4", "6"}, {0, 1},
         "## Scatter — x × B\n\n- Pearson: 0.383 · Spearman: 0.400 · n: 4\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TypedSheet s;
        s.column('A', c.a);
        s.column('B', c.b);
        QuickInfo info = profile_columns_in_memory(s.table, c.columns);
        // Needed before the erase below, where begin() + 1 is not valid on an empty list.
        ASSERT_FALSE(info.sections.empty());
        // With the later sections and the column profiles gone, the report ends right after the
        // section under test.
        info.sections.erase(info.sections.begin() + 1, info.sections.end());
        info.columns.clear();
        const std::string report = quick_info_report(info);
        // Skips the title and the generated line. If no section were found, npos + 1 would wrap to
        // 0 and the whole report would be compared, which fails.
        EXPECT_EQ(report.substr(report.find("\n## ") + 1), c.section);
    }
}

TEST(QuickInfoMemory, GoldenReportOfASmallSheet) {
    TypedSheet s;
    // Words only, so "city" counts as a value: this column has 7 rows where the other two have 6.
    s.column('A', {"city", "Oslo", "Bergen", "Oslo", "Oslo", "Tromsø", "Bergen"});
    s.column('B', {"price", "10", "12.5", "9", "11", "30", "12.5"});
    // The last cell computes 12.5 / 12.5 * 4 = 4, a second 4 that makes 5 distinct values out of
    // 6.
    s.column('C', {"qty", "3", "4", "2", "5", "1", "=B3/B3*4"});
    drain(*s.queue, s.table);
    QuickInfo info = profile_columns_in_memory(s.table, {0, 1, 2});
    // Set after profiling, so that the generated line is the same on each run.
    info.generated_at = kQuickInfoMemoryNoon;
    // Tied numbers share their average rank: both 12.5 prices take 4.5, which leads to a Spearman
    // of -1 / 17 = -0.06. The price fence is 12.5 + 1.5 * 2.25 = 15.875, so 30 is the outlier. In
    // the top list Tromsø comes before city because capital letters sort first in byte order.
    EXPECT_EQ(quick_info_report(info),
              "# Quick info\n\n"
              "_Generated 2024-03-05 12:00 UTC · 7 rows · 3 columns_\n\n"
              "## Correlation matrix\n\n"
              "Lower triangle = Pearson · upper triangle = Spearman\n\n"
              "| | price | qty | \n"
              "|---|---|---|\n"
              "| price | — | -0.06 | \n"
              "| qty | -0.62 | — | \n"
              "\n_Skipped 1 non-numeric: A_\n\n"
              "## A (string)\n\n"
              "- rows: 7 · null: 0 · distinct: 4\n"
              "- top:\n"
              "  - `Oslo` (3)\n  - `Bergen` (2)\n  - `Tromsø` (1)\n  - `city` (1)\n\n"
              "## price (float)\n\n"
              "- rows: 6 · null: 0 · distinct: 5\n"
              "- min: 9.000 · max: 30.000 · mean: 14.167 · stddev: 7.878\n"
              "- p25: 10.250 · p50: 11.750 · p75: 12.500 · p95: 25.625\n"
              "- ℹ Right-skewed distribution\n"
              "- ℹ 1 outliers (IQR rule)\n\n"
              "## qty (int)\n\n"
              "- rows: 6 · null: 0 · distinct: 5\n"
              "- min: 1.000 · max: 5.000 · mean: 3.167 · stddev: 1.472\n"
              "- p25: 2.250 · p50: 3.500 · p75: 4.000 · p95: 4.750\n\n");
}

}  // namespace
}  // namespace datatable
