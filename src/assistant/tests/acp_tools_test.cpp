// The assistant's workspace, sheet reading and cell writing tools, each
// called through libcurl against the window's running server.
#include <gtest/gtest.h>

#include "datatable/dataset/duck_exec.h"
#include "datatable/editing/validation.h"
#include "src/tests/acp_fixture.h"
#include "src/assistant/tool_records.h"

namespace vantorix::testing {
namespace {

// Tests change the application directly through with() or a sheet's update(), then read the effect
// back through another tool or state(), so both the answer's text and the stored result are
// checked.
class AssistantTools : public AssistantFixture {
protected:
    // googletest runs this before each test body, on a fixture object made for that test, so the
    // server is up before the first call().
    void SetUp() override { start_server(); }

    // The arguments are the text of a JSON object, "{}" standing for a call without any. A failed
    // EXPECT does not end the test, so the error's text is still returned and shows up again in
    // the caller's comparison.
    std::string ok(const std::string& tool, const std::string& arguments = "{}") {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // The counterpart of ok() for calls that must fail. It returns the message so that a test can
    // compare its exact wording, not just the error flag.
    std::string err(const std::string& tool, const std::string& arguments = "{}") {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // Looks at pane 0 alone, in tab order, so a test can check where a new tab was placed as well
    // as its name.
    std::vector<std::string> tab_names() const {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes[0].tabs) out.push_back(t.name);
        return out;
    }
    // A tab's own name and the workspace's tab_names are stored apart, so a rename sets both. at()
    // throws on an index past the last tab.
    void rename(size_t index, const std::string& name) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            Tab& tab = a.workspace.panes[0].tabs.at(index);
            tab.name = name;
            a.workspace.tab_names.insert(name, tab.id);
        });
    }
};

// ---- workspace tools

TEST_F(AssistantTools, ListSheetsAndActiveContext) {
    EXPECT_EQ(ok("workspace_list_sheets"), R"([{"name":"Sheet 1","type":"Table","rows":0,"cols":26,"active":true}])");
    // One text in B3 gives 3 rows: the count runs to the last used row, with the blank rows 1 and
    // 2 included. The 26 columns are there before anything is typed.
    type(active_sheet(), {{"B3", "x"}});
    EXPECT_EQ(ok("workspace_list_sheets"), R"([{"name":"Sheet 1","type":"Table","rows":3,"cols":26,"active":true}])");
    EXPECT_EQ(ok("workspace_get_active_context"), R"({"sheet":"Sheet 1","cursor":"A1","selection":null})");
    // Cells are zero-based with the row first, so {2, 1} is B3. With the anchor on the cursor's
    // own cell nothing beyond the cursor is selected, and the selection is reported as null.
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.view.cursor = datatable::Cell{2, 1};
        t.view.selection_anchor = datatable::Cell{2, 1};
    });
    EXPECT_EQ(ok("workspace_get_active_context"), R"({"sheet":"Sheet 1","cursor":"B3","selection":null})");
    // Moving the anchor alone to {4, 3} makes a selection. The answer names the anchor's corner,
    // D5, and not a range such as B3:D5.
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.view.selection_anchor = datatable::Cell{4, 3}; });
    EXPECT_EQ(ok("workspace_get_active_context"), R"({"sheet":"Sheet 1","cursor":"B3","selection":"D5"})");

    // A Paper is active.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    // The application chooses the Paper's name, so it is read back and spliced into the expected
    // answers.
    const std::string paper = state().workspace.active_tab()->name;
    EXPECT_EQ(ok("workspace_list_sheets"), R"([{"name":"Sheet 1","type":"Table","rows":3,"cols":26,"active":false},)"
                                           R"({"name":")" + paper + R"(","type":"Paper","pages":0,"active":true}])");
    // A Paper has no cells, so cursor and selection are both null while its name is still reported
    // as the sheet.
    EXPECT_EQ(ok("workspace_get_active_context"), R"({"sheet":")" + paper + R"(","cursor":null,"selection":null})");

    // Only tabs of other kinds.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        Tab errors, licenses;
        errors.kind = tab_kind::Errors{};
        errors.name = "Errors";
        licenses.kind = tab_kind::Licenses{};
        licenses.name = "Licenses";
        a.workspace.panes = {Pane{{std::move(errors), std::move(licenses)}, 0}};
    });
    // Neither tab is a Table or a Paper, so the list is an empty array and the call is no error.
    EXPECT_EQ(ok("workspace_list_sheets"), "[]");
}

TEST_F(AssistantTools, CreateSheetNames) {
    // The counter holds the last number used, so 3 leads to "Sheet 4" and the counter ends at 4.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.sheet_counter = 3; });
    EXPECT_EQ(ok("workspace_create_sheet"), R"({"name":"Sheet 4","active":true})");
    EXPECT_EQ(state().workspace.sheet_counter, 4u);
    EXPECT_EQ(state().workspace.active_tab()->name, "Sheet 4");
    EXPECT_TRUE(state().focus_active_sheet);

    // Setting the counter back makes the next default name one that is taken. The clash is settled
    // with a suffix while the counter still moves on to 4, not to 5.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.sheet_counter = 3; });
    EXPECT_EQ(ok("workspace_create_sheet"), R"j({"name":"Sheet 4 (2)","active":true})j");
    EXPECT_EQ(state().workspace.sheet_counter, 4u);

    EXPECT_EQ(ok("workspace_create_sheet", R"({"name":"Data"})"), R"({"name":"Data","active":true})");
    // Suffixes start at 2 and go up to the first free one. The later "data" finds Data, Data (2)
    // and Data (3) taken, becomes "data (4)" and keeps the letters' case as requested.
    EXPECT_EQ(ok("workspace_create_sheet", R"j({"name":"Data"})j"), R"j({"name":"Data (2)","active":true})j");
    EXPECT_EQ(ok("workspace_create_sheet", R"j({"name":"Data"})j"), R"j({"name":"Data (3)","active":true})j");
    // Unique without regard to case.
    EXPECT_EQ(ok("workspace_create_sheet", R"j({"name":"data"})j"), R"j({"name":"data (4)","active":true})j");
    // A suffix in the requested name is not read as a number to count on from. "DATA (2)" clashes
    // with "Data (2)" as a whole and gets a suffix of its own.
    EXPECT_EQ(ok("workspace_create_sheet", R"j({"name":"DATA (2)"})j"), R"j({"name":"DATA (2) (2)","active":true})j");

    // activate false: appended, the active tab and focus stay.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // The calls above left a later tab active and the focus flag set. Both are reset here, or
        // the checks below could not tell whether the quiet creation had changed them.
        a.workspace.panes[0].active = 0;
        a.focus_active_sheet = false;
    });
    EXPECT_EQ(ok("workspace_create_sheet", R"({"name":"Quiet","activate":false})"), R"({"name":"Quiet","active":false})");
    // The whole list is compared, which shows that each sheet went to the end and that no earlier
    // tab was renamed to settle a clash.
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet 1", "Sheet 4", "Sheet 4 (2)", "Data", "Data (2)", "Data (3)",
                                                     "data (4)", "DATA (2) (2)", "Quiet"}));
    EXPECT_EQ(state().workspace.panes[0].active, 0u);
    EXPECT_FALSE(state().focus_active_sheet);
    // The new tab holds a live, empty sheet.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"A1","sheet":"quiet"})"), R"({"raw":"","evaluated":""})");
}

TEST_F(AssistantTools, DataNextToCaseVariant) {
    // The clash is with a tab that was renamed, not one made by the tool, and it differs only in
    // case.
    rename(0, "Data");
    EXPECT_EQ(ok("workspace_create_sheet", R"j({"name":"data"})j"), R"j({"name":"data (2)","active":true})j");
}

TEST_F(AssistantTools, UnbuiltToolsAndResources) {
    // rfind(text, 0) == 0 tests for a prefix. Only the start of the list of available names is
    // fixed, so names after SOLVE can change without breaking this test.
    EXPECT_EQ(err("edit_lookup_formula", R"({"name":"VLOOKUP"})").rfind("No formula found matching 'VLOOKUP'. Available: SOLVE, ", 0), 0u);
    // Resources are listed by a protocol method of their own and not by a tool, so the request is
    // posted directly rather than through call().
    auto reply = post(state().assistant.url(), mcp::test::rpc("resources/list"));
    EXPECT_NE(reply.body.find(R"("resources":[{"uri":"vantorix://workspace",)"), std::string::npos) << reply.body;
}

// ---- finding the sheet

TEST_F(AssistantTools, SheetLookup) {
    // The stored name is in capitals and the requests are not, so each successful lookup here
    // depends on ignoring case.
    rename(0, "SALES");
    type(active_sheet(), {{"A1", "x"}});
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"A1","sheet":"sales"})"), R"({"raw":"x","evaluated":"x"})");
    // An empty name counts as a name that matches nothing. It does not fall back to the active
    // sheet as leaving the argument out does.
    EXPECT_EQ(err("data_get_cell", R"({"cell":"A1","sheet":""})"), "Sheet '' not found");
    EXPECT_EQ(err("data_preview", R"({"sheet":"nope"})"), "Sheet 'nope' not found");

    // A Paper named like the sheet comes first and is passed over.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.new_paper_tab(cx);
        Pane& pane = a.workspace.panes[0];
        pane.tabs.back().name = "sales";
        // Moves the last tab to the front: [SALES, sales] becomes [sales, SALES]. A search that
        // stopped at the first matching name would now end at the Paper.
        std::rotate(pane.tabs.begin(), pane.tabs.end() - 1, pane.tabs.end());
        // Has to follow the rotation, since active is an index into the tabs: of the two, index 0
        // is now the Paper and index 1 the Table.
        pane.active = 0;  // the Paper
    });
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"A1","sheet":"Sales"})"), R"({"raw":"x","evaluated":"x"})");
    // No name while the Paper is active.
    EXPECT_EQ(err("data_preview"), "No active sheet");
    // data_preview words its refusal differently from the other four tools, so the two messages
    // are checked separately. None of them goes looking for another Table when the active tab is
    // not one.
    EXPECT_EQ(err("data_get_cell", R"({"cell":"A1"})"), "No active Table sheet");
    EXPECT_EQ(err("data_read_range", R"({"range":"A1"})"), "No active Table sheet");
    EXPECT_EQ(err("edit_write_cells", R"({"cells":[{"cell":"A1","value":"1"}]})"), "No active Table sheet");
    EXPECT_EQ(err("edit_evaluate_formula", R"({"formula":"=1"})"), "No active Table sheet");
}

// ---- reading tools

std::vector<datatable::TextRow> numbered(size_t n) {
    // Record i is (i, "xi"), counted from 1. Loaded under a header row, it stands on sheet row i +
    // 1, which the expected row numbers in the tests rely on.
    std::vector<datatable::TextRow> rows;
    for (size_t i = 1; i <= n; ++i) rows.push_back({std::to_string(i), "x" + std::to_string(i)});
    return rows;
}

TEST_F(AssistantTools, PreviewHeadAndTail) {
    // 8 rows: the header row and 7 data rows.
    load_rows(active_sheet(), {"a", "b"}, numbered(7));
    // Without n, five rows are shown. Two blocks of five would overlap in 8 rows, so there is no
    // tail, and the closing note accounts for the three rows left out. The header texts appear
    // twice: as the table's heading and as row 1 of the sheet.
    EXPECT_EQ(ok("data_preview"),
              "**8 rows \u00d7 2 cols**\n\n### Head\n\n| a | b |\n|---|---|\n| a | b |\n| 1 | x1 |\n| 2 | x2 |\n"
              "| 3 | x3 |\n| 4 | x4 |\n\n_(only 8 rows total)_\n");
    // With n at 10 the head holds all 8 rows, so there is neither a tail nor a note.
    EXPECT_EQ(ok("data_preview", R"({"n":10})"),
              "**8 rows \u00d7 2 cols**\n\n### Head\n\n| a | b |\n|---|---|\n| a | b |\n| 1 | x1 |\n| 2 | x2 |\n"
              "| 3 | x3 |\n| 4 | x4 |\n| 5 | x5 |\n| 6 | x6 |\n| 7 | x7 |\n");
    // 11 rows are more than two blocks of five. The head takes the header row and 1 to 4, the tail
    // 6 to 10, and record 5 appears in neither.
    load_rows(active_sheet(), {"a", "b"}, numbered(10));
    EXPECT_EQ(ok("data_preview", R"({"n":5})"),
              "**11 rows \u00d7 2 cols**\n\n### Head\n\n| a | b |\n|---|---|\n| a | b |\n| 1 | x1 |\n| 2 | x2 |\n"
              "| 3 | x3 |\n| 4 | x4 |\n\n### Tail\n\n| a | b |\n|---|---|\n| 6 | x6 |\n| 7 | x7 |\n| 8 | x8 |\n"
              "| 9 | x9 |\n| 10 | x10 |\n");
    // n 0 is used as 1.
    EXPECT_EQ(ok("data_preview", R"({"n":0})"),
              "**11 rows \u00d7 2 cols**\n\n### Head\n\n| a | b |\n|---|---|\n| a | b |\n\n### Tail\n\n| a | b |\n"
              "|---|---|\n| 10 | x10 |\n");
}

// Any n is held to 2000 rows a preview: head and tail share them, and the
// text says it was cut.
TEST_F(AssistantTools, PreviewRowsAreCapped) {
    // Counts the lines that open with a bar and a space. Table headings are counted, while
    // separator lines open with "|---" and are not, hence the extra one for each table in the
    // totals below.
    auto rows_in = [](const std::string& text) {
        size_t rows = 0;
        for (size_t at = text.find("\n| "); at != std::string::npos; at = text.find("\n| ", at + 1)) ++rows;
        return rows;
    };
    load_rows(active_sheet(), {"a", "b"}, numbered(999'999));  // 1,000,000 rows with the header
    // Twice 499,999 is 999,998, just under the 1,000,000 rows present, so head and tail do not
    // meet and both are due. The cap then gives each of them 1000.
    const std::string big = ok("data_preview", R"({"n":499999})");
    // Two header rows (one per table) besides the 2000 rows.
    EXPECT_EQ(rows_in(big), 2000u + 2u);
    // The head's 1000 rows are the header row and records 1 to 999, so 999 is its last.
    EXPECT_NE(big.find("\n| 999 | x999 |\n\n### Tail"), std::string::npos);
    // The tail's 1000 rows run from 999999 - 1000 + 1 = 999000 to the end.
    EXPECT_NE(big.find("| 999000 | x999000 |\n| 999001"), std::string::npos);
    EXPECT_NE(big.find("_(truncated: true \u2014 n = 499999 is over the limit of 2000 rows a preview holds; "
                       "showing 1000 rows of the head and of the tail"),
              std::string::npos)
        << big.substr(big.size() - 300);
    // The longest row, such as "| 999999 | x999999 |" with its line break, has 21 characters, so
    // 2000 rows stay below 42,000 bytes and the bound leaves room for headings and the note.
    EXPECT_LT(big.size(), 64u * 1024u);
    // Within the limit nothing is said.
    EXPECT_EQ(ok("data_preview", R"({"n":1000})").find("truncated"), std::string::npos);

    // Without a tail the head alone holds the 2000.
    load_rows(active_sheet(), {"a", "b"}, numbered(2999));
    // n covers all 3000 rows, so no tail is due and the head is not limited to half of the cap.
    // One table means one heading line to add to the 2000.
    const std::string head = ok("data_preview", R"({"n":5000})");
    EXPECT_EQ(rows_in(head), 2000u + 1u);
    EXPECT_EQ(head.find("### Tail"), std::string::npos);
    EXPECT_NE(head.find("showing 2000 rows \u2014"), std::string::npos);
}

TEST_F(AssistantTools, ReadRangeWindows) {
    std::vector<datatable::TextRow> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back({"a" + std::to_string(i), "b" + std::to_string(i), "c" + std::to_string(i)});
    // The header row is sheet row 1, so a1 to c1 stand on row 2 and a5 to c5 on row 6. The
    // expected texts below are therefore one behind their row numbers.
    load_rows(active_sheet(), {"A", "B", "C"}, rows);
    // An offset of 4 skips sheet rows 1 to 4, which are the header row and records 1 to 3. The CSV
    // heading line is written whatever the offset.
    EXPECT_EQ(ok("data_read_range", R"({"range":"ALL","offset":4,"format":"csv"})"), "A,B,C\na4,b4,c4\na5,b5,c5\n");
    // The offset counts from the top of the range, not of the sheet: B2:C4 holds records 1 to 3,
    // and skipping one leaves 2 and 3.
    EXPECT_EQ(ok("data_read_range", R"({"range":"B2:C4","offset":1,"format":"csv"})"), "B,C\nb2,c2\nb3,c3\n");
    // Range letters and the format name are both read without regard to case. JSON carries no
    // heading line, unlike CSV and Markdown.
    EXPECT_EQ(ok("data_read_range", R"({"range":"b2:c4","format":"JSON"})"), R"([["b1","c1"],["b2","c2"],["b3","c3"]])");
    // The corners are given in reverse for rows and columns alike and are put in order, so this is
    // B4:C5. Markdown is the format when none is named.
    EXPECT_EQ(ok("data_read_range", R"({"range":"C5:B4"})"), "| B | C |\n|---|---|\n| b3 | c3 |\n| b4 | c4 |\n");
    // Whole columns and whole rows.
    EXPECT_EQ(ok("data_read_range", R"({"range":"C:C","format":"json"})"), R"([["C"],["c1"],["c2"],["c3"],["c4"],["c5"]])");
    // The range is cut at the last used row: of rows 6 to 9 only row 6 exists.
    EXPECT_EQ(ok("data_read_range", R"({"range":"6:9","format":"json"})"), R"([["a5","b5","c5"]])");
    // Outside the sheet: no rows, or rows without texts.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A7:C9","format":"csv"})"), "A,B,C\n");
    // No row exists here, so JSON gives an empty array, whereas CSV still writes its heading line.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A7:C9","format":"json"})"), "[]");
    // Rows 1 and 2 exist but columns E and F do not, so each row is kept as an empty array and the
    // row count stays right.
    EXPECT_EQ(ok("data_read_range", R"({"range":"E1:F2","format":"json"})"), "[[],[]]");
    EXPECT_EQ(ok("data_read_range", R"({"range":"ALL","offset":99,"format":"json"})"), "[]");
    // A range missing its second corner is refused and not read as the single cell A1.
    EXPECT_EQ(err("data_read_range", R"({"range":"A1:"})"), "Invalid range: 'A1:'");
}

TEST_F(AssistantTools, ReadRangeCapAndNote) {
    std::vector<datatable::TextRow> rows;
    // i stops at 2499, which with the header row makes the 2500 rows that the note speaks of.
    for (int i = 1; i < 2500; ++i) rows.push_back({std::to_string(i)});
    load_rows(active_sheet(), {"n"}, rows);
    const std::string note =
        " (truncated: showing 2000 of 2500 rows \u2014 use a narrower range, offset, or stat_run_sql for aggregates)";
    const std::string all = ok("data_read_range", R"({"range":"all","format":"json"})");
    ASSERT_GT(all.size(), note.size());
    EXPECT_EQ(all.substr(all.size() - note.size()), note);
    // The header row and 1 to 1999 make 2000 rows, so "1999" is the last one shown. The tail
    // compared is the 9 characters of that row and the array's closing bracket, which shows that
    // the note follows the complete array.
    EXPECT_EQ(all.substr(all.size() - note.size() - 9), "[\"1999\"]]" + note);
    const std::string md = ok("data_read_range", R"({"range":"A1:A2500"})");
    EXPECT_EQ(md.substr(md.size() - note.size() - 10), "| 1999 |\n\n" + note);
    // Exactly 2000 rows are within the cap, so the answer ends with its last row and carries no
    // note.
    const std::string exact = ok("data_read_range", R"({"range":"A1:A2000","format":"csv"})");
    EXPECT_EQ(exact.substr(exact.size() - 10), "1998\n1999\n");
    // 2000 rows and the heading line, each closed by a line break.
    EXPECT_EQ(std::count(exact.begin(), exact.end(), '\n'), 2001);
}

TEST_F(AssistantTools, ReadRangeCsvQuotingAndValues) {
    // The three texts cover the cases of CSV quoting: inner quotes are doubled, a comma or line
    // break puts the field in quotes, and a formula with neither is written bare.
    type(active_sheet(), {{"A1", "say \"hi\", ok"}, {"B1", "line\nfeed"}, {"C1", "=1+1"}});
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:C1","format":"csv"})"), "A,B,C\n\"say \"\"hi\"\", ok\",\"line\nfeed\",=1+1\n");
    EXPECT_EQ(ok("data_read_range", R"({"range":"C1","format":"json","values":true})"), R"([["2"]])");
    EXPECT_EQ(ok("data_read_range", R"({"range":"C1","format":"json","values":false})"), R"([["=1+1"]])");
    // Only the JSON value true asks for computed values. The number 1 is treated like false and
    // gives the formula as typed.
    EXPECT_EQ(ok("data_read_range", R"({"range":"C1","format":"json","values":1})"), R"([["=1+1"]])");
}

// A blank cell alone on its line is written "": a bare blank line is no
// row to a CSV reader (python's csv.DictReader reads "A\nx\n\n3\n" as
// two records, "A\nx\n\"\"\n3\n" as three, the third an empty text).
TEST_F(AssistantTools, ReadRangeCsvKeepsABlankCellAloneOnItsLine) {
    // A3 stays blank between two filled cells, and B3 is blank beside it, so the same row can be
    // read both as a single field and as two.
    type(active_sheet(), {{"A1", "x"}, {"A2", "1"}, {"A4", "3"}, {"B2", "b"}});
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:A4","format":"csv"})"), "A\nx\n1\n\"\"\n3\n");
    // Beside another field a blank one needs no quotes.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A2:B3","format":"csv"})"), "A,B\n1,b\n,\n");
    // Column C holds nothing, yet its two rows are inside the used part of the sheet, so both are
    // written and the record count survives.
    EXPECT_EQ(ok("data_read_range", R"({"range":"C1:C2","format":"csv"})"), "C\n\"\"\n\"\"\n");
}

// A column inserted among a typed sheet's 26 named ones pushes the last
// past the names: it is read under its letters with the others, counted
// by the preview and profiled, as the grid shows it as column AA.
TEST_F(AssistantTools, AColumnPastTheNamedOnesKeepsItsHeader) {
    type(active_sheet(), {{"A1", "x"}, {"Z1", "z"}, {"Z2", "7"}});
    // Inserting after Y moves the old Z to AA, so the texts typed in Z1 and Z2 are looked for in
    // AA1 and AA2 from here on.
    EXPECT_EQ(ok("edit_insert_col", R"({"after_col":"Y"})"), R"({"inserted_after":"Y"})");
    ASSERT_EQ(active_sheet().read().col_count(), 27u);
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"AA1"})"), R"({"raw":"z","evaluated":"z"})");
    std::string letters, row1 = "x", row2;
    for (char c = 'A'; c <= 'Z'; ++c) letters += std::string(1, c) + ",";
    // 26 commas separate 27 fields. Row 1 has x in front and z at the end, and row 2 has only its
    // last field filled.
    row1 += std::string(26, ',') + "z";
    row2 = std::string(26, ',') + "7";
    // 27 header fields over rows of 27 fields.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:AA2","format":"csv"})"),
              letters + "AA\n" + row1 + "\n" + row2 + "\n");
    EXPECT_EQ(ok("data_read_range", R"({"range":"Y1:AA1"})"), "| Y | Z | AA |\n|---|---|---|\n|  |  | z |\n");
    EXPECT_EQ(ok("data_read_range", R"({"range":"AA1:AA2","format":"csv"})"), "AA\nz\n7\n");
    const std::string preview = ok("data_preview");
    EXPECT_EQ(preview.rfind("**2 rows \u00d7 27 cols**", 0), 0u) << preview;
    EXPECT_NE(preview.find("| Y | Z | AA |\n"), std::string::npos) << preview;
    auto schema = json::parse(ok("data_schema"));
    ASSERT_TRUE(schema.ok());
    EXPECT_EQ(schema->find("n_cols")->as_u64(), std::optional<uint64_t>(27));
    const json::Array& columns = schema->find("columns")->as_array();
    // An ASSERT, since back() on an empty array would be undefined. The count also shows that the
    // two column totals in the answer agree.
    ASSERT_EQ(columns.size(), 27u);
    // Row 1 is profiled like any other row of a typed sheet: n_total is 2, and the text z beside
    // the number 7 makes the type mixed.
    EXPECT_EQ(json::to_string(columns.back()),
              R"({"name":"AA","type":"mixed","n_total":2,"n_null":0,"n_distinct":2,"samples":["z","7"]})");
    EXPECT_EQ(json::to_string(*json::parse(ok("data_profile_column", R"({"column":"AA"})"))->find("samples")),
              R"(["z","7"])");
}

// A cell written past a typed sheet's 26 columns is listed by the grid,
// which shows every column up to the last one holding a text: the reading
// tools read it and count it as the grid shows it.
TEST_F(AssistantTools, ACellPastTheSheetsColumnsIsReadAsTheGridShowsIt) {
    // A1 refers to AC1, so the read with values below has to reach the far column twice: once
    // through the formula and once directly.
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"AC1","value":"far"},{"cell":"A1","value":"=AC1"}]})"),
              R"({"written":2,"results":[{"cell":"AC1","raw":"far"},{"cell":"A1","raw":"=AC1"}]})");
    // Lets the queued work finish before the sheet's visible columns are counted.
    dispatcher->run_until_parked();
    // 26 columns and AA, AB and AC make 29. The blank AA and AB are included because the list runs
    // through to the last filled column.
    ASSERT_EQ(active_sheet().read().view.visible_cols.size(), 29u);
    EXPECT_EQ(ok("workspace_list_sheets"), R"([{"name":"Sheet 1","type":"Table","rows":1,"cols":29,"active":true}])");
    EXPECT_EQ(ok("data_read_range", R"({"range":"AB1:AC1","format":"csv"})"), "AB,AC\n,far\n");
    // The expected row is A1's computed "far", then 27 blanks for columns B to AB, then AC1: 1 +
    // 27 + 1 = 29 fields.
    std::string row = R"([["far")";
    for (int c = 1; c < 28; ++c) row += R"(,"")";
    EXPECT_EQ(ok("data_read_range", R"({"range":"all","format":"json","values":true})"), row + R"(,"far"]])");
    const std::string preview = ok("data_preview");
    EXPECT_EQ(preview.rfind("**1 rows \u00d7 29 cols**", 0), 0u) << preview;
    EXPECT_NE(preview.find(" | AA | AB | AC |\n"), std::string::npos) << preview;
    // Profiled with the others.
    auto schema = json::parse(ok("data_schema"));
    ASSERT_TRUE(schema.ok());
    const json::Array& columns = schema->find("columns")->as_array();
    ASSERT_EQ(columns.size(), 29u);
    EXPECT_EQ(json::to_string(columns.back()),
              R"({"name":"AC","type":"string","n_total":1,"n_null":0,"n_distinct":1,"samples":["far"]})");
    EXPECT_EQ(json::to_string(*json::parse(ok("data_profile_column", R"({"column":"AC"})"))->find("samples")),
              R"(["far"])");
}

// A cell of several lines stays one row of the Markdown table, its breaks
// written as \n beside an escaped backslash of its own.
TEST_F(AssistantTools, ReadRangeMarkdownKeepsAMultiLineCellInItsRow) {
    type(active_sheet(), {{"A1", "first\nsecond"}, {"B1", "a|b\\n"}, {"A2", "crlf\r\nend"}, {"B2", "2"}});
    // Doubling a typed backslash keeps it apart from a break: B1's backslash and n come out as two
    // backslashes and n, a real line feed as one backslash and n. The bar is escaped so that it
    // does not open another cell.
    const std::string table = "| A | B |\n|---|---|\n| first\\nsecond | a\\|b\\\\n |\n| crlf\\r\\nend | 2 |\n";
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:B2"})"), table);
    // The preview's table holds its header, separator and two rows, no more.
    const std::string preview = ok("data_preview", R"({"n":5})");
    EXPECT_NE(preview.find("\n| first\\nsecond | a\\|b\\\\n |"), std::string::npos) << preview;
    size_t table_lines = 0;
    // Unlike a count of "\n| ", this pattern has no space after the bar and so matches the
    // separator line as well.
    for (size_t at = 0; (at = preview.find("\n|", at)) != std::string::npos; ++at) ++table_lines;
    EXPECT_EQ(table_lines, 4u) << preview;
}

TEST_F(AssistantTools, GetCell) {
    type(active_sheet(), {{"A1", "21"}, {"B1", "=A1*2"}});
    // A blank cell beyond the used rows answers with empty texts, not with an error.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"C9"})"), R"({"raw":"","evaluated":""})");
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"b1"})"), R"({"raw":"=A1*2","evaluated":"42"})");
    // Blanks around the address are dropped, and lower case was accepted in the call above. Row
    // numbers start at 1, so A0 below is refused.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":" A1 "})"), R"({"raw":"21","evaluated":"21"})");
    EXPECT_EQ(err("data_get_cell", R"({"cell":"A0"})"), "Invalid cell address: 'A0'");
    EXPECT_EQ(err("data_get_cell", R"({"cell":"1A"})"), "Invalid cell address: '1A'");
}

// ---- writing and evaluating

TEST_F(AssistantTools, WriteCellsAsTyped) {
    const SheetHandle sheet = active_sheet();
    // The size is noted beforehand because only the steps added by the write matter here.
    const size_t undo_before = sheet.read().history.undo_stack.size();
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"A1","value":"=B1*2"},{"cell":"A0","value":"lost"},)"
                                     R"({"cell":"B1","value":"21"}]})"),
              R"({"written":2,"results":[{"cell":"A1","raw":"=B1*2"},{"cell":"B1","raw":"21"}],)"
              R"("rejected":[{"cell":"A0","error":"edit_write_cells: 'A0' is not a cell address"}]})");
    // Each cell written is an undo step of its own, so two are added. The refused A0 adds none,
    // and it did not stop B1 after it from being written.
    EXPECT_EQ(sheet.read().history.undo_stack.size(), undo_before + 2);
    // A1 was written before B1 had its 21, so 42 shows that the formula was recalculated once the
    // later cell arrived.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"A1"})"), R"({"raw":"=B1*2","evaluated":"42"})");
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:B1","format":"json","values":true})"), R"([["42","21"]])");
    // An empty list succeeds. The "rejected" key is absent here, as it is whenever nothing was
    // refused, so a reader cannot count on finding it.
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[]})"), R"({"written":0,"results":[]})");

    // A named sheet that does not exist is never the active one.
    EXPECT_EQ(err("edit_write_cells", R"({"cells":[{"cell":"C1","value":"x"}],"sheet":"Nope"})"), "Sheet 'Nope' not found");
    // {0, 2} is C1 of the active sheet, which must still be blank after a write aimed at a missing
    // name.
    EXPECT_EQ(sheet.read().cell_input_text(0, 2), "");
    // A named sheet in another case is found.
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"C1","value":"x"}],"sheet":"SHEET 1"})"),
              R"({"written":1,"results":[{"cell":"C1","raw":"x"}]})");
}

// Unreadable addresses and malformed items are answered in request order
// beside what was written; nothing of them reaches the sheet.
TEST_F(AssistantTools, WriteCellsNamesEveryItemItLeftOut) {
    const SheetHandle sheet = active_sheet();
    // A malformed item is named by its place in the request, counted from 0: C3 fails at 2 because
    // its value is a number and not a text, and 7 fails at 3. ZZZ has the right form but no row
    // number, so it is named by its address instead. The pair at place 4 is accepted.
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"ZZZ","value":"1"},{"cell":"B2","value":"2"},)"
                                     R"({"cell":"C3","value":3},7,["D4","4"]]})"),
              R"({"written":2,"results":[{"cell":"B2","raw":"2"},{"cell":"D4","raw":"4"}],"rejected":[)"
              R"({"cell":"ZZZ","error":"edit_write_cells: 'ZZZ' is not a cell address"},)"
              R"({"item":2,"cell":"C3","error":"edit_write_cells: item 2 needs \"value\" as a text"},)"
              R"({"item":3,"error":"edit_write_cells: item 3 is neither an object {\"cell\", \"value\"} nor a pair [cell, value]"}]})");
    EXPECT_EQ(sheet.read().cell_input_text(1, 1), "2");
    EXPECT_EQ(sheet.read().cell_input_text(2, 2), "");
    EXPECT_EQ(sheet.read().cell_input_text(3, 3), "4");
    // Nothing readable at all.
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[null]})"),
              R"({"written":0,"results":[],"rejected":[{"item":0,"error":"edit_write_cells: item 0 is neither an object {\"cell\", \"value\"} nor a pair [cell, value]"}]})");
}

TEST_F(AssistantTools, WriteCellsRejectedEntries) {
    const SheetHandle sheet = active_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        datatable::ValidationRule rule;
        // Zero-based corners {0, 0} to {0, 0}, so the rule covers A1 alone and B1 takes its 5
        // without a check.
        rule.range = formula::CellRange{0, 0, 0, 0};
        rule.kind = "whole";
        rule.operator_ = "between";
        rule.formula1 = "1";
        rule.formula2 = "10";
        datatable::add_validation_rule(t, rule);
    });
    // Two kinds of refusal around one good cell: "abc" breaks the rule on A1, while A5000000000
    // reads as an address but its row lies past what a sheet holds. The latter gets its own
    // message, unlike a text that is no address.
    const std::string text = ok("edit_write_cells", R"({"cells":[{"cell":"A1","value":"abc"},{"cell":"B1","value":"5"},)"
                                                    R"({"cell":"A5000000000","value":"far"}]})");
    auto doc = json::parse(text);
    ASSERT_TRUE(doc.ok()) << text;
    EXPECT_EQ(json::to_string(*doc->find("results")), R"([{"cell":"B1","raw":"5"}])");
    EXPECT_EQ(doc->find("written")->as_u64(), 1u);
    const json::Array& rejected = doc->find("rejected")->as_array();
    ASSERT_EQ(rejected.size(), 2u);
    EXPECT_EQ(rejected[0].find("cell")->as_string(), "A1");
    // Only the presence of a message is required for the validation refusal, and its wording is
    // left open.
    EXPECT_FALSE(rejected[0].find("error")->as_string().empty());
    EXPECT_EQ(json::to_string(rejected[1]),
              R"({"cell":"A5000000000","error":"edit_write_cells: A5000000000 lies beyond the last row or column a sheet can hold"})");
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "");
    EXPECT_EQ(sheet.read().cell_input_text(0, 1), "5");
}

TEST_F(AssistantTools, WriteCellsIntoAViewOnlySheet) {
    // The sheet refuses the write, not the call: ok() still passes and the reason stands with the
    // cell under "rejected".
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"A1","value":"x"}]})"),
              R"({"written":0,"results":[],"rejected":[{"cell":"A1","error":"edit_write_cells: view-only access — )"
              R"(this shared document's editor seat is taken, so your changes can't be saved"}]})");
    EXPECT_EQ(active_sheet().read().cell_input_text(0, 0), "");
}

TEST_F(AssistantTools, EvaluateFormula) {
    type(active_sheet(), {{"A1", "4"}});
    // The leading equals sign is optional, so both spellings give 3.
    EXPECT_EQ(ok("edit_evaluate_formula", R"j({"formula":"SUM(1,2)"})j"), "3");
    EXPECT_EQ(ok("edit_evaluate_formula", R"j({"formula":"=SUM(1,2)"})j"), "3");
    EXPECT_EQ(ok("edit_evaluate_formula", R"({"formula":"=A1*10","sheet":"sheet 1"})"), "40");
    // A formula that cannot be parsed or calls an unknown function yields an error value as its
    // result, as a cell would. The tool call itself still succeeds.
    EXPECT_EQ(ok("edit_evaluate_formula", R"({"formula":"=1+"})"), "#PARSE!");
    EXPECT_EQ(ok("edit_evaluate_formula", R"j({"formula":"=NOSUCHFN(1)"})j"), "#NAME?");
    // Evaluating leaves the sheet as it was: B1 is still blank after all the calls.
    EXPECT_EQ(active_sheet().read().cell_input_text(0, 1), "");
}

// A number comes back as the sheet shows it in a cell, a text as it is.
TEST_F(AssistantTools, EvaluatedNumbersReadAsTheirCellsShowThem) {
    type(active_sheet(), {{"A1", "0.1"}, {"A2", "0.2"}, {"B1", "=A1+A2"}, {"B2", "=1/3"}, {"B3", "=2^60"}});
    // Each formula is paired with a cell holding the same formula, so the tool's answer is
    // compared with the sheet's own display and not with a figure fixed here.
    const std::pair<const char*, const char*> cases[] = {
        {"=A1+A2", "B1"}, {"=1/3", "B2"}, {"=2^60", "B3"},
    };
    for (const auto& [formula, cell] : cases) {
        // The text is copied out in the same statement, since the parsed document is a temporary
        // that ends with it.
        const std::string shown = json::parse(ok("data_get_cell", R"({"cell":")" + std::string(cell) + R"("})"))
                                      ->find("evaluated")->as_string();
        EXPECT_EQ(ok("edit_evaluate_formula", R"({"formula":")" + std::string(formula) + R"("})"), shown) << formula;
    }
    // In binary floating point 0.1 + 0.2 is 0.30000000000000004, and the answer is the shorter
    // form that the cell shows.
    EXPECT_EQ(ok("edit_evaluate_formula", R"({"formula":"=A1+A2"})"), "0.3");
    EXPECT_EQ(ok("edit_evaluate_formula", R"({"formula":"=SUM(A1:A2)/3"})"), "0.1");
    // The same digits as a quoted text come back in full, so the shortening applies to numbers and
    // not to whatever looks like one.
    EXPECT_EQ(ok("edit_evaluate_formula", R"~({"formula":"=\"0.30000000000000004\""})~"), "0.30000000000000004");
    // Adding a day to a date still reads as a date and not as a bare serial number.
    EXPECT_EQ(ok("edit_evaluate_formula", R"~({"formula":"=DATE(2024,1,15)+1"})~"), "2024-01-16");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A Data View of 30,000 data rows (i, i * 2 as texts) on its own database.
std::shared_ptr<const datatable::Dataset> numbered_view(uint64_t n) {
    // The checks are EXPECT and not ASSERT because googletest's ASSERT macros need a function
    // returning void, and this one returns the dataset.
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    // The end of DuckDB's range() is exclusive, so n + 1 is passed to get records 1 to n. The view
    // has to be made before the session is moved into the source below.
    EXPECT_TRUE(datatable::duck_exec::run_batch(
                    session->connection(),
                    "CREATE VIEW data AS SELECT range AS i, range * 2 AS j FROM range(1, " + std::to_string(n + 1) + ")")
                    .ok());
    std::vector<std::string> names = {"i", "j"};
    // The source takes the session over, which keeps the in-memory database with the dataset that
    // reads from it after this function returns.
    auto source = std::make_shared<datatable::LazySource>(
        "SELECT CAST(i AS VARCHAR) AS i, CAST(j AS VARCHAR) AS j FROM data", names, std::move(*session), n, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f};
    // The header row counts as sheet row 1, so n records make n + 1 rows and record i stands on
    // row i + 1.
    d.total_rows = n + 1;
    d.lazy_source = source;
    d.data_view = true;
    return std::make_shared<const datatable::Dataset>(std::move(d));
}

TEST_F(AssistantTools, DataViewReadsOnlyTheWindowItReturns) {
    auto ds = numbered_view(30000);
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();  // the first loaded window
    const auto& loaded = active_sheet().read().data.dataset;
    ASSERT_TRUE(loaded->lazy_source);
    // Shows that the loaded rows end before row 25000. Without this the reads below could be
    // answered from memory and would prove nothing about the source.
    EXPECT_LT(loaded->first_window_row + loaded->rows.size(), 25000u);
    // Rows past the loaded window come from the source.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A25001:B25003","format":"csv"})"), "i,j\n25000,50000\n25001,50002\n25002,50004\n");
    // Row 30001 is the last one: record 30000, whose j is 60000.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"B30001"})"), R"({"raw":"60000","evaluated":"60000"})");
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:B2","format":"json"})"), R"([["i","j"],["1","2"]])");
    const std::string tail = ok("data_preview", R"({"n":2})");
    EXPECT_EQ(tail.substr(tail.find("### Tail")), "### Tail\n\n| i | j |\n|---|---|\n| 29999 | 59998 |\n| 30000 | 60000 |\n");
    // Literals into the view's data columns are refused, not reported as written.
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"A2","value":"x"},{"cell":"C2","value":"note"}]})"),
              R"({"written":1,"results":[{"cell":"C2","raw":"note"}],"rejected":[{"cell":"A2","error":"edit_write_cells: )"
              R"(Data View mode — this sheet is read-only. Load it into memory to edit."}]})");
    // Confirms that the refused write to A2 left the view's value in place, while C2, to the right
    // of its two columns, took its note in the same request.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"A2"})"), R"({"raw":"1","evaluated":"1"})");
    // Column A has 30,001 rows. Skipping 29,000 passes the header row and records 1 to 28999,
    // which leaves 1001 rows, under the cap, so the answer ends without a note.
    const std::string all = ok("data_read_range", R"({"range":"A:A","offset":29000,"format":"csv"})");
    EXPECT_EQ(all.substr(0, 14), "i\n29000\n29001\n");
    EXPECT_EQ(all.substr(all.size() - 7), "\n30000\n");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

TEST_F(AssistantTools, EmptyPaneAndEmptySheet) {
    // With no rows the preview still gives the heading with all 26 letters, but no tail and no
    // note.
    EXPECT_EQ(ok("data_preview"), "**0 rows \u00d7 26 cols**\n\n### Head\n\n| A | B | C | D | E | F | G | H | I | J | K | L | M | N | "
                                  "O | P | Q | R | S | T | U | V | W | X | Y | Z |\n|---|---|---|---|---|---|---|---|---|---|---|"
                                  "---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    EXPECT_EQ(ok("data_read_range", R"({"range":"all","format":"json"})"), "[]");
    // A pane without tabs has no active one. The sheet's name is then an empty text, while cursor
    // and selection are null.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes = {Pane{}}; });
    EXPECT_EQ(ok("workspace_get_active_context"), R"({"sheet":"","cursor":null,"selection":null})");
    EXPECT_EQ(ok("workspace_list_sheets"), "[]");
    // A new sheet joins the empty pane.
    EXPECT_EQ(ok("workspace_create_sheet", R"({"name":"Fresh"})"), R"({"name":"Fresh","active":true})");
    EXPECT_EQ(ok("workspace_get_active_context"), R"({"sheet":"Fresh","cursor":"A1","selection":null})");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

TEST(ToolSharedOperations, FolderTextAndFallback) {
    // Outer blanks and outer slashes are both removed, and the slash between the two parts is
    // kept. A text of slashes alone therefore ends up empty.
    EXPECT_EQ(folder_text("  /reports/2024/ "), "reports/2024");
    EXPECT_EQ(folder_text("///"), "");
    EXPECT_EQ(folder_text("a/b"), "a/b");
    // The second text is used only when the first is empty.
    EXPECT_EQ(nonempty_or("", "stem"), "stem");
    EXPECT_EQ(nonempty_or("name", "stem"), "name");
}

TEST_F(AssistantTools, SharedOperationsOnTheWorkspace) {
    // Papers by exact name.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.new_paper_tab(cx);
        Tab& tab = a.workspace.panes[0].tabs.back();
        tab.name = "Report";
        tab.paper()->update(cx.app(), [](TypstTab& p, ui::Context<TypstTab>&) { p.text = "= Title"; });
    });
    EXPECT_EQ(find_paper_source(state().workspace, "Report"), std::optional<std::string>("= Title"));
    // Papers are matched by exact case, unlike the sheets the tools look up, so "report" finds
    // nothing.
    EXPECT_EQ(find_paper_source(state().workspace, "report"), std::nullopt);

    // A sheet of rows: no unsaved edits of its own, the project changed.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Cleared first, so that finding the flag set afterwards can be put down to
        // create_rows_sheet.
        a.project.dirty = false;
        a.create_rows_sheet("Rows", {"x", "y"}, {{"1", "2"}, {"3", "4"}}, cx);
    });
    EXPECT_EQ(state().workspace.active_tab()->name, "Rows");
    EXPECT_TRUE(state().project.dirty);
    EXPECT_FALSE(active_sheet().read().edit.modified);
    // The saved counter equals the sheet's present mark, so the new sheet itself counts as
    // unchanged even though the project is dirty.
    EXPECT_EQ(state().project.saved_change_counters.at(active_sheet().id()), active_sheet().read().save_mark());
    // The column names are also row 1 of the sheet, so they appear twice: as the CSV heading and
    // as the first row.
    EXPECT_EQ(ok("data_read_range", R"({"range":"all","format":"csv"})"), "x,y\nx,y\n1,2\n3,4\n");

    // Detaching takes every sheet's host away.
    struct Host final : duck::JsFormulaHost {
        // The fixed answer is of no interest here. The object exists so that the number of its
        // owners can be counted.
        std::string call(std::string_view, const std::vector<std::string>&) override { return "7"; }
    };
    auto host = std::make_shared<Host>();
    std::vector<SheetHandle> sheets;
    for (const Tab& tab : state().workspace.panes[0].tabs)
        if (tab.sheet()) sheets.push_back(*tab.sheet());
    // "Sheet 1" and "Rows". The Paper has no sheet and was passed over.
    ASSERT_EQ(sheets.size(), 2u);
    for (const SheetHandle& s : sheets)
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.recalc.js_formula_host = host; });
    // One owner is the local variable and two are the sheets. After detaching, the count of 1
    // shows that no other copy was kept, which the null pointers alone would not.
    EXPECT_EQ(host.use_count(), 3);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.detach_js_formula_hosts(cx); });
    for (const SheetHandle& s : sheets) EXPECT_FALSE(s.read().recalc.js_formula_host);
    EXPECT_EQ(host.use_count(), 1);
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

TEST_F(AssistantTools, WorkspaceResourceAndPaperEntries) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        Tab macros, errors;
        macros.kind = tab_kind::Macros{cx.app().new_entity<CodeEditor>(CodeEditor::create)};
        macros.name = "Macros";
        errors.kind = tab_kind::Errors{};
        errors.name = "Errors";
        a.workspace.panes[0].tabs.push_back(std::move(macros));
        a.workspace.panes[0].tabs.push_back(std::move(errors));
        a.new_paper_tab(cx);
        a.workspace.panes[0].tabs.back().name = "Notes";
    });
    // This list covers every tab here, including the macro and error tabs that
    // workspace_list_sheets leaves out, and it calls a Paper "Typst".
    EXPECT_EQ(json::to_string(json::Value(workspace_resource_entries(state().workspace))),
              R"([{"name":"Sheet 1","kind":"Table"},{"name":"Macros","kind":"MacroEditor"},)"
              R"({"name":"Errors","kind":"ErrorLog"},{"name":"Notes","kind":"Typst"}])");
    EXPECT_EQ(json::to_string(json::Value(paper_entries(state().workspace))),
              R"([{"name":"Notes","pages":0,"referenced_sheets":[],"has_error":false}])");
    // Two tabs titled like the active one are both active.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs.back().name = "Sheet 1"; });
    // Activity is decided by title, so the Table is reported active although the Paper is the
    // active tab.
    EXPECT_EQ(ok("workspace_list_sheets"), R"([{"name":"Sheet 1","type":"Table","rows":0,"cols":26,"active":true},)"
                                           R"({"name":"Sheet 1","type":"Paper","pages":0,"active":true}])");
}

// A Paper's entry counts the pages its last compile left, as paper_list
// does.
TEST_F(AssistantTools, ListedPaperPagesAreThoseOfItsLastCompile) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.new_paper_tab(cx);
        a.workspace.active_tab()->paper()->update(cx.app(), [](TypstTab& t, ui::Context<TypstTab>&) {
            // The pages are put in place directly, without a compile. Their contents do not
            // matter, since both tools report only how many there are.
            t.pages = {"<svg/>", "<svg/>", "<svg/>"};
        });
    });
    const std::string paper = state().workspace.active_tab()->name;
    EXPECT_EQ(ok("workspace_list_sheets"), R"([{"name":"Sheet 1","type":"Table","rows":0,"cols":26,"active":false},)"
                                           R"({"name":")" + paper + R"(","type":"Paper","pages":3,"active":true}])");
    EXPECT_EQ(ok("paper_list"), R"([{"name":")" + paper + R"(","pages":3,"referenced_sheets":[],"has_error":false}])");
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// A formula typed right of a Data View's data becomes a column DuckDB
// computes for every record; the reading tools show it as the grid does,
// past the loaded window too.
TEST_F(AssistantTools, DataViewsComputedColumnReadsAsTheGridShowsIt) {
    auto ds = numbered_view(30000);
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
    dispatcher->run_until_parked();
    EXPECT_EQ(ok("edit_write_cells", R"({"cells":[{"cell":"C2","value":"=A2*10"}]})"),
              R"({"written":1,"results":[{"cell":"C2","raw":"=A2*10"}]})");
    // The computed column is ready only after the queued work has run, so this must come before
    // the sheet is read.
    dispatcher->run_until_parked();
    const DataTable& t = active_sheet().read();
    ASSERT_EQ(t.data.derived_columns->size(), 1u);
    // What the grid shows: i, j = 2i and the computed 10i.
    ASSERT_EQ(t.cell_input_text(2, 2), "20");
    // The column's heading is chosen by the application, so it is read from C1 and spliced into
    // the expected answers.
    const std::string name = t.cell_input_text(0, 2);
    // Even without "values" the computed column gives 10 and 20 and not the formula, since it is
    // read as data of the view.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:C3","format":"json"})"),
              R"([["i","j",")" + name + R"("],["1","2","10"],["2","4","20"]])");
    EXPECT_EQ(ok("data_read_range", R"({"range":"C2:C3","format":"csv","values":true})"), name + "\n10\n20\n");
    // Rows far past the loaded window.
    EXPECT_EQ(ok("data_read_range", R"({"range":"B29999:C30001","format":"csv"})"),
              "j," + name + "\n59996,299980\n59998,299990\n60000,300000\n");
    // Record 30000 times 10, from the last row of the sheet.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"C30001"})"), R"({"raw":"300000","evaluated":"300000"})");
    // With n at 1 the head is just the header row and the tail just the last record, so one short
    // answer shows the computed column at both ends.
    const std::string preview = ok("data_preview", R"({"n":1})");
    EXPECT_NE(preview.find("| i | j | " + name + " |"), std::string::npos) << preview;
    EXPECT_NE(preview.find("| 30000 | 60000 | 300000 |"), std::string::npos) << preview;
    // The computing tools read it whole: 10, 20, ..., 300000 (its header row
    // the one missing value, as in every column of a loaded sheet).
    for (const std::string& column : {std::string("C"), name}) {
        // The column is asked for once by letter and once by heading, and both must give the same
        // figures. The mean is 10 * 30001 / 2 = 150005, and the variance divides by n - 1: 100 *
        // 30000 * 30001 / 12 = 7500250000.
        const std::string summary = ok("stat_summary", R"({"columns":[")" + column + R"("]})");
        EXPECT_NE(summary.find(R"("n":30000,"n_missing":1,"min":10.0,"max":300000.0,"mean":150005.0,)"
                               R"("stddev":86603.98374208891,"variance":7500250000.0,)"),
                  std::string::npos)
            << column << ": " << summary;
    }
    // SQL over the sheet has the column too: 10 * 30000 * 30001 / 2.
    const std::string sql = ok("stat_run_sql", R"({"sheets":["Sheet 1"],"format":"csv","sql":"SELECT SUM(CAST(\")" +
                                                   name + R"(\" AS BIGINT)) AS s FROM \"Sheet 1\""})");
    // The total of 4,500,150,000 covers every record, so a query that saw only the loaded window
    // would fall short of it.
    EXPECT_NE(sql.find(R"("body":"s\n4500150000\n")"), std::string::npos) << sql;
}

}  // namespace
}  // namespace vantorix::testing
