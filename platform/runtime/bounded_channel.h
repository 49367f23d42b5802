// A bounded multi-producer, single-consumer channel for coroutines on the
// runtime. A send waits while the channel holds `capacity` unread items
// (back-pressure) and reports false once the receiver is gone; a receive
// waits for an item and reports the end once every sender is released and
// the channel is empty. Senders and the receiver may live on any thread.
#pragma once

#include "platform/runtime/asio.h"
#include "platform/runtime/detail/wakeup.h"

#include <cassert>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform::runtime {

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(size_t cap) : capacity(cap) {}
    std::mutex mutex;
    std::deque<T> items;
    size_t capacity;
    size_t senders = 0;
    bool receiver_alive = true;
    Wakeup receiver_waiting;
    std::deque<Wakeup> senders_waiting;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { retain(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Waits for room, then queues `item`. False (and `item` dropped) when the
    // receiver is gone, before or while waiting.
    Task<bool> send(T item) {
        assert(state_);
        for (;;) {
            detail::Wakeup wake;
            bool queued = false;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->receiver_alive) co_return false;
                if (state_->items.size() < state_->capacity) {
                    state_->items.push_back(std::move(item));
                    wake = std::exchange(state_->receiver_waiting, nullptr);
                    queued = true;
                }
            }
            if (wake) wake();
            if (queued) co_return true;
            auto state = state_;
            auto arm = [state](detail::Wakeup w) {
                std::unique_lock lock(state->mutex);
                if (!state->receiver_alive || state->items.size() < state->capacity) {
                    lock.unlock();
                    w();
                    return;
                }
                state->senders_waiting.push_back(std::move(w));
            };
            co_await detail::suspend(arm);
        }
    }

    // Queues `item` at once if there is room: true then. False when the
    // channel is full (`item` is kept) or the receiver is gone (`gone` set).
    // For a thread outside the runtime, which otherwise has a send run there.
    bool try_send(T& item, bool& gone) {
        assert(state_);
        detail::Wakeup wake;
        {
            std::lock_guard lock(state_->mutex);
            gone = !state_->receiver_alive;
            if (gone || state_->items.size() >= state_->capacity) return false;
            state_->items.push_back(std::move(item));
            wake = std::exchange(state_->receiver_waiting, nullptr);
        }
        if (wake) wake();
        return true;
    }

    // Releases this end now; the stream ends once every sender is released.
    void close() { release(); }

    bool receiver_alive() const {
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

    // receiver_alive, asked from anywhere later on without holding the
    // channel open as a copy of the sender would.
    std::function<bool()> receiver_watch() const {
        return [state = std::weak_ptr<detail::ChannelState<T>>(state_)] {
            auto held = state.lock();
            if (!held) return false;
            std::lock_guard lock(held->mutex);
            return held->receiver_alive;
        };
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> bounded_channel(size_t capacity);

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { retain(); }

    void retain() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() {
        if (!state_) return;
        detail::Wakeup wake;
        {
            std::lock_guard lock(state_->mutex);
            if (--state_->senders == 0) wake = std::exchange(state_->receiver_waiting, nullptr);
        }
        if (wake) wake();
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&& other) noexcept : state_(std::move(other.state_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next item, or none at the end of the stream.
    Task<std::optional<T>> receive() {
        assert(state_);
        for (;;) {
            std::optional<T> item;
            detail::Wakeup wake;
            bool ended = false;
            {
                std::lock_guard lock(state_->mutex);
                if (!state_->items.empty()) {
                    item.emplace(std::move(state_->items.front()));
                    state_->items.pop_front();
                    if (!state_->senders_waiting.empty()) {
                        wake = std::move(state_->senders_waiting.front());
                        state_->senders_waiting.pop_front();
                    }
                } else if (state_->senders == 0) {
                    ended = true;
                }
            }
            if (wake) wake();
            if (item || ended) co_return item;
            auto state = state_;
            auto arm = [state](detail::Wakeup w) {
                std::unique_lock lock(state->mutex);
                if (!state->items.empty() || state->senders == 0) {
                    lock.unlock();
                    w();
                    return;
                }
                state->receiver_waiting = std::move(w);
            };
            co_await detail::suspend(arm);
        }
    }

    // Drops the queued items and tells every sender the receiver is gone.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        std::deque<detail::Wakeup> wake;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->items);
            wake.swap(state_->senders_waiting);
        }
        for (auto& w : wake) w();
        state_.reset();
    }

    size_t queued() const {
        std::lock_guard lock(state_->mutex);
        return state_->items.size();
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> bounded_channel(size_t capacity);

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(size_t capacity) {
    assert(capacity > 0);
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace platform::runtime
