/*
 * Runs coroutine tasks on worker threads that share one io_context, and watches foreign
 * descriptors from a separate epoll thread. A task that waits on a descriptor hands its wake-up to
 * the poller, which stores the seen events in the task's frame and then posts the resume back to
 * the task's executor. Jobs given to pools outside the runtime are counted under a mutex. Shutdown
 * keeps an order: the workers stop first, then the outside jobs drain, then the blocking pool ends
 * and the poller goes last.
 */
#include "platform/runtime/runtime.h"

#include "platform/runtime/detail/wakeup.h"

#include "platform/core/cores.h"
#include "platform/core/log.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform::runtime {
namespace {

// Set on each worker thread for the thread's lifetime.
thread_local Runtime* tl_current = nullptr;

void name_thread(const std::string& name) {
    std::string cut = name.substr(0, 15);  // the kernel keeps 15 bytes
    pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace

// One epoll set in level-triggered, one-shot mode: arming a descriptor that
// is already ready fires at once, which Asio's edge-triggered reactor would
// not do for descriptors read by someone else.
class FdPoller {
public:
    // Owned by the poller once armed: run() deletes it after the event, the destructor if no event
    // came. `events_out` points into the suspended coroutine's frame, so it must be written before
    // `wake` is called.
    struct Waiter {
        detail::Wakeup wake;
        uint32_t* events_out;
        int fd;
    };

    FdPoller() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.ptr = nullptr;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_, &ev);
        thread_ = std::thread([this] { run(); });
    }

    ~FdPoller() {
        uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
        close(epoll_);
        close(stop_);
        // Waiters never fired are dropped with their coroutines.
        std::lock_guard lock(mutex_);
        for (Waiter* w : armed_) delete w;
    }

    // Returns false when the descriptor cannot be watched (the caller then
    // treats it as ready and lets its library report the error).
    bool arm(Waiter* w, uint32_t events) {
        epoll_event ev{};
        ev.events = events | EPOLLONESHOT;
        ev.data.ptr = w;
        // Held across both the add and the push_back: the event may fire at once, and run() must
        // find the waiter in `armed_` to erase it.
        std::lock_guard lock(mutex_);
        // Fails for a regular file, say, or for a descriptor already in the set, so a descriptor
        // has at most one waiter at a time.
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, w->fd, &ev) != 0) return false;
        armed_.push_back(w);
        return true;
    }

private:
    void run() {
        name_thread("vx-fdpoll");
        epoll_event events[64];
        for (;;) {
            int n = epoll_wait(epoll_, events, 64, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            for (int i = 0; i < n; ++i) {
                auto* w = static_cast<Waiter*>(events[i].data.ptr);
                if (!w) return;  // the stop descriptor
                {
                    std::lock_guard lock(mutex_);
                    // Removed before the wake-up, since the resumed task may wait on the same
                    // descriptor again and an add fails while it is still in the set.
                    epoll_ctl(epoll_, EPOLL_CTL_DEL, w->fd, nullptr);
                    armed_.erase(std::find(armed_.begin(), armed_.end(), w));
                }
                *w->events_out = events[i].events;
                auto wake = std::move(w->wake);
                delete w;
                wake();
            }
        }
    }

    int epoll_ = -1;
    int stop_ = -1;
    std::mutex mutex_;
    std::vector<Waiter*> armed_;
    std::thread thread_;
};

Runtime::Runtime(RuntimeOptions options)
    : work_(asio::make_work_guard(io_)),
      blocking_(options.blocking_threads ? options.blocking_threads : 16),
      poller_(std::make_unique<FdPoller>()) {
    size_t n = options.workers ? options.workers : std::max<size_t>(platform::usable_cores(), 4);
    for (size_t i = 0; i < n; ++i) {
        workers_.emplace_back([this, name = options.name] {
            name_thread(name);
            tl_current = this;
            // Does not return for lack of tasks, because work_ keeps it running until shutdown.
            io_.run();
            tl_current = nullptr;
        });
    }
}

Runtime::~Runtime() { shutdown(); }

Runtime* Runtime::current() { return tl_current; }

void Runtime::shutdown() {
    if (stopped_) return;
    stopped_ = true;
    work_.reset();
    io_.stop();
    // The workers go before the poller, because a task running on one may be inside wait_fd and
    // use the raw poller pointer.
    for (auto& t : workers_) t.join();
    {
        std::unique_lock lock(outside_mutex_);
        outside_ended_.wait(lock, [&] { return outside_jobs_ == 0; });
    }
    blocking_.stop();
    blocking_.join();
    poller_.reset();
}

Runtime::OutsideJob::OutsideJob(Runtime* rt) : rt_(rt) {
    if (!rt_) return;
    std::lock_guard lock(rt_->outside_mutex_);
    ++rt_->outside_jobs_;
}

Runtime::OutsideJob::~OutsideJob() {
    if (!rt_) return;
    std::lock_guard lock(rt_->outside_mutex_);
    // Notified under the lock, so shutdown cannot see zero and let the runtime be destroyed before
    // this call is done with the condition variable.
    if (--rt_->outside_jobs_ == 0) rt_->outside_ended_.notify_all();
}

void Runtime::run_posted(const std::function<void()>& job) {
    try {
        job();
    } catch (const std::exception& e) {
        VX_LOG_ERROR("runtime", "posted job ended with an exception: {}", e.what());
    } catch (...) {
        VX_LOG_ERROR("runtime", "posted job ended with an unknown exception");
    }
}

void Runtime::spawn(Task<void> task) {
    asio::co_spawn(io_, std::move(task), [](std::exception_ptr e) {
        if (!e) return;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            VX_LOG_ERROR("runtime", "task ended with an exception: {}", ex.what());
        } catch (...) {
            VX_LOG_ERROR("runtime", "task ended with an unknown exception");
        }
    });
}

// The promise carries the task's end or its exception to the waiting thread, where get() rethrows
// it. Called on a runtime's only worker it would wait for ever, as no thread is left to run the
// task.
void Runtime::block_on(Task<void> task) {
    auto done = std::make_shared<std::promise<void>>();
    auto fut = done->get_future();
    asio::co_spawn(
        io_,
        [t = std::move(task), done]() mutable -> Task<void> {
            try {
                co_await std::move(t);
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        },
        asio::detached);
    fut.get();
}

Task<uint32_t> Runtime::wait_fd(int fd, Ready what) {
    uint32_t events = 0;
    auto mask = uint32_t(what);
    // Ready::ReadWrite, 0x005, selects both EPOLLIN and EPOLLOUT; epoll reports errors and
    // hang-ups unasked.
    uint32_t want = ((mask & 0x001) ? uint32_t(EPOLLIN) : 0u) | ((mask & 0x004) ? uint32_t(EPOLLOUT) : 0u);
    FdPoller* poller = poller_.get();
    bool watched = true;
    uint32_t* out = &events;
    auto arm = [poller, fd, want, out, &watched](detail::Wakeup wake) {
        auto* w = new FdPoller::Waiter{std::move(wake), out, fd};
        if (!poller->arm(w, want)) {
            watched = false;  // not published: the coroutine is still suspended here
            auto again = std::move(w->wake);
            delete w;
            again();
        }
    };
    co_await detail::suspend(arm);
    if (!watched) co_return want;
    co_return events;
}

}  // namespace platform::runtime
