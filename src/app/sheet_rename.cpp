// A sheet tab taking a new name: formulas, list rules, links, plots, pivots
// and defined names of the whole project that named the sheet by its old
// name name it by the new one, so that what they read stays what it was.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/history/history.h"
#include "datatable/model/embedded_plots.h"
#include "datatable/model/hyperlinks.h"
#include "formula/references.h"
#include "platform/core/log.h"
#include "projectdef/model/defined_names.h"
#include "src/app/app_state.h"
#include "src/app/sheet_registries.h"

namespace vantorix {

namespace {

constexpr const char* kSheetRenameLog = "vantorix::sheet_rename";

// A rule's bound or list source naming the sheet, with or without its
// leading "=" (a list source reads either way).
bool follow_rule_formula(std::optional<std::string>& formula, std::string_view from, std::string_view to) {
    if (!formula || formula->empty()) return false;
    const bool bare = formula->front() != '=';
    std::string after = formula::rename_sheet_refs(bare ? "=" + *formula : *formula, from, to);
    if (bare) after.erase(0, 1);
    if (after == *formula) return false;
    formula = std::move(after);
    return true;
}

// One sheet's own references to the renamed sheet. The texts are put in
// place as Undo puts texts back (no step of their own: the rename is not
// an edit of this sheet); the registries' rebuild that follows evaluates
// them again.
size_t follow_in_sheet(DataTable& t, std::string_view from, std::string_view to, bool report) {
    size_t moved = 0;
    std::vector<std::pair<datatable::Cell, std::string>> writes;
    for (const auto& [cell, text] : *t.content.cell_texts) {
        if (text.size() < 2 || text.front() != '=') continue;
        std::string after = formula::rename_sheet_refs(text, from, to);
        if (after != text) writes.emplace_back(cell, std::move(after));
    }
    // The texts before, for the shared document: its copy of the sheet
    // must read the new name too, or a peer joining later would get the old
    // one. A peer's rename is not reported back: that peer reports its own.
    datatable::CellTextMap before;
    std::vector<datatable::Cell> cells;
    for (auto& [cell, text] : writes) {
        if (auto it = t.content.cell_texts->find(cell); it != t.content.cell_texts->end())
            before.insert_or_assign(cell, it->second);
        cells.push_back(cell);
        t.restore_cell_text(cell.row, cell.col, std::move(text));
    }
    if (report && !cells.empty() && !t.edit.view_only && t.reporting()) t.report_text_changes(before, &cells);
    moved += writes.size();

    // The texts the steps hold: an Undo of an earlier edit of such a
    // formula puts it back naming the sheet as it is named now. So do the
    // texts a Merge cleared, a block's records and anchor and a random
    // draw's formula; a structural step's side (a row or column step, a
    // sort) follows when it is installed.
    const auto follow = [&](std::string& text) {
        if (text.size() >= 2 && text.front() == '=') text = formula::rename_sheet_refs(text, from, to);
    };
    for (auto* stack : {&t.history.undo_stack, &t.history.redo_stack})
        for (datatable::HistoryEntry& entry : *stack) {
            if (entry.structure) entry.sheet_renames.emplace_back(std::string(from), std::string(to));
            if (entry.anchor_before) follow(*entry.anchor_before);
            follow(entry.anchor_after);
            if (entry.cache_entry) follow(entry.cache_entry->formula);
            for (datatable::RandomDraw& draw : entry.random_draws) {
                follow(draw.formula);
                follow(draw.cache_entry.formula);
            }
            const bool ids = entry.text_ids.size() == entry.cells.size();
            for (size_t i = 0; i < entry.cells.size(); ++i) {
                datatable::CellUndoRecord& r = entry.cells[i];
                if (!r.text.empty() && r.text.front() == '=') r.text = formula::rename_sheet_refs(r.text, from, to);
                if (!r.previous || r.previous->empty() || r.previous->front() != '=') continue;
                std::string after = formula::rename_sheet_refs(*r.previous, from, to);
                if (after == *r.previous) continue;
                r.previous = std::move(after);
                // The stored id names the old text.
                if (ids) entry.text_ids[i] = datatable::kNoTextId;
            }
        }

    datatable::ValidationRules rules = *datatable::editing_state(t).validation.rules;
    bool rules_moved = false;
    for (datatable::ValidationRule& rule : rules) {
        rules_moved |= follow_rule_formula(rule.formula1, from, to);
        rules_moved |= follow_rule_formula(rule.formula2, from, to);
    }
    if (rules_moved) {
        datatable::install_validation_rules(t, std::make_shared<const datatable::ValidationRules>(std::move(rules)));
        t.edit.meta_changed = true;
        ++moved;
    }

    // A link into the sheet ("#'Sheet 1'!B7") still goes where it went.
    std::optional<datatable::HyperlinkMap> relinked;
    for (const auto& [cell, link] : *t.links.hyperlinks) {
        if (link.target.size() < 2 || link.target.front() != '#') continue;
        std::string after = formula::rename_sheet_refs("=" + link.target.substr(1), from, to);
        after.front() = '#';
        if (after == link.target) continue;
        if (!relinked) relinked = *t.links.hyperlinks;
        (*relinked)[cell].target = std::move(after);
    }
    if (relinked) {
        t.links.hyperlinks = std::make_shared<const datatable::HyperlinkMap>(std::move(*relinked));
        t.edit.meta_changed = true;
        ++moved;
    }

    for (datatable::EmbeddedPlot& plot : t.plots.list) {
        std::string now = datatable::rewrite_plot_quoted_refs(
            plot.source, [&](const std::string& f) { return formula::rename_sheet_refs(f, from, to); });
        if (now == plot.source) continue;
        plot.source = std::move(now);
        t.edit.meta_changed = true;
        ++moved;
    }

    for (datatable::EmbeddedPivot& pivot : t.view.embedded_pivots) {
        bool renamed = false;
        if (sheet_names_match(pivot.source_sheet, from)) {
            pivot.source_sheet = std::string(to);
            renamed = true;
        }
        if (sheet_names_match(pivot.config.source_sheet, from)) {
            pivot.config.source_sheet = std::string(to);
            renamed = true;
        }
        if (!renamed) continue;
        t.edit.meta_changed = true;
        ++moved;
    }
    return moved;
}

// The stored text of the plot the plot editor edits; none without one.
std::optional<std::string> edited_plot_text(const VantorApp& app) {
    const std::optional<std::pair<size_t, uint64_t>>& at = app.plot_editor.active_plot;
    if (!at || at->first >= app.workspace.panes.size()) return std::nullopt;
    for (const Tab& tab : app.workspace.panes[at->first].tabs)
        if (const SheetHandle* sheet = tab.sheet())
            if (const datatable::EmbeddedPlot* plot = sheet->read().plots.find(at->second)) return plot->source;
    return std::nullopt;
}

}  // namespace

void VantorApp::apply_tab_rename(uint64_t tab_id, const std::string& old_name, const std::string& new_name,
                                 ui::Context<VantorApp>& cx) {
    // Copies of the tab (a split) show the same content under the same name,
    // one closed with "Close" too: reopened, it shows the name the sheet has.
    for (Pane& p : workspace.panes)
        for (Tab& t : p.tabs)
            if (t.id == tab_id) t.name = new_name;
    for (Tab& t : workspace.closed_tabs)
        if (t.id == tab_id) t.name = new_name;
    workspace.tab_names.rename(tab_id, new_name);
    std::optional<SheetHandle> sheet;
    for (const Pane& p : workspace.panes)
        for (const Tab& t : p.tabs)
            if (t.id == tab_id && t.sheet()) sheet = *t.sheet();
    if (sheet) {
        // The session hears of the rename before the formulas that moved
        // with it (a peer's own rename arrives here muted).
        if (const auto sid = sheet->read().collab.collab_sheet_id; sid && collab.sheet_links.count(sheet->id()))
            send_doc_op(doc_op::SheetRename{*sid, new_name});
        follow_sheet_rename(old_name, new_name, cx);
    }
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
    if (sheet) {
        // Papers find sheets by name: what both names lead to has changed.
        refresh_papers_naming_sheet(old_name, cx);
        refresh_papers_naming_sheet(new_name, cx);
    }
}

void VantorApp::follow_sheet_rename(const std::string& old_name, const std::string& new_name,
                                    ui::Context<VantorApp>& cx) {
    // Closed tabs are still in the project and follow as open ones do; a
    // sheet shown by two tabs is rewritten once.
    std::vector<const Tab*> tabs;
    for (const Pane& p : workspace.panes)
        for (const Tab& t : p.tabs) tabs.push_back(&t);
    for (const Tab& t : workspace.closed_tabs) tabs.push_back(&t);
    std::unordered_set<uint64_t> seen;
    size_t moved = 0;
    const bool report = !collab.applying_remote;
    // The plot editor holds its plot's text in its builder and its Source
    // editor: a title still waiting for its commit goes into the plot first,
    // and the editor takes the rewritten text after, or its next edit would
    // write the old name back and the plot would lose its data.
    commit_waiting_builder_edit(cx);
    const std::optional<std::string> edited_before = edited_plot_text(*this);
    for (const Tab* tab : tabs) {
        const SheetHandle* sheet = tab->sheet();
        if (!sheet || !seen.insert(sheet->id()).second) continue;
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            if (const size_t n = follow_in_sheet(t, old_name, new_name, report)) {
                moved += n;
                scx.notify();
            }
        });
    }

    if (edited_before && edited_plot_text(*this) != edited_before)
        follow_replaced_plot_text(plot_editor.active_plot->second, cx);
    // The plot editor's undo steps are texts of that plot: as a formula's
    // undo steps do, they name the sheet anew, so an undo after the rename
    // reads the sheet it read before.
    for (std::string& step : plot_editor.undo_ring)
        step = datatable::rewrite_plot_quoted_refs(
            step, [&](const std::string& f) { return formula::rename_sheet_refs(f, old_name, new_name); });

    // What a loaded project keeps beside its sheets is written back by
    // every save: it follows too.
    KeptProjectContent& kept = project.kept;
    for (auto& [id, records] : kept.pivots) {
        (void)id;
        for (projectdef::EmbeddedPivotRecord& r : records) {
            if (sheet_names_match(r.source_sheet, old_name)) r.source_sheet = new_name;
            if (sheet_names_match(r.config.source_sheet, old_name)) r.config.source_sheet = new_name;
        }
    }
    projectdef::rename_sheet_in_defined_names(kept.defined_names, old_name, new_name);
    if (moved)
        VX_LOG_DEBUG(kSheetRenameLog, "[follow_sheet_rename] {} references follow {} to {}", moved, old_name, new_name);
}

}  // namespace vantorix
