// Data View benchmarks over a generated 8-column table (10,000,000 rows by
// default; VANTORIX_BENCH_ROWS sets fewer) written as CSV and as Parquet into
// a scratch folder at start-up and deleted at exit:
//   - time to the first installed window of a Data View over each file,
//     against a bare DuckDB "SELECT * ... LIMIT 10000" and a bare
//     "SELECT count(*)" on the same file; for the CSV also the time until
//     the background copy into data_rw has switched the view over;
//   - time to fetch the window at row 9,990,000 (scaled with the row count),
//     unsorted and sorted, and the sorted window in the middle;
//   - a filtered Data View's first window (the Parquet file filtered to one
//     region through the sheet's filter) against DuckDB's own
//     "SELECT * FROM data WHERE ... LIMIT 10000" on the same connection;
//   - peak resident memory of a process holding a Data View over the CSV
//     and over the Parquet file (measured in a child process of this
//     program, from its VmHWM), after each step: load, the far and middle
//     windows unsorted, the far window sorted, the middle window sorted.
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/autofilter.h"
#include "platform/duckdb/duck.h"

#include "bench/support/sheet_bench.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using namespace datatable;
using bench_support::bench_rows;
using bench_support::InlineHost;

// Threshold 0 opens every file as a Data View, whatever its size.
constexpr uint64_t kDataViewThreshold = 0;

// Grid row of the far window: 9,990,000 of 10,000,000, scaled.
uint64_t far_row() { return bench_rows() - bench_rows() / 1000; }

// Keeps background work until the benchmark runs it: the first window is
// timed without the row count that follows it.
class DeferredHost : public SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { queued.push_back(std::move(work)); }
    // Runs the oldest job and lands its step; false when none waits.
    bool run_one() {
        if (queued.empty()) return false;
        auto work = std::move(queued.front());
        queued.erase(queued.begin());
        work()(*sheet);
        return true;
    }
    void run_all() {
        while (run_one()) {
        }
    }
    DataTable* sheet = nullptr;
    std::vector<std::function<UiStep()>> queued;
};

struct Files {
    bench_support::ScratchDir dir{"bench-datatable"};
    std::filesystem::path csv = dir / "table.csv";
    std::filesystem::path parquet = dir / "table.parquet";

    Files() {
        const std::string select = bench_support::sales_table_select(bench_rows());
        bench_support::copy_to_file(select, csv, "FORMAT CSV, HEADER");
        bench_support::copy_to_file(select, parquet);
        std::fprintf(stderr, "bench files: %llu rows, CSV %.1f MB, Parquet %.1f MB\n",
                     static_cast<unsigned long long>(bench_rows()), std::filesystem::file_size(csv) / 1e6,
                     std::filesystem::file_size(parquet) / 1e6);
    }
};
Files& files() {
    static Files f;
    return f;
}

// Load + install: the first window lands together with the data set. The
// row count that follows in the background and the sheet's teardown (which
// stops a copy into data_rw still running) are not part of it.
void first_window(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        auto sheet = std::make_unique<DataTable>(std::make_unique<DeferredHost>());
        auto& host = static_cast<DeferredHost&>(sheet->host());
        host.sheet = sheet.get();
        auto loaded = load_file(path, kDataViewThreshold);
        if (!loaded || !loaded->lazy_source) {
            state.SkipWithError(loaded ? "not a Data View" : loaded.message().c_str());
            return;
        }
        sheet->load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
        if (sheet->data.dataset->rows.size() < 2) state.SkipWithError("no first window");
        state.PauseTiming();
        host.run_all();
        if (sheet->extent_info().rows_estimated) state.SkipWithError("the count did not land");
        sheet.reset();
        state.ResumeTiming();
    }
}

void bare_select(benchmark::State& state, const std::filesystem::path& path, const char* reader) {
    for (auto _ : state) {
        auto session = duck_exec::Session::open_in_memory();
        std::string sql = fmt::format("SELECT * FROM {}({}) LIMIT 10000", reader,
                                      platform::duck::quote_literal(path.string()));
        duckdb_result result;
        if (duckdb_query(session->connection(), sql.c_str(), &result) != DuckDBSuccess) {
            state.SkipWithError(duckdb_result_error(&result));
            duckdb_destroy_result(&result);
            return;
        }
        uint64_t rows = 0;
        while (duckdb_data_chunk chunk = duckdb_fetch_chunk(result)) {
            rows += duckdb_data_chunk_get_size(chunk);
            duckdb_destroy_data_chunk(&chunk);
        }
        duckdb_destroy_result(&result);
        benchmark::DoNotOptimize(rows);
    }
}

// DuckDB's bare count over the same file, the other half of what a first
// window must cost at least.
void bare_count(benchmark::State& state, const std::filesystem::path& path, const char* reader) {
    for (auto _ : state) {
        auto session = duck_exec::Session::open_in_memory();
        auto rows = duck_exec::query_text_rows(
            session->connection(), fmt::format("SELECT CAST(count(*) AS VARCHAR) FROM {}({})", reader,
                                               platform::duck::quote_literal(path.string())));
        if (!rows) {
            state.SkipWithError(rows.message().c_str());
            return;
        }
        benchmark::DoNotOptimize(rows->size());
    }
}

// Load until the background copy into data_rw has switched the view over.
void copy_ready(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        auto loaded = load_file(path, kDataViewThreshold);
        if (!loaded || !loaded->lazy_source) {
            state.SkipWithError("load failed");
            return;
        }
        loaded->lazy_source->wait_for_copy();
        if (!loaded->lazy_source->materialized()) state.SkipWithError("the copy failed");
    }
}

void window_at(benchmark::State& state, const std::filesystem::path& path, bool sorted, uint64_t row) {
    DataTable sheet(std::make_unique<InlineHost>());
    static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
    auto loaded = load_file(path, kDataViewThreshold);
    if (!loaded || !loaded->lazy_source) {
        state.SkipWithError("load failed");
        return;
    }
    auto original = std::make_shared<const Dataset>(std::move(loaded).value());
    if (sorted) original->lazy_source->set_sort(SortSpec{"amount", false});
    for (auto _ : state) {
        state.PauseTiming();
        sheet.load_dataset(original);  // back to the first window
        state.ResumeTiming();
        sheet.ensure_rows_loaded(row);
        if (sheet.data.dataset->first_window_row == 0) state.SkipWithError("no window fetched");
        benchmark::DoNotOptimize(sheet.data.dataset->rows.size());
    }
    state.counters["window_first_row"] = static_cast<double>(sheet.data.dataset->first_window_row);
    state.counters["window_rows"] = static_cast<double>(sheet.data.dataset->rows.size());
}

// The filter chosen on column G (region) until the sheet holds the first
// filtered window, against DuckDB's own WHERE ... LIMIT on the same
// connection. Each iteration starts unfiltered.
void filtered_first_window(benchmark::State& state, bool peer) {
    DataTable sheet(std::make_unique<DeferredHost>());
    auto& host = static_cast<DeferredHost&>(sheet.host());
    host.sheet = &sheet;
    auto loaded = load_file(files().parquet, kDataViewThreshold);
    if (!loaded || !loaded->lazy_source) {
        state.SkipWithError("load failed");
        return;
    }
    auto original = std::make_shared<const Dataset>(std::move(loaded).value());
    const std::string sql = "SELECT * FROM data WHERE region = 'north' LIMIT 10000";
    for (auto _ : state) {
        if (peer) {
            auto rows = original->lazy_source->with_connection(
                [&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
            if (!rows || rows->size() != std::min<uint64_t>(10'000, bench_rows() / 4)) {
                state.SkipWithError("peer query failed");
                return;
            }
            continue;
        }
        state.PauseTiming();
        (void)original->lazy_source->set_row_filter(std::nullopt);
        sheet.load_dataset(original);
        host.run_all();
        auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>();
        (*columns)[6].chosen = std::set<std::string>{"north"};
        sheet.filter.columns = columns;
        state.ResumeTiming();
        if (auto failed = sheet.apply_data_view_filters()) {
            state.SkipWithError(failed->c_str());
            return;
        }
        // The window's fetch was asked for first; the count follows it.
        host.run_one();
        const auto& rows = sheet.data.dataset->rows;
        if (rows.size() < 2 || rows[1].size() < 7 || rows[1][6] != "north") {
            state.SkipWithError("the filtered window did not land");
            return;
        }
        state.PauseTiming();
        host.run_all();
        if (sheet.extent_info().data_rows != bench_rows() / 4) state.SkipWithError("wrong filtered count");
        state.ResumeTiming();
    }
}

// The peak resident set of this process image in KiB (VmHWM). getrusage's
// ru_maxrss is not used: across the exec of a spawned child it carries over
// the spawning process's peak.
long peak_rss_kb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb;
}

// The steps of the child, in order; it prints the peak after each.
constexpr const char* kRssSteps[] = {"load", "far_and_middle", "sorted_far", "sorted_middle"};

// Child: a Data View over the file, scrolled to the far and middle windows
// unsorted, then sorted; prints the peak RSS in KiB after each step, on one
// line, for the parent to read.
int rss_child(const char* path) {
    bool trace = std::getenv("VANTORIX_BENCH_RSS_TRACE") != nullptr;
    std::vector<long> peaks;
    auto step_done = [&](const char* step) {
        peaks.push_back(peak_rss_kb());
        if (trace) std::fprintf(stderr, "peak rss after %s: %ld MB\n", step, peaks.back() / 1024);
    };
    DataTable sheet(std::make_unique<InlineHost>());
    static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
    auto loaded = load_file(path, kDataViewThreshold);
    if (!loaded || !loaded->lazy_source) return 2;
    auto shared = std::make_shared<const Dataset>(std::move(loaded).value());
    sheet.load_dataset(shared);
    step_done(kRssSteps[0]);
    sheet.ensure_rows_loaded(far_row());
    if (sheet.data.dataset->first_window_row == 0) return 3;
    sheet.ensure_rows_loaded(bench_rows() / 2);
    step_done(kRssSteps[1]);
    shared->lazy_source->set_sort(SortSpec{"amount", false});
    sheet.restart_window();
    sheet.ensure_rows_loaded(far_row());
    if (sheet.data.dataset->first_window_row == 0) return 3;
    step_done(kRssSteps[2]);
    sheet.ensure_rows_loaded(bench_rows() / 2);
    step_done(kRssSteps[3]);
    if (sheet.data.dataset->rows.size() <= 1) return 3;
    for (long kb : peaks) std::printf("%ld ", kb);
    std::printf("\n");
    return 0;
}

void peak_rss(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string file = path.string();
        std::vector<char*> argv{self.data(), const_cast<char*>("--rss-child"), file.data(), nullptr};
        int fds[2];
        if (::pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string out;
        char buf[64];
        ssize_t n = 0;
        while (spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("child failed");
            return;
        }
        const char* at = out.c_str();
        double peak = 0;
        for (const char* step : kRssSteps) {
            char* end = nullptr;
            double mb = std::strtod(at, &end) / 1024.0;
            if (end == at) {
                state.SkipWithError("child printed no peaks");
                return;
            }
            at = end;
            state.counters[std::string(step) + "_MB"] = mb;
            peak = std::max(peak, mb);
        }
        state.counters["peak_rss_MB"] = peak;
    }
}

void BM_FirstWindow_Csv(benchmark::State& s) { first_window(s, files().csv); }
void BM_BareSelect_Csv(benchmark::State& s) { bare_select(s, files().csv, "read_csv_auto"); }
void BM_CountStar_Csv(benchmark::State& s) { bare_count(s, files().csv, "read_csv_auto"); }
void BM_CopyReady_Csv(benchmark::State& s) { copy_ready(s, files().csv); }
void BM_FirstWindow_Parquet(benchmark::State& s) { first_window(s, files().parquet); }
void BM_CountStar_Parquet(benchmark::State& s) { bare_count(s, files().parquet, "read_parquet"); }
void BM_BareSelect_Parquet(benchmark::State& s) { bare_select(s, files().parquet, "read_parquet"); }
void BM_FarWindow_Csv_Unsorted(benchmark::State& s) { window_at(s, files().csv, false, far_row()); }
void BM_FarWindow_Csv_Sorted(benchmark::State& s) { window_at(s, files().csv, true, far_row()); }
void BM_FarWindow_Parquet_Unsorted(benchmark::State& s) { window_at(s, files().parquet, false, far_row()); }
void BM_FarWindow_Parquet_Sorted(benchmark::State& s) { window_at(s, files().parquet, true, far_row()); }
void BM_MiddleWindow_Csv_Sorted(benchmark::State& s) { window_at(s, files().csv, true, bench_rows() / 2); }
void BM_MiddleWindow_Parquet_Sorted(benchmark::State& s) { window_at(s, files().parquet, true, bench_rows() / 2); }
void BM_FilteredDataViewFirstWindow(benchmark::State& s) { filtered_first_window(s, false); }
void BM_DuckDbWhereLimit(benchmark::State& s) { filtered_first_window(s, true); }
void BM_DataViewPeakRss_Csv(benchmark::State& s) { peak_rss(s, files().csv); }
void BM_DataViewPeakRss_Parquet(benchmark::State& s) { peak_rss(s, files().parquet); }

BENCHMARK(BM_BareSelect_Csv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CountStar_Csv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FirstWindow_Csv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyReady_Csv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CountStar_Parquet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_BareSelect_Parquet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FirstWindow_Parquet)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FarWindow_Csv_Unsorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FarWindow_Csv_Sorted)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FarWindow_Parquet_Unsorted)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FarWindow_Parquet_Sorted)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MiddleWindow_Csv_Sorted)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MiddleWindow_Parquet_Sorted)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DuckDbWhereLimit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FilteredDataViewFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DataViewPeakRss_Csv)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DataViewPeakRss_Parquet)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--rss-child") == 0) return rss_child(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    files();  // generate before timing starts
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
