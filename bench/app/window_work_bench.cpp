// Two figures of the main window at 1280 × 800, drawn offscreen, each the
// UI thread's time per step in milliseconds against its budget:
//
// BM_PaperRefreshToPreview: a keystroke into a 2,000-line Paper until its
// refreshed preview is applied and painted, with a fake compiler that
// answers 10 SVG pages at once (their images drawn beforehand, as the
// background job does); the 350 ms debounce is skipped on the fake clock.
// Against the 8 ms keystroke-to-paint budget.
//
// BM_DividerDragFrame: one pointer move of a pane-divider drag between two
// panes until the frame is painted, against the 16.7 ms frame budget.
//
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/app/offscreen_window.h"
#include "src/app/app_state.h"
#include "src/papers/paper_refresh.h"

namespace {

using namespace vantorix;
using Clock = std::chrono::steady_clock;

constexpr double kKeystrokeBudgetMs = 8.0;
constexpr double kFrameBudgetMs = 16.7;

// The outcome comes by value, so the coroutine owns its copy and the one prepared outcome can
// answer every compile.
ui::Task<PaperCompileOutcome> answer_at_once(PaperCompileOutcome outcome) { co_return outcome; }

std::string page_svg(int page) {
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"595\" height=\"842\" viewBox=\"0 0 595 842\">"
        "<rect width=\"595\" height=\"842\" fill=\"white\"/>";
    for (int line = 0; line < 40; ++line)
        svg += "<rect x=\"60\" y=\"" + std::to_string(80 + line * 18) + "\" width=\"" + std::to_string(300 + (line * 37 + page) % 170) +
               "\" height=\"8\" fill=\"#333\"/>";
    return svg + "</svg>";
}

void BM_PaperRefreshToPreview(benchmark::State& state) {
    bench_window::OffscreenWindow w("paper-refresh");
    std::vector<std::string> svgs;
    for (int p = 0; p < 10; ++p) svgs.push_back(page_svg(p));
    auto ready = std::make_shared<PaperCompileOutcome>();
    std::vector<std::string> image_errors;
    std::vector<ui::Image> images = paper_page_images(svgs, &image_errors);
    ready->pages = PaperPages{svgs, std::move(images), std::move(image_errors), nullptr};
    uint64_t compiles = 0;
    w.main->state.update(w.app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The fake goes in before the tab is added, so that any compile the new Paper asks for
        // already reaches it. It ignores the job and counts the call; the count is compared with
        // the keys typed after the loop.
        a.papers.paper_services.compile = [ready, &compiles](PaperCompileJob, ui::App&) {
            ++compiles;
            return answer_at_once(*ready);
        };
        a.new_paper_tab(cx);
    });
    w.settle();
    const Pane& pane = w.main->state.read().workspace.panes[0];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    if (!paper.read().editor) {
        state.SkipWithError("the Paper has no editor");
        return;
    }
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " of the report with *some* _markup_.\n";
    paper.read().editor->update(w.app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text(text, icx);
        i.set_cursor(i.rope().line_start(1000), icx);
    });
    // A refresh that the new text has scheduled runs out here, before the counts below are taken,
    // so that it is not mistaken for a keystroke's.
    w.dispatcher->advance_clock(std::chrono::milliseconds(350));
    w.settle();
    // Typed input needs the editor focused, hence a click a little inside its top left corner. If
    // the editor has no bounds no click is made, and keys that miss it are caught by the check
    // after the loop.
    if (auto b = w.win().bounds("typst-editor-input")) w.win().simulate_click({b->left() + 40, b->top() + 40});
    w.settle();
    const uint64_t generation = paper.read().compile_count;
    const uint64_t before = compiles;
    double seconds = 0, refresh_seconds = 0;
    int keys = 0;
    for (auto _ : state) {
        // Two clocks are at work: the dispatcher's fake one jumps over the debounce without
        // waiting, while the steady clock measures only the work done. The span t0 to t1 is the
        // key and its own frame, t1 to t2 the refresh and its frame; the figure per keystroke
        // holds both, so two draws.
        const auto t0 = Clock::now();
        w.win().simulate_input("x");
        w.dispatcher->run_until_parked();
        w.win().draw();
        const auto t1 = Clock::now();
        w.dispatcher->advance_clock(std::chrono::milliseconds(350));
        w.dispatcher->run_until_parked();
        w.win().draw();
        const auto t2 = Clock::now();
        seconds += std::chrono::duration<double>(t2 - t0).count();
        refresh_seconds += std::chrono::duration<double>(t2 - t1).count();
        ++keys;
    }
    // Each key must have caused exactly one compile and one step of the Paper's own count, so 100
    // keys raise both by 100. Keys merged into one refresh, or a refresh that never came, would
    // make the average meaningless.
    if (compiles - before != static_cast<uint64_t>(keys) || paper.read().compile_count - generation != static_cast<uint64_t>(keys) ||
        paper.read().page_images.size() != 10)
        state.SkipWithError("a keystroke did not reach the preview");
    // For example, 0.5 s over 100 keys is 5 ms a keystroke, a ratio of 0.625 to the budget of 8
    // ms.
    const double ms = seconds * 1e3 / keys;
    state.counters["ms_per_keystroke"] = ms;
    state.counters["budget_ratio"] = ms / kKeystrokeBudgetMs;
    // Of it, the refresh itself: prelude, job, the pages stored and painted.
    state.counters["ms_refresh_to_preview"] = refresh_seconds * 1e3 / keys;
}
BENCHMARK(BM_PaperRefreshToPreview)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_DividerDragFrame(benchmark::State& state) {
    bench_window::OffscreenWindow w("divider-drag");
    w.main->state.update(w.app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        for (int i = 0; i < 3; ++i) a.add_sheet_tab(cx);
        a.split_right(0, 0, cx);
    });
    w.settle();
    // The divider has bounds only once the split is drawn, so the split and the settle come first.
    const std::optional<ui::Bounds> divider = w.win().bounds("pane-divider-0");
    if (!divider) {
        state.SkipWithError("no pane divider drawn");
        return;
    }
    const ui::Point at{divider->left() + divider->width() / 2, divider->top() + divider->height() / 2};
    w.win().dispatch_mouse_down(ui::MouseDownEvent{at, ui::MouseButton::Left, {}, 1});
    w.settle();
    double seconds = 0;
    int moves = 0;
    const float start = w.main->state.read().workspace.split_positions.at(0);
    for (auto _ : state) {
        // The pointer swings 60 to either side of the pressed point, so after the first move each
        // one travels 120 and no frame repeats the position before it. The 200 moves end on the
        // -60 side, away from the start, which the check after the loop needs.
        const float dx = (moves % 2 == 0) ? 60.0f : -60.0f;
        const auto t0 = Clock::now();
        w.win().simulate_mouse_move({at.x + dx, at.y}, ui::MouseButton::Left);
        w.dispatcher->run_until_parked();
        w.win().draw();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        ++moves;
    }
    if (w.main->state.read().workspace.split_positions.at(0) == start) state.SkipWithError("the divider did not move");
    w.win().dispatch_mouse_up(ui::MouseUpEvent{at, ui::MouseButton::Left, {}, 1});
    const double ms = seconds * 1e3 / moves;
    state.counters["ms_per_move"] = ms;
    state.counters["budget_ratio"] = ms / kFrameBudgetMs;
}
BENCHMARK(BM_DividerDragFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
