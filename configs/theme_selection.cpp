// Turning the theme ids of the record into its resolved themes, and the
// plot theme choice list.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "configs/config.h"
#include "configs/paths.h"
#include "platform/core/ascii.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"

namespace configs {
namespace {

bool is_builtin_plot_id(std::string_view id) { return id == "vantor_light" || id == "vantor_dark"; }

// The built-in compositions, read on first use and kept for the rest of the
// run; one whose text does not read is left out. A static local is
// initialised once even when two threads get here together, and only read
// afterwards.
const PlotThemeDefinition* kept_builtin_composition(std::string_view id) {
    static const std::vector<std::pair<std::string, PlotThemeDefinition>> kept = [] {
        std::vector<std::pair<std::string, PlotThemeDefinition>> out;
        for (std::string_view builtin : {std::string_view("vantor_light"), std::string_view("vantor_dark")})
            if (auto def = PlotThemeDefinition::from_json_text(*builtin_plot_theme_text(builtin)))
                out.emplace_back(std::string(builtin), std::move(*def));
        return out;
    }();
    for (const auto& [name, def] : kept)
        if (name == id) return &def;
    return nullptr;
}

}  // namespace

ResolvedTheme default_resolved_theme() {
    auto def = builtin_app_theme("default-dark");
    if (!def) builtin_theme_broken("default-dark.json parses");
    return ResolvedTheme::from_definition(*def);
}

void Config::apply_system_theme(bool dark) {
    const std::string& id = dark ? system_dark_theme : system_light_theme;
    theme = ResolvedTheme::from_definition(
        load_app_theme(id, theme_overrides, allow_builtin_override, custom_themes.app));
    plot_theme = resolve_plot_theme();
}

// The configured theme is found where the plot theme picker lists it: a
// custom theme of the settings, then a file of the user's plot theme folder
// (a broken file warns and is passed over), then a built-in. An id that
// names nothing gives "vantor_light" silently.
ResolvedPlotTheme Config::resolve_plot_theme() const {
    PlotThemeDefinition def;
    if (const PlotThemeDefinition* p = find_by_name(custom_themes.plot, plot_theme_id)) def = *p;
    else if (auto file = load_user_plot_theme(plot_theme_id)) def = std::move(*file);
    else if (const PlotThemeDefinition* b = kept_builtin_composition(plot_theme_id)) def = *b;
    else if (const PlotThemeDefinition* light = kept_builtin_composition("vantor_light")) def = *light;
    else builtin_theme_broken("vantor_light must always be present");
    if (plot_frame_id) def.frame = FrameRef{*plot_frame_id};
    if (plot_palette_id) def.palette = PaletteRef{*plot_palette_id};
    if (plot_typography_id) def.typography = TypographyRef{*plot_typography_id};
    return resolve_plot_theme_definition(def, custom_themes);
}

void Config::set_plot_theme(std::string_view id) {
    plot_theme_id = std::string(id);
    plot_frame_id.reset();
    plot_palette_id.reset();
    plot_typography_id.reset();
    plot_theme = resolve_plot_theme();
}

std::vector<PlotThemeChoice> load_user_plot_themes(std::span<const PlotThemeDefinition> custom) {
    std::vector<PlotThemeChoice> out;
    for (std::string_view id : {std::string_view("vantor_light"), std::string_view("vantor_dark")}) {
        if (auto def = PlotThemeDefinition::from_json_text(*builtin_plot_theme_text(id)))
            out.push_back({std::string(id), def->name, def->appearance});
        else out.push_back({std::string(id), std::string(id), Appearance::Dark});
    }
    for (const PlotThemeDefinition& p : custom)
        if (!is_builtin_plot_id(p.name)) out.push_back({p.name, p.name, p.appearance});

    auto folder = plot_theme_folder();
    if (!folder) return out;
    std::error_code ec;
    std::filesystem::directory_iterator it(*folder, ec);
    if (ec) return out;
    std::vector<PlotThemeChoice> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().native();
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0) continue;
        const std::string_view ext = std::string_view(name).substr(dot + 1);
        if (!platform::utf8_valid(ext) || !platform::ascii_iequals(ext, "json")) continue;
        const std::string id = platform::utf8_lossy(std::string_view(name).substr(0, dot));
        if (is_builtin_plot_id(id)) continue;
        if (std::any_of(custom.begin(), custom.end(), [&](const PlotThemeDefinition& p) { return p.name == id; }))
            continue;
        // Of two files answering to one id only the one the id finds is listed.
        if (user_theme_file(*folder, id) != it->path()) continue;
        auto text = platform::read_text_file(it->path());
        if (!text) continue;
        auto def = PlotThemeDefinition::from_json_text(*text);
        if (!def) continue;
        files.push_back({id, def->name, def->appearance});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const PlotThemeChoice& a, const PlotThemeChoice& b) { return a.id < b.id; });
    out.insert(out.end(), files.begin(), files.end());
    return out;
}

}  // namespace configs
