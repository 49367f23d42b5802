// Clock: the time readings and pauses of timed protocols (token lifetimes,
// polling with back-off), behind an interface so that tests can drive time
// by hand. `system_clock()` is the real one; `ManualClock` is the tests'.
#pragma once

#include "platform/runtime/asio.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::runtime {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic reading, for lifetimes and deadlines.
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // Wall-clock reading (UTC), for timestamps sent to services.
    virtual std::chrono::system_clock::time_point wall_now() const = 0;
    // Resumes the awaiting task after `pause`, on its own executor.
    virtual Task<void> sleep(std::chrono::milliseconds pause) const = 0;
};

using ClockRef = std::shared_ptr<const Clock>;

// steady_clock, system_clock and Asio timers.
ClockRef system_clock();

// A clock that moves only when told to, or when something sleeps on it (a
// sleep returns at once and advances both readings by the pause). Every
// pause is recorded. Safe to use from any thread.
class ManualClock final : public Clock {
public:
    ManualClock();

    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wall_now() const override;
    Task<void> sleep(std::chrono::milliseconds pause) const override;

    void advance(std::chrono::nanoseconds by) const;
    std::vector<std::chrono::milliseconds> pauses() const;

private:
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point steady_;
    std::chrono::system_clock::time_point wall_;
    mutable std::chrono::nanoseconds offset_{0};
    mutable std::vector<std::chrono::milliseconds> pauses_;
};

}  // namespace platform::runtime
