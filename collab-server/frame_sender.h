// One websocket connection's outbound side: the queue its session and its
// broadcast relay put messages on, and the frame sender, the one writer of
// application messages, which drains the queue in order, one binary
// websocket message per message, each written out before the next is taken.
//
// The queue, its producers and the frame sender live on the connection's
// strand: nothing here takes a lock.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "collab-protocol/server_msg.h"
#include "collab-protocol/server_msg_cbor.h"

namespace collab::runtime {

namespace asio = boost::asio;

// A message as queued: shared, so a broadcast reaches every connection of a
// document without a copy per connection.
using QueuedMsg = std::shared_ptr<const ServerMsg>;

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
    bool send(ServerMsg msg) const { return send(std::make_shared<const ServerMsg>(std::move(msg))); }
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
            if (state_->senders == 0) co_return nullptr;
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
        std::vector<std::uint8_t> bytes = cbor_encode(*msg);
        boost::system::error_code ec;
        co_await ws.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
    }
    out_rx.close();
}

}  // namespace collab::runtime
