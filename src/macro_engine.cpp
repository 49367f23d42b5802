// The macro thread's loop.
#include "src/macro_engine.h"

#include <pthread.h>

#include <system_error>

namespace vantorix {

// Runs queued jobs one at a time, in the order sent, on a single thread. The thread holds a plain
// pointer to the engine, so the destructor goes through close(), which joins it; mutex_ guards
// jobs_ and closed_.
platform::Result<std::unique_ptr<MacroEngine>> MacroEngine::start() {
    std::unique_ptr<MacroEngine> engine(new MacroEngine());
    try {
        engine->thread_ = std::thread([e = engine.get()] {
            pthread_setname_np(pthread_self(), "vantor-macro");
            e->run();
        });
    } catch (const std::system_error& err) {
        return platform::Err(std::string("failed to spawn macro thread: ") + err.what());
    }
    return engine;
}

MacroEngine::~MacroEngine() { close(); }

bool MacroEngine::send(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void MacroEngine::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Jobs not started are dropped with the channel.
        jobs_.clear();
    }
    wake_.notify_all();
    // A job that calls close() is on the worker itself, which cannot join itself, so the join is
    // skipped there.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void MacroEngine::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
        if (closed_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked so that the job can call send() or close(), which take the same mutex.
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace vantorix
