// The window's side of the format bar's colour and border pickers: what a
// swatch, a line style, a border position or the custom-colour button does
// to the root object's FormatBarState and to the sheet the bar was drawn for.
#pragma once

#include "src/bars/format_bar_host.h"
#include "ui-components/format_bar/colors.h"

namespace vantorix {

// Each hook does nothing to the root object once it is gone; style changes
// still reach the sheet (its handle keeps it alive).
ui_components::SharedHooks format_bar_hooks(const ui::WeakEntity<VantorApp>& app, const SheetHandle& sheet);

}  // namespace vantorix
