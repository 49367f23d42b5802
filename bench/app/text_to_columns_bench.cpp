// BM_TextToColumns: the Text to Columns dialog's Split over 100,000 rows of
// a,b,"c,d" (quotes respected: three tokens a row) through
// apply_text_to_columns, against paste_text of the same 300,000 tokens as
// tab-separated text at the same place, in the same run: the ratio of the
// two (target at most 1.5) and the split's ms against the 500 ms
// interactivity budget. Both include the recalculation of what they wrote;
// between rounds (untimed) one undo puts the column back. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "configs/config.h"
#include "configs/config_global.h"
#include "src/app/app_state.h"
#include "src/core/actions.h"
#include "src/dialogs/sheet_dialog_actions.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kBudgetMs = 500;
constexpr uint64_t kRows = 100'000;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void BM_TextToColumns(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    ensure_actions_registered(app);
    configs::install_config(app, configs::Config::defaults());
    AppHandle window = new_app_state(app);
    const SheetHandle sheet = *window.read().workspace.active_tab()->sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r < kRows; ++r) t.set_cell_text(r, 0, "a,b,\"c,d\"");
        t.view.selection_anchor = datatable::Cell{0, 0};
        t.view.cursor = datatable::Cell{0, 0};
    });
    std::string tsv;
    for (uint64_t r = 0; r < kRows; ++r) tsv += "a\tb\tc,d\n";
    dispatcher->run_until_parked();

    auto undo = [&] {
        sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.undo(); });
        dispatcher->run_until_parked();
    };
    double split_ms = 0, paste_ms = 0;
    long rounds = 0;
    for (auto _ : state) {
        window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.open_text_to_columns(cx);
            a.dialogs.text_to_columns->first_row = 0;
            a.dialogs.text_to_columns->last_row = kRows - 1;
        });
        auto t0 = Clock::now();
        window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { apply_text_to_columns(a, cx); });
        dispatcher->run_until_parked();
        split_ms += ms_since(t0);

        state.PauseTiming();
        if (sheet.read().history.undo_stack.empty() ||
            sheet.read().history.undo_stack.back().cells.size() != 3 * kRows) {
            state.SkipWithError("the split did not record one step of 300,000 cells");
            break;
        }
        undo();
        state.ResumeTiming();

        t0 = Clock::now();
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            const std::vector<datatable::Cell> written = t.paste_text(tsv);
            t.recalc_after_change(written, false);
            scx.notify();
        });
        dispatcher->run_until_parked();
        paste_ms += ms_since(t0);

        state.PauseTiming();
        undo();
        state.ResumeTiming();
        ++rounds;
    }
    if (rounds == 0) return;
    const double split = split_ms / static_cast<double>(rounds);
    const double paste = paste_ms / static_cast<double>(rounds);
    state.counters["split_ms"] = split;
    state.counters["paste_ms"] = paste;
    state.counters["ratio_to_paste"] = split / paste;
    state.counters["budget_ms"] = kBudgetMs;
    state.counters["of_budget"] = split / kBudgetMs;
}
BENCHMARK(BM_TextToColumns)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
