// The cell context menu and the cell action pills on the user's path, in an
// offscreen 1280 × 800 window: a frame with the cell menu and its
// "Conditional Format" submenu open (against the same frame closed, and its
// share of the 16.7 ms budget); a frame of a sheet with 10 solver goals and
// 1,000 SAMPLE anchors among 1,000,000 cell texts against the same sheet
// with 1,000 texts (the pill pass reads the goals and anchors, never the
// texts); and the rows the Inspect scan looks at on a 10,000,000-row Data
// View scrolled to its middle.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include "bench/grid/sheet_window.h"
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/preview/range_source.h"
#include "datatable/selection/context_menu.h"
#include "platform/ui/window.h"

namespace {

using datatable::Cell;
using datatable::DataTable;
using clock_type = std::chrono::steady_clock;

constexpr double kFrameBudgetMs = 16.7;

using Fixture = bench_grid::SheetWindow;

// Arg 1: the menu and a submenu open at (300, 200); arg 0: closed.
void BM_ContextMenuFrame(benchmark::State& state) {
    Fixture f;
    f.change([](DataTable& t) {
        for (uint64_t r = 0; r < 40; ++r)
            for (uint64_t c = 0; c < 12; ++c) (void)datatable::enter_cell_text(t, r, c, std::to_string(r * 12 + c));
    });
    if (state.range(0) == 1)
        f.change([](DataTable& t) {
            t.cell_context_menu(4, 2, 300, 200);
            datatable::context_menu_hover(t, *datatable::find_context_menu_item(t, "ctx-cf"));
        });
    f.frame();
    double total_ms = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        f.frame();
        total_ms += std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
        ++frames;
    }
    const double mean = total_ms / static_cast<double>(std::max<uint64_t>(frames, 1));
    state.counters["frame_ms"] = mean;
    state.counters["of_16.7ms"] = mean / kFrameBudgetMs;
    state.counters["submenu_shown"] = f.window.bounds("context-submenu") ? 1 : 0;
}
BENCHMARK(BM_ContextMenuFrame)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A sheet of `texts` cell texts (numbers in columns K onwards), 10 pending
// goals in column H and 1,000 SAMPLE anchors in column F (each spilling 3
// rows), one anchor and one goal hovered so that their pills are built.
void fill_pill_sheet(Fixture& f, uint64_t texts) {
    f.change([&](DataTable& t) {
        std::vector<datatable::CellWrite> writes;
        writes.reserve(texts);
        for (uint64_t i = 0; i < texts; ++i) writes.push_back({Cell{i / 10, 10 + i % 10}, std::to_string(i)});
        t.write_texts(writes, false);
        for (uint64_t r = 0; r < 10; ++r) (void)datatable::enter_cell_text(t, r, 0, std::to_string(r + 1));
        (void)datatable::enter_cell_text(t, 0, 1, "=A1^2");
        for (uint64_t g = 0; g < 10; ++g) (void)datatable::enter_cell_text(t, g, 7, "=MINIMIZE(B1, A1)");
        for (uint64_t a = 0; a < 1000; ++a) (void)datatable::enter_cell_text(t, a * 3, 5, "=SAMPLE(A1:A10, 3)");
        t.pointer.resample_hover.area = Cell{3, 5};
        t.pointer.solver_hover.area = Cell{2, 7};
    });
    f.frame();
}

// Arg: the number of cell texts; the ratio of the two is the pill pass's
// growth with the sheet's texts.
void BM_PillFrame(benchmark::State& state) {
    Fixture f;
    fill_pill_sheet(f, static_cast<uint64_t>(state.range(0)));
    double total_us = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        f.frame();
        total_us += std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
        ++frames;
    }
    state.counters["frame_us"] = total_us / static_cast<double>(std::max<uint64_t>(frames, 1));
    state.counters["anchors"] = static_cast<double>(f.sheet.read().spill.formula_cache.size());
    state.counters["goals"] = static_cast<double>(f.sheet.read().graph.solver_goal_cells.size());
    state.counters["pills_shown"] = (f.window.bounds("resample-pill-3-5") ? 1 : 0) + (f.window.bounds("solver-pill-2-7") ? 1 : 0);
}
BENCHMARK(BM_PillFrame)->ArgName("texts")->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The 1,000,000-text frame over the 1,000-text one, in one run.
void BM_PillFrameLargeOverSmall(benchmark::State& state) {
    Fixture small, large;
    fill_pill_sheet(small, 1'000);
    fill_pill_sheet(large, 1'000'000);
    double small_us = 0, large_us = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        small.frame();
        small_us += std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
        t0 = clock_type::now();
        large.frame();
        large_us += std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
    }
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["small_us"] = small_us / n;
    state.counters["large_us"] = large_us / n;
    state.counters["large_over_small"] = large_us / std::max(small_us, 1e-9);
}
BENCHMARK(BM_PillFrameLargeOverSmall)->Unit(benchmark::kMillisecond)->Iterations(50);

// A 10,000,000-row Data View with a textual column, scrolled to its middle:
// the rows the Inspect scan looked at in one frame.
void BM_InspectScanDataView(benchmark::State& state) {
    Fixture f;
    auto base = datatable::range_data_view(10'000'000);
    auto d = std::make_shared<datatable::Dataset>(*base);
    d->column_types = {"VARCHAR"};
    f.change([&](DataTable& t) { t.load_dataset(d); });
    f.frame();
    f.change([](DataTable& t) { (void)t.go_to_cell_ref("A5000000"); });
    for (int i = 0; i < 50 && f.sheet.read().data.window_fetch_in_flight; ++i) f.frame();
    f.frame();
    uint64_t rows = 0;
    double total_ms = 0;
    uint64_t frames = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        f.frame();
        total_ms += std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
        ++frames;
        rows = f.sheet.read().frame.stats->inspect_rows;
    }
    state.counters["inspect_rows"] = static_cast<double>(rows);
    state.counters["frame_ms"] = total_ms / static_cast<double>(std::max<uint64_t>(frames, 1));
}
BENCHMARK(BM_InspectScanDataView)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
