// The program's fixed key bindings: quit, hide, new window, new Paper,
// save, settings, the panels and chart insertion wherever the focus is, Tab
// and Shift-Tab in the grid ("DataTable"), and the slide-show keys of the
// presentation overlay ("Presentation"). The configurable key-binding
// tables do not change them.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/core/result.h"

namespace ui {
class App;
}

namespace vantorix {

struct DefaultBinding {
    std::string_view keystroke;
    std::string_view action;
    std::optional<std::string_view> context;
};

// The 31 bindings in the order they are added.
std::span<const DefaultBinding> default_bindings();

// Adds them to the keymap in one call (once per process). "cmd" is Ctrl on
// Linux, so each "cmd"/"ctrl" pair binds its stroke once.
platform::Result<void> bind_default_keys(ui::App& app);

}  // namespace vantorix
