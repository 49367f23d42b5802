// The format bar in the main window: its frame above a sheet, fonts and
// sizes set through it and undone from it, the typed size, and chart
// insertion from its menu.
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "src/bars/currency.h"
#include "src/tests/window_fixture.h"
#include "ui-components/format_bar/consensus.h"
#include "sheetcore/vertical_align.h"

namespace vantorix::testing {
namespace {

using ui_components::FormatPopup;

// Tests act through clicks and keystrokes on drawn elements, then read the result from the sheet's
// own data. The helpers ask for the active sheet at the time of the call, so they follow a change
// of tab. sheet() dereferences the optional unchecked: a test that makes a paper or another
// non-sheet tab active must not call it, table() or select().
class FormatBarWindow : public WindowFixture {
protected:
    SheetHandle sheet() { return *state().active_sheet(); }
    const DataTable& table() { return sheet().read(); }
    // Cells are zero-based {row, column}, and anchor and cursor are opposite corners of the
    // selection. They are written straight into the view, so the draw is needed before the next
    // click for the bar to show the new selection.
    void select(datatable::Cell anchor, datatable::Cell cursor) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
        draw();
    }
    // The cell's style holds a font index, which the style sheet resolves. The result may be null
    // and points into the style sheet, so fetch it again after a click that can change styles.
    const sheetcore::Font* font_at(uint64_t row, uint64_t col) {
        return table().format.style_sheet->font(table().cell_style(row, col).font);
    }
    // A cell without a font counts as 12, so one press of the grow button on a fresh cell gives 13
    // and its undo gives 12 again.
    float size_at(uint64_t row, uint64_t col) {
        const sheetcore::Font* f = font_at(row, col);
        return f ? f->size : 12.0f;
    }
    // A missing font and a font that names no family both give "", so an empty result means that
    // no family has been chosen.
    std::string family_at(uint64_t row, uint64_t col) {
        const sheetcore::Font* f = font_at(row, col);
        return f && f->family ? **f->family : "";
    }
};

TEST_F(FormatBarWindow, TheBarStandsAboveTheFormulaBarInThePanelColour) {
    const ui::Bounds bar_undo = bounds("fmt-undo");
    const ui::Bounds fx = bounds("fx-bar-0");
    // y grows downwards, so the smaller origin is the higher one.
    EXPECT_LT(bar_undo.origin.y, fx.origin.y);
    const auto theme = configs::current_config(app).theme;
    const int y = static_cast<int>(bar_undo.origin.y + bar_undo.size.height / 2);
    // Between Redo and the first separator the bar's own background shows.
    const ui::Bounds redo = bounds("fmt-redo");
    EXPECT_EQ(pixel(static_cast<int>(redo.origin.x + redo.size.width + 1), y), hex(theme.bg_panel));
    // Each listed control must have been laid out in the drawn window; the id in the message tells
    // which one is missing.
    for (std::string_view id : ui_components::kControlIds) EXPECT_TRUE(win().bounds(std::string(id))) << id;
}

TEST_F(FormatBarWindow, ANewUserPicksAFamilyGrowsTheTextAndUndoesFromTheBar) {
    select({1, 1}, {2, 2});  // B2:C3
    click("fmt-ff-box");
    // The family items can be clicked only while this popup is open, so the test stops here if it
    // is not.
    ASSERT_EQ(state().bars.format_bar.popup, FormatPopup::FontFamily);
    click("ffp-common-0");
    EXPECT_EQ(state().bars.format_bar.popup, FormatPopup::Closed);
    // Rows 1 and 2 by columns 1 and 2 are the four selected cells; A1, outside the selection, must
    // keep no family.
    for (uint64_t r : {1, 2})
        for (uint64_t c : {1, 2}) EXPECT_EQ(family_at(r, c), "DejaVu Sans");
    EXPECT_EQ(family_at(0, 0), "");
    ASSERT_FALSE(state().bars.format_bar.recent_fonts.empty());
    EXPECT_EQ(*state().bars.format_bar.recent_fonts[0], "DejaVu Sans");
    EXPECT_EQ(win().text("fmt-ff-box"), "DejaVu Sans");

    click("fmt-fs-inc");
    EXPECT_FLOAT_EQ(size_at(1, 1), 13.0f);
    EXPECT_FLOAT_EQ(size_at(2, 2), 13.0f);
    EXPECT_EQ(win().text("fmt-fs-box"), "13");

    // The family and the size are two undo steps: the first Undo takes 13 back to 12 and leaves
    // the family, the second removes the family. Redo then brings the family back, checked at the
    // opposite corner of the selection.
    click("fmt-undo");
    EXPECT_FLOAT_EQ(size_at(1, 1), 12.0f);
    EXPECT_EQ(family_at(1, 1), "DejaVu Sans");
    click("fmt-undo");
    EXPECT_EQ(family_at(1, 1), "");
    click("fmt-redo");
    EXPECT_EQ(family_at(2, 2), "DejaVu Sans");
}

// The first pixel row of a cell's text ink, from the cell's top; -1 for none.
int ink_top(const ui::Image& img, const ui::Bounds& cell) {
    // Rows are scanned from the top, so the first dark pixel found is in the topmost ink row. The
    // scan stays a pixel or two inside the cell, as a line drawn along its edge would otherwise
    // count as ink.
    for (int y = static_cast<int>(cell.origin.y) + 1; y < static_cast<int>(cell.origin.y + cell.size.height) - 1; ++y)
        for (int x = static_cast<int>(cell.origin.x) + 2; x < static_cast<int>(cell.origin.x + cell.size.width) - 2; ++x) {
            const uint32_t p = img.pixel(x, y);
            // The three upper bytes are the colour channels and the lowest byte is ignored. Their
            // sum runs to 765: a grey of 96 a channel gives 288 and is ink, one of 128 gives 384
            // and is not.
            if (((p >> 24) & 0xff) + ((p >> 16) & 0xff) + ((p >> 8) & 0xff) < 300)
                return y - static_cast<int>(cell.origin.y);
        }
    return -1;
}

// A cell given a format that says nothing of the vertical alignment shows
// its text where a plain cell does; Align Top and Align Bottom move it.
TEST_F(FormatBarWindow, AFormattedCellsTextStandsWhereAPlainCellsDoes) {
    // Both cells get the same text, so their first ink rows can be compared. A false result from
    // enter_cell_text means the text was accepted.
    for (uint64_t c : {0, 1})
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, c, "Hg"));
        });
    // Only B1 is selected, which leaves A1 without a format as the reference.
    select({0, 1}, {0, 1});
    click("fmt-align-l");
    ASSERT_EQ(table().cell_style(0, 1).align, 1);
    // Align Left gives the cell a style but leaves the vertical alignment unset, which is the case
    // under test.
    EXPECT_EQ(table().cell_style(0, 1).vertical_align, sheetcore::kVerticalNotSet);
    // In row 0 the number in a cell's element id is just its column: "e0" is A1 and "e1" is B1.
    auto cell = [&](uint64_t col) { return bounds("e" + std::to_string(col)); };
    const int plain = ink_top(draw(), cell(0));
    // Without this check two cells with no ink would both give -1 and the comparison below would
    // pass.
    ASSERT_GE(plain, 0) << "the plain cell's text is drawn";
    EXPECT_EQ(ink_top(draw(), cell(1)), plain);

    click("fmt-valign-btn");
    click("fmt-valign-Align Top");
    EXPECT_EQ(table().cell_style(0, 1).vertical_align, sheetcore::kVerticalTop);
    EXPECT_LT(ink_top(draw(), cell(1)), plain);
    click("fmt-valign-btn");
    click("fmt-valign-Align Bottom");
    EXPECT_GT(ink_top(draw(), cell(1)), plain);
}

// On a sheet of 30,000 texts the bar's consensus follows each commit and
// each undo: "Decrease Decimals" takes a typed 1.25 to "0.0" and is off for
// a typed whole number, whatever the cell held when the bar last looked.
TEST_F(FormatBarWindow, TheDecimalButtonFollowsEachCommitAndItsUndo) {
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        // 3,000 rows of 10 columns make the 30,000 texts. Row 0 stays empty, so A1 is free for the
        // typed values.
        for (uint64_t r = 1; r < 3001; ++r)
            for (uint64_t c = 0; c < 10; ++c) t.set_cell_text(r, c, "text " + std::to_string(r));
        cx.notify();
    });
    auto code_at_a1 = [&] { return *table().format.style_sheet->number_format(table().cell_style(0, 0).number_format); };
    // Commits into A1 without the keyboard. The notify announces the change, and select() puts the
    // cursor on A1 and draws, so the bar has looked at the new value before the next click.
    auto commit = [&](const char* text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, text));
            cx.notify();
        });
        select({0, 0}, {0, 0});
    };
    // Read before the first commit, so the test need not know the code of an unformatted cell.
    const std::string general = code_at_a1();
    commit("1.25");
    // 1.25 shows two decimals, so one press leaves one: "0.0". The Undo after it removes the
    // format and must leave the typed text.
    click("fmt-dec-dec");
    EXPECT_EQ(code_at_a1(), "0.0");
    click("fmt-undo");
    EXPECT_EQ(code_at_a1(), general);
    EXPECT_EQ(table().cell_input_text(0, 0), "1.25");

    commit("7");
    click("fmt-dec-dec");
    EXPECT_EQ(code_at_a1(), general) << "a whole number has no decimals to drop";
    // The press on 7 must have left no undo step. This Undo therefore takes back the commit of 7
    // itself and A1 reads 1.25 again, for which the button must be on once more.
    click("fmt-undo");
    draw();
    EXPECT_EQ(table().cell_input_text(0, 0), "1.25");
    click("fmt-dec-dec");
    EXPECT_EQ(code_at_a1(), "0.0");
}

TEST_F(FormatBarWindow, ASizeTypedIntoTheBoxIsCommittedOnEnter) {
    ASSERT_FALSE(datatable::enter_cell_text(*const_cast<DataTable*>(&table()), 0, 0, "hello"));
    select({0, 0}, {0, 0});
    click("fmt-fs-box");
    EXPECT_EQ(state().bars.format_bar.popup, FormatPopup::FontSize);
    ASSERT_TRUE(win().bounds("fmt-font-size-input"));
    // The two backspaces erase the "12" of a cell without a font; a different starting size could
    // need another count.
    win().simulate_keystrokes("backspace backspace 1 0 . 5 enter");
    draw();
    EXPECT_FLOAT_EQ(size_at(0, 0), 10.5f);
    EXPECT_EQ(state().bars.format_bar.popup, FormatPopup::Closed);
    EXPECT_EQ(win().text("fmt-fs-box"), "10.5");
}

TEST_F(FormatBarWindow, ATileOnATemporaryQueryTabShowsTheErrorCardAndChangesNoSheet) {
    std::vector<std::string> placed;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The recorder stands in for the real placing, so an empty list shows that the tile never
        // got that far.
        a.bars.chart_insertion.place = [&](VantorApp&, const SheetHandle&, const std::string& s, ui::Context<VantorApp>&) {
            placed.push_back(s);
        };
        a.add_sheet_tab(cx);
        // Index 1 is the tab just added, behind the one the window starts with.
        a.workspace.panes[0].tabs[1].temporary = true;
        cx.notify();
    });
    draw();
    // Counted after the extra tab was added, so an equal count later means that the press made no
    // new sheet.
    const size_t tabs = state().workspace.tab_count();
    click("fmt-insert-chart-btn");
    ASSERT_TRUE(win().bounds("fmt-chart-menu"));
    click("fmt-chart-points");
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(state().workspace.tab_count(), tabs);
    EXPECT_EQ(state().bars.format_bar.popup, FormatPopup::Closed);
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message, kChartOnTemporaryView);
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
}

TEST_F(FormatBarWindow, ATilePlacesItsKindsSourceOnTheActiveSheet) {
    std::vector<std::string> placed;
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        // Stands in for the lines that name a layer's data: geo_points gets x alone, other marks
        // get x and y. The expected source below depends on this.
        a.bars.chart_insertion.layer_lines = [](VantorApp&, std::string_view mark) {
            return std::string("x = \"A1:A3\"\n") + (mark == "geo_points" ? "" : "y = \"B1:B3\"\n");
        };
        a.bars.chart_insertion.place = [&](VantorApp&, const SheetHandle& s, const std::string& src,
                                      ui::Context<VantorApp>&) {
            EXPECT_EQ(s, sheet());
            placed.push_back(src);
        };
    });
    click("fmt-insert-chart-btn");
    // The map tiles lie below the menu's 460 px: the wheel scrolls the
    // menu and never the sheet beneath it.
    const double sheet_offset = table().view.grid_rows.scroll_offset();
    // The centre is looked up and the window drawn for each turn, so every wheel event meets the
    // current layout.
    for (int i = 0; i < 10; ++i) {
        win().dispatch_scroll_wheel({centre("fmt-chart-menu"), {0, -200}, true, {}});
        draw();
    }
    EXPECT_EQ(table().view.grid_rows.scroll_offset(), sheet_offset);
    const ui::Bounds menu = bounds("fmt-chart-menu"), tile = bounds("fmt-chart-geo_points");
    // The tile must have come into the menu's visible part, or the click below would not land on
    // it.
    ASSERT_LE(tile.origin.y + tile.size.height, menu.origin.y + menu.size.height);
    click("fmt-chart-geo_points");
    ASSERT_EQ(placed.size(), 1u);
    // A map kind puts its coord_geo line before [plot], and the lines from layer_lines follow the
    // mark.
    EXPECT_EQ(placed[0],
              "coord_geo = { region = \"world\", projection = \"auto\" }\n\n[plot]\n\n[[layer]]\nmark = "
              "\"geo_points\"\nx = \"A1:A3\"\n");
    EXPECT_FALSE(win().bounds("fmt-chart-menu"));
}

TEST_F(FormatBarWindow, ATileWithAPaperActiveMakesANewSheetForThePlot) {
    std::vector<std::string> placed;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.bars.chart_insertion.place = [&](VantorApp&, const SheetHandle&, const std::string& src,
                                      ui::Context<VantorApp>&) { placed.push_back(src); };
        a.new_paper_tab(cx);
    });
    draw();
    ASSERT_FALSE(state().active_sheet());
    // The bar is shown only over sheets: the chart menu is reached here
    // through the operation behind its tiles.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { insert_chart_kind(a, "bars", cx); });
    draw();
    EXPECT_TRUE(state().active_sheet());
    ASSERT_EQ(placed.size(), 1u);
    // This test sets no layer_lines, and the source for the new sheet ends with the mark line,
    // without x or y.
    EXPECT_EQ(placed[0], "[plot]\n\n[[layer]]\nmark = \"bars\"\n");
}

TEST_F(FormatBarWindow, UndoWithAPopupOpenClosesItAndUndoes) {
    select({0, 0}, {0, 0});
    click("fmt-fs-inc");
    EXPECT_FLOAT_EQ(size_at(0, 0), 13.0f);
    click("fmt-ff-box");
    ASSERT_EQ(state().bars.format_bar.popup, FormatPopup::FontFamily);
    // One click must do both: the open popup may not swallow it, and the size goes from 13 back to
    // 12.
    click("fmt-undo");
    EXPECT_EQ(state().bars.format_bar.popup, FormatPopup::Closed);
    EXPECT_FLOAT_EQ(size_at(0, 0), 12.0f);
}

// On a shared sheet attached for viewing the bar's Undo keeps the step, as
// the Undo key does, and the card gives the view-only reason.
TEST_F(FormatBarWindow, UndoOnAViewOnlySheetKeepsTheStepAndSaysWhy) {
    select({0, 0}, {0, 0});
    click("fmt-bold");
    ASSERT_TRUE(font_at(0, 0) && font_at(0, 0)->bold);
    // Set after the bold was applied, so there is a step to undo. The notices are then cleared, so
    // the last one can only come from what follows.
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    click("fmt-undo");
    draw();
    EXPECT_TRUE(font_at(0, 0)->bold);
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message,
              "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.");
}

TEST_F(FormatBarWindow, BordersTakeTheBarsColourAndStyleOrBlackThinOnceTheWindowIsGone) {
    select({1, 1}, {1, 1});
    const sheetcore::Rgba red{1, 0, 0, 1};
    const ui::WeakEntity<VantorApp> self = main->state.downgrade();
    set_format_color(self, red, app);
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.bars.format_bar.current_border_style = sheetcore::BorderLineStyle::Thick; });
    style_selection_with(self, sheet(), sheetcore::BorderKind::All, app);
    const auto border = [&] { return *table().format.style_sheet->border(table().cell_style(1, 1).border); };
    EXPECT_EQ(border().color, red);
    EXPECT_EQ(border().edges[0], sheetcore::BorderLineStyle::Thick);
    // An empty handle leaves no bar to take colour and style from, yet the sheet passed in is
    // still styled: the border goes from red and thick to black and thin.
    style_selection_with(ui::WeakEntity<VantorApp>{}, sheet(), sheetcore::BorderKind::All, app);
    EXPECT_EQ(border().color, (sheetcore::Rgba{0, 0, 0, 1}));
    EXPECT_EQ(border().edges[3], sheetcore::BorderLineStyle::Thin);
    // Closing when nothing is open still closes, and clears the custom colour.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.bars.format_bar.custom_color_open = true; });
    set_format_popup(self, app);
    EXPECT_EQ(state().bars.format_bar.popup, FormatPopup::Closed);
    EXPECT_FALSE(state().bars.format_bar.custom_color_open);
}

// The bar's two currency buttons on a typed amount, in a currency whose
// symbol holds letters (read unquoted, "H" would be an hour code).
TEST_F(FormatBarWindow, TheCurrencyButtonsShowTheLocalesSymbolInTheCell) {
    configs::change_config(app, [](configs::Config& c) { c.currency_locale = "zh-HK"; });
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        (void)datatable::enter_cell_text(t, 1, 1, "1234.5");
        (void)datatable::enter_cell_text(t, 2, 1, "-1234.5");
    });
    select({1, 1}, {2, 1});
    click("fmt-currency");
    EXPECT_EQ(table().styled_cell(1, 1), "HK$1,234.50");
    EXPECT_EQ(table().styled_cell(2, 1), "-HK$1,234.50");
    EXPECT_TRUE(ui_components::compute_format_consensus(table()).currency) << "the button shows on";
    // Switches the currency format off first, so the coloured button starts from plain amounts.
    click("fmt-currency");
    click("fmt-currency-colored");
    EXPECT_EQ(table().styled_cell(1, 1), "HK$1,234.50");
    EXPECT_EQ(table().styled_cell(2, 1), "-HK$1,234.50");
}

// A size typed into the box grows the rows it needs (36 pt text asks for
// 36 + 12 px); one Undo takes the size and the rows back, a height the user
// had given a row included, and Redo brings both again.
TEST_F(FormatBarWindow, UndoOfATypedSizeTakesTheRowsBackWithTheText) {
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "Tall"));
        ASSERT_FALSE(datatable::enter_cell_text(t, 1, 0, "Taller"));
        // The two rows differ on purpose: the second has a height of its own and the first has
        // none, and Undo must tell them apart. Heights written directly need the row offsets
        // rebuilt.
        t.view.row_heights[1] = 50.0f;
        t.rebuild_row_offsets();
        cx.notify();
    });
    select({0, 0}, {1, 0});
    // This handle's position follows the heights of the rows above it, so it shows that the drawn
    // layout changes and not just the stored heights.
    const float below_before = bounds("er-row-resize2").origin.y;
    const size_t depth = table().history.undo_stack.size();
    click("fmt-fs-box");
    win().simulate_keystrokes("backspace backspace 3 6 enter");
    draw();
    ASSERT_FLOAT_EQ(size_at(0, 0), 36.0f);
    ASSERT_EQ(table().history.undo_stack.size(), depth + 1) << "one step";
    EXPECT_FLOAT_EQ(table().view.row_heights.at(0), 48.0f);
    // 36 + 12 = 48 replaces the 50 set above, so a typed size can also lower a row.
    EXPECT_FLOAT_EQ(table().view.row_heights.at(1), 48.0f);
    const float below_sized = bounds("er-row-resize2").origin.y;

    click("fmt-undo");
    EXPECT_FLOAT_EQ(size_at(0, 0), 12.0f);
    // Undo must remove the entry, not store a default height in its place.
    EXPECT_FALSE(table().view.row_heights.count(0)) << "the first row had no height of its own";
    ASSERT_TRUE(table().view.row_heights.count(1));
    EXPECT_FLOAT_EQ(table().view.row_heights.at(1), 50.0f);
    EXPECT_EQ(bounds("er-row-resize2").origin.y, below_before);

    click("fmt-redo");
    EXPECT_FLOAT_EQ(size_at(1, 0), 36.0f);
    EXPECT_FLOAT_EQ(table().view.row_heights.at(0), 48.0f);
    EXPECT_FLOAT_EQ(table().view.row_heights.at(1), 48.0f);
    EXPECT_EQ(bounds("er-row-resize2").origin.y, below_sized);
}

// A locale without an entry of its own falls back to its language: "de_CH" and "de-AT" both get
// the sign of "de", and "en-IE" gets that of "en".
TEST(CurrencyTable, TagsArePrefixesOfTheLocaleByteForByte) {
    const std::pair<const char*, const char*> cases[] = {
        {"ja", "\u00A5"},  {"de", "\u20AC"}, {"de_CH", "\u20AC"}, {"en-IE", "$"},  {"en", "$"},
        {"zh-TW", "\u00A5"}, {"en-US-POSIX", "$"}, {"de-AT", "\u20AC"},
    };
    for (const auto& [locale, symbol] : cases)
        EXPECT_EQ(currency_for_locale(std::string_view(locale)), symbol) << locale;
    EXPECT_EQ(currency_format_code("kr"), "\"kr\"#,##0.00");
    // The lookup is passed in as a function, so the test does not depend on the real environment;
    // null stands for a variable that is not set.
    const auto language = [](const char* value) {
        return locale_from_environment([value](const char* name) -> const char* {
            return std::string_view(name) == "LANGUAGE" ? value : nullptr;
        });
    };
    // LANGUAGE may list several locales separated by colons: the first is taken, and its
    // underscore becomes a hyphen.
    EXPECT_EQ(language("pt_BR:en"), "pt-BR");
}

}  // namespace
}  // namespace vantorix::testing
