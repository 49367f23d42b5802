/*
 * Checks plot_hover together with the text lookups section_doc, key_doc and value_doc. The table
 * of cases takes its expected texts from those lookups, so it tests which entry is chosen for a
 * word in its section. The wording itself is fixed separately by the verbatim comparisons. A
 * cursor is written as a bar inside the sample text, which hover_text removes before asking.
 */
#include "plotdsl/lsp/plot_docs.h"

#include <gtest/gtest.h>

#include <string>

namespace plotdsl::lsp {
namespace {

// The hover text with the cursor at the "|" of `marked`.
std::optional<std::string> hover_text(std::string marked) {
    // The bar's index becomes the offset of the character behind it once the bar is gone: in
    // `[[layer]]`, line feed, `bi|ns` it is 12, just before `n`. A sample must contain a bar,
    // because erase throws when given npos.
    std::size_t at = marked.find('|');
    marked.erase(at, 1);
    std::optional<Hover> hover = plot_hover(marked, at);
    if (!hover) return std::nullopt;
    return hover->markdown;
}

// value() throws if the lookup finds nothing. A misspelt name in the table therefore fails the
// test instead of matching a hover that is also empty.
std::string doc(std::optional<std::string_view> text) { return std::string(text.value()); }

// `width` appears under three sections because its text depends on the section. `fill` shows the
// order of lookup: in a layer the value text is found before the key text, even on the key itself.
// A cursor directly before or behind a word still counts as on it.
TEST(PlotHover, KeysByTheirSection) {
    struct Case {
        const char* name;
        std::string marked;
        std::optional<std::string> want;
    } cases[] = {
        {"bins in a layer", "[[layer]]\nbi|ns = 20", doc(key_doc("bins", "layer"))},
        {"width in plot", "[plot]\nwid|th = 800", doc(key_doc("width", "plot"))},
        {"width in a layer", "[[layer]]\nwidth| = 0.5", doc(key_doc("width", "layer"))},
        {"width in theme", "[theme]\n|width = 3", doc(key_doc("width", ""))},
        {"fill key: the position text first", "[[layer]]\nfi|ll = \"red\"", doc(value_doc("fill"))},
        {"fill value", "[[layer]]\nposition = \"fi|ll\"", doc(value_doc("fill"))},
        {"stroke in aes", "[aes]\nstr|oke = \"A1:A3\"", doc(key_doc("stroke", "aes"))},
        {"stroke in plot", "[plot]\nstr|oke = 1", std::nullopt},
        {"layer header", "[[la|yer]]\n", doc(section_doc("layer"))},
        {"scale header", "[sc|ale.x]\n", std::nullopt},
        {"smooth as a stat value", "[[layer]]\nstat = \"smo|oth\"", doc(value_doc("smooth"))},
        {"between blanks", "a = 1  |  ", std::nullopt},
        {"scale_x_continuous header", "[scale_x_cont|inuous]", doc(section_doc("scale_x_continuous"))},
    };
    for (const Case& c : cases) EXPECT_EQ(hover_text(c.marked), c.want) << c.name;
}

// The header line takes ten bytes and the indentation two, so offset 13 lies behind the `b` of
// `bins`. The range spans the whole word, columns 2 to 6, without the blanks around it.
TEST(PlotHover, RangeCoversTheWord) {
    std::optional<Hover> hover = plot_hover("[[layer]]\n  bins = 3", 13);
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->range.start, (lsp_util::Position{1, 2}));
    EXPECT_EQ(hover->range.end, (lsp_util::Position{1, 6}));
}

TEST(PlotHover, VerbatimTexts) {
    EXPECT_EQ(doc(section_doc("plot")),
              "**[plot]**\nCanvas-level properties: size, labels, title, background, fonts.\n\n"
              "Required fields: none. Optional: `title`, `subtitle`, `x_label`, `y_label`, `width`, `height`, "
              "`background`, `font_family`, `font_size`, `title_align`.");
    // Two names for one mark share a text, so a change to one must reach the other.
    EXPECT_EQ(doc(value_doc("tile")), doc(value_doc("heatmap")));
    EXPECT_EQ(doc(value_doc("bin")),
              "**bin** stat\nBin continuous x into intervals.\nParams: `bins` (default 30). Use with `histogram` mark.");
    EXPECT_EQ(doc(key_doc("fill", "aes")), "**fill** · aesthetic mapping\nMap a data column to mark fill color.\n*Value:* cell range string");
    // An empty section name selects the general text of a key.
    EXPECT_EQ(doc(key_doc("bins", "")),
              "**bins** · `histogram` / `ridgeline` param\nNumber of bins per histogram.\n*Default:* `30` · *Type:* integer");
    EXPECT_EQ(value_doc("jitter"), std::nullopt);
    EXPECT_EQ(key_doc("label", "layer"), std::nullopt);
    // `height` is a plot key, and the lookup for a layer does not borrow the plot's text.
    EXPECT_EQ(key_doc("height", "layer"), std::nullopt);
}

TEST(PlotHover, AutoProjectionNamesTheProjectionsItPicks) {
    // Mercator is never picked automatically; the text must not claim it is.
    std::string text = doc(value_doc("auto"));
    EXPECT_EQ(text,
              "**auto** projection\nPick a projection per region: Equirectangular for the world, Asia, Antarctica, "
              "single countries and user maps; Albers for the other continents and the USA.");
    EXPECT_EQ(text.find("Mercator"), std::string::npos);
}

}  // namespace
}  // namespace plotdsl::lsp
