// The settings window: a frameless 700 px wide window with its own 36 px
// title bar ("settings-title-bar": the title, "settings-min",
// "settings-max", "settings-close"; dragged by the left button) over the
// settings view "vantor-settings" with the pages General, Collaboration and
// AI. Every row reads its value from the Config global on each render and
// hands every change to `apply_setting`; the window keeps no copy of any
// setting. One per main window (`VantorApp::settings_window`).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/settings_view.h"

namespace vantorix {

class VantorApp;

inline constexpr float kSettingsWidth = 700;
inline constexpr float kSettingsHeight = 560;
inline constexpr float kSettingsMinHeight = 280;
inline constexpr float kSettingsMaxHeight = 4096;
inline constexpr float kSettingsTitleBarHeight = 36;
// The window lays out at this rem size whatever the theme's font size.
inline constexpr float kSettingsRem = 14;

class SettingsWindow {
public:
    explicit SettingsWindow(ui::Context<SettingsWindow>&) {}
    ui::AnyElement render(ui::Window& window, ui::Context<SettingsWindow>& cx);

    // A left press on the title bar that has not started a move yet.
    bool move_armed = false;
};

// The three pages as the Config global holds it now: the Server info rows
// while the collaboration-server switch is on, "URL" while MCP is enabled.
std::vector<widgets::SettingPage> settings_pages(ui::App& app);

// How the settings window's platform window is made; tests give test windows.
using SettingsOpener = std::function<std::unique_ptr<ui::Window>(ui::App&, const ui::WindowOptions&)>;

// zorbel::OpenSettings: brings the open settings window of `main` to the
// front, or opens "Settings" (700 × 560, 700 wide between 280 and 4096 px
// high) and remembers it in `main`. A window that cannot be made is not
// reported.
void open_settings_window(ui::App& app, VantorApp& main, const SettingsOpener& opener = {});

}  // namespace vantorix
