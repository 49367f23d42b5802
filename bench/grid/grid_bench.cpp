// The sheet's grid frame (DataTable::render) drawn into an offscreen
// 1280 × 800 window with the "Default Light" theme: a plain sheet idle and
// a page further down every frame, its ratio to the bare-element grid
// screen of bench/ui in the same run, and a 10,000,000-row Data View drawn
// at row 9,999,000 against row 100 with the bytes its row list holds. Run
// with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/ui/grid_screen.h"
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/preview/range_source.h"
#include "platform/ui/window.h"

namespace {

using datatable::DataTable;
using clock_type = std::chrono::steady_clock;

struct Fixture {
    Fixture() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ui::ensure_platform();
        configs::Config c = configs::Config::defaults();
        c.allow_builtin_override = false;
        c.apply_system_theme(false);
        configs::install_config(app, std::move(c));
        sheet = app.new_entity<DataTable>(DataTable::create);
        ui::Entity<DataTable> s = sheet;
        window.set_root([s](ui::Window&, ui::App&) { return ui::div().size_full().flex_row().child(ui::view(s)).into_any(); });
        window.draw();
    }
    void frame() {
        window.refresh();
        benchmark::DoNotOptimize(window.draw());
    }
    template <class F>
    void change(F f) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
    }
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow window{app, {1280, 800}};
    ui::Entity<DataTable> sheet;
};

// Steady state: nothing changes between frames.
void BM_SheetGridFrame(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) f.frame();
    state.counters["elements"] = static_cast<double>(f.window.frame().layout.node_count());
}
BENCHMARK(BM_SheetGridFrame)->Unit(benchmark::kMillisecond);

// A page (the body's height) further down every frame: every row is new.
void BM_SheetGridFramePageScroll(benchmark::State& state) {
    Fixture f;
    const double page = f.window.bounds("data-table-rows")->height();
    for (auto _ : state) {
        f.change([&](DataTable& t) {
            ui::RowListState& rows = t.view.grid_rows;
            if (rows.scroll_offset() + page >= rows.max_scroll_offset()) rows.scroll_to_offset(0);
            else rows.scroll_by(page);
        });
        f.frame();
    }
}
BENCHMARK(BM_SheetGridFramePageScroll)->Unit(benchmark::kMillisecond);

// The sheet's frame and bench/ui's bare grid screen, timed in alternating
// chunks of frames.
void BM_SheetGridFrameOverBareGrid(benchmark::State& state) {
    Fixture f;
    using namespace bench_grid_screen;
    ui::TestWindow bare{f.app, {48 + 80 * kCols, 24 + 20 * kRows}};
    const Theme theme;
    const std::vector<std::string> texts = make_texts(0);
    bare.set_root([&](ui::Window&, ui::App&) { return grid_screen(theme, texts, 0); });
    bare.draw();
    constexpr int kChunk = 10;
    double sheet_ns = 0, bare_ns = 0;
    long frames = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t1 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) {
            bare.refresh();
            benchmark::DoNotOptimize(bare.draw());
        }
        const auto t2 = clock_type::now();
        sheet_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bare_ns += std::chrono::duration<double, std::nano>(t2 - t1).count();
        frames += kChunk;
    }
    state.counters["sheet_ms"] = sheet_ns / static_cast<double>(frames) / 1e6;
    state.counters["bare_ms"] = bare_ns / static_cast<double>(frames) / 1e6;
    state.counters["sheet_over_bare"] = sheet_ns / bare_ns;
}
BENCHMARK(BM_SheetGridFrameOverBareGrid)->Unit(benchmark::kMillisecond);

// A 10,000,000-row Data View with row `top` at the top of the body.
struct DataViewFixture : Fixture {
    DataViewFixture() {
        change([](DataTable& t) { t.load_dataset(datatable::range_data_view(10'000'000)); });
        dispatcher->run_until_parked();  // the first window lands
        frame();
    }
    void scroll_to(uint64_t top) {
        change([&](DataTable& t) { t.view.data_view_rows.scroll_to({top, 0}); });
    }
};

void BM_DataViewFrame(benchmark::State& state) {
    DataViewFixture f;
    f.scroll_to(static_cast<uint64_t>(state.range(0)));
    f.frame();
    for (auto _ : state) f.frame();
    state.counters["list_state_bytes"] = static_cast<double>(f.sheet.read().view.data_view_rows.memory_bytes());
}
BENCHMARK(BM_DataViewFrame)->Arg(100)->Arg(9'999'000)->Unit(benchmark::kMillisecond);

// Row 9,999,000 against row 100, in alternating chunks.
void BM_DataViewFrameFarOverNear(benchmark::State& state) {
    DataViewFixture f;
    constexpr int kChunk = 10;
    double far_ns = 0, near_ns = 0;
    for (auto _ : state) {
        f.scroll_to(9'999'000);
        f.frame();
        const auto t0 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t1 = clock_type::now();
        f.scroll_to(100);
        f.frame();
        const auto t2 = clock_type::now();
        for (int i = 0; i < kChunk; ++i) f.frame();
        const auto t3 = clock_type::now();
        far_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();
        near_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    state.counters["far_over_near"] = far_ns / near_ns;
    state.counters["list_state_bytes"] = static_cast<double>(f.sheet.read().view.data_view_rows.memory_bytes());
}
BENCHMARK(BM_DataViewFrameFarOverNear)->Unit(benchmark::kMillisecond);

}  // namespace
