// The remembered sign-ins under a private HOME, their tokens sealed under
// the user's key in an in-memory secret store.
#include "projectdef/collab_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "projectdef/tests/log_lines.h"
#include "projectdef/tests/memory_secret_store.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<CollabHistoryEntry>;

class CollabHistory : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        home_ = fs::temp_directory_path() / ("vx-history-" + std::to_string(::getpid()) + "-" +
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
    fs::path file() const { return home_ / ".config" / "vantorix" / "collab_history.json"; }
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string bytes() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testing::MemoryKeyring keyring;
    fs::path home_;
    std::optional<std::string> saved_;
};

TEST_F(CollabHistory, FilesReadAsTheirShapeAllowsOrNotAtAll) {
    EXPECT_EQ(load_collab_history(keyring), Entries{}) << "no file";
    const struct {
        const char* text;
        Entries read;
    } cases[] = {
        {R"([{"name":"Ann","server":"s1","token":"t1","extra":[1,{}]}])", {{"Ann", "s1", "t1"}}},
        {R"([["Ann","s1","t1"],{"token":"t2","server":"s2","name":"Bo"}])", {{"Ann", "s1", "t1"}, {"Bo", "s2", "t2"}}},
        {R"([{"name":"Ann","server":"s1"}])", {}},
        {R"([{"name":"Ann","server":"s1","token":null}])", {}},
        {R"([{"name":"Ann","name":"Bo","server":"s1","token":"t1"}])", {}},
        {R"([["Ann","s1"]])", {}},
        {R"([["Ann","s1","t1"]] x)", {}},
        {"[]  \n", {}},
    };
    for (const auto& c : cases) {
        write(c.text);
        EXPECT_EQ(load_collab_history(keyring), c.read) << c.text;
    }
}

TEST_F(CollabHistory, SignInsAreSealedDeduplicatedAndCapped) {
    record_collab_login(keyring, {"Ann", "wss://a.example", "tok-A"});
    ASSERT_EQ(keyring.texts.count(std::string(kCollabHistoryAccount)), 1u);
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Ann", "wss://a.example", "tok-A"}}));
    struct stat st{};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = bytes();
    EXPECT_EQ(text.find("tok-A"), std::string::npos) << "the token never reaches the file in the clear";
    EXPECT_EQ(text.rfind("[\n  {\n    \"name\": \"Ann\",\n    \"server\": \"wss://a.example\",\n    \"token\": \"sealed:", 0), 0u)
        << text;
    EXPECT_TRUE(text.ends_with("\"\n  }\n]")) << text;

    // The same server and token under a new name: one entry, at the front.
    record_collab_login(keyring, {"Bo", "wss://b.example", "tok-B"});
    record_collab_login(keyring, {"Annie", "wss://a.example", "tok-A"});
    EXPECT_EQ(load_collab_history(keyring),
              (Entries{{"Annie", "wss://a.example", "tok-A"}, {"Bo", "wss://b.example", "tok-B"}}));
    // Another token of the same server is another entry.
    record_collab_login(keyring, {"Annie", "wss://a.example", "tok-A2"});
    EXPECT_EQ(load_collab_history(keyring).size(), 3u);

    // A ninth distinct sign-in drops the oldest.
    for (int i = 0; i < 6; ++i) record_collab_login(keyring, {"N", "s" + std::to_string(i), "t"});
    Entries all = load_collab_history(keyring);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all.front().server, "s5");
    EXPECT_EQ(all.back(), (CollabHistoryEntry{"Annie", "wss://a.example", "tok-A"}));
    ::chmod(file().c_str(), 0644);
    record_collab_login(keyring, {"N", "s9", "t"});
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(load_collab_history(keyring).size(), 8u);
    EXPECT_EQ(load_collab_history(keyring).back(), (CollabHistoryEntry{"Annie", "wss://a.example", "tok-A2"}));
}

TEST_F(CollabHistory, AnOlderPlainFileIsUsedAndSealedOnTheNextWrite) {
    write(R"([{"name":"Ann","server":"s1","token":"plain-1"}])");
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Ann", "s1", "plain-1"}}));
    record_collab_login(keyring, {"Bo", "s2", "plain-2"});
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Bo", "s2", "plain-2"}, {"Ann", "s1", "plain-1"}}));
    EXPECT_EQ(bytes().find("plain-"), std::string::npos);
}

TEST_F(CollabHistory, WithoutASecretStoreNothingIsRemembered) {
    write(R"([{"name":"Ann","server":"s1","token":"plain-1"}])");
    keyring.fail_entry = "no session bus";
    testing::LogLines logs;
    record_collab_login(keyring, {"Bo", "s2", "secret-2"});
    EXPECT_EQ(bytes().find("secret-2"), std::string::npos);
    EXPECT_EQ(read_collab_history_file(), (Entries{{"Ann", "s1", "plain-1"}})) << "the file is left as it was";
    const auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("failed to save collab history: no secret store"), std::string::npos) << lines[0];
    // Tokens sealed under a key the store no longer gives are left out.
    keyring.fail_entry.reset();
    record_collab_login(keyring, {"Bo", "s2", "secret-2"});
    keyring.texts.clear();
    EXPECT_EQ(load_collab_history(keyring), Entries{});
}

}  // namespace
}  // namespace projectdef
