// The one-shot report a listener task gives its starter: the address it
// bound, or nothing when it could not (the sender dropped unanswered). The
// starter awaits it on the same runtime without blocking a thread; both
// ends live on the headless server's single-threaded runtime.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>

#include "platform/runtime/asio.h"

namespace collab::runtime {

namespace asio = boost::asio;

namespace detail {
struct ReadyState {
    explicit ReadyState(const asio::any_io_executor& ex) : wake(ex, asio::steady_timer::time_point::max()) {}
    std::mutex mutex;
    bool done = false;
    std::optional<asio::ip::tcp::endpoint> address;
    asio::steady_timer wake;  // cancelled on the runtime once `done`
};
}  // namespace detail

class ReadySender {
public:
    ReadySender() = default;
    explicit ReadySender(std::shared_ptr<detail::ReadyState> state) : state_(std::move(state)) {}
    ReadySender(ReadySender&& other) noexcept : state_(std::move(other.state_)) {}
    ReadySender& operator=(ReadySender&& other) noexcept {
        if (this != &other) {
            finish(std::nullopt);
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~ReadySender() { finish(std::nullopt); }

    explicit operator bool() const { return state_ != nullptr; }
    // Reports `address`; a later send or the drop does nothing.
    void send(const asio::ip::tcp::endpoint& address) { finish(address); }

private:
    void finish(std::optional<asio::ip::tcp::endpoint> address) {
        if (!state_) return;
        auto state = std::move(state_);
        {
            std::lock_guard lock(state->mutex);
            if (state->done) return;
            state->done = true;
            state->address = address;
        }
        asio::post(state->wake.get_executor(), [state] { state->wake.cancel(); });
    }
    std::shared_ptr<detail::ReadyState> state_;
};

class ReadyReceiver {
public:
    explicit ReadyReceiver(std::shared_ptr<detail::ReadyState> state) : state_(std::move(state)) {}
    // The bound address, or nothing once the sender went without one.
    asio::awaitable<std::optional<asio::ip::tcp::endpoint>> wait() {
        for (;;) {
            {
                std::lock_guard lock(state_->mutex);
                if (state_->done) co_return state_->address;
            }
            boost::system::error_code ec;
            co_await state_->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }

private:
    std::shared_ptr<detail::ReadyState> state_;
};

inline std::pair<ReadySender, ReadyReceiver> ready_report(const asio::any_io_executor& ex) {
    auto state = std::make_shared<detail::ReadyState>(ex);
    return {ReadySender(state), ReadyReceiver(state)};
}

}  // namespace collab::runtime
