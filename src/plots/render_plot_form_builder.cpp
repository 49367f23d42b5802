/*
 * Builds the plot builder's side form from the builder state: one form for a single plot and
 * another for a figure with subplots. A render pass reads the state, makes the text inputs first,
 * then places them in labelled rows next to pills, icon buttons and layer cards. Inputs are made
 * before the code decides whether they are shown, because they are kept by address and would
 * otherwise lose focus and caret. Clicks do not change the elements: the handlers reach the app
 * through a weak handle, change its state there, and the next render draws the result.
 */
#include "src/plots/render_plot_form_builder.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "icons/icon_name.h"
#include "plotdsl/parse/plot_fields.h"
#include "src/core/palette.h"
#include "src/plots/render_plot_fields.h"
#include "src/plots/render_plot_form_layers.h"

namespace vantorix {

namespace {

using ui::px;
using plotdsl::LAYOUT_TARGET;
using plotdsl::PLOT_TARGET;

// The label formats of a secondary axis, as the primary scale cards offer
// them: (stored value, pill text); the empty value unsets the format.
constexpr std::pair<std::string_view, std::string_view> kAxisFormats[] = {
    {"", "auto"}, {"comma", ","}, {"dollar", "$"}, {"percent", "%"}, {"compact", "K/M"}, {"si", "SI"}, {"scientific", "sci"}};

// Sizes the heading relative to the caller's text size, so 12 gives 10.2 px. It returns the Div
// itself rather than a finished element, which lets a caller still add an id, as the plot title
// does.
ui::Div section_header(const std::string& text, float text_size, const Palette& p) {
    ui::Div h = ui::div();
    h.pt(px(12)).pb(px(2)).text_size(px(0.85f * text_size)).font_weight(600).text_color(p.theme.text_muted).child(text);
    return h;
}

// The label column has a fixed width and may not shrink, so controls line up from row to row. The
// control takes the remaining width, and its zero minimum width lets it become narrower than its
// content instead of pushing the row wider.
ui::Div render_plot_form_builder_field_row(const std::string& label, ui::AnyElement control, const Palette& p) {
    ui::Div row = ui::div();
    row.flex_row()
        .items_center()
        .gap(px(4))
        .padding_y(px(2))
        .padding_x(px(6))
        .child(ui::div().w(px(60)).flex_shrink_0().text_size(px(11)).text_color(p.theme.text_muted).child(label))
        .child(ui::div().flex_1().min_w(px(0)).child(std::move(control)));
    return row;
}

// A builder text field's input, made through the window's maker (the text
// alone without one); it is kept by address, so making it also while it is
// not shown keeps its focus and caret.
ui::AnyElement text_field(VantorApp& app, uint64_t layer, const std::string& key, const std::string& value,
                          bool range_mode, const std::string& placeholder,
                          std::optional<std::array<double, 3>> numeric, ui::Window& window, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    BuilderInputRequest req;
    req.layer = layer;
    req.key = key;
    req.value = value;
    req.range_mode = range_mode;
    req.placeholder = placeholder;
    req.numeric_range = numeric;
    // Key and layer must both match, since the same key can occur on several layers and just one
    // of those fields is the pick target.
    req.picking = e.pick_target && e.pick_target->key == key && e.pick_target->layer == layer;
    if (e.builder_input) return e.builder_input(app, req, window, cx);
    // The id joins layer and key, so equal keys on different layers still give distinct elements.
    return ui::div().id("bldr-text-" + std::to_string(layer) + "-" + key).child(value).into_any();
}

// "+" and a word in 10 px muted text: the add buttons of the section headers.
ui::Div add_button(const std::string& id, const std::string& label, const Palette& p, const WeakApp& self,
                   void (*handler)(VantorApp&, ui::Context<VantorApp>&)) {
    // The handler is a plain function pointer, so the click closure can copy it and holds nothing
    // from this render except the weak app handle.
    ui::Svg plus = icons::icon(icons::IconName::Plus);
    plus.size(px(9)).text_color(p.theme.text_muted);
    ui::Div b = ui::div();
    b.id(id)
        .flex_row()
        .items_center()
        .gap(px(2))
        .padding_y(px(2))
        .padding_x(px(6))
        .rounded(3)
        .cursor_pointer()
        .text_size(px(10))
        .text_color(p.theme.text_muted)
        .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& s) { s.bg(c); })
        .child(std::move(plus))
        .child(label)
        .on_mouse_down(ui::MouseButton::Left, [self, handler](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { handler(s, acx); });
        });
    return b;
}

// Bottom alignment puts the button level with the title text, because the title carries 12 px of
// padding above it and just 2 px below.
ui::Div header_row(const std::string& title, ui::Div button, float text_size, const Palette& p) {
    ui::Div row = ui::div();
    row.flex_row().items_end().justify_between().child(section_header(title, text_size, p)).child(std::move(button));
    return row;
}

// A small pill or button in the highlighted or the neutral colours.
ui::Div pill(ui::Div d, bool active, const Palette& p) {
    // Both branches set background and text colour together, so a pill never mixes the two
    // schemes. Size, id and click handler stay with the caller, who passes the Div in by value and
    // gets it back.
    if (active) d.bg(p.theme.accent).text_color(ui::white());
    else d.bg(p.theme.bg_tab).text_color(p.theme.text_primary);
    return d;
}

// box is the square that takes the click and the hover colour, glyph the smaller icon centred in
// it. With 18 and 10, as for the axis delete button, that leaves 4 px around the icon.
ui::Div icon_button(const std::string& id, icons::IconName icon, float box, float glyph, float radius, const Palette& p) {
    ui::Svg s = icons::icon(icon);
    s.size(px(glyph)).text_color(p.theme.text_muted);
    ui::Div b = ui::div();
    b.id(id)
        .size(px(box))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(radius)
        .cursor_pointer()
        .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& st) { st.bg(c); })
        .child(std::move(s));
    return b;
}

// The axes column: the primary scale cards, then one row per secondary axis.
ui::Div axes_column(VantorApp& app, const std::vector<size_t>& scales, ui::Window& window, ui::Context<VantorApp>& cx,
                    float text_size) {
    ui::Div column = ui::div();
    column.id("plot-axes-column").flex_col().gap(px(4));
    // The entries of scales are indexes into the builder's full layer list, not positions within
    // the column, and render_layer_fields expects them that way.
    for (size_t i : scales) column.child(render_layer_fields(app, i, window, cx));
    // The loop runs over a copy, because render_axis_row receives the app as mutable and reads the
    // live list itself. Number and position are both passed on: the first names the axis, the
    // second finds its state.
    const std::vector<plotdsl::AxisState> axes = app.plot_editor.builder.y_axes;
    for (size_t k = 0; k < axes.size(); ++k) column.child(render_axis_row(app, axes[k].axis, k, window, cx, text_size));
    return column;
}

// Dereferences plot_theme_select without a test, so callers must check that it is set first, as
// both forms do.
ui::Div theme_row(VantorApp& app, const Palette& p) {
    return render_plot_form_builder_field_row("Theme", std::make_unique<ui::ViewElement>(ui::view(app.plot_editor.plot_theme_select->state)), p);
}

}  // namespace

// Finds the active plot by id across the tabs of all panes and numbers it by its place in its own
// sheet's list, counted from 1: the third plot of a sheet gives "PLOT 3". Without an active plot,
// or when no open tab holds it, the title stays "PLOT".
std::string plot_section_title(const VantorApp& app) {
    const PlotEditor& e = app.plot_editor;
    if (!e.active_plot) return "PLOT";
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            // A tab may have no sheet and then holds no plots to search.
            if (!sheet) continue;
            const std::vector<datatable::EmbeddedPlot>& plots = sheet->read().plots.list;
            for (size_t k = 0; k < plots.size(); ++k)
                if (plots[k].id == e.active_plot->second) return "PLOT " + std::to_string(k + 1);
        }
    return "PLOT";
}

// Uses two ways to address the axis. The axis number goes into element ids, field keys and
// deletion, while position indexes y_axes and drives the two toggles. Axis 3 at position 0 has the
// key "axis.3.label", yet its collapse button toggles entry 0.
ui::AnyElement render_axis_row(VantorApp& app, uint32_t axis, size_t position, ui::Window& window,
                               ui::Context<VantorApp>& cx, float text_size) {
    (void)text_size;
    const Palette p = palette_of(cx.app());
    const WeakApp self = cx.weak_entity();
    const std::vector<plotdsl::AxisState>& axes = app.plot_editor.builder.y_axes;
    // A position past the end gives no state; the row then draws expanded and visible, with an
    // empty label and no format.
    const plotdsl::AxisState* state = position < axes.size() ? &axes[position] : nullptr;
    const bool expanded = !state || state->expanded;
    const bool hidden = state && state->hidden;
    const std::string label = state && state->label ? *state->label : std::string();
    const std::string format = state && state->labels_format ? *state->labels_format : std::string();
    const std::string id = std::to_string(axis);
    // Completed with "label" or "format" to form the field key; these keys go with LAYOUT_TARGET,
    // not with a layer index.
    const std::string prefix = "axis." + id + ".";

    // Made on every render, collapsed or not, so its input survives.
    ui::AnyElement label_input = text_field(app, LAYOUT_TARGET, prefix + "label", label, false, "Label\u2026",
                                            std::nullopt, window, cx);

    ui::Div collapse = icon_button("axis-collapse-" + id, expanded ? icons::IconName::ChevronDown : icons::IconName::ChevronRight,
                                   16, 10, 2, p);
    collapse.on_mouse_down(ui::MouseButton::Left, [self, position](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { toggle_axis_expanded(s, position, acx); });
    });
    ui::Div visibility = icon_button("axis-vis-" + id, hidden ? icons::IconName::EyeOff : icons::IconName::Eye, 18, 12, 4, p);
    visibility.on_mouse_down(ui::MouseButton::Left, [self, position](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { toggle_axis_hidden(s, position, acx); });
    });
    ui::Div remove = icon_button("axis-del-" + id, icons::IconName::X, 18, 10, 4, p);
    // Deletes by axis number, unlike the two toggles, which go by position.
    remove.on_mouse_down(ui::MouseButton::Left, [self, axis](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { delete_secondary_axis(s, axis, acx); });
    });
    ui::Div head = ui::div();
    // The negative side margins cancel the 8 px padding of the enclosing row, so the header spans
    // the full width while the field rows below stay indented.
    head.id("axis-header-" + id)
        .h(px(26))
        .ml(px(-8))
        .mr(px(-8))
        .padding_x(px(6))
        .flex_row()
        .items_center()
        .gap(px(4))
        .child(std::move(collapse))
        .child(ui::div()
                   .id("axis-title-" + id)
                   .flex_1()
                   .text_size(px(12))
                   .font_weight(600)
                   .text_color(p.theme.text_primary)
                   .child("Scale Y-Right"))
        .child(std::move(visibility))
        .child(std::move(remove));

    ui::Div row = ui::div();
    row.id("axis-row-" + id).flex_col().padding_x(px(8)).child(std::move(head));
    // A collapsed row ends here and drops the label input unshown; it had to be made above all the
    // same.
    if (!expanded) return std::move(row).into_any();

    row.child(render_plot_form_builder_field_row("Label", std::move(label_input), p));
    ui::Div pills = ui::div();
    pills.flex_row().gap(px(3));
    for (const auto& [value, text] : kAxisFormats) {
        const std::string v(value);
        ui::Div chip = ui::div();
        // The empty value is part of the id too, so for axis 3 the "auto" chip is "axis-fmt-3-"
        // and the comma chip "axis-fmt-3-comma".
        chip.id("axis-fmt-" + id + "-" + v)
            .padding_y(px(2))
            .padding_x(px(4))
            .rounded(2)
            .cursor_pointer()
            .text_size(px(10))
            .child(std::string(text))
            .on_mouse_down(ui::MouseButton::Left, [self, key = prefix + "format", v](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                    // Goes through the same keyed setter as other builder fields, then notifies so
                    // that the highlighted chip is redrawn.
                    s.apply_builder_field_value(LAYOUT_TARGET, key, v, acx);
                    acx.notify();
                });
            });
        // An unset format was read as an empty string above, which equals the first chip's value,
        // so "auto" lights up. A stored format outside the table highlights no chip.
        pills.child(pill(std::move(chip), v == format, p));
    }
    row.child(render_plot_form_builder_field_row("Format", std::move(pills).into_any(), p));
    return std::move(row).into_any();
}

// Whether the builder has subplots picks the form. The single-plot form returns early; what
// follows it builds the figure form, where the layers are not listed here but panels are drawn by
// render_subplot_form.
ui::AnyElement render_plot_form_builder(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx,
                                        float text_size) {
    PlotEditor& e = app.plot_editor;
    const Palette p = palette_of(cx.app());
    const WeakApp self = cx.weak_entity();
    const plotdsl::PlotState& b = e.builder;

    // Partition: scale entries go to AXES, every other entry is a layer card.
    std::vector<size_t> scales, layers;
    // Stores indexes rather than copies and keeps the list order: for point, scale, line the
    // result is scales {1} and layers {0, 2}. The indexes are used further down, so the layer list
    // must not change size while the form is rendered.
    for (size_t i = 0; i < b.layers.size(); ++i) (b.layers[i].is_axis_scale() ? scales : layers).push_back(i);

    // The six plot-level fields are made in both modes.
    struct PlotField {
        const char* label;
        const char* key;
        bool range;
    };
    // The order matters: plot_inputs is filled in this order and later paired with the labels by
    // index. The flag turns on range mode for the two data fields.
    static constexpr PlotField kFields[] = {
        {"X data", "appearance.global_x", true}, {"Y data", "appearance.global_y", true},
        {"Title", "appearance.title", false},    {"Subtitle", "appearance.subtitle", false},
        {"X Label", "appearance.x_label", false}, {"Y Label", "appearance.y_label", false},
    };
    std::vector<ui::AnyElement> plot_inputs;
    // Runs before the subplot test, so in a figure these inputs are made and then dropped without
    // being placed.
    for (const PlotField& f : kFields)
        plot_inputs.push_back(text_field(app, PLOT_TARGET, f.key, plotdsl::builder_field_value(b, PLOT_TARGET, f.key), f.range,
                                         "", std::nullopt, window, cx));

    ui::Div form = ui::div();
    form.id("plot-builder-form").flex_col().gap(px(2)).p(px(8));

    if (b.subplots.empty()) {
        form.child(section_header(plot_section_title(app), text_size, p).id("plot-section-title"));
        // Moves each input out of the vector, so plot_inputs cannot be used again after this loop.
        for (size_t k = 0; k < plot_inputs.size(); ++k) form.child(render_plot_form_builder_field_row(kFields[k].label, std::move(plot_inputs[k]), p));
        // The legend uses render_param_field instead of a text input, so its control is chosen
        // from the key; "auto" is passed as its default value.
        form.child(render_param_field(app, PLOT_TARGET, "appearance.legend", "Legend",
                                      plotdsl::builder_field_value(b, PLOT_TARGET, "appearance.legend"), "auto", false, false,
                                      window, cx));
        if (e.plot_theme_select) form.child(theme_row(app, p));
        // Needs both a geographic coordinate system and an existing select, since the select is
        // dereferenced here.
        if (b.coord_geo && e.projection_select)
            form.child(render_plot_form_builder_field_row("Projection", std::make_unique<ui::ViewElement>(ui::view(e.projection_select->state)), p));
        form.child(header_row("AXES", add_button("add-y-axis-btn", "Y Axis", p, self, &add_secondary_axis), text_size, p));
        form.child(axes_column(app, scales, window, cx, text_size));
        form.child(section_header("LAYERS", text_size, p));
        if (b.layers.empty())
            form.child(ui::div()
                           .id("plot-layers-empty")
                           .pt(px(8))
                           .pb(px(8))
                           .flex()
                           .justify_center()
                           .text_size(px(11))
                           .text_color(p.theme.text_muted)
                           .child("No layers added \u2014 choose a mark below."));
        ui::Div column = ui::div();
        column.id("plot-layers-column").flex_col().gap(px(4));
        for (size_t i : layers) column.child(render_layer_fields(app, i, window, cx));
        form.child(std::move(column));
        ui::Svg plus = icons::icon(icons::IconName::Plus);
        plus.size(px(10)).text_color(p.theme.text_primary);
        form.child(ui::div()
                       .id("convert-to-multi-btn")
                       .mt(px(8))
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .gap(px(4))
                       .padding_y(px(4))
                       .border(1)
                       .border_color(p.theme.border_subtle)
                       .rounded(4)
                       .cursor_pointer()
                       .text_size(px(11))
                       .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& s) { s.bg(c); })
                       .child(std::move(plus))
                       .child("Multi-panel layout")
                       .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                           self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { convert_to_panels(s, acx); });
                       }));
        // Blank space below the last button; it may not shrink, so it keeps its height when the
        // form is taller than its container.
        form.child(ui::div().h(px(24)).flex_shrink_0());
        return std::move(form).into_any();
    }

    // A figure: the gap field is made first, so its input exists before the
    // row shows it.
    const std::string gap = plotdsl::builder_field_value(b, LAYOUT_TARGET, "layout.gap");
    ui::AnyElement gap_input =
        text_field(app, LAYOUT_TARGET, "layout.gap", gap, false, "0", std::array{-500.0, 500.0, 1.0}, window, cx);
    form.child(header_row("LAYOUT", add_button("add-subplot-btn", "Panel", p, self, &add_panel), text_size, p));
    // Without a layout or a stored column count, 2 is highlighted. A stored count above 4 matches
    // none of the buttons.
    const uint32_t columns = b.layout && b.layout->ncol ? *b.layout->ncol : 2;
    ui::Div buttons = ui::div();
    buttons.flex_row().gap(px(4));
    for (uint32_t n = 1; n <= 4; ++n) {
        ui::Div button = ui::div();
        button.id("ncol-" + std::to_string(n))
            .padding_y(px(2))
            .padding_x(px(4))
            .rounded(2)
            .cursor_pointer()
            .text_size(px(10))
            .child(std::to_string(n))
            .on_mouse_down(ui::MouseButton::Left, [self, n](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                // n is captured by value, so a button keeps its own number after the loop has
                // moved on.
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { set_layout_columns(s, n, acx); });
            });
        buttons.child(pill(std::move(button), n == columns, p));
    }
    form.child(render_plot_form_builder_field_row("Columns", std::move(buttons).into_any(), p));
    form.child(render_plot_form_builder_field_row("Gap", std::move(gap_input), p));
    if (e.plot_theme_select) form.child(theme_row(app, p));
    form.child(header_row("AXES", add_button("add-y-axis-btn-multi", "Y Axis", p, self, &add_secondary_axis), text_size, p));
    // Tests the secondary axes alone; axes_column below still draws any scale cards the top-level
    // list holds.
    if (b.y_axes.empty())
        form.child(ui::div()
                       .id("plot-axes-hint")
                       .padding_y(px(2))
                       .padding_x(px(6))
                       .text_size(px(11))
                       .text_color(p.theme.text_muted)
                       .child("Primary X/Y scales are set per panel below. Add a shared secondary Y axis here."));
    form.child(axes_column(app, scales, window, cx, text_size));
    ui::Div panels = ui::div();
    panels.id("plot-panels-column").flex_col().gap(px(6));
    // Passes the panel's index, and the size is read from the live builder on each turn, because
    // render_subplot_form also gets the app as mutable.
    for (size_t s = 0; s < e.builder.subplots.size(); ++s) panels.child(render_subplot_form(app, s, window, cx, text_size));
    form.child(std::move(panels));
    return std::move(form).into_any();
}

}  // namespace vantorix
