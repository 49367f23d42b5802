#include "collab-server/token_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <set>

#include "collab-server/tests/server_files.h"
#include "platform/core/text_file.h"

namespace collab {
namespace {

using testing::Home;
namespace fs = std::filesystem;

fs::path write_tokens(const fs::path& path, std::string_view text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path;
}

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

constexpr std::string_view kOne = R"({"tok": {"user_id": "u1", "display_name": "Ann", "role": "editor"}})";

TEST(TokenStore, OnlyOwnerModesAreRead) {
    Home home;
    struct Case {
        mode_t mode;
        const char* refusal;  // null: accepted
    } cases[] = {
        {0600, nullptr},
        {0400, nullptr},
        {0640, "640"},
        {0604, "604"},
        {0644, "644"},
    };
    for (const Case& c : cases) {
        const fs::path p = write_tokens(home.path / "tokens.json", kOne, c.mode);
        auto r = parse_identities(p);
        if (!c.refusal) {
            ASSERT_TRUE(r.ok()) << c.mode << ": " << r.message();
            EXPECT_EQ(r->size(), 1u);
        } else {
            ASSERT_FALSE(r.ok()) << c.mode;
            EXPECT_EQ(r.message(), "tokens file " + p.string() + " is group/world-accessible (mode " + c.refusal +
                                       "); run `chmod 600`");
        }
        ::chmod(p.c_str(), 0600);
    }
}

TEST(TokenStore, ReadsIdentitiesAndRefusesBadShapes) {
    Home home;
    struct Case {
        std::string_view text;
        const char* error_part;  // null: accepted
    } cases[] = {
        {"{}", nullptr},
        {R"({"t": {"user_id": "u", "display_name": "D", "role": {"host": null}}})", nullptr},
        {R"({"t": {"user_id": "u", "display_name": "D", "role": "viewer", "colour": "red"}})", nullptr},
        {R"({"t": ["u", "D", "editor"]})", nullptr},
        {R"({"t": {"user_id": "u", "display_name": "D", "role": "Host"}})", "unknown variant `Host`, expected"},
        {R"({"t": {"user_id": "u", "display_name": "D", "role": "admin"}})", "unknown variant `admin`, expected"},
        {R"({"t": {"user_id": "u", "role": "viewer"}})", "missing field `display_name` at line 1 column"},
        {R"({"t": ["u", "D"]})", "invalid length 2, expected struct Identity with 3 elements at line 1"},
        {R"({"t": {"user_id": "u", "user_id": "v", "display_name": "D", "role": "viewer"}})",
         "duplicate field `user_id`"},
        {std::string_view(R"({"t": {"user_id": "u", "display_name": "D", "role": "viewer"}} x)"),
         "trailing characters at line 1 column"},
        {"[]", "expected a map at line 1 column"},
        {"{\n  \"t\": 3\n}", "expected struct Identity at line 2 column"},
    };
    for (const Case& c : cases) {
        auto r = parse_identities(write_tokens(home.path / "tokens.json", c.text));
        if (!c.error_part) {
            EXPECT_TRUE(r.ok()) << c.text << ": " << r.message();
        } else {
            ASSERT_FALSE(r.ok()) << c.text;
            EXPECT_NE(r.message().find(c.error_part), std::string::npos) << c.text << " gave " << r.message();
        }
    }
}

TEST(TokenStore, ReadsRolesAndLaterDuplicateWins) {
    Home home;
    auto r = parse_identities(write_tokens(home.path / "tokens.json", R"({
  "a": {"user_id": "u1", "display_name": "First", "role": "viewer"},
  "b": ["u2", "Bea", {"host": null}],
  "a": {"user_id": "u3", "display_name": "Later", "role": "editor"}
})"));
    ASSERT_TRUE(r.ok()) << r.message();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ(r->at("a"), (Identity{"u3", "Later", Role::Editor}));
    EXPECT_EQ(r->at("b"), (Identity{"u2", "Bea", Role::Host}));
}

TEST(TokenStore, EmptyTableAuthenticatesNoOne) {
    Home home;
    auto r = parse_identities(write_tokens(home.path / "tokens.json", " {} \n"));
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(identity_for_token(*r, ""), nullptr);
    EXPECT_EQ(identity_for_token(*r, "anything"), nullptr);
}

TEST(TokenStore, UnreadableFilesNameThePath) {
    Home home;
    const fs::path missing = home.path / "nope.json";
    auto r = parse_identities(missing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), missing.string() + ": " + platform::os_error_text(ENOENT));

    const fs::path bad = write_tokens(home.path / "bad.json", "{\"t\xff\": 1}");
    r = parse_identities(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), bad.string() + ": stream did not contain valid UTF-8");
}

TEST(TokenStore, SavesOwnerOnlyIntoNewFolderAndReadsBack) {
    Home home;
    const fs::path p = home.path / "new" / "deeper" / "tokens.json";
    ASSERT_TRUE(save_tokens(p, {}).ok());
    EXPECT_EQ(mode_of(p), 0600u);
    EXPECT_EQ(*platform::read_text_file(p), "{}");

    IdentityMap table{{"tok\"1", {"u1", "Zoë \"z\"", Role::Host}}};
    ASSERT_TRUE(save_tokens(p, table).ok());
    EXPECT_EQ(*platform::read_text_file(p),
              "{\n  \"tok\\\"1\": {\n    \"user_id\": \"u1\",\n    \"display_name\": \"Zoë \\\"z\\\"\",\n"
              "    \"role\": \"host\"\n  }\n}");
    auto back = parse_identities(p);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, table);
}

TEST(TokenStore, SavingNarrowsAnOpenFile) {
    Home home;
    const fs::path p = write_tokens(home.path / "tokens.json", "old", 0644);
    ASSERT_TRUE(save_tokens(p, first_run_identities()).ok());
    EXPECT_EQ(mode_of(p), 0600u);
    EXPECT_TRUE(parse_identities(p).ok());
}

// A disk that fills while the store is rewritten (a start that adds its
// host to a hand-made store): the old tokens stay readable, nothing is
// left beside them, and the failure names the store.
TEST(TokenStore, ARewriteThatRunsOutOfSpaceKeepsTheOldStore) {
    Home home;
    const fs::path p = write_tokens(home.path / "tokens.json", kOne);
    IdentityMap grown = *parse_identities(p);
    for (int i = 0; i < 64; ++i) grown.emplace(new_bearer_token(), Identity{"host", "", Role::Host});

    // Files may grow to 256 bytes: the old store fits, the new one does not.
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 256;
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = save_tokens(p, grown);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), p.string() + ": " + platform::os_error_text(EFBIG));
    EXPECT_EQ(*platform::read_text_file(p), kOne);
    EXPECT_EQ(mode_of(p), 0600u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"tokens.json"});

    // With room again the same rewrite goes through whole.
    ASSERT_TRUE(save_tokens(p, grown).ok());
    auto back = parse_identities(p);
    ASSERT_TRUE(back.ok()) << back.message();
    EXPECT_EQ(*back, grown);
}

TEST(TokenStore, SaveFailureNamesThePath) {
    Home home;
    const fs::path p = home.path / "dir";
    fs::create_directories(p);
    auto r = save_tokens(p, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), p.string() + ": " + platform::os_error_text(EISDIR));
}

TEST(TokenStore, OnlyTheExactTokenMatches) {
    const std::string token = "0123456789abcdef0123456789ABCDEF";
    IdentityMap table{{token, {"u1", "Ann", Role::Editor}}, {"other", {"u2", "Bob", Role::Viewer}}};
    ASSERT_NE(identity_for_token(table, token), nullptr);
    EXPECT_EQ(identity_for_token(table, token)->user_id, "u1");
    EXPECT_EQ(identity_for_token(table, "other")->user_id, "u2");
    const std::string misses[] = {
        token.substr(0, token.size() - 1),
        token + "0",
        token + std::string(1, '\0'),
        "x" + token,
        "0123456789abcdef0123456789abcdef",
        "",
        "OTHER",
    };
    for (const std::string& m : misses) EXPECT_EQ(identity_for_token(table, m), nullptr) << m;
}

TEST(TokenStore, ListsByDisplayNameBytes) {
    IdentityMap table{{"t1", {"u1", "bob", Role::Viewer}},   {"t2", {"u2", "alice", Role::Editor}},
                      {"t3", {"u3", "Bob", Role::Host}},     {"t4", {"u4", "al", Role::Viewer}},
                      {"t5", {"u5", "", Role::Viewer}},      {"t6", {"u6", "\xc3\xa9", Role::Viewer}}};
    std::vector<std::string> names;
    for (const auto& [token, identity] : identities_by_display_name(table)) {
        EXPECT_EQ(table.at(token), identity);
        names.push_back(identity.display_name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "Bob", "al", "alice", "bob", "\xc3\xa9"}));
}

TEST(TokenStore, EqualNamesKeepTheTableOrder) {
    IdentityMap table;
    for (int i = 0; i < 20; ++i) table.emplace("t" + std::to_string(i), Identity{"u", "same", Role::Viewer});
    std::vector<std::string> table_order;
    for (const auto& entry : table) table_order.push_back(entry.first);
    std::vector<std::string> listed;
    for (const auto& entry : identities_by_display_name(table)) listed.push_back(entry.first);
    EXPECT_EQ(listed, table_order);
}

TEST(TokenStore, GeneratedTokensAndFirstRunTable) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string t = new_bearer_token();
        ASSERT_EQ(t.size(), 64u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        // Each half is a version-4 UUID without its hyphens.
        EXPECT_EQ(t[12], '4');
        EXPECT_EQ(t[44], '4');
        EXPECT_NE(std::string_view("89ab").find(t[16]), std::string_view::npos);
        EXPECT_NE(std::string_view("89ab").find(t[48]), std::string_view::npos);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 50u);

    const IdentityMap first = first_run_identities();
    ASSERT_EQ(first.size(), 1u);
    const auto& [token, identity] = *first.begin();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(identity.display_name, "admin");
    EXPECT_EQ(identity.role, Role::Editor);
    EXPECT_TRUE(platform::parse_uuid_text(identity.user_id).ok());
    EXPECT_EQ(identity.user_id.size(), 36u);
}

}  // namespace
}  // namespace collab
