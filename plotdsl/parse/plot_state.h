// PlotState: the plot editor's builder form. A plot text is read into it
// (its layers, the x and y scale settings as axis-scale entries, secondary
// y axes, the panels and layout of a figure), the form edits it field by
// field, and plot_to_toml writes it back as plot text that the reader takes
// again. Every value is held as text; the reader parses it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plotdsl/model/layer_spec.h"
#include "plotdsl/model/scale_spec.h"

namespace plotdsl {

// One (key, value) text pair of a layer: an aesthetic mapping, a parameter,
// a further layer key or a verbatim TOML pair.
struct PlotMapping {
    std::string key;
    std::string value;
    // The value was read from a TOML text that, written as a form value,
    // would read back as another kind (label = "007" as the number 7): it
    // is written quoted until the form sets it. A text parameter (a label)
    // the form sets stays quoted.
    bool quoted = false;
    friend bool operator==(const PlotMapping&, const PlotMapping&) = default;
};

// One layer table, or one axis-scale entry ("scale_x" / "scale_y", whose
// params hold the scale settings and whose visible flag is false when the
// axis is hidden).
struct LayerState {
    // The mark's written name ("points" for "point").
    std::string mark;
    std::vector<PlotMapping> aes;
    // Numbers in decimal, "true"/"false", lists in brackets, texts unquoted.
    std::vector<PlotMapping> params;
    // Further layer keys written like parameters (the hover settings).
    std::vector<PlotMapping> extras;
    // Written verbatim (the value is TOML text); keys starting with "_" are
    // kept but never written.
    std::vector<PlotMapping> raw;
    std::optional<std::string> tooltip;
    // 1 the primary y axis, 2 and up the secondary ones.
    std::uint32_t y_axis = 1;
    bool expanded = true;
    bool visible = true;
    // The first row of the layer's ranges is a header row.
    bool header = false;

    bool is_axis_scale() const { return mark == "scale_x" || mark == "scale_y"; }
    friend bool operator==(const LayerState&, const LayerState&) = default;
};

// One secondary y axis, written as the table [scale.yN].
struct AxisState {
    std::string position = "right";
    std::optional<std::string> label;
    std::optional<std::string> color;
    std::optional<std::string> min;
    std::optional<std::string> max;
    std::optional<std::string> labels_format;
    std::optional<std::uint32_t> n_breaks;
    // The step between ticks and the labels' rotation in degrees, as
    // decimal text; the form has no fields for them, they are carried.
    std::optional<std::string> breaks_by;
    std::optional<std::string> labels_rotation;
    // N of the table name, 2 for the first secondary axis.
    std::uint32_t axis = 2;
    bool hidden = false;
    bool expanded = true;
    friend bool operator==(const AxisState&, const AxisState&) = default;
};

struct GeoState {
    std::string region;
    std::string projection;
    friend bool operator==(const GeoState&, const GeoState&) = default;
};

// One panel of a figure.
struct SubplotState {
    // The panel's axis-scale entries first, then its layers.
    std::vector<LayerState> layers;
    // Written after the panel's layers, verbatim: the panel's tables the
    // form has no fields for, as "[subplot.…]" tables.
    std::string extra_toml;
    // Written verbatim after the panel's titles: its other keys.
    std::string head_toml;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> x_label;
    std::optional<std::string> y_label;
    // The other keys of a rich axis title, as for the plot's own.
    std::string x_label_style;
    std::string y_label_style;
    std::optional<std::string> theme;
    // Kept for the form, not written.
    std::optional<GeoState> coord_geo;
    bool expanded = true;
    friend bool operator==(const SubplotState&, const SubplotState&) = default;
};

struct PlotLayout {
    std::optional<std::uint32_t> ncol;
    std::optional<std::uint32_t> nrow;
    // Pixels between panels.
    std::optional<float> gap_x;
    std::optional<float> gap_y;
    bool shared_x = false;
    bool shared_y = false;
    friend bool operator==(const PlotLayout&, const PlotLayout&) = default;
};

struct PlotState {
    std::vector<LayerState> layers;
    // Appended verbatim at the end of the written plot: the tables of the
    // text that the form has no fields for (facets, colour scales, ...).
    std::string extra_toml;
    // Written verbatim before the first table: the text's top-level keys
    // that the form has no fields for.
    std::string head_toml;
    // Written verbatim at the end of the plot table: its keys that the form
    // has no fields for (background, fonts, margins, ...).
    std::string plot_extra_toml;
    // The other keys of a rich axis title (font size, rotation, opacity) as
    // an inline TOML table, "{ font_size = 14 }"; empty for a plain one.
    std::string x_label_style;
    std::string y_label_style;
    // The theme table's settings besides its base theme, verbatim; the
    // theme is then written as that table with `theme` as its base.
    std::string theme_extra_toml;
    std::vector<AxisState> y_axes;
    // Empty for a single plot.
    std::vector<SubplotState> subplots;
    std::optional<std::string> theme;
    // Whether the text names its theme. A plot that names none is drawn in
    // the theme the settings choose, and reads as "vantor_light" here; one
    // that names "vantor_light" must keep the name, or it would be drawn in
    // the settings' theme (a dark one, say) after the next form edit.
    bool theme_in_text = false;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> x_label;
    std::optional<std::string> y_label;
    // Range texts of the plot-wide x and y mappings ("X data", "Y data").
    std::optional<std::string> global_x;
    std::optional<std::string> global_y;
    // "right", "left", "top", "bottom", "none"; the form also offers "auto".
    std::optional<std::string> legend;
    std::optional<GeoState> coord_geo;
    // Present when not the default 600 × 400.
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<PlotLayout> layout;
    // Empty unless the text failed to parse: then the one message
    // "parse error: " and the reader's message.
    std::vector<std::string> errors;

    // Never fails: a text that does not parse gives an empty state with
    // its message in `errors`.
    static PlotState from_toml(std::string_view text);

    friend bool operator==(const PlotState&, const PlotState&) = default;
};

// A parsed layer as a form layer; the plot-wide mappings the layer does not
// map itself come first in its aes.
LayerState layer_state_from_spec(const LayerSpec& layer, const AesMap& plot_aes);
// An x or y scale as an axis-scale entry (none for other scales); with
// `with_type` a continuous scale carries ("type", "continuous") first.
std::optional<LayerState> scale_layer_from_spec(const ScaleSpec& scale, bool x_hidden, bool y_hidden,
                                                bool with_type);

// A figure with exactly one panel becomes a single plot of that panel's
// layers, set texts and carried keys and tables (background, legend,
// coordinates, colour scales); otherwise nothing changes.
void collapse_single_subplot(PlotState& state);

// The plot's coordinate settings and its scales the form keeps verbatim
// (colour, fill, size, ...), moved into `panel`, the panel the plot is
// becoming when it is made into a figure, where a panel reads them.
void carry_plot_settings_into_panel(PlotState& state, SubplotState& panel);

// The state as plot text.
std::string plot_to_toml(const PlotState& state);

// A TOML basic string: backslash and double quote escaped, control
// characters as \b \t \n \f \r or \uXXXX.
std::string toml_quote(std::string_view text);
// The TOML text for a form value: numbers, true/false and bracketed lists
// as they are, everything else quoted.
std::string toml_value(std::string_view text);

}  // namespace plotdsl
