// The frame record's tables, its readers and its writer.
#include "configs/plot_frame.h"

#include "configs/theme_value.h"

#include <array>
#include <cmath>
#include <limits>

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

// Reads a plot frame from JSON and writes it back. One constant table per record ties JSON keys to
// struct members, and the `json_record` and `json_variants` overloads hand those tables and the
// enum names to the generic JSON readers. Whole texts, parsed values and buffered values are all
// read as the same `FrameDefinition` record, so they share one set of keys. The `serialize`
// methods list the keys again by hand: a key added to a table must be added there too, or its
// value is lost on writing and when an override is merged.
constexpr std::array<std::string_view, 3> kTickDirectionNames = {"out", "in", "cross"};
// Both name lists are indexed by the enum's numeric value, so their order must follow the
// enumerators: `AxesOnly` is 2 and gives "axes_only". A new enumerator needs its name at the
// matching position.
constexpr std::array<std::string_view, 5> kPanelBorderNames = {"none", "box", "axes_only", "bottom_only", "left_only"};

// A width, length or size. Beyond the float range the nearest float would
// be an infinity, which has no JSON form: it would be written as null and
// then refused, so the largest float of that sign is kept instead.
json::ParseResult<void> read_size(json::Source& in, float& out) {
    float f = 0;
    // A failed read returns before `out` is touched, so the member keeps the value it had.
    if (auto r = json::read_into(in, f); !r) return r;
    // `copysign` carries the sign over: -1e39 arrives as negative infinity and is kept as about
    // -3.4e38.
    if (std::isinf(f)) f = std::copysign(std::numeric_limits<float>::max(), f);
    out = f;
    return {};
}

// A missing key leaves the member at its initial value from the struct, such as 0.5 for
// `major_width`. The widths name `read_size` to get the float limit; the flags need no reader of
// their own.
constexpr FieldDesc kGridFields[] = {
    json::field<&GridSpec::x_major>("x_major"),
    json::field<&GridSpec::y_major>("y_major"),
    json::field<&GridSpec::x_minor>("x_minor"),
    json::field<&GridSpec::y_minor>("y_minor"),
    json::field<&GridSpec::major_width, &read_size>("major_width"),
    json::field<&GridSpec::minor_width, &read_size>("minor_width"),
};
constexpr json::RecordDesc kGridRecord{"GridSpec", kGridFields};

constexpr FieldDesc kTicksFields[] = {
    json::field<&TicksSpec::x>("x"),
    json::field<&TicksSpec::y>("y"),
    json::field<&TicksSpec::x_top>("x_top"),
    json::field<&TicksSpec::y_right>("y_right"),
    json::field<&TicksSpec::direction>("direction"),
    json::field<&TicksSpec::length, &read_size>("length"),
    json::field<&TicksSpec::width, &read_size>("width"),
};
constexpr json::RecordDesc kTicksRecord{"TicksSpec", kTicksFields};

constexpr FieldDesc kAxesFields[] = {
    json::field<&AxesSpec::x>("x"),
    json::field<&AxesSpec::y>("y"),
    json::field<&AxesSpec::x_top>("x_top"),
    json::field<&AxesSpec::y_right>("y_right"),
};
constexpr json::RecordDesc kAxesRecord{"AxesSpec", kAxesFields};

constexpr FieldDesc kSizesFields[] = {
    json::field<&TypographySizes::axis, &read_size>("axis"),
    json::field<&TypographySizes::title, &read_size>("title"),
};
constexpr json::RecordDesc kSizesRecord{"TypographySizes", kSizesFields};

// Only `name` must be present. The border and the nested records name no reader here, because
// their types lead to the right names and tables through the overloads below.
constexpr FieldDesc kFrameFields[] = {
    json::field<&FrameDefinition::name>("name", Presence::Required),
    json::field<&FrameDefinition::panel_border>("panel_border"),
    json::field<&FrameDefinition::panel_border_width, &read_size>("panel_border_width"),
    json::field<&FrameDefinition::axes>("axes"),
    json::field<&FrameDefinition::ticks>("ticks"),
    json::field<&FrameDefinition::grid>("grid"),
    json::field<&FrameDefinition::axis_line_width, &read_size>("axis_line_width"),
    json::field<&FrameDefinition::typography_sizes>("typography_sizes"),
};
constexpr json::RecordDesc kFrameRecord{"FrameDefinition", kFrameFields};

}  // namespace

// The enum value is the index, so `d` must be one of the declared enumerators.
std::string_view tick_direction_name(TickDirection d) { return kTickDirectionNames[static_cast<size_t>(d)]; }
std::string_view panel_border_name(PanelBorder b) { return kPanelBorderNames[static_cast<size_t>(b)]; }

// The pointer parameter is unnamed and unread. It only selects the overload by type, so a null
// pointer of that type is enough.
std::span<const std::string_view> json_variants(const TickDirection*) { return kTickDirectionNames; }
std::span<const std::string_view> json_variants(const PanelBorder*) { return kPanelBorderNames; }
const json::RecordDesc& json_record(const GridSpec*) { return kGridRecord; }
const json::RecordDesc& json_record(const TicksSpec*) { return kTicksRecord; }
const json::RecordDesc& json_record(const AxesSpec*) { return kAxesRecord; }
const json::RecordDesc& json_record(const TypographySizes*) { return kSizesRecord; }
const json::RecordDesc& json_record(const FrameDefinition*) { return kFrameRecord; }

// `read_size` lets no infinity in, so a width written as null here stems from a value set in code.
json::Value GridSpec::serialize() const {
    return json::Object{
        {"x_major", x_major},
        {"y_major", y_major},
        {"x_minor", x_minor},
        {"y_minor", y_minor},
        {"major_width", float_or_null(major_width)},
        {"minor_width", float_or_null(minor_width)},
    };
}

// The direction is written as its name, not its number: `In` becomes "in", the text found in the
// reader's name list.
json::Value TicksSpec::serialize() const {
    return json::Object{
        {"x", x},
        {"y", y},
        {"x_top", x_top},
        {"y_right", y_right},
        {"direction", tick_direction_name(direction)},
        {"length", float_or_null(length)},
        {"width", float_or_null(width)},
    };
}

json::Value AxesSpec::serialize() const {
    return json::Object{{"x", x}, {"y", y}, {"x_top", x_top}, {"y_right", y_right}};
}

json::Value TypographySizes::serialize() const {
    return json::Object{{"axis", float_or_null(axis)}, {"title", float_or_null(title)}};
}

platform::Result<FrameDefinition, json::ParseError> FrameDefinition::from_json_text(std::string_view text) {
    return json::from_text<FrameDefinition>(text);
}

platform::Result<FrameDefinition> FrameDefinition::deserialize_inline(const json::Buffered& v) {
    return json::from_buffered<FrameDefinition>(v);
}

// An override merge reads the frame back through this method, so it has to accept what `serialize`
// writes.
platform::Result<FrameDefinition> FrameDefinition::deserialize(const json::Value& v) {
    return json::from_value<FrameDefinition>(v);
}

json::Value FrameDefinition::serialize() const {
    return json::Object{
        {"name", name},
        {"panel_border", panel_border_name(panel_border)},
        {"panel_border_width", float_or_null(panel_border_width)},
        {"axes", axes.serialize()},
        {"ticks", ticks.serialize()},
        {"grid", grid.serialize()},
        {"axis_line_width", float_or_null(axis_line_width)},
        {"typography_sizes", typography_sizes.serialize()},
    };
}

}  // namespace configs
