// The window's change observer of its sheets. After every notification of a
// sheet it takes the sheet's requests (plot, chart export, pivot edit, merge
// confirmation, notices, busy status), keeps the range picks and cross-sheet
// pointing in step with the sheet's selection, and carries content edits to
// what depends on them. Every step reads the sheet afresh and is a no-op
// when its request is empty or its mode is off; a request is taken inside
// an update of the sheet that never notifies it, so taking cannot run the
// observer again.
#include <string>
#include <string_view>
#include <unordered_set>

#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/selection/selection.h"
#include "formula/tokenizer.h"
#include "platform/core/log.h"
#include "sheetcore/color.h"
#include "src/app/app_state.h"
#include "src/core/reference_text.h"
#include "src/panes/render_pivot_editor.h"

namespace vantorix {

namespace {

constexpr const char* kSheetObserverLog = "vantorix::sheet_observer";

// Reads and resets one field of the sheet without notifying it.
template <class F>
auto take_from(const SheetHandle& sheet, ui::App& app, F&& field) {
    using T = std::decay_t<decltype(field(std::declval<DataTable&>()))>;
    T taken{};
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { taken = std::exchange(field(t), T{}); });
    return taken;
}

// A sheet's refusal message as the window shows it: the routine's name the
// sheet puts first ("paste_text: ...", "StyleSheet::intern: ...") gives way
// to the command's.
std::string command_notice(std::string_view command, std::string_view message) {
    const size_t colon = message.find(": ");
    if (colon != std::string_view::npos && message.substr(0, colon).find(' ') == std::string_view::npos)
        message.remove_prefix(colon + 2);
    return std::string(command) + ": " + std::string(message);
}

// The active sheet: the active pane's active tab, when it holds a sheet.
bool is_active_sheet(const Workspace& w, const SheetHandle& sheet) {
    const Tab* tab = w.active_tab();
    const SheetHandle* s = tab ? tab->sheet() : nullptr;
    return s && *s == sheet;
}

}  // namespace

void VantorApp::set_sheet_pick_flag(const SheetHandle& sheet, bool active, ui::Context<VantorApp>& cx) {
    using datatable::EditMode;
    const EditMode mode = sheet.read().edit.edit_mode;
    // Picking is the sheet's range-pick mode; an open edit keeps its mode.
    const bool set = mode == EditMode::Picking;
    if (set == active || (active && mode != EditMode::Idle)) return;
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        t.edit.edit_mode = active ? EditMode::Picking : EditMode::Idle;
    });
}

void VantorApp::leave_pivot_pick_mode(ui::Context<VantorApp>& cx) {
    using datatable::EditMode;
    // The sheets that formulas on other sheets are pointing into, by name.
    std::unordered_set<std::string> pointed;
    const auto note_pointing = [&](const Tab& tab) {
        const SheetHandle* s = tab.sheet();
        if (!s || s->read().edit.edit_mode != EditMode::Point) return;
        if (auto it = panes.reference_sheet_names.find(s->id()); it != panes.reference_sheet_names.end())
            pointed.insert(it->second);
    };
    const auto leave = [&](const Tab& tab) {
        const SheetHandle* s = tab.sheet();
        if (!s || s->read().edit.edit_mode != EditMode::Picking || pointed.count(tab.name)) return;
        s->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
            t.edit.edit_mode = EditMode::Idle;
            scx.notify();
        });
    };
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) note_pointing(tab);
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) leave(tab);
    for (const Tab& tab : workspace.closed_tabs) leave(tab);
}

bool VantorApp::commit_cross_sheet_point(ui::Context<VantorApp>& cx) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s || s->read().edit.edit_mode != datatable::EditMode::Picking) continue;
            // The pointed sheet; the pick's end commits the first formula
            // pointing at it, or does nothing when there is none.
            const SheetHandle pointed = *s;
            const bool any = std::any_of(workspace.panes.begin(), workspace.panes.end(), [&](const Pane& p) {
                return std::any_of(p.tabs.begin(), p.tabs.end(), [&](const Tab& t) {
                    const SheetHandle* e = t.sheet();
                    return e && e->read().edit.edit_mode == datatable::EditMode::Point &&
                           panes.reference_sheet_names.count(e->id());
                });
            });
            if (!any) return false;
            on_point_mode_finished(pointed, datatable::PointModeFinished{true}, cx);
            return true;
        }
    return false;
}

void VantorApp::on_sheet_changed(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    using datatable::EditMode;
    ui::App& app = cx.app();
    SheetObserverHooks& hooks = observer_hooks;

    // 1. The sheet's pane: the first holding a tab of it, else the active one.
    size_t pane = workspace.active_pane;
    for (size_t p = 0; p < workspace.panes.size(); ++p) {
        const auto& tabs = workspace.panes[p].tabs;
        if (std::any_of(tabs.begin(), tabs.end(), [&](const Tab& t) { return t.sheet() && *t.sheet() == sheet; })) {
            pane = p;
            break;
        }
    }

    // 2. Plot open request.
    if (const std::optional<uint64_t> id =
            take_from(sheet, app, [](DataTable& t) -> auto& { return t.plots.open_request; })) {
        if (hooks.open_plot_editor)
            hooks.open_plot_editor(*this, pane, *id, cx);
        else
            open_plot_editor(pane, *id, cx);
    }

    // 3. The open plot editor follows the selected plot of the sheet the
    // user is in: a sheet on a tab behind it (or closed) keeps the plot it
    // had selected, and a change there (a formula reading the sheet in
    // front) must not pull the editor off the plot being edited.
    if (side_panels.plot_editor.open && is_active_sheet(workspace, sheet))
        if (const std::optional<uint64_t> selected = sheet.read().pointer.selected_plot) {
            const auto active = hooks.active_plot ? hooks.active_plot(*this) : plot_editor.active_plot;
            if (active != std::make_pair(pane, *selected)) {
                if (hooks.open_plot_editor)
                    hooks.open_plot_editor(*this, pane, *selected, cx);
                else
                    open_plot_editor(pane, *selected, cx);
            }
        }

    // 4. Plot menu request.
    if (const auto menu = take_from(sheet, app, [](DataTable& t) -> auto& { return t.requests.plot_menu_request; })) {
        plot_editor.plot_context_menu = PlotContextMenu{pane, menu->plot_id, menu->x, menu->y};
        cx.notify();
    }

    // 5. Chart export request.
    {
        if (const std::optional<datatable::ChartExportRequest> request =
                take_from(sheet, app, [](DataTable& t) -> auto& { return t.plots.export_request; })) {
            if (hooks.export_chart)
                hooks.export_chart(*this, sheet, request->plot_id, request->format, cx);
            else
                start_chart_export(sheet, request->plot_id, request->format, cx);
            cx.notify();
        }
    }

    const bool active = is_active_sheet(workspace, sheet);
    const Tab* pane_tab = pane < workspace.panes.size() && workspace.panes[pane].active < workspace.panes[pane].tabs.size()
                              ? &workspace.panes[pane].tabs[workspace.panes[pane].active]
                              : nullptr;
    const std::optional<std::string> qualifier =
        pane_tab ? std::optional<std::string>(pane_tab->name) : std::nullopt;
    const size_t tabs_in_pane = pane < workspace.panes.size() ? workspace.panes[pane].tabs.size() : 0;
    auto selection_corners = [](const DataTable& t) -> std::optional<std::pair<datatable::Cell, datatable::Cell>> {
        if (!t.view.cursor) return std::nullopt;
        return std::make_pair(*t.view.cursor, t.view.selection_anchor.value_or(*t.view.cursor));
    };

    // 6. Plot builder picker, live text.
    if (picks.pick_target) {
        set_sheet_pick_flag(sheet, active, cx);
        if (active)
            if (const auto corners = selection_corners(sheet.read())) {
                const DataTable& t = sheet.read();
                picks.pick_pending_text =
                    t.pointer.whole_cols_selected
                        ? format_column_reference(qualifier, tabs_in_pane, corners->first.col, corners->second.col)
                        : format_range_reference(qualifier, tabs_in_pane, corners->first, corners->second);
                cx.notify();
            }
    }

    // The plot editor's range picker follows the active sheet's selection.
    if (plot_editor.pick_target && active) propose_picked_range(sheet, pane, cx);

    // 7. Cross-sheet pointing: the first formula pointing elsewhere mirrors
    // this sheet's selection.
    if (sheet.read().edit.edit_mode == EditMode::Picking && !workspace.panes.empty()) {
        std::optional<SheetHandle> editing;
        for (const Pane& p : workspace.panes) {
            for (const Tab& t : p.tabs) {
                const SheetHandle* e = t.sheet();
                if (e && e->read().edit.edit_mode == EditMode::Point && panes.reference_sheet_names.count(e->id())) {
                    editing = *e;
                    break;
                }
            }
            if (editing) break;
        }
        if (editing && *editing != sheet)
            if (const auto corners = selection_corners(sheet.read())) {
                const std::string target = panes.reference_sheet_names.at(editing->id());
                editing->update(app, [&](DataTable& e, ui::Context<DataTable>& ecx) {
                    const bool changed = e.edit.pointed_cell != corners->first ||
                                         e.edit.point_anchor.value_or(e.edit.pointed_cell) != corners->second ||
                                         e.edit.pointing_sheet != target;
                    if (!changed && e.edit.point_span) return;
                    // Never in front of the formula's "=".
                    if (!e.edit.point_span && e.edit.edit_cursor == 0) return;
                    e.edit.pointed_cell = corners->first;
                    if (corners->second != corners->first) e.edit.point_anchor = corners->second;
                    else e.edit.point_anchor.reset();
                    e.edit.point_whole_column = false;
                    e.edit.pointing_sheet = target;
                    e.apply_point_reference();
                    ecx.notify();
                });
                cx.notify();
            }
    }

    // 8. Plot builder picker, completion.
    if (picks.pick_target) {
        const DataTable& t = sheet.read();
        if (t.keys.picked_range) {
            const bool commit = t.keys.range_picked;
            const bool columns = t.pointer.whole_cols_selected;
            std::optional<formula::CellRange> rect;
            sheet.update(app, [&](DataTable& s, ui::Context<DataTable>&) {
                rect = std::exchange(s.keys.picked_range, std::nullopt);
                s.keys.range_picked = false;
            });
            const datatable::Cell a{rect->row0, rect->col0}, b{rect->row1, rect->col1};
            std::string text = columns ? format_column_reference(qualifier, tabs_in_pane, a.col, b.col)
                                       : format_range_reference(qualifier, tabs_in_pane, a, b);
            if (!commit) {
                picks.pick_pending_text = std::move(text);
                cx.notify();
            } else if (hooks.apply_picked_range) {
                hooks.apply_picked_range(*this, std::move(text), cx);
            } else {
                apply_picked_range(std::move(text), cx);
            }
        } else if (t.keys.range_picked) {
            sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) { s.keys.range_picked = false; });
        }
    } else if (sheet.read().keys.range_picked && !pivot_dialog.range_picking && !pivot_dialog.anchor_picking &&
               sheet.read().edit.edit_mode == EditMode::Picking) {
        // Enter on a sheet pointed at from another sheet's formula.
        sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
            s.keys.picked_range.reset();
            s.keys.range_picked = false;
        });
        commit_cross_sheet_point(cx);
    }

    // 9. Pivot data range picker: the dialog's picked range, always naming
    // its sheet, so that the dialog knows where it reads.
    if (pivot_dialog.range_picking) {
        const bool is_active = is_active_sheet(workspace, sheet);
        set_sheet_pick_flag(sheet, is_active, cx);
        if (is_active) {
            if (const auto corners = selection_corners(sheet.read())) {
                pivot_dialog.picked_range =
                    format_range_reference(qualifier, std::max<size_t>(tabs_in_pane, 2), corners->first, corners->second);
                cx.notify();
            }
            bool finish = false;
            const DataTable& t = sheet.read();
            if (t.keys.picked_range || t.keys.range_picked) {
                finish = t.keys.range_picked;
                sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
                    s.keys.picked_range.reset();
                    s.keys.range_picked = false;
                });
                if (!finish) cx.notify();
            }
            if (finish) {
                set_sheet_pick_flag(sheet, false, cx);
                leave_pivot_pick_mode(cx);
                pivot_dialog.range_picking = false;
                pivot_dialog.open = true;
                cx.notify();
            }
        }
    }

    // 10. Pivot anchor picker: the dialog's picked cell.
    if (pivot_dialog.anchor_picking) {
        if (!is_active_sheet(workspace, sheet)) {
            set_sheet_pick_flag(sheet, false, cx);
        } else {
            set_sheet_pick_flag(sheet, true, cx);
            if (const std::optional<datatable::Cell> c = sheet.read().view.cursor) {
                std::string text = cell_reference_text(c->row, c->col);
                if (pivot_dialog.picked_anchor != text) {
                    pivot_dialog.picked_anchor = std::move(text);
                    cx.notify();
                }
            }
            const DataTable& t = sheet.read();
            if (t.keys.picked_range || t.keys.range_picked) {
                const bool commit = t.keys.range_picked;
                sheet.update(app, [](DataTable& s, ui::Context<DataTable>&) {
                    s.keys.picked_range.reset();
                    s.keys.range_picked = false;
                });
                if (commit) {
                    set_sheet_pick_flag(sheet, false, cx);
                    leave_pivot_pick_mode(cx);
                    pivot_dialog.anchor_picking = false;
                    pivot_dialog.open = true;
                }
                cx.notify();
            }
        }
    }

    // 11. The plot builder's axis labels follow the header cells.
    if (hooks.live_axis_labels)
        hooks.live_axis_labels(*this, sheet, cx);
    else
        apply_live_axis_labels(sheet, cx);

    // 12. Pivot edit request.
    if (std::optional<std::string> id =
            take_from(sheet, app, [](DataTable& t) -> auto& { return t.requests.pivot_edit_request; })) {
        // An open filter popup lists the values of a filter of the pivot
        // it was opened on; another pivot's chips never show it.
        if (pivot_editor.pivot_editor_target != id) pivot_editor.pivot_filter_search = PivotFilterSearch{};
        pivot_editor.pivot_editor_target = std::move(*id);
        pivot_editor.pivot_editor_chip.reset();
        set_pivot_editor_open(*this, true, cx);
    }

    // A query result the user edits (a formula typed beside it, a value
    // changed, a style) is kept as a sheet of the project: a temporary tab
    // is left out of the saved file, and with it what was typed there.
    if (sheet.read().history.revision != 0) {
        bool kept = false;
        for (Pane& p : workspace.panes)
            for (Tab& tab : p.tabs)
                if (tab.temporary && tab.sheet() && *tab.sheet() == sheet) {
                    tab.temporary = false;
                    kept = true;
                }
        if (kept) {
            project.dirty = true;
            rebuild_sheet_registries(false, cx);
            refresh_file_tree(cx);
            cx.notify();
        }
    }

    // 13. Content edits reach what depends on them.
    propagate_sheet_edits(sheet, pane, cx);

    // 14. Notices of refused edits. The sheet's own refusals (the fill and
    // drag handles, Undo, Delete, Paste ...) raise the one read-only mark
    // for a view-only sheet and a Data View alike; a view-only sheet's says
    // why with the view-only card, since loading it into memory would not
    // let the user edit it.
    if (sheet.read().edit.read_only_notice) {
        const bool view_only = sheet.read().edit.view_only;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.edit.read_only_notice = false;
            if (view_only) t.edit.view_only_notice = true;
        });
        if (!view_only)
            notify(NotificationKind::Info, "Data View mode \u2014 this sheet is read-only. Load it into memory to edit.",
                   std::nullopt, cx);
    }
    struct EditNotice {
        bool datatable::EditorState::*flag;
        const char* text;
    };
    static constexpr EditNotice kEditNotices[] = {
        {&datatable::EditorState::data_view_notice,
         "Data View mode \u2014 this sheet is read-only. Load it into memory to edit."},
        {&datatable::EditorState::view_only_notice,
         "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved."},
        {&datatable::EditorState::large_file_notice,
         "Large file \u2014 this sheet reads a file over 1 GiB from disk. Load it into memory to edit."},
    };
    for (const EditNotice& n : kEditNotices) {
        if (!(sheet.read().edit.*n.flag)) continue;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.edit.*n.flag = false; });
        notify(NotificationKind::Warning, n.text, std::nullopt, cx);
    }

    // A committed text the data set's table could not take: the sheet shows
    // it, while SQL over the sheet (the SQL bar, aggregates, derived columns)
    // and the saved table keep the old value, so the user is told which cell
    // and why.
    if (datatable::editing_state(sheet.read()).write_through_error)
        if (const std::optional<datatable::WriteThroughError> failed = take_from(
                sheet, app, [](DataTable& t) -> auto& { return datatable::editing_state(t).write_through_error; }))
            notify(NotificationKind::Warning,
                   command_notice("Edit " + sheetcore::column_letters(failed->col) + std::to_string(failed->row + 1),
                                  failed->message),
                   std::nullopt, cx);

    // A refused row or column delete from the grid says why, as the menu
    // commands' refusals do.
    if (sheet.read().edit.structure_notice)
        if (const std::optional<std::string> refused =
                take_from(sheet, app, [](DataTable& t) -> auto& { return t.edit.structure_notice; }))
            notify(NotificationKind::Error, *refused, std::nullopt, cx);

    // A paste past the grid's last row or column, and a style change the
    // full style sheet cannot hold, changed nothing; their cards name the
    // command the user gave. The assistant's format tool reads the style
    // refusal inside its own update, before this takes it.
    if (sheet.read().clip.paste_notice)
        if (const std::optional<std::string> refused =
                take_from(sheet, app, [](DataTable& t) -> auto& { return t.clip.paste_notice; }))
            notify(NotificationKind::Error, command_notice("Paste", *refused), std::nullopt, cx);
    if (sheet.read().edit.style_notice)
        if (const std::optional<std::string> refused =
                take_from(sheet, app, [](DataTable& t) -> auto& { return t.edit.style_notice; }))
            notify(NotificationKind::Error, command_notice("Format", *refused), std::nullopt, cx);
    // A sort that would split a merged block or an array result, or that a
    // Data View cannot run, left the rows as they were.
    if (sheet.read().edit.sort_notice)
        if (const std::optional<std::string> refused =
                take_from(sheet, app, [](DataTable& t) -> auto& { return t.edit.sort_notice; }))
            notify(NotificationKind::Error, command_notice("Sort", *refused), std::nullopt, cx);

    // 15. Merge confirmation request.
    if (const std::optional<datatable::PendingMerge> merge =
            take_from(sheet, app, [](DataTable& t) -> auto& { return t.format.pending_merge; })) {
        dialogs.merge_confirmation =
            MergeConfirmation{pane, static_cast<uint8_t>(merge->mode), static_cast<uint8_t>(merge->center ? 1 : 0)};
        cx.notify();
    }

    // 16. The status area mirrors the sheet's long operation.
    if (const std::optional<std::string>& busy = sheet.read().requests.busy_status) {
        chrome.status_message = StatusMessage{*busy, false};
        chrome.status_message_kept = false;
        cx.notify();
    } else if (chrome.status_message && !chrome.status_message_kept) {
        chrome.status_message.reset();
        cx.notify();
    }
}

// The pivots sourced from the sheet named `name` (a tab name), in pane and
// tab order; nothing for an empty name.
void VantorApp::refresh_pivots_sourced_from(const std::string& name, ui::Context<VantorApp>& cx) {
    if (name.empty()) return;
    std::vector<std::pair<SheetHandle, std::vector<std::string>>> targets;
    for (const Pane& p : workspace.panes)
        for (const Tab& tab : p.tabs) {
            const SheetHandle* t = tab.sheet();
            if (!t) continue;
            std::vector<std::string> ids;
            for (const datatable::EmbeddedPivot& pivot : t->read().view.embedded_pivots)
                if (pivot.source_sheet == name) ids.push_back(pivot.id);
            if (!ids.empty()) targets.emplace_back(*t, std::move(ids));
        }
    for (const auto& [target, ids] : targets)
        for (const std::string& id : ids) {
            if (observer_hooks.refresh_pivot)
                observer_hooks.refresh_pivot(*this, target, id, name, cx);
            else
                refresh_pivot(target, id, name, cx);
        }
}

void VantorApp::propagate_sheet_edits(const SheetHandle& sheet, size_t pane, ui::Context<VantorApp>& cx) {
    using datatable::EditMode;
    const auto seen = registries.seen_change_counters.find(sheet.id());
    const bool edited =
        seen == registries.seen_change_counters.end() || seen->second != sheet.read().content.change_counter;
    std::string name;
    if (pane < workspace.panes.size())
        for (const Tab& tab : workspace.panes[pane].tabs)
            if (tab.sheet() && *tab.sheet() == sheet) {
                name = tab.name;
                break;
            }
    // A number format, or a Data View's new order or filter, changes what
    // the sheet shows and none of its texts.
    typst_embed::SheetLook look = typst_embed::sheet_look(sheet.read());
    DrawnSheet& drawn = papers.drawn_sheets[sheet.id()];
    const bool restyled = !(drawn.look == look);
    // A Data View sorted or filtered holds other records in its rows and
    // aggregates over other ones: the pivots and formulas reading it answer
    // anew, as when its results move.
    const bool reordered = drawn.look.sort != look.sort || drawn.look.row_filter != look.row_filter;
    drawn.look = std::move(look);
    // A sheet seen under a name for the first time (a new tab, an import)
    // may bear a name that a Paper wrote before the sheet had it.
    if (drawn.name != name) {
        drawn.name = name;
        if (!name.empty()) refresh_papers_awaiting_sheet(name, cx);
    }
    bool results_moved = edited || reordered;
    if (!results_moved) {
        const auto results = registries.seen_results_counters.find(sheet.id());
        results_moved = results == registries.seen_results_counters.end() ||
                        results->second != sheet.read().recalc.results_counter;
    }
    if (!results_moved && !restyled) return;

    if (!results_moved) {
        if (observer_hooks.refresh_papers_using_sheet) observer_hooks.refresh_papers_using_sheet(*this, name, cx);
        return;
    }
    if (!edited) {
        // Results that landed and changed what the sheet shows: the sheets
        // reading it evaluate again over them (and so on down a chain), and
        // the pivots and Papers reading it show its formulas' new values.
        VX_LOG_DEBUG(kSheetObserverLog, "[registries] results changed, rebuilding");
        refresh_pivots_sourced_from(name, cx);
        rebuild_sheet_registries(true, cx);
        if (observer_hooks.refresh_papers_using_sheet) observer_hooks.refresh_papers_using_sheet(*this, name, cx);
        return;
    }
    VX_LOG_DEBUG(kSheetObserverLog, "[registries] edits_generation changed, rebuilding");

    refresh_pivots_sourced_from(name, cx);
    rebuild_sheet_registries(true, cx);
    if (observer_hooks.refresh_papers_using_sheet) observer_hooks.refresh_papers_using_sheet(*this, name, cx);

    // A formula that pointed at another sheet and was committed on its own
    // sheet: the pointed sheet goes back to idle and the formula's tab to
    // the front.
    const auto target = panes.reference_sheet_names.find(sheet.id());
    const EditMode mode = sheet.read().edit.edit_mode;
    if (target == panes.reference_sheet_names.end() || mode == EditMode::Editing || mode == EditMode::Point) return;
    panes.reference_sheet_names.erase(target);
    sheet.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.edit.pointing_sheet.reset(); });
    bool reset = false;
    for (const Pane& p : workspace.panes) {
        for (const Tab& tab : p.tabs) {
            const SheetHandle* s = tab.sheet();
            if (!s || s->read().edit.edit_mode != EditMode::Picking) continue;
            s->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
                t.edit.edit_mode = EditMode::Idle;
                if (t.view.cursor) t.view.selection_anchor.reset();
                scx.notify();
            });
            reset = true;
            break;
        }
        if (reset) break;
    }
    if (pane >= workspace.panes.size()) return;
    const auto& tabs = workspace.panes[pane].tabs;
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].sheet() && *tabs[i].sheet() == sheet) {
            workspace.active_pane = pane;
            workspace.panes[pane].active = i;
            focus_active_sheet = true;
            sync_fx_bars(cx);
            sync_tree_selection(cx);
            cx.notify();
            return;
        }
}

}  // namespace vantorix
