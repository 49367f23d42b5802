// code-editor-gallery: the code editor's scene in a live window with vim
// keys on, written as a PNG.
//
//   code-editor-gallery OUT_DIR [--raster] [--wait SECONDS]
//
// Without --wait the program types the scene's keys itself ("i", "hello",
// Escape, ".") through the window's key road. With --wait it leaves the
// keys to the desktop (xdotool under a virtual display) and waits up to
// SECONDS for the text to read "hellhelloo" (Escape leaves the cursor on
// the o, before which "." types hello again). Then it writes
// OUT_DIR/code_editor.png, prints the editor's text and its vim mode, and
// exits 0 when the text is that in Normal mode.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "code-editor/code_editor.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/theme.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// Escape leaves the cursor on the o; "." types hello again before it.
constexpr const char* kWanted = "hellhelloo";

void type(Window& w, const char* key, std::optional<std::string> text) {
    Keystroke k;
    k.key = key;
    k.key_char = std::move(text);
    w.dispatch_key_down({k, false});
    w.dispatch_key_up({k});
}

}  // namespace

int main(int argc, char** argv) {
    std::string out_dir;
    bool raster = false;
    double wait_seconds = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raster") == 0) raster = true;
        else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) wait_seconds = std::atof(argv[++i]);
        else out_dir = argv[i];
    }
    if (out_dir.empty()) {
        std::fprintf(stderr, "usage: code-editor-gallery OUT_DIR [--raster] [--wait SECONDS]\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "code-editor-gallery: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
        return 1;
    }

    ensure_platform();
    App app(make_qt_dispatcher(2));
    widgets::register_code_input_bindings(app);
    Entity<code_editor::CodeEditor> editor = app.new_entity<code_editor::CodeEditor>(
        [](Context<code_editor::CodeEditor>& cx) { return code_editor::CodeEditor(cx, "javascript", "", 16); });
    app.update(editor, [](code_editor::CodeEditor& e, Context<code_editor::CodeEditor>& cx) { e.set_vim_mode(true, cx); });

    WindowOptions options;
    options.title = "Vantorix code editor gallery";
    options.size = {480, 240};
    options.force_raster = raster;
    std::unique_ptr<Window> window = open_window(app, options);
    window->set_root([&editor](Window& w, App& a) {
        const widgets::ThemeColors& c = widgets::theme(a).colors;
        return widgets::widget_root(
            w, a, div().id("scene").flex_col().size_full().p(px(16)).text_color(c.foreground).child(
                      div().flex_1().border(1).border_color(c.border).child(view(editor))).into_any());
    });

    auto text = [&] { return editor.read().input.read().text(); };
    bool finished = false;
    int status = 0;
    Task<void> capture = app.foreground().spawn([&]() -> Task<void> {
        window->refresh();
        co_await app.foreground().timer(100ms);
        window->focus(editor.read().input.read().focus_handle());
        window->refresh();
        co_await app.foreground().timer(100ms);
        if (wait_seconds < 0) {
            type(*window, "i", "i");
            for (const char* ch : {"h", "e", "l", "l", "o"}) type(*window, ch, ch);
            type(*window, "escape", std::nullopt);
            type(*window, ".", ".");
        } else {
            // Ready for the desktop's keys.
            std::printf("ready\n");
            std::fflush(stdout);
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
            while (std::chrono::steady_clock::now() < until &&
                   !(text() == kWanted && editor.read().vim.mode == code_editor::VimMode::Normal))
                co_await app.foreground().timer(50ms);
        }
        window->refresh();
        co_await app.foreground().timer(150ms);
        Image shot = capture_window(*window);
        auto saved = shot.save_png((std::filesystem::path(out_dir) / "code_editor.png").string());
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.message().c_str());
            status = 1;
        }
        const code_editor::VimMode mode = editor.read().vim.mode;
        std::printf("text: %s\nmode: %s\n", text().c_str(), mode == code_editor::VimMode::Normal ? "Normal" : "other");
        if (text() != kWanted || mode != code_editor::VimMode::Normal) status = 1;
        finished = true;
    });
    if (!pump_events_until([&] { return finished; }, std::chrono::seconds(30 + static_cast<long>(std::max(0.0, wait_seconds))))) {
        std::fprintf(stderr, "code-editor-gallery: the scene was not captured\n");
        return 1;
    }
    return status;
}
