#include "plotdsl/axis/ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "plotdsl/axis/tick_labels.h"

namespace plotdsl {
namespace {

constexpr double kTicksInf = std::numeric_limits<double>::infinity();
constexpr double kTicksNaN = std::numeric_limits<double>::quiet_NaN();
const std::string kDash = "\xE2\x80\x94";

TEST(TickLabels, DefaultLabel) {
    struct Case {
        double v;
        const char* label;
    };
    const Case cases[] = {
        {0, "0"}, {9999, "9999"}, {5000, "5000"}, {12000, "12K"},
        // 12.345 is stored as 12.3450000000000006..., above the half;
        // 10.045 as 10.0449999999999999..., below it.
        {12345, "12.35K"}, {10045, "10.04K"}, {1500000, "1.5M"}, {-1500000, "-1.5M"},
        {2e9, "2B"}, {3e12, "3T"}, {0.0001, "1.00e-4"}, {0.00012, "1.20e-4"},
        {-0.0005, "-5.00e-4"}, {0.5, "0.5"}, {3, "3"}, {0.1, "0.1"}, {2.345678, "2.3457"},
        {-7, "-7"}, {10000, "10K"}, {kTicksNaN, "NaN"}, {kTicksInf, "infT"}, {-kTicksInf, "-infT"},
        // Whole values beyond the 64-bit integers keep their digits.
        {1e31, "10000000000000000000T"}, {-4e31, "-40000000000000000000T"},
    };
    for (const Case& c : cases) EXPECT_EQ(default_tick_label(c.v), c.label) << c.v;
}

TEST(TickLabels, NamedFormats) {
    struct Case {
        const char* format;
        double v;
        std::string label;
    };
    const Case cases[] = {
        {"si", 999, "999"}, {"si", 1000, "1k"}, {"si", 1500, "1.5k"}, {"si", -2500000, "-2.5M"},
        {"si", 7.5, "7.50"}, {"si", 3e9, "3G"}, {"si", 4.5e12, "4.5T"}, {"si", kTicksInf, kDash},
        {"comma", 1234567, "1,234,567"}, {"comma", 999.5, "999.50"}, {"comma", 0.25, "0.25"},
        {"comma", kTicksNaN, kDash}, {"comma", 1234.5, "1,234.50"}, {"comma", -1234.999, "-1,235.00"},
        {"comma", 0, "0"}, {"comma", 2e18, "2000000000.0B"},
        {"dollar", 0.005, "$0.01"}, {"dollar", 1e15, "$1000000.0B"}, {"dollar", 1234.5, "$1,234.50"},
        {"dollar", -0.5, "-$0.50"}, {"dollar", -kTicksInf, kDash},
        {"percent", 1, "100.0%"}, {"percent", 0.123, "12.3%"}, {"percent", -0.5, "-50.0%"},
        {"scientific", 0, "0e0"}, {"scientific", 9.999, "10.00e0"}, {"scientific", 12345, "1.23e4"},
        {"scientific", 0.00042, "4.20e-4"}, {"scientific", -2, "-2.00e0"},
        {"compact", 999.5, "999.50"}, {"compact", -1500, "-1.5K"}, {"compact", 1000, "1.0K"},
        {"compact", 2500000, "2.5M"}, {"compact", 3e9, "3.0B"}, {"compact", 42, "42"},
        {"compact_dollar", -12.5, "-$12.50"}, {"compact_dollar", 40, "$40"},
        {"compact_dollar", 2500, "$2.5K"}, {"compact_dollar", kTicksNaN, kDash},
        {"money", 1234, "1234"}, {"money", 1.5, "1.50"}, {"Comma", 1234, "1234"}, {"money", kTicksNaN, kDash},
        // Whole values beyond the 64-bit integers keep their digits.
        {"si", 2e31, "20000000000000000000T"}, {"money", 9223372036854775808.0, "9223372036854775808"},
        {"money", -1e20, "-100000000000000000000"}, {"compact", 999.25, "999.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_tick_label(c.format, c.v), c.label) << c.format << " " << c.v;
}

std::vector<double> positions(const std::vector<AxisTick>& ticks) {
    std::vector<double> out;
    for (const AxisTick& t : ticks) out.push_back(t.position);
    return out;
}

std::vector<std::string> ticks_labels(const std::vector<AxisTick>& ticks) {
    std::vector<std::string> out;
    for (const AxisTick& t : ticks) out.push_back(t.label);
    return out;
}

TEST(NiceTicks, Values) {
    struct Case {
        std::uint64_t n;
        double lo, hi;
        std::vector<double> values;
    };
    const Case cases[] = {
        {5, 0, 9.5, {0, 2, 4, 6, 8, 10}},
        {5, 0, 1, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {5, -3.7, 12.2, {0, 5, 10, 15}},
        {0, 0, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {5, 3, 3, {3}},
        {5, 2, 1, {}},
        {5, kTicksNaN, 1, {}},
        {5, 0, kTicksInf, {}},
        // Mathematically h = sqrt(2) lies as far from 1 as from 2. In double
        // precision 2 / h is one unit in the last place below h, so the
        // double nearest sqrt(2) picks 2, and the double below it picks 1.
        {1, 0, std::sqrt(2.0), {0, 2}},
        {1, 0, std::nextafter(std::sqrt(2.0), 0.0), {0, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(nice_tick_values(c.n, c.lo, c.hi), c.values) << c.lo << " " << c.hi;
}

// Steps below 1e-10 keep their values: rounding them to ten decimals made
// every tick 0 (250 times over 0 to 1e-12, and none at all over data from
// 3e-12 to 8e-12, where 0 lies off the axis).
TEST(NiceTicks, TinyStepsKeepTheirValues) {
    struct Case {
        double lo, hi;
        std::vector<double> values;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // raw 2e-13: step 2e-13.
        {0, 1e-12, {0, 2e-13, 4e-13, 6e-13, 8e-13, 1e-12},
         {"0", "2.00e-13", "4.00e-13", "6.00e-13", "8.00e-13", "1.00e-12"}},
        // raw 1.1e-12: step 1e-12; 2e-12 lies below the axis, 9e-12 above it.
        {2.75e-12, 8.25e-12, {3e-12, 4e-12, 5e-12, 6e-12, 7e-12, 8e-12, 9e-12},
         {"3.00e-12", "4.00e-12", "5.00e-12", "6.00e-12", "7.00e-12", "8.00e-12"}},
        // raw 4e-11: step 5e-11, below zero too (values not checked: the
        // walk's end may take one step past the top, which no label shows).
        {-1e-10, 1e-10, {},
         {"-1.00e-10", "-5.00e-11", "0", "5.00e-11", "1.00e-10"}},
    };
    for (const Case& c : cases) {
        const std::vector<double> values = nice_tick_values(5, c.lo, c.hi);
        if (!c.values.empty()) {
            ASSERT_EQ(values.size(), c.values.size()) << c.lo;
            for (std::size_t i = 0; i < values.size(); ++i) {
                EXPECT_NEAR(values[i], c.values[i], 1e-24) << c.lo << " value " << i;
            }
        }
        EXPECT_EQ(ticks_labels(continuous_ticks(5, std::nullopt, c.lo, c.hi)), c.labels) << c.lo;
    }
    // A step of 1e-10 is still rounded to ten decimals.
    EXPECT_EQ(nice_tick_values(10, 0, 1e-9), (std::vector<double>{0, 1e-10, 2e-10, 3e-10, 4e-10, 5e-10, 6e-10,
                                                                   7e-10, 8e-10, 9e-10, 1e-9}));
}

// Steps from 1e10 up are cleaned at their own scale: the sums of 5e30 hold
// residues of 2^-52 of their size, which ten decimals cannot remove; near
// the top of the double range ten decimals would overflow.
TEST(NiceTicks, HugeStepsKeepTheirValues) {
    EXPECT_EQ(nice_tick_values(5, 9e30, 3.1e31), (std::vector<double>{1e31, 1.5e31, 2e31, 2.5e31, 3e31, 3.5e31}));
    EXPECT_EQ(ticks_labels(continuous_ticks(5, std::nullopt, 9e30, 3.1e31)),
              (std::vector<std::string>{"10000000000000000000T", "15000000000000000000T", "20000000000000000000T",
                                        "25000000000000000000T", "30000000000000000000T"}));
    EXPECT_EQ(nice_tick_values(5, 0, 1e300), (std::vector<double>{0, 2e299, 4e299, 6e299, 8e299, 1e300}));
}

TEST(NiceTicks, WalkIsBounded) {
    EXPECT_EQ(nice_tick_values(5000000, 0, 1e6).size(), 1000u);
}

TEST(ContinuousTicks, PlacesAndLabels) {
    const auto ticks = continuous_ticks(5, std::nullopt, 0, 9.5);
    EXPECT_EQ(ticks_labels(ticks), (std::vector<std::string>{"0", "2", "4", "6", "8"}));
    const std::vector<double> want = {0, 2 / 9.5, 4 / 9.5, 6 / 9.5, 8 / 9.5};
    EXPECT_EQ(positions(ticks), want);
    EXPECT_EQ(continuous_ticks(5, std::nullopt, 3, 3), (std::vector<AxisTick>{{"3", 0.5}}));
    EXPECT_EQ(ticks_labels(continuous_ticks(5, std::string("percent"), 0, 1)),
              (std::vector<std::string>{"0.0%", "20.0%", "40.0%", "60.0%", "80.0%", "100.0%"}));
}

TEST(LabelTickValues, OnAxisToleranceAndClamp) {
    const auto ticks = label_tick_values({-1e-10, -2e-8, 10.00000001, 10.0001, 5}, 0, 10, std::nullopt);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_EQ(ticks[0].position, 0.0);
    EXPECT_EQ(ticks[1].position, 1.0);
    EXPECT_EQ(ticks[2], (AxisTick{"5", 0.5}));
    // A degenerate domain keeps every value at the middle.
    EXPECT_EQ(positions(label_tick_values({1, 100}, 7, 7, std::nullopt)), (std::vector<double>{0.5, 0.5}));
}

TEST(BreaksTicks, ExplicitStepAndCount) {
    EXPECT_EQ(ticks_labels(breaks_ticks(std::nullopt, 0.25, std::nullopt, 0, 1, std::nullopt)),
              (std::vector<std::string>{"0", "0.25", "0.5", "0.75", "1"}));
    // Explicit values keep their order and drop those off the axis.
    EXPECT_EQ(ticks_labels(breaks_ticks(std::vector<double>{8, 2, 20}, 0.25, 3u, 0, 10, std::string("dollar"))),
              (std::vector<std::string>{"$8.00", "$2.00"}));
    // n_breaks 0 asks for one tick: the raw step is the whole span.
    EXPECT_EQ(ticks_labels(breaks_ticks(std::nullopt, std::nullopt, 0u, 0, 10, std::nullopt)),
              (std::vector<std::string>{"0", "10"}));
    EXPECT_EQ(breaks_ticks(std::nullopt, std::nullopt, std::nullopt, 0, 9.5, std::nullopt),
              continuous_ticks(5, std::nullopt, 0, 9.5));
    // A non-positive step falls back to the count.
    EXPECT_EQ(breaks_ticks(std::nullopt, -1.0, std::nullopt, 0, 9.5, std::nullopt),
              continuous_ticks(5, std::nullopt, 0, 9.5));
}

TEST(BreaksTicks, StepWalkIsBounded) {
    const auto ticks = breaks_ticks(std::nullopt, 1e-9, std::nullopt, 0, 1e6, std::nullopt);
    EXPECT_EQ(ticks.size(), kMaxStepTicks);
    EXPECT_TRUE(breaks_ticks(std::nullopt, 1.0, std::nullopt, -kTicksInf, 1, std::nullopt).empty());
}

TEST(ReversedTicks, PositionsMirror) {
    // Data 0..10 held negated as [-10, 0].
    const auto ticks = reversed_breaks_ticks(std::nullopt, 5.0, std::nullopt, -10, 0, std::nullopt);
    EXPECT_EQ(ticks_labels(ticks), (std::vector<std::string>{"0", "5", "10"}));
    EXPECT_EQ(positions(ticks), (std::vector<double>{1, 0.5, 0}));
}

TEST(Log10Ticks, Decades) {
    struct Case {
        double lo, hi;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0, 3, {"1", "10", "100", "1K"}},
        {1, kTicksInf, {"10", "100", "1K", "10^4", "10^5"}},
        {-kTicksInf, 2, {"10^-2", "10^-1", "1", "10", "100"}},
        {0.2, 0.8, {"0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8"}},
        {2, 2, {"2"}},
        {5, 9.5, {"10^5", "1M", "10^7", "10^8", "1B"}},
        {11.5, 12.5, {"10^12"}},
        {kTicksNaN, kTicksNaN, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ticks_labels(continuous_log10(c.lo, c.hi)), c.labels) << c.lo << " " << c.hi;
    EXPECT_EQ(positions(continuous_log10(0, 3)), (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
    EXPECT_EQ(continuous_log10(2, 2), (std::vector<AxisTick>{{"2", 0.5}}));
    EXPECT_FALSE(log10_tick(4, 0, 3));
    EXPECT_EQ(log10_tick(-3, -3, 0), (AxisTick{"10^-3", 0.5}));
}

TEST(Log10Ticks, DebugLines) {
    std::string lines;
    platform::log::set_sink([&](std::string_view record) { lines += record; });
    const auto previous = platform::log::level();
    platform::log::set_level(platform::log::Level::Debug);
    (void)continuous_log10(2, 2);
    (void)continuous_log10(0.5, kTicksInf);
    platform::log::set_level(previous);
    platform::log::set_sink({});
    EXPECT_NE(lines.find("plotdsl::axis::ticks] [ticks] continuous_log10: lo=2 hi=2\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[ticks] continuous_log10: degenerate range, falling back"), std::string::npos);
    EXPECT_NE(lines.find("[ticks] continuous_log10: lo=0.5 hi=inf"), std::string::npos);
}

TEST(CategoryTicks, PositionsAndDrops) {
    const std::vector<std::optional<std::string>> cats = {"a", std::nullopt, "c"};
    EXPECT_EQ(category_ticks(cats, -0.5, 2.5),
              (std::vector<AxisTick>{{"a", 1.0 / 6}, {"", 0.5}, {"c", 2.5 / 3}}));
    EXPECT_EQ(ticks_labels(category_ticks(cats, 0.5, 1.5)), (std::vector<std::string>{""}));
    EXPECT_EQ(positions(category_ticks(cats, 1, 1)), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_TRUE(category_ticks(cats, kTicksNaN, 1).empty());
}

// A named format whose rounding would show neighbouring ticks under one
// text takes as many more decimals as tell them apart; an axis it already
// tells apart keeps its labels.
TEST(LabelTickValues, NamedFormatsWidenWhereTicksWouldReadAlike) {
    struct Case {
        const char* format;
        std::vector<double> values;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        // "number" is no format of its own: the plain label, two decimals.
        {"number", {0, 0.001, 0.002, 0.003}, {"0", "0.001", "0.002", "0.003"}},
        {"number", {0, 0.5, 1, 1.5}, {"0", "0.50", "1", "1.50"}},
        {"compact", {1e6, 1.05e6, 1.1e6, 1.15e6, 1.2e6}, {"1.00M", "1.05M", "1.10M", "1.15M", "1.20M"}},
        {"compact", {0, 5e5, 1e6}, {"0", "500.0K", "1.0M"}},
        {"percent", {0, 0.0001, 0.0002}, {"0.00%", "0.01%", "0.02%"}},
        {"percent", {0, 0.25, 0.5}, {"0.0%", "25.0%", "50.0%"}},
        {"dollar", {0, 0.001, 0.002}, {"$0.000", "$0.001", "$0.002"}},
        {"dollar", {1000, 1000.5}, {"$1,000.00", "$1,000.50"}},
        {"comma", {1000.001, 1000.002}, {"1,000.001", "1,000.002"}},
        {"si", {1000, 1001, 1002}, {"1k", "1.001k", "1.002k"}},
        {"scientific", {1, 1.001, 1.002}, {"1.000e0", "1.001e0", "1.002e0"}},
    };
    for (const Case& c : cases) {
        const std::vector<AxisTick> ticks =
            label_tick_values(c.values, c.values.front(), c.values.back(), std::string(c.format));
        ASSERT_EQ(ticks.size(), c.labels.size()) << c.format;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i].label, c.labels[i]) << c.format << " " << i;
    }
}

}  // namespace
}  // namespace plotdsl
