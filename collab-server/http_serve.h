// The HTTP task: serves one router on one TCP listener, plainly or over
// TLS, until its task is stopped. HTTP/1.1 only, with keep-alive.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>

#include "collab-server/http_router.h"
#include "collab-server/ready_report.h"
#include "collab-server/task_stop.h"
#include "collab-server/tls_config.h"
#include "platform/core/result.h"

namespace collab {
class ServerState;
}

namespace collab::runtime {


// Headless form: binds `addr` (SO_REUSEADDR, backlog 128), reports the
// bound address on `ready` (nothing when the bind fails), then serves
// `router` on every accepted connection until `stop`, over TLS through a
// `TlsListener` when `tls` is given. Ends with the system's text when it
// cannot bind or accept, with success when stopped (a TLS task at its next
// connection, which it closes). The stop also shuts down every connection
// accepted before it, keep-alive ones included.
asio::awaitable<platform::Result<void>> serve_http(ReadySender ready, asio::ip::tcp::endpoint addr,
                                                   HttpRouter router, std::optional<tls::ServerTlsConfig> tls,
                                                   std::shared_ptr<TaskStop> stop);

// In-app form: the same serving on a listener already bound.
asio::awaitable<platform::Result<void>> serve_http(asio::ip::tcp::acceptor listener, HttpRouter router,
                                                   std::optional<tls::ServerTlsConfig> tls,
                                                   std::shared_ptr<TaskStop> stop);

// One connection: requests read one after the other (a header of its own,
// then at most `kMaxRequestBody` of body: 413 "Failed to buffer the
// request body: length limit exceeded" past it), each answered in order.
// A body that cannot be read whole (cut short, badly chunked) is 400
// "Failed to buffer the request body: " and the reason, a head that does
// not parse 400 and one past the field limit 431; the connection then ends.
asio::awaitable<void> serve_http_connection(asio::ip::tcp::socket socket, std::shared_ptr<const HttpRouter> router);

}  // namespace collab::runtime
