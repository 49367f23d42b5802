// A block formula committed while a large job is still queued: column B
// holds a million formulas =A{i}*2+$C$1, C1 has just been retyped, and the
// job recalculating all of B waits for the pool. The block in H1 reads the
// first three cells of B. The peer is a plain formula reading the same
// cells, committed over the same queued job; it never waits for the job.
#include "bench/support/queue_host.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using bench_support::drain;
using datatable::DataTable;

struct QueuedSheet {
    std::shared_ptr<bench_support::WorkQueue> q = std::make_shared<bench_support::WorkQueue>();
    DataTable sheet{std::make_unique<bench_support::QueueHost>(q)};
    int input = 1;

    explicit QueuedSheet(uint64_t n) {
        sheet.set_cell_text(0, 2, "1");
        for (uint64_t i = 0; i < n; ++i) {
            sheet.set_cell_text(i, 0, std::to_string(i % 97));
            sheet.set_cell_text(i, 1, "=A" + std::to_string(i + 1) + "*2+$C$1");
        }
        sheet.rebuild_formulas();
        drain(*q, sheet);
    }
    // C1 retyped: every formula of B waits in one queued job.
    void queue_the_job() { (void)datatable::enter_cell_text(sheet, 0, 2, std::to_string(++input)); }
    // The committed cell emptied again and everything landed.
    void settle(uint64_t row, uint64_t col) {
        drain(*q, sheet);
        (void)datatable::enter_cell_text(sheet, row, col, "");
        drain(*q, sheet);
    }
};

void commit_over_queued_job(benchmark::State& state, const char* formula) {
    QueuedSheet s(static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        s.queue_the_job();
        state.ResumeTiming();
        (void)datatable::enter_cell_text(s.sheet, 0, 7, formula);
        state.PauseTiming();
        s.settle(0, 7);
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(state.range(0));
}

void BM_BlockCommitOverAQueuedJob(benchmark::State& state) { commit_over_queued_job(state, "=SORT(B1:B3)"); }
BENCHMARK(BM_BlockCommitOverAQueuedJob)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_PlainCommitOverAQueuedJob(benchmark::State& state) { commit_over_queued_job(state, "=SUM(B1:B3)"); }
BENCHMARK(BM_PlainCommitOverAQueuedJob)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
