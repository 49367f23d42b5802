// The macro panel: the Run button "macro-run-btn" ("Run", or "Running..."
// while a macro runs), a pending question of the script with OK and Cancel,
// and the run's OUTPUT lines ("macro-output").
#pragma once

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

ui::AnyElement render_macro_panel(const VantorApp& state, const WeakApp& self, ui::Window& window, ui::App& app);

}  // namespace vantorix
