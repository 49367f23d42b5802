// The SQLite and ClickHouse back ends on the user's path: 1,000,000 rows
// through the dispatcher into a Parquet staging file, each against its
// floor in the same run.
//
// BM_SqliteToStaging: a file of 1,000,000 rows (INTEGER, REAL, TEXT, BLOB)
// queried with an expression column besides, against stepping the same
// statement with the SQLite C API and reading every value (floor_ms).
// BM_ClickHouseToStaging: the same shape of rows as a JSONEachRow answer of
// a local fake server (chunked), against a plain libcurl download of the
// same body (download_ms).
//
// BM_SqliteStreamOnly: the SQLite query's stream without the sink.
// BM_ClickHouseConvert: a 100,000-row answer to batches, per cell.
//
// Counters: ratio (staging time over the floor), peak_rss_MiB (the
// process's peak resident memory after the first staging run, before any
// floor run), baseline_rss_MiB (the peak before it), rows, parquet_MiB.
// Run one benchmark per process (--benchmark_filter) for a peak of its own.
#include "platform/http/client.h"
#include "platform/http/testing/fake_server.h"
#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/dispatch/warehouse_runtime.h"
#include "warehouse/backends/clickhouse/clickhouse_values.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;
using namespace warehouse;

constexpr int64_t kRows = 1'000'000;
constexpr const char* kProject = "8d3e9f20-4b5c-4d6e-8f70-8192a3b4c5d6";
constexpr const char* kSql = "SELECT n, x, s, b, n * 2 + 1 AS e FROM t";

platform::runtime::Runtime& runtime() {
    static bool ready = OPENSSL_init_ssl(0, nullptr) == 1 && (platform::http::initialize(), true);
    static platform::runtime::Runtime rt(platform::runtime::RuntimeOptions{});
    (void)ready;
    return rt;
}

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vx-bench-local-XXXXXX").string();
        path = mkdtemp(tmpl.data());
        setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

QueryOutcome to_staging(ArcWarehouseRuntime& reg, const ConnectionConfig& config) {
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    DispatchRequest req{1, connection_fingerprint(config), kProject, kSql, 1, {}};
    auto started = dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); });
    if (!started) return started.error();
    return std::move(*rx.wait());
}

// Per iteration: the query into its staging file (the measured time), then
// the floor; `floor` returns false on failure.
void stage_against(benchmark::State& state, const ConnectionConfig& config, const std::function<bool()>& floor,
                   const char* floor_name) {
    auto built = build_warehouse_backend(config);
    if (!built) {
        state.SkipWithError(built.error().display().c_str());
        return;
    }
    ArcWarehouseRuntime reg;
    reg.install(1, *built);
    const double baseline = peak_rss_mib();
    std::optional<double> staging_peak;
    double staging_total = 0, floor_total = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        QueryOutcome staged = to_staging(reg, config);
        auto t1 = std::chrono::steady_clock::now();
        if (!staged || staged->rows != uint64_t(kRows)) {
            state.SkipWithError(staged ? "the staging file lacks rows" : staged.error().display().c_str());
            return;
        }
        bytes = staged->bytes;
        if (!staging_peak) staging_peak = peak_rss_mib();
        auto t2 = std::chrono::steady_clock::now();
        if (!floor()) {
            state.SkipWithError("the floor run failed");
            return;
        }
        auto t3 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        staging_total += s;
        floor_total += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(s);
    }
    double n = double(state.iterations());
    state.counters[floor_name] = 1000.0 * floor_total / n;
    state.counters["ratio"] = staging_total / floor_total;
    state.counters["peak_rss_MiB"] = *staging_peak;
    state.counters["baseline_rss_MiB"] = baseline;
    state.counters["rows"] = double(kRows);
    state.counters["parquet_MiB"] = double(bytes) / (1024.0 * 1024.0);
}

// ---- SQLite ---------------------------------------------------------------------

// A file of 1,000,000 rows; false when it cannot be made.
bool make_sqlite_file(benchmark::State& state, const fs::path& file) {
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        const std::string fill = fmt::format(
            "CREATE TABLE t(n INTEGER, x REAL, s TEXT, b BLOB); "
            "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < {}) "
            "INSERT INTO t SELECT i, i * 0.25 + 0.125, printf('row-%07d', i), randomblob(16) FROM c;",
            kRows - 1);
        char* err = nullptr;
        if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            state.SkipWithError(err ? err : "filling the file failed");
            sqlite3_free(err);
            sqlite3_close(db);
            return false;
        }
        sqlite3_close(db);
    }
    return true;
}

// The same query's stream drained without a sink: the back end's share of
// the staging time.
void BM_SqliteStreamOnly(benchmark::State& state) {
    TempDir dir;
    fs::path file = dir.path / "bench.db";
    if (!make_sqlite_file(state, file)) return;
    auto be = build_warehouse_backend(SqliteConfig{file.string()});
    for (auto _ : state) {
        int64_t rows = runtime().block_on([](const WarehouseBackend& be) -> platform::runtime::Task<int64_t> {
            auto stream = co_await be.query(kSql, CancelToken());
            int64_t n = 0;
            while (auto item = co_await stream->next())
                if (item->ok()) n += (*item)->num_rows();
            co_return n;
        }(**be));
        if (rows != kRows) {
            state.SkipWithError("the stream lacks rows");
            return;
        }
    }
}
BENCHMARK(BM_SqliteStreamOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteToStaging(benchmark::State& state) {
    TempDir dir;
    fs::path file = dir.path / "bench.db";
    if (!make_sqlite_file(state, file)) return;
    auto floor = [&] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return false;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v3(db, kSql, -1, 0, &stmt, nullptr);
        int64_t rows = 0, sum = 0;
        double fsum = 0;
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt, 0);
            fsum += sqlite3_column_double(stmt, 1);
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 2));
            bytes += size_t(sqlite3_column_bytes(stmt, 2));
            benchmark::DoNotOptimize(sqlite3_column_blob(stmt, 3));
            bytes += size_t(sqlite3_column_bytes(stmt, 3));
            sum += sqlite3_column_int64(stmt, 4);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(fsum);
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return rows == kRows;
    };
    stage_against(state, ConnectionConfig(SqliteConfig{file.string()}), floor, "floor_ms");
}
BENCHMARK(BM_SqliteToStaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- ClickHouse -----------------------------------------------------------------

size_t discard(char*, size_t size, size_t n, void* total) {
    *static_cast<uint64_t*>(total) += size * n;
    return size * n;
}

std::string clickhouse_body(int64_t rows) {
    std::string body;
    body.reserve(size_t(rows) * 90);
    for (int64_t i = 0; i < rows; ++i)
        body += fmt::format("{{\"n\":{},\"x\":{},\"s\":\"row-{:07}\",\"b\":\"{:016x}\",\"e\":{}}}\n", i,
                            double(i) * 0.25 + 0.125, i, uint64_t(i) * 0x9E3779B97F4A7C15ull, i * 2 + 1);
    return body;
}

// A 100,000-row answer (the first batch held for typing, nine read as they
// come) turned into batches, per cell.
void BM_ClickHouseConvert(benchmark::State& state) {
    const std::string body = clickhouse_body(100'000);
    double seconds = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        clickhouse::ClickHouseRows rows;
        size_t start = 0;
        for (size_t nl; (nl = body.find('\n', start)) != std::string::npos; start = nl + 1)
            benchmark::DoNotOptimize(rows.add_line(std::string_view(body).substr(start, nl - start)));
        benchmark::DoNotOptimize(rows.finish());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cells += 100'000 * 5;
    }
    state.counters["ns_per_cell"] = seconds * 1e9 / double(cells);
}
BENCHMARK(BM_ClickHouseConvert)->Unit(benchmark::kMillisecond);

void BM_ClickHouseToStaging(benchmark::State& state) {
    TempDir dir;
    const std::string body = clickhouse_body(kRows);
    platform::http::testing::FakeServer server([&](const platform::http::testing::FakeRequest&) {
        platform::http::testing::FakeResponse r = platform::http::testing::reply(200, body);
        r.content_type = "application/x-ndjson";
        r.chunked = true;
        return r;
    });
    ClickHouseConfig config{server.base_url(), "bench", SecretText("bench"), std::nullopt};
    auto floor = [&] {
        CURL* c = curl_easy_init();
        uint64_t got = 0;
        std::string url = server.base_url() + "/?query_id=baseline";
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, kSql);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
        CURLcode rc = curl_easy_perform(c);
        curl_easy_cleanup(c);
        return rc == CURLE_OK && got == body.size();
    };
    stage_against(state, ConnectionConfig(std::move(config)), floor, "download_ms");
    state.counters["body_MiB"] = double(body.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ClickHouseToStaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
