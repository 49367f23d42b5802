/*
 * Keeps the receiving half of a new reply channel and moves the sending half into the request, so
 * once the bridge has accepted it, the outcome comes solely from what that receiving half reports.
 */
#include "mcp/bridge/exchange.h"

#include <boost/asio/this_coro.hpp>

namespace mcp {

boost::asio::awaitable<Exchange> bridge_exchange(const BridgeSender& bridge, BridgeRequest::Kind kind,
                                                 std::chrono::nanoseconds time_limit) {
    // The reply timer lives on this executor, which should run on the io_context behind the
    // bridge's gate, because the sender's notice cancels the timer from there without a lock.
    auto ex = co_await boost::asio::this_coro::executor;
    std::pair<BridgeReplySender, BridgeReplyReceiver> reply = reply_channel(ex, bridge.gate());
    // A named request, never a braced temporary inside the co_await: g++ 12
    // destroys such an argument twice (see README.md).
    BridgeRequest request{std::move(kind), std::move(reply.first)};
    if (!co_await bridge.send(std::move(request))) co_return Exchange{ExchangeStatus::Closed, std::nullopt};
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    ReplyWait wait = co_await reply.second.wait_until(deadline);
    switch (wait.status) {
        case ReplyStatus::Answered: co_return Exchange{ExchangeStatus::Answered, std::move(wait.reply)};
        case ReplyStatus::Dropped: co_return Exchange{ExchangeStatus::Dropped, std::nullopt};
        case ReplyStatus::TimedOut: break;
    }
    co_return Exchange{ExchangeStatus::TimedOut, std::nullopt};
}

}  // namespace mcp
