// Themes defined inside the configuration (`custom_themes`): application
// themes, plot themes and the plot-theme parts they may name, and the plot
// theme document itself, whose frame, palette and typography are each an
// id or a whole inline definition, with per-part overrides.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "configs/app_theme.h"
#include "configs/plot_part.h"
#include "configs/theme_value.h"
#include "platform/core/result.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

// A plot-theme part given by id ("frame_vantor") or inline.
struct RefOrInline {
    std::variant<std::string, PlotPart> part;

    bool is_ref() const { return std::holds_alternative<std::string>(part); }
    const std::string& id() const { return std::get<std::string>(part); }
    const PlotPart& inline_part() const { return std::get<PlotPart>(part); }

    // A string is an id (any text); anything else must read as an inline
    // part of `kind`, else "data did not match any variant of untagged enum
    // RefOrInline" (the part reader's own message is not passed on).
    static platform::Result<RefOrInline> deserialize(PartKind kind, const json::Value& v);
    json::Value serialize() const;

    friend bool operator==(const RefOrInline&, const RefOrInline&) = default;
};

// Partial part definitions merged over the resolved parts; each kept
// exactly as read (null when absent).
struct ThemeOverrides {
    json::Value frame, palette, typography;

    static platform::Result<ThemeOverrides> deserialize(const json::Value& v);
    json::Value serialize() const;

    friend bool operator==(const ThemeOverrides&, const ThemeOverrides&) = default;
};

struct PlotThemeDefinition {
    std::string name;
    Appearance appearance = Appearance::Dark;
    std::optional<std::string> author;
    RefOrInline frame, palette, typography;
    ThemeOverrides overrides;

    static platform::Result<PlotThemeDefinition> deserialize(const json::Value& v);
    // A document's text: syntax errors carry their line and column.
    static platform::Result<PlotThemeDefinition> from_text(std::string_view text);
    // All seven keys, parts by id as strings and inline as objects.
    json::Value serialize() const;

    friend bool operator==(const PlotThemeDefinition&, const PlotThemeDefinition&) = default;
};

struct CustomThemesConfig {
    std::vector<ThemeDefinition> app;
    std::vector<PlotThemeDefinition> plot;
    std::vector<PlotPart> plot_frames;
    std::vector<PlotPart> plot_palettes;
    std::vector<PlotPart> plot_typography;

    // The first element any list's reader refuses fails the whole section;
    // application themes are read whole (colours and typography included).
    static platform::Result<CustomThemesConfig> deserialize(const json::Value& v);
    json::Value serialize() const;

    // The first part of `kind` named `id`, in list order.
    const PlotPart* find_part(PartKind kind, std::string_view id) const;

    friend bool operator==(const CustomThemesConfig&, const CustomThemesConfig&) = default;
};

const json::RecordDesc& json_record(const ThemeOverrides*);
const json::RecordDesc& json_record(const PlotThemeDefinition*);
const json::RecordDesc& json_record(const CustomThemesConfig*);

}  // namespace configs
