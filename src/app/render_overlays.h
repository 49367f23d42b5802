// The overlay layer of a window, in its one fixed painting order: the tab
// and new-tab menus, the plot context menu, the pivot pick strips, the
// pivot dialog, the CSV import dialog, the range picker, the open-path
// prompt, the project drop-down, the password dialogs, the power dialog,
// the size modals, the four data dialogs (Text to Columns, the quick
// conditional format, Custom Format, Data Validation), the re-run and merge
// confirmations, the theme picker, the notification cards and the presentation overlay. The
// root view appends the present ones as the last children of "app-root".
#pragma once

#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;
struct Palette;

std::vector<ui::AnyElement> render_overlays(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                                            const Palette& p);

}  // namespace vantorix
