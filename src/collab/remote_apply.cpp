// Applying the server's batches of other collaborators' operations: the
// sequence check, cell, row, column and sort operations on the shared
// sheets, and the tabs, Papers and resources peers add, remove, rename and
// move.
#include "src/collab/remote_apply.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "datatable/editing/edit_state.h"
#include "platform/core/log.h"
#include "src/app/app_state.h"
#include "src/collab/collab_attach.h"
#include "src/collab/sheet_meta_sync.h"

namespace vantorix {

namespace {

constexpr const char* kRemoteApplyLog = "vantorix::modal_connect";

namespace op = collab::doc_op;

// The most rows and columns one peer's insert may add: a workbook sheet's
// whole grid, 2^20 rows and 2^14 columns.
constexpr uint64_t kRemoteInsertRowLimit = 1'048'576;
constexpr uint64_t kRemoteInsertColLimit = 16'384;

// Runs `f` with the app's applying_remote set, so that the window's own
// change hooks send nothing back; the flag is put back afterwards.
template <class F>
void as_remote(VantorApp& app, F&& f) {
    const bool before = app.collab.applying_remote;
    app.collab.applying_remote = true;
    f();
    app.collab.applying_remote = before;
}

// Runs `f` on the sheet with its changes muted, so that nothing reaches
// its change listener; the flag is put back afterwards.
template <class F>
void on_sheet_muted(const SheetHandle& sheet, ui::Context<VantorApp>& cx, F&& f) {
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        const bool before = t.collab.changes_muted;
        t.collab.changes_muted = true;
        f(t, scx);
        t.collab.changes_muted = before;
    });
}

void touch(std::vector<SheetHandle>& touched, const SheetHandle& sheet) {
    if (std::find(touched.begin(), touched.end(), sheet) == touched.end()) touched.push_back(sheet);
}

struct TabPlace {
    size_t pane = 0;
    size_t index = 0;
};

std::optional<TabPlace> find_sheet_tab(const VantorApp& app, const Uuid& id) {
    const auto& panes = app.workspace.panes;
    for (size_t p = 0; p < panes.size(); ++p)
        for (size_t t = 0; t < panes[p].tabs.size(); ++t)
            if (const SheetHandle* s = panes[p].tabs[t].sheet(); s && s->read().collab.collab_sheet_id == id)
                return TabPlace{p, t};
    return std::nullopt;
}

std::optional<TabPlace> find_paper_tab(const VantorApp& app, const std::string& name) {
    const auto& panes = app.workspace.panes;
    for (size_t p = 0; p < panes.size(); ++p)
        for (size_t t = 0; t < panes[p].tabs.size(); ++t)
            if (panes[p].tabs[t].paper() && panes[p].tabs[t].name == name) return TabPlace{p, t};
    return std::nullopt;
}

// The row, column and sort operations' common end: the store and formula
// cache rebuilt from the texts, the sheet marked and repainted.
void after_structure(DataTable& t, ui::Context<DataTable>& scx) {
    t.rebuild_cell_store();
    t.refresh_formula_cache();
    t.edit.modified = true;
    scx.notify();
}

// Where one row or column index goes under a peer's insert, delete or
// sort: the index itself when the operation leaves it in place.
struct AxisMove {
    bool rows = true;
    std::function<uint64_t(uint64_t)> to;
};

AxisMove inserted(bool rows, uint32_t at, uint32_t count) {
    return {rows, [=](uint64_t i) { return i >= at ? i + count : i; }};
}

// An index inside the deleted span lands on the first index after it,
// which is where the rest of the sheet closed up.
AxisMove deleted(bool rows, uint32_t at, uint32_t count) {
    const uint64_t end = static_cast<uint64_t>(at) + count;
    return {rows, [=](uint64_t i) { return i >= end ? i - count : i >= at ? at : i; }};
}

AxisMove sorted(uint64_t row0, const std::vector<uint32_t>& perm) {
    // New row row0 + i took old row row0 + perm[i].
    std::vector<uint64_t> to_new(perm.size());
    for (size_t i = 0; i < perm.size(); ++i) to_new[perm[i]] = row0 + i;
    return {true, [row0, to_new = std::move(to_new)](uint64_t r) {
                if (r < row0 || r - row0 >= to_new.size()) return r;
                return to_new[r - row0];
            }};
}

// The cell the user is typing into moves with its row or column, so that
// the text goes where it was typed when the edit is committed; the cursor
// and the selection's anchor go along, and the editor is drawn over it.
void follow_open_editor(DataTable& t, const AxisMove& move) {
    if (t.edit.edit_mode != datatable::EditMode::Editing && t.edit.edit_mode != datatable::EditMode::Point) return;
    datatable::SheetEditState& e = datatable::editing_state(t);
    auto shift = [&](datatable::Cell& c) {
        uint64_t& i = move.rows ? c.row : c.col;
        i = move.to(i);
    };
    datatable::Cell target{e.edit_row, e.edit_col};
    shift(target);
    e.edit_row = target.row;
    e.edit_col = target.col;
    if (t.view.cursor) shift(*t.view.cursor);
    if (t.view.selection_anchor) shift(*t.view.selection_anchor);
}

// A permutation of 0 .. n-1: every entry below n and none twice. Anything
// else would land two old rows on one new row and lose one.
bool is_permutation(const std::vector<uint32_t>& perm) {
    std::vector<bool> seen(perm.size(), false);
    for (uint32_t p : perm) {
        if (p >= perm.size() || seen[p]) return false;
        seen[p] = true;
    }
    return true;
}

class Applier {
public:
    Applier(VantorApp& app, ui::Context<VantorApp>& cx) : app_(app), cx_(cx), index_(shared_sheet_tables(app)) {}

    void apply(const collab::DocOp& o) {
        std::visit([&](const auto& v) { on(v); }, static_cast<const collab::DocOp::variant&>(o));
    }

    // The touched sheets' formulas registered and evaluated afresh, once.
    void finish() {
        for (const SheetHandle& sheet : touched_)
            sheet.update(cx_.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
                t.rebuild_formulas();
                scx.notify();
            });
    }

    const std::vector<SharedSheet>& index() const { return index_; }

private:
    const SharedSheet* sheet(const collab::Uuid& id) const { return find_shared_sheet(index_, id.bytes); }

    void on(const op::CellSet& o) {
        const SharedSheet* s = sheet(o.sheet);
        if (!s) return;
        if (app_.collab.link) app_.collab.link->peer_wrote_cell(o.sheet.bytes, o.row, o.col);
        on_sheet_muted(s->table, cx_, [&](DataTable& t, ui::Context<DataTable>&) {
            // A text the cell holds already (a formula its sender moved as
            // this window moved it) takes nothing an undo could lose.
            const auto held = t.content.cell_texts->find(datatable::Cell{o.row, o.col});
            const bool same = held == t.content.cell_texts->end() ? !o.value || o.value->empty()
                                                                  : o.value && *o.value == held->second;
            t.restore_cell_text(o.row, o.col, o.value);
            if (!same) t.drop_steps_over_peer_cells();
        });
        touch(touched_, s->table);
    }
    void on(const op::StyleApply& o) {
        if (!is_whole_sheet_range(o.range)) return;
        if (app_.collab.link) app_.collab.link->peer_replaced(CollabLink::Whole::SheetMeta, o.sheet.bytes);
        apply_remote_sheet_meta(app_, index_, o, cx_);
    }
    void on(const op::PlotSet& o) {
        if (app_.collab.link) app_.collab.link->peer_replaced(CollabLink::Whole::Plot, o.plot.bytes);
        apply_remote_plot(app_, index_, o, cx_);
    }

    // `follow` brings the window's own undo and redo steps to where their
    // cells went, for a change that leaves no step of its own: an insert
    // is a step (Undo takes it back first, then the own steps from before
    // it, as they were), a delete or a sort is none.
    template <class F, class H>
    void structure(const collab::Uuid& id, const AxisMove& move, F&& f, H&& follow) {
        const SharedSheet* s = sheet(id);
        if (!s) return;
        on_sheet_muted(s->table, cx_, [&](DataTable& t, ui::Context<DataTable>& scx) {
            f(t);
            follow(t);
            follow_open_editor(t, move);
            after_structure(t, scx);
        });
        touch(touched_, s->table);
    }
    template <class F>
    void axis(const collab::Uuid& id, bool rows, bool insert, uint32_t at, uint32_t count, F&& f) {
        if (insert) {
            structure(id, inserted(rows, at, count), std::forward<F>(f), [](DataTable&) {});
            return;
        }
        formula::AxisEdit edit{rows, false, {}};
        for (uint32_t i = 0; i < count; ++i) edit.indexes.push_back(static_cast<uint64_t>(at) + i);
        structure(id, deleted(rows, at, count), std::forward<F>(f),
                  [&](DataTable& t) { t.follow_peer_axis_edit(edit); });
    }
    // Each inserted row or column is a step of its own on the UI thread, and
    // a delete lists every index it removes, so a count past what a sheet
    // may hold is refused whole, before any step: one message must not hold
    // the window for billions of steps or ask for a list of billions.
    bool axis_count_fits(const collab::Uuid& id, bool rows, bool insert, uint32_t at, uint32_t count) const {
        const SharedSheet* s = sheet(id);
        if (!s) return true;
        const DataTable& t = s->table.read();
        const uint64_t limit = rows ? kRemoteInsertRowLimit : kRemoteInsertColLimit;
        const uint64_t extent = std::max<uint64_t>(rows ? t.view.used_rows : t.col_count(), at);
        // Every used row or column past an insertion moves on by `count`
        // and must stay addressable in the 32 bits a shared sheet carries.
        if (count <= limit && (!insert || extent + count <= std::numeric_limits<uint32_t>::max())) return true;
        const char* kind = rows ? (insert ? "RowInsert" : "RowDelete") : (insert ? "ColInsert" : "ColDelete");
        VX_LOG_WARN(kRemoteApplyLog, "collab: refused {} of {} {} at {} for sheet {}: a sheet holds at most {} {}", kind,
                    count, rows ? "rows" : "columns", at, uuid_text(s->id), limit, rows ? "rows" : "columns");
        return false;
    }
    void on(const op::RowInsert& o) {
        if (!axis_count_fits(o.sheet, true, true, o.at, o.count)) return;
        axis(o.sheet, true, true, o.at, o.count, [&](DataTable& t) {
            for (uint32_t i = 0; i < o.count; ++i) (void)t.insert_blank_row(o.at);
        });
    }
    void on(const op::ColInsert& o) {
        if (!axis_count_fits(o.sheet, false, true, o.at, o.count)) return;
        axis(o.sheet, false, true, o.at, o.count, [&](DataTable& t) {
            for (uint32_t i = 0; i < o.count; ++i) (void)t.insert_blank_col(o.at);
        });
    }
    static std::vector<uint64_t> span(uint32_t at, uint32_t count) {
        std::vector<uint64_t> out(count);
        for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint64_t>(at) + i;
        return out;
    }
    void on(const op::RowDelete& o) {
        if (!axis_count_fits(o.sheet, true, false, o.at, o.count)) return;
        axis(o.sheet, true, false, o.at, o.count, [&](DataTable& t) {
            if (o.count) (void)t.delete_rows(span(o.at, o.count));
        });
    }
    void on(const op::ColDelete& o) {
        if (!axis_count_fits(o.sheet, false, false, o.at, o.count)) return;
        axis(o.sheet, false, false, o.at, o.count, [&](DataTable& t) {
            if (o.count) (void)t.delete_cols(span(o.at, o.count));
        });
    }
    void on(const op::SortRange& o) {
        const SharedSheet* s = sheet(o.sheet);
        if (!s) return;
        if (!is_permutation(o.perm)) {
            VX_LOG_WARN(kRemoteApplyLog, "collab: invalid sort permutation for sheet {}", uuid_text(s->id));
            return;
        }
        structure(
            o.sheet, sorted(o.range.row0, o.perm), [&](DataTable& t) { t.apply_row_permutation(o.range.row0, o.perm); },
            [&](DataTable& t) { t.follow_peer_sort(o.range.row0, o.perm); });
    }

    void on(const op::SheetInsert& o) {
        if (o.kind != collab::SheetKind::Grid) return;
        if (app_.workspace.any_tab([&](const Tab& t) { return t.name == o.name; })) return;
        as_remote(app_, [&] {
            ++app_.workspace.sheet_counter;
            SheetHandle table = app_.append_sheet_tab(o.name, cx_);
            if (app_.collab.link) {
                const bool can_edit = app_.collab.can_edit;
                // Its id is the name's, which every client derives alike;
                // this window's edits of it go to the session as for every
                // shared sheet.
                table.update(cx_.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                    connect_sheet(t, app_.collab.link, sheet_id_for_name(o.name), !can_edit);
                });
                app_.collab.sheet_links[table.id()] = app_.collab.link;
            }
            app_.project.dirty = true;
            app_.rebuild_sheet_registries(false, cx_);
            app_.refresh_file_tree(cx_);
        });
        VX_LOG_INFO(kRemoteApplyLog, "collab: created sheet '{}' from a peer's SheetInsert", o.name);
        index_ = shared_sheet_tables(app_);
    }
    // Every tab showing the sheet goes (a split pane holds a second one);
    // a tab left behind would show a sheet the server no longer has.
    void on(const op::SheetRemove& o) {
        for (auto place = find_sheet_tab(app_, o.sheet.bytes); place; place = find_sheet_tab(app_, o.sheet.bytes))
            as_remote(app_, [&] { app_.close_tab(place->pane, place->index, cx_); });
        std::erase_if(index_, [&](const SharedSheet& s) { return s.id == o.sheet.bytes; });
    }
    void on(const op::SheetRename& o) {
        if (app_.collab.link) app_.collab.link->peer_replaced(CollabLink::Whole::SheetName, o.sheet.bytes);
        const auto place = find_sheet_tab(app_, o.sheet.bytes);
        if (!place) return;
        as_remote(app_, [&] {
            const Tab& tab = app_.workspace.panes[place->pane].tabs[place->index];
            // Each peer moves its own copy of the formulas naming the sheet,
            // as the renaming peer did.
            const std::string old_name = tab.name;
            app_.apply_tab_rename(tab.id, old_name, o.to, cx_);
        });
    }
    void on(const op::SheetReorder& o) {
        const auto place = find_sheet_tab(app_, o.sheet.bytes);
        if (!place) return;
        size_t target = 0;
        if (o.after) {
            const auto after = find_sheet_tab(app_, o.after->bytes);
            if (!after || after->pane != place->pane) return;
            // Directly after `after`, from either side: the move counts its
            // target before the tab leaves its place.
            target = after->index + 1;
        }
        as_remote(app_, [&] { app_.move_tab(place->pane, place->index, place->pane, target, cx_); });
    }

    void on(const op::PaperInsert& o) {
        if (find_paper_tab(app_, o.name) || app_.collab.paper_ids.count(o.name)) return;
        app_.collab.paper_ids[o.name] = o.paper.bytes;
        as_remote(app_, [&] {
            Tab tab;
            tab.kind = tab_kind::Paper{cx_.app().new_entity<TypstTab>(TypstTab::create)};
            tab.name = o.name;
            tab.id = app_.workspace.take_tab_id();
            tab.category = TabCategory::Paper;
            app_.workspace.tab_names.insert(tab.name, tab.id);
            if (o.folder && !o.folder->empty()) app_.folders.tab_folders[tab.id] = *o.folder;
            // Appended without becoming the active tab.
            app_.workspace.panes[app_.workspace.active_pane].tabs.push_back(std::move(tab));
            app_.project.dirty = true;
            app_.refresh_file_tree(cx_);
        });
    }
    std::optional<std::string> paper_name(const collab::Uuid& id) const {
        for (const auto& [name, pid] : app_.collab.paper_ids)
            if (pid == id.bytes) return name;
        return std::nullopt;
    }
    void on(const op::PaperRemove& o) {
        const auto name = paper_name(o.paper);
        if (!name) return;
        app_.collab.paper_ids.erase(*name);
        app_.collab.paper_texts.erase(*name);
        if (const auto place = find_paper_tab(app_, *name))
            as_remote(app_, [&] { app_.close_tab(place->pane, place->index, cx_); });
    }
    void on(const op::PaperRename& o) {
        const auto name = paper_name(o.paper);
        if (!name || *name == o.to) return;
        as_remote(app_, [&] {
            app_.collab.paper_ids.erase(*name);
            app_.collab.paper_ids[o.to] = o.paper.bytes;
            if (auto it = app_.collab.paper_texts.find(*name); it != app_.collab.paper_texts.end()) {
                std::string text = std::move(it->second);
                app_.collab.paper_texts.erase(it);
                app_.collab.paper_texts[o.to] = std::move(text);
            }
            if (const auto place = find_paper_tab(app_, *name)) {
                Tab& tab = app_.workspace.panes[place->pane].tabs[place->index];
                tab.name = o.to;
                app_.workspace.tab_names.rename(tab.id, o.to);
                app_.refresh_file_tree(cx_);
            }
        });
    }

    void on(const op::ResourceSet& o) {
        as_remote(app_, [&] {
            auto& records = app_.project.kept.resources;
            auto found = std::find_if(records.begin(), records.end(),
                                      [&](const projectdef::ResourceRecord& r) { return r.name == o.name; });
            auto bytes = std::make_shared<const std::string>(o.bytes);
            if (found != records.end()) {
                found->mime = o.mime;
                found->bytes = std::move(bytes);
                found->size = o.bytes.size();
            } else {
                projectdef::ResourceRecord r;
                r.name = o.name;
                r.mime = o.mime;
                r.size = o.bytes.size();
                r.bytes = std::move(bytes);
                records.push_back(std::move(r));
            }
            app_.propagate_resource_change(cx_);
        });
    }
    void on(const op::ResourceRemove& o) {
        as_remote(app_, [&] {
            std::erase_if(app_.project.kept.resources,
                          [&](const projectdef::ResourceRecord& r) { return r.name == o.name; });
            app_.propagate_resource_change(cx_);
        });
    }
    void on(const op::ResourceRename& o) {
        as_remote(app_, [&] {
            auto& records = app_.project.kept.resources;
            auto found = std::find_if(records.begin(), records.end(),
                                      [&](const projectdef::ResourceRecord& r) { return r.name == o.from; });
            if (found != records.end()) found->name = o.to;
            app_.propagate_resource_change(cx_);
        });
    }

    // Formatting, layout, filters and pivots travel inside the metadata
    // document; their own operations are not applied.
    template <class Other>
    void on(const Other&) {}

    VantorApp& app_;
    ui::Context<VantorApp>& cx_;
    std::vector<SharedSheet> index_;
    std::vector<SheetHandle> touched_;
};

// The shared sheets' tabs of each pane put in the server's order, in the
// slots they hold; other tabs, and sheets the server does not list, keep
// their places. The active tab stays the active one.
void take_server_sheet_order(VantorApp& app, const std::vector<Uuid>& order, ui::Context<VantorApp>& cx) {
    auto rank = [&](const Tab& tab) -> std::optional<size_t> {
        const SheetHandle* s = tab.sheet();
        if (!s) return std::nullopt;
        const auto& id = s->read().collab.collab_sheet_id;
        if (!id) return std::nullopt;
        const auto it = std::find(order.begin(), order.end(), *id);
        if (it == order.end()) return std::nullopt;
        return static_cast<size_t>(it - order.begin());
    };
    bool moved = false;
    for (Pane& pane : app.workspace.panes) {
        std::vector<std::pair<size_t, size_t>> ranked;  // (server position, slot)
        for (size_t i = 0; i < pane.tabs.size(); ++i)
            if (const auto r = rank(pane.tabs[i])) ranked.emplace_back(*r, i);
        std::vector<size_t> slots;
        for (const auto& [r, slot] : ranked) slots.push_back(slot);
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        bool same = true;
        for (size_t k = 0; k < slots.size(); ++k) same = same && ranked[k].second == slots[k];
        if (same) continue;
        const uint64_t active = pane.active < pane.tabs.size() ? pane.tabs[pane.active].id : 0;
        std::vector<Tab> taken;
        for (const auto& [r, slot] : ranked) taken.push_back(std::move(pane.tabs[slot]));
        for (size_t k = 0; k < slots.size(); ++k) pane.tabs[slots[k]] = std::move(taken[k]);
        for (size_t i = 0; i < pane.tabs.size(); ++i)
            if (pane.tabs[i].id == active) pane.active = i;
        moved = true;
    }
    if (!moved) return;
    app.project.dirty = true;
    app.sync_fx_bars(cx);
    cx.notify();
}

// From now on the shared document only shows: no edit, no batch applied.
void freeze_shared_document(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.collab_client.collab_session->out_of_sync = true;
    app.collab.can_edit = false;
    for (const SharedSheet& s : shared_sheet_tables(app))
        s.table.update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
            t.edit.view_only = true;
            scx.notify();
        });
}

void put_out_of_sync(VantorApp& app, ui::Context<VantorApp>& cx) {
    CollabSession& session = *app.collab_client.collab_session;
    if (session.out_of_sync) return;
    // Edits made over a state the server cannot bring up to date would
    // overwrite what others did: the document only shows from now on.
    freeze_shared_document(app, cx);
    app.notify(NotificationKind::Error, std::string(kOutOfSyncMessage), std::nullopt, cx);
}

}  // namespace

void put_deleted_on_server(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    if (session.deleted_on_server) return;
    session.deleted_on_server = true;
    // The server keeps nothing of this document any more: an edit sent on
    // would be refused or land nowhere, so the window's copy is all there
    // is, and the user is told so.
    freeze_shared_document(app, cx);
    app.notify(NotificationKind::Error, std::string(kDeletedOnServerMessage), std::nullopt, cx);
    cx.notify();
}

std::vector<SharedSheet> shared_sheet_tables(const VantorApp& app) {
    std::vector<SharedSheet> out;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* s = tab.sheet())
                if (const auto& id = s->read().collab.collab_sheet_id) out.push_back(SharedSheet{*id, *s});
    return out;
}

const SharedSheet* find_shared_sheet(const std::vector<SharedSheet>& index, const Uuid& id) {
    for (const SharedSheet& s : index)
        if (s.id == id) return &s;
    return nullptr;
}

void apply_remote_ops(VantorApp& app, std::vector<collab::ServerMsg> messages, ui::Context<VantorApp>& cx,
                      RemoteSource source) {
    if (!app.collab_client.collab_session) return;
    // Once out of sync the numbers name batches of a history this copy does
    // not follow (after a restart, a new session's); none is applied until
    // the document is opened again.
    if (app.collab_client.collab_session->out_of_sync) return;
    const uint64_t start = app.collab_client.collab_session->applied_seq;
    uint64_t running = start;
    uint64_t seen = app.collab_client.collab_session->seen_seq;
    const std::string peer_id = app.collab_client.collab_session->peer_id;
    const std::optional<std::string> client_id = app.collab_client.collab_session->client_id;
    bool lost = false;
    bool gap = false;

    Applier applier(app, cx);
    for (collab::ServerMsg& msg : messages) {
        if (std::holds_alternative<collab::server_msg::Snapshot>(msg) ||
            std::holds_alternative<collab::server_msg::Resync>(msg)) {
            // The server cannot replay from our number (a restart numbers
            // every document from 0 again).
            if (source == RemoteSource::Live) lost = true;
            continue;
        }
        auto* batch = std::get_if<collab::server_msg::ApplyCells>(&msg);
        if (!batch || batch->seq <= running) continue;
        if (gap || batch->seq != running + 1) {
            // The first gap stops the call: the next poll asks from our
            // number, in order.
            gap = true;
            seen = std::max(seen, batch->seq);
            continue;
        }
        running = batch->seq;
        const std::string origin = uuid_text(batch->origin.bytes);
        const bool own = origin == peer_id || (client_id && !client_id->empty() && origin == *client_id);
        if (app.collab.link)
            for (const collab::DocOp& o : batch->ops) app.collab.link->follow_server_sheet_order(o, own);
        if (own) {
            // The server ordered this window's text after a peer's that the
            // window shows meanwhile: the cell holds this text again.
            // So does a sheet's metadata document or name, or a plot.
            using Whole = CollabLink::Whole;
            if (app.collab.link)
                for (const collab::DocOp& o : batch->ops) {
                    CollabLink& link = *app.collab.link;
                    bool again = false;
                    if (const auto* set = std::get_if<op::CellSet>(&o))
                        again = link.own_cell_echoed(set->sheet.bytes, set->row, set->col);
                    else if (const auto* meta = std::get_if<op::StyleApply>(&o); meta && is_whole_sheet_range(meta->range))
                        again = link.own_whole_echoed(Whole::SheetMeta, meta->sheet.bytes);
                    else if (const auto* rename = std::get_if<op::SheetRename>(&o))
                        again = link.own_whole_echoed(Whole::SheetName, rename->sheet.bytes);
                    else if (const auto* plot = std::get_if<op::PlotSet>(&o)) {
                        link.note_known_plot(plot->plot.bytes);
                        if (link.stale_plot_echoed(plot->plot.bytes)) remember_stale_plot_write(app, *plot);
                        else again = link.own_whole_echoed(Whole::Plot, plot->plot.bytes);
                    }
                    if (again) applier.apply(o);
                }
            continue;
        }
        for (const collab::DocOp& o : batch->ops) applier.apply(o);
    }
    applier.finish();
    if (app.collab.link)
        if (auto order = app.collab.link->settled_sheet_order()) take_server_sheet_order(app, *order, cx);

    if (!app.collab_client.collab_session) return;
    CollabSession& session = *app.collab_client.collab_session;
    session.applied_seq = running;
    session.seen_seq = std::max(seen, running);
    // A poll that brought nothing past our number while a later batch is
    // known: the missing batches are gone.
    if (source == RemoteSource::Poll && running == start && session.seen_seq > running) lost = true;
    if (lost) put_out_of_sync(app, cx);
    cx.notify();
}

}  // namespace vantorix
