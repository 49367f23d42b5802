// An assistant's whole session through the window's running server: tools
// called one after another over the same workbook, each reading back what
// the ones before it did, and the window's own state checked beside them.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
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

}  // namespace
}  // namespace vantorix::testing
