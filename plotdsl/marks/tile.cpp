/*
 * Builds coloured rectangles for the rect and heatmap marks. Rows with x and y are placed by the
 * rank of their values among the distinct ones, so unevenly spaced values still get equal tiles;
 * rows with edges or bin sizes are mapped through the panel instead. Colour follows a ramp
 * position, taken from ValueRange for value columns or from a count over the largest count. The
 * rect mark uses a fixed blue ramp and wraps its tiles for hovering, while the heatmap uses its
 * own low and high colours and sends its cells through cell_inset and push_cell for padding,
 * outline and label.
 */
#include "plotdsl/marks/tile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "plotdsl/marks/color_ramp.h"

namespace plotdsl {

// The two ends fall back separately: a palette of one colour supplies the low end and leaves the
// high end at its default.
RampEnds palette_ramp(const PlotStyle& style) {
    const auto& palette = style.palette;
    return {palette.empty() ? "#0072b2" : palette[0], palette.size() < 2 ? "#d55e00" : palette[1]};
}

namespace {

// Compared with the absolute width of a range, not scaled to its values, so a column that only
// spans 0 to 1e-17 counts as flat.
constexpr double kMachineEpsilon = 2.220446049250313e-16;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The range of a value column's finite entries and the ramp position of one
// value in it: 0.5 for a range narrower than the machine epsilon, NaN for
// a NaN value, otherwise clamped to [0, 1].
struct ValueRange {
    // The bounds start inverted so that the first finite value sets both. With no finite value
    // they stay infinite, and position then yields NaN for a finite input, since it divides one
    // infinity by another.
    double lo = kInf;
    double hi = -kInf;

    explicit ValueRange(const std::vector<double>& values) {
        for (double v : values) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // For a range of 10 to 20, 15 gives 0.5 and 25 is clamped to 1. Infinite inputs clamp to the
    // nearer end. The flat-range test comes first, which avoids dividing by zero and means that
    // even NaN gets 0.5 there.
    float position(double v) const {
        if (std::fabs(hi - lo) < kMachineEpsilon) return 0.5f;
        const double t = (v - lo) / (hi - lo);
        // NaN is passed on explicitly instead of going through std::clamp, whose comparisons do
        // not order it.
        return static_cast<float>(std::isnan(t) ? t : std::clamp(t, 0.0, 1.0));
    }
};

// The blue ramp of the tile marks.
std::string blue_ramp(float t) { return gradient_color("#f7fbff", "#08306b", t); }

// The first of the two columns that exists, as numbers.
std::optional<std::vector<double>> first_numbers(const DataFrame& data, std::string_view a, std::string_view b) {
    // The order of the names is the precedence: the rect mark asks for "z" before "fill", the
    // heatmap for "fill" before "z". The second is looked up only when the first column is absent,
    // not when it merely holds no usable numbers.
    const DataColumn* column = data.find(a);
    if (!column) column = data.find(b);
    if (!column) return std::nullopt;
    return column->to_numbers();
}

// A value with no match in the list falls back to the first entry, which is the left column or,
// after the callers flip it, the bottom row.
std::size_t index_or_zero(const std::vector<double>& list, double v, double tolerance) {
    return distinct_index(list, v, tolerance).value_or(0);
}

// Rect layers mapped by their four edges: one rectangle per row between the
// mapped corners.
std::vector<Primitive> edge_rects(const RectParams& params, const DataFrame& data, const PanelFrame& panel,
                                  std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                                  const std::optional<HoverStyle>& hover) {
    // All four edges are required; if one column is missing, nothing is drawn.
    const DataColumn* edges[4] = {data.find("xmin"), data.find("xmax"), data.find("ymin"), data.find("ymax")};
    if (!edges[0] || !edges[1] || !edges[2] || !edges[3]) return {};
    const std::vector<double> x0 = edges[0]->to_numbers(), x1 = edges[1]->to_numbers();
    const std::vector<double> y0 = edges[2]->to_numbers(), y1 = edges[3]->to_numbers();
    const std::optional<std::vector<double>> values = first_numbers(data, "z", "fill");
    const ValueRange range(values ? *values : std::vector<double>{});
    // Columns may differ in length, so only rows present in all four are read. The value column is
    // not part of this minimum and is checked per row below.
    const std::size_t n = std::min({x0.size(), x1.size(), y0.size(), y1.size()});
    std::vector<Primitive> out;
    for (std::size_t j = 0; j < n; ++j) {
        if (!std::isfinite(x0[j]) || !std::isfinite(x1[j]) || !std::isfinite(y0[j]) || !std::isfinite(y1[j])) {
            continue;
        }
        const PlotPoint a = panel.map(x0[j], y0[j]);
        const PlotPoint b = panel.map(x1[j], y1[j]);
        std::string fill = params.fill;
        // A row beyond the end of the value column is coloured as if its value were 0, clamped
        // into the range: with values from 10 to 20 it takes the low end of the ramp.
        if (values) fill = blue_ramp(range.position(j < values->size() ? (*values)[j] : 0.0));
        // The mapped corners come in no fixed order: pixel y runs opposite to data y, and a row
        // may have its edges swapped. Taking the minimum and the absolute difference keeps the
        // size from going negative.
        prim::Rect rect{.x = std::min(a.x, b.x),
                        .y = std::min(a.y, b.y),
                        .width = std::fabs(b.x - a.x),
                        .height = std::fabs(b.y - a.y),
                        .fill = std::move(fill),
                        .opacity = params.opacity};
        std::optional<std::string> text;
        // The tooltip's coordinates are the "xmin" and "ymin" edges, not the centre of the
        // rectangle.
        if (tooltip) text = expand_tooltip(*tooltip, x0[j], y0[j], std::nullopt);
        out.push_back(hoverable_row(std::move(rect), std::move(text), hover, layer_index, j));
    }
    return out;
}

// The pad of a heatmap cell and the drawn size within it.
struct CellInset {
    float pad = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Limits the padding to 0.49 of the shorter side, so that a cell keeps at least about 2% of that
// side. A 10 by 4 cell with padding 2 has a limit of 1.96, which leaves 6.08 by 0.08. Negative
// padding becomes 0 and NaN becomes the limit.
CellInset cell_inset(float padding, float cell_width, float cell_height) {
    const float limit = std::min(0.49f * cell_width, 0.49f * cell_height);
    CellInset inset;
    inset.pad = std::max(0.0f, std::isnan(padding) ? limit : std::min(padding, limit));
    // The comparison is false for NaN as well, so an undefined size turns into 0 rather than
    // reaching the rectangle.
    const auto drawn = [](float v) { return v > 0.0f ? v : 0.0f; };
    inset.width = drawn(cell_width - 2.0f * inset.pad);
    inset.height = drawn(cell_height - 2.0f * inset.pad);
    return inset;
}

// One heatmap cell and, when it has one, its label in a contrasting colour.
void push_cell(std::vector<Primitive>& out, const HeatmapParams& params, const std::optional<Stroke>& outline,
               const CellInset& inset, float x, float y, std::string fill, const std::string& label) {
    // The contrast colour has to be worked out before the fill is moved into the rectangle below,
    // as the string may be empty afterwards.
    std::string label_color = label.empty() ? std::string() : contrast_text_color(fill, params.value_color);
    out.push_back(prim::Rect{.x = x,
                             .y = y,
                             .width = inset.width,
                             .height = inset.height,
                             .radius = params.corner_radius,
                             .fill = std::move(fill),
                             .stroke = outline,
                             .opacity = params.opacity});
    if (label.empty()) return;
    // Centred in the inset rectangle, whose x and y already include the pad.
    out.push_back(prim::Text{.x = x + inset.width * 0.5f,
                             .y = y + inset.height * 0.5f,
                             .text = label,
                             .font_size = params.value_size,
                             .fill = std::move(label_color),
                             .anchor = TextAnchor::Middle,
                             .baseline = TextBaseline::Middle});
}

// Takes two passes: the first finds the range of the finite points, the second counts them into a
// square grid over that range. Both must apply the same finite test, or a point could be counted
// that the range never covered.
std::vector<Primitive> heatmap_counts(const HeatmapParams& params, const XYNumbers& xy, const PanelFrame& panel) {
    double xmin = kInf, xmax = -kInf, ymin = kInf, ymax = -kInf;
    bool any = false;
    for (std::size_t j = 0; j < xy.rows(); ++j) {
        const double x = xy.x[j], y = xy.y[j];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        any = true;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    // Binning divides by the data spans, so points that all share one x or one y give no cells. An
    // axis of almost no length also ends here.
    if (!any || std::fabs(xmax - xmin) < 1e-12 || std::fabs(ymax - ymin) < 1e-12 ||
        std::fabs(panel.x_max - panel.x_min) < 1e-12 || std::fabs(panel.y_max - panel.y_min) < 1e-12) {
        return {};
    }
    // A bin count of 0 is raised to 1, which keeps the divisions and the n - 1 below valid. The
    // cap bounds the nx * ny allocation even for params that did not come from read_params.
    const std::uint64_t nx = std::max<std::uint64_t>(std::min(params.bins, kGridCountCap), 1);
    const std::uint64_t ny = nx;
    std::vector<std::uint32_t> counts(nx * ny, 0);
    // With 20 bins over 0 to 10, 5 gives floor(10) = 10, and 10 gives 20, which the final min
    // moves into the last bin, 19. The negated test sends NaN and negatives to bin 0, and the
    // upper test catches results too large for the integer type; converting either directly would
    // be undefined.
    const auto bin = [](double v, double lo, double hi, std::uint64_t n) {
        const double f = std::floor((v - lo) / (hi - lo) * static_cast<double>(n));
        const std::uint64_t b = !(f > 0.0) ? 0 : f >= 18446744073709551615.0 ? ~std::uint64_t{0} : std::uint64_t(f);
        return std::min(b, n - 1);
    };
    for (std::size_t j = 0; j < xy.rows(); ++j) {
        const double x = xy.x[j], y = xy.y[j];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        // Cells are stored row by row with x running fastest, so bin (3, 2) of a 20-wide grid is
        // entry 3 + 20 * 2 = 43. The drawing loop below must use the same layout.
        ++counts[bin(x, xmin, xmax, nx) + nx * bin(y, ymin, ymax, ny)];
    }
    const std::uint32_t maxc = std::max<std::uint32_t>(*std::max_element(counts.begin(), counts.end()), 1);
    const PanelRect& r = panel.rect;
    // The cells divide the whole panel evenly, whatever part of the axes the points span.
    const float cell_width = r.width / static_cast<float>(nx);
    const float cell_height = r.height / static_cast<float>(ny);
    const CellInset inset = cell_inset(params.padding, cell_width, cell_height);
    const std::optional<Stroke> outline =
        params.stroke_width > 0.0f ? std::optional<Stroke>(Stroke{params.stroke, std::nullopt, params.stroke_width})
                                   : std::nullopt;
    std::vector<Primitive> out;
    for (std::uint64_t by = 0; by < ny; ++by) {
        for (std::uint64_t bx = 0; bx < nx; ++bx) {
            const std::uint32_t c = counts[bx + nx * by];
            if (c == 0) continue;
            const double t = std::min(double(c) / double(maxc), 1.0);
            // Bin rows count upward from the smallest y while pixels count downward, so the row is
            // flipped: of 20 rows, row 0 is drawn 19 cells below the top.
            push_cell(out, params, outline, inset, r.left + static_cast<float>(bx) * cell_width + inset.pad,
                      r.top + static_cast<float>(ny - 1 - by) * cell_height + inset.pad,
                      gradient_color(params.low, params.high, static_cast<float>(t)),
                      params.show_values ? fmt::format("{}", c) : std::string());
        }
    }
    return out;
}

// The bins of a two-dimensional binning stat: each row a rectangle of
// "width" by "height" centred on its "x" and "y", with its "count". Rows
// whose centre, size or count is not finite are left out.
struct BinCell {
    std::size_t row = 0;
    double x = 0, y = 0;
    double count = 0;
    PlotPoint low{};   // the pixel of the bin's lower left corner
    PlotPoint high{};  // and of its upper right one
};

// Reads the binned rows for both build_bins functions. All five columns must exist, and the
// shortest one sets how many rows are read.
std::vector<BinCell> bin_cells(const DataFrame& data, const PanelFrame& panel) {
    const DataColumn* columns[5] = {data.find("x"), data.find("y"), data.find("width"), data.find("height"),
                                    data.find("count")};
    for (const DataColumn* c : columns) {
        if (!c) return {};
    }
    const std::vector<double> x = columns[0]->to_numbers(), y = columns[1]->to_numbers();
    const std::vector<double> w = columns[2]->to_numbers(), h = columns[3]->to_numbers();
    const std::vector<double> count = columns[4]->to_numbers();
    const std::size_t n = std::min({x.size(), y.size(), w.size(), h.size(), count.size()});
    std::vector<BinCell> out;
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
        // Half the size goes to either side: centre 5 and width 2 give the edges 4 and 6. Testing
        // the edges for finiteness covers centre and size at once, since a NaN or infinity in
        // either carries over.
        const double x0 = x[j] - w[j] / 2, x1 = x[j] + w[j] / 2;
        const double y0 = y[j] - h[j] / 2, y1 = y[j] + h[j] / 2;
        if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) ||
            !std::isfinite(count[j])) {
            continue;
        }
        // The source row is kept because skipped rows make a cell's position in the list differ
        // from its row, and hovering is keyed by the row.
        out.push_back({j, x[j], y[j], count[j], panel.map(x0, y0), panel.map(x1, y1)});
    }
    return out;
}

// The count the bins' colours are measured against, as the heatmap's own
// counts are: the largest, at least 1, so that a bin of one point is never
// the background's colour.
double largest_count(const std::vector<BinCell>& cells) {
    // Starting at 1 also keeps the division in the callers defined when there are no cells or all
    // counts are zero.
    double maxc = 1;
    for (const BinCell& cell : cells) maxc = std::max(maxc, cell.count);
    return maxc;
}

}  // namespace

namespace mark::rect {

// The layer's own parameters are not consulted; fill and opacity come from the resolved style.
RectParams read_params(const LayerSpec&, const LayerStyle& style) { return {style.fill, style.alpha}; }

std::vector<Primitive> build(const RectParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const std::optional<XYNumbers> xy = read_xy(data);
    // Falling back to the edges happens only when read_xy finds no usable x and y, so a layer that
    // has both forms is drawn as a grid.
    if (!xy) return edge_rects(params, data, panel, layer_index, tooltip, hover);
    // Values within the tolerance share one column or row. The lookups below must use the same
    // tolerance, or a merged value might not be found again.
    const std::vector<double> ux = distinct_values(xy->x, 1e-9);
    const std::vector<double> uy = distinct_values(xy->y, 1e-9);
    const std::size_t nx = ux.size(), ny = uy.size();
    const PanelRect& r = panel.rect;
    // With a single distinct x there is no grid to divide, so the tile is one axis unit wide: 400
    // pixels over an axis from 0 to 8 give 50. Axes shorter than one unit count as 1, which limits
    // the tile to the panel's width. A single distinct y makes the tile square.
    const float cell_width = nx >= 2 ? r.width / static_cast<float>(nx)
                                     : r.width / static_cast<float>(std::max(panel.x_max - panel.x_min, 1.0));
    const float cell_height = ny >= 2 ? r.height / static_cast<float>(ny) : cell_width;
    const std::optional<std::vector<double>> values = first_numbers(data, "z", "fill");
    const ValueRange range(values ? *values : std::vector<double>{});

    std::vector<Primitive> out;
    out.reserve(xy->rows());
    for (std::size_t j = 0; j < xy->rows(); ++j) {
        const double x = xy->x[j], y = xy->y[j];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const std::size_t col = index_or_zero(ux, x, 1e-9);
        // Rank 0 is the smallest y and belongs at the bottom: with 4 rows it becomes row 3,
        // counted from the top.
        const std::size_t row = (ny - 1) - index_or_zero(uy, y, 1e-9);
        std::string fill = params.fill;
        // A missing value is treated as 0 here, as in edge_rects, so the row still gets a tile.
        if (values) fill = blue_ramp(range.position(j < values->size() ? (*values)[j] : 0.0));
        prim::Rect tile{.x = r.left + static_cast<float>(col) * cell_width,
                        .y = r.top + static_cast<float>(row) * cell_height,
                        .width = cell_width,
                        .height = cell_height,
                        .fill = std::move(fill),
                        .opacity = params.opacity};
        std::optional<std::string> text;
        if (tooltip) text = expand_tooltip(*tooltip, x, y, std::nullopt);
        out.push_back(hoverable_row(std::move(tile), std::move(text), hover, layer_index, j));
    }
    return out;
}

// Unlike build, this places tiles by their real extent on the axes, so bins of different sizes
// keep their proportions and gaps stay visible. The layer fill is not used, as the count decides
// the colour.
std::vector<Primitive> build_bins(const RectParams& params, const DataFrame& data, const PanelFrame& panel,
                                  std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                                  const std::optional<HoverStyle>& hover) {
    const std::vector<BinCell> cells = bin_cells(data, panel);
    const double maxc = largest_count(cells);
    std::vector<Primitive> out;
    out.reserve(cells.size());
    for (const BinCell& cell : cells) {
        prim::Rect tile{.x = std::min(cell.low.x, cell.high.x),
                        .y = std::min(cell.low.y, cell.high.y),
                        .width = std::fabs(cell.high.x - cell.low.x),
                        .height = std::fabs(cell.high.y - cell.low.y),
                        .fill = blue_ramp(static_cast<float>(std::clamp(cell.count / maxc, 0.0, 1.0))),
                        .opacity = params.opacity};
        std::optional<std::string> text;
        // The count is passed on as the tooltip's third value, which the other rect tiles leave
        // empty.
        if (tooltip) text = expand_tooltip(*tooltip, cell.x, cell.y, cell.count);
        out.push_back(hoverable_row(std::move(tile), std::move(text), hover, layer_index, cell.row));
    }
    return out;
}

}  // namespace mark::rect

namespace mark::tile {

// Layer parameters win over the defaults given beside them; only the ramp ends depend on the plot
// style, through its palette.
HeatmapParams read_params(const LayerSpec& layer, const LayerStyle& style, const PlotStyle& plot_style) {
    const RampEnds ramp = palette_ramp(plot_style);
    HeatmapParams p;
    p.opacity = style.alpha;
    // Capped here so that the stored params already respect the limit; heatmap_counts applies it
    // again and also deals with 0.
    p.bins = std::min(count_param(layer.param("bins"), 20), kGridCountCap);
    p.low = text_param(layer.param("low"), ramp.low);
    p.high = text_param(layer.param("high"), ramp.high);
    p.stroke = text_param(layer.param("stroke"), "#000000");
    p.stroke_width = number_param(layer.param("stroke_width"), 0.0f);
    p.padding = number_param(layer.param("padding"), 2.0f);
    p.corner_radius = number_param(layer.param("corner_radius"), 0.0f);
    p.show_values = flag_param(layer.param("show_values"), true);
    p.value_color = text_param(layer.param("value_color"), "#000000");
    p.value_size = number_param(layer.param("value_size"), 11.0f);
    return p;
}

std::vector<Primitive> build(const HeatmapParams& params, const DataFrame& data, const PanelFrame& panel) {
    const std::optional<XYNumbers> xy = read_xy(data);
    if (!xy) return {};
    const std::optional<std::vector<double>> values = first_numbers(data, "fill", "z");
    // Only a missing value column leads to counting. A column that exists but holds no finite
    // number still takes the grid path below.
    if (!values) return heatmap_counts(params, *xy, panel);

    const std::vector<double> ux = distinct_values(xy->x, 1e-12);
    const std::vector<double> uy = distinct_values(xy->y, 1e-12);
    // At least one column and row, so that the cell sizes never divide by zero.
    const std::size_t nx = std::max<std::size_t>(ux.size(), 1);
    const std::size_t ny = std::max<std::size_t>(uy.size(), 1);
    const ValueRange range(*values);
    const PanelRect& r = panel.rect;
    const float cell_width = r.width / static_cast<float>(nx);
    const float cell_height = r.height / static_cast<float>(ny);
    const CellInset inset = cell_inset(params.padding, cell_width, cell_height);
    const std::optional<Stroke> outline =
        params.stroke_width > 0.0f ? std::optional<Stroke>(Stroke{params.stroke, std::nullopt, params.stroke_width})
                                   : std::nullopt;
    // Rows without an entry in the value column are dropped, whereas the rect mark draws them with
    // the value 0.
    const std::size_t n = std::min(values->size(), xy->rows());
    std::vector<Primitive> out;
    // Labels are separate primitives, so up to two are needed per row.
    out.reserve(params.show_values ? 2 * n : n);
    for (std::size_t j = 0; j < n; ++j) {
        const double x = xy->x[j], y = xy->y[j], v = (*values)[j];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const std::size_t col = index_or_zero(ux, x, 1e-12);
        const std::optional<std::size_t> r_index = distinct_index(uy, y, 1e-12);
        // The fallback for an unmatched y is the bottom row, the same place index 0 would give.
        const std::size_t row = r_index ? (ny - 1) - *r_index : ny - 1;
        push_cell(out, params, outline, inset, r.left + static_cast<float>(col) * cell_width + inset.pad,
                  r.top + static_cast<float>(row) * cell_height + inset.pad,
                  gradient_color(params.low, params.high, range.position(v)),
                  params.show_values && std::isfinite(v) ? format_value_sig3(v) : std::string());
    }
    return out;
}

std::vector<Primitive> build_bins(const HeatmapParams& params, const DataFrame& data, const PanelFrame& panel) {
    const std::vector<BinCell> cells = bin_cells(data, panel);
    const double maxc = largest_count(cells);
    const std::optional<Stroke> outline =
        params.stroke_width > 0.0f ? std::optional<Stroke>(Stroke{params.stroke, std::nullopt, params.stroke_width})
                                   : std::nullopt;
    std::vector<Primitive> out;
    out.reserve(params.show_values ? 2 * cells.size() : cells.size());
    for (const BinCell& cell : cells) {
        const float left = std::min(cell.low.x, cell.high.x), top = std::min(cell.low.y, cell.high.y);
        // The inset is worked out per cell because bins can differ in size, and a padding that
        // suits a wide bin may exceed the limit of a narrow one.
        const CellInset inset =
            cell_inset(params.padding, std::fabs(cell.high.x - cell.low.x), std::fabs(cell.high.y - cell.low.y));
        const double t = std::clamp(cell.count / maxc, 0.0, 1.0);
        // The label is the count rounded to a whole number, so 3.7 reads "4", while the colour
        // uses the unrounded count.
        push_cell(out, params, outline, inset, left + inset.pad, top + inset.pad,
                  gradient_color(params.low, params.high, static_cast<float>(t)),
                  params.show_values ? fmt::format("{:.0f}", cell.count) : std::string());
    }
    return out;
}

}  // namespace mark::tile
}  // namespace plotdsl
