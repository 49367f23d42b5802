// `TlsListener`: a bound TCP listener turned into a source of handshaken TLS
// connections for the HTTP server. Accepting runs in a task of its own;
// every handshake runs in a task of its own under a time limit, so a slow
// or silent peer holds only itself; finished handshakes wait in a queue of
// 16 until the server takes them (further ones wait, connection open, for
// room).
#pragma once

#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "collab-server/tls_config.h"
#include "platform/runtime/asio.h"
#include "platform/runtime/bounded_channel.h"

namespace collab::tls {

using TlsStream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

struct TlsConnection {
    TlsStream stream;
    boost::asio::ip::tcp::endpoint peer;
};

inline constexpr size_t kHandshakeQueue = 16;
inline constexpr std::chrono::milliseconds kHandshakeLimit{10'000};

// What a failed handshake was: "tls handshake eof" for a peer that hung up
// in the middle, whatever layer noticed it first, else the error's text.
std::string handshake_error_text(const boost::system::error_code& ec);

class TlsListener {
public:
    // Reads the listener's address and starts accepting on the listener's
    // executor. The listener is closed when its address cannot be read
    // (that error is returned) and when the TlsListener goes away, which
    // frees the port at once. `handshake_limit` is shortened only by tests.
    static platform::Result<std::unique_ptr<TlsListener>> create(
        boost::asio::ip::tcp::acceptor listener, ServerTlsConfig config,
        std::chrono::milliseconds handshake_limit = kHandshakeLimit);

    TlsListener(const TlsListener&) = delete;
    TlsListener& operator=(const TlsListener&) = delete;
    // Queued connections are closed; handshakes still running find the
    // queue gone and close theirs. Must go before the runtime it runs on.
    ~TlsListener();

    // The next handshaken connection, in the order they finished. Never
    // fails: once nothing more can arrive it stays pending.
    platform::runtime::Task<TlsConnection> accept();

    // The address read at creation.
    const boost::asio::ip::tcp::endpoint& local_addr() const { return local_addr_; }

    // Connections handshaken and not yet taken.
    size_t queued() const { return incoming_.queued(); }

    // The accept task's listener, shared with the stop (defined in the
    // implementation).
    struct AcceptState;

private:
    TlsListener(boost::asio::ip::tcp::endpoint local, platform::runtime::Receiver<TlsConnection> incoming,
                std::shared_ptr<AcceptState> accepting);

    boost::asio::ip::tcp::endpoint local_addr_;
    platform::runtime::Receiver<TlsConnection> incoming_;
    std::shared_ptr<AcceptState> accepting_;
};

}  // namespace collab::tls
