/*
 * Lays out weighted flows between named nodes in columns and emits bands, then node rectangles,
 * then labels. Valid rows become links that refer to nodes by index; the links decide each node's
 * column, its height on a scale common to all columns, and its vertical position through repeated
 * relaxation. Node y values are relative to the drawing area until the primitives are built, when
 * the area's top is added. The stages depend on this order: heights need the columns, relaxation
 * needs the heights, and band offsets need the final positions.
 */
#include "plotdsl/marks/sankey.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace plotdsl::mark::sankey {

namespace {

// `source` and `target` index the node list, and `value` is already multiplied by the common unit.
// `row` is the data row, kept because skipped rows make link numbers and row numbers drift apart,
// and the fill lookup needs the row.
struct Link {
    std::size_t source = 0;
    std::size_t target = 0;
    double value = 0.0;
    std::size_t row = 0;
};

// A fill text's tally at one node, kept in order of the first row that
// brought it.
struct FillTally {
    std::string fill;
    double total = 0.0;
};

// The linear search keeps the tallies in insertion order, which the tie rule in `build` relies on.
void add_tally(std::vector<FillTally>& tallies, const std::string& fill, double value) {
    for (FillTally& t : tallies) {
        if (t.fill == fill) {
            t.total += value;
            return;
        }
    }
    tallies.push_back({fill, value});
}

// The centre-weighted position a node is pulled to by the links in `links`
// (their other ends given by `other`); none when they carry no weight.
template <class OtherEnd>
std::optional<double> pull(const std::vector<SankeyNode>& nodes, const std::vector<std::size_t>& links,
                           const std::vector<Link>& all, OtherEnd other) {
    // Example: neighbours centred at 10 and 40 with flows 3 and 1 give (30 + 40) / 4 = 17.5. On an
    // empty result the callers leave the node where it is.
    double num = 0.0, den = 0.0;
    for (std::size_t l : links) {
        const SankeyNode& n = nodes[other(all[l])];
        num += (n.y + n.height * 0.5f) * all[l].value;
        den += all[l].value;
    }
    if (!(den > 0.0)) return std::nullopt;
    return num / den;
}

}  // namespace

SankeyParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    SankeyParams p;
    p.fill = style.fill;
    p.opacity = style.alpha;
    p.node_width = number_param(layer.param("node_width"), 16.0f);
    p.node_pad = number_param(layer.param("node_pad"), 12.0f);
    // The cap bounds the relaxation work, since each pass visits the columns twice.
    p.iterations = std::min(count32_param(layer.param("iterations"), 32), kMaxSankeyIterations);
    p.label_size = number_param(layer.param("label_size"), 11.0f);
    p.label_color = text_param(layer.param("label_color"), plot_style.text_color);
    p.node_color = optional_nonempty_text_param(layer.param("node_color"));
    p.label_align = text_param(layer.param("label_align"), "left");
    return p;
}

// Returns the node's index and appends the node when the name is new. The list's size before the
// append is the index stored in the map, so the map and the list must only grow together.
std::size_t sankey_node_index(SankeyNodes& nodes, std::string_view name) {
    auto [it, fresh] = nodes.index_of.try_emplace(std::string(name), nodes.list.size());
    if (fresh) nodes.list.push_back(SankeyNode{.name = std::string(name)});
    return it->second;
}

// Separates the nodes of one column in two sweeps: downwards, pushing each node below the one
// before it, then upwards if the last one passes the bottom. With height 100, padding 10 and two
// nodes 20 high at 70 and 75, the first sweep gives 70 and 100 and the second gives 80 for the
// lower node and 50 for the upper.
void sankey_resolve_collisions(std::vector<SankeyNode>& nodes, std::span<const std::size_t> column, float node_pad,
                               float height) {
    // Sorting a copy leaves the caller's column order alone, and the stable sort keeps that order
    // for nodes with equal y.
    std::vector<std::size_t> sorted(column.begin(), column.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::size_t a, std::size_t b) { return nodes[a].y < nodes[b].y; });
    float limit = 0.0f;
    float heights = 0.0f;
    for (std::size_t i : sorted) {
        SankeyNode& n = nodes[i];
        if (limit > n.y) n.y = limit;
        limit = n.y + n.height + node_pad;
        heights += n.height;
    }
    // Must come before the lines below: `size() - 1` would wrap and `back()` has no element in an
    // empty column.
    if (sorted.empty()) return;
    const float needed = static_cast<float>(sorted.size() - 1) * node_pad + heights;
    const SankeyNode& last = nodes[sorted.back()];
    // A column too tall for the area skips the upward sweep and runs past the bottom, rather than
    // pushing its first nodes above the top.
    if (!(height >= needed) || !(last.y + last.height > height)) return;
    limit = height;
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        SankeyNode& n = nodes[*it];
        if (n.y + n.height > limit) n.y = limit - n.height;
        limit = n.y - node_pad;
    }
}

std::vector<Primitive> build(const SankeyParams& params, const DataFrame& data, const PanelRect& panel,
                             std::span<const std::string> palette_in, std::uint64_t layer_index) {
    const DataColumn* source_column = data.find("source");
    const DataColumn* target_column = data.find("target");
    const DataColumn* value_column = data.find("value");
    if (!source_column || !target_column || !value_column) return {};
    const DataColumn::Texts* sources = source_column->texts();
    const DataColumn::Texts* targets = target_column->texts();
    if (!sources || !targets) return {};
    const std::vector<double> values = value_column->to_numbers();
    const std::size_t n = std::min({sources->size(), targets->size(), values.size()});
    if (n == 0) return {};
    const DataColumn* fill_column = data.find("fill");
    const DataColumn::Texts fills = fill_column ? fill_column->to_strings() : DataColumn::Texts{};
    const std::vector<std::string> fallback_palette{params.fill};
    // The span only borrows its strings, so the fallback lives in a local vector that lasts for
    // the whole call. It holds one entry, which keeps the modulo in `palette_at` away from zero.
    const std::span<const std::string> palette = palette_in.empty() ? fallback_palette : palette_in;
    const auto palette_at = [&](std::size_t i) -> const std::string& { return palette[i % palette.size()]; };

    // Drawing area.
    const float margin = std::ceil(7.5f * params.label_size);
    const float x0 = panel.left + margin;
    const float y0 = panel.top + 8.0f;
    const float min_width = 3.0f * params.node_width;
    const float raw_width = panel.width - 2.0f * margin;
    // std::max with NaN as its first argument would return NaN, hence the separate check. The
    // floor of three node widths keeps the column step positive in a narrow panel.
    const float area_width = std::isnan(raw_width) ? min_width : std::max(raw_width, min_width);
    const float area_height = std::max(panel.height - 16.0f, 1.0f);

    // Flows only count relative to each other: near the end of the double
    // range (flows of 1e308) they are taken in units of a power of two that
    // brings the largest below 1, so that node totals and the pull of the
    // links on their nodes stay finite. The shares do not change.
    double largest = 0.0;
    for (std::size_t r = 0; r < n; ++r) {
        if (std::isfinite(values[r]) && values[r] > largest) largest = values[r];
    }
    // For a largest flow of 1e308 the exponent is 1023 and the unit 2^-1024, which scales that
    // flow to about 0.56. Unscaled, two such flows would already add up to infinity.
    const double unit = largest > 0x1p900 ? std::ldexp(1.0, -(std::ilogb(largest) + 1)) : 1.0;

    // Nodes and links, one link per valid row.
    SankeyNodes nodes;
    std::vector<Link> links;
    for (std::size_t r = 0; r < n; ++r) {
        const double v = values[r];
        // Nodes are created only past this test, so each node has at least one link. Rows that
        // repeat a source and target stay separate links and get separate bands.
        if (!std::isfinite(v) || !(v > 0.0) || !(*sources)[r] || !(*targets)[r]) continue;
        const std::size_t s = sankey_node_index(nodes, *(*sources)[r]);
        const std::size_t t = sankey_node_index(nodes, *(*targets)[r]);
        links.push_back({s, t, v * unit, r});
    }
    if (links.empty()) return {};
    std::vector<SankeyNode>& list = nodes.list;
    const std::size_t node_count = list.size();

    // Columns by the longest chain into each node. A cycle never lets the
    // sweeps settle: one sweep per node is enough for any acyclic flow, so
    // stop there and keep the columns as far as they got.
    for (std::size_t sweep = 0; sweep < node_count; ++sweep) {
        bool changed = false;
        for (const Link& l : links) {
            // With links A to B, B to C and A to C, C ends in column 2: the longer chain wins over
            // the direct link.
            if (list[l.target].column < list[l.source].column + 1) {
                list[l.target].column = list[l.source].column + 1;
                changed = true;
            }
        }
        if (!changed) break;
    }

    std::vector<std::vector<std::size_t>> incoming(node_count), outgoing(node_count);
    std::vector<double> in_total(node_count, 0.0), out_total(node_count, 0.0);
    for (std::size_t i = 0; i < links.size(); ++i) {
        outgoing[links[i].source].push_back(i);
        incoming[links[i].target].push_back(i);
        out_total[links[i].source] += links[i].value;
        in_total[links[i].target] += links[i].value;
    }
    std::vector<double> node_value(node_count);
    // The larger side sets the node's size, so a node that takes in 5 and gives out 3 counts as 5
    // and has room for its bands on both sides.
    for (std::size_t i = 0; i < node_count; ++i) node_value[i] = std::max(in_total[i], out_total[i]);

    // Column lists and the common scale.
    std::size_t last_column = 0;
    for (const SankeyNode& node : list) last_column = std::max(last_column, node.column);
    std::vector<std::vector<std::size_t>> columns(last_column + 1);
    for (std::size_t i = 0; i < node_count; ++i) columns[list[i].column].push_back(i);
    double largest_ratio = 0.0;
    for (const auto& column : columns) {
        // Cycles can leave a column empty: a single node linked to itself ends in column 1 with
        // nothing in column 0. The size minus one below would wrap for it.
        if (column.empty()) continue;
        const float avail =
            std::max(area_height - static_cast<float>(column.size() - 1) * params.node_pad, 1.0f);
        double sum = 0.0;
        for (std::size_t i : column) sum += node_value[i];
        if (sum > 0.0) largest_ratio = std::max(largest_ratio, sum / avail);
    }
    // The column with the most flow per free pixel sets the scale for all. With 200 pixels and
    // padding 12, three nodes totalling 10 have 176 pixels free, giving 17.6 pixels per unit; a
    // single node of 10 is then 176 high too.
    const double ky = largest_ratio > 0.0 ? 1.0 / largest_ratio : 1.0;
    for (std::size_t i = 0; i < node_count; ++i) list[i].height = static_cast<float>(node_value[i] * ky);

    for (const auto& column : columns) {
        float running = 0.0f;
        for (std::size_t i : column) {
            list[i].y = running;
            running += list[i].height + params.node_pad;
        }
    }

    // Relaxation towards the neighbours' centres, forward then backward.
    for (std::uint64_t pass = 0; pass < params.iterations; ++pass) {
        // Each column is pulled towards its sources, then separated as a whole before the next
        // column reads its positions.
        for (std::size_t c = 1; c <= last_column; ++c) {
            for (std::size_t i : columns[c]) {
                if (const auto centre = pull(list, incoming[i], links, [](const Link& l) { return l.source; })) {
                    list[i].y = static_cast<float>(*centre) - list[i].height * 0.5f;
                }
            }
            sankey_resolve_collisions(list, columns[c], params.node_pad, area_height);
        }
        // The test decrements before the body runs, so this starts at the column before the last
        // and still handles column 0 without wrapping the unsigned counter.
        for (std::size_t c = last_column; c-- > 0;) {
            for (std::size_t i : columns[c]) {
                if (const auto centre = pull(list, outgoing[i], links, [](const Link& l) { return l.target; })) {
                    list[i].y = static_cast<float>(*centre) - list[i].height * 0.5f;
                }
            }
            sankey_resolve_collisions(list, columns[c], params.node_pad, area_height);
        }
    }
    // Bands start at the top of their nodes, so the offsets can be set only once relaxation has
    // finished moving the nodes.
    for (SankeyNode& node : list) node.out_offset = node.in_offset = node.y;

    // Distance between the left edges of neighbouring columns. One node width is taken off first,
    // so the last column ends at the area's right edge: a width of 500 with nodes of 16 and three
    // columns gives steps of 242.
    const float step =
        last_column >= 1 ? (area_width - params.node_width) / static_cast<float>(last_column) : 0.0f;
    const auto left_of = [&](const SankeyNode& node) { return x0 + static_cast<float>(node.column) * step; };

    // Node colours.
    std::vector<std::optional<std::string>> node_colour(node_count);
    if (!fill_column) {
        for (std::size_t i : columns[0]) node_colour[i] = palette_at(i);
        // Going column by column lets a node inherit a colour its source has already received.
        // With a fixed node colour this is skipped, and bands leaving later columns fall back to
        // the palette entry of their source.
        if (!params.node_color) {
            for (std::size_t c = 1; c <= last_column; ++c) {
                for (std::size_t i : columns[c]) {
                    const Link* heaviest = nullptr;
                    for (std::size_t l : incoming[i]) {
                        // Using >= makes the last of several equally heavy links decide the
                        // colour.
                        if (!heaviest || links[l].value >= heaviest->value) heaviest = &links[l];
                    }
                    if (heaviest) node_colour[i] = node_colour[heaviest->source];
                }
            }
        }
    } else {
        // Tallies per node name, fill texts in order of the first row that
        // brought them, so that a tie goes to that first row's text.
        std::vector<std::vector<FillTally>> tallies(node_count);
        for (std::size_t r = 0; r < n; ++r) {
            const double v = values[r];
            if (!std::isfinite(v) || !(v > 0.0) || r >= fills.size() || !fills[r]) continue;
            for (const auto* end : {&(*sources)[r], &(*targets)[r]}) {
                if (!*end) continue;
                const auto it = nodes.index_of.find(**end);
                if (it != nodes.index_of.end()) add_tally(tallies[it->second], *fills[r], v * unit);
            }
        }
        for (std::size_t i = 0; i < node_count; ++i) {
            const FillTally* best = nullptr;
            for (const FillTally& t : tallies[i]) {
                if (!best || t.total > best->total) best = &t;
            }
            if (best) node_colour[i] = best->fill;
        }
    }

    std::vector<Primitive> out;
    out.reserve(links.size() + 2 * node_count);
    for (std::size_t p = 0; p < links.size(); ++p) {
        const Link& link = links[p];
        const double t = link.value * ky;
        const auto thickness = static_cast<float>(t);
        // A flow too small to survive the conversion to float gets no band. The others keep their
        // link number, so the numbers passed on below may have gaps.
        if (thickness == 0.0f) continue;
        SankeyNode& source = list[link.source];
        SankeyNode& target = list[link.target];
        // Each band reaches one pixel into the node rectangles at both ends, which leaves no gap
        // between band and node.
        const float xs = left_of(source) + params.node_width - 1.0f;
        const float xt = left_of(target) + 1.0f;
        const float xm = (xs + xt) * 0.5f;
        const float ys = y0 + source.out_offset;
        // Outgoing and incoming bands stack separately, in link order. For a node at 10, outgoing
        // bands 30 and 20 thick start at 10 and 40.
        source.out_offset += thickness;
        const float yt = y0 + target.in_offset;
        target.in_offset += thickness;
        std::string colour;
        // The row's own fill comes first, then the source node's colour, then the palette.
        if (fill_column && link.row < fills.size() && fills[link.row]) {
            colour = *fills[link.row];
        } else if (node_colour[link.source]) {
            colour = *node_colour[link.source];
        } else {
            colour = palette_at(link.source);
        }
        // Runs along the top edge, down the target side and back along the bottom edge. Both
        // control points sit at the middle x, so the band leaves and enters its nodes
        // horizontally.
        prim::Path band{.segments = {PathSeg::move_to(xs, ys), PathSeg::cubic_to(xm, ys, xm, yt, xt, yt),
                                     PathSeg::line_to(xt, yt + thickness),
                                     PathSeg::cubic_to(xm, yt + thickness, xm, ys + thickness, xs, ys + thickness),
                                     PathSeg{.kind = PathSeg::Kind::Close}},
                        .fill = std::move(colour),
                        .opacity = params.opacity};
        out.push_back(hoverable_row(std::move(band), std::nullopt, std::nullopt, layer_index, p));
    }
    for (std::size_t i = 0; i < node_count; ++i) {
        const SankeyNode& node = list[i];
        std::string fill = params.node_color ? *params.node_color : node_colour[i] ? *node_colour[i] : params.fill;
        out.push_back(prim::Rect{.x = left_of(node),
                                 .y = y0 + node.y,
                                 .width = params.node_width,
                                 .height = node.height,
                                 .fill = std::move(fill)});
    }
    for (const SankeyNode& node : list) {
        const float xn = left_of(node);
        // Any alignment other than "center" or "right" keeps this default: the text ends 4 pixels
        // left of the node.
        float x = xn - 4.0f;
        TextAnchor anchor = TextAnchor::End;
        if (params.label_align == "center") {
            x = xn + params.node_width * 0.5f;
            anchor = TextAnchor::Middle;
        } else if (params.label_align == "right") {
            x = xn + params.node_width + 4.0f;
            anchor = TextAnchor::Start;
        }
        out.push_back(prim::Text{.x = x,
                                 .y = y0 + node.y + node.height * 0.5f,
                                 .text = node.name,
                                 .font_size = params.label_size,
                                 .font_family = "system-ui",
                                 .fill = params.label_color,
                                 .anchor = anchor,
                                 .baseline = TextBaseline::Middle});
    }
    return out;
}

}  // namespace plotdsl::mark::sankey
