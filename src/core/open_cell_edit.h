// A cell still being typed is the user's work: before a sheet is saved,
// asked about, converted or put away, its open cell edit is committed.
#pragma once

#include "datatable/editing/commit.h"
#include "src/core/tabs.h"

namespace vantorix {

inline bool cell_editor_open(const DataTable& t) {
    return t.edit.edit_mode == datatable::EditMode::Editing || t.edit.edit_mode == datatable::EditMode::Point;
}

// Commits the sheet's open cell edit; true when an editor is still open
// afterwards (a value the cell refuses keeps it open, with the refusal
// shown).
inline bool commit_open_cell_edit(const SheetHandle& sheet, ui::App& app) {
    if (!cell_editor_open(sheet.read())) return false;
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        datatable::commit_edit(t);
        scx.notify();
    });
    return cell_editor_open(sheet.read());
}

// The same for every sheet the panes show; true when an editor is still
// open afterwards.
inline bool commit_open_cell_edits(const Workspace& workspace, ui::App& app) {
    std::vector<SheetHandle> sheets;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* s = tab.sheet(); s && cell_editor_open(s->read())) sheets.push_back(*s);
    bool still_open = false;
    for (const SheetHandle& s : sheets) still_open = commit_open_cell_edit(s, app) || still_open;
    return still_open;
}

}  // namespace vantorix
