// Reading the recent-projects list under a private HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "projectdef/recent.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

class RecentProjects : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        home_ = fs::temp_directory_path() / ("vx-recent-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
        fs::remove_all(home_);
    }
    fs::path file() const { return home_ / ".config" / "vantorix" / "recent_projects.json"; }
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    fs::path home_;
    std::optional<std::string> saved_;
};

using Paths = std::vector<std::string>;

TEST_F(RecentProjects, ReadsAnArrayOfStringsAndNothingElse) {
    const struct {
        const char* text;
        Paths paths;
    } cases[] = {
        {R"(["/a/b.vantor","/c d/e.xlsx"])", {"/a/b.vantor", "/c d/e.xlsx"}},
        {"[\"/a\"] \t\r\n", {"/a"}},                                // white space after the array
        {"[]", {}},
        {R"(["/1","/2","/3","/4","/5","/6","/7"])", {"/1", "/2", "/3", "/4", "/5", "/6", "/7"}},  // read in full
        {R"(["/a","/a"])", {"/a", "/a"}},
        {R"(["caf\u00e9\n"])", {"caf\u00e9\n"}},
        {"[1,2]", {}},
        {R"(["/a",null])", {}},                                      // one bad entry spoils the file
        {R"(["/a"] x)", {}},                                         // text after the array
        {R"(["/a"][])", {}},
        {R"({"paths":["/a"]})", {}},
        {R"("/a")", {}},
        {"", {}},
        {R"(["/a",])", {}},
        {"\xef\xbb\xbf[\"/a\"]", {}},                               // a byte-order mark is no white space
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(load_recent_projects(), c.paths) << c.text;
    }
}

TEST_F(RecentProjects, MissingOrUnreadableFilesGiveAnEmptyList) {
    EXPECT_TRUE(load_recent_projects().empty());
    fs::create_directories(file());  // a folder in the file's place
    EXPECT_TRUE(load_recent_projects().empty());
}

TEST_F(RecentProjects, WithoutHomeTheFolderIsRelative) {
    ::unsetenv("HOME");
    EXPECT_EQ(config_file_path("recent_projects.json"), fs::path(".config/vantorix/recent_projects.json"));
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(config_file_path("collab_history.json"), fs::path("/h/.config/vantorix/collab_history.json"));
}

}  // namespace
}  // namespace projectdef
