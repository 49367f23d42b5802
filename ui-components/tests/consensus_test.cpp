// The format bar's consensus over cells typed and styled through the
// sheet's own commit and style paths.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "datatable/tests/sheet_fixture.h"
#include "datatable/tests/typed_sheet.h"
#include "sheetcore/numfmt.h"
#include "ui-components/format_bar/consensus.h"

namespace ui_components {
namespace {

using datatable::testing::at;
using K = sheetcore::StyleChange::Kind;

// Tests drive the table through these helpers. `style`, `format` and `of` all go through `select`,
// so each leaves its range selected, and a test that hands `t` to another reader gets the last
// range set. `type` names its own row and column and needs no selection first.
struct Sheet {
    datatable::DataTable t = datatable::testing::make_sheet();
    void type(std::string_view a1, std::string text) {
        const datatable::Cell c = at(a1);
        // `enter_cell_text` must give a false result here; a true one counts as a failure. A fatal
        // assertion needs a void function and returns only from this helper, so the calling test
        // still runs on.
        ASSERT_FALSE(datatable::enter_cell_text(t, c.row, c.col, std::move(text)));
    }
    void select(std::string_view from, std::string_view to) {
        // The two corners are stored as given, without sorting, so a range can also be passed
        // backwards, as "C1" to "A1" is further down.
        t.view.selection_anchor = at(from);
        t.view.cursor = at(to);
    }
    void style(std::string_view from, std::string_view to, sheetcore::StyleChange change) {
        select(from, to);
        t.apply_style_to_selection(std::move(change));
    }
    void format(std::string_view from, std::string_view to, const char* code) {
        style(from, to, sheetcore::StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(code)));
    }
    FormatConsensus of(std::string_view from, std::string_view to) {
        // The consensus has no range argument: it reads the table's selection, which therefore has
        // to be set first.
        select(from, to);
        return compute_format_consensus(t);
    }
};

TEST(FormatConsensus, BoldOnlyWhenEveryCellIsBold) {
    Sheet s;
    s.style("A1", "A1", sheetcore::StyleChange::with_flag(K::Bold, true));
    EXPECT_TRUE(s.of("A1", "A1").bold);
    // A2 has no bold of its own yet, so one plain cell is enough to turn the flag off for the
    // range.
    EXPECT_FALSE(s.of("A1", "A2").bold);
    s.style("A2", "A2", sheetcore::StyleChange::with_flag(K::Bold, true));
    EXPECT_TRUE(s.of("A1", "A2").bold);
}

TEST(FormatConsensus, NumberFormatKinds) {
    struct Case {
        const char* code;
        bool currency, colored, percent, date;
    };
    // Two rows are less obvious. The two-section format has no currency sign, yet counts as
    // currency and, with its [Red] section, as coloured currency. The elapsed time "[h]:mm" counts
    // as a date. The doubled backslashes are C++ escapes: "0.0\\h" is the format 0.0\h.
    const Case cases[] = {
        {"$#,##0.00", true, false, false, false},
        {"#,##0.00;[Red]-#,##0.00", true, true, false, false},
        {"0.00%", false, false, true, false},
        {"yyyy-mm-dd", false, false, false, true},
        {"[h]:mm", false, false, false, true},
        {"General", false, false, false, false},
        // Letters after a backslash are units, not hours or months: the Date
        // toggle stays off, and a press on it gives a date format.
        {"0.0\\h", false, false, false, false},
        {"#,##0\\ \\k\\m", false, false, false, false},
        {"dd\\.mm\\.yyyy", false, false, false, true},
    };
    for (const Case& c : cases) {
        // A new sheet for each case, so no format is left over from the case before.
        Sheet s;
        s.format("A1", "B2", c.code);
        const FormatConsensus r = s.of("A1", "B2");
        EXPECT_EQ(r.currency, c.currency) << c.code;
        EXPECT_EQ(r.colored_currency, c.colored) << c.code;
        EXPECT_EQ(r.percent, c.percent) << c.code;
        EXPECT_EQ(r.date, c.date) << c.code;
    }
}

TEST(FormatConsensus, DatesAndElapsedTogetherStayDatesUntilAGeneralCellJoins) {
    Sheet s;
    s.format("A1", "A1", "yyyy-mm-dd");
    s.format("A2", "A2", "[h]:mm");
    EXPECT_TRUE(s.of("A1", "A2").date);
    // A3 was never formatted, so it is the General cell of the test's name.
    EXPECT_FALSE(s.of("A1", "A3").date);
}

TEST(FormatConsensus, DecimalsOfTheTopLeftCell) {
    Sheet s;
    // The format has two decimals, while the texts typed afterwards have five and one. Both must
    // report 2, which shows that the typed digits are ignored here.
    s.format("A1", "A1", "0.00%");
    // A formatted cell counts its format's decimals, not the typed ones.
    s.type("A1", "0.12345");
    EXPECT_EQ(s.of("A1", "A1").decimals, 2u);
    s.type("A1", "0.5");
    EXPECT_EQ(s.of("A1", "A1").decimals, 2u);
    s.type("B1", "3.14159");
    EXPECT_EQ(s.of("B1", "B1").decimals, 5u);
    s.type("C1", "abc");
    EXPECT_EQ(s.of("C1", "C1").decimals, 0u);
    // A formula's source is no typed number.
    s.type("D1", "=A1*1.5");
    EXPECT_EQ(s.of("D1", "D1").decimals, 0u);
    // The top-left cell decides for a range.
    EXPECT_EQ(s.of("B1", "C1").decimals, 5u);
}

// A General formula cell counts the decimals of the value it shows, typed
// and recalculated as the user enters it.
TEST(FormatConsensus, AFormulaCountsTheDecimalsOfItsValue) {
    datatable::testing::TypedSheet s;
    s.type("A1", "3.14159");
    s.type("B1", "=A1*1.5");
    s.type("C1", "=PI()");
    // The queue is drained before the first read, so that the formulas' results are in the table
    // when their decimals are counted.
    datatable::testing::drain(*s.queue, s.table);
    const auto decimals_of = [&](std::string_view a1) {
        s.table.view.selection_anchor = at(a1);
        s.table.view.cursor = at(a1);
        return compute_format_consensus(s.table).decimals;
    };
    // Row 0, column 1 is B1, counted from zero. The first check ties the consensus to the stored
    // text of the value; the second pins the number, as 3.14159 * 1.5 has six digits after the
    // point.
    EXPECT_EQ(decimals_of("B1"), sheetcore::typed_decimal_places(s.table.stored_value_text(0, 1)));
    EXPECT_EQ(decimals_of("B1"), 6u);  // 4.712385
    // Only a lower bound, so the test does not depend on how many digits of pi the cell shows.
    EXPECT_GT(decimals_of("C1"), 0u);
}

TEST(FormatConsensus, MixedAlignmentsGiveZero) {
    Sheet s;
    s.style("A1", "A1", sheetcore::StyleChange::with_byte(K::HorizontalAlign, 1));
    s.style("A2", "A2", sheetcore::StyleChange::with_byte(K::HorizontalAlign, 2));
    EXPECT_EQ(s.of("A1", "A1").horizontal_align, 1);
    // Alignments 1 and 2 disagree, so the answer is 0. Cells with no alignment also give 0 further
    // down, so 0 alone does not tell mixed from unset.
    EXPECT_EQ(s.of("A1", "A2").horizontal_align, 0);
    // Both cells get the same vertical alignment while their horizontal ones still differ: the two
    // are judged apart.
    s.style("A1", "A2", sheetcore::StyleChange::with_byte(K::VerticalAlign, 1));
    EXPECT_EQ(s.of("A1", "A2").vertical_align, 1);
}

TEST(FormatConsensus, CellsWithoutFontsAndMixedFamiliesTakeTheTopLeftCell) {
    Sheet s;
    FormatConsensus none = s.of("A1", "C3");
    // Nothing is styled yet, so these are the values of bare cells: size 12, no family and no
    // fill.
    EXPECT_FLOAT_EQ(none.font_size, 12.0f);
    EXPECT_FALSE(none.font_family);
    EXPECT_FALSE(none.fill_color);
    s.style("B2", "B2", sheetcore::StyleChange::with_text(K::FontFamily, std::make_shared<const std::string>("Ubuntu")));
    s.style("B2", "B2", sheetcore::StyleChange::font_size(10.5f));
    // B3 differs from B2 in size and has no family. The range still reports B2's "Ubuntu" and
    // 10.5, with no sign that the cells are mixed.
    s.style("B3", "B3", sheetcore::StyleChange::font_size(20.0f));
    const FormatConsensus mixed = s.of("B2", "B3");
    ASSERT_TRUE(mixed.font_family);
    EXPECT_EQ(*mixed.font_family, "Ubuntu");
    EXPECT_FLOAT_EQ(mixed.font_size, 10.5f);
}

TEST(FormatConsensus, TextColourOfTheFirstCellThatHasOne) {
    Sheet s;
    const sheetcore::Rgba red{1, 0, 0, 1};
    // A1 stays without a colour, so the answer must come from A2. Text colour is searched for
    // through the range, unlike the family and size, which the top-left cell decides.
    s.style("A2", "A2", sheetcore::StyleChange::with_color(K::FontColor, red));
    const FormatConsensus c = s.of("A1", "A3");
    ASSERT_TRUE(c.text_color);
    EXPECT_EQ(*c.text_color, red);
}

TEST(FormatConsensus, NoSelectionTakesA1) {
    Sheet s;
    s.style("A1", "A1", sheetcore::StyleChange::font_size(18.0f));
    s.style("A1", "A1", sheetcore::StyleChange::with_flag(K::Bold, true));
    s.t.view.cursor.reset();
    s.t.view.selection_anchor.reset();
    const FormatConsensus c = compute_format_consensus(s.t);
    EXPECT_FLOAT_EQ(c.font_size, 18.0f);
    // A1 is bold, yet the flag is false: with no selection the size is read from A1, but its bold
    // is not.
    EXPECT_FALSE(c.bold);
    EXPECT_FALSE(c.font_family);
}

TEST(ConsensusCache, FollowsStylesTextsAndTheSelection) {
    Sheet s;
    // One cache serves the whole test. Each `get` follows a change of style, text or selection, so
    // an answer kept too long would fail the next check.
    ConsensusCache cache;
    s.select("A1", "A2");
    EXPECT_FALSE(cache.get(s.t).bold);
    s.style("A1", "A2", sheetcore::StyleChange::with_flag(K::Bold, true));
    EXPECT_TRUE(cache.get(s.t).bold);
    s.select("A1", "A3");
    EXPECT_FALSE(cache.get(s.t).bold);
    s.select("A1", "A1");
    EXPECT_EQ(cache.get(s.t).decimals, 0u);
    s.type("A1", "2.50");
    s.select("A1", "A1");
    // The trailing zero counts, because the digits are taken as typed: "2.50" has two decimals,
    // not one.
    EXPECT_EQ(cache.get(s.t).decimals, 2u);
    // The first undo takes back the typed text and the second the bold style. `select` writes the
    // view fields directly and adds no step between them.
    s.t.undo();
    s.t.undo();
    s.select("A1", "A2");
    EXPECT_FALSE(cache.get(s.t).bold);
}

}  // namespace
}  // namespace ui_components

namespace ui_components {
namespace {

// The visit takes each distinct style once; the answer must not depend on
// whether the cells' own styles are read through a dense grid (a map about
// the selection's size) or looked up one by one (a map far larger).
TEST(FormatConsensus, TheSameAnswerWhateverTheSizeOfTheStyleMap) {
    Sheet s;
    s.type("A1", "1.5");
    s.style("A1", "B2", sheetcore::StyleChange::with_flag(K::Bold, true));
    s.style("A2", "A2", sheetcore::StyleChange::with_color(K::FontColor, sheetcore::Rgba{1, 0, 0, 1}));
    // Green goes to B1 and red to A2, so the first colour found tells in which direction cells are
    // visited: along row 1 before going down to row 2.
    s.style("B1", "B1", sheetcore::StyleChange::with_color(K::FontColor, sheetcore::Rgba{0, 1, 0, 1}));
    // Only the top row gets this alignment. The square A1:B2 is therefore mixed and gives 0, while
    // A1:C1 agrees on 3.
    s.style("A1", "C1", sheetcore::StyleChange::with_byte(K::HorizontalAlign, 3));
    auto check = [&](const char* when) {
        const FormatConsensus square = s.of("A1", "B2");
        EXPECT_TRUE(square.bold) << when;
        ASSERT_TRUE(square.text_color) << when;
        EXPECT_EQ(*square.text_color, (sheetcore::Rgba{0, 1, 0, 1})) << when;  // B1 comes before A2
        EXPECT_EQ(square.horizontal_align, 0) << when;
        EXPECT_EQ(square.decimals, 1u) << when;
        const FormatConsensus top = s.of("C1", "A1");
        EXPECT_FALSE(top.bold) << when;  // C1 is not bold
        EXPECT_EQ(top.horizontal_align, 3) << when;
        EXPECT_EQ(s.of("A3", "B3").horizontal_align, 0) << when;
    };
    check("small map");
    // This adds 301 styled cells to the five in A1:C1 and A2:B2. They lie outside the ranges that
    // `check` reads, so only the size of the map changes and the answers must not.
    s.style("Z100", "Z400", sheetcore::StyleChange::with_flag(K::Underline, true));
    check("large map");
}

}  // namespace
}  // namespace ui_components
