// The plot theme document, `PlotThemeDefinition` (also called a plot
// composition): a name, an appearance, a frame, a palette and a typography,
// each given by id or inline as a whole part, and per-part overrides. And
// the themes kept inside the configuration (`custom_themes`): application
// themes, plot themes and the plot theme parts they may name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "configs/app_theme.h"
#include "configs/plot_frame.h"
#include "configs/plot_palette.h"
#include "configs/plot_typography.h"
#include "configs/theme_value.h"
#include "platform/core/result.h"
#include "platform/json/buffered.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

// A plot theme part given by id ("frame_vantor", any text, not checked
// here) or inline as a whole part of its kind.
template <class Part>
struct RefOrInline {
    std::variant<std::string, Part> part;

    bool is_ref() const { return std::holds_alternative<std::string>(part); }
    const std::string& id() const { return std::get<std::string>(part); }
    const Part& inline_part() const { return std::get<Part>(part); }

    // The value is buffered whole first. A string is an id; anything else
    // must read as an inline part, else "data did not match any variant of
    // untagged enum RefOrInline" (the part's own message is dropped).
    static platform::Result<RefOrInline> deserialize(const json::Buffered& v);
    // The id as a string, an inline part as its written object.
    json::Value serialize() const;

    friend bool operator==(const RefOrInline&, const RefOrInline&) = default;
};

using FrameRef = RefOrInline<FrameDefinition>;
using PaletteRef = RefOrInline<PaletteDefinition>;
using TypographyRef = RefOrInline<TypographyDefinition>;

// Partial part definitions merged over the resolved parts; each kept
// exactly as read, unexamined (null when absent).
struct ThemeOverrides {
    json::Value frame, palette, typography;

    // All three keys, in order.
    json::Value serialize() const;

    friend bool operator==(const ThemeOverrides&, const ThemeOverrides&) = default;
};

struct PlotThemeDefinition {
    std::string name;  // for a plot theme of the settings also its id
    Appearance appearance = Appearance::Dark;
    std::optional<std::string> author;
    FrameRef frame;
    PaletteRef palette;
    TypographyRef typography;
    ThemeOverrides overrides;

    // A document's text (a theme file, a built-in composition). Errors end
    // with " at line L column C".
    static platform::Result<PlotThemeDefinition, json::ParseError> from_json_text(std::string_view text);
    // A parsed value (the settings' plot themes); messages carry no place.
    static platform::Result<PlotThemeDefinition> deserialize(const json::Value& v);
    // All seven keys: parts by id as strings, inline parts as their written
    // objects, the overrides as an object of three keys.
    json::Value serialize() const;

    friend bool operator==(const PlotThemeDefinition&, const PlotThemeDefinition&) = default;
};

struct CustomThemesConfig {
    std::vector<ThemeDefinition> app;
    std::vector<PlotThemeDefinition> plot;
    std::vector<FrameDefinition> plot_frames;
    std::vector<PaletteDefinition> plot_palettes;
    std::vector<TypographyDefinition> plot_typography;

    // Read element by element with each kind's value reader; the first
    // element that fails fails the whole section.
    static platform::Result<CustomThemesConfig> deserialize(const json::Value& v);
    // The five lists, each element in its written form.
    json::Value serialize() const;

    friend bool operator==(const CustomThemesConfig&, const CustomThemesConfig&) = default;
};

// The first entry of `list` whose name is `id`, byte for byte.
template <class T>
const T* find_by_name(const std::vector<T>& list, std::string_view id) {
    for (const T& item : list)
        if (item.name == id) return &item;
    return nullptr;
}

const json::RecordDesc& json_record(const ThemeOverrides*);
const json::RecordDesc& json_record(const PlotThemeDefinition*);
const json::RecordDesc& json_record(const CustomThemesConfig*);

}  // namespace configs
