#include "plotdsl/builder/plot_build.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/panel.h"
#include "plotdsl/builder/range_column.h"
#include "plotdsl/builder/text_templates.h"
#include "plotdsl/draw/hit_regions.h"
#include "plotdsl/facet/facet_panels.h"
#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/mark_table.h"
#include "plotdsl/scale/category_positions.h"
#include "plotdsl/stats/stat_apply.h"
#include "plotdsl/stats/stream_stack.h"
#include "sheetcore/text_space.h"

namespace plotdsl {
namespace {

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}


bool single_cell(const DataRef& ref) {
    return ref.start_col == ref.end_col && ref.start_row && ref.end_row && *ref.start_row == *ref.end_row;
}

std::optional<double> read_cell_number(const DataRef& ref, const DataSource& source) {
    const PlotCell cell = source.cell_value(ref.sheet, *ref.start_row, ref.start_col);
    if (const double* n = cell.number()) return *n;
    if (const std::string* t = cell.text()) return cell_text_number(*t);
    return std::nullopt;
}

// The number in the cell a reference names: its value when it holds a
// number (not the rounded text it shows), else what its text reads as.
std::optional<double> referenced_cell_number(std::string_view reference, const DataSource& source) {
    const std::optional<PlotCell> cell = resolve_cell_value(reference, source);
    if (!cell) return std::nullopt;
    if (const double* n = cell->number()) return *n;
    if (const std::string* t = cell->text()) return cell_text_number(*t);
    if (auto shown = resolve_cell_ref(reference, source)) return cell_text_number(*shown);
    return std::nullopt;
}

// A text parameter naming one cell (a range of one cell or a cell
// reference) whose content is a number becomes that number.
void resolve_cell_parameters(LayerSpec& layer, const DataSource& source) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : layer.params) {
        if (value.text() && !sheetcore::trim(*value.text()).empty()) keys.push_back(key);
    }
    for (const std::string& key : keys) {
        PlotValue* value = layer.params.find(key);
        const std::string_view text = sheetcore::trim(*value->text());
        std::optional<double> found;
        const std::optional<DataRef> range = parse_sheet_range(text);
        if (range && single_cell(*range)) {
            found = read_cell_number(*range, source);
        } else {
            found = referenced_cell_number(text, source);
        }
        if (found) *value = PlotValue(*found);
    }
    for (const auto& [key, value] : layer.aes) {
        if (key.channel != AesChannel::Custom) continue;
        const DataRef* ref = std::get_if<DataRef>(&value);
        if (!ref || !single_cell(*ref) || layer.params.contains(key.custom)) continue;
        if (auto found = read_cell_number(*ref, source)) layer.params.insert(key.custom, PlotValue(*found));
    }
}

bool counts_for_smoothing(const LayerSpec& layer) {
    const PlotValue* smooth = layer.param("smooth");
    if (layer.mark == MarkKind::Line) {
        return smooth && smooth->as_flag() == std::optional<bool>(true);
    }
    if (layer.mark == MarkKind::Spline) {
        return !(smooth && smooth->as_flag() == std::optional<bool>(false));
    }
    return false;
}

void smooth_areas(PlotSpec& spec) {
    if (std::none_of(spec.layers.begin(), spec.layers.end(), counts_for_smoothing)) return;
    for (LayerSpec& layer : spec.layers) {
        if (layer.mark == MarkKind::Area && !layer.param("smooth")) layer.params.insert("smooth", PlotValue(true));
    }
}

// A facet variable written as a sheet range (region = "C2:C40" is what
// every other column of a plot is) names no column of the layer data: it is
// mapped for every layer under its own text, so that the panels find it.
// A variable that some mapping already names is left to that mapping.
void map_facet_ranges(PlotSpec& spec) {
    if (!spec.facet) return;
    std::vector<std::string> variables;
    if (const auto* wrap = std::get_if<FacetWrap>(&*spec.facet)) {
        variables = wrap->vars;
    } else {
        const auto& grid = std::get<FacetGrid>(*spec.facet);
        variables = grid.rows;
        variables.insert(variables.end(), grid.cols.begin(), grid.cols.end());
    }
    for (const std::string& variable : variables) {
        const AesKey key = aes_key_from_name(variable);
        if (key.channel != AesChannel::Custom || spec.aes.contains(key)) continue;
        if (std::any_of(spec.layers.begin(), spec.layers.end(),
                        [&](const LayerSpec& layer) { return layer.aes.contains(key); })) {
            continue;
        }
        if (std::optional<DataRef> range = parse_sheet_range(variable)) spec.aes.insert(key, std::move(*range));
    }
}

void expand_texts(PlotSpec& spec, const DataSource& source) {
    auto expand = [&](std::optional<std::string>& text) {
        if (text) text = resolver::expand_template(*text, source);
    };
    expand(spec.title);
    expand(spec.subtitle);
    if (spec.x_label) spec.x_label->text = resolver::expand_template(spec.x_label->text, source);
    if (spec.y_label) spec.y_label->text = resolver::expand_template(spec.y_label->text, source);
    for (ExtraAxisSpec& axis : spec.extra_y_axes) expand(axis.label);
}

LegendPosition legend_position(const PlotSpec& spec) {
    if (spec.legend != LegendPosition::Auto) return spec.legend;
    for (const LayerSpec& layer : spec.layers) {
        if (layer.hidden) continue;
        const PlotValue* v = layer.param("legend");
        const std::string* text = v ? v->any_text() : nullptr;
        if (!text) continue;
        if (auto p = parse_legend_position(*text); p && *p != LegendPosition::Auto) return *p;
    }
    return LegendPosition::Auto;
}

bool bump_shows_labels(const LayerSpec& layer) {
    const PlotValue* v = layer.param("show_labels");
    if (!v) return false;
    if (const bool* b = v->boolean()) return *b;
    if (const std::string* t = v->any_text()) return *t != "false" && *t != "none";
    return false;
}

void widen(float& margin, float width) {
    if (std::isnan(margin) || margin < width) margin = width;
}

prim::Text header_line(const std::string& text, float x, float y, float size, TextAnchor anchor,
                       bool bold, float opacity, const PlotSpec& spec, const PlotStyle& style) {
    prim::Text t;
    t.text = text;
    t.x = x;
    t.y = y;
    t.font_size = size;
    t.font_family = spec.font_family;
    t.fill = style.text_color;
    t.anchor = anchor;
    t.bold = bold;
    t.opacity = opacity;
    return t;
}

// Background, title and subtitle; returns header_extra.
float draw_header(const PlotSpec& spec, const PlotStyle& style, std::vector<Primitive>& out) {
    const float F = spec.font_size;
    const float W = spec.width;
    const auto [T, R, B, L] = spec.frame_insets;
    const float title_left = spec.y_label ? L + 1.8f * F : L;
    const float wrap_left = spec.title_align == TitleAlign::Left ? title_left : L;
    const float wrap_width = std::max(W - wrap_left - R, 40.0f);
    float x = title_left;
    TextAnchor anchor = TextAnchor::Start;
    if (spec.title_align == TitleAlign::Center) {
        x = W * 0.5f;
        anchor = TextAnchor::Middle;
    } else if (spec.title_align == TitleAlign::Right) {
        x = W - R;
        anchor = TextAnchor::End;
    }
    float last = 0.0f;
    bool any_title = false;
    if (spec.title) {
        const float size = 2.0f * F;
        const auto lines = wrap_words(*spec.title, size, wrap_width);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            last = 16.0f + 0.75f * size + 0.25f * size + static_cast<float>(i) * 1.2f * size;
            out.emplace_back(header_line(lines[i], x, last, size, anchor, true, 1.0f, spec, style));
            any_title = true;
        }
    }
    if (spec.subtitle) {
        const float size = 1.4f * F;
        const auto lines = wrap_words(*spec.subtitle, size, wrap_width);
        const float first = any_title ? last + size + 4.0f : 16.0f + size;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            last = first + static_cast<float>(i) * 1.25f * size;
            out.emplace_back(header_line(lines[i], x, last, size, anchor, false, 0.7f, spec, style));
        }
    }
    return std::max(0.0f, last + 10.0f - T);
}

void draw_legend(const PlotSpec& spec, const PlotStyle& style, float header_extra,
                 const std::vector<CategoryColor>& legend, std::vector<Primitive>& out) {
    const float x0 = spec.width - spec.frame_insets[1] + 8.0f;
    const float y0 = spec.frame_insets[0] + header_extra;
    for (std::size_t k = 0; k < legend.size(); ++k) {
        const float y = y0 + 18.0f * static_cast<float>(k);
        prim::Rect swatch;
        swatch.x = x0;
        swatch.y = y;
        swatch.width = 10.0f;
        swatch.height = 10.0f;
        swatch.radius = 2.0f;
        swatch.fill = legend[k].color;
        out.emplace_back(std::move(swatch));
        prim::Text label = header_line(legend[k].category, x0 + 14.0f, y + 5.0f, 0.85f * spec.font_size,
                                       TextAnchor::Start, false, 1.0f, spec, style);
        label.baseline = TextBaseline::Middle;
        out.emplace_back(std::move(label));
    }
}

std::vector<std::string> split_items(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        const std::string_view item = sheetcore::trim(text.substr(start, end - start));
        if (!item.empty()) items.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string style_colour(const PlotStyle& style, std::size_t k) {
    return style.palette.empty() ? std::string("#888888") : style.palette[k % style.palette.size()];
}

}  // namespace

DataFrame layer_frame(const PlotSpec& spec, const LayerSpec& layer, const DataSource& source) {
    const AesMap merged = merge_layer_aes(spec.aes, layer.aes);
    // The only displayed texts a mark draws are a waterfall's value labels.
    const FrameDisplays displays = layer.mark == MarkKind::Waterfall ? FrameDisplays::YOnly : FrameDisplays::None;
    DataFrame frame = build_layer_frame(merged, source, layer.header, displays);
    order_discrete_categories(spec, frame);
    return frame;
}

DataFrame layer_stat(const LayerSpec& layer, DataFrame frame) {
    // An interval mapped to its own "ymin" and "ymax" columns (bounds typed
    // in the sheet) is drawn as given: the summary, which would put the
    // mean and spread of y per x in their place, is for intervals the data
    // does not hold.
    const bool own_interval =
        std::holds_alternative<stat::Summary>(layer.stat) && frame.find("ymin") && frame.find("ymax");
    // A histogram bins its rows itself: the bin stat named on one is the
    // mark's own, and run before it the mark would bin the bin centres
    // (every bar one high).
    const bool marks_own_stat = layer.mark == MarkKind::Histogram && std::holds_alternative<stat::Bin>(layer.stat);
    DataFrame data =
        own_interval || marks_own_stat ? std::move(frame) : stat::apply(layer.stat, std::move(frame));
    if (own_interval) {
        // Text categories stand at 0, 1, 2 ... by first appearance, named
        // on the axis, as the summary places them.
        if (const DataColumn* x = data.find("x"); x && x->texts()) {
            DataColumn::Texts names = *x->texts();
            if (std::optional<DataFrame> placed = encode_text_column(data, "x", false)) data = std::move(*placed);
            data.insert(std::string(kXCategoryColumn), text_column(std::move(names)));
        }
    }
    prepare_layer_data(layer, data);
    return data;
}

DataFrame layer_data(const PlotSpec& spec, const LayerSpec& layer, const DataSource& source) {
    return layer_stat(layer, layer_frame(spec, layer, source));
}

LayerCategories layer_categories(const DataFrame& coloured) {
    const auto distinct = [&](std::string_view companion) {
        std::vector<std::string> order;
        const DataColumn* column = coloured.find(companion);
        if (!column) return order;
        std::unordered_set<std::string> seen;
        for (auto& text : column->to_strings()) {
            if (text && seen.insert(*text).second) order.push_back(std::move(*text));
        }
        return order;
    };
    return {distinct("fill_category"), distinct("stroke_category")};
}

std::vector<std::string> layer_palette(const LayerSpec& layer, const DataFrame& data,
                                       const PlotStyle& style, const DataSource& source) {
    std::vector<std::string> palette;
    const PlotValue* param = layer.param("palette");
    const std::string* text = param ? param->any_text() : nullptr;
    if (text) {
        const std::vector<std::string> items = split_items(*text);
        std::vector<std::optional<DataRef>> ranges;
        for (const auto& item : items) ranges.push_back(parse_sheet_range(item));
        const auto all_ranges = [&] {
            return std::all_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.has_value(); });
        };
        std::vector<std::string> categories;
        std::vector<std::size_t> first_row;
        if (const DataColumn* stroke = data.find("stroke")) {
            const DataColumn::Texts texts = stroke->to_strings();
            std::unordered_set<std::string> seen;
            for (std::size_t r = 0; r < texts.size(); ++r) {
                if (texts[r] && seen.insert(*texts[r]).second) {
                    categories.push_back(*texts[r]);
                    first_row.push_back(r);
                }
            }
        }
        if (items.size() == 2 && all_ranges()) {
            const RangeColumn keys = read_range_column(*ranges[0], source, layer.header);
            const RangeColumn colours = read_range_column(*ranges[1], source, layer.header);
            std::vector<std::pair<std::string, std::string>> pairs;
            std::unordered_set<std::string> seen;
            const std::size_t n = std::min(keys.display.size(), colours.display.size());
            for (std::size_t r = 0; r < n; ++r) {
                const auto& k = keys.display[r];
                const auto& c = colours.display[r];
                if (!k || !c || k->empty() || !is_color_literal(*c)) continue;
                if (seen.insert(*k).second) pairs.emplace_back(*k, *c);
            }
            for (std::size_t k = 0; k < categories.size(); ++k) {
                auto it = std::find_if(pairs.begin(), pairs.end(),
                                       [&](const auto& p) { return p.first == categories[k]; });
                palette.push_back(it != pairs.end() ? it->second : style_colour(style, k));
            }
        } else if (items.size() == 1 && all_ranges()) {
            const RangeColumn colours = read_range_column(*ranges[0], source, layer.header);
            for (std::size_t k = 0; k < categories.size(); ++k) {
                const std::size_t r = first_row[k];
                if (r < colours.display.size() && colours.display[r] && is_color_literal(*colours.display[r])) {
                    palette.push_back(*colours.display[r]);
                } else {
                    palette.push_back(style_colour(style, k));
                }
            }
        } else {
            for (const auto& item : items) {
                if (is_color_literal(item)) palette.push_back(item);
            }
        }
    }
    if (palette.empty()) palette = style.palette;
    return palette;
}

namespace {

// The colour of a row whose category is missing (a blank cell, or an NA
// word or error value among numbers): left without one, the mark would draw it in its own
// default colour, which is the first category's.
constexpr std::string_view kMissingCategoryColour = "#888888";

void colour_missing_categories(DataFrame& data, std::string_view aesthetic) {
    const DataColumn* colours = data.find(aesthetic);
    if (!colours || !colours->texts()) return;
    DataColumn::Texts texts = *colours->texts();
    bool missing = false;
    for (auto& t : texts) {
        if (!t) {
            t.emplace(kMissingCategoryColour);
            missing = true;
        }
    }
    if (missing) data.insert(std::string(aesthetic), text_column(std::move(texts)));
}

}  // namespace

std::vector<CategoryColor> color_layer_categories(const PlotSpec& spec, const LayerSpec& layer,
                                                  const std::vector<std::string>& palette,
                                                  DataFrame& data, const LayerCategories* known) {
    std::vector<CategoryColor> pairs;
    const bool tiles = layer.mark == MarkKind::Tile || layer.mark == MarkKind::Raster ||
                       layer.mark == MarkKind::Rect || layer.mark == MarkKind::Heatmap;
    const std::span<const std::string> fill_known = known ? std::span(known->fill) : std::span<const std::string>();
    const std::span<const std::string> stroke_known =
        known ? std::span(known->stroke) : std::span<const std::string>();
    if (!tiles) pairs = assign_category_colors(data.columns, spec.scales, palette, ColorAesthetic::Fill, fill_known);
    if (!pairs.empty()) colour_missing_categories(data, "fill");
    if (layer.mark == MarkKind::Stream) {
        // A stream paints its bands in its own series colours, whatever the
        // layer's palette: the legend shows those.
        const std::vector<std::string> series = stream_series(data);
        for (CategoryColor& pair : pairs) {
            const auto it = std::find(series.begin(), series.end(), pair.category);
            if (it == series.end()) continue;
            const auto index = static_cast<std::size_t>(it - series.begin());
            pair.color = std::string(kStreamPalette[index % kStreamPalette.size()]);
        }
    }
    auto stroke = assign_category_colors(data.columns, spec.scales, palette, ColorAesthetic::Stroke, stroke_known);
    if (!stroke.empty()) colour_missing_categories(data, "stroke");
    pairs.insert(pairs.end(), stroke.begin(), stroke.end());
    return pairs;
}

PlotSpec prepare_working_spec(const PlotSpec& original, const DataSource& source) {
    PlotSpec spec = original;
    expand_texts(spec, source);
    for (LayerSpec& layer : spec.layers) resolve_cell_parameters(layer, source);
    smooth_areas(spec);
    map_facet_ranges(spec);
    return spec;
}

namespace {

// The drawing sizes marks read as 32-bit floats (pixels, points, fractions
// of an x step). Beyond this bound their products with the panel's scale
// leave the float range and the mark would be drawn at infinity.
constexpr double kPlotBuildLargestSize = 1e30;
constexpr std::array<std::string_view, 23> kPlotBuildSizeKeys{
    "size",      "width",         "stroke_width", "linewidth",  "line_width",    "cap_width",
    "outlier_size", "point_size", "label_size",   "value_size", "censor_size",   "arrow_size",
    "corner_radius", "node_width", "node_pad",    "padding",    "pad",           "gap",
    "spacing",   "jitter",        "inner_radius", "nudge_y",    "subdivision_stroke_width"};

// The style numbers of the theme settings (`resolve_style`), in pixels.
constexpr std::array<std::string_view, 8> kPlotBuildThemeSizeKeys{
    "axis_text_size", "axis_title_size", "axis_line_width",  "tick_length",
    "tick_width",     "grid_major_width", "grid_minor_width", "panel_border_width"};

bool plot_build_too_large(double value) { return !(std::fabs(value) <= kPlotBuildLargestSize) && !std::isnan(value); }

std::string plot_build_size_message(std::string_view what, double value) {
    std::ostringstream message;
    message << "plot_build: " << what << " = " << value << " is too large to draw (at most " << kPlotBuildLargestSize
            << ")";
    return message.str();
}

// The canvas size that is too large, not a number or below zero, or the
// first visible layer's size parameter that is too large or not a number,
// as the build's failure message.
std::optional<std::string> plot_build_oversized_parameter(const PlotSpec& spec) {
    const std::pair<std::string_view, double> canvas[] = {{"width", spec.width},
                                                          {"height", spec.height},
                                                          {"font_size", spec.font_size}};
    for (const auto& [key, value] : canvas) {
        if (plot_build_too_large(value)) return plot_build_size_message(key, value);
        // Not a number, or below zero: every position drawn from it would be
        // NaN or turned inside out.
        if (!(value >= 0)) {
            std::ostringstream message;
            message << "plot_build: " << key << " = " << value << " is not a size (a number of 0 or more)";
            return message.str();
        }
    }
    // The style's widths, lengths and text sizes, from the plot's theme
    // settings or the plot theme that filled them: the axes, ticks and grid
    // are laid out from them, so one beyond the bound puts inf and NaN into
    // every coordinate of the frame.
    for (const std::string_view key : kPlotBuildThemeSizeKeys) {
        const auto found = spec.theme_overrides.find(std::string(key));
        const double* number = found == spec.theme_overrides.end() ? nullptr : found->second.number();
        if (!number) continue;
        const std::string what = "theme " + std::string(key);
        if (std::isnan(*number)) return "plot_build: " + what + " = nan is not a number";
        if (plot_build_too_large(*number)) return plot_build_size_message(what, *number);
        // A text below zero size is no text: the axes would lose their
        // labels without a word.
        if (key.ends_with("_text_size") || key.ends_with("_title_size")) {
            if (*number < 0) {
                std::ostringstream message;
                message << "plot_build: " << what << " = " << *number << " is not a size (a number of 0 or more)";
                return message.str();
            }
        }
    }
    for (std::size_t i = 0; i < spec.layers.size(); ++i) {
        const LayerSpec& layer = spec.layers[i];
        if (layer.hidden) continue;
        const auto check = [&](std::string_view key) -> std::optional<std::string> {
            const PlotValue* value = layer.param(key);
            const double* number = value ? value->number() : nullptr;
            if (!number || !(plot_build_too_large(*number) || std::isnan(*number))) return std::nullopt;
            std::ostringstream what;
            what << "layer " << i + 1 << " (" << mark_name(layer.mark) << "): " << key;
            if (std::isnan(*number)) return "plot_build: " + what.str() + " = nan is not a number";
            return plot_build_size_message(what.str(), *number);
        };
        for (const std::string_view key : kPlotBuildSizeKeys) {
            if (auto message = check(key)) return message;
        }
        // The violin's bandwidth is a multiple of the estimated one.
        if (layer.mark == MarkKind::Violin) {
            for (const std::string_view key : {"bw_adjust", "bandwidth"}) {
                if (auto message = check(key)) return message;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

platform::Result<BuiltPlot> plot_build(const PlotSpec& original, const DataSource& source) {
    PlotSpec spec = prepare_working_spec(original, source);
    if (std::optional<std::string> oversized = plot_build_oversized_parameter(spec)) {
        return platform::Err(std::move(*oversized));
    }
    const PlotStyle style = resolve_style(spec.theme, spec.theme_overrides);
    // The plot's titles and axis labels are set in the style's family (the
    // theme's typography) unless the plot names its own, as the marks' texts
    // are.
    if (!spec.font_family_given) spec.font_family = style.font_family;

    // Pre-pass: each visible layer's data once, with its category colours.
    std::vector<DataFrame> prepass;
    std::vector<CategoryColor> legend;
    std::unordered_set<std::string> listed;
    for (const LayerSpec& layer : spec.layers) {
        if (layer.hidden) continue;
        DataFrame data = layer_data(spec, layer, source);
        const std::vector<std::string> palette = layer_palette(layer, data, style, source);
        for (CategoryColor& pair : color_layer_categories(spec, layer, palette, data)) {
            if (listed.insert(pair.category).second) legend.push_back(std::move(pair));
        }
        prepass.push_back(std::move(data));
    }

    const LegendPosition position = legend_position(spec);
    const bool show_legend = position != LegendPosition::None && !legend.empty();
    std::size_t longest = 0;
    for (const CategoryColor& c : legend) longest = std::max(longest, scalar_count(c.category));
    float& right = spec.frame_insets[1];
    if (show_legend) widen(right, spec.font_size * 0.85f * 0.6f * static_cast<float>(longest) + 22.0f + 8.0f);
    const bool bump_labels = std::any_of(spec.layers.begin(), spec.layers.end(), [](const LayerSpec& l) {
        return l.mark == MarkKind::Bump && bump_shows_labels(l);
    });
    if (bump_labels && !legend.empty()) {
        float p = 4.0f;
        for (const LayerSpec& l : spec.layers) {
            if (l.mark != MarkKind::Bump) continue;
            const PlotValue* size = l.param("point_size");
            const float v = size && size->number() ? static_cast<float>(*size->number()) : 4.0f;
            p = std::max(p, v);
        }
        widen(right, (p + 4.0f) + 8.266666f * static_cast<float>(longest) + 10.0f);
    }

    BuiltPlot plot;
    plot.width = spec.width;
    plot.height = spec.height;
    const std::string background = spec.background.value_or(style.background);
    plot.background = background;
    prim::Rect canvas;
    canvas.width = spec.width;
    canvas.height = spec.height;
    canvas.fill = background;
    plot.primitives.emplace_back(std::move(canvas));

    const float header_extra = draw_header(spec, style, plot.primitives);
    if (spec.facet) {
        platform::Result<void> panels = build_facet_panels(spec, source, style, header_extra, prepass,
                                                           plot.primitives, plot.hover_data, plot.data_marks);
        if (!panels) return platform::Err(panels.message());
    } else {
        build_panel(spec, style, header_extra, prepass, plot.primitives, plot.hover_data, plot.data_marks);
    }
    if (show_legend) draw_legend(spec, style, header_extra, legend, plot.primitives);
    collect_hit_regions(plot.primitives, plot.hit_regions);
    return plot;
}

}  // namespace plotdsl
