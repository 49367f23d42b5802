// The grid's key bindings: Tab and Shift+Tab raise the grid's two actions
// in its key context "DataTable". Installed once by whoever opens the
// window.
#pragma once

#include "platform/ui/action.h"

namespace datatable {

inline constexpr const char* kGridKeyContext = "DataTable";

void bind_grid_keys(ui::Keymap& keymap);

}  // namespace datatable
