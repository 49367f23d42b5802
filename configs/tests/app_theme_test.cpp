// Application theme documents: one record table read from text (with the
// place of each error) and from a parsed value, the built-in documents,
// writing back, and the colour text rule.
#include "configs/app_theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "configs/theme.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

// Parses the embedded text afresh on each call, so a test may change its copy freely. Both results
// are dereferenced unchecked: the id has to name a built-in document, such as "default-dark", and
// that document has to read without error.
ThemeDefinition builtin(std::string_view id) { return *ThemeDefinition::deserialize(*builtin_app_theme_text(id)); }

// The dark theme's colours as one line of compact JSON.
std::string dark_colors() { return json::to_string(builtin("default-dark").colors.serialize()); }

// A document of the given member lines, one per line, two spaces in.
std::string document(std::initializer_list<std::string> members) {
    std::string out = "{";
    bool first = true;
    for (const std::string& m : members) {
        // The comma ends the previous line, so a member starts at column 3 whatever comes before
        // it.
        out += first ? "\n  " : ",\n  ";
        out += m;
        first = false;
    }
    return out + "\n}";
}

// The dark document written out pretty, after `edit` changed its colours.
template <class Edit>
std::string pretty_dark(Edit&& edit) {
    json::Value v = builtin("default-dark").serialize();
    edit(v.as_object()["colors"].as_object());
    return json::to_pretty_string(v);
}

// Folds success and failure into one string, so a single comparison covers both. The message from
// the text reader ends with the place of the error; the overload for values has just the reason,
// because a parsed value no longer knows its lines.
std::string outcome(const platform::Result<ThemeDefinition, json::ParseError>& r) {
    return r ? "ok " + r->name : r.error().message;
}
std::string outcome(const platform::Result<ThemeDefinition>& r) { return r ? "ok " + r->name : r.message(); }

TEST(AppThemeDocument, ReadFromTextAndFromAValue) {
    const std::string colors = dark_colors();
    const std::string name = R"("name": "T")";
    const std::string with_colors = R"("colors": )" + colors;
    // 38 colour texts of nine characters: element n starts at column
    // 14 + 11 (n - 1) of the line "  "colors": [...".
    std::string texts38 = R"("colors": [)";
    // All 38 elements are strings, but the 28th (i = 27) is `formula_refs`, which has to be an
    // array. It starts at column 14 + 11 * 27 = 311 and ends at 319, the column the error names.
    for (int i = 0; i < 38; ++i) texts38 += std::string(i ? ", " : "") + R"("#000000")";
    texts38 += "]";
    std::string values37 = R"("colors": [)";
    // Element 28 is now an acceptable empty array, so reading goes on until the list ends one
    // short. That element ends at column 312, nine more of 11 columns each reach 411, and the
    // error is placed at the closing bracket, column 412.
    for (int i = 0; i < 37; ++i) values37 += std::string(i ? ", " : "") + (i == 27 ? "[]" : R"("#000000")");
    values37 += "]";

    // Each document goes through both readers, and the outcomes can differ by more than the place.
    // The text reader stops at a second `font_size`, while parsing to a value has already kept the
    // last one and gives "ok T". An unknown key may repeat and hold anything. Null means absent
    // for `author` but is refused for `typography`, although leaving `typography` out is fine.
    struct Case {
        std::string text;
        std::string from_text;
        std::string from_value;  // empty: the text is no JSON value
    } cases[] = {
        {"{}", "missing field `name` at line 1 column 2", "missing field `name`"},
        {document({name}), "missing field `colors` at line 3 column 1", "missing field `colors`"},
        {document({name, with_colors}), "ok T", "ok T"},
        {document({name, with_colors, R"("appearance": "Light")"}),
         "unknown variant `Light`, expected `dark` or `light` at line 4 column 23",
         "unknown variant `Light`, expected `dark` or `light`"},
        {document({name, with_colors, R"("appearance": null)"}), "expected value at line 4 column 17",
         "invalid type: null, expected string or map"},
        {document({name, with_colors, R"("appearance": {"light": null})"}), "ok T", "ok T"},
        {document({name, with_colors, R"("author": null)"}), "ok T", "ok T"},
        {document({R"("name": null)", with_colors}), "invalid type: null, expected a string at line 2 column 14",
         "invalid type: null, expected a string"},
        {document({name, R"("colors": null)"}), "invalid type: null, expected struct ThemeColors at line 3 column 16",
         "invalid type: null, expected struct ThemeColors"},
        {document({name, with_colors, R"("typography": null)"}),
         "invalid type: null, expected struct ThemeTypography at line 4 column 20",
         "invalid type: null, expected struct ThemeTypography"},
        {document({name, with_colors, R"("typography": {})"}), "ok T", "ok T"},
        {document({name, with_colors, R"("typography": {"font_size": true})"}),
         "invalid type: boolean `true`, expected f32 at line 4 column 34", "invalid type: boolean `true`, expected f32"},
        {document({name, with_colors, R"("typography": {"font_size": "14"})"}),
         "invalid type: string \"14\", expected f32 at line 4 column 34", "invalid type: string \"14\", expected f32"},
        {document({name, with_colors, R"("typography": {"font_size": 1, "font_size": 2})"}),
         "duplicate field `font_size` at line 4 column 44", "ok T"},
        {document({name, with_colors, R"("typography": [14, "Inter"])"}),
         "invalid length 2, expected struct ThemeTypography with 3 elements at line 4 column 29",
         "invalid length 2, expected struct ThemeTypography with 3 elements"},
        {document({R"("Name": "T")", with_colors}), "missing field `name` at line 4 column 1", "missing field `name`"},
        // Refused at the key, even though both values are equal; the value
        // keeps the last.
        {document({name, with_colors, with_colors}), "duplicate field `colors` at line 4 column 10", "ok T"},
        {document({name, with_colors, R"("x": 1, "x": {"deep": [null]})"}), "ok T", "ok T"},
        {document({name, with_colors}) + "\n", "ok T", "ok T"},
        {document({name, with_colors}) + "\n{}", "trailing characters at line 5 column 1", ""},
        // Positional forms of 0, 3, 4, 5 and 6 values.
        {"[]", "invalid length 0, expected struct ThemeDefinition with 5 elements at line 1 column 2",
         "invalid length 0, expected struct ThemeDefinition with 5 elements"},
        {R"(["T", "dark", null])", "invalid length 3, expected struct ThemeDefinition with 5 elements at line 1 column 19",
         "invalid length 3, expected struct ThemeDefinition with 5 elements"},
        {R"(["T"])", "invalid length 3, expected struct ThemeDefinition with 5 elements at line 1 column 5",
         "invalid length 3, expected struct ThemeDefinition with 5 elements"},
        {"[\"T\", \"light\", \"me\",\n" + colors + "]", "ok T", "ok T"},
        {"[\"T\", \"light\", \"me\",\n" + colors + ",\n[14, null, \"M\"]]", "ok T", "ok T"},
        {"[\"T\", \"light\", \"me\",\n" + colors + ",\n{},\n1]", "trailing characters at line 4 column 1",
         "invalid length 6, expected fewer elements in array"},
        // Colours.
        {pretty_dark([](json::Object& c) { c["formula_refs"] = "#22d3ee"; }),
         "invalid type: string \"#22d3ee\", expected a sequence at line 33 column 29",
         "invalid type: string \"#22d3ee\", expected a sequence"},
        {pretty_dark([](json::Object& c) {
             json::Object renamed;
             for (auto& [k, v] : c) renamed.insert_or_assign(k == "bg_app" ? "BG_APP" : k, v);
             c = renamed;
         }),
         "missing field `bg_app` at line 51 column 3", "missing field `bg_app`"},
        {pretty_dark([](json::Object& c) { c["bg_app"] = nullptr; }),
         "invalid type: null, expected a string at line 6 column 18", "invalid type: null, expected a string"},
        {pretty_dark([](json::Object& c) {
             c.erase("accent");
             c.erase("bg_panel");
         }),
         "missing field `bg_panel` at line 49 column 3", "missing field `bg_panel`"},
        {document({name, texts38}), "invalid type: string \"#000000\", expected a sequence at line 3 column 319",
         "invalid type: string \"#000000\", expected a sequence"},
        {document({name, values37}), "invalid length 37, expected struct ThemeColors with 38 elements at line 3 column 412",
         "invalid length 37, expected struct ThemeColors with 38 elements"},
        {document({name, R"("colors": {"bg_app": "#000000", "bg_app": "#000000"})"}),
         "duplicate field `bg_app` at line 3 column 42", "missing field `bg_panel`"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1", ""},
        {"", "EOF while parsing a value at line 1 column 0", ""},
        {R"("default-dark")", "invalid type: string \"default-dark\", expected struct ThemeDefinition at line 1 column 14",
         "invalid type: string \"default-dark\", expected struct ThemeDefinition"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(ThemeDefinition::deserialize(c.text)), c.from_text) << c.text;
        auto parsed = json::parse(c.text);
        // An empty `from_value` marks a text that the plain JSON parser has to refuse as well.
        // Leaving the round here keeps the failed result from being dereferenced below.
        if (c.from_value.empty()) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(outcome(ThemeDefinition::from_json_value(*parsed)), c.from_value) << c.text;
    }
}

TEST(AppThemeDocument, PositionalValueFormTakesDefaultsOnlyAtTheEnd) {
    // The positions are name, appearance, author, colors, typography. Four values leave out just
    // the last, which takes its default. The author stands in the middle and cannot be skipped, so
    // it needs an explicit null to mean none.
    auto t = ThemeDefinition::from_json_value(*json::parse("[\"T\", \"light\", null, " + dark_colors() + "]"));
    ASSERT_TRUE(t) << t.message();
    EXPECT_EQ(t->appearance, Appearance::Light);
    EXPECT_EQ(t->author, std::nullopt);
    EXPECT_TRUE(t->typography == ThemeTypography{});
    EXPECT_TRUE(t->colors == builtin("default-dark").colors);
}

TEST(AppThemeDocument, TypographyMembers) {
    // Stops right after the typography key, so each case below adds its own value and then the
    // outer closing brace.
    const std::string head = R"({"name": "T", "colors": )" + dark_colors() + R"(, "typography": )";
    auto size = ThemeDefinition::deserialize(head + R"({"font_size": 14})" + "}");
    ASSERT_TRUE(size) << size.message();
    // A whole number in the text is accepted for a float member, unlike the quoted "14" in the
    // table above.
    EXPECT_EQ(size->typography.font_size, 14.0f);
    EXPECT_EQ(size->typography.font_family, std::nullopt);
    // Null and the empty string are kept apart: null reads as no value, while "" is stored as a
    // family name that is present and empty.
    auto none = ThemeDefinition::deserialize(head + R"({"font_size": null, "mono_font_family": ""})" + "}");
    ASSERT_TRUE(none) << none.message();
    EXPECT_EQ(none->typography.font_size, std::nullopt);
    EXPECT_EQ(none->typography.mono_font_family, "");
    // The order is size, family, mono family, and all three have to be there: the table above
    // refuses an array of two. The negative size comes through unchanged, so reading a theme does
    // not check its range.
    auto positional = ThemeDefinition::deserialize(head + R"([-2.5, "Inter", null])" + "}");
    ASSERT_TRUE(positional) << positional.message();
    EXPECT_EQ(positional->typography.font_size, -2.5f);
    EXPECT_EQ(positional->typography.font_family, "Inter");
}

TEST(AppThemeDocument, ParseErrorCarriesLineAndColumn) {
    auto r = ThemeDefinition::deserialize("{\n  \"name\": \"T\"\n}");
    ASSERT_FALSE(r);
    // `reason` is the message without its place, and line and column both count from 1. The
    // missing field is noticed at the closing brace, the first character of the third line.
    EXPECT_EQ(r.error().reason, "missing field `colors`");
    EXPECT_EQ(r.error().line, 3u);
    EXPECT_EQ(r.error().column, 1u);
}

// The built-in documents hold exactly these colours.
TEST(AppThemeDocument, BuiltInColours) {
    // Rows stand in the order in which the colours are serialised and are compared by index. A
    // colour added to the theme therefore needs a row at the same position, with its text in both
    // built-in documents.
    struct Row {
        const char* key;
        const char* dark;
        const char* light;
    } rows[] = {
        {"bg_app", "#0d0d0d", "#fafafa"},
        {"bg_panel", "#171717", "#f1f1f1"},
        {"bg_tab", "#171717", "#f1f1f1"},
        {"bg_tab_active", "#1f1f1f", "#ffffff"},
        {"border_subtle", "#2e2e2e", "#d0d0d0"},
        {"text_primary", "#e5e5e5", "#000000"},
        {"text_muted", "#a0a0a0", "#595959"},
        {"accent", "#4d9ef7", "#1f6db5"},
        {"toolbar_bg", "#171717", "#f1f1f1"},
        {"toolbar_text", "#e5e5e5", "#000000"},
        {"toolbar_border", "#2e2e2e", "#d0d0d0"},
        {"formula_bar_bg", "#0d0d0d", "#ffffff"},
        {"formula_bar_text", "#e5e5e5", "#000000"},
        {"cell_bg", "#0d0d0d", "#ffffff"},
        {"cell_text", "#e5e5e5", "#000000"},
        {"cell_alt_bg", "#171717", "#f3f3f3"},
        {"grid_line", "#2a2a2a", "#d0d0d0"},
        {"header_bg", "#171717", "#ededed"},
        {"header_text", "#a0a0a0", "#595959"},
        {"header_border", "#333333", "#c8c8c8"},
        {"cursor_bg", "#4d9ef74d", "#1f6db540"},
        {"cursor_border", "#4d9ef7", "#1f6db5"},
        {"selection_bg", "#4d9ef755", "#9ec9ff66"},
        {"formula_keyword", "#c084fc", "#1f6db5"},
        {"formula_operator", "#67e8f9", "#595959"},
        {"formula_literal", "#86efac", "#217346"},
        {"formula_ghost", "#3d3d3d", "#b0b0b0"},
        {"formula_refs", R"(["#22d3ee","#86efac","#fbbf24","#f87171","#c084fc","#34d399"])",
         R"(["#1f6db5","#217346","#c55a11","#c00000","#7030a0","#007070"])"},
        {"autocomplete_bg", "#171717", "#ffffff"},
        {"autocomplete_border", "#2e2e2e", "#d0d0d0"},
        {"autocomplete_sel_bg", "#4d9ef755", "#9ec9ff66"},
        {"autocomplete_text", "#e5e5e5", "#000000"},
        {"autocomplete_hint", "#a0a0a0", "#595959"},
        {"editor_bg", "#0d0d0d", "#ffffff"},
        {"editor_fg", "#e5e5e5", "#000000"},
        {"console_request", "#4d9ef7", "#1f6db5"},
        {"console_response", "#e5e5e5", "#000000"},
        {"console_error", "#f87171", "#c00000"},
    };
    const ThemeDefinition dark = builtin("default-dark");
    const ThemeDefinition light = builtin("default-light");
    EXPECT_EQ(dark.name, "Default Dark");
    EXPECT_EQ(dark.appearance, Appearance::Dark);
    EXPECT_EQ(light.name, "Default Light");
    EXPECT_EQ(light.appearance, Appearance::Light);
    // Walks pointers rather than copies because the column of the table is picked below by
    // comparing the address with `&dark`.
    for (const ThemeDefinition* def : {&dark, &light}) {
        EXPECT_EQ(def->author, std::nullopt);
        EXPECT_TRUE(def->typography == ThemeTypography{});
        const json::Value colors = def->colors.serialize();
        // This has to end the test on a mismatch: `entry(i)` is called once per row below and
        // would run past the end of a shorter object.
        ASSERT_EQ(colors.as_object().size(), std::size(rows));
        for (size_t i = 0; i < std::size(rows); ++i) {
            const auto& [key, value] = colors.as_object().entry(i);
            EXPECT_EQ(key, rows[i].key);
            // `formula_refs` is an array, so it is compared as compact JSON; a plain colour is
            // compared without the quotes that `to_string` would put round it.
            const std::string text = value.is_string() ? value.as_string() : json::to_string(value);
            EXPECT_EQ(text, def == &dark ? rows[i].dark : rows[i].light) << key;
        }
    }
    // The texts as kept in the program: keys one per line, two spaces in,
    // a final line feed; the light one carries its unread "plot" object.
    for (std::string_view id : {"default-dark", "default-light"}) {
        const std::string_view text = *builtin_app_theme_text(id);
        // Twelve characters are the brace, the line feed, two spaces, the six of the quoted key,
        // the colon and a space.
        EXPECT_EQ(text.substr(0, 12), "{\n  \"name\": ") << id;
        EXPECT_EQ(text.back(), '\n') << id;
    }
    EXPECT_NE(builtin_app_theme_text("default-light")->find("\n  \"plot\": {"), std::string_view::npos);
    // The lookup goes by id, so the display name finds nothing.
    EXPECT_EQ(builtin_app_theme_text("Default Dark"), std::nullopt);
}

TEST(AppThemeDocument, WrittenBackKeyForKey) {
    for (std::string_view id : {"default-dark", "default-light"}) {
        const ThemeDefinition def = builtin(id);
        const json::Value written = def.serialize();
        std::string keys;
        for (const auto& [k, v] : written.as_object()) keys += k + " ";
        // `author` and `typography` are listed although neither theme sets them: an unset member
        // is written as null rather than left out.
        EXPECT_EQ(keys, "name appearance author colors typography ");
        EXPECT_TRUE(written.find("author")->is_null());
        EXPECT_EQ(json::to_string(*written.find("typography")),
                  R"({"font_size":null,"font_family":null,"mono_font_family":null})");
        // What `serialize` writes has to be accepted by both readers, nulls included, and has to
        // give back an equal definition each time.
        auto again = ThemeDefinition::from_json_value(written);
        ASSERT_TRUE(again) << again.message();
        EXPECT_TRUE(*again == def) << id;
        auto from_text = ThemeDefinition::deserialize(json::to_pretty_string(written));
        ASSERT_TRUE(from_text) << from_text.message();
        EXPECT_TRUE(*from_text == def) << id;
    }

    ThemeDefinition sized = builtin("default-dark");
    sized.author = "me";
    // 12.3 has no exact float. The stored float is widened to a double when written, hence
    // 12.300000190734863, and reading narrows that back to the same float, so the equality below
    // holds.
    sized.typography.font_size = 12.3f;
    sized.typography.mono_font_family = "Mono";
    EXPECT_EQ(json::to_string(*sized.serialize().find("typography")),
              R"({"font_size":12.300000190734863,"font_family":null,"mono_font_family":"Mono"})");
    EXPECT_TRUE(*ThemeDefinition::from_json_value(sized.serialize()) == sized);

    // A size that is not finite comes back as none, from a value and from text.
    sized.typography.font_size = std::numeric_limits<float>::quiet_NaN();
    // JSON has no number for NaN, so null is written in its place. The checks look at this one
    // field, since the definition that went in held NaN and the one that comes back holds no size.
    const json::Value nan_written = sized.serialize();
    EXPECT_TRUE(nan_written.find("typography")->find("font_size")->is_null());
    EXPECT_EQ(ThemeDefinition::from_json_value(nan_written)->typography.font_size, std::nullopt);
    EXPECT_EQ(ThemeDefinition::deserialize(json::to_string(nan_written))->typography.font_size, std::nullopt);
}

TEST(ThemeColorText, ReadsAndWritesBack) {
    // The refused lengths are three, four and seven digits: there is no short form in which "#FFF"
    // would stand for "#ffffff".
    EXPECT_EQ(parse_theme_color("#FFF"), std::nullopt);
    EXPECT_EQ(parse_theme_color("#ffff"), std::nullopt);
    EXPECT_EQ(parse_theme_color("#fffffff"), std::nullopt);
    EXPECT_EQ(parse_theme_color("red"), std::nullopt);
    EXPECT_EQ(parse_theme_color("#gg0000"), std::nullopt);
    EXPECT_EQ(parse_theme_color(""), std::nullopt);
    // Blanks at the ends are trimmed, a repeated `#` is dropped and the case of the digits does
    // not matter. The next check shows that the `#` may also be absent.
    EXPECT_EQ(parse_theme_color("  ##FF0000 "), parse_theme_color("#ff0000"));
    EXPECT_EQ(parse_theme_color("ff0000"), parse_theme_color("#ff0000"));
    EXPECT_EQ(parse_theme_color("\xe2\x80\x83#ff0000\n"), parse_theme_color("#ff0000"));  // an em space

    const ui::Hsla red = *parse_theme_color("  ##FF0000 ");
    EXPECT_EQ(red, (ui::Hsla{0, 1, 0.5f, 1}));
    // Writing gives lower case and an alpha pair even for an opaque colour, so "#ff0000" does not
    // come back as the same text but as "#ff0000ff".
    EXPECT_EQ(format_theme_color(red), "#ff0000ff");
    const ui::Hsla half = *parse_theme_color("#4d9ef780");
    // 0x80 is 128, so the alpha is 128/255, slightly more than one half. Writing has to round it
    // back to 80 and not to 7f.
    EXPECT_FLOAT_EQ(half.a, 128.0f / 255.0f);
    EXPECT_EQ(format_theme_color(half), "#4d9ef780");
    const ui::Hsla grey = *parse_theme_color("#808080");
    // With equal channels the hue is undefined and its usual formula divides by zero. Hue and
    // saturation are pinned to exactly 0 here, so a NaN would fail.
    EXPECT_EQ(grey.h, 0.0f);
    EXPECT_EQ(grey.s, 0.0f);
    EXPECT_FLOAT_EQ(grey.l, 128.0f / 255.0f);
    EXPECT_EQ(format_theme_color(*parse_theme_color("#000000")), "#000000ff");
    EXPECT_EQ(format_theme_color(*parse_theme_color("#ffffff00")), "#ffffff00");
    // Blue is the hue's last sector, magenta wraps it.
    EXPECT_FLOAT_EQ(parse_theme_color("#0000ff")->h, 2.0f / 3.0f);
    // The hue is a fraction of a full turn: magenta, at 300 of 360 degrees, gives 5/6. Measured
    // backwards from red it is -1/6, which has to be brought into the range from 0 to 1.
    EXPECT_FLOAT_EQ(parse_theme_color("#ff00ff")->h, 5.0f / 6.0f);

    // Every colour of both built-in themes survives the trip, and a text
    // written twice stays the same.
    for (std::string_view id : {"default-dark", "default-light"}) {
        const json::Value colors = builtin(id).colors.serialize();
        for (const auto& [key, value] : colors.as_object()) {
            if (!value.is_string()) continue;
            // Builds the expected text: "#0d0d0d" has to come back as "#0d0d0dff", while
            // "#4d9ef74d" already has its alpha and stays as it is. This relies on the built-in
            // colours being lower case with a single leading `#`.
            std::string text = value.as_string().substr(1);
            if (text.size() == 6) text += "ff";
            const std::string written = format_theme_color(*parse_theme_color(value.as_string()));
            EXPECT_EQ(written, "#" + text) << id << " " << key;
            EXPECT_EQ(format_theme_color(*parse_theme_color(written)), written) << key;
        }
    }
}

TEST(ThemeColorText, AppearanceIsWrittenByName) {
    json::Object o;
    write_appearance_entry(o, Appearance::Light);
    EXPECT_EQ(json::to_string(o), R"({"appearance":"light"})");
    // Writes into the same object on purpose: the entry has to be replaced, and a leftover "light"
    // or a second key would show in the text.
    write_appearance_entry(o, Appearance::Dark);
    EXPECT_EQ(json::to_string(o), R"({"appearance":"dark"})");
}

}  // namespace
}  // namespace configs
