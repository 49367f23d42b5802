// Pivot tables written as the workbook's own pivot parts: the cache over
// the source range with its fields, the table at the anchor, the patched
// workbook parts with relationship ids that cannot collide, and the pivots
// that are left out.
#include <gtest/gtest.h>

#include <set>

#include "projectdef/tests/log_lines.h"
#include "projectdef/xlsx/pivot_parts.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

// A source sheet Data with a header row of column names, Region, Sales and
// an empty name, 100 grid rows; the pivot on a second sheet Report.
Project pivot_project(std::vector<EmbeddedPivotRecord> pivots, std::string source = "Data") {
    // The same header is given twice, as column names and as grid row 0. The grid's 100 rows
    // therefore lie in worksheet rows 2 to 101, which is where the expected range A2:C101 comes
    // from.
    ProjectSheet data;
    data.column_names = {"Region", "Sales", ""};
    data.rows.push_back({"Region", "Sales", ""});
    // Adds 99 rows, 1 to 99, which with the header row make 100.
    for (int i = 1; i < 100; ++i) data.rows.push_back({i % 2 ? "North" : "South", std::to_string(i), ""});
    Project p = one_sheet_project(std::move(data));
    // The tab is renamed to the source, so a pivot with that source name resolves, and one with
    // another name does not.
    p.tabs[0].name = source;
    ProjectSheet report;
    // One empty cell is the whole content of Report. Data is the first worksheet and Report the
    // second, hence sheet2 in the part names below.
    report.rows = {{""}};
    report.embedded_pivots = std::move(pivots);
    p.sheets.push_back(std::move(report));
    p.tabs.push_back(TabMeta{"Report", TabMetaKind::SheetTab, 1, false, ""});
    return p;
}

// The source name is set in the record and in its config. The anchor is zero-based, so row 4 and
// column 1 mean cell B5. The source range is left unset, which takes the sheet's whole grid.
EmbeddedPivotRecord sales_pivot(std::string source = "Data") {
    EmbeddedPivotRecord r;
    r.id = "p1";
    r.anchor_row = 4;
    r.anchor_col = 1;
    r.source_sheet = source;
    r.config.source_sheet = source;
    r.config.row_fields = {"Region"};
    r.config.value_fields = {ValueField{"Sales", Aggregation::Sum, "Total Sales"}};
    r.config.show_row_totals = true;
    r.config.show_col_totals = true;
    return r;
}

TEST(PivotParts, TheExampleBecomesACacheAndATable) {
    std::string pkg = write_ok(pivot_project({sales_pivot()}));
    std::string cache = part(pkg, "xl/pivotCache/pivotCacheDefinition1.xml").value_or("");
    EXPECT_NE(cache.find("<worksheetSource ref=\"A2:C101\" sheet=\"Data\"/>"), std::string::npos) << cache;
    // The fields follow the source columns, so Region has index 0 and Sales index 1; the table
    // part refers to them by these indices. The shared items are empty, since the cache doesn't
    // list the values.
    EXPECT_NE(cache.find("<cacheFields count=\"3\">\n    <cacheField name=\"Region\" numFmtId=\"0\"><sharedItems "
                         "count=\"0\"/></cacheField>\n    <cacheField name=\"Sales\""),
              std::string::npos);
    // The third column has an empty name, and its cache field is named by the column letter
    // instead.
    EXPECT_NE(cache.find("<cacheField name=\"C\""), std::string::npos);
    // The program that opens the file is told to build the cache from the source range itself,
    // which is why no values need to be written.
    EXPECT_NE(cache.find("refreshOnLoad=\"1\""), std::string::npos);
    // An exact length: 230 bytes could not hold an element for each of the 100 source rows, so
    // this also shows that no records are written. Any change to the part's fixed text changes the
    // number.
    EXPECT_EQ(part(pkg, "xl/pivotCache/pivotCacheRecords1.xml").value_or("").size(), 230u);

    std::string table = part(pkg, "xl/pivotTables/pivotTable1.xml").value_or("");
    // The location starts at the anchor and covers three columns and 21 rows.
    EXPECT_NE(table.find("<location ref=\"B5:D25\""), std::string::npos) << table;
    // Index 0 is Region. On the column axis, -2 is the format's index for the values themselves
    // and not a source column.
    EXPECT_NE(table.find("  <rowFields count=\"1\">\n    <field x=\"0\"/>\n  </rowFields>\n"
                         "  <colFields count=\"1\">\n    <field x=\"-2\"/>\n  </colFields>\n"),
              std::string::npos)
        << table;
    // The data field points to Sales by its cache index 1 and carries the display name from the
    // config.
    EXPECT_NE(table.find("<dataField name=\"Total Sales\" fld=\"1\" subtotal=\"sum\" baseField=\"0\" baseItem=\"0\"/>"),
              std::string::npos);
    EXPECT_NE(table.find("<pivotField axis=\"axisRow\" showAll=\"0\">"), std::string::npos);

    EXPECT_NE(part(pkg, "[Content_Types].xml").value_or("").find("/xl/pivotTables/pivotTable1.xml"), std::string::npos);
    std::string book = part(pkg, "xl/workbook.xml").value_or("");
    // The id is cut off after rId because its number depends on how many relationships the
    // workbook already has.
    EXPECT_NE(book.find("<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId"), std::string::npos) << book;
    // The pivot sits on the second worksheet, which had no relationships.
    std::string rels = part(pkg, "xl/worksheets/_rels/sheet2.xml.rels").value_or("");
    // New ids start at 51 even when the worksheet had no relationships at all.
    EXPECT_NE(rels.find("Id=\"rId51\""), std::string::npos) << rels;
    EXPECT_NE(rels.find("Target=\"../pivotTables/pivotTable1.xml\""), std::string::npos);
}

// A source tab whose name the workbook cannot hold is named in the cache as
// its worksheet is: the cache named the tab ("Q1/Q2"), a sheet another
// program does not find, so its table could not be refreshed.
TEST(PivotParts, TheCacheNamesTheSourcesWorksheet) {
    // Worksheet names hold at most 31 characters, so this one is cut in the middle of "region".
    const std::string long_name = "Quarterly results of every region, 2024";
    const struct {
        std::string tab;
        std::string sheet;  // the worksheet's name as the workbook part writes it
    } cases[] = {
        {"Q1/Q2", "Q1_Q2"},
        {"'Sales'", "Sales"},
        {long_name, "Quarterly results of every regi"},
        {"R&D [x]", "R&amp;D _x_"},
        {"Data", "Data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // The pivot names its source by the tab's own name, so finding the source has to work on
        // that name and the changed one appears only in the output.
        std::string pkg = write_ok(pivot_project({sales_pivot(c.tab)}, c.tab));
        std::string book = part(pkg, "xl/workbook.xml").value_or("");
        EXPECT_NE(book.find("<sheet name=\"" + c.sheet + "\" sheetId=\"1\""), std::string::npos) << book;
        std::string cache = part(pkg, "xl/pivotCache/pivotCacheDefinition1.xml").value_or("");
        // The same expected string is looked for in the workbook part and in the cache, so the two
        // cannot drift apart unnoticed.
        EXPECT_NE(cache.find("<worksheetSource ref=\"A2:C101\" sheet=\"" + c.sheet + "\"/>"), std::string::npos)
            << cache;
    }
}

TEST(PivotParts, SubtotalsEscapingAndNumbering) {
    // A distinct count has no subtotal of its own in the file format and is written as a plain
    // count.
    EXPECT_EQ(pivot_subtotal_name(Aggregation::CountDistinct), "count");
    EXPECT_EQ(pivot_subtotal_name(Aggregation::StdDev), "stdDev");
    EmbeddedPivotRecord a = sales_pivot("R&D");
    // The copy keeps the same id and source, yet it gets its own table and cache: the part numbers
    // don't come from the record's id.
    EmbeddedPivotRecord b = a;
    b.anchor_row = 40;
    // The second field names a column that Data doesn't have.
    b.config.value_fields = {ValueField{"Sales", Aggregation::CountDistinct, "n"},
                             ValueField{"Missing", Aggregation::Sum, "gone"}};
    std::string pkg = write_ok(pivot_project({a, b}, "R&D"));
    EXPECT_NE(part(pkg, "xl/pivotCache/pivotCacheDefinition1.xml").value_or("").find("sheet=\"R&amp;D\""),
              std::string::npos);
    std::string second = part(pkg, "xl/pivotTables/pivotTable2.xml").value_or("");
    EXPECT_NE(second.find("cacheId=\"2\""), std::string::npos);
    EXPECT_NE(second.find("subtotal=\"count\""), std::string::npos);
    // The value field without a source column is dropped and the table
    // narrows with it.
    EXPECT_NE(second.find("<location ref=\"B41:D61\""), std::string::npos) << second;
    std::string book = part(pkg, "xl/workbook.xml").value_or("");
    EXPECT_NE(book.find("cacheId=\"1\""), std::string::npos);
    EXPECT_NE(book.find("cacheId=\"2\""), std::string::npos);
}

// The next id is one above the larger of 50 and the highest id present: rId3 gives 51, rId60 gives
// 61.
TEST(PivotParts, WorksheetRelationshipIdsGoAboveTheLargest) {
    const std::string head = "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"x\">";
    std::string low = add_pivot_table_relationships(head + "<Relationship Id=\"rId3\"/></Relationships>", {1});
    EXPECT_NE(low.find("Id=\"rId51\""), std::string::npos);
    // Two tables take consecutive ids, 61 and 62.
    std::string high = add_pivot_table_relationships(head + "<Relationship Id=\"rId60\"/></Relationships>", {1, 2});
    EXPECT_NE(high.find("Id=\"rId61\""), std::string::npos) << high;
    EXPECT_NE(high.find("Id=\"rId62\""), std::string::npos);
    // Without an existing relationships part a complete document is made, XML declaration
    // included. The 7 is the table part's number and shows up in the target; the relationship id
    // still starts at 51.
    std::string fresh = add_pivot_table_relationships(std::nullopt, {7});
    EXPECT_TRUE(fresh.starts_with("<?xml")) << fresh;
    EXPECT_NE(fresh.find("Id=\"rId51\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                         "pivotTable\" Target=\"../pivotTables/pivotTable7.xml\""),
              std::string::npos);
}

// With 60 worksheets the workbook's own relationships reach past rId50:
// the caches' ids start above them.
TEST(PivotParts, SixtySheetsAndOnePivotHaveUniqueRelationshipIds) {
    Project p = pivot_project({sales_pivot()});
    // Data and Report plus 58 empty sheets make 60. The sheet is added before its tab, so size
    // minus one is its own index.
    for (int i = 0; i < 58; ++i) {
        p.sheets.push_back(ProjectSheet{});
        p.tabs.push_back(TabMeta{"S" + std::to_string(i), TabMetaKind::SheetTab, p.sheets.size() - 1, false, ""});
    }
    std::string pkg = write_ok(p);
    std::string rels = part(pkg, "xl/_rels/workbook.xml.rels").value_or("");
    std::set<std::string> ids;
    std::size_t count = 0;
    // Each match is cut from its start up to the closing quote; the search for that quote begins
    // four characters on, just past the opening one.
    for (std::size_t at = rels.find("Id=\""); at != std::string::npos; at = rels.find("Id=\"", at + 1)) {
        ids.insert(rels.substr(at, rels.find('"', at + 4) - at));
        ++count;
    }
    // At least one relationship per worksheet and the pivot cache make more than 60. This also
    // guards the next check, which would hold for an empty list.
    EXPECT_GT(count, 60u);
    // The set drops repeats, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(ids.size(), count) << rels;
    std::string book = part(pkg, "xl/workbook.xml").value_or("");
    const std::size_t at = book.find("<pivotCache cacheId=\"1\" r:id=\"");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 30 characters long, so the id starts at that offset and runs to the
    // next quote.
    std::string id = book.substr(at + 30, book.find('"', at + 30) - at - 30);
    // The id used in the workbook has to lead to a relationship of the pivot cache type, not to a
    // worksheet that happens to have the same number.
    EXPECT_NE(rels.find("Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "pivotCacheDefinition\""),
              std::string::npos)
        << id;
}

// Four pivots that can't be written come before a good one. Each is left out on its own, without
// stopping the others.
TEST(PivotParts, PivotsThatDoNotResolveOrFitAreLeftOut) {
    EmbeddedPivotRecord missing = sales_pivot("Nowhere");
    EmbeddedPivotRecord beyond = sales_pivot();
    beyond.id = "far";
    // Rows are zero-based and a worksheet has 1,048,576 of them, so this anchor is one past the
    // last.
    beyond.anchor_row = 1'048'576;
    EmbeddedPivotRecord wide = sales_pivot();
    wide.id = "wide";
    // The last column's index is 16,383, so the anchor itself fits but a table three columns wide
    // does not.
    wide.anchor_col = 16'383;
    EmbeddedPivotRecord past_grid = sales_pivot();
    // The grid has rows 0 to 99, so a source that starts at 100 has nothing to read.
    past_grid.config.source_row_start = 100;
    LogLines log;
    Project p = pivot_project({missing, beyond, wide, past_grid, sales_pivot()});
    std::vector<PivotPartSpec> specs = build_pivot_part_specs(p);
    ASSERT_EQ(specs.size(), 1u);
    // The good pivot is fifth in the list and still gets number 1: a pivot that is left out uses
    // up no number.
    EXPECT_EQ(specs[0].number, 1u);
    int warned = 0;
    for (const std::string& line : log.lines()) {
        if (line.find("projectdef::xlsx") != std::string::npos && line.find("past the worksheet's limits") != std::string::npos)
            ++warned;
    }
    // One warning each for the anchor below the last row and for the table that is too wide. The
    // unknown source and the source past the grid don't give this message.
    EXPECT_EQ(warned, 2);

    // A workbook without pivots has no pivotCaches element, not an empty one.
    std::string none = write_ok(one_sheet_project(ProjectSheet{}));
    EXPECT_EQ(part(none, "xl/workbook.xml").value_or("").find("pivotCaches"), std::string::npos);
}

}  // namespace
}  // namespace projectdef
