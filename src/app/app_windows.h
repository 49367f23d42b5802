// The open windows of the application, each with its root object: which is
// the main window (the one the launch step opened), how a further window is
// opened, and what each window's close request and the quit command ask
// first. The set is an application-wide value of the UI layer; live windows
// are owned here and destroyed once they have closed.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

struct AppWindow {
    ui::Window* window = nullptr;
    std::unique_ptr<ui::Window> owned;  // live windows; tests own theirs
    AppHandle state;                    // the window's root object
    bool main = false;
    // One unsaved-changes prompt per window: requests while it shows are
    // ignored.
    bool prompt_showing = false;
    // The window's own prompt was answered: its next close goes through.
    bool close_confirmed = false;
};

class AppWindows {
public:
    // Opens a window with the main window's options and returns it with a
    // new root object; the launch step sets the live opener, tests a fake.
    using Opener = std::function<std::unique_ptr<ui::Window>(ui::App&)>;

    static AppWindows& of(ui::App& app);

    void set_opener(Opener opener) { opener_ = std::move(opener); }
    // A new window with its own root object, registered; the first is the
    // main window. Null when there is no opener.
    std::shared_ptr<AppWindow> open(ui::App& app);
    // Registers a window someone else owns (tests).
    std::shared_ptr<AppWindow> add(ui::App& app, ui::Window& window, AppHandle state);

    std::shared_ptr<AppWindow> find(const ui::Window* window) const;
    std::shared_ptr<AppWindow> find(const WeakApp& state) const;
    std::shared_ptr<AppWindow> main() const;
    // In opening order, so the main window comes first.
    const std::vector<std::shared_ptr<AppWindow>>& all() const { return windows_; }
    bool any_prompt_showing() const;

    // The application is ending: close requests pass without prompts.
    bool quitting = false;

    // Drops every window (after the event loop), releasing their root
    // objects with their threads and databases.
    void clear();

private:
    void closed(ui::App& app, ui::Window& window);
    // Destroys the windows that have closed.
    void reap() { closing_.clear(); }

    Opener opener_;
    std::vector<std::shared_ptr<AppWindow>> windows_;
    // Closed, waiting to be destroyed once their own code has returned.
    std::vector<std::shared_ptr<AppWindow>> closing_;
    ui::Subscription closed_sub_;
    bool watching_closes_ = false;
    bool main_opened_ = false;
};

// The options of every application window: "Vantorix", 1280 × 800 centred,
// drawn title bar (frameless, client-side decorations).
ui::WindowOptions app_window_options();

}  // namespace vantorix
