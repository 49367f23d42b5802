// The server's tasks on an asynchronous runtime, and how they are aborted:
// each task registers the one wait it is suspended in, and `stop` cancels
// that wait so the task ends at its next suspension. Work already handed
// to the blocking pool runs to its end; its result is dropped.
#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/core/result.h"
#include "platform/runtime/asio.h"

#include <boost/asio/execution/outstanding_work.hpp>

namespace collab::runtime {

namespace asio = boost::asio;

class TaskStop {
public:
    // Marks the task stopped and cancels the wait it registered, if any.
    void stop() {
        std::function<void()> cancel;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            cancel = std::move(cancel_);
        }
        if (cancel) cancel();
    }
    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    // The wait the task is about to suspend in; an already stopped task's
    // wait is cancelled at once. An empty one clears the registration.
    void on_stop(std::function<void()> cancel) {
        std::unique_lock lock(mutex_);
        if (stopped_) {
            lock.unlock();
            // Clearing the wait of a stopped task has nothing to cancel.
            if (cancel) cancel();
            return;
        }
        cancel_ = std::move(cancel);
    }

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::function<void()> cancel_;
};

namespace detail {
template <class R, class F>
platform::Result<R> run_job(F& job) {
    try {
        if constexpr (std::is_void_v<R>) {
            job();
            return platform::Ok();
        } else {
            return platform::Result<R>(job());
        }
    } catch (const std::exception& e) {
        return platform::Err(std::string("blocking job failed: ") + e.what());
    } catch (...) {
        return platform::Err("blocking job failed: unknown exception");
    }
}
}  // namespace detail

// Runs `job` on `pool` and resumes the awaiting task on its own executor
// with the job's value; a job that throws comes back as an error whose text
// begins "blocking job failed: ". The runtime counts the job as work, so a
// runtime driven by `run` does not return while a job is out. The job is
// moved from; it is taken by reference so that callers name it (GCC
// mishandles temporaries inside a co_await expression).
template <class F, class R = std::invoke_result_t<F&>>
asio::awaitable<platform::Result<R>> run_blocking(asio::thread_pool& pool, F& job) {
    auto ex = co_await asio::this_coro::executor;
    auto initiation = [&pool, ex, &job](auto handler) {
        auto work = asio::prefer(ex, asio::execution::outstanding_work.tracked);
        asio::post(pool, [job = std::move(job), handler = std::move(handler), work]() mutable {
            platform::Result<R> out = detail::run_job<R>(job);
            asio::post(work, [handler = std::move(handler), out = std::move(out)]() mutable {
                std::move(handler)(std::move(out));
            });
        });
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(platform::Result<R>)>(
        initiation, asio::use_awaitable);
}

}  // namespace collab::runtime
