/*
 * Runs plot_completions on small plot documents and compares the labels, kinds, edits and
 * documentation of the items it returns. Most cases go through complete_at_end, so the text of a
 * case stops where the user would be typing. The text before the cursor chooses the candidates:
 * section headers, keys of the current section, or values that suit the key on the line. The typed
 * token then narrows them and, in most cases, gives the range that the edit replaces. Item order
 * is checked too, because the cases compare whole label lists or address items by index.
 */
#include "plotdsl/lsp/plot_completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plotdsl/geo/boundary_table.h"
#include "plotdsl/lsp/plot_docs.h"

namespace plotdsl::lsp {
namespace {

// The cursor is a byte offset, so text.size() stands just behind the last character. With the
// default empty sheet list no sheet ranges are offered.
std::vector<CompletionItem> complete_at_end(const std::string& text, const std::vector<SheetHeaders>& sheets = {}) {
    return plot_completions(text, text.size(), sheets);
}

// Keeps the items in their order, so comparing the result with a list checks ranking, missing
// items and extra items at once.
std::vector<std::string> labels(const std::vector<CompletionItem>& items) {
    std::vector<std::string> out;
    for (const CompletionItem& item : items) out.push_back(item.label);
    return out;
}

// Lines and columns count from zero and the end column is exclusive: a three-character token at
// the start of the document is line_range(0, 0, 3).
Range line_range(std::uint32_t line, std::uint32_t from, std::uint32_t to) { return {{line, from}, {line, to}}; }

// With nothing typed no header is filtered out, and the edit is a pure insertion: its range is
// empty at the cursor.
TEST(PlotCompletion, HeadersOfAnEmptyDocument) {
    std::vector<CompletionItem> items = plot_completions("", 0, {});
    // Stops the test on a wrong size, because the lines below index up to item 33.
    ASSERT_EQ(items.size(), 34u);
    EXPECT_EQ(items[0].label, "[plot]");
    EXPECT_EQ(items[2].label, "[[layer]]");
    EXPECT_EQ(items[33].label, "[scale_y_sqrt]");
    for (const CompletionItem& item : items) {
        EXPECT_EQ(item.kind, CompletionKind::Keyword);
        EXPECT_EQ(item.edit.range, line_range(0, 0, 0));
        EXPECT_EQ(item.edit.new_text, item.label);
        // Headers leave the insert format unset, whereas keys are marked as snippets and mark
        // names as plain text.
        EXPECT_EQ(item.insert_text_format, std::nullopt);
    }
    EXPECT_EQ(items[0].documentation, std::string(*section_doc("plot")));
    EXPECT_EQ(items[4].documentation, std::nullopt);  // [scale.x]: no table text
}

// token_before treats a bracket as a delimiter and would return `sc` here, so a header needs a
// token that reaches back over its brackets. If the range began at column 1, accepting an item
// would leave the typed bracket in place and produce `[[scale.x]`.
TEST(PlotCompletion, HeaderTokenIncludesTheTypedBracket) {
    std::vector<CompletionItem> items = complete_at_end("[sc");
    ASSERT_FALSE(items.empty());
    for (const CompletionItem& item : items) {
        EXPECT_TRUE(item.label.starts_with("[sc")) << item.label;
        EXPECT_EQ(item.edit.range, line_range(0, 0, 3));
    }
    EXPECT_EQ(items.front().label, "[scale.x]");
    // Double-bracket headers such as `[[layer]]` do not start with `[sc`, so they are among those
    // dropped from the 34.
    EXPECT_EQ(items.size(), 26u);
    // The indentation stays: the four characters of `[[la` stand at columns 2 to 6 of the second
    // line, behind two blanks.
    EXPECT_EQ(complete_at_end("[plot]\n  [[la").front().edit.range, line_range(1, 2, 6));
}

// Keys come in table order, not alphabetically, and the index checks further down depend on that
// order.
TEST(PlotCompletion, PlotKeysWithDocumentation) {
    std::vector<CompletionItem> items = complete_at_end("[plot]\n");
    EXPECT_EQ(labels(items), (std::vector<std::string>{"title", "subtitle", "x_label", "y_label", "width", "height",
                                                       "background", "font_family", "font_size", "title_align"}));
    for (const CompletionItem& item : items) {
        EXPECT_EQ(item.kind, CompletionKind::Field);
        EXPECT_EQ(item.insert_text_format, InsertTextFormat::Snippet);
        EXPECT_TRUE(item.documentation.has_value()) << item.label;
    }
    // The edit inserts a whole assignment with a starting value. A number is written bare, while a
    // text key gets a pair of quotes.
    EXPECT_EQ(items[4].edit.new_text, "width = 800");
    EXPECT_EQ(items[0].edit.new_text, "title = \"\"");
    // ASCII case is ignored when matching.
    EXPECT_EQ(labels(complete_at_end("[plot]\nTI")), (std::vector<std::string>{"title", "title_align"}));
}

// The keys offered are a fixed common group followed by those of the mark, which is read from the
// lines above the cursor.
TEST(PlotCompletion, LayerKeysFollowTheMark) {
    const std::vector<std::string> common{"type", "stat", "position", "tooltip", "hover_color", "hover_fill",
                                          "hover_size", "hover_stroke_width", "hover_opacity"};
    // Appends to a copy of the common keys, so each expectation also fixes that the mark's own
    // keys come last.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = common;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    EXPECT_EQ(labels(complete_at_end("[[layer]]\ntype = \"bars\"\n")),
              with({"width", "fill", "stroke", "stroke_width", "alpha", "linewidth"}));
    // A layer without a mark still gets a general set of style keys. That differs from an unknown
    // mark, which gets the common keys alone.
    EXPECT_EQ(labels(complete_at_end("[[layer]]\n")),
              with({"fill", "stroke", "alpha", "size", "linewidth", "linetype", "shape"}));
    EXPECT_EQ(labels(complete_at_end("[[layer]]\ntype = \"nosuchmark\"\n")), common);
    // The mark may also be given under the key `mark` and with a `geom_` prefix; both still lead
    // to the histogram's `bins`.
    EXPECT_EQ(labels(complete_at_end("[[layer]]\nmark = \"geom_histogram\"\n")),
              with({"bins", "fill", "stroke", "alpha"}));

    std::vector<CompletionItem> items = complete_at_end("[[layer]]\ntype = \"bars\"\n");
    // The inserted value is a fixed default and does not repeat the `bars` already in the
    // document.
    EXPECT_EQ(items[0].edit.new_text, "type = \"points\"");
    EXPECT_EQ(items[3].edit.new_text, "tooltip = \"\"");
    EXPECT_EQ(items[6].edit.new_text, "hover_size = 2");
    // Index 9 is the first key behind the nine common ones. In snippet syntax `${1:0.9}` is a tab
    // stop that shows 0.9 selected, so typing replaces the default.
    EXPECT_EQ(items[9].edit.new_text, "width = ${1:0.9}");
    EXPECT_EQ(items[0].documentation, std::nullopt);  // only plot keys carry docs
}

TEST(PlotCompletion, ScaleAndOtherTables) {
    EXPECT_EQ(labels(complete_at_end("[scale.y]\n")),
              (std::vector<std::string>{"type", "min", "max", "limits", "labels_format", "labels_rotation",
                                        "breaks_by", "n_breaks", "hide"}));
    // A section without a key table yields an empty list; it does not fall back on the keys of
    // another section.
    EXPECT_TRUE(complete_at_end("[theme]\n").empty());
    std::vector<CompletionItem> aes = complete_at_end("[aes]\ngr");
    ASSERT_EQ(aes.size(), 1u);
    // The empty tab stop puts the cursor between the quotes, ready for a cell range.
    EXPECT_EQ(aes[0].edit.new_text, "group = \"${1:}\"");
    EXPECT_EQ(aes[0].edit.range, line_range(1, 0, 2));
}

TEST(PlotCompletion, MarkNamesAfterType) {
    // An empty token filters nothing, so the count is the size of the whole mark table.
    EXPECT_EQ(complete_at_end("[[layer]]\ntype = ").size(), 50u);
    // Both an unquoted and a quoted token offer points and pointrange, and
    // the edit replaces what was typed, quote included.
    for (std::string typed : {"po", "\"po"}) {
        std::string text = "[[layer]]\ntype = " + typed;
        std::vector<CompletionItem> items = complete_at_end(text);
        // The labels contain their quotes, yet `po` matches as well as `"po`, so the comparison
        // has to disregard the opening quote.
        ASSERT_EQ(labels(items), (std::vector<std::string>{"\"points\"", "\"pointrange\""})) << typed;
        EXPECT_EQ(items[0].edit.new_text, "\"points\"");
        // `type = ` is seven characters long, so the range runs from column 7 to 9 for `po` and to
        // 10 for `"po`. Leaving the typed quote outside the range would double it.
        EXPECT_EQ(items[0].edit.range, line_range(1, 7, static_cast<std::uint32_t>(7 + typed.size())));
        EXPECT_EQ(items[0].kind, CompletionKind::EnumMember);
        EXPECT_EQ(items[0].insert_text_format, InsertTextFormat::PlainText);
        EXPECT_EQ(items[0].documentation, std::string(*value_doc("points")));
    }
}

// These cases have no section header at all: the key on the cursor's line is enough to select the
// value table.
TEST(PlotCompletion, StatPositionAndFormatValues) {
    std::vector<CompletionItem> stats = complete_at_end("stat = c");
    ASSERT_EQ(labels(stats), (std::vector<std::string>{"\"count\"", "\"cumulative\""}));
    EXPECT_EQ(stats[0].documentation, std::string(*value_doc("count")));
    // A value without a text in the tables is still offered; its documentation stays unset.
    EXPECT_EQ(stats[1].documentation, std::nullopt);
    std::vector<CompletionItem> smooth = complete_at_end("stat = \"smo");
    ASSERT_EQ(smooth.size(), 1u);
    EXPECT_EQ(smooth[0].documentation, std::string(*value_doc("smooth")));  // the mark's text

    std::vector<CompletionItem> jitter = complete_at_end("position = j");
    ASSERT_EQ(labels(jitter), (std::vector<std::string>{"\"jitter\""}));
    EXPECT_EQ(jitter[0].documentation, std::nullopt);
    // Nothing is typed behind the equals sign here or in the next check, so both counts are full
    // table sizes.
    EXPECT_EQ(complete_at_end("position = ").size(), 5u);
    EXPECT_EQ(complete_at_end("labels_format = ").size(), 6u);
    EXPECT_EQ(complete_at_end("projection = a").size(), 2u);
}

TEST(PlotCompletion, PalettesCarryTheirDescriptions) {
    std::vector<CompletionItem> items = complete_at_end("palette = \"Set");
    ASSERT_EQ(labels(items), (std::vector<std::string>{"\"Set1\"", "\"Set2\"", "\"Set3\""}));
    // The description travels in `detail`, so a client can show it beside the label.
    EXPECT_EQ(items[2].detail, "12 qualitative colors (light)");
    EXPECT_EQ(items[0].insert_text_format, std::nullopt);
    EXPECT_EQ(complete_at_end("palette = ").size(), 35u);
    EXPECT_TRUE(complete_at_end("palette = Grays").empty());  // aliases are not offered
}

TEST(PlotCompletion, RegionPrefixes) {
    // `co` is a prefix of both `continent:` and `country:`. The seven continents come first, then
    // the countries.
    std::vector<CompletionItem> items = complete_at_end("region = co");
    // The number of countries is read from the boundary table at run time, and the test also holds
    // when that table is empty.
    std::size_t countries = geo::builtin_geo_names().size();
    ASSERT_EQ(items.size(), 7 + countries);
    EXPECT_EQ(items[0].label, "\"continent:africa\"");
    EXPECT_EQ(items[6].label, "\"continent:south_america\"");
    if (countries > 0) EXPECT_TRUE(items[7].label.starts_with("\"country:"));
    // The colon belongs to the region token: the whole typed token is
    // compared and replaced.
    std::vector<CompletionItem> europe = complete_at_end("region = continent:eu");
    ASSERT_EQ(labels(europe), (std::vector<std::string>{"\"continent:europe\""}));
    // `region = ` takes nine characters and `continent:eu` twelve, hence columns 9 to 21. A token
    // cut at the colon would replace just `eu` and leave `continent:` standing twice.
    EXPECT_EQ(europe[0].edit.range, line_range(0, 9, 21));
    EXPECT_EQ(complete_at_end("region = \"continent:").size(), 7u);
    EXPECT_EQ(complete_at_end("region = ").front().label, "\"world\"");
}

TEST(PlotCompletion, ColourNamesForColourParameters) {
    std::vector<CompletionItem> items = complete_at_end("[[layer]]\nfill = light");
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items.front().label, "lightblue");
    EXPECT_EQ(items.back().label, "lightyellow");
    // The label shows the bare name but the edit adds the quotes; mark names, by contrast, carry
    // quotes in both.
    EXPECT_EQ(items.front().edit.new_text, "\"lightblue\"");
    EXPECT_EQ(items.front().kind, CompletionKind::Color);
    EXPECT_EQ(items.front().detail, "#ADD8E6");
    // The colour list depends on the key and not on a header, so it also works at the top level.
    EXPECT_EQ(complete_at_end("fill = alice").front().detail, "#F0F8FF");
    // A cell reference offers no colours; outside an aesthetics table
    // nothing else applies to the value, so the section's keys follow.
    std::vector<CompletionItem> ref = complete_at_end("[[layer]]\nfill = Sheet1!A1");
    for (const CompletionItem& item : ref) EXPECT_NE(item.kind, CompletionKind::Color);
}

TEST(PlotCompletion, TooltipPlaceholdersReplaceTheBrace) {
    std::vector<CompletionItem> items = complete_at_end("[[layer]]\ntooltip = \"{");
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].label, "{x}");
    EXPECT_EQ(items[3].detail, "Observation count (stat = \"count\" layers)");
    EXPECT_EQ(items[0].kind, CompletionKind::Value);
    // The brace stands at column 11, behind `tooltip = "`. token_before returns nothing after a
    // brace, so the range has to be extended by one; otherwise accepting `{x}` would leave `{{x}`.
    EXPECT_EQ(items[0].edit.range, line_range(1, 11, 12));
    EXPECT_EQ(items[0].edit.new_text, "{x}");
}

TEST(PlotCompletion, SheetRangesInAestheticsTables) {
    std::vector<SheetHeaders> sheets{{"Empty", {}}, {"Data", {"Year", "Sales"}}};
    std::vector<CompletionItem> items = complete_at_end("[[layer]]\n[layer.aes]\nfill = Sheet1!A1", sheets);
    // The sheet without headers contributes nothing. The typed `Sheet1!A1` does not filter the
    // list either: items of the sheet Data are offered to replace it.
    ASSERT_EQ(labels(items), (std::vector<std::string>{"Data!...", "Data.Year", "Data.Sales"}));
    EXPECT_EQ(items[0].detail, "2 columns");
    EXPECT_EQ(items[0].kind, CompletionKind::Reference);
    // The item for the whole sheet inserts the range of its first column, the same letter that the
    // first header has.
    EXPECT_EQ(items[0].edit.new_text, "\"Data!A1:A9999\"");
    EXPECT_EQ(items[1].detail, "A");
    // The header's position gives its column: `Sales` has index 1, which column_letters turns into
    // B.
    EXPECT_EQ(items[2].detail, "B");
    EXPECT_EQ(items[2].kind, CompletionKind::Field);
    EXPECT_EQ(items[2].edit.new_text, "\"Data!B1:B9999\"");
    // The exclamation mark is no delimiter, so all nine characters behind `fill = ` are replaced,
    // columns 7 to 16.
    EXPECT_EQ(items[0].edit.range, line_range(2, 7, 16));

    // Without sheets the aesthetic keys are offered instead.
    EXPECT_EQ(complete_at_end("[aes]\nx = ", {}).size(), 11u);
}

// Column names have no zero digit, so this is not plain base 26. One letter covers 26 columns and
// two cover 676 more, which makes index 701 the last with two letters and 702 the first with
// three.
TEST(PlotCompletion, ColumnLetters) {
    EXPECT_EQ(column_letters(0), "A");
    EXPECT_EQ(column_letters(25), "Z");
    EXPECT_EQ(column_letters(26), "AA");
    EXPECT_EQ(column_letters(701), "ZZ");
    EXPECT_EQ(column_letters(702), "AAA");
}

TEST(PlotCompletion, CursorPastTheEndAnswersAtTheEnd) {
    // The text is nine bytes long, so offset 500 is pulled back behind `ti`, which matches `title`
    // and `title_align`.
    EXPECT_EQ(plot_completions("[plot]\nti", 500, {}).size(), 2u);
}

}  // namespace
}  // namespace plotdsl::lsp
