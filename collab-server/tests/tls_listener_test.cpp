#include "collab-server/tls_listener.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "collab-server/listeners.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"

namespace collab::tls {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using platform::runtime::Task;
using testing::Home;
using testing::KeyKind;
using testing::LogLines;

ServerTlsConfig config_for(KeyKind kind) {
    static Home home("-tls");
    const auto pair = testing::make_cert_and_key(kind);
    const auto cert = home.path / (kind == KeyKind::Rsa ? "rsa-cert.pem" : "ec-cert.pem");
    const auto key = home.path / (kind == KeyKind::Rsa ? "rsa-key.pem" : "ec-key.pem");
    std::ofstream(cert) << pair.cert_pem;
    std::ofstream(key) << pair.key_traditional_pem;
    auto config = load_tls_config(cert, key);
    EXPECT_TRUE(config.ok()) << config.message();
    return *config;
}

// Runs the loop until `done` holds. The bound only keeps a broken build
// from hanging the suite; no outcome depends on it.
void run_until(asio::io_context& io, const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) io.run_one_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(done());
}

struct Server {
    explicit Server(asio::io_context& io, ServerTlsConfig config,
                    std::chrono::milliseconds limit = kHandshakeLimit) {
        auto bound = runtime::bind_listener(io.get_executor(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0),
                                            "http");
        EXPECT_TRUE(bound.ok()) << bound.message();
        address = bound->local_endpoint();
        auto made = TlsListener::create(std::move(*bound), std::move(config), limit);
        EXPECT_TRUE(made.ok()) << made.message();
        listener = std::move(*made);
    }
    tcp::endpoint address;
    std::unique_ptr<TlsListener> listener;
};

asio::ssl::context client_context(int max_version, const char* tls12_suites) {
    asio::ssl::context c(asio::ssl::context::tls_client);
    c.set_verify_mode(asio::ssl::verify_none);
    SSL_CTX_set_max_proto_version(c.native_handle(), max_version);
    if (tls12_suites) SSL_CTX_set_cipher_list(c.native_handle(), tls12_suites);
    return c;
}

struct Client {
    // The context's settings are taken over by the stream's session when
    // it is made, so they come first.
    Client(asio::io_context& io, int max_version = TLS1_3_VERSION, const char* tls12_suites = nullptr)
        : context(client_context(max_version, tls12_suites)), stream(io, context) {}
    asio::ssl::context context;
    asio::ssl::stream<tcp::socket> stream;
    bool handshaken = false;
    boost::system::error_code error;
};

Task<void> connect_and_handshake(Client& c, tcp::endpoint to) {
    try {
        co_await c.stream.lowest_layer().async_connect(to, asio::use_awaitable);
        co_await c.stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
        c.handshaken = true;
    } catch (const boost::system::system_error& e) {
        c.error = e.code();
    }
}

// Reads until the server closes; gives what arrived.
struct RawPeer {
    explicit RawPeer(asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    tcp::endpoint local;
    std::string received;
    bool closed = false;
};

Task<void> send_then_read_to_end(RawPeer& p, tcp::endpoint to, std::string bytes, bool hang_up) {
    co_await p.socket.async_connect(to, asio::use_awaitable);
    p.local = p.socket.local_endpoint();
    if (!bytes.empty()) co_await asio::async_write(p.socket, asio::buffer(bytes), asio::use_awaitable);
    if (hang_up) {
        p.socket.close();
        p.closed = true;
        co_return;
    }
    char buf[512];
    for (;;) {
        boost::system::error_code ec;
        auto n = co_await p.socket.async_read_some(asio::buffer(buf),
                                                   asio::redirect_error(asio::use_awaitable, ec));
        p.received.append(buf, n);
        if (ec) break;
    }
    p.closed = true;
}

TEST(TlsListener, ServesHandshakenConnectionsWithRsaAndP256) {
    struct Case {
        KeyKind kind;
        int client_max;
        const char* version;
    } cases[] = {
        {KeyKind::Rsa, TLS1_3_VERSION, "TLSv1.3"},
        {KeyKind::P256, TLS1_3_VERSION, "TLSv1.3"},
        {KeyKind::Rsa, TLS1_2_VERSION, "TLSv1.2"},
        {KeyKind::P256, TLS1_2_VERSION, "TLSv1.2"},
    };
    for (const Case& c : cases) {
        asio::io_context io;
        Server server(io, config_for(c.kind));
        EXPECT_EQ(server.listener->local_addr(), server.address);
        Client client(io, c.client_max);
        asio::co_spawn(io, connect_and_handshake(client, server.address), asio::detached);
        std::optional<TlsConnection> got;
        auto take = [&]() -> Task<void> { got.emplace(co_await server.listener->accept()); };
        asio::co_spawn(io, take, asio::detached);
        run_until(io, [&] { return got.has_value() && client.handshaken; });
        EXPECT_EQ(got->peer, client.stream.lowest_layer().local_endpoint());
        EXPECT_STREQ(SSL_get_version(got->stream.native_handle()), c.version);
        const unsigned char* alpn = nullptr;
        unsigned alpn_len = 0;
        SSL_get0_alpn_selected(got->stream.native_handle(), &alpn, &alpn_len);
        EXPECT_EQ(alpn_len, 0u) << "no application protocol is announced";

        // The taken stream carries application data both ways.
        asio::write(got->stream, asio::buffer(std::string("hello")));
        std::string reply(5, '\0');
        bool read = false;
        asio::async_read(client.stream, asio::buffer(reply), [&](auto ec, size_t) { read = !ec; });
        run_until(io, [&] { return read; });
        EXPECT_EQ(reply, "hello");
    }
}

TEST(TlsListener, PrefersTheStrongestSuiteUnderTls12) {
    asio::io_context io;
    Server server(io, config_for(KeyKind::P256));
    // Offered weakest first; the server's order decides.
    Client client(io, TLS1_2_VERSION,
                  "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384");
    asio::co_spawn(io, connect_and_handshake(client, server.address), asio::detached);
    run_until(io, [&] { return client.handshaken || client.error; });
    ASSERT_TRUE(client.handshaken) << client.error.message();
    EXPECT_STREQ(SSL_get_cipher_name(client.stream.native_handle()), "ECDHE-ECDSA-AES256-GCM-SHA384");
}

TEST(TlsListener, FailedHandshakesAreClosedWithOneDebugLine) {
    LogLines log;
    asio::io_context io;
    Server server(io, config_for(KeyKind::Rsa), std::chrono::milliseconds(300));
    struct Case {
        std::string bytes;
        bool hang_up;
        std::string reason;  // empty: the TLS stack's own text
    } cases[] = {
        {"", false, "timed out"},
        {"GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n", false, ""},
        // A record header of a ClientHello, then the peer goes away.
        {std::string("\x16\x03\x01\x00\xc8", 5), true, "tls handshake eof"},
    };
    for (const Case& c : cases) {
        RawPeer peer(io);
        const size_t lines_before = log.count("tls handshake from ");
        asio::co_spawn(io, send_then_read_to_end(peer, server.address, c.bytes, c.hang_up), asio::detached);
        run_until(io, [&] { return peer.closed && log.count("tls handshake from ") == lines_before + 1; });
        const std::string from = "tls handshake from " + runtime::socket_address_text(peer.local) + ": ";
        std::string line;
        {
            std::lock_guard lock(log.mutex);
            line = log.lines.back();
        }
        EXPECT_NE(line.find("DEBUG"), std::string::npos) << line;
        EXPECT_NE(line.find("collab_server::tls"), std::string::npos) << line;
        EXPECT_NE(line.find(from), std::string::npos) << line;
        if (!c.reason.empty()) {
            EXPECT_NE(line.find(": " + c.reason), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.find("timed out"), std::string::npos) << line;
            EXPECT_EQ(line.find("eof"), std::string::npos) << line;
        }
        // Nothing that reads as an HTTP answer came back.
        EXPECT_EQ(peer.received.find("HTTP/"), std::string::npos);
        EXPECT_EQ(server.listener->queued(), 0u);
    }
}

TEST(TlsListener, ASilentPeerDelaysNoOne) {
    LogLines log;
    asio::io_context io;
    Server server(io, config_for(KeyKind::Rsa));
    RawPeer silent(io);
    asio::co_spawn(io, send_then_read_to_end(silent, server.address, "", false), asio::detached);
    run_until(io, [&] { return silent.local.port() != 0; });
    Client client(io);
    asio::co_spawn(io, connect_and_handshake(client, server.address), asio::detached);
    std::optional<TlsConnection> got;
    auto take = [&]() -> Task<void> { got.emplace(co_await server.listener->accept()); };
    asio::co_spawn(io, take, asio::detached);
    run_until(io, [&] { return got.has_value(); });
    EXPECT_EQ(got->peer, client.stream.lowest_layer().local_endpoint());
    EXPECT_FALSE(silent.closed) << "the silent peer is still within its limit";
    EXPECT_EQ(log.count("tls handshake from "), 0u);
}

TEST(TlsListener, SixteenWaitAndTheSeventeenthHoldsItsConnection) {
    asio::io_context io;
    Server server(io, config_for(KeyKind::P256));
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 17; ++i) {
        clients.push_back(std::make_unique<Client>(io));
        asio::co_spawn(io, connect_and_handshake(*clients.back(), server.address), asio::detached);
    }
    auto all_handshaken = [&] {
        for (const auto& c : clients)
            if (!c->handshaken) return false;
        return true;
    };
    run_until(io, [&] { return all_handshaken() && server.listener->queued() == kHandshakeQueue; });
    // Let every handshake the server still runs settle; the queue stays full.
    for (int i = 0; i < 50; ++i) io.poll();
    EXPECT_EQ(server.listener->queued(), kHandshakeQueue);

    std::set<uint16_t> peers;
    std::optional<TlsConnection> got;
    auto take_one = [&]() -> Task<void> { got.emplace(co_await server.listener->accept()); };
    asio::co_spawn(io, take_one, asio::detached);
    run_until(io, [&] { return got.has_value(); });
    peers.insert(got->peer.port());
    // The waiting seventeenth took the freed place.
    run_until(io, [&] { return server.listener->queued() == kHandshakeQueue; });
    for (size_t i = 0; i < kHandshakeQueue; ++i) {
        got.reset();
        asio::co_spawn(io, take_one, asio::detached);
        run_until(io, [&] { return got.has_value(); });
        peers.insert(got->peer.port());
    }
    EXPECT_EQ(peers.size(), 17u);
    EXPECT_EQ(server.listener->queued(), 0u);
}

// Lowers the process's descriptor limit to what is open now, and puts it
// back when it goes.
struct NoNewDescriptors {
    NoNewDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // A new descriptor takes the lowest free number; allow none from it.
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoNewDescriptors() { restore(); }
    void restore() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
};

TEST(TlsListener, AcceptFailuresAreWarnedAndAcceptingResumes) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own checks open descriptors (a pipe to probe memory
    // before a type check) and report false faults when none is left.
    GTEST_SKIP() << "descriptors run out on purpose here, which the sanitizers' runtime cannot bear";
#endif
    LogLines log(platform::log::Level::Warn);
    asio::io_context io;
    Server server(io, config_for(KeyKind::Rsa));
    Client client(io);
    client.stream.lowest_layer().open(tcp::v4());
    {
        NoNewDescriptors limit;
        asio::co_spawn(io, connect_and_handshake(client, server.address), asio::detached);
        run_until(io, [&] { return log.count("tls accept: ") >= 2; });
        EXPECT_FALSE(client.handshaken);
    }
    run_until(io, [&] { return client.handshaken && server.listener->queued() == 1; });
    std::lock_guard lock(log.mutex);
    for (const std::string& line : log.lines) {
        EXPECT_NE(line.find("WARN  collab_server::tls] tls accept: "), std::string::npos) << line;
        EXPECT_NE(line.find("Too many open files"), std::string::npos) << line;
    }
}

TEST(TlsListener, StoppingFreesThePort) {
    asio::io_context io;
    auto server = std::make_unique<Server>(io, config_for(KeyKind::Rsa));
    const tcp::endpoint address = server->address;
    // A queued connection is closed with the listener.
    Client client(io);
    asio::co_spawn(io, connect_and_handshake(client, address), asio::detached);
    run_until(io, [&] { return client.handshaken && server->listener->queued() == 1; });
    server.reset();
    io.poll();

    char byte;
    boost::system::error_code ec;
    client.stream.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec) << "the queued connection is closed";

    tcp::socket probe(io);
    probe.connect(address, ec);
    EXPECT_EQ(ec, asio::error::connection_refused) << ec.message();
    auto again = runtime::bind_listener(io.get_executor(), address, "http");
    EXPECT_TRUE(again.ok()) << again.message();
}

}  // namespace
}  // namespace collab::tls
