/*
 * Checks how typed input becomes a tagged value, and how values turn back into text, numbers and
 * dates. Text values carry only an id into a string table that belongs to the current thread, so
 * tests that intern text reset that table first and build their values on the same thread. The
 * last test covers the life of the table itself: numbering, isolation between threads, and handing
 * it over.
 */
#include "formula-vm/vm.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using vm::CellError;
using vm::Value;
using vmtest::describe;

// Input that narrowly misses a stricter form falls back to text unchanged: the impossible day
// 2024-02-30, the unpadded 2024-1-2, and "#N/A " with its trailing space. An offset is folded into
// UTC, so 03:04:05+02:00 is stored as 01:04:05Z. A signed year is read as a date only when it lies
// outside 0 to 9999 and has at least four digits, hence +2024 and -024 stay text.
TEST(VmValues, ParseInputFollowsItsRulesInOrder) {
    vm::reset_strings();
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "Blank"},
        {"12", "N:12"},
        {"-1.5e3", "N:-1500"},
        {"inf", "N:#INF"},
        {" 12", "T: 12"},
        {"TRUE", "T:TRUE"},
        {"false", "T:false"},
        {"#N/A", "E:#N/A"},
        {"#N/A ", "T:#N/A "},
        {"#ERROR!", "E:#ERROR!"},
        {"#ARG!", "E:#ARG!"},
        {"#DATASOURCE!", "E:#DATASOURCE!"},
        {"#n/a", "T:#n/a"},
        {"2024-02-29", "D:2024-02-29"},
        {"2024-02-30", "T:2024-02-30"},
        {"2024-13-01", "T:2024-13-01"},
        {"2024-1-2", "T:2024-1-2"},
        {"2024-01-02 03:04:05", "Ts:2024-01-02T03:04:05Z"},
        {"2024-01-02T03:04:05", "Ts:2024-01-02T03:04:05Z"},
        {"2024-01-02T03:04:05+02:00", "Ts:2024-01-02T01:04:05Z"},
        {"hello", "T:hello"},
        // Years outside 0 to 9999 as dates write them, with their sign.
        {"+10000-01-01", "D:10000-01-01"},
        {"-0001-12-31", "D:-001-12-31"},
        {"+10000-01-01 12:00:00", "Ts:+10000-01-01T12:00:00Z"},
        {"+10000-02-30", "T:+10000-02-30"},
        {"+2024-01-01", "T:+2024-01-01"},
        {"-024-01-01", "T:-024-01-01"},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(vm::parse_input(c.text)), c.expected) << c.text;
}

// The units differ by type. Times are milliseconds: 90000000 is 25 hours and does not wrap at 24,
// and 45296789 drops its last 789 ms to give 12:34:56. Dates are days from 1970-01-01, and a day
// count too large to convert gives #NUM!. Durations are seconds: 90061 is 86400 + 3600 + 60 + 1,
// and a negative one puts its sign before the P.
TEST(VmValues, ValueToText) {
    vm::reset_strings();
    struct Case {
        Value value;
        const char* expected;
    } cases[] = {
        {Value::number(0.1 + 0.2), "0.3"},
        {Value::number(123456.5), "123456.5"},
        {Value::number(1e15), "1000000000000000"},
        {Value::number(std::nan("")), "#NUM!"},
        {Value::blank(), ""},
        {Value::formula(3), ""},
        {Value::boolean(true), "TRUE"},
        {Value::error(CellError::Div0), "#DIV/0!"},
        {Value::time(90000000), "25:00:00"},
        {Value::time(45296789), "12:34:56"},
        {Value::date(0), "1970-01-01"},
        {Value::date(19787), "2024-03-05"},
        {Value::date(-719528), "0000-01-01"},
        {Value::date(-719529), "-001-12-31"},
        {Value::date(2932897), "10000-01-01"},
        {Value::date(2147483647), "#NUM!"},
        {Value::timestamp(-1), "1969-12-31T23:59:59Z"},
        {Value::duration(90061), "P1DT1H1M1S"},
        {Value::duration(-90), "-PT1M30S"},
    };
    for (const Case& c : cases) EXPECT_EQ(vm::value_to_text(c.value), c.expected) << describe(c.value);
    EXPECT_EQ(vm::value_to_text(Value::text(vm::intern("abc"))), "abc");
}

// Large and small magnitudes are written out in plain digits without an exponent, negative zero
// loses its sign, and NaN and infinity both become #NUM!.
TEST(VmValues, NumberToText) {
    struct Case {
        double x;
        const char* expected;
    } cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {1e15 + 0.5, "1000000000000000.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "100000000000000000000"},
        {1.5e-7, "0.00000015"},
        {-2.5, "-2.5"},
        {std::nan(""), "#NUM!"},
        {HUGE_VAL, "#NUM!"},
    };
    for (const Case& c : cases) EXPECT_EQ(vm::number_to_text(c.x), c.expected) << c.x;
}

// Formulas know fewer error literals than cell input does: parse_input reads #ARG! and #ERROR! as
// errors, but they are refused here. Surrounding spaces are allowed here, though they turn cell
// input into text.
TEST(VmValues, ErrorLiteralsOfFormulas) {
    EXPECT_TRUE(vm::is_error_literal("  #REF!  "));
    EXPECT_TRUE(vm::is_error_literal("#DATASOURCE!"));
    EXPECT_FALSE(vm::is_error_literal("#ARG!"));
    EXPECT_FALSE(vm::is_error_literal("#ERROR!"));
    EXPECT_FALSE(vm::is_error_literal("#ref!"));
}

// A time becomes a fraction of a day, 43200000 / 86400000 = 0.5, while dates keep their day count
// and timestamps and durations their seconds. Blank counts as 0 but empty text is #VALUE!, and an
// error value passes through as its own error.
TEST(VmValues, ToNumber) {
    vm::reset_strings();
    struct Case {
        Value value;
        double number;
        std::optional<CellError> error;
    } cases[] = {
        {Value::blank(), 0, std::nullopt},
        {Value::boolean(true), 1, std::nullopt},
        {Value::text(vm::intern(" 42 ")), 42, std::nullopt},
        {Value::text(vm::intern("4 2")), 0, CellError::Value},
        {Value::text(vm::intern("")), 0, CellError::Value},
        {Value::formula(1), 0, CellError::Value},
        {Value::error(CellError::Na), 0, CellError::Na},
        {Value::time(43200000), 0.5, std::nullopt},
        {Value::date(19723), 19723, std::nullopt},
        {Value::timestamp(-5), -5, std::nullopt},
        {Value::duration(60), 60, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = vm::to_number(c.value);
        EXPECT_EQ(r.error, c.error) << describe(c.value);
        // The number is compared only on success; the zeros in the error rows are fillers.
        if (!c.error) {
            EXPECT_EQ(r.number, c.number) << describe(c.value);
        }
    }
}

TEST(VmValues, ValueToDate) {
    vm::reset_strings();
    using sheetcore::CivilDate;
    // Numbers are cut toward zero, so -0.9 is day 0; rounding down would give 1969-12-31.
    EXPECT_EQ(vm::value_to_date(Value::number(-0.9)), (CivilDate{1970, 1, 1}));
    EXPECT_EQ(vm::value_to_date(Value::number(std::nan(""))), (CivilDate{1970, 1, 1}));
    EXPECT_EQ(vm::value_to_date(Value::date(19787)), (CivilDate{2024, 3, 5}));
    EXPECT_EQ(vm::value_to_date(Value::text(vm::intern(" 2024-03-05 "))), (CivilDate{2024, 3, 5}));
    EXPECT_EQ(vm::value_to_date(Value::text(vm::intern("2024-1-2"))), std::nullopt);
    EXPECT_EQ(vm::value_to_date(Value::number(1e12)), std::nullopt);  // clamped to i32 max: overflows
    // A date-time stands for its day.
    EXPECT_EQ(vm::value_to_date(Value::timestamp(86399)), (CivilDate{1970, 1, 1}));
    // Seconds round down to a day, unlike plain numbers: -1 belongs to the day before the epoch,
    // where truncation would give day 0.
    EXPECT_EQ(vm::value_to_date(Value::timestamp(-1)), (CivilDate{1969, 12, 31}));
    EXPECT_EQ(vm::value_to_date(Value::blank()), std::nullopt);
}

// Ids are handed out from 0 in order of first use, and interning the same text again returns its
// old id.
TEST(VmStrings, PerThreadTableInternsResetsAndTakes) {
    vm::reset_strings();
    EXPECT_EQ(vm::intern("a"), 0u);
    EXPECT_EQ(vm::intern("b"), 1u);
    EXPECT_EQ(vm::intern("a"), 0u);
    EXPECT_EQ(vm::string_of(1), "b");
    // 99 is an id the new thread cannot get for its first string, so a missing write would show.
    std::uint32_t other_thread_first = 99;
    std::thread([&] { other_thread_first = vm::intern("zzz"); }).join();
    EXPECT_EQ(other_thread_first, 0u);  // a fresh table on the other thread
    // Still two: "zzz" went into the other thread's table.
    EXPECT_EQ(vm::strings().size(), 2u);

    // Taking moves the strings out with their ids intact and leaves this thread an empty table.
    // Numbering then restarts, so an old id must be looked up in the taken table: id 0 is "a"
    // there but "c" in the new one.
    sheetcore::StringTable taken = vm::take_strings();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken.get(0), "a");
    EXPECT_EQ(vm::strings().size(), 0u);
    EXPECT_EQ(vm::intern("c"), 0u);
    vm::reset_strings();
    EXPECT_EQ(vm::strings().size(), 0u);
}

}  // namespace
