/*
 * Writes compound files in memory, reads them back, and checks which names and damaged files are
 * refused. Damaged files are made by patching a well-formed one at header offsets or inside its
 * FAT. Those patches depend on the writer's layout, in which the FAT comes last, so a change of
 * layout there needs a change here.
 */
#include "platform/ole2/cfb.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace platform::ole2 {
namespace {

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    // The i >> 7 term keeps the bytes from repeating every 256, so a misplaced sector shows up:
    // bytes 0 and 4096 differ by 32. The seed tells streams apart.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
    return s;
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

TEST(Cfb, StreamsOfEverySizeReadBack) {
    // Mini-stream sizes, the cut-off on both sides, and several sectors.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 12288, 100001};
    std::vector<StreamSpec> streams;
    for (std::size_t i = 0; i < std::size(sizes); ++i)
        streams.push_back({"Stream" + std::to_string(i), pattern(sizes[i], static_cast<unsigned>(i))});
    auto file = write_cfb(streams);
    ASSERT_TRUE(file) << file.message();
    EXPECT_TRUE(has_cfb_signature(*file));
    EXPECT_EQ(file->size() % 4096, 0u);
    EXPECT_EQ((*file)[26], 4);  // version 4

    auto reader = CfbReader::open(*file);
    ASSERT_TRUE(reader) << reader.message();
    EXPECT_EQ(reader->root_streams().size(), std::size(sizes));
    // The small sizes take 69 mini sectors, or 4416 bytes, so the mini stream spans two regular
    // sectors. The 4095-byte stream starts at mini sector 5 and crosses from one to the other.
    for (const StreamSpec& s : streams) {
        auto bytes = reader->read_stream(s.name);
        ASSERT_TRUE(bytes) << s.name << ": " << bytes.message();
        EXPECT_EQ(*bytes, s.bytes) << s.name;
    }
    // Names compare without regard to ASCII case; unknown names fail.
    EXPECT_TRUE(reader->has_stream("STREAM3"));
    EXPECT_FALSE(reader->has_stream("Stream99"));
    EXPECT_FALSE(reader->read_stream("Stream99"));
}

TEST(Cfb, TheTwoStreamsOfAProtectedWorkbook) {
    // 900 bytes go to the mini stream in 15 mini sectors, while 4120 bytes pass the cut-off and
    // take two regular sectors.
    auto file = write_cfb({{"EncryptionInfo", pattern(900, 1)}, {"EncryptedPackage", pattern(8 + 4112, 2)}});
    ASSERT_TRUE(file);
    auto reader = CfbReader::open(*file);
    ASSERT_TRUE(reader);
    // The names come back sorted, not in the order they were written.
    EXPECT_EQ(reader->root_streams(), (std::vector<std::string>{"EncryptedPackage", "EncryptionInfo"}));
    EXPECT_EQ(*reader->read_stream("EncryptionInfo"), pattern(900, 1));
    EXPECT_EQ(*reader->read_stream("EncryptedPackage"), pattern(8 + 4112, 2));
}

TEST(Cfb, WriterRefusesBadNames) {
    EXPECT_FALSE(write_cfb({{"", "x"}}));
    // One letter over the limit of 31.
    EXPECT_FALSE(write_cfb({{std::string(32, 'a'), "x"}}));
    EXPECT_FALSE(write_cfb({{"a/b", "x"}}));
    // The names differ only in case, which counts as the same name.
    auto twice = write_cfb({{"Data", "x"}, {"DATA", "y"}});
    ASSERT_FALSE(twice);
    EXPECT_TRUE(twice.message().starts_with("write_cfb: "));
}

TEST(Cfb, ReaderRefusesBrokenFiles) {
    // The layout is A in sectors 0 and 1, the mini stream in 2, the mini FAT in 3, the directory
    // in 4 and the FAT in 5.
    const std::string good = *write_cfb({{"A", pattern(5000, 3)}, {"B", pattern(10, 4)}});
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"too short", good.substr(0, 511)});
    std::string sig = good;
    sig[0] = 'X';
    cases.push_back({"signature", sig});
    std::string order = good;
    order[28] = 0;
    cases.push_back({"byte order", order});
    std::string version = good;
    // Sector shift 12 is valid only with version 4, so the pair is refused.
    version[26] = 5;
    cases.push_back({"version", version});
    std::string dir = good;
    put32(dir, 48, 0xFFFFFF00u);  // the directory points past the file
    cases.push_back({"directory", dir});
    std::string fat = good;
    put32(fat, 76, 5000);  // the FAT sector lies past the file
    cases.push_back({"fat", fat});
    std::string fat_count = good;
    // Far more FAT sectors than the file has sectors, so it fails before any id is read.
    put32(fat_count, 44, 0x7FFFFFFF);
    cases.push_back({"fat count", fat_count});
    for (const Case& c : cases) {
        auto r = CfbReader::open(c.bytes);
        EXPECT_FALSE(r) << c.what;
    }

    // A directory chain that loops on itself ends in an error, not a hang.
    std::string looped = good;
    // One byte is enough, as the directory is in sector 4.
    const std::uint32_t dir_sector = static_cast<unsigned char>(looped[48]);
    const std::size_t fat_at = looped.size() - 4096;  // the FAT is the last sector
    // Entry 4 now names itself, so the second visit to the sector is the error.
    put32(looped, fat_at + 4 * dir_sector, dir_sector);
    EXPECT_FALSE(CfbReader::open(looped));
}

TEST(CfbReader, StreamChainThatLoopsIsRefused) {
    // Three sectors of one stream; the second points back to the first, so
    // a read of the stream's size would repeat them as new content.
    auto file = write_cfb({{"Workbook", std::string(3 * 4096, 'x')}});
    ASSERT_TRUE(file);
    std::string looped = *file;
    const std::size_t fat_at = looped.size() - 4096;
    bool patched = false;
    // Looks for two links in a row, i to i + 1 to i + 2. Only the stream is long enough to have
    // them, so this finds sectors 0, 1 and 2 and points 1 back to 0.
    for (std::uint32_t i = 0; i + 2 < 1024 && !patched; ++i) {
        auto at = [&](std::uint32_t n) {
            std::uint32_t v = 0;
            std::memcpy(&v, looped.data() + fat_at + 4 * n, 4);
            return v;
        };
        if (at(i) == i + 1 && at(i + 1) == i + 2) {
            put32(looped, fat_at + 4 * (i + 1), i);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    auto cfb = CfbReader::open(looped);
    // Opening succeeds because it follows the directory's chain but no regular stream's; the loop
    // is met when the stream is read.
    ASSERT_TRUE(cfb);
    auto stream = cfb->read_stream("Workbook");
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.message(), "chain loops");
}

}  // namespace
}  // namespace platform::ole2
