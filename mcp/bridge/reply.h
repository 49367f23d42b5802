// The one-shot reply of a bridge request. The application answers on the UI
// thread through a `BridgeReplySender` (a JSON value, or a failure text);
// the server waits for it on its own io_context without blocking, until the
// answer, the sender's drop or a deadline.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include "mcp/bridge/loop_gate.h"
#include "platform/core/channel.h"
#include "platform/core/result.h"
#include "platform/json/value.h"

namespace mcp {

// Success with a JSON value, or the failure text shown to the assistant.
using ReplyResult = platform::Result<json::Value>;

namespace detail {
// Lives on the server thread; the sender's notice cancels its timer.
struct ReplyWake {
    explicit ReplyWake(const boost::asio::any_io_executor& ex) : timer(ex) {}
    boost::asio::steady_timer timer;
};
}  // namespace detail

class BridgeReplyReceiver;

class BridgeReplySender {
public:
    BridgeReplySender() = default;
    BridgeReplySender(BridgeReplySender&&) noexcept = default;
    BridgeReplySender& operator=(BridgeReplySender&& other) noexcept;
    BridgeReplySender(const BridgeReplySender&) = delete;
    BridgeReplySender& operator=(const BridgeReplySender&) = delete;
    // Dropping an unanswered sender tells the server "no answer".
    ~BridgeReplySender() { close(); }

    // Sends the one answer from any thread; false when the server no longer
    // waits (timed out, or its request was abandoned).
    bool send(ReplyResult reply);

    explicit operator bool() const { return static_cast<bool>(inner_); }

private:
    friend std::pair<BridgeReplySender, BridgeReplyReceiver> reply_channel(const boost::asio::any_io_executor&,
                                                                          std::shared_ptr<LoopGate>);
    void close();
    void notify();

    platform::ReplySender<ReplyResult> inner_;
    std::shared_ptr<LoopGate> gate_;
    std::weak_ptr<detail::ReplyWake> wake_;
};

enum class ReplyStatus { Answered, Dropped, TimedOut };

struct ReplyWait {
    ReplyStatus status = ReplyStatus::Dropped;
    std::optional<ReplyResult> reply;  // with Answered
};

class BridgeReplyReceiver {
public:
    BridgeReplyReceiver(BridgeReplyReceiver&&) noexcept = default;
    BridgeReplyReceiver& operator=(BridgeReplyReceiver&&) noexcept = default;

    // On the server's io_context: the answer, the sender's drop, or the
    // deadline, whichever comes first. After the deadline a late answer is
    // discarded when this receiver goes.
    boost::asio::awaitable<ReplyWait> wait_until(std::chrono::steady_clock::time_point deadline);

private:
    friend std::pair<BridgeReplySender, BridgeReplyReceiver> reply_channel(const boost::asio::any_io_executor&,
                                                                          std::shared_ptr<LoopGate>);
    BridgeReplyReceiver(platform::ReplyReceiver<ReplyResult> inner, std::shared_ptr<detail::ReplyWake> wake)
        : inner_(std::move(inner)), wake_(std::move(wake)) {}

    platform::ReplyReceiver<ReplyResult> inner_;
    std::shared_ptr<detail::ReplyWake> wake_;
};

// A reply channel whose receiver waits on `ex` (the server's io_context),
// woken through `gate`.
std::pair<BridgeReplySender, BridgeReplyReceiver> reply_channel(const boost::asio::any_io_executor& ex,
                                                                std::shared_ptr<LoopGate> gate);

}  // namespace mcp
