// 100,000 filled-down =A1*2+B1 cells (column C) recalculated in one job: the
// job the sheet builds (assembled and run) with its fill groups, and the same
// job with every cell evaluated alone, timed in alternation in the same run.
// The counters give both times and the speed-up; the values must be
// identical. A second benchmark times the evaluation alone on one thread:
// the group's one program shifted row by row against each member's own
// program looked up and run.
#include "datatable/data_table.h"
#include "datatable/recalc/fill_group.h"
#include "datatable/recalc/recalc.h"
#include "formula-vm/vm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using datatable::Cell;
using datatable::DataTable;

// Discards notifications and background steps, so work the sheet hands to its host never runs; the
// benchmarks measure only the jobs they build and run themselves.
class NullHost final : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

constexpr uint64_t kRows = 100'000;

struct FilledSheet {
    DataTable sheet{std::make_unique<NullHost>()};
    std::vector<Cell> cells;

    FilledSheet() {
        for (uint64_t r = 0; r < kRows; ++r) {
            const std::string row = std::to_string(r + 1);
            sheet.set_cell_text(r, 0, std::to_string(r % 977));
            // Row index 1000 gets A = 23 and B = 12.5, so C = 58.5. All results are multiples of
            // 0.5, which doubles hold exactly; the sum check in the evaluation benchmark depends
            // on that.
            sheet.set_cell_text(r, 1, std::to_string(r % 13) + ".5");
            const std::string formula = "=A" + row + "*2+B" + row;
            sheet.set_cell_text(r, 2, formula);
            sheet.set_formula(r, 2, formula);
            cells.push_back(Cell{r, 2});
        }
    }
    datatable::Snapshot job(bool groups) {
        datatable::Snapshot s = sheet.build_recalc_job(cells, {cells}, {}, false);
        // The sheet has already assembled the full job by now, so in the first benchmark, which
        // calls job() inside its timed spans, both variants pay for the assembly.
        if (!groups) s.fill_groups = std::make_shared<datatable::FillGroupMap>();
        return s;
    }
};

bool same_values(const datatable::recalc::RecalcResult& a, const datatable::recalc::RecalcResult& b) {
    if (a.values->size() != b.values->size()) return false;
    bool same = true;
    // With equal sizes, finding each cell of a in b proves that both hold the same cells. The
    // callback cannot stop the walk, so a mismatch is kept in the flag.
    a.values->for_each([&](const datatable::Cell& cell, const sheetcore::Value& v) {
        auto it = b.values->find(cell);
        if (it == b.values->end() || !(it->second.display(a.strings) == v.display(a.strings))) same = false;
    });
    return same;
}

void BM_FillGroupsAgainstPerCell100k(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // Static, as the library may call this function several times to settle the iteration count,
    // and the 100,000 rows should be filled only once.
    static FilledSheet filled;
    {
        datatable::recalc::RunStats grouped_stats, single_stats;
        const auto grouped = datatable::recalc::run(filled.job(true), &grouped_stats);
        const auto single = datatable::recalc::run(filled.job(false), &single_stats);
        // One group call against none shows that the two jobs really take different paths; without
        // this the speed-up could compare a path with itself.
        if (grouped_stats.group_calls != 1 || single_stats.group_calls != 0) state.SkipWithError("groups not used");
        if (!same_values(grouped, single)) state.SkipWithError("grouped values differ");
    }
    double grouped_ns = 0, single_ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto grouped = datatable::recalc::run(filled.job(true));
        const auto t1 = Clock::now();
        auto single = datatable::recalc::run(filled.job(false));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(grouped);
        benchmark::DoNotOptimize(single);
        grouped_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        single_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        // Only the grouped time feeds the reported time and the minimum running time; the per-cell
        // time appears in the counters alone.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["grouped_ms"] = grouped_ns / n / 1e6;
    state.counters["per_cell_ms"] = single_ns / n / 1e6;
    state.counters["speedup"] = single_ns / grouped_ns;
}
BENCHMARK(BM_FillGroupsAgainstPerCell100k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FillGroupEvaluationAgainstPerCell100k(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    static FilledSheet filled;
    const datatable::Snapshot job = filled.job(true);
    // The group is taken with begin(), which stands for the whole column only if there is exactly
    // one.
    if (job.fill_groups->size() != 1) state.SkipWithError("expected one group");
    const datatable::FillGroup group = job.fill_groups->begin()->second;
    const vm::Program& first = *job.program_at(Cell{group.first_row, group.column});
    // The formulas read plain cells of columns A and B, so no earlier results are needed. results
    // keeps a pointer to this map, which must therefore outlive it.
    const datatable::ValueMap none;
    const datatable::BatchResults results{&none, nullptr};
    const datatable::recalc::SnapshotReader reader(job, results);
    double sum_grouped = 0, sum_single = 0, grouped_ns = 0, single_ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            // The inner braces end this scope before t1 is read, so it covers the grouped
            // evaluation alone and its end counts in that time.
            const vm::ColumnRowsScope rows(job.row_count);
            for (const auto& m : datatable::fill_group::evaluate(group, first, reader)) sum_grouped += m.value.as_number();
        }
        const auto t1 = Clock::now();
        for (const Cell& c : filled.cells) {
            sum_single += datatable::recalc::evaluate_snapshot(job, static_cast<uint32_t>(c.row),
                                                               static_cast<uint32_t>(c.col), results)
                              ->as_number();
        }
        const auto t2 = Clock::now();
        // Called after t2, so the reset falls in neither time.
        vm::reset_strings();
        grouped_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        single_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Exact comparison works here: each result is a multiple of 0.5 and the sums stay far below
    // the size where doubles lose halves, so no rounding creeps in and the order of adding cannot
    // matter.
    if (sum_grouped != sum_single) state.SkipWithError("grouped values differ");
    const double n = static_cast<double>(state.iterations());
    state.counters["grouped_ms"] = grouped_ns / n / 1e6;
    state.counters["per_cell_ms"] = single_ns / n / 1e6;
    state.counters["speedup"] = single_ns / grouped_ns;
}
BENCHMARK(BM_FillGroupEvaluationAgainstPerCell100k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
