// A process killed while it saves leaves the old or the new project: a
// child saves two versions in turn to one target and is killed at random
// moments; after each kill the target must open as one of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "projectdef/encrypt/ooxml.h"
#include "projectdef/open.h"
#include "projectdef/save.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

// About 5 MB of cell text: 500 rows of five 2,000-letter cells, far past
// any write buffer, so that kills land inside the writes.
Project version(unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> letter('a', 'z');
    ProjectSheet sheet;
    sheet.column_names = {"a", "b", "c", "d", "e"};
    for (int r = 0; r < 500; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < 5; ++c) {
            std::string cell(2000, 'x');
            for (char& ch : cell) ch = static_cast<char>(letter(gen));
            row.push_back(std::move(cell));
        }
        sheet.rows.push_back(std::move(row));
    }
    return testing::one_sheet_project(std::move(sheet));
}

std::string save_kill_test_slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SaveKill : public ::testing::TestWithParam<const char*> {};

TEST_P(SaveKill, TargetIsAlwaysTheOldOrTheNewVersion) {
    const std::string name = GetParam();
    const std::optional<std::string> password =
        name.ends_with(".xlsx") ? std::optional<std::string>("pw") : std::nullopt;
    const fs::path dir = fs::temp_directory_path() / ("vx-kill-" + std::to_string(::getpid()) + "-" +
                                                      name.substr(name.rfind('.') + 1));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / name;
    const Project a = version(1), b = version(2);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(project_save(a, target, password, std::nullopt));
    const auto one_save = std::chrono::steady_clock::now() - start;

    // The child saves without pause, so every moment falls inside some
    // save; up to three saves' time, so that kills land after the child's
    // first save (the new version) as well as before it.
    std::mt19937 gen(48);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(one_save).count() * 3);
    int olds = 0, news = 0;
    std::map<std::string, bool> verified;  // content -> is the old version
    for (int round = 0; round < 50; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) (void)project_save(i % 2 ? a : b, target, password, std::nullopt);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(gen)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        // A content already opened and matched is not opened again; for
        // the workbook the decrypted package is the content.
        std::string content = save_kill_test_slurp(target);
        if (password) {
            auto plain = ooxml_decrypt(content, *password);
            ASSERT_TRUE(plain) << "round " << round << ": " << plain.message();
            content = std::move(*plain);
        }
        auto known = verified.find(content);
        if (known == verified.end()) {
            auto opened = project_open(target.string(), password);
            ASSERT_TRUE(opened) << "round " << round << ": " << opened.message();
            const auto& rows = opened->sheets.at(0).rows;
            const bool is_a = rows == a.sheets[0].rows, is_b = rows == b.sheets[0].rows;
            ASSERT_TRUE(is_a || is_b) << "round " << round;
            known = verified.emplace(std::move(content), is_a).first;
        }
        (known->second ? olds : news)++;
    }
    // Leftover temporary files of killed saves are the only other entries.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string f = e.path().filename().string();
        const std::string temp = "." + std::string(name) + ".tmp";
        EXPECT_TRUE(f == name || (f.starts_with(temp) && f.size() == temp.size() + 6)) << f;
    }
    fs::remove_all(dir);
    // A quick CSV save completes between kills: the new version must be
    // met, not only the old one that was there before the child started.
    if (name.ends_with(".csv")) EXPECT_GT(news, 0) << "olds " << olds;
    RecordProperty("old_versions", olds);
    RecordProperty("new_versions", news);
}

INSTANTIATE_TEST_SUITE_P(Targets, SaveKill, ::testing::Values("p.vantor", "p.xlsx", "p.csv"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

}  // namespace
}  // namespace projectdef
