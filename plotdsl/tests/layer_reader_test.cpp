/*
 * Feeds short TOML documents to the layer reader and compares the resulting LayerSpec, or the
 * exact error text, with what is expected. Most documents hold one layer and go through
 * `parse_layer`. `parse_ok` is used where the global aesthetics matter too, and `parse_error`
 * where reading has to fail. The tests share no state, so each one can run alone or in any order.
 * Between them they fix which keys become aesthetics, parameters or settings, in what order keys
 * apply, and whether a bad value is ignored, clamped or fatal.
 */
#include "plotdsl/parse/layer_reader.h"

#include <gtest/gtest.h>

#include <limits>

#include "parse_helpers.h"

namespace plotdsl {
namespace {

using testing::parse_error;
using testing::parse_layer;
using testing::parse_ok;
using testing::range_value;

// `mark` is looked at first and `type` is only a fallback. A valid `mark` hides a bad `type` ("km"
// wins over "nothing"), and a `mark` that is not a string fails at once instead of falling back to
// "bars". Names match by exact case, so "Point" is unknown.
TEST(ReadLayer, ResolvesTheMarkFromMarkOrType) {
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"geom_point\"\n").mark, MarkKind::Points);
    EXPECT_EQ(parse_layer("[[layer]]\ntype = \"bars\"\n").mark, MarkKind::Bars);
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"km\"\ntype = \"nothing\"\n").mark, MarkKind::Survival);
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"geom_nothing\"\n"), "unknown layer type: geom_nothing");
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"Point\"\n"), "unknown layer type: Point");
    EXPECT_EQ(parse_error("[[layer]]\nmark = 3\ntype = \"bars\"\n"), "'mark' must be a string");
    // The message names `mark` even when the offending key is `type`.
    EXPECT_EQ(parse_error("[[layer]]\ntype = true\n"), "'mark' must be a string");
    EXPECT_EQ(parse_error("[[layer]]\nx = \"A1:A3\"\n"), "missing required field: mark");
    EXPECT_EQ(parse_error("layer = [1]\n"), "each layer must be a table");
}

// The form of the value decides where a flat key goes: a string that reads as a cell range becomes
// an aesthetic, and other values become parameters. That is why `ymin` is mapped while `fill`,
// also a string, is not.
TEST(ReadLayer, FlatKeysMapRangesAndKeepEverythingElseAsParameters) {
    LayerSpec layer = parse_layer(R"(
[[layer]]
mark = "point"
x = "A2:A100"
fill = "#ff0000"
size = 5
ymin = "B2:B100"
)");
    ASSERT_EQ(layer.aes.size(), 2u);
    EXPECT_EQ(*layer.aes.find(AesKey(AesChannel::X)), range_value("A2:A100"));
    EXPECT_EQ(*layer.aes.find(AesKey::custom_name("ymin")), range_value("B2:B100"));
    // A count of two also shows that `mark` itself is not kept as a parameter.
    ASSERT_EQ(layer.params.size(), 2u);
    EXPECT_EQ(*layer.params.find(std::string_view("fill")), PlotValue("#ff0000"));
    EXPECT_EQ(*layer.params.find(std::string_view("size")), PlotValue(5.0));

    // A number under `x` is the parameter `x`, not an aesthetic.
    layer = parse_layer("[[layer]]\nmark = \"text\"\nx = 25\n");
    EXPECT_TRUE(layer.aes.empty());
    EXPECT_EQ(*layer.params.find(std::string_view("x")), PlotValue(25.0));
}

// The order in which keys are written has no effect: `x` stands above `[layer.aes]` here and is
// still applied after it.
TEST(ReadLayer, KeysApplyInByteOrder) {
    // "x" sorts after "aes": the flat reference wins and keeps X's place.
    LayerSpec layer = parse_layer(R"(
[[layer]]
mark = "point"
x = "B1:B10"
[layer.aes]
x = "A1:A10"
y = "C1:C10"
)");
    ASSERT_EQ(layer.aes.size(), 2u);
    // Checked by index because a lookup by key would not notice X being removed and appended after
    // Y.
    EXPECT_EQ(layer.aes[0].first, AesKey(AesChannel::X));
    EXPECT_EQ(layer.aes[0].second, range_value("B1:B10"));

    // A flat number leaves the mapping and adds the parameter.
    layer = parse_layer("[[layer]]\nmark = \"point\"\nx = 3\n[layer.aes]\nx = \"A1:A10\"\n");
    EXPECT_EQ(*layer.aes.find(AesKey(AesChannel::X)), range_value("A1:A10"));
    EXPECT_EQ(*layer.params.find(std::string_view("x")), PlotValue(3.0));

    // "params" sorts after "alpha" but before "size".
    layer = parse_layer(R"(
[[layer]]
mark = "point"
alpha = 0.3
size = 5
[layer.params]
alpha = 0.8
size = 2
)");
    // For alpha, 0.3 is stored first and then replaced by 0.8 from the table. For size, the
    // table's 2 is stored first and then replaced by the flat 5.
    EXPECT_EQ(*layer.params.find(std::string_view("alpha")), PlotValue(0.8));
    EXPECT_EQ(*layer.params.find(std::string_view("size")), PlotValue(5.0));
}

TEST(ReadLayer, ALayerConstantNeverDisplacesAMappedRange) {
    // "lng" and "lon" both name Lon; "lng" sorts first.
    const char* doc = R"(
[aes]
lng = "A1:A3"
lon = "red"
[[layer]]
mark = "geo_points"
[layer.aes]
lng = "A1:A3"
lon = "red"
)";
    PlotSpec spec = parse_ok(doc);
    // Both tables apply "lng" and then "lon" to the same key. In the layer the later constant is
    // dropped because a range is already there; in the global mapping the later value simply
    // replaces it.
    EXPECT_EQ(*spec.layers[0].aes.find(AesKey(AesChannel::Lon)), range_value("A1:A3"));
    // The global aesthetics have no such rule.
    EXPECT_EQ(*spec.aes.find(AesKey(AesChannel::Lon)), AesValue(PlotValue("red")));
}

// Stat names are case-sensitive, and an unknown one gives Identity rather than an error or the
// default of the mark. "Bin" is therefore Identity while "stat_bin" is Bin.
TEST(ReadLayer, StatNamesAndDefaults) {
    EXPECT_TRUE(std::holds_alternative<stat::Identity>(
        parse_layer("[[layer]]\nmark = \"histogram\"\nstat = \"Bin\"\n").stat));
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"histogram\"\nstat = \"stat_bin\"\n").stat,
              StatSpec(stat::Bin{30}));
    // The numbers compared with `index()` are positions in the StatSpec variant. Inserting or
    // moving an alternative shifts them here and in the table of defaults below.
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"point\"\nstat = \"cumulative\"\n").stat.index(), 10u);
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"line\"\nstat = \"stat_survival\"\n").stat.index(), 19u);
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"line\"\nstat = \"rolling\"\n").stat,
              StatSpec(stat::Rolling{"mean", 7, 1}));
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"line\"\nstat = \"function\"\n").stat,
              StatSpec(stat::Function{"square", 200}));
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"point\"\nstat = \"bin2d\"\n").stat,
              StatSpec(stat::Bin2d{30, 30}));
    EXPECT_EQ(parse_layer("[[layer]]\nmark = \"point\"\nstat = \"ellipse\"\n").stat,
              StatSpec(stat::Ellipse{0.95, 100}));

    struct Case {
        const char* mark;
        std::size_t stat;
    };
    const Case defaults[] = {{"density", 5},  {"boxplot", 7},   {"smooth", 6},   {"errorbar", 8},
                             {"pointrange", 8}, {"crossbar", 8}, {"survival", 19}, {"violin", 2},
                             {"dist", 2},     {"points", 2},    {"histogram", 2}};
    for (const Case& c : defaults) {
        const std::string doc = std::string("[[layer]]\nmark = \"") + c.mark + "\"\n";
        EXPECT_EQ(parse_layer(doc).stat.index(), c.stat) << c.mark;
    }
}

// The keys are appended after the mark line, so they may be flat keys or open a `[layer.params]`
// table. `std::get` throws if the layer did not end up with a Smooth stat. An empty result means
// that no loess span was set.
std::optional<double> loess_span_of(const std::string& keys) {
    LayerSpec layer = parse_layer("[[layer]]\nmark = \"smooth\"\n" + keys);
    return std::get<stat::Smooth>(layer.stat).loess_span;
}

// The span is clamped to 0.05 through 1.0 and is 0.75 when absent. It is set only if `method` is
// loess or lowess in any case; with another method, none, or one that is not a string, a given
// span has no effect on the stat.
TEST(ReadLayer, SmoothingOptions) {
    EXPECT_EQ(loess_span_of("method = \"LOESS\"\nspan = 0.01\n"), 0.05);
    EXPECT_EQ(loess_span_of("method = \"loess\"\nspan = 3\n"), 1.0);
    EXPECT_EQ(loess_span_of("method = \"Lowess\"\n"), 0.75);
    EXPECT_EQ(loess_span_of("[layer.params]\nmethod = \"loess\"\nspan = 0.4\n"), 0.4);
    EXPECT_EQ(loess_span_of("method = \"lm\"\nspan = 0.5\n"), std::nullopt);
    EXPECT_EQ(loess_span_of("span = 0.5\n"), std::nullopt);
    EXPECT_EQ(loess_span_of("method = 1\nspan = 0.5\n"), std::nullopt);

    LayerSpec layer = parse_layer("[[layer]]\nmark = \"smooth\"\nmethod = \"lm\"\nlevel = 0.8\n");
    EXPECT_EQ(std::get<stat::Smooth>(layer.stat).level, 0.8);
    // The options stay parameters.
    EXPECT_EQ(*layer.params.find(std::string_view("method")), PlotValue("lm"));
}

// The word is trimmed and compared without regard to case. Trimming covers Unicode white space:
// C++ expands the escapes, so the document contains a real ideographic space before "ci" and a
// real tab after it.
TEST(ReadLayer, SummaryErrorKind) {
    struct Case {
        const char* error;
        ErrorKind kind;
    };
    const Case cases[] = {{"  Standard_Error ", ErrorKind::Se}, {"se", ErrorKind::Se},
                          {"STDERR", ErrorKind::Se},            {"std_error", ErrorKind::Se},
                          {"\u3000ci\t", ErrorKind::Ci},        {"Conf", ErrorKind::Ci},
                          {"confidence", ErrorKind::Ci},        {"sd", ErrorKind::Sd},
                          {"variance", ErrorKind::Sd},          {"", ErrorKind::Sd}};
    for (const Case& c : cases) {
        LayerSpec layer = parse_layer(std::string("[[layer]]\nmark = \"errorbar\"\nerror = \"") + c.error +
                                      "\"\nlevel = 0.9\n");
        const auto& summary = std::get<stat::Summary>(layer.stat);
        EXPECT_EQ(summary.error, c.kind) << c.error;
        EXPECT_EQ(summary.level, 0.9);
    }
    // No `stat` is given, so the level has to reach the stat that the mark brings by default.
    LayerSpec km = parse_layer("[[layer]]\nmark = \"km\"\nlevel = 0.99\n");
    EXPECT_EQ(std::get<stat::KaplanMeier>(km.stat).level, 0.99);
}

// Fractions are cut off (2.9 gives 2), anything below 1 and NaN give 1, and large values stop at
// the 32-bit maximum. Converting an out-of-range double or NaN straight to an unsigned integer is
// undefined in C++, so the limits must be applied before the conversion. A quoted number is not
// read as a number.
TEST(ReadLayer, YAxisSaturatesAndStartsAtOne) {
    struct Case {
        const char* value;
        std::uint32_t axis;
    };
    const Case cases[] = {{"0", 1},     {"1", 1},   {"-4", 1},          {"2.9", 2},  {"3", 3},
                          {"1e12", 4294967295u},   {"inf", 4294967295u}, {"nan", 1},
                          {"\"2\"", 1}, {"1.99", 1}};
    for (const Case& c : cases) {
        LayerSpec layer = parse_layer(std::string("[[layer]]\nmark = \"line\"\ny_axis = ") + c.value + "\n");
        EXPECT_EQ(layer.y_axis, c.axis) << c.value;
    }
}

// One hover key is enough to create the style, and without one it stays empty. Opacity is clamped
// to 0 through 1.
TEST(ReadLayer, HoverStyle) {
    EXPECT_FALSE(parse_layer("[[layer]]\nmark = \"bars\"\n").hover);
    LayerSpec layer = parse_layer("[[layer]]\nmark = \"bars\"\nhover_opacity = 1.5\n");
    EXPECT_EQ(layer.hover->opacity, 1.0f);
    layer = parse_layer("[[layer]]\nmark = \"bars\"\nhover_opacity = -2\n");
    EXPECT_EQ(layer.hover->opacity, 0.0f);
    layer = parse_layer("[[layer]]\nmark = \"bars\"\nhover_color = 5\n");
    ASSERT_TRUE(layer.hover);
    // A value of the wrong type still creates the style but leaves its fields at their defaults,
    // and the key does not turn into a parameter.
    EXPECT_EQ(*layer.hover, HoverStyle{});
    EXPECT_FALSE(layer.params.contains(std::string_view("hover_color")));
    layer = parse_layer(R"(
[[layer]]
mark = "bars"
hover_color = "#111111"
hover_fill = "#222222"
hover_size = 4
hover_stroke_width = 1.5
)");
    EXPECT_EQ(*layer.hover, (HoverStyle{"#111111", "#222222", 4.0f, 1.5f, std::nullopt}));
}

TEST(ReadLayer, SettingsOfTheWrongFormAreIgnored) {
    LayerSpec layer = parse_layer(R"(
[[layer]]
mark = "beeswarm"
hide = "yes"
header = 0
stat = 4
tooltip = 7
position = 1
aes = 3
params = "size"
)");
    EXPECT_FALSE(layer.hidden);
    EXPECT_TRUE(layer.header);  // beeswarm layers read a header row by default
    EXPECT_FALSE(layer.tooltip);
    EXPECT_EQ(layer.position, Position{});
    EXPECT_TRUE(layer.aes.empty());
    // The ignored settings must not reappear as parameters, which is what happens to ordinary
    // unknown keys.
    EXPECT_TRUE(layer.params.empty());

    layer = parse_layer(R"(
[[layer]]
mark = "beeswarm"
hide = true
header = false
tooltip = "{x}: {y}"
position = "dodge"
)");
    EXPECT_TRUE(layer.hidden);
    EXPECT_FALSE(layer.header);
    EXPECT_EQ(layer.tooltip, "{x}: {y}");
    EXPECT_EQ(layer.position, (Position{PositionKind::Dodge, 0.9, 0.0}));
    EXPECT_FALSE(parse_layer("[[layer]]\nmark = \"point\"\n").header);
}

// Words match by exact case, and an unrecognised word gives the same default Position as
// "identity", so a misspelling raises no error.
TEST(ReadLayer, PositionWords) {
    EXPECT_EQ(parse_position("stack"), Position{PositionKind::Stack});
    EXPECT_EQ(parse_position("fill"), Position{PositionKind::Fill});
    EXPECT_EQ(parse_position("jitter"), (Position{PositionKind::Jitter, 0.4, 0.0}));
    EXPECT_EQ(parse_position("Stack"), Position{});
    EXPECT_EQ(parse_position("identity"), Position{});
}

// Tables, dates and times have no literal form. As a flat key, as an aesthetic or deep inside an
// array they fail the whole layer; only entries of `[layer.params]` are skipped one by one.
TEST(ReadLayer, ValuesWithoutALiteralFormFailTheLayer) {
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"point\"\n[layer.data]\nsheet = \"S\"\n"),
              "unsupported TOML value type");
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"text\"\n[layer.aes.label]\nfrom = \"A1:A2\"\n"),
              "unsupported TOML value type");
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"point\"\nwhen = 1979-05-27\n"),
              "unsupported TOML value type");
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"point\"\nstops = [1, [2, 12:00:00]]\n"),
              "unsupported TOML value type");
    // Parameters that cannot be converted are dropped instead.
    LayerSpec layer = parse_layer("[[layer]]\nmark = \"point\"\n[layer.params]\nwhen = 1979-05-27\nsize = 2\n");
    ASSERT_EQ(layer.params.size(), 1u);
    EXPECT_EQ(layer.params[0].first, "size");
    // Arrays become lists.
    layer = parse_layer("[[layer]]\nmark = \"point\"\nstops = [1, \"a\", [true]]\n");
    // Integers are stored as doubles, so 1 compares equal to 1.0, and nested arrays stay nested.
    EXPECT_EQ(*layer.params.find(std::string_view("stops")),
              PlotValue(PlotValue::List{PlotValue(1.0), PlotValue("a"), PlotValue(PlotValue::List{PlotValue(true)})}));
}

// The first layer is valid on its own, yet the result is just the error of the second.
TEST(ReadLayer, ASecondFailingLayerGivesNoPartialResult) {
    EXPECT_EQ(parse_error("[[layer]]\nmark = \"point\"\n[[layer]]\nmark = \"pointz\"\n"),
              "unknown layer type: pointz");
}

}  // namespace
}  // namespace plotdsl
