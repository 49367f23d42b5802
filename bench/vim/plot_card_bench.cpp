// A placed plot's card at 600 x 400 with 10,000 primitives, drawn into an
// offscreen window frame by frame: painted primitive by primitive
// (paint_plot_primitives) against the 16.7 ms frame budget (`of_frame`),
// and as a ratio to drawing the same plot's picture rasterised once from
// its SVG (`ratio`, painter over picture) in the same run.
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/plots/plot_card_painter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <variant>

namespace {

namespace prim = plotdsl::prim;
using Clock = std::chrono::steady_clock;

// Builds one plot of 10,000 primitives and times it in the same window in two ways: painted shape
// by shape each frame, and as one decoded image. Card owns the window, the plot and the picture;
// show swaps the window's root between the two, and frame_ms averages the draws that follow. The
// benchmark alternates both modes within each iteration and reports its own clock sums as
// counters, since the library's time for an iteration covers both modes together.
constexpr float kWidth = 600, kHeight = 400;
constexpr double kFrameMs = 16.7;

// Each of the 2,500 rounds adds a circle, a rectangle, a line and a polyline. The wrap keeps x
// below 580 and y below 380, so the furthest reach, x + 15 and y + 12, stays inside the card. For
// i = 100, x is 730 - 580 = 150 and y is 310.
plotdsl::BuiltPlot ten_thousand_primitives() {
    plotdsl::BuiltPlot plot;
    plot.width = kWidth;
    plot.height = kHeight;
    for (int i = 0; i < 2500; ++i) {
        const float x = std::fmod(i * 7.3f, kWidth - 20), y = std::fmod(i * 3.1f, kHeight - 20);
        prim::Circle c;
        c.cx = x + 5;
        c.cy = y + 5;
        c.r = 3;
        c.fill = "steelblue";
        c.opacity = 0.8f;
        plot.primitives.push_back(c);
        prim::Rect r;
        r.x = x;
        r.y = y;
        r.width = 8;
        r.height = 12;
        r.fill = "#e4572e";
        r.stroke = plotdsl::Stroke{"#333333", std::nullopt, 1.0f};
        plot.primitives.push_back(r);
        prim::Line l;
        l.x1 = x;
        l.y1 = y;
        l.x2 = x + 15;
        l.y2 = y + 9;
        l.stroke = plotdsl::Stroke{"#999", std::nullopt, 1.0f};
        plot.primitives.push_back(l);
        prim::Polyline p;
        p.points = {{x, y}, {x + 4, y + 6}, {x + 8, y + 2}, {x + 12, y + 9}};
        p.stroke = plotdsl::Stroke{"darkgreen", std::nullopt, 1.5f};
        plot.primitives.push_back(p);
    }
    return plot;
}

struct Card {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::unique_ptr<ui::TestWindow> win;
    plotdsl::BuiltPlot plot = ten_thousand_primitives();
    ui::Image picture;

    Card() {
        // Runs before the window is made, which is why win is a pointer filled in here and not a
        // plain member.
        ui::ensure_platform();
        win = std::make_unique<ui::TestWindow>(app, ui::Size{kWidth, kHeight});
        // The literal 600 and 400 repeat kWidth and kHeight and must change with them.
        const auto raster = plotdsl::svg_rasterize(plotdsl::plot_to_svg(plot), 600, 400);
        // If rasterising or decoding fails, picture stays default-constructed; the benchmark tests
        // its width for that.
        if (const auto* png = std::get_if<plotdsl::raster::Png>(&raster)) {
            auto image = ui::Image::decode(
                std::string_view(reinterpret_cast<const char*>(png->bytes.data()), png->bytes.size()));
            if (image.ok()) picture = std::move(*image);
        }
    }
    void show(bool primitives) {
        // The callbacks keep this and read plot or picture at paint time, so the Card must stay at
        // its address while the window draws.
        win->set_root([this, primitives](ui::Window&, ui::App& a) {
            return ui::canvas([this, primitives, &a](const ui::Bounds& b, ui::Painter& p) {
                       if (primitives) vantorix::paint_plot_primitives(p, a.text_system(), b, plot, {});
                       else p.paint_image(picture, b, ui::Corners<float>::all(0));
                   })
                .size(ui::percent(100))
                .into_any();
        });
        win->draw();
    }
};

double frame_ms(Card& card, bool primitives, int frames) {
    // show also draws once, so the change of root and the first frame fall before the clock
    // starts. frames must be above zero.
    card.show(primitives);
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) benchmark::DoNotOptimize(card.win->draw());
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
}

void BM_PlotCardPrimitives(benchmark::State& state) {
    Card card;
    // After this call the loop below runs no iterations.
    if (card.picture.width() == 0) state.SkipWithError("the SVG did not rasterise");
    double painted = 0, pictured = 0;
    for (auto _ : state) {
        painted += frame_ms(card, true, 5);
        pictured += frame_ms(card, false, 5);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["primitives_ms"] = painted / n;
    state.counters["picture_ms"] = pictured / n;
    // A mean of 8.35 ms gives 0.5, half the budget.
    state.counters["of_frame"] = painted / n / kFrameMs;
    state.counters["ratio"] = painted / pictured;
}
BENCHMARK(BM_PlotCardPrimitives)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
