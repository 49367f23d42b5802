// The assistant's profiling, row and column, sheet edit and validation
// tools, each called through libcurl against the window's running server;
// every change is taken back with the sheet's Undo.
#include <gtest/gtest.h>

#include "datatable/dataset/duck_exec.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "src/assistant/sheet_edit_tools.h"
#include "src/assistant/tool_records.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

// Starts the window's server for each test, calls the sheet tools with JSON arguments and compares
// the reply text, then reads the active sheet's own state to see that reply and sheet agree. Many
// tests take the undo count before a call and compare it after, since the number of steps a tool
// records is part of what is checked. `ok` and `err` both go through `call`, while `direct` hands
// a request to the app object itself. Two tests without the fixture check the functions that turn
// arguments into validation rules and profiles into JSON.
class AssistantEditTools : public AssistantFixture {
protected:
    // GoogleTest calls this before each test body, so the first tool call of a test already finds
    // the server running.
    void SetUp() override { start_server(); }

    // Records a failure if the tool answers with an error, but returns the text all the same: the
    // GoogleTest macros that stop at once can't be used in a function that returns a value. The
    // caller's own comparison then fails too and shows the message that came instead.
    std::string ok(const std::string& tool, const std::string& arguments = "{}") {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // The opposite of `ok`: a tool that succeeds where it had to refuse fails the test here,
    // whatever its text says. Callers compare the returned message word for word, so a change of
    // wording in a tool has to be made here too.
    std::string err(const std::string& tool, const std::string& arguments = "{}") {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // Asks for the active sheet at each use, so a check made after a tool call or an undo reads
    // the state as it is then.
    const DataTable& sheet() const { return active_sheet().read(); }
    // Row and column count from 0 here, while the tools take rows from 1 and columns as letters:
    // text(0, 2) is C1 and text(0, 28) is AC1.
    std::string text(uint64_t row, uint64_t col) const { return sheet().cell_input_text(row, col); }
    // Compared with a count taken earlier in the same test, so the steps left by setting up the
    // sheet don't matter.
    size_t undo_steps() const { return sheet().history.undo_stack.size(); }
    // Takes back n steps, each in an update of its own, and lets the queued work run once at the
    // end. A test that expects a tool to record several steps must pass that number, or part of
    // the change stays in the sheet.
    void undo(size_t n = 1) {
        for (size_t i = 0; i < n; ++i)
            active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.undo(); });
        dispatcher->run_until_parked();
    }
    // Column A holds 1 to n as typed.
    void type_column(uint64_t n) {
        // Index r gets r + 1, so the text in a cell equals the row number the tools use: "3"
        // stands in row 3. A failed assertion leaves the lambda only, and the test goes on with
        // the column partly filled.
        active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < n; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r + 1)));
        });
        dispatcher->run_until_parked();
    }
    // Reads n cells from the top, with "" for an empty one. Asking for one cell more than was
    // typed shows that nothing was left behind below.
    std::vector<std::string> column_a(uint64_t n) const {
        std::vector<std::string> out;
        for (uint64_t r = 0; r < n; ++r) out.push_back(text(r, 0));
        return out;
    }
    // A tool the catalogue does not list yet, run as the executor runs it.
    template <class K>
    ToolAnswer direct(K k) {
        // Puts the result in the same form as `call` does, JSON text on success and the bare
        // message on failure, so both kinds of answer are compared in the same way.
        ToolAnswer out;
        // The request runs inside an update of the app, and its result lives only in this lambda;
        // error flag and text are therefore copied out to `out` before it ends.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            mcp::ReplyResult r = run_sheet_tool(a, k, cx);
            out.error = !r.ok();
            out.text = r.ok() ? json::to_string(*r) : r.message();
        });
        // Work queued by the tool has to run before the caller looks at the sheet.
        dispatcher->run_until_parked();
        return out;
    }
    // Raises the flag directly on the sheet, so a test can fill its cells first and close the
    // sheet to changes afterwards.
    void set_view_only() {
        active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    }
};

using Texts = std::vector<std::string>;

// A Data View of n data rows (i, i * 2) on its own database.
std::shared_ptr<const datatable::Dataset> acp_edit_tools_test_numbered_view(uint64_t n) {
    // The upper end of range() is exclusive, hence n + 1 in the view: for n = 50, i runs from 1 to
    // 50 and j from 2 to 100.
    auto session = datatable::duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    EXPECT_TRUE(datatable::duck_exec::run_batch(
                    session->connection(),
                    "CREATE VIEW data AS SELECT range AS i, range * 2 AS j FROM range(1, " + std::to_string(n + 1) + ")")
                    .ok());
    std::vector<std::string> names = {"i", "j"};
    // The session moves into the source, because the database exists in memory only and the view
    // must stay there for as long as rows are read from it. The view is therefore created first.
    // The source is given n, the number of data rows without a header.
    auto source = std::make_shared<datatable::LazySource>(
        "SELECT CAST(i AS VARCHAR) AS i, CAST(j AS VARCHAR) AS j FROM data", names, std::move(*session), n, false);
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f};
    // The grid counts the header as a row, so the total is one more than the source's count: 51
    // for 50 data rows.
    d.total_rows = n + 1;
    d.lazy_source = source;
    d.data_view = true;
    return std::make_shared<const datatable::Dataset>(std::move(d));
}

// ---- rows and columns

TEST_F(AssistantEditTools, InsertRowsOneStepEach) {
    // With five numbered rows, each cell's text tells which row it was before the insertion.
    type_column(5);
    const size_t steps = undo_steps();
    // Rows count from 1, so "below row 3" puts the two blanks at indices 3 and 4, and "4" moves to
    // index 5.
    EXPECT_EQ(ok("edit_insert_rows", R"({"after_row":3,"count":2})"), R"({"inserted":2,"after_row":3})");
    EXPECT_EQ(column_a(7), (Texts{"1", "2", "3", "", "", "4", "5"}));
    // A count of 2 makes two steps, one for each row, which is why two undos are needed next.
    EXPECT_EQ(undo_steps(), steps + 2);
    undo(2);
    // Six cells are read though five were typed: the empty sixth shows that both inserted rows are
    // gone, and not just moved down.
    EXPECT_EQ(column_a(6), (Texts{"1", "2", "3", "4", "5", ""}));

    // Row 0 stands for the place above the first row, and a call without a count inserts one row.
    EXPECT_EQ(ok("edit_insert_rows", R"({"after_row":0})"), R"({"inserted":1,"after_row":0})");
    EXPECT_EQ(column_a(3), (Texts{"", "1", "2"}));
    undo();
    // Count 0 inserts one row.
    EXPECT_EQ(ok("edit_insert_rows", R"({"after_row":1,"count":0})"), R"({"inserted":1,"after_row":1})");
    EXPECT_EQ(column_a(3), (Texts{"1", "", "2"}));
    undo();
    EXPECT_EQ(column_a(5), (Texts{"1", "2", "3", "4", "5"}));
}

// While a row is hidden the sheet inserts rows into its display order; the
// rows inserted still follow one another directly below the row named.
TEST_F(AssistantEditTools, InsertRowsBelowAHiddenRowStayTogether) {
    type_column(6);
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // Cursor and anchor lie on the same cell, index 1, so the selection is A2 alone and only
        // the row holding "2" is hidden.
        t.view.cursor = datatable::Cell{1, 0};
        t.view.selection_anchor = datatable::Cell{1, 0};
        t.hide_selected_rows();
    });
    dispatcher->run_until_parked();
    const size_t steps = undo_steps();
    // Row 3 is meant as the sheet's own row, not the third one shown: with row 2 hidden, "3" is
    // second on display, and the blanks must follow it there.
    EXPECT_EQ(ok("edit_insert_rows", R"({"after_row":3,"count":2})"), R"({"inserted":2,"after_row":3})");
    Texts shown;
    // Goes through the display positions and asks for the data row behind each, since the new
    // order shows only there. Six rows less one hidden plus two inserted make the seven positions
    // read.
    for (uint64_t p = 0; p < 7; ++p) shown.push_back(text(datatable::data_row_at(sheet().view, p), 0));
    EXPECT_EQ(shown, (Texts{"1", "3", "", "", "4", "5", "6"}));
    EXPECT_EQ(undo_steps(), steps + 2);
}

// Both ways of asking for too much are refused before any row goes in. The first count alone is
// too large, although row 1000000001 would still lie below the highest row number. The second
// count is small, but 4294967290 + 10 is 4294967300, past 4294967296, the last row a cell can
// have.
TEST_F(AssistantEditTools, InsertRowsPastWhatTheSheetHolds) {
    type_column(3);
    const size_t steps = undo_steps();
    EXPECT_EQ(err("edit_insert_rows", R"({"after_row":1,"count":1000000000})"),
              "edit_insert_rows: count 1000000000 exceeds what the sheet can hold");
    EXPECT_EQ(err("edit_insert_rows", R"({"after_row":4294967290,"count":10})"),
              "edit_insert_rows: count 10 exceeds what the sheet can hold");
    // An unchanged count shows that the call was refused whole, not stopped after some of the rows
    // had been inserted.
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(column_a(3), (Texts{"1", "2", "3"}));
}

// Deleting rows one at a time moves the rows below up, so the order matters. From the top,
// deleting rows 2, 3 and 4 in turn would remove "2", "4" and "6" and leave 1, 3, 5. The expected
// 1, 5, 6 holds only if the three rows named are the ones that go.
TEST_F(AssistantEditTools, DeleteRowsBottomUp) {
    type_column(6);
    const size_t steps = undo_steps();
    EXPECT_EQ(ok("edit_delete_rows", R"({"row_start":2,"row_end":4})"), R"({"deleted_rows":"2:4"})");
    EXPECT_EQ(column_a(3), (Texts{"1", "5", "6"}));
    EXPECT_EQ(undo_steps(), steps + 3);
    // Three rows were deleted in three steps; taking back all three must put each row where it
    // was.
    undo(3);
    EXPECT_EQ(column_a(6), (Texts{"1", "2", "3", "4", "5", "6"}));

    // Row 0 is taken as the first row, though the reply repeats the 0 it was given. Without a
    // row_end the range is that one row.
    EXPECT_EQ(ok("edit_delete_rows", R"({"row_start":0})"), R"({"deleted_rows":"0:0"})");
    EXPECT_EQ(column_a(2), (Texts{"2", "3"}));
    undo();
    // A range written backwards is refused, not turned round, and the column stays as it was.
    EXPECT_EQ(err("edit_delete_rows", R"({"row_start":5,"row_end":3})"), "Invalid row range: row_end (3) < row_start (5)");
    EXPECT_EQ(column_a(6), (Texts{"1", "2", "3", "4", "5", "6"}));
}

// The end of the range is cut to the last used row before anything is deleted: 99 to 1000000000000
// on a sheet of 100 rows comes down to rows 99 and 100, hence two steps. Without the cut the tool
// would record a step for each of the rows asked for. The reply repeats the range as given, so it
// doesn't tell how many rows went.
TEST_F(AssistantEditTools, DeleteRowsStopsAtTheLastUsedRow) {
    type_column(100);
    const size_t steps = undo_steps();
    EXPECT_EQ(ok("edit_delete_rows", R"({"row_start":99,"row_end":1000000000000})"),
              R"({"deleted_rows":"99:1000000000000"})");
    EXPECT_EQ(undo_steps(), steps + 2);
    EXPECT_EQ(text(97, 0), "98");
    EXPECT_EQ(text(98, 0), "");
    // Rows past the last used one: nothing to delete, nothing recorded.
    EXPECT_EQ(ok("edit_delete_rows", R"({"row_start":500,"row_end":600})"), R"({"deleted_rows":"500:600"})");
    EXPECT_EQ(undo_steps(), steps + 2);
}

TEST_F(AssistantEditTools, InsertAndDeleteColumns) {
    type(active_sheet(), {{"A1", "a"}, {"B1", "b"}, {"C1", "c"}});
    // Column letters are taken in either case, and the reply repeats them as they were written.
    EXPECT_EQ(ok("edit_insert_col", R"({"after_col":"b"})"), R"({"inserted_after":"b"})");
    EXPECT_EQ(text(0, 1), "b");
    EXPECT_EQ(text(0, 2), "");
    EXPECT_EQ(text(0, 3), "c");
    undo();
    EXPECT_EQ(text(0, 2), "c");
    // A and B go in two steps, so "c" moves from index 2 to index 0 and the undo below takes back
    // two.
    EXPECT_EQ(ok("edit_delete_cols", R"({"col_start":"A","col_end":"B"})"), R"({"deleted_cols":"A:B"})");
    EXPECT_EQ(text(0, 0), "c");
    undo(2);
    EXPECT_EQ(text(0, 0), "a");
    // Columns past the shown ones are nothing to delete: the run ends there.
    const size_t steps = undo_steps();
    // The sheet shows 26 columns, so of this range only Y and Z exist: two deletions, two steps,
    // while the reply still names the whole range.
    EXPECT_EQ(ok("edit_delete_cols", R"({"col_start":"Y","col_end":"ZZZZZZZ"})"), R"({"deleted_cols":"Y:ZZZZZZZ"})");
    EXPECT_EQ(undo_steps(), steps + 2);
    EXPECT_EQ(err("edit_delete_cols", R"({"col_start":"C","col_end":"A"})"),
              "Invalid column range: col_end ('A') < col_start ('C')");
    // A cell reference is no column, even though it begins with a valid letter.
    EXPECT_EQ(err("edit_delete_cols", R"({"col_start":"A1"})"), "Invalid column letter: 'A1'");
    EXPECT_EQ(err("edit_insert_col", R"({"after_col":"1"})"), "Invalid column letter: '1'");
    EXPECT_EQ(err("edit_insert_col", R"({"after_col":"A","sheet":"nope"})"), "Sheet 'nope' not found");
}

TEST_F(AssistantEditTools, RefusedEditsAreReportedAndChangeNothing) {
    // Replaces the sheet's contents with a view of 50 data rows, before the undo count is taken,
    // so loading isn't counted as an edit.
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(acp_edit_tools_test_numbered_view(50)); });
    dispatcher->run_until_parked();
    const size_t steps = undo_steps();
    // The refusal reads the same for each tool here; only the tool's name in front differs.
    const std::string data_view = ": Data View mode \u2014 this sheet is read-only. Load it into memory to edit.";
    EXPECT_EQ(err("edit_insert_rows", R"({"after_row":2})"), "edit_insert_rows" + data_view);
    EXPECT_EQ(err("edit_delete_rows", R"({"row_start":2})"), "edit_delete_rows" + data_view);
    EXPECT_EQ(err("edit_insert_col", R"({"after_col":"A"})"), "edit_insert_col" + data_view);
    EXPECT_EQ(err("edit_delete_cols", R"({"col_start":"A"})"), "edit_delete_cols" + data_view);
    EXPECT_EQ(err("edit_clear_range", R"({"range":"A1:B3"})"), "edit_clear_range" + data_view);
    EXPECT_EQ(err("edit_merge_cells", R"({"range":"A1:B1"})"), "edit_merge_cells" + data_view);
    EXPECT_EQ(undo_steps(), steps);
    // Row 1 of the grid holds the names, so A3 is the second data row and i is 2 there. Reading
    // still works on a sheet that refuses edits.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"A3"})"), R"({"raw":"2","evaluated":"2"})");
    EXPECT_EQ(sheet().col_count(), 2u);
}

// A range past the last row or column a cell can have changes nothing and
// says so, as a cell written there does, instead of answering success.
TEST_F(AssistantEditTools, RangesPastTheLastRowOrColumnAreRefused) {
    const size_t steps = undo_steps();
    const std::string beyond = " lies beyond the last row or column a sheet can hold";
    // Row 4294967297 has the index 4294967296, which is 2 to the power of 32. Cut to 32 bits that
    // would be 0, and a change meant for a row far below would land in the first one. The clear
    // shows that a range starting in A1 is refused as well if its end lies too far down.
    const std::pair<const char*, const char*> calls[] = {
        {"edit_merge_cells", R"({"range":"A4294967297:B4294967298","force":true})"},
        {"edit_unmerge_cells", R"({"range":"A4294967297:B4294967298"})"},
        {"edit_clear_range", R"({"range":"A1:A4294967297"})"},
        {"edit_format_range", R"({"range":"A4294967297","bold":true})"},
        {"edit_set_validation", R"({"range":"A4294967297","kind":"whole","operator":"between","formula1":"1","formula2":"9"})"},
        {"edit_clear_validation", R"({"range":"A4294967297:A4294967299"})"},
    };
    for (const auto& [tool, args] : calls) {
        // Takes the range from the arguments so that the expected message can't drift from the
        // call. It is copied to a string within this one expression, because the parsed document
        // it belongs to is gone once the expression ends.
        const std::string range = json::parse(args)->find("range")->as_string();
        EXPECT_EQ(err(tool, args), std::string(tool) + ": " + range + beyond) << tool;
    }
    EXPECT_EQ(undo_steps(), steps);
    // The refused validation call must not have left a rule behind.
    EXPECT_EQ(ok("data_list_validations"), R"({"rules":[]})");
    // The last row a cell can have is still a range the tools reach.
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"A4294967295:B4294967296"})"), R"({"merged":"A4294967295:B4294967296"})");
}

TEST_F(AssistantEditTools, ViewOnlySheetRefusesEveryChange) {
    type(active_sheet(), {{"A1", "b"}, {"A2", "a"}});
    set_view_only();
    const std::string view_only =
        ": view-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved";
    // An ascending sort would change the order here, "b" above "a"; the text of A1 checked below
    // shows that it didn't happen.
    EXPECT_EQ(direct(mcp::BridgeRequest::TransformSort{"A", true, std::nullopt}).text, "transform_sort" + view_only);
    EXPECT_EQ(err("edit_rename_column", R"({"column":"A","new_name":"x"})"), "edit_rename_column" + view_only);
    EXPECT_EQ(err("edit_format_range", R"({"range":"A1","bold":true})"), "edit_format_range" + view_only);
    EXPECT_EQ(err("edit_set_col_widths", R"({"cols":"A","width":100})"), "edit_set_col_widths" + view_only);
    EXPECT_EQ(err("edit_set_validation", R"({"range":"A1","kind":"whole"})"), "edit_set_validation" + view_only);
    // The call has no arguments at all, and the answer is still about access.
    EXPECT_EQ(err("edit_insert_rows"), "edit_insert_rows" + view_only);
    EXPECT_EQ(text(0, 0), "b");
    EXPECT_EQ(sheet().view.column_names[0], "A");
    // The refusals also leave a mark on the sheet itself, apart from the errors sent back to the
    // caller.
    EXPECT_TRUE(sheet().edit.view_only_notice);
}

// A data set's records in memory take new rows as any sheet does: the
// records below move down, one step per row.
TEST_F(AssistantEditTools, InsertRowsMoveADataSetsRecordsDown) {
    load_rows(active_sheet(), {"a", "b"}, {{"1", "x"}, {"2", "y"}});
    const size_t steps = undo_steps();
    // Row 1 holds the names, so row 2 is the first record and the three blanks come between "1"
    // and "2".
    EXPECT_EQ(ok("edit_insert_rows", R"({"after_row":2,"count":3})"), R"({"inserted":3,"after_row":2})");
    EXPECT_EQ(undo_steps(), steps + 3);
    // The range has five rows but the answer six lines, because a CSV answer starts with the
    // column names: then one record, three blank rows and the second record.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A2:B6","format":"csv"})"), "a,b\n1,x\n,\n,\n,\n2,y\n");
    for (int i = 0; i < 3; ++i) undo();
    EXPECT_EQ(undo_steps(), steps);
    // With the three steps taken back, the second record is in row 3 again.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A2:B3","format":"csv"})"), "a,b\n1,x\n2,y\n");
    // Its columns go into the display order.
    EXPECT_EQ(ok("edit_insert_col", R"({"after_col":"A"})"), R"({"inserted_after":"A"})");
    EXPECT_EQ(undo_steps(), steps + 1);
}

// ---- sort, clear, rename, widths

TEST_F(AssistantEditTools, SortClearAndRename) {
    load_rows(active_sheet(), {"A", "B"}, {{"1", "c"}, {"2", "a"}, {"3", "b"}});
    // The column is found by "b" although its name is "B". The words in B then read a, b, c, which
    // brings the numbers in A to 2, 3, 1: whole rows move, not just the sorted column.
    EXPECT_EQ(direct(mcp::BridgeRequest::TransformSort{"b", true, std::nullopt}).text, R"({"sorted_by":"b","ascending":true})");
    EXPECT_EQ(ok("data_read_range", R"({"range":"A2:A4","format":"csv"})"), "A\n2\n3\n1\n");
    undo();
    EXPECT_EQ(ok("data_read_range", R"({"range":"A2:A4","format":"csv"})"), "A\n1\n2\n3\n");
    // "1st" is neither a column's name nor made of letters alone, so it can't be found in either
    // way.
    ToolAnswer unknown = direct(mcp::BridgeRequest::TransformSort{"1st", false, std::nullopt});
    EXPECT_TRUE(unknown.error);
    EXPECT_EQ(unknown.text, "Column '1st' not found");

    EXPECT_EQ(ok("edit_rename_column", R"({"column":"a","new_name":"Id"})"), R"({"renamed":"a","new_name":"Id"})");
    EXPECT_EQ(sheet().view.column_names[0], "Id");
    // AB is a well-formed column reference, but the sheet has two columns and none of that name.
    EXPECT_EQ(err("edit_rename_column", R"({"column":"AB","new_name":"x"})"), "Column 'AB' not found");

    EXPECT_EQ(err("edit_clear_range", R"({"range":"1A"})"), "Invalid range: '1A'");
    EXPECT_EQ(ok("edit_clear_range", R"({"range":"B2:B3"})"), R"({"cleared":"B2:B3"})");
    // The first B is the CSV's own header line, the second is row 1 of the sheet, which holds the
    // name. In a one-column answer an empty cell is written as two quotes, so it can be told from
    // a blank line; with two columns, as in the test before, a comma is enough.
    EXPECT_EQ(ok("data_read_range", R"({"range":"B1:B3","format":"csv"})"), "B\nB\n\"\"\n\"\"\n");
    undo();
    EXPECT_EQ(ok("data_read_range", R"({"range":"B2:B3","format":"csv"})"), "B\nc\na\n");
}

TEST_F(AssistantEditTools, ClearAllOnAnEmptySheet) {
    // "ALL" clears the whole sheet, and the lower-case form used in a later test does the same.
    // With nothing typed the range is still one row high and as wide as the sheet, so the
    // selection ends at index 25, which is Z1.
    EXPECT_EQ(ok("edit_clear_range", R"({"range":"ALL"})"), R"({"cleared":"ALL"})");
    EXPECT_EQ(sheet().view.selection_anchor, (datatable::Cell{0, 0}));
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{0, 25}));
}

TEST_F(AssistantEditTools, ColumnWidths) {
    load_rows(active_sheet(), {"a", "b", "c", "d", "e"}, {{"1", "2", "3", "4", "5"}});
    // Column E, the last of the five, is watched because the C:Z call below is cut there.
    const float before = sheet().view.col_widths.at(4);
    const auto cursor = sheet().view.cursor;
    // Widths are held between 20 and 800: 5 becomes 20 and, in the next call, 1000 becomes 800.
    // The reply gives the width that was set, not the one asked for.
    EXPECT_EQ(ok("edit_set_col_widths", R"({"cols":"A","width":5})"), R"({"cols":1,"widths":[20.0]})");
    EXPECT_EQ(ok("edit_set_col_widths", R"({"cols":"B","width":1000})"), R"({"cols":1,"widths":[800.0]})");
    // A range that begins inside the sheet is cut to its last column: of C:Z only C, D and E are
    // set. One that begins outside, like F in the next call, is an error.
    EXPECT_EQ(ok("edit_set_col_widths", R"({"cols":"C:Z","width":64})"), R"({"cols":3,"widths":[64.0,64.0,64.0]})");
    EXPECT_EQ(err("edit_set_col_widths", R"({"cols":"F","width":64})"), "Column out of range: sheet has 5 column(s)");
    EXPECT_EQ(sheet().view.col_widths.at(4), 64.0f);
    // The refused call for F recorded nothing, so this undo reaches the C:Z call before it.
    undo();
    EXPECT_EQ(sheet().view.col_widths.at(4), before);
    // A pixel width leaves the selection where it was.
    EXPECT_EQ(sheet().view.cursor, cursor);
}

// ---- merges

TEST_F(AssistantEditTools, MergeRefusalForceAndGrowth) {
    type(active_sheet(), {{"A1", "title"}, {"B2", "x"}});
    // A merge keeps the text of its first cell only. The "x" in B2 would be lost, so without force
    // the tool refuses.
    EXPECT_EQ(err("edit_merge_cells", R"({"range":"A1:B2"})"),
              "Merge would discard contents of non-origin cells. Clear them first, or pass force:true to discard.");
    // The refusal is the whole answer: no question about the merge is left open in the sheet, and
    // no merge was made.
    EXPECT_FALSE(sheet().format.pending_merge);
    EXPECT_FALSE(sheet().format.merges->merge_at(0, 0));
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"A1:B2","force":true})"),
              R"({"merged":"A1:B2","note":"non-origin cell contents were discarded"})");
    EXPECT_TRUE(sheet().format.merges->merge_at(0, 0));
    EXPECT_EQ(text(1, 1), "");
    // One undo takes back the merge and brings back the "x" it discarded, so both belong to the
    // same step.
    undo();
    EXPECT_FALSE(sheet().format.merges->merge_at(0, 0));
    EXPECT_EQ(text(1, 1), "x");

    // Horizontal over one column: nothing to merge, still success.
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"A1:A5","mode":"horizontal"})"), R"({"merged":"A1:A5"})");
    EXPECT_FALSE(sheet().format.merges->merge_at(0, 0));

    // C1:C2 merged: A1:B2 does not touch it; A1:C1 grows over it.
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"C1:C2"})"), R"({"merged":"C1:C2"})");
    // Naming one cell of a merge is enough: C1 takes apart the whole of C1:C2.
    EXPECT_EQ(ok("edit_unmerge_cells", R"({"range":"C1"})"), R"({"unmerged":"C1"})");
    EXPECT_FALSE(sheet().format.merges->merge_at(0, 2));
    undo();
    EXPECT_TRUE(sheet().format.merges->merge_at(0, 2));
    // Empties B2 first. The next merge asks for A1:C1 but grows to A1:C2 over the merge in column
    // C, and that block includes B2. Its "x" would make the merge a discarding one, refused
    // without force.
    active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(t, 1, 1, ""); });
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"A1:C1"})"), R"({"merged":"A1:C1"})");
    auto grown = sheet().format.merges->merge_at(0, 0);
    ASSERT_TRUE(grown);
    // The row asked for was one high; the second row comes from C1:C2. The reply still names
    // A1:C1.
    EXPECT_EQ(grown->row_span, 2u);
    EXPECT_EQ(grown->col_span, 3u);
}

TEST_F(AssistantEditTools, MergeOverASpillIsRefused) {
    // SEQUENCE(3) in A1 fills A1 to A3. The range A2:B3 takes two of those cells but not the one
    // with the formula, so it would cut the spill in two.
    type(active_sheet(), {{"A1", "=SEQUENCE(3)"}});
    EXPECT_EQ(err("edit_merge_cells", R"({"range":"A2:B3"})"),
              "Merge refused: range partially overlaps an existing merge or a formula spill range.");
}

// ---- formats

TEST_F(AssistantEditTools, FormatRangeAsOneStepPerChange) {
    type(active_sheet(), {{"A1", "1"}, {"A2", "2"}});
    const size_t steps = undo_steps();
    // Three properties are given. A null fill is not the same as no fill: it asks for the fill to
    // be removed and is a change of its own, so the call records three steps.
    EXPECT_EQ(ok("edit_format_range", R"({"range":"A1:B2","bold":true,"fill_color":null,"border":"outer"})"),
              R"({"formatted":"A1:B2"})");
    EXPECT_EQ(undo_steps(), steps + 3);
    // The tool selects the range it formatted, from A1 to B2.
    EXPECT_EQ(sheet().view.selection_anchor, (datatable::Cell{0, 0}));
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{1, 1}));
    const sheetcore::Style style = sheet().cell_style(0, 0);
    // A cell's style holds only the number of a font; the font itself is looked up in the sheet's
    // style sheet. Number 0, checked after the undo, is the font of a cell that has no format of
    // its own.
    EXPECT_TRUE(sheet().format.style_sheet->font(style.font)->bold);
    EXPECT_NE(style.border, 0);
    undo(3);
    EXPECT_EQ(sheet().cell_style(0, 0).font, 0);
    EXPECT_EQ(sheet().cell_style(0, 0).border, 0);

    // The last two of the eight digits are the opacity: hexadecimal 80 is 128, stored as 128 /
    // 255, about 0.5.
    EXPECT_EQ(ok("edit_format_range", R"({"range":"B2","fill_color":"#FF000080"})"), R"({"formatted":"B2"})");
    const sheetcore::FillEntry* fill = sheet().format.style_sheet->fill(sheet().cell_style(1, 1).fill);
    ASSERT_TRUE(fill && fill->color);
    EXPECT_EQ(fill->color->a, 128.0f / 255.0f);
    // A single letter is not taken as a range; a whole column has to be written with both ends, as
    // E:E is in the next test.
    EXPECT_EQ(err("edit_format_range", R"({"range":"B"})"), "Invalid range: 'B'");
}

// A range with both ends named is formatted and merged whole, past the
// rows in use, as a range the user selects there would be; whole columns
// stop at the rows in use.
TEST_F(AssistantEditTools, FormatAndMergeReachTheRangeTheyName) {
    type_column(4);
    // Returns a default font where the style sheet gives none, so a cell without a format reads as
    // neither bold nor italic instead of ending the test on a null pointer.
    auto font_at = [&](uint64_t r, uint64_t c) {
        const sheetcore::Font* f = sheet().format.style_sheet->font(sheet().cell_style(r, c).font);
        return f ? *f : sheetcore::Font{};
    };
    EXPECT_EQ(ok("edit_format_range", R"({"range":"C1:C10","bold":true})"), R"({"formatted":"C1:C10"})");
    // Indices 0 and 3 lie in the typed rows, 4 and 9 below them. Index 10, just past C10, must
    // stay plain.
    for (uint64_t r : {0u, 3u, 4u, 9u})
        EXPECT_TRUE(font_at(r, 2).bold) << "row " << r + 1;
    EXPECT_EQ(sheet().cell_style(10, 2).font, 0);
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{9, 2}));
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"D1:D6","mode":"vertical"})"), R"({"merged":"D1:D6"})");
    auto merged = sheet().format.merges->merge_at(0, 3);
    ASSERT_TRUE(merged);
    // A vertical merge over one column is one block, D1 to D6, so its last row has index 5, two
    // rows past the typed numbers.
    EXPECT_EQ(merged->last_row(), 5u);
    EXPECT_EQ(merged->last_col(), 3u);
    EXPECT_EQ(ok("edit_merge_cells", R"({"range":"F3:G7"})"), R"({"merged":"F3:G7"})");
    merged = sheet().format.merges->merge_at(2, 5);
    ASSERT_TRUE(merged);
    EXPECT_EQ(std::pair(merged->last_row(), merged->last_col()), (std::pair<size_t, size_t>(6, 6)));
    EXPECT_EQ(ok("edit_format_range", R"({"range":"E:E","italic":true})"), R"({"formatted":"E:E"})");
    // Formats down to row 10 and a merge down to row 7 have not made the rows in use any longer:
    // E:E still ends at row 4, where the numbers end, and index 4 stays plain.
    EXPECT_TRUE(font_at(3, 4).italic);
    EXPECT_EQ(sheet().cell_style(4, 4).font, 0);
}

// A column typed past a sheet's 26 columns is listed by the grid: its
// width is set and it is deleted as the others are, each deletion undone.
TEST_F(AssistantEditTools, AColumnPastTheSheetsOwnIsWidenedAndDeleted) {
    type(active_sheet(), {{"A1", "keep"}, {"AC1", "far"}});
    // AC is the 29th column, three past Z. Typing there brings AA and AB into view as well, and
    // the calls below count on those 29.
    ASSERT_EQ(sheet().view.visible_cols.size(), 29u);
    EXPECT_EQ(ok("edit_set_col_widths", R"({"cols":"AC","width":120})"), R"({"cols":1,"widths":[120.0]})");
    // AB:AF is cut after AC, so two widths are set. AD, the 30th, begins outside and is refused.
    EXPECT_EQ(ok("edit_set_col_widths", R"({"cols":"AB:AF","width":30})"), R"({"cols":2,"widths":[30.0,30.0]})");
    EXPECT_EQ(err("edit_set_col_widths", R"({"cols":"AD","width":30})"), "Column out of range: sheet has 29 column(s)");
    const size_t steps = undo_steps();
    EXPECT_EQ(ok("edit_delete_cols", R"({"col_start":"AB","col_end":"AC"})"), R"({"deleted_cols":"AB:AC"})");
    EXPECT_EQ(undo_steps(), steps + 2);
    // Reading a cell of a column that is gone gives an empty cell, not an error.
    EXPECT_EQ(ok("data_get_cell", R"({"cell":"AC1"})"), R"({"raw":"","evaluated":""})");
    EXPECT_EQ(text(0, 0), "keep");
    undo(2);
    EXPECT_EQ(text(0, 28), "far");
    // Formatted and cleared with the sheet's own columns.
    EXPECT_EQ(ok("edit_format_range", R"({"range":"AA1:AC1","italic":true})"), R"({"formatted":"AA1:AC1"})");
    // AC1 has index 28. Its italic font shows that formatting goes past Z as well.
    const sheetcore::Font* font = sheet().format.style_sheet->font(sheet().cell_style(0, 28).font);
    EXPECT_TRUE(font && font->italic);
    // "all" has to reach the columns past Z too, or "far" would stay behind.
    EXPECT_EQ(ok("edit_clear_range", R"({"range":"all"})"), R"({"cleared":"all"})");
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(text(0, 28), "");
    undo();
    EXPECT_EQ(text(0, 28), "far");
}

// Font sizes are those the format bar takes, 1 to 400 points; any other
// size is refused whole, with nothing changed.
TEST_F(AssistantEditTools, FormatRefusesAFontSizeTheFormatBarRefuses) {
    type_column(2);
    const size_t steps = undo_steps();
    // The sizes are texts placed straight into the JSON, so each arrives as written. 0.5 and 400.5
    // lie just outside the limits, and 1e300 is a valid JSON number far larger than a float can
    // hold.
    for (const char* size : {"0", "-3", "0.5", "400.5", "1e300"}) {
        // Bold is asked for in the same call to show that the size is checked first: a refused
        // size must not leave the text bold.
        EXPECT_EQ(err("edit_format_range", std::string(R"({"range":"A1:A2","bold":true,"font_size":)") + size + "}"),
                  "edit_format_range: font_size must be from 1 to 400 points")
            << size;
        EXPECT_EQ(undo_steps(), steps) << size;
        EXPECT_EQ(sheet().cell_style(0, 0).font, 0) << size;
    }
    // Both limits are allowed themselves, and a half point is kept and not rounded.
    for (const auto& [size, points] : {std::pair{"1", 1.0f}, {"400", 400.0f}, {"10.5", 10.5f}}) {
        EXPECT_EQ(ok("edit_format_range", std::string(R"({"range":"A1","font_size":)") + size + "}"),
                  R"({"formatted":"A1"})");
        const sheetcore::Font* font = sheet().format.style_sheet->font(sheet().cell_style(0, 0).font);
        ASSERT_TRUE(font) << size;
        EXPECT_EQ(font->size, points) << size;
    }
}

// A format change the full style sheet cannot take is the tool's error;
// the window shows the refusal once as well.
TEST_F(AssistantEditTools, FormatPastAFullStyleSheetIsAToolError) {
    type(active_sheet(), {{"A1", "1"}});
    auto full = std::make_shared<sheetcore::StyleSheet>();
    // Fills the style sheet to its last entry with styles that all differ, since an equal one
    // would be no new entry. Each i gives another pair of align and number_format: 0 gives 0 and
    // 1, 199 gives 199 and 1, 200 gives 0 and 2, 65534 gives 134 and 328. Staying below 200 keeps
    // align within eight bits.
    for (int i = 0; i < 65535; ++i) {
        sheetcore::Style st;
        st.align = static_cast<uint8_t>(i % 200);
        st.number_format = static_cast<uint16_t>(i / 200 + 1);
        ASSERT_TRUE(full->intern(st));
    }
    // Put in place only after A1 is typed, so the format call is the first to ask for a new style.
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.format.style_sheet = full; });
    // Drops earlier notices, so the list compared at the end holds only what the format call
    // caused.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    const size_t steps = undo_steps();
    EXPECT_EQ(err("edit_format_range", R"({"range":"A1:B2","bold":true})"),
              "edit_format_range: StyleSheet::intern: the style sheet already holds 65535 distinct entries");
    // The notice is read after the queued work has run, so one that comes late, or comes twice, is
    // counted too.
    dispatcher->run_until_parked();
    EXPECT_EQ(undo_steps(), steps);
    std::vector<std::string> shown;
    for (const Notification& n : state().notices.notifications) shown.push_back(n.message);
    // One notice, though the range has four cells. The window and the tool word the same refusal
    // differently.
    EXPECT_EQ(shown, (std::vector<std::string>{"Format: the style sheet already holds 65535 distinct entries"}));
}

// Clear and format keep the user's other selected ranges; merge, unmerge
// and auto-fit drop them; each moves the selection to its range.
TEST_F(AssistantEditTools, SelectionsAfterTheTools) {
    type(active_sheet(), {{"A1", "1"}, {"B3", "2"}});
    // F6:G7 stands for ranges the user selected before; it lies apart from the cells the tools are
    // given, so it can only go if a tool drops it.
    auto add_extra = [&] {
        active_sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            t.view.extra_ranges = {formula::CellRange{5, 5, 6, 6}};
        });
    };
    add_extra();
    ok("edit_format_range", R"({"range":"A1:B3","italic":true})");
    EXPECT_EQ(sheet().view.extra_ranges.size(), 1u);
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{2, 1}));
    ok("edit_clear_range", R"({"range":"B3"})");
    EXPECT_EQ(sheet().view.extra_ranges.size(), 1u);
    EXPECT_EQ(sheet().view.selection_anchor, (datatable::Cell{2, 1}));
    // There is no merge in A1:B2 to take apart, yet the call still moves the selection and drops
    // the other ranges.
    ok("edit_unmerge_cells", R"({"range":"A1:B2"})");
    EXPECT_TRUE(sheet().view.extra_ranges.empty());
    EXPECT_EQ(sheet().view.cursor, (datatable::Cell{1, 1}));
    // The unmerge dropped the extra range, so it is set again to show that the merge drops it as
    // well.
    add_extra();
    ok("edit_merge_cells", R"({"range":"A1:B2"})");
    EXPECT_TRUE(sheet().view.extra_ranges.empty());
    EXPECT_TRUE(sheet().format.merges->merge_at(0, 0));
}

// The user has Ctrl-selected D1:D3 beside the cursor; the assistant's clear
// and format of A1:A2 reach A1:A2 alone: D1:D3 keep their numbers and their
// plain font, and stay selected.
TEST_F(AssistantEditTools, ClearAndFormatLeaveTheUsersOtherRangesAlone) {
    type(active_sheet(), {{"A1", "1"}, {"A2", "2"}, {"D1", "10"}, {"D2", "20"}, {"D3", "=D1+D2"}});
    // The four numbers are first row, first column, last row and last column, from 0: rows 0 to 2
    // of column 3 are D1:D3.
    const formula::CellRange users{0, 3, 2, 3};
    // Puts the cursor on E5, outside both the tool's range and D1:D3, so neither is covered by the
    // cursor's own selection.
    auto select_d = [&] {
        active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.cursor = datatable::Cell{4, 4};
            t.view.selection_anchor = datatable::Cell{4, 4};
            t.view.extra_ranges = {users};
        });
    };
    auto is_bold = [&](uint64_t row, uint64_t col) {
        const auto* font = sheet().format.style_sheet->font(sheet().cell_style(row, col).font);
        return font && font->bold;
    };
    select_d();
    const size_t steps = undo_steps();
    EXPECT_EQ(ok("edit_clear_range", R"({"range":"A1:A2"})"), R"({"cleared":"A1:A2"})");
    // Reads values and not formulas, so D3 shows 30, the sum of D1 and D2. Had the clear reached
    // either of them, the sum would be different too.
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:D3","format":"json","values":true})"),
              R"([["","","","10"],["","","","20"],["","","","30"]])");
    EXPECT_EQ(undo_steps(), steps + 1);
    EXPECT_EQ(sheet().view.extra_ranges, (std::vector<formula::CellRange>{users}));

    // The clear moved the cursor to its own range, so the user's selection is set up again before
    // the format.
    select_d();
    EXPECT_EQ(ok("edit_format_range", R"({"range":"A1:A2","bold":true})"), R"({"formatted":"A1:A2"})");
    EXPECT_TRUE(is_bold(0, 0));
    EXPECT_TRUE(is_bold(1, 0));
    for (uint64_t r = 0; r < 3; ++r) EXPECT_FALSE(is_bold(r, 3)) << "D" << r + 1;
    EXPECT_EQ(sheet().view.extra_ranges, (std::vector<formula::CellRange>{users}));

    // One undo takes the clear back, numbers as they were.
    undo(2);
    // The first of the two undos took back the bold, the second the clear.
    EXPECT_FALSE(is_bold(0, 0));
    EXPECT_EQ(ok("data_read_range", R"({"range":"A1:A2","format":"csv"})"), "A\n1\n2\n");
}

// ---- validation

TEST(ValidationRuleArguments, Table) {
    // Items that are not text are left out: 1 and true vanish, and a list of numbers alone counts
    // as empty, as does one of blanks. A blank item beside a real one is kept, hence the leading
    // comma in ",A". Items are looked at for lists only: "a,b" is refused there but ignored for a
    // whole-number rule.
    struct Case {
        const char* arguments;
        std::string failure;  // empty: a rule
        // Left out for the failing cases, where there is no rule to compare it with.
        std::optional<std::string> formula1 = std::nullopt;
    } cases[] = {
        {R"({"kind":"List"})", "Invalid kind 'List'. Expected one of: list, whole, decimal, date, time, textLength"},
        {R"({})", "Invalid kind ''. Expected one of: list, whole, decimal, date, time, textLength"},
        {R"({"kind":"list","items":[1,"Yes",true,"No"]})", "", "\"Yes,No\""},
        {R"({"kind":"list","items":["a,b"]})",
         "List item 'a,b' contains a comma or quote, which literal lists can't represent. Write the items to cells "
         "and pass a range in formula1 instead."},
        {R"({"kind":"list","items":[]})", "List rules need `items` or a `formula1` range reference."},
        {R"({"kind":"list","items":[""]})", "List rules need `items` or a `formula1` range reference."},
        {R"({"kind":"list","items":[" ","",7]})", "List rules need `items` or a `formula1` range reference."},
        {R"({"kind":"list","items":["","A"]})", "", "\",A\""},
        {R"({"kind":"list","items":[1,2],"formula1":"  "})", "List rules need `items` or a `formula1` range reference."},
        {R"({"kind":"list","formula1":"$D$1:$D$5"})", "", "$D$1:$D$5"},
        {R"({"kind":"whole","items":["a,b"],"formula1":"10"})", "", "10"},
    };
    for (const Case& c : cases) {
        auto args = json::parse(c.arguments);
        ASSERT_TRUE(args.ok());
        auto rule = validation_rule_from_args(*args, formula::CellRange{0, 0, 0, 0});
        // A case with a failure text must be refused with exactly that text; the others must give
        // a rule, whose formula1 is compared with its quotes as part of it.
        if (!c.failure.empty()) {
            ASSERT_FALSE(rule.ok()) << c.arguments;
            EXPECT_EQ(rule.message(), c.failure);
        } else {
            ASSERT_TRUE(rule.ok()) << c.arguments << ": " << rule.message();
            EXPECT_EQ(rule->formula1, c.formula1) << c.arguments;
        }
    }
    auto styles = [](const char* text) {
        auto args = json::parse(text);
        return *validation_rule_from_args(*args, formula::CellRange{});
    };
    // "stop" is kept as no style at all, and so is any word that isn't known exactly as written,
    // such as "Warning" with a capital. When rules are listed, no style reads as "stop" again.
    EXPECT_EQ(styles(R"({"kind":"whole","error_style":"stop"})").error_style, std::nullopt);
    EXPECT_EQ(styles(R"({"kind":"whole","error_style":"Warning"})").error_style, std::nullopt);
    EXPECT_EQ(styles(R"({"kind":"whole","error_style":"warning"})").error_style, "warning");
    EXPECT_EQ(styles(R"({"kind":"whole","error_style":"information"})").error_style, "information");
    // The text "false" is not the JSON value false, so blanks stay allowed, as they are without
    // the argument.
    EXPECT_TRUE(styles(R"({"kind":"whole","allow_blank":"false"})").allow_blank);
    EXPECT_FALSE(styles(R"({"kind":"whole","allow_blank":false,"hide_dropdown":true})").allow_blank);
    EXPECT_TRUE(styles(R"({"kind":"whole","hide_dropdown":true})").hide_dropdown);
    // The operator is passed on as written, without a check against the known ones.
    EXPECT_EQ(styles(R"({"kind":"date","operator":"nonsense","formula2":"x"})").operator_, "nonsense");
    // Takes first row, first column, last row and last column from 0, both ends included: 99
    // becomes row 100. A single cell is written without a colon, and column 27 is AB.
    EXPECT_EQ(range_a1_text(0, 0, 99, 0), "A1:A100");
    EXPECT_EQ(range_a1_text(4, 27, 4, 27), "AB5");
}

TEST_F(AssistantEditTools, SetClearAndListValidations) {
    type_column(40);
    EXPECT_EQ(ok("data_list_validations"), R"({"rules":[]})");
    // Column B is empty, but the rows in use are the sheet's and not the column's: 40 numbers in A
    // make B:B end at B40.
    EXPECT_EQ(ok("edit_set_validation", R"({"range":"B:B","kind":"whole","operator":"greaterThan","formula1":"0"})"),
              R"({"id":1,"range":"B1:B40","kind":"whole"})");
    undo();
    EXPECT_EQ(ok("data_list_validations"), R"({"rules":[]})");

    // Gets number 1 again, because the undo took the first rule away and its number with it.
    EXPECT_EQ(ok("edit_set_validation", R"({"range":"A5:C5","kind":"list","items":["a","b"]})"),
              R"({"id":1,"range":"A5:C5","kind":"list"})");
    // Overlaps the rule on A5:C5 in one cell, A5. That is enough to replace the older rule whole,
    // so the list below shows only number 2, with nothing left on B5 and C5.
    EXPECT_EQ(ok("edit_set_validation", R"({"range":"A1:A10","kind":"decimal","error_style":"warning"})"),
              R"({"id":2,"range":"A1:A10","kind":"decimal"})");
    EXPECT_EQ(ok("data_list_validations"),
              R"({"rules":[{"id":2,"range":"A1:A10","kind":"decimal","operator":null,"formula1":null,"formula2":null,)"
              R"("allow_blank":true,"hide_dropdown":false,"error_style":"warning","list_items":null}]})");
    EXPECT_EQ(err("edit_set_validation", R"({"range":"A1","kind":"List"})"),
              "Invalid kind 'List'. Expected one of: list, whole, decimal, date, time, textLength");
    EXPECT_EQ(err("edit_set_validation", R"({"range":"A1:","kind":"list"})"), "Invalid range: 'A1:'");
    // Takes back the second rule, which brings the list rule on A5:C5 back. The two refused calls
    // in between recorded no step, or the undo would have met those.
    undo();
    const std::string listed = ok("data_list_validations");
    // A literal list is stored as one quoted formula, and its quotes are escaped in the JSON. The
    // reply also gives the items taken apart again in list_items.
    EXPECT_NE(listed.find(R"("formula1":"\"a,b\"")"), std::string::npos) << listed;
    EXPECT_NE(listed.find(R"("error_style":"stop","list_items":["a","b"])"), std::string::npos) << listed;

    const size_t steps = undo_steps();
    // Nothing is removed, so no step is recorded either; an empty step would make the user's next
    // undo seem to do nothing.
    EXPECT_EQ(ok("edit_clear_validation", R"({"range":"F1:F3"})"), R"({"removed_rules":0})");
    EXPECT_EQ(undo_steps(), steps);
    // C:C meets the rule on A5:C5 only in C5, yet the whole rule goes.
    EXPECT_EQ(ok("edit_clear_validation", R"({"range":"C:C"})"), R"({"removed_rules":1})");
    EXPECT_EQ(ok("data_list_validations"), R"({"rules":[]})");
    undo();
    EXPECT_NE(ok("data_list_validations"), R"({"rules":[]})");
}

// ---- profiles

TEST_F(AssistantEditTools, SchemaAndProfiles) {
    EXPECT_EQ(ok("data_schema"), R"({"n_rows":0,"n_cols":26,"n_cols_reported":26,"truncated":false,"columns":[)" +
                                     [] {
                                         std::string cols;
                                         // Writes out the 26 entries, A to Z, that an untouched
                                         // sheet must report: each column is there, of type
                                         // "empty", with no samples.
                                         for (int c = 0; c < 26; ++c)
                                             cols += std::string(c ? "," : "") + R"({"name":")" +
                                                     std::string(1, static_cast<char>('A' + c)) +
                                                     R"(","type":"empty","n_total":0,"n_null":0,"n_distinct":0,"samples":[]})";
                                         return cols;
                                     }() + "]}");
    // The records have two cells and the sheet three columns, so column c has a name but no
    // values.
    load_rows(active_sheet(), {"Price", "b", "c"}, {{"1.5", "x"}, {"2.5", "y"}, {"2.5", "y"}});
    const std::string p = ok("data_profile_column", R"({"column":"price"})");
    // The first 52 characters end right after the key n_null. Up to there the test checks that
    // "price" finds "Price", that its type is float and that the name isn't counted among the
    // three values.
    EXPECT_EQ(p.substr(0, 52), R"({"name":"Price","dtype":"float","n_total":3,"n_null")") << p;
    EXPECT_NE(p.find(R"("sparkline":")"), std::string::npos) << p;
    // A sparkline is drawn for numbers; the column of words has none.
    EXPECT_EQ(ok("data_profile_column", R"({"column":"B"})").find("sparkline"), std::string::npos);
    EXPECT_EQ(ok("data_profile_column", R"({"column":"C"})").substr(0, 12), R"({"name":"c",)");
    EXPECT_EQ(err("data_profile_column", R"({"column":"AB"})"), "Column 'AB' not found");
    // One unknown column fails the whole call, even though "b" before it exists.
    EXPECT_EQ(err("data_quick_info", R"({"columns":["b","nope!"]})"), "Column 'nope!' not found");
    // Column letters are ASCII letters: a reference whose upper case only
    // becomes letters ("ß" is "SS") names no column.
    EXPECT_EQ(err("data_quick_info", R"({"columns":["ß"]})"), "Column '\u00df' not found");
    EXPECT_EQ(err("data_profile_sheet", R"({"sheet":"nope"})"), "Sheet 'nope' not found");

    const std::string sheet_profile = ok("data_profile_sheet", R"({"top_k":0})");
    auto doc = json::parse(sheet_profile);
    ASSERT_TRUE(doc.ok()) << sheet_profile;
    EXPECT_EQ(doc->find("n_rows")->as_u64(), 3u);
    // Column b has two different values, but top_k 0 gives a list of one: zero is raised to one,
    // not taken as "none" or "no limit".
    EXPECT_EQ(doc->find("columns")->as_array().at(1).find("top")->as_array().size(), 1u);
}

TEST_F(AssistantEditTools, NumericColumnSparklineAndQuickInfoWidth) {
    std::vector<std::string> header;
    for (int c = 0; c < 30; ++c) header.push_back("c" + std::to_string(c));
    std::vector<datatable::TextRow> rows;
    for (int r = 0; r < 10; ++r) {
        datatable::TextRow row;
        // Each cell is row times column, so column c1 holds 0 to 9 and its sparkline has something
        // to show.
        for (int c = 0; c < 30; ++c) row.push_back(std::to_string(r * c));
        rows.push_back(std::move(row));
    }
    // Data rows only, so column c1 holds numbers alone below its header.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet("Wide", header, rows, cx); });
    const std::string col = ok("data_profile_column", R"({"column":"c1","sheet":"Wide"})");
    const size_t at = col.find(R"("sparkline":")");
    ASSERT_NE(at, std::string::npos) << col;
    const std::string report = ok("data_quick_info", R"({"sheet":"Wide"})");
    // With no columns named, the report doesn't cover all 30: c11, the twelfth, is in and c12 is
    // not.
    EXPECT_NE(report.find("c11"), std::string::npos) << report;
    EXPECT_EQ(report.find("c12"), std::string::npos) << report;
}

TEST_F(AssistantEditTools, DataViewIsProfiledWhole) {
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(acp_edit_tools_test_numbered_view(1'000'000)); });
    dispatcher->run_until_parked();
    // The grid holds the header row and 1,000,000 data rows; only a window
    // of them is loaded.
    ASSERT_LT(sheet().data.dataset->rows.size(), 100'000u);
    const std::string schema = ok("data_schema");
    // The count is of data rows: 1000000, while the grid's own total is one more for the header.
    EXPECT_EQ(schema.substr(0, 32), R"({"n_rows":1000000,"n_cols":2,"n_)") << schema.substr(0, 200);
    const std::string col = ok("data_profile_column", R"({"column":"j"})");
    EXPECT_NE(col.find(R"("n_total":1000000)"), std::string::npos) << col.substr(0, 200);
    // j is twice i, so its largest value is 2000000, found in the last row. Together with the full
    // count this shows that the profile is made from the whole view and not from the rows loaded
    // in the grid.
    EXPECT_NE(col.find(R"("max":2000000.0)"), std::string::npos) << col.substr(0, 600);
    const std::string report = ok("data_quick_info", R"({"columns":["J"]})");
    EXPECT_NE(report.find("1000000 rows"), std::string::npos) << report;
}

// The quick info of a Data View ranks its columns in DuckDB (two from their
// few distinct values, one by a window over every row): its correlation
// matrix reads as the matrix of the same rows held in memory.
TEST_F(AssistantEditTools, DataViewMatrixReadsAsTheSameRowsInMemory) {
    // Both sheets are built from the same three formulas, once in SQL and once in C++. Row 51, for
    // example, gives a = 1, b = 2 + 0 - 12 = -10 and c = 51 + 1 - 400 = -348. A change to one set
    // of formulas has to be made in the other too, or the matrices no longer match.
    constexpr int kRows = 800;
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(
                    session->connection(),
                    "CREATE VIEW data AS SELECT range % 50 AS a, (range % 50) * 2 + range % 3 - (range * 7) % 23 AS b, "
                    "range + range % 5 - 400 AS c FROM range(" + std::to_string(kRows) + ")")
                    .ok());
    const std::vector<std::string> names = {"a", "b", "c"};
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f, 80.0f};
    d.total_rows = kRows + 1;
    d.lazy_source = std::make_shared<datatable::LazySource>(
        "SELECT CAST(a AS VARCHAR) AS a, CAST(b AS VARCHAR) AS b, CAST(c AS VARCHAR) AS c FROM data", names,
        std::move(*session), kRows, false);
    d.data_view = true;
    std::vector<datatable::TextRow> rows;
    // The remainders are taken of numbers that are never negative, so C++ and SQL agree on them.
    for (int i = 0; i < kRows; ++i)
        rows.push_back({std::to_string(i % 50), std::to_string((i % 50) * 2 + i % 3 - (i * 7) % 23),
                        std::to_string(i + i % 5 - 400)});
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet("Held", names, rows, cx); });
    // The second sheet is made with names only, and its tab is then given the Data View.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet("View", names, {}, cx); });
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        // Finds the sheet again by its tab's name. The data set is moved out of d, so only one tab
        // may match: a second would get an emptied one.
        for (Tab& tab : a.workspace.panes[0].tabs)
            if (tab.name == "View")
                tab.sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                    t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(d)));
                });
    });
    dispatcher->run_until_parked();
    // Cuts the matrix out of the report, from its heading to the next. If no heading follows, the
    // length becomes so large that substr stops at the end of the text. A report without a matrix
    // gives an empty string.
    const auto matrix = [](const std::string& report) {
        const size_t from = report.find("## Correlation matrix");
        return from == std::string::npos ? std::string() : report.substr(from, report.find("\n## ", from + 1) - from);
    };
    const std::string view = matrix(ok("data_quick_info", R"({"sheet":"View"})"));
    const std::string held = matrix(ok("data_quick_info", R"({"sheet":"Held"})"));
    // Two reports without any matrix would compare equal, so an empty one has to stop the test
    // here.
    ASSERT_FALSE(view.empty());
    size_t dashes = 0;
    // A dash stands for a coefficient that isn't given. Three columns have three cells on the
    // diagonal, so a fourth dash would mean a pair that wasn't worked out.
    for (size_t at = view.find("\u2014"); at != std::string::npos; at = view.find("\u2014", at + 1)) ++dashes;
    EXPECT_EQ(dashes, names.size()) << "every coefficient but the diagonal given: " << view;
    EXPECT_EQ(view, held);
}

// A sheet of values under their names: the numbers' column starts below its
// header, the words' column (no number under its name) at row 1, and the
// group statistics still take each amount with the city of its own row.
TEST_F(AssistantEditTools, QuickInfoGroupsTakeEachValueWithItsOwnRow) {
    // City a has 1, 3 and 4, city b has 2 and 5. Taken one row off, amounts would change city and
    // the counts of 3 and 2 or the figures would no longer fit.
    load_rows(active_sheet(), {"amount", "city"}, {{"1", "a"}, {"3", "a"}, {"4", "a"}, {"2", "b"}, {"5", "b"}});
    const std::string report = ok("data_quick_info", R"({"columns":["A","B"]})");
    const size_t from = report.find("| group |");
    ASSERT_NE(from, std::string::npos) << report;
    // Quartiles are interpolated between neighbours. For 1, 3, 4 the first lies half way from 1 to
    // 3, at 2, and the third half way from 3 to 4, at 3.5. For 2 and 5 they lie a quarter and
    // three quarters of the way, at 2.75 and 4.25.
    EXPECT_EQ(report.substr(from, report.find("\n\n", from) - from),
              "| group | n | min | q25 | median | q75 | max |\n|---|---|---|---|---|---|---|\n"
              "| a | 3 | 1.000 | 2.000 | 3.000 | 3.500 | 4.000 |\n"
              "| b | 2 | 2.000 | 2.750 | 3.500 | 4.250 | 5.000 |")
        << report;
}

// A sheet opened from rows under their names: row 0 is the names' row for
// every column, words and dates as well as numbers, so quick info counts
// the same values as the column's profile does.
TEST_F(AssistantEditTools, QuickInfoOfNamedRowsNeverCountsTheNamesAsValues) {
    // The third amount is left empty to tell a null from a row that isn't counted: the column
    // still has three rows, one of them null.
    load_rows(active_sheet(), {"city", "when", "paid", "amount"},
              {{"Oslo", "2024-01-01", "true", "10"},
               {"Bergen", "2024-01-08", "false", "12"},
               {"Oslo", "2024-01-15", "true", ""}});
    const std::string report = ok("data_quick_info", R"({"columns":["A","B","C","D"]})");
    struct Case {
        const char* column;
        std::string heading;  // its heading and counts in the report
    };
    // If the names were counted, each column would show 4 rows, and city would have 3 distinct
    // values instead of 2.
    const Case cases[] = {
        {"city", "## city (string)\n\n- rows: 3 · null: 0 · distinct: 2\n- top:\n  - `Oslo` (2)\n  - `Bergen` (1)\n"},
        {"when", "## when (date)\n\n- rows: 3 · null: 0 · distinct: 3\n"},
        {"paid", "## paid (bool)\n\n- rows: 3 · null: 0 · distinct: 2\n"},
        {"amount", "## amount (int)\n\n- rows: 3 · null: 1 · distinct: 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_NE(report.find(c.heading), std::string::npos) << report;
        // Asks by name where the report was asked by letter; both must count three rows.
        const std::string profile = ok("data_profile_column", R"({"column":")" + std::string(c.column) + R"("})");
        EXPECT_NE(profile.find(R"("n_total":3,)"), std::string::npos) << profile;
    }
}

// A Data View whose rows cannot be read (a value its view cannot convert):
// the column's profile says its query failed instead of showing zero
// counts as if they had been counted.
TEST_F(AssistantEditTools, QuickInfoOfAnUnreadableDataViewSaysItsQueryFailed) {
    // DuckDB converts when the view is read and not when it is created, so setting up succeeds and
    // 'two' fails only once v is asked for.
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE TABLE src (v VARCHAR, w INTEGER); INSERT INTO src VALUES "
                                                "('1', 1), ('two', 2), ('3', 3); "
                                                "CREATE VIEW data AS SELECT CAST(v AS INTEGER) AS v, w FROM src")
                    .ok());
    const std::vector<std::string> names = {"v", "w"};
    datatable::Dataset d;
    d.name = "view";
    d.column_names = names;
    d.column_widths = {80.0f, 80.0f};
    d.total_rows = 4;
    // The grid's own query reads w alone, so the conversion of v doesn't get in the way of loading
    // the sheet; it comes up when v is profiled.
    d.lazy_source = std::make_shared<datatable::LazySource>("SELECT CAST(w AS VARCHAR) AS w FROM data", names,
                                                            std::move(*session), 3, false);
    d.data_view = true;
    active_sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(d)));
    });
    dispatcher->run_until_parked();
    const std::string report = ok("data_quick_info", R"({"columns":["v","w"]})");
    // Sections come in the order in which the columns were asked for, so the text from v to w is
    // the whole section of v.
    const size_t v = report.find("## v ("), w = report.find("## w (");
    ASSERT_NE(v, std::string::npos) << report;
    ASSERT_NE(w, std::string::npos) << report;
    // Only the start of the message is compared; what DuckDB writes after the kind of error is
    // left open.
    const std::string failed = "- \u26a0 Profile query failed: Query execution failed: Conversion Error";
    EXPECT_NE(report.substr(v, w - v).find(failed), std::string::npos) << report;
    // The readable column keeps its figures and no failure.
    EXPECT_EQ(report.substr(w).find("failed"), std::string::npos) << report;
    EXPECT_NE(report.substr(w).find("- min: 1.000 · max: 3.000 · mean: 2.000"), std::string::npos) << report;
}

// ---- the profile records

TEST(ProfileRecords, WrittenForms) {
    // The name holds a quote, a backslash and a line break, three characters that JSON must
    // escape.
    datatable::profile::ColumnProfile text;
    text.name = "q\"\\\n";
    text.dtype = datatable::profile::ColumnKind::String;
    text.samples = {"a \"b\""};
    text.n_total = 2;
    // The counts are written as they stand in the record and not worked out from the samples:
    // n_total is 2 with one sample. Summaries that were not set become null instead of being left
    // out.
    EXPECT_EQ(json::to_string(column_profile_json(text)),
              R"({"name":"q\"\\\n","dtype":"string","n_total":2,"n_null":0,"n_distinct":0,"samples":["a \"b\""],)"
              R"("top":[],"numeric":null,"temporal":null})");
    datatable::profile::ColumnProfile numbers;
    numbers.name = "n";
    numbers.dtype = datatable::profile::ColumnKind::Float;
    // JSON has no form for NaN or infinity, so the mean and the standard deviation are written as
    // null, while whole numbers in these fields keep a decimal, as in 1.0.
    numbers.numeric = datatable::profile::NumericSummary{1, 2, std::nan(""), INFINITY, 1, 1, 1, 1.5, 2, 2, 2};
    // The earliest date lies after the latest here, 31 days apart, to show that the writer passes
    // dates and a negative span on without putting them in order.
    numbers.temporal = datatable::profile::TemporalSummary{"2024-02-01", "2024-01-01", "monthly", -31};
    numbers.top = {{"1", 3}};
    EXPECT_EQ(json::to_string(column_profile_json(numbers)),
              R"({"name":"n","dtype":"float","n_total":0,"n_null":0,"n_distinct":0,"samples":[],)"
              R"("top":[{"value":"1","count":3}],"numeric":{"min":1.0,"max":2.0,"mean":null,"stddev":null,"q01":1.0,)"
              R"("q05":1.0,"q25":1.0,"q50":1.5,"q75":2.0,"q95":2.0,"q99":2.0},"temporal":{"min":"2024-02-01",)"
              R"("max":"2024-01-01","span_days":-31,"granularity":"monthly"}})");
    // An empty profile still writes each of its keys, with zeros and empty lists.
    datatable::profile::TableProfile empty;
    EXPECT_EQ(json::to_string(table_profile_json(empty)),
              R"({"n_rows":0,"n_cols":0,"n_cols_reported":0,"truncated":false,"columns":[],"dtype_counts":{}})");
    EXPECT_EQ(json::to_string(json::Value(column_schema_entries({}))), "[]");
    // The schema entry is a shorter form of the same profile: the kind is called "type" instead of
    // "dtype", and the top values and summaries are left out.
    EXPECT_EQ(json::to_string(json::Value(column_schema_entries({text}))),
              R"([{"name":"q\"\\\n","type":"string","n_total":2,"n_null":0,"n_distinct":0,"samples":["a \"b\""]}])");
}

}  // namespace
}  // namespace vantorix::testing
