// BM_WindowEnter: Enter in the real window object, drawn offscreen at
// 1280 x 800, on a sheet of N typed texts (N = 100 and 1,000,000) that a
// second sheet reads through a formula. Each iteration types a number into
// a cell of the large sheet, then presses Enter and runs the window until
// it is idle and has painted its frame: the Enter, the window's observers,
// the registry rebuild, the reader sheet's evaluation and the frame.
// `enter_ms` is that time; `of_8ms` is it as a share of the 8 ms keystroke
// budget. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/app/offscreen_window.h"
#include "datatable/editing/commit.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using Window = bench_window::OffscreenWindow;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void BM_WindowEnter(benchmark::State& state) {
    const uint64_t texts = static_cast<uint64_t>(state.range(0));
    constexpr uint64_t kCols = 10;
    Window w("window");
    // Sheet 1 holds the texts; Sheet 2 reads its A1.
    w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    w.settle();
    w.tab_sheet(0).update(w.app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        for (uint64_t i = 0; i < texts; ++i) {
            const uint64_t r = i / kCols, c = i % kCols;
            t.set_cell_text(r, c, c % 2 ? std::to_string(i) : "text " + std::to_string(i));
        }
        scx.notify();
    });
    w.tab_sheet(1).update(w.app, [&](DataTable& t, ui::Context<DataTable>& scx) {
        (void)datatable::enter_cell_text(t, 0, 0, "='Sheet 1'!B1*2");
        scx.notify();
    });
    w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        a.rebuild_sheet_registries(true, cx);
        cx.notify();
    });
    w.settle();
    SheetHandle big = w.tab_sheet(0);
    w.win().focus(big.read().frame.focus_handle);
    w.settle();

    uint64_t n = 0;
    double enter_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The cursor on B1 (the cell the reader reads), a number typed.
        big.update(w.app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.cursor = datatable::Cell{0, 1};
            t.view.selection_anchor.reset();
            scx.notify();
        });
        w.settle();
        w.win().simulate_input(std::to_string(++n));
        w.settle();
        state.ResumeTiming();
        const auto t = Clock::now();
        if (!w.win().simulate_keystrokes("enter")) state.SkipWithError("enter unbound");
        w.settle();
        enter_ms += ms_since(t);
    }
    if (big.read().cell_input_text(0, 1) != std::to_string(n)) state.SkipWithError("the Enter did not commit");
    const std::string expected = std::to_string(2 * n);
    if (w.tab_sheet(1).read().stored_value_text(0, 0) != expected)
        state.SkipWithError(("the reader sheet shows " + w.tab_sheet(1).read().stored_value_text(0, 0)).c_str());
    const double iters = static_cast<double>(state.iterations());
    state.counters["enter_ms"] = enter_ms / iters;
    state.counters["of_8ms"] = enter_ms / iters / 8.0;
}
BENCHMARK(BM_WindowEnter)->Arg(100)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
