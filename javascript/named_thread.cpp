/*
 * Runs a function on a POSIX thread with a chosen stack size and lets others wait, with a time
 * limit, for its end. start hands a heap-allocated Start to thread_main, which runs the body and
 * then raises the ExitSignal shared with the NamedThread handle. The handle owns the right to join
 * or detach, and started_ makes sure that this is used once.
 */
#include "javascript/named_thread.h"

#include <pthread.h>

#include <cstring>
#include <utility>

namespace javascript {

void ExitSignal::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    cv_.notify_all();
}

bool ExitSignal::raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

bool ExitSignal::wait_for(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate covers a signal raised before the wait began as well as spurious wake-ups;
    // false means the time ran out first.
    return cv_.wait_for(lock, timeout, [this] { return raised_; });
}

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
    std::shared_ptr<ExitSignal> exit;
};

void* thread_main(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    pthread_setname_np(pthread_self(), start->name.c_str());
    start->body();
    // The body (and whatever it captured) is gone before the signal rises.
    start->body = nullptr;
    start->exit->raise();
    return nullptr;
}

}  // namespace

// The casts in start, join and detach would lose bits of a wider pthread_t.
static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "pthread_t must fit the handle");

NamedThread::NamedThread(NamedThread&& other) noexcept
    : handle_(other.handle_), started_(std::exchange(other.started_, false)), exit_(std::move(other.exit_)) {}

NamedThread& NamedThread::operator=(NamedThread&& other) noexcept {
    if (this != &other) {
        // The old thread is let go, not stopped or waited for; a caller that needs its end must
        // join before assigning.
        detach();
        handle_ = other.handle_;
        started_ = std::exchange(other.started_, false);
        exit_ = std::move(other.exit_);
    }
    return *this;
}

NamedThread::~NamedThread() { detach(); }

platform::Result<NamedThread> NamedThread::start(std::string name, std::size_t stack_bytes,
                                                 std::function<void()> body) {
    // Linux takes thread names of at most 15 bytes plus the terminator and refuses longer ones;
    // "vantor-macro-wd" just fits.
    if (name.size() > 15) name.resize(15);
    auto exit = std::make_shared<ExitSignal>();
    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body), exit});
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t handle{};
    const int rc = pthread_create(&handle, &attr, thread_main, start.get());
    pthread_attr_destroy(&attr);
    // pthread_create returns its error code instead of setting errno. On failure `start` still
    // owns the data and frees it.
    if (rc != 0) return platform::Err(std::strerror(rc));
    // The thread may already have deleted the object, so from here on it must not be touched;
    // release only forgets the pointer.
    start.release();  // the thread owns it now
    NamedThread thread;
    thread.handle_ = static_cast<unsigned long>(handle);
    thread.started_ = true;
    thread.exit_ = std::move(exit);
    return thread;
}

// Blocks until the thread ends; does nothing once joined, detached or moved from. exit_ stays set,
// so the signal can still be read afterwards.
void NamedThread::join() {
    if (!started_) return;
    pthread_join(static_cast<pthread_t>(handle_), nullptr);
    started_ = false;
}

void NamedThread::detach() {
    if (!started_) return;
    pthread_detach(static_cast<pthread_t>(handle_));
    started_ = false;
}

}  // namespace javascript
