// The road of one POST to "/mcp" once the HTTP layer has checked route,
// host and content type and collected the body: reading the JSON-RPC
// request (400 / 422 for a body that is no request), the bearer token
// (401), the protocol-version header (400), then the method and the reply
// envelope, always with HTTP status 200.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include "mcp/rpc/request.h"
#include "mcp/server_state.h"
#include "platform/json/value.h"

namespace mcp {

struct HttpAnswer {
    unsigned status = 200;
    std::string content_type;  // empty: no body type (an empty body)
    std::string body;
};

inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
inline constexpr std::string_view kJsonType = "application/json";

HttpAnswer plain_answer(unsigned status, std::string body);

// The raw bytes of the first header of each name, when sent.
struct RpcHeaders {
    std::optional<std::string> authorization;
    std::optional<std::string> protocol_version;
};

inline constexpr std::string_view kSupportedVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// Reads the body, then as mcp_handle_request.
boost::asio::awaitable<HttpAnswer> mcp_handle_body(const McpServerState& state, const RpcHeaders& headers,
                                                   std::string_view body);

boost::asio::awaitable<HttpAnswer> mcp_handle_request(const McpServerState& state, const RpcHeaders& headers,
                                                      rpc::RpcRequest request);

// The bearer check alone: with a token configured, the first Authorization
// value must be "Bearer " and exactly the token (compared in constant time).
bool token_accepted(const std::optional<std::string>& token, const std::optional<std::string>& authorization);

// The "initialize" result for the version the client asked for.
json::Value initialize_result(const json::Value& params);

}  // namespace mcp
