/*
 * Builds the form cards of a plot's layers, one card per layer, with a header of buttons and a row
 * for each field of its mark. A field is known by its layer index and a key such as "aes.fill" or
 * "params.agg"; the name behind the prefix picks the control from the tables below. Values are
 * read as text from the builder's layers in every frame, and a change goes back to the app through
 * a handler that carries the same index and key. Only dropdowns keep state between frames, in the
 * plot editor's builder_selects, and they are rebuilt when their value changes from elsewhere.
 */
#include "src/plots/render_plot_fields.h"

#include <algorithm>
#include <array>
#include <memory>

#include "icons/icon_name.h"
#include "platform/widgets/button.h"
#include "plotdsl/model/form_catalogue.h"
#include "plotdsl/model/mark_table.h"
#include "plotdsl/parse/plot_fields.h"
#include "configs/config_global.h"
#include "src/plots/mark_catalogue.h"

namespace vantorix {

namespace {

using ui::px;
using sv = std::string_view;

// The lists below hold the values exactly as they are written into a layer, and the same words are
// shown to the user. Their order is the order on screen.
constexpr sv kBool[] = {"true", "false"};
constexpr sv kMethod[] = {"lm", "loess"};
constexpr sv kDirection[] = {"down", "up"};
constexpr sv kRankDirection[] = {"desc", "asc"};
constexpr sv kKernel[] = {"gaussian", "epanechnikov", "triangular"};
constexpr sv kSide[] = {"both", "left", "right"};
constexpr sv kError[] = {"sd", "se", "ci"};
constexpr sv kScale[] = {"area", "count", "width"};
constexpr sv kScaleMode[] = {"linear", "log", "quantile"};
constexpr sv kLabelAlign[] = {"left", "right", "center"};
constexpr sv kType[] = {"continuous", "log", "sqrt", "reverse"};
constexpr sv kAgg[] = {"sum", "mean", "count", "min", "max"};
constexpr sv kSort[] = {"original", "start", "end", "change", "change_signed"};
constexpr sv kLegend[] = {"auto", "right", "left", "top", "bottom", "none"};
constexpr sv kLinetype[] = {"solid", "dashed", "dotted", "dotdash", "longdash", "twodash"};
constexpr sv kShape[] = {"circle",  "square",   "triangle", "triangle-down", "diamond", "plus",
                         "times",   "pentagon", "hexagon",  "star",          "doughnut"};
constexpr sv kFillScheme[] = {"blues", "reds",  "greens", "purples",    "oranges",   "viridis", "plasma",
                              "cividis", "rdBu", "piYG",  "brBG",       "category10", "tableau10"};

// Names without a prefix that are shown as on/off switches. field_choices looks here first, so a
// name listed here would never reach the choice table.
constexpr sv kSwitchNames[] = {"se",         "rank",       "color_by_source", "filled",     "smooth",      "arrow",
                               "curve",      "outliers",   "show_pct",        "show_box",   "connector",   "background",
                               "fill_under", "fill_in_ci", "show_values",     "show_labels", "show_points", "show_quantiles"};

// The span refers to one of the constant arrays above, so it stays valid for the whole run and may
// be handed out by field_choices.
struct ChoiceEntry {
    sv name;
    FieldControl control;
    std::span<const sv> choices;
};
// Short lists are laid out as buttons side by side, the others as dropdowns. The first entry with
// a matching name wins, so a name should stand here once.
constexpr ChoiceEntry kChoiceTable[] = {
    {"method", FieldControl::Buttons, kMethod},          {"direction", FieldControl::Buttons, kDirection},
    {"rank_direction", FieldControl::Buttons, kRankDirection}, {"kernel", FieldControl::Buttons, kKernel},
    {"side", FieldControl::Buttons, kSide},              {"error", FieldControl::Buttons, kError},
    {"scale", FieldControl::Buttons, kScale},            {"scale_mode", FieldControl::Buttons, kScaleMode},
    {"label_align", FieldControl::Buttons, kLabelAlign}, {"type", FieldControl::Buttons, kType},
    {"agg", FieldControl::Dropdown, kAgg},               {"sort", FieldControl::Dropdown, kSort},
    {"legend", FieldControl::Dropdown, kLegend},         {"linetype", FieldControl::Dropdown, kLinetype},
    {"shape", FieldControl::Dropdown, kShape},           {"fill_scheme", FieldControl::Dropdown, kFillScheme},
};

// The first text of a pair is the value given to the layer, the second the label on its chip:
// pressing "K/M" passes "compact".
constexpr std::pair<sv, sv> kLabelFormats[] = {{"", "auto"},       {"comma", ","}, {"dollar", "$"},
                                                {"percent", "%"},   {"compact", "K/M"}, {"si", "SI"},
                                                {"scientific", "sci"}};

// Takes off one leading prefix and nothing more: "aes.fill" becomes "fill", "params.palette.cat"
// becomes "palette.cat", and "agg" stays as it is. The result is a view into the key and must not
// outlive it.
sv stripped_name(sv key) {
    if (key.size() >= 4 && key.starts_with("aes.")) return key.substr(4);
    if (key.size() >= 7 && key.starts_with("params.")) return key.substr(7);
    return key;
}

// Joins index and key, so the same field in two layers gets two element ids: "0-params.agg" and
// "2-params.agg".
std::string address_text(uint64_t layer_idx, const std::string& key) { return std::to_string(layer_idx) + "-" + key; }

// The theme in force, without copying it per row.
const configs::ResolvedTheme& frame_theme(ui::App& app) {
    // The function returns a reference, so the fallback has to be static; a local theme would be
    // gone before the caller could read it. It is built once, on the first call without a global
    // config.
    if (app.has_global<configs::Config>()) return configs::current_config(app).theme;
    static const configs::ResolvedTheme fallback = configs::default_resolved_theme();
    return fallback;
}

// Labels share a fixed width of 60 px, so the controls line up below each other, and longer labels
// are cut. The minimum width of 0 lets a wide control shrink to the room left instead of pushing
// the row wider.
ui::Div field_row(const std::string& label, ui::AnyElement control, const configs::ResolvedTheme& theme) {
    ui::Div row = ui::div();
    row.flex_row()
        .items_center()
        .gap(px(4))
        .padding_y(px(2))
        .child(ui::div().w(px(60)).flex_shrink_0().text_size(px(11)).text_color(theme.text_muted).truncate().child(label))
        .child(ui::div().flex_1().min_w(px(0)).child(std::move(control)));
    return row;
}

// Collects what a text field needs to know and lets the editor's builder_input hook make the real
// input. Without a hook the value appears as plain text that cannot be edited.
ui::AnyElement text_control(VantorApp& app, uint64_t layer_idx, const std::string& key, const std::string& value,
                            const std::string& default_value, bool range_mode, bool picking, ui::Window& window,
                            ui::Context<VantorApp>& cx) {
    const sv name = stripped_name(key);
    BuilderInputRequest req;
    req.layer = layer_idx;
    req.key = key;
    // The stored value and the default travel apart: the default is only a placeholder, so a field
    // left empty is not mistaken for one that was set to its default.
    req.value = value;
    req.color_mode = plotdsl::is_color_param(name);
    req.range_mode = range_mode;
    req.placeholder = default_value;
    // Only parameters with a known range carry minimum, maximum and step, in this order; for the
    // others numeric_range stays unset.
    if (std::optional<plotdsl::ParamRange> r = plotdsl::param_range(name)) req.numeric_range = std::array{r->min, r->max, r->step};
    req.picking = picking;
    if (app.plot_editor.builder_input) return app.plot_editor.builder_input(app, req, window, cx);
    return ui::div().id("bldr-text-" + address_text(layer_idx, key)).child(value).into_any();
}

// Returns the dropdown kept for this field and makes a new one only on first use or when the
// effective value differs from the one it was built for. Reusing it matters, since a new state in
// each frame would lose whether the list is open. The value can change without the dropdown, for
// example when the plot's text is edited.
ui::AnyElement dropdown_control(VantorApp& app, uint64_t layer_idx, const std::string& key,
                                std::span<const sv> choices, const std::string& effective, ui::Context<VantorApp>& cx) {
    PlotEditor& e = app.plot_editor;
    const FieldAddress address{layer_idx, key};
    auto it = e.builder_selects.find(address);
    if (it == e.builder_selects.end() || it->second.value != effective) {
        std::vector<widgets::SelectItem> items;
        // An effective value that is not among the choices leaves the first item selected.
        size_t selected = 0;
        for (size_t k = 0; k < choices.size(); ++k) {
            items.push_back({std::string(choices[k]), std::string(choices[k]), false});
            if (choices[k] == effective) selected = k;
        }
        const std::string id = "select-" + address_text(layer_idx, key);
        ui::Entity<widgets::SelectState> state = cx.app().new_entity<widgets::SelectState>(
            [&](ui::Context<widgets::SelectState>& scx) { return widgets::SelectState(scx, id, std::move(items), selected); });
        // The handler runs long after this call, so it holds copies of the index and the key. The
        // subscription is stored with the state and ends with it.
        ui::Subscription confirm = cx.subscribe<widgets::SelectConfirm>(
            state, [layer_idx, key](VantorApp& a, const widgets::SelectConfirm& c, ui::Context<VantorApp>& acx) {
                on_builder_select_confirm(a, layer_idx, key, c.value, acx);
            });
        BuilderSelect entry{effective, state, std::move(confirm)};
        if (it != e.builder_selects.end()) {
            // The replaced dropdown may be the one whose event is running.
            auto old = std::make_shared<BuilderSelect>(std::move(it->second));
            // The empty closure does no work; it only owns the old entry. When it is dropped after
            // the running event, the old state and its subscription go with it. Assigning over the
            // entry directly would destroy them at once.
            cx.app().defer([old] {});
            it->second = std::move(entry);
        } else {
            it = e.builder_selects.emplace(address, std::move(entry)).first;
        }
    }
    return std::make_unique<ui::ViewElement>(ui::view(it->second.state));
}

ui::Svg icon_of(icons::IconName name, float size, ui::Hsla color) {
    ui::Svg s = icons::icon(name);
    s.size(px(size)).text_color(color);
    return s;
}

// An 18 px header button with a 12 px icon; without a handler it is dimmed.
ui::Div header_button(const std::string& id, icons::IconName icon, const configs::ResolvedTheme& p, const WeakApp& self,
                      void (*handler)(VantorApp&, size_t, ui::Context<VantorApp>&), size_t i) {
    ui::Div b = ui::div();
    b.id(id).size(px(18)).flex().items_center().justify_center().rounded(3).child(icon_of(icon, 12, p.text_muted));
    // Returns before the pointer cursor, the hover colour and the press handler are added, so a
    // dimmed button keeps its place in the header but does not react.
    if (!handler) {
        b.opacity(0.25f);
        return b;
    }
    b.cursor_pointer()
        .hover([c = p.text_muted.opacity(0.1f)](ui::StyleRefiner& s) { s.bg(c); })
        .on_mouse_down(ui::MouseButton::Left, [self, handler, i](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { handler(s, i, acx); });
        });
    return b;
}

}  // namespace

// Decides the control from the bare name, so "aes.fill_scheme" and "params.fill_scheme" get the
// same dropdown. The switch names are tried first, then the choice table; a name in neither yields
// a default FieldChoices.
FieldChoices field_choices(sv key) {
    const sv name = stripped_name(key);
    if (std::find(std::begin(kSwitchNames), std::end(kSwitchNames), name) != std::end(kSwitchNames))
        return {FieldControl::Switch, kBool};
    for (const ChoiceEntry& c : kChoiceTable)
        if (c.name == name) return {c.control, c.choices};
    return {};
}

std::span<const std::pair<sv, sv>> scale_label_formats() { return kLabelFormats; }

// Returns one pair of name and value for each given name, in the given order. A name without a
// mapping, or a missing layer, gives an empty value and not a missing row, so callers can count on
// the number of rows.
std::vector<std::pair<std::string, std::string>> layer_field_rows(const plotdsl::LayerState* layer,
                                                                   std::span<const sv> names, bool from_aes) {
    std::vector<std::pair<std::string, std::string>> out;
    for (sv name : names) {
        std::string value;
        if (layer) {
            auto find = [&](const std::vector<plotdsl::PlotMapping>& list) -> const plotdsl::PlotMapping* {
                // With a key that occurs twice in a list, the first mapping is the one shown.
                for (const plotdsl::PlotMapping& m : list)
                    if (m.key == name) return &m;
                return nullptr;
            };
            // An aesthetic may also have been written as a parameter. With from_aes set, "fill" is
            // looked for in aes first and, if absent there, in params; without it only params is
            // searched.
            const plotdsl::PlotMapping* m = from_aes ? find(layer->aes) : nullptr;
            if (!m) m = find(layer->params);
            if (m) value = m->value;
        }
        out.emplace_back(std::string(name), std::move(value));
    }
    return out;
}

// Lists the parameters of a mark that no other part of the card shows, in the order of the mark's
// own table. A name that is also an optional aesthetic is left out because it already has its row
// there. A missing layer is treated as an empty mark name.
std::vector<std::pair<std::string, std::string>> extra_param_names(const plotdsl::LayerState* layer) {
    const std::string mark = layer ? layer->mark : std::string();
    const plotdsl::MarkFields f = plotdsl::mark_fields(mark);
    const bool axis = mark == "scale_x" || mark == "scale_y";
    const bool stroke = std::find(f.optional.begin(), f.optional.end(), sv("stroke")) != f.optional.end();
    std::vector<sv> names;
    for (sv n : f.params) {
        if (std::find(f.optional.begin(), f.optional.end(), n) != f.optional.end()) continue;
        // On the axes this value is chosen with the row of format chips at the end of the card.
        if (axis && n == "labels_format") continue;
        // When the mark has an optional stroke, render_layer_fields puts the width directly under
        // it, so listing it here would show the field twice.
        if (stroke && n == "stroke_width") continue;
        names.push_back(n);
    }
    return layer_field_rows(layer, names, false);
}

// Tells layers with the same mark apart by a small raised number. With the marks line, point,
// line, layer 0 gets nothing, layer 1 gets nothing as it is the only point, and layer 2 gets " ²".
// An index past the end gives an empty text.
std::string occurrence_suffix(const std::vector<plotdsl::LayerState>& layers, size_t i) {
    if (i >= layers.size()) return {};
    const std::string& mark = layers[i].mark;
    const auto same = [&](const plotdsl::LayerState& l) { return l.mark == mark; };
    if (std::count_if(layers.begin(), layers.end(), same) < 2) return {};
    // Counts equal marks strictly before layer i, so the first of them is 0 and stays bare. From
    // the fifth on they share the raised n.
    const auto before = std::count_if(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(i), same);
    switch (before) {
        case 0: return {};
        case 1: return " \u00b2";
        case 2: return " \u00b3";
        case 3: return " \u2074";
        default: return " \u207f";
    }
}

// Accepts a mark with or without its "geom_" prefix, so "geom_boxplot" and "boxplot" give the same
// answer. A name that is no known mark has no header option.
bool mark_has_header_option(sv mark) {
    using plotdsl::MarkKind;
    if (mark.starts_with("geom_")) mark.remove_prefix(5);
    const std::optional<MarkKind> kind = plotdsl::mark_kind_from_name(mark);
    if (!kind) return false;
    static constexpr MarkKind kWithHeader[] = {
        MarkKind::Bars,     MarkKind::StackedBars, MarkKind::Boxplot, MarkKind::Violin, MarkKind::Candlestick,
        MarkKind::Ohlc,     MarkKind::Waterfall,   MarkKind::Beeswarm, MarkKind::Bump,  MarkKind::Sankey,
        MarkKind::Chord,    MarkKind::Treemap,     MarkKind::Pie,     MarkKind::Doughnut};
    return std::find(std::begin(kWithHeader), std::end(kWithHeader), *kind) != std::end(kWithHeader);
}

// Turns one field into a labelled row with the control that field_choices names. The handlers hold
// the layer index and the key by value and look up the app when they run, so they refer to the
// layer that had this index when the row was built.
ui::AnyElement render_param_field(VantorApp& app, uint64_t layer_idx, const std::string& key, const std::string& label,
                                  const std::string& value, const std::string& default_value, bool range_mode,
                                  bool picking, ui::Window& window, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme& p = frame_theme(cx.app());
    const FieldChoices c = field_choices(key);
    // Buttons and dropdowns mark the default as chosen while nothing is set. The text control gets
    // value and default separately, because it shows the default only as a placeholder.
    const std::string effective = value.empty() ? default_value : value;
    const WeakApp self = cx.weak_entity();
    const std::string address = address_text(layer_idx, key);
    switch (c.control) {
        case FieldControl::Text:
            return field_row(label, text_control(app, layer_idx, key, value, default_value, range_mode, picking, window, cx), p)
                .into_any();
        case FieldControl::Switch: {
            // The default counts only while the value is empty: with a default of "true", an empty
            // value shows the switch on and a stored "false" shows it off. A stored text other
            // than "true" also reads as off.
            const bool on = value == "true" || (value.empty() && default_value == "true");
            return field_row(label,
                             widgets::switch_toggle("switch-" + address)
                                 .checked(on)
                                 .on_change([self, layer_idx, key](bool state, ui::Window&, ui::App& a) {
                                     self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                                         builder_switch_clicked(s, static_cast<size_t>(layer_idx), key, state, acx);
                                     });
                                 })
                                 .into_any(),
                             p)
                .into_any();
        }
        case FieldControl::Buttons: {
            ui::Div group = ui::div();
            group.id("btn-group-" + address).flex_row().gap(px(2));
            for (sv choice : c.choices) {
                const std::string text(choice);
                group.child(widgets::button("btn-" + address + "-" + text, text)
                                .small()
                                .selected(choice == effective)
                                .on_click([self, layer_idx, key, text](ui::Window&, ui::App& a) {
                                    self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                                        builder_button_clicked(s, static_cast<size_t>(layer_idx), key, {text}, {0}, acx);
                                    });
                                })
                                .into_any());
            }
            return field_row(label, std::move(group).into_any(), p).into_any();
        }
        case FieldControl::Dropdown:
            return field_row(label, dropdown_control(app, layer_idx, key, c.choices, effective, cx), p).into_any();
    }
    // The cases above all return; this line gives the function a result for a control value
    // outside them.
    return ui::div().into_any();
}

// Builds the card of layer i: first the header, then, only for an expanded layer, the fields in
// the order required, extra, optional and remaining parameters, followed by the axis formats and
// the header pill where the mark has them. The order of the blocks is the order on screen.
ui::AnyElement render_layer_fields(VantorApp& app, size_t i, ui::Window& window, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme& p = frame_theme(cx.app());
    const WeakApp self = cx.weak_entity();
    PlotEditor& e = app.plot_editor;
    const std::vector<plotdsl::LayerState>& layers = e.builder.layers;
    // An index past the end gives a null layer, which the lines below turn into a collapsed,
    // visible card with an empty mark. The pointer reaches into the builder's vector, so nothing
    // called while the card is built may add or remove layers.
    const plotdsl::LayerState* layer = i < layers.size() ? &layers[i] : nullptr;
    const std::string mark = layer ? layer->mark : std::string();
    const bool expanded = layer && layer->expanded;
    const bool visible = !layer || layer->visible;
    const bool header = layer && layer->header;
    // The two axis scales cannot be moved or deleted from their card, so they get only the
    // collapse and visibility buttons.
    const bool axis = mark == "scale_x" || mark == "scale_y";
    const plotdsl::MarkFields f = plotdsl::mark_fields(mark);
    const std::string n = std::to_string(i);

    ui::Div head = ui::div();
    head.id("layer-header-" + n).h(px(26)).flex_row().items_center().gap(px(4));
    ui::Div collapse = ui::div();
    collapse.id("layer-collapse-" + n)
        .cursor_pointer()
        .child(icon_of(expanded ? icons::IconName::ChevronDown : icons::IconName::ChevronRight, 10, p.text_muted))
        .on_mouse_down(ui::MouseButton::Left, [self, i](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { toggle_layer(s, i, acx); });
        });
    head.child(std::move(collapse));
    ui::Div name = ui::div();
    name.id("layer-name-" + n).flex_1().flex_row().items_center().gap(px(2)).child(
        ui::div().text_size(px(12)).font_weight(600).child(std::string(mark_display_name(mark))));
    if (std::string suffix = occurrence_suffix(layers, i); !suffix.empty())
        name.child(ui::div().id("layer-suffix-" + n).text_size(px(9)).child(std::move(suffix)));
    head.child(std::move(name));
    if (!axis) {
        // A move that has nowhere to go passes no handler, which dims the button. With three
        // layers, layer 0 cannot go up, and layer 2 cannot go down because 2 + 1 is not below 3.
        head.child(header_button("layer-up-" + n, icons::IconName::ArrowUp, p, self, i >= 1 ? &move_layer_up : nullptr, i));
        head.child(header_button("layer-down-" + n, icons::IconName::ArrowDown, p, self,
                                 i + 1 < layers.size() ? &move_layer_down : nullptr, i));
    }
    head.child(header_button("layer-vis-" + n, visible ? icons::IconName::Eye : icons::IconName::EyeOff, p, self,
                             &toggle_layer_visibility, i));
    if (!axis) head.child(header_button("layer-del-" + n, icons::IconName::X, p, self, &delete_layer, i));

    ui::Div card = ui::div();
    card.id("layer-card-" + n)
        .flex_col()
        .padding_x(px(6))
        .pb(px(4))
        .rounded(4)
        .border(1)
        .border_color(p.border_subtle)
        .child(std::move(head));
    // A collapsed card ends here, so none of its inputs or dropdowns are built in this frame.
    if (!expanded) return std::move(card).into_any();

    ui::Div body = ui::div();
    body.flex_col().gap(px(1));
    // The region dropdown is held by the editor and not by the layer, and the row is left out
    // while the editor has none.
    if ((mark == "geo_choropleth" || mark == "geo_region" || mark == "geo_points") && e.region_select)
        body.child(field_row("Region", std::make_unique<ui::ViewElement>(ui::view(e.region_select->state)), p));

    // Both key and layer have to match, since two layers may have a field with the same key and
    // only one of them waits for the range.
    const auto picking = [&](const std::string& key) {
        return e.pick_target && e.pick_target->key == key && e.pick_target->layer == i;
    };
    const auto contains = [](std::span<const sv> list, sv name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    const bool stroke = contains(f.optional, "stroke");
    // Required fields have no default to show and can take a range picked on the sheet.
    for (const auto& [name_a, value] : layer_field_rows(layer, f.required, true)) {
        const std::string key = "aes." + name_a;
        body.child(render_param_field(app, i, key, std::string(plotdsl::aes_label(mark, name_a)), value, "", true,
                                      picking(key), window, cx));
    }
    // These rows are stored as parameters. A colour among them takes no range, and none of them is
    // ever shown as waiting for a pick.
    for (const auto& [name_c, value] : layer_field_rows(layer, f.extra, false))
        body.child(render_param_field(app, i, "params." + name_c, name_c, value, "", !plotdsl::is_color_param(name_c),
                                      false, window, cx));
    for (const auto& [name_b, value] : layer_field_rows(layer, f.optional, true)) {
        const std::string key = "aes." + name_b;
        // For these marks the field does not offer a range, although the same aesthetic does on
        // other marks: fill on a boxplot has none, fill on bars has one.
        const bool no_range = (name_b == "fill" && (mark == "boxplot" || mark == "density" || mark == "histogram")) ||
                              (name_b == "stroke" && mark == "density");
        body.child(render_param_field(app, i, key, std::string(plotdsl::aes_label(mark, name_b)), value,
                                      std::string(plotdsl::param_default(mark, name_b)), !no_range, picking(key), window,
                                      cx));
        if (name_b == "stroke" && stroke) {
            // One name in gives one row out, even when no width is set, so front() has an element
            // to return.
            const std::string width = layer_field_rows(layer, std::array{sv("stroke_width")}, false).front().second;
            body.child(render_param_field(app, i, "params.stroke_width", std::string(plotdsl::param_label("stroke_width")),
                                          width, std::string(plotdsl::param_default(mark, "stroke_width")), false, false,
                                          window, cx));
        }
    }
    for (const auto& [name_d, value] : extra_param_names(layer)) {
        // The bump palette holds two columns in one value. It is split into two rows with keys of
        // their own, "params.palette.cat" and "params.palette.color", and the plain palette row is
        // skipped.
        if (name_d == "palette" && mark == "bump") {
            const auto [category, colour] = plotdsl::split_palette(value);
            body.child(render_param_field(app, i, "params.palette.cat", "Category column", category, "", true, false,
                                          window, cx));
            body.child(render_param_field(app, i, "params.palette.color", "Color column", colour, "", true, false,
                                          window, cx));
            continue;
        }
        // Colours and parameters with a numeric range are typed or chosen as values; only the
        // remaining ones may name a range of cells.
        const bool no_range = plotdsl::is_color_param(name_d) || plotdsl::param_range(name_d).has_value();
        body.child(render_param_field(app, i, "params." + name_d, std::string(plotdsl::param_label_for_mark(mark, name_d)),
                                      value, std::string(plotdsl::param_default(mark, name_d)), !no_range, false, window,
                                      cx));
    }
    if (axis) {
        const std::string current = layer_field_rows(layer, std::array{sv("labels_format")}, false).front().second;
        ui::Div chips = ui::div();
        chips.flex_row().gap(px(2));
        for (const auto& [value, text] : kLabelFormats) {
            // The handler keeps its own copy of the value, as it runs after the loop has ended.
            const std::string v(value);
            ui::Div chip = ui::div();
            chip.id("scale-fmt-" + n + "-" + v)
                .padding_x(px(5))
                .padding_y(px(1))
                .rounded(3)
                .border(1)
                .border_color(p.border_subtle)
                .text_size(px(10))
                .cursor_pointer()
                .child(std::string(text))
                .on_mouse_down(ui::MouseButton::Left, [self, i, v](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                    self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { set_scale_label_format(s, i, v, acx); });
                });
            // The chip whose value equals the stored format is filled with the accent; a stored
            // format that is not in the table leaves all chips plain.
            if (v == current) chip.bg(p.accent).text_color(ui::white()).border_color(p.accent);
            chips.child(std::move(chip));
        }
        body.child(field_row("Format", std::move(chips).into_any(), p));
    }
    if (mark_has_header_option(mark)) {
        ui::Div pill = ui::div();
        pill.id("header-pill-" + n)
            .padding_x(px(6))
            .padding_y(px(1))
            .rounded(8)
            .border(1)
            .border_color(p.border_subtle)
            .text_size(px(10))
            .cursor_pointer()
            .text_color(header ? p.accent : p.text_primary)
            .child(header ? "Skip header row" : "No header")
            .on_mouse_down(ui::MouseButton::Left, [self, i](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { toggle_layer_header(s, i, acx); });
            });
        body.child(field_row("Header", ui::div().flex_row().child(std::move(pill)).into_any(), p));
    }
    card.child(std::move(body));
    return std::move(card).into_any();
}

}  // namespace vantorix
