// Highlighting of the code editor's languages: JavaScript, SQL and TOML by
// their grammars (keywords, strings, comments, numbers, functions, the
// capitalised constructor rule of the query's predicates), Typst by the
// Paper lexer; all in the colours of the light or dark highlight theme.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "code-editor/code_editor.h"
#include "code-editor/syntax_highlight.h"
#include "platform/ui/window.h"
#include "platform/widgets/theme.h"

namespace code_editor {
namespace {

TEST(SyntaxHighlight, JavascriptEditorPaintsItsTokens) {
    // An empty provider tests false, which is how a build without the grammar shows itself. The
    // same language check guards the other grammar tests.
    if (!highlight_provider_for("javascript")) GTEST_SKIP() << "built without the JavaScript grammar";
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    const std::string text = "const x = \"s\"; // note\nfunction total() { return 42; }\nnew Foo(); let bar = 1;";
    ui::Entity<CodeEditor> editor =
        app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, "javascript", text, 13); });
    // A snapshot of the whole text before the edit below; `colour_at` reads offsets in the
    // original `text`, so the two must stay paired.
    const widgets::CodeHighlights hs = editor.read().input.read().highlights_for({0, text.size()});
    // Looks only at the first byte of the token's first occurrence: "\"s\"" is found at 10, inside
    // the span 10 to 13. The last span covering that byte wins. A missing token gives `npos`,
    // which lies below no span's end, so it comes back without a colour.
    auto colour_at = [&](std::string_view token) -> std::optional<ui::Hsla> {
        const size_t at = text.find(token);
        std::optional<ui::Hsla> c;
        for (const ui::TextHighlight& h : hs)
            if (h.start <= at && at < h.end) c = h.color;
        return c;
    };
    const std::optional<ui::Hsla> keyword = colour_at("const"), string = colour_at("\"s\""), comment = colour_at("// note"),
                                  number = colour_at("42"), function = colour_at("total"), ctor = colour_at("Foo");
    // Stops the test here if a colour is missing, because the comparisons below dereference these
    // optionals.
    ASSERT_TRUE(keyword && string && comment && number && function && ctor);
    EXPECT_EQ(colour_at("return"), keyword);
    EXPECT_NE(*keyword, *string);
    EXPECT_NE(*string, *comment);
    EXPECT_NE(*function, *keyword);
    EXPECT_NE(*ctor, *function);
    // A lower-case identifier is a plain variable: no colour.
    EXPECT_FALSE(colour_at("bar").has_value());

    // An edit is highlighted after the next parse.
    app.update(editor.read().input, [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) {
        // Swaps the five bytes of "const" for three, so everything after them moves back by two.
        // The keyword must then cover exactly 0 to 3; a span left from the old tree would not end
        // there.
        c.replace_range({0, 5}, "var", cx);
    });
    // Read again from the input, since the edit made the text two bytes shorter than `text`.
    const std::string now = editor.read().input.read().text();
    bool var_coloured = false;
    for (const ui::TextHighlight& h : editor.read().input.read().highlights_for({0, now.size()}))
        if (h.start == 0 && h.end == 3) var_coloured = h.color == keyword;
    EXPECT_TRUE(var_coloured);
}

TEST(SyntaxHighlight, ALargeTextIsParsedAgainWhenItsEditsPause) {
    if (!highlight_provider_for("javascript")) GTEST_SKIP() << "built without the JavaScript grammar";
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::string text = "let a = 1;\n";
    // The size matters: a reparse is put off only when the last parse took more than 4 ms, so a
    // text that parses faster would be read again at once and the check for the old keyword would
    // fail. The 20001 statements also exceed the 32 children up to which a node is queried whole,
    // so the query runs on the statements near the visible bytes.
    for (int i = 0; i < 20000; ++i) text += "const row_" + std::to_string(i) + " = load(" + std::to_string(i) + ");\n";
    ui::Entity<CodeEditor> editor =
        app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, "javascript", text, 13); });
    const ui::Entity<widgets::CodeInput> input = editor.read().input;
    // Gives the end of the first span that starts at byte 0, or 0 when none does. It asks the
    // input afresh at each call, so it sees the edits made in between.
    auto keyword_at_start = [&] {
        for (const ui::TextHighlight& h : input.read().highlights_for({0, 200}))
            if (h.start == 0) return h.end;
        // Typed as `size_t` because both returns of the lambda must deduce the same type as
        // `h.end`.
        return size_t{0};
    };
    ASSERT_EQ(keyword_at_start(), 3u);  // "let", from the first, full parse
    // "let" becomes a plain name "lex": until the edits pause the frames
    // paint the tree moved by the edit, which still holds a keyword there.
    app.update(input, [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.replace_range({2, 3}, "x", cx); });
    // One byte replaces one byte, so the edit is start 2, old end 3, new end 3, and the old node
    // still spans 0 to 3. This read must come before the clock moves.
    EXPECT_EQ(keyword_at_start(), 3u);
    // Uses the editor's own constant, so the test keeps up when the pause is changed. Moving the
    // clock makes the delayed work due, and `run_until_parked` then runs it.
    dispatcher->advance_clock(std::chrono::milliseconds(CodeEditor::kReparsePauseMs));
    dispatcher->run_until_parked();
    EXPECT_EQ(keyword_at_start(), 0u);
}

// The colour, weight and slant painted at the first byte of `token`.
struct Look {
    // Unset members tell "not painted" from a painted default, which the checks on plain text
    // depend on.
    std::optional<ui::Hsla> color;
    std::optional<uint16_t> weight;
    std::optional<bool> italic;
};
// Reads the text at each call, so tokens are found at their offsets after an edit. When spans
// overlap, the last one replaces the whole look; weight and colour from different spans are not
// merged.
Look look_at(const ui::Entity<CodeEditor>& editor, std::string_view token) {
    const std::string text = editor.read().input.read().text();
    const size_t at = text.find(token);
    // An `EXPECT`, since the fatal `ASSERT` forms need a function that returns void. After a
    // failure the loop matches nothing and the look is empty.
    EXPECT_NE(at, std::string::npos) << token;
    Look l;
    for (const ui::TextHighlight& h : editor.read().input.read().highlights_for({0, text.size()}))
        if (h.start <= at && at < h.end) l = {h.color, h.font_weight, h.italic};
    return l;
}

TEST(SyntaxHighlight, TypstEditorPaintsItsSyntaxAndFollowsEdits) {
    // No skip here: the Typst provider is built with or without the grammars.
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    const std::string text = "= Title\n#let n = 42 // count\nSee *this* and _that_, #table(columns: 2, \"s\")[x] <l> @l $a$\nplain";
    ui::Entity<CodeEditor> editor =
        app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, "typst", text, 13); });
    const Look heading = look_at(editor, "Title"), keyword = look_at(editor, "let"), number = look_at(editor, "42"),
               comment = look_at(editor, "// count"), strong = look_at(editor, "this"), slanted = look_at(editor, "that"),
               call = look_at(editor, "table"), named = look_at(editor, "columns"), string = look_at(editor, "\"s\""),
               label = look_at(editor, "<l>"), math = look_at(editor, "$a$"), plain = look_at(editor, "plain");
    ASSERT_TRUE(keyword.color && number.color && comment.color && call.color && named.color && string.color &&
                label.color && math.color && heading.color);
    // An unset weight compares unequal to 700, so this also checks that a weight was set.
    EXPECT_EQ(heading.weight, 700);
    EXPECT_EQ(strong.weight, 700);
    EXPECT_FALSE(strong.color) << "strong text keeps the text colour";
    EXPECT_EQ(slanted.italic, true);
    EXPECT_NE(*keyword.color, *string.color);
    EXPECT_NE(*comment.color, *keyword.color);
    EXPECT_NE(*call.color, *keyword.color);
    EXPECT_NE(*label.color, *call.color);
    EXPECT_NE(*math.color, *string.color);
    EXPECT_FALSE(plain.color || plain.weight || plain.italic);

    // Typing a marker pair makes the words between them strong at once.
    app.update(editor.read().input, [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) {
        // Searches from the back to reach the closing word. No clock is advanced afterwards,
        // because the Typst highlighter takes over a changed text in the same call that asks for
        // its spans.
        const size_t at = c.text().rfind("plain");
        c.replace_range({at, at + 5}, "*now* plain", cx);
    });
    EXPECT_EQ(look_at(editor, "now").weight, 700);
}

// The SQL bar's and the plot source editor's languages: each kind of token
// in the same colour as the same kind in JavaScript, kinds apart from each
// other, plain names plain.
TEST(SyntaxHighlight, SqlAndTomlTokensTakeTheColoursOfTheirKinds) {
    if (!highlight_provider_for("sql") || !highlight_provider_for("toml")) GTEST_SKIP() << "built without the grammars";
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    auto editor_of = [&](const char* language, const std::string& text) {
        return app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, language, text, 13); });
    };
    const ui::Entity<CodeEditor> js = editor_of("javascript", "const s = \"a\"; // c\nlet n = 42; f(n);");
    // The JavaScript colours serve as the reference, so the checks below hold no colour values and
    // survive a change of palette.
    const std::optional<ui::Hsla> keyword = look_at(js, "const").color, string = look_at(js, "\"a\"").color,
                                  comment = look_at(js, "// c").color, number = look_at(js, "42").color,
                                  call = look_at(js, "f(").color;
    ASSERT_TRUE(keyword && string && comment && number && call);

    const ui::Entity<CodeEditor> sql =
        editor_of("sql", "SELECT region, sum(qty) FROM sales WHERE qty > 10 AND note = 'late' -- checked\n");
    EXPECT_EQ(look_at(sql, "SELECT").color, keyword);
    EXPECT_EQ(look_at(sql, "WHERE").color, keyword);
    EXPECT_EQ(look_at(sql, "sum").color, call);
    // SQL is the grammar whose later patterns win: when two captures cover the same bytes, the
    // later colour overwrites the earlier one. With the first capture winning, a literal matched
    // by a general pattern first would keep that pattern's colour.
    EXPECT_EQ(look_at(sql, "10").color, number) << "a number literal is a number, not a string";
    EXPECT_EQ(look_at(sql, "'late'").color, string);
    EXPECT_EQ(look_at(sql, "-- checked").color, comment);
    EXPECT_TRUE(look_at(sql, "sales").color.has_value()) << "a table name";
    EXPECT_NE(look_at(sql, "sales").color, keyword);

    const ui::Entity<CodeEditor> toml = editor_of(
        "toml", "[plot]\ntitle = \"Sales\" # shown on top\nwidth = 800\n\n[[layer]]\nmark = \"line\"\nvisible = true\n");
    // The bracket in "plot]" only narrows the search; the colour is read at the "p".
    const std::optional<ui::Hsla> table = look_at(toml, "plot]").color, key = look_at(toml, "title").color;
    ASSERT_TRUE(table && key);
    EXPECT_NE(*table, *key);
    EXPECT_EQ(look_at(toml, "layer").color, table);
    EXPECT_EQ(look_at(toml, "mark").color, key);
    EXPECT_EQ(look_at(toml, "\"Sales\"").color, string);
    EXPECT_EQ(look_at(toml, "# shown").color, comment);
    EXPECT_EQ(look_at(toml, "800").color, number);
    EXPECT_TRUE(look_at(toml, "true").color.has_value());
    // Starts one byte inside the string, at 16 where the quoted value spans 15 to 22, so it meets
    // the same span. Grammar highlights set a colour and no weight.
    EXPECT_FALSE(look_at(toml, "Sales\"").weight);
}

TEST(SyntaxHighlight, ColoursFollowTheDarkHighlightTheme) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    struct Case {
        const char* language;
        std::string text;
        std::string_view token;
    };
    const Case cases[] = {{"typst", "#let x = 1", "let"},
                          {"javascript", "const x = \"s\";", "\"s\""},
                          {"sql", "SELECT 1", "SELECT"},
                          {"toml", "title = \"s\"", "\"s\""}};
    for (const Case& c : cases) {
        // Goes on to the next language instead of skipping, so the Typst case still runs in a
        // build without grammars.
        if (!highlight_provider_for(c.language)) continue;
        ui::Entity<CodeEditor> editor = app.new_entity<CodeEditor>(
            [&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, c.language, c.text, 13); });
        // Set at each turn, as the previous language left the theme dark. The same editor is read
        // under both modes, which shows that the theme is asked at each read and not kept from
        // construction.
        widgets::update_theme(app, [](widgets::Theme& t) { t.apply_mode(widgets::ThemeMode::Light); });
        const std::optional<ui::Hsla> light = look_at(editor, c.token).color;
        widgets::update_theme(app, [](widgets::Theme& t) { t.apply_mode(widgets::ThemeMode::Dark); });
        const std::optional<ui::Hsla> dark = look_at(editor, c.token).color;
        // Guards the dereferences below; a failure ends the test, leaving the remaining languages
        // unchecked.
        ASSERT_TRUE(light && dark) << c.language;
        // Light colours are dark ink on a light page; the dark theme's stand
        // out from its dark page.
        EXPECT_LT(light->l, 0.5f) << c.language;
        // The keyword red shows the margin: 0xcf222e has lightness (207 + 34) / 510, about 0.47,
        // and its dark partner 0xff7b72 has (255 + 114) / 510, about 0.72. A slightly paler light
        // red would cross the limit.
        EXPECT_GT(dark->l, 0.5f) << c.language;
    }
}

}  // namespace
}  // namespace code_editor
