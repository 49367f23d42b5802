// Virtual paths, the world's own rules and string literals.
#include "typst-doc/paper_compiler.h"
#include "typst-doc/paper_world.h"

#include <gtest/gtest.h>

namespace typst_doc {
namespace {

// Each row pairs an input with the path expected back, or nullopt where it must be refused. The
// ".." rows show the limit: "Resources/x/../a.png" only drops "x", while "a/../../x" climbs one
// level above the root and is refused.
TEST(PaperWorld, VirtualPathsFollowTheCompilersRules) {
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"a.png", "a.png"},
        {"/Resources/a.png", "Resources/a.png"},
        {"Resources//./a.png", "Resources/a.png"},
        {"Resources/x/../a.png", "Resources/a.png"},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a\\b", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
    };
    // The raw input is added to the failure message, since the row would otherwise be hard to
    // identify.
    for (const Case& c : cases) EXPECT_EQ(virtual_path(c.in), c.out) << c.in;
}

// All three spellings of "main.typ" reduce to the main file's name, so they give way to the main
// text and only "A/p.typ" stays in sources().
TEST(PaperWorld, MainTextWinsAndLaterEntriesReplaceEarlierOnes) {
    auto bytes = [](const char* s) { return std::make_shared<const std::string>(s); };
    const PaperWorld world = PaperWorld::make("main", {{"main.typ", "x"}, {"/main.typ", "y"}, {"./main.typ", "z"},
                                                       {"A/p.typ", "first"}, {"/A/p.typ", "second"}},
                                              {{"Resources/a.png", bytes("1")}, {"/Resources/a.png", bytes("2")},
                                               {"../x", bytes("3")}, {"a\\b", bytes("4")}});
    EXPECT_EQ(world.main_text(), "main");
    // ASSERT stops the test here, so at() below is not reached with the wrong set of keys.
    ASSERT_EQ(world.sources().size(), 1u);
    EXPECT_EQ(world.sources().at("A/p.typ"), "second");
    ASSERT_EQ(world.files().size(), 1u);
    EXPECT_EQ(*world.files().at("Resources/a.png"), "2");
}

// Comparing the raw pointers proves sharing; equal contents would also pass for a copy.
TEST(PaperWorld, FilesAreSharedNotCopied) {
    auto resource = std::make_shared<const std::string>(std::string(1000, 'x'));
    PaperWorld world = PaperWorld::of_main("");
    world.insert_file("Resources/r.bin", resource);
    EXPECT_EQ(world.files().at("Resources/r.bin").get(), resource.get());
}

TEST(PaperWorld, StringLiteralEscapes) {
    // Quote, backslash, newline, carriage return and tab are escaped, while the non-ASCII letter
    // passes through unchanged.
    EXPECT_EQ(typst_string_literal("a\"b\\c\nd\re\tf é"), "\"a\\\"b\\\\c\\nd\\re\\tf é\"");
    EXPECT_EQ(typst_string_literal(""), "\"\"");
}

TEST(PaperDiagnostics, PreludeShift) {
    std::vector<PaperDiagnostic> d = {
        {std::make_pair(size_t{10}, size_t{14}), "after", Severity::Error},
        {std::make_pair(size_t{3}, size_t{12}), "starts inside", Severity::Error},
        {std::make_pair(size_t{12}, size_t{5}), "end before", Severity::Warning},
        {std::nullopt, "none", Severity::Warning},
    };
    // With a prelude of 10, 10..14 becomes 0..4. A start of 3 lies inside the prelude, so that
    // range is dropped but its message stays. For 12..5 the start becomes 2 and the end stops at 0
    // instead of wrapping below zero.
    shift_by_prelude(d, 10);
    EXPECT_EQ(d[0].range, std::make_pair(size_t{0}, size_t{4}));
    EXPECT_FALSE(d[1].range);
    EXPECT_EQ(d[1].message, "starts inside");
    EXPECT_EQ(d[2].range, std::make_pair(size_t{2}, size_t{0}));
    EXPECT_FALSE(d[3].range);
}

}  // namespace
}  // namespace typst_doc
