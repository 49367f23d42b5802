// The drawing of a built plot: BuiltPlot with its ordered primitives (shapes,
// clip rectangles, groups and the marker rows of large points layers), the stroke and path-segment records,
// the hover records of data rows and the process-wide element id counter
// that numbers hoverable groups.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "plotdsl/model/layer_spec.h"

namespace plotdsl {

// The stored byte of each enum is its value; the SVG keyword is its name in
// lower case.
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };
enum class TextAnchor : std::uint8_t { Start = 0, Middle = 1, End = 2 };
enum class TextBaseline : std::uint8_t { Auto = 0, Middle = 1, Hanging = 2 };

struct Stroke {
    std::string color{};
    // Dash and gap lengths in pixels; absent for a solid line.
    std::optional<std::vector<float>> dash{};
    float width = 1.0f;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

struct PathSeg {
    enum class Kind : std::uint8_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Arc = 3, Close = 4 };
    Kind kind = Kind::MoveTo;
    // Arc only: 0 or 1 each.
    std::uint8_t large_arc = 0;
    std::uint8_t sweep = 0;
    // MoveTo, LineTo: x y. CubicTo: x1 y1 x2 y2 x y. Arc: rx ry rotation x y.
    std::array<float, 6> v{};

    static PathSeg move_to(float x, float y) { return {Kind::MoveTo, 0, 0, {x, y}}; }
    static PathSeg line_to(float x, float y) { return {Kind::LineTo, 0, 0, {x, y}}; }
    static PathSeg cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
        return {Kind::CubicTo, 0, 0, {x1, y1, x2, y2, x, y}};
    }
    static PathSeg arc(float rx, float ry, float rotation, bool large_arc, bool sweep, float x,
                       float y) {
        return {Kind::Arc, std::uint8_t(large_arc), std::uint8_t(sweep), {rx, ry, rotation, x, y}};
    }
    static PathSeg close() { return {Kind::Close, 0, 0, {}}; }
    friend bool operator==(const PathSeg&, const PathSeg&) = default;
};

struct PlotPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

// A `clip` value that marks a primitive as never clipped: the clip pass
// leaves it alone and the SVG writer writes no clip reference for it.
inline constexpr std::uint32_t kNeverClip = 4294967295u;

// Groups that stand for something other than a data row. Only the axis role
// is read downstream (the panel's axes are one group); the writer ignores
// every role.
enum class StructuralRole : std::uint8_t { Axis = 0, Grid = 1, Legend = 2, Title = 3, Frame = 4 };

// A group drawing one row of a layer's data.
struct DataRowRole {
    // The layer's tooltip template filled with the row's values.
    std::optional<std::string> tooltip{};
    std::optional<HoverStyle> hover{};
    friend bool operator==(const DataRowRole&, const DataRowRole&) = default;
};

using GroupRole = std::variant<DataRowRole, StructuralRole>;

struct Primitive;

// The variants of Primitive; the variant index is the stored tag.
namespace prim {

struct Rect {  // 0
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // x, y: top-left corner
    float radius = 0.0f;                                     // corner radius, 0 = square
    std::optional<std::string> fill{};
    std::optional<Stroke> stroke{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Circle {  // 1
    float cx = 0.0f, cy = 0.0f, r = 0.0f;
    std::optional<std::string> fill{};
    std::optional<Stroke> stroke{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Circle&, const Circle&) = default;
};

struct Line {  // 2
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    Stroke stroke{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Line&, const Line&) = default;
};

struct Polyline {  // 3
    std::vector<PlotPoint> points{};
    Stroke stroke{};
    std::optional<std::string> fill{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Polyline&, const Polyline&) = default;
};

struct Polygon {  // 4
    std::vector<PlotPoint> points{};
    std::optional<std::string> fill{};
    std::optional<Stroke> stroke{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Polygon&, const Polygon&) = default;
};

struct Path {  // 5
    std::vector<PathSeg> segments{};
    std::optional<std::string> fill{};
    std::optional<Stroke> stroke{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Path&, const Path&) = default;
};

struct Text {  // 6
    float x = 0.0f, y = 0.0f;  // the anchor point
    // A backslash followed by "n", or a line break, starts a new line.
    std::string text{};
    float font_size = 12.0f;
    std::string font_family{};  // empty = inherit
    bool bold = false;
    // A CSS font weight ("600", "bold") where `bold` is not set; empty is
    // the normal weight.
    std::string font_weight{};
    std::string fill{};
    TextAnchor anchor = TextAnchor::Start;
    TextBaseline baseline = TextBaseline::Auto;
    std::optional<float> rotation{};  // degrees about the anchor point
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    friend bool operator==(const Text&, const Text&) = default;
};

// Draws nothing: defines the rectangle that primitives with `clip` == id are
// clipped to.
struct ClipRect {  // 7
    std::uint32_t id = 0;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

struct Group;
// Defined once Primitive is complete.
bool operator==(const Group& a, const Group& b);

struct Group {  // 8
    std::vector<Primitive> children{};
    std::optional<GroupRole> role{};
    std::uint64_t layer_index = 0;
    std::uint64_t row_index = 0;
    // Present on hoverable data-row groups; taken from next_element_id().
    std::optional<std::uint32_t> hover_serial{};
};

// The circle markers of many data rows of one layer, held as columns: row
// k stands for the data-row group (layer_index, row_index[k], hover serial
// first_serial + k, a DataRowRole of tooltips[k] and the hover style) that
// holds one Circle at markers[k] with the fill and outline of
// styles[markers[k].style], `opacity` and `clip`. A large points layer is
// built as one of these rather than as a group per row; marker_row_group
// gives row k's group, and the SVG writer, hit regions and hover data read
// the rows as those groups. Kept no larger than a Group, so that it does
// not widen every Primitive.
struct MarkerRows {  // 9
    struct Marker {
        float cx = 0.0f, cy = 0.0f, r = 0.0f;
        std::uint32_t style = 0;
        friend bool operator==(const Marker&, const Marker&) = default;
    };
    struct Style {
        std::string fill{};
        std::optional<Stroke> stroke{};
        friend bool operator==(const Style&, const Style&) = default;
    };
    std::vector<Marker> markers{};
    std::vector<std::uint64_t> row_index{};
    std::vector<Style> styles{};
    // One per row, or none when the layer has no tooltip.
    std::vector<std::optional<std::string>> tooltips{};
    // The layer's hover style, shared by its rows; null for none.
    std::shared_ptr<const HoverStyle> hover{};
    float opacity = 1.0f;
    std::optional<std::uint32_t> clip{};
    std::uint64_t layer_index = 0;
    std::uint32_t first_serial = 0;

    std::size_t size() const { return markers.size(); }
    friend bool operator==(const MarkerRows& a, const MarkerRows& b) {
        const bool same_hover = a.hover && b.hover ? *a.hover == *b.hover : !a.hover && !b.hover;
        return same_hover && a.markers == b.markers && a.row_index == b.row_index && a.styles == b.styles &&
               a.tooltips == b.tooltips && a.opacity == b.opacity && a.clip == b.clip &&
               a.layer_index == b.layer_index && a.first_serial == b.first_serial;
    }
};
static_assert(sizeof(MarkerRows) <= sizeof(Group), "marker rows would widen every primitive");

}  // namespace prim

using PrimitiveStorage = std::variant<prim::Rect, prim::Circle, prim::Line, prim::Polyline,
                                      prim::Polygon, prim::Path, prim::Text, prim::ClipRect,
                                      prim::Group, prim::MarkerRows>;

// One drawing primitive; later primitives of a list paint over earlier ones.
struct Primitive : PrimitiveStorage {
    using PrimitiveStorage::PrimitiveStorage;
    friend bool operator==(const Primitive&, const Primitive&) = default;
};

inline bool prim::operator==(const Group& a, const Group& b) {
    return a.children == b.children && a.role == b.role && a.layer_index == b.layer_index &&
           a.row_index == b.row_index && a.hover_serial == b.hover_serial;
}

// The values of one drawn data row at the columns "x", "y" and "label".
struct HoverDatum {
    std::optional<double> x{};
    std::optional<double> y{};
    std::optional<std::string> label{};
    std::uint64_t layer_index = 0;
    std::uint64_t row_index = 0;
    friend bool operator==(const HoverDatum&, const HoverDatum&) = default;
};

// The canvas area in which the pointer hovers over one data row.
struct HitRegion {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    std::uint64_t layer_index = 0;
    std::uint64_t row_index = 0;
    std::uint32_t hover_serial = 0;
    friend bool operator==(const HitRegion&, const HitRegion&) = default;
};

struct BuiltPlot {
    std::vector<Primitive> primitives{};
    std::vector<HoverDatum> hover_data{};
    std::vector<HitRegion> hit_regions{};
    std::optional<std::string> background{};  // absent = transparent canvas
    float width = 0.0f;                     // canvas size in pixels
    float height = 0.0f;
    // How many of the primitives the layers drew show data
    // (primitive_has_data); the canvas, panels, grid and axes are not counted.
    std::size_t data_marks = 0;
    friend bool operator==(const BuiltPlot&, const BuiltPlot&) = default;
};

// Whether a primitive shows data: a rectangle or circle; a polyline of more
// than one point or a path of more than one element; a group holding one at
// any depth; marker rows with a row. Lines, polygons, texts and clip
// rectangles do not.
bool primitive_has_data(const Primitive& p);

// How many data marks a primitive counts for: its rows for marker rows, one
// for any other primitive that shows data, none otherwise.
std::size_t data_mark_count(const Primitive& p);

// Row k of marker rows as the group it stands for.
prim::Group marker_row_group(const prim::MarkerRows& rows, std::size_t k);

// The next value of `element_id_counter`, the process-wide counter behind
// hover serials: it starts at 1 and advances by one atomic fetch-and-add per
// call, so serials stay unique across every plot built in the process, on
// any thread.
std::uint32_t next_element_id();
// The first of `count` consecutive values of the counter, taken at once.
std::uint32_t next_element_ids(std::uint32_t count);

}  // namespace plotdsl
