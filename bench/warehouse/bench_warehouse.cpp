// A PostgreSQL query of 1,000,000 rows (int8, float8, text, timestamptz,
// numeric) through the dispatcher into its Parquet staging file, against
// the same query's COPY ... TO STDOUT read through libpq into memory, in the
// same run. Both read one prepared table on a local test server.
//
// Counters: copy_ms (the COPY baseline per iteration), ratio (staging time
// over COPY time), peak_rss_MiB (the process's peak resident memory after
// the first staging run, before any COPY run), baseline_rss_MiB (the peak
// before it), rows, and the sizes of the Parquet file and the COPY text.
#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/testing/pg_test_server.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace warehouse;

constexpr int64_t kRows = 1'000'000;
constexpr const char* kQuery = "SELECT id, x, t, ts, amount FROM vx_bench_rows";

// Set up once and shared by each run of the benchmark. The constructor stops at the first failure
// and leaves its message in `error`, so the members set after that point count only while `error`
// is empty.
struct Fixture {
    testing::PgCluster cluster;
    fs::path cache;
    platform::runtime::Runtime rt;
    ArcWarehouseRuntime registry;
    ConnectionFingerprint fingerprint{};
    std::string error;

    Fixture() : rt(platform::runtime::RuntimeOptions{}) {
        auto started = testing::start_pg_cluster(true);
        if (!started) {
            error = started.message();
            return;
        }
        cluster = *started;
        // The table is stored once, so random() is not evaluated again per read and both sides see
        // the same values. Row g = 2 gets ts 2024-01-01 00:00:03+00 and amount 0.02.
        auto made = testing::superuser_exec(
            cluster, fmt::format("CREATE TABLE vx_bench_rows AS SELECT g::int8 AS id, random() * 1000 AS x, "
                                 "md5(g::text) AS t, timestamptz '2024-01-01 00:00:00+00' + g * interval '1.5 second' "
                                 "AS ts, (g * 0.01)::numeric(14,2) AS amount FROM generate_series(1, {}) g",
                                 kRows));
        // Sent as a call of its own because PostgreSQL refuses VACUUM inside a transaction block,
        // and statements sent together in one query string share a transaction.
        if (made) made = testing::superuser_exec(cluster, "VACUUM ANALYZE vx_bench_rows");
        if (!made) {
            error = made.message();
            return;
        }
        std::string tmpl = (fs::temp_directory_path() / "vx-bench-cache-XXXXXX").string();
        cache = mkdtemp(tmpl.data());
        // Set before the back end is built and the first query runs, so that a cache path taken
        // from this variable falls in the directory the destructor removes.
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        PostgresConfig pg;
        pg.host = "127.0.0.1";
        pg.port = cluster.plain.port;
        pg.database = "postgres";
        pg.user = cluster.superuser;
        pg.password = SecretText(cluster.superuser_password);
        pg.sslmode = SslMode::Disable;
        // Fingerprint and back end come from the same `pg`, and the 1 is the number to_staging
        // puts first in its request; change them together.
        fingerprint = connection_fingerprint(pg);
        registry.install(1, *build_warehouse_backend(pg));
    }
    ~Fixture() {
        // The runtime stops before the server its work may still be using. The two emptiness
        // checks let a fixture whose setup ended early be destroyed too.
        rt.shutdown();
        if (!cluster.root.empty()) testing::stop_pg_cluster(cluster);
        std::error_code ec;
        if (!cache.empty()) fs::remove_all(cache, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

QueryOutcome to_staging(Fixture& f) {
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    // Shared ownership makes the callback copyable and keeps the sender alive for as long as a
    // copy of the callback exists.
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    DispatchRequest req{1, f.fingerprint, "9e7a6b5c-4d3e-4f2a-9b1c-0d2e3f4a5b6c", kQuery, 1, {}};
    auto started = dispatch_query(f.registry, f.rt, req, [sender](QueryOutcome o) { sender->send(std::move(o)); });
    // A refused dispatch returns its error here, before the wait that would block for an answer.
    if (!started) return started.error();
    return std::move(*rx.wait());
}

// The whole COPY text in memory; its size, or -1 on failure.
int64_t copy_to_memory(Fixture& f, std::string* out) {
    PGconn* conn = PQconnectdb(testing::superuser_conninfo(f.cluster).c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        // libpq wants PQfinish even for a connection that failed to open.
        PQfinish(conn);
        return -1;
    }
    PGresult* r = PQexec(conn, (std::string("COPY (") + kQuery + ") TO STDOUT").c_str());
    bool ok = PQresultStatus(r) == PGRES_COPY_OUT;
    PQclear(r);
    // Clearing keeps the string's capacity, so later iterations append with little or no
    // reallocation.
    out->clear();
    char* buf = nullptr;
    int n;
    // With 0 as its last argument the call blocks until a whole row is ready. Each row arrives in
    // a buffer libpq allocated, freed once its text is appended; a COPY that did not start skips
    // the loop.
    while (ok && (n = PQgetCopyData(conn, &buf, 0)) > 0) {
        out->append(buf, size_t(n));
        PQfreemem(buf);
    }
    while ((r = PQgetResult(conn))) PQclear(r);
    PQfinish(conn);
    return ok ? int64_t(out->size()) : -1;
}

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB, so 524288 becomes 512 MiB. It is a high-water mark and does
    // not fall when memory is released.
    return double(u.ru_maxrss) / 1024.0;
}

void BM_PostgresToStaging(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    // Static because a repeated call in this process would otherwise take a peak that already
    // includes earlier COPY text. The baseline is read after the fixture is up, so it covers the
    // setup.
    static std::optional<double> staging_peak;
    static const double baseline = peak_rss_mib();
    double copy_total = 0, staging_total = 0;
    uint64_t bytes = 0;
    std::string copied;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        QueryOutcome staged = to_staging(f);
        auto t1 = std::chrono::steady_clock::now();
        if (!staged) {
            state.SkipWithError(staged.error().display().c_str());
            return;
        }
        if (staged->rows != uint64_t(kRows)) {
            state.SkipWithError("the staging file lacks rows");
            return;
        }
        bytes = staged->bytes;
        // Must stay ahead of copy_to_memory, which holds the whole COPY text in this process and
        // could raise the peak.
        if (!staging_peak) staging_peak = peak_rss_mib();
        auto t2 = std::chrono::steady_clock::now();
        // The COPY time includes opening and closing its own connection.
        if (copy_to_memory(f, &copied) < 0) {
            state.SkipWithError("COPY TO STDOUT failed");
            return;
        }
        auto t3 = std::chrono::steady_clock::now();
        double staging_s = std::chrono::duration<double>(t1 - t0).count();
        double copy_s = std::chrono::duration<double>(t3 - t2).count();
        staging_total += staging_s;
        copy_total += copy_s;
        // Only the staging time is reported as the iteration's time; COPY shows up in the counters
        // alone.
        state.SetIterationTime(staging_s);
    }
    double n = double(state.iterations());
    state.counters["copy_ms"] = 1000.0 * copy_total / n;
    // Totals suffice, as the iteration count cancels out: 3.3 s of staging over 1.5 s of COPY
    // gives 2.2, while copy_ms over three iterations is 500.
    state.counters["ratio"] = staging_total / copy_total;
    state.counters["peak_rss_MiB"] = *staging_peak;
    state.counters["baseline_rss_MiB"] = baseline;
    state.counters["rows"] = double(kRows);
    state.counters["parquet_MiB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["copy_text_MiB"] = double(copied.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PostgresToStaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
