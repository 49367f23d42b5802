// The settings record the settings benchmarks save: 20 custom plot themes
// (each with an inline palette and overrides) and 10 edited binding lists.
#pragma once

#include <string>

#include "configs/config.h"
#include "platform/json/reader.h"

namespace bench {

// Starts from the default settings, adds plot themes by parsing generated JSON text, then
// overwrites the first table binding lists and the font size in place. The finished record is
// returned by value, so a caller can build it once before its timed loop.
inline configs::Config edited_config() {
    configs::Config c = configs::Config::defaults();
    for (int i = 0; i < 20; ++i) {
        const std::string text = R"({"name": "Theme )" + std::to_string(i) +
                                 R"(", "appearance": "light", "author": "bench",
            "frame": "frame_vantor",
            "palette": {"name": "pal)" + std::to_string(i) +
                                 R"(", "appearance": "light", "bg": "#ffffff", "panel_bg": "#fafafa",
                        "text": "#111111", "axis": "#333333", "grid_major": "#dddddd", "grid_minor": "#eeeeee",
                        "mark": "#1f6db5", "series": ["#1f6db5", "#217346", "#c55a11", "#c00000", "#7030a0", "#007070"]},
            "typography": "type_vantor",
            "overrides": {"frame": {"ticks": {"length": 6}}, "palette": {"bg": "#fefefe"}}})";
        // Both dereferences rely on the text above being valid JSON that deserialize accepts, so a
        // change to the theme format must be made there too.
        c.custom_themes.plot.push_back(*configs::PlotThemeDefinition::deserialize(*json::parse(text)));
    }
    int edited = 0;
    for (const auto& f : configs::table_binding_fields()) {
        if (edited == 10) break;
        // Replaces the whole list with one chord; the increment comes first, so the lists get f1
        // to f10.
        c.keybindings.table.*f.member = {"ctrl+alt+shift+f" + std::to_string(++edited)};
    }
    c.typography.font_size = 14.1f;
    return c;
}

}  // namespace bench
