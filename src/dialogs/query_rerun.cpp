#include "src/dialogs/query_rerun.h"

#include <memory>

#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/dialogs/dialog_card.h"
#include "src/query/error_format.h"

namespace vantorix {

using ui::px;

namespace {

Tab* tab_at(VantorApp& app, size_t pane, size_t tab) {
    if (pane >= app.workspace.panes.size()) return nullptr;
    Pane& p = app.workspace.panes[pane];
    return tab < p.tabs.size() ? &p.tabs[tab] : nullptr;
}

}  // namespace

void request_rerun_query(VantorApp& app, size_t pane, size_t tab, ui::Context<VantorApp>& cx) {
    const Tab* t = tab_at(app, pane, tab);
    if (!t) return;
    app.dialogs.pending_rerun = RerunRequest{pane, tab, t->id};
    cx.notify();
}

void refresh_result_tab(VantorApp& app, size_t pane, size_t tab, ui::Context<VantorApp>& cx) {
    const Tab* t = tab_at(app, pane, tab);
    if (!t || (!t->source_query && !t->origin) || !t->sheet()) return;
    const SheetHandle sheet = *t->sheet();
    const auto saved = app.project.saved_change_counters.find(sheet.id());
    const bool edited = saved == app.project.saved_change_counters.end() || saved->second != sheet.read().save_mark();
    request_rerun_query(app, pane, tab, cx);
    if (!edited) confirm_rerun_query(app, cx);
}

void cancel_rerun_query(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.dialogs.pending_rerun.reset();
    cx.notify();
}

void confirm_rerun_query(VantorApp& app, ui::Context<VantorApp>& cx) {
    const std::optional<RerunRequest> request = std::exchange(app.dialogs.pending_rerun, std::nullopt);
    cx.notify();
    if (!request) return;
    Tab* tab = tab_at(app, request->pane, request->tab);
    // The tab may have moved since the confirmation was raised (an
    // assistant, a macro or a peer): only the tab it named is refreshed.
    if (!tab || tab->id != request->tab_id || (!tab->source_query && !tab->origin) || !tab->sheet()) return;
    // A warehouse result runs again on its own connection, never on the
    // window's local database.
    if (tab->origin) {
        app.refresh_query_result(request->pane, request->tab, request->tab_id, cx);
        return;
    }
    const std::string query = *tab->source_query;
    const SheetHandle sheet = *tab->sheet();

    platform::Result<QueryResult> result = app.run_local_query(query);
    if (result) {
        auto dataset = std::make_shared<datatable::Dataset>(
            datatable::Dataset::from_rows("Query Result", std::move(result->columns), std::move(result->rows)));
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.load_dataset(std::move(dataset));
            t.edit.modified = false;
            scx.notify();
        });
        app.project.saved_change_counters[sheet.id()] = sheet.read().save_mark();
        app.project.dirty = true;
    } else {
        // The same local database as the run-query command: its card reads
        // the same, titled with the database's own reason.
        error_format::FormattedError card = error_format::database_error("Query failed", result.message(), query);
        app.notify_error(std::move(card.title), std::move(card.detail), cx);
    }
    // The query ran inside this call: the tab may be gone only if it was
    // never there, but its position is checked again all the same.
    if (Tab* still = tab_at(app, request->pane, request->tab); still && still->id == request->tab_id)
        still->loading = false;
    cx.notify();
}

ui::AnyElement render_rerun_confirm(VantorApp& app, ui::Window&, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme th = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    (void)app;
    auto button = [&](const char* id, const char* label, bool primary, void (*act)(VantorApp&, ui::Context<VantorApp>&)) {
        return dialog_action_button(th, self, id, label, primary, act);
    };
    ui::Div card = dialog_card(th, "rerun-confirm", 380);
    card.child(ui::div().font_weight(600).child("Tab has unsaved edits"))
        .child(ui::div().text_color(th.text_muted).child("Running the query will replace all current data. Continue?"))
        .child(dialog_button_row(button("rerun-confirm-cancel", "Cancel", false, cancel_rerun_query),
                                 button("rerun-confirm-ok", "Re-run", true, confirm_rerun_query)));
    return dialog_backdrop("rerun-confirm-backdrop").child(std::move(card)).into_any();
}

}  // namespace vantorix
