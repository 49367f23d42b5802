// The builder form over a plot document, and the range texts the editor
// and chart insertion write.
#include <gtest/gtest.h>

#include "plotdsl/model/range_text.h"
#include "plotdsl/parse/plot_state.h"
#include "plotdsl/parse/toml_parser.h"

namespace plotdsl {
namespace {

TEST(RangeText, SheetPrefixOnlyWithTwoTabsOrQuotedName) {
    struct Case {
        std::optional<std::string_view> sheet;
        std::size_t count;
        const char* expected;
    } cases[] = {
        {"Sheet1", 1, "B2:B10"},
        {"Sheet1", 2, "Sheet1!B2:B10"},
        {"My Data", 1, "'My Data'!B2:B10"},
        {"Bob's", 3, "'Bob\\'s'!B2:B10"},
        {std::nullopt, 5, "B2:B10"},
        {"", 5, "B2:B10"},
    };
    for (const Case& c : cases) EXPECT_EQ(cell_range_ref(1, 1, 9, 1, c.sheet, c.count), c.expected);
    EXPECT_EQ(column_range_ref(1, 1, "S", 2), "S!B:B");
    EXPECT_EQ(format_range_reference(9, 2, 0, 0, std::nullopt, 1), "A1:C10");
}

TEST(RangeText, WrittenRangesReadBack) {
    for (const char* text : {"B2:B10", "Sheet1!B2:B10", "'My Data'!A:C", "'Bob\\'s'!AA3:AB4"}) {
        auto ref = parse_sheet_range(text);
        ASSERT_TRUE(ref) << text;
        EXPECT_EQ(data_ref_text(*ref), text);
    }
}

TEST(PlotState, ReadsMappingsAndLabels) {
    auto [state, notes] = PlotState::from_toml(
        "[plot]\ntitle = \"T\"\ny_label = \"Revenue\"\n\n[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\n"
        "aes = { y = \"C2:C10\", fill = \"red\" }\nsize = 3\n");
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(state.layers.size(), 1u);
    EXPECT_EQ(state.layers[0].mark, "points");
    EXPECT_EQ(state.field_text(0, "aes.x"), "B2:B10");
    EXPECT_EQ(state.field_text(0, "aes.y"), "C2:C10");
    EXPECT_EQ(state.field_text(0, "aes.fill"), "red");
    EXPECT_EQ(state.field_text(kAppearanceLayer, "appearance.y_label"), "Revenue");
    EXPECT_FALSE(state.x_label);
}

TEST(PlotState, ParseFailureGivesEmptyStateAndNote) {
    auto [state, notes] = PlotState::from_toml("[[layer]]\nmark = \"nope\"\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("parse error: ", 0), 0u) << notes[0];
    EXPECT_TRUE(state.layers.empty());
    auto [broken, broken_notes] = PlotState::from_toml("[plot\n");
    ASSERT_EQ(broken_notes.size(), 1u);
    EXPECT_EQ(broken_notes[0].rfind("parse error: ", 0), 0u);
}

TEST(PlotState, WritingBackKeepsWhatTheFormDoesNotHold) {
    auto [state, notes] = PlotState::from_toml(
        "[plot]\ntitle = \"Sales\"\nwidth = 640\n\n[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\n"
        "aes = { y = \"C2:C10\" }\nsize = 3\n");
    ASSERT_TRUE(state.set_field(0, "aes.y", "D2:D10"));
    ASSERT_TRUE(state.set_field(0, "aes.fill", "E2:E10"));
    ASSERT_TRUE(state.set_field(kAppearanceLayer, "appearance.x_label", "{Sheet 1!B1}"));
    EXPECT_FALSE(state.set_field(4, "aes.x", "A1:A2"));
    const std::string text = plot_to_toml(state);
    auto spec = plot_parse(text);
    ASSERT_TRUE(spec.ok()) << text;
    auto [again, again_notes] = PlotState::from_toml(text);
    EXPECT_EQ(again.field_text(0, "aes.y"), "D2:D10") << text;
    EXPECT_EQ(again.field_text(0, "aes.fill"), "E2:E10");
    EXPECT_EQ(again.field_text(0, "aes.x"), "B2:B10");
    EXPECT_EQ(again.x_label, "{Sheet 1!B1}");
    EXPECT_NE(text.find("title = \"Sales\""), std::string::npos) << text;
    EXPECT_NE(text.find("size = 3"), std::string::npos) << text;
}

TEST(PlotState, EmptyPlotWritesAPlotTable) {
    auto [state, notes] = PlotState::from_toml("[plot]\n");
    EXPECT_TRUE(notes.empty());
    const std::string text = plot_to_toml(state);
    EXPECT_TRUE(plot_parse(text).ok()) << text;
}

}  // namespace
}  // namespace plotdsl
