// Quick-info benchmarks:
//   - the profile of 12 columns of a 10,000,000-row Data View (a Parquet
//     file of the Data View benchmarks' table with four more columns;
//     VANTORIX_BENCH_ROWS sets fewer rows) through SQL on the sheet's
//     connection, against DuckDB's own SUMMARIZE of the same columns on the
//     same connection in the same run (ratio);
//   - the in-memory quick info of a 100,000-row by 12-column Spreadsheet
//     sheet.
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/profile/quick_info.h"
#include "platform/duckdb/duck.h"

#include "bench/support/sheet_bench.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace datatable;
using bench_support::bench_rows;
using bench_support::InlineHost;

// The sales table with two more numbers, a text and a ratio: seven numeric
// columns, three texts, a date and a flag.
constexpr std::string_view kMoreColumns =
    "((i * 37) % 10007) * 0.25 AS price, (i * 11) % 250 AS units, "
    "'item_' || (i % 1000) AS label, ((i * 17) % 1009) / 1009.0 AS ratio";

// Members initialise in declaration order, so dir must stay above file, which is built from it.
// The constructor body runs after both and writes the table to that path.
struct ParquetTable {
    bench_support::ScratchDir dir{"bench-quick-info"};
    std::filesystem::path file = dir / "table.parquet";
    ParquetTable() {
        bench_support::copy_to_file(fmt::format("SELECT {}, {} FROM range({}) t(i)", bench_support::kSalesColumns,
                                                kMoreColumns, bench_rows()),
                                    file);
    }
};

// The function-local static writes the file on the first call and hands the same one out
// afterwards. That first call comes before the timing loop, so generation is not measured.
ParquetTable& table() {
    static ParquetTable t;
    return t;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ProfileColumnsInDuckdb(benchmark::State& state) {
    DataTable sheet(std::make_unique<InlineHost>());
    // The host is built before the sheet that owns it, so its pointer back can only be set here.
    // The cast holds because the line above created an InlineHost.
    static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
    auto loaded = load_file(table().file, 0);
    // Without a lazy source there is no DuckDB connection to run either side on, so a file loaded
    // any other way ends the benchmark here.
    if (!loaded || !loaded->lazy_source) {
        state.SkipWithError(loaded ? "not a Data View" : loaded.message().c_str());
        return;
    }
    sheet.load_dataset(std::make_shared<const Dataset>(std::move(loaded).value()));
    std::vector<uint64_t> columns(12);
    for (uint64_t c = 0; c < 12; ++c) columns[c] = c;
    LazySource& source = *sheet.data.dataset->lazy_source;
    std::string summarize = "SUMMARIZE SELECT ";
    for (uint64_t c = 0; c < 12; ++c) {
        // The first column gets no comma: columns a and b give SUMMARIZE SELECT "a", "b". Quoting
        // keeps names that are keywords or hold spaces valid.
        summarize += (c ? ", " : "") + platform::duck::quote_identifier(source.column_names()[c]);
    }
    summarize += " FROM data";

    double ours = 0.0, peer = 0.0;
    size_t sections = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        QuickInfo info = profile_columns_in_duckdb(sheet, columns);
        ours += seconds_since(start);
        sections = info.sections.size();
        benchmark::DoNotOptimize(info.columns.data());
        // Setting the variable to any value, even an empty one, prints the report. The print falls
        // after our time is taken and before start is reset, so neither counter includes it.
        if (std::getenv("VANTORIX_BENCH_REPORT")) std::fputs(quick_info_report(info).c_str(), stderr);

        start = std::chrono::steady_clock::now();
        auto summary = source.with_connection(
            [&](duckdb_connection con) { return duck_exec::query_text_rows(con, summarize); });
        peer += seconds_since(start);
        if (!summary) {
            state.SkipWithError(summary.message().c_str());
            return;
        }
    }
    // The library's own time per iteration spans both statements, so the two sides can only be
    // told apart by these counters.
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(bench_rows());
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["summarize_ms"] = peer / n * 1e3;
    // Both are sums over the same iterations, so no division by n is needed: 0.3 s against 0.6 s
    // gives 0.5, and below 1 the profile is the faster one.
    state.counters["ratio"] = ours / peer;
    state.counters["sections"] = static_cast<double>(sections);
}

void BM_QuickInfoInMemory(benchmark::State& state) {
    DataTable sheet(std::make_unique<InlineHost>());
    static_cast<InlineHost&>(sheet.host()).sheet = &sheet;
    const char* headers[] = {"id", "qty", "amount", "customer", "day", "flag",
                             "region", "score", "price", "units", "label", "ratio"};
    for (uint64_t c = 0; c < 12; ++c) sheet.set_cell_text(0, c, headers[c]);
    const char* regions[] = {"north", "south", "east", "west"};
    for (uint64_t i = 0; i < 100'000; ++i) {
        // Row 0 holds the headers, so i = 0 lands in row 1 and i = 99,999 in row 100,000.
        const uint64_t r = i + 1;
        sheet.set_cell_text(r, 0, std::to_string(i));
        // 7919 shares no factor with 100000, so each value from 0 to 99,999 occurs exactly once,
        // in scattered order.
        sheet.set_cell_text(r, 1, std::to_string((i * 7919) % 100000));
        sheet.set_cell_text(r, 2, fmt::format("{:.2f}", ((i * 104729) % 1000003) / 100.0));
        // There are 50,000 different customers, each occurring twice: rows i and i + 50,000 get
        // the same one.
        sheet.set_cell_text(r, 3, "cust_" + std::to_string((i * 31) % 50000));
        // The day stops at 28, so the date exists in every month: i = 30 gives 2020-07-03.
        sheet.set_cell_text(r, 4, fmt::format("2020-{:02}-{:02}", i % 12 + 1, i % 28 + 1));
        sheet.set_cell_text(r, 5, i % 3 == 0 ? "true" : "false");
        sheet.set_cell_text(r, 6, regions[i % 4]);
        sheet.set_cell_text(r, 7, fmt::format("{}", ((i * 13) % 997) / 7.0));
        // The last four columns use the same formulas as kMoreColumns; change both together to
        // keep the two benchmarks' data alike.
        sheet.set_cell_text(r, 8, fmt::format("{}", ((i * 37) % 10007) * 0.25));
        sheet.set_cell_text(r, 9, std::to_string((i * 11) % 250));
        sheet.set_cell_text(r, 10, "item_" + std::to_string(i % 1000));
        sheet.set_cell_text(r, 11, fmt::format("{}", ((i * 17) % 1009) / 1009.0));
    }
    std::vector<uint64_t> columns(12);
    for (uint64_t c = 0; c < 12; ++c) columns[c] = c;
    size_t sections = 0;
    for (auto _ : state) {
        QuickInfo info = profile_columns_in_memory(sheet, columns);
        sections = info.sections.size();
        benchmark::DoNotOptimize(info.columns.data());
    }
    state.counters["sections"] = static_cast<double>(sections);
}

// Real time is used because DuckDB works on threads of its own, which the calling thread's CPU
// time would miss.
BENCHMARK(BM_ProfileColumnsInDuckdb)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_QuickInfoInMemory)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
