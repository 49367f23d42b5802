// The painter interface the element tree paints through: quads with
// per-side borders and per-corner radii, box shadows, paths, clips, opacity,
// transforms, tinted SVG icons, images and shaped text lines. The Qt
// implementation paints on a QPainter over a GPU surface or an image.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/style.h"
#include "platform/ui/text.h"

namespace ui {

struct Quad {
    Bounds bounds;
    std::optional<Hsla> background;
    Edges<float> border_widths;
    Hsla border_color = transparent_black();
    BorderStyle border_style = BorderStyle::Solid;
    Corners<float> corner_radii;
};

class Path {
public:
    enum class Verb : unsigned char { Move, Line, Quad, Cubic, Close };
    struct Command {
        Verb verb;
        Point p[3];
    };

    Path& move_to(Point p) { cmds_.push_back({Verb::Move, {p, {}, {}}}); return *this; }
    Path& line_to(Point p) { cmds_.push_back({Verb::Line, {p, {}, {}}}); return *this; }
    Path& quad_to(Point c, Point p) { cmds_.push_back({Verb::Quad, {c, p, {}}}); return *this; }
    Path& cubic_to(Point c1, Point c2, Point p) { cmds_.push_back({Verb::Cubic, {c1, c2, p}}); return *this; }
    Path& close() { cmds_.push_back({Verb::Close, {}}); return *this; }
    const std::vector<Command>& commands() const { return cmds_; }
    bool empty() const { return cmds_.empty(); }

private:
    std::vector<Command> cmds_;
};

// An affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Transform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform rotate(float radians);
    // This transform applied after `o`.
    Transform then(const Transform& o) const;
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

// SVG document bytes with the key under which rasterised copies are cached.
struct SvgSource {
    std::string key;
    std::shared_ptr<const std::string> bytes;
};

// A stroke with its dash pattern in px, alternating on and off lengths
// measured along the path from its start (empty: a solid line), and the
// miter limit of its corners in line widths.
struct Stroke {
    float width = 1;
    Hsla color = transparent_black();
    std::vector<float> dash;
    float miter_limit = 4;
};

class Painter {
public:
    virtual ~Painter() = default;

    virtual void paint_quad(const Quad& quad) = 0;
    // The shadow of a box with `bounds` and `radii`, painted outside it.
    virtual void paint_shadow(const Bounds& bounds, const Corners<float>& radii, const BoxShadow& shadow) = 0;
    virtual void fill_path(const Path& path, Hsla color) = 0;
    virtual void stroke_path(const Path& path, float width, Hsla color, BorderStyle style) = 0;
    virtual void stroke_path(const Path& path, const Stroke& stroke) = 0;
    // Clips intersect; pop restores the clip before the matching push.
    virtual void push_clip(const Bounds& bounds) = 0;
    virtual void pop_clip() = 0;
    virtual Bounds clip() const = 0;
    // Opacities multiply.
    virtual void push_opacity(float factor) = 0;
    virtual void pop_opacity() = 0;
    virtual void push_transform(const Transform& t) = 0;
    virtual void pop_transform() = 0;
    // The SVG's alpha coverage painted in `tint`.
    virtual void paint_svg(const SvgSource& svg, const Bounds& bounds, Hsla tint) = 0;
    virtual void paint_image(const Image& image, const Bounds& bounds, const Corners<float>& radii) = 0;
    // A line with its top-left corner at `origin`, vertically centred in a
    // box `line_height` px tall.
    virtual void paint_line(const ShapedLine& line, Point origin, float line_height) = 0;
};

}  // namespace ui
