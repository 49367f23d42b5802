// The JSON-RPC 2.0 records of the "/mcp" endpoint: the request read from a
// POST body, and the reply envelope written back.
//
// A request is an object with the members jsonrpc (text, never checked),
// id (any value; null counts as absent), method (text, required) and
// params (any value), or an array holding them in that order (params may be
// left out). Reading failures come in two kinds, as the endpoint answers
// them: syntax (the text is not JSON: HTTP 400) and data (JSON that is no
// request: HTTP 422). Messages end with " at line L column C"; one raised
// inside a member starts with that member's path ("method: ...",
// "params.a[1]: ...", "[0]: ...").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/json/value.h"

namespace mcp::rpc {

struct RpcRequest {
    std::optional<std::string> jsonrpc;
    std::optional<json::Value> id;
    std::string method;
    json::Value params;
};

struct RequestReadError {
    bool syntax = false;  // true: not JSON at all; false: JSON, but no request
    std::string message;
};

inline constexpr int kMaxNesting = 128;

platform::Result<RpcRequest, RequestReadError> read_rpc_request(std::string_view body);

struct RpcError {
    int32_t code = 0;
    std::string message;
};

inline constexpr int32_t kMethodNotFound = -32601;
inline constexpr int32_t kInvalidParams = -32602;
inline constexpr int32_t kInternalError = -32603;

// {"jsonrpc":"2.0","id":...,"result":...} or with "error": {"code","message"},
// compact, appended to `out`. A missing id is written as null.
void write_rpc_result(std::string& out, const std::optional<json::Value>& id, const json::Value& result);
void write_rpc_error(std::string& out, const std::optional<json::Value>& id, const RpcError& error);

}  // namespace mcp::rpc
