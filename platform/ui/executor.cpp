// Task stepping, the test dispatcher and the Qt dispatcher with its
// background thread pool.
#include "platform/ui/executor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <new>

#include "platform/core/log.h"

namespace ui {
namespace detail {

// Call this only from inside a catch handler: the bare rethrow recovers the active exception by
// type, and with none active it ends the process.
std::string current_exception_text() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        // Copying the message into a string can allocate, and a throw here would escape a noexcept
        // function.
        try {
            return e.what();
        } catch (...) {
            return "out of memory";
        }
    } catch (...) {
        return "unknown error";
    }
}

void log_background_failure(const BackgroundFailure& failure) noexcept {
    try {
        VX_LOG_ERROR("ui::executor", "background task '{}' failed: {}", failure.task, failure.what);
    } catch (...) {
    }
}

TaskStateBase::~TaskStateBase() = default;

// Runs one step of the coroutine. It does nothing on a finished, cancelled or destroyed task, or
// when called from within the task's own step, so a stale wake-up is harmless.
void TaskStateBase::resume() {
    if (!frame || done || cancelled || running) return;
    // The step may drop the last handle of this task.
    auto self = shared_from_this();
    running = true;
    frame.resume();
    running = false;
    // A cancel() made during the step could not free the frame that was executing, so it is freed
    // here, once the frame has suspended.
    if (cancelled || (done && detached)) destroy_frame();
}

void TaskStateBase::start(Dispatcher* d) {
    if (started) return;
    started = true;
    dispatcher = d;
    // The first step is queued, not run inside start(). The resumer gets a weak reference to the
    // task.
    d->post_foreground(resumer(weak_from_this()));
}

void TaskStateBase::complete() {
    done = true;
    if (continuation) {
        // The continuation is moved out and the member cleared before the call, which comes last,
        // so nothing here touches the state after the continuation has run.
        auto c = std::move(continuation);
        continuation = nullptr;
        c();
    }
}

void TaskStateBase::cancel() {
    if (done) return;
    cancelled = true;
    // Dropping the continuation means a task cancelled in mid-step wakes nobody, even if that step
    // goes on to complete().
    continuation = nullptr;
    if (frame && !running) destroy_frame();
}

void TaskStateBase::destroy_frame() {
    if (!frame) return;
    auto f = frame;
    // Cleared before destroy(), so re-entry from a destructor in the frame finds null, and no
    // member is used once this state may be gone.
    frame = nullptr;
    // Destroys the promise, which may hold the last reference to this state.
    f.destroy();
}

}  // namespace detail

// ---------------------------------------------------------------------------
// TestDispatcher

TestDispatcher::TestDispatcher() : thread_(std::this_thread::get_id()) {}

TestDispatcher::~TestDispatcher() { close_foreground_gate(); }

void TestDispatcher::post_foreground(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mu_);
    foreground_.push_back(std::move(f));
}

void TestDispatcher::post_background(std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mu_);
    background_.push_back(std::move(f));
}

void TestDispatcher::post_after(Duration delay, std::function<void()> f) {
    std::lock_guard<std::mutex> lock(mu_);
    // Keyed by due time, then sequence number, so timers due together fire in posting order. A
    // negative delay counts as zero.
    timers_.emplace(std::make_pair(now_ + std::max(delay, Duration(0)), seq_++), std::move(f));
}

Duration TestDispatcher::now() const {
    std::lock_guard<std::mutex> lock(mu_);
    return now_;
}

bool TestDispatcher::on_foreground_thread() const { return std::this_thread::get_id() == thread_; }

bool TestDispatcher::pop_ready(std::function<void()>& out) {
    std::lock_guard<std::mutex> lock(mu_);
    // Background work is taken only when no foreground work waits, so what a background item posts
    // to the foreground runs before the next background item.
    if (!foreground_.empty()) {
        out = std::move(foreground_.front());
        foreground_.pop_front();
        return true;
    }
    if (!background_.empty()) {
        out = std::move(background_.front());
        background_.pop_front();
        return true;
    }
    return false;
}

bool TestDispatcher::run_until_parked() {
    bool ran = false;
    std::function<void()> f;
    while (pop_ready(f)) {
        ran = true;
        f();
        // Releases the captures while mu_ is free. Left to the next pop, they would be destroyed
        // under the lock, and a destructor that posts would deadlock.
        f = nullptr;
    }
    return ran;
}

// Steps the clock from timer to timer. From 0 with timers at 10 and 30, advancing by 20 fires the
// first with now() at 10, leaves the second, and ends at 20. A timer added on the way fires too if
// due by 20.
void TestDispatcher::advance_clock(Duration d) {
    Duration target;
    {
        std::lock_guard<std::mutex> lock(mu_);
        target = now_ + d;
    }
    // Work already queued runs at the old time, so the delays it posts count from there.
    run_until_parked();
    for (;;) {
        std::function<void()> f;
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (timers_.empty() || timers_.begin()->first.first > target) break;
            now_ = timers_.begin()->first.first;
            f = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
        }
        f();
        run_until_parked();
    }
    std::lock_guard<std::mutex> lock(mu_);
    now_ = target;
}

size_t TestDispatcher::pending_timers() const {
    std::lock_guard<std::mutex> lock(mu_);
    return timers_.size();
}

// ---------------------------------------------------------------------------
// Qt dispatcher

namespace {

class ThreadPool {
public:
    explicit ThreadPool(size_t n) {
        // At least one worker is started, even when zero are asked for.
        for (size_t i = 0; i < std::max<size_t>(1, n); ++i) workers_.emplace_back([this] { run(); });
    }
    ~ThreadPool() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            // Set under the lock, so a worker about to wait cannot miss the change.
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& t : workers_) t.join();
    }
    void post(std::function<void()> f) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            queue_.push_back(std::move(f));
        }
        cv_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> f;
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                // Work still queued at shutdown is dropped.
                if (stopping_) return;
                f = std::move(queue_.front());
                queue_.pop_front();
            }
            // Work posted without the executor's guard must not end the
            // process either.
            try {
                f();
            } catch (...) {
                // Building the failure record can itself throw, before the logger's own guard is
                // entered.
                try {
                    detail::log_background_failure(BackgroundFailure{"pool work", detail::current_exception_text()});
                } catch (...) {
                }
            }
        }
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

class QtDispatcher final : public Dispatcher {
public:
    explicit QtDispatcher(size_t threads)
        : context_(std::make_unique<QObject>()), pool_(threads), start_(std::chrono::steady_clock::now()) {}
    ~QtDispatcher() override { close_foreground_gate(); }

    void post_foreground(std::function<void()> f) override {
        // Queued even when the caller is on the foreground thread, so f never runs inside this
        // call.
        QMetaObject::invokeMethod(context_.get(), std::move(f), Qt::QueuedConnection);
    }
    void post_background(std::function<void()> f) override { pool_.post(std::move(f)); }
    void post_after(Duration delay, std::function<void()> f) override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay).count();
        auto arm = [this, ms, f = std::move(f)]() mutable {
            QTimer::singleShot(static_cast<int>(std::max<int64_t>(0, ms)), Qt::PreciseTimer, context_.get(),
                               std::move(f));
        };
        // The timer must be started on a thread with a Qt event loop, so other threads post the
        // arming step, and the delay then counts from when that step runs.
        if (on_foreground_thread()) arm();
        else post_foreground(std::move(arm));
    }
    Duration now() const override { return std::chrono::steady_clock::now() - start_; }
    bool on_foreground_thread() const override { return QThread::currentThread() == context_->thread(); }

private:
    // Declared before pool_ and so destroyed after it: the workers are joined while the object
    // they post to still exists.
    std::unique_ptr<QObject> context_;
    ThreadPool pool_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// The calling thread becomes the foreground thread, since context_ belongs to the thread that
// creates it.
std::shared_ptr<Dispatcher> make_qt_dispatcher(size_t background_threads) {
    return std::make_shared<QtDispatcher>(background_threads);
}

}  // namespace ui
