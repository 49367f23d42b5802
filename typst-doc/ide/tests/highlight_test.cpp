// What each stretch of a Typst text is painted as, and that a range read
// from the middle of a paragraph paints as the whole text does.
#include "typst-doc/ide/highlight.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace typst_doc::ide {
namespace {

// The kind painted at the first byte of `token` (searched from `after`), or
// none where the text is plain.
std::optional<HighlightKind> kind_at(const TypstSyntax& s, const std::vector<HighlightSpan>& spans,
                                     std::string_view token, size_t after = 0) {
    const size_t at = s.text().find(token, after);
    EXPECT_NE(at, std::string::npos) << token;
    for (const HighlightSpan& h : spans)
        if (h.start <= at && at < h.end) return h.kind;
    return std::nullopt;
}

const char* const kPaper =
    "= Results of *the* trial\n"
    "Some *bold words* and _slanted_ text, \\# kept.\n"
    "- first\n"
    "+ second\n"
    "#let rate = 1.5 // per week\n"
    "#table(columns: 2, fill: none)[cell *b*] after #rate and #x.total\n"
    "$ x^2 + y $ <fig> see @fig, `code`\n"
    "/* note */ #set text(size: 10pt)\n"
    "\n"
    "Plain *open strong\n"
    "\n"
    "Next paragraph plain.\n";

TEST(TypstHighlight, EachKindOfTextGetsItsLook) {
    const TypstSyntax s(kPaper);
    const std::vector<HighlightSpan> spans = typst_highlights(s, 0, s.text().size());
    using K = HighlightKind;
    struct Case {
        std::string_view token;
        std::optional<HighlightKind> kind;
    };
    const Case cases[] = {
        {"= Results", K::Heading},  {"Results", K::Heading},       {"the*", K::Heading},
        {"trial", K::Heading},      {"Some", std::nullopt},        {"*bold", K::Strong},
        {"words*", K::Strong},      {"and", std::nullopt},         {"_slanted", K::Emphasis},
        {"slanted_", K::Emphasis},  {"text,", std::nullopt},       {"\\#", K::Constant},
        {"- first", K::ListMarker}, {"first", std::nullopt},       {"+ second", K::ListMarker},
        {"#let", K::Keyword},       {"let", K::Keyword},           {"rate =", std::nullopt},
        {"1.5", K::Number},         {"// per week", K::Comment},   {"#table", K::Function},
        {"table", K::Function},     {"columns", K::Property},      {"2,", K::Number},
        {"none", K::Constant},      {"cell", std::nullopt},        {"*b*", K::Strong},
        {"after", std::nullopt},    {"#rate and", K::Function},    {"total", K::Property},
        {"x^2", K::Math},           {"$ x", K::Math},              {"<fig>", K::Label},
        {"@fig", K::Label},         {"`code`", K::Raw},            {"/* note */", K::Comment},
        {"#set", K::Keyword},       {"text(", K::Function},        {"size", K::Property},
        {"10pt", K::Number},        {"open strong", K::Strong},    {"Next", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_at(s, spans, c.token), c.kind) << c.token;

    for (size_t k = 1; k < spans.size(); ++k) {
        EXPECT_LE(spans[k - 1].end, spans[k].start) << "spans stand apart, in text order";
        EXPECT_LT(spans[k].start, spans[k].end);
    }
}

TEST(TypstHighlight, ARangeFromTheMiddleOfAParagraphPaintsAsTheWholeText) {
    const TypstSyntax s(kPaper);
    const std::vector<HighlightSpan> whole = typst_highlights(s, 0, s.text().size());
    // Every window of the text, cut anywhere, gives the spans of the whole
    // text that meet it: strong text begun before the window stays strong.
    for (size_t from = 0; from < s.text().size(); from += 7) {
        const size_t to = std::min(s.text().size(), from + 23);
        std::vector<HighlightSpan> want;
        for (const HighlightSpan& h : whole)
            if (h.end > from && h.start < to) want.push_back(h);
        const std::vector<HighlightSpan> got = typst_highlights(s, from, to);
        ASSERT_EQ(got.size(), want.size()) << "window at " << from;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].kind, want[k].kind) << "window at " << from;
            // A window's first and last spans may be cut short of the whole
            // text's where they were joined across leaves; they still cover
            // the window.
            EXPECT_LE(std::max(got[k].start, from), std::max(want[k].start, from));
            EXPECT_GE(std::min(got[k].end, to), std::min(want[k].end, to));
        }
    }
    EXPECT_TRUE(typst_highlights(s, 10, 10).empty());
    EXPECT_TRUE(typst_highlights(TypstSyntax(""), 0, 100).empty());
}

TEST(TypstHighlight, AnEditIsPaintedFromTheNewLeaves) {
    TypstSyntax s("Some words here\n");
    EXPECT_TRUE(typst_highlights(s, 0, s.text().size()).empty());
    s.set_text("Some *words* here\n");
    const std::vector<HighlightSpan> spans = typst_highlights(s, 0, s.text().size());
    EXPECT_EQ(kind_at(s, spans, "words"), HighlightKind::Strong);
    EXPECT_EQ(kind_at(s, spans, "here"), std::nullopt);
}

}  // namespace
}  // namespace typst_doc::ide
