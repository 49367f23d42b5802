#include "mcp/bridge/channel.h"

#include <deque>
#include <mutex>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace mcp {
namespace detail {

// A sender waiting for room, on its server thread: a timer that never
// expires, cancelled to wake it.
struct RoomWake {
    explicit RoomWake(const boost::asio::any_io_executor& ex) : timer(ex, std::chrono::steady_clock::time_point::max()) {}
    boost::asio::steady_timer timer;
};

struct RoomWaiter {
    std::shared_ptr<LoopGate> gate;
    std::weak_ptr<RoomWake> wake;
};

struct BridgeChannelState : std::enable_shared_from_this<BridgeChannelState> {
    explicit BridgeChannelState(size_t cap) : capacity(cap) {}

    const size_t capacity;
    std::mutex mutex;
    size_t queued = 0;  // sent and not yet taken, with those still on their way in
    size_t ready = 0;   // in the queue, to be taken
    size_t senders = 0;
    bool receiver_alive = true;
    std::deque<RoomWaiter> waiters;
    std::function<void()> waker;

    // The receiver's waker, taken to be called outside the lock.
    std::function<void()> take_waker_locked() {
        std::function<void()> w = std::move(waker);
        waker = nullptr;
        return w;
    }

    // Wakes the longest-waiting sender. One whose wait was abandoned passes
    // the room on when its notice arrives.
    void wake_one_locked() {
        if (waiters.empty()) return;
        RoomWaiter w = std::move(waiters.front());
        waiters.pop_front();
        w.gate->post([wake = w.wake, self = weak_from_this()] {
            if (auto s = wake.lock()) {
                s->timer.cancel();
            } else if (auto st = self.lock()) {
                std::lock_guard lock(st->mutex);
                st->wake_one_locked();
            }
        });
    }
};

}  // namespace detail

// ---------------------------------------------------------------------------
// Sender

BridgeSender::BridgeSender(const BridgeSender& other)
    : state_(other.state_), inner_(other.inner_), gate_(other.gate_) {
    if (state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
}

BridgeSender& BridgeSender::operator=(BridgeSender other) noexcept {
    std::swap(state_, other.state_);
    std::swap(inner_, other.inner_);
    std::swap(gate_, other.gate_);
    return *this;
}

BridgeSender::~BridgeSender() { release(); }

void BridgeSender::release() {
    if (!state_) return;
    // The queue learns first, so a receiver woken below sees the sender gone.
    inner_ = platform::Sender<BridgeRequest>();
    std::function<void()> wake;
    {
        std::lock_guard lock(state_->mutex);
        if (--state_->senders == 0) wake = state_->take_waker_locked();
    }
    if (wake) wake();
    state_.reset();
}

bool BridgeSender::connected() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
}

boost::asio::awaitable<bool> BridgeSender::send(BridgeRequest request) const {
    if (!state_) co_return false;
    auto ex = co_await boost::asio::this_coro::executor;
    while (true) {
        std::shared_ptr<detail::RoomWake> wake;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) co_return false;
            if (state_->queued < state_->capacity) {
                ++state_->queued;
            } else {
                wake = std::make_shared<detail::RoomWake>(ex);
                state_->waiters.push_back({gate_, wake});
            }
        }
        if (!wake) break;
        // The notice that wakes this wait is posted to this same thread, so
        // it cannot run before the wait has started.
        boost::system::error_code ec;
        co_await wake->timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
    }
    std::function<void()> wake;
    {
        // Queued and counted in one step: a receiver that takes the request
        // at once is counted out only after it was counted in, and never
        // finds a waker meant for a later wait.
        std::lock_guard lock(state_->mutex);
        if (!inner_.send(std::move(request))) {
            --state_->queued;
            co_return false;
        }
        ++state_->ready;
        wake = state_->take_waker_locked();
    }
    if (wake) wake();
    co_return true;
}

// ---------------------------------------------------------------------------
// Receiver

BridgeReceiver& BridgeReceiver::operator=(BridgeReceiver&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
        inner_ = std::move(other.inner_);
    }
    return *this;
}

platform::Received<BridgeRequest> BridgeReceiver::taken(platform::Received<BridgeRequest> r) {
    if (r.ok()) {
        std::lock_guard lock(state_->mutex);
        --state_->queued;
        --state_->ready;
        state_->wake_one_locked();
    }
    return r;
}

platform::Received<BridgeRequest> BridgeReceiver::try_recv() {
    if (!state_) return {platform::RecvStatus::Disconnected, std::nullopt};
    return taken(inner_.try_recv());
}

platform::Received<BridgeRequest> BridgeReceiver::recv() {
    if (!state_) return {platform::RecvStatus::Disconnected, std::nullopt};
    return taken(inner_.recv());
}

platform::Received<BridgeRequest> BridgeReceiver::recv_for(std::chrono::nanoseconds timeout) {
    if (!state_) return {platform::RecvStatus::Disconnected, std::nullopt};
    return taken(inner_.recv_for(timeout));
}

size_t BridgeReceiver::queued() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->queued;
}

bool BridgeReceiver::arm_waker(std::function<void()> waker) {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    // The last sender lets go of the queue before it is counted out, so
    // with none left the queue already reads as ended.
    if (state_->ready > 0 || state_->senders == 0) return false;
    state_->waker = std::move(waker);
    return true;
}

void BridgeReceiver::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiver_alive = false;
        state_->waker = nullptr;
        while (!state_->waiters.empty()) state_->wake_one_locked();
    }
    // Queued requests go with the queue, dropping their reply senders.
    inner_ = platform::Receiver<BridgeRequest>();
    state_.reset();
}

std::pair<BridgeSender, BridgeReceiver> bridge_channel(std::shared_ptr<LoopGate> gate, size_t capacity) {
    auto state = std::make_shared<detail::BridgeChannelState>(capacity);
    auto [tx, rx] = platform::channel<BridgeRequest>();
    BridgeSender sender;
    sender.state_ = state;
    sender.inner_ = std::move(tx);
    sender.gate_ = std::move(gate);
    state->senders = 1;
    BridgeReceiver receiver;
    receiver.state_ = std::move(state);
    receiver.inner_ = std::move(rx);
    return {std::move(sender), std::move(receiver)};
}

}  // namespace mcp
