// The remembered sign-ins under a private HOME, their tokens filed in an
// in-memory secret store under each login's server and name.
#include "projectdef/collab_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "projectdef/metadata/text_forms.h"
#include "projectdef/tests/log_lines.h"
#include "projectdef/tests/memory_secret_store.h"

namespace projectdef {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<CollabHistoryEntry>;

// Gives each test its own home directory, so the history file is made there and the user's real
// one is not touched. googletest builds a new fixture object per test, so the keyring starts empty
// as well.
class CollabHistory : public ::testing::Test {
protected:
    // The old HOME is read before it is replaced. Process id and test name in the directory name
    // keep tests that run side by side apart, and the removal clears what an aborted run may have
    // left under the same name.
    void SetUp() override {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        home_ = fs::temp_directory_path() / ("vx-history-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
    }
    // An unset HOME is restored as unset, which is not the same as setting it to an empty string.
    // The directory goes last, once nothing points to it.
    void TearDown() override {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
        fs::remove_all(home_);
    }
    fs::path file() const { return home_ / ".config" / "vantorix" / "collab_history.json"; }
    // The parent directories do not exist in a fresh home, and opening the stream would not create
    // them.
    void write(const std::string& text) const {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Returns the raw file, so tests can look for token text that parsing would hide. A missing
    // file reads as an empty string.
    std::string bytes() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testing::MemoryKeyring keyring;
    fs::path home_;
    // Empty when HOME was not set before the test.
    std::optional<std::string> saved_;
};

TEST_F(CollabHistory, FilesReadAsTheirShapeAllowsOrNotAtAll) {
    EXPECT_EQ(load_collab_history(keyring), Entries{}) << "no file";
    // An object entry may order its fields freely and carry extra ones; an array entry goes by
    // position: name, server, token. A missing or null token, a repeated field, a short array or
    // text after the list makes the load return no logins, without an error.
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

TEST_F(CollabHistory, SignInsKeepTheirTokensInTheStoreDeduplicatedAndCapped) {
    record_collab_login(keyring, {"Ann", "https://a.example:9", "tok-A"});
    // The account is formed from server and name, and its text is a JSON array, since one login
    // can have several tokens.
    EXPECT_EQ(keyring.texts.at(testing::MemoryKeyring::collab_account("https://a.example:9", "Ann")), R"(["tok-A"])");
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Ann", "https://a.example:9", "tok-A"}}));
    struct stat st{};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    // Readable and writable by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file keeps an empty token field, so an entry still has all three fields that the reader
    // asks for.
    EXPECT_EQ(bytes(), "[\n  {\n    \"name\": \"Ann\",\n    \"server\": \"https://a.example:9\",\n    \"token\": \"\"\n  }\n]");
    // Reading the file without the store shows what it holds by itself.
    EXPECT_EQ(read_collab_history_file(), (Entries{{"Ann", "https://a.example:9", ""}}));

    // Three joins with one server and token leave one entry.
    record_collab_login(keyring, {"Ann", "https://a.example:9", "tok-A"});
    record_collab_login(keyring, {"Ann", "https://a.example:9", "tok-A"});
    EXPECT_EQ(load_collab_history(keyring).size(), 1u);
    // Two tokens under one name and server are two entries, both recalled.
    record_collab_login(keyring, {"Ann", "https://a.example:9", "tok-A9"});
    // The newest entry comes first. In the file both entries look alike, so the two tokens have to
    // come from the array in the store.
    EXPECT_EQ(load_collab_history(keyring),
              (Entries{{"Ann", "https://a.example:9", "tok-A9"}, {"Ann", "https://a.example:9", "tok-A"}}));

    // File and store are cleared together; otherwise tokens from the first half would still be
    // filed for later logins.
    fs::remove(file());
    keyring.texts.clear();
    record_collab_login(keyring, {"Ann", "wss://a.example", "tok-A"});

    // The same server and token under a new name: one entry, at the front.
    record_collab_login(keyring, {"Bo", "wss://b.example", "tok-B"});
    // Server and token decide whether two logins are the same, and the name does not: "Annie"
    // replaces "Ann" and moves ahead of "Bo".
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
    // The file was just opened up to 0644, so this shows that saving narrows the rights of an
    // existing file too. The new login also pushes out tok-A, which makes tok-A2 the last entry.
    record_collab_login(keyring, {"N", "s9", "t"});
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(load_collab_history(keyring).size(), 8u);
    EXPECT_EQ(load_collab_history(keyring).back(), (CollabHistoryEntry{"Annie", "wss://a.example", "tok-A2"}));
}

TEST_F(CollabHistory, AnOlderPlainFileIsUsedAndItsTokensMoveToTheStore) {
    // The token stands in the file as plain text, and loading hands it out as it is.
    write(R"([{"name":"Ann","server":"s1","token":"plain-1"}])");
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Ann", "s1", "plain-1"}}));
    // Recording one login writes the whole list anew, so Ann's token moves to the store together
    // with Bo's.
    record_collab_login(keyring, {"Bo", "s2", "plain-2"});
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Bo", "s2", "plain-2"}, {"Ann", "s1", "plain-1"}}));
    // Both tokens begin with this text, so one search covers both.
    EXPECT_EQ(bytes().find("plain-"), std::string::npos);
}

TEST_F(CollabHistory, TokensSealedByEarlierVersionsAreStillOpened) {
    CredentialKey key = new_credential_key();
    // Sets up the earlier layout: one key for the whole history, filed as base64 under a fixed
    // account, and each token sealed with that key inside the file.
    keyring.texts[std::string(kCollabHistoryAccount)] =
        base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    auto blob = seal_credentials_blob("old-secret", key);
    ASSERT_TRUE(blob);
    // The "sealed:" prefix is what marks the token as a sealed blob in base64 and not as plain
    // text.
    write(R"([{"name":"Ann","server":"s1","token":"sealed:)" + base64_encode(*blob) + R"("}])");
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Ann", "s1", "old-secret"}}));
    record_collab_login(keyring, {"Bo", "s2", "t2"});
    // The save replaced the sealed form as well, and the next load finds the old token in the
    // store.
    EXPECT_EQ(bytes().find("sealed:"), std::string::npos);
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Bo", "s2", "t2"}, {"Ann", "s1", "old-secret"}}));
}

TEST_F(CollabHistory, ALoginThatFallsOutLeavesNoTokenInTheStore) {
    record_collab_login(keyring, {"Old", "s0", "t-old"});
    // Eight later logins fill the history to its limit, so the first one falls out.
    for (int i = 1; i <= 8; ++i) record_collab_login(keyring, {"N", "s" + std::to_string(i), "t"});
    // The account stays behind with an empty array; what matters is that the token is gone from
    // it.
    EXPECT_EQ(keyring.texts.at(testing::MemoryKeyring::collab_account("s0", "Old")), "[]");
}

TEST_F(CollabHistory, WithoutASecretStoreLoginsAreKeptWithoutTheirTokens) {
    write(R"([{"name":"Ann","server":"s1","token":"plain-1"}])");
    // From here on every access to the store fails with this text.
    keyring.fail_entry = "no session bus";
    {
        // Each part captures its own log, so the single warning of the save is not counted with
        // that of the load.
        testing::LogLines logs;
        record_collab_login(keyring, {"Bo", "s2", "secret-2"});
        // A token the store cannot take is given up; it is not written to the file instead.
        EXPECT_EQ(bytes().find("secret-2"), std::string::npos);
        // This holds for Ann's older plain token too: the rewrite removes it from the file
        // although the store did not accept it.
        EXPECT_EQ(bytes().find("plain-1"), std::string::npos);
        EXPECT_EQ(read_collab_history_file(), (Entries{{"Bo", "s2", ""}, {"Ann", "s1", ""}}));
        const auto lines = logs.lines();
        // Two tokens were lost, but the save warns once.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("saved logins are kept without them"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("no session bus"), std::string::npos) << lines[0];
    }
    {
        testing::LogLines logs;
        EXPECT_EQ(load_collab_history(keyring), (Entries{{"Bo", "s2", ""}, {"Ann", "s1", ""}}));
        const auto lines = logs.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("come back without their tokens"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find("secret-2"), std::string::npos);
    }
    // With the store back, the next login's token is kept; the lost ones stay lost.
    keyring.fail_entry.reset();
    record_collab_login(keyring, {"Bo", "s2", "secret-3"});
    // The entry with the empty token stays beside the new one, because an empty token and
    // "secret-3" count as different tokens of the same server.
    EXPECT_EQ(load_collab_history(keyring),
              (Entries{{"Bo", "s2", "secret-3"}, {"Bo", "s2", ""}, {"Ann", "s1", ""}}));
}

// A history file that does not read gives no logins, and the next sign-in
// writes the file anew; the damaged bytes are kept beside it first, so that
// the servers it named can be found again.
TEST_F(CollabHistory, ADamagedFileIsKeptAsideBeforeASignInReplacesIt) {
    // Cut off in the middle of a field name, as a partly written file would be.
    const std::string damaged = "[\n  {\n    \"name\": \"Ann\",\n    \"server\": \"https://a.example:9\",\n    \"tok";
    write(damaged);
    EXPECT_EQ(load_collab_history(keyring), Entries{});
    record_collab_login(keyring, {"Bo", "https://b.example", "tok-B"});
    EXPECT_EQ(load_collab_history(keyring), (Entries{{"Bo", "https://b.example", "tok-B"}}));
    // The copy keeps the full file name and adds the suffix, which gives collab_history.json.bak.
    const fs::path kept = fs::path(file()) += ".bak";
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // The copy is as private as the history itself, since older files can hold tokens in plain
    // text.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file now reads: a further sign-in keeps nothing more.
    record_collab_login(keyring, {"Cy", "https://c.example", "tok-C"});
    std::vector<fs::path> entries(fs::directory_iterator(file().parent_path()), {});
    // The history and its one copy: no second copy was made, and no temporary file remains in the
    // directory.
    EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace projectdef
