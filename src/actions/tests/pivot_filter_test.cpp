// The filter popup of a pivot field's chip: its value list from the source
// range, "(Select all)" over a search, single values, "Clear filter", each
// edit stored in the pivot and computed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "src/actions/pivot_filter.h"
#include "src/app/app_state.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using datatable::PivotConfig;
using datatable::PivotFieldFilter;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Row 0 of the rows is the header, so a field is looked up there and its values come from the rows
// below, each text once. Byte order puts the blank first, "B" (0x42) before "b" (0x62), and the
// accented text last because its first byte is 0xC3.
TEST(PivotFilterValues, DistinctTextsOfTheFieldColumnInByteOrder) {
    const Rows rows = {{"Region", "", "Sales"},
                       {"b", "x", "1"},
                       {"B", "y", "2"},
                       {"\u00e9t\u00e9", "x", "3"},
                       {"", "z", "4"},
                       {"b", "x", "5"}};
    PivotConfig c;
    EXPECT_EQ(pivot_filter_values(rows, c, "Region"), (Texts{"", "B", "b", "\u00e9t\u00e9"})) << "blanks stay";
    EXPECT_EQ(pivot_filter_values(rows, c, "B"), (Texts{"x", "y", "z"})) << "an empty header names by letters";
    EXPECT_TRUE(pivot_filter_values(rows, c, "A").empty()) << "a named column is not its letters";
    EXPECT_TRUE(pivot_filter_values(rows, c, "Nope").empty());
    EXPECT_TRUE(pivot_filter_values({}, c, "Region").empty());

    // The end row is an index into the same rows as the header and is inclusive: 2 keeps rows 1
    // and 2, "b" and "B", and drops the accented text and the blank below them.
    c.source_row_end = 2;
    EXPECT_EQ(pivot_filter_values(rows, c, "Region"), (Texts{"B", "b"}));
    c.source_row_end = 99;  // past the rows: the last row
    EXPECT_EQ(pivot_filter_values(rows, c, "Region").size(), 4u);

    c = PivotConfig{};
    // "Sales" sits at column 2. With the end at 1 the column range is empty, so even a header that
    // exists is not found; with 7 the range is cut to the header's last cell and the field is
    // found again.
    c.source_col_start = 2;
    c.source_col_end = 1;  // before its first column
    EXPECT_TRUE(pivot_filter_values(rows, c, "Sales").empty());
    c.source_col_end = 7;  // past the header: its last cell
    EXPECT_EQ(pivot_filter_values(rows, c, "Sales"), (Texts{"1", "2", "3", "4", "5"}));

    // A header row of empty texts: column 0 is A.
    const Rows blank = {{"", ""}, {"p", "q"}, {"r", "s"}};
    EXPECT_EQ(pivot_filter_values(blank, PivotConfig{}, "A"), (Texts{"p", "r"}));
}

TEST(PivotFilterValues, TheSearchComparesFullyLowerCased) {
    const Texts values = {"Apple", "\u00c9COLE", "stra\u00dfe", "\u0130stanbul", "pear"};
    EXPECT_EQ(visible_filter_values(values, ""), values);
    EXPECT_EQ(visible_filter_values(values, "AP"), (Texts{"Apple"}));
    EXPECT_EQ(visible_filter_values(values, "\u00e9co"), (Texts{"\u00c9COLE"}));
    EXPECT_EQ(visible_filter_values(values, "STRA\u00df"), (Texts{"stra\u00dfe"}));
    EXPECT_EQ(visible_filter_values(values, "i\u0307stan"), (Texts{"\u0130stanbul"})) << "İ lower-cases to i + dot";
    EXPECT_TRUE(visible_filter_values(values, "kiwi").empty());
}

// Goes through the app as a user would: a data sheet, a pivot made from the dialog, then a filter
// on its row field. The helpers call the app's popup handlers for filter 0, and the checks read
// the stored config and the computed row keys back from the sheet.
class PivotFilterPopup : public testing::AppFixture {
protected:
    // Runs what the last edit left queued while the sheet handles below still exist; gtest
    // destroys the fixture after this returns.
    void TearDown() override { dispatcher->run_until_parked(); }
    void SetUp() override {
        // Taken before the pivot is created; the pivot's sheet is read from the active sheet again
        // afterwards, into its own handle.
        data = *state().active_sheet();
        // The sheet needs this name before the dialog is filled in, since both the range text and
        // the source sheet refer to it as "Data".
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
        // "a" occurs twice, so four data rows give three distinct values and three row keys.
        const char* cells[5][2] = {{"Fruit", "Amount"}, {"b", "1"}, {"a", "2"}, {"c", "3"}, {"a", "4"}};
        data.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 5; ++r)
                for (uint64_t c = 0; c < 2; ++c) datatable::enter_cell_text(t, r, c, cells[r][c]);
        });
        dispatcher->run_until_parked();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.open_pivot_dialog(cx);
            a.pivot_dialog.range_text = "Data!A1:B5";
            a.pivot_dialog.source_sheet = "Data";
            a.create_pivot_from_dialog(cx);
        });
        target = *state().active_sheet();
        ASSERT_EQ(target.read().view.embedded_pivots.size(), 1u);
        id = target.read().view.embedded_pivots[0].id;
        // The config is copied, changed and handed back whole. The filter starts inactive with an
        // empty include list, which lets every fruit through.
        target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            PivotConfig c = t.view.embedded_pivots[0].config;
            c.row_fields = {"Fruit"};
            c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"}};
            c.filters = {PivotFieldFilter{"Fruit", {}, false}};
            t.update_pivot(id, c);
        });
        // The popup handlers find their pivot through this target, so it has to be set before a
        // test calls them; without it the popup does not open.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.pivot_editor.pivot_editor_target = id;
            a.on_pivot_edit(id, cx);
        });
    }
    // Looks the filter up in the sheet on each call, so a check after an edit sees the stored
    // result. at() throws if the pivot or its filter is gone.
    const PivotFieldFilter& filter() { return target.read().view.embedded_pivots.at(0).config.filters.at(0); }
    std::vector<datatable::PivotKey> row_keys() { return target.read().view.embedded_pivots.at(0).state->row_keys; }
    void open_popup() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.toggle_filter_popup(0, cx); });
    }
    void type(std::string text) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.pivot_editor.pivot_filter_search.text = std::move(text); });
    }
    // The flag is the state the box showed when it was clicked, not the state wanted: true takes
    // the visible values out, false puts them in.
    void select_all(bool drawn_checked) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_filter_select_all(0, drawn_checked, cx); });
    }
    // Same meaning of the flag as in select_all: tick("b", true) removes "b" and tick("b", false)
    // adds it.
    void tick(const std::string& value, bool drawn_checked) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_filter_value_toggle(0, value, drawn_checked, cx); });
    }
    SheetHandle data, target;
    std::string id;
};

TEST_F(PivotFilterPopup, TheChipOpensTheListAndClosesIt) {
    // Leaves a value chip's options open first, so that the test can see the filter popup close
    // them.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.pivot_editor.pivot_editor_chip = 0; });
    open_popup();
    EXPECT_TRUE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.filter, 0u);
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.values, (Texts{"a", "b", "c"}));
    EXPECT_FALSE(state().pivot_editor.pivot_editor_chip) << "the value chip's options close";
    // The same call closes an open popup, and the value list is emptied with it.
    open_popup();
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_TRUE(state().pivot_editor.pivot_filter_search.values.empty());

    // A filter index past the filters, or no pivot in the editor: nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.toggle_filter_popup(1, cx); });
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.pivot_editor.pivot_editor_target.reset();
        a.toggle_filter_popup(0, cx);
    });
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
}

TEST_F(PivotFilterPopup, SingleTogglesKeepTheFilterActive) {
    open_popup();
    tick("b", false);
    EXPECT_FALSE(filter().active) << "unticked on an inactive filter: already everything";
    // An inactive filter counts as everything included, so unticking "b" starts from the full list
    // a, b, c and stores the rest.
    tick("b", true);
    EXPECT_TRUE(filter().active);
    EXPECT_EQ(filter().include, (Texts{"a", "c"}));
    EXPECT_EQ(row_keys(), (std::vector<datatable::PivotKey>{{"a"}, {"c"}})) << "the pivot is computed again";
    tick("b", false);
    // A value ticked again is appended, not sorted back in, which gives a, c, b.
    EXPECT_EQ(filter().include, (Texts{"a", "c", "b"}));
    EXPECT_TRUE(filter().active) << "a single toggle never deactivates";
}

TEST_F(PivotFilterPopup, SelectAllActsOnTheVisibleValues) {
    open_popup();
    select_all(false);
    EXPECT_FALSE(filter().active) << "nothing to select on an inactive filter";
    // The capital "A" matches just "a". Unticking the visible values therefore takes "a" out of
    // the full list and leaves b and c, though neither was on show.
    type("A");
    select_all(true);
    EXPECT_TRUE(filter().active);
    EXPECT_EQ(filter().include, (Texts{"b", "c"}));
    EXPECT_EQ(row_keys(), (std::vector<datatable::PivotKey>{{"b"}, {"c"}}));
    // With the search emptied all three values are visible again. Selecting them makes the list
    // complete, and unlike a single toggle this turns the filter off and empties its include list.
    type("");
    select_all(false);
    EXPECT_FALSE(filter().active) << "every listed value selected again";
    EXPECT_TRUE(filter().include.empty());
    EXPECT_EQ(row_keys().size(), 3u);
}

TEST_F(PivotFilterPopup, ClearFilterDeactivatesAndKeepsThePopupOpen) {
    open_popup();
    tick("a", true);
    ASSERT_TRUE(filter().active);
    // Clearing changes the pivot's filter and leaves the popup's own state alone; closing takes a
    // separate call.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_filter_clear(0, cx); });
    EXPECT_FALSE(filter().active);
    EXPECT_TRUE(filter().include.empty());
    EXPECT_TRUE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_EQ(row_keys().size(), 3u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_filter_popup(cx); });
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
}

}  // namespace
}  // namespace vantorix
