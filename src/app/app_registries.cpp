// The window's cross-sheet registries: the snapshot of every sheet tab
// installed into every sheet, the formulas re-registered or re-evaluated
// over it, and the bookkeeping that keeps a request made while a rebuild
// settles from being lost.
#include <algorithm>
#include <functional>
#include <unordered_set>

#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/app/sheet_registries.h"

namespace vantorix {

namespace {

constexpr const char* kAppRegistriesLog = "vantorix::app_registries";

// Rounds a sheet may be evaluated again for results landing on the sheets
// it reads, beyond two per sheet tab: an acyclic chain settles well within
// that, a loop of sheets never does.
constexpr uint32_t kExtraLoopRounds = 8;

}  // namespace

void VantorApp::rebuild_sheet_registries(bool recalc, ui::Context<VantorApp>& cx) {
    if (registries.rebuilding) {
        VX_LOG_DEBUG(kAppRegistriesLog, "[registries] rebuild_sheet_registries skipped (already rebuilding)");
        // Kept for the deferred reset: two tabs added in one update cycle
        // must both be seen. A full rebuild covers a re-evaluation.
        registries.pending = registries.pending ? (*registries.pending && recalc) : recalc;
        return;
    }
    registries.rebuilding = true;
    VX_LOG_DEBUG(kAppRegistriesLog, "[registries] rebuild_sheet_registries START");

    ui::App& app = cx.app();
    auto sheets = std::make_shared<std::vector<SheetSnapshot>>();
    auto sources = std::make_shared<std::vector<SourceSnapshot>>();
    // What moved since the last rebuild: the names of the sheets whose
    // content or landed results changed, and whether any was an edit.
    std::vector<std::string> moved;
    bool edited = !recalc;
    std::unordered_map<uint64_t, std::pair<uint64_t, uint64_t>> counters;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s) continue;
            const DataTable& t = s->read();
            sheets->push_back(snapshot_sheet(tab.name, t));
            sources->push_back(
                SourceSnapshot{tab.name, t.data.dataset ? t.data.dataset->lazy_source : nullptr});
            const uint64_t content = t.content.change_counter;
            const uint64_t results = t.recalc.results_counter;
            counters[s->id()] = {content, results};
            const auto seen_content = registries.seen_change_counters.find(s->id());
            const auto seen_results = registries.seen_results_counters.find(s->id());
            const bool content_moved =
                seen_content == registries.seen_change_counters.end() || seen_content->second != content;
            const bool results_moved =
                seen_results == registries.seen_results_counters.end() || seen_results->second != results;
            edited |= content_moved;
            if (content_moved || results_moved) moved.push_back(tab.name);
        }
    const SheetRegistries installed{std::move(sheets), std::move(sources)};
    // The sheet tabs by name, in pane and tab order, for the formula
    // editors' completion of sheet names.
    std::vector<std::pair<std::string, uint64_t>> tab_names;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* s = tab.sheet()) tab_names.emplace_back(tab.name, s->id());

    // Readers of what moved recalculate; with nothing moved (an explicit
    // re-evaluation) every sheet's readers of other sheets do.
    std::function<bool(std::string_view)> reads;
    if (!moved.empty())
        reads = [&moved](std::string_view name) {
            return std::any_of(moved.begin(), moved.end(), [&](const std::string& m) { return sheet_names_match(m, name); });
        };
    // Results landing only because other results landed: a loop of sheets
    // reading each other never settles, so past the bound its readers are
    // cut with the circular-reference error. An edit starts afresh.
    if (edited) {
        registries.reader_rounds.clear();
        registries.cutting_loop = false;
    }
    const uint32_t max_rounds = static_cast<uint32_t>(2 * counters.size() + kExtraLoopRounds);

    // A sheet shown by two tabs is updated once.
    std::unordered_set<uint64_t> done;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s || !done.insert(s->id()).second) continue;
            if (recalc && !edited && !s->read().sheet_reader_cells(reads).empty() &&
                ++registries.reader_rounds[s->id()] > max_rounds && !registries.cutting_loop) {
                VX_LOG_WARN(kAppRegistriesLog, "[registries] sheets read each other in a loop; cut after {} rounds",
                            max_rounds);
                registries.cutting_loop = true;
            }
            std::vector<std::string> others;
            for (const auto& [name, id] : tab_names)
                if (id != s->id() && std::find(others.begin(), others.end(), name) == others.end())
                    others.push_back(name);
            s->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                install_sheet_registries(t, installed);
                // None while a commit holds the sheet's edit state aside.
                if (!t.edit.assist.sheet_names || *t.edit.assist.sheet_names != others)
                    t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(std::move(others));
                if (!recalc) t.rebuild_formulas();
                else if (registries.cutting_loop) t.cut_sheet_readers(reads);
                else t.recalc_sheet_readers(reads);
                if (t.recalc.refresh_plots) t.recalc.refresh_plots(t);
                scx.notify();
            });
        }
    // Seen as they were snapshotted: results landing while the readers
    // recalculate move the counter again and start the next round.
    for (const auto& [id, c] : counters) {
        registries.seen_change_counters[id] = c.first;
        registries.seen_results_counters[id] = c.second;
    }

    // Cleared only once the rebuild's own notifications have been delivered,
    // so the observers they reach cannot start a second rebuild.
    cx.defer([](VantorApp& a, ui::Context<VantorApp>& dcx) { a.reset_registries_rebuilding(dcx); });
}

void VantorApp::reset_registries_rebuilding(ui::Context<VantorApp>& cx) {
    VX_LOG_DEBUG(kAppRegistriesLog, "[registries] rebuild_sheet_registries END (deferred reset)");
    registries.rebuilding = false;
    if (const std::optional<bool> pending = std::exchange(registries.pending, std::nullopt))
        rebuild_sheet_registries(*pending, cx);
}

}  // namespace vantorix
