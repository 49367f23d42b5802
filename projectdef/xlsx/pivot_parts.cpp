/*
 * Turns the pivots embedded in a project's sheets into the XML parts of a workbook package.
 * build_pivot_part_specs first resolves names into field indexes, cell references and part
 * numbers, leaving out pivots it cannot place; the printing and patching functions then work from
 * those specs. The parts form a chain: a worksheet's relationships lead to the pivot table, the
 * table's to its cache definition, and the definition's to the cache records, while the workbook
 * lists the cache definitions as well. The links hold by part number and relationship id, so the
 * functions that print the two ends of a link have to agree on both.
 */
#include "projectdef/xlsx/pivot_parts.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/xlsx/worksheet.h"
#include "platform/xlsx/xml_text.h"
#include "projectdef/xlsx/sheet_layout.h"
#include "projectdef/xlsx/sheet_names.h"
#include "sheetcore/color.h"

namespace projectdef {

namespace {

constexpr const char* kPivotPartsLog = "projectdef::xlsx";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";

// For names that come from the project (fields, sheets, values), where a quote or an ampersand
// would break the attribute around them.
std::string escaped(std::string_view text) {
    std::string out;
    xlsx::append_xml_attr(out, text);
    return out;
}

// `items` inserted before the first `tag`; the text unchanged without it.
std::string insert_before(std::string text, std::string_view tag, std::string_view items) {
    // Callers pass a closing tag, so the items become the last children of that element.
    std::size_t at = text.find(tag);
    if (at == std::string::npos) return text;
    text.insert(at, items);
    return text;
}

// The first match wins: of two columns headed "Sales", a pivot naming "Sales" gets the left one.
std::optional<std::size_t> position_of(const std::vector<std::string>& list, std::string_view name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end()) return std::nullopt;
    return static_cast<std::size_t>(it - list.begin());
}

}  // namespace

// The subtotal names of SpreadsheetML have no distinct count, so CountDistinct goes out as a plain
// count, and a program that recalculates the table counts repeated values too. The return after
// the switch covers values outside the enumerators.
std::string_view pivot_subtotal_name(Aggregation aggregation) {
    switch (aggregation) {
        case Aggregation::Sum: return "sum";
        case Aggregation::Count:
        case Aggregation::CountDistinct: return "count";
        case Aggregation::Average: return "average";
        case Aggregation::Min: return "min";
        case Aggregation::Max: return "max";
        case Aggregation::StdDev: return "stdDev";
    }
    return "sum";
}

std::vector<PivotPartSpec> build_pivot_part_specs(const Project& project) {
    // A tab's place among the sheet tabs alone, counted from 0: in the order sheet, other kind,
    // sheet, the last one is 1. Sheet tabs with a sheet_index out of range are counted too, so
    // they still move the later ones along.
    std::unordered_map<std::string, std::uint32_t> positions;
    std::uint32_t next = 0;
    for (const TabMeta& tab : project.tabs) {
        if (tab.kind == TabMetaKind::SheetTab) positions[tab.name] = next++;
    }
    // A source tab is named in the cache by its worksheet's name, which
    // differs from the tab's where the workbook cannot hold the tab's
    // ("Q1/Q2" is the worksheet Q1_Q2): another program finds no sheet of
    // the tab's name.
    const std::vector<std::string> worksheet = worksheet_names(project.tabs);
    struct Source {
        const ProjectSheet* sheet = nullptr;
        const std::string* worksheet = nullptr;
    };
    // The first sheet tab of the name decides, even when its sheet_index is out of range.
    // `worksheet` is read by tab index, which counts tabs of other kinds too, unlike `positions`.
    // The pointers lead into `project` and the local list, neither of which changes while the
    // specs are built.
    auto source_of = [&](const std::string& name) -> Source {
        for (std::size_t i = 0; i < project.tabs.size(); ++i) {
            const TabMeta& tab = project.tabs[i];
            if (tab.kind != TabMetaKind::SheetTab || tab.name != name) continue;
            if (tab.sheet_index >= project.sheets.size()) return {};
            return {&project.sheets[tab.sheet_index], &worksheet[i]};
        }
        return {};
    };

    std::vector<PivotPartSpec> specs;
    // Goes up only when a spec is kept, so the part numbers run 1, 2, 3 without gaps across the
    // workbook even when pivots are left out.
    std::uint32_t n = 1;
    for (const TabMeta& tab : project.tabs) {
        if (tab.kind != TabMetaKind::SheetTab || tab.sheet_index >= project.sheets.size()) continue;
        const std::uint32_t target = positions[tab.name];
        for (const EmbeddedPivotRecord& pivot : project.sheets[tab.sheet_index].embedded_pivots) {
            const Source found = source_of(pivot.source_sheet);
            if (found.sheet == nullptr) continue;
            const ProjectSheet* source = found.sheet;
            const PivotConfig& config = pivot.config;
            const std::uint64_t rows = source->rows.size();
            // The start row holds the headings, so it has to exist. The test also turns away a
            // source without rows, which keeps rows - 1 below from wrapping.
            if (config.source_row_start >= rows) continue;
            const std::vector<std::string>& header = source->rows[config.source_row_start];
            const std::uint64_t last = header.empty() ? 0 : header.size() - 1;
            // The heading row bounds the columns: with 4 headings, an end of 9 or no end at all
            // becomes 3. An empty heading row still counts as one column, column 0.
            const std::uint64_t last_col =
                config.source_col_end && *config.source_col_end <= last ? *config.source_col_end : last;
            if (last_col < config.source_col_start) continue;

            PivotPartSpec spec;
            for (std::uint64_t c = config.source_col_start; c <= last_col; ++c) {
                // A column without a heading takes its worksheet letter, so column index 2 becomes
                // the field "C". The configured names below are looked up against these names.
                spec.fields.push_back(c < header.size() && !header[c].empty() ? header[c]
                                                                                : sheetcore::column_letters(c));
            }
            // The indexes count within `fields`, that is from source_col_start: with a start of 2,
            // worksheet column 3 is field 1. A configured name that matches no field is dropped
            // while the pivot itself is kept.
            for (const std::string& name : config.row_fields)
                if (auto at = position_of(spec.fields, name)) spec.row_fields.push_back(*at);
            for (const std::string& name : config.col_fields)
                if (auto at = position_of(spec.fields, name)) spec.col_fields.push_back(*at);
            for (const ValueField& v : config.value_fields)
                if (auto at = position_of(spec.fields, v.source_col))
                    spec.data_fields.push_back(PivotDataFieldSpec{v.display_name, *at, v.aggregation});

            // The table spans 21 rows and one column per value (two without
            // values) beside the row labels, one more with column totals. A
            // table that would not fit the worksheet is left out: cut to the
            // worksheet it would land on another cell.
            const std::uint64_t k = spec.data_fields.size();
            // Three values with column totals give 3 + 1 + 1 = 5; no values and no totals give 2.
            // pivot_parts works out the same width again for the table's location, so the two
            // formulas must change together.
            const std::uint64_t width = (k > 0 ? k + 1 : 2) + (config.show_col_totals ? 1 : 0);
            // The limit is lowered instead of the anchor being raised, so a huge anchor cannot
            // wrap round in an addition and slip through. Passing the test also keeps the anchor
            // within the 32 bits it is cast to below.
            if (pivot.anchor_row > xlsx::kMaxRow - 20 || pivot.anchor_col > xlsx::kMaxCol - (width - 1)) {
                VX_LOG_WARN(kPivotPartsLog,
                            "sheet '{}': pivot table {} at row {}, column {} lies past the worksheet's limits; "
                            "left out of the worksheet",
                            tab.name, pivot.id, pivot.anchor_row, pivot.anchor_col);
                continue;
            }
            // Custom column names take a worksheet row of their own above the data and push it
            // down by one. For 10 rows from row 0, columns 0 to 3 and no end row, the reference is
            // "A2:D11" with them and "A1:D10" without. An end row of 4 without them makes 5 the
            // last row; an end past the data is cut to the last row there is.
            const std::uint64_t H = has_custom_column_names(*source) ? 1 : 0;
            const std::uint64_t end =
                config.source_row_end ? H + std::min(*config.source_row_end, rows - 1) + 1 : H + rows;
            spec.source_ref = fmt::format("{}{}:{}{}", sheetcore::column_letters(config.source_col_start),
                                          config.source_row_start + H + 1, sheetcore::column_letters(last_col), end);
            spec.source_sheet = *found.worksheet;
            spec.number = n++;
            spec.target_position = target;
            spec.anchor_row = static_cast<std::uint32_t>(pivot.anchor_row);
            spec.anchor_col = static_cast<std::uint32_t>(pivot.anchor_col);
            spec.show_row_totals = config.show_row_totals;
            spec.show_col_totals = config.show_col_totals;
            specs.push_back(std::move(spec));
        }
    }
    return specs;
}

// Looks at ids written as rId and a number: "rId3" and "rId12" give 12. Other ids are passed over,
// as they cannot equal the rId numbers made from the result. Text without such an id gives 0, so
// the callers' + 1 starts at 1.
std::uint64_t largest_relationship_id(std::string_view rels) {
    constexpr std::string_view kId = "Id=\"rId";
    std::uint64_t largest = 0;
    for (std::size_t at = rels.find(kId); at != std::string_view::npos; at = rels.find(kId, at + 1)) {
        std::size_t i = at + kId.size();
        if (i >= rels.size() || rels[i] < '0' || rels[i] > '9') continue;
        std::uint64_t v = 0;
        for (; i < rels.size() && rels[i] >= '0' && rels[i] <= '9'; ++i) {
            // Held at the largest 32-bit value, so a long run of digits cannot overflow v, and the
            // callers can still add to the result in 64 bits.
            v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(rels[i] - '0'),
                                        std::numeric_limits<std::uint32_t>::max());
        }
        largest = std::max(largest, v);
    }
    return largest;
}

std::string add_pivot_table_relationships(const std::optional<std::string>& existing,
                                          const std::vector<std::uint32_t>& numbers) {
    std::uint64_t first = 51;
    // Existing ids stay as they are and the new ones start above them, at 51 or higher: a part
    // whose largest is rId3 continues with rId51, one with rId60 continues with rId61.
    if (existing && existing->size() >= 8) first = std::max<std::uint64_t>(largest_relationship_id(*existing) + 1, 51);
    std::string items;
    for (std::size_t j = 0; j < numbers.size(); ++j) {
        items += fmt::format("<Relationship Id=\"rId{}\" Type=\"{}/pivotTable\" Target=\"../pivotTables/pivotTable{}.xml\"/>",
                             first + j, kRels, numbers[j]);
    }
    // Text without the closing tag, for instance an empty element closed in itself, offers no
    // place to insert into, so a whole new part is printed instead.
    if (existing && existing->find("</Relationships>") != std::string::npos) {
        return insert_before(*existing, "</Relationships>", items);
    }
    return fmt::format("{}<Relationships xmlns=\"{}\">\n{}\n</Relationships>", kDeclaration, kPackageRels, items);
}

// The parts end in ".xml" and would otherwise take the type of that extension, hence a declaration
// by name. The names must equal the entry names in pivot_parts, with a "/" in front.
std::string patch_content_types(std::string text, const std::vector<PivotPartSpec>& specs) {
    std::string items;
    for (const PivotPartSpec& s : specs) {
        items += fmt::format(
            "<Override PartName=\"/xl/pivotCache/pivotCacheDefinition{0}.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml\"/>"
            "<Override PartName=\"/xl/pivotCache/pivotCacheRecords{0}.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml\"/>"
            "<Override PartName=\"/xl/pivotTables/pivotTable{0}.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml\"/>",
            s.number);
    }
    return insert_before(std::move(text), "</Types>", items);
}

// The cacheId is the spec's number, which the pivot table repeats to find its cache; the r:id
// meets the relationship patch_workbook_rels prints for the same i. The "r" prefix is not declared
// here, so the workbook's text has to bind it already. Without specs an empty list would be added,
// which is why write_package_parts patches only when there are pivots.
std::string patch_workbook(std::string text, const std::vector<PivotPartSpec>& specs, std::uint64_t first_cache_rel) {
    std::string items = "<pivotCaches>";
    for (std::size_t i = 0; i < specs.size(); ++i) {
        items += fmt::format("<pivotCache cacheId=\"{}\" r:id=\"rId{}\"/>", specs[i].number, first_cache_rel + i);
    }
    items += "</pivotCaches>";
    return insert_before(std::move(text), "</workbook>", items);
}

// Needs the same specs in the same order and the same first id as patch_workbook. With a first id
// of 8, the second spec is rId9 in both. The targets are relative to the "xl" folder.
std::string patch_workbook_rels(std::string text, const std::vector<PivotPartSpec>& specs,
                                std::uint64_t first_cache_rel) {
    std::string items;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        items += fmt::format(
            "<Relationship Id=\"rId{}\" Type=\"{}/pivotCacheDefinition\" Target=\"pivotCache/pivotCacheDefinition{}.xml\"/>",
            first_cache_rel + i, kRels, specs[i].number);
    }
    return insert_before(std::move(text), "</Relationships>", items);
}

// Returns (entry name, text) pairs in a fixed order: cache definition, cache records, cache
// relationships, table, table relationships. write_package_parts picks its error texts by that
// order.
std::vector<std::pair<std::string, std::string>> pivot_parts(const PivotPartSpec& s) {
    const std::uint32_t n = s.number;
    std::vector<std::pair<std::string, std::string>> parts;

    // The cache goes out without records and with refreshOnLoad set, so the program that opens the
    // workbook reads the source range and fills the table itself. rId1 is the single relationship
    // in the definition's own relationships part below. source_ref is printed unescaped because it
    // holds just column letters, digits and a colon.
    std::string cache = fmt::format(
        "{}<pivotCacheDefinition xmlns=\"{}\" xmlns:r=\"{}\" r:id=\"rId1\" refreshOnLoad=\"1\" refreshedBy=\"Vantorix\" "
        "createdVersion=\"6\" minRefreshableVersion=\"3\" recordCount=\"0\">\n"
        "  <cacheSource type=\"worksheet\">\n"
        "    <worksheetSource ref=\"{}\" sheet=\"{}\"/>\n"
        "  </cacheSource>\n"
        "  <cacheFields count=\"{}\">\n",
        kDeclaration, kMain, kRels, s.source_ref, escaped(s.source_sheet), s.fields.size());
    for (const std::string& f : s.fields) {
        cache += fmt::format("    <cacheField name=\"{}\" numFmtId=\"0\"><sharedItems count=\"0\"/></cacheField>\n",
                             escaped(f));
    }
    cache += "  </cacheFields>\n</pivotCacheDefinition>";
    parts.emplace_back(fmt::format("xl/pivotCache/pivotCacheDefinition{}.xml", n), std::move(cache));

    parts.emplace_back(fmt::format("xl/pivotCache/pivotCacheRecords{}.xml", n),
                       fmt::format("{}<pivotCacheRecords xmlns=\"{}\" xmlns:r=\"{}\" count=\"0\"/>", kDeclaration,
                                   kMain, kRels));
    parts.emplace_back(fmt::format("xl/pivotCache/_rels/pivotCacheDefinition{}.xml.rels", n),
                       fmt::format("{}<Relationships xmlns=\"{}\">\n  <Relationship Id=\"rId1\" "
                                   "Type=\"{}/pivotCacheRecords\" Target=\"pivotCacheRecords{}.xml\"/>\n</Relationships>",
                                   kDeclaration, kPackageRels, kRels, n));

    const std::uint64_t k = s.data_fields.size();
    const std::uint64_t width = (k > 0 ? k + 1 : 2) + (s.show_col_totals ? 1 : 0);
    // Anchors count from 0 and cell references from 1. Row 0, column 5 with two values and column
    // totals is 4 columns wide and gives "F1:I21". The anchor is widened to 64 bits before
    // anything is added to it.
    const std::string location =
        fmt::format("{}{}:{}{}", sheetcore::column_letters(s.anchor_col), std::uint64_t(s.anchor_row) + 1,
                    sheetcore::column_letters(std::uint64_t(s.anchor_col) + width - 1), std::uint64_t(s.anchor_row) + 21);
    std::string table = fmt::format(
        "{}<pivotTableDefinition xmlns=\"{}\" name=\"PivotTable{}\" cacheId=\"{}\" dataCaption=\"Values\" "
        "updatedVersion=\"6\" minRefreshableVersion=\"3\" createdVersion=\"6\" indent=\"0\" outline=\"0\" "
        "outlineData=\"0\" compact=\"0\" compactData=\"0\" showDrill=\"1\" rowGrandTotals=\"{}\" colGrandTotals=\"{}\" "
        "multipleFieldFilters=\"0\">\n"
        "  <location ref=\"{}\" firstHeaderRow=\"1\" firstDataRow=\"2\" firstDataCol=\"1\"/>\n"
        "  <pivotFields count=\"{}\">\n",
        kDeclaration, kMain, n, n, s.show_row_totals ? 1 : 0, s.show_col_totals ? 1 : 0, location, s.fields.size());
    auto has = [](const std::vector<std::uint64_t>& list, std::uint64_t i) {
        return std::find(list.begin(), list.end(), i) != list.end();
    };
    // Each field gets its element, used or not, because the x and fld indexes further down count
    // these elements in order. A field named for both rows and columns is marked as a row field.
    // The one default item stands in until the refresh lists the real values.
    for (std::uint64_t i = 0; i < s.fields.size(); ++i) {
        std::string_view axis = has(s.row_fields, i)   ? " axis=\"axisRow\""
                                : has(s.col_fields, i) ? " axis=\"axisCol\""
                                                       : "";
        table += fmt::format(
            "    <pivotField{} showAll=\"0\"><items count=\"1\"><item t=\"default\"/></items></pivotField>\n", axis);
    }
    table += "  </pivotFields>\n";
    // Leaves off the last line break, which the caller adds whether or not a block was printed; an
    // empty list therefore leaves just a blank line.
    auto block = [](std::string_view tag, const std::vector<std::uint64_t>& list) {
        std::string out = fmt::format("  <{} count=\"{}\">\n", tag, list.size());
        for (std::uint64_t x : list) out += fmt::format("    <field x=\"{}\"/>\n", x);
        out += fmt::format("  </{}>", tag);
        return out;
    };
    table += s.row_fields.empty() ? std::string() : block("rowFields", s.row_fields);
    table += '\n';
    // Without column fields the values themselves head the columns, which SpreadsheetML writes as
    // field -2. With no values either, the element is left out.
    if (s.col_fields.empty()) {
        if (k > 0) table += "  <colFields count=\"1\">\n    <field x=\"-2\"/>\n  </colFields>";
    } else {
        table += block("colFields", s.col_fields);
    }
    table += '\n';
    table += "  <rowItems count=\"1\"><i><x/></i></rowItems>\n  <colItems count=\"1\"><i/></colItems>\n";
    if (k > 0) {
        // baseField has to be an index into the fields, so it is the first row field, or field 0
        // when there are none.
        const std::uint64_t base = s.row_fields.empty() ? 0 : s.row_fields.front();
        table += fmt::format("  <dataFields count=\"{}\">\n", k);
        // `name` is the heading shown and `fld` the source column, so two values, say a sum and an
        // average, can draw on the same field.
        for (const PivotDataFieldSpec& d : s.data_fields) {
            table += fmt::format("    <dataField name=\"{}\" fld=\"{}\" subtotal=\"{}\" baseField=\"{}\" baseItem=\"0\"/>\n",
                                 escaped(d.name), d.field_index, pivot_subtotal_name(d.aggregation), base);
        }
        table += "  </dataFields>";
    }
    table += "\n</pivotTableDefinition>";
    parts.emplace_back(fmt::format("xl/pivotTables/pivotTable{}.xml", n), std::move(table));
    // The table's way to its cache definition. The target is relative to "xl/pivotTables", hence
    // the step up with "..".
    parts.emplace_back(fmt::format("xl/pivotTables/_rels/pivotTable{}.xml.rels", n),
                       fmt::format("{}<Relationships xmlns=\"{}\">\n  <Relationship Id=\"rId1\" "
                                   "Type=\"{}/pivotCacheDefinition\" Target=\"../pivotCache/pivotCacheDefinition{}.xml\"/>"
                                   "\n</Relationships>",
                                   kDeclaration, kPackageRels, kRels, n));
    return parts;
}

}  // namespace projectdef
