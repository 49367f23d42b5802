// Throw-away PostgreSQL servers for tests and benchmarks, on 127.0.0.1 with
// free ports: one plain server, one with TLS under a certificate from a CA
// the tests trust, and one under a CA nobody trusts. One initdb, copied per
// instance. As root (CI) initdb and postgres run as `nobody` through
// runuser, on folders owned by that user.
//
// Under CTest the servers are started once by a fixture test and described
// in a file named by VANTORIX_PG_SERVERS; a test program run by hand starts
// its own and stops them at exit.
#pragma once

#include "platform/core/result.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace warehouse::testing {

struct PgInstance {
    uint16_t port = 0;
    std::string socket_dir;
    std::string data_dir;
    pid_t postmaster = 0;  // the postgres process
    pid_t child = 0;       // our child (runuser or postgres itself)
};

struct PgCluster {
    std::string root;
    PgInstance plain, tls, untrusted;
    std::string ca_pem;            // the CA of `tls`, to be trusted
    std::string superuser = "postgres";
    std::string superuser_password = "vx-super-pw";
    std::string user = "vx_user";  // an ordinary role with a password
    std::string user_password = "vx-user-pw";
};

// Why servers cannot run here (no PostgreSQL binaries), or empty.
std::string postgres_unavailable_reason();

platform::Result<PgCluster> start_pg_cluster(bool die_with_parent);
void stop_pg_cluster(const PgCluster& cluster);

platform::Result<void> write_pg_cluster_file(const PgCluster& cluster, const std::string& path);
// A file written for a machine without PostgreSQL holds only the reason.
platform::Result<PgCluster> read_pg_cluster_file(const std::string& path, std::string* unavailable);

// The cluster of this test process (see the header comment), or null with
// `reason` set when no server can run here. Failing to start servers that
// could run is fatal, not a skip.
const PgCluster* pg_test_cluster(std::string* reason);

// A libpq connection string for the plain server as the superuser.
std::string superuser_conninfo(const PgCluster& c, const std::string& database = "postgres");

// Runs SQL as the superuser on the plain server; the error text on failure.
platform::Result<void> superuser_exec(const PgCluster& c, const std::string& sql,
                                      const std::string& database = "postgres");
// The first value of the first row, as text.
platform::Result<std::string> superuser_value(const PgCluster& c, const std::string& sql,
                                              const std::string& database = "postgres");

// A name unique across test processes: prefix, process id and a counter.
std::string unique_name(const std::string& prefix);

}  // namespace warehouse::testing
