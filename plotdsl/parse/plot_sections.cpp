// Top-level sections of a plot document and the checks after reading.
#include "plotdsl/parse/plot_sections.h"

#include <array>
#include <fmt/format.h>

#include "plotdsl/parse/layer_reader.h"
#include "plotdsl/parse/scale_reader.h"
#include "plotdsl/parse/toml_values.h"
#include "plotdsl/model/data_ref.h"

namespace plotdsl {

namespace {

// Serves any coordinate type that has `xlim` and `ylim` members, so the cartesian and flipped
// forms read their limits alike.
template <class Coords>
Coords read_limits(const toml::node& value) {
    Coords coords;
    coords.xlim = read_pair(value, "xlim");
    coords.ylim = read_pair(value, "ylim");
    return coords;
}

// "y" followed by a decimal (optional "+", digits only) below 2^32 that is
// at least 2: the entry of an additional y axis.
std::optional<std::uint32_t> extra_axis_number(std::string_view name) {
    // The length test guarantees at least one character after the 'y', which `digits.front()`
    // below relies on.
    if (name.size() < 2 || name.front() != 'y') return std::nullopt;
    std::string_view digits = name.substr(1);
    // One sign is dropped: "y+2" reads as 2, while "y++2" fails in the loop at the second sign.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the value is below 2^32 before the next multiplication and
        // cannot overflow 64 bits however long the text is. Leading zeros are harmless: "y02" is
        // axis 2.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // "y0" and "y1" are no extra axes; read_scale_table turns "y1" into the main axis itself.
    if (value < 2) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Keys whose presence alone appends a transform scale, whatever the value.
struct TransformKey {
    std::string_view key;
    ScaleSpec scale;
};

// Built once on first use and shared by apply_top_level_key and is_top_level_key, so a key added
// here is both applied and recognised.
const std::array<TransformKey, 10>& transform_keys() {
    static const std::array<TransformKey, 10> keys{{
        {"scale_x_log10", scale::XLog10{}},
        {"scale_y_log10", scale::YLog10{}},
        {"scale_x_log2", scale::XLog2{}},
        {"scale_y_log2", scale::YLog2{}},
        {"scale_x_ln", scale::XLn{}},
        {"scale_y_ln", scale::YLn{}},
        {"scale_x_reverse", scale::XReverse{}},
        {"scale_y_reverse", scale::YReverse{}},
        {"scale_x_sqrt", scale::XSqrt{}},
        {"scale_y_sqrt", scale::YSqrt{}},
    }};
    return keys;
}

// Likely misspellings of top-level keys and what they should read.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kMisspellings{{
    {"layers", "layer"},
    {"scales", "scale"},
    {"themes", "theme"},
    {"subplots", "subplot"},
}};

// Both spellings count, but only as a custom key; a key with a channel of its own never matches.
bool is_removed_colour(const AesKey& key) {
    return key.channel == AesChannel::Custom && (key.custom == "color" || key.custom == "colour");
}

// What a layer of the kind uses instead of the removed colour.
std::string_view colour_replacement(MarkKind kind) {
    // Kinds not listed get "stroke" through the default, so a new closed shape or text kind must
    // be added here or its diagnostic will suggest the wrong name.
    switch (kind) {
        case MarkKind::Points:
        case MarkKind::Bars:
        case MarkKind::StackedBars:
        case MarkKind::Histogram:
        case MarkKind::Density:
        case MarkKind::Area:
        case MarkKind::Ribbon:
        case MarkKind::Boxplot:
        case MarkKind::Violin:
        case MarkKind::Tile:
        case MarkKind::Raster:
        case MarkKind::Heatmap:
        case MarkKind::Hex:
        case MarkKind::Beeswarm:
        case MarkKind::Stream:
        case MarkKind::Highlight:
        case MarkKind::Sankey: return "fill";
        case MarkKind::Text:
        case MarkKind::Label:
        case MarkKind::Annotate: return "text_color";
        default: return "stroke";
    }
}

// Kinds that draw without x or y data.
bool needs_no_position(MarkKind kind) {
    // The default is false, so a new kind that draws without x and y is reported as empty by
    // check_empty_layers until it is listed.
    switch (kind) {
        case MarkKind::Abline:
        case MarkKind::Hline:
        case MarkKind::Vline:
        case MarkKind::Treemap:
        case MarkKind::Pie:
        case MarkKind::Doughnut:
        case MarkKind::GeoRegion:
        case MarkKind::GeoPoints:
        case MarkKind::GeoChoropleth: return true;
        default: return false;
    }
}

// For these kinds check_empty_layers also accepts "x" and "y" among the parameters, not just in
// the aesthetics.
bool takes_position_params(MarkKind kind) {
    return kind == MarkKind::Text || kind == MarkKind::Label || kind == MarkKind::Annotate;
}

}  // namespace

// A label is either plain text or a table with text and style. Any other type gives a default
// label, not an error.
AxisLabel read_axis_label(const toml::node& value) {
    AxisLabel label;
    if (const std::string* text = toml_text(&value)) {
        label.text = *text;
        return label;
    }
    if (!value.is_table()) return label;
    if (const std::string* text = toml_text(toml_child(&value, "text"))) label.text = *text;
    // The size is written in points and kept in pixels; the conversion comes before the narrowing
    // to 32 bits.
    if (auto points = toml_number(toml_child(&value, "font_size"))) {
        label.font_size = to_float32(points_to_pixels(*points));
    }
    label.rotation = toml_float32(toml_child(&value, "rotation"));
    label.alpha = toml_float32(toml_child(&value, "alpha"));
    return label;
}

// Nothing here fails. A value of the wrong type or an unknown word leaves the field as it was, and
// an unknown key is ignored. The "x" and "y" entries of the same table are left to
// read_canvas_refs.
void apply_canvas_key(PlotSpec& spec, std::string_view key, const toml::node& value) {
    if (key == "width") {
        if (auto n = toml_float32(&value)) spec.width = *n;
    } else if (key == "height") {
        if (auto n = toml_float32(&value)) spec.height = *n;
    } else if (key == "font_size") {
        if (auto points = toml_number(&value)) {
            spec.font_size = to_float32(points_to_pixels(*points));
            // Records that the document named a size, which the number alone cannot tell when it
            // equals the default.
            spec.font_size_given = true;
        }
    } else if (key == "title") {
        if (const std::string* text = toml_text(&value)) spec.title = *text;
    } else if (key == "subtitle") {
        if (const std::string* text = toml_text(&value)) spec.subtitle = *text;
    } else if (key == "background") {
        if (const std::string* text = toml_text(&value)) spec.background = *text;
    } else if (key == "font_family") {
        if (const std::string* text = toml_text(&value)) {
            spec.font_family = *text;
            spec.font_family_given = true;
        }
    } else if (key == "title_align") {
        if (const std::string* text = toml_text(&value)) {
            if (auto align = parse_title_align(*text)) spec.title_align = *align;
        }
    } else if (key == "legend") {
        if (const std::string* text = toml_text(&value)) {
            if (auto legend = parse_legend_position(*text)) spec.legend = *legend;
        }
    } else if (key == "x_label") {
        // Unlike the fields above, the whole label is replaced whatever the value is, so a value
        // that is neither text nor table resets it to the default label.
        spec.x_label = read_axis_label(value);
    } else if (key == "y_label") {
        spec.y_label = read_axis_label(value);
    }
}

void read_canvas(PlotSpec& spec, const toml::node& value) {
    const toml::table* table = value.as_table();
    if (!table) return;
    for (const auto& [key, item] : *table) apply_canvas_key(spec, key.str(), item);
    // The sheet ranges are read in a pass of their own, after the plain settings.
    read_canvas_refs(spec, value);
}

// The "x" and "y" of the canvas become plot-wide mappings in `spec.aes`, so check_empty_layers
// counts them like those of the `aes` table.
void read_canvas_refs(PlotSpec& spec, const toml::node& value) {
    const toml::table* table = value.as_table();
    if (!table) return;
    for (auto [name, channel] : {std::pair{"x", AesChannel::X}, std::pair{"y", AesChannel::Y}}) {
        if (const std::string* text = toml_text(table->get(name))) {
            // Text that is not a sheet range is skipped silently; it does not become a constant
            // here.
            if (auto ref = parse_sheet_range(*text)) spec.aes.insert(AesKey(channel), AesValue(std::move(*ref)));
        }
    }
}

platform::Result<void> read_global_aes(PlotSpec& spec, const toml::node& value) {
    const toml::table* table = value.as_table();
    // An `aes` that is not a table is ignored, whereas an entry in it that cannot be converted
    // ends the read.
    if (!table) return platform::Ok();
    // All entries are converted before the first is inserted, so a failure leaves the spec's
    // mappings untouched.
    auto entries = read_aes_entries(*table);
    if (!entries) return entries.error();
    for (auto& [key, mapped] : *entries) spec.aes.insert(std::move(key), std::move(mapped));
    return platform::Ok();
}

// Unlike most sections, a value of the wrong type is an error here. An empty array is valid and
// gives an empty list.
platform::Result<std::vector<LayerSpec>> read_layers(const toml::node& value) {
    const toml::array* array = value.as_array();
    if (!array) return platform::Err(std::string(kLayerNotArray));
    std::vector<LayerSpec> layers;
    layers.reserve(array->size());
    for (const toml::node& element : *array) {
        auto layer = read_layer(element);
        // The first bad layer ends the read, and the layers read before it are dropped with the
        // local list.
        if (!layer) return layer.error();
        layers.push_back(std::move(*layer));
    }
    return layers;
}

CoordCartesian read_cartesian(const toml::node& value) { return read_limits<CoordCartesian>(value); }

CoordFlip read_flip(const toml::node& value) { return read_limits<CoordFlip>(value); }

// An entry without text leaves its field at the default.
CoordGeo read_geo(const toml::node& value) {
    CoordGeo geo;
    if (const std::string* region = toml_text(toml_child(&value, "region"))) geo.region = *region;
    if (const std::string* projection = toml_text(toml_child(&value, "projection"))) {
        geo.projection = *projection;
    }
    return geo;
}

FacetWrap read_facet_wrap(const toml::node& value) {
    FacetWrap wrap;
    wrap.ncol = toml_count(toml_child(&value, "ncol"));
    wrap.nrow = toml_count(toml_child(&value, "nrow"));
    // The variable: a column of the layer data, named as the editor's
    // documentation writes it ("facets") or as the model holds it ("vars").
    wrap.vars = toml_text_list(toml_child(&value, "facets"));
    // The second name is tried only when the first gave no names; the two lists are never merged.
    if (wrap.vars.empty()) wrap.vars = toml_text_list(toml_child(&value, "vars"));
    return wrap;
}

FacetGrid read_facet_grid(const toml::node& value) {
    FacetGrid grid;
    grid.rows = toml_text_list(toml_child(&value, "rows"));
    // "row" is a fallback for "rows", as "col" is for "cols" below. Each direction falls back on
    // its own, so "rows" can be combined with "col".
    if (grid.rows.empty()) grid.rows = toml_text_list(toml_child(&value, "row"));
    grid.cols = toml_text_list(toml_child(&value, "cols"));
    if (grid.cols.empty()) grid.cols = toml_text_list(toml_child(&value, "col"));
    return grid;
}

// The content decides the form. A table with "facets" becomes a wrap even if it also has "rows";
// one with just "rows" becomes a grid. With no variable at all the wrap is returned, which keeps
// any ncol and nrow. The "facet_grid" key skips this choice.
Facet read_facet(const toml::node& value) {
    FacetWrap wrap = read_facet_wrap(value);
    if (!wrap.vars.empty()) return wrap;
    FacetGrid grid = read_facet_grid(value);
    if (!grid.rows.empty() || !grid.cols.empty()) return grid;
    return wrap;
}

void read_scale_table(PlotSpec& spec, const toml::node& value) {
    const toml::table* table = value.as_table();
    if (!table) return;
    for (const auto& [key, entry] : *table) {
        const std::string_view written = key.str();
        // "y1" is the main y axis.
        const std::string_view name = written == "y1" ? std::string_view("y") : written;
        // The comparison with true covers a missing "hide" as well, since an empty optional is not
        // equal to true. A false value never shows an axis again that another entry has hidden.
        if (toml_bool(toml_child(&entry, "hide")) == true) {
            if (name == "x") spec.hide_x_axis = true;
            if (name == "y") spec.hide_y_axis = true;
        }
        // Uses the name as written. "y2" becomes extra axis 2 and goes no further, while "y1"
        // gives no number here and is read below as the scale "y".
        if (auto axis = extra_axis_number(written)) {
            spec.extra_y_axes.push_back(read_extra_axis(*axis, entry));
            continue;
        }
        // A hidden axis still gets its scale. An entry that read_scale gives nothing for adds
        // nothing.
        if (auto scale = read_scale(name, entry)) spec.scales.push_back(std::move(*scale));
    }
}

platform::Result<void> read_theme(PlotSpec& spec, const toml::node& value) {
    // Cleared first so that a theme read into the same spec again replaces the earlier one and
    // does not mix with it.
    spec.theme.reset();
    spec.theme_overrides.clear();
    if (const std::string* name = toml_text(&value)) {
        spec.theme = *name;
        return platform::Ok();
    }
    const toml::table* table = value.as_table();
    if (!table) return platform::Ok();
    // The base name comes from "base", or from "composition" when "base" is
    // missing; a base key that holds no text means no base name.
    const toml::node* base = table->get("base");
    if (!base) base = table->get("composition");
    if (const std::string* name = toml_text(base)) spec.theme = *name;
    for (const auto& [key, item] : *table) {
        // Both names are skipped even when just one supplied the base, so a "composition" next to
        // a "base" does not end up as an override.
        if (key.str() == "base" || key.str() == "composition") continue;
        auto converted = to_plot_value(item);
        // Overrides converted before the failing one remain in `spec`; read_plot_tree then
        // discards the whole spec.
        if (!converted) return converted.error();
        spec.theme_overrides.insert_or_assign(std::string(key.str()), std::move(*converted));
    }
    return platform::Ok();
}

// Only "aes", "layer" and "theme" can fail. Coordinates and facets replace what an earlier key
// set, while scales are appended, so "x_axis" together with "scale_x_continuous" leaves two
// entries. Any key handled here must also be known to is_top_level_key.
platform::Result<void> apply_top_level_key(PlotSpec& spec, std::string_view key, const toml::node& value) {
    if (key == "aes") return read_global_aes(spec, value);
    if (key == "canvas" || key == "plot") {
        read_canvas(spec, value);
        return platform::Ok();
    }
    if (key == "layer") {
        auto layers = read_layers(value);
        if (!layers) return layers.error();
        // Assigned only after every layer has been read, so a failure leaves the earlier layers in
        // place.
        spec.layers = std::move(*layers);
        return platform::Ok();
    }
    if (key == "scale") {
        read_scale_table(spec, value);
        return platform::Ok();
    }
    if (key == "theme") return read_theme(spec, value);

    // All the coordinate keys write the same field, so of several in one document the one applied
    // last holds.
    if (key == "coord" || key == "cartesian" || key == "coord_cartesian") {
        spec.coord = read_cartesian(value);
    } else if (key == "flip" || key == "coord_flip") {
        spec.coord = read_flip(value);
    } else if (key == "geo" || key == "coord_geo") {
        spec.coord = read_geo(value);
    } else if (key == "facet" || key == "facet_wrap") {
        spec.facet = read_facet(value);
    } else if (key == "facet_grid") {
        spec.facet = read_facet_grid(value);
    } else if (key == "x_axis" || key == "scale_x_continuous") {
        spec.scales.push_back(scale::XContinuous{read_axis_options(value)});
    } else if (key == "y_axis" || key == "scale_y_continuous") {
        spec.scales.push_back(scale::YContinuous{read_axis_options(value)});
    } else if (key == "scale_x_discrete") {
        spec.scales.push_back(scale::XDiscrete{read_discrete_axis(value)});
    } else if (key == "scale_y_discrete") {
        spec.scales.push_back(scale::YDiscrete{read_discrete_axis(value)});
    } else if (key == "scale_stroke_manual") {
        spec.scales.push_back(scale::StrokeManual{read_text_list(value, "values")});
    } else if (key == "scale_stroke_brewer") {
        spec.scales.push_back(scale::StrokeBrewer{read_brewer(value)});
    } else if (key == "fill_scale" || key == "scale_fill_manual") {
        spec.scales.push_back(scale::FillManual{read_text_list(value, "values")});
    } else if (key == "scale_fill_brewer") {
        spec.scales.push_back(scale::FillBrewer{read_brewer(value)});
    } else if (key == "size_scale" || key == "scale_size") {
        spec.scales.push_back(scale::SizeRange{read_pair(value, "range")});
    } else if (key == "alpha_scale" || key == "scale_alpha") {
        spec.scales.push_back(scale::AlphaRange{read_pair(value, "range")});
    } else if (key == "scale_stroke_steps") {
        spec.scales.push_back(scale::StrokeSteps{read_colour_steps(value)});
    } else if (key == "scale_fill_steps") {
        spec.scales.push_back(scale::FillSteps{read_colour_steps(value)});
    } else {
        // A match returns at once, so the misspelling list is searched only for keys that nothing
        // else claimed.
        for (const TransformKey& transform : transform_keys()) {
            if (transform.key == key) {
                spec.scales.push_back(transform.scale);
                return platform::Ok();
            }
        }
        for (const auto& [misspelt, meant] : kMisspellings) {
            if (misspelt != key) continue;
            // A misspelt key is a diagnostic, not an error: its content is not read and the
            // document goes on. Other unknown keys pass without any message.
            spec.diagnostics.push_back(Diagnostic{
                std::nullopt, std::string(misspelt), std::string(meant),
                fmt::format("unknown top-level key `{}` \u2014 did you mean `{}`?", misspelt, meant),
                std::nullopt});
        }
    }
    return platform::Ok();
}

// Tells whether apply_top_level_key acts on a key. The names repeat that function's conditions and
// must be kept in step with them. Misspelt keys such as "layers" give false. The array size must
// equal the number of names, since a larger one would leave empty entries that match an empty key.
bool is_top_level_key(std::string_view key) {
    static constexpr std::array<std::string_view, 33> kKeys{
        "aes", "canvas", "plot", "layer", "scale", "theme", "coord", "cartesian", "coord_cartesian", "flip",
        "coord_flip", "geo", "coord_geo", "facet", "facet_wrap", "facet_grid", "x_axis", "scale_x_continuous",
        "y_axis", "scale_y_continuous", "scale_x_discrete", "scale_y_discrete", "scale_stroke_manual",
        "scale_stroke_brewer", "fill_scale", "scale_fill_manual", "scale_fill_brewer", "size_scale", "scale_size",
        "alpha_scale", "scale_alpha", "scale_stroke_steps", "scale_fill_steps"};
    for (std::string_view k : kKeys) {
        if (k == key) return true;
    }
    for (const TransformKey& transform : transform_keys()) {
        if (transform.key == key) return true;
    }
    return false;
}

// Applies the keys in the table's sorted order, so "canvas" comes before "plot" and a width in
// both ends up as the one from "plot". The first failure drops the partly filled spec. The two
// checks below are not run here; they work on a finished spec.
PlotParseResult read_plot_tree(const toml::node& root) {
    const toml::table* table = root.as_table();
    if (!table) return platform::Err("document must be a TOML table");
    PlotSpec spec;
    for (const auto& [key, value] : *table) {
        auto applied = apply_top_level_key(spec, key.str(), value);
        if (!applied) return applied.error();
    }
    return spec;
}

// Only adds diagnostics; the old mappings and parameters stay in the spec. A second run would
// report everything again.
void check_removed_colour(PlotSpec& spec) {
    for (const auto& [key, value] : spec.aes) {
        if (!is_removed_colour(key)) continue;
        // A plot-wide mapping belongs to no layer, so there is no index or mark, the suggestion is
        // always "fill" and the message lists all three choices.
        spec.diagnostics.push_back(Diagnostic{
            std::nullopt, key.custom, "fill",
            fmt::format("the `{}` aesthetic was removed; use `fill` (closed shapes), `stroke` "
                        "(lines), or `text_color` (text/label/annotate).",
                        key.custom),
            std::nullopt});
    }
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        const LayerSpec& layer = spec.layers[i];
        const std::string mark(mark_name(layer.mark));
        const std::string replacement(colour_replacement(layer.mark));
        for (const auto& [key, value] : layer.aes) {
            if (!is_removed_colour(key)) continue;
            // The index counts from zero. A Points layer at the front of the list that maps
            // "color" is reported as layer 0 with key "aes.color" and the suggestion "fill".
            spec.diagnostics.push_back(Diagnostic{
                i, "aes." + key.custom, replacement,
                fmt::format("layer {} ({}): `aes.{}` was removed; use `aes.{}`.", i, mark, key.custom,
                            replacement),
                mark});
        }
        for (const auto& [name, value] : layer.params) {
            // A parameter is reported under its bare name, without the "aes." prefix. A layer that
            // has the colour in both places gets two diagnostics.
            if (name != "color" && name != "colour") continue;
            spec.diagnostics.push_back(Diagnostic{
                i, name, replacement,
                fmt::format("layer {} ({}): the `{}` param was removed; use `{}`.", i, mark, name,
                            replacement),
                mark});
        }
    }
}

// Must run after all keys are applied, because the plot-wide mappings are looked up once, before
// the loop.
void check_empty_layers(PlotSpec& spec) {
    const bool global_x = spec.aes.contains(AesKey(AesChannel::X));
    const bool global_y = spec.aes.contains(AesKey(AesChannel::Y));
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        const LayerSpec& layer = spec.layers[i];
        if (needs_no_position(layer.mark)) continue;
        bool has_x = layer.aes.contains(AesKey(AesChannel::X));
        bool has_y = layer.aes.contains(AesKey(AesChannel::Y));
        // The parameters only add to what the aesthetics gave, so a Text layer with just an "x"
        // parameter counts as placed.
        if (takes_position_params(layer.mark)) {
            has_x = has_x || layer.params.contains(std::string_view("x"));
            has_y = has_y || layer.params.contains(std::string_view("y"));
        }
        // One direction is enough, and a single plot-wide x or y clears every layer. A layer with
        // only y is therefore not reported.
        if (global_x || global_y || has_x || has_y) continue;
        const std::string mark(mark_name(layer.mark));
        // The hint names "aes.x" even though a y mapping would also satisfy the check.
        spec.diagnostics.push_back(Diagnostic{
            i, "aes.x", "x = \"A1:A100\"",
            fmt::format("layer {} ({}): no `x` or `y` mapping \u2014 the layer will render empty.", i, mark),
            mark});
    }
}

}  // namespace plotdsl
