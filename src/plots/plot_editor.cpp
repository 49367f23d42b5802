// The plot editor's operations on the window: opening a plot, committing its
// text back into the sheet's plot record, the builder's regeneration and
// undo ring, range picks into builder fields, the panel's close, and the
// axis labels that follow header cells while the editor is open.
#include <algorithm>
#include <cstdlib>

#include "datatable/render/plot_cells.h"
#include "lsp-util/position.h"
#include "platform/core/log.h"
#include "plotdsl/builder/range_column.h"
#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/range_text.h"
#include "plotdsl/parse/plot_fields.h"
#include "sheetcore/color.h"
#include "src/app/app_state.h"
#include "src/core/panel_slide.h"
#include "src/plots/plot_render.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace vantorix {

namespace {

constexpr const char* kPlotEditorLog = "vantorix::plot_editor";

// The first sheet of the pane, in tab order, holding the plot.
std::optional<SheetHandle> locate_plot(const Workspace& workspace, size_t pane, uint64_t plot_id) {
    if (pane >= workspace.panes.size()) return std::nullopt;
    for (const Tab& tab : workspace.panes[pane].tabs)
        if (const SheetHandle* sheet = tab.sheet())
            if (sheet->read().plots.find(plot_id)) return *sheet;
    return std::nullopt;
}

std::string active_plot_text(const std::optional<std::pair<size_t, uint64_t>>& plot) {
    if (!plot) return "None";
    return "Some((" + std::to_string(plot->first) + ", " + std::to_string(plot->second) + "))";
}

// The cell's text when the plot would take it for a header: a word, read
// as the plot reads its ranges. A formula's value, a date, an amount such as
// "$1,200" or an NA word is data and stays in the range.
std::optional<std::string> header_word(const DataTable& sheet, uint64_t row, uint64_t col) {
    plotdsl::PlotCell cell = datatable::render::to_plot_cell(
        datatable::render::plot_cell_source(sheet)->cell_datum(std::nullopt, row, col));
    const std::string* text = cell.text();
    if (!text || text->empty() || plotdsl::cell_is_data(cell)) return std::nullopt;
    return *text;
}

// The layer a builder field address names (a top-level layer or a panel's
// layer); none for the plot, the layout, a panel itself or a layer that is
// not there.
const plotdsl::LayerState* addressed_layer(const plotdsl::PlotState& s, uint64_t idx) {
    if (idx == plotdsl::PLOT_TARGET || idx == plotdsl::LAYOUT_TARGET) return nullptr;
    if (const uint64_t r = idx - plotdsl::SUBPLOT_LAYER_TARGET_BASE; r < 10'000'000) {
        const uint64_t panel = r / 1000, layer = r % 1000;
        if (panel >= s.subplots.size() || layer >= s.subplots[panel].layers.size()) return nullptr;
        return &s.subplots[panel].layers[layer];
    }
    if (idx - plotdsl::SUBPLOT_TARGET_BASE < 10'000) return nullptr;
    return idx < s.layers.size() ? &s.layers[idx] : nullptr;
}

// The first open sheet tab (panes, then tabs, in order) of that name.
std::optional<SheetHandle> open_sheet_named(const Workspace& workspace, const std::string& name) {
    if (name.empty()) return std::nullopt;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet(); sheet && tab.name == name) return *sheet;
    return std::nullopt;
}

// The sheet's selection as a range text in the plot's own reference form
// (the one chart insertion writes and the plot reads back), with the sheet's
// name as the pane's tabs call for it; none without a cursor.
std::optional<std::string> selection_range_text(const Workspace& workspace, size_t pane, const DataTable& t) {
    if (!t.view.cursor) return std::nullopt;
    const datatable::Cell a = *t.view.cursor, b = t.view.selection_anchor.value_or(*t.view.cursor);
    std::optional<std::string_view> qualifier;
    size_t tabs = 0;
    if (pane < workspace.panes.size()) {
        const Pane& p = workspace.panes[pane];
        tabs = p.tabs.size();
        if (p.active < p.tabs.size()) qualifier = p.tabs[p.active].name;
    }
    return t.pointer.whole_cols_selected ? plotdsl::column_range_ref(a.col, b.col, qualifier, tabs)
                                         : plotdsl::cell_range_ref(a.row, a.col, b.row, b.col, qualifier, tabs);
}

std::string_view field_name(std::string_view key) {
    for (std::string_view prefix : {std::string_view("aes."), std::string_view("params.")})
        if (key.substr(0, prefix.size()) == prefix) return key.substr(prefix.size());
    return key;
}

// Commits the builder's text once the title typing has paused, unless a
// newer title edit has taken over.
ui::Task<void> delayed_title_commit(WeakApp self, ui::App& app, uint64_t generation) {
    co_await app.foreground().timer(kTitleCommitDelay);
    self.update(app, [generation](VantorApp& a, ui::Context<VantorApp>& cx) {
        if (a.plot_editor.builder_edit_generation != generation) return;
        a.regenerate_source_from_builder(cx);
        cx.notify();
    });
}

// Scrolls the sheet the least that brings a plot card's right edge, where
// its export buttons sit, inside a grid `grid_width` px wide.
void reveal_card_right_edge(DataTable& t, uint64_t plot_id, float grid_width) {
    const datatable::EmbeddedPlot* plot = t.plots.find(plot_id);
    if (!plot || grid_width <= 0) return;
    const datatable::PlotOrigin o = datatable::plot_origin(t, *plot);
    const float right = t.row_header_width() + o.x + plot->width + datatable::kScrollbarThickness;
    const float needed = right - grid_width;
    if (needed <= t.view.scroll_offset[0]) return;
    t.view.scroll_offset[0] = std::min<double>(needed, datatable::max_scroll_x(t.grid_columns(), grid_width));
}

// After the builder was read anew (an undo, a Source edit), the active
// panel stays among its panels (the last when the new text has fewer), so
// that the mark cards still add to a panel.
void keep_active_panel(PlotEditor& e) {
    if (e.builder.subplots.empty()) e.active_subplot.reset();
    else if (e.active_subplot) e.active_subplot = std::min(*e.active_subplot, e.builder.subplots.size() - 1);
}

}  // namespace

void PlotEditor::push_undo() {
    undo_ring.push_back(plotdsl::plot_to_toml(builder));
    while (undo_ring.size() > kUndoLimit) undo_ring.pop_front();
}

void PlotEditor::keep_unread_source() {
    if (!parse_note || !parse_note->starts_with("parse error")) return;
    parse_note.reset();
    std::string typed = pending_source ? *pending_source : source_input ? source_input->read().text() : lsp->text;
    if (!undo_ring.empty() && undo_ring.back() == typed) return;
    undo_ring.push_back(std::move(typed));
    while (undo_ring.size() > kUndoLimit) undo_ring.pop_front();
}

void VantorApp::open_plot_editor(size_t pane, uint64_t plot_id, ui::Context<VantorApp>& cx) {
    // A title edit still waiting for its commit goes into the plot it was
    // typed for.
    commit_waiting_builder_edit(cx);
    std::string text;
    if (std::optional<SheetHandle> sheet = locate_plot(workspace, pane, plot_id))
        text = sheet->read().plots.find(plot_id)->source;
    PlotEditor& e = plot_editor;
    e.active_plot = std::make_pair(pane, plot_id);
    // The panel takes its width from the sheet's: the card moves left of it,
    // so the panel never covers the card's export buttons.
    if (std::optional<SheetHandle> sheet = locate_plot(workspace, pane, plot_id)) {
        const float panel = side_panels.plot_editor.open ? 0.0f : side_panels.plot_editor.width;
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            reveal_card_right_edge(t, plot_id, t.view.viewport_size[0] - panel);
            scx.notify();
        });
    }
    e.pending_source = text;
    e.render_error.reset();
    e.lsp->sheets.clear();
    for (SheetColumns& sheet : sheet_column_catalogue()) e.lsp->sheets.push_back({std::move(sheet.sheet), std::move(sheet.columns)});
    set_plot_editor_open(true, cx);
    e.builder = plotdsl::PlotState::from_toml(text);
    e.parse_note.reset();
    for (const std::string& note : e.builder.errors) e.parse_note = e.parse_note ? *e.parse_note + "; " + note : note;
    e.form = PlotEditor::FormCaches{};
    e.drop_builder_inputs();
    e.builder_selects.clear();
    e.plot_theme_select.reset();
    e.region_select.reset();
    e.projection_select.reset();
    e.active_subplot.reset();
    e.pending_builder_source.reset();
    e.form_reload = true;
    e.pick_target.reset();
    clear_plot_focus(cx);
    e.title_input.reset();
    e.x_label_input.reset();
    e.y_label_input.reset();
    e.queued_source.reset();
    e.undo_ring.clear();
    cx.notify();
}

bool VantorApp::undo_plot_editor(ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    if (!side_panels.plot_editor.open || e.undo_ring.empty()) return false;
    std::string text = std::move(e.undo_ring.back());
    e.undo_ring.pop_back();
    // A text that does not read (typing the builder replaced) comes back
    // into the Source editor; the builder keeps what it could read.
    plotdsl::PlotState restored = plotdsl::PlotState::from_toml(text);
    const bool unread = std::any_of(restored.errors.begin(), restored.errors.end(),
                                    [](const std::string& m) { return m.starts_with("parse error"); });
    if (!unread) {
        e.builder = std::move(restored);
        keep_active_panel(e);
    }
    e.form = PlotEditor::FormCaches{};
    // The pickers show the restored choices; the fields take its values.
    e.plot_theme_select.reset();
    e.region_select.reset();
    e.projection_select.reset();
    e.form_reload = true;
    e.title_input.reset();
    e.x_label_input.reset();
    e.y_label_input.reset();
    e.pending_source = text;
    commit_source_str_to_plot(std::move(text), cx);
    cx.notify();
    return true;
}

void VantorApp::commit_source_str_to_plot(std::string text, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    VX_LOG_DEBUG(kPlotEditorLog, "commit_source_str_to_plot: {}B, active_plot={}", text.size(),
                 active_plot_text(e.active_plot));
    if (!e.active_plot) {
        VX_LOG_DEBUG(kPlotEditorLog, "  \u2192 bail: no active_plot, source not committed");
        return;
    }
    const auto [pane, plot_id] = *e.active_plot;
    if (pane >= workspace.panes.size()) {
        VX_LOG_DEBUG(kPlotEditorLog, "  \u2192 bail: pane {} missing", pane);
        return;
    }
    std::optional<SheetHandle> sheet = locate_plot(workspace, pane, plot_id);
    if (!sheet) {
        VX_LOG_DEBUG(kPlotEditorLog, "  \u2192 bail: plot id {} not found in pane {} tabs", plot_id, pane);
        return;
    }
    bool found = false;
    std::optional<std::string> render_err;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        datatable::EmbeddedPlot* plot = t.plots.find(plot_id);
        found = plot != nullptr;
        if (!plot) return;
        // The text is stored even when it does not parse or build: the
        // user's work is never dropped, and the error shows in the editor.
        plot->source = text;
        render_err = render_embedded_plot(t, plot_id, *plot_theme_setting(cx.app()));
        t.edit.modified = true;
        scx.notify();
    });
    project.dirty = true;
    VX_LOG_DEBUG(kPlotEditorLog, "   \u2192 wrote dt.plots[].source = {}, render_err = {}", found,
                 render_err ? *render_err : std::string("None"));
    e.render_error = render_err;
    for (const Tab& tab : workspace.panes[pane].tabs)
        if (tab.sheet() && *tab.sheet() == *sheet) {
            if (e.refresh_papers) e.refresh_papers(*this, tab.name, cx);
            break;
        }
    cx.notify();
}

void VantorApp::commit_source_to_plot(ui::Context<VantorApp>& cx) {
    const PlotEditor& e = plot_editor;
    std::string text = e.source_input ? e.source_input->read().text() : e.pending_source.value_or("");
    VX_LOG_DEBUG(kPlotEditorLog, "commit_source_to_plot: input.value() = {}B (input is {})", text.size(),
                 e.source_input ? "Some" : "None");
    commit_source_str_to_plot(std::move(text), cx);
}

void VantorApp::regenerate_source_from_builder(ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    std::string text = plotdsl::plot_to_toml(e.builder);
    VX_LOG_DEBUG(kPlotEditorLog, "regenerate_source_from_builder: {}B, input={}", text.size(),
                 e.source_input ? "Some" : "None (will use pending_value)");
    load_builder_source(*this, text, cx);
    commit_source_to_plot(cx);
}

void VantorApp::clear_plot_focus(ui::Context<VantorApp>& cx) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet || !sheet->read().plots.range_pick_active) continue;
            sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
                t.plots.range_pick_active = false;
                scx.notify();
            });
        }
}

SheetColumnCatalogue VantorApp::sheet_column_catalogue() const {
    SheetColumnCatalogue out;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet || tab.temporary || tab.category != TabCategory::Sheet) continue;
            const std::shared_ptr<const datatable::Dataset>& data = sheet->read().data.dataset;
            if (!data || data->column_names.empty()) continue;
            out.push_back({tab.name, data->column_names});
        }
    return out;
}

void VantorApp::commit_waiting_builder_edit(ui::Context<VantorApp>& cx) {
    if (!plot_editor.builder_commit_task || plot_editor.builder_commit_task->done()) return;
    plot_editor.builder_commit_task.reset();
    regenerate_source_from_builder(cx);
}

void VantorApp::set_plot_editor_open(bool open, ui::Context<VantorApp>& cx) {
    side_panels.plot_editor.open = open;
    start_panel_slide(side_panels.plot_editor_animation, SlidingPanel::PlotEditor, open, cx);
    cx.notify();
}

void VantorApp::apply_builder_field_value(size_t layer, const std::string& key, std::string value,
                                          ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    VX_LOG_DEBUG(kPlotEditorLog, "apply_builder_field_value: layer_idx={} field_id={:?} val={:?}", layer, key, value);
    if (plotdsl::set_builder_field(e.builder, layer, key, std::move(value)) == plotdsl::FieldCommit::Immediate) {
        regenerate_source_from_builder(cx);
        e.form_reload = true;
        return;
    }
    // A title keystroke: the source editor follows at once, the plot once
    // the typing pauses.
    std::string text = plotdsl::plot_to_toml(e.builder);
    load_builder_source(*this, std::move(text), cx);
    e.form_reload = false;
    const uint64_t generation = ++e.builder_edit_generation;
    e.builder_commit_task = cx.spawn(
        [generation](WeakApp self, ui::App& app) { return delayed_title_commit(self, app, generation); });
}

void builder_switch_clicked(VantorApp& app, size_t layer, const std::string& key, bool on,
                            ui::Context<VantorApp>& cx) {
    app.apply_builder_field_value(layer, key, on ? "true" : "false", cx);
    cx.notify();
}

void builder_button_clicked(VantorApp& app, size_t layer, const std::string& key,
                            const std::vector<std::string>& choices, const std::vector<size_t>& selected,
                            ui::Context<VantorApp>& cx) {
    if (selected.empty() || selected.front() >= choices.size()) return;
    app.apply_builder_field_value(layer, key, choices[selected.front()], cx);
    cx.notify();
}

void VantorApp::confirm_range_pick(ui::Context<VantorApp>& cx) {
    const PlotEditor& e = plot_editor;
    std::string text = e.range_picker_input ? e.range_picker_input->read().text() : std::string();
    apply_picked_range(std::move(text), cx);
}

void VantorApp::apply_picked_range(std::string text, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    std::optional<PickTarget> target = std::move(e.pick_target);
    e.pick_target.reset();
    if (target) {
        e.push_undo();
        clear_plot_focus(cx);
        const std::string_view name = field_name(target->key);
        std::string value = text;
        // The field's own range confirmed again had its header taken out
        // when it was picked: its first cell is data now, even when it is a
        // word (a category), and stays in the range with the label as it is.
        const bool unchanged = text == plotdsl::builder_field_value(e.builder, target->layer, target->key);
        std::optional<plotdsl::DataRef> ref =
            text.empty() || unchanged ? std::nullopt : plotdsl::parse_sheet_range(text);
        // The header is read where the reference points: the open sheet it
        // names, else the active one.
        std::optional<SheetHandle> sheet = ref && ref->sheet ? open_sheet_named(workspace, *ref->sheet) : std::nullopt;
        if (!sheet) sheet = active_sheet();
        if (ref && sheet && ref->start_row) {
            const uint64_t first_row = std::min(*ref->start_row, *ref->end_row);
            const uint64_t first_col = std::min(ref->start_col, ref->end_col);
            if (const std::optional<std::string> header = header_word(sheet->read(), first_row, first_col)) {
                if (name == "y") e.builder.y_label = *header;
                else if (name == "x") e.builder.x_label = *header;
                // A layer that skips its header row itself ("Skip header
                // row") keeps it in the range: taken out here as well, the
                // plot would skip the first row of data as its header.
                const plotdsl::LayerState* layer = addressed_layer(e.builder, target->layer);
                const bool layer_skips_header = layer && layer->header;
                if (!layer_skips_header && first_row < std::max(*ref->start_row, *ref->end_row)) {
                    // The header row leaves the range, on whichever corner holds it.
                    if (*ref->start_row == first_row) *ref->start_row += 1;
                    else *ref->end_row += 1;
                }
                value = plotdsl::data_ref_text(*ref);
            }
        }
        apply_builder_field_value(target->layer, target->key, std::move(value), cx);
    }
    e.range_picker_state = 0;
    plot_editor.range_picker_grab.reset();
    if (e.active_plot && e.active_plot->first < workspace.panes.size()) {
        Pane& pane = workspace.panes[e.active_plot->first];
        for (size_t i = 0; i < pane.tabs.size(); ++i)
            if (const SheetHandle* s = pane.tabs[i].sheet(); s && s->read().plots.find(e.active_plot->second)) {
                pane.active = i;
                workspace.active_pane = e.active_plot->first;
                sync_fx_bars(cx);
                break;
            }
    }
    cx.notify();
}

void VantorApp::close_plot_editor(ui::Context<VantorApp>& cx) {
    set_plot_editor_open(false, cx);
    plot_editor.pick_target.reset();
    plot_editor.range_picker_state = 0;
    plot_editor.range_picker_grab.reset();
    clear_plot_focus(cx);
    if (active_sheet()) focus_active_sheet = true;
    cx.notify();
}

void VantorApp::request_range_pick(std::string key, size_t layer, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    e.pick_pending_text = plotdsl::builder_field_value(e.builder, layer, key);
    e.pick_target = PickTarget{std::move(key), layer};
    e.range_picker_state = 1;
    e.range_picker_x = 300;
    e.range_picker_y = 220;
    plot_editor.range_picker_grab.reset();
    e.pick_last_selection.reset();
    if (std::optional<SheetHandle> sheet = active_sheet()) {
        e.pick_last_selection = selection_range_text(workspace, workspace.active_pane, sheet->read());
        sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.plots.range_pick_active = true; });
    }
    cx.notify();
}

void VantorApp::propose_picked_range(const SheetHandle& sheet, size_t pane, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    if (!e.pick_target) return;
    std::optional<std::string> text = selection_range_text(workspace, pane, sheet.read());
    if (!text || text == e.pick_last_selection) return;
    e.pick_last_selection = text;
    e.pick_pending_text = std::move(text);
    cx.notify();
}

void cancel_range_pick(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.plot_editor.pick_target.reset();
    app.plot_editor.range_picker_state = 0;
    app.plot_editor.range_picker_grab.reset();
    app.clear_plot_focus(cx);
    cx.notify();
}

void VantorApp::apply_live_axis_labels(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    PlotEditor& e = plot_editor;
    if (!side_panels.plot_editor.open) return;
    const Tab* tab = workspace.active_tab();
    if (!tab || !tab->sheet() || *tab->sheet() != sheet) return;
    const std::string name = tab->name;
    bool changed = false;
    for (const plotdsl::LayerState& layer : e.builder.layers)
        for (const plotdsl::PlotMapping& m : layer.aes) {
            if (m.key != "x" && m.key != "y") continue;
            std::optional<plotdsl::DataRef> ref = plotdsl::parse_sheet_range(m.value);
            if (!ref || !ref->start_row || *ref->start_row == 0) continue;
            const uint64_t header_row = *ref->start_row - 1;
            const uint64_t column = ref->start_col;
            // The header sits above the range on the sheet the range names:
            // a range of another open sheet takes its label from there.
            std::optional<SheetHandle> source = sheet;
            std::string source_name = name;
            if (ref->sheet && *ref->sheet != name) {
                source = open_sheet_named(workspace, *ref->sheet);
                source_name = *ref->sheet;
            }
            if (!source || source->read().raw_cell_text(header_row, column).empty()) continue;
            const std::string placeholder = sheetcore::braced_cell_reference(source_name, header_row, column);
            std::optional<std::string>& label = m.key == "y" ? e.builder.y_label : e.builder.x_label;
            // A label the user typed is never replaced.
            if (label && !label->empty() && !sheetcore::is_braced_reference(*label)) continue;
            if (label == placeholder) continue;
            label = placeholder;
            changed = true;
        }
    if (!changed) return;
    e.keep_unread_source();
    std::string text = plotdsl::plot_to_toml(e.builder);
    commit_source_str_to_plot(text, cx);
    e.queued_source = std::move(text);
    e.form_reload = true;
    cx.notify();
}

namespace {

// Underlines for the diagnostics: red for errors, amber for warnings.
widgets::CodeHighlights diagnostic_underlines(const std::string& text,
                                              const std::vector<plotdsl::lsp::Diagnostic>& diagnostics) {
    widgets::CodeHighlights out;
    for (const plotdsl::lsp::Diagnostic& d : diagnostics) {
        ui::TextHighlight h;
        h.start = lsp_util::position_to_offset(text, d.range.start);
        h.end = lsp_util::position_to_offset(text, d.range.end);
        const uint32_t rgb = d.severity == 2 ? 0xd97706 : 0xdc2626;
        h.underline = ui::Decoration{1.5f, ui::rgb(rgb).to_hsla(), true};
        out.push_back(h);
    }
    return out;
}

// New layers take the expanded and visible flags of the old layer with the
// same mark and the same number among the layers of that mark.
void carry_layer_flags(const std::vector<plotdsl::LayerState>& old_layers, std::vector<plotdsl::LayerState>& layers) {
    std::unordered_map<std::string, size_t> seen;
    for (plotdsl::LayerState& layer : layers) {
        const size_t number = seen[layer.mark]++;
        size_t k = 0;
        for (const plotdsl::LayerState& old : old_layers) {
            if (old.mark != layer.mark) continue;
            if (k++ != number) continue;
            layer.expanded = old.expanded;
            layer.visible = old.visible;
            break;
        }
    }
}

// The last drawing of the edited plot when its stored text is `text`;
// none when the text differs or no plot is being edited.
const datatable::PlotRender* unchanged_plot_render(const VantorApp& app, const std::string& text) {
    const PlotEditor& e = app.plot_editor;
    if (!e.active_plot) return nullptr;
    const std::optional<SheetHandle> sheet = locate_plot(app.workspace, e.active_plot->first, e.active_plot->second);
    if (!sheet) return nullptr;
    const DataTable& t = sheet->read();
    const datatable::EmbeddedPlot* plot = t.plots.find(e.active_plot->second);
    if (!plot || plot->source != text) return nullptr;
    auto drawn = t.plots.render_cache.find(e.active_plot->second);
    return drawn == t.plots.render_cache.end() ? nullptr : &drawn->second;
}

}  // namespace

void VantorApp::follow_replaced_plot_text(uint64_t plot_id, ui::Context<VantorApp>& cx) {
    VantorApp& app = *this;
    PlotEditor& e = app.plot_editor;
    if (!e.active_plot || e.active_plot->second != plot_id) return;
    const std::optional<SheetHandle> sheet = locate_plot(app.workspace, e.active_plot->first, plot_id);
    if (!sheet) return;
    std::string text = sheet->read().plots.find(plot_id)->source;
    e.builder_commit_task.reset();
    ++e.builder_edit_generation;
    e.pending_builder_source.reset();
    e.queued_source.reset();
    if (const datatable::PlotRender* drawn = unchanged_plot_render(app, text)) e.render_error = drawn->error;
    plotdsl::PlotState next = plotdsl::PlotState::from_toml(text);
    e.parse_note.reset();
    for (const std::string& note : next.errors) e.parse_note = e.parse_note ? *e.parse_note + "; " + note : note;
    const bool unread = std::any_of(next.errors.begin(), next.errors.end(),
                                    [](const std::string& m) { return m.starts_with("parse error"); });
    if (!unread) {
        carry_layer_flags(e.builder.layers, next.layers);
        e.builder = std::move(next);
        // The pickers and fields show the new choices and values.
        e.plot_theme_select.reset();
        e.region_select.reset();
        e.projection_select.reset();
        e.form_reload = true;
    }
    // Loaded into the Source editor at the next render; being the plot's
    // own text, it is not written back.
    e.pending_source = std::move(text);
    cx.notify();
}

void load_builder_source(VantorApp& app, std::string text, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    e.keep_unread_source();
    if (!e.source_input) {
        e.pending_source = std::move(text);
        return;
    }
    e.suppress_source_event = true;
    e.source_input->update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
        input.set_text(text, icx);
    });
}

void on_plot_source_change(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    if (!e.source_input) return;
    std::string text = e.source_input->read().text();
    const size_t cursor = e.source_input->read().cursor();

    PlotLspState& lsp = *e.lsp;
    lsp.text = text;
    lsp.parse = plotdsl::plot_parse_at_cursor(text, cursor);
    lsp.decorations = plotdsl::lsp::source_decorations(text, lsp.parse.diagnostics);
    {
        std::vector<widgets::InlineHint> hints;
        for (const plotdsl::lsp::InlayHint& h : lsp.decorations.hints) {
            hints.push_back({lsp_util::position_to_offset(text, h.position), h.label});
        }
        std::vector<widgets::FoldRegion> folds;
        for (const plotdsl::lsp::LayerFold& f : lsp.decorations.folds) {
            folds.push_back({f.start_line, f.end_line, f.collapsed_text});
        }
        std::vector<widgets::ColorMark> colors;
        for (const plotdsl::lsp::ColorMark& m : lsp.decorations.colors) {
            const bool has_color = m.kind == plotdsl::lsp::ColorMarkKind::MappingColor ||
                                   m.kind == plotdsl::lsp::ColorMarkKind::ParamColor;
            colors.push_back({m.start, m.end, has_color ? std::optional<uint32_t>(m.color) : std::nullopt});
        }
        widgets::CodeHighlights underlines = diagnostic_underlines(text, lsp.decorations.diagnostics);
        e.source_input->update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_decorations("diagnostics", std::move(underlines), icx);
            input.set_inline_hints(std::move(hints), icx);
            input.set_fold_regions(std::move(folds), icx);
            input.set_color_marks(std::move(colors), icx);
        });
    }

    // Text the builder generated is committed by the builder's own path
    // (a title edit only once typing pauses), and the builder already holds
    // the state it came from.
    if (std::exchange(e.suppress_source_event, false)) {
        cx.notify();
        return;
    }
    // A title edit still waiting for its commit is in this text already;
    // its commit would put the builder's text over what was typed here.
    e.builder_commit_task.reset();
    ++e.builder_edit_generation;
    // The plot's own text (the editor opening it, Undo back to it) is not
    // written again: the plot and the project stay as they are, and the
    // error shown is that of the plot's last drawing.
    if (const datatable::PlotRender* drawn = unchanged_plot_render(app, text)) e.render_error = drawn->error;
    else app.commit_source_to_plot(cx);

    plotdsl::PlotState next = plotdsl::PlotState::from_toml(text);
    for (const std::string& message : next.errors) {
        if (message.starts_with("parse error")) {
            e.parse_note = message;
            cx.notify();
            return;
        }
    }
    carry_layer_flags(e.builder.layers, next.layers);
    e.builder = std::move(next);
    keep_active_panel(e);
    e.form.field_inputs.clear();
    e.form.field_values.clear();
    e.form_reload = true;
    e.parse_note.reset();
    for (const std::string& note : e.builder.errors) e.parse_note = e.parse_note ? *e.parse_note + "; " + note : note;
    cx.notify();
}

}  // namespace vantorix
