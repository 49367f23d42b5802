/*
 * Parses short TOML texts and pins what their scale entries become in the PlotSpec: typed scales,
 * extra y axes and the flags that hide an axis. The tests of a single table go through scales_of,
 * which adds the table header, and mostly on through only_scale, which narrows the result to one
 * expected alternative; tests over several tables call parse_ok directly. Much of what is pinned
 * is lenient reading, where a value of the wrong kind or an unknown word ends in a default, an
 * unset option or no scale.
 */
#include "plotdsl/parse/scale_reader.h"

#include <gtest/gtest.h>

#include <limits>

#include "parse_helpers.h"

namespace plotdsl {
namespace {

using testing::parse_ok;

// Stands for the open end of an extra axis's limits: min = 0 alone reads as (0, inf), max = 10
// alone as (-inf, 10).
constexpr double kScaleReaderInf = std::numeric_limits<double>::infinity();
// The count that numbers too large for 64 bits saturate to, 18446744073709551615.
constexpr std::uint64_t kMaxCount = std::numeric_limits<std::uint64_t>::max();

// The scales a `[scale.<name>]` table with the given lines reads into.
std::vector<ScaleSpec> scales_of(const std::string& name, const std::string& lines) {
    // The name goes into the header unquoted, so it has to be a valid bare TOML key.
    return parse_ok("[scale." + name + "]\n" + lines).scales;
}

// Returns the one scale read, as the alternative the caller names. A wrong count or alternative is
// recorded as a failure and a default Variant comes back, so the caller's own checks still run;
// Variant must be default constructible for that. The ASSERT_ macros can't serve here, because
// they return without a value.
template <class Variant>
Variant only_scale(const std::string& name, const std::string& lines) {
    auto scales = scales_of(name, lines);
    EXPECT_EQ(scales.size(), 1u) << name << "\n" << lines;
    // EXPECT_EQ does not stop the function, so the size is tested again before scales[0] is
    // touched.
    if (scales.size() != 1 || !std::holds_alternative<Variant>(scales[0])) {
        ADD_FAILURE() << "unexpected scale for " << name << "\n" << lines;
        return Variant{};
    }
    return std::get<Variant>(scales[0]);
}

TEST(ReadScale, PositionAxesByType) {
    auto x = only_scale<scale::XContinuous>("x", "limits = [0, 100]\n");
    EXPECT_EQ(x.options.limits, NumberPair(0, 100));
    // A type that is not text counts as no type, which on x means a continuous axis with default
    // options.
    EXPECT_EQ(only_scale<scale::XContinuous>("x", "type = 5\n").options, AxisOptions{});
    EXPECT_EQ(only_scale<scale::YContinuous>("y", "type = \"continuous\"\n").options, AxisOptions{});
    // Transforms read no further keys.
    EXPECT_EQ(scales_of("y", "type = \"log10\"\nlimits = [1, 1000]\n")[0].index(), 19u);

    struct Case {
        const char* name;
        const char* type;
        // Index of the expected alternative within ScaleSpec, or empty where no scale may come
        // out. Reordering the variant's alternatives changes these numbers.
        std::optional<std::size_t> tag;
    };
    // Type names are case sensitive ("log10" is read, "Log10" is not) and depend on the entry:
    // "viridis" gives 15 for stroke but nothing for fill. Some are synonyms, as "manual" and
    // "categorical" both give 8 for fill. Among the transforms x has the even index and y the odd
    // one after it: sqrt is 26 on x and 27 on y.
    const Case cases[] = {
        {"x", "log", 18},       {"y", "log10", 19},    {"x", "log2", 20},    {"y", "log2", 21},
        {"x", "ln", 22},        {"y", "ln", 23},       {"x", "reverse", 24}, {"y", "reverse", 25},
        {"x", "sqrt", 26},      {"y", "sqrt", 27},     {"x", "date", 0},     {"y", "time", 1},
        {"x", "datetime", 0},   {"x", "discrete", 4},  {"y", "discrete", 5}, {"y", "Log10", {}},
        {"x", "linear", {}},    {"fill", "manual", 8}, {"fill", "categorical", 8},
        {"fill", "brewer", 9},  {"fill", "gradient", 16}, {"fill", "viridis", {}},
        {"stroke", "manual", 6}, {"stroke", "categorical", 6}, {"stroke", "brewer", 7},
        {"stroke", "gradient", 14}, {"stroke", "viridis", 15}, {"size", "continuous", 10},
        {"alpha", "continuous", 11}, {"size", "manual", {}}, {"color", "manual", {}},
        {"shape", "manual", {}}, {"text_color", "manual", {}},
    };
    for (const Case& c : cases) {
        auto scales = scales_of(c.name, std::string("type = \"") + c.type + "\"\n");
        if (!c.tag) {
            EXPECT_TRUE(scales.empty()) << c.name << " " << c.type;
            continue;
        }
        // Must stop the test on a wrong size, since the next check indexes the vector.
        ASSERT_EQ(scales.size(), 1u) << c.name << " " << c.type;
        EXPECT_EQ(scales[0].index(), *c.tag) << c.name << " " << c.type;
    }
    // Without a type only x and y give a scale.
    EXPECT_TRUE(scales_of("fill", "palette = \"Set2\"\n").empty());
    EXPECT_TRUE(scales_of("size", "range = [1, 4]\n").empty());
}

TEST(ReadScale, AxisOptions) {
    auto x = only_scale<scale::XContinuous>("x", R"(
labels_format = "percent"
labels_rotation = 45
breaks_by = 2.5
n_breaks = 6
min = 0
max = 10
)");
    EXPECT_EQ(x.options.labels_format, "percent");
    EXPECT_EQ(x.options.labels_rotation, 45.0f);
    EXPECT_EQ(x.options.breaks_by, 2.5);
    EXPECT_EQ(x.options.n_breaks, 6u);
    // With no limits key in the table, the pair is built from min and max.
    EXPECT_EQ(x.options.limits, NumberPair(0, 10));
    EXPECT_FALSE(x.options.breaks);
    EXPECT_FALSE(x.options.labels);

    // "min" alone, or a "max" that is no number, gives no limits; nothing
    // orders the pair.
    EXPECT_FALSE(only_scale<scale::XContinuous>("x", "min = 0\n").options.limits);
    EXPECT_FALSE(only_scale<scale::XContinuous>("x", "min = 0\nmax = \"5\"\n").options.limits);
    EXPECT_EQ(only_scale<scale::XContinuous>("x", "limits = [9, 1]\n").options.limits, NumberPair(9, 1));
    // Three numbers are no pair: min and max step in.
    EXPECT_EQ(only_scale<scale::XContinuous>("x", "limits = [1, 2, 3]\nmin = 0\nmax = 9\n").options.limits,
              NumberPair(0, 9));
    EXPECT_FALSE(only_scale<scale::XContinuous>("x", "limits = [1, \"2\"]\n").options.limits);
    EXPECT_FALSE(only_scale<scale::XContinuous>("x", "labels_format = 3\n").options.labels_format);
}

TEST(ReadScale, CountsSaturate) {
    struct Case {
        const char* value;
        // Empty means the option stays unset, which is not the same as a stored 0: "-5" stores 0,
        // a quoted "4" stores nothing.
        std::optional<std::uint64_t> count;
    };
    // Fractions are cut off, negatives and nan become 0, and values too large become the maximum.
    // Numbers pass through a double on the way: 18446744073709551615.0 rounds up to 2^64, one past
    // the largest count, and so saturates, while 9007199254740993 is 2^53 + 1, which a double
    // can't hold, and arrives as 9007199254740992.
    const Case cases[] = {{"-5", 0u},  {"4.9", 4u},  {"inf", kMaxCount}, {"-inf", 0u},
                          {"nan", 0u}, {"1e30", kMaxCount}, {"18446744073709551615.0", kMaxCount},
                          {"9007199254740993", 9007199254740992u}, {"\"4\"", std::nullopt}};
    for (const Case& c : cases) {
        auto x = only_scale<scale::XContinuous>("x", std::string("n_breaks = ") + c.value + "\n");
        EXPECT_EQ(x.options.n_breaks, c.count) << c.value;
    }
}

TEST(ReadScale, DateAxes) {
    struct Case {
        const char* breaks;
        DateInterval interval;
    };
    // The word is matched without regard to case and after trimming, which covers Unicode spaces
    // such as U+00A0 and U+2003 too. The doubled backslashes leave the escapes for the TOML parser
    // to resolve. A bare "m" names no interval, though "mo" does.
    const Case cases[] = {
        {"\" Months \"", DateInterval::Month}, {"\"mo\"", DateInterval::Month},
        {"\"m\"", DateInterval::None},         {"7", DateInterval::None},
        {"\"D\"", DateInterval::Day},          {"\"days\"", DateInterval::Day},
        {"\"wk\"", DateInterval::Week},        {"\"\\tWeeks\\n\"", DateInterval::Week},
        {"\"Q\"", DateInterval::Quarter},      {"\"quarters\"", DateInterval::Quarter},
        {"\"yr\"", DateInterval::Year},        {"\"\\u00a0year\\u2003\"", DateInterval::Year},
        {"\"fortnight\"", DateInterval::None}, {"true", DateInterval::None},
    };
    for (const Case& c : cases) {
        auto x = only_scale<scale::XDate>("x", std::string("type = \"date\"\nbreaks_by = ") + c.breaks + "\n");
        EXPECT_EQ(x.options.breaks_by, c.interval) << c.breaks;
    }
    auto y = only_scale<scale::YDate>("y", R"(
type = "datetime"
labels_format = "%b %Y"
labels_rotation = -30
n_breaks = 8
limits = [19000, 19500]
)");
    // A missing key leaves the option unset, whereas an unknown word or a non-text value sets it
    // to DateInterval::None.
    EXPECT_FALSE(only_scale<scale::YDate>("y", "type = \"date\"\n").options.breaks_by);
    EXPECT_EQ(y.options.labels_format, "%b %Y");
    EXPECT_EQ(y.options.labels_rotation, -30.0f);
    EXPECT_EQ(y.options.n_breaks, 8u);
    EXPECT_EQ(y.options.limits, NumberPair(19000, 19500));
    // A date axis takes a pair only: no min and max fallback.
    EXPECT_FALSE(only_scale<scale::XDate>("x", "type = \"date\"\nlimits = [1, 2, 3]\nmin = 0\nmax = 1\n")
                     .options.limits);
    // Its ends written as dates: texts YYYY-MM-DD, TOML dates and date-times
    // (UTC), each its day number; an end that is no date gives no limits.
    struct DateLimits {
        const char* limits;
        std::optional<NumberPair> want;
    };
    // Days count from 1970-01-01, so 1969-12-31 is -1. 2024-01-01 is 19723, and 31 + 29 + 30 days
    // later 2024-03-31 is 19813. 10:00 at +02:00 is 08:00 UTC, hence 8.0 / 24; a time without an
    // offset counts as UTC, so 06:00 adds 0.25. A date and a plain day number may share a pair.
    const DateLimits date_limits[] = {
        {"[\"2024-01-01\", \"2024-03-31\"]", NumberPair(19723, 19813)},
        {"[2024-01-01, 2024-03-31]", NumberPair(19723, 19813)},
        {"[1969-12-31, 19723]", NumberPair(-1, 19723)},
        {"[2024-01-01T12:00:00Z, 2024-01-01T10:00:00+02:00]", NumberPair(19723.5, 19723 + 8.0 / 24)},
        {"[2024-01-01T06:00:00, 2024-01-02]", NumberPair(19723.25, 19724)},
        {"[\"2024-13-01\", \"2024-03-31\"]", std::nullopt},
        {"[\"March\", \"2024-03-31\"]", std::nullopt},
        {"[\"2024-01-01\"]", std::nullopt},
    };
    for (const DateLimits& c : date_limits) {
        const auto x = only_scale<scale::XDate>("x", std::string("type = \"date\"\nlimits = ") + c.limits + "\n");
        // Both sides must agree on presence before either optional is dereferenced below.
        ASSERT_EQ(x.options.limits.has_value(), c.want.has_value()) << c.limits;
        if (!c.want) continue;
        EXPECT_EQ(x.options.limits->first, c.want->first) << c.limits;
        EXPECT_NEAR(x.options.limits->second, c.want->second, 1e-12) << c.limits;
    }
}

TEST(ReadScale, DiscreteAxes) {
    // Discrete limits keep the written order and drop entries that are not text, here the 1.
    auto x = only_scale<scale::XDiscrete>("x", "type = \"discrete\"\nlimits = [\"b\", \"a\", 1]\nlabels_rotation = 90\n");
    EXPECT_EQ(x.options.limits, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(x.options.labels_rotation, 90.0f);
    // A list without any text still sets the limits, to an empty list; a lone text in place of a
    // list, as checked next, leaves them unset.
    EXPECT_EQ(only_scale<scale::XDiscrete>("x", "type = \"discrete\"\nlimits = [1, 2]\n").options.limits,
              std::vector<std::string>{});
    EXPECT_FALSE(only_scale<scale::XDiscrete>("x", "type = \"discrete\"\nlimits = \"b\"\n").options.limits);
}

TEST(ReadScale, ColourScales) {
    // An empty palette falls back to the values.
    EXPECT_EQ(only_scale<scale::FillManual>("fill", "type = \"manual\"\npalette = []\nvalues = [\"#111111\", 3, \"#222222\"]\n")
                  .values,
              (std::vector<std::string>{"#111111", "#222222"}));
    // A palette given as one text becomes a list of one entry and wins over the values.
    EXPECT_EQ(only_scale<scale::FillManual>("fill", "type = \"manual\"\npalette = \"Set2\"\nvalues = [\"#111111\"]\n")
                  .values,
              std::vector<std::string>{"Set2"});
    EXPECT_EQ(only_scale<scale::StrokeManual>("stroke", "type = \"categorical\"\n").values,
              std::vector<std::string>{});

    struct Case {
        const char* palette;
        BrewerPalette expected;
    };
    // Names match by exact case, so "blues" falls back to Set1 just as the number 3 does. "Grays"
    // is accepted as another spelling of Greys.
    const Case palettes[] = {{"\"Grays\"", BrewerPalette::Greys}, {"\"Greys\"", BrewerPalette::Greys},
                             {"\"blues\"", BrewerPalette::Set1},  {"\"Purples\"", BrewerPalette::Purples},
                             {"\"Paired\"", BrewerPalette::Paired}, {"3", BrewerPalette::Set1},
                             {"\"Spectral\"", BrewerPalette::Spectral}};
    for (const Case& c : palettes) {
        auto fill = only_scale<scale::FillBrewer>("fill", std::string("type = \"brewer\"\npalette = ") + c.palette + "\n");
        EXPECT_EQ(fill.options.palette, c.expected) << c.palette;
        EXPECT_EQ(fill.options.direction, 1);
    }
    // Enumerator numbers and the order and size of the palette table are pinned as well: a palette
    // inserted ahead of Purples or Pastel1 fails here.
    EXPECT_EQ(static_cast<int>(BrewerPalette::Greys), 13);
    EXPECT_EQ(static_cast<int>(BrewerPalette::Purples), 12);
    EXPECT_EQ(brewer_palette_info(BrewerPalette::Dark2).description, "8 dark qualitative");
    EXPECT_EQ(brewer_palettes()[3].name, "Pastel1");
    EXPECT_EQ(brewer_palettes().size(), 35u);

    // A colour that is not text, like high = 4, leaves the default in place.
    auto gradient = only_scale<scale::FillGradient>("fill", "type = \"gradient\"\nlow = \"\"\nhigh = 4\n");
    EXPECT_EQ(gradient.colours.low, "");
    EXPECT_EQ(gradient.colours.high, "#08306b");
    EXPECT_EQ(only_scale<scale::StrokeGradient>("stroke", "type = \"gradient\"\n").colours, ColourGradient{});
}

TEST(ReadScale, DirectionsClampAndTruncate) {
    struct Case {
        const char* value;
        int direction;
    };
    // Directions are cut towards zero and held within -128 to 127, not reduced to a sign: -3.7
    // gives -3, 0.9 gives 0 and 1000 gives 127. nan becomes 0, while text leaves the default of 1.
    const Case cases[] = {{"-1", -1},  {"1000", 127}, {"-3.7", -3}, {"\"up\"", 1}, {"-1000", -128},
                          {"nan", 0},  {"0.9", 0},    {"inf", 127}, {"127.9", 127}, {"-128.5", -128}};
    for (const Case& c : cases) {
        auto viridis = only_scale<scale::StrokeViridis>("stroke", std::string("type = \"viridis\"\ndirection = ") + c.value + "\n");
        EXPECT_EQ(viridis.direction, c.direction) << c.value;
        auto brewer = only_scale<scale::StrokeBrewer>("stroke", std::string("type = \"brewer\"\ndirection = ") + c.value + "\n");
        EXPECT_EQ(brewer.options.direction, c.direction) << c.value;
    }
}

TEST(ReadScale, SizeAndOpacityRanges) {
    // The range is optional: the scale is still made without one, and a list of a single number
    // counts as none.
    EXPECT_FALSE(only_scale<scale::SizeRange>("size", "type = \"continuous\"\n").range);
    EXPECT_EQ(only_scale<scale::SizeRange>("size", "type = \"continuous\"\nrange = [1, 6]\n").range, NumberPair(1, 6));
    EXPECT_EQ(only_scale<scale::AlphaRange>("alpha", "type = \"continuous\"\nrange = [0.2, 1.0]\n").range,
              NumberPair(0.2, 1.0));
    EXPECT_FALSE(only_scale<scale::AlphaRange>("alpha", "type = \"continuous\"\nrange = [0.2]\n").range);
}

// Entries y2 and up become extra axes instead of scales. Unlike on x, where min alone gives no
// limits, one bound is enough here and the other end stays infinite.
TEST(ReadExtraAxis, FieldsAndHalfOpenLimits) {
    PlotSpec spec = parse_ok(R"(
[scale.y2]
label = "Revenue"
position = "left"
color = "#ff0000"
n_breaks = 4.5
breaks_by = 100
labels_format = "currency"
labels_rotation = 15
hide = true
min = 0
[scale.y3]
max = 10
position = 3
hide = 1
[scale.y4]
limits = [1, 2]
min = 5
)");
    ASSERT_EQ(spec.extra_y_axes.size(), 3u);
    // Refers into spec, so it must not be read once spec is assigned again further down.
    const ExtraAxisSpec& y2 = spec.extra_y_axes[0];
    EXPECT_EQ(y2.index, 2u);
    EXPECT_EQ(y2.label, "Revenue");
    EXPECT_EQ(y2.position, "left");
    EXPECT_EQ(y2.color, "#ff0000");
    EXPECT_EQ(y2.n_breaks, 4u);
    EXPECT_EQ(y2.breaks_by, 100.0);
    EXPECT_EQ(y2.labels_format, "currency");
    EXPECT_EQ(y2.labels_rotation, 15.0f);
    EXPECT_TRUE(y2.hide);
    EXPECT_EQ(y2.limits, NumberPair(0, kScaleReaderInf));
    EXPECT_EQ(spec.extra_y_axes[1].limits, NumberPair(-kScaleReaderInf, 10));
    EXPECT_EQ(spec.extra_y_axes[1].position, "right");
    // Only a TOML boolean hides the axis; the number 1 does not.
    EXPECT_FALSE(spec.extra_y_axes[1].hide);
    // A valid limits pair takes precedence, so min = 5 has no effect.
    EXPECT_EQ(spec.extra_y_axes[2].limits, NumberPair(1, 2));
    // Axis hiding by scale entry is for x and y only.
    EXPECT_FALSE(spec.hide_y_axis);
    EXPECT_TRUE(spec.scales.empty());

    // A plain number still gives the axis, with every default.
    spec = parse_ok("[scale]\ny2 = 5\n");
    ASSERT_EQ(spec.extra_y_axes.size(), 1u);
    ExtraAxisSpec expected;
    expected.index = 2;
    EXPECT_EQ(spec.extra_y_axes[0], expected);
}

TEST(ReadScaleTable, EntryNames) {
    // y1 is another name for y, and the digits are read as a number: "y+3" gives 3 and y02 gives
    // 2. y0 and y4294967296, which is 2^32, give neither a scale nor an extra axis.
    PlotSpec spec = parse_ok(R"(
[scale.y1]
hide = true
type = "log"
[scale.y0]
type = "log"
[scale."y+3"]
[scale.y02]
[scale.y4294967296]
[scale.x]
hide = true
type = "sqrt"
)");
    // Hiding and scaling are independent: x is hidden and still gets its sqrt scale below.
    EXPECT_TRUE(spec.hide_x_axis);
    EXPECT_TRUE(spec.hide_y_axis);
    // Key order: x, y+3, y0, y02, y1, y4294967296.
    ASSERT_EQ(spec.scales.size(), 2u);
    EXPECT_EQ(spec.scales[0].index(), 26u);  // x sqrt
    EXPECT_EQ(spec.scales[1].index(), 19u);  // y1 read as y
    ASSERT_EQ(spec.extra_y_axes.size(), 2u);
    // Extra axes follow the order of their keys, not of their indices; "+" sorts before "0", so
    // axis 3 precedes axis 2.
    EXPECT_EQ(spec.extra_y_axes[0].index, 3u);
    EXPECT_EQ(spec.extra_y_axes[1].index, 2u);

    EXPECT_FALSE(parse_ok("[scale.y]\nhide = \"true\"\n").hide_y_axis);
    // A scale key that is not a table is passed over and yields no scales.
    EXPECT_TRUE(parse_ok("scale = 5\n").scales.empty());
}

}  // namespace
}  // namespace plotdsl
