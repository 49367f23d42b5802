// One frame of a full grid screen: 40 rows of 20 bordered text cells with
// row headers and a header row, rendered, laid out and painted into an
// offscreen image. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ui/grid_screen.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace {

using namespace ui;

using namespace bench_grid_screen;

struct Fixture {
    Fixture() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ensure_platform();
    }
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    TestWindow window{app, {48 + 80 * kCols, 24 + 20 * kRows}};
    Theme theme;
};

// Steady state: the same texts every frame, as while the pointer moves.
void BM_GridFrame(benchmark::State& state) {
    Fixture f;
    std::vector<std::string> texts = make_texts(0);
    f.window.set_root([&](Window&, App&) { return grid_screen(f.theme, texts, 0); });
    f.window.draw();
    for (auto _ : state) {
        f.window.refresh();
        benchmark::DoNotOptimize(f.window.draw());
    }
    state.counters["elements"] = static_cast<double>(f.window.frame().layout.node_count());
}
BENCHMARK(BM_GridFrame)->Unit(benchmark::kMillisecond);

// Scrolling by one row a frame: one new row of texts to shape per frame.
void BM_GridFrameScrolling(benchmark::State& state) {
    Fixture f;
    std::vector<std::vector<std::string>> pages;
    for (int i = 0; i < 64; ++i) pages.push_back(make_texts(i));
    int frame = 0;
    f.window.set_root([&](Window&, App&) { return grid_screen(f.theme, pages[static_cast<size_t>(frame % 64)], frame % 64); });
    f.window.draw();
    for (auto _ : state) {
        ++frame;
        f.window.refresh();
        benchmark::DoNotOptimize(f.window.draw());
    }
}
BENCHMARK(BM_GridFrameScrolling)->Unit(benchmark::kMillisecond);

}  // namespace
