// The autosave loop.
#include "collab-server/autosave.h"

#include <boost/asio/redirect_error.hpp>

#include "platform/core/log.h"

namespace collab::runtime {

asio::awaitable<void> autosave_passes(std::chrono::nanoseconds interval, std::function<std::size_t()> pass,
                                      asio::thread_pool& pool, std::shared_ptr<TaskStop> stop) {
    if (interval <= std::chrono::nanoseconds::zero()) interval = kAutosaveInterval;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    // Ticks are due at start + k * interval; one that is already due
    // completes at once, which is how missed ticks catch up.
    auto due = asio::steady_timer::clock_type::now();
    for (;;) {
        timer.expires_at(due);
        stop->on_stop([&timer] { timer.cancel(); });
        boost::system::error_code ec;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        stop->on_stop({});
        if (stop->stopped()) co_return;
        due += std::chrono::duration_cast<asio::steady_timer::duration>(interval);

        auto job = [pass] { return pass(); };
        platform::Result<std::size_t> saved = co_await run_blocking(pool, job);
        if (stop->stopped()) co_return;
        if (saved && *saved > 0) VX_LOG_DEBUG("collab_server::runtime", "autosaved {} doc(s)", *saved);
    }
}

// Not a coroutine itself: GCC mishandles temporaries inside a co_await
// expression, so the pass is handed over outside of one.
asio::awaitable<void> autosave_loop(std::chrono::nanoseconds interval, std::shared_ptr<ServerState> state,
                                    asio::thread_pool& pool, std::shared_ptr<TaskStop> stop) {
    return autosave_passes(
        interval, [state = std::move(state)] { return state->save_dirty_sessions(); }, pool, std::move(stop));
}

}  // namespace collab::runtime
