// Helpers every warehouse test shares: the runtime operations are awaited
// on, a capture of log lines, and reading a query's stream to its end.
#pragma once

#include "platform/core/log.h"
#include "platform/http/client.h"
#include "platform/runtime/runtime.h"
#include "warehouse/core/backend.h"

#include <openssl/ssl.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace warehouse::testsupport {

using platform::log::Level;

// One runtime per test, like the application's shared one. OpenSSL (and
// libcurl above it) is set up first, as the program entry does: their
// exit-time cleanup must run after the runtime's threads have ended, or
// their per-thread state is never freed.
inline platform::runtime::Runtime& runtime() {
    static bool tls_ready = OPENSSL_init_ssl(0, nullptr) == 1 && (platform::http::initialize(), true);
    static platform::runtime::Runtime rt({.workers = 4, .blocking_threads = 4});
    (void)tls_ready;
    return rt;
}

struct LogLine {
    Level level;
    std::string target;
    std::string message;
};

// Collects every log record written while it lives, at every level.
class LogCapture {
public:
    explicit LogCapture(Level level = Level::Debug) {
        platform::log::set_level(level);
        platform::log::set_sink([this](std::string_view rec) { add(rec); });
    }
    ~LogCapture() {
        platform::log::set_sink({});
        platform::log::set_level(Level::Warn);
    }

    std::vector<LogLine> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Messages of one target at one level, in order.
    std::vector<std::string> messages(Level level, const std::string& target) const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.level == level && l.target == target) out.push_back(l.message);
        return out;
    }
    bool has(Level level, const std::string& target, const std::string& message) const {
        for (const auto& m : messages(level, target))
            if (m == message) return true;
        return false;
    }
    bool has_prefix(Level level, const std::string& target, const std::string& prefix) const {
        for (const auto& m : messages(level, target))
            if (m.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    void add(std::string_view rec) {
        // "[2026-01-02T03:04:05Z LEVEL target] message\n"
        size_t close = rec.find("] ");
        std::string head(rec.substr(1, close - 1));
        std::string msg(rec.substr(close + 2));
        if (!msg.empty() && msg.back() == '\n') msg.pop_back();
        size_t s1 = head.find(' '), s2 = head.find(' ', s1 + 1);
        std::string level = head.substr(s1 + 1, s2 - s1 - 1);
        Level l = level == "ERROR" ? Level::Error : level == "WARN" ? Level::Warn : level == "INFO" ? Level::Info
                : level == "DEBUG" ? Level::Debug : Level::Trace;
        std::lock_guard lock(mutex_);
        lines_.push_back({l, head.substr(s2 + 1), msg});
    }

    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// Everything a query's stream yields, read to its end.
struct Streamed {
    std::vector<platform::arrow::RecordBatch> batches;
    std::optional<WarehouseError> error;
    int64_t rows() const {
        int64_t n = 0;
        for (const auto& b : batches) n += b.num_rows();
        return n;
    }
};

inline platform::runtime::Task<Streamed> drain(BatchStream stream) {
    Streamed out;
    while (auto item = co_await stream.next()) {
        if (item->ok()) out.batches.push_back(std::move(item->value()));
        else out.error = item->error();
    }
    co_return out;
}

// Runs a query to its end: the query's own error, or what its stream yielded.
inline WResult<Streamed> run_query(const WarehouseBackend& be, const std::string& sql, CancelToken token = {}) {
    return runtime().block_on([](const WarehouseBackend& be, std::string sql, CancelToken token) -> platform::runtime::Task<WResult<Streamed>> {
        auto stream = co_await be.query(std::move(sql), std::move(token));
        if (!stream) co_return stream.error();
        co_return co_await drain(std::move(*stream));
    }(be, sql, std::move(token)));
}

}  // namespace warehouse::testsupport
