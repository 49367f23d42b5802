// The Typst leaves: what the lexer cuts, that an edit read again from its
// region gives the same leaves as reading the whole text, and the preview's
// widening of a click to a leaf or a word.
#include "typst-doc/ide/syntax.h"

#include <gtest/gtest.h>

#include <random>

namespace typst_doc::ide {
namespace {

std::vector<std::pair<LeafKind, std::string>> kinds(const TypstSyntax& s) {
    std::vector<std::pair<LeafKind, std::string>> out;
    for (const Leaf& l : s.leaves()) out.emplace_back(l.kind, std::string(s.leaf_text(l)));
    return out;
}

TEST(TypstSyntax, CutsMarkupAndEmbeddedCode) {
    const TypstSyntax s("= Title\n#let x = \"a b\"\nSee #x.y(1)[c] <lab> @lab // note\n$ a $");
    using K = LeafKind;
    const std::vector<std::pair<K, std::string>> want = {
        {K::Markup, "="}, {K::Space, " "}, {K::Text, "Title"}, {K::Space, "\n"}, {K::Hash, "#"},
        {K::Keyword, "let"}, {K::Space, " "}, {K::Ident, "x"}, {K::Space, " "}, {K::Punct, "="},
        {K::Space, " "}, {K::Str, "\"a b\""}, {K::Space, "\n"}, {K::Text, "See"}, {K::Space, " "},
        {K::Hash, "#"}, {K::Ident, "x"}, {K::Punct, "."}, {K::Ident, "y"}, {K::Punct, "("},
        {K::Num, "1"}, {K::Punct, ")"}, {K::Punct, "["}, {K::Text, "c"}, {K::Punct, "]"},
        {K::Space, " "}, {K::Label, "<lab>"}, {K::Space, " "}, {K::Ref, "@lab"}, {K::Space, " "},
        {K::Comment, "// note"}, {K::Space, "\n"}, {K::Dollar, "$"}, {K::Space, " "}, {K::Math, "a"},
        {K::Space, " "}, {K::Dollar, "$"},
    };
    EXPECT_EQ(kinds(s), want);
    // The text after the embedded call is markup again.
    EXPECT_EQ(s.leaf_at(s.text().find("<lab>"))->modes, std::vector<Mode>{Mode::Markup});
}

TEST(TypstSyntax, EditsGiveTheSameLeavesAsAFreshRead) {
    const std::string base =
        "= Report\n#let total(a, b) = a + b\nSome *bold* text and #total(1, 2).\n"
        "#table(columns: 2, [A], [B])\n```\nraw #not code\n```\n/* block\ncomment */ $ x^2 $ <end>\n";
    struct Edit {
        size_t at, erase;
        std::string insert;
    };
    const std::vector<Edit> edits = {
        {0, 0, "#"},          {9, 0, "\""},      {9, 1, ""},           {20, 3, "xyz"},
        {base.size(), 0, "#sh"}, {50, 0, "```"}, {60, 10, ""},         {30, 0, "\n= Next\n"},
        {70, 0, "/*"},         {5, 0, "$"},       {0, base.size(), ""}, {100, 2, "[#x]"},
    };
    for (const Edit& e : edits) {
        std::string edited = base;
        const size_t at = std::min(e.at, edited.size());
        edited.replace(at, std::min(e.erase, edited.size() - at), e.insert);
        TypstSyntax incremental(base);
        incremental.set_text(edited);
        const TypstSyntax fresh(edited);
        EXPECT_EQ(incremental.leaves(), fresh.leaves()) << "edit at " << e.at << " inserting " << e.insert;
    }
    // A random walk of small edits keeps agreeing.
    std::mt19937 rng(7);
    const std::string alphabet = "ab #()[]{}\"$`\n=*_<>@/x";
    TypstSyntax s(base);
    std::string text = base;
    for (int i = 0; i < 300; ++i) {
        const size_t at = rng() % (text.size() + 1);
        const size_t erase = std::min<size_t>(rng() % 3, text.size() - at);
        std::string insert(rng() % 3, alphabet[rng() % alphabet.size()]);
        text.replace(at, erase, insert);
        s.set_text(text);
        ASSERT_EQ(s.leaves(), TypstSyntax(text).leaves()) << "step " << i;
    }
}

TEST(TypstSyntax, AnEditReadsOnlyItsRegionAndAnUnchangedTextNothing) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Line " + std::to_string(i) + " with #strong[bold] words.\n";
    TypstSyntax s(text);
    const uint64_t first = s.lexed_bytes();
    s.set_text(text);
    EXPECT_EQ(s.lexed_bytes(), first);
    EXPECT_EQ(s.reparses(), 0u);
    std::string edited = text;
    edited.insert(text.size() / 2, "x");
    s.set_text(edited);
    EXPECT_EQ(s.reparses(), 1u);
    EXPECT_LT(s.lexed_bytes() - first, 200u);
}

TEST(SourceRange, APreviewClickNamesItsLeafOrTheWordOfALongOne) {
    std::string comment = "// ";
    for (int i = 0; i < 30; ++i) comment += "word" + std::to_string(i) + " ";
    const std::string text = "Hello #strong[there]\n" + comment;
    const TypstSyntax s(text);
    const size_t c = text.find("//");
    const size_t w = text.find("word12");
    struct Case {
        size_t offset;
        std::pair<size_t, size_t> want;
    };
    const Case cases[] = {
        {1, {0, 5}},                                  // a short leaf whole
        {text.find("there") + 2, {text.find("there"), text.find("there") + 5}},
        {w + 3, {w, w + 6}},                          // the word inside a long comment
        {c + 1, {c, c + 2}},                          // the comment's start up to a space
        {w + 6, {w, w + 6}},                          // just before a space: the word behind it
        {text.size() + 5, {text.size() + 5, text.size() + 5}},  // no leaf
    };
    for (const Case& k : cases) EXPECT_EQ(source_range_at(s, k.offset), k.want) << k.offset;
}

}  // namespace
}  // namespace typst_doc::ide

#include "typst-doc/paper_compiler.h"

namespace typst_doc {
namespace {

TEST(PreviewHit, AnOffsetWidensToItsLeafAndLinksStayLinks) {
    const std::string text = "Intro #strong[bold words] end";
    const PreviewJump j = widen_preview_hit(text, PreviewHit{text.find("bold") + 1});
    ASSERT_TRUE(std::holds_alternative<PreviewSource>(j));
    EXPECT_EQ(std::get<PreviewSource>(j).start, text.find("bold"));
    EXPECT_EQ(std::get<PreviewSource>(j).end, text.find("bold") + 4);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(widen_preview_hit(text, PreviewHit{})));
    const PreviewJump u = widen_preview_hit(text, PreviewHit{PreviewUrl{"https://x.org"}});
    ASSERT_TRUE(std::holds_alternative<PreviewUrl>(u));
    EXPECT_EQ(std::get<PreviewUrl>(u).url, "https://x.org");
    // A compiled Paper without page text has nothing under any point.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        preview_source_range(CompiledPaper{PaperWorld::of_main(text), 0, {}, {}, false}, 0, 1, 1)));
}

// A page made by hand: runs of evenly spaced glyphs, 10 pt a character,
// on lines 20 pt apart.
TextRun run(std::string text, float x, float line) {
    TextRun r;
    size_t chars = 0;
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    r.x = x;
    r.y = line * 20;
    r.w = 10.f * static_cast<float>(chars);
    r.h = 12;
    r.text = std::move(text);
    for (size_t i = 0; i < chars; ++i) r.glyphs.push_back(static_cast<float>(i) / static_cast<float>(chars));
    return r;
}

TEST(PageText, AWordIsReadAcrossItsRunsAndFoundWhereItWasWritten) {
    const std::string text = "Hello world again\n\ndon't stop, Größe.\n\nworld end";
    PageText page;
    page.runs = {run("Hello wor", 0, 0), run("ld again", 90, 0),  // one line in two runs
                 run("don\u2019t stop, Gr", 0, 1), run("\u00f6\u00dfe.", 140, 1),
                 run("world end", 0, 2)};
    const std::vector<PageText> pages{page};
    struct Case {
        float x, line;
        std::optional<size_t> want;
    };
    const Case cases[] = {
        {95, 0, text.find("world")},       // the word's second run
        {25, 0, text.find("Hello")},
        {5, 1, text.find("don")},          // a typographic apostrophe ends the word
        {145, 1, text.find("Gr")},         // a word of non-ASCII letters across two runs
        {105, 1, text.find(",")},          // a mark stands for itself
        {5, 2, text.rfind("world")},       // the second "world" on the page is the second written
        {55, 0, std::nullopt},             // white space
        {5, 3, std::nullopt},              // below the text
    };
    for (const Case& c : cases) {
        const PreviewHit hit = locate_in_source(text, pages, 0, c.x, c.line * 20 + 6);
        if (!c.want) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(hit)) << c.x << "," << c.line;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<size_t>(hit)) << c.x << "," << c.line;
        EXPECT_EQ(std::get<size_t>(hit), *c.want) << c.x << "," << c.line;
    }
    // A word the text does not hold, and a page that does not exist.
    PageText other;
    other.runs = {run("Elsewhere", 0, 0)};
    EXPECT_TRUE(std::holds_alternative<std::monostate>(locate_in_source(text, {other}, 0, 5, 6)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(locate_in_source(text, pages, 1, 5, 6)));
}

}  // namespace
}  // namespace typst_doc
