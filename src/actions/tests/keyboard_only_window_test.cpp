// A day on the keyboard alone, in the window as the user presses the keys:
// the unsaved-changes prompt answered with Tab and Enter, the path prompt
// that stands in for the desktop's file dialogs left with Escape, and the
// typing after each of them landing in the sheet's active cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "configs/binding.h"
#include "configs/config_global.h"
#include "src/tests/own_home_window.h"

namespace vantorix::testing {
namespace {

// On a HOME of its own: a project saved here joins no other test's recent
// projects.
class KeyboardOnlyWindow : public OwnHomeWindowFixture {
protected:
    KeyboardOnlyWindow() : OwnHomeWindowFixture("vx-keyboard") {}
    const DataTable& table() { return state().active_sheet()->read(); }
    ui::FocusId grid() { return table().frame.focus_handle.id(); }
    // Typed into the active cell and committed with Enter, as a user types.
    void type(const std::string& text) {
        win().simulate_input(text);
        draw();
        keys("enter");
    }
    bool path_prompt_shown() { return state().path_prompt.open_path_input && win().bounds("open-path-input"); }
    std::string path_prompt_title() { return win().text("open-path-title").value_or("(none)"); }
};

// No desktop file dialog answers (as on a bare X server): Ctrl+O, Ctrl+Shift+S
// and Ctrl+Shift+N each show the window's own path prompt with the keyboard
// in its input. Escape leaves it as Cancel does, with nothing saved or opened
// and no save left waiting, and the next keys type into the sheet again.
TEST_F(KeyboardOnlyWindow, EscapeLeavesThePathPromptAndTheGridTakesTheNextKeys) {
    struct Case {
        const char* stroke;
        const char* title;
    } cases[] = {
        {"ctrl-shift-s", "Save the project as"},
        {"ctrl-o", "Open a file"},
        {"ctrl-shift-n", "Save the project as"},
    };
    cursor_at(0, 0);
    int round = 0;
    for (const Case& c : cases) {
        // Ctrl+O and Ctrl+Shift+N ask about the unsaved cells first; the
        // project has none at this point of each round.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.mark_project_saved(cx); });
        draw();
        keys(c.stroke);
        ASSERT_EQ(win().active_prompt(), nullptr) << c.stroke;
        ASSERT_TRUE(path_prompt_shown()) << c.stroke;
        EXPECT_EQ(path_prompt_title(), c.title) << c.stroke;
        EXPECT_EQ(win().focused(), state().path_prompt.open_path_input->read().focus_handle().id()) << c.stroke;
        win().simulate_input("/tmp/never-used");
        draw();
        keys("escape");
        EXPECT_FALSE(path_prompt_shown()) << c.stroke;
        EXPECT_FALSE(state().project.action_after_save) << c.stroke;
        EXPECT_FALSE(state().project.project_path) << c.stroke;
        EXPECT_EQ(win().focused(), grid()) << c.stroke;
        // The new project of Ctrl+Shift+N has a sheet of its own, its
        // cursor where that sheet starts it (A1 without one).
        const datatable::Cell at = table().view.cursor.value_or(datatable::Cell{0, 0});
        const std::string text = std::to_string(40 + round++);
        type(text);
        EXPECT_EQ(table().cell_input_text(at.row, at.col), text) << c.stroke;
    }
}

// Unsaved cells and Ctrl+O: the prompt's "Don't Save" is one Tab away and
// Enter takes it, so the open goes on to its path prompt; Escape there keeps
// the project as it was, cells and unsaved mark, and typing goes on in it.
TEST_F(KeyboardOnlyWindow, TabReachesDontSaveAndEscapeThenKeepsTheWork) {
    cursor_at(0, 0);
    type("12");
    ASSERT_EQ(table().cell_input_text(0, 0), "12");
    ASSERT_TRUE(state().has_unsaved_changes(app));

    keys("ctrl-o");
    const ui::PromptRequest* ask = win().active_prompt();
    ASSERT_NE(ask, nullptr);
    ASSERT_EQ(ask->buttons, (std::vector<std::string>{"Save", "Don't Save", "Cancel"}));
    keys("tab");
    EXPECT_EQ(win().prompt_highlight(), 1u);
    keys("enter");
    EXPECT_EQ(win().active_prompt(), nullptr);
    ASSERT_TRUE(path_prompt_shown());
    EXPECT_EQ(path_prompt_title(), "Open a file");
    keys("escape");
    EXPECT_FALSE(path_prompt_shown());
    EXPECT_EQ(table().cell_input_text(0, 0), "12");
    EXPECT_TRUE(state().has_unsaved_changes(app));
    EXPECT_EQ(win().focused(), grid());
    type("7");
    EXPECT_EQ(table().cell_input_text(1, 0), "7");

    // Shift+Tab from the first button wraps to Cancel: nothing happens.
    keys("ctrl-o");
    ASSERT_NE(win().active_prompt(), nullptr);
    keys("shift-tab enter");
    EXPECT_EQ(win().active_prompt(), nullptr);
    EXPECT_FALSE(path_prompt_shown());
    EXPECT_EQ(win().focused(), grid());
}

// Ctrl+Shift+S on a new project: the prompt holds the suggested path, and
// a path typed at once replaces it whole (before, it was appended to the
// suggestion and the save went to a path under "Untitled Project.vantor").
// Enter alone still takes the suggestion.
TEST_F(KeyboardOnlyWindow, APathTypedIntoTheSavePromptReplacesTheSuggestion) {
    const std::filesystem::path dir = home_ / "work";
    std::filesystem::create_directories(dir);
    cursor_at(0, 0);
    type("5");
    keys("ctrl-shift-s");
    ASSERT_TRUE(path_prompt_shown());
    const std::string suggestion = state().path_prompt.open_path_input->read().text();
    EXPECT_TRUE(suggestion.ends_with("Untitled Project.vantor")) << suggestion;
    const std::string typed = (dir / "day.vantor").string();
    win().simulate_input(typed);
    draw();
    EXPECT_EQ(state().path_prompt.open_path_input->read().text(), typed);
    keys("enter");
    EXPECT_FALSE(path_prompt_shown());
    EXPECT_EQ(state().project.project_path, typed);

    // The next Save As suggests the file's own path; Enter keeps it.
    keys("ctrl-shift-s");
    ASSERT_TRUE(path_prompt_shown());
    EXPECT_EQ(state().path_prompt.open_path_input->read().text(), typed);
    keys("enter");
    EXPECT_EQ(state().project.project_path, typed);
}

// File > Close Tab shows the first key of the configured close_tab list
// (Ctrl+W); that key, the list's other keys and a key the user put in its
// place close the active tab as the menu item does, keeping it among the
// closed tabs to reopen.
TEST_F(KeyboardOnlyWindow, TheCloseTabKeysCloseTheActiveTab) {
    const auto tabs = [&] { return state().workspace.panes[state().workspace.active_pane].tabs.size(); };
    const auto closed = [&] { return state().workspace.closed_tabs.size(); };
    EXPECT_EQ(configs::binding_label(configs::current_config(app).keybindings.global.close_tab), "Ctrl+W");
    cursor_at(0, 0);
    keys("ctrl-n");
    keys("ctrl-n");
    ASSERT_EQ(tabs(), 3u);
    keys("ctrl-w");
    EXPECT_EQ(tabs(), 2u) << "Ctrl+W, as the menu says";
    EXPECT_EQ(closed(), 1u) << "the tab can be reopened";
    keys("ctrl-f4");
    EXPECT_EQ(tabs(), 1u);

    configs::change_config(app, [](configs::Config& c) { c.keybindings.global.close_tab = {"ctrl+shift+w"}; });
    keys("ctrl-n");
    ASSERT_EQ(tabs(), 2u);
    EXPECT_EQ(configs::binding_label(configs::current_config(app).keybindings.global.close_tab), "Ctrl+Shift+W");
    keys("ctrl-w");
    EXPECT_EQ(tabs(), 2u) << "a key taken out of the list closes nothing";
    keys("ctrl-shift-w");
    EXPECT_EQ(tabs(), 1u) << "the user's own key";
    EXPECT_EQ(closed(), 3u);
}

// Edit > Find and Find and Replace show the first keys of the sheet table's
// find and find_replace lists; keys the user put there open the find bar as
// the fixed Ctrl+F and Ctrl+H do.
TEST_F(KeyboardOnlyWindow, TheUsersFindKeysOpenTheFindBar) {
    configs::change_config(app, [](configs::Config& c) {
        c.keybindings.table.find = {"f6"};
        c.keybindings.table.find_replace = {"shift+f6"};
    });
    EXPECT_EQ(configs::binding_label(configs::current_config(app).keybindings.table.find), "F6");
    cursor_at(0, 0);
    struct Case {
        const char* stroke;
        bool replace;
    } cases[] = {{"f6", false}, {"shift-f6", true}, {"ctrl-f", false}, {"ctrl-h", true}};
    for (const Case& c : cases) {
        keys(c.stroke);
        EXPECT_TRUE(state().find_bar.active) << c.stroke;
        EXPECT_EQ(state().find_bar.show_replace, c.replace) << c.stroke;
        keys("escape");
        EXPECT_FALSE(state().find_bar.active) << c.stroke;
    }
}

}  // namespace
}  // namespace vantorix::testing
