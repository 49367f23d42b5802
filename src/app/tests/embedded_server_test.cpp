// The in-app server's start and stop against the real tasks on the shared
// runtime, on 127.0.0.1 ports the system handed out.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/apply.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"
#include "collab-server/token_store.h"
#include "src/app/embedded_server_start.h"
#include "src/core/workspace_runtime.h"
#include "src/tests/hosting_support.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;
using collab::testing::Home;
using collab::testing::LogLines;
using testing::free_port_pair;
using testing::start_server;

// Runs the in-app collaboration server against a temporary home and looks at it from outside: its
// start reply, token file, ports, log and saved project. Nearly every test goes through the
// fixture's start(), which yields either a running server or an error text; two others call the
// configuration and log-line helpers directly, and one calls run_server itself. HTTP takes the
// port asked for and websockets the one below, so the tests work with pairs of free ports. A test
// that reads a project file after a stop calls join_server_flushes() first, since the last save
// may still be under way when stop() returns.
std::string bytes_of(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The inner block closes the stream, so the whole text is in the file before the mode changes. The
// default of 0600 matters: a store that group or others can read makes the start fail, as
// AnOpenTokenStoreIsRefusedAndLeftAlone shows with 0644.
void write_tokens(const fs::path& file, const nlohmann::json& tokens, mode_t mode = 0600) {
    {
        std::ofstream out(file);
        out << tokens.dump(2);
    }
    fs::permissions(file, static_cast<fs::perms>(mode));
}

// Replies are locals of a test body, so a server still held there is destroyed before the fixture.
// The destructor then shuts the runtime down while home still exists, because members are
// destroyed after the body, in reverse order of declaration.
struct EmbeddedServerTest : ::testing::Test {
    Home home;
    WorkspaceRuntime runtime{2};
    ~EmbeddedServerTest() override { runtime.shutdown(); }

    // The reply is a variant: index 0 holds the EmbeddedServer, index 1 the error text. The tls
    // pair is certificate path, then key path; without it the server speaks plain HTTP and
    // websockets.
    ServerStartReply start(uint16_t port, std::optional<std::pair<std::string, std::string>> tls = std::nullopt,
                           const std::string& ip = "127.0.0.1") {
        return start_server(runtime.context().get_executor(), home.path.string(), port, ip, std::move(tls));
    }
};

TEST_F(EmbeddedServerTest, PortsBelowTwoAreRefused) {
    // These two ports leave no usable port below for websockets: 0 has none, and 1 would leave 0,
    // which asks the system to choose.
    for (uint16_t port : {0, 1}) {
        ServerStartReply r = start(port);
        ASSERT_EQ(r.index(), 1u) << port;
        EXPECT_EQ(std::get<1>(r), "port must be ≥ 2");
    }
    // The refusal comes before the token store is created, so a bad port leaves the folder as it
    // was.
    EXPECT_FALSE(fs::exists(home.path / "tokens.json"));
}

TEST_F(EmbeddedServerTest, TheConfigurationTakesThePortBelowForWebsockets) {
    ServerLaunch launch;
    launch.home = "/srv/p";
    // 2 is the lowest port accepted: HTTP gets 2 and websockets get 2 - 1 = 1.
    launch.port = 2;
    launch.bind_ip = boost::asio::ip::make_address("127.0.0.1");
    const ServerConfig c = embedded_server_config(launch);
    EXPECT_EQ(c.http_addr.port(), 2);
    EXPECT_EQ(c.ws_addr.port(), 1);
    EXPECT_EQ(c.token_file, fs::path("/srv/p/tokens.json"));
    EXPECT_FALSE(c.tls_cert);
}

TEST_F(EmbeddedServerTest, TheStartLineNamesBothAddresses) {
    using boost::asio::ip::make_address;
    using boost::asio::ip::tcp;
    EXPECT_EQ(embedded_server_line({make_address("0.0.0.0"), 8788}, {make_address("0.0.0.0"), 8787}, false, "/srv/p"),
              "embedded collab server: http=0.0.0.0:8788 ws=0.0.0.0:8787 tls=false home=/srv/p");
    // An IPv6 address is put in brackets so that its colons can't be confused with the one before
    // the port: "::" with 8788 becomes [::]:8788.
    EXPECT_EQ(embedded_server_line({make_address("::"), 8788}, {make_address("::"), 8787}, true, "/h"),
              "embedded collab server: http=[::]:8788 ws=[::]:8787 tls=true home=/h");
}

TEST_F(EmbeddedServerTest, AFreshFolderGetsAHostAndAnEditor) {
    LogLines log(platform::log::Level::Info);
    const uint16_t port = free_port_pair();
    ServerStartReply r = start(port);
    // The streamed message is evaluated only when the assertion fails. That is why std::get<1> is
    // harmless here; on a successful reply it would throw std::bad_variant_access.
    ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
    EmbeddedServer& s = std::get<0>(r);
    const fs::path tokens = home.path / "tokens.json";
    ASSERT_TRUE(fs::exists(tokens));
    // The comparison is for equality, so one extra permission bit for group or others fails it, as
    // does a missing owner bit.
    EXPECT_EQ(fs::status(tokens).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    // The order is part of the check: the host's entry with its empty name comes first, then the
    // generated editor, named "admin".
    ASSERT_EQ(s.invites.size(), 2u);
    EXPECT_EQ(s.invites[0].display_name, "");
    EXPECT_EQ(s.invites[0].role, "host");
    EXPECT_EQ(s.invites[0].token, s.host_token);
    EXPECT_EQ(s.invites[1].display_name, "admin");
    EXPECT_EQ(s.invites[1].role, "editor");
    EXPECT_EQ(s.invites[1].token, s.editor_token);
    EXPECT_EQ(s.http_port, port);
    EXPECT_EQ(s.ws_port, port - 1);
    EXPECT_FALSE(s.tls);
    EXPECT_EQ(s.served_folder(), home.path.string());
    auto parsed = collab::parse_identities(tokens);
    ASSERT_TRUE(parsed) << parsed.message();
    EXPECT_EQ(parsed->size(), 2u);
    // The parsed identities are keyed by token, so this lookup also shows that the token in the
    // reply is the one written to disk.
    EXPECT_EQ(parsed->at(s.host_token).user_id, "host");
    EXPECT_EQ(log.count("embedded collab server: http=127.0.0.1:" + std::to_string(port) +
                        " ws=127.0.0.1:" + std::to_string(port - 1) + " tls=false home=" + home.path.string()),
              1u);
    // The server answers on its port.
    EXPECT_EQ(testing::http_get(port, "/healthz").status, 200);
    s.stop();
}

TEST_F(EmbeddedServerTest, TheTokenStoreIsKeptOrCompleted) {
    const fs::path tokens = home.path / "tokens.json";
    // The outer keys are the tokens themselves, so "h1" and "e1" are what the reply has to hand
    // back below.
    const nlohmann::json both = {{"h1", {{"user_id", "host"}, {"display_name", ""}, {"role", "host"}}},
                                 {"e1", {{"user_id", "u-e"}, {"display_name", "ed"}, {"role", "editor"}}}};
    write_tokens(tokens, both);
    const std::string before = bytes_of(tokens);
    {
        // The block ends the first server before the store is replaced, so the second start reads
        // the new file with no other server on this home.
        ServerStartReply r = start(free_port_pair());
        ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
        EXPECT_EQ(std::get<0>(r).host_token, "h1");
        EXPECT_EQ(std::get<0>(r).editor_token, "e1");
        EXPECT_EQ(bytes_of(tokens), before) << "a store with both roles is not rewritten";
    }
    const nlohmann::json viewers = {{"v1", {{"user_id", "u1"}, {"display_name", "bob"}, {"role", "viewer"}}},
                                    {"v2", {{"user_id", "u2"}, {"display_name", "amy"}, {"role", "viewer"}}}};
    write_tokens(tokens, viewers);
    ServerStartReply r = start(free_port_pair());
    ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
    auto parsed = collab::parse_identities(tokens);
    ASSERT_TRUE(parsed) << parsed.message();
    // Two viewers were written and neither a host nor an editor, so the start adds one of each: 2
    // + 2 = 4.
    EXPECT_EQ(parsed->size(), 4u);
    EXPECT_TRUE(parsed->count("v1") && parsed->count("v2"));
    EXPECT_EQ(parsed->at(std::get<0>(r).host_token).role, collab::Role::Host);
    EXPECT_EQ(parsed->at(std::get<0>(r).editor_token).display_name, "admin");
    std::vector<std::string> names;
    for (const InviteEntry& e : std::get<0>(r).invites) names.push_back(e.display_name);
    // The names come out in sorted order, not in token order: v1 is bob and v2 is amy, yet amy is
    // listed first. The host's empty name sorts before them all.
    EXPECT_EQ(names, (std::vector<std::string>{"", "admin", "amy", "bob"}));
}

TEST_F(EmbeddedServerTest, AnOpenTokenStoreIsRefusedAndLeftAlone) {
    const fs::path tokens = home.path / "tokens.json";
    // 0644 adds read permission for group and others to a store that is otherwise well formed, so
    // the mode alone causes the refusal.
    write_tokens(tokens, {{"v1", {{"user_id", "u1"}, {"display_name", "bob"}, {"role", "viewer"}}}}, 0644);
    const std::string before = bytes_of(tokens);
    const uint16_t port = free_port_pair();
    ServerStartReply r = start(port);
    ASSERT_EQ(r.index(), 1u);
    EXPECT_NE(std::get<1>(r).find("group/world-accessible"), std::string::npos) << std::get<1>(r);
    EXPECT_EQ(bytes_of(tokens), before);
    EXPECT_TRUE(testing::can_bind(port)) << "the listeners close again";
    EXPECT_TRUE(testing::can_bind(port - 1));
}

TEST_F(EmbeddedServerTest, AnOccupiedPortFailsTheStart) {
    const uint16_t port = free_port_pair();
    {
        // The port is held only for this block. Its release lets the second block, on the same
        // pair, get past the HTTP bind and fail on websockets instead.
        testing::Occupied http(port);
        ServerStartReply r = start(port);
        ASSERT_EQ(r.index(), 1u);
        // rfind with position 0 is a prefix test: it gives 0 only if the message begins with this
        // text. The system's own wording after the colon is left open.
        EXPECT_EQ(std::get<1>(r).rfind("can't listen for http on 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u)
            << std::get<1>(r);
        EXPECT_NE(std::get<1>(r).find("(is another Vantorix instance already hosting on this port?)"), std::string::npos);
    }
    {
        testing::Occupied ws(port - 1);
        ServerStartReply r = start(port);
        ASSERT_EQ(r.index(), 1u);
        EXPECT_EQ(std::get<1>(r).rfind("can't listen for websockets on 127.0.0.1:" + std::to_string(port - 1), 0), 0u)
            << std::get<1>(r);
        EXPECT_TRUE(testing::can_bind(port)) << "the HTTP listener is closed again";
    }
    EXPECT_FALSE(fs::exists(home.path / "tokens.json")) << "nothing is written before both listeners are bound";
}

TEST_F(EmbeddedServerTest, TlsServesWithTheGivenCertificate) {
    const collab::testing::CertAndKey ck = collab::testing::make_cert_and_key(collab::testing::KeyKind::P256);
    const fs::path cert = home.path / "cert.pem", key = home.path / "key.pem";
    // The unnamed streams are destroyed at the end of their statements, which closes both files
    // before the server reads them.
    std::ofstream(cert) << ck.cert_pem;
    std::ofstream(key) << ck.key_pkcs8_pem;
    const uint16_t port = free_port_pair();
    auto started = std::chrono::steady_clock::now();
    {
        ServerStartReply r = start(port, std::make_pair(cert.string(), key.string()));
        ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
        EXPECT_TRUE(std::get<0>(r).tls);
        EXPECT_EQ(testing::https_get(port, "/healthz"), 200);
        // The clock is set again here so that the bound below measures stop() alone, without the
        // start and the HTTPS request.
        started = std::chrono::steady_clock::now();
        std::get<0>(r).stop();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    // Both TLS listeners are gone at once.
    ServerStartReply again = start(port, std::make_pair(cert.string(), key.string()));
    // The second start uses the same port straight after the first server went away, so a listener
    // still held would make it fail.
    ASSERT_EQ(again.index(), 0u) << std::get<1>(again);

    // The server in `again` is still running on the first pair, so this start needs another one;
    // otherwise the error could be about an occupied port and not the missing certificate.
    ServerStartReply bad = start(free_port_pair(), std::make_pair((home.path / "none.pem").string(), key.string()));
    ASSERT_EQ(bad.index(), 1u);
    EXPECT_EQ(std::get<1>(bad).rfind("tls: ", 0), 0u) << std::get<1>(bad);
}

TEST_F(EmbeddedServerTest, AStopFreesThePortsForTheNextStart) {
    const uint16_t port = free_port_pair();
    // Each round binds the same pair that the round before has just left, with a request in
    // between, so the ports have carried a real connection by the time they are bound again.
    for (int i = 0; i < 20; ++i) {
        ServerStartReply r = start(port);
        ASSERT_EQ(r.index(), 0u) << "start " << i << ": " << std::get<1>(r);
        ASSERT_EQ(testing::http_get(port, "/healthz").status, 200) << i;
        const auto before = std::chrono::steady_clock::now();
        std::get<0>(r).stop();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
        EXPECT_FALSE(std::get<0>(r).running());
    }
}

TEST_F(EmbeddedServerTest, AStartNobodyReceivesStopsItself) {
    const uint16_t port = free_port_pair();
    ServerLaunch launch;
    launch.runtime = runtime.context().get_executor();
    launch.home = home.path.string();
    launch.port = port;
    launch.bind_ip = boost::asio::ip::make_address("127.0.0.1");
    // The sender goes into the launch, while the receiver is moved into a local and destroyed
    // before the server runs. The reply therefore has no one to go to.
    auto [tx, rx] = platform::runtime::oneshot<ServerStartReply>();
    launch.reply = std::move(tx);
    { auto dropped = std::move(rx); }
    // The checks follow with no waiting, so they count on the start and the stop both being over
    // when this call returns.
    runtime::run_server(std::move(launch));
    EXPECT_TRUE(fs::exists(home.path / "tokens.json")) << "the start went through";
    EXPECT_TRUE(testing::can_bind(port));
    EXPECT_TRUE(testing::can_bind(port - 1));
}

TEST_F(EmbeddedServerTest, TheLastSaveOfAStopIsJoinedAtQuit) {
    LogLines log(platform::log::Level::Info);
    const collab::Uuid id{platform::random_uuid_v4()};
    const fs::path file = home.path / "shop.vantor";
    // The project is in the home before the start, and the server later opens it by this id, not
    // by its file name.
    collab::testing::write_project(file, id.bytes);
    ServerStartReply r = start(free_port_pair());
    ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
    EmbeddedServer& s = std::get<0>(r);
    {
        // The block lets go of the session handle before the stop, so the test itself doesn't hold
        // the document open while it is being saved.
        auto session = s.state->get_or_open_session(id);
        ASSERT_TRUE(session);
        ASSERT_TRUE(collab::apply_doc_ops(**session, collab::Uuid{platform::random_uuid_v4()},
                                          collab::testing::set_cell(0, 0, "West"))
                        .ok());
    }
    s.stop();
    // The file may be read only after this call; before it, the save begun by the stop might not
    // have reached the disk.
    join_server_flushes();
    EXPECT_EQ(collab::testing::cell_of(file, 0, 0), "West");
    // Unless the autosave's tick came first, the stop's save wrote it.
    EXPECT_LE(log.count("collab server: flushed 1 doc(s) on stop"), 1u);
}

// Whether the peer ends the connection on `fd` (an end of stream or a
// reset) within `limit`; bytes still on their way are read past.
bool ends_within(int fd, std::chrono::milliseconds limit) {
    // The deadline is fixed once, so a peer that keeps sending can't stretch the limit with each
    // read.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Leaving at zero or below also keeps a negative timeout away from poll, which would take
        // it as a wait without end.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char sink[4096];
        const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        // A read of 0 is an orderly end, and an error such as a reset counts as an end too.
        // "Nothing there yet" and an interrupted call go round again, as do bytes received.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
    }
}

bool refused(uint16_t port) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket s(io);
    boost::system::error_code ec;
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    // Only a refusal counts, which on loopback means that nobody listens on the port. A successful
    // connect gives false.
    return ec == boost::asio::error::connection_refused;
}

TEST_F(EmbeddedServerTest, AStopEndsTheConnectionsItAcceptedAndKeepsTheirEdits) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    namespace websocket = beast::websocket;
    using tcp = boost::asio::ip::tcp;
    const collab::Uuid id{platform::random_uuid_v4()};
    const fs::path file = home.path / "shop.vantor";
    collab::testing::write_project(file, id.bytes);
    const uint16_t port = free_port_pair();
    ServerStartReply r = start(port);
    ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
    EmbeddedServer& s = std::get<0>(r);
    const tcp::endpoint http_at{boost::asio::ip::make_address("127.0.0.1"), port};
    const tcp::endpoint ws_at{boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port - 1)};

    // An HTTP client that keeps its connection after an answer.
    boost::asio::io_context io;
    tcp::socket web(io);
    web.connect(http_at);
    // Two answers over one socket prove that the server really keeps the connection open, so the
    // stop below has an idle one to end.
    for (int i = 0; i < 2; ++i) {
        http::request<http::empty_body> ask{http::verb::get, "/healthz", 11};
        ask.set(http::field::host, "127.0.0.1");
        http::write(web, ask);
        beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        http::read(web, buffer, answer);
        ASSERT_EQ(answer.result_int(), 200);
        ASSERT_TRUE(answer.keep_alive());
    }

    // A websocket editor on the shared document whose edit has been applied.
    websocket::stream<tcp::socket> ws(io);
    ws.next_layer().connect(ws_at);
    // The decorator adds the token to the upgrade request, so it has to be set before the
    // handshake sends that request.
    ws.set_option(websocket::stream_base::decorator(
        [token = s.editor_token](websocket::request_type& q) { q.set(http::field::authorization, "Bearer " + token); }));
    ws.handshake("127.0.0.1", "/ws/doc/" + platform::uuid_text(id.bytes));
    ws.binary(true);
    auto send = [&](const collab::ClientMsg& m) { ws.write(boost::asio::buffer(collab::client_msg::serialize_cbor(m))); };
    collab::client_msg::Hello hello;
    hello.doc_id = id;
    send(hello);
    send(collab::client_msg::CellEdit{collab::testing::set_cell(0, 0, "West")});
    // The ping serves as a marker: its pong comes after the answers to the hello and the edit, so
    // the edit has been applied once it is seen.
    send(collab::client_msg::Ping{});
    const std::vector<std::uint8_t> pong = collab::cbor_encode(collab::ServerMsg(collab::server_msg::Pong{}));
    for (;;) {
        beast::flat_buffer b;
        ws.read(b);
        auto d = b.cdata();
        const auto* bytes = static_cast<const std::uint8_t*>(d.data());
        // Other frames, such as the snapshot and the applied edit, are read and dropped until one
        // matches the encoded pong byte for byte.
        if (std::vector<std::uint8_t>(bytes, bytes + d.size()) == pong) break;
    }
    ASSERT_EQ(s.state->session(id)->current_seq(), 1u);

    s.stop();
    // Both checks read the raw sockets, beneath the HTTP and websocket layers. A websocket close
    // frame would be read past as ordinary bytes; only the end of the TCP connection satisfies
    // them.
    EXPECT_TRUE(ends_within(web.native_handle(), std::chrono::seconds(1))) << "the keep-alive connection";
    EXPECT_TRUE(ends_within(ws.next_layer().native_handle(), std::chrono::seconds(1))) << "the websocket";
    EXPECT_TRUE(refused(port));
    EXPECT_TRUE(refused(port - 1));
    join_server_flushes();
    EXPECT_EQ(collab::testing::cell_of(file, 0, 0), "West");
}

}  // namespace
}  // namespace vantorix
