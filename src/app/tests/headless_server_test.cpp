// `--server` with a fake collaboration server: the checks in their order,
// the configuration the server is given, the INFO line and the exit status.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/core/log.h"
#include "src/app/headless_server.h"

namespace vantorix {
namespace {

// What one run leaves behind, filled in by run_server and read by the tests. served is set from
// inside the server callback, so an empty served means the run ended before any server was called.
struct ServerRun {
    int status = 0;
    std::string err;
    std::optional<ServerConfig> served;
    std::vector<std::string> log;
};

// Puts "--server" in front of args, parses them and runs run_headless_server with a callback that
// records its configuration and returns outcome. The parse result is dereferenced directly, so
// args must get through parse_launch_options. A malformed address does, and is refused later with
// a status.
ServerRun run_server(std::vector<std::string> args, platform::Result<void> outcome = platform::Ok()) {
    std::vector<std::string> all = {"--server"};
    all.insert(all.end(), args.begin(), args.end());
    const LaunchOptions options = *parse_launch_options(all);
    ServerRun r;
    platform::log::set_level(platform::log::Level::Info);
    platform::log::set_sink([&](std::string_view line) { r.log.emplace_back(line); });
    std::FILE* err = std::tmpfile();
    r.status = run_headless_server(
        options,
        [&](const ServerConfig& c, boost::asio::io_context& runtime) {
            r.served = c;
            // run() returns once the posted handler has finished, so ran can be a plain bool read
            // straight after it.
            bool ran = false;
            boost::asio::post(runtime, [&] { ran = true; });
            runtime.run();
            EXPECT_TRUE(ran) << "the runtime runs on the calling thread";
            return outcome;
        },
        err);
    // C requires a repositioning call between writing to a stream and reading from it, and the
    // text has to be read from its start.
    std::rewind(err);
    char buf[512];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, err)) > 0;) r.err.append(buf, n);
    std::fclose(err);
    // The sink holds a reference to the local r, so it has to go before r is returned.
    platform::log::set_sink(nullptr);
    platform::log::set_level(platform::log::Level::Warn);
    return r;
}

TEST(HeadlessServer, TheDefaultsServeTheCurrentFolder) {
    const ServerRun r = run_server({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.served);
    EXPECT_EQ(r.served->home, std::filesystem::current_path());
    EXPECT_EQ(r.served->token_file, std::filesystem::current_path() / "tokens.json");
    EXPECT_EQ(endpoint_text(r.served->ws_addr), "0.0.0.0:8787");
    EXPECT_EQ(endpoint_text(r.served->http_addr), "0.0.0.0:8788");
    EXPECT_FALSE(r.served->tls_cert);
    // An ASSERT, because log[0] is read next and an empty log would make that read invalid.
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_NE(r.log[0].find("INFO  Vantorix] starting collab server: ws=0.0.0.0:8787 http=0.0.0.0:8788 home=" +
                            std::filesystem::current_path().string()),
              std::string::npos)
        << r.log[0];
}

TEST(HeadlessServer, OptionsAndTheirChecks) {
    const ServerRun set = run_server({"--directory", "/srv/projects", "--server-bind", "127.0.0.1:9000", "--server-http", "[::1]:9001",
                         "--server-token-file", "/etc/tokens.json", "--server-tls-cert", "c.pem", "--server-tls-key", "k.pem"});
    EXPECT_EQ(set.status, 0);
    ASSERT_TRUE(set.served);
    // The token file below lies outside this folder, so it cannot come from joining the default
    // name to the home.
    EXPECT_EQ(set.served->home, "/srv/projects");
    EXPECT_EQ(set.served->token_file, "/etc/tokens.json");
    EXPECT_EQ(endpoint_text(set.served->ws_addr), "127.0.0.1:9000");
    EXPECT_EQ(endpoint_text(set.served->http_addr), "[::1]:9001");
    EXPECT_EQ(set.served->tls_cert, "c.pem");
    EXPECT_EQ(set.served->tls_key, "k.pem");

    // Half a TLS pair gives 2 and a bad address gives 101. The row with both mistakes expects 101,
    // so the addresses are checked before the pair. The bad addresses are a host name, a port
    // above 65535, an IPv6 address without brackets and an address without a port.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err_starts;
    } refused[] = {
        {{"--server-tls-cert", "x"}, 2, "error: --server-tls-cert and --server-tls-key must be passed together (both PEM).\n"},
        {{"--server-tls-key", "x"}, 2, "error: --server-tls-cert and --server-tls-key must be passed together"},
        {{"--server-bind", "localhost:9000"}, 101, "invalid --server-bind address: "},
        {{"--server-bind", "localhost:9000", "--server-tls-cert", "x"}, 101, "invalid --server-bind address: "},
        {{"--server-http", "1.2.3.4:99999"}, 101, "invalid --server-http address: "},
        {{"--server-http", "::1:80"}, 101, "invalid --server-http address: "},
        {{"--server-bind", "1.2.3.4"}, 101, "invalid --server-bind address: "},
    };
    for (const auto& c : refused) {
        const ServerRun r = run_server(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        // rfind with position 0 can match just at the start, which makes this a prefix test and
        // leaves the rest of the message open.
        EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
        EXPECT_FALSE(r.served) << "nothing listens";
        EXPECT_TRUE(r.log.empty());
    }
}

TEST(HeadlessServer, AServerErrorExitsWithOne) {
    // An error returned by the server callback becomes status 1, distinct from the 2 and 101 of a
    // refused command line.
    const ServerRun r = run_server({}, platform::Err("address in use"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "collab server error: address in use\n");
    // run_server would put its fake callback in place of collab_serve, so this run is written out.
    // Both TLS options are given, which gets it past the pair check and on to reading the
    // certificate.
    const ServerRun shipped = [] {
        ServerRun out;
        std::FILE* err = std::tmpfile();
        // The shipped server, stopped at its first step by a certificate
        // that is not there: nothing is bound.
        out.status = run_headless_server(
            *parse_launch_options(std::vector<std::string>{"--server", "--server-tls-cert", "/nonexistent/c.pem",
                                                           "--server-tls-key", "/nonexistent/k.pem"}),
            collab_serve, err);
        std::rewind(err);
        char buf[256];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, err)) > 0;) out.err.append(buf, n);
        std::fclose(err);
        return out;
    }();
    EXPECT_EQ(shipped.status, 1);
    EXPECT_EQ(shipped.err,
              "collab server error: tls: cannot read certificate /nonexistent/c.pem: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace vantorix
