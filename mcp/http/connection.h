// Serving HTTP/1.1 on one accepted connection of the assistant server: the
// loopback guard on Host and Origin (before anything else is read), the one
// route POST "/mcp" (405 with "allow: POST" for other methods there, 404
// elsewhere), the JSON content type (415), the 2 MiB body limit (413), and
// the hand-over to the JSON-RPC handler. Keep-alive connections serve one
// request after another.
//
// A server holds at most `ConnectionLimits::max_open` connections. One that
// waits for the first byte of a request is idle: it is closed after the
// idle limit, and the longest idle one makes room when a new connection
// comes at the limit, so sockets left open by other processes never lock
// the real client out. When every connection is working on a request, the
// new one is answered 503 and closed. A request begun must be all there
// within the request limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string_view>

#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "mcp/server_state.h"

namespace mcp::http {

inline constexpr size_t kMaxBodyBytes = 2 * 1024 * 1024;

// The connections of one server, used on its thread only.
class ConnectionTable {
public:
    struct Entry {
        boost::asio::ip::tcp::socket* socket = nullptr;
        bool idle = true;
        std::chrono::steady_clock::time_point since;
    };
    using Place = std::list<Entry>::iterator;

    explicit ConnectionTable(size_t max_open) : max_open_(max_open) {}
    // Connections held, not counting those closed to make room whose
    // coroutines have not ended yet.
    size_t open() const { return active_; }
    // Makes room for one more connection, closing the longest idle one
    // when the table is full; false when every one is working.
    bool make_room();
    Place enter(boost::asio::ip::tcp::socket& socket);
    void leave(Place place);
    void set_idle(Place place, bool idle);

private:
    size_t max_open_;
    size_t active_ = 0;
    std::list<Entry> entries_;  // a closed one keeps its entry, without socket, until it leaves
};

// Serves one accepted connection; the caller made room for it in `table`.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const McpServerState> state,
                                              std::shared_ptr<ConnectionTable> table);

// Answers 503 on a connection the server has no room for, without waiting,
// and closes it.
void refuse_connection(boost::asio::ip::tcp::socket& socket);

// A Host value naming 127.0.0.1, localhost or [::1] with `port` (the port
// may be left out only when it is 80). Letter case of the name is ignored.
bool host_allowed(std::string_view host, uint16_t port);
// An Origin whose host is 127.0.0.1, localhost or [::1] (http or https,
// any port).
bool origin_allowed(std::string_view origin);
// application/json or any application/<type>+json, with parameters.
bool is_json_content_type(std::string_view content_type);

}  // namespace mcp::http
