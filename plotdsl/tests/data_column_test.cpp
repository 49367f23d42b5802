/*
 * Checks how a column of texts, booleans, numbers or dates converts to numbers and to texts, and
 * how a frame stores such columns under names. An entry keeps its slot in the result: one without
 * a numeric value becomes NaN, one without a text becomes nullopt.
 */
#include "plotdsl/data/data_column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/tests/nan_equal.h"

namespace plotdsl {
namespace {

constexpr double kDataColumnNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(DataColumn, TextsAsNumbers) {
    // The whole text must be a number: a leading space, a thousands comma or a hex prefix gives
    // NaN, while "5." and ".5" pass. Out of range is no failure: 1e400 becomes infinity and 1e-400
    // becomes 0.
    const DataColumn texts = text_column(
        {"3.5", " 4", "1e3", "abc", std::nullopt, "", "-inf", ".5", "1,000", "NaN", "nan", "+7", "5.",
         ".", "1e", "+-1", "INFINITY", "1e400", "1e-400", "0x10"});
    expect_numbers(texts.to_numbers(), {3.5, kDataColumnNaN, 1000, kDataColumnNaN, kDataColumnNaN, kDataColumnNaN, -kInf, 0.5, kDataColumnNaN, kDataColumnNaN,
                                        kDataColumnNaN, 7, 5, kDataColumnNaN, kDataColumnNaN, kDataColumnNaN, kInf, kInf, 0, kDataColumnNaN});
}

TEST(DataColumn, KindsAsNumbersAndTexts) {
    // A stored 2 reads as missing in both conversions.
    const DataColumn bools{DataColumn::Bools{1, 0, 2}};
    expect_numbers(bools.to_numbers(), {1, 0, kDataColumnNaN});
    EXPECT_EQ(bools.to_strings(), (DataColumn::Texts{"true", "false", std::nullopt}));

    const DataColumn numbers = number_column({2.0, 0.25, kDataColumnNaN, 1e21, -0.0, -kInf});
    EXPECT_EQ(numbers.to_strings(),
              (DataColumn::Texts{"2", "0.25", "NaN", "1000000000000000000000", "-0", "-inf"}));

    // Days since 1970-01-01, cut towards zero for the text, so -0.5 gives 1970-01-01 and not the
    // day before. 1e12 has no text, yet to_numbers keeps it.
    const DataColumn dates{DataColumn::Dates{0.0, 19787.75, -1.0, std::nullopt, 1e12, -0.5}};
    EXPECT_EQ(dates.to_strings(), (DataColumn::Texts{"1970-01-01", "2024-03-05", "1969-12-31",
                                                     std::nullopt, std::nullopt, "1970-01-01"}));
    expect_numbers(dates.to_numbers(), {0, 19787.75, -1, kDataColumnNaN, 1e12, -0.5});

    EXPECT_TRUE(DataColumn{}.to_numbers().empty());
    EXPECT_TRUE(text_column({}).to_strings().empty());
    EXPECT_EQ(dates.kind(), DataColumn::Kind::Date);
    EXPECT_EQ(dates.size(), 6u);
}

TEST(DataFrame, InsertAppendsOrReplacesInPlace) {
    DataFrame f;
    f.insert("x", number_column({1, 2, 3}));
    EXPECT_EQ(f.row_count, 3u);
    f.insert("y", text_column({"a"}));
    EXPECT_EQ(f.row_count, 3u);  // set only while the frame has no rows
    // Replacing keeps the column's place and the row count, so x now holds 2 entries in a frame of
    // 3 rows.
    f.insert("x", text_column({"p", "q"}));
    ASSERT_EQ(f.columns.size(), 2u);
    EXPECT_EQ(f.columns[0].first, "x");
    EXPECT_EQ(f.find("x")->kind(), DataColumn::Kind::Text);
    EXPECT_EQ(f.find("X"), nullptr);
    EXPECT_EQ(f.row_count, 3u);

    EXPECT_EQ(read_decimal_literal_f32("0.1"), 0.1f);
    EXPECT_EQ(read_decimal_literal_f32("-1e39"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(read_decimal_literal_f32("1 "), std::nullopt);
}

}  // namespace
}  // namespace plotdsl
