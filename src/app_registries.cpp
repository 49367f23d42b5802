// The window's cross-sheet registries: the snapshot of every sheet tab
// installed into every sheet, the formulas re-registered or re-evaluated
// over it, and the bookkeeping that keeps a request made while a rebuild
// settles from being lost.
#include <unordered_set>

#include "platform/core/log.h"
#include "src/app_state.h"
#include "src/sheet_registries.h"

namespace vantorix {

namespace {

constexpr const char* kLogTarget = "vantorix::app_registries";

}  // namespace

void VantorApp::rebuild_sheet_registries(bool recalc, ui::Context<VantorApp>& cx) {
    if (registries.rebuilding) {
        VX_LOG_DEBUG(kLogTarget, "[registries] rebuild_sheet_registries skipped (already rebuilding)");
        // Kept for the deferred reset: two tabs added in one update cycle
        // must both be seen. A full rebuild covers a re-evaluation.
        registries.pending = registries.pending ? (*registries.pending && recalc) : recalc;
        return;
    }
    registries.rebuilding = true;
    VX_LOG_DEBUG(kLogTarget, "[registries] rebuild_sheet_registries START");

    ui::App& app = cx.app();
    auto sheets = std::make_shared<std::vector<SheetSnapshot>>();
    auto sources = std::make_shared<std::vector<SourceSnapshot>>();
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s) continue;
            const DataTable& t = s->read();
            sheets->push_back(snapshot_sheet(tab.name, t));
            sources->push_back(
                SourceSnapshot{tab.name, t.data.dataset ? t.data.dataset->lazy_source : nullptr});
        }
    const SheetRegistries installed{std::move(sheets), std::move(sources)};

    // A sheet shown by two tabs is updated once.
    std::unordered_set<uint64_t> done;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s || !done.insert(s->id()).second) continue;
            s->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                install_sheet_registries(t, installed);
                if (recalc) t.recalc_sheet_readers();
                else t.rebuild_formulas();
                if (t.recalc.refresh_plots) t.recalc.refresh_plots(t);
                scx.notify();
            });
            registries.seen_change_counters[s->id()] = s->read().content.change_counter;
        }

    // Cleared only once the rebuild's own notifications have been delivered,
    // so the observers they reach cannot start a second rebuild.
    cx.defer([](VantorApp& a, ui::Context<VantorApp>& dcx) { a.reset_registries_rebuilding(dcx); });
}

void VantorApp::reset_registries_rebuilding(ui::Context<VantorApp>& cx) {
    VX_LOG_DEBUG(kLogTarget, "[registries] rebuild_sheet_registries END (deferred reset)");
    registries.rebuilding = false;
    if (const std::optional<bool> pending = std::exchange(registries.pending, std::nullopt))
        rebuild_sheet_registries(*pending, cx);
}

}  // namespace vantorix
