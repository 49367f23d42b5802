// The parts a plot theme is composed of (frames, palettes, typographies) as
// the configuration keeps them: each part's record is checked for its shape
// and its `name`, and its whole document is kept as read, so that it is
// written back unchanged and overrides merge into it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/json/value.h"

namespace configs {

// The three kinds of plot-theme part.
enum class PartKind : uint8_t { Frame, Palette, Typography };

// "FrameDefinition", "PaletteDefinition", "TypographyDefinition".
std::string_view part_type_name(PartKind kind);

// A frame, palette or typography of a plot theme: `name` is its id.
struct PlotPart {
    PartKind kind = PartKind::Frame;
    std::string name;
    json::Value document;  // the whole definition as read

    // Object or positional form of the kind's record; `name` is required.
    static platform::Result<PlotPart> deserialize(PartKind kind, const json::Value& v);
    json::Value serialize() const { return document; }

    friend bool operator==(const PlotPart& a, const PlotPart& b) {
        return a.kind == b.kind && a.document == b.document;
    }
};

}  // namespace configs
