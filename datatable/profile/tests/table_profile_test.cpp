// A table of texts profiled column by column for the assistant, and the
// block-character histogram of a numeric column.
#include "datatable/profile/table_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable::profile {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Returns a reference into the table, so the table must be a named variable that outlives the use,
// as it is in each test here. EXPECT_EQ records a wrong count without stopping.
const ColumnProfile& only(const TableProfile& t) {
    EXPECT_EQ(t.columns.size(), 1u);
    return t.columns.front();
}

TEST(TableProfile, ColumnsOfKinds) {
    struct Case {
        std::vector<std::string> values;
        ColumnKind kind;
        uint64_t n_null;
        bool numeric;
    };
    // The kind is judged on trimmed values: " 4 " still counts as an integer, and "  " is a null
    // like "". One word among numbers makes the column Mixed and leaves it without a numeric
    // summary, while a blank does not disturb Float.
    const Case cases[] = {
        {{"1", "2.5", ""}, ColumnKind::Float, 1, true},
        {{"1", "abc"}, ColumnKind::Mixed, 0, false},
        {{"-3", " 4 ", "5"}, ColumnKind::Int, 0, true},
        {{"TRUE", "false"}, ColumnKind::Bool, 0, false},
        {{"", "  "}, ColumnKind::Empty, 2, false},
        {{"x", "y"}, ColumnKind::String, 0, false},
        {{"2024-01-01", "2024-01-08"}, ColumnKind::Date, 0, false},
    };
    for (const Case& c : cases) {
        Rows rows;
        for (const std::string& v : c.values) rows.push_back({v});
        const TableProfile t = profile_columns({"c"}, rows, 1000, 3);
        const ColumnProfile& p = only(t);
        EXPECT_EQ(p.dtype, c.kind) << c.values.front();
        EXPECT_EQ(p.n_null, c.n_null) << c.values.front();
        EXPECT_EQ(p.n_total, c.values.size());
        EXPECT_EQ(p.numeric.has_value(), c.numeric) << c.values.front();
        // The counts are keyed by the kind's text; at() throws when the key is absent, which fails
        // the test.
        EXPECT_EQ(t.dtype_counts.at(std::string(kind_text(c.kind))), 1u);
    }
    // The blank takes no part in the summary: the minimum is 1, not 0.
    const TableProfile floats = profile_columns({"c"}, {{"1"}, {"2.5"}, {""}}, 1000, 3);
    EXPECT_DOUBLE_EQ(only(floats).numeric->min, 1);
    EXPECT_DOUBLE_EQ(only(floats).numeric->max, 2.5);
    const TableProfile dates = profile_columns({"d"}, {{"2024-01-01"}, {"2024-01-08"}, {"2024-01-15"}}, 1000, 3);
    // Stops the test here when there is no temporal part, since the lines below dereference it.
    ASSERT_TRUE(only(dates).temporal);
    // Compares with the detector's own answer for the same dates, so the test asks for agreement
    // and names no particular granularity.
    EXPECT_EQ(only(dates).temporal->granularity, detect_date_cadence(std::vector<std::string>{
                                                      "2024-01-01", "2024-01-08", "2024-01-15"})
                                                      ->granularity);
    // From January 1 to January 15 is 14 days: the difference, not the number of days touched.
    EXPECT_EQ(only(dates).temporal->span_days, 14);
}

TEST(TableProfile, TrimmedDuplicatesTiesAndRowLimits) {
    // All three cells trim to "a", giving one distinct value with count 3, while the samples keep
    // the repeats.
    const TableProfile same = profile_columns({"c"}, {{" a"}, {"a "}, {"a"}}, 1000, 3);
    EXPECT_EQ(only(same).n_distinct, 1u);
    ASSERT_EQ(only(same).top.size(), 1u);
    EXPECT_EQ(only(same).top[0].value, "a");
    EXPECT_EQ(only(same).top[0].count, 3u);
    EXPECT_EQ(only(same).samples, (std::vector<std::string>{"a", "a", "a"}));

    Rows counts;
    // Here c has 5 and a and b have 2 each. With room for two values the tie goes to a, although b
    // comes first in the rows.
    for (const char* v : {"b", "b", "a", "a", "c", "c", "c", "c", "c"}) counts.push_back({v});
    const TableProfile tied = profile_columns({"c"}, counts, 1000, 2);
    ASSERT_EQ(only(tied).top.size(), 2u);
    EXPECT_EQ(only(tied).top[0].value, "c");
    EXPECT_EQ(only(tied).top[0].count, 5u);
    EXPECT_EQ(only(tied).top[1].value, "a");

    // Only the first max_rows rows count; short rows give blanks.
    const TableProfile limited = profile_columns({"x", "y"}, {{"1", "2"}, {"3"}, {"5", "6"}}, 2, 3);
    // n_rows counts all three rows, while n_total counts the two that were profiled. The second
    // row has no y cell, hence the one null in y, and the maximum of x is 3 because the row with 5
    // lies past the limit.
    EXPECT_EQ(limited.n_rows, 3u);
    EXPECT_EQ(limited.columns[0].n_total, 2u);
    EXPECT_EQ(limited.columns[1].n_total, 2u);
    EXPECT_EQ(limited.columns[1].n_null, 1u);
    EXPECT_EQ(limited.columns[0].numeric->max, 3);
}

TEST(TableProfile, WideTablesKeepTheirEnds) {
    std::vector<std::string> names;
    std::vector<std::string> row;
    for (int c = 0; c < 60; ++c) {
        names.push_back("c" + std::to_string(c));
        row.push_back(std::to_string(c));
    }
    // Of 60 columns 50 are reported, 25 from each end: index 24 is c24 and index 25 jumps to c35,
    // so c25 to c34 are left out. The kind counts cover the 50 reported columns.
    const TableProfile t = profile_columns(names, {row}, 1000, 3);
    EXPECT_EQ(t.n_cols, 60u);
    EXPECT_EQ(t.n_cols_reported, 50u);
    EXPECT_TRUE(t.truncated);
    ASSERT_EQ(t.columns.size(), 50u);
    EXPECT_EQ(t.columns[24].name, "c24");
    EXPECT_EQ(t.columns[25].name, "c35");
    EXPECT_EQ(t.columns[49].name, "c59");
    EXPECT_EQ(t.dtype_counts.at("int"), 50u);

    // Without rows the column is still reported, as Empty with a total of 0.
    const TableProfile narrow = profile_columns({"a"}, {}, 1000, 3);
    EXPECT_FALSE(narrow.truncated);
    EXPECT_EQ(only(narrow).dtype, ColumnKind::Empty);
    EXPECT_EQ(only(narrow).n_total, 0u);
}

TEST(TableProfile, Histograms) {
    const std::string low = "\u2581", full = "\u2588";
    std::string ends = full;
    for (int i = 0; i < 18; ++i) ends += low;
    ends += full;
    // Of the 20 bins the first and the last hold one value each, the largest value falling into
    // the last bin; the 18 empty ones are drawn with the lowest block, not a space.
    EXPECT_EQ(text_histogram(std::vector<double>{0, 10}), ends);
    std::string flat;
    for (int i = 0; i < 20; ++i) flat += low;
    // Equal values have no range to divide, and the answer is a flat line of 20 lowest blocks; no
    // values at all give an empty string.
    EXPECT_EQ(text_histogram(std::vector<double>{5, 5, 5}), flat);
    EXPECT_EQ(text_histogram(std::vector<double>{}), "");
    // Three in the first bin, one in the last: the last drawn at 7/3 ≈ 2.
    std::string ratio = full;
    for (int i = 0; i < 18; ++i) ratio += low;
    ratio += "\u2583";
    EXPECT_EQ(text_histogram(std::vector<double>{0, 0, 0, 19}), ratio);
}

}  // namespace
}  // namespace datatable::profile
