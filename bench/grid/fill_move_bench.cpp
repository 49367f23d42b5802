// The fill handle and the drag handle on the user's path, against writing
// the same texts with set_cell_text in a loop: a 3-row pattern filled down
// to row 100,000 and undone; a 10 × 1,000 block read by 10,000 formulas
// elsewhere moved 20 columns right. Drag motion with its frame at
// 1920 × 1080: a column-resize step with 3 frozen rows and 2 frozen
// columns, a row-resize step at row 50,000 with 1,000 custom heights,
// against the 8 ms budget. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "configs/config_global.h"
#include "bench/grid/sheet_window.h"
#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/sheet_fixture.h"
#include "platform/ui/window.h"

namespace {

using datatable::Cell;
using datatable::DataTable;

constexpr uint64_t kFillRows = 100'000;

DataTable pattern_sheet() {
    DataTable t = datatable::testing::make_sheet();
    (void)datatable::enter_cell_text(t, 0, 0, "1");
    (void)datatable::enter_cell_text(t, 1, 0, "=B2*2");
    (void)datatable::enter_cell_text(t, 2, 0, "text");
    return t;
}

// Arg 0: the fill handle released on row 100,000, then undone. Arg 1: the
// same 99,997 texts written with set_cell_text one by one. Arg 2: the same
// loop followed by the recalculation the fill runs (registering the
// 33,333 new formulas), without the undo.
void BM_FillPatternDown(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        DataTable t = pattern_sheet();
        state.ResumeTiming();
        if (state.range(0) == 0) {
            t.view.selection_anchor = Cell{0, 0};
            t.view.cursor = Cell{2, 0};
            t.on_fill_handle_down(1);
            t.drag_over_cell(kFillRows - 1, 0);
            t.handle_mouse_up();
            t.undo();
        } else {
            const std::string texts[3] = {"1", "", "text"};
            std::vector<Cell> written;
            for (uint64_t r = 3; r < kFillRows; ++r) {
                t.set_cell_text(r, 0, r % 3 == 1 ? "=B" + std::to_string(r + 1) + "*2" : texts[r % 3]);
                if (state.range(0) == 2) written.push_back(Cell{r, 0});
            }
            if (state.range(0) == 2) t.recalc_after_change(written, false);
        }
        benchmark::DoNotOptimize(t.content.cell_texts->size());
    }
}
BENCHMARK(BM_FillPatternDown)->ArgName("set_cell_text")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A 10 × 1,000 block in A1:J1000 and 10,000 formulas in L reading its cells.
DataTable block_sheet() {
    DataTable t = datatable::testing::make_sheet();
    for (uint64_t r = 0; r < 1000; ++r)
        for (uint64_t c = 0; c < 10; ++c) t.set_cell_text(r, c, std::to_string(r * 10 + c));
    for (uint64_t r = 0; r < 10'000; ++r)
        t.set_cell_text(r, 11, "=A" + std::to_string(r % 1000 + 1) + "+" + datatable::column_label(r % 10) + "1");
    t.recalc_after_change({Cell{0, 11}}, false);
    return t;
}

// Arg 0: the block dragged to U1 and released. Arg 1: the same target
// texts and rewritten formulas written with set_cell_text one by one. Arg
// 2: the same loop followed by the recalculation the move runs.
void BM_MoveBlock(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        DataTable t = block_sheet();
        state.ResumeTiming();
        if (state.range(0) == 0) {
            t.view.selection_anchor = Cell{0, 0};
            t.view.cursor = Cell{999, 9};
            t.on_drag_handle_down();
            t.drag_over_cell(0, 20);
            t.handle_mouse_up();
        } else {
            std::vector<Cell> written;
            const bool recalc = state.range(0) == 2;
            for (uint64_t r = 0; r < 1000; ++r)
                for (uint64_t c = 0; c < 10; ++c) {
                    t.set_cell_text(r, c + 20, std::to_string(r * 10 + c));
                    t.set_cell_text(r, c, "");
                    if (recalc) written.insert(written.end(), {Cell{r, c + 20}, Cell{r, c}});
                }
            for (uint64_t r = 0; r < 10'000; ++r) {
                t.set_cell_text(r, 11, "=U" + std::to_string(r % 1000 + 1) + "+" +
                                           datatable::column_label(r % 10 + 20) + "1");
                if (recalc) written.push_back(Cell{r, 11});
            }
            if (recalc) t.recalc_after_change(written, false);
        }
        benchmark::DoNotOptimize(t.content.cell_texts->size());
    }
}
BENCHMARK(BM_MoveBlock)->ArgName("set_cell_text")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The resize steps draw a 1920 × 1080 window with nothing focused.
struct WindowFixture : bench_grid::SheetWindow {
    WindowFixture() : SheetWindow({1920, 1080}, false) {}
};

void report_budget(benchmark::State& state, double total_ms) {
    const double per = total_ms / static_cast<double>(state.iterations());
    state.counters["ms_per_motion"] = per;
    state.counters["of_8ms_budget"] = per / 8.0;
}

// One column-width step with its frame, 3 frozen rows and 2 frozen columns
// (motion:1), and the same frame drawn again without the step (motion:0):
// what the step adds to the frame it causes.
void BM_ColumnResizeMotion(benchmark::State& state) {
    WindowFixture f;
    f.change([](DataTable& t) {
        for (uint64_t r = 0; r < 60; ++r)
            for (uint64_t c = 0; c < 20; ++c) t.set_cell_text(r, c, std::to_string(r * c));
        t.set_freeze(3, 2);
        t.pointer.col_resize_drag = datatable::ColResizeDrag{4, 500};
    });
    f.frame();
    double total = 0;
    float x = 500;
    bool wider = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Back and forth by a pixel: every step changes the width.
        x += wider ? 1.0f : -1.0f;
        wider = !wider;
        if (state.range(0) == 1) f.change([&](DataTable& t) { t.handle_drag_move(x, 300); });
        f.frame();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report_budget(state, total);
}
BENCHMARK(BM_ColumnResizeMotion)->ArgName("motion")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One row-height step at row 50,000 with 1,000 custom heights, with its
// frame.
void BM_RowResizeMotion(benchmark::State& state) {
    WindowFixture f;
    f.change([](DataTable& t) {
        for (uint64_t r = 0; r < 1000; ++r) t.view.row_heights[r * 97] = 26;
        t.rebuild_row_offsets();
        t.view.cursor = Cell{50'000, 0};
        t.scroll_cursor_into_view(1920);
        t.pointer.row_resize_drag = datatable::RowResizeDrag{50'000, 400};
    });
    f.frame();
    double total = 0;
    float y = 400;
    bool taller = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += taller ? 1.0f : -1.0f;
        taller = !taller;
        f.change([&](DataTable& t) { t.handle_drag_move(300, y); });
        f.frame();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report_budget(state, total);
}
BENCHMARK(BM_RowResizeMotion)->Unit(benchmark::kMillisecond);

}  // namespace
