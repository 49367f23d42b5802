// Highlighting of the code editor's languages: JavaScript by its grammar
// (keywords, strings, comments, numbers, functions, the capitalised
// constructor rule of the query's predicates), Typst without a provider.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "code-editor/code_editor.h"
#include "code-editor/syntax_highlight.h"
#include "platform/ui/window.h"

namespace code_editor {
namespace {

TEST(SyntaxHighlight, JavascriptEditorPaintsItsTokens) {
    if (!highlight_provider_for("javascript")) GTEST_SKIP() << "built without the JavaScript grammar";
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    const std::string text = "const x = \"s\"; // note\nfunction total() { return 42; }\nnew Foo(); let bar = 1;";
    ui::Entity<CodeEditor> editor =
        app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, "javascript", text, 13); });
    const widgets::CodeHighlights hs = editor.read().input.read().highlights_for({0, text.size()});
    auto colour_at = [&](std::string_view token) -> std::optional<ui::Hsla> {
        const size_t at = text.find(token);
        std::optional<ui::Hsla> c;
        for (const ui::TextHighlight& h : hs)
            if (h.start <= at && at < h.end) c = h.color;
        return c;
    };
    const std::optional<ui::Hsla> keyword = colour_at("const"), string = colour_at("\"s\""), comment = colour_at("// note"),
                                  number = colour_at("42"), function = colour_at("total"), ctor = colour_at("Foo");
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
        c.replace_range({0, 5}, "var", cx);
    });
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
    for (int i = 0; i < 20000; ++i) text += "const row_" + std::to_string(i) + " = load(" + std::to_string(i) + ");\n";
    ui::Entity<CodeEditor> editor =
        app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, "javascript", text, 13); });
    const ui::Entity<widgets::CodeInput> input = editor.read().input;
    auto keyword_at_start = [&] {
        for (const ui::TextHighlight& h : input.read().highlights_for({0, 200}))
            if (h.start == 0) return h.end;
        return size_t{0};
    };
    ASSERT_EQ(keyword_at_start(), 3u);  // "let", from the first, full parse
    // "let" becomes a plain name "lex": until the edits pause the frames
    // paint the tree moved by the edit, which still holds a keyword there.
    app.update(input, [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.replace_range({2, 3}, "x", cx); });
    EXPECT_EQ(keyword_at_start(), 3u);
    dispatcher->advance_clock(std::chrono::milliseconds(CodeEditor::kReparsePauseMs));
    dispatcher->run_until_parked();
    EXPECT_EQ(keyword_at_start(), 0u);
}

TEST(SyntaxHighlight, TypstHasNoProviderYet) { EXPECT_FALSE(highlight_provider_for("typst")); }

}  // namespace
}  // namespace code_editor
