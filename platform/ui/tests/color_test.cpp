// Colour conversions, alpha factors and hex parsing.
#include <gtest/gtest.h>

#include "platform/ui/color.h"

namespace ui {
namespace {

struct ConvCase {
    Rgba rgba;
    Hsla hsla;
};

TEST(Color, RgbaToHslaStandardConversion) {
    const ConvCase cases[] = {
        {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f, 1}},          // grey: no hue, no saturation
        {{1, 0, 0, 0.5f}, {0, 1, 0.5f, 0.5f}},              // alpha is kept
        {{0, 1, 0, 1}, {1.0f / 3, 1, 0.5f, 1}},
        {{0, 0, 1, 1}, {2.0f / 3, 1, 0.5f, 1}},
        {{1, 0, 1, 1}, {5.0f / 6, 1, 0.5f, 1}},             // negative (g - b) wraps modulo 6
        {{1, 1, 1, 1}, {0, 0, 1, 1}},                       // lightness 1: saturation 0
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.2f, 0.4f, 0.6f, 1}, {7.0f / 12, 0.5f, 0.4f, 1}},  // below L = 0.5
        {{0.6f, 0.8f, 1.0f, 1}, {7.0f / 12, 1.0f, 0.8f, 1}},  // from L = 0.5 up
    };
    for (const ConvCase& c : cases) {
        Hsla h = c.rgba.to_hsla();
        EXPECT_NEAR(h.h, c.hsla.h, 1e-5) << c.rgba.r << "," << c.rgba.g << "," << c.rgba.b;
        EXPECT_NEAR(h.s, c.hsla.s, 1e-5);
        EXPECT_NEAR(h.l, c.hsla.l, 1e-5);
        EXPECT_FLOAT_EQ(h.a, c.hsla.a);
        Rgba back = h.to_rgba();
        EXPECT_NEAR(back.r, c.rgba.r, 1e-5);
        EXPECT_NEAR(back.g, c.rgba.g, 1e-5);
        EXPECT_NEAR(back.b, c.rgba.b, 1e-5);
    }
}

TEST(Color, TiesBetweenChannelsGoToRedThenGreen) {
    // Red and green equal and largest: the red formula gives hue 1/6.
    EXPECT_NEAR((Rgba{1, 1, 0, 1}.to_hsla().h), 1.0f / 6, 1e-6);
    // Green and blue equal and largest: the green formula gives 1/2.
    EXPECT_NEAR((Rgba{0, 1, 1, 1}.to_hsla().h), 0.5f, 1e-6);
}

TEST(Color, OpacityMultipliesAndClamps) {
    Hsla c = hsla(0.6f, 0.5f, 0.75f, 0.8f);
    EXPECT_FLOAT_EQ(c.opacity(0.5f).a, 0.4f);
    EXPECT_FLOAT_EQ(c.opacity(3).a, 1);
    EXPECT_FLOAT_EQ(c.opacity(-1).a, 0);
    EXPECT_FLOAT_EQ(hsla(2, -1, 0.5f, 1).h, 1);
    EXPECT_FLOAT_EQ(hsla(2, -1, 0.5f, 1).s, 0);
}

TEST(Color, ParseHex) {
    struct Case {
        const char* text;
        uint32_t rgba;
    };
    const Case ok[] = {{"#ff8000", 0xff8000ff}, {"FF8000", 0xff8000ff}, {"#f80", 0xff8800ff},
                       {"#f808", 0xff880088}, {"#12345678", 0x12345678}, {"#000", 0x000000ff}};
    for (const Case& c : ok) {
        auto r = parse_hex_color(c.text);
        ASSERT_TRUE(r.ok()) << c.text;
        EXPECT_EQ(r->to_u32(), c.rgba) << c.text;
    }
    for (const char* bad : {"", "#", "#12", "#12345", "#gggggg", "#1234567", "#ff 000"}) {
        auto r = parse_hex_color(bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.message().rfind("parse_hex_color: ", 0), 0u) << r.message();
    }
}

}  // namespace
}  // namespace ui
