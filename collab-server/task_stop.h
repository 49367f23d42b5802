// The server's tasks on an asynchronous runtime, and how they are aborted:
// each task registers the one wait it is suspended in, and `stop` cancels
// that wait so the task ends at its next suspension. A listening task also
// registers every connection it accepted, and `stop` shuts them all, so
// that nothing serves on with a stopped server's state. Work already handed
// to the blocking pool runs to its end; its result is dropped.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/core/result.h"
#include "platform/runtime/asio.h"

#include <boost/asio/execution/outstanding_work.hpp>

namespace collab::runtime {

namespace asio = boost::asio;

// The connections one listening task accepted and still serves. An entry
// keeps a duplicate of its socket's descriptor, so that shutting it down
// from any thread reaches that connection and never a descriptor the
// system has since handed out again; the duplicate goes with the entry.
class ConnectionSet {
    struct Open {
        std::mutex mutex;
        bool closed = false;
        std::uint64_t next = 0;
        std::map<std::uint64_t, int> fds;
    };

public:
    // Held by the connection's task for as long as it serves.
    class Entry {
    public:
        Entry(std::shared_ptr<Open> open, std::uint64_t id) : open_(std::move(open)), id_(id) {}
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() {
            std::lock_guard lock(open_->mutex);
            if (auto it = open_->fds.find(id_); it != open_->fds.end()) {
                ::close(it->second);
                open_->fds.erase(it);
            }
        }

    private:
        std::shared_ptr<Open> open_;
        std::uint64_t id_;
    };

    // Registers the connection on `fd` (a connected socket). After
    // `close_all`, or when no descriptor is left for the duplicate, the
    // connection is shut down at once and nothing is registered (null).
    std::shared_ptr<Entry> add(int fd) {
        std::lock_guard lock(open_->mutex);
        const int dup = open_->closed ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (dup < 0) {
            ::shutdown(fd, SHUT_RDWR);
            return nullptr;
        }
        const std::uint64_t id = open_->next++;
        open_->fds.emplace(id, dup);
        return std::make_shared<Entry>(open_, id);
    }
    // Shuts down both directions of every registered connection (their
    // tasks then end at their next read or write) and refuses every later
    // one. Safe from any thread; returns at once.
    void close_all() {
        std::lock_guard lock(open_->mutex);
        open_->closed = true;
        for (const auto& [id, fd] : open_->fds) ::shutdown(fd, SHUT_RDWR);
    }
    // The connections registered and not yet ended.
    std::size_t open() const {
        std::lock_guard lock(open_->mutex);
        return open_->fds.size();
    }

private:
    std::shared_ptr<Open> open_ = std::make_shared<Open>();
};

using ConnectionEntry = std::shared_ptr<ConnectionSet::Entry>;

class TaskStop {
public:
    // Marks the task stopped, shuts the connections it accepted and cancels
    // the wait it registered, if any.
    void stop() {
        connections_.close_all();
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

    // The connections the task accepted; `stop` closes them.
    ConnectionSet& connections() { return connections_; }

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    std::function<void()> cancel_;
    ConnectionSet connections_;
};

// Runs one connection's `task`, its entry held until the task has ended.
inline asio::awaitable<void> while_registered(ConnectionEntry entry, asio::awaitable<void> task) {
    co_await std::move(task);
    entry.reset();
}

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
