// Looking an application theme up by id, applying the settings' overrides,
// and resolving the document into the colours the window reads.
#include "configs/theme.h"

#include <algorithm>
#include <filesystem>

#include "configs/paths.h"
#include "platform/core/ascii.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/json/record.h"

namespace configs {
namespace {

// Finds an application theme by id and turns its colour texts into values ready for drawing.
// load_app_theme asks resolve_theme_definition for a document, which is searched for in several
// places and then merged with the overrides. Failures travel up as ThemeError values until
// load_app_theme logs them and puts default-dark in their place. ResolvedTheme::from_definition is
// the separate last step, where a colour that does not parse is replaced by itself and does not
// fail the theme. Nothing is cached here, so each lookup reads its sources again.
constexpr const char* kThemeLog = "configs::theme";

// Holds the bare id; message() adds the words around it. The id is copied, so the error may
// outlive the caller's view.
ThemeError not_found(std::string_view id) { return ThemeError{ThemeError::Kind::NotFound, std::string(id)}; }
ThemeError parse_error(std::string message) { return ThemeError{ThemeError::Kind::ParseError, std::move(message)}; }

// A theme file in the user's folder: the document, or nothing (with a
// warning when the file exists but does not serve).
std::optional<ThemeDefinition> user_theme(std::string_view id) {
    // Having no folder is not an error: the lookup simply moves on to the built-ins.
    auto folder = app_theme_folder();
    if (!folder) return std::nullopt;
    return read_user_theme_file(user_theme_file(*folder, id), "theme", &ThemeDefinition::deserialize);
}

// The last step: `id` names a theme file anywhere.
platform::Result<ThemeDefinition, ThemeError> theme_file(std::string_view id) {
    // The id is used as a path as it stands, so a relative one is taken from the process's working
    // directory.
    const std::filesystem::path path{std::string(id)};
    // Checked before reading, so that a mistyped id reports "Theme not found" and not a reading
    // error.
    if (!reachable(path)) return not_found(id);
    auto text = platform::read_text_file(path);
    if (!text) return parse_error("reading '" + std::string(id) + "': " + text.error().message);
    auto def = ThemeDefinition::deserialize(*text);
    if (!def) return parse_error("parsing '" + std::string(id) + "': " + def.message());
    return std::move(*def);
}

// A bad colour costs only itself: the fallback takes its place and the rest of the theme still
// applies.
ui::Hsla color_of(std::string_view text) { return parse_theme_color(text).value_or(kFallbackColor); }

// Dark comes first in the arguments, and any appearance other than Light gets it.
ui::Hsla by_appearance(Appearance a, ui::Hsla dark, ui::Hsla light) { return a == Appearance::Light ? light : dark; }

// Hue is a fraction of a turn here, so it shares the 0 to 1 range of the other channels.
ui::Hsla clamped(float h, float s, float l, float a) {
    return {std::clamp(h, 0.0f, 1.0f), std::clamp(s, 0.0f, 1.0f), std::clamp(l, 0.0f, 1.0f), std::clamp(a, 0.0f, 1.0f)};
}

}  // namespace

std::string ThemeError::message() const {
    return (kind == Kind::NotFound ? "Theme not found: " : "Theme parse error: ") + text;
}

std::string ThemeError::debug() const {
    return (kind == Kind::NotFound ? "NotFound(" : "ParseError(") + json::quote_for_message(text) + ")";
}

// A missing built-in and one that does not parse both give nothing. resolve_theme_definition reads
// the text itself because it has to report the second case.
std::optional<ThemeDefinition> builtin_app_theme(std::string_view id) {
    auto text = builtin_app_theme_text(id);
    if (!text) return std::nullopt;
    auto def = ThemeDefinition::deserialize(*text);
    if (!def) return std::nullopt;
    return std::move(*def);
}

// Tries custom themes, the user's folder, the built-ins and finally the id as a path; a step runs
// only while `found` is empty. A user file that does not parse leaves it empty, so a broken
// "default-dark.json" still ends at the built-in.
platform::Result<ThemeDefinition, ThemeError> resolve_theme_definition(std::string_view id,
                                                                       const json::Value& overrides,
                                                                       bool allow_builtin_override,
                                                                       std::span<const ThemeDefinition> custom) {
    std::optional<ThemeDefinition> found;
    // A custom theme wins whatever the flag says, even over a built-in.
    for (const ThemeDefinition& t : custom) {
        // The match is exact, and the first of several themes with the same name wins.
        if (t.name == id) {
            found = t;
            break;
        }
    }
    // The flag shuts out the whole folder, not just files named like a built-in.
    if (!found && allow_builtin_override) found = user_theme(id);
    if (!found) {
        if (auto text = builtin_app_theme_text(id)) {
            auto def = ThemeDefinition::deserialize(*text);
            // Ends the lookup: a built-in that does not parse is not passed on to the path step.
            if (!def) return parse_error("built-in theme '" + std::string(id) + "': " + def.message());
            found = std::move(*def);
        }
    }
    if (!found) {
        auto file = theme_file(id);
        if (!file) return file.error();
        found = std::move(*file);
    }

    // With nothing to apply, the document is returned without being written out and read again.
    if (overrides.is_null() || (overrides.is_object() && overrides.as_object().empty())) return std::move(*found);
    // Only an object merges anything; other overrides give the document back
    // as its written form reads.
    json::Value merged = found->serialize();
    // Overrides win key by key: {"colors": {"accent": "#ff0000"}} changes the accent and leaves
    // bg_app as it was.
    json::merge_objects(merged, overrides);
    // The merged JSON has to read as a whole theme again, so one value of the wrong type, such as
    // a null name, fails the entire lookup.
    auto applied = ThemeDefinition::from_json_value(merged);
    if (!applied) return parse_error("applying overrides: " + applied.message());
    return std::move(*applied);
}

// Callers get a usable theme and no error. When the overrides cannot be applied, the chosen theme
// is given up along with them.
ThemeDefinition load_app_theme(std::string_view id, const json::Value& overrides, bool allow_builtin_override,
                               std::span<const ThemeDefinition> custom) {
    auto found = resolve_theme_definition(id, overrides, allow_builtin_override, custom);
    if (found) return std::move(*found);
    VX_LOG_WARN(kThemeLog, "[sheets] {}. Falling back to default-dark.", found.error().message());
    // Overrides, the user's folder and custom themes are all left out, so whatever spoiled the
    // first attempt cannot spoil this one.
    auto fallback = resolve_theme_definition("default-dark", json::Object{}, false, {});
    // The return below needs a value, so this call must not come back.
    if (!fallback) builtin_theme_broken("default-dark must always be resolvable");
    return std::move(*fallback);
}

ResolvedTheme ResolvedTheme::from_definition(const ThemeDefinition& def) {
    const ThemeColors& c = def.colors;
    const Appearance a = def.appearance;
    ResolvedTheme t;
    // One entry per text in the same order; an unreadable one becomes the fallback colour, so
    // later entries keep their index.
    t.formula_refs.reserve(c.formula_refs.size());
    for (const std::string& r : c.formula_refs) t.formula_refs.push_back(color_of(r));
    // Without a font in the document, the default of ResolvedTheme stays.
    if (def.typography.mono_font_family) t.mono_font_family = *def.typography.mono_font_family;
    t.bg_app = color_of(c.bg_app);
    t.bg_panel = color_of(c.bg_panel);
    t.bg_tab = color_of(c.bg_tab);
    // White at 7% over a dark theme, black at 6% over a light one.
    t.overlay_subtle = by_appearance(a, {0, 0, 1.0f, 0.07f}, {0, 0, 0, 0.06f});
    t.overlay_strong = by_appearance(a, {0, 0, 1.0f, 0.12f}, {0, 0, 0, 0.10f});
    t.border_subtle = color_of(c.border_subtle);
    t.text_primary = color_of(c.text_primary);
    t.text_muted = color_of(c.text_muted);
    t.accent = color_of(c.accent);
    t.header_text = color_of(c.header_text);
    t.header_bg = color_of(c.header_bg);
    t.cell_alt_bg = color_of(c.cell_alt_bg);
    t.grid_line = color_of(c.grid_line);
    t.header_border = color_of(c.header_border);
    t.cell_text = color_of(c.cell_text);
    // The numbered members repeat a colour from the same source text, so a document cannot set
    // them apart.
    t.header_text_2 = color_of(c.header_text);
    t.header_border_2 = color_of(c.header_border);
    t.grid_line_2 = color_of(c.grid_line);
    t.header_text_3 = color_of(c.header_text);
    t.cursor_bg = color_of(c.cursor_bg);
    t.selection_bg = color_of(c.selection_bg);
    t.cell_bg = color_of(c.cell_bg);
    t.cursor_border = color_of(c.cursor_border);
    t.formula_ghost = color_of(c.formula_ghost);
    t.formula_keyword = color_of(c.formula_keyword);
    t.formula_operator = color_of(c.formula_operator);
    t.formula_literal = color_of(c.formula_literal);
    t.autocomplete_bg = color_of(c.autocomplete_bg);
    t.autocomplete_border = color_of(c.autocomplete_border);
    t.autocomplete_sel_bg = color_of(c.autocomplete_sel_bg);
    t.autocomplete_text = color_of(c.autocomplete_text);
    t.autocomplete_hint = color_of(c.autocomplete_hint);
    // Fixed for all themes: hue 0.167 is about 60 degrees, yellow, and 0.083 below is about 30,
    // orange.
    t.highlight = {0.167f, 1.0f, 0.5f, 0.3f};
    t.highlight_strong = {0.083f, 1.0f, 0.5f, 0.5f};
    t.surface = by_appearance(a, color_of(c.bg_tab), {0, 0, 1.0f, 1.0f});
    t.shadow = by_appearance(a, {0, 0, 0, 0.8f}, {0, 0, 0, 0.18f});
    t.border_subtle_2 = color_of(c.border_subtle);
    // Needs t.accent, so it must stay after that assignment. For "#ff0000" (0, 1, 0.5) the tint is
    // (0, 0.4, 0.25) at alpha 0.06 and the soft one (0, 0.6, 0.5) at 0.4; the accent's own alpha
    // is not used.
    t.accent_tint = clamped(t.accent.h, t.accent.s * 0.4f, t.accent.l * 0.5f, 0.06f);
    t.accent_soft = clamped(t.accent.h, t.accent.s * 0.6f, t.accent.l, 0.4f);
    t.editor_bg = color_of(c.editor_bg);
    t.editor_fg = color_of(c.editor_fg);
    t.console_request = color_of(c.console_request);
    t.console_response = color_of(c.console_response);
    t.console_error = color_of(c.console_error);
    // Also independent of the document: hue 0.36 is about 130 degrees, green, and 0 is red.
    t.positive = {0.36f, 0.55f, 0.5f, 1.0f};
    t.negative = {0.0f, 0.65f, 0.55f, 1.0f};
    t.appearance = a;
    return t;
}

}  // namespace configs
