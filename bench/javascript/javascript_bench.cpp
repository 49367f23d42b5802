// JavaScript on the user's paths: a column of formulas calling a script
// function through the formula worker, against the same column computed by
// the formula engine alone, and the build of a macro run's context.
#include "datatable/editing/commit.h"
#include "datatable/data_table.h"
#include "javascript/engine/context.h"
#include "javascript/macro_op.h"
#include "javascript/worker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace {

using datatable::DataTable;
using datatable::SheetHost;
using Clock = std::chrono::steady_clock;

// The engine needs the Qt application object; benchmarks run on the main
// thread, which keeps it until the program ends.
void ensure_engine() { static javascript::EngineHostApp app; }

class QueueHost final : public SheetHost {
public:
    explicit QueueHost(std::deque<std::function<UiStep()>>& queue) : queue_(queue) {}
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override { queue_.push_back(std::move(work)); }

private:
    std::deque<std::function<UiStep()>>& queue_;
};

struct Sheet {
    std::deque<std::function<SheetHost::UiStep()>> queue;
    DataTable table{std::make_unique<QueueHost>(queue)};

    void drain() {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.pop_front();
            if (auto step = work()) step(table);
        }
    }
    // Column A holds 1..rows. The formula is typed into B1 and filled down
    // as a fill does: the shifted texts stored, then one recalculation of
    // the filled cells.
    void fill(uint64_t rows, const std::string& before, const std::string& after) {
        for (uint64_t r = 0; r < rows; ++r) table.set_cell_text(r, 0, std::to_string(r + 1));
        table.recalc_after_change(datatable::column_cells(0, 0, rows), false);
        drain();
        (void)datatable::enter_cell_text(table, 0, 1, before + "1" + after);
        drain();
        for (uint64_t r = 1; r < rows; ++r) table.set_cell_text(r, 1, before + std::to_string(r + 1) + after);
        table.recalc_after_change(datatable::column_cells(1, 1, rows), false);
        drain();
    }
    // Column A changed as a whole: every formula reading it is recalculated
    // and its value lands on the sheet.
    double recalc_seconds(uint64_t rows) {
        const auto t0 = Clock::now();
        table.recalc_after_change(datatable::column_cells(0, 0, rows), false);
        drain();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

// =DOUBLE(A1) down 10,000 rows, recalculated; the counters give the time
// per cell of both columns and their ratio, measured alternately in the
// same run.
void BM_JsFormulaColumn(benchmark::State& state) {
    ensure_engine();
    const auto rows = static_cast<uint64_t>(state.range(0));
    auto worker = javascript::worker::FormulaWorker::create();
    if (!worker->load_source("function DOUBLE(x) { return x * 2 }").ok()) {
        state.SkipWithError("the script did not load");
        return;
    }
    Sheet js;
    js.table.recalc.js_formula_host = std::make_shared<javascript::worker::JsFormulaHost>(worker);
    js.fill(rows, "=DOUBLE(A", ")");
    Sheet native;
    native.fill(rows, "=A", "*2");
    const std::string last = std::to_string(2 * rows);
    if (js.table.stored_value_text(rows - 1, 1) != last || native.table.stored_value_text(rows - 1, 1) != last) {
        state.SkipWithError("a column does not hold the doubled values");
        return;
    }

    double js_seconds = 0, native_seconds = 0;
    for (auto _ : state) {
        const double t = js.recalc_seconds(rows);
        state.SetIterationTime(t);
        js_seconds += t;
        native_seconds += native.recalc_seconds(rows);
    }
    const double cells = static_cast<double>(rows) * static_cast<double>(state.iterations());
    state.counters["us_per_cell"] = js_seconds * 1e6 / cells;
    state.counters["native_us_per_cell"] = native_seconds * 1e6 / cells;
    state.counters["ratio_to_native"] = js_seconds / native_seconds;
    worker->shutdown();
}
BENCHMARK(BM_JsFormulaColumn)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A new macro context with `vantor` and `console`, as every run builds one.
void BM_MacroContextBuild(benchmark::State& state) {
    ensure_engine();
    auto [tx, rx] = platform::channel<javascript::MacroOp>();
    for (auto _ : state) {
        auto context = javascript::register_vantor_api(tx);
        if (!context.ok()) {
            state.SkipWithError("the context did not build");
            return;
        }
        benchmark::DoNotOptimize(context);
    }
}
BENCHMARK(BM_MacroContextBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
