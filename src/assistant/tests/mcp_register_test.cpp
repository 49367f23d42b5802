// The program's entry in the assistants' configuration files, with HOME in
// a temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "src/assistant/app_acp.h"
#include "src/assistant/mcp_register.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;
using mcp_register::register_client;
using mcp_register::unregister_client;

// The wanted texts below spell this address out in full, so a new port here must be changed there
// too.
constexpr std::string_view kUrl = "http://127.0.0.1:31337/mcp";

// A file that cannot be opened reads as an empty string, so a comparison with "" does not tell a
// missing file from an empty one. Binary mode keeps the comparison exact to the byte.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces whatever the file held. The parent folders are made first, since a fresh HOME has none
// of them, and the unnamed stream closes at the end of its statement, so the bytes are on file
// before the code under test reads them.
void spit(const fs::path& p, std::string_view s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
}

// Points HOME at a new folder for each test and puts the old value back afterwards. The
// environment belongs to the whole process, so these tests cannot share it with others running in
// parallel threads.
class McpRegister : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer of our
        // own. The path is copied into home after that call, not before.
        std::string tmpl = (fs::temp_directory_path() / "mcp-register-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        // The optional keeps an unset HOME apart from an empty one, so that TearDown can restore
        // either state.
        if (const char* h = std::getenv("HOME")) saved_home = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ec;
        // A test may leave home without write permission, and remove_all cannot delete entries
        // from such a folder. The rights are added to the existing bits, and errors go into ec
        // instead of being thrown.
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ec);
        // The iterator yields a folder before it steps into it, so the folder has its rights back
        // by the time its entries are read. Links are passed over because fs::permissions follows
        // them and would change the target.
        for (const auto& e : fs::recursive_directory_iterator(home, ec))
            if (e.is_directory(ec) && !e.is_symlink(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home, ec);
    }
    // The result of config_path is dereferenced unchecked, so this may be used only while HOME is
    // set. The test that unsets HOME does not call it.
    fs::path path(McpClientKind k) const { return *mcp_register::config_path(k); }

    fs::path home;
    std::optional<std::string> saved_home;
};

// Each client goes through a full round: no file, then a file with the entry, then the entry taken
// out again. The files are left in place for the checks after the loop.
TEST_F(McpRegister, EachClientsNewFileHoldsOnlyItsEntry) {
    struct Case {
        McpClientKind kind;
        const char* file;
        std::string want;
    };
    // The two Claude clients get a command to launch, with the address as one of its arguments.
    // The JSON texts are indented by two spaces and end without a line break, while the Codex text
    // ends with one.
    const std::string npx = "{\n  \"mcpServers\": {\n    \"vantorix\": {\n      \"command\": \"npx\",\n      \"args\": [\n"
                            "        \"mcp-remote\",\n        \"http://127.0.0.1:31337/mcp\",\n        \"--allow-http\"\n"
                            "      ]\n    }\n  }\n}";
    const std::string url = "{\n  \"mcpServers\": {\n    \"vantorix\": {\n      \"url\": \"http://127.0.0.1:31337/mcp\"\n    }\n  }\n}";
    const Case cases[] = {
        {McpClientKind::ClaudeCode, ".claude.json", npx},
        {McpClientKind::ClaudeDesktop, ".config/Claude/claude_desktop_config.json", npx},
        {McpClientKind::Codex, ".codex/config.toml", "[mcp_servers.vantorix]\nurl = \"http://127.0.0.1:31337/mcp\"\n"},
        {McpClientKind::Gemini, ".gemini/settings.json", url},
        {McpClientKind::OpenCode, ".config/opencode/opencode.json",
         "{\n  \"mcp\": {\n    \"vantorix\": {\n      \"type\": \"remote\",\n      \"url\": \"http://127.0.0.1:31337/mcp\",\n"
         "      \"enabled\": true\n    }\n  }\n}"},
        {McpClientKind::Kiro, ".kiro/settings/mcp.json", url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Checked before registering, when the file does not exist yet: the path must not depend
        // on the file being there.
        EXPECT_EQ(path(c.kind), home / c.file);
        // The parent folders are missing too, for example .kiro/settings, so registering has to
        // make them.
        ASSERT_TRUE(register_client(c.kind, kUrl, ""));
        EXPECT_EQ(slurp(home / c.file), c.want);
        ASSERT_TRUE(unregister_client(c.kind));
    }
    // Unregistering takes out the entry but not the folders that registering made.
    EXPECT_TRUE(fs::is_directory(home / ".kiro" / "settings"));
    EXPECT_EQ(slurp(path(McpClientKind::Codex)), "") << "the only section went with the entry";
    EXPECT_EQ(slurp(path(McpClientKind::Kiro)), "{\n  \"mcpServers\": {}\n}") << "the servers key stays";
}

TEST_F(McpRegister, OtherMembersKeepTheirOrderAndARepeatWritesNothing) {
    const fs::path p = path(McpClientKind::Gemini);
    // The input is compact and the expected text is indented, so a change reformats the whole JSON
    // document, down to one array item per line. The order of the members is what must survive:
    // theme, mcpServers, z, with the new entry last among the servers.
    spit(p, R"({"theme":"dark","mcpServers":{"one":{"url":"a"},"two":{"url":"b"}},"z":[1,2]})");
    ASSERT_TRUE(register_client(McpClientKind::Gemini, kUrl, ""));
    const std::string once = slurp(p);
    EXPECT_EQ(once,
              "{\n  \"theme\": \"dark\",\n  \"mcpServers\": {\n    \"one\": {\n      \"url\": \"a\"\n    },\n"
              "    \"two\": {\n      \"url\": \"b\"\n    },\n    \"vantorix\": {\n      \"url\": \"http://127.0.0.1:31337/mcp\"\n"
              "    }\n  },\n  \"z\": [\n    1,\n    2\n  ]\n}");
    const auto stamp = fs::last_write_time(p);
    // Without the pause a second write could fall into the same clock tick as the first, and the
    // equal time stamps would then prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(register_client(McpClientKind::Gemini, kUrl, ""));
    EXPECT_EQ(fs::last_write_time(p), stamp) << "an equal entry is not written again";

    // A new port replaces the entry as a whole where it stands.
    spit(p, R"({"mcpServers":{"one":1,"vantorix":{"url":"old","extra":true},"two":2}})");
    ASSERT_TRUE(register_client(McpClientKind::Gemini, "http://127.0.0.1:4000/mcp", ""));
    // The old member "extra" is gone, so the entry is not merged field by field, and it still
    // stands between "one" and "two".
    EXPECT_EQ(slurp(p), "{\n  \"mcpServers\": {\n    \"one\": 1,\n    \"vantorix\": {\n      \"url\": \"http://127.0.0.1:4000/mcp\"\n"
                        "    },\n    \"two\": 2\n  }\n}");
}

// The order of the remaining members is not kept here. Of one, vantorix, two, three, the last one
// fills the gap, which gives one, three, two. A removal that shifts the members up would give one,
// two, three and fail this test.
TEST_F(McpRegister, UnregisteringMovesTheLastMemberIntoThePlace) {
    const fs::path p = path(McpClientKind::ClaudeCode);
    spit(p, R"({"mcpServers":{"one":1,"vantorix":{},"two":2,"three":3}})");
    ASSERT_TRUE(unregister_client(McpClientKind::ClaudeCode));
    EXPECT_EQ(slurp(p), "{\n  \"mcpServers\": {\n    \"one\": 1,\n    \"three\": 3,\n    \"two\": 2\n  }\n}");
    // No file means no entry to take out, which counts as success.
    EXPECT_TRUE(unregister_client(McpClientKind::OpenCode));
    EXPECT_FALSE(fs::exists(path(McpClientKind::OpenCode))) << "a disabled client's missing file is not made";
}

TEST_F(McpRegister, FilesOfAnotherShapeAreRefusedAndLeftAsTheyWere) {
    struct Case {
        McpClientKind kind;
        std::string text, error;
    };
    const fs::path claude = path(McpClientKind::ClaudeCode), codex = path(McpClientKind::Codex), oc = path(McpClientKind::OpenCode);
    // Errors that start with "parse " end after the path and colon, since the parser's own words
    // follow and are not fixed here. An inline table for mcp_servers is refused along with the
    // string and the array of tables: TOML does not let a later [mcp_servers.vantorix] section
    // extend an inline table.
    const Case cases[] = {
        {McpClientKind::ClaudeCode, "[1, 2]", claude.string() + ": top-level JSON is not an object"},
        {McpClientKind::ClaudeCode, R"({"mcpServers": []})", claude.string() + ": `mcpServers` is not a JSON object"},
        {McpClientKind::OpenCode, R"({"mcp": 3})", oc.string() + ": `mcp` is not a JSON object"},
        {McpClientKind::ClaudeCode, "{\"a\": 1,}", "parse " + claude.string() + ": "},
        {McpClientKind::Codex, "mcp_servers = { x = 1 }\n", codex.string() + ": `mcp_servers` is not a table"},
        {McpClientKind::Codex, "mcp_servers = \"x\"\n", codex.string() + ": `mcp_servers` is not a table"},
        {McpClientKind::Codex, "[[mcp_servers]]\nx = 1\n", codex.string() + ": `mcp_servers` is not a table"},
        {McpClientKind::Codex, "a = = 1\n", "parse " + codex.string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path p = path(c.kind);
        spit(p, c.text);
        auto done = register_client(c.kind, kUrl, "");
        ASSERT_FALSE(done);
        // Compares the start of the message only, as long as the expected text is, so that parser
        // details may follow.
        EXPECT_EQ(done.message().substr(0, c.error.size()), c.error);
        EXPECT_EQ(slurp(p), c.text);
        // A file that parses but has another shape holds no entry of ours, so unregistering
        // succeeds without touching it. In a file that does not parse nobody can tell whether the
        // entry is there, so unregistering fails.
        if (c.error.starts_with("parse ")) EXPECT_FALSE(unregister_client(c.kind));
        else EXPECT_TRUE(unregister_client(c.kind));
        EXPECT_EQ(slurp(p), c.text);
    }
    // A file of nothing but white space is taken as an empty document, not as a parse error.
    spit(claude, " \n\t ");
    ASSERT_TRUE(register_client(McpClientKind::ClaudeCode, kUrl, ""));
    EXPECT_TRUE(slurp(claude).starts_with("{\n  \"mcpServers\": {\n    \"vantorix\""));
}

TEST_F(McpRegister, ACodexFileKeepsEveryCommentAndItsLayout) {
    const fs::path p = path(McpClientKind::Codex);
    // The text holds what a simple line scanner would trip over: comments after values, an array
    // over several lines with a trailing comma, and a multi-line string with a line that looks
    // like a section header.
    const std::string before =
        "# my codex settings\nmodel = \"o3\"   # the model\n\n[mcp_servers.docs]\ncommand = \"npx\" # launcher\n"
        "args = [\n  \"-y\", # yes\n  \"docs\",\n]\n\n# profiles below\n[profiles.fast]\nmodel = '''\nquick\n[not a header]\n'''\n";
    spit(p, before);
    ASSERT_TRUE(register_client(McpClientKind::Codex, kUrl, ""));
    const std::string after = slurp(p);
    // The new section comes after the last server section but before "# profiles below", so that
    // comment stays with the section it introduces.
    EXPECT_EQ(after,
              "# my codex settings\nmodel = \"o3\"   # the model\n\n[mcp_servers.docs]\ncommand = \"npx\" # launcher\n"
              "args = [\n  \"-y\", # yes\n  \"docs\",\n]\n\n[mcp_servers.vantorix]\nurl = \"http://127.0.0.1:31337/mcp\"\n\n"
              "# profiles below\n[profiles.fast]\nmodel = '''\nquick\n[not a header]\n'''\n");
    ASSERT_TRUE(register_client(McpClientKind::Codex, "http://127.0.0.1:4000/mcp", ""));
    // With a new port the section keeps its place and the blank line after it.
    EXPECT_NE(slurp(p).find("[mcp_servers.vantorix]\nurl = \"http://127.0.0.1:4000/mcp\"\n\n# profiles below"), std::string::npos)
        << slurp(p);
    ASSERT_TRUE(unregister_client(McpClientKind::Codex));
    // One blank line more than before is expected. Registering added the header, the url line and
    // a blank line, and unregistering takes back the first two, so the blank line remains in front
    // of "# profiles".
    EXPECT_EQ(slurp(p), before.substr(0, before.find("# profiles")) + "\n" + before.substr(before.find("# profiles")))
        << "only the entry's own lines went";

    // An entry written inline inside [mcp_servers] is replaced in its place.
    spit(p, "[mcp_servers]\n  vantorix = { url = \"old\", x = 1 } # mine\nother = { url = \"o\" }\n");
    ASSERT_TRUE(register_client(McpClientKind::Codex, kUrl, ""));
    // The entry stays inline and keeps its indentation, but x and the comment "# mine" go with the
    // old value.
    EXPECT_EQ(slurp(p), "[mcp_servers]\n  vantorix = { url = \"http://127.0.0.1:31337/mcp\" }\nother = { url = \"o\" }\n");
    ASSERT_TRUE(unregister_client(McpClientKind::Codex));
    // The whole line goes, its indentation included, and the [mcp_servers] header stays for the
    // other server.
    EXPECT_EQ(slurp(p), "[mcp_servers]\nother = { url = \"o\" }\n");
}

TEST_F(McpRegister, ANewCodexEntryFollowsTheLastServerSection) {
    const fs::path p = path(McpClientKind::Codex);
    // [tools] follows the server section without a blank line, so the blank lines around the new
    // section must come from the writer.
    spit(p, "[mcp_servers]\ntimeout = 5\n\n[mcp_servers.other]\nurl = \"o\"\n[tools]\nx = 1\n");
    ASSERT_TRUE(register_client(McpClientKind::Codex, kUrl, ""));
    EXPECT_EQ(slurp(p),
              "[mcp_servers]\ntimeout = 5\n\n[mcp_servers.other]\nurl = \"o\"\n\n[mcp_servers.vantorix]\n"
              "url = \"http://127.0.0.1:31337/mcp\"\n\n[tools]\nx = 1\n");
    // A sub-table of an old entry goes with it when the entry is replaced.
    spit(p, "[mcp_servers.vantorix]\nurl = \"old\"\n[mcp_servers.vantorix.env]\nA = \"1\"\n# tail\n");
    ASSERT_TRUE(register_client(McpClientKind::Codex, kUrl, ""));
    // The env section under the old entry is gone. The comment after its last key belongs to no
    // key and stays.
    EXPECT_EQ(slurp(p), "[mcp_servers.vantorix]\nurl = \"http://127.0.0.1:31337/mcp\"\n# tail\n");
}

// Covers what replacing a file can lose besides its text: the permission bits, and the link that
// leads to it.
TEST_F(McpRegister, AReplacedFileKeepsItsModeAndItsLink) {
    const fs::path p = path(McpClientKind::Gemini);
    spit(p, "{}");
    ::chmod(p.c_str(), 0600);
    ASSERT_TRUE(register_client(McpClientKind::Gemini, kUrl, ""));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
    // and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    const fs::path real = home / "dotfiles" / "claude.json";
    spit(real, "{\"keep\": 1}");
    fs::create_symlink(real, path(McpClientKind::ClaudeCode));
    ASSERT_TRUE(register_client(McpClientKind::ClaudeCode, kUrl, ""));
    // Renaming a new file over the link itself would put a plain file in its place and leave the
    // target with the old text. So the link must still be a link, and the new entry must be found
    // in the target.
    EXPECT_TRUE(fs::is_symlink(path(McpClientKind::ClaudeCode)));
    EXPECT_NE(slurp(real).find("\"keep\": 1,\n  \"mcpServers\""), std::string::npos);
}

TEST_F(McpRegister, AFailedWriteLeavesTheOldFileWhole) {
    const fs::path p = path(McpClientKind::Kiro);
    {
        // A link into a folder that does not exist: nothing can be written
        // there, whoever runs the test.
        const fs::path g = path(McpClientKind::Gemini);
        // The folder of the link exists, so making folders succeeds and it is the write that
        // fails, as the start of the message shows. The message names the link, not its target.
        fs::create_directories(g.parent_path());
        fs::create_symlink(home / "missing" / "settings.json", g);
        auto done = register_client(McpClientKind::Gemini, kUrl, "");
        ASSERT_FALSE(done);
        EXPECT_TRUE(done.message().starts_with("write " + g.string() + ": ")) << done.message();
        EXPECT_TRUE(fs::is_symlink(g));
    }
    // Permission bits do not hold root back, so the registrations below would succeed. The link
    // case above has already run by then.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    spit(p, "{\"mcpServers\": {\"one\": 1}}");
    // The folder can be read and entered but takes no new names. The file itself is still
    // writable, so the failure shows that the new text is not simply written over the old one.
    fs::permissions(p.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    auto done = register_client(McpClientKind::Kiro, kUrl, "");
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.message().starts_with("write " + p.string() + ": ")) << done.message();
    EXPECT_EQ(slurp(p), "{\"mcpServers\": {\"one\": 1}}");
    // Now .config cannot be made under home either, so the failure comes one step earlier. The
    // message names the whole folder that was wanted, not the part that failed.
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    auto mk = register_client(McpClientKind::OpenCode, kUrl, "");
    ASSERT_FALSE(mk);
    EXPECT_TRUE(mk.message().starts_with("mkdir " + (home / ".config" / "opencode").string() + ": ")) << mk.message();
}

TEST_F(McpRegister, ATokenTravelsAsTheAuthorizationHeaderInAPrivateFile) {
    // mcp-remote's arguments are its command line, listed to every local
    // user: the token goes into its environment, and the argument names the
    // variable that mcp-remote puts into the header.
    for (const McpClientKind kind : {McpClientKind::ClaudeCode, McpClientKind::ClaudeDesktop}) {
        ASSERT_TRUE(register_client(kind, kUrl, "s3cret"));
        const std::string text = slurp(path(kind));
        auto doc = json::parse(text);
        ASSERT_TRUE(doc.ok()) << text;
        const json::Value* entry = doc->find("mcpServers")->find("vantorix");
        ASSERT_NE(entry, nullptr) << text;
        // The comparison covers the order of the members as well. The header argument holds only
        // the variable's name, and "Bearer " is part of the variable's value.
        EXPECT_EQ(json::to_string(*entry),
                  R"({"command":"npx","args":["mcp-remote","http://127.0.0.1:31337/mcp","--allow-http","--header",)"
                  R"("Authorization:${VANTORIX_MCP_AUTHORIZATION}"],"env":{"VANTORIX_MCP_AUTHORIZATION":"Bearer s3cret"}})")
            << mcp_client_name(kind);
        for (const json::Value& arg : entry->find("args")->as_array())
            EXPECT_EQ(arg.as_string().find("s3cret"), std::string::npos) << arg.as_string();
    }
    // An entry written with the token among the arguments is replaced.
    spit(path(McpClientKind::ClaudeCode),
         R"({"mcpServers":{"vantorix":{"command":"npx","args":["mcp-remote","http://127.0.0.1:31337/mcp",)"
         R"("--allow-http","--header","Authorization: Bearer s3cret"]}}})");
    // Address and token are the same as in the old entry, yet its arguments differ, so it does not
    // count as equal and is written anew.
    ASSERT_TRUE(register_client(McpClientKind::ClaudeCode, kUrl, "s3cret"));
    EXPECT_EQ(slurp(path(McpClientKind::ClaudeCode)).find("Authorization: Bearer"), std::string::npos);
    ASSERT_TRUE(register_client(McpClientKind::Codex, kUrl, "s3cret"));
    // Codex gets the token inside its own file, as an inline table of headers, so the mode of that
    // file matters.
    EXPECT_EQ(slurp(path(McpClientKind::Codex)),
              "[mcp_servers.vantorix]\nurl = \"http://127.0.0.1:31337/mcp\"\nhttp_headers = { Authorization = \"Bearer s3cret\" }\n");
    struct stat st {};
    ASSERT_EQ(::stat(path(McpClientKind::Codex).c_str(), &st), 0);
    // The mask 077 picks the bits of group and others, and none may be set on the newly made file.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(McpRegister, AFileOthersCanReadLosesTheirRightsWhenItTakesTheToken) {
    struct Case {
        McpClientKind kind;
        std::string text;
        mode_t before;
        std::string token;
        mode_t after;
        // The start of the expected new text, which shows that the user's own settings survived
        // the change of mode.
        std::string kept;
    } cases[] = {
        {McpClientKind::Gemini, "{\"theme\": \"dark\"}", 0644, "s3cret", 0600, "{\n  \"theme\": \"dark\",\n"},
        {McpClientKind::Codex, "model = \"o3\"\n", 0664, "s3cret", 0600, "model = \"o3\"\n"},
        {McpClientKind::Kiro, "{\"a\": 1}", 0604, "s3cret", 0600, "{\n  \"a\": 1,\n"},
        // Without a token the user's mode stays as it was.
        {McpClientKind::OpenCode, "{\"a\": 1}", 0644, "", 0644, "{\n  \"a\": 1,\n"},
    };
    // With a token the group and other bits are cleared and the owner's stay: 0644, 0664 and 0604
    // each become 0600. The row with an empty token keeps 0644.
    for (const Case& c : cases) {
        const fs::path p = path(c.kind);
        spit(p, c.text);
        // The mode of a new file depends on the umask, while chmod sets exactly the bits it is
        // given.
        ASSERT_EQ(::chmod(p.c_str(), c.before), 0);
        ASSERT_TRUE(register_client(c.kind, kUrl, c.token)) << mcp_client_name(c.kind);
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << mcp_client_name(c.kind);
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(slurp(p).rfind(c.kept, 0), 0u) << slurp(p);
    }
    // An entry already in place is not rewritten, and its file is made
    // private all the same.
    const fs::path gemini = path(McpClientKind::Gemini);
    // The file still holds the entry from the loop, with the same address and token. Tightening
    // the mode therefore cannot depend on there being something to write.
    ASSERT_EQ(::chmod(gemini.c_str(), 0644), 0);
    ASSERT_TRUE(register_client(McpClientKind::Gemini, kUrl, "s3cret"));
    struct stat st {};
    ASSERT_EQ(::stat(gemini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(McpRegister, WithoutATokenFileEveryEntryAndTheServerShareTheRunsToken) {
    // A folder where the token file should be: no file can keep a token.
    fs::create_directories(home / ".config" / "vantorix" / "mcp_token");
    std::vector<std::string> lines;
    // Set before the first call for the token, so that the notice about it is caught as well.
    platform::log::set_sink([&](std::string_view r) { lines.emplace_back(r); });
    const std::string first = assistant_token();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(assistant_token(), first) << "the server would refuse the token the entries carry";
    configs::Config c = configs::Config::defaults();
    c.ai.mcp_clients.gemini = true;
    c.ai.mcp_clients.kiro = true;
    // The token is not passed in: sync_all has to come by the same one that the calls above
    // returned.
    mcp_register::sync_all(c);
    EXPECT_NE(slurp(path(McpClientKind::Gemini)).find("\"Bearer " + first + "\""), std::string::npos);
    EXPECT_NE(slurp(path(McpClientKind::Kiro)).find("\"Bearer " + first + "\""), std::string::npos);
    platform::log::set_sink(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("using a token for this run only"), std::string::npos) << lines.front();
    // The log may say that a token is in use but must not contain it, and that holds for each
    // line, those of sync_all included.
    for (const std::string& line : lines) EXPECT_EQ(line.find(first), std::string::npos) << line;
}

TEST_F(McpRegister, WithoutHomeRegisteringFailsAndUnregisteringIsQuiet) {
    ::unsetenv("HOME");
    auto done = register_client(McpClientKind::Kiro, kUrl, "");
    ASSERT_FALSE(done);
    // There is no path to name without HOME, so the message names the client instead.
    EXPECT_EQ(done.message(), "could not resolve config path for Kiro");
    // Without a path there can be no entry to take out, so this is a success, as with a missing
    // file.
    EXPECT_TRUE(unregister_client(McpClientKind::Kiro));
}

TEST_F(McpRegister, SyncAllLogsAFailureAndGoesOn) {
    // Valid TOML of the wrong shape, so the failure comes from the shape check and not from the
    // parser.
    spit(path(McpClientKind::Codex), "mcp_servers = 1\n");
    configs::Config c = configs::Config::defaults();
    c.ai.mcp_clients.codex = true;
    c.ai.mcp_clients.kiro = true;
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view r) { lines.emplace_back(r); });
    mcp_register::sync_all(c);
    // The sink holds a reference to lines, so it is taken off before lines goes out of scope.
    platform::log::set_sink(nullptr);
    // Exactly one line: neither Kiro's success nor the clients left at their defaults may log
    // anything.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("WARN  Vantorix::mcp_register] [zorbel] mcp register Codex: " + path(McpClientKind::Codex).string() +
                            ": `mcp_servers` is not a table"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(slurp(path(McpClientKind::Kiro)).find("\"vantorix\""), std::string::npos) << "the pass went on";
}

}  // namespace
}  // namespace vantorix
