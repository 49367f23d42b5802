// The palette of a plot theme, `PaletteDefinition`: background and panel
// colours, the colours of axes, grid lines and text, the mark colour and
// the ordered series colours. Colour texts become HSLA colours when read
// (`parse_theme_color`) and are written back as eight-digit texts
// (`format_theme_color`). Read from JSON text (the built-in palettes), a
// parsed value (the settings' palettes, the override merge) and the
// buffered copy of a palette given inline in a plot theme.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/theme_value.h"
#include "platform/core/result.h"
#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/value.h"
#include "platform/ui/color.h"

namespace configs {

struct PaletteDefinition {
    std::string name;  // for a palette of the settings also its id
    Appearance appearance = Appearance::Dark;
    std::optional<std::string> author;  // a credit line
    ui::Hsla bg, panel_bg, axis, grid_major, grid_minor, text;
    std::optional<ui::Hsla> text_title;
    ui::Hsla mark;
    std::vector<ui::Hsla> series;  // in order, none dropped

    // One whole text; errors end with " at line L column C". A colour text
    // that is no colour fails with "invalid hex color: " and the text as
    // written.
    static platform::Result<PaletteDefinition, json::ParseError> from_json_text(std::string_view text);
    static platform::Result<PaletteDefinition> deserialize_inline(const json::Buffered& v);
    static platform::Result<PaletteDefinition> deserialize(const json::Value& v);
    // All twelve keys, none and empty lists included.
    json::Value serialize() const;

    friend bool operator==(const PaletteDefinition&, const PaletteDefinition&) = default;
};

const json::RecordDesc& json_record(const PaletteDefinition*);

}  // namespace configs
