/*
 * Evaluates lookup formulas on small hand-built sheets and compares the shown result with an
 * expected string. Cells are set first and show then evaluates against them, so a later change to
 * the sheet affects only the answers asked for after it. Where no fixed answer is listed, a number
 * cell is held against a cell carrying the same number's text. One test leaves sheets aside and
 * calls the key comparison and the flag reader directly, the latter on a hand-filled stack. The
 * last test runs each formula in two forms that must agree.
 */
#include "formula-vm/native_impl/lookup.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

using vmtest::Sheet;

struct LookupCase {
    const char* formula;
    // The prefix gives the kind of result: T: for text, N: for a number, E: for an error. A number
    // 2 and a text "2" therefore do not pass for each other.
    const char* expected;
};

TEST(LookupNatives, VlookupAndHlookup) {
    Sheet s;
    s.set("A1", "1").set("A2", "2").set("A3", "3").set("B1", "one").set("B2", "two").set("B3", "three");
    // The keys 1, 3, 5 leave gaps for approximate search: 4 lands on 3 and gives r3, 9 lands on
    // the last key and gives r5, and 0 lies below the first key and gives #N/A.
    s.set("C1", "1").set("C2", "3").set("C3", "5").set("D1", "r1").set("D2", "r3").set("D3", "r5");
    // Keys out of order: looking up 4 approximately gives u1, because the 5 in the second row
    // bounds the search and the 3 behind it is not picked up.
    s.set("E1", "1").set("E2", "5").set("E3", "3").set("F1", "u1").set("F2", "u5").set("F3", "u3");
    // The doubled key 2 tells the two searches apart: approximate search answers with the last
    // equal row (g2b), exact search with the first (g2a).
    s.set("G1", "1").set("G2", "2").set("G3", "2").set("G4", "3");
    s.set("H1", "g1").set("H2", "g2a").set("H3", "g2b").set("H4", "g3");
    // The value call replaces the number in I2 with the text "1", so VLOOKUP(1, ...) has to find a
    // text cell by a number key.
    s.set("I1", "Apple").set("J1", "fruit").set("I2", "1").value("I2", vm::Value::text(vm::intern("1")));
    // I3 shows an error. With NA() as the lookup value, the exact search is expected to find this
    // row and give "missing" instead of passing the error on.
    s.set("J2", "text one").set("I3", "#N/A").set("J3", "missing");
    s.set("K1", "1").set("L1", "2").set("M1", "3").set("K2", "a").set("L2", "b").set("M2", "c");
    const LookupCase cases[] = {
        {"VLOOKUP(2,A1:B3,2,FALSE)", "T:two"},
        {"VLOOKUP(2,A1:B3,3,FALSE)", "E:#REF!"},
        {"VLOOKUP(2,A1:B3,0)", "E:#REF!"},
        {"VLOOKUP(9,A1:B3,2,0)", "E:#N/A"},
        {"VLOOKUP(2,A1:B3,2,\" FALSE \")", "T:two"},
        {"VLOOKUP(2,A1:B3,2,\"false\")", "T:two"},
        {"VLOOKUP(2.5,A1:B3,2,TRUE)", "T:two"},
        {"VLOOKUP(2.5,A1:B3,2,1)", "T:two"},
        {"VLOOKUP(2.5,A1:B3,2,\"no\")", "T:two"},
        {"VLOOKUP(2.5,A1:B3,2,FALSE)", "E:#N/A"},
        {"VLOOKUP(4,C1:D3,2)", "T:r3"},
        {"VLOOKUP(0,C1:D3,2)", "E:#N/A"},
        {"VLOOKUP(9,C1:D3,2)", "T:r5"},
        {"VLOOKUP(4,E1:F3,2)", "T:u1"},
        {"VLOOKUP(2,G1:H4,2)", "T:g2b"},
        {"VLOOKUP(2,G1:H4,2,FALSE)", "T:g2a"},
        {"VLOOKUP(\"ap*\",I1:J3,2,FALSE)", "T:fruit"},
        {"VLOOKUP(1,I1:J3,2,FALSE)", "T:text one"},
        {"VLOOKUP(NA(),I1:J3,2,FALSE)", "T:missing"},
        {"VLOOKUP(2,A1,1)", "N:1"},  // a one-cell table
        {"VLOOKUP(2,5,1)", "E:#VALUE!"},
        {"VLOOKUP(2,A1:B3,\"x\")", "E:#VALUE!"},
        {"VLOOKUP(2,A1:B3)", "E:#VALUE!"},
        {"VLOOKUP(\"TWO\",B1:B3,1,FALSE)", "T:two"},
        {"HLOOKUP(2,K1:M2,2,FALSE)", "T:b"},
        {"HLOOKUP(2.5,K1:M2,2)", "T:b"},
        {"HLOOKUP(2,K1:M2,3,FALSE)", "E:#REF!"},
        {"VLOOKUP(1,A1:B3,2,FALSE)&\"\"", "T:one"},
        {"VLOOKUP(3,A1:C3,3,FALSE)", "N:5"},
    };
    for (const LookupCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
    // Column 26 of A1:Z3 is Z. The key 3 is found in the third row, so the empty Z3 comes back as
    // a blank, not as #N/A or an empty text.
    EXPECT_EQ(s.show("VLOOKUP(3,A1:Z3,26,FALSE)"), "Blank");  // a found blank cell is Blank
}

TEST(LookupNatives, Match) {
    Sheet s;
    s.set("A1", "1").set("A2", "3").set("A3", "5");
    // Descending keys for type -1, which wants the smallest key not below the lookup value: for 4
    // that is the 5 at position 1.
    s.set("B1", "5").set("B2", "3").set("B3", "1");
    // A text between two numbers: MATCH(5,C1:C3,1) answers 2, so "x" does not count as greater
    // than 5 and its own position is returned, while the 7 behind it is too large.
    s.set("C1", "1").set("C2", "x").set("C3", "7");
    // With equal keys, type 1 answers the last of them (3) and type 0 the first (2).
    s.set("D1", "1").set("D2", "2").set("D3", "2").set("D4", "3");
    s.set("E1", "apple").set("F1", "banana").set("G1", "cherry");
    const LookupCase cases[] = {
        {"MATCH(4,A1:A3,1)", "N:2"},
        {"MATCH(4,A1:A3)", "N:2"},
        {"MATCH(4,B1:B3,-1)", "N:1"},
        {"MATCH(3,A1:A3,0)", "N:2"},
        {"MATCH(5,C1:C3,1)", "N:2"},
        {"MATCH(0,A1:A3,1)", "E:#N/A"},
        {"MATCH(9,A1:A3,1)", "N:3"},
        {"MATCH(2,D1:D4,1)", "N:3"},
        {"MATCH(2,D1:D4,0)", "N:2"},
        {"MATCH(4,A1:A3,2)", "E:#N/A"},
        {"MATCH(4,A1:A3,\"abc\")", "N:2"},
        {"MATCH(4,A1:B2,1)", "E:#VALUE!"},
        {"MATCH(4,7)", "E:#VALUE!"},
        {"MATCH(\"b*\",E1:G1,0)", "N:2"},
        {"MATCH(\"blueberry\",E1:G1,1)", "N:2"},
        {"MATCH(\"BANANA\",E1:G1,0)", "N:2"},
        {"MATCH(1)", "E:#VALUE!"},
    };
    for (const LookupCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

TEST(LookupNatives, IndexChooseXlookup) {
    Sheet s;
    for (int r = 1; r <= 5; ++r) {
        // Each cell holds its own address in lower case, so a wrong row or column shows directly
        // in the failing answer.
        s.set("A" + std::to_string(r), "a" + std::to_string(r));
        s.set("B" + std::to_string(r), "b" + std::to_string(r));
    }
    // Extends row 1 to five columns. INDEX(A1:E1,3) counts across a single row and gives c1, while
    // a block such as A1:B5 with only one index is #REF!.
    s.set("C1", "c1").set("D1", "d1").set("E1", "e1");
    s.set("G1", "a").set("G2", "b").set("G3", "c").set("H1", "1").set("H2", "2").set("H3", "3");
    // CHOOSE cuts 2.9 down to 2, and CHOOSE(2,NA(),1/0) gives #DIV/0!, so the error in the value
    // not chosen does not show. In the XLOOKUP row with A5, "e1" is third in its range and the
    // third cell counted from A5 is empty, hence a blank instead of an error.
    const LookupCase cases[] = {
        {"INDEX(A1:A5,2)", "T:a2"},
        {"INDEX(A1:E1,3)", "T:c1"},
        {"INDEX(A1:B5,2)", "E:#REF!"},
        {"INDEX(A1:B5,2,2)", "T:b2"},
        {"INDEX(A1:B5,0,1)", "E:#REF!"},
        {"INDEX(A1:B5,6,1)", "E:#REF!"},
        {"INDEX(7,9)", "N:7"},
        {"INDEX(A1:A5,\"x\")", "E:#VALUE!"},
        {"INDEX(A1:A5,A1:A2)", "E:#VALUE!"},
        {"INDEX(A:A,3)", "T:a3"},
        {"INDEX(A1:A5)", "E:#VALUE!"},
        {"CHOOSE(2.9,\"a\",\"b\",\"c\")", "T:b"},
        {"CHOOSE(0,\"a\")", "E:#VALUE!"},
        {"CHOOSE(3,\"a\",\"b\")", "E:#VALUE!"},
        {"CHOOSE(1,A1:A2,\"b\")", "E:#VALUE!"},
        {"CHOOSE(2,NA(),1/0)", "E:#DIV/0!"},
        {"CHOOSE(1)", "E:#VALUE!"},
        {"XLOOKUP(\"b\",G1:G3,H1:H3)", "N:2"},
        {"XLOOKUP(\"z\",G1:G3,H1:H3,\"none\")", "T:none"},
        {"XLOOKUP(\"z\",G1:G3,H1:H3)", "E:#N/A"},
        {"XLOOKUP(\"z\",G1:G3,H1:H3,A1:A2)", "E:#N/A"},
        {"XLOOKUP(\"b\",G1:H3,H1:H3)", "E:#VALUE!"},
        {"XLOOKUP(\"b\",G1:G3,H1:H3,0,-1,-1)", "N:2"},
        {"XLOOKUP(\"c\",G1:G3,H1)", "N:3"},  // only the origin of the return array counts
        {"XLOOKUP(\"c1\",C1:E1,C1:E1)", "T:c1"},
        {"XLOOKUP(\"e1\",C1:E1,A5)", "Blank"},
        {"XLOOKUP(\"b\",\"b\",H1:H3)", "E:#VALUE!"},
        {"XLOOKUP(A1:A2,G1:G3,H1:H3)", "E:#VALUE!"},
        {"XLOOKUP(\"b\",G1:G3)", "E:#VALUE!"},
    };
    for (const LookupCase& c : cases) EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
}

TEST(LookupNatives, WholeColumnsHaveNoBlankStop) {
    Sheet s;
    // The 198 empty cells between A1 and A200 are the point: a scan that gave up after a run of
    // blanks would miss k200.
    s.set("A1", "k1").set("A200", "k200").set("B200", "found");
    EXPECT_EQ(s.show("XLOOKUP(\"k200\",A:A,B:B)"), "T:found");
    EXPECT_EQ(s.show("MATCH(\"k200\",A:A,0)"), "N:200");
    // A row count of 100 bounds the open column A:A, so row 200 falls outside and the same formula
    // now finds nothing. This has to follow the two checks above, which need row 200 in reach.
    s.snapshot.set_row_count(100);
    EXPECT_EQ(s.show("XLOOKUP(\"k200\",A:A,B:B)"), "E:#N/A");
}

}  // namespace

namespace {

// Exact lookups of numbers test the numbers' texts; the number shortcut must
// answer as the text comparison does.
TEST(LookupNatives, NumberCellsMatchAsTheirTexts) {
    // Values where comparing doubles and comparing texts could part: 0.1 + 0.2 is not the same
    // double as 0.3, -0.0 equals 0 as a double, and 12345678901234567 lies above 2^53, where odd
    // integers cannot be held exactly.
    const double numbers[] = {1, -1, 0, -0.0, 0.1 + 0.2, 0.3, 1e15, 1e15 + 2, 123456.789, 1.0 / 3.0,
                              2.5, 1e-20, 999999999999999, 12345678901234567.0, -7.25};
    // Several spellings share a value, such as "1" and "01", "2.5" and "2.50", or "1e15" and its
    // written-out form. A shortcut that merely parsed the key would treat these as equal, which a
    // text comparison need not do.
    const char* lookups[] = {"1", "-1", "0", "0.3", "1000000000000000", "123456.789", "0.333333333333333",
                             "2.5", "0", "-7.25", "1e15", "01", "-0", "abc", "2.50"};
    for (double x : numbers) {
        Sheet s;
        s.value("A1", vm::Value::number(x));
        // B1 takes its text from value_to_text on the very number in A1, so the two cells differ
        // in kind only.
        s.value("B1", vm::Value::text(vm::intern(vm::value_to_text(vm::Value::number(x)))));
        for (const char* l : lookups) {
            const std::string q = std::string("\"") + l + "\"";
            // Neither a hit nor a miss is prescribed. Both columns hold their cell in row 1, so
            // the answers must be the same position or the same error.
            EXPECT_EQ(s.show("MATCH(" + q + ",A1:A1,0)"), s.show("MATCH(" + q + ",B1:B1,0)")) << x << " / " << l;
        }
        for (double y : numbers) {
            // Passing the key through a cell makes it a real number, where the loop above passes
            // quoted text.
            s.value("C1", vm::Value::number(y));
            EXPECT_EQ(s.show("MATCH(C1,A1:A1,0)"), s.show("MATCH(C1,B1:B1,0)")) << x << " / " << y;
        }
    }
}

TEST(LookupNatives, KeyGreaterAndExactFlag) {
    // The last two arguments say that the second key is a number, and which. As texts "10" would
    // sort before "9", so only a numeric comparison makes it greater; " 9 " reads as 9 despite its
    // spaces and is equal, not greater.
    EXPECT_TRUE(vm::key_greater("10", "9", true, 9));
    EXPECT_FALSE(vm::key_greater(" 9 ", "9", true, 9));
    EXPECT_TRUE(vm::key_greater("x", "9", true, 9));  // text order: "x" after "9"
    // These two bytes are the UTF-8 form of a capital A with an acute accent. It is expected after
    // "b", so it is not ordered as a plain A.
    EXPECT_TRUE(vm::key_greater("\xC3\x81", "b", false, 0));
    EXPECT_FALSE(vm::key_greater("Apple", "apple", false, 0));
    // Stands before the table because building the table already interns texts.
    vm::reset_strings();
    // Hides the outer struct of the same name within this test. Exact search is asked for by
    // FALSE, the number 0 or the text FALSE with spaces around it; a blank and the text "0.0" do
    // not count, although both might be taken for zero.
    struct LookupCase {
        vm::Value v;
        bool exact;
    } cases[] = {
        {vm::Value::boolean(false), true},         {vm::Value::number(0), true},
        {vm::Value::text(vm::intern(" FALSE ")), true}, {vm::Value::boolean(true), false},
        {vm::Value::number(1), false},             {vm::Value::blank(), false},
        {vm::Value::text(vm::intern("no")), false}, {vm::Value::text(vm::intern("0.0")), false},
    };
    for (const LookupCase& c : cases) {
        vm::Stack st;
        st.push_value(c.v);
        // The 4 is the argument count, so the top of the stack is the flag. It must be taken off
        // whatever its value, as the empty stack confirms.
        EXPECT_EQ(vm::pop_exact_flag(st, 4), c.exact) << vmtest::describe(c.v);
        EXPECT_TRUE(st.empty());
    }
    vm::Stack st;
    st.push_value(vm::Value::boolean(false));
    // With three arguments no flag was given: the answer is approximate, and the value on top
    // belongs to another argument and must stay, even though it is FALSE.
    EXPECT_FALSE(vm::pop_exact_flag(st, 3));
    EXPECT_EQ(st.size(), 1u);
    // A range in the flag's place is no FALSE, so the search stays approximate.
    st.push(vm::Slot::range(vm::Rect{0, 0, 1, 1}));
    EXPECT_FALSE(vm::pop_exact_flag(st, 4));
}

}  // namespace

namespace {

TEST(LookupNatives, ExactSearchesReachPastTheStoredRows) {
    vmtest::Sheet s;
    // Column A ends at row 3, and a search for "" must go on to the blank A4: position 4 in
    // A1:A10, but #N/A in A1:A3, which stops short of it. B4 is filled so that XLOOKUP and VLOOKUP
    // can show that they landed on that row.
    s.set("A1", "1").set("A2", "2").set("A3", "3").set("B4", "four");
    EXPECT_EQ(s.show("MATCH(\"\",A1:A10,0)"), "N:4");
    EXPECT_EQ(s.show("MATCH(\"\",Z1:Z5,0)"), "N:1");
    EXPECT_EQ(s.show("XLOOKUP(\"\",A1:A10,B1:B10)"), "T:four");
    EXPECT_EQ(s.show("VLOOKUP(\"\",A2:B10,2,FALSE)"), "T:four");
    EXPECT_EQ(s.show("MATCH(\"\",A1:A3,0)"), "E:#N/A");
    EXPECT_EQ(s.show("MATCH(3,A2:A9,0)"), "N:2");
}

}  // namespace

namespace {

// XLOOKUP's match and search modes answer alike on the machine and on the
// general path: each formula runs natively, and again with a call that
// only the general path knows joined on (which leaves the text as it is).
TEST(LookupNatives, XlookupModesAnswerAsOnTheGeneralPath) {
    Sheet s;
    // Only odd keys, so that an even lookup value falls between two: 8 gives d7 with mode -1 and
    // d9 with mode 1.
    const int keys[] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19};
    for (int r = 0; r < 10; ++r) {
        s.set("C" + std::to_string(r + 1), std::to_string(keys[r]));
        s.set("D" + std::to_string(r + 1), "d" + std::to_string(keys[r]));
    }
    // Unsorted, with "banana" in rows 2 and 4, so the row returned reveals the direction of the
    // search.
    const char* fruit[] = {"apple", "banana", "cherry", "banana", "date"};
    for (int r = 0; r < 5; ++r) {
        s.set("B" + std::to_string(r + 1), fruit[r]);
        s.set("A" + std::to_string(r + 1), "row" + std::to_string(r + 1));
    }
    // The formulas on this column return from C1:C3, which holds 1, 3, 5: an answer of 3 means
    // position 2 (the key 20), and 1 means position 1 (the key 30).
    s.set("E1", "30").set("E2", "20").set("E3", "10");  // descending
    const LookupCase cases[] = {
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\",-1)", "T:d7"},   // next smaller
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\",1)", "T:d9"},    // next larger
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\")", "T:none"},    // exact only
        {"XLOOKUP(0,C1:C10,D1:D10,\"none\",-1)", "T:none"},
        {"XLOOKUP(20,C1:C10,D1:D10,\"none\",1)", "T:none"},
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\",5)", "T:none"},  // an unknown mode finds nothing
        {"XLOOKUP(\"banana\",B1:B5,A1:A5,\"none\",0,-1)", "T:row4"},  // last to first
        {"XLOOKUP(\"banana\",B1:B5,A1:A5,\"none\",0,1)", "T:row2"},
        {"XLOOKUP(\"ban*\",B1:B5,A1:A5,\"none\",2,-1)", "T:row4"},
        {"XLOOKUP(\"bz\",B1:B5,A1:A5,\"none\",-1,-1)", "T:row4"},  // texts: the last of the equal nearest
        {"XLOOKUP(13,C1:C10,D1:D10,\"none\",0,2)", "T:d13"},  // bisection, ascending
        {"XLOOKUP(14,C1:C10,D1:D10,\"none\",-1,2)", "T:d13"},
        {"XLOOKUP(14,C1:C10,D1:D10,\"none\",1,2)", "T:d15"},
        {"XLOOKUP(14,C1:C10,D1:D10,\"none\",0,2)", "T:none"},
        {"XLOOKUP(25,E1:E3,C1:C3,\"none\",-1,-2)", "N:3"},  // bisection, descending: 20
        {"XLOOKUP(25,E1:E3,C1:C3,\"none\",1,-2)", "N:1"},   // 30
        {"XLOOKUP(\"b*\",B1:B5,A1:A5,\"none\",2,2)", "E:#VALUE!"},  // no wildcards in an ordering
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\",0,3)", "E:#VALUE!"},    // unknown search mode
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\",-1,0)", "T:d7"},        // search mode 0 is 1
        {"XLOOKUP(8,C1:C10,D1:D10,\"none\",\"-1\",\"x\")", "T:d7"},
    };
    for (const LookupCase& c : cases) {
        EXPECT_EQ(s.show(c.formula), c.expected) << c.formula;
        // PROPER("") adds an empty text. The expected string stays the same, prefix included, so
        // rows marked N: or E: must still show as a number or an error after the join.
        EXPECT_EQ(s.show(std::string(c.formula) + "&PROPER(\"\")"), c.expected) << "general path: " << c.formula;
    }
}

}  // namespace
