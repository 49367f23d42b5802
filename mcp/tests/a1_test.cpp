/*
 * Pins down how A1-notation text turns into zero-based column numbers, cell positions and ranges.
 * Column letters are the base: the cell cases expect the same numbering and the same seven-letter
 * limit, and the range cases build on cells, whole columns and whole rows. Each test walks a table
 * of input text and expected optional, where an empty optional means the text must be rejected.
 * The text is streamed into a failure, so a broken row names itself and the remaining rows still
 * run.
 */
#include "mcp/a1.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using mcp::a1::CellPos;
using mcp::a1::CellRange;
using mcp::a1::kOpenEnd;

// Letters count in base 26 without a zero digit, less one: ZZ is 26*26 + 26 - 1 = 701, so AAA
// follows at 702. Case is ignored, blanks are not trimmed here, and eight letters are refused.
TEST(A1, ColumnLetters) {
    struct Case {
        std::string text;
        // Zero-based column, or empty when the text is not purely column letters.
        std::optional<uint64_t> col;
    } cases[] = {
        {"A", 0},           {"Z", 25},        {"AA", 26},          {"AZ", 51},    {"BA", 52},
        {"ZZ", 701},        {"AAA", 702},     {"XFD", 16383},      {"xfd", 16383}, {"ZZZZZZZ", 8353082581ULL},
        {"AAAAAAAA", {}},   {"", {}},         {" A", {}},          {"A ", {}},    {"A1", {}},
        {"$A", {}},         {"A!", {}},       {"\xc3\xa9", {}},    // é stays a letter outside ASCII
        {"\xc3\x9f", 512},  // ß upper-cases to SS
    };
    for (const Case& c : cases) EXPECT_EQ(mcp::a1::col_from_letters(c.text), c.col) << c.text;
}

// CellPos holds row, then column, both zero-based, so B3 is {2, 1}. Unlike bare column letters, a
// cell may have blanks around it. The row must fit 64 bits before one is subtracted:
// 18446744073709551615 is accepted and the next number is not.
TEST(A1, CellReferences) {
    struct Case {
        std::string text;
        std::optional<CellPos> pos;
    } cases[] = {
        {"a1", CellPos{0, 0}},
        {" A1 ", CellPos{0, 0}},
        {"B3", CellPos{2, 1}},
        {"A007", CellPos{6, 0}},
        {"\xc3\x9f" "1", CellPos{0, 512}},  // "ß1" reads as SS1
        {"\xe2\x80\x83" "C2\xe3\x80\x80", CellPos{1, 2}},  // Unicode blanks trimmed
        {"ZZZZZZZ1", CellPos{0, 8353082581ULL}},
        {"A18446744073709551615", CellPos{18446744073709551614ULL, 0}},
        {"A18446744073709551616", {}},
        {"A0", {}},
        {"1", {}},
        {"A", {}},
        {"$A$1", {}},
        {"A1B", {}},
        {"R1C1", {}},
        {"Sheet1!A1", {}},
        {"AAAAAAAA1", {}},
        {"A+1", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(mcp::a1::parse_cell(c.text), c.pos) << c.text;
}

// CellRange holds first row, first column, last row, last column, all inclusive. Corners are
// sorted, so B5:A1 gives {0, 0, 4, 1}. Whole columns leave the last row at kOpenEnd and whole rows
// the last column. Blanks around the colon are accepted between cells but not between bare columns
// or rows, and the two sides must be of the same form.
TEST(A1, Ranges) {
    struct Case {
        std::string text;
        std::optional<CellRange> range;
    } cases[] = {
        {"C7", CellRange{6, 2, 6, 2}},
        {"B5:A1", CellRange{0, 0, 4, 1}},
        {"A1 : B2", CellRange{0, 0, 1, 1}},
        {"a1:b2", CellRange{0, 0, 1, 1}},
        {"A:C", CellRange{0, 0, kOpenEnd, 2}},
        {"c:a", CellRange{0, 0, kOpenEnd, 2}},
        {"3:1", CellRange{0, 0, 2, kOpenEnd}},
        {"2:2", CellRange{1, 0, 1, kOpenEnd}},
        {" A:B ", CellRange{0, 0, kOpenEnd, 1}},
        {"A : C", {}},
        {"1 : 3", {}},
        {"0:5", {}},
        {"5:0", {}},
        {"A:B5", {}},
        {"A1:5", {}},
        {":A1", {}},
        {"A1:", {}},
        {":", {}},
        {"A1:B2:C3", {}},
        {"AAAAAAAA:B", {}},
        {"1:18446744073709551616", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(mcp::a1::parse_range(c.text), c.range) << c.text;
}

}  // namespace
