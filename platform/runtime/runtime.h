// Runtime: the process's shared asynchronous runtime. A pool of named worker
// threads runs coroutine tasks; beside it a pool of threads takes blocking
// jobs (name resolution, file work) that a task hands over and awaits
// without holding a worker; and one poller thread waits for file
// descriptors that other libraries read and write themselves.
#pragma once

#include "platform/core/result.h"
#include "platform/runtime/asio.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform::runtime {

struct RuntimeOptions {
    size_t workers = 0;           // 0: max(hardware threads, 4)
    std::string name = "vx-runtime";
    size_t blocking_threads = 0;  // 0: 16
};

// Readiness a task waits for on a descriptor (bit values of poll(2)).
enum class Ready : uint32_t { Read = 0x001, Write = 0x004, ReadWrite = 0x005 };

class FdPoller;

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    // Stops and joins every thread; tasks still suspended are destroyed.
    ~Runtime();

    asio::any_io_executor executor() { return io_.get_executor(); }
    size_t worker_count() const { return workers_.size(); }

    // The runtime whose worker runs the calling thread (thread_local), or
    // null on any other thread.
    static Runtime* current();

    // Starts a task; nobody awaits it. An exception escaping it is logged.
    void spawn(Task<void> task);

    // Runs a task and waits for its value from a thread that is not one of
    // this runtime's workers.
    template <class T>
    T block_on(Task<T> task) {
        auto done = std::make_shared<std::promise<std::optional<T>>>();
        auto fut = done->get_future();
        asio::co_spawn(
            io_,
            [t = std::move(task), done]() mutable -> Task<void> {
                try {
                    T value = co_await std::move(t);
                    done->set_value(std::optional<T>(std::move(value)));
                } catch (...) {
                    done->set_exception(std::current_exception());
                }
            },
            asio::detached);
        return std::move(*fut.get());
    }
    void block_on(Task<void> task);

    // Runs `job` on the blocking pool and resumes the awaiting task on its
    // own executor with the job's value. A job that throws comes back as an
    // error whose text begins "blocking job failed: ". The job is moved from;
    // it is taken by lvalue reference so that callers name it (see
    // detail::suspend on temporaries in co_await expressions).
    template <class F, class R = std::invoke_result_t<F&>>
    Task<Result<R>> spawn_blocking(F& job) {
        // The pool's own join makes shutdown wait for these.
        return hand_over<F, R>(blocking_, job, nullptr);
    }

    // As spawn_blocking, but on `thread`, a pool of the caller's own (one
    // thread that keeps a library's handle, say), with one hand-over each
    // way. Shutdown waits, once the workers have stopped, until every job
    // handed over this way has ended, as it does for the blocking pool's.
    template <class F, class R = std::invoke_result_t<F&>>
    Task<Result<R>> run_on(asio::thread_pool& thread, F& job) {
        return hand_over<F, R>(thread, job, this);
    }

    // Runs `job` on `thread` without awaiting it; shutdown waits for it as
    // for a job of run_on. An exception escaping it is logged.
    void post_on(asio::thread_pool& thread, std::function<void()> job) {
        asio::post(thread, [held = OutsideJob(this), job = std::move(job)] { run_posted(job); });
    }

    // Waits until `fd` is ready for `what`, or reports an error, hang-up or
    // readiness of any kind; returns the poll(2) event bits seen. Readiness
    // is checked when the wait starts, so data that arrived earlier and was
    // not read yet is never missed.
    Task<uint32_t> wait_fd(int fd, Ready what);

    // Stops accepting work, stops the workers and joins every thread.
    void shutdown();

private:
    // Counts one job of run_on from its hand-over until it has ended (or
    // was dropped unrun); counts nothing for a null runtime.
    class OutsideJob {
    public:
        explicit OutsideJob(Runtime* rt);
        OutsideJob(OutsideJob&& other) noexcept : rt_(std::exchange(other.rt_, nullptr)) {}
        OutsideJob(const OutsideJob&) = delete;
        OutsideJob& operator=(const OutsideJob&) = delete;
        OutsideJob& operator=(OutsideJob&&) = delete;
        ~OutsideJob();

    private:
        Runtime* rt_;
    };

    static void run_posted(const std::function<void()>& job);

    // `job` run on `pool`, its value posted back to the awaiting task's
    // executor; counted for shutdown by `counted` (none: not counted).
    template <class F, class R>
    Task<Result<R>> hand_over(asio::thread_pool& pool, F& job, Runtime* counted) {
        auto initiation = [this, &pool, &job, counted](auto handler) {
            auto ex = asio::get_associated_executor(handler, io_.get_executor());
            asio::post(pool, [held = OutsideJob(counted), job = std::move(job), handler = std::move(handler),
                              ex]() mutable {
                Result<R> out = run_job<R>(job);
                asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
                    handler(std::move(out));
                });
            });
        };
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<R>)>(initiation,
                                                                                                 asio::use_awaitable);
    }

    template <class R, class F>
    static Result<R> run_job(F& job) {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                return Ok();
            } else {
                return Result<R>(job());
            }
        } catch (const std::exception& e) {
            return Err(std::string("blocking job failed: ") + e.what());
        } catch (...) {
            return Err("blocking job failed: unknown exception");
        }
    }

    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    asio::thread_pool blocking_;
    std::mutex outside_mutex_;
    std::condition_variable outside_ended_;
    size_t outside_jobs_ = 0;
    std::unique_ptr<FdPoller> poller_;
    std::vector<std::thread> workers_;
    bool stopped_ = false;
};

}  // namespace platform::runtime
