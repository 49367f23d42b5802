// The logical and information family on the general path: the lazy
// choices of IF, IFS, SWITCH and IFERROR (an error as the test is a
// failure, a chosen error an answer), the truth of texts in AND, OR and
// XOR, and the IS functions.
#include "family_fixture.h"

#include <gtest/gtest.h>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;

TEST(LogicalFamily, ChoicesAndTruth) {
    Book book;
    book.set("A1", "=NA()").set("A2", "FALSE").set("A3", "=\"\"");
    const Case cases[] = {
        {"IF(FALSE, 1, 2)", "Ok:2"},
        {"IF(\"false \", 1, 2)", "Ok:1"},  // not trimmed
        {"IF(\"\", 1, 2)", "Ok:2"},
        {"IF(0, 1)", "Ok:"},
        {"IF(3 > 2, \"y\", \"n\")", "Ok:y"},
        {"IF(1/0, 1, 2)", "Err:#DIV/0!"},  // the test's error is the failure
        {"IF(1, 1/0, 2)", "Err:#DIV/0!"},  // a chosen error stays the failure
        {"IF(1)", "Err:#ARG!"},
        {"IFS(0, 1, 1, 2)", "Ok:2"},
        {"IFS(0, 1)", "Ok:"},
        {"IFS(0, 1, 1)", "Ok:"},  // a trailing test without a value
        {"IFS(NA(), 1)", "Err:#N/A"},
        {"IFS(1)", "Err:#ARG!"},
        {"SWITCH(\" Apple\", \"apple\", \"yes\", \"no\")", "Ok:yes"},
        {"SWITCH(3, \"3.0\", \"three\")", "Ok:three"},
        {"SWITCH(5, 1, 2)", "Ok:"},
        {"SWITCH(5, 1, 2, 9)", "Ok:9"},
        {"SWITCH(1/0, 1, 2)", "Err:#DIV/0!"},
        {"SWITCH(1, 2)", "Err:#ARG!"},
        {"AND()", "Ok:1"},
        {"OR()", "Ok:0"},
        {"XOR()", "Ok:0"},
        {"AND(1, \"\")", "Ok:1"},  // the empty text is not collected
        {"AND(1, 0)", "Ok:0"},
        {"AND(A2)", "Ok:0"},
        {"OR(NA())", "Ok:0"},  // an erroneous expression is skipped
        {"OR(A1)", "Ok:1"},    // an error text read from a cell is true
        {"AND(A1, 1)", "Ok:1"},
        {"XOR(1, 1, 1)", "Ok:1"},
        {"XOR(1, 1)", "Ok:0"},
        {"NOT(0)", "Ok:1"},
        {"NOT(\"x\")", "Ok:0"},
        {"NOT()", "Err:#ARG!"},
        {"IFERROR(1/0, \"e\")", "Ok:e"},
        {"IFERROR(5, 1/0)", "Ok:5"},
        {"IFERROR(1)", "Err:#ARG!"},
        {"NA()", "Err:#N/A"},
        {"EXACT(\"a\", \"A\")", "Ok:0"},
        {"EXACT(\"a \", \"a\")", "Ok:0"},
        {"EXACT(\"a\", \"a\")", "Ok:1"},
        {"VALUE(\"TRUE\")", "Ok:1"},
        {"VALUE(\" 5 \")", "Ok:5"},
        {"VALUE(\"x\")", "Err:#VALUE!"},
        {"VALUE()", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(LogicalFamily, InformationFunctions) {
    Book book;
    book.set("A3", "=\"\"").set("B1", "x", "Other");
    const Case cases[] = {
        {"ISNUMBER(\"TRUE\")", "Ok:1"},
        {"ISNUMBER(\" 5 \")", "Ok:1"},
        {"ISNUMBER(\"x\")", "Ok:0"},
        {"ISTEXT(\"TRUE\")", "Ok:1"},
        {"ISTEXT(\" 12 \")", "Ok:0"},
        {"ISTEXT(\"\")", "Ok:0"},
        {"ISTEXT()", "Err:#ARG!"},
        {"ISBLANK(A9)", "Ok:1"},
        {"ISBLANK(A3)", "Ok:0"},  // a formula giving "" is no blank cell
        {"ISBLANK(Other!B1)", "Ok:0"},
        {"ISBLANK(Other!B2)", "Ok:1"},
        {"ISBLANK(\"\")", "Ok:0"},
        {"ISBLANK()", "Ok:0"},
        {"ISERROR(1/0)", "Ok:1"},
        {"ISERROR(1)", "Ok:0"},
        {"ISEVEN(-4.7)", "Ok:1"},
        {"ISODD(-3)", "Ok:1"},
        {"ISODD(2)", "Ok:0"},
        {"ISODD(\"x\")", "Err:#VALUE!"},
        {"ISODD(1e300)", "Err:#NUM!"},
        {"ISEVEN(\"inf\")", "Err:#NUM!"},
    };
    expect_all(cases, book.context());
}

}  // namespace
