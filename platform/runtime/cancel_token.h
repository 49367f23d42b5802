// CancelToken: one query's cancellation flag, shared by every clone. Cancelling
// is permanent; coroutines can wait for it and callbacks can subscribe to it.
// Safe to use from any thread.
#pragma once

#include "platform/runtime/asio.h"
#include "platform/runtime/detail/wakeup.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace platform::runtime {

class CancelToken {
    struct State;

public:
    // Keeps a callback registered until it is dropped; dropping it after the
    // callback ran, or after the token is gone, is harmless.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

    private:
        friend class CancelToken;
        friend Task<int> first_cancelled(const CancelToken& a, const CancelToken& b);
        Subscription(std::weak_ptr<State> state, uint64_t id) : state_(std::move(state)), id_(id) {}
        std::weak_ptr<State> state_;
        uint64_t id_ = 0;
    };

    CancelToken();

    // Marks the token cancelled and runs the subscribed callbacks once; a
    // second call changes nothing.
    void cancel() const;
    bool is_cancelled() const;

    // Completes once the token is cancelled (at once when it already is).
    Task<void> cancelled() const;

    // Runs `fn` once when the token is cancelled, on the cancelling thread;
    // at once, on this thread, when it already is.
    Subscription on_cancel(std::function<void()> fn) const;

    // Callbacks and waiting coroutines still registered; a finished query
    // leaves none behind.
    size_t waiter_count() const;

    bool same_as(const CancelToken& other) const { return state_ == other.state_; }

private:
    friend Task<int> first_cancelled(const CancelToken& a, const CancelToken& b);

    // A waiting coroutine first reserves its slot, then arms it with its
    // wake-up: once the wake-up is published the coroutine may resume on
    // another thread, so nothing in its frame may be touched after arming.
    Subscription reserve() const;
    static void arm(std::weak_ptr<State> state, uint64_t id, std::function<void()> fn);

    struct State {
        std::mutex mutex;
        std::atomic<bool> cancelled{false};
        uint64_t next_id = 1;
        std::map<uint64_t, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> state_;
};

// Waits until either token is cancelled; returns 0 when `a` was cancelled
// first, 1 when `b` was (also when the other followed at once). Leaves
// no registration on the other token behind.
Task<int> first_cancelled(const CancelToken& a, const CancelToken& b);

}  // namespace platform::runtime
