// Plot frames with their grid and ticks: one table of documents read by the
// text, parsed-value and buffered readers, each with its own message; the
// written form; sizes beyond the float range.
#include "configs/plot_frame.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

#include "configs/tests/plot_fixtures.h"
#include "platform/json/writer.h"

namespace configs {
namespace {

using testing::read_three_ways;

// Checks that a plot frame reads the same from JSON text, from a parsed value and from a buffered
// copy, and that writing it loses nothing. Expected frames come from named(), which starts from a
// default FrameDefinition, sets the name and applies an optional change, so a case states just
// what differs from the defaults. The big table goes through read_three_ways, which also compares
// the records of the readers that succeed. The later tests write a frame with serialize and read
// it back with deserialize, covering rounding, the float limits and the built-in frame.
FrameDefinition named(std::function<void(FrameDefinition&)> change = nullptr) {
    FrameDefinition f;
    f.name = "F";
    if (change) change(f);
    return f;
}

TEST(PlotFrame, ReadByEachReader) {
    // Members after this prefix start at column 15.
    const std::string p = R"({"name": "F", )";
    // One document with the outcome expected of each reader: "ok" or the full message. The text
    // reader adds a line and column, the other two have no position to give.
    struct Case {
        std::string text;
        std::string from_text, from_value, from_buffered;
        // Empty when all three readers refuse the text. If one of them reads it, as the parsed
        // value does with a repeated key, the record is still expected.
        std::optional<FrameDefinition> frame;  // when one reader reads it
    } cases[] = {
        {p + R"("grid": {}})", "ok", "ok", "ok", named()},
        {p + R"("grid": [true, true]})", "ok", "ok", "ok", named([](auto& f) { f.grid.x_major = f.grid.y_major = true; })},
        {p + R"("grid": []})", "ok", "ok", "ok", named()},
        {p + R"("ticks": {"x": true, "length": 6}})", "ok", "ok", "ok", named([](auto& f) {
             f.ticks.x = true;
             f.ticks.length = 6.0f;
         })},
        {p + R"("ticks": {"direction": "OUT"}})",
         "unknown variant `OUT`, expected one of `out`, `in`, `cross` at line 1 column 42",
         "unknown variant `OUT`, expected one of `out`, `in`, `cross`",
         "unknown variant `OUT`, expected one of `out`, `in`, `cross`", std::nullopt},
        {p + R"("ticks": {"direction": {"cross": null}}})", "ok", "ok", "ok",
         named([](auto& f) { f.ticks.direction = TickDirection::Cross; })},
        {p + R"("ticks": {"direction": null}})", "expected value at line 1 column 38",
         "invalid type: null, expected string or map", "invalid type: null, expected string or map", std::nullopt},
        {p + R"("ticks": {"direction": 1}})", "expected value at line 1 column 38",
         "invalid type: integer `1`, expected string or map", "invalid type: integer `1`, expected string or map",
         std::nullopt},
        {p + R"("ticks": {"direction": {}}})", "expected value at line 1 column 39",
         "invalid value: map, expected map with a single key", "invalid value: map, expected map with a single key",
         std::nullopt},
        {p + R"("grid": {"x_major": 1}})", "invalid type: integer `1`, expected a boolean at line 1 column 35",
         "invalid type: integer `1`, expected a boolean", "invalid type: integer `1`, expected a boolean", std::nullopt},
        {p + R"("ticks": {"length": "4"}})", "invalid type: string \"4\", expected f32 at line 1 column 37",
         "invalid type: string \"4\", expected f32", "invalid type: string \"4\", expected f32", std::nullopt},
        {p + R"("ticks": {"width": null}})", "invalid type: null, expected f32 at line 1 column 37",
         "invalid type: null, expected f32", "invalid type: null, expected f32", std::nullopt},
        {p + R"("grid": null})", "invalid type: null, expected struct GridSpec at line 1 column 26",
         "invalid type: null, expected struct GridSpec", "invalid type: null, expected struct GridSpec", std::nullopt},
        {p + R"("ticks": {"X": true, "minor_width": -1}, "grid": {"minor_width": -1}})", "ok", "ok", "ok",
         named([](auto& f) { f.grid.minor_width = -1; })},
        // A parsed value holds the last of a repeated key; the buffered copy
        // keeps both.
        {p + R"("ticks": {"y_right": true, "y_right": false}})", "duplicate field `y_right` at line 1 column 50",
         "ok", "duplicate field `y_right`", named()},
        {R"({"name": "F"})", "ok", "ok", "ok", named()},
        {R"(["F"])", "ok", "ok", "ok", named()},
        {R"({})", "missing field `name` at line 1 column 2", "missing field `name`", "missing field `name`",
         std::nullopt},
        {R"([])", "invalid length 0, expected struct FrameDefinition with 8 elements at line 1 column 2",
         "invalid length 0, expected struct FrameDefinition with 8 elements",
         "invalid length 0, expected struct FrameDefinition with 8 elements", std::nullopt},
        {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 20", "ok",
         "duplicate field `name`", named([](auto& f) { f.name = "b"; })},
        {R"({"Name": "a"})", "missing field `name` at line 1 column 13", "missing field `name`",
         "missing field `name`", std::nullopt},
        // An error inside an entry wins over the missing name.
        {R"({"panel_border": "Box"})",
         "unknown variant `Box`, expected one of `none`, `box`, `axes_only`, `bottom_only`, `left_only` at line 1 "
         "column 22",
         "unknown variant `Box`, expected one of `none`, `box`, `axes_only`, `bottom_only`, `left_only`",
         "unknown variant `Box`, expected one of `none`, `box`, `axes_only`, `bottom_only`, `left_only`",
         std::nullopt},
        {p + R"("panel_border": {"box": null}})", "ok", "ok", "ok",
         named([](auto& f) { f.panel_border = PanelBorder::Box; })},
        {p + R"("panel_border": 2})", "expected value at line 1 column 31",
         "invalid type: integer `2`, expected string or map", "invalid type: integer `2`, expected string or map",
         std::nullopt},
        {p + R"("panel_border_width": 2, "axes": {"x": true, "extra": [1, [2], {"a": null}]}, "other": null})", "ok",
         "ok", "ok", named([](auto& f) {
             // Members with unknown names are skipped at both levels, whatever they hold: the
             // nested array in `axes` and the null `other` leave no trace in the frame.
             f.panel_border_width = 2;
             f.axes.x = true;
         })},
        {p + R"("axes": [true, true]})", "ok", "ok", "ok", named([](auto& f) { f.axes.x = f.axes.y = true; })},
        {p + R"("axes": null})", "invalid type: null, expected struct AxesSpec at line 1 column 26",
         "invalid type: null, expected struct AxesSpec", "invalid type: null, expected struct AxesSpec",
         std::nullopt},
        {p + R"("typography_sizes": {"title": 12}})", "ok", "ok", "ok",
         named([](auto& f) { f.typography_sizes.title = 12; })},
        {p + R"("typography_sizes": [1, 2, 3]})", "trailing characters at line 1 column 42",
         "invalid length 3, expected fewer elements in array", "invalid length 3, expected 2 elements in sequence",
         std::nullopt},
        {R"(["F", "none", 0, [], {}, {}, 1, {}, 9])", "trailing characters at line 1 column 37",
         "invalid length 9, expected fewer elements in array", "invalid length 9, expected 8 elements in sequence",
         std::nullopt},
        {p + R"("grid": [true, false, false, false, 1, 2, 3]})", "trailing characters at line 1 column 57",
         "invalid length 7, expected fewer elements in array", "invalid length 7, expected 6 elements in sequence",
         std::nullopt},
        {R"({"name": "F"} x)", "trailing characters at line 1 column 15", "not JSON", "", std::nullopt},
        {"5", "invalid type: integer `5`, expected struct FrameDefinition at line 1 column 1",
         "invalid type: integer `5`, expected struct FrameDefinition",
         "invalid type: integer `5`, expected struct FrameDefinition", std::nullopt},
    };
    for (const Case& c : cases) {
        // Text with something after the JSON value goes to the text reader alone. buffered_copy
        // expects the reader to finish cleanly, so read_three_ways would fail the test by itself;
        // the buffered outcome of such a row is not compared.
        if (c.from_value == "not JSON") {
            auto t = FrameDefinition::from_json_text(c.text);
            EXPECT_EQ(t ? "ok" : t.error().message, c.from_text) << c.text;
            continue;
        }
        const auto r = read_three_ways<FrameDefinition>(c.text);
        // Columns count from 1 and tell where reading stopped. In the `OUT` case the string fills
        // columns 38 to 42 and the error names 42, its closing quote, because the whole word is
        // needed to refuse it. A null in the same place is refused at 38, its first character.
        EXPECT_EQ(r.text, c.from_text) << c.text;
        EXPECT_EQ(r.value, c.from_value) << c.text;
        // Arrays that are too long show why three messages are kept. For `"typography_sizes": [1,
        // 2, 3]` the text reader stops at the third number, column 42, with "trailing characters";
        // the parsed value knows its full length, 3, and asks for fewer elements; the buffered
        // copy also knows it but names the 2 it wanted.
        EXPECT_EQ(r.buffered, c.from_buffered) << c.text;
        EXPECT_EQ(r.part.has_value(), c.frame.has_value()) << c.text;
        // The check above does not stop the test, so both sides are tested again before they are
        // dereferenced.
        if (r.part && c.frame) {
            EXPECT_TRUE(*r.part == *c.frame) << c.text << "\n" << json::to_string(r.part->serialize());
        }
    }
}

TEST(PlotFrame, WrittenWithEveryKeyAndReadBackEqual) {
    FrameDefinition f = named();
    // 0.1 and 0.3 have no exact float form. They are written with the digits of the float widened
    // to double, 0.10000000149011612 for 0.1f, and those digits round back to the same float.
    f.panel_border_width = 0.1f;
    f.ticks.length = 0.3f;
    const json::Value written = f.serialize();
    // The whole text is compared, so key order counts, and members left at their defaults must be
    // written too, such as `major_width` with 0.5.
    EXPECT_EQ(json::to_string(written),
              R"({"name":"F","panel_border":"none","panel_border_width":0.10000000149011612,)"
              R"("axes":{"x":false,"y":false,"x_top":false,"y_right":false},)"
              R"("ticks":{"x":false,"y":false,"x_top":false,"y_right":false,"direction":"out","length":0.30000001192092896,"width":1.0},)"
              R"("grid":{"x_major":false,"y_major":false,"x_minor":false,"y_minor":false,"major_width":0.5,"minor_width":0.25},)"
              R"("axis_line_width":1.0,"typography_sizes":{"axis":9.0,"title":10.0}})");
    auto back = FrameDefinition::deserialize(written);
    ASSERT_TRUE(back) << back.message();
    EXPECT_TRUE(*back == f);
    // Exact equality is meant here, not a tolerance: a size must not drift when settings are saved
    // and loaded again.
    EXPECT_EQ(back->panel_border_width, 0.1f);
}

// A number past the float range would read as an infinity, be written as
// null and then be refused: the whole settings file would fail at the next
// start. It is kept as the largest float instead.
TEST(PlotFrame, SizesBeyondTheFloatRangeAreLimited) {
    // 1e39 and -1e300 fit a double but lie outside the float range, which ends near 3.4e38. The
    // one-element `typography_sizes` sets `axis` and leaves `title` at its default, so the limit
    // is tried on a positional member as well as on named ones.
    const auto r = read_three_ways<FrameDefinition>(
        R"({"name": "F", "panel_border_width": 1e39, "ticks": {"length": -1e300}, "typography_sizes": [1e39]})");
    // Stops the test on failure, since the lines below dereference the record, which is set once a
    // reader has succeeded.
    ASSERT_EQ(r.text, "ok");
    EXPECT_EQ(r.value, "ok");
    EXPECT_EQ(r.buffered, "ok");
    EXPECT_EQ(r.part->panel_border_width, FLT_MAX);
    // The limit keeps the sign: a large negative length becomes the lowest float, not the highest.
    EXPECT_EQ(r.part->ticks.length, -FLT_MAX);
    EXPECT_EQ(r.part->typography_sizes.axis, FLT_MAX);
    const json::Value written = r.part->serialize();
    EXPECT_EQ(json::to_string(*written.find("panel_border_width")), "3.4028234663852886e38");
    // The limited size is a finite number in the written text, so a second read gives the same
    // record and the value settles after one pass.
    auto again = FrameDefinition::deserialize(written);
    ASSERT_TRUE(again) << again.message();
    EXPECT_TRUE(*again == *r.part);
}

TEST(PlotFrame, BuiltInFrame) {
    auto f = builtin_frame("frame_vantor");
    ASSERT_TRUE(f);
    // Starting from a default frame also pins what is not set below: the panel border, the axis
    // line width and the typography sizes of the built-in must equal the defaults.
    FrameDefinition expected;
    expected.name = "Vantorix";
    // Positional, in the order of the written keys: x, y, x_top, y_right. Reordering these members
    // would quietly change what the braces mean. The ticks go on with direction, length and width,
    // the grid with its two line widths.
    expected.axes = {true, true, false, false};
    expected.ticks = {true, true, false, false, TickDirection::Out, 4.0f, 1.0f};
    expected.grid = {true, true, false, false, 0.5f, 0.25f};
    EXPECT_TRUE(*f == expected);
    // The lookup goes by identifier; the display name stored in the record finds nothing.
    EXPECT_EQ(builtin_frame("Vantorix"), std::nullopt);
    auto back = FrameDefinition::deserialize(f->serialize());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == *f);
}

}  // namespace
}  // namespace configs
