// One websocket connection's outbound side: the queue its session and its
// broadcast relay put messages on, and the frame sender, the one writer of
// application messages, which drains the queue in order, one binary
// websocket message per message, each handed to the websocket whole before
// the next is taken (the layer below gathers what queued up meanwhile into
// one write; see write_coalescer.h).
//
// The queue, its producers and the frame sender live on the connection's
// strand: nothing here takes a lock.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "collab-protocol/server_msg.h"
#include "collab-protocol/server_msg_cbor.h"

namespace collab::runtime {

namespace asio = boost::asio;

using EncodedMsg = std::shared_ptr<const std::vector<std::uint8_t>>;

// The encodings of a document's broadcasts, shared by its connections: a
// message published once is encoded once, not once per connection. Keeps
// the newest `kKept` (each with its message, so no address is reused while
// it is kept); an older one is simply encoded again.
class EncodingCache {
public:
    static constexpr std::size_t kKept = 2048;

    EncodedMsg encoded(const std::shared_ptr<const ServerMsg>& msg) {
        {
            std::lock_guard lock(mutex_);
            auto at = kept_.find(msg.get());
            if (at != kept_.end()) return at->second.second;
        }
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(cbor_encode(*msg));
        std::lock_guard lock(mutex_);
        auto [at, added] = kept_.try_emplace(msg.get(), msg, bytes);
        if (added) {
            order_.push_back(msg.get());
            while (order_.size() > kKept) {
                kept_.erase(order_.front());
                order_.pop_front();
            }
        }
        return at->second.second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<const ServerMsg*, std::pair<std::shared_ptr<const ServerMsg>, EncodedMsg>> kept_;
    std::deque<const ServerMsg*> order_;
};

// A message as queued: shared, so a broadcast reaches every connection of a
// document without a copy per connection; a broadcast names its document's
// encodings.
struct QueuedMsg {
    std::shared_ptr<const ServerMsg> msg;
    std::shared_ptr<EncodingCache> encodings;  // kept: the queue may outlive the relay

    explicit operator bool() const { return msg != nullptr; }
    EncodedMsg bytes() const {
        return encodings ? encodings->encoded(msg) : std::make_shared<const std::vector<std::uint8_t>>(cbor_encode(*msg));
    }
};

namespace detail {
struct OutQueueState {
    explicit OutQueueState(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
    std::deque<QueuedMsg> items;
    std::size_t senders = 0;
    bool sender_ended = false;  // the frame sender is gone: every send fails
    bool waiting = false;       // the frame sender sleeps on `wake`
    asio::steady_timer wake;

    void poke() {
        if (waiting) wake.cancel();
    }
};
}  // namespace detail

// A producer's end of the outbound queue (`out_tx`). Copies are further
// producers; the queue ends for the frame sender once every copy is gone
// and what was queued has been taken. Sending never waits.
class OutTx {
public:
    OutTx() = default;
    explicit OutTx(std::shared_ptr<detail::OutQueueState> state) : state_(std::move(state)) { attach(); }
    OutTx(const OutTx& other) : state_(other.state_) { attach(); }
    OutTx(OutTx&& other) noexcept : state_(std::move(other.state_)) {}
    OutTx& operator=(OutTx other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~OutTx() { reset(); }

    // Queues `msg`; false (the message dropped) once the frame sender ended.
    bool send(QueuedMsg msg) const {
        if (!state_ || state_->sender_ended) return false;
        state_->items.push_back(std::move(msg));
        state_->poke();
        return true;
    }
    bool send(ServerMsg msg) const { return send(QueuedMsg{std::make_shared<const ServerMsg>(std::move(msg))}); }
    // Gives up this producer's end.
    void reset() {
        if (!state_) return;
        if (--state_->senders == 0) state_->poke();
        state_.reset();
    }

private:
    void attach() {
        if (state_) ++state_->senders;
    }
    std::shared_ptr<detail::OutQueueState> state_;
};

// The consumer's end (`out_rx`), owned by the frame sender.
class OutRx {
public:
    explicit OutRx(std::shared_ptr<detail::OutQueueState> state) : state_(std::move(state)) {}
    OutRx(OutRx&&) noexcept = default;
    OutRx(const OutRx&) = delete;
    ~OutRx() { close(); }

    // The next message, or none once every producer is gone and nothing is
    // left.
    asio::awaitable<QueuedMsg> next() {
        for (;;) {
            if (!state_->items.empty()) {
                QueuedMsg msg = std::move(state_->items.front());
                state_->items.pop_front();
                co_return msg;
            }
            if (state_->senders == 0) co_return QueuedMsg{};
            state_->waiting = true;
            state_->wake.expires_at(asio::steady_timer::time_point::max());
            boost::system::error_code ec;
            co_await state_->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            state_->waiting = false;
        }
    }
    // Drops what is queued; every later send fails.
    void close() {
        if (!state_) return;
        state_->sender_ended = true;
        state_->items.clear();
        state_.reset();
    }

private:
    std::shared_ptr<detail::OutQueueState> state_;
};

// A new outbound queue on `ex` (the connection's strand).
inline std::pair<OutTx, OutRx> out_queue(const asio::any_io_executor& ex) {
    auto state = std::make_shared<detail::OutQueueState>(ex);
    return {OutTx(state), OutRx(state)};
}

// The frame sender: takes each queued message in order, encodes it and
// writes it to `ws` as one binary message, written out before the next is
// taken. A failed write ends it at once, without a line; the queue is then
// closed, so what is still queued is dropped and later sends fail. It never
// sends a close frame.
template <class Ws>
asio::awaitable<void> run_frame_sender(Ws& ws, OutRx out_rx) {
    for (;;) {
        QueuedMsg msg = co_await out_rx.next();
        if (!msg) break;
        EncodedMsg bytes = msg.bytes();
        boost::system::error_code ec;
        co_await ws.async_write(asio::buffer(*bytes), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
    }
    out_rx.close();
}

// The head of one unmasked, final binary frame of `size` bytes, as a server
// sends it.
inline std::size_t binary_frame_head(std::size_t size, std::uint8_t (&head)[10]) {
    head[0] = 0x82;
    if (size < 126) {
        head[1] = static_cast<std::uint8_t>(size);
        return 2;
    }
    if (size <= 0xFFFF) {
        head[1] = 126;
        head[2] = static_cast<std::uint8_t>(size >> 8);
        head[3] = static_cast<std::uint8_t>(size);
        return 4;
    }
    head[1] = 127;
    for (int i = 0; i < 8; ++i) head[2 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> (56 - 8 * i));
    return 10;
}

// The frame sender over a websocket whose layer below gathers writes (a
// `WriteCoalescer`): each message becomes one whole binary frame appended
// to that layer directly, so a backlog costs no suspension per message;
// the websocket's own control answers go through the same layer, whole
// frames between whole frames. Nothing is sent once the websocket is
// closing. Yields to the other connections every `kBurst` messages.
template <class Ws>
asio::awaitable<void> run_gathered_frame_sender(Ws& ws, OutRx out_rx) {
    constexpr int kBurst = 64;
    int burst = 0;
    for (;;) {
        QueuedMsg msg = co_await out_rx.next();
        if (!msg || !ws.is_open()) break;
        EncodedMsg bytes = msg.bytes();
        std::uint8_t head[10];
        const std::size_t head_size = binary_frame_head(bytes->size(), head);
        if (!ws.next_layer().append_frame({head, head_size}, *bytes)) break;
        if (++burst == kBurst) {
            burst = 0;
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    }
    out_rx.close();
}

}  // namespace collab::runtime
