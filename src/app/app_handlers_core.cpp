// The window's side of its sheets: the connections `watch_sheet` installs
// and the handlers of what arrives through them (change notifications,
// requests, "Inspect" presses, ends of reference picks, inspector, cursor
// and editing events).
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/model/embedded_plots.h"
#include "datatable/selection/selection.h"
#include "formula/tokenizer.h"
#include "platform/core/log.h"
#include "src/actions/hyperlink_popover.h"
#include "src/app/app_state.h"
#include "src/core/panel_slide.h"
#include "src/dialogs/sheet_dialog_actions.h"
#include "src/panes/render_inspector.h"

namespace vantorix {

namespace {

constexpr const char* kAppHandlersCoreLog = "vantorix::app_handlers_core";

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// "B4" (either case, optional "$" marks) as a cell; the first cell of "B4:C9".
std::optional<datatable::Cell> parse_cell_reference(std::string_view text) {
    text = trim_blanks(text);
    if (size_t colon = text.find(':'); colon != std::string_view::npos) text = text.substr(0, colon);
    std::string letters, digits;
    size_t i = 0;
    if (i < text.size() && text[i] == '$') ++i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) letters.push_back(text[i++]);
    if (i < text.size() && text[i] == '$') ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits.push_back(text[i++]);
    if (i != text.size() || letters.empty() || digits.empty() || digits.size() > 9) return std::nullopt;
    auto col = formula::column_letters_to_index(letters);
    const uint64_t row = std::stoull(digits);
    if (!col || row == 0) return std::nullopt;
    return datatable::Cell{row - 1, *col};
}

// The sheet part and the cell part of a sheet-qualified reference; none
// without a "!". A quoted name is read as references write it: a doubled
// quote inside stands for one, and a "!" inside the quotes belongs to the
// name ('O''Brien'!B7, 'Net!Gross'!C3).
struct SheetReference {
    std::string sheet;
    std::string_view cell;
};

std::optional<SheetReference> split_sheet_reference(std::string_view reference) {
    const std::string_view s = trim_blanks(reference);
    if (!s.empty() && s.front() == '\'') {
        std::string name;
        for (size_t i = 1; i < s.size(); ++i) {
            if (s[i] != '\'') {
                name.push_back(s[i]);
                continue;
            }
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                name.push_back('\'');
                ++i;
                continue;
            }
            const std::string_view rest = trim_blanks(s.substr(i + 1));
            if (!rest.empty() && rest.front() == '!') return SheetReference{std::move(name), rest.substr(1)};
            break;
        }
    }
    const size_t bang = reference.find('!');
    if (bang == std::string_view::npos) return std::nullopt;
    std::string_view name = trim_blanks(reference.substr(0, bang));
    if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
    return SheetReference{std::string(name), reference.substr(bang + 1)};
}

}  // namespace

void VantorApp::watch_sheet(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    std::erase_if(sheet_watches_, [](const auto& entry) { return !entry.second.sheet.alive(); });
    if (sheet_watches_.count(sheet.id())) return;
    // What the sheet holds now counts as saved (a new or opened sheet).
    project.saved_change_counters.try_emplace(sheet.id(), sheet.read().save_mark());
    SheetWatch watch{sheet.downgrade(), {}};
    install_sheet_link_opener(sheet, cx);
    WeakSheet weak = sheet.downgrade();
    // Each handler gets the sheet back only while it exists.
    auto with_sheet = [weak](auto handler) {
        return [weak, handler](VantorApp& app, const auto& event, ui::Context<VantorApp>& acx) {
            if (auto s = weak.upgrade()) (app.*handler)(*s, event, acx);
        };
    };
    watch.connections.push_back(
        cx.subscribe<datatable::InspectorEvent>(sheet, with_sheet(&VantorApp::on_sheet_inspector_event)));
    watch.connections.push_back(
        cx.subscribe<datatable::SheetRequest>(sheet, with_sheet(&VantorApp::on_sheet_request)));
    watch.connections.push_back(
        cx.subscribe<datatable::InspectCell>(sheet, with_sheet(&VantorApp::on_inspect_cell)));
    watch.connections.push_back(
        cx.subscribe<datatable::PointModeFinished>(sheet, with_sheet(&VantorApp::on_point_mode_finished)));
    watch.connections.push_back(
        cx.subscribe<datatable::CursorEvent>(sheet, with_sheet(&VantorApp::on_sheet_cursor_event)));
    watch.connections.push_back(cx.observe(sheet, [](VantorApp& app, SheetHandle s, ui::Context<VantorApp>& acx) {
        app.on_sheet_changed(s, acx);
    }));
    sheet_watches_.emplace(sheet.id(), std::move(watch));
}

void VantorApp::on_sheet_request(const SheetHandle& sheet, const datatable::SheetRequest& request,
                                 ui::Context<VantorApp>& cx) {
    namespace rq = datatable::sheet_request;
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, rq::TextToColumns>) open_text_to_columns(cx);
            else if constexpr (std::is_same_v<R, rq::RuleGreaterThan>) open_cf_quick_modal(QuickRuleKind::GreaterThan, cx);
            else if constexpr (std::is_same_v<R, rq::RuleLessThan>) open_cf_quick_modal(QuickRuleKind::LessThan, cx);
            else if constexpr (std::is_same_v<R, rq::RuleBetween>) open_cf_quick_modal(QuickRuleKind::Between, cx);
            else if constexpr (std::is_same_v<R, rq::RuleTop10>) open_cf_quick_modal(QuickRuleKind::Top10, cx);
            else if constexpr (std::is_same_v<R, rq::RuleColorScale>) open_cf_quick_modal(QuickRuleKind::ColorScale, cx);
            else if constexpr (std::is_same_v<R, rq::RuleDataBar>) open_cf_quick_modal(QuickRuleKind::DataBar, cx);
            else if constexpr (std::is_same_v<R, rq::ClearRulesInSelection>) {
                clear_rules_in_selection(cx);
            } else if constexpr (std::is_same_v<R, rq::GoTo>) go_to_sheet_reference(r.reference, cx);
            else if constexpr (std::is_same_v<R, rq::EditHyperlink>) {
                requests.hyperlink_popover = datatable::Cell{r.row, r.col};
                cx.notify();
            } else if constexpr (std::is_same_v<R, rq::ToggleVimHelp>) {
                requests.vim_help_open = !requests.vim_help_open;
                cx.notify();
            } else if constexpr (std::is_same_v<R, rq::OpenPlot>) {
                // Enter on a selected plot: the observer's plot open request.
                sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
                    t.plots.open_request = r.id;
                    scx.notify();
                });
            } else if constexpr (std::is_same_v<R, rq::Notify>) {
                notify(r.error ? NotificationKind::Error : NotificationKind::Info, r.text, std::nullopt, cx);
            } else if constexpr (std::is_same_v<R, rq::StructureEdited>) {
                follow_structure_edit(sheet, r.edit, r.reported, cx);
            } else if constexpr (std::is_same_v<R, rq::StructureStep>) {
                follow_structure_step(sheet, r, cx);
            }
        },
        request);
}

void VantorApp::on_inspect_cell(const SheetHandle& sheet, const datatable::InspectCell& event,
                                ui::Context<VantorApp>& cx) {
    const datatable::Cell cell{event.row, event.col};
    const bool same = inspector.cell == cell && inspector.sheet.upgrade() == std::optional<SheetHandle>(sheet);
    inspector.sheet = sheet.downgrade();
    inspector.cell = cell;
    if (!same) inspector.cached_text.reset();
    // One cell is the inspector's: the grid marks it on its sheet (the pill
    // set it already; an event from elsewhere sets it here), and a cell
    // pinned before on another sheet loses its mark.
    clear_inspector_highlights(workspace, cx.app(), &sheet);
    if (sheet.read().pointer.inspected_cell != cell)
        sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.pointer.inspected_cell = cell;
            scx.notify();
        });
    if (inspector.open) cx.notify();
    else set_inspector_panel_open(true, cx);
}

void VantorApp::clear_rules_in_selection(ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) return;
    const DataTable& t = sheet->read();
    if (!t.view.cursor) return;
    const std::optional<formula::CellRange> bounds = datatable::grown_selection_range(t.view, *t.format.merges);
    if (!bounds) return;
    if (t.edit.view_only) {
        // The rules stay: the view-only card, never the report of a clearing.
        sheet->update(cx.app(), [](DataTable& s, ui::Context<DataTable>& scx) {
            s.edit.view_only_notice = true;
            scx.notify();
        });
        return;
    }
    sheet->update(cx.app(), [&](DataTable& s, ui::Context<DataTable>& scx) {
        s.clear_conditional_formats_in_selection(*bounds);
        scx.notify();
    });
    notify(NotificationKind::Info, "Cleared rules in selection.", std::nullopt, cx);
}

void VantorApp::on_point_mode_finished(const SheetHandle& sheet, const datatable::PointModeFinished& event,
                                       ui::Context<VantorApp>& cx) {
    // The origin: the sheet whose formula points into another sheet.
    std::optional<std::pair<size_t, size_t>> at;
    std::optional<SheetHandle> origin;
    for (size_t p = 0; p < workspace.panes.size() && !origin; ++p)
        for (size_t i = 0; i < workspace.panes[p].tabs.size(); ++i) {
            const SheetHandle* s = workspace.panes[p].tabs[i].sheet();
            if (s && s->read().edit.edit_mode == datatable::EditMode::Point && panes.reference_sheet_names.count(s->id())) {
                at = std::make_pair(p, i);
                origin = *s;
                break;
            }
        }
    if (!origin) return;
    if (sheet != *origin)
        sheet.update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
            if (t.edit.edit_mode == datatable::EditMode::Picking) t.edit.edit_mode = datatable::EditMode::Idle;
            if (t.view.selection_anchor) t.view.cursor = t.view.selection_anchor;
            t.view.extra_ranges.clear();
            scx.notify();
        });
    panes.reference_sheet_names.erase(origin->id());
    origin->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        if (event.commit) {
            // The reference stays in the formula, which is stored.
            datatable::stop_pointing(t);
            datatable::commit_edit(t);
            // A refused value (validation) keeps the editor open where it is.
            if (t.edit.edit_mode != datatable::EditMode::Editing) t.move_cursor(1, 0, false);
        } else {
            // The pointed-at reference leaves the text; the edit stays open.
            if (const auto span = t.edit.point_span; span && span->first <= span->second &&
                                                     span->second <= t.edit.edit_buffer.size()) {
                t.edit.edit_buffer.erase(span->first, span->second - span->first);
                t.edit.edit_cursor = span->first;
                t.edit.edit_anchor.reset();
            }
            datatable::stop_pointing(t);
        }
        scx.notify();
    });
    workspace.active_pane = at->first;
    workspace.panes[at->first].active = at->second;
    focus_active_sheet = true;
    sync_fx_bars(cx);
    sync_tree_selection(cx);
    cx.notify();
}

void VantorApp::on_sheet_inspector_event(const SheetHandle& sheet, const datatable::InspectorEvent& event,
                                         ui::Context<VantorApp>& cx) {
    (void)sheet;
    set_inspector_panel_open(event.open, cx);
}

void VantorApp::on_sheet_cursor_event(const SheetHandle& sheet, const datatable::CursorEvent& event,
                                      ui::Context<VantorApp>& cx) {
    (void)sheet;
    (void)event;
    sync_fx_bars(cx);
    sync_tree_selection(cx);
}

void VantorApp::set_inspector_panel_open(bool open, ui::Context<VantorApp>& cx) {
    inspector.open = open;
    if (!open) {
        inspector.sheet = WeakSheet();
        inspector.cell.reset();
        inspector.cached_text.reset();
        side_panels.inspector_json_cache.reset();
        side_panels.inspector_text_view.reset();
        clear_inspector_highlights(workspace, cx.app());
    }
    // The panel eases from where it is towards its target; the root view
    // draws the side panel's slide. A new easing cancels the running one.
    side_panels.inspector.open = open;
    start_panel_slide(side_panels.inspector_animation, SlidingPanel::Inspector, open, cx);
    cx.notify();
}

void VantorApp::go_to_sheet_reference(std::string_view reference, ui::Context<VantorApp>& cx) {
    std::optional<std::pair<size_t, size_t>> target;
    std::string_view cell_text = reference;
    const std::optional<SheetReference> split = split_sheet_reference(reference);
    if (split) cell_text = split->cell;
    // "!B2" names no sheet: the active one is meant.
    if (split && !split->sheet.empty()) {
        const std::string& name = split->sheet;
        for (size_t p = 0; p < workspace.panes.size() && !target; ++p)
            for (size_t i = 0; i < workspace.panes[p].tabs.size(); ++i)
                if (workspace.panes[p].tabs[i].name == name && workspace.panes[p].tabs[i].sheet()) {
                    target = std::make_pair(p, i);
                    break;
                }
        if (!target) {
            notify_info("Sheet \u201c" + name + "\u201d not found.", cx);
            return;
        }
        workspace.active_pane = target->first;
        workspace.panes[target->first].active = target->second;
    }
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) return;
    // The sheet's own jump: a hidden row or column, a merged block and the
    // grid's bounds are met as a link within the sheet meets them, and the
    // grid scrolls to the cell.
    if (auto cell = parse_cell_reference(cell_text)) {
        const std::string a1 = datatable::column_label(cell->col) + std::to_string(cell->row + 1);
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { t.go_to_cell_ref(a1); });
    }
    focus_active_sheet = true;
    sync_fx_bars(cx);
    sync_tree_selection(cx);
    cx.notify();
}

void VantorApp::open_cf_quick_modal(QuickRuleKind kind, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) return;
    const DataTable& t = sheet->read();
    CellRect target;
    if (const auto rect = datatable::grown_selection_rect(t.view, *t.format.merges)) {
        target = {rect->row0, rect->col0, rect->row1, rect->col1};
    } else {
        // Without a selection the rule covers the used range below the
        // frozen rows (not the grid's empty rows beyond it).
        sheet->update(cx.app(), [&](DataTable& s, ui::Context<DataTable>&) {
            const uint64_t rows = s.row_extent();
            const uint64_t cols = s.col_extent();
            const uint64_t first = s.view.frozen_rows;
            target = {first, 0, std::max(first, rows == 0 ? 0 : rows - 1), cols == 0 ? 0 : cols - 1};
        });
    }
    close_data_dialogs(*this);
    CfQuickDialogState dialog;
    dialog.kind = kind;
    dialog.target = target;
    dialog.sheet = sheet->id();
    dialogs.cf_quick = std::move(dialog);
    cx.notify();
}

// Another sheet's validation sources and bounds, links, plot texts and
// pivot ranges naming the edited sheet, followed; the after maps are empty and no plot
// text is listed when nothing moved.
VantorApp::FollowedSheetParts VantorApp::followed_rules_and_links(const DataTable& t, const formula::AxisEdit& edit,
                                                                  std::string_view sheet) {
    FollowedSheetParts parts;
    const auto& rules = datatable::editing_state(t).validation.rules;
    std::optional<datatable::ValidationRules> moved_rules;
    for (size_t i = 0; i < rules->size(); ++i) {
        for (auto field : {&datatable::ValidationRule::formula1, &datatable::ValidationRule::formula2}) {
            const std::optional<std::string>& text = (*rules)[i].*field;
            if (!text || text->empty()) continue;
            auto moved = formula::moved_by_axis_edit(*text, edit, sheet);
            if (!moved) continue;
            if (!moved_rules) moved_rules = *rules;
            (*moved_rules)[i].*field = std::move(*moved);
        }
    }
    if (moved_rules) {
        parts.rules_before = rules;
        parts.rules_after = std::make_shared<const datatable::ValidationRules>(std::move(*moved_rules));
    }
    std::optional<datatable::HyperlinkMap> moved_links;
    for (const auto& [cell, link] : *t.links.hyperlinks) {
        if (link.target.size() < 2 || link.target.front() != '#') continue;
        auto moved = formula::moved_by_axis_edit(std::string_view(link.target).substr(1), edit, sheet);
        if (!moved) continue;
        if (!moved_links) moved_links = *t.links.hyperlinks;
        (*moved_links)[cell].target = "#" + *moved;
    }
    if (moved_links) {
        parts.links_before = t.links.hyperlinks;
        parts.links_after = std::make_shared<const datatable::HyperlinkMap>(std::move(*moved_links));
    }
    for (const datatable::EmbeddedPlot& plot : t.plots.list) {
        std::string now = datatable::rewrite_plot_quoted_refs(
            plot.source, [&](const std::string& f) { return formula::rewrite_for_axis_edit(f, edit, sheet); });
        if (now != plot.source) parts.plot_texts.push_back(datatable::PlotTextChange{plot.id, plot.source, std::move(now)});
    }
    for (const datatable::EmbeddedPivot& pivot : t.view.embedded_pivots) {
        if (pivot.source_sheet != sheet) continue;
        if (std::optional<PivotSourceRect> moved = moved_pivot_source(pivot.config, edit))
            parts.pivot_sources.push_back(PivotSourceChange{pivot.id, PivotSourceRect::of(pivot.config), *moved});
    }
    return parts;
}

// Puts one side of another sheet's followed rules, links and plot texts in
// place, each only where the sheet still holds the other side.
void VantorApp::apply_followed_parts(DataTable& t, const FollowedSheetParts& p, bool put_back) {
    const auto& rules_from = put_back ? p.rules_after : p.rules_before;
    const auto& links_from = put_back ? p.links_after : p.links_before;
    bool changed = false;
    if (p.rules_after && datatable::editing_state(t).validation.rules == rules_from) {
        datatable::install_validation_rules(t, put_back ? p.rules_before : p.rules_after);
        changed = true;
    }
    if (p.links_after && t.links.hyperlinks == links_from) {
        t.links.hyperlinks = put_back ? p.links_before : p.links_after;
        changed = true;
    }
    bool plots_changed = false;
    for (const datatable::PlotTextChange& c : p.plot_texts) {
        datatable::EmbeddedPlot* plot = t.plots.find(c.plot_id);
        if (!plot || plot->source != (put_back ? c.after : c.before)) continue;
        plot->source = put_back ? c.before : c.after;
        plots_changed = true;
    }
    if (plots_changed && t.recalc.refresh_plots) t.recalc.refresh_plots(t);
    // A pivot whose range was set since keeps it; the caller computes the
    // moved ones again.
    for (const PivotSourceChange& c : p.pivot_sources)
        for (datatable::EmbeddedPivot& pivot : t.view.embedded_pivots) {
            if (pivot.id != c.pivot_id || PivotSourceRect::of(pivot.config) != (put_back ? c.after : c.before)) continue;
            (put_back ? c.before : c.after).put(pivot.config);
            changed = true;
        }
    if (changed || plots_changed) t.edit.meta_changed = true;
}

// Every other sheet of the project (all panes and the closed tabs, a
// split's copy once) moves its formulas' references to the edited sheet by
// the edit, as the edited sheet moved its own, and recalculates them. The texts are put in place as
// Undo puts texts back: no step of their own, since the step is the edited
// sheet's (follow_structure_step takes them back with it).
void VantorApp::follow_structure_edit(const SheetHandle& edited, const formula::AxisEdit& edit, bool reported,
                                      ui::Context<VantorApp>& cx) {
    std::optional<std::string> name;
    for (const Pane& p : workspace.panes)
        for (const Tab& t : p.tabs)
            if (const SheetHandle* s = t.sheet(); s && s->id() == edited.id()) name = t.name;
    std::vector<FollowedFormula>& moved = followed_pending_[edited.id()];
    moved.clear();
    std::vector<FollowedName>& names_moved = followed_pending_names_[edited.id()];
    names_moved.clear();
    std::vector<FollowedSheetParts>& parts_moved = followed_pending_parts_[edited.id()];
    parts_moved.clear();
    if (!name) return;
    // Closed tabs are still in the project and follow as open ones do.
    std::vector<const Tab*> tabs;
    for (const Pane& p : workspace.panes)
        for (const Tab& t : p.tabs) tabs.push_back(&t);
    for (const Tab& t : workspace.closed_tabs) tabs.push_back(&t);
    std::unordered_set<uint64_t> seen;
    bool pivots_moved = false;
    for (const Tab* tab : tabs) {
        const SheetHandle* other = tab->sheet();
        if (!other || !seen.insert(other->id()).second) continue;
        // The edited sheet's own references qualified by its name follow
        // too; its step's snapshot already takes them back and puts them
        // again, so they are not kept here.
        const bool self = other->id() == edited.id();
        // Its validation sources and bounds, its links and its plots' ranges
        // into the edited sheet. The edited sheet's own sources, bounds and
        // links that name it follow as well and go back and again with its
        // step's snapshot; its plots' texts are not in that snapshot, so
        // the step takes their change with its own.
        if (self) {
            FollowedSheetParts parts = followed_rules_and_links(other->read(), edit, *name);
            pivots_moved = pivots_moved || !parts.pivot_sources.empty();
            std::vector<datatable::PlotTextChange> plot_texts = std::move(parts.plot_texts);
            parts.plot_texts.clear();
            if (!parts.empty() || !plot_texts.empty())
                other->update(cx.app(), [&](DataTable& s, ui::Context<DataTable>& scx) {
                    apply_followed_parts(s, parts, false);
                    s.follow_plot_texts_of_last_step(plot_texts);
                    scx.notify();
                });
        } else {
            FollowedSheetParts parts = followed_rules_and_links(other->read(), edit, *name);
            pivots_moved = pivots_moved || !parts.pivot_sources.empty();
            if (!parts.empty()) {
                other->update(cx.app(), [&](DataTable& s, ui::Context<DataTable>& scx) {
                    apply_followed_parts(s, parts, false);
                    scx.notify();
                });
                parts.sheet = other->downgrade();
                parts_moved.push_back(std::move(parts));
            }
        }
        std::vector<FollowedFormula> writes;
        for (const auto& [cell, text] : *other->read().content.cell_texts) {
            if (text.size() < 2 || text.front() != '=') continue;
            std::optional<std::string> after = formula::moved_by_axis_edit(text, edit, *name);
            if (after) writes.push_back(FollowedFormula{other->downgrade(), cell, text, std::move(*after)});
        }
        if (writes.empty()) continue;
        other->update(cx.app(), [&](DataTable& s, ui::Context<DataTable>& scx) {
            std::vector<datatable::Cell> cells;
            for (const FollowedFormula& w : writes) {
                s.restore_cell_text(w.cell.row, w.cell.col, w.after);
                cells.push_back(w.cell);
                // A shared document's server moves no formula of another
                // sheet for the edit; the window that made it sends them.
                // The edited sheet sent its own with the edit.
                if (reported && !self && s.reporting() && w.cell.row <= UINT32_MAX && w.cell.col <= UINT32_MAX)
                    s.collab.change_listener(*s.collab.collab_sheet_id, static_cast<uint32_t>(w.cell.row),
                                             static_cast<uint32_t>(w.cell.col), std::optional<std::string>(w.after));
            }
            s.recalc_after_change(cells, false);
            scx.notify();
        });
        if (!self) moved.insert(moved.end(), std::make_move_iterator(writes.begin()), std::make_move_iterator(writes.end()));
    }
    if (!moved.empty())
        VX_LOG_DEBUG(kAppHandlersCoreLog, "[follow_structure_edit] {} formulas of other sheets follow {}", moved.size(), *name);

    // The project's defined names are written back by every save: a name
    // over the edited sheet's cells keeps naming the same cells. A workbook
    // writes a name's formula without its "=".
    std::vector<projectdef::DefinedName>& defined = project.kept.defined_names;
    for (size_t i = 0; i < defined.size(); ++i) {
        std::optional<std::string> after = formula::moved_by_axis_edit(defined[i].formula, edit, *name);
        if (!after) continue;
        names_moved.push_back(FollowedName{i, defined[i].formula, *after});
        defined[i].formula = std::move(*after);
    }
    // The pivots reading the sheet group the rows of their moved ranges.
    if (pivots_moved) refresh_pivots_sourced_from(*name, cx);
}

// A recorded step takes the moves of the edit before it; Undo of the step
// puts the other sheets' texts from before back, Redo the moved ones, each
// only where the cell still holds what the step left there (a text the user
// wrote since stays).
void VantorApp::follow_structure_step(const SheetHandle& edited, const datatable::sheet_request::StructureStep& step,
                                      ui::Context<VantorApp>& cx) {
    std::vector<FollowedStep>& steps = followed_steps_[edited.id()];
    std::erase_if(steps, [](const FollowedStep& f) { return f.step.expired(); });
    const auto same = [&](const FollowedStep& f) {
        return !f.step.owner_before(step.step) && !step.step.owner_before(f.step);
    };
    if (step.recorded) {
        std::vector<FollowedFormula> formulas;
        std::vector<FollowedName> names;
        std::vector<FollowedSheetParts> parts;
        if (auto pending = followed_pending_.find(edited.id()); pending != followed_pending_.end()) {
            formulas = std::move(pending->second);
            followed_pending_.erase(pending);
        }
        if (auto pending = followed_pending_names_.find(edited.id()); pending != followed_pending_names_.end()) {
            names = std::move(pending->second);
            followed_pending_names_.erase(pending);
        }
        if (auto pending = followed_pending_parts_.find(edited.id()); pending != followed_pending_parts_.end()) {
            parts = std::move(pending->second);
            followed_pending_parts_.erase(pending);
        }
        if (formulas.empty() && names.empty() && parts.empty()) return;
        std::erase_if(steps, same);
        steps.push_back(FollowedStep{step.step, std::move(formulas), std::move(names), std::move(parts), true});
        return;
    }
    auto found = std::find_if(steps.begin(), steps.end(), same);
    if (found == steps.end()) return;
    found->applied = !found->applied;
    const bool put_back = !found->applied;
    // Rules and links changed since stay as they are.
    for (const FollowedSheetParts& p : found->parts) {
        auto s = p.sheet.upgrade();
        if (!s) continue;
        s->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            apply_followed_parts(t, p, put_back);
            scx.notify();
        });
    }
    if (std::any_of(found->parts.begin(), found->parts.end(),
                    [](const FollowedSheetParts& p) { return !p.pivot_sources.empty(); }))
        for (const Pane& p : workspace.panes)
            for (const Tab& t : p.tabs)
                if (const SheetHandle* s = t.sheet(); s && s->id() == edited.id()) refresh_pivots_sourced_from(t.name, cx);
    // A name changed since (renamed, removed, rewritten) stays as it is.
    std::vector<projectdef::DefinedName>& defined = project.kept.defined_names;
    for (const FollowedName& n : found->names) {
        const std::string& from = put_back ? n.after : n.before;
        if (n.index < defined.size() && defined[n.index].formula == from)
            defined[n.index].formula = put_back ? n.before : n.after;
    }
    std::unordered_map<uint64_t, std::pair<SheetHandle, std::vector<const FollowedFormula*>>> by_sheet;
    for (const FollowedFormula& f : found->formulas) {
        auto s = f.sheet.upgrade();
        if (!s) continue;
        auto [at, fresh] = by_sheet.try_emplace(s->id(), *s, std::vector<const FollowedFormula*>{});
        (void)fresh;
        at->second.second.push_back(&f);
    }
    for (auto& [id, entry] : by_sheet) {
        (void)id;
        entry.first.update(cx.app(), [&](DataTable& s, ui::Context<DataTable>& scx) {
            std::vector<datatable::Cell> cells;
            for (const FollowedFormula* f : entry.second) {
                const std::string& from = put_back ? f->after : f->before;
                const std::string& to = put_back ? f->before : f->after;
                auto it = s.content.cell_texts->find(f->cell);
                if (it == s.content.cell_texts->end() || it->second != from) continue;
                s.restore_cell_text(f->cell.row, f->cell.col, to);
                cells.push_back(f->cell);
                // Undo and Redo are this window's own: a shared sheet's
                // server and peers take the text back or again as well.
                if (s.reporting() && f->cell.row <= UINT32_MAX && f->cell.col <= UINT32_MAX)
                    s.collab.change_listener(*s.collab.collab_sheet_id, static_cast<uint32_t>(f->cell.row),
                                             static_cast<uint32_t>(f->cell.col), std::optional<std::string>(to));
            }
            if (cells.empty()) return;
            s.recalc_after_change(cells, false);
            scx.notify();
        });
    }
}

}  // namespace vantorix
