/*
 * Builds a plot's style by laying theme parameters over a default set. resolve_style picks the
 * set, sorts the parameters by key and hands them one at a time to apply, which finds the field
 * for the key and calls the setter for that field's type. A setter that gets no usable value
 * leaves the field alone, so the default, or what an earlier key wrote, stays in force.
 */
#include "plotdsl/style/plot_style.h"

#include <algorithm>
#include <string_view>

namespace plotdsl {

PlotStyle PlotStyle::dark() {
    // Starts from the member defaults, so widths, sizes, fonts, flags and tick direction are the
    // same as in the light set.
    PlotStyle s;
    s.background = "#0e0e0e";
    s.panel_background = "#0e0e0e";
    s.palette = {"#56b4e9", "#e69f00", "#009e73", "#cc79a7",
                 "#f0e442", "#d55e00", "#0072b2", "#ffffff"};
    s.text_color = "#e8e8e8";
    s.axis_title_color = "#e8e8e8";
    s.axis_color = "#d8d8d8";
    s.grid_major_color = "#262626";
    s.grid_minor_color = "#1a1a1a";
    return s;
}

namespace {

void set_text(const PlotValue& v, std::string& field) {
    // The text is stored as it stands, without a check that it names a colour or a weight.
    if (const std::string* t = v.any_text()) field = *t;
}

void set_number(const PlotValue& v, float& field) {
    if (const double* n = v.number()) field = static_cast<float>(*n);
}

// A Bool, or the exact text "true" or "false".
void set_flag(const PlotValue& v, bool& field) {
    if (const bool* b = v.boolean()) {
        field = *b;
    } else if (const std::string* t = v.any_text()) {
        // The match is exact, so "True" or "1" changes nothing.
        if (*t == "true") field = true;
        if (*t == "false") field = false;
    }
}

// Returns at the first matching key; a key that matches none falls through to the end without
// effect.
void apply(std::string_view key, const PlotValue& v, PlotStyle& s) {
    // When both names are given, "plot_background" sorts after "background" and decides.
    if (key == "background" || key == "plot_background") return set_text(v, s.background);
    if (key == "panel_background") return set_text(v, s.panel_background);
    if (key == "palette") {
        const PlotValue::List* list = v.list();
        if (!list) return;
        std::vector<std::string> colours;
        for (const PlotValue& item : *list) {
            // Items without a text are skipped and the rest close up, so the palette can end up
            // shorter than the list.
            if (const std::string* t = item.any_text()) colours.push_back(*t);
        }
        // A list that yields no colour keeps the earlier palette, so a parameter can never leave
        // it empty.
        if (!colours.empty()) s.palette = std::move(colours);
        return;
    }
    // Writes two fields. This key sorts after "axis_text_color" and "axis_title_color", so when
    // present with a text it overrides both of them.
    if (key == "text_color") {
        set_text(v, s.text_color);
        return set_text(v, s.axis_title_color);
    }
    if (key == "axis_text_color") return set_text(v, s.text_color);
    if (key == "axis_title_color") return set_text(v, s.axis_title_color);
    if (key == "axis_color") return set_text(v, s.axis_color);
    // "grid_color" sorts before "grid_major_color", so the more specific name wins when both are
    // given.
    if (key == "grid_color" || key == "grid_major_color") return set_text(v, s.grid_major_color);
    if (key == "grid_minor_color") return set_text(v, s.grid_minor_color);
    if (key == "font_family") return set_text(v, s.font_family);
    // The field is optional, so set_text cannot take it. Any text, even an empty one, makes the
    // border colour present, and no parameter makes it absent again.
    if (key == "panel_border_color") {
        if (const std::string* t = v.any_text()) s.panel_border_color = *t;
        return;
    }
    if (key == "weight_axis") return set_text(v, s.weight_axis);
    if (key == "weight_title") return set_text(v, s.weight_title);
    if (key == "panel_border_width") return set_number(v, s.panel_border_width);
    if (key == "axis_line_width") return set_number(v, s.axis_line_width);
    if (key == "tick_length") return set_number(v, s.tick_length);
    if (key == "tick_width") return set_number(v, s.tick_width);
    if (key == "grid_major_width") return set_number(v, s.grid_major_width);
    if (key == "grid_minor_width") return set_number(v, s.grid_minor_width);
    if (key == "axis_text_size") return set_number(v, s.axis_text_size);
    if (key == "axis_title_size") return set_number(v, s.axis_title_size);
    if (key == "axis_line_x") return set_flag(v, s.axis_line_x);
    if (key == "axis_line_y") return set_flag(v, s.axis_line_y);
    if (key == "axis_line_x_top") return set_flag(v, s.axis_line_x_top);
    if (key == "axis_line_y_right") return set_flag(v, s.axis_line_y_right);
    if (key == "ticks_x") return set_flag(v, s.ticks_x);
    if (key == "ticks_y") return set_flag(v, s.ticks_y);
    if (key == "ticks_x_top") return set_flag(v, s.ticks_x_top);
    if (key == "ticks_y_right") return set_flag(v, s.ticks_y_right);
    if (key == "grid_x_major") return set_flag(v, s.grid_x_major);
    if (key == "grid_y_major") return set_flag(v, s.grid_y_major);
    if (key == "grid_x_minor") return set_flag(v, s.grid_x_minor);
    if (key == "grid_y_minor") return set_flag(v, s.grid_y_minor);
    if (key == "tick_direction") {
        const std::string* t = v.any_text();
        if (!t) return;
        // Any other text, such as "Out", keeps the direction already set.
        if (*t == "out") s.tick_direction = TickDirection::Out;
        if (*t == "in") s.tick_direction = TickDirection::In;
        if (*t == "cross") s.tick_direction = TickDirection::Cross;
    }
}

}  // namespace

PlotStyle resolve_style(const std::optional<std::string>& theme,
                        const std::unordered_map<std::string, PlotValue>& params) {
    // The null check comes first, so a plot without a theme gets the light set.
    PlotStyle style = theme && *theme == kDarkThemeId ? PlotStyle::dark() : PlotStyle::light();
    // The map has no order of its own; keys that set one field are applied
    // in ascending byte order so that the later name always wins.
    std::vector<const std::pair<const std::string, PlotValue>*> entries;
    entries.reserve(params.size());
    // Stores pointers to the map's own entries, which spares copying the values; they hold because
    // params is not changed during the call.
    for (const auto& entry : params) entries.push_back(&entry);
    // Keys are unique in the map, so there are no ties and the order is the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : entries) apply(entry->first, entry->second, style);
    return style;
}

}  // namespace plotdsl
