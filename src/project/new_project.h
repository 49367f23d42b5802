// What a window's project starts with, at the window's start and after New
// Project: the one builder both use.
#pragma once

#include "src/core/tabs.h"

namespace vantorix {

// One pane holding one tab "Sheet 1" (tab id 1) over `sheet`, the next tab
// id 2, the name taken.
Workspace first_sheet_workspace(SheetHandle sheet);

}  // namespace vantorix
