// Benchmarks of a sheet's search, save state and conditional formats:
//   - the Data View search for "abc" (contains, any case) over a generated
//     8-column Parquet table (10,000,000 rows; VANTORIX_BENCH_ROWS sets
//     fewer) in a sorted view, through start_search, against the same
//     statement run bare on the same connection, against the statement of
//     an unsorted view (numbered in scan order) and against the tests alone
//     without any numbering, and the search and the bare statement taken in
//     turns in one loop;
//   - save_state of that Data View, against a bare COPY (SELECT ...) TO ...
//     (FORMAT PARQUET) of the same columns, also the two taken in turns in
//     one loop;
//   - a colour scale over A1:A1000000: the 40 × 20 cells of the first frame
//     after a typed edit evaluated (the statistics moved by the edit), and
//     of a frame after a change that makes them walk the range afresh, with
//     the column filled to 10,000 and to 1,000,000 numbers, and the window's
//     frame after the latter change, which leaves the walk to a thread
//     beside it.
#include "datatable/data_table.h"
#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/search.h"
#include "platform/duckdb/duck.h"

#include "bench/support/sheet_bench.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace datatable;
using bench_support::bench_rows;
using bench_support::InlineHost;

struct Table {
    bench_support::ScratchDir dir{"bench-search"};
    std::filesystem::path parquet = dir / "table.parquet";
    Table() { bench_support::copy_to_file(bench_support::sales_table_select(bench_rows()), parquet); }
};

Table& table() {
    static Table t;
    return t;
}

struct ViewSheet {
    InlineHost* host = new InlineHost;
    DataTable sheet{std::unique_ptr<SheetHost>(host)};
    std::shared_ptr<LazySource> source;
    ViewSheet() {
        host->sheet = &sheet;
        auto d = load_file(table().parquet, 0);
        if (!d) std::abort();
        sheet.load_dataset(std::make_shared<Dataset>(std::move(*d)));
        source = sheet.data.dataset->lazy_source;
    }
};

ViewSheet& sorted_view() {
    static ViewSheet v;
    static bool once = [] {
        v.source->set_sort(SortSpec{"score", true});
        v.sheet.restart_window();
        return true;
    }();
    (void)once;
    return v;
}

void run_bare(LazySource& source, const std::string& sql) {
    auto rows = source.with_connection([&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
    if (!rows) std::abort();
    benchmark::DoNotOptimize(rows->size());
}

void BM_SearchSortedView(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    for (auto _ : state) {
        v.sheet.start_search("abc", false, false, false);
        benchmark::DoNotOptimize(v.sheet.search.search_hits.size());
    }
    if (v.sheet.search.search_error) state.SkipWithError(v.sheet.search.search_error->c_str());
}

void BM_SearchStatementBare(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    const std::string sql = search_statement("abc", false, false, false, *v.source);
    for (auto _ : state) run_bare(*v.source, sql);
}

void BM_SearchStatementScanOrder(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    v.source->set_sort(std::nullopt);
    const std::string sql = search_statement("abc", false, false, false, *v.source);
    v.source->set_sort(SortSpec{"score", true});
    for (auto _ : state) run_bare(*v.source, sql);
}

void BM_SearchTestsWithoutNumbering(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    const std::string sql = search_statement("abc", false, false, false, *v.source);
    const size_t from = sql.find(" WHERE ");
    const size_t to = sql.rfind(" ORDER BY \"__abs_row\"");
    const std::string bare = "SELECT 1 FROM data" + sql.substr(from, to - from) + " LIMIT 1001";
    for (auto _ : state) run_bare(*v.source, bare);
}

// start_search and the same statement run bare, in turns in one loop, with
// their mean times and ratio.
void BM_SearchAgainstBareStatement(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    const std::string sql = search_statement("abc", false, false, false, *v.source);
    using Clock = std::chrono::steady_clock;
    double search_ms = 0, bare_ms = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        v.sheet.start_search("abc", false, false, false);
        benchmark::DoNotOptimize(v.sheet.search.search_hits.size());
        const auto t1 = Clock::now();
        run_bare(*v.source, sql);
        const auto t2 = Clock::now();
        search_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        bare_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    if (v.sheet.search.search_error) state.SkipWithError(v.sheet.search.search_error->c_str());
    const double n = static_cast<double>(state.iterations());
    state.counters["search_ms"] = search_ms / n;
    state.counters["bare_ms"] = bare_ms / n;
    state.counters["ratio"] = search_ms / bare_ms;
}

void BM_SaveStateDataView(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    for (auto _ : state) {
        auto s = v.sheet.save_state("Sheet1");
        if (!s || !s->parquet) {
            state.SkipWithError("save_state failed");
            return;
        }
        benchmark::DoNotOptimize(s->parquet->size());
    }
}

void BM_BareCopyToParquet(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    std::string select;
    for (const std::string& name : v.source->column_names()) {
        if (!select.empty()) select += ", ";
        select += platform::duck::quote_identifier(name);
    }
    const std::filesystem::path out = table().dir / "bare.parquet";
    const std::string sql = fmt::format("COPY (SELECT {} FROM data) TO {} (FORMAT PARQUET)", select,
                                        platform::duck::quote_literal(out.string()));
    for (auto _ : state) {
        if (!v.source->execute_batch(sql)) std::abort();
    }
    std::filesystem::remove(out);
}

// save_state and the bare COPY one after the other in every iteration, so
// that both see the same load; the counters are their mean times and the
// ratio of the two.
void BM_SaveStateAgainstBareCopy(benchmark::State& state) {
    ViewSheet& v = sorted_view();
    std::string select;
    for (const std::string& name : v.source->column_names()) {
        if (!select.empty()) select += ", ";
        select += platform::duck::quote_identifier(name);
    }
    const std::filesystem::path out = table().dir / "bare.parquet";
    const std::string sql = fmt::format("COPY (SELECT {} FROM data) TO {} (FORMAT PARQUET)", select,
                                        platform::duck::quote_literal(out.string()));
    using Clock = std::chrono::steady_clock;
    double save_ms = 0, bare_ms = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            auto s = v.sheet.save_state("Sheet1");
            if (!s || !s->parquet) {
                state.SkipWithError("save_state failed");
                return;
            }
            benchmark::DoNotOptimize(s->parquet->size());
        }
        const auto t1 = Clock::now();
        if (!v.source->execute_batch(sql)) std::abort();
        const auto t2 = Clock::now();
        save_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        bare_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    std::filesystem::remove(out);
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = save_ms / n;
    state.counters["bare_ms"] = bare_ms / n;
    state.counters["ratio"] = save_ms / bare_ms;
}

// A sheet with `filled` numbers in column A and a colour scale over
// A1:A1000000.
// Starts each piece of background work at once on a thread of its own (its
// walk then splits over the pool) and keeps the step it hands back until
// land() runs it on the calling thread, as the window's host would.
class ParkedHost : public SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override {
        running_.push_back(std::async(std::launch::async, std::move(work)));
    }
    // Waits for every running piece and lands its step.
    void land(DataTable& sheet) {
        for (auto& f : running_) f.get()(sheet);
        running_.clear();
    }

private:
    std::vector<std::future<UiStep>> running_;
};

struct ScaleSheet {
    SheetHost* host;
    DataTable sheet;
    // `parked`: the background work runs beside the frames (ParkedHost),
    // else inline.
    explicit ScaleSheet(uint64_t filled, bool parked = false)
        : host(parked ? static_cast<SheetHost*>(new ParkedHost) : new InlineHost),
          sheet{std::unique_ptr<SheetHost>(host)} {
        if (!parked) static_cast<InlineHost*>(host)->sheet = &sheet;
        for (uint64_t r = 0; r < filled; ++r) sheet.set_cell_text(r, 0, std::to_string((r * 7919) % 100003));
        ConditionalRule rule;
        rule.id = 1;
        rule.range = formula::CellRange{0, 0, 999'999, 0};
        rule.effect = ColorScaleEffect{{{ScaleBound{ScaleBound::Min}, RuleColor{1, 0, 0, 1}},
                                        {ScaleBound{ScaleBound::Max}, RuleColor{0, 1, 0, 1}}}};
        sheet.install_conditional_rules(std::make_shared<ConditionalRules>(ConditionalRules{rule}));
    }
    // The 40 × 20 cells of one frame evaluated, over the context the
    // painter of a window's frame reads (`window`) or the one every other
    // reader does.
    int frame(bool window = false) {
        const ConditionalEvalContext ctx = window ? sheet.window_conditional_context() : sheet.conditional_context();
        int styled = 0;
        for (uint64_t r = 0; r < 40; ++r) {
            for (uint64_t c = 0; c < 20; ++c) {
                styled += evaluate_conditional_rules(r, c, sheet.stored_value_text(r, c), ctx).has_value();
            }
        }
        return styled;
    }
    void land() { static_cast<ParkedHost*>(host)->land(sheet); }
};

// The frame after one typed edit of a shown sheet: its statistics move by
// the edit.
void BM_ColourScaleFirstFrame(benchmark::State& state) {
    ScaleSheet s(static_cast<uint64_t>(state.range(0)));
    benchmark::DoNotOptimize(s.frame());
    uint64_t edit = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)enter_cell_text(s.sheet, edit % 40, 0, std::to_string(100003 + edit));
        ++edit;
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.frame());
    }
}

// The frame after a change that is not a typed text (the rules installed
// again): the range is walked afresh.
void BM_ColourScaleFreshWalk(benchmark::State& state) {
    ScaleSheet s(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        s.sheet.install_conditional_rules(s.sheet.conditional.conditional_rules);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.frame());
    }
}

// The window's frame after the same change: the walk starts beside it
// and the frame paints with the last statistics. Timed is the frame on the
// calling thread; "walk_ms" is the time from the frame's start until the
// walk's result was ready to land.
void BM_ColourScaleFreshWalkWindowFrame(benchmark::State& state) {
    ScaleSheet s(static_cast<uint64_t>(state.range(0)), true);
    (void)s.frame(true);
    s.land();
    double walk_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        s.sheet.install_conditional_rules(s.sheet.conditional.conditional_rules);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.frame(true));
        state.PauseTiming();
        s.land();
        walk_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
    }
    state.counters["walk_ms"] = benchmark::Counter(walk_ms / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_SearchSortedView)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchStatementBare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchStatementScanOrder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchTestsWithoutNumbering)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SearchAgainstBareStatement)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SaveStateDataView)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareCopyToParquet)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveStateAgainstBareCopy)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ColourScaleFirstFrame)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ColourScaleFreshWalk)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ColourScaleFreshWalkWindowFrame)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
