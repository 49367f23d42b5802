// A headless main window whose desktop answers the open and save dialogs
// from a queue, with a HOME of its own (the recent projects land there),
// and helpers that write project files and wait for background work.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "platform/widgets/text_input.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "src/query/data_files.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {

// Answers each dialog with the next queued answer (none: cancelled).
struct QueueDesktop final : ui::Desktop {
    // A queued nullopt is handed to the callback as a cancel. With the queue empty, the callback
    // isn't called at all.
    std::deque<std::optional<std::vector<std::string>>> answers;
    // Runs in step with `saves`: entry i of both describes the same dialog, and a dialog left
    // unanswered is recorded too.
    std::vector<ui::FileDialogOptions> asked;
    std::vector<bool> saves;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
    void file_dialog(bool save, const ui::FileDialogOptions& options, FilesFn done) override {
        asked.push_back(options);
        saves.push_back(save);
        std::optional<std::vector<std::string>> answer;
        if (!answers.empty()) {
            answer = answers.front();
            // Taken off the queue before the callback runs, so a dialog opened from inside the
            // callback gets the next answer, not this one again.
            answers.pop_front();
        } else {
            // A cancel, which a real panel gives later than at once.
            return;
        }
        // Called before file_dialog returns, so the caller must be ready for its answer at once.
        done(answer);
    }
};

// Adds to the offscreen window a queue of dialog answers and two folders: `home` stands in for
// HOME, `folder` takes the project files a test writes.
class ProjectFixture : public WindowFixture {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) old_home = h;
        ::setenv("HOME", home.path.c_str(), 1);
        // Opens the window, so HOME has to point at the test's folder before this call for
        // whatever reads it during opening.
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
        // Holds a pointer to the member, so answers a test queues later reach the app and `asked`
        // can be read afterwards.
        app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    }
    void TearDown() override {
        // The window closes while HOME is still the test's folder, so nothing it does on closing
        // lands in the real one.
        WindowFixture::TearDown();
        if (old_home) ::setenv("HOME", old_home->c_str(), 1);
    }

    // Background work and the foreground tasks that follow it.
    void settle() {
        // Repeats while the dispatcher reports true, since one task may queue another. The limit
        // of 50 passes keeps work that renews itself from hanging the test.
        for (int i = 0; i < 50 && dispatcher->run_until_parked(); ++i) {
        }
        draw();
    }
    template <class F>
    void act(F&& f) {
        // What `f` returns is dropped; use with() when the result matters.
        with(std::forward<F>(f));
        settle();
    }
    std::vector<std::string> names(size_t pane = 0) {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes.at(pane).tabs) out.push_back(t.name);
        return out;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    // The tab must hold a sheet, as the result of sheet() is dereferenced unchecked. A wrong pane
    // or index throws from at().
    SheetHandle sheet_at(size_t pane, size_t index) { return *state().workspace.panes.at(pane).tabs.at(index).sheet(); }
    void type_into(size_t pane, size_t index, uint64_t row, uint64_t col, std::string text) {
        sheet_at(pane, index).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text)));
            scx.notify();
        });
        settle();
    }
    std::string text_at(size_t pane, size_t index, uint64_t row, uint64_t col) {
        return sheet_at(pane, index).read().stored_value_text(row, col);
    }
    void answer_prompt(size_t index) {
        // A failure here returns from this helper only, and the test that called it runs on.
        ASSERT_NE(main->window->active_prompt(), nullptr);
        main->window->answer_prompt(index);
        settle();
    }
    std::filesystem::path file(const std::string& name) const { return folder.path / name; }

    TestFolder home{"vx-project-home-"};
    TestFolder folder{"vx-project-files-"};
    std::optional<std::string> old_home;
    QueueDesktop desktop;
};

// A project of plain sheets named `names` with one text in A1 each
// (the sheet's name).
inline projectdef::Project sheets_project(const std::vector<std::string>& names, std::vector<bool> hidden = {}) {
    projectdef::Project p = projectdef::Project::single_sheet("fixture.vantor");
    p.name = "Fixture";
    // Both lists are emptied so that the project holds the given names alone; the loop then fills
    // them in step.
    p.sheets.clear();
    p.tabs.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        projectdef::ProjectSheet s;
        s.column_names = {"A", "B"};
        // B1 holds the position counted from 1: names X and Y give the rows X, 1 and Y, 2.
        s.rows = {{names[i], std::to_string(i + 1)}};
        p.sheets.push_back(std::move(s));
        projectdef::TabMeta meta;
        meta.name = names[i];
        meta.sheet_index = i;
        // `hidden` may be shorter than `names`, and sheets past its end are visible: with three
        // names, {false, true} hides the second alone.
        meta.hidden = i < hidden.size() && hidden[i];
        p.tabs.push_back(meta);
    }
    return p;
}

inline void save_fixture(const projectdef::Project& p, const std::filesystem::path& path,
                         std::optional<std::string> password = std::nullopt) {
    auto saved = projectdef::project_save(p, path, password, std::nullopt);
    // Ends this function only; a caller that must not go on without the file has to check for the
    // failure itself.
    ASSERT_TRUE(saved) << saved.message();
}

}  // namespace vantorix::testing
