// The window's macro thread: a job channel and one worker thread named
// "vantor-macro" (default stack size) that runs the window's macros. This
// build has no macro runtime yet, so the loop only takes jobs until the
// channel closes. The engine closes the channel and joins the thread when it
// is destroyed, that is when its window's root object goes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/core/result.h"

namespace vantorix {

class MacroEngine {
public:
    using Job = std::function<void()>;

    // Fails when the thread cannot be started.
    static platform::Result<std::unique_ptr<MacroEngine>> start();
    ~MacroEngine();
    MacroEngine(const MacroEngine&) = delete;
    MacroEngine& operator=(const MacroEngine&) = delete;

    // False once the channel is closed.
    bool send(Job job);
    // Closes the channel and joins the thread; idempotent.
    void close();
    std::thread::native_handle_type native_thread() { return thread_.native_handle(); }
    bool running() const { return thread_.joinable(); }

private:
    MacroEngine() = default;
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace vantorix
