/*
 * Splits a plot into small panels, one for each level of a column or each pair of row and column
 * levels. facet_layout turns the facet and a reference frame into a grid of panels, each holding
 * the column and level pairs its rows must match. build_facet_panels takes that reference from the
 * first layer, refuses an excessive panel count, then filters the layers' rows panel by panel,
 * derives domains and ticks from them and appends the primitives. Layers whose statistic drops a
 * facet column are filtered before the statistic, which then runs once per panel. The order of
 * appending is the painting order.
 */
#include "plotdsl/facet/facet_panels.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "plotdsl/axis/axis_drawing.h"
#include "plotdsl/axis/ticks.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/panel.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/builder/scale_engine.h"
#include "plotdsl/draw/clip_assignment.h"
#include "plotdsl/geo/region.h"

namespace plotdsl {
namespace {

// Keeps a requested column or row count of 0 from becoming a divisor.
std::uint64_t at_least_one(std::uint64_t n) { return n == 0 ? 1 : n; }

// Rounds up, so 7 levels over 3 columns need (7 + 2) / 3 = 3 rows. The divisor must not be 0.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Only the first name counts; later ones are ignored, and an empty first name means no variable at
// all.
std::optional<std::string> first_name(const std::vector<std::string>& names) {
    if (names.empty() || names.front().empty()) return std::nullopt;
    return names.front();
}

// The distinct texts of a column in order of first appearance (a missing
// entry as the empty text); "All" without such a column.
std::vector<std::string> wrap_levels(const DataFrame& reference, const std::string& variable) {
    // A column that exists but has no rows gives an empty list, not "All", so callers must cope
    // with zero levels.
    const DataColumn* column = reference.find(variable);
    if (!column) return {"All"};
    std::vector<std::string> levels;
    std::unordered_set<std::string> seen;
    for (const auto& text : column->to_strings()) {
        std::string level = text.value_or(std::string());
        // The set takes a copy, so the level can still be moved into the list; the list keeps the
        // order that the set alone would lose.
        if (seen.insert(level).second) levels.push_back(std::move(level));
    }
    return levels;
}

// When every layer is one of these kinds, the panels get no domains, grid lines or axes.
bool draws_without_axes(MarkKind kind) {
    return kind == MarkKind::Sankey || kind == MarkKind::Treemap || kind == MarkKind::Pie ||
           kind == MarkKind::Doughnut;
}

// A colour aesthetic keeps its category texts in a companion column once it
// is coloured; the panels filter on those texts.
std::string_view filter_column(const DataFrame& frame, const std::string& variable) {
    // The companion is chosen only if the frame has it, so the answer can differ between frames.
    // The result may be a view of the variable argument, which must outlive it.
    if (variable == "fill" && frame.find("fill_category")) return "fill_category";
    if (variable == "stroke" && frame.find("stroke_category")) return "stroke_category";
    return variable;
}

// Filters are applied one after another, so a row must match all of them. A panel without filters
// gets a full copy.
DataFrame panel_rows(const DataFrame& frame, const FacetPanel& panel) {
    DataFrame rows = frame;
    for (const auto& [variable, level] : panel.filter) {
        rows = rows.filter_by_text(filter_column(rows, variable), level);
    }
    return rows;
}

// The facet variables a layout filters on.
std::vector<std::string> facet_variables(const FacetLayout& layout) {
    std::vector<std::string> names;
    // The first panel speaks for all, because facet_layout gives every panel of a layout the same
    // variables and only the levels differ.
    if (!layout.panels.empty())
        for (const auto& [variable, level] : layout.panels.front().filter) names.push_back(variable);
    return names;
}

// True for an empty list of variables, so callers that need at least one must check that
// themselves.
bool holds_all(const DataFrame& frame, const std::vector<std::string>& variables) {
    return std::all_of(variables.begin(), variables.end(),
                       [&](const std::string& v) { return frame.find(filter_column(frame, v)) != nullptr; });
}

// Whether a layer's panels are cut from its rows before its statistic: when
// the statistic's result lacks a facet variable that the layer maps (a
// histogram or a smooth by a column of the sheet). Its result would
// otherwise show every row of the layer in every panel, under each panel's
// label.
bool cut_before_stat(const DataFrame& after, const DataFrame& before, const std::vector<std::string>& variables) {
    // If the rows before the statistic lack a variable too, cutting them could not separate the
    // panels, and the answer is false.
    return !variables.empty() && !holds_all(after, variables) && holds_all(before, variables);
}

prim::Rect filled_rect(float x, float y, float w, float h, std::string fill) {
    prim::Rect r;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.fill = std::move(fill);
    return r;
}

// How many panels facet_layout makes, without making them.
std::uint64_t panel_count(const Facet& facet, const DataFrame& reference) {
    // Must follow the same rules as facet_layout, or the limit would be checked against a
    // different number of panels than gets built.
    if (const auto* wrap = std::get_if<FacetWrap>(&facet)) {
        const std::optional<std::string> variable = first_name(wrap->vars);
        return variable ? wrap_levels(reference, *variable).size() : 1;
    }
    const auto& grid = std::get<FacetGrid>(facet);
    const std::uint64_t rows = facet_levels(reference, first_name(grid.rows)).size();
    const std::uint64_t cols = facet_levels(reference, first_name(grid.cols)).size();
    return rows * cols;
}

}  // namespace

FacetLayout facet_layout(const Facet& facet, const DataFrame& reference) {
    FacetLayout layout;
    if (const auto* wrap = std::get_if<FacetWrap>(&facet)) {
        const std::optional<std::string> variable = first_name(wrap->vars);
        if (!variable) {
            // Without a variable there is one panel with no filter, which therefore shows all
            // rows; the column and row counts keep their initial values.
            layout.panels.push_back(FacetPanel{});
            return layout;
        }
        const std::vector<std::string> levels = wrap_levels(reference, *variable);
        // Counting at least one level keeps the columns and rows at 1 or more even when the column
        // is empty and no panel is made.
        const std::uint64_t n = std::max<std::uint64_t>(levels.size(), 1);
        // A column count wins over a row count. Seven levels with neither give ceil(sqrt(7)) = 3
        // columns; with two rows asked for they give ceil(7 / 2) = 4 columns.
        if (wrap->ncol) {
            layout.ncol = at_least_one(*wrap->ncol);
        } else if (wrap->nrow) {
            layout.ncol = ceil_div(n, at_least_one(*wrap->nrow));
        } else {
            layout.ncol = std::max<std::uint64_t>(
                static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(n)))), 1);
        }
        // Derived again from the columns, so a requested row count is an upper bound: 5 levels in
        // 4 rows give 2 columns and then only 3 rows.
        layout.nrow = ceil_div(n, layout.ncol);
        // Panels fill row by row: with 3 columns, level 4 counted from zero lands in column 1 of
        // row 1.
        for (std::size_t i = 0; i < levels.size(); ++i) {
            layout.panels.push_back(
                FacetPanel{levels[i], {{*variable, levels[i]}}, i % layout.ncol, i / layout.ncol});
        }
        return layout;
    }
    const auto& grid = std::get<FacetGrid>(facet);
    const std::optional<std::string> row_var = first_name(grid.rows);
    const std::optional<std::string> col_var = first_name(grid.cols);
    const std::vector<std::string> rows = facet_levels(reference, row_var);
    const std::vector<std::string> cols = facet_levels(reference, col_var);
    layout.nrow = rows.size();
    layout.ncol = cols.size();
    // The outer loop runs over rows, so panels are listed and later drawn one grid row after
    // another.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < cols.size(); ++c) {
            FacetPanel panel{rows[r] + " | " + cols[c], {}, c, r};
            // Only a named side filters. A side without a variable still lends its level text to
            // the label.
            if (row_var) panel.filter.emplace_back(*row_var, rows[r]);
            if (col_var) panel.filter.emplace_back(*col_var, cols[c]);
            layout.panels.push_back(std::move(panel));
        }
    }
    return layout;
}

// spec.facet must hold a value, as it is dereferenced without a check. The one error return comes
// before anything is appended, so a refused plot leaves out, hover and data_marks as they were;
// otherwise all three are added to, never reset.
platform::Result<void> build_facet_panels(const PlotSpec& spec, const DataSource& source, const PlotStyle& style,
                                          float header_extra, std::span<const DataFrame> visible,
                                          std::vector<Primitive>& out, std::vector<HoverDatum>& hover,
                                          std::size_t& data_marks) {
    DataFrame reference = spec.layers.empty() ? DataFrame{} : layer_data(spec, spec.layers.front(), source);
    // A variable the first layer maps but its statistic leaves out takes its
    // levels from the layer's rows before the statistic.
    if (!spec.layers.empty()) {
        std::vector<std::string> named;
        if (const auto* wrap = std::get_if<FacetWrap>(&*spec.facet)) {
            if (auto v = first_name(wrap->vars)) named.push_back(*v);
        } else {
            const auto& grid = std::get<FacetGrid>(*spec.facet);
            if (auto v = first_name(grid.rows)) named.push_back(*v);
            if (auto v = first_name(grid.cols)) named.push_back(*v);
        }
        // Replaces the reference only if the statistic lost a facet variable that these rows still
        // have; otherwise the result of the statistic keeps supplying the levels.
        DataFrame before = layer_frame(spec, spec.layers.front(), source);
        if (cut_before_stat(reference, before, named)) reference = std::move(before);
    }
    // Counted before the layout is built, so that a grid of 2000 by 2000 levels is refused without
    // creating four million panels.
    const std::uint64_t count = panel_count(*spec.facet, reference);
    if (count > kMaxFacetPanels) {
        return platform::Err("plot_build: the facet makes " + std::to_string(count) +
                             " panels, too many to draw (at most " + std::to_string(kMaxFacetPanels) +
                             "); facet by a column of fewer levels");
    }
    const FacetLayout layout = facet_layout(*spec.facet, reference);
    const auto [T, R, B, L] = spec.frame_insets;
    const float ncol = static_cast<float>(layout.ncol);
    const float nrow = static_cast<float>(layout.nrow);
    // Columns share the width between the insets without gaps: 620 less insets of 20 in total
    // gives three panels of 200.
    const float pw = (spec.width - L - R) / ncol;
    // Each row of panels also needs a label strip, so the strips are taken off before dividing;
    // nrow * (ph + kStripHeight) then fills the height exactly.
    const float ph = (spec.height - T - header_extra - B - kStripHeight * nrow) / nrow;

    // One layer that needs axes is enough to give them to every panel. A plot without layers
    // counts as needing none.
    const bool axes = !std::all_of(spec.layers.begin(), spec.layers.end(),
                                   [](const LayerSpec& l) { return draws_without_axes(l.mark); });
    const bool x_by_row = plot_x_by_row(spec.layers);
    const std::optional<geo::GeoContext> region = geo::resolve_region(spec);
    const std::vector<DataFrame> by_layer = frames_by_layer(spec.layers, visible);
    // The layers cut before their statistic: their rows, palette and
    // categories, so that each panel's statistic runs over its own rows and
    // colours its categories as the legend does.
    struct CutLayer {
        // The rows before the statistic, filtered again for each panel.
        DataFrame rows;
        // Comes from the statistic over all rows of the layer, so a category keeps its colour in
        // panels where others are absent.
        std::vector<std::string> palette;
        // The categories of the whole layer, handed to the colouring of each panel's result.
        LayerCategories known;
    };
    // Only levels read from the rows cut anything: the single panel "All" of
    // a variable no layer maps keeps every row.
    const std::vector<std::string> variables =
        holds_all(reference, facet_variables(layout)) ? facet_variables(layout) : std::vector<std::string>();
    // Runs parallel to the layers; an empty entry means the finished result of the statistic is
    // filtered instead.
    std::vector<std::optional<CutLayer>> cut(spec.layers.size());
    for (std::size_t i = 0; i < spec.layers.size() && !variables.empty(); ++i) {
        const LayerSpec& layer = spec.layers[i];
        // Hidden layers are never drawn, so the cost of reading their rows and running their
        // statistic again is avoided.
        if (layer.hidden) continue;
        DataFrame rows = layer_frame(spec, layer, source);
        if (!cut_before_stat(by_layer[i], rows, variables)) continue;
        // Must be computed before the next statement moves the rows away.
        std::vector<std::string> palette = layer_palette(layer, layer_stat(layer, rows), style, source);
        cut[i] = CutLayer{std::move(rows), std::move(palette), layer_categories(by_layer[i])};
    }

    for (const FacetPanel& panel : layout.panels) {
        // Panels are placed from their column and row; each step down covers a strip as well as a
        // panel.
        const float x = L + static_cast<float>(panel.col) * pw;
        const float y = T + header_extra + static_cast<float>(panel.row) * (ph + kStripHeight);
        out.emplace_back(filled_rect(x, y, pw, kStripHeight, "#eeeeee"));
        prim::Text label;
        label.x = x + pw / 2.0f;
        label.y = y + 8.0f;
        label.text = panel.label;
        label.font_size = 13.333333f;
        label.font_family = spec.font_family;
        label.fill = "#333333";
        label.anchor = TextAnchor::Middle;
        label.baseline = TextBaseline::Middle;
        out.emplace_back(std::move(label));

        std::vector<DataFrame> data;
        // Filled with one frame per layer, hidden ones included, so that data[i] belongs to
        // spec.layers[i] in the drawing loop.
        data.reserve(by_layer.size());
        for (std::size_t i = 0; i < by_layer.size(); ++i) {
            if (!cut[i]) {
                data.push_back(panel_rows(by_layer[i], panel));
                continue;
            }
            // The order matters: rows are filtered, then the statistic runs on what is left, then
            // its result is coloured with the whole layer's palette and categories.
            DataFrame rows = layer_stat(spec.layers[i], panel_rows(cut[i]->rows, panel));
            color_layer_categories(spec, spec.layers[i], cut[i]->palette, rows, &cut[i]->known);
            data.push_back(std::move(rows));
        }

        ScaleDomains domains;
        // Domains come from the panel's own rows. Without axes they stay at their initial values,
        // but a frame is still made from them because the layers draw through it.
        if (axes) domains = scale_engine::compute_domains(spec, data, region ? &*region : nullptr);
        // The drawing area starts below the label strip.
        const PanelRect rect{x, y + kStripHeight, pw, ph};
        const PanelFrame frame = scale_engine::finalize_domains(spec, domains, rect);
        // The same ticks as a plot's single panel: category names, dates and
        // the labels of a reversed or log axis, not the frame's raw numbers.
        const PanelTicks ticks = panel_ticks(spec, data, frame, region ? &*region : nullptr, x_by_row);
        const std::vector<AxisTick>& x_ticks = ticks.x;
        const std::vector<AxisTick>& y_ticks = ticks.y;

        // Background, grid lines and border are appended before the marks, so the marks paint over
        // them.
        draw_panel_background(rect, style, out);
        if (axes) {
            draw_minor_grid(x_ticks, ticks.x_categories, y_ticks, ticks.y_categories, frame, style, out);
            if (style.grid_x_major) draw_vertical_grid(x_ticks, frame, style, out);
            if (style.grid_y_major) draw_horizontal_grid(y_ticks, frame, style, out);
        }
        draw_panel_border(rect, style, out);
        // Gives each panel its own clip id from its place in the grid: row 2, column 3 gives 213.
        // The marks and the map outlines below carry the same id, which ties them to this
        // rectangle.
        const auto clip = static_cast<std::uint32_t>(100 * panel.row + panel.col + 10);
        out.emplace_back(prim::ClipRect{clip, rect.left, rect.top, rect.width, rect.height});
        // Outlines are added only when no visible layer draws regions itself, and before the
        // layers so that they lie beneath the marks.
        if (region && !has_visible_geo_region_layer(spec.layers)) {
            std::vector<Primitive> map = geo::geo_region_outlines(base_map_style(), frame, *region);
            assign_clip_id(map, clip);
            for (auto& p : map) out.push_back(std::move(p));
        }
        // Layers draw with this adjusted frame, while the grid lines, axes and map outlines use
        // the original one.
        const PanelFrame drawable = scale_engine::drawable_frame(frame);
        for (std::size_t i = 0; i < spec.layers.size(); ++i) {
            if (spec.layers[i].hidden) continue;
            std::vector<Primitive> drawn = layers_build(spec.layers[i], data[i], drawable, style, i,
                                                        region ? &*region : nullptr, x_by_row);
            assign_clip_id(drawn, clip);
            // Hover data and the mark count must be taken before the loop below moves the
            // primitives out. The hover data is read against the panel's own rows, the same ones
            // the layer was drawn from.
            collect_hover_data(drawn, data[i], i, hover);
            for (const Primitive& p : drawn) data_marks += data_mark_count(p);
            for (auto& p : drawn) out.push_back(std::move(p));
        }
        if (axes) {
            // Axes come last and so lie over the marks. Hiding an axis leaves its grid lines in
            // place, since those depend on the style alone.
            if (!spec.hide_x_axis) draw_x_axis(x_ticks, frame, style, spec.font_family, std::nullopt, out);
            if (!spec.hide_y_axis) draw_y_axis(y_ticks, frame, style, spec.font_family, std::nullopt, out);
        }
    }
    return platform::Ok();
}

}  // namespace plotdsl
