// Text functions typed into a sheet and recalculated, each formula both as
// typed (on the stack machine where its calls have bytecode) and inside a
// formula that runs by name (IF over COS, which has none): both must show
// the same value of the same kind. The answers follow the common
// spreadsheet conventions: an error value in an argument is the answer, a
// negative count is "#VALUE!", a number joined into a text is written with
// 15 significant digits, and TEXT shows dates and times through its code.
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

using TextSheet = testing::TypedSheet;

const char* kind_of(const Value& v) {
    if (v.is_blank()) return "blank";
    if (v.is_number()) return "number";
    if (v.is_bool()) return "bool";
    if (v.is_error()) return "error";
    if (v.is_text()) return "text";
    if (v.is_date()) return "date";
    return "other";
}

struct Case {
    const char* formula;
    const char* kind;
    const char* shown;
};

// The formula as typed and picked by an IF that runs by name, both branches
// the same formula so the pick answers what the formula answers.
void expect_on_both_paths(TextSheet& s, const Case& c) {
    const std::string typed = c.formula;
    const std::string by_name = "IF(COS(0)=1," + typed + "," + typed + ")";
    for (const std::string& f : {typed, by_name}) {
        const Value v = s.eval(f);
        EXPECT_EQ(kind_of(v), std::string(c.kind)) << f;
        EXPECT_EQ(v.display(*s.table.content.formula_result_strings), c.shown) << f;
    }
}

// A5 holds =1/0, A6 the text x.
void type_cells(TextSheet& s) {
    s.type("A5", "=1/0");
    s.type("A6", "x");
}

TEST(TextFormulas, AnErrorValueInAnArgumentIsTheAnswer) {
    TextSheet s;
    type_cells(s);
    const Case cases[] = {
        {R"(LEFT("abc",NA()))", "error", "#N/A"},
        {R"(RIGHT("abc",1/0))", "error", "#DIV/0!"},
        {R"(LEFT(NA(),"x"))", "error", "#VALUE!"},  // the count's error wins
        {R"(LEFT(NA(),2))", "error", "#N/A"},
        {R"(MID("abc",0,NA()))", "error", "#VALUE!"},  // the start is judged first
        {R"(SUBSTITUTE("a#N/Ab",NA(),"x"))", "error", "#N/A"},
        {R"(SUBSTITUTE("abc","b",A5))", "error", "#DIV/0!"},
        {R"(SUBSTITUTE("a#N/Ab","#N/A","x"))", "text", "axb"},  // a text spelling one is a text
        {R"(EXACT(NA(),"#N/A"))", "error", "#N/A"},
        {R"(EXACT("a",A5))", "error", "#DIV/0!"},
        {R"(CONCAT(1/0,"x"))", "error", "#DIV/0!"},
        {R"(CONCAT("a",NA()))", "error", "#N/A"},
        {R"(CONCAT(A5:A6))", "error", "#DIV/0!"},
        {R"(CONCATENATE(A6,"-",A6))", "text", "x-x"},
        {R"(TEXTJOIN("-",TRUE,"a",NA(),"b"))", "error", "#N/A"},
        {R"(TEXTJOIN("-",TRUE,A5:A6))", "error", "#DIV/0!"},
        {R"(TEXTJOIN("",TRUE,"#VALUE!",": none"))", "text", "#VALUE!: none"},
        {R"(IF(COS(0)=1,MID("abc",0,1),"x"))", "error", "#VALUE!"},
        // Optional arguments pass their errors on too.
        {R"(FIND("c","abc",NA()))", "error", "#N/A"},
        {R"(SEARCH("c","abc",A5))", "error", "#DIV/0!"},
        {R"(SUBSTITUTE("a-b-c","-","+",NA()))", "error", "#N/A"},
        {R"(SUBSTITUTE("a-b-c","-","+",2))", "text", "a-b+c"},
        {R"(TEXTAFTER("a-b","-",NA()))", "error", "#N/A"},
        {R"(TEXTBEFORE("a-b","-",1,A5))", "error", "#DIV/0!"},
        {R"(TEXTAFTER("a-b","x",1,0,0,NA()))", "error", "#N/A"},
        {R"(TEXTAFTER("a-b","-",1,0,0,NA()))", "text", "b"},
        {R"(TEXTAFTER("a-b","x",1,0,0,"none"))", "text", "none"},
        {R"(FIXED(1.5,NA()))", "error", "#N/A"},
        {R"(DOLLAR(1.5,A5))", "error", "#DIV/0!"},
        {R"(REGEXTEST("a","a",NA()))", "error", "#N/A"},
        {R"(REGEXEXTRACT("a","a",0,NA()))", "error", "#N/A"},
        {R"(REGEXREPLACE("a1","[0-9]","#",NA()))", "error", "#N/A"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
    // EXACT compares a number as the text the machine writes for it.
    EXPECT_EQ(s.shown("EXACT(1/3,0.333333333333333)"), "TRUE");
    EXPECT_EQ(s.shown("IF(COS(0)=1,EXACT(1/3,0.333333333333333),0)"), "1");
    EXPECT_EQ(s.shown("IF(COS(0)=1,EXACT(0.1+0.2,\"0.3\"),0)"), "1");
    // A cell showing a picked error is an error value to its readers.
    s.type("B1", R"(=IF(COS(0)=1,MID("abc",0,1),"x"))");
    EXPECT_EQ(s.shown("IFERROR(B1,\"caught\")"), "caught");
}

TEST(TextFormulas, CountsAndPositionsOutOfRange) {
    TextSheet s;
    const Case cases[] = {
        {R"(LEFT("abc",-1))", "error", "#VALUE!"},
        {R"(RIGHT("abc",-1))", "error", "#VALUE!"},
        {R"(MID("abc",2,-1))", "error", "#VALUE!"},
        {R"(LEFT("abc","x"))", "error", "#VALUE!"},
        {R"(LEFT("abc",0))", "text", ""},
        {R"(LEFT("abc",1E300))", "text", "abc"},
        {R"(RIGHT("héllo",4))", "text", "éllo"},
        {R"(MID("abc",4,1))", "text", ""},
        {R"(MID("abcdef",2.9,2))", "text", "bc"},
        {R"(SUBSTITUTE("abc","","x"))", "text", "abc"},
        {R"(SUBSTITUTE("aaa","aa","b"))", "text", "ba"},
        {R"(LEFT("007",2))", "text", "00"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// 0.1+0.2 is 0.30000000000000004 in binary; the machine writes it into a
// text as 0.3, and 1/3 as a zero, a point and fifteen threes.
TEST(TextFormulas, ANumberInATextHasFifteenSignificantDigits) {
    TextSheet s;
    s.type("A2", "=0.1+0.2");
    s.type("A3", "=1/3");
    s.type("A4", "'0.30000000000000004");
    s.type("A7", "007");
    const Case cases[] = {
        {R"(CONCAT("x",0.1+0.2))", "text", "x0.3"},
        {R"("x"&A2)", "text", "x0.3"},
        {R"(A2*3&"x")", "text", "0.9x"},
        {R"(LEN(A2))", "number", "3"},
        {R"(LEN(1/3))", "number", "17"},
        {R"(LEFT(A2,5))", "text", "0.3"},
        {R"(UPPER(A3))", "text", "0.333333333333333"},
        {R"(SUBSTITUTE(A2,".",","))", "text", "0,3"},
        {R"(CONCAT(A2:A3))", "text", "0.30.333333333333333"},
        {R"(TEXTJOIN(" ",TRUE,"Total",A2))", "text", "Total 0.3"},
        {R"(TEXTJOIN(",",TRUE,A2:A3))", "text", "0.3,0.333333333333333"},
        {R"(TEXTJOIN(",",TRUE,A:A))", "text", "0.3,0.333333333333333,0.30000000000000004,7"},
        {R"(CONCAT(A:A))", "text", "0.30.3333333333333330.300000000000000047"},
        // A text keeps every digit it was typed with.
        {R"(LEN(A4))", "number", "19"},
        {R"(CONCAT(A4,"x"))", "text", "0.30000000000000004x"},
        {R"(LEN("0.30000000000000004"))", "number", "19"},
        // 007 typed is the number 7.
        {R"(LEN(A7))", "number", "1"},
        {R"(CONCAT(A7,"x"))", "text", "7x"},
        {R"("12345678901234567890"&"1")", "text", "123456789012345678901"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// Serial 45000 is 2023-03-15 in the 1900 system (45000 days after
// 1899-12-30); 0.5 of a day is noon, 1.75 days 42 hours; from midnight of
// 4 January to 13:45 on the 5th is 37 h 45 min.
TEST(TextFormulas, TextShowsDatesAndTimesThroughItsCode) {
    TextSheet s;
    s.type("A1", "2024-01-05");
    s.type("A2", "2024-01-05 13:45:00");
    s.type("A3", "=A2-DATE(2024,1,4)");
    const Case cases[] = {
        {R"(TEXT(45000,"yyyy-mm-dd"))", "text", "2023-03-15"},
        {R"(TEXT(DATE(2024,1,5),"yyyy-mm-dd"))", "text", "2024-01-05"},
        {R"(TEXT(A1,"dddd, d mmmm yyyy"))", "text", "Friday, 5 January 2024"},
        {R"(TEXT(A1,"ddd dd/mm/yy"))", "text", "Fri 05/01/24"},
        {R"(TEXT("2024-03-01","mmm yyyy"))", "text", "Mar 2024"},
        {R"(TEXT(0.5,"h:mm AM/PM"))", "text", "12:00 PM"},
        {R"(TEXT(1.75,"[h]:mm"))", "text", "42:00"},
        {R"(TEXT(A2,"yyyy-mm-dd hh:mm"))", "text", "2024-01-05 13:45"},
        {R"(TEXT(A3,"[h]:mm:ss"))", "text", "37:45:00"},
        {R"(TEXT("abc","yyyy"))", "error", "#VALUE!"},
        {R"(TEXT(-1,"yyyy-mm-dd"))", "error", "#VALUE!"},
        {R"(TEXT(NA(),"yyyy"))", "error", "#N/A"},
        {R"(TEXT(1234.5,"#,##0.00"))", "text", "1,234.50"},
        {R"(TEXT(A1,"0"))", "text", "45296"},  // a date under a number code is its serial
        // The literal text of a number code stays around its digits.
        {R"(TEXT(1234.5,"$#,##0.00"))", "text", "$1,234.50"},
        {R"(TEXT(-5,"$0.00"))", "text", "-$5.00"},
        {R"(TEXT(2.5,"0.0 ""kg"""))", "text", "2.5 kg"},
        {R"(TEXT(0.256,"0.0% ""share"""))", "text", "25.6% share"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// TEXT reads a time code as the cell under that code reads it: "mm" next to
// an hour or before a second is minutes, "[mm]" counts elapsed minutes, and
// "ss.000" shows the fraction of the second, rounded to its digits before
// it carries into the minute. TEXT of half an hour under "mm:ss" showed
// 12:00 (the month of 1899-12-31 and its seconds), and "h:mm:ss.000" wrote
// .000 after the rounded second (2:57:47.000 for 2:57:46.667).
TEST(TextFormulas, TextReadsTimeCodesAsTheCellDoes) {
    TextSheet s;
    s.type("A1", "=1/48");                       // 30 minutes
    s.type("A2", "=0.123456789");                // 10,666.6665696 seconds
    s.type("A3", "=45292+59.96/86400");          // 2024-01-01 00:00:59.96
    s.type("A4", "2024-01-05 13:45:07");
    const Case cases[] = {
        {R"(TEXT(A1,"mm:ss"))", "text", "30:00"},
        {R"(TEXT(A1,"h ""h"" mm"))", "text", "0 h 30"},
        {R"(TEXT(A1,"[mm]:ss"))", "text", "30:00"},
        {R"(TEXT(1.5,"[mm]:ss"))", "text", "2160:00"},
        {R"(TEXT(A2,"h:mm:ss.000"))", "text", "2:57:46.667"},
        {R"(TEXT(A2,"mm:ss.0"))", "text", "57:46.7"},
        {R"(TEXT(A3,"mm:ss.0"))", "text", "01:00.0"},
        {R"(TEXT(A3,"yyyy-mm-dd hh:mm:ss.00"))", "text", "2024-01-01 00:00:59.96"},
        {R"(TEXT(A4,"hh:mm:ss.00"))", "text", "13:45:07.00"},
        {R"(TEXT(A4,"d/m/yyyy h:mm"))", "text", "5/1/2024 13:45"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// A date under a time code is its midnight, and a date or date-time under
// an elapsed code counts the hours of its serial, as the cell shows that
// serial: TEXT of the date 2024-01-05 under "yyyy-mm-dd hh:mm" showed
// "2024-01-05 :", under "h:mm AM/PM" just ": ", and under "[h]:mm" ":".
TEST(TextFormulas, TextShowsADateAtItsMidnight) {
    TextSheet s;
    s.type("A1", "2024-01-05");
    s.type("A2", "2024-01-05 13:45:07");
    const Case cases[] = {
        {R"(TEXT(A1,"yyyy-mm-dd hh:mm"))", "text", "2024-01-05 00:00"},
        {R"(TEXT(A1,"h:mm AM/PM"))", "text", "12:00 AM"},
        {R"(TEXT(DATE(2024,1,5),"dddd hh:mm:ss"))", "text", "Friday 00:00:00"},
        {R"(TEXT(A1,"[h]:mm"))", "text", "1087104:00"},  // 45,296 days
        {R"(TEXT(A2,"[h]:mm"))", "text", "1087117:45"},
        {R"(TEXT(A2,"yyyy-mm-dd hh:mm z"))", "text", "2024-01-05 13:45 UTC"},
        {R"(TEXT(A1,"d mmm yyyy"))", "text", "5 Jan 2024"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// TEXT reads a number code's first section and its decimal places, as the
// cell under that code is laid out: the negative and zero layouts after a
// ";" and the commas that close the digits are no decimals of it.
TEST(TextFormulas, TextReadsTheFirstSectionsDecimals) {
    TextSheet s;
    s.type("A1", "1234.5");
    s.type("A2", "-1234.5");
    const Case cases[] = {
        {R"f(TEXT(A1,"#,##0.00;(#,##0.00)"))f", "text", "1,234.50"},
        {R"f(TEXT(A2,"#,##0.00;(#,##0.00)"))f", "text", "-1,234.50"},
        {R"(TEXT(A1,"0.0;-0.0;""zero"""))", "text", "1234.5"},
        {R"(TEXT(0.256,"0.0%;-0.0%"))", "text", "25.6%"},
        {R"(TEXT(A1,"0.00,"))", "text", "1,234.50"},
        {R"(TEXT(A1,"#,##0.000,,"))", "text", "1,234.500"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// A letter after a backslash is shown as itself: "0.0\h" writes hours as a
// unit after the number, not an hour of the number read as a date, and an
// escaped separator of a date code shows without its backslash.
TEST(TextFormulas, TextShowsEscapedLettersAsText) {
    TextSheet s;
    s.type("A1", "2024-01-05");
    const Case cases[] = {
        {R"(TEXT(5,"0.0\h"))", "text", "5.0h"},
        {R"(TEXT(1234,"#,##0\ \k\m"))", "text", "1,234 km"},
        {R"(TEXT(2.5,"0.00\ \m\m"))", "text", "2.50 mm"},
        {R"(TEXT(A1,"yyyy\-mm\-dd"))", "text", "2024-01-05"},
        {R"(TEXT(A1,"dd\.mm\.yyyy\ \y"))", "text", "05.01.2024 y"},
        {R"(TEXT(0.75,"hh\h"))", "text", "18h"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// The latest and earliest of a column of dates written through TEXT, as an
// analyst labels a report: MAX and MIN count a date as its day number since
// 1970 (2024-08-19 is day 19954, 2023-01-02 day 19359), and TEXT writes
// that number under its code; a number column's MAX goes through the same.
// COUNT and MEDIAN pass the dates over.
TEST(TextFormulas, TextOfTheLatestDateInARange) {
    TextSheet s;
    s.column('A', {"2024-08-19", "2023-01-02", ""});
    s.column('B', {"4736.72", "242.89"});
    const Case cases[] = {
        {R"(TEXT(MAX(A1:A2),"0"))", "text", "19954"},
        {R"(TEXT(MAX(A1,A2),"0"))", "text", "19954"},
        {R"(TEXT(MIN(A1:A3),"0.00"))", "text", "19359.00"},
        {R"(TEXT(MAX(A1:A2)+0,"0"))", "text", "19954"},
        {R"(TEXT(MAX(B1:B2),"0.00"))", "text", "4736.72"},
        {R"(TEXT(SUM(A1:A2),"#,##0"))", "text", "39,313"},
        // COUNT counts numbers, not dates.
        {R"(TEXT(COUNT(A1:A3),"0"))", "text", "0"},
        {R"(TEXT(COUNT(A1:B2),"0"))", "text", "2"},
        // MEDIAN passes them over too, as over a Data View's column of
        // dates: (4736.72 + 242.89) / 2.
        {"MEDIAN(A1:A2)", "error", "#N/A"},
        {R"(TEXT(MEDIAN(A1:B2),"0.000"))", "text", "2489.805"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// A text spelling a date counts as that date in arithmetic, as a typed date
// does (and as the by-name path already read it).
TEST(TextFormulas, ADateTextCountsAsItsDateInArithmetic) {
    TextSheet s;
    const Case cases[] = {
        {R"("2024-01-05"+1)", "date", "2024-01-06"},
        {R"("2024-03-01"-1)", "date", "2024-02-29"},
        {R"("2024-01-05"+"2")", "date", "2024-01-07"},
        {R"(LEFT("2024-01-05 note",10)+30)", "date", "2024-02-04"},
        {R"("1"+1)", "number", "2"},
        {R"("abc"+1)", "error", "#VALUE!"},
        {R"("2024-13-45"+1)", "error", "#VALUE!"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// In SEARCH "~" makes the next character literal, as in COUNTIF's criteria.
TEST(TextFormulas, SearchTakesATildeAsAnEscape) {
    TextSheet s;
    s.type("A1", "what?");
    const Case cases[] = {
        {R"(SEARCH("~*","a*b"))", "number", "2"},
        {R"(SEARCH("~?",A1))", "number", "5"},
        {R"(SEARCH("?",A1))", "number", "1"},
        {R"(SEARCH("a~*","xA*"))", "number", "2"},
        {R"(SEARCH("~~","a~b~~"))", "number", "2"},
        {R"(SEARCH("~*","abc"))", "error", "#VALUE!"},
        {R"(SEARCH("~","a~b"))", "number", "2"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
    s.column('B', {"a*b", "ab", "a?b"});
    EXPECT_EQ(s.shown(R"(COUNTIF(B1:B3,"*~**"))"), "1");
}

// VALUE of a date is its serial number: 2024-01-05 is 45296 days after
// 1899-12-30, and 13:00 is 13/24 of a day.
TEST(TextFormulas, ValueOfADateIsItsSerialNumber) {
    TextSheet s;
    s.type("A1", "2024-01-05");
    const Case cases[] = {
        {R"(VALUE(A1))", "number", "45296"},
        {R"(VALUE("2024-01-05"))", "number", "45296"},
        {R"(VALUE("1900-03-01"))", "number", "61"},
        {R"(VALUE("2024-01-05 13:00:00")*24)", "number", "1087117"},
        {R"(VALUE(" 12 "))", "number", "12"},
        {R"(VALUE("abc"))", "error", "#VALUE!"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// STR.TITLE starts a word after anything but a letter, digits included,
// and STR.EXTRACT without a match shows nothing, on both paths; typed over a
// range, STR.TITLE runs by name.
TEST(TextFormulas, StrTitleAndStrExtractAnswerAlikeByName) {
    TextSheet s;
    s.type("B1", "ab1cd");
    const Case cases[] = {
        {R"(STR.TITLE("ab1cd"))", "text", "Ab1Cd"},
        {R"(STR.TITLE("o'neil mcdonald-smith 2nd"))", "text", "O'Neil Mcdonald-Smith 2Nd"},
        {R"(STR.TITLE("ÉCOLE élève"))", "text", "École Élève"},
        {R"(STR.TITLE(B1:B1))", "text", "Ab1Cd"},
        {R"(PROPER("ab1cd"))", "text", "Ab1cd"},
        {R"(STR.EXTRACT("order 66","\d+"))", "text", "66"},
        {R"(STR.EXTRACT(NA(),"x"))", "error", "#N/A"},
        {R"(STR.EXTRACT("abc","("))", "error", "#VALUE!"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
    for (const std::string& f : {std::string(R"(STR.EXTRACT("abc","x"))"),
                                 std::string(R"(IF(COS(0)=1,STR.EXTRACT("abc","x"),"-"))")}) {
        EXPECT_EQ(s.shown(f), "") << f;
    }
}

// SEARCH ignores case for every letter, wildcards or not: an accented
// capital in the pattern finds its small letter and the other way round,
// and "?" takes one character however many bytes it has. The positions are
// those of the lower-cased texts (python's str.lower and str.find).
TEST(TextFormulas, SearchWithWildcardsIgnoresTheCaseOfAccentedLetters) {
    TextSheet s;
    s.type("A1", "café");
    s.type("A2", "CAFÉ!");
    const Case cases[] = {
        {R"(SEARCH("É",A1))", "number", "4"},
        {R"(SEARCH("É*",A1))", "number", "4"},
        {R"(SEARCH("?É",A1))", "number", "3"},
        {R"(SEARCH("CAF?",A1))", "number", "1"},
        {R"(SEARCH("é?",A2))", "number", "4"},
        {R"(SEARCH("ÉCO*","xécole"))", "number", "2"},
        {R"(SEARCH("ü~?","GRÜ?N"))", "number", "3"},
        {R"(SEARCH("Ω*","xωy"))", "number", "2"},
        {R"(SEARCH("é?","café"))", "error", "#VALUE!"},  // nothing after the é
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// A number code's markup is not shown: a colour, a locale or a condition in
// brackets goes, a currency bracket leaves its symbol, "_)" is the blank
// that lines the number up with bracketed negatives, and an escaped or
// quoted percent sign is shown without scaling the number. "General"
// writes the number as a cell without a code shows it.
TEST(TextFormulas, TextLeavesANumberCodesMarkupOutOfTheNumber) {
    TextSheet s;
    s.type("A1", "1234.5");
    s.type("A2", "-1234.5");
    const Case cases[] = {
        {R"(TEXT(A1,"[Red]0.00"))", "text", "1234.50"},
        {R"(TEXT(A2,"[Blue]#,##0.00"))", "text", "-1,234.50"},
        {R"(TEXT(A1,"[$€-407]#,##0.00"))", "text", "€1,234.50"},
        {R"(TEXT(A1,"[$-409]#,##0.0"))", "text", "1,234.5"},
        {R"f(TEXT(A1,"#,##0.00_);(#,##0.00)"))f", "text", "1,234.50 "},
        {R"(TEXT(0.1234,"0.0\%"))", "text", "0.1%"},
        {R"(TEXT(A1,"0.00""%"""))", "text", "1234.50%"},
        {R"(TEXT(0.256,"0.0% ""share"""))", "text", "25.6% share"},
        {R"(TEXT(A1,"General"))", "text", "1234.5"},
        {R"(TEXT(-0.25,"general"))", "text", "-0.25"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// A word boundary knows accented letters as word characters, as \w does:
// "\b\w+" takes all of "élan", not "lan" after an "é" taken for a
// non-word character. The answers are those of python's re, whose \b is
// Unicode-aware. A pattern that would backtrack without end gives
// "#VALUE!" instead of holding the sheet up.
TEST(TextFormulas, RegexWordBoundariesKnowAccentedLetters) {
    TextSheet s;
    s.type("A1", "élan vital");
    const Case cases[] = {
        {R"f(REGEXEXTRACT(A1,"\b\w+"))f", "text", "élan"},
        {R"f(REGEXEXTRACT("naïve idée","\b\w+\b"))f", "text", "naïve"},
        {R"f(REGEXEXTRACT("Ünïcode über","\w+\b$"))f", "text", "über"},
        {R"f(REGEXEXTRACT("été 2024","\b\d+\b"))f", "text", "2024"},
        {R"f(REGEXREPLACE(A1,"\b(\w)","[$1]"))f", "text", "[é]lan [v]ital"},
        {R"f(REGEXREPLACE(A1,"\b(?P<f>\w)","<${f}>",2))f", "text", "élan <v>ital"},
        {R"f(REGEXREPLACE(A1,"\b","|"))f", "text", "|élan| |vital|"},
        {R"f(REGEXREPLACE("élan","\B","·"))f", "text", "é·l·a·n"},
        {R"f(REGEXTEST("caféx","é\b"))f", "number", "0"},
        {R"f(REGEXTEST("café x","é\b"))f", "number", "1"},
        {R"f(REGEXTEST("ÉLAN","\bélan\b",1))f", "number", "1"},
        {R"f(STR.EXTRACT(A1,"\b\w+"))f", "text", "élan"},
        {R"f(STR.REPLACE_REGEX(A1,"\b(\w)","[$1]"))f", "text", "[é]lan [v]ital"},
        {R"f(REGEXTEST(REPT("é",30)&"!","^(é|é)*\b$"))f", "error", "#VALUE!"},
        // Patterns without a boundary, and texts of ASCII alone, as before.
        {R"f(REGEXEXTRACT("abc def","\b\w+"))f", "text", "abc"},
        {R"f(REGEXREPLACE("é1b2","[0-9]","#",2))f", "text", "é1b#"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

// A scientific code writes one integer digit, its decimal places and the
// exponent with its sign and at least as many digits as the code's zeros
// after the "E" ("+" shows the sign always, "-" only when negative). The
// mantissas are python's "%.nE" of the same numbers.
TEST(TextFormulas, TextWritesAScientificCode) {
    TextSheet s;
    s.type("A1", "0.000012345");
    const Case cases[] = {
        {R"(TEXT(A1,"0.00E+00"))", "text", "1.23E-05"},
        {R"(TEXT(12345,"0.00E+00"))", "text", "1.23E+04"},
        {R"(TEXT(-12345,"0.0E+0"))", "text", "-1.2E+4"},
        {R"(TEXT(12345,"0.0E-0"))", "text", "1.2E4"},
        {R"(TEXT(A1,"#.##E-00"))", "text", "1.23E-05"},
        {R"(TEXT(0,"0.00E+00"))", "text", "0.00E+00"},
        {R"(TEXT(1.5E300,"0.0E+00"))", "text", "1.5E+300"},
        {R"(TEXT(6.02214076E23,"0.000E+00 ""per mol"""))", "text", "6.022E+23 per mol"},
    };
    for (const Case& c : cases) expect_on_both_paths(s, c);
}

}  // namespace
}  // namespace datatable
