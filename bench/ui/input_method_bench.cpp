// Input-method traffic over a long text: the window answers the queries an
// input method sends after each keystroke and applies a one-character
// composition and its commit, for a 20,000-byte text of Latin, CJK and
// emoji characters with the caret in the middle. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/ui/byte_buffer_handler.h"
#include "platform/ui/element.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"

namespace {

using namespace ui;

void BM_InputMethodRoundTrip(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App app(std::make_shared<TestDispatcher>());
    TestWindow win(app, {200, 100});
    FocusHandle focus = app.focus_handle();
    auto buffer = std::make_shared<bench_input::ByteBuffer>();
    buffer->text = bench_input::mixed_text(&buffer->cursor);
    win.set_root([&](Window&, App&) {
        return div()
            .size_full()
            .track_focus(focus)
            .child(canvas<int>(
                [&](const Bounds&, FrameCx& cx) {
                    cx.handle_input(focus, buffer);
                    return 0;
                },
                [](const Bounds&, int&, FrameCx&) {}))
            .into_any();
    });
    win.draw();
    win.focus(focus);
    InputMethodEdit compose, commit;
    compose.preedit = "\xE3\x81\x8B";  // a kana
    commit.commit = "\xE5\x8A\xA0";
    for (auto _ : state) {
        win.dispatch_input_method(compose);
        benchmark::DoNotOptimize(win.input_method_answer());
        win.dispatch_input_method(commit);
        benchmark::DoNotOptimize(win.input_method_answer());
        buffer->text.erase(buffer->cursor - 3, 3);  // keep the text's length
        buffer->cursor -= 3;
    }
    state.counters["text_bytes"] = static_cast<double>(buffer->text.size());
}
BENCHMARK(BM_InputMethodRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
