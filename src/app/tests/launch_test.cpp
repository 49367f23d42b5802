// The launch step's parts on a test dispatcher: the default key bindings,
// the application-wide handlers in their order and with the main window's
// root object gone, further windows, the shared runtime and the widget theme.
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "platform/ui/action.h"
#include "platform/ui/keystroke.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "platform/widgets/theme.h"
#include "platform/widgets/tree.h"
#include "src/bars/fx_bar.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/app/app_windows.h"
#include "src/chrome/component_theme.h"
#include "src/actions/default_keys.h"
#include "src/core/workspace_runtime.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// The threads of this process named `name`.
int threads_named(const std::string& name) {
    // Linux lists each thread of the process as a directory whose comm file holds its name and a
    // line end, which getline removes. A thread that ends during the walk leaves an empty line and
    // is not counted. The kernel cuts names to 15 characters, so a longer name would not match.
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) ++n;
    }
    return n;
}

// Gives each test an application on a dispatcher whose clock the test moves, with a scratch home
// directory and windows that exist in memory. Tests call open_main first when they need the main
// window and the application-wide handlers.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        // An unset HOME leaves saved_home_ empty, and TearDown takes that as the sign to unset it
        // again.
        if (const char* h = std::getenv("HOME")) saved_home_ = h;
        // The process id keeps test programs running side by side apart. Removing the directory
        // first matters because every test in one process gets the same path, and some check that
        // a file does not exist.
        home_ = fs::temp_directory_path() / ("vx-launch-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        configs::install_config(app, configs::Config::defaults());
        // Windows opened later, by a test or by an action such as NewWindow, come from this
        // function. That is what makes the cast in test_window valid.
        AppWindows::of(app).set_opener(
            [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
        // Quitting is counted instead of carried out, so tests can check both that it happened and
        // that it did not.
        ui::set_quit_handler(app, [this] { ++quits; });
    }
    // Handlers go before the windows they act on, and the waiting tasks finish while HOME still
    // names the scratch directory. Only then is HOME restored and the directory deleted.
    void TearDown() override {
        handlers.clear();
        AppWindows::of(app).clear();
        // Tasks waiting on the windows' prompts end now.
        dispatcher->run_until_parked();
        if (saved_home_.empty()) ::unsetenv("HOME");
        else ::setenv("HOME", saved_home_.c_str(), 1);
        fs::remove_all(home_);
    }
    std::shared_ptr<AppWindow> open_main() {
        auto main = AppWindows::of(app).open(app);
        // The handlers get a weak reference, so they do not keep the main window's root object
        // alive. The returned subscriptions are stored in the fixture to last for the whole test.
        handlers = install_app_wide_handlers(app, main->state.downgrade());
        return main;
    }
    ui::TestWindow& test_window(const std::shared_ptr<AppWindow>& w) { return static_cast<ui::TestWindow&>(*w->window); }
    // A dozen frames of 16 ms: the window's deferred work and animations
    // have run and it is drawn as they left it.
    void settle(ui::TestWindow& win) {
        // Twelve steps of 16 ms move the clock by 192 ms. Drawing after each step lets work queued
        // by one frame run in the next.
        for (int i = 0; i < 12; ++i) {
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            dispatcher->run_until_parked();
            win.draw();
        }
    }

    // Declared before app, which is built from it. Members are destroyed in reverse order, so
    // handlers go first, then app, and this reference last.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::vector<ui::Subscription> handlers;
    int quits = 0;
    fs::path home_;

private:
    std::string saved_home_;
};

// Positions matter here as well as contents. Rows 0 to 18 have no context, row 19 belongs to
// DataTable, and rows 21 to 30 belong to Presentation, so a row inserted in the middle shifts the
// later checks and fails.
TEST_F(Launch, TheDefaultTableHas31RowsInItsOrder) {
    const auto rows = default_bindings();
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0].keystroke, "cmd-q");
    EXPECT_EQ(rows[0].action, "zorbel::QuitApp");
    EXPECT_EQ(rows[2].action, "zorbel::NewWindow");
    EXPECT_EQ(rows[19].keystroke, "tab");
    EXPECT_EQ(rows[19].context, "DataTable");
    EXPECT_EQ(rows[30].keystroke, "escape");
    EXPECT_EQ(rows[30].action, "zorbel::ExitPresentation");
    // Bindings name their actions as text, so a misspelt name would compile. The lookup catches it
    // here.
    for (const DefaultBinding& b : rows) EXPECT_NE(find_action_descriptor(b.action), nullptr) << b.action;
    for (size_t i = 21; i < 31; ++i) EXPECT_EQ(rows[i].context, "Presentation");
    for (size_t i = 0; i < 19; ++i) EXPECT_FALSE(rows[i].context);
}

TEST_F(Launch, KeysReachTheirActionsOnlyInTheirContexts) {
    ASSERT_TRUE(bind_default_keys(app));
    // "cmd" is Ctrl: each cmd/ctrl twin binds its stroke once.
    size_t ctrl_t = 0;
    for (const ui::KeyBinding& b : app.keymap().bindings())
        if (b.keystrokes.size() == 1 && ui::keystroke_text(b.keystrokes[0]) == "ctrl-t") ++ctrl_t;
    EXPECT_EQ(ctrl_t, 1u);

    ui::TestWindow win(app, {400, 300});
    ui::FocusHandle grid = app.focus_handle(), input = app.focus_handle(), show = app.focus_handle();
    std::vector<std::string> seen;
    // Stopping propagation makes the element that records an action the last to see it, so one
    // stroke adds one name.
    auto record = [&seen](const ui::Action& a, ui::Window& w, ui::App&) {
        seen.push_back(a.name());
        w.stop_propagation();
    };
    // Three focusable siblings stand for the grid, a text field and the presentation, each with
    // its own key context. The root above them handles the general actions, so those can be
    // reached from any of the three, while the table and slide actions have handlers only on their
    // own element.
    win.set_root([&](ui::Window&, ui::App&) {
        ui::Div root = ui::div();
        root.size_full().flex_col();
        for (const char* name : {"zorbel::QuitApp", "zorbel::NewWindow", "zorbel::NewTypstTab", "zorbel::SaveProject",
                                 "zorbel::OpenSettings", "zorbel_shared::ToggleFileTree", "zorbel::ToggleInspectorPanel",
                                 "zorbel::ToggleVersionHistory", "zorbel::InsertChart", "zorbel::HideApp"})
            root.on_action(name, record);
        root.child(ui::div().key_context("DataTable").track_focus(grid).h(ui::px(20)).on_action("datatable::TableTab", record)
                       .on_action("datatable::TableTabPrev", record));
        root.child(ui::div().key_context("Input").track_focus(input).h(ui::px(20)));
        ui::Div overlay = ui::div();
        overlay.key_context("Presentation").track_focus(show).h(ui::px(20));
        for (const char* name : {"zorbel::PresentNextSlide", "zorbel::PresentPrevSlide", "zorbel::ExitPresentation"})
            overlay.on_action(name, record);
        root.child(std::move(overlay));
        return root.into_any();
    });
    win.draw();
    // Clears the record, so each result covers its own strokes. A true answer from the simulation
    // does not show that an action ran: tab in the text field must give true together with an
    // empty list.
    auto press = [&](const ui::FocusHandle& h, const char* strokes) {
        seen.clear();
        win.focus(h);
        win.draw();
        EXPECT_TRUE(win.simulate_keystrokes(strokes)) << strokes;
        return seen;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(press(grid, "tab shift-tab"), (V{"datatable::TableTab", "datatable::TableTabPrev"}));
    EXPECT_EQ(press(input, "tab"), V{}) << "no DataTable context on a text field's focus path";
    // Five strokes, five copies of the same action; the list also fails if one stroke runs it
    // twice.
    EXPECT_EQ(press(show, "space right down pagedown enter"), V(5, "zorbel::PresentNextSlide"));
    EXPECT_EQ(press(show, "left up pageup backspace"), V(4, "zorbel::PresentPrevSlide"));
    EXPECT_EQ(press(show, "escape"), V{"zorbel::ExitPresentation"});
    EXPECT_EQ(press(grid, "space escape"), V{}) << "outside the presentation these keys send nothing";
    EXPECT_EQ(press(input, "ctrl-q ctrl-shift-n ctrl-h"), (V{"zorbel::QuitApp", "zorbel::NewWindow", "zorbel::HideApp"}));
    EXPECT_EQ(press(grid, "ctrl-shift-m ctrl-s ctrl-, ctrl-\\ ctrl-t ctrl-shift-p ctrl-shift-h ctrl-shift-c"),
              (V{"zorbel::NewTypstTab", "zorbel::SaveProject", "zorbel::OpenSettings", "zorbel_shared::ToggleFileTree",
                 "zorbel_shared::ToggleFileTree", "zorbel::ToggleInspectorPanel", "zorbel::ToggleVersionHistory",
                 "zorbel::InsertChart"}));
}

TEST_F(Launch, NineteenHandlersInTheRoutesOrder) {
    // The routes' order is the documented one (actions_test); the installer
    // follows it, the theme handlers first.
    const auto got = app_wide_handler_order();
    ASSERT_EQ(got.size(), 19u);
    EXPECT_EQ(std::vector<std::string_view>(got.begin(), got.end()), action_routes().app_wide);
    EXPECT_EQ(got[0], "zorbel::ThemeDark");
    EXPECT_EQ(got[3], "zorbel::HideApp");
    // The two numbers select a half-open range of the order: 0 to 3 installs entries 0, 1 and 2,
    // and 3 to 19 the other 16, starting with HideApp. Together they cover all 19 with none
    // installed twice. An empty weak reference is enough for installing.
    EXPECT_EQ(install_app_wide_handlers(app, WeakApp(), 0, 3).size(), 3u);
    EXPECT_EQ(install_app_wide_handlers(app, WeakApp(), 3, 19).size(), 16u);
}

TEST_F(Launch, WithTheMainRootObjectGoneOnlyQuitThemesAndHideAct) {
    auto main = open_main();
    // Keeps a handle to the second window's root object, not the window, so its state can still be
    // read after the windows are cleared. It shows whether a handler wrongly turned to another
    // window.
    AppHandle other = AppWindows::of(app).open(app)->state;
    // The main window's root object goes (its window is dropped unclosed).
    AppWindows::of(app).clear();
    // This is the test's own reference to the main window. The root object cannot go while it is
    // held, and the handlers would still find it.
    main.reset();
    ASSERT_TRUE(other.valid());
    for (std::string_view name : app_wide_handler_order()) {
        // These three would change the quit count or the theme, which are checked right after the
        // loop; QuitApp and ThemeDark are sent separately below.
        if (name == "zorbel::QuitApp" || name == "zorbel::ThemeDark" || name == "zorbel::ThemeLight") continue;
        // Two of the actions carry a value, a theme name and a path, and are built by their own
        // helpers. The rest need just the name.
        ui::Action a = name == "zorbel::SelectTheme"         ? select_theme_action("default-light")
                       : name == "zorbel::OpenRecentProject" ? open_recent_project_action("/p.vantor")
                                                              : ui::Action(std::string(name));
        app.dispatch_global_action(a);
    }
    // Lets deferred work finish first, since the checks below are mostly about things that must
    // not have happened.
    dispatcher->run_until_parked();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(other.read().workspace.tab_count(), 1u);
    EXPECT_TRUE(other.read().notices.notifications.empty());
    EXPECT_TRUE(AppWindows::of(app).all().empty()) << "no window was opened";
    EXPECT_FALSE(theme_is_dark(configs::current_config(app).theme)) << "SelectTheme still acts";

    // SelectTheme has just left a light theme, so turning dark here can only come from this
    // action.
    app.dispatch_global_action(ui::Action(zorbel::ThemeDark));
    EXPECT_TRUE(theme_is_dark(configs::current_config(app).theme));
    app.dispatch_global_action(ui::Action(zorbel::QuitApp));
    EXPECT_EQ(quits, 1) << "QuitApp quits at once";
}

TEST_F(Launch, TwoWindowsShareNothingButTheGlobals) {
    auto main = open_main();
    EXPECT_TRUE(main->main);
    // Sent through the application, not a window, so it takes the route of the installed handlers.
    // The new window is the second in the list and does not carry the main flag.
    app.dispatch_global_action(ui::Action(zorbel::NewWindow));
    ASSERT_EQ(AppWindows::of(app).all().size(), 2u);
    auto second = AppWindows::of(app).all()[1];
    EXPECT_FALSE(second->main);
    // Each window runs one thread of this name: two now, and one after the second window is closed
    // below.
    EXPECT_EQ(threads_named("vantor-macro"), 2);
    for (const auto& w : {main, second}) {
        const VantorApp& s = w->state.read();
        ASSERT_EQ(s.workspace.panes.size(), 1u);
        ASSERT_EQ(s.workspace.panes[0].tabs.size(), 1u);
        EXPECT_EQ(s.workspace.panes[0].tabs[0].name, "Sheet 1");
        // Both windows have a first tab with id 1, so tab ids are unique within a window only.
        // Project ids, compared below, must differ between windows.
        EXPECT_EQ(s.workspace.panes[0].tabs[0].id, 1u);
        EXPECT_EQ(s.project.project_name, "Untitled Project");
        EXPECT_FALSE(s.project.project_path);
        EXPECT_TRUE(s.notices.notifications.empty());
    }
    EXPECT_NE(main->state.read().project.project_id, second->state.read().project.project_id);

    // A temporary table of one window's query database is not in the other's.
    auto q1 = main->state.read().query.query_conn, q2 = second->state.read().query.query_conn;
    ASSERT_TRUE(q1 && q2);
    // The query that succeeds on the first connection and fails on the second shows that the two
    // do not share one database session.
    ASSERT_TRUE(q1->connection.execute("CREATE TEMP TABLE only_here AS SELECT 42 AS x"));
    auto here = q1->connection.query("SELECT x FROM only_here");
    ASSERT_TRUE(here);
    EXPECT_EQ(here->text(0, 0), "42");
    EXPECT_FALSE(q2->connection.query("SELECT x FROM only_here"));

    // Global handlers act on the main window whichever window asks.
    app.dispatch_global_action(ui::Action(zorbel::NewTab));
    EXPECT_EQ(main->state.read().workspace.tab_count(), 2u);
    EXPECT_EQ(second->state.read().workspace.tab_count(), 1u);

    // A window's threads go with it.
    second->window->request_close();
    second.reset();
    q2.reset();
    dispatcher->run_until_parked();
    EXPECT_EQ(AppWindows::of(app).all().size(), 1u);
    EXPECT_EQ(threads_named("vantor-macro"), 1);
    EXPECT_EQ(quits, 0) << "closing a further window does not quit";
}

TEST_F(Launch, TheRuntimeHasAtLeastFourNamedWorkersOncePerProcess) {
    // The requested count is raised to at least four: 2 becomes 4 and 16 stays. An unknown count
    // and a count of zero also give 4.
    EXPECT_EQ(runtime_worker_count(2u), 4u);
    EXPECT_EQ(runtime_worker_count(16u), 16u);
    EXPECT_EQ(runtime_worker_count(std::nullopt), 4u);
    EXPECT_EQ(runtime_worker_count(0u), 4u);
    SharedRuntime first = ensure_workspace_runtime(app);
    EXPECT_EQ(ensure_workspace_runtime(app), first);
    EXPECT_EQ(threads_named("vx-runtime"), static_cast<int>(first->workers()));
    EXPECT_GE(first->workers(), 4u);
    // Atomic because a worker thread writes it while the test thread reads it. The loop waits at
    // most 200 times 5 ms, one second, and leaves as soon as the task has run.
    std::atomic<int> ran{0};
    boost::asio::post(first->context(), [&] { ++ran; });
    for (int i = 0; i < 200 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran, 1);
    // The count is taken right after the call with no waiting, so shutdown must return only when
    // its workers have ended.
    first->shutdown();
    EXPECT_EQ(threads_named("vx-runtime"), 0);
    EXPECT_FALSE(initialise_tls_once()) << "the TLS stack is set up once, with the runtime";
}

TEST_F(Launch, TheWidgetThemeFollowsTheProgramsTheme) {
    auto with_l = [](float l) {
        configs::ResolvedTheme t;
        t.bg_app = ui::Hsla{0, 0, l, 1};
        return t;
    };
    // The limit belongs to the light side: a background lightness of 0.5 is light, 0.49 is dark.
    EXPECT_FALSE(theme_is_dark(with_l(0.5f)));
    EXPECT_TRUE(theme_is_dark(with_l(0.49f)));
    // Lightness moves by 0.1 towards the middle: below 0.5 it rises, from 0.5 up it falls. So 0.45
    // becomes 0.55 and 0.5 becomes 0.4, and the extremes stay in range, with 0.0 giving 0.1. The
    // input alpha of 0.5 must come out as 1.
    const struct {
        float l, tint;
    } tints[] = {{0.95f, 0.85f}, {0.05f, 0.15f}, {0.45f, 0.55f}, {0.5f, 0.4f}, {0.98f, 0.88f}, {0.0f, 0.1f}};
    for (const auto& c : tints) {
        const ui::Hsla t = panel_tint(ui::Hsla{0.6f, 0.2f, c.l, 0.5f});
        EXPECT_NEAR(t.l, c.tint, 1e-6) << c.l;
        EXPECT_EQ(t.a, 1.0f);
        EXPECT_EQ(t.h, 0.6f);
    }

    apply_component_theme(app);
    // Refers into the current configuration, so it is used only before the theme is switched
    // below.
    const configs::ResolvedTheme& dark = configs::current_config(app).theme;
    ASSERT_TRUE(theme_is_dark(dark));
    EXPECT_TRUE(widgets::theme(app).is_dark());
    EXPECT_EQ(widgets::theme(app).colors.accent, dark.accent);
    EXPECT_EQ(widgets::theme(app).colors.background, dark.bg_panel);
    EXPECT_EQ(widgets::theme(app).colors.border, dark.border_subtle);
    EXPECT_EQ(widgets::theme(app).highlight_theme, "default-dark");

    // ThemeLight: saved; SelectTheme: the current mode only, not saved.
    ASSERT_TRUE(switch_theme_mode(app, false));
    EXPECT_FALSE(widgets::theme(app).is_dark());
    EXPECT_EQ(widgets::theme(app).colors.background, configs::current_config(app).theme.bg_panel);
    const fs::path file = home_ / ".config" / "vantorix" / "config.json";
    EXPECT_FALSE(fs::exists(file)) << "default-light is the default: nothing differs";
    // Light is the current mode at this point, so it is the light entry that takes default-dark.
    // The later switch to light must bring default-light back, which shows that the selection did
    // not replace the mode's own theme.
    select_theme(app, "default-dark");
    EXPECT_EQ(configs::current_config(app).system_light_theme, "default-dark");
    EXPECT_EQ(configs::current_config(app).system_dark_theme, "default-dark");
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(switch_theme_mode(app, false));
    EXPECT_EQ(configs::current_config(app).system_light_theme, "default-light");
}

// Every default binding pressed in the main window itself, in the keymap
// the launch builds: with the grid, then the formula bar, holding the
// keyboard, or a cell being typed, each stroke runs its action, seen in what
// the window then holds (the formula bar and the cell editor once took
// Ctrl+Shift+C for their own Ctrl+C and copied).
TEST_F(Launch, EachDefaultKeyRunsItsActionFromTheGridAndTheFormulaBar) {
    // The widgets' own bindings are registered as well, so the default strokes have to win against
    // the editing keys of text fields. Without them a clash could not show up here.
    widgets::register_input_bindings(app);
    widgets::register_code_input_bindings(app);
    widgets::register_select_bindings(app);
    widgets::register_tree_bindings(app);
    ASSERT_TRUE(bind_default_keys(app));
    auto main = open_main();
    ui::TestWindow& win = test_window(main);
    auto state = [&]() -> const VantorApp& { return main->state.read(); };
    // The lambda hides the fixture's method of the same name, hence the qualified call.
    auto settle = [&] { Launch::settle(win); };
    settle();
    // These handles belong to the first tab of the first pane. They are used through the whole
    // test, so that tab has to be active whenever a stroke is sent.
    const SheetHandle sheet = *state().active_sheet();
    const ui::FocusHandle grid = sheet.read().frame.focus_handle;
    const ui::FocusHandle fx = state().bars.fx_bars.at(0).read().focus_handle;
    // Ctrl+Shift+M adds a tab, so the next round cannot assume which tab is in front. The formula
    // bars are synchronised after the change so that they match the sheet again.
    auto back_to_sheet = [&] {
        main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.active_pane = 0;
            a.workspace.panes[0].active = 0;
            a.sync_fx_bars(cx);
            cx.notify();
        });
        settle();
    };
    auto press = [&](const ui::FocusHandle& focus, const char* strokes) {
        win.focus(focus);
        win.draw();
        EXPECT_TRUE(win.simulate_keystrokes(strokes)) << strokes;
        settle();
    };

    struct Case {
        const char* strokes;
        std::function<std::string()> seen;  // what the window holds of it
    };
    const Case cases[] = {
        {"ctrl-t", [&] { return std::string(state().side_panels.show_file_tree ? "tree" : "no tree"); }},
        {"ctrl-\\", [&] { return std::string(state().side_panels.show_file_tree ? "tree" : "no tree"); }},
        {"ctrl-shift-p", [&] { return std::string(state().inspector.open ? "inspector" : "no inspector"); }},
        {"ctrl-shift-h", [&] { return std::string(state().side_panels.history.open ? "history" : "no history"); }},
        {"ctrl-,", [&] { return std::string(state().chrome.settings_window ? "settings" : "no settings"); }},
        {"ctrl-shift-c", [&] { return std::to_string(sheet.read().plots.list.size()) + " plots"; }},
        {"ctrl-shift-m", [&] { return std::to_string(state().workspace.tab_count()) + " tabs"; }},
    };
    struct Place {
        const char* where;
        ui::FocusHandle focus;
        const char* typed;  // typed first, so that an editor is open
    };
    const Place places[] = {{"grid", grid, ""}, {"formula bar", fx, ""}, {"cell being typed", grid, "7"}};
    for (const Place& place : places) {
        // Seven strokes in three places make 21 rounds. State carries over from round to round, so
        // nothing here may depend on a panel being open or closed at the start.
        for (const Case& c : cases) {
            back_to_sheet();
            if (*place.typed) {
                press(place.focus, place.typed);
                // Makes sure the cell editor is really open; otherwise the stroke would merely
                // repeat the grid case.
                ASSERT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
            }
            // Taken after the typing, so the comparison covers the shortcut alone.
            const std::string before = c.seen();
            press(place.focus, c.strokes);
            EXPECT_NE(c.seen(), before) << place.where << ": " << c.strokes << " left " << before;
        }
        // Ctrl+, opens the settings but does not close them. If the window stayed, the next place
        // would read "settings" both before and after the stroke and fail.
        main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.chrome.settings_window.reset();
            cx.notify();
        });
    }

    // Tab and Shift-Tab move the grid's cursor.
    back_to_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        t.select_cell(0, 1, false);
        scx.notify();
    });
    // With no cursor set, this reads as column 0. The checks compare with the column read here, so
    // they test the step of one and not a fixed position.
    auto cursor_col = [&] { return sheet.read().view.cursor.value_or(datatable::Cell{0, 0}).col; };
    const uint64_t col = cursor_col();
    press(grid, "tab");
    EXPECT_EQ(cursor_col(), col + 1);
    press(grid, "shift-tab");
    EXPECT_EQ(cursor_col(), col);

    // Ctrl+S saves a project that has its file; Ctrl+Q then quits at once.
    const fs::path file = home_ / "keys.vantor";
    // Setting the path beforehand gives the save a file to write to, so no prompt for a name is
    // needed. The save has to come before Ctrl+Q, which quits at once when nothing is unsaved.
    main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_path = file; });
    press(grid, "ctrl-s");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(state().has_unsaved_changes(app));
    press(grid, "ctrl-q");
    EXPECT_EQ(quits, 1);
}

// A plot card selected on the sheet, the go-to box and a column filter's
// search keep the plain keys (a plot would let them edit the cell under it,
// the boxes type them) but not the window's shortcuts: the file tree, the
// inspector, a new chart and Save still answer.
TEST_F(Launch, TheWindowsShortcutsActWhileTheGridHoldsAPlotOrATextBox) {
    ASSERT_TRUE(bind_default_keys(app));
    auto main = open_main();
    ui::TestWindow& win = test_window(main);
    auto state = [&]() -> const VantorApp& { return main->state.read(); };
    auto settle = [&] { Launch::settle(win); };
    settle();
    const SheetHandle sheet = *state().active_sheet();
    // A plot has to exist before one can be selected. Its id is kept because every round adds more
    // charts and the selection must return to this one.
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    settle();
    const uint64_t plot = sheet.read().plots.list.at(0).id;
    enum class Holds { Plot, GoTo, FilterSearch };
    // Clears all three states before setting one, so each press starts with exactly the state
    // under test and nothing left from the previous stroke.
    auto hold = [&](Holds h) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.pointer.selected_plot.reset();
            t.keys.goto_open = false;
            t.filter.filter_popup.reset();
            if (h == Holds::Plot) t.pointer.selected_plot = plot;
            if (h == Holds::GoTo) t.keys.goto_open = true;
            // An optional holding 0 counts as set, so this opens the filter for index 0. The check
            // below therefore asks has_value and does not test the number.
            if (h == Holds::FilterSearch) t.filter.filter_popup = 0;
            scx.notify();
        });
    };
    auto holding = [&](Holds h) {
        const DataTable& t = sheet.read();
        return h == Holds::Plot ? t.pointer.selected_plot == plot : h == Holds::GoTo ? t.keys.goto_open : t.filter.filter_popup.has_value();
    };
    const struct {
        Holds holds;
        const char* name;
    } states[] = {{Holds::Plot, "a selected plot"}, {Holds::GoTo, "the go-to box"}, {Holds::FilterSearch, "a filter's search"}};
    int saves = 0;
    for (const auto& st : states) {
        // The state is set again before every stroke, because the stroke before may have ended it,
        // for example by inserting a chart. Settling before the keys lets the window draw the plot
        // or box first.
        auto press = [&](const char* strokes) {
            hold(st.holds);
            win.focus(sheet.read().frame.focus_handle);
            settle();
            EXPECT_TRUE(win.simulate_keystrokes(strokes)) << st.name << ": " << strokes;
            settle();
        };
        // Copied before any stroke, since the later reads return the live state. The panels are
        // compared by change because they keep their state from one round to the next.
        const bool tree = state().side_panels.show_file_tree, inspector = state().inspector.open;
        const size_t plots = sheet.read().plots.list.size();
        press("ctrl-t");
        EXPECT_NE(state().side_panels.show_file_tree, tree) << st.name;
        press("ctrl-shift-p");
        EXPECT_NE(state().inspector.open, inspector) << st.name;
        press("ctrl-shift-c");
        // Exactly one more, so a stroke that inserted two charts would fail too.
        EXPECT_EQ(sheet.read().plots.list.size(), plots + 1) << st.name;
        // A new name per round, held-1 to held-3, so a file saved in an earlier round cannot
        // satisfy the check.
        const fs::path file = home_ / ("held-" + std::to_string(++saves) + ".vantor");
        main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) { a.project.project_path = file; });
        press("ctrl-s");
        EXPECT_TRUE(fs::exists(file)) << st.name;

        // A plain key stays with the plot or the box: no cell is edited.
        press("x");
        EXPECT_TRUE(holding(st.holds)) << st.name;
        EXPECT_EQ(sheet.read().edit.edit_mode, datatable::EditMode::Idle) << st.name;
        EXPECT_EQ(sheet.read().cell_input_text(0, 0), "") << st.name;
    }
}

}  // namespace
}  // namespace vantorix
