/*
 * Fixes the text that cells show for numbers and date serials, and which number formats mark a
 * number as a date. Tables of inputs and expected texts run through canonical_number_text and
 * serial_to_cell_text, while single checks ask the two format predicates, one taking a built-in id
 * and the other a format code. The tests share no state and can run in any order.
 */
#include "projectdef/metadata/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace projectdef {
namespace {

// Fifteen significant digits hide binary noise: 0.1 + 0.2 is stored as 0.30000000000000004 and
// must print "0.3". A value extremely near a whole number prints whole, so 1.0000000001 gives "1".
// No exponent appears, even for 2.5e17, and negative zero keeps its sign.
TEST(CanonicalNumberText, FifteenSignificantDigits) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {std::nan(""), "NaN"},
        {std::numeric_limits<double>::infinity(), "Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {0.0, "0"},
        {-0.0, "-0"},
        {-0.5, "-0.5"},
        {42.0, "42"},
        {2e15, "2000000000000000"},
        {1e15, "1000000000000000"},
        {1.0000000001, "1"},
        {3.0000000001, "3"},
        {12345678901.5, "12345678902"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.1234567890123, "0.1234567890123"},
        {3.141592653589793, "3.14159265358979"},
        {1e-12, "0"},
        {1.5e-8, "0.000000015"},
        {2.5e17, "250000000000000000"},
        {123456.789, "123456.789"},
        {-1234.5678, "-1234.5678"},
    };
    for (const Case& c : cases) EXPECT_EQ(canonical_number_text(c.x), c.text) << c.x;
}

TEST(SerialToCellText, DatesTimesAndThePhantomLeapDay) {
    struct Case {
        double v;
        bool date1904;
        const char* text;
    } cases[] = {
        {1, false, "1900-01-01"},       {59, false, "1900-02-28"},        {60, false, "60"},
        {61, false, "1900-03-01"},      {45366.25, false, "2024-03-15T06:00:00"},
        {0.75, false, "18:00:00"},      {0, false, "00:00:00"},           {45351, false, "2024-02-29"},
        {1, true, "1904-01-02"},        {1.5, true, "1904-01-02T12:00:00"}, {0, true, "00:00:00"},
        // Within half a second of midnight: the next day's midnight.
        {45351.99999999, false, "2024-03-01T00:00:00"}, {45351.999994, false, "2024-02-29T23:59:59"},
        {45291.99999999999, false, "2024-01-01T00:00:00"}, {1.99999999, true, "1904-01-03T00:00:00"},
    };
    // Serial 60 would be 29 February 1900, a day that never existed, so it stays a number.
    // 45351.999994 lies 0.000006 * 86400 = 0.52 s before midnight and stays at 23:59:59, while
    // 45351.99999999 is less than a millisecond away and moves to the next date.
    for (const Case& c : cases) EXPECT_EQ(serial_to_cell_text(c.v, c.date1904), c.text) << c.v;
}

TEST(NumberFormats, WhichShowDates) {
    EXPECT_TRUE(builtin_number_format_is_date(14));
    EXPECT_TRUE(builtin_number_format_is_date(22));
    EXPECT_TRUE(builtin_number_format_is_date(45));
    EXPECT_TRUE(builtin_number_format_is_date(47));
    EXPECT_FALSE(builtin_number_format_is_date(2));
    EXPECT_TRUE(number_format_is_date("dd.mm.yyyy"));
    EXPECT_TRUE(number_format_is_date("hh:mm"));
    // Elapsed times are counts of days, numbers under their format.
    EXPECT_FALSE(builtin_number_format_is_date(46));
    EXPECT_FALSE(number_format_is_date("[h]:mm"));
    EXPECT_FALSE(number_format_is_date("[m]:ss"));
    EXPECT_FALSE(number_format_is_date("[hh]:mm:ss"));
    EXPECT_FALSE(number_format_is_date("[MM]:ss.00"));
    // Magenta starts with M, but a colour in brackets is not an elapsed code, so the hh:mm after
    // it still decides.
    EXPECT_TRUE(number_format_is_date("[Magenta]hh:mm"));
    EXPECT_TRUE(number_format_is_date("\"[h]\" hh:mm"));
    EXPECT_TRUE(number_format_is_date("\\[h\\] hh:mm"));
    // Letters shown as themselves, after a backslash, a "_" or a "*", are
    // units, not date or time parts; the codes around them still count.
    EXPECT_FALSE(number_format_is_date("0.0\\h"));
    EXPECT_FALSE(number_format_is_date("#,##0\\ \\k\\m"));
    EXPECT_FALSE(number_format_is_date("0.00\\ \\m\\m"));
    EXPECT_FALSE(number_format_is_date("#,##0\\ \\d\\a\\y\\s;-#,##0\\ \\d\\a\\y\\s"));
    // "_" and "*" take the next character with them, so neither the s nor the y counts as a date
    // part.
    EXPECT_FALSE(number_format_is_date("0.0_s*y"));
    EXPECT_TRUE(number_format_is_date("yyyy\\-mm\\-dd"));
    EXPECT_TRUE(number_format_is_date("h\\:mm"));
    EXPECT_TRUE(number_format_is_date("dd\\.mm\\.yyyy\\ \\h\\ hh"));
    EXPECT_FALSE(number_format_is_date("0.00"));
    EXPECT_FALSE(number_format_is_date("@"));
    EXPECT_FALSE(number_format_is_date("General"));
}

}  // namespace
}  // namespace projectdef
