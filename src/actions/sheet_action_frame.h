// The steps every sheet action body shares: the active tab's sheet updated
// inside the root object's update, and the refusals of a content edit with
// the notice the window's sheet observer shows as a card.
#pragma once

#include <optional>
#include <string>

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "src/app/app_state.h"

namespace vantorix {

// The sheet action frame's last step: the active tab's sheet, updated inside
// the root object's update; without an active sheet tab nothing happens.
template <class F>
void on_active_sheet(VantorApp& app, ui::Context<VantorApp>& cx, F&& f) {
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    sheet->update(cx.app(), [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) { f(t, scx); });
}

// Commits a cell edit left open (in the cell or the formula bar) before an
// action moves, removes or rewrites cells: committed afterwards, the typed
// text would land in whatever cell then stands at the edited position, over
// its contents. False while the editor stays open (its value refused by the
// cell's validation); the action then leaves the sheet alone.
inline bool commit_open_edit(datatable::DataTable& t) {
    using datatable::EditMode;
    if (t.edit.edit_mode == EditMode::Editing || t.edit.edit_mode == EditMode::Point) datatable::commit_edit(t);
    return t.edit.edit_mode != EditMode::Editing && t.edit.edit_mode != EditMode::Point;
}

// Whether an edit of the sheet's content is refused: a view-only shared
// sheet raises the view-only notice, a Data View the read-only one.
inline bool refuse_content_edit(datatable::DataTable& t) {
    if (t.edit.view_only) t.edit.view_only_notice = true;
    else if (t.is_data_view()) t.edit.data_view_notice = true;
    else return false;
    t.host().notify();
    return true;
}

// The sheet operations refuse a view-only sheet with the general read-only
// mark, which the window turns into the view-only card for such a sheet;
// the bodies raise the view-only notice before them all the same.
inline bool refuse_view_only(datatable::DataTable& t) {
    if (!t.edit.view_only) return false;
    t.edit.view_only_notice = true;
    t.host().notify();
    return true;
}

// The text the sheet holds for a cell itself (none for a data-set value).
inline std::optional<std::string> own_text(const datatable::DataTable& t, const datatable::Cell& c) {
    auto it = t.content.cell_texts->find(c);
    if (it == t.content.cell_texts->end()) return std::nullopt;
    return it->second;
}

}  // namespace vantorix
