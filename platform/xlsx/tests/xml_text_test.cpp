/*
 * Checks the text helpers behind the worksheet XML with tables of input and expected output:
 * escaping for element text and for attributes, which follow different rules, then cell names,
 * numbers and character counts, and last the prefixes that newer functions need inside stored
 * formulas.
 */
#include "platform/xlsx/xml_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xlsx/future_functions.h"

namespace xlsx {
namespace {

// In element text a control character becomes _xHHHH_. Text that already looks like such an escape
// gets its first underscore escaped as _x005F_, or "_x0041_" would read back as "A". "_x41_" lacks
// the four hex digits and stays as it is.
TEST(XmlText, EscapesWhatXmlCannotCarry) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        // A raw carriage return would read back as a line feed.
        {"tab\tline\ncr\r", "tab\tline\ncr&#13;"},
        {std::string("bell\x07"), "bell_x0007_"},
        {std::string("nul\0x", 5), "nul_x0000_x"},
        {"_x0041_ stays", "_x005F_x0041_ stays"},
        {"_x41_ and _xZZZZ_", "_x41_ and _xZZZZ_"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
        // The two non-characters are no XML characters either; U+FFFD is.
        {"x\xEF\xBF\xBF y\xEF\xBF\xBE z\xEF\xBF\xBD", "x_xFFFF_ y_xFFFE_ z\xEF\xBF\xBD"},
        {"quote \" and '", "quote \" and '"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_xml_text(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
    std::string attr;
    append_xml_attr(attr, "a\"b'c&<>");
    EXPECT_EQ(attr, "a&quot;b&apos;c&amp;&lt;&gt;");
    // Raw line breaks and tabs would read back as blanks; other control
    // characters and invalid UTF-8 have no place in an attribute.
    attr.clear();
    // The length is given because the literal holds a NUL, where a plain C string would end: 15
    // bytes up to and including the invalid \xFF.
    append_xml_attr(attr, std::string("t\tl\nc\r\x01\0 caf\xC3\xA9\xFF", 15));
    EXPECT_EQ(attr, "t&#9;l&#10;c&#13;\xEF\xBF\xBD\xEF\xBF\xBD caf\xC3\xA9\xEF\xBF\xBD");
    attr.clear();
    // The same non-characters become _xFFFF_ and _xFFFE_ in element text, but U+FFFD in an
    // attribute.
    append_xml_attr(attr, "a\xEF\xBF\xBF b\xEF\xBF\xBE");
    EXPECT_EQ(attr, "a\xEF\xBF\xBD b\xEF\xBF\xBD");
}

TEST(XmlText, SpacePreserveAndNamesAndNumbers) {
    EXPECT_FALSE(needs_space_preserve("plain text"));
    EXPECT_TRUE(needs_space_preserve(" lead"));
    EXPECT_TRUE(needs_space_preserve("trail "));
    EXPECT_TRUE(needs_space_preserve("two  blanks"));
    EXPECT_TRUE(needs_space_preserve("line\nbreak"));
    std::string name;
    // Row and column count from zero, row first. Column 25 is Z, so 26 is AA, and row 9 gives the
    // 10 in AA10.
    append_cell_name(name, 0, 0);
    name += ',';
    append_cell_name(name, 1048575, 16383);
    name += ',';
    append_cell_name(name, 9, 26);
    EXPECT_EQ(name, "A1,XFD1048576,AA10");
    std::string n;
    append_xml_number(n, 45351.0);
    n += ',';
    append_xml_number(n, 0.5);
    n += ',';
    append_xml_number(n, -0.0);
    n += ',';
    // The sum is not exactly 0.3 as a double, so the output must carry enough digits to read back
    // as the same value.
    append_xml_number(n, 0.1 + 0.2);
    EXPECT_EQ(n, "45351,0.5,-0,0.30000000000000004");
    EXPECT_EQ(utf8_length("caf\xC3\xA9"), 4u);
}

// A name is prefixed when it is spelled in upper case, stands whole and is directly followed by
// "(". MY_XLOOKUP and "XLOOKUP (" therefore stay, and SORTBY gets a different prefix from SORT. A
// formula that already holds _xlfn. is left alone entirely, even where another call lacks it.
TEST(FutureFunctions, PrefixesUpperCaseCallsOutsideStrings) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"XLOOKUP(A1,B:B,C:C)", "_xlfn.XLOOKUP(A1,B:B,C:C)"},
        {"FILTER(A:A,B:B>0)", "_xlfn._xlws.FILTER(A:A,B:B>0)"},
        {"SORT(A1:A3)+PY(1)", "_xlfn._xlws.SORT(A1:A3)+_xlfn._xlws.PY(1)"},
        {"xlookup(A1,B:B,C:C)", "xlookup(A1,B:B,C:C)"},
        {"_xlfn.CONCAT(A1,B1)&XLOOKUP(1,A:A,B:B)", "_xlfn.CONCAT(A1,B1)&XLOOKUP(1,A:A,B:B)"},
        {"CONCAT(\"XLOOKUP(\",A1)", "_xlfn.CONCAT(\"XLOOKUP(\",A1)"},
        {"\"a\"\"MAP(\"&MAP(A1:A2,B1)", "\"a\"\"MAP(\"&_xlfn.MAP(A1:A2,B1)"},
        {"STDEV.S(A1:A9)*NORM.S.INV(0.9)", "_xlfn.STDEV.S(A1:A9)*_xlfn.NORM.S.INV(0.9)"},
        {"SUM(A1)+MY_XLOOKUP(1)+XLOOKUP (1)", "SUM(A1)+MY_XLOOKUP(1)+XLOOKUP (1)"},
        {"SORTBY(A1:A3,B1:B3)", "_xlfn.SORTBY(A1:A3,B1:B3)"},
        // A quoted sheet name is a name, whatever it spells.
        {"'DAYS(old)'!A1*2", "'DAYS(old)'!A1*2"},
        {"XLOOKUP(1,'It''s SORT(2)'!A:A,'DAYS(x)'!B:B)", "_xlfn.XLOOKUP(1,'It''s SORT(2)'!A:A,'DAYS(x)'!B:B)"},
        {"\"'\"&DAYS(A1,B1)", "\"'\"&_xlfn.DAYS(A1,B1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(prefix_future_functions(c.in), c.out) << c.in;
    EXPECT_EQ(future_function_prefix("LAMBDA"), "_xlfn.");
    EXPECT_EQ(future_function_prefix("SUM"), "");
}

}  // namespace
}  // namespace xlsx
