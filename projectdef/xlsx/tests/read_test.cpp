// Reading project files and workbooks back: the metadata document's
// fallbacks and warnings, the sheets' entries, the project-level keys and a
// workbook written by another program.
#include "projectdef/xlsx/read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/core/log.h"
#include "platform/xlsx/zip_archive.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/open.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/xlsx/read_cells.h"
#include "projectdef/xlsx/read_package.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using testing::one_sheet_project;
using testing::write_ok;

// Warnings written while it lives.
class LogCapture {
public:
    // The sink captures this object's address, so the capture must stay where it was built for as
    // long as the sink is set. A record arrives as a view and is copied into a string of its own
    // before it is kept.
    LogCapture() {
        platform::log::set_sink([this](std::string_view record) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(record);
        });
    }
    // Sets an empty sink instead of putting back an earlier one, so captures do not nest: when an
    // inner one ends, an outer one stops receiving records as well.
    ~LogCapture() { platform::log::set_sink({}); }
    // The messages, without the record's time, level and target.
    std::vector<std::string> messages() {
        // The sink takes the same lock, so a record written from another thread cannot move the
        // vector while it is walked here. The result is a copy that stays valid after the capture
        // has gone.
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const std::string& line : lines_) {
            // Keeps the records of the reader's own target and passes over the rest, so a test can
            // compare the whole list exactly even when other modules log during the read.
            auto at = line.find("projectdef::xlsx::read] ");
            if (at == std::string::npos) continue;
            // 24 is the length of the text searched for above, with its bracket and blank; the two
            // must change together or the messages start at the wrong character.
            std::string m = line.substr(at + 24);
            while (!m.empty() && m.back() == '\n') m.pop_back();
            out.push_back(m);
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The package with parts replaced (nullopt removes one) or added.
std::string with_parts(const std::string& package, const std::map<std::string, std::optional<std::string>>& parts) {
    auto from = xlsx::ZipReader::open(package);
    EXPECT_TRUE(from);
    xlsx::ZipWriter out;
    // A working copy of the wanted changes: a name is taken out once the package's own entry of
    // that name has been dealt with, so what remains after the loop are the names the package did
    // not have.
    std::map<std::string, std::optional<std::string>> pending = parts;
    for (std::size_t i = 0; i < (*from)->entry_count(); ++i) {
        std::string name = *(*from)->entry_name(i);
        auto it = pending.find(name);
        if (it == pending.end()) {
            // Unchanged entries keep their place in the package. The default DosTime keeps the
            // entry times independent of the clock.
            EXPECT_TRUE(out.add_copy(name, **from, i, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
            continue;
        }
        // A nullopt reaches neither call, so the entry is left out of the new package.
        if (it->second) {
            EXPECT_TRUE(out.add(name, *it->second, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
        }
        // Without this the loop below would add the replacement a second time under the same name.
        pending.erase(it);
    }
    // What is left here is new to the package and goes to its end. A nullopt for a name the
    // package never had changes nothing.
    for (auto& [name, data] : pending) {
        if (data) {
            EXPECT_TRUE(out.add(name, *data, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
        }
    }
    auto bytes = out.finish();
    EXPECT_TRUE(bytes);
    // The failed check above is already recorded; the empty string lets the caller run on without
    // reading a result that is not there.
    return bytes ? *bytes : std::string();
}

// Loads the fixture from the directory the build passes in as a macro. A missing file gives an
// empty stream, which the check reports here instead of as a puzzling read error later. Binary
// mode keeps the bytes free of line-end translation.
std::string foreign_workbook() {
    std::ifstream in(std::string(VANTORIX_PROJECTDEF_TEST_DATA) + "/foreign.xlsx", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_FALSE(bytes.str().empty());
    return bytes.str();
}

// Reads a package that is expected to open. On failure the message is put into the test output and
// an empty Project comes back, so callers must check sizes before they index. The default path
// matters: a project whose metadata gives no usable name is called "report" after it.
Project read_ok(const std::string& package, std::string_view path = "/home/u/report.xlsx") {
    auto project = xlsx_read(package, path);
    EXPECT_TRUE(project) << (project ? "" : project.message());
    return project ? std::move(*project) : Project{};
}

// A written project of one sheet "Data", four data rows under a header.
std::string own_package() {
    // The tests of sheet entries rely on this exact shape: two columns give two default widths,
    // and four data rows give the visible rows 0 to 3. With the header read as data the sheet has
    // five rows.
    ProjectSheet s;
    s.column_names = {"name", "value"};
    s.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}};
    return write_ok(one_sheet_project(s));
}

// Swaps the metadata the writer produced for the given text. The text is not checked, so a test
// can pass cut or malformed JSON; the worksheet and the other parts stay as written.
std::string with_metadata(const std::string& text) {
    return with_parts(own_package(), {{"customXml/metadata.json", text}});
}

// --- The package ------------------------------------------------------------

TEST(ReadPackageParts, AWorkbookOfAnotherProgramReadsWithDefaults) {
    // The bytes are loaded once and read twice below, so a difference between the two projects
    // comes from the reader and not from the input.
    const std::string bytes = foreign_workbook();
    LogCapture log;
    Project a = read_ok(bytes, "/home/u/Quarterly report.xlsx");
    // The missing metadata part is logged, yet it adds nothing to read_warnings;
    // ADamagedMetadataPartIsNamedNotHidden checks that other half with the same workbook.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"xlsx: failed to parse metadata, using defaults"});
    Project b = read_ok(bytes);
    EXPECT_NE(a.project_id, b.project_id);  // a new identity on every read
    EXPECT_EQ(a.project_id[6] >> 4, 4);     // version 4

    // With no metadata the name comes from the path given to the read: the file name without its
    // last extension, blanks included.
    EXPECT_EQ(a.name, "Quarterly report");
    EXPECT_FALSE(a.macros_js);
    EXPECT_TRUE(a.macros.empty());
    EXPECT_TRUE(a.connections.empty());
    // Facts the workbook part of our format would supply stay empty; no creation time is made up
    // in their place.
    EXPECT_EQ(a.created_at, "");
    EXPECT_FALSE(a.author);
    // These two stop the test on a mismatch, since the checks below index up to the fourth tab and
    // the third sheet.
    ASSERT_EQ(a.sheets.size(), 4u);
    ASSERT_EQ(a.tabs.size(), 4u);
    EXPECT_EQ(a.tabs[0], (TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""}));
    EXPECT_EQ(a.tabs[3], (TabMeta{"Hidden", TabMetaKind::SheetTab, 3, true, ""}));
    // Region stays; the built-in print titles do not.
    EXPECT_EQ(a.defined_names, (std::vector<DefinedName>{{"Region", "Data!$A$1:$B$4"}}));

    // Data in A1:C3 without metadata: no header, three rows of three texts.
    const ProjectSheet& data = a.sheets[0];
    EXPECT_EQ(data.column_names, (std::vector<std::string>{"A", "B", "C"}));
    // Cells come back as display texts whatever their type: the number as "12.5", a date in ISO
    // form and a time of day without a date.
    EXPECT_EQ(data.rows, (std::vector<std::vector<std::string>>{
                             {"name", "value", "when"}, {"north", "12.5", "2024-03-05"}, {"south", "7", "12:30:00"}}));
    // Without metadata the visible rows are listed one by one while the visible columns stay
    // empty. A metadata entry, even one without keys, fills both, as
    // AnEntryWithoutKeysGivesTheDefaults shows.
    EXPECT_EQ(data.visible_rows, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(data.visible_cols.empty());
    EXPECT_EQ(data.col_widths, (std::vector<float>{120.0f, 120.0f, 120.0f}));

    // Prefixes go, except inside a string; errors show as the workbook shows
    // them; serial 60 of the 1900 system is no date.
    const ProjectSheet& f = a.sheets[1];
    ASSERT_EQ(f.cell_edits.size(), 2u);
    // Row and column count from 0, so {0, 0} is A1. With no header the first worksheet row is data
    // row 0; under a header the same formula cell would have no data row to belong to.
    EXPECT_EQ(f.cell_edits[0], (CellEdit{0, 0, "=STDEV.S(Data!B2:B3)&\"_xlfn.kept\"", std::nullopt, std::nullopt}));
    EXPECT_EQ(f.cell_edits[1].value, "=LET(x,2,x*3)");
    EXPECT_EQ(f.rows[0][1], "#DIV/0!");
    EXPECT_EQ(f.rows[1][1], "60");
    EXPECT_EQ(f.rows[2][1], "true");

    // C5 alone without header: four empty rows, then two empty texts.
    const ProjectSheet& offset = a.sheets[2];
    ASSERT_EQ(offset.rows.size(), 5u);
    EXPECT_EQ(offset.rows[4], (std::vector<std::string>{"", "", "only"}));
    EXPECT_EQ(offset.column_names, (std::vector<std::string>{"A", "B", "C"}));
}

// Metadata finds its sheet by name, not by position: "Offset" is the third sheet and "Formulas"
// the second here. The empty entry of "Formulas" still turns the header on, since that is the
// default once an entry exists, so the formula in A1 is lost and A2 becomes row 0.
TEST(ReadPackageParts, MetadataAddedToAForeignWorkbookDrivesItsSheets) {
    // C5 under a header: three empty rows, row 5 names the columns. A
    // formula in the header row gives no formula cell.
    const std::string meta = R"({"sheets": {"Offset": {"header_row": true}, "Formulas": {}}})";
    Project p = read_ok(with_parts(foreign_workbook(), {{"customXml/metadata.json", meta}}));
    const ProjectSheet& offset = p.sheets[2];
    EXPECT_EQ(offset.column_names, (std::vector<std::string>{"", "", "only"}));
    EXPECT_EQ(offset.rows.size(), 3u);
    const ProjectSheet& f = p.sheets[1];
    EXPECT_EQ(f.column_names[0], "");  // the formula's empty result
    ASSERT_EQ(f.cell_edits.size(), 1u);
    EXPECT_EQ(f.cell_edits[0].row, 0u);  // A2, the first data row
    EXPECT_EQ(f.cell_edits[0].value, "=LET(x,2,x*3)");
    // The workbook's defined names stand in for absent ones.
    EXPECT_EQ(p.defined_names.size(), 1u);
}

// The macro source is a part of its own, but it is kept only when the metadata document parses.
// The same source is put into each case, so macros_kept shows the effect of the metadata alone. An
// array at the top is valid JSON and counts as parsed although it has no keys to offer. In the
// case with trailing text, the object fills columns 1 to 13, so the x stands at column 14.
TEST(ReadPackageParts, TheMetadataDocumentAndTheMacroSource) {
    const std::string js = "function run() {}\n";
    struct Case {
        const char* what;
        std::optional<std::string> metadata;
        bool macros_kept;
        std::vector<std::string> log;
    } cases[] = {
        {"an object", R"({"name": "P"})", true, {}},
        {"a line feed after the value", "{\"name\": \"P\"}\r\n\t ", true, {}},
        {"an array at the top", R"([{"name": "P"}])", true, {}},
        {"a character after the value", R"({"name": "P"}x)", false,
         {"xlsx: failed to parse metadata, using defaults: trailing characters at line 1 column 14"}},
        {"no UTF-8", std::string("{\"name\": \"\xff\"}"), false, {"xlsx: failed to parse metadata, using defaults"}},
        {"missing", std::nullopt, false, {"xlsx: failed to parse metadata, using defaults"}},
    };
    for (const Case& c : cases) {
        std::string bytes =
            with_parts(own_package(), {{"customXml/metadata.json", c.metadata}, {"customXml/macros.js", js}});
        // A capture for each case, started after the package is built, so a message of one case
        // cannot be counted in the next.
        LogCapture log;
        Project p = read_ok(bytes);
        EXPECT_EQ(log.messages(), c.log) << c.what;
        EXPECT_EQ(p.macros_js, c.macros_kept ? std::optional(js) : std::nullopt) << c.what;
    }
    // Macro source that is no UTF-8 is dropped.
    Project p = read_ok(with_parts(own_package(), {{"customXml/macros.js", std::string("x = '\xc3';")}}));
    // The byte 0xC3 opens a two-byte UTF-8 sequence, and the quote after it cannot continue one.
    // The writer's own metadata is still in this package, so the loss comes from the source text
    // and not from the metadata.
    EXPECT_FALSE(p.macros_js);
}

// Four spellings of one id are accepted (hyphenated, bare upper-case digits, in braces, as a urn)
// and all come out in the lower-case hyphenated form. A number, an id one digit short and one with
// underscores are not ids, and the project gets a new one.
TEST(ReadPackageParts, TheProjectIdIsAUuidTextOrNew) {
    struct Case {
        const char* id_json;
        std::optional<std::string> want;
    } cases[] = {
        {R"("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {R"("0F1E2D3C4B5A69788796A5B4C3D2E1F0")", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {R"("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}")", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {R"("urn:uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0")", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        {"5", std::nullopt},
        {R"("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f")", std::nullopt},
        {R"("0f1e2d3c_4b5a_6978_8796_a5b4c3d2e1f0")", std::nullopt},
    };
    for (const Case& c : cases) {
        // id_json carries its own quotes, so a case can also put a bare number in the id's place.
        std::string bytes = with_metadata(std::string(R"({"project_id": )") + c.id_json + "}");
        Project a = read_ok(bytes);
        if (c.want) {
            EXPECT_EQ(uuid_text(a.project_id), *c.want) << c.id_json;
        } else {
            // A new id cannot be predicted, so it is recognised by reading the same bytes twice: a
            // stored id would come back equal, a drawn one differs.
            Project b = read_ok(bytes);
            EXPECT_NE(a.project_id, b.project_id) << c.id_json;
        }
    }
}

// The text between "sheet_" and ".parquet" is read as a number, so "0", "+1" and "002" reach
// sheets 0, 1 and 2. "-1", an empty number and 9, which is past the last sheet, go nowhere. The
// ".bak" name would put "backup" over "one" if the ending were not checked.
TEST(ReadPackageParts, DataPartsGoToTheSheetAtTheirPosition) {
    Project three = one_sheet_project();
    // The two added sheets are default ones; the tabs below give each of the three a name and a
    // worksheet of its own.
    three.sheets.resize(3);
    three.tabs = {{"One", TabMetaKind::SheetTab, 0, false, ""},
                  {"Two", TabMetaKind::SheetTab, 1, false, ""},
                  {"Three", TabMetaKind::SheetTab, 2, false, ""}};
    std::string bytes = with_parts(write_ok(three), {{"data/sheet_0.parquet", "zero"},
                                                     {"data/sheet_+1.parquet", "one"},
                                                     {"data/sheet_002.parquet", "two"},
                                                     {"data/sheet_-1.parquet", "minus"},
                                                     {"data/sheet_.parquet", "none"},
                                                     {"data/sheet_1.parquet.bak", "backup"},
                                                     {"data/sheet_9.parquet", "nobody's"}});
    Project p = read_ok(bytes);
    ASSERT_EQ(p.sheets.size(), 3u);
    // The bytes are stored as they are: "zero" is no Parquet file, and the read succeeds all the
    // same.
    EXPECT_EQ(p.sheets[0].parquet_data, "zero");
    EXPECT_EQ(p.sheets[1].parquet_data, "one");
    EXPECT_EQ(p.sheets[2].parquet_data, "two");
}

// Patches the workbook part alone, so the worksheet holds the same serial in each case and a
// different date can come only from the attribute. Both XML quote styles and both spellings of a
// true value count; "0", "false" and no attribute mean 1900.
TEST(ReadPackageParts, TheDateSystemComesFromTheWorkbookPart) {
    ProjectSheet s;
    s.rows = {{"2024-03-05"}};
    std::string bytes = write_ok(one_sheet_project(s));
    std::string book = *testing::part(bytes, "xl/workbook.xml");
    ASSERT_NE(book.find("<workbookPr"), std::string::npos);
    struct Case {
        const char* attribute;
        bool date1904;
    } cases[] = {
        {"date1904=\"1\"", true},  {"date1904=\"true\"", true}, {"date1904='1'", true},
        {"date1904=\"0\"", false}, {"date1904=\"false\"", false}, {"", false},
    };
    const std::string serial_text = serial_to_cell_text(45356.0);  // 2024-03-05 in 1900
    for (const Case& c : cases) {
        std::string patched = book;
        // 11 is the length of "<workbookPr". The attribute goes in directly after the element's
        // name, and each case starts from the unpatched text so the attributes do not pile up.
        patched.replace(patched.find("<workbookPr"), 11, std::string("<workbookPr ") + c.attribute);
        Project p = read_ok(with_parts(bytes, {{"xl/workbook.xml", patched}}));
        ASSERT_EQ(p.sheets.size(), 1u);
        // The same serial, counted from 1904, lies four years and a day later.
        EXPECT_EQ(p.sheets[0].rows[0][0], c.date1904 ? "2028-03-06" : "2024-03-05") << c.attribute;
    }
    // Checks the number the cases rest on: 45356 converts to 2024-03-05 when no 1904 scope is in
    // force.
    EXPECT_EQ(serial_text, "2024-03-05");
}

// A date-time another program wrote a hair before midnight (a serial whose
// fraction rounds to a whole day) opens as the next day's midnight, not as
// midnight of the day that is ending: 45351.99999999 is 29 February 2024
// 23:59:59.999, which is 1 March 00:00:00 to the second.
TEST(ReadPackageParts, ADateTimeJustBeforeMidnightOpensOnTheNextDay) {
    ProjectSheet s;
    // Three equal cells, so the worksheet holds the same value element three times. The date-time
    // form makes the writer give them a date-time style, which the replaced serials then inherit.
    s.rows = {{"2024-02-29T12:00:00", "2024-02-29T12:00:00", "2024-02-29T12:00:00"}};
    std::string bytes = write_ok(one_sheet_project(s));
    std::string sheet = *testing::part(bytes, "xl/worksheets/sheet1.xml");
    const std::string written = "<v>45351.5</v>";
    // The second value lies 0.0000057 of a day, about 0.49 seconds, before midnight and rounds up
    // to the next day. The third lies 0.000006 of a day, about 0.52 seconds, before it and rounds
    // to 23:59:59. Together they pin the turning point at half a second.
    const char* serials[] = {"45351.99999999", "45351.9999943", "45351.999994"};
    for (const char* serial : serials) {
        // The search starts from the beginning each time. A cell already changed no longer
        // matches, so the first serial lands in the first cell, the second in the second and so
        // on.
        const std::size_t at = sheet.find(written);
        ASSERT_NE(at, std::string::npos) << sheet;
        sheet.replace(at, written.size(), std::string("<v>") + serial + "</v>");
    }
    Project p = read_ok(with_parts(bytes, {{"xl/worksheets/sheet1.xml", sheet}}));
    ASSERT_EQ(p.sheets.size(), 1u);
    ASSERT_EQ(p.sheets[0].rows[0].size(), 3u);
    EXPECT_EQ(p.sheets[0].rows[0][0], "2024-03-01T00:00:00");
    EXPECT_EQ(p.sheets[0].rows[0][1], "2024-03-01T00:00:00");
    EXPECT_EQ(p.sheets[0].rows[0][2], "2024-02-29T23:59:59");
}

// A package that does not open and a worksheet that does not read are the two failures shown here;
// damage to the metadata gives warnings instead, as later tests check.
TEST(ReadPackageParts, OnlyTwoFailuresEndARead) {
    // The caller's date system is set to 1904 before the failing reads. A read chooses its own
    // system from the workbook, and the reading_date1904 checks below show that it gives the
    // caller's back even when it ends early.
    DateSystemScope outer(true);
    {
        LogCapture log;
        // The .csv name does not help: the content is plain text, no zip archive, and the error
        // speaks of the format. The archive's own reason goes to the log instead.
        auto r = xlsx_read("name,value\n", "/tmp/x.csv");
        EXPECT_EQ(r.message(), "Cannot open workbook: Cannot detect file format");
        EXPECT_EQ(log.messages().size(), 1u);
        EXPECT_TRUE(log.messages()[0].starts_with("xlsx: failed to parse zip archive: ")) << log.messages()[0];
    }
    std::string legacy("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    legacy += std::string(512, '\0');
    EXPECT_TRUE(xlsx_read(legacy, "/tmp/old.xls").message().starts_with("Cannot open workbook: "));
    EXPECT_TRUE(reading_date1904());

    // A worksheet whose cells do not read.
    std::string bytes = own_package();
    std::string sheet = *testing::part(bytes, "xl/worksheets/sheet1.xml");
    auto at = sheet.find("<c r=\"A2\"");
    ASSERT_NE(at, std::string::npos);
    // Rows in cell references count from 1, so A0 names no cell. The text stays the same length
    // and the XML stays well formed, so the reference is what fails and not the parse.
    sheet.replace(at, 9, "<c r=\"A0\"");
    auto r = xlsx_read(with_parts(bytes, {{"xl/worksheets/sheet1.xml", sheet}}), "/tmp/x.vantor");
    // The error names the sheet as the user sees it, not the part's path.
    EXPECT_TRUE(r.message().starts_with("Cannot read sheet 'Data': ")) << r.message();
    EXPECT_TRUE(reading_date1904());
}

// A worksheet whose elements do not nest is an error, not a partial sheet.
TEST(ReadPackageParts, UnbalancedSheetXmlIsAnError) {
    const std::string bytes = own_package();
    const std::string sheet = *testing::part(bytes, "xl/worksheets/sheet1.xml");
    struct Case {
        const char* name;
        std::string xml;
    };
    // Both positions are checked before use, because substr and replace would throw or cut
    // elsewhere if the writer's XML lacked them.
    const auto closing = sheet.find("</sheetData>");
    ASSERT_NE(closing, std::string::npos);
    const auto row_end = sheet.find("</row>");
    ASSERT_NE(row_end, std::string::npos);
    // The first text ends with sheetData and worksheet still open after complete rows, so a reader
    // that stopped at the end of input would return a plausible sheet. In the second, "</row>",
    // six characters long, gives way to an end tag that matches no open element.
    const Case cases[] = {
        {"cut after the first rows", sheet.substr(0, closing)},
        {"a row closed as a cell", std::string(sheet).replace(row_end, 6, "</c>")},
    };
    for (const Case& c : cases) {
        auto r = xlsx_read(with_parts(bytes, {{"xl/worksheets/sheet1.xml", c.xml}}), "/tmp/x.vantor");
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(r.message().starts_with("Cannot read sheet 'Data': read_sheet: ")) << c.name << ": " << r.message();
        // The parser's own reason must still be in the message behind the sheet's name.
        EXPECT_NE(r.message().find("xml: "), std::string::npos) << r.message();
    }
}

// One budget for the whole package: many parts that each pass the per-part
// limit, many cells over several sheets, and many empty shared strings each
// end the read with the same message, nothing loaded.
TEST(ReadPackageParts, APackageThatExpandsPastItsBudgetIsRefusedWhole) {
    // Builds a budget for each call. The limits hold it by shared pointer, so a budget used for
    // two reads would count the first one's spending against the second.
    auto read_with = [](const std::string& bytes, std::uint64_t budget_bytes, std::uint64_t budget_cells) {
        xlsx::ReadLimits limits;
        limits.budget = std::make_shared<xlsx::ReadBudget>(budget_bytes, budget_cells);
        return xlsx_read(bytes, "/home/u/bomb.vantor", limits);
    };
    const std::string base = own_package();
    // The control: under the same byte limit and half the cell limit used below, the unpadded
    // package opens, so the refusals come from what each case adds.
    ASSERT_TRUE(read_with(base, 1u << 20, 1000)) << "the plain package fits";

    // Two parts of 600 KB each (a worksheet and its data part, mostly
    // blanks): each within the per-part limit, a few KB packed, past the
    // budget together.
    const std::string sheet = *testing::part(base, "xl/worksheets/sheet1.xml");
    const auto data_at = sheet.find("<sheetData>");
    ASSERT_NE(data_at, std::string::npos);
    // Blanks between elements do not change the worksheet's meaning, so the padded part is still a
    // valid sheet. With the data part that makes 1,200,000 bytes against a budget of 1,048,576,
    // while either alone would fit.
    const std::string padded = std::string(sheet).insert(data_at, std::string(600'000, ' '));
    const std::string many_parts = with_parts(
        base, {{"xl/worksheets/sheet1.xml", padded}, {"data/sheet_0.parquet", std::string(600'000, '\0')}});
    // The packed package is small, so a check of the file's size would let it through; the budget
    // has to count the expanded bytes.
    ASSERT_LT(many_parts.size(), 100'000u);

    // A worksheet of 3,000 numbers.
    std::string cells = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // 1,000 rows of three cells make 3,000 cells against a limit of 2,000. The XML itself is
    // roughly 90 KB, far below the byte limit, so it is the number of cells that ends this read.
    for (int r = 1; r <= 1000; ++r) {
        cells += "<row r=\"" + std::to_string(r) + "\">";
        for (const char* col : {"A", "B", "C"}) cells += "<c r=\"" + std::string(col) + std::to_string(r) + "\"><v>1</v></c>";
        cells += "</row>";
    }
    cells += "</sheetData></worksheet>";
    const std::string many_cells = with_parts(base, {{"xl/worksheets/sheet1.xml", cells}});

    // 5,000 empty shared strings.
    std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // 5,000 items of 16 characters are 80 KB of XML, also far below the byte limit. The strings
    // are empty, so they have to be charged by their number for the read to be refused.
    for (int i = 0; i < 5000; ++i) strings += "<si><t></t></si>";
    strings += "</sst>";
    const std::string many_strings = with_parts(base, {{"xl/sharedStrings.xml", strings}});

    // The message gives the byte limit in units of 2^30: 2^20 / 2^30 is 1/1024, printed as
    // 0.000977. The text is the same when cells or strings were the cause, and it names the file
    // without its folder.
    const std::string want = "Cannot open workbook: bomb.vantor expands past 0.000977 GB";
    struct Case {
        const char* name;
        const std::string* bytes;
    } cases[] = {{"parts", &many_parts}, {"cells", &many_cells}, {"shared strings", &many_strings}};
    for (const Case& c : cases) {
        auto r = read_with(*c.bytes, 1u << 20, 2000);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.message(), want) << c.name;
    }
    // The defaults follow the machine's memory.
    const xlsx::ReadBudget machine = xlsx::ReadBudget::for_this_machine();
    // The exact default depends on the machine that runs the test, so just its bounds are checked:
    // at least 512 MiB and at most 32 GiB.
    EXPECT_GE(machine.byte_limit(), std::uint64_t{512} << 20);
    EXPECT_LE(machine.byte_limit(), std::uint64_t{32} << 30);
    EXPECT_EQ(machine.cell_limit(), machine.byte_limit() / xlsx::ReadBudget::kBytesPerCell);
    // Settings: unset cells follow the bytes, unset bytes are the machine's.
    const xlsx::ReadBudget set_bytes = xlsx::ReadBudget::from_settings(std::uint64_t{1} << 30, std::nullopt);
    EXPECT_EQ(set_bytes.byte_limit(), std::uint64_t{1} << 30);
    // With the bytes set to 1 GiB, the cell limit is derived from that setting and not from the
    // machine's own budget.
    EXPECT_EQ(set_bytes.cell_limit(), (std::uint64_t{1} << 30) / xlsx::ReadBudget::kBytesPerCell);
    const xlsx::ReadBudget set_cells = xlsx::ReadBudget::from_settings(std::nullopt, 1000);
    // Setting the cells alone leaves the byte limit where the machine's default puts it.
    EXPECT_EQ(set_cells.byte_limit(), machine.byte_limit());
    EXPECT_EQ(set_cells.cell_limit(), 1000u);
}

// A metadata part that is there but does not read is named as damage; a
// workbook without one is another program's and reads without a word.
TEST(ReadPackageParts, ADamagedMetadataPartIsNamedNotHidden) {
    // The cut document has an empty reason, which is found in any text, so that case rests on the
    // prefix naming the part and leaves the parser's wording open.
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    } cases[] = {
        {"not UTF-8", "{\"name\": \"x\xff\"}", "not UTF-8 text"},
        {"cut short", "{\"name\": \"x\", \"sheets\": {", ""},
    };
    for (const Case& c : cases) {
        Project p = read_ok(with_metadata(c.text), "/tmp/x.vantor");
        // The project still opens with its cells; the damage is told through this one warning.
        ASSERT_EQ(p.read_warnings.size(), 1u) << c.name;
        EXPECT_TRUE(p.read_warnings[0].starts_with("the project's metadata (customXml/metadata.json): ")) << p.read_warnings[0];
        EXPECT_NE(p.read_warnings[0].find(c.why), std::string::npos) << p.read_warnings[0];
    }
    EXPECT_TRUE(read_ok(own_package(), "/tmp/x.vantor").read_warnings.empty());
    EXPECT_TRUE(read_ok(foreign_workbook()).read_warnings.empty());
}

// One record of our metadata that does not read is dropped alone and named:
// the records beside it, the rest of its sheet and the other lists open.
TEST(ReadPackageParts, AnUnreadableRecordDropsOnlyItself) {
    ProjectSheet s;
    s.column_names = {"name", "value"};
    s.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}, {"g", "7"}, {"h", "8"}};
    // A merge is row, column, row span and column span. The second starts at row 7, a number that
    // can be searched for in the written metadata; eight data rows keep it inside the sheet.
    s.merges = {{0, 0, 1, 2}, {7, 0, 1, 2}};
    Project project = one_sheet_project(s);
    project.defined_names = {{"Rate", "0.05"}, {"Tax", "0.2"}};
    const std::string bytes = write_ok(project);
    std::string meta = *testing::part(bytes, "customXml/metadata.json");
    const auto merge = meta.find("\"row\": 7");
    ASSERT_NE(merge, std::string::npos) << meta;
    // The result is still valid JSON: the row has turned from a number into a text. The document
    // parses, and the failure belongs to this one record. Eight characters are replaced, the
    // length of the text searched for.
    meta.replace(merge, 8, "\"row\": \"7\"");
    const auto tax = meta.find("\"Tax\"");
    ASSERT_NE(tax, std::string::npos) << meta;
    // Puts a number where the defined name's text was, so the record fails for its kind. The five
    // characters include the quotes.
    meta.replace(tax, 5, "7");

    Project back = read_ok(with_parts(bytes, {{"customXml/metadata.json", meta}}), "/tmp/x.vantor");
    EXPECT_EQ(back.name, "Test");
    ASSERT_EQ(back.sheets.size(), 1u);
    EXPECT_EQ(back.sheets[0].rows.size(), 8u);
    EXPECT_EQ(back.sheets[0].merges, (std::vector<MergeRecord>{{0, 0, 1, 2}}));
    EXPECT_EQ(back.defined_names, (std::vector<DefinedName>{{"Rate", "0.05"}}));
    ASSERT_EQ(back.read_warnings.size(), 2u);
    // Records are numbered from 1, so the second name and the second merge are both "record 2".
    // The names are reported before the merges although the merge was damaged first: the warnings
    // follow the reader's order, project lists before sheets.
    EXPECT_TRUE(back.read_warnings[0].starts_with("record 2 of the project's defined names: ")) << back.read_warnings[0];
    EXPECT_TRUE(back.read_warnings[1].starts_with("record 2 of the merges of sheet 'Data': ")) << back.read_warnings[1];
}

// One link or validation of a sheet's workbook extras that does not read is
// dropped alone and named: the sheet keeps its other links and validations,
// its row heights, hidden columns, tab colour and autofilter.
TEST(ReadPackageParts, AnUnreadableLinkOrValidationDropsOnlyItself) {
    ProjectSheet s;
    s.column_names = {"name", "value", "note"};
    s.rows = {{"a", "1", "x"}, {"b", "2", "y"}, {"c", "3", "z"}};
    ExcelSheetExtras& x = s.excel;
    // Each kind of extra gets a value that differs from its default, so one lost along with the
    // damaged record would show in the comparisons below.
    x.row_heights = {{1, 30.0f}, {2, 12.5f}};
    x.hidden_cols = {2};
    x.tab_color = RgbaColor{1.0f, 0.0f, 0.5f, 1.0f};
    x.autofilter = CellRange{0, 0, 3, 1};
    // The two targets differ so that the search below can hit the second link alone; the tip on
    // one of them covers the optional text both ways.
    x.hyperlinks = {{0, 0, "https://example.com/first", std::nullopt}, {1, 0, "https://example.com/second", "tip"}};
    DataValidationRecord list;
    list.range = CellRange{1, 0, 3, 0};
    list.kind = "list";
    list.formula1 = "a,b,c";
    DataValidationRecord whole;
    // This validation gets an id of its own while the other keeps the default, so the comparison
    // also tells whether the right one survived.
    whole.id = 9;
    whole.range = CellRange{1, 1, 3, 1};
    whole.kind = "whole";
    whole.operator_ = "between";
    whole.formula1 = "0";
    whole.formula2 = "10";
    x.validations = {list, whole};
    const std::string bytes = write_ok(one_sheet_project(s));
    const std::string meta = *testing::part(bytes, "customXml/metadata.json");

    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* warning;
    };
    const Case cases[] = {
        {"a link without its target", "\"target\": \"https://example.com/second\"", "\"target\": 2",
         "record 2 of the links of sheet 'Data': "},
        {"a validation with a kind that is no text", "\"kind\": \"list\"", "\"kind\": 5",
         "record 1 of the validations of sheet 'Data': "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy of the metadata, so one record is broken at a time and
        // exactly one warning is due.
        std::string damaged = meta;
        const auto at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos) << meta;
        damaged.replace(at, std::string_view(c.from).size(), c.to);
        Project back = read_ok(with_parts(bytes, {{"customXml/metadata.json", damaged}}), "/tmp/x.vantor");
        ASSERT_EQ(back.sheets.size(), 1u);
        const ExcelSheetExtras& e = back.sheets[0].excel;
        EXPECT_EQ(e.row_heights, x.row_heights);
        EXPECT_EQ(e.hidden_cols, x.hidden_cols);
        EXPECT_EQ(e.tab_color, x.tab_color);
        EXPECT_EQ(e.autofilter, x.autofilter);
        // The case's warning also tells which list has lost a record: if links, the first link and
        // both validations stay; if validations, both links and the second validation stay.
        const bool link_dropped = std::string_view(c.warning).find("links") != std::string_view::npos;
        EXPECT_EQ(e.hyperlinks, link_dropped ? std::vector<HyperlinkRecord>{x.hyperlinks[0]} : x.hyperlinks);
        EXPECT_EQ(e.validations, link_dropped ? x.validations : std::vector<DataValidationRecord>{whole});
        ASSERT_EQ(back.read_warnings.size(), 1u);
        EXPECT_TRUE(back.read_warnings[0].starts_with(c.warning)) << back.read_warnings[0];
    }
    // Undamaged, everything comes back and nothing is named.
    Project back = read_ok(bytes, "/tmp/x.vantor");
    // Shows that the extras survive writing and reading whole, so what the cases above lost was
    // lost to the damage.
    EXPECT_EQ(back.sheets.at(0).excel, x);
    EXPECT_TRUE(back.read_warnings.empty());
}

// A tab record that does not read is named, and its sheet keeps a tab of
// its worksheet so that its cells stay in the project.
TEST(ReadPackageParts, ASheetWhoseTabRecordFailsKeepsATab) {
    Project project = one_sheet_project(ProjectSheet{});
    project.sheets[0].column_names = {"a"};
    project.sheets[0].rows = {{"1"}};
    ProjectSheet more;
    more.column_names = {"b"};
    more.rows = {{"kept"}};
    project.sheets.push_back(more);
    project.tabs.push_back(TabMeta{"More", TabMetaKind::SheetTab, 1, false, ""});
    const std::string bytes = write_ok(project);
    std::string meta = *testing::part(bytes, "customXml/metadata.json");
    const auto at = meta.find("\"sheet_index\": 1");
    ASSERT_NE(at, std::string::npos) << meta;
    // Turns the second tab's index from a number into a text, 16 characters from the key's opening
    // quote to the 1. Tab and sheet are both present in the file, but nothing readable links them
    // any more.
    meta.replace(at, 16, "\"sheet_index\": \"1\"");

    Project back = read_ok(with_parts(bytes, {{"customXml/metadata.json", meta}}), "/tmp/x.vantor");
    // One warning, for the record that failed: the tab given to the sheet in its place is not
    // reported a second time. Where the records do read but miss a sheet, the next test expects a
    // warning for the sheet.
    ASSERT_EQ(back.read_warnings.size(), 1u);
    EXPECT_TRUE(back.read_warnings[0].starts_with("record 2 of the project's tabs: ")) << back.read_warnings[0];
    // The replacement takes the worksheet's name from the workbook, which is why it equals the tab
    // that was lost.
    EXPECT_EQ(back.tabs, (std::vector<TabMeta>{{"Data", TabMetaKind::SheetTab, 0, false, ""},
                                               {"More", TabMetaKind::SheetTab, 1, false, ""}}));
    ASSERT_EQ(back.sheets.size(), 2u);
    EXPECT_EQ(back.sheets[1].rows.at(0).at(0), "kept");
}

// Tab records that read but leave a sheet without a tab (naming another
// sheet, one past the last, or only the macros) would lose that sheet at the
// next save: it keeps a tab of its worksheet, and the user hears of it.
TEST(ReadPackageParts, ASheetNoTabShowsKeepsATab) {
    Project project = one_sheet_project(ProjectSheet{});
    project.sheets[0].column_names = {"a"};
    project.sheets[0].rows = {{"1"}};
    ProjectSheet more;
    more.column_names = {"b"};
    more.rows = {{"kept"}};
    project.sheets.push_back(more);
    project.tabs.push_back(TabMeta{"More", TabMetaKind::SheetTab, 1, false, ""});
    const std::string bytes = write_ok(project);
    const std::string meta = *testing::part(bytes, "customXml/metadata.json");
    const auto tabs_at = meta.find("\"tabs\": [");
    ASSERT_NE(tabs_at, std::string::npos) << meta;
    // The first closing bracket after the key ends the list, which holds as long as the written
    // tab records contain no array.
    const auto tabs_end = meta.find(']', tabs_at);
    const TabMeta data{"Data", TabMetaKind::SheetTab, 0, false, ""};
    const TabMeta more_tab{"More", TabMetaKind::SheetTab, 1, false, ""};
    struct Case {
        const char* tabs;
        std::vector<TabMeta> opened;
        std::size_t unshown;  // sheets no record showed
    };
    // A record without an index shows sheet 0, so "Data" is covered in the first two cases and
    // sheet 1 is the one without a tab. The index 7 is kept as read. In the last case the macros
    // tab also carries index 0, but that does not count as showing sheet 0, so both sheets get a
    // tab. The added tabs follow those that were read.
    const Case cases[] = {
        {R"({"name": "Data"}, {"name": "More", "sheet_index": 7})",
         {data, {"More", TabMetaKind::SheetTab, 7, false, ""}, more_tab}, 1},
        {R"({"name": "Data"}, {"name": "Again", "sheet_index": 0})",
         {data, {"Again", TabMetaKind::SheetTab, 0, false, ""}, more_tab}, 1},
        {R"({"name": "M", "kind": "macros"})", {{"M", TabMetaKind::MacrosTab, 0, false, ""}, data, more_tab}, 2},
    };
    for (const Case& c : cases) {
        std::string edited = meta;
        // Replaces the list from its key to its closing bracket; the 1 takes in the bracket, since
        // the new text brings its own.
        edited.replace(tabs_at, tabs_end + 1 - tabs_at, std::string("\"tabs\": [") + c.tabs + "]");
        const auto path = std::filesystem::path(::testing::TempDir()) / "tabs.vantor";
        {
            // The block closes the stream before project_open reads the path; otherwise the last
            // bytes could still be in the buffer. Opening for output also empties the file left by
            // the case before.
            std::ofstream out(path, std::ios::binary);
            out << with_parts(bytes, {{"customXml/metadata.json", edited}});
        }
        auto back = project_open(path.string(), std::nullopt);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(back->tabs, c.opened) << c.tabs;
        ASSERT_EQ(back->sheets.size(), 2u);
        EXPECT_EQ(back->sheets[1].rows.at(0).at(0), "kept");
        std::vector<std::string> named;
        for (const std::string& w : back->read_warnings)
            if (w.starts_with("the project's tabs: no tab shows sheet ")) named.push_back(w);
        EXPECT_EQ(named.size(), c.unshown) << c.tabs;
        // With the count above, this shows that the warnings about sheets without a tab are all
        // there are.
        EXPECT_EQ(back->read_warnings.size(), c.unshown) << c.tabs;
    }
}

TEST(ReadPackageParts, CellsOutOfOrderReadAsInOrder) {
    ProjectSheet s;
    s.column_names = {"name", "value"};
    s.rows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
    // The formula sits in data row 1, column 1, which is B3 under a header row. It is one of the
    // two cells swapped below, so the test also shows that a formula keeps its position when its
    // cell comes early.
    s.cell_edits = {{1, 1, "=1+1", "2", std::nullopt}};
    std::string bytes = write_ok(one_sheet_project(s));
    std::string xml = *testing::part(bytes, "xl/worksheets/sheet1.xml");
    // Row 3's two cells swapped, and row 4 put before row 2.
    auto a3 = xml.find("<c r=\"A3\"");
    auto b3 = xml.find("<c r=\"B3\"");
    auto end3 = xml.find("</row>", b3);
    ASSERT_TRUE(a3 != std::string::npos && b3 != std::string::npos && end3 != std::string::npos);
    // Puts the text together as: up to A3, then B3, then A3, then the rest of the row. No cell is
    // changed, just the order; the references still say where each belongs.
    xml = xml.substr(0, a3) + xml.substr(b3, end3 - b3) + xml.substr(a3, b3 - a3) + xml.substr(end3);
    auto row2 = xml.find("<row r=\"2\"");
    auto row4 = xml.find("<row r=\"4\"");
    // The 6 is the length of "</row>", so the piece that moves includes its end tag.
    auto row4_end = xml.find("</row>", row4) + 6;
    ASSERT_TRUE(row2 != std::string::npos && row4 != std::string::npos);
    // Row 4 goes in front of row 2, and rows 2 and 3 follow unchanged between it and the rest of
    // the sheet.
    xml = xml.substr(0, row2) + xml.substr(row4, row4_end - row4) + xml.substr(row2, row4 - row2) +
          xml.substr(row4_end);
    const std::string shuffled_bytes = with_parts(bytes, {{"xl/worksheets/sheet1.xml", xml}});
    // The streamed path gives up on it, and the collected path reads it.
    auto book = open_workbook(shuffled_bytes);
    ASSERT_TRUE(book);
    ProjectSheet streamed;
    // The answer has two levels: the result tells whether an error occurred, and the bool inside
    // whether the streamed path finished. Cells out of order are no error, so the result holds and
    // the bool is false.
    auto done = stream_sheet_cells(**book, 0, {.has_metadata = true, .header_row = true}, streamed);
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);
    Project in_order = read_ok(bytes);
    Project shuffled = read_ok(shuffled_bytes);
    ASSERT_EQ(shuffled.sheets.size(), 1u);
    EXPECT_EQ(shuffled.sheets[0].rows, s.rows);
    // Both readings are compared with the source rows and with each other, so the collected path
    // must give what the sheet gives when its cells stand in order.
    EXPECT_EQ(shuffled.sheets[0].rows, in_order.sheets[0].rows);
    EXPECT_EQ(shuffled.sheets[0].cell_edits, s.cell_edits);
    EXPECT_EQ(shuffled.sheets[0].column_names, s.column_names);
}

// A workbook of another program with its sheet's parts written by hand:
// `rows` are the rows of the worksheet's sheetData.
std::string foreign_sheet_package(const std::string& rows) {
    // Builds the few parts these tests need, with no metadata. The relationship id rId1 leads from
    // the sheet "Log" to its part, so the name, the id and the target must stay in step. The
    // worksheet is read without a header.
    xlsx::ZipWriter zip;
    auto add = [&](const char* name, std::string data) {
        EXPECT_TRUE(zip.add(name, std::move(data), xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    };
    add("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Log\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/s.xml\"/></Relationships>");
    // Two cell styles: index 0 is the general format and index 1 the built-in date format 14. A
    // cell picks the second with s="1".
    add("xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
    add("xl/worksheets/s.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>");
    auto bytes = zip.finish();
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
}

// Cells typed "d", which hold a date, a time or both in ISO 8601 instead of
// a serial (as programs other than spreadsheets write dates), open as those
// texts; the first of them refused the whole workbook with "Cannot read
// sheet 'Log': ... bad number '2024-01-31'".
TEST(ReadPackageParts, IsoDateCellsOpenAsTheirDates) {
    // A2 carries a date style besides its type, and its text still comes out as written. The Z of
    // A3 is kept too. B3 is typed as a date with an empty value, which gives an empty text and no
    // error.
    const std::string bytes = foreign_sheet_package(
        "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-01-31</v></c><c r=\"B1\"><v>7</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"d\" s=\"1\"><v>2024-02-29T08:30:00</v></c><c r=\"B2\"><v>8</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"d\"><v>1999-12-31T23:59:59Z</v></c><c r=\"B3\" t=\"d\"><v/></c></row>");
    Project p = read_ok(bytes, "/home/u/log.xlsx");
    ASSERT_EQ(p.sheets.size(), 1u);
    EXPECT_EQ(p.sheets[0].rows, (std::vector<std::vector<std::string>>{{"2024-01-31", "7"},
                                                                       {"2024-02-29T08:30:00", "8"},
                                                                       {"1999-12-31T23:59:59Z", ""}}));
}

// The two sheets' names differ in case alone. A lookup that ignored case would give both the same
// entry, and the frozen row set on the second would show up on the first or be lost from the
// second.
TEST(ReadPackageParts, SheetEntriesMatchNamesExactly) {
    Project two = one_sheet_project();
    ProjectSheet lower;
    lower.rows = {{"x"}};
    ProjectSheet upper;
    upper.rows = {{"y"}};
    upper.frozen_rows = 1;
    two.sheets = {lower, upper};
    two.tabs = {{"data", TabMetaKind::SheetTab, 0, false, ""}, {"DATA", TabMetaKind::SheetTab, 1, false, ""}};
    Project p = read_ok(write_ok(two));
    ASSERT_EQ(p.sheets.size(), 2u);
    EXPECT_EQ(p.sheets[0].frozen_rows, 0u);
    EXPECT_EQ(p.sheets[1].frozen_rows, 1u);
    EXPECT_EQ(p.tabs[0].name, "data");
    EXPECT_EQ(p.tabs[1].name, "DATA");
}

// --- A sheet's metadata entry ---------------------------------------------

Project project_with(const std::string& members);

// Places the entry text as it is under the sheet "Data", the name own_package uses; under another
// name the entry would not be found. The text need not be an object, which the test of the
// defaults uses.
ProjectSheet sheet_with_entry(const std::string& entry) {
    Project p = read_ok(with_metadata(R"({"sheets": {"Data": )" + entry + "}}"));
    EXPECT_EQ(p.sheets.size(), 1u);
    // An empty sheet stands in when the project has none, so the check above reports the failure
    // without an access past the end.
    return p.sheets.empty() ? ProjectSheet{} : p.sheets[0];
}

// An entry that is null or a number counts as present but without keys, and gives the same
// defaults as an empty object. The first row becomes the header, which leaves four data rows.
TEST(ReadSheetEntry, AnEntryWithoutKeysGivesTheDefaults) {
    for (const char* entry : {"{}", "null", "7"}) {
        ProjectSheet s = sheet_with_entry(entry);
        EXPECT_EQ(s.column_names, (std::vector<std::string>{"name", "value"})) << entry;  // header on
        EXPECT_EQ(s.rows.size(), 4u) << entry;
        EXPECT_EQ(s.col_widths, (std::vector<float>{120.0f, 120.0f})) << entry;
        EXPECT_EQ(s.visible_rows, (std::vector<std::uint64_t>{0, 1, 2, 3})) << entry;
        // Unlike a workbook without metadata, a sheet with an entry gets its visible columns
        // filled in.
        EXPECT_EQ(s.visible_cols, (std::vector<std::uint64_t>{0, 1})) << entry;
        EXPECT_TRUE(s.hidden_rows.empty()) << entry;
        EXPECT_TRUE(s.cell_styles.empty() && s.plots.empty() && s.cell_type_flags.empty()) << entry;
        EXPECT_EQ(s.frozen_rows, 0u);
        EXPECT_FALSE(s.cursor_row || s.cursor_col || s.query_sql || s.query_source_sheet) << entry;
        EXPECT_EQ(s.h_scroll, 0.0f);
        EXPECT_EQ(s.first_visible_row, 0u);
        EXPECT_EQ(s.excel, ExcelSheetExtras{});
    }
}

TEST(ReadSheetEntry, ViewStateKeysAreReadKeyByKey) {
    using Rows = std::vector<std::uint64_t>;
    // The hidden rows are derived from the visible ones: [0, 2] of four rows hides 1 and 3. An
    // empty list means that all are visible. Four times 0 is kept as it is and hides nothing,
    // though rows 1 to 3 are not named. A text, a negative number and 2.0 are dropped from the
    // list, which leaves {0} and hides the other three. A lone hidden_rows is taken as given, even
    // past the last row.
    struct Case {
        const char* entry;
        Rows visible_rows;
        Rows hidden_rows;
    } rows[] = {
        {R"({"visible_rows": [0, 2]})", {0, 2}, {1, 3}},
        {R"({"visible_rows": []})", {0, 1, 2, 3}, {}},
        {R"({"visible_rows": [0, 1, 2, 3]})", {0, 1, 2, 3}, {}},
        {R"({"visible_rows": [0, 0, 0, 0]})", {0, 0, 0, 0}, {}},
        {R"({"visible_rows": [0, "2", -1, 2.0]})", {0}, {1, 2, 3}},
        {R"({"hidden_rows": [5]})", {0, 1, 2, 3}, {5}},
    };
    for (const Case& c : rows) {
        ProjectSheet s = sheet_with_entry(c.entry);
        EXPECT_EQ(s.visible_rows, c.visible_rows) << c.entry;
        EXPECT_EQ(s.hidden_rows, c.hidden_rows) << c.entry;
    }
    // A width that is no number is dropped and the ones after it move up, so 90.5 becomes the
    // second column's width. If none is left, the defaults return.
    EXPECT_EQ(sheet_with_entry(R"({"col_widths": [80, "x", 90.5]})").col_widths, (std::vector<float>{80.0f, 90.5f}));
    EXPECT_EQ(sheet_with_entry(R"({"col_widths": ["x"]})").col_widths, (std::vector<float>{120.0f, 120.0f}));
    // Counts must be written as non-negative integers: 2.0 equals 2 in value but is a real number
    // in the JSON, so the default stays.
    EXPECT_EQ(sheet_with_entry(R"({"frozen_rows": 2.0})").frozen_rows, 0u);
    EXPECT_EQ(sheet_with_entry(R"({"frozen_rows": -1})").frozen_rows, 0u);
    EXPECT_EQ(sheet_with_entry(R"({"frozen_rows": 2})").frozen_rows, 2u);
    // Row and column of the cursor are read independently, so one may be set without the other.
    ProjectSheet cursor = sheet_with_entry(R"({"cursor_row": 5})");
    EXPECT_EQ(cursor.cursor_row, 5u);
    EXPECT_FALSE(cursor.cursor_col);
    EXPECT_FALSE(sheet_with_entry(R"({"cursor_row": "5"})").cursor_row);
    // A negative scroll offset is kept; here just the kind of the value is checked.
    EXPECT_EQ(sheet_with_entry(R"({"h_scroll": -12.5})").h_scroll, -12.5f);
    EXPECT_EQ(sheet_with_entry(R"({"h_scroll": "12"})").h_scroll, 0.0f);
    EXPECT_FALSE(sheet_with_entry(R"({"query_sql": 42})").query_sql);
    // An empty query is present and differs from no query at all, which a value of the wrong kind
    // gives.
    EXPECT_EQ(sheet_with_entry(R"({"query_sql": ""})").query_sql, "");
}

TEST(ReadSheetEntry, RecordListsDropOnlyTheRecordsThatFail) {
    // The text stops before its closing brace so that a use can add more keys before closing it.
    const std::string plot = R"({"id": 1, "source": "s", "anchor_row": 0, "anchor_col": 1, "offset_x": 0,
                                 "offset_y": 2.5, "width_px": 300, "height_px": 200)";
    // The second record lacks z_order and is dropped, which shows that the key is required, while
    // the record before it stays.
    EXPECT_EQ(sheet_with_entry(R"({"plots": [)" + plot + R"(, "z_order": 1}, )" + plot + "}]}").plots.size(), 1u);
    auto plots = sheet_with_entry(R"({"plots": [)" + plot + R"(, "z_order": 1}]})").plots;
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_FALSE(plots[0].theme_id);
    EXPECT_EQ(plots[0].offset_y, 2.5f);
    // The flags must fit in eight bits: 256 drops its record instead of being cut to 0, and 255,
    // the largest that fits, is kept below.
    EXPECT_EQ(sheet_with_entry(R"({"cell_type_flags": [{"row": 0, "col": 0, "flags": 1},
                                                       {"row": 1, "col": 0, "flags": 256}]})")
                  .cell_type_flags,
              (std::vector<CellTypeFlagRecord>{{0, 0, 1}}));
    EXPECT_EQ(sheet_with_entry(R"({"cell_type_flags": [{"row": 0, "col": 1, "flags": 255}]})").cell_type_flags,
              (std::vector<CellTypeFlagRecord>{{0, 1, 255}}));
    EXPECT_TRUE(sheet_with_entry(R"({"merges": [{"row": 0, "col": 0, "row_span": 2.0, "col_span": 1}]})")
                    .merges.empty());
    EXPECT_FALSE(sheet_with_entry(R"({"filter_state": null})").filter_state);
    // A filter that names no columns filters nothing and is read as no filter, the same as null.
    EXPECT_FALSE(sheet_with_entry(R"({"filter_state": {"header_row": 0, "data_end_row": 4,
                                                       "filter_cols": []}})")
                     .filter_state);
    auto rules = sheet_with_entry(R"({"conditional_rules": [{"range": [0, 0, 3, 0],
        "condition": "IsBlank", "effect": {"Solid": {}}}]})")
                     .conditional_rules;
    ASSERT_EQ(rules.size(), 1u);
    // The rule leaves out these three keys and takes their defaults: id 0, stopping when true, and
    // enabled.
    EXPECT_EQ(rules[0].id, 0u);
    EXPECT_TRUE(rules[0].stop_if_true);
    EXPECT_TRUE(rules[0].enabled);
    // Sparkline formulas follow the worksheet's formula cells.
    auto edits = sheet_with_entry(R"j({"sparkline_formulas": [{"row": 1, "col": 1, "value": "=SPARKLINE(B1:B4)"}]})j")
                     .cell_edits;
    // A sparkline is stored apart in the metadata but joins the sheet's cell edits, without a
    // stored result. The raw string needs its delimiter j, since the formula's closing parenthesis
    // and quote would otherwise end it.
    EXPECT_EQ(edits, (std::vector<CellEdit>{{1, 1, "=SPARKLINE(B1:B4)", std::nullopt, std::nullopt}}));
}

TEST(ReadSheetEntry, ARecordThatRepeatsAKeyFailsAlone) {
    const std::string merge = R"({"row": 0, "col": 0, "row_span": 1, "col_span": 2})";
    // The merge reads when it stands alone, so in the next check it is the repeated key that costs
    // the other record its place.
    EXPECT_EQ(sheet_with_entry(R"({"merges": [)" + merge + "]}").merges.size(), 1u);
    EXPECT_EQ(sheet_with_entry(R"({"merges": [)" + merge + R"(, {"row": 1, "row": 1, "col": 0,
                               "row_span": 1, "col_span": 1}]})")
                  .merges,
              (std::vector<MergeRecord>{{0, 0, 1, 2}}));
    // A key the record does not know may repeat.
    EXPECT_EQ(sheet_with_entry(R"({"merges": [{"row": 0, "col": 0, "row_span": 1, "col_span": 2,
                                              "note": 1, "note": 2}]})")
                  .merges.size(),
              1u);
    // Keys of the entry itself, and of the document, read as a parse keeps
    // them: the last one.
    EXPECT_EQ(sheet_with_entry(R"({"frozen_rows": 1, "frozen_rows": 3})").frozen_rows, 3u);
    Project p = project_with(R"("name": "first", "name": "last",
                               "macros": {"records": [{"name": "m", "function": "a", "function": "b"}]})");
    EXPECT_EQ(p.name, "last");
    EXPECT_TRUE(p.macros.empty());
}

TEST(ReadSheetEntry, HeaderAndColumnCountFromTheEntry) {
    // Without a header the column count is raised to the visible columns,
    // or else to the widths.
    ProjectSheet s = sheet_with_entry(R"({"header_row": false, "visible_cols": [0, 1, 2, 3]})");
    // The worksheet fills two columns, but the entry lists four visible ones, so the letters run
    // to D.
    EXPECT_EQ(s.column_names, (std::vector<std::string>{"A", "B", "C", "D"}));
    // Four data rows and the former header row. The rows keep their own two texts; the added
    // columns do not pad them.
    EXPECT_EQ(s.rows.size(), 5u);
    EXPECT_EQ(s.rows[0], (std::vector<std::string>{"name", "value"}));
    // The visible columns are empty, so the three widths set the count instead.
    s = sheet_with_entry(R"({"header_row": false, "visible_cols": [], "col_widths": [1, 2, 3]})");
    EXPECT_EQ(s.column_names.size(), 3u);
    EXPECT_TRUE(s.visible_cols.empty());
    // A text is no boolean, so the header falls back to its default, which is on.
    s = sheet_with_entry(R"({"header_row": "no"})");
    EXPECT_EQ(s.column_names, (std::vector<std::string>{"name", "value"}));
}

// --- Project-level keys ------------------------------------------------------

Project project_with(const std::string& members) { return read_ok(with_metadata("{" + members + "}")); }

// The counter has 32 bits, and a larger integer keeps its low 32: 4294967297 is 2^32 + 1 and
// becomes 1. A negative number, a fraction and a text give 0.
TEST(ReadProjectKeys, ScalarsTakeTheirDefaultUnlessOfTheirKind) {
    struct Case {
        const char* json;
        std::uint32_t want;
    } counters[] = {{"4294967297", 1}, {"-1", 0}, {"2.5", 0}, {"\"7\"", 0}, {"7", 7}};
    for (const Case& c : counters)
        EXPECT_EQ(project_with(std::string("\"warehouse_query_counter\": ") + c.json).warehouse_query_counter, c.want)
            << c.json;
    // The index is kept as read although the package has a single sheet.
    EXPECT_EQ(project_with(R"("active_sheet": 9)").active_sheet, 9u);
    Project p = project_with(R"("name": "", "author": null, "plot_theme_id": 3)");
    // An empty name is a text and stands. A name of another kind counts as absent and falls back
    // to the file's, which is "report" for the default path of read_ok.
    EXPECT_EQ(p.name, "");
    EXPECT_FALSE(p.author);
    EXPECT_FALSE(p.plot_theme_id);
    EXPECT_EQ(p.created_at, "");
    EXPECT_EQ(project_with(R"("name": 5)").name, "report");
}

TEST(ReadProjectKeys, TheEmbeddedKeyIsKeptOnlyAt32Bytes) {
    // Encodes n letters, so the length that counts is that of the decoded bytes: 31 and 33 are
    // refused on either side of 32, although both are valid Base64.
    auto key_of = [](std::size_t n) { return "\"embedded_credential_key\": \"" + base64_encode(std::string(n, 'k')) + "\""; };
    EXPECT_FALSE(project_with(key_of(31)).embedded_credential_key);
    EXPECT_FALSE(project_with(key_of(33)).embedded_credential_key);
    EXPECT_FALSE(project_with(R"("embedded_credential_key": "not base64!")").embedded_credential_key);
    // The name shows that the rest of the document is read beside the key, and the last byte that
    // the key arrived whole.
    Project p = project_with(key_of(32) + R"(, "name": "kept")");
    ASSERT_TRUE(p.embedded_credential_key);
    EXPECT_EQ((*p.embedded_credential_key)[31], 'k');
    EXPECT_EQ(p.name, "kept");
}

// A resource's record gives its name and folder, and together they form the path of its part. The
// bytes and the size come from the part itself: the recorded 99 for a.txt gives way to the 5 bytes
// of "hello".
TEST(ReadProjectKeys, ResourcesTakeTheirPartsBytes) {
    std::string meta = R"({"resources": [
        {"name": "a.txt", "size": 99, "mime": "text/plain"},
        {"name": "gone.png", "folder": "img", "size": 3},
        {"name": "c.bin", "folder": "x/y", "size": 1}]})";
    // The part for gone.png is left out on purpose. The length given for c.bin is needed because
    // its first byte is a zero, where a plain literal would end.
    std::string bytes = with_parts(own_package(), {{"customXml/metadata.json", meta},
                                                   {"customXml/resources/a.txt", "hello"},
                                                   {"customXml/resources/x/y/c.bin", std::string("\0\1", 2)}});
    LogCapture log;
    Project p = read_ok(bytes);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "xlsx: resource part customXml/resources/img/gone.png missing from archive; "
                                  "dropping record"});
    // The writer writes every resource's part: one missing is damage.
    EXPECT_EQ(p.read_warnings, std::vector<std::string>{
                                   "the resource 'gone.png' (customXml/resources/img/gone.png): missing from the file"});
    // The dropped record leaves no gap, so c.bin moves up to index 1.
    ASSERT_EQ(p.resources.size(), 2u);
    EXPECT_EQ(p.resources[0].name, "a.txt");
    EXPECT_EQ(p.resources[0].size, 5u);
    EXPECT_EQ(*p.resources[0].bytes, "hello");
    EXPECT_EQ(p.resources[1].size, 2u);
    // Copies share the bytes.
    ResourceRecord copy = p.resources[1];
    // The pointers are compared, not the contents, so a copy that duplicated the data would fail
    // here.
    EXPECT_EQ(copy.bytes.get(), p.resources[1].bytes.get());
}

// No tabs key, an empty list and a value that is no list all lead to one tab per worksheet.
TEST(ReadProjectKeys, TabsFromTheDocumentOrOnePerSheet) {
    EXPECT_EQ(project_with("").tabs, (std::vector<TabMeta>{{"Data", TabMetaKind::SheetTab, 0, false, ""}}));
    EXPECT_EQ(project_with(R"("tabs": [])").tabs.size(), 1u);
    EXPECT_EQ(project_with(R"("tabs": {"name": "x"})").tabs.size(), 1u);
    // Tab records that fail are skipped; a sheet left without a tab by them
    // takes its worksheet's tab.
    EXPECT_EQ(project_with(R"("tabs": [1, {"kind": "spreadsheet"}])").tabs,
              (std::vector<TabMeta>{{"Data", TabMetaKind::SheetTab, 0, false, ""}}));
    // The macros tab was read and comes first; the sheet it does not show gets its tab behind it.
    EXPECT_EQ(project_with(R"("tabs": [1, {"name": "M", "kind": "macros"}])").tabs,
              (std::vector<TabMeta>{{"M", TabMetaKind::MacrosTab, 0, false, ""},
                                    {"Data", TabMetaKind::SheetTab, 0, false, ""}}));
    // The second record fails, but the first already shows the sheet, so no tab is added.
    EXPECT_EQ(project_with(R"("tabs": [{"name": "Data", "kind": "spreadsheet", "sheet_index": 0}, 1])").tabs,
              (std::vector<TabMeta>{{"Data", TabMetaKind::SheetTab, 0, false, ""}}));
}

TEST(ReadProjectKeys, TheNameFallsBackToTheOpenedFile) {
    // Just the last extension goes, so "archive.tar.gz" becomes "archive.tar". A leading dot
    // starts a name and no extension. A trailing slash still leaves the folder's name. "..", an
    // empty path and a name that is not UTF-8 give no usable name, hence "Untitled".
    struct Case {
        const char* path;
        const char* want;
    } cases[] = {
        {"/home/u/report.xlsx", "report"}, {"archive.tar.gz", "archive.tar"}, {"/p/.budget", ".budget"},
        {"/p/plain", "plain"},             {"/p/..", "Untitled"},             {"", "Untitled"},
        {"/p/dir/", "dir"},                {"/p/\xff.xlsx", "Untitled"},
    };
    for (const Case& c : cases) EXPECT_EQ(project_name_from_path(c.path), c.want) << c.path;
    // Metadata without a name leads the whole read to the same fallback.
    std::string bytes = with_metadata("{}");
    EXPECT_EQ(read_ok(bytes, "/x/Budget 2025.vantor").name, "Budget 2025");
    EXPECT_EQ(read_ok(bytes, "").name, "Untitled");
}

TEST(ReadProjectKeys, ListsReadRecordByRecord) {
    // Left without its closing brace, like the plot text above, so a case can append further keys.
    // The cases that change a value edit a copy.
    const std::string conn =
        R"({"name": "w", "id": 1, "kind": "big_query", "credentials_encrypted": "AAE=",
            "created_at": "2024-01-01T00:00:00Z", "updated_at": "2024-01-01T00:00:00+02:00")";
    // The numbers are how many records of each list survive. Records may also be arrays of their
    // fields in order: ["m", null] makes a macro, ["m"] is too short for one, and ["f"] is enough
    // for a folder. Words such as "on_open" are matched with their case, and null is accepted for
    // some fields, such as a paper's ratio, and refused for others, such as its folder.
    struct Case {
        const char* what;
        std::string members;
        std::size_t macros, connections, papers, query_tabs, folders, names;
    } cases[] = {
        {"a macro of only a name", R"("macros": {"records": [{"name": "m"}]})", 1, 0, 0, 0, 0, 0},
        {"the array form", R"("macros": {"records": [["m", null]]})", 1, 0, 0, 0, 0, 0},
        {"the array form of one", R"("macros": {"records": [["m"]]})", 0, 0, 0, 0, 0, 0},
        {"a second macro without name", R"("macros": {"records": [{"name": "m"}, {"enabled": true}]})", 1, 0, 0, 0,
         0, 0},
        {"macros as an array", R"("macros": [{"name": "m"}])", 0, 0, 0, 0, 0, 0},
        {"on_open as an object", R"("macros": {"records": [{"name": "m", "trigger": {"on_open": null}}]})", 1, 0, 0,
         0, 0, 0},
        {"bare scheduled", R"("macros": {"records": [{"name": "m", "trigger": "scheduled"}]})", 0, 0, 0, 0, 0, 0},
        {"manual with a value", R"("macros": {"records": [{"name": "m", "trigger": {"manual": {}}}]})", 0, 0, 0, 0, 0,
         0},
        {"two trigger keys", R"("macros": {"records": [{"name": "m", "trigger": {"manual": null, "on_open": null}}]})",
         0, 0, 0, 0, 0, 0},
        {"On_Open", R"("macros": {"records": [{"name": "m", "trigger": "On_Open"}]})", 0, 0, 0, 0, 0, 0},
        {"enabled null", R"("macros": {"records": [{"name": "m", "enabled": null}]})", 0, 0, 0, 0, 0, 0},
        {"a connection", R"("connections": [)" + conn + "}]", 0, 1, 0, 0, 0, 0},
        {"kind bigquery", R"("connections": [)" + std::string(conn).replace(conn.find("big_query"), 9, "bigquery") +
                              "}]",
         0, 0, 0, 0, 0, 0},
        {"unpadded Base64",
         R"("connections": [)" + std::string(conn).replace(conn.find("AAE="), 4, "AAE") + "}]", 0, 0, 0, 0, 0, 0},
        {"a fingerprint of 15", R"("connections": [)" + conn + R"(, "credentials_fingerprint": [)" +
                                    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]",
         0, 0, 0, 0, 0, 0},
        {"a fingerprint byte of 256", R"("connections": [)" + conn + R"(, "credentials_fingerprint": [)" +
                                          "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,256]}]",
         0, 0, 0, 0, 0, 0},
        {"a column type null", R"("connections": [)" + conn +
                                   R"(, "cached_schema": {"databases": [{"name": "d", "tables": [{"schema": "s",
                                   "name": "t", "columns": [{"name": "c", "data_type": null}]}]}]}}])",
         0, 0, 0, 0, 0, 0},
        {"a date without offset",
         R"("connections": [)" +
             std::string(conn).replace(conn.find("00:00:00Z"), 9, "00:00:00") + "}]",
         0, 0, 0, 0, 0, 0},
        {"a Paper with null ratio", R"("papers": [{"name": "p", "source": "", "split_ratio": null}])", 0, 0, 1, 0, 0,
         0},
        {"a Paper with null folder", R"("papers": [{"name": "p", "source": "", "folder": null}])", 0, 0, 0, 0, 0, 0},
        {"a query tab id 3.0", R"("query_tabs": [{"id": 3.0, "name": "q", "sql": ""}])", 0, 0, 0, 0, 0, 0},
        {"a query tab", R"("query_tabs": [{"id": 3, "name": "q", "sql": "", "connection_id": null}])", 0, 0, 0, 1, 0,
         0},
        {"a folder as an array", R"("folders": [["f"]])", 0, 0, 0, 0, 1, 0},
        {"a defined name of three", R"("defined_names": [["a", "=1", "x"]])", 0, 0, 0, 0, 0, 0},
        {"a defined name with a number", R"("defined_names": [["a", 1]])", 0, 0, 0, 0, 0, 0},
        {"a defined name", R"("defined_names": [["a", "=1"]])", 0, 0, 0, 0, 0, 1},
    };
    // All six counts are compared in each case, so a record that ended up in another list would
    // show as well.
    for (const Case& c : cases) {
        Project p = project_with(c.members);
        EXPECT_EQ(p.macros.size(), c.macros) << c.what;
        EXPECT_EQ(p.connections.size(), c.connections) << c.what;
        EXPECT_EQ(p.papers.size(), c.papers) << c.what;
        EXPECT_EQ(p.query_tabs.size(), c.query_tabs) << c.what;
        EXPECT_EQ(p.folders.size(), c.folders) << c.what;
        EXPECT_EQ(p.defined_names.size(), c.names) << c.what;
    }
    Project m = project_with(R"("macros": {"records": [{"name": "m"}]})");
    // A macro of only a name is enabled and calls the function "run".
    EXPECT_EQ(m.macros[0], (MacroRecord{"m", std::nullopt, {}, true, "run"}));
    Project s = project_with(R"("macros": {"records": [{"name": "m", "trigger": {"scheduled": {"cron": "0 9 * * 1",
                                "tz": "x"}}}]})");
    // The schedule needs its cron text, which is why the bare word "scheduled" failed above; the
    // unknown key "tz" is passed over.
    EXPECT_EQ(s.macros[0].trigger, (MacroTrigger{MacroTrigger::Scheduled, "0 9 * * 1"}));
    Project c = project_with(R"("connections": [)" + conn + "}]");
    EXPECT_EQ(c.connections[0].kind, BackendKind::BigQuery);
    // "AAE=" decodes to the two bytes 0 and 1. The length must be given, since the literal starts
    // with a zero byte.
    EXPECT_EQ(c.connections[0].credentials_encrypted, std::string("\0\1", 2));
    // An absent fingerprint is allowed and reads as sixteen zero bytes, whereas one of the wrong
    // length costs the whole connection.
    EXPECT_EQ(c.connections[0].credentials_fingerprint, (std::array<std::uint8_t, 16>{}));
    EXPECT_FALSE(c.connections[0].cached_schema);
    // Midnight at +02:00 is 22:00 UTC of the day before, and seconds counts within that day: 22 *
    // 3600 = 79,200.
    EXPECT_EQ(c.connections[0].updated_at.seconds, 22 * 3600u);  // two hours before midnight UTC
    Project paper = project_with(R"("papers": [{"name": "p", "source": "", "split_ratio": null},
                                               {"name": "q", "source": "", "split_ratio": 1}])");
    // A null ratio takes the default of one half, and an integer 1 is accepted where a real number
    // is meant.
    EXPECT_EQ(paper.papers[0].split_ratio, 0.5f);
    EXPECT_EQ(paper.papers[1].split_ratio, 1.0f);
}

// Padding is required and nothing may follow it, the URL alphabet's "-" is refused, and so is a
// line feed. "Q===" holds six bits, too few for a byte. "QR==" has the same first eight bits as
// "QQ==", but R leaves its last bit set where the unused bits must be zero; accepting it would
// give one byte two spellings.
TEST(ReadProjectKeys, Base64IsStandardAndCanonical) {
    struct Case {
        const char* text;
        std::optional<std::string> want;
    } cases[] = {
        {"", ""},         {"QQ==", "A"},        {"QUI=", "AB"},   {"QUJD", "ABC"}, {"+/8=", "\xfb\xff"},
        {"QQ", std::nullopt}, {"QR==", std::nullopt}, {"QQ=A", std::nullopt}, {"Q===", std::nullopt},
        {"QU-D", std::nullopt}, {"QUJD\n", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = base64_decode(c.text);
        EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.want) << c.text;
    }
}

}  // namespace
}  // namespace projectdef
