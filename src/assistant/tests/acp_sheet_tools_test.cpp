// The assistant's whole-sheet tools: duplicate, delete, rename, import and
// export, called through libcurl against the window's running server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "datatable/dataset/duck_exec.h"
#include "src/assistant/sheet_tools.h"
#include "src/assistant/tool_sheet.h"
#include "src/tests/acp_fixture.h"
#include "src/tests/app_fixture.h"

namespace vantorix::testing {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that line ends reach the exact comparisons unchanged. A file that cannot
// be opened reads as an empty string, just like an empty file, so a missing export shows up as a
// text mismatch.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes on return, so the bytes are on disk before a
// tool is asked to open the path.
void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Writes a path as a SQL string literal, doubling each single quote: it's.parquet becomes
// 'it''s.parquet'. Without the doubling, the export case with that name would end the literal
// early.
std::string quoted_path(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The rows DuckDB reads back from a Parquet file, as CSV text.
std::string parquet_rows(const fs::path& p, const std::string& select = "*") {
    // A session of its own, apart from the app's, so the rows can come only from the file and not
    // from state the export left behind.
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    // The select text goes into the query as SQL, so callers can pass expressions such as
    // typeof(region) as well as column names.
    auto result = datatable::duck_exec::query_text_rows(session->connection(),
                                                        "SELECT " + select + " FROM read_parquet(" + quoted_path(p) + ")");
    // A failed query comes back as text, so the caller's comparison fails and shows DuckDB's
    // message.
    if (!result) return "error: " + result.message();
    std::string out;
    for (const auto& row : *result) {
        // The bar goes between cells, never after the last one. Line breaks inside a cell are not
        // escaped, so a row of an empty cell and "a\nb" reads as "|a\nb\n".
        for (size_t c = 0; c < row.size(); ++c) out += (c ? "|" : "") + row[c];
        out += "\n";
    }
    return out;
}

// Builds a data view over the numbers 1 to n in one column, i. The Dataset's rows are not filled
// here; the data is reachable through the lazy source, which is what makes it fit for testing an
// export that must go beyond the loaded rows.
std::shared_ptr<const datatable::Dataset> acp_sheet_tools_test_numbered_view(uint64_t n) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    // DuckDB's range leaves out its end, hence n + 1: for n = 3, range(1, 4) gives 1, 2 and 3.
    EXPECT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE VIEW data AS SELECT range AS i FROM range(1, " +
                                                    std::to_string(n + 1) + ")")
                    .ok());
    std::vector<std::string> names = {"i"};
    // The view exists only inside this in-memory database, so the session moves into the source
    // and lives as long as it does. The view has to be created before the move. The cast makes the
    // source deliver text.
    auto source = std::make_shared<datatable::LazySource>("SELECT CAST(i AS VARCHAR) AS i FROM data", names,
                                                          std::move(*session), n, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f};
    // One more than the row count given to the source: 30,001 against 30,000 in the test below,
    // which still expects 30,000 exported rows.
    d.total_rows = n + 1;
    d.lazy_source = source;
    d.data_view = true;
    return std::make_shared<const datatable::Dataset>(std::move(d));
}

// Runs each tool through the real server and then checks the answer, the app's state or the
// written file. The helpers come in pairs: ok and okt expect success, error expects a refusal, and
// rows_of reads a sheet back to confirm what an answer claims.
class AssistantSheets : public AssistantFixture {
protected:
    // The server must be up before a test body makes its first call. The work folder lies under
    // the fixture's test home, and tests that count or look for files in it rely on starting with
    // it empty.
    void SetUp() override {
        start_server();
        dir = test_home.path() / "files";
        fs::create_directories(dir);
    }

    // Expects the call to succeed and parses its answer. Failures are recorded without ending the
    // test, with the tool and its arguments in the message; an answer that is not JSON gives a
    // default Value.
    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    // Parses the answer and writes it again, so expected strings must be in the form
    // json::to_string gives, without spaces. The comparison is of text, so the order of the
    // members counts too.
    std::string okt(const std::string& tool, const std::string& arguments) { return json::to_string(ok(tool, arguments)); }
    // Expects a refusal and returns its message, which tests compare whole, or by its beginning
    // where the rest comes from a lower layer.
    std::string error(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // Makes the sheet directly in the app, not through a tool, then drains the dispatcher so that
    // work the creation queued is finished before the next tool call or check.
    void add_rows_sheet(const std::string& name, std::vector<std::string> header,
                        std::vector<std::vector<std::string>> rows) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet(name, header, rows, cx); });
        dispatcher->run_until_parked();
    }
    // Lists tabs of every kind, Papers included, pane by pane and in tab order within each pane.
    std::vector<std::string> tab_names() const {
        std::vector<std::string> out;
        for (const Pane& p : state().workspace.panes)
            for (const Tab& t : p.tabs) out.push_back(t.name);
        return out;
    }
    // Gives the path as a complete JSON string, quotes and escapes included, so callers splice it
    // in without adding quotes of their own.
    std::string path_json(const fs::path& p) { return json::to_string(json::Value(p.string())); }
    // Reads a sheet by the lookup and reader the tools use. Row 0 is the header, so the three data
    // rows of Sales come back as four. The ASSERT leaves only the lambda: a sheet that is not
    // found gives an empty result and a recorded failure, and the test goes on.
    TextRows rows_of(const std::string& name) {
        TextRows out;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            auto sheet = read_tool_sheet_columns(a, cx.app(), name);
            ASSERT_TRUE(sheet.ok()) << sheet.message();
            out = sheet->rows;
        });
        return out;
    }
    // Three rows chosen for what CSV finds hard: a plain one, one with a comma and double quotes,
    // and one with an empty cell beside a cell holding a line break.
    void sales() { add_rows_sheet("Sales", {"region", "amount"}, {{"north", "10"}, {"south, west", "say \"hi\""}, {"", "a\nb"}}); }

    fs::path dir;
};

TEST_F(AssistantSheets, DuplicateNamesAndCopies) {
    sales();
    // The sheet is found without regard to letter case, and "from" gives the tab's own spelling
    // rather than the caller's.
    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":"sales"})"), R"~({"name":"Sales (copy)","from":"Sales"})~");
    // "Sales (copy)" is taken by now, so a number is added to the whole name, the existing suffix
    // included.
    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":"Sales"})"), R"~({"name":"Sales (copy) (2)","from":"Sales"})~");
    // The copy becomes the active tab, which matters to later calls that name no sheet.
    EXPECT_EQ(state().workspace.active_tab()->name, "Sales (copy) (2)");
    EXPECT_EQ(rows_of("Sales (copy) (2)"), rows_of("Sales"));
    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":"Sales","new_name":"Kept"})"), R"({"name":"Kept","from":"Sales"})");
    // A typed sheet is typed again: its formulas compute in the copy.
    type(*state().workspace.panes[0].tabs[0].sheet(), {{"A1", "2"}, {"B1", "=A1*21"}});
    // The tab present from the start has a name the app chose, so it is read here instead of being
    // written into the expectations.
    const std::string first = state().workspace.panes[0].tabs[0].name;
    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":")" + first + R"("})"),
              R"~({"name":")~" + first + R"~( (copy)","from":")~" + first + R"~("})~");
    // The copy keeps the formula's text and computes it from its own A1: 2 * 21 = 42.
    EXPECT_EQ(okt("data_get_cell", R"~({"sheet":")~" + first + R"~( (copy)","cell":"B1"})~"), R"({"raw":"=A1*21","evaluated":"42"})");
    EXPECT_TRUE(state().project.dirty);
    EXPECT_EQ(error("workspace_duplicate_sheet", R"({"sheet":"Nope"})"), "Sheet 'Nope' not found");
    // A Paper is now the active tab. A call without "sheet" falls back to the active tab, and a
    // Paper has no table to copy or export.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    EXPECT_EQ(error("workspace_duplicate_sheet", "{}"), "No active Table sheet");
    EXPECT_EQ(error("workspace_export_sheet", R"({"path":)" + path_json(dir / "x.csv") + "}"), "No active Table sheet");
}

TEST_F(AssistantSheets, DeleteAndRename) {
    sales();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    const std::string paper = state().workspace.active_tab()->name;
    // The sheet's own present name counts as taken, so renaming Sales to "Sales" yields "Sales
    // (2)". "renamed_from" repeats the caller's spelling, SALES, unlike "from" in the answer to a
    // duplicate.
    EXPECT_EQ(okt("workspace_rename_sheet", R"({"sheet":"SALES","new_name":"Sales"})"),
              R"~({"renamed_from":"SALES","renamed_to":"Sales (2)"})~");
    EXPECT_EQ(okt("workspace_rename_sheet", R"~({"sheet":"sales (2)","new_name":"Revenue"})~"),
              R"~({"renamed_from":"sales (2)","renamed_to":"Revenue"})~");
    // Index 1 is the first data row, under the header. The lookup by "revenue" shows that the new
    // name is also found in another letter case.
    EXPECT_EQ(rows_of("revenue")[1], (std::vector<std::string>{"north", "10"}));
    EXPECT_EQ(error("workspace_rename_sheet", R"({"sheet":"Gone","new_name":"x"})"), "Sheet 'Gone' not found");
    const size_t before = tab_names().size();
    EXPECT_EQ(okt("workspace_delete_sheet", R"({"sheet":"revenue"})"), R"({"deleted":"revenue"})");
    // Papers are deleted by the same tool as table sheets, which is why the count below drops by
    // two.
    EXPECT_EQ(okt("workspace_delete_sheet", R"({"sheet":")" + paper + R"("})"), R"({"deleted":")" + paper + R"("})");
    EXPECT_EQ(tab_names().size(), before - 2);
    EXPECT_EQ(error("workspace_delete_sheet", R"({"sheet":"revenue"})"), "Sheet 'revenue' not found");
}

// A tool may make a tab whose name differs from a sheet's in letter case
// alone; named exactly, each tool reaches that tab, never the user's sheet
// before it. A name matching neither exactly still finds the first.
TEST_F(AssistantSheets, ATabNamedExactlyIsReachedBeforeOneDifferingInCase) {
    sales();
    // Only an exact match makes a new name taken here: "SALES" is granted beside "Sales" without a
    // number.
    EXPECT_EQ(ok("transform_filter", R"({"sheet":"Sales","predicate":"region = 'north'","new_sheet_name":"SALES"})")
                  .find("name")->as_string(),
              "SALES");
    // The row count tells the two sheets apart: SALES holds the north row alone, Sales holds
    // three. An answer of 3 would mean that the lookup had stopped at the first match without
    // regard to case.
    EXPECT_EQ(ok("transform_filter", R"({"sheet":"SALES","predicate":"true","dry_run":true})").find("rows")->as_u64(), 1u);
    EXPECT_EQ(ok("stat_run_sql", R"({"sql":"SELECT count(*) AS n FROM SALES","sheet":"SALES","format":"csv"})")
                  .find("body")->as_string(),
              "n\n1\n");
    EXPECT_EQ(ok("transform_bin", R"({"sheet":"SALES","column":"amount","n":1})").find("sheet")->as_string(), "SALES");
    // One query over both: SQL names tables without regard to case, so the
    // two cannot be told apart there, and the query is refused.
    const std::string clash = "Sheets 'Sales' and 'SALES' differ in letter case alone, and SQL cannot tell their tables apart";
    EXPECT_EQ(error("transform_union", R"({"sheets":["Sales","SALES"],"dry_run":true})"), clash);
    EXPECT_EQ(error("stat_run_sql", R"({"sql":"SELECT 1","sheets":["Sales","SALES"]})"), clash);
    // In SALES the data ends at row 2, so A3 is empty. In Sales the same cell holds "south, west".
    EXPECT_EQ(okt("data_get_cell", R"({"sheet":"SALES","cell":"A3"})"), R"({"raw":"","evaluated":""})");
    EXPECT_EQ(okt("workspace_rename_sheet", R"({"sheet":"SALES","new_name":"North"})"),
              R"({"renamed_from":"SALES","renamed_to":"North"})");
    // The name SALES is free again after the rename, so a second tab can take it. The delete that
    // follows must remove this one and leave both Sales and North.
    EXPECT_EQ(ok("transform_select", R"({"sheet":"North","columns":["region"],"new_sheet_name":"SALES"})")
                  .find("name")->as_string(),
              "SALES");
    EXPECT_EQ(okt("workspace_delete_sheet", R"({"sheet":"SALES"})"), R"({"deleted":"SALES"})");
    const std::vector<std::string> names = tab_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Sales"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "North"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "SALES"), 0);
    // The user's sheet still has its header and three rows after all the calls aimed at its near
    // namesake.
    EXPECT_EQ(rows_of("Sales").size(), 4u);
    // With SALES gone, "sales" matches no tab exactly and falls back to Sales.
    EXPECT_EQ(rows_of("sales")[2], (std::vector<std::string>{"south, west", "say \"hi\""}));
}

// A renamed sheet or Paper is a change to save: a project saved before the
// rename asks before it closes.
TEST_F(AssistantSheets, RenameLeavesTheProjectUnsaved) {
    sales();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    const std::string paper = state().workspace.active_tab()->name;
    // One pass renames a table sheet and the other a Paper, since both kinds must mark the project
    // as changed.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Sales", "Revenue"}, {paper, "Notes"}}) {
        // Each pass starts from a saved project, so the flag checked after the rename can come
        // from that rename alone. Without this the second pass would succeed on the first one's
        // change.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.mark_project_saved(cx); });
        ASSERT_FALSE(state().has_unsaved_changes(app));
        EXPECT_EQ(okt("workspace_rename_sheet", R"({"sheet":")" + from + R"(","new_name":")" + to + R"("})"),
                  R"({"renamed_from":")" + from + R"(","renamed_to":")" + to + R"("})");
        EXPECT_TRUE(state().has_unsaved_changes(app)) << from;
    }
    // A refused rename changes nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.mark_project_saved(cx); });
    EXPECT_EQ(error("workspace_rename_sheet", R"({"sheet":"Gone","new_name":"x"})"), "Sheet 'Gone' not found");
    EXPECT_FALSE(state().has_unsaved_changes(app));
}

// A column typed beside a sheet's data (its header over formulas) is a
// column of the sheet for the tools: queried, summed, exported and copied,
// its formulas still computing in the copy.
TEST_F(AssistantSheets, AColumnTypedBesideTheDataIsPartOfTheSheet) {
    add_rows_sheet("Orders", {"item", "qty"}, {{"pen", "2"}, {"ink", "5"}});
    // The lone note in E3 stretches the sheet to column E. Column D is then empty and E has no
    // header, so both go by their letters in the results below.
    type(active_sheet(), {{"C1", "double"}, {"C2", "=B2*2"}, {"C3", "=B3*2"}, {"E3", "note"}});
    // SQL sees the computed values, 2 * 2 = 4 and 5 * 2 = 10, not the formula text. The empty cell
    // in E leaves nothing after the last comma.
    EXPECT_EQ(ok("stat_run_sql", R"({"sql":"SELECT item, double, E FROM Orders","sheet":"Orders","format":"csv"})")
                  .find("body")->as_string(),
              "item,double,E\npen,4,\nink,10,note\n");
    // The formula column counts as numbers in statistics too: (4 + 10) / 2 = 7.
    EXPECT_EQ(ok("stat_summary", R"({"sheet":"Orders","columns":["double"]})").find("columns")->find("double")->find("mean")->as_double(),
              7.0);
    const fs::path csv = dir / "orders.csv";
    EXPECT_EQ(okt("workspace_export_sheet", R"({"sheet":"Orders","path":)" + path_json(csv) + "}"),
              R"({"exported":"Orders","path":)" + path_json(csv) + R"(,"format":"csv","rows":2})");
    // A CSV export writes the formulas themselves, where the query above gave their values. The
    // empty column D is kept, so E stays in its place.
    EXPECT_EQ(read_text(csv), "item,qty,double,D,E\npen,2,=B2*2,,\nink,5,=B3*2,,note\n");
    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":"Orders","new_name":"Copy"})"), R"({"name":"Copy","from":"Orders"})");
    // The formula now refers to B3 of the copy, which holds 5.
    EXPECT_EQ(okt("data_get_cell", R"({"sheet":"Copy","cell":"C3"})"), R"({"raw":"=B3*2","evaluated":"10"})");
    EXPECT_EQ(okt("data_get_cell", R"({"sheet":"Copy","cell":"C1"})"), R"({"raw":"double","evaluated":"double"})");
    EXPECT_EQ(okt("data_get_cell", R"({"sheet":"Copy","cell":"E3"})"), R"({"raw":"note","evaluated":"note"})");
}

// A one-column sheet with a blank cell exports that cell as "" and reads
// back with every row: a bare blank line is no record to a CSV reader
// (python's csv.DictReader reads "v\n1\n\n3\n" as two records).
TEST_F(AssistantSheets, ExportOfOneColumnKeepsItsBlankCells) {
    add_rows_sheet("Notes", {"v"}, {{"1"}, {""}, {"3"}});
    const fs::path csv = dir / "notes.csv";
    EXPECT_EQ(okt("workspace_export_sheet", R"({"sheet":"Notes","path":)" + path_json(csv) + "}"),
              R"({"exported":"Notes","path":)" + path_json(csv) + R"(,"format":"csv","rows":3})");
    // The blank cell is written as a pair of quotes. In a sheet of several columns a blank stays
    // bare, because the commas already mark the record.
    EXPECT_EQ(read_text(csv), "v\n1\n\"\"\n3\n");
    // Three rows on the way back show that the blank one was not skipped.
    EXPECT_EQ(okt("workspace_import_file", R"({"path":)" + path_json(csv) + R"(,"sheet_name":"Back"})"),
              R"({"name":"Back","path":)" + path_json(csv) + R"(,"rows":3,"cols":1})");
}

// A sheet typed by hand whose header the assistant renamed is copied under
// that name: the copy's column is found by it, as the source's is.
TEST_F(AssistantSheets, DuplicateOfATypedSheetKeepsItsColumnNames) {
    ok("workspace_create_sheet", R"({"name":"Ledger","activate":true})");
    // No cell here is a header: 12 and 30 are both data in column A. The column name given next is
    // therefore held apart from the cells, and the copy has to carry it over as well.
    ok("edit_write_cells", R"({"sheet":"Ledger","cells":[{"cell":"A1","value":"12"},{"cell":"A2","value":"30"},{"cell":"B1","value":"x"}]})");
    ok("edit_rename_column", R"({"sheet":"Ledger","column":"A","new_name":"Revenue"})");
    // Each {} stands for the sheet's name, once inside the SQL and once as the "sheet" argument.
    const std::string query = R"({"sql":"SELECT SUM(CAST(\"Revenue\" AS INTEGER)) AS s FROM \"{}\"","sheet":"{}","format":"csv"})";
    auto sum_of = [&](const std::string& sheet) {
        std::string args = query;
        // Replaces until no {} is left. The loop ends because the sheet names used here do not
        // contain {} themselves.
        for (size_t at; (at = args.find("{}")) != std::string::npos;) args.replace(at, 2, sheet);
        return ok("stat_run_sql", args).find("body")->as_string();
    };
    // 12 + 30 = 42. Had the first cell been taken for a header, the sum would be 30.
    EXPECT_EQ(sum_of("Ledger"), "s\n42\n");
    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":"Ledger","new_name":"Ledger copy"})"),
              R"({"name":"Ledger copy","from":"Ledger"})");
    EXPECT_EQ(sum_of("Ledger copy"), "s\n42\n");
    const ToolAnswer read = call("data_read_range", R"({"sheet":"Ledger copy","range":"A1:B2","format":"csv"})");
    // The names come first as a header line, then rows 1 and 2 of the range. Column B was not
    // renamed and goes by its letter; B2 is blank.
    EXPECT_EQ(read.text, "Revenue,B\n12,x\n30,\n");
    EXPECT_EQ(rows_of("Ledger copy"), rows_of("Ledger"));
}

// A blank new name is refused: the tab keeps its name, as the window's own
// rename keeps it.
TEST_F(AssistantSheets, RenameToABlankNameIsRefused) {
    sales();
    // A name of spaces alone is as blank as an empty one.
    for (const char* blank : {"", "   "}) {
        EXPECT_EQ(error("workspace_rename_sheet", R"({"sheet":"Sales","new_name":")" + std::string(blank) + R"("})"),
                  "workspace_rename_sheet: the new name is blank");
    }
    ASSERT_EQ(state().workspace.active_tab()->name, "Sales");
    EXPECT_EQ(rows_of("Sales")[1], (std::vector<std::string>{"north", "10"}));
}

// A Paper renamed by the assistant in a shared document keeps its id there
// under the new name, and the peers hear of the rename, as when the user
// renames its tab.
TEST_F(AssistantSheets, RenamedPaperKeepsItsSharedId) {
    auto link = std::make_shared<RecordingLink>();
    // The session fields are set before the Paper is made, so that it is created as part of the
    // shared document and given an id there. The recording link stands in for the peers.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.collab.in_session = true;
        a.collab.document_id = "doc-1";
        a.collab.link = link->link;
        a.collab.can_edit = true;
        a.new_paper_tab(cx);
    });
    const std::string paper = state().workspace.active_tab()->name;
    // The id under the old name, kept to compare with the one found under the new name. at()
    // throws if the Paper was never given an id.
    const Uuid id = state().collab.paper_ids.at(paper);
    // Drops what creating the Paper sent, so that the operations counted below come from the
    // rename.
    link->sent().clear();
    EXPECT_EQ(okt("workspace_rename_sheet", R"({"sheet":")" + paper + R"(","new_name":"Notes"})"),
              R"({"renamed_from":")" + paper + R"(","renamed_to":"Notes"})");
    EXPECT_EQ(state().workspace.active_tab()->name, "Notes");
    ASSERT_TRUE(state().collab.paper_ids.count("Notes"));
    EXPECT_EQ(state().collab.paper_ids.at("Notes"), id);
    EXPECT_FALSE(state().collab.paper_ids.count(paper));
    std::vector<doc_op::PaperRename> renames;
    // Other kinds of operation may be sent along; only the renames are counted, and there must be
    // exactly one.
    for (const DocOp& op : link->sent())
        if (const auto* r = std::get_if<doc_op::PaperRename>(&op)) renames.push_back(*r);
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].paper, id);
    EXPECT_EQ(renames[0].to, "Notes");
}

// The tool's promise: cross-sheet references that name the sheet keep
// resolving, written with the name the tool gave it.
TEST_F(AssistantSheets, RenamedSheetKeepsTheFormulasThatNameIt) {
    // Handles are taken by tab position: the tab present from the start is the source, and the one
    // added next holds the formula.
    const SheetHandle first = *state().workspace.panes[0].tabs[0].sheet();
    const std::string name = state().workspace.panes[0].tabs[0].name;
    type(first, {{"A1", "4"}, {"A2", "6"}});
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    const SheetHandle report = *state().workspace.panes[0].tabs[1].sheet();
    // The name is written in single quotes, the form a formula needs for a sheet name with spaces.
    type(report, {{"A1", "=SUM('" + name + "'!A1:A2)"}});
    const std::string report_name = state().workspace.panes[0].tabs[1].name;
    const auto cell = [&](const char* a1) {
        return okt("data_get_cell", R"({"sheet":")" + report_name + R"(","cell":")" + a1 + R"("})");
    };
    ASSERT_EQ(cell("A1"), R"~({"raw":"=SUM(')~" + name + R"~('!A1:A2)","evaluated":"10"})~");
    EXPECT_EQ(okt("workspace_rename_sheet", R"({"sheet":")" + name + R"(","new_name":"Inputs"})"),
              R"~({"renamed_from":")~" + name + R"~(","renamed_to":"Inputs"})~");
    // Inputs needs no quotes, so the formula is written without them. The value, 4 + 6 = 10, is
    // unchanged because the reference still points to the same sheet.
    EXPECT_EQ(cell("A1"), R"~({"raw":"=SUM(Inputs!A1:A2)","evaluated":"10"})~");
    // A name taken already is made unique, and the formulas take that one.
    EXPECT_EQ(okt("workspace_rename_sheet", R"({"sheet":"Inputs","new_name":"Inputs"})"),
              R"~({"renamed_from":"Inputs","renamed_to":"Inputs (2)"})~");
    // The new name has a space and parentheses, so the quotes return. The formula follows the name
    // the tool granted, not the one asked for.
    EXPECT_EQ(cell("A1"), R"~({"raw":"=SUM('Inputs (2)'!A1:A2)","evaluated":"10"})~");
}

// The project tree lists a renamed sheet under its new name at once, as
// after a rename in the tab bar.
TEST_F(AssistantSheets, RenamedSheetIsListedInTheProjectTree) {
    sales();
    // Every row's label, the sections opened.
    auto labels = [&] {
        std::vector<std::string> out;
        // Without a tree there are no labels, and the check that Sales is listed then fails before
        // the rename is tried.
        if (!state().file_tree.state) return out;
        const auto tree = *state().file_tree.state;
        tree.update(app, [](widgets::TreeState& t, ui::Context<widgets::TreeState>& tcx) {
            // The ids are gathered first and the rows opened afterwards, because opening a section
            // can change the row list being walked.
            std::vector<std::string> closed;
            for (const widgets::TreeRow& row : t.rows())
                if (row.has_children && !row.expanded) closed.push_back(row.id);
            for (const std::string& id : closed) t.set_expanded(id, true, tcx);
        });
        // The rows are read again after the update, so those that the opened sections brought in
        // are included.
        for (const widgets::TreeRow& row : tree.read().rows()) out.push_back(row.label);
        return out;
    };
    const std::vector<std::string> before = labels();
    ASSERT_NE(std::find(before.begin(), before.end(), "Sales"), before.end());
    okt("workspace_rename_sheet", R"({"sheet":"Sales","new_name":"Revenue"})");
    const std::vector<std::string> after = labels();
    // Both checks are needed: the new name must appear and the old one must go, so a tree that
    // merely added a row would fail.
    EXPECT_NE(std::find(after.begin(), after.end(), "Revenue"), after.end());
    EXPECT_EQ(std::find(after.begin(), after.end(), "Sales"), after.end());
}

TEST_F(AssistantSheets, ImportFiles) {
    // The extension is in capitals to show that file types are recognised without regard to case.
    // The tab name keeps the stem's spelling, DATA.
    write_text(dir / "DATA.CSV", "a,b\n1,x\n2,y\n3,z\n");
    write_text(dir / "head.csv", "p,q,r\n");
    write_text(dir / "data.txt", "a\n1\n");
    // Kept to show below that importing files leaves the project's changed flag as it was.
    const bool dirty = state().project.dirty;
    EXPECT_EQ(okt("workspace_import_file", R"({"path":)" + path_json(dir / "DATA.CSV") + "}"),
              R"({"name":"DATA","path":)" + path_json(dir / "DATA.CSV") + R"(,"rows":3,"cols":2})");
    EXPECT_EQ(state().workspace.active_tab()->name, "DATA");
    // No sheet is named, so the active tab, the one just imported, is read. The header is row 1,
    // so B3 is the second data row's "y".
    EXPECT_EQ(okt("data_get_cell", R"({"cell":"B3"})"), R"({"raw":"y","evaluated":"y"})");
    EXPECT_EQ(ok("workspace_import_file", R"({"path":)" + path_json(dir / "DATA.CSV") + "}").find("name")->as_string(),
              "DATA (2)");
    // A file of a header alone imports as a sheet with no rows. The given sheet_name takes the
    // place of the file's stem.
    EXPECT_EQ(okt("workspace_import_file", R"({"path":)" + path_json(dir / "head.csv") + R"(,"sheet_name":"Only head"})"),
              R"({"name":"Only head","path":)" + path_json(dir / "head.csv") + R"(,"rows":0,"cols":3})");
    EXPECT_EQ(state().project.dirty, dirty);
    EXPECT_EQ(error("workspace_import_file", R"({"path":)" + path_json(dir / "data.txt") + "}"),
              "Unsupported file extension for '" + (dir / "data.txt").string() +
                  "' \u2014 expected .csv, .parquet, .jsonl, .ndjson, .json, .xlsx, or .vantor");
    const std::string e = error("workspace_import_file", R"({"path":)" + path_json(dir / "missing.csv") + "}");
    // rfind at position 0 tests how the text begins. Only the part with the path is fixed; the
    // reason after it comes from the loader.
    EXPECT_EQ(e.rfind("Failed to load '" + (dir / "missing.csv").string() + "': ", 0), 0u) << e;
}

// A workbook opens as a sheet of its first worksheet, as opening it as a
// project would show that sheet; the tab takes the file's stem.
TEST_F(AssistantSheets, ImportedWorkbookOpensItsFirstSheet) {
    fs::copy_file(fs::path(VANTORIX_SOURCE_ROOT) / "projectdef/xlsx/tests/data/foreign.xlsx", dir / "Quarter.XLSX");
    const bool dirty = state().project.dirty;
    EXPECT_EQ(okt("workspace_import_file", R"({"path":)" + path_json(dir / "Quarter.XLSX") + "}"),
              R"({"name":"Quarter","path":)" + path_json(dir / "Quarter.XLSX") + R"(,"rows":2,"cols":3})");
    EXPECT_EQ(state().workspace.active_tab()->name, "Quarter");
    TextRows rows = rows_of("Quarter");
    // The sheet may be read wider than the three columns the import reports, so wider rows are cut
    // to 3. The min keeps shorter rows as they are, so a missing cell still fails the comparison.
    for (auto& row : rows) row.resize(std::min<size_t>(row.size(), 3));
    // The number, the date and the time all come back as text, in the form shown here.
    EXPECT_EQ(rows, (TextRows{{"name", "value", "when"}, {"north", "12.5", "2024-03-05"}, {"south", "7", "12:30:00"}}));
    EXPECT_EQ(okt("data_get_cell", R"({"cell":"B2"})"), R"({"raw":"12.5","evaluated":"12.5"})");
    EXPECT_EQ(state().project.dirty, dirty);
    // The extension is right but the content is not, so the failure has to come from reading the
    // file, not from the check of its type.
    write_text(dir / "broken.xlsx", "not a workbook");
    const std::string e = error("workspace_import_file", R"({"path":)" + path_json(dir / "broken.xlsx") + "}");
    EXPECT_EQ(e.rfind("Failed to load '" + (dir / "broken.xlsx").string() + "': ", 0), 0u) << e;
}

// Lines of differing length: every line is imported, short ones padded
// with empty cells, under the header the file begins with.
TEST_F(AssistantSheets, ImportedRaggedCsvKeepsEveryLine) {
    // The longest line sets the width: "6,7,8,9" makes four columns although the header names
    // three.
    write_text(dir / "ragged.csv", "a,b,c\n1,2,3\n4,5\n6,7,8,9\n");
    EXPECT_EQ(okt("workspace_import_file", R"({"path":)" + path_json(dir / "ragged.csv") + "}"),
              R"({"name":"ragged","path":)" + path_json(dir / "ragged.csv") + R"(,"rows":3,"cols":4})");
    // D1 is the name made for the fourth column, which counts from zero: column3. D2 and C3 are
    // the cells padded onto the short lines, while A4 and D4 show that the long line was kept
    // whole.
    const std::pair<const char*, const char*> cells[] = {
        {"A1", "a"}, {"D1", "column3"}, {"A2", "1"}, {"C2", "3"}, {"D2", ""},
        {"B3", "5"}, {"C3", ""},        {"A4", "6"}, {"D4", "9"},
    };
    for (const auto& [cell, text] : cells)
        EXPECT_EQ(okt("data_get_cell", R"({"cell":")" + std::string(cell) + R"("})"),
                  R"({"raw":")" + std::string(text) + R"(","evaluated":")" + std::string(text) + R"("})")
            << cell;
}

TEST_F(AssistantSheets, ExportCsvQuotingAndParquetReadBack) {
    sales();
    const fs::path csv = dir / "sales.csv";
    EXPECT_EQ(okt("workspace_export_sheet", R"({"sheet":"sales","path":)" + path_json(csv) + "}"),
              R"({"exported":"Sales","path":)" + path_json(csv) + R"(,"format":"csv","rows":3})");
    // A comma, a double quote or a line break puts a cell in quotes, with inner quotes doubled.
    // The empty cell in the last row stays bare, as the row has a second column.
    EXPECT_EQ(read_text(csv), "region,amount\nnorth,10\n\"south, west\",\"say \"\"hi\"\"\"\n,\"a\nb\"\n");
    struct Case {
        std::string name, format;
        bool parquet;
    };
    // A given format wins over the extension and is read without regard to case. With none given,
    // .parquet in any case means Parquet, and another extension such as .txt falls back to CSV.
    const Case cases[] = {{"a.csv", "Parquet", true}, {"b.PARQUET", "", true}, {"c.parquet", "csv", false},
                          {"d.txt", "", false}, {"it's.parquet", "", true}};
    for (const Case& c : cases) {
        const fs::path p = dir / c.name;
        // The object is left open so that "format" can be added only when the case has one; the
        // call below closes it.
        std::string args = R"({"sheet":"Sales","path":)" + path_json(p);
        if (!c.format.empty()) args += R"(,"format":")" + c.format + "\"";
        json::Value v = ok("workspace_export_sheet", args + "}");
        EXPECT_EQ(v.find("format")->as_string(), c.parquet ? "parquet" : "csv") << c.name;
        if (c.parquet) {
            EXPECT_EQ(parquet_rows(p), "north|10\nsouth, west|say \"hi\"\n|a\nb\n") << c.name;
            // Both columns are stored as text, even amount with its "10". There is one line for
            // each of the three rows.
            EXPECT_EQ(parquet_rows(p, "typeof(region), typeof(amount)"), "VARCHAR|VARCHAR\nVARCHAR|VARCHAR\nVARCHAR|VARCHAR\n");
        } else {
            EXPECT_EQ(read_text(p).rfind("region,amount\n", 0), 0u) << c.name;
        }
    }
    // No temporary file stays behind.
    size_t files = 0;
    // Adds one for each entry whose name begins with a dot, the form this check takes a leftover
    // temporary file to have.
    for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().front() == '.';
    EXPECT_EQ(files, 0u);
}

// A join on a key both sheets name alike gives a sheet with that name
// twice (and once more in another letter case): the assistant's SQL, its
// next transform and a Parquet export read the later copies as DuckDB
// names them, and nothing of the sheet is lost.
TEST_F(AssistantSheets, ASheetWithARepeatedColumnNameCanBeQueriedAndExported) {
    // A member of a reply as JSON text, "none" when the call failed.
    auto member = [](const json::Value& v, std::string_view key) {
        const json::Value* m = v.find(key);
        return m ? json::to_string(*m) : std::string("none");
    };
    // Order 5 has no match among the people, so the joined sheet has two rows.
    add_rows_sheet("Orders", {"id", "amount"}, {{"1", "150"}, {"4", "300"}, {"5", "20"}});
    add_rows_sheet("People", {"ID", "name"}, {{"1", "Ana"}, {"4", "Bo"}});
    // The join reports the sheet's own names, so id and ID stand side by side although SQL cannot
    // tell them apart.
    EXPECT_EQ(member(ok("transform_join", R"({"left":"Orders","right":"People","on":"id","new_sheet_name":"Joined"})"),
                     "columns"),
              R"(["id","amount","ID","name"])");
    // X repeats x and becomes X_1. The column really named x_1 now clashes with that and becomes
    // x_1_1. For the last x, x_1 is taken too, so it becomes x_2.
    add_rows_sheet("Twice", {"x", "X", "x_1", "x"}, {{"a", "b", "c", "d"}});

    struct Case {
        const char* sheet;
        const char* sql;
        const char* body;
    };
    const Case cases[] = {
        {"Joined", "SELECT ID_1, name FROM Joined ORDER BY amount",
         R"({"columns":["ID_1","name"],"rows":[["1","Ana"],["4","Bo"]],"row_count":2,"truncated":false})"},
        {"Twice", "SELECT * FROM Twice",
         R"({"columns":["x","X_1","x_1_1","x_2"],"rows":[["a","b","c","d"]],"row_count":1,"truncated":false})"},
    };
    for (const Case& c : cases) {
        json::Value v = ok("stat_run_sql", std::string(R"({"sheet":")") + c.sheet + R"(","sql":")" + c.sql +
                                               R"(","format":"json"})");
        // The body is JSON carried as a string inside the answer. Wrapping the expected text in a
        // Value escapes it in the same way before the comparison.
        EXPECT_EQ(member(v, "body"), json::to_string(json::Value(c.body))) << c.sheet;
    }
    // The filter's result is made by a query, so its sheet takes DuckDB's name ID_1, whereas the
    // joined sheet it reads keeps ID.
    EXPECT_EQ(member(ok("transform_filter", R"({"sheet":"Joined","predicate":"name = 'Bo'"})"), "columns"),
              R"(["id","amount","ID_1","name"])");

    const fs::path parquet = dir / "joined.parquet";
    EXPECT_EQ(member(ok("workspace_export_sheet", R"({"sheet":"Joined","path":)" + path_json(parquet) + "}"), "rows"), "2");
    EXPECT_EQ(parquet_rows(parquet, "id, amount, ID_1, name"), "1|150|1|Ana\n4|300|4|Bo\n");
    // The sheets keep their own names.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Reads the joined sheet after the query, the filter and the export: its header must still
        // say ID, not ID_1.
        auto sheet = read_tool_sheet_columns(a, cx.app(), "Joined");
        ASSERT_TRUE(sheet.ok());
        EXPECT_EQ(sheet->rows.at(0), (std::vector<std::string>{"id", "amount", "ID", "name"}));
    });
}

// A sheet opened from a file shows the file's names in its first row: an
// export writes them as its names and every data row under them.
TEST_F(AssistantSheets, ExportOfAnImportedFileKeepsItsNames) {
    // The second row has an empty cell in the middle, which must survive each form of export.
    write_text(dir / "in.csv", "g,n,d\nx,1,2024-01-02\ny,,2024-01-03\n");
    ok("workspace_import_file", R"({"path":)" + path_json(dir / "in.csv") + R"(,"sheet_name":"In"})");
    const fs::path csv = dir / "out.csv";
    EXPECT_EQ(okt("workspace_export_sheet", R"({"sheet":"In","path":)" + path_json(csv) + "}"),
              R"({"exported":"In","path":)" + path_json(csv) + R"(,"format":"csv","rows":2})");
    // The export gives back the imported bytes exactly: the date and the number are not rewritten,
    // and the empty cell stays empty.
    EXPECT_EQ(read_text(csv), "g,n,d\nx,1,2024-01-02\ny,,2024-01-03\n");
    const fs::path parquet = dir / "out.parquet";
    EXPECT_EQ(ok("workspace_export_sheet", R"({"sheet":"In","path":)" + path_json(parquet) + "}").find("rows")->as_u64(), 2u);
    // Columns are selected by name, so a Parquet file with made-up names would fail here even if
    // its rows were right.
    EXPECT_EQ(parquet_rows(parquet, "g, n, d"), "x|1|2024-01-02\ny||2024-01-03\n");
    // What the export wrote imports as the same sheet again.
    ok("workspace_import_file", R"({"path":)" + path_json(csv) + R"(,"sheet_name":"Back"})");
    EXPECT_EQ(rows_of("Back"), rows_of("In"));
}

// The names in an opened file's first row are the names the tools know its
// columns by, as the assistant reads them in the sheet: the copy keeps
// them, SQL, profiles, statistics and sorting find the columns by them.
TEST_F(AssistantSheets, AnOpenedFilesNamesNameItsColumns) {
    write_text(dir / "in.csv", "region,amount\nnorth,10.5\nsouth,20.25\neast,30\n");
    ok("workspace_import_file", R"({"path":)" + path_json(dir / "in.csv") + R"(,"sheet_name":"Sold"})");
    EXPECT_EQ(rows_of("Sold")[0], (std::vector<std::string>{"region", "amount"}));

    EXPECT_EQ(okt("workspace_duplicate_sheet", R"({"sheet":"Sold"})"), R"~({"name":"Sold (copy)","from":"Sold"})~");
    EXPECT_EQ(rows_of("Sold (copy)"), rows_of("Sold"));

    // The cast is needed because the query meets amount as text. 10.5 fails the test against 15;
    // 20.25 and 30 pass, in the sheet's order.
    json::Value sql = ok("stat_run_sql", R"({"sql":"SELECT region FROM Sold WHERE CAST(amount AS DOUBLE) > 15","sheet":"Sold","format":"csv"})");
    EXPECT_EQ(sql.find("body")->as_string(), "region\nsouth\neast\n");
    // Index 1 is amount. The three rows counted are data only: with the header among them the
    // count would be 4 and the column would not be all numbers.
    EXPECT_EQ(json::to_string(ok("data_schema", R"({"sheet":"Sold"})").find("columns")->as_array().at(1)),
              R"({"name":"amount","type":"float","n_total":3,"n_null":0,"n_distinct":3,"samples":["10.5","20.25","30"]})");
    // The column is found without regard to case, and the answer gives its own spelling.
    EXPECT_EQ(ok("data_profile_column", R"({"sheet":"Sold","column":"AMOUNT"})").find("name")->as_string(), "amount");
    const json::Value summary = ok("stat_summary", R"({"sheet":"Sold","columns":["amount"]})");
    EXPECT_EQ(summary.find("columns")->find("amount")->find("n")->as_u64(), 3u);
    EXPECT_EQ(summary.find("columns")->find("amount")->find("max")->as_double(), 30.0);

    ok("transform_sort", R"({"sheet":"Sold","column":"amount","ascending":false})");
    // The header stays in the first row; only the data rows under it move.
    EXPECT_EQ(rows_of("Sold"), (TextRows{{"region", "amount"}, {"east", "30"}, {"south", "20.25"}, {"north", "10.5"}}));

    // A rename gives the first row the new name, and the tools know the
    // column by it.
    EXPECT_EQ(okt("edit_rename_column", R"({"sheet":"Sold","column":"Amount","new_name":"total"})"),
              R"({"renamed":"Amount","new_name":"total"})");
    EXPECT_EQ(rows_of("Sold")[0], (std::vector<std::string>{"region", "total"}));
    // The column is found by its new name, and the count of 3 shows that the renamed first row is
    // still not taken for data.
    EXPECT_EQ(ok("data_profile_column", R"({"sheet":"Sold","column":"total"})").find("n_total")->as_u64(), 3u);
    // So does the rename of a sheet made from rows under a header.
    EXPECT_EQ(okt("edit_rename_column", R"~({"sheet":"Sold (copy)","column":"region","new_name":"area"})~"),
              R"({"renamed":"region","new_name":"area"})");
    EXPECT_EQ(rows_of("Sold (copy)")[0], (std::vector<std::string>{"area", "amount"}));
    // The sheet name has a space and parentheses, so the SQL puts it in double quotes, escaped
    // inside the JSON. COUNT(area) gives 3, the header left out.
    EXPECT_EQ(ok("stat_run_sql", R"~({"sql":"SELECT COUNT(area) AS n FROM \"Sold (copy)\"","sheet":"Sold (copy)","format":"csv"})~")
                  .find("body")->as_string(),
              "n\n3\n");
}

TEST_F(AssistantSheets, FailedExportKeepsTheOldFile) {
    // A sheet without a column: the Parquet table cannot be made.
    add_rows_sheet("Bare", {}, {});
    const fs::path p = dir / "old.parquet";
    write_text(p, "old bytes");
    const std::string e = error("workspace_export_sheet", R"({"sheet":"Bare","path":)" + path_json(p) + "}");
    EXPECT_EQ(e.rfind("CREATE TABLE failed: ", 0), 0u) << e;
    // The failed export has not touched the file already at the path.
    EXPECT_EQ(read_text(p), "old bytes");
    // A CSV export into a folder that does not exist fails and makes nothing.
    const fs::path nowhere = dir / "no" / "such.csv";
    // The same sheet without columns is used, but a CSV can be written without any, so this
    // failure comes from the path.
    const std::string c = error("workspace_export_sheet", R"({"sheet":"Bare","path":)" + path_json(nowhere) + "}");
    EXPECT_EQ(c.rfind("Failed to create '" + nowhere.string() + "': ", 0), 0u) << c;
    EXPECT_FALSE(fs::exists(dir / "no"));
    // A replaced file keeps its permissions.
    const fs::path kept = dir / "kept.csv";
    write_text(kept, "x");
    // Set outright, so the value expected below does not depend on the permissions new files get
    // by default.
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    add_rows_sheet("Once", {"k"}, {{"1"}});
    // The Parquet format is asked for under a .csv name, and the read below, which yields "1",
    // proves that the old "x" really was replaced.
    ok("workspace_export_sheet", R"({"sheet":"Once","path":)" + path_json(kept) + R"(,"format":"parquet"})");
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(parquet_rows(kept), "1\n");
}

TEST_F(AssistantSheets, DataViewExportsItsWholeDataSet) {
    auto ds = acp_sheet_tools_test_numbered_view(30'000);
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    // The precondition of the test: the sheet holds fewer rows in memory than the data set has. If
    // all were loaded, an export of the loaded rows alone would pass as well.
    ASSERT_LT(active_sheet().read().data.dataset->rows.size(), 30'000u);
    const fs::path p = dir / "view.parquet";
    EXPECT_EQ(ok("workspace_export_sheet", R"({"path":)" + path_json(p) + "}").find("rows")->as_u64(), 30'000u);
    // The count, the least and the greatest number together show that the export reached both
    // ends. The numbers are compared as INT because as text "9999" would come after "30000".
    EXPECT_EQ(parquet_rows(p, "CAST(count(*) AS VARCHAR), CAST(min(CAST(i AS INT)) AS VARCHAR), CAST(max(CAST(i AS INT)) AS VARCHAR)"), "30000|1|30000\n");
}

// A carriage return alone also calls for quotes. An empty field stays bare here, so the quoted
// blank in a one-column export is not decided by this function.
TEST(CsvQuoteField, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"plain", "plain"}, {"a,b", "\"a,b\""}, {"q\"", "\"q\"\"\""}, {"l\nf", "\"l\nf\""}, {"c\rr", "\"c\rr\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(csv_quote_field(in), out) << in;
}

TEST(ExportRows, ShortLongAndNoColumns) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vx-export-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(export_rows_to_file(dir / "a.csv", {"x", "y"}, {{"1"}, {"1", "2", "3"}}, mcp::ExportFormat::Csv).ok());
    // Rows are fitted to the two names: the short row gains an empty cell and the long one loses
    // its third.
    EXPECT_EQ(read_text(dir / "a.csv"), "x,y\n1,\n1,2\n");
    ASSERT_TRUE(export_rows_to_file(dir / "none.csv", {}, {{"1"}, {}}, mcp::ExportFormat::Csv).ok());
    // With no columns the header and the two rows each become an empty line, so three line ends
    // remain and the cell "1" is not written.
    EXPECT_EQ(read_text(dir / "none.csv"), "\n\n\n");
    auto p = export_rows_to_file(dir / "none.parquet", {}, {{"1"}}, mcp::ExportFormat::Parquet);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.message().rfind("CREATE TABLE failed: ", 0), 0u) << p.message();
    // The name holds a double quote, which has to be escaped when the table is made in SQL. With
    // no rows the export still succeeds and leaves a readable file of zero rows.
    ASSERT_TRUE(export_rows_to_file(dir / "empty.parquet", {"a\"b"}, {}, mcp::ExportFormat::Parquet).ok());
    EXPECT_EQ(parquet_rows(dir / "empty.parquet", "CAST(count(*) AS VARCHAR)"), "0\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantorix::testing
