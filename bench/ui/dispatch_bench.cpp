// Hit-testing and dispatching mouse moves: a frame of 2,000 hitboxes (50
// rows of 40 cells, each with a move and a hover listener and an id), and
// 10,000 moves over it per iteration. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace {

using namespace ui;

// Times dispatch alone: the scene is built and drawn once, a seeded path of points is made, and
// the clock then runs only around the replay of that path. The grid fills the 800 × 600 window
// exactly, 40 cells of 20 px across and 50 rows of 12 px down, so the points land on cells.
// Changing a count or a size here means changing the window and the ranges of the random points
// with it.
constexpr int kRows = 50;
constexpr int kCols = 40;
constexpr int kMoves = 10000;

void BM_DispatchMouseMoves(benchmark::State& state) {
    // The last argument, 0, keeps a platform the caller has already chosen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto dispatcher = std::make_shared<TestDispatcher>();
    App app(dispatcher);
    TestWindow win(app, {800, 600});
    long moves_seen = 0, hovers_seen = 0;
    win.set_root([&](Window&, App&) {
        Div grid = div();
        grid.flex_col().size_full();
        for (int r = 0; r < kRows; ++r) {
            Div row = div();
            // Without shrinking disabled, layout could squeeze rows or cells and the 12 px and 20
            // px sizes would no longer be certain.
            row.flex_row().h(px(12)).flex_shrink_0();
            for (int c = 0; c < kCols; ++c)
                row.child(div()
                              .id(ElementId("c", static_cast<uint64_t>(r * kCols + c)))
                              .w(px(20))
                              .h_full()
                              .flex_shrink_0()
                              .on_mouse_move([&](const MouseMoveEvent&, Window&, App&) { ++moves_seen; })
                              .on_hover([&](bool, Window&, App&) { ++hovers_seen; }));
            grid.child(std::move(row));
        }
        return grid.into_any();
    });
    win.draw();
    // The drawn frame supplies the hitboxes, so this check has to follow draw(); any count but
    // 2,000 would time a different scene.
    if (win.frame().hitboxes.size() != static_cast<size_t>(kRows * kCols)) {
        state.SkipWithError("unexpected hitbox count");
        return;
    }
    // The fixed seed repeats the same path in each iteration and run.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> x(0, 800), y(0, 600);
    std::vector<Point> path(kMoves);
    for (Point& p : path) p = {x(rng), y(rng)};

    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const Point& p : path) win.dispatch_mouse_move({p, std::nullopt, {}});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(moves_seen);
    }
    // One event is one move, so 0.05 s over a single iteration gives 5 us per event.
    const double events = static_cast<double>(state.iterations()) * kMoves;
    state.SetItemsProcessed(static_cast<int64_t>(events));
    state.counters["us_per_event"] = seconds * 1e6 / events;
    state.counters["hitboxes"] = static_cast<double>(win.frame().hitboxes.size());
    benchmark::DoNotOptimize(hovers_seen);
}
BENCHMARK(BM_DispatchMouseMoves)->Unit(benchmark::kMillisecond);

}  // namespace
