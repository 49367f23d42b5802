/*
 * Checks how sparkline text is read and written. Kind names and option text are parsed into a
 * SparklineKind and a SparklineOptions, from_args joins these with the values into one payload
 * string, and parse_sparkline_values turns separated numbers into values with gaps. The decimal
 * helpers tested last use the same spelling the payloads show: no exponent, however long the
 * number.
 */
#include "sheetcore/sparkline.h"

#include "sheetcore/decimal_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sheetcore {
namespace {

using Values = std::vector<std::optional<double>>;

// Empty text falls back to Line while an unknown name gives None, so the two stay distinguishable.
// Plurals are not accepted in general: "bars" is a name, "lines" is not.
TEST(SparklineKind, NamesReadTrimmedWithoutCase) {
    struct Case {
        const char* text;
        SparklineKind::Kind kind;
    } cases[] = {
        {"", SparklineKind::Line},         {"line", SparklineKind::Line},      {" Column ", SparklineKind::Column},
        {"bar", SparklineKind::Column},    {"bars", SparklineKind::Column},    {"COL", SparklineKind::Column},
        {"winloss", SparklineKind::WinLoss}, {"Win/Loss", SparklineKind::WinLoss},
        {"win-loss", SparklineKind::WinLoss}, {"area", SparklineKind::Area}, {"pie", SparklineKind::None},
        {"lines", SparklineKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(SparklineKind::parse(c.text).kind, c.kind) << c.text;
    // name() gives one spelling whichever alias was read: Column, also reached by "bar" and "col",
    // is written "bars", the word the payload carries.
    EXPECT_EQ(SparklineKind(SparklineKind::Column).name(), "bars");
    EXPECT_EQ(SparklineKind(SparklineKind::WinLoss).name(), "winloss");
}

TEST(SparklineOptions, PartsApplyLeftToRight) {
    SparklineOptions o;
    ASSERT_TRUE(parse_sparkline_options("ymin=0; ymax = 10 ;markers=first,LAST", o));
    EXPECT_EQ(o.ymin, 0.0);
    EXPECT_EQ(o.ymax, 10.0);
    EXPECT_TRUE(o.first);
    EXPECT_TRUE(o.last);
    EXPECT_FALSE(o.minmax);
    // The payload has its own option order, markers before the limits, although the input gave
    // ymin first.
    EXPECT_EQ(SparklineSpec::from_args(SparklineKind::Line, {1.0}, o),
              std::string(kSparklineMarker) + "SPK1|line|markers=first,last;ymin=0;ymax=10|1");

    SparklineOptions later;
    // The last value of a repeated key wins, so ymin ends at -2.5. The blank item in " , min" is
    // skipped, not reported as a bad marker.
    ASSERT_TRUE(parse_sparkline_options("ymin=1;ymin=-2.5;markers=max;markers= , min", later));
    EXPECT_EQ(later.ymin, -2.5);
    EXPECT_TRUE(later.minmax);

    for (const char* blank : {";;", "", " ; "}) {
        SparklineOptions untouched;
        EXPECT_TRUE(parse_sparkline_options(blank, untouched)) << blank;
        EXPECT_EQ(untouched, SparklineOptions{});
    }
}

TEST(SparklineOptions, FailuresQuoteTheOffendingText) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"ymin=abc", "bad ymin \"abc\""},
        {"ymin=inf", "bad ymin \"inf\""},
        {"ymax=NaN", "bad ymax \"NaN\""},
        {"markers=peak", "bad marker \"peak\""},
        {"markers=first,PEAK", "bad marker \"peak\""},
        {"Width=3", "unknown option \"width\""},
        {"solid", "option \"solid\" is not key=value"},
        {"color=red", "bad color \"red\""},
        {"negcolor=#12", "bad negcolor \"#12\""},
        {"ymin=1; solid ;ymax=x", "option \"solid\" is not key=value"},
    };
    // The first bad part decides the message: the last row reports "solid", not the later ymax=x.
    // Keys and marker names are quoted in lower case, numbers as typed.
    for (const Case& c : cases) {
        SparklineOptions o;
        const platform::Result<void> r = parse_sparkline_options(c.text, o);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.message(), c.message) << c.text;
    }
    SparklineOptions partial;
    EXPECT_FALSE(parse_sparkline_options("ymin=3;bogus=1", partial));
    EXPECT_EQ(partial.ymin, 3.0);  // earlier parts stay applied
}

TEST(SparklinePayload, ColoursAndNumbers) {
    SparklineOptions o;
    ASSERT_TRUE(parse_sparkline_options("color=#FF0000; negcolor=#00000080", o));
    EXPECT_EQ(SparklineSpec::from_args(SparklineKind::Column, {}, o),
              std::string(kSparklineMarker) + "SPK1|bars|color=#ff0000ff;negcolor=#00000080|");
    // Channels are clamped to 0..1 before scaling: 2.0 becomes ff, -0.5 becomes 00, and 0.5 * 255
    // = 127.5 rounds up to 128, hex 80.
    EXPECT_EQ(sparkline_color_text(Rgba{2.0f, -0.5f, 0.5f, 1.0f}), "#ff0080ff");

    // The leading bytes are spelled out instead of using kSparklineMarker, so changing the
    // constant fails here. A gap is written as nothing between two commas.
    EXPECT_EQ(SparklineSpec::from_args(SparklineKind::Line, {1.0, std::nullopt, 3.0}, SparklineOptions{}),
              "\xEE\x80\x80SPK1|line||1,,3");
    EXPECT_EQ(SparklineSpec::from_args(SparklineKind::Area, {0.5, 100.0, -3.0, 0.001, 1e21}, SparklineOptions{}),
              "\xEE\x80\x80SPK1|area||0.5,100,-3,0.001,1000000000000000000000");
}

TEST(SparklineValues, UnreadablePartsAreGaps) {
    const Values want = {1.0, std::nullopt, std::nullopt, 3.0};
    EXPECT_EQ(parse_sparkline_values("1,,x,3", ','), want);
    // Parts are not trimmed, so " 2" is a gap, and empty text is one gap, not an empty list.
    EXPECT_EQ(parse_sparkline_values(" 2", ','), Values{std::nullopt});
    EXPECT_EQ(parse_sparkline_values("", ','), Values{std::nullopt});
    EXPECT_EQ(parse_sparkline_values("nan;inf;-1e2", ';'), (Values{std::nullopt, std::nullopt, -100.0}));
}

TEST(DecimalText, ShortestPositional) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {{0.5, "0.5"},       {100, "100"},         {-3, "-3"},     {0.001, "0.001"},
                 {1e-7, "0.0000001"}, {0.1 + 0.2, "0.30000000000000004"}, {1e20, "100000000000000000000"},
                 {std::numeric_limits<double>::infinity(), "inf"}};
    // The text is the shortest that still reads back as the same double, which is why 0.1 + 0.2
    // needs 17 digits.
    for (const Case& c : cases) EXPECT_EQ(shortest_decimal(c.x), c.text) << c.text;
    EXPECT_EQ(plain_number_text(5.0), "5");
    EXPECT_EQ(plain_number_text(1e15), "1000000000000000");
    EXPECT_EQ(plain_number_text(2.5), "2.5");
    EXPECT_EQ(parse_decimal("1e3"), 1000.0);
    EXPECT_EQ(parse_decimal(".5"), 0.5);
    EXPECT_EQ(parse_decimal(" 1"), std::nullopt);
    EXPECT_EQ(parse_decimal("1e"), std::nullopt);
}

}  // namespace
}  // namespace sheetcore
