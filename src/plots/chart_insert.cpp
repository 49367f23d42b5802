// Insert Chart: a new points plot of the active sheet's selected columns,
// placed on the sheet and opened in the plot editor.
#include "src/plots/chart_insert.h"

#include <algorithm>

#include "plotdsl/model/mark_table.h"
#include "plotdsl/model/range_text.h"
#include "src/app/app_state.h"
#include "src/plots/plot_render.h"

namespace vantorix {

namespace {

// At most this many columns become references; the mark takes what it uses.
constexpr size_t kMaxChartColumns = 5;

// Shown by insert_chart before it adds a sheet or builds any text, so a refused insertion changes
// nothing in the workspace.
constexpr const char* kTemporaryRefusal =
    "Charts only work on Sheets in the project, not temporary views. Accept the query result first to add a chart.";

bool contains(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The order of the keys is the contract: default_layer_mappings pairs the n-th key with the n-th
// selected column. Chord, treemap, pie and doughnut have fixed lists, the reference marks have
// none, and the rest take their required aesthetics plus at most one colour key.
std::vector<std::string_view> mark_keys(const plotdsl::MarkSpec& spec) {
    using K = plotdsl::MarkKind;
    switch (spec.kind) {
        case K::Chord: return {"source", "target", "value"};
        case K::Treemap: return {"label", "value", "fill"};
        // The categories come before the numbers, so a selection of names followed by amounts maps
        // straight onto the two keys.
        case K::Pie:
        case K::Doughnut: return {"fill", "value"};
        case K::Abline:
        case K::Hline:
        case K::Vline:
        case K::Annotate:
        case K::Highlight: return {};
        default: break;
    }
    std::vector<std::string_view> keys(spec.aes_required.begin(), spec.aes_required.end());
    // A mark that requires nothing gets no keys at all, even when it has an optional fill or
    // stroke.
    if (keys.empty()) return keys;
    // A required colour key is not doubled by an optional one. With x and y required and both
    // colours optional, the keys become x, y, fill, so a third column colours the marks.
    if (!contains(spec.aes_required, "fill") && !contains(spec.aes_required, "stroke")) {
        if (contains(spec.aes_optional, "fill")) keys.push_back("fill");
        else if (contains(spec.aes_optional, "stroke")) keys.push_back("stroke");
    }
    return keys;
}

}  // namespace

// Escapes in a single pass over the input, so the backslash put before a quote is not itself
// doubled: a"b\c becomes a\"b\\c.
std::string mapping_line(std::string_view key, std::string_view value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else escaped += c;
    }
    return std::string(key) + " = \"" + escaped + "\"\n";
}

std::string default_layer_mappings(std::string_view mark_name, const std::vector<std::string>& refs) {
    // The null function becomes an empty std::function, which the longer overload tests before
    // calling; a stroke column is then mapped whatever it holds.
    return default_layer_mappings(mark_name, refs, nullptr);
}

std::string default_layer_mappings(std::string_view mark_name, const std::vector<std::string>& refs,
                                   const std::function<bool(std::string_view ref)>& reads_as_text) {
    if (refs.empty()) return {};
    if (mark_name.size() >= 5 && mark_name.substr(0, 5) == "geom_") mark_name.remove_prefix(5);
    std::optional<plotdsl::MarkKind> kind = plotdsl::mark_kind_from_name(mark_name);
    if (!kind) return {};
    const plotdsl::MarkSpec& spec = plotdsl::mark_spec(*kind);
    const std::vector<std::string_view> keys = mark_keys(spec);
    // One column serves a mark that needs one aesthetic (a histogram or a
    // density of x, a pie or doughnut of value); any other mark needs more.
    if (refs.size() == 1) {
        // Counts the required aesthetics and not the keys: a mark may need one column yet have two
        // keys once an optional colour has been added.
        if (keys.empty() || spec.aes_required.size() != 1) return {};
        // Takes the required key because the first entry of keys can be another one: for a pie
        // that entry is fill, while its lone column belongs to value.
        return mapping_line(spec.aes_required.front(), refs.front());
    }
    const bool series_by_stroke =
        spec.kind == plotdsl::MarkKind::Line || spec.kind == plotdsl::MarkKind::Spline ||
        spec.kind == plotdsl::MarkKind::Smooth;
    std::string out;
    // The shorter list decides. Five references against x, y and fill give three lines, and the
    // last two columns are left out.
    for (size_t i = 0; i < keys.size() && i < refs.size(); ++i) {
        // Skips the pair as a whole; the column is not offered to another key and later pairs keep
        // their positions.
        if (series_by_stroke && keys[i] == "stroke" && reads_as_text && !reads_as_text(refs[i])) continue;
        out += mapping_line(keys[i], refs[i]);
    }
    return out;
}

// Without an open sheet the list of references is empty too, so the result is then "".
std::string selected_layer_mappings(const VantorApp& app, std::string_view mark_name) {
    const Tab* tab = app.workspace.active_tab();
    const std::vector<std::string> refs = app.selected_column_refs();
    if (!tab || !tab->sheet()) return default_layer_mappings(mark_name, refs);
    const DataTable& sheet = tab->sheet()->read();
    return default_layer_mappings(mark_name, refs,
                                  [&](std::string_view ref) { return range_reads_as_text(sheet, ref); });
}

std::vector<std::string> VantorApp::selected_column_refs() const {
    const Tab* tab = workspace.active_tab();
    if (!tab || !tab->sheet()) return {};
    const DataTable& t = tab->sheet()->read();
    if (!t.view.cursor || !t.view.selection_anchor) return {};
    const datatable::Cell a = *t.view.selection_anchor, b = *t.view.cursor;
    // The anchor may lie right of or below the cursor, depending on the direction of the drag, so
    // both axes are put in order first.
    const uint64_t c0 = std::min(a.col, b.col), c1 = std::max(a.col, b.col);
    const uint64_t r0 = std::min(a.row, b.row), r1 = std::max(a.row, b.row);
    // A lone cell is the cursor, not a selection; one column of several
    // rows (or chosen whole) is.
    if (c1 == c0 && r1 == r0 && !t.pointer.whole_cols_selected) return {};
    std::vector<uint64_t> columns;
    for (const datatable::ColumnList::Run& run : t.view.visible_cols.runs()) {
        // Intersects a run of visible columns with the selection: a run of 4 from column 2 covers
        // 2 to 5, and a selection of 4 to 9 leaves 4 and 5. A run outside the selection gives lo
        // above hi and adds nothing.
        const uint64_t lo = std::max(run.first, c0), hi = std::min(run.first + run.count - 1, c1);
        for (uint64_t c = lo; c <= hi && columns.size() <= kMaxChartColumns; ++c) columns.push_back(c);
    }
    // Reached when no selected column is visible; the raw range is used then, hidden columns
    // included.
    if (columns.empty())
        for (uint64_t c = c0; c <= c1 && columns.size() < kMaxChartColumns; ++c) columns.push_back(c);
    // The loop over the runs can collect one column beyond the limit, which is cut off here.
    if (columns.size() > kMaxChartColumns) columns.resize(kMaxChartColumns);
    const size_t tabs = workspace.panes[workspace.active_pane].tabs.size();
    std::vector<std::string> refs;
    for (uint64_t c : columns)
        refs.push_back(t.pointer.whole_cols_selected ? plotdsl::column_range_ref(c, c, tab->name, tabs)
                                                     : plotdsl::cell_range_ref(r0, c, r1, c, tab->name, tabs));
    return refs;
}

void VantorApp::insert_chart(ui::Context<VantorApp>& cx) {
    const Tab* tab = workspace.active_tab();
    if (tab && tab->temporary) {
        notify(NotificationKind::Error, kTemporaryRefusal, std::nullopt, cx);
        return;
    }
    // A new sheet has to be the active tab before the selection is read, and the tab pointer is
    // fetched again below because adding a tab can invalidate the old one.
    if (!tab || !tab->sheet()) add_sheet_tab(cx);
    const std::vector<std::string> refs = selected_column_refs();
    std::string text = "[plot]\n";
    // With fewer than two columns the plot starts as a bare [plot] table without a layer.
    if (refs.size() >= 2) text += "\n[[layer]]\nmark = \"points\"\n" + default_layer_mappings("points", refs);
    tab = workspace.active_tab();
    if (!tab || !tab->sheet()) return;
    place_new_plot(*tab->sheet(), text, cx);
}

void VantorApp::place_new_plot(const SheetHandle& sheet, const std::string& text, ui::Context<VantorApp>& cx) {
    // Drawn before the update because the id is needed twice: for the plot stored in the sheet and
    // for opening the editor on it afterwards.
    const uint64_t id = datatable::next_plot_id();
    // The editor opens in the first pane showing the sheet.
    const auto shows_sheet = [&](const Pane& p) {
        return std::any_of(p.tabs.begin(), p.tabs.end(), [&](const Tab& t) { return t.sheet() && *t.sheet() == sheet; });
    };
    const auto found = std::find_if(workspace.panes.begin(), workspace.panes.end(), shows_sheet);
    // If no pane shows the sheet, the editor opens in the active pane.
    const size_t pane = found != workspace.panes.end() ? static_cast<size_t>(found - workspace.panes.begin())
                                                       : workspace.active_pane;
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        const datatable::PlotPlacement at = datatable::default_plot_rect(t);
        datatable::EmbeddedPlot plot;
        plot.source = text;
        plot.id = id;
        plot.anchor_row = at.anchor_row;
        plot.anchor_col = at.anchor_col;
        plot.offset_x = at.offset_x;
        plot.offset_y = at.offset_y;
        plot.width = 600;
        plot.height = 400;
        t.plots.list.push_back(std::move(plot));
        const std::shared_ptr<const PlotThemeSetting> theme = plot_theme_setting(cx.app());
        // Installed just when the sheet has no refresh function yet, so an existing one stays in
        // place.
        if (!t.recalc.refresh_plots) t.recalc.refresh_plots = embedded_plot_refresh(theme);
        t.edit.modified = true;
        (void)render_embedded_plot(t, id, *theme);
        scx.notify();
    });
    project.dirty = true;
    open_plot_editor(pane, id, cx);
    // The call names no plot, so it has to follow open_plot_editor, which has been given the new
    // id.
    commit_source_str_to_plot(text, cx);
    plot_editor.scroll_builder_to_bottom = true;
    cx.notify();
}

}  // namespace vantorix
