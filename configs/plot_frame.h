// The frame of a plot theme, `FrameDefinition`: which axis lines, tick
// marks and grid lines a plot draws, the border around its panel, line
// widths and the text sizes along the axes. Read from JSON text (the
// built-in frame), from a parsed value (the settings' frames, the override
// merge) and from the buffered copy of a frame given inline in a plot
// theme; written back with every key in declaration order.
//
// Widths, lengths and sizes are stored as read (zero and negative values
// included), except that a number beyond the 32-bit float range is limited
// to the largest float of its sign: an infinity could not be written back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

// Stored "out", "in", "cross": the side of the axis line the marks stand on.
enum class TickDirection : uint8_t { Out = 0, In = 1, Cross = 2 };

std::string_view tick_direction_name(TickDirection d);

// Stored "none", "box", "axes_only", "bottom_only", "left_only".
enum class PanelBorder : uint8_t { None = 0, Box = 1, AxesOnly = 2, BottomOnly = 3, LeftOnly = 4 };

std::string_view panel_border_name(PanelBorder b);

// Grid lines per axis; no key is required.
struct GridSpec {
    bool x_major = false;
    bool y_major = false;
    bool x_minor = false;
    bool y_minor = false;
    float major_width = 0.5f;
    float minor_width = 0.25f;

    json::Value serialize() const;
    friend bool operator==(const GridSpec&, const GridSpec&) = default;
};

// Tick marks on the four axis positions; no key is required.
struct TicksSpec {
    bool x = false;
    bool y = false;
    bool x_top = false;
    bool y_right = false;
    TickDirection direction = TickDirection::Out;
    float length = 4.0f;
    float width = 1.0f;

    json::Value serialize() const;
    friend bool operator==(const TicksSpec&, const TicksSpec&) = default;
};

// Which axis lines are drawn.
struct AxesSpec {
    bool x = false;
    bool y = false;
    bool x_top = false;
    bool y_right = false;

    json::Value serialize() const;
    friend bool operator==(const AxesSpec&, const AxesSpec&) = default;
};

// Text sizes along the axes, in points.
struct TypographySizes {
    float axis = 9.0f;   // tick labels
    float title = 10.0f;  // axis titles

    json::Value serialize() const;
    friend bool operator==(const TypographySizes&, const TypographySizes&) = default;
};

struct FrameDefinition {
    std::string name;  // for a frame of the settings also its id
    PanelBorder panel_border = PanelBorder::None;
    float panel_border_width = 0.0f;
    AxesSpec axes;
    TicksSpec ticks;
    GridSpec grid;
    float axis_line_width = 1.0f;
    TypographySizes typography_sizes;

    // One whole text: the frame, then only white space. Errors end with
    // " at line L column C".
    static platform::Result<FrameDefinition, json::ParseError> from_json_text(std::string_view text);
    // The value of a plot theme's "frame" key as it was buffered.
    static platform::Result<FrameDefinition> deserialize_inline(const json::Buffered& v);
    // A parsed value; messages carry no place.
    static platform::Result<FrameDefinition> deserialize(const json::Value& v);
    // All eight keys; a float that is not finite as null.
    json::Value serialize() const;

    friend bool operator==(const FrameDefinition&, const FrameDefinition&) = default;
};

std::span<const std::string_view> json_variants(const TickDirection*);
std::span<const std::string_view> json_variants(const PanelBorder*);
const json::RecordDesc& json_record(const GridSpec*);
const json::RecordDesc& json_record(const TicksSpec*);
const json::RecordDesc& json_record(const AxesSpec*);
const json::RecordDesc& json_record(const TypographySizes*);
const json::RecordDesc& json_record(const FrameDefinition*);

}  // namespace configs
