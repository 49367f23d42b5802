// The websocket task on a loopback port, met by Beast websocket clients:
// admission, joining, edits reaching every peer, refusals and bad frames,
// each answer compared with the exact CBOR of the message it stands for.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <thread>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/tests/client_frame_writer.h"
#include "collab-server/client_frame.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/ws_serve.h"

namespace collab {
namespace {

using namespace collab::testing;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kEditor = "e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0";
constexpr const char* kViewer = "7777777777777777777777777777777777777777777777777777777777777777";

struct WsServe : ::testing::Test {
    Home home;
    std::shared_ptr<ServerState> server;
    asio::io_context io{1};
    asio::thread_pool pool{2};
    std::shared_ptr<runtime::TaskStop> stop = std::make_shared<runtime::TaskStop>();
    std::optional<tcp::endpoint> bound;
    std::thread thread;
    Uuid doc{platform::random_uuid_v4()};

    WsServe() {
        IdentityMap ids;
        ids[kEditor] = Identity{"u-e", "erin", Role::Editor};
        ids[kViewer] = Identity{"u-v", "vic", Role::Viewer};
        server = std::make_shared<ServerState>(home.path, ids);
        write_project(home.path / "a.vantor", doc.bytes);
        server->catalog()->add(doc, home.path / "a.vantor");
        auto [tx, rx] = runtime::ready_report(io.get_executor());
        auto task = [this, tx = std::move(tx)]() mutable -> asio::awaitable<void> {
            auto serving = runtime::ws_accept_loop(std::move(tx), {asio::ip::address_v4::loopback(), 0}, server, pool,
                                                   std::nullopt, stop);
            (void)co_await std::move(serving);
        };
        auto wait = [this, rx = std::move(rx)]() mutable -> asio::awaitable<void> { bound = co_await rx.wait(); };
        asio::co_spawn(io, std::move(task), asio::detached);
        asio::co_spawn(io, std::move(wait), asio::detached);
        thread = std::thread([this] { io.run(); });
        for (int i = 0; i < 2000 && !bound; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~WsServe() override {
        asio::post(io, [s = stop] { s->stop(); });
        io.stop();  // connections still open end with the runtime
        if (thread.joinable()) thread.join();
        pool.join();
    }
    std::uint16_t port() const { return bound ? bound->port() : 0; }

    // The raw answer to an upgrade request for `path` with `auth` (a whole
    // header line, or empty), up to the end of its header block or the
    // connection's end.
    std::string upgrade(const std::string& path, const std::string& auth) {
        asio::io_context c;
        tcp::socket s(c);
        s.connect({asio::ip::address_v4::loopback(), port()});
        const std::string req = "GET " + path +
                                " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
                                auth + "\r\n";
        asio::write(s, asio::buffer(req));
        std::string answer;
        boost::system::error_code ec;
        asio::read_until(s, asio::dynamic_buffer(answer), "\r\n\r\n", ec);
        if (answer.rfind("HTTP/1.1 401", 0) == 0) asio::read(s, asio::dynamic_buffer(answer), ec);
        return answer;
    }
};

// A websocket client of one token.
struct Client {
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    std::string client_id, role;

    Client(std::uint16_t port, const std::string& token, const Uuid& doc) {
        ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
        ws.set_option(websocket::stream_base::decorator(
            [token](websocket::request_type& r) { r.set(boost::beast::http::field::authorization, "Bearer " + token); }));
        websocket::response_type res;
        ws.handshake(res, "127.0.0.1", "/ws/doc/" + platform::uuid_text(doc.bytes));
        client_id = std::string(res["x-client-id"]);
        role = std::string(res["x-role"]);
        ws.binary(true);
    }
    void send(const ClientMsg& m) { send_bytes(write_client_frame(m)); }
    void send_bytes(const Bytes& b) { ws.write(asio::buffer(b)); }
    Bytes next() {
        boost::beast::flat_buffer b;
        ws.read(b);
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
    Uuid id() const { return Uuid{*platform::parse_uuid_text(client_id)}; }
};

Bytes cbor(const ServerMsg& m) { return cbor_encode(m); }

ClientMsg hello(const Uuid& doc, std::optional<std::uint64_t> resume = std::nullopt, std::uint16_t protocol = 1) {
    client_msg::Hello h;
    h.protocol = protocol;
    h.doc_id = doc;
    h.resume_seq = resume;
    return h;
}

TEST_F(WsServe, AdmissionTakesExactPathsAndBearerTokens) {
    ASSERT_NE(port(), 0);
    std::string id = platform::uuid_text(doc.bytes);
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string bare;
    for (char c : id)
        if (c != '-') bare += c;
    const std::string good = std::string("Authorization: Bearer ") + kEditor + "\r\n";
    const struct Case {
        std::string path, auth;
        bool admitted;
    } cases[] = {
        {"/ws/doc/" + id, good, true},
        {"/ws/doc/" + upper, good, true},
        {"/ws/doc/{" + id + "}", good, true},
        {"/ws/doc/urn:uuid:" + id, good, true},
        {"/ws/doc/" + bare, good, true},
        {"/ws/doc/" + id + "?x=1", good, true},
        {"/ws/doc/" + id, std::string("Authorization: Bearer ") + kViewer + "\r\n", true},
        {"/ws/doc/" + id + "/", good, false},
        {"/ws/doc/", good, false},
        {"/ws/doc" + id, good, false},
        {"/WS/DOC/" + id, good, false},
        {"/ws/docx" + id, good, false},
        {"/ws/doc/" + id, "", false},
        {"/ws/doc/" + id, std::string("Authorization: bearer ") + kEditor + "\r\n", false},
        {"/ws/doc/" + id, std::string("Authorization: Bearer  ") + kEditor + "\r\n", false},
        {"/ws/doc/" + id, "Authorization: Bearer\r\n", false},
        {"/ws/doc/" + id, std::string("Authorization: Bearer ") + std::string(kEditor).substr(1) + "\r\n", false},
        {"/ws/doc/" + id, std::string("Authorization: Bearer ") + kEditor + "0\r\n", false},
        {"/ws/doc/" + id, std::string("Authorization: Bearer ") + kEditor + "\xC3\xA9\r\n", false},
        {"/ws/doc/" + id, std::string("Authorization: Bearer x\r\nAuthorization: Bearer ") + kEditor + "\r\n", false},
    };
    for (const Case& c : cases) {
        const std::string answer = upgrade(c.path, c.auth);
        if (c.admitted) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << c.path << " " << c.auth;
            EXPECT_NE(answer.find("x-client-id: "), std::string::npos);
        } else {
            EXPECT_EQ(answer, std::string(runtime::kWsRefusal)) << c.path << " " << c.auth;
        }
    }
    const std::string with_viewer = upgrade("/ws/doc/" + id, std::string("Authorization: Bearer ") + kViewer + "\r\n");
    EXPECT_NE(with_viewer.find("x-role: viewer\r\n"), std::string::npos);
    EXPECT_LT(with_viewer.find("x-client-id: "), with_viewer.find("x-role: "));
}

TEST_F(WsServe, OneTokenGetsANewClientIdEachTime) {
    Client a(port(), kEditor, doc), b(port(), kEditor, doc);
    EXPECT_EQ(a.client_id.size(), 36u);
    EXPECT_NE(a.client_id, b.client_id);
    EXPECT_EQ(a.client_id, platform::uuid_text(a.id().bytes));  // lower case, hyphenated
    EXPECT_EQ(a.role, "editor");
}

TEST_F(WsServe, AnEditReachesEveryPeerTheAuthorIncluded) {
    Client author(port(), kEditor, doc), peer(port(), kViewer, doc);
    const std::string base_url = "/files/" + platform::uuid_text(doc.bytes) + "/blob";
    author.send(hello(doc));
    EXPECT_EQ(author.next(), cbor(server_msg::Snapshot{0, base_url, 0, {}, {}}));
    peer.send(hello(doc));
    EXPECT_EQ(peer.next(), cbor(server_msg::Snapshot{0, base_url, 0, {}, {}}));

    author.send(client_msg::CellEdit{set_cell(1, 0, "North")});
    const Bytes applied = cbor(server_msg::ApplyCells{1, author.id(), set_cell(1, 0, "North")});
    EXPECT_EQ(author.next(), applied);
    EXPECT_EQ(peer.next(), applied);

    // The viewer may not edit; its connection goes on.
    peer.send(client_msg::CellEdit{set_cell(2, 0, "no")});
    EXPECT_EQ(peer.next(), cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"}));
    peer.send(client_msg::Checkpoint{});
    EXPECT_EQ(peer.next(), cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"}));
    peer.send(client_msg::ListVersions{});
    EXPECT_EQ(peer.next(), cbor(server_msg::Error{ErrorCode::Internal, "not available in this build"}));
    EXPECT_EQ(server->session(doc)->current_seq(), 1u);

    // A later client resumes from the log, or gets a snapshot at the
    // current number when it asks for more than the log holds.
    Client late(port(), kEditor, doc);
    late.send(hello(doc, 0));
    EXPECT_EQ(late.next(), applied);
    late.send(hello(doc, 7));
    EXPECT_EQ(late.next(), cbor(server_msg::Snapshot{1, base_url, 0, {}, {}}));
}

TEST_F(WsServe, BadFramesAreAnsweredAndTheConnectionGoesOn) {
    Client c(port(), kEditor, doc);
    c.send_bytes({0xFF, 0x00, 0x13});
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::Incompatible, "bad frame"}));
    c.send_bytes(Bytes(kMaxClientFrameBytes + 1, 0x00));
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::TooLarge, "bad frame"}));
    c.send(client_msg::Ping{});
    EXPECT_EQ(c.next(), cbor(server_msg::Pong{}));
    c.send(client_msg::Active{true});  // accepted without an answer
    c.send(client_msg::Ping{});
    EXPECT_EQ(c.next(), cbor(server_msg::Pong{}));
}

TEST_F(WsServe, AWrongProtocolOrAnUnknownDocumentEndsTheConnection) {
    Client c(port(), kEditor, doc);
    c.send(hello(doc, std::nullopt, 2));
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::Incompatible, "protocol mismatch"}));
    boost::beast::flat_buffer b;
    boost::system::error_code ec;
    c.ws.read(b, ec);
    EXPECT_EQ(ec, websocket::error::closed);

    const Uuid unknown{platform::random_uuid_v4()};
    Client d(port(), kEditor, unknown);
    EXPECT_EQ(d.next(), cbor(server_msg::Error{ErrorCode::NotFound, "rejected"}));
    d.ws.read(b, ec);
    EXPECT_EQ(ec, websocket::error::closed);
}

}  // namespace
}  // namespace collab
