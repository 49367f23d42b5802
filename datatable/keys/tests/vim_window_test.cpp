// Vim mode of the grid driven through the offscreen window with vim
// switched on in the settings, key by key as a user types.
#include "datatable/editing/commit.h"
#include "datatable/editing/validation.h"
#include "datatable/keys/vim.h"
#include "datatable/render/tests/grid_fixture.h"
#include "datatable/tests/dataview_fixture.h"
#include "platform/ui/clipboard.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

class VimWindowTest : public testing::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        configs::Config c = testing::light_config();
        c.spreadsheet_vim_mode = true;
        configs::install_config(app, std::move(c));
    }
    // Key strokes in the binding syntax, then a frame.
    void keys(const std::string& strokes) {
        window->simulate_keystrokes(strokes);
        redraw();
    }
    // Characters as the keyboard types them.
    void input(const std::string& text) {
        window->simulate_input(text);
        redraw();
    }
    void fill(const std::vector<std::pair<Cell, std::string>>& cells) {
        change([&](DataTable& t) {
            for (const auto& [cell, text] : cells) ASSERT_FALSE(enter_cell_text(t, cell.row, cell.col, text));
            t.history.undo_stack.clear();
        });
    }
    std::string in(uint64_t row, uint64_t col) const { return t().cell_input_text(row, col); }
    VimMode mode() const { return vim_mode_of(t()); }
    bool editing() const { return t().edit.edit_mode == EditMode::Editing || t().edit.edit_mode == EditMode::Point; }
};

// "$" after an operator runs from the cursor to the row's last filled cell.
// On a row whose cells right of the cursor are empty it lands left of the
// cursor; "d$", "c$" and the repeat of "D" then act on the cursor cell
// alone, as "D" does, and leave the cells before the cursor as they were.
TEST_F(VimWindowTest, DollarAfterAnOperatorNeverReachesLeftOfTheCursor) {
    const struct Case {
        const char* keys;
        const char* typed;  // then Escape
        // Row 1 (A1:B1 filled, the cursor on D1) and row 2 (A2:B2 filled)
        // afterwards, four cells each.
        const char* row1[4];
        const char* row2[4];
    } cases[] = {
        {"d $", "", {"a1", "b1", "", ""}, {"a2", "b2", "", ""}},
        {"c $", "x", {"a1", "b1", "", "x"}, {"a2", "b2", "", ""}},
        {"shift-d j .", "", {"a1", "b1", "", ""}, {"a2", "b2", "", ""}},
        {"shift-c", "y", {"a1", "b1", "", "y"}, {"a2", "b2", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        change([](DataTable& t) { t.content.cell_texts = std::make_shared<CellTextMap>(); });
        fill({{{0, 0}, "a1"}, {{0, 1}, "b1"}, {{1, 0}, "a2"}, {{1, 1}, "b2"}});
        change([](DataTable& t) { t.select_cell(0, 3, false); });
        keys(c.keys);
        if (*c.typed) {
            input(c.typed);
            keys("escape");
        }
        EXPECT_EQ(mode(), VimMode::Normal);
        for (uint64_t col = 0; col < 4; ++col) {
            EXPECT_EQ(in(0, col), c.row1[col]) << "row 1, column " << col;
            EXPECT_EQ(in(1, col), c.row2[col]) << "row 2, column " << col;
        }
    }

    // From a filled cell with filled cells after it "d$" clears the cursor
    // cell through the last one, and one "u" brings them back.
    change([](DataTable& t) { t.content.cell_texts = std::make_shared<CellTextMap>(); });
    fill({{{2, 0}, "a"}, {{2, 1}, "b"}, {{2, 2}, "c"}, {{2, 3}, "d"}});
    change([](DataTable& t) { t.select_cell(2, 1, false); });
    keys("d $");
    EXPECT_EQ(in(2, 0), "a");
    for (uint64_t col = 1; col < 4; ++col) EXPECT_EQ(in(2, col), "") << col;
    EXPECT_EQ(t().view.cursor, (Cell{2, 1}));
    keys("u");
    EXPECT_EQ(in(2, 1) + in(2, 2) + in(2, 3), "bcd");
}

// Escape commits what Insert mode typed. A value the cell's validation
// refuses keeps the editor open in Insert mode with its message; the text
// can be mended and Escape commits it, or Escape pressed again on the
// refused text drops the edit and returns to Normal mode.
TEST_F(VimWindowTest, EscapeOnARefusedValueKeepsInsertModeThenDropsTheEdit) {
    change([](DataTable& t) {
        ValidationRule rule;
        rule.range = formula::CellRange{1, 1, 1, 1};
        rule.kind = "whole";
        rule.operator_ = "between";
        rule.formula1 = "1";
        rule.formula2 = "10";
        add_validation_rule(t, rule);
        t.select_cell(1, 1, false);
    });
    keys("i");
    input("99");
    keys("escape");
    EXPECT_TRUE(editing()) << "the refused value stays in the editor";
    EXPECT_EQ(t().edit.edit_buffer, "99");
    EXPECT_EQ(mode(), VimMode::Insert);
    EXPECT_EQ(in(1, 1), "");

    // Mended, Escape commits it.
    keys("backspace backspace");
    input("7");
    keys("escape");
    EXPECT_FALSE(editing());
    EXPECT_EQ(in(1, 1), "7");
    EXPECT_EQ(mode(), VimMode::Normal);

    // Refused again and Escape again: the edit is dropped, the cell keeps
    // its value and the keys are vim's once more.
    keys("s");
    input("42");
    keys("escape");
    ASSERT_TRUE(editing());
    keys("escape");
    EXPECT_FALSE(editing());
    EXPECT_EQ(in(1, 1), "7");
    EXPECT_EQ(mode(), VimMode::Normal);
    keys("j");
    EXPECT_EQ(t().view.cursor, (Cell{2, 1}));
    EXPECT_EQ(in(2, 1), "") << "j moved, it typed nothing";
}

TEST_F(VimWindowTest, SearchesAndRowCommandsPassOverHiddenRowsAndColumns) {
    fill({{{1, 0}, "needle"}, {{3, 0}, "needle"}, {{6, 0}, "needle"}, {{0, 2}, "needle"}, {{8, 1}, "other"}});
    change([](DataTable& t) {
        t.view.hidden_rows = {2, 3};
        t.rebuild_visible_rows();
        t.view.hidden_cols = {2};
        t.rebuild_visible_cols();
        t.select_cell(0, 0, false);
    });
    input("/needle");
    keys("enter");
    EXPECT_EQ(t().view.cursor, (Cell{1, 0})) << "A2";
    keys("n");
    EXPECT_EQ(t().view.cursor, (Cell{6, 0})) << "A7: A4 is hidden";
    keys("n");
    EXPECT_EQ(t().view.cursor, (Cell{1, 0})) << "back to A2: C1 is hidden";
    keys("shift-n");
    EXPECT_EQ(t().view.cursor, (Cell{6, 0}));
    keys("shift-n");
    EXPECT_EQ(t().view.cursor, (Cell{1, 0}));

    // ":4" names the hidden row 4: the cursor goes to row 5, the first shown
    // row after it, keeping its column.
    input(":4");
    keys("enter");
    EXPECT_EQ(t().view.cursor, (Cell{4, 0}));
    input("4G");
    EXPECT_EQ(t().view.cursor, (Cell{4, 0}));
}

// The same over a data set's rows, read cell by cell.
TEST_F(VimWindowTest, SearchOverADataSetPassesOverHiddenRows) {
    auto d = testing::dataset_over(testing::make_source(true), false);
    change([&](DataTable& t) { t.load_dataset(d); });
    redraw();
    ASSERT_EQ(in(3, 1), "b");
    ASSERT_EQ(in(4, 1), "O'Brien");
    ASSERT_EQ(in(8, 1), "a*b");
    ASSERT_EQ(in(8, 2), "abc");
    change([](DataTable& t) {
        t.view.hidden_rows = {3, 4};
        t.rebuild_visible_rows();
        t.select_cell(0, 0, false);
    });
    input("/b");
    keys("enter");
    EXPECT_EQ(t().view.cursor, (Cell{8, 1})) << "rows 4 and 5 are hidden";
    keys("n");
    EXPECT_EQ(t().view.cursor, (Cell{8, 2}));
    keys("n");
    EXPECT_EQ(t().view.cursor, (Cell{8, 1}));
}

// A Data View of 30,000 numbered rows whose rows 15,001 to 15,010 (under
// the header row) are empty; the sheet loads its first 10,000 rows.
std::shared_ptr<const Dataset> gapped_data_view() {
    auto session = duck_exec::Session::open_in_memory();
    if (!session) return nullptr;
    const std::string ddl =
        "CREATE VIEW data AS SELECT CASE WHEN range BETWEEN 15000 AND 15009 THEN NULL ELSE range END AS n "
        "FROM range(30000)";
    if (!duck_exec::run_batch(session->connection(), ddl)) return nullptr;
    auto d = std::make_shared<Dataset>();
    d->name = "gapped";
    d->column_names = {"n"};
    d->column_widths = {120.0f};
    d->total_rows = 30'001;
    d->data_view = true;
    d->lazy_source = std::make_shared<LazySource>("SELECT CAST(\"n\" AS VARCHAR) AS \"n\" FROM data",
                                                  std::vector<std::string>{"n"}, std::move(*session), 30'000, false);
    d->rows = {d->lazy_source->header_names()};
    return d;
}

// A Data View holds one window of its rows, the rows past it reading as
// empty. The moves that look for filled cells in a column stopped at the
// window's edge; they now read the source, as Ctrl+Down does: "G", "gg",
// "{", "}" and Ctrl+Up land on the column's real last row and block edges.
TEST_F(VimWindowTest, ColumnMovesOnADataViewReadPastTheLoadedWindow) {
    auto d = gapped_data_view();
    ASSERT_TRUE(d);
    change([&](DataTable& t) { t.load_dataset(d); });
    ASSERT_EQ(t().view.used_rows, 30'001u) << "the header row and 30,000 rows";
    ASSERT_EQ(in(30'000, 0), "") << "the last row lies past the loaded window";
    const struct Case {
        uint64_t from;
        const char* keys;  // typed, or a key stroke when it starts with "ctrl"
        uint64_t lands;
    } cases[] = {
        {1, "G", 30'000},      {30'000, "gg", 15'011}, {15'011, "gg", 15'000}, {1, "}", 15'001},
        {15'001, "}", 15'011}, {15'011, "}", 30'000},  {30'000, "{", 15'010},  {15'010, "{", 15'000},
        {15'000, "{", 0},      {30'000, "ctrl-up", 15'011}, {15'011, "ctrl-up", 15'000}, {1, "5G", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + c.keys);
        change([&](DataTable& t) { t.select_cell(c.from, 0, false); });
        if (std::string(c.keys).starts_with("ctrl")) keys(c.keys);
        else input(c.keys);
        ASSERT_TRUE(t().view.cursor);
        EXPECT_EQ(t().view.cursor->row, c.lands);
    }
    // In Visual mode "G" extends the selection to the last row.
    change([](DataTable& t) { t.select_cell(2, 0, false); });
    input("vG");
    EXPECT_EQ(t().view.cursor, (Cell{30'000, 0}));
    EXPECT_EQ(t().view.selection_anchor, (Cell{2, 0}));
    EXPECT_EQ(mode(), VimMode::Visual);
}

// Visual "p" replaces the selection with what a put pastes. With nothing to
// put (empty registers, an empty clipboard) it cleared the selection and
// pasted nothing; the cells now stay as they are.
TEST_F(VimWindowTest, VisualPutWithNothingToPutKeepsTheSelection) {
    ASSERT_TRUE(ui::write_to_clipboard(ui::ClipboardItem{"", std::nullopt, std::nullopt}));
    fill({{{0, 0}, "a"}, {{0, 1}, "b"}, {{1, 0}, "c"}});
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    input("vljp");
    EXPECT_EQ(mode(), VimMode::Normal);
    EXPECT_EQ(in(0, 0) + in(0, 1) + in(1, 0), "abc");
    EXPECT_TRUE(t().history.undo_stack.empty()) << "no step";

    // With something to put it still replaces the selection, as one step.
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    input("yljvlp");
    EXPECT_EQ(in(1, 0), "a");
    EXPECT_EQ(in(1, 1), "b");
    input("u");
    EXPECT_EQ(in(1, 0) + in(1, 1), "c");
}

// A put with a register chosen by the double-quote key takes that
// register's text, and the system clipboard's when the register is empty:
// never the unnamed register's, which holds another yank.
TEST_F(VimWindowTest, PutOfAnEmptyNamedRegisterTakesTheClipboard) {
    fill({{{0, 0}, "yanked"}});
    change([](DataTable& t) { t.select_cell(0, 0, false); });
    input("yy");
    ASSERT_TRUE(ui::write_to_clipboard(ui::ClipboardItem{"copied", std::nullopt, std::nullopt}));
    input("j\"bp");
    EXPECT_EQ(in(1, 0), "copied");
    // Escape drops the chosen register; the unnamed one is used again.
    keys("escape");
    input("jp");
    EXPECT_EQ(in(2, 0), "yanked");
}

// "=" opens the editor seeded with "=". Escape with nothing typed after it
// stored a lone "=" over the cell's content; the cell now keeps what it
// held. A formula typed after the "=" is committed as before.
TEST_F(VimWindowTest, EqualsThenEscapeWithNothingTypedKeepsTheCell) {
    fill({{{1, 1}, "b"}});
    change([](DataTable& t) { t.select_cell(1, 1, false); });
    input("=");
    ASSERT_EQ(t().edit.edit_buffer, "=");
    keys("escape");
    EXPECT_FALSE(editing());
    EXPECT_EQ(mode(), VimMode::Normal);
    EXPECT_EQ(in(1, 1), "b");
    EXPECT_EQ(t().stored_value_text(1, 1), "b");
    EXPECT_TRUE(t().history.undo_stack.empty());

    input("=");
    input("2*3");
    keys("escape");
    EXPECT_EQ(in(1, 1), "=2*3");
    EXPECT_EQ(t().stored_value_text(1, 1), "6");
}

// A yank keeps each cell's text in the register and on the clipboard. "w"
// from a cell on a row used billions of columns to the right reaches the
// far cell; "yw" and "dw" over that span built a text of billions of tabs
// and never came back. A block of more cells than one copy takes is now
// refused with a message: nothing is stored, nothing is cleared.
TEST_F(VimWindowTest, YankOrDeleteOverMoreCellsThanACopyTakesIsRefused) {
    constexpr uint64_t kFar = 4'000'000'123;
    std::vector<std::string> notices;
    auto sub = app.subscribe<SheetRequest>(sheet.id(), [&](const SheetRequest& r) {
        if (const auto* n = std::get_if<sheet_request::Notify>(&r)) notices.push_back(n->text);
    });
    fill({{{0, 0}, "near"}, {{0, kFar}, "far"}});
    for (const char* keys : {"yw", "dw", "vwy", "vwd"}) {
        SCOPED_TRACE(keys);
        notices.clear();
        change([](DataTable& t) { t.select_cell(0, 0, false); });
        input(keys);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind(keys[keys[0] == 'v' ? 2 : 0] == 'y' ? "Yank: " : "Delete: ", 0), 0u) << notices[0];
        EXPECT_EQ(in(0, 0), "near");
        EXPECT_EQ(in(0, kFar), "far");
        EXPECT_EQ(install_grid_vim(const_cast<DataTable&>(t()))->state().unnamed_register, "");
        EXPECT_EQ(mode(), VimMode::Normal);
    }
}

// A yank over a Data View's rows keeps every row's text, those past the
// window it holds too: "yG" from its first row yanked 10,000 rows and then
// empty lines.
TEST_F(VimWindowTest, YankOverADataViewReadsTheRowsPastItsWindow) {
    auto d = gapped_data_view();
    ASSERT_TRUE(d);
    change([&](DataTable& t) { t.load_dataset(d); });
    change([](DataTable& t) { t.select_cell(1, 0, false); });
    input("yG");
    std::string want;
    for (int i = 0; i < 30'000; ++i) {
        if (i > 0) want += '\n';
        if (i < 15'000 || i > 15'009) want += std::to_string(i);
    }
    EXPECT_EQ(install_grid_vim(const_cast<DataTable&>(t()))->state().unnamed_register, want);
    const std::optional<ui::ClipboardItem> clip = ui::read_from_clipboard();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, want);
    EXPECT_EQ(t().view.cursor, (Cell{1, 0})) << "a yank leaves the cursor on the first row";
}

// "o" on a Data View is refused with the read-only notice before anything
// moves: the cursor stays on its row and no editor opens on the next one.
TEST_F(VimWindowTest, OpenRowOnADataViewIsRefusedWhole) {
    auto d = testing::dataset_over(testing::make_source(false), true);
    change([&](DataTable& t) { t.load_dataset(d); });
    redraw();
    for (const char* key : {"o", "shift-o"}) {
        SCOPED_TRACE(key);
        change([](DataTable& t) {
            t.edit.read_only_notice = false;
            t.select_cell(2, 1, false);
        });
        keys(key);
        EXPECT_TRUE(t().edit.read_only_notice);
        EXPECT_EQ(t().view.cursor, (Cell{2, 1}));
        EXPECT_FALSE(editing());
        EXPECT_EQ(mode(), VimMode::Normal);
        EXPECT_EQ(in(3, 1), "b");
    }
}

// Deletes and changes on a Data View are refused as a whole with the
// read-only notice: the cursor stays, the registers keep what they held and
// visual mode ends. "dd" used to move the cursor to column A and fill the
// registers with the row as if it had been deleted; a visual "c" stayed in
// visual mode.
TEST_F(VimWindowTest, DeletesAndChangesOnADataViewAreRefusedWhole) {
    auto d = testing::dataset_over(testing::make_source(false), true);
    change([&](DataTable& t) { t.load_dataset(d); });
    const struct Case {
        const char* typed;
        Cell cursor;  // the visual motions move it as typed
    } cases[] = {
        {"dd", {2, 1}}, {"x", {2, 1}}, {"D", {2, 1}}, {"cw", {2, 1}}, {"dj", {2, 1}},
        {"S", {2, 1}},  {"vjd", {3, 1}}, {"vjc", {3, 1}}, {"Vd", {2, 3}},
    };
    for (const auto& [typed, cursor] : cases) {
        SCOPED_TRACE(typed);
        change([](DataTable& t) {
            t.edit.read_only_notice = false;
            t.select_cell(2, 1, false);
        });
        keys("escape");
        input(typed);
        EXPECT_TRUE(t().edit.read_only_notice);
        EXPECT_EQ(t().view.cursor, cursor);
        EXPECT_FALSE(editing());
        EXPECT_EQ(mode(), VimMode::Normal);
        EXPECT_EQ(install_grid_vim(const_cast<DataTable&>(t()))->state().unnamed_register, "");
        EXPECT_EQ(in(2, 1), "Apple");
        EXPECT_EQ(in(3, 1), "b");
    }
    // A yank reads and is not refused.
    input("yy");
    EXPECT_EQ(install_grid_vim(const_cast<DataTable&>(t()))->state().unnamed_register, "1.5\tApple\tx\t2");
}

}  // namespace
}  // namespace datatable
