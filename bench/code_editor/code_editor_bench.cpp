// The code editor's vim layer on large texts, keys delivered through the
// window's key road of a laid-out editor, a frame after each key:
// "w" over a 1 MB JavaScript text (every key copies the text) against the
// plain code input's move by one word (Ctrl+Right) in the same run, both
// highlighted, and "." after "3dd" on a 10,000-line text, plain and
// highlighted; a block delete over 10,000 lines against the same
// replacements made directly. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "code-editor/code_editor.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace {

// About 1 MB of JavaScript.
std::string javascript_text(size_t bytes) {
    std::string s;
    for (int i = 0; s.size() < bytes; ++i)
        s += "function total_" + std::to_string(i) + "(rows) {\n  let sum = 0;\n  for (const r of rows) sum += r.value * " +
             std::to_string(i % 97) + ";\n  return sum;\n}\n\n";
    return s;
}

struct Fixture {
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {1000, 700}};
    ui::Entity<code_editor::CodeEditor> editor;

    Fixture(const std::string& text, bool vim, const char* language = "javascript") {
        widgets::register_code_input_bindings(app);
        editor = app.new_entity<code_editor::CodeEditor>(
            [&](ui::Context<code_editor::CodeEditor>& cx) { return code_editor::CodeEditor(cx, language, text, 13); });
        app.update(editor, [&](code_editor::CodeEditor& e, ui::Context<code_editor::CodeEditor>& cx) { e.set_vim_mode(vim, cx); });
        win.set_root([this](ui::Window&, ui::App&) { return ui::div().size_full().child(ui::view(editor)).into_any(); });
        win.draw();
        win.focus(editor.read().input.read().focus_handle());
        win.draw();
    }
    size_t cursor() const { return editor.read().input.read().cursor(); }
};

constexpr int kWordKeys = 2000;

// Microseconds per key of `stroke` (typed text when `typed`, else a chord).
double time_keys(Fixture& f, const char* stroke, bool typed, int keys) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < keys; ++k) {
        if (typed) f.win.simulate_input(stroke);
        else f.win.simulate_keystrokes(stroke);
        f.win.draw();
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / keys;
}

void BM_VimWordMotion(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string text = javascript_text(1 << 20);
    Fixture vim(text, true), plain(text, false);
    double vim_us = 0, plain_us = 0;
    for (auto _ : state) {
        vim_us += time_keys(vim, "w", true, kWordKeys);
        plain_us += time_keys(plain, "ctrl-right", false, kWordKeys);
    }
    if (vim.cursor() == 0 || plain.cursor() == 0) state.SkipWithError("the cursor did not move");
    const double n = static_cast<double>(state.iterations());
    state.counters["vim_w_us_per_key"] = vim_us / n;
    state.counters["input_word_us_per_key"] = plain_us / n;
    state.counters["ratio_to_input"] = vim_us / plain_us;
    state.counters["budget_8ms_share"] = vim_us / n / 8000.0;
    state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_VimWordMotion)->Unit(benchmark::kMillisecond)->Iterations(1);

// Milliseconds per "." after "3dd", a frame after each key.
double repeat_3dd(const std::string& text, const char* language, int dots, benchmark::State& state) {
    Fixture f(text, true, language);
    f.win.simulate_input("3");
    f.win.simulate_input("d");
    f.win.simulate_input("d");
    f.win.draw();
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < dots; ++k) {
        f.win.simulate_input(".");
        f.win.draw();
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (f.editor.read().input.read().rope().line_count() != static_cast<size_t>(10001 - 3 * (dots + 1)))
        state.SkipWithError("lines not deleted");
    return ms / dots;
}

// The vim layer on a plain-text editor (Typst has no highlighter yet), and
// the same keys in a JavaScript editor. The fake clock never lets the edits
// pause, so the JavaScript figure holds the frames over the moved tree, not
// the one parse that follows a pause.
void BM_VimRepeat3dd(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "    const row_" + std::to_string(i) + " = load(" + std::to_string(i) + ");\n";
    double plain = 0, highlighted = 0;
    for (auto _ : state) {
        plain += repeat_3dd(text, "typst", 1000, state);
        highlighted += repeat_3dd(text, "javascript", 200, state);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_dot"] = plain / n;
    state.counters["ms_per_dot_js_highlighted"] = highlighted / n;
}
BENCHMARK(BM_VimRepeat3dd)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ctrl-V, 9999j, 3l, d on a 10,000-line plain text, a frame after each key
// (milliseconds from Ctrl-V to the frame after d), against the same 10,000
// deletions made directly with the input's replace_range in one edit group,
// from the last line up.
void BM_VisualBlockDelete(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string text;
    for (int i = 0; i < 10000; ++i) text += "row " + std::to_string(100000 + i) + " of the block\n";
    text.pop_back();
    double vim_ms = 0, direct_ms = 0;
    for (auto _ : state) {
        Fixture f(text, true, "typst");
        const auto t0 = std::chrono::steady_clock::now();
        f.win.simulate_keystrokes("ctrl-v");
        f.win.draw();
        for (const char* k : {"9", "9", "9", "9", "j", "3", "l", "d"}) {
            f.win.simulate_input(k);
            f.win.draw();
        }
        vim_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!f.editor.read().input.read().text().starts_with("100000 of the block\n100001 of"))
            state.SkipWithError("block not deleted");

        Fixture g(text, false, "typst");
        const ui::Entity<widgets::CodeInput>& input = g.editor.read().input;
        std::vector<size_t> starts{0};
        for (size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1)) starts.push_back(p + 1);
        const auto t1 = std::chrono::steady_clock::now();
        g.app.update(input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) {
            c.begin_undo_group();
            for (size_t i = starts.size(); i-- > 0;) c.replace_range({starts[i], starts[i] + 4}, "", cx);
            c.end_undo_group();
        });
        g.win.draw();
        direct_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
        if (!input.read().text().starts_with("100000 of the block\n100001 of")) state.SkipWithError("direct deletions missing");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["vim_block_delete_ms"] = vim_ms / n;
    state.counters["direct_replace_ms"] = direct_ms / n;
    state.counters["ratio_to_direct"] = vim_ms / direct_ms;
    state.counters["frame_16_7ms_share"] = vim_ms / n / 16.7;
}
BENCHMARK(BM_VisualBlockDelete)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
