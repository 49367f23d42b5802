/*
 * Checks plot_code_actions, which turns diagnostics with byte spans into edits for the editor. The
 * kind of a diagnostic selects the fix: renaming a key, replacing a mark, or inserting missing
 * layer fields. closest_match supplies the suggestion for the first two. The helpers over and
 * fixes_inside build a span from a piece of the text and ask with the cursor in its middle, since
 * a request has to overlap the span to get a fix.
 */
#include "plotdsl/lsp/quick_fixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plotdsl::lsp {
namespace {

using K = SpanDiagnosticKind;

// Marks the first occurrence of `part`, with an exclusive end. The part must occur in the text;
// otherwise find returns npos and the span is meaningless.
SpanDiagnostic over(const std::string& text, const std::string& part, K kind) {
    std::size_t at = text.find(part);
    return {"problem", at, at + part.size(), kind};
}

// The fixes for a cursor in the middle of the diagnostic's span.
std::vector<CodeAction> fixes_inside(const std::string& text, const SpanDiagnostic& d) {
    // Half the length, rounded down, lies strictly inside a span of two or more bytes. In a
    // one-byte span it would be the start, where no fix is offered.
    std::size_t mid = d.start + (d.end - d.start) / 2;
    std::vector<SpanDiagnostic> ds{d};
    return plot_code_actions(text, mid, mid, text, ds);
}

TEST(PlotQuickFixes, RenameAMisspeltKey) {
    struct Case {
        std::string key;
        std::optional<std::string> title;
    } cases[] = {
        {"titel", "Rename to `title`"},
        {"alpa", "Rename to `alpha`"},
        {"colr", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string text = c.key + " = \"x\"\n";
        std::vector<CodeAction> fixes = fixes_inside(text, over(text, c.key, K::UnknownField));
        // No title means that no known key is close enough: better no suggestion than a
        // far-fetched one.
        if (!c.title) {
            EXPECT_TRUE(fixes.empty()) << c.key;
            continue;
        }
        ASSERT_EQ(fixes.size(), 1u) << c.key;
        EXPECT_EQ(fixes[0].title, *c.title);
        EXPECT_EQ(fixes[0].kind, "quickfix");
        EXPECT_EQ(fixes[0].uri, "file:///plot.toml");
        ASSERT_EQ(fixes[0].edits.size(), 1u);
        // The edit covers the key alone, columns 0 to 5 for `titel`, so the equals sign and the
        // value stay as they are.
        EXPECT_EQ(fixes[0].edits[0].range, (Range{{0, 0}, {0, static_cast<std::uint32_t>(c.key.size())}}));
    }
}

// One substitution turns `lile` into either `line` or `tile`, and `rext` into either `text` or
// `rect`. Such ties go to the earlier table entry, so reordering the mark table changes the
// suggestions.
TEST(PlotQuickFixes, ReplaceAMisspeltMark) {
    struct Case {
        std::string mark;
        std::optional<std::string> replacement;
    } cases[] = {
        {"lile", "line"},  // line and tile both at 1: table order wins
        {"rext", "text"},  // text before rect
        {"bar", "bars"},
        {"histogrm", "histogram"},
        {"qwertyzz", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string text = "[[layer]]\ntype = \"" + c.mark + "\"\n";
        // The span includes the quotes, and so the replacement text has to bring its own.
        std::vector<CodeAction> fixes = fixes_inside(text, over(text, "\"" + c.mark + "\"", K::UnknownMarkType));
        if (!c.replacement) {
            EXPECT_TRUE(fixes.empty()) << c.mark;
            continue;
        }
        ASSERT_EQ(fixes.size(), 1u) << c.mark;
        EXPECT_EQ(fixes[0].title, "Replace with `" + *c.replacement + "`");
        EXPECT_EQ(fixes[0].edits[0].new_text, "\"" + *c.replacement + "\"");
    }
    // A candidate farther away than the limit is dropped: 4 exceeds 3 in the first check, and
    // `Line` is one substitution from `line` where the limit is 0.
    std::vector<std::string_view> marks{"line", "tile"};
    EXPECT_EQ(closest_match("abcd", marks, 3), std::nullopt);  // distance 4
    EXPECT_EQ(closest_match("Line", marks, 0), std::nullopt);  // case counts
}

// The span is 0 to 5. A request counts if it begins before the span's end and ends behind its
// start: 1 to 1 passes, 0 to 0 does not end behind the start, and 5 to 9 does not begin before the
// end.
TEST(PlotQuickFixes, OnlyARequestStrictlyInsideTheSpan) {
    std::string text = "titel = 1\n";
    std::vector<SpanDiagnostic> ds{over(text, "titel", K::UnknownField)};
    EXPECT_TRUE(plot_code_actions(text, 0, 0, text, ds).empty());
    EXPECT_TRUE(plot_code_actions(text, 5, 5, text, ds).empty());
    EXPECT_EQ(plot_code_actions(text, 1, 1, text, ds).size(), 1u);
    EXPECT_EQ(plot_code_actions(text, 0, 5, text, ds).size(), 1u);  // a selection over it
    EXPECT_TRUE(plot_code_actions(text, 5, 9, text, ds).empty());
}

TEST(PlotQuickFixes, AddFieldsAfterTheLayersHeader) {
    std::string text = "[[layer]]\ntype = \"bars\"\n[[layer]]\nfill = \"red\"\n";
    // The first layer takes 24 bytes with its line feeds, so 24 to 33 is the second header. It is
    // written as numbers because over() would find the first one.
    SpanDiagnostic d{"`[[layer]]` is missing required field `mark`", 24, 33, K::MissingRequiredField};
    std::vector<CodeAction> fixes = fixes_inside(text, d);
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].title, "Add required layer fields");
    EXPECT_EQ(fixes[0].edits[0].range, (Range{{3, 0}, {3, 0}}));
    // The last line feed keeps the existing `fill` line separate from the inserted `y`.
    EXPECT_EQ(fixes[0].edits[0].new_text, "type = \"points\"\nx = \"\"\ny = \"\"\n");

    // The document's first layer, reported over its own header at offset 0.
    std::string first = "[[layer]]\nx = \"A1:A3\"\n";
    std::vector<CodeAction> at_start = fixes_inside(first, over(first, "[[layer]]", K::MissingRequiredField));
    ASSERT_EQ(at_start.size(), 1u);
    EXPECT_EQ(at_start[0].edits[0].range, (Range{{1, 0}, {1, 0}}));
    // A header without a line feed after it gives no fix.
    std::string no_break = "[[layer]]";
    EXPECT_TRUE(fixes_inside(no_break, over(no_break, "[[layer]]", K::MissingRequiredField)).empty());
}

TEST(PlotQuickFixes, StaleSpansAndOtherKindsGiveNoFix) {
    std::string text = "\xc3\xa9t = 1\n";
    // The text has eight bytes. The first span begins inside the two-byte é, the second ends far
    // beyond the text, and the third fits but has a kind without a fix. The request from 0 to 6
    // overlaps each of them, so position is not what rules them out.
    std::vector<SpanDiagnostic> ds{{"m", 1, 3, K::UnknownField}, {"m", 0, 40, K::UnknownField},
                                   {"m", 0, 4, K::SyntaxError}};
    EXPECT_TRUE(plot_code_actions(text, 0, 6, text, ds).empty());
    EXPECT_TRUE(plot_code_actions(text, 0, 0, text, {}).empty());
}

}  // namespace
}  // namespace plotdsl::lsp
