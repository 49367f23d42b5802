// Test fixtures for plot themes: a complete palette as JSON text, the
// built-in parts as records, and the runtime theme they make.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "configs/plot_theme.h"
#include "platform/json/reader.h"
#include "platform/json/record.h"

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

namespace configs::testing {

// The buffered copy of a whole text, as a plot theme reader keeps an inline
// part.
inline json::Buffered buffered_copy(std::string_view text) {
    json::TextReader reader(text);
    json::TextSource source(reader);
    auto b = source.read_buffered();
    EXPECT_TRUE(b && reader.finish()) << text;
    return b ? *b : json::Buffered();
}

// A part read from one text by its three readers: "ok" or the message of
// each, in the order text, parsed value, buffered copy; and the record when
// one of them read.
template <class Part>
struct ThreeReads {
    std::string text, value, buffered;
    std::optional<Part> part;
};

template <class Part>
ThreeReads<Part> read_three_ways(const std::string& text) {
    ThreeReads<Part> out;
    auto note = [&](auto r, std::string& outcome) {
        if (r) {
            outcome = "ok";
            if (out.part) {
                EXPECT_TRUE(*out.part == *r) << "readers disagree on " << text;
            }
            out.part = std::move(*r);
        } else {
            outcome = r.error().message;
        }
    };
    note(Part::from_json_text(text), out.text);
    auto parsed = json::parse(text);
    if (parsed) note(Part::deserialize(*parsed), out.value);
    else out.value = "not JSON";
    note(Part::deserialize_inline(buffered_copy(text)), out.buffered);
    return out;
}

}  // namespace configs::testing
