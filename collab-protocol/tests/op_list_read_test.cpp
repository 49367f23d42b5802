// The client's reading of buffered operation lists and the 28 payload
// readers: the forms of one operation, the tag by name or index, and the
// exact failure of the element that ends a list.
#include <gtest/gtest.h>

#include <string>

#include "collab-protocol/buffered.h"
#include "collab-protocol/doc_op.h"
#include "collab-protocol/identifiers.h"
#include "collab-protocol/value_readers.h"

namespace collab {
namespace {

// Checks how operation lists are read by feeding JSON text through the buffered value type into
// DocOp's readers. Short marks in the test texts are first replaced by a sheet id and a range, the
// text is buffered, and the outcome is reduced to one string that holds either the operation names
// or the error message. The first test compares such strings, the second compares the operations
// read from different spellings, and the third calls each payload reader directly and through a
// list. The reader table of the third test depends on the variant order.
constexpr const char* kS = "\"0b6f9a57-3c1e-4b5e-9a43-2f2f0e6f7a11\"";
// The object form of a range; the array [1, 2, 3, 4] spells the same range in field order.
constexpr const char* kR = "{\"row0\":1,\"col0\":2,\"row1\":3,\"col1\":4}";

// Text that does not parse is reported here with its content, and the caller goes on with a
// default value, so a broken test text shows up as an extra failure.
BufValue json_value(const std::string& text) {
    json::TextReader in(text);
    auto v = buffer_json_value(in);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : BufValue();
}

// Replaces each $S and $R by its JSON text. The quotes are part of kS, so a mark stands in the
// test text without quotes of its own.
std::string with(std::string text) {
    for (auto [mark, value] : {std::pair{"S", kS}, std::pair{"R", kR}}) {
        // The search starts again from the beginning after each replacement. It ends because
        // neither value contains a dollar sign. A mark is two characters long, which is the length
        // that replace removes.
        for (size_t at = text.find(std::string("$") + mark); at != std::string::npos;
             at = text.find(std::string("$") + mark))
            text.replace(at, 2, value);
    }
    return text;
}

// "ok <names of the operations>" or the failure text.
std::string list_outcome(const std::string& text) {
    auto ops = DocOp::deserialize_list(json_value(with(text)));
    // One failing element fails the whole list, so the names of elements read before it never
    // appear in the outcome.
    if (!ops) return ops.error().message;
    std::string out = "ok";
    for (const auto& op : *ops) out += " " + std::string(op.name());
    return out;
}

// A tag may be a name or an index from 0 to 27, so 28 is a bad value while -1 and 1.0 have the
// wrong type for a tag. In the array form the tag is not counted: SheetRemove with nothing after
// it has length 0. An optional field such as color may be missing from a map but needs its place
// in an array. With 99 as the first of two tags, the bad index is reported and not the duplicate.
TEST(OpListRead, FormsTagsAndFailures) {
    struct Case {
        const char* list;
        const char* expected;
    } cases[] = {
        {"[]", "ok"},
        {"{}", "invalid type: map, expected a sequence"},
        {R"([{"op": "RangeClear", "sheet": $S, "range": $R}])", "ok RangeClear"},
        {R"([{"sheet": $S, "range": $R, "op": "RangeClear"}])", "ok RangeClear"},
        {R"([["RangeClear", $S, $R]])", "ok RangeClear"},
        {R"([{"op": 1, "sheet": $S, "range": $R}])", "ok RangeClear"},
        {R"([{"op": 6, "sheet": $S, "col": 2, "width": 1.5}])", "ok ColResize"},
        {R"([{"op": 7, "sheet": $S, "row": 2, "height": 1.5}])", "ok RowResize"},
        {R"([{"op": 0, "sheet": $S, "row": 1, "col": 2, "value": null}])", "ok CellSet"},
        {R"([{"op": 27, "from": "a", "to": "b"}])", "ok ResourceRename"},
        {R"([{"op": 28, "sheet": $S, "range": $R}])", "invalid value: integer `28`, expected variant index 0 <= i < 28"},
        {R"([{"op": -1}])", "invalid type: integer `-1`, expected variant identifier"},
        {R"([{"op": 1.0}])", "invalid type: floating point `1.0`, expected variant identifier"},
        {R"([{"op": "rangeClear"}])", "unknown variant `rangeClear`, expected one of `CellSet`, `RangeClear`, "
                                      "`StyleApply`, `NumberFormat`, `CondFormat`, `MergeCells`, `ColResize`, "
                                      "`RowResize`, `RowInsert`, `RowDelete`, `ColInsert`, `ColDelete`, `SortRange`, "
                                      "`FreezePanes`, `FilterSet`, `SheetInsert`, `SheetRemove`, `SheetRename`, "
                                      "`SheetReorder`, `SheetColor`, `PlotSet`, `PivotSet`, `PaperInsert`, "
                                      "`PaperRemove`, `PaperRename`, `ResourceSet`, `ResourceRemove`, "
                                      "`ResourceRename`"},
        {R"(["RangeClear"])", "invalid type: string \"RangeClear\", expected internally tagged enum DocOp"},
        {R"([null])", "invalid type: null, expected internally tagged enum DocOp"},
        {R"([[]])", "missing field `op`"},
        {R"([{"sheet": $S}])", "missing field `op`"},
        {R"([{"op": "SheetRemove", "op": "SheetRemove", "sheet": $S}])", "duplicate field `op`"},
        {R"([{"op": 99, "op": "SheetRemove"}])", "invalid value: integer `99`, expected variant index 0 <= i < 28"},
        {R"([{"op": "SheetRemove"}])", "missing field `sheet`"},
        {R"([{"op": "SheetColor", "sheet": $S}])", "ok SheetColor"},
        {R"([{"op": "SheetColor", "sheet": $S, "color": null}])", "ok SheetColor"},
        {R"([["SheetColor", $S]])", "invalid length 1, expected struct variant DocOp::SheetColor with 2 elements"},
        {R"([["SheetColor", $S, null]])", "ok SheetColor"},
        {R"([["SheetColor", $S, null, 1]])", "invalid length 3, expected 2 elements in sequence"},
        {R"([["SheetRemove"]])", "invalid length 0, expected struct variant DocOp::SheetRemove with 1 element"},
        {R"([["RowDelete", $S, -1, 2, 3]])", "invalid value: integer `-1`, expected u32"},
        // The second of three fails: only its failure comes back.
        {R"([["SheetRemove", $S], {"op": "RowDelete", "sheet": $S, "at": "x", "count": 1}, ["SheetRemove", 7]])",
         "invalid type: string \"x\", expected u32"},
    };
    // A mismatch does not stop the loop, and the message shows the list with its marks still
    // unreplaced.
    for (const auto& c : cases) EXPECT_EQ(list_outcome(c.list), c.expected) << c.list;
}

TEST(OpListRead, TheThreeFormsGiveOneOperation) {
    auto a = DocOp::deserialize_list(json_value(with(R"([{"op": "RangeClear", "sheet": $S, "range": $R}])")));
    auto b = DocOp::deserialize_list(json_value(with(R"([{"sheet": $S, "range": $R, "op": "RangeClear"}])")));
    // The range is an array here too, so the nested record is also read by position.
    auto c = DocOp::deserialize_list(json_value(with(R"([["RangeClear", $S, [1, 2, 3, 4]]])")));
    // The free function is given the same operation with its tag as index 1, and must agree with
    // the member function.
    auto d = docop_deserialize(json_value(with(R"([{"op": 1, "sheet": $S, "range": $R}])")));
    // All four must have succeeded before any of them is dereferenced below.
    ASSERT_TRUE(a && b && c && d);
    ASSERT_EQ(a->size(), 1u);
    const auto& clear = std::get<doc_op::RangeClear>(a->front());
    // Checking one result against literal numbers anchors the comparisons that follow, which by
    // themselves would hold if all four were wrong in the same way.
    EXPECT_EQ(clear.range, (CellRange{1, 2, 3, 4}));
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(*a, *c);
    EXPECT_EQ(*a, *d);
    auto color = DocOp::deserialize_list(json_value(with(R"([{"op": "SheetColor", "sheet": $S}])")));
    ASSERT_TRUE(color);
    // A color that is missing from the map is read as an empty optional, not as an error.
    EXPECT_FALSE(std::get<doc_op::SheetColor>(color->front()).color);
}

TEST(OpListRead, EachPayloadReaderReadsItsOwnVariant) {
    using Reader = platform::Result<DocOp> (*)(BufValue);
    // The position in this table is used both as the index into kDocOpNames and as the numeric tag
    // of a list element, so the entries must stay in the order of the variant.
    const Reader readers[] = {
        &DocOp::deserialize_cell_set,        &DocOp::deserialize_range_clear,   &DocOp::deserialize_style_apply,
        &DocOp::deserialize_number_format,   &DocOp::deserialize_cond_format,   &DocOp::deserialize_merge_cells,
        &DocOp::deserialize_col_resize,      &DocOp::deserialize_row_resize,    &DocOp::deserialize_row_insert,
        &DocOp::deserialize_row_delete,      &DocOp::deserialize_col_insert,    &DocOp::deserialize_col_delete,
        &DocOp::deserialize_sort_range,      &DocOp::deserialize_freeze_panes,  &DocOp::deserialize_filter_set,
        &DocOp::deserialize_sheet_insert,    &DocOp::deserialize_sheet_remove,  &DocOp::deserialize_sheet_rename,
        &DocOp::deserialize_sheet_reorder,   &DocOp::deserialize_sheet_color,   &DocOp::deserialize_plot_set,
        &DocOp::deserialize_pivot_set,       &DocOp::deserialize_paper_insert,  &DocOp::deserialize_paper_remove,
        &DocOp::deserialize_paper_rename,    &DocOp::deserialize_resource_set,  &DocOp::deserialize_resource_remove,
        &DocOp::deserialize_resource_rename,
    };
    for (size_t i = 0; i < std::size(readers); ++i) {
        // An empty map fails on the variant's first field; a text names
        // the variant in its expectation.
        auto empty = readers[i](BufValue::map({}));
        ASSERT_FALSE(empty) << i;
        // Finding the text at position 0 makes this a test of the message's beginning, whichever
        // field is named after it.
        EXPECT_EQ(empty.error().message.rfind("missing field `", 0), 0u) << i;
        auto text = readers[i](BufValue::text("x"));
        ASSERT_FALSE(text) << i;
        EXPECT_EQ(text.error().message, "invalid type: string \"x\", expected struct variant DocOp::" +
                                            std::string(ident::kDocOpNames[i]));
        // A list whose tag is index i reaches the same reader.
        auto listed = DocOp::deserialize_list(json_value("[[" + std::to_string(i) + "]]"));
        auto direct = readers[i](json_value("[]"));
        ASSERT_FALSE(listed || direct) << i;
        EXPECT_EQ(listed.error().message, direct.error().message) << i;
        // The length message names the variant before its element count, as in "DocOp::SheetRemove
        // with 1 element", which shows that entry i reads variant i.
        EXPECT_NE(direct.error().message.find(std::string(ident::kDocOpNames[i]) + " with "), std::string::npos) << i;
    }
    // The expected name is spelled out here and does not come from kDocOpNames, so this check does
    // not depend on that table.
    EXPECT_EQ(DocOp::deserialize_sheet_remove(BufValue::text("x")).error().message,
              "invalid type: string \"x\", expected struct variant DocOp::SheetRemove");
    // A payload reader takes the fields without an "op" key. The height is the integer 20 in the
    // text and is read as a float.
    auto resize = DocOp::deserialize_row_resize(json_value(with(R"({"sheet": $S, "row": 3, "height": 20})")));
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->kind(), DocOpKind::RowResize);
    EXPECT_EQ(std::get<doc_op::RowResize>(*resize).height, 20.0f);
}

}  // namespace
}  // namespace collab
