// Collects the log records written while it lives, with the level set to
// WARN, and counts the occurrences of a text among them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/log.h"

namespace plotdsl::testing {

class LogCapture {
public:
    LogCapture() : previous_(platform::log::level()) {
        platform::log::set_level(platform::log::Level::Warn);
        platform::log::set_sink([this](std::string_view record) { text += record; });
    }
    ~LogCapture() {
        platform::log::set_sink({});
        platform::log::set_level(previous_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::size_t count(std::string_view needle) const {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    std::string text;

private:
    platform::log::Level previous_;
};

}  // namespace plotdsl::testing
