// The websocket transport of an attached document, met where the session
// meets it: its two channels. Against the real server's HTTP API and
// websocket plane in the process (the greeting, a peer's edit, the roles,
// a refused token, the plane stopped and restarted on the same port), and
// against a small Beast server of the tests' own that answers what a test
// picks (the version answer, the handshake's fields, frame sizes, closes).
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <openssl/pem.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/client_msg_decode.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/apply.h"
#include "collab-server/tests/tls_fixture.h"
#include "collab-server/tls_config.h"
#include "collab-server/ws_serve.h"
#include "src/collab/collab_tls.h"
#include "src/collab/tests/ws_plane.h"
#include "platform/core/log.h"
#include "src/collab/tests/real_server.h"
#include "src/collab/ws_transport.h"

namespace vantorix {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::kDocBytes;

// Drives the transport through a Session, which holds the test's ends of the message and event
// channels and the applied number, and checks the events that come back in order. The
// WsTransportRealServer tests put a RealServer and a Plane behind it, once over TLS; the
// WsTransport tests call the parsing helpers directly or run a Fixture, whose thread answers the
// version probe and hands each upgraded connection to on_connection. A test picks the Fixture's
// answers before Session::start, because the transport is spawned there. Waits are bounded by this
// limit unless a test passes its own.
constexpr auto kWait = 10s;

// ---------------------------------------------------------------- the session's side

// The session's ends of the transport's two channels, with the transport
// started on a runtime of the test's own.
struct Session {
    SharedRuntime runtime = std::make_shared<WorkspaceRuntime>(2);
    platform::Sender<ClientMsg> outgoing;
    // Optional so that a test can reset it, which drops the receiver and plays a session that has
    // gone away.
    std::optional<platform::Receiver<LinkEvent>> events;
    // Shared with the transport, which puts its current value into the greeting of each new
    // connection; a test changes it while the transport runs, hence the atomic.
    std::shared_ptr<std::atomic<std::uint64_t>> applied = std::make_shared<std::atomic<std::uint64_t>>(0);

    // `before` runs with the job's outgoing sender before the spawn, so a
    // test can leave messages waiting.
    void start(std::string server, std::string token, std::string peer_id = "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d",
               std::chrono::milliseconds pause = 100ms, std::function<void()> before = {}) {
        auto [out_tx, out_rx] = platform::channel<ClientMsg>();
        auto [ev_tx, ev_rx] = platform::channel<LinkEvent>();
        outgoing = std::move(out_tx);
        events.emplace(std::move(ev_rx));
        TransportJob job;
        job.server = std::move(server);
        job.token = std::move(token);
        job.peer_id = std::move(peer_id);
        job.outgoing = std::move(out_rx);
        job.events = std::move(ev_tx);
        job.doc_id = kDocBytes;
        job.applied_seq = applied;
        job.retry_pause = pause;
        // outgoing has been assigned by now, so a callback that refers to this session can already
        // send through it.
        if (before) before();
        spawn_collab_ws_transport(runtime, std::move(job));
    }
    // Members are destroyed after this body, so the runtime is told to shut down while the channel
    // ends and the applied number still exist.
    ~Session() { runtime->shutdown(); }

    // An empty result means that no event was received within the limit. Most callers turn that
    // into a failure, but a test may also expect it to show that the link stayed quiet.
    std::optional<LinkEvent> next(std::chrono::milliseconds limit = kWait) {
        auto got = events->recv_for(limit);
        if (!got) return std::nullopt;
        return std::move(*got.value);
    }
    // The next event, which must be a Connected.
    link_event::Connected connected() {
        // The event is consumed whatever its kind. A wrong or missing one is recorded as a failure
        // and a default Connected is returned, so the test runs on and later checks may fail as a
        // consequence.
        auto e = next();
        EXPECT_TRUE(e && std::holds_alternative<link_event::Connected>(*e)) << describe(e);
        if (e && std::holds_alternative<link_event::Connected>(*e)) return std::get<link_event::Connected>(*e);
        return {};
    }
    // The next event, which must be a Message.
    ServerMsg message() {
        auto e = next();
        EXPECT_TRUE(e && std::holds_alternative<link_event::Message>(*e)) << describe(e);
        if (e && std::holds_alternative<link_event::Message>(*e)) return std::get<link_event::Message>(*e).msg;
        // Only a filler for the failed case: a test that compares the result with a Pong has
        // already been failed by the EXPECT above.
        return server_msg::Pong{};
    }
    // The next ApplyCells, past the peers' comings and goings.
    std::optional<server_msg::ApplyCells> batch() {
        // Messages of other kinds are taken off the channel and dropped, so a test that needs one
        // of them has to read it before calling this. Each turn waits up to kWait anew, so the
        // limit holds per event and not for the whole search. A Connected or Disconnected ends the
        // search as a failure.
        for (;;) {
            auto e = next();
            if (!e || !std::holds_alternative<link_event::Message>(*e)) {
                ADD_FAILURE() << "expected a batch, got " << describe(e);
                return std::nullopt;
            }
            auto& m = std::get<link_event::Message>(*e).msg;
            if (auto* a = std::get_if<server_msg::ApplyCells>(&m)) return std::move(*a);
        }
    }
    void disconnected() {
        auto e = next();
        EXPECT_TRUE(e && std::holds_alternative<link_event::Disconnected>(*e)) << describe(e);
    }
    static std::string describe(const std::optional<LinkEvent>& e) {
        if (!e) return "no event";
        if (std::holds_alternative<link_event::Connected>(*e)) return "Connected";
        if (std::holds_alternative<link_event::Disconnected>(*e)) return "Disconnected";
        // Reached only when the event is neither Connected nor Disconnected; the number is the
        // position of the message's type in the ServerMsg variant.
        return "Message of kind " + std::to_string(std::get<link_event::Message>(*e).msg.index());
    }
};

// Every log record while it lives.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // Member initializers run before the constructor's body, so this keeps the level from before
    // set_level changes it.
    platform::log::Level was = platform::log::level();
    explicit LogLines(platform::log::Level level = platform::log::Level::Warn) {
        platform::log::set_level(level);
        platform::log::set_sink([this](std::string_view line) {
            // Records can come from the transport's threads while the test thread searches the
            // lines, so both sides take the mutex.
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    ~LogLines() {
        // The sink refers to this object, so it is removed before the lines and the mutex are
        // destroyed.
        platform::log::set_sink(nullptr);
        platform::log::set_level(was);
    }
    std::vector<std::string> containing(const std::string& text) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
};

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = kWait) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return pred();
}

ClientMsg decode_client(const Bytes& bytes) {
    cbor::Decoder in{std::span<const std::uint8_t>(bytes)};
    auto m = collab::decode_client_msg(in);
    EXPECT_TRUE(m) << m.message();
    // A frame that does not decode fails the test but still yields a message, so a caller on the
    // Fixture's thread can go on and the test thread reports the mismatch.
    return m ? std::move(*m) : ClientMsg{client_msg::Ping{}};
}

// ---------------------------------------------------------------- the real server

// The real server's websocket plane over the same state as its HTTP API, on
// 127.0.0.1; stopped and started again on the port it first took.
// The real plane, started on port 0 (or its own port again after a halt).
struct Plane : testing::WsPlane {
    // The base constructor has already started the listener with its own start, so only the
    // outcome is checked here. EXPECT is used because the ASSERT macros contain a return that a
    // constructor does not allow.
    explicit Plane(std::shared_ptr<collab::ServerState> s, std::optional<collab::tls::ServerTlsConfig> t = std::nullopt)
        : WsPlane(std::move(s), std::move(t)) {
        EXPECT_TRUE(started);
    }
    // Hides the base's start, which is not virtual, so that a restart that does not come up ends
    // in a fatal failure. It has to be called on a Plane for the check to run.
    void start() {
        WsPlane::start();
        ASSERT_TRUE(started);
    }
};

// A raw websocket peer of the real server with its own token.
struct Peer {
    asio::io_context io;
    // Built on io and therefore declared after it, so that the stream is destroyed first.
    websocket::stream<tcp::socket> ws{io};
    // Joins with blocking calls: connect, upgrade, Hello, then one read. The constructor returns
    // only after the server has answered the Hello, so an edit sent afterwards comes from a peer
    // that has been greeted.
    Peer(std::uint16_t port, const std::string& token) {
        ws.next_layer().connect({asio::ip::address_v4::loopback(), port});
        // The decorator adds the header to the upgrade request, so it has to be set before the
        // handshake.
        ws.set_option(websocket::stream_base::decorator(
            [token](websocket::request_type& r) { r.set(http::field::authorization, "Bearer " + token); }));
        ws.handshake("127.0.0.1", "/ws/doc/" + testing::kRealDoc);
        ws.binary(true);
        // Zero turns off Beast's own limit on the size of a message.
        ws.read_message_max(0);
        client_msg::Hello hello;
        hello.doc_id = kDocBytes;
        send(hello);
        beast::flat_buffer greeting;  // the Snapshot or the replay's first batch
        ws.read(greeting);
    }
    void send(const ClientMsg& m) {
        auto bytes = collab::client_msg::serialize_cbor(m);
        ws.write(asio::buffer(bytes));
    }
    void edit(std::uint32_t row, std::string value) {
        send(client_msg::CellEdit{{doc_op::CellSet{collab::sheet_id_for_name("Sales"), row, 0, std::move(value)}}});
    }
};

// The order of the members matters: the plane serves the state of real and so comes after it.
// Destruction runs backwards, so the session shuts down first, then the plane halts, then the
// server goes.
struct RealSetup {
    testing::RealServer real;
    Plane plane{real.state};
    Session session;
};

TEST(WsTransportRealServer, ConnectsGreetsAndHandsAPeersEditOverAsAMessage) {
    RealSetup s;
    s.session.start(s.real.host_port(), "editor-token");
    const link_event::Connected up = s.session.connected();
    EXPECT_TRUE(up.can_edit);
    EXPECT_TRUE(collab::parse_uuid_text(up.client_id)) << up.client_id;

    Peer other(s.plane.port, "editor-token");
    other.edit(4, "from the other window");
    // batch() passes over the greeting's other messages and the news of the peer's arrival, so the
    // first batch of a new document is what is checked here, with number 1 and a single operation.
    auto m = s.session.batch();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 1u);
    ASSERT_EQ(m->ops.size(), 1u);
    const auto* set = std::get_if<doc_op::CellSet>(&m->ops[0]);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->row, 4u);
    EXPECT_EQ(set->value, std::optional<std::string>("from the other window"));
}

TEST(WsTransportRealServer, TheTokensRoleDecidesWhetherTheLinkMayEdit) {
    const struct Case {
        const char* token;
        bool can_edit;
    } cases[] = {{"editor-token", true}, {"viewer-token", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        // Server, plane and session are new for each token, so neither case sees the other's
        // document or connections.
        RealSetup s;
        s.session.start(s.real.host_port(), c.token);
        EXPECT_EQ(s.session.connected().can_edit, c.can_edit);
    }
}

TEST(WsTransportRealServer, ARefusedTokenNeverConnectsAndIsRetriedWithAWarning) {
    // Declared before the setup and so destroyed after it: the session's runtime is shut down
    // while the sink is still in place.
    LogLines log;
    RealSetup s;
    s.session.start(s.real.host_port(), "not-a-token", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 50ms);
    // Each refused attempt reports a Disconnected with no Connected ahead of it; a Connected in
    // between would fail disconnected().
    for (int attempt = 0; attempt < 2; ++attempt) s.session.disconnected();
    const auto warned = log.containing("collab ws: websocket handshake: ");
    // At least two and not exactly two, because with a pause of 50 ms a third attempt may already
    // have been logged.
    EXPECT_GE(warned.size(), 2u);
    for (const auto& line : warned) {
        EXPECT_NE(line.find("WARN"), std::string::npos) << line;
        EXPECT_NE(line.find("Vantorix::modal_connect"), std::string::npos) << line;
        EXPECT_EQ(line.find("not-a-token"), std::string::npos) << "the token stays out of the log: " << line;
    }
}

TEST(WsTransportRealServer, AfterTheServerStopsTheNextGreetingResumesAfterTheLastAppliedBatch) {
    RealSetup s;
    s.session.start(s.real.host_port(), "editor-token");
    s.session.connected();
    // The server answers the upgrade before the connection takes the
    // document's broadcasts; a peer's edit in between reaches this fresh
    // session in its greeting's state, not as a batch. The Pong comes once
    // the connection reads, so the peer's batches come live.
    s.session.outgoing.send(client_msg::Ping{});
    for (;;) {
        auto e = s.session.next();
        ASSERT_TRUE(e) << "no Pong";
        const auto* m = std::get_if<link_event::Message>(&*e);
        if (m && std::holds_alternative<server_msg::Pong>(m->msg)) break;
    }
    {
        Peer other(s.plane.port, "editor-token");
        other.edit(0, "one");
        other.edit(1, "two");
    }
    // A batch the greeting's replay and the live broadcast both carry comes
    // twice; the session applies each number once, in order.
    for (std::uint64_t seq : {1u, 2u}) {
        // If 1, 1, 2 arrive, the first turn takes 1, and the second drops the repeated 1 and takes
        // 2. If a number were missing, say 1 and then 3, the loop would stop at 3 and the
        // comparison would fail.
        auto m = s.session.batch();
        while (m && m->seq < seq) m = s.session.batch();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->seq, seq);
        s.session.applied->store(seq);  // as the session does once it applied the batch
    }

    s.plane.halt();
    // Whatever the peers' leaving brought, the link then goes down.
    for (;;) {
        auto e = s.session.next();
        ASSERT_TRUE(e);
        if (std::holds_alternative<link_event::Disconnected>(*e)) break;
        // Only messages may come ahead of the Disconnected. A Connected here would mean that the
        // link had gone down and up unnoticed.
        ASSERT_TRUE(std::holds_alternative<link_event::Message>(*e));
    }
    s.plane.start();  // the same port
    s.session.connected();
    // A greeting with the start number 0 would replay batches 1 and 2 here.
    Peer other(s.plane.port, "editor-token");
    // The document lives in the server's state, which outlasts the plane, so the numbering goes
    // on: after batches 1 and 2 this edit becomes 3.
    other.edit(2, "three");
    auto m = s.session.batch();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 3u);
}

// The real server over TLS with a self-signed certificate for "localhost":
// its HTTP API for the probe and its websocket plane, with the pin store in
// a folder of the test's own.
struct TlsSetup {
    // The process id keeps test processes that run at the same time out of each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("ws-transport-tls-" + std::to_string(::getpid()));
    collab::testing::CertAndKey cert = collab::testing::make_cert_and_key(collab::testing::KeyKind::P256);
    // Empty when the variable was not set, so that the destructor can tell a restore from an
    // unset.
    std::optional<std::string> pins_before;
    testing::RealServer real;
    // Both servers are optional because they load the certificate from files that the
    // constructor's body has yet to write.
    std::optional<collab::testing::HttpsServer> https;
    std::optional<Plane> plane;

    TlsSetup() {
        // Copied into a string at once, since the setenv below may invalidate the pointer that
        // getenv returned.
        if (const char* p = std::getenv("VANTORIX_COLLAB_PINS")) pins_before = p;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "cert.pem") << cert.cert_pem;
        std::ofstream(dir / "key.pem") << cert.key_pkcs8_pem;
        ::setenv("VANTORIX_COLLAB_PINS", (dir / "pins.json").c_str(), 1);
        https.emplace(real.state, (dir / "cert.pem").string(), (dir / "key.pem").string());
        auto config = collab::tls::load_tls_config(dir / "cert.pem", dir / "key.pem");
        EXPECT_TRUE(config) << config.message();
        plane.emplace(real.state, *config);
    }
    ~TlsSetup() {
        // Reset by hand, because as members the servers would otherwise outlive this body, and
        // with it the pin variable and the folder that holds their certificate files.
        plane.reset();
        https.reset();
        if (pins_before) {
            ::setenv("VANTORIX_COLLAB_PINS", pins_before->c_str(), 1);
        } else {
            ::unsetenv("VANTORIX_COLLAB_PINS");
        }
        std::filesystem::remove_all(dir);
    }
    // "https://localhost:<port>", the address a TLS server is joined by.
    std::string address() const { return https->url(""); }
    // Parses the PEM text and uses the product's own fingerprint function, so the pin has the form
    // the transport compares with. The memory BIO reads cert_pem in place without copying it, and
    // both OpenSSL objects are freed here after the fingerprint has been taken.
    std::string fingerprint() const {
        BIO* bio = BIO_new_mem_buf(cert.cert_pem.data(), static_cast<int>(cert.cert_pem.size()));
        X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        std::string out = collab_tls::cert_fingerprint(x);
        X509_free(x);
        BIO_free(bio);
        return out;
    }
};

TEST(WsTransportRealServer, ATlsServerIsReachedOnlyThroughItsPinnedCertificate) {
    LogLines log;
    TlsSetup tls;
    {
        // Unknown to the compiled-in roots and not pinned: refused at the probe.
        Session s;
        // This session lives in a block of its own and is gone before the pin is saved, so the two
        // halves of the test do not share a link.
        s.start(tls.address(), "editor-token");
        s.disconnected();
        EXPECT_EQ(log.containing("collab ws: version probe: ").size(), 1u);
    }
    // Saved before the second session starts and under the key made from the same address. The
    // certificate is self-signed, so this entry is what the second attempt has and the first did
    // not.
    collab_tls::save_cert_pins(collab_tls::pin_key(tls.address()), tls.fingerprint());
    Session s;
    s.start(tls.address(), "viewer-token");
    EXPECT_FALSE(s.connected().can_edit) << "the upgrade went through over TLS";
    // Another collaborator's edit, published to every live connection.
    auto session = tls.real.state->get_or_open_session(collab::Uuid{kDocBytes});
    // A Peer speaks plain TCP and cannot join this plane, so the edit is applied directly to the
    // document's session on the server and reaches the link as a broadcast.
    ASSERT_TRUE(session);
    const collab::Uuid origin{collab::Uuid{uuid_v4()}};
    ASSERT_TRUE(collab::apply_doc_ops(**session, origin,
                                      {doc_op::CellSet{collab::sheet_id_for_name("Sales"), 3, 0, "over tls"}})
                    .ok());
    auto m = s.batch();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->seq, 1u);
}

// ---------------------------------------------------------------- the tests' own server

// What one upgrade asked, and what its connection read.
struct Upgrade {
    // An absent header reads as an empty string here.
    std::string authorization;
    // Empty when the header was absent, which an empty header value would not be.
    std::optional<std::string> peer_id;
    std::string target;
};

// A Beast server on 127.0.0.1, port 0, one connection at a time on one
// thread: "/version" gets `version_body` with `version_status`, an upgrade
// is accepted with the picked answer fields and handed to `on_connection`.
// Every step is logged, in order, as "probe" or "upgrade".
class Fixture {
public:
    using Ws = websocket::stream<tcp::socket>;

    Fixture() {
        acceptor_.open(tcp::v4());
        acceptor_.set_option(tcp::acceptor::reuse_address(true));
        acceptor_.bind({asio::ip::address_v4::loopback(), 0});
        acceptor_.listen();
        // The system picked the port at the bind to 0, so it can only be read back now.
        port_ = acceptor_.local_endpoint().port();
        // Points the transport back at this same listener, so the probe and the upgrade are both
        // seen here, in order.
        version_body = "{\"ws_port\":" + std::to_string(port_) + "}";
        // Started last, because serve needs the listening acceptor.
        thread_ = std::thread([this] { serve(); });
    }
    ~Fixture() {
        // serve blocks in accept and would not notice the flag by itself, so the flag is set first
        // and a throwaway connection then makes accept return.
        stopping_ = true;
        boost::system::error_code ec;
        tcp::socket wake(io_);
        wake.connect({asio::ip::address_v4::loopback(), port_}, ec);
        // Waits for a running on_connection as well. Tests declare the Session after the Fixture,
        // so it is destroyed first and a handler that is still draining sees its client leave; the
        // other way round this join could wait for a client that stays connected.
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Set before the transport starts.
    std::string version_body;
    http::status version_status = http::status::ok;
    std::optional<std::string> client_id = "c1d2e3f4-0000-4000-8000-000000000001";
    std::optional<std::string> role = "editor";
    // Takes the greeting and returns, which drops the connection. A test that needs the link to
    // stay up sets a handler that drains.
    std::function<void(Ws&)> on_connection = [](Ws& ws) { read_frame(ws); };

    std::vector<std::string> steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    std::vector<Upgrade> upgrades() {
        std::lock_guard lock(mutex_);
        return upgrades_;
    }
    std::size_t count(const std::string& step) {
        auto all = steps();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), step));
    }

    // One whole message from the client; empty once the connection ended.
    static std::optional<Bytes> read_frame(Ws& ws) {
        // A flat_buffer keeps the message in one contiguous piece, even if it came in several
        // frames, so it can be copied as a single range.
        beast::flat_buffer b;
        boost::system::error_code ec;
        ws.read(b, ec);
        if (ec) return std::nullopt;
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
    // Reads until the client goes away.
    static void drain(Ws& ws) {
        // Reading also makes Beast answer pings and a close frame from the client, so the loop
        // ends after a closing handshake as well as after a dropped socket.
        while (read_frame(ws)) {
        }
    }

private:
    void serve() {
        while (!stopping_) {
            tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            // The flag is checked again after accept, so the destructor's wake-up connection is
            // not handled as a request.
            if (ec || stopping_) return;
            handle(std::move(socket));
        }
    }

    void handle(tcp::socket socket) {
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        if (!websocket::is_upgrade(request)) {
            // Logged before the answer is written, so a client that has its answer can rely on the
            // step being in the list.
            log("probe");
            http::response<http::string_body> answer{version_status, 11};
            answer.body() = version_body;
            // Sets the Content-Length from the body, so this has to follow the assignment of the
            // body.
            answer.prepare_payload();
            http::write(socket, answer, ec);
            return;
        }
        Upgrade up;
        up.authorization = std::string(request[http::field::authorization]);
        if (auto it = request.find("x-peer-id"); it != request.end()) up.peer_id = std::string(it->value());
        up.target = std::string(request.target());
        {
            // The upgrade and its step are recorded before the accept. Once a test has seen
            // Connected, steps() and upgrades() therefore already hold that connection, and no
            // wait is needed before checking them.
            std::lock_guard lock(mutex_);
            upgrades_.push_back(up);
        }
        log("upgrade");
        Ws ws(std::move(socket));
        ws.set_option(websocket::stream_base::decorator([this](websocket::response_type& r) {
            // An empty optional leaves the header out altogether, which lets a test play a server
            // that does not send it.
            if (client_id) r.set("x-client-id", *client_id);
            if (role) r.set("x-role", *role);
        }));
        // The request has already been read from the socket above, so it is passed in; an accept
        // without it would wait for another one.
        ws.accept(request, ec);
        if (ec) return;
        ws.binary(true);
        ws.read_message_max(0);
        // ws is local to this method, so when the handler returns the socket is closed without a
        // closing handshake, unless the handler did one itself.
        on_connection(ws);
    }

    void log(std::string step) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
    }

    asio::io_context io_;
    // Uses io_, so it is declared after it.
    tcp::acceptor acceptor_{io_};
    std::uint16_t port_ = 0;
    // Written by the test's thread and read by the serving one.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> steps_;
    std::vector<Upgrade> upgrades_;
};

void send(Fixture::Ws& ws, const Bytes& bytes) { ws.write(asio::buffer(bytes)); }
Bytes cbor(const ServerMsg& m) { return collab::cbor_encode(m); }

// An Error message whose encoding is exactly `size` bytes.
Bytes error_of_size(std::size_t size) {
    server_msg::Error e{collab::ErrorCode::Internal, std::string(size, 'x')};
    const std::size_t overhead = cbor(e).size() - size;
    e.message.assign(size - overhead, 'x');
    Bytes b = cbor(e);
    EXPECT_EQ(b.size(), size);
    return b;
}

TEST(WsTransport, TheWebsocketPortComesFromTheVersionAnswer) {
    // JSON without a usable number under "ws_port" gives 8787, also when the document is an array
    // or a bare number; only text that does not parse is an error. A whole number keeps its low 16
    // bits, so 74536 becomes 74536 - 65536 = 9000, and 0 is passed on as 0.
    const struct Case {
        const char* body;
        std::optional<std::uint16_t> port;  // none: the body is not JSON
    } cases[] = {
        {"{}", 8787},
        {"{\"ws_port\":-1}", 8787},
        {"{\"ws_port\":8787.5}", 8787},
        {"{\"ws_port\":\"9000\"}", 8787},
        {"{\"ws_port\":null}", 8787},
        {"{\"ws_port\":9000}", 9000},
        {"{\"ws_port\":74536}", 9000},
        {"{\"ws_port\":0}", 0},
        {"{\"error\":\"not found\"}", 8787},
        {"[9000]", 8787},
        {"9000", 8787},
        {"<html>404</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto port = ws_port_from_version(c.body);
        // Fatal, so that the comparison below reads the port only when there is one.
        ASSERT_EQ(port.ok(), c.port.has_value()) << (port ? "" : port.message());
        if (c.port) {
            EXPECT_EQ(*port, *c.port);
        }
    }
}

TEST(WsTransport, TheHostIsTheAddressLessItsSchemeAndANumericPort) {
    const struct Case {
        const char* server;
        const char* host;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1"},
        {"collab.example.org:443", "collab.example.org"},
        {"https://collab.example.org:8443", "collab.example.org"},
        {"[::1]:9000", "[::1]"},
        {"https://[fe80::1]:9000", "[fe80::1]"},
        {"collab.example.org", "collab.example.org"},
        {"collab.example.org:", "collab.example.org:"},
        {"collab.example.org:80a", "collab.example.org:80a"},
        {"[::1]", "[::1]"},
        {"http://host:1", "http://host"},  // only "https://" is a scheme here
        {"HTTPS://host:1", "HTTPS://host"},
    };
    for (const Case& c : cases) EXPECT_EQ(ws_host(c.server), c.host) << c.server;
}

TEST(WsTransport, HeaderValuesRefuseControlBytesButTheTab) {
    const struct Case {
        // A std::string and not a character pointer, because one case holds a zero byte, at which
        // a plain literal would end.
        std::string value;
        bool valid;
    } cases[] = {
        {"Bearer abc", true}, {"Bearer a\tb", true}, {"Bearer caf\xc3\xa9", true}, {"", true},
        {"Bearer a\nb", false}, {"Bearer a\rb", false}, {std::string("a\0b", 3), false}, {"a\x7f", false},
        {"a\x1f", false},
    };
    // In these cases the refused bytes are 0x00, newline, carriage return, 0x1f and 0x7f. The tab
    // passes, and so do bytes from 0x80 up, such as the two of the accented letter, and an empty
    // value.
    for (const Case& c : cases) EXPECT_EQ(is_header_value(c.value), c.valid) << c.value;
}

TEST(WsTransport, TheProbedPortIsUsedWhateverTheVersionAnswersStatus) {
    const struct Case {
        http::status status;
        int above_port;  // added to the fixture's port in the answer
    } cases[] = {
        {http::status::ok, 65536},  // truncated to 16 bits
        {http::status::not_found, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        Fixture f;
        f.version_status = c.status;
        // With the fixture on port 40000 the first case answers 105536, whose low 16 bits are
        // 40000 again. The upgrade reaches this fixture only if the transport cuts the number the
        // same way.
        f.version_body = "{\"error\":\"x\",\"ws_port\":" + std::to_string(f.port() + c.above_port) + "}";
        Session s;
        s.start(f.address(), "tok");
        s.connected();
        EXPECT_EQ(f.steps(), (std::vector<std::string>{"probe", "upgrade"}));
        const auto up = f.upgrades();
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].target, "/ws/doc/" + testing::kRealDoc);
        EXPECT_EQ(up[0].authorization, "Bearer tok");
    }
}

TEST(WsTransport, TheLinkIsReportedUpBeforeAnyOfItsFrames) {
    Fixture f;
    // The Pong is written as soon as the upgrade is accepted and may reach the client right behind
    // the answer, yet the session has to see Connected first. Draining afterwards keeps a
    // Disconnected from getting in between.
    f.on_connection = [](Fixture::Ws& ws) {
        // Before the client's greeting has even been read.
        send(ws, cbor(server_msg::Pong{}));
        Fixture::drain(ws);
    };
    Session s;
    s.start(f.address(), "tok");
    s.connected();
    EXPECT_EQ(s.message(), ServerMsg{server_msg::Pong{}});
}

TEST(WsTransport, AVersionAnswerThatIsNotJsonFailsTheAttemptBeforeAnyUpgrade) {
    LogLines log;
    Fixture f;
    // The body is what fails the attempt here, not the status: a 404 with JSON in its body is
    // accepted by the transport.
    f.version_status = http::status::not_found;
    f.version_body = "<html><body>Not Found</body></html>";
    Session s;
    s.start(f.address(), "tok");
    s.disconnected();
    EXPECT_EQ(f.count("upgrade"), 0u);
    EXPECT_EQ(log.containing("collab ws: version probe: ").size(), 1u);
}

TEST(WsTransport, ATokenThatIsNoHeaderValueFailsAfterTheProbeWithBadToken) {
    LogLines log;
    Fixture f;
    Session s;
    s.start(f.address(), "tok\nen", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 50ms);
    s.disconnected();
    s.disconnected();
    // Each attempt asks for the version before it looks at the token, so two failures mean at
    // least two probes and still no upgrade.
    EXPECT_GE(f.count("probe"), 2u);
    EXPECT_EQ(f.count("upgrade"), 0u);
    const auto warned = log.containing("collab ws: bad token");
    ASSERT_GE(warned.size(), 2u);
    EXPECT_NE(warned[0].find("WARN"), std::string::npos);
}

TEST(WsTransport, APeerIdWithAControlCharacterIsLeftOutOfTheUpgrade) {
    const struct Case {
        std::string peer;
        std::optional<std::string> sent;
    } cases[] = {
        {"0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d"},
        {"peer\x01id", std::nullopt},
        {"peer\nid", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        Fixture f;
        Session s;
        s.start(f.address(), "tok", c.peer);
        s.connected();
        const auto up = f.upgrades();
        ASSERT_EQ(up.size(), 1u);
        // Compared as optionals, so the control-character cases require that the header was not
        // sent at all. The link comes up all the same, while a token with such a byte fails the
        // whole attempt.
        EXPECT_EQ(up[0].peer_id, c.sent);
        EXPECT_EQ(up[0].authorization, "Bearer tok");
    }
}

TEST(WsTransport, OnlyTheExactRoleViewerTakesEditingAway) {
    // The role is compared with its case, so "Viewer" may edit. An answer without either header is
    // no error: the link may edit and its client id is empty.
    const struct Case {
        std::optional<std::string> role;
        std::optional<std::string> client_id;
        bool can_edit;
        std::string client_seen;
    } cases[] = {
        {"viewer", "c-1", false, "c-1"},
        {"Viewer", "c-2", true, "c-2"},
        {"editor", "c-3", true, "c-3"},
        {"host", "c-4", true, "c-4"},
        {std::nullopt, std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.value_or("(no role)"));
        Fixture f;
        f.role = c.role;
        f.client_id = c.client_id;
        Session s;
        s.start(f.address(), "tok");
        const auto up = s.connected();
        EXPECT_EQ(up.can_edit, c.can_edit);
        EXPECT_EQ(up.client_id, c.client_seen);
    }
}

TEST(WsTransport, TheGreetingGoesFirstWithTheAppliedNumberEvenWithMessagesWaiting) {
    Fixture f;
    // on_connection runs on the Fixture's thread, so what it collects is shared with the test
    // under this mutex.
    std::mutex mutex;
    std::vector<ClientMsg> got;
    f.on_connection = [&](Fixture::Ws& ws) {
        for (int i = 0; i < 3; ++i) {
            auto frame = Fixture::read_frame(ws);
            if (!frame) return;
            std::lock_guard lock(mutex);
            got.push_back(decode_client(*frame));
        }
        Fixture::drain(ws);
    };
    Session s;
    // Stored before the start, so that the first greeting already carries 41.
    s.applied->store(41);
    s.start(f.address(), "tok", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 100ms, [&] {
        s.outgoing.send(client_msg::Ping{});
        s.outgoing.send(client_msg::Active{true});
    });
    s.connected();
    // Connected is reported without waiting for the server to read any frame, so the test has to
    // wait for all three to arrive.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return got.size() == 3;
    }));
    std::lock_guard lock(mutex);
    client_msg::Hello hello;
    hello.protocol = 1;
    hello.doc_id = kDocBytes;
    hello.resume_seq = 41;
    // Compares the whole greeting, so a change in any of its fields shows here, not only one in
    // the resume number.
    EXPECT_EQ(got[0], ClientMsg{hello});
    EXPECT_EQ(got[1], ClientMsg{client_msg::Ping{}});
    EXPECT_EQ(got[2], ClientMsg{client_msg::Active{true}});
}

TEST(WsTransport, FramesUpToFourMebibytesAreDecodedLargerOnesSkippedWithTheLinkKept) {
    // An undecodable frame is logged at Debug, which the default level of Warn would hide.
    LogLines log(platform::log::Level::Debug);
    Fixture f;
    const Bytes exact = error_of_size(kMaxServerFrame);
    const Bytes over = error_of_size(kMaxServerFrame + 1);
    f.on_connection = [&](Fixture::Ws& ws) {
        Fixture::read_frame(ws);  // the greeting
        // The frame that is too large goes first, so the one of exactly the limit arrives only if
        // the connection survived it.
        send(ws, over);
        send(ws, exact);
        send(ws, Bytes{0xff, 0x00, 0x13});  // no message at all
        // The mode applies to every later write, so it is switched back to binary before the Pong.
        ws.text(true);
        ws.write(asio::buffer(std::string("{\"kind\":\"Pong\"}")));
        ws.binary(true);
        send(ws, cbor(server_msg::Pong{}));
        Fixture::drain(ws);
    };
    Session s;
    s.start(f.address(), "tok");
    s.connected();
    // The frame one byte over, the undecodable one and the text frame leave
    // no event; the connection stays up for the frames after them.
    ServerMsg m = s.message();
    ASSERT_TRUE(std::holds_alternative<server_msg::Error>(m)) << m.index();
    // Encoding is how the frame was made, so encoding the decoded message again must give the same
    // bytes.
    EXPECT_EQ(cbor(m), exact);
    EXPECT_EQ(s.message(), ServerMsg{server_msg::Pong{}});
    EXPECT_FALSE(s.next(300ms)) << "the link stays up";
    EXPECT_EQ(f.count("upgrade"), 1u);
    const auto undecodable = log.containing("collab ws: undecodable frame");
    // Exactly one record: the oversized frame and the text frame are skipped without being
    // reported as undecodable.
    ASSERT_EQ(undecodable.size(), 1u);
    EXPECT_NE(undecodable[0].find("DEBUG"), std::string::npos);
    EXPECT_TRUE(log.containing("WARN").empty());
}

TEST(WsTransport, AServerCloseReconnectsAfterThePauseWithTheCurrentAppliedNumber) {
    Fixture f;
    std::mutex mutex;
    std::vector<ClientMsg> greetings;
    std::atomic<int> connections{0};
    f.on_connection = [&](Fixture::Ws& ws) {
        auto frame = Fixture::read_frame(ws);
        if (!frame) return;
        {
            std::lock_guard lock(mutex);
            greetings.push_back(decode_client(*frame));
        }
        // The increment returns the old count, so only the first connection sees 0 and is closed
        // by the server; the second one is kept open.
        if (connections++ == 0) {
            send(ws, cbor(server_msg::Pong{}));
            boost::system::error_code ec;
            ws.close(websocket::close_code::going_away, ec);
            return;
        }
        Fixture::drain(ws);
    };
    Session s;
    s.start(f.address(), "tok", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 3000ms);
    s.connected();
    EXPECT_EQ(s.message(), ServerMsg{server_msg::Pong{}});
    // Stored before the pause is over, so the second greeting, written only after it, has to carry
    // 7 and not the 0 the link began with.
    s.applied->store(7);  // the session applied batches meanwhile
    s.disconnected();
    const auto down = std::chrono::steady_clock::now();
    s.connected();
    // The clock starts when the test receives the Disconnected, which may be a little after the
    // pause began, so 100 ms of slack are allowed.
    EXPECT_GE(std::chrono::steady_clock::now() - down, 2900ms) << "the pause is 3 s";
    // The version is asked again before each upgrade, so a server that comes back on another port
    // can be found.
    EXPECT_EQ(f.steps(), (std::vector<std::string>{"probe", "upgrade", "probe", "upgrade"}));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return greetings.size() == 2;
    }));
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto* hello = std::get_if<client_msg::Hello>(&greetings[i]);
        ASSERT_TRUE(hello) << i;
        EXPECT_EQ(hello->resume_seq, std::optional<std::uint64_t>(i == 0 ? 0 : 7));
    }
}

TEST(WsTransport, MessagesWaitingWhenTheLinkIsDownGoOutOnTheNextConnectionAfterItsGreeting) {
    Fixture f;
    std::mutex mutex;
    std::vector<std::vector<ClientMsg>> frames;  // per connection
    f.on_connection = [&](Fixture::Ws& ws) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex);
            frames.emplace_back();
            index = frames.size() - 1;
        }
        // The first connection takes only the greeting and is then dropped; the second expects the
        // greeting and the two messages that waited.
        const int want = index == 0 ? 1 : 3;
        for (int i = 0; i < want; ++i) {
            auto frame = Fixture::read_frame(ws);
            if (!frame) return;
            std::lock_guard lock(mutex);
            frames[index].push_back(decode_client(*frame));
        }
        if (index == 0) return;  // dropped without a close frame
        Fixture::drain(ws);
    };
    Session s;
    s.start(f.address(), "tok", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 500ms);
    s.connected();
    // Both messages are sent only after this event, so neither can leave on the first connection;
    // the pause of 500 ms leaves time to queue them.
    s.disconnected();
    // The link is down for the pause: the session's messages wait.
    s.outgoing.send(client_msg::Ack{3});
    s.outgoing.send(client_msg::ListVersions{});
    s.connected();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        // The count of connections is checked first, because frames[1] does not exist before the
        // second one.
        return frames.size() == 2 && frames[1].size() == 3;
    }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(std::holds_alternative<client_msg::Hello>(frames[1][0]));
    EXPECT_EQ(frames[1][1], ClientMsg{client_msg::Ack{3}});
    EXPECT_EQ(frames[1][2], ClientMsg{client_msg::ListVersions{}});
}

TEST(WsTransport, TheTaskEndsOnceTheSessionStopsListening) {
    Fixture f;
    std::atomic<bool> ended{false};
    f.on_connection = [&](Fixture::Ws& ws) {
        // Returns only when the client's end is gone, so the flag after it means that the
        // transport dropped the link.
        Fixture::drain(ws);
        ended = true;
    };
    Session s;
    s.start(f.address(), "tok", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 50ms);
    s.connected();
    // The session has no receiver from here on, so next() and the helpers built on it cannot be
    // called any more.
    s.events.reset();  // the window went away
    // An idle connection is dropped, not left showing a peer that is gone.
    EXPECT_TRUE(eventually([&] { return ended.load(); }));
    // Six times the pause of 50 ms, long enough for another attempt to show up as a second probe.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(f.count("probe"), 1u) << "no attempt after the session is gone";
}

TEST(WsTransport, AClosedOutgoingChannelEndsEachConnectionButNotTheTask) {
    Fixture f;
    f.on_connection = [](Fixture::Ws& ws) { Fixture::drain(ws); };
    Session s;
    s.start(f.address(), "tok", "0b7a1c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d", 50ms);
    // Assigning an empty sender drops the only one the test holds, so the transport finds its
    // queue closed.
    s.outgoing = platform::Sender<ClientMsg>();  // every link sender gone
    // The fixture only drains, so it is the transport that ends each connection. A second
    // Connected shows that the task went on to another attempt.
    for (int i = 0; i < 2; ++i) {
        s.connected();
        s.disconnected();
    }
    EXPECT_GE(f.count("upgrade"), 2u);
}

}  // namespace
}  // namespace vantorix
