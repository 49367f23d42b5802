// The package post-pass: the workbook's entries, then the project's own parts.
#include "projectdef/xlsx/package_parts.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/xlsx/zip_archive.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

std::string zip_of(std::vector<std::pair<std::string, std::string>> entries) {
    xlsx::ZipWriter w;
    for (auto& [name, data] : entries) EXPECT_TRUE(w.add(name, data, xlsx::ZipMethod::Deflate, {}));
    return *w.finish();
}

TEST(PackageParts, EntryOrderAndCustomParts) {
    Project p = testing::one_sheet_project();
    p.sheets.resize(3);
    p.sheets[0].parquet_data = "PAR1zero";
    p.sheets[2].parquet_data = "PAR1two";
    p.tabs = {TabMeta{"Second", TabMetaKind::SheetTab, 2, false, ""}, TabMeta{"M", TabMetaKind::MacrosTab, 0, false, ""},
              TabMeta{"First", TabMetaKind::SheetTab, 0, false, ""}, TabMeta{"Middle", TabMetaKind::SheetTab, 1, false, ""}};
    p.macros_js = " ";
    p.resources = {ResourceRecord{"chart.png", "images", 3, "image/png", std::make_shared<const std::string>("png")},
                   ResourceRecord{"notes.txt", "", 2, "text/plain", std::make_shared<const std::string>("hi")}};
    std::string pkg = write_ok(p);
    EXPECT_EQ(entry_names(pkg),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                        "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml", "xl/styles.xml",
                                        "xl/sharedStrings.xml", "customXml/metadata.json", "customXml/macros.js",
                                        "customXml/resources/images/chart.png", "customXml/resources/notes.txt",
                                        "data/sheet_0.parquet", "data/sheet_1.parquet"}));
    // Numbered by worksheet position: sheet 2 is the first worksheet.
    EXPECT_EQ(part(pkg, "data/sheet_0.parquet"), "PAR1two");
    EXPECT_EQ(part(pkg, "data/sheet_1.parquet"), "PAR1zero");
    EXPECT_EQ(part(pkg, "customXml/macros.js"), " ");
    EXPECT_EQ(part(pkg, "customXml/resources/images/chart.png"), "png");

    p.macros_js = "";
    EXPECT_FALSE(part(write_ok(p), "customXml/macros.js"));
    p.macros_js.reset();
    EXPECT_FALSE(part(write_ok(p), "customXml/macros.js"));
}

TEST(PackageParts, StaleCustomEntriesAreDroppedAndFailuresNamed) {
    std::string workbook = zip_of({{"xl/workbook.xml", "<workbook/>"},
                                   {"customXml/macros.js", "old()"},
                                   {"customXml/resources/old.png", "old"},
                                   {"customXml/metadata.json", "{}"},
                                   {"customXml/other.xml", "<kept/>"}});
    std::vector<ResourceRecord> none;
    auto out = write_package_parts(workbook, "{\"version\": 5}", "", {}, none);
    ASSERT_TRUE(out) << out.message();
    EXPECT_EQ(entry_names(*out),
              (std::vector<std::string>{"xl/workbook.xml", "customXml/other.xml", "customXml/metadata.json"}));
    EXPECT_EQ(part(*out, "customXml/metadata.json"), "{\"version\": 5}");

    auto bad = write_package_parts("not a zip", "{}", "", {}, none);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.message().rfind("Cannot re-open xlsx zip: ", 0), 0u) << bad.message();

    std::vector<ResourceRecord> twice = {ResourceRecord{"a.txt", "", 1, "text/plain", nullptr},
                                         ResourceRecord{"a.txt", "", 1, "text/plain", nullptr}};
    auto dup = write_package_parts(workbook, "{}", "", {}, twice);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.message().rfind("zip customXml/resources/a.txt error: ", 0), 0u) << dup.message();
}

TEST(PackageParts, EveryEntryIsDeflated) {
    ProjectSheet sheet;
    for (int r = 0; r < 2000; ++r) sheet.rows.push_back({"same text", "42"});
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    std::string xml = *part(pkg, "xl/worksheets/sheet1.xml");
    EXPECT_LT(pkg.size() * 4, xml.size());
}

}  // namespace
}  // namespace projectdef
