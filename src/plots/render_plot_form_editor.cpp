/*
 * Draws the plot editor panel and, on each render, brings the builder fields, the pickers and the
 * code editor in step with app.plot_editor before laying anything out. render_plot_form_editor
 * runs that preparation in a fixed order, builds the builder form and the mark catalogue, and then
 * shows one of the two tabs according to plot_editor_mode. The state that outlives a render sits
 * in the app; mouse handlers change it through a weak handle, and the tab and drag handlers then
 * ask for a new render. Plot text flows from waiting slots into the code editor, and its change
 * events flow back through on_plot_source_change. The free functions after the anonymous namespace
 * compute option lists, titles and sizes from their arguments, or draw the vim command line.
 */
#include "src/plots/render_plot_form_editor.h"

#include <algorithm>
#include <memory>

#include "code-editor/syntax_highlight.h"
#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/core/ascii.h"
#include "platform/widgets/scrollbar.h"
#include "plotdsl/geo/boundary_table.h"
#include "plotdsl/geo/user_geo.h"
#include "plotdsl/parse/plot_fields.h"
#include "src/core/palette.h"
#include "src/plots/mark_catalogue.h"
#include "src/plots/mark_thumbnails.h"
#include "src/plots/plot_lsp_provider.h"
#include "src/plots/render_plot_fields.h"
#include "src/plots/render_plot_form_builder.h"

namespace vantorix {

namespace {

using ui::px;
using Options = std::vector<std::pair<std::string, std::string>>;

// Hue is a fraction of the full circle, so 40 degrees is written as 40/360, about 0.111.
ui::Hsla amber() { return ui::hsla(40.0f / 360.0f, 1.0f, 0.4f, 1); }
ui::Hsla plot_red() { return ui::hsla(0, 0.6f, 0.5f, 1); }

// Position of the first option whose value equals `value`; 0 without one.
size_t option_position(const Options& options, std::string_view value) {
    for (size_t k = 0; k < options.size(); ++k)
        if (options[k].first == value) return k;
    // An unknown value therefore selects the first entry: a region missing from the list shows as
    // World and an unknown projection as Auto.
    return 0;
}

using Confirm = void (*)(VantorApp&, const std::string&, ui::Context<VantorApp>&);

// Builds a select widget over `options` and ties its confirm event to `confirm`. `selected` is a
// position in that same list, so the caller has to compute it from the list it passes. The
// returned picker owns the widget, the (value, label) pairs and the subscription; dropping it ends
// the event connection.
BuilderPicker make_picker(const std::string& id, Options options, size_t selected, Confirm confirm,
                          ui::Context<VantorApp>& cx) {
    std::vector<widgets::SelectItem> items;
    // The widget is given labels alone. The option values stay in the pairs kept beside it in the
    // returned picker.
    for (const auto& [value, label] : options) items.push_back({label, label, false});
    ui::Entity<widgets::SelectState> state = cx.app().new_entity<widgets::SelectState>(
        [&](ui::Context<widgets::SelectState>& scx) { return widgets::SelectState(scx, id, std::move(items), selected); });
    // The lambda holds a plain function pointer by value, so it does not depend on anything local
    // to this call.
    ui::Subscription sub = cx.subscribe<widgets::SelectConfirm>(
        state, [confirm](VantorApp& a, const widgets::SelectConfirm& c, ui::Context<VantorApp>& acx) {
            // The confirm drops this picker: its subscription ends after the event.
            confirm(a, c.value, acx);
        });
    return BuilderPicker{state, std::move(options), std::move(sub)};
}

// The theme id of the edited plot, else the configured one.
std::string current_plot_theme(const VantorApp& app, const configs::Config& config) {
    // active_plot holds a pane index and a plot id. The index is checked because it is stored
    // apart from the pane list and may lie past its end. The tabs of that pane are tried in order,
    // and the first sheet that holds the plot with a theme id set decides; a plot without one lets
    // the search go on and finally reach the configured theme.
    const PlotEditor& e = app.plot_editor;
    if (e.active_plot && e.active_plot->first < app.workspace.panes.size())
        for (const Tab& tab : app.workspace.panes[e.active_plot->first].tabs)
            if (const SheetHandle* sheet = tab.sheet())
                if (const datatable::EmbeddedPlot* plot = sheet->read().plots.find(e.active_plot->second);
                    plot && plot->theme_id)
                    return *plot->theme_id;
    return config.plot_theme_id;
}

// Makes the pickers that are absent and leaves existing ones alone. A picker's options and
// selection are thus fixed when it is made, and it has to be reset before a new theme, region or
// projection shows in it.
void ensure_pickers(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    // The theme list comes from the configuration, so without that global there is no theme picker
    // and a later render tries again.
    if (!e.plot_theme_select && cx.app().has_global<configs::Config>()) {
        const configs::Config& config = configs::current_config(cx.app());
        Options options = plot_theme_options(config);
        // The position is looked up in a statement of its own. Inside the call below, the by-value
        // list could be moved out of `options` before the lookup ran, as the order of argument
        // evaluation is not fixed.
        const size_t at = option_position(options, current_plot_theme(app, config));
        e.plot_theme_select = make_picker("plot-theme-select", std::move(options), at, &confirm_plot_theme, cx);
    }
    // The two map pickers need coord_geo, which is dereferenced below. One made earlier is not
    // dropped here when coord_geo goes away.
    if (!e.builder.coord_geo) return;
    if (!e.region_select) {
        Options options = build_region_options();
        const size_t at = option_position(options, e.builder.coord_geo->region);
        e.region_select = make_picker("plot-region-select", std::move(options), at, &confirm_plot_region, cx);
    }
    if (!e.projection_select) {
        Options options = projection_options();
        const size_t at = option_position(options, e.builder.coord_geo->projection);
        e.projection_select = make_picker("plot-projection-select", std::move(options), at, &confirm_plot_projection, cx);
    }
}

// Brings the builder text fields in step with the builder, never touching
// the field the user is typing in.
void refresh_builder_inputs(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    // form_reload is a one-time request, cleared before the loop. A field skipped because it has
    // the focus is therefore not retried on the next render; it waits for the next request.
    if (!e.form_reload) return;
    e.form_reload = false;
    for (const auto& [address, weak] : e.builder_input_states) {
        // The map holds weak handles, so it does not keep a field's widget alive. An address whose
        // widget is gone is passed over.
        std::optional<ui::Entity<widgets::TextInput>> input = weak.upgrade();
        if (!input) continue;
        std::string value = plotdsl::builder_field_value(e.builder, address.layer, address.key);
        // A field that already shows the right text is left alone too, and its note, if any,
        // stays.
        if (input->read().text() == value || input->read().focus_handle().is_focused(window)) continue;
        input->update(cx.app(), [&](widgets::TextInput& in, ui::Context<widgets::TextInput>& icx) { in.set_text(value, icx); });
        // A refused text replaced by the field's value takes its note along.
        if (e.field_note && e.field_note->first == address) e.field_note.reset();
    }
}

// Creates the Source editor once and returns at once on later renders. The font options here are
// just the starting values; render_plot_form_editor applies later changes of the font settings.
void ensure_source_input(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    if (e.source_input) return;
    widgets::CodeInputOptions o;
    o.id = "plot-source-input";
    o.indent = "  ";
    // The code editors' text size and family settings.
    if (cx.app().has_global<configs::Config>()) {
        o.font_size = configs::current_config(cx.app()).typography.editor_font_size;
        o.font_family = configs::current_config(cx.app()).theme.mono_font_family;
    }
    // The options are captured by value and handed to the widget's constructor; without a
    // configuration they keep their default font.
    e.source_input = cx.app().new_entity<widgets::CodeInput>(
        [o](ui::Context<widgets::CodeInput>& icx) { return widgets::CodeInput(icx, o); });
    const PlotLspHandle lsp = e.lsp;
    e.source_input->update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
        install_plot_lsp_providers(input, lsp);
        // The plot text is highlighted as TOML, and the dark or light variant is chosen here, when
        // the editor is made.
        input.set_highlight_provider(code_editor::highlight_provider_for("toml", code_editor::dark_theme_of(cx.app())), icx);
    });
    // The subscription is stored in the editor state because the connection lasts as long as this
    // object does.
    e.source_events = cx.subscribe<widgets::CodeInputChanged>(
        *e.source_input, [](VantorApp& a, const widgets::CodeInputChanged&, ui::Context<VantorApp>& acx) {
            on_plot_source_change(a, acx);
        });
}

// Moves waiting texts into the code editor. Each one replaces the whole content, so the order
// decides: with "a" in pending_source and "b" in queued_source the editor ends up with "b", and a
// builder text, if present, replaces both. It needs source_input to exist.
void load_pending_texts(VantorApp& app, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    for (std::optional<std::string>* text : {&e.pending_source, &e.queued_source}) {
        if (!*text) continue;
        e.source_input->update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_text(**text, icx);
        });
        // The slot is emptied after its text was used, so the next render does not load it again
        // over what the user typed since.
        text->reset();
    }
    // The exchange empties the slot while taking the text out, so one commit of the builder is
    // loaded once.
    if (std::optional<std::string> text = std::exchange(e.pending_builder_source, std::nullopt)) {
        // Builder text is not read back into the builder it came from.
        e.suppress_source_event = true;
        // The flag above has to be raised before this set_text, so that it already stands when the
        // change event arrives.
        e.source_input->update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_text(*text, icx);
        });
    }
}

// The Source editor's vim switch: on with the setting while the emulation
// is not in Insert mode; with the setting off, the emulation starts over.
void sync_source_vim(VantorApp& app, bool vim_setting, ui::Context<VantorApp>& cx) {
    // Called from the Source tab alone, so the vim state is not brought in step while the Builder
    // tab is shown.
    PlotEditor& e = app.plot_editor;
    sync_code_input_vim(e.plot_vim, e.vim_insert_before_frame, *e.source_input, vim_setting, cx.app());
}

// Draws one clickable card per mark, grouped under small headings, in the order mark_catalogue()
// gives. It is rebuilt on each render, so the pictures follow the current theme.
ui::AnyElement render_mark_catalogue(VantorApp& app, ui::Context<VantorApp>& cx, const Palette& p) {
    // The last argument tells a dark app background from a light one by its lightness: 0.12 is
    // below 0.5 and gives true, 0.95 gives false. Without a configuration the built-in defaults
    // supply the theme.
    const mark_thumbnails::ThumbnailTheme theme =
        cx.app().has_global<configs::Config>()
            ? mark_thumbnails::thumbnail_theme(configs::current_config(cx.app()), p.theme.bg_app.l < 0.5f)
            : mark_thumbnails::thumbnail_theme(configs::Config::defaults(), p.theme.bg_app.l < 0.5f);
    (void)app;
    const WeakApp self = cx.weak_entity();
    ui::Div column = ui::div();
    column.id("mark-catalogue").flex_col();
    for (const MarkGroup& group : mark_catalogue()) {
        column.child(ui::div()
                         .text_size(px(9))
                         .text_color(p.theme.text_muted)
                         .pt(px(4))
                         .pb(px(2))
                         .padding_x(px(6))
                         .child(std::string(group.title)));
        for (const MarkItem& item : group.items) {
            // An owned string, because the click handler below keeps the key after this loop has
            // ended.
            const std::string key(item.key);
            ui::Div frame = ui::div();
            frame.id("mark-thumb-" + key)
                .w(px(73.92f))
                .h(px(44.8f))
                .flex_shrink_0()
                .border(1)
                .border_color(p.theme.border_subtle)
                .rounded(2)
                .overflow_hidden();
            // A mark without a picture keeps its empty frame. The frame has a fixed size and does
            // not shrink, so the labels stay aligned from card to card.
            if (std::optional<ui::Image> image = mark_thumbnails::render(item.key, theme.name, theme.theme))
                frame.child(ui::img(std::move(*image)).size_full());
            ui::Div card = ui::div();
            card.id("mark-picker-" + key)
                .flex_row()
                .items_center()
                .padding_y(px(2))
                .padding_x(px(6))
                .gap(px(4))
                .rounded(2)
                .cursor_pointer()
                .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& s) { s.bg(c); })
                .child(std::move(frame))
                .child(ui::div()
                           .flex_col()
                           .gap(px(1))
                           .flex_1()
                           .min_w(px(0))
                           .child(ui::div().text_size(px(11)).font_weight(600).text_color(p.theme.text_primary).child(
                               std::string(item.label)))
                           .child(ui::div().text_size(px(10)).text_color(p.theme.text_muted).child(
                               std::string(mark_description(item.key)))))
                .on_mouse_down(ui::MouseButton::Left, [self, key](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                    // The update goes through the weak handle, so a card's handler does not keep
                    // the app alive.
                    self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { add_mark_layer(s, key, acx); });
                });
            column.child(std::move(card));
        }
    }
    return std::move(column).into_any();
}

// One tab of the header. A click just stores `mode` (0 for Builder, 1 for Source) and asks for a
// new render; the content is chosen there.
ui::Div tab(const std::string& id, const std::string& label, bool active, uint8_t mode, float text_size,
            const Palette& p, const WeakApp& self) {
    ui::Div t = ui::div();
    t.id(id)
        .h_full()
        .flex()
        .items_center()
        .padding_x(px(8))
        .cursor_pointer()
        .text_size(px(text_size))
        .font_weight(active ? 600 : 400)
        .text_color(active ? p.theme.text_primary : p.theme.text_muted)
        .child(label)
        .on_mouse_down(ui::MouseButton::Left, [self, mode](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                s.plot_editor.plot_editor_mode = mode;
                acx.notify();
            });
        });
    if (active) t.border_b(2).border_color(p.theme.accent);
    return t;
}

}  // namespace

// The pointer's y grows downwards, so dragging up makes the area taller: from height 200, a drag
// from y 600 to y 500 asks for 300. In a viewport 1000 high the upper bound is min(600, 500) =
// 500, so 300 stands.
float dragged_marks_height(float start_height, float start_y, float pointer_y, float viewport_height) {
    const float upper = std::min(0.6f * viewport_height, kMarksMaxHeight);
    // The lower bound is applied first and the upper one last. In a viewport 100 high the upper
    // bound is 60, below the minimum of 80, and 60 is returned. std::clamp would not do here, as
    // its behaviour is undefined when the bounds cross.
    return std::min(std::max(start_height + (start_y - pointer_y), kMarksMinHeight), upper);
}

// Walks the text from one "_" to the next: "north_america" becomes "North America". Empty pieces
// are kept, so "a__b" gives two spaces between "A" and "B", and an empty text gives an empty
// result.
std::string title_case_words(std::string_view text) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('_', start);
        std::string piece(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!piece.empty()) piece[0] = platform::ascii_upper(piece[0]);
        // `start` is 0 during the first piece alone, since each later piece begins after a "_";
        // the space thus goes between pieces and not in front.
        if (start > 0) out += ' ';
        out += piece;
        // The loop has to end before `start` moves on: npos + 1 wraps to 0 and would begin the
        // text anew.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// The values carry a prefix that tells the kinds apart, as in "continent:north_america", labelled
// "Continent · North America". ensure_pickers compares them with the builder's region as whole
// strings, so a changed prefix would no longer match regions already stored.
Options build_region_options() {
    Options out{{"world", "World"}};
    for (std::string_view c : {"africa", "antarctica", "asia", "europe", "north_america", "oceania", "south_america"})
        out.emplace_back("continent:" + std::string(c), "Continent \u00b7 " + title_case_words(c));
    // Country names go into value and label unchanged, whereas a user set below is stored by its
    // id and shown by its name.
    for (const std::string& n : plotdsl::geo::builtin_geo_names()) out.emplace_back("country:" + n, "Country \u00b7 " + n);
    for (const plotdsl::geo::UserGeoSet* set : plotdsl::geo::user_geo_sets())
        out.emplace_back("user:" + set->id, "User \u00b7 " + set->name);
    return out;
}

// "auto" stands first because option_position falls back to the first entry.
Options projection_options() {
    return {{"auto", "Auto"}, {"equirectangular", "Equirectangular"}, {"mercator", "Mercator"}, {"albers", "Albers"}};
}

Options plot_theme_options(const configs::Config& config) {
    Options out;
    for (const configs::PlotThemeChoice& c : configs::load_user_plot_themes(config.custom_themes.plot))
        out.emplace_back(c.id, c.name);
    // Stable, so themes with equal names keep the order they were loaded in.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

ui::AnyElement render_command_line_row(char32_t prefix, const std::string& text, const configs::ResolvedTheme& theme) {
    std::string line;
    // The prefix is one of ":", "/" and "?".
    line += static_cast<char>(prefix < 0x80 ? prefix : U'?');
    line += text;
    ui::Hsla caret = theme.accent;
    // Scales the accent's own alpha instead of replacing it: an opaque accent gives 0.7, one at
    // 0.5 gives 0.35.
    caret.a *= 0.7f;
    ui::Div row = ui::div();
    // The row has a fixed height, so a long command is kept on one line and cut off at the edge
    // instead of wrapping.
    row.id("vim-command-line")
        .w_full()
        .h(px(20))
        .flex_row()
        .items_center()
        .padding_x(px(6))
        .gap(px(1))
        .bg(theme.bg_panel)
        .border_t(1)
        .border_color(theme.border_subtle)
        .font_family(theme.mono_font_family)
        .text_size(px(11))
        .text_color(theme.text_primary)
        .overflow_hidden()
        .child(ui::div().id("vim-command-line-text").whitespace_nowrap().child(std::move(line)))
        .child(ui::div().id("vim-command-line-caret").w(px(6)).h(px(13)).flex_shrink_0().bg(caret));
    return std::move(row).into_any();
}

ui::AnyElement render_plot_form_editor(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                                       float ui_text_size) {
    PlotEditor& e = app.plot_editor;
    const Palette p = palette_of(cx.app());
    const WeakApp self = cx.weak_entity();
    e.viewport_height = window.viewport_size().height;

    // This has to come first: load_pending_texts dereferences source_input without a check. Both
    // run in either tab, so texts waiting while the Builder is shown still reach the editor.
    ensure_source_input(app, cx);
    load_pending_texts(app, cx);
    // The fields and pickers are brought up to date before the form is built, so the form is drawn
    // from current values and finds the region picker if there is one.
    refresh_builder_inputs(app, window, cx);
    ensure_pickers(app, cx);
    // Both are built in either mode, so the fields' widgets stay made.
    ui::AnyElement form = render_plot_form_builder(app, window, cx, ui_text_size);
    ui::AnyElement catalogue = render_mark_catalogue(app, cx, p);
    // Cleared after the form was built, so a request to scroll is visible during one build and
    // gone by the next render.
    e.scroll_builder_to_bottom = false;

    // `progress` scales the width while the panel opens or closes: 400 px at 0.5 gives 200 px.
    // Content that does not fit is clipped.
    const float width = app.side_panels.plot_editor.width * app.side_panels.plot_editor.progress;
    ui::Div panel = ui::div();
    panel.id("plot-editor-panel")
        .relative()
        .w(px(width))
        .h_full()
        .flex_shrink_0()
        .flex_col()
        .overflow_hidden()
        .bg(p.theme.bg_panel)
        .border_l(1)
        .border_color(p.theme.border_subtle)
        .text_color(p.theme.text_primary)
        .text_size(px(12));

    // A mode other than 1 shows the Builder.
    const bool source = e.plot_editor_mode == 1;
    ui::Div close = ui::div();
    close.id("plot-editor-close")
        .pt(px(2))
        .pb(px(2))
        .padding_x(px(8))
        .rounded(4)
        .cursor_pointer()
        .text_size(px(ui_text_size))
        .text_color(p.theme.text_muted)
        .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& s) { s.bg(c); })
        .child("\u2715")
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.close_plot_editor(acx); });
        });
    panel.child(ui::div()
                    .id("plot-editor-header")
                    .h(px(32))
                    .flex_shrink_0()
                    .flex_row()
                    .items_center()
                    .border_b(1)
                    .border_color(p.theme.border_subtle)
                    .child(tab("plot-tab-builder", "Builder", !source, 0, ui_text_size, p, self))
                    .child(tab("plot-tab-source", "Source", source, 1, ui_text_size, p, self))
                    .child(ui::div().flex_1())
                    .child(std::move(close)));

    // Fetched for both tabs: the Builder prints the messages in full above the form, the Source
    // tab shows an icon for each.
    const std::optional<std::string> error = plot_error(e);
    const std::optional<std::string> warnings = plot_warnings(e);
    if (!source) {
        if (warnings) {
            // The same warning colour at low strength: the fill has an alpha of 16/255, about
            // 0.06, and the border 64/255, about 0.25.
            ui::Hsla bg = ui::rgba(0xcc8800ff).to_hsla();
            bg.a = 16.0f / 255.0f;
            ui::Hsla edge = amber();
            edge.a = 64.0f / 255.0f;
            panel.child(ui::div().id("plot-warnings").flex_shrink_0().p(px(4)).text_size(px(10)).text_color(amber()).bg(bg).border(1).border_color(edge).child(*warnings));
        }
        if (error)
            panel.child(ui::div().id("plot-error").flex_shrink_0().p(px(4)).text_size(px(11)).text_color(plot_red()).child(*error));
        // The zero minimum height lets this area become smaller than the form, so that the form
        // scrolls instead of pushing MARKS out of the panel. The scroll area and the scrollbar
        // share builder_scroll and so move together.
        panel.child(ui::div()
                        .id("plot-builder-area")
                        .relative()
                        .flex_1()
                        .min_h(px(0))
                        .child(ui::div()
                                   .id("plot-builder-scroll")
                                   .size_full()
                                   .overflow_y_scroll()
                                   .track_scroll(e.builder_scroll)
                                   .child(std::move(form)))
                        .child(widgets::Scrollbar("plot-builder-scrollbar", e.builder_scroll, widgets::ScrollAxis::Vertical)
                                   .into_any()));
        // The negative side margins cancel the 8 px padding of the marks area, so the divider
        // reaches across the full width.
        ui::Div divider = ui::div();
        divider.id("marks-resize-handle")
            .h(px(4))
            .flex_shrink_0()
            .ml(px(-8))
            .mr(px(-8))
            .border_t(1)
            .border_color(p.theme.border_subtle)
            .cursor(ui::Cursor::ResizeUpDown)
            .hover([c = p.theme.border_subtle](ui::StyleRefiner& s) { s.bg(c); })
            .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& ev, ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                    s.plot_editor.marks_resizing = true;
                    // Keeps the pointer's y and the height at the start of the drag, the pair that
                    // dragged_marks_height measures from, so rounding or clamping on the way does
                    // not add up.
                    s.plot_editor.marks_drag = std::make_pair(ev.position.y, s.plot_editor.marks_height);
                    acx.notify();
                });
            });
        if (e.marks_resizing) divider.bg(p.theme.accent);
        // The area keeps its set height and does not shrink; the builder area above takes up the
        // difference.
        ui::Div marks = ui::div();
        marks.id("plot-marks-area")
            .h(px(e.marks_height))
            .flex_basis(px(e.marks_height))
            .flex_shrink_0()
            .overflow_hidden()
            .flex_col()
            .padding_x(px(8))
            .child(std::move(divider))
            .child(ui::div()
                       .id("marks-heading")
                       .text_size(px(0.85f * ui_text_size))
                       .font_weight(600)
                       .text_color(p.theme.text_muted)
                       .child("MARKS"));
        // This note is for figures, where a mark needs a panel to go to. active_subplot counts
        // from 0, so 1 reads as "Panel 2".
        if (!e.builder.subplots.empty())
            marks.child(ui::div().id("marks-note").text_size(px(10)).text_color(p.theme.accent).child(
                e.active_subplot ? "Adding marks to Panel " + std::to_string(*e.active_subplot + 1)
                                 : std::string("Select a panel above to add marks")));
        marks.child(ui::div()
                        .id("mark-catalogue-scroll")
                        .flex_1()
                        .min_h(px(0))
                        .overflow_y_scroll()
                        .track_scroll(e.marks_scroll)
                        .child(std::move(catalogue)));
        panel.child(std::move(marks));
    } else {
        // A handle of its own, as the mouse handler below captures it and outlives this render.
        const ui::Entity<widgets::CodeInput> input = *e.source_input;
        // A settings change of the code font reaches the open editor.
        if (cx.app().has_global<configs::Config>()) {
            const configs::Config& config = configs::current_config(cx.app());
            const std::string& family = config.theme.mono_font_family;
            const float size = config.typography.editor_font_size;
            const widgets::CodeInputOptions& o = input.read().options();
            // The font is set when family or size differs, not on each render.
            if (o.font_family != family || o.font_size != size)
                input.update(cx.app(), [&](widgets::CodeInput& in, ui::Context<widgets::CodeInput>& icx) {
                    in.set_font(family, size, icx);
                });
        }
        // Without a configuration the vim emulation counts as switched off.
        const bool vim_setting =
            cx.app().has_global<configs::Config>() && configs::current_config(cx.app()).code_editor_vim_mode;
        sync_source_vim(app, vim_setting, cx);
        ui::Div area = ui::div();
        area.id("plot-source-area")
            .relative()
            .flex_1()
            .min_h(px(0))
            .on_mouse_move([input](const ui::MouseMoveEvent& ev, ui::Window&, ui::App& a) {
                // The pointer over the source asks for the documentation under it.
                if (ev.pressed_button) return;
                // Turns the pointer position into a text offset for the request. Moves with a
                // button held have returned above, so dragging a selection asks for nothing.
                input.update(a, [&](widgets::CodeInput& in, ui::Context<widgets::CodeInput>& icx) {
                    in.request_hover(in.offset_at(ev.position), icx);
                });
            })
            .child(vim_setting ? ui::div()
                                     .id("plot-source-vim")
                                     .size_full()
                                     .capture_key_down([self](const ui::KeyDownEvent& ev, ui::Window& w, ui::App& a) {
                                         // A capture handler gets the key before the code input
                                         // inside it does, which lets the vim emulation see it
                                         // first. With the setting off this wrapper is left out
                                         // and keys go straight to the input.
                                         self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                                             route_plot_vim_key(s, ev, w, acx);
                                         });
                                     })
                                     .child(ui::view(input))
                                     .into_any()
                               : ui::into_any(ui::view(input)));
        // Placed absolutely over the editor's top right corner, so icons that come and go do not
        // move the text. An error and a warning can show side by side.
        ui::Div icons_row = ui::div();
        icons_row.id("plot-source-status").absolute().top(px(4)).right(px(12)).flex_row().gap(px(4));
        if (error) {
            ui::Svg s = icons::icon(icons::IconName::CircleX);
            s.id("plot-source-error-icon").size(px(12)).text_color(plot_red());
            icons_row.child(std::move(s));
        }
        if (warnings) {
            ui::Svg s = icons::icon(icons::IconName::Info);
            s.id("plot-source-warning-icon").size(px(12)).text_color(amber());
            icons_row.child(std::move(s));
        }
        area.child(std::move(icons_row));
        panel.child(std::move(area));
        // The row exists while a command line is open and takes its height from the editor above.
        // The prompt goes through unsigned char so that it is widened without sign extension.
        if (vim_setting && e.plot_vim.command_line && cx.app().has_global<configs::Config>())
            panel.child(render_command_line_row(static_cast<unsigned char>(e.plot_vim.command_prompt),
                                                *e.plot_vim.command_line, configs::current_config(cx.app()).theme));
    }

    // Added last and placed absolutely, so the 4 px strip lies over the panel's left edge in both
    // tabs.
    ui::Div handle = ui::div();
    handle.id("plot-editor-resize")
        .absolute()
        .top(px(0))
        .bottom(px(0))
        .left(px(0))
        .w(px(4))
        .cursor(ui::Cursor::ResizeLeftRight)
        .hover([c = p.theme.border_subtle](ui::StyleRefiner& s) { s.bg(c); })
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& ev, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                s.plot_editor.plot_editor_resizing = true;
                // Stores the panel's full width, not the width scaled by `progress`, together with
                // the pointer's x at the start.
                s.side_panels.plot_editor_drag = PanelDrag{ev.position.x, s.side_panels.plot_editor.width};
                acx.notify();
            });
        });
    // The strip stays highlighted for the whole drag, even when the pointer has left it and the
    // hover colour no longer applies.
    if (e.plot_editor_resizing) handle.bg(p.theme.accent);
    panel.child(std::move(handle));
    return std::move(panel).into_any();
}

}  // namespace vantorix
