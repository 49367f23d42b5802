/*
 * Checks the parsing of A1 cell and range text against tables of inputs, where a case without a
 * result must be refused. A cell comes back as zero-based row and column, a range as its first row
 * and column followed by its row and column counts.
 */
#include "javascript/a1.h"

#include <gtest/gtest.h>

#include <optional>

namespace javascript {
namespace {

// AA10 gives row 10 - 1 = 9 and column 1 * 26 + 1 - 1 = 26.
TEST(ParseA1, CellReferences) {
    struct Case {
        const char* text;
        std::optional<CellRef> want;
    };
    // The largest row or column number accepted is 2^64 - 1, stored one lower; one more is refused
    // rather than wrapped.
    const Case cases[] = {
        {"A1", CellRef{0, 0}},
        {"b3", CellRef{2, 1}},
        {"  AA10\t", CellRef{9, 26}},
        {"\u3000Z1\u00A0", CellRef{0, 25}},  // Unicode white space is trimmed too
        {"A007", CellRef{6, 0}},
        {"XFD1048576", CellRef{1048575, 16383}},
        {"A18446744073709551615", CellRef{18446744073709551614ull, 0}},
        {"A18446744073709551616", std::nullopt},  // the row overflows
        {"GKGWBYLWRXTLPO1", CellRef{0, 18446744073709551614ull}},
        {"GKGWBYLWRXTLPP1", std::nullopt},  // the column overflows
        {"A0", std::nullopt},
        {"1A", std::nullopt},
        {"AB", std::nullopt},
        {"A1B", std::nullopt},
        {"$A$1", std::nullopt},
        {"A-1", std::nullopt},
        {"A+1", std::nullopt},
        {"Sheet1!A1", std::nullopt},
        {"A1:B2", std::nullopt},
        {"A 1", std::nullopt},
        {"\u00C41", std::nullopt},  // a non-ASCII letter
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_a1(c.text), c.want) << c.text;
}

TEST(ParseA1, RangesInEitherOrder) {
    struct Case {
        const char* text;
        std::optional<RangeRef> want;
    };
    // The corners are sorted on each axis: C1:A5 starts at row 0, column 0 and spans 5 rows and 3
    // columns.
    const Case cases[] = {
        {"A1:C5", RangeRef{0, 0, 5, 3}},
        {"C5:A1", RangeRef{0, 0, 5, 3}},
        {"C1:A5", RangeRef{0, 0, 5, 3}},
        {" b2 : b2 ", RangeRef{1, 1, 1, 1}},
        {"A1:A18446744073709551615", RangeRef{0, 0, 18446744073709551615ull, 1}},
        {"A1", std::nullopt},
        {"A1:", std::nullopt},
        {":A1", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A:A", std::nullopt},
        {"Sheet1!A1:B2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_a1_range(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace javascript
