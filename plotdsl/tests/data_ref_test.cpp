#include "plotdsl/model/data_ref.h"

#include <gtest/gtest.h>

#include <limits>

namespace plotdsl {
namespace {

struct RefCase {
    const char* text;
    std::optional<DataRef> expected;
};

DataRef cells(std::optional<std::string> sheet, std::uint64_t c0, std::uint64_t r0, std::uint64_t c1,
              std::uint64_t r1) {
    return DataRef{std::move(sheet), c0, r0, c1, r1};
}

DataRef columns(std::optional<std::string> sheet, std::uint64_t c0, std::uint64_t c1) {
    return DataRef{std::move(sheet), c0, std::nullopt, c1, std::nullopt};
}

TEST(ParseSheetRange, ReadsEveryReferenceForm) {
    const RefCase cases[] = {
        {"A2:A102", cells(std::nullopt, 0, 1, 0, 101)},
        {"Sheet1!A2:A102", cells("Sheet1", 0, 1, 0, 101)},
        {"Sheet1|B:B", columns("Sheet1", 1, 1)},
        {"'My data'!$A$1:$C$10", cells("My data", 0, 0, 2, 9)},
        {"!A1:B2", cells("", 0, 0, 1, 1)},
        {"aa1:ab3", cells(std::nullopt, 26, 0, 27, 2)},
        {"'S'xA1:B2", cells("S", 0, 0, 1, 1)},
        // The corners stay as written.
        {"C10:A1", cells(std::nullopt, 2, 9, 0, 0)},
        {"A+2:B02", cells(std::nullopt, 0, 1, 1, 1)},
        {"Sheet1!A:C", columns("Sheet1", 0, 2)},
        // A quote inside a quoted name is written \'.
        {"'O\\'Neil'!A1:B2", cells("O'Neil", 0, 0, 1, 1)},
        {"'a\\'b\\'c'!A:A", columns("a'b'c", 0, 0)},
        // A backslash before anything but a quote stays as it is.
        {"'a\\b'!A1:A2", cells("a\\b", 0, 0, 0, 1)},
        // Only the first "!" separates; the first ":" splits the corners.
        {"a!b!A1:A2", std::nullopt},
        {"A1", std::nullopt},
        {"A1:B", std::nullopt},
        {"A:B2", std::nullopt},
        {"A0:B2", std::nullopt},
        {"1:2", std::nullopt},
        {"", std::nullopt},
        {" A1:B2", std::nullopt},
        {"A1:B2 ", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"A1:B+", std::nullopt},
        {"'Sheet1!A1:B2", std::nullopt},
        {"'Sheet1'", std::nullopt},
        {"'Sheet1'!", std::nullopt},
        // The separator after a quoted name must be a single byte.
        {"'S'\xC3\xA9" "A1:B2", std::nullopt},
        {"A18446744073709551616:A1", std::nullopt},
        {"#ff0000", std::nullopt},
    };
    for (const RefCase& c : cases) {
        EXPECT_EQ(parse_sheet_range(c.text), c.expected) << c.text;
    }
}

TEST(ParseSheetRange, ColumnAndRowLimits) {
    // The largest row fits; one more overflows.
    auto last = parse_sheet_range("A18446744073709551615:A1");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->start_row, std::numeric_limits<std::uint64_t>::max() - 1);
    // Column letters overflowing 64 bits are no reference.
    EXPECT_FALSE(parse_sheet_range("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1:A1"));
    auto wide = parse_sheet_range("XFD1:XFD2");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->start_col, 16383u);
    EXPECT_TRUE(wide->start_row.has_value());
    EXPECT_TRUE(parse_sheet_range("B:B")->whole_columns());
}

}  // namespace
}  // namespace plotdsl
