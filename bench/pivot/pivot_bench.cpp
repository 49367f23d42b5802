// A pivot recomputed as the editor does it (on the UI thread): the source's
// texts grouped by one GROUPING SETS query over the rows the engine kept
// loaded from the call before (BM_PivotComputeAfresh loads them for every
// call), against DuckDB running that grouping over a table it already
// holds (the difference is the loading), for 10,000 and 1,000,000 rows of
// five text columns: two row fields, one column field, SUM and COUNTD, both
// totals and one active filter. The 10,000-row case also reports its share
// of a 16.7 ms frame. BM_RefreshPivotHeld is a refresh over the rows a
// held source loaded before. BM_RefreshPivotEdited is a refresh after one
// source cell changed: the held source given the rows read again
// (PivotSource::replace_rows writes the one changed row) and grouped,
// against the one-shot engine loading those rows afresh and DuckDB's own
// statement over a table it holds (`replace_ms`: the rows compared and the
// changed one written).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "pivottable/pivot_engine.h"
#include "platform/duckdb/duck.h"

namespace {

using datatable::PivotAggregation;
using datatable::PivotConfig;

const std::vector<std::string> kHeaders = {"Region", "Product", "Year", "Amount", "Customer"};

std::vector<std::vector<std::string>> make_rows(size_t n) {
    static const char* regions[] = {"North", "South", "East", "West", "Central"};
    std::vector<std::vector<std::string>> rows;
    rows.reserve(n);
    for (size_t i = 0; i < n; ++i)
        rows.push_back({regions[i % 5], "P" + std::to_string(i % 40), std::to_string(2015 + i % 10),
                        std::to_string((i * 7919) % 1000) + "." + std::to_string(i % 100), "C" + std::to_string(i % 5000)});
    return rows;
}

PivotConfig make_config() {
    PivotConfig c;
    c.row_fields = {"Region", "Product"};
    c.col_fields = {"Year"};
    c.value_fields = {{"Amount", PivotAggregation::Sum, "SUM of Amount"},
                      {"Customer", PivotAggregation::CountDistinct, "COUNTD of Customer"}};
    c.filters = {{"Region", {"North", "South", "East", "West"}, true}};
    c.show_row_totals = true;
    c.show_col_totals = true;
    return c;
}

const std::vector<std::vector<std::string>>& rows_of(size_t n) {
    static std::vector<std::vector<std::string>> small = make_rows(10000), large = make_rows(1000000);
    return n == 10000 ? small : large;
}

// The rows as text in a table "src", as DuckDB's own grouping reads them.
template <class Connection>
void load_source_table(Connection& con, const std::vector<std::vector<std::string>>& rows) {
    (void)con.execute(
        "CREATE TABLE src (\"Region\" VARCHAR, \"Product\" VARCHAR, \"Year\" VARCHAR, \"Amount\" VARCHAR, \"Customer\" "
        "VARCHAR)");
    duckdb_appender app = nullptr;
    duckdb_appender_create(con.raw(), nullptr, "src", &app);
    for (const auto& row : rows) {
        for (const std::string& v : row) duckdb_append_varchar_length(app, v.data(), v.size());
        duckdb_appender_end_row(app);
    }
    duckdb_appender_destroy(&app);
}

// DuckDB's own statement for the pivot `make_config` describes.
const char* const kGroupingSql =
    "SELECT \"Region\", \"Product\", \"Year\", GROUPING(\"Region\") AS _g0, GROUPING(\"Product\") AS _g1, "
    "GROUPING(\"Year\") AS _g2, SUM(TRY_CAST(\"Amount\" AS DOUBLE)), COUNT(DISTINCT \"Customer\") FROM (SELECT * "
    "FROM src WHERE \"Region\" IN ('North', 'South', 'East', 'West')) _filtered GROUP BY GROUPING SETS "
    "((\"Region\", \"Product\", \"Year\"), (\"Region\", \"Product\"), (\"Year\"), ()) ORDER BY \"Region\", "
    "\"Product\", \"Year\"";

void BM_PivotCompute(benchmark::State& state) {
    const auto& rows = rows_of(static_cast<size_t>(state.range(0)));
    const PivotConfig config = make_config();
    for (auto _ : state) {
        auto r = pivottable::pivot_compute(config, kHeaders, rows);
        if (!r) state.SkipWithError(r.message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    if (state.range(0) == 10000)
        // Seconds per call over 0.0167 s: how many frames one recomputation
        // holds the UI thread for.
        state.counters["frames"] = benchmark::Counter(0.0167 * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same rows loaded afresh by every call (a connection of its own, the
// rows through the appender, the grouping and the non-numeric count): what
// the first compute over a source costs.
void BM_PivotComputeAfresh(benchmark::State& state) {
    const auto& rows = rows_of(static_cast<size_t>(state.range(0)));
    const PivotConfig config = make_config();
    for (auto _ : state) {
        std::vector<std::string> ran;
        auto r = pivottable::pivot_compute(config, kHeaders, rows, &ran);
        if (!r) state.SkipWithError(r.message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

// DuckDB's own statement over the table already loaded: the same grouping,
// filter, aggregates and totals, no loading.
void BM_DuckDbGroupingSets(benchmark::State& state) {
    const auto& rows = rows_of(static_cast<size_t>(state.range(0)));
    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    load_source_table(*con, rows);
    const std::string sql = kGroupingSql;
    for (auto _ : state) {
        auto r = con->execute(sql);
        if (!r) state.SkipWithError(r.message().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}

// The seconds `f` takes.
template <class F>
double seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The pivot editor's refresh after a field moved: the source's rows held
// loaded from the refresh before (PivotSource), grouped again. Each
// iteration also times DuckDB's own statement over a table it holds (as
// BM_DuckDbGroupingSets), so the ratio comes from one run.
void BM_RefreshPivotHeld(benchmark::State& state) {
    const auto& rows = rows_of(static_cast<size_t>(state.range(0)));
    const PivotConfig config = make_config();
    pivottable::PivotSource source(kHeaders, rows);
    if (auto first = source.compute(config); !first) state.SkipWithError(first.message().c_str());

    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    load_source_table(*con, rows);
    const std::string sql = kGroupingSql;
    double refresh = 0, duck = 0;
    size_t cells = 0;
    for (auto _ : state) {
        refresh += seconds([&] {
            auto r = source.compute(config);
            if (!r) state.SkipWithError(r.message().c_str());
            else cells = r->cell_values.size();
        });
        duck += seconds([&] {
            auto r = con->execute(sql);
            benchmark::DoNotOptimize(r);
        });
    }
    if (cells == 0) state.SkipWithError("the refresh grouped nothing");
    const double n = static_cast<double>(state.iterations());
    state.counters["refresh_ms"] = refresh * 1e3 / n;
    state.counters["duckdb_ms"] = duck * 1e3 / n;
    state.counters["ratio"] = refresh / duck;
    state.counters["rows"] = static_cast<double>(rows.size());
}

void BM_RefreshPivotEdited(benchmark::State& state) {
    const auto& rows = rows_of(static_cast<size_t>(state.range(0)));
    const PivotConfig config = make_config();
    pivottable::PivotSource source(kHeaders, rows);
    if (auto first = source.compute(config); !first) state.SkipWithError(first.message().c_str());

    auto db = platform::duck::Database::open();
    auto con = platform::duck::Connection::open(*db);
    load_source_table(*con, rows);
    const std::string sql = kGroupingSql;
    double refresh = 0, replace = 0, reload = 0, duck = 0;
    size_t written = 0, typed = 0;
    for (auto _ : state) {
        // The sheet read again after a cell of its Amount column was typed.
        state.PauseTiming();
        std::vector<std::vector<std::string>> edited = rows;
        ++typed;
        edited[(typed * 7919) % edited.size()][3] = std::to_string(typed);
        std::vector<std::vector<std::string>> given = edited;
        state.ResumeTiming();
        refresh += seconds([&] {
            replace += seconds([&] { written += source.replace_rows(std::move(given)).value_or(0); });
            auto r = source.compute(config);
            if (!r) state.SkipWithError(r.message().c_str());
        });
        reload += seconds([&] {
            std::vector<std::string> ran;
            auto r = pivottable::pivot_compute(config, kHeaders, edited, &ran);
            benchmark::DoNotOptimize(r);
        });
        duck += seconds([&] {
            auto r = con->execute(sql);
            benchmark::DoNotOptimize(r);
        });
    }
    const double n = static_cast<double>(state.iterations());
    if (written == 0) state.SkipWithError("no row was written in place");
    state.counters["refresh_ms"] = refresh * 1e3 / n;
    state.counters["replace_ms"] = replace * 1e3 / n;
    state.counters["reload_ms"] = reload * 1e3 / n;
    state.counters["duckdb_ms"] = duck * 1e3 / n;
    state.counters["ratio"] = refresh / duck;
    state.counters["rows"] = static_cast<double>(rows.size());
}

}  // namespace

BENCHMARK(BM_RefreshPivotEdited)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RefreshPivotHeld)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PivotCompute)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PivotComputeAfresh)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuckDbGroupingSets)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
