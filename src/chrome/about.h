// The About window: the product name, its maker line, the version with its
// build number, the build date and a link to the maker's web address (all
// fixed when the program is built). Dragged by its body, closed by its
// close button or Escape; one at a time per application.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/app.h"
#include "platform/ui/desktop.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

struct BuildInfo {
    std::string version;       // "0.1.0"
    std::string build_number;  // decimal
    std::string build_date;    // YYYY-MM-DD
    std::string maker_url;
};
// The values this program was built with.
const BuildInfo& build_info();

class AboutWindow {
public:
    AboutWindow(ui::Context<AboutWindow>& cx, std::shared_ptr<ui::Desktop> desktop);
    ui::AnyElement render(ui::Window& window, ui::Context<AboutWindow>& cx);

    // A primary press on the body that has not started a move yet.
    bool should_move = false;
    bool focus_requested = false;

private:
    ui::FocusHandle focus_;
    std::shared_ptr<ui::Desktop> desktop_;
};

// How the About window's platform window is made; tests give test windows.
using AboutOpener = std::function<std::unique_ptr<ui::Window>(ui::App&, const ui::WindowOptions&)>;

// zorbel::OpenAbout: brings the open About window to the front, or opens
// "About Vantorix" (360 × 260) and remembers it in `main`.
void open_about(ui::App& app, VantorApp& main, const AboutOpener& opener = {},
                std::shared_ptr<ui::Desktop> desktop = nullptr);

}  // namespace vantorix
