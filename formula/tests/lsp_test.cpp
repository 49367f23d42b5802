/*
 * Checks the editor helpers that work on a formula while it is being typed: spans and colours of
 * its references, the call around the cursor, and whether a reference may be inserted there. The
 * helpers take text, and some a cursor, and must give an answer for unfinished input too.
 * Positions are byte offsets with exclusive ends, so a letter outside ASCII takes up more than
 * one.
 */
#include "formula/lsp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace formula::lsp {
namespace {

// A span holds start, end, the first row and column, the last row and column, and the colour slot.
// In SUM(A1, MAX(B1, C1), D1) both B1 and C1 get slot 1, because MAX is the second argument of the
// outer call, and D1 gets 2. Sheet2!A1 yields no span but uses up slot 0, so the B2 after it has
// slot 1. A text that does not tokenize has no spans.
TEST(ReferenceSpans, ColourSlotsFollowArgumentsOfTheOutermostCall) {
    struct Case {
        const char* text;
        std::vector<ReferenceSpan> want;
    } cases[] = {
        {"SUM(A1:B2, C3)", {{4, 9, 0, 0, 1, 1, 0}, {11, 13, 2, 2, 2, 2, 1}}},
        {"A1+B2", {{0, 2, 0, 0, 0, 0, 0}, {3, 5, 1, 1, 1, 1, 1}}},
        {"Sheet2!A1+B2", {{10, 12, 1, 1, 1, 1, 1}}},
        {"'unterminated", {}},
        {"B5:A1", {{0, 5, 0, 0, 4, 1, 0}}},
        {"SUM(A1, MAX(B1, C1), D1)", {{4, 6, 0, 0, 0, 0, 0}, {12, 14, 0, 1, 0, 1, 1}, {16, 18, 0, 2, 0, 2, 1},
                                      {21, 23, 0, 3, 0, 3, 2}}},
        {"SUM(A1+B1, C1)+D1", {{4, 6, 0, 0, 0, 0, 0}, {7, 9, 0, 1, 0, 1, 0}, {11, 13, 0, 2, 0, 2, 1},
                               {15, 17, 0, 3, 0, 3, 0}}},
        {"'My Data'(A1, B1)", {{10, 12, 0, 0, 0, 0, 0}, {14, 16, 0, 1, 0, 1, 1}}},
        {"(A1, B1)", {{1, 3, 0, 0, 0, 0, 0}, {5, 7, 0, 1, 0, 1, 1}}},
        {"SUM(Sheet2!A1:B2, C3)", {{18, 20, 2, 2, 2, 2, 1}}},
        {"$A$1:$B$2", {{0, 9, 0, 0, 1, 1, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(reference_spans(c.text), c.want) << c.text;
}

// A segment holds kind, colour slot, start and end, and the offsets count the leading "=". Blanks
// between tokens are Plain segments, and what follows the last token is the Tail, as bytes 3 to 5
// of "=1+  ". A sheet qualifier is cut off from its cell, so only A1 is a Reference in 'My
// Sheet'!A1. Text without "=" gives no segments.
TEST(ReferenceColors, CutsTheFormulaIntoSegments) {
    using K = HighlightKind;
    struct Case {
        const char* text;
        std::vector<HighlightSegment> want;
    } cases[] = {
        {"=SUM(A1:B2)+1",
         {{K::Equals, 0, 0, 1}, {K::Function, 0, 1, 4}, {K::Plain, 0, 4, 5}, {K::Reference, 0, 5, 10},
          {K::Plain, 0, 10, 11}, {K::Plain, 0, 11, 12}, {K::Literal, 0, 12, 13}}},
        {"=1+  ", {{K::Equals, 0, 0, 1}, {K::Literal, 0, 1, 2}, {K::Plain, 0, 2, 3}, {K::Tail, 0, 3, 5}}},
        {"=$", {{K::Equals, 0, 0, 1}, {K::Tail, 0, 1, 2}}},
        {"=   ", {{K::Equals, 0, 0, 1}}},
        {"=", {{K::Equals, 0, 0, 1}}},
        {"SUM(1)", {}},
        {"", {}},
        {"= A1 + B2",
         {{K::Equals, 0, 0, 1}, {K::Plain, 0, 1, 2}, {K::Reference, 0, 2, 4}, {K::Plain, 0, 4, 5},
          {K::Plain, 0, 5, 6}, {K::Plain, 0, 6, 7}, {K::Reference, 1, 7, 9}}},
        {"='My Sheet'!A1&\"x\"",
         {{K::Equals, 0, 0, 1}, {K::Literal, 0, 1, 11}, {K::Plain, 0, 11, 12}, {K::Reference, 0, 12, 14},
          {K::Plain, 0, 14, 15}, {K::Literal, 0, 15, 18}}},
        {"=x+LOG10", {{K::Equals, 0, 0, 1}, {K::Plain, 0, 1, 2}, {K::Plain, 0, 2, 3}, {K::Reference, 0, 3, 8}}},
        {"=\"open", {{K::Equals, 0, 0, 1}, {K::Literal, 0, 1, 6}}},
    };
    for (const auto& c : cases) EXPECT_EQ(reference_colors(c.text), c.want) << c.text;
}

// The wanted values are the start of the current argument, the end of the text, the call's name in
// capitals, the argument's index from 0 and the number of open calls. In "IF(A1>0, SUM(B1," the
// comma at byte 7 starts argument 1 at byte 8, and two calls are open. A call already closed, like
// MIN in the last row, no longer counts.
TEST(CallContextAt, NamesTheOutermostOpenCall) {
    struct Case {
        const char* text;
        std::size_t cursor;
        std::optional<CallContext> want;
    } cases[] = {
        {"IF(A1>0, SUM(B1,", 16, CallContext{8, 16, "IF", 1, 2}},
        {"SUM(1, 2", 8, CallContext{6, 8, "SUM", 1, 1}},
        {"sum(", 4, CallContext{4, 4, "SUM", 0, 1}},
        {"SUM(1)", 6, std::nullopt},
        {"SUM((1),", 8, std::nullopt},
        {"SUM(1, 2", 4, CallContext{4, 8, "SUM", 0, 1}},
        {"SUM(1, 2", 5, CallContext{6, 8, "SUM", 1, 1}},  // a token at the cursor counts
        {"SUM(1, 2", 6, CallContext{6, 8, "SUM", 1, 1}},
        {"SUM(1, 2", 2, std::nullopt},
        {"SUM(1, 2", 3, CallContext{4, 8, "SUM", 0, 1}},
        {"1+2", 3, std::nullopt},
        {"SUM($", 5, std::nullopt},
        {"MAX(A1, MIN(B1, C1), ", 21, CallContext{20, 21, "MAX", 2, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(call_context_at(c.text, c.cursor), c.want) << c.text << " @" << c.cursor;
}

// The answer depends on the last character before the cursor that is not white space. A cursor
// past the end counts as the end, so 99 in "=A1+" finds the "+". Without a leading "=", or with
// the cursor ahead of it, the answer is no.
TEST(AcceptsReferenceAt, AfterOperatorsAndOpeners) {
    struct Case {
        const char* text;
        std::size_t cursor;
        bool want;
    } cases[] = {
        {"=SUM(", 5, true},
        {"=A1", 3, false},
        {"=A1+  ", 6, true},
        {"=10%", 4, true},
        {"A1+", 3, false},
        {"=A1+", 0, false},
        {"", 0, false},
        {"=", 1, true},
        {"=A1+", 99, true},
        {"=SUM(1,", 7, true},
        {"=SUM(1;", 7, true},
        {"=SUM(1; ", 8, true},
        {"=1<", 3, true},
        {"=1>=", 4, true},
        {"=2^", 3, true},
        {"=A1&", 4, true},
        {"=A1+B1)", 7, false},
        {"=A1+\xc2\xa0", 6, true},     // no-break space is white space
        {"=A1+\xe3\x80\x80", 7, true}, // ideographic space too
        {"=\"\xc3\xa9", 3, false},
        {"=\"\xc3\xa9", 2, false},  // inside é: moved back to its start, then '"'
        {"=(\xc3\xa9", 3, true},    // inside é: moved back, then '('
    };
    for (const auto& c : cases) EXPECT_EQ(accepts_reference_at(c.text, c.cursor), c.want) << c.text << " @" << c.cursor;
}

}  // namespace
}  // namespace formula::lsp
