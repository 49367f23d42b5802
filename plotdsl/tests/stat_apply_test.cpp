/*
 * Checks stat selection and stat dispatch together: a layer text is parsed, and the stat it yields
 * is applied to a small hand-built frame. Where a stat should leave its input alone the whole
 * frame is compared, otherwise the column names, row count and end values are. The kind-name table
 * starts from stat values directly and needs no frame.
 */
#include "plotdsl/stats/stat_apply.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::parse_layer;

constexpr double kStatApplyNaN = std::numeric_limits<double>::quiet_NaN();

DataFrame sample() {
    DataFrame f;
    f.insert("x", number_column({1, 2, 3, 4}));
    f.insert("label", text_column({"a", "b", "c", "d"}));
    f.row_count = 7;  // kept as it is by the transforms that keep the frame
    return f;
}

StatSpec stat_of(const std::string& lines) { return parse_layer("[[layer]]\nmark = \"points\"\n" + lines).stat; }

TEST(StatApply, UnknownNamesDrawTheDataUnchanged) {
    for (const char* name : {"Count", "stat_km", "histogram", "stat_cumulative", "identity"}) {
        const StatSpec spec = stat_of(std::string("stat = \"") + name + "\"\n");
        EXPECT_TRUE(std::holds_alternative<stat::Identity>(spec)) << name;
        EXPECT_EQ(stat::apply(spec, sample()), sample()) << name;
    }
}

TEST(StatApply, BinMakesThirtyBinsWhateverTheLayerSays) {
    const StatSpec spec = stat_of("stat = \"bin\"\nbins = 5\n");
    ASSERT_TRUE(std::holds_alternative<stat::Bin>(spec));
    const DataFrame binned = stat::apply(spec, sample());
    EXPECT_EQ(binned.row_count, 30u);
    std::vector<std::string> names;
    for (const auto& [name, column] : binned.columns) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "count", "width"}));
    // The values 1 to 4 spread over 30 bins, so the least sits alone in the first bin and the
    // greatest alone in the last. The greatest must be counted in the last bin, not dropped past
    // its end.
    EXPECT_EQ(binned.find("count")->to_numbers().front(), 1.0);
    EXPECT_EQ(binned.find("count")->to_numbers().back(), 1.0);

    DataFrame no_x;
    no_x.insert("y", number_column({1, 2}));
    EXPECT_EQ(stat::apply(spec, no_x), no_x);

    // A column x without a single number is not the same as no column x: here the result is an
    // empty frame, while above the input came back.
    DataFrame missing_x;
    missing_x.insert("x", text_column({std::nullopt, "north"}));
    missing_x.insert("y", number_column({kStatApplyNaN, 2}));
    const DataFrame empty = stat::apply(spec, missing_x);
    EXPECT_EQ(empty.row_count, 0u);
    EXPECT_TRUE(empty.columns.empty());
}

TEST(StatApply, KindNames) {
    const struct {
        StatSpec spec;
        const char* name;
    } cases[] = {{stat::Smooth{}, "smooth"},   {stat::Boxplot{}, "boxplot"}, {stat::Summary{}, "summary"},
                 {stat::Function{}, "function"}, {stat::Bin2d{}, "bin2d"}, {stat::Rolling{}, "rolling"},
                 {stat::Reserved1{}, "identity"}};
    for (const auto& c : cases) EXPECT_EQ(stat::kind_name(c.spec), c.name);
}

}  // namespace
}  // namespace plotdsl
