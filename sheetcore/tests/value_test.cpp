/*
 * Compares cell values, error codes and their display texts with fixed expectations, mostly by
 * looping over tables of inputs and results. The CellError tests tie the numeric codes to the
 * literals, and the Value tests cover tags, payload accessors and equality. The formatting tests
 * call format_number and format_duration directly, then reach them again through Value::display,
 * which picks a formatter by kind. Text values also need the StringTable that issued their id, so
 * those tests intern their strings before calling display.
 */
#include "sheetcore/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sheetcore {
namespace {

TEST(CellError, LiteralsInFixedOrder) {
    // The position in this array is the expected code, so reordering the enum or the literal table
    // in value.cpp makes the loop fail.
    const char* expected[] = {"#DIV/0!", "#REF!",  "#VALUE!",   "#NAME?",       "#N/A",
                              "#NULL!",  "#NUM!",  "#PARSE!",   "#ARG!",        "#CIRCULAR",
                              "#DATASOURCE!", "#SPILL!", "#ERROR!"};
    // The loop below is bounded by count and indexes expected, so a count above 13 has to stop the
    // test here before it reads past the array.
    ASSERT_EQ(CellError::count, 13u);
    for (std::uint8_t code = 0; code < CellError::count; ++code) {
        auto e = CellError::from_code(code);
        // ASSERT rather than EXPECT, because the lines below dereference e.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), code);
        EXPECT_EQ(e->literal(), expected[code]);
        // Every error displays as its literal.
        EXPECT_EQ(Value::error(*e).display(StringTable()), expected[code]);
        // Other can be displayed but not read back, so the round trip through from_literal is
        // skipped for it.
        if (*e != CellError::Other) {
            EXPECT_EQ(CellError::from_literal(expected[code]), *e);
        }
    }
    // 13 is the first byte past the last error, which pins the edge of the range check in
    // from_code.
    EXPECT_EQ(CellError::from_code(13), std::nullopt);
    EXPECT_EQ(CellError(CellError::Spill).code(), 11);
}

TEST(CellError, FromLiteralIsExact) {
    EXPECT_EQ(CellError::from_literal("#N/A"), CellError::Na);
    // Near misses: wrong case, padding on either side, a missing "!" and a missing "#".
    // from_literal neither trims nor folds case, so a caller has to do that first if it wants it.
    for (const char* text : {"#ERROR!", "#n/a", " #N/A", "#N/A ", "", "#DIV/0", "N/A"}) {
        EXPECT_EQ(CellError::from_literal(text), std::nullopt) << text;
    }
}

TEST(Value, FixedSizeTaggedRecord) {
    // Stricter than the assertion in value.h, which also accepts a smaller record.
    static_assert(sizeof(Value) == 16);
    struct Case {
        Value value;
        Value::Kind kind;
        std::uint8_t tag;
    } cases[] = {
        {Value(), Value::Blank, 0},           {Value::number(1.5), Value::Number, 1},
        {Value::boolean(true), Value::Bool, 2}, {Value::error(CellError::Ref), Value::Error, 3},
        {Value::text(7), Value::Text, 4},     {Value::formula(9), Value::Formula, 5},
        {Value::date(-3), Value::Date, 6},    {Value::time(1000), Value::Time, 7},
        {Value::timestamp(-5), Value::Timestamp, 8}, {Value::duration(60), Value::Duration, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_EQ(c.value.tag(), c.tag);
        // Self-equality holds for these rows only because none is a NaN number.
        EXPECT_EQ(c.value, c.value);
    }
    EXPECT_EQ(Value::number(1.5).as_number(), 1.5);
    EXPECT_TRUE(Value::boolean(true).as_bool());
    EXPECT_EQ(Value::error(CellError::Ref).as_error(), CellError::Ref);
    EXPECT_EQ(Value::text(7).text_id(), 7u);
    EXPECT_EQ(Value::formula(9).formula_id(), 9u);
    // Negative days here and negative seconds below show that these payloads keep their sign,
    // unlike the unsigned ids and time of day.
    EXPECT_EQ(Value::date(-3).date_days(), -3);
    EXPECT_EQ(Value::time(1000).time_ms(), 1000u);
    EXPECT_EQ(Value::timestamp(-5).timestamp_seconds(), -5);
    EXPECT_EQ(Value::duration(60).duration_seconds(), 60);
}

TEST(Value, EqualityNeedsSameKindAndPayload) {
    // Both sides hold 1 in the same union member, so only the kind check tells them apart.
    EXPECT_NE(Value::text(1), Value::formula(1));
    EXPECT_NE(Value::timestamp(5), Value::duration(5));
    // A zero number and a blank both have an all-zero payload, yet a cell holding 0 must not equal
    // an empty one.
    EXPECT_NE(Value::number(0), Value());
    EXPECT_NE(Value::text(1), Value::text(2));
    // The two zeros differ in their sign bit, so this would fail if equality compared raw bytes
    // instead of doubles.
    EXPECT_EQ(Value::number(0.0), Value::number(-0.0));
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(Value::number(nan), Value::number(nan));
    EXPECT_NE(Value::boolean(true), Value::boolean(false));
}

// One format_number call: the input, the digits argument and the expected text.
struct NumberCase {
    double x;
    unsigned digits;
    const char* text;
};

// With 12 digits, 1234567890.123456 has 10 integer digits, which leaves 2 decimals and gives
// "1234567890.12". 100000000000.5 uses all 12 on the integer part, so its tie goes to the even
// neighbour. Below 1 the digits count decimals: 6e-13 scaled by 10^12 is 0.6 and rounds up to the
// last place, while 4e-13 scales to 0.4 and shows as "0".
TEST(FormatNumber, MatchesDisplayRules) {
    const NumberCase cases[] = {
        {0.1 + 0.2, 12, "0.3"},
        {1.0 / 3.0, 12, "0.333333333333"},
        {2.0 / 3.0, 12, "0.666666666667"},
        {123456.789, 12, "123456.789"},
        {1234567890.123456, 12, "1234567890.12"},
        {-0.5, 12, "-0.5"},
        {6e-13, 12, "0.000000000001"},
        {0.000123456789012345, 12, "0.000123456789"},
        {1e15, 12, "1000000000000000"},
        {999999999999999.0, 12, "999999999999999"},
        {100000000000.5, 12, "100000000000"},
        {1.5e20, 12, "150000000000000000000"},
        {4e-13, 12, "0"},
        {-4e-13, 12, "0"},
        {-0.0, 12, "0"},
        {0.0, 12, "0"},
        {123456.5, 15, "123456.5"},
        {0.1, 15, "0.1"},
        {42, 12, "42"},
        {-7, 12, "-7"},
        {2.0000000000001, 12, "2"},
        {123.456, 12, "123.456"},
        {-1234.5678, 12, "-1234.5678"},
        {std::numeric_limits<double>::quiet_NaN(), 12, "#NUM!"},
        {std::numeric_limits<double>::infinity(), 12, "#INF"},
        {-std::numeric_limits<double>::infinity(), 12, "#-INF"},
        {-1e16, 12, "-10000000000000000"},
        // Past the zero test (halves away from zero) but a tie to even at 0
        // decimals: the text is zero, and never "-0".
        {0.5, 0, "0"},
        {-0.5, 0, "0"},
        {-2.5, 0, "-2"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(format_number(c.x, c.digits), c.text) << c.x << " digits " << c.digits;
    }
}

// 172860 seconds is 2 days and 60 seconds, so zero hours and seconds are left out: "P2DT1M". Whole
// days such as -259200 drop the "T" as well, and only a zero duration writes "0S".
TEST(FormatDuration, IsoForm) {
    struct Case {
        std::int64_t s;
        const char* text;
    } cases[] = {
        {0, "PT0S"},      {59, "PT59S"},         {60, "PT1M"},      {3600, "PT1H"},
        {3661, "PT1H1M1S"}, {86400, "P1D"},      {86401, "P1DT1S"}, {90061, "P1DT1H1M1S"},
        {172860, "P2DT1M"}, {-90, "-PT1M30S"},   {-1, "-PT1S"},     {-259200, "-P3D"},
        {7200, "PT2H"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_duration(c.s), c.text) << c.s;
    // Its magnitude does not fit in 64 bits; it must still produce a text.
    EXPECT_EQ(format_duration(std::numeric_limits<std::int64_t>::min()).substr(0, 2), "-P");
}

TEST(ValueDisplay, EveryKind) {
    StringTable strings;
    // The Text row below carries this id, so the same table has to be passed to display.
    std::uint32_t hello = strings.intern("hello");
    struct Case {
        Value value;
        const char* text;
    } cases[] = {
        {Value(), ""},
        {Value::formula(3), ""},
        {Value::number(0.1 + 0.2), "0.3"},
        {Value::boolean(true), "TRUE"},
        {Value::boolean(false), "FALSE"},
        {Value::error(CellError::Div0), "#DIV/0!"},
        {Value::text(hello), "hello"},
        {Value::date(0), "1970-01-01"},
        {Value::date(-1), "1969-12-31"},
        {Value::date(19787), "2024-03-05"},
        {Value::date(-719528), "0000-01-01"},
        {Value::date(-719529), "-0001-12-31"},
        {Value::date(2932897), "+10000-01-01"},
        {Value::date(-96465292), "-262143-01-01"},
        {Value::date(95026236), "+262142-12-31"},
        {Value::date(-96465293), "#NUM!"},
        {Value::date(95026237), "#NUM!"},
        {Value::date(std::numeric_limits<std::int32_t>::max()), "#NUM!"},
        {Value::date(std::numeric_limits<std::int32_t>::min()), "#NUM!"},
        {Value::time(0), "00:00:00"},
        {Value::time(45296789), "12:34:56"},
        {Value::time(86399999), "23:59:59"},
        {Value::time(90000000), "25:00:00"},
        {Value::time(std::numeric_limits<std::uint32_t>::max()), "1193:02:47"},
        {Value::timestamp(0), "1970-01-01T00:00:00Z"},
        {Value::timestamp(-1), "1969-12-31T23:59:59Z"},
        {Value::timestamp(1709640000), "2024-03-05T12:00:00Z"},
        {Value::timestamp(95026236LL * 86400 + 86399), "+262142-12-31T23:59:59Z"},
        {Value::timestamp(95026237LL * 86400), "#NUM!"},
        {Value::timestamp(std::numeric_limits<std::int64_t>::min()), "#NUM!"},
        {Value::timestamp(std::numeric_limits<std::int64_t>::max()), "#NUM!"},
        {Value::duration(3661), "PT1H1M1S"},
    };
    // The day rows sit on both sides of the printable range: -96465292 and 95026236 still give
    // dates, and one day further gives "#NUM!". Time drops its milliseconds, so 45296789 shows as
    // 12:34:56, and it does not wrap at midnight: 90000000 ms is 25:00:00.
    for (const Case& c : cases) {
        // The tag is cast to int because a uint8_t would be streamed as a character.
        EXPECT_EQ(c.value.display(strings), c.text) << int(c.value.tag());
    }
}

TEST(ValueDisplayDeathTest, UnknownTextIdStops) {
    StringTable strings;
    // One interned text makes 1 the first id outside the table, the boundary of the check in
    // display.
    strings.intern("only");
    // The second argument is matched against what the dying process writes to stderr, so the
    // wording of the message in Value::display is part of this test.
    EXPECT_DEATH((void)Value::text(1).display(strings), "text id 1");
}

}  // namespace
}  // namespace sheetcore
