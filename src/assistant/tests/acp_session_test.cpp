// An assistant's whole session through the window's running server: tools
// called one after another over the same workbook, each reading back what
// the ones before it did, and the window's own state checked beside them.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "platform/json/reader.h"
#include "sheetcore/text_space.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

class AssistantSession : public AssistantFixture {
protected:
    void SetUp() override { start_server(); }

    std::string ok(const std::string& tool, const std::string& arguments = "{}") {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        dispatcher->run_until_parked();
        return a.text;
    }
    std::string err(const std::string& tool, const std::string& arguments = "{}") {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        dispatcher->run_until_parked();
        return a.text;
    }
};

// While the user types into a cell, the rows and columns under the open
// editor stay in place: the editor keeps its spot, so a shift would commit
// the user's text over whichever cell moved there. Changes that leave the
// edited cell where it is go ahead.
TEST_F(AssistantSession, RowsAndColumnsDoNotMoveUnderAnOpenEdit) {
    const SheetHandle sheet = active_sheet();
    std::vector<std::pair<std::string, std::string>> typed;
    for (const char* col : {"A", "B", "C"})
        for (int row = 1; row <= 5; ++row) typed.emplace_back(col + std::to_string(row), col + std::to_string(row));
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        for (const auto& [a1, text] : typed) {
            auto cell = mcp::a1::parse_cell(a1);
            ASSERT_FALSE(datatable::enter_cell_text(t, cell->row, cell->col, text));
        }
        datatable::open_cell_editor(t, 2, 1, "mine");
    });
    dispatcher->run_until_parked();
    auto contents = [&] {
        std::string out;
        for (uint64_t r = 0; r < 6; ++r) {
            for (uint64_t c = 0; c < 4; ++c) out += sheet.read().cell_input_text(r, c) + ",";
            out += "\n";
        }
        return out;
    };
    const std::string before = contents();
    const std::string refused = " is being edited in the window; its edit must be committed or cancelled before cells move under it";
    const std::pair<const char*, const char*> moving[] = {
        {"edit_insert_rows", R"({"after_row":2})"}, {"edit_insert_rows", R"({"after_row":0})"},
        {"edit_delete_rows", R"({"row_start":3})"}, {"edit_delete_rows", R"({"row_start":1,"row_end":2})"},
        {"edit_insert_col", R"({"after_col":"A"})"}, {"edit_delete_cols", R"({"col_start":"B"})"},
        {"edit_delete_cols", R"({"col_start":"A","col_end":"A"})"}, {"transform_sort", R"({"column":"A","ascending":false})"},
    };
    for (const auto& [tool, args] : moving) {
        EXPECT_EQ(err(tool, args), std::string(tool) + ": cell B3" + refused) << args;
        EXPECT_EQ(contents(), before) << tool << " " << args;
    }
    // Below and right of the edited cell: each change made, then undone by
    // its opposite.
    const std::pair<const char*, const char*> staying[] = {
        {"edit_insert_rows", R"({"after_row":3})"}, {"edit_delete_rows", R"({"row_start":4})"},
        {"edit_insert_col", R"({"after_col":"B"})"}, {"edit_delete_cols", R"({"col_start":"C"})"},
    };
    for (const auto& [tool, args] : staying) ok(tool, args);
    EXPECT_EQ(contents(), before);
    // The user's Enter lands where the user typed.
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::commit_edit(t); });
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet.read().cell_input_text(2, 1), "mine");
    EXPECT_EQ(sheet.read().cell_input_text(3, 1), "B4");
    EXPECT_EQ(sheet.read().cell_input_text(2, 2), "C3");
    // With the edit over, the same change goes ahead.
    ok("edit_delete_rows", R"({"row_start":3})");
    EXPECT_EQ(sheet.read().cell_input_text(2, 1), "B4");
}

// A plot made from column names holds their ranges, written back as TOML
// literal strings ('B:B'); they follow the columns and sheets they name as
// the grid moves them, as double-quoted ones do.
TEST_F(AssistantSession, PlotRangesFollowTheColumnsTheyName) {
    ok("workspace_rename_sheet", R"({"sheet":"Sheet 1","new_name":"Data"})");
    ok("edit_write_cells", R"({"cells":[["A1","x"],["B1","y"],["A2","1"],["B2","4"],["A3","2"],["B3","5"],["A4","3"],["B4","7"]]})");
    const SheetHandle data = active_sheet();
    const std::string plot = ok("plot_create", R"({"toml":"[[layer]]\nmark = \"points\"\n[layer.aes]\nx = \"x\"\ny = \"y\"\n"})");
    ASSERT_NE(plot.find(R"("plot_id")"), std::string::npos) << plot;
    auto source = [&](const std::string& sheet) {
        auto list = json::parse(ok("plot_list", R"({"sheet":")" + sheet + R"("})"));
        EXPECT_TRUE(list.ok());
        if (!list.ok() || list->as_array().empty()) return std::string();
        return list->as_array()[0].find("yaml")->as_string();
    };
    auto aes = [&](const std::string& sheet) {
        const std::string text = source(sheet);
        std::string x, y;
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            const size_t eq = line.find(" = ");
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(line.find_first_not_of(' '), eq - line.find_first_not_of(' '));
            if (key == "x") x = line.substr(eq + 3);
            if (key == "y") y = line.substr(eq + 3);
        }
        return x + " " + y;
    };
    EXPECT_EQ(aes("Data"), "'A:A' 'B:B'");
    // A column put in between: y now lives in C, and the plot reads it there.
    ok("edit_insert_col", R"({"after_col":"A"})");
    EXPECT_EQ(data.read().cell_input_text(0, 2), "y");
    EXPECT_EQ(aes("Data"), "'A:A' 'C:C'");
    // Undone in the window: back to B.
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.undo(); });
    dispatcher->run_until_parked();
    EXPECT_EQ(data.read().cell_input_text(0, 1), "y");
    EXPECT_EQ(aes("Data"), "'A:A' 'B:B'");
    // A column deleted left of the data moves both back by one.
    ok("edit_insert_col", R"({"after_col":"A"})");
    ok("edit_delete_cols", R"({"col_start":"B"})");
    EXPECT_EQ(aes("Data"), "'A:A' 'B:B'");
    // Another sheet's plot names the sheet; renamed to a name with a space,
    // the reference needs the sheet in quotes and leaves the literal form.
    create_sheet("Other");
    ok("plot_create", R"({"sheet":"Other","toml":"[[layer]]\nmark = 'points'\n[layer.aes]\nx = 'Data!A2:A4'\ny = 'Data!B2:B4'\n"})");
    EXPECT_EQ(aes("Other"), "'Data!A2:A4' 'Data!B2:B4'");
    ok("workspace_rename_sheet", R"({"sheet":"Data","new_name":"My data"})");
    EXPECT_EQ(aes("Other"), R"("'My data'!A2:A4" "'My data'!B2:B4")");
    // Texts that are no reference stay as written.
    EXPECT_NE(source("Other").find("mark = 'points'"), std::string::npos) << source("Other");
}

// A formula evaluated without a cell answers what the same formula typed
// into a cell shows; one whose result is a block of cells says so instead of
// calling its function unknown.
TEST_F(AssistantSession, EvaluatedFormulasAnswerAsTypedOnesShow) {
    ok("edit_write_cells", R"({"cells":[["A1","3"],["A2","1"],["A3","2"],["A4","1"]]})");
    // Values by hand: 1+2+3; the distinct 3, 1, 2; 3+2; 2*(3+1+2+1).
    const std::pair<const char*, const char*> single[] = {
        {"=SUM(SEQUENCE(3))", "6"}, {"=SUM(UNIQUE(A1:A4))", "6"}, {"=SUM(FILTER(A1:A4,A1:A4>1))", "5"},
        {"=SUM(A1:A4*2)", "14"},    {"=COUNTIF(A1:A4,1)", "2"},   {"=AVERAGE(A1:A4)", "1.75"},
    };
    int row = 10;
    for (const auto& [formula, value] : single) {
        const std::string cell = "C" + std::to_string(row++);
        ok("edit_write_cells", R"({"cells":[[")" + cell + R"(",")" + formula + R"("]]})");
        EXPECT_EQ(json::parse(ok("data_get_cell", R"({"cell":")" + cell + R"("})"))->find("evaluated")->as_string(), value);
        EXPECT_EQ(ok("edit_evaluate_formula", R"({"formula":")" + std::string(formula) + R"("})"), value) << formula;
    }
    const char* blocks[] = {"=SEQUENCE(2)", "SORT(A1:A4)", "=UNIQUE(A1:A4)", "=FILTER(A1:A4,A1:A4>1)", "=A1:A4*2"};
    for (const char* formula : blocks) {
        const std::string typed(sheetcore::trim(formula));
        const std::string entered = typed.front() == '=' ? typed : "=" + typed;
        EXPECT_EQ(err("edit_evaluate_formula", R"({"formula":")" + std::string(formula) + R"("})"),
                  "edit_evaluate_formula: " + entered +
                      " gives a block of cells, which one result cannot show; write it into a cell with "
                      "edit_write_cells and read its block with data_read_range");
    }
    // Typed, the block shows: 3, 1, 2 in order of first appearance.
    ok("edit_write_cells", R"~({"cells":[["E1","=UNIQUE(A1:A4)"]]})~");
    EXPECT_EQ(ok("data_read_range", R"({"range":"E1:E3","format":"json","values":true})"), R"([["3"],["1"],["2"]])");
    // An unknown function is still one.
    EXPECT_EQ(ok("edit_evaluate_formula", R"~({"formula":"=NOSUCH(A1:A4)"})~"), "#NAME?");
    EXPECT_EQ(active_sheet().read().cell_input_text(9, 4), "");
}

}  // namespace
}  // namespace vantorix::testing
