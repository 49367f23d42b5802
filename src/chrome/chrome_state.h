// The chrome's member group of the root object (`VantorApp::chrome`): the
// status row's own message, the About window and the title bar's project
// drop-down, the theme pickers, the licence view and the settings window.
// The status row (render_status_bar.cpp) and the title row draw
// from it; work in progress and notices set the message, and the change
// observer clears it unless it is kept.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "src/chrome/plot_theme_picker.h"
#include "src/chrome/theme_picker.h"

namespace vantorix {

// The footer's message of the moment: work in progress (a turning spinner)
// or a plain notice (`is_info`, the info icon).
struct StatusMessage {
    std::string text;
    bool is_info = false;
    friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};

struct ChromeState {
    // A message other parts set for the status row; it outranks the newest
    // notification card's message (VantorApp::status_text).
    std::optional<StatusMessage> status_message;
    // Protects status_message from the change observer's clearing.
    bool status_message_kept = false;
    // The About window; a window closed since counts as none.
    std::shared_ptr<ui::Window> about_window;
    // The title bar's project drop-down is open.
    bool project_dropdown_open = false;
    // The open theme picker (theme_picker.h); empty while none is.
    std::optional<ThemePicker> theme_picker;
    // The open Chart Theme picker (plot_theme_picker.h); empty while none is.
    std::optional<PlotThemePicker> plot_theme_picker;
    // The licence notices' read-only plain-text view (licence_notices.cpp),
    // made on the first Help > View Dependency Licenses, kept for the
    // window's life.
    std::optional<ui::Entity<widgets::CodeInput>> licenses_view;
    // The settings window this window opened last (dialogs/settings_window.h);
    // a window closed since counts as none.
    std::shared_ptr<ui::Window> settings_window;
};

}  // namespace vantorix
