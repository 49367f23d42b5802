/*
 * Lays out a weighted graph on a circle. build turns source and target texts into numbered nodes
 * and a list of edges, spaces the nodes evenly on a ring, sizes them by their total weight and
 * bends the edges towards the centre. The number from chord_node_index ties everything together,
 * since names, angles, positions, weights and radii are parallel vectors indexed by it. Edges are
 * emitted first, then the node circles, then the labels.
 */
#include "plotdsl/marks/chord.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace plotdsl::mark::chord {

namespace {

// Labels are on unless switched off: a missing parameter, or a value that is neither boolean nor
// text, counts as true.
bool show_labels(const PlotValue* value) {
    if (!value) return true;
    if (const bool* b = value->boolean()) return *b;
    if (const std::string* t = value->any_text()) return *t != "false" && *t != "none";
    return true;
}

}  // namespace

ChordParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    ChordParams p;
    p.stroke = style.stroke;
    p.show_labels = show_labels(layer.param("show_labels"));
    p.node_color = nonempty_text_param(layer.param("node_color"), "#1f3a5f");
    p.edge_color = nonempty_text_param(layer.param("edge_color"), "#c2ad8a");
    // Read from the layer's own parameter with its own default; style.alpha is not consulted here.
    p.alpha = number_param(layer.param("alpha"), 0.55f);
    p.node_scale = number_param(layer.param("node_scale"), 1.0f);
    p.bundle = number_param(layer.param("bundle"), 0.5f);
    p.pad = number_param(layer.param("pad"), 2.0f);
    p.label_size = number_param(layer.param("label_size"), 11.0f);
    p.label_color = nonempty_text_param(layer.param("label_color"), plot_style.text_color);
    return p;
}

// `nodes` and `index_of` have to be kept as a pair, because a new name gets the current size of
// `nodes` as its index just before it is appended. The names a, b, a give 0, 1, 0.
std::size_t chord_node_index(std::string_view name, std::vector<std::string>& nodes,
                             std::unordered_map<std::string, std::size_t>& index_of) {
    auto [it, fresh] = index_of.try_emplace(std::string(name), nodes.size());
    if (fresh) nodes.emplace_back(name);
    return it->second;
}

std::vector<Primitive> build(const ChordParams& params, const DataFrame& data, const PanelRect& panel) {
    const DataColumn* source_column = data.find("source");
    const DataColumn* target_column = data.find("target");
    if (!source_column || !target_column) return {};
    const DataColumn::Texts sources = source_column->to_strings();
    const DataColumn::Texts targets = target_column->to_strings();
    const DataColumn* value_column = data.find("value");
    const std::vector<double> values = value_column ? value_column->to_numbers() : std::vector<double>{};
    const DataColumn* fill_column = data.find("fill");
    const DataColumn::Texts fills = fill_column ? fill_column->to_strings() : DataColumn::Texts{};

    struct Edge {
        std::optional<std::string> colour;
        std::size_t source = 0;
        std::size_t target = 0;
        double weight = 1.0;
    };
    std::vector<std::string> nodes;
    std::unordered_map<std::string, std::size_t> index_of;
    std::vector<Edge> edges;
    const std::size_t rows = std::min(sources.size(), targets.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const auto& s = sources[r];
        const auto& t = targets[r];
        // Rows with a missing end and rows that link a node to itself are dropped before any name
        // is registered, so a name found only in such rows gets no place on the ring.
        if (!s || !t || s->empty() || t->empty() || *s == *t) continue;
        Edge edge;
        if (r < fills.size() && fills[r] && !fills[r]->empty()) edge.colour = *fills[r];
        edge.source = chord_node_index(*s, nodes, index_of);
        edge.target = chord_node_index(*t, nodes, index_of);
        // A missing, non-finite, zero or negative value leaves the default weight, so a row with
        // -3 counts as 1.
        if (r < values.size() && std::isfinite(values[r]) && values[r] > 0.0) edge.weight = values[r];
        edges.push_back(std::move(edge));
    }
    // From here on there are at least two nodes, which the divisions by `count` and the
    // dereferenced max_element below depend on.
    if (edges.empty()) return {};

    const std::size_t count = nodes.size();
    // std::min would return a NaN width, being its first argument, so that case takes the height
    // instead.
    const float side = std::isnan(panel.width) ? panel.height : std::min(panel.width, panel.height);
    const float cx = panel.left + panel.width * 0.5f;
    const float cy = panel.top + panel.height * 0.5f;
    const float ring = 0.34f * side;
    // For a side of 400 the radii run from 4.8 to 20. For a side of 50 the floors take over and
    // give 2.5 to 4.5, so the span never falls below about 2 px.
    const float r_min = std::max(0.012f * side, 2.5f);
    const float r_max = std::max(0.05f * side, r_min + 2.0f);
    const float span = r_max - r_min;
    const auto pi = std::numbers::pi_v<float>;
    // Half the padding, converted from degrees and capped at half a node's slot. It is the same
    // for all nodes, so it turns the whole ring and leaves the spacing even; a pad of 2 with four
    // nodes turns it by one degree.
    const float offset =
        std::min(pi / static_cast<float>(count), std::max(0.0f, params.pad * 0.017453292f)) * 0.5f;
    std::vector<float> angle(count);
    std::vector<PlotPoint> at(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Subtracting pi / 2 puts node 0 at the top, and since pixel y grows downwards the others
        // follow clockwise. Four nodes stand at top, right, bottom and left, apart from the
        // offset.
        angle[i] = static_cast<float>(i) * 2.0f * pi / static_cast<float>(count) - pi / 2.0f + offset;
        at[i] = {cx + ring * std::cos(angle[i]), cy + ring * std::sin(angle[i])};
    }

    // Weights near the end of the double range (1e308 on two edges of one
    // node) are taken in units of a power of two that brings the largest
    // below 1, so that a node's total stays finite; only ratios are drawn.
    double heaviest = 0.0;
    for (const Edge& e : edges) heaviest = std::max(heaviest, e.weight);
    if (heaviest > 0x1p900) {
        // For 1e308 ilogb gives 1023, so the unit is 2^-1024 and the weight becomes about 0.56.
        const double unit = std::ldexp(1.0, -(std::ilogb(heaviest) + 1));
        for (Edge& e : edges) e.weight *= unit;
    }
    std::vector<double> node_weight(count, 0.0);
    // The floor here and in node_max keeps the divisors away from zero when all weights are tiny.
    double edge_max = 1e-9;
    for (const Edge& e : edges) {
        // An edge counts in full at both ends, so its direction has no effect on node size.
        node_weight[e.source] += e.weight;
        node_weight[e.target] += e.weight;
        edge_max = std::max(edge_max, e.weight);
    }
    const double node_max = std::max(*std::max_element(node_weight.begin(), node_weight.end()), 1e-9);
    const float scale = std::max(params.node_scale, 0.05f);
    std::vector<float> radius(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The square root lifts light nodes: a quarter of the largest total gets half the span.
        // With a side of 400 and a scale of 1 that is 0.5 * 15.2 + 4.8 = 12.4 px, against 20 for
        // the heaviest.
        radius[i] = (std::sqrt(static_cast<float>(node_weight[i] / node_max)) * span + r_min) * scale;
    }

    const float widest = std::max(0.012f * side, 2.0f);
    const float bundle = std::clamp(params.bundle, 0.0f, 1.0f);
    const float opacity = std::clamp(params.alpha, 0.0f, 1.0f);
    std::vector<Primitive> out;
    out.reserve(edges.size() + 2 * count);
    for (const Edge& e : edges) {
        const PlotPoint a = at[e.source];
        const PlotPoint b = at[e.target];
        const float mx = (a.x + b.x) * 0.5f;
        const float my = (a.y + b.y) * 0.5f;
        // Both control points of the curve are this one point. A bundle of 0 leaves it at the
        // chord's midpoint, which draws a straight line, and 1 moves it to the ring's centre.
        const float kx = mx + (cx - mx) * bundle;
        const float ky = my + (cy - my) * bundle;
        // Width grows linearly with the weight. For a side of 400 the heaviest edge is 4.8 px wide
        // and one of half its weight 0.5 * 4.2 + 0.6 = 2.7 px.
        const float width = std::max(static_cast<float>(e.weight / edge_max) * (widest - 0.6f) + 0.6f, 0.5f);
        out.push_back(prim::Path{.segments = {PathSeg::move_to(a.x, a.y), PathSeg::cubic_to(kx, ky, kx, ky, b.x, b.y)},
                                 .stroke = Stroke{e.colour ? *e.colour : params.edge_color, std::nullopt, width},
                                 .opacity = opacity});
    }
    const std::optional<Stroke> outline = outline_stroke(params.stroke, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(prim::Circle{
            .cx = at[i].x, .cy = at[i].y, .r = std::max(radius[i], 1.0f), .fill = params.node_color, .stroke = outline});
    }
    if (params.show_labels) {
        for (std::size_t i = 0; i < count; ++i) {
            const float distance = ring + radius[i] + 0.02f * side;
            const float cos_a = std::cos(angle[i]);
            // Text runs away from the ring, starting at its point on the right side and ending
            // there on the left. Near the top and bottom, where the cosine is within 0.15 of zero,
            // it is centred.
            const TextAnchor anchor = cos_a > 0.15f    ? TextAnchor::Start
                                      : cos_a < -0.15f ? TextAnchor::End
                                                       : TextAnchor::Middle;
            out.push_back(prim::Text{.x = cx + distance * cos_a,
                                     .y = cy + distance * std::sin(angle[i]),
                                     .text = nodes[i],
                                     .font_size = params.label_size,
                                     .font_family = "system-ui",
                                     .fill = params.label_color,
                                     .anchor = anchor,
                                     .baseline = TextBaseline::Middle});
        }
    }
    return out;
}

}  // namespace plotdsl::mark::chord
