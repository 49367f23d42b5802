// Sparkline payloads read into charts and painted inside their cells.
#include "datatable/render/sparkline.h"

#include "datatable/render/cell_style.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace datatable::render {

namespace {

// U+E000 followed by "SPK1|": eight bytes.
constexpr std::string_view kPrefix = "\xEE\x80\x80SPK1|";
constexpr float kLineWidth = 1.5f;
constexpr float kDot = 3;
constexpr float kMarker = 4;
// The fill is the line's own colour at this opacity, so the line stays visible on top of it.
constexpr float kAreaAlpha = 0.25f;
// Share of the plot height a bar takes on its side of the middle, leaving 5 % free at the top and
// at the bottom.
constexpr float kWinLossBar = 0.45f;

// The options text piece by piece: a bad piece is dropped, the others stay.
void read_options(std::string_view text, SparklineSpec& spec) {
    // One object takes every piece in turn, so what the pieces set adds up before it is copied to
    // the spec.
    sheetcore::SparklineOptions options;
    while (true) {
        const size_t at = text.find(';');
        // What the piece set before a fault stays set: "markers=first,last,xyz"
        // keeps first and last.
        (void)sheetcore::parse_sparkline_options(text.substr(0, at), options);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    spec.ymin = options.ymin;
    spec.ymax = options.ymax;
    spec.color = options.color;
    spec.negcolor = options.negcolor;
    spec.marker_minmax = options.minmax;
    spec.marker_first = options.first;
    spec.marker_last = options.last;
}

ui::Rgba ui_rgba(const sheetcore::Rgba& c) { return ui::Rgba{c.r, c.g, c.b, c.a}; }

}  // namespace

std::optional<SparklineSpec> parse_sparkline_spec(std::string_view text, ui::Hsla positive, ui::Hsla negative) {
    if (!text.starts_with(kPrefix)) return std::nullopt;
    text.remove_prefix(kPrefix.size());
    const size_t kind_end = text.find('|');
    const sheetcore::SparklineKind kind = sheetcore::SparklineKind::parse(text.substr(0, kind_end));
    // Without a '|' the kind was read from the whole rest. The npos test must come before kind_end
    // + 1, which would wrap to 0.
    if (kind == sheetcore::SparklineKind::None || kind_end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(kind_end + 1);
    const size_t options_end = text.find('|');
    if (options_end == std::string_view::npos) return std::nullopt;
    SparklineSpec spec;
    spec.kind = kind;
    spec.positive = positive;
    spec.negative = negative;
    read_options(text.substr(0, options_end), spec);
    const std::string_view values = text.substr(options_end + 1);
    if (values.empty()) return std::nullopt;
    spec.values = sheetcore::parse_sparkline_values(values, ',');
    // One present value is enough; gaps stay in the list because each still takes up a slot of the
    // chart's width.
    if (std::none_of(spec.values.begin(), spec.values.end(), [](const auto& v) { return v.has_value(); }))
        return std::nullopt;
    return spec;
}

std::optional<ui::AnyElement> parse_sparkline_text(std::string_view text, ui::Hsla positive, ui::Hsla negative) {
    auto spec = parse_sparkline_spec(text, positive, negative);
    if (!spec) return std::nullopt;
    // The canvas owns the spec, so it needs nothing of `text` later. The shapes are worked out at
    // each paint from the bounds given then.
    return ui::canvas([spec = std::move(*spec)](const ui::Bounds& b, ui::Painter& p) { paint_sparkline(spec, b, p); })
        .w(ui::percent(100))
        .h(ui::percent(100))
        .into_any();
}

SparklineShapes sparkline_shapes(const SparklineSpec& spec, const ui::Bounds& bounds) {
    SparklineShapes out;
    // One pixel is left free on each side: a cell of 80 x 20 gives a plot of 78 x 18.
    const float x0 = bounds.left() + 1, y0 = bounds.top() + 1;
    const float W = bounds.width() - 2, H = bounds.height() - 2;
    if (W < 2 || H < 2 || spec.values.empty()) return out;
    const float bottom = y0 + H;
    const ui::Hsla main = spec.color ? ui_rgba(*spec.color).to_hsla() : spec.positive;
    const ui::Hsla minus = spec.negcolor ? ui_rgba(*spec.negcolor).to_hsla() : spec.negative;

    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    for (const auto& v : spec.values)
        if (v) {
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
        }
    if (spec.kind == sheetcore::SparklineKind::Column) {
        // Bars stand on zero, so zero must be in the range: values 5 to 10 give 0 to 10, and the
        // bar for 5 is half the height.
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    // Given bounds replace the data's, including the zero just added for columns. Values outside
    // them are held at the plot's edge by y_of.
    if (spec.ymin) lo = *spec.ymin;
    if (spec.ymax) hi = *spec.ymax;
    if (lo >= hi) {
        // Equal values need a range to divide by: all 7 gives a pad of 3.5 and 3.5 to 10.5, a line
        // at mid-height. For ymin=10 and ymax=0 the pad is 5; 0 + 5 is not above 10 - 5, so the
        // range becomes 5 to 15.
        const double pad = std::max(std::abs(lo), 1.0) * 0.5;
        // Bounds given the wrong way round by more than the pad (ymin=10;
        // ymax=0) would leave no range at all: the pad then goes around the
        // lower bound alone.
        hi = hi + pad > lo - pad ? hi + pad : lo + pad;
        lo -= pad;
    }
    constexpr double kLargest = std::numeric_limits<double>::max();
    // The pad can push a very large bound to infinity; this brings it back to a finite number.
    lo = std::clamp(lo, -kLargest, kLargest);
    hi = std::clamp(hi, -kLargest, kLargest);
    // Values from -1E308 to 1E308 span more than a double holds: their
    // place is then taken in halves, so that no point lands at NaN.
    const double scale = std::isfinite(hi - lo) ? 1.0 : 0.5;
    // Each side is scaled before the subtraction, since the plain difference is what may overflow.
    const double range = hi * scale - lo * scale;
    const float n = static_cast<float>(spec.values.size());
    const float s = W / n;
    auto y_of = [&](double v) {
        // Screen y grows downwards, so lo lies at the bottom and hi at the top. With a range of 0
        // to 10 and H = 18, the value 7.5 lands 13.5 above the bottom.
        return bottom - static_cast<float>(std::clamp((v * scale - lo * scale) / range, 0.0, 1.0)) * H;
    };

    if (spec.kind == sheetcore::SparklineKind::Column || spec.kind == sheetcore::SparklineKind::WinLoss) {
        // Ten values over 78 pixels get slots of 7.8 and bars of 6.8, with half a pixel free on
        // either side. Slots under 3 pixels have no gap, and bars never get thinner than half a
        // pixel.
        const float g = s >= 3 ? 1.0f : 0.0f;
        const float bar = std::max(s - g, 0.5f);
        // If the bounds leave zero out, y_of holds this line at the nearer edge: with ymin=5 the
        // bars stand on the bottom.
        const float z = y_of(0.0);
        const float m = y0 + 0.5f * H;
        for (size_t i = 0; i < spec.values.size(); ++i) {
            if (!spec.values[i]) continue;
            const double v = *spec.values[i];
            const float x = x0 + static_cast<float>(i) * s + g / 2;
            if (spec.kind == sheetcore::SparklineKind::Column) {
                if (v >= 0) {
                    // At least one pixel high, so a zero still shows as a thin bar in the main
                    // colour.
                    const float h = std::max(z - y_of(v), 1.0f);
                    out.rects.push_back({{{x, z - h}, {bar, h}}, 0, main});
                } else {
                    // With ymin=0 the zero line is the plot's bottom, and the one-pixel bar of a
                    // negative value falls in the free margin, still inside the clip.
                    const float h = std::max(y_of(v) - z, 1.0f);
                    out.rects.push_back({{{x, z}, {bar, h}}, 0, minus});
                }
            } else if (v > 0) {
                // Only the sign counts here, not the size. A zero draws nothing but keeps its
                // slot.
                out.rects.push_back({{{x, m - kWinLossBar * H}, {bar, kWinLossBar * H}}, 0, main});
            } else if (v < 0) {
                out.rects.push_back({{{x, m}, {bar, kWinLossBar * H}}, 0, minus});
            }
        }
        return out;
    }

    // Line and area: runs of present values, broken at gaps.
    auto point_of = [&](size_t i) { return ui::Point{x0 + (static_cast<float>(i) + 0.5f) * s, y_of(*spec.values[i])}; };
    std::vector<ui::Point> run;
    // Two or more points make a line, and a lone value a dot, since a single point has no line to
    // stroke. An empty run, as between two gaps in a row, adds nothing.
    auto end_run = [&] {
        if (run.size() == 1) {
            out.rects.push_back({{{run[0].x - kDot / 2, run[0].y - kDot / 2}, {kDot, kDot}}, kDot / 2, main});
        } else if (run.size() >= 2) {
            if (spec.kind == sheetcore::SparklineKind::Area) {
                std::vector<ui::Point> poly = run;
                // The polygon is closed along the plot's bottom edge, not along zero, so values
                // below zero are also filled downwards.
                poly.push_back({run.back().x, bottom});
                poly.push_back({run.front().x, bottom});
                out.areas.push_back({std::move(poly), main.opacity(kAreaAlpha)});
            }
            out.lines.push_back({run, main});
        }
        run.clear();
    };
    // The values 1, 2, gap, 4 give a line through the first two and a dot for the last.
    for (size_t i = 0; i < spec.values.size(); ++i) {
        if (spec.values[i]) run.push_back(point_of(i));
        else end_run();
    }
    // The last run has no gap after it to end it.
    end_run();

    if (spec.marker_first || spec.marker_last || spec.marker_minmax) {
        std::optional<size_t> first, last, max_at, min_at;
        for (size_t i = 0; i < spec.values.size(); ++i) {
            if (!spec.values[i]) continue;
            if (!first) first = i;
            last = i;
            // Of equal values the last is the maximum and the first the minimum: 3, 1, 3, 1 marks
            // indices 2 and 1.
            if (!max_at || *spec.values[i] >= *spec.values[*max_at]) max_at = i;
            if (!min_at || *spec.values[i] < *spec.values[*min_at]) min_at = i;
        }
        auto marker = [&](size_t i, ui::Hsla color) {
            const ui::Point p = point_of(i);
            out.markers.push_back({{{p.x - kMarker / 2, p.y - kMarker / 2}, {kMarker, kMarker}}, kMarker / 2, color});
        };
        if (spec.marker_first && first) marker(*first, main);
        if (spec.marker_last && last) marker(*last, main);
        if (spec.marker_minmax && max_at) marker(*max_at, main);
        // Added last, so it is painted over another marker on the same point: a first value that
        // is also the minimum shows the second colour.
        if (spec.marker_minmax && min_at) marker(*min_at, minus);
    }
    return out;
}

void paint_sparkline(const SparklineSpec& spec, const ui::Bounds& bounds, ui::Painter& painter) {
    const SparklineShapes shapes = sparkline_shapes(spec, bounds);
    // Areas and markers come only with a line or a dot, so these two lists tell whether there is
    // anything to paint. Returning before push_clip keeps the clips paired.
    if (shapes.rects.empty() && shapes.lines.empty()) return;
    painter.push_clip(bounds);
    auto fill = [&](const SparklineShapes::Rect& r) {
        ui::Quad q;
        q.bounds = r.bounds;
        q.background = r.color;
        q.corner_radii = ui::Corners<float>{r.radius, r.radius, r.radius, r.radius};
        painter.paint_quad(q);
    };
    auto path_of = [](const std::vector<ui::Point>& pts, bool closed) {
        ui::Path path;
        // Needs at least one point; lines and areas are built from runs of two or more.
        path.move_to(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) path.line_to(pts[i]);
        if (closed) path.close();
        return path;
    };
    for (const auto& r : shapes.rects) fill(r);
    for (const auto& a : shapes.areas) painter.fill_path(path_of(a.points, true), a.color);
    for (const auto& l : shapes.lines) painter.stroke_path(path_of(l.points, false), ui::Stroke{kLineWidth, l.color, {}, 4});
    for (const auto& m : shapes.markers) fill(m);
    painter.pop_clip();
}

}  // namespace datatable::render
