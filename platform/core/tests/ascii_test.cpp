/*
 * Checks the decimal parser with a table on both sides of UINT64_MAX: overflow, signs, spaces,
 * exponents and the empty string must give nullopt, not a wrapped or partial number.
 */
#include <gtest/gtest.h>

#include <optional>

#include "platform/core/ascii.h"

namespace {

TEST(AsciiNumber, DigitsUpToTheLargestUnsigned) {
    const struct {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+1", std::nullopt},
        {"1 ", std::nullopt},
        {"1e3", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // an Arabic-Indic digit is not an ASCII one
    };
    // Streaming the text names the failing row.
    for (const auto& c : cases) EXPECT_EQ(platform::parse_ascii_u64(c.text), c.value) << c.text;
}

}  // namespace
