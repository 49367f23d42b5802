// The search, STR., regular-expression and number-to-text functions of the
// text family on the general path: positions in code points, SEARCH's
// prefix rule and its plain pass, occurrences that never overlap, the
// engine's replacement syntax and fixed-decimal writing with ties to even.
#include "family_fixture.h"
#include "formula-vm/functions/text_format.h"
#include "formula-vm/functions/text_search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

TEST(TextSearch, FindSearchSubstituteAndCuts) {
    const Case cases[] = {
        {"FIND(\"b\", \"abcb\")", "Ok:2"},
        {"FIND(\"b\", \"abcb\", 3)", "Ok:4"},
        {"FIND(\"B\", \"abc\")", "Err:#VALUE!"},
        {"FIND(\"\", \"abc\", 2)", "Ok:2"},
        {"FIND(\"a\", \"abc\", 0)", "Ok:1"},
        {"FIND(\"a\", \"abc\", \"x\")", "Ok:1"},
        {"FIND(\"b\", \"\xC3\xA9\x62\")", "Ok:2"},  // positions count code points
        {"FIND(\"b\")", "Err:#ARG!"},
        {"SEARCH(\"B\", \"abc\")", "Ok:2"},
        {"SEARCH(\"a*c\", \"xabc\")", "Ok:2"},
        {"SEARCH(\"a?c*\", \"xabcx\")", "Ok:2"},
        {"SEARCH(\"zz\", \"abc\")", "Err:#VALUE!"},
        {"SEARCH(\"b\", \"abcb\")", "Ok:2"},          // the first match of a prefix
        {"SEARCH(\"a?c\", \"xabcx\")", "Ok:2"},
        {"SEARCH(\"b\", \"abcb\", 3)", "Ok:4"},
        {"SEARCH(\"~\", \"a~b\")", "Ok:2"},           // a tilde ending the pattern is itself
        {"SEARCH(\"*\", \"abc\", 2)", "Ok:2"},
        {"SEARCH(\"\xC3\x89\", \"a\xC3\xA9\")", "Ok:2"},  // non-ASCII case through the plain pass
        // A code point whose lower case is two long does not shift later
        // positions: U+0130 lower-cases to "i" and a combining dot.
        {"SEARCH(\"\xC3\x89\", \"\xC4\xB0\xC3\xA9\")", "Ok:2"},
        {"SUBSTITUTE(\"a-b-c\", \"-\", \"+\")", "Ok:a+b+c"},
        {"SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 2)", "Ok:a-b+c"},
        {"SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 2.7)", "Ok:a-b+c"},
        {"SUBSTITUTE(\"a-b-c\", \"-\", \"+\", 5)", "Ok:a-b-c"},
        {"SUBSTITUTE(\"aaa\", \"aa\", \"b\")", "Ok:ba"},
        {"SUBSTITUTE(\"abc\", \"\", \"x\")", "Ok:abc"},  // as on the machine
        {"SUBSTITUTE(\"abc\", \"b\", \"x\", \"y\")", "Ok:axc"},
        {"SUBSTITUTE(\"a-b\", \"-\", \"+\", 0)", "Err:#VALUE!"},
        {"SUBSTITUTE(\"a\", \"b\")", "Err:#ARG!"},
        {"TEXTBEFORE(\"a-b-c\", \"-\")", "Ok:a"},
        {"TEXTAFTER(\"a-b-c\", \"-\")", "Ok:b-c"},
        {"TEXTAFTER(\"a-b-c\", \"-\", -1)", "Ok:c"},
        {"TEXTBEFORE(\"a-b-c\", \"-\", -2)", "Ok:a"},
        {"TEXTAFTER(\"a-b-c\", \"-\", 3)", "Err:#N/A"},
        {"TEXTAFTER(\"a-b-c\", \"-\", 3, 0, 0, \"none\")", "Ok:none"},
        {"TEXTAFTER(\"aaaa\", \"aa\", 2)", "Ok:"},
        {"TEXTAFTER(\"aXb\", \"x\")", "Err:#N/A"},
        {"TEXTAFTER(\"aXb\", \"x\", 1, 1)", "Ok:b"},
        {"TEXTBEFORE(\"abc\", \"\")", "Err:#N/A"},
        {"TEXTBEFORE(\"a-b\", \"-\", 0)", "Err:#VALUE!"},
        {"TEXTBEFORE(\"a-b\", \"-\", 1, 0, 1)", "Err:#VALUE!"},
        {"TEXTBEFORE(\"\xC3\xA9-\xC3\xA8\", \"-\")", "Ok:\xC3\xA9"},
        {"TEXTBEFORE(\"a\")", "Err:#ARG!"},
    };
    expect_all(cases, Book().context());
}

TEST(TextStr, OneTextPerArgument) {
    const Case cases[] = {
        {"STR.TRIM(\"  a b\t\")", "Ok:a b"},
        {"STR.SUB(\"abcdef\", 3)", "Ok:cdef"},
        {"STR.SUB(\"abcdef\", 3, 2)", "Ok:cd"},
        {"STR.SUB(\"abc\", 0)", "Err:#VALUE!"},
        {"STR.SUB(\"abc\", 2, -1)", "Err:#VALUE!"},
        {"STR.SUB(\"abcdef\", 2, 2, 9)", "Ok:bcdef"},  // four arguments: no length
        {"STR.SUB(\"abc\")", "Err:#ARG!"},
        {"STR.PAD(\"7\", 3)", "Ok:  7"},
        {"STR.PAD(\"7\", 3, \"right\", \"0\")", "Ok:700"},
        {"STR.PAD(\"7\", 4, \"BOTH\", \"*\")", "Ok:*7**"},
        {"STR.PAD(\"abc\", 2, \"middle\")", "Ok:abc"},
        {"STR.PAD(\"7\", 3, \"middle\")", "Err:#VALUE!"},
        {"STR.PAD(\"7\", 3, \"left\", \"ab\")", "Err:#VALUE!"},
        {"STR.PAD(\"7\", 3, \"left\", \"\")", "Ok:  7"},
        {"STR.PAD(\"7\", -1)", "Err:#VALUE!"},
        {"STR.PAD(\"7\", 1e15)", "Err:#VALUE!"},  // no text that long is written
        {"STR.REPLACE(\"a-b-c\", \"-\", \"+\")", "Ok:a+b-c"},
        {"STR.REPLACE(\"abc\", \"\", \"x\")", "Ok:abc"},
        {"STR.CONTAINS(\"Abc\", \"a\")", "Ok:FALSE"},
        {"STR.CONTAINS(\"Abc\", \"\")", "Ok:TRUE"},
        {"STR.STARTS_WITH(\"abc\", \"\")", "Ok:TRUE"},
        {"STR.STARTS_WITH(\"abc\", \"ab\")", "Ok:TRUE"},
        {"STR.ENDS_WITH(\"bc\", \"abc\")", "Ok:FALSE"},
        {"STR.ENDS_WITH(\"abc\", \"bc\")", "Ok:TRUE"},
        {"STR.CONTAINS(\"abc\")", "Err:#ARG!"},
        {"STR.DETECT(\"abc\", \"b\")", "Ok:1"},  // an alias of REGEXTEST
    };
    expect_all(cases, Book().context());
}

TEST(TextRegex, TestExtractReplace) {
    const Case cases[] = {
        {"REGEXTEST(\"Abc\", \"^a\")", "Ok:0"},
        {"REGEXTEST(\"Abc\", \"^a\", 1)", "Ok:1"},
        {"REGEXTEST(\"abc\", \"\")", "Err:#VALUE!"},
        {"REGEXTEST(\"abc\", \"(\")", "Err:#VALUE!"},
        {"REGEXTEST(\"abc\")", "Err:#ARG!"},
        {"REGEXEXTRACT(\"tel 555-1234 or 555-9999\", \"[0-9]+-[0-9]+\")", "Ok:555-1234"},
        {"REGEXEXTRACT(\"abc\", \"x\")", "Err:#N/A"},
        {"REGEXEXTRACT(\"abc\", \"b\", 1)", "Err:#VALUE!"},
        {"REGEXEXTRACT(\"ABC\", \"b\", 0, 1)", "Ok:B"},
        {"REGEXREPLACE(\"a1b2c3\", \"[0-9]\", \"#\")", "Ok:a#b#c#"},
        {"REGEXREPLACE(\"a1b2c3\", \"[0-9]\", \"#\", 2)", "Ok:a1b#c3"},
        {"REGEXREPLACE(\"a1b2c3\", \"[0-9]\", \"#\", 9)", "Ok:a1b2c3"},
        {"REGEXREPLACE(\"a1\", \"[0-9]\", \"#\", -1)", "Err:#VALUE!"},
        {"REGEXREPLACE(\"alpha beta\", \"(\\w+) (\\w+)\", \"$2, $1\")", "Ok:beta, alpha"},
        {"REGEXREPLACE(\"a1\", \"[0-9]\", \"$$\")", "Ok:a$"},
        {"REGEXREPLACE(\"ABC\", \"b\", \"x\", 0, 1)", "Ok:AxC"},
        // After an empty match the scan moves one code point, never into one.
        {"REGEXREPLACE(\"\xC3\xA9\", \"x*\", \"-\")", "Ok:-\xC3\xA9-"},
        {"REGEXREPLACE(\"a\", \"b\")", "Err:#ARG!"},
        // The class escapes mean the same on ASCII texts, which compile
        // them in their ASCII form, as on others.
        {"REGEXTEST(\"ab_9\", \"^\\w+$\")", "Ok:1"},
        {"REGEXTEST(\"x\xC3\xA9\", \"^\\w+$\")", "Ok:1"},
        {"REGEXTEST(\"x-\", \"^\\w+$\")", "Ok:0"},
        {"REGEXTEST(\"a\x0B" "b\", \"a\\sb\")", "Ok:1"},
        {"REGEXREPLACE(\"a1 b2\", \"[\\D]\", \"-\")", "Ok:-1--2"},
        {"REGEXREPLACE(\"\xC3\xA9\x31 b2\", \"[\\D]\", \"-\")", "Ok:-1--2"},
        {"REGEXREPLACE(\"a1 b\xD9\xA3\", \"\\d\", \"#\")", "Ok:a# b#"},  // an Arabic-Indic digit
    };
    expect_all(cases, Book().context());
}

TEST(TextFormat, TextFixedDollar) {
    Book book;
    book.set("A1", "0." + std::string(65536, '0')).set("A2", "0." + std::string(3, '0'));
    const Case cases[] = {
        {"TEXT(1234.5, \"#,##0.00\")", "Ok:1,234.50"},
        {"TEXT(0.256, \"0.0%\")", "Ok:25.6%"},
        {"TEXT(0.5, \"0%%\")", "Ok:50%"},
        {"TEXT(1234.5, \"0\")", "Ok:1234"},  // ties go to the even digit
        {"TEXT(-1234567, \"#,##0\")", "Ok:-1,234,567"},
        {"TEXT(5, \"$0.00\")", "Ok:$5.00"},  // the literal text stays around the digits
        {"TEXT(-5, \"$0.00\")", "Ok:-$5.00"},
        {"TEXT(1234.5, \"$#,##0.00 \"\"USD\"\"\")", "Ok:$1,234.50 USD"},
        {"TEXT(3, \"0.00\\k\\g\")", "Ok:3.00kg"},
        {"TEXT(1234567, \"#,##0,\")", "Ok:1,234,567"},
        {"TEXT(45000, \"yyyy-mm-dd\")", "Ok:2023-03-15"},  // a 1900-system serial
        {"TEXT(7, \"000\")", "Ok:007"},  // the zeros are the least count of digits
        {"TEXT(-7, \"000\")", "Ok:-007"},
        {"TEXT(12345, \"000\")", "Ok:12345"},
        {"TEXT(3.14159, \"00.00\")", "Ok:03.14"},
        {"TEXT(2.5, \"00\")", "Ok:02"},
        {"TEXT(7, \"0,000\")", "Ok:0,007"},
        {"TEXT(0.05, \"00.0%\")", "Ok:05.0%"},
        {"TEXT(5, \"$000.00\")", "Ok:$005.00"},
        {"TEXT(0.5, \"#.00\")", "Ok:0.50"},
        {"TEXT(\"abc\", \"0\")", "Err:#VALUE!"},
        {"TEXT(3, \" 0.0 \")", "Ok:3.0"},
        {"TEXT(\"nan\", \"#,##0\")", "Ok:NaN"},
        {"TEXT(2, A2)", "Ok:2.000"},
        {"TEXT(1, A1)", "Err:#VALUE!"},  // more than 65,535 decimals
        {"TEXT(1)", "Err:#ARG!"},
        {"FIXED(1234.567)", "Ok:1,234.57"},
        {"FIXED(1234.567, 1, TRUE)", "Ok:1234.6"},
        {"FIXED(1234.567, -1)", "Ok:1,235"},
        {"FIXED(2.5, 0)", "Ok:2"},
        {"FIXED(3.5, 0)", "Ok:4"},
        {"FIXED(0.125, 2)", "Ok:0.12"},
        {"FIXED(1.005, 2)", "Ok:1.00"},  // its binary value lies below the halfway point
        {"FIXED(-0.001)", "Ok:-0.00"},
        {"FIXED(1e21, 0)", "Ok:1,000,000,000,000,000,000,000"},
        {"FIXED(1, 65536)", "Err:#VALUE!"},
        {"FIXED(\"x\")", "Err:#VALUE!"},
        {"FIXED()", "Err:#ARG!"},
        {"DOLLAR(1234.5)", "Ok:$1234.50"},
        {"DOLLAR(-3, 1)", "Ok:$-3.0"},
        {"DOLLAR(7, \"x\")", "Ok:$7.00"},
    };
    expect_all(cases, book.context());
    const std::string wide = run("FIXED(1, 65535, TRUE)", book.context());
    EXPECT_EQ(wide.size(), 3u + 2u + 65535u);
    EXPECT_EQ(functions::text::group_thousands("-inf"), "-inf");
    EXPECT_EQ(functions::text::group_thousands("-1234567.891"), "-1,234,567.891");
}

}  // namespace
