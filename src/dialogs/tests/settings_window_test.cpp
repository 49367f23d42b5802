// The settings window offscreen: opening once, its size limits, the title
// bar and its drag, the pages and their conditional rows, the info fields,
// a typed font size reaching the main window and config.json, a refused
// entry; and the interface addresses and choice lists behind the selects.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "configs/config_file.h"
#include "platform/core/log.h"
#include "platform/ui/clipboard.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/text_input.h"
#include "src/actions/app_actions.h"
#include "src/app/launch.h"
#include "src/app/startup.h"
#include "src/dialogs/settings_controls.h"
#include "src/dialogs/settings_window.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// Drives two windows: the main one from WindowFixture, reached through win() and draw(), and the
// settings window, reached through sw() and sdraw(). HOME points at a temporary folder for the
// length of each test, so the config.json, the served folder and the assistant entries that the
// tests read back all lie below `home`.
class SettingsWindowTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        // The value is copied into a string before setenv runs, because the pointer getenv returns
        // may no longer be valid after the environment changes.
        if (const char* h = std::getenv("HOME")) old_home = h;
        ::setenv("HOME", home.path.c_str(), 1);
        // The base set-up comes after HOME is changed, so whatever it looks up there already finds
        // the temporary folder.
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
    }
    // Pending tasks run and the windows go while HOME still names the temporary folder. Restoring
    // HOME first would let a late task work in the user's own home.
    void TearDown() override {
        dispatcher->run_until_parked();
        WindowFixture::TearDown();
        // A HOME that was not set is removed again rather than left behind as an empty string.
        if (old_home) ::setenv("HOME", old_home->c_str(), 1);
        else ::unsetenv("HOME");
    }
    // Asks for the settings window as the program does, but hands over a factory that builds an
    // offscreen TestWindow. The factory runs only when a window has to be made, so `opened` stays
    // at 1 while a second call merely brings the first window forward. The closing sdraw() gives
    // the caller a laid-out frame to query.
    void open() {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            open_settings_window(app, a, [this](ui::App& ap, const ui::WindowOptions& o) -> std::unique_ptr<ui::Window> {
                ++opened;
                options = o;
                return std::make_unique<ui::TestWindow>(ap, o.size);
            });
        });
        sdraw();
    }
    // Looked up in the state on each call, since a closed window is replaced by a new object at
    // the next open(). It needs an earlier open(), and the cast holds only for windows built by
    // the factory there.
    ui::TestWindow& sw() { return static_cast<ui::TestWindow&>(*state().chrome.settings_window); }
    // Tasks left by the last input run before the frame is drawn, so the frame shows their effect.
    // This draws the settings window alone; the main window needs draw().
    void sdraw() {
        dispatcher->run_until_parked();
        sw().draw();
        // Keyed states made during a frame render in the next one.
        if (sw().dirty()) sw().draw();
    }
    // An id that was not laid out records a failure and gives a default point. The test then
    // carries on, so a later click may land somewhere unrelated; the first failure reported is the
    // one to read.
    ui::Point scentre(const std::string& id) {
        const auto b = sw().bounds(id);
        EXPECT_TRUE(b) << id;
        if (!b) return {};
        return {b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
    }
    // Clicks the middle of an element as laid out in the last frame, then draws, so the next query
    // sees the result. Tests that click rows far down a page make the window 1400 px high first.
    void sclick(const std::string& id) {
        sw().simulate_click(scentre(id));
        sdraw();
    }
    // Pages count from 0 in the order of the navigation list: 0 is General, 1 is Collaboration and
    // 2 holds the MCP settings.
    void page(size_t p) { sclick("vantor-settings-nav-" + std::to_string(p)); }
    // Rows of group `g` on the page shown.
    size_t rows(size_t g) {
        // Row ids are numbered without gaps from 0, so the first missing id is the count: with
        // rows 0 to 4 laid out the loop stops at n = 5. A group that is not on the page gives 0.
        size_t n = 0;
        while (sw().bounds("vantor-settings-row-" + std::to_string(g) + "-" + std::to_string(n))) ++n;
        return n;
    }
    // Adds up the rows of each group, stopping at the first group number that has no bounds.
    size_t page_rows() {
        size_t n = 0;
        for (size_t g = 0; sw().bounds("vantor-settings-group-" + std::to_string(g)); ++g) n += rows(g);
        return n;
    }
    // The whole text of the saved settings, or nullopt when the file cannot be opened. Tests use
    // the nullopt to show that a change was never written.
    std::optional<std::string> config_file() {
        std::ifstream in(home.path / ".config" / "vantorix" / "config.json");
        if (!in) return std::nullopt;
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Counts the move requests since the window was made, as the request log is not cleared here.
    // A caller interested in one gesture takes the difference of two counts. Each comparison adds
    // 0 or 1.
    size_t moves() {
        size_t n = 0;
        for (ui::WindowRequest r : sw().requests()) n += r == ui::WindowRequest::StartMove;
        return n;
    }
    // The configuration in force at the time of the call. Tests that want to alter it take a copy,
    // change that and install it again.
    const configs::Config& cfg() { return configs::current_config(app); }

    // Built with the fixture object, before SetUp() reads its path, and destroyed after TearDown()
    // has put HOME back.
    testing::TestFolder home{"vx-settings-home-"};
    // Empty when HOME was not set before the test; TearDown() tells the two cases apart by it.
    std::optional<std::string> old_home;
    // How many windows open()'s factory has built in this test, not how often open() was called.
    int opened = 0;
    // What the settings window last asked of the factory, kept because the title and the frameless
    // flag are checked from here.
    ui::WindowOptions options;
};

TEST_F(SettingsWindowTest, OpensOneWindowWithItsTitleBarAndPages) {
    open();
    EXPECT_EQ(options.title, "Settings");
    EXPECT_EQ(options.size, (ui::Size{700, 560}));
    EXPECT_TRUE(options.frameless);
    const ui::Bounds bar = *sw().bounds("settings-title-bar");
    EXPECT_EQ(bar.size, (ui::Size{700, 36}));
    EXPECT_EQ(sw().text("settings-title"), "Settings");
    for (const char* id : {"settings-min", "settings-max", "settings-close"})
        EXPECT_EQ(sw().bounds(id)->size, (ui::Size{36, 36})) << id;
    // Half a pixel of slack, as the laid-out width is a float that need not come out at exactly
    // 190.
    EXPECT_NEAR(sw().bounds("vantor-settings-nav")->size.width, 190, 0.5f);
    EXPECT_EQ(sw().text("vantor-settings-title"), "General");
    EXPECT_EQ(page_rows(), 9u);
    EXPECT_EQ(sw().rem_size(), 14);

    // The window is still open, so this call must reuse it. The factory is passed again and must
    // not be called.
    open();
    EXPECT_EQ(opened, 1) << "a second OpenSettings brings the same window forward";
    EXPECT_EQ(sw().requests().back(), ui::WindowRequest::Activate);

    // sclick() draws after the click, so the closed window object must still be held in the state
    // here; closed() is read from that same object.
    sclick("settings-close");
    EXPECT_TRUE(sw().closed());
    open();
    EXPECT_EQ(opened, 2) << "a closed window is opened anew";
    // The new window starts at the default size and takes nothing over from the one before.
    EXPECT_EQ(sw().viewport_size(), (ui::Size{700, 560}));
}

TEST_F(SettingsWindowTest, TheActionOpensTheWindowFromTheMenusAndTheKeys) {
    // The menus send the action along the main window's focus path; the
    // application-wide handler serves it from anywhere else.
    const std::vector<ui::Subscription> handlers = install_app_wide_handlers(app, main->state.downgrade());
    // First route: the action starts in the main window and travels along its focus path.
    win().dispatch_action(ui::Action("zorbel::OpenSettings"));
    dispatcher->run_until_parked();
    ASSERT_TRUE(state().chrome.settings_window) << "the action opens a window";
    // This window comes from the program's own handler and not from open()'s factory, so the test
    // keeps to the ui::Window interface and does not call sw(). The address is kept to compare
    // identity below.
    const ui::Window* first = state().chrome.settings_window.get();
    EXPECT_EQ(first->title(), "Settings");
    EXPECT_EQ(first->viewport_size(), (ui::Size{700, 560}));
    // Second route: the application-wide handler, with no window named. It has to find the window
    // that the first route opened.
    app.dispatch_global_action(ui::Action("zorbel::OpenSettings"));
    dispatcher->run_until_parked();
    EXPECT_EQ(state().chrome.settings_window.get(), first) << "one window";
    EXPECT_TRUE(state().notices.notifications.empty()) << "no \"not available\" card";
    // Closed here, ahead of TearDown(), because this window was not opened through open().
    state().chrome.settings_window->request_close();
}

TEST_F(SettingsWindowTest, WidthStaysAt700BetweenTheHeightLimits) {
    open();
    // The width is forced to 700 whatever is asked, and the height is held between 280 and 4096.
    // So 500 x 100 becomes 700 x 280, and 5000 comes down to 4096, while 281, just inside the
    // lower limit, passes unchanged.
    const struct {
        ui::Size asked, got;
    } cases[] = {
        {{900, 600}, {700, 600}}, {{500, 100}, {700, 280}}, {{700, 5000}, {700, 4096}}, {{701, 281}, {700, 281}},
    };
    for (const auto& c : cases) {
        sw().resize(c.asked);
        EXPECT_EQ(sw().viewport_size(), c.got) << c.asked.width << " x " << c.asked.height;
    }
}

TEST_F(SettingsWindowTest, TitleBarDragStartsOneMoveOnlyAfterALeftPressOnIt) {
    open();
    // The title bar is 36 px high, so y = 18 is its middle, and x = 200 is clear of the window
    // controls. The second point lies well below the bar.
    const ui::Point bar{200, 18};
    const ui::Point body{200, 300};
    const ui::Point control = scentre("settings-min");
    // A move needs a left press that began on the bar itself and is still held when the pointer
    // moves. Each row but the second breaks one of these conditions and expects no move.
    const struct {
        const char* what;
        ui::Point press;
        ui::MouseButton button;
        bool release_first;
        size_t moves;
    } cases[] = {
        {"press and release on the bar", bar, ui::MouseButton::Left, true, 0},
        {"press on the bar, then move", bar, ui::MouseButton::Left, false, 1},
        {"right press on the bar, then move", bar, ui::MouseButton::Right, false, 0},
        {"press outside, drag onto the bar", body, ui::MouseButton::Left, false, 0},
        {"press on a window control, then move", control, ui::MouseButton::Left, false, 0},
    };
    for (const auto& c : cases) {
        // The log keeps the requests of earlier cases, so only the growth during this case counts.
        const size_t before = moves();
        sw().dispatch_mouse_down(ui::MouseDownEvent{c.press, c.button, {}, 1});
        if (c.release_first) sw().dispatch_mouse_up(ui::MouseUpEvent{c.press, c.button, {}, 1});
        // Two steps, of 20 and 40 px, while one move is expected at most: the second step must not
        // start another. The moves report the button as held even after an early release, so the
        // first case passes only if the release itself ended the drag.
        sw().simulate_mouse_move({bar.x + 20, bar.y}, c.button);
        sw().simulate_mouse_move({bar.x + 40, bar.y}, c.button);
        // Lets the button go, so that the next case starts with nothing pressed.
        if (!c.release_first) sw().dispatch_mouse_up(ui::MouseUpEvent{{bar.x + 40, bar.y}, c.button, {}, 1});
        sdraw();
        EXPECT_EQ(moves() - before, c.moves) << c.what;
    }
}

TEST_F(SettingsWindowTest, ServerAndMcpRowsFollowTheirSwitches) {
    open();
    page(1);
    EXPECT_EQ(sw().text("vantor-settings-title"), "Collaboration");
    // With the server off, its group shows 5 rows; the switch adds the 4 that describe a running
    // server, which makes 9, and takes them away again when it goes off.
    EXPECT_EQ(rows(0), 1u);
    EXPECT_EQ(rows(1), 5u);
    sclick("settings-switch-collab.server_enabled");
    EXPECT_TRUE(cfg().collab.server_enabled);
    EXPECT_EQ(rows(1), 9u) << "Served folder, Invite link, Address and Token";
    EXPECT_FALSE(config_file()) << "the run-time switch is never saved";
    // The default served folder lies directly below HOME, which the fixture has pointed at its
    // temporary folder.
    EXPECT_EQ(sw().text("settings-info-collab.server_home"), (home.path / "VantorixServer").string());
    sclick("settings-switch-collab.server_enabled");
    EXPECT_EQ(rows(1), 5u);

    page(2);
    EXPECT_EQ(rows(0), 2u);
    EXPECT_EQ(rows(1), 6u);
    // The first group of this page grows from 2 rows to 3: the address of the MCP endpoint appears
    // only while MCP is enabled.
    sclick("settings-switch-mcp_enabled");
    EXPECT_EQ(rows(0), 3u);
    EXPECT_EQ(sw().text("settings-info-mcp.url"), "http://127.0.0.1:31337/mcp");
}

TEST_F(SettingsWindowTest, InfoFieldShowsEachRendersValueAndCopiesIt) {
    const fs::path a = home.path / "share-a", b = home.path / "share-b";
    // Both settings are applied before the window exists, so its first frame already has to show
    // them.
    ASSERT_TRUE(configs::apply_setting(app, "collab.server_home", a.string(), settings_registrar()));
    ASSERT_TRUE(configs::apply_setting(app, "collab.server_enabled", "true", settings_registrar()));
    open();
    sw().resize({700, 1400});  // every row in view
    page(1);
    EXPECT_EQ(sw().text("settings-info-collab.server_home"), a.string());
    // The folder share-a is never created, so there is no tokens.json to take a token from and the
    // field stays empty.
    EXPECT_EQ(sw().text("settings-info-collab.server_token"), "");
    fs::create_directories(b);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the setting below points the server at its folder.
    std::ofstream(b / "tokens.json") << R"({"tok-1": {"role": "editor"}})";
    // Changed behind the open window's back. The fields must take their value anew at each frame;
    // one that kept the text of its first frame would still show share-a and no token.
    ASSERT_TRUE(configs::apply_setting(app, "collab.server_home", b.string(), settings_registrar()));
    sdraw();
    EXPECT_EQ(sw().text("settings-info-collab.server_home"), b.string());
    EXPECT_EQ(sw().text("settings-info-collab.server_token"), "tok-1");
    sclick("info-copy-collab.server_home");
    ASSERT_TRUE(ui::read_from_clipboard());
    EXPECT_EQ(ui::read_from_clipboard()->text, b.string());
    // The value cannot be edited: a click does not focus it.
    sclick("settings-info-collab.server_home");
    // Were the field focused by the click, the x would end up in its text.
    sw().simulate_input("x");
    sdraw();
    EXPECT_EQ(sw().text("settings-info-collab.server_home"), b.string());
}

TEST_F(SettingsWindowTest, ATypedFontSizeReachesTheMainWindowAndTheFile) {
    open();
    // Measured in the main window, where the title bar text uses the configured size directly: 12
    // by default.
    const float before = win().text_style("title-bar-font-size")->font_size;
    EXPECT_EQ(before, 12);
    sclick("settings-number-typography.font_size");
    // Selects the old text, so that the typed digits replace it instead of being added to it.
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
    sw().simulate_input("14");
    sdraw();
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    EXPECT_EQ(cfg().typography.font_size, 14.0f);
    // sdraw() has drawn only the settings window; the main window picks up the new size in a frame
    // of its own.
    draw();
    EXPECT_EQ(win().text_style("title-bar-font-size")->font_size, 14) << "the main window's next frame";
    // Only the value that differs from the defaults is written, and a whole float keeps its
    // decimal: 14.0.
    EXPECT_EQ(config_file(), "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}");
    // The text of this window follows the setting, but its rem unit does not, so lengths measured
    // in rem keep their size when the font changes.
    EXPECT_EQ(sw().text_style("settings-title")->font_size, 14);
    EXPECT_EQ(sw().rem_size(), 14) << "the window keeps its unit";
}

// A typed size whose config.json cannot be written (a file stands where the
// settings folder belongs) is in force in both windows, and the settings
// window says under its title bar that it was not saved; the next change
// that reaches the file writes both and the line goes.
TEST_F(SettingsWindowTest, ASettingThatCannotBeSavedSaysSoInTheWindow) {
    const fs::path folder = home.path / ".config" / "vantorix";
    fs::create_directories(folder.parent_path());
    // A plain file now holds the name of the settings folder. The folder cannot be created and
    // config.json cannot be written inside it, which makes the save fail without touching any
    // permissions.
    std::ofstream(folder) << "not a folder";
    open();
    EXPECT_FALSE(sw().bounds("settings-save-failure")) << "nothing to tell before a change";
    sclick("settings-number-typography.font_size");
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
    sw().simulate_input("14");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    // The setting is applied in memory whether or not the save succeeds.
    EXPECT_EQ(cfg().typography.font_size, 14.0f);
    draw();
    EXPECT_EQ(win().text_style("title-bar-font-size")->font_size, 14) << "the main window follows at once";
    const std::string told = sw().text("settings-save-failure").value_or("");
    EXPECT_TRUE(told.starts_with("Failed to save settings: write_file_atomic: ")) << told;
    EXPECT_NE(told.find("config.json"), std::string::npos) << told;
    ASSERT_TRUE(sw().bounds("settings-save-failure"));
    // y grows downwards, so the smaller value puts the title bar above the failure line.
    EXPECT_LT(sw().bounds("settings-title-bar")->origin.y, sw().bounds("settings-save-failure")->origin.y);

    // With the obstacle gone, the next save can create the folder and the file by itself.
    fs::remove(folder);
    sw().resize({700, 1400});  // every row in view
    sdraw();
    sclick("settings-switch-auto_save_enabled");
    EXPECT_FALSE(cfg().auto_save_enabled);
    EXPECT_FALSE(sw().bounds("settings-save-failure")) << "the change reached the file";
    // The font size of the failed save is written too, because a save takes every changed setting
    // in force and not only the one just switched.
    EXPECT_EQ(config_file(),
              "{\n  \"typography\": {\n    \"font_size\": 14.0\n  },\n  \"auto_save_enabled\": false\n}");
}

// A hand-edited config.json with one value of the wrong type: the start-up
// runs on the defaults, and the first window says so in a card that stays,
// with the reason; the user's file is not lost, the first change of a
// setting keeps it as config.json.bak beside the new file.
TEST_F(SettingsWindowTest, AConfigFileThatCannotBeUsedIsToldAndKeptAside) {
    const fs::path folder = home.path / ".config" / "vantorix";
    fs::create_directories(folder);
    // The font size of 15 is valid by itself, but one bad value makes the whole file unusable: the
    // size read below is the default 12, not 15.
    const std::string text = "{\"typography\": {\"font_size\": 15}, \"auto_save_enabled\": \"yes\"}";
    std::ofstream(folder / "config.json") << text;
    const StartupConfig loaded = load_startup_config();
    EXPECT_EQ(loaded.config.typography.font_size, 12.0f) << "the defaults are in force";
    ASSERT_TRUE(loaded.problem);
    EXPECT_EQ(*loaded.problem, "Failed to read the settings in " + (folder / "config.json").string() +
                                   ": invalid type: string \"yes\", expected a boolean");

    // The test passes the reason on itself, in the place of the start-up, which would report it to
    // the first window.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { tell_config_problem(a, *loaded.problem, cx); });
    // Half a minute of test time goes by without waiting, enough to show that the card does not
    // leave on a timer.
    dispatcher->advance_clock(std::chrono::seconds(30));
    draw();
    ASSERT_EQ(state().notices.notifications.size(), 1u) << "the card stays until it is dismissed";
    // The element ids of a card end in its notification's id, so this is read from the state and
    // not assumed.
    const std::string n = std::to_string(state().notices.notifications.back().id);
    // The painted lines, joined again.
    const auto shown = [&](const std::string& id) {
        // A long message is painted over several lines and text() returns it with line breaks.
        // Turning these into spaces makes the comparison independent of where the text wraps.
        std::string t = win().text(id).value_or("");
        std::replace(t.begin(), t.end(), '\n', ' ');
        return t;
    };
    EXPECT_EQ(shown("notif-message-" + n), "Settings could not be loaded: the defaults are in force");
    // The detail is laid out only once the card is unfolded with its chevron.
    click("notif-chevron-" + n);
    EXPECT_TRUE(win().bounds("notif-detail-" + n));
    const std::string detail = state().notices.notifications.back().detail.value_or("");
    EXPECT_TRUE(detail.starts_with(*loaded.problem + ".\n\n")) << detail;
    EXPECT_NE(detail.find("config.json.bak"), std::string::npos) << detail;

    open();
    sw().resize({700, 1400});  // every row in view
    sdraw();
    // The first change since the start, and so the first save. The unusable file has to be moved
    // aside before the new one takes its name.
    sclick("settings-switch-auto_save_enabled");
    EXPECT_FALSE(cfg().auto_save_enabled);
    std::ifstream kept(folder / "config.json.bak");
    std::stringstream ss;
    ss << kept.rdbuf();
    EXPECT_EQ(ss.str(), text) << "the user's file is kept as it was";
    // The new file starts from the defaults that were in force, so the size of 15 from the user's
    // file is not carried over; it remains in the backup alone.
    EXPECT_EQ(config_file(), "{\n  \"auto_save_enabled\": false\n}");
}

TEST_F(SettingsWindowTest, ARefusedOrClampedEntryShowsTheStoredValue) {
    open();
    page(1);
    const std::string port = "settings-number-collab.server_port";
    EXPECT_EQ(sw().text(port), "8788");
    sclick(port);
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
    // Below the lower bound: the entry is not refused but raised to the nearest value allowed, so
    // 1 is stored as 2.
    sw().simulate_input("1");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    EXPECT_EQ(cfg().collab.server_port, 2) << "the number input keeps 1 within its lower bound 2";
    page(0);
    const std::string size = "settings-number-typography.font_size";
    sclick(size);
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
    // Above the upper bound: 100 comes down to 48, and the field then shows 48 instead of the
    // typed text.
    sw().simulate_input("100");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    EXPECT_EQ(cfg().typography.font_size, 48.0f);
    EXPECT_EQ(sw().text(size), "48");
    // No click is needed here, since Enter leaves the focus in the field. The three keys select
    // the text, delete it and confirm the empty field.
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a backspace enter"));
    sdraw();
    EXPECT_EQ(cfg().typography.font_size, 48.0f) << "an empty field changes nothing";
    EXPECT_EQ(sw().text(size), "48") << "and shows the stored value again";
}

// A field shows a stored value that its own text cannot say exactly (a byte
// count that is no whole number of mebibytes, a value below the field's
// lower bound). Passing through it, with Enter or by leaving it, stores
// nothing.
TEST_F(SettingsWindowTest, PassingThroughAFieldWithoutTypingKeepsTheStoredValue) {
    // The threshold is stored in bytes and shown in whole mebibytes, rounded down. 100,000,000 /
    // 1,048,576 is about 95.4 and shows as 95; writing that back would store 99,614,720. In the
    // same way 500,000 shows as 0. The value of 67,108,864 is exactly 64 MiB, and in that case it
    // is the port of 0 that matters.
    struct Case {
        const char* name;
        uint64_t threshold;
        uint16_t mcp_port;
        const char* field;
        const char* shown;
        size_t page;
    } cases[] = {
        {"a byte count that is no whole number of mebibytes", 100'000'000, 31337,
         "settings-number-performance.spreadsheet_threshold", "95", 0},
        {"a byte count below one mebibyte", 500'000, 31337, "settings-number-performance.spreadsheet_threshold", "0", 0},
        {"a port below the field's lower bound", 67'108'864, 0, "settings-number-mcp.port", "0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configs::Config stored = configs::Config::defaults();
        stored.spreadsheet_threshold = c.threshold;
        stored.ai.mcp_port = c.mcp_port;
        configs::install_config(app, stored);
        // Removed for each case, so that the check at the end of the loop speaks of this case
        // alone. Removing a file that does not exist is no error.
        fs::remove(home.path / ".config" / "vantorix" / "config.json");
        // The window is opened once. The later cases install their configuration under the open
        // window, whose fields must then show the new stored values.
        if (opened == 0) open();
        page(c.page);
        sdraw();
        ASSERT_EQ(sw().text(c.field), c.shown);
        sclick(c.field);
        // Enter without typing: parsing the shown text here would store the rounded or clamped
        // value.
        ASSERT_TRUE(sw().simulate_keystrokes("enter"));
        sdraw();
        // Leaving it for another field.
        page(0);
        // Taking the focus away is the second way through the field, and it must store nothing
        // either.
        sclick("settings-number-typography.font_size");
        EXPECT_EQ(cfg().spreadsheet_threshold, c.threshold);
        EXPECT_EQ(cfg().ai.mcp_port, c.mcp_port);
        EXPECT_FALSE(config_file()) << "nothing was saved";
    }
    // Typing in the field still stores what was typed.
    page(0);
    const std::string limit = "settings-number-performance.spreadsheet_threshold";
    sclick(limit);
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
    sw().simulate_input("128");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    // The typed number is converted from mebibytes: 128 x 1,048,576 = 134,217,728 bytes.
    EXPECT_EQ(cfg().spreadsheet_threshold, 128u * 1048576u);
}

TEST_F(SettingsWindowTest, AutoSaveHelpNamesCtrlS) {
    open();
    // Group 3, row 0 of the first page. The text of a row takes in its help line, which may be
    // wrapped, hence the line breaks turned into spaces below.
    std::optional<std::string> row = sw().text("vantor-settings-row-3-0");
    ASSERT_TRUE(row);
    std::replace(row->begin(), row->end(), '\n', ' ');
    EXPECT_NE(row->find("Turn off to save explicitly with Ctrl+S."), std::string::npos) << *row;
    EXPECT_EQ(row->find("Cmd"), std::string::npos);
}

TEST_F(SettingsWindowTest, WindowControlsMinimizeZoomAndClose) {
    open();
    // The order matters: both entries for settings-max press the same control, which asks for
    // Maximize first and for Restore once the window is maximized.
    const struct {
        const char* id;
        ui::WindowRequest request;
    } cases[] = {
        {"settings-max", ui::WindowRequest::Maximize},
        {"settings-max", ui::WindowRequest::Restore},
        {"settings-min", ui::WindowRequest::Minimize},
    };
    for (const auto& c : cases) {
        sclick(c.id);
        ASSERT_FALSE(sw().requests().empty());
        EXPECT_EQ(sw().requests().back(), c.request) << c.id;
    }
    // The controls lie on the title bar, where a left press otherwise prepares a drag.
    EXPECT_EQ(moves(), 0u) << "pressing a control never drags";
    sclick("settings-close");
    EXPECT_TRUE(sw().closed());
}

// What the pointer over each window control paints: the close control's
// fixed red behind a white cross, the tab colour behind the other two, and
// the bar's own colour once the pointer leaves.
TEST_F(SettingsWindowTest, HoveredWindowControlsPaintTheirColours) {
    open();
    // A copy, so that the expected colours do not hang on a reference into the configuration.
    const configs::ResolvedTheme theme = cfg().theme;
    // Reads the picture of the last frame, so sdraw() must run between a pointer move and a call
    // of this.
    const auto spix = [&](float x, float y) {
        return hex(sw().image().pixel(static_cast<int>(x), static_cast<int>(y)));
    };
    const struct {
        const char* id;
        std::string bg;
    } cases[] = {
        {"settings-close", "e81123"},
        {"settings-min", hex(theme.bg_tab)},
        {"settings-max", hex(theme.bg_tab)},
    };
    for (const auto& c : cases) {
        const ui::Bounds b = *sw().bounds(c.id);
        sw().simulate_mouse_move(scentre(c.id));
        sdraw();
        // Three pixels in from the corner shows the background, clear of the glyph in the middle
        // of the control.
        EXPECT_EQ(spix(b.origin.x + 3, b.origin.y + 3), c.bg) << c.id;
        // A point in the page body, so that no control is under the pointer.
        sw().simulate_mouse_move({200, 300});
        sdraw();
        EXPECT_EQ(spix(b.origin.x + 3, b.origin.y + 3), hex(theme.bg_panel)) << c.id << " left";
    }
    // The cross: white over the red while hovered, with no trace of the
    // text colour; in the text colour otherwise.
    const ui::Bounds close = *sw().bounds("settings-close");
    // Scans each pixel of the close control and returns the largest and the smallest sum of its
    // three colour channels. The sums run from 0 for black to 765 for white, and the two start at
    // the opposite ends so that the first pixel replaces both.
    const auto ink = [&] {
        uint32_t brightest = 0, darkest = 3 * 255;
        for (int y = static_cast<int>(close.origin.y); y < static_cast<int>(close.bottom()); ++y)
            for (int x = static_cast<int>(close.origin.x); x < static_cast<int>(close.right()); ++x) {
                const uint32_t p = sw().image().pixel(x, y);
                // The colour channels are the upper three bytes of the pixel; the lowest byte is
                // left out of the sum.
                const uint32_t sum = ((p >> 24) & 0xff) + ((p >> 16) & 0xff) + ((p >> 8) & 0xff);
                brightest = std::max(brightest, sum);
                darkest = std::min(darkest, sum);
            }
        return std::pair{brightest, darkest};
    };
    // The checks below tell the glyph from its surroundings by brightness, which works only when
    // the text colour is dark on a light bar.
    ASSERT_LT(theme.text_primary.l, 0.5f) << "a light theme: the text colour is dark";
    sw().simulate_mouse_move(scentre("settings-close"));
    sdraw();
    // 3 x 0xf0 is 720 of at most 765. This leaves a little room for smoothing at the edges of the
    // cross.
    EXPECT_GE(ink().first, 3u * 0xf0) << "a white glyph";
    // The red adds up to 232 + 17 + 35 = 284. Blends of red and white are all brighter than that,
    // so a lower sum would mean that some of the dark text colour is still painted.
    EXPECT_GE(ink().second, 0xe8u + 0x11u + 0x23u) << "nothing darker than the red";
    sw().simulate_mouse_move({200, 300});
    sdraw();
    // 3 x 0x40 is 192, darker than the red could ever be, so only the cross in the text colour
    // brings the minimum this low.
    EXPECT_LT(ink().second, 3u * 0x40) << "the cross in the text colour";
}

TEST_F(SettingsWindowTest, ModeAndFontChoicesApplyTheirValues) {
    open();
    sclick("settings-mode");
    // Item 0 of this list is Default and item 1 is Vim.
    sclick("settings-mode-item-1");
    EXPECT_TRUE(cfg().spreadsheet_vim_mode) << "choosing Vim sends \"Vim\"";
    EXPECT_EQ(configs::setting_value(cfg(), "keybinding_mode"), "Vim");
    sclick("settings-mode");
    sclick("settings-mode-item-0");
    EXPECT_FALSE(cfg().spreadsheet_vim_mode);

    sclick("settings-font-typography.font_family");
    // The list opens at the family in force; with many fonts installed
    // "System default" lies above the 300 px shown, so turn the wheel back
    // to the list's top first.
    sw().dispatch_scroll_wheel({scentre("settings-font-typography.font_family-menu"), {0, 100000}, true, {}});
    sdraw();
    sclick("settings-font-typography.font_family-item-0");
    EXPECT_FALSE(cfg().typography.font_family) << "System default stores no family";
    // The choice is written as an explicit null and not left out. The mode is back at its default
    // and does not appear in the file.
    EXPECT_EQ(config_file(), "{\n  \"typography\": {\n    \"font_family\": null\n  }\n}");
}

// Choosing the mode already in force, with the mouse or with the keys,
// changes nothing: the user's own bindings and preset stay, in memory and
// in config.json. A real change of mode still applies.
TEST_F(SettingsWindowTest, ChoosingTheModeInForceKeepsTheUsersBindings) {
    // Gives the user a preset and two bindings of their own, so that a choice which rebuilt the
    // bindings from a preset would be noticed.
    configs::Config c = cfg();
    c.keybinding_preset = configs::KeybindingPreset::Macos;
    c.keybindings.table.bold = {"ctrl+shift+b"};
    c.keybindings.global.save = {"ctrl+alt+s"};
    configs::install_config(app, c);
    // Installing puts the configuration in force and this writes it, so memory and file agree
    // before the window opens.
    configs::save_config(c);
    // The text to compare with later: a repeated choice must leave the file the same to the last
    // character.
    const std::optional<std::string> file = config_file();
    ASSERT_TRUE(file);
    open();

    sclick("settings-mode");
    // With the mouse first. The select keeps the focus afterwards, which is why the Enter below
    // opens its list again.
    sclick("settings-mode-item-0");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));  // the list opens at "Default"
    sdraw();
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));  // and takes it again
    sdraw();
    EXPECT_EQ(cfg().keybindings.table.bold, configs::BindingList{"ctrl+shift+b"});
    EXPECT_EQ(cfg().keybindings.global.save, configs::BindingList{"ctrl+alt+s"});
    EXPECT_EQ(cfg().keybinding_preset, configs::KeybindingPreset::Macos);
    EXPECT_EQ(config_file(), file);

    sclick("settings-mode");
    sclick("settings-mode-item-1");
    EXPECT_TRUE(cfg().spreadsheet_vim_mode);
    EXPECT_EQ(cfg().keybindings.table.bold, configs::BindingList{"ctrl+shift+b"}) << "Vim keeps every list";
}

// "Editor font family" reaches the code editors made after the choice: the
// macro editor's text is drawn in the chosen family. The choice lives in
// memory only.
TEST_F(SettingsWindowTest, AChosenEditorFontFamilyDrawsTheNextMacroEditor) {
    open();
    sw().resize({700, 1400});  // every row in view
    sdraw();
    const std::string select = "settings-font-theme.editor_font_family";
    // Copied as a string, since the choice below replaces the family that is in force.
    const std::string before = cfg().theme.mono_font_family;
    sclick(select);
    std::optional<std::string> chosen;
    // Looks for the first family that differs from the current one, as the installed fonts vary
    // between machines. The bound of 5000 only ends the search when there is none; the loop also
    // stops as soon as one is chosen.
    for (size_t n = 0; n < 5000 && !chosen; ++n) {
        const std::string item = select + "-item-" + std::to_string(n);
        // A missing id is skipped and does not end the search: the list opens at the family in
        // force, so the items above it may not be laid out.
        if (!sw().bounds(item)) continue;
        const std::optional<std::string> label = sw().text(item);
        if (label && !label->empty() && *label != before) {
            chosen = label;
            sclick(item);
        }
    }
    ASSERT_TRUE(chosen) << "a family other than the one in force is offered";
    EXPECT_EQ(cfg().theme.mono_font_family, *chosen);
    EXPECT_FALSE(config_file()) << "the editor family is not saved";

    // The editor is opened only after the choice, because the family is taken when an editor is
    // made.
    win().dispatch_action(ui::Action("zorbel::OpenMacros"));
    draw();
    ASSERT_TRUE(state().macros.script_input);
    EXPECT_EQ(state().macros.script_input->read().options().font_family, *chosen);
}

// "Editor font size (px)" reaches the code editors opened after it: a new
// SQL query tab and the macro editor.
TEST_F(SettingsWindowTest, ATypedEditorFontSizeSizesTheEditorsOpenedAfter) {
    open();
    sw().resize({700, 1400});
    sdraw();
    sclick("settings-number-typography.editor_font_size");
    ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
    sw().simulate_input("17");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    // Asserted, because the editor checks below mean nothing if the size was not stored.
    ASSERT_EQ(cfg().typography.editor_font_size, 17.0f);

    // Makes the SQL editor after the change. It is the last tab in the list, which is what back()
    // reads below.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_query_tab({}, std::nullopt, std::nullopt, cx); });
    win().dispatch_action(ui::Action("zorbel::OpenMacros"));
    draw();
    EXPECT_EQ(state().sql.query_tabs.back().editor.read().options().font_size, 17.0f) << "the SQL editor";
    ASSERT_TRUE(state().macros.script_input);
    EXPECT_EQ(state().macros.script_input->read().options().font_size, 17.0f) << "the macro editor";
}

TEST_F(SettingsWindowTest, BindAddressOffersTheStoredValueAndAppliesAChoice) {
    configs::Config c = cfg();
    // A private address that the machine running the test is not expected to have, so the select
    // has to offer it as a choice of its own.
    c.collab.server_bind_addr = "10.254.253.252";
    configs::install_config(app, c);
    open();
    sw().resize({700, 1400});
    page(1);
    // The stored address is on no interface of this machine.
    EXPECT_EQ(sw().text("settings-bind-addr"), "10.254.253.252 (not currently available)\u25be");
    sclick("settings-bind-addr");
    sclick("settings-bind-addr-item-0");
    EXPECT_EQ(cfg().collab.server_bind_addr, "0.0.0.0");
    sdraw();
    EXPECT_EQ(sw().text("settings-bind-addr"), "All interfaces (0.0.0.0)\u25be");
    EXPECT_FALSE(sw().bounds("settings-bind-addr-item-0")) << "the list closed";
    // A value stored from elsewhere moves the selection at the next frame.
    ASSERT_TRUE(configs::apply_setting(app, "collab.server_bind_addr", "127.0.0.1", settings_registrar()));
    sdraw();
    EXPECT_EQ(sw().text("settings-bind-addr"), "This machine only (127.0.0.1)\u25be");
}

TEST_F(SettingsWindowTest, AnOpenBindAddressListFollowsItsChoicesInTheSameFrame) {
    open();
    sw().resize({700, 1400});
    page(1);
    sclick("settings-bind-addr");
    // The number of choices depends on the interfaces of the machine, so it is counted and not
    // assumed. The two fixed choices are there in any case.
    size_t n = 0;
    while (sw().bounds("settings-bind-addr-item-" + std::to_string(n))) ++n;
    ASSERT_GE(n, 2u);
    const float menu_height = sw().bounds("settings-bind-addr-menu")->size.height;
    // A stored address on no interface adds its choice while the list is open.
    ASSERT_TRUE(configs::apply_setting(app, "collab.server_bind_addr", "10.254.253.252", settings_registrar()));
    dispatcher->run_until_parked();
    // One plain draw in place of sdraw(), which would draw a second frame if the window were still
    // dirty and so hide a list that follows one frame late.
    sw().draw();
    // Items count from 0, so the old count is the index of the added one: with items 0 to 2
    // before, n is 3 and the new item ends in 3.
    const std::string added = "settings-bind-addr-item-" + std::to_string(n);
    ASSERT_TRUE(sw().bounds(added)) << "the new choice is in the first frame after the change";
    EXPECT_EQ(sw().text(added), "10.254.253.252 (not currently available)");
    const ui::Bounds menu = *sw().bounds("settings-bind-addr-menu");
    EXPECT_GT(menu.size.height, menu_height) << "the list grew in that frame";
    // The menu must have grown enough to hold the new last item; half a pixel is allowed for
    // rounding.
    EXPECT_LE(sw().bounds(added)->bottom(), menu.bottom() + 0.5f) << "inside the list";
}

TEST_F(SettingsWindowTest, TextRowsStoreTheTrimmedPath) {
    open();
    sw().resize({700, 1400});
    page(1);
    const std::string cert = "settings-text-collab.server_tls_cert";
    sclick(cert);
    // Two spaces in front and one behind. All three must be gone both from the stored path and
    // from the field.
    sw().simulate_input("  /etc/vantorix/cert.pem ");
    ASSERT_TRUE(sw().simulate_keystrokes("enter"));
    sdraw();
    EXPECT_EQ(cfg().collab.server_tls_cert, "/etc/vantorix/cert.pem");
    EXPECT_EQ(sw().text(cert), "/etc/vantorix/cert.pem") << "the field shows what was stored";
}

// A text or number typed into a field and left without Enter is applied
// whichever way the user leaves it: another page, a switch, the close
// control or the window manager closing the window.
TEST_F(SettingsWindowTest, TypedTextIsKeptWhenTheUserMovesOnWithoutEnter) {
    // Each case types into a field and leaves it in its own way. `stored` reads the setting back
    // as text, so that strings, floats and port numbers can all be compared with what was typed.
    struct Case {
        const char* what;
        size_t page;
        const char* field;
        const char* typed;
        const char* leave;  // an element id, or "" for the window manager's close
        std::string (*stored)(const configs::Config&);
    } cases[] = {
        {"another page", 1, "settings-text-collab.server_tls_cert", "/etc/vx/cert.pem", "vantor-settings-nav-0",
         [](const configs::Config& c) { return c.collab.server_tls_cert; }},
        {"a switch", 1, "settings-text-collab.server_tls_key", "/etc/vx/key.pem",
         "settings-switch-collab.client_enabled", [](const configs::Config& c) { return c.collab.server_tls_key; }},
        {"the close control", 0, "settings-number-typography.editor_font_size", "17", "settings-close",
         [](const configs::Config& c) { return configs::setting_float_text(c.typography.editor_font_size); }},
        {"the window manager", 2, "settings-number-mcp.port", "4242", "",
         [](const configs::Config& c) { return std::to_string(c.ai.mcp_port); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has ended with its window closed, so each round gets a new window, which
        // opens at its default size on the first page.
        open();
        sw().resize({700, 1400});
        sdraw();
        page(c.page);
        sclick(c.field);
        ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
        sw().simulate_input(c.typed);
        sdraw();
        // A case that names an element clicks it; the one without goes through request_close(),
        // the way a window manager closes the window.
        if (*c.leave) sclick(c.leave);
        else sw().request_close();
        // Leaving the field may store its text in a task, which has to run before the
        // configuration and the file are read.
        dispatcher->run_until_parked();
        EXPECT_EQ(c.stored(cfg()), c.typed);
        const std::optional<std::string> file = config_file();
        ASSERT_TRUE(file);
        EXPECT_NE(file->find(c.typed), std::string::npos) << *file;
        // Two of the cases have closed the window by themselves; the others do it here, so that
        // the next open() makes a new one.
        if (!sw().closed()) sclick("settings-close");
    }
}

// Escape in a field drops what was typed there: the field shows the stored
// value again at once, and leaving it afterwards stores nothing, so the
// window never shows a value the program does not use.
TEST_F(SettingsWindowTest, EscapeInAFieldPutsBackTheStoredValue) {
    // `shown` is the stored value as the field displays it, both before the typing and after
    // Escape.
    struct Case {
        const char* what;
        size_t page;
        const char* field;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"a text field", 1, "settings-text-collab.server_tls_cert", "/etc/vx/typed.pem", ""},
        {"a number field", 0, "settings-number-typography.font_size", "30", "12"},
    };
    open();
    sw().resize({700, 1400});
    sdraw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page(c.page);
        ASSERT_EQ(sw().text(c.field), c.shown);
        sclick(c.field);
        ASSERT_TRUE(sw().simulate_keystrokes("ctrl-a"));
        sw().simulate_input(c.typed);
        sdraw();
        // Makes sure that the typed text did reach the field; without this the check after Escape
        // would prove nothing.
        ASSERT_EQ(sw().text(c.field), c.typed);
        ASSERT_TRUE(sw().simulate_keystrokes("escape"));
        sdraw();
        EXPECT_EQ(sw().text(c.field), c.shown) << "the typed text is gone";
        // Enter in it again, and leaving it for another page, store nothing.
        sclick(c.field);
        ASSERT_TRUE(sw().simulate_keystrokes("enter"));
        sdraw();
        // Goes to whichever of the first two pages is not the current one, so that the field is
        // really left.
        page(c.page == 0 ? 1 : 0);
        // Both settings are checked in each round, whichever field was used.
        EXPECT_EQ(cfg().collab.server_tls_cert, "");
        EXPECT_EQ(cfg().typography.font_size, 12.0f);
    }
    EXPECT_FALSE(config_file()) << "nothing was saved";
}

TEST_F(SettingsWindowTest, AnAssistantToggleIsStoredAndItsEntryWritten) {
    // Collects what the program logs while the entry is written. The sink takes a view, so each
    // record is copied into a string of its own.
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view r) { lines.emplace_back(r); });
    open();
    sw().resize({700, 1400});
    page(2);
    sclick("settings-switch-ai.mcp_clients.codex");
    EXPECT_TRUE(cfg().ai.mcp_clients.codex);
    EXPECT_EQ(config_file(), "{\n  \"ai\": {\n    \"mcp_clients\": {\n      \"codex\": true\n    }\n  }\n}");
    // Nothing may be logged while the entry is written. The message prints the first record, and
    // looks for it only if there is one.
    EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
    const fs::path codex = home.path / ".codex" / "config.toml";
    std::string text;
    {
        // The block closes the file before the switch is clicked again and the file is rewritten.
        std::ifstream in(codex);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(text.starts_with("[mcp_servers.vantorix]\nurl = \"http://127.0.0.1:31337/mcp\"\n")) << text;
    sclick("settings-switch-ai.mcp_clients.codex");
    // The sink refers to the local `lines`, so it has to be taken away before the test returns. No
    // ASSERT stands between the two calls that could return early and leave it in place.
    platform::log::set_sink(nullptr);
    EXPECT_FALSE(cfg().ai.mcp_clients.codex);
    std::ifstream in(codex);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "") << "switched off: gone";
}

TEST(InterfaceAddrs, LoopbackAndLinkLocalLeftOutFamiliesSorted) {
    // Fills the first four of the sixteen address bytes and leaves the others at zero; the family
    // tells the reader how many count.
    auto v4 = [](const char* name, std::array<unsigned char, 4> b) {
        RawInterfaceAddr r{name, AddrFamily::V4, {}};
        std::copy(b.begin(), b.end(), r.bytes.begin());
        return r;
    };
    auto v6 = [](const char* name, std::array<unsigned char, 16> b) { return RawInterfaceAddr{name, AddrFamily::V6, b}; };
    // Deliberately out of order, with an entry for each reason to be left out: two loopback
    // addresses of the 127 block, the IPv6 loopback, a link-local address starting with fe80 and
    // an entry of another family.
    const std::vector<RawInterfaceAddr> raw = {
        v4("lo", {127, 0, 0, 1}),
        v6("eth0", {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}),
        v4("wg0", {10, 8, 0, 2}),
        v6("lo", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
        v6("eth0", {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}),
        v4("eth0", {192, 168, 1, 20}),
        v4("lo", {127, 0, 1, 1}),
        RawInterfaceAddr{"pkt0", AddrFamily::Other, {}},
    };
    // IPv4 comes before IPv6, although an IPv6 address stands earlier in the input, and eth0 comes
    // before wg0 within a family. The long run of zeros in the IPv6 address is written as a double
    // colon.
    const std::vector<InterfaceAddr> want = {{"eth0", "192.168.1.20"}, {"wg0", "10.8.0.2"}, {"eth0", "2001:db8::5"}};
    EXPECT_EQ(interface_addrs_from(raw), want);
    EXPECT_TRUE(interface_addrs_from({}).empty());
}

TEST(BindAddrChoices, FixedInterfaceAndFallbackChoices) {
    const std::vector<InterfaceAddr> addrs = {{"eth0", "192.168.1.20"}, {"wg0", "10.8.0.2"}, {"eth0", "2001:db8::5"}};
    const AddrChoice all{"All interfaces (0.0.0.0)", "0.0.0.0"}, local{"This machine only (127.0.0.1)", "127.0.0.1"};
    // An interface choice shows the name and the address, but its value is the address alone,
    // which is what gets stored.
    const AddrChoice eth{"eth0 \u2014 192.168.1.20", "192.168.1.20"}, wg{"wg0 \u2014 10.8.0.2", "10.8.0.2"},
        eth6{"eth0 \u2014 2001:db8::5", "2001:db8::5"};
    const struct {
        const char* current;
        std::vector<InterfaceAddr> addrs;
        std::vector<AddrChoice> want;
    } cases[] = {
        {"0.0.0.0", addrs, {all, local, eth, wg, eth6}},
        {"127.0.0.1", addrs, {all, local, eth, wg, eth6}},
        {"10.8.0.2", {{"eth0", "192.168.1.20"}}, {all, local, eth, {"10.8.0.2 (not currently available)", "10.8.0.2"}}},
        {"0:0:0:0:0:0:0:1", {}, {all, local, {"0:0:0:0:0:0:0:1 (not currently available)", "0:0:0:0:0:0:0:1"}}},
        {"10.8.0.2", {}, {all, local, {"10.8.0.2 (not currently available)", "10.8.0.2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(bind_addr_choices(c.current, c.addrs), c.want) << c.current;
}

TEST(FontChoices, SystemDefaultFirstHiddenFamiliesLeftOut) {
    // The family whose name starts with a dot is the hidden one: three names go in and two are
    // offered.
    const std::vector<std::string> families = {".SF NS", "Inter", "Source Code Pro"};
    // The flag asks for the System default entry in front: one entry and two visible families make
    // three.
    const std::vector<FontChoice> with = font_choices(families, true);
    ASSERT_EQ(with.size(), 3u);
    EXPECT_EQ(with[0].label, "System default");
    EXPECT_EQ(with[0].value, "");
    // The entry has no family to draw its label in, unlike Inter below, which is shown in its own
    // face.
    EXPECT_FALSE(with[0].display_family);
    EXPECT_EQ(with[1].value, "Inter");
    EXPECT_EQ(with[1].display_family, "Inter");
    // Without the flag the list begins with the first visible family.
    const std::vector<FontChoice> without = font_choices(families, false);
    ASSERT_EQ(without.size(), 2u);
    EXPECT_EQ(without[0].label, "Inter");
}

}  // namespace
}  // namespace vantorix
