// The collaboration server's HTTP API: one router for the plain and the TLS
// listener. A request is matched by path, then by method, its inputs are
// taken apart (document id, query, then body, with the plain-text
// rejections), then the bearer token is checked and viewers are kept off
// the changing routes, and only then does its handler run. Session and file
// work runs on the blocking pool and is awaited; an exception there is 500.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "collab-server/heartbeat.h"
#include "collab-protocol/doc_op.h"
#include "collab-server/http_router.h"
#include "collab-server/identity.h"

namespace collab {

class ServerState;

namespace http {

namespace bhttp = boost::beast::http;

// Every request body is read whole up to this many bytes.
inline constexpr std::size_t kMaxBodyBytes = kMaxRequestBodyBytes;

// A request as the serving task read it.
struct Request {
    enum class Body { Complete, TooLarge, Failed };
    bhttp::request<bhttp::string_body> message;
    Body body = Body::Complete;
    std::string body_error;  // why it failed, for Body::Failed
};

using Response = bhttp::response<bhttp::string_body>;

struct RouterOptions {
    // Where session and file work runs.
    boost::asio::any_io_executor blocking;
    // The presence clock; the steady clock unless a test sets one.
    std::function<HeartbeatClock::time_point()> clock;
};

class Router {
public:
    Router(std::shared_ptr<ServerState> state, RouterOptions options);

    // The answer to one request; a HEAD request gets its GET answer, whose
    // header alone the serving task sends.
    boost::asio::awaitable<Response> route(Request request) const;

    const std::shared_ptr<ServerState>& state() const { return state_; }

private:
    std::shared_ptr<ServerState> state_;
    RouterOptions options_;
};

std::shared_ptr<const Router> collab_router(std::shared_ptr<ServerState> state, RouterOptions options);

// The router as the HTTP serving task takes it: the steps before the body
// answered from the header alone (404, 405, the document id, the query,
// 415), the whole request then routed.
runtime::HttpRouter serving_router(std::shared_ptr<const Router> router);

// The caller behind the first "authorization" header: "Bearer " (exactly)
// and a token of visible ASCII or tabs that the token table holds, found by
// `identity_for_token`, so the time taken does not tell how much of a token
// was right. The websocket admission takes its callers by the same rule.
std::optional<Identity> bearer_identity(const ServerState& state, const bhttp::fields& headers);

}  // namespace http
}  // namespace collab
