/*
 * Checks the functions that scan a plot document for editor decorations: inlay hints, colour
 * marks, layer folds and the published diagnostics. The scans go through the document in order and
 * let the current layer, mark or table decide what a line means, so the same key can give
 * different results. Results are compared in document order, and positions count from zero.
 */
#include "plotdsl/lsp/source_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plotdsl::lsp {
namespace {

// Drops the positions but keeps the order, for cases where just the wording matters.
std::vector<std::string> hint_labels(const std::vector<InlayHint>& hints) {
    std::vector<std::string> out;
    for (const InlayHint& h : hints) out.push_back(h.label);
    return out;
}

TEST(PlotSourceAnalysis, SmoothLayerHints) {
    std::vector<InlayHint> hints = inlay_hints("[[layer]]\ntype = \"smooth\"\nse = true");
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_EQ(hints[0].label, "← Layer 1: smooth");
    EXPECT_EQ(hints[0].position, (Position{1, 0}));
    EXPECT_EQ(hints[1].label, "← show confidence band");
    // The hint for a key stands behind its line: `se = true` is nine characters long. The layer's
    // hint stands at column 0 of the mark's line.
    EXPECT_EQ(hints[1].position, (Position{2, 9}));
}

TEST(PlotSourceAnalysis, HintsFollowTheCurrentMark) {
    // `width` is a fraction for bars but pixels when no layer came before it, as the next check
    // shows.
    EXPECT_EQ(hint_labels(inlay_hints("[[layer]]\ntype = \"bars\"\nwidth = 0.8\n[[layer]]\ntype = \"line\"\n")),
              (std::vector<std::string>{"← Layer 1: bars", "← bar width (0–1)", "← Layer 2: line"}));
    EXPECT_EQ(hint_labels(inlay_hints("width = 800\n")), (std::vector<std::string>{"← canvas width (px)"}));
    // After a line layer, a `width` under another header gets neither of the two width hints.
    EXPECT_EQ(hint_labels(inlay_hints("[[layer]]\ntype = \"line\"\n[canvas]\nwidth = 800\n")),
              (std::vector<std::string>{"← Layer 1: line"}));
    // Exact keys only; "point" (not "points") gets the size hint.
    EXPECT_EQ(hint_labels(inlay_hints("[[layer]]\ntype = \"points\"\nsize = 3\nparams.se = 1\nAlpha = 1\nalpha = 1\n")),
              (std::vector<std::string>{"← Layer 1: points", "← opacity"}));
    EXPECT_EQ(hint_labels(inlay_hints("[[layer]]\ntype = \"text\"\nsize = 3\n")),
              (std::vector<std::string>{"← Layer 1: text", "← point/text size"}));
}

TEST(PlotSourceAnalysis, ColourMarks) {
    // In the aesthetics table a value may be a colour, a plain word or a cell range, and each gets
    // its own kind. In the parameter table `size` yields no mark.
    std::string text =
        "[[layer]]\n[layer.aes]\nfill = \"#1af\"\nfill = region\nx = \"A1:A9\"\n"
        "[layer.params]\nfill = \"#12345\"\nfill = \"Red\"\nfill = \"red\"\nsize = 3\n";
    std::vector<ColorMark> marks = color_marks(text);
    struct Want {
        ColorMarkKind kind;
        std::uint32_t color;
        std::string value;
    } want[] = {
        {ColorMarkKind::MappingColor, 0x11AAFF, "\"#1af\""},
        {ColorMarkKind::MappingNotColor, 0, "region"},
        {ColorMarkKind::Mapping, 0, "\"A1:A9\""},
        {ColorMarkKind::ParamColor, 0x808080, "\"#12345\""},
        {ColorMarkKind::ParamColor, 0x808080, "\"Red\""},
        {ColorMarkKind::ParamColor, 0xFF0000, "\"red\""},
    };
    // The loop below indexes `want` by the number of marks, so the sizes must agree first.
    ASSERT_EQ(marks.size(), std::size(want));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].kind, want[i].kind) << i;
        // The colour is compared just for the two kinds that carry one; the zeros in the table
        // merely fill the column.
        if (want[i].kind == ColorMarkKind::MappingColor || want[i].kind == ColorMarkKind::ParamColor) {
            EXPECT_EQ(marks[i].color, want[i].color) << i;
        }
        // Cutting the text by the mark's offsets proves both ends at once, quotes included.
        EXPECT_EQ(text.substr(marks[i].start, marks[i].end - marks[i].start), want[i].value) << i;
    }
    // Of eight digits the last two are dropped, leaving a plain six-digit colour.
    EXPECT_EQ(parse_color_value("#11223344"), 0x112233u);
    EXPECT_EQ(parse_color_value("#12g"), std::nullopt);
}

TEST(PlotSourceAnalysis, LayerFolds) {
    std::vector<LayerFold> one = layer_folds("[[layer]]\ntype = \"bars\"\nx = \"A1:A3\"");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].start_line, 0u);
    // The last fold ends at the number of lines, here 3, although the lines are numbered 0 to 2. A
    // fold followed by another layer ends on the line before that layer's header.
    EXPECT_EQ(one[0].end_line, 3u);
    EXPECT_EQ(one[0].collapsed_text, "Layer 1: bars  [x]");

    std::vector<LayerFold> two = layer_folds("[[layer]]\ntype = \"bars\"\n[[layer]]\n[layer.aes]\ny = 1\n");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].start_line, 0u);
    EXPECT_EQ(two[0].end_line, 1u);
    EXPECT_EQ(two[1].start_line, 2u);
    EXPECT_EQ(two[1].end_line, 5u);
    // Without a mark its place stays empty, hence the three blanks before the mapped keys.
    EXPECT_EQ(two[1].collapsed_text, "Layer 2:   [y]");
    EXPECT_TRUE(layer_folds("[plot]\nwidth = 3\n").empty());
}

TEST(PlotSourceAnalysis, DiagnosticsSortedAndListedOnce) {
    std::string text = "a = 1\ntitel = 2\n";
    std::vector<SpanDiagnostic> found{
        {"second", 6, 11, SpanDiagnosticKind::UnknownField},
        {"first", 0, 1, SpanDiagnosticKind::SyntaxError},
        {"second", 6, 11, SpanDiagnosticKind::UnknownField},
    };
    // Three findings go in out of order, one of them twice; two come out, sorted by position.
    std::vector<Diagnostic> ds = source_diagnostics(text, found);
    ASSERT_EQ(ds.size(), 2u);
    EXPECT_EQ(ds[0].message, "first");
    // In the language server protocol severity 1 is an error and 2 a warning.
    EXPECT_EQ(ds[0].severity, 1);
    EXPECT_EQ(ds[1].message, "second");
    EXPECT_EQ(ds[1].severity, 2);  // unknown fields are warnings
    EXPECT_EQ(ds[1].source, "plot-lsp");
    EXPECT_EQ(ds[1].range, (Range{{1, 0}, {1, 5}}));
}

}  // namespace
}  // namespace plotdsl::lsp
