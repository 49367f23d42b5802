// Application themes as the configuration needs them: the theme document
// (`ThemeDefinition`), the plot-theme parts a configuration can define
// (frames, palettes, typographies), the built-in "default-dark" and
// "default-light" themes, finding a theme by id, and the runtime theme
// (`ResolvedTheme`) with the colours the window reads.
//
// The readers here check a document's shape, its `name` and its
// `appearance`, and keep the whole document as read, so that it is written
// back unchanged; the full theme formats build on these types.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "platform/json/value.h"
#include "platform/ui/color.h"

namespace configs {

// Stored "dark" and "light"; a document without one is dark.
enum class Appearance : uint8_t { Dark = 0, Light = 1 };

std::string_view appearance_name(Appearance a);
// A string, or an object whose one key is the name with the value null.
platform::Result<Appearance> read_appearance(const json::Value& v);

// "#" (any number, or none) and six or eight hex digits, blanks around
// allowed; nothing else reads.
std::optional<ui::Hsla> parse_theme_color(std::string_view text);

// Fields 0 to 2 of the theme documents' records: `name` (a string),
// `appearance` and `author` (a string or null). Other fields are left alone.
platform::Result<void> read_theme_header_field(size_t field, const json::Value& v, std::string& name,
                                               Appearance& appearance, std::optional<std::string>& author);

// An application colour theme: `name` is its id.
struct ThemeDefinition {
    std::string name;
    Appearance appearance = Appearance::Dark;
    std::optional<std::string> author;
    json::Value document;  // the whole document as read

    // Object form (by key) or positional form (name, appearance, author,
    // colors, typography); `name` and `colors` are required.
    static platform::Result<ThemeDefinition> deserialize(const json::Value& v);
    // A document's text: syntax errors carry their line and column.
    static platform::Result<ThemeDefinition> from_text(std::string_view text);
    json::Value serialize() const { return document; }

    friend bool operator==(const ThemeDefinition& a, const ThemeDefinition& b) { return a.document == b.document; }
};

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

// The application theme every render draws with.
struct ResolvedTheme {
    Appearance appearance = Appearance::Dark;
    ui::Hsla bg_app, bg_panel, bg_tab, border_subtle, text_primary, text_muted, accent;
    // The sheet grid's colours, each from the key of its name.
    ui::Hsla header_text, header_bg, cell_alt_bg, grid_line, header_border, cell_text, cursor_bg, selection_bg,
        cell_bg, cursor_border, console_error;
    // The code editors' font: the theme's typography `mono_font_family`,
    // "Source Code Pro" when it names none.
    std::string mono_font_family = "Source Code Pro";

    // Colours the document does not give as colour texts take the fallback
    // colour (a saturated magenta), so a broken theme shows.
    static ResolvedTheme from_definition(const ThemeDefinition& def);

    friend bool operator==(const ResolvedTheme&, const ResolvedTheme&) = default;
};

// The fallback colour of colour texts that do not read.
inline constexpr ui::Hsla kFallbackColor{0.83f, 1.0f, 0.5f, 1.0f};

// The built-in app themes by id ("default-dark", "default-light").
std::optional<ThemeDefinition> builtin_app_theme(std::string_view id);

// The app theme of `id`: the first custom theme of that name, else (with
// `allow_builtin_override`) the user's file `themes/app/<id>.json`, else a
// built-in theme; `overrides` (a non-empty object) is merged over the
// document. Never fails: on any failure it logs a warning and returns the
// built-in "default-dark" without overrides.
ThemeDefinition load_app_theme(std::string_view id, const json::Value& overrides, bool allow_builtin_override,
                               std::span<const ThemeDefinition> custom);

}  // namespace configs
