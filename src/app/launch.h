// The launch step: turns a bare application object into the running
// desktop application. It installs the configuration, the widget library's
// bindings and theme, the compiled-in fonts, the shared runtime and the
// warehouse registry, the application-wide handlers and the default keys,
// and opens the main window (1280 × 800, centred, drawn title bar) with its
// root object. The event loop then drives the program.
#pragma once

#include <vector>

#include "configs/config.h"
#include "platform/ui/app.h"
#include "platform/ui/desktop.h"

#include <memory>

namespace vantorix {

// What the launch step keeps alive for the application's life.
struct Launched {
    std::vector<ui::Subscription> handlers;
    // The desktop and the watch of its light or dark appearance.
    std::unique_ptr<ui::Desktop> desktop;
    std::shared_ptr<void> appearance_watch;
};

Launched on_launch(configs::Config config, ui::App& app);

}  // namespace vantorix
