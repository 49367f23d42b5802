// The application server's token file: made once with mode 0600, read
// again on later starts, replaced when it is no token or others could read
// it.
#include "mcp/token.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Gives each test its own path under the system's temporary folder. The process id and the test
// name keep parallel runs apart, and TearDown removes the whole tree, also after a failed
// assertion.
class TokenFile : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("vx-token-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Neither `dir` nor `settings` exists at the start, so the first write has to make both
    // folders.
    fs::path file = dir / "settings" / "mcp_token";
    void TearDown() override { fs::remove_all(dir); }

    static unsigned mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0);
        return st.st_mode & 0777;
    }
    static std::string text_of(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(ServerToken, FreshTokensAre32RandomBytesInBase64url) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        auto t = mcp::new_server_token();
        ASSERT_TRUE(t) << t.message();
        EXPECT_EQ(t->size(), 43u);
        EXPECT_TRUE(mcp::well_formed_token(*t)) << *t;
        seen.insert(*t);
    }
    // The set drops duplicates, so 50 entries mean 50 different tokens.
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_FALSE(mcp::well_formed_token(""));
    // Right length but the padding letter, then the right alphabet but one letter short: each rule
    // is tested apart.
    EXPECT_FALSE(mcp::well_formed_token(std::string(43, '=')));
    EXPECT_FALSE(mcp::well_formed_token(std::string(42, 'a')));
}

TEST_F(TokenFile, MadeOnceWithMode0600AndKept) {
    auto first = mcp::load_or_create_token(file);
    ASSERT_TRUE(first) << first.message();
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(text_of(file), *first + "\n");
    auto again = mcp::load_or_create_token(file);
    ASSERT_TRUE(again);
    // An equal token shows that the second call read the file instead of making a new one.
    EXPECT_EQ(*again, *first);
    auto fresh = mcp::regenerate_token(file);
    ASSERT_TRUE(fresh);
    EXPECT_NE(*fresh, *first);
    EXPECT_EQ(*mcp::load_or_create_token(file), *fresh);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
}

TEST_F(TokenFile, ReplacedWhenNoTokenOrReadableByOthers) {
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file);
        out << "short\n";
    }
    ::chmod(file.c_str(), 0600);
    // Mode 0600 passes the permission check, so the content alone causes the replacement.
    auto replaced = mcp::load_or_create_token(file);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(mcp::well_formed_token(*replaced));

    // Others could have read it: the token may be known.
    ::chmod(file.c_str(), 0644);
    // This token is well formed, so only the mode can cause the change: 0644 & 077 is 044, not
    // zero.
    auto after_leak = mcp::load_or_create_token(file);
    ASSERT_TRUE(after_leak);
    EXPECT_NE(*after_leak, *replaced);
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(TokenFile, AFolderThatCannotBeMadeIsAnError) {
    fs::create_directories(dir);
    { std::ofstream(dir / "settings") << "a file where the folder should be"; }
    // A plain file holds the folder's name, so opening fails with ENOTDIR and making the folder
    // fails too; the error must come back, not a token.
    auto t = mcp::load_or_create_token(file);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.message().rfind("server token: ", 0), 0u) << t.message();
}

}  // namespace
