// The "Merge Cells" confirmation: drawn over the window while a merge that
// would drop other cells' texts waits (VantorApp::dialogs.merge_confirmation), with
// its two buttons.
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/element.h"

namespace vantorix {

class VantorApp;

// "Merge": closes the confirmation and, when the recorded pane's active tab
// is a sheet, merges that sheet's current selection with the stored mode
// and centring, without asking about texts again. "Cancel" only closes it.
void confirm_merge(VantorApp& app, ui::Context<VantorApp>& cx);
void cancel_merge(VantorApp& app, ui::Context<VantorApp>& cx);

// The modal "mc-modal" on its backdrop "mc-modal-backdrop", with
// "mc-modal-cancel" and "mc-modal-ok".
ui::AnyElement render_merge_confirm_modal(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
