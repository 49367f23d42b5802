// The painter on QPainter. Axis-aligned quads without radii are filled as
// plain rectangles without antialiasing so 1 px borders stay crisp (those
// thinner than a device pixel are antialiased, painted as coverage);
// rounded shapes, paths and icons are antialiased.
#include "platform/ui/detail/qt_painter.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QSvgRenderer>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/ui/detail/text_data.h"

namespace ui {

Transform Transform::rotate(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

Transform Transform::then(const Transform& o) const {
    // (this ∘ o)(p) = this(o(p))
    return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

namespace detail {

QColor to_qcolor(Hsla c) {
    // Frames paint the same few colours thousands of times; the UI thread
    // keeps the last conversions.
    struct Memo {
        Hsla key;
        QColor value;
    };
    thread_local Memo memo[8];
    thread_local unsigned next = 0;
    for (const Memo& m : memo)
        if (m.key == c && m.value.isValid()) return m.value;
    Rgba r = c.to_rgba();
    QColor q = QColor::fromRgbF(r.r, r.g, r.b, r.a);
    memo[next++ % 8] = {c, q};
    return q;
}

namespace {

QRectF to_qrect(const Bounds& b) { return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height); }

bool has_radii(const Corners<float>& r) {
    return r.top_left > 0 || r.top_right > 0 || r.bottom_right > 0 || r.bottom_left > 0;
}

// Radii scaled down together when adjacent ones would overlap.
Corners<float> fit_radii(const Corners<float>& r, float w, float h) {
    float f = 1;
    auto limit = [&](float sum, float len) {
        if (sum > len && sum > 0) f = std::min(f, len / sum);
    };
    limit(r.top_left + r.top_right, w);
    limit(r.bottom_left + r.bottom_right, w);
    limit(r.top_left + r.bottom_left, h);
    limit(r.top_right + r.bottom_right, h);
    return {r.top_left * f, r.top_right * f, r.bottom_right * f, r.bottom_left * f};
}

QPainterPath rounded_path(const QRectF& rc, Corners<float> r) {
    r = fit_radii(r, static_cast<float>(rc.width()), static_cast<float>(rc.height()));
    QPainterPath p;
    const qreal l = rc.left(), t = rc.top(), rt = rc.right(), b = rc.bottom();
    p.moveTo(l + r.top_left, t);
    p.lineTo(rt - r.top_right, t);
    if (r.top_right > 0) p.arcTo(rt - 2 * r.top_right, t, 2 * r.top_right, 2 * r.top_right, 90, -90);
    p.lineTo(rt, b - r.bottom_right);
    if (r.bottom_right > 0) p.arcTo(rt - 2 * r.bottom_right, b - 2 * r.bottom_right, 2 * r.bottom_right, 2 * r.bottom_right, 0, -90);
    p.lineTo(l + r.bottom_left, b);
    if (r.bottom_left > 0) p.arcTo(l, b - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
    p.lineTo(l, t + r.top_left);
    if (r.top_left > 0) p.arcTo(l, t, 2 * r.top_left, 2 * r.top_left, 180, -90);
    p.closeSubpath();
    return p;
}

QPainterPath to_qpath(const Path& path) {
    QPainterPath q;
    for (const Path::Command& c : path.commands()) {
        switch (c.verb) {
            case Path::Verb::Move: q.moveTo(c.p[0].x, c.p[0].y); break;
            case Path::Verb::Line: q.lineTo(c.p[0].x, c.p[0].y); break;
            case Path::Verb::Quad: q.quadTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y); break;
            case Path::Verb::Cubic:
                q.cubicTo(c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
                break;
            case Path::Verb::Close: q.closeSubpath(); break;
        }
    }
    return q;
}

QPen dashed_pen(QColor color, float width) {
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    // Dashes and gaps of three line widths, at least 2 px each.
    qreal unit = std::max<qreal>(3.0, 2.0 / std::max(0.01f, width));
    pen.setDashPattern({unit, unit});
    return pen;
}

// The box radius blur_alpha uses for `sigma` (0 when it does not blur).
int blur_box_radius(float sigma) {
    if (sigma <= 0.25f) return 0;
    const int box = static_cast<int>(std::lround(std::sqrt(4.0 * sigma * sigma + 1.0)));
    return std::max(1, box / 2);
}

// Three box-blur passes over the alpha channel approximate a Gaussian of
// standard deviation `sigma`.
void blur_alpha(QImage& img, float sigma) {
    const int r = blur_box_radius(sigma);
    if (r == 0) return;
    const int w = img.width(), h = img.height();
    std::vector<int> buf(static_cast<size_t>(std::max(w, h)));
    // The pixels once: asking for a scan line per pixel detaches each time.
    uchar* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    auto pass = [&](bool horizontal) {
        int lines = horizontal ? h : w, len = horizontal ? w : h;
        for (int li = 0; li < lines; ++li) {
            auto at = [&](int i) -> uchar& {
                const qsizetype x = horizontal ? i : li, y = horizontal ? li : i;
                return bits[y * stride + x * 4 + 3];
            };
            for (int i = 0; i < len; ++i) buf[static_cast<size_t>(i)] = at(i);
            int sum = 0;
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < len) ? buf[static_cast<size_t>(i)] : 0;
            for (int i = 0; i < len; ++i) {
                at(i) = static_cast<uchar>(sum / (2 * r + 1));
                int out = i - r, in = i + r + 1;
                if (out >= 0) sum -= buf[static_cast<size_t>(out)];
                if (in < len) sum += buf[static_cast<size_t>(in)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Caches

struct PaintCaches::Impl {
    struct Entry {
        QImage image;
        bool used = true;
    };
    std::unordered_map<std::string, Entry> svgs;
    std::unordered_map<std::string, Entry> shadows;
    struct LineKey {
        uint64_t line;
        uint32_t rgba;
        int32_t dpr_x100;
        int32_t quarters;
        bool operator==(const LineKey&) const = default;
    };
    struct LineKeyHash {
        size_t operator()(const LineKey& k) const {
            uint64_t h = k.line * 0x9E3779B97F4A7C15ull;
            h ^= (static_cast<uint64_t>(k.rgba) << 32 | static_cast<uint32_t>(k.dpr_x100 * 64 + k.quarters)) +
                 0x7F4A7C15ull + (h << 6) + (h >> 2);
            return static_cast<size_t>(h);
        }
    };
    std::unordered_map<LineKey, Entry, LineKeyHash> lines;
    // Antialiased paths (a sparkline's line and area) by what they draw and
    // where: empty until a second frame draws the same key.
    std::unordered_map<std::string, Entry> paths;
    std::string key;
    // New lines are drawn into one scratch image under one painter that
    // stays open, and copied out: a frame that brings a window of new texts
    // draws hundreds, and opening a painter on each line's own image cost
    // as much as drawing its glyphs. Each line's rectangle is cleared before
    // its glyphs are drawn at the same place as on an image of its own, so
    // the copy holds the same pixels.
    QImage scratch;
    std::unique_ptr<QPainter> scratch_painter;
    QImage scratch_line(int w, int h, float dpr, const QColor& pen, QPointF origin,
                        const QList<QGlyphRun>& runs);
};

QImage PaintCaches::Impl::scratch_line(int w, int h, float dpr, const QColor& pen, QPointF origin,
                                       const QList<QGlyphRun>& runs) {
    // A line larger than the scratch may grow to is drawn on an image of its
    // own, so that one long line does not keep megabytes for the window's life.
    constexpr int kScratchMaxWidth = 4096, kScratchMaxHeight = 256;
    if (w > kScratchMaxWidth || h > kScratchMaxHeight) {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setPen(pen);
            for (const QGlyphRun& g : runs) p.drawGlyphRun(origin, g);
        }
        return img;
    }
    if (scratch.isNull() || scratch.width() < w || scratch.height() < h || scratch.devicePixelRatio() != dpr) {
        scratch_painter.reset();
        scratch = QImage(std::max({w, scratch.width(), 1024}), std::max({h, scratch.height(), 64}),
                         QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(dpr);
    }
    if (!scratch_painter) {
        scratch.fill(Qt::transparent);
        scratch_painter = std::make_unique<QPainter>(&scratch);
    } else {
        // Cleared through the bits under the open painter: the scratch is
        // never shared (lines leave it by copy), so these are the pixels the
        // painter draws on, not a detached copy.
        const auto row_bytes = static_cast<size_t>(w) * sizeof(uint32_t);
        uchar* bits = scratch.bits();
        const auto stride = static_cast<size_t>(scratch.bytesPerLine());
        for (int y = 0; y < h; ++y) std::memset(bits + static_cast<size_t>(y) * stride, 0, row_bytes);
    }
    scratch_painter->setPen(pen);
    for (const QGlyphRun& g : runs) scratch_painter->drawGlyphRun(origin, g);
    QImage img = scratch.copy(0, 0, w, h);
    img.setDevicePixelRatio(dpr);
    return img;
}

PaintCaches::PaintCaches() : impl_(std::make_unique<Impl>()) {}
PaintCaches::~PaintCaches() = default;

const QImage& PaintCaches::svg(const SvgSource& svg, int pw, int ph, Hsla tint) {
    std::string& key = impl_->key;
    key.clear();
    fmt::format_to(std::back_inserter(key), "{}|{}x{}|{:08x}", svg.key, pw, ph, tint.to_rgba().to_u32());
    auto it = impl_->svgs.find(key);
    if (it != impl_->svgs.end()) {
        it->second.used = true;
        return it->second.image;
    }
    QImage img(std::max(1, pw), std::max(1, ph), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (svg.bytes) {
        QSvgRenderer renderer(QByteArray(svg.bytes->data(), static_cast<qsizetype>(svg.bytes->size())));
        if (renderer.isValid()) {
            // Rendered four times larger and scaled down: Qt's rasteriser
            // gives thin strokes (an icon's 1 px lines) half coverage on
            // two pixels, where averaging the finer raster gives each pixel
            // the share of it the stroke really covers.
            constexpr int kSupersample = 4;
            QImage fine(img.width() * kSupersample, img.height() * kSupersample, QImage::Format_ARGB32_Premultiplied);
            fine.fill(Qt::transparent);
            {
                QPainter p(&fine);
                p.setRenderHint(QPainter::Antialiasing);
                renderer.render(&p, QRectF(0, 0, fine.width(), fine.height()));
            }
            img = fine.scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QPainter p(&img);
            // Keep the icon's coverage, painted in the tint.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(img.rect(), to_qcolor(tint));
        }
    }
    return impl_->svgs.emplace(key, Impl::Entry{std::move(img), true}).first->second.image;
}

namespace {

// `small` widened by `dx` and heightened by `dy` pixels: its column and row
// `reach` repeated in the middle, the rest kept at both ends.
QImage widen_slices(const QImage& small, int dx, int dy, int reach) {
    const int sw = small.width(), sh = small.height();
    QImage out(sw + dx, sh + dy, small.format());
    for (int y = 0; y < out.height(); ++y) {
        const int from_y = y <= reach ? y : y >= reach + dy ? y - dy : reach;
        const auto* src = reinterpret_cast<const uint32_t*>(small.constScanLine(std::min(from_y, sh - 1)));
        auto* dst = reinterpret_cast<uint32_t*>(out.scanLine(y));
        const int left = std::min(reach + 1, sw);
        std::copy(src, src + left, dst);
        std::fill(dst + left, dst + left + dx, src[std::min(reach, sw - 1)]);
        std::copy(src + left, src + sw, dst + left + dx);
    }
    return out;
}

}  // namespace

QImage shadow_image(float w, float h, const Corners<float>& radii, const BoxShadow& s, float dpr, bool slices) {
    const float margin = s.blur_radius + std::max(0.0f, s.spread_radius);
    const float bw = std::max(0.0f, w + 2 * s.spread_radius), bh = std::max(0.0f, h + 2 * s.spread_radius);
    const int full_w = std::max(1, static_cast<int>(std::ceil((w + 2 * margin) * dpr)));
    const int full_h = std::max(1, static_cast<int>(std::ceil((h + 2 * margin) * dpr)));
    // CSS blur radius is twice the Gaussian's standard deviation.
    const float sigma = s.blur_radius / 2 * dpr;
    Corners<float> r{radii.top_left + s.spread_radius, radii.top_right + s.spread_radius,
                     radii.bottom_right + s.spread_radius, radii.bottom_left + s.spread_radius};
    for (float* v : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left}) *v = std::max(0.0f, *v);
    // Away from the corners and from the blur's reach of them, every column
    // (row) of a large mask is the same: the mask is made at most
    // 2 * reach + 1 pixels wide (high) and its middle repeated.
    const float corner = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left});
    const int reach = static_cast<int>(std::ceil(margin * dpr)) + static_cast<int>(std::ceil(corner * dpr)) +
                      3 * blur_box_radius(sigma) + 2;
    const int core = 2 * reach + 1;
    const int dx = slices && full_w > core ? full_w - core : 0;
    const int dy = slices && full_h > core ? full_h - core : 0;
    QImage img(full_w - dx, full_h - dy, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        float off = margin - std::max(0.0f, s.spread_radius) + (s.spread_radius < 0 ? -s.spread_radius : 0);
        p.fillPath(rounded_path(QRectF(off, off, bw - static_cast<float>(dx) / dpr, bh - static_cast<float>(dy) / dpr), r),
                   Qt::white);
    }
    blur_alpha(img, sigma);
    if (dx > 0 || dy > 0) img = widen_slices(img, dx, dy, reach);
    {
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // In bands of 64 rows, blended on this thread (see fill_in_bands).
        const QColor colour = to_qcolor(s.color);
        for (int y = 0; y < img.height(); y += 64) p.fillRect(QRect(0, y, img.width(), std::min(64, img.height() - y)), colour);
    }
    return img;
}

const QImage& PaintCaches::shadow(float w, float h, const Corners<float>& radii, const BoxShadow& s, float dpr) {
    std::string& key = impl_->key;
    key.clear();
    fmt::format_to(std::back_inserter(key), "{:.1f}|{:.1f}|{}|{}|{}|{}|{}|{}|{:08x}|{}", w, h, radii.top_left,
                   radii.top_right, radii.bottom_right, radii.bottom_left, s.blur_radius, s.spread_radius,
                   s.color.to_rgba().to_u32(), dpr);
    auto it = impl_->shadows.find(key);
    if (it != impl_->shadows.end()) {
        it->second.used = true;
        return it->second.image;
    }
    return impl_->shadows.emplace(key, Impl::Entry{shadow_image(w, h, radii, s, dpr, true), true}).first->second.image;
}

const QImage& PaintCaches::line(const ShapedLine& line, Hsla color, float dpr, int qx, int qy) {
    const ShapedLineData* d = line.data();
    const QColor qc = to_qcolor(color);
    Impl::LineKey key{d->id, color.to_rgba().to_u32(), static_cast<int32_t>(std::lround(dpr * 100)), qx * 4 + qy};
    auto it = impl_->lines.find(key);
    if (it != impl_->lines.end()) {
        it->second.used = true;
        return it->second.image;
    }
    const int w = static_cast<int>(std::ceil((d->width + 3) * dpr));
    const int h = static_cast<int>(std::ceil((d->ascent + d->descent + 3) * dpr));
    const QPointF origin(1 + qx / 4.0, 1 + qy / 4.0);
    QImage img = impl_->scratch_line(std::max(1, w), std::max(1, h), dpr, qc, origin, d->glyph_runs);
    return impl_->lines.emplace(key, Impl::Entry{std::move(img), true}).first->second.image;
}

void PaintCaches::end_frame() {
    auto sweep = [](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            if (!it->second.used) {
                it = map.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
    };
    sweep(impl_->svgs);
    sweep(impl_->shadows);
    sweep(impl_->lines);
    sweep(impl_->paths);
}

size_t PaintCaches::path_layers() const {
    size_t n = 0;
    for (const auto& [_, e] : impl_->paths) n += e.image.isNull() ? 0 : 1;
    return n;
}

QImage* PaintCaches::path_layer(const std::string& key, int w, int h, bool& fresh) {
    fresh = false;
    auto it = impl_->paths.find(key);
    if (it == impl_->paths.end()) {
        impl_->paths.emplace(key, Impl::Entry{QImage(), true});
        return nullptr;
    }
    it->second.used = true;
    if (it->second.image.isNull()) {
        it->second.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        it->second.image.fill(Qt::transparent);
        fresh = true;
    }
    return &it->second.image;
}

// ---------------------------------------------------------------------------
// QtPainter

QtPainter::QtPainter(QPainter& painter, PaintCaches& caches, Bounds viewport)
    : p_(painter),
      caches_(caches),
      outer_clip_(painter.hasClipping()),
      dpr_(painter.device()->devicePixelRatioF()) {
    clips_.push_back(viewport);
}

QtPainter::QtPainter(QPainter& painter, PaintCaches& caches, Bounds viewport, QImage& target)
    : QtPainter(painter, caches, viewport) {
    clear_target_ = &target;
}

// A frame that drew nothing still leaves a cleared target.
QtPainter::~QtPainter() { settle(); }

void QtPainter::clear_now() {
    QImage* target = clear_target_;
    clear_target_ = nullptr;
    target->fill(Qt::transparent);
}

// An unantialiased opaque fill in the source-over mode writes its colour
// whatever lies below; it reaches every pixel when nothing clips, turns or
// fades it and its device rectangle holds the whole target.
bool QtPainter::covers_target(const QRectF& r, const QColor& c) const {
    if (!c.rgba64().isOpaque() || p_.hasClipping() || !p_.transform().isIdentity() || p_.opacity() != 1.0 ||
        p_.compositionMode() != QPainter::CompositionMode_SourceOver || p_.brushOrigin() != QPointF(0, 0))
        return false;
    const qreal dpr = dpr_;
    return r.left() <= 0 && r.top() <= 0 && r.right() * dpr >= clear_target_->width() &&
           r.bottom() * dpr >= clear_target_->height();
}

// The raster engine hands a blended fill of 96 device rows or more to its
// own worker threads and waits for them, so a frame drawn while other
// threads keep every core busy (a recalculation) waits for a worker to be
// scheduled. A tall unantialiased fill goes in bands of at most 64 device
// rows, cut at whole device rows: each band is blended on the painting
// thread, and every pixel gets what the single fill gave it. False when
// the fill is not banded (a rotated or sheared painter, a short fill).
bool QtPainter::fill_in_bands(const QRectF& r, const QColor& c) {
    constexpr int kBandRows = 64;
    const QTransform& t = p_.transform();
    if (t.type() > QTransform::TxScale || t.m22() <= 0) return false;
    const qreal sy = t.m22(), dy = t.dy();
    const qreal top = r.top() * sy + dy, bottom = r.bottom() * sy + dy;
    // The engine's own rounding of the edges to device rows.
    const int row0 = static_cast<int>(std::lround(top)), row1 = static_cast<int>(std::lround(bottom));
    if (row1 - row0 < 96) return false;
    for (int a = row0; a < row1; a += kBandRows) {
        const int b = std::min(row1, a + kBandRows);
        // Inner cuts on whole rows, the outer edges as given.
        const qreal y0 = a == row0 ? r.top() : (a - dy) / sy;
        const qreal y1 = b == row1 ? r.bottom() : (b - dy) / sy;
        p_.fillRect(QRectF(r.left(), y0, r.width(), y1 - y0), c);
    }
    return true;
}

// QPainter passes every hint change on to its engine, which works out its
// fill functions again even when nothing changed; a frame sets the same
// hint thousands of times.
void QtPainter::hint(QPainter::RenderHint h, bool on) {
    if (p_.testRenderHint(h) != on) p_.setRenderHint(h, on);
}

void QtPainter::paint_quad(const Quad& q) {
    const Bounds& b = q.bounds;
    if (b.size.width <= 0 || b.size.height <= 0) return;
    const bool rounded = has_radii(q.corner_radii);
    const Edges<float>& bw = q.border_widths;
    const bool any_border = (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && q.border_color.a > 0;
    const QColor border = to_qcolor(q.border_color);

    if (!rounded) {
        // A rectangle thinner than a device pixel (a hairline border strip)
        // is filled with antialiasing: it paints as partial coverage of the
        // pixel it crosses instead of vanishing or snapping to a whole one.
        const qreal dpr = dpr_;
        auto fill = [&](const QRectF& r, const QColor& c) {
            const bool thin = r.width() * dpr < 1 || r.height() * dpr < 1;
            hint(QPainter::Antialiasing, thin);
            if (thin || !fill_in_bands(r, c)) p_.fillRect(r, c);
        };
        hint(QPainter::Antialiasing, false);
        if (clear_target_ && !(q.background && covers_target(to_qrect(b), to_qcolor(*q.background)))) clear_now();
        clear_target_ = nullptr;
        if (q.background && q.background->a > 0) fill(to_qrect(b), to_qcolor(*q.background));
        if (!any_border) return;
        if (q.border_style == BorderStyle::Solid) {
            if (bw.top > 0) fill(QRectF(b.left(), b.top(), b.width(), bw.top), border);
            if (bw.bottom > 0) fill(QRectF(b.left(), b.bottom() - bw.bottom, b.width(), bw.bottom), border);
            if (bw.left > 0) fill(QRectF(b.left(), b.top() + bw.top, bw.left, b.height() - bw.top - bw.bottom), border);
            if (bw.right > 0)
                fill(QRectF(b.right() - bw.right, b.top() + bw.top, bw.right, b.height() - bw.top - bw.bottom), border);
            hint(QPainter::Antialiasing, false);
            return;
        }
        // Dashed: one dashed line along the middle of each side.
        hint(QPainter::Antialiasing, true);
        auto side = [&](float w, QPointF a, QPointF z) {
            if (w <= 0) return;
            p_.setPen(dashed_pen(border, w));
            p_.drawLine(a, z);
        };
        side(bw.top, {b.left(), b.top() + bw.top / 2}, {b.right(), b.top() + bw.top / 2});
        side(bw.bottom, {b.left(), b.bottom() - bw.bottom / 2}, {b.right(), b.bottom() - bw.bottom / 2});
        side(bw.left, {b.left() + bw.left / 2, b.top()}, {b.left() + bw.left / 2, b.bottom()});
        side(bw.right, {b.right() - bw.right / 2, b.top()}, {b.right() - bw.right / 2, b.bottom()});
        p_.setPen(Qt::NoPen);
        return;
    }

    settle();
    hint(QPainter::Antialiasing, true);
    const QRectF outer_rc = to_qrect(b);
    QPainterPath outer = rounded_path(outer_rc, q.corner_radii);
    if (q.background && q.background->a > 0) p_.fillPath(outer, to_qcolor(*q.background));
    if (!any_border) return;
    if (q.border_style == BorderStyle::Solid) {
        QRectF inner_rc = outer_rc.adjusted(bw.left, bw.top, -bw.right, -bw.bottom);
        Corners<float> ir{std::max(0.0f, q.corner_radii.top_left - std::max(bw.top, bw.left)),
                          std::max(0.0f, q.corner_radii.top_right - std::max(bw.top, bw.right)),
                          std::max(0.0f, q.corner_radii.bottom_right - std::max(bw.bottom, bw.right)),
                          std::max(0.0f, q.corner_radii.bottom_left - std::max(bw.bottom, bw.left))};
        // The inner outline lies inside the outer one, so filling both with
        // the odd-even rule paints the ring without a path subtraction
        // (which costs more than the fill itself).
        QPainterPath ring = outer;
        if (inner_rc.width() > 0 && inner_rc.height() > 0) {
            ring.addPath(rounded_path(inner_rc, ir));
            ring.setFillRule(Qt::OddEvenFill);
        }
        p_.fillPath(ring, border);
    } else {
        float w = std::max({bw.top, bw.right, bw.bottom, bw.left});
        QRectF mid = outer_rc.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        Corners<float> mr{std::max(0.0f, q.corner_radii.top_left - w / 2), std::max(0.0f, q.corner_radii.top_right - w / 2),
                          std::max(0.0f, q.corner_radii.bottom_right - w / 2),
                          std::max(0.0f, q.corner_radii.bottom_left - w / 2)};
        p_.strokePath(rounded_path(mid, mr), dashed_pen(border, w));
    }
}

void QtPainter::paint_shadow(const Bounds& b, const Corners<float>& radii, const BoxShadow& s) {
    if (s.color.a <= 0 || b.empty()) return;
    settle();
    const float dpr = static_cast<float>(dpr_);
    const QImage& img = caches_.shadow(b.width(), b.height(), radii, s, dpr);
    const float margin = s.blur_radius + std::max(0.0f, s.spread_radius);
    QRectF target(b.left() + s.offset.x - margin, b.top() + s.offset.y - margin, img.width() / dpr, img.height() / dpr);
    p_.drawImage(target, img);
}

// An antialiased path drawn the same way at the same place frame after
// frame (a kept row's sparkline) is rasterised once into an image of its
// own, at the same fraction of a pixel, and blitted at the whole pixel:
// the rasteriser's coverage does not change under a whole-pixel shift, and
// blending a colour at a coverage onto transparent pixels and then the
// result over the target gives the target the same bytes as blending it
// there directly. Each path is a layer of its own, so paths drawn over one
// another keep their order. Only under a translation, at full opacity, at
// a pixel ratio of 1 and in the source-over mode; a key seen for the first
// time is drawn directly.
bool QtPainter::paint_path_layer(const Path& path, char kind, const QPen* pen, const QColor& fill, float reach) {
    const QTransform& t = p_.transform();
    if (dpr_ != 1 || t.type() > QTransform::TxTranslate || p_.opacity() != 1.0 ||
        p_.compositionMode() != QPainter::CompositionMode_SourceOver || path.empty())
        return false;
    float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = std::numeric_limits<float>::lowest(), y1 = x1;
    for (const Path::Command& c : path.commands()) {
        const int n = c.verb == Path::Verb::Close ? 0 : c.verb == Path::Verb::Quad ? 2 : c.verb == Path::Verb::Cubic ? 3 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, c.p[i].x), x1 = std::max(x1, c.p[i].x);
            y0 = std::min(y0, c.p[i].y), y1 = std::max(y1, c.p[i].y);
        }
    }
    if (!(x0 <= x1 && y0 <= y1)) return false;
    const double dx = x0 - reach + t.dx(), dy = y0 - reach + t.dy();
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > 1e6 || std::abs(dy) > 1e6) return false;
    const double ix = std::floor(dx), iy = std::floor(dy);
    const int w = static_cast<int>(std::ceil(x1 - x0 + 2 * reach)) + 2;
    const int h = static_cast<int>(std::ceil(y1 - y0 + 2 * reach)) + 2;
    constexpr int kMaxSide = 1024, kMaxPixels = 128 * 1024;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;

    std::string key;
    key.reserve(64 + path.commands().size() * sizeof(Path::Command));
    key.push_back(kind);
    const double tx = t.dx(), ty = t.dy();
    key.append(reinterpret_cast<const char*>(&tx), sizeof tx);
    key.append(reinterpret_cast<const char*>(&ty), sizeof ty);
    const QRgb rgba = pen ? pen->color().rgba() : fill.rgba();
    key.append(reinterpret_cast<const char*>(&rgba), sizeof rgba);
    if (pen) {
        const qreal width = pen->widthF(), miter = pen->miterLimit();
        const int style[3] = {static_cast<int>(pen->style()), static_cast<int>(pen->joinStyle()),
                              static_cast<int>(pen->capStyle())};
        key.append(reinterpret_cast<const char*>(&width), sizeof width);
        key.append(reinterpret_cast<const char*>(&miter), sizeof miter);
        key.append(reinterpret_cast<const char*>(style), sizeof style);
        for (const qreal d : pen->dashPattern()) key.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    for (const Path::Command& c : path.commands()) {
        key.push_back(static_cast<char>(c.verb));
        key.append(reinterpret_cast<const char*>(c.p), sizeof c.p);
    }
    bool fresh = false;
    QImage* layer = caches_.path_layer(key, w, h, fresh);
    if (!layer) return false;
    if (fresh) {
        QPainter lp(layer);
        lp.setRenderHint(QPainter::Antialiasing, true);
        lp.translate(tx - ix, ty - iy);
        if (pen) lp.strokePath(to_qpath(path), *pen);
        else lp.fillPath(to_qpath(path), fill);
    }
    p_.drawImage(QPointF(ix - tx, iy - ty), *layer);
    return true;
}

void QtPainter::fill_path(const Path& path, Hsla color) {
    settle();
    hint(QPainter::Antialiasing, true);
    const QColor c = to_qcolor(color);
    if (paint_path_layer(path, 'f', nullptr, c, 2)) return;
    p_.fillPath(to_qpath(path), c);
}

void QtPainter::stroke_path(const Path& path, float width, Hsla color, BorderStyle style) {
    settle();
    hint(QPainter::Antialiasing, true);
    QPen pen = style == BorderStyle::Dashed ? dashed_pen(to_qcolor(color), width) : QPen(to_qcolor(color), width);
    if (paint_path_layer(path, 's', &pen, QColor(), width * 2 + 2)) return;
    p_.strokePath(to_qpath(path), pen);
}

void QtPainter::stroke_path(const Path& path, const Stroke& stroke) {
    if (stroke.width <= 0) return;
    settle();
    hint(QPainter::Antialiasing, true);
    QPen pen(to_qcolor(stroke.color));
    pen.setWidthF(stroke.width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(stroke.miter_limit);
    // Qt measures dashes in line widths; the pattern is given in px. An
    // odd pattern repeats once more so that on and off keep alternating.
    if (!stroke.dash.empty()) {
        pen.setCapStyle(Qt::FlatCap);
        QVector<qreal> pattern;
        const size_t n = stroke.dash.size() % 2 == 0 ? stroke.dash.size() : stroke.dash.size() * 2;
        for (size_t i = 0; i < n; ++i)
            pattern.push_back(std::max<qreal>(stroke.dash[i % stroke.dash.size()], 0.01) / stroke.width);
        pen.setDashPattern(pattern);
    }
    if (paint_path_layer(path, 'S', &pen, QColor(), stroke.width * (std::max(stroke.miter_limit, 1.0f) + 1) + 2))
        return;
    p_.strokePath(to_qpath(path), pen);
}

// Without a transform the clip is set to the intersection we track, which
// avoids QPainter's save and restore (a restore replays every clip
// operation of the state stack).
void QtPainter::push_clip(const Bounds& bounds) {
    const bool plain = !p_.transform().isScaling() && !p_.transform().isRotating() && !p_.transform().isTranslating();
    clips_.push_back(clips_.back().intersect(bounds));
    clip_saved_.push_back(!plain);
    if (plain) {
        p_.setClipRect(to_qrect(clips_.back()), Qt::ReplaceClip);
    } else {
        p_.save();
        p_.setClipRect(to_qrect(bounds), Qt::IntersectClip);
    }
}

void QtPainter::pop_clip() {
    if (clips_.size() <= 1) return;
    clips_.pop_back();
    const bool saved = clip_saved_.back();
    clip_saved_.pop_back();
    if (saved) {
        p_.restore();
    } else if (clips_.size() == 1 && !outer_clip_) {
        p_.setClipping(false);
    } else {
        p_.setClipRect(to_qrect(clips_.back()), Qt::ReplaceClip);
    }
}

void QtPainter::push_opacity(float factor) {
    p_.save();
    p_.setOpacity(p_.opacity() * std::clamp(factor, 0.0f, 1.0f));
}

void QtPainter::pop_opacity() { p_.restore(); }

void QtPainter::push_transform(const Transform& t) {
    p_.save();
    p_.setTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

void QtPainter::pop_transform() { p_.restore(); }

void QtPainter::paint_svg(const SvgSource& svg, const Bounds& b, Hsla tint) {
    if (b.empty() || tint.a <= 0) return;
    settle();
    const qreal dpr = dpr_;
    int pw = static_cast<int>(std::lround(b.width() * dpr)), ph = static_cast<int>(std::lround(b.height() * dpr));
    const QImage& img = caches_.svg(svg, pw, ph, tint);
    hint(QPainter::SmoothPixmapTransform, true);
    p_.drawImage(to_qrect(b), img);
}

void QtPainter::paint_image(const Image& image, const Bounds& b, const Corners<float>& radii) {
    if (image.empty() || b.empty()) return;
    settle();
    hint(QPainter::SmoothPixmapTransform, true);
    if (has_radii(radii)) {
        p_.save();
        hint(QPainter::Antialiasing, true);
        p_.setClipPath(rounded_path(to_qrect(b), radii), Qt::IntersectClip);
        p_.drawImage(to_qrect(b), image.data()->image);
        p_.restore();
    } else {
        p_.drawImage(to_qrect(b), image.data()->image);
    }
}

void QtPainter::paint_line(const ShapedLine& line, Point origin, float line_height) {
    const ShapedLineData* d = line.data();
    if (!d || d->text.empty()) return;
    settle();
    const float top = origin.y + (line_height - (d->ascent + d->descent)) / 2;
    const QPointF glyph_origin(origin.x, top);
    const auto& runs = line.runs();
    const float baseline = top + d->ascent;

    // Run extents in x.
    struct Span {
        float x0, x1;
        const TextRun* run;
    };
    std::vector<Span> spans;
    spans.reserve(runs.size());
    size_t at = 0;
    for (const TextRun& r : runs) {
        float x0 = runs.size() == 1 ? 0 : line.x_for_index(at);
        float x1 = runs.size() == 1 ? d->width : line.x_for_index(at + r.len);
        spans.push_back({origin.x + std::min(x0, x1), origin.x + std::max(x0, x1), &r});
        at += r.len;
    }
    hint(QPainter::Antialiasing, true);
    for (const Span& s : spans)
        if (s.run->background && s.run->background->a > 0)
            p_.fillRect(QRectF(s.x0, origin.y, s.x1 - s.x0, line_height), to_qcolor(*s.run->background));

    bool one_colour = true;
    for (const TextRun& r : runs)
        if (!(r.color == runs.front().color)) one_colour = false;
    const Hsla colour = runs.empty() ? black() : runs.front().color;
    const QTransform& t = p_.transform();
    if (one_colour && t.type() <= QTransform::TxTranslate) {
        // Glyphs are slow to draw on both engines (the raster engine blends
        // them, the OpenGL engine issues them one run at a time, and slowest
        // of all on a software GL); a line drawn once into an image and
        // blitted costs a fraction, frame after frame. The OpenGL engine
        // keeps the image's texture while the cache keeps the image.
        const float dpr = static_cast<float>(dpr_);
        const double dx = (glyph_origin.x() + t.dx()) * dpr, dy = (glyph_origin.y() + t.dy()) * dpr;
        const double fx = std::floor(dx), fy = std::floor(dy);
        int qx = static_cast<int>(std::lround((dx - fx) * 4)), qy = static_cast<int>(std::lround((dy - fy) * 4));
        double ix = fx, iy = fy;
        if (qx == 4) ix += 1, qx = 0;
        if (qy == 4) iy += 1, qy = 0;
        const QImage& img = caches_.line(line, colour, dpr, qx, qy);
        p_.drawImage(QPointF((ix - dpr) / dpr - t.dx(), (iy - dpr) / dpr - t.dy()), img);
    } else if (one_colour) {
        p_.setPen(to_qcolor(colour));
        for (const QGlyphRun& g : d->glyph_runs) p_.drawGlyphRun(glyph_origin, g);
    } else {
        // Each colour paints the glyphs inside its own x range.
        for (const Span& s : spans) {
            p_.save();
            p_.setClipRect(QRectF(s.x0, origin.y - line_height, s.x1 - s.x0, 3 * line_height), Qt::IntersectClip);
            p_.setPen(to_qcolor(s.run->color));
            for (const QGlyphRun& g : d->glyph_runs) p_.drawGlyphRun(glyph_origin, g);
            p_.restore();
        }
    }
    // Underlines and strike-throughs sit on whole device pixels, so that a
    // 1 px line is one crisp row in its colour rather than two blended ones.
    const qreal deco_dpr = dpr_;
    const bool was_antialiased = p_.testRenderHint(QPainter::Antialiasing);
    hint(QPainter::Antialiasing, false);
    for (const Span& s : spans) {
        auto deco = [&](const std::optional<Decoration>& dec, float y) {
            if (!dec) return;
            float t = dec->thickness > 0 ? dec->thickness : d->line_thickness;
            const qreal top = std::round((y + p_.transform().dy()) * deco_dpr) / deco_dpr - p_.transform().dy();
            const qreal height = std::max<qreal>(1.0, std::round(t * deco_dpr)) / deco_dpr;
            p_.fillRect(QRectF(s.x0, top, s.x1 - s.x0, height), to_qcolor(dec->color ? *dec->color : s.run->color));
        };
        deco(s.run->underline, baseline + std::max(1.0f, d->underline_position));
        deco(s.run->strikethrough, baseline - d->ascent * 0.3f);
    }
    hint(QPainter::Antialiasing, was_antialiased);
}

}  // namespace detail
}  // namespace ui
