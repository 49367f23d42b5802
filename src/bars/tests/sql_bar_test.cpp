// The SQL bar in the window, drawn offscreen: its parts, the four ways to
// run a query (and Enter, which adds a line), "Go to result sheet", and the
// tab menu's mode toggle.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "src/core/actions.h"
#include "src/app/app_windows.h"

namespace vantorix {
namespace {

// Drives a fresh app and offscreen window per test: helpers find an element by its id, send input
// to it and redraw, so the next lookup sees the frame that input produced. Checks then read either
// the drawn window or state(), which is the same app's data.
class SqlBar : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        configs::install_config(app, configs::Config::defaults());
        // The opener must be set before open() below, which uses it to make the window. win()
        // relies on it handing out a TestWindow, and the bar's expected height relies on the 800
        // px.
        AppWindows::of(app).set_opener([](ui::App& a) -> std::unique_ptr<ui::Window> {
            return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800});
        });
        ui::set_quit_handler(app, [] {});
        main = AppWindows::of(app).open(app);
        draw();
    }
    // Runs while the fixture's members still exist, so the windows are cleared before app and the
    // dispatcher are destroyed.
    void TearDown() override { AppWindows::of(app).clear(); }

    // The cast has no runtime check; it holds because the opener in SetUp makes nothing but
    // TestWindow.
    ui::TestWindow& win() { return static_cast<ui::TestWindow&>(*main->window); }
    void draw() {
        // Queued work runs first, so the frame drawn next includes its results.
        dispatcher->run_until_parked();
        win().draw();
    }
    ui::Bounds bounds(const char* id) {
        auto b = win().bounds(id);
        // A missing id fails the test without stopping it, and the caller goes on with default
        // bounds.
        EXPECT_TRUE(b) << id;
        return b.value_or(ui::Bounds{});
    }
    void click(const char* id, ui::MouseButton button = ui::MouseButton::Left) {
        // The press lands on the element's centre as last drawn, so a change in layout needs a
        // draw() before the next click.
        const ui::Bounds b = bounds(id);
        win().simulate_click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, button);
        draw();
    }
    const VantorApp& state() { return main->state.read(); }
    // Covers the first pane only; a tab moved to another pane drops out of the list.
    std::vector<std::string> tab_names() {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes[0].tabs) out.push_back(t.name);
        return out;
    }
    // The bar's slide run to its end: eight 16 ms steps, each drawn.
    void slide() {
        // That is 128 ms in all. Drawing after each step lets the work it wakes run before the
        // clock moves again.
        for (int i = 0; i < 8; ++i) {
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            draw();
        }
    }
    // Expects the bar to be closed, because the footer button is a toggle. The slide must end
    // before the editor is clicked, or the click would aim at a position still in motion.
    void open_bar_and_type(const char* text) {
        click("footer-db-btn");
        slide();
        click("sql-editor");
        win().simulate_input(text);
        draw();
    }

    // Order matters: app is built from dispatcher, and members are destroyed in reverse, so main
    // is released first and the dispatcher last.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::shared_ptr<AppWindow> main;
};

// A typed query is painted by its syntax: keywords, the function, the
// number, the string and the comment each in a colour of its kind.
TEST_F(SqlBar, ATypedQueryIsPaintedByItsSyntax) {
    open_bar_and_type("SELECT count(*) FROM t WHERE n > 5 AND s = 'x' -- why");
    const widgets::CodeInput& input = state().sql.query_tabs[state().sql.active_query_tab].editor.read();
    const std::string text = input.text();
    auto colour = [&](std::string_view token) {
        std::optional<ui::Hsla> c;
        // Only the first occurrence counts, and only its first byte is looked up: "count" is found
        // at 7, so a highlight over [7, 12) covers it. If several highlights cover the byte, the
        // last one wins; if none does, the result is empty.
        const size_t at = text.find(token);
        for (const ui::TextHighlight& h : input.highlights_for({0, text.size()}))
            if (h.start <= at && at < h.end) c = h.color;
        return c;
    };
    const std::optional<ui::Hsla> keyword = colour("SELECT"), call = colour("count"), number = colour("5"),
                                  string = colour("'x'"), comment = colour("-- why");
    // A fatal check, because the optionals are dereferenced below.
    ASSERT_TRUE(keyword && call && number && string && comment) << text;
    EXPECT_EQ(colour("WHERE"), keyword);
    EXPECT_NE(*keyword, *call);
    EXPECT_NE(*number, *string);
    EXPECT_NE(*string, *comment);
}

TEST_F(SqlBar, TheBarOpensUnderThePanes) {
    EXPECT_FALSE(win().bounds("sql-bar"));
    click("footer-db-btn");
    slide();
    const ui::Bounds bar = bounds("sql-bar");
    EXPECT_EQ(bar.size.height, 160) << "20 % of the 800 px window";
    // With the next check, this shows the bar fills the gap exactly: the panes end where it
    // starts, and it ends where the footer starts.
    EXPECT_EQ(bar.bottom(), bounds("footer").origin.y);
    EXPECT_EQ(bounds("pane-area").bottom(), bar.origin.y);
    EXPECT_TRUE(win().bounds("sql-run-btn"));
    EXPECT_TRUE(win().bounds("sql-bar-goto-result"));
    const ui::Bounds editor = bounds("sql-editor");
    EXPECT_GE(editor.origin.y, bar.origin.y + 32);
    EXPECT_LE(editor.bottom(), bar.bottom());
    EXPECT_EQ(win().style("sql-bar")->background, configs::current_config(app).theme.bg_panel);
    click("footer-db-btn");
    slide();
    EXPECT_FALSE(win().bounds("sql-bar"));
}

TEST_F(SqlBar, EachRunControlRunsOnceAndEnterAddsALine) {
    open_bar_and_type("SELECT 42 AS answer");
    click("sql-run-btn", ui::MouseButton::Right);
    EXPECT_EQ(tab_names().size(), 1u) << "a right press runs nothing";
    click("sql-run-btn");
    // The run adds a tab instead of replacing the sheet.
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet 1", "Temp 1"}));
    EXPECT_EQ(win().text("ptab-0-1"), "Temp 1");

    // tabs_after is a running total starting from the two tabs above, so the rows depend on their
    // order: Enter leaves 2, then each chord adds one.
    const struct {
        const char* keys;
        size_t tabs_after;
    } keys[] = {{"enter", 2}, {"ctrl-enter", 3}, {"shift-enter", 4}, {"ctrl-shift-enter", 5}};
    for (const auto& k : keys) {
        // Focus is put back in the editor each round, so the key reaches it whatever the previous
        // run did.
        click("sql-editor");
        win().simulate_keystrokes(k.keys);
        draw();
        EXPECT_EQ(tab_names().size(), k.tabs_after) << k.keys;
    }
    const std::string text = state().sql.query_tabs[0].editor.read().text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "Enter added one line, the runs none: " << text;
    // One run by the button and three by chords make four results.
    EXPECT_EQ(tab_names().back(), "Temp 4");
}

TEST_F(SqlBar, GoToResultFollowsTheTabAndIgnoresAClosedOne) {
    open_bar_and_type("SELECT 1");
    click("sql-run-btn");
    // The id is kept because the tab's pane and index change below.
    const uint64_t result = state().workspace.active_tab()->id;
    // Move the result into a second pane, then activate the first pane.
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The split comes first: the move needs a second pane to go to.
        a.split_right(0, 0, cx);
        a.move_tab(0, 1, 1, 1, cx);
        // Leaves the wrong pane active, so the button has something to change.
        a.workspace.active_pane = 0;
        cx.notify();
    });
    draw();
    click("sql-bar-goto-result");
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_EQ(state().workspace.active_tab()->id, result);

    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The checks above showed that pane 1's active tab is the result, so this closes the
        // result itself.
        a.close_tab(1, a.workspace.panes[1].active, cx);
        a.workspace.active_pane = 0;
        a.workspace.panes[0].active = 0;
    });
    draw();
    // Taken after the close, so any later difference comes from the button.
    const uint64_t before = state().workspace.active_tab()->id;
    click("sql-bar-goto-result");
    EXPECT_EQ(state().workspace.active_tab()->id, before);
}

// Text still being typed in a cell goes with the sheet into its Data View.
TEST_F(SqlBar, TheModeToggleKeepsACellBeingTyped) {
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        // Fills the grid with 0 to 8 row by row, so the cursor's cell (1, 1) holds 1 * 3 + 1 = 4.
        for (uint64_t r = 0; r < 3; ++r)
            for (uint64_t c = 0; c < 3; ++c) t.set_cell_text(r, c, std::to_string(r * 3 + c));
        t.view.cursor = datatable::Cell{1, 1};
        t.view.selection_anchor.reset();
        scx.notify();
    });
    win().focus(sheet.read().frame.focus_handle);
    draw();
    // The space separates two keystrokes and is not typed; the cell receives "xy".
    ASSERT_TRUE(win().simulate_keystrokes("x y"));
    draw();
    // Without an open edit the rest would prove nothing, so the test stops here.
    ASSERT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
    click("ptab-0-0", ui::MouseButton::Right);
    click("ctx-toggle-mode");
    ASSERT_TRUE(sheet.read().is_data_view());
    // Rows come from the Data View's own source, so the edit must have reached it: row 1 was 3, 4,
    // 5 and now has "xy" in the middle.
    auto rows = sheet.read().data.dataset->lazy_source->fetch_all_rows();
    ASSERT_TRUE(rows) << rows.message();
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows->at(1), (datatable::TextRow{"3", "xy", "5"}));
}

// A sheet closed while a cell is being typed keeps the typed text.
TEST_F(SqlBar, ClosingATabKeepsACellBeingTyped) {
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    // The handle is taken before the close, so the sheet can still be read once its tab is gone
    // from the pane.
    const SheetHandle sheet = *state().workspace.panes[0].tabs[1].sheet();
    win().focus(sheet.read().frame.focus_handle);
    draw();
    ASSERT_TRUE(win().simulate_keystrokes("x y"));
    draw();
    ASSERT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
    click("ptab-close-0-1");
    // The closed tab is kept in a list.
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    EXPECT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_EQ(sheet.read().stored_value_text(0, 0), "xy");
}

TEST_F(SqlBar, TheTabMenuTogglesASheetsMode) {
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        const SheetHandle s = *a.workspace.panes[0].tabs[0].sheet();
        s.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 3; ++r)
                for (uint64_t c = 0; c < 3; ++c) t.set_cell_text(r, c, std::to_string(r * 3 + c));
        });
    });
    click("ptab-0-0", ui::MouseButton::Right);
    ASSERT_TRUE(win().bounds("tab-context-menu"));
    click("ctx-toggle-mode");
    EXPECT_FALSE(win().bounds("tab-context-menu"));
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    EXPECT_TRUE(sheet.read().is_data_view());
    EXPECT_EQ(state().notices.notifications.back().message, "'Sheet 1' is now in DataView mode.");
    click("ptab-0-0", ui::MouseButton::Right);
    // The label names the mode the click leads to, not the current one.
    EXPECT_EQ(win().text("ctx-toggle-mode"), "Convert to Spreadsheet Mode");
    click("ctx-toggle-mode");
    EXPECT_FALSE(sheet.read().is_data_view());
    EXPECT_EQ(state().notices.notifications.back().message, "'Sheet 1' is now in Spreadsheet mode.");
}

// With the code editors' vim setting on, the query editor takes vim keys:
// Normal mode types nothing, "i" types, Escape goes back, the command line
// shows and runs on Enter, and the footer names the mode; with the setting
// off, keys reach the editor again.
TEST_F(SqlBar, TheQueryEditorTakesVimKeysWhileTheSettingIsOn) {
    configs::Config c = configs::Config::defaults();
    c.code_editor_vim_mode = true;
    // Installed with the window already open, so the setting has to take effect on a live editor.
    configs::install_config(app, std::move(c));
    click("footer-db-btn");
    slide();
    click("sql-editor");
    ASSERT_TRUE(win().bounds("sql-editor-vim"));
    const auto text = [&] { return state().sql.query_tabs.at(0).editor.read().text(); };
    const auto normal = [&] { return state().sql.query_tabs.at(0).editor.read().vim_normal(); };
    const auto type = [&](std::string_view keys) {
        // Keys go one at a time with a draw between, so each is handled in the mode the previous
        // one left.
        for (char k : keys) {
            win().simulate_input(std::string(1, k));
            draw();
        }
    };
    const auto stroke = [&](const char* chord) {
        EXPECT_TRUE(win().simulate_keystrokes(chord)) << chord;
        draw();
    };
    EXPECT_TRUE(normal());
    type("x");
    EXPECT_EQ(text(), "") << "Normal mode types nothing";
    EXPECT_EQ(win().text("footer-vim-mode").value_or(""), "NORMAL");
    type("i");
    EXPECT_FALSE(normal());
    EXPECT_EQ(win().text("footer-vim-mode").value_or(""), "INSERT");
    type("SELECT 7 AS n");
    stroke("escape");
    EXPECT_TRUE(normal());
    EXPECT_EQ(text(), "SELECT 7 AS n");
    // "0" moves to the line start and "x" deletes the character there, the "S".
    type("0x");
    EXPECT_EQ(text(), "ELECT 7 AS n");
    // The cursor is still at column 0, so inserting "S" restores "SELECT 7 AS n" for the
    // substitution that follows.
    type("iS");
    stroke("escape");
    type(":s/7/8/");
    EXPECT_EQ(win().text("vim-command-line-text").value_or(""), ":s/7/8/");
    stroke("enter");
    EXPECT_FALSE(win().bounds("vim-command-line"));
    EXPECT_EQ(text(), "SELECT 8 AS n");
    // Sent from Normal mode, since Escape ended the last insert.
    stroke("ctrl-enter");
    EXPECT_EQ(tab_names(), (std::vector<std::string>{"Sheet 1", "Temp 1"})) << "Ctrl+Enter still runs the query";

    configs::Config off = configs::Config::defaults();
    configs::install_config(app, std::move(off));
    draw();
    EXPECT_FALSE(win().bounds("sql-editor-vim"));
    click("sql-editor");
    EXPECT_FALSE(normal());
    type("x");
    // The click decides where the caret lands, so only the presence of "x" is checked; "SELECT 8
    // AS n" has none of its own.
    EXPECT_NE(text().find('x'), std::string::npos);
}

}  // namespace
}  // namespace vantorix
