// A sheet's keys in the window as a user presses them: Select All over
// every row with the status row's summary of it, one paste taken back by
// one Undo, and formulas copied on one sheet pasted on another, as
// formulas and as values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "platform/ui/clipboard.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/style.h"
#include "src/core/actions.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

class GridKeysWindow : public WindowFixture {
protected:
    SheetHandle sheet() { return *state().workspace.active_tab()->sheet(); }
    const DataTable& table() { return sheet().read(); }
    void put(uint64_t row, uint64_t col, std::string text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text)));
            scx.notify();
        });
        draw();
    }
    std::string summary() { return win().text("footer-selection-summary").value_or("(none)"); }
};

// A data set of 100,000 records under its header (sheet rows 0 … 100,000)
// with a hidden row, so that the visible row list ends early and goes on
// row by row: Ctrl+A still reaches the last record, and the status row sums
// the whole file.
TEST_F(GridKeysWindow, SelectAllReachesTheLastRowPastTheVisibleRowList) {
    std::vector<datatable::TextRow> records;
    records.reserve(100'000);
    for (int i = 1; i <= 100'000; ++i) records.push_back({std::to_string(i), "x"});
    auto data = std::make_shared<datatable::Dataset>(datatable::Dataset::from_rows("rows", {"n", "label"}, std::move(records)));
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.load_dataset(data);
        t.view.hidden_rows.insert(3);
        t.rebuild_visible_rows();
        scx.notify();
    });
    ASSERT_FALSE(table().view.visible_rows.empty());
    ASSERT_LT(table().view.visible_rows.back(), 100'000u);
    cursor_at(0, 0);
    keys("ctrl-a");
    EXPECT_EQ(table().view.selection_anchor, (datatable::Cell{0, 0}));
    EXPECT_EQ(table().view.cursor, (datatable::Cell{100'000, 1}));
    EXPECT_NE(summary().find("Sum 5,000,050,000"), std::string::npos) << summary();
}

// Ctrl+A on a sheet of six typed cells: Count is the six, not the cells of
// the selection.
TEST_F(GridKeysWindow, SelectAllCountsTheFilledCells) {
    const char* texts[] = {"1", "2", "3", "north", "south", "=A1+A2"};
    for (uint64_t i = 0; i < 6; ++i) put(i % 3, i / 3, texts[i]);
    cursor_at(0, 0);
    keys("ctrl-a");
    EXPECT_EQ(summary().find("Count \u2265"), std::string::npos) << summary();
    EXPECT_NE(summary().find("Sum 9 \u00b7 Avg 2.25 \u00b7 Count 6"), std::string::npos) << summary();
}

// A paste brings texts and their styles; the first Ctrl+Z takes all of it
// back and Ctrl+Shift+Z brings all of it again.
TEST_F(GridKeysWindow, OnePasteIsOneUndo) {
    put(0, 0, "1");
    put(1, 0, "2");
    cursor_at(0, 0);
    keys("shift-down ctrl-c");
    cursor_at(0, 2);
    keys("ctrl-v");
    ASSERT_EQ(table().cell_input_text(0, 2), "1");
    ASSERT_EQ(table().cell_input_text(1, 2), "2");
    keys("ctrl-z");
    EXPECT_EQ(table().cell_input_text(0, 2), "") << "the first Undo removes the paste";
    EXPECT_EQ(table().cell_input_text(1, 2), "");
    EXPECT_EQ(table().cell_input_text(0, 0), "1") << "and nothing before it";
    keys("ctrl-shift-z");
    EXPECT_EQ(table().cell_input_text(0, 2), "1");
    EXPECT_EQ(table().cell_input_text(1, 2), "2");
    keys("ctrl-z");
    EXPECT_EQ(table().cell_input_text(1, 2), "");
}

// A block of figures and formulas copied with Ctrl+C on one sheet and pasted
// with Ctrl+V on a new sheet two rows down and two columns right: the
// relative references move with the block as they do on its own sheet, the
// absolute one stays, and the results are the new sheet's own. One Ctrl+Z
// takes the paste back.
TEST_F(GridKeysWindow, FormulasPastedOnAnotherSheetMoveWithTheBlock) {
    put(0, 0, "3");
    put(0, 1, "=A1*2");
    put(1, 0, "4");
    put(1, 1, "=A2+$A$1");
    cursor_at(0, 0);
    keys("shift-down shift-right ctrl-c");
    const SheetHandle first = sheet();
    click("pane-new-tab-0");
    ASSERT_NE(sheet().id(), first.id()) << "a new sheet is active";
    put(0, 0, "100");
    cursor_at(2, 2);
    keys("ctrl-v");
    struct Case {
        uint64_t row, col;
        const char* text;
        const char* shown;
    };
    // C3 3, C4 4; D3 =C3*2 is 6; D4 =C4+$A$1 reads this sheet's A1: 104.
    for (const Case& c : {Case{2, 2, "3", "3"}, Case{3, 2, "4", "4"}, Case{2, 3, "=C3*2", "6"},
                          Case{3, 3, "=C4+$A$1", "104"}}) {
        EXPECT_EQ(table().cell_input_text(c.row, c.col), c.text) << c.row << "," << c.col;
        EXPECT_EQ(table().styled_cell(c.row, c.col), c.shown) << c.row << "," << c.col;
    }
    keys("ctrl-z");
    EXPECT_EQ(table().cell_input_text(2, 3), "");
    EXPECT_EQ(table().cell_input_text(3, 3), "");
    EXPECT_EQ(table().cell_input_text(0, 0), "100");
    EXPECT_EQ(first.read().cell_input_text(1, 1), "=A2+$A$1") << "the copied sheet keeps its own";
}

// Paste Special (values only) with Ctrl+Alt+V on another sheet writes what
// the copied formulas computed, whole, as it does on the copy's own sheet:
// not their texts without the "=", and not the twelve digits shown.
TEST_F(GridKeysWindow, ValuesPastedOnAnotherSheetAreTheFormulasResults) {
    put(0, 0, "100.5");
    put(0, 1, "=A1*(1+0.05)");
    put(1, 0, "1");
    put(1, 1, "=A2/3");
    put(2, 1, "word");
    cursor_at(0, 0);
    keys("shift-down shift-down shift-right ctrl-c");
    click("pane-new-tab-0");
    cursor_at(4, 3);
    keys("ctrl-alt-v");
    // 100.5 × 1.05 is 105.525; 1/3 in its seventeen digits.
    const char* want[3][2] = {{"100.5", "105.525"}, {"1", "0.3333333333333333"}, {"", "word"}};
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 2; ++c)
            EXPECT_EQ(table().cell_input_text(4 + r, 3 + c), want[r][c]) << r << "," << c;
    keys("ctrl-z");
    EXPECT_EQ(table().cell_input_text(4, 4), "");
}

// A shared sheet whose editor seat is taken refuses the grid's own edits,
// the fill handle, Delete, Paste and Undo among them, and every refusal
// says why with the view-only card; none of them points the user to a Data
// View and loading it into memory. Nothing of the sheet changes.
TEST_F(GridKeysWindow, AViewOnlySheetRefusesWithTheViewOnlyCard) {
    const std::string view_only =
        "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.";
    put(0, 0, "1");
    put(1, 0, "2");
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.edit.view_only = true;
        scx.notify();
    });
    cursor_at(0, 0);
    keys("shift-down");
    // Something to paste: copying is no edit, so it is not refused.
    keys("ctrl-c");
    std::vector<std::string> expected;
    // The fill handle dragged two rows further down.
    const ui::Point handle = centre("fill-handle");
    const ui::Point a4 = centre("e" + std::to_string(uint64_t{3} << 32));
    press(handle);
    move_to({handle.x, (handle.y + a4.y) / 2});
    move_to(a4);
    release(a4);
    expected.push_back(view_only);
    for (const char* k : {"delete", "ctrl-v", "ctrl-z", "ctrl-d"}) {
        keys(k);
        expected.push_back(view_only);
    }
    std::vector<std::string> shown;
    for (const Notification& n : state().notices.notifications) {
        shown.push_back(n.message);
        EXPECT_EQ(n.kind, NotificationKind::Warning) << n.message;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(table().cell_input_text(0, 0), "1");
    EXPECT_EQ(table().cell_input_text(1, 0), "2");
    EXPECT_EQ(table().cell_input_text(2, 0), "");
    EXPECT_EQ(table().cell_input_text(3, 0), "");
}

// On a view-only sheet a list cell's dropdown still opens, but the item the
// user picks, with the mouse or with Enter, is refused like typing into the
// cell: the cell keeps its value and its warning flag, and each refusal
// shows the view-only card.
TEST_F(GridKeysWindow, AViewOnlySheetRefusesAPickFromTheListDropdown) {
    const std::string view_only =
        "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.";
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        datatable::ValidationRule list;
        list.kind = "list";
        list.range = {1, 1, 1, 1};
        list.formula1 = "\"a,b,c\"";
        list.error_style = "warning";
        (void)datatable::add_validation_rule(t, std::move(list));
        scx.notify();
    });
    put(1, 1, "z");
    const auto flagged = [&] { return datatable::editing_state(table()).validation.flagged->count(datatable::Cell{1, 1}); };
    ASSERT_TRUE(flagged());
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.edit.view_only = true;
        scx.notify();
    });
    cursor_at(0, 0);
    click("dv-chevron-1-1");
    ASSERT_TRUE(win().bounds("dv-dd-item-1")) << "the dropdown opens for looking";
    click("dv-dd-item-1");
    EXPECT_FALSE(win().bounds("dv-dd-item-1"));
    keys("alt-down down enter");
    keys("x");
    std::vector<std::string> shown;
    for (const Notification& n : state().notices.notifications) {
        shown.push_back(n.message);
        EXPECT_EQ(n.kind, NotificationKind::Warning) << n.message;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{view_only, view_only, view_only}));
    EXPECT_EQ(table().cell_input_text(1, 1), "z");
    EXPECT_TRUE(flagged());
    EXPECT_EQ(table().edit.edit_mode, datatable::EditMode::Idle);
}

// Refusals that change nothing still tell the user, once, as an error card
// that names the command: a paste whose block would run past the last row
// the sheet can hold, and a format change the full style sheet cannot take.
TEST_F(GridKeysWindow, RefusedPasteAndFormatShowAnErrorCard) {
    constexpr uint64_t kLastRow = 4'294'967'295;
    ui::write_to_clipboard({"1\n2", std::nullopt, std::nullopt});
    cursor_at(kLastRow, 0);
    keys("ctrl-v");
    EXPECT_EQ(table().cell_input_text(kLastRow, 0), "");

    auto full = std::make_shared<sheetcore::StyleSheet>();
    for (int i = 0; i < 65535; ++i) {
        sheetcore::Style st;
        st.align = static_cast<uint8_t>(i % 200);
        st.number_format = static_cast<uint16_t>(i / 200 + 1);
        ASSERT_TRUE(full->intern(st));
    }
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        t.format.style_sheet = full;
        scx.notify();
    });
    cursor_at(0, 0);
    win().dispatch_action(ui::Action(zorbel::FormatBold));
    draw();
    EXPECT_FALSE(table().format.cell_styles && !table().format.cell_styles->empty());

    std::vector<std::string> shown;
    for (const Notification& n : state().notices.notifications) {
        shown.push_back(n.message);
        EXPECT_EQ(n.kind, NotificationKind::Error) << n.message;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Paste: the pasted block reaches past row 4294967296 or column 4294967296; nothing was pasted",
                         "Format: the style sheet already holds 65535 distinct entries"}));
    EXPECT_FALSE(table().clip.paste_notice);
    EXPECT_FALSE(table().edit.style_notice);
}

// A sort the sheet refuses, here one that would split a block merged over
// two rows, leaves the rows as they were and says why, once, as an error
// card that names the command.
TEST_F(GridKeysWindow, ARefusedSortShowsAnErrorCard) {
    const char* texts[] = {"3", "1", "2"};
    for (uint64_t r = 0; r < 3; ++r) put(r, 0, texts[r]);
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        auto merges = std::make_shared<sheetcore::MergeMap>();
        merges->add(sheetcore::MergeRange{0, 1, 2, 1});
        t.format.merges = merges;
        scx.notify();
    });
    cursor_at(0, 0);
    win().dispatch_action(ui::Action(zorbel::DataSortAsc));
    draw();
    EXPECT_EQ(table().cell_input_text(0, 0), "3");
    EXPECT_EQ(table().cell_input_text(1, 0), "1");
    std::vector<std::string> shown;
    for (const Notification& n : state().notices.notifications) {
        shown.push_back(n.message);
        EXPECT_EQ(n.kind, NotificationKind::Error) << n.message;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Sort: the merged cells at B1 span rows 1 to 2; unmerge them to sort"}));
    EXPECT_FALSE(table().edit.sort_notice);
}

}  // namespace
}  // namespace vantorix::testing
