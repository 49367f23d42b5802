// The websocket listener: binds (headless) or takes a bound listener
// (hosted), accepts every connection into a task of its own on a strand of
// its own, runs the TLS handshake there when the server has TLS (at most
// 10 s), then the connection's session; a connection that ends with a
// failure gives one DEBUG "collab connection ended: …" line. No line holds
// a peer's address.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "collab-server/ready_report.h"
#include "collab-server/task_stop.h"
#include "collab-server/tls_config.h"
#include "collab-server/ws_handshake.h"
#include "platform/core/result.h"

namespace collab {
class ServerState;
}

namespace collab::runtime {

inline constexpr std::chrono::milliseconds kWsTlsHandshakeLimit{10'000};

// Serves every connection of the bound `listener` until `stop`, over TLS
// when `tls` is given. Ends with the system's text when accepting fails
// for good, with success when stopped; the stop also shuts down every
// connection accepted before it, which then ends its session.
// `tls_limit` is shortened only by tests.
asio::awaitable<platform::Result<void>> ws_accept_loop(asio::ip::tcp::acceptor listener, std::shared_ptr<ServerState> state,
                                                       asio::thread_pool& pool, std::optional<tls::ServerTlsConfig> tls,
                                                       std::shared_ptr<TaskStop> stop,
                                                       std::chrono::milliseconds tls_limit = kWsTlsHandshakeLimit);

// Binds `addr` (SO_REUSEADDR, backlog 128), reports the bound address on
// `ready` (nothing when the bind fails, whose text it then ends with), then
// runs `ws_accept_loop`.
asio::awaitable<platform::Result<void>> ws_serve(ReadySender ready, asio::ip::tcp::endpoint addr,
                                                 std::shared_ptr<ServerState> state, asio::thread_pool& pool,
                                                 std::optional<tls::ServerTlsConfig> tls, std::shared_ptr<TaskStop> stop,
                                                 std::chrono::milliseconds tls_limit = kWsTlsHandshakeLimit);

}  // namespace collab::runtime
