// The report tools called through libcurl against the window's running
// server: report_snapshot's Markdown and its file, report_save_macro's
// function and record, and an open Macros editor that keeps a saved
// function through its next keystroke.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "datatable/model/embedded_plots.h"
#include "src/tests/acp_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

// Checks the report tools from both ends: the answer a client gets over HTTP, and the state or
// file the application is left with. AssistantReport starts the server and makes a folder for each
// test; its ok() and markdown() turn a call into parsed JSON or the report's text, while sales()
// and add_plot() fill the sheet that is reported on. AssistantMacrosTab opens the whole main
// window instead, because its test needs a live editor. There the request runs on a second thread
// while the test's thread keeps the dispatcher going.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts matches that don't overlap, as the search goes on behind the whole match. The text looked
// for must not be empty: an empty one is found at the same place again and the loop would not end.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A valid plot over the rows that sales() makes: with the header in row 1, A2:A4 holds the ids 1
// to 3 and B2:B4 the amounts 10 to 30.
constexpr const char* kLine = "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"A2:A4\", y = \"B2:B4\" }\n";

class AssistantReport : public AssistantFixture {
protected:
    void SetUp() override {
        start_server();
        // The process id and the test's name keep runs going on side by side out of each other's
        // folder, which matters because one test counts the files in it.
        folder = std::filesystem::temp_directory_path() / ("vx-report-" + std::to_string(::getpid()) + "-" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // With an error code given, a failed removal is not thrown out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // Expects the tool to succeed and its text to be JSON. A failure is recorded and a null value
    // returned, so the message with the tool's answer is shown even when a later check trips over
    // it.
    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    std::string markdown(const std::string& arguments) {
        json::Value v = ok("report_snapshot", arguments);
        return v.find("markdown") ? v.find("markdown")->as_string() : std::string();
    }
    // Sales: 11 data rows of three columns under a header row.
    void sales() {
        std::vector<std::vector<std::string>> rows;
        for (int i = 1; i <= 11; ++i)
            rows.push_back({std::to_string(i), std::to_string(i * 10), i % 2 ? "north" : "south"});
        // The header texts are passed apart from the rows, so the sheet is one row longer than the
        // list: 12 rows from 11.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet("Sales", {"id", "amount", "region"}, rows, cx); });
        dispatcher->run_until_parked();
    }
    uint64_t add_plot(std::string source) {
        datatable::EmbeddedPlot p;
        p.id = datatable::next_plot_id();
        p.source = std::move(source);
        // The plot is put straight into the active sheet's list, which lets a test store a source
        // that is no plot at all. The id is returned because the report's headings carry it.
        active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.plots.list.push_back(p); });
        return p.id;
    }
    std::filesystem::path folder;
};

TEST_F(AssistantReport, TwelveRowsOfThreeColumns) {
    sales();
    // The sheet is found whatever the case of the letters, and the answer gives the sheet's own
    // spelling.
    json::Value v = ok("report_snapshot", R"({"sheet":"sALES"})");
    EXPECT_EQ(v.find("sheet")->as_string(), "Sales");
    EXPECT_TRUE(v.find("path")->is_null());
    const std::string md = v.find("markdown")->as_string();
    // The 12 counts the header row, while the schema's n below is 11, since a header is no value
    // of its column.
    const std::string head = "# Sales\n\n12 rows \u00d7 3 cols\n\n## Schema\n\n"
                             "| column | type | n | n_null | n_distinct | samples |\n";
    EXPECT_EQ(md.substr(0, head.size()), head) << md;
    // The schema's three rows, then the preview's header and five rows,
    // and nothing after it.
    const size_t schema = md.find("## Schema"), preview = md.find("\n## Preview\n\n");
    // Must hold before the text is cut: substr from npos would throw.
    ASSERT_NE(preview, std::string::npos);
    const std::string schema_text = md.substr(schema, preview - schema);
    // A table line is counted by the line feed before its pipe. The cut starts at the Schema
    // heading, so the table's first line has its line feed inside the cut as well.
    EXPECT_EQ(count_of(schema_text, "\n|"), 5u) << schema_text;  // header, separator, three columns
    EXPECT_NE(schema_text.find("| amount | int | 11 | 0 | 11 |"), std::string::npos) << schema_text;
    const std::string preview_text = md.substr(preview);
    EXPECT_EQ(count_of(preview_text, "\n|"), 7u) << preview_text;  // header, separator, five rows
    EXPECT_EQ(preview_text.find("## Plots"), std::string::npos);
    EXPECT_EQ(md.back(), '\n');
}

TEST_F(AssistantReport, PlotsRenderedOrMarkedFailed) {
    sales();
    // The two declarators run from left to right, so the good plot comes first in the list and the
    // broken one after it.
    const uint64_t good = add_plot(kLine), broken = add_plot("this is = = not a plot [[");
    std::string md = markdown("{}");
    const size_t plots = md.find("\n## Plots\n\n");
    ASSERT_NE(plots, std::string::npos) << md;
    const std::string good_head = "### Plot " + std::to_string(good) + "\n\n<svg";
    EXPECT_NE(md.find(good_head, plots), std::string::npos) << md.substr(plots, 300);
    EXPECT_NE(md.find("width=\"700\"", plots), std::string::npos);
    // A plot that can't be drawn doesn't fail the report. It keeps its heading and has a marker
    // where the SVG would be, and the good plot is still drawn.
    EXPECT_NE(md.find("### Plot " + std::to_string(broken) + "\n\n_(render failed)_\n\n", plots), std::string::npos);
    // Without plots asked for, the report ends with the preview.
    md = markdown(R"({"include_plots":false})");
    EXPECT_EQ(md.find("## Plots"), std::string::npos);
}

TEST_F(AssistantReport, WrittenToAFileAndWriteFailures) {
    sales();
    const std::filesystem::path file = folder / "report.md";
    // The path is pasted into the JSON as it is, so the folder's name must hold no quote or
    // backslash.
    json::Value v = ok("report_snapshot", R"({"path":")" + file.string() + R"("})");
    EXPECT_EQ(v.find("path")->as_string(), file.string());
    EXPECT_EQ(read_file(file), v.find("markdown")->as_string());
    // An empty path is none.
    EXPECT_TRUE(ok("report_snapshot", R"({"path":""})").find("path")->is_null());

    // The parent folder is not made for the caller: a missing one is an error that names the path.
    const std::string missing = (folder / "no such folder" / "r.md").string();
    ToolAnswer a = call("report_snapshot", R"({"path":")" + missing + R"("})");
    EXPECT_TRUE(a.error);
    // Looking backwards from position 0 tests for a prefix. The system's own reason follows the
    // colon and is left open, as its wording differs between platforms.
    EXPECT_EQ(a.text.rfind("Failed to write '" + missing + "': ", 0), 0u) << a.text;

    // A write that fails half way (the file size limit, which binds root
    // too) keeps the old report whole.
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "old report\n";
    }
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error that the tool can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered, so it can be raised again without privileges. 64 bytes are
    // less than the report needs, so the write starts and then fails. The limit holds for the
    // whole process, hence it is put back right after the call, before anything else writes a
    // file.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    a = call("report_snapshot", R"({"path":")" + file.string() + R"("})");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.text.rfind("Failed to write '" + file.string() + "': ", 0), 0u) << a.text;
    // The old text survives, so the new one can't have been written over it in place.
    EXPECT_EQ(read_file(file), "old report\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind
}

TEST_F(AssistantReport, MissingSheets) {
    ToolAnswer a = call("report_snapshot", R"({"sheet":"Nope"})");
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.text, "Sheet 'Nope' not found");
    // One pane without tabs leaves no active sheet, which gives a message of its own instead of a
    // sheet name that wasn't found.
    with([](VantorApp& s, ui::Context<VantorApp>&) { s.workspace.panes = {Pane{}}; });
    a = call("report_snapshot", "{}");
    EXPECT_EQ(a.text, "No active Table sheet");
}

// ---- report_save_macro

TEST_F(AssistantReport, SavedMacrosAppendFunctionsAndRecords) {
    struct Case {
        const char* name;
        const char* identifier;
    };
    // Characters that can't stand in an identifier become one underscore each, counted as
    // characters: the two bytes of the capital U with dots give a single one. A leading digit gets
    // an underscore before it, an empty name becomes an underscore, and the dollar sign stays.
    const Case cases[] = {{"Monthly report", "Monthly_report"},
                          {"2024 totals", "_2024_totals"},
                          {"\u00dcbersicht", "_bersicht"},
                          {"", "_"},
                          {"a$b_c9", "a$b_c9"}};
    std::string expected_source;
    // Clears the unsaved mark first, so that finding it set after the saves proves that the saves
    // set it.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.mark_project_saved(cx); });
    for (size_t i = 0; i < std::size(cases); ++i) {
        json::Value v = ok("report_save_macro",
                           R"({"name":")" + std::string(cases[i].name) + R"(","js_body":"  return 1;"})");
        // The answer repeats the name as given beside the identifier made from it. The index is
        // the record's place in the project's list, which starts empty here.
        EXPECT_EQ(json::to_string(v), R"({"name":")" + std::string(cases[i].name) + R"(","function":")" +
                                          cases[i].identifier + R"(","macro_index":)" + std::to_string(i) + "}");
        const std::string function = "function " + std::string(cases[i].identifier) + "() {\n  return 1;\n}\n";
        // The first goes into the empty script without blank lines before it.
        expected_source = i == 0 ? function : expected_source + "\n\n" + function;
        EXPECT_EQ(state().macros.source, expected_source);
    }
    const auto& records = state().project.kept.macros;
    ASSERT_EQ(records.size(), std::size(cases));
    EXPECT_EQ(records[3].name, "");
    EXPECT_EQ(records[3].function, "_");
    EXPECT_TRUE(records[0].enabled);
    EXPECT_EQ(records[0].trigger.kind, projectdef::MacroTrigger::Manual);
    EXPECT_FALSE(records[0].description);
    // A saved macro is unsaved work of the project: closing would ask.
    EXPECT_TRUE(state().project.dirty);

    // Twice under one name: a second function and a second record.
    json::Value v = ok("report_save_macro", R"({"name":"Monthly report","js_body":"return 2;","description":"again"})");
    EXPECT_EQ(v.find("macro_index")->as_i64(), 5);
    // The second function is appended and neither renamed nor swapped for the first. In a
    // JavaScript script the later declaration of a name is the one that calls reach.
    EXPECT_EQ(count_of(state().macros.source, "function Monthly_report() {"), 2u);
    EXPECT_EQ(state().project.kept.macros.back().description, std::optional<std::string>("again"));
    // Discovery is not refreshed by a save.
    EXPECT_TRUE(state().macros.discovered.empty());
}

// A macro named like a JavaScript keyword: its function gets a name the
// script can declare, so the script, every macro in it, still runs.
TEST_F(AssistantReport, AMacroNamedLikeAKeywordKeepsTheScriptRunnable) {
    ui::ensure_platform();
    // The comparison is with whole words and minds the case, so "New" and "deleted" keep their
    // names.
    const std::pair<const char*, const char*> cases[] = {
        {"delete", "_delete"}, {"new", "_new"}, {"class", "_class"}, {"New", "New"}, {"deleted", "deleted"}};
    for (const auto& [name, identifier] : cases) {
        json::Value v = ok("report_save_macro", R"({"name":")" + std::string(name) + R"(","js_body":"  return 1;"})");
        EXPECT_EQ(v.find("function")->as_string(), identifier) << name;
    }
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Each function returns 1, so the sum of 5 shows that all of them were declared and can be
        // called. One name the script can't declare would be a syntax error and stop the whole
        // script.
        a.macros.source += "\nvantor.message(String(_delete() + _new() + _class() + New() + deleted()))";
        a.run_macro(cx);
    });
    // The script needs real time and the window's timers need the test clock, so each turn sleeps
    // 2 ms and moves the clock by 16 ms. The count bounds the wait at about four seconds of sleep.
    for (int i = 0; i < 2000 && state().macros.running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        dispatcher->advance_clock(std::chrono::milliseconds(16));
        dispatcher->run_until_parked();
    }
    ASSERT_FALSE(state().macros.running) << "the run did not end";
    EXPECT_EQ(state().macros.output, (std::vector<std::string>{"Running script...", "5", "Done."}));
}

// The main window with its assistant server on a port of its own.
class AssistantMacrosTab : public WindowFixture {
protected:
    TestHome home;

    void SetUp() override {
        WindowFixture::SetUp();
        configs::Config c = configs::current_config(app);
        // Port 0 lets the system pick a free port. It is installed before the server starts, and
        // call() asks the running server for its URL instead of assuming a number.
        c.ai.mcp_port = 0;
        configs::install_config(app, std::move(c));
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.start_mcp_server(cx); });
        ASSERT_TRUE(state().assistant.running());
    }
    // Posts from a second thread, because the application's part of the answer runs on this
    // thread's dispatcher: waiting here without running it would block for good. The URL, body and
    // headers are copied into the task, so the other thread doesn't touch the window's state.
    ToolAnswer call(const std::string& tool, const std::string& arguments) {
        const std::string params = R"({"name":")" + tool + R"(","arguments":)" + arguments + "}";
        const std::string url = state().assistant.url(), body = mcp::test::rpc("tools/call", params);
        const std::vector<std::string> headers = {"Content-Type: application/json",
                                                  "Authorization: Bearer " + state().assistant.token};
        auto f = std::async(std::launch::async, [url, body, headers] {
            mcp::test::Client client;
            return client.post(url, body, headers);
        });
        while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) dispatcher->run_until_parked();
        auto reply = f.get();
        // Draws once after the reply, so that an open editor has taken up the change before the
        // test looks at it.
        draw();
        auto doc = json::parse(reply.body);
        if (!doc.ok() || !doc->find("result")) {
            ADD_FAILURE() << reply.body;
            return {};
        }
        const json::Value* result = doc->find("result");
        ToolAnswer out;
        out.text = result->find("content")->as_array().at(0).find("text")->as_string();
        if (const json::Value* e = result->find("isError")) out.error = e->as_bool();
        return out;
    }
};

TEST_F(AssistantMacrosTab, AnOpenEditorShowsTheSavedFunctionAndKeepsItThroughTheNextKeystroke) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.macros.source = "// mine\n"; });
    win().dispatch_action(ui::Action("zorbel::OpenMacros"));
    draw();
    ASSERT_TRUE(state().macros.script_input);
    ToolAnswer a = call("report_save_macro", R"({"name":"Saved one","js_body":"return 42;"})");
    ASSERT_FALSE(a.error) << a.text;
    // Three line feeds stand after "mine": the one that ends the old source and the two put before
    // a function added to a script that isn't empty.
    const std::string saved = "// mine\n\n\nfunction Saved_one() {\nreturn 42;\n}\n";
    EXPECT_EQ(state().macros.source, saved);
    EXPECT_EQ(state().macros.script_input->read().text(), saved);
    // A keystroke in the editor writes its text over the source: the saved
    // function is in it.
    click("macro-script-input");
    win().simulate_input("x");
    draw();
    std::string typed = state().macros.source;
    // The saved source has no letter x of its own, so the one found is the typed one. Taking it
    // out again makes the check independent of where the click put the caret.
    const size_t x = typed.find('x');
    ASSERT_NE(x, std::string::npos) << typed;
    EXPECT_EQ(typed.erase(x, 1), saved);
}

}  // namespace
}  // namespace vantorix::testing
