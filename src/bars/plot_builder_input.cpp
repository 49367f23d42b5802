/*
 * Shows the plot builder's fields through widgets cached by layer and key. Each render call
 * resolves the theme, turns it into swatch texts, finds or makes the field's widget, then pushes
 * the current range, pick state and swatches into it. The request's text, placeholder and modes
 * are read just once, when the widget is made. Events travel the other way: the subscriptions
 * stored beside the widget carry layer and key, and hand typing, Enter and pick requests back to
 * the app.
 */
#include "src/bars/plot_builder_input.h"

#include <algorithm>

#include <fmt/format.h>

#include "configs/config_global.h"
#include "src/bars/color_or_range_input.h"
#include "src/plots/plot_render.h"

namespace vantorix {

namespace {

// Pads to eight digits so leading zeros survive: a packed value of 0x0000ff80 gives "#0000ff80",
// not "#ff80".
std::string hex_text(ui::Hsla c) { return fmt::format("#{:08x}", c.to_rgba().to_u32()); }

// The edited plot's own resolved theme; none for a plot drawn with the
// configured one (or no edited plot), which the caller reads in place.
std::optional<configs::ResolvedPlotTheme> own_field_theme(const VantorApp& app, ui::App& ui_app) {
    // The plot is looked up by id in every tab of its pane, not just the active one. A pane index
    // past the end, or an id no sheet holds, ends in none.
    const PlotEditor& e = app.plot_editor;
    if (e.active_plot && e.active_plot->first < app.workspace.panes.size())
        for (const Tab& tab : app.workspace.panes[e.active_plot->first].tabs)
            if (const SheetHandle* sheet = tab.sheet())
                if (const datatable::EmbeddedPlot* plot = sheet->read().plots.find(e.active_plot->second)) {
                    // One id is enough to need a theme of its own: a plot with just palette_id set
                    // goes on to theme_for.
                    if (!plot->theme_id && !plot->frame_id && !plot->palette_id && !plot->typography_id) return std::nullopt;
                    return plot_theme_setting(ui_app)->theme_for(*plot);
                }
    return std::nullopt;
}

// The swatch texts of the theme last asked for on this (UI) thread: every
// field of a frame asks for the same theme, so they are written once.
struct SwatchTexts {
    // Empty until the first call, which therefore fills the lists.
    std::optional<configs::ResolvedPlotTheme> theme;
    std::vector<std::string> core, series;
};
const SwatchTexts& swatch_texts(const configs::ResolvedPlotTheme& theme) {
    // The returned reference points into this cache, and the next call with another theme
    // overwrites it, so callers copy what they keep.
    thread_local SwatchTexts cache;
    // Compares the whole theme by value, so a theme edited in place also rewrites the texts.
    if (!cache.theme || !(*cache.theme == theme)) {
        cache.theme = theme;
        cache.core = plot_theme_core_colors(theme);
        cache.series = plot_theme_series_colors(theme);
    }
    return cache;
}

// Layer 2 with key "a.b" gives "bldr-cr-2-a-b". The key is taken by value, so the caller's keeps
// its dots.
std::string element_id(uint64_t layer, std::string key) {
    std::replace(key.begin(), key.end(), '.', '-');
    return "bldr-cr-" + std::to_string(layer) + "-" + key;
}

}  // namespace

std::vector<std::string> plot_theme_core_colors(const configs::ResolvedPlotTheme& t) {
    return {hex_text(t.mark), hex_text(t.text), hex_text(t.axis), hex_text(t.grid_major), hex_text(t.panel_bg),
            hex_text(t.bg)};
}

std::vector<std::string> plot_theme_series_colors(const configs::ResolvedPlotTheme& t) {
    std::vector<std::string> out;
    for (const ui::Hsla& c : t.series) out.push_back(hex_text(c));
    return out;
}

// A plain function pointer holds no state, so whatever must last between frames lives in
// app.plot_editor.
void install_plot_builder_inputs(VantorApp& app) { app.plot_editor.builder_input = &render_plot_builder_input; }

ui::AnyElement render_plot_builder_input(VantorApp& app, const BuilderInputRequest& r, ui::Window&,
                                         ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    ui::App& ui_app = cx.app();
    const std::optional<configs::ResolvedPlotTheme> own = own_field_theme(app, ui_app);
    static const configs::ResolvedPlotTheme kDefault = PlotThemeSetting().theme_for(datatable::EmbeddedPlot{});
    // The plot's own theme wins, then the configured one; kDefault serves an app that has no
    // Config global.
    const SwatchTexts& swatches = swatch_texts(own                                      ? *own
                                               : ui_app.has_global<configs::Config>() ? configs::current_config(ui_app).plot_theme
                                                                                        : kDefault);
    // Copied because the lists are moved into the widget below, which would otherwise empty the
    // cache.
    std::vector<std::string> core = swatches.core;
    std::vector<std::string> series = swatches.series;
    const FieldAddress address{r.layer, r.key};
    auto it = e.builder_inputs.find(address);
    if (it == e.builder_inputs.end()) {
        const std::string id = element_id(r.layer, r.key);
        ui::Entity<widgets::TextInput> text = ui_app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
            widgets::TextInputOptions o;
            o.id = id + "-text";
            o.placeholder = r.placeholder;
            widgets::TextInput input(icx, o);
            input.set_text(r.value, icx);
            return input;
        });
        ui::Entity<ColorOrRangeInput> input = ui_app.new_entity<ColorOrRangeInput>([&](ui::Context<ColorOrRangeInput>& icx) {
            ColorOrRangeInput::Options o;
            o.id = id;
            o.default_text = r.placeholder;
            o.core_colors = core;
            o.series_colors = series;
            o.show_swatch = r.color_mode;
            o.show_pick = r.range_mode;
            return ColorOrRangeInput(icx, text, o);
        });
        // Copied out of the request because the callbacks run long after this call has returned.
        const uint64_t layer = r.layer;
        const std::string key = r.key;
        BuilderInput entry;
        entry.input = input;
        // Typing writes through at once; Enter records an undo step when
        // it still changes the field.
        entry.text_events = cx.subscribe<widgets::InputChanged>(
            text, [layer, key](VantorApp& a, const widgets::InputChanged& ev, ui::Context<VantorApp>& acx) {
                on_builder_input_event(a, layer, key, ev.text, false, acx);
            });
        // Holds the text input weakly, so this stored callback doesn't keep it alive; once it is
        // gone, Enter does nothing.
        entry.enter_events = cx.subscribe<widgets::InputEnter>(
            text, [layer, key, weak = text.downgrade()](VantorApp& a, const widgets::InputEnter&, ui::Context<VantorApp>& acx) {
                if (std::optional<ui::Entity<widgets::TextInput>> t = weak.upgrade())
                    on_builder_input_event(a, layer, key, t->read().text(), true, acx);
            });
        entry.pick_events = cx.subscribe<RangePickRequested>(
            input, [layer, key](VantorApp& a, const RangePickRequested&, ui::Context<VantorApp>& acx) {
                a.request_range_pick(key, static_cast<size_t>(layer), acx);
            });
        // Points `it` at the new entry, so the code below serves new and reused widgets alike.
        it = e.builder_inputs.insert_or_assign(address, std::move(entry)).first;
        e.builder_input_states.insert_or_assign(address, text.downgrade());
    }
    const ui::Entity<ColorOrRangeInput> input = it->second.input;
    std::optional<StepRange> range;
    // The request keeps its step last and StepRange takes it first: {0, 10, 0.5} becomes
    // StepRange{0.5, 0, 10}.
    if (r.numeric_range) range = StepRange{(*r.numeric_range)[2], (*r.numeric_range)[0], (*r.numeric_range)[1]};
    input.update(ui_app, [&](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& icx) {
        // Same means both absent, or both present with three equal numbers.
        const bool steps_same = in.range.has_value() == range.has_value() &&
                                (!range || (in.range->step == range->step && in.range->min == range->min &&
                                            in.range->max == range->max));
        const bool changed = !steps_same || in.pick_active != r.picking;
        in.range = range;
        in.pick_active = r.picking;
        // set_swatch_colors stands first so that it runs on every render, even when nothing else
        // changed. The extra notify is sent only if it returns false and the range or pick state
        // differs; an unconditional one would ask for a repaint from within each render.
        if (!in.set_swatch_colors(std::move(core), std::move(series), icx) && changed) icx.notify();
    });
    return std::make_unique<ui::ViewElement>(ui::view(input));
}

}  // namespace vantorix
