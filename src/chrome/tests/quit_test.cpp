// Quitting and closing windows with the unsaved-changes prompts, on test
// windows (a fake desktop that grants every request).
#include <cstdlib>
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "icons/icon_assets.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/app/app_windows.h"
#include "src/chrome/quit.h"
#include "platform/widgets/text_input.h"
#include "projectdef/open.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

// Drives the quit and close paths on fake windows: a test makes a change, sends a quit or a close,
// answers the prompt by button number, then checks the quit count, the windows left and the work
// kept. Work queued on the test dispatcher runs when draw_all is called, so the acting helpers end
// with it, and a test that calls a window directly calls it afterwards. The quit handler installed
// here only adds to a counter, which lets a test go on after the application would have ended. A
// derived fixture further down adds a project with one chart, to catch text that has not yet
// reached the plot.
class QuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        // Has to be set before the first open below. Windows opened later by the NewWindow action
        // come from it too, and test_window relies on each of them being a TestWindow.
        AppWindows::of(app).set_opener(
            [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
        ui::set_quit_handler(app, [this] { ++quits; });
        main = AppWindows::of(app).open(app);
        // The subscriptions stay in a member for the whole test; TearDown drops them before it
        // clears the windows.
        handlers = install_app_wide_handlers(app, main->state.downgrade());
        draw_all();
    }
    void TearDown() override {
        handlers.clear();
        AppWindows::of(app).clear();
        // Tasks waiting on the windows' prompts end now.
        dispatcher->run_until_parked();
    }

    // The cast is unchecked: it holds because the opener set in SetUp makes nothing but TestWindow
    // objects.
    ui::TestWindow& test_window(const std::shared_ptr<AppWindow>& w) { return static_cast<ui::TestWindow&>(*w->window); }
    // Tasks run before the drawing, so the new frame already shows what they changed and click
    // finds current bounds. Windows that have left the list are not drawn.
    void draw_all() {
        dispatcher->run_until_parked();
        for (const auto& w : AppWindows::of(app).all()) test_window(w).draw();
    }
    // Clicks the centre of an element of the window's last frame.
    void click(const std::shared_ptr<AppWindow>& w, const char* id) {
        // The bounds come from the last frame, so an element that has just appeared needs a draw
        // first. For an origin of (100, 20) and a size of 40 by 10 the click lands on (120, 25). A
        // missing id fails the test but leaves only this helper; the test body runs on.
        auto b = w->window->bounds(id);
        ASSERT_TRUE(b) << id;
        test_window(w).simulate_click({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
        draw_all();
    }
    // An added sheet tab is the plainest unsaved change: it needs no focus, typing or file.
    void make_changes(const std::shared_ptr<AppWindow>& w) {
        w->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw_all();
    }
    void quit_action() {
        app.dispatch_global_action(ui::Action(zorbel::QuitApp));
        draw_all();
    }
    // The button is an index into the prompt's list: 0 saves, 1 discards, 2 cancels. The draw at
    // the end lets the waiting quit or close go on, so a prompt that follows on another window is
    // up when this returns.
    void answer(const std::shared_ptr<AppWindow>& w, size_t button) {
        ASSERT_NE(w->window->active_prompt(), nullptr);
        w->window->answer_prompt(button);
        draw_all();
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    // Declared after the dispatcher, which its initializer uses, and before the window and the
    // subscriptions, which are therefore destroyed first.
    ui::App app{dispatcher};
    std::shared_ptr<AppWindow> main;
    std::vector<ui::Subscription> handlers;
    int quits = 0;
};

TEST_F(QuitTest, WithoutChangesQuitAndTheCloseButtonEndAtOnce) {
    quit_action();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(AppWindows::of(app).all().empty());
}

TEST_F(QuitTest, TheCloseButtonClosesAnUnchangedMainWindowAndQuits) {
    click(main, "win-close");
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace vantorix
namespace vantorix {
namespace {

// Null while the window shows no prompt, which the tests use to check that a window was not asked.
const ui::PromptRequest* prompt_of(const std::shared_ptr<AppWindow>& w) { return w->window->active_prompt(); }

TEST_F(QuitTest, ThePromptsAskAboutQuittingOrClosing) {
    const ui::PromptRequest q = unsaved_changes_prompt(PromptReason::Quit);
    EXPECT_EQ(q.message, "Do you want to save your changes before quitting?");
    EXPECT_EQ(q.detail, "Your changes will be lost if you quit without saving.");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
    // Cancel is the last of the three buttons; the numbers passed to answer in the other tests
    // rest on this order.
    EXPECT_EQ(q.cancel, 2u);
    EXPECT_EQ(q.level, ui::PromptLevel::Warning);
    const ui::PromptRequest c = unsaved_changes_prompt(PromptReason::Close);
    EXPECT_EQ(c.message, "Do you want to save your changes before closing?");
    EXPECT_EQ(c.detail, "Your changes will be lost if you close without saving.");
}

TEST_F(QuitTest, CancelKeepsEverythingAndDontSaveQuits) {
    make_changes(main);
    quit_action();
    ASSERT_NE(prompt_of(main), nullptr);
    EXPECT_EQ(prompt_of(main)->message, "Do you want to save your changes before quitting?");
    answer(main, 2);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(AppWindows::of(app).all().size(), 1u);
    // Two tabs: the one the window opened with and the one make_changes added.
    EXPECT_EQ(main->state.read().workspace.tab_count(), 2u);
    // A cancelled quit leaves nothing behind that would block the next one: the prompt comes up
    // again.
    quit_action();
    answer(main, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitTest, ASaveThatFailsKeepsTheWindowAndItsCard) {
    testing::TestFolder home("vx-quit-home-");
    const char* old_home = std::getenv("HOME");
    // Copied before HOME is replaced, since setenv may invalidate the text getenv pointed to.
    // Afterwards the old pointer is only tested for null.
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home.path.c_str(), 1);
    make_changes(main);
    // The project's folder is gone: the write fails.
    main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) {
        a.project.project_path = (home.path / "gone" / "p.vantor").string();
    });
    quit_action();
    answer(main, 0);
    draw_all();
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(main->window && !main->window->closed());
    ASSERT_EQ(main->state.read().notices.notifications.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // error text after it open.
    EXPECT_EQ(main->state.read().notices.notifications[0].message.rfind("Save failed: ", 0), 0u);
    EXPECT_EQ(main->state.read().notices.notifications[0].kind, NotificationKind::Error);
    EXPECT_TRUE(main->state.read().has_unsaved_changes(app)) << "a failed save leaves the work unsaved";
}

TEST_F(QuitTest, SaveWithoutAPathOpensThePanelAndStays) {
    make_changes(main);
    quit_action();
    // No project path was set, so there is no file to write to and the quit cannot go on.
    answer(main, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(main->state.read().path_prompt.open_path_saves) << "the window's path prompt stands in for the save panel";
}

TEST_F(QuitTest, ASecondQuitWhileThePromptShowsIsIgnored) {
    make_changes(main);
    quit_action();
    quit_action();
    EXPECT_EQ(main->window->pending_prompts(), 1u);
    main->window->request_close();
    draw_all();
    EXPECT_EQ(main->window->pending_prompts(), 1u) << "nor does a close request open a second";
    answer(main, 1);
    // Exactly one: the second quit was dropped, not queued behind the first prompt.
    EXPECT_EQ(quits, 1);
}

TEST_F(QuitTest, QuittingAsksEveryWindowWithChangesMainFirst) {
    app.dispatch_global_action(ui::Action(zorbel::NewWindow));
    auto second = AppWindows::of(app).all().at(1);
    // The comma operator runs the dispatch first, so the list already holds the third window when
    // it is read.
    auto third = (app.dispatch_global_action(ui::Action(zorbel::NewWindow)), AppWindows::of(app).all().at(2));
    draw_all();
    // Changed before the main window on purpose: the main window is still asked first, so the
    // order of the changes does not decide.
    make_changes(second);
    make_changes(main);
    quit_action();
    ASSERT_NE(prompt_of(main), nullptr);
    EXPECT_EQ(prompt_of(second), nullptr);
    answer(main, 1);
    ASSERT_NE(prompt_of(second), nullptr) << "the further window's changes are asked about";
    EXPECT_EQ(prompt_of(second)->message, "Do you want to save your changes before quitting?");
    EXPECT_EQ(prompt_of(third), nullptr) << "a window without changes is not asked";
    answer(second, 2);
    EXPECT_EQ(quits, 0) << "any Cancel stops the quit";
    // The main window was answered with Don't Save and is still there: no window closes until all
    // answers are in.
    EXPECT_EQ(AppWindows::of(app).all().size(), 3u);

    quit_action();
    // Answers from the stopped quit are not remembered; the main window is asked again.
    answer(main, 1);
    answer(second, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(AppWindows::of(app).all().empty());
}

TEST_F(QuitTest, EachWindowsCloseGuardsItsOwnWork) {
    app.dispatch_global_action(ui::Action(zorbel::NewWindow));
    auto second = AppWindows::of(app).all().at(1);
    draw_all();
    make_changes(second);
    click(second, "win-close");
    ASSERT_NE(prompt_of(second), nullptr);
    EXPECT_EQ(prompt_of(second)->message, "Do you want to save your changes before closing?");
    EXPECT_EQ(prompt_of(main), nullptr);
    answer(second, 2);
    EXPECT_FALSE(second->window->closed());
    // A close requested in code meets the same prompt as the button.
    second->window->request_close();
    draw_all();
    answer(second, 1);
    EXPECT_TRUE(second->window->closed());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(AppWindows::of(app).all().size(), 1u);

    // An unchanged further window closes without a question.
    app.dispatch_global_action(ui::Action(zorbel::NewWindow));
    // Index 1 again, because the closed second window has left the list.
    auto third = AppWindows::of(app).all().at(1);
    draw_all();
    // True means the window could close at once; with unsaved changes the same call returns false
    // and a prompt follows.
    EXPECT_TRUE(third->window->request_close());
    EXPECT_EQ(quits, 0);
}

TEST_F(QuitTest, ClosingTheMainWindowAsksThenEndsTheApplication) {
    app.dispatch_global_action(ui::Action(zorbel::NewWindow));
    draw_all();
    make_changes(main);
    EXPECT_FALSE(main->window->request_close());
    draw_all();
    ASSERT_NE(prompt_of(main), nullptr);
    EXPECT_EQ(prompt_of(main)->message, "Do you want to save your changes before closing?");
    answer(main, 1);
    EXPECT_EQ(quits, 1) << "the further window closes with it";
    EXPECT_TRUE(AppWindows::of(app).all().empty());
}

TEST_F(QuitTest, ASheetEditIsAnUnsavedChange) {
    EXPECT_FALSE(main->state.read().has_unsaved_changes(app));
    SheetHandle sheet = *main->state.read().active_sheet();
    // A result that tests false means the cell took the text.
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { EXPECT_FALSE(datatable::enter_cell_text(t, 1, 1, "7")); });
    EXPECT_TRUE(main->state.read().has_unsaved_changes(app));
    quit_action();
    EXPECT_NE(prompt_of(main), nullptr);
}

// A cell still being typed is work the user expects to keep: quitting asks
// about it, and "Save" writes it.
TEST_F(QuitTest, ACellStillBeingTypedIsAskedAboutAndSaved) {
    testing::TestFolder home("vx-quit-typing-");
    // The save records the project and its history under this test's HOME.
    const char* old_home = std::getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    ::setenv("HOME", home.path.c_str(), 1);
    SheetHandle sheet = *main->state.read().active_sheet();
    main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.project.project_path = (home.path / "p.vantor").string();
        // Marked as saved before the typing, so that the cell being typed is the only unsaved
        // work.
        a.mark_project_saved(cx);
    });
    test_window(main).focus(sheet.read().frame.focus_handle);
    draw_all();
    // Two keystrokes, h and then i, sent to the focused sheet; the space only separates them.
    ASSERT_TRUE(test_window(main).simulate_keystrokes("h i"));
    draw_all();
    // Makes sure the text is still in the cell's editor; had it been committed already, the test
    // would show nothing about typing.
    ASSERT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
    quit_action();
    ASSERT_NE(prompt_of(main), nullptr) << "the typed text would be lost without asking";
    answer(main, 0);
    draw_all();
    if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(sheet.read().stored_value_text(0, 0), "hi");
    EXPECT_FALSE(main->state.read().has_unsaved_changes(app)) << "the typed cell went into the file";
}

// Starting a new project while a cell is being typed asks first too.
TEST_F(QuitTest, ANewProjectAsksAboutACellStillBeingTyped) {
    SheetHandle sheet = *main->state.read().active_sheet();
    test_window(main).focus(sheet.read().frame.focus_handle);
    draw_all();
    ASSERT_TRUE(test_window(main).simulate_keystrokes("h i"));
    draw_all();
    ASSERT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
    test_window(main).dispatch_action(ui::Action(zorbel::NewProject));
    draw_all();
    ASSERT_NE(prompt_of(main), nullptr) << "the typed text would go without asking";
    // The wording names neither quitting nor closing, unlike the two prompts checked above.
    EXPECT_EQ(prompt_of(main)->message, "Do you want to save your changes?");
    answer(main, 2);
    // The text is in the cell itself by now, not just in its editor, even though the new project
    // was cancelled.
    EXPECT_EQ(sheet.read().stored_value_text(0, 0), "hi") << "Cancel keeps what was typed";
}

// The macro script is saved with the project: typing into it is work that
// quitting asks about, and Cancel keeps it.
TEST_F(QuitTest, ATypedMacroScriptIsAskedAbout) {
    test_window(main).dispatch_action(ui::Action("zorbel::OpenMacros"));
    draw_all();
    ASSERT_TRUE(main->state.read().macros.script_input);
    EXPECT_FALSE(main->state.read().has_unsaved_changes(app)) << "opening the editor changes nothing";
    click(main, "macro-script-input");
    test_window(main).simulate_input("function total() { return 1; }");
    draw_all();
    // The text is in the window's state before the quit is sent.
    ASSERT_EQ(main->state.read().macros.source, "function total() { return 1; }");
    quit_action();
    ASSERT_NE(prompt_of(main), nullptr) << "the typed script would go without asking";
    answer(main, 2);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(main->state.read().macros.source, "function total() { return 1; }") << "Cancel keeps the script";
}

// The SQL bar's query texts are saved with the project: a typed query is
// asked about; opening the bar alone is not a change.
TEST_F(QuitTest, ATypedQueryIsAskedAbout) {
    click(main, "footer-db-btn");
    // Eight steps of 16 ms move the fake clock on by 128 ms with a frame drawn after each, so the
    // bar's elements have bounds before the editor is clicked.
    for (int i = 0; i < 8; ++i) {
        dispatcher->advance_clock(std::chrono::milliseconds(16));
        draw_all();
    }
    ASSERT_EQ(main->state.read().sql.query_tabs.size(), 1u);
    EXPECT_FALSE(main->state.read().has_unsaved_changes(app)) << "an empty query tab is no change";
    click(main, "sql-editor");
    test_window(main).simulate_input("SELECT 42");
    draw_all();
    quit_action();
    ASSERT_NE(prompt_of(main), nullptr) << "the typed query would go without asking";
    answer(main, 2);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(main->state.read().sql.query_tabs[0].editor.read().text(), "SELECT 42") << "Cancel keeps the query";
}

// A plot title typed in the editor's form reaches the plot only once the
// typing pauses; quitting, closing or saving within that pause must still
// keep it. The fake clock never advances here, so the pause never ends.
class QuitWithPlotTitle : public QuitTest {
protected:
    void SetUp() override {
        QuitTest::SetUp();
        widgets::register_input_bindings(app);
        ::setenv("HOME", home.path.c_str(), 1);
        sheet = *main->state.read().active_sheet();
        sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
            // Nine rows with r in one column and its square in the next, so row 3 holds 3 and 9.
            // The selection below spans exactly these cells for the chart.
            for (uint64_t r = 1; r <= 9; ++r) {
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
            }
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{9, 2};
        });
        main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.insert_chart(cx);
            // With a path set, Save writes straight away instead of opening the path prompt.
            a.project.project_path = path().string();
        });
        // The editor panel slides in.
        for (int i = 0; i < 8; ++i) {
            // The clock moves only here, before a title is typed.
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            draw_all();
        }
        // Comes after the chart and the path are in place, so the typed title is the only unsaved
        // change in each test.
        main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.mark_project_saved(cx); });
        ASSERT_EQ(sheet.read().plots.list.size(), 1u);
        ASSERT_FALSE(sheet.read().plots.list[0].source.empty());
        ASSERT_FALSE(main->state.read().has_unsaved_changes(app));
    }
    void TearDown() override {
        // The base goes first, so tasks that end with the windows still run under the temporary
        // HOME.
        QuitTest::TearDown();
        if (old_home) ::setenv("HOME", old_home->c_str(), 1);
        else ::unsetenv("HOME");
    }
    // The closing draw runs tasks that are ready but does not move the clock, so the title is
    // still waiting when this returns.
    void type_title(const char* text) {
        click(main, "bldr-cr-18446744073709551615-appearance-title-text");
        test_window(main).simulate_input(text);
        draw_all();
    }
    // The prompt shows; "Save" writes the typed title and the application ends.
    void ask_and_save(PromptReason reason) {
        ASSERT_NE(prompt_of(main), nullptr) << "the typed title would be lost without asking";
        EXPECT_EQ(prompt_of(main)->message, unsaved_changes_prompt(reason).message);
        answer(main, 0);
        // Read back from the file, since the title in memory alone would not prove that the save
        // included it.
        EXPECT_NE(saved_plot_source().find("title = \"Revenue\""), std::string::npos) << saved_plot_source();
        EXPECT_EQ(quits, 1);
    }
    std::filesystem::path path() const { return home.path / "p.vantor"; }
    // The plot's text as the saved file holds it.
    std::string saved_plot_source() {
        platform::Result<projectdef::Project> p = projectdef::project_open(path().string(), std::nullopt);
        // A file that does not open, or holds no sheet or plot, gives an empty text, so the
        // caller's search fails as a normal expectation.
        if (!p || p->sheets.empty() || p->sheets[0].plots.empty()) return {};
        return p->sheets[0].plots[0].source;
    }

    testing::TestFolder home{"vx-quit-plot-"};
    // Read when the fixture is constructed, before SetUp replaces HOME; empty when HOME was not
    // set, and then TearDown unsets it.
    std::optional<std::string> old_home = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    SheetHandle sheet;
};

TEST_F(QuitWithPlotTitle, QuittingRightAfterTypingAsksAndSaveWritesTheTitle) {
    type_title("Revenue");
    quit_action();
    ask_and_save(PromptReason::Quit);
}

TEST_F(QuitWithPlotTitle, ClosingRightAfterTypingAsksAndSaveWritesTheTitle) {
    type_title("Revenue");
    // False because the close is held back until the prompt is answered.
    EXPECT_FALSE(main->window->request_close());
    draw_all();
    ask_and_save(PromptReason::Close);
}

TEST_F(QuitWithPlotTitle, SavingRightAfterTypingWritesTheTitle) {
    type_title("Revenue");
    test_window(main).dispatch_action(ui::Action(zorbel::SaveProject));
    draw_all();
    EXPECT_NE(saved_plot_source().find("title = \"Revenue\""), std::string::npos) << saved_plot_source();
    // Would fail if the title reached the plot only after the write, as the project would then
    // differ from its file.
    EXPECT_FALSE(main->state.read().has_unsaved_changes(app)) << "what was typed is what was saved";
}

}  // namespace
}  // namespace vantorix
