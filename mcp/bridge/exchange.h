// One round trip over the bridge: send a request with a fresh reply channel,
// then wait for its answer until a deadline counted from the moment the
// channel accepted it. Tool calls and the resource methods share it, each
// with its own time limit and wording.
#pragma once

#include <chrono>
#include <optional>

#include <utility>  // before Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/awaitable.hpp>

#include "mcp/bridge/channel.h"

namespace mcp {

enum class ExchangeStatus {
    Answered,  // `reply` holds the application's answer
    Closed,    // the receiving end of the bridge channel is gone
    Dropped,   // the application dropped the reply sender unanswered
    TimedOut,
};

struct Exchange {
    ExchangeStatus status = ExchangeStatus::Closed;
    std::optional<ReplyResult> reply;
};

boost::asio::awaitable<Exchange> bridge_exchange(const BridgeSender& bridge, BridgeRequest::Kind kind,
                                                 std::chrono::nanoseconds time_limit);

}  // namespace mcp
