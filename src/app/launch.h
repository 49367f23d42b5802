// The launch step: turns a bare application object into the running
// desktop application. It installs the configuration, the widget library's
// bindings and theme, the compiled-in fonts, the shared runtime and the
// warehouse registry, the application-wide handlers and the default keys,
// and opens the main window (1280 × 800, centred, drawn title bar) with its
// root object. The event loop then drives the program.
#pragma once

#include <optional>
#include <string>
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

// `config_problem`: why config.json could not be used, told by the main
// window's first card.
Launched on_launch(configs::Config config, ui::App& app, std::optional<std::string> config_problem = std::nullopt);

class VantorApp;
// The card of a config.json whose settings are not in force: an error card
// (it stays until dismissed) naming the defaults, with the reason and what
// becomes of the file as its detail.
void tell_config_problem(VantorApp& app, const std::string& problem, ui::Context<VantorApp>& cx);

}  // namespace vantorix
