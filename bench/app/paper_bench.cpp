// BM_SnippetToFrame: a press on the Paper toolbar's bold button in the main
// window at 1280 × 800, over a 10,000-line Paper with the caret in its
// middle, until the next frame is painted; in milliseconds per press
// against the 8 ms keystroke-to-paint budget. The binary also runs the code
// input's BM_TypeIntoLargeInput (bench/codeinput) so that the two figures
// come from one run. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "src/app/app_windows.h"
#include "src/core/actions.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kKeystrokeBudgetMs = 8.0;
constexpr int kPaperLines = 10000;
constexpr int kPresses = 200;

void BM_SnippetToFrame(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    icons::IconAssets::install(app.assets());
    ensure_actions_registered(app);
    configs::Config c = configs::Config::defaults();
    c.apply_system_theme(false);
    configs::install_config(app, std::move(c));
    AppWindows::of(app).set_opener(
        [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
    ui::set_quit_handler(app, [] {});
    std::shared_ptr<AppWindow> main = AppWindows::of(app).open(app);
    auto& win = static_cast<ui::TestWindow&>(*main->window);
    main->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    dispatcher->run_until_parked();
    win.draw();
    const Pane& pane = main->state.read().workspace.panes[0];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    std::string text;
    for (int i = 0; i < kPaperLines; ++i) text += "Line " + std::to_string(i) + " of the report with *some* _markup_.\n";
    if (!paper.read().editor) {
        state.SkipWithError("the Paper has no editor");
        return;
    }
    paper.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text(text, icx);
        i.set_cursor(i.rope().line_start(kPaperLines / 2), icx);
    });
    dispatcher->run_until_parked();
    win.draw();
    const std::optional<ui::Bounds> bold = win.bounds("typst-bold");
    if (!bold) {
        state.SkipWithError("no bold button drawn");
        return;
    }
    const ui::Point at{bold->left() + bold->width() / 2, bold->top() + bold->height() / 2};
    double seconds = 0;
    int presses = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kPresses; ++k) {
            win.simulate_click(at);
            dispatcher->run_until_parked();
            win.draw();
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        presses += kPresses;
    }
    if (paper.read().text.size() != text.size() + static_cast<size_t>(presses) * 6) state.SkipWithError("presses lost");
    const double ms = seconds * 1e3 / presses;
    state.counters["ms_per_press"] = ms;
    state.counters["budget_ratio"] = ms / kKeystrokeBudgetMs;
    AppWindows::of(app).clear();
}
BENCHMARK(BM_SnippetToFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
