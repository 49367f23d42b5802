// The offline edit journal read back: what the edit sender writes with
// DocOp::serialize_json reads as the same operations, and a journal with
// any fault is refused whole.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/op_writers.h"
#include "collab-protocol/tests/value_gen.h"

namespace collab {
namespace {

// All operations go through one array writer that fills out, so the text is a single JSON array in
// the order of ops. The array has to be closed before out is returned, or the text would lack its
// end.
std::string journal_of(const std::vector<DocOp>& ops) {
    std::string out;
    JsonArrayWriter array(out);
    for (const DocOp& op : ops) op.serialize_json(array);
    array.close();
    return out;
}

// What a size reads back as: the writer puts NaN down as 0.0 and an
// infinity as the largest finite float of its sign.
float as_written(float v) {
    if (std::isnan(v)) return 0.0f;
    if (std::isinf(v)) return v > 0 ? FLT_MAX : -FLT_MAX;
    return v;
}

// Changes its own copy, and only the two float sizes; all other fields must come back exactly as
// they were. The mapping is needed because a NaN does not compare equal even to itself.
DocOp expected_back(DocOp op) {
    if (auto* c = std::get_if<doc_op::ColResize>(&op)) c->width = as_written(c->width);
    if (auto* r = std::get_if<doc_op::RowResize>(&op)) r->height = as_written(r->height);
    return op;
}

TEST(JournalRead, WrittenJournalsReadBackEqual) {
    testing::ValueGen gen(1310);
    const float odd_sizes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -0.0f, FLT_MAX, FLT_MIN,
                               std::numeric_limits<float>::denorm_min(), 1.1f};
    std::set<size_t> kinds;
    size_t non_finite = 0;
    for (int i = 0; i < 5000; ++i) {
        // pick_index gives a number below its argument, as its use as an array index further down
        // requires, so a journal holds 0 to 7 operations and the empty one is covered too.
        std::vector<DocOp> ops(gen.pick_index(8));
        for (DocOp& op : ops) {
            op = gen.op();
            // A share of the sizes come from the edges, NaN and infinities
            // included.
            if (gen.pick_index(3) == 0) {
                // The size is drawn for whatever operation came up, but only the two resize
                // operations take it.
                const float size = odd_sizes[gen.pick_index(std::size(odd_sizes))];
                if (auto* c = std::get_if<doc_op::ColResize>(&op)) c->width = size;
                if (auto* r = std::get_if<doc_op::RowResize>(&op)) r->height = size;
            }
            if (op.non_finite_size()) ++non_finite;
            kinds.insert(op.index());
        }
        const std::string text = journal_of(ops);
        auto back = read_op_journal(text);
        ASSERT_TRUE(back) << i << ": " << back.error().text() << "\n" << text;
        // The sizes must match before the loop below, since at(k) throws when fewer operations
        // came back than were written.
        ASSERT_EQ(back->size(), ops.size()) << text;
        for (size_t k = 0; k < ops.size(); ++k) ASSERT_EQ(back->at(k), expected_back(ops[k])) << i << "\n" << text;
        // Read and written again, the text is the same.
        ASSERT_EQ(journal_of(*back), text);
    }
    // 28 is the number of operation names, so this fails if the generator leaves out a kind and
    // the round trip no longer covers it.
    EXPECT_EQ(kinds.size(), 28u);
    // With even draws, about 17500 operations get an odd size one time in three, 2 kinds in 28 use
    // it and 3 of the 8 sizes are not finite, which makes about 156 from the replaced sizes alone.
    EXPECT_GT(non_finite, 100u);
}

TEST(JournalRead, AnyFaultRefusesTheWholeJournal) {
    // The quotes are part of the string, so it can be spliced into the cases as a complete JSON
    // value.
    const std::string s = "\"0b6f9a57-3c1e-4b5e-9a43-2f2f0e6f7a11\"";
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {"[]", "ok 0"},
        {" [ ]\n", "ok 0"},
        {"[[\"SheetRemove\"," + s + "],{\"op\":\"SheetRemove\",\"sheet\":" + s + "}]", "ok 2"},
        {"[[\"SheetRemove\"," + s + "]] x", "trailing characters"},
        {"[[\"SheetRemove\"," + s + "]", "EOF while parsing a list"},
        {"{}", "invalid type: map, expected a sequence"},
        {"[\"SheetRemove\"]", "invalid type: string \"SheetRemove\", expected internally tagged enum DocOp"},
        {"[{\"sheet\":" + s + "}]", "missing field `op`"},
        {"[{\"op\":\"SheetRemove\",\"op\":\"SheetRemove\",\"sheet\":" + s + "}]", "duplicate field `op`"},
        {"[{\"op\":16,\"sheet\":" + s + "}]", "invalid type: integer `16`, expected variant identifier"},
        {"[[\"SheetRemove\"," + s + "],[\"Nope\"],[\"SheetRemove\"," + s + "]]",
         "unknown variant `Nope`, expected one of `CellSet`, `RangeClear`, `StyleApply`, `NumberFormat`, "
         "`CondFormat`, `MergeCells`, `ColResize`, `RowResize`, `RowInsert`, `RowDelete`, `ColInsert`, `ColDelete`, "
         "`SortRange`, `FreezePanes`, `FilterSet`, `SheetInsert`, `SheetRemove`, `SheetRename`, `SheetReorder`, "
         "`SheetColor`, `PlotSet`, `PivotSet`, `PaperInsert`, `PaperRemove`, `PaperRename`, `ResourceSet`, "
         "`ResourceRemove`, `ResourceRename`"},
        {"[[\"SheetRemove\"," + s + "],[\"RowDelete\"," + s + ",-1,2]]", "invalid value: integer `-1`, expected u32"},
    };
    // Only the reason is compared, which carries no line and column. Where a good operation stands
    // before a bad one, as with Nope, the result is still an error and not a list of one.
    for (const auto& c : cases) {
        auto r = read_op_journal(c.text);
        EXPECT_EQ(r ? "ok " + std::to_string(r->size()) : r.error().error.reason, c.expected) << c.text;
    }
}

}  // namespace
}  // namespace collab
