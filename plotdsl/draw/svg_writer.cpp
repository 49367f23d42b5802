// The SVG writer. Elements are appended straight into one reserved buffer;
// attribute order, number forms and line breaks are part of the format and
// are relied on by golden tests, exports and the rasteriser's baseline pass.
#include "plotdsl/draw/svg_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "plotdsl/draw/number_text.h"
#include "sheetcore/color.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

// Bytes that send a text down the careful path of append_xml_text.
constexpr std::array<bool, 256> kSpecialBytes = [] {
    // Tab, line feed and carriage return stay unmarked because XML allows them. Every byte from
    // 0x80 up is marked, since whether it belongs to a valid character is known only after
    // decoding.
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = c != '\t' && c != '\n' && c != '\r';
    for (int c = 0x80; c < 0x100; ++c) t[c] = true;
    t['&'] = t['<'] = t['>'] = t['"'] = true;
    return t;
}();

// The gaps between the ranges are the surrogates D800 to DFFF, then FFFE and FFFF. append_xml_text
// asks only about decoded sequences that start at 0x80 or above; it settles ASCII from
// kSpecialBytes.
bool xml_allows(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Both opacities and stroke widths are left out when within 0.0001 of 1,
// compared in single precision as they are stored.
bool differs_from_one(float v) { return std::fabs(v - 1.0f) > 0.0001f; }

// Coordinates, sizes and rotations take this path, while point lists, path data, opacities and
// stroke widths go through svg_number and its three decimals. Moving a value from one to the other
// changes the bytes of the document.
void plain(std::string& out, float v) { append_shortest(out, v); }

// Writes the body of one document into a string it does not own, which must outlive it.
// collect_clip_defs runs first, because it fills the counts behind estimated_size; then primitive
// is called for each top-level primitive in drawing order. Use a new writer for each document,
// since the hover group numbering runs on across calls.
class SvgWriter {
public:
    explicit SvgWriter(std::string& out) : out_(out) {}

    // Overload resolution picks the write for the stored type, so a new alternative of Primitive
    // needs its own write overload.
    void primitive(const Primitive& p) {
        std::visit([this](const auto& shape) { write(shape); }, p);
    }

    // Clip rectangles anywhere in the tree, depth-first in order. Also
    // counts the groups and other primitives, to size the output.
    void collect_clip_defs(const std::vector<Primitive>& list, std::string& defs) {
        // Definitions go to a separate string, so the caller can place them ahead of the body
        // although the rectangles may sit deep inside it.
        for (const Primitive& p : list) {
            // A row is written as a group around one circle, so it counts once as each: 1000 rows
            // add 1000 * (24 + 112) = 136000 bytes to the estimate.
            if (const auto* rows = std::get_if<prim::MarkerRows>(&p)) {
                groups_ += rows->size();
                shapes_ += rows->size();
                continue;
            }
            // The conditional yields one of the two counters itself, and the increment applies to
            // that one. A clip rectangle counts as a shape although the body writes nothing for
            // it, which only raises the estimate.
            ++(std::holds_alternative<prim::Group>(p) ? groups_ : shapes_);
            if (const auto* clip = std::get_if<prim::ClipRect>(&p)) {
                defs += "<clipPath id=\"clip-";
                // The id must match the one write_clip puts into its url reference. Repeated ids
                // are not filtered out here.
                defs += std::to_string(clip->id);
                defs += "\"><rect x=\"";
                plain(defs, clip->x);
                defs += "\" y=\"";
                plain(defs, clip->y);
                defs += "\" width=\"";
                plain(defs, clip->width);
                defs += "\" height=\"";
                plain(defs, clip->height);
                defs += "\"/></clipPath>\n";
            } else if (const auto* group = std::get_if<prim::Group>(&p)) {
                collect_clip_defs(group->children, defs);
            }
        }
    }

private:
    // The name carries its leading space, equals sign and opening quote; only the value and the
    // closing quote are added here.
    void attr_plain(const char* name, float v) {
        out_ += name;
        plain(out_, v);
        out_ += '"';
    }

    // An absent fill has to be spelled out as none, because SVG paints a shape without a fill
    // attribute black.
    void write_fill(const std::optional<std::string>& fill) {
        out_ += " fill=\"";
        if (fill) {
            append_xml_text(out_, *fill);
        } else {
            out_ += "none";
        }
        out_ += '"';
    }

    void write_stroke(const std::optional<Stroke>& stroke) {
        if (!stroke) {
            out_ += " stroke=\"none\"";
            return;
        }
        write_stroke(*stroke);
    }

    // A width left out falls back to SVG's initial stroke width of 1, which is why only widths
    // near 1 may be dropped.
    void write_stroke(const Stroke& s) {
        out_ += " stroke=\"";
        append_xml_text(out_, s.color);
        out_ += '"';
        if (differs_from_one(s.width)) {
            out_ += " stroke-width=\"";
            svg_number(out_, s.width);
            out_ += '"';
        }
        if (s.dash) {
            out_ += " stroke-dasharray=\"";
            for (std::size_t i = 0; i < s.dash->size(); ++i) {
                // Separates the lengths without a leading or trailing space: dashes of 4 and 2.5
                // become "4 2.5".
                if (i) out_ += ' ';
                svg_number(out_, (*s.dash)[i]);
            }
            out_ += '"';
        }
        // Other caps and joins write nothing, which leaves SVG's initial butt cap and miter join
        // in force.
        if (s.cap == LineCap::Round) out_ += " stroke-linecap=\"round\"";
        if (s.cap == LineCap::Square) out_ += " stroke-linecap=\"square\"";
        if (s.join == LineJoin::Round) out_ += " stroke-linejoin=\"round\"";
        if (s.join == LineJoin::Bevel) out_ += " stroke-linejoin=\"bevel\"";
    }

    // The test looks at the value before rounding: 0.99995 writes nothing, while 0.9998 is far
    // enough from 1 to be written and then rounds to "1".
    void write_opacity(float opacity) {
        if (!differs_from_one(opacity)) return;
        out_ += " opacity=\"";
        svg_number(out_, opacity);
        out_ += '"';
    }

    void write_clip(const std::optional<std::uint32_t>& clip) {
        // kNeverClip marks a primitive that must stay unclipped; it gives the same output as
        // having no clip and never reaches the document as an id.
        if (!clip || *clip == kNeverClip) return;
        out_ += " clip-path=\"url(#clip-";
        // The largest 32-bit id has ten digits, so the conversion cannot run out of room.
        char buf[12];
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, *clip).ptr);
        out_ += ")\"";
    }

    // The common tails, in their order: fill (shapes that have one), stroke,
    // opacity, clip.
    template <class Shape>
    void write_tails(const Shape& shape) {
        // A shape type without a fill member drops this step at compile time. The last line below
        // closes the element, so a shape's own attributes must be written before the tails.
        if constexpr (requires { shape.fill; }) write_fill(shape.fill);
        write_stroke(shape.stroke);
        write_opacity(shape.opacity);
        write_clip(shape.clip);
        out_ += "/>\n";
    }

    // Points (1, 2) and (3.5, 4) become "1,2 3.5,4".
    void write_points(const std::vector<PlotPoint>& points) {
        out_ += " points=\"";
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i) out_ += ' ';
            svg_number(out_, points[i].x);
            out_ += ',';
            svg_number(out_, points[i].y);
        }
        out_ += '"';
    }

    void write(const prim::Rect& r) {
        out_ += "<rect";
        attr_plain(" x=\"", r.x);
        attr_plain(" y=\"", r.y);
        attr_plain(" width=\"", r.width);
        attr_plain(" height=\"", r.height);
        // A radius of zero or less leaves both attributes out, which draws square corners.
        if (r.radius > 0) {
            attr_plain(" rx=\"", r.radius);
            attr_plain(" ry=\"", r.radius);
        }
        write_tails(r);
    }

    void write(const prim::Circle& c) {
        out_ += "<circle";
        attr_plain(" cx=\"", c.cx);
        attr_plain(" cy=\"", c.cy);
        attr_plain(" r=\"", c.r);
        write_tails(c);
    }

    // Each row as its group holding one circle would be written.
    void write(const prim::MarkerRows& rows) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Markers share styles by index, so m.style must lie within rows.styles. Opacity and
            // clip are held once for all rows.
            const prim::MarkerRows::Marker& m = rows.markers[k];
            const prim::MarkerRows::Style& style = rows.styles[m.style];
            // Takes one number from the same counter as ordinary hover groups, so the ids after
            // the rows continue from the last row's.
            open_hover_group();
            out_ += "<circle";
            attr_plain(" cx=\"", m.cx);
            attr_plain(" cy=\"", m.cy);
            attr_plain(" r=\"", m.r);
            out_ += " fill=\"";
            append_xml_text(out_, style.fill);
            out_ += '"';
            write_stroke(style.stroke);
            write_opacity(rows.opacity);
            write_clip(rows.clip);
            out_ += "/>\n</g>\n";
        }
    }

    void write(const prim::Line& l) {
        out_ += "<line";
        attr_plain(" x1=\"", l.x1);
        attr_plain(" y1=\"", l.y1);
        attr_plain(" x2=\"", l.x2);
        attr_plain(" y2=\"", l.y2);
        write_tails(l);
    }

    void write(const prim::Polyline& p) { write_point_shape("<polyline", p); }
    void write(const prim::Polygon& p) { write_point_shape("<polygon", p); }

    // Polylines and polygons differ only in their tag; the points must precede the tails, which
    // close the element.
    template <class Shape>
    void write_point_shape(const char* open, const Shape& p) {
        out_ += open;
        write_points(p.points);
        write_tails(p);
    }

    void write(const prim::Path& p) {
        // Indexed by the numeric value of PathSeg::Kind, so the order of the letters must follow
        // that enum.
        static constexpr char kLetters[] = {'M', 'L', 'C', 'A', 'Z'};
        out_ += "<path d=\"";
        for (std::size_t i = 0; i < p.segments.size(); ++i) {
            const PathSeg& s = p.segments[i];
            if (i) out_ += ' ';
            const auto kind = static_cast<std::size_t>(s.kind);
            // A kind beyond the table contributes neither letter nor numbers; the separating space
            // is already written by then.
            if (kind >= sizeof kLetters) continue;
            out_ += kLetters[kind];
            auto value = [&](float v) {
                out_ += ' ';
                svg_number(out_, v);
            };
            switch (s.kind) {
                case PathSeg::Kind::MoveTo:
                case PathSeg::Kind::LineTo:
                    value(s.v[0]);
                    value(s.v[1]);
                    break;
                case PathSeg::Kind::CubicTo:
                    // All of s.v is written, as the C command takes two control points and an end
                    // point, six numbers in all.
                    for (float v : s.v) value(v);
                    break;
                case PathSeg::Kind::Arc:
                    // The A command wants the two radii, the rotation, the two flags and then the
                    // end point, so the flags are written between v[2] and v[3].
                    value(s.v[0]);
                    value(s.v[1]);
                    value(s.v[2]);
                    out_ += s.large_arc ? " 1" : " 0";
                    out_ += s.sweep ? " 1" : " 0";
                    value(s.v[3]);
                    value(s.v[4]);
                    break;
                case PathSeg::Kind::Close: break;
            }
        }
        out_ += '"';
        write_tails(p);
    }

    void write(const prim::Text& t) {
        // Both name tables are indexed by enum value and must keep the enums' order; the remainder
        // by 3 below keeps the index inside the table for other values.
        static constexpr const char* kAnchors[] = {"start", "middle", "end"};
        static constexpr const char* kBaselines[] = {"auto", "middle", "hanging"};
        out_ += "<text";
        attr_plain(" x=\"", t.x);
        attr_plain(" y=\"", t.y);
        attr_plain(" font-size=\"", t.font_size);
        if (!t.font_family.empty()) {
            out_ += " font-family=\"";
            append_xml_text(out_, t.font_family);
            out_ += '"';
        }
        // Bold wins over a weight given as text, so font-weight appears at most once.
        if (t.bold) {
            out_ += " font-weight=\"bold\"";
        } else if (!t.font_weight.empty()) {
            out_ += " font-weight=\"";
            append_xml_text(out_, t.font_weight);
            out_ += '"';
        }
        out_ += " fill=\"";
        append_xml_text(out_, t.fill);
        out_ += "\" text-anchor=\"";
        out_ += kAnchors[static_cast<std::size_t>(t.anchor) % 3];
        out_ += "\" dominant-baseline=\"";
        out_ += kBaselines[static_cast<std::size_t>(t.baseline) % 3];
        out_ += '"';
        // Turns the text about its own position rather than the document's origin: 90 degrees at
        // (10, 20) gives rotate(90,10,20).
        if (t.rotation) {
            out_ += " transform=\"rotate(";
            plain(out_, *t.rotation);
            out_ += ',';
            plain(out_, t.x);
            out_ += ',';
            plain(out_, t.y);
            out_ += ")\"";
        }
        write_opacity(t.opacity);
        write_clip(t.clip);
        out_ += '>';
        write_text_content(t);
        out_ += "</text>\n";
    }

    // "\n" written as two characters and real line breaks both start a new
    // line; a carriage return is no separator.
    void write_text_content(const prim::Text& t) {
        // Declared outside the block below because content may become a view of it and is read
        // until the end of the method.
        std::string text;
        std::string_view content = t.text;
        if (content.find("\\n") != std::string_view::npos) {
            text.reserve(content.size());
            for (std::size_t i = 0; i < content.size(); ++i) {
                // A backslash before anything but n, or at the very end, is kept as it is. There
                // is no way to escape the pair: of two backslashes and an n, the first backslash
                // stays and the rest becomes a line break.
                if (content[i] == '\\' && i + 1 < content.size() && content[i + 1] == 'n') {
                    text += '\n';
                    ++i;
                } else {
                    text += content[i];
                }
            }
            content = text;
        }
        // Text of one line is written straight into the text element, without a tspan.
        if (content.find('\n') == std::string_view::npos) {
            append_xml_text(out_, content);
            return;
        }
        // Lines are 1.25 font sizes apart: size 12 steps by 15.
        const float line_step = t.font_size * 1.25f;
        bool first = true;
        for (;;) {
            const std::size_t end = content.find('\n');
            // Every line repeats x to return to the text's own position, while dy is relative to
            // the line before. Two breaks give three tspans, even when a line between them is
            // empty.
            out_ += "<tspan x=\"";
            plain(out_, t.x);
            out_ += "\" dy=\"";
            if (first) {
                out_ += '0';
            } else {
                plain(out_, line_step);
            }
            out_ += "\">";
            append_xml_text(out_, content.substr(0, end));
            out_ += "</tspan>";
            first = false;
            // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
            // removed and the loop would not end.
            if (end == std::string_view::npos) break;
            content.remove_prefix(end + 1);
        }
    }

    // Already written into the definitions by collect_clip_defs; the empty overload is there for
    // the visit in primitive.
    void write(const prim::ClipRect&) {}

    // Hoverable groups are numbered in document order.
    void open_hover_group() {
        // Counting up before writing makes the first id g-1.
        ++group_counter_;
        out_ += "<g id=\"g-";
        char buf[24];
        out_.append(buf, std::to_chars(buf, buf + sizeof buf, group_counter_).ptr);
        out_ += "\">\n";
    }

    void write(const prim::Group& g) {
        // The id comes from the writer's counter, not from hover_serial, which only decides
        // whether there is one. Groups without it use up no number.
        if (g.hover_serial) {
            open_hover_group();
        } else {
            out_ += "<g>\n";
        }
        for (const Primitive& child : g.children) primitive(child);
        out_ += "</g>\n";
    }

public:
    // About the bytes of the body: a group's tags, a shape's element.
    std::size_t estimated_size() const { return groups_ * 24 + shapes_ * 112; }

private:
    std::string& out_;
    std::uint64_t group_counter_ = 0;
    // Both counts are filled by collect_clip_defs and read only by estimated_size.
    std::size_t groups_ = 0;
    std::size_t shapes_ = 0;
};

}  // namespace

void svg_number(std::string& out, float value) {
    const double v = value;
    // Infinities and NaN must leave here, since converting them to an integer below is undefined.
    if (!std::isfinite(v)) {
        append_shortest(out, v);
        return;
    }
    // A float times 1000 is exact in double precision, so rounding that
    // product to an integer (ties to even) rounds the float's exact value.
    const double scaled = v * 1000.0;
    // The limit lies just under 2^53, where a double still holds every integer, and well inside
    // the 64-bit range. From 9e12 upward the text is made by append_fixed instead; the decimal
    // point stops the stripping, so zeros of the integer part survive.
    if (std::fabs(scaled) >= 9e15) {
        std::string text;
        append_fixed(text, v, 3);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        out += text;
        return;
    }
    // Under the default rounding mode 0.0625 gives 62.5 and rounds to 62, while 0.1875 gives 187.5
    // and rounds to 188.
    const auto units = static_cast<std::int64_t>(std::nearbyint(scaled));
    // Rounding to zero loses the sign in units, so it is taken from the value itself; that is how
    // small negative values become -0.
    const bool negative = units < 0 || (units == 0 && std::signbit(v));
    std::uint64_t magnitude = units < 0 ? static_cast<std::uint64_t>(-units)
                                        : static_cast<std::uint64_t>(units);
    if (negative) out += '-';
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, magnitude / 1000).ptr);
    unsigned frac = static_cast<unsigned>(magnitude % 1000);
    if (frac == 0) return;
    // For 12.05 units is 12050, which leaves a fraction of 50 and the digits ".050"; trimming ends
    // at ".05". A zero fraction has returned above, so the trimming always meets a nonzero digit.
    char digits[4] = {'.', char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
    std::size_t n = 4;
    while (digits[n - 1] == '0') --n;
    out.append(digits, n);
}

void append_xml_text(std::string& out, std::string_view text) {
    // Viewed as unsigned because a plain char may be negative and could not index the table.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size() && !kSpecialBytes[bytes[i]]) ++i;
    if (i == text.size()) {
        out.append(text);
        return;
    }
    // The text is cleaned first and escaped once at the end, so escapes are never taken for input.
    std::string kept(text.substr(0, i));
    while (i < text.size()) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            // Marked ASCII bytes are either the four markup characters, kept here for the escaping
            // later, or control characters, which are dropped.
            if (!kSpecialBytes[b] || b == '&' || b == '<' || b == '>' || b == '"') kept += char(b);
            ++i;
            continue;
        }
        const auto [cp, len] = sheetcore::decode_utf8(text.substr(i));
        // A malformed sequence decodes as one byte of U+FFFD: not a character.
        const bool malformed = cp == 0xFFFD && len == 1;
        // A real U+FFFD in the input takes three bytes and is kept; only the one-byte form that
        // signals a decoding failure is dropped.
        if (!malformed && xml_allows(cp)) kept.append(text.substr(i, len));
        i += len;
    }
    out += sheetcore::xml_escape(kept);
}

// Writes the header, background, definitions and body in that order. The viewBox repeats the width
// and height, so one unit of the primitives is one pixel at the document's own size.
std::string plot_to_svg(const BuiltPlot& plot) {
    std::string out;
    out.reserve(16384);
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    plain(out, plot.width);
    out += "\" height=\"";
    plain(out, plot.height);
    out += "\" viewBox=\"0 0 ";
    plain(out, plot.width);
    out += ' ';
    plain(out, plot.height);
    out += "\">\n";
    // Written ahead of all primitives so that they paint over it; without x and y it starts at the
    // origin.
    if (plot.background) {
        out += "<rect width=\"";
        plain(out, plot.width);
        out += "\" height=\"";
        plain(out, plot.height);
        out += "\" fill=\"";
        append_xml_text(out, *plot.background);
        out += "\"/>\n";
    }
    SvgWriter writer(out);
    std::string defs;
    // Has to run before the reserve below, which depends on the counts it gathers.
    writer.collect_clip_defs(plot.primitives, defs);
    // Growing a large document by doubling would copy it several times.
    out.reserve(out.size() + defs.size() + writer.estimated_size());
    if (!defs.empty()) {
        out += "<defs>\n";
        out += defs;
        out += "</defs>\n";
    }
    for (const Primitive& p : plot.primitives) writer.primitive(p);
    out += "</svg>";
    return out;
}

}  // namespace plotdsl
