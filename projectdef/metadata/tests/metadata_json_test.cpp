// The metadata document and its records, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "projectdef/metadata/project_json.h"
#include "projectdef/metadata/sheet_json.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/xlsx/tests/fixtures.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

using namespace projectdef::testing;

std::string compact(const json::Value& v) { return json::to_string(v); }

// Key order and layout are part of the format, so the whole text is compared. The six nulls are
// optional values that are written even when unset. "excel" is an empty object because its own
// unset fields are left out, and array_blocks and data_view do not appear at all for a sheet
// without them.
TEST(SheetObject, EmptySheetHasItsTwentyEightKeysInOrder) {
    EXPECT_EQ(json::to_pretty_string(sheet_object(ProjectSheet{}, {})),
              "{\n"
              "  \"kind\": \"spreadsheet\",\n"
              "  \"header_row\": false,\n"
              "  \"first_visible_row\": 0,\n"
              "  \"h_scroll\": 0.0,\n"
              "  \"frozen_rows\": 0,\n"
              "  \"frozen_cols\": 0,\n"
              "  \"col_widths\": [],\n"
              "  \"cursor_row\": null,\n"
              "  \"cursor_col\": null,\n"
              "  \"visible_rows\": [],\n"
              "  \"visible_cols\": [],\n"
              "  \"hidden_rows\": [],\n"
              "  \"plots\": [],\n"
              "  \"query_sql\": null,\n"
              "  \"query_source_sheet\": null,\n"
              "  \"cell_styles\": [],\n"
              "  \"row_styles\": [],\n"
              "  \"col_styles\": [],\n"
              "  \"cell_type_flags\": [],\n"
              "  \"row_type_flags\": [],\n"
              "  \"col_type_flags\": [],\n"
              "  \"embedded_pivots\": [],\n"
              "  \"merges\": [],\n"
              "  \"filter_state\": null,\n"
              "  \"query_origin\": null,\n"
              "  \"conditional_rules\": [],\n"
              "  \"excel\": {},\n"
              "  \"sparkline_formulas\": []\n"
              "}");
}

TEST(SheetObject, OneRecordOfEachKind) {
    CellStyleRecord cell;
    cell.row = 1;
    cell.col = 2;
    // A default style leaves out strikethrough, the font and fill colours, the font family, the
    // comment, the number format and the border colour. The reader fills the same fields with
    // defaults, so the short form loses nothing.
    EXPECT_EQ(compact(to_json(cell)),
              R"({"row":1,"col":2,"bold":false,"italic":false,"underline":false,"font_size":0.0,"align":"",)"
              R"("vertical_align":"","wrap_text":false,"shrink_to_fit":false,"locked":false,"border_top":"",)"
              R"("border_bottom":"","border_left":"","border_right":""})");
    // Strikethrough is written once it is true, and in its fixed place between underline and
    // font_size rather than at the end.
    cell.strikethrough = true;
    cell.border_color = {0.0f, 0.0f, 0.0f, 1.0f};
    // The float is widened to double before printing, so 10.1f appears as 10.100000381469727.
    // Narrowing that text again gives back the same float.
    cell.font_size = 10.1f;
    cell.comment = "note";
    EXPECT_EQ(compact(to_json(cell)),
              R"({"row":1,"col":2,"bold":false,"italic":false,"underline":false,"strikethrough":true,)"
              R"("font_size":10.100000381469727,"align":"","vertical_align":"","wrap_text":false,)"
              R"("shrink_to_fit":false,"locked":false,"comment":"note","border_top":"","border_bottom":"",)"
              R"("border_left":"","border_right":"","border_color":[0.0,0.0,0.0,1.0]})");
    // A row or column style differs from a cell style in its border colour: it is written even
    // when it is all zeros, because the reader refuses an axis style without that key.
    AxisStyleRecord row;
    row.index = 4;
    row.number_format = "0.00";
    EXPECT_EQ(compact(to_json(row)),
              R"({"index":4,"bold":false,"italic":false,"underline":false,"font_size":0.0,"align":"",)"
              R"("vertical_align":"","wrap_text":false,"shrink_to_fit":false,"locked":false,)"
              R"("number_format":"0.00","border_top":"","border_bottom":"","border_left":"","border_right":"",)"
              R"("border_color":[0.0,0.0,0.0,0.0]})");
    EXPECT_EQ(compact(to_json(CellTypeFlagRecord{3, 4, 255})), R"({"row":3,"col":4,"flags":255})");

    QueryOrigin origin;
    origin.connection_id = 7;
    origin.sql = "select 1";
    // The time is held as seconds since midnight plus nanoseconds: 14 * 3600 + 7 * 60 + 9 = 50829
    // is 14:07:09, and 250'000'000 ns is printed as ".250".
    origin.ran_at = {{2024, 3, 5}, 14 * 3600 + 7 * 60 + 9, 250'000'000};
    origin.credentials_fingerprint[15] = 9;
    EXPECT_EQ(compact(to_json(origin)),
              R"({"connection_id":7,"sql":"select 1","ran_at":"2024-03-05T14:07:09.250Z",)"
              R"("credentials_fingerprint":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]})");
    struct Stamp {
        // The fraction has no digits, or three, six or nine, whichever is the shortest that holds
        // the value exactly: 1'000 ns needs six (.000001), 1 ns needs nine, and 1'500'000 ns gives
        // .001500 with its trailing zeros kept.
        std::uint32_t nanos;
        const char* text;
    } stamps[] = {{0, "2024-03-05T14:07:09Z"}, {1'000, "2024-03-05T14:07:09.000001Z"},
                  {1, "2024-03-05T14:07:09.000000001Z"}, {1'500'000, "2024-03-05T14:07:09.001500Z"},
                  {1'250'000'000, "2024-03-05T14:07:60.250Z"}};
    for (const Stamp& s : stamps) {
        EXPECT_EQ(rfc3339_utc({{2024, 3, 5}, 14 * 3600 + 7 * 60 + 9, s.nanos}), s.text);
    }

    // The sheet name is set twice because the record and its config both write a source_sheet key.
    // The unset end row and column are written as null here, unlike the optional fields of a cell
    // style, which disappear.
    EmbeddedPivotRecord pivot;
    pivot.id = "p1";
    pivot.source_sheet = "Data";
    pivot.config.source_sheet = "Data";
    pivot.config.layout = PivotLayout::Tabular;
    pivot.config.value_fields.push_back({"Amount", Aggregation::CountDistinct, "n"});
    EXPECT_EQ(compact(to_json(pivot)),
              R"({"id":"p1","anchor_row":0,"anchor_col":0,"source_sheet":"Data","config":{"source_sheet":"Data",)"
              R"("row_fields":[],"col_fields":[],"value_fields":[{"source_col":"Amount","aggregation":)"
              R"("count_distinct","display_name":"n"}],"filters":[],"show_row_totals":false,)"
              R"("show_col_totals":false,"source_row_start":0,"source_col_start":0,"source_row_end":null,)"
              R"("source_col_end":null,"layout":"tabular"},"panel_open":false})");

    // The last member is an unset optional and leaves no key behind.
    PlotRecord plot{3, "mark = \"point\"", 1, 2, 0.5f, 0.0f, 320.0f, 240.0f, 1, std::nullopt};
    EXPECT_EQ(compact(to_json(plot)),
              R"({"id":3,"source":"mark = \"point\"","anchor_row":1,"anchor_col":2,"offset_x":0.5,)"
              R"("offset_y":0.0,"width_px":320.0,"height_px":240.0,"z_order":1})");
    // JSON object keys are strings, so column 3 becomes "3" under "columns" while it stays a
    // number in filter_cols. The reader turns the key back into an index.
    SheetFilterState filter{0, 9, {3}, {{3, {"North", "South"}}}};
    EXPECT_EQ(compact(to_json(filter)),
              R"({"header_row":0,"data_end_row":9,"filter_cols":[3],"columns":{"3":["North","South"]}})");

    // stop_if_true has to be written even when it is false: the reader takes a rule without that
    // key as true, so leaving it out would change the rule on reopening. The bounds are doubles,
    // so 1 prints as 1.0.
    ConditionalRule between;
    between.id = 0;
    between.range = {0, 0, 9, 2};
    between.condition.kind = Condition::Between;
    between.condition.lo = 1;
    between.condition.hi = 10;
    between.effect = SolidEffect{RuleColor{1, 0, 0, 1}, std::nullopt, false, false};
    EXPECT_EQ(compact(to_json(between)),
              R"({"id":0,"range":[0,0,9,2],"condition":{"Between":{"lo":1.0,"hi":10.0}},"effect":{"Solid":)"
              R"({"fill":[1.0,0.0,0.0,1.0],"font_color":null,"bold":false,"italic":false}},)"
              R"("stop_if_true":false,"enabled":true})");
    // A stop is a pair of position and colour. Positions without data are bare strings such as
    // "Min"; one with data is an object with a single key, such as {"Percentile":50}. The list
    // keeps its order.
    ColorScaleEffect scale;
    scale.stops = {{ScaleStop{ScaleStop::Min}, RuleColor{1, 0, 0, 1}},
                   {ScaleStop{ScaleStop::Percentile, 50}, RuleColor{1, 1, 0, 1}},
                   {ScaleStop{ScaleStop::Max}, RuleColor{0, 1, 0, 1}}};
    EXPECT_EQ(compact(to_json(RuleEffect{scale})),
              R"({"ColorScale":{"stops":[["Min",[1.0,0.0,0.0,1.0]],[{"Percentile":50},[1.0,1.0,0.0,1.0]],)"
              R"(["Max",[0.0,1.0,0.0,1.0]]]}})");
    EXPECT_EQ(compact(to_json(RuleEffect{IconSetEffect{IconSetKind::FiveRating}})), R"({"IconSet":"FiveRating"})");
    // Conditions follow the same pattern: the fields of TopN sit in an object under its name,
    // while IsBlank below carries no data and is a bare string.
    Condition top;
    top.kind = Condition::TopN;
    top.n = 10;
    top.percent = true;
    EXPECT_EQ(compact(to_json(top)), R"({"TopN":{"n":10,"percent":true}})");
    Condition blank;
    blank.kind = Condition::IsBlank;
    EXPECT_EQ(compact(to_json(blank)), R"("IsBlank")");

    ExcelSheetExtras extras;
    extras.tab_color = RgbaColor{1, 0, 0, 1};
    EXPECT_EQ(compact(to_json(extras)), R"({"tab_color":[1.0,0.0,0.0,1.0]})");
    // allow_blank starts as true in a new record and is written, because the reader takes an
    // absent one as false. The id of 0 and the unset texts are left out.
    DataValidationRecord validation;
    validation.range = {0, 0, 4, 0};
    validation.kind = "list";
    validation.formula1 = "\"a,b\"";
    // Clearing the extras drops the tab colour set above, so the next text shows just the lists
    // filled here.
    extras = {};
    extras.validations = {validation};
    extras.hyperlinks = {{1, 1, "https://example.org", std::nullopt}};
    // A height of 0 is a real value and must be written, not taken for an unset height.
    extras.row_heights = {{2, 0.0f}};
    EXPECT_EQ(compact(to_json(extras)),
              R"({"row_heights":[{"row":2,"points":0.0}],"hyperlinks":[{"row":1,"col":1,"target":)"
              R"("https://example.org"}],"validations":[{"range":[0,0,4,0],"kind":"list","formula1":)"
              R"("\"a,b\"","allow_blank":true}]})");
}

// JSON has no NaN or infinity, and the reader refuses null where it expects a number, so one bad
// float could cost a whole record. The writer puts a finite number in its place, or leaves the
// record out.
TEST(SheetObject, NonFiniteFloatsNeverBecomeNullWhereReadersRefuseIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ProjectSheet sheet;
    CellStyleRecord style;
    style.font_size = nan;
    // One component is NaN. That component alone becomes 0.0, and the other three keep their
    // values.
    style.font_color = RgbaColor{nan, 0, 0, 1};
    sheet.cell_styles = {style};
    sheet.col_widths = {100.0f, inf};
    sheet.h_scroll = nan;
    // A row height that is not finite has no useful substitute, so the record for row 1 is left
    // out and row 2 stays.
    sheet.excel.row_heights = {{1, nan}, {2, 12.5f}};
    sheet.plots = {PlotRecord{1, "", 0, 0, inf, nan, nan, -inf, 0, std::nullopt}};
    ConditionalRule rule;
    rule.condition.kind = Condition::GreaterThan;
    rule.condition.value = std::nan("");
    rule.effect = DataBarEffect{RuleColor{nan, 0, 0, 1}, ScaleStop{ScaleStop::Number, 0, std::nan("")},
                                ScaleStop{ScaleStop::Max}, false, true};
    sheet.conditional_rules = {rule};
    std::string text = json::to_string(sheet_object(sheet, {}));
    EXPECT_NE(text.find(R"("font_size":0.0,"font_color":[0.0,0.0,0.0,1.0])"), std::string::npos) << text;
    // An infinite width becomes 80.0 rather than 0.0, so the column keeps a visible size, and the
    // list keeps its length so that later widths still belong to their columns.
    EXPECT_NE(text.find(R"("col_widths":[100.0,80.0])"), std::string::npos);
    EXPECT_NE(text.find(R"("h_scroll":0.0)"), std::string::npos);
    EXPECT_NE(text.find(R"("row_heights":[{"row":2,"points":12.5}])"), std::string::npos);
    EXPECT_NE(text.find(R"("offset_x":0.0,"offset_y":0.0,"width_px":0.0,"height_px":0.0)"), std::string::npos);
    EXPECT_NE(text.find(R"({"GreaterThan":0.0})"), std::string::npos);
    EXPECT_NE(text.find(R"({"DataBar":{"color":[0.0,0.0,0.0,1.0],"min":{"Number":0.0},"max":"Max")"),
              std::string::npos);
    // Every null left stands for an absent optional value.
    auto parsed = json::parse(text);
    ASSERT_TRUE(parsed);
    // The loop looks at the sheet's own keys; the nested floats are covered by the searches above.
    // The six names are the optional fields that an empty sheet also writes as null.
    for (const auto& [key, value] : parsed->as_object()) {
        if (value.is_null()) {
            EXPECT_TRUE(key == "cursor_row" || key == "cursor_col" || key == "query_sql" ||
                        key == "query_source_sheet" || key == "filter_state" || key == "query_origin")
                << key;
        }
    }
}

TEST(MetadataDocument, NewProjectByteForByte) {
    Project p;
    // The name holds a quote, a newline and an é given as its two UTF-8 bytes. The first two must
    // come out escaped, while the é passes through as raw bytes.
    p.name = "New \"Project\"\n\xC3\xA9";
    p.created_at = "2024-01-02T03:04:05Z";
    p.updated_at = "2024-01-02T03:04:06Z";
    // The sixteen bytes print as hex in groups of 4, 2, 2, 2 and 6 bytes.
    p.project_id = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
    std::string pkg = write_ok(p);
    // An absent part becomes an empty text, so the comparison below fails with a readable
    // difference instead of dereferencing an empty optional.
    const std::string doc = part(pkg, "customXml/metadata.json").value_or("");
    EXPECT_EQ(doc,
              "{\n"
              "  \"version\": 5,\n"
              "  \"name\": \"New \\\"Project\\\"\\n\xC3\xA9\",\n"
              "  \"author\": null,\n"
              "  \"created_at\": \"2024-01-02T03:04:05Z\",\n"
              "  \"updated_at\": \"2024-01-02T03:04:06Z\",\n"
              "  \"active_sheet\": 0,\n"
              "  \"plot_theme_id\": null,\n"
              "  \"project_id\": \"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\",\n"
              "  \"connections\": [],\n"
              "  \"warehouse_query_counter\": 0,\n"
              "  \"query_tabs\": [],\n"
              "  \"defined_names\": [],\n"
              "  \"tabs\": [],\n"
              "  \"sheets\": {},\n"
              "  \"macros\": {\n"
              "    \"records\": []\n"
              "  },\n"
              "  \"papers\": [],\n"
              "  \"resources\": [],\n"
              "  \"folders\": []\n"
              "}");
    // Read back into an ordered value and printed again: the same bytes.
    auto parsed = json::parse(doc);
    ASSERT_TRUE(parsed);
    // This holds only if the parsed value keeps its keys in reading order; a sorted map would
    // print them differently.
    EXPECT_EQ(json::to_pretty_string(*parsed), doc);

    // The key field is written when a key is passed and comes last, after "folders". A first byte
    // of 0xff followed by zeros splits into the six-bit groups 63, 48, 0 and 0, which Base64
    // spells "/wAA".
    CredentialKey key{};
    key[0] = 0xff;
    auto with_key = xlsx_write(p, key);
    ASSERT_TRUE(with_key);
    std::string keyed = part(*with_key, "customXml/metadata.json").value_or("");
    std::string tail = "  \"folders\": [],\n  \"embedded_credential_key\": \"/wAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\"\n}";
    // Without this stop, a text shorter than the tail would make the unsigned subtraction wrap,
    // and substr would throw.
    ASSERT_GE(keyed.size(), tail.size());
    EXPECT_EQ(keyed.substr(keyed.size() - tail.size()), tail);
}

TEST(MetadataDocument, ProjectLevelRecords) {
    // A trigger without data is the bare string "manual", and an unset description is left out.
    // The scheduled trigger below nests its cron text under its own name.
    MacroRecord manual{"tidy", std::nullopt, {}, true, "tidy"};
    EXPECT_EQ(compact(to_json(manual)), R"({"name":"tidy","trigger":"manual","enabled":true,"function":"tidy"})");
    MacroRecord scheduled{"nightly", std::string("runs"), {MacroTrigger::Scheduled, "0 3 * * *"}, false, "f"};
    EXPECT_EQ(compact(to_json(scheduled)),
              R"({"name":"nightly","description":"runs","trigger":{"scheduled":{"cron":"0 3 * * *"}},)"
              R"("enabled":false,"function":"f"})");
    // Both credential fields are written even for a connection that has no credentials yet, while
    // cached_schema stays out until there is a schema.
    WarehouseConnection c;
    c.name = "wh";
    c.id = 2;
    c.kind = BackendKind::ClickHouse;
    c.created_at = {{2024, 1, 1}, 0, 0};
    c.updated_at = {{2024, 1, 1}, 0, 120'000'000};
    EXPECT_EQ(compact(to_json(c)),
              R"({"name":"wh","id":2,"kind":"click_house","credentials_encrypted":"","credentials_fingerprint":)"
              R"([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"created_at":"2024-01-01T00:00:00Z",)"
              R"("updated_at":"2024-01-01T00:00:00.120Z"})");
    // The stored bytes go out as Base64: "ab" is 0x61 0x62, whose six-bit groups 24, 22 and 8 give
    // "YWI" and one "=" of padding.
    c.credentials_encrypted = "ab";
    // The cache has no fetch time. Inside the cache that is written as null, although an unset
    // cache leaves no key at all.
    c.cached_schema = WarehouseSchemaCache{{{"db", {{"public", "t", {{"x", "INTEGER"}}}}}}, std::nullopt};
    std::string with_schema = compact(to_json(c));
    EXPECT_NE(with_schema.find(R"("credentials_encrypted":"YWI=")"), std::string::npos);
    EXPECT_NE(with_schema.find(R"("cached_schema":{"databases":[{"name":"db","tables":[{"schema":"public",)"
                               R"("name":"t","columns":[{"name":"x","data_type":"INTEGER"}]}]}],"fetched_at":null})"),
              std::string::npos);
    QueryTabRecord tab{1, "Q", "select 1", std::nullopt, true, std::string("Result")};
    EXPECT_EQ(compact(to_json(tab)),
              R"({"id":1,"name":"Q","sql":"select 1","pinned_local":true,"result_sheet_name":"Result"})");
    EXPECT_EQ(compact(to_json(PaperRecord{"Paper 1", "= Hi", 0.5f, false, ""})),
              R"({"name":"Paper 1","source":"= Hi","split_ratio":0.5,"hidden":false,"folder":""})");
    // The null last member is not part of the JSON; the record lists name, folder, size and type.
    EXPECT_EQ(compact(to_json(ResourceRecord{"chart.png", "", 3, "image/png", nullptr})),
              R"({"name":"chart.png","folder":"","size":3,"mime":"image/png"})");
    EXPECT_EQ(compact(to_json(TabMeta{"M", TabMetaKind::MacrosTab, 0, true, "f"})),
              R"({"name":"M","kind":"macros","sheet_index":0,"hidden":true,"folder":"f"})");
    // One, two and three input bytes cover the padding cases: two "=", one "=" and none.
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
}

// A name that the workbook cannot hold must not be lost or stop the save. The writer logs it,
// leaves it out of the workbook part and still lists it in the metadata document.
TEST(MetadataDocument, RefusedDefinedNamesAreLoggedAndStillListed) {
    Project p = testing::one_sheet_project();
    // "1st" starts with a digit and "two words" contains a space; "Rate" is the one acceptable
    // name.
    p.defined_names = {{"Rate", "=0.05"}, {"1st", "=1"}, {"two words", "=2"}};
    std::vector<std::string> lines;
    // The sink keeps a reference to the local vector, so it has to be replaced before the test
    // ends; a later log line would otherwise write to a destroyed object.
    platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
    std::string pkg = write_ok(p);
    platform::log::set_sink({});
    // A fatal check, because the lines below index both entries.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("WARN  projectdef::xlsx::write] xlsx: skipping defined name 1st: Parameter error: "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("xlsx: skipping defined name two words: "), std::string::npos);
    // The workbook part takes the formula without its leading "=", whereas the metadata document
    // keeps the text as the user has it, "=0.05".
    std::string wb = *part(pkg, "xl/workbook.xml");
    EXPECT_NE(wb.find("<definedNames><definedName name=\"Rate\">0.05</definedName></definedNames>"), std::string::npos);
    std::string doc = *part(pkg, "customXml/metadata.json");
    EXPECT_NE(doc.find("\"defined_names\": [\n    [\n      \"Rate\",\n      \"=0.05\"\n    ],\n    [\n      \"1st\",\n"
                       "      \"=1\"\n    ],\n    [\n      \"two words\",\n      \"=2\"\n    ]\n  ],"),
              std::string::npos)
        << doc;
}

}  // namespace
}  // namespace projectdef
