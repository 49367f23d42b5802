// The generated UUIDs and the text form, against vectors computed
// independently (Python's uuid module).
#include <gtest/gtest.h>

#include "platform/core/uuid.h"

namespace platform {
namespace {

// Version 5 ids depend only on namespace and name, so fixed vectors work, even for an empty name.
// The third group of each starts with the version digit 5.
TEST(Uuid, Version5MatchesIndependentVectors) {
    struct Case {
        const UuidBytes* name_space;
        const char* name;
        const char* id;
    } cases[] = {
        {&kUuidDnsNamespace, "python.org", "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
        {&kUuidUrlNamespace, "", "1b4db7eb-4057-5ddf-91e0-36dec72071f5"},
        {&kUuidOidNamespace, "00010203-0405-0607-0809-0a0b0c0d0e0f/plot/7", "a3b5111d-2291-5ade-b433-5006de8adfac"},
        {&kUuidOidNamespace, "Sheet 1", "5ce978cd-1f48-5369-be00-310c60feb0c6"},
        {&kUuidUrlNamespace, "Paper 1", "274e3734-3bb8-5415-a558-44cf99fff329"},
    };
    for (const Case& c : cases) EXPECT_EQ(uuid_text(uuid_v5(*c.name_space, c.name)), c.id) << c.name;
}

TEST(Uuid, RandomIdsAreVersion4AndDiffer) {
    const UuidBytes a = random_uuid_v4(), b = random_uuid_v4();
    EXPECT_NE(a, b);
    // The high half of byte 6 holds the version, and the top two bits of byte 8 hold the variant,
    // binary 10, hence 0x80 under the mask 0xC0.
    EXPECT_EQ(a[6] >> 4, 4);
    EXPECT_EQ(a[8] & 0xC0, 0x80);
}

TEST(Uuid, TextReadsBack) {
    UuidBytes id{};
    // Multiples of 17 run from 0x00 over 0x11 to 15 * 17 = 0xff, so each byte is distinct and a
    // misplaced one shows in the text.
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(i * 17);
    const std::string text = uuid_text(id);
    EXPECT_EQ(text, "00112233-4455-6677-8899-aabbccddeeff");
    auto back = parse_uuid_text(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, id);
}

}  // namespace
}  // namespace platform
