/*
 * Checks the steps that turn a parsed layer into drawable marks: resolving its style, reading
 * typed parameters, parsing line types, placing categories and filling tooltips.
 * resolve_layer_style comes first, and its result is handed to the read_params function of a mark,
 * which applies the mark's own defaults. A value of the wrong kind is generally not converted but
 * replaced by a default. The last test builds marks on two threads to check that their hover ids
 * stay distinct.
 */
#include "plotdsl/builder/mark_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "plotdsl/marks/bars.h"
#include "plotdsl/marks/errorbar.h"
#include "plotdsl/marks/histogram.h"
#include "plotdsl/marks/line.h"
#include "plotdsl/marks/points.h"
#include "plotdsl/scale/category_positions.h"
#include "plotdsl/tests/mark_helpers.h"
#include "plotdsl/tests/nan_equal.h"
#include "plotdsl/tests/parse_helpers.h"

namespace plotdsl {
namespace {

using testing::parse_layer;
using testing::parse_ok;

// NaN stands for a missing position. It is unequal to itself, so results that may contain it are
// compared with isnan or expect_numbers instead of ==.
constexpr double kMarkFrameNaN = std::numeric_limits<double>::quiet_NaN();

// The given lines follow the mark inside the same layer table, so they must not open another
// table; an empty text tests the defaults.
LayerSpec mark_frame_layer_with(const std::string& mark, const std::string& lines) {
    return parse_layer("[[layer]]\nmark = \"" + mark + "\"\n" + lines);
}

// Numbers are limited to 0 through 1. A text or a flag counts as no value and gives the default 1,
// so `"0.5"` is not read as a half.
TEST(LayerStyle, AlphaIsClampedAndReadOnlyAsANumber) {
    const struct {
        const char* line;
        float alpha;
    } cases[] = {{"alpha = 1.7\n", 1.0f}, {"alpha = -0.2\n", 0.0f}, {"alpha = \"0.5\"\n", 1.0f},
                 {"alpha = 0.25\n", 0.25f}, {"alpha = true\n", 1.0f}, {"", 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_layer_style(mark_frame_layer_with("points", c.line), PlotStyle{}, 0).alpha, c.alpha) << c.line;
    }
    // NaN passes through the limits unchanged, so code that uses alpha can still meet it.
    EXPECT_TRUE(std::isnan(resolve_layer_style(mark_frame_layer_with("points", "alpha = nan\n"), PlotStyle{}, 0).alpha));
}

// The caller passes the layer's index, counted over the layers of the document. Skipping hidden
// layers in that count would change the colours of the remaining ones when a layer is hidden.
TEST(LayerStyle, DefaultColoursComeFromThePaletteByLayerIndex) {
    const PlotSpec spec = parse_ok(
        "[[layer]]\nmark = \"line\"\nhide = true\n[[layer]]\nmark = \"line\"\n[[layer]]\nmark = \"line\"\n");
    const PlotStyle style;
    EXPECT_EQ(resolve_layer_style(spec.layers[0], style, 0).stroke, "#0072b2");
    // The hidden first layer still takes index 0.
    EXPECT_EQ(resolve_layer_style(spec.layers[1], style, 1).stroke, "#d55e00");
    // The palette wraps around: index 8 yields the same colour as index 0.
    EXPECT_EQ(resolve_layer_style(spec.layers[2], style, 8).default_color, "#0072b2");
    PlotStyle empty;
    // An empty palette has no entry to wrap to, and a remainder by zero is undefined, so a fixed
    // colour is used.
    empty.palette.clear();
    EXPECT_EQ(resolve_layer_style(spec.layers[2], empty, 5).fill, "#4292c6");
}

// Without a stroke of its own, a line or errorbar takes the layer's palette colour, filled shapes
// draw no outline, and boxplot and violin use dark grey. A given text wins even when empty.
TEST(LayerStyle, StrokeDefaultsByMarkKind) {
    const struct {
        const char* mark;
        const char* lines;
        const char* stroke;
    } cases[] = {
        {"line", "fill = \"red\"\n", "#0072b2"},  // never the fill
        {"points", "", "none"},
        {"bars", "", "none"},
        {"crossbar", "", "none"},
        {"pie", "", "none"},
        {"boxplot", "", "#333333"},
        {"violin", "", "#333333"},
        {"errorbar", "", "#0072b2"},
        {"points", "stroke = \"\"\n", ""},  // an empty text counts
        {"line", "stroke = \"#111\"\n", "#111"},
    };
    for (const auto& c : cases) {
        const LayerStyle s = resolve_layer_style(mark_frame_layer_with(c.mark, c.lines), PlotStyle{}, 0);
        EXPECT_EQ(s.stroke, c.stroke) << c.mark << " " << c.lines;
    }
    // Looks at the other fields for the same layer: the fill is kept although the stroke ignores
    // it, and unset sizes take their defaults.
    const LayerStyle s = resolve_layer_style(mark_frame_layer_with("line", "fill = \"red\"\n"), PlotStyle{}, 0);
    EXPECT_EQ(s.fill, "red");
    EXPECT_EQ(s.text_color, "#333333");
    EXPECT_EQ(s.stroke_width, 1.0f);
    EXPECT_EQ(s.size, 3.0f);
}

// Presence decides which key is used, and kind is checked afterwards. In the first case
// `stroke_width` is present but is a text, so the width is the default 1, not the 3 of
// `linewidth`.
TEST(ParamGetters, AFirstKeyOfTheWrongKindHidesTheAlias) {
    const struct {
        const char* lines;
        float width;
    } cases[] = {
        {"stroke_width = \"2\"\nlinewidth = 3\n", 1.0f},
        {"linewidth = 3\n", 3.0f},
        {"stroke_width = 2\nlinewidth = 3\n", 2.0f},
        {"", 1.0f},
    };
    for (const auto& c : cases) {
        const LayerSpec layer = mark_frame_layer_with("line", c.lines);
        EXPECT_EQ(mark::line::read_params(layer, resolve_layer_style(layer, PlotStyle{}, 0)).stroke_width, c.width)
            << c.lines;
    }
    // The spline's own default width is 2, the errorbar's 1.5.
    const LayerSpec spline = mark_frame_layer_with("spline", "stroke_width = \"2\"\nlinewidth = 5\n");
    EXPECT_EQ(mark::spline::read_params(spline, resolve_layer_style(spline, PlotStyle{}, 0)).stroke_width, 2.0f);
    // Here the first key is absent altogether, so the alias applies and replaces the errorbar's
    // default.
    const LayerSpec errorbar = mark_frame_layer_with("errorbar", "linewidth = 4\n");
    EXPECT_EQ(mark::errorbar::read_params(errorbar, resolve_layer_style(errorbar, PlotStyle{}, 0)).stroke_width,
              4.0f);
}

// The getters take a pointer, where null means the key is absent. An absent key and a value of the
// wrong kind both lead to the given default.
TEST(ParamGetters, KindsAreNeverConverted) {
    const PlotValue number = 2.9;
    const PlotValue negative = -5.0;
    const PlotValue text = "3";
    const PlotValue empty = "";
    const PlotValue word = Word{"dashed"};
    const PlotValue flag = true;
    const PlotValue huge = 1e300;
    // Fractions are cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(count_param(&number, 30), 2u);
    EXPECT_EQ(count_param(&negative, 30), 0u);
    EXPECT_EQ(count_param(&text, 30), 30u);
    // Converting a double outside the target's range to an integer is undefined in C++, so counts
    // must be limited before the cast: 1e300 becomes the largest value and -5 becomes 0.
    EXPECT_EQ(count_param(&huge, 30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(number_param(&text, 1.5f), 1.5f);
    // 1e300 is beyond what a float can hold, and the result is infinity rather than the default,
    // because the kind was right.
    EXPECT_EQ(number_param(&huge, 1.5f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(wide_number_param(&number, 0), 2.9);
    EXPECT_EQ(text_param(&number, "d"), "d");
    // Empty text is a value for text_param, while nonempty_text_param below treats it like an
    // absent one.
    EXPECT_EQ(text_param(&empty, "d"), "");
    EXPECT_EQ(nonempty_text_param(&empty, "d"), "d");
    EXPECT_EQ(text_param(&word, "d"), "dashed");
    EXPECT_EQ(text_param(nullptr, "d"), "d");
    EXPECT_EQ(flag.as_flag(), true);
    // The words true and false are also accepted as text, but other texts and numbers are not
    // flags. This is an exception to the rule that kinds are not converted.
    EXPECT_EQ(PlotValue("false").as_flag(), false);
    EXPECT_EQ(PlotValue("yes").as_flag(), std::nullopt);
    EXPECT_EQ(PlotValue(1.0).as_flag(), std::nullopt);

    // Through a document: counts saturate and cut fractions.
    const struct {
        const char* line;
        std::uint64_t bins;
    } bins[] = {{"bins = -5\n", 0}, {"bins = 2.9\n", 2}, {"bins = \"12\"\n", 30}, {"", 30}};
    for (const auto& c : bins) {
        const LayerSpec layer = mark_frame_layer_with("histogram", c.line);
        EXPECT_EQ(mark::histogram::read_params(layer, resolve_layer_style(layer, PlotStyle{}, 0)).bins, c.bins)
            << c.line;
    }
}

// Follows the flag rules above: the text `"true"` turns smoothing on, while `"yes"` and the number
// 1 are no flags and leave the default off.
TEST(ParamGetters, SmoothTurnsALineIntoASplineOnlyForTrue) {
    const struct {
        const char* line;
        bool smooth;
    } cases[] = {{"smooth = true\n", true},  {"smooth = \"true\"\n", true}, {"smooth = \"yes\"\n", false},
                 {"smooth = 1\n", false},    {"smooth = false\n", false},  {"", false}};
    for (const auto& c : cases) {
        const LayerSpec layer = mark_frame_layer_with("line", c.line);
        EXPECT_EQ(mark::line::read_params(layer, resolve_layer_style(layer, PlotStyle{}, 0)).smooth, c.smooth)
            << c.line;
    }
}

TEST(Linetype, NamesAndNumberLists) {
    using Dash = std::optional<std::vector<float>>;
    // No dash list means a continuous line. Names are matched with their case; other text is read
    // as numbers separated by white space, including Unicode blanks. Pieces that are no number are
    // skipped, so `4 2 x 1` gives 4, 2, 1, and `Dashed` leaves nothing and counts as solid.
    const struct {
        const char* text;
        Dash dash;
    } cases[] = {
        {"", std::nullopt},
        {"solid", std::nullopt},
        {"dashed", std::vector<float>{6, 3}},
        {"dotted", std::vector<float>{1.5f, 2.5f}},
        {"dotdash", std::vector<float>{1.5f, 2.5f, 5, 2.5f}},
        {"twodash", std::vector<float>{2, 2, 6, 2}},
        {"longdash", std::vector<float>{10, 3}},
        {"Dashed", std::nullopt},
        {"none", std::nullopt},
        {"8 4 2 4", std::vector<float>{8, 4, 2, 4}},
        {"8\t4   2 4", std::vector<float>{8, 4, 2, 4}},
        {"  4 x 2 ", std::vector<float>{4, 2}},
        {"4 2 x 1", std::vector<float>{4, 2, 1}},
        {"3\u30001.5", std::vector<float>{3, 1.5f}},  // ideographic space
        {"0.1", std::vector<float>{0.1f}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_linetype(c.text), c.dash) << c.text;
    // A number value is not turned into a one-entry dash list, although the text `0.1` is.
    const PlotValue number = 6.0;
    EXPECT_EQ(linetype_param(&number), std::nullopt);
}

TEST(CategoryPositions, FirstAppearanceAndRowOrder) {
    const DataFrame f = testing::frame_of({{"x", text_column({"b", "a", "b", std::nullopt, "c"})}});
    // Equal texts share the number of their first appearance: both `b` rows are at 0, and `c` is
    // the third distinct text.
    expect_numbers(*encode_text_column(f, "x", false)->find("x")->numbers(), {0, 1, 0, kMarkFrameNaN, 2});
    // With `true` each row gets a position of its own, even for equal texts. A missing row takes
    // no number, so `c` follows at 3 and not at 4.
    expect_numbers(*encode_text_column(f, "x", true)->find("x")->numbers(), {0, 1, 2, kMarkFrameNaN, 3});
}

TEST(Tooltip, PlaceholderPrecisions) {
    // A malformed precision such as `{x:.a1}` falls back to the plain number, but an unclosed
    // brace or an inexact name leaves the text alone. A request for 25 decimals yields fewer, so
    // there is an upper limit. Ties round to the even digit: 2.25 with one decimal is 2.2. NaN and
    // infinity ignore the precision.
    const struct {
        const char* text;
        double value;
        const char* filled;
    } cases[] = {
        {"x={x:.2} ({x})", 3.14159, "x=3.14 (3.14159)"},
        {"{x:.}", 3.14159, "3.14159"},
        {"{x:.25}", 0.5, "0.50000000000000000000"},
        {"{x:.+1}", 2.25, "2.2"},
        {"{x:.+}", 2.25, "2.25"},
        {"{x:.a1}", 2.25, "2.25"},
        {"{x}", 2.0, "2"},
        {"{x} {x} {y}", 1e21, "1000000000000000000000 1000000000000000000000 {y}"},
        {"{x:.2", 1.0, "{x:.2"},
        {"{x:.1} and {x:.3}", 0.125, "0.1 and 0.125"},
        {"{x}", kMarkFrameNaN, "NaN"},
        {"{x:.2}", -std::numeric_limits<double>::infinity(), "-inf"},
        {"{xx} {x }", 1.0, "{xx} {x }"},
    };
    for (const auto& c : cases) EXPECT_EQ(replace_placeholder(c.text, "x", c.value), c.filled) << c.text;
}

TEST(Tooltip, ExpandFillsOnlyTheGivenValues) {
    // The third value serves both the count and the density placeholder; a layer supplies one
    // number for the two.
    EXPECT_EQ(expand_tooltip("{count} / {density}", std::nullopt, std::nullopt, 7.0), "7 / 7");
    // A placeholder without a value stays visible in the text instead of becoming blank.
    EXPECT_EQ(expand_tooltip("{x}, {y}: {count}", 1.5, std::nullopt, std::nullopt), "1.5, {y}: {count}");
    // Both values are exact ties: 0.25 rounds to 0.2 and 2.5 to 2, each to the even digit.
    EXPECT_EQ(expand_tooltip("{x:.1}|{y:.0}|{label}", 0.25, 2.5, 3.0), "0.2|2|{label}");
}

TEST(ElementIds, DistinctAcrossThreads) {
    // Two plots built at the same time on two threads.
    std::vector<double> xs(2000), ys(2000);
    // Coordinates repeat after 100 rows, so many points coincide; they must still receive separate
    // ids.
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = ys[i] = static_cast<double>(i % 100);
    const DataFrame data = testing::frame_of({{"x", number_column(xs)}, {"y", number_column(ys)}});
    const PanelFrame panel = testing::cartesian({0, 0, 100, 100}, 0, 100, 0, 100);
    PointsParams params;
    params.fill = "#000";
    params.stroke = "none";
    std::vector<Primitive> a, b;
    // Both threads share the inputs by reference but write to different vectors. The locals have
    // to outlive the threads, and `a` and `b` may be read only after both joins.
    std::thread ta([&] { a = mark::points::build(params, data, panel, 0, std::nullopt, std::nullopt); });
    std::thread tb([&] { b = mark::points::build(params, data, panel, 1, std::nullopt, std::nullopt); });
    ta.join();
    tb.join();
    // The set drops repeated ids, so its size equals the total number of marks only if no id
    // occurs twice, within one plot or across both.
    std::set<std::uint32_t> ids;
    for (const auto* list : {&a, &b}) {
        for (const Primitive& p : *list) ids.insert(*testing::group_of(p).hover_serial);
    }
    EXPECT_EQ(ids.size(), a.size() + b.size());
    // Without this check two empty lists would also satisfy the comparison above.
    EXPECT_EQ(a.size(), 2000u);
    // The set is ordered, so its first element is the smallest id; zero is not handed out.
    EXPECT_GE(*ids.begin(), 1u);
}

}  // namespace
}  // namespace plotdsl
