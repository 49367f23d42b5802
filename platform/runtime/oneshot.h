// A one-shot channel: one value from a task to whoever awaits it. The
// receiver learns that the sender was dropped unsent (none), and the sender
// learns that the receiver is gone (send returns false). A receiver can also
// wait blocking, from a thread that is not a runtime worker.
#pragma once

#include "platform/runtime/asio.h"
#include "platform/runtime/detail/wakeup.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::runtime {

namespace detail {

template <class T>
struct OneshotState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<T> value;
    bool sender_done = false;  // sent or dropped
    bool receiver_alive = true;
    Wakeup receiver_waiting;
};

}  // namespace detail

template <class T>
class OneshotReceiver;

template <class T>
class OneshotSender {
public:
    OneshotSender() = default;
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        if (this != &other) {
            finish(std::nullopt);
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotSender(const OneshotSender&) = delete;
    OneshotSender& operator=(const OneshotSender&) = delete;
    ~OneshotSender() { finish(std::nullopt); }

    // Delivers the value; false when the receiver is already gone.
    bool send(T value) { return finish(std::move(value)); }

private:
    template <class U>
    friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();

    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

    bool finish(std::optional<T> value) {
        if (!state_) return false;
        auto state = std::move(state_);
        detail::Wakeup wake;
        bool delivered;
        {
            std::lock_guard lock(state->mutex);
            delivered = state->receiver_alive && value.has_value();
            if (delivered) state->value = std::move(value);
            state->sender_done = true;
            wake = std::exchange(state->receiver_waiting, nullptr);
        }
        state->changed.notify_all();
        if (wake) wake();
        return delivered;
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
public:
    OneshotReceiver() = default;
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    OneshotReceiver& operator=(OneshotReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneshotReceiver(const OneshotReceiver&) = delete;
    OneshotReceiver& operator=(const OneshotReceiver&) = delete;
    ~OneshotReceiver() { close(); }

    // The value, or none when the sender was dropped without sending.
    Task<std::optional<T>> receive() {
        assert(state_);
        auto state = state_;
        {
            std::lock_guard lock(state->mutex);
            if (state->sender_done) co_return take(*state);
        }
        auto arm = [state](detail::Wakeup w) {
            std::unique_lock lock(state->mutex);
            if (state->sender_done) {
                lock.unlock();
                w();
                return;
            }
            state->receiver_waiting = std::move(w);
        };
        co_await detail::suspend(arm);
        std::lock_guard lock(state->mutex);
        co_return take(*state);
    }

    // Blocks the calling thread; never call it from a runtime worker.
    std::optional<T> wait() {
        assert(state_);
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->sender_done; });
        return take(*state_);
    }

    // The value when it has already arrived; none otherwise.
    std::optional<T> try_receive() {
        assert(state_);
        std::lock_guard lock(state_->mutex);
        return take(*state_);
    }

    bool ready() const {
        std::lock_guard lock(state_->mutex);
        return state_->sender_done;
    }

private:
    template <class U>
    friend std::pair<OneshotSender<U>, OneshotReceiver<U>> oneshot();
    template <class A, class B>
    friend Task<int> first_ready(OneshotReceiver<A>& a, OneshotReceiver<B>& b);

    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> s) : state_(std::move(s)) {}

    // Leaves `w` to be called once the sender is done; false, with nothing
    // left, when it is done already.
    bool arm_waiting(const detail::Wakeup& w) {
        std::lock_guard lock(state_->mutex);
        if (state_->sender_done) return false;
        state_->receiver_waiting = w;
        return true;
    }

    static std::optional<T> take(detail::OneshotState<T>& s) { return std::exchange(s.value, std::nullopt); }

    void close() {
        if (!state_) return;
        detail::Wakeup dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped = std::exchange(state_->receiver_waiting, nullptr);
        }
        state_.reset();
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

// Waits until either receiver's sender is done, sent or dropped: 0 when
// `a`'s is (first, should both be), 1 when `b`'s is. Neither value is taken.
// The wait left with the other receiver's sender comes to nothing.
template <class A, class B>
Task<int> first_ready(OneshotReceiver<A>& a, OneshotReceiver<B>& b) {
    assert(a.state_ && b.state_);
    if (a.ready()) co_return 0;
    if (b.ready()) co_return 1;
    auto arm = [&a, &b](detail::Wakeup w) {
        auto fired = std::make_shared<std::atomic<bool>>(false);
        detail::Wakeup once = [w = std::move(w), fired] {
            if (!fired->exchange(true)) w();
        };
        if (!a.arm_waiting(once) || !b.arm_waiting(once)) once();
    };
    co_await detail::suspend(arm);
    co_return a.ready() ? 0 : 1;
}

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace platform::runtime
