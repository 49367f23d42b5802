// The websocket plane of one server on a loopback port of the system's
// choosing, on a thread of its own, with one project file in its served
// folder, and a Beast websocket client of one token that joins it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/beast/websocket.hpp>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/history.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"
#include "collab-server/tls_config.h"
#include "collab-server/ws_serve.h"
#include "platform/core/uuid.h"

namespace collab::testing {

// Whether `pred` holds within `limit`, asked every 5 ms.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

struct WsPlane {
    Home home;
    std::shared_ptr<ServerState> server;
    boost::asio::io_context io{1};
    boost::asio::thread_pool pool{2};
    std::shared_ptr<runtime::TaskStop> stop = std::make_shared<runtime::TaskStop>();
    std::optional<boost::asio::ip::tcp::endpoint> bound;
    std::atomic<bool> ready_done{false};
    std::optional<platform::Result<void>> ended;
    std::thread thread;
    Uuid doc{platform::random_uuid_v4()};
    fs::path file = home.path / "a.vantor";

    explicit WsPlane(IdentityMap ids, std::optional<tls::ServerTlsConfig> tls = std::nullopt,
                     std::chrono::milliseconds tls_limit = runtime::kWsTlsHandshakeLimit,
                     boost::asio::ip::tcp::endpoint addr = {boost::asio::ip::address_v4::loopback(), 0}) {
        namespace asio = boost::asio;
        server = std::make_shared<ServerState>(home.path, std::move(ids));
        write_project(file, doc.bytes);
        server->catalog()->add(doc, file);
        auto [tx, rx] = runtime::ready_report(io.get_executor());
        auto task = [this, tx = std::move(tx), tls, tls_limit, addr]() mutable -> asio::awaitable<void> {
            auto serving = runtime::ws_serve(std::move(tx), addr, server, pool, tls, stop, tls_limit);
            ended = co_await std::move(serving);
        };
        auto wait = [this, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
            bound = co_await rx.wait();
            ready_done = true;
        };
        asio::co_spawn(io, std::move(task), asio::detached);
        asio::co_spawn(io, std::move(wait), asio::detached);
        thread = std::thread([this] { io.run(); });
        eventually([this] { return ready_done.load(); });
    }
    ~WsPlane() {
        boost::asio::post(io, [s = stop] { s->stop(); });
        io.stop();  // connections still open end with the runtime
        if (thread.joinable()) thread.join();
        pool.join();
    }
    std::uint16_t port() const { return bound ? bound->port() : 0; }
    std::shared_ptr<DocSession> live() const { return server->session(doc); }
    // The document's version store.
    fs::path store() const { return history_root_of(home.path) / platform::uuid_text(doc.bytes); }
};

// A websocket client of one token on document `doc`. A read that gets no
// message within 10 s fails the test instead of waiting for ever: it runs
// on the client's own io_context for at most that long, then the socket is
// closed, so later reads fail at once.
struct WsClient {
    using Bytes = std::vector<std::uint8_t>;
    static constexpr std::chrono::seconds kReadLimit{10};
    boost::asio::io_context io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{io};
    std::string client_id, role;

    WsClient(std::uint16_t port, const std::string& token, const Uuid& doc) {
        namespace websocket = boost::beast::websocket;
        ws.next_layer().connect({boost::asio::ip::address_v4::loopback(), port});
        ws.set_option(websocket::stream_base::decorator(
            [token](websocket::request_type& r) { r.set(boost::beast::http::field::authorization, "Bearer " + token); }));
        websocket::response_type res;
        ws.handshake(res, "127.0.0.1", "/ws/doc/" + platform::uuid_text(doc.bytes));
        client_id = std::string(res["x-client-id"]);
        role = std::string(res["x-role"]);
        ws.binary(true);
        ws.read_message_max(0);
    }
    void send(const ClientMsg& m) { send_bytes(client_msg::serialize_cbor(m)); }
    void send_bytes(const Bytes& b) { ws.write(boost::asio::buffer(b)); }
    // Reads one message into `b` within kReadLimit; false (and the socket
    // closed) when none came in time.
    bool read_within(boost::beast::flat_buffer& b, boost::system::error_code& ec) {
        std::optional<boost::system::error_code> got;
        ws.async_read(b, [&got](boost::system::error_code e, std::size_t) { got = e; });
        io.restart();
        io.run_for(kReadLimit);
        if (got) {
            ec = *got;
            return true;
        }
        boost::system::error_code ignored;
        ws.next_layer().close(ignored);
        io.restart();
        io.run();  // the read ends with operation_aborted
        ec = boost::asio::error::timed_out;
        return false;
    }
    // The next message, which must be a binary one.
    Bytes next() {
        boost::beast::flat_buffer b;
        boost::system::error_code ec;
        if (!read_within(b, ec)) {
            ADD_FAILURE() << "no message within " << kReadLimit.count() << " s";
            return {};
        }
        EXPECT_FALSE(ec) << "no message: " << ec.message();
        if (ec) return {};
        EXPECT_TRUE(ws.got_binary());
        auto d = b.cdata();
        return Bytes(static_cast<const std::uint8_t*>(d.data()), static_cast<const std::uint8_t*>(d.data()) + d.size());
    }
    // Nothing queued before a Ping: its Pong is the next message.
    void expect_nothing_more() {
        send(client_msg::Ping{});
        EXPECT_EQ(next(), cbor_encode(server_msg::Pong{}));
    }
    Uuid id() const {
        auto parsed = platform::parse_uuid_text(client_id);
        return parsed ? Uuid{*parsed} : Uuid{};
    }
};

}  // namespace collab::testing
