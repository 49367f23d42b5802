// The window key handler: the configurable tab, pane and file keys, the find
// bar's fixed keys, the pending-edit commit and the pivot filter search, as
// a user presses them in the window and as the handler answers them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "datatable/editing/commit.h"
#include "datatable/selection/context_menu.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keystroke.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

class WindowKeys : public testing::WindowFixture {
protected:
    // The handler's answer for one stroke ("ctrl-f"): whether it stops the key.
    bool handled(std::string_view stroke) {
        auto parsed = ui::parse_keystroke(stroke);
        EXPECT_TRUE(parsed) << stroke;
        return with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            return a.handle_window_key(parsed->keystroke, &win(), cx);
        });
    }
    // As pressed in the window, through the focused element and the keymap.
    void press_keys(std::string_view strokes) {
        EXPECT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    void add_sheet() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw();
    }
    size_t active_index() { return state().workspace.panes[state().workspace.active_pane].active; }
    size_t tab_count() { return state().workspace.panes[0].tabs.size(); }
    void put(uint64_t row, uint64_t col, const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                (void)datatable::enter_cell_text(t, row, col, text);
            });
        });
    }
    void type_into(const std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& text) {
        ASSERT_TRUE(input);
        input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.set_text(text, icx); });
    }
    std::optional<datatable::Cell> cursor() { return state().active_sheet()->read().view.cursor; }
    void open_bar(bool replace) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_find_bar(replace, &win(), cx); });
        draw();
    }
    // The keyboard to the active sheet's grid, as opening a sheet gives it.
    ui::FocusId focus_grid() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.focus_active_sheet = true;
            cx.notify();
        });
        draw();
        return state().active_sheet()->read().frame.focus_handle.id();
    }
    std::vector<std::string> cards() {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
};

TEST_F(WindowKeys, CtrlPageDownWrapsOverThreeTabsAndStopsAtOne) {
    // One tab: nothing to step to, and the key still ends there.
    EXPECT_TRUE(handled("ctrl-pagedown"));
    EXPECT_EQ(active_index(), 0u);
    add_sheet();
    add_sheet();
    ASSERT_EQ(active_index(), 2u);
    press_keys("ctrl-pagedown");
    EXPECT_EQ(active_index(), 0u);
    press_keys("ctrl-pageup");
    EXPECT_EQ(active_index(), 2u);
}

TEST_F(WindowKeys, CtrlNAddsExactlyOneSheet) {
    press_keys("ctrl-n");
    EXPECT_EQ(tab_count(), 2u);
    EXPECT_EQ(state().workspace.panes[0].tabs.back().name, "Sheet 2");
}

TEST_F(WindowKeys, OneKeyRunsOneCommand) {
    // Ctrl+Shift+N is the configurable "new", not also a new window.
    press_keys("ctrl-shift-n");
    EXPECT_EQ(AppWindows::of(app).all().size(), 1u);
    // A new project, named at once in the save panel (the window's path
    // prompt without a desktop).
    EXPECT_EQ(tab_count(), 1u);
    EXPECT_TRUE(state().path_prompt.open_path_saves);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.cancel_open_path(cx); });
    // Ctrl+H is Find and Replace, not hiding the application: the find bar
    // with its replace row, and still one window.
    press_keys("ctrl-h");
    EXPECT_TRUE(state().find_bar.active);
    EXPECT_TRUE(state().find_bar.show_replace);
    EXPECT_EQ(cards(), std::vector<std::string>{});
    EXPECT_EQ(AppWindows::of(app).all().size(), 1u);
}

// Ctrl+F and Ctrl+H open the bar (without Shift or Alt only) with the
// search input focused; once it is closed the grid has the keys and the
// typing again.
TEST_F(WindowKeys, FindKeysOpenTheBarAndClosingItGivesTheGridItsKeys) {
    struct Case {
        const char* stroke;
        bool opens;
        bool replace;
    };
    const Case cases[] = {
        {"ctrl-f", true, false},
        {"ctrl-shift-f", false, false},
        {"ctrl-alt-f", false, false},
        {"ctrl-h", true, true},
    };
    for (const Case& c : cases) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_find_bar(cx); });
        EXPECT_EQ(handled(c.stroke), c.opens) << c.stroke;
        EXPECT_EQ(state().find_bar.active, c.opens) << c.stroke;
        EXPECT_EQ(state().find_bar.show_replace, c.replace) << c.stroke;
        EXPECT_EQ(cards(), std::vector<std::string>{}) << c.stroke;
    }
    EXPECT_FALSE(handled("ctrl-b"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_find_bar(cx); });
    // As pressed in the window: after Ctrl+F (and Escape) typing goes into
    // the active cell.
    const ui::FocusId grid = focus_grid();
    ASSERT_EQ(win().focused(), grid);
    press_keys("ctrl-f");
    EXPECT_EQ(win().focused(), state().find_bar.search_input->read().focus_handle().id());
    press_keys("escape");
    EXPECT_EQ(win().focused(), grid);
    win().simulate_input("42");
    draw();
    press_keys("enter");
    EXPECT_EQ(state().active_sheet()->read().cell_input_text(0, 0), "42");
}

// The closed bar's input is not drawn: the next frame gives the keyboard
// back to the grid.
TEST_F(WindowKeys, AnInputThatIsNotDrawnGivesTheKeyboardBackToTheGrid) {
    const ui::FocusId grid = focus_grid();
    ASSERT_EQ(win().focused(), grid);
    open_bar(false);
    EXPECT_NE(win().focused(), grid);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_find_bar(cx); });
    draw();
    EXPECT_EQ(win().focused(), grid);
    win().simulate_input("7");
    draw();
    press_keys("enter");
    EXPECT_EQ(state().active_sheet()->read().cell_input_text(0, 0), "7");
}

TEST_F(WindowKeys, EscapeClosesTheFindBarAndTabFlipsItsInputs) {
    open_bar(true);
    ASSERT_TRUE(state().find_bar.active);
    EXPECT_FALSE(state().find_bar.replace_focused);
    // Tab flips the focus and lets the key go on.
    EXPECT_FALSE(handled("tab"));
    EXPECT_TRUE(state().find_bar.replace_focused);
    EXPECT_FALSE(handled("tab"));
    EXPECT_FALSE(state().find_bar.replace_focused);
    EXPECT_TRUE(handled("escape"));
    EXPECT_FALSE(state().find_bar.active);
    EXPECT_FALSE(handled("escape"));
}

TEST_F(WindowKeys, F3StepsForwardAndShiftF3BackOverTheMatches) {
    put(4, 2, "needle");
    put(9, 0, "needle");
    put(0, 0, "hay");
    // With the bar closed F3 is not the window's.
    EXPECT_FALSE(handled("f3"));
    open_bar(false);
    type_into(state().find_bar.search_input, "needle");
    // The first step goes from the first match to the second; each step
    // selects the single matched cell.
    const struct {
        const char* stroke;
        datatable::Cell at;
    } steps[] = {{"f3", {9, 0}}, {"f3", {4, 2}}, {"shift-f3", {9, 0}}, {"shift-f3", {4, 2}}};
    for (const auto& s : steps) {
        EXPECT_TRUE(handled(s.stroke)) << s.stroke;
        EXPECT_EQ(cursor(), s.at) << s.stroke;
        EXPECT_EQ(state().active_sheet()->read().view.selection_anchor, s.at) << s.stroke;
    }
}

TEST_F(WindowKeys, CtrlAReplacesOnlyWithTheReplaceRowShown) {
    put(1, 0, "old town");
    put(2, 0, "=\"old\"");
    open_bar(false);
    type_into(state().find_bar.search_input, "old");
    type_into(state().find_bar.replace_input, "new");
    EXPECT_FALSE(handled("ctrl-a"));
    open_bar(true);
    EXPECT_TRUE(handled("ctrl-a"));
    const DataTable& t = state().active_sheet()->read();
    EXPECT_EQ(t.cell_input_text(1, 0), "new town");
    // A formula's source is not rewritten by a replace.
    EXPECT_EQ(t.cell_input_text(2, 0), "=\"old\"");
}

TEST_F(WindowKeys, EnterCommitsACellEditLeftOpenWhileTheFocusIsElsewhere) {
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
            t.begin_edit(0, 0, std::string("42"), false, false);
        });
    });
    EXPECT_TRUE(handled("enter"));
    const DataTable& t = state().active_sheet()->read();
    EXPECT_EQ(t.cell_input_text(0, 0), "42");
    EXPECT_EQ(t.view.cursor, (datatable::Cell{1, 0}));
    // Nothing left to commit: the key goes on.
    EXPECT_FALSE(handled("enter"));
}

TEST_F(WindowKeys, TypingBeforeAnyClickFillsTheFirstCell) {
    draw();
    win().simulate_input("7");
    draw();
    press_keys("enter");
    EXPECT_EQ(state().active_sheet()->read().cell_input_text(0, 0), "7");
    EXPECT_EQ(cursor(), (datatable::Cell{1, 0}));
}

// Tab and Enter end an edit the same way whether the grid or the window's
// keys see them first: Tab moves right, Enter down, Shift back.
TEST_F(WindowKeys, KeysThatEndAnEditMoveTheirOwnWay) {
    const struct {
        const char* key;
        datatable::Cell start, after;
    } cases[] = {
        {"tab", {2, 2}, {2, 3}},
        {"shift-tab", {2, 2}, {2, 1}},
        {"enter", {2, 2}, {3, 2}},
        {"shift-enter", {2, 2}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.click_cell(c.start.row, c.start.col, false, false, 1);
                t.begin_edit(c.start.row, c.start.col, std::string("42"), false, false);
            });
        });
        EXPECT_TRUE(handled(c.key));
        const DataTable& t = state().active_sheet()->read();
        EXPECT_EQ(t.cell_input_text(c.start.row, c.start.col), "42");
        EXPECT_EQ(t.view.cursor, c.after);
    }
    // Typed into the grid and ended in the window.
    focus_grid();
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) { t.click_cell(0, 0, false, false, 1); });
    });
    draw();
    win().simulate_input("5");
    draw();
    press_keys("tab");
    EXPECT_EQ(state().active_sheet()->read().cell_input_text(0, 0), "5");
    EXPECT_EQ(cursor(), (datatable::Cell{0, 1}));
}

TEST_F(WindowKeys, ThePivotFilterSearchTakesTypingAndWholeCharacters) {
    // The search's popup holds the keyboard, not the grid.
    win().blur();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.pivot_editor.pivot_filter_search.active = true; });
    EXPECT_TRUE(win().simulate_keystrokes("a"));
    win().simulate_input("\u00e9");
    draw();
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.text, "a\u00e9");
    EXPECT_TRUE(handled("backspace"));
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.text, "a");
    // Control held: not the search's.
    EXPECT_FALSE(handled("ctrl-b"));
    EXPECT_TRUE(handled("escape"));
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.text, "");
}

TEST_F(WindowKeys, TheMenusCloseAndDeleteGiveTheKeyboardToTheSheetShown) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    draw();
    for (const char* item : {"ctx-close", "ctx-delete"}) {
        if (std::string(item) == "ctx-delete") {
            with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
            draw();
        }
        win().focus(ui::FocusHandle());
        const ui::Point paper = centre("ptab-0-1");
        win().dispatch_mouse_down(ui::MouseDownEvent{paper, ui::MouseButton::Right, {}, 1});
        win().dispatch_mouse_up(ui::MouseUpEvent{paper, ui::MouseButton::Right, {}, 1});
        draw();
        click(item);
        ASSERT_EQ(tab_count(), 1u) << item;
        EXPECT_EQ(win().focused(), state().active_sheet()->read().frame.focus_handle.id()) << item;
    }
}

// The grid's context menu's Delete Column and Delete Row on a shared sheet
// past its 32-bit indexes are refused, and the window says why on an error
// card, as Edit > Delete Column does.
TEST_F(WindowKeys, ARefusedDeleteFromTheGridSaysWhy) {
    constexpr uint64_t kPast = uint64_t{1} << 32;
    const struct {
        const char* item;
        datatable::Cell at;
        const char* want;
    } cases[] = {
        {"ctx-del-col", {0, kPast}, "delete_cols: index 4294967296 is past what a shared sheet can carry"},
        {"ctx-del-row", {kPast, 0}, "delete_rows: index 4294967296 is past what a shared sheet can carry"},
    };
    for (const auto& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.notices.notifications.clear();
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.collab.collab_sheet_id = std::array<uint8_t, 16>{};
                t.collab.change_listener = [](const std::array<uint8_t, 16>&, uint64_t, uint64_t,
                                              const std::optional<std::string>&) {};
                t.cell_context_menu(c.at.row, c.at.col, 100, 100);
                const auto item = datatable::find_context_menu_item(t, c.item);
                ASSERT_TRUE(item) << c.item;
                datatable::context_menu_click(t, *item);
            });
        });
        draw();
        EXPECT_EQ(cards(), std::vector<std::string>{c.want}) << c.item;
        ASSERT_FALSE(state().notices.notifications.empty());
        EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
    }
}

// A desktop whose file dialog answers at once: with `paths`, or refusing
// (no dialog can be shown) without them.
struct FakeDesktop final : ui::Desktop {
    std::optional<std::vector<std::string>> paths;
    int dialogs = 0;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
    void file_dialog(bool, const ui::FileDialogOptions&, FilesFn done) override {
        ++dialogs;
        done(paths);
    }
};

TEST_F(WindowKeys, CtrlOAsksTheDesktopAndElseShowsThePathPrompt) {
    widgets::register_input_bindings(app);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vx-keys-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "sales.csv";
    std::ofstream(file) << "region,amount\nnorth,10\n";
    const std::string path = file.string();
    FakeDesktop desktop;
    desktop.paths = std::vector<std::string>{path};
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    press_keys("ctrl-o");
    EXPECT_EQ(desktop.dialogs, 1);
    ASSERT_TRUE(state().query.csv_import);
    EXPECT_EQ(state().query.csv_import->default_name, "sales");
    EXPECT_FALSE(state().path_prompt.open_path_input);
    click("csv-cancel");
    EXPECT_FALSE(state().query.csv_import);

    // No dialog can be shown: the window asks for the path itself.
    desktop.paths.reset();
    press_keys("ctrl-o");
    ASSERT_TRUE(state().path_prompt.open_path_input);
    ASSERT_TRUE(win().bounds("open-path-input"));
    click("open-path-input");
    win().simulate_input(path);
    draw();
    EXPECT_EQ(state().path_prompt.open_path_input->read().text(), path);
    EXPECT_EQ(win().focused(), state().path_prompt.open_path_input->read().focus_handle().id());
    press_keys("enter");
    EXPECT_FALSE(state().path_prompt.open_path_input);
    ASSERT_TRUE(state().query.csv_import);
    EXPECT_EQ(state().query.csv_import->path, path);
    ASSERT_TRUE(win().bounds("csv-load"));
    click("csv-load");
    EXPECT_FALSE(state().query.csv_import);
    const Tab& loaded = state().workspace.panes[0].tabs.back();
    EXPECT_EQ(loaded.name, "sales");
    EXPECT_FALSE(loaded.loading);
    EXPECT_TRUE(loaded.sheet()->read().data.dataset != nullptr);
    std::filesystem::remove_all(dir);
}

// The CSV import dialog takes the keyboard as it appears: keys typed go to
// its tab name, not to the sheet beneath it; Escape cancels it and Enter
// loads the file under the name typed.
TEST_F(WindowKeys, TheCsvImportDialogTakesTheKeys) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vx-keys-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "sales.csv";
    std::ofstream(file) << "region,amount\nnorth,10\n";
    const auto show_dialog = [&] {
        focus_grid();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_file_at_path(file, cx); });
        draw();
        ASSERT_TRUE(state().query.csv_import);
        ASSERT_TRUE(state().query.csv_import->name_input);
        EXPECT_EQ(win().focused(), state().query.csv_import->name_input->read().focus_handle().id());
    };
    const SheetHandle beneath = *state().active_sheet();
    show_dialog();
    press_keys("x y");
    EXPECT_EQ(state().query.csv_import->name_input->read().text(), "salesxy");
    press_keys("escape");
    EXPECT_FALSE(state().query.csv_import);
    EXPECT_EQ(tab_count(), 1u);

    show_dialog();
    press_keys("backspace backspace backspace backspace backspace q 2 enter");
    EXPECT_FALSE(state().query.csv_import);
    dispatcher->run_until_parked();
    draw();
    ASSERT_EQ(tab_count(), 2u);
    const Tab& loaded = state().workspace.panes[0].tabs.back();
    EXPECT_EQ(loaded.name, "q2");
    ASSERT_TRUE(loaded.sheet()->read().data.dataset);
    EXPECT_EQ(loaded.sheet()->read().data.dataset->rows.at(1).at(0), "north");
    // Nothing typed while the dialog was up reached the sheet beneath it.
    EXPECT_TRUE(beneath.read().content.cell_texts->empty());
    EXPECT_EQ(beneath.read().edit.edit_mode, datatable::EditMode::Idle);
    EXPECT_TRUE(beneath.read().edit.edit_buffer.empty());
    std::filesystem::remove_all(dir);
}

TEST(PopUtf8Char, RemovesOneWholeSequence) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {{"ab", "a"}, {"a\u00e9", "a"}, {"x\u20ac", "x"}, {"\U0001F600", ""}, {"", ""},
                          {"a\x80", "a"}};
    for (const Case& c : cases) {
        std::string s = c.before;
        pop_utf8_char(s);
        EXPECT_EQ(s, c.after) << c.before;
    }
}

}  // namespace
}  // namespace vantorix
