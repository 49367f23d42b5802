// The plot editor panel's handlers: mark cards, layer cards, the pickers'
// confirms and the builder fields' text and dropdown events. Each changes
// the builder (with an undo step where the user expects one), regenerates
// the plot text and commits it, then asks for a re-render.
#include <algorithm>
#include <memory>
#include <utility>

#include "plotdsl/model/form_catalogue.h"
#include "plotdsl/parse/plot_fields.h"
#include "sheetcore/decimal_text.h"
#include "src/app/app_state.h"
#include "src/plots/plot_card_painter.h"
#include "src/plots/plot_render.h"

namespace vantorix {

namespace {

// These are the marks drawn on a map: add_mark_layer gives a plot or panel that has no coord_geo a
// world map when one of them is added.
bool is_geo_mark(std::string_view mark) {
    return mark == "geo_region" || mark == "geo_points" || mark == "geo_choropleth";
}

// The match is on the exact mark name and ignores visibility, so a hidden scale layer still counts
// as present.
bool has_mark(const std::vector<plotdsl::LayerState>& layers, std::string_view mark) {
    return std::any_of(layers.begin(), layers.end(), [&](const plotdsl::LayerState& l) { return l.mark == mark; });
}

// The option with this label; none when no option has it.
const std::string* option_value(const std::optional<BuilderPicker>& picker, const std::string& label) {
    // The result points into the picker's own options and dies with the picker, so callers must
    // copy or use it before drop_picker runs. When two options share a label, the first wins.
    if (!picker) return nullptr;
    for (const auto& [value, text] : picker->options)
        if (text == label) return &value;
    return nullptr;
}

// A picker's change reaches the plot at once and the source editor at the
// next render.
void commit_picked(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.plot_editor.keep_unread_source();
    std::string text = plotdsl::plot_to_toml(app.plot_editor.builder);
    app.commit_source_str_to_plot(text, cx);
    // The text is moved only once the commit has used it, so the source editor is later handed
    // exactly what the plot got.
    app.plot_editor.pending_builder_source = std::move(text);
    app.plot_editor.form_reload = true;
}

// Why a builder field refuses its typed text: a numeric parameter (one the
// form steps through a range) holding a text that is not a number would be
// drawn with its default, and a colour parameter holding a text that names
// no colour would be drawn transparent, both without a word. None when the
// text is taken.
std::optional<std::string> refused_field_text(const std::string& key, const std::string& text) {
    // Empty text is accepted, so a field can be cleared. Keys outside "params." take any text.
    if (text.empty() || !key.starts_with("params.")) return std::nullopt;
    // 7 is the length of "params.", so "params.size" leaves "size". The view borrows from key and
    // is copied into a string only for a message.
    const std::string_view name = std::string_view(key).substr(7);
    // Only the existence of a range is tested, not its bounds: for a ranged "size", the text "abc"
    // gives the note size: "abc" is not a number, while an out-of-range number passes.
    if (plotdsl::param_range(name) && !sheetcore::parse_decimal(text))
        return std::string(name) + ": \"" + text + "\" is not a number";
    if (plotdsl::is_color_param(name) && !is_plot_color(text))
        return std::string(name) + ": \"" + text + "\" is not a colour";
    return std::nullopt;
}

// Drops a picker whose own confirm may be running: it is released after the
// event.
void drop_picker(ui::App& app, std::optional<BuilderPicker>& picker) {
    if (!picker) return;
    // The deferred closure holds the last reference once this function returns, so the picker
    // outlives the confirm that may be running inside it.
    auto old = std::make_shared<BuilderPicker>(std::move(*picker));
    // Moving out of an optional leaves it engaged, so the reset is what makes the slot read as
    // empty.
    picker.reset();
    app.defer([old] {});
}

}  // namespace

// Offers one key to the Vim state first, then passes on what that key caused: a mode change goes
// to the input widget, and a search or ex request goes to the app's find handler.
// insert_before_frame belongs to the caller and must persist between keys, since it covers the gap
// until sync_code_input_vim next runs.
void route_code_input_vim_key(VantorApp& app, code_editor::VimState& vim, bool& insert_before_frame,
                              const ui::Entity<widgets::CodeInput>& input, const ui::KeyDownEvent& ev,
                              ui::Window& window, ui::Context<VantorApp>& cx) {
    // Read before handle_key, which can change the mode; the comparison further down needs the
    // earlier value.
    const bool insert_before = vim.mode == code_editor::VimMode::Insert;
    if (vim.handle_key(cx.app(), input, ev.keystroke)) {
        window.stop_propagation();
    } else if (insert_before_frame && vim.mode == code_editor::VimMode::Insert) {
        // Keys typed before the editor's Insert-mode frame are typed here,
        // so a fast "ihello" keeps its h and "o" then Enter its line break.
        if (code_editor::vim_type_into_input(cx.app(), input, ev.keystroke)) window.stop_propagation();
    }
    const bool insert_now = vim.mode == code_editor::VimMode::Insert;
    if (insert_now != insert_before) {
        // Typing "i" in Normal mode sets this to true, so a following "h" is typed by the branch
        // above until sync_code_input_vim clears the flag. Leaving Insert mode clears it as well.
        insert_before_frame = insert_now;
        // Every mode but Insert takes its keys like Normal mode: the editor types nothing.
        input.update(cx.app(), [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& icx) {
            c.set_vim_normal(!insert_now, icx);
        });
    }
    std::optional<FindStepRequest> step;
    // The exchange empties the request as it is read, so a search is acted on once and not again
    // at the next key.
    if (std::optional<code_editor::SearchRequest> r = std::exchange(vim.search_request, std::nullopt)) {
        using Kind = code_editor::SearchRequest::Kind;
        step = r->kind == Kind::FindNext       ? FindStepRequest::Next
               : r->kind == Kind::FindPrevious ? FindStepRequest::Previous
                                               : FindStepRequest::Other;
    }
    std::optional<EditorCommand> command;
    if (std::optional<code_editor::ExCommand> x = std::exchange(vim.ex_request, std::nullopt))
        command = editor_command_of(std::move(*x));
    // A key that left no request skips the find handler; a step and a command go to it in a single
    // call.
    if (step || command) app.on_find_input_event(input, step, std::move(command), &window, cx);
    cx.notify();
}

// Brings the input widget in line with the Vim setting and the current mode, and ends the period
// in which route_code_input_vim_key types keys itself.
void sync_code_input_vim(code_editor::VimState& vim, bool& insert_before_frame,
                         const ui::Entity<widgets::CodeInput>& input, bool vim_setting, ui::App& app) {
    insert_before_frame = false;
    // Switching the setting off also discards a half-typed command line or a mode other than
    // Normal, so neither is still there when the setting comes back on.
    if (!vim_setting && (vim.mode != code_editor::VimMode::Normal || vim.command_line)) vim.reset();
    // With the setting off this is false even though the mode is Normal, so the editor types keys
    // as usual.
    const bool normal = vim_setting && vim.mode != code_editor::VimMode::Insert;
    if (input.read().vim_normal() == normal) return;
    input.update(app, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& icx) { c.set_vim_normal(normal, icx); });
}

void route_plot_vim_key(VantorApp& app, const ui::KeyDownEvent& ev, ui::Window& window, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    if (!e.source_input) return;
    // This is a copy of the handle, so it stays usable even if handling the key replaces
    // source_input.
    const ui::Entity<widgets::CodeInput> input = *e.source_input;
    route_code_input_vim_key(app, e.plot_vim, e.vim_insert_before_frame, input, ev, window, cx);
}

// Fields are keyed by layer position and key, so this must run whenever layers move or go: after
// layers 0 and 1 swap, the input stored for layer 0 would otherwise edit the layer that used to be
// 1.
void PlotEditor::drop_builder_inputs() {
    builder_inputs.clear();
    builder_input_states.clear();
    // The note carries a field address too, and would end up blaming another layer's field.
    field_note.reset();
    // The fields are made anew because their addresses now name other
    // layers or panels: a pick in progress would write its range into
    // whichever field took its address, so it ends here.
    pick_target.reset();
    range_picker_state = 0;
    range_picker_grab.reset();
}

// parse_note serves two purposes, told apart by its prefix: a "parse error" is shown here ahead of
// the render error, and any other note goes to plot_warnings.
std::optional<std::string> plot_error(const PlotEditor& e) {
    if (e.parse_note && e.parse_note->starts_with("parse error")) return e.parse_note;
    return e.render_error;
}

std::optional<std::string> plot_warnings(const PlotEditor& e) {
    std::optional<std::string> notes;
    if (e.parse_note && !e.parse_note->starts_with("parse error")) notes = e.parse_note;
    // The field's message comes first, joined to the parse note by "; ". The first half of the
    // pair is the field's address and isn't shown.
    if (e.field_note) return notes ? e.field_note->second + "; " + *notes : e.field_note->second;
    return notes;
}

// Adds the layer to a panel when the figure has panels, otherwise to the plot itself, where
// missing scale layers are added too. The text is regenerated once, after all of these edits.
void add_mark_layer(VantorApp& app, const std::string& mark, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    plotdsl::PlotState& s = e.builder;
    e.push_undo();
    plotdsl::LayerState layer;
    layer.mark = mark;
    const bool scale = mark == "scale_x" || mark == "scale_y";
    if (scale) layer.params.push_back({"type", "continuous"});
    if (!s.subplots.empty()) {
        // With no active panel, the first one takes the layer and becomes active.
        const size_t target = e.active_subplot.value_or(0);
        if (target < s.subplots.size()) {
            plotdsl::SubplotState& panel = s.subplots[target];
            panel.layers.push_back(std::move(layer));
            // A map that is already set stays, so adding a second geo mark doesn't undo a chosen
            // region.
            if (is_geo_mark(mark) && !panel.coord_geo) panel.coord_geo = plotdsl::GeoState{"world", "auto"};
            e.active_subplot = target;
        }
    } else {
        s.layers.push_back(std::move(layer));
        if (is_geo_mark(mark) && !s.coord_geo) s.coord_geo = plotdsl::GeoState{"world", "auto"};
        // The first ordinary mark in an empty plot gives three layers: the mark, scale_x and
        // scale_y. A second mark adds only itself, and adding one scale doesn't bring in the
        // other.
        if (!scale)
            for (std::string_view axis : {"scale_x", "scale_y"})
                if (!has_mark(s.layers, axis)) {
                    plotdsl::LayerState extra;
                    extra.mark = std::string(axis);
                    extra.expanded = false;
                    s.layers.push_back(std::move(extra));
                }
    }
    app.regenerate_source_from_builder(cx);
    e.form_reload = true;
    e.builder_scroll.scroll_to_end();
    cx.notify();
}

// Expansion belongs to the card and not to the drawing, so the plot text isn't regenerated here,
// unlike for visibility.
void toggle_layer(VantorApp& app, size_t i, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::LayerState>& layers = app.plot_editor.builder.layers;
    if (i < layers.size()) layers[i].expanded = !layers[i].expanded;
    cx.notify();
}

void move_layer_up(VantorApp& app, size_t i, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::LayerState>& layers = app.plot_editor.builder.layers;
    // Index 0 is turned away first, because i - 1 on an unsigned index would wrap round to a huge
    // value.
    if (i < 1 || i >= layers.size()) return;
    std::swap(layers[i - 1], layers[i]);
    app.plot_editor.drop_builder_inputs();
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void move_layer_down(VantorApp& app, size_t i, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::LayerState>& layers = app.plot_editor.builder.layers;
    // Adding to i avoids size() - 1, which would wrap for an empty list. With three layers, i = 2
    // gives 3 >= 3 and nothing moves.
    if (i + 1 >= layers.size()) return;
    std::swap(layers[i], layers[i + 1]);
    app.plot_editor.drop_builder_inputs();
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void toggle_layer_visibility(VantorApp& app, size_t i, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::LayerState>& layers = app.plot_editor.builder.layers;
    if (i < layers.size()) layers[i].visible = !layers[i].visible;
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void delete_layer(VantorApp& app, size_t i, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    if (i < e.builder.layers.size()) {
        // The undo step is taken only when there is a layer to delete, and before the erase so
        // that it can bring the layer back.
        e.push_undo();
        e.builder.layers.erase(e.builder.layers.begin() + static_cast<std::ptrdiff_t>(i));
        e.drop_builder_inputs();
    }
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void toggle_layer_header(VantorApp& app, size_t i, ui::Context<VantorApp>& cx) {
    std::vector<plotdsl::LayerState>& layers = app.plot_editor.builder.layers;
    if (i < layers.size()) layers[i].header = !layers[i].header;
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

void set_scale_label_format(VantorApp& app, size_t i, const std::string& format, ui::Context<VantorApp>& cx) {
    app.apply_builder_field_value(i, "params.labels_format", format, cx);
    app.regenerate_source_from_builder(cx);
    cx.notify();
}

// Sets the theme in two places: on the plot stored in its sheet, when one is active, and in the
// builder, whose text is then committed.
void confirm_plot_theme(VantorApp& app, const std::string& label, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    const std::string* found = option_value(e.plot_theme_select, label);
    if (!found) {
        cx.notify();
        return;
    }
    // Copied because found points into the picker, which is dropped at the end.
    const std::string id = *found;
    // active_plot pairs a pane index with a plot id; the index is checked against the panes that
    // exist now.
    if (e.active_plot && e.active_plot->first < app.workspace.panes.size()) {
        const uint64_t plot_id = e.active_plot->second;
        for (const Tab& tab : app.workspace.panes[e.active_plot->first].tabs) {
            const SheetHandle* sheet = tab.sheet();
            // Tabs without a sheet, or whose sheet lacks this plot, are passed over; the first
            // match is updated and ends the search.
            if (!sheet || !sheet->read().plots.find(plot_id)) continue;
            std::shared_ptr<const PlotThemeSetting> setting = plot_theme_setting(cx.app());
            sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
                set_plot_theme(t, plot_id, id, *setting);
                scx.notify();
            });
            break;
        }
    }
    e.push_undo();
    e.builder.theme = id;
    commit_picked(app, cx);
    drop_picker(cx.app(), e.plot_theme_select);
    cx.notify();
}

void confirm_plot_region(VantorApp& app, const std::string& label, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    const std::string* found = option_value(e.region_select, label);
    if (!found) {
        cx.notify();
        return;
    }
    e.push_undo();
    // A new region starts from the automatic projection.
    e.builder.coord_geo = plotdsl::GeoState{*found, "auto"};
    commit_picked(app, cx);
    drop_picker(cx.app(), e.region_select);
    // The projection picker goes too, since the projection it was showing has just been replaced
    // by "auto".
    drop_picker(cx.app(), e.projection_select);
    cx.notify();
}

void confirm_plot_projection(VantorApp& app, const std::string& label, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    const std::string* found = option_value(e.projection_select, label);
    if (!found) {
        cx.notify();
        return;
    }
    e.push_undo();
    // Only the projection changes: the region is carried over, or "world" when the plot had no
    // map. It is copied out before coord_geo is overwritten.
    const std::string region = e.builder.coord_geo ? e.builder.coord_geo->region : "world";
    e.builder.coord_geo = plotdsl::GeoState{region, *found};
    commit_picked(app, cx);
    drop_picker(cx.app(), e.projection_select);
    cx.notify();
}

void on_builder_input_event(VantorApp& app, uint64_t layer, const std::string& key, const std::string& text,
                            bool enter, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    const FieldAddress address{layer, key};
    // Refused text never reaches the builder, so the plot keeps its last accepted value while
    // plot_warnings shows the reason.
    if (std::optional<std::string> why = refused_field_text(key, text)) {
        e.field_note = std::make_pair(address, std::move(*why));
        cx.notify();
        return;
    }
    // Only the field that caused the note clears it. This comes before the unchanged check below,
    // so typing the old value back also removes the note.
    if (e.field_note && e.field_note->first == address) {
        e.field_note.reset();
        cx.notify();
    }
    if (text == plotdsl::builder_field_value(e.builder, layer, key)) return;
    if (enter) e.push_undo();
    app.apply_builder_field_value(static_cast<size_t>(layer), key, text, cx);
    cx.notify();
}

void on_builder_select_confirm(VantorApp& app, uint64_t layer, const std::string& key, const std::string& choice,
                               ui::Context<VantorApp>& cx) {
    app.apply_builder_field_value(static_cast<size_t>(layer), key, choice, cx);
    std::map<FieldAddress, BuilderSelect>& selects = app.plot_editor.builder_selects;
    // The select is looked up after the value is applied, and an entry that is no longer there is
    // simply skipped.
    if (auto it = selects.find(FieldAddress{layer, key}); it != selects.end()) {
        // Released after the event that is running in it.
        auto old = std::make_shared<BuilderSelect>(std::move(it->second));
        selects.erase(it);
        cx.app().defer([old] {});
    }
    cx.notify();
}

}  // namespace vantorix
