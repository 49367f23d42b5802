// The text, STR. and date natives run through compiled formulas on the
// machine: each case is a formula and its value described by kind.
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// One table row. The expected text is what vmtest::describe gives, so it pins the kind as well as
// the content: a number 4 is "N:4" and a text 4 is "T:4", and mixing them up fails the case. Both
// pointers refer to string literals, so nothing is owned.
struct TextNativesCase {
    const char* formula;
    const char* expected;
};

// Runs the half-open range [begin, end), so a table of any length can be passed. The cases share
// one sheet, and EXPECT_EQ lets the later ones run after a mismatch. A formula that does not
// compile is reported inside Sheet::eval and comes back as Blank, so it fails even where "Blank"
// is the expected value.
void run_cases(vmtest::Sheet& s, const TextNativesCase* begin, const TextNativesCase* end) {
    // The formula is streamed because every case fails at this same source line, which alone would
    // not tell which one it was.
    for (const TextNativesCase* c = begin; c != end; ++c) EXPECT_EQ(s.show(c->formula), c->expected) << c->formula;
}

// Besides plain results, these cases pin which failure wins when several arguments are bad.
// LEFT(NA(),"x") is #VALUE! because the unreadable count beats the error in the text, while
// LEFT(NA(),2) passes #N/A through. For MID the earlier argument decides: MID(NA(),0,"x") is #N/A
// and MID("abc","x",NA()) is #VALUE!.
TEST(TextNatives, SpreadsheetTextFunctions) {
    vmtest::Sheet s;
    // A2 is read as an error value, not as text, which is why CONCAT(A1:A3,NA()) answers #DIV/0!
    // before it gets to NA(). B2 stays unset so that a range with a gap joins to "ac".
    s.set("A1", "x").set("A2", "#DIV/0!").set("A3", "y").set("B1", "a").set("B3", "c");
    // Literals such as "\xC3\x9F" "e" are split because a hex escape takes in every hex digit that
    // follows, and the letters a to f would become part of it. SUBSTITUTE goes left to right
    // without overlap: in "aaa" the first "aa" becomes "b" and the last "a" is left, giving "ba".
    // A fractional start is cut, so MID from 2.9 begins at position 2.
    const TextNativesCase cases[] = {
        {"LEFT(\"abc\",-1)", "E:#VALUE!"},  // as by name
        {"LEFT(\"abc\",0.9)", "T:"},
        {"LEFT(\"abc\")", "T:a"},
        {"RIGHT(\"abc\",10)", "T:abc"},
        {"RIGHT(\"h\xC3\xA9llo\",4)", "T:\xC3\xA9llo"},
        {"LEFT(\"h\xC3\xA9llo\",2)", "T:h\xC3\xA9"},
        {"STR.LEFT(\"abc\",2)", "T:ab"},
        {"MID(\"abc\",0,1)", "E:#VALUE!"},
        {"MID(\"abc\",5,2)", "T:"},
        {"MID(\"abc\",2,-1)", "E:#VALUE!"},
        {"MID(\"abcdef\",2.9,2)", "T:bc"},
        {"MID(NA(),0,\"x\")", "E:#N/A"},
        {"MID(\"abc\",\"x\",NA())", "E:#VALUE!"},
        {"LEFT(NA(),\"x\")", "E:#VALUE!"},
        {"LEFT(NA(),2)", "E:#N/A"},
        {"LEFT(A1:A2,1)", "E:#VALUE!"},
        {"CONCAT()", "T:"},
        {"CONCAT(1,TRUE,\"x\")", "T:1TRUEx"},
        {"CONCAT(1/3)", "T:0.333333333333333"},
        {"CONCAT(A1:A3,NA())", "E:#DIV/0!"},
        {"CONCATENATE(B1:B3,\"!\")", "T:ac!"},
        {"CONCAT(B:B)", "T:ac"},
        {"CONCAT(NA(),1/0)", "E:#N/A"},
        {"EXACT(\"a\",\"A\")", "B:FALSE"},
        {"EXACT(1,\"1\")", "B:TRUE"},
        {"EXACT(NA(),\"#N/A\")", "E:#N/A"},  // an error value is the answer
        {"EXACT(\"#N/A\",\"#N/A\")", "B:TRUE"},
        {"EXACT(\"a\",1/0)", "E:#DIV/0!"},
        {"EXACT(A1:A2,\"#VALUE!\")", "E:#VALUE!"},
        {"EXACT(\"a\")", "E:#VALUE!"},
        {"TRIM(\"  a \t\n b  \")", "T:a b"},
        {"TRIM(\"   \")", "T:"},
        {"TRIM(\"a\xC2\xA0\xE3\x80\x80" "b\")", "T:a b"},
        {"STR.SQUISH(\" x  y \")", "T:x y"},
        {"SUBSTITUTE(\"aaa\",\"aa\",\"b\")", "T:ba"},
        {"SUBSTITUTE(\"abc\",\"\",\"x\")", "T:abc"},
        // With an occurrence the call runs by name (the native refuses it, below).
        {"SUBSTITUTE(\"abc\",\"b\",\"x\",1)", "T:axc"},
        {"SUBSTITUTE(\"a#N/Ab\",NA(),\"-\")", "E:#N/A"},
        {"SUBSTITUTE(\"abc\",\"b\",1/0)", "E:#DIV/0!"},
        {"SUBSTITUTE(\"a#N/Ab\",\"#N/A\",\"-\")", "T:a-b"},
        {"STR.REPLACE_ALL(\"a.b.c\",\".\",\"\")", "T:abc"},
        {"UPPER(\"stra\xC3\x9F" "e\")", "T:STRASSE"},
        {"STR.UPPER(\"abc\")", "T:ABC"},
        {"LOWER(\"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3\")", "T:\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
        {"LOWER(\"\xCE\xA3\")", "T:\xCF\x83"},
        {"LOWER(NA())", "E:#N/A"},
        {"LEN(\"\")", "N:0"},
        {"LEN(C9)", "N:0"},
        {"LEN(TRUE)", "N:4"},
        {"LEN(12.5)", "N:4"},
        {"STR.LENGTH(\"h\xC3\xA9\")", "N:2"},
        {"LEN(1,2)", "E:#VALUE!"},
    };
    run_cases(s, std::begin(cases), std::end(cases));
    // SUBSTITUTE itself takes no occurrence.
    vm::Program p;
    // push_string takes an index into this table, so 0, 1 and 2 below stand for "abc", "b" and
    // "x".
    p.strings = {"abc", "b", "x"};
    // The arguments are pushed in call order and the native is told how many there are. These are
    // the arguments of the case that gives "axc" above, but built by hand so that the native
    // itself is reached.
    p.code = {vm::Instr::push_string(0), vm::Instr::push_string(1), vm::Instr::push_string(2), vm::Instr::push_number(1),
              vm::Instr::call_native(4, *vm::find_native("SUBSTITUTE"))};
    EXPECT_EQ(vmtest::describe(vm::run(p, s.snapshot)), "E:#VALUE!");
}

// Covers two ways of matching. STR.CONTAINS, STR.REPLACE and their like take the search text
// literally, so "." in "a.c" matches only the dot; STR.DETECT, STR.EXTRACT and STR.REPLACE_REGEX
// take a pattern. STR.REPLACE also turns error arguments into their text: NA() as the search finds
// nothing in "abc", and 1/0 as the replacement is written out as "#DIV/0!".
TEST(TextNatives, StrFunctionsAndRegularExpressions) {
    // No cell is filled, as each formula below carries its own inputs.
    vmtest::Sheet s;
    // With "a*" on "baaac" there is an empty match before b, one match for "aaa", no second empty
    // match right after it, and one at the end: "-b-c-". Empty matches fall between code points,
    // so the two bytes of é are never parted. STR.PAD with "both" puts the odd fill on the right:
    // "ab" to width 5 needs three, one left and two right. An error in the text or replacement is
    // answered before a bad pattern, and one in the fill before a bad side.
    const TextNativesCase cases[] = {
        {"STR.CONTAINS(\"abc\",\"\")", "B:TRUE"},
        {"STR.CONTAINS(\"abc\",\"B\")", "B:FALSE"},
        {"STR.STARTS_WITH(12345,12)", "B:TRUE"},
        {"STR.ENDS_WITH(\"abc\",\"bc\")", "B:TRUE"},
        {"STR.ENDS_WITH(NA(),1/0)", "E:#N/A"},
        {"STR.CONTAINS(\"a\",1/0)", "E:#DIV/0!"},
        {"STR.DETECT(\"abc\",\"\")", "E:#VALUE!"},
        {"STR.DETECT(\"abc\",\"(\")", "E:#VALUE!"},
        {"STR.DETECT(\"ABC\",\"(?i)b\")", "B:TRUE"},
        {"STR.DETECT(\"ABC\",\"b\")", "B:FALSE"},
        {"STR.DETECT(\"aa\",\"(a)\\1\")", "E:#VALUE!"},
        {"STR.DETECT(\"ab\",\"a(?=b)\")", "E:#VALUE!"},
        {"STR.DETECT(\"x\xD9\xA3y\",\"\\d\")", "B:TRUE"},   // ARABIC-INDIC DIGIT THREE
        {"STR.DETECT(\"\xC3\xA9\",\"^\\w$\")", "B:TRUE"},
        {"STR.DETECT(\"a\xE3\x80\x80" "b\",\"a\\sb\")", "B:TRUE"},
        {"STR.DETECT(\"\xC3\xA9\",\"^[\\w]$\")", "B:TRUE"},
        {"STR.DETECT(\"a1\",\"^\\D\\d$\")", "B:TRUE"},
        {"STR.DETECT(\"\xC3\xA9\",\"^.$\")", "B:TRUE"},
        {"STR.DETECT(\"a\nb\",\"a.b\")", "B:FALSE"},
        {"STR.DETECT(\"a\nb\",\"(?s)a.b\")", "B:TRUE"},
        {"STR.DETECT(\"\xC3\xA9\",\"\\p{L}\")", "B:TRUE"},
        {"STR.DETECT(\"ab\",\"(?x) a b # letters\")", "B:TRUE"},
        {"STR.DETECT(\"ab\",\"a b\")", "B:FALSE"},
        {"STR.DETECT(\"AB\",\"^(?ix) a  b $\")", "B:TRUE"},
        {"STR.DETECT(\"a b\",\"(?x)a\\ b\")", "B:TRUE"},
        {"STR.DETECT(\"a b\",\"(?x)a[ ]b\")", "B:TRUE"},
        {"STR.DETECT(\"abc d\",\"^(?x: a b )c d$\")", "B:TRUE"},
        {"STR.DETECT(\"abcd\",\"^(?x: a b )c d$\")", "B:FALSE"},
        {"STR.EXTRACT(\"order 66\",\"\\d+\")", "T:66"},
        {"STR.EXTRACT(\"abc\",\"\\d\")", "Blank"},
        {"STR.EXTRACT(\"abcd\",\"b|bc\")", "T:b"},
        {"STR.EXTRACT(\"aaa\",\"a+?\")", "T:a"},
        {"STR.REPLACE(\"a-b-c\",\"-\",\"+\")", "T:a+b-c"},
        {"STR.REPLACE(\"abc\",\"\",\"x\")", "T:abc"},
        {"STR.REPLACE(\"abc\",NA(),\"x\")", "T:abc"},
        {"STR.REPLACE(\"a.c\",\".\",1/0)", "T:a#DIV/0!c"},
        {"STR.REPLACE_REGEX(\"2024-03-05\",\"(\\d+)-(\\d+)-(\\d+)\",\"$3/$2/$1\")", "T:05/03/2024"},
        {"STR.REPLACE_REGEX(\"a1\",\"\\d\",\"$$\")", "T:a$"},
        {"STR.REPLACE_REGEX(\"ab\",\"(?P<x>a)\",\"[${x}]\")", "T:[a]b"},
        {"STR.REPLACE_REGEX(\"ab\",\"(a)\",\"${1}x\")", "T:axb"},
        {"STR.REPLACE_REGEX(\"ab\",\"(a)\",\"$1x\")", "T:b"},  // group "1x" does not exist
        {"STR.REPLACE_REGEX(\"ab\",\"(a)|(z)\",\"<$2>\")", "T:<>b"},
        {"STR.REPLACE_REGEX(\"ab\",\"a\",\"$\")", "T:$b"},
        {"STR.REPLACE_REGEX(\"baaac\",\"a*\",\"-\")", "T:-b-c-"},
        {"STR.REPLACE_REGEX(\"h\xC3\xA9\",\"\",\"-\")", "E:#VALUE!"},
        {"STR.REPLACE_REGEX(\"h\xC3\xA9\",\"x*\",\"-\")", "T:-h-\xC3\xA9-"},
        {"STR.REPLACE_REGEX(NA(),\"(\",1/0)", "E:#N/A"},
        {"STR.REPLACE_REGEX(\"a\",\"(\",1/0)", "E:#DIV/0!"},
        {"STR.REPLACE_REGEX(\"a\",\"(\",\"x\")", "E:#VALUE!"},
        {"STR.REPLACE_REGEX(\"a\",\"a\",1/0)", "E:#DIV/0!"},
        {"STR.SUB(\"abcdef\",3)", "T:cdef"},
        {"STR.SUB(\"abcdef\",3,2)", "T:cd"},
        {"STR.SUB(\"abc\",0)", "E:#VALUE!"},
        {"STR.SUB(\"abc\",5)", "T:"},
        {"STR.SUB(NA(),0,\"x\")", "E:#VALUE!"},
        {"STR.SUB(NA(),0,1)", "E:#N/A"},
        {"STR.PAD(\"7\",3)", "T:  7"},
        {"STR.PAD(\"7\",3,\"right\",\"0\")", "T:700"},
        {"STR.PAD(\"ab\",5,\"both\",\"*\")", "T:*ab**"},
        {"STR.PAD(\"abcdef\",3)", "T:abcdef"},
        {"STR.PAD(7,1)", "T:7"},
        {"STR.PAD(\"a\",3,\"LEFT\")", "T:  a"},
        {"STR.PAD(\"a\",3,\"middle\")", "E:#VALUE!"},
        {"STR.PAD(\"a\",3,\" left\")", "E:#VALUE!"},
        {"STR.PAD(\"a\",3,\"left\",\"xy\")", "E:#VALUE!"},
        {"STR.PAD(\"a\",3,\"left\",\"\")", "T:  a"},
        {"STR.PAD(\"a\",3,\"left\",\"\xC3\xA9\")", "T:\xC3\xA9\xC3\xA9" "a"},
        {"STR.PAD(\"a\",-1)", "E:#VALUE!"},
        {"STR.PAD(\"a\",3,\"middle\",NA())", "E:#N/A"},
        {"STR.PAD(\"a\",1e15)", "E:#VALUE!"},
        {"STR.PAD(\"a\")", "E:#VALUE!"},
        {"STR.TITLE(\"hELLO wORLD\")", "T:Hello World"},
        {"STR.TITLE(\"ab1cd\")", "T:Ab1Cd"},
        {"STR.TITLE(\"o'neil mcdonald-smith 2nd\")", "T:O'Neil Mcdonald-Smith 2Nd"},
        {"STR.TITLE(\"\xC3\x9F" "a\")", "T:SSa"},
        {"STR.TRIM(\"  a  b  \")", "T:a  b"},
        {"STR.TRIM(NA())", "E:#N/A"},
    };
    run_cases(s, std::begin(cases), std::end(cases));
}

// Groups nested 250 deep compile; one more does not.
TEST(TextNatives, PatternNestingLimit) {
    vmtest::Sheet s;
    // nested(2) gives STR.DETECT("a","((a))"). The parentheses always balance, so depth is the
    // only thing that can make the pattern fail.
    auto nested = [](int depth) {
        return "STR.DETECT(\"a\",\"" + std::string(static_cast<std::size_t>(depth), '(') + "a" +
               std::string(static_cast<std::size_t>(depth), ')') + "\")";
    };
    EXPECT_EQ(s.show(nested(250)), "B:TRUE");
    // Going over the limit is an ordinary error value of the function; the formula around it still
    // compiles and runs.
    EXPECT_EQ(s.show(nested(251)), "E:#VALUE!");
}

// Out-of-range parts roll over in DATE: February 2024 has 29 days, so day 30 is 1 March, and month
// 0 is December of the year before. EDATE and DATEADD by months clamp instead: 31 January plus one
// month is 29 February.
TEST(DateNatives, BuildTakeApartAndShiftDates) {
    vmtest::Sheet s;
    // A number and a numeric text count from different origins. DAY(45000) counts days from
    // 1970-01-01 and lands on the 16th of a month, while DATEVALUE("45000") reads a spreadsheet
    // serial, where 25569 is 1970-01-01, and gives 2023-03-15. Serial 60 is refused, as it would
    // be 29 February 1900, a day that never existed. DATEADD gives a plain date when the result
    // falls on midnight, so 24 hours gives "D:" and 1.5 days gives "Ts:".
    const TextNativesCase cases[] = {
        {"DATE(2024,2,30)", "D:2024-03-01"},
        {"DATE(2024,13,1)", "D:2025-01-01"},
        {"DATE(2024,0,1)", "D:2023-12-01"},
        {"DATE(2024,1,0)", "D:2023-12-31"},
        {"DATE(2024,-1,1)", "D:2023-11-01"},
        {"DATE(1e300,1,1)", "E:#NUM!"},
        {"DATE(300000,1,1)", "E:#VALUE!"},
        {"DATE(2024,1,1e12)", "E:#NUM!"},
        {"DATE(2024,1,-1e300)", "E:#NUM!"},
        {"DATE(\"2024\",\"3\",\"5\")", "D:2024-03-05"},
        {"DATE(24,1,1)", "D:0024-01-01"},
        {"DATE(\"x\",NA(),1)", "E:#VALUE!"},
        {"DATE(2024,1)", "E:#VALUE!"},
        {"YEAR(DATE(-5,6,1))", "N:-5"},
        {"EDATE(\"2024-01-31\",1)", "D:2024-02-29"},
        {"EDATE(\"2023-01-31\",1)", "D:2023-02-28"},
        {"EDATE(NA(),1)", "E:#VALUE!"},
        {"EDATE(\"2024-01-31\",-13)", "D:2022-12-31"},
        {"EDATE(\"2024-01-31\",1e300)", "E:#NUM!"},
        {"EDATE(\"2024-01-31\",NA())", "E:#N/A"},
        {"EOMONTH(\"2024-01-15\",1)", "D:2024-02-29"},
        {"EOMONTH(\"2024-01-15\",-1)", "D:2023-12-31"},
        {"EOMONTH(\"2024-01-15\",0)", "D:2024-01-31"},
        {"EOMONTH(\"2024-01-15\",1e300)", "E:#NUM!"},
        {"EOMONTH(\"2024-01-15\",4000000)", "E:#VALUE!"},
        {"DAYS(\"2024-03-01\",\"2024-02-01\")", "N:29"},
        {"DAYS(\"2024-02-01\",\"2024-03-01\")", "N:-29"},
        {"DAYS(NA(),1/0)", "E:#N/A"},
        {"DAYS(\"x\",1/0)", "E:#DIV/0!"},
        {"DAYS(\"x\",1)", "E:#VALUE!"},
        {"DAY(\"03/05/2024\")", "E:#VALUE!"},
        {"DAY(45000)", "N:16"},
        {"MONTH(\"2024-03-05\")", "N:3"},
        {"DAY(NA())", "E:#N/A"},
        {"DAY(TRUE)", "E:#VALUE!"},
        {"DATEVALUE(\"03/05/2024\")", "D:2024-03-05"},
        {"DATEVALUE(\"05-Mar-2024\")", "D:2024-03-05"},
        {"DATEVALUE(\" 2024-03-05 \")", "D:2024-03-05"},
        {"DATEVALUE(\"45000\")", "D:2023-03-15"},
        {"DATEVALUE(\"60\")", "E:#VALUE!"},
        {"DATEVALUE(\"61\")", "D:1900-03-01"},
        {"DATEVALUE(\"1\")", "D:1900-01-01"},
        {"DATEVALUE(\"25569\")", "D:1970-01-01"},
        {"DATEVALUE(\"hello\")", "E:#VALUE!"},
        {"DATEVALUE(\"inf\")", "E:#VALUE!"},
        {"DATEVALUE(\"1e12\")", "E:#VALUE!"},
        {"DATEVALUE(NA())", "E:#VALUE!"},
        {"DATEVALUE(DATE(2024,3,5))", "D:2024-03-05"},
        {"DATEVALUE(DATEADD(\"2024-01-01\",1,\"hour\"))", "E:#VALUE!"},
        // A date-time stands for its day.
        {"DAY(DATEADD(\"2024-03-05\",90,\"min\"))", "N:5"},
        {"WEEKDAY(DATEADD(\"2024-03-03\",23,\"hour\"))", "N:1"},
        {"YEAR(NOW())=YEAR(TODAY())", "N:1"},
        {"WEEKDAY(NA())", "E:#VALUE!"},
        {"WEEKDAY(\"2024-03-03\")", "N:1"},
        {"WEEKDAY(\"2024-03-03\",2)", "N:7"},
        {"WEEKDAY(\"2024-03-03\",3)", "N:6"},
        {"WEEKDAY(\"2024-03-03\",11)", "N:7"},
        {"WEEKDAY(\"2024-03-03\",17)", "N:1"},
        {"WEEKDAY(\"2024-03-03\",99)", "N:1"},
        {"WEEKDAY(\"2024-03-03\",\"x\")", "N:1"},
        {"WEEKDAY(\"2024-03-06\",12)", "N:2"},
        {"WEEKDAY(\"1969-12-28\")", "N:1"},
        {"DATEADD(\"2024-01-31\",1,\"mo\")", "D:2024-02-29"},
        {"DATEADD(\"2024-01-31\",1,\"m\")", "E:#VALUE!"},
        {"DATEADD(\"2024-08-15\",-2,\"qtr\")", "D:2024-02-15"},
        {"DATEADD(\"2024-01-01\",1.5,\"day\")", "Ts:2024-01-02T12:00:00Z"},
        {"DATEADD(\"2024-01-01\",24,\"hour\")", "D:2024-01-02"},
        {"DATEADD(\"2024-01-31\",1.9,\"month\")", "D:2024-02-29"},
        {"DATEADD(DATEADD(\"2024-01-01\",1,\"hour\"),1,\"day\")", "Ts:2024-01-02T01:00:00Z"},
        {"DATEADD(\"2024-01-01\",1e300,\"day\")", "E:#NUM!"},
        {"DATEADD(\"x\",1,\"day\")", "E:#VALUE!"},
        {"DATEADD(NA(),1/0,\"day\")", "E:#N/A"},
        {"DATEADD(\"2024-01-01\",\"x\",\"nope\")", "E:#VALUE!"},
        {"YEAR(TODAY())>2000", "N:1"},
        {"TODAY(1,2)=TODAY()", "N:1"},
    };
    // Cases that read the clock compare two results instead of naming a date. Comparison operators
    // answer the number 1 here, hence "N:1" and not "B:TRUE".
    run_cases(s, std::begin(cases), std::end(cases));
}

// TZ set to a fixed zone and unset (the system's zone) both give the local
// wall-clock time, which NOW writes as if it were UTC.
TEST(DateNatives, TodayAndNowFollowTheLocalZone) {
    const char* saved = std::getenv("TZ");
    // Copied now because the setenv and unsetenv calls below may invalidate the pointer from
    // getenv. After that, saved serves only to tell an unset TZ from an empty one.
    const std::string saved_tz = saved ? saved : "";
    // Switches the process to the given zone, or to the system's for null, and returns how many
    // hours NOW() runs ahead of UTC. The zone stays switched on return, so the test has to restore
    // it at the end.
    auto local_offset_hours = [](const char* tz) {
        if (tz) setenv("TZ", tz, 1);
        else unsetenv("TZ");
        // Makes the C library reread TZ; changing the variable alone need not reach every
        // local-time call.
        tzset();
        vmtest::Sheet s;
        const vm::Value now = s.eval("NOW()");
        const vm::Value today = s.eval("TODAY()");
        const std::time_t utc = std::time(nullptr);
        EXPECT_TRUE(now.is_timestamp());
        EXPECT_TRUE(today.is_date());
        // The EXPECT checks above do not stop the lambda, and the accessors below need these
        // kinds.
        if (!now.is_timestamp() || !today.is_date()) return 0.0;
        // Rounds down to the day for times before 1970 too: -1 second gives (-1 - 86399) / 86400 =
        // -1, where plain division would cut to day 0.
        EXPECT_EQ(today.date_days(), now.timestamp_seconds() >= 0 ? now.timestamp_seconds() / 86400
                                                                  : (now.timestamp_seconds() - 86399) / 86400);
        return static_cast<double>(now.timestamp_seconds() - static_cast<std::int64_t>(utc)) / 3600.0;
    };
    // A zone without daylight saving keeps the check exact.
    const double plus_five = local_offset_hours("<+05>-5");
    // A POSIX TZ offset is what is added to local time to reach UTC, so "-5" means five hours
    // ahead. The tolerance of 0.01 hours is 36 seconds, room for the time between NOW() and the
    // reading of the clock.
    EXPECT_NEAR(plus_five, 5.0, 0.01);
    const double minus_three = local_offset_hours("<-03>3");
    EXPECT_NEAR(minus_three, -3.0, 0.01);
    // Unset: the system zone, whatever it is, gives a whole-quarter-hour
    // offset within a day.
    const double system = local_offset_hours(nullptr);
    EXPECT_LE(std::abs(system), 14.0);
    // Times four, a quarter-hour offset is whole: 5.75 hours becomes 23. The tolerance is now in
    // quarter hours, so 0.01 is 9 seconds.
    EXPECT_NEAR(system * 4, std::round(system * 4), 0.01);
    // TZ belongs to the whole process, so later tests would otherwise run in the zone set last.
    if (saved) setenv("TZ", saved_tz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
