// Shared parts of the tests that talk to a real PostgreSQL server: the
// servers (skipping only where PostgreSQL is not installed), back ends for
// each server, a runtime to run operations on, and a capture of log lines.
#pragma once

#include "platform/core/log.h"
#include "platform/runtime/runtime.h"
#include "warehouse/backends/postgres/postgres_backend.h"
#include "warehouse/backends/postgres/postgres_tls.h"
#include "warehouse/testing/pg_test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <mutex>
#include <string>
#include <vector>

namespace warehouse::pgtest {

using platform::log::Level;
using testing::PgCluster;

// The servers of this test process, with the test CA as the only trusted
// root. Skips the calling test when PostgreSQL is not installed.
#define VX_REQUIRE_PG(var)                                                  \
    std::string vx_pg_reason_;                                              \
    const ::warehouse::testing::PgCluster* var = ::warehouse::pgtest::cluster(&vx_pg_reason_); \
    if (!var) GTEST_SKIP() << "PostgreSQL tests skipped: " << vx_pg_reason_

inline const PgCluster* cluster(std::string* reason) {
    const PgCluster* c = testing::pg_test_cluster(reason);
    if (c) {
        static std::once_flag once;
        std::call_once(once, [c] { postgres::replace_postgres_trust_roots(c->ca_pem); });
    }
    return c;
}

inline PostgresConfig config(const PgCluster& c, uint16_t port, SslMode mode, std::string database = "postgres") {
    PostgresConfig p;
    p.host = "127.0.0.1";
    p.port = port;
    p.database = std::move(database);
    p.user = c.superuser;
    p.password = SecretText(c.superuser_password);
    p.sslmode = mode;
    return p;
}

inline std::shared_ptr<postgres::PostgresBackend> plain_backend(const PgCluster& c, std::string database = "postgres") {
    return std::make_shared<postgres::PostgresBackend>(config(c, c.plain.port, SslMode::Disable, std::move(database)));
}

// One runtime per test, like the application's shared one. OpenSSL is set up
// first, as the program entry does: its exit-time cleanup must run after the
// runtime's threads have ended, or their per-thread state is never freed.
inline platform::runtime::Runtime& runtime() {
    static bool tls_ready = OPENSSL_init_ssl(0, nullptr) == 1;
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

inline constexpr const char* kPg = "warehouse::backends::postgres";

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

}  // namespace warehouse::pgtest
