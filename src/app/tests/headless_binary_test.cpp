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
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/tests/client_frame_writer.h"
#include "collab-server/project_names.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"
#include "collab-server/token_store.h"
#include "platform/core/uuid.h"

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
    pid_t pid = 0;
    int out = -1, err = -1;
    std::string out_text, err_text;
    int status = -1;

    explicit Child(const std::vector<std::string>& args) {
        int o[2], e[2];
        EXPECT_EQ(::pipe(o), 0);
        EXPECT_EQ(::pipe(e), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        posix_spawn_file_actions_adddup2(&fa, e[1], 2);
        std::vector<char*> argv{const_cast<char*>(VANTORIX_PROGRAM), const_cast<char*>("--server")};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid, VANTORIX_PROGRAM, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        ::close(e[1]);
        out = o[0];
        err = e[0];
    }
    ~Child() {
        if (status == -1 && pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
        if (out >= 0) ::close(out);
        if (err >= 0) ::close(err);
    }
    // Reads standard output until it holds `text` or the program ends.
    bool read_until(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (out_text.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) return false;
            out_text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    int wait() {
        char buf[4096];
        for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) out_text.append(buf, static_cast<size_t>(n));
        for (ssize_t n; (n = ::read(err, buf, sizeof buf)) > 0;) err_text.append(buf, static_cast<size_t>(n));
        int st = 0;
        ::waitpid(pid, &st, 0);
        status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status;
    }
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
        const std::regex re(label + R"(\w+://127\.0\.0\.1:(\d+))");
        if (!std::regex_search(out_text, m, re)) return 0;
        return static_cast<std::uint16_t>(std::stoi(m[1]));
    }
};

constexpr const char* kServing = "└─ serving (Ctrl-C to stop)\n";

std::string ask(std::uint16_t port, const std::string& request);

// The stop signals are taken once the banner is out and the server waits;
// one answered request shows it waits (it runs on one thread).
void stop_with(Child& c, int signal) {
    ask(c.port_of("http:   "), "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ::kill(c.pid, signal);
}
const std::vector<std::string> kLoopback = {"--server-bind", "127.0.0.1:0", "--server-http", "127.0.0.1:0"};

std::vector<std::string> args_for(const fs::path& home, std::vector<std::string> more = {}) {
    std::vector<std::string> a = {"--server-home", home.string()};
    a.insert(a.end(), kLoopback.begin(), kLoopback.end());
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

struct Home {
    fs::path path = fs::temp_directory_path() /
                    ("vx-headless-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Home() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Home() { fs::remove_all(path); }
};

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
    const std::string s = tls ? "s" : "";
    std::vector<std::string> l = {"┌─ Vantorix collaboration server",
                                  "│  home:   " + home.string(),
                                  "│  ws:     ws" + s + "://127.0.0.1:" + std::to_string(ws) + "/ws/doc/{id}",
                                  "│  http:   http" + s + "://127.0.0.1:" + std::to_string(http),
                                  "│  files:  " + std::to_string(files),
                                  "│  tokens: " + tokens_line,
                                  "│",
                                  "│  INVITE LINKS — hand one to each user (they paste it in Sign in):"};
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
        if (run == 0) link = token;
        EXPECT_EQ(token, link);
        EXPECT_EQ(fs::status(tokens).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
        const std::string count = tokens.string() + " (1 token(s))" + (run == 0 ? " — generated on first run" : "");
        EXPECT_EQ(c.lines(), banner(home.path, c.port_of("ws:     "), c.port_of("http:   "), "vantor", 0, count,
                                    {token + "  (admin, editor)"}));
        stop_with(c, SIGTERM);
        EXPECT_EQ(c.wait(), 0) << c.err_text;
        EXPECT_EQ(c.lines().back(), "shutting down — flushed 0 dirty doc(s)");
    }
}

TEST(HeadlessBinary, IdentitiesAreListedByNameAndHostsGetNoLink) {
    Home home;
    const fs::path tokens = home.path / "t.json";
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
        write_tokens(tokens, k.json);
        Child c(args_for(home.path, {"--server-token-file", tokens.string()}));
        ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
        EXPECT_EQ(c.lines(), banner(home.path, c.port_of("ws:     "), c.port_of("http:   "), "vantor", 0,
                                    tokens.string() + " (" + k.count, k.links));
        stop_with(c, SIGINT);
        EXPECT_EQ(c.wait(), 0);
    }
}

TEST(HeadlessBinary, StartFailuresExitBeforeAnythingIsServed) {
    Home home;
    write_tokens(home.path / "open.json", "{}", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                   fs::perms::others_read);
    asio::io_context io;
    tcp::acceptor taken(io, {asio::ip::address_v4::loopback(), 0});
    const std::string taken_addr = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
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
        EXPECT_EQ(c.wait(), k.status) << c.err_text;
        if (!k.err.empty()) EXPECT_EQ(c.err_text.substr(c.err_text.size() - std::min(c.err_text.size(), k.err.size())), k.err);
        EXPECT_EQ(c.out_text, "");
    }
}

TEST(HeadlessBinary, TlsChangesTheSchemesAndDropsTheWarning) {
    Home home;
    const auto pair = collab::testing::make_cert_and_key(collab::testing::KeyKind::P256);
    { std::ofstream(home.path / "c.pem") << pair.cert_pem; }
    { std::ofstream(home.path / "k.pem") << pair.key_pkcs8_pem; }
    Child c(args_for(home.path, {"--server-tls-cert", (home.path / "c.pem").string(), "--server-tls-key",
                                 (home.path / "k.pem").string()}));
    ASSERT_TRUE(c.read_until(kServing)) << c.err_text;
    const auto ids = *collab::parse_identities(home.path / "tokens.json");
    EXPECT_EQ(c.lines(), banner(home.path, c.port_of("ws:     "), c.port_of("http:   "), "vantors", 0,
                                (home.path / "tokens.json").string() + " (1 token(s)) — generated on first run",
                                {ids.begin()->first + "  (admin, editor)"}, true));
    // The health probe answers over TLS.
    asio::io_context io;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    asio::ssl::stream<tcp::socket> s(io, ctx);
    s.next_layer().connect({asio::ip::address_v4::loopback(), c.port_of("http:   ")});
    s.handshake(asio::ssl::stream_base::client);
    const std::string req = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    asio::write(s, asio::buffer(req));
    std::string answer;
    boost::system::error_code ec;
    asio::read(s, asio::dynamic_buffer(answer), ec);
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
    asio::read(s, asio::dynamic_buffer(answer), ec);
    return answer;
}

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
        client_id = std::string(res["x-client-id"]);
        ws.binary(true);
    }
    void send(const collab::ClientMsg& m) { ws.write(asio::buffer(collab::testing::write_client_frame(m))); }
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
    for (WsClient* w : {&author, &peer}) {
        collab::client_msg::Hello h;
        h.doc_id = doc;
        w->send(h);
        w->next();  // the snapshot
    }
    const auto ops = collab::testing::set_cell(1, 0, "North");
    author.send(collab::client_msg::CellEdit{ops});
    const Bytes applied = collab::cbor_encode(
        collab::server_msg::ApplyCells{1, collab::Uuid{*platform::parse_uuid_text(author.client_id)}, ops});
    EXPECT_EQ(author.next(), applied);
    EXPECT_EQ(peer.next(), applied);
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
    EXPECT_EQ(answer.substr(answer.size() - 9), R"({"seq":2})");
    const Bytes second = collab::cbor_encode(collab::server_msg::ApplyCells{
        2, collab::Uuid{*platform::parse_uuid_text("00000000-0000-4000-8000-0000000000aa")},
        collab::testing::set_cell(2, 0, "South")});
    EXPECT_EQ(author.next(), second);
    EXPECT_EQ(peer.next(), second);

    ::kill(c.pid, SIGINT);
    EXPECT_EQ(c.wait(), 0) << c.err_text;
    EXPECT_TRUE(std::regex_match(c.lines().back(), std::regex("shutting down — flushed [01] dirty doc\\(s\\)")));
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 1, 0), "North");
    EXPECT_EQ(collab::testing::cell_of(home.path / "shop.vantor", 2, 0), "South");
}

}  // namespace
}  // namespace vantorix
