// Opening a project file's bytes as a workbook, and finding the sheets'
// data parts by position.
#include "projectdef/xlsx/read_package.h"

#include <gtest/gtest.h>

#include "platform/xlsx/workbook.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

// The position is a decimal that has to fit in 64 unsigned bits. One plus sign and leading zeros
// are accepted, so sheet_002 is position 2, while 18446744073709551616, one past the largest
// value, gives nullopt instead of wrapping to 0. Prefix and suffix must match to the letter and
// fill the whole name, so other capitals, a space or a trailing .bak are refused.
TEST(ReadPackage, DataPartNamesGiveSheetPositions) {
    struct Case {
        std::string_view name;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"data/sheet_0.parquet", 0},
        {"data/sheet_+1.parquet", 1},
        {"data/sheet_002.parquet", 2},
        {"data/sheet_18446744073709551615.parquet", UINT64_MAX},
        {"data/sheet_18446744073709551616.parquet", std::nullopt},
        {"data/sheet_-1.parquet", std::nullopt},
        {"data/sheet_.parquet", std::nullopt},
        {"data/sheet_+.parquet", std::nullopt},
        {"data/sheet_++1.parquet", std::nullopt},
        {"data/sheet_1.parquet.bak", std::nullopt},
        {"data/sheet_1 .parquet", std::nullopt},
        {"Data/sheet_1.parquet", std::nullopt},
        {"data/sheet_1.PARQUET", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sheet_data_index(c.name), c.want) << c.name;
}

TEST(ReadPackage, DataPartsAreCollectedByPositionAndBounded) {
    xlsx::ZipWriter zip;
    auto add = [&](const char* name, std::string data) {
        ASSERT_TRUE(zip.add(name, std::move(data), xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    };
    add("data/sheet_1.parquet", "first");
    add("data/sheet_0.parquet", "zero");
    // sheet_1 and sheet_01 are distinct names to the archive, so both can be added, yet both parse
    // to position 1. The later entry wins, which makes the order of these calls part of the test.
    add("data/sheet_01.parquet", "second");  // replaces the earlier part of position 1
    // Deflate packs 5000 equal letters into far fewer than 1000 bytes, so the absence of position
    // 2 from the result shows that the limit counts unpacked bytes.
    add("data/sheet_2.parquet", std::string(5000, 'x'));
    add("data/sheet_x.parquet", "skipped");
    auto bytes = zip.finish();
    ASSERT_TRUE(bytes);
    auto archive = xlsx::ZipReader::open(*bytes);
    ASSERT_TRUE(archive);
    auto parts = read_sheet_data_parts(**archive, 1000);
    EXPECT_EQ(parts, (std::map<std::uint64_t, std::string>{{0, "zero"}, {1, "second"}}));
}

TEST(ReadPackage, OnlyZipArchivesOpenAsWorkbooks) {
    EXPECT_EQ(open_workbook("").message(), "Cannot open workbook: Cannot detect file format");
    EXPECT_EQ(open_workbook("name,value\n1,2\n").message(), "Cannot open workbook: Cannot detect file format");
    std::string legacy("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    legacy += std::string(600, '\0');
    // A compound-file signature with nothing readable behind it.
    auto damaged = open_workbook(legacy);
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(damaged.message().starts_with("Cannot open workbook: ")) << damaged.message();
    // A message other than the detection one shows that the signature was recognised and that the
    // failure came from reading what follows it.
    EXPECT_NE(damaged.message(), "Cannot open workbook: Cannot detect file format");
    // The space after \x04 ends the escape; without it the hex digit a would be read into the same
    // character.
    auto broken = open_workbook("PK\x03\x04 and then nothing");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.message().starts_with("Cannot open workbook: read_workbook: ")) << broken.message();

    ProjectSheet sheet;
    sheet.rows = {{"1"}};
    auto book = open_workbook(testing::write_ok(testing::one_sheet_project(sheet)));
    ASSERT_TRUE(book) << book.message();
    ASSERT_EQ((*book)->sheets().size(), 1u);
    EXPECT_EQ((*book)->sheets()[0].name, "Data");
}

TEST(ReadPackage, TheDateSystemFollowsTheWorkbookAttribute) {
    struct Case {
        std::string_view attr;
        bool want;
    } cases[] = {
        {"date1904=\"1\"", true}, {"date1904=\"true\"", true}, {"date1904='1'", true},
        {"date1904=\"0\"", false}, {"date1904=\"false\"", false}, {"", false},
    };
    for (const Case& c : cases) {
        // A single part is enough to open a workbook here, so the cases differ in the attribute
        // alone. An absent attribute counts as false, and either quote style is read.
        xlsx::ZipWriter zip;
        ASSERT_TRUE(zip.add("xl/workbook.xml", "<workbook><workbookPr " + std::string(c.attr) + "/></workbook>",
                            xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
        auto bytes = zip.finish();
        ASSERT_TRUE(bytes);
        auto book = open_workbook(*bytes);
        ASSERT_TRUE(book) << book.message();
        EXPECT_EQ((*book)->date1904(), c.want) << c.attr;
    }
}

}  // namespace
}  // namespace projectdef
