/*
 * Implements the real clock, which passes through to the standard clocks and an Asio timer, and
 * the manual one, whose two readings are fixed start points plus one shared offset. Sleeping and
 * advancing both move that offset, so the steady and wall readings stay in step; a mutex guards it
 * and the recorded pauses.
 */
#include "platform/runtime/clock.h"

namespace platform::runtime {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
    Task<void> sleep(std::chrono::milliseconds pause) const override {
        asio::steady_timer timer(co_await asio::this_coro::executor, pause);
        co_await timer.async_wait(asio::use_awaitable);
    }
};

}  // namespace

ClockRef system_clock() {
    static const ClockRef clock = std::make_shared<SystemClock>();
    return clock;
}

// The wall start is cut to whole seconds, so 12.7 s becomes 12 s and readings gain a fraction only
// through the offset.
ManualClock::ManualClock()
    : steady_(std::chrono::steady_clock::now()),
      wall_(std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now())) {}

std::chrono::steady_clock::time_point ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return steady_ + offset_;
}

std::chrono::system_clock::time_point ManualClock::wall_now() const {
    std::lock_guard lock(mutex_);
    return wall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset_);
}

Task<void> ManualClock::sleep(std::chrono::milliseconds pause) const {
    {
        std::lock_guard lock(mutex_);
        pauses_.push_back(pause);
        offset_ += pause;
    }
    co_return;
}

void ManualClock::advance(std::chrono::nanoseconds by) const {
    std::lock_guard lock(mutex_);
    offset_ += by;
}

std::vector<std::chrono::milliseconds> ManualClock::pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

}  // namespace platform::runtime
