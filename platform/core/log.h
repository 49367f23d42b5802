// The process logger: one line per message on standard error,
//   [2026-01-02T03:04:05Z WARN  datatable::history] message
// with the level left-aligned in five columns, continuation lines indented
// by four spaces, and the level coloured as `color_enabled` decides. The
// level is set once by the program entry from its command line; no
// environment variable changes it.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform::log {

enum class Level { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

const char* level_name(Level level);

void set_level(Level level);
Level level();
inline bool enabled(Level l) { return static_cast<int>(l) <= static_cast<int>(level()); }

// Formats one record exactly as it is written (without the final newline).
// `utc_seconds` is seconds since 1970-01-01 UTC.
std::string format_record(long long utc_seconds, Level level, std::string_view target,
                          std::string_view message, bool color);

// Whether records are coloured, decided in this order: NO_COLOR non-empty:
// no; CLICOLOR_FORCE non-empty: yes; CLICOLOR exactly "0": no; standard
// error not a terminal: no; TERM set to anything but "dumb": yes; CLICOLOR
// set: yes; CI set: yes; otherwise no. `getenv` answers null for unset.
bool color_enabled(const std::function<const char*(const char*)>& getenv, bool stderr_is_terminal);

// Writes one record if `level` is enabled. Safe to call from any thread.
void write(Level level, std::string_view target, std::string_view message);

// Redirects output, for tests; an empty function restores standard error.
// The sink receives whole records including the trailing newline.
void set_sink(std::function<void(std::string_view)> sink);

template <class... Args>
void logf(Level l, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!enabled(l)) return;
    write(l, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace platform::log

#define VX_LOG_ERROR(target, ...) ::platform::log::logf(::platform::log::Level::Error, target, __VA_ARGS__)
#define VX_LOG_WARN(target, ...) ::platform::log::logf(::platform::log::Level::Warn, target, __VA_ARGS__)
#define VX_LOG_INFO(target, ...) ::platform::log::logf(::platform::log::Level::Info, target, __VA_ARGS__)
#define VX_LOG_DEBUG(target, ...) ::platform::log::logf(::platform::log::Level::Debug, target, __VA_ARGS__)
