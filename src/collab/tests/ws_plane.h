// The real server's websocket plane over the state of a `RealServer`, on
// 127.0.0.1 at port 0, on a runtime of its own; its "/version" then names
// the plane's port. Stopping it ends every connection.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "collab-server/session.h"
#include "collab-server/tls_config.h"
#include "collab-server/ws_serve.h"

namespace vantorix::testing {

// Runs the server's websocket listener on one thread beside the test, over state shared with the
// caller. start builds a fresh context, pool and stop token, spawns the listener and a second
// coroutine that awaits its bound address, then blocks until the address arrives or the wait runs
// out. halt takes the same objects down but leaves port as it is, so a later start listens where
// the first one did. The constructor starts the listener and the destructor halts it.
struct WsPlane {
    explicit WsPlane(std::shared_ptr<collab::ServerState> s,
                     std::optional<collab::tls::ServerTlsConfig> t = std::nullopt)
        : state(std::move(s)), tls(std::move(t)) {
        start();
    }
    ~WsPlane() { halt(); }
    WsPlane(const WsPlane&) = delete;
    WsPlane& operator=(const WsPlane&) = delete;

    // Serves on `port`: 0 the first time, the same port after a halt.
    void start() {
        namespace asio = boost::asio;
        using tcp = asio::ip::tcp;
        io.emplace(1);
        pool.emplace(2);
        stop = std::make_shared<collab::runtime::TaskStop>();
        auto [tx, rx] = collab::runtime::ready_report(io->get_executor());
        std::atomic<bool> ready{false};
        std::optional<tcp::endpoint> bound;
        const tcp::endpoint addr{asio::ip::address_v4::loopback(), port};
        asio::co_spawn(*io,
                       [this, tx = std::move(tx), addr]() mutable -> asio::awaitable<void> {
                           (void)co_await collab::runtime::ws_serve(std::move(tx), addr, state, *pool, tls, stop);
                       },
                       asio::detached);
        asio::co_spawn(*io,
                       [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
                           bound = co_await rx.wait();
                           // Set after bound, so a waiting thread that sees ready as true also
                           // sees the address.
                           ready = true;
                       },
                       asio::detached);
        thread = std::thread([this] { io->run(); });
        // Waits at most 1000 rounds of 5 ms, about 5 seconds.
        for (int i = 0; i < 1000 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ready && bound) {
            port = bound->port();
            state->set_ws_port(port);
        }
        started = ready && bound;
    }
    // Every connection ends with the plane's runtime.
    void halt() {
        // A second halt, such as the destructor's after an explicit one, finds io empty and
        // returns.
        if (!io) return;
        boost::asio::post(*io, [s = stop] { s->stop(); });
        io->stop();
        if (thread.joinable()) thread.join();
        pool->join();
        // Destroying the context destroys the coroutine frames left in it; the listener was given
        // a reference to the pool, so the pool goes last.
        io.reset();
        pool.reset();
    }

    std::shared_ptr<collab::ServerState> state;
    std::optional<collab::tls::ServerTlsConfig> tls;
    std::uint16_t port = 0;
    bool started = false;
    std::optional<boost::asio::io_context> io;
    std::optional<boost::asio::thread_pool> pool;
    std::shared_ptr<collab::runtime::TaskStop> stop;
    std::thread thread;
};

}  // namespace vantorix::testing
