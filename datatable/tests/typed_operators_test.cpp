// The formula language's operators and literals as the user meets them:
// texts typed into cells through the commit path, a formula typed beside
// them and recalculated on the stack machine, its value and kind read back;
// and formulas copied by Ctrl+D, Ctrl+R and the fill handle, whose
// references move as they were written.
#include "datatable/keys/tests/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace datatable::testing {
namespace {

const char* kind_name(const Value& v) {
    switch (v.kind()) {
    case Value::Blank: return "blank";
    case Value::Number: return "number";
    case Value::Bool: return "bool";
    case Value::Error: return "error";
    case Value::Text: return "text";
    case Value::Formula: return "formula";
    case Value::Date: return "date";
    case Value::Time: return "time";
    case Value::Timestamp: return "timestamp";
    case Value::Duration: return "duration";
    }
    return "?";
}

struct Case {
    const char* formula;
    const char* shown;
    const char* kind;
};

void expect_cases(TypedSheet& s, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Value v = s.eval(c.formula);
        EXPECT_EQ(v.display(*s.table.content.formula_result_strings), c.shown) << c.formula;
        EXPECT_STREQ(kind_name(v), c.kind) << c.formula;
    }
}

// Unary minus binds tighter than "*" but looser than "^" and "%"; "^" is
// right-associative; "&" is looser than "+" and a comparison looser still.
// Comparisons give the numbers 1 and 0; texts compare without letter case
// and as numbers when both read as numbers; a blank cell is 0 beside a
// number but an empty text beside a boolean. The first error from the left
// is the result.
TEST(TypedOperators, PrecedenceComparisonsAndErrors) {
    TypedSheet s;
    s.type("A1", "5");
    s.type("A2", "abc");
    s.type("A3", "TRUE");
    expect_cases(s, {
        {"-2^2", "-4", "number"},
        {"2^-1", "0.5", "number"},
        {"2^3^2", "512", "number"},
        {"-5%", "-0.05", "number"},
        {"50%^2", "0.25", "number"},
        {"2*-A1", "-10", "number"},
        {"-A1&A1", "-55", "text"},
        {"1+2&3", "33", "text"},
        {"1&2=12", "1", "number"},
        {"1<2", "1", "number"},
        {"0.1+0.2=0.3", "1", "number"},
        {"0.1+0.2<=0.3", "0", "number"},
        {"\"abc\"=\"ABC\"", "1", "number"},
        {"A2=\"ABC\"", "1", "number"},
        {"\"10\"=10", "1", "number"},
        {"\"\"<\"a\"", "1", "number"},
        {"TRUE=1", "1", "number"},
        {"A3=TRUE", "1", "number"},
        {"B9=0", "1", "number"},
        {"B9=FALSE", "0", "number"},
        {"1/0", "#DIV/0!", "error"},
        {"10^400", "#NUM!", "error"},
        {"NA()+1/0", "#N/A", "error"},
        {"1/0+NA()", "#DIV/0!", "error"},
        {"1/0&\"x\"", "#DIV/0!", "error"},
        {"1+IF(NA(),2,3)", "#N/A", "error"},
    });
}

// Numbers in texts take part in arithmetic, trimmed; other texts do not.
// Literals: a leading point, a trailing point, leading zeros, an exponent,
// a percent sign; a doubled quote inside a string is one quote.
TEST(TypedOperators, CoercionAndLiterals) {
    TypedSheet s;
    s.type("A1", " 12 ");
    s.type("A2", "TRUE");
    expect_cases(s, {
        {"\"3\"+\"4\"", "7", "number"},
        {"A1+1", "13", "number"},
        {"-\"2\"", "-2", "number"},
        {"\"5\"%", "0.05", "number"},
        {"\"3\"*\"x\"", "#VALUE!", "error"},
        {"A2*1", "#VALUE!", "error"},
        {".5+5.", "5.5", "number"},
        {"007+1e3", "1007", "number"},
        {"1%", "0.01", "number"},
        {"\"say \"\"hi\"\"\"", "say \"hi\"", "text"},
        {"LEN(\"a\"\"b\")", "3", "number"},
        {"\"a\"&1&TRUE", "a1TRUE", "text"},
    });
}

// What a typed text becomes when a formula reads it: a decimal number, an
// error literal, an ISO date or date-time, the rest of a text typed after
// an apostrophe, and otherwise the text itself (also TRUE, a percentage, a
// currency amount, thousands separators, a date in another layout).
TEST(TypedOperators, TypedTextsReadAsTheirKinds) {
    struct Typed {
        const char* text;
        const char* shown;  // =A1
        const char* kind;
        const char* plus_one;  // =A1+1
    } cases[] = {
        {"12", "12", "number", "13"},
        {"-1.5e3", "-1500", "number", "-1499"},
        {"007", "7", "number", "8"},
        {" 12", " 12", "text", "13"},
        {"TRUE", "TRUE", "text", "#VALUE!"},
        {"true", "true", "text", "#VALUE!"},
        {"#N/A", "#N/A", "error", "#N/A"},
        {"#N/A ", "#N/A ", "text", "#VALUE!"},
        {"'123", "123", "text", "124"},
        {"'=1+1", "=1+1", "text", "#VALUE!"},
        {"2024-02-29", "2024-02-29", "date", "2024-03-01"},
        {"2024-02-30", "2024-02-30", "text", "#VALUE!"},
        {"2024-1-2", "2024-1-2", "text", "#VALUE!"},
        {"2024-01-02 03:04:05", "2024-01-02T03:04:05Z", "timestamp", "2024-01-02T03:04:06Z"},
        {"2024-01-02T03:04:05+02:00", "2024-01-02T01:04:05Z", "timestamp", "2024-01-02T01:04:06Z"},
        {"1/5/24", "1/5/24", "text", "#VALUE!"},
        {"12:30", "12:30", "text", "#VALUE!"},
        {"50%", "50%", "text", "#VALUE!"},
        {"$5", "$5", "text", "#VALUE!"},
        {"1,234", "1,234", "text", "#VALUE!"},
    };
    for (const Typed& c : cases) {
        TypedSheet s;
        s.type("A1", c.text);
        const Value v = s.eval("A1");
        EXPECT_EQ(v.display(*s.table.content.formula_result_strings), c.shown) << c.text;
        EXPECT_STREQ(kind_name(v), c.kind) << c.text;
        EXPECT_EQ(s.shown("A1+1"), c.plus_one) << c.text;
    }
}

// Ctrl+D and Ctrl+R copy the first cell of the selection into the rest
// (no neighbouring column guides an automatic fill here); the fill handle
// dragged up moves references above the sheet to "#REF!". Relative parts
// move, "$" parts stay, a range keeps the order it was written in, quoted
// sheet names and strings keep their doubled quotes, and the copies show
// their own values.
TEST(FilledFormulas, ReferencesMoveAsWritten) {
    struct Fill {
        const char* keys;
        const char* formula;  // typed into D2
        const char* to;       // the selection's other end
        const char* target;
        const char* text;
        const char* shown;
    } cases[] = {
        {"ctrl-d", "=A2+$B$2+A$2+$A2", "D4", "D4", "=A4+$B$2+A$2+$A4", "30"},
        {"ctrl-r", "=A2+$B$2+A$2+$A2", "F2", "F2", "=C2+$B$2+C$2+$A2", "22"},
        {"ctrl-d", "=SUM(B3:A2)", "D4", "D4", "=SUM(B5:A4)", "99"},
        {"ctrl-d", "=\"a\"\"b\"&A2", "D3", "D3", "=\"a\"\"b\"&A3", "a\"b3"},
        {"ctrl-d", "='It''s'!A2+A2", "D3", "D3", "='It''s'!A3+A3", "3"},
        {"ctrl-d", "=SUM( A2 ; B2 )", "D3", "D3", "=SUM(A3,B3)", "33"},
        {"ctrl-r", "=SUM(A:A)", "E2", "E2", "=SUM(A:A)", "15"},
    };
    for (const Fill& c : cases) {
        KeySheet s;
        s.column('A', {"1", "2", "3", "4", "5"});
        s.column('B', {"10", "20", "30", "40", "50"});
        s.type("D2", c.formula);
        s.cursor_on("D2");
        s.table.view.selection_anchor = at(c.to);
        s.press(c.keys);
        drain(*s.queue, s.table);
        EXPECT_EQ(text_in(s.table, c.target), c.text) << c.formula << " " << c.keys;
        EXPECT_EQ(value_in(s.table, c.target), c.shown) << c.formula << " " << c.keys;
    }

    TypedSheet s;
    s.column('A', {"1", "2", "3"});
    s.type("C2", "=SUM(A1:A3)+A2");
    s.table.view.selection_anchor = at("C2");
    s.table.view.cursor = at("C2");
    s.table.on_fill_handle_down(1);
    s.table.drag_over_cell(at("C1").row, at("C1").col);
    s.table.handle_mouse_up();
    drain(*s.queue, s.table);
    EXPECT_EQ(text_in(s.table, "C1"), "=SUM(#REF!:A2)+A1");
    EXPECT_EQ(value_in(s.table, "C1"), "#REF!");
}

// The first cell of an array arithmetic block holds its value to the last
// digit, as the cells below it do: =C1:C2/3 showed 0.333333333333 in A1
// and formulas read that rounded number (=A1*3-1 gave -0.000000000001).
// The block drawn again after an edit of its source keeps every digit too.
TEST(ArrayBlocks, TheAnchorHoldsEveryDigitOfItsValue) {
    TypedSheet s;
    s.type("C1", "1");
    s.type("C2", "2");
    s.type("A1", "=C1:C2/3");
    s.type("B1", "=A1*3-1");
    s.type("B2", "=A2*3-2");
    s.type("B3", "=IF(A1=C1/3,\"same\",\"differs\")");
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "A1"), "0.333333333333");
    EXPECT_EQ(value_in(s.table, "B1"), "0");
    EXPECT_EQ(value_in(s.table, "B2"), "0");
    EXPECT_EQ(value_in(s.table, "B3"), "same");
    EXPECT_EQ(s.shown("A1*3-1"), "0");
    s.type("C1", "4");
    drain(*s.queue, s.table);
    EXPECT_EQ(value_in(s.table, "A1"), "1.33333333333");
    EXPECT_EQ(value_in(s.table, "B1"), "3");
    EXPECT_EQ(s.shown("A1*3-4"), "0");
}

}  // namespace
}  // namespace datatable::testing
