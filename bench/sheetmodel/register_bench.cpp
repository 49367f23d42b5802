// Registering every formula of a sheet afresh, the half of opening a sheet
// that builds its formula store and dependency graph, with the ordering of
// them all into levels that follows it: `=A{r}*2+B{r}` filled down column
// C over 100,000 and 1,000,000 rows, and the same formula on every other
// row. Evaluation is not part of it (the job is built, not run).
#include "datatable/data_table.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using datatable::DataTable;

class NullHost final : public datatable::SheetHost {
public:
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
};

struct FormulaSheet {
    DataTable sheet{std::make_unique<NullHost>()};
    std::string first;

    FormulaSheet(uint64_t rows, uint64_t every) {
        for (uint64_t r = 0; r < rows; ++r) {
            const std::string row = std::to_string(r + 1);
            sheet.set_cell_text(r, 0, std::to_string(r % 977));
            sheet.set_cell_text(r, 1, std::to_string(r % 13) + ".5");
            if (r % every == 0) sheet.set_cell_text(r, 2, "=A" + row + "*2+B" + row);
        }
        first = "=A1*2+B1";
    }
};

void run(benchmark::State& state, uint64_t rows, uint64_t every) {
    FormulaSheet s(rows, every);
    for (auto _ : state) {
        state.PauseTiming();
        // A registration of one cell changes the graph, so the refresh
        // below registers every formula again instead of keeping it.
        s.sheet.set_formula(0, 2, s.first);
        state.ResumeTiming();
        s.sheet.rebuild_formulas();
    }
    state.counters["formulas"] = static_cast<double>(rows / every);
}

void BM_RegisterEveryFormula100k(benchmark::State& state) { run(state, 100'000, 1); }
void BM_RegisterEveryFormula1M(benchmark::State& state) { run(state, 1'000'000, 1); }
void BM_RegisterEveryOtherRow1M(benchmark::State& state) { run(state, 1'000'000, 2); }

}  // namespace

BENCHMARK(BM_RegisterEveryFormula100k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RegisterEveryFormula1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RegisterEveryOtherRow1M)->Unit(benchmark::kMillisecond)->Iterations(5);
