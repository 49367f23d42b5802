// The grid body's helpers: cell rectangles, textual column types, filter
// search and the error explanations.
#include "datatable/render/grid_utilities.h"
#include "datatable/selection/filter.h"

#include <gtest/gtest.h>

namespace datatable::render {
namespace {

// Checks by direct calls where a cell's rectangle falls, which column types count as text, how a
// filter search narrows its values and what an error text is explained as. The two rectangle tests
// each build this fixture, then change its view or layout before asking for rectangles. Its parts
// are joined by raw pointers to its own members, so it has to stay where it was built: after a
// move the context would still point into the old object. The other tests share no state and
// compare plain inputs with results.
struct RectFixture {
    SheetView view;
    DisplayColumns cols;
    std::unique_ptr<overlay::DisplayRows> rows;
    overlay::OverlayLayout layout;
    CellRectContext context;

    RectFixture() {
        view.visible_cols = {0, 1, 2, 4};
        view.row_height = 20;
        // The fourth visible column, number 4, is left without a width on purpose; EdgeCases reads
        // it.
        cols.widths = {80, 100, 60};  // shorter than visible_cols
        cols.frozen = 1;
        // Equal to the first entry of widths; the expected left edges count on 80, so change both
        // together.
        cols.frozen_width = 80;
        rows = std::make_unique<overlay::DisplayRows>(view);
        layout.view = &view;
        layout.rows = rows.get();
        layout.cols = &cols;
        layout.first_row = 2;
        layout.body_height = 600;
        context.layout = &layout;
    }
};

TEST(CellOverlayRect, PlacesCellsFromTheBodysTopItem) {
    RectFixture f;
    // top_item counts from first_row, so 10 + 2 gives display row 12.
    f.layout.top_item = 10;  // display row 12 at the top, 5 px scrolled out
    f.layout.top_offset = 5;
    f.view.row_heights[13] = 30;
    const auto r = cell_overlay_rect(f.context, 14, 1);
    // Stops the test here, before an empty optional is dereferenced below.
    ASSERT_TRUE(r);
    // Row 12 has the default 20 and row 13 its own 30, so row 14 starts at 45.
    EXPECT_FLOAT_EQ(r->top, -5 + 20 + 30) << "heights by data row, from the top item";
    EXPECT_FLOAT_EQ(r->height, 20);
    // Right of the frozen column and its 2 px divider.
    EXPECT_FLOAT_EQ(r->left, 48 + 80 + 2);
    EXPECT_FLOAT_EQ(r->width, 100);
    // A frozen column does not move with the scroll.
    f.layout.scroll_x = 40;
    EXPECT_FLOAT_EQ(cell_overlay_rect(f.context, 14, 0)->left, 48);
    // 130 - 40 = 90, which lies under the frozen column: the left edge is not clamped to the
    // divider.
    EXPECT_FLOAT_EQ(cell_overlay_rect(f.context, 14, 1)->left, 48 + 80 + 2 - 40);
}

TEST(CellOverlayRect, EdgeCases) {
    RectFixture f;
    f.layout.top_offset = 7;
    // At or before the body's first row: at the top, minus the offset.
    for (uint64_t row : {0u, 1u, 2u}) {
        const auto r = cell_overlay_rect(f.context, row, 1);
        ASSERT_TRUE(r);
        EXPECT_FLOAT_EQ(r->top, -7) << row;
    }
    EXPECT_FALSE(cell_overlay_rect(f.context, 3, 3)) << "column 3 is not visible";
    // Columns are named by number, not by position: column 4 stands at position 3, and widths ends
    // at position 2.
    EXPECT_EQ(cell_overlay_rect(f.context, 3, 4)->width, 0) << "past the width list";
    // With rows remapped, a row left out has no rectangle.
    f.view.visible_rows = {0, 1, 2, 5, 6};
    EXPECT_FALSE(cell_overlay_rect(f.context, 4, 1));
    ASSERT_TRUE(cell_overlay_rect(f.context, 5, 1));
    EXPECT_FLOAT_EQ(cell_overlay_rect(f.context, 5, 1)->top, -7 + 20) << "display row 3 below row 2";
}

TEST(TextualTypes, OneTestForEveryCaller) {
    // Case, outer spaces and a length in parentheses make no difference.
    for (const char* t : {"varchar(20)", " text ", "VARBINARY(16)", "character varying", "JSON", "blob", "CHAR(3)",
                          "String", "JSONB", "bytea", "BYTES", "binary", "VARCHAR"})
        EXPECT_TRUE(is_textual_type(t)) << t;
    // The whole name has to match: JSONX only begins with a textual name, and CHA is only part of
    // one.
    for (const char* t : {"integer", "uuid", "JSONX", "", "  ", "DOUBLE", "DATE", "CHA"})
        EXPECT_FALSE(is_textual_type(t)) << '"' << t << '"';
}

TEST(TextualTypes, TextColumnPositionsFollowTheVisibleColumns) {
    const std::vector<std::string> types = {"BIGINT", "VARCHAR", "JSON", "DATE"};
    const auto got = text_column_positions({0, 2, 3, 7}, types);
    // Each pair is the position among the visible columns, then the column number: JSON is column
    // 2, shown at position 1.
    const std::vector<std::pair<uint64_t, uint64_t>> want = {{1, 2}};
    EXPECT_EQ(got, want) << "column 7 has no type entry: not textual";
    EXPECT_EQ(text_column_positions({0, 1, 2}, types).size(), 2u);
}

TEST(FilterSearch, CaseInsensitiveContains) {
    const std::vector<std::string> values = {"cab", "Abc", "a b", "xyz"};
    EXPECT_EQ(filter_values_matching(values, std::string_view("")), values);
    EXPECT_EQ(filter_values_matching(values, std::nullopt), values);
    // Matches keep their order and spelling; "a b" fails because the space parts the letters.
    EXPECT_EQ(filter_values_matching(values, std::string_view("ab")), (std::vector<std::string>{"cab", "Abc"}));
    EXPECT_EQ(filter_values_matching(values, std::string_view("AB")), (std::vector<std::string>{"cab", "Abc"}));
}

TEST(ErrorExplanation, Rules) {
    struct Case {
        const char* text;
        const char* explanation;
    };
    // A known code followed by a colon gives the trimmed message, for some codes after a lead-in;
    // without the colon, trailing characters are ignored and the fixed sentence is given. An
    // unlisted code such as #NUM! only loses its '#'.
    const Case cases[] = {
        {"#DIV/0!", "Division by zero"},
        {"#NAME?: foo", "Unknown function or name: foo"},
        {"#REF!:", "Invalid reference: "},
        {"#REF!: A0 ", "Invalid reference: A0"},
        {"#VALUE!:   ", ""},
        {"#VALUE!: needs a number", "needs a number"},
        {"#N/A: no match for 3", "no match for 3"},
        {"#ERROR!:  table missing ", "Query error: table missing"},
        {"#ERROR!x", "Query error"},
        {"#PARSE!: unexpected ')'", "unexpected ')'"},
        {"#NUM!: msg", "NUM!: msg"},
        {"#VALUE", "Wrong type of value \u2014 a number or text was expected"},
        {"#VALUE!?", "Wrong type of value \u2014 a number or text was expected"},
        {"#NULL!", "These ranges don't overlap"},
        {"#CIRCULAR", "Circular reference \u2014 this formula depends on itself"},
        {"#SPILL!", "Result blocked \u2014 cells are in the way of this array formula"},
        {"#INFEASIBLE!", "No solution \u2014 constraints cannot all be satisfied"},
        {"#PENDING", "Calculating\u2026"},
        {"#-INF", "Result is too small to represent (underflow)"},
        {"#N/Ax", "No matching value found"},
        {"#REF!!", "Invalid cell reference"},
        {"#", ""},
        {"#hello", "hello"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_explanation(c.text), c.explanation) << c.text;
}

}  // namespace
}  // namespace datatable::render
