// The application theme document, `ThemeDefinition`: its name, appearance,
// author, the 38 colours of the window (`ThemeColors`) and the monospace
// font (`ThemeTypography`), read from JSON text (theme files, the built-in
// themes) or from a parsed value (the settings' custom themes, the override
// merge), and written back with every key in declaration order.
//
// The documents hold colour texts exactly as written; turning them into
// colours is the resolution's (theme.h).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/theme_value.h"
#include "platform/core/result.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"
#include "platform/json/value.h"

namespace configs {

// The window's colours by role, as colour texts ("#0d0d0d", "#4d9ef74d").
// Every key is required; the texts are stored unchecked.
struct ThemeColors {
    // General surfaces and text.
    std::string bg_app, bg_panel, bg_tab, bg_tab_active, border_subtle, text_primary, text_muted, accent;
    std::string toolbar_bg, toolbar_text, toolbar_border;
    std::string formula_bar_bg, formula_bar_text;
    // Cells, grid and headers.
    std::string cell_bg, cell_text, cell_alt_bg, grid_line, header_bg, header_text, header_border;
    // Cursor and selection.
    std::string cursor_bg, cursor_border, selection_bg;
    // Formula text; `formula_refs` colours the references of a formula in turn.
    std::string formula_keyword, formula_operator, formula_literal, formula_ghost;
    std::vector<std::string> formula_refs;
    std::string autocomplete_bg, autocomplete_border, autocomplete_sel_bg, autocomplete_text, autocomplete_hint;
    std::string editor_bg, editor_fg;
    std::string console_request, console_response, console_error;

    // The 38 entries in declaration order, texts unchanged.
    json::Value serialize() const;

    friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

// Every member is optional; only `mono_font_family` is used (the window's
// fonts come from the settings' typography).
struct ThemeTypography {
    std::optional<float> font_size;
    std::optional<std::string> font_family;
    std::optional<std::string> mono_font_family;

    // All three keys; none and a font size that is not finite as null.
    json::Value serialize() const;

    friend bool operator==(const ThemeTypography&, const ThemeTypography&) = default;
};

struct ThemeDefinition {
    std::string name;
    Appearance appearance = Appearance::Dark;
    std::optional<std::string> author;
    ThemeColors colors;
    ThemeTypography typography;

    // A document's text. The error's message ends with " at line L column
    // C", the place where reading stopped.
    static platform::Result<ThemeDefinition, json::ParseError> deserialize(std::string_view text);
    // The same rules over a parsed value; messages carry no place.
    static platform::Result<ThemeDefinition> from_json_value(const json::Value& v);
    // "name", "appearance", "author", "colors", "typography", none left out.
    json::Value serialize() const;

    friend bool operator==(const ThemeDefinition&, const ThemeDefinition&) = default;
};

const json::RecordDesc& json_record(const ThemeColors*);
const json::RecordDesc& json_record(const ThemeTypography*);
const json::RecordDesc& json_record(const ThemeDefinition*);

// The built-in documents' texts by id ("default-dark", "default-light");
// nothing for any other id.
std::optional<std::string_view> builtin_app_theme_text(std::string_view id);

}  // namespace configs
