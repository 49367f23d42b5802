// Reading the recent-projects list under a private HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "projectdef/recent.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;

// Runs the reading, recording and saving of the recent-projects list against real files. The
// fixture points HOME at a folder of its own before each test body and puts the old value back
// afterwards, so the code under test finds its file through the environment. Tests either plant a
// file with write() and load it, or pass an in-memory list to record_recent_project and compare
// both that list and the file with what they expect. HOME belongs to the whole process, so these
// tests must not run in parallel threads.
class RecentProjects : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because the setenv below may invalidate getenv's pointer. saved_
        // stays empty when HOME was not set, which TearDown tells apart from an empty value.
        if (const char* old = std::getenv("HOME")) saved_ = old;
        // The process id and the test name keep test processes running at the same time out of
        // each other's folders.
        home_ = fs::temp_directory_path() / ("vx-recent-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed earlier run with the same process id may have left files here.
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
        fs::remove_all(home_);
    }
    // Spelled out from home_ rather than asked of config_file_path, so it stays put when a test
    // changes HOME.
    fs::path file() const { return home_ / ".config" / "vantorix" / "recent_projects.json"; }
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the caller loads it. Opening truncates what an earlier case wrote.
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
    // The path now exists but holds no readable bytes, unlike the missing file above.
    fs::create_directories(file());  // a folder in the file's place
    EXPECT_TRUE(load_recent_projects().empty());
}

TEST_F(RecentProjects, WithoutHomeTheFolderIsRelative) {
    ::unsetenv("HOME");
    EXPECT_EQ(config_file_path("recent_projects.json"), fs::path(".config/vantorix/recent_projects.json"));
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(config_file_path("collab_history.json"), fs::path("/h/.config/vantorix/collab_history.json"));
}

std::string slurp(const fs::path& p) {
    // A file that cannot be opened gives an empty string: the iterator over a failed stream equals
    // the end at once.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RecentProjects, RecordingPutsThePathFirstAndKeepsFive) {
    // Entries are compared as normalized paths but stored as given: "/home/u//a.vantor" equals the
    // recorded "/home/u/a.vantor", and the new spelling takes its place.
    const struct {
        Paths before;
        std::string path;
        Paths after;
    } cases[] = {
        {{}, "/a", {"/a"}},
        {{"/1", "/2", "/3", "/4", "/5"}, "/6", {"/6", "/1", "/2", "/3", "/4"}},  // the oldest drops
        {{"/1", "/2", "/3"}, "/2", {"/2", "/1", "/3"}},                            // moved, not doubled
        {{"/1", "/2"}, "/1", {"/1", "/2"}},
        {{"/home/u//a.vantor", "/b"}, "/home/u/a.vantor", {"/home/u/a.vantor", "/b"}},
        {{"/x/./y/", "/x/y"}, "/x/y", {"/x/y"}},                                   // every equal entry goes
        {{"./p", "p"}, "p", {"p", "./p"}},                                         // a leading "." counts
        {{"/a/b"}, "a/b", {"a/b", "/a/b"}},                                        // relative differs
        {{"/1", "/2", "/3", "/4", "/5", "/6", "/7"}, "/n", {"/n", "/1", "/2", "/3", "/4"}},
    };
    for (const auto& c : cases) {
        Paths list = c.before;
        record_recent_project(list, c.path);
        EXPECT_EQ(list, c.after) << c.path;
        // The file still holds the previous case's list, so this also shows that recording writes
        // the list it is given and merges nothing from disk: the second case expects no "/a".
        EXPECT_EQ(load_recent_projects(), c.after) << c.path;
    }
}

TEST_F(RecentProjects, HandWrittenListIsKeptUntilTheNextRecording) {
    write(R"(["/1","/2","/3","/4","/5","/6","/7"])");
    Paths list = load_recent_projects();
    // The limit of five applies on recording, not on loading: seven entries load, the new one
    // makes eight, and the last three are cut.
    EXPECT_EQ(list.size(), 7u);
    record_recent_project(list, "/new");
    EXPECT_EQ(slurp(file()), R"(["/new","/1","/2","/3","/4"])");
}

TEST_F(RecentProjects, FileIsCompactEscapedAndLeavesOutPathsThatAreNotUtf8) {
    Paths list;
    record_recent_project(list, "/ok/b.vantor");
    // The byte 0xff never occurs in UTF-8. The hex escape ends at the dot, which is no hex digit.
    record_recent_project(list, std::string("/bad/\xff.vantor"));
    record_recent_project(list, "/q\"uote\\d\n/caf\u00e9");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], std::string("/bad/\xff.vantor"));  // kept in memory
    // Quote, backslash and newline are escaped, while the accented letter stays as raw UTF-8
    // bytes. Three entries in memory give two in the file.
    EXPECT_EQ(slurp(file()), "[\"/q\\\"uote\\\\d\\n/caf\u00e9\",\"/ok/b.vantor\"]");
    EXPECT_EQ(load_recent_projects(), (Paths{"/q\"uote\\d\n/caf\u00e9", "/ok/b.vantor"}));
}

TEST(RecentEntries, LabelledWithTheFileNameOrUnknown) {
    // A trailing slash is ignored for the label. "/" and ".." name no file and the 0xff name is
    // not UTF-8, so these three become "Unknown", yet each entry keeps its path unchanged.
    const std::vector<std::string> list = {"/home/u/a.vantor", "/home/u/book.xlsx/", "relative.vantor",
                                           std::string("/bad/\xff.vantor"), "/", "/home/u/.."};
    const std::vector<RecentEntry> entries = recent_entries(list);
    // Must stop the test on a mismatch, since the loop indexes entries by the list's size.
    ASSERT_EQ(entries.size(), list.size());
    const std::vector<std::string> labels = {"a.vantor", "book.xlsx", "relative.vantor", "Unknown", "Unknown", "Unknown"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(entries[i].label, labels[i]) << list[i];
        EXPECT_EQ(entries[i].path, list[i]);
    }
}

TEST_F(RecentProjects, WritesAtomicallyAndLogsAFailure) {
    Paths list;
    record_recent_project(list, "/first");
    // Only the file is left in the folder: no temporary file stays behind.
    std::vector<fs::path> entries(fs::directory_iterator(file().parent_path()), {});
    EXPECT_EQ(entries, std::vector<fs::path>{file()});

    // A home under a plain file: the folder cannot be made, the write fails,
    // one warning, the list keeps the change.
    std::ofstream(home_ / "plain-file") << "a file, not a folder";
    ::setenv("HOME", (home_ / "plain-file" / "home").c_str(), 1);
    std::mutex mutex;
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view line) {
        std::lock_guard lock(mutex);
        // Copied, since the view need not outlive the call.
        lines.emplace_back(line);
    });
    record_recent_project(list, "/second");
    // The sink refers to local variables, so it is removed before the ASSERT below can leave the
    // function.
    platform::log::set_sink({});
    EXPECT_EQ(list, (Paths{"/second", "/first"}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARN  projectdef::recent] failed to save recent projects: "), std::string::npos)
        << lines[0];
    // Saving directly reports the failure to its caller, where recording only logs it.
    EXPECT_FALSE(save_recent_projects(list));
    ::setenv("HOME", home_.c_str(), 1);
    EXPECT_EQ(slurp(file()), R"(["/first"])");  // the old file is untouched
}

// A file that does not read (cut short, hand-edited, another program's)
// gives an empty list; the next recording replaces it, but only after its
// bytes are kept beside it, the user's alone, and a kept file is never
// written over.
TEST_F(RecentProjects, ADamagedFileIsKeptAsideBeforeTheNextRecordingReplacesIt) {
    // Three kinds of damage: JSON cut off inside a string, valid JSON with the wrong element type,
    // and a well-formed array holding a byte that is not UTF-8.
    const std::string damaged[] = {
        R"(["/home/u/a.vantor","/home/u/b.van)",
        "[1,2]",
        "[\"/home/u/\xff.vantor\"]",
    };
    // += appends to the file name without a separator, where / would start a new path component.
    const fs::path kept[] = {fs::path(file()) += ".bak", fs::path(file()) += ".bak.1", fs::path(file()) += ".bak.2"};
    for (std::size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(i);
        write(damaged[i]);
        Paths list = load_recent_projects();
        EXPECT_TRUE(list.empty());
        record_recent_project(list, "/new" + std::to_string(i));
        EXPECT_EQ(slurp(file()), "[\"/new" + std::to_string(i) + "\"]");
        // Earlier copies are checked again each round, so round 2 would notice if .bak or .bak.1
        // had been overwritten.
        for (std::size_t k = 0; k <= i; ++k) EXPECT_EQ(slurp(kept[k]), damaged[k]) << k;
        struct stat st {};
        ASSERT_EQ(::stat(kept[i].c_str(), &st), 0);
        // The mask drops the file-type bits. write() creates the damaged file with the umask's
        // mode, so 0600 has to be set for the copy.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A file that reads is replaced with nothing kept.
    Paths list = load_recent_projects();
    record_recent_project(list, "/newer");
    EXPECT_EQ(load_recent_projects(), (Paths{"/newer", "/new2"}));
    std::vector<fs::path> entries(fs::directory_iterator(file().parent_path()), {});
    // The list and its three kept copies: the last recording added neither a fourth copy nor a
    // leftover temporary file.
    EXPECT_EQ(entries.size(), 4u);
}

}  // namespace
}  // namespace projectdef
