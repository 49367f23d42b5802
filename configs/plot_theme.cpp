// Built-in plot theme parts and compositions, user plot theme files, and
// the resolution of a plot theme into the runtime plot theme.
#include "configs/plot_theme.h"

#include <span>

#include "configs/paths.h"
#include "platform/core/log.h"

namespace configs {
namespace {

// Holds the built-in plot themes as JSON texts and turns a theme id into a complete runtime theme.
// `builtin_plot_theme` looks for the id among the custom themes, then the user's files, then the
// built-ins, and otherwise uses vantor_light. The definition it finds goes to
// `resolve_plot_theme_definition`, which fetches the frame, palette and typography, merges the
// overrides into each and flattens them with `ResolvedPlotTheme::from_parts`. Built-in texts are
// parsed on each use and nothing is cached here.
constexpr const char* kPlotThemeLog = "configs::theme";

struct BuiltinText {
    std::string_view id;
    std::string_view text;
};

// Parsed by the same reader as a frame from the settings, so it has to follow that reader's keys
// and enum names. A mistake shows up only at run time, as a warning or a stop.
constexpr std::string_view kFrameVantor = R"json({
  "name": "Vantorix",
  "panel_border": "none",
  "panel_border_width": 0.0,
  "axes": {
    "x": true,
    "y": true,
    "x_top": false,
    "y_right": false
  },
  "ticks": {
    "x": true,
    "y": true,
    "x_top": false,
    "y_right": false,
    "direction": "out",
    "length": 4.0,
    "width": 1.0
  },
  "grid": {
    "x_major": true,
    "y_major": true,
    "x_minor": false,
    "y_minor": false,
    "major_width": 0.5,
    "minor_width": 0.25
  },
  "axis_line_width": 1.0,
  "typography_sizes": {
    "axis": 9.0,
    "title": 10.0
  }
}
)json";

// The order of `series` is kept through to the plot library: "#0072b2" is the first series colour,
// and here also the mark colour.
constexpr std::string_view kPaletteVantorLight = R"json({
  "name": "Vantorix Light",
  "appearance": "light",
  "author": "Series colours chosen for colour-vision deficiency",
  "bg": "#ffffff",
  "panel_bg": "#ffffff",
  "axis": "#1a1a1a",
  "grid_major": "#e8e8e8",
  "grid_minor": "#f3f3f3",
  "text": "#1a1a1a",
  "text_title": null,
  "mark": "#0072b2",
  "series": [
    "#0072b2",
    "#d55e00",
    "#009e73",
    "#cc79a7",
    "#e69f00",
    "#56b4e9",
    "#f0e442",
    "#000000"
  ]
}
)json";

constexpr std::string_view kPaletteVantorDark = R"json({
  "name": "Vantorix Dark",
  "appearance": "dark",
  "author": "Series colours chosen for colour-vision deficiency",
  "bg": "#0e0e0e",
  "panel_bg": "#0e0e0e",
  "axis": "#d8d8d8",
  "grid_major": "#262626",
  "grid_minor": "#1a1a1a",
  "text": "#e8e8e8",
  "text_title": null,
  "mark": "#56b4e9",
  "series": [
    "#56b4e9",
    "#e69f00",
    "#009e73",
    "#cc79a7",
    "#f0e442",
    "#d55e00",
    "#0072b2",
    "#ffffff"
  ]
}
)json";

constexpr std::string_view kTypeVantor = R"json({
  "name": "Vantorix",
  "family": "Inter, system-ui, -apple-system, 'Helvetica Neue', Arial, sans-serif",
  "family_title": null,
  "weight_axis": "400",
  "weight_title": "600"
}
)json";

// The three part values are ids and must match entries of the tables below. An id that matches
// nothing does not fail the theme; `resolve_part` logs it and uses a fallback part.
constexpr std::string_view kVantorLight = R"json({
  "name": "Vantorix Light",
  "appearance": "light",
  "frame": "frame_vantor",
  "palette": "palette_vantor_light",
  "typography": "type_vantor"
}
)json";

constexpr std::string_view kVantorDark = R"json({
  "name": "Vantorix Dark",
  "appearance": "dark",
  "frame": "frame_vantor",
  "palette": "palette_vantor_dark",
  "typography": "type_vantor"
}
)json";

constexpr BuiltinText kFrames[] = {{"frame_vantor", kFrameVantor}};
constexpr BuiltinText kPalettes[] = {{"palette_vantor_light", kPaletteVantorLight},
                                     {"palette_vantor_dark", kPaletteVantorDark}};
constexpr BuiltinText kTypographies[] = {{"type_vantor", kTypeVantor}};
constexpr BuiltinText kCompositions[] = {{"vantor_light", kVantorLight}, {"vantor_dark", kVantorDark}};

// The returned view points into a string literal, so it stays valid for the whole run of the
// program.
std::optional<std::string_view> text_of(std::span<const BuiltinText> table, std::string_view id) {
    for (const BuiltinText& t : table)
        if (t.id == id) return t.text;
    return std::nullopt;
}

// An empty result means either an unknown id or a text that did not parse; only the second is
// logged. Callers treat both as not found and go on to their fallback.
template <class Part>
std::optional<Part> read_builtin(std::span<const BuiltinText> table, std::string_view id) {
    auto text = text_of(table, id);
    if (!text) return std::nullopt;
    auto part = Part::from_json_text(*text);
    if (!part) {
        VX_LOG_WARN(kPlotThemeLog, "[sheets] Failed to parse built-in '{}': {}", id, part.error().message);
        return std::nullopt;
    }
    // `*part` names a value inside the result, so without the move the whole part would be copied.
    return std::move(*part);
}

// Per part kind: the custom list it is looked up in, its built-ins, and
// the fallback for an id that names neither.
template <class Part>
struct PartKind;

// `fallback` must be an id in the built-in table of the same part type, since `resolve_part` stops
// the program's normal path if it cannot be read.
template <>
struct PartKind<FrameDefinition> {
    static constexpr const char* word = "frame";
    static constexpr const char* fallback = "frame_vantor";
    static const std::vector<FrameDefinition>& custom(const CustomThemesConfig& c) { return c.plot_frames; }
    static std::optional<FrameDefinition> builtin(std::string_view id) { return builtin_frame(id); }
};

template <>
struct PartKind<PaletteDefinition> {
    static constexpr const char* word = "palette";
    // The fallback is the light palette whatever the theme's appearance: a dark theme with an
    // unknown palette id gets light colours while its `appearance` stays dark.
    static constexpr const char* fallback = "palette_vantor_light";
    static const std::vector<PaletteDefinition>& custom(const CustomThemesConfig& c) { return c.plot_palettes; }
    static std::optional<PaletteDefinition> builtin(std::string_view id) { return builtin_palette(id); }
};

template <>
struct PartKind<TypographyDefinition> {
    static constexpr const char* word = "typography";
    static constexpr const char* fallback = "type_vantor";
    static const std::vector<TypographyDefinition>& custom(const CustomThemesConfig& c) { return c.plot_typography; }
    static std::optional<TypographyDefinition> builtin(std::string_view id) { return builtin_typography(id); }
};

// Always returns a complete part of its own. An inline part is used as given, and an id is looked
// up among the custom parts before the built-ins, so a custom frame named "frame_vantor" replaces
// the built-in one for themes that refer to it.
template <class Part>
Part resolve_part(const RefOrInline<Part>& ref, const CustomThemesConfig& custom) {
    using Kind = PartKind<Part>;
    if (!ref.is_ref()) return ref.inline_part();
    if (const Part* p = find_by_name(Kind::custom(custom), ref.id())) return *p;
    if (auto p = Kind::builtin(ref.id())) return std::move(*p);
    VX_LOG_WARN(kPlotThemeLog, "[sheets] Unknown {} id '{}', falling back to {}.", Kind::word, ref.id(), Kind::fallback);
    // The fallback is never looked up among the custom parts.
    auto fallback = Kind::builtin(Kind::fallback);
    // `builtin_theme_broken` must not return, because the next line dereferences `fallback`.
    if (!fallback) builtin_theme_broken((std::string(Kind::fallback) + " must always be resolvable").c_str());
    return std::move(*fallback);
}

// The override is merged over the part's written form, which must read
// back; otherwise the part stays as it was. Nothing is logged either way.
template <class Part>
void apply_override(Part& part, const json::Value& override_value) {
    // A null or empty override skips the round trip through JSON, so the part keeps its exact
    // values, colours included.
    if (override_value.is_null()) return;
    if (override_value.is_object() && override_value.as_object().empty()) return;
    json::Value written = part.serialize();
    json::merge_objects(written, override_value);
    // The merged record is read as a whole, so one unreadable value discards the entire override.
    // With {"axis_line_width": 2} over the built-in frame, the written 1.0 becomes 2 and the frame
    // is replaced by the one read back.
    if (auto merged = Part::deserialize(written)) part = std::move(*merged);
}

// For built-ins that have nothing left to fall back to. `id` must be in `table`, because the
// lookup result is dereferenced directly, and `what` is the text handed to `builtin_theme_broken`
// when parsing fails.
template <class Part>
Part builtin_or_stop(std::span<const BuiltinText> table, std::string_view id, const char* what) {
    auto part = Part::from_json_text(*text_of(table, id));
    if (!part) builtin_theme_broken(what);
    return std::move(*part);
}

}  // namespace

// The appearance comes from the caller, not from the palette's own `appearance`. Names and the
// palette's author are not carried over. The fields are copied one by one, so a new part field
// reaches the runtime theme only if it gets a line here.
ResolvedPlotTheme ResolvedPlotTheme::from_parts(Appearance appearance, const FrameDefinition& frame,
                                                const PaletteDefinition& palette,
                                                const TypographyDefinition& typography) {
    ResolvedPlotTheme t;
    t.appearance = appearance;
    t.bg = palette.bg;
    t.panel_bg = palette.panel_bg;
    t.axis = palette.axis;
    t.grid_major = palette.grid_major;
    t.grid_minor = palette.grid_minor;
    t.text = palette.text;
    t.mark = palette.mark;
    t.text_title = palette.text_title;
    t.series = palette.series;
    t.axes = frame.axes;
    t.ticks = frame.ticks;
    t.grid = frame.grid;
    t.panel_border = frame.panel_border;
    t.panel_border_width = frame.panel_border_width;
    t.axis_line_width = frame.axis_line_width;
    t.typography_sizes = frame.typography_sizes;
    t.family = typography.family;
    t.family_title = typography.family_title;
    t.weight_axis = typography.weight_axis;
    t.weight_title = typography.weight_title;
    return t;
}

std::optional<FrameDefinition> builtin_frame(std::string_view id) { return read_builtin<FrameDefinition>(kFrames, id); }

std::optional<PaletteDefinition> builtin_palette(std::string_view id) {
    return read_builtin<PaletteDefinition>(kPalettes, id);
}

std::optional<TypographyDefinition> builtin_typography(std::string_view id) {
    return read_builtin<TypographyDefinition>(kTypographies, id);
}

std::optional<std::string_view> builtin_plot_theme_text(std::string_view id) { return text_of(kCompositions, id); }

// Searches frames, palettes and typographies in that order and returns the first match, so an id
// should be unique across the three tables.
std::optional<std::string_view> builtin_plot_part_text(std::string_view id) {
    for (std::span<const BuiltinText> table : {std::span<const BuiltinText>(kFrames), std::span<const BuiltinText>(kPalettes),
                                               std::span<const BuiltinText>(kTypographies)})
        if (auto text = text_of(table, id)) return text;
    return std::nullopt;
}

// An empty result sends `builtin_plot_theme` on to the built-in themes. The id is checked before
// the folder is looked up, so an id with a slash touches no file.
std::optional<PlotThemeDefinition> load_user_plot_theme(std::string_view id) {
    // An id names a file of the folder, never a path elsewhere.
    if (id.find('/') != std::string_view::npos) return std::nullopt;
    auto folder = plot_theme_folder();
    if (!folder) return std::nullopt;
    return read_user_theme_file(user_theme_file(*folder, id), "plot theme",
                                &PlotThemeDefinition::from_json_text);
}

ResolvedPlotTheme resolve_plot_theme_definition(const PlotThemeDefinition& def, const CustomThemesConfig& custom) {
    // The three parts are returned by value, so the overrides below change these copies and leave
    // the custom lists as they were.
    FrameDefinition frame = resolve_part(def.frame, custom);
    PaletteDefinition palette = resolve_part(def.palette, custom);
    TypographyDefinition typography = resolve_part(def.typography, custom);
    apply_override(frame, def.overrides.frame);
    apply_override(palette, def.overrides.palette);
    apply_override(typography, def.overrides.typography);
    return ResolvedPlotTheme::from_parts(def.appearance, frame, palette, typography);
}

// The order of the lookups is the precedence: a custom theme hides a user file with the same id,
// and both hide a built-in. Each source found is resolved with the same `custom` lists, so even a
// built-in theme can pick up custom parts.
ResolvedPlotTheme builtin_plot_theme(std::string_view id, const CustomThemesConfig& custom) {
    if (const PlotThemeDefinition* p = find_by_name(custom.plot, id)) return resolve_plot_theme_definition(*p, custom);
    if (auto def = load_user_plot_theme(id)) return resolve_plot_theme_definition(*def, custom);
    if (auto text = builtin_plot_theme_text(id)) {
        auto def = PlotThemeDefinition::from_json_text(*text);
        if (def) return resolve_plot_theme_definition(*def, custom);
        VX_LOG_WARN(kPlotThemeLog, "[sheets] Failed to parse built-in '{}': {}", id, def.error().message);
        // This keeps the fallback below from calling itself without end: if the vantor_light text
        // does not parse, asking for vantor_light again would fail the same way.
        if (id == "vantor_light") return builtin_vantor_light_theme();
    }
    VX_LOG_WARN(kPlotThemeLog, "[sheets] Plot composition '{}' not found, falling back to vantor_light.", id);
    // The second call goes through all the sources again, so a custom theme or user file named
    // "vantor_light" also serves unknown ids. It goes no deeper, because that id is in the
    // built-in table and returns from the block above.
    return builtin_plot_theme("vantor_light", custom);
}

// The last resort: it bypasses the custom lists, the user's files and the composition text, and
// builds the theme from three built-in parts. The appearance is therefore set in code, and the
// part ids repeat those in the vantor_light composition; change both together.
ResolvedPlotTheme builtin_vantor_light_theme() {
    return ResolvedPlotTheme::from_parts(
        Appearance::Light, builtin_or_stop<FrameDefinition>(kFrames, "frame_vantor", "frame_vantor JSON"),
        builtin_or_stop<PaletteDefinition>(kPalettes, "palette_vantor_light", "palette_vantor_light JSON"),
        builtin_or_stop<TypographyDefinition>(kTypographies, "type_vantor", "type_vantor JSON"));
}

}  // namespace configs
