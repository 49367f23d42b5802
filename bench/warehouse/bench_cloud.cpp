// The cloud back ends on the user's path: 1,000,000 rows of (number, float,
// text, boolean, timestamp) served by a local fake of the service as 100
// partitions (Snowflake) or pages (BigQuery) of 10,000 rows, through the
// dispatcher into a Parquet staging file, against a plain libcurl download
// of the same 100 answer bodies in the same run.
//
// Counters: download_ms (the baseline per iteration), ratio (staging time
// over download time), median_ratio (the median over the iterations of each
// staging run over the download right after it, which a burst of load on
// the machine moves less), body_MiB (all answer bodies), parquet_MiB, rows.
// cpu_ms and page_faults: the process's CPU time and minor page faults per
// staging run, the fake service's threads included; download_cpu_ms: the
// CPU time of the baseline download, the same way.
// BM_SnowflakeStreamOnly, BM_BigQueryStreamOnly: the query's stream without
// the sink;
// BM_SnowflakeSinkOnly: its batches, decoded beforehand, through the sink
// alone.
// BM_HttpClientFetch / BM_HttpClientSend: the Snowflake bodies through the
// HTTP client (`perform`, and `send` from the runtime), ratio against the
// plain download.
// BM_*Convert: one 10,000-row answer decoded and turned into a batch,
// reported as ns_per_cell; BM_*DecodeIntoColumns: the same answer's rows
// appended to the columns while it is decoded, as the stream does;
// BM_SnowflakeDecodeRowsOnly: its rows decoded and handed over alone.
#include "platform/bigquery/testing/fake_bigquery.h"
#include "platform/http/client.h"
#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"
#include "snowflake-rest/statement.h"
#include "snowflake-rest/testing/fake_snowflake.h"
#include "platform/http/testing/test_keys.h"
#include "warehouse/backends/bigquery/bigquery_backend.h"
#include "warehouse/backends/bigquery/bigquery_values.h"
#include "warehouse/backends/snowflake/snowflake_backend.h"
#include "warehouse/backends/snowflake/snowflake_values.h"
#include "warehouse/dispatch/dispatch.h"
#include "warehouse/sink/parquet_sink.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace sf = snowflake_rest::testing;
namespace bq = platform::bigquery::testing;
using namespace warehouse;

constexpr int kPages = 100;
constexpr int kPageRows = 10'000;
constexpr int kColumns = 5;
constexpr const char* kProject = "2c9d7e1f-4a3b-4c5d-8e6f-7a8b9c0d1e2f";

std::vector<std::vector<std::optional<std::string>>> page_cells(int page, bool bigquery) {
    std::vector<std::vector<std::optional<std::string>>> rows;
    rows.reserve(kPageRows);
    for (int i = 0; i < kPageRows; ++i) {
        int64_t n = int64_t(page) * kPageRows + i;
        std::string stamp = bigquery ? fmt::format("{}E9", 1.706702096 + double(n % 1000) * 1e-9)
                                     : fmt::format("{}.{:09}", 1706702096 + n, (n % 1000) * 1000000);
        rows.push_back({std::to_string(n), fmt::format("{}", double(n) * 0.25 + 0.125), fmt::format("row-{:07}", n),
                        n % 3 == 0 ? "true" : "false", stamp});
    }
    return rows;
}

struct Setup {
    fs::path cache;
    platform::runtime::Runtime* rt = nullptr;
    std::vector<std::string> bodies;     // the 100 answer bodies
    std::vector<std::string> body_urls;  // where the baseline fetches them
    uint64_t body_bytes = 0;

    Setup() {
        std::string tmpl = (fs::temp_directory_path() / "vx-bench-cloud-XXXXXX").string();
        cache = mkdtemp(tmpl.data());
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(cache, ec);
    }
};

platform::runtime::Runtime& runtime() {
    static bool ready = OPENSSL_init_ssl(0, nullptr) == 1 && (platform::http::initialize(), true);
    static platform::runtime::Runtime rt(platform::runtime::RuntimeOptions{});
    (void)ready;
    return rt;
}

// The rows of `sql` as `backend` streams them, its batches counted and
// dropped: the stream without the staging sink.
template <class Backend>
int64_t rows_streamed(const Backend& backend, std::string sql) {
    return runtime().block_on([](const Backend& be, std::string sql) -> platform::runtime::Task<int64_t> {
        auto stream = co_await be.query(sql, CancelToken());
        int64_t n = 0;
        while (auto item = co_await stream->next())
            if (item->ok()) n += (*item)->num_rows();
        co_return n;
    }(backend, std::move(sql)));
}

QueryOutcome to_staging(ArcWarehouseRuntime& reg, const ConnectionConfig& config, const std::string& sql) {
    auto [tx, rx] = platform::runtime::oneshot<QueryOutcome>();
    auto sender = std::make_shared<platform::runtime::OneshotSender<QueryOutcome>>(std::move(tx));
    DispatchRequest req{1, connection_fingerprint(config), kProject, sql, 1, {}};
    auto started = dispatch_query(reg, runtime(), req, [sender](QueryOutcome o) { sender->send(std::move(o)); });
    if (!started) return started.error();
    return std::move(*rx.wait());
}

// The process's user and system CPU time so far, and its minor page faults.
struct Usage {
    double cpu_seconds = 0;
    double faults = 0;
};
Usage process_usage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6,
            double(u.ru_minflt)};
}
double process_cpu_seconds() { return process_usage().cpu_seconds; }

size_t discard(char*, size_t size, size_t n, void* total) {
    *static_cast<uint64_t*>(total) += size * n;
    return size * n;
}

// The same bodies fetched one after another over one kept-alive connection.
double download_seconds(const std::vector<std::string>& urls, uint64_t* bytes) {
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, bytes);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& url : urls) {
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_perform(c);
    }
    auto t1 = std::chrono::steady_clock::now();
    curl_easy_cleanup(c);
    return std::chrono::duration<double>(t1 - t0).count();
}

// Per iteration: the query into its staging file (the measured time), then
// the baseline download of the same bodies.
void stage_against_download(benchmark::State& state, const Setup& setup, ArcWarehouseRuntime& reg,
                            const ConnectionConfig& config, const std::string& sql) {
    double staging_total = 0, download_total = 0, cpu_total = 0, download_cpu = 0, faults = 0;
    std::vector<double> ratios;
    uint64_t parquet = 0;
    for (auto _ : state) {
        const Usage u0 = process_usage();
        auto t0 = std::chrono::steady_clock::now();
        QueryOutcome staged = to_staging(reg, config, sql);
        auto t1 = std::chrono::steady_clock::now();
        const Usage u1 = process_usage();
        cpu_total += u1.cpu_seconds - u0.cpu_seconds;
        faults += u1.faults - u0.faults;
        if (!staged || staged->rows != uint64_t(kPages) * kPageRows) {
            state.SkipWithError(staged ? "the staging file lacks rows" : staged.error().display().c_str());
            return;
        }
        parquet = staged->bytes;
        uint64_t downloaded = 0;
        const double c1 = process_cpu_seconds();
        const double d = download_seconds(setup.body_urls, &downloaded);
        download_total += d;
        download_cpu += process_cpu_seconds() - c1;
        if (downloaded != setup.body_bytes) {
            state.SkipWithError(fmt::format("the download read {} bytes of {}", downloaded, setup.body_bytes).c_str());
            return;
        }
        double s = std::chrono::duration<double>(t1 - t0).count();
        staging_total += s;
        ratios.push_back(s / d);
        state.SetIterationTime(s);
    }
    double n = double(state.iterations());
    std::sort(ratios.begin(), ratios.end());
    state.counters["download_ms"] = 1000.0 * download_total / n;
    state.counters["ratio"] = staging_total / download_total;
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
    state.counters["cpu_ms"] = 1000.0 * cpu_total / n;
    state.counters["download_cpu_ms"] = 1000.0 * download_cpu / n;
    state.counters["page_faults"] = faults / n;
    state.counters["rows"] = double(kPages) * kPageRows;
    state.counters["body_MiB"] = double(setup.body_bytes) / (1024.0 * 1024.0);
    state.counters["parquet_MiB"] = double(parquet) / (1024.0 * 1024.0);
}

// ---- Snowflake ------------------------------------------------------------------

std::vector<std::string> snowflake_columns() {
    return {sf::column_json("N", "fixed", 0), sf::column_json("X", "real"), sf::column_json("S", "text"),
            sf::column_json("B", "boolean"), sf::column_json("TS", "timestamp_ntz", 9)};
}

std::string snowflake_body(int page) {
    std::string data = sf::rows_json(page_cells(page, false));
    if (page == 0) return sf::first_partition_json(snowflake_columns(), data, uint64_t(kPages) * kPageRows, kPages);
    return sf::partition_json(data);
}

// The same bodies fetched one after another through the HTTP client the
// back ends use, `perform` on the calling thread and `send` awaited on the
// runtime, each against the plain download in the same run.
void client_against_download(benchmark::State& state, bool through_runtime) {
    sf::FakeSnowflake fake("xy12345.eu-west-1", "bench", "SHA256:bench");
    std::vector<std::string> urls;
    for (int p = 0; p < kPages; ++p) {
        std::string body = snowflake_body(p);
        if (p == 0) fake.partition0 = {sf::json_answer(200, body)};
        else fake.partitions[uint32_t(p)] = sf::json_answer(200, body);
        urls.push_back(fmt::format("http://127.0.0.1:{}/api/v2/statements/{}?partition={}",
                                   fake.service().http.connect_to[0].substr(12), sf::kFakeHandle, p));
    }
    auto& rt = runtime();
    auto client = platform::http::Client::create();
    if (!client) {
        state.SkipWithError(client.message().c_str());
        return;
    }
    double client_total = 0, download_total = 0;
    for (auto _ : state) {
        uint64_t bytes = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& url : urls) {
            platform::http::Request req;
            req.url = url;
            auto answer = through_runtime
                              ? rt.block_on((*client)->send(std::move(req)))
                              : (*client)->perform(req);
            if (!answer || answer->status != 200) {
                state.SkipWithError("a fetch failed");
                return;
            }
            bytes += answer->body.size();
            benchmark::DoNotOptimize(answer->body.data());
        }
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        uint64_t downloaded = 0;
        download_total += download_seconds(urls, &downloaded);
        client_total += s;
        state.SetIterationTime(s);
        if (downloaded != bytes) {
            state.SkipWithError("the client and the download read different bodies");
            return;
        }
    }
    double n = double(state.iterations());
    state.counters["download_ms"] = 1000.0 * download_total / n;
    state.counters["ratio"] = client_total / download_total;
}
void BM_HttpClientFetch(benchmark::State& state) { client_against_download(state, false); }
void BM_HttpClientSend(benchmark::State& state) { client_against_download(state, true); }
BENCHMARK(BM_HttpClientFetch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HttpClientSend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SnowflakeToStaging(benchmark::State& state) {
    Setup setup;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("xy12345.eu-west-1", "bench", "SHA256:bench");
    for (int p = 0; p < kPages; ++p) {
        std::string body = snowflake_body(p);
        setup.body_bytes += body.size();
        if (p == 0) fake.partition0 = {sf::json_answer(200, body)};
        else fake.partitions[uint32_t(p)] = sf::json_answer(200, body);
        setup.body_urls.push_back(fmt::format("http://127.0.0.1:{}/api/v2/statements/{}?partition={}",
                                              fake.service().http.connect_to[0].substr(12), sf::kFakeHandle, p));
    }
    SnowflakeConfig config;
    config.account = "xy12345.eu-west-1";
    config.user = "bench";
    config.auth = SnowflakeKeyPair{SecretText(platform::http::testing::test_rsa_key().pkcs8_pem), "SHA256:bench"};
    ArcWarehouseRuntime reg;
    reg.install(1, std::make_shared<snowflake::SnowflakeBackend>(config, fake.service(clock)));
    stage_against_download(state, setup, reg, ConnectionConfig(config), "SELECT n, x, s, b, ts FROM bench");
}
// The same query's stream drained without a sink: how much of the staging
// time is the service's answers and their conversion.
void BM_SnowflakeStreamOnly(benchmark::State& state) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    sf::FakeSnowflake fake("xy12345.eu-west-1", "bench", "SHA256:bench");
    for (int p = 0; p < kPages; ++p) {
        if (p == 0) fake.partition0 = {sf::json_answer(200, snowflake_body(p))};
        else fake.partitions[uint32_t(p)] = sf::json_answer(200, snowflake_body(p));
    }
    SnowflakeConfig config;
    config.account = "xy12345.eu-west-1";
    config.user = "bench";
    config.auth = SnowflakeKeyPair{SecretText(platform::http::testing::test_rsa_key().pkcs8_pem), "SHA256:bench"};
    snowflake::SnowflakeBackend be(config, fake.service(clock));
    const double c0 = process_cpu_seconds();
    for (auto _ : state) {
        const int64_t rows = rows_streamed(be, "SELECT 1");
        if (rows != int64_t(kPages) * kPageRows) {
            state.SkipWithError("the stream lacks rows");
            return;
        }
    }
    state.counters["cpu_ms"] = 1000.0 * (process_cpu_seconds() - c0) / double(state.iterations());
}
BENCHMARK(BM_SnowflakeStreamOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same query's 100 batches, decoded beforehand, written into a staging
// file by the sink alone: the sink's share of the staging time.
void BM_SnowflakeSinkOnly(benchmark::State& state) {
    Setup setup;
    std::vector<platform::arrow::RecordBatch> batches;
    const auto columns = snowflake_rest::snowflake_decode_result(snowflake_body(0))->columns;
    const auto forms = snowflake::snowflake_cell_forms(columns);
    RowBatchBuilder builder(snowflake::snowflake_schema_from_columns(columns));
    std::string scratch;
    for (int p = 0; p < kPages; ++p) {
        auto result = snowflake_rest::snowflake_decode_result(snowflake_body(p));
        for (const auto& row : result->rows) snowflake::snowflake_append_row(builder, row, forms, scratch);
        batches.push_back(std::move(*builder.finish()));
    }
    uint64_t bytes = 0;
    const double c0 = process_cpu_seconds();
    for (auto _ : state) {
        auto sink = ParquetSink::create(setup.cache / "sink.parquet");
        for (const auto& b : batches)
            if (!sink.write(b)) {
                state.SkipWithError("a batch was not written");
                return;
            }
        auto done = std::move(sink).finish();
        if (!done || done->rows != uint64_t(kPages) * kPageRows) {
            state.SkipWithError("the staging file lacks rows");
            return;
        }
        bytes = done->bytes;
    }
    state.counters["cpu_ms"] = 1000.0 * (process_cpu_seconds() - c0) / double(state.iterations());
    state.counters["parquet_MiB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SnowflakeSinkOnly)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SnowflakeToStaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Runs `convert` (one 10,000-row answer to a batch) per iteration and
// reports the nanoseconds per cell.
template <class Convert>
void per_cell(benchmark::State& state, Convert convert) {
    double seconds = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        convert();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cells += int64_t(kPageRows) * kColumns;
    }
    state.counters["ns_per_cell"] = seconds * 1e9 / double(cells);
}

void BM_SnowflakeConvert(benchmark::State& state) {
    const std::string body = snowflake_body(0);
    per_cell(state, [&] {
        auto result = snowflake_rest::snowflake_decode_result(body);
        RowBatchBuilder builder(snowflake::snowflake_schema_from_columns(result->columns));
        auto forms = snowflake::snowflake_cell_forms(result->columns);
        std::string scratch;
        for (const auto& row : result->rows) snowflake::snowflake_append_row(builder, row, forms, scratch);
        auto batch = builder.finish();
        benchmark::DoNotOptimize(batch);
    });
}
BENCHMARK(BM_SnowflakeConvert)->Unit(benchmark::kMillisecond);

// The same answer as the stream turns its further partitions into batches:
// the rows appended to the columns while the answer is decoded.
void BM_SnowflakeDecodeIntoColumns(benchmark::State& state) {
    const std::string body = snowflake_body(0);
    const auto columns = snowflake_rest::snowflake_decode_result(body)->columns;
    struct Rows final : snowflake_rest::RowVisitor {
        RowBatchBuilder builder;
        std::vector<snowflake::CellForm> forms;
        std::string scratch;
        explicit Rows(const std::vector<snowflake_rest::ColumnMeta>& c)
            : builder(snowflake::snowflake_schema_from_columns(c)), forms(snowflake::snowflake_cell_forms(c)) {}
        void row(std::span<const std::optional<std::string_view>> cells) override {
            snowflake::snowflake_append_cells(builder, cells, forms, scratch);
        }
    };
    per_cell(state, [&] {
        Rows rows(columns);
        auto result = snowflake_rest::snowflake_decode_result(body, rows);
        auto batch = rows.builder.finish();
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(batch);
    });
}
BENCHMARK(BM_SnowflakeDecodeIntoColumns)->Unit(benchmark::kMillisecond);

// The same answer's rows read and handed over without being appended: the
// answer decoder's share of the two above.
void BM_SnowflakeDecodeRowsOnly(benchmark::State& state) {
    const std::string body = snowflake_body(0);
    struct Rows final : snowflake_rest::RowVisitor {
        size_t bytes = 0;
        void row(std::span<const std::optional<std::string_view>> cells) override {
            for (const auto& c : cells) bytes += c ? c->size() : 0;
        }
    };
    per_cell(state, [&] {
        Rows rows;
        auto result = snowflake_rest::snowflake_decode_result(body, rows);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(rows.bytes);
    });
}
BENCHMARK(BM_SnowflakeDecodeRowsOnly)->Unit(benchmark::kMillisecond);

// ---- BigQuery -------------------------------------------------------------------

std::vector<bq::FakeField> bigquery_fields() {
    return {{"n", "INT64"}, {"x", "FLOAT64"}, {"s", "STRING"}, {"b", "BOOL"}, {"ts", "TIMESTAMP"}};
}

std::string bigquery_body(int page) {
    std::string rows = bq::string_rows_json(page_cells(page, true));
    std::optional<std::string> next;
    if (page + 1 < kPages) next = "page-" + std::to_string(page + 1);
    if (page == 0) return bq::query_response_json(bigquery_fields(), rows, next, "job_bench");
    return bq::query_response_json({}, rows, next, std::nullopt);
}

void BM_BigQueryToStaging(benchmark::State& state) {
    Setup setup;
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    bq::FakeBigQuery fake;
    for (int p = 0; p < kPages; ++p) {
        setup.bodies.push_back(bigquery_body(p));
        setup.body_bytes += setup.bodies.back().size();
        std::string base = fake.service().base_url + "/projects/vx-test-project/";
        setup.body_urls.push_back(p == 0 ? base + "queries/first" : base + "queries/job_bench?maxResults=10000&pageToken=page-" + std::to_string(p));
    }
    fake.api = [&](const bq::ApiCall& c) {
        if (c.method == bq::Method::Query || c.job_id == "first") return bq::json_answer(200, setup.bodies[0]);
        size_t at = c.query.find("pageToken=page-");
        int p = at == std::string::npos ? 0 : std::stoi(c.query.substr(at + 15));
        return bq::json_answer(200, setup.bodies[size_t(p)]);
    };
    BigQueryConfig config{"vx-test-project", SecretText(fake.key_json())};
    ArcWarehouseRuntime reg;
    reg.install(1, std::make_shared<bigquery::BigQueryBackend>(config, fake.service(clock)));
    stage_against_download(state, setup, reg, ConnectionConfig(config), "SELECT n, x, s, b, ts FROM `d.bench`");
}
BENCHMARK(BM_BigQueryToStaging)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The same query's stream drained without a sink.
void BM_BigQueryStreamOnly(benchmark::State& state) {
    auto clock = std::make_shared<platform::runtime::ManualClock>();
    bq::FakeBigQuery fake;
    std::vector<std::string> bodies;
    for (int p = 0; p < kPages; ++p) bodies.push_back(bigquery_body(p));
    fake.api = [&](const bq::ApiCall& c) {
        if (c.method == bq::Method::Query) return bq::json_answer(200, bodies[0]);
        size_t at = c.query.find("pageToken=page-");
        int p = at == std::string::npos ? 0 : std::stoi(c.query.substr(at + 15));
        return bq::json_answer(200, bodies[size_t(p)]);
    };
    bigquery::BigQueryBackend be(BigQueryConfig{"vx-test-project", SecretText(fake.key_json())}, fake.service(clock));
    const double c0 = process_cpu_seconds();
    for (auto _ : state) {
        const int64_t rows = rows_streamed(be, "SELECT n, x, s, b, ts FROM `d.bench`");
        if (rows != int64_t(kPages) * kPageRows) {
            state.SkipWithError("the stream lacks rows");
            return;
        }
    }
    state.counters["cpu_ms"] = 1000.0 * (process_cpu_seconds() - c0) / double(state.iterations());
}
BENCHMARK(BM_BigQueryStreamOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BigQueryConvert(benchmark::State& state) {
    const std::string body = bigquery_body(0);
    per_cell(state, [&] {
        auto page = platform::bigquery::decode_query_response(body);
        RowBatchBuilder builder(bigquery::bigquery_schema_from_fields(page->fields));
        builder.first_row_logged = true;
        auto forms = bigquery::bigquery_cell_forms(page->fields);
        for (const auto& row : page->rows) bigquery::append_json_row(builder, row, forms);
        auto batch = builder.finish();
        benchmark::DoNotOptimize(batch);
    });
}
BENCHMARK(BM_BigQueryConvert)->Unit(benchmark::kMillisecond);

// The same answer as the stream turns its pages into batches: the rows
// appended to the columns while the answer is decoded.
void BM_BigQueryDecodeIntoColumns(benchmark::State& state) {
    const std::string body = bigquery_body(0);
    const auto fields = platform::bigquery::decode_query_response(body)->fields;
    struct Rows final : platform::bigquery::RowVisitor {
        RowBatchBuilder builder;
        std::vector<bigquery::CellForm> forms;
        explicit Rows(const std::vector<platform::bigquery::TableField>& f)
            : builder(bigquery::bigquery_schema_from_fields(f)), forms(bigquery::bigquery_cell_forms(f)) {}
        void row(std::span<const platform::bigquery::CellView> cells) override {
            bigquery::append_json_cells(builder, cells, forms);
        }
    };
    per_cell(state, [&] {
        Rows rows(fields);
        auto page = platform::bigquery::decode_query_response(body, rows);
        auto batch = rows.builder.finish();
        benchmark::DoNotOptimize(page);
        benchmark::DoNotOptimize(batch);
    });
}
BENCHMARK(BM_BigQueryDecodeIntoColumns)->Unit(benchmark::kMillisecond);

}  // namespace
