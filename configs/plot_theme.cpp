// Built-in plot theme parts and compositions, user plot theme files, and
// the resolution of a plot theme definition.
#include "configs/plot_theme.h"

#include <sys/stat.h>

#include <map>
#include <string>

#include "configs/paths.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"

namespace configs {
namespace {

constexpr const char* kLogTarget = "configs::theme";

constexpr const char* kVantorLight = R"json({
  "name": "Vantorix Light",
  "appearance": "light",
  "frame": "frame_vantor",
  "palette": "palette_vantor_light",
  "typography": "type_vantor"
}
)json";

constexpr const char* kVantorDark = R"json({
  "name": "Vantorix Dark",
  "appearance": "dark",
  "frame": "frame_vantor",
  "palette": "palette_vantor_dark",
  "typography": "type_vantor"
}
)json";

struct FallbackPart {
    const char* kind_word;
    const char* id;
};

FallbackPart fallback_of(PartKind kind) {
    switch (kind) {
        case PartKind::Frame: return {"frame", "frame_vantor"};
        case PartKind::Palette: return {"palette", "palette_vantor_light"};
        case PartKind::Typography: return {"typography", "type_vantor"};
    }
    return {"frame", "frame_vantor"};
}

PlotPart resolve_part(PartKind kind, const RefOrInline& ref, const CustomThemesConfig& custom) {
    if (!ref.is_ref()) return ref.inline_part();
    if (const PlotPart* p = custom.find_part(kind, ref.id())) return *p;
    if (auto p = builtin_part(kind, ref.id())) return std::move(*p);
    const FallbackPart fb = fallback_of(kind);
    VX_LOG_WARN(kLogTarget, "[sheets] Unknown {} id '{}', falling back to {}.", fb.kind_word, ref.id(), fb.id);
    return *builtin_part(kind, fb.id);
}

// An override that is an object with members is merged over the part's
// written form; the result must read back as a part, else nothing changes.
void apply_override(PlotPart& part, const json::Value& override_value) {
    if (!override_value.is_object() || override_value.as_object().empty()) return;
    json::Value form = part.serialize();
    json::merge_objects(form, override_value);
    if (auto merged = PlotPart::deserialize(part.kind, form)) part = std::move(*merged);
}

}  // namespace

std::optional<PlotPart> builtin_part(PartKind kind, std::string_view id) {
    bool known = false;
    switch (kind) {
        case PartKind::Frame: known = id == "frame_vantor"; break;
        case PartKind::Palette: known = id == "palette_vantor_light" || id == "palette_vantor_dark"; break;
        case PartKind::Typography: known = id == "type_vantor"; break;
    }
    if (!known) return std::nullopt;
    PlotPart part;
    part.kind = kind;
    part.name = std::string(id);
    part.document = json::Object{{"name", id}};
    return part;
}

std::optional<PlotThemeDefinition> builtin_plot_theme_definition(std::string_view id) {
    // Parsed on first use; a static local is initialised once even when two
    // threads get here together, and only read afterwards.
    static const std::map<std::string, PlotThemeDefinition, std::less<>> table = [] {
        std::map<std::string, PlotThemeDefinition, std::less<>> t;
        for (auto [name, text] : {std::pair{"vantor_light", kVantorLight}, std::pair{"vantor_dark", kVantorDark}})
            if (auto def = PlotThemeDefinition::from_text(text)) t.emplace(name, std::move(*def));
        return t;
    }();
    auto it = table.find(id);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::optional<PlotThemeDefinition> load_user_plot_theme(std::string_view id) {
    // An id names a file of the folder, never a path elsewhere.
    if (id.find('/') != std::string_view::npos) return std::nullopt;
    auto folder = plot_theme_folder();
    if (!folder) return std::nullopt;
    const std::filesystem::path path = *folder / (std::string(id) + ".json");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    auto text = platform::read_text_file(path);
    if (!text) {
        VX_LOG_WARN(kLogTarget, "[sheets] Failed to read user plot theme {}: {}", display_path(path),
                    text.error().message);
        return std::nullopt;
    }
    auto def = PlotThemeDefinition::from_text(*text);
    if (!def) {
        VX_LOG_WARN(kLogTarget, "[sheets] Failed to parse user plot theme {}: {}", display_path(path), def.message());
        return std::nullopt;
    }
    return std::move(*def);
}

ResolvedPlotTheme ResolvedPlotTheme::from_definition(const PlotThemeDefinition& def, const CustomThemesConfig& custom) {
    ResolvedPlotTheme t;
    t.appearance = def.appearance;
    t.frame = resolve_part(PartKind::Frame, def.frame, custom);
    t.palette = resolve_part(PartKind::Palette, def.palette, custom);
    t.typography = resolve_part(PartKind::Typography, def.typography, custom);
    apply_override(t.frame, def.overrides.frame);
    apply_override(t.palette, def.overrides.palette);
    apply_override(t.typography, def.overrides.typography);
    return t;
}

ResolvedPlotTheme builtin_plot_theme(std::string_view id, const CustomThemesConfig& custom) {
    for (const PlotThemeDefinition& p : custom.plot)
        if (p.name == id) return ResolvedPlotTheme::from_definition(p, custom);
    if (auto def = load_user_plot_theme(id)) return ResolvedPlotTheme::from_definition(*def, custom);
    if (auto def = builtin_plot_theme_definition(id)) return ResolvedPlotTheme::from_definition(*def, custom);
    if (id == "vantor_light") return builtin_vantor_light_theme();
    VX_LOG_WARN(kLogTarget, "[sheets] Plot composition '{}' not found, falling back to vantor_light.", id);
    return builtin_plot_theme("vantor_light", custom);
}

ResolvedPlotTheme builtin_vantor_light_theme() {
    ResolvedPlotTheme t;
    t.appearance = Appearance::Light;
    t.frame = *builtin_part(PartKind::Frame, "frame_vantor");
    t.palette = *builtin_part(PartKind::Palette, "palette_vantor_light");
    t.typography = *builtin_part(PartKind::Typography, "type_vantor");
    return t;
}

}  // namespace configs
