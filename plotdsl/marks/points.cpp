#include "plotdsl/marks/points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "plotdsl/marks/x_unit.h"
#include "sheetcore/first_touch.h"

namespace plotdsl {

namespace {

// Degrees to radians in single precision, as all pixel geometry.
constexpr float kRadiansPerDegree = 3.14159265358979323846f / 180.0f;

prim::Polygon polygon(std::string_view fill, const std::optional<Stroke>& stroke, float opacity) {
    prim::Polygon p;
    p.fill = std::string(fill);
    p.stroke = stroke;
    p.opacity = opacity;
    return p;
}

// Vertices on a circle from the top, counter-clockwise on screen, every
// `step` degrees; odd vertices at `inner` times the radius.
prim::Polygon regular(std::string_view fill, const std::optional<Stroke>& stroke, float opacity,
                      float x, float y, float r, int count, float step, float inner) {
    prim::Polygon p = polygon(fill, stroke, opacity);
    p.points.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        const float theta = (90.0f + step * static_cast<float>(k)) * kRadiansPerDegree;
        const float d = k % 2 == 0 ? r : inner * r;
        p.points.push_back({x + d * std::cos(theta), y - d * std::sin(theta)});
    }
    return p;
}

// A ring of four cubic quarter arcs from (x + r, y), downwards first on
// screen when `down`, upwards otherwise.
void ring(std::vector<PathSeg>& out, float x, float y, float r, bool down) {
    const float k = 0.5523f * r;
    const float s = down ? 1.0f : -1.0f;
    out.push_back(PathSeg::move_to(x + r, y));
    out.push_back(PathSeg::cubic_to(x + r, y + s * k, x + k, y + s * r, x, y + s * r));
    out.push_back(PathSeg::cubic_to(x - k, y + s * r, x - r, y + s * k, x - r, y));
    out.push_back(PathSeg::cubic_to(x - r, y - s * k, x - k, y - s * r, x, y - s * r));
    out.push_back(PathSeg::cubic_to(x + k, y - s * r, x + r, y - s * k, x + r, y));
    out.push_back(PathSeg::close());
}

}  // namespace

PointShape point_shape_from_name(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, PointShape>, 12> kNames{{
        {"circle", PointShape::Circle},
        {"square", PointShape::Square},
        {"triangle", PointShape::Triangle},
        {"triangle-down", PointShape::TriangleDown},
        {"diamond", PointShape::Diamond},
        {"plus", PointShape::Plus},
        {"cross", PointShape::Plus},
        {"times", PointShape::Times},
        {"star", PointShape::Star},
        {"pentagon", PointShape::Pentagon},
        {"hexagon", PointShape::Hexagon},
        {"doughnut", PointShape::Doughnut},
    }};
    for (const auto& [n, shape] : kNames) {
        if (n == name) return shape;
    }
    return PointShape::Circle;
}

Primitive draw_point_shape(std::string_view fill, const std::optional<Stroke>& stroke,
                           std::string_view shape, float x, float y, float r, float opacity) {
    switch (point_shape_from_name(shape)) {
        case PointShape::Circle:
            break;
        case PointShape::Square:
            return prim::Rect{.x = x - r, .y = y - r, .width = 2 * r, .height = 2 * r, .radius = 0.0f,
                              .fill = std::string(fill), .stroke = stroke, .opacity = opacity};
        case PointShape::Triangle:
        case PointShape::TriangleDown: {
            const float h = r * 1.732f * 0.5f;
            const float s = point_shape_from_name(shape) == PointShape::Triangle ? 1.0f : -1.0f;
            prim::Polygon p = polygon(fill, stroke, opacity);
            p.points = {{x, y - s * 1.15f * r}, {x + r, y + s * h}, {x - r, y + s * h}};
            return p;
        }
        case PointShape::Diamond: {
            prim::Polygon p = polygon(fill, stroke, opacity);
            const float d = 1.4f * r;
            p.points = {{x, y - d}, {x + r, y}, {x, y + d}, {x - r, y}};
            return p;
        }
        case PointShape::Pentagon:
            return regular(fill, stroke, opacity, x, y, r, 5, 72.0f, 1.0f);
        case PointShape::Hexagon:
            return regular(fill, stroke, opacity, x, y, r, 6, 60.0f, 1.0f);
        case PointShape::Star:
            return regular(fill, stroke, opacity, x, y, r, 10, 36.0f, 0.4f);
        case PointShape::Plus: {
            const float a = 0.35f * r;
            prim::Path p;
            p.segments = {PathSeg::move_to(x - r, y - a), PathSeg::line_to(x - a, y - a),
                          PathSeg::line_to(x - a, y - r), PathSeg::line_to(x + a, y - r),
                          PathSeg::line_to(x + a, y - a), PathSeg::line_to(x + r, y - a),
                          PathSeg::line_to(x + r, y + a), PathSeg::line_to(x + a, y + a),
                          PathSeg::line_to(x + a, y + r), PathSeg::line_to(x - a, y + r),
                          PathSeg::line_to(x - a, y + a), PathSeg::line_to(x - r, y + a),
                          PathSeg::close()};
            p.fill = std::string(fill);
            p.stroke = stroke;
            p.opacity = opacity;
            return p;
        }
        case PointShape::Times: {
            const float s = 0.707f * r;
            const float q = 0.28f * 0.707f * r;
            const std::array<PlotPoint, 16> offsets{{
                {0, -2 * q}, {s - q, -s + q}, {s, -s}, {s + q, -s + q},
                {2 * q, 0}, {s + q, s - q}, {s, s}, {s - q, s - q},
                {0, 2 * q}, {-s + q, s - q}, {-s, s}, {-s - q, s - q},
                {-2 * q, 0}, {-s - q, -s + q}, {-s, -s}, {-s + q, -s + q},
            }};
            prim::Polygon p = polygon(fill, stroke, opacity);
            p.points.reserve(offsets.size());
            for (const PlotPoint& o : offsets) p.points.push_back({x + o.x, y + o.y});
            return p;
        }
        case PointShape::Doughnut: {
            // The inner ring runs the other way, so the non-zero fill rule
            // leaves the centre empty.
            prim::Path p;
            p.segments.reserve(12);
            ring(p.segments, x, y, r, true);
            ring(p.segments, x, y, r / 2, false);
            p.fill = std::string(fill);
            p.stroke = stroke;
            p.opacity = opacity;
            return p;
        }
    }
    return prim::Circle{.cx = x, .cy = y, .r = r, .fill = std::string(fill), .stroke = stroke,
                        .opacity = opacity};
}

namespace mark::points {

namespace {

// A position column as numbers: a column of numbers or of dates is read in
// place (a missing date is NaN, as in its number view), any other kind
// through its number view. A million-row date column is then not copied.
class PositionNumbers {
public:
    explicit PositionNumbers(const DataColumn& column) {
        if (const DataColumn::Numbers* v = column.numbers()) {
            numbers_ = v->data();
            size_ = v->size();
        } else if (const auto* d = std::get_if<DataColumn::Dates>(&column.values)) {
            dates_ = d->data();
            size_ = d->size();
        } else {
            owned_ = column.to_numbers();
            numbers_ = owned_.data();
            size_ = owned_.size();
        }
    }
    PositionNumbers(const PositionNumbers&) = delete;
    PositionNumbers& operator=(const PositionNumbers&) = delete;

    std::size_t size() const { return size_; }
    double operator[](std::size_t i) const {
        return dates_ ? dates_[i].value_or(std::numeric_limits<double>::quiet_NaN()) : numbers_[i];
    }

private:
    const double* numbers_ = nullptr;
    const std::optional<double>* dates_ = nullptr;
    std::size_t size_ = 0;
    std::vector<double> owned_;
};

// From this many rows on, a layer whose markers are all circles is built as
// marker rows: a million rows then take a few arrays instead of a million
// groups. Smaller layers keep a group per row.
constexpr std::size_t kMarkerRowsFrom = 2048;
// From this many rows on, a layer's markers are placed in parts of this
// many rows side by side.
constexpr std::size_t kRowsPlacedApartFrom = std::size_t{1} << 16;
constexpr std::size_t kRowsPerPart = std::size_t{1} << 14;

// Where a row's marker is drawn and its radius.
struct DrawnPoint {
    PlotPoint at;
    float radius = 0.0f;
};

bool points_as_marker_rows(const PointsParams& params, const std::optional<DataColumn::Texts>& shapes,
                           std::size_t rows) {
    if (rows < kMarkerRowsFrom) return false;
    if (!shapes) return point_shape_from_name(params.shape) == PointShape::Circle;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string* shape = row_text(shapes, i);
        if (point_shape_from_name(shape ? std::string_view(*shape) : params.shape) != PointShape::Circle) return false;
    }
    return true;
}

// A layer's marker rows before any row: its opacity, index and hover style.
prim::MarkerRows layer_marker_rows(const PointsParams& params, std::uint64_t layer_index,
                                   const std::optional<HoverStyle>& hover) {
    prim::MarkerRows rows;
    if (hover) rows.hover = std::make_shared<const HoverStyle>(*hover);
    rows.opacity = params.alpha;
    rows.layer_index = layer_index;
    return rows;
}

// The drawn rows of a circle layer as marker rows, each with the fill,
// outline, radius and tooltip its own group would have had.
template <class ForEachDrawnRow>
prim::MarkerRows points_marker_rows(const PointsParams& params, const std::optional<Stroke>& default_outline,
                                    std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                                    const std::optional<HoverStyle>& hover, std::size_t n,
                                    const PositionNumbers& xs, const PositionNumbers& ys,
                                    ForEachDrawnRow&& for_each_drawn_row) {
    prim::MarkerRows rows = layer_marker_rows(params, layer_index, hover);
    rows.markers.reserve(n);
    rows.row_index.reserve(n);
    if (tooltip) rows.tooltips.reserve(n);

    // Styles by fill and outline colour; a row usually repeats the last one.
    std::unordered_map<std::string, std::uint32_t> style_index;
    std::string key;
    const auto style_of = [&](std::string_view fill, std::optional<Stroke> outline) -> std::uint32_t {
        if (!rows.markers.empty()) {
            const std::uint32_t last = rows.markers.back().style;
            if (rows.styles[last].fill == fill && rows.styles[last].stroke == outline) return last;
        }
        key.assign(fill);
        key += '\0';
        if (outline) key += outline->color;
        else key += '\1';
        const auto [it, added] = style_index.try_emplace(key, static_cast<std::uint32_t>(rows.styles.size()));
        if (added) rows.styles.push_back({std::string(fill), std::move(outline)});
        return it->second;
    };

    // Without fill or stroke texts every row takes the layer's style.
    std::optional<std::uint32_t> layer_style;
    for_each_drawn_row([&](std::size_t i, PlotPoint at, float radius, const std::string* fill, const std::string*,
                           const std::string* stroke) {
        std::uint32_t style;
        if (!fill && !stroke && layer_style) {
            style = *layer_style;
        } else {
            std::optional<Stroke> outline = stroke ? outline_stroke(*stroke, params.stroke_width) : default_outline;
            style = style_of(fill ? std::string_view(*fill) : params.fill, std::move(outline));
            if (!fill && !stroke) layer_style = style;
        }
        rows.markers.push_back({at.x, at.y, radius, style});
        rows.row_index.push_back(i);
        if (tooltip) rows.tooltips.push_back(expand_tooltip(*tooltip, xs[i], ys[i], std::nullopt));
    });
    rows.first_serial = next_element_ids(static_cast<std::uint32_t>(rows.size()));
    return rows;
}

// The drawn rows of a circle layer whose rows all take the layer's own fill
// and outline, as points_marker_rows makes them. The room holds every row;
// the rows are placed part by part side by side, each part from its own
// first row on, and when some rows are not drawn the parts then move down
// in row order over the gaps they left.
template <class DrawnAt>
prim::MarkerRows layer_style_marker_rows(const PointsParams& params, const std::optional<Stroke>& default_outline,
                                         std::uint64_t layer_index, const std::optional<std::string>& tooltip,
                                         const std::optional<HoverStyle>& hover, std::size_t n,
                                         const PositionNumbers& xs, const PositionNumbers& ys,
                                         const DrawnAt& drawn_at) {
    prim::MarkerRows rows = layer_marker_rows(params, layer_index, hover);
    // Fresh room whose pages are touched side by side rather than all on
    // this thread.
    rows.markers = sheetcore::touched_vector<prim::MarkerRows::Marker>(n);
    rows.row_index = sheetcore::touched_vector<std::uint64_t>(n);
    const std::size_t parts = (n + kRowsPerPart - 1) / kRowsPerPart;
    std::vector<std::size_t> kept(parts, 0);
    tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t p) {
        const std::size_t begin = p * kRowsPerPart;
        const std::size_t end = std::min(n, begin + kRowsPerPart);
        std::size_t at = begin;
        for (std::size_t i = begin; i < end; ++i) {
            if (const std::optional<DrawnPoint> d = drawn_at(i)) {
                rows.markers[at] = {d->at.x, d->at.y, d->radius, 0};
                rows.row_index[at] = i;
                ++at;
            }
        }
        kept[p] = at - begin;
    });
    std::size_t drawn = 0;
    for (std::size_t p = 0; p < parts; ++p) {
        const std::size_t begin = p * kRowsPerPart;
        if (drawn != begin) {
            // Down over the gap: the part's rows start past where they go.
            const auto from = static_cast<std::ptrdiff_t>(begin), to = static_cast<std::ptrdiff_t>(drawn);
            const auto count = static_cast<std::ptrdiff_t>(kept[p]);
            std::copy(rows.markers.begin() + from, rows.markers.begin() + from + count, rows.markers.begin() + to);
            std::copy(rows.row_index.begin() + from, rows.row_index.begin() + from + count,
                      rows.row_index.begin() + to);
        }
        drawn += kept[p];
    }
    rows.markers.resize(drawn);
    rows.row_index.resize(drawn);
    // A layer mostly outside its panel does not keep room for every row.
    if (drawn < n / 2) {
        rows.markers.shrink_to_fit();
        rows.row_index.shrink_to_fit();
    }
    if (drawn > 0) rows.styles.push_back({params.fill, default_outline});
    if (tooltip) {
        rows.tooltips = sheetcore::touched_vector<std::optional<std::string>>(drawn);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, drawn, kRowsPerPart),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t k = r.begin(); k != r.end(); ++k) {
                                  const auto i = static_cast<std::size_t>(rows.row_index[k]);
                                  rows.tooltips[k] = expand_tooltip(*tooltip, xs[i], ys[i], std::nullopt);
                              }
                          });
    }
    rows.first_serial = next_element_ids(static_cast<std::uint32_t>(rows.size()));
    return rows;
}

}  // namespace

PointsParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    PointsParams p;
    p.fill = style.fill;
    p.stroke = style.stroke;
    p.shape = text_param(layer.param("shape"), "circle");
    p.size = style.size;
    p.alpha = style.alpha;
    p.stroke_width = style.stroke_width;
    if (layer.position.kind == PositionKind::Dodge) p.dodge_width = static_cast<float>(layer.position.width);
    if (layer.position.kind == PositionKind::Jitter && layer.position.width > 0) {
        p.jitter_width = static_cast<float>(layer.position.width);
    }
    return p;
}

std::vector<Primitive> build(const PointsParams& params, const DataFrame& data,
                             const PanelFrame& panel, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip,
                             const std::optional<HoverStyle>& hover) {
    const DataColumn* x_column = data.find("x");
    const DataColumn* y_column = data.find("y");
    if (!x_column || !y_column) return {};
    const PositionNumbers xs(*x_column);
    const PositionNumbers ys(*y_column);
    const std::size_t n = std::min(xs.size(), ys.size());

    std::optional<DataColumn::Texts> fills, strokes, shapes;
    if (const DataColumn* c = data.find("fill")) fills = c->to_strings();
    if (const DataColumn* c = data.find("stroke")) strokes = c->to_strings();
    if (const DataColumn* c = data.find("shape")) shapes = c->to_strings();

    // The size scale spans the positive finite sizes of the whole column.
    std::vector<double> sizes;
    double size_min = std::numeric_limits<double>::infinity();
    double size_max = -std::numeric_limits<double>::infinity();
    if (const DataColumn* c = data.find("size")) {
        sizes = c->to_numbers();
        for (double s : sizes) {
            if (std::isfinite(s) && s > 0) {
                size_min = std::min(size_min, s);
                size_max = std::max(size_max, s);
            }
        }
    }

    const bool cull = panel.coord == CoordKind::Cartesian &&
                      std::fabs(panel.x_max - panel.x_min) >= 1e-12 &&
                      std::fabs(panel.y_max - panel.y_min) >= 1e-12;
    const double margin_x = (4.0f + params.size) / panel.rect.width;
    const double margin_y = (4.0f + params.size) / panel.rect.height;
    const std::optional<Stroke> default_outline = outline_stroke(params.stroke, params.stroke_width);
    // Dodged, each group moves to its slot of the band of its x, along the
    // axis x runs on (up the side of a flipped panel).
    std::optional<DodgeSlots> dodge;
    float band = 0.0f;
    // Jittered, each point moves along x by up to the jitter share of one x
    // step to either side, by an amount fixed by its row, so that points on
    // one spot spread apart and the picture is the same at every drawing.
    float spread = 0.0f;
    if (params.dodge_width || params.jitter_width) {
        std::vector<double> x_values(n);
        for (std::size_t i = 0; i < n; ++i) x_values[i] = xs[i];
        const float unit = x_unit_pixels(x_values, panel);
        if (params.dodge_width) {
            band = unit * *params.dodge_width;
            dodge = dodge_slots(data, x_values, n);
        } else {
            spread = unit * *params.jitter_width;
        }
    }
    const auto jitter = [&](std::size_t i) {
        // splitmix64 of the row: a fraction in [0, 1), then -1 to 1.
        std::uint64_t z = static_cast<std::uint64_t>(i) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        const double u = static_cast<double>(z >> 11) * 0x1.0p-53;
        return static_cast<float>(2.0 * u - 1.0) * spread;
    };

    // Where row i is drawn and its marker's radius; none when it is not.
    const auto drawn_at = [&](std::size_t i) -> std::optional<DrawnPoint> {
        const double x = xs[i];
        const double y = ys[i];
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        const double tx = apply_transform(panel.x_transform, x);
        const double ty = apply_transform(panel.y_transform, y);
        if (!std::isfinite(tx) || !std::isfinite(ty)) return std::nullopt;
        if (cull) {
            const double h = panel.flip ? ty : tx;
            const double v = panel.flip ? tx : ty;
            const double u = (h - panel.x_min) / (panel.x_max - panel.x_min);
            const double w = 1.0 - (v - panel.y_min) / (panel.y_max - panel.y_min);
            if (u < -margin_x || u > 1.0 + margin_x || w < -margin_y || w > 1.0 + margin_y) return std::nullopt;
        }
        PlotPoint at = panel.map(x, y);
        if (dodge || spread > 0.0f) {
            const float shift = dodge ? dodge->offset(i, band) : jitter(i);
            if (panel.flip) at.y -= shift;
            else at.x += shift;
        }
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;

        float radius = params.size;
        if (i < sizes.size() && std::isfinite(sizes[i]) && sizes[i] > 0) {
            if (size_max - size_min < 1e-12) {
                radius = 9.0f;
            } else {
                const float root = static_cast<float>(std::sqrt((sizes[i] - size_min) / (size_max - size_min)));
                radius = 2.0f + 14.0f * root;
            }
        }
        return DrawnPoint{at, radius};
    };

    // Calls place(i, at, radius, fill, shape, stroke) for every drawn row.
    const auto for_each_drawn_row = [&](auto&& place) {
        for (std::size_t i = 0; i < n; ++i) {
            if (const std::optional<DrawnPoint> d = drawn_at(i)) {
                place(i, d->at, d->radius, row_text(fills, i), row_text(shapes, i), row_text(strokes, i));
            }
        }
    };

    std::vector<Primitive> out;
    if (points_as_marker_rows(params, shapes, n)) {
        if (!fills && !strokes && n >= kRowsPlacedApartFrom) {
            prim::MarkerRows rows = layer_style_marker_rows(params, default_outline, layer_index, tooltip, hover, n,
                                                            xs, ys, drawn_at);
            if (rows.size() > 0) out.emplace_back(std::move(rows));
            return out;
        }
        prim::MarkerRows rows =
            points_marker_rows(params, default_outline, layer_index, tooltip, hover, n, xs, ys, for_each_drawn_row);
        if (rows.size() > 0) out.emplace_back(std::move(rows));
        return out;
    }

    out.reserve(n);
    for_each_drawn_row([&](std::size_t i, PlotPoint at, float radius, const std::string* fill,
                           const std::string* shape, const std::string* stroke) {
        const std::optional<Stroke> outline =
            stroke ? outline_stroke(*stroke, params.stroke_width) : default_outline;
        Primitive marker = draw_point_shape(fill ? std::string_view(*fill) : params.fill, outline,
                                            shape ? std::string_view(*shape) : params.shape, at.x,
                                            at.y, radius, params.alpha);
        std::optional<std::string> text;
        if (tooltip) text = expand_tooltip(*tooltip, xs[i], ys[i], std::nullopt);
        push_hoverable_row(out, std::move(marker), std::move(text), hover, layer_index, i);
    });
    return out;
}

}  // namespace mark::points
}  // namespace plotdsl
