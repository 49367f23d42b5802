// The unsaved-changes prompts of quitting and closing.
#include "src/chrome/quit.h"

#include <memory>
#include <vector>

#include "src/app/app_windows.h"
#include "src/core/open_cell_edit.h"

namespace vantorix {

namespace {

using WindowList = std::vector<std::shared_ptr<AppWindow>>;

// A quit waiting for saves still being written.
struct QuitAfterSaves {
    bool waiting = false;
    bool failed = false;
};

bool saves_running(ui::App& app) {
    for (const auto& w : AppWindows::of(app).all())
        if (w->state.valid() && w->state.read().project.saves_in_flight > 0) return true;
    return false;
}

// True when the quit must wait: it goes on from save_ended_for_quit.
bool wait_for_saves(ui::App& app) {
    if (!saves_running(app)) return false;
    if (!app.has_global<QuitAfterSaves>()) app.set_global<QuitAfterSaves>(QuitAfterSaves{});
    app.global<QuitAfterSaves>().waiting = true;
    return true;
}

// Work still being typed (a cell, a plot form field) is committed before
// the window is asked, so that the prompt knows of it and "Save" writes it;
// an editor the cell's value keeps open is itself a change to ask about.
bool unsaved(ui::App& app, const AppWindow& w) {
    if (!w.state.valid()) return false;
    platform::Result<bool> committed =
        app.try_update(w.state, [](VantorApp& a, ui::Context<VantorApp>& cx) { return a.commit_pending_edits(cx); });
    // Asked from inside an update of this window: its cells still go in.
    const bool still_typing = committed ? *committed : commit_open_cell_edits(w.state.read().workspace, app);
    return w.state.read().has_unsaved_changes(app) || still_typing;
}

// The windows with changes, the main window first.
WindowList windows_to_ask(ui::App& app) {
    WindowList out;
    for (const auto& w : AppWindows::of(app).all())
        if (unsaved(app, *w)) out.push_back(w);
    return out;
}

// Asks each window in turn; true when every one was saved or discarded.
// The main window's prompt speaks of `first`, the others of quitting.
ui::Task<bool> ask_windows(ui::App& app, WindowList windows, PromptReason first) {
    for (size_t i = 0; i < windows.size(); ++i) {
        std::shared_ptr<AppWindow> w = windows[i];
        // A window closed or saved meanwhile has nothing left to ask.
        if (AppWindows::of(app).find(w->window) != w || !unsaved(app, *w)) continue;
        w->prompt_showing = true;
        w->window->activate();
        auto answer = co_await w->window->prompt(unsaved_changes_prompt(i == 0 ? first : PromptReason::Quit));
        w->prompt_showing = false;
        if (!answer || *answer == 2) co_return false;
        if (*answer == 0) {
            ui::Task<bool> save;
            WeakApp state = w->state.downgrade();
            state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { save = a.do_save_task(cx); });
            bool saved = false;
            if (save.valid()) saved = co_await std::move(save);
            if (!saved) co_return false;
        }
    }
    co_return true;
}

void close_others_and_quit(ui::App& app, const ui::Window* except) {
    AppWindows& set = AppWindows::of(app);
    set.quitting = true;
    // Copies: closing removes windows from the set.
    const WindowList windows = set.all();
    for (const auto& w : windows)
        if (w->window != except) w->window->request_close();
}

// Asks for every window with changes, then quits.
void ask_then_quit(ui::App& app, PromptReason first) {
    WindowList ask = windows_to_ask(app);
    if (ask.empty()) {
        quit_application(app);
        return;
    }
    app.foreground()
        .spawn([&app, ask, first]() -> ui::Task<void> {
            const bool answered = co_await ask_windows(app, ask, first);
            if (answered) quit_application(app);
        })
        .detach();
}

}  // namespace

ui::PromptRequest unsaved_changes_prompt(PromptReason reason) {
    ui::PromptRequest r;
    r.level = ui::PromptLevel::Warning;
    const bool quit = reason == PromptReason::Quit;
    r.message = quit ? "Do you want to save your changes before quitting?"
                     : "Do you want to save your changes before closing?";
    r.detail = quit ? "Your changes will be lost if you quit without saving."
                    : "Your changes will be lost if you close without saving.";
    r.buttons = {"Save", "Don't Save", "Cancel"};
    r.cancel = 2;
    return r;
}

void quit_app_handler(ui::App& app, const WeakApp& main_state) {
    if (!main_state.alive()) {
        quit_application(app);
        return;
    }
    AppWindows& set = AppWindows::of(app);
    if (set.quitting || set.any_prompt_showing()) return;
    // Without its window the main root object cannot ask; nothing is lost
    // by staying.
    if (!set.find(main_state)) {
        if (!windows_to_ask(app).empty()) return;
        quit_application(app);
        return;
    }
    ask_then_quit(app, PromptReason::Quit);
}

bool window_close_handler(ui::Window& window, ui::App& app) {
    AppWindows& set = AppWindows::of(app);
    if (set.quitting) return true;
    std::shared_ptr<AppWindow> entry = set.find(&window);
    if (!entry || entry->close_confirmed) return true;
    if (set.any_prompt_showing()) return false;
    if (entry->main) {
        // Closing the main window ends the application.
        if (windows_to_ask(app).empty()) {
            if (wait_for_saves(app)) return false;
            close_others_and_quit(app, &window);
            return true;
        }
        ask_then_quit(app, PromptReason::Close);
        return false;
    }
    if (!unsaved(app, *entry)) return true;
    app.foreground()
        .spawn([&app, entry]() -> ui::Task<void> {
            WindowList only{entry};
            const bool answered = co_await ask_windows(app, std::move(only), PromptReason::Close);
            if (!answered) co_return;
            if (AppWindows::of(app).find(entry->window) != entry) co_return;
            entry->close_confirmed = true;
            entry->window->request_close();
        })
        .detach();
    return false;
}

void quit_application(ui::App& app) {
    if (wait_for_saves(app)) return;
    if (AppWindows::of(app).all().empty()) {
        AppWindows::of(app).quitting = true;
        ui::request_quit(app);
        return;
    }
    close_others_and_quit(app, nullptr);
}

void save_ended_for_quit(ui::App& app, bool written) {
    if (!app.has_global<QuitAfterSaves>()) return;
    QuitAfterSaves& quit = app.global<QuitAfterSaves>();
    if (!quit.waiting) return;
    if (!written) quit.failed = true;
    if (saves_running(app)) return;
    const bool failed = quit.failed;
    quit = QuitAfterSaves{};
    // A failed save's work is not in its file: the program stays open with
    // the save's card, and the next quit asks about that window.
    if (!failed) quit_application(app);
}

}  // namespace vantorix
