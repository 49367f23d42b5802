// Macro runs on a live window root object:
//   - BM_MacroPumpPass: one pass of the pump applying a setRange of 100 x 100
//     cells (through the commit path) and 1,000 output lines, in ms and as a
//     share of the 16.7 ms frame budget;
//   - BM_MacroGetLoop: a script of 200 `vantor.get` calls run end to end on
//     the real event loop, whose 16 ms pump period bounds the requests per
//     second (a bound of 62.5 when every request waits a whole period).
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace {

using namespace vantorix;
using javascript::MacroOp;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;

// This thread's CPU time, seconds: on a loaded machine the wall clock also
// counts the time the pass waited for a core.
double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_MacroPumpPass(benchmark::State& state) {
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    constexpr uint64_t kSide = 100;
    constexpr int kLines = 1000;
    std::vector<std::string> values;
    for (uint64_t i = 0; i < kSide * kSide; ++i) values.push_back(std::to_string(i));
    double seconds = 0, cpu_seconds = 0;
    for (auto _ : state) {
        auto [tx, rx] = platform::channel<MacroOp>();
        tx.send(MacroOp{MacroOp::SetRange{"", 0, 0, kSide, kSide, values}});
        for (int i = 0; i < kLines; ++i) tx.send(MacroOp{MacroOp::Log{"line " + std::to_string(i)}});
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) {
            a.macros.ops_rx = std::move(rx);
            a.macros.running = true;
        });
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_seconds();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.pump_macro_ops(cx); });
        cpu_seconds += thread_cpu_seconds() - c0;
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        // Untimed: the recalculation the writes started, and the pass's
        // output and undo steps, which would otherwise pile up.
        dispatcher->run_until_parked();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>&) { a.macros.output.clear(); });
        window.read().active_sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
            t.history.undo_stack.clear();
        });
    }
    const double ms = seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ms_per_pass"] = ms;
    state.counters["frame_budget_share"] = ms / kFrameBudgetMs;
    state.counters["cpu_ms_per_pass"] = cpu_seconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MacroPumpPass)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MacroGetLoop(benchmark::State& state) {
    ui::ensure_platform();
    ui::App app(ui::make_qt_dispatcher(4));
    AppHandle window = new_app_state(app);
    constexpr int kGets = 200;
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>&) {
        a.macros.source = "vantor.set('', 'A1', '7');\nlet sum = 0;\nfor (let i = 0; i < " + std::to_string(kGets) +
                          "; ++i) sum += vantor.get('', 'A1');\nconsole.log(sum);";
    });
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_macro(cx); });
        const bool ended = ui::pump_events_until([&] { return !window.read().macros.running; }, std::chrono::seconds(60));
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ended || window.read().macros.output.back() != "Done.") state.SkipWithError("the run did not finish");
    }
    state.counters["requests_per_s"] = kGets * static_cast<double>(state.iterations()) / seconds;
    state.counters["bound_per_s"] = 1000.0 / 16.0;
}
BENCHMARK(BM_MacroGetLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
