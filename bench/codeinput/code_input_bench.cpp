// The code input on a 100,000-line text: typing 10,000 characters (each
// keystroke typed through the window's input path and followed by a frame)
// and scrolling from the first row to the last a page per frame. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"

namespace {

constexpr int kLines = 100000;
constexpr int kKeystrokes = 10000;

// Row i reads `let value_i = compute(i % 97, "text");`, so row 100 passes 3.
std::string large_text() {
    std::string s;
    for (int i = 0; i < kLines; ++i)
        s += "    let value_" + std::to_string(i) + " = compute(" + std::to_string(i % 97) + ", \"text\");\n";
    // Drops the last newline, which would otherwise open an empty row after the kLines rows that
    // the scroll loop counts on.
    s.pop_back();
    return s;
}

// Member order matters: app is built from dispatcher and win from app, and they are destroyed in
// reverse. The root callback captures `this`, so a Fixture must stay at its address while its
// window can still draw.
struct Fixture {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {1000, 700}};
    ui::Entity<widgets::CodeInput> input;

    explicit Fixture(const std::string& text) {
        input = app.new_entity<widgets::CodeInput>(
            [](ui::Context<widgets::CodeInput>& cx) { return widgets::CodeInput(cx); });
        win.set_root([this](ui::Window&, ui::App&) { return ui::div().size_full().child(ui::view(input)).into_any(); });
        app.update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.set_text(text, cx); });
        win.draw();
        win.focus(input.read().focus_handle());
        win.draw();
    }
};

void BM_TypeIntoLargeInput(benchmark::State& state) {
    // The final 0 keeps a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string text = large_text();
    const std::string typed = "if (x > 0) { y = f(x); }\n";
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Built anew in each iteration, so typing starts from the unmodified text and the size
        // check below holds.
        Fixture f(text);
        // Type in the middle of the text.
        f.app.update(f.input, [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) {
            c.set_cursor(c.rope().line_start(kLines / 2), cx);
        });
        f.win.draw();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kKeystrokes; ++k) {
            // Sends one character per keystroke, cycling through the 25 in `typed`: k = 27 sends
            // index 2, a space. The 10,000 keys make 400 full rounds, each ending in a newline.
            f.win.simulate_input(std::string_view(typed).substr(static_cast<size_t>(k) % typed.size(), 1));
            f.win.draw();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Expects exactly one byte of growth per key, so lost keys fail the run, as would extra
        // text such as automatic indentation.
        if (f.input.read().rope().size() != text.size() + kKeystrokes) state.SkipWithError("keystrokes lost");
    }
    const double keys = static_cast<double>(state.iterations()) * kKeystrokes;
    state.counters["us_per_keystroke"] = seconds * 1e6 / keys;
}
BENCHMARK(BM_TypeIntoLargeInput)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScrollLargeInputEndToEnd(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // One fixture serves every iteration, since scrolling leaves the text alone; hence the return
    // to the top before each pass.
    Fixture f(large_text());
    double seconds = 0;
    long frames = 0;
    for (auto _ : state) {
        f.app.update(f.input, [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.set_scroll_y(0, cx); });
        f.win.draw();
        const long page = static_cast<long>(f.input.read().visible_row_count());
        const auto t0 = std::chrono::steady_clock::now();
        // Stops once the last visible row is index 99,999. The row is read from an optional, and
        // each scroll is drawn before the next test; page must be positive for the loop to
        // advance.
        while (*f.input.read().last_visible_row() + 1 < static_cast<size_t>(kLines)) {
            f.app.update(f.input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.scroll_rows(page, cx); });
            f.win.draw();
            ++frames;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    // Both totals span all iterations, so their quotient is already the mean per frame.
    state.counters["us_per_frame"] = seconds * 1e6 / static_cast<double>(frames);
}
BENCHMARK(BM_ScrollLargeInputEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
