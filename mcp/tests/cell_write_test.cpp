/*
 * Checks how the array of cells given to a write call is split into the cells to write and the
 * items turned away. read_items parses the text and calls mcp::cell_write_inputs, and read keeps
 * only the accepted cells for the tests that don't look at the rejects. Both lists carry each
 * item's place in the input array.
 */
#include "mcp/cell_write.h"

#include <gtest/gtest.h>

#include "platform/json/reader.h"

namespace {

using mcp::CellWriteInput;
using mcp::CellWriteReject;

mcp::CellWriteItems read_items(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return mcp::cell_write_inputs(v->as_array());
}

std::vector<CellWriteInput> read(std::string_view text) { return read_items(text).cells; }

TEST(CellWriteInputs, BothFormsInOrder) {
    EXPECT_EQ(read(R"([{"cell":"A1","value":"10"},["B2","=A1*2"]])"),
              (std::vector<CellWriteInput>{{"A1", "10", 0}, {"B2", "=A1*2", 1}}));
}

// The last number of a kept cell counts the items left out as well: A6 is the tenth item, so it
// has 9. The cell name isn't checked at this step, so "not a cell" passes, and so does an empty
// value.
TEST(CellWriteInputs, ItemsThatAreNoRecordsAreLeftOut) {
    EXPECT_EQ(read(R"([{"cell":"A1","value":10},{"cell":"A2"},["A3"],["A4","x","y"],"A5",null,
                       {"value":"v"},{"cell":null,"value":"v"},[1,"v"],
                       {"cell":"A6","value":"kept","note":"ignored"},{"cell":"not a cell","value":""}])"),
              (std::vector<CellWriteInput>{{"A6", "kept", 9}, {"not a cell", "", 10}}));
}

// Every item left out is answered with its place, the cell it names when
// it names one, and the reason.
TEST(CellWriteInputs, ItemsLeftOutAreKeptWithTheirReason) {
    const mcp::CellWriteItems items =
        read_items(R"([{"cell":"A1","value":10},["A2","x"],{"value":"v"},["A3"],[1,"v"],"A5",null,["B1","x","y"]])");
    EXPECT_EQ(items.cells, (std::vector<CellWriteInput>{{"A2", "x", 1}}));
    const std::vector<CellWriteReject> want = {
        {0, "A1", "edit_write_cells: item 0 needs \"value\" as a text"},
        {2, std::nullopt, "edit_write_cells: item 2 needs \"cell\" as a text"},
        {3, "A3", "edit_write_cells: item 3 is not a pair of two texts [cell, value]"},
        {4, std::nullopt, "edit_write_cells: item 4 is not a pair of two texts [cell, value]"},
        {5, std::nullopt, "edit_write_cells: item 5 is neither an object {\"cell\", \"value\"} nor a pair [cell, value]"},
        {6, std::nullopt, "edit_write_cells: item 6 is neither an object {\"cell\", \"value\"} nor a pair [cell, value]"},
        {7, "B1", "edit_write_cells: item 7 is not a pair of two texts [cell, value]"},
    };
    EXPECT_EQ(items.rejected, want);
}

TEST(CellWriteInputs, EmptyWhenNothingReads) {
    EXPECT_TRUE(read("[]").empty());
    EXPECT_TRUE(read("[1,true,{}]").empty());
}

}  // namespace
