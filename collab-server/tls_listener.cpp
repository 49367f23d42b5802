// The accept task and the handshake tasks behind `TlsListener`.
#include "collab-server/tls_listener.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/strand.hpp>

#include "collab-server/listeners.h"
#include "platform/core/log.h"

namespace collab::tls {

namespace asio = boost::asio;
using asio::ip::tcp;
using platform::runtime::Sender;
using platform::runtime::Task;

std::string handshake_error_text(const boost::system::error_code& ec) {
    if (ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset)
        return "tls handshake eof";
    if (ec.category() == asio::error::get_ssl_category() &&
        ERR_GET_REASON(static_cast<unsigned long>(ec.value())) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return "tls handshake eof";
    return ec.message();
}

namespace {

constexpr std::string_view kLog = "collab_server::tls";

Task<void> tls_handshake_task(tcp::socket socket, tcp::endpoint peer, ServerTlsConfig config,
                              Sender<TlsConnection> queue, std::chrono::milliseconds limit) {
    // The socket's executor is this connection's strand: the deadline and
    // the handshake never run at the same time.
    auto executor = socket.get_executor();
    TlsStream stream(std::move(socket), *config);
    asio::steady_timer deadline(executor, limit);
    struct Outcome {
        bool settled = false;
        bool timed_out = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto on_deadline = [outcome, &stream](const boost::system::error_code& ec) {
        // A handshake that ended by now, well or not, keeps its own
        // outcome (and the stream may be gone).
        if (ec || outcome->settled) return;
        outcome->timed_out = true;
        boost::system::error_code ignored;
        stream.lowest_layer().cancel(ignored);
    };
    deadline.async_wait(on_deadline);
    boost::system::error_code ec;
    try {
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
    } catch (const boost::system::system_error& e) {
        ec = e.code();
    }
    outcome->settled = true;
    deadline.cancel();
    if (ec) {
        if (outcome->timed_out)
            VX_LOG_DEBUG(kLog, "tls handshake from {}: timed out", runtime::socket_address_text(peer));
        else
            VX_LOG_DEBUG(kLog, "tls handshake from {}: {}", runtime::socket_address_text(peer),
                         handshake_error_text(ec));
        co_return;
    }
    // The wait for room is not part of the limit. A refused send drops
    // the connection, which closes it.
    TlsConnection done{std::move(stream), peer};
    co_await queue.send(std::move(done));
}

}  // namespace

struct TlsListener::AcceptState {
    explicit AcceptState(tcp::acceptor l) : listener(std::move(l)), strand(asio::make_strand(listener.get_executor())) {}
    tcp::acceptor listener;
    // The accept task and the stop run here, never at the same time.
    asio::strand<asio::any_io_executor> strand;
    bool stopped = false;
};

namespace {

Task<void> tls_accept_loop(std::shared_ptr<TlsListener::AcceptState> state, ServerTlsConfig config,
                           Sender<TlsConnection> queue, std::chrono::milliseconds limit) {
    const auto executor = state->listener.get_executor();
    while (!state->stopped && queue.receiver_alive()) {
        boost::system::error_code ec;
        tcp::endpoint peer;
        tcp::socket socket(asio::make_strand(executor));
        try {
            co_await state->listener.async_accept(socket, peer, asio::use_awaitable);
        } catch (const boost::system::system_error& e) {
            ec = e.code();
        }
        if (state->stopped || !queue.receiver_alive()) break;
        if (ec) {
            VX_LOG_WARN(kLog, "tls accept: {}", ec.message());
            // A lasting cause (no file descriptors left) must not spin.
            asio::steady_timer pause(executor, std::chrono::milliseconds(50));
            try {
                co_await pause.async_wait(asio::use_awaitable);
            } catch (const boost::system::system_error&) {
            }
            continue;
        }
        auto strand = socket.get_executor();
        asio::co_spawn(strand, tls_handshake_task(std::move(socket), peer, config, queue, limit), asio::detached);
    }
}

}  // namespace

platform::Result<std::unique_ptr<TlsListener>> TlsListener::create(tcp::acceptor listener, ServerTlsConfig config,
                                                                   std::chrono::milliseconds handshake_limit) {
    boost::system::error_code ec;
    const tcp::endpoint local = listener.local_endpoint(ec);
    if (ec) {
        boost::system::error_code ignored;
        listener.close(ignored);
        return platform::Err(ec.message());
    }
    auto [queue, incoming] = platform::runtime::bounded_channel<TlsConnection>(kHandshakeQueue);
    auto state = std::make_shared<AcceptState>(std::move(listener));
    asio::co_spawn(state->strand, tls_accept_loop(state, std::move(config), std::move(queue), handshake_limit),
                   asio::detached);
    return std::unique_ptr<TlsListener>(new TlsListener(local, std::move(incoming), std::move(state)));
}

TlsListener::TlsListener(tcp::endpoint local, platform::runtime::Receiver<TlsConnection> incoming,
                         std::shared_ptr<AcceptState> accepting)
    : local_addr_(local), incoming_(std::move(incoming)), accepting_(std::move(accepting)) {}

TlsListener::~TlsListener() {
    incoming_.close();
    // Closing the listening socket ends the pending accept and frees the
    // port as soon as the accept task's strand runs (at once when this is
    // already on it).
    auto state = accepting_;
    asio::dispatch(state->strand, [state] {
        state->stopped = true;
        boost::system::error_code ignored;
        state->listener.close(ignored);
    });
}

Task<TlsConnection> TlsListener::accept() {
    auto next = co_await incoming_.receive();
    if (next) co_return std::move(*next);
    // Closed and empty: no connection will ever come.
    asio::steady_timer never(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    for (;;) co_await never.async_wait(asio::use_awaitable);
}

}  // namespace collab::tls
