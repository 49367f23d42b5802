// BM_TrimSelection: zorbel::DataTrimWhitespace dispatched through the root
// element of a window onto a 1,000 × 100 selection whose every cell holds a
// text with white space at both ends, in ms per dispatch against the 500 ms
// interactivity budget. Between rounds (untimed) one undo puts the untrimmed
// texts back. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "configs/config.h"
#include "configs/config_global.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/app/app_state.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 500;
constexpr uint64_t kRows = 1000;
constexpr uint64_t kCols = 100;

void BM_TrimSelection(benchmark::State& state) {
    // The 0 keeps a platform already set in the environment; the call stands before
    // ensure_platform so that the variable is in place by then.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    ensure_actions_registered(app);
    configs::install_config(app, configs::Config::defaults());
    AppHandle window = new_app_state(app);
    ui::TestWindow win(app, {1280, 800});
    WeakApp weak = window.downgrade();
    // The root is an empty element that carries only the action listeners, and the loop never
    // calls draw, so the figure is the trim and its queued work. The weak handle keeps this
    // callback from holding the app state alive.
    win.set_root([weak](ui::Window&, ui::App&) {
        ui::Div root = ui::div();
        root.id(kAppRootId).size_full();
        attach_root_action_listeners(root, weak);
        return root.into_any();
    });
    win.draw();
    const SheetHandle sheet = *window.read().workspace.active_tab()->sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c)
                t.set_cell_text(r, c, "  item " + std::to_string(r * kCols + c) + "\t ");
        t.view.selection_anchor = datatable::Cell{0, 0};
        t.view.cursor = datatable::Cell{kRows - 1, kCols - 1};
    });
    dispatcher->run_until_parked();

    double total_ms = 0;
    long rounds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        win.dispatch_action(ui::Action(zorbel::DataTrimWhitespace));
        dispatcher->run_until_parked();
        total_ms += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ++rounds;
        state.PauseTiming();
        // One dispatch must leave one undo step of 1,000 × 100 = 100,000 cells; a trim that
        // skipped cells or split them over several steps ends the run here.
        if (sheet.read().history.undo_stack.empty() ||
            sheet.read().history.undo_stack.back().cells.size() != kRows * kCols) {
            state.SkipWithError("the trim did not record one step of every cell");
            break;
        }
        // Without the undo the next round would find nothing to trim. Its follow-up work is
        // drained while the timing is paused.
        sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.undo(); });
        dispatcher->run_until_parked();
        state.ResumeTiming();
    }
    if (rounds == 0) return;
    const double ms = total_ms / static_cast<double>(rounds);
    state.counters["trim_ms"] = ms;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["of_budget"] = ms / kBudgetMs;
}
BENCHMARK(BM_TrimSelection)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
