// The real program as a headless server: started as a child on a home of
// its own, bound to 127.0.0.1 with ports of the system's choice, read
// through its standard output and met by HTTP and websocket clients.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/client_msg_cbor.h"
#include "collab-server/client_frame.h"
#include "collab-server/http_router.h"
#include "collab-server/project_names.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"
#include "collab-server/token_store.h"
#include "platform/core/uuid.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

// Starts the built program with --server as a child process and checks what a user or client would
// see: banner, exit status, HTTP and websocket answers, and the project file after the stop. A
// typical test fills a Home, starts a Child on it, waits for the last banner line and reads the
// system-chosen ports from that text. It then talks to the server through ask() or a WsClient,
// sends a signal and collects the exit status. Token and project files have to be in place before
// the child starts, and saved cells are read only after it has ended.
extern char** environ;

namespace vantorix {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

// One run of `vantorix --server …`.
struct Child {
    // A status of -1 together with a pid above 0 means the child hasn't been reaped yet; the
    // destructor goes by this.
    pid_t pid = 0;
    // -1 stands for "no descriptor", so a test that closes these itself has to put -1 back or the
    // destructor closes them a second time.
    int out = -1, err = -1;
    std::string out_text, err_text;
    int status = -1;

    // `env` entries ("NAME=value") are added to this process's environment.
    explicit Child(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        // In each pair, index 0 is the end this process reads and index 1 the end the program
        // writes.
        int o[2], e[2];
        EXPECT_EQ(::pipe(o), 0);
        EXPECT_EQ(::pipe(e), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // In the child, the write ends become descriptors 1 and 2, so everything the program
        // prints arrives in these pipes.
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        // The read ends are this process's alone: once it closes them, the
        // program's output has no reader.
        posix_spawn_file_actions_addclose(&fa, o[0]);
        posix_spawn_file_actions_addclose(&fa, e[0]);
        // posix_spawn wants arrays of char* that end in a null pointer. The entries point into
        // args and env without copying, which holds because both outlive the spawn call. The casts
        // only satisfy the signature.
        std::vector<char*> argv{const_cast<char*>(VANTORIX_PROGRAM), const_cast<char*>("--server")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // The program starts with every signal at its default, as from a
        // shell, whatever this process ignores.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, whereas a caught one returns to its default
        // by itself. Hence SIGPIPE has to be named: if the test process ignores it, the program
        // would otherwise inherit that, and the test with the gone reader would prove nothing.
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // The set of signals has no effect unless this flag is given.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        EXPECT_EQ(::posix_spawn(&pid, VANTORIX_PROGRAM, &fa, &attr, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        ::close(e[1]);
        // This process has just closed its copies of the write ends. That is what lets a read
        // report the end once the program exits; with a copy still open here, wait() would block
        // forever.
        out = o[0];
        err = e[0];
    }
    ~Child() {
        // A test that returns early on a failed assertion hasn't waited for its child. Killing it
        // here keeps a server from outliving the test and holding its ports and home.
        if (status == -1 && pid > 0) {
            ::kill(pid, SIGKILL);
            // After the kill, wait() reads what is left in the pipes and reaps the process, so no
            // zombie stays behind.
            wait();
        }
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
    }
    // Reads standard output until it holds `text` or the program ends.
    bool read_until(const std::string& text) {
        // The limit of 30 seconds covers the whole call, however many reads it takes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The search runs over everything read so far, so a text split between two reads is still
        // found, and one that has already arrived returns true without reading.
        while (out_text.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{out, POLLIN, 0};
            // Polling in steps of 100 ms brings the loop back to the deadline check even when the
            // program prints nothing. An interrupted poll simply goes round again.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            // Zero means that the program closed its output, normally by ending, and the text can
            // no longer come.
            if (n <= 0) return false;
            out_text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // Blocks until the program has ended: both pipes are read to their end first, standard output
    // before standard error, and only then is the process reaped. The caller must therefore have
    // sent a signal or expect the program to end by itself.
    int wait() {
        char buf[4096];
        for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) out_text.append(buf, static_cast<size_t>(n));
        for (ssize_t n; (n = ::read(err, buf, sizeof buf)) > 0;) err_text.append(buf, static_cast<size_t>(n));
        int st = 0;
        ::waitpid(pid, &st, 0);
        // Follows the shell's convention, so one number tells both kinds of ending apart: exit
        // code 1 gives 1, while a death by SIGKILL, signal 9, gives 128 + 9 = 137.
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status;
    }
    // Only finished lines count. From "a\nb\nc" it returns "a" and "b", and leaves "c" out until
    // its newline has been read.
    std::vector<std::string> lines() const {
        std::vector<std::string> r;
        std::string::size_type start = 0;
        for (auto nl = out_text.find('\n'); nl != std::string::npos; nl = out_text.find('\n', start)) {
            r.push_back(out_text.substr(start, nl - start));
            start = nl + 1;
        }
        return r;
    }
    // The port of the banner line that begins with `label`.
    std::uint16_t port_of(const std::string& label) const {
        std::smatch m;
        // The label goes into the pattern as it stands, so it must not contain characters special
        // to a regex. The \w+ takes any scheme, with or without TLS, but the address has to be
        // 127.0.0.1.
        const std::regex re(label + R"(\w+://127\.0\.0\.1:(\d+))");
        // 0 means that no such line was found. It can't be mistaken for a real answer, as a bound
        // listener never has port 0.
        if (!std::regex_search(out_text, m, re)) return 0;
        return static_cast<std::uint16_t>(std::stoi(m[1]));
    }
};

// The last line of the banner, newline included. Once it has been read, the whole banner is in
// out_text and lines() returns its final line too.
constexpr const char* kServing = "└─ serving (Ctrl-C to stop)\n";

// Declared ahead for stop_with, which needs it before its definition further down.
std::string ask(std::uint16_t port, const std::string& request);

// The stop signals are taken once the banner is out and the server waits;
// one answered request shows it waits (it runs on one thread).
void stop_with(Child& c, int signal) {
    ask(c.port_of("http:   "), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ::kill(c.pid, signal);
}
// Port 0 lets the system pick a free port for each listener, so tests can run side by side. The
// real numbers are then read from the banner.
const std::vector<std::string> kLoopback = {"--server-bind", "127.0.0.1:0", "--server-http", "127.0.0.1:0"};

// The additions in `more` come last, after the home and the loopback addresses.
std::vector<std::string> args_for(const fs::path& home, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"--server-home", home.string()};
    a.insert(a.end(), kLoopback.begin(), kLoopback.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The folder name joins the process id and the test's name, so parallel runs stay apart. Two of
// these in one test would share a path, and the second would wipe the first one's files.
struct Home {
    fs::path path = fs::temp_directory_path() /
                    ("vx-headless-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Home() {
        // Clears what an earlier run with the same process id may have left, since a stray
        // tokens.json would turn a first run into a second one.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Home() { fs::remove_all(path); }
};

// The default mode is read and write for the owner only; a store open to group or others makes the
// program exit with an error.
void write_tokens(const fs::path& file, const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
    { std::ofstream(file) << text; }
    fs::permissions(file, mode);
}

std::vector<std::string> plaintext_tail() {
    return {"│",
            "│  ⚠ WARNING: serving PLAINTEXT — tokens and edits cross the network unencrypted.",
            "│    Pass --server-tls-cert/--server-tls-key (PEM), or front this server with a",
            "│    TLS reverse proxy. Self-signed certificates work: clients pin them on first",
            "│    use after showing the fingerprint.",
            "└─ serving (Ctrl-C to stop)"};
}

// The banner for a run on 127.0.0.1, line by line.
std::vector<std::string> banner(const fs::path& home, std::uint16_t ws, std::uint16_t http, const std::string& scheme,
                                size_t files, const std::string& tokens_line, const std::vector<std::string>& links,
                                bool tls = false) {
    // One letter turns ws into wss and http into https. The scheme of the invite links is passed
    // separately.
    const std::string s = tls ? "s" : "";
    std::vector<std::string> l = {"┌─ Vantorix collaboration server",
                                  "│  home:   " + home.string(),
                                  "│  ws:     ws" + s + "://127.0.0.1:" + std::to_string(ws) + "/ws/doc/{id}",
                                  "│  http:   http" + s + "://127.0.0.1:" + std::to_string(http),
                                  "│  files:  " + std::to_string(files),
                                  "│  tokens: " + tokens_line,
                                  "│",
                                  "│  INVITE LINKS — hand one to each user (they paste it in Sign in):"};
    // Each entry of `links` is everything after the "#": the token, two spaces, then name and role
    // in parentheses. An empty list, as for a store with only a host, leaves the heading with
    // nothing under it.
    for (const auto& link : links) l.push_back("│    " + scheme + "://127.0.0.1:" + std::to_string(http) + "/#" + link);
    if (!tls) {
        for (const auto& t : plaintext_tail()) l.push_back(t);
    } else {
        l.push_back("└─ serving (Ctrl-C to stop)");
    }
    return l;
}

TEST(HeadlessBinary, FirstRunMakesTheTokenStoreAndTheSecondRunReadsIt) {
    Home home;
    const fs::path tokens = home.path / "tokens.json";
    std::string link;
    // Both runs share one home. The first finds no token store and writes one, the second finds
    // that file and has to use it unchanged.
    for (int run = 0; run < 2; ++run) {
        Child c(args_for(home.path));
        ASSERT_TRUE(c.read_until(kServing)) << c.out_text;
        const auto ids = collab::parse_identities(tokens);
        ASSERT_TRUE(ids) << ids.message();
        ASSERT_EQ(ids->size(), 1u);
        const auto& [token, who] = *ids->begin();
        EXPECT_EQ(who.display_name, "admin");
        EXPECT_EQ(who.role, collab::Role::Editor);
        EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
        // The first run records its token, so the comparison below says something only in the
        // second run, where a newly generated token would differ.
        if (run == 0) link = token;
        EXPECT_EQ(token, link);
        EXPECT_EQ(fs::status(tokens).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
        // The suffix about the first run must be missing the second time, as the banner is
        // compared line by line.
        const std::string count = tokens.string() + " (1 token(s))" + (run == 0 ? " — generated on first run" : "");
        EXPECT_EQ(c.lines(), banner(home.path, c.port_of("ws:     "), c.port_of("http:   "), "vantor", 0, count,
                                    {token + "  (admin, editor)"}));
        stop_with(c, SIGTERM);
        // 0 shows that the program handles SIGTERM itself; dying from the signal would give 128 +
        // 15 = 143.
        EXPECT_EQ(c.wait(), 0) << c.err_text;
        // wait() has read the output to its end, so the last line is the one printed during
        // shutdown. Nothing was edited, hence 0 documents.
        EXPECT_EQ(c.lines().back(), "shutting down — flushed 0 dirty doc(s)");
    }
}

// Listening on every address, the invite links name the machine's LAN
// address (injected here, so the lines are known on any machine) and two
// more lines say what to do on this machine and behind a firewall.
TEST(HeadlessBinary, AnUnspecifiedBindNamesTheLanAddressInTheLinks) {
    Home home;
    // The arguments are spelled out because args_for would bind both listeners to 127.0.0.1.
    Child c({"--server-home", home.path.string(), "--server-bind", "0.0.0.0:0", "--server-http", "0.0.0.0:0"},
            {"VANTORIX_SERVER_LAN_ADDRESS=192.168.1.23"});
    ASSERT_TRUE(c.read_until(kServing)) << c.out_text << c.err_text;
    // Stands in for port_of, which doesn't match 0.0.0.0. It returns text, as the port is mostly
    // pasted into expected lines, and an empty string if the line is missing.
    auto port = [&](const std::string& label) -> std::string {
        std::smatch m;
        if (!std::regex_search(c.out_text, m, std::regex(label + R"(\w+://0\.0\.0\.0:(\d+))"))) return "";
        return m[1];
    };
    const std::string ws = port("ws:     "), http = port("http:   ");
    ASSERT_FALSE(ws.empty()) << c.out_text;
    ASSERT_FALSE(http.empty()) << c.out_text;
    const auto ids = collab::parse_identities(home.path / "tokens.json");
    ASSERT_TRUE(ids) << ids.message();
    ASSERT_EQ(ids->size(), 1u);
    const std::string token = ids->begin()->first;
    std::vector<std::string> want = {
        "┌─ Vantorix collaboration server",
        "│  home:   " + home.path.string(),
        "│  ws:     ws://0.0.0.0:" + ws + "/ws/doc/{id}",
        "│  http:   http://0.0.0.0:" + http,
        "│  files:  0",
        "│  tokens: " + (home.path / "tokens.json").string() + " (1 token(s)) — generated on first run",
        "│",
        "│  INVITE LINKS — hand one to each user (they paste it in Sign in):",
        "│    vantor://192.168.1.23:" + http + "/#" + token + "  (admin, editor)",
        "│",
        "│  Connecting from this same machine? Use 127.0.0.1 in place of 192.168.1.23.",
        "│  Remote users can't connect? Allow incoming connections in the OS firewall."};
    for (const auto& t : plaintext_tail()) want.push_back(t);
    EXPECT_EQ(c.lines(), want);
    // It answers on the loopback address as the banner says.
    ask(static_cast<std::uint16_t>(std::stoi(http)), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
    EXPECT_EQ(c.lines().back(), "shutting down — flushed 0 dirty doc(s)");
}

TEST(HeadlessBinary, IdentitiesAreListedByNameAndHostsGetNoLink) {
    Home home;
    const fs::path tokens = home.path / "t.json";
    // The first case writes the host role as an object, {"host": null}, the second as a plain
    // string; neither host gets a link. In the second, bob stands before alice in the file but
    // after her in the banner, which shows the ordering by name.
    const struct Case {
        std::string json;
        std::string count;
        std::vector<std::string> links;
    } cases[] = {
        {R"({"hhhh": {"user_id": "h", "display_name": "Host", "role": {"host": null}}})", "1 token(s))", {}},
        {R"({"bbbb": {"user_id": "b", "display_name": "bob", "role": "viewer"},
             "aaaa": {"user_id": "a", "display_name": "alice", "role": "editor"},
             "cccc": {"user_id": "c", "display_name": "carol", "role": "host"}})",
         "3 token(s))",
         {"aaaa  (alice, editor)", "bbbb  (bob, viewer)"}},
    };
    for (const Case& k : cases) {
        // Each case replaces the store in the same home, which is fine because the child of the
        // case before has already been waited for.
        write_tokens(tokens, k.json);
        Child c(args_for(home.path, {"--server-token-file", tokens.string()}));
        ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
        EXPECT_EQ(c.lines(), banner(home.path, c.port_of("ws:     "), c.port_of("http:   "), "vantor", 0,
                                    tokens.string() + " (" + k.count, k.links));
        // SIGINT here and SIGTERM in the first test have to lead to the same clean exit with
        // status 0.
        stop_with(c, SIGINT);
        EXPECT_EQ(c.wait(), 0);
    }
}

TEST(HeadlessBinary, StartFailuresExitBeforeAnythingIsServed) {
    Home home;
    // These bits add up to mode 644, which the expected message quotes. The content is valid JSON,
    // so only the permissions can be at fault.
    write_tokens(home.path / "open.json", "{}", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                   fs::perms::others_read);
    asio::io_context io;
    // Port 0 gets a free port that this acceptor then keeps for the whole test, so the child that
    // is told to use it can't bind.
    tcp::acceptor taken(io, {asio::ip::address_v4::loopback(), 0});
    const std::string taken_addr = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    // An empty `err` means that only the exit status and the empty standard output are checked, as
    // in the last case, where the HTTP address has a host name in place of an IP address.
    const struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--server-home", home.path.string(), "--server-token-file", (home.path / "open.json").string()},
         1,
         "collab server error: tokens file " + (home.path / "open.json").string() +
             " is group/world-accessible (mode 644); run `chmod 600`\n"},
        {{"--server-home", home.path.string(), "--server-http", taken_addr, "--server-bind", "127.0.0.1:0"},
         1,
         "collab server error: http server: Address already in use\n"},
        {{"--server-home", home.path.string(), "--server-tls-cert", (home.path / "c.pem").string()},
         2,
         "error: --server-tls-cert and --server-tls-key must be passed together (both PEM).\n"},
        {{"--server-home", home.path.string(), "--server-http", "localhost:1"}, 101, ""},
    };
    for (const Case& k : cases) {
        Child c(k.args);
        // There is no signal and no wait for a banner: each of these runs has to end by itself, or
        // this call would not return.
        EXPECT_EQ(c.wait(), k.status) << c.err_text;
        if (!k.err.empty()) {
            // Compares only the end of standard error, so lines logged before the message don't
            // matter. With 200 characters received and 60 expected, the comparison starts at 140.
            // The min keeps the start from going below zero when less was printed than expected.
            EXPECT_EQ(c.err_text.substr(c.err_text.size() - std::min(c.err_text.size(), k.err.size())), k.err);
        }
        // No banner line may have appeared, so nobody is told of a server that isn't there.
        EXPECT_EQ(c.out_text, "");
    }
}

TEST(HeadlessBinary, TlsChangesTheSchemesAndDropsTheWarning) {
    Home home;
    const auto pair = collab::testing::make_cert_and_key(collab::testing::KeyKind::P256);
    { std::ofstream(home.path / "c.pem") << pair.cert_pem; }
    { std::ofstream(home.path / "k.pem") << pair.key_pkcs8_pem; }
    // The store is left to the program, so this run also covers the generated token in a banner
    // with TLS.
    Child c(args_for(home.path, {"--server-tls-cert", (home.path / "c.pem").string(), "--server-tls-key",
                                 (home.path / "k.pem").string()}));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    // The star takes the identities out of the parse result into a copy. The token is random, so
    // the expected link has to be built from the file.
    const auto ids = *collab::parse_identities(home.path / "tokens.json");
    EXPECT_EQ(c.lines(), banner(home.path, c.port_of("ws:     "), c.port_of("http:   "), "vantors", 0,
                                (home.path / "tokens.json").string() + " (1 token(s)) — generated on first run",
                                {ids.begin()->first + "  (admin, editor)"}, true));
    // The health probe answers over TLS.
    asio::io_context io;
    // No certificate check is set on this context, so the handshake accepts the certificate made
    // for the test.
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    asio::ssl::stream<tcp::socket> s(io, ctx);
    s.next_layer().connect({asio::ip::address_v4::loopback(), c.port_of("http:   ")});
    s.handshake(asio::ssl::stream_base::client);
    const std::string req = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    asio::write(s, asio::buffer(req));
    std::string answer;
    boost::system::error_code ec;
    // The read goes on until the server closes the connection, which the request asked for. That
    // end is reported through ec; the overload without it would throw.
    asio::read(s, asio::dynamic_buffer(answer), ec);
    // "HTTP/1.1 200 OK" is 15 characters long.
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.substr(answer.size() - 2), "ok");
    // (The TLS port takes no plain request: the signal goes once the
    // handshaken probe above was answered.)
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(), 0);
}

// Raw HTTP to the child; the whole answer.
std::string ask(std::uint16_t port, const std::string& request) {
    asio::io_context io;
    tcp::socket s(io);
    s.connect({asio::ip::address_v4::loopback(), port});
    asio::write(s, asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    // Reads until the server closes the connection, and ec takes up the end of the stream as it
    // isn't an error here. The request therefore needs "Connection: close" or an answer after
    // which the server hangs up; on a kept connection this would block.
    asio::read(s, asio::dynamic_buffer(answer), ec);
    return answer;
}

// A blocking client that is connected and admitted once it is constructed; a refused upgrade
// throws from the constructor. io is declared before ws because the stream is built on it.
struct WsClient {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    std::string client_id;
    WsClient(std::uint16_t port, const std::string& token, const collab::Uuid& doc) {
        ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
        ws.set_option(websocket::stream_base::decorator(
            [token](websocket::request_type& r) { r.set(boost::beast::http::field::authorization, "Bearer " + token); }));
        websocket::response_type res;
        ws.handshake(res, "127.0.0.1", "/ws/doc/" + platform::uuid_text(doc.bytes));
        // The server names each connection in this response header. The tests need the id because
        // edits sent over the websocket come back with it as their origin.
        client_id = std::string(res["x-client-id"]);
        ws.binary(true);
    }
    void send(const collab::ClientMsg& m) { ws.write(asio::buffer(collab::client_msg::serialize_cbor(m))); }
    // Blocks until one whole message is there. Nothing is skipped, so a test has to read every
    // frame the server sends, in order, or its later comparisons meet the wrong frame.
    Bytes next() {
        boost::beast::flat_buffer b;
        ws.read(b);
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
};

// Edits by websocket and by HTTP reach every client, the author included,
// and an edit just before Ctrl-C is in the file afterwards.
TEST(HeadlessBinary, EditsReachEveryClientAndTheStopSavesThem) {
    Home home;
    const collab::Uuid doc{platform::random_uuid_v4()};
    collab::testing::write_project(home.path / "shop.vantor", doc.bytes);
    const std::string editor(64, 'e'), viewer(64, 'v');
    write_tokens(home.path / "tokens.json",
                 R"({")" + editor + R"(": {"user_id": "e", "display_name": "erin", "role": "editor"}, ")" + viewer +
                     R"(": {"user_id": "v", "display_name": "vic", "role": "viewer"}})");
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const std::uint16_t ws_port = c.port_of("ws:     "), http_port = c.port_of("http:   ");
    EXPECT_NE(c.out_text.find("│  files:  1\n"), std::string::npos);

    EXPECT_EQ(ask(http_port, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    WsClient author(ws_port, editor, doc), peer(ws_port, viewer, doc);
    // Both have joined and taken their snapshot before the first edit, so the next frame each of
    // them reads is that edit.
    for (WsClient* w : {&author, &peer}) {
        collab::client_msg::Hello h;
        h.doc_id = doc;
        w->send(h);
        w->next();  // the snapshot
    }
    const auto ops = collab::testing::set_cell(1, 0, "North");
    author.send(collab::client_msg::CellEdit{ops});
    // The expected frame is built from its parts: 1 as the first number of this document, the
    // author's connection id as origin, and the same operations. Comparing the encoded bytes also
    // fixes the encoding.
    const Bytes applied = collab::cbor_encode(
        collab::server_msg::ApplyCells{1, collab::Uuid{*platform::parse_uuid_text(author.client_id)}, ops});
    EXPECT_EQ(author.next(), applied);
    EXPECT_EQ(peer.next(), applied);
    // The refusal goes to the viewer alone and uses up no number: the author's next frame below is
    // the edit numbered 2.
    peer.send(collab::client_msg::CellEdit{ops});
    EXPECT_EQ(peer.next(), collab::cbor_encode(collab::server_msg::Error{collab::ErrorCode::Forbidden, "viewer cannot edit"}));

    // An edit over HTTP, whose number arrives on the websockets too.
    const std::string body = R"({"origin": "00000000-0000-4000-8000-0000000000aa", "ops": [["CellSet", ")" +
                             platform::uuid_text(collab::sheet_id_for_name("Sales").bytes) + R"(", 2, 0, "South"]]})";
    const std::string req = "POST /files/" + platform::uuid_text(doc.bytes) +
                            "/edit HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/json\r\n"
                            "Authorization: Bearer " + editor + "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body;
    const std::string answer = ask(http_port, req);
    // {"seq":2} is 9 characters long, the 2 following the 1 of the websocket edit: both ways of
    // editing share one count.
    EXPECT_EQ(answer.substr(answer.size() - 9), R"({"seq":2})");
    const Bytes second = collab::cbor_encode(collab::server_msg::ApplyCells{
        2, collab::Uuid{*platform::parse_uuid_text("00000000-0000-4000-8000-0000000000aa")},
        collab::testing::set_cell(2, 0, "South")});
    EXPECT_EQ(author.next(), second);
    EXPECT_EQ(peer.next(), second);

    ::kill(c.pid, SIGINT);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
    // Either number is right: if the document was already saved while the server ran, the stop has
    // nothing left to flush. The two cells below are what really has to hold.
    EXPECT_TRUE(std::regex_match(c.lines().back(), std::regex("shutting down — flushed [01] dirty doc\\(s\\)")));
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 1, 0), "North");
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 2, 0), "South");
}

// A server whose output went to a reader that has gone (a log pipe closed,
// a terminal's pager quit) goes on serving: the log lines of a document's
// opening and the shutdown line are lost, the edits and the clean stop are
// not.
TEST(HeadlessBinary, AGoneOutputReaderNeitherStopsTheServerNorLosesEdits) {
    Home home;
    const collab::Uuid doc{platform::random_uuid_v4()};
    collab::testing::write_project(home.path / "shop.vantor", doc.bytes);
    const std::string editor(64, 'e');
    write_tokens(home.path / "tokens.json",
                 R"({")" + editor + R"(": {"user_id": "e", "display_name": "erin", "role": "editor"}})");
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const std::uint16_t ws_port = c.port_of("ws:     "), http_port = c.port_of("http:   ");
    ::close(c.out);
    ::close(c.err);
    // Marks both as closed for the destructor, which would otherwise close the same numbers again,
    // perhaps after they had been given to something else.
    c.out = c.err = -1;

    {
        // Opening the document logs a line on standard error.
        WsClient author(ws_port, editor, doc);
        collab::client_msg::Hello h;
        h.doc_id = doc;
        author.send(h);
        author.next();  // the snapshot
        const auto ops = collab::testing::set_cell(1, 0, "North");
        author.send(collab::client_msg::CellEdit{ops});
        // Getting the edit back proves that it was applied although the log line about opening the
        // document had no reader.
        EXPECT_EQ(author.next(), collab::cbor_encode(collab::server_msg::ApplyCells{
                                     1, collab::Uuid{*platform::parse_uuid_text(author.client_id)}, ops}));
    }
    // The websocket client has gone by now, so this shows the server still serving after that
    // connection ended as well.
    EXPECT_EQ(ask(http_port, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n").substr(0, 15),
              "HTTP/1.1 200 OK");
    ::kill(c.pid, SIGTERM);
    int st = 0;
    // The raw status is fetched here, not through Child::wait(), so that a failure can name the
    // signal that ended the program.
    ASSERT_EQ(::waitpid(c.pid, &st, 0), c.pid);
    // The child has been reaped, so the status must no longer be -1; the destructor would
    // otherwise send SIGKILL to a process id that may belong to another process.
    c.status = 0;
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0)
        << (WIFSIGNALED(st) ? "ended by signal " + std::to_string(WTERMSIG(st)) : "status " + std::to_string(st));
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 1, 0), "North");
}

// A client finds the websocket listener through "/version": with ports of
// the system's choice the answer names the port bound, which the banner
// shows, not the 0 asked for (a client would dial port 0 and never go live).
TEST(HeadlessBinary, TheVersionAnswerNamesTheBoundWebsocketPort) {
    Home home;
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const std::uint16_t ws_port = c.port_of("ws:     ");
    // port_of gives 0 when the banner line isn't found, so a missing line is caught here and not
    // in the comparison below.
    ASSERT_NE(ws_port, 0);
    const std::string answer =
        ask(c.port_of("http:   "), "GET /version HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    // The closing brace is part of the search: without it, port 4321 would also match an answer
    // that names 43210.
    EXPECT_NE(body.find("\"ws_port\":" + std::to_string(ws_port) + "}"), std::string::npos) << body;
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
}

// Admission and bad frames on the program itself: refusals byte for byte
// alike whatever failed, a new client id per connection, and a bad frame
// answered with the connection going on.
TEST(HeadlessBinary, AdmissionAndBadFramesOnTheProgram) {
    Home home;
    const collab::Uuid doc{platform::random_uuid_v4()};
    collab::testing::write_project(home.path / "shop.vantor", doc.bytes);
    const std::string editor(64, 'e');
    write_tokens(home.path / "tokens.json",
                 R"({")" + editor + R"(": {"user_id": "e", "display_name": "erin", "role": "editor"}})");
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const std::uint16_t ws_port = c.port_of("ws:     ");
    // Sends the upgrade as raw text and returns the raw answer, so a refusal can be compared
    // whole, including the headers that aren't there.
    auto upgrade = [&](const std::string& path, const std::string& token) {
        return ask(ws_port, "GET " + path +
                                " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                "Authorization: Bearer " + token + "\r\n\r\n");
    };
    const std::string good_path = "/ws/doc/" + platform::uuid_text(doc.bytes);
    // The token is right but the path has a slash too many; the next request has the right path
    // and a token one character too long. Both get the same bytes, so the answer doesn't tell
    // which part was wrong.
    EXPECT_EQ(upgrade(good_path + "/", editor), "HTTP/1.1 401 Unauthorized\r\n\r\nunauthorized");
    EXPECT_EQ(upgrade(good_path, editor + "x"), "HTTP/1.1 401 Unauthorized\r\n\r\nunauthorized");

    WsClient a(ws_port, editor, doc), b(ws_port, editor, doc);
    // Both connections use the same token and the same document, so the id belongs to the
    // connection and not to the user.
    EXPECT_NE(a.client_id, b.client_id);
    // 0xFF is CBOR's "break" code, which can't begin a data item, so no message can be decoded
    // from this frame.
    a.ws.write(asio::buffer(Bytes{0xFF, 0x01}));
    EXPECT_EQ(a.next(), collab::cbor_encode(collab::server_msg::Error{collab::ErrorCode::Incompatible, "bad frame"}));
    a.send(collab::client_msg::Ping{});
    EXPECT_EQ(a.next(), collab::cbor_encode(collab::server_msg::Pong{}));
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(), 0);
}

// The editor and viewer tokens of the tests that edit.
const std::string kEditorToken(64, 'e'), kViewerToken(64, 'v');

// A home with one project and an editor's and a viewer's token.
collab::Uuid home_with_project(const Home& home) {
    const collab::Uuid doc{platform::random_uuid_v4()};
    collab::testing::write_project(home.path / "shop.vantor", doc.bytes);
    // The store has to exist before the program starts; on a home without one it would generate
    // its own single editor, and neither of these tokens would be known.
    write_tokens(home.path / "tokens.json",
                 R"({")" + kEditorToken + R"(": {"user_id": "e", "display_name": "erin", "role": "editor"}, ")" +
                     kViewerToken + R"(": {"user_id": "v", "display_name": "vic", "role": "viewer"}})");
    return doc;
}

// Without a number the client asks for a fresh join. With one it says how far it has seen the log
// and wants what came after.
collab::ClientMsg hello_for(const collab::Uuid& doc, std::optional<std::uint64_t> resume = std::nullopt) {
    collab::client_msg::Hello h;
    h.doc_id = doc;
    h.resume_seq = resume;
    return h;
}

// Joining again replays the log from the number asked for, or sends a
// snapshot at the current number when the log cannot serve it; a frame past
// 4 MiB is refused and the connection goes on editing.
TEST(HeadlessBinary, ResumeAndAnOversizedFrameOnTheProgram) {
    Home home;
    const collab::Uuid doc = home_with_project(home);
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const std::uint16_t ws_port = c.port_of("ws:     ");
    const std::string base_url = "/files/" + platform::uuid_text(doc.bytes) + "/blob";

    WsClient author(ws_port, kEditorToken, doc);
    author.send(hello_for(doc));
    // Nothing has been edited yet, so the snapshot stands at number 0 and points to the project
    // file through its URL.
    EXPECT_EQ(author.next(), collab::cbor_encode(collab::server_msg::Snapshot{0, base_url, 0, {}, {}}));
    author.send(collab::client_msg::CellEdit{collab::testing::set_cell(1, 0, "North")});
    const collab::Uuid author_id{*platform::parse_uuid_text(author.client_id)};
    const Bytes first =
        collab::cbor_encode(collab::server_msg::ApplyCells{1, author_id, collab::testing::set_cell(1, 0, "North")});
    EXPECT_EQ(author.next(), first);

    WsClient late(ws_port, kViewerToken, doc);
    // This client has seen number 0 and the log holds number 1, so the server sends just that
    // edit, with no snapshot before it.
    late.send(hello_for(doc, 0));
    EXPECT_EQ(late.next(), first);
    // 7 lies ahead of the newest number, 1, so there is nothing to replay. The same connection
    // gets a snapshot at 1 instead.
    late.send(hello_for(doc, 7));
    EXPECT_EQ(late.next(), collab::cbor_encode(collab::server_msg::Snapshot{1, base_url, 0, {}, {}}));

    // One byte over the limit, which makes it the smallest frame that has to be refused for its
    // size.
    author.ws.write(asio::buffer(Bytes(collab::kMaxClientFrameBytes + 1, 0x00)));
    EXPECT_EQ(author.next(), collab::cbor_encode(collab::server_msg::Error{collab::ErrorCode::TooLarge, "bad frame"}));
    author.send(collab::client_msg::Ping{});
    EXPECT_EQ(author.next(), collab::cbor_encode(collab::server_msg::Pong{}));
    author.send(collab::client_msg::CellEdit{collab::testing::set_cell(2, 0, "South")});
    // The number is 2: the oversized frame was refused without using one up.
    const Bytes second =
        collab::cbor_encode(collab::server_msg::ApplyCells{2, author_id, collab::testing::set_cell(2, 0, "South")});
    EXPECT_EQ(author.next(), second);
    // The viewer's next frame is this edit, so it saw neither the author's error nor the pong.
    EXPECT_EQ(late.next(), second);

    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 2, 0), "South");
}

std::string post_to(const std::string& path, const std::string& body, const std::string& extra = {},
                    const std::string& type = "application/json") {
    // `extra` holds complete header lines, each ending in \r\n, or nothing at all; the blank line
    // that ends the headers follows it. The length is computed from the body, so even the
    // oversized one is declared truthfully.
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// The edit route of the program refuses each bad request with its own
// answer and applies nothing; the good one after them is the first number.
TEST(HeadlessBinary, TheEditRouteRefusesEachBadRequestOnTheProgram) {
    Home home;
    const collab::Uuid doc = home_with_project(home);
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const std::uint16_t http_port = c.port_of("http:   ");
    const std::string good = "/files/" + platform::uuid_text(doc.bytes) + "/edit";
    // Has the form of a valid edit path but a random id that belongs to no project in this home,
    // so only the lookup can fail.
    const std::string unknown = "/files/" + platform::uuid_text(platform::random_uuid_v4()) + "/edit";
    // Here the operation is an object with named fields, where the earlier websocket test posts an
    // array; the route takes both forms.
    const std::string body = R"({"origin": "00000000-0000-4000-8000-000000000001", "ops": [{"op": "CellSet", "sheet": ")" +
                             platform::uuid_text(collab::sheet_id_for_name("Sales").bytes) +
                             R"(", "row": 1, "col": 0, "value": "North"}]})";
    const std::string editor = "Authorization: Bearer " + kEditorToken + "\r\n";
    const std::string empty_401 = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // The order counts: the good request is last, and its seq of 1 shows that none of the earlier
    // ones was applied. The two bodies before the oversized one differ in kind: "{" isn't JSON and
    // gets 400, while an origin of 5 is valid JSON of the wrong type and gets 422.
    const struct Case {
        std::string request;
        std::string answer;  // the status line, or the whole answer when it ends with the body
    } cases[] = {
        {post_to(good, body), empty_401},
        {post_to(good, body, "Authorization: bearer " + kEditorToken + "\r\n"), empty_401},
        {post_to(good, body, "Authorization: Bearer " + kEditorToken + "0\r\n"), empty_401},
        {post_to(good, body, "Authorization: Bearer " + kViewerToken + "\r\n"),
         "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {post_to(good, body, editor, "text/plain"), "HTTP/1.1 415 Unsupported Media Type"},
        {post_to(good, "{", editor), "HTTP/1.1 400 Bad Request"},
        {post_to(good, R"({"origin": 5, "ops": []})", editor), "HTTP/1.1 422 Unprocessable Entity"},
        {post_to(good, std::string(collab::runtime::kMaxRequestBody + 1, ' '), editor),
         "HTTP/1.1 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 56\r\n"
         "Connection: close\r\n\r\nFailed to buffer the request body: length limit exceeded"},
        {post_to(unknown, body, editor), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {post_to(good, body, editor),
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
         "{\"seq\":1}"},
    };
    for (const Case& k : cases) {
        const std::string got = ask(http_port, k.request);
        // Compares as many characters as are expected, so a case may give just the status line.
        // The request is cut to 120 characters in the message because one of them is larger than
        // the body limit.
        EXPECT_EQ(got.substr(0, k.answer.size()), k.answer) << k.request.substr(0, 120);
    }
    ::kill(c.pid, SIGTERM);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 1, 0), "North");
}

std::string hex_of(const Bytes& b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string r;
    for (std::uint8_t c : b) {
        // The high four bits come first: 0xAF gives "a" for 10, then "f" for 15.
        r += kDigits[c >> 4];
        r += kDigits[c & 15];
    }
    return r;
}

// Copies the id's bytes into a vector for the overload above, giving 32 digits without the dashes
// of the usual text form.
std::string hex_of(const collab::Uuid& id) { return hex_of(Bytes(id.bytes.begin(), id.bytes.end())); }

std::string run_command(const std::string& command) {
    std::string out;
    // pclose runs on every way out once the pipe is open, and it also waits for the command to
    // end. If popen fails, the result is an empty string. The exit status isn't passed on, so the
    // caller has to judge by the output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
    return out;
}

// A peer built by others: the npm websocket client and CBOR codec join with
// the token of the printed invite link, send a CellEdit of their own making
// and decode what the server answers. A client of ours on the same document
// sees the same batch, and the edit is in the file after the stop.
TEST(HeadlessBinary, AnIndependentPeerJoinsEditsAndDecodesTheAnswers) {
    const fs::path modules = VANTORIX_PEER_MODULES;
    // Without node, or without the two packages checked next, the test is skipped and not failed,
    // as the program itself isn't at fault.
    if (std::system("command -v node >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "node is not installed: the independent peer needs it (scripts/setup installs it)";
    if (!fs::exists(modules / "ws" / "package.json") || !fs::exists(modules / "cbor" / "package.json"))
        GTEST_SKIP() << "the peer's npm packages are not in " << modules.string() << " (run scripts/setup)";

    Home home;
    const collab::Uuid doc{platform::random_uuid_v4()};
    collab::testing::write_project(home.path / "shop.vantor", doc.bytes);
    // No token file was written, so the program generates one, and the test learns the token only
    // from the printed link, as an invited user would.
    Child c(args_for(home.path));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    std::smatch link;
    ASSERT_TRUE(std::regex_search(c.out_text, link, std::regex(R"(vantor://127\.0\.0\.1:\d+/#([0-9a-f]{64})  \(admin, editor\))")))
        << c.out_text;
    const std::string token = link[1];
    const std::uint16_t ws_port = c.port_of("ws:     ");

    // Joins before the script runs, so this client is already listening when the other peer's edit
    // is sent out.
    WsClient ours(ws_port, token, doc);
    collab::client_msg::Hello hello;
    hello.doc_id = doc;
    ours.send(hello);
    ours.next();  // the snapshot

    const collab::Uuid sheet = collab::sheet_id_for_name("Sales");
    const std::string doc_text = platform::uuid_text(doc.bytes);
    // The call returns only when the script has ended. Standard error is merged into the output,
    // so a crash of the script shows up as text that isn't JSON and is printed by the check below.
    const std::string out = run_command("node '" VANTORIX_PEER_SCRIPT "' " + std::to_string(ws_port) + " " + token + " " +
                                        doc_text + " " + platform::uuid_text(sheet.bytes) + " '" + modules.string() +
                                        "' 2>&1");
    auto v = json::parse(out);
    ASSERT_TRUE(v.ok()) << out;
    // The script reports trouble of its own in a "failed" member, so its absence is required
    // before the other members are read.
    ASSERT_EQ(v->find("failed"), nullptr) << out;

    const json::Value* id_text = v->find("client_id");
    ASSERT_NE(id_text, nullptr) << out;
    const auto peer_id = platform::parse_uuid_text(id_text->as_string());
    ASSERT_TRUE(peer_id) << out;
    // Both joined with the same token and still have different ids.
    EXPECT_NE(id_text->as_string(), ours.client_id);
    EXPECT_EQ(json::to_string(*v->find("role")), R"("editor")");
    EXPECT_EQ(json::to_string(*v->find("snapshot")),
              R"({"kind":"Snapshot","base_seq":0,"base_url":"/files/)" + doc_text +
                  R"(/blob","base_expires":0,"text_docs":[],"peers":[]})");
    // Ids travel as raw bytes in CBOR, and the script writes them as "bytes:" and hex digits,
    // which is why hex_of is used and not the text form with dashes.
    EXPECT_EQ(json::to_string(*v->find("applied")),
              R"({"kind":"ApplyCells","seq":1,"origin":"bytes:)" + hex_of(collab::Uuid{*peer_id}) +
                  R"(","ops":[{"op":"CellSet","sheet":"bytes:)" + hex_of(sheet) +
                  "\",\"row\":3,\"col\":1,\"value\":\"Gr\xc3\xbc\xc3\x9f" "e, \xe4\xb8\x96\xe7\x95\x8c\"}]}");
    // The bytes the peer decoded are the ones our own client receives.
    const Bytes applied = collab::cbor_encode(collab::server_msg::ApplyCells{
        1, collab::Uuid{*peer_id}, collab::testing::set_cell(3, 1, "Gr\xc3\xbc\xc3\x9f" "e, \xe4\xb8\x96\xe7\x95\x8c")});
    // The script also hands over the undecoded frame as hex, so the comparison covers the encoding
    // itself and not just what was decoded from it. The added quotes are those of a JSON string.
    EXPECT_EQ(json::to_string(*v->find("applied_bytes")), "\"" + hex_of(applied) + "\"");
    EXPECT_EQ(ours.next(), applied);

    ::kill(c.pid, SIGINT);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
    EXPECT_TRUE(std::regex_match(c.lines().back(), std::regex("shutting down — flushed [01] dirty doc\\(s\\)")));
    // The value is UTF-8 beyond ASCII, so it checks the text all the way from the script to the
    // saved file. The literal is split before "e" because a hex escape takes every hex digit that
    // follows, and \x9f would swallow it.
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 3, 1), "Gr\xc3\xbc\xc3\x9f" "e, \xe4\xb8\x96\xe7\x95\x8c");
}

}  // namespace
}  // namespace vantorix
