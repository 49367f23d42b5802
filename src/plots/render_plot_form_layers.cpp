/*
 * Draws the card of one panel of a figure and, inside it, a card for each of that panel's layers.
 * render_subplot_form makes sure both primary scale entries exist, sorts the layer positions into
 * axes and data, and calls render_subplot_layer for each position while the panel is expanded.
 * Panels and layers are addressed by position: field edits use a target number derived from it,
 * buttons pass the positions to VantorApp methods. Drawing is not free of side effects, since
 * missing scale entries are added to the builder state on the way.
 */
#include "src/plots/render_plot_form_layers.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icons/icon_name.h"
#include "plotdsl/model/form_catalogue.h"
#include "plotdsl/model/mark_table.h"
#include "plotdsl/parse/plot_fields.h"
#include "src/core/palette.h"
#include "src/plots/mark_catalogue.h"
#include "src/plots/render_plot_fields.h"

namespace vantorix {

namespace {

using ui::px;
using sv = std::string_view;

// Panel layers address at most this many layers per panel.
constexpr size_t kPanelLayerLimit = 1000;

ui::Svg render_plot_form_layers_icon_of(icons::IconName name, float size, ui::Hsla color) {
    ui::Svg s = icons::icon(name);
    s.size(px(size)).text_color(color);
    return s;
}

using PanelLayerHandler = void (VantorApp::*)(size_t, size_t, ui::Context<VantorApp>&);

// An 18 px header button of a panel layer; without a handler it is dimmed.
ui::Div layer_button(const std::string& id, icons::IconName icon, const Palette& p, const WeakApp& self,
                     PanelLayerHandler handler, size_t s, size_t l) {
    ui::Div b = ui::div();
    b.id(id).size(px(18)).flex_shrink_0().flex().items_center().justify_center().rounded(3).child(
        render_plot_form_layers_icon_of(icon, 12, p.theme.text_muted));
    // Without a handler the button returns before the pointer cursor, hover and click are set. It
    // still takes up its 18 px, so the other buttons of the row stay in place.
    if (!handler) {
        b.opacity(0.25f);
        return b;
    }
    b.cursor_pointer()
        .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& st) { st.bg(c); })
        .on_mouse_down(ui::MouseButton::Left, [self, handler, s, l](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            // `s` and `l` are the positions at the time of drawing. They fit the builder state
            // until layers move, after which a new render has to supply fresh handlers.
            self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& acx) { (st.*handler)(s, l, acx); });
        });
    return b;
}

// A label and a value as mere text, used for layers whose fields cannot be edited because of
// kPanelLayerLimit.
ui::Div plain_row(const std::string& label, const std::string& value, const Palette& p) {
    ui::Div row = ui::div();
    row.flex_row()
        .items_center()
        .gap(px(4))
        .padding_y(px(2))
        .child(ui::div().w(px(60)).flex_shrink_0().text_size(px(11)).text_color(p.theme.text_muted).truncate().child(label))
        .child(ui::div().flex_1().min_w(px(0)).text_size(px(11)).truncate().child(value));
    return row;
}

// An axis entry that shows as just its header until the user opens it.
plotdsl::LayerState new_scale_entry(const char* mark) {
    plotdsl::LayerState layer;
    layer.mark = mark;
    layer.expanded = false;
    return layer;
}

bool render_plot_form_layers_has_mark(const std::vector<plotdsl::LayerState>& layers, sv mark) {
    return std::any_of(layers.begin(), layers.end(), [&](const plotdsl::LayerState& l) { return l.mark == mark; });
}

}  // namespace

// Draws one layer card of panel `s`. A position outside the builder does not fail: it gives a
// collapsed card with an empty mark and the open-eye icon.
ui::AnyElement render_subplot_layer(VantorApp& app, size_t s, size_t l, ui::Window& window, ui::Context<VantorApp>& cx) {
    const Palette p = palette_of(cx.app());
    const WeakApp self = cx.weak_entity();
    PlotEditor& e = app.plot_editor;
    const std::vector<plotdsl::SubplotState>& panels = e.builder.subplots;
    // A missing panel counts as having no layers, so the test of `l` below fails before panels[s]
    // is touched again.
    const size_t count = s < panels.size() ? panels[s].layers.size() : 0;
    const plotdsl::LayerState* layer = l < count ? &panels[s].layers[l] : nullptr;
    const std::string mark = layer ? layer->mark : std::string();
    const bool expanded = layer && layer->expanded;
    const bool visible = !layer || layer->visible;
    const bool header = layer && layer->header;
    const uint64_t k = plotdsl::subplot_layer_target(s, l);
    const std::string n = std::to_string(k);
    // Past the last address of its panel a layer's fields cannot be written
    // without landing in the next panel's layers.
    const bool addressable = l < kPanelLayerLimit;

    ui::Div collapse = ui::div();
    collapse.id("slayer-collapse-" + n)
        .flex_shrink_0()
        .cursor_pointer()
        .child(render_plot_form_layers_icon_of(expanded ? icons::IconName::ChevronDown : icons::IconName::ChevronRight, 10, p.theme.text_muted))
        .on_mouse_down(ui::MouseButton::Left, [self, s, l](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& acx) { st.toggle_panel_layer_expanded(s, l, acx); });
        });
    // The arrows are enabled by the position in the panel's whole layer list, scale entries
    // included, not within the section the card appears in. Of three layers, l = 0 has no up and l
    // = 2 has no down. The test is written l + 1 < count because count - 1 would wrap around for
    // an empty list.
    ui::Div head = ui::div();
    head.id("slayer-header-" + n)
        .h(px(26))
        .flex_row()
        .items_center()
        .gap(px(4))
        .child(std::move(collapse))
        .child(ui::div().id("slayer-name-" + n).flex_1().min_w(px(0)).truncate().text_size(px(12)).font_weight(600).child(
            std::string(mark_display_name(mark))))
        .child(layer_button("slayer-up-" + n, icons::IconName::ArrowUp, p, self,
                            l > 0 && l < count ? &VantorApp::move_panel_layer_up : nullptr, s, l))
        .child(layer_button("slayer-down-" + n, icons::IconName::ArrowDown, p, self,
                            l + 1 < count ? &VantorApp::move_panel_layer_down : nullptr, s, l))
        .child(layer_button("slayer-vis-" + n, visible ? icons::IconName::Eye : icons::IconName::EyeOff, p, self,
                            &VantorApp::toggle_panel_layer_visible, s, l))
        .child(layer_button("slayer-del-" + n, icons::IconName::X, p, self, &VantorApp::delete_panel_layer, s, l));

    ui::Div card = ui::div();
    card.id("slayer-card-" + n)
        .flex_col()
        .padding_x(px(6))
        .pb(px(4))
        .rounded(4)
        .border(1)
        .border_color(p.theme.border_subtle)
        .child(std::move(head));
    // A missing layer ends here as well, since `expanded` is false without one; the code below can
    // count on a real layer.
    if (!expanded) return std::move(card).into_any();

    // The mark decides which fields appear. They are drawn in the order required, extra, optional,
    // then the remaining params.
    const plotdsl::MarkFields f = plotdsl::mark_fields(mark);
    const auto contains = [](std::span<const sv> list, sv name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // When the mark takes an optional stroke, stroke_width is drawn directly below it and has to
    // be left out of the later params.
    const bool stroke = contains(f.optional, "stroke");
    // Key and target both have to match, since the same key, such as "aes.stroke", can occur on
    // several layers at once.
    const auto picking = [&](const std::string& key) {
        return e.pick_target && e.pick_target->key == key && e.pick_target->layer == k;
    };
    ui::Div body = ui::div();
    body.flex_col().gap(px(1));
    // Adds one field to the body. An addressable layer gets an editable field. Past the limit it
    // gets plain text, with the fallback standing in for an empty value.
    const auto row = [&](const std::string& key, const std::string& label, const std::string& value,
                         const std::string& fallback, bool range_mode, bool pick) {
        if (!addressable) body.child(plain_row(label, value.empty() ? fallback : value, p));
        else body.child(render_param_field(app, k, key, label, value, fallback, range_mode, pick, window, cx));
    };
    // region_select is one picker shared by the whole plot editor, so each geo card shows the same
    // region. It may be absent, in which case the row is left out.
    if ((mark == "geo_choropleth" || mark == "geo_region" || mark == "geo_points") && e.region_select) {
        ui::Div region = ui::div();
        region.flex_row()
            .items_center()
            .gap(px(4))
            .child(ui::div().w(px(60)).flex_shrink_0().text_size(px(11)).text_color(p.theme.text_muted).child("Region"))
            .child(ui::div().flex_1().min_w(px(0)).child(ui::AnyElement(std::make_unique<ui::ViewElement>(ui::view(e.region_select->state)))));
        body.child(std::move(region));
    }
    for (const auto& [name, value] : layer_field_rows(layer, f.required, true)) {
        // The prefix names the group the field belongs to: "aes." for data mappings and "params."
        // for settings, so "stroke" becomes "aes.stroke". The pick state is compared with this
        // full key.
        const std::string key = "aes." + name;
        row(key, std::string(plotdsl::aes_label(mark, name)), value, "", true, picking(key));
    }
    // Extra fields are labelled with their raw names and have no fallback text. Colours do not get
    // range mode.
    for (const auto& [name, value] : layer_field_rows(layer, f.extra, false))
        row("params." + name, name, value, "", !plotdsl::is_color_param(name), false);
    for (const auto& [name, value] : layer_field_rows(layer, f.optional, true)) {
        const std::string key = "aes." + name;
        row(key, std::string(plotdsl::aes_label(mark, name)), value, std::string(plotdsl::param_default(mark, name)), true,
            picking(key));
        if (name == "stroke" && stroke) {
            // Asks for a single name and takes the first row, so layer_field_rows has to return a
            // row even for a width that is not set. The value is copied, because the array and the
            // rows are temporaries that end with this statement.
            const std::string width = layer_field_rows(layer, std::array{sv("stroke_width")}, false).front().second;
            row("params.stroke_width", std::string(plotdsl::param_label("stroke_width")), width,
                std::string(plotdsl::param_default(mark, "stroke_width")), true, false);
        }
    }
    // Collects the params not drawn yet, so that no field appears twice. With stroke among the
    // optional fields and stroke_width and tail_alpha as params, tail_alpha alone is left.
    std::vector<sv> further;
    for (sv name : f.params) {
        if (contains(f.optional, name)) continue;
        if (stroke && name == "stroke_width") continue;
        further.push_back(name);
    }
    for (const auto& [name, value] : layer_field_rows(layer, further, false)) {
        // Range mode is off for colours and, on the "dist" mark alone, for tail_alpha; other marks
        // keep it for a param of that name.
        const bool no_range = plotdsl::is_color_param(name) || (name == "tail_alpha" && mark == "dist");
        row("params." + name, std::string(plotdsl::param_label_for_mark(mark, name)), value,
            std::string(plotdsl::param_default(mark, name)), !no_range, false);
    }
    // The text tells the present state, not what a click will do: "Skip header row" while the flag
    // is set, "No header" otherwise. The click goes by panel and layer position, not by the target
    // number.
    ui::Div pill = ui::div();
    pill.id("header-pill-sub-" + std::to_string(s) + "-" + std::to_string(l))
        .padding_x(px(6))
        .padding_y(px(1))
        .rounded(8)
        .border(1)
        .border_color(p.theme.border_subtle)
        .text_size(px(10))
        .cursor_pointer()
        .text_color(header ? p.theme.accent : p.theme.text_primary)
        .child(header ? "Skip header row" : "No header")
        .on_mouse_down(ui::MouseButton::Left, [self, s, l](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& acx) { st.toggle_panel_layer_header(s, l, acx); });
        });
    body.child(ui::div()
                   .flex_row()
                   .items_center()
                   .gap(px(4))
                   .padding_y(px(2))
                   .child(ui::div().w(px(60)).flex_shrink_0().text_size(px(11)).text_color(p.theme.text_muted).child("Header"))
                   .child(std::move(pill)));
    card.child(std::move(body));
    return std::move(card).into_any();
}

// Draws panel `s` as a card with a clickable header and, when expanded, its PLOT fields, AXES and
// LAYERS. For a position without a panel it draws a collapsed card and changes nothing in the
// builder.
ui::AnyElement render_subplot_form(VantorApp& app, size_t s, ui::Window& window, ui::Context<VantorApp>& cx,
                                   float field_text_size) {
    const Palette p = palette_of(cx.app());
    const WeakApp self = cx.weak_entity();
    PlotEditor& e = app.plot_editor;
    const bool exists = s < e.builder.subplots.size();
    if (exists) {
        std::vector<plotdsl::LayerState>& layers = e.builder.subplots[s].layers;
        // Missing scales go to the end, so the positions of existing layers do not shift. This has
        // to happen before positions are collected and layer cards are drawn, because push_back
        // can move the layers in memory. An entry that is present is left as it is, so later
        // renders add nothing.
        if (!render_plot_form_layers_has_mark(layers, "scale_x")) layers.push_back(new_scale_entry("scale_x"));
        if (!render_plot_form_layers_has_mark(layers, "scale_y")) layers.push_back(new_scale_entry("scale_y"));
    }
    // These hold positions in the panel's layer list, not copies. The cards are regrouped on
    // screen while each keeps its real position: for dist, scale_x, scale_y, the scales give axes
    // {1, 2} and data {0}.
    std::vector<size_t> axes, data;
    if (exists)
        for (size_t l = 0; l < e.builder.subplots[s].layers.size(); ++l)
            (e.builder.subplots[s].layers[l].is_axis_scale() ? axes : data).push_back(l);
    // An unset active_subplot compares unequal to any position, so no panel is marked then.
    const bool active = e.active_subplot == s;
    const bool expanded = exists && e.builder.subplots[s].expanded;
    const std::string n = std::to_string(s);
    const uint64_t target = plotdsl::subplot_target(s);

    // Made on every render, also while the card is collapsed.
    struct PanelField {
        const char* label;
        const char* key;
        const char* placeholder;
    };
    static constexpr PanelField kFields[] = {{"Title", "subplot.title", "Title\u2026"},
                                             {"X Label", "subplot.x_label", "X Label\u2026"},
                                             {"Y Label", "subplot.y_label", "Y Label\u2026"}};
    std::vector<ui::AnyElement> inputs;
    // One input per entry and in the same order, as the body below pairs inputs[k] with
    // kFields[k].
    for (const PanelField& f : kFields) {
        BuilderInputRequest req;
        req.layer = target;
        req.key = f.key;
        req.value = plotdsl::builder_field_value(e.builder, target, f.key);
        req.placeholder = f.placeholder;
        // builder_input is an optional hook that makes the real text field. Without it the value
        // is shown as plain text under an id made of target and key.
        inputs.push_back(e.builder_input ? e.builder_input(app, req, window, cx)
                                         : ui::div().id("bldr-text-" + std::to_string(target) + "-" + f.key).child(req.value).into_any());
    }

    ui::Div collapse = ui::div();
    collapse.id("subplot-collapse-" + n)
        .size(px(16))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .child(render_plot_form_layers_icon_of(expanded ? icons::IconName::ChevronDown : icons::IconName::ChevronRight, 10, p.theme.text_muted))
        .on_mouse_down(ui::MouseButton::Left, [self, s](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            // Keeps the click from reaching the header, so that folding a panel does not also make
            // it the active one.
            w.stop_propagation();
            self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& acx) { st.toggle_panel_collapsed(s, acx); });
        });
    ui::Div remove = ui::div();
    remove.id("subplot-del-" + n)
        .size(px(18))
        .flex_shrink_0()
        .flex()
        .items_center()
        .justify_center()
        .rounded(3)
        .cursor_pointer()
        .hover([c = p.theme.text_muted.opacity(0.1f)](ui::StyleRefiner& st) { st.bg(c); })
        .child(render_plot_form_layers_icon_of(icons::IconName::X, 10, p.theme.text_muted))
        .on_mouse_down(ui::MouseButton::Left, [self, s](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            // The header under it must not activate the position just removed.
            w.stop_propagation();
            self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& acx) { st.delete_panel(s, acx); });
        });
    ui::Div head = ui::div();
    head.id("subplot-header-" + n)
        .h(px(28))
        .flex_row()
        .items_center()
        .gap(px(4))
        .padding_x(px(6))
        .cursor_pointer()
        .child(std::move(collapse))
        .child(ui::div()
                   .id("subplot-name-" + n)
                   .text_size(px(12))
                   .font_weight(600)
                   .text_color(active ? p.theme.accent : p.theme.text_primary)
                   .child("Panel " + std::to_string(s + 1)));
    // The marker comes before the stretching spacer, which keeps it beside the name while the
    // delete button stays at the right edge.
    if (active)
        head.child(ui::div().id("subplot-active-" + n).text_size(px(9)).text_color(p.theme.accent).child("\u25cf active"));
    head.child(ui::div().flex_1()).child(std::move(remove));
    // The header as a whole activates the panel; its two buttons stop their clicks before they get
    // here.
    head.on_mouse_down(ui::MouseButton::Left, [self, s](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& acx) { st.activate_panel(s, acx); });
    });

    ui::Div card = ui::div();
    card.id("subplot-card-" + n)
        .flex_col()
        .rounded(4)
        .border(1)
        .border_color(active ? p.theme.accent : p.theme.border_subtle)
        .child(std::move(head));
    // A collapsed card leaves the inputs made above undrawn; they were requested all the same.
    if (!expanded) return std::move(card).into_any();

    const auto heading = [&](const char* text) {
        return ui::div().pt(px(6)).pb(px(2)).text_size(px(9)).font_weight(600).text_color(p.theme.text_muted).child(text);
    };
    ui::Div body = ui::div();
    body.id("subplot-body-" + n).flex_col().gap(px(2)).padding_x(px(6)).pb(px(6));
    body.child(heading("PLOT"));
    // Each input is moved into its row, so `inputs` holds nothing usable after this loop.
    for (size_t k = 0; k < inputs.size(); ++k)
        body.child(ui::div()
                       .flex_row()
                       .items_center()
                       .gap(px(4))
                       .text_size(px(field_text_size))
                       .child(ui::div().w(px(54)).flex_shrink_0().text_size(px(11)).text_color(p.theme.text_muted).child(
                           kFields[k].label))
                       .child(ui::div().flex_1().min_w(px(0)).child(std::move(inputs[k]))));
    body.child(heading("AXES"));
    // Passes the position in the whole layer list, which is what the card's buttons and field
    // addresses are built from, not the index within `axes`.
    for (size_t l : axes) body.child(render_subplot_layer(app, s, l, window, cx));
    body.child(heading("LAYERS"));
    // Looks at data layers alone: a panel with nothing but its two scale entries still shows the
    // hint.
    if (data.empty())
        body.child(ui::div().id("subplot-empty-" + n).text_size(px(11)).text_color(p.theme.text_muted).child(
            "No layers \u2014 add from MARKS below"));
    for (size_t l : data) body.child(render_subplot_layer(app, s, l, window, cx));
    card.child(std::move(body));
    return std::move(card).into_any();
}

}  // namespace vantorix
