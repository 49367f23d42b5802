// Input-method traffic over a long text: the window answers the queries an
// input method sends after each keystroke and applies a one-character
// composition and its commit, for a 20,000-byte text of Latin, CJK and
// emoji characters with the caret in the middle. Run with
// QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/ui/element.h"
#include "platform/ui/input_method.h"
#include "platform/ui/window.h"

namespace {

using namespace ui;

struct Buffer final : InputHandler {
    std::string text;
    size_t cursor = 0;
    std::optional<ByteRange> marked;
    ByteRange resolve(std::optional<ByteRange> r) const {
        if (r) return *r;
        if (marked) return *marked;
        return {cursor, cursor};
    }
    void insert_text(std::string_view t, Window& w, App& a) override { replace_text(std::nullopt, t, w, a); }
    std::optional<InputState> input_state(Window&, App&) override { return InputState{text, cursor, cursor, marked}; }
    void replace_text(std::optional<ByteRange> r, std::string_view t, Window&, App&) override {
        const ByteRange b = resolve(r);
        text.replace(b.start, b.end - b.start, t);
        cursor = b.start + t.size();
        marked.reset();
    }
    void replace_and_mark_text(std::optional<ByteRange> r, std::string_view t, std::optional<size_t>, Window&,
                               App&) override {
        const ByteRange b = resolve(r);
        text.replace(b.start, b.end - b.start, t);
        marked = t.empty() ? std::nullopt : std::optional<ByteRange>(ByteRange{b.start, b.start + t.size()});
        cursor = b.start + t.size();
    }
    std::optional<Bounds> caret_bounds(Window&, App&) override { return Bounds{{10, 10}, {1, 18}}; }
};

void BM_InputMethodRoundTrip(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    App app(std::make_shared<TestDispatcher>());
    TestWindow win(app, {200, 100});
    FocusHandle focus = app.focus_handle();
    auto buffer = std::make_shared<Buffer>();
    while (buffer->text.size() < 20000) buffer->text += "abc \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 ";
    buffer->cursor = 10000;
    while ((static_cast<unsigned char>(buffer->text[buffer->cursor]) & 0xC0) == 0x80) --buffer->cursor;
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
