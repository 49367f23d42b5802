// Executors of the UI layer: the foreground executor runs on the UI thread's
// event loop, the background executor on a thread pool. Work is written as
// `Task<T>` coroutines. A task is cancelled when its `Task` handle is
// dropped (its coroutine frame is destroyed at the suspension point it waits
// in) unless it was detached. Tasks await timers, background work, other
// tasks and one-shot receivers.
//
// Coroutine resumption always happens from the dispatcher's loop, never
// nested inside another task's step, so a task that completes or is
// cancelled never runs inside the code that caused it.
//
// `TestDispatcher` runs everything on the test's thread against a fake clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/result.h"

namespace ui {

using Duration = std::chrono::nanoseconds;

class Dispatcher;

namespace detail {

// The way onto a dispatcher's foreground for wake-ups from other threads
// that may come after the dispatcher is gone (a query or a server answering
// late): once the dispatcher has closed it, posting drops the work.
class ForegroundGate {
public:
    explicit ForegroundGate(Dispatcher* d) : d_(d) {}
    ForegroundGate(const ForegroundGate&) = delete;
    ForegroundGate& operator=(const ForegroundGate&) = delete;
    // False, with `f` dropped, once the dispatcher is gone.
    bool post(std::function<void()> f);
    void close() {
        std::lock_guard<std::mutex> lock(mu_);
        d_ = nullptr;
    }

private:
    std::mutex mu_;
    Dispatcher* d_;
};

}  // namespace detail

class Dispatcher {
public:
    Dispatcher() : gate_(std::make_shared<detail::ForegroundGate>(this)) {}
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;
    virtual ~Dispatcher() { gate_->close(); }
    // Each may be called from any thread.
    virtual void post_foreground(std::function<void()> f) = 0;
    virtual void post_background(std::function<void()> f) = 0;
    // Runs `f` on the foreground after `delay`.
    virtual void post_after(Duration delay, std::function<void()> f) = 0;
    // Time since the dispatcher started.
    virtual Duration now() const = 0;
    virtual bool on_foreground_thread() const = 0;

    // For wakers kept by other threads: posts through it are dropped once
    // this dispatcher is gone, where a bare pointer would reach freed memory.
    const std::shared_ptr<detail::ForegroundGate>& foreground_gate() const { return gate_; }

protected:
    // A dispatcher's destructor calls this first, before its queues go.
    void close_foreground_gate() { gate_->close(); }

private:
    std::shared_ptr<detail::ForegroundGate> gate_;
};

inline bool detail::ForegroundGate::post(std::function<void()> f) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (d_) {
            d_->post_foreground(std::move(f));
            return true;
        }
    }
    // Dropped work goes outside the lock: its captures may post again.
    return false;
}

// The dispatcher over the Qt event loop of the calling (UI) thread, with a
// pool of `background_threads` workers (at least one). A Qt application
// object must exist.
std::shared_ptr<Dispatcher> make_qt_dispatcher(size_t background_threads);

// Deterministic dispatcher for tests: background work runs on the test's
// thread too, timers fire only when the fake clock is advanced.
class TestDispatcher final : public Dispatcher {
public:
    TestDispatcher();
    ~TestDispatcher() override;
    void post_foreground(std::function<void()> f) override;
    void post_background(std::function<void()> f) override;
    void post_after(Duration delay, std::function<void()> f) override;
    Duration now() const override;
    bool on_foreground_thread() const override;

    // Runs ready foreground and background work until none is left; returns
    // whether anything ran. Timers that are not due stay parked.
    bool run_until_parked();
    // Moves the clock forward, firing due timers in time order (each
    // followed by the work it made ready).
    void advance_clock(Duration d);
    size_t pending_timers() const;

private:
    bool pop_ready(std::function<void()>& out);
    mutable std::mutex mu_;
    std::deque<std::function<void()>> foreground_;
    std::deque<std::function<void()>> background_;
    std::map<std::pair<Duration, uint64_t>, std::function<void()>> timers_;
    uint64_t seq_ = 0;
    Duration now_{0};
    std::thread::id thread_;
};

template <class T>
class Task;

namespace detail {

struct TaskStateBase : std::enable_shared_from_this<TaskStateBase> {
    std::coroutine_handle<> frame;  // null for background work
    Dispatcher* dispatcher = nullptr;
    bool started = false;
    bool running = false;
    bool done = false;
    bool detached = false;
    bool cancelled = false;
    std::function<void()> continuation;  // posted when done
    std::shared_ptr<void> keepalive;     // the callable the coroutine was made from
    // Set when the background work threw: "<task name>: <what>".
    std::optional<std::string> failure;

    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    ~TaskStateBase();

    // One step of the coroutine; called from the dispatcher's loop only.
    void resume();
    // Posts the first step.
    void start(Dispatcher* d);
    void complete();
    void cancel();
    void destroy_frame();
};

template <class T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

struct PromiseBase {
    std::shared_ptr<TaskStateBase> base;
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) noexcept {
            h.promise().base->complete();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Exceptions do not cross tasks: a throwing task ends the program.
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct Promise : PromiseBase {
    Task<T> get_return_object();
    template <class U>
    void return_value(U&& v) {
        static_cast<TaskState<T>*>(base.get())->value.emplace(std::forward<U>(v));
    }
};
template <>
struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
};

// The state of the coroutine whose handle is `h`, for awaiters.
template <class P>
std::shared_ptr<TaskStateBase> state_of(std::coroutine_handle<P> h) {
    static_assert(std::is_base_of_v<PromiseBase, P>, "only Task coroutines can await here");
    return h.promise().base;
}

inline std::function<void()> resumer(std::weak_ptr<TaskStateBase> w) {
    return [w = std::move(w)] {
        if (auto s = w.lock()) s->resume();
    };
}

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}
    Task(Task&& o) noexcept : state_(std::move(o.state_)) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(state_); }
    bool done() const { return state_ && state_->done; }
    // The result of a finished task.
    template <class U = T>
        requires(!std::is_void_v<U>)
    U& result() { return *state_->value; }

    // Lets the task run to completion without this handle.
    void detach() {
        if (!state_) return;
        state_->detached = true;
        if (state_->frame && !state_->started && !state_->done) {
            if (state_->dispatcher) state_->start(state_->dispatcher);
            else state_->cancel();
        }
        state_.reset();
    }
    // Cancels the task now (as dropping the handle does).
    void reset() {
        if (!state_) return;
        if (!state_->detached) {
            // A finished coroutine waits at its final suspension for its
            // handle to go; an unfinished one is cancelled.
            if (state_->done) state_->destroy_frame();
            else state_->cancel();
        }
        state_.reset();
    }

    const std::shared_ptr<detail::TaskState<T>>& state() const { return state_; }

    struct Awaiter {
        std::shared_ptr<detail::TaskState<T>> child;
        bool await_ready() const { return !child || child->done; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            auto parent = detail::state_of(h);
            Dispatcher* d = parent->dispatcher;
            child->continuation = [d, w = std::weak_ptr<detail::TaskStateBase>(parent)] {
                d->post_foreground(detail::resumer(w));
            };
            if (child->frame && !child->started) child->start(d);
        }
        T await_resume()
            requires(!std::is_void_v<T>)
        {
            return std::move(*child->value);
        }
        void await_resume()
            requires(std::is_void_v<T>)
        {}
    };
    // The awaiting task owns the awaited one while it waits: cancelling the
    // parent cancels the child.
    Awaiter operator co_await() & { return Awaiter{state_}; }
    Awaiter operator co_await() && { return Awaiter{state_}; }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() {
    auto s = std::make_shared<TaskState<T>>();
    s->frame = std::coroutine_handle<Promise<T>>::from_promise(*this);
    base = s;
    return Task<T>(std::move(s));
}
inline Task<void> Promise<void>::get_return_object() {
    auto s = std::make_shared<TaskState<void>>();
    s->frame = std::coroutine_handle<Promise<void>>::from_promise(*this);
    base = s;
    return Task<void>(std::move(s));
}
}  // namespace detail

// Awaitable: resumes the awaiting task after `delay` on the foreground.
class Timer {
public:
    Timer(Dispatcher* d, Duration delay) : d_(d), delay_(delay) {}
    bool await_ready() const { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        d_->post_after(delay_, detail::resumer(detail::state_of(h)));
    }
    void await_resume() const {}

private:
    Dispatcher* d_;
    Duration delay_;
};

class ForegroundExecutor {
public:
    explicit ForegroundExecutor(std::shared_ptr<Dispatcher> d) : d_(std::move(d)) {}

    // Starts a task on the foreground (its first step runs from the loop).
    template <class T>
    Task<T> spawn(Task<T> task) {
        if (task.valid() && !task.state()->started) task.state()->start(d_.get());
        return task;
    }
    // Calls `make` (which returns a Task) and keeps the callable alive as
    // long as the task, so a coroutine lambda's captures stay valid.
    template <class F>
        requires std::is_invocable_v<F&>
    auto spawn(F&& make) {
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(make));
        auto task = (*holder)();
        task.state()->keepalive = holder;
        return spawn(std::move(task));
    }
    Timer timer(Duration delay) const { return Timer(d_.get(), delay); }
    Dispatcher& dispatcher() const { return *d_; }

private:
    std::shared_ptr<Dispatcher> d_;
};

// A pool task that threw, as the failure handler gets it.
struct BackgroundFailure {
    std::string task;
    std::string what;
};

namespace detail {

// The text of the exception being handled; never throws itself.
std::string current_exception_text() noexcept;
// Logs a pool task's failure with its name.
void log_background_failure(const BackgroundFailure& failure) noexcept;

template <class R>
inline constexpr bool kErrorResult = std::is_constructible_v<R, platform::Error>;

}  // namespace detail

class BackgroundExecutor {
public:
    explicit BackgroundExecutor(std::shared_ptr<Dispatcher> d)
        : d_(std::move(d)), handler_(std::make_shared<std::function<void(const BackgroundFailure&)>>()) {}

    // Called on the foreground for every pool task that threw, after it was
    // logged: the application shows it to the user.
    void set_failure_handler(std::function<void(const BackgroundFailure&)> handler) { *handler_ = std::move(handler); }
    bool has_failure_handler() const { return static_cast<bool>(*handler_); }

    // Runs `f` on the pool; the task completes on the foreground with its
    // result. Dropping the task drops the result (the work itself runs to
    // its end).
    //
    // Work that throws (std::bad_alloc included) never leaves the pool: the
    // failure is logged with the task's name and handed to the failure
    // handler, and the task still completes. A result type that holds an
    // error (platform::Result) gets "<name>: <what>" as its error; another
    // result type gets its empty value, and the task's `failure` is set.
    template <class F>
    auto spawn(F&& f) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
        return spawn("background task", std::forward<F>(f));
    }
    template <class F>
    auto spawn(std::string_view name, F&& f) -> Task<std::invoke_result_t<std::decay_t<F>&>> {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        static_assert(std::is_void_v<R> || detail::kErrorResult<R> || std::is_default_constructible_v<R>,
                      "a background result needs an error or an empty value for work that throws");
        auto state = std::make_shared<detail::TaskState<R>>();
        state->dispatcher = d_.get();
        state->started = true;
        std::shared_ptr<detail::ForegroundGate> gate = d_->foreground_gate();
        std::weak_ptr<detail::TaskState<R>> w = state;
        // Shared so that move-only work (holding a one-shot sender, say)
        // still fits a copyable std::function.
        auto fn = std::make_shared<std::decay_t<F>>(std::forward<F>(f));
        d_->post_background([gate, w, fn, handler = handler_, task = std::string(name)] {
            std::shared_ptr<BackgroundFailure> failed;
            std::shared_ptr<std::optional<std::conditional_t<std::is_void_v<R>, char, R>>> result;
            try {
                if constexpr (std::is_void_v<R>) (*fn)();
                else result = std::make_shared<std::optional<R>>((*fn)());
            } catch (...) {
                try {
                    failed = std::make_shared<BackgroundFailure>(BackgroundFailure{task, detail::current_exception_text()});
                } catch (...) {
                    failed.reset();
                }
            }
            if (failed) detail::log_background_failure(*failed);
            gate->post([w, result, failed, handler] {
                if (failed && *handler) (*handler)(*failed);
                auto s = w.lock();
                if (!s || s->cancelled) return;
                if (failed) s->failure = failed->task + ": " + failed->what;
                if constexpr (!std::is_void_v<R>) {
                    if (result && *result) s->value.emplace(std::move(**result));
                    else if constexpr (detail::kErrorResult<R>)
                        s->value.emplace(platform::Err(s->failure.value_or(std::string("background task failed"))));
                    else s->value.emplace();
                }
                s->complete();
            });
        });
        return Task<R>(std::move(state));
    }

private:
    std::shared_ptr<Dispatcher> d_;
    // Shared with the work in flight, so a handler set later still reaches it.
    std::shared_ptr<std::function<void(const BackgroundFailure&)>> handler_;
};

// One-shot channel: one value from any thread to one awaiting task. The
// receiver yields nullopt when the sender is dropped without sending.
namespace detail {
template <class T>
struct OneshotShared {
    std::mutex mu;
    std::optional<T> value;
    bool closed = false;
    std::function<void()> waiter;

    void finish(std::optional<T> v) {
        std::function<void()> w;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (closed || value) return;
            if (v) value = std::move(v);
            else closed = true;
            w = std::move(waiter);
        }
        if (w) w();
    }
};
}  // namespace detail

template <class T>
class OneshotSender {
public:
    explicit OneshotSender(std::shared_ptr<detail::OneshotShared<T>> s) : s_(std::move(s)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~OneshotSender() { close(); }
    void send(T v) {
        if (auto s = std::move(s_)) s->finish(std::move(v));
    }

private:
    void close() {
        if (auto s = std::move(s_)) s->finish(std::nullopt);
    }
    std::shared_ptr<detail::OneshotShared<T>> s_;
};

template <class T>
class OneshotReceiver {
public:
    explicit OneshotReceiver(std::shared_ptr<detail::OneshotShared<T>> s) : s_(std::move(s)) {}
    bool await_ready() {
        std::lock_guard<std::mutex> lock(s_->mu);
        return s_->value || s_->closed;
    }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) {
        auto st = detail::state_of(h);
        std::lock_guard<std::mutex> lock(s_->mu);
        if (s_->value || s_->closed) return false;
        // The sender may answer from another thread after the dispatcher
        // is gone (a query still running as the application ends).
        s_->waiter = [gate = st->dispatcher->foreground_gate(), w = std::weak_ptr<detail::TaskStateBase>(st)] {
            gate->post(detail::resumer(w));
        };
        return true;
    }
    std::optional<T> await_resume() {
        std::lock_guard<std::mutex> lock(s_->mu);
        return std::move(s_->value);
    }

private:
    std::shared_ptr<detail::OneshotShared<T>> s_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto s = std::make_shared<detail::OneshotShared<T>>();
    return {OneshotSender<T>(s), OneshotReceiver<T>(s)};
}

}  // namespace ui
