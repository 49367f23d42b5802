// Private to the UI layer: the painter on a QPainter, with the caches of
// rasterised SVG icons and blurred shadows it keeps across frames.
#pragma once

#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/painter.h"

namespace ui::detail {

struct ImageData {
    QImage image;
    uint64_t key = 0;
};

QColor to_qcolor(Hsla c);

struct ImageAccess {
    static Image from(QImage image);
    static bool unique(const Image& image) { return image.data_.use_count() == 1; }
};

// The shadow of a w × h box (logical px) at `dpr`, coloured: a large one is
// blurred at its corners' size and its straight middle repeated (`slices`),
// which gives the same pixels as blurring it whole.
QImage shadow_image(float w, float h, const Corners<float>& radii, const BoxShadow& shadow, float dpr, bool slices);

// Rasterised icons and shadow masks, keyed by what they were made from.
class PaintCaches {
public:
    PaintCaches();
    ~PaintCaches();
    const QImage& svg(const SvgSource& svg, int pixel_w, int pixel_h, Hsla tint);
    const QImage& shadow(float w, float h, const Corners<float>& radii, const BoxShadow& shadow, float dpr);
    // A single-colour shaped line drawn once into an image, with its origin
    // at (1 + dx, 1 + dy) px; dx and dy are quarter pixels.
    const QImage& line(const ShapedLine& line, Hsla color, float dpr, int quarter_x, int quarter_y);
    // The layer of an antialiased path under `key`: null the first frame
    // the key is asked for; then a w × h image, transparent and `fresh`
    // when it was made for this call.
    QImage* path_layer(const std::string& key, int w, int h, bool& fresh);
    // The path layers that hold an image.
    size_t path_layers() const;
    void end_frame();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class QtPainter final : public Painter {
public:
    QtPainter(QPainter& painter, PaintCaches& caches, Bounds viewport);
    // Paints into `target` (the painter's device) that still holds the last
    // frame: it is cleared to transparent before the first thing drawn,
    // unless that is an opaque rectangle over every pixel, which leaves
    // the same bytes without the clear.
    QtPainter(QPainter& painter, PaintCaches& caches, Bounds viewport, QImage& target);
    ~QtPainter() override;

    void paint_quad(const Quad& quad) override;
    void paint_shadow(const Bounds& bounds, const Corners<float>& radii, const BoxShadow& shadow) override;
    void fill_path(const Path& path, Hsla color) override;
    void stroke_path(const Path& path, float width, Hsla color, BorderStyle style) override;
    void stroke_path(const Path& path, const Stroke& stroke) override;
    void push_clip(const Bounds& bounds) override;
    void pop_clip() override;
    Bounds clip() const override { return clips_.back(); }
    void push_opacity(float factor) override;
    void pop_opacity() override;
    void push_transform(const Transform& t) override;
    void pop_transform() override;
    void paint_svg(const SvgSource& svg, const Bounds& bounds, Hsla tint) override;
    void paint_image(const Image& image, const Bounds& bounds, const Corners<float>& radii) override;
    void paint_line(const ShapedLine& line, Point origin, float line_height) override;

private:
    bool fill_in_bands(const QRectF& r, const QColor& c);
    // Clears the target if that is still owed, before anything is drawn.
    void settle() {
        if (clear_target_) clear_now();
    }
    void clear_now();
    // Whether filling `r` with `c` now sets every pixel of the target to `c`.
    bool covers_target(const QRectF& r, const QColor& c) const;
    // Sets a render hint only when it changes.
    void hint(QPainter::RenderHint h, bool on);
    // Draws the path (stroked with `pen`, else filled with `fill`) from its
    // cached layer; false when it is to be drawn directly. `reach` is how
    // far the ink may lie outside the path's points.
    bool paint_path_layer(const Path& path, char kind, const QPen* pen, const QColor& fill, float reach);

    QPainter& p_;
    PaintCaches& caches_;
    bool outer_clip_ = false;  // the QPainter came with a clip of its own
    qreal dpr_ = 1;            // the device's pixel ratio, fixed while painting
    std::vector<Bounds> clips_;
    std::vector<bool> clip_saved_;  // whether each clip push saved the painter state
    QImage* clear_target_ = nullptr;  // the target while its clear is owed
};

}  // namespace ui::detail
