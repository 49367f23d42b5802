// Creating, duplicating, splitting, moving, renaming and closing tabs, with
// the window's follow-up of each change: the formula bars, the dirty flag,
// the sheet registries, the project tree and the collaboration operations.
#include <algorithm>

#include "platform/core/ascii.h"
#include "platform/core/log.h"
#include "sheetcore/text_space.h"
#include "src/app/app_state.h"
#include "src/collab/collab_attach.h"
#include "src/core/open_cell_edit.h"
#include "src/panes/file_tree.h"

namespace vantorix {

namespace {

constexpr const char* kAppTabsLog = "vantorix::app_tabs";

std::optional<Uuid> sheet_id_of(const SheetHandle& sheet) { return sheet.read().collab.collab_sheet_id; }

}  // namespace

std::string VantorApp::next_default_name(const char* prefix, uint64_t& counter, bool increment_first) {
    // A default name never repeats the name of an open or closed tab, in
    // any case: two sheets of one name would mislead formulas and SQL views
    // (which match names without regard to case) and the name-derived
    // collaboration ids.
    for (;;) {
        if (increment_first) ++counter;
        std::string name = prefix + std::to_string(counter);
        if (!increment_first) ++counter;
        if (!workspace.any_tab([&](const Tab& t) { return platform::ascii_iequals(t.name, name); })) return name;
    }
}

SheetHandle VantorApp::append_sheet_tab(const std::string& name, ui::Context<VantorApp>& cx) {
    SheetHandle sheet = new_sheet(cx.app());
    watch_sheet(sheet, cx);
    attach_js_formula_host(sheet, cx);
    Tab tab;
    tab.kind = tab_kind::Sheet{sheet};
    tab.name = name;
    tab.id = workspace.take_tab_id();
    workspace.tab_names.insert(name, tab.id);
    workspace.panes[workspace.active_pane].tabs.push_back(std::move(tab));
    return sheet;
}

void VantorApp::add_sheet_tab(ui::Context<VantorApp>& cx) {
    std::string name = next_default_name("Sheet ", workspace.sheet_counter, true);
    if (collab.has_document()) {
        // A renamed shared sheet keeps the id of its old name: a new sheet
        // passes over a name whose id a sheet of the document holds, or the
        // server would refuse it and its edits would land in that sheet.
        auto held = [&](const std::string& candidate) {
            const Uuid id = sheet_id_for_name(candidate);
            return workspace.any_tab([&](const Tab& t) { return t.sheet() && sheet_id_of(*t.sheet()) == id; });
        };
        while (held(name)) name = next_default_name("Sheet ", workspace.sheet_counter, true);
    }
    SheetHandle sheet = append_sheet_tab(name, cx);
    Pane& pane = workspace.panes[workspace.active_pane];
    pane.active = pane.tabs.size() - 1;

    focus_active_sheet = true;
    sync_fx_bars(cx);
    project.dirty = true;
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);

    if (collab.has_document()) {
        const Uuid id = sheet_id_for_name(name);
        // Its cells, rows, columns and sorts go to the session like those of
        // the sheets the document was opened with.
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
            connect_sheet(t, collab.link, id, !collab.can_edit);
        });
        collab.sheet_links[sheet.id()] = collab.link;
        send_doc_op(doc_op::SheetInsert{id, name, std::nullopt, SheetKind::Grid});
    }
    cx.notify();
}

void VantorApp::add_sheet_tab_in_pane(size_t pane, ui::Context<VantorApp>& cx) {
    if (pane >= workspace.panes.size()) return;
    workspace.active_pane = pane;
    add_sheet_tab(cx);
}

void VantorApp::new_paper_tab(ui::Context<VantorApp>& cx) {
    auto paper = cx.app().new_entity<TypstTab>(TypstTab::create);

    Tab tab;
    tab.kind = tab_kind::Paper{paper};
    tab.name = next_default_name("Paper ", workspace.paper_counter, false);
    tab.id = workspace.take_tab_id();
    tab.category = TabCategory::Paper;
    workspace.tab_names.insert(tab.name, tab.id);
    const std::string name = tab.name;
    Pane& pane = workspace.panes[workspace.active_pane];
    pane.tabs.push_back(std::move(tab));
    pane.active = pane.tabs.size() - 1;
    // The keys go into the new Paper's source.
    focus_active_sheet = true;

    project.dirty = true;
    refresh_file_tree(cx);

    const Uuid id = paper_id_for_name(name);
    collab.paper_ids[name] = id;
    send_doc_op(doc_op::PaperInsert{id, name, std::nullopt});
    cx.notify();
}

void VantorApp::duplicate_tab(size_t pane_index, size_t index, ui::Context<VantorApp>& cx) {
    if (pane_index >= workspace.panes.size() || index >= workspace.panes[pane_index].tabs.size()) return;
    Pane& pane = workspace.panes[pane_index];
    Tab copy = pane.tabs[index].copy_onto_same_content();
    // Sheets are found by name without regard to case.
    copy.name = workspace.unique_name_ignoring_ascii_case(copy.name + " (copy)");
    // The counter moves although the name does not use it.
    ++workspace.sheet_counter;
    copy.id = workspace.take_tab_id();
    workspace.tab_names.insert(copy.name, copy.id);
    pane.tabs.insert(pane.tabs.begin() + static_cast<ptrdiff_t>(index + 1), std::move(copy));
    pane.active = index + 1;

    panes.tab_context_menu.reset();
    sync_fx_bars(cx);
    project.dirty = true;
    rebuild_sheet_registries(false, cx);
    cx.notify();
}

void VantorApp::split_right(size_t pane_index, size_t index, ui::Context<VantorApp>& cx) {
    if (workspace.panes.size() >= 3 || pane_index >= workspace.panes.size() ||
        index >= workspace.panes[pane_index].tabs.size())
        return;
    // The copy keeps the tab's id and is not registered under its name.
    Tab copy = workspace.panes[pane_index].tabs[index].copy_onto_same_content();
    workspace.panes.insert(workspace.panes.begin() + static_cast<ptrdiff_t>(pane_index + 1),
                           Pane{{std::move(copy)}, 0});
    workspace.split_positions = equal_split_positions(workspace.panes.size());
    workspace.active_pane = pane_index + 1;
    panes.tab_context_menu.reset();
    if (pane_index < bars.fx_bars.size())
        bars.fx_bars.insert(bars.fx_bars.begin() + static_cast<ptrdiff_t>(pane_index + 1),
                       cx.app().new_entity<FxBar>(FxBar::create));
    sync_fx_bars(cx);
    cx.notify();
}

void VantorApp::after_tab_removed(const std::optional<size_t>& removed_pane, ui::Context<VantorApp>& cx) {
    if (removed_pane && *removed_pane < bars.fx_bars.size())
        bars.fx_bars.erase(bars.fx_bars.begin() + static_cast<ptrdiff_t>(*removed_pane));
    sync_fx_bars(cx);
    project.dirty = true;
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
}

void VantorApp::close_tab_keep(size_t pane_index, size_t index, ui::Context<VantorApp>& cx) {
    // A closed tab stays in the project, and its sheet is saved as it
    // stands: a cell still being typed goes into it.
    if (pane_index < workspace.panes.size() && index < workspace.panes[pane_index].tabs.size())
        if (const SheetHandle* sheet = workspace.panes[pane_index].tabs[index].sheet())
            commit_open_cell_edit(*sheet, cx.app());
    const bool shown = shows_active_tab(pane_index, index);
    auto removed = workspace.remove_tab(pane_index, index);
    if (!removed) return;
    // The keyboard was in the tab that went: it goes to the tab shown in
    // its place, not back to whatever held it before (another pane's grid).
    if (shown) focus_active_sheet = true;
    const bool sheet = removed->tab.sheet() != nullptr;
    const std::string name = removed->tab.name;
    workspace.closed_tabs.push_back(std::move(removed->tab));
    after_tab_removed(removed->removed_pane, cx);
    // A closed sheet is unknown to the Papers' references.
    if (sheet) refresh_papers_naming_sheet(name, cx);
    cx.notify();
}

bool VantorApp::shows_active_tab(size_t pane_index, size_t index) const {
    return pane_index == workspace.active_pane && pane_index < workspace.panes.size() &&
           index == workspace.panes[pane_index].active;
}

void VantorApp::close_tab(size_t pane_index, size_t index, ui::Context<VantorApp>& cx) {
    if (pane_index >= workspace.panes.size() || index >= workspace.panes[pane_index].tabs.size()) return;
    const Tab& closing = workspace.panes[pane_index].tabs[index];
    // What the shared document needs, noted before the tab goes.
    std::optional<SheetHandle> sheet;
    if (const SheetHandle* s = closing.sheet()) sheet = *s;
    std::optional<ui::Entity<TypstTab>> paper;
    if (const ui::Entity<TypstTab>* p = closing.paper()) paper = *p;
    const std::string name = closing.name;
    const uint64_t closing_id = closing.id;

    auto removed = workspace.remove_tab(pane_index, index);
    after_tab_removed(removed->removed_pane, cx);
    removed->tab = Tab{};
    // A closed sheet is unknown to the Papers' references.
    if (sheet) refresh_papers_naming_sheet(name, cx);
    // A Data View's private file goes with the last tab that shows it.
    if (sheet && !workspace.shows_sheet(*sheet)) release_data_view_file(closing_id);

    // A sheet or Paper that another tab (a duplicate, a split, a closed tab
    // kept in the project) still shows stays in the shared document.
    if (sheet && !workspace.shows_sheet(*sheet)) {
        auto link = collab.sheet_links.find(sheet->id());
        const std::optional<Uuid> id = sheet_id_of(*sheet);
        if (link != collab.sheet_links.end()) {
            if (id && link->second && !collab.applying_remote) link->second->send_op(doc_op::SheetRemove{*id});
            collab.sheet_links.erase(link);
        }
    }
    if (paper) {
        const bool still_shown = workspace.shows_paper(*paper);
        auto found = collab.paper_ids.find(name);
        if (!still_shown && found != collab.paper_ids.end()) {
            const Uuid id = found->second;
            collab.paper_ids.erase(found);
            if (collab.in_session) collab.paper_texts.erase(name);
            send_doc_op(doc_op::PaperRemove{id});
        }
    }
    cx.notify();
}

void VantorApp::move_tab(size_t from_pane, size_t from_index, size_t to_pane, size_t to_index,
                         ui::Context<VantorApp>& cx) {
    if (!workspace.move_tab(from_pane, from_index, to_pane, to_index)) return;
    panes.tab_drag.reset();
    project.dirty = true;
    sync_fx_bars(cx);

    if (!collab.applying_remote) {
        // The moved tab is the target pane's active tab now.
        const Pane& pane = workspace.panes[workspace.active_pane];
        const Tab& moved = pane.tabs[pane.active];
        const SheetHandle* sheet = moved.sheet();
        std::optional<Uuid> id = sheet ? sheet_id_of(*sheet) : std::nullopt;
        if (sheet && id && collab.sheet_links.count(sheet->id())) {
            std::optional<Uuid> after;
            for (size_t i = pane.active; i-- > 0 && !after;)
                if (const SheetHandle* left = pane.tabs[i].sheet()) after = sheet_id_of(*left);
            send_doc_op(doc_op::SheetReorder{*id, after ? std::optional<collab::Uuid>(*after) : std::nullopt});
        }
    }
    cx.notify();
}

void VantorApp::rename_tab(size_t pane_index, size_t index, std::string new_name, ui::Context<VantorApp>& cx) {
    new_name = std::string(sheetcore::trim(new_name));
    // A blank name ends the rename without a change.
    if (new_name.empty() || pane_index >= workspace.panes.size() ||
        index >= workspace.panes[pane_index].tabs.size())
        return;
    Tab& tab = workspace.panes[pane_index].tabs[index];
    if (tab.name == new_name) return;
    // Formulas, SQL and scripts find sheets by name, so two tabs may not
    // share one; copies of this tab (same id) do not count.
    const uint64_t id = tab.id;
    if (workspace.any_tab([&](const Tab& t) { return t.id != id && platform::ascii_iequals(t.name, new_name); })) {
        notify(NotificationKind::Error,
               "rename_tab: a tab named \"" + new_name + "\" already exists; choose another name", std::nullopt, cx);
        return;
    }
    const std::string old_name = tab.name;
    project.dirty = true;
    apply_tab_rename(id, old_name, new_name, cx);

    if (workspace.panes[pane_index].tabs[index].paper()) follow_paper_rename(old_name, new_name);
    cx.notify();
}

void VantorApp::follow_paper_rename(const std::string& old_name, const std::string& new_name) {
    Uuid paper_id = paper_id_for_name(old_name);
    if (auto it = collab.paper_ids.find(old_name); it != collab.paper_ids.end()) {
        paper_id = it->second;
        collab.paper_ids.emplace(new_name, it->second);
        collab.paper_ids.erase(old_name);
    }
    if (auto it = collab.paper_texts.find(old_name); it != collab.paper_texts.end()) {
        collab.paper_texts.emplace(new_name, std::move(it->second));
        collab.paper_texts.erase(old_name);
    }
    send_doc_op(doc_op::PaperRename{paper_id, new_name});
}

void VantorApp::begin_tab_rename(size_t pane_index, size_t index, ui::Window& window, ui::Context<VantorApp>& cx) {
    if (panes.rename_input || pane_index >= workspace.panes.size() || index >= workspace.panes[pane_index].tabs.size())
        return;
    const std::string name = workspace.panes[pane_index].tabs[index].name;
    const uint64_t tab_id = workspace.panes[pane_index].tabs[index].id;
    auto input = cx.app().new_entity<RenameInput>(
        [&](ui::Context<RenameInput>& icx) { return RenameInput::create(icx, name); });
    ui::Subscription events = cx.subscribe<RenameInputEvent>(
        input, [pane_index, tab_id](VantorApp& app, const RenameInputEvent& e, ui::Context<VantorApp>& acx) {
            // A late event (the blur after the input left the frame) finds
            // no rename and changes nothing.
            if (!app.panes.rename_input) return;
            app.panes.rename_input.reset();
            app.panes.tab_context_menu.reset();
            // The tab is found again by its id, in its own pane first; a tab
            // gone meanwhile takes no name.
            std::optional<std::pair<size_t, size_t>> at;
            const auto look_in = [&](size_t p) {
                const auto& tabs = app.workspace.panes[p].tabs;
                for (size_t i = 0; i < tabs.size() && !at; ++i)
                    if (tabs[i].id == tab_id) at = std::make_pair(p, i);
            };
            if (pane_index < app.workspace.panes.size()) look_in(pane_index);
            for (size_t p = 0; p < app.workspace.panes.size() && !at; ++p) look_in(p);
            if (at) app.rename_tab(at->first, at->second, e.text, acx);
            app.focus_active_sheet = true;
            acx.notify();
        });
    window.focus(input.read().focus_handle);
    // The press that started the rename asked for the sheet's focus, which
    // would end the rename at once.
    focus_active_sheet = false;
    panes.rename_input = TabRename{pane_index, index, tab_id, std::move(input), std::move(events)};
    panes.tab_context_menu.reset();
    cx.notify();
}

void VantorApp::accept_temporary_tab(size_t pane_index, size_t index, ui::Context<VantorApp>& cx) {
    if (pane_index >= workspace.panes.size() || index >= workspace.panes[pane_index].tabs.size()) return;
    Tab& tab = workspace.panes[pane_index].tabs[index];
    if (tab.name.empty()) {
        tab.name = next_default_name("Sheet ", workspace.sheet_counter, true);
        workspace.tab_names.rename(tab.id, tab.name);
    }
    tab.temporary = false;
    if (const SheetHandle* sheet = tab.sheet())
        sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.cursor = datatable::Cell{};
            t.view.selection_anchor = datatable::Cell{};
            scx.notify();
        });
    project.dirty = true;
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
    cx.notify();
}

// A tab or pane reached from the keyboard takes the keyboard too, as one
// clicked does: the keys typed next go into the sheet the formula bar and
// the status row now show, not into the grid of the pane left, which is
// still drawn.
void VantorApp::select_next_tab(ui::Context<VantorApp>& cx) {
    if (!workspace.select_next_tab()) return;
    focus_active_sheet = true;
    sync_fx_bars(cx);
    sync_tree_selection(cx);
    cx.notify();
}

void VantorApp::select_previous_tab(ui::Context<VantorApp>& cx) {
    if (!workspace.select_previous_tab()) return;
    focus_active_sheet = true;
    sync_fx_bars(cx);
    sync_tree_selection(cx);
    cx.notify();
}

void VantorApp::select_next_pane(ui::Context<VantorApp>& cx) {
    if (!workspace.select_next_pane()) return;
    focus_active_sheet = true;
    sync_fx_bars(cx);
    cx.notify();
}

void VantorApp::select_previous_pane(ui::Context<VantorApp>& cx) {
    if (!workspace.select_previous_pane()) return;
    focus_active_sheet = true;
    sync_fx_bars(cx);
    cx.notify();
}

void VantorApp::make_pane_active(size_t pane, ui::Context<VantorApp>& cx) {
    if (pane >= workspace.panes.size() || pane == workspace.active_pane) return;
    workspace.active_pane = pane;
    sync_fx_bars(cx);
    sync_tree_selection(cx);
    // The find card moves to this pane and searches what it shows.
    if (find_bar.active) refresh_find_matches(cx);
    cx.notify();
}

void VantorApp::send_doc_op(const DocOp& op) {
    if (collab.applying_remote || !collab.can_edit || !collab.has_document()) return;
    collab.link->send_op(op);
}

void VantorApp::refresh_file_tree(ui::Context<VantorApp>& cx) {
    // The server section shows what the session holds.
    if (collab_client.collab_session) {
        ServerListing listing{collab_client.collab_session->server, {}, collab_client.collab_session->folders};
        for (const ServerFile& f : collab_client.collab_session->files) listing.files.push_back({f.doc_id, f.path});
        file_tree.server_listing = std::move(listing);
    } else {
        file_tree.server_listing.reset();
    }
    std::vector<widgets::TreeItem> items = build_file_tree_items(*this);
    if (file_tree.state)
        file_tree.state->update(cx.app(), [&](widgets::TreeState& t, ui::Context<widgets::TreeState>& tcx) {
            t.set_items(std::move(items), tcx);
        });
    else
        file_tree.state = cx.app().new_entity<widgets::TreeState>(
            [&](ui::Context<widgets::TreeState>& tcx) { return widgets::TreeState(tcx, "tree", std::move(items)); });
    sync_tree_selection(cx);
}

void VantorApp::sync_tree_selection(ui::Context<VantorApp>& cx) {
    if (!file_tree.state) return;
    // The active tab's row by its id, wherever folders and expansion put it;
    // none when the tab has no row.
    std::optional<std::string> id;
    size_t i = 0;
    for (size_t p = 0; p < workspace.panes.size(); ++p) {
        const Pane& pane = workspace.panes[p];
        if (p == workspace.active_pane && pane.active < pane.tabs.size()) {
            id = tab_row_id(pane.tabs[pane.active], i + pane.active);
            break;
        }
        i += pane.tabs.size();
    }
    file_tree.state->update(cx.app(), [&](widgets::TreeState& t, ui::Context<widgets::TreeState>& tcx) {
        if (t.selected_id() != id) t.select(std::move(id), tcx);
    });
}

}  // namespace vantorix
