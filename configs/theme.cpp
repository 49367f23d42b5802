// The built-in app themes, the app theme document reader, lookup by id and
// resolution into the colours the window reads.
#include "configs/theme.h"

#include <sys/stat.h>

#include <array>

#include "configs/paths.h"
#include "platform/core/ascii.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"

namespace configs {
namespace {

constexpr const char* kLogTarget = "configs::theme";

constexpr std::array<std::string_view, 2> kAppearanceNames = {"dark", "light"};

constexpr const char* kDefaultDark = R"json({
  "name": "Default Dark",
  "appearance": "dark",
  "colors": {
    "bg_app": "#0d0d0d",
    "bg_panel": "#171717",
    "bg_tab": "#171717",
    "bg_tab_active": "#1f1f1f",
    "border_subtle": "#2e2e2e",
    "text_primary": "#e5e5e5",
    "text_muted": "#a0a0a0",
    "accent": "#4d9ef7",
    "toolbar_bg": "#171717",
    "toolbar_text": "#e5e5e5",
    "toolbar_border": "#2e2e2e",
    "formula_bar_bg": "#0d0d0d",
    "formula_bar_text": "#e5e5e5",
    "cell_bg": "#0d0d0d",
    "cell_text": "#e5e5e5",
    "cell_alt_bg": "#171717",
    "grid_line": "#2a2a2a",
    "header_bg": "#171717",
    "header_text": "#a0a0a0",
    "header_border": "#333333",
    "cursor_bg": "#4d9ef74d",
    "cursor_border": "#4d9ef7",
    "selection_bg": "#4d9ef755",
    "formula_keyword": "#c084fc",
    "formula_operator": "#67e8f9",
    "formula_literal": "#86efac",
    "formula_ghost": "#3d3d3d",
    "formula_refs": ["#22d3ee", "#86efac", "#fbbf24", "#f87171", "#c084fc", "#34d399"],
    "autocomplete_bg": "#171717",
    "autocomplete_border": "#2e2e2e",
    "autocomplete_sel_bg": "#4d9ef755",
    "autocomplete_text": "#e5e5e5",
    "autocomplete_hint": "#a0a0a0",
    "editor_bg": "#0d0d0d",
    "editor_fg": "#e5e5e5",
    "console_request": "#4d9ef7",
    "console_response": "#e5e5e5",
    "console_error": "#f87171"
  }
}
)json";

constexpr const char* kDefaultLight = R"json({
  "name": "Default Light",
  "appearance": "light",
  "colors": {
    "bg_app": "#fafafa",
    "bg_panel": "#f1f1f1",
    "bg_tab": "#f1f1f1",
    "bg_tab_active": "#ffffff",
    "border_subtle": "#d0d0d0",
    "text_primary": "#000000",
    "text_muted": "#595959",
    "accent": "#1f6db5",
    "toolbar_bg": "#f1f1f1",
    "toolbar_text": "#000000",
    "toolbar_border": "#d0d0d0",
    "formula_bar_bg": "#ffffff",
    "formula_bar_text": "#000000",
    "cell_bg": "#ffffff",
    "cell_text": "#000000",
    "cell_alt_bg": "#f3f3f3",
    "grid_line": "#d0d0d0",
    "header_bg": "#ededed",
    "header_text": "#595959",
    "header_border": "#c8c8c8",
    "cursor_bg": "#1f6db540",
    "cursor_border": "#1f6db5",
    "selection_bg": "#9ec9ff66",
    "formula_keyword": "#1f6db5",
    "formula_operator": "#595959",
    "formula_literal": "#217346",
    "formula_ghost": "#b0b0b0",
    "formula_refs": ["#1f6db5", "#217346", "#c55a11", "#c00000", "#7030a0", "#007070"],
    "autocomplete_bg": "#ffffff",
    "autocomplete_border": "#d0d0d0",
    "autocomplete_sel_bg": "#9ec9ff66",
    "autocomplete_text": "#000000",
    "autocomplete_hint": "#595959",
    "editor_bg": "#ffffff",
    "editor_fg": "#000000",
    "console_request": "#1f6db5",
    "console_response": "#000000",
    "console_error": "#c00000"
  }
}
)json";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

ui::Hsla color_or_fallback(const json::Value* colors, std::string_view key) {
    if (!colors) return kFallbackColor;
    const json::Value* v = colors->find(key);
    if (!v || !v->is_string()) return kFallbackColor;
    return parse_theme_color(v->as_string()).value_or(kFallbackColor);
}

// A record member by key (object form) or by position (positional form).
const json::Value* member(const json::Value& record, std::string_view key, size_t position) {
    if (record.is_object()) return record.find(key);
    if (record.is_array() && position < record.as_array().size()) return &record.as_array()[position];
    return nullptr;
}

// What went wrong looking a theme up; shown as "Theme not found: <id>" or
// "Theme parse error: <message>".
struct ThemeError {
    std::string message;
};

platform::Result<ThemeDefinition, ThemeError> resolve_theme_definition(std::string_view id,
                                                                       const json::Value& overrides,
                                                                       bool allow_builtin_override,
                                                                       std::span<const ThemeDefinition> custom) {
    std::optional<ThemeDefinition> found;
    for (const ThemeDefinition& t : custom) {
        if (t.name == id) {
            found = t;
            break;
        }
    }
    if (!found && allow_builtin_override) {
        if (auto folder = app_theme_folder()) {
            const std::filesystem::path path = *folder / (std::string(id) + ".json");
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                auto text = platform::read_text_file(path);
                if (!text) {
                    VX_LOG_WARN(kLogTarget, "[sheets] Failed to read user theme {}: {}", display_path(path),
                                text.error().message);
                } else if (auto def = ThemeDefinition::from_text(*text); !def) {
                    VX_LOG_WARN(kLogTarget, "[sheets] Failed to parse user theme {}: {}", display_path(path),
                                def.message());
                } else {
                    found = std::move(*def);
                }
            }
        }
    }
    if (!found) found = builtin_app_theme(id);
    if (!found) return ThemeError{"Theme not found: " + std::string(id)};

    if (overrides.is_null() || (overrides.is_object() && overrides.as_object().empty())) return std::move(*found);
    json::Value merged = found->serialize();
    json::merge_objects(merged, overrides);
    auto applied = ThemeDefinition::deserialize(merged);
    if (!applied) return ThemeError{"Theme parse error: applying overrides: " + applied.message()};
    return std::move(*applied);
}

}  // namespace

std::string_view appearance_name(Appearance a) { return kAppearanceNames[static_cast<size_t>(a)]; }

platform::Result<Appearance> read_appearance(const json::Value& v) {
    auto i = json::read_unit_variant(v, kAppearanceNames);
    if (!i) return i.error();
    return static_cast<Appearance>(*i);
}

std::optional<ui::Hsla> parse_theme_color(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    float channel[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = platform::ascii_hex_value(text[i]);
        const int lo = platform::ascii_hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channel[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return ui::Rgba{channel[0], channel[1], channel[2], channel[3]}.to_hsla();
}

// ---------------------------------------------------------------------------
// Documents

platform::Result<void> read_theme_header_field(size_t field, const json::Value& v, std::string& name,
                                               Appearance& appearance, std::optional<std::string>& author) {
    switch (field) {
        case 0: {
            auto s = json::read_string(v);
            if (!s) return s.error();
            name = std::move(*s);
            return {};
        }
        case 1: {
            auto a = read_appearance(v);
            if (!a) return a.error();
            appearance = *a;
            return {};
        }
        case 2: {
            auto s = json::read_optional_string(v);
            if (!s) return s.error();
            author = std::move(*s);
            return {};
        }
        default: return {};
    }
}

platform::Result<ThemeDefinition> ThemeDefinition::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 5> fields = {json::Field{"name", true}, json::Field{"appearance"},
                                                          json::Field{"author"}, json::Field{"colors", true},
                                                          json::Field{"typography"}};
    ThemeDefinition def;
    auto r = json::read_record(v, "ThemeDefinition", fields, [&](size_t i, const json::Value& f) -> json::ReadResult<void> {
        // Colours and typography are read by the theme work.
        return read_theme_header_field(i, f, def.name, def.appearance, def.author);
    });
    if (!r) return r.error();
    def.document = v;
    return def;
}

platform::Result<ThemeDefinition> ThemeDefinition::from_text(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return platform::Err(doc.error().message);
    return deserialize(*doc);
}

std::string_view part_type_name(PartKind kind) {
    switch (kind) {
        case PartKind::Frame: return "FrameDefinition";
        case PartKind::Palette: return "PaletteDefinition";
        case PartKind::Typography: return "TypographyDefinition";
    }
    return "FrameDefinition";
}

platform::Result<PlotPart> PlotPart::deserialize(PartKind kind, const json::Value& v) {
    // The records' members; only `name` is examined here.
    static constexpr std::array<json::Field, 8> frame = {
        json::Field{"name", true}, json::Field{"axes"}, json::Field{"grid"}, json::Field{"ticks"},
        json::Field{"panel_border"}, json::Field{"panel_border_width"}, json::Field{"axis_line_width"},
        json::Field{"typography_sizes"}};
    static constexpr std::array<json::Field, 12> palette = {
        json::Field{"name", true}, json::Field{"author"}, json::Field{"appearance"}, json::Field{"bg"},
        json::Field{"panel_bg"}, json::Field{"text"}, json::Field{"text_title"}, json::Field{"axis"},
        json::Field{"grid_major"}, json::Field{"grid_minor"}, json::Field{"mark"}, json::Field{"series"}};
    static constexpr std::array<json::Field, 5> typography = {json::Field{"name", true}, json::Field{"family"},
                                                              json::Field{"family_title"}, json::Field{"weight_axis"},
                                                              json::Field{"weight_title"}};
    std::span<const json::Field> fields = kind == PartKind::Frame     ? std::span<const json::Field>(frame)
                                          : kind == PartKind::Palette ? std::span<const json::Field>(palette)
                                                                      : std::span<const json::Field>(typography);
    PlotPart part;
    part.kind = kind;
    auto r = json::read_record(v, part_type_name(kind), fields, [&](size_t i, const json::Value& f) -> json::ReadResult<void> {
        if (i != 0) return {};
        auto s = json::read_string(f);
        if (!s) return s.error();
        part.name = std::move(*s);
        return {};
    });
    if (!r) return r.error();
    part.document = v;
    return part;
}

// ---------------------------------------------------------------------------
// Resolution

ResolvedTheme ResolvedTheme::from_definition(const ThemeDefinition& def) {
    ResolvedTheme t;
    t.appearance = def.appearance;
    const json::Value* colors = member(def.document, "colors", 3);
    t.bg_app = color_or_fallback(colors, "bg_app");
    t.bg_panel = color_or_fallback(colors, "bg_panel");
    t.bg_tab = color_or_fallback(colors, "bg_tab");
    t.border_subtle = color_or_fallback(colors, "border_subtle");
    t.text_primary = color_or_fallback(colors, "text_primary");
    t.text_muted = color_or_fallback(colors, "text_muted");
    t.accent = color_or_fallback(colors, "accent");
    t.header_text = color_or_fallback(colors, "header_text");
    t.header_bg = color_or_fallback(colors, "header_bg");
    t.cell_alt_bg = color_or_fallback(colors, "cell_alt_bg");
    t.grid_line = color_or_fallback(colors, "grid_line");
    t.header_border = color_or_fallback(colors, "header_border");
    t.cell_text = color_or_fallback(colors, "cell_text");
    t.cursor_bg = color_or_fallback(colors, "cursor_bg");
    t.selection_bg = color_or_fallback(colors, "selection_bg");
    t.cell_bg = color_or_fallback(colors, "cell_bg");
    t.cursor_border = color_or_fallback(colors, "cursor_border");
    t.console_error = color_or_fallback(colors, "console_error");
    if (const json::Value* typo = member(def.document, "typography", 4)) {
        if (const json::Value* mono = member(*typo, "mono_font_family", 2); mono && mono->is_string())
            t.mono_font_family = mono->as_string();
    }
    return t;
}

std::optional<ThemeDefinition> builtin_app_theme(std::string_view id) {
    const char* text = id == "default-dark" ? kDefaultDark : id == "default-light" ? kDefaultLight : nullptr;
    if (!text) return std::nullopt;
    auto def = ThemeDefinition::from_text(text);
    if (!def) return std::nullopt;
    return std::move(*def);
}

ThemeDefinition load_app_theme(std::string_view id, const json::Value& overrides, bool allow_builtin_override,
                               std::span<const ThemeDefinition> custom) {
    auto found = resolve_theme_definition(id, overrides, allow_builtin_override, custom);
    if (found) return std::move(*found);
    VX_LOG_WARN(kLogTarget, "[sheets] {}. Falling back to default-dark.", found.error().message);
    auto fallback = builtin_app_theme("default-dark");
    // The built-in text is part of the program and always reads.
    return std::move(*fallback);
}

}  // namespace configs
