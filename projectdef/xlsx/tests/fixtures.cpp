/*
 * Builds in-memory projects for the writer's tests and picks written packages apart again.
 * Packages travel as byte strings: write_ok makes one from a project, with_parts derives an
 * altered one, and part unpacks a single entry as text. The cell, string and style readers sit on
 * top of part and find elements by plain text search rather than by parsing XML, so they depend on
 * how tags and attributes are spelled and ordered. They chain: the element from cell_xml goes to
 * style_of, whose number selects the entry that xf_xml and number_format_of look up.
 */
#include "projectdef/xlsx/tests/fixtures.h"

#include <gtest/gtest.h>

#include "platform/xlsx/zip_archive.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/model/conditional_rule.h"
#include "projectdef/xlsx/write.h"

namespace projectdef::testing {

Project one_sheet_project(ProjectSheet sheet) {
    Project p;
    p.name = "Test";
    p.created_at = "2024-01-01T00:00:00Z";
    p.updated_at = "2024-01-01T00:00:00Z";
    // The index 0 points at the only sheet, pushed on the next line.
    p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, ""});
    p.sheets.push_back(std::move(sheet));
    return p;
}

std::string write_ok(const Project& project) {
    auto bytes = xlsx_write(project);
    // EXPECT_TRUE does not stop the test, so after a failed write the caller goes on with an empty
    // string. The message is asked for only when there is an error.
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.message());
    return bytes ? *bytes : std::string();
}

// Untouched entries are copied in their old order, then the changed ones are appended in name
// order, so a replaced part moves to the end. A package that cannot be opened or finished gives an
// empty string.
std::string with_parts(const std::string& package, const std::map<std::string, std::optional<std::string>>& changes) {
    auto reader = xlsx::ZipReader::open(package);
    if (!reader) return {};
    xlsx::ZipWriter out;
    // One value-initialised time serves all entries, so the clock plays no part here.
    const xlsx::DosTime t{};
    for (std::size_t i = 0; i < (*reader)->entry_count(); ++i) {
        std::string name = *(*reader)->entry_name(i);
        // Skips replaced and removed parts alike; without this a replaced part would be in the
        // archive twice.
        if (changes.count(name) != 0) continue;
        (void)out.add_copy(name, **reader, i, xlsx::ZipMethod::Deflate, t);
    }
    for (const auto& [name, text] : changes) {
        if (text) (void)out.add(name, *text, xlsx::ZipMethod::Deflate, t);
    }
    auto bytes = out.finish();
    return bytes ? *bytes : std::string();
}

// An unopenable package, an absent entry and a failed read all give nullopt, so callers cannot
// tell them apart.
std::optional<std::string> part(const std::string& package, const std::string& name) {
    auto reader = xlsx::ZipReader::open(package);
    if (!reader) return std::nullopt;
    long at = (*reader)->find(name);
    // Must come before the cast below, which would turn a negative position into a huge index.
    if (at < 0) return std::nullopt;
    auto bytes = (*reader)->read(static_cast<std::size_t>(at));
    if (!bytes) return std::nullopt;
    return *bytes;
}

std::vector<std::string> entry_names(const std::string& package) {
    std::vector<std::string> names;
    auto reader = xlsx::ZipReader::open(package);
    if (!reader) return names;
    for (std::size_t i = 0; i < (*reader)->entry_count(); ++i) names.push_back(*(*reader)->entry_name(i));
    return names;
}

std::string cell_xml(const std::string& package, const std::string& ref, int sheet) {
    // The sheet number goes straight into the part name; the workbook's own sheet list is not
    // consulted. A missing part becomes empty text, in which no cell is found.
    std::string xml = part(package, "xl/worksheets/sheet" + std::to_string(sheet) + ".xml").value_or("");
    // The closing quote belongs to the search: without it "A1" would also match "A10". The r
    // attribute has to come first in the tag.
    std::size_t at = xml.find("<c r=\"" + ref + "\"");
    if (at == std::string::npos) return "";
    std::size_t close = xml.find('>', at);
    // An empty cell such as <c r="B2" s="3"/> ends at its own start tag. Searching for </c> there
    // would run on into a later cell.
    if (xml[close - 1] == '/') return xml.substr(at, close + 1 - at);
    std::size_t end = xml.find("</c>", at);
    return xml.substr(at, end + 4 - at);
}

std::string shared_string(const std::string& package, int index) {
    std::string sst = part(package, "xl/sharedStrings.xml").value_or("");
    std::size_t at = 0;
    // The index is 0-based, so index 2 takes three hits. Stepping 4 characters past each <si>
    // keeps the next search from finding the same one.
    for (int i = 0; i <= index; ++i) {
        at = sst.find("<si>", at);
        // Text inside XML cannot hold a bare "<", so this marker cannot be mistaken for a stored
        // string.
        if (at == std::string::npos) return "<missing>";
        at += 4;
    }
    // Looks for the end of the <t tag separately because the tag may carry attributes such as
    // xml:space. Only the first <t> of the item is returned, with XML escapes left as they stand.
    std::size_t t = sst.find('>', sst.find("<t", at)) + 1;
    return sst.substr(t, sst.find("</t>", t) - t);
}

std::string xf_xml(const std::string& package, int xf) {
    std::string styles = part(package, "xl/styles.xml").value_or("");
    // Starting at cellXfs matters because cellStyleXfs, which comes earlier in a stylesheet, holds
    // <xf> elements too.
    std::size_t at = styles.find("<cellXfs");
    // The + 1 steps off the previous hit. The entry must exist: xf has to be below the number of
    // entries.
    for (int i = 0; i <= xf; ++i) at = styles.find("<xf ", at + 1);
    std::size_t end = styles.find("<xf ", at + 1);
    std::size_t close = styles.find("</cellXfs>", at);
    // For the last entry no further <xf is found and end is npos, the largest value, so the
    // minimum picks the closing tag. Child elements of the entry are included.
    return styles.substr(at, std::min(end, close) - at);
}

// Gives "14" for a built-in format and id plus code, such as "167:dd.mm.yyyy", for a custom one.
// The code keeps its XML escapes.
std::string number_format_of(const std::string& package, int xf) {
    std::string entry = xf_xml(package, xf);
    std::size_t at = entry.find("numFmtId=\"") + 10;
    std::string id = entry.substr(at, entry.find('"', at) - at);
    // Ids below 164 are reserved for built-in formats, which need no numFmt element to look up.
    if (std::stoi(id) < 164) return id;
    std::string styles = part(package, "xl/styles.xml").value_or("");
    std::size_t f = styles.find("<numFmt numFmtId=\"" + id + "\" formatCode=\"");
    std::size_t code = styles.find("formatCode=\"", f) + 12;
    return id + ":" + styles.substr(code, styles.find('"', code) - code);
}

int style_of(const std::string& cell) {
    // The leading space keeps the search from matching the tail of a longer attribute name. In <c
    // r="B2" s="3" t="s"> it finds 3, and stoi stops at the quote.
    std::size_t at = cell.find(" s=\"");
    if (at == std::string::npos) return 0;
    return std::stoi(cell.substr(at + 4));
}


Project every_setting_project() {
    Project p;
    p.name = "Every setting";
    p.created_at = "2024-01-02T03:04:05Z";
    p.updated_at = "2024-01-02T03:04:06Z";
    for (std::size_t i = 0; i < p.project_id.size(); ++i) p.project_id[i] = static_cast<std::uint8_t>(i + 1);
    // Selects "Pivots", the second sheet pushed at the end.
    p.active_sheet = 1;

    ProjectSheet data;
    data.column_names = {"region", "amount", "when"};
    data.rows = {{"north", "10", "2024-03-15"}, {"south", "-2.5", "2024-03-16"}, {"north", "7", ""},
                 {"east", "", "2024-03-18"}};
    data.visible_cols = {0, 1, 2};
    data.col_widths = {90.0f, 64.0f, 120.0f};
    // Agrees with the result stored in the edit below: A3 holds "north", which has five letters.
    data.rows[2][2] = "5";
    data.cell_edits.push_back(CellEdit{2, 2, "=LEN(A3)", "5", std::nullopt});
    data.hidden_rows = {1};
    // Row 0 stays as the filter's header, row 1 fails on "south", row 2 passes on "north" but its
    // "5" is not among the texts for column 2, and row 3 passes both. With an empty text in row
    // 2's last cell, that row would pass as well.
    data.visible_rows = {0, 3};  // what the filter below leaves
    // Replaces the plain order set above, so display order and storage order differ.
    data.visible_cols = {0, 2, 1};
    data.h_scroll = 12.5f;
    data.frozen_rows = 1;
    data.frozen_cols = 1;
    data.cursor_row = 2;
    data.cursor_col = 1;
    data.query_sql = "SELECT region, amount, \"when\" FROM sales";
    data.query_source_sheet = "Sales";
    QueryOrigin origin;
    origin.connection_id = 7;
    origin.sql = "SELECT * FROM sales WHERE amount > 0";
    // The result is dereferenced at once, so the literal must remain a valid RFC 3339 time.
    origin.ran_at = *parse_rfc3339("2024-03-15T08:00:00.25Z");
    for (std::size_t i = 0; i < origin.credentials_fingerprint.size(); ++i)
        origin.credentials_fingerprint[i] = static_cast<std::uint8_t>(200 + i);
    data.query_origin = origin;

    CellStyleRecord cell;
    cell.row = 1;
    cell.col = 1;
    cell.bold = cell.italic = cell.underline = cell.strikethrough = true;
    cell.font_size = 13.5f;
    cell.font_color = RgbaColor{0.2f, 0.4f, 0.6f, 1.0f};
    cell.font_family = "Inter";
    cell.fill_color = RgbaColor{1.0f, 1.0f, 0.0f, 0.5f};
    cell.align = "right";
    cell.vertical_align = "middle";
    cell.wrap_text = cell.shrink_to_fit = cell.locked = true;
    cell.comment = "checked";
    cell.number_format = "#,##0.00";
    cell.border_top = "thin";
    cell.border_bottom = "double";
    cell.border_left = "dashed";
    cell.border_right = "hair";
    cell.border_color = RgbaColor{0.0f, 0.0f, 1.0f, 1.0f};
    data.cell_styles.push_back(cell);
    AxisStyleRecord row_style;
    // Assigns only the shared style fields, so the cell's row and column stay behind and the index
    // is set separately. A field set on the cell after this point would not reach the row or
    // column style.
    static_cast<StyleFields&>(row_style) = cell;
    row_style.index = 2;
    row_style.align = "justify";
    data.row_styles.push_back(row_style);
    // Starts from the row style, so "justify" carries over here too.
    AxisStyleRecord col_style = row_style;
    col_style.index = 0;
    col_style.vertical_align = "bottom";
    data.col_styles.push_back(col_style);
    data.cell_type_flags.push_back(CellTypeFlagRecord{3, 1, 1});
    data.row_type_flags.push_back(AxisTypeFlagRecord{3, 1});
    data.col_type_flags.push_back(AxisTypeFlagRecord{1, 1});
    data.merges.push_back(MergeRecord{2, 0, 2, 2});

    SheetFilterState filter;
    filter.header_row = 0;
    filter.data_end_row = 3;
    // The same two columns are the keys of the text lists below.
    filter.filter_cols = {0, 2};
    filter.columns[0] = {"east", "north"};  // a column's texts are kept sorted
    filter.columns[2] = {"", "2024-03-18"};
    data.filter_state = filter;

    const RuleColor red{1.0f, 0.0f, 0.0f, 1.0f};
    const RuleColor green{0.0f, 0.5f, 0.0f, 0.75f};
    std::uint32_t id = 0;
    // Appends to data through a reference, so it has to be called before data is moved into the
    // project.
    auto rule = [&](Condition c, RuleEffect e) {
        ConditionalRule r;
        r.id = id++;
        r.range = CellRange{0, 1, 3, 1};
        r.condition = std::move(c);
        r.effect = std::move(e);
        // The id has already been incremented here. The rule with id 0 tests 1 and is enabled
        // without stopping, id 1 tests 2 and stops, id 2 tests 3 and is disabled, and id 5 tests 6
        // and is both stopping and disabled.
        r.stop_if_true = id % 2 == 0;
        r.enabled = id % 3 != 0;
        data.conditional_rules.push_back(std::move(r));
    };
    // Relies on the kinds being numbered from 0 to Unique without gaps. The number ranges in the
    // body follow that order too, so inserting a kind shifts which operands each one gets.
    for (int k = 0; k <= static_cast<int>(Condition::Unique); ++k) {
        Condition c;
        c.kind = static_cast<Condition::Kind>(k);
        // Runs from negative zero at k = 0 to -6.25 at k = 5.
        if (k <= 5) c.value = -1.25 * k;
        if (k == 6 || k == 7) {
            c.lo = -3.5;
            c.hi = 1e10;
        }
        // The quote, ampersand and angle brackets need escaping in XML, and the comma and quote
        // also matter inside formulas.
        if (k >= 8 && k <= 13) c.text = "nor\"th, & <x>";
        if (k == 17 || k == 18) {
            c.n = 15;
            c.percent = k == 18;
        }
        // Kinds 0 to 3 already give all four combinations of the two flags: both, neither, first
        // only, second only.
        rule(c, SolidEffect{red, green, k % 2 == 0, k % 3 == 0});
    }
    // The lambda takes its condition by value, so this one can be reused for all the calls below.
    Condition not_blank;
    rule(not_blank, SolidEffect{});
    // A percentile stop carries its number in the second field, a plain number stop in the third
    // with the second left at 0.
    rule(not_blank, ColorScaleEffect{{{ScaleStop{ScaleStop::Min}, red},
                                      {ScaleStop{ScaleStop::Percentile, 50}, green},
                                      {ScaleStop{ScaleStop::Number, 0, 12.75}, red}}});
    rule(not_blank, DataBarEffect{green, ScaleStop{ScaleStop::Percent, 10}, ScaleStop{ScaleStop::Max}, true, false});
    rule(not_blank, DataBarEffect{red, ScaleStop{ScaleStop::Number, 0, -4.5}, ScaleStop{ScaleStop::Percentile, 90},
                                  false, true});
    rule(not_blank, IconSetEffect{IconSetKind::ThreeArrows});
    rule(not_blank, IconSetEffect{IconSetKind::ThreeTrafficLights});
    rule(not_blank, IconSetEffect{IconSetKind::FiveRating});

    RowHeightRecord height{1, 27.5f};
    data.excel.row_heights.push_back(height);
    data.excel.hidden_cols = {2};
    data.excel.tab_color = RgbaColor{0.0f, 0.6f, 0.2f, 1.0f};
    data.excel.autofilter = CellRange{0, 0, 4, 2};
    data.excel.hyperlinks.push_back(HyperlinkRecord{1, 0, "https://example.org/a?b=1&c=2", "site"});
    // The leading # marks a place inside the workbook, and the name matches the second tab.
    data.excel.hyperlinks.push_back(HyperlinkRecord{2, 0, "#'Pivots'!A1", std::nullopt});
    DataValidationRecord list_rule;
    list_rule.id = 4;
    list_rule.range = CellRange{0, 0, 9, 0};
    list_rule.kind = "list";
    list_rule.formula1 = "north,south,east";
    list_rule.allow_blank = false;
    list_rule.hide_dropdown = true;
    list_rule.error_style = "warning";
    data.excel.validations.push_back(list_rule);
    DataValidationRecord whole;
    whole.id = 5;
    whole.range = CellRange{0, 1, 9, 1};
    whole.kind = "decimal";
    // This operator compares against two bounds, so formula2 is filled in as well.
    whole.operator_ = "notBetween";
    whole.formula1 = "-5";
    whole.formula2 = "100";
    whole.allow_blank = true;
    whole.error_style = "information";
    data.excel.validations.push_back(whole);

    PlotRecord plot;
    plot.id = 3;
    // The column names here are those of the data sheet.
    plot.source = "[layer]\nmark = \"bar\"\nx = \"region\"\ny = \"amount\"\n";
    plot.anchor_row = 6;
    plot.anchor_col = 1;
    plot.offset_x = 3.5f;
    plot.offset_y = -2.0f;
    plot.width_px = 480.0f;
    plot.height_px = 300.0f;
    plot.z_order = 2;
    plot.theme_id = "dark";
    data.plots.push_back(plot);

    ProjectSheet pivots;
    pivots.column_names = {"A", "B", "C", "D"};
    pivots.rows = {{}, {"", "", "", "x"}};  // an empty first row as the reader pads it
    pivots.visible_rows = {0, 1};
    pivots.visible_cols = {0, 1, 2, 3};
    pivots.col_widths = {64.0f, 64.0f, 64.0f, 64.0f};
    pivots.cursor_row = 1;
    pivots.cursor_col = 3;
    EmbeddedPivotRecord compact;
    compact.id = "pivot-1";
    compact.anchor_row = 0;
    compact.anchor_col = 0;
    compact.source_sheet = "Data";
    compact.config.source_sheet = "Data";
    compact.config.row_fields = {"region"};
    compact.config.col_fields = {"when"};
    compact.config.value_fields = {ValueField{"amount", Aggregation::Sum, "Sum of amount"},
                                   ValueField{"amount", Aggregation::StdDev, "Spread"},
                                   ValueField{"region", Aggregation::CountDistinct, "Regions"}};
    compact.config.filters = {PivotFilter{"region", {"north", "east"}, true}, PivotFilter{"when", {}, false}};
    compact.config.show_row_totals = true;
    compact.config.show_col_totals = false;
    compact.config.source_row_start = 0;
    compact.config.source_col_start = 0;
    compact.config.source_row_end = 4;
    compact.config.source_col_end = 2;
    compact.config.layout = PivotLayout::Compact;
    compact.panel_open = true;
    pivots.embedded_pivots.push_back(compact);
    // A copy, so whatever is not reassigned below stays as in the first pivot, including the
    // source sheet and the range's start. That is why the column fields and filters are emptied
    // explicitly.
    EmbeddedPivotRecord tabular = compact;
    tabular.id = "pivot-2";
    tabular.anchor_row = 12;
    tabular.anchor_col = 5;
    tabular.config.row_fields = {"when", "region"};
    tabular.config.col_fields = {};
    tabular.config.value_fields = {ValueField{"amount", Aggregation::Average, "Mean"},
                                   ValueField{"amount", Aggregation::Min, "Low"},
                                   ValueField{"amount", Aggregation::Max, "High"},
                                   ValueField{"region", Aggregation::Count, "Rows"}};
    tabular.config.filters = {};
    tabular.config.show_row_totals = false;
    tabular.config.show_col_totals = true;
    // With no end row or column the range is open, while its start remains at 0, 0.
    tabular.config.source_row_end = std::nullopt;
    tabular.config.source_col_end = std::nullopt;
    tabular.config.layout = PivotLayout::Tabular;
    tabular.panel_open = false;
    pivots.embedded_pivots.push_back(tabular);

    // The order fixes the indices: "Data" is 0 and "Pivots" is 1, as the active sheet and the tabs
    // expect. Both locals are moved from here, so later changes to them would not reach the
    // project.
    p.sheets.push_back(std::move(data));
    p.sheets.push_back(std::move(pivots));
    p.tabs.push_back(TabMeta{"Data", TabMetaKind::SheetTab, 0, false, "Inputs"});
    p.tabs.push_back(TabMeta{"Pivots", TabMetaKind::SheetTab, 1, true, ""});
    p.tabs.push_back(TabMeta{"Macros", TabMetaKind::MacrosTab, 0, false, "Inputs"});
    p.macros_js = "function run() {}\nfunction nightly() {}\nfunction opening() {}\n";
    // The first three entries name functions defined in the script above. Their descriptions are
    // absent, filled and empty in turn, which keeps nullopt apart from "".
    p.macros.push_back(MacroRecord{"run", std::nullopt, {}, true, "run"});
    p.macros.push_back(MacroRecord{"nightly", "every night", {MacroTrigger::Scheduled, "0 3 * * 1-5"}, false, "nightly"});
    p.macros.push_back(MacroRecord{"opening", "", {MacroTrigger::OnOpen, ""}, true, "opening"});
    // Scheduled with an empty schedule and an empty last field; the script has no function called
    // odd.
    p.macros.push_back(MacroRecord{"odd", std::nullopt, {MacroTrigger::Scheduled, ""}, true, ""});
    p.papers.push_back(PaperRecord{"Report", "= Title\n#table(1)\n", 0.35f, true, "Inputs"});
    p.folders.push_back(FolderRecord{"Inputs", false});
    p.plot_theme_id = "light";
    p.query_tabs.push_back(QueryTabRecord{1, "Totals", "SELECT region, sum(amount) FROM Data GROUP BY 1", std::nullopt,
                                          true, "Data"});
    p.query_tabs.push_back(QueryTabRecord{2, "Scratch", "SELECT 1", std::nullopt, false, std::nullopt});
    // The 5 is the length of "hello", so the two must change together.
    p.resources.push_back(ResourceRecord{"notes.txt", "docs", 5, "text/plain", std::make_shared<const std::string>("hello")});
    p.defined_names.push_back(DefinedName{"Rate", "0.05"});
    p.defined_names.push_back(DefinedName{"Regions", "'Data'!$A$2:$A$5"});
    return p;
}

}  // namespace projectdef::testing
