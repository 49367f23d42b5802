// The records and text forms of the assistant tools, and the server URL's
// port reader.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "platform/json/writer.h"
#include "src/assistant/app_acp.h"
#include "src/assistant/tool_records.h"

namespace vantorix {
namespace {

// Pins the exact text that the assistant tools' pure builders give: numbers, A1 names, tables as
// Markdown, CSV and JSON, plot warnings, profile entries and the port in a server URL. The tests
// mostly build a small input in place, call one function and compare the whole result, so key
// order, spacing and number form count as behaviour. Objects print their keys in the order they
// were put in, while type counts come from a sorted map. The workspace test is the one that needs
// an App, since it lists a real sheet.
TEST(ToolRecords, NumberRules) {
    json::Object o;
    o["count"] = uint64_t{3};
    o["whole"] = float_or_null(3.0);
    o["big"] = float_or_null(1e21);
    o["third"] = float_or_null(1.0 / 3.0);
    o["nan"] = float_or_null(std::nan(""));
    o["inf"] = float_or_null(-std::numeric_limits<double>::infinity());
    o["width"] = json::Value(14.1f);
    o["text"] = "Zürich — 東京";
    EXPECT_EQ(json::to_string(json::Value(std::move(o))),
              R"({"count":3,"whole":3.0,"big":1e21,"third":0.3333333333333333,"nan":null,"inf":null,)"
              R"("width":14.100000381469727,"text":"Zürich — 東京"})");
}

// Two panes showing one sheet hold two tabs over the same content. The entries must count the
// content and not the tabs, or the assistant would see "Sales" twice.
TEST(ToolRecords, AMirroredTabIsOneWorkspaceEntry) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    Workspace ws;
    Tab tab;
    tab.kind = tab_kind::Sheet{new_sheet(app)};
    tab.name = "Sales";
    tab.id = 7;
    // The mirror has to be taken before the next line moves the tab away, because a moved-from tab
    // no longer holds the sheet.
    Tab mirror = tab.copy_onto_same_content();
    ws.panes[0].tabs.push_back(std::move(tab));
    ws.panes.push_back(Pane{{std::move(mirror)}, 0});
    const json::Array entries =
        workspace_entries(ws, "Sales", app, [](const SheetHandle&, ui::App&) { return SheetSize{}; });
    EXPECT_EQ(entries.size(), 1u);
}

TEST(ToolRecords, A1Texts) {
    // Row and column are zero-based and come in that order: row 2, column 1 is B3. Past Z the
    // letters carry: column 27 is 26 + 1, which gives AB.
    EXPECT_EQ(a1_cell_text(2, 1), "B3");
    EXPECT_EQ(a1_cell_text(9, 27), "AB10");
    // A range whose corners are the same cell is written as that one cell, "C7", not "C7:C7".
    EXPECT_EQ(range_a1_text(6, 2, 6, 2), "C7");
    EXPECT_EQ(range_a1_text(0, 0, 4, 1), "A1:B5");
}

TEST(ToolRecords, SheetListFunctions) {
    // The result has one text per row, so a row too short for the column gives an empty text
    // instead of being dropped.
    EXPECT_EQ(column_texts_at({{"a", "b"}, {"c"}, {}}, 1), (std::vector<std::string>{"b", "", ""}));
    // Seven of the fourteen texts are numbers and the others are left out without a placeholder,
    // so positions shift: "-inf" is fifth here but third in the result. Unicode spaces around a
    // number are trimmed, while a thousands comma, hex, a NaN form and half an exponent are
    // refused. The literal is split before the 7 because a hex escape would otherwise take that
    // digit in.
    const auto parsed = parse_float_texts({" 1.5 ", "2e3", "abc", "", "-inf", "1,000", "\xC2\xA0" "7\xE3\x80\x80", ".5",
                                           "1.", "0x10", "nan(1)", "e5", "1e", "+INFINITY"});
    // Fatal on purpose: the checks below index up to 6 and would read past the end of a shorter
    // result.
    ASSERT_EQ(parsed.size(), 7u);
    EXPECT_EQ(parsed[0], 1.5);
    EXPECT_EQ(parsed[1], 2000.0);
    EXPECT_EQ(parsed[2], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parsed[3], 7.0);
    EXPECT_EQ(parsed[4], 0.5);
    EXPECT_EQ(parsed[5], 1.0);
    EXPECT_EQ(parsed[6], std::numeric_limits<double>::infinity());
    // Columns 0 and 1 have widths of their own; column 5 lies past the end of that list and gets
    // the default of 80.
    EXPECT_EQ(column_widths_or_default({0, 1, 5}, {100.0f, 64.0f}), (std::vector<float>{100.0f, 64.0f, 80.0f}));
    const auto labels = column_labels(28);
    ASSERT_EQ(labels.size(), 28u);
    EXPECT_EQ(labels[25], "Z");
    EXPECT_EQ(labels[26], "AA");
    EXPECT_EQ(labels[27], "AB");
    EXPECT_TRUE(column_labels(0).empty());
}

TEST(ToolRecords, MarkdownCsvAndJson) {
    EXPECT_EQ(range_to_markdown({}, {}), "");
    // A pipe or backslash inside a cell is escaped so that it can't end the cell, and the one-cell
    // row is filled up to the two columns of the header.
    EXPECT_EQ(range_to_markdown({"a|b", "c"}, {{"1\\2"}, {"x", "y"}}),
              "| a\\|b | c |\n|---|---|\n| 1\\\\2 |  |\n| x | y |\n");
    // A field is quoted when it holds a comma, a quote or a line break, and inner quotes are
    // doubled. The empty last field stays bare, since the comma before it already shows that it is
    // there.
    EXPECT_EQ(range_to_csv({"n,1", "q"}, {{"a,b", "say \"hi\""}, {"line\nfeed", ""}}),
              "\"n,1\",q\n\"a,b\",\"say \"\"hi\"\"\"\n\"line\nfeed\",\n");
    // A lone carriage return also forces quotes. A row made of one empty field is written as a
    // pair of quotes, because a blank line could be read as no row at all.
    EXPECT_EQ(range_to_csv({"r"}, {{"cr\rlf"}, {""}}), "r\n\"cr\rlf\"\n\"\"\n");
    EXPECT_EQ(range_to_csv({}, {}), "\n");
    EXPECT_EQ(range_to_json({{"1", "é"}, {}}), R"([["1","é"],[]])");
    EXPECT_EQ(range_to_json({}), "[]");
}

// The loopback prefix may be repeated and a plus sign before the digits is accepted. The digits
// must run up to the slash or the end and fit 16 bits, so 65535 passes and 65536 gives no port.
// The host is compared as text, which is why localhost gives none.
TEST(AssistantServerUrl, PortReader) {
    struct Case {
        const char* url;
        std::optional<uint16_t> port;
    } cases[] = {
        {"http://127.0.0.1:31337/mcp", 31337},
        {"http://127.0.0.1:http://127.0.0.1:8080/mcp", 8080},
        {"http://127.0.0.1:+5/mcp", 5},
        {"http://127.0.0.1:65535", 65535},
        {"http://127.0.0.1:65536/mcp", std::nullopt},
        {"http://127.0.0.1:/mcp", std::nullopt},
        {"http://127.0.0.1:12a/mcp", std::nullopt},
        {"http://localhost:80/mcp", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(port_of_server_url(c.url), c.port) << c.url;
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

TEST(ToolRecords, PlotNoDataWarning) {
    namespace prim = plotdsl::prim;
    const std::string warning = "Plot rendered with no data \u2014 check that aesthetic mappings reference real column "
                                "headers from the sheet or valid A1 ranges (e.g. `x = \"A2:A102\"`).";
    // What shows data, as the builder counts the layers' primitives.
    prim::Group texts, nested, holder;
    texts.children = {prim::Text{}, prim::Line{}};
    nested.children = {prim::Text{}, prim::Circle{}};
    holder.children = {texts, nested};
    // A polyline needs two points to count as data, so the one-point case is false. A group counts
    // as soon as something inside it does, at whatever depth: holder is true through the circle in
    // nested, while texts holds only a text and a line.
    const std::pair<plotdsl::Primitive, bool> shown[] = {
        {prim::Rect{}, true},          {prim::Circle{}, true},
        {prim::Polyline{{{0, 0}}, {}}, false}, {prim::Polyline{{{0, 0}, {1, 1}}, {}}, true},
        {prim::Text{}, false},         {prim::Line{}, false},
        {prim::Polygon{}, false},      {texts, false},
        {holder, true},
    };
    for (std::size_t i = 0; i < std::size(shown); ++i)
        EXPECT_EQ(plotdsl::primitive_has_data(shown[i].first), shown[i].second) << i;

    // The canvas and panel rectangles are no data: only the layers' count is.
    plotdsl::BuiltPlot empty;
    empty.primitives = {prim::Rect{}, prim::Rect{}, texts};
    EXPECT_EQ(plot_no_data_warning(empty), warning);
    // Copies of the empty plot each change one thing, which shows that a counted mark or a hover
    // point is enough by itself to drop the warning.
    plotdsl::BuiltPlot drawn = empty;
    drawn.data_marks = 1;
    EXPECT_EQ(plot_no_data_warning(drawn), std::nullopt);
    plotdsl::BuiltPlot points = empty;
    points.hover_data.push_back({});
    EXPECT_EQ(plot_no_data_warning(points), std::nullopt);
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

TEST(ToolRecords, CellValueText) {
    sheetcore::StringTable strings;
    // The same text is interned with and without a three-byte prefix. The prefixed one is a cell's
    // inner form and must read as empty, while the plain one is what a user typed and must come
    // through unchanged.
    const auto spark = sheetcore::Value::text(strings.intern("\xEE\x80\x80SPK1|1,2,3"));
    const auto plain = sheetcore::Value::text(strings.intern("SPK1|1,2,3"));
    EXPECT_EQ(cell_value_text(spark, strings), "");
    EXPECT_EQ(cell_value_text(plain, strings), "SPK1|1,2,3");
    EXPECT_EQ(cell_value_text(sheetcore::Value::number(42), strings), "42");
    EXPECT_EQ(cell_value_text(sheetcore::Value::boolean(true), strings), "TRUE");
}

// The result entries, each into an object of its own, as printed.
TEST(ToolRecords, ResultEntries) {
    using datatable::profile::ColumnProfile;
    using datatable::profile::TemporalSummary;
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    ColumnProfile dates;
    dates.name = "when";
    dates.dtype = datatable::profile::ColumnKind::Date;
    dates.n_total = 2;
    // The minimum lies after the maximum and the span is negative, to show that the entry prints
    // the summary as held, without sorting or recomputing. The struct takes the granularity before
    // the span, but the JSON prints the span first.
    dates.temporal = TemporalSummary{"2024-03-01", "2024-01-01", "month", -60};
    struct Case {
        std::function<void(json::Object&)> put;
        const char* json;
    } cases[] = {
        {[&](json::Object& o) { put_ci95_entry(o, nan, nan); }, R"({"ci95":[null,null]})"},
        {[&](json::Object& o) { put_ci95_entry(o, -inf, 1.5); }, R"({"ci95":[null,1.5]})"},
        {[&](json::Object& o) { put_ci95_entry(o, -0.5, 2.0); }, R"({"ci95":[-0.5,2.0]})"},
        {[&](json::Object& o) { put_intercept_entry(o, std::nullopt); }, R"({"intercept":null})"},
        {[&](json::Object& o) { put_intercept_entry(o, nan); }, R"({"intercept":null})"},
        {[&](json::Object& o) { put_intercept_entry(o, inf); }, R"({"intercept":null})"},
        {[&](json::Object& o) { put_intercept_entry(o, 8.0); }, R"({"intercept":8.0})"},
        {[&](json::Object& o) { put_temporal_entry(o, std::nullopt); }, R"({"temporal":null})"},
        {[&](json::Object& o) { put_temporal_entry(o, dates.temporal); },
         R"({"temporal":{"min":"2024-03-01","max":"2024-01-01","span_days":-60,"granularity":"month"}})"},
        {[&](json::Object& o) { put_columns_entry(o, {}); }, R"({"columns":[]})"},
        {[&](json::Object& o) { put_columns_entry(o, {dates}); },
         R"({"columns":[{"name":"when","dtype":"date","n_total":2,"n_null":0,"n_distinct":0,"samples":[],"top":[],)"
         R"("numeric":null,"temporal":{"min":"2024-03-01","max":"2024-01-01","span_days":-60,"granularity":"month"}}]})"},
        // Appended after what the object holds.
        {[&](json::Object& o) {
             o["kind"] = "welch_t";
             put_ci95_entry(o, 1.0, 2.0);
         },
         R"({"kind":"welch_t","ci95":[1.0,2.0]})"},
    };
    for (const Case& c : cases) {
        json::Object o;
        c.put(o);
        EXPECT_EQ(json::to_string(json::Value(std::move(o))), c.json);
    }
    // Null in the value itself, not only once printed.
    json::Object o;
    put_ci95_entry(o, nan, inf);
    put_intercept_entry(o, nan);
    EXPECT_TRUE(o.find("ci95")->as_array().at(0).is_null());
    EXPECT_TRUE(o.find("ci95")->as_array().at(1).is_null());
    EXPECT_TRUE(o.find("intercept")->is_null());

    // The entry writer adds a key and its value to an object that is already open, so the helper
    // supplies the braces around it.
    auto counts_text = [](const std::map<std::string, uint64_t, std::less<>>& counts) {
        std::string out;
        json::Writer w(out);
        w.begin_object();
        write_dtype_counts_entry(w, counts);
        w.end_object();
        return out;
    };
    EXPECT_EQ(counts_text({}), R"({"dtype_counts":{}})");
    // The map sorts by name, so the order of insertion doesn't show, and a type with a count of
    // zero is still written.
    EXPECT_EQ(counts_text({{"string", 2}, {"int", 3}, {"date", 1}, {"bool", 0}}),
              R"({"dtype_counts":{"bool":0,"date":1,"int":3,"string":2}})");
}

// The profile as text is the profile as a value, printed.
TEST(ToolRecords, ProfileTextIsTheProfileValuePrinted) {
    using namespace datatable::profile;
    TableProfile p;
    ColumnProfile number;
    number.name = "x \"quoted\"";
    number.dtype = ColumnKind::Float;
    number.n_total = 5;
    number.n_null = 1;
    number.n_distinct = 4;
    number.samples = {"1.5", "NaN"};
    number.top = {{"1.5", 2}};
    number.numeric = NumericSummary{};
    number.numeric->mean = std::nan("");
    number.numeric->max = 1e21;
    ColumnProfile dates;
    dates.name = "when";
    dates.dtype = ColumnKind::Date;
    dates.temporal = TemporalSummary{"2024-01-01", "2024-12-31", "day", 365};
    p.columns = {number, dates};
    p.dtype_counts = {{"float", 1}, {"date", 1}};
    p.n_rows = 5;
    // Sixty columns against two reported is the case of a profile cut short, with the truncated
    // flag set to match.
    p.n_cols = 60;
    p.n_cols_reported = 2;
    p.truncated = true;
    const std::string text = profile_header_json(p);
    // The text and the value are built by two functions, and this equality keeps them in step: a
    // field added to one of them has to be added to the other. The NaN mean and the 1e21 maximum
    // are there so that the number rules are compared too.
    EXPECT_EQ(text, json::to_string(table_profile_json(p)));
    EXPECT_NE(text.find(R"("mean":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("dtype_counts":{"date":1,"float":1}})"), std::string::npos);
    EXPECT_EQ(profile_header_json(TableProfile{}),
              R"({"n_rows":0,"n_cols":0,"n_cols_reported":0,"truncated":false,"columns":[],"dtype_counts":{}})");
}

}  // namespace
}  // namespace vantorix
