/*
 * Checks how the JSON arguments of a formatting call turn into a list of style changes: first
 * which keys give a change and in what order, then the value each change carries. The tests hand
 * JSON text to read_styles, which parses it and passes the value to mcp::style_changes_from_json;
 * kinds strips the result to its kinds where only presence and order matter. A key of the wrong
 * type gives no change, and the keys beside it still count.
 */
#include "mcp/cell_style.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/reader.h"
#include "sheetcore/vertical_align.h"

namespace {

using sheetcore::BorderKind;
using sheetcore::BorderLineStyle;
using sheetcore::Rgba;
using sheetcore::StyleChange;
using Kind = StyleChange::Kind;

// The text must be valid JSON: a failed parse is recorded, but the value is read all the same.
std::vector<StyleChange> read_styles(const std::string& text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return mcp::style_changes_from_json(*v);
}

std::vector<Kind> kinds(const std::vector<StyleChange>& changes) {
    std::vector<Kind> out;
    for (const StyleChange& c : changes) out.push_back(c.kind);
    return out;
}

TEST(CellStyleArguments, WhichKeysGiveAChange) {
    // The changes come in a fixed order, not that of the keys: border before bold still gives
    // Bold, Border. An empty number_format is a change, a null underline is none, and border_style
    // or border_color without border gives nothing.
    struct Case {
        const char* arguments;
        std::vector<Kind> kinds;
    } cases[] = {
        {R"({"bold":true,"italic":"yes"})", {Kind::Bold}},
        {R"({"font_size":11})", {Kind::FontSize}},
        {R"({"font_size":"11"})", {}},
        {R"({"font_color":"red"})", {}},
        {R"({"align":"Center"})", {}},
        {R"({"align":"center","vertical_align":"middle"})", {Kind::HorizontalAlign, Kind::VerticalAlign}},
        {R"({"border_style":"thick","border_color":"#FF0000"})", {}},
        {R"({"border":"sideways"})", {}},
        {R"({"border":"outer","bold":false})", {Kind::Bold, Kind::Border}},
        {R"({"number_format":"","wrap_text":true,"underline":null})", {Kind::WrapText, Kind::NumberFormat}},
        {R"({"range":"A1","sheet":"S","strikethrough":true})", {Kind::Strikethrough}},
        {R"([{"bold":true}])", {}},
        {R"("bold")", {}},
        {"null", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(read_styles(c.arguments)), c.kinds) << c.arguments;
}

TEST(CellStyleArguments, ValuesOfTheChanges) {
    auto size = read_styles(R"({"font_size":-2.5})");
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].size, -2.5f);

    auto color = read_styles(R"({"font_color":"#FF000080","fill_color":null})");
    ASSERT_EQ(color.size(), 2u);
    ASSERT_TRUE(color[0].color);
    EXPECT_EQ(*color[0].color, (Rgba{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
    EXPECT_EQ(color[1].kind, Kind::FillColor);
    // A null color is a change that carries no color, unlike "red" above, which gives no change at
    // all.
    EXPECT_FALSE(color[1].color);

    auto align = read_styles(R"({"align":"right","vertical_align":"bottom"})");
    EXPECT_EQ(align[0].byte, 3);
    EXPECT_EQ(align[1].byte, sheetcore::kVerticalBottom);
    // Top is the sheet's own top, not its "not set" (which paints in the middle).
    EXPECT_EQ(read_styles(R"({"vertical_align":"top"})")[0].byte, sheetcore::kVerticalTop);

    auto fmt = read_styles(R"({"number_format":"0.00%"})");
    ASSERT_TRUE(fmt[0].text);
    EXPECT_EQ(**fmt[0].text, "0.00%");

    // An unknown style or color doesn't drop the border but falls back to a thin line and opaque
    // black. Style names are matched with their case, so DASHED is unknown, while the blank before
    // #00ff00 is tolerated.
    struct Border {
        const char* arguments;
        BorderKind kind;
        BorderLineStyle::Kind style;
        Rgba color;
    } borders[] = {
        {R"({"border":"outer"})", BorderKind::Outer, BorderLineStyle::Thin, Rgba{0, 0, 0, 1}},
        {R"({"border":"outer","border_style":"DASHED","border_color":"nope"})", BorderKind::Outer,
         BorderLineStyle::Thin, Rgba{0, 0, 0, 1}},
        {R"({"border":"left_right","border_style":"dashed","border_color":" #00ff00"})", BorderKind::LeftRight,
         BorderLineStyle::Dashed, Rgba{0, 1, 0, 1}},
        {R"({"border":"top_bottom","border_style":"hair"})", BorderKind::TopBottom, BorderLineStyle::Hair, Rgba{0, 0, 0, 1}},
        {R"({"border":"inner","border_style":"double"})", BorderKind::Inner, BorderLineStyle::Double, Rgba{0, 0, 0, 1}},
    };
    for (const Border& b : borders) {
        auto changes = read_styles(b.arguments);
        ASSERT_EQ(changes.size(), 1u) << b.arguments;
        EXPECT_EQ(changes[0].kind, Kind::Border);
        EXPECT_EQ(changes[0].border, b.kind) << b.arguments;
        EXPECT_EQ(changes[0].byte, b.style) << b.arguments;
        EXPECT_EQ(changes[0].color, b.color) << b.arguments;
    }
}

}  // namespace
