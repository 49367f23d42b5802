// The websocket listener and its connection tasks.
#include "collab-server/ws_serve.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>

#include "collab-server/accept_loop.h"
#include "collab-server/session.h"
#include "collab-server/tls_listener.h"
#include "collab-server/ws_connection.h"
#include "platform/core/log.h"

namespace collab::runtime {

using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kWsServeLog = "collab_server::server";

// The TLS handshake of one connection under `limit`, on the connection's
// strand; the failure's text when it does not complete.
asio::awaitable<std::optional<std::string>> tls_handshake(TlsStream& stream, std::chrono::milliseconds limit) {
    // The executor here is the connection's strand, so the timer's handler and the steps after the
    // handshake never overlap, and the plain bools below need no lock.
    auto ex = co_await asio::this_coro::executor;
    asio::steady_timer deadline(ex, limit);
    // The flags live on the heap because the timer's handler can still be queued when this
    // coroutine has returned and its frame is gone; the handler holds its own references to them.
    auto timed_out = std::make_shared<bool>(false);
    auto settled = std::make_shared<bool>(false);
    // A cancelled wait arrives with an error. One that had already expired and was queued arrives
    // without, and then `settled` keeps it from touching `stream`, which may have been moved away
    // by that time.
    deadline.async_wait([timed_out, settled, &stream](const boost::system::error_code& ec) {
        if (ec || *settled) return;
        *timed_out = true;
        boost::system::error_code ignored;
        // Cancelling the socket makes the pending handshake complete with an error, which resumes
        // the coroutine below.
        stream.lowest_layer().cancel(ignored);
    });
    boost::system::error_code ec;
    // The failure goes into `ec` instead of being thrown, so the lines that settle the flag and
    // stop the timer run on both outcomes.
    co_await stream.async_handshake(asio::ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, ec));
    *settled = true;
    deadline.cancel();
    if (!ec) co_return std::nullopt;
    // After a timeout `ec` only tells of the cancelled operation, so the flag chooses the text.
    co_return *timed_out ? std::string("timed out") : tls::handshake_error_text(ec);
}

asio::awaitable<void> ws_serve_connection(tcp::socket socket, std::shared_ptr<ServerState> state,
                                          asio::thread_pool& pool, std::optional<tls::ServerTlsConfig> tls,
                                          std::chrono::milliseconds tls_limit) {
    platform::Result<void> outcome = platform::Ok();
    if (!tls) {
        outcome = co_await ws_connection_task(std::move(socket), std::move(state), pool);
    } else {
        // The config is only needed to build the stream; this connection's copy is let go before
        // the handshake and the session.
        TlsStream stream(std::move(socket), **tls);
        tls.reset();
        std::optional<std::string> failed = co_await tls_handshake(stream, tls_limit);
        if (failed) {
            // A failing close is ignored so that the handshake's own text stays the outcome.
            boost::system::error_code ignored;
            stream.lowest_layer().close(ignored);
            outcome = platform::Err("tls handshake: " + *failed);
        } else {
            outcome = co_await ws_connection_task(std::move(stream), std::move(state), pool);
        }
    }
    // The task returns nothing and is spawned detached, so the outcome goes no further than this
    // line.
    if (!outcome) VX_LOG_DEBUG(kWsServeLog, "collab connection ended: {}", outcome.message());
}

}  // namespace

asio::awaitable<platform::Result<void>> ws_accept_loop(tcp::acceptor listener, std::shared_ptr<ServerState> state,
                                                       asio::thread_pool& pool, std::optional<tls::ServerTlsConfig> tls,
                                                       std::shared_ptr<TaskStop> stop,
                                                       std::chrono::milliseconds tls_limit) {
    auto ex = listener.get_executor();
    // `stop` is moved into the call below while the accept handler still needs the connection
    // registry, hence a second reference.
    const std::shared_ptr<TaskStop> held = stop;
    // Each connection runs on a strand of its own: its session, frame
    // sender and relay never run at the same time.
    co_return co_await accept_connections(
        listener, std::move(stop), [ex] { return asio::any_io_executor(asio::make_strand(ex)); },
        [&](tcp::socket socket) {
            // With an empty entry the connection is not served: returning destroys `socket`, which
            // closes it.
            ConnectionEntry entry = held->connections().add(socket.native_handle());
            if (!entry) return;
            // Read before the call, because the socket is moved from among that call's arguments.
            auto strand = socket.get_executor();
            asio::co_spawn(strand,
                           while_registered(std::move(entry),
                                            ws_serve_connection(std::move(socket), state, pool, tls, tls_limit)),
                           asio::detached);
        });
}

asio::awaitable<platform::Result<void>> ws_serve(ReadySender ready, tcp::endpoint addr, std::shared_ptr<ServerState> state,
                                                 asio::thread_pool& pool, std::optional<tls::ServerTlsConfig> tls,
                                                 std::shared_ptr<TaskStop> stop, std::chrono::milliseconds tls_limit) {
    tcp::acceptor listener(co_await asio::this_coro::executor);
    boost::system::error_code ec;
    // Each step runs only if the one before succeeded, so `ec` keeps the first failure. The
    // address reuse option must be set before the bind to have an effect on it.
    listener.open(addr.protocol(), ec);
    if (!ec) listener.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) listener.bind(addr, ec);
    if (!ec) listener.listen(128, ec);
    if (ec) co_return platform::Err(ec.message());
    // Asked of the socket rather than taken from `addr`: with port 0 the system picks the port,
    // and only the socket knows it.
    const tcp::endpoint bound = listener.local_endpoint(ec);
    if (ec) co_return platform::Err(ec.message());
    // Sent after the listen, so a client that connects on this report waits in the backlog even if
    // the accept loop has not started.
    if (ready) ready.send(bound);
    co_return co_await ws_accept_loop(std::move(listener), std::move(state), pool, std::move(tls), std::move(stop),
                                      tls_limit);
}

}  // namespace collab::runtime
