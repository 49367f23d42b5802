// Helpers every warehouse test shares: the runtime operations are awaited
// on, a capture of log lines, and reading a query's stream to its end.
#pragma once

#include "platform/core/log.h"
#include "platform/http/client.h"
#include "platform/runtime/runtime.h"
#include "warehouse/core/backend.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <filesystem>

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
        // The level is padded to five characters.
        size_t s1 = head.find(' '), s2 = head.find(' ', s1 + 1);
        std::string level = head.substr(s1 + 1, s2 - s1 - 1);
        s2 = head.find_first_not_of(' ', s2) - 1;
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

// The rows of each batch a stream yielded.
inline std::vector<int64_t> batch_rows(const Streamed& s) {
    std::vector<int64_t> out;
    for (const auto& b : s.batches) out.push_back(b.num_rows());
    return out;
}

// How many of the first column's values, across the batches in order, run
// 0, 1, 2, ... before the first out of place: all of them when every value
// is where it belongs.
inline int64_t rows_numbered_in_order(const Streamed& s) {
    int64_t n = 0;
    for (const auto& b : s.batches)
        for (int64_t i = 0; i < b.num_rows(); ++i, ++n)
            if (b.column(0).value<int64_t>(i) != n) return n;
    return n;
}

// A query's stream read to its end; the query itself must start.
inline Streamed stream_all(const WarehouseBackend& be, const std::string& sql, CancelToken token = {}) {
    auto r = run_query(be, sql, std::move(token));
    EXPECT_TRUE(r) << r.error().display();
    return r ? std::move(*r) : Streamed{};
}

// A private cache folder (XDG_CACHE_HOME) for one test, and the staging
// files a project has in it.
struct CacheHome {
    std::filesystem::path root;
    std::string project;
    explicit CacheHome(std::string project_id) : project(std::move(project_id)) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vx-cachehome-XXXXXX").string();
        root = mkdtemp(tmpl.data());
        setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    ~CacheHome() {
        unsetenv("XDG_CACHE_HOME");
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    size_t file_count() const {
        std::filesystem::path dir = root / "vantorix" / project / "vantorix";
        if (!std::filesystem::exists(dir)) return 0;
        return size_t(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
    }
};

}  // namespace warehouse::testsupport
