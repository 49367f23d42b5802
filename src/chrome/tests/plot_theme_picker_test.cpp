// The Chart Theme picker in the window: opened by its action and by a
// plot's "Theme…", driven by keys and presses, over a private HOME whose
// config.json is read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "configs/config_file.h"
#include "configs/config_global.h"
#include "configs/plot_theme.h"
#include "datatable/editing/commit.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_ids.h"
#include "src/app/app_state.h"
#include "src/chrome/plot_theme_picker.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// A private HOME, set before the window opens and put back after.
struct PlotThemePickerPrivateHome {
    PlotThemePickerPrivateHome() {
        if (const char* old = std::getenv("HOME")) saved = old;
        path = fs::temp_directory_path() / ("vx-plot-picker-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path / ".config/vantorix");
        ::setenv("HOME", path.c_str(), 1);
    }
    ~PlotThemePickerPrivateHome() {
        if (saved) ::setenv("HOME", saved->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path config_file() const { return path / ".config/vantorix/config.json"; }
    fs::path path;
    std::optional<std::string> saved;
};

std::string plot_theme_picker_test_read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The built-in dark composition under another name and appearance, as a
// plot theme of the settings.
configs::PlotThemeDefinition custom_theme(const std::string& name, configs::Appearance appearance) {
    auto def = configs::PlotThemeDefinition::from_json_text(*configs::builtin_plot_theme_text("vantor_dark"));
    EXPECT_TRUE(def);
    def->name = name;
    def->appearance = appearance;
    return *def;
}

constexpr const char* kPlotSource = "[[layer]]\nmark = \"points\"\nx = \"A1:A4\"\ny = \"B1:B4\"\n";

class PlotThemePickerWindow : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        config_changes = configs::observe_config(app, [this] { ++installs; });
    }
    // The window's settings, with `change` made to the defaults.
    template <class F>
    void settings(F&& change) {
        configs::Config c = configs::Config::defaults();
        change(c);
        c.apply_system_theme(false);
        configs::install_config(app, std::move(c));
        draw();
    }
    void open() {
        win().dispatch_action(ui::Action(zorbel::OpenPlotThemePicker));
        draw();
    }
    void keys(const char* strokes) {
        ASSERT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    bool picker_open() { return state().chrome.plot_theme_picker.has_value(); }
    const PlotThemePicker& picker() { return *state().chrome.plot_theme_picker; }
    std::vector<std::string> listed_ids() {
        std::vector<std::string> ids;
        for (const PlotThemeEntry& e : picker().entries) ids.push_back(e.id);
        return ids;
    }
    std::string highlighted() { return picker().entries.at(picker().selected).id; }
    const configs::Config& config() { return configs::current_config(app); }

    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
    // Two plots over four rows of A and B, drawn, the sheet not modified.
    void two_plots() {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 4; ++r) {
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r + 1)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r * r)));
            }
            first = datatable::add_plot(t, kPlotSource, 6, 1, 300, 200);
            second = datatable::add_plot(t, kPlotSource, 6, 6, 300, 200);
        });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_plot_theme(cx); });
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.modified = false; });
        draw();
    }
    std::string svg(uint64_t id) { return sheet().read().plots.render_cache.at(id).svg.value_or(""); }
    const datatable::EmbeddedPlot& plot(uint64_t id) { return *sheet().read().plots.find(id); }
    // The plot's "Theme…" from its card's context menu, by the mouse.
    void open_for_plot(uint64_t id) {
        const ui::Bounds card = bounds(datatable::render::plot_card_id(id, sheet().read().plots.refresh_count));
        press({card.origin.x + 40, card.origin.y + 40}, ui::MouseButton::Right);
        release({card.origin.x + 40, card.origin.y + 40}, ui::MouseButton::Right);
        ASSERT_TRUE(state().plot_editor.plot_context_menu);
        ASSERT_TRUE(win().bounds("plot-ctx-edit"));
        // The item acts on the press; the release lands on the picker.
        const ui::Point item = centre("plot-ctx-theme");
        press(item);
        release(item);
    }

    PlotThemePickerPrivateHome home;
    ui::Subscription config_changes;
    int installs = 0;
    uint64_t first = 0, second = 0;
};

// A settings change redraws every sheet's plots in the plot theme the new
// settings hold; a change of something else draws them as they were.
TEST_F(PlotThemePickerWindow, AConfigurationChangeRedrawsThePlotsInItsTheme) {
    two_plots();
    const std::string light = svg(first);
    ASSERT_FALSE(light.empty());
    configs::change_config(app, [](configs::Config& c) { c.set_plot_theme("vantor_dark"); });
    draw();
    const std::string dark = svg(first);
    EXPECT_NE(dark, light);
    EXPECT_EQ(svg(second), dark) << "both plots follow";
    configs::change_config(app, [](configs::Config& c) { c.typography.font_size += 1; });
    draw();
    EXPECT_EQ(svg(first), dark);
    configs::change_config(app, [](configs::Config& c) { c.set_plot_theme("vantor_light"); });
    draw();
    EXPECT_EQ(svg(first), light);
}

TEST_F(PlotThemePickerWindow, OpensOverADimmedWindowWithItsHeaderAndGroups) {
    const ui::FocusId focus_before = win().focused();
    open();
    ASSERT_TRUE(picker_open());
    EXPECT_TRUE(picker().focus_handle.is_focused(win())) << "the picker takes the keyboard";
    const ui::Bounds backdrop = bounds("plot-theme-picker-backdrop");
    EXPECT_EQ(backdrop.size.width, 1280);
    EXPECT_EQ(backdrop.size.height, 800);
    const ui::Bounds modal = bounds("plot-theme-picker-modal");
    EXPECT_EQ(modal.size.width, 320);
    EXPECT_NEAR(modal.origin.x + modal.size.width / 2, 640, 1) << "centred";
    EXPECT_EQ(win().text("plot-theme-picker-title"), "Chart Theme");
    EXPECT_EQ(win().text("plot-theme-picker-hint"), "\u2191\u2193 navigate  \u21b5 confirm  \u238b cancel");
    EXPECT_EQ(win().text("plot-theme-group-dark"), "DARK");
    EXPECT_EQ(win().text("plot-theme-group-light"), "LIGHT");
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"vantor_dark", "vantor_light"}));
    EXPECT_EQ(highlighted(), "vantor_light") << "the configured theme";
    EXPECT_EQ(win().text("vantor_dark"), "Vantorix Dark");
    // The dark group is drawn above the light one.
    EXPECT_LT(bounds("vantor_dark").origin.y, bounds("plot-theme-group-light").origin.y);
    EXPECT_LT(bounds("plot-theme-group-light").origin.y, bounds("vantor_light").origin.y);

    // A second opening while one is open changes nothing.
    keys("up");
    ASSERT_EQ(highlighted(), "vantor_dark");
    const int before = installs;
    open();
    EXPECT_EQ(highlighted(), "vantor_dark");
    EXPECT_EQ(installs, before);

    // A group without themes still shows its label.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        std::erase_if(a.chrome.plot_theme_picker->entries,
                      [](const PlotThemeEntry& e) { return e.appearance == configs::Appearance::Dark; });
        a.chrome.plot_theme_picker->selected = 0;
        cx.notify();
    });
    draw();
    EXPECT_EQ(win().text("plot-theme-group-dark"), "DARK");
    EXPECT_FALSE(win().bounds("vantor_dark"));

    keys("escape");
    EXPECT_FALSE(picker_open());
    EXPECT_FALSE(win().bounds("plot-theme-picker-backdrop"));
    EXPECT_EQ(win().focused(), focus_before) << "the keyboard goes back where it was";
}

// Names sort lower-cased (Unicode too) byte by byte, a prefix first; names
// equal when lower-cased keep the list's order; an id that names no listed
// theme highlights the first row.
TEST_F(PlotThemePickerWindow, RowsSortByLowerCasedName) {
    settings([](configs::Config& c) {
        using configs::Appearance;
        c.custom_themes.plot = {custom_theme("zed", Appearance::Dark),       custom_theme("été", Appearance::Light),
                                custom_theme("ÉTÉ", Appearance::Light),      custom_theme("beta", Appearance::Dark),
                                custom_theme("Beta", Appearance::Light),     custom_theme("alphabet", Appearance::Dark),
                                custom_theme("alpha", Appearance::Light)};
        c.plot_theme_id = "no-such-theme";
    });
    open();
    EXPECT_EQ(listed_ids(), (std::vector<std::string>{"alpha", "alphabet", "beta", "Beta", "vantor_dark",
                                                      "vantor_light", "zed", "été", "ÉTÉ"}));
    EXPECT_EQ(picker().selected, 0u);
    // Rows keep the sorted order inside their groups.
    EXPECT_LT(bounds("alphabet").origin.y, bounds("beta").origin.y);
    EXPECT_LT(bounds("beta").origin.y, bounds("vantor_dark").origin.y);
    EXPECT_LT(bounds("alpha").origin.y, bounds("Beta").origin.y);
    EXPECT_LT(bounds("été").origin.y, bounds("ÉTÉ").origin.y);
    EXPECT_LT(bounds("zed").origin.y, bounds("plot-theme-group-light").origin.y);
}

// Up on the first row and Down on the last apply nothing; a move shows
// the theme at once, with the part overrides left as configured.
TEST_F(PlotThemePickerWindow, ArrowsStopAtTheEndsAndPreviewEachMove) {
    settings([](configs::Config& c) { c.plot_palette_id = "palette_vantor_dark"; });
    const configs::Config before = config();
    open();
    ASSERT_EQ(highlighted(), "vantor_light");
    int seen = installs;
    keys("down");
    EXPECT_EQ(highlighted(), "vantor_light");
    EXPECT_EQ(installs, seen) << "Down on the last row applies nothing";
    EXPECT_EQ(config(), before);

    keys("up");
    EXPECT_EQ(highlighted(), "vantor_dark");
    EXPECT_EQ(config().plot_theme_id, "vantor_dark");
    EXPECT_EQ(config().plot_theme, configs::builtin_plot_theme("vantor_dark", before.custom_themes));
    EXPECT_EQ(config().plot_palette_id, before.plot_palette_id) << "the override is neither cleared nor applied";
    seen = installs;
    keys("up");
    EXPECT_EQ(highlighted(), "vantor_dark");
    EXPECT_EQ(installs, seen) << "Up on the first row applies nothing";
    // Other keys leave the highlight.
    keys("a");
    EXPECT_EQ(highlighted(), "vantor_dark");
    EXPECT_FALSE(fs::exists(home.config_file())) << "previews write nothing";
}

// Past the modal's height the highlighted row stays in sight: the list
// opens scrolled to the configured theme, and the arrows, whose order of
// names crosses between the two groups, scroll it along.
TEST_F(PlotThemePickerWindow, TheHighlightStaysInSight) {
    settings([](configs::Config& c) {
        for (int i = 10; i < 40; ++i)
            c.custom_themes.plot.push_back(custom_theme("Theme " + std::to_string(i),
                                                        i % 2 ? configs::Appearance::Light : configs::Appearance::Dark));
    });
    open();
    draw();
    ASSERT_EQ(listed_ids().size(), 32u);
    ASSERT_EQ(highlighted(), "vantor_light") << "the configured theme, last by name";
    const ui::Bounds list = bounds("plot-theme-picker-list");
    const auto expect_highlight_shown = [&](const std::string& when) {
        const ui::Bounds row = bounds(highlighted());
        EXPECT_GE(row.top(), list.top() - 0.5f) << when << ": " << highlighted();
        EXPECT_LE(row.bottom(), list.bottom() + 0.5f) << when << ": " << highlighted();
    };
    expect_highlight_shown("at opening");
    for (int i = 0; i < 31; ++i) {
        keys("up");
        expect_highlight_shown("up " + std::to_string(i + 1));
    }
    ASSERT_EQ(highlighted(), "Theme 10");
    for (int i = 0; i < 31; ++i) {
        keys("down");
        expect_highlight_shown("down " + std::to_string(i + 1));
    }
    keys("escape");
}

// With names ordered light, dark, light the first Down goes from the
// first LIGHT row to the DARK row drawn above it.
TEST_F(PlotThemePickerWindow, DownFollowsTheNamesAcrossGroups) {
    settings([](configs::Config& c) {
        c.custom_themes.plot = {custom_theme("Aurora", configs::Appearance::Light)};
        c.plot_theme_id = "Aurora";
    });
    open();
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"Aurora", "vantor_dark", "vantor_light"}));
    ASSERT_EQ(highlighted(), "Aurora");
    keys("down");
    EXPECT_EQ(highlighted(), "vantor_dark");
    EXPECT_LT(bounds("vantor_dark").origin.y, bounds("Aurora").origin.y);
    keys("down");
    EXPECT_EQ(highlighted(), "vantor_light");
}

// Enter keeps the highlighted theme as the settings choose one: the three
// part overrides go and config.json holds the id.
TEST_F(PlotThemePickerWindow, EnterOnTheDefaultWritesConfigJson) {
    settings([](configs::Config& c) {
        c.plot_frame_id = "frame_vantor";
        c.plot_palette_id = "palette_vantor_dark";
        c.plot_typography_id = "type_vantor";
    });
    open();
    keys("up");
    keys("enter");
    EXPECT_FALSE(picker_open());
    EXPECT_EQ(config().plot_theme_id, "vantor_dark");
    EXPECT_FALSE(config().plot_frame_id);
    EXPECT_FALSE(config().plot_palette_id);
    EXPECT_FALSE(config().plot_typography_id);
    const configs::Config saved = configs::load_config();
    EXPECT_EQ(saved.plot_theme_id, "vantor_dark");
    EXPECT_FALSE(saved.plot_frame_id);
    EXPECT_FALSE(saved.plot_palette_id);
    EXPECT_FALSE(saved.plot_typography_id);
    EXPECT_TRUE(state().notices.notifications.empty());
}

// Files of the plot theme folder are drawn with as listed, also one whose
// extension is written in capitals and one whose name is no UTF-8 (listed
// with U+FFFD in its place): each previews as its own palette, and once
// chosen it is the charts' theme again as the settings are read anew.
TEST_F(PlotThemePickerWindow, FolderThemesPreviewAsTheirOwnFiles) {
    const fs::path folder = home.path / ".config/vantorix/themes/plots";
    fs::create_directories(folder);
    const auto write_theme = [&](const std::string& file, const std::string& name, const std::string& bg) {
        std::ofstream(folder / file, std::ios::binary)
            << "{\"name\": \"" << name << "\", \"appearance\": \"dark\", \"frame\": \"frame_vantor\","
            << " \"palette\": \"palette_vantor_dark\", \"typography\": \"type_vantor\","
            << " \"overrides\": {\"palette\": {\"bg\": \"" << bg << "\"}}}";
    };
    write_theme("Ocean.JSON", "Ocean", "#102030");
    write_theme("caf\xe9.json", "Cafe", "#203040");
    settings([](configs::Config&) {});
    open();
    // By name: Cafe, Ocean, Vantorix Dark, Vantorix Light (highlighted).
    ASSERT_EQ(listed_ids(), (std::vector<std::string>{"caf\uFFFD", "Ocean", "vantor_dark", "vantor_light"}));
    const struct {
        const char* key;
        const char* id;
        const char* bg;
    } steps[] = {{"up", "vantor_dark", "0e0e0e"}, {"up", "Ocean", "102030"}, {"up", "caf\uFFFD", "203040"}};
    for (const auto& step : steps) {
        keys(step.key);
        ASSERT_EQ(highlighted(), step.id);
        EXPECT_EQ(hex(config().plot_theme.bg), step.bg) << step.id;
    }
    keys("down");
    keys("enter");
    EXPECT_EQ(config().plot_theme_id, "Ocean");
    EXPECT_EQ(hex(config().plot_theme.bg), "102030");
    const configs::Config saved = configs::load_config();
    EXPECT_EQ(saved.plot_theme_id, "Ocean");
    EXPECT_EQ(hex(saved.resolve_plot_theme().bg), "102030") << "the next start draws with the file too";
    EXPECT_TRUE(state().notices.notifications.empty());
}

// A settings folder that cannot be written is told on a card; the chosen
// theme stays in force.
TEST_F(PlotThemePickerWindow, AFailedWriteIsTold) {
    fs::remove_all(home.path / ".config/vantorix");
    std::ofstream(home.path / ".config/vantorix") << "a file where the folder should be";
    open();
    keys("up");
    keys("enter");
    EXPECT_EQ(config().plot_theme_id, "vantor_dark");
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    EXPECT_EQ(state().notices.notifications[0].kind, NotificationKind::Error);
    EXPECT_EQ(state().notices.notifications[0].message.rfind("Failed to save settings: ", 0), 0u);
}

// Escape after previews puts back exactly the theme shown before, even one
// resolved with a part override, and the plots' pictures with it; the file
// stays as it was.
TEST_F(PlotThemePickerWindow, EscapePutsBackWhatWasShown) {
    // A palette of the settings' own, darker than the light one's.
    settings([](configs::Config& c) {
        auto sepia = configs::PaletteDefinition::from_json_text(*configs::builtin_plot_part_text("palette_vantor_light"));
        ASSERT_TRUE(sepia);
        sepia->name = "sepia";
        sepia->bg = ui::hsla(0.1f, 0.4f, 0.8f, 1);
        sepia->panel_bg = sepia->bg;
        c.custom_themes.plot_palettes.push_back(*sepia);
        c.plot_palette_id = "sepia";
    });
    configs::save_config(config());
    const std::string file_before = plot_theme_picker_test_read_file(home.config_file());
    ASSERT_FALSE(file_before.empty());
    two_plots();
    const configs::Config before = config();
    const std::string picture_before = svg(first);
    // The id alone resolves to another theme than the one shown: restoring
    // by id would lose the override.
    ASSERT_NE(configs::builtin_plot_theme(before.plot_theme_id, before.custom_themes), before.plot_theme);

    open();
    keys("up");
    ASSERT_NE(svg(first), picture_before) << "the preview reaches the plots";
    keys("down");
    keys("up");
    keys("escape");
    EXPECT_FALSE(picker_open());
    EXPECT_EQ(config(), before);
    EXPECT_EQ(svg(first), picture_before);
    EXPECT_EQ(plot_theme_picker_test_read_file(home.config_file()), file_before);

    // A press on the dimmed area cancels the same way; one inside the
    // modal changes nothing.
    open();
    keys("up");
    click("plot-theme-picker-hint");
    press(centre("plot-theme-picker-modal"));
    release(centre("plot-theme-picker-modal"));
    ASSERT_TRUE(picker_open()) << "a press inside the modal keeps it open";
    EXPECT_EQ(config().plot_theme_id, "vantor_dark");
    press({20, 400});
    release({20, 400});
    EXPECT_FALSE(picker_open());
    EXPECT_EQ(config(), before);
    EXPECT_EQ(svg(first), picture_before);
}

// A plot's "Theme…" changes that plot alone: previews and Enter set its own
// theme and mark its sheet modified; Escape gives a plot that had none
// none again. The settings are never touched.
TEST_F(PlotThemePickerWindow, APlotsThemeChangesThatPlotOnly) {
    two_plots();
    const configs::Config settings_before = config();
    const std::string second_before = svg(second);
    open_for_plot(first);
    ASSERT_TRUE(picker_open());
    EXPECT_FALSE(state().plot_editor.plot_context_menu) << "the menu closes";
    ASSERT_TRUE(std::holds_alternative<PlotThemeTarget::Plot>(picker().target.form));
    EXPECT_EQ(highlighted(), "vantor_light") << "a plot without its own theme shows the default";
    EXPECT_TRUE(picker().focus_handle.is_focused(win()));

    keys("up");
    EXPECT_EQ(plot(first).theme_id, std::optional<std::string>("vantor_dark"));
    EXPECT_TRUE(sheet().read().edit.modified);
    keys("escape");
    EXPECT_FALSE(picker_open());
    EXPECT_FALSE(plot(first).theme_id) << "no theme of its own again";
    EXPECT_TRUE(sheet().read().edit.modified) << "a preview counts as a change";

    open_for_plot(first);
    keys("up");
    keys("enter");
    EXPECT_FALSE(picker_open());
    EXPECT_EQ(plot(first).theme_id, std::optional<std::string>("vantor_dark"));
    EXPECT_FALSE(plot(second).theme_id);
    EXPECT_EQ(svg(second), second_before) << "the other plot is drawn as before";
    EXPECT_EQ(config(), settings_before);
    EXPECT_FALSE(fs::exists(home.config_file()));

    // Opened again, the plot's own theme is highlighted; Escape keeps it.
    open_for_plot(first);
    EXPECT_EQ(highlighted(), "vantor_dark");
    keys("down");
    EXPECT_EQ(plot(first).theme_id, std::optional<std::string>("vantor_light"));
    keys("escape");
    EXPECT_EQ(plot(first).theme_id, std::optional<std::string>("vantor_dark"));
}

// Once the plot's sheet is gone, a preview, a commit or a cancel for it
// does nothing, and the picker still closes.
TEST_F(PlotThemePickerWindow, ASheetGoneSinceChangesNothing) {
    two_plots();
    open_for_plot(first);
    ASSERT_TRUE(picker_open());
    {
        SheetHandle gone = new_sheet(app);
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            std::get<PlotThemeTarget::Plot>(a.chrome.plot_theme_picker->target.form).sheet = gone.downgrade();
        });
    }
    keys("up");
    EXPECT_FALSE(plot(first).theme_id);
    keys("escape");
    EXPECT_FALSE(picker_open());
    EXPECT_FALSE(plot(first).theme_id);
}

// The plot's opener opens nothing when its pane shows no sheet, or while
// a picker is open; the menu closes either way.
TEST_F(PlotThemePickerWindow, ThePlotOpenerNeedsASheetAndNoOpenPicker) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.plot_context_menu = PlotContextMenu{5, 1, 10, 10};
        a.open_plot_theme_picker_for_plot(5, 1, nullptr, cx);
    });
    EXPECT_FALSE(picker_open());
    EXPECT_FALSE(state().plot_editor.plot_context_menu);
    open();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_theme_picker_for_plot(0, 1, nullptr, cx); });
    EXPECT_TRUE(std::holds_alternative<PlotThemeTarget::Default>(picker().target.form));
}

}  // namespace
}  // namespace vantorix
