// The Macros tab's panel: the toolbar with the Run button "macro-run-btn"
// ("Run", or "Running..." while a macro runs), the script editor over the
// OUTPUT log ("macro-output") in the stacked split "macro-v-split" (the log
// 60 to 400 px, the editor at least 100 px; the log's lines scroll and
// follow the end), and a pending question of the script in a box with
// "macro-ask-cancel" and "macro-ask-ok".
#pragma once

#include "configs/theme.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

// One log line, "macro-output-line-<index>".
ui::AnyElement render_macro_output_line(const std::string& text, size_t index, const configs::ResolvedTheme& t);

ui::AnyElement render_macro_panel(const VantorApp& state, const WeakApp& self, ui::Window& window, ui::App& app);

}  // namespace vantorix
