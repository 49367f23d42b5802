// The date family on the general path and its argument readers: dates given
// as ISO, US and day-month-name texts, serial numbers and date cell values;
// construction with month and day overflow, components, month and interval
// arithmetic, day differences and DATEDIF's units with the borrowing rule of
// "MD" and "YD".
#include "family_fixture.h"
#include "formula-vm/functions/date.h"
#include "formula-vm/functions/date_args.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

// Whether text has the shape of pattern, "9" standing for any digit.
bool has_shape(std::string_view text, std::string_view pattern) {
    // Equal lengths are needed before the loop, which indexes both views with the same i.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // std::isdigit is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool ok = pattern[i] == '9' ? std::isdigit(c) != 0 : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

// The reader returns either an error text or a date. The error gets the prefix "Err:" and the date
// gets none, unlike the "Ok:" results of whole formulas further down.
std::string show_date(std::string_view text) {
    auto d = functions::parse_date_arg(text);
    if (const auto* e = std::get_if<std::string>(&d)) return "Err:" + *e;
    return functions::date_text(std::get<sheetcore::CivilDate>(d));
}

// Works like show_date, but keeps the time of day, so a bare date or a serial shows as midnight.
std::string show_datetime(std::string_view text) {
    auto d = functions::parse_datetime_arg(text);
    if (const auto* e = std::get_if<std::string>(&d)) return "Err:" + *e;
    return functions::datetime_text(std::get<sheetcore::NaiveDateTime>(d));
}

// Serial 60 would be 29 February 1900, a day that did not exist, and is refused. The serials on
// either side therefore count from different origins: 59 is 59 days after 1899-12-31, while 61 is
// 61 days after 1899-12-30. Zero and negative serials continue backwards from the first origin,
// and a fraction is dropped. With slashes the month comes first, so "03/05/2024" is 5 March.
TEST(DateArguments, LayoutsThenSerials) {
    const struct {
        const char* text;
        const char* date;
    } cases[] = {
        {"2024-03-05", "2024-03-05"},
        {"03/05/2024", "2024-03-05"},
        {"05-Mar-2024", "2024-03-05"},
        {"  2024-01-31 \t", "2024-01-31"},
        {"1", "1900-01-01"},
        {"59", "1900-02-28"},
        {"60", "Err:#VALUE!"},
        {"61", "1900-03-01"},
        {"25569", "1970-01-01"},
        {"45000.75", "2023-03-15"},
        {"0", "1899-12-31"},
        {"-1", "1899-12-30"},
        {"2024-02-30", "Err:#VALUE!"},
        // Date-times give their date part (NOW() and timestamp cells).
        {"2024-01-15 10:00:00", "2024-01-15"},
        {"2024-01-15T10:00:00", "2024-01-15"},
        {"2024-01-15T10:00:00Z", "2024-01-15"},
        {" 2024-01-15 23:59:59Z ", "2024-01-15"},
        {"2024-01-15 10:00", "Err:#VALUE!"},
        {"2024-01-15 25:00:00", "Err:#VALUE!"},
        {"#DIV/0!", "Err:#VALUE!"},
        {"true", "Err:#VALUE!"},
        {"inf", "Err:#VALUE!"},
        {"1e300", "Err:#VALUE!"},
        {"-1e300", "Err:#VALUE!"},
        {"", "Err:#VALUE!"},
    };
    for (const auto& c : cases) EXPECT_EQ(show_date(c.text), c.date) << c.text;
    // The plain reader keeps refusing a time of day.
    EXPECT_TRUE(std::holds_alternative<std::string>(functions::parse_plain_date_arg("2024-01-15 10:00:00")));
    // parse_date_arg accepts this same text in the table above, so the two readers are not
    // interchangeable.
    EXPECT_TRUE(std::holds_alternative<std::string>(functions::parse_plain_date_arg("2024-01-15T10:00:00Z")));

    // The date-time reader takes a blank or a "T" between date and time. It drops a serial's
    // fraction, so 45000.75 is midnight and not 18:00, and it refuses the trailing "Z" that the
    // date reader accepts.
    EXPECT_EQ(show_datetime("2024-01-15 10:00:00"), "2024-01-15 10:00:00");
    EXPECT_EQ(show_datetime(" 2024-01-15T10:30:59 "), "2024-01-15 10:30:59");
    EXPECT_EQ(show_datetime("45000.75"), "2023-03-15 00:00:00");
    EXPECT_EQ(show_datetime("2024-01-15T10:00:00Z"), "Err:#VALUE!");
    EXPECT_EQ(show_datetime("10:30:00"), "Err:#VALUE!");
    // The time is held as seconds since midnight: 10 hours are 10 * 3600 = 36000.
    auto dt = functions::parse_datetime_arg("2024-01-15 10:00:00");
    EXPECT_EQ(std::get<sheetcore::NaiveDateTime>(dt).seconds, 36000u);

    using functions::type_arg;
    // Numbers are cut to whole ones and clamped to the unsigned 32-bit range: -3 becomes 0, 2.9
    // becomes 2 and 1e12 becomes 4294967295.
    EXPECT_EQ(std::get<std::uint32_t>(type_arg("-3")), 0u);
    EXPECT_EQ(std::get<std::uint32_t>(type_arg("2.9")), 2u);
    EXPECT_EQ(std::get<std::uint32_t>(type_arg("1e12")), 4294967295u);
    EXPECT_EQ(std::get<std::uint32_t>(type_arg("true")), 1u);
    EXPECT_EQ(std::get<std::string>(type_arg("x")), "#VALUE!");
}

// Months and days outside their range carry over. Month 0 of 2024 is December 2023, so month -23
// is January 2022; day 0 is the last day of the month before, and day -30 of January is 1
// December. The year is taken as written, so 24 is the year 24. The error tells how far off a year
// is: 3e9 gives #NUM!, while 300000 gives #VALUE!.
TEST(DateFamily, ConstructionAndComponents) {
    Book book;
    const Case cases[] = {
        {"DATE(2024, 13, 1)", "Ok:2025-01-01"},
        {"DATE(2024, 0, 1)", "Ok:2023-12-01"},
        {"DATE(2024, 3, 0)", "Ok:2024-02-29"},
        {"DATE(2024, 1, -30)", "Ok:2023-12-01"},
        {"DATE(2024.9, 1.9, 1.9)", "Ok:2024-01-01"},
        {"DATE(24, 1, 1)", "Ok:0024-01-01"},
        {"DATE(2024, -23, 1)", "Ok:2022-01-01"},
        {"DATE(1e300, 1, 1)", "Err:#NUM!"},
        {"DATE(3e9, 1, 1)", "Err:#NUM!"},
        {"DATE(300000, 1, 1)", "Err:#VALUE!"},
        {"DATE(2024, 1, 1e15)", "Err:#NUM!"},
        {"DATE(\"x\", 1, 1)", "Err:#VALUE!"},
        {"DATE(2024, 1)", "Err:#ARG!"},
        {"DATEVALUE(45000)", "Ok:2023-03-15"},
        {"DATEVALUE(\"03/05/2024\")", "Ok:2024-03-05"},
        {"DATEVALUE(\"05-Mar-2024\")", "Ok:2024-03-05"},
        {"DATEVALUE()", "Err:#ARG!"},
        {"YEAR(\"2024-03-05\")", "Ok:2024"},
        {"MONTH(\"2024-03-05\")", "Ok:3"},
        {"DAY(\"2024-03-05\")", "Ok:5"},
        {"YEAR(60)", "Err:#VALUE!"},
        {"YEAR(1/0)", "Err:#DIV/0!"},  // the argument's error is the result
        {"HOUR(\"2024-01-15T10:30:59\")", "Ok:10"},
        {"MINUTE(\"2024-01-15T10:30:59\")", "Ok:30"},
        {"SECOND(\"2024-01-15 10:30:59\")", "Ok:59"},
        {"HOUR(\"2024-01-15\")", "Ok:0"},
        {"HOUR(\"10:30:00\")", "Err:#VALUE!"},
    };
    expect_all(cases, book.context());
}

TEST(DateFamily, DateArgumentsAsSerialsTextsAndCells) {
    // The same date written four ways, and a date cell value through the
    // snapshot (a Date value reaches the family as its ISO text).
    Book book;
    // Serial 45322 is 31 January 2024, 322 days after the 45000 that stands for 2023-03-15 in the
    // tests above.
    book.set("A1", "2024-01-31").set("A2", "45322").set("A3", "01/31/2024").set("A4", "31-Jan-2024");
    book.set("A5", "=DATE(2024, 1, 31)").set("A6", "'2024-01-31");
    // Each cell must behave as the same day. EDATE clamps the 31st to 29 February, and DAYS takes
    // the end date first: 29 days of February and one of March make 30.
    for (const char* cell : {"A1", "A2", "A3", "A4", "A5", "A6"}) {
        const std::string c(cell);
        EXPECT_EQ(run("EDATE(" + c + ", 1)", book.context()), "Ok:2024-02-29") << cell;
        EXPECT_EQ(run("DAYS(\"2024-03-01\", " + c + ")", book.context()), "Ok:30") << cell;
    }
    vmtest::Sheet sheet;
    sheet.value("A1", vm::Value::date(sheetcore::days_since_epoch({2024, 1, 31})));
    sheet.set("B1", "45322");
    EXPECT_EQ(sheet.show("EOMONTH(A1, 1)"), "D:2024-02-29");
    // The 15th lies before the 31st, so the count starts in February, where the 31st is clamped to
    // the 29th; from there to 15 March is 15 days.
    EXPECT_EQ(sheet.show("DATEDIF(A1, \"2024-03-15\", \"MD\")"), "N:15");
    EXPECT_EQ(sheet.show("PROPER(\"x\") & YEAR(B1)"), "T:X2024");
    // The sheet shows a timestamp with "T" and "Z", where the family's own text for the same
    // result has a blank and no "Z".
    EXPECT_EQ(sheet.show("DATEADD(A1, 36, \"h\")"), "Ts:2024-02-01T12:00:00Z");
    // A timestamp cell reaches the date readers as the date-time it was
    // typed as.
    sheet.set("C1", "2024-01-15 10:30:59");
    // The parts are joined as plain numbers, so a minute of 5 would show as "5" and not "05".
    EXPECT_EQ(sheet.show("HOUR(C1) & \":\" & MINUTE(C1) & \":\" & SECOND(C1)"), "T:10:30:59");
    EXPECT_EQ(sheet.show("CLEAN(DATEADD(C1, 1, \"d\"))"), "Ts:2024-01-16T10:30:59Z");
    // The result comes back as a timestamp ("Ts:") and not as text ("T:"), although PROPER is a
    // text function.
    EXPECT_EQ(sheet.show("PROPER(C1)"), "Ts:2024-01-15T10:30:59Z");
}

// A day missing from the target month is clamped to its last day, so 31 January plus a quarter is
// 30 April. Fractions of an amount are dropped. 3000000 months are 250000 years and give the year
// 252024, written with a plus sign; 4000000 months leave the calendar. DATEADD returns a bare date
// when the result falls on midnight, as with 24 hours, and a date-time otherwise, as with 36.
// Units ignore case and outer blanks, but "m" alone is refused: months are "mo" or "month",
// minutes "min".
TEST(DateFamily, MonthAndIntervalArithmetic) {
    Book book;
    const Case cases[] = {
        {"EDATE(\"2024-03-31\", -1)", "Ok:2024-02-29"},
        {"EDATE(\"2024-01-31\", 1)", "Ok:2024-02-29"},
        {"EDATE(\"2024-01-31\", 1.9)", "Ok:2024-02-29"},
        {"EDATE(\"2024-01-31\", 2147483648)", "Err:#VALUE!"},
        {"EDATE(\"2024-01-31\", 4000000)", "Err:#VALUE!"},
        {"EDATE(\"2024-01-31\", 3000000)", "Ok:+252024-01-31"},
        {"EDATE(\"2024-01-31\")", "Err:#ARG!"},
        {"EOMONTH(\"2024-01-15\", 1)", "Ok:2024-02-29"},
        {"EOMONTH(\"2023-01-31\", -13)", "Ok:2021-12-31"},
        {"EOMONTH(\"2024-12-05\", 0)", "Ok:2024-12-31"},
        {"EOMONTH(\"262142-12-05\", 0)", "Err:#VALUE!"},  // the month after leaves the calendar
        {"DATEADD(\"2024-01-31\", 1, \"mo\")", "Ok:2024-02-29"},
        {"DATEADD(\"2024-01-31\", 36, \"h\")", "Ok:2024-02-01 12:00:00"},
        {"DATEADD(\"2024-01-31\", 24, \"hours\")", "Ok:2024-02-01"},
        {"DATEADD(\"2024-01-31 06:00:00\", 1, \"day\")", "Ok:2024-02-01 06:00:00"},
        {"DATEADD(\"2024-01-31\", 1.7, \"month\")", "Ok:2024-02-29"},
        {"DATEADD(\"2024-01-31\", 1, \"Q\")", "Ok:2024-04-30"},
        {"DATEADD(\"2024-02-29\", -1, \" yrs \")", "Ok:2023-02-28"},
        {"DATEADD(\"2024-01-31\", 90, \"min\")", "Ok:2024-01-31 01:30:00"},
        {"DATEADD(\"2024-01-31\", 1, \"m\")", "Err:#VALUE!"},
        {"DATEADD(\"x\", 1, \"m\")", "Err:#VALUE!"},
        {"DATEADD(\"x\", 1, \"day\")", "Err:#VALUE!"},
        {"DATEADD(\"2024-01-31\", \"inf\", \"day\")", "Err:#NUM!"},
        {"DATEADD(\"2024-01-31\", 1e12, \"year\")", "Err:#NUM!"},
        {"DATEADD(45322, 1, \"w\")", "Ok:2024-02-07"},
        {"DATEADD(\"2024-01-31\", 1)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

// DAYS is signed, whereas DATEDIFF answers #NUM! when the start lies after the end. The unit is
// trimmed and upper-cased before it is looked up, so the error for " q " quotes 'Q'.
TEST(DateFamily, DifferencesAndDatedifUnits) {
    Book book;
    // Whole units count once completed. From 15 January 2020 to 10 March 2024 the calendar months
    // differ by 50, but the 10th comes before the 15th, so "M" is 49, and "YM" is 49 - 48 = 1. For
    // "YD" from 29 February 2020 to 27 February 2021, the anniversary in 2021 is 28 February and
    // not yet reached, so days count from 29 February 2020, giving 364.
    const Case cases[] = {
        {"DAYS(\"2024-03-01\", \"2024-02-01\")", "Ok:29"},
        {"DAYS(\"2024-02-01\", \"2024-03-01\")", "Ok:-29"},
        {"DAYS(\"2024-02-01\")", "Err:#ARG!"},
        {"DATEDIFF(\"2020-02-29\", \"2021-02-28\", \"Y\")", "Ok:0"},
        {"DATEDIFF(\"2020-02-29\", \"2021-02-28\", \"M\")", "Ok:11"},
        {"DATEDIFF(\"2020-02-29\", \"2021-02-28\", \"D\")", "Ok:365"},
        {"DATEDIFF(\"2020-02-29\", \"2021-02-28\", \"ym\")", "Ok:11"},
        {"DATEDIFF(\"2020-02-29\", \"2021-02-28\", \"days\")", "Err:Unknown DATEDIFF unit 'DAYS'"},
        {"DATEDIF(\"2020-02-29\", \"2021-02-28\", \" q \")", "Err:Unknown DATEDIFF unit 'Q'"},
        {"DATEDIFF(\"2021-01-01\", \"2020-01-01\", \"D\")", "Err:#NUM!"},
        {"DATEDIFF(\"2021-01-01\", \"2020-01-01\", \"bogus\")", "Err:#NUM!"},  // before the unit is looked at
        {"DATEDIF(\"2020-01-15\", \"2024-03-10\", \"Y\")", "Ok:4"},
        {"DATEDIF(\"2020-01-15\", \"2024-03-10\", \"M\")", "Ok:49"},
        {"DATEDIF(\"2020-01-15\", \"2024-03-10\", \"YM\")", "Ok:1"},
        // MD: days past the start's day of month, borrowing the month before
        // the end's when the end's day is earlier.
        {"DATEDIF(\"2021-01-15\", \"2021-03-20\", \"MD\")", "Ok:5"},
        {"DATEDIF(\"2021-01-15\", \"2021-03-10\", \"MD\")", "Ok:23"},  // borrows February's 28 days
        {"DATEDIF(\"2020-01-15\", \"2020-03-10\", \"MD\")", "Ok:24"},  // and 29 in a leap year
        {"DATEDIF(\"2021-01-31\", \"2021-03-01\", \"MD\")", "Ok:1"},   // the 31st clamped to 28 February
        {"DATEDIF(\"2021-01-31\", \"2021-04-30\", \"MD\")", "Ok:0"},   // the 31st clamped to 30 April
        {"DATEDIF(\"2021-05-10\", \"2022-01-05\", \"MD\")", "Ok:26"},  // borrows December
        // YD: days past the start's month and day.
        {"DATEDIF(\"2020-03-10\", \"2021-06-15\", \"YD\")", "Ok:97"},
        {"DATEDIF(\"2020-06-15\", \"2021-03-10\", \"YD\")", "Ok:268"},  // borrows the year before
        {"DATEDIF(\"2020-02-29\", \"2021-03-01\", \"YD\")", "Ok:1"},    // 29 February as 28 February
        {"DATEDIF(\"2020-02-29\", \"2021-02-27\", \"YD\")", "Ok:364"},
        {"DATEDIF(\"2021-01-01\", \"2021-01-01\", \"MD\")", "Ok:0"},
        {"DATEDIF(\"2020-01-01\", \"2021-01-01\")", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(DateFamily, NowAndToday) {
    Book book;
    const std::string now = run("NOW()", book.context());
    // The text keeps its "Ok:" prefix, so it can be compared whole with other results; the year
    // starts at position 3.
    const std::string today = run("TODAY()", book.context());
    // The clock's value cannot be fixed in advance, so the layout is checked, with each "9"
    // standing for a digit.
    EXPECT_TRUE(has_shape(now, "Ok:9999-99-99 99:99:99")) << now;
    EXPECT_TRUE(has_shape(today, "Ok:9999-99-99")) << today;
    // Unless the day turned between the two reads, NOW starts with TODAY.
    const std::string again = run("TODAY()", book.context());
    if (again == today) {
        EXPECT_EQ(now.substr(0, today.size()), today);
    }
    // The date readers take NOW's date part.
    EXPECT_EQ(run("YEAR(NOW())", book.context()), "Ok:" + today.substr(3, 4));
    EXPECT_EQ(run("DATEVALUE(NOW())", book.context()), today);
    // A true comparison comes out as "1" on this path.
    EXPECT_EQ(run("HOUR(NOW()) < 24", book.context()), "Ok:1");
    // DATEADD's result is a bare date, which DAYS reads back as its second argument.
    EXPECT_EQ(run("DAYS(TODAY(), DATEADD(TODAY(), -1, \"day\"))", book.context()), "Ok:1");
}

// Calls the family's entry directly with no arguments. handled() tells whether the name belongs to
// the family, not whether the call succeeded, so WEEKDAY is handled even with an empty list.
TEST(DateFamily, NamesOutsideTheFilterAreNotHandled) {
    Book book;
    const functions::EvalContext ctx = book.context();
    const std::vector<functions::CallArg> args;
    // The lazy arguments hold the addresses of args and ctx, so both must be named objects that
    // outlive them.
    const functions::LazyArgs lazy{&args, 0, &ctx};
    EXPECT_FALSE(functions::date::entry("WEEKDAYS", args, ctx, lazy).handled());
    EXPECT_FALSE(functions::date::entry("weekday", args, ctx, lazy).handled());  // names arrive upper-cased
    EXPECT_TRUE(functions::date::entry("WEEKDAY", args, ctx, lazy).handled());
}

}  // namespace
