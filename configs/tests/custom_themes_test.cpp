// Themes inside the configuration: the five lists, plot theme documents,
// parts by id or inline, overrides, and what a save writes back.
#include "configs/custom_themes.h"

#include <gtest/gtest.h>

#include "configs/config_file.h"
#include "configs/tests/json_doc.h"
#include "configs/tests/plot_fixtures.h"
#include "configs/tests/temp_home.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::doc;
using testing::palette_json;

// These documents are already parsed values, so the messages carry no place. A part may be an id
// string or an inline definition; when it is neither, only the untagged message is left, so a
// palette of {"name": 5} no longer tells that its name was wrong. For short arrays the length
// given is the index of the first required field that is absent: ["T"] may lack appearance (1) and
// author (2) but not frame, hence 3, and five elements stop at typography, hence 5.
TEST(CustomThemes, PlotThemeDocumentCases) {
    struct Case {
        const char* text;
        std::string outcome;
    } cases[] = {
        {R"({"name": "T", "frame": "frame_vantor", "typography": "type_vantor"})", "missing field `palette`"},
        {R"({"name": "T", "typography": "type_vantor"})", "missing field `frame`"},
        {R"({"frame": "f", "palette": "p", "typography": "t"})", "missing field `name`"},
        {R"({"name": "T", "frame": 3, "palette": "p", "typography": "t"})",
         "data did not match any variant of untagged enum RefOrInline"},
        {R"({"name": "T", "frame": null, "palette": "p", "typography": "t"})",
         "data did not match any variant of untagged enum RefOrInline"},
        {R"({"name": "T", "frame": {}, "palette": "p", "typography": "t"})",
         "data did not match any variant of untagged enum RefOrInline"},
        {R"({"name": "T", "frame": "f", "palette": {"name": 5}, "typography": "t"})",
         "data did not match any variant of untagged enum RefOrInline"},
        {R"({"name": "T", "appearance": "Dark", "frame": "f", "palette": "p", "typography": "t"})",
         "unknown variant `Dark`, expected `dark` or `light`"},
        {R"({"name": "T", "appearance": null, "frame": "f", "palette": "p", "typography": "t"})",
         "invalid type: null, expected string or map"},
        {R"(["T"])", "invalid length 3, expected struct PlotThemeDefinition with 7 elements"},
        {R"([])", "invalid length 0, expected struct PlotThemeDefinition with 7 elements"},
        {R"(["T", "light", null, "f", "p"])", "invalid length 5, expected struct PlotThemeDefinition with 7 elements"},
        {R"(["T", "light", null, "f", "p", "t", {}, 8])", "invalid length 8, expected fewer elements in array"},
        {R"({"name": "T", "frame": "f", "palette": "p", "typography": "t", "overrides": "x"})",
         "invalid type: string \"x\", expected struct ThemeOverrides"},
        {R"({"name": "T", "frame": "f", "palette": "p", "typography": "t", "overrides": null})",
         "invalid type: null, expected struct ThemeOverrides"},
        {R"({"name": 1, "frame": "f", "palette": "p", "typography": "t"})", "invalid type: integer `1`, expected a string"},
        {R"("vantor_light")", "invalid type: string \"vantor_light\", expected struct PlotThemeDefinition"},
    };
    for (const Case& c : cases) {
        auto r = PlotThemeDefinition::deserialize(doc(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.message(), c.outcome) << c.text;
    }
}

// From text every message carries its place; a part that reads neither as
// an id nor inline gives the untagged message just after its value.
TEST(CustomThemes, PlotThemeDocumentFromText) {
    // The valid rest of the document follows the faulty value, so the reported column shows where
    // reading stopped, not where the text ends. In the first case null occupies columns 24 to 27,
    // hence column 27; the 3 ends at 24 and {} at 25.
    const std::string tail = R"(, "palette": "p", "typography": "t"})";
    // Text and parsed values do not fail alike: a null appearance gives "expected value" here and
    // "invalid type" above, and an eighth array element gives "trailing characters" instead of
    // "invalid length 8". A part is buffered first, so broken JSON within it, such as [1,], is
    // reported as a syntax error and not as the untagged message.
    struct Case {
        std::string text;
        std::string outcome;
    } cases[] = {
        {R"({"name": "T", "frame": null)" + tail,
         "data did not match any variant of untagged enum RefOrInline at line 1 column 27"},
        {R"({"name": "T", "frame": 3)" + tail,
         "data did not match any variant of untagged enum RefOrInline at line 1 column 24"},
        {R"({"name": "T", "frame": {})" + tail,
         "data did not match any variant of untagged enum RefOrInline at line 1 column 25"},
        // The buffered copy keeps a repeated key, which the frame refuses.
        {R"({"name": "T", "frame": {"name": "a", "name": "b"})" + tail,
         "data did not match any variant of untagged enum RefOrInline at line 1 column 49"},
        {R"({"name": "T", "frame": {"name": "a", "x": [1,]})" + tail, "trailing comma at line 1 column 46"},
        {R"({"name": "T", "frame": "f", "palette": "p", "typography": {"name": "M", "family": "F", "weight_axis": 4}})",
         "data did not match any variant of untagged enum RefOrInline at line 1 column 105"},
        {R"({"name": "T", "name": "T", "frame": "f")" + tail, "duplicate field `name` at line 1 column 20"},
        {R"({"name": "T", "appearance": null, "frame": "f")" + tail, "expected value at line 1 column 29"},
        {R"({"name": "T", "appearance": "Dark", "frame": "f")" + tail,
         "unknown variant `Dark`, expected `dark` or `light` at line 1 column 34"},
        {R"({"name": "T", "frame": "f", "palette": "p"})", "missing field `typography` at line 1 column 43"},
        {R"({"name": "T", "frame": "f", "overrides": null)" + tail,
         "invalid type: null, expected struct ThemeOverrides at line 1 column 45"},
        {R"({"name": "T", "frame": "f", "overrides": [1, 2, 3, 4])" + tail, "trailing characters at line 1 column 52"},
        {R"({"name": "T", "frame": "f", "overrides": {"frame": 1, "frame": 2})" + tail,
         "duplicate field `frame` at line 1 column 61"},
        {"\xEF\xBB\xBF{\"name\": \"T\", \"frame\": \"f\"" + tail, "expected value at line 1 column 1"},
        {" \t\r\n", "EOF while parsing a value at line 2 column 0"},
        {R"({"name": "T", "frame": "f")" + tail + " {}", "trailing characters at line 1 column 64"},
        {R"(["T"])", "invalid length 3, expected struct PlotThemeDefinition with 7 elements at line 1 column 5"},
        {R"(["T", "light", null, "f", "p", "t", {}, 8])", "trailing characters at line 1 column 41"},
        {R"(["T", "light", null, "f", "p", "t", {},])", "trailing comma at line 1 column 40"},
        {R"(null)", "invalid type: null, expected struct PlotThemeDefinition at line 1 column 4"},
    };
    for (const Case& c : cases) {
        auto r = PlotThemeDefinition::from_json_text(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message, c.outcome) << c.text;
    }
}

TEST(CustomThemes, PlotThemeDocumentFormsFromText) {
    auto light = PlotThemeDefinition::from_json_text(*builtin_plot_theme_text("vantor_light"));
    ASSERT_TRUE(light) << light.error().message;
    // Every field is spelled out, so the built-in document must stay in step with this record; a
    // change to its name or part ids breaks the comparison.
    PlotThemeDefinition expected{"Vantorix Light", Appearance::Light, std::nullopt, FrameRef{"frame_vantor"},
                                 PaletteRef{"palette_vantor_light"}, TypographyRef{"type_vantor"}, ThemeOverrides{}};
    EXPECT_TRUE(*light == expected);

    auto positional = PlotThemeDefinition::from_json_text(
        R"(["T", "light", null, "frame_vantor", "palette_vantor_light", "type_vantor"])");
    ASSERT_TRUE(positional) << positional.error().message;
    // The array gives the same appearance and parts as the built-in theme, so only the name
    // differs. Its absent seventh element must read as empty overrides for the records to match.
    expected.name = "T";
    EXPECT_TRUE(*positional == expected);

    const std::string inline_palette = palette_json("P");
    // One document covers what the reader tolerates: description and colour are unknown keys and
    // are skipped, a missing appearance means dark, and an empty string is still an id.
    auto t = PlotThemeDefinition::from_json_text(
        R"({"description": {"deep": [[[]]]}, "name": "T", "frame": "", "palette": )" + inline_palette +
        R"(, "typography": "t", "overrides": {"frame": {"ticks": {"length": 6}}, "colour": 1}})");
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(t->appearance, Appearance::Dark);
    ASSERT_TRUE(t->frame.is_ref());
    EXPECT_EQ(t->frame.id(), "");
    ASSERT_FALSE(t->palette.is_ref());
    // The same palette read through the parsed-value path must come out equal, which ties the two
    // ways of reading together.
    EXPECT_TRUE(t->palette.inline_part() == *PaletteDefinition::deserialize(doc(inline_palette)));
    EXPECT_EQ(json::to_string(t->overrides.serialize()), R"({"frame":{"ticks":{"length":6}},"palette":null,"typography":null})");

    // An empty object, an explicit null member and an empty array all mean no overrides. A null
    // for overrides itself is different and is refused in the cases above.
    for (const char* overrides : {"{}", R"({"frame": null})", "[]"}) {
        auto o = PlotThemeDefinition::from_json_text(R"({"name": "T", "frame": "f", "palette": "p", "typography": "t",
                                                         "overrides": )" + std::string(overrides) + "}");
        ASSERT_TRUE(o) << overrides << ": " << o.error().message;
        EXPECT_TRUE(o->overrides == ThemeOverrides{}) << overrides;
    }

    // One colour that does not parse makes the inline palette no palette.
    std::string bad_palette = inline_palette;
    // The series colour loses one digit. If the fixture stopped containing #777777, find would
    // return npos and replace would throw std::out_of_range.
    bad_palette.replace(bad_palette.find("#777777"), 7, "#77777");
    auto bad = PlotThemeDefinition::from_json_text(R"({"name": "T", "frame": "f", "palette": )" + bad_palette +
                                                   R"(, "typography": "t"})");
    ASSERT_FALSE(bad);
    // Compared without its place, since the column depends on how long the fixture's palette is.
    EXPECT_EQ(bad.error().reason, "data did not match any variant of untagged enum RefOrInline");
}

// Buffered parts and override values count against the nesting limit; the
// value of an unknown key does not.
TEST(CustomThemes, PlotThemeNestingLimit) {
    // nested(2) gives [[]], so depth is the number of arrays open at the innermost point.
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // Stops after a comma inside the open object, so a case adds one more key and the closing
    // brace. The required fields are already there, which leaves nesting as the thing under test.
    const std::string head = R"({"name": "T", "frame": "f", "palette": "p", "typography": "t", )";
    EXPECT_TRUE(PlotThemeDefinition::from_json_text(head + R"("x": )" + nested(300) + "}"));
    // 128 levels: the document, the overrides and 126 arrays.
    EXPECT_TRUE(PlotThemeDefinition::from_json_text(head + R"("overrides": {"frame": )" + nested(126) + "}}"));
    // Both texts reach 129 levels, one past the limit: the document, the overrides and 127 arrays
    // in the first, the document and 128 arrays in the second. A part sits one level higher than
    // an override value, so it takes one more array to exceed the limit.
    for (const std::string& text : {head + R"("overrides": {"frame": )" + nested(127) + "}}",
                                    R"({"name": "T", "frame": )" + nested(128) + "}"}) {
        auto r = PlotThemeDefinition::from_json_text(text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().reason, "recursion limit exceeded");
    }
}

TEST(CustomThemes, PlotThemeWithOnlyItsRequiredKeys) {
    // The four required fields are name, frame, palette and typography. The empty typography
    // string shows that an id is kept as written instead of being treated as absent.
    auto t = PlotThemeDefinition::deserialize(doc(R"({"name": "Mine", "frame": "frame_vantor", "palette": )" +
                                                  palette_json("P") + R"(, "typography": "", "note": {"skipped": true}})"));
    ASSERT_TRUE(t) << t.message();
    EXPECT_EQ(t->name, "Mine");
    EXPECT_EQ(t->appearance, Appearance::Dark);
    EXPECT_EQ(t->author, std::nullopt);
    ASSERT_TRUE(t->frame.is_ref());
    EXPECT_EQ(t->frame.id(), "frame_vantor");
    ASSERT_FALSE(t->palette.is_ref());
    EXPECT_EQ(t->palette.inline_part().name, "P");
    EXPECT_EQ(t->typography.id(), "");
    EXPECT_TRUE(t->overrides.frame.is_null() && t->overrides.palette.is_null() && t->overrides.typography.is_null());

    auto positional = PlotThemeDefinition::deserialize(
        doc(R"(["T", "light", null, "frame_vantor", "palette_vantor_light", "type_vantor"])"));
    ASSERT_TRUE(positional) << positional.message();
    EXPECT_EQ(positional->appearance, Appearance::Light);

    // Override values are kept as JSON without a check of their shape: frame accepts the number 3,
    // and the palette object keeps its key order, b before a. Numbers are written in the writer's
    // own form, so 1.50 becomes 1.5.
    auto overrides = PlotThemeDefinition::deserialize(doc(
        R"({"name": "T", "frame": "f", "palette": "p", "typography": "t",
            "overrides": {"frame": 3, "palette": {"b": 1.50, "a": 2}, "colour": 1}})"));
    ASSERT_TRUE(overrides) << overrides.message();
    EXPECT_EQ(json::to_string(overrides->overrides.frame), "3");
    EXPECT_EQ(json::to_string(overrides->overrides.palette), R"({"b":1.5,"a":2})");
}

TEST(CustomThemes, SectionLists) {
    // Only plot_palettes is given, so plot_frames reads as empty instead of failing as a missing
    // field. The second palette is an array of 12 values in field order, with null for author and
    // text_title and [] for an empty series.
    auto no_frames = CustomThemesConfig::deserialize(
        doc(R"({"plot_palettes": [)" + palette_json("p1") +
            R"(, ["p2", "light", null, "#ffffff", "#ffffff", "#000000", "#eeeeee", "#eeeeee", "#000000", null, "#0000ff", []]]})"));
    ASSERT_TRUE(no_frames) << no_frames.message();
    EXPECT_TRUE(no_frames->plot_frames.empty());
    ASSERT_EQ(no_frames->plot_palettes.size(), 2u);
    EXPECT_EQ(no_frames->plot_palettes[1].name, "p2");
    // find_by_name returns the address of the list's own element, so the pointer is good only
    // while the vector is neither reallocated nor destroyed.
    EXPECT_EQ(find_by_name(no_frames->plot_palettes, "p2"), &no_frames->plot_palettes[1]);

    // A complete colours object, so that app themes fail where meant.
    const std::string colors = json::to_string(ThemeDefinition::deserialize(*builtin_app_theme_text("default-dark"))->colors.serialize());
    // Where a list has two elements the first is valid, so the message must come from the second.
    // substr(1) drops the palette's opening brace, which lets an unknown extra key be put ahead of
    // its fields and shows that it is ignored. The last case has six lists where the section holds
    // five.
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {R"({"plot": null})", "invalid type: null, expected a sequence"},
        {R"({"app": [{"name": "ok", "colors": )" + colors + R"(}, {"colors": )" + colors + "}]}", "missing field `name`"},
        {R"({"app": [{"name": "x"}]})", "missing field `colors`"},
        {R"({"app": [{"name": "x", "colors": )" + colors + R"(, "appearance": "Light"}]})",
         "unknown variant `Light`, expected `dark` or `light`"},
        {R"({"app": [{"name": "x", "colors": {}}]})", "missing field `bg_app`"},
        {R"({"plot_frames": [5]})", "invalid type: integer `5`, expected struct FrameDefinition"},
        {R"({"plot_typography": [[]]})", "invalid length 0, expected struct TypographyDefinition with 5 elements"},
        {R"({"plot_palettes": [{"extra": 1, )" + palette_json("p").substr(1) + R"(, {"name": null}]})",
         "invalid type: null, expected a string"},
        {R"([[], [], [], [], [], []])", "invalid length 6, expected fewer elements in array"},
    };
    for (const Case& c : cases) {
        auto r = CustomThemesConfig::deserialize(doc(c.text));
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.message(), c.message) << c.text;
    }
}

class CustomThemesInFile : public testing::TempHome {};

TEST_F(CustomThemesInFile, ListsReplaceTheDefaultsWholeAndAreWrittenBack) {
    write_config(R"({"custom_themes": {"plot": [
        {"name": "Mine", "frame": "frame_vantor", "palette": )" + palette_json("P") + R"(, "typography": "type_vantor",
         "overrides": {"frame": {"ticks": {"length": 6}}}, "note": "dropped"}]}})");
    Config c = load_config();
    // logs[0] is evaluated only if the assertion fails, because GoogleTest skips the streamed
    // operands on success; with an empty log it would be out of range.
    ASSERT_TRUE(logs.empty()) << logs[0];
    ASSERT_EQ(c.custom_themes.plot.size(), 1u);
    save_config(c);
    // The saved text holds only what differs from the defaults, so the four empty lists are
    // absent. A theme inside a list is written in full, though: the missing appearance became
    // dark, author became null, the colours have eight digits ending in ff, and note is gone.
    EXPECT_EQ(read_config(),
              "{\n"
              "  \"custom_themes\": {\n"
              "    \"plot\": [\n"
              "      {\n"
              "        \"name\": \"Mine\",\n"
              "        \"appearance\": \"dark\",\n"
              "        \"author\": null,\n"
              "        \"frame\": \"frame_vantor\",\n"
              "        \"palette\": {\n"
              "          \"name\": \"P\",\n"
              "          \"appearance\": \"dark\",\n"
              "          \"author\": null,\n"
              "          \"bg\": \"#000000ff\",\n"
              "          \"panel_bg\": \"#111111ff\",\n"
              "          \"axis\": \"#222222ff\",\n"
              "          \"grid_major\": \"#333333ff\",\n"
              "          \"grid_minor\": \"#444444ff\",\n"
              "          \"text\": \"#555555ff\",\n"
              "          \"text_title\": null,\n"
              "          \"mark\": \"#666666ff\",\n"
              "          \"series\": [\n"
              "            \"#777777ff\"\n"
              "          ]\n"
              "        },\n"
              "        \"typography\": \"type_vantor\",\n"
              "        \"overrides\": {\n"
              "          \"frame\": {\n"
              "            \"ticks\": {\n"
              "              \"length\": 6\n"
              "            }\n"
              "          },\n"
              "          \"palette\": null,\n"
              "          \"typography\": null\n"
              "        }\n"
              "      }\n"
              "    ]\n"
              "  }\n"
              "}");
}

TEST_F(CustomThemesInFile, OneOfEachKindSurvivesSaveAndLoad) {
    Config c = Config::defaults();
    ThemeDefinition app = *builtin_app_theme("default-light");
    app.name = "Mine";
    app.author = "me";
    c.custom_themes.app.push_back(app);
    // Mixes the accepted forms: an inline frame whose grid is an array, an inline typography given
    // as four of its five elements, and an override that is a plain string. The round trip has to
    // bring back equal values although the save writes the frame as an object with all its keys.
    c.custom_themes.plot.push_back(*PlotThemeDefinition::deserialize(doc(
        R"({"name": "P", "appearance": "light", "author": "me", "frame": {"name": "f", "grid": [true]},
            "palette": )" + palette_json("p") + R"(, "typography": ["t", "Mono", null, "300"],
            "overrides": {"frame": {"ticks": {"length": 6}}, "typography": "bold"}})")));
    c.custom_themes.plot_frames.push_back(
        *FrameDefinition::deserialize(doc(R"({"name": "f", "panel_border_width": 0.1, "ticks": {"direction": "in"}})")));
    c.custom_themes.plot_palettes.push_back(*PaletteDefinition::deserialize(doc(palette_json("p", "#0072b280"))));
    c.custom_themes.plot_typography.push_back(*TypographyDefinition::deserialize(doc(R"({"name": "t", "family": "F"})")));
    save_config(c);
    const Config back = load_config();
    ASSERT_TRUE(logs.empty()) << logs[0];
    EXPECT_TRUE(back.custom_themes == c.custom_themes);
    // Written whole: every key of every element.
    const json::Value written = *json::parse(*read_config());
    const json::Value& lists = *written.find("custom_themes");
    EXPECT_EQ(lists.find("plot")->as_array()[0].as_object().size(), 7u);
    // The document named two frame keys and the save holds eight, so the defaults filled in while
    // reading are written out too.
    EXPECT_EQ(lists.find("plot")->as_array()[0].find("frame")->as_object().size(), 8u);
    EXPECT_EQ(lists.find("plot_frames")->as_array()[0].as_object().size(), 8u);
    // The width is a float, and 0.1 widened to double prints as 0.10000000149011612. Those digits
    // read back as the same float, which the equality above relies on.
    EXPECT_EQ(json::to_string(*lists.find("plot_frames")->as_array()[0].find("panel_border_width")),
              "0.10000000149011612");
    EXPECT_EQ(json::to_string(*lists.find("plot_palettes")->as_array()[0].find("bg")), "\"#0072b280\"");
    EXPECT_EQ(json::to_string(lists.find("plot_typography")->as_array()[0]),
              R"({"name":"t","family":"F","family_title":null,"weight_axis":null,"weight_title":null})");
}

TEST_F(CustomThemesInFile, ABadElementFailsTheWholeConfiguration) {
    // Theme A and auto_save_enabled are both valid, so they show whether anything is kept when
    // theme B fails.
    write_config(R"({"auto_save_enabled": false,
        "custom_themes": {"plot": [{"name": "A", "frame": "f", "palette": "p", "typography": "t"},
                                   {"name": "B", "frame": 3, "palette": "p", "typography": "t"}]}})");
    Config c = load_config();
    EXPECT_TRUE(c == Config::defaults());
    ASSERT_EQ(logs.size(), 1u);
    // The warning names neither the theme nor the field, and it has no line or column because
    // merged values are read, not the file's text.
    EXPECT_EQ(logs[0],
              "WARN configs: [zorbel] Failed to deserialize merged config: data did not match any variant of untagged "
              "enum RefOrInline. Using defaults.");
}

}  // namespace
}  // namespace configs
