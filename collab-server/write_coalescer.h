// The layer under a connection's websocket that gathers its writes: every
// frame the websocket writes (the frame sender's messages and the
// websocket's own control answers alike, in the order it wrote them) is
// appended to one buffer and reported written at once, and one write of
// the whole buffer goes to the stream below whenever none is under way.
// With a client that keeps up, each message still leaves on its own; with
// a backlog, the frames queued meanwhile leave together in one write
// instead of one system call and one wake-up of the peer each.
//
// Used on the connection's strand only. A failed write below is kept and
// fails every later write. Reads pass straight through.
//
// What waits here is bounded (`set_backlog_limit`): a peer that stops
// reading, or asks for more than it reads (a resume of the whole op log per
// Hello, a Ping per frame), would otherwise grow it without end. Past the
// bound the connection is given up as if writing had failed, and shut down
// both ways, so its session ends and frees what it held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace collab::runtime {

template <class Next>
class WriteCoalescer {
    struct State : std::enable_shared_from_this<State> {
        template <class... Args>
        explicit State(Args&&... args) : next(std::forward<Args>(args)...) {}
        Next next;
        std::vector<std::uint8_t> pending;  // appended, not yet handed below
        std::vector<std::uint8_t> writing;  // handed below, under way
        bool flushing = false;
        std::size_t limit = 0;  // bytes that may wait in `pending`; 0: no bound
        boost::system::error_code failed;
        std::vector<std::function<void(boost::system::error_code)>> drained;

        // Whether `more` bytes still fit; when not, the connection is given up.
        bool room_for(std::size_t more) {
            // A message alone always fits: only a backlog is bounded.
            if (limit == 0 || pending.empty() || pending.size() + more <= limit) return true;
            failed = boost::asio::error::no_buffer_space;
            std::vector<std::uint8_t>().swap(pending);
            auto& socket = boost::beast::get_lowest_layer(next);
            boost::system::error_code ignored;
            socket.shutdown(boost::asio::socket_base::shutdown_both, ignored);
            socket.cancel(ignored);
            return false;
        }

        void flush() {
            if (flushing) return;
            if (pending.empty() || failed) {
                auto waiting = std::exchange(drained, {});
                for (auto& w : waiting) w(failed);
                return;
            }
            flushing = true;
            writing.swap(pending);
            pending.clear();
            boost::asio::async_write(next, boost::asio::buffer(writing),
                                     [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                                         self->flushing = false;
                                         self->writing.clear();
                                         if (ec && !self->failed) self->failed = ec;
                                         self->flush();
                                     });
        }
    };

public:
    using next_layer_type = Next;
    using executor_type = typename Next::executor_type;

    template <class... Args>
    explicit WriteCoalescer(Args&&... args) : state_(std::make_shared<State>(std::forward<Args>(args)...)) {}
    WriteCoalescer(WriteCoalescer&&) noexcept = default;

    executor_type get_executor() noexcept { return state_->next.get_executor(); }
    Next& next_layer() noexcept { return state_->next; }
    const Next& next_layer() const noexcept { return state_->next; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return state_->next.async_read_some(buffers, std::forward<Token>(token));
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [state = state_](auto handler, const ConstBuffers& bufs) {
                auto ex = boost::asio::get_associated_executor(handler, state->next.get_executor());
                std::size_t n = boost::asio::buffer_size(bufs);
                if (!state->failed) state->room_for(n);
                const boost::system::error_code failed = state->failed;
                if (failed) {
                    n = 0;
                } else {
                    const std::size_t at = state->pending.size();
                    state->pending.resize(at + n);
                    boost::asio::buffer_copy(boost::asio::buffer(state->pending.data() + at, n), bufs);
                    state->flush();
                }
                boost::asio::post(ex, [handler = std::move(handler), failed, n]() mutable { std::move(handler)(failed, n); });
            },
            token, buffers);
    }

    // Appends one whole websocket frame of the caller's making; false once
    // writing below has failed.
    bool append_frame(std::span<const std::uint8_t> head, std::span<const std::uint8_t> payload) {
        if (state_->failed || !state_->room_for(head.size() + payload.size())) return false;
        state_->pending.insert(state_->pending.end(), head.begin(), head.end());
        state_->pending.insert(state_->pending.end(), payload.begin(), payload.end());
        state_->flush();
        return true;
    }
    // Bytes appended and not yet handed below.
    std::size_t pending() const { return state_->pending.size(); }
    // The most bytes that may wait to be handed below (0: no bound).
    void set_backlog_limit(std::size_t bytes) { state_->limit = bytes; }

    // Calls `done` once everything written so far has gone below (or
    // writing failed), on the stream's executor.
    void when_drained(std::function<void(boost::system::error_code)> done) {
        state_->drained.push_back(std::move(done));
        if (!state_->flushing) state_->flush();
    }

private:
    std::shared_ptr<State> state_;
};

// The websocket's closing handshake ends with what was written going out
// first, then the layer below's own teardown.
template <class Next>
void teardown(boost::beast::role_type role, WriteCoalescer<Next>& stream, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Next, class TeardownHandler>
void async_teardown(boost::beast::role_type role, WriteCoalescer<Next>& stream, TeardownHandler&& handler) {
    auto shared = std::make_shared<std::decay_t<TeardownHandler>>(std::forward<TeardownHandler>(handler));
    stream.when_drained([role, &stream, shared](boost::system::error_code) {
        using boost::beast::websocket::async_teardown;
        async_teardown(role, stream.next_layer(), std::move(*shared));
    });
}

}  // namespace collab::runtime
