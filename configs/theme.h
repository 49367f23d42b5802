// Application themes at run time: finding a theme by id among the
// settings' custom themes, the user's theme folder, the built-in themes and
// the file system, merging the settings' overrides into it, and turning the
// document into `ResolvedTheme`, the ready-made colours every view draws
// with. A theme that cannot be found or read never stops the program: the
// built-in "default-dark" takes its place, with a warning.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "configs/app_theme.h"
#include "configs/theme_value.h"
#include "platform/core/result.h"
#include "platform/json/value.h"
#include "platform/ui/color.h"

namespace configs {

// The colour of every colour text that does not read: a saturated magenta,
// so that a broken theme shows.
inline constexpr ui::Hsla kFallbackColor{0.83f, 1.0f, 0.5f, 1.0f};

// The application theme every render draws with. Several members repeat a
// colour under another role; each is a member of its own.
struct ResolvedTheme {
    std::vector<ui::Hsla> formula_refs;
    // The code editors' font: the document's `mono_font_family`, "Source
    // Code Pro" when it names none.
    std::string mono_font_family = "Source Code Pro";
    ui::Hsla bg_app, bg_panel, bg_tab;
    ui::Hsla overlay_subtle, overlay_strong;  // by appearance
    ui::Hsla border_subtle, text_primary, text_muted, accent;
    ui::Hsla header_text, header_bg, cell_alt_bg, grid_line, header_border, cell_text;
    ui::Hsla header_text_2, header_border_2, grid_line_2, header_text_3;
    ui::Hsla cursor_bg, selection_bg, cell_bg, cursor_border;
    ui::Hsla formula_ghost, formula_keyword, formula_operator, formula_literal;
    ui::Hsla autocomplete_bg, autocomplete_border, autocomplete_sel_bg, autocomplete_text, autocomplete_hint;
    ui::Hsla highlight, highlight_strong;  // fixed
    ui::Hsla surface, shadow;              // by appearance
    ui::Hsla border_subtle_2;
    ui::Hsla accent_tint, accent_soft;  // derived from `accent`
    ui::Hsla editor_bg, editor_fg;
    ui::Hsla console_request, console_response, console_error;
    ui::Hsla positive, negative;  // fixed
    // The document's appearance, which the by-appearance members follow.
    Appearance appearance = Appearance::Dark;

    // Every member on its own; a colour text that does not read gives
    // `kFallbackColor` there and nothing is reported.
    static ResolvedTheme from_definition(const ThemeDefinition& def);

    friend bool operator==(const ResolvedTheme&, const ResolvedTheme&) = default;
};

// Why a theme id did not resolve. Shown as "Theme not found: <id>" or
// "Theme parse error: <message>".
struct ThemeError {
    enum class Kind : uint8_t { NotFound = 0, ParseError = 1 };
    Kind kind = Kind::NotFound;
    std::string text;  // the id, or the message

    std::string message() const;
    // NotFound("solarized")
    std::string debug() const;
};

// The built-in documents by id ("default-dark", "default-light").
std::optional<ThemeDefinition> builtin_app_theme(std::string_view id);

// The document of `id`: (1) the first custom theme whose name is `id`; (2)
// with `allow_builtin_override`, the user's file themes/app/<id>.json (a
// file that cannot be read or is no theme document is logged and passed
// over); (3) a built-in theme; (4) `id` taken as the path of a theme file.
// Then `overrides`, unless null or an empty object, is merged into the
// document's written form, which must read back as a document.
platform::Result<ThemeDefinition, ThemeError> resolve_theme_definition(std::string_view id,
                                                                       const json::Value& overrides,
                                                                       bool allow_builtin_override,
                                                                       std::span<const ThemeDefinition> custom);

// `resolve_theme_definition`, or, when it fails, a warning and the plain
// built-in "default-dark" (no overrides, custom themes or user file).
ThemeDefinition load_app_theme(std::string_view id, const json::Value& overrides, bool allow_builtin_override,
                               std::span<const ThemeDefinition> custom);

}  // namespace configs
