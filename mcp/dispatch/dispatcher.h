// The tools/call dispatcher. A call that passed the catalogue pre-check is
// read argument by argument into one typed BridgeRequest and sent to the
// application, whose answer (or its absence) becomes the tool result; the
// tools the server answers itself never reach the bridge. Every failure is
// a text that the caller reports as a tool result with isError true.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include "mcp/bridge/channel.h"
#include "mcp/bridge/request.h"
#include "mcp/tool_result.h"
#include "platform/core/result.h"
#include "platform/json/value.h"

namespace mcp {

inline constexpr std::chrono::seconds kToolReplyTimeLimit{30};

// What a call becomes before anything is sent: a request for the
// application, or the server's own answer.
using ToolPlan = std::variant<BridgeRequest::Kind, ToolResult>;

// Matches the name exactly and reads the arguments in the tool's order; the
// first failing check is the failure ("Unknown tool: x",
// "Missing required arg: range", ...). Pure.
platform::Result<ToolPlan> plan_tool_call(std::string_view name, const json::Value& arguments);

// Plans the call, sends the request (waiting for room in a full channel
// without a time limit) and waits `reply_time_limit` for the answer once
// the channel has taken it. A JSON string answer is the result's text as it
// is; any other value its compact JSON; a failure answer a result with
// isError true. `bridge` must outlive the call.
boost::asio::awaitable<platform::Result<ToolResult>> mcp_call_tool(
    std::string name, json::Value arguments, const BridgeSender& bridge,
    std::chrono::nanoseconds reply_time_limit = kToolReplyTimeLimit);

}  // namespace mcp
