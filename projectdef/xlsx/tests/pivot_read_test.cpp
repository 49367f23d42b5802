// The workbook's own pivot tables read back as pivots on their sheets, from
// a package whose metadata is gone: what each record takes from the cache
// and the table, the aggregations without a form here, and the parts that
// do not resolve.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "projectdef/encrypt/ooxml.h"
#include "projectdef/open.h"
#include "projectdef/tests/log_lines.h"
#include "projectdef/xlsx/pivot_read.h"
#include "projectdef/xlsx/read.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// Replaces the first occurrence. A missing text is reported as a failure, because otherwise a
// change in the writer's output would leave the part unedited and the test would check nothing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The pivot of the writer's example on sheet Report over Data, saved, and
// its metadata removed.
std::string example_without_metadata() {
    ProjectSheet data;
    data.column_names = {"Region", "Sales", ""};
    // The header is in the column names and in grid row 0, so the written source range starts at
    // worksheet row 2, as A2:C101.
    data.rows.push_back({"Region", "Sales", ""});
    for (int i = 1; i < 100; ++i) data.rows.push_back({i % 2 ? "North" : "South", std::to_string(i), ""});
    Project p = one_sheet_project(std::move(data));
    ProjectSheet report;
    report.rows = {{""}};
    EmbeddedPivotRecord r;
    r.id = "p1";
    // Zero-based, so the table is written at B5.
    r.anchor_row = 4;
    r.anchor_col = 1;
    r.source_sheet = "Data";
    r.config.source_sheet = "Data";
    r.config.row_fields = {"Region"};
    r.config.value_fields = {ValueField{"Sales", Aggregation::Sum, "Total Sales"}};
    r.config.show_row_totals = true;
    r.config.show_col_totals = true;
    report.embedded_pivots = {r};
    p.sheets.push_back(std::move(report));
    p.tabs.push_back(TabMeta{"Report", TabMetaKind::SheetTab, 1, false, ""});
    // An empty optional removes the part. With the metadata gone, the pivots have to come from the
    // workbook's pivot parts alone.
    return with_parts(write_ok(p), {{"customXml/metadata.json", std::nullopt}});
}

// Reads the package from memory and returns the pivots of the tab with that name. A failed read is
// reported and gives an empty list, as does a name that no tab has.
std::vector<EmbeddedPivotRecord> pivots_of(const std::string& pkg, const std::string& sheet) {
    auto back = xlsx_read(pkg, "/tmp/pivots.xlsx");
    EXPECT_TRUE(back) << back.message();
    if (!back) return {};
    for (std::size_t i = 0; i < back->tabs.size(); ++i) {
        // The tab's index leads to its sheet, and at() throws if that index is out of range.
        if (back->tabs[i].name == sheet) return back->sheets.at(back->tabs[i].sheet_index).embedded_pivots;
    }
    return {};
}

TEST(PivotRead, TheWrittenExampleComesBackOnItsSheet) {
    const std::string pkg = example_without_metadata();
    auto pivots = pivots_of(pkg, "Report");
    ASSERT_EQ(pivots.size(), 1u);
    const EmbeddedPivotRecord& r = pivots[0];
    // The pivot parts don't carry the id "p1", so the reader makes a new one of 36 characters.
    EXPECT_EQ(r.id.size(), 36u);
    // The anchor comes back from the table's location: B5 is row 4 and column 1 counted from zero.
    EXPECT_EQ(r.anchor_row, 4u);
    EXPECT_EQ(r.anchor_col, 1u);
    EXPECT_EQ(r.source_sheet, "Data");
    EXPECT_FALSE(r.panel_open);
    PivotConfig want;
    want.source_sheet = "Data";
    want.row_fields = {"Region"};
    want.value_fields = {ValueField{"Sales", Aggregation::Sum, "Total Sales"}};
    want.show_row_totals = true;
    want.show_col_totals = true;
    // These bounds were not set in the record that was saved. They come from the cache's range
    // A2:C101: row 2 becomes 1, column A becomes 0 and column C becomes 2.
    want.source_row_start = 1;
    want.source_col_start = 0;
    want.source_col_end = 2;
    want.layout = PivotLayout::Tabular;
    // The whole config is compared, so a field that is not set above has to keep its default
    // value.
    EXPECT_EQ(r.config, want);
    // The pivot belongs to the sheet it stands on, not to the sheet it takes its data from.
    EXPECT_TRUE(pivots_of(pkg, "Data").empty());
    // Read again, the record takes a new id.
    EXPECT_NE(pivots_of(pkg, "Report").at(0).id, r.id);
}

TEST(PivotRead, TotalsUnknownAggregationsAndCachesWithoutASheet) {
    const std::string pkg = example_without_metadata();
    const std::string table = *part(pkg, "xl/pivotTables/pivotTable1.xml");
    // Both grand total attributes are edited, one to the word false and the other to 0. Read back,
    // the row totals are off and the column totals stay on.
    std::string words = replaced(replaced(table, "colGrandTotals=\"1\"", "colGrandTotals=\"false\""),
                                 "rowGrandTotals=\"1\"", "rowGrandTotals=\"0\"");
    auto totals = pivots_of(with_parts(pkg, {{"xl/pivotTables/pivotTable1.xml", words}}), "Report");
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_TRUE(totals[0].config.show_col_totals);
    EXPECT_FALSE(totals[0].config.show_row_totals);

    // Created after the reads above, so the count below concerns the edited aggregation.
    LogLines log;
    const std::string varp = with_parts(pkg, {{"xl/pivotTables/pivotTable1.xml",
                                               replaced(table, "subtotal=\"sum\"", "subtotal=\"varp\"")}});
    auto back = xlsx_read(varp, "/tmp/varp.xlsx");
    ASSERT_TRUE(back) << back.message();
    // An aggregation without a form here doesn't lose the field: it is read as a sum, and the
    // result counts how often that happened so that a caller can tell.
    EXPECT_EQ(back->pivot_aggregations_read_as_sum, 1u);
    const auto& fields = back->sheets.at(1).embedded_pivots.at(0).config.value_fields;
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].aggregation, Aggregation::Sum);
    int warned = 0;
    for (const std::string& line : log.lines()) {
        // The table, the field and the unknown word have to be in one warning line, so that a user
        // can find the value concerned.
        if (line.find("WARN") != std::string::npos && line.find("'PivotTable1'") != std::string::npos &&
            line.find("'Sales'") != std::string::npos && line.find("'varp'") != std::string::npos)
            ++warned;
    }
    EXPECT_EQ(warned, 1);

    const std::string cache = *part(pkg, "xl/pivotCache/pivotCacheDefinition1.xml");
    // The source is now given by a name instead of a sheet and a range. No source sheet can be
    // taken from that, so no record is made.
    const std::string named = replaced(cache, "<worksheetSource ref=\"A2:C101\" sheet=\"Data\"/>",
                                       "<worksheetSource name=\"Sales\"/>");
    EXPECT_TRUE(pivots_of(with_parts(pkg, {{"xl/pivotCache/pivotCacheDefinition1.xml", named}}), "Report").empty());
}

// Indices and references from the file are checked before they are used:
// a negative or overflowing field index, a data field past the cache's
// fields and a location that is no cell give fewer fields, never a crash.
TEST(PivotRead, HostileIndicesAndReferencesAreDropped) {
    const std::string pkg = example_without_metadata();
    const std::string table = *part(pkg, "xl/pivotTables/pivotTable1.xml");
    // Three bad row fields replace the good one. -7 is negative, the twenty nines are more than 64
    // bits can hold, and 3 is one past the last of the cache's three fields, 0 to 2.
    std::string hostile = replaced(table, "<field x=\"0\"/>",
                                   "<field x=\"-7\"/><field x=\"99999999999999999999\"/><field x=\"3\"/>");
    // This is the largest unsigned 64-bit number, so adding one to it in a bounds check would wrap
    // to 0 and let it through.
    hostile = replaced(hostile, "fld=\"1\"", "fld=\"18446744073709551615\"");
    // The reference is no cell, and the anchor falls back to the sheet's first cell, row 0 and
    // column 0.
    hostile = replaced(hostile, "<location ref=\"B5:D25\"", "<location ref=\"ZZZZZZZZZZZZZZZ1:&amp;\"");
    auto pivots = pivots_of(with_parts(pkg, {{"xl/pivotTables/pivotTable1.xml", hostile}}), "Report");
    // Bad fields cost the pivot those fields and not the whole record.
    ASSERT_EQ(pivots.size(), 1u);
    // The overflowing index reads as 0 (Region); -7 and 3 are dropped.
    EXPECT_EQ(pivots[0].config.row_fields, std::vector<std::string>{"Region"});
    EXPECT_TRUE(pivots[0].config.value_fields.empty());
    EXPECT_EQ(pivots[0].anchor_row, 0u);
    EXPECT_EQ(pivots[0].anchor_col, 0u);
    // A cache id nothing names gives no record.
    const std::string orphan = replaced(table, "cacheId=\"1\"", "cacheId=\"4294967296\"");
    EXPECT_TRUE(pivots_of(with_parts(pkg, {{"xl/pivotTables/pivotTable1.xml", orphan}}), "Report").empty());
}

TEST(PivotRead, APivotPartSharedByTwoSheetsGivesTwoRecords) {
    const std::string pkg = example_without_metadata();
    // Gives the first worksheet, Data, a relationship to the table that Report already uses. The
    // target is relative to xl/worksheets, so it leads to xl/pivotTables/pivotTable1.xml.
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId9\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable\" "
        "Target=\"../pivotTables/pivotTable1.xml\"/></Relationships>";
    const std::string shared = with_parts(pkg, {{"xl/worksheets/_rels/sheet1.xml.rels", rels}});
    auto on_data = pivots_of(shared, "Data");
    auto on_report = pivots_of(shared, "Report");
    ASSERT_EQ(on_data.size(), 1u);
    ASSERT_EQ(on_report.size(), 1u);
    // The record is made once per sheet, so the two have separate ids but equal configs.
    EXPECT_NE(on_data[0].id, on_report[0].id);
    EXPECT_EQ(on_data[0].config, on_report[0].config);
}

// Decrypted in memory, the package gives its pivots all the same.
TEST(PivotRead, AProtectedWorkbookReadsTheSame) {
    // The package is encrypted as a whole, so its pivot parts can't be read from the file's raw
    // bytes; they have to come from the decrypted copy.
    auto locked = ooxml_encrypt(example_without_metadata(), "pw");
    ASSERT_TRUE(locked) << locked.message();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vx-pivots-" + std::to_string(::getpid()) + ".xlsx")).string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is opened.
    std::ofstream(path, std::ios::binary) << *locked;
    auto back = project_open(path, std::string("pw"), {});
    // Removed before the checks, so a failed assertion doesn't leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << back.message();
    ASSERT_EQ(back->sheets.at(1).embedded_pivots.size(), 1u);
    EXPECT_EQ(back->sheets.at(1).embedded_pivots[0].config.row_fields, std::vector<std::string>{"Region"});
}

// The workbook part links a table's cache id to its cache part. Without it the table on Report is
// still there but can't be resolved, and the result is empty instead of an error.
TEST(PivotRead, APackageWithoutItsWorkbookPartGivesNothing) {
    const std::string pkg = with_parts(example_without_metadata(), {{"xl/workbook.xml", std::nullopt}});
    auto zip = xlsx::ZipReader::open(pkg);
    ASSERT_TRUE(zip);
    // The sheet list is written by hand and the pivot reader is called directly, because this
    // package has no workbook part to take the list from.
    std::vector<xlsx::SheetEntry> sheets = {{"Report", true, "xl/worksheets/sheet2.xml"}};
    EXPECT_TRUE(read_native_pivots(**zip, sheets, 1 << 20).by_sheet.empty());
}

// The metadata's own list wins; a sheet whose list is empty takes the
// worksheet's pivots.
TEST(PivotRead, TheMetadataListWinsWhenItIsNotEmpty) {
    ProjectSheet data;
    data.column_names = {"Region", "Sales"};
    data.rows = {{"Region", "Sales"}, {"North", "1"}};
    // The metadata stays in the package this time, so the reader has two places to take the pivot
    // from.
    Project p = one_sheet_project(data);
    EmbeddedPivotRecord r;
    // An id that the pivot parts could not give back: a record read from them would have a new
    // one.
    r.id = "kept-id";
    r.source_sheet = "Data";
    r.config.source_sheet = "Data";
    r.config.row_fields = {"Region"};
    r.config.value_fields = {ValueField{"Sales", Aggregation::Average, "Mean"}};
    r.anchor_row = 10;
    p.sheets[0].embedded_pivots = {r};
    auto back = xlsx_read(write_ok(p), "/tmp/kept.xlsx");
    ASSERT_TRUE(back) << back.message();
    // Whole records are compared. The id and the source bounds, which are left unset here, both
    // differ in a record built from the pivot parts, so equality shows that the metadata's record
    // was used and that no second one was added.
    EXPECT_EQ(back->sheets.at(0).embedded_pivots, std::vector<EmbeddedPivotRecord>{r});
}

}  // namespace
}  // namespace projectdef
