/*
 * Checks how text cells become typed Arrow columns. The number parsers come first, with tables of
 * accepted and refused spellings; RowBatchBuilder is then fed rows of optional strings, where a
 * refused spelling or an absent cell turns into a null instead of an error. finish() hands out the
 * pending rows as one batch and leaves the builder ready for more with the same schema. The last
 * test covers the placeholder batch without rows and the wrapping of an assembly error.
 */
#include "warehouse/core/row_batch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace warehouse {
namespace {

using platform::arrow::Type;

TEST(RowBatchCells, Int64TakesAnOptionallySignedDecimalIntegerOnly) {
    // The whole text has to be the integer: spaces, fractions, exponents and a second sign are
    // refused. Leading zeros are free, so the value decides and not the length. The lowest int64
    // has a magnitude one above the highest, so it cannot be read as a positive int64 and then
    // negated. 18446744073709551616 is 2^64, which would wrap to 0 if the overflow went unnoticed.
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {{"1250", 1250},
                 {"+42", 42},
                 {"-7", -7},
                 {"007", 7},
                 {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
                 {"9223372036854775807", std::numeric_limits<int64_t>::max()},
                 {"9223372036854775808", std::nullopt},
                 {"-9223372036854775809", std::nullopt},
                 {"18446744073709551616", std::nullopt},
                 {"99999999999999999999", std::nullopt},
                 {"0000000000000000000000042", 42},
                 {"-0000000000000000000009223372036854775808", std::numeric_limits<int64_t>::min()},
                 {"-0", 0},
                 {"12.50", std::nullopt},
                 {"12.0", std::nullopt},
                 {"1e3", std::nullopt},
                 {"", std::nullopt},
                 {"-", std::nullopt},
                 {"+", std::nullopt},
                 {"+-1", std::nullopt},
                 {"--1", std::nullopt},
                 {" 7", std::nullopt},
                 {"7 ", std::nullopt},
                 {"0x10", std::nullopt}};
    for (const auto& c : cases) {
        int64_t v = 0;
        bool ok = parse_int64_text(c.text, v);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        if (ok && c.value) {
            EXPECT_EQ(v, *c.value) << c.text;
        }
    }
}

TEST(RowBatchCells, Float64TakesTheStandardTextForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // Magnitudes out of range are accepted as infinity or zero, while the hexadecimal and nan(...)
    // forms, which C's strtod takes, are refused. 9007199254740993 is 2^53 + 1, halfway between
    // two doubles, and goes to the even one ending in 992; a further .5 puts it past the middle
    // and gives 994.
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"1e3", 1000.0},   {"12.50", 12.5},   {"-0.25", -0.25}, {"+1.5", 1.5},   {".5", 0.5},
                 {"5.", 5.0},       {"1E-2", 0.01},     {"inf", inf},     {"-inf", -inf},  {"Infinity", inf},
                 {"+INFINITY", inf}, {"1e400", inf},    {"-1e400", -inf}, {"1e-400", 0.0}, {"abc", std::nullopt},
                 {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1e", std::nullopt},
                 {"nan(1)", std::nullopt}, {"0x1p3", std::nullopt}, {"+-1", std::nullopt}, {".", std::nullopt},
                 {"nan()", std::nullopt}, {"-nan(abc)", std::nullopt}, {"+nan(1)", std::nullopt}, {"1(", std::nullopt},
                 {"inf(", std::nullopt},
                 // Decimals: each the double nearest to it, past 2^53 and past 19 digits too.
                 {"0.1", 0.1}, {"4.35", 4.35}, {"-123456.7890123", -123456.7890123},
                 {"9007199254740993", 9007199254740992.0}, {"9007199254740993.5", 9007199254740994.0},
                 {"1.2345678901234567890123", 1.2345678901234567890123}, {"0.30000000000000004", 0.30000000000000004},
                 {"1234567890123456789", 1234567890123456789.0}, {"0.0000000000000000000001", 1e-22},
                 {"0.00000000000000000000001", 1e-23}};
    for (const auto& c : cases) {
        double v = 0;
        bool ok = parse_float64_text(c.text, v);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        if (ok && c.value) {
            EXPECT_EQ(v, *c.value) << c.text;
        }
    }
    // -0.0 == 0.0 holds, so the comparison in the table could not see a lost sign; signbit does.
    for (const char* zero : {"-0", "-0.0", "-0.000"}) {
        double v = 1;
        ASSERT_TRUE(parse_float64_text(zero, v)) << zero;
        EXPECT_TRUE(v == 0 && std::signbit(v)) << zero;
    }
    // NaN is unequal to itself, so it cannot stand in the table either.
    for (const char* nan : {"NaN", "nan", "-nan", "NAN"}) {
        double v = 0;
        ASSERT_TRUE(parse_float64_text(nan, v)) << nan;
        EXPECT_TRUE(std::isnan(v)) << nan;
    }
}

TEST(RowBatchBuilder, RowsPadAndCutAndEachKindParsesItsCells) {
    auto schema = platform::arrow::make_schema(
        {{"i", Type::Int64, true}, {"f", Type::Float64, true}, {"b", Type::Boolean, true}, {"s", Type::Utf8, true}});
    RowBatchBuilder builder(schema);
    using Row = std::vector<std::optional<std::string>>;
    builder.append_text_row(Row{"1", "2.5", "true", "x"});
    // "1.5" is no integer and "abc" no number, and "TRUE" is refused although "true" is read; each
    // becomes a null in its own column and the row stays.
    builder.append_text_row(Row{"1.5", "abc", "TRUE", std::nullopt});
    builder.append_text_row(Row{"3"});                              // short: nulls after
    builder.append_text_row(Row{"4", "1", "false", "", "extra"});  // long: the extra cell is dropped
    // A row without cells still counts and gives a null in each column.
    builder.append_text_row(Row{});
    EXPECT_EQ(builder.pending_rows(), 5);
    auto batch = builder.finish();
    ASSERT_TRUE(batch) << batch.error().display();
    ASSERT_EQ(batch->num_rows(), 5);
    const auto& i = batch->column(0);
    const auto& f = batch->column(1);
    const auto& b = batch->column(2);
    const auto& s = batch->column(3);
    EXPECT_EQ(i.value<int64_t>(0), 1);
    EXPECT_TRUE(i.is_null(1));
    EXPECT_EQ(i.value<int64_t>(2), 3);
    EXPECT_TRUE(i.is_null(4));
    EXPECT_EQ(f.value<double>(0), 2.5);
    EXPECT_TRUE(f.is_null(1));
    EXPECT_TRUE(f.is_null(2));
    EXPECT_EQ(f.value<double>(3), 1.0);
    EXPECT_TRUE(b.bool_value(0));
    EXPECT_TRUE(b.is_null(1));
    EXPECT_FALSE(b.bool_value(3));
    EXPECT_EQ(s.bytes(0), "x");
    EXPECT_TRUE(s.is_null(1));
    // The empty cell is a string of length zero and must stay apart from a null.
    EXPECT_FALSE(s.is_null(3));
    EXPECT_EQ(s.bytes(3), "");

    // A second finish: no rows, the same schema; the builder goes on.
    auto empty = builder.finish();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->num_rows(), 0);
    EXPECT_EQ(empty->schema(), *schema);
    // Appending after an empty finish starts a batch of its own: one row, none of the earlier
    // five.
    builder.append_text_row(Row{"9"});
    EXPECT_EQ(builder.finish()->num_rows(), 1);
}

TEST(RowBatchBuilder, NullsNeverFailABatchOfNullableFields) {
    auto schema = platform::arrow::make_schema({{"n", Type::Int64, true}});
    RowBatchBuilder builder(schema);
    builder.append_text_row(std::vector<std::optional<std::string>>{"x"});
    auto batch = builder.finish();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->column(0).null_count(), 1);
}

TEST(RowBatchBuilder, ThePlaceholderOfAResultWithoutColumns) {
    auto batch = empty_result_batch();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->schema(), (platform::arrow::Schema{{{"empty", Type::Utf8, true}}}));
    EXPECT_EQ(batch->num_rows(), 0);
    // The message is kept behind a fixed prefix, and the error takes the Internal kind.
    auto failed = record_batch_or_internal(platform::Err("record batch: 2 columns for a schema of 1 fields"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Internal: assemble record batch: record batch: 2 columns for a schema of 1 fields");
}

}  // namespace
}  // namespace warehouse
