// The assistant server's prompts, resources and locally answered tools,
// each asked through libcurl against the window's running server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "datatable/dataset/duck_exec.h"
#include "formula-vm/functions/catalogue.h"
#include "mcp/dispatch/dispatcher.h"
#include "mcp/docs/mark_info.h"
#include "plotdsl/model/mark_table.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

// Asks the running server for what it offers besides changing sheets: prompts, resources,
// reference documents and the tools it answers itself. The fixture's rpc() posts one JSON-RPC
// method, and result(), error(), read() and mime_of() each take one part out of the reply. Some
// answers come from the server alone; others are forwarded to the window's request loop, and a
// test that stops the loop shows which is which. The later tests hold the documents to the
// program, by evaluating the formula examples, validating the plot examples and comparing computed
// statistics with reference values.
class AssistantResources : public AssistantFixture {
protected:
    void SetUp() override { start_server(); }

    // The JSON-RPC reply of one method.
    json::Value rpc(const std::string& method, const std::string& params = "null") {
        auto reply = post(state().assistant.url(), mcp::test::rpc(method, params));
        // A JSON-RPC error also comes with HTTP status 200, since the failure is told in the body,
        // so this holds for the calls that expect an error too.
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto doc = json::parse(reply.body);
        EXPECT_TRUE(doc.ok()) << reply.body;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    // The result of one method, or the error's "code: message".
    json::Value result(const std::string& method, const std::string& params = "null") {
        json::Value v = rpc(method, params);
        if (const json::Value* r = v.find("result")) return *r;
        return json::Value();
    }
    std::string error(const std::string& method, const std::string& params = "null") {
        json::Value v = rpc(method, params);
        const json::Value* e = v.find("error");
        // An unexpected success is returned as text with the whole reply, so a failed comparison
        // shows what came instead.
        if (!e) return "(no error) " + json::to_string(v);
        return std::to_string(*e->find("code")->as_i64()) + ": " + e->find("message")->as_string();
    }
    // resources/read of a URI: the text, or "error: {message}".
    std::string read(const std::string& uri) {
        // The URI is printed as a JSON string and not pasted in, so quotes, percent signs and raw
        // bytes in it reach the server intact.
        json::Value v = rpc("resources/read", R"({"uri":)" + json::to_string(json::Value(uri)) + "}");
        if (const json::Value* e = v.find("error")) return "error: " + e->find("message")->as_string();
        const json::Value& item = v.find("result")->find("contents")->as_array().at(0);
        // The reply must name the URI in the spelling that was asked for, even where another
        // spelling reads the same sheet.
        EXPECT_EQ(item.find("uri")->as_string(), uri);
        return item.find("text")->as_string();
    }
    std::string mime_of(const std::string& uri) {
        json::Value v = result("resources/read", R"({"uri":)" + json::to_string(json::Value(uri)) + "}");
        return v.find("contents")->as_array().at(0).find("mimeType")->as_string();
    }
    std::vector<std::string> listed_uris() {
        std::vector<std::string> out;
        json::Value v = result("resources/list");
        for (const json::Value& e : v.find("resources")->as_array()) out.push_back(e.find("uri")->as_string());
        return out;
    }
    void rename(size_t pane, size_t index, const std::string& name) {
        // Sets the tab's name directly, which lets a test give two tabs the same title.
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[pane].tabs.at(index).name = name; });
    }
    // A sheet of `n` typed rows "r1" ... in column A.
    SheetHandle sheet_of_rows(const std::string& name, int n) {
        SheetHandle s = create_sheet(name);
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            // Entering a text returns something that tests true on a problem, hence the
            // ASSERT_FALSE. A failure here leaves the lambda, not the test that called the helper.
            for (int r = 0; r < n; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, "r" + std::to_string(r + 1)));
        });
        dispatcher->run_until_parked();
        return s;
    }
};

// ---------------------------------------------------------------------------
// Prompts

TEST_F(AssistantResources, PromptListInOrderWithArguments) {
    // The cursor is ignored: the whole list comes in one answer.
    json::Value list = result("prompts/list", R"({"cursor":"x"})");
    const json::Array& prompts = list.find("prompts")->as_array();
    ASSERT_EQ(prompts.size(), 6u);
    std::vector<std::string> names;
    for (const json::Value& p : prompts) names.push_back(p.find("name")->as_string());
    EXPECT_EQ(names, (std::vector<std::string>{"explore_dataset", "build_dashboard", "compare_groups", "clean_data",
                                               "narrate_changes", "style_sheet"}));
    // Descriptions in the list keep their double-brace placeholders; it is prompts/get that fills
    // them in. The full print also pins which arguments are marked as required.
    EXPECT_EQ(json::to_string(prompts[2]),
              R"({"name":"compare_groups","description":"Compare {{metric}} across {{group_col}} on {{sheet}} — pick )"
              R"(the right test, plot it, summarize.","arguments":[{"name":"sheet","description":"Sheet name.",)"
              R"("required":false},{"name":"metric","description":"Numeric column to compare.","required":true},)"
              R"({"name":"group_col","description":"Categorical column splitting the groups.","required":true}]})");
    EXPECT_EQ(json::to_string(prompts[0].find("arguments")->as_array().at(0)),
              R"({"name":"sheet","description":"Sheet name. Defaults to the active sheet.","required":false})");
}

TEST_F(AssistantResources, PromptGetFillsArguments) {
    // Takes the text of the first message, which is where the filled-in prompt stands.
    auto text_of = [&](const std::string& params) {
        json::Value r = result("prompts/get", params);
        return r.find("messages")->as_array().at(0).find("content")->find("text")->as_string();
    };
    auto first_line = [&](const std::string& params) {
        std::string t = text_of(params);
        // A prompt of one line has no line feed. The search then gives npos, and the cut returns
        // the whole text.
        return t.substr(0, t.find('\n'));
    };
    // An argument that is absent, empty, null or no string gets a stock phrase, and so do all of
    // them when "arguments" is an array. Even the required ones raise no error: without a metric
    // the text says "the metric column". A given text is used as it is, so "  Sales  " keeps its
    // spaces.
    struct Case {
        std::string params, first;
    } cases[] = {
        {R"({"name":"compare_groups"})",
         "Compare `the metric column` across `the grouping column` on the active sheet. Tool sequence:"},
        {R"({"name":"compare_groups","arguments":{"metric":"price","group_col":"region","sheet":"Q1"}})",
         "Compare `price` across `region` on Q1. Tool sequence:"},
        {R"({"name":"explore_dataset","arguments":{"sheet":""}})",
         "I just opened the sheet the active sheet. Profile it and tell me what's interesting."},
        {R"({"name":"explore_dataset","arguments":{"sheet":5}})",
         "I just opened the sheet the active sheet. Profile it and tell me what's interesting."},
        {R"({"name":"build_dashboard","arguments":{"sheet":"  Sales  "}})",
         "Build a one-page dashboard for   Sales  . Tool sequence:"},
        {R"({"name":"clean_data","arguments":["Sales"]})", "Clean the active sheet: handle nulls, types, duplicates. Tool sequence:"},
        {R"({"name":"style_sheet","arguments":{"sheet":null}})",
         "Make the active sheet presentable. Work in this order — formats change display strings, so widths come last:"},
    };
    for (const Case& c : cases) EXPECT_EQ(first_line(c.params), c.first) << c.params;

    const std::string compare = text_of(R"({"name":"compare_groups","arguments":{"metric":"m","group_col":"g"}})");
    EXPECT_EQ(compare.find('\n', compare.size() - 1), std::string::npos);  // no final line feed
    size_t groups = 0;
    // Counts how often the filled-in column appears, to show that the value goes into each place
    // of the body and not just the first line.
    for (size_t at = compare.find("`g`"); at != std::string::npos; at = compare.find("`g`", at + 1)) ++groups;
    EXPECT_EQ(groups, 3u);
    const std::string narrate = text_of(R"({"name":"narrate_changes","arguments":{"sheet":"S"}})");
    EXPECT_EQ(narrate.find('\n'), std::string::npos);
    EXPECT_EQ(narrate.rfind("Read the recent edits on S and produce", 0), 0u);

    json::Value r = result("prompts/get", R"({"name":"narrate_changes"})");
    EXPECT_EQ(r.find("description")->as_string(), "Zorbel analyst prompt: narrate_changes");
    EXPECT_EQ(json::to_string(r).rfind(R"({"description":"Zorbel analyst prompt: narrate_changes","messages":[{"role":"user","content":{"type":"text","text":")", 0), 0u);

    // Prompt names are matched exactly: another case or a trailing space is an unknown prompt. A
    // name that is no string reads as empty, which is why the last message ends after the colon.
    // The code -32602 is JSON-RPC's "invalid params".
    EXPECT_EQ(error("prompts/get", R"({"name":"Explore_Dataset"})"), "-32602: Unknown prompt: Explore_Dataset");
    EXPECT_EQ(error("prompts/get", R"({"name":"explore_dataset "})"), "-32602: Unknown prompt: explore_dataset ");
    EXPECT_EQ(error("prompts/get", R"({"name":7})"), "-32602: Unknown prompt: ");
}

// ---------------------------------------------------------------------------
// Resource list

TEST_F(AssistantResources, ListGivesTheApplicationsEntriesThenTheBuiltIns) {
    // The space and, on the next line, the slash are there to be escaped: they appear in the URIs
    // as %20 and %2F, while the display name keeps the plain text.
    rename(0, 0, "Q1 sales");
    create_sheet("a/b");
    json::Value list = result("resources/list");
    const json::Array& entries = list.find("resources")->as_array();
    // Three entries for the workspace as a whole, three for each of the two sheets, and 42 built
    // in: three documents and 39 marks. The indexes below follow from it: the sheets take 3 to 8,
    // the documents 9 to 11, and the marks start at 12.
    ASSERT_EQ(entries.size(), 3u + 6u + 42u);
    EXPECT_EQ(json::to_string(entries[0]),
              R"({"uri":"vantorix://workspace","name":"Workspace","description":"List of every open sheet plus the )"
              R"(active pointer.","mimeType":"application/json"})");
    EXPECT_EQ(json::to_string(entries[3]),
              R"({"uri":"vantorix://sheet/Q1%20sales/preview","name":"Q1 sales preview","description":"Head/tail )"
              R"(markdown preview of the sheet.","mimeType":"text/markdown"})");
    EXPECT_EQ(entries[8].find("uri")->as_string(), "vantorix://sheet/a%2Fb/schema");
    EXPECT_EQ(json::to_string(entries[9]),
              R"({"uri":"vantorix://docs/plot-dsl","name":"Plot DSL reference","description":"Compact TOML reference )"
              R"(for the plotting DSL — canvas, marks, faceting, multi-Y. Same text as the `plot_help` tool.",)"
              R"("mimeType":"text/markdown"})");
    EXPECT_EQ(entries[10].find("uri")->as_string(), "vantorix://docs/formulas");
    EXPECT_EQ(entries[11].find("uri")->as_string(), "vantorix://docs/marks");
    EXPECT_EQ(json::to_string(entries[12]),
              R"({"uri":"vantorix://docs/marks/points","name":"Mark: points","description":"Plot mark )"
              R"(documentation.","mimeType":"application/json"})");
    EXPECT_EQ(entries.back().find("uri")->as_string(), "vantorix://docs/marks/doughnut");
}

TEST_F(AssistantResources, ListHasOneEntryPerPlotAndSkipsOtherTabs) {
    type(active_sheet(), {{"A1", "x"}, {"B1", "y"}, {"A2", "1"}, {"B2", "2"}, {"A3", "2"}, {"B3", "3"}});
    std::vector<uint64_t> ids;
    for (int i = 0; i < 2; ++i) {
        // Both plots have the same source, so only their ids can tell the entries apart.
        ToolAnswer a = call("plot_create", R"({"toml":"[[layer]]\nmark = \"points\"\naes = { x = \"A2:A3\", y = \"B2:B3\" }"})");
        ASSERT_FALSE(a.error) << a.text;
        auto v = json::parse(a.text);
        ids.push_back(static_cast<uint64_t>(*v->find("plot_id")->as_i64()));
    }
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // A Paper is a tab but no sheet, so it must add nothing to the list.
        a.new_paper_tab(cx);
        a.workspace.panes[0].tabs.back().name = "Notes";
    });
    json::Value list = result("resources/list");
    const json::Array& entries = list.find("resources")->as_array();
    // Three general entries, three for the one sheet, one for each of its two plots, and the 42
    // built in. The plots follow their sheet's entries, at 6 and 7.
    ASSERT_EQ(entries.size(), 3u + 3u + 2u + 42u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string id = std::to_string(ids[i]);
        EXPECT_EQ(json::to_string(entries[6 + i]),
                  R"({"uri":"vantorix://sheet/Sheet%201/plots/)" + id + R"(.svg","name":"Sheet 1 plot #)" + id +
                      R"(","description":"Rendered SVG of the plot (reuses the same cache as the UI's 'Save to file' )"
                      R"(button).","mimeType":"image/svg+xml"})");
    }
    // The plot reads back as SVG by each spelling of its id.
    const std::string id = std::to_string(ids[1]);
    // The id may stand with or without the .svg ending and with a plus sign before it. All three
    // spellings draw the same plot and give the same type.
    for (const std::string& spelled : {id, id + ".svg", "+" + id}) {
        const std::string uri = "vantorix://sheet/Sheet%201/plots/" + spelled;
        EXPECT_EQ(read(uri).rfind("<svg", 0), 0u) << uri;
        EXPECT_EQ(mime_of(uri), "image/svg+xml");
    }
    EXPECT_EQ(read("vantorix://sheet/Sheet%201/plots/999999.svg"), "error: Plot 999999 not found");
}

// ---------------------------------------------------------------------------
// Built-in documents

TEST_F(AssistantResources, BuiltInDocumentsAnsweredByTheServer) {
    EXPECT_EQ(read("vantorix://docs/plot-dsl").rfind("\n# Zorbel Plot DSL — Quick Reference\n", 0), 0u);
    // The document and the help tool must give the same text, so that an assistant reads one
    // reference whichever way it asks.
    EXPECT_EQ(read("vantorix://docs/plot-dsl"), call("plot_help").text);
    const std::string formulas = read("vantorix://docs/formulas");
    EXPECT_EQ(formulas.rfind("\n# Zorbel Formula Reference\n", 0), 0u);
    EXPECT_EQ(formulas.back(), '\n');
    EXPECT_EQ(mime_of("vantorix://docs/formulas"), "text/markdown");
    EXPECT_EQ(mime_of("vantorix://docs/marks"), "application/json");
    const std::string index = read("vantorix://docs/marks");
    EXPECT_EQ(index.rfind("{\n  \"marks\": [\n    {\n      \"mark\": \"points\",\n      \"display_name\": \"Points\",", 0), 0u);
    // The mark's own page is the answer of plot_mark_info, character for character.
    EXPECT_EQ(read("vantorix://docs/marks/treemap"), call("plot_mark_info", R"({"mark":"treemap"})").text);

    // Not built in: forwarded to the application, which knows none of them.
    for (std::string uri : {"vantorix://docs/marks/", "vantorix://docs/marks/Points", "vantorix://docs/plot-dsl/",
                            "vantorix://Docs/formulas", "vantorix://docs/marks/sankey"})
        EXPECT_EQ(read(uri), "error: Unknown resource URI: " + uri);
    // A missing URI is taken as an empty one and refused like an unknown one. The code -32603 is
    // JSON-RPC's "internal error".
    EXPECT_EQ(error("resources/read", "{}"), "-32603: Unknown resource URI: ");
}

// With the window's request loop gone, the server's own answers go on and
// the application's fail at once.
TEST_F(AssistantResources, WithoutTheApplicationsLoop) {
    // Dropping the task ends the loop that answers for the application. The dispatcher then has to
    // run, so that the end takes effect before the first request is sent.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.assistant.mcp_bridge_task = {}; });
    dispatcher->run_until_parked();
    EXPECT_EQ(error("resources/list"), "-32603: Bridge channel closed");
    EXPECT_EQ(read("vantorix://workspace"), "error: Bridge channel closed");
    // From here to the prompt list the server needs nothing from the window: documents, plot
    // checks, formula lookup and prompts go on. The data tool at the end needs a sheet and fails
    // at once instead of waiting for an answer.
    EXPECT_EQ(read("vantorix://docs/marks/pie").rfind("{\n  \"mark\": \"pie\",", 0), 0u);
    EXPECT_EQ(call("plot_validate", R"({"toml":"[[layer]]\nmark = \"pie\""})").text, "valid");
    EXPECT_EQ(call("edit_lookup_formula", R"({"name":"textafter"})").text.rfind("### `TEXTAFTER(", 0), 0u);
    EXPECT_EQ(result("prompts/list").find("prompts")->as_array().size(), 6u);
    EXPECT_EQ(call("data_preview").text, "Bridge channel closed");
}

// ---------------------------------------------------------------------------
// Workspace resource reader

TEST_F(AssistantResources, ReaderUriForms) {
    create_sheet("a/b");
    sheet_of_rows("Sales Q1", 3);
    // The messages show the order of the checks. A plot id is read before the sheet is looked up,
    // so "Missing/plots/7.png" complains about the id, but another sub-resource is judged after
    // it, so "Missing/bogus" complains about the sheet. The id must fit 64 bits:
    // 18446744073709551615 is the largest and is merely not found, and one more is invalid.
    struct Case {
        std::string uri, text;
    } cases[] = {
        {"vantorix://workspace/", "error: Unknown resource URI: vantorix://workspace/"},
        {"vantorix://Sheet/Sales%20Q1/preview", "error: Unknown resource URI: vantorix://Sheet/Sales%20Q1/preview"},
        {"vantorix://sheet/Sales%20Q1", "error: Invalid resource URI: vantorix://sheet/Sales%20Q1"},
        {"vantorix://sheet/Sales%20Q1/Preview",
         "error: Unknown sheet sub-resource: Preview (expected preview / profile / schema)"},
        {"vantorix://sheet/Sales%20Q1/preview/",
         "error: Unknown sheet sub-resource: preview/ (expected preview / profile / schema)"},
        {"vantorix://sheet/Missing/bogus", "error: Sheet 'Missing' not found"},
        {"vantorix://sheet/Missing/plots/7", "error: Sheet 'Missing' not found"},
        {"vantorix://sheet/Missing/plots/.svg", "error: Invalid plot id in resource URI: vantorix://sheet/Missing/plots/.svg"},
        {"vantorix://sheet/Missing/plots/7.png", "error: Invalid plot id in resource URI: vantorix://sheet/Missing/plots/7.png"},
        {"vantorix://sheet/Missing/plots/-7", "error: Invalid plot id in resource URI: vantorix://sheet/Missing/plots/-7"},
        {"vantorix://sheet/Missing/plots/18446744073709551616",
         "error: Invalid plot id in resource URI: vantorix://sheet/Missing/plots/18446744073709551616"},
        {"vantorix://sheet/Sales%20Q1/plots/18446744073709551615", "error: Plot 18446744073709551615 not found"},
        {"vantorix://sheet/Sales%2/preview", "error: Sheet 'Sales%2' not found"},
        {"vantorix://sheet/Sales%+A/preview", "error: Sheet 'Sales\n' not found"},
        {"vantorix://sheet/Sales+Q1/preview", "error: Sheet 'Sales+Q1' not found"},
        {"vantorix://sheet/Sales%FF/preview", "error: Sheet 'Sales\xef\xbf\xbd' not found"},
        {"vantorix://sheet/Sales%C3%A9/schema", "error: Sheet 'Sales\xc3\xa9' not found"},
        {"vantorix://sheet/a/b/preview", "error: Sheet 'a' not found"},  // "/" ends the name; a%2Fb names a/b
        {"vantorix://connections", R"({"connections":[]})"},
    };
    // Decoding never fails by itself. An escape cut short stays as text ("Sales%2"), "%+A" is read
    // as the value 10 and gives a line feed, a byte that is no UTF-8 turns into the replacement
    // character, and a plus sign is not a space. What comes out is then looked up as a name, so
    // the error shows the decoded form.
    for (const Case& c : cases) EXPECT_EQ(read(c.uri), c.text) << c.uri;
    // Three rows were typed, but the sheet is 26 columns wide from the start, and the preview
    // counts the sheet's columns and not the filled ones.
    const std::string preview = "**3 rows × 26 cols** (Sales Q1)\n\n";
    EXPECT_EQ(read("vantorix://sheet/Sales%20Q1/preview").rfind(preview, 0), 0u);
    // Names are matched whatever their case, and the heading shows the sheet's own spelling.
    EXPECT_EQ(read("vantorix://sheet/sales%20q1/preview").rfind(preview, 0), 0u);
    // A raw space in the URI reads the same sheet as its escape.
    EXPECT_EQ(read("vantorix://sheet/Sales%20Q1/preview"), read("vantorix://sheet/Sales Q1/preview").substr(0));
    EXPECT_EQ(mime_of("vantorix://sheet/Sales%20Q1/schema"), "text/plain");
}

// Every sheet URI that resources/list gives reads back that sheet, also
// for a name holding "/", "%" or what reads as an escape.
TEST_F(AssistantResources, EveryListedSheetUriReadsItsOwnSheet) {
    // The names are picked to collide if the percent sign were not escaped itself: "50%20off"
    // would then decode to "50 off", which is a sheet too. "x/plots/1.svg" would look like the
    // path of a plot if its slashes were left as they are.
    const std::string names[] = {"a/b", "50%20off", "50 off", "100%", "x/plots/1.svg", "Sales Q1"};
    for (const std::string& name : names) sheet_of_rows(name, 2);
    for (const std::string& name : names) {
        const std::string preview = "**2 rows \u00d7 26 cols** (" + name + ")\n\n";
        size_t found = 0;
        for (const std::string& uri : listed_uris()) {
            // Keeps the URIs that begin as a sheet's and end in "/preview", which has eight
            // characters. The size is checked first so that the subtraction can't wrap around.
            if (uri.rfind("vantorix://sheet/", 0) != 0 || uri.size() < 8 || uri.substr(uri.size() - 8) != "/preview")
                continue;
            if (read(uri).rfind(preview, 0) == 0) ++found;
        }
        // None would mean that the sheet's own URI can't be read back; two, that another sheet's
        // URI leads to it.
        EXPECT_EQ(found, 1u) << name;
    }
}

TEST_F(AssistantResources, PreviewShowsHeadAndTailBeyondTenRows) {
    sheet_of_rows("Eleven", 11);
    sheet_of_rows("Ten", 10);
    // Builds the expected table: a header of 26 letters, then for each row its text in column A
    // and 25 empty cells.
    auto table = [](int from, int to) {
        std::string t = "| A | B | C | D | E | F | G | H | I | J | K | L | M | N | O | P | Q | R | S | T | U | V | W | X | Y | Z |\n"
                        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
        for (int r = from; r <= to; ++r) {
            t += "| r" + std::to_string(r) + " |";
            for (int c = 1; c < 26; ++c) t += "  |";
            t += "\n";
        }
        return t;
    };
    // Eleven rows show the first five and the last five around an ellipsis, so row 6 is the one
    // left out. The tail repeats the header, which makes it a table of its own.
    EXPECT_EQ(read("vantorix://sheet/Eleven/preview"),
              "**11 rows × 26 cols** (Eleven)\n\n" + table(1, 5) + "\n…\n\n" + table(7, 11));
    // At exactly ten rows there is no tail and no ellipsis: the first five rows are shown, and the
    // heading alone tells that there are more.
    EXPECT_EQ(read("vantorix://sheet/Ten/preview"), "**10 rows × 26 cols** (Ten)\n\n" + table(1, 5));
}

TEST_F(AssistantResources, PaperHidesALaterSheetOfItsTitle) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    create_sheet("Later");
    // Pane 0: Sheet 1, the Paper, Later. The Paper takes the title of each sheet in turn.
    rename(0, 1, "Later");
    EXPECT_EQ(read("vantorix://sheet/Later/schema"), "error: Sheet 'Later' not found");
    // Here the Paper comes second: "Sheet 1" is the tab before it and matches first, although the
    // two titles are equal apart from case.
    rename(0, 1, "sheet 1");
    EXPECT_EQ(read("vantorix://sheet/Sheet%201/schema").rfind(R"({"sheet":"Sheet 1","n_rows":0,"n_cols":26,"columns":[)", 0), 0u);
}

TEST_F(AssistantResources, WorkspaceSelectionSchemaAndProfile) {
    type(active_sheet(), {{"A1", "n"}, {"A2", "1"}, {"A3", "2"}, {"A4", "3"}});
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // Cells are zero-based with the row first, so {2, 1} is B3. The anchor is put elsewhere,
        // at A1, to show that the two fields of the answer come from different values.
        t.view.cursor = datatable::Cell{2, 1};
        t.view.selection_anchor = datatable::Cell{0, 0};
    });
    EXPECT_EQ(read("vantorix://selection"), R"({"sheet":"Sheet 1","cursor":"B3","selection":"A1"})");
    // Without an anchor there is no selection, which is null and not the cursor's cell.
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.selection_anchor.reset(); });
    EXPECT_EQ(read("vantorix://selection"), R"({"sheet":"Sheet 1","cursor":"B3","selection":null})");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        Tab errors;
        // Puts one tab of each other kind beside the sheet, so that the workspace answer shows the
        // three kind names. The error tab is then made the active one, as it has no cells a cursor
        // could stand on.
        errors.kind = tab_kind::Errors{};
        errors.name = "Errors";
        a.workspace.panes[0].tabs.push_back(std::move(errors));
        a.new_paper_tab(cx);
        a.workspace.panes[0].tabs.back().name = "Notes";
        a.workspace.panes[0].active = 1;
    });
    EXPECT_EQ(read("vantorix://workspace"),
              R"({"active":"Errors","sheets":[{"name":"Sheet 1","kind":"Table"},{"name":"Errors","kind":"ErrorLog"},)"
              R"({"name":"Notes","kind":"Typst"}]})");
    // An active tab that is no sheet is still named, with null for the cursor and the selection.
    EXPECT_EQ(read("vantorix://selection"), R"({"sheet":"Errors","cursor":null,"selection":null})");
    const std::string schema = read("vantorix://sheet/Sheet%201/schema");
    EXPECT_EQ(schema.rfind(R"({"sheet":"Sheet 1","n_rows":4,"n_cols":26,"columns":[{"name":"A",)", 0), 0u) << schema;
    const std::string profile = read("vantorix://sheet/Sheet%201/profile");
    EXPECT_EQ(profile.rfind(R"({"n_rows":4,"n_cols":26,)", 0), 0u) << profile;
    EXPECT_NE(profile.find(R"("dtype_counts":)"), std::string::npos);
    // With no tabs left the answers keep their shape: an empty name, an empty list and nulls, not
    // an error.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes = {Pane{}}; });
    EXPECT_EQ(read("vantorix://workspace"), R"({"active":"","sheets":[]})");
    EXPECT_EQ(read("vantorix://selection"), R"({"sheet":"","cursor":null,"selection":null})");
    // What remains are the three workspace entries and the 42 built-in ones.
    EXPECT_EQ(listed_uris().size(), 3u + 42u);
}

// A Data View of `n` data rows (i, i * 2 as texts) on its own database.
std::shared_ptr<const datatable::Dataset> numbered_view(uint64_t n) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    // The end of DuckDB's range is exclusive, so n + 1 is needed to get the values 1 to n.
    EXPECT_TRUE(datatable::duck_exec::run_batch(
                    session->connection(),
                    "CREATE VIEW data AS SELECT range AS i, range * 2 AS j FROM range(1, " + std::to_string(n + 1) + ")")
                    .ok());
    std::vector<std::string> names = {"i", "j"};
    // Both columns are cast to text, as the view hands out cell texts. The session is moved into
    // the source, because the view exists only in that in-memory database and has to live as long
    // as the data set reads from it.
    auto source = std::make_shared<datatable::LazySource>(
        "SELECT CAST(i AS VARCHAR) AS i, CAST(j AS VARCHAR) AS j FROM data", names, std::move(*session), n, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f};
    // The total counts the header row as well as the n data rows.
    d.total_rows = n + 1;
    d.lazy_source = source;
    d.data_view = true;
    return std::make_shared<const datatable::Dataset>(std::move(d));
}

TEST_F(AssistantResources, MillionRowDataViewPreviewCountsTheWholeSet) {
    rename(0, 0, "Big");
    // 999,999 data rows and the header make the round million that the preview's heading shows.
    auto ds = numbered_view(999'999);
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    ASSERT_LT(active_sheet().read().data.dataset->rows.size(), 100'000u);  // only a window is loaded
    // The data set's row 0 is its header, so "i | j" stands twice at the top: as the table's
    // header and as the first of the five head rows, which leaves four rows of data. The tail, up
    // to 999999, lies far outside the loaded window and has to be fetched from the source.
    EXPECT_EQ(read("vantorix://sheet/Big/preview"),
              "**1000000 rows × 2 cols** (Big)\n\n| i | j |\n|---|---|\n| i | j |\n| 1 | 2 |\n| 2 | 4 |\n| 3 | 6 |\n"
              "| 4 | 8 |\n\n…\n\n| i | j |\n|---|---|\n| 999995 | 1999990 |\n| 999996 | 1999992 |\n"
              "| 999997 | 1999994 |\n| 999998 | 1999996 |\n| 999999 | 1999998 |\n");
    // The schema counts the data rows alone, 999,999, and reads types and samples from the first
    // 1,000 of them, as n_total shows.
    const std::string schema = read("vantorix://sheet/Big/schema");
    // The data set's header row is no value of its columns.
    EXPECT_EQ(schema, R"({"sheet":"Big","n_rows":999999,"n_cols":2,"columns":[{"name":"i","type":"int",)"
                      R"("n_total":1000,"n_null":0,"n_distinct":1000,"samples":["1","2","3","4","5"]},)"
                      R"({"name":"j","type":"int","n_total":1000,"n_null":0,"n_distinct":1000,)"
                      R"("samples":["2","4","6","8","10"]}]})");
    // The same columns as the data_schema tool over as many rows.
    auto tool = json::parse(call("data_schema", R"({"sheet":"Big","sample":1000})").text);
    ASSERT_TRUE(tool.ok());
    EXPECT_EQ(json::to_string(*json::parse(schema)->find("columns")), json::to_string(*tool->find("columns")));
    const std::string profile = read("vantorix://sheet/Big/profile");
    // The profile resource equals the tool's answer for a sample of 5,000 rows and the three most
    // frequent values. Changing the defaults of one of them alone breaks this.
    EXPECT_EQ(profile, call("data_profile_sheet", R"({"sheet":"Big","sample":5000,"top_k":3})").text);
    EXPECT_EQ(profile.rfind(R"({"n_rows":999999,"n_cols":2,)", 0), 0u) << profile.substr(0, 200);
    EXPECT_NE(profile.find(R"("n_total":5000,)"), std::string::npos) << profile.substr(0, 300);
}

// ---------------------------------------------------------------------------
// Formula reference

TEST_F(AssistantResources, FormulaLookupSections) {
    // The name is printed as a JSON string, so any text can be looked up, the empty one included.
    auto lookup = [&](const std::string& name) { return call("edit_lookup_formula", R"({"name":)" + json::to_string(json::Value(name)) + "}"); };
    const std::string solve = lookup("solve").text;
    EXPECT_EQ(solve.rfind("### `SOLVE(formula_cell, target [, variable_cell [, low, high]])`\n", 0), 0u);
    EXPECT_EQ(solve.substr(solve.size() - 3), "```");
    EXPECT_EQ(lookup("SOLVE").text, solve);
    // The lookup takes the first heading that contains the text, whatever the case. An empty text
    // is in all of them, so it gives the first entry, and so does "t".
    EXPECT_EQ(lookup("").text, solve);
    EXPECT_EQ(lookup("t").text, solve);  // "target"
    // This entry is a heading with nothing below it, as the text it shares stands under MAXIMIZE,
    // the next heading. The lookup gives just that line and doesn't run on into its neighbour.
    EXPECT_EQ(lookup("minimize").text, "### `MINIMIZE(objective, range, constraint, method, direction)`");
    const std::string maximize = lookup("maximize").text;
    EXPECT_EQ(maximize.rfind("### `MAXIMIZE(", 0), 0u);
    EXPECT_NE(maximize.find("| `#CANCELLED!` |"), std::string::npos);
    const std::string steps = lookup("seq.steps").text;
    EXPECT_EQ(steps.rfind("### `SEQ.STEPS(from, to, by)`\n", 0), 0u);
    // An entry runs up to the next heading with the white space at its end removed. The rule line
    // that closes a section therefore stays part of the section's last entry.
    EXPECT_EQ(steps.substr(steps.size() - 8), "```\n\n---");
    EXPECT_EQ(lookup("normal").text.rfind("### `SAMPLE.NORMAL(", 0), 0u);
    const std::string continuous = lookup("continuous distributions").text;
    EXPECT_EQ(continuous.rfind("### Continuous distributions\n", 0), 0u);
    EXPECT_NE(continuous.find("| `PROB.DCAUCHY` |"), std::string::npos);
    // PROB.DBINOM is documented under another heading, so finding it here would mean that the
    // entry was cut too late.
    EXPECT_EQ(continuous.find("PROB.DBINOM"), std::string::npos);
    const std::string bootstrap = lookup("bootstrap").text;
    EXPECT_EQ(bootstrap.rfind("### Bootstrap confidence interval\n", 0), 0u);
    const std::string last = lookup("log-space").text;
    EXPECT_EQ(last.rfind("### Log-space likelihood computation (avoids underflow)\n", 0), 0u);
    // The last entry has no heading after it and runs to the end of the document, less the final
    // line feed that the lookup trims.
    EXPECT_EQ(read("vantorix://docs/formulas").substr(read("vantorix://docs/formulas").size() - last.size() - 1), last + "\n");
    // Headings are searched, not the text below them. PROB.DNORM is documented in a table without
    // a heading of its own, so it isn't found although the message names it.
    for (const std::string& none : {"prob.dnorm", "vlookup"}) {
        ToolAnswer a = lookup(none);
        EXPECT_TRUE(a.error);
        EXPECT_EQ(a.text, "No formula found matching '" + none +
                              "'. Available: SOLVE, MINIMIZE, MAXIMIZE, SEQ.LINEAR, SEQ.LOG, SEQ.STEPS, SAMPLE.NORMAL, "
                              "SAMPLE.BETA, SAMPLE.GAMMA, SAMPLE.T, SAMPLE.CHI2, SAMPLE.F, SAMPLE.LOGNORMAL, SAMPLE.EXP, "
                              "SAMPLE.UNIFORM, SAMPLE.WEIBULL, SAMPLE.CAUCHY, SAMPLE.BINOMIAL, SAMPLE.POISSON, "
                              "SAMPLE.NBINOM, SAMPLE.GEOMETRIC, SAMPLE.WEIGHTED, PROB.DNORM, PROB.PNORM, PROB.QNORM, …");
    }
    // A number for the name is treated as a missing argument, unlike the empty text, which finds
    // the first entry.
    EXPECT_EQ(call("edit_lookup_formula", R"({"name":3})").text, "Missing required arg: name");
}

TEST_F(AssistantResources, FormulaReferenceShape) {
    const std::string doc = read("vantorix://docs/formulas");
    size_t sections = 0, entries = 0;
    for (size_t at = 0; at < doc.size();) {
        const size_t end = doc.find('\n', at);
        const std::string line = doc.substr(at, end - at);
        // The two prefixes exclude each other: the third character is a space in one and a "#" in
        // the other, so a line adds to one count at most.
        if (line.rfind("## ", 0) == 0) ++sections;
        if (line.rfind("### ", 0) == 0) ++entries;
        at = end == std::string::npos ? doc.size() : end + 1;
    }
    EXPECT_EQ(sections, 13u);
    EXPECT_EQ(entries, 57u);
    EXPECT_EQ(doc.find("\n---\n\n## Sequence Functions\n") != std::string::npos, true);
}

// The reference's examples are what an assistant copies into a sheet: every
// function they call must be one the sheet has, and every example that needs
// no cells must evaluate to the result the reference shows after its arrow
// (a spill down the column it is typed into).
TEST_F(AssistantResources, FormulaReferenceExamplesEvaluateAsShown) {
    const std::string doc = read("vantorix://docs/formulas");
    create_sheet("Examples");
    // Takes a run of capitals, digits, dots and underscores right before an opening bracket as a
    // function call.
    const std::regex call_name(R"(([A-Z][A-Z0-9._]*)\()");
    // One to three capitals, an optional dollar sign and digits, such as B2 or AB$10. A formula
    // that matches reads cells, and the examples' sheet has no data for it.
    const std::regex cell_ref(R"(\b[A-Z]{1,3}\$?[0-9]+\b)");
    const std::regex quoted(R"("[^"]*")");
    // The second group holds the digits after the point, whose number decides the tolerance
    // further down.
    const std::regex number(R"(-?[0-9]+(\.([0-9]+))?)");
    bool in_example = false;
    size_t checked = 0, spills = 0;
    for (size_t at = 0; at < doc.size();) {
        // Without a last line feed the search gives npos. Capping it at the size makes the next
        // start lie past the end, which ends the loop.
        const size_t end = std::min(doc.find('\n', at), doc.size());
        const std::string line = doc.substr(at, end - at);
        at = end + 1;
        // A fence opens or closes an example block. The fence line is skipped, and text outside
        // the blocks is not checked.
        if (line.rfind("```", 0) == 0) {
            in_example = !in_example;
            continue;
        }
        if (!in_example) continue;
        // Quoted texts are emptied first, so that capitals before a bracket or something like "A1"
        // inside a string isn't taken for a call or a cell.
        const std::string code = std::regex_replace(line, quoted, "\"\"");
        for (std::sregex_iterator m(code.begin(), code.end(), call_name), e; m != e; ++m)
            EXPECT_NE(functions::find_function_doc((*m)[1].str()), nullptr) << (*m)[1] << " in: " << line;

        const size_t arrow = line.find(" → ");
        if (line.rfind("=", 0) != 0 || arrow == std::string::npos) continue;
        std::string formula = line.substr(0, arrow);
        // Drops the spaces that line up the arrows in the reference, as they are no part of the
        // formula.
        formula.erase(formula.find_last_not_of(' ') + 1);
        // Skips the space before the arrow and the arrow itself, measured in bytes because it
        // takes more than one in UTF-8, and then the spaces up to the result.
        const std::string shown = line.substr(line.find_first_not_of(' ', arrow + 1 + std::string_view("→").size()));
        if (std::regex_search(std::regex_replace(formula, quoted, "\"\""), cell_ref)) continue;  // needs cells
        if (shown.find(" | ") != std::string::npos) continue;  // a table
        // A shown number is rounded: the value must round to the digits shown.
        const auto expect_shown = [&](const std::string& text, const std::string& want, const std::string& what) {
            std::smatch digits;
            if (!std::regex_match(want, digits, number)) {
                EXPECT_EQ(text, want) << what;
                return;
            }
            // Half a unit of the last digit shown: 0.25 has two decimals, so the value may be off
            // by 0.005, and a whole number by 0.5. The 1e-12 added below covers a value that sits
            // right on that edge in binary.
            const double half_ulp = 0.5 * std::pow(10.0, -static_cast<double>(digits[2].length()));
            char* stop = nullptr;
            const double value = std::strtod(text.c_str(), &stop);
            // The number must take up the whole text. An error value, or digits with something
            // after them, would otherwise pass as whatever strtod had read so far.
            EXPECT_TRUE(stop && *stop == '\0' && !text.empty()) << what << " gave " << text;
            EXPECT_LE(std::fabs(value - std::stod(want)), half_ulp + 1e-12) << what << " gave " << text;
        };
        // A comma and a space in the shown result mark a list. Such a formula fills cells
        // downwards and has to be typed into a sheet, because the evaluation tool gives a single
        // value.
        if (shown.find(", ") != std::string::npos) {
            // A spill: typed into a column of its own, read back cell by cell.
            const std::string column(1, static_cast<char>('H' + spills++));
            type(active_sheet(), {{(column + "1").c_str(), formula}});
            std::vector<std::string> values;
            // Splits the list at ", ". For the last value the search gives npos, and npos less the
            // start is still long enough to take the rest.
            for (size_t from = 0;;) {
                const size_t comma = shown.find(", ", from);
                values.push_back(shown.substr(from, comma - from));
                if (comma == std::string::npos) break;
                from = comma + 2;
            }
            // One more cell is read below the list and must be empty, so a spill longer than the
            // one shown fails as well.
            values.push_back("");  // nothing below the spill
            for (size_t r = 0; r < values.size(); ++r) {
                const std::string cell = column + std::to_string(r + 1);
                auto got = json::parse(call("data_get_cell", R"({"cell":")" + cell + R"("})").text);
                ASSERT_TRUE(got.ok()) << cell;
                expect_shown(got->find("evaluated")->as_string(), values[r], formula + " at " + cell);
            }
            ++checked;
            continue;
        }
        ToolAnswer got = call("edit_evaluate_formula", R"({"formula":)" + json::to_string(json::Value(formula)) + "}");
        EXPECT_FALSE(got.error) << formula << ": " << got.text;
        expect_shown(got.text, shown, formula);
        ++checked;
    }
    // An odd number of fences would turn code and prose around for the rest of the document.
    EXPECT_FALSE(in_example);
    // The exact counts keep the loop honest: a change of layout that made it skip examples would
    // otherwise pass with nothing checked. Adding an example to the reference means raising them.
    EXPECT_EQ(spills, 4u);    // the sequences
    EXPECT_EQ(checked, 24u);  // and 10 epidemiology and Bayesian, 10 text and regex
}

// The examples of the function catalogue, which completion and the formula
// bar's help show: each one that needs no cells evaluates without an error,
// and to the result it shows after an arrow.
TEST_F(AssistantResources, CatalogueExamplesEvaluateAsShown) {
    create_sheet("Examples");
    const std::regex cell_ref(R"(\b[A-Z]{1,3}\$?[0-9]+\b)");
    const std::regex quoted(R"("[^"]*")");
    size_t evaluated = 0, shown_results = 0;
    for (const functions::FunctionDoc& d : functions::function_catalogue()) {
        const std::string_view text = d.long_description;
        // The examples follow the first blank line of the long description. An entry without one
        // has none and is passed over.
        const size_t examples = text.find("\n\n");
        if (examples == std::string_view::npos) continue;
        std::string_view rest = text.substr(examples + 2);
        for (size_t at = 0; at < rest.size();) {
            const size_t end = std::min(rest.find('\n', at), rest.size());
            const std::string line(rest.substr(at, end - at));
            at = end + 1;
            // Example lines are indented by two spaces; anything else in that part is prose.
            if (line.rfind("  ", 0) != 0) continue;
            const size_t arrow = line.find(" → ");
            // Leaves out the two spaces of the indent, which is why 2 is taken off the arrow's
            // position to get the length. The catalogue writes its formulas without the equals
            // sign, so it is added where they are evaluated.
            std::string formula = line.substr(2, arrow == std::string::npos ? std::string::npos : arrow - 2);
            formula.erase(formula.find_last_not_of(' ') + 1);
            if (std::regex_search(std::regex_replace(formula, quoted, "\"\""), cell_ref)) continue;
            ToolAnswer got;
            if (d.short_description.ends_with("(spills)")) {
                // A spilled table is computed where it is typed, not by the
                // single-value evaluation: its anchor must show no error.
                type(active_sheet(), {{"H1", "=" + formula}});
                auto cell = json::parse(call("data_get_cell", R"({"cell":"H1"})").text);
                ASSERT_TRUE(cell.ok()) << formula;
                got.text = cell->find("evaluated")->as_string();
            } else {
                got = call("edit_evaluate_formula", R"({"formula":)" + json::to_string(json::Value("=" + formula)) + "}");
            }
            EXPECT_FALSE(got.error) << formula << ": " << got.text;
            // An error value is an ordinary answer text that starts with "#", so the tool's error
            // flag alone wouldn't show it.
            EXPECT_NE(got.text.rfind('#', 0), 0u) << d.name << ": " << formula << " gave " << got.text;
            ++evaluated;
            if (arrow == std::string::npos) continue;
            const std::string shown = line.substr(arrow + std::string_view(" → ").size());
            const size_t point = shown.find('.');
            // The tolerance is half of the last decimal shown, taken from the number of characters
            // after the point: 2.25 gives 0.005. A result without a point may be off by 0.5.
            const double half_ulp =
                0.5 * std::pow(10.0, -static_cast<double>(point == std::string::npos ? 0 : shown.size() - point - 1));
            EXPECT_LE(std::fabs(std::strtod(got.text.c_str(), nullptr) - std::stod(shown)), half_ulp + 1e-12)
                << formula << " gave " << got.text;
            ++shown_results;
        }
    }
    EXPECT_EQ(shown_results, 4u);  // EPI.OR, EPI.RR, EPI.NNT, BAYES.BETA.MEAN
    // A lower bound, so that new examples can be added freely, while the number of examples with a
    // shown result is fixed above.
    EXPECT_GE(evaluated, 20u);
}

// ---------------------------------------------------------------------------
// Locally answered tools and the mark catalogue

TEST_F(AssistantResources, HelpAndValidateAnswerWithoutTheApplication) {
    // paper_help joins the tool catalogue with the Paper tools; until then
    // the server's dispatcher is asked directly.
    auto paper = mcp::plan_tool_call("paper_help", json::Value());
    ASSERT_TRUE(paper.ok());
    // Planning a call gives either a finished result or something for the application to do.
    // Taking the result out throws in the second case, so this line also proves that the answer is
    // made locally.
    const auto& paper_result = std::get<mcp::ToolResult>(*paper);
    EXPECT_FALSE(paper_result.is_error);
    EXPECT_EQ(paper_result.content.at(0).text.rfind("\n# Papers — Typst documents with live workbook data\n", 0), 0u);
    EXPECT_NE(paper_result.content.at(0).text.find("## Suggested workflow for an LLM\n"), std::string::npos);
    // A source that doesn't parse is a successful call whose text tells the error, since checking
    // is what was asked for. Only a missing or mistyped argument makes the call itself fail.
    // Unknown keys, as in "[[layers]]", still count as valid, but a known key of the wrong type,
    // as in "layer = 5", is a parse error.
    struct Case {
        std::string args, text;
        bool error;
    } cases[] = {
        {R"({"toml":"[[layer]]\nmark = \"points\""})", "valid", false},
        {R"({"toml":"[plot]\ntitle = 3\n[[layers]]\nmark = 1"})", "valid", false},  // warnings only
        {R"({"toml":""})", "valid", false},
        {R"({"toml":"[plot\n"})", "parse_error: ", false},
        {R"({"toml":"layer = 5"})", "parse_error: ", false},
        {R"({"toml":5})", "Missing required arg: toml", true},
        // The catalogue's check comes first for an absent argument.
        {R"({})", "Tool 'plot_validate' missing required parameter(s): toml", true},
    };
    for (const Case& c : cases) {
        ToolAnswer a = call("plot_validate", c.args);
        // Compares just the beginning, because the parser's own message follows "parse_error: "
        // and isn't pinned here.
        EXPECT_EQ(a.text.substr(0, c.text.size()), c.text) << c.args << ": " << a.text;
        EXPECT_EQ(a.error, c.error) << c.args;
    }
}

TEST_F(AssistantResources, MarkInfoEntriesAndUnknownMarks) {
    ToolAnswer points = call("plot_mark_info", R"({"mark":"points"})");
    ASSERT_FALSE(points.error);
    auto entry = json::parse(points.text);
    ASSERT_TRUE(entry.ok());
    const json::Object& e = entry->as_object();
    // The first and last keys are checked by position, as the order of the keys is part of the
    // printed entry.
    EXPECT_EQ(e.entry(0).first, "mark");
    EXPECT_EQ(e.entry(e.size() - 1).first, "example_toml");
    EXPECT_EQ(json::to_string(*entry->find("aes_required")), R"(["x","y"])");
    EXPECT_EQ(json::to_string(*entry->find("aes_optional")), R"(["fill","stroke","size","shape","alpha"])");
    EXPECT_EQ(json::to_string(*entry->find("params_optional")), R"(["size","fill","stroke","stroke_width","alpha","shape"])");
    EXPECT_EQ(points.text.rfind("{\n  \"mark\": \"points\",\n  \"display_name\": \"Points\",\n", 0), 0u);

    // Joins the names in the catalogue's order, which is the order the error message has to list
    // them in.
    std::string keys;
    for (const auto& t : mcp::mark_info::mark_texts()) keys += (keys.empty() ? "" : ", ") + std::string(t.mark);
    // A mark's name must match exactly: the singular, a capital, a trailing space and the empty
    // text are all refused, and the message repeats the name as it was sent.
    for (std::string name : {"point", "Points", "points ", "sankey", "survival", "geo_region", ""}) {
        ToolAnswer a = call("plot_mark_info", R"({"mark":)" + json::to_string(json::Value(name)) + "}");
        EXPECT_TRUE(a.error) << name;
        EXPECT_EQ(a.text, "Unknown mark \"" + name + "\". Known marks: " + keys);
    }
    // The expected list above comes from the same catalogue as the message, so the loop would
    // accept any order. These two lines fix both ends of it by hand.
    EXPECT_EQ(keys.substr(0, 24), "points, beeswarm, line, ");
    EXPECT_EQ(keys.substr(keys.size() - 13), "pie, doughnut");
}

TEST_F(AssistantResources, CatalogueIndexAndExamplesThatParse) {
    auto index = json::parse(read("vantorix://docs/marks"));
    ASSERT_TRUE(index.ok());
    const json::Array& marks = index->find("marks")->as_array();
    // The 39 marks here are the ones that, with the three documents, make up the 42 built-in
    // entries of the resource list.
    ASSERT_EQ(marks.size(), 39u);
    for (const json::Value& m : marks) {
        // The index has just four fields per mark, the description last; the lists and the example
        // are in the mark's own entry.
        ASSERT_EQ(m.as_object().size(), 4u);
        EXPECT_EQ(m.as_object().entry(3).first, "description");
    }
    EXPECT_EQ(marks.front().find("mark")->as_string(), "points");
    EXPECT_EQ(marks.back().find("mark")->as_string(), "doughnut");
    // Every catalogue key names a row of the plot language's mark table, and
    // the lists are that row's.
    for (const auto& t : mcp::mark_info::mark_texts()) {
        // The name is turned into a kind and back again, so a name that the plot language accepts
        // but doesn't use as its own spelling fails the second check.
        auto kind = plotdsl::mark_kind_from_name(t.mark);
        ASSERT_TRUE(kind) << t.mark;
        EXPECT_EQ(plotdsl::mark_name(*kind), t.mark) << "the catalogue names marks by their canonical names";
        auto e = json::parse(read("vantorix://docs/marks/" + std::string(t.mark)));
        ASSERT_TRUE(e.ok());
        // The sizes are compared with the plot language's table, so an argument added there has to
        // show up in the document too.
        EXPECT_EQ(e->find("aes_required")->as_array().size(), plotdsl::mark_spec(*kind).aes_required.size());
        EXPECT_EQ(e->find("params_optional")->as_array().size(), plotdsl::mark_spec(*kind).params_optional.size());
        EXPECT_EQ(json::to_string(*e->find("params_required")), "[]");
        // Each example is a plot an assistant can copy.
        ToolAnswer v = call("plot_validate", R"({"toml":)" + json::to_string(*e->find("example_toml")) + "}");
        // The example went back to the server as the JSON string it came in, so what is validated
        // is exactly what a client would copy.
        EXPECT_EQ(v.text, "valid") << t.mark;
        EXPECT_FALSE(v.error);
    }
    EXPECT_EQ(mcp::mark_info::mark_catalogue().size(), 39u);
    // A name the plot language doesn't know gives no entry, instead of one with empty lists.
    EXPECT_FALSE(mcp::mark_info::mark_entry("no_such_mark", "", "", "", "", ""));
}

// Reference values from R's pwr package (tests/data/power_references.R).
TEST_F(AssistantResources, PowerAnalysisAgainstPwr) {
    // The key names the field of the answer that holds the value solved for. The tolerance is 0
    // for sample sizes, which are whole numbers, and wider for the correlation test than for the
    // other powers. Arguments left out take defaults. The first row and the first sample size
    // belong together: 64 per group reach 0.8014, just above the default power of 0.8.
    struct Case {
        std::string args, key;
        double expected;
        double tolerance;
    } cases[] = {
        {R"({"test":"t_two_sample","effect_size":0.5,"n":64})", "power", 0.8014595579, 1e-4},
        {R"({"test":"t_two_sample","effect_size":0.5,"n":40,"n2":60})", "power", 0.6792059072, 1e-4},
        {R"({"test":"t_one_sample","effect_size":0.3,"n":50,"tails":1})", "power", 0.6725739831, 1e-4},
        {R"({"test":"t_one_sample","effect_size":0.3,"n":50})", "power", 0.547657039, 1e-4},
        {R"({"test":"anova","effect_size":0.25,"n":20,"k":3})", "power", 0.3744310763, 1e-4},
        {R"({"test":"linear_f2","effect_size":0.1,"u":3,"v":100})", "power", 0.7611138346, 1e-4},
        {R"({"test":"chisq","effect_size":0.3,"n":100,"df":2})", "power", 0.7706830777, 1e-4},
        {R"({"test":"two_proportion","effect_size":0.3,"n":80})", "power", 0.4751008706, 1e-4},
        {R"({"test":"two_proportion","effect_size":0.3,"n":80,"tails":1})", "power", 0.5996777045, 1e-4},
        {R"({"test":"one_proportion","effect_size":0.2,"n":100})", "power", 0.516005274, 1e-4},
        {R"({"test":"correlation","effect_size":0.3,"n":50})", "power", 0.5715558419, 1e-2},
        {R"({"test":"t_two_sample","solve_for":"sample_size","effect_size":0.5})", "required_sample_size", 64, 0},
        {R"({"test":"anova","solve_for":"sample_size","effect_size":0.25,"k":4,"power":0.9})", "required_sample_size", 58, 0},
        {R"({"test":"t_two_sample","solve_for":"effect_size","n":64})", "minimum_detectable_effect", 0.4990719912, 1e-3},
        {R"({"test":"chisq","solve_for":"effect_size","n":200,"df":3})", "minimum_detectable_effect", 0.233480048, 1e-3},
    };
    for (const Case& c : cases) {
        ToolAnswer a = call("stat_power_analysis", c.args);
        ASSERT_FALSE(a.error) << c.args << ": " << a.text;
        auto v = json::parse(a.text);
        ASSERT_TRUE(v.ok()) << a.text;
        const json::Value* got = v->find(c.key);
        ASSERT_TRUE(got && got->is_number()) << a.text;
        EXPECT_NEAR(got->as_double(), c.expected, c.tolerance) << c.args;
        // NEAR compares doubles and would accept 64.0, so the size is also checked to be stored as
        // an integer.
        if (c.key == "required_sample_size") EXPECT_TRUE(got->is_integer()) << a.text;
    }
}

// Asked for the sample size that reaches the power some n gives, the tool
// answers that n: the size is the smallest whole number reaching the power,
// not the search's root rounded up (which a root a hair above n made n + 1).
TEST_F(AssistantResources, PowerAnalysisSampleSizeOfAPowerIsTheSizeThatGaveIt) {
    // The arguments are an inner piece of JSON without braces, so that one text can be completed
    // into both the question for the power and the one for the size.
    struct Case {
        std::string args;  // without n, power and solve_for
        int n;
    } cases[] = {
        {R"("test":"anova","effect_size":0.25,"k":4)", 45},
        {R"("test":"chisq","effect_size":0.3,"df":2)", 108},
        {R"("test":"two_proportion","effect_size":0.3)", 175},
        {R"("test":"t_two_sample","effect_size":0.5)", 64},
    };
    for (const Case& c : cases) {
        ToolAnswer power = call("stat_power_analysis", "{" + c.args + ",\"n\":" + std::to_string(c.n) + "}");
        ASSERT_FALSE(power.error) << power.text;
        auto pv = json::parse(power.text);
        ASSERT_TRUE(pv.ok() && pv->find("power")) << power.text;
        // The power is put back as it was printed, with its digits kept. A rounded value could lie
        // just above the true one, and the size asked for would then be n + 1.
        const std::string reached = json::to_string(*pv->find("power"));
        ToolAnswer size =
            call("stat_power_analysis", "{" + c.args + R"(,"solve_for":"sample_size","power":)" + reached + "}");
        ASSERT_FALSE(size.error) << size.text;
        auto sv = json::parse(size.text);
        ASSERT_TRUE(sv.ok() && sv->find("required_sample_size")) << size.text;
        EXPECT_EQ(sv->find("required_sample_size")->as_double(), c.n) << c.args << " power " << reached;
    }
}

// A test so strong that the smallest size searched already reaches the
// power is planned with that size (2), not with 1: one proportion at h = 3
// has a power of 0.98878 at n = 2 (Phi(3 sqrt 2 - 1.95996) + Phi(-3 sqrt 2
// - 1.95996)), and the chi-square and f2 tests below are near 1 there.
TEST_F(AssistantResources, PowerAnalysisSampleSizeStartsAtTheSmallestSizeSearched) {
    for (const char* args : {R"({"test":"one_proportion","solve_for":"sample_size","effect_size":3})",
                             R"({"test":"chisq","solve_for":"sample_size","effect_size":5,"df":1})",
                             R"({"test":"linear_f2","solve_for":"sample_size","effect_size":1000,"u":1})"}) {
        ToolAnswer a = call("stat_power_analysis", args);
        ASSERT_FALSE(a.error) << args << ": " << a.text;
        auto v = json::parse(a.text);
        ASSERT_TRUE(v.ok() && v->find("required_sample_size")) << a.text;
        // Comparing the printed text checks the value and the form at once: a 2.0 would not pass.
        EXPECT_EQ(json::to_string(*v->find("required_sample_size")), "2") << args;
    }
}

TEST_F(AssistantResources, PowerAnalysisArgumentsAndFailures) {
    // The closing brace is left off, so that each case below can add its own argument and close
    // the object.
    const std::string base = R"({"test":"t_two_sample","effect_size":0.5,"n":64)";
    const std::string two = call("stat_power_analysis", base + "}").text;
    // Shows the values used when nothing is given: solve for the power, alpha 0.05, two tails. The
    // text stops after two decimals of the power, whose further digits are checked against
    // references elsewhere.
    EXPECT_EQ(two.rfind(R"({"test":"t_two_sample","solve_for":"power","alpha":0.05,"tails":2,"power":0.80)", 0), 0u) << two;
    // A second group as large as the first is the same as none given, down to the last character
    // of the answer.
    EXPECT_EQ(call("stat_power_analysis", base + R"(,"n2":64})").text, two);
    // Only the integer 1 asks for a one-sided test. The float 1.0, a negative number and the text
    // "1" are all taken as two tails, without an error.
    EXPECT_EQ(call("stat_power_analysis", base + R"(,"tails":1.0})").text, two);
    EXPECT_EQ(call("stat_power_analysis", base + R"(,"tails":-1})").text, two);
    EXPECT_EQ(call("stat_power_analysis", base + R"(,"tails":"1"})").text, two);
    // A solve_for that isn't known, here because of its capitals, is answered with the power and
    // yet repeated as given. The expected text is the first answer with that one field exchanged:
    // all before it, the new field, and all from alpha on.
    EXPECT_EQ(call("stat_power_analysis", base + R"(,"solve_for":"Sample_Size"})").text,
              two.substr(0, two.find("\"solve_for\"")) + R"("solve_for":"Sample_Size")" + two.substr(two.find(",\"alpha\"")));
    const std::string one = call("stat_power_analysis", base + R"(,"tails":1})").text;
    EXPECT_NE(one.find(R"("tails":1,"power":)"), std::string::npos) << one;
    // The test's name is checked first and must match exactly, so an empty one fails without an
    // effect size being asked for. The limits of alpha and power are open, which makes a power of
    // exactly 1 an error. The u and v of the f2 test have no usable default and must be given.
    struct Case {
        std::string args, text;
    } failures[] = {
        {R"({"test":""})", "unknown test: "},
        {R"({"test":"T_two_sample"})", "unknown test: T_two_sample"},
        {R"({"test":"linear_f2","effect_size":0.1})", "invalid parameter: need u ≥ 1 and v ≥ 1"},
        {R"({"test":"t_two_sample","effect_size":0.5,"n":64,"alpha":1.5})", "invalid parameter: alpha must be in (0, 1)"},
        {R"({"test":"t_two_sample","solve_for":"sample_size","effect_size":0.5,"power":1})",
         "invalid parameter: power must be in (0, 1)"},
    };
    for (const Case& c : failures) {
        ToolAnswer a = call("stat_power_analysis", c.args);
        EXPECT_TRUE(a.error) << c.args;
        EXPECT_EQ(a.text, c.text) << c.args;
    }
}

}  // namespace
}  // namespace vantorix::testing
