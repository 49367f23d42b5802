/*
 * Checks both conversions, first byte offsets against a table of expected positions, then the way
 * back by round trip and by positions that no character starts at.
 */
#include "lsp-util/position.h"

#include <gtest/gtest.h>

#include <string>

namespace lsp_util {
namespace {

// Some literals are split, as in "\x80" "b", because a hex escape would otherwise take the
// following letter as another digit.
TEST(OffsetToPosition, LinesAndUtf16Units) {
    struct Case {
        const char* name;
        std::string text;
        // In bytes, and free to lie past the end or inside a character.
        std::size_t offset;
        Position want;
    } cases[] = {
        {"start", "abc", 0, {0, 0}},
        {"empty text", "", 5, {0, 0}},
        {"past the end clamps", "ab\ncd", 99, {1, 2}},
        {"second line", "ab\ncd", 4, {1, 1}},
        {"just after the line feed", "ab\ncd", 3, {1, 0}},
        {"before the line feed", "ab\ncd", 2, {0, 2}},
        {"two-byte character", "\xc3\xa9x", 2, {0, 1}},
        {"inside a two-byte character", "\xc3\xa9x", 1, {0, 0}},
        {"three-byte character", "\xe2\x82\xac" "a", 3, {0, 1}},
        {"inside a three-byte character", "\xe2\x82\xac" "a", 2, {0, 0}},
        {"astral character is two units", "\xf0\x9f\x98\x80", 4, {0, 2}},
        {"inside an astral character", "\xf0\x9f\x98\x80" "b", 3, {0, 0}},
        {"after an astral character", "\xf0\x9f\x98\x80" "b", 5, {0, 3}},
        {"carriage return is a character", "ab\r\ncd", 3, {0, 3}},
        {"carriage return before line feed", "ab\r\ncd", 5, {1, 1}},
        {"many lines", "a\nb\nc\nd", 6, {3, 0}},
        {"stray continuation byte counts once", "a\x80" "b", 3, {0, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offset_to_position(c.text, c.offset), c.want) << c.name;
    }
}

TEST(PositionToOffset, InvertsOffsetToPosition) {
    const std::string text = "ab\n\xc3\xa9x\n\xf0\x9f\x98\x80y";
    // Character starts and the text's end only: 4 lies inside the two-byte character and 8 to 10
    // inside the four-byte one, so they would come back as 3 and 7.
    for (std::size_t offset : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 11u, 12u}) {
        EXPECT_EQ(position_to_offset(text, offset_to_position(text, offset)), offset) << offset;
    }
    EXPECT_EQ(position_to_offset(text, {0, 99}), 2u);   // past the line's end
    EXPECT_EQ(position_to_offset(text, {9, 0}), text.size());
    // The character is two units wide and only one is asked for, so the walk stops before it.
    EXPECT_EQ(position_to_offset(text, {2, 1}), 7u);    // inside the pair
    EXPECT_EQ(position_to_offset("", {0, 0}), 0u);
}

}  // namespace

}  // namespace lsp_util
