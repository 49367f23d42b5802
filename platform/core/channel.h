// Channels between threads.
//
// channel<T>() makes an unbounded first-in-first-out queue with any number of
// senders (copies of Sender) and one Receiver. Sending never blocks; it fails
// once the receiver is gone. The receiver takes values without waiting, by
// waiting, or by waiting at most a while, and learns when every sender is
// gone: values already queued are still delivered first.
//
// reply_channel<T>() makes the one-answer channel of a request: a move-only
// ReplySender whose single answer never waits for room, and a ReplyReceiver
// that sees either the answer or "closed without an answer" once the sender
// was dropped unanswered.
//
// broadcast_channel<T>(slots) makes a ring of `slots` messages that every
// subscriber reads in full: each receiver sees every message sent after it
// subscribed, in order. Sending never waits; a receiver that falls more than
// `slots` messages behind loses the oldest and is told how many at its next
// read. A send while nobody is subscribed hands the message back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// What a receive found.
enum class RecvStatus {
    Ok,            // a value was taken
    Empty,         // nothing queued yet (non-blocking receive only)
    Timeout,       // the wait ended first (timed receive only)
    Disconnected,  // nothing queued and no sender left: nothing will come
};

template <class T>
struct Received {
    RecvStatus status = RecvStatus::Empty;
    std::optional<T> value;

    bool ok() const { return status == RecvStatus::Ok; }
    explicit operator bool() const { return ok(); }
};

namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;

    Received<T> take_locked() {
        if (!queue.empty()) {
            Received<T> r{RecvStatus::Ok, std::move(queue.front())};
            queue.pop_front();
            return r;
        }
        return {senders == 0 ? RecvStatus::Disconnected : RecvStatus::Empty, std::nullopt};
    }
};

// A sender's share of a channel's state (a queue or a broadcast ring): each
// sender is counted, and the last one to go wakes every receiver waiting
// for a value that can no longer come.
template <class State>
void attach_sender(const std::shared_ptr<State>& state) {
    if (!state) return;
    std::lock_guard lock(state->mutex);
    ++state->senders;
}

template <class State>
void release_sender(std::shared_ptr<State>& state) {
    if (!state) return;
    bool last = false;
    {
        std::lock_guard lock(state->mutex);
        last = --state->senders == 0;
    }
    if (last) state->ready.notify_all();
    state.reset();
}

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { attach(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues the value; false (the value dropped) when the receiver is gone
    // or this sender is empty.
    bool send(T value) const {
        if (!state_) return false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_alive) return false;
            state_->queue.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return true;
    }

    // Whether the receiving end is still there.
    bool connected() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->receiver_alive;
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }

    void attach() { detail::attach_sender(state_); }
    void release() { detail::release_sender(state_); }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    // Queued values are dropped with the receiver, and later sends fail.
    ~Receiver() { close(); }

    // Ok, Empty or Disconnected, without waiting.
    Received<T> try_recv() {
        if (!state_) return {RecvStatus::Disconnected, std::nullopt};
        std::lock_guard lock(state_->mutex);
        return state_->take_locked();
    }

    // Ok or Disconnected, waiting as long as it takes.
    Received<T> recv() {
        if (!state_) return {RecvStatus::Disconnected, std::nullopt};
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return state_->take_locked();
    }

    // Ok, Timeout or Disconnected.
    template <class Clock, class Duration>
    Received<T> recv_until(std::chrono::time_point<Clock, Duration> deadline) {
        if (!state_) return {RecvStatus::Disconnected, std::nullopt};
        std::unique_lock lock(state_->mutex);
        const bool woke = state_->ready.wait_until(
            lock, deadline, [&] { return !state_->queue.empty() || state_->senders == 0; });
        if (!woke) return {RecvStatus::Timeout, std::nullopt};
        return state_->take_locked();
    }
    template <class Rep, class Period>
    Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        return recv_until(std::chrono::steady_clock::now() + timeout);
    }

    // Every sender is gone (values may still be queued).
    bool senders_gone() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0;
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> channel();

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
        }
        // `dropped` (and any reply senders inside it) goes outside the lock.
        state_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

// --- The one-answer reply channel ------------------------------------------

namespace detail {

template <class T>
struct ReplyState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> answer;
    bool sender_alive = true;
    bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class ReplyReceiver;

template <class T>
class ReplySender {
public:
    ReplySender() = default;
    ReplySender(ReplySender&& other) noexcept : state_(std::move(other.state_)) {}
    ReplySender& operator=(ReplySender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender() { close(); }

    // Delivers the one answer and closes this end; false when the receiver
    // stopped waiting or an answer was already sent.
    bool send(T value) {
        if (!state_) return false;
        bool delivered = false;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->receiver_alive) {
                state_->answer.emplace(std::move(value));
                delivered = true;
            }
            state_->sender_alive = false;
        }
        state_->ready.notify_all();
        state_.reset();
        return delivered;
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    template <class U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> reply_channel();

    explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_alive = false;
        }
        state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
public:
    ReplyReceiver() = default;
    ReplyReceiver(ReplyReceiver&&) noexcept = default;
    ReplyReceiver& operator=(ReplyReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ReplyReceiver(const ReplyReceiver&) = delete;
    ReplyReceiver& operator=(const ReplyReceiver&) = delete;
    ~ReplyReceiver() { close(); }

    // Ok with the answer, or Disconnected: closed without an answer.
    Received<T> recv() {
        if (!state_) return {RecvStatus::Disconnected, std::nullopt};
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->answer.has_value() || !state_->sender_alive; });
        return take_locked();
    }

    // Ok, Timeout or Disconnected.
    template <class Clock, class Duration>
    Received<T> recv_until(std::chrono::time_point<Clock, Duration> deadline) {
        if (!state_) return {RecvStatus::Disconnected, std::nullopt};
        std::unique_lock lock(state_->mutex);
        const bool woke = state_->ready.wait_until(
            lock, deadline, [&] { return state_->answer.has_value() || !state_->sender_alive; });
        if (!woke) return {RecvStatus::Timeout, std::nullopt};
        return take_locked();
    }
    template <class Rep, class Period>
    Received<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        return recv_until(std::chrono::steady_clock::now() + timeout);
    }

    // Ok, Empty or Disconnected, without waiting.
    Received<T> try_recv() {
        if (!state_) return {RecvStatus::Disconnected, std::nullopt};
        std::lock_guard lock(state_->mutex);
        if (!state_->answer && state_->sender_alive) return {RecvStatus::Empty, std::nullopt};
        return take_locked();
    }

private:
    template <class U>
    friend std::pair<ReplySender<U>, ReplyReceiver<U>> reply_channel();

    explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

    Received<T> take_locked() {
        if (state_->answer) {
            Received<T> r{RecvStatus::Ok, std::move(state_->answer)};
            state_->answer.reset();
            return r;
        }
        return {RecvStatus::Disconnected, std::nullopt};
    }

    void close() {
        if (!state_) return;
        std::optional<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->answer);
        }
        state_.reset();
    }

    std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> reply_channel() {
    auto state = std::make_shared<detail::ReplyState<T>>();
    return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

// --- The broadcast ring ------------------------------------------------------

// What a broadcast receive found.
enum class BroadcastStatus {
    Ok,      // a message was taken
    Empty,   // nothing new yet (non-blocking receive only)
    Lagged,  // `missed` messages were overwritten before this receiver read them
    Closed,  // nothing new and no sender left
};

template <class T>
struct BroadcastReceived {
    BroadcastStatus status = BroadcastStatus::Empty;
    std::shared_ptr<const T> value;  // Ok only
    std::uint64_t missed = 0;        // Lagged only

    bool ok() const { return status == BroadcastStatus::Ok; }
};

// The answer of a broadcast send: how many receivers will see the message,
// or, when there were none, the message itself back.
template <class T>
struct BroadcastSent {
    std::size_t receivers = 0;
    std::optional<T> unsent;
};

namespace detail {

template <class T>
struct BroadcastState {
    explicit BroadcastState(std::size_t slots) : ring(slots == 0 ? 1 : slots) {}

    std::mutex mutex;
    std::condition_variable ready;
    // Message number n lives in ring[n % size] while n >= tail - size.
    std::vector<std::shared_ptr<const T>> ring;
    std::uint64_t tail = 0;  // the number the next message gets
    std::size_t senders = 0;
    std::size_t receivers = 0;

    std::uint64_t oldest() const { return tail > ring.size() ? tail - ring.size() : 0; }
};

}  // namespace detail

template <class T>
class BroadcastReceiver;

template <class T>
class BroadcastSender {
public:
    BroadcastSender() = default;
    BroadcastSender(const BroadcastSender& other) : state_(other.state_) { attach(); }
    BroadcastSender(BroadcastSender&& other) noexcept : state_(std::move(other.state_)) {}
    BroadcastSender& operator=(BroadcastSender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~BroadcastSender() { release(); }

    // Stores the message for every current receiver, overwriting the oldest
    // once the ring is full. No receiver: the message comes back unsent.
    BroadcastSent<T> send(T value) const {
        if (!state_) return {0, std::move(value)};
        std::shared_ptr<const T> held;
        std::size_t receivers = 0;
        {
            std::lock_guard lock(state_->mutex);
            receivers = state_->receivers;
            if (receivers == 0) return {0, std::move(value)};
            held = std::make_shared<const T>(std::move(value));
            auto& slot = state_->ring[state_->tail % state_->ring.size()];
            // The overwritten message is released outside the lock.
            slot.swap(held);
            ++state_->tail;
        }
        state_->ready.notify_all();
        return {receivers, std::nullopt};
    }

    // A new receiver that reads the messages sent from now on.
    BroadcastReceiver<T> subscribe() const;

    std::size_t receiver_count() const {
        if (!state_) return 0;
        std::lock_guard lock(state_->mutex);
        return state_->receivers;
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    template <class U>
    friend std::pair<BroadcastSender<U>, BroadcastReceiver<U>> broadcast_channel(std::size_t);

    explicit BroadcastSender(std::shared_ptr<detail::BroadcastState<T>> state) : state_(std::move(state)) {
        attach();
    }
    void attach() { detail::attach_sender(state_); }
    void release() { detail::release_sender(state_); }

    std::shared_ptr<detail::BroadcastState<T>> state_;
};

template <class T>
class BroadcastReceiver {
public:
    BroadcastReceiver() = default;
    BroadcastReceiver(BroadcastReceiver&& other) noexcept
        : state_(std::move(other.state_)), next_(other.next_) {}
    BroadcastReceiver& operator=(BroadcastReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
            next_ = other.next_;
        }
        return *this;
    }
    BroadcastReceiver(const BroadcastReceiver&) = delete;
    BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;
    ~BroadcastReceiver() { close(); }

    // Ok, Lagged, Empty or Closed, without waiting.
    BroadcastReceived<T> try_recv() {
        if (!state_) return {BroadcastStatus::Closed, nullptr, 0};
        std::lock_guard lock(state_->mutex);
        return take_locked();
    }

    // Ok, Lagged or Closed, waiting as long as it takes.
    BroadcastReceived<T> recv() {
        if (!state_) return {BroadcastStatus::Closed, nullptr, 0};
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return next_ != state_->tail || state_->senders == 0; });
        return take_locked();
    }

    // Ok, Lagged or Closed, or Empty once `timeout` passed without news.
    template <class Rep, class Period>
    BroadcastReceived<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
        if (!state_) return {BroadcastStatus::Closed, nullptr, 0};
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, timeout, [&] { return next_ != state_->tail || state_->senders == 0; });
        return take_locked();
    }

    explicit operator bool() const { return state_ != nullptr; }

private:
    friend class BroadcastSender<T>;
    template <class U>
    friend std::pair<BroadcastSender<U>, BroadcastReceiver<U>> broadcast_channel(std::size_t);

    // Registers with the state; the caller holds no lock.
    explicit BroadcastReceiver(std::shared_ptr<detail::BroadcastState<T>> state) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        ++state_->receivers;
        next_ = state_->tail;
    }

    BroadcastReceived<T> take_locked() {
        const std::uint64_t oldest = state_->oldest();
        if (next_ < oldest) {
            const std::uint64_t missed = oldest - next_;
            next_ = oldest;
            return {BroadcastStatus::Lagged, nullptr, missed};
        }
        if (next_ == state_->tail)
            return {state_->senders == 0 ? BroadcastStatus::Closed : BroadcastStatus::Empty, nullptr, 0};
        auto value = state_->ring[next_ % state_->ring.size()];
        ++next_;
        return {BroadcastStatus::Ok, std::move(value), 0};
    }

    void close() {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            --state_->receivers;
        }
        state_.reset();
    }

    std::shared_ptr<detail::BroadcastState<T>> state_;
    std::uint64_t next_ = 0;
};

template <class T>
BroadcastReceiver<T> BroadcastSender<T>::subscribe() const {
    if (!state_) return {};
    return BroadcastReceiver<T>(state_);
}

template <class T>
std::pair<BroadcastSender<T>, BroadcastReceiver<T>> broadcast_channel(std::size_t slots) {
    auto state = std::make_shared<detail::BroadcastState<T>>(slots);
    BroadcastSender<T> sender(state);
    BroadcastReceiver<T> receiver(state);
    return {std::move(sender), std::move(receiver)};
}

}  // namespace platform
