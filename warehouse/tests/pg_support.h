// Shared parts of the tests that talk to a real PostgreSQL server: the
// servers (skipping only where PostgreSQL is not installed) and back ends
// for each server; the runtime and log capture come from support.h.
#pragma once

#include "platform/core/log.h"
#include "warehouse/tests/support.h"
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

using testsupport::LogCapture;
using testsupport::LogLine;
using testsupport::runtime;

inline constexpr const char* kPg = "warehouse::backends::postgres";

using testsupport::drain;
using testsupport::run_query;
using testsupport::Streamed;

}  // namespace warehouse::pgtest
