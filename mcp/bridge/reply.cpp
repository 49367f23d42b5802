/*
 * Pairs a one-shot platform channel, which carries the answer, with a timer that serves as the
 * wake-up. The sending end first fills or drops its channel end, then posts a notice through the
 * gate; the notice cancels the timer, and the waiting coroutine looks at the channel again.
 */
#include "mcp/bridge/reply.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace mcp {

BridgeReplySender& BridgeReplySender::operator=(BridgeReplySender&& other) noexcept {
    if (this != &other) {
        // Ends the old channel while its gate and wake-up are still here, since notify() needs
        // both.
        close();
        inner_ = std::move(other.inner_);
        gate_ = std::move(other.gate_);
        wake_ = std::move(other.wake_);
    }
    return *this;
}

bool BridgeReplySender::send(ReplyResult reply) {
    if (!inner_) return false;
    const bool delivered = inner_.send(std::move(reply));
    notify();
    return delivered;
}

void BridgeReplySender::close() {
    if (!inner_) return;
    // Dropped before the notice goes out: a receiver woken earlier could find the channel still
    // empty and sleep on until the deadline.
    inner_ = platform::ReplySender<ReplyResult>();
    notify();
}

void BridgeReplySender::notify() {
    if (!gate_) return;
    // Holding the wake-up weakly lets a notice run after the receiver is gone: lock() then gives
    // null and nothing happens.
    gate_->post([wake = wake_] {
        if (auto w = wake.lock()) w->timer.cancel();
    });
}

boost::asio::awaitable<ReplyWait> BridgeReplyReceiver::wait_until(std::chrono::steady_clock::time_point deadline) {
    // Set once, outside the loop: cancelling a wait leaves the expiry unchanged, so a repeated
    // wait still ends at the same deadline.
    wake_->timer.expires_at(deadline);
    while (true) {
        // The answer is in place before the sender's notice is posted, and
        // the notice runs on this thread, so a check made here cannot miss
        // it: either it is seen now or the notice ends the wait below.
        auto got = inner_.try_recv();
        if (got.status == platform::RecvStatus::Ok) co_return ReplyWait{ReplyStatus::Answered, std::move(got.value)};
        if (got.status == platform::RecvStatus::Disconnected) co_return ReplyWait{ReplyStatus::Dropped, std::nullopt};
        if (std::chrono::steady_clock::now() >= deadline) co_return ReplyWait{ReplyStatus::TimedOut, std::nullopt};
        boost::system::error_code ec;
        co_await wake_->timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
        if (!ec) co_return ReplyWait{ReplyStatus::TimedOut, std::nullopt};
    }
}

std::pair<BridgeReplySender, BridgeReplyReceiver> reply_channel(const boost::asio::any_io_executor& ex,
                                                                std::shared_ptr<LoopGate> gate) {
    auto [tx, rx] = platform::reply_channel<ReplyResult>();
    auto wake = std::make_shared<detail::ReplyWake>(ex);
    BridgeReplySender sender;
    sender.inner_ = std::move(tx);
    sender.gate_ = std::move(gate);
    sender.wake_ = wake;
    return {std::move(sender), BridgeReplyReceiver(std::move(rx), std::move(wake))};
}

}  // namespace mcp
