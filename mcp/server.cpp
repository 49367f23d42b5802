/*
 * Opens a loopback listener on the caller's thread, then hands it to a new thread that runs the
 * accept loop and the connections on one io_context. Binding comes before the thread, so its
 * errors are returned directly and the real port is known for the URL. Stopping goes from the
 * token through the gate to the loop: the posted action closes the listener and stops the
 * io_context, the server thread then closes the gate and destroys the runtime, and the handle's
 * join returns.
 */
#include "mcp/server.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "mcp/http/connection.h"
#include "platform/core/log.h"

namespace mcp {

namespace asio = boost::asio;
using asio::ip::tcp;

// ---------------------------------------------------------------------------
// Cancellation

struct CancellationToken::State {
    // Guards both fields below. Once `cancelled` is true it stays so, and no further action is
    // stored.
    std::mutex mutex;
    bool cancelled = false;
    std::vector<std::function<void()>> actions;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    // The state is null only in a moved-from token, which counts as cancelled: cancel does nothing
    // and on_cancel runs its action at once.
    if (!state_) return;
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        // Taken out under the lock but run after it is released, so an action may use this token
        // without deadlock. A second caller can return while the first is still running the
        // actions.
        actions.swap(state_->actions);
    }
    for (auto& f : actions) f();
}

bool CancellationToken::is_cancelled() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

void CancellationToken::on_cancel(std::function<void()> f) const {
    if (!state_) return f();
    {
        // Testing and storing under one lock means a concurrent cancel either finds the action in
        // the list or has set the flag already, and then it runs below; it cannot be lost or run
        // twice.
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            state_->actions.push_back(std::move(f));
            return;
        }
    }
    f();
}

// ---------------------------------------------------------------------------
// Runtime

// Owned by the server thread, which destroys it when serving ends: the
// listener, then the io_context with every connection still suspended on it
// (closing those connections and releasing their ends of the bridge). The
// gate is closed first, so nothing is posted to it any more.
struct ServerRuntime {
    // Declared first because the gate and the acceptor are both constructed from it.
    asio::io_context ioc{1};
    std::shared_ptr<LoopGate> gate = std::make_shared<LoopGate>(ioc);
    tcp::acceptor acceptor{ioc};
};

namespace {

// After an accept error such as "Too many open files": short, so that a
// real client waits little once descriptors are free again.
constexpr std::chrono::milliseconds kAcceptRetry{100};
constexpr std::chrono::seconds kAcceptLogEvery{10};

// These errors are retried at once, without the log entry and the pause that other accept errors
// get.
bool transient_accept_error(const boost::system::error_code& ec) {
    // The connection went away before it was taken: nothing to report.
    return ec == asio::error::connection_aborted || ec == asio::error::connection_reset ||
           ec == asio::error::interrupted || ec == asio::error::try_again;
}

// The server task: accepts until the listener is closed by cancellation.
asio::awaitable<void> mcp_router(tcp::acceptor& acceptor, std::shared_ptr<const McpServerState> state) {
    auto ex = co_await asio::this_coro::executor;
    // A limit of 0 is raised to 1, so the table is never created with no room at all.
    auto table = std::make_shared<http::ConnectionTable>(std::max<size_t>(state->connections.max_open, 1));
    std::optional<std::chrono::steady_clock::time_point> last_logged;
    uint64_t unlogged = 0;
    while (acceptor.is_open()) {
        boost::system::error_code ec;
        tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            // A refused socket is closed at the latest when it leaves scope at the end of this
            // pass.
            if (!table->make_room()) {
                http::refuse_connection(socket);
                continue;
            }
            // The outcome is not looked at: a connection is served even if the option could not be
            // set.
            socket.set_option(tcp::no_delay(true), ec);
            // Detached, so accepting goes on while the connection is served; state and table are
            // handed over as shared pointers.
            asio::co_spawn(ex, http::serve_connection(std::move(socket), state, table), asio::detached);
            continue;
        }
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        if (transient_accept_error(ec)) continue;
        // Out of file descriptors and the like: say so (not on every
        // retry), wait a little, and go on serving the connections that are
        // open.
        const auto now = std::chrono::steady_clock::now();
        // The first failure is logged at once. With a retry every 100 ms, the next report comes
        // ten seconds later and counts about 99 failures in between.
        if (!last_logged || now - *last_logged >= kAcceptLogEvery) {
            if (unlogged > 0)
                VX_LOG_ERROR("mcp", "[mcp] server error: {} (and {} more since the last report)", ec.message(), unlogged);
            else VX_LOG_ERROR("mcp", "[mcp] server error: {}", ec.message());
            last_logged = now;
            unlogged = 0;
        } else {
            ++unlogged;
        }
        asio::steady_timer pause(ex, kAcceptRetry);
        // Redirecting the error keeps a failed wait from throwing out of the accept loop.
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

// The body of the server thread.
void mcp_start(std::unique_ptr<ServerRuntime> runtime, std::shared_ptr<const McpServerState> state) {
    // The router gets the acceptor by reference, so the runtime has to stay alive while run()
    // executes it.
    asio::co_spawn(runtime->ioc, mcp_router(runtime->acceptor, std::move(state)), asio::detached);
    runtime->ioc.run();
    runtime->gate->close();
    runtime.reset();
}

std::string os_message(const boost::system::error_code& ec) { return ec.message(); }

}  // namespace

// ---------------------------------------------------------------------------
// Handle

McpServerHandle::McpServerHandle(std::string url, uint16_t port, CancellationToken cancel, std::thread thread)
    : url_(std::move(url)), port_(port), cancel_(std::move(cancel)), thread_(std::move(thread)) {}

McpServerHandle& McpServerHandle::operator=(McpServerHandle&& other) noexcept {
    if (this != &other) {
        // Must come before the moves: assigning to a std::thread that is still joinable terminates
        // the program.
        stop_and_join();
        url_ = std::move(other.url_);
        port_ = other.port_;
        cancel_ = std::move(other.cancel_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

McpServerHandle::~McpServerHandle() { stop_and_join(); }

// A moved-from handle has no joinable thread and is left alone. Cancelling comes first, or the
// join would wait for a loop nobody stops. It must not be called on the server thread, which
// cannot join itself.
void McpServerHandle::stop_and_join() {
    if (!thread_.joinable()) return;
    cancel_.cancel();
    thread_.join();
}

// ---------------------------------------------------------------------------
// Start

platform::Result<StartedServer> start_server(ServerOptions options) {
    auto runtime = std::make_unique<ServerRuntime>();
    boost::system::error_code ec;
    const tcp::endpoint where(asio::ip::make_address_v4("127.0.0.1"), options.port);
    runtime->acceptor.open(where.protocol(), ec);
    // Has to be set before bind to have an effect on it. Each step runs only if the one before
    // succeeded, so `ec` keeps the first failure.
    if (!ec) runtime->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) runtime->acceptor.bind(where, ec);
    if (!ec) runtime->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return platform::Err(os_message(ec));
    // Reads back the port actually bound, which differs from the requested one when that was 0.
    const tcp::endpoint bound = runtime->acceptor.local_endpoint(ec);
    if (ec) return platform::Err(os_message(ec));
    const uint16_t port = bound.port();
    std::string url = fmt::format("http://127.0.0.1:{}/mcp", port);

    auto [bridge_tx, bridge_rx] = bridge_channel(runtime->gate);
    CancellationToken cancel;

    auto state = std::make_shared<McpServerState>();
    state->token = std::move(options.token);
    state->bridge = std::move(bridge_tx);
    state->port = port;
    state->limits = options.limits;
    state->connections = options.connections;
    state->fixed_reply = std::move(options.fixed_reply);

    if (!state->token)
        VX_LOG_WARN("mcp", "[mcp] starting unauthenticated server on port {} \u2014 any local process can issue tool calls",
                    port);

    // Cancelling runs on the server thread: no connection is served after it.
    ServerRuntime* rt = runtime.get();
    // The token can outlive the runtime, so the action shares ownership of the gate; the raw `rt`
    // is used only inside the posted function, on the loop that the runtime still owns.
    cancel.on_cancel([gate = runtime->gate, rt] {
        gate->post([rt] {
            VX_LOG_DEBUG("mcp", "[mcp] shutdown via cancellation token");
            boost::system::error_code ignored;
            rt->acceptor.close(ignored);
            rt->ioc.stop();
        });
    });

    // Copied before the runtime is moved into the thread's arguments, because the catch block can
    // no longer reach the gate through `runtime`.
    std::shared_ptr<LoopGate> gate = runtime->gate;
    std::thread thread;
    try {
        thread = std::thread(mcp_start, std::move(runtime), std::shared_ptr<const McpServerState>(std::move(state)));
    } catch (const std::system_error& e) {
        gate->close();
        return platform::Err(e.code().message());
    }
    VX_LOG_DEBUG("mcp", "[mcp] listening on {}", url);
    return StartedServer{McpServerHandle(std::move(url), port, std::move(cancel), std::move(thread)),
                         std::move(bridge_rx)};
}

platform::Result<StartedServer> start_standalone_server(uint16_t port, std::string token, size_t max_connections) {
    ServerOptions options;
    options.port = port;
    options.token = std::move(token);
    options.connections.max_open = max_connections;
    return start_server(std::move(options));
}

}  // namespace mcp
