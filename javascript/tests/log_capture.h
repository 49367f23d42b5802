// Test helper: the log records written while a LogCapture lives.
#pragma once

#include "platform/core/log.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace javascript::testing {

// Collects the log records written while it lives.
class LogCapture {
public:
    LogCapture() {
        platform::log::set_sink([this](std::string_view record) {
            std::lock_guard lock(mutex_);
            records_.emplace_back(record);
        });
    }
    ~LogCapture() { platform::log::set_sink({}); }

    std::size_t count(std::string_view needle) {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const std::string& r : records_) n += r.find(needle) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> records_;
};

}  // namespace javascript::testing
