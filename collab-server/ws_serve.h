// The websocket task: admits each upgrade request by its document path and
// bearer token, then serves the connection's client messages against the
// document's live session, with one outbound queue and writer per
// connection and a relay from the session's broadcast ring.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "collab-protocol/doc_state.h"
#include "collab-server/http_router.h"
#include "collab-server/identity.h"
#include "collab-server/ready_report.h"
#include "collab-server/task_stop.h"
#include "collab-server/tls_config.h"
#include "platform/core/result.h"

namespace collab {
class ServerState;
}

namespace collab::runtime {

// What an admitted upgrade request settles for its connection.
struct HandshakeInfo {
    Identity identity;
    Uuid doc_id;
    Uuid client_id;  // new for every connection, never taken from the request
    Role role = Role::Viewer;
};

// The refusal of every upgrade request that is not admitted, whatever
// failed: status 401, no header fields, the body "unauthorized".
inline constexpr std::string_view kWsRefusal = "HTTP/1.1 401 Unauthorized\r\n\r\nunauthorized";

// Admits a request whose path (before any "?") is "/ws/doc/" and a UUID in
// one of its four text forms, nothing trimmed, and whose first
// "authorization" field is "Bearer " and a stored token (visible ASCII and
// tab only). Nothing is logged either way.
std::optional<HandshakeInfo> ws_admission(const IdentityMap& identities, const HttpRequest& request);

// Binds `addr`, reports the bound address on `ready` (nothing when the bind
// fails), then serves every connection until `stop`, over TLS when `tls`
// is given (each handshake limited to 10 s). Ends with the system's text
// when it cannot bind or accept, with success when stopped. A TLS loop
// that is stopped ends at its next connection, which it closes.
asio::awaitable<platform::Result<void>> ws_accept_loop(ReadySender ready, asio::ip::tcp::endpoint addr,
                                                       std::shared_ptr<ServerState> state, asio::thread_pool& pool,
                                                       std::optional<tls::ServerTlsConfig> tls,
                                                       std::shared_ptr<TaskStop> stop);

// In-app form: the same serving on a listener already bound.
asio::awaitable<platform::Result<void>> ws_accept_loop(asio::ip::tcp::acceptor listener,
                                                       std::shared_ptr<ServerState> state, asio::thread_pool& pool,
                                                       std::optional<tls::ServerTlsConfig> tls,
                                                       std::shared_ptr<TaskStop> stop);

}  // namespace collab::runtime
