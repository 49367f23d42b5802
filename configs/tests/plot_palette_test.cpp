// Plot palettes: colour texts read and written back, the series list, the
// record rules by each of the three readers, and the built-in palettes.
#include "configs/plot_palette.h"

#include <gtest/gtest.h>

#include "configs/tests/plot_fixtures.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::read_three_ways;

// Every required key but `bg` and `series`, which the cases add.
const std::string kBase = R"({"name": "P", "panel_bg": "#111111", "axis": "#222222", "grid_major": "#333333", )"
                          R"("grid_minor": "#444444", "text": "#555555", "mark": "#666666")";

// Checks how plot palettes turn colour texts into colours and back, and which message each reader
// gives for a broken record. A case appends its members to kBase and goes through read_three_ways,
// so the text, parsed-value and buffered readers see the same document. The later tests compare
// written palettes as whole strings, which fixes key order and colour format, and color() parses
// the expected colours with parse_theme_color.
ui::Hsla color(const char* text) { return *parse_theme_color(text); }

TEST(PlotPalette, ReadByEachReader) {
    // No record is listed here, unlike the frame cases: the table is about messages, and
    // read_three_ways already compares the records of the readers that accept a text.
    struct Case {
        std::string text;
        std::string from_text, from_value, from_buffered;
    } cases[] = {
        {kBase + R"(, "bg": "#FFF", "series": []})", "invalid hex color: #FFF at line 1 column 156",
         "invalid hex color: #FFF", "invalid hex color: #FFF"},
        {kBase + R"(, "bg": "#000000", "series": ["#0072b2", "nope", "#ffffff"]})",
         "invalid hex color: nope at line 1 column 202", "invalid hex color: nope", "invalid hex color: nope"},
        // Every entry is read as a string before any is converted.
        {kBase + R"(, "bg": "#000000", "series": ["nope", 5]})",
         "invalid type: integer `5`, expected a string at line 1 column 181",
         "invalid type: integer `5`, expected a string", "invalid type: integer `5`, expected a string"},
        {kBase + R"(, "bg": "#000000", "series": "#000000"})",
         "invalid type: string \"#000000\", expected a sequence at line 1 column 180",
         "invalid type: string \"#000000\", expected a sequence", "invalid type: string \"#000000\", expected a sequence"},
        {kBase + R"(, "bg": "#000000"})", "missing field `series` at line 1 column 160", "missing field `series`",
         "missing field `series`"},
        {kBase + "}", "missing field `bg` at line 1 column 143", "missing field `bg`", "missing field `bg`"},
        {kBase + R"(, "bg": "#000000", "bg": "#000000", "series": []})", "duplicate field `bg` at line 1 column 165",
         "ok", "duplicate field `bg`"},
        {kBase + R"(, "author": null, "author": "me", "bg": "#000000", "series": []})",
         "duplicate field `author` at line 1 column 168", "ok", "duplicate field `author`"},
        {kBase + R"(, "bg": "#000000", "series": [], "appearance": "Light"})",
         "unknown variant `Light`, expected `dark` or `light` at line 1 column 196",
         "unknown variant `Light`, expected `dark` or `light`", "unknown variant `Light`, expected `dark` or `light`"},
        {kBase + R"(, "bg": null, "series": []})", "invalid type: null, expected a string at line 1 column 154",
         "invalid type: null, expected a string", "invalid type: null, expected a string"},
        {kBase + R"(, "bg": "#000000", "series": []} [])", "trailing characters at line 1 column 176", "not JSON", ""},
        {R"(["P"])", "invalid length 3, expected struct PaletteDefinition with 12 elements at line 1 column 5",
         "invalid length 3, expected struct PaletteDefinition with 12 elements",
         "invalid length 3, expected struct PaletteDefinition with 12 elements"},
        {R"(null)", "invalid type: null, expected struct PaletteDefinition at line 1 column 4",
         "invalid type: null, expected struct PaletteDefinition", "invalid type: null, expected struct PaletteDefinition"},
    };
    // Absent keys are reported in record order: kBase alone lacks `bg` and `series`, and `bg` is
    // named. The array `["P"]` says length 3, not 1, because `appearance` and `author` may be left
    // out; the first element that cannot be is `bg`, at index 3.
    for (const Case& c : cases) {
        // Same exception as for the frames: trailing text is given to the text reader alone, as
        // the buffered copy requires a cleanly finished document.
        if (c.from_value == "not JSON") {
            auto t = PaletteDefinition::from_json_text(c.text);
            EXPECT_EQ(t ? "ok" : t.error().message, c.from_text) << c.text;
            continue;
        }
        const auto r = read_three_ways<PaletteDefinition>(c.text);
        // The columns show the two steps of reading `series`. A number in the list is refused
        // where it stands, column 181. The bad colour "nope" is reported at 202, the closing brace
        // of the record, because conversion starts after the whole list has been read.
        EXPECT_EQ(r.text, c.from_text) << c.text;
        EXPECT_EQ(r.value, c.from_value) << c.text;
        EXPECT_EQ(r.buffered, c.from_buffered) << c.text;
    }
}

TEST(PlotPalette, ColourTextsAndTheirWrittenForm) {
    // Covers the loose spellings that are accepted: leading spaces, a doubled `#`, capitals, no
    // `#` at all, and eight digits with alpha. The three-digit form is refused in the table above.
    const auto r = read_three_ways<PaletteDefinition>(
        kBase + R"(, "bg": "  ##0072B2", "text_title": "0072b280", "series": [], "extra": {"kept": false}})");
    ASSERT_EQ(r.text, "ok");
    ASSERT_EQ(r.buffered, "ok");
    const PaletteDefinition& p = *r.part;
    EXPECT_EQ(p.bg, color("#0072b2"));
    // Neither `appearance` nor `author` is in the text, so these are the values that absent keys
    // take.
    EXPECT_EQ(p.appearance, Appearance::Dark);
    EXPECT_EQ(p.author, std::nullopt);
    ASSERT_TRUE(p.text_title);
    // The last two digits are the alpha: hex 80 is 128, so 128 / 255, about 0.502.
    EXPECT_FLOAT_EQ(p.text_title->a, 128.0f / 255.0f);
    EXPECT_TRUE(p.series.empty());
    const json::Value written = p.serialize();
    // Colours are written in one form, `#` and eight lowercase digits, with `ff` added where the
    // text had no alpha. An absent `author` is written as null, and the unknown `extra` is
    // dropped.
    EXPECT_EQ(json::to_string(written),
              R"({"name":"P","appearance":"dark","author":null,"bg":"#0072b2ff","panel_bg":"#111111ff",)"
              R"("axis":"#222222ff","grid_major":"#333333ff","grid_minor":"#444444ff","text":"#555555ff",)"
              R"("text_title":"#0072b280","mark":"#666666ff","series":[]})");
    auto back = PaletteDefinition::deserialize(written);
    ASSERT_TRUE(back) << back.message();
    // Equality after a round trip means that going through eight hex digits does not shift these
    // colours.
    EXPECT_TRUE(*back == p);
}

TEST(PlotPalette, BuiltInPalettes) {
    const PaletteDefinition light = *builtin_palette("palette_vantor_light");
    EXPECT_EQ(light.name, "Vantorix Light");
    EXPECT_EQ(light.appearance, Appearance::Light);
    EXPECT_EQ(light.author, "Series colours chosen for colour-vision deficiency");
    EXPECT_EQ(json::to_string(light.serialize()),
              R"({"name":"Vantorix Light","appearance":"light",)"
              R"("author":"Series colours chosen for colour-vision deficiency","bg":"#ffffffff",)"
              R"("panel_bg":"#ffffffff","axis":"#1a1a1aff","grid_major":"#e8e8e8ff","grid_minor":"#f3f3f3ff",)"
              R"("text":"#1a1a1aff","text_title":null,"mark":"#0072b2ff","series":["#0072b2ff","#d55e00ff",)"
              R"("#009e73ff","#cc79a7ff","#e69f00ff","#56b4e9ff","#f0e442ff","#000000ff"]})");
    const PaletteDefinition dark = *builtin_palette("palette_vantor_dark");
    // The dark series holds the same seven hues as the light one in another order, and its last
    // entry is white where the light one has black.
    EXPECT_EQ(json::to_string(dark.serialize()),
              R"({"name":"Vantorix Dark","appearance":"dark",)"
              R"("author":"Series colours chosen for colour-vision deficiency","bg":"#0e0e0eff",)"
              R"("panel_bg":"#0e0e0eff","axis":"#d8d8d8ff","grid_major":"#262626ff","grid_minor":"#1a1a1aff",)"
              R"("text":"#e8e8e8ff","text_title":null,"mark":"#56b4e9ff","series":["#56b4e9ff","#e69f00ff",)"
              R"("#009e73ff","#cc79a7ff","#f0e442ff","#d55e00ff","#0072b2ff","#ffffffff"]})");
    // The default mark colour is the first series colour, `#0072b2` in light and `#56b4e9` in
    // dark. Changing the head of a series means changing `mark` with it.
    EXPECT_EQ(light.mark, light.series[0]);
    EXPECT_EQ(dark.mark, dark.series[0]);
    // The identifier needs its `_light` or `_dark` ending; the common stem does not fall back to
    // either.
    EXPECT_EQ(builtin_palette("palette_vantor"), std::nullopt);
}

}  // namespace
}  // namespace configs
