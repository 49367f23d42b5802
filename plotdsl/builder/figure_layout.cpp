/*
 * Turns a document's text into one drawing, in one pass from parsing to merging. Both public entry
 * points go through build_document, which wraps a lone plot as a figure without subplots so that
 * figure_layout is the single way to build. There the grid is worked out first, then all panels
 * are built at their cell's size, and only then are they shifted and appended, because the clip-id
 * stride needs the largest id of the whole figure. The primitive helpers return changed copies and
 * leave their argument as it was.
 */
#include "plotdsl/builder/figure_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

// The canvas is widened to hold its columns at this width plus the gaps: three columns with a gap
// of 10 need 3 x 220 + 2 x 10 = 680 px, even if the figure asks for 500. A single column may still
// be narrower, since the fractions share out the total.
constexpr float kMinCellWidth = 220.0f;
constexpr float kMinCellHeight = 180.0f;
constexpr float kMinFractionSum = 0.000001f;
constexpr std::uint32_t kPanelIdStride = 100;

// Relative sizes divided by their sum; entries past the list take 1/count.
std::vector<float> fractions(const std::optional<std::vector<float>>& given, std::uint32_t count) {
    // Sizes 1 and 3 for two cells give 0.25 and 0.75.
    std::vector<float> out(count, 1.0f / static_cast<float>(count));
    if (!given) return out;
    float sum = -0.0f;
    for (float v : *given) sum += v;
    // std::max(NaN, x) returns the NaN, so without this test the divisor would be NaN and so would
    // every listed fraction.
    if (std::isnan(sum)) sum = kMinFractionSum;
    // The floor keeps a list of zeros at fraction 0 instead of 0 / 0.
    const float divisor = std::max(sum, kMinFractionSum);
    for (std::size_t c = 0; c < count && c < given->size(); ++c) out[c] = (*given)[c] / divisor;
    return out;
}

// max(a, b) where a NaN on one side yields the other.
float max_or_other(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

void move_point(float& x, float& y, float dx, float dy) {
    x += dx;
    y += dy;
}

// Hands f a mutable reference to each clip id, both where a ClipRect defines it and where another
// primitive refers to it. Treating the two alike is what keeps a reference paired with its
// rectangle after a shift.
template <class F>
void visit_clips(Primitive& p, F&& f) {
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, prim::Group>) {
                for (Primitive& child : v.children) visit_clips(child, f);
            } else if constexpr (std::is_same_v<T, prim::ClipRect>) {
                f(v.id);
            } else {
                if (v.clip) f(*v.clip);
            }
        },
        static_cast<PrimitiveStorage&>(p));
}

}  // namespace

Primitive translate_primitive(const Primitive& primitive, float dx, float dy) {
    Primitive out = primitive;
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, prim::Rect> || std::is_same_v<T, prim::ClipRect> ||
                          std::is_same_v<T, prim::Text>) {
                move_point(v.x, v.y, dx, dy);
            } else if constexpr (std::is_same_v<T, prim::Circle>) {
                move_point(v.cx, v.cy, dx, dy);
            } else if constexpr (std::is_same_v<T, prim::Line>) {
                move_point(v.x1, v.y1, dx, dy);
                move_point(v.x2, v.y2, dx, dy);
            } else if constexpr (std::is_same_v<T, prim::Polyline> || std::is_same_v<T, prim::Polygon>) {
                for (PlotPoint& p : v.points) move_point(p.x, p.y, dx, dy);
            } else if constexpr (std::is_same_v<T, prim::Path>) {
                for (PathSeg& s : v.segments) {
                    switch (s.kind) {
                    case PathSeg::Kind::MoveTo:
                    case PathSeg::Kind::LineTo: move_point(s.v[0], s.v[1], dx, dy); break;
                    // Both control points and the end point are absolute, so all three pairs move.
                    case PathSeg::Kind::CubicTo:
                        move_point(s.v[0], s.v[1], dx, dy);
                        move_point(s.v[2], s.v[3], dx, dy);
                        move_point(s.v[4], s.v[5], dx, dy);
                        break;
                    // Only the end point moves; v[0] to v[2] are the radii and the rotation, which
                    // a shift leaves alone.
                    case PathSeg::Kind::Arc: move_point(s.v[3], s.v[4], dx, dy); break;
                    case PathSeg::Kind::Close: break;
                    }
                }
            } else if constexpr (std::is_same_v<T, prim::Group>) {
                for (Primitive& child : v.children) child = translate_primitive(child, dx, dy);
            } else if constexpr (std::is_same_v<T, prim::MarkerRows>) {
                for (prim::MarkerRows::Marker& m : v.markers) move_point(m.cx, m.cy, dx, dy);
            }
        },
        static_cast<PrimitiveStorage&>(out));
    return out;
}

Primitive offset_clip_ids(const Primitive& primitive, std::uint32_t offset) {
    Primitive out = primitive;
    if (offset == 0) return out;
    visit_clips(out, [&](std::uint32_t& id) {
        // An offset would turn the marker into an ordinary id and so clip a primitive that must
        // not be.
        if (id != kNeverClip) id += offset;
    });
    return out;
}

std::uint32_t largest_clip_id(const Primitive& primitive) {
    std::uint32_t largest = 0;
    // visit_clips needs a mutable primitive, hence the copy, although the callback only reads.
    Primitive copy = primitive;
    visit_clips(copy, [&](std::uint32_t& id) {
        if (id != kNeverClip) largest = std::max(largest, id);
    });
    return largest;
}

platform::Result<BuiltPlot> figure_layout(const FigureSpec& figure, const DataSource& source) {
    if (figure.subplots.empty()) return plot_build(figure.base, source);
    const FigureLayout& layout = figure.layout;
    const auto count = static_cast<std::uint32_t>(figure.subplots.size());
    const std::uint32_t C = std::max<std::uint32_t>(layout.ncol, 1);
    // Without an explicit row count the division rounds up: five subplots in two columns give (5 +
    // 1) / 2 = 3 rows.
    std::uint32_t R = layout.nrow ? *layout.nrow : (count + C - 1) / C;
    // Matters for an explicit 0, which would make R - 1 wrap round below.
    R = std::max<std::uint32_t>(R, 1);
    const std::vector<float> col_fraction = fractions(layout.widths, C);
    const std::vector<float> row_fraction = fractions(layout.heights, R);
    const float W = max_or_other(figure.width, kMinCellWidth * static_cast<float>(C) +
                                                   static_cast<float>(C - 1) * layout.gap_x);
    const float H = max_or_other(figure.height, kMinCellHeight * static_cast<float>(R) +
                                                    static_cast<float>(R - 1) * layout.gap_y);
    // Gaps come off before the fractions apply. At W = 800 with a gap of 20, fractions 0.25 and
    // 0.75 share 780 px: widths 195 and 585, the second column starting at 0 + 195 + 20 = 215.
    const float free_w = std::max(W - static_cast<float>(C - 1) * layout.gap_x, 1.0f);
    const float free_h = std::max(H - static_cast<float>(R - 1) * layout.gap_y, 1.0f);
    std::vector<float> col_x(C), col_w(C), row_y(R), row_h(R);
    for (std::uint32_t c = 0; c < C; ++c) {
        col_w[c] = col_fraction[c] * free_w;
        col_x[c] = c == 0 ? 0.0f : col_x[c - 1] + col_w[c - 1] + layout.gap_x;
    }
    for (std::uint32_t r = 0; r < R; ++r) {
        row_h[r] = row_fraction[r] * free_h;
        row_y[r] = r == 0 ? 0.0f : row_y[r - 1] + row_h[r - 1] + layout.gap_y;
    }

    // Build every panel first: the clip-id shift depends on the ids in use.
    std::vector<BuiltPlot> panels;
    panels.reserve(count);
    std::uint32_t largest = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t c = i % C;
        // An explicit row count may be too small for the subplots, so later ones stay in the last
        // row rather than index past row_h. The placement loop below must clamp the same way, or a
        // panel would be drawn in a cell it was not sized for.
        const std::uint32_t r = std::min(i / C, R - 1);
        PlotSpec spec = figure.subplots[i];
        spec.width = col_w[c];
        spec.height = row_h[r];
        spec.background.reset();
        // All or nothing: a subplot with even one scale of its own takes none of the base's.
        if (spec.scales.empty()) spec.scales = figure.base.scales;
        auto built = plot_build(spec, source);
        if (!built) return platform::Err(built.message());
        // The panel's own canvas rectangle comes first; the figure's shows through.
        if (!built->primitives.empty()) built->primitives.erase(built->primitives.begin());
        for (const Primitive& p : built->primitives) largest = std::max(largest, largest_clip_id(p));
        panels.push_back(std::move(*built));
    }
    // Panel i's ids move by i x 100 while every id is below 100; beyond that
    // the stride grows past the largest id so that panels never share one.
    const std::uint32_t stride = largest < kPanelIdStride
                                     ? kPanelIdStride
                                     : (largest / kPanelIdStride + 1) * kPanelIdStride;

    BuiltPlot out;
    out.width = W;
    out.height = H;
    out.background = "#ffffff";
    prim::Rect canvas;
    canvas.width = W;
    canvas.height = H;
    canvas.fill = "#ffffff";
    out.primitives.emplace_back(std::move(canvas));
    for (std::uint32_t i = 0; i < count; ++i) {
        const float dx = col_x[i % C];
        const float dy = row_y[std::min(i / C, R - 1)];
        BuiltPlot& panel = panels[i];
        for (const Primitive& p : panel.primitives) {
            out.primitives.push_back(offset_clip_ids(translate_primitive(p, dx, dy), stride * i));
        }
        // Hover data holds data values and row numbers, not pixels, so it needs no shift, unlike
        // the hit regions below.
        for (HoverDatum& d : panel.hover_data) out.hover_data.push_back(std::move(d));
        out.data_marks += panel.data_marks;
        for (HitRegion h : panel.hit_regions) {
            h.x += dx;
            h.y += dy;
            out.hit_regions.push_back(h);
        }
    }
    return out;
}

namespace {

platform::Result<BuiltPlot> build_document(std::string_view text, const DataSource& source,
                                           const plot_theme::PlotThemeValues* theme,
                                           std::optional<std::pair<float, float>> canvas) {
    if (is_figure_text(text)) {
        auto figure = figure_parse(text);
        if (!figure) return platform::Err(figure.message());
        if (canvas) {
            figure->width = canvas->first;
            figure->height = canvas->second;
        }
        if (theme) plot_theme::fill_theme_params(*figure, *theme);
        return figure_layout(*figure, source);
    }
    auto spec = plot_parse(text);
    if (!spec) return platform::Err(spec.message());
    if (canvas) {
        // The size must be set on the spec itself: figure_layout passes only the base to
        // plot_build when there are no subplots.
        spec->width = canvas->first;
        spec->height = canvas->second;
    }
    // With its subplots left empty, this figure takes the early return in figure_layout, so no
    // grid, minimum cell size or white canvas is applied here.
    FigureSpec single;
    single.width = spec->width;
    single.height = spec->height;
    single.base = std::move(*spec);
    if (theme) plot_theme::fill_theme_params(single.base, *theme);
    return figure_layout(single, source);
}

}  // namespace

platform::Result<BuiltPlot> build_plot_document(std::string_view text, const DataSource& source,
                                                const plot_theme::PlotThemeValues* theme) {
    return build_document(text, source, theme, std::nullopt);
}

platform::Result<BuiltPlot> build_plot_document(std::string_view text, const DataSource& source,
                                                const plot_theme::PlotThemeValues* theme, float width, float height) {
    return build_document(text, source, theme, std::make_pair(width, height));
}

}  // namespace plotdsl
