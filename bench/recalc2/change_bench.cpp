// One input edited under a dependency tree of 100,000 formula cells: the time
// from the edit until the last dependent's value is applied to the sheet
// (registration, marking, ordering, the job's evaluation and its merge).
#include "datatable/data_table.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

using datatable::DataTable;
using datatable::SheetHost;

// Background work runs when the benchmark says so, on its own thread.
struct Queue {
    std::deque<std::function<SheetHost::UiStep()>> work;
};

class QueueHost final : public SheetHost {
public:
    explicit QueueHost(std::shared_ptr<Queue> q) : q_(std::move(q)) {}
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { q_->work.push_back(std::move(work)); }

private:
    std::shared_ptr<Queue> q_;
};

void drain(Queue& q, DataTable& sheet) {
    while (!q.work.empty()) {
        auto work = std::move(q.work.front());
        q.work.pop_front();
        work()(sheet);
    }
}

// A1 is the input; cell i of the tree (1-based, in rows 2 onward of column
// A) reads its parent i / 2, so the tree is 17 levels deep and its lower
// levels are wide enough for the parallel pool.
void BM_EditOneInputOfATree(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    auto q = std::make_shared<Queue>();
    DataTable sheet(std::make_unique<QueueHost>(q));
    sheet.set_cell_text(0, 0, "1");
    for (uint64_t i = 1; i <= n; ++i) {
        uint64_t parent_row = i / 2;  // row of cell i / 2; the input for i = 1
        sheet.set_cell_text(i, 0, "=A" + std::to_string(parent_row + 1) + "+1");
    }
    sheet.rebuild_formulas();
    drain(*q, sheet);

    int input = 1;
    for (auto _ : state) {
        sheet.set_cell_text(0, 0, std::to_string(++input));
        sheet.recalc_after_change({datatable::Cell{0, 0}}, false);
        drain(*q, sheet);
    }
    const auto& last = sheet.content.cell_values->at(datatable::Cell{n, 0});
    if (!last.is_number()) state.SkipWithError("the last dependent has no number");
    state.counters["cells"] = static_cast<double>(n);
}
BENCHMARK(BM_EditOneInputOfATree)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

namespace {

// The same edit taken apart: marking the readers, assembling the job,
// evaluating it and merging the outcome, each as a counter in ms.
void BM_EditOneInputPhases(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    auto q = std::make_shared<Queue>();
    DataTable sheet(std::make_unique<QueueHost>(q));
    sheet.set_cell_text(0, 0, "1");
    for (uint64_t i = 1; i <= n; ++i) sheet.set_cell_text(i, 0, "=A" + std::to_string(i / 2 + 1) + "+1");
    sheet.rebuild_formulas();
    drain(*q, sheet);
    double mark = 0, build = 0, run = 0, apply = 0;
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    for (auto _ : state) {
        auto t0 = Clock::now();
        sheet.mark_range_dependents(0, 0, 0, 0);
        auto t1 = Clock::now();
        ++sheet.recalc.recalc_generation;
        datatable::Snapshot job = sheet.recalculate_all();
        sheet.recalc.pending_recalc.clear();
        auto t2 = Clock::now();
        std::vector<datatable::Cell> cells = job.batch_cells;
        auto outcome = datatable::recalc::run(job);
        outcome.values->drop_seed(cells);
        job = datatable::Snapshot{};
        auto t3 = Clock::now();
        sheet.apply_recalc_result(sheet.recalc.recalc_generation, cells, std::move(outcome));
        auto t4 = Clock::now();
        mark += ms(t0, t1);
        build += ms(t1, t2);
        run += ms(t2, t3);
        apply += ms(t3, t4);
    }
    const double k = static_cast<double>(state.iterations());
    state.counters["mark_ms"] = mark / k;
    state.counters["build_ms"] = build / k;
    state.counters["run_ms"] = run / k;
    state.counters["apply_ms"] = apply / k;
}
BENCHMARK(BM_EditOneInputPhases)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

namespace {

// Assembling the job alone, for the tree's whole batch in its levels: what
// the job takes of the sheet (programs, texts, values, groups), without the
// ordering that precedes it.
void BM_BuildRecalcJob(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    auto q = std::make_shared<Queue>();
    DataTable sheet(std::make_unique<QueueHost>(q));
    sheet.set_cell_text(0, 0, "1");
    for (uint64_t i = 1; i <= n; ++i) sheet.set_cell_text(i, 0, "=A" + std::to_string(i / 2 + 1) + "+1");
    sheet.rebuild_formulas();
    drain(*q, sheet);
    sheet.mark_range_dependents(0, 0, 0, 0);
    datatable::RecalcOrder order = datatable::dag::full_order(sheet.graph.precedents, sheet.recalc.pending_recalc);
    std::vector<datatable::Cell> batch;
    for (const auto& level : order.levels) batch.insert(batch.end(), level.begin(), level.end());
    for (auto _ : state) {
        datatable::Snapshot job = sheet.build_recalc_job(batch, order.levels, order.cyclic, false);
        benchmark::DoNotOptimize(job.formula_store.get());
    }
    state.counters["cells"] = static_cast<double>(batch.size());
}
BENCHMARK(BM_BuildRecalcJob)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The ordering that precedes the job: the tree's 100,000 marked cells into
// dependency levels (recalculate_all's share of the build phase).
void BM_OrderRecalcBatch(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    auto q = std::make_shared<Queue>();
    DataTable sheet(std::make_unique<QueueHost>(q));
    sheet.set_cell_text(0, 0, "1");
    for (uint64_t i = 1; i <= n; ++i) sheet.set_cell_text(i, 0, "=A" + std::to_string(i / 2 + 1) + "+1");
    sheet.rebuild_formulas();
    drain(*q, sheet);
    sheet.mark_range_dependents(0, 0, 0, 0);
    for (auto _ : state) {
        datatable::RecalcOrder order = datatable::dag::full_order(sheet.graph.precedents, sheet.recalc.pending_recalc);
        benchmark::DoNotOptimize(order.levels.data());
    }
    state.counters["cells"] = static_cast<double>(sheet.recalc.pending_recalc.size());
}
BENCHMARK(BM_OrderRecalcBatch)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
