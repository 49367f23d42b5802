#include "mcp/cell_write.h"

#include <gtest/gtest.h>

#include "platform/json/reader.h"

namespace {

using mcp::CellWriteInput;

std::vector<CellWriteInput> read(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return mcp::cell_write_inputs(v->as_array());
}

TEST(CellWriteInputs, BothFormsInOrder) {
    EXPECT_EQ(read(R"([{"cell":"A1","value":"10"},["B2","=A1*2"]])"),
              (std::vector<CellWriteInput>{{"A1", "10"}, {"B2", "=A1*2"}}));
}

TEST(CellWriteInputs, ItemsThatAreNoRecordsAreDropped) {
    EXPECT_EQ(read(R"([{"cell":"A1","value":10},{"cell":"A2"},["A3"],["A4","x","y"],"A5",null,
                       {"value":"v"},{"cell":null,"value":"v"},[1,"v"],
                       {"cell":"A6","value":"kept","note":"ignored"},{"cell":"not a cell","value":""}])"),
              (std::vector<CellWriteInput>{{"A6", "kept"}, {"not a cell", ""}}));
}

TEST(CellWriteInputs, EmptyWhenNothingReads) {
    EXPECT_TRUE(read("[]").empty());
    EXPECT_TRUE(read("[1,true,{}]").empty());
}

}  // namespace
