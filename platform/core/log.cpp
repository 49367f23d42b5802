// The process logger; see log.h for the record format.
#include "platform/core/log.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform::log {
namespace {

// Atomic, so the level can be read and changed without taking g_mutex.
std::atomic<int> g_level{static_cast<int>(Level::Warn)};
std::mutex g_mutex;  // guards g_sink and serialises writes
std::function<void(std::string_view)> g_sink;
// Decided at the first record written to standard error: the environment
// and the terminal do not change under a running program.
std::once_flag g_color_once;
bool g_color = false;

const char* level_color(Level level) {
    switch (level) {
        case Level::Error: return "\x1b[1;31m";
        case Level::Warn: return "\x1b[33m";
        case Level::Info: return "\x1b[32m";
        case Level::Debug: return "\x1b[34m";
        case Level::Trace: return "\x1b[36m";
    }
    return "";
}

}  // namespace

const char* level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?";
}

void set_level(Level level) { g_level.store(static_cast<int>(level)); }
Level level() { return static_cast<Level>(g_level.load()); }

// Builds the record from its arguments alone, without the final newline. Time 0, Warn, target
// "net" and message "a\nb" without colour give "[1970-01-01T00:00:00Z WARN  net] a", then "    b"
// on the next line.
std::string format_record(long long utc_seconds, Level level, std::string_view target,
                          std::string_view message, bool color) {
    std::time_t t = static_cast<std::time_t>(utc_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);

    std::string out;
    out.reserve(message.size() + target.size() + 40);
    out += '[';
    out += stamp;
    out += ' ';
    if (color) out += level_color(level);
    // The level name left-aligned in a field of five.
    const std::string_view name = level_name(level);
    out += name;
    // WARN gets one space, ERROR none. The test keeps the unsigned subtraction from wrapping on a
    // longer name.
    out.append(name.size() < 5 ? 5 - name.size() : 0, ' ');
    if (color) out += "\x1b[0m";
    out += ' ';
    out += target;
    out += "] ";
    // Continuation lines are indented so that every record starts with '['.
    for (char c : message) {
        out += c;
        if (c == '\n') out += "    ";
    }
    return out;
}

// The first rule that matches wins: NO_COLOR beats CLICOLOR_FORCE, which beats CLICOLOR=0 and the
// terminal test. The first two count only when not empty. On a terminal with TERM unset or "dumb",
// colour still comes on if CLICOLOR or CI is set at all.
bool color_enabled(const std::function<const char*(const char*)>& getenv, bool stderr_is_terminal) {
    auto non_empty = [&](const char* name) {
        const char* v = getenv(name);
        return v && *v;
    };
    if (non_empty("NO_COLOR")) return false;
    if (non_empty("CLICOLOR_FORCE")) return true;
    const char* clicolor = getenv("CLICOLOR");
    if (clicolor && std::string_view(clicolor) == "0") return false;
    if (!stderr_is_terminal) return false;
    if (const char* term = getenv("TERM"); term && std::string_view(term) != "dumb") return true;
    if (clicolor) return true;
    return getenv("CI") != nullptr;
}

// The level is tested before locking, so a dropped record costs no wait. The sink runs with
// g_mutex held, which keeps records whole and in order; it must therefore not log an enabled
// record or call set_sink itself, as the mutex is not recursive.
void write(Level l, std::string_view target, std::string_view message) {
    if (!enabled(l)) return;
    std::lock_guard lock(g_mutex);
    std::call_once(g_color_once, [] {
        g_color = color_enabled([](const char* name) { return std::getenv(name); }, isatty(STDERR_FILENO) != 0);
    });
    // A sink gets plain text, whatever the terminal allows.
    bool color = !g_sink && g_color;
    std::string record = format_record(static_cast<long long>(std::time(nullptr)), l, target, message, color);
    record += '\n';
    if (g_sink) {
        g_sink(record);
    } else {
        std::fwrite(record.data(), 1, record.size(), stderr);
    }
}

// Waits for a record being written, so the old sink is not called again after this returns. An
// empty function sends records back to standard error.
void set_sink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

}  // namespace platform::log
