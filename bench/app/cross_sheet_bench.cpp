// Formulas that read other sheets, on the user's path:
//   - BM_CrossSheetEdit: a window of 20 sheets of 10,000 cells each, with
//     1,000 formulas on sheets 2 to 20 reading Sheet 1's A1; one edit of
//     that cell typed through the commit path and notified, until every
//     dependent value is applied: ms in all, and the UI-thread part (the
//     edit, the window's observer and the registry rebuild) against the
//     16.7 ms frame budget;
//   - BM_LookupSheetCell: `lookup_sheet_cell_text` of a cell on the last of
//     20 sheets against a direct CellValueMap look-up and display, in one
//     run (ratio).
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>

#include "datatable/editing/commit.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"
#include "src/app/sheet_registries.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;
constexpr size_t kSheets = 20;
constexpr uint64_t kRows = 1000, kCols = 10;  // 10,000 cells a sheet
constexpr size_t kFormulas = 1000;

void BM_CrossSheetEdit(benchmark::State& state) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    AppHandle window = new_app_state(app);
    window.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        while (a.workspace.tab_count() < kSheets) a.add_sheet_tab(cx);
    });
    dispatcher->run_until_parked();
    std::vector<SheetHandle> sheets;
    for (const Tab& tab : window.read().workspace.panes[0].tabs) sheets.push_back(*tab.sheet());
    // The cells, then the formulas spread over the other sheets below them.
    size_t placed = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
        sheets[i].update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < kRows; ++r)
                for (uint64_t c = 0; c < kCols; ++c) t.set_cell_text(r, c, std::to_string(r * kCols + c));
            if (i == 0) return;
            const size_t mine = kFormulas / (kSheets - 1) + (i <= kFormulas % (kSheets - 1) ? 1 : 0);
            for (size_t k = 0; k < mine; ++k, ++placed)
                t.set_cell_text(kRows + k, 0, "='Sheet 1'!A1*" + std::to_string(k + 1));
        });
    }
    window.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.rebuild_sheet_registries(false, cx); });
    dispatcher->run_until_parked();

    double ui_seconds = 0, total_seconds = 0;
    int64_t n = 0;
    bool applied = true;
    for (auto _ : state) {
        ++n;
        const std::string typed = std::to_string(n);
        const auto t0 = Clock::now();
        sheets[0].update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            (void)datatable::enter_cell_text(t, 0, 0, typed);
            cx.notify();
        });
        const auto t1 = Clock::now();
        dispatcher->run_until_parked();
        const auto t2 = Clock::now();
        ui_seconds += std::chrono::duration<double>(t1 - t0).count();
        total_seconds += std::chrono::duration<double>(t2 - t0).count();
        applied = applied && sheets[kSheets - 1].read().stored_value_text(kRows, 0) == typed;
    }
    if (!applied) state.SkipWithError("a dependent value was not applied");
    const double iters = static_cast<double>(state.iterations());
    state.counters["formulas"] = static_cast<double>(placed);
    state.counters["ms_total"] = total_seconds * 1e3 / iters;
    state.counters["ms_ui_thread"] = ui_seconds * 1e3 / iters;
    state.counters["frame_budget_share"] = ui_seconds * 1e3 / iters / kFrameBudgetMs;
}
BENCHMARK(BM_CrossSheetEdit)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LookupSheetCell(benchmark::State& state) {
    std::vector<SheetSnapshot> entries;
    for (size_t i = 0; i < kSheets; ++i) {
        auto texts = std::make_shared<datatable::CellTextMap>();
        auto values = std::make_shared<datatable::CellValueMap>();
        for (uint64_t r = 0; r < kRows; ++r)
            for (uint64_t c = 0; c < kCols; ++c) {
                (*texts)[datatable::Cell{r, c}] = std::to_string(r);
                (*values)[datatable::Cell{r, c}] = sheetcore::Value::number(static_cast<double>(r));
            }
        entries.push_back(SheetSnapshot{"Sheet " + std::to_string(i + 1), texts, values,
                                        std::make_shared<sheetcore::StringTable>(), nullptr, {}, kRows});
    }
    const std::string name = "sheet 20";
    const datatable::CellValueMap& direct = *entries.back().values;
    const sheetcore::StringTable& strings = *entries.back().strings;
    constexpr int kReads = 10'000;
    double lookup_s = 0, direct_s = 0;
    size_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kReads; ++k)
            sink += lookup_sheet_cell_text(entries, name, static_cast<uint64_t>(k) % kRows, k % kCols).size();
        const auto t1 = Clock::now();
        for (int k = 0; k < kReads; ++k) {
            const auto it = direct.find(datatable::Cell{static_cast<uint64_t>(k) % kRows, static_cast<uint64_t>(k % kCols)});
            sink += it == direct.end() ? 0 : it->second.display(strings).size();
        }
        const auto t2 = Clock::now();
        lookup_s += std::chrono::duration<double>(t1 - t0).count();
        direct_s += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sink);
    const double reads = static_cast<double>(state.iterations()) * kReads;
    state.counters["ns_lookup"] = lookup_s * 1e9 / reads;
    state.counters["ns_direct"] = direct_s * 1e9 / reads;
    state.counters["ratio"] = lookup_s / direct_s;
}
BENCHMARK(BM_LookupSheetCell)->Unit(benchmark::kMillisecond);

}  // namespace
