// Axis geometry in single precision, as the canvas stores it; the order of
// the operations is part of the output (positions are written exactly).
#include "plotdsl/axis/axis_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plotdsl {

namespace {

// A line of width w: its drawn thickness and opacity.
struct Thickness {
    float size;
    float opacity;
};

// A line thinner than one unit is drawn one unit thick and made fainter instead: 0.5 gives size 1
// at opacity 0.5, while 3 gives size 3 at opacity 1. A width of zero or less ends up fully
// transparent.
Thickness thickness(float w) {
    return {w >= 1.0f ? w : 1.0f, w < 1.0f ? std::clamp(w, 0.0f, 1.0f) : 1.0f};
}

prim::Rect bar(float x, float y, float width, float height, const std::string& fill,
               float opacity) {
    prim::Rect r;
    r.x = x;
    r.y = y;
    r.width = width;
    r.height = height;
    r.fill = fill;
    r.opacity = opacity;
    return r;
}

prim::Text label(const AxisTick& tick, float x, float y, const PlotStyle& style,
                 std::string_view font_family, TextAnchor anchor, TextBaseline baseline,
                 std::optional<float> rotation) {
    prim::Text t;
    t.x = x;
    t.y = y;
    t.text = tick.label;
    t.font_size = style.axis_text_size;
    t.font_family = std::string(font_family);
    t.font_weight = text_weight(style.weight_axis);
    t.fill = style.text_color;
    t.anchor = anchor;
    t.baseline = baseline;
    t.rotation = rotation;
    return t;
}

// Adds nothing when there are no children, so an axis without lines, marks or labels leaves no
// empty group in the output.
void append_axis_group(std::vector<Primitive>&& children, std::vector<Primitive>& out) {
    if (children.empty()) return;
    prim::Group g;
    g.children = std::move(children);
    g.role = StructuralRole::Axis;
    out.emplace_back(std::move(g));
}

// Governs the axis lines alone; tick marks have their own switches and take the text colour.
bool draws_axis_line(const PlotStyle& style) {
    return style.axis_line_width > 0 && style.axis_color != "none";
}


}  // namespace

// Returns the lower coordinate of a mark, since a bar extends from there towards larger values.
// Only the sign of away counts: positive means that outside the panel lies towards larger
// coordinates (bottom, right), otherwise towards smaller ones (top, left). For an edge at 100 and
// a length of 6, Out gives 100 or 94, In gives 94 or 100, and Cross gives 97 either way.
float tick_mark_start(float at, float away, const PlotStyle& style) {
    const float length = style.tick_length;
    switch (style.tick_direction) {
    case TickDirection::In: return away > 0 ? at - length : at;
    case TickDirection::Cross: return at - length / 2;
    case TickDirection::Out: break;
    }
    return away > 0 ? at : at - length;
}

// Gives callers the same width rule that the axes below use for their marks.
TickMarkLine tick_mark_line(const PlotStyle& style) {
    const Thickness t = thickness(style.tick_width);
    return {t.size, t.opacity};
}

void draw_x_axis(const std::vector<AxisTick>& ticks, const PanelFrame& scales,
                 const PlotStyle& style, std::string_view font_family,
                 std::optional<float> label_rotation, std::vector<Primitive>& out) {
    // A text size of zero or less drops the whole axis, lines and marks included, not just the
    // labels.
    if (style.axis_text_size <= 0) return;
    const PanelRect& panel = scales.rect;
    const float bottom = panel.top + panel.height;
    const Thickness line = thickness(style.axis_line_width);
    const Thickness tick = thickness(style.tick_width);
    const bool marks = style.tick_length > 0;
    std::vector<Primitive> children;
    if (style.axis_line_x && draws_axis_line(style)) {
        // Centred on the panel edge, then rounded to a whole coordinate. With the edge at 200, a
        // size of 2 starts at 199, and a size of 1 goes from 199.5 to 200, as std::round takes
        // halves away from zero.
        children.emplace_back(bar(panel.left, std::round(bottom - line.size / 2), panel.width,
                                  line.size, style.axis_color, line.opacity));
    }
    if (style.axis_line_x_top && draws_axis_line(style)) {
        children.emplace_back(bar(panel.left, std::round(panel.top - line.size / 2), panel.width,
                                  line.size, style.axis_color, line.opacity));
    }
    for (const AxisTick& t : ticks) {
        // The position is a fraction of the panel width: 0.25 in a panel 300 wide starting at 40
        // gives 115. It is not clamped, and labels use it unrounded while marks are rounded.
        const float x = static_cast<float>(t.position) * panel.width + panel.left;
        if (marks && style.ticks_x) {
            children.emplace_back(bar(std::round(x - tick.size / 2), tick_mark_start(bottom, 1, style),
                                      tick.size, style.tick_length, style.text_color, tick.opacity));
        }
        if (marks && style.ticks_x_top) {
            children.emplace_back(bar(std::round(x - tick.size / 2), tick_mark_start(panel.top, -1, style),
                                      tick.size, style.tick_length, style.text_color, tick.opacity));
        }
        // A rotation of 0 is still a set value and takes the rotated path below, with its
        // different anchor and offsets.
        if (!label_rotation) {
            // Hanging makes y the top of the text, two units below the room for the mark. That
            // room is kept even if marks are off or point inwards.
            children.emplace_back(label(t, x, bottom + style.tick_length + 2, style, font_family,
                                        TextAnchor::Middle, TextBaseline::Hanging, std::nullopt));
            continue;
        }
        // Rotated labels end at the tick, pushed down by half their
        // estimated width (0.55 of the text size per byte) along the angle.
        const float a = std::fabs(*label_rotation) * (std::numbers::pi_v<float> / 180.0f);
        // A label of 10 bytes at text size 12 gives 10 * 0.55 * 12 * 0.5 = 33. At 60 degrees lx
        // then moves right by 16.5 and ly down by about 28.6, besides the fixed gaps. The angle's
        // absolute value is used, so 60 and -60 give the same place; the sign reaches only the
        // label's rotation.
        const float half_width =
            static_cast<float>(t.label.size()) * 0.55f * style.axis_text_size * 0.5f;
        const float lx = x + (1.0f - std::cos(a)) * half_width;
        const float ly = bottom + style.tick_length + style.axis_text_size * 0.5f +
                         half_width * std::sin(a) + 2.0f;
        children.emplace_back(label(t, lx, ly, style, font_family, TextAnchor::End,
                                    TextBaseline::Middle, label_rotation));
    }
    append_axis_group(std::move(children), out);
}

void draw_y_axis(const std::vector<AxisTick>& ticks, const PanelFrame& scales,
                 const PlotStyle& style, std::string_view font_family,
                 std::optional<float> label_rotation, std::vector<Primitive>& out) {
    if (style.axis_text_size <= 0) return;
    const PanelRect& panel = scales.rect;
    const float right = panel.left + panel.width;
    const Thickness line = thickness(style.axis_line_width);
    const Thickness tick = thickness(style.tick_width);
    const bool marks = style.tick_length > 0;
    std::vector<Primitive> children;
    if (style.axis_line_y && draws_axis_line(style)) {
        children.emplace_back(bar(std::round(panel.left - line.size / 2), panel.top, line.size,
                                  panel.height, style.axis_color, line.opacity));
    }
    if (style.axis_line_y_right && draws_axis_line(style)) {
        children.emplace_back(bar(std::round(right - line.size / 2), panel.top, line.size,
                                  panel.height, style.axis_color, line.opacity));
    }
    for (const AxisTick& t : ticks) {
        // Canvas y grows downwards, so the fraction is turned over: position 0 lies at the panel's
        // bottom. With a height of 200 and a top of 20, 0.25 gives 0.75 * 200 + 20 = 170.
        const float y = (1.0f - static_cast<float>(t.position)) * panel.height + panel.top;
        if (marks && style.ticks_y) {
            children.emplace_back(bar(tick_mark_start(panel.left, -1, style), std::round(y - tick.size / 2),
                                      style.tick_length, tick.size, style.text_color,
                                      tick.opacity));
        }
        // Marks on the right get no labels of their own; each tick is labelled once, on the left.
        if (marks && style.ticks_y_right) {
            children.emplace_back(bar(tick_mark_start(right, 1, style), std::round(y - tick.size / 2),
                                      style.tick_length, tick.size, style.text_color, tick.opacity));
        }
        // The text ends three units left of the room for the mark. A rotation is passed on as it
        // is, without the shift that draw_x_axis works out.
        children.emplace_back(label(t, panel.left - style.tick_length - 3, y, style, font_family,
                                    TextAnchor::End, TextBaseline::Middle, label_rotation));
    }
    append_axis_group(std::move(children), out);
}

}  // namespace plotdsl
