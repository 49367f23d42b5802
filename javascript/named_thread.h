// A thread with a system name and a stack size of its own, which the
// standard thread cannot be given. It can be joined or let go; either way
// anyone holding its exit signal can learn when it has ended.
#pragma once

#include "platform/core/result.h"

#include <condition_variable>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace javascript {

// Raised once when the thread's body has returned.
class ExitSignal {
public:
    void raise();
    bool raised() const;
    // Whether the thread ended within `timeout`.
    bool wait_for(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool raised_ = false;
};

class NamedThread {
public:
    NamedThread() = default;
    NamedThread(NamedThread&& other) noexcept;
    NamedThread& operator=(NamedThread&& other) noexcept;
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;
    // A thread neither joined nor detached is detached.
    ~NamedThread();

    // Starts `body` on a new thread. `name` is cut to the system's 15
    // bytes; the message is the system's when the thread cannot start.
    static platform::Result<NamedThread> start(std::string name, std::size_t stack_bytes, std::function<void()> body);

    void join();
    void detach();
    bool joinable() const { return started_; }
    const std::shared_ptr<ExitSignal>& exit_signal() const { return exit_; }

private:
    unsigned long handle_ = 0;  // pthread_t
    bool started_ = false;
    std::shared_ptr<ExitSignal> exit_;
};

}  // namespace javascript
