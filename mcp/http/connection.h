// Serving HTTP/1.1 on one accepted connection of the assistant server: the
// loopback guard on Host and Origin (before anything else is read), the one
// route POST "/mcp" (405 with "allow: POST" for other methods there, 404
// elsewhere), the JSON content type (415), the 2 MiB body limit (413), and
// the hand-over to the JSON-RPC handler. Keep-alive connections serve one
// request after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "mcp/server_state.h"

namespace mcp::http {

inline constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const McpServerState> state);

// A Host value naming 127.0.0.1, localhost or [::1] with `port` (the port
// may be left out only when it is 80). Letter case of the name is ignored.
bool host_allowed(std::string_view host, uint16_t port);
// An Origin whose host is 127.0.0.1, localhost or [::1] (http or https,
// any port).
bool origin_allowed(std::string_view origin);
// application/json or any application/<type>+json, with parameters.
bool is_json_content_type(std::string_view content_type);

}  // namespace mcp::http
