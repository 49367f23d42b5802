// Log records captured for one test at DEBUG level, as text.
#pragma once

#include "platform/core/log.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace datatable::testing {

class LogCapture {
public:
    LogCapture() : old_level_(platform::log::level()) {
        platform::log::set_level(platform::log::Level::Debug);
        platform::log::set_sink([this](std::string_view record) { text_ += record; });
    }
    ~LogCapture() {
        platform::log::set_sink({});
        platform::log::set_level(old_level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& text() const { return text_; }
    // How often `needle` stands in the records.
    std::size_t count(std::string_view needle) const {
        std::size_t n = 0;
        for (std::size_t at = text_.find(needle); at != std::string::npos; at = text_.find(needle, at + 1)) ++n;
        return n;
    }

private:
    platform::log::Level old_level_;
    std::string text_;
};

}  // namespace datatable::testing
