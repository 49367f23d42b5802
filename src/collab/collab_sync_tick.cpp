// The sync tick's push of what travels by comparison: each shared sheet's
// floating plots (one record text each) and its metadata document, sent
// only where they differ from what was last sent or received; and the
// cadence of the server listing's refresh.
#include <set>

#include "src/app/app_state.h"
#include "src/collab/remote_apply.h"
#include "src/collab/sheet_meta_sync.h"

namespace vantorix {

namespace {

// The sheets of the shared document with their tab names and ids, in pane
// and tab order, each once: a sheet tab whose table has a shared id and was
// given the session's link.
struct TakingPart {
    Uuid id;
    const DataTable* table;
    std::string name;
    uint64_t tab_id = 0;
};

std::vector<TakingPart> sheets_taking_part(const VantorApp& app) {
    std::vector<TakingPart> out;
    std::set<Uuid> ids;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s || !app.collab.sheet_links.count(s->id())) continue;
            const DataTable& t = s->read();
            if (!t.collab.collab_sheet_id || !ids.insert(*t.collab.collab_sheet_id).second) continue;
            out.push_back(TakingPart{*t.collab.collab_sheet_id, &t, tab.name, tab.id});
        }
    return out;
}

bool may_send(const VantorApp& app) {
    return app.collab_client.collab_session && app.collab.has_document() && app.collab.can_edit;
}

void push_plots(VantorApp& app) {
    CollabSession& session = *app.collab_client.collab_session;
    std::vector<DocOp> queue;
    std::set<Uuid> seen, sheets;
    for (const TakingPart& part : sheets_taking_part(app)) {
        sheets.insert(part.id);
        for (const datatable::EmbeddedPlot& plot : part.table->plots.list) {
            const Uuid plot_id = collab::floating_plot_id(part.id, plot.id).bytes;
            std::string text = plot_record_text(plot);
            seen.insert(plot_id);
            auto found = session.synced_plots.find(plot_id);
            if (found != session.synced_plots.end() && found->second.second == text) continue;
            session.synced_plots[plot_id] = {part.id, text};
            queue.push_back(doc_op::PlotSet{plot_id, part.id, std::move(text)});
        }
    }
    // Plots gone from a sheet that took part; a sheet no longer shown keeps
    // its plots in the shared document.
    for (auto it = session.synced_plots.begin(); it != session.synced_plots.end();) {
        if (!seen.count(it->first) && sheets.count(it->second.first)) {
            queue.push_back(doc_op::PlotSet{it->first, it->second.first, std::nullopt});
            it = session.synced_plots.erase(it);
        } else {
            ++it;
        }
    }
    for (DocOp& op : queue) app.collab.link->send_op(std::move(op));
}

void push_meta(VantorApp& app) {
    struct Changed {
        Uuid id;
        uint64_t fingerprint;
        std::string text;
    };
    std::vector<Changed> changed;
    const auto& synced = app.collab_client.collab_session->synced_meta;
    const KeptProjectContent& kept = app.project.kept;
    for (const TakingPart& part : sheets_taking_part(app)) {
        const uint64_t fp = sheet_meta_fingerprint(*part.table);
        if (auto it = synced.find(part.id); it != synced.end() && it->second == fp) continue;
        projectdef::CollectOptions options;
        options.sheet_name = part.name;
        if (auto e = kept.excel_extras.find(part.tab_id); e != kept.excel_extras.end()) options.window_extras = &e->second;
        if (auto p = kept.pivots.find(part.tab_id); p != kept.pivots.end()) options.window_pivots = &p->second;
        changed.push_back(Changed{part.id, fp, sheet_meta_document(*part.table, options)});
    }
    if (!app.collab_client.collab_session || !app.collab.link) return;
    for (Changed& c : changed) {
        app.collab_client.collab_session->synced_meta[c.id] = c.fingerprint;
        app.collab.link->send_op(doc_op::StyleApply{c.id, whole_sheet_range(), std::move(c.text)});
    }
}

}  // namespace

void VantorApp::collab_sync_tick(ui::Context<VantorApp>& cx) {
    if (may_send(*this)) push_plots(*this);
    if (may_send(*this)) push_meta(*this);
    ++collab_client.collab_sync_ticks;
    // Every tenth tick the server's file listing is asked for again (it
    // does nothing without a session); the count is the tests' window on it.
    if (collab_client.collab_sync_ticks % 10 == 0) {
        ++collab_client.collab_listing_refreshes;
        refresh_server_listing(cx);
    }
}

}  // namespace vantorix
