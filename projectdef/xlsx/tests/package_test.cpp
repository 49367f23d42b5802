// The package post-pass: the workbook's entries, then the project's own parts.
#include "projectdef/xlsx/package_parts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "platform/xlsx/xml_pull.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// Builds a small package with the entries in the order given. The helper returns a value, so it
// can't use the fatal ASSERT macros: a refused entry is recorded as a failure and the loop goes
// on.
std::string zip_of(std::vector<std::pair<std::string, std::string>> entries) {
    xlsx::ZipWriter w;
    for (auto& [name, data] : entries) EXPECT_TRUE(w.add(name, data, xlsx::ZipMethod::Deflate, {}));
    return *w.finish();
}

TEST(PackageParts, EntryOrderAndCustomParts) {
    Project p = testing::one_sheet_project();
    // Sheets 0 and 2 get parquet data and sheet 1 gets none, so the data parts can't simply be
    // numbered by sheet index.
    p.sheets.resize(3);
    p.sheets[0].parquet_data = "PAR1zero";
    p.sheets[2].parquet_data = "PAR1two";
    // Tab order differs from sheet order on purpose. Sheet 2 becomes the first worksheet, the
    // macros tab takes no worksheet number, sheet 0 becomes the second worksheet and sheet 1 the
    // third.
    p.tabs = {TabMeta{"Second", TabMetaKind::SheetTab, 2, false, ""}, TabMeta{"M", TabMetaKind::MacrosTab, 0, false, ""},
              TabMeta{"First", TabMetaKind::SheetTab, 0, false, ""}, TabMeta{"Middle", TabMetaKind::SheetTab, 1, false, ""}};
    // A single space is enough text for a macros part; the empty string tried further down is not.
    p.macros_js = " ";
    // A folder becomes a path segment under customXml/resources, and an empty folder puts the file
    // directly there with no double slash.
    p.resources = {ResourceRecord{"chart.png", "images", 3, "image/png", std::make_shared<const std::string>("png")},
                   ResourceRecord{"notes.txt", "", 2, "text/plain", std::make_shared<const std::string>("hi")}};
    std::string pkg = write_ok(p);
    // The whole list is compared, so the order counts too: the workbook's own entries first, then
    // metadata, macros, resources and data. Three worksheets but two data parts, because sheet 1
    // has no parquet data.
    EXPECT_EQ(entry_names(pkg),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                        "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                                        "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml", "xl/styles.xml",
                                        "xl/sharedStrings.xml", "customXml/metadata.json", "customXml/macros.js",
                                        "customXml/resources/images/chart.png", "customXml/resources/notes.txt",
                                        "data/sheet_0.parquet", "data/sheet_1.parquet"}));
    // Numbered by worksheet position: sheet 2 is the first worksheet.
    EXPECT_EQ(part(pkg, "data/sheet_0.parquet"), "PAR1two");
    // Sheet 0 belongs to the third tab, but the macros tab before it isn't counted, so its data
    // takes number 1.
    EXPECT_EQ(part(pkg, "data/sheet_1.parquet"), "PAR1zero");
    EXPECT_EQ(part(pkg, "customXml/macros.js"), " ");
    EXPECT_EQ(part(pkg, "customXml/resources/images/chart.png"), "png");

    // An empty macro text and an absent one give the same package: no macros.js entry at all,
    // rather than an empty one.
    p.macros_js = "";
    EXPECT_FALSE(part(write_ok(p), "customXml/macros.js"));
    p.macros_js.reset();
    EXPECT_FALSE(part(write_ok(p), "customXml/macros.js"));
}

TEST(PackageParts, StaleCustomEntriesAreDroppedAndFailuresNamed) {
    // The input already holds macros, a resource and metadata from an earlier save, plus a
    // customXml entry that is not one of the project's own parts.
    std::string workbook = zip_of({{"xl/workbook.xml", "<workbook/>"},
                                   {"customXml/macros.js", "old()"},
                                   {"customXml/resources/old.png", "old"},
                                   {"customXml/metadata.json", "{}"},
                                   {"customXml/other.xml", "<kept/>"}});
    std::vector<ResourceRecord> none;
    auto out = write_package_parts(workbook, "{\"version\": 5}", "", {}, none);
    ASSERT_TRUE(out) << out.message();
    // The old macros and resource are gone although nothing replaces them, other.xml stays, and
    // the new metadata comes after the kept entries instead of in the old one's place.
    EXPECT_EQ(entry_names(*out),
              (std::vector<std::string>{"xl/workbook.xml", "customXml/other.xml", "customXml/metadata.json"}));
    EXPECT_EQ(part(*out, "customXml/metadata.json"), "{\"version\": 5}");

    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. The rest of the message is left open because it carries the detail of the failure.
    auto bad = write_package_parts("not a zip", "{}", "", {}, none);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.message().rfind("Cannot re-open xlsx zip: ", 0), 0u) << bad.message();

    // Both records have the same name and no folder, so both map to customXml/resources/a.txt. The
    // call has to fail with that entry's name in the message, not drop one of them.
    std::vector<ResourceRecord> twice = {ResourceRecord{"a.txt", "", 1, "text/plain", nullptr},
                                         ResourceRecord{"a.txt", "", 1, "text/plain", nullptr}};
    auto dup = write_package_parts(workbook, "{}", "", {}, twice);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.message().rfind("zip customXml/resources/a.txt error: ", 0), 0u) << dup.message();
}

// Every part of a saved project has a content type, as a package must:
// another program takes a part without one for damage and offers to
// repair the file. The resources, whatever their names, are typed by their
// extension or by their own part name, and open again as they were.
TEST(PackageParts, EveryPartOfASavedWorkbookHasAContentType) {
    Project p = testing::every_setting_project();
    // Resource records hold their bytes through a shared pointer to a constant string, so the
    // literals are wrapped here.
    auto bytes = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
    // The names cover the awkward cases: an upper-case extension, one extension with two declared
    // types, no extension, spaces, non-ASCII letters, a trailing dot, and the vml and rels
    // extensions that the workbook's own parts use as well. The declared types include empty and
    // malformed ones.
    p.resources = {
        ResourceRecord{"chart.png", "images", 3, "image/png", bytes("png")},
        ResourceRecord{"Totals.CSV", "", 3, "text/csv", bytes("a,b")},
        ResourceRecord{"more.csv", "in", 3, "text/plain", bytes("c,d")},
        ResourceRecord{"LICENSE", "", 3, "", bytes("MIT")},
        ResourceRecord{"my notes.txt", "docs two", 2, "text/plain; charset=utf-8", bytes("hi")},
        ResourceRecord{"naïve", "", 2, "not a type", bytes("nv")},
        ResourceRecord{"shape.vml", "", 2, "text/xml", bytes("<v/>")},
        ResourceRecord{"links.rels", "", 2, "", bytes("<r/>")},
        ResourceRecord{"table.json", "", 2, "application/json", bytes("{}")},
        ResourceRecord{"trailing.", "", 1, "", bytes("t")},
    };
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("vx-types-" + std::to_string(::getpid()) + ".xlsx");
    ASSERT_TRUE(project_save(p, path, std::nullopt, std::nullopt));
    std::string pkg;
    {
        // The inner scope closes the stream before the file is opened again and removed. Binary
        // mode keeps the zip bytes unchanged on every platform.
        std::ifstream in(path, std::ios::binary);
        pkg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The content types part as the package's readers see it: defaults by
    // lower-case extension, overrides by part name.
    std::map<std::string, std::string> defaults, overrides;
    const auto types = part(pkg, "[Content_Types].xml");
    ASSERT_TRUE(types);
    xlsx::XmlPull pull(*types);
    for (auto e = pull.next(); e != xlsx::XmlPull::Event::Eof; e = pull.next()) {
        // A parse error ends the test here, so the loop never goes on reading after one.
        ASSERT_NE(e, xlsx::XmlPull::Event::Error) << pull.error();
        if (e != xlsx::XmlPull::Event::Start) continue;
        // A missing attribute becomes an empty type, which the check over all entries below then
        // reports as no content type.
        const std::string type = pull.attr("ContentType").value_or("");
        if (pull.local_name() == "Default") {
            std::string ext = pull.attr("Extension").value_or("");
            // Lower-casing before the insert makes CSV and csv the same key, so a package with a
            // default for both spellings fails as a duplicate.
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(defaults.emplace(ext, type).second) << "two defaults for " << ext;
        } else if (pull.local_name() == "Override") {
            EXPECT_TRUE(overrides.emplace(pull.attr("PartName").value_or(""), type).second);
        }
    }
    // Finds an entry's type as a package reader does: an override for the exact part name first,
    // then the default for its extension, else an empty string. Part names start with a slash and
    // are percent-encoded, so "docs two/my notes.txt" is looked up with
    // "docs%20two/my%20notes.txt" at its end.
    const auto type_of = [&](const std::string& entry) -> std::string {
        std::string encoded = "/";
        // The byte must be unsigned: with a signed char the test for 0x80 and above would never
        // hold, and the shift could give a negative index into the hex digits.
        for (unsigned char c : entry) {
            if (c == ' ' || c >= 0x80) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                encoded += '%';
                // High half first, then low half. A space is 0x20 and gives %20; the two UTF-8
                // bytes of ï, 0xC3 and 0xAF, give %C3%AF.
                encoded += kHex[c >> 4];
                encoded += kHex[c & 15];
            } else {
                encoded += static_cast<char>(c);
            }
        }
        if (auto it = overrides.find(encoded); it != overrides.end()) return it->second;
        const std::size_t dot = entry.rfind('.');
        const std::size_t slash = entry.rfind('/');
        // A dot before the last slash belongs to a folder name and is no extension. In
        // "_rels/.rels" the dot at 6 follows the slash at 5, so the extension is rels.
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
        std::string ext = entry.substr(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto it = defaults.find(ext);
        return it == defaults.end() ? "" : it->second;
    };
    for (const std::string& entry : entry_names(pkg)) {
        // The content types part describes the others and has no type of its own.
        if (entry == "[Content_Types].xml") continue;
        EXPECT_NE(type_of(entry), "") << entry << " has no content type";
    }
    // more.csv is declared text/plain but gets text/csv, since an extension has one default and
    // Totals.CSV shares it. Empty types, "not a type" and the one with a charset parameter become
    // application/octet-stream. shape.vml and vmlDrawing1.vml have one extension and two types, so
    // at least one of them needs an override.
    const std::map<std::string, std::string> expected = {
        {"customXml/resources/images/chart.png", "image/png"},
        {"customXml/resources/Totals.CSV", "text/csv"},
        {"customXml/resources/in/more.csv", "text/csv"},
        {"customXml/resources/LICENSE", "application/octet-stream"},
        {"customXml/resources/docs two/my notes.txt", "application/octet-stream"},
        {"customXml/resources/naïve", "application/octet-stream"},
        {"customXml/resources/shape.vml", "text/xml"},
        {"customXml/resources/links.rels", "application/octet-stream"},
        {"customXml/resources/table.json", "application/json"},
        {"customXml/resources/trailing.", "application/octet-stream"},
        {"xl/drawings/vmlDrawing1.vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"},
        {"xl/_rels/workbook.xml.rels", "application/vnd.openxmlformats-package.relationships+xml"},
    };
    for (const auto& [entry, type] : expected) EXPECT_EQ(type_of(entry), type) << entry;

    // The file opens again with every resource's bytes.
    auto opened = project_open(path.string(), std::nullopt);
    // Removed before the checks, so a failed assertion leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(opened) << opened.message();
    // Fatal, because the loop indexes the opened list by the size of the original. Comparing index
    // by index also requires the order to survive.
    ASSERT_EQ(opened->resources.size(), p.resources.size());
    for (std::size_t i = 0; i < p.resources.size(); ++i) {
        EXPECT_EQ(opened->resources[i].name, p.resources[i].name);
        ASSERT_TRUE(opened->resources[i].bytes);
        EXPECT_EQ(*opened->resources[i].bytes, *p.resources[i].bytes);
    }
}

TEST(PackageParts, EveryEntryIsDeflated) {
    ProjectSheet sheet;
    // Two thousand equal rows make XML that compresses very well, which leaves a wide margin for
    // the bound below.
    for (int r = 0; r < 2000; ++r) sheet.rows.push_back({"same text", "42"});
    std::string pkg = write_ok(testing::one_sheet_project(sheet));
    std::string xml = *part(pkg, "xl/worksheets/sheet1.xml");
    // The whole package has to be under a quarter of one sheet's XML. If that sheet were stored
    // uncompressed, the package would be at least as large as the XML and the check would fail.
    EXPECT_LT(pkg.size() * 4, xml.size());
}

}  // namespace
}  // namespace projectdef
