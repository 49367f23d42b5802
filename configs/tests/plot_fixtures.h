// Test fixtures for plot themes: a complete palette as JSON text, the
// built-in parts as records, and the runtime theme they make.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "configs/plot_theme.h"

namespace configs::testing {

// A palette with every required key; `bg` as given.
inline std::string palette_json(const std::string& name, const std::string& bg = "#000000") {
    return R"({"name": ")" + name + R"(", "bg": ")" + bg +
           R"(", "panel_bg": "#111111", "axis": "#222222", "grid_major": "#333333", "grid_minor": "#444444",
              "text": "#555555", "mark": "#666666", "series": ["#777777"]})";
}

inline FrameDefinition frame_vantor() { return *builtin_frame("frame_vantor"); }
inline PaletteDefinition palette_vantor(const std::string& light_or_dark) {
    return *builtin_palette("palette_vantor_" + light_or_dark);
}
inline TypographyDefinition type_vantor() { return *builtin_typography("type_vantor"); }

// The built-in frame and typography with a built-in palette.
inline ResolvedPlotTheme vantor_theme(Appearance appearance, const std::string& palette) {
    return ResolvedPlotTheme::from_parts(appearance, frame_vantor(), palette_vantor(palette), type_vantor());
}

}  // namespace configs::testing
