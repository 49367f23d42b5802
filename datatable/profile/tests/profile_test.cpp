// Kinds of single texts and their merge, order statistics and date cadence.
#include "datatable/profile/profile.h"

#include "sheetcore/dates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace datatable::profile {
namespace {

// Blanks around a text are ignored, and one leading sign is allowed but needs digits after it. An
// integer past the 64-bit range becomes Float: 9223372036854775807 is Int and the next number is
// not, while 1e309, too large for a double, is String. Dates go by shape, not by calendar, so
// 2024-02-30 and 9999/99/99 pass, but month and day need two digits.
TEST(InferTextKind, TableOfTexts) {
    const struct {
        const char* text;
        ColumnKind kind;
    } cases[] = {
        {"  42 ", ColumnKind::Int},
        {"+7", ColumnKind::Int},
        {"-0", ColumnKind::Int},
        {"9223372036854775807", ColumnKind::Int},
        {"9223372036854775808", ColumnKind::Float},
        {"+", ColumnKind::String},
        {"-", ColumnKind::String},
        {"+-5", ColumnKind::String},
        {"TRUE", ColumnKind::Bool},
        {" False ", ColumnKind::Bool},
        {"yes", ColumnKind::String},
        {"1e3", ColumnKind::Float},
        {".5", ColumnKind::Float},
        {"5.", ColumnKind::Float},
        {"1e309", ColumnKind::String},
        {"NaN", ColumnKind::String},
        {"inf", ColumnKind::String},
        {"1,000", ColumnKind::String},
        {"2024-02-30", ColumnKind::Date},
        {"9999/99/99", ColumnKind::Date},
        {"2024-03/04", ColumnKind::Date},
        {"03/04/2024 10:00", ColumnKind::Date},
        {"2024-3-04", ColumnKind::String},
        {"3/4/2024", ColumnKind::String},
        {"", ColumnKind::Empty},
        {" \t ", ColumnKind::Empty},
    };
    // The quotes in the message keep the blank cases readable when one fails.
    for (const auto& c : cases) EXPECT_EQ(infer_text_kind(c.text), c.kind) << '"' << c.text << '"';
}

// Runs texts through the same steps as a column scan: the kind of each one goes into the merge
// until the merge asks to stop.
ColumnKind merged(const std::vector<const char*>& texts) {
    KindMerge merge;
    for (const char* t : texts) {
        // A false return means that the result is settled; add is not called again after it.
        if (!merge.add(infer_text_kind(t))) break;
    }
    return merge.kind();
}

// Empty texts take no part in the merge: 1.5, an empty text and 2 still give Float. Bool and Int
// do not meet as numbers, and a column without a filled text stays Empty.
TEST(KindMerge, IntAndFloatMeetAsFloatOtherwiseMixed) {
    EXPECT_EQ(merged({"1", "2.5", "3"}), ColumnKind::Float);
    EXPECT_EQ(merged({"1.5", "", "2"}), ColumnKind::Float);
    EXPECT_EQ(merged({"1", "x"}), ColumnKind::Mixed);
    EXPECT_EQ(merged({"true", "1"}), ColumnKind::Mixed);
    EXPECT_EQ(merged({"1", "2024-01-01"}), ColumnKind::Mixed);
    // Mixed ends the scan: a later float does not turn it back.
    EXPECT_EQ(merged({"1", "x", "2.5"}), ColumnKind::Mixed);
    EXPECT_EQ(merged({"true", "FALSE"}), ColumnKind::Bool);
    EXPECT_EQ(merged({" ", ""}), ColumnKind::Empty);
    EXPECT_EQ(merged({}), ColumnKind::Empty);
}

TEST(SortedStats, OneNumberAndFourNumbers) {
    // No numbers give no summary, so the result must be checked before it is dereferenced.
    EXPECT_FALSE(sorted_stats({}).has_value());
    const std::vector<double> five{5.0};
    const NumericSummary one = *sorted_stats(five);
    for (double v : {one.min, one.max, one.mean, one.q01, one.q05, one.q25, one.q50, one.q75, one.q95, one.q99}) {
        EXPECT_EQ(v, 5.0);
    }
    // With one number the n - 1 divisor would be 0; the result is defined as 0 instead of NaN.
    EXPECT_EQ(one.stddev, 0.0);

    // The input is out of order on purpose, since sorting is left to sorted_stats. Quantiles
    // interpolate at position q * (n - 1): q25 lies at 0.75, between 1 and 2, which gives 1.75,
    // and q01 lies at 0.03, which gives 1.03.
    const std::vector<double> four{4.0, 1.0, 3.0, 2.0};
    const NumericSummary s = *sorted_stats(four);
    EXPECT_EQ(s.min, 1.0);
    EXPECT_EQ(s.max, 4.0);
    EXPECT_EQ(s.mean, 2.5);
    EXPECT_EQ(s.q25, 1.75);
    EXPECT_EQ(s.q50, 2.5);
    EXPECT_EQ(s.q75, 3.25);
    EXPECT_DOUBLE_EQ(s.q01, 1.03);
    EXPECT_DOUBLE_EQ(s.q99, 3.97);
    // This is the sample deviation: the squares 2.25, 0.25, 0.25 and 2.25 add up to 5, and the
    // root of 5 / 3 is 1.29099.
    EXPECT_EQ(s.stddev, 1.2909944487358056);
}

// The mean is the exact mean of the numbers rounded once (as Python's
// statistics.mean over fractions gives it): a plain running sum of 0.1, 0.1
// and 0.1 over 3 is 0.10000000000000002, and equal numbers then seemed to
// spread (a standard deviation of 1.7e-17 instead of 0).
TEST(SortedStats, TheMeanOfNumbersWithoutABinaryFormIsTheirExactMean) {
    // The last row needs more than a running sum. Doubles near 1e16 are 2 apart, so 2.775 + 1e16 -
    // 1e16 leaves 2 and a mean of 0.5, where the exact one is 2.775 / 4 = 0.69375.
    const struct {
        std::vector<double> numbers;
        double mean;
        double stddev;  // 0 for equal numbers; not checked when negative
    } cases[] = {
        {{0.1, 0.1, 0.1}, 0.1, 0.0},
        {std::vector<double>(10, 0.1), 0.1, 0.0},
        {std::vector<double>(7, 1.1), 1.1, 0.0},
        {std::vector<double>(10, 0.3), 0.3, 0.0},
        {{0.3, 0.1, 0.2}, 0.2, 0.09999999999999999},
        {{2.675, 0.1, 1e16, -1e16}, 0.69375, -1.0},
    };
    for (const auto& c : cases) {
        const NumericSummary s = *sorted_stats(c.numbers);
        EXPECT_EQ(s.mean, c.mean) << c.numbers.size() << " numbers from " << c.numbers.front();
        if (c.stddev >= 0.0) {
            EXPECT_EQ(s.stddev, c.stddev) << c.numbers.size() << " numbers from " << c.numbers.front();
        }
    }
}

// Pads the month to two digits, because a one-digit month is not read as a date.
std::string fmt_month(int month) { return month < 10 ? "2023-0" + std::to_string(month) + "-01" : "2023-" + std::to_string(month) + "-01"; }

// The date `days` after 2000-01-01.
std::string sheet_day(int days) { return sheetcore::format_date(sheetcore::days_since_epoch({2000, 1, 1}) + days); }

std::optional<TemporalSummary> cadence(const std::vector<std::string>& values) { return detect_date_cadence(values); }

TEST(DateCadence, MonthlyAcrossAYear) {
    std::vector<std::string> firsts;
    // December comes first, so min, max and the gaps must come from sorted dates, not from the
    // input order.
    for (int m = 12; m >= 1; --m) firsts.push_back(fmt_month(m));
    const TemporalSummary t = *cadence(firsts);
    EXPECT_EQ(t.min, "2023-01-01");
    EXPECT_EQ(t.max, "2023-12-01");
    // 2023 has 365 days, less the 31 of December. The eleven gaps run from 28 to 31 days, with a
    // median of 31.
    EXPECT_EQ(t.span_days, 334);
    EXPECT_EQ(t.granularity, "monthly");
}

TEST(DateCadence, MedianGapAndFormats) {
    // Gaps 1, 1, 5, 7: the two middle gaps give (1 + 5) / 2 = 3.
    EXPECT_EQ(cadence({"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-08", "2024-01-15"})->granularity,
              "near-daily");
    // Gaps 1 and 2 average to 1.5, floored to 1.
    EXPECT_EQ(cadence({"2024-01-01", "2024-01-02", "2024-01-04"})->granularity, "daily");
    EXPECT_EQ(cadence({"2024-01-01", "2024-01-05"})->granularity, "irregular");
    // Blanks and the time of day are dropped, so these are one day written three ways. No gap is
    // left to measure, hence "single".
    const TemporalSummary same = *cadence({"2024-05-05", " 2024-05-05 ", "2024-05-05T10:00:00Z"});
    EXPECT_EQ(same.granularity, "single");
    EXPECT_EQ(same.span_days, 0);
    // Slashed dates with the year last are read month first.
    const TemporalSummary us = *cadence({"03/04/2024"});
    EXPECT_EQ(us.min, "2024-03-04");
    EXPECT_EQ(cadence({"2024/03/01 08:15", "2024/03/08"})->granularity, "weekly");
    // A trailing letter spoils a date, and a column without one usable date has no summary at all.
    EXPECT_FALSE(cadence({"2024-03-01x", "hello", ""}).has_value());
    const struct {
        int gap;
        const char* label;
    } table[] = {{14, "biweekly"}, {91, "quarterly"}, {365, "yearly"}, {4, "irregular"}, {40, "irregular"}};
    // Three dates at equal distance make both gaps, and so the median, equal to row.gap.
    for (const auto& row : table) {
        std::vector<std::string> days = {"2000-01-01", sheet_day(row.gap), sheet_day(2 * row.gap)};
        EXPECT_EQ(cadence(days)->granularity, row.label) << row.gap;
    }
}

// Texts are trimmed before they are counted, so "b" and " b" are one value with count 2. It ties
// with "c" and wins by byte order; "a" falls off at the limit of 2.
TEST(ProfileColumnValues, TopValuesCountThenBytes) {
    const std::vector<std::string> values{"a", "b", " b", "c", "c", "", "  "};
    const ColumnProfile p = profile_column_values("col", values, 2, values.size());
    EXPECT_EQ(p.n_total, 7u);
    EXPECT_EQ(p.n_null, 2u);
    EXPECT_EQ(p.n_distinct, 3u);
    EXPECT_EQ(p.dtype, ColumnKind::String);
    ASSERT_EQ(p.top.size(), 2u);
    EXPECT_EQ(p.top[0].value, "b");
    EXPECT_EQ(p.top[0].count, 2u);
    EXPECT_EQ(p.top[1].value, "c");
    // Samples are trimmed and skip blanks, but keep the input order and repeats.
    EXPECT_EQ(p.samples, (std::vector<std::string>{"a", "b", "b", "c", "c"}));
}

}  // namespace
}  // namespace datatable::profile
