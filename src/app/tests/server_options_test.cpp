// Each `--server` option changes exactly its own field of the server's
// configuration, and `ServerConfig::for_home` holds the defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/core/log.h"
#include "src/app/headless_server.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// The names of the fields in which two configurations differ.
std::set<std::string> differences(const ServerConfig& a, const ServerConfig& b) {
    // A field added to ServerConfig takes part in the comparison only once it has a line here. The
    // names are plain labels that the expected sets below must spell the same way.
    std::set<std::string> d;
    if (a.home != b.home) d.insert("home");
    if (a.token_file != b.token_file) d.insert("token_file");
    if (a.ws_addr != b.ws_addr) d.insert("ws_addr");
    if (a.http_addr != b.http_addr) d.insert("http_addr");
    if (a.tls_cert != b.tls_cert) d.insert("tls_cert");
    if (a.tls_key != b.tls_key) d.insert("tls_key");
    return d;
}

// Runs the arguments through the launch parser and run_headless_server, whose callback copies the
// configuration it is handed and returns Ok. The result is empty when the callback never ran, so
// callers test it before reading.
std::optional<ServerConfig> served_with(std::vector<std::string> args) {
    args.insert(args.begin(), "--server");
    auto options = parse_launch_options(args);
    EXPECT_TRUE(options.ok());
    std::optional<ServerConfig> served;
    // A sink that drops every line keeps log output away until the empty sink set below replaces
    // it.
    platform::log::set_sink([](std::string_view) {});
    std::FILE* err = std::tmpfile();
    const int status = run_headless_server(
        *options,
        [&](const ServerConfig& c, boost::asio::io_context&) {
            served = c;
            return platform::Ok();
        },
        err);
    std::fclose(err);
    platform::log::set_sink({});
    EXPECT_EQ(status, 0);
    return served;
}

TEST(ServerOptions, ForHomeDefaults) {
    const ServerConfig c = ServerConfig::for_home("/srv/collab");
    EXPECT_EQ(c.home, "/srv/collab");
    EXPECT_EQ(c.token_file, "/srv/collab/tokens.json");
    EXPECT_EQ(endpoint_text(c.ws_addr), "0.0.0.0:8787");
    EXPECT_EQ(endpoint_text(c.http_addr), "0.0.0.0:8788");
    EXPECT_FALSE(c.tls_cert);
    EXPECT_FALSE(c.tls_key);
}

TEST(ServerOptions, EachOptionChangesOnlyItsField) {
    // With no arguments the home is expected to be the current directory. The first case checks
    // this: any other home would put "home" in the differences.
    const ServerConfig defaults = ServerConfig::for_home(fs::current_path());
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> changed;
    } cases[] = {
        {{}, {}},
        {{"--server-bind", "127.0.0.1:9000"}, {"ws_addr"}},
        {{"--server-http", "127.0.0.1:9001"}, {"http_addr"}},
        {{"--server-token-file", "/etc/collab/tokens.json"}, {"token_file"}},
        {{"--server-tls-cert", "c.pem", "--server-tls-key", "k.pem"}, {"tls_cert", "tls_key"}},
    };
    for (const Case& c : cases) {
        const auto served = served_with(c.args);
        ASSERT_TRUE(served);
        // The empty case has no args[0] to print, hence the guard.
        EXPECT_EQ(differences(*served, defaults), c.changed) << (c.args.empty() ? "" : c.args[0]);
    }
    // The table shows which fields change, not what they change to. Here the values are read, with
    // both addresses given together.
    const auto bound = served_with({"--server-bind", "127.0.0.1:9000", "--server-http", "127.0.0.1:9001"});
    ASSERT_TRUE(bound);
    EXPECT_EQ(endpoint_text(bound->ws_addr), "127.0.0.1:9000");
    EXPECT_EQ(endpoint_text(bound->http_addr), "127.0.0.1:9001");
    EXPECT_EQ(served_with({"--server-token-file", "/etc/collab/tokens.json"})->token_file, "/etc/collab/tokens.json");

    // A new home moves the default token store with it.
    const auto moved = served_with({"--server-home", "/srv/other"});
    ASSERT_TRUE(moved);
    // Compared with the defaults of the new home, since the token file becomes
    // /srv/other/tokens.json. Against `defaults` both "home" and "token_file" would differ.
    EXPECT_EQ(differences(*moved, ServerConfig::for_home("/srv/other")), std::set<std::string>{});
}

}  // namespace
}  // namespace vantorix
