// What every request of one running assistant server shares: read-only,
// created once per start and reference counted between the router and the
// requests in flight, so it needs no lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mcp/bridge/channel.h"

namespace mcp {

// How long a request waits for the application once the bridge channel has
// taken it. Tests shorten them; the messages keep the standard figures.
struct ReplyTimeLimits {
    std::chrono::nanoseconds tool_call = std::chrono::seconds(30);
    std::chrono::nanoseconds resource_list = std::chrono::seconds(10);
    std::chrono::nanoseconds resource_read = std::chrono::seconds(15);
};

// How many connections a server holds and how long it waits on them.
struct ConnectionLimits {
    size_t max_open = 64;
    // No byte of a next request yet.
    std::chrono::nanoseconds idle = std::chrono::seconds(10);
    // A request begun whose header and body are not all there yet, and an
    // answer the client does not take.
    std::chrono::nanoseconds request = std::chrono::seconds(5);
};

struct McpServerState {
    // When present, every request must carry "Authorization: Bearer <token>".
    // The application always sets one.
    std::optional<std::string> token;
    BridgeSender bridge;
    // The port the listener is bound to: a request's Host must name it.
    uint16_t port = 0;
    ReplyTimeLimits limits;
    ConnectionLimits connections;
    // For measurements only: POST "/mcp" answers this body as it is after
    // the HTTP checks, without the JSON-RPC layer.
    std::optional<std::string> fixed_reply;
};

}  // namespace mcp
