// The window set and its bookkeeping.
#include "src/app/app_windows.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>

#include "configs/config.h"
#include "src/chrome/component_theme.h"
#include "src/chrome/quit.h"
#include "src/collab/collab_attach.h"

namespace vantorix {

// The set is created on first use and stored as a shared_ptr, which lets closed() hand a weak
// reference to the task it posts.
AppWindows& AppWindows::of(ui::App& app) {
    using Shared = std::shared_ptr<AppWindows>;
    if (!app.has_global<Shared>()) app.set_global<Shared>(std::make_shared<AppWindows>());
    return *app.global<Shared>();
}

ui::WindowOptions app_window_options() {
    ui::WindowOptions o;
    o.title = "Vantorix";
    o.size = {1280, 800};
    o.centered = true;
    o.frameless = true;
    return o;
}

// Returns null both without an opener and when the opener yields no window; in either case no root
// object has been made and nothing is registered.
std::shared_ptr<AppWindow> AppWindows::open(ui::App& app) {
    if (!opener_) return nullptr;
    std::unique_ptr<ui::Window> window = opener_(app);
    if (!window) return nullptr;
    AppHandle state = new_app_state(app);
    auto entry = add(app, *window, state);
    // Moving the unique_ptr leaves the window at the same address, so the raw pointer add() stored
    // stays valid.
    entry->owned = std::move(window);
    return entry;
}

std::shared_ptr<AppWindow> AppWindows::add(ui::App& app, ui::Window& window, AppHandle state) {
    // One subscription serves every window. Its callback keeps this set and the app by address, so
    // both must outlive it.
    if (!watching_closes_) {
        closed_sub_ = ui::on_window_closed(app, [this, &app](ui::Window& w) { closed(app, w); });
        watching_closes_ = true;
    }
    auto entry = std::make_shared<AppWindow>();
    entry->window = &window;
    entry->state = state;
    // The flag is never reset: if windows A and B open and A closes, a later C is not main, and
    // main() returns null.
    entry->main = !main_opened_;
    main_opened_ = true;
    window.set_root_view(state);
    window.set_close_request_handler([](ui::Window& w, ui::App& a) { return window_close_handler(w, a); });
    windows_.push_back(entry);
    return entry;
}

void AppWindows::closed(ui::App& app, ui::Window& window) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& e) { return e->window == &window; });
    // A window that was never added, or was already removed, is ignored.
    if (it == windows_.end()) return;
    // The shared document's undelivered edits are journaled before the
    // window goes.
    stop_collab_edit_sender((*it)->state.read());
    std::vector<AppHandle> others;
    for (const auto& e : windows_)
        if (e != *it) others.push_back(e->state);
    tell_edits_left_at_close((*it)->state.read(), others, app);
    // This second reference keeps the entry, and any window it owns, alive through the erase
    // below.
    closing_.push_back(*it);
    windows_.erase(it);
    // The window is in the middle of closing: destroy it (and with it the
    // root object it renders) once its own code has returned.
    std::weak_ptr<AppWindows> self = app.global<std::shared_ptr<AppWindows>>();
    // The task holds only a weak reference, so it does nothing if the set is gone by the time it
    // runs.
    app.dispatcher().post_foreground([self] {
        if (auto s = self.lock()) s->reap();
    });
}

std::shared_ptr<AppWindow> AppWindows::find(const ui::Window* window) const {
    for (const auto& e : windows_)
        if (e->window == window) return e;
    return nullptr;
}

std::shared_ptr<AppWindow> AppWindows::find(const WeakApp& state) const {
    for (const auto& e : windows_)
        if (e->state.id() == state.id()) return e;
    return nullptr;
}

std::shared_ptr<AppWindow> AppWindows::main() const {
    for (const auto& e : windows_)
        if (e->main) return e;
    return nullptr;
}

bool AppWindows::any_prompt_showing() const {
    return std::any_of(windows_.begin(), windows_.end(), [](const auto& e) { return e->prompt_showing; });
}

void VantorApp::new_window(ui::App& app) {
    if (!AppWindows::of(app).open(app)) {
        std::fprintf(stderr, "failed to open new Vantorix window: the window system refused it\n");
        std::abort();
    }
    // The new window's widgets take the current theme.
    if (app.has_global<configs::Config>()) apply_component_theme(app);
}

void AppWindows::clear() {
    // Windows first: each holds its root object for its render.
    std::vector<std::shared_ptr<AppWindow>> gone = std::move(windows_);
    // With the list empty before any window is destroyed, a close notification arriving meanwhile
    // finds no entry and returns early.
    windows_.clear();
    for (auto& e : gone) e->owned.reset();
    gone.clear();
    // Entries whose posted task has not run yet are released here.
    reap();
}

}  // namespace vantorix
