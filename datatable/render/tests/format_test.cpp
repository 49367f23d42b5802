#include "datatable/render/format.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>

namespace datatable::render {
namespace {

struct FormatCase {
    const char* text;
    const char* code;
    const char* shown;
};

void expect_cases(const FormatCase* begin, const FormatCase* end) {
    for (const FormatCase* c = begin; c != end; ++c) {
        EXPECT_EQ(format_with_number_format(c->text, c->code), c->shown)
            << "text '" << c->text << "' code '" << c->code << "'";
        // The pre-compiled path a style holder uses gives the same text.
        EXPECT_EQ(format_with_number_format(c->text, NumberFormat::compile(c->code)), c->shown)
            << "compiled, text '" << c->text << "' code '" << c->code << "'";
    }
}

TEST(RenderFormat, TextsThatAreNotNumbersPassThrough) {
    const FormatCase cases[] = {
        {"  12 ", "General", "  12 "},
        {"  12 ", "@", "  12 "},
        {"  12 ", "", "  12 "},
        {"", "0.00", ""},
        {"abc", "0.00", "abc"},
        {"abc", "yyyy-mm-dd", "abc"},
        {"2024-01-01", "dd/mm/yyyy", "2024-01-01"},
        {"12:30:00", "h:mm", "12:30:00"},
        {"5 kg", "0.0", "5 kg"},
        {"--5", "0.0", "--5"},
        {"+-5", "0.0", "+-5"},
        {"1e", "0.0", "1e"},
        {"0x10", "0.0", "0x10"},
        {" 3 ", "0.00", "3.00"},
        {"+5", "0.00", "5.00"},
        {"1e3", "0.00", "1000.00"},
        {".5", "0.00", "0.50"},
        // Non-finite numbers show as the display shows them.
        {"inf", "0.00", "#INF"},
        {"-Infinity", "#,##0", "#-INF"},
        {"NaN", "# ?/?", "#NUM!"},
        {"1e400", "0.00", "#INF"},
        {"1e-400", "0.00", "0.00"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, TheTextSectionShowsTexts) {
    const FormatCase cases[] = {
        {"abc", "\"foo\";\"bar\";\"baz\";\"qux\"", "qux"},
        {"abc", "@@", "abcabc"},
        {"abc", "\"Name: \"@", "Name: abc"},
        {"abc", "0.00;-0.00;0;[Red]@\"!\"", "abc!"},
        {"abc", "0.00;@_)", "abc "},
        {"abc", "\\@@", "@abc"},
        {"abc", "0.00;-0.00", "abc"},
        {"abc", "\"@\"0", "abc"},
        // Numbers keep their number sections.
        {"2.5", "0.00;-0.00;0;\"text \"@", "2.50"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, ShortMorningAndAfternoonMarks) {
    const FormatCase cases[] = {
        {"0.75", "A/P", "P"},
        {"0.25", "h:mm A/P", "6:00 A"},
        {"0.75", "h:mm a/p", "6:00 p"},
        {"0.75", "h:mm AM/PM", "6:00 PM"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, FixedDenominatorsPadTheirNumerator) {
    const FormatCase cases[] = {
        {"-1.1875", "# ??/16", "-1  3/16"},
        {"1.1875", "# ??/16", "1  3/16"},
        {"1.625", "# ??/16", "1 10/16"},
        {"1", "# ?/2", "1    "},
        {"2.5", "# ?/2", "2 1/2"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, LiteralsBetweenDigitRunsKeepTheirPlace) {
    const FormatCase cases[] = {
        {"123456789", "000-00-0000", "123-45-6789"},
        {"5551234567", "(###) ###-####", "(555) 123-4567"},
        {"123", "0\\-00", "1-23"},
        {"1234", "00\" \"00", "12 34"},
        {"7", "000-00-0000", "000-00-0007"},
        // Literals on both sides of the number keep theirs.
        {"5", "(#,##0.00)", "(5.00)"},
        {"2.5", "0.00", "2.50"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, LiteralsBetweenDecimalPlacesKeepTheirPlace) {
    const FormatCase cases[] = {
        {"3.14159", "\"This is a \".00\"test\"000", "This is a 3.14test159"},
        {"-3.14159", "\"This is a \".00\"test\"000", "-This is a 3.14test159"},
        {"2.5", "0.0\"x\"0", "2.5x0"},
        {"1.23456", "0.00\\-00", "1.23-46"},
        {"1.5", "0.0\" \"00 \"kg\"", "1.5 00 kg"},
        {"12.5", "#,##0.0\"|\"0", "12.5|0"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, EachIntegerPlaceShowsAsItsPlaceholderSays) {
    const FormatCase cases[] = {
        {"12345", "#0#######", "012345"},
        {"5", "#0#", "05"},
        {"123", "#0#", "123"},
        {"0", "#0#", "0"},
        {"12345", "0#", "12345"},
        // Placeholders without a "#" right of a "0" read as before.
        {"5", "#,##0", "5"},
        {"1234", "#,##0", "1,234"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, CodesWithoutADigitPlaceholderShowTheirLiterals) {
    const FormatCase cases[] = {
        {"12", "A\"TODO\"", "ATODO"},
        {"12", "\\r", "r"},
        {"0", "\"zero\"", "zero"},
        {"12", "\"n/a\"", "n/a"},
        {"-12", "0;\"negative\"", "negative"},
        {"0", "0;-0;\"none\"", "none"},
        {"12", "General", "12"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, FractionsOfASecondAfterAnyTimePart) {
    const FormatCase cases[] = {
        {"0.6666764814814815", "hh.000", "16.848"},
        {"0.6666764814814815", "hh:mm:ss.000", "16:00:00.848"},
        {"0.5732667824074074", "hh:mm:ss.00", "13:45:30.25"},
        {"0.5732667824074074", "mm:ss.00", "45:30.25"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, FixedDecimalsRoundTheBinaryValueTiesToEven) {
    const FormatCase cases[] = {
        {"3", "0.00", "3.00"},
        {"0.125", "0.00", "0.12"},
        {"0.375", "0.00", "0.38"},
        {"2.5", "0", "2"},
        {"3.5", "0", "4"},
        {"1.005", "0.00", "1.00"},
        {"2.675", "0.00", "2.67"},
        {"98765.5", "#,##0", "98,766"},
        {"98764.5", "#,##0", "98,764"},
        {"-0", "0.00", "0.00"},
        {"-0.001", "0.00", "-0.00"},
        {"1234567.891", "#,##0.00", "1,234,567.89"},
        {"-1234.5", "$#,##0.00", "-$1,234.50"},
        {"1234.5", "\xE2\x82\xAC#,##0.00", "\xE2\x82\xAC" "1,234.50"},
        {"-3", "\xC2\xA3" "0", "-\xC2\xA3" "3"},
        {"1234.5", "[$\xE2\x82\xAC-407] #,##0.00", "1,234.50"},
        // Literal suffixes, colours and further sections are not shown.
        {"2", "0.0 \"kg\"", "2.0"},
        {"1.5", "general", "2"},
        {"-5", "[Red]0.00", "-5.00"},
        {"-1234.5", "#,##0.00;[Red]-#,##0.00", "-1,234.50"},
        {"5", "0\\h", "5"},
        {"1e20", "#,##0", "100,000,000,000,000,000,000"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, AccountingAndParenthesisedNegatives) {
    const char* preset = "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)";
    const FormatCase cases[] = {
        {"1234.5", preset, "$ 1,234.50"},
        {"-1234.5", preset, "$ (1,234.50)"},
        {"0", preset, "$ -"},
        {"-0", preset, "$ -"},
        {"0.001", preset, "$ 0.00"},
        {"1234.5", "_(* #,##0.00_)", " 1,234.50"},
        {"1234.5", "_(* #,##0_)", " 1,234.50"},
        {"1234.5", "_(* #,##0._)", " 1,234"},
        {"1234.5", "#,##0_);* #,##0", "$ 1,234.50"},
        // A quoted or bracketed symbol shows without its code syntax.
        {"1234.5", "_(\"$\"* #,##0.00_)", "$ 1,234.50"},
        {"1234.5", "_([$\xE2\x82\xAC-407]* #,##0.00_)", "\xE2\x82\xAC 1,234.50"},
        // No "_(" and no "_);": not the accounting layout.
        {"1234.5", "* #,##0.00", "1,234.50"},
        {"1234.5", "$#,##0.00_);($#,##0.00)", "1,234.50"},
        {"-1234.5", "$#,##0.00_);($#,##0.00)", "(1,234.50)"},
        {"-1234.5", "0_);(0)", "(1,234)"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

// Codes whose tokens classify as a date, a time, a date-time or elapsed
// time render as such, whatever their spelling.
TEST(RenderFormat, DateAndTimeCodes) {
    const FormatCase cases[] = {
        {"45292", "yyyy-mm-dd", "2024-01-01"},
        {"45292.75", "yyyy-mm-dd hh:mm", "2024-01-01 18:00"},
        {"0.5", "hh:mm", "12:00"},
        {"0.5", "h:mm", "12:00"},
        {"45292", "dd/mm/yy", "01/01/24"},
        {"45292", "mm-dd-yy", "01-01-24"},
        {"45292", "d-mmm-yy", "1-Jan-24"},
        {"45292.5", "m/d/yy h:mm", "1/1/24 12:00"},
        {"45292.25", "dddd, mmmm d, yyyy", "Monday, January 1, 2024"},
        // AM/PM keeps the date part.
        {"0.5", "h:mm AM/PM", "12:00 PM"},
        {"0", "h:mm AM/PM", "12:00 AM"},
        {"0.999999", "h:mm AM/PM", "12:00 AM"},
        {"45292.75", "m/d/yyyy h:mm AM/PM", "1/1/2024 6:00 PM"},
        {"0.5", "0.00 \"AM/PM\"", "0.50"},
        // A fraction that rounds up to a whole day is the next midnight.
        {"45292.9999999", "yyyy-mm-dd hh:mm", "2024-01-02 00:00"},
        {"45292.999999", "m/d/yyyy h:mm:ss", "1/2/2024 0:00:00"},
        {"45292.999999", "M/D/YYYY h:mm:ss", "1/2/2024 00:00:00"},
        {"45292.75", "M/D/YYYY h:mm:ss", "1/1/2024 18:00:00"},
        {"0.5", "M/D/YYYY h:mm:ss", "12/31/1899 12:00:00"},
        {"45292", "M/D/YYYY", "1/1/2024"},
        {"45292.9", "M/D/YYYY", "1/1/2024"},
        {"0", "M/D/YYYY", "12/31/1899"},
        {"60", "yyyy-mm-dd", "60"},
        {"61", "yyyy-mm-dd", "1900-03-01"},
        {"1e8", "yyyy-mm-dd", "#NUM!"},
        // Elapsed time.
        {"1.5", "[h]:mm", "36:00"},
        {"1.5", "[h]:mm:ss", "36:00:00"},
        {"1.5", "[H]:mm:ss", "36:00:00"},
        {"0.0625", "[mm]:ss", "90:00"},
        {"0.0625", "[m]:ss", "90:00"},
        // Minutes before seconds, escapes, fills, padding and brackets.
        {"0.0625", "mm:ss", "30:00"},
        {"0.0625", "h\"h\" mm\"m\"", "1h 30m"},
        {"45292.0625", "yyyy-mm-dd h,mm", "2024-01-01 1,30"},
        // Fractions of a second, rounded, carrying into the date.
        {"0.00001736", "mm:ss.0", "00:01.5"},
        {"0.00001736", "mm:ss.000", "00:01.500"},
        {"0.000017361", "[s].00", "1.50"},
        {"1.5000115741", "[h]:mm:ss.00", "36:00:01.00"},
        {"45292.99999999", "yyyy-mm-dd hh:mm:ss.0", "2024-01-02 00:00:00.0"},
        {"45292.9999994", "yyyy-mm-dd hh:mm:ss.0", "2024-01-01 23:59:59.9"},
        {"0.5", "h:mm:ss.0000", "12:00:00.0000"},
        {"45292", "yyyy\\-mm\\-dd", "2024-01-01"},
        {"45292", "[$-409]mmmm d, yyyy;@", "January 1, 2024"},
        {"45292", "[Red]yyyy-mm-dd", "2024-01-01"},
        {"0.5", "h:mm_)", "12:00 "},
        {"0.5", "**h:mm", "12:00"},
        {"45292", "d \\\"mmm\\\"", "1 \"Jan\""},
        // The year shortcut reads four digits as 1 January of that year.
        {"2024", "yyyy-mm-dd", "2024-01-01"},
        {"2024", "mmm yyyy", "Jan 2024"},
        {" 2024 ", "mmm yyyy", "Jan 2024"},
        {"2024", "yyyy ss.0", "2024 .0"},
        {"2024", "mmm yy", "Jul 05"},
        // Date letters only in quotes: placeholders in the upper-cased code.
        {"45292.75", "\"Year yyyy\"", "\"YEAR 2024\""},
        {"45292.75", "\"hh\"", "\"18\""},
        // "@SigFig" is not read as a second.
        {"12345", "@SigFig", "12300"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, FractionsPercentAndScientific) {
    const FormatCase cases[] = {
        {"2.75", "# ?/?", "2 3/4"},
        {"2.75", "?/?", "11/4"},
        {"1", "?/?", "1"},
        {"2", "?/?", "2/1"},
        {"0.3333", "# ?\?/?\?", "1/3"},
        {"-0.0001", "# ?/?", "0"},
        {"-2.5", "# ?/?", "-2 1/2"},
        {"2.0001", "# ?/?", "2"},
        {"2.9999", "# ?/?", "3"},
        {"0.999", "?/?", "1"},
        {"3.14159", "# ?\?\?\?/?\?\?\?", "3 431/3044"},
        {"3.14159", "0 ?\?\?\?\?/?\?\?\?\?", "3 431/3044"},
        {"2.75", "# ?/8", "2 6/8"},
        {"2.75", "?/8 # ?/?", "11/4"},
        // A whole number past 2^64 over 1 with its own digits, never the
        // largest 64-bit numerator.
        {"1e300", "?/?",
         "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540160/1"},
        {"0.1234", "0.0%", "12.3%"},
        {"-0.5", "0%", "-50%"},
        {"0.5", "0%%", "50%"},
        {"-0", "0%", "0%"},
        {"12345", "0.00E+00", "1.23E+04"},
        {"0.000123", "0.00E+00", "1.23E-04"},
        {"1e123", "0E+00", "1E+123"},
        {"12345", "0.00E-00", "1.23E+04"},
        {"-12345", "0.0E+0", "-1.2E+04"},
        {"0", "0.00E+00", "0.00E+00"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

// "General" beside a label writes the text as General shows it between the
// literals; the word itself is never shown, and no decimals are dropped.
TEST(RenderFormat, GeneralBesideALabelShowsTheTextAsGeneralDoes) {
    const FormatCase cases[] = {
        {"123.456", "General\" kg\"", "123.456 kg"},
        {"-2.5", "General\" kg\"", "-2.5 kg"},
        {"0.333333333333", "\"Total: \"General", "Total: 0.333333333333"},
        {"7", "general\" pcs\"", "7 pcs"},
        {"7", "[Blue]General\" pcs\"", "7 pcs"},
        {"abc", "General\" kg\"", "abc"},
        {"1.5", "general", "2"},
        {"2.5", "@FoldChange", "2.5"},
        {"-0.5", "@FoldChange", "-0.5"},
        {"0.1234", "@CV", "0.1234"},
        {"abc", "@CV", "abc"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

// The standard built-in codes of workbook files (ids 23-36 are
// locale-specific and have no fixed code).
TEST(RenderFormat, BuiltInCodes) {
    struct BuiltIn {
        int id;
        const char* code;
        const char* shown[3];  // numbers: 1234.567, -1234.567, 0; dates: a serial, 0.5
    };
    const char* numbers[3] = {"1234.567", "-1234.567", "0"};
    const char* moments[2] = {"45292.7572338", "0.5"};  // 2024-01-01 18:10:25, noon
    const BuiltIn cases[] = {
        {0, "General", {"1234.567", "-1234.567", "0"}},
        {1, "0", {"1235", "-1235", "0"}},
        {2, "0.00", {"1234.57", "-1234.57", "0.00"}},
        {3, "#,##0", {"1,235", "-1,235", "0"}},
        {4, "#,##0.00", {"1,234.57", "-1,234.57", "0.00"}},
        {5, "$#,##0_);($#,##0)", {"1,235", "(1,235)", "0"}},
        {6, "$#,##0_);[Red]($#,##0)", {"$1,235 ", "($1,235)", "$0 "}},
        {7, "$#,##0.00_);($#,##0.00)", {"1,234.57", "(1,234.57)", "0.00"}},
        {8, "$#,##0.00_);[Red]($#,##0.00)", {"$1,234.57 ", "($1,234.57)", "$0.00 "}},
        {9, "0%", {"123457%", "-123457%", "0%"}},
        {10, "0.00%", {"123456.70%", "-123456.70%", "0.00%"}},
        {11, "0.00E+00", {"1.23E+03", "-1.23E+03", "0.00E+00"}},
        {12, "# ?/?", {"1234 4/7", "-1234 4/7", "0"}},
        {13, "# ?\?/?\?", {"1234 55/97", "-1234 55/97", "0"}},
        {14, "mm-dd-yy", {"01-01-24", "12-31-99"}},
        {15, "d-mmm-yy", {"1-Jan-24", "31-Dec-99"}},
        {16, "d-mmm", {"1-Jan", "31-Dec"}},
        {17, "mmm-yy", {"Jan-24", "Dec-99"}},
        {18, "h:mm AM/PM", {"6:10 PM", "12:00 PM"}},
        {19, "h:mm:ss AM/PM", {"6:10:25 PM", "12:00:00 PM"}},
        {20, "h:mm", {"18:10", "12:00"}},
        {21, "h:mm:ss", {"18:10:25", "12:00:00"}},
        {22, "m/d/yy h:mm", {"1/1/24 18:10", "12/31/99 12:00"}},
        {37, "#,##0 ;(#,##0)", {"1,235 ", "(1,235)", "0 "}},
        {38, "#,##0 ;[Red](#,##0)", {"1,235 ", "(1,235)", "0 "}},
        {39, "#,##0.00;(#,##0.00)", {"1,234.57", "(1,234.57)", "0.00"}},
        {40, "#,##0.00;[Red](#,##0.00)", {"1,234.57", "(1,234.57)", "0.00"}},
        {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)",
         {" 1,234.57", " (1,234.57)", " -"}},
        {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)",
         {"$ 1,234.57", "$ (1,234.57)", "$ -"}},
        {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)",
         {" 1,234.57", " (1,234.57)", " -"}},
        {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)",
         {"$ 1,234.57", "$ (1,234.57)", "$ -"}},
        {45, "mm:ss", {"10:25", "00:00"}},
        {46, "[h]:mm:ss", {"1087026:10:25", "12:00:00"}},
        {47, "mmss.0", {"1025.0", "0000.0"}},  // 25.0003 s
        {48, "##0.0E+0", {"1.2E+3", "-1.2E+3", "0.0E+0"}},
        {49, "@", {"1234.567", "-1234.567", "0"}},
    };
    for (const BuiltIn& c : cases) {
        const bool date = c.shown[2] == nullptr;
        const char* const* inputs = date ? moments : numbers;
        const NumberFormat compiled = NumberFormat::compile(c.code);
        for (int i = 0; i < (date ? 2 : 3); ++i) {
            EXPECT_EQ(format_with_number_format(inputs[i], c.code), c.shown[i])
                << "code " << c.id << " '" << c.code << "' text " << inputs[i];
            EXPECT_EQ(format_with_number_format(inputs[i], compiled), c.shown[i])
                << "compiled code " << c.id << " text " << inputs[i];
        }
    }
}

// Fixed decimals must equal the correctly rounded expansion of the exact
// binary value (fmt's fixed notation, ties to even) for every magnitude and
// count, exact ties included.
// Codes as workbook files write them: a "." inside a quoted literal or a
// bracket is no decimal point, and a quoted or escaped literal shows; a
// colour or a condition in front of General or "@" leaves the text as
// General shows it.
TEST(RenderFormat, LiteralsAndBracketsBeforeTheNumber) {
    const FormatCase cases[] = {
        {"1234.5", "\"Rs.\"#,##0.00", "Rs.1,234.50"},
        {"1234.5", "[$SFr.-810] #,##0.00", "1,234.50"},
        {"-2", "\"Rs.\"#,##0.00", "-Rs.2.00"},
        {"12345.6789", "[Blue]General", "12345.6789"},
        {"12345.6789", "[>=100]General", "12345.6789"},
        {"abc", "[Red]@", "abc"},
        {"7.26", "\\x0.0", "x7.3"},
    };
    expect_cases(std::begin(cases), std::end(cases));
    EXPECT_EQ(count_decimals("\"Rs.\"#,##0.00"), 2u);
    EXPECT_EQ(count_decimals("[$SFr.-810] #,##0.000"), 3u);
}

// Sections as workbook files write them: literal text, escapes and "_x"
// padding (one blank) show in the section that applies; conditions choose
// the section; a date or time section renders as one in any place.
TEST(RenderFormat, SectionsWithLiteralsPaddingAndConditions) {
    const FormatCase cases[] = {
        {"1234.6", "#,##0_);\\(#,##0\\)", "1,235 "},
        {"-1234.6", "#,##0_);\\(#,##0\\)", "(1,235)"},
        {"0", "#,##0_);\\(#,##0\\)", "0 "},
        {"-1234.5", "#,##0.00_);[Red]\\(#,##0.00\\)", "(1,234.50)"},
        {"-5", "0.0;\"minus \"0.0", "minus 5.0"},
        {"0", "0.0;-0.0;\"zero\"", "zero"},
        {"0", "0;-0;", ""},
        {"-7", "0;-0;;@", "-7"},
        {"-2", "0.00;@", "-2.00"},
        {"-0.25", "0.0%;(0.0%)", "(25.0%)"},
        {"-2.5", "General;[Red]\\-General", "-2.5"},
        // Conditions: the first that holds, else the next plain section.
        {"0", "[=0]?;[hh]:mm:ss", " "},
        {"1.5", "[=0]?;[hh]:mm:ss", "36:00:00"},
        {"0.0625", "[=0]\"-\";h:mm", "1:30"},
        {"1500", "[>=1000]0.0,\"K\";0", "1.5K"},
        {"-1500", "[>=1000]0.0,\"K\";0", "-1500"},
        {"-3", "[<0]\"neg \"0;0", "neg 3"},
        {"0.75", "[>=0.5]\"high\";\"low\"", "high"},
        {"0.25", "[>=0.5]\"high\";\"low\"", "low"},
        {"50", "[<100]\"low\";[>=100]\"high\"", "low"},
        {"150", "[<100]\"low\";[>=100]\"high\"", "high"},
        // A date section after a number section.
        {"45292", "0.00;-0.00;\"none\";@", "45292.00"},
        {"45292", "[<1]0.00;yyyy-mm-dd", "2024-01-01"},
        {"0.5", "[<1]0.00;yyyy-mm-dd", "0.50"},
        {"2024", "[<1]0.00;yyyy-mm-dd", "1905-07-16"},
        {"2024", "yyyy-mm-dd;\"before 1900\"", "2024-01-01"},
        // A date first, with a section of its own for negatives.
        {"45292", "yyyy-mm-dd;\"before 1900\"", "2024-01-01"},
        {"-1", "yyyy-mm-dd;\"before 1900\"", "before 1900"},
        {"-1.5", "[h]:mm:ss;\\-[h]:mm:ss", "-36:00:00"},
        {"0", "h:mm;-h:mm;\"none\"", "none"},
        // Placeholders: "?" pads with a blank, "#" drops trailing zeros.
        {"5", "00000;-0", "00005"},
        {"5.5", "#.##;-#.##", "5.5"},
        {"0.5", "#.00;-#.00", ".50"},
        {"5", "?.??;-0", "5.  "},
        // Literals between integer placeholders keep their places.
        {"5551234", "[<=9999999]###-####;(###) ###-####", "555-1234"},
        {"2125551234", "[<=9999999]###-####;(###) ###-####", "(212) 555-1234"},
        {"12345678", "00-00-00;-0", "1234-56-78"},
        {"42", "00-00;-0", "00-42"},
        {"-5", "[$\xE2\x82\xAC-407]#,##0.00;-[$\xE2\x82\xAC-407]#,##0.00", "-\xE2\x82\xAC" "5.00"},
        {"12", "0\" pcs\";-0\" pcs\"", "12 pcs"},
        // "%" past the double range shows as the display shows infinity.
        {"1e307", "0%;(0%)", "#INF"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, ScalingCommas) {
    const FormatCase cases[] = {
        {"1234567", "#,##0,", "1,235"},
        {"1234567", "0.0,,", "1.2"},
        {"1234567", "0.0,,\"M\"", "1.2M"},
        {"-1234567", "#,##0,", "-1,235"},
        {"999", "0,", "1"},
        {"400", "0,", "0"},
        {"1234567890", "#,##0,,", "1,235"},
        {"1234567", "#,##0.00,\" K\"", "1,234.57 K"},
        {"1500", "$#,##0,\"k\";($#,##0,\"k\")", "$2k"},
        {"-1500", "$#,##0,\"k\";($#,##0,\"k\")", "($2k)"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

// A thousands' division rounds the typed number's own value: 2675 under
// "0.00," is 2.675 exactly, a tie that goes to the even 2.68, while the
// quotient 2675 / 1000 in doubles lies just below it and showed 2.67.
TEST(RenderFormat, ScalingCommasRoundTheExactQuotient) {
    std::string hundred_commas = "0";
    hundred_commas.append(100, ',');
    const FormatCase cases[] = {
        {"2675", "0.00,", "2.68"},
        {"-2675", "0.00,", "-2.68"},
        {"2675", "#,##0.00,\" K\"", "2.68 K"},
        {"-2675", "0.00,;(0.00,)", "(2.68)"},
        {"1015", "0.00,", "1.02"},
        {"999995", "#,##0.00,", "1,000.00"},
        {"2500", "0,", "2"},
        {"3500", "0,", "4"},
        {"2500.5", "0,", "3"},
        {"1499.5", "0,", "1"},
        {"0.5", "0,", "0"},
        {"9995", "0.0,,", "0.0"},
        {"1234567", "0.000000,", "1234.567000"},
        {"123456789", "0.000,,,", "0.123"},
        {"12345678901234567", "#,##0,,", "12,345,678,901"},
        {"1e300", hundred_commas.c_str(), "1"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, FixedDenominators) {
    const FormatCase cases[] = {
        {"2.75", "# ?/8", "2 6/8"},
        {"2.75", "# ?\?/16", "2 12/16"},
        {"2.5", "# ?/4", "2 2/4"},
        {"0.5", "# ?/8", "4/8"},
        {"3", "# ?/8", "3    "},  // the fraction's width stays blank
        {"0", "# ?/8", "0"},
        {"2.99", "# ?/8", "3    "},
        {"-2.75", "# ?/8", "-2 6/8"},
        {"2.75", "?/8", "22/8"},
        {"0.3", "# ?/10", "3/10"},
        {"1.0625", "0 ?/16\" in\"", "1 1/16 in"},
        {"0.5", "0 ?/8", "0 4/8"},
        {"0", "0 ?/8", "0"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, EngineeringExponents) {
    const FormatCase cases[] = {
        {"1234.567", "##0.0E+0", "1.2E+3"},
        {"12345", "##0.0E+0", "12.3E+3"},
        {"123456", "##0.0E+0", "123.5E+3"},
        {"1234567", "##0.0E+0", "1.2E+6"},
        {"0.00012", "##0.0E+0", "120.0E-6"},
        {"999999", "##0.0E+0", "1.0E+6"},
        {"0", "##0.0E+0", "0.0E+0"},
        {"-12345", "##0.0E+0", "-12.3E+3"},
        {"12346", "##0.00E+00", "12.35E+03"},
        {"12345", "#0.0E+0", "1.2E+4"},
        {"123456", "#0.0E+0", "12.3E+4"},
        {"0.05", "##0E-0", "50E-3"},
        {"5000", "##0E-0", "5E3"},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(RenderFormat, FixedDecimalsMatchExactRounding) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mantissa(0.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    std::uniform_int_distribution<int> count(0, 17);
    std::uniform_int_distribution<std::int64_t> odd(0, 1 << 20);
    for (int i = 0; i < 300000; ++i) {
        const int d = count(rng);
        double x;
        if (i % 3 == 0) {
            // (2k + 1) / 2^(d + 1) times 10^d is a whole number and a half.
            x = std::ldexp(static_cast<double>(2 * odd(rng) + 1), -(d + 1));
        } else {
            x = mantissa(rng) * std::pow(10.0, exponent(rng));
        }
        if (i % 2 == 1) x = -x;
        ASSERT_EQ(fixed_decimals(x, d), fmt::format("{:.{}f}", x, d)) << x << " " << d;
    }
    const double edges[] = {0.0, -0.0, 0.5, 1.5, 2.5, 0x1p50 - 0.5, 0x1p50, 1e15 - 0.5, 4.35,
                            5e-324, 1e-300, 0.045, 1.0 - 0x1p-53};
    for (double x : edges) {
        for (int d = 0; d <= 16; ++d) {
            EXPECT_EQ(fixed_decimals(x, d), fmt::format("{:.{}f}", x, d)) << x << " " << d;
        }
    }
}

TEST(RenderFormat, CountDecimals) {
    const struct {
        const char* code;
        std::size_t n;
    } cases[] = {
        {"0.00", 2}, {"#,##0.0#", 2}, {"0.0#0 ?/?", 3}, {"0", 0}, {"0.", 0}, {"0.00E+00", 2}, {"\"a.b\"0.00", 2}, {"[$a.b-409]0.0", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(count_decimals(c.code), c.n) << c.code;
}

TEST(RenderFormat, DecimalCountsAreClamped) {
    const std::string code = "0." + std::string(70000, '0');
    EXPECT_EQ(count_decimals(code), 70000u);
    const std::string shown = format_with_number_format("1", code);
    EXPECT_EQ(shown.size(), 2 + kMaxDecimals);
    EXPECT_EQ(shown.substr(0, 4), "1.00");
    EXPECT_EQ(shown.back(), '0');
    // Beyond the exact digits of the double, zeros follow.
    const std::string big = format_with_number_format("1e300", "0." + std::string(600, '0'));
    EXPECT_EQ(big.size(), 301 + 1 + 600u);
    const std::string sci = format_with_number_format("1", "0." + std::string(1000, '0') + "E+00");
    EXPECT_EQ(sci, "1." + std::string(1000, '0') + "E+00");
}

TEST(RenderFormat, CurrencyPrefix) {
    const struct {
        const char* code;
        const char* prefix;
    } cases[] = {
        {"$#,##0", "$"},
        {"\xE2\x82\xAC$0", "\xE2\x82\xAC$"},       // € then $
        {"\xE2\x82\xB9" "0", "\xE2\x82\xB9"},      // ₹
        {"\xC2\xA5\xC2\xA2" "0", "\xC2\xA5\xC2\xA2"},  // ¥¢
        {"\xC2\xA4" "0", ""},                      // ¤ is not in the set
        {"\xE2\x82\xBF" "0", ""},                  // nor is ₿
        {"USD 0", ""},
        {"0$", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(currency_prefix(c.code), c.prefix) << c.code;
}

TEST(RenderFormat, GroupThousands) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1234567.891", "1,234,567.891"}, {"123", "123"},       {"1000", "1,000"},
        {"123456", "123,456"},           {"0.5", "0.5"},       {"", ""},
        {"1234.5678", "1,234.5678"},     {"-1234", "-1,234"},
    };
    for (const auto& c : cases) EXPECT_EQ(group_thousands(c.in), c.out) << c.in;
}

TEST(RenderFormat, SerialToYmd) {
    using sheetcore::CivilDate;
    EXPECT_FALSE(serial_to_ymd(0));
    EXPECT_FALSE(serial_to_ymd(-5));
    EXPECT_EQ(serial_to_ymd(1), (CivilDate{1900, 1, 1}));
    EXPECT_EQ(serial_to_ymd(59), (CivilDate{1900, 2, 28}));
    EXPECT_EQ(serial_to_ymd(60), (CivilDate{1900, 2, 28}));
    EXPECT_EQ(serial_to_ymd(61), (CivilDate{1900, 3, 1}));
    EXPECT_EQ(serial_to_ymd(45292), (CivilDate{2024, 1, 1}));
    EXPECT_FALSE(serial_to_ymd(std::numeric_limits<std::int64_t>::max()));
}

TEST(RenderFormat, SigFig) {
    const struct {
        double x;
        const char* out;
    } cases[] = {
        {12345, "12300"}, {0.012345, "0.0123"}, {-98.76, "-98.8"}, {0, "0"},
        {999.7, "1000"},  {1.005, "1.00"},      {0.000123456, "0.000123"},
        {5, "5.00"},
        // Past 10^17 three digits and zeros, never the binary tail of the
        // rounded double.
        {1.23456e16, "12300000000000000"}, {1.23456e25, "12300000000000000000000000"},
        {-9.8765e30, "-9880000000000000000000000000000"}, {1e22, "10000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_sig_fig(c.x), c.out) << c.x;
    EXPECT_EQ(format_sig_fig(1.7976931348623157e308), "180" + std::string(306, '0'));
    // At the bottom of the double range the scale underflows: still digits.
    EXPECT_EQ(format_sig_fig(5e-324).substr(0, 5), "0.000");
}

TEST(RenderFormat, DatePlaceholders) {
    EXPECT_EQ(replace_date_placeholders(45292.75, "\"yyyy-mm-dd hh:ss\""), "\"2024-01-01 18:00\"");
    EXPECT_EQ(replace_date_placeholders(45292.5, "yy/MM"), "24/01");
    // Negative fractions count back from the next midnight.
    EXPECT_EQ(replace_date_placeholders(-0.25, "YYYY-MM-DD HH"), "1899-12-31 18");
    EXPECT_EQ(replace_date_placeholders(1e18, "YYYY"), "#NUM!");
}

TEST(RenderFormat, CacheServesManyCodesPerThread) {
    // More distinct codes than the cache holds, cycled, on two threads: each
    // lookup must still give the code's own rendering.
    auto run = [] {
        for (int round = 0; round < 3; ++round) {
            for (int d = 0; d < 40; ++d) {
                const std::string code = d == 0 ? "0" : "0." + std::string(d, '0');
                const std::string shown = format_with_number_format("1", code);
                ASSERT_EQ(shown, d == 0 ? "1" : "1." + std::string(d, '0')) << code;
            }
        }
    };
    std::thread other(run);
    run();
    other.join();
}

}  // namespace
}  // namespace datatable::render
