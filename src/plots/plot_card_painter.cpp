/*
 * Draws a built plot into a canvas rectangle by turning its list of primitives into quads, paths
 * and shaped lines for the UI painter. A first pass gathers the clip rectangles, since primitives
 * name their clip by id; then paint_primitive opens groups and marker rows, sets the clip and
 * hands single shapes to paint_shape. The hover style travels down as a pointer, where null means
 * not hovered. Primitive coordinates are relative to the canvas, whose origin is added while
 * drawing. The tooltip comes last, so that it lies over the picture.
 */
#include "src/plots/plot_card_painter.h"

#include "sheetcore/ascii.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantorix {

namespace {

namespace prim = plotdsl::prim;

// A keyword with its colour as 0xRRGGBB, without alpha. Names have to be lower case, because the
// lookup compares them with a lower-cased text.
struct NamedColor {
    std::string_view name;
    uint32_t rgb;
};

// SVG 1.1's colour keywords, sorted by name.
constexpr std::array<NamedColor, 147> kNamedColors{{
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
}};

// The binary search in read_plot_color depends on this order, so a keyword added in the wrong
// place stops the build. The check of the last name also catches a table with fewer rows than its
// declared 147, which would end in nameless entries.
static_assert(std::is_sorted(kNamedColors.begin(), kNamedColors.end(),
                             [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; }) &&
              kNamedColors.back().name == "yellowgreen");

// Gives -1 for a character that is no hex digit; parse_hex takes a negative value as the sign to
// give up.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects the digits without a "#". Another length than 3, 6 or 8, or a single character that is
// no hex digit, gives no colour at all rather than a partial one.
std::optional<ui::Rgba> parse_hex(std::string_view s) {
    // Checked before the loop, because `d` has room for eight digits.
    if (s.size() != 8 && s.size() != 6 && s.size() != 3) return std::nullopt;
    std::array<int, 8> d{};
    for (size_t i = 0; i < s.size(); ++i)
        if ((d[i] = hex_digit(s[i])) < 0) return std::nullopt;
    // Joins digits i and i + 1 into one channel from 0 to 1: "1E" gives 1 * 16 + 14 = 30, then 30
    // / 255.
    auto byte = [&](size_t i) { return static_cast<float>(d[i] * 16 + d[i + 1]) / 255.0f; };
    // A short digit counts as the same digit twice, which is a multiplication by 17: "A" is 10 and
    // becomes 170, or 0xAA. The result is opaque.
    if (s.size() == 3) return ui::Rgba{d[0] * 17 / 255.0f, d[1] * 17 / 255.0f, d[2] * 17 / 255.0f, 1};
    // With eight digits the last pair is the alpha: "FF000080" is red at 128 / 255, about half
    // opaque. Six digits are opaque.
    return ui::Rgba{byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : 1.0f};
}

// False as soon as one value is NaN or infinite; the shapes test their geometry with it before
// anything reaches the painter.
bool finite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// A missing colour text becomes fully transparent, so callers can pass an optional fill or stroke
// colour straight through.
ui::Hsla color_of(const std::optional<std::string>& text, float opacity) {
    return text ? parse_plot_color(*text, opacity) : ui::transparent_black();
}

// A stroke as the painter takes it: a width of 0 draws a 1 px line, and
// the dashes stay in px.
ui::Stroke stroke_for(float width, ui::Hsla color, const std::optional<std::vector<float>>& dash) {
    ui::Stroke s;
    s.width = width > 0 ? width : 1.0f;
    s.color = color;
    if (dash) s.dash = *dash;
    // 4 is also SVG's default miter limit, so sharp corners are cut off where an SVG renderer
    // would cut them.
    s.miter_limit = 4.0f;
    return s;
}

// What one paint call shares on its way down the primitives. It holds references to the caller's
// painter, text system and clip map, so it must not outlive that call.
struct Painting {
    ui::Painter& painter;
    ui::TextSystem& text;
    // The canvas's top left corner. It is to be added once to each position; clip bounds stay
    // canvas-relative in the map and get it when they are pushed.
    ui::Point origin;
    const PlotClipMap& clips;
    PlotHoverState hover;
};

// Null unless this very group is the hovered one and has a data-row role. A hovered row without a
// style of its own gets an empty style instead of null, so that callers can tell "hovered, nothing
// to change" from "not hovered".
const plotdsl::HoverStyle* hover_style_of(const prim::Group& g, const PlotHoverState& hover) {
    if (!hover.hovered || !g.hover_serial || *g.hover_serial != hover.id || !g.role) return nullptr;
    const auto* row = std::get_if<plotdsl::DataRowRole>(&*g.role);
    if (!row) return nullptr;
    // Static, because its address is returned.
    static const plotdsl::HoverStyle kNoStyle;
    return row->hover ? &*row->hover : &kNoStyle;
}

// Rectangles and circles both end here; a circle is a square whose corner radius is half its side.
// The stroke's width and colour come separately from the stroke itself, since a hover style may
// have replaced them.
void paint_quad(Painting& p, ui::Bounds bounds, float radius, ui::Hsla fill, bool has_fill,
                const std::optional<plotdsl::Stroke>& stroke, std::optional<std::string> stroke_color,
                float stroke_width) {
    ui::Quad q;
    q.bounds = bounds;
    if (has_fill) q.background = fill;
    // A width of 0 means no border here, unlike in stroke_for, where it means a 1 px line.
    if (stroke && stroke_width > 0) {
        q.border_widths = ui::Edges<float>::all(stroke_width);
        q.border_color = color_of(stroke_color, 1.0f);
    }
    q.corner_radii = ui::Corners<float>::all(radius);
    p.painter.paint_quad(q);
}

// Shared by polylines (open) and polygons (closed). The fill is painted before the stroke, so the
// outline stays visible on top of it.
void paint_points(Painting& p, const std::vector<plotdsl::PlotPoint>& points, bool closed,
                  const std::optional<std::string>& fill, const std::optional<std::string>& stroke_color,
                  float stroke_width, const std::optional<std::vector<float>>& dash, float opacity) {
    ui::Path path;
    bool first = true;
    for (const plotdsl::PlotPoint& pt : points) {
        // A point that is not finite is left out and its neighbours are joined: (0,0), (NaN,5),
        // (10,10) draws one line from (0,0) to (10,10).
        if (!finite({pt.x, pt.y})) continue;
        const ui::Point at{p.origin.x + pt.x, p.origin.y + pt.y};
        // The first point that is kept starts the path, not the first of the list, which may have
        // been skipped.
        if (first) path.move_to(at);
        else path.line_to(at);
        first = false;
    }
    // Reached with an empty path when the list is empty or no point in it is finite.
    if (path.empty()) return;
    if (closed) path.close();
    if (fill) {
        const ui::Hsla c = parse_plot_color(*fill, opacity);
        // "none", an unknown colour and an opacity of 0 all come out with alpha 0, and are not
        // worth a call to the painter.
        if (c.a > 0) p.painter.fill_path(path, c);
    }
    if (stroke_color) {
        const ui::Hsla c = parse_plot_color(*stroke_color, opacity);
        if (c.a > 0) p.painter.stroke_path(path, stroke_for(stroke_width, c, dash));
    }
}

// A CSS font weight as a number: 100 to 900 as written, "bold" 700, any
// other text the normal 400.
int font_weight(const std::string& weight) {
    if (weight == "bold") return 700;
    int n = 0;
    const auto [end, ec] = std::from_chars(weight.data(), weight.data() + weight.size(), n);
    // The number must use up the whole text and lie from 1 to 1000: "600" gives 600, while
    // "600px", "0" and an empty text fall back to 400.
    if (ec != std::errc() || end != weight.data() + weight.size() || n < 1 || n > 1000) return 400;
    return n;
}

// Lays the text out as a block of lines: all lines are shaped first, because the widest one
// decides where the block starts, then each is placed inside the block by the anchor.
void paint_text(Painting& p, const prim::Text& t) {
    std::string text = t.text;
    // The text may carry a line break as the two characters backslash and n; each pair becomes one
    // real newline before the split. The search goes on after the replaced character.
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) text.replace(at, 2, "\n");
    std::vector<std::string_view> lines;
    // Runs at least once, so an empty text still gives one empty line and `lines.size() - 1` below
    // cannot wrap around.
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        // The lines are views into `text`, which therefore must not change until they have been
        // shaped.
        lines.emplace_back(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const float size = t.font_size;
    ui::TextRun run;
    run.font.family = t.font_family.empty() ? "sans-serif" : t.font_family;
    run.font.weight = static_cast<uint16_t>(t.bold ? 700 : font_weight(t.font_weight));
    run.color = parse_plot_color(t.fill, t.opacity);
    std::vector<ui::ShapedLine> shaped;
    float widest = 0;
    for (std::string_view line : lines) {
        // The run has to span exactly the line being shaped, so its length is set anew for each
        // one.
        run.len = line.size();
        shaped.push_back(p.text.shape_line(line, size, run));
        widest = std::max(widest, shaped.back().width());
    }
    const float step = 1.25f * size;
    // The last line adds its font size but no gap below it: three lines at size 12 have a step of
    // 15 and a height of 12 + 2 * 15 = 42.
    const float height = size + step * static_cast<float>(lines.size() - 1);
    float left = p.origin.x + t.x;
    // Moves from the anchor point to the left edge of the block; a start anchor already is that
    // edge.
    if (t.anchor == plotdsl::TextAnchor::Middle) left -= widest / 2;
    else if (t.anchor == plotdsl::TextAnchor::End) left -= widest;
    float top = p.origin.y + t.y;
    // Auto puts the bottom of the block at the text's y and Middle its centre; with another
    // baseline y is the top.
    if (t.baseline == plotdsl::TextBaseline::Auto) top -= height;
    else if (t.baseline == plotdsl::TextBaseline::Middle) top -= height / 2;
    for (size_t k = 0; k < shaped.size(); ++k) {
        const float w = shaped[k].width();
        float x = left;
        // Lines narrower than the widest are aligned within the block. With a middle anchor at
        // 200, a widest line of 100 and this one 60 wide, the block starts at 150 and the line at
        // 170, so it is centred on 200 as well.
        if (t.anchor == plotdsl::TextAnchor::Middle) x += (widest - w) / 2;
        else if (t.anchor == plotdsl::TextAnchor::End) x += widest - w;
        const float y = top + step * static_cast<float>(k);
        if (t.rotation) {
            // The rotation, given in degrees, turns about the middle of this line, not about the
            // anchor point. The transform must be popped before the next line, which pushes its
            // own.
            const float cx = x + w / 2, cy = y + size / 2;
            const float rad = *t.rotation * std::numbers::pi_v<float> / 180.0f;
            p.painter.push_transform(ui::Transform::translate(cx, cy).then(
                ui::Transform::rotate(rad).then(ui::Transform::translate(-cx, -cy))));
            p.painter.paint_line(shaped[k], {x, y}, size);
            p.painter.pop_transform();
        } else p.painter.paint_line(shaped[k], {x, y}, size);
    }
}

// Declared ahead because paint_marker_rows calls it and is called by it.
void paint_primitive(Painting& p, const plotdsl::Primitive& primitive, const plotdsl::HoverStyle* style);

// Draws one shape, with clipping already set up by paint_primitive. A hover style replaces just
// the values it sets; the others stay the shape's own, and which ones are looked at differs by
// shape. The chain of types has no final branch, so a primitive type not listed compiles and draws
// nothing.
void paint_shape(Painting& p, const plotdsl::Primitive& primitive, const plotdsl::HoverStyle* style) {
    auto opacity_of = [&](float own) { return style && style->opacity ? *style->opacity : own; };
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, prim::Rect>) {
                if (!finite({s.x, s.y, s.width, s.height})) return;
                const float sw = s.stroke ? s.stroke->width : 0.0f;
                const std::optional<std::string> fill = style && style->fill ? style->fill : s.fill;
                // Nothing to see without a fill and without a border of some width.
                if (!fill && !(s.stroke && sw > 0)) return;
                paint_quad(p, ui::Bounds{{p.origin.x + s.x, p.origin.y + s.y}, {s.width, s.height}}, s.radius,
                           color_of(fill, opacity_of(s.opacity)), fill.has_value(), s.stroke,
                           s.stroke ? std::optional<std::string>(s.stroke->color) : std::nullopt, sw);
            } else if constexpr (std::is_same_v<T, prim::Circle>) {
                // The style's size is a diameter: a size of 10 gives a radius of 5.
                const float r = style && style->size ? *style->size / 2 : s.r;
                if (!finite({s.cx, s.cy, r})) return;
                const std::optional<std::string> fill = style && style->fill ? style->fill : s.fill;
                std::optional<std::string> stroke_color;
                if (s.stroke) stroke_color = s.stroke->color;
                if (style && style->color) stroke_color = style->color;
                std::optional<plotdsl::Stroke> stroke = s.stroke;
                float sw = s.stroke ? s.stroke->width : 0.0f;
                if (style && style->stroke_width) sw = *style->stroke_width;
                // paint_quad draws a border only when it is handed a stroke, so a circle without
                // one needs an empty stroke here before the style's colour and width can show as a
                // ring.
                if (!stroke && style && (style->color || style->stroke_width)) stroke = plotdsl::Stroke{};
                paint_quad(p, ui::Bounds{{p.origin.x + s.cx - r, p.origin.y + s.cy - r}, {2 * r, 2 * r}}, r,
                           color_of(fill, opacity_of(s.opacity)), fill.has_value(), stroke, stroke_color, sw);
            } else if constexpr (std::is_same_v<T, prim::Line>) {
                if (!finite({s.x1, s.y1, s.x2, s.y2})) return;
                const std::string color = style && style->color ? *style->color : s.stroke.color;
                const float sw = style && style->stroke_width ? *style->stroke_width : s.stroke.width;
                const ui::Hsla c = parse_plot_color(color, opacity_of(s.opacity));
                if (c.a <= 0) return;
                ui::Path path;
                path.move_to({p.origin.x + s.x1, p.origin.y + s.y1}).line_to({p.origin.x + s.x2, p.origin.y + s.y2});
                p.painter.stroke_path(path, stroke_for(sw, c, s.stroke.dash));
            } else if constexpr (std::is_same_v<T, prim::Polyline>) {
                // An empty colour text is passed on below as no stroke at all, which leaves just
                // the polyline's fill, if it has one.
                const std::string color = style && style->color ? *style->color : s.stroke.color;
                const float sw = style && style->stroke_width ? *style->stroke_width : s.stroke.width;
                paint_points(p, s.points, false, s.fill,
                             color.empty() ? std::nullopt : std::optional<std::string>(color), sw, s.stroke.dash,
                             opacity_of(s.opacity));
            } else if constexpr (std::is_same_v<T, prim::Polygon>) {
                const std::optional<std::string> fill = style && style->fill ? style->fill : s.fill;
                paint_points(p, s.points, true, fill,
                             s.stroke ? std::optional<std::string>(s.stroke->color) : std::nullopt,
                             s.stroke ? s.stroke->width : 0.0f, s.stroke ? s.stroke->dash : std::nullopt,
                             opacity_of(s.opacity));
            } else if constexpr (std::is_same_v<T, prim::Path>) {
                const float opacity = opacity_of(s.opacity);
                ui::Path path;
                // The offset is applied while the path is built, so the fill and the stroke below
                // share the same path.
                append_path_commands(path, s.segments, p.origin);
                if (path.empty()) return;
                if (s.fill) {
                    const ui::Hsla c = parse_plot_color(*s.fill, opacity);
                    if (c.a > 0) p.painter.fill_path(path, c);
                }
                if (s.stroke) {
                    const ui::Hsla c = parse_plot_color(s.stroke->color, opacity);
                    if (c.a > 0) p.painter.stroke_path(path, stroke_for(s.stroke->width, c, s.stroke->dash));
                }
            } else if constexpr (std::is_same_v<T, prim::Text>) {
                paint_text(p, s);
            }
        },
        static_cast<const plotdsl::PrimitiveStorage&>(primitive));
}

// Groups and clip rectangles have no clip of their own; the children of a group each name theirs.
// Another primitive type needs a `clip` member, or a place in the exception below, to compile.
std::optional<uint32_t> clip_id_of(const plotdsl::Primitive& primitive) {
    return std::visit(
        [](const auto& s) -> std::optional<uint32_t> {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, prim::Group> || std::is_same_v<T, prim::ClipRect>) return std::nullopt;
            else return s.clip;
        },
        static_cast<const plotdsl::PrimitiveStorage&>(primitive));
}

// Each row as the circle of its group, in its hover style when hovered.
void paint_marker_rows(Painting& p, const prim::MarkerRows& rows) {
    static const plotdsl::HoverStyle kNoStyle;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const prim::MarkerRows::Marker& m = rows.markers[k];
        // Markers share their fill and stroke through this table; `m.style` must be a valid index
        // into it.
        const prim::MarkerRows::Style& s = rows.styles[m.style];
        // Rows are numbered on from the first serial: with a first serial of 40, the hover id 42
        // is the row with k = 2.
        const bool hovered = p.hover.hovered && rows.first_serial + static_cast<uint32_t>(k) == p.hover.id;
        const plotdsl::HoverStyle* style = hovered ? (rows.hover ? rows.hover.get() : &kNoStyle) : nullptr;
        // Built as an ordinary circle primitive, so that the clip and the hover rules are the same
        // as for a circle drawn on its own.
        const plotdsl::Primitive circle = prim::Circle{.cx = m.cx, .cy = m.cy, .r = m.r, .fill = s.fill,
                                                       .stroke = s.stroke, .opacity = rows.opacity, .clip = rows.clip};
        paint_primitive(p, circle, style);
    }
}

// Sends a primitive to where it is drawn: groups and marker rows are opened, clip rectangles draw
// nothing themselves, and the rest goes to paint_shape inside its clip.
void paint_primitive(Painting& p, const plotdsl::Primitive& primitive, const plotdsl::HoverStyle* style) {
    if (const auto* g = std::get_if<prim::Group>(&primitive)) {
        // The children take the style of this group, not the one passed in, so a hover style
        // reaches the direct children of the hovered group and stops at a nested group.
        const plotdsl::HoverStyle* own = hover_style_of(*g, p.hover);
        for (const plotdsl::Primitive& child : g->children) paint_primitive(p, child, own);
        return;
    }
    if (const auto* rows = std::get_if<prim::MarkerRows>(&primitive)) {
        paint_marker_rows(p, *rows);
        return;
    }
    if (std::holds_alternative<prim::ClipRect>(primitive)) return;
    const std::optional<uint32_t> clip = clip_id_of(primitive);
    const auto it = clip ? p.clips.find(*clip) : p.clips.end();
    // Covers both a primitive without a clip and one whose clip id is not in the map; either is
    // drawn unclipped.
    if (it == p.clips.end()) {
        paint_shape(p, primitive, style);
        return;
    }
    ui::Bounds b = it->second;
    // Works on a copy, since the map keeps canvas-relative bounds that other primitives use too.
    b.origin = b.origin + p.origin;
    // Every push needs its pop after the shape, or the clip would stay on for the primitives that
    // follow.
    p.painter.push_clip(b);
    paint_shape(p, primitive, style);
    p.painter.pop_clip();
}

// The hovered group, depth first; a row of marker rows as its group.
std::optional<prim::Group> find_group(const std::vector<plotdsl::Primitive>& primitives, uint32_t id) {
    for (const plotdsl::Primitive& primitive : primitives) {
        if (const auto* rows = std::get_if<prim::MarkerRows>(&primitive)) {
            // Unsigned on purpose: an id below the first serial wraps to a huge number and fails
            // the test below, so one comparison covers both ends. Id 3 with a first serial of 5
            // gives 4294967294.
            const uint32_t k = id - rows->first_serial;
            if (k < rows->size()) return plotdsl::marker_row_group(*rows, k);
            continue;
        }
        const auto* g = std::get_if<prim::Group>(&primitive);
        if (!g) continue;
        // The result is a copy, as a group made from a marker row has no place in the list to
        // point to. An outer group is tested before the groups inside it.
        if (g->hover_serial && *g->hover_serial == id) return *g;
        if (std::optional<prim::Group> inner = find_group(g->children, id)) return inner;
    }
    return std::nullopt;
}

}  // namespace

namespace {

// A colour text's colour: "none" and "transparent" fully transparent;
// none for a text that names no colour.
std::optional<ui::Hsla> read_plot_color(std::string_view text) {
    const std::string_view trimmed = sheetcore::trim(text);
    const std::string lower = sheetcore::ascii_lowercase(trimmed);
    if (lower == "none" || lower == "transparent") return ui::Hsla{0, 0, 0, 0};
    std::string_view hex = trimmed;
    // The "#" is dropped for the hex reading alone; `lower` keeps it, so "#red" is neither hex nor
    // a keyword and gives no colour.
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    std::optional<ui::Rgba> rgba = parse_hex(hex);
    if (!rgba) {
        // Finds the first keyword not below the text, which need not be equal to it; the
        // comparison that follows rejects a near miss or the end of the table.
        const auto it = std::lower_bound(kNamedColors.begin(), kNamedColors.end(), lower,
                                         [](const NamedColor& c, const std::string& n) { return c.name < n; });
        if (it == kNamedColors.end() || it->name != lower) return std::nullopt;
        rgba = ui::rgb(it->rgb);
    }
    return rgba->to_hsla();
}

}  // namespace

ui::Hsla parse_plot_color(std::string_view text, float opacity) {
    // A text that names no colour falls back to alpha 0, which the opacity cannot bring back.
    ui::Hsla c = read_plot_color(text).value_or(ui::Hsla{0, 0, 0, 0});
    c.a *= opacity;
    return c;
}

bool is_plot_color(std::string_view text) { return read_plot_color(text).has_value(); }

// Has to go through the whole list before painting starts, since a clip rectangle may stand after
// the primitives that use it or inside a group.
void collect_clip_rects(const std::vector<plotdsl::Primitive>& primitives, PlotClipMap& clips) {
    for (const plotdsl::Primitive& primitive : primitives) {
        if (const auto* c = std::get_if<prim::ClipRect>(&primitive))
            clips[c->id] = ui::Bounds{{c->x, c->y}, {c->width, c->height}};
        else if (const auto* g = std::get_if<prim::Group>(&primitive)) collect_clip_rects(g->children, clips);
    }
}

std::optional<PlotTooltip> find_hover_tooltip(const std::vector<plotdsl::Primitive>& primitives, uint32_t id) {
    const std::optional<prim::Group> g = find_group(primitives, id);
    if (!g || !g->role) return std::nullopt;
    const auto* row = std::get_if<plotdsl::DataRowRole>(&*g->role);
    if (!row || !row->tooltip) return std::nullopt;
    // Starts at the canvas origin, and stays there when the group has neither a rectangle nor a
    // circle among its direct children.
    PlotTooltip tip{*row->tooltip, {0, 0}};
    // The first child of either kind settles the anchor: a rectangle at x 10, y 50 and 20 wide
    // gives (20, 46), a circle centred on (30, 40) gives (30, 24). Nested groups are not searched.
    for (const plotdsl::Primitive& child : g->children) {
        if (const auto* r = std::get_if<prim::Rect>(&child)) {
            tip.anchor = {r->x + r->width / 2, r->y - 4};
            break;
        }
        if (const auto* c = std::get_if<prim::Circle>(&child)) {
            tip.anchor = {c->cx, c->cy - 16};
            break;
        }
    }
    return tip;
}

// Adds to the path without clearing it first. Skipping a bad segment leaves the current point
// where it was, so the next segment goes on from the last good one.
void append_path_commands(ui::Path& path, const std::vector<plotdsl::PathSeg>& segments, ui::Point offset) {
    using Kind = plotdsl::PathSeg::Kind;
    auto at = [&](float x, float y) { return ui::Point{x + offset.x, y + offset.y}; };
    for (const plotdsl::PathSeg& s : segments) {
        const auto& v = s.v;
        switch (s.kind) {
        case Kind::MoveTo:
            if (finite({v[0], v[1]})) path.move_to(at(v[0], v[1]));
            break;
        case Kind::LineTo:
            if (finite({v[0], v[1]})) path.line_to(at(v[0], v[1]));
            break;
        case Kind::CubicTo:
            if (finite({v[0], v[1], v[2], v[3], v[4], v[5]}))
                path.cubic_to(at(v[0], v[1]), at(v[2], v[3]), at(v[4], v[5]));
            break;
        case Kind::Arc:
            // The end point of an arc sits in slots 3 and 4, unlike that of the other segments.
            if (finite({v[3], v[4]})) path.line_to(at(v[3], v[4]));
            break;
        case Kind::Close: path.close(); break;
        }
    }
}

void paint_plot_tooltip(ui::Painter& painter, ui::TextSystem& text, const ui::Bounds& canvas,
                        const PlotTooltip& tooltip) {
    ui::TextRun run;
    run.font.family = "sans-serif";
    run.font.weight = 400;
    run.color = ui::Hsla{0, 0, 1, 1};
    run.len = tooltip.text.size();
    // Shaped before the box is drawn, because the width of the text decides the width of the box.
    const ui::ShapedLine line = text.shape_line(tooltip.text, 12.0f, run);
    // 6 px of padding on each side, matched by the offset of the text below.
    const float w = line.width() + 12;
    const float left = std::max(0.0f, canvas.origin.x + tooltip.anchor.x - w / 2);
    // With the canvas at the top and an anchor y of 100, the box runs from 72 to 96 and leaves 4
    // px above the anchor.
    const float top = canvas.origin.y + tooltip.anchor.y - 28;
    ui::Quad q;
    q.bounds = ui::Bounds{{left, top}, {w, 24}};
    q.background = ui::Hsla{0, 0, 26.0f / 255.0f, 238.0f / 255.0f};
    q.corner_radii = ui::Corners<float>::all(4);
    painter.paint_quad(q);
    painter.paint_line(line, {left + 6, top + 6}, 12);
}

void paint_plot_primitives(ui::Painter& painter, ui::TextSystem& text, const ui::Bounds& canvas,
                           const plotdsl::BuiltPlot& plot, const PlotHoverState& hover) {
    PlotClipMap clips;
    // Filled before `p` is made and kept alive beside it, as `p` only refers to the map.
    collect_clip_rects(plot.primitives, clips);
    Painting p{painter, text, canvas.origin, clips, hover};
    // Starts without a style; a hovered group or marker row finds its own on the way down.
    for (const plotdsl::Primitive& primitive : plot.primitives) paint_primitive(p, primitive, nullptr);
    if (!hover.hovered) return;
    if (const std::optional<PlotTooltip> tip = find_hover_tooltip(plot.primitives, hover.id))
        paint_plot_tooltip(painter, text, canvas, *tip);
}

void paint_plot_hover(ui::Painter& painter, ui::TextSystem& text, const ui::Bounds& canvas,
                      const plotdsl::BuiltPlot& plot, const PlotHoverState& hover) {
    // Each test up to the style leaves early, before the clip rectangles are collected, so a
    // pointer over no data row costs little.
    if (!hover.hovered) return;
    const std::optional<prim::Group> g = find_group(plot.primitives, hover.id);
    if (!g) return;
    const plotdsl::HoverStyle* style = hover_style_of(*g, hover);
    if (!style) return;
    PlotClipMap clips;
    collect_clip_rects(plot.primitives, clips);
    Painting p{painter, text, canvas.origin, clips, hover};
    // Goes through paint_primitive and not paint_shape, so the repainted shapes keep their clips
    // and do not spill over the plot area. They land on top of the picture, even over primitives
    // that come later in the list.
    for (const plotdsl::Primitive& child : g->children) paint_primitive(p, child, style);
    if (const std::optional<PlotTooltip> tip = find_hover_tooltip(plot.primitives, hover.id))
        paint_plot_tooltip(painter, text, canvas, *tip);
}

}  // namespace vantorix
