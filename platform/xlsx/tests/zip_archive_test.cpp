/*
 * Writes archives in memory and reads them back to check names, order and contents. Copies between
 * archives come in two forms, one that unpacks and packs again and one that moves the compressed
 * bytes over unchanged; archive size is what tells them apart here.
 */
#include "platform/xlsx/zip_archive.h"

#include <gtest/gtest.h>

#include <string>

namespace xlsx {
namespace {

TEST(ZipArchive, WritesAndReadsEntriesInOrder) {
    ZipWriter writer;
    DosTime t = DosTime::from_utc(1'700'000'000);  // 2023-11-14 22:13:20 UTC
    // DOS dates pack the years since 1980, the month and the day into one 16-bit value.
    EXPECT_EQ(t.date, ((2023 - 1980) << 9) | (11 << 5) | 14);
    // Seconds are stored in steps of two, so 20 seconds appear as 10.
    EXPECT_EQ(t.time, (22 << 11) | (13 << 5) | 10);
    ASSERT_TRUE(writer.add("b.txt", std::string(100000, 'x'), ZipMethod::Deflate, t));
    ASSERT_TRUE(writer.add("a/c.bin", std::string("\0\1\2", 3), ZipMethod::Store, t));
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes) << bytes.message();
    // 100,000 equal bytes shrink far below this bound, so a larger archive means the entry was
    // stored without compression.
    EXPECT_LT(bytes->size(), 2000u);  // deflated

    auto reader = ZipReader::open(*bytes);
    ASSERT_TRUE(reader) << reader.message();
    ASSERT_EQ((*reader)->entry_count(), 2u);
    EXPECT_EQ(*(*reader)->entry_name(0), "b.txt");
    EXPECT_EQ(*(*reader)->entry_name(1), "a/c.bin");
    EXPECT_EQ(*(*reader)->read(0), std::string(100000, 'x'));
    EXPECT_EQ(*(*reader)->read(1), std::string("\0\1\2", 3));
    EXPECT_EQ((*reader)->find("a/c.bin"), 1);
    EXPECT_EQ((*reader)->find("missing"), -1);

    // Copies are decompressed and compressed again.
    ZipWriter copy;
    ASSERT_TRUE(copy.add_copy("again.txt", **reader, 0, ZipMethod::Store, t));
    auto copied = copy.finish();
    ASSERT_TRUE(copied);
    // The source entry is deflated and the copy asks for Store, so the copy has to exceed the full
    // 100,000 bytes. Moving the packed bytes over would keep it small.
    EXPECT_GT(copied->size(), 100000u);
    auto again = ZipReader::open(*copied);
    ASSERT_TRUE(again);
    EXPECT_EQ(*(*again)->read(0), std::string(100000, 'x'));
}

// A packed copy keeps the bytes as they lie, deflated or stored, and reads
// back as the entry; the archive it makes is no bigger than the entry was.
TEST(ZipArchive, PackedCopiesKeepTheirCompressedBytes) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "<row r=\"" + std::to_string(i) + "\"/>";
    ZipWriter writer;
    ASSERT_TRUE(writer.add("sheet.xml", text, ZipMethod::Deflate, {}));
    ASSERT_TRUE(writer.add("raw.bin", std::string("\0\1\2", 3), ZipMethod::Store, {}));
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes) << bytes.message();
    auto reader = ZipReader::open(*bytes);
    ASSERT_TRUE(reader) << reader.message();

    // Entry 0 is deflated and entry 1 stored. The deflated copy must be smaller than the two-entry
    // archive it came from, and the stored one holds three bytes, so 200 leaves room for the
    // archive's own headers.
    for (std::size_t i = 0; i < 2; ++i) {
        ZipWriter copy;
        ASSERT_TRUE(copy.add_packed_copy("o", **reader, i, {}));
        auto copied = copy.finish();
        ASSERT_TRUE(copied) << copied.message();
        EXPECT_LT(copied->size(), i == 0 ? bytes->size() : 200u) << i;
        auto again = ZipReader::open(*copied);
        ASSERT_TRUE(again) << again.message();
        EXPECT_EQ(*(*again)->entry_name(0), "o");
        EXPECT_EQ(*(*again)->read(0), *(*reader)->read(i)) << i;
    }
}

// A second entry of the same name is refused even though its contents differ, and bytes that are
// no archive fail on open.
TEST(ZipArchive, RefusesDuplicatesAndNonZipBytes) {
    ZipWriter writer;
    ASSERT_TRUE(writer.add("x", "1", ZipMethod::Deflate, {}));
    auto dup = writer.add("x", "2", ZipMethod::Deflate, {});
    EXPECT_FALSE(dup);
    EXPECT_FALSE(ZipReader::open("definitely not a zip archive"));
    // Times before 1980 are clamped to 1 January 1980: year offset 0, month 1, day 1.
    EXPECT_EQ(DosTime::from_utc(0).date, (1 << 5) | 1);  // 1970 predates DOS time
}

}  // namespace
}  // namespace xlsx
