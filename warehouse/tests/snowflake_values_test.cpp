/*
 * Checks how column metadata and raw cell strings from Snowflake turn into Arrow types and
 * readable texts. Columns built by one small helper go into the schema, fixed-column and cell-form
 * functions, and the tables of cases pair an input with the exact result wanted. The last test
 * joins two of the steps: the forms worked out from the columns are what the row rewriting takes,
 * position by position. Where the single-cell function gives no text for a cell, the row rewriting
 * leaves that cell as it came. The cases share no state, so they can be added or reordered freely.
 */
#include "warehouse/backends/snowflake/snowflake_values.h"

#include <gtest/gtest.h>

namespace warehouse::snowflake {
namespace {

using platform::arrow::Type;
using snowflake_rest::ColumnMeta;

// Builds a column whose name follows from its type, so "fixed" is named "c_fixed". The name has to
// be made before the type string is moved from. An absent scale or nullable flag stays absent,
// which is a case of its own and not the same as 0 or false.
ColumnMeta col(std::string type, std::optional<int32_t> scale = std::nullopt, std::optional<bool> nullable = {}) {
    ColumnMeta c;
    c.name = "c_" + type;
    c.type = std::move(type);
    c.scale = scale;
    c.nullable = nullable;
    return c;
}

// The scale decides between the two number types: absent, 0 or negative gives Int64, while 2 gives
// Float64. Case is ignored but blanks are not trimmed, so " fixed" is an unknown type and falls
// back to Utf8, as dates, timestamps and variants do. The boolean column says it is not nullable,
// yet its field must still be nullable.
TEST(SnowflakeSchema, TypesAfterAsciiUpperCasingAndEveryFieldNullable) {
    struct Case {
        ColumnMeta column;
        Type type;
    } cases[] = {
        {col("fixed"), Type::Int64},
        {col("Fixed", 0), Type::Int64},
        {col("FIXED", 2), Type::Float64},  // NUMBER(10,2): "12.50" must not become null
        {col("fixed", -1), Type::Int64},
        {col("real"), Type::Float64},
        {col("boolean", std::nullopt, false), Type::Boolean},
        {col("text"), Type::Utf8},
        {col(" fixed"), Type::Utf8},
        {col("fixed "), Type::Utf8},
        {col("date"), Type::Utf8},
        {col("timestamp_tz"), Type::Utf8},
        {col("variant"), Type::Utf8},
    };
    for (const auto& c : cases) {
        auto schema = snowflake_schema_from_columns(std::vector<ColumnMeta>{c.column});
        // Stops the test here on a wrong size, since the checks below index field 0.
        ASSERT_EQ(schema->size(), 1u);
        EXPECT_EQ(schema->field(0).name, c.column.name);
        EXPECT_EQ(schema->field(0).type, c.type) << c.column.type;
        EXPECT_TRUE(schema->field(0).nullable) << c.column.type;
    }
}

// A Date cell counts days from 1970-01-01, a Time cell seconds from midnight: 45296 is 12*3600 +
// 34*60 + 56, so 12:34:56. Fractions print as 0, 3, 6 or 9 digits, whichever is the shortest that
// loses nothing, and digits past the ninth are cut. Negative values borrow from the whole second:
// -1.5 is two seconds before the epoch plus .500. A TimestampTz cell adds an offset in minutes,
// shifted by 1440: 1500 means +60, so 11:54:56 UTC prints as 12:54:56+01:00, and 1110 means -330,
// so -05:30.
TEST(SnowflakeCells, DatesAndTimesBecomeReadableTexts) {
    struct Case {
        CellForm form;
        const char* cell;
        // Empty where the cell is malformed or out of range for its form, such as a time of 86400
        // seconds, which would be the next day.
        std::optional<std::string> text;
    } cases[] = {
        {CellForm::Date, "19753", "2024-01-31"},
        {CellForm::Date, "0", "1970-01-01"},
        {CellForm::Date, "-1", "1969-12-31"},
        {CellForm::Date, "2932896", "9999-12-31"},
        {CellForm::Date, "1.5", std::nullopt},
        {CellForm::Time, "45296.000000000", "12:34:56"},
        {CellForm::Time, "45296.120000000", "12:34:56.120"},
        {CellForm::Time, "45296.123456000", "12:34:56.123456"},
        {CellForm::Time, "45296.123456789", "12:34:56.123456789"},
        {CellForm::Time, "0", "00:00:00"},
        {CellForm::Time, "86399.999999999", "23:59:59.999999999"},
        {CellForm::Time, "86400.000000000", std::nullopt},
        {CellForm::TimestampNtz, "1706702096.000000000", "2024-01-31T11:54:56"},
        {CellForm::TimestampNtz, "1706702096.5", "2024-01-31T11:54:56.500"},
        {CellForm::TimestampNtz, "1706702096.123456", "2024-01-31T11:54:56.123456"},
        // Within the same minute, into the next one, and the same clock a day on.
        {CellForm::TimestampNtz, "1706702099", "2024-01-31T11:54:59"},
        {CellForm::TimestampNtz, "1706702100", "2024-01-31T11:55:00"},
        {CellForm::TimestampNtz, "1706788496", "2024-02-01T11:54:56"},
        {CellForm::TimestampNtz, "-60", "1969-12-31T23:59:00"},
        {CellForm::TimestampNtz, "-61", "1969-12-31T23:58:59"},
        {CellForm::TimestampNtz, "-1.500000000", "1969-12-31T23:59:58.500"},
        {CellForm::TimestampNtz, "-86400.000000000", "1969-12-31T00:00:00"},
        {CellForm::TimestampNtz, "253402300799.999999999", "9999-12-31T23:59:59.999999999"},
        {CellForm::TimestampNtz, "abc", std::nullopt},
        {CellForm::TimestampNtz, "1.", std::nullopt},
        // The plain form and the forms with an exponent read alike.
        {CellForm::TimestampNtz, "1.7067020965E9", "2024-01-31T11:54:56.500"},
        {CellForm::TimestampNtz, "17067020965e-1", "2024-01-31T11:54:56.500"},
        {CellForm::TimestampNtz, "1706702096.5e0", "2024-01-31T11:54:56.500"},
        {CellForm::TimestampNtz, "000000000000001.5", "1970-01-01T00:00:01.500"},
        {CellForm::TimestampNtz, "0000000000000001.5", std::nullopt},  // past 15 whole digits
        {CellForm::TimestampNtz, "0.1234567899", "1970-01-01T00:00:00.123456789"},
        {CellForm::TimestampNtz, "-0.0000000001", "1970-01-01T00:00:00"},
        {CellForm::TimestampNtz, "-0.5", "1969-12-31T23:59:59.500"},
        {CellForm::TimestampNtz, "1706702096.", std::nullopt},
        {CellForm::TimestampNtz, ".5", std::nullopt},
        {CellForm::TimestampNtz, "1706702096.5.5", std::nullopt},
        {CellForm::TimestampNtz, "+1706702096", std::nullopt},
        {CellForm::TimestampNtz, "17067:2096.5", std::nullopt},
        {CellForm::TimestampNtz, "1706702096.1234:678", std::nullopt},
        {CellForm::TimestampNtz, "12345678.123456789", "1970-05-23T21:21:18.123456789"},
        {CellForm::TimestampNtz, "1234567.12345678", "1970-01-15T06:56:07.123456780"},
        {CellForm::TimestampNtz, "1706702096.12345678912345", "2024-01-31T11:54:56.123456789"},
        // Years past four digits carry a sign.
        {CellForm::TimestampNtz, "253402300800", "+10000-01-01T00:00:00"},
        {CellForm::TimestampNtz, "3093527980800", "+100000-01-01T00:00:00"},
        {CellForm::TimestampNtz, "8210298412799.999999999", "+262143-12-31T23:59:59.999999999"},
        {CellForm::TimestampNtz, "8210298412800", std::nullopt},
        {CellForm::TimestampNtz, "-62167219200", "0000-01-01T00:00:00"},
        {CellForm::TimestampNtz, "-62167219201", "-0001-12-31T23:59:59"},
        {CellForm::TimestampNtz, "-8334632851200", "-262144-01-01T00:00:00"},
        {CellForm::TimestampNtz, "-8334632851201", std::nullopt},
        {CellForm::Date, "2932897", "+10000-01-01"},
        {CellForm::TimestampLtz, "1706702096.000000000", "2024-01-31T11:54:56+00:00"},
        {CellForm::TimestampLtz, "0.001000000", "1970-01-01T00:00:00.001+00:00"},
        {CellForm::TimestampTz, "1706702096.000000000 1500", "2024-01-31T12:54:56+01:00"},
        {CellForm::TimestampTz, "1706702096.250000000 1440", "2024-01-31T11:54:56.250+00:00"},
        {CellForm::TimestampTz, "1706702096.000000000 1110", "2024-01-31T06:24:56-05:30"},
        {CellForm::TimestampTz, "0.000000000 0", "1969-12-31T00:00:00-24:00"},
        {CellForm::TimestampTz, "1706702096.000000000", std::nullopt},
        {CellForm::TimestampTz, "1706702096.000000000 3000", std::nullopt},
        {CellForm::AsSent, "anything", "anything"},
    };
    for (const auto& c : cases) EXPECT_EQ(snowflake_cell_text(c.cell, c.form), c.text) << c.cell;
}

// FIXED cells a 64-bit integer or a double cannot give back digit for digit
// are told apart from those they can (the decimals checked against the
// shortest text that reads back as the same double).
TEST(SnowflakeCells, FixedCellsThatTheirColumnCannotHoldExactlyAreTold) {
    // The index is the position in the whole column list, so the real column in between is skipped
    // but still counted: the results are 0, 2 and 3. A fixed column without a scale counts as
    // Integer, matching the Int64 it gets in the schema.
    EXPECT_EQ(snowflake_fixed_columns(std::vector<ColumnMeta>{col("fixed", 0), col("real"), col("FIXED", 2),
                                                              col("fixed"), col("text")}),
              (std::vector<FixedColumn>{{0, FixedKind::Integer}, {2, FixedKind::Decimal}, {3, FixedKind::Integer}}));
    struct Case {
        const char* cell;
        FixedKind kind;
        // True when the column's type gives the same number back. Integers must fit 64 signed
        // bits, so 9223372036854775807 is held and one more is not. For decimals the number of
        // digits does not settle it: 12345678901234.56 and 99999999999999.99 both have 16, but
        // only the first survives. 9007199254740993 is 2^53 + 1, which no double can represent.
        // Trailing zeros do not count against a cell, so 12.50 is held though it reads back as
        // 12.5.
        bool held;
    } cases[] = {
        {"42", FixedKind::Integer, true},
        {"9223372036854775807", FixedKind::Integer, true},
        {"-9223372036854775808", FixedKind::Integer, true},
        {"9223372036854775808", FixedKind::Integer, false},
        {"-9223372036854775809", FixedKind::Integer, false},
        {"99999999999999999999999999999999999999", FixedKind::Integer, false},
        {"12.50", FixedKind::Decimal, true},
        {"12345678901234.56", FixedKind::Decimal, true},
        {"0.30000000000000004", FixedKind::Decimal, true},
        {"-0.000000000000000001", FixedKind::Decimal, true},
        {"1000000000000000000000.00", FixedKind::Decimal, true},
        {"9007199254740992.0", FixedKind::Decimal, true},
        {"99999999999999.99", FixedKind::Decimal, false},  // reads back as ...98
        {"9007199254740993.0", FixedKind::Decimal, false},
        {"123456789012345678.91", FixedKind::Decimal, false},
        {"-123456789012.3456789", FixedKind::Decimal, false},
        {"1234567890123456.7", FixedKind::Decimal, false},
    };
    for (const auto& c : cases) EXPECT_EQ(snowflake_fixed_cell_held(c.cell, c.kind), c.held) << c.cell;
}

TEST(SnowflakeCells, RowsAreRewrittenByTheirColumnsAndUnreadableCellsStayAsSent) {
    std::vector<ColumnMeta> columns = {col("fixed", 0), col("date"), col("time"), col("timestamp_tz"), col("text")};
    auto forms = snowflake_cell_forms(columns);
    EXPECT_EQ(forms, (std::vector<CellForm>{CellForm::AsSent, CellForm::Date, CellForm::Time, CellForm::TimestampTz,
                                            CellForm::AsSent}));
    // The same "19753" stands in a fixed, a date and a text column, and only the date one may
    // change. The unreadable time keeps its text instead of becoming null, and the null stays
    // null.
    snowflake_rest::Row row = {"19753", "19753", "not a time", std::nullopt, "19753"};
    snowflake_rewrite_row(row, forms);
    EXPECT_EQ(row, (snowflake_rest::Row{"19753", "2024-01-31", "not a time", std::nullopt, "19753"}));
    // Two cells against five forms: the rewriting has to stop at the end of the row and not at the
    // end of the forms.
    snowflake_rest::Row short_row = {"1", "0"};
    snowflake_rewrite_row(short_row, forms);
    EXPECT_EQ(short_row, (snowflake_rest::Row{"1", "1970-01-01"}));
}

}  // namespace
}  // namespace warehouse::snowflake
