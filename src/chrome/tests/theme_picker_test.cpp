// The theme picker in the window: opened by its action, driven by keys and
// presses, with a private HOME whose theme folder holds files of the
// user's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configs/app_theme.h"
#include "configs/config_file.h"
#include "configs/config_global.h"
#include "src/app/app_state.h"
#include "platform/widgets/scrollbar.h"
#include "src/actions/app_actions.h"
#include "src/chrome/theme_picker.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// A private HOME, set before the window opens and put back after.
struct PrivateHome {
    PrivateHome() {
        if (const char* old = std::getenv("HOME")) saved = old;
        path = fs::temp_directory_path() / ("vx-picker-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path / ".config/vantorix/themes/app");
        ::setenv("HOME", path.c_str(), 1);
    }
    ~PrivateHome() {
        if (saved) ::setenv("HOME", saved->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ec;
        fs::permissions(path / ".config/vantorix", fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    fs::path themes() const { return path / ".config/vantorix/themes/app"; }
    fs::path config_file() const { return path / ".config/vantorix/config.json"; }
    fs::path path;
    std::optional<std::string> saved;
};

// The built-in dark document under another name, appearance and app
// background.
std::string theme_text(const std::string& name, const std::string& appearance, const std::string& bg_app) {
    std::string t(*configs::builtin_app_theme_text("default-dark"));
    auto swap = [&](const std::string& from, const std::string& to) {
        const size_t at = t.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        t.replace(at, from.size(), to);
    };
    swap("\"name\": \"Default Dark\"", "\"name\": \"" + name + "\"");
    swap("\"appearance\": \"dark\"", "\"appearance\": \"" + appearance + "\"");
    swap("\"bg_app\": \"#0d0d0d\"", "\"bg_app\": \"" + bg_app + "\"");
    return t;
}

void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ThemePickerWindow : public testing::WindowFixture {
protected:
    void SetUp() override {
        write_file(home.themes() / "Nord.JSON", theme_text("Nord Upper", "dark", "#102030"));
        write_file(home.themes() / "nord.json", theme_text("nord lower", "dark", "#203040"));
        write_file(home.themes() / ".json", theme_text("Hidden", "dark", "#304050"));
        write_file(home.themes() / "a.b.json", theme_text("Apple", "light", "#f0e0d0"));
        write_file(home.themes() / "default-light.json", theme_text("Fake Light", "light", "#eeeeee"));
        write_file(home.themes() / "broken.json", "{");
        WindowFixture::SetUp();
    }
    // Settings as the window's: light, the folder read or not.
    void settings(bool allow_override, std::string dark = "default-dark", std::string light = "default-light") {
        configs::Config c = configs::Config::defaults();
        c.allow_builtin_override = allow_override;
        c.system_dark_theme = std::move(dark);
        c.system_light_theme = std::move(light);
        c.apply_system_theme(false);
        configs::install_config(app, std::move(c));
        draw();
    }
    void open() {
        win().dispatch_action(ui::Action(zorbel::OpenThemePicker));
        draw();
    }
    void keys(const char* strokes) {
        ASSERT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    const configs::Config& config() { return configs::current_config(app); }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        if (state().chrome.theme_picker)
            for (const ThemePickerEntry& e : state().chrome.theme_picker->themes) ids.push_back(e.id);
        return ids;
    }
    bool picker_open() { return state().chrome.theme_picker.has_value(); }

    PrivateHome home;
};

// Folder themes are offered only while the resolver reads the folder; then
// every listed id previews as its own document, and the saved id resolves.
TEST_F(ThemePickerWindow, ListedThemesResolve) {
    const struct {
        bool allow_override;
        std::vector<std::string> ids;
    } cases[] = {
        {false, {"default-dark", "default-light"}},
        // Dark before light; by name lower-cased: "Default Dark", "nord lower",
        // "Nord Upper"; then "Apple", "Default Light".
        {true, {"default-dark", "nord", "Nord", "a.b", "default-light"}},
    };
    for (const auto& c : cases) {
        settings(c.allow_override);
        open();
        EXPECT_EQ(listed_ids(), c.ids) << c.allow_override;
        EXPECT_EQ(state().chrome.theme_picker->themes[state().chrome.theme_picker->selected].id, "default-light")
            << "the showing theme is highlighted";
        keys("escape");
        ASSERT_FALSE(picker_open());
    }

    // With the folder read, each folder entry previews as its own file.
    settings(true);
    open();
    const struct {
        const char* key;
        const char* id;
        const char* bg_app;
    } steps[] = {{"up", "a.b", "f0e0d0"}, {"up", "Nord", "102030"}, {"up", "nord", "203040"}};
    for (const auto& s : steps) {
        keys(s.key);
        EXPECT_EQ(config().system_dark_theme, s.id);
        EXPECT_EQ(config().system_light_theme, s.id);
        EXPECT_EQ(hex(config().theme.bg_app), s.bg_app) << s.id;
    }
    keys("enter");
    EXPECT_FALSE(picker_open());
    const std::string written = read_file(home.config_file());
    EXPECT_NE(written.find("\"system_dark_theme\": \"nord\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"system_light_theme\": \"nord\""), std::string::npos) << written;
    // What was saved resolves again as the file, not as the fallback.
    configs::Config again = config();
    again.apply_system_theme(true);
    EXPECT_EQ(hex(again.theme.bg_app), "203040");
}

// Two files answering to one id, nord.json and nord.JSON: the card shown is
// the file the id previews and saves, never a second card of the same id
// showing one file's name and applying the other.
TEST_F(ThemePickerWindow, OneCardPerFolderId) {
    write_file(home.themes() / "nord.JSON", theme_text("nord capital", "dark", "#405060"));
    settings(true);
    open();
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"default-dark", "nord", "Nord", "a.b", "default-light"}));
    EXPECT_EQ(win().text("nord"), "nord lower");
    keys("up");
    keys("up");
    keys("up");
    ASSERT_EQ(config().system_dark_theme, "nord");
    EXPECT_EQ(hex(config().theme.bg_app), "203040") << "the file the card names";
    keys("escape");
}

// The chosen theme stays and the picker closes; the failed write shows.
TEST_F(ThemePickerWindow, AFailedSettingsWriteIsTold) {
    settings(false);
    // config.json cannot be replaced: a folder stands where it goes.
    fs::create_directories(home.config_file() / "in-the-way");
    open();
    keys("up");
    ASSERT_EQ(config().system_light_theme, "default-dark");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    keys("enter");
    EXPECT_FALSE(picker_open());
    EXPECT_FALSE(win().bounds("theme-picker-card"));
    EXPECT_EQ(config().system_dark_theme, "default-dark");
    EXPECT_EQ(config().system_light_theme, "default-dark");
    EXPECT_LT(config().theme.bg_app.l, 0.5f) << "the chosen theme is in force";
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    const Notification& n = state().notices.notifications[0];
    EXPECT_EQ(n.kind, NotificationKind::Error);
    EXPECT_EQ(n.message.rfind("Failed to save settings: write_file_atomic: ", 0), 0u) << n.message;

    // Without HOME there is nowhere to write: told as well.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    ::unsetenv("HOME");
    open();
    keys("enter");
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    EXPECT_EQ(state().notices.notifications[0].message, "Failed to save settings: save_config: HOME is not set");
}

// View > Theme > Light (Default) saves the choice to config.json; a write
// that fails is told on a card, the chosen theme staying in force.
TEST_F(ThemePickerWindow, TheThemeMenuSavesItsChoiceOrTellsWhyNot) {
    // As the launch step installs them, before any window is open.
    const std::vector<ui::Subscription> handlers = install_app_wide_handlers(app, WeakApp(), 0, 3);
    settings(true, "nord", "a.b");
    ASSERT_EQ(hex(config().theme.bg_app), "f0e0d0");
    const auto choose_light_default = [&] {
        click("titlebar-menu-6");
        win().simulate_mouse_move(centre("menu-sub-[6, 8]"));
        draw();
        ASSERT_EQ(win().text("menu-item-[6, 8, 4]"), "Light (Default)");
        click("menu-item-[6, 8, 4]");
    };
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    fs::create_directories(home.config_file() / "in-the-way");
    choose_light_default();
    EXPECT_EQ(config().system_light_theme, "default-light");
    EXPECT_EQ(config().system_dark_theme, "nord");
    EXPECT_EQ(hex(config().theme.bg_app), "eeeeee") << "in force: the folder's own default-light.json";
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    const Notification& n = state().notices.notifications[0];
    EXPECT_EQ(n.kind, NotificationKind::Error);
    EXPECT_EQ(n.message.rfind("Failed to save settings: write_file_atomic: ", 0), 0u) << n.message;

    fs::remove_all(home.config_file());
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    choose_light_default();
    EXPECT_TRUE(state().notices.notifications.empty());
    const std::string written = read_file(home.config_file());
    EXPECT_NE(written.find("\"system_dark_theme\": \"nord\""), std::string::npos) << written;
    EXPECT_EQ(written.find("system_light_theme"), std::string::npos) << "the default needs no key";
}

// Escape puts both ids back exactly, even when they differ; the ends of
// the list do not wrap; a second action while open changes nothing.
TEST_F(ThemePickerWindow, KeysPreviewAndEscapeRestores) {
    settings(true, "nord", "a.b");
    ASSERT_EQ(hex(config().theme.bg_app), "f0e0d0");
    open();
    ASSERT_TRUE(win().bounds("theme-picker-card"));
    ASSERT_EQ(state().chrome.theme_picker->selected, 3u) << "a.b, the showing light theme";
    keys("down");
    EXPECT_EQ(config().system_dark_theme, "default-light");
    keys("down");
    EXPECT_EQ(state().chrome.theme_picker->selected, 4u) << "no wrap past the last";
    win().dispatch_action(ui::Action(zorbel::OpenThemePicker));
    draw();
    EXPECT_EQ(state().chrome.theme_picker->selected, 4u) << "a second action neither rebuilds nor moves";
    keys("escape");
    EXPECT_FALSE(picker_open());
    EXPECT_EQ(config().system_dark_theme, "nord");
    EXPECT_EQ(config().system_light_theme, "a.b");
    EXPECT_EQ(hex(config().theme.bg_app), "f0e0d0");
    EXPECT_FALSE(fs::exists(home.config_file())) << "cancel writes nothing";

    open();
    keys("up up up up up");
    EXPECT_EQ(state().chrome.theme_picker->selected, 0u);
    EXPECT_EQ(config().system_light_theme, "default-dark");
    keys("escape");
}

// Hovering previews, a press on a card confirms, a press outside the card
// cancels, the right button does nothing, a press in the title row nothing.
TEST_F(ThemePickerWindow, PointerPreviewsConfirmsAndCancels) {
    settings(false);
    open();
    const std::string light_pixel = pixel(5, 300);
    move_to(centre("default-dark"));
    EXPECT_EQ(config().system_light_theme, "default-dark");
    EXPECT_NE(pixel(5, 300), light_pixel) << "the window redrew in the previewed theme";

    press(centre("theme-picker-title"));
    EXPECT_TRUE(picker_open()) << "a press in the title row does nothing";
    press({5, 700}, ui::MouseButton::Right);
    EXPECT_TRUE(picker_open()) << "the right button does nothing";
    EXPECT_EQ(config().system_light_theme, "default-dark");
    press({5, 700});
    EXPECT_FALSE(picker_open()) << "a press outside cancels";
    EXPECT_EQ(config().system_light_theme, "default-light");
    EXPECT_EQ(pixel(5, 300), light_pixel);
    EXPECT_FALSE(fs::exists(home.config_file()));

    open();
    click("default-dark");
    EXPECT_FALSE(picker_open());
    EXPECT_EQ(config().system_dark_theme, "default-dark");
    EXPECT_EQ(config().system_light_theme, "default-dark");
    EXPECT_NE(read_file(home.config_file()).find("\"system_light_theme\": \"default-dark\""), std::string::npos);
}

// Enter writes the chosen theme and nothing else changes: settings of the
// user's own (a font size, overrides of the theme colours, a plot theme
// with a part of another, a key binding, a theme of the settings) read
// back from config.json as they were before.
TEST_F(ThemePickerWindow, EnterKeepsEverythingElseTheSettingsHold) {
    fs::create_directories(home.config_file().parent_path());
    write_file(home.config_file(), R"({
  "typography": {"font_size": 15, "mono_font_family": "Fira Code"},
  "theme_overrides": {"colors": {"accent": "#ff8800"}},
  "plot_theme_id": "vantor_dark",
  "plot_palette_id": "palette_vantor_light",
  "auto_save_enabled": false,
  "keybindings": {"global": {"save": ["ctrl+alt+s"]}},
  "system_light_theme": "Solar",
  "custom_themes": {"app": [)" + theme_text("Solar", "light", "#fdf6e3") + R"(]}
})");
    // As the program starts on a light desktop.
    configs::Config loaded = configs::load_config();
    ASSERT_EQ(loaded.typography.font_size, 15.0f) << "the file is read, not the defaults";
    ASSERT_EQ(loaded.custom_themes.app.size(), 1u);
    ASSERT_EQ(loaded.keybindings.global.save, std::vector<std::string>{"ctrl+alt+s"});
    loaded.apply_system_theme(false);
    configs::install_config(app, loaded);
    draw();
    ASSERT_EQ(hex(config().theme.bg_app), "fdf6e3");
    ASSERT_EQ(hex(config().theme.accent), "ff8800");

    open();
    // Light: Apple, Default Light, Solar (highlighted, the last card).
    ASSERT_EQ(listed_ids().back(), "Solar");
    ASSERT_EQ(state().chrome.theme_picker->selected, listed_ids().size() - 1);
    keys("up");
    keys("enter");
    ASSERT_FALSE(picker_open());
    EXPECT_EQ(hex(config().theme.bg_app), "eeeeee") << "the folder's default-light.json, overridden accent";
    EXPECT_EQ(hex(config().theme.accent), "ff8800");

    configs::Config want = loaded;
    want.system_dark_theme = "default-light";
    want.system_light_theme = "default-light";
    configs::Config saved = configs::load_config();
    want.apply_system_theme(false);
    saved.apply_system_theme(false);
    EXPECT_TRUE(saved == want) << read_file(home.config_file());
    EXPECT_TRUE(config() == want) << "in force as written";
    EXPECT_TRUE(state().notices.notifications.empty());
}

// Settings themes with an empty name or one name twice are listed as they
// are; previewing either twin shows the first of that name, and Escape
// puts the showing theme back.
TEST_F(ThemePickerWindow, SettingsThemesWithAnEmptyOrSharedName) {
    configs::Config c = configs::Config::defaults();
    c.allow_builtin_override = false;
    auto add = [&](const std::string& name, const std::string& appearance, const std::string& bg) {
        auto def = configs::ThemeDefinition::deserialize(theme_text(name, appearance, bg));
        ASSERT_TRUE(def);
        c.custom_themes.app.push_back(std::move(*def));
    };
    add("", "dark", "#111111");
    add("Twin", "dark", "#222222");
    add("Twin", "light", "#dddddd");
    c.apply_system_theme(false);
    configs::install_config(app, std::move(c));
    draw();
    open();
    // Dark: "" (empty sorts first), Default Dark, Twin; light: Default Light
    // (highlighted), Twin.
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"", "default-dark", "Twin", "default-light", "Twin"}));
    ASSERT_EQ(state().chrome.theme_picker->selected, 3u);
    keys("down");
    EXPECT_EQ(config().system_light_theme, "Twin");
    EXPECT_EQ(hex(config().theme.bg_app), "222222") << "a name finds the first theme of that name";
    keys("up up up up");
    EXPECT_EQ(state().chrome.theme_picker->selected, 0u);
    EXPECT_EQ(config().system_dark_theme, "");
    EXPECT_EQ(hex(config().theme.bg_app), "111111");
    keys("escape");
    EXPECT_EQ(config().system_dark_theme, "default-dark");
    EXPECT_EQ(config().system_light_theme, "default-light");
    EXPECT_EQ(hex(config().theme.bg_app), "fafafa");
}

// Past the card's 480 px the list scrolls, and its bar shows where: over
// the list's right edge, as tall as the list, the thumb following the
// wheel to the end. A list that fits has no bar.
TEST_F(ThemePickerWindow, ALongListScrollsWithAVisibleBar) {
    settings(false);
    open();
    EXPECT_FALSE(win().bounds("theme-picker-scrollbar")) << "two themes fit";
    keys("escape");

    for (int i = 0; i < 24; ++i) {
        const std::string id = "extra-" + std::to_string(10 + i);
        write_file(home.themes() / (id + ".json"), theme_text("Extra " + std::to_string(10 + i), "dark", "#101010"));
    }
    // The showing theme is the first card, so the list opens at its start.
    settings(true, "default-dark", "default-dark");
    open();
    draw();  // the bar follows the list's layout of the frame before
    const ui::Bounds card = bounds("theme-picker-card");
    const ui::Bounds list = bounds("theme-picker-list");
    const ui::Bounds bar = bounds("theme-picker-scrollbar");
    const ui::Bounds thumb = bounds("theme-picker-scrollbar-thumb");
    EXPECT_NEAR(card.size.height, 480, 0.5f);
    EXPECT_NEAR(list.bottom(), card.bottom(), 1.5f) << "the list fills the card below its title";
    EXPECT_NEAR(bar.right(), list.right(), 0.5f);
    EXPECT_NEAR(bar.top(), list.top(), 0.5f);
    EXPECT_NEAR(bar.size.height, list.size.height, 0.5f);
    EXPECT_NEAR(bar.size.width, widgets::kScrollbarWidth, 0.5f);
    EXPECT_NEAR(thumb.top(), bar.top(), 0.5f) << "at the start";
    EXPECT_LT(thumb.size.height, bar.size.height - 20) << "29 cards, not all showing";
    EXPECT_GE(thumb.left(), bar.left());
    EXPECT_LE(thumb.right(), bar.right());

    win().dispatch_scroll_wheel(ui::ScrollWheelEvent{centre("theme-picker-list"), {0, -100}, true, {}});
    draw();
    draw();
    const ui::Bounds moved = bounds("theme-picker-scrollbar-thumb");
    EXPECT_GT(moved.top(), thumb.top()) << "scrolled down a little";
    EXPECT_LT(moved.bottom(), bar.bottom());
    win().dispatch_scroll_wheel(ui::ScrollWheelEvent{centre("theme-picker-list"), {0, -100000}, true, {}});
    draw();
    draw();
    EXPECT_NEAR(bounds("theme-picker-scrollbar-thumb").bottom(), bar.bottom(), 0.5f) << "at the end";
    EXPECT_TRUE(picker_open()) << "the wheel neither confirms nor cancels";
    keys("escape");
}

// In a list longer than the card the highlighted card is always in sight:
// the picker opens scrolled to the showing theme, even the last one, and
// the arrows scroll the list as the highlight walks off either edge.
TEST_F(ThemePickerWindow, TheHighlightStaysInSight) {
    for (int i = 0; i < 24; ++i) {
        const std::string id = "extra-" + std::to_string(10 + i);
        write_file(home.themes() / (id + ".json"), theme_text("Extra " + std::to_string(10 + i), "dark", "#101010"));
    }
    settings(true);
    open();
    draw();
    const ui::Bounds list = bounds("theme-picker-list");
    const auto expect_highlight_shown = [&](const std::string& when) {
        const ThemePicker& p = *state().chrome.theme_picker;
        const ui::Bounds card = bounds(p.themes[p.selected].id);
        EXPECT_GE(card.top(), list.top() - 0.5f) << when << ": " << p.themes[p.selected].id;
        EXPECT_LE(card.bottom(), list.bottom() + 0.5f) << when << ": " << p.themes[p.selected].id;
    };
    ASSERT_EQ(listed_ids().size(), 29u);
    ASSERT_EQ(state().chrome.theme_picker->selected, 28u) << "Default Light, the showing theme, listed last";
    expect_highlight_shown("at opening");
    for (int i = 0; i < 28; ++i) {
        keys("up");
        draw();
        expect_highlight_shown("up " + std::to_string(i + 1));
    }
    EXPECT_EQ(state().chrome.theme_picker->selected, 0u);
    for (int i = 0; i < 28; ++i) {
        keys("down");
        draw();
        expect_highlight_shown("down " + std::to_string(i + 1));
    }
    keys("escape");
}

TEST(ThemePickerKeys, NavigateListByKey) {
    const struct {
        const char* key;
        uint64_t index, count, after;
        bool moved;
    } cases[] = {
        {"up", 2, 5, 1, true},       {"arrowup", 1, 5, 0, true}, {"up", 0, 5, 0, false},
        {"down", 3, 5, 4, true},     {"arrowdown", 0, 5, 1, true}, {"down", 4, 5, 4, false},
        {"down", 0, 0, 0, false},    {"Down", 0, 5, 0, false},   {"left", 2, 5, 2, false},
    };
    for (const auto& c : cases) {
        uint64_t i = c.index;
        EXPECT_EQ(navigate_list_by_key(c.key, i, c.count), c.moved) << c.key << " " << c.index;
        EXPECT_EQ(i, c.after) << c.key << " " << c.index;
    }
}

}  // namespace
}  // namespace vantorix
