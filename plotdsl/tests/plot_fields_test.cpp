// Builder fields: the address grammar, every field written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plotdsl/builder/plot_build.h"
#include "plotdsl/model/range_text.h"
#include "plotdsl/data/data_column.h"
#include "plotdsl/parse/plot_fields.h"
#include "plotdsl/parse/toml_parser.h"
#include "plotdsl/style/plot_style.h"
#include "sheet_source.h"

namespace plotdsl {
namespace {

// Builds the figure that the address tests write to: two top-level layers, secondary axes 2 and 3,
// a layout, and three panels of six layers. Axis n sits at y_axes[n - 2], and the last panel layer
// is panel 2, layer 5. Tests rely on these sizes to tell an address that exists from one that does
// not.
PlotState figure_state() {
    PlotState state;
    LayerState layer;
    layer.mark = "points";
    layer.aes = {{"x", "A1:A5"}};
    layer.params = {{"size", "3"}};
    state.layers = {layer, layer};
    AxisState second, third;
    second.axis = 2;
    second.label = "Two";
    third.axis = 3;
    third.label = "Three";
    state.y_axes = {second, third};
    state.layout = PlotLayout{};
    state.subplots.resize(3);
    for (SubplotState& panel : state.subplots) panel.layers = {layer, layer, layer, layer, layer, layer};
    return state;
}

// A gap is read as a whole number and written to both gap_x and gap_y. Text that is not entirely a
// number gives 0, and so does 3000000000, which is too large to read, while -800 is read and then
// held at -500.
TEST(BuilderFields, LayoutGap) {
    struct Case {
        const char* value;
        float gap;
        const char* read;
    } cases[] = {
        {"12", 12.0f, "12"}, {"-800", -500.0f, "-500"}, {"+7", 7.0f, "7"}, {"x", 0.0f, "0"},
        {"", 0.0f, "0"}, {"+", 0.0f, "0"}, {"3000000000", 0.0f, "0"}, {"1.5", 0.0f, "0"},
    };
    for (const Case& c : cases) {
        PlotState state = figure_state();
        EXPECT_EQ(set_builder_field(state, LAYOUT_TARGET, "layout.gap", c.value), FieldCommit::Immediate);
        EXPECT_EQ(state.layout->gap_x, c.gap) << c.value;
        EXPECT_EQ(state.layout->gap_y, c.gap) << c.value;
        EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "layout.gap"), c.read) << c.value;
    }
    // Without a layout the edit changes nothing and does not create one, yet the read still
    // answers 0 and not empty text.
    PlotState none = figure_state();
    none.layout.reset();
    const PlotState before = none;
    set_builder_field(none, LAYOUT_TARGET, "layout.gap", "12");
    EXPECT_EQ(none, before);
    EXPECT_EQ(builder_field_value(none, LAYOUT_TARGET, "layout.gap"), "0");
    // Stored gaps read truncated toward zero and saturated.
    struct Read {
        // The last two values lie outside the 32-bit integers, where a plain cast from float would
        // be undefined. NaN needs the same care and reads as 0.
        float gap;
        const char* text;
    } reads[] = {{12.9f, "12"}, {-3.5f, "-3"}, {-0.5f, "0"}, {std::nanf(""), "0"}, {3e9f, "2147483647"},
                 {-3e9f, "-2147483648"}};
    for (const Read& r : reads) {
        PlotState state = figure_state();
        state.layout->gap_x = r.gap;
        EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "layout.gap"), r.text) << r.gap;
    }
}

// Special targets share one number space with layer numbers. -16 turned unsigned is
// 18446744073709551600, which names a top-level layer far past the two present: writes change
// nothing, and the gap reads as empty text instead of the layout's 0.
TEST(BuilderFields, MinusSixteenIsALayerNumberNotTheLayout) {
    PlotState state = figure_state();
    const PlotState before = state;
    const std::uint64_t minus_sixteen = static_cast<std::uint64_t>(-16);
    set_builder_field(state, minus_sixteen, "layout.gap", "12");
    set_builder_field(state, minus_sixteen, "params.size", "9");
    EXPECT_EQ(state, before);
    EXPECT_EQ(builder_field_value(state, minus_sixteen, "layout.gap"), "");
}

// A key needs three parts split at dots. The middle one picks the axis, and the first goes
// unchecked, so whatever.3.label works. A middle part such as x or -3 falls back to axis 2, but 9
// is a proper number without an axis and finds nothing.
TEST(BuilderFields, SecondaryAxisKeys) {
    struct Case {
        const char* key;
        const char* value;
        std::uint32_t axis;  // 0: nothing changes
    } cases[] = {
        {"axis.x.label", "L", 2}, {"axis.+3.label", "L", 3}, {"whatever.3.label", "L", 3},
        {"axis.3", "L", 0},       {"axis.3.label.extra", "L", 0}, {"axis.-3.label", "L", 2},
        {"axis.9.label", "L", 0}, {"axis.3.unknown", "L", 0},
    };
    for (const Case& c : cases) {
        PlotState state = figure_state();
        const PlotState before = state;
        set_builder_field(state, LAYOUT_TARGET, c.key, c.value);
        if (c.axis == 0) {
            EXPECT_EQ(state, before) << c.key;
            EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, c.key), "") << c.key;
            continue;
        }
        EXPECT_EQ(state.y_axes[c.axis - 2].label, "L") << c.key;
        EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, c.key), "L") << c.key;
    }
    PlotState state = figure_state();
    set_builder_field(state, LAYOUT_TARGET, "axis.2.format", ",.1f");
    EXPECT_EQ(state.y_axes[0].labels_format, ",.1f");
    EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "axis.2.format"), ",.1f");
    // Empty text drops the format, so the optional ends up without a value and not with an empty
    // string.
    set_builder_field(state, LAYOUT_TARGET, "axis.2.format", "");
    EXPECT_FALSE(state.y_axes[0].labels_format);
    // The match is case-sensitive: 1 and true hide the axis, and TRUE below turns the flag back
    // off.
    for (const char* on : {"1", "true"}) {
        set_builder_field(state, LAYOUT_TARGET, "axis.2.hide", on);
        EXPECT_TRUE(state.y_axes[0].hidden) << on;
    }
    set_builder_field(state, LAYOUT_TARGET, "axis.2.hide", "TRUE");
    EXPECT_FALSE(state.y_axes[0].hidden);
    set_builder_field(state, LAYOUT_TARGET, "axis.2.position", "");
    EXPECT_EQ(state.y_axes[0].position, "");
    // position and hide are written but not read.
    EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "axis.2.position"), "");
    set_builder_field(state, LAYOUT_TARGET, "axis.3.min", "-1");
    set_builder_field(state, LAYOUT_TARGET, "axis.3.max", "9");
    set_builder_field(state, LAYOUT_TARGET, "axis.3.color", "red");
    EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "axis.3.min"), "-1");
    EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "axis.3.max"), "9");
    EXPECT_EQ(builder_field_value(state, LAYOUT_TARGET, "axis.3.color"), "red");
}

// The commit kind depends on the key: the four label texts answer Delayed, the data ranges and the
// legend Immediate. After top and then empty text have gone through each key, the state must equal
// a fresh one, so clearing a field may leave no trace.
TEST(BuilderFields, PlotKeys) {
    PlotState state;
    struct Case {
        const char* key;
        FieldCommit commit;
    } cases[] = {
        {"appearance.title", FieldCommit::Delayed},      {"appearance.subtitle", FieldCommit::Delayed},
        {"appearance.x_label", FieldCommit::Delayed},    {"appearance.y_label", FieldCommit::Delayed},
        {"appearance.global_x", FieldCommit::Immediate}, {"appearance.global_y", FieldCommit::Immediate},
        {"appearance.legend", FieldCommit::Immediate},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_builder_field(state, PLOT_TARGET, c.key, "top"), c.commit) << c.key;
        EXPECT_EQ(builder_field_value(state, PLOT_TARGET, c.key), "top") << c.key;
        set_builder_field(state, PLOT_TARGET, c.key, "");
        EXPECT_EQ(builder_field_value(state, PLOT_TARGET, c.key), "") << c.key;
    }
    EXPECT_EQ(state, PlotState{});
    set_builder_field(state, PLOT_TARGET, "appearance.legend", "top");
    // auto is stored as no legend value, so it clears the earlier top.
    set_builder_field(state, PLOT_TARGET, "appearance.legend", "auto");
    EXPECT_FALSE(state.legend);
    set_builder_field(state, PLOT_TARGET, "appearance.title", "T");
    // Keys match by case, so a capital A finds nothing although the title is set. An unknown key
    // still gets a commit kind as its answer.
    EXPECT_EQ(builder_field_value(state, PLOT_TARGET, "Appearance.title"), "");
    EXPECT_EQ(set_builder_field(state, PLOT_TARGET, "appearance.nothing", "x"), FieldCommit::Immediate);
}

// New plot-wide x data reaches the layers that took the old one from the
// plot; a layer with its own x keeps it.
TEST(BuilderFields, PlotWideDataReachesTheLayersThatInheritedIt) {
    PlotState state = PlotState::from_toml(
        "[plot]\nx = \"A1:A5\"\n\n[[layer]]\nmark = \"points\"\ny = \"B1:B5\"\n\n"
        "[[layer]]\nmark = \"line\"\nx = \"D1:D5\"\ny = \"B1:B5\"\n");
    ASSERT_EQ(state.global_x, "A1:A5");
    set_builder_field(state, PLOT_TARGET, "appearance.global_x", "C1:C5");
    auto spec = plot_parse(plot_to_toml(state));
    ASSERT_TRUE(spec.ok());
    // Finds x as a layer sees it: its own mapping first, then the plot's, and empty text if
    // neither has one. spec is captured by reference, so the lambda also serves the second parse
    // below. std::get would throw for an x that holds a plain value and not a range.
    const auto x_of = [&](std::size_t i) {
        const AesValue* x = spec->layers[i].aes.find(AesKey(AesChannel::X));
        if (!x) x = spec->aes.find(AesKey(AesChannel::X));
        return x ? data_ref_text(std::get<DataRef>(*x)) : std::string();
    };
    EXPECT_EQ(x_of(0), "C1:C5");
    EXPECT_EQ(x_of(1), "D1:D5");
    // Cleared plot-wide data leaves the layers that had only it.
    set_builder_field(state, PLOT_TARGET, "appearance.global_x", "");
    spec = plot_parse(plot_to_toml(state));
    ASSERT_TRUE(spec.ok());
    EXPECT_EQ(x_of(0), "");
    EXPECT_EQ(x_of(1), "D1:D5");
}

TEST(BuilderFields, AesAndParamsMoveBetweenLists) {
    PlotState state;
    LayerState layer;
    layer.mark = "points";
    // x appears twice so that the move to the mappings has to remove both copies. The size
    // parameter stays, and the new mapping is appended after fill.
    layer.params = {{"x", "3"}, {"size", "2"}, {"x", "4"}};
    layer.aes = {{"fill", "C1:C5"}};
    state.layers = {layer};
    set_builder_field(state, 0, "aes.x", "A1:A5");
    EXPECT_EQ(state.layers[0].params, (std::vector<PlotMapping>{{"size", "2"}}));
    EXPECT_EQ(state.layers[0].aes, (std::vector<PlotMapping>{{"fill", "C1:C5"}, {"x", "A1:A5"}}));
    // An emptied mapping stays in the list and leaves the text.
    set_builder_field(state, 0, "aes.x", "");
    EXPECT_EQ(state.layers[0].aes.back(), (PlotMapping{"x", ""}));
    EXPECT_EQ(plot_to_toml(state).find("x = "), std::string::npos);
    // Clearing a mapping that is not in the list adds no empty entry: fill and the emptied x
    // remain the two.
    set_builder_field(state, 0, "aes.stroke", "");
    EXPECT_EQ(state.layers[0].aes.size(), 2u);
    set_builder_field(state, 0, "params.fill", "red");
    EXPECT_EQ(state.layers[0].aes, (std::vector<PlotMapping>{{"x", ""}}));
    EXPECT_EQ(builder_field_value(state, 0, "params.fill"), "red");
    // The read side finds a name in either list, whichever prefix it has.
    set_builder_field(state, 0, "aes.y", "B1:B5");
    EXPECT_EQ(builder_field_value(state, 0, "params.y"), "B1:B5");
    EXPECT_EQ(builder_field_value(state, 0, "aes.size"), "2");
    // Keys too short for their prefix.
    const PlotState before = state;
    // With no dot and name after the prefix there is nothing to write, so both calls leave the
    // state alone.
    set_builder_field(state, 0, "aes", "1");
    set_builder_field(state, 0, "params", "1");
    EXPECT_EQ(state, before);
    // The read treats a bare prefix as a name and looks up the whole key.
    state.layers[0].params.push_back({"aes", "whole"});
    EXPECT_EQ(builder_field_value(state, 0, "aes"), "whole");
}

// Both halves live in one palette parameter, the category before the comma and the colour after
// it. An edit splits that text, trims the halves, replaces one and joins them again. A category
// alone is written without a comma, a colour alone keeps the leading one, and the parameter is
// removed once both halves are empty.
TEST(BuilderFields, PaletteHalves) {
    struct Case {
        const char* palette;  // nullptr: no palette parameter
        const char* key;
        const char* value;
        const char* result;  // nullptr: the parameter is gone
    } cases[] = {
        {"region, value ", "params.palette.color", "shade", "region, shade"},
        {"region", "params.palette.cat", "", nullptr},
        {"region", "params.palette.color", "shade", "region, shade"},
        // A colour column alone keeps its place as the colour half.
        {nullptr, "params.palette.color", "shade", ", shade"},
        {"region, shade", "params.palette.cat", "", ", shade"},
        {", shade", "params.palette.color", "", nullptr},
        {nullptr, "params.palette.cat", " region ", "region"},
    };
    for (const Case& c : cases) {
        PlotState state;
        LayerState layer;
        layer.mark = "bars";
        if (c.palette) layer.params = {{"palette", c.palette}};
        // A palette entry among the mappings must go with each edit, even one that leaves no
        // parameter behind.
        layer.aes = {{"palette", "stray"}};
        state.layers = {layer};
        set_builder_field(state, 0, c.key, c.value);
        const LayerState& after = state.layers[0];
        EXPECT_TRUE(after.aes.empty()) << c.key;
        if (!c.result) {
            EXPECT_TRUE(after.params.empty()) << c.palette << " " << c.key;
            continue;
        }
        ASSERT_EQ(after.params.size(), 1u);
        EXPECT_EQ(after.params[0], (PlotMapping{"palette", c.result})) << c.key << " " << c.value;
        // The value with a space in front must read back trimmed; the others read back as written.
        EXPECT_EQ(builder_field_value(state, 0, c.key), std::string(c.value).find(' ') == 0 ? "region" : c.value);
    }
    PlotState read;
    LayerState layer;
    layer.mark = "bars";
    layer.params = {{"palette", "region, value"}};
    read.layers = {layer};
    EXPECT_EQ(builder_field_value(read, 0, "params.palette.cat"), "region");
    EXPECT_EQ(builder_field_value(read, 0, "params.palette.color"), "value");
    EXPECT_EQ(builder_field_value(read, 0, "params.palette"), "region, value");
    read.layers[0].params = {{"palette", " region "}};
    EXPECT_EQ(builder_field_value(read, 0, "params.palette.cat"), "region");
    EXPECT_EQ(builder_field_value(read, 0, "params.palette.color"), "");
    // The split is at the first comma, so a second one stays in the colour half.
    EXPECT_EQ(split_palette("a,b,c"), (std::pair<std::string, std::string>{"a", "b,c"}));
}

// A colour column picked alone is written as the colour half, and the
// plot draws each stroke category in the colour beside its first row.
TEST(BuilderFields, AColourColumnAloneColoursTheCategories) {
    PlotState state = PlotState::from_toml(
        "[[layer]]\nmark = \"line\"\nx = \"A1:A3\"\ny = \"B1:B3\"\nstroke = \"C1:C3\"\n");
    set_builder_field(state, 0, "params.palette.color", "D1:D3");
    EXPECT_EQ(builder_field_value(state, 0, "params.palette.color"), "D1:D3");
    EXPECT_EQ(builder_field_value(state, 0, "params.palette.cat"), "");
    auto spec = plot_parse(plot_to_toml(state));
    ASSERT_TRUE(spec.ok());
    // With no category the parameter is a comma followed by D1:D3. That comma has to survive the
    // text, or the range would come back as the category half.
    const PlotState again = PlotState::from_toml(plot_to_toml(state));
    EXPECT_EQ(builder_field_value(again, 0, "params.palette.color"), "D1:D3");
    testing::SheetSource sheet;
    sheet.column("D", 1, "#ff0000", "#00ff00", "#0000ff");
    DataFrame data;
    // Three rows make two categories: north takes #ff0000 from row 1, south takes #00ff00 from row
    // 2, and row 3 adds nothing because north already has its colour.
    data.insert("stroke", text_column({"north", "south", "north"}));
    const PlotStyle style = resolve_style(std::nullopt, {});
    EXPECT_EQ(layer_palette(spec->layers[0], data, style, sheet), (std::vector<std::string>{"#ff0000", "#00ff00"}));
}

TEST(BuilderFields, SubplotAddressesAtTheirRangeEnds) {
    PlotState state = figure_state();
    // A panel layer's address is the base plus 1000 times the panel plus the layer, so panel 2,
    // layer 5 is 2005 past the base, as the read below spells out.
    set_builder_field(state, subplot_layer_target(2, 5), "params.size", "9");
    EXPECT_EQ(state.subplots[2].layers[5].params[0].value, "9");
    EXPECT_EQ(builder_field_value(state, SUBPLOT_LAYER_TARGET_BASE + 2005, "params.size"), "9");
    set_builder_field(state, subplot_layer_target(1, 1), "aes.y", "B1:B5");
    EXPECT_EQ(builder_field_value(state, subplot_layer_target(1, 1), "aes.y"), "B1:B5");
    // The palette keys are plain parameters on a panel layer.
    set_builder_field(state, subplot_layer_target(0, 0), "params.palette.cat", "region");
    EXPECT_EQ(state.subplots[0].layers[0].params.back(), (PlotMapping{"palette.cat", "region"}));
    // The last subplot-layer address, and the first top-level one past it.
    const PlotState before = state;
    // 9,999,999 means panel 9999, layer 999, which this figure lacks. One more leaves the block
    // and counts as a top-level layer number far beyond the two present. Neither write may wrap
    // around to a panel that exists.
    set_builder_field(state, SUBPLOT_LAYER_TARGET_BASE + 9'999'999, "params.size", "1");
    set_builder_field(state, SUBPLOT_LAYER_TARGET_BASE + 10'000'000, "params.size", "1");
    EXPECT_EQ(state, before);
    EXPECT_EQ(builder_field_value(state, SUBPLOT_LAYER_TARGET_BASE + 10'000'000, "params.size"), "");
    set_builder_field(state, subplot_target(2), "subplot.title", "Third");
    set_builder_field(state, subplot_target(2), "subplot.x_label", "X");
    set_builder_field(state, subplot_target(2), "subplot.y_label", "Y");
    EXPECT_EQ(state.subplots[2].title, "Third");
    EXPECT_EQ(builder_field_value(state, subplot_target(2), "subplot.x_label"), "X");
    EXPECT_EQ(builder_field_value(state, subplot_target(2), "subplot.y_label"), "Y");
    set_builder_field(state, subplot_target(2), "subplot.title", "");
    EXPECT_FALSE(state.subplots[2].title);
    // 9999 is the last panel number the panel addresses can hold. No such panel exists, so the
    // write is dropped and the read is empty.
    const PlotState kept = state;
    set_builder_field(state, subplot_target(9'999), "subplot.title", "None");
    EXPECT_EQ(state, kept);
    EXPECT_EQ(builder_field_value(state, subplot_target(9'999), "subplot.title"), "");
    // 268435456 + 10,000 is a top-level layer number.
    set_builder_field(state, SUBPLOT_TARGET_BASE + 10'000, "subplot.title", "None");
    EXPECT_EQ(state, kept);
    // A top-level layer well inside the range.
    set_builder_field(state, 1, "params.size", "8");
    EXPECT_EQ(builder_field_value(state, 1, "params.size"), "8");
}

// Edits must survive the trip through the text: the state is written as TOML, read into a new
// state, and both are asked for the same fields. The axis label and the title are not edited, and
// show that the trip does not lose what was already there.
TEST(BuilderFields, EveryEditReadsBackAfterWritingTheText) {
    PlotState state = PlotState::from_toml(
        "[plot]\ntitle = \"T\"\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n"
        "[scale.y2]\nlabel = \"Two\"\n");
    set_builder_field(state, 0, "params.size", "5");
    set_builder_field(state, LAYOUT_TARGET, "axis.2.format", "%");
    set_builder_field(state, PLOT_TARGET, "appearance.subtitle", "Sub");
    const PlotState again = PlotState::from_toml(plot_to_toml(state));
    for (auto [idx, key] : {std::pair<std::uint64_t, const char*>{0, "params.size"},
                            {LAYOUT_TARGET, "axis.2.format"},
                            {LAYOUT_TARGET, "axis.2.label"},
                            {PLOT_TARGET, "appearance.subtitle"},
                            {PLOT_TARGET, "appearance.title"}})
        EXPECT_EQ(builder_field_value(again, idx, key), builder_field_value(state, idx, key)) << key;
}

}  // namespace
}  // namespace plotdsl
