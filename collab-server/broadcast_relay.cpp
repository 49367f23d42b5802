// The broadcast relay of one connection.
#include "collab-server/broadcast_relay.h"

#include <boost/asio/post.hpp>

namespace collab::runtime {

// The exchange lets one caller through per `arm`, so a burst of publishes posts a single cancel
// and a busy relay costs publishers one atomic operation. The cancel is posted because the timer
// may only be touched on its strand; the captured pointer keeps this object alive until then.
void RelayWake::wake() {
    if (!armed_.exchange(false)) return;
    asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
}

// The flag is not atomic, so this must run on the strand. The cancel ends a sleep under way;
// otherwise the relay sees the flag at its next turn.
void RelayWake::stop() {
    stopped_ = true;
    timer_.cancel();
}

asio::awaitable<void> RelayWake::sleep() {
    // This deadline never comes, so only a cancel ends the wait; its error is expected and
    // swallowed.
    timer_.expires_at(asio::steady_timer::time_point::max());
    boost::system::error_code ec;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

void RelayHold::release() {
    // Cleared before `wake_` is read: a relay that attaches too late to be woken here still finds
    // the hold gone when it checks.
    held_.store(false);
    std::shared_ptr<RelayWake> wake;
    {
        std::lock_guard lock(mutex_);
        wake = wake_.lock();
    }
    if (wake) {
        // `wake` does nothing on an unarmed relay, so it is armed first.
        wake->arm();
        wake->wake();
    }
}

void RelayHold::attach(std::shared_ptr<RelayWake> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

namespace {
std::mutex next_hold_mutex;
std::shared_ptr<RelayHold> next_hold;
}  // namespace

std::shared_ptr<RelayHold> hold_next_relay() {
    auto hold = std::make_shared<RelayHold>();
    std::lock_guard lock(next_hold_mutex);
    next_hold = hold;
    return hold;
}

std::shared_ptr<RelayHold> take_relay_hold() {
    std::lock_guard lock(next_hold_mutex);
    // Taking the hold empties the slot, so one hold reaches one connection at most.
    return std::exchange(next_hold, nullptr);
}

asio::awaitable<void> run_broadcast_relay(platform::BroadcastReceiver<ServerMsg> broadcast_rx, OutTx out_tx,
                                          std::shared_ptr<RelayWake> wake, std::shared_ptr<RelayHold> hold) {
    if (hold) hold->attach(wake);
    while (!wake->stopped()) {
        if (hold && hold->held()) {
            wake->arm();
            // Asked again after arming, because a release between the first check and `arm` might
            // otherwise go unnoticed.
            if (hold->held()) co_await wake->sleep();
            continue;
        }
        platform::BroadcastReceived<ServerMsg> got = broadcast_rx.try_recv();
        if (got.status == platform::BroadcastStatus::Empty) {
            // Armed before the second look, so a message published between
            // the two looks wakes the sleep that follows.
            wake->arm();
            got = broadcast_rx.try_recv();
            if (got.status == platform::BroadcastStatus::Empty) {
                co_await wake->sleep();
                continue;
            }
        }
        switch (got.status) {
            case platform::BroadcastStatus::Ok:
                if (!out_tx.send(std::move(got.value))) co_return;
                break;
            case platform::BroadcastStatus::Lagged:
                (void)out_tx.send(server_msg::Resync{ResyncReason::BroadcastLag});
                break;
            case platform::BroadcastStatus::Closed: co_return;
            case platform::BroadcastStatus::Empty: break;
        }
    }
}

}  // namespace collab::runtime
