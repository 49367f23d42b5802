/*
 * Checks how text columns become numeric x positions and how category columns become colours. The
 * encoder returns a new frame, with slots given by distinct value or by row. The colour step
 * instead rewrites the ColumnMap it is given and keeps the original values in a companion column
 * with the suffix _category, so the map is inspected after the call as well as the returned pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/scale/category_colors.h"
#include "plotdsl/scale/category_positions.h"
#include "plotdsl/tests/nan_equal.h"

namespace plotdsl {
namespace {

using Texts = DataColumn::Texts;
// Stands for a missing number. NaN never equals itself, so position lists holding it go through
// expect_numbers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ASSERT macros need a void function and leave only this helper, not the calling test. They
// keep a null column, or one that is still text, from being dereferenced.
void expect_positions(const DataColumn* column, const std::vector<double>& want) {
    ASSERT_TRUE(column);
    ASSERT_TRUE(column->numbers());
    expect_numbers(*column->numbers(), want);
}

// x sits between two other columns, so a test can see whether encoding keeps their order. It needs
// four entries to agree with row_count.
DataFrame frame_with_x(Texts x) {
    DataFrame f;
    f.columns.insert("y", number_column({1, 2, 3, 4}));
    f.columns.insert("x", text_column(std::move(x)));
    f.columns.insert("fill", text_column({"r", "s", "t", "u"}));
    f.row_count = 4;
    return f;
}

TEST(CategoryPositions, ByValueAndByRow) {
    const DataFrame f = frame_with_x({"b", "a", std::nullopt, "b"});
    const auto by_value = encode_text_column(f, "x", false);
    ASSERT_TRUE(by_value);
    expect_positions(by_value->columns.find("x"), {0, 1, kNaN, 0});
    const auto by_row = encode_text_column(f, "x", true);
    // By value, the second b returned to slot 0. By row, each present text gets a slot of its own,
    // so it is now 2, and not 3, because the missing third row is passed over without using a
    // number.
    expect_positions(by_row->columns.find("x"), {0, 1, kNaN, 2});
    // The other columns and the column order are kept; the input is unchanged.
    ASSERT_EQ(by_row->columns.size(), 3u);
    EXPECT_EQ(by_row->columns[1].first, "x");
    EXPECT_EQ(by_row->columns[2].second, f.columns[2].second);
    EXPECT_EQ(by_row->row_count, 4u);
    EXPECT_TRUE(f.columns.find("x")->texts());

    // False counts the distinct texts b and a; true counts the three rows that have a text.
    EXPECT_EQ(count_x_categories(false, f), 2u);
    EXPECT_EQ(count_x_categories(true, f), 3u);
}

TEST(CategoryPositions, NonTextColumnsAreLeftAlone) {
    DataFrame f;
    f.columns.insert("x", number_column({3, 1}));
    EXPECT_FALSE(encode_text_column(f, "x", false));
    EXPECT_FALSE(encode_text_column(f, "y", false));
    EXPECT_FALSE(count_x_categories(false, f));
    EXPECT_FALSE(count_x_categories(false, DataFrame{}));

    // A text column with every entry missing is still encoded, to NaN throughout, and has zero
    // categories either way.
    const DataFrame missing = frame_with_x({std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    expect_positions(encode_text_column(missing, "x", false)->columns.find("x"), {kNaN, kNaN, kNaN, kNaN});
    EXPECT_EQ(count_x_categories(false, missing), 0u);
    EXPECT_EQ(count_x_categories(true, missing), 0u);
}

TEST(CategoryPositions, UniqueTextsInFirstAppearanceOrder) {
    const Texts texts = {"b", "a", std::nullopt, "b", "A"};
    UniqueTexts it = unique_texts(texts);
    std::vector<std::string> got;
    while (auto t = it.next()) got.push_back(*t);
    EXPECT_EQ(got, (std::vector<std::string>{"b", "a", "A"}));
}

const std::vector<std::string> kTwo = {"P0", "P1"};

TEST(CategoryColors, CyclesThePalette) {
    ColumnMap columns;
    columns.insert("fill", text_column({"b", "a", "b", std::nullopt, "c"}));
    // Colours go by order of first appearance, modulo the palette size: c is category 2, and 2 % 2
    // = 0 gives it P0 again. The missing row uses up no colour.
    const auto pairs = assign_category_colors(columns, {}, kTwo, ColorAesthetic::Fill);
    EXPECT_EQ(pairs, (std::vector<CategoryColor>{{"b", "P0"}, {"a", "P1"}, {"c", "P0"}}));
    EXPECT_EQ(*columns.find("fill"), text_column({"P0", "P1", "P0", std::nullopt, "P0"}));
    EXPECT_EQ(*columns.find("fill_category"), text_column({"b", "a", "b", std::nullopt, "c"}));
}

TEST(CategoryColors, LiteralColoursAndOtherKindsStayUntouched) {
    struct Case {
        const char* name;
        DataColumn column;
        bool mapped;
    };
    // A text column is left alone only if each text present is a colour literal. A single other
    // text, even an empty one, turns the whole column into categories, hex texts included.
    const Case cases[] = {
        {"hex colours", text_column({"#ff0000", "#00f"}), false},
        {"hex and a word", text_column({"#ff0000", "#00f", "red"}), true},
        {"all missing", text_column({std::nullopt, std::nullopt}), false},
        {"an empty text", text_column({"#fff", ""}), true},
        // Flags and dates are categories: left alone they would stand as
        // colours named "true" or "1970-01-02", which nothing can paint.
        {"bools", DataColumn{DataColumn::Bools{0, 1}}, true},
        {"dates", DataColumn{DataColumn::Dates{1.0, 2.0}}, true},
    };
    for (const Case& c : cases) {
        ColumnMap columns;
        columns.insert("stroke", c.column);
        const auto pairs = assign_category_colors(columns, {}, kTwo, ColorAesthetic::Stroke);
        EXPECT_EQ(!pairs.empty(), c.mapped) << c.name;
        EXPECT_EQ(columns.contains("stroke_category"), c.mapped) << c.name;
        if (!c.mapped) {
            EXPECT_EQ(*columns.find("stroke"), c.column) << c.name;
        }
    }
    ColumnMap no_column;
    EXPECT_TRUE(assign_category_colors(no_column, {}, kTwo, ColorAesthetic::Fill).empty());
}

TEST(CategoryColors, NumberColumns) {
    ColumnMap columns;
    columns.insert("fill", number_column({1, 2.0, 1, 2.5, kNaN}));
    const auto pairs = assign_category_colors(columns, {}, {"A", "B", "C"}, ColorAesthetic::Fill);
    EXPECT_EQ(pairs, (std::vector<CategoryColor>{{"1", "A"}, {"2", "B"}, {"2.5", "C"}}));
    EXPECT_EQ(*columns.find("fill_category"), text_column({"1", "2", "1", "2.5", std::nullopt}));

    // Infinity is treated as missing too. No pairs come back, yet the column is still turned into
    // text and gets its companion, so an empty result does not prove an untouched map.
    ColumnMap nan_only;
    nan_only.insert("fill", number_column({kNaN, std::numeric_limits<double>::infinity()}));
    EXPECT_TRUE(assign_category_colors(nan_only, {}, kTwo, ColorAesthetic::Fill).empty());
    EXPECT_EQ(*nan_only.find("fill"), text_column({std::nullopt, std::nullopt}));
    EXPECT_EQ(*nan_only.find("fill_category"), text_column({std::nullopt, std::nullopt}));
}

TEST(CategoryColors, ManualScalePaletteFromThePlotText) {
    auto spec = plot_parse(
        "[scale.stroke]\ntype = \"manual\"\nvalues = []\n"
        "[scale.fill]\ntype = \"manual\"\nvalues = [\"#111111\", \"#222222\"]\n");
    ASSERT_TRUE(spec) << spec.message();
    ColumnMap columns;
    columns.insert("stroke", text_column({"a", "b"}));
    columns.insert("fill", text_column({"a", "b", "a"}));
    // An explicit empty list takes the default palette: mapping nothing
    // would leave the category texts a and b standing as colours.
    EXPECT_EQ(assign_category_colors(columns, spec->scales, kTwo, ColorAesthetic::Stroke),
              (std::vector<CategoryColor>{{"a", "P0"}, {"b", "P1"}}));
    EXPECT_EQ(*columns.find("stroke_category"), text_column({"a", "b"}));
    EXPECT_EQ(assign_category_colors(columns, spec->scales, kTwo, ColorAesthetic::Fill),
              (std::vector<CategoryColor>{{"a", "#111111"}, {"b", "#222222"}}));
    ColumnMap again;
    again.insert("fill", text_column({"a"}));
    EXPECT_TRUE(assign_category_colors(again, {}, {}, ColorAesthetic::Fill).empty());
}

TEST(CategoryColors, CompanionColumnIsReplacedInPlace) {
    ColumnMap columns;
    // The companion already exists, ahead of fill. Its old text must be overwritten while both
    // columns keep their index.
    columns.insert("fill_category", text_column({"old"}));
    columns.insert("fill", text_column({"x"}));
    assign_category_colors(columns, {}, kTwo, ColorAesthetic::Fill);
    EXPECT_EQ(columns[0].first, "fill_category");
    EXPECT_EQ(columns[0].second, text_column({"x"}));
    EXPECT_EQ(columns[1].second, text_column({"P0"}));
}

TEST(ColorLiteral, Forms) {
    struct Case {
        const char* text;
        bool colour;
    };
    // A hash needs 3, 4, 6 or 8 hex digits in either case. For the functional forms the prefix up
    // to the bracket decides, so an unclosed rgb( passes and a space before the bracket fails.
    // Colour names are not literals, which is why red above is a category.
    const Case cases[] = {
        {"#abc", true},       {"#ABCDEF", true},     {"#abcd", true},   {"#aabbccdd", true},
        {"#abcde", false},    {"#xyz", false},       {"#", false},      {"", false},
        {"RGB(1,2,3)", true}, {"rgba(0,0,0,0.5)", true}, {"rgb(", true}, {"rgb", false},
        {"rgba", false},      {"rgba (1)", false},   {"red", false},    {"steelblue", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_color_literal(c.text), c.colour) << c.text;
}

}  // namespace
}  // namespace plotdsl
