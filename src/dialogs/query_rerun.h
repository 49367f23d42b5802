// Running a tab's query again after the unsaved-edits confirmation: the
// pending request (the tab by position and by id), the confirmation drawn
// over the window, and its two buttons. The query runs on the window's
// local query database, on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/app.h"
#include "platform/ui/element.h"

namespace vantorix {

class VantorApp;

// The tab to refresh: its position when the confirmation was raised and
// its id, so that a tab moved meanwhile is not refreshed in its place.
struct RerunRequest {
    size_t pane = 0;
    size_t tab = 0;
    uint64_t tab_id = 0;
};

// Raises the confirmation for the tab at (pane, tab); nothing when no tab
// stands there.
void request_rerun_query(VantorApp& app, size_t pane, size_t tab, ui::Context<VantorApp>& cx);

// "Refresh query" on a result tab, local or of a warehouse: runs its query
// again at once, or, while the sheet holds edits not yet saved, raises the
// confirmation first so that the result never replaces typed work unasked.
void refresh_result_tab(VantorApp& app, size_t pane, size_t tab, ui::Context<VantorApp>& cx);

// "Re-run": closes the confirmation and runs the tab's query again. A local
// query runs here and its result is installed as "Query Result" (unsaved
// edits cleared, the project changed), or one error card shows and the data
// stay; a warehouse result is refreshed on its connection
// (`VantorApp::refresh_query_result`). A tab that moved, has no query or is
// not a sheet is left alone.
void confirm_rerun_query(VantorApp& app, ui::Context<VantorApp>& cx);
void cancel_rerun_query(VantorApp& app, ui::Context<VantorApp>& cx);

// "Tab has unsaved edits" over the window while a request is pending.
ui::AnyElement render_rerun_confirm(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
