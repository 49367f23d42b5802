// The week, day-count and working-day functions of the date family on the
// general path: weekday and week numbering types, the two 30/360 methods,
// the five YEARFRAC bases and working days around weekends and holidays,
// with holiday lists read from cells.
#include "family_fixture.h"

#include <gtest/gtest.h>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

// The second argument picks the first day of the week. Sunday 7 January 2024 is day 1 by default,
// 7 when Monday is 1 (types 2 and 11) and 6 when Monday is 0 (type 3). WEEKDAY answers type 5 as
// it does the default, but WEEKNUM refuses types 0 and 3 with #NUM!. ISO weeks can belong to the
// neighbouring year: 1 January 2023 is a Sunday and closes week 52 of 2022, while 30 December 2024
// opens week 1 of 2025.
TEST(Calendar, WeekdaysAndWeekNumbers) {
    const Case cases[] = {
        {"WEEKDAY(\"2024-01-07\")", "Ok:1"},  // a Sunday
        {"WEEKDAY(\"2024-01-07\", 2)", "Ok:7"},
        {"WEEKDAY(\"2024-01-07\", 3)", "Ok:6"},
        {"WEEKDAY(\"2024-01-07\", 5)", "Ok:1"},
        {"WEEKDAY(\"2024-01-07\", 11)", "Ok:7"},
        {"WEEKDAY(\"2024-01-07\", \"x\")", "Ok:1"},
        {"WEEKDAY(\"2024-01-08\", 2)", "Ok:1"},
        {"WEEKDAY(\"x\")", "Err:#VALUE!"},
        {"WEEKDAY()", "Err:#ARG!"},
        {"WEEKNUM(\"2023-01-01\")", "Ok:1"},
        {"WEEKNUM(\"2023-01-08\")", "Ok:2"},
        {"WEEKNUM(\"2023-01-02\", 2)", "Ok:2"},
        {"WEEKNUM(\"2023-01-02\", 11)", "Ok:2"},
        {"WEEKNUM(\"2023-01-03\", 12)", "Ok:2"},  // weeks from Tuesday
        {"WEEKNUM(\"2023-01-06\", 16)", "Ok:1"},  // from Saturday: 31 Dec to 6 Jan
        {"WEEKNUM(\"2023-01-07\", 16)", "Ok:2"},
        {"WEEKNUM(\"2023-01-01\", 21)", "Ok:52"},  // ISO weeks
        {"WEEKNUM(\"2021-01-03\", 21)", "Ok:53"},
        {"WEEKNUM(\"2024-12-30\", 21)", "Ok:1"},
        {"WEEKNUM(\"2026-12-31\", 21)", "Ok:53"},
        {"WEEKNUM(\"2023-01-01\", 0)", "Err:#NUM!"},
        {"WEEKNUM(\"2023-01-01\", 3)", "Err:#NUM!"},
        {"WEEKNUM(\"2023-01-01\", \"x\")", "Ok:1"},
    };
    expect_all(cases, Book().context());
}

// In the default 30/360 method the last day of February counts as day 30, so 29 February to 31
// March is 30 days; the method chosen by TRUE keeps day 29 and gives 31. The YEARFRAC cases from
// January to July span 182 real days, divided by 366, 360 or 365 for bases 1, 2 and 3; bases 0 and
// 4 take 180 / 360. Across two years basis 1 divides by their mean length, 366 / 365.5. Swapped
// dates give the same positive fraction, and basis 1.9 is cut to 1.
TEST(Calendar, DayCountsAndYearFractions) {
    const Case cases[] = {
        {"DAYS360(\"2024-02-29\", \"2024-03-31\")", "Ok:30"},
        {"DAYS360(\"2024-02-29\", \"2024-03-31\", TRUE)", "Ok:31"},
        {"DAYS360(\"2024-01-31\", \"2024-02-28\")", "Ok:28"},
        {"DAYS360(\"2024-02-29\", \"2025-02-28\")", "Ok:360"},
        {"DAYS360(\"2024-03-30\", \"2024-05-31\")", "Ok:60"},
        {"DAYS360(\"2024-03-31\", \"2024-01-31\")", "Ok:-60"},
        {"DAYS360(\"2024-01-01\", \"2024-02-01\", \"x\")", "Err:#VALUE!"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\")", "Ok:0.5"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", 1)", "Ok:0.4972677595628415"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", 2)", "Ok:0.5055555555555555"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", 3)", "Ok:0.4986301369863014"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", 4)", "Ok:0.5"},
        {"YEARFRAC(\"2024-07-01\", \"2024-01-01\", 1)", "Ok:0.4972677595628415"},
        {"YEARFRAC(\"2024-07-01\", \"2024-01-01\", 2)", "Ok:0.5055555555555555"},
        {"YEARFRAC(\"2023-07-01\", \"2024-07-01\", 1)", "Ok:1.0013679890560876"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", 5)", "Err:#NUM!"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", -1)", "Err:#NUM!"},
        {"YEARFRAC(\"2024-01-01\", \"2024-07-01\", 1.9)", "Ok:0.4972677595628415"},
    };
    expect_all(cases, Book().context());
}

// WORKDAY does not count its start, whereas NETWORKDAYS counts both ends and turns negative when
// they are swapped. From Friday 20 December, five working days with the 25th and 26th off are the
// 23rd, 24th, 27th, 30th and 31st.
TEST(Calendar, WorkingDaysSkipWeekendsAndHolidays) {
    Book book;
    book.set("H1", "2024-12-25").set("H2", "2024-12-26");
    book.set("H3", "2024-01-01").set("H4", "2024-01-15");
    // The number in J2 is read as a date, while the blank and the unreadable text are skipped
    // without an error.
    book.set("J2", "45299").set("J3", "tomorrow");  // J1 blank: only 2024-01-08 counts
    book.set("K1", "2024-01-08");
    // Gives the 10th to the 13th of January to May 2024. Seven of these twenty days fall on a
    // weekend, so a holiday there must not be taken off a second time.
    for (int i = 0; i < 20; ++i) book.set("L" + std::to_string(i + 1), "2024-0" + std::to_string(1 + i / 4) + "-1" + std::to_string(i % 4));
    const Case cases[] = {
        {"WORKDAY(\"2024-01-05\", 1)", "Ok:2024-01-08"},  // a Friday
        {"WORKDAY(\"2024-01-08\", -1)", "Ok:2024-01-05"},
        {"WORKDAY(\"2024-01-06\", 0)", "Ok:2024-01-06"},  // a Saturday, itself
        {"WORKDAY(\"2024-01-05\", 1, K1)", "Ok:2024-01-09"},
        {"WORKDAY(\"2024-01-05\", 1, J1:J3)", "Ok:2024-01-09"},
        {"WORKDAY(\"2024-12-20\", 5, H1:H2)", "Ok:2024-12-31"},
        {"WORKDAY(\"2024-01-01\", 260)", "Ok:2024-12-30"},
        {"WORKDAY(\"2024-01-01\", 2.9)", "Ok:2024-01-03"},
        {"WORKDAY(\"2024-01-01\", 100000000)", "Err:#NUM!"},  // past the calendar
        {"WORKDAY(\"2024-01-01\", -1e12)", "Err:#NUM!"},
        {"WORKDAY(\"2024-01-01\", \"x\")", "Err:#VALUE!"},
        {"WORKDAY(\"2024-01-01\")", "Err:#ARG!"},
        {"NETWORKDAYS(\"2024-01-01\", \"2024-01-31\")", "Ok:23"},
        {"NETWORKDAYS(\"2024-01-31\", \"2024-01-01\")", "Ok:-23"},
        {"NETWORKDAYS(\"2024-01-06\", \"2024-01-07\")", "Ok:0"},
        {"NETWORKDAYS(\"2024-01-07\", \"2024-01-06\")", "Ok:0"},
        {"NETWORKDAYS(\"2024-01-01\", \"2024-01-31\", H3:H4)", "Ok:21"},
        {"NETWORKDAYS(\"2024-01-01\", \"2024-01-31\", H3:H4 )", "Ok:21"},
        {"NETWORKDAYS(\"2024-01-01\", \"2024-01-01\")", "Ok:1"},
    };
    expect_all(cases, book.context());
    // Long walks with holidays agree with the day count between their ends.
    for (const char* n : {"10000", "777", "3"}) {
        const std::string end = run(std::string("WORKDAY(\"2024-01-01\", ") + n + ", L1:L20)", book.context());
        // Stops the test on an error result, since the steps below cut off the Ok: prefix and use
        // the rest as a date.
        ASSERT_EQ(end.rfind("Ok:", 0), 0u) << end;
        // Counting starts on 2 January because WORKDAY left out the 1st. For 3 the walk ends on 4
        // January, and the 2nd, 3rd and 4th make 3 again.
        EXPECT_EQ(run("NETWORKDAYS(\"2024-01-02\", \"" + end.substr(3) + "\", L1:L20)", book.context()),
                  std::string("Ok:") + n);
        // The count alone would not notice an end on a Saturday, as it is the same as for the
        // Friday before.
        EXPECT_EQ(run("WEEKDAY(\"" + end.substr(3) + "\", 2) < 6", book.context()), "Ok:1");
        // The same check backwards: the start, 31 December, is left out, so the count runs up to
        // the 30th.
        const std::string start =
            run(std::string("WORKDAY(\"2024-12-31\", -") + n + ", L1:L20)", book.context());
        EXPECT_EQ(run("NETWORKDAYS(\"" + start.substr(3) + "\", \"2024-12-30\", L1:L20)", book.context()),
                  std::string("Ok:") + n);
    }
}

TEST(Calendar, DateReadersTakeTheDatePartOfADateTime) {
    Book book;
    // A1 has the T and Z layout that the date readers accept but HOUR refuses. A2 holds a formula,
    // so reading it as a date needs its result.
    book.set("A1", "2024-03-05T10:30:00Z").set("A2", "=NOW()");
    const Case cases[] = {
        {"YEAR(A1)", "Ok:2024"},
        {"WEEKDAY(A1, 2)", "Ok:2"},
        {"DAYS(A1, \"2024-03-01\")", "Ok:4"},
        {"HOUR(A1)", "Err:#VALUE!"},  // the time readers keep their own layouts
        {"HOUR(\"2024-03-05 10:30:00\")", "Ok:10"},
        {"DATEADD(\"2024-03-05 00:00:00\", 1, \"day\")", "Ok:2024-03-06 00:00:00"},
    };
    expect_all(cases, book.context());
    // The expected year is taken from TODAY() because the results follow the clock; characters 3
    // to 6 are the year after Ok:.
    const std::string today = run("TODAY()", book.context());
    // The range has one cell, so the lambda runs once, and its result, which uses neither
    // parameter, is the answer.
    EXPECT_EQ(run("REDUCE(0, A2:A2, LAMBDA(acc, x, YEAR(NOW())))", book.context()), "Ok:" + today.substr(3, 4));
    EXPECT_EQ(run("YEAR(A2)", book.context()), "Ok:" + today.substr(3, 4));
}

}  // namespace
