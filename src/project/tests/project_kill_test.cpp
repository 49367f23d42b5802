// A window auto-saving a 20 MB project, killed with SIGKILL at random
// moments: the project file always opens, as the version before a save or
// the one after it. The window runs in a child process: this test program
// started again for ProjectKill.AutoSavingChild alone, which only runs when
// VX_KILL_CHILD names the project.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "datatable/editing/commit.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "src/tests/app_fixture.h"

extern char** environ;

namespace vantorix::testing {
namespace {

constexpr size_t kRows = 20000;
constexpr size_t kCols = 5;
constexpr size_t kCellBytes = 270;

projectdef::Project big_project() {
    projectdef::Project p = projectdef::Project::single_sheet("big.vantor");
    p.name = "Big";
    projectdef::ProjectSheet& s = p.sheets.at(0);
    s.column_names = {"A", "B", "C", "D", "E"};
    std::mt19937_64 gen(20);
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    s.rows.assign(kRows, std::vector<std::string>(kCols));
    for (auto& row : s.rows)
        for (auto& cell : row) {
            cell.resize(kCellBytes);
            for (char& c : cell) c = kAlphabet[gen() % 62];
        }
    s.rows[0][0] = "original";
    return p;
}

// The child: opens the project, then edits A1 and lets auto-save write it,
// over and over, until it is killed.
TEST(ProjectKill, AutoSavingChild) {
    const char* path = std::getenv("VX_KILL_CHILD");
    if (!path) GTEST_SKIP() << "runs only as the child of ProjectKill.FileAlwaysOpens";
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    AppHandle window = new_app_state(app);
    window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_project_at_path(path, std::nullopt, cx);
    });
    while (dispatcher->run_until_parked()) {
    }
    ASSERT_EQ(window.read().project.project_path, std::string(path));
    for (uint64_t version = 1;; ++version) {
        SheetHandle sheet = *window.read().workspace.panes[0].tabs[0].sheet();
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            (void)datatable::enter_cell_text(t, 0, 0, "v" + std::to_string(version));
            scx.notify();
        });
        dispatcher->advance_clock(std::chrono::seconds(36));
        while (dispatcher->run_until_parked()) {
        }
    }
}

TEST(ProjectKill, FileAlwaysOpens) {
    TestFolder folder("vx-project-kill-");
    const std::filesystem::path path = folder.path / "big.vantor";
    ASSERT_TRUE(projectdef::project_save(big_project(), path, std::nullopt, std::nullopt));
    const auto size = std::filesystem::file_size(path);
    EXPECT_GE(size, 19u << 20) << "a project of about 20 MB";

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string env_path = "VX_KILL_CHILD=" + path.string();
    const std::string home = "HOME=" + folder.path.string();
    std::vector<std::string> env_text = {env_path, home, "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("VX_KILL_CHILD=", 0) != 0 &&
            entry.rfind("GTEST_", 0) != 0)
            env_text.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=ProjectKill.AutoSavingChild";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};

    std::mt19937 gen(std::random_device{}());
    std::uniform_int_distribution<int> moment_ms(300, 3500);
    int versions_seen = 0;
    for (int round = 0; round < 20; ++round) {
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(gen)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        auto opened = projectdef::project_open(path.string(), std::nullopt);
        ASSERT_TRUE(opened) << "round " << round << ": " << opened.message();
        ASSERT_EQ(opened->sheets.size(), 1u);
        const auto& rows = opened->sheets[0].rows;
        ASSERT_GE(rows.size(), kRows) << "round " << round;
        const std::string& a1 = rows[0][0];
        EXPECT_TRUE(a1 == "original" || (a1.size() > 1 && a1[0] == 'v')) << "round " << round << ": " << a1;
        if (a1 != "original") ++versions_seen;
    }
    std::cout << "versions seen after a kill: " << versions_seen << " of 20 (file " << size / (1 << 20) << " MB)\n";
}

}  // namespace
}  // namespace vantorix::testing
