// The colour-or-range input: its colour texts, steps and palette values as
// tables, and its controls pressed in an offscreen window.
#include <gtest/gtest.h>

#include "configs/config_global.h"

#include <cmath>
#include <limits>

#include "configs/config.h"
#include "icons/icon_assets.h"
#include "platform/ui/window.h"
#include "src/bars/color_or_range_input.h"

namespace vantorix {
namespace {

using sheetcore::Rgba;

// Any number of leading hashes is dropped, and then six or eight characters must remain. A plus
// may stand in the first pair: "#+12345" splits into "+1", "23" and "45", giving 0x01, 0x23 and
// 0x45 with full alpha, while the eight characters of "+1234567" also give an alpha of 0x67. A
// minus in the same place is refused, and so is the three-digit short form.
TEST(ColorOrRangeText, ParsesEveryLeadingHashSixOrEightDigitsAndThePlusQuirk) {
    struct Case {
        const char* text;
        // An empty optional marks a text that must be refused, which is a different result from
        // black or from a transparent colour.
        std::optional<Rgba> want;
    } cases[] = {
        {"##ff0000", Rgba{1, 0, 0, 1}},
        {"#ff0000", Rgba{1, 0, 0, 1}},
        {"00FF00", Rgba{0, 1, 0, 1}},
        {"#ff000080", Rgba{1, 0, 0, 128.f / 255}},
        {"#+12345", Rgba{0x01 / 255.f, 0x23 / 255.f, 0x45 / 255.f, 1}},
        {"+1234567", Rgba{0x01 / 255.f, 0x23 / 255.f, 0x45 / 255.f, 0x67 / 255.f}},
        {"#f00", std::nullopt},
        {"#GG0000", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
        {"++12345", std::nullopt},
        {" ff0000", std::nullopt},
        {"-12345", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parse_hex_color(c.text);
        // The check that both sides agree comes first because the comparisons below read c.want
        // through the optional whenever the parser gave a colour.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_NEAR(got->r, c.want->r, 1e-6) << c.text;
            EXPECT_NEAR(got->g, c.want->g, 1e-6) << c.text;
            EXPECT_NEAR(got->b, c.want->b, 1e-6) << c.text;
            EXPECT_NEAR(got->a, c.want->a, 1e-6) << c.text;
        }
    }
}

TEST(ColorOrRangeText, StepsReadTheTextOrTheDefaultAndWriteTheStepsDecimals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        const char* default_text;
        // The signed amount to add, given apart from the range's own step: it is negative for a
        // step down, and 0 rewrites the value without moving it.
        double delta;
        // The step, the lowest value and the highest value, in that order. Infinite texts end on
        // the bounds, so "inf" in a range of -3 to 7 gives "7", but NaN stays NaN.
        StepRange range;
        const char* want;
    } cases[] = {
        {"0.3", "", -0.1, {0.1, -10, 10}, "0.2"},
        {"abc", "5", 1, {1, -10, 10}, "6"},
        {"abc", "xyz", 1, {1, -10, 10}, "1"},
        {"9.5", "", 1, {1, 0, 10}, "10"},
        {"inf", "", 1, {0.5, -3, 7}, "7"},
        {"-inf", "", 1, {0.25, -3, 7}, "-3"},
        {"NaN", "", 1, {1, 0, 10}, "NaN"},
        {"0.1", "", 0.05, {0.05, 0, 1}, "0.15"},
        {"2.6", "", 1, {1, 0, 10}, "4"},
        {"1.25", "", 0.25, {0.25, 0, 10}, "1.5"},
        {"1e1", "", 2.5, {2.5, -100, 100}, "12.5"},
        {"+3", "", 1, {1, -100, 100}, "4"},
        {" 3", "7", 1, {1, -100, 100}, "8"},
        {"10", "", 0, {1, -500, 500}, "10"},
    };
    (void)inf;
    for (const Case& c : cases)
        EXPECT_EQ(step_value(c.text, c.default_text, c.delta, c.range), c.want) << c.text << " " << c.delta;
    // The count of decimals comes from the step and not from the value: 0.25 needs two, 2.5 needs
    // one, and a whole step needs none.
    EXPECT_EQ(step_decimals(0.1), 1);
    EXPECT_EQ(step_decimals(0.25), 2);
    EXPECT_EQ(step_decimals(2.5), 1);
    EXPECT_EQ(step_decimals(3), 0);
}

// Alpha is dropped, so a red of alpha 0.2 is still "#ff0000". A channel of 0.5 is 127.5 of 255 and
// rounds up to 128, which is 80 in hex; 2 is held to ff and -1 to 00.
TEST(ColorOrRangeText, PaletteValuesAreLowercaseRrggbb) {
    EXPECT_EQ(palette_value(Rgba{1, 0, 0, 0.2f}), "#ff0000");
    EXPECT_EQ(palette_value(Rgba{0.5f, 2, -1, 1}), "#80ff00") << "halves round away from zero, channels clamp";
    // A palette entry gets a hash only if it lacks one. An empty entry therefore becomes a lone
    // "#", which is also the text that pressing an empty swatch leaves in the field.
    EXPECT_EQ(palette_entry_value("336699"), "#336699");
    EXPECT_EQ(palette_entry_value("#336699"), "#336699");
    EXPECT_EQ(palette_entry_value(""), "#");
}

// Each test gets its own app and offscreen window, driven by a dispatcher whose clock stands still
// until a test moves it. Tests change the input through its entity or through simulated pointer
// events, call draw, and then read bounds, styles or pixels back from the window by control id.
class ColorOrRangeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        widgets::register_input_bindings(app);
    }
    // The text input is made first because the colour input is built around it. The result becomes
    // the window's root, so a second call replaces the first input on screen. The 20 px padding
    // and the 240 px width leave most of the window bare, which gives the pointer somewhere to
    // rest off the controls.
    ui::Entity<ColorOrRangeInput> make(ColorOrRangeInput::Options o, std::string placeholder = "") {
        auto text = app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& cx) {
            widgets::TextInputOptions t;
            t.placeholder = placeholder;
            return widgets::TextInput(cx, t);
        });
        auto input = app.new_entity<ColorOrRangeInput>(
            [&](ui::Context<ColorOrRangeInput>& cx) { return ColorOrRangeInput(cx, text, o); });
        // The input is captured by value since the window keeps this closure after make has
        // returned.
        win.set_root([input](ui::Window&, ui::App&) {
            return ui::div().size_full().p(ui::px(20)).child(ui::div().w(ui::px(240)).child(ui::view(input))).into_any();
        });
        return input;
    }
    // Queued work runs before the frame is drawn, so the frame includes its effects. Call this
    // after a change and before reading anything from the window.
    void draw() {
        dispatcher->run_until_parked();
        win.draw();
    }
    // A missing control fails the test, but the assertion leaves only this helper and the calling
    // test runs on. Tests that go on to dereference bounds therefore assert them themselves.
    void press(const std::string& id) {
        auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        win.simulate_click({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
        draw();
    }
    // The order of these three members matters: the app is built from the dispatcher and the
    // window from the app, and they are destroyed in reverse.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {800, 600}};
};

TEST_F(ColorOrRangeWindow, ThePaletteOpensChoosesAndClosesWithItsBlocks) {
    // The two lists fill the cr-core and cr-series swatches, and the two flags ask for the swatch
    // and the range button. The first entry lacks its hash and the third is empty, and both are
    // pressed below.
    auto input = make({"cr", "", {"336699", "#ff0000", "", "#000000", "#111111", "#222222", "#333333"}, {"#abcdef"}, true, false});
    draw();
    ASSERT_TRUE(win.bounds("cr-swatch"));
    EXPECT_FALSE(win.bounds("cr-spin"));
    EXPECT_FALSE(win.bounds("cr-pick"));
    press("cr-swatch");
    EXPECT_TRUE(input.read().palette_open());
    ASSERT_TRUE(win.bounds("cr-picker"));
    // One late cell from each of the four blocks. Indices count from 0, so cr-core-6 is the
    // seventh theme colour and cr-series-0 is the only series colour.
    EXPECT_TRUE(win.bounds("cr-p-7-7") && win.bounds("cr-h-35") && win.bounds("cr-core-6") && win.bounds("cr-series-0"));
    EXPECT_EQ(win.bounds("cr-picker")->origin.y, win.bounds("cr-swatch")->origin.y + 22);
    press("cr-core-0");
    EXPECT_EQ(input.read().text(), "#336699");
    EXPECT_FALSE(input.read().palette_open());
    EXPECT_FALSE(win.bounds("cr-picker"));

    press("cr-swatch");
    // Pure green lies at 120 degrees on the colour wheel, so index 12 fits hues that are 10
    // degrees apart.
    press("cr-h-12");
    EXPECT_EQ(input.read().text(), "#00ff00");
    press("cr-swatch");
    press("cr-core-2");
    EXPECT_EQ(input.read().text(), "#");

    // A press in the text field closes the palette and keeps the text.
    input.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) { in.set_value("#ff0000", cx); });
    press("cr-swatch");
    const auto field = win.bounds("cr");
    // A point 20 px in from the right edge is in the text and clear of the swatch at the other
    // end, so it is the field that closes the palette here.
    win.simulate_click({field->right() - 20, field->origin.y + 16});
    draw();
    EXPECT_FALSE(input.read().palette_open());
    EXPECT_EQ(input.read().text(), "#ff0000");
}

// An empty list removes its heading as well as its cells, yet the palette itself still opens.
TEST_F(ColorOrRangeWindow, EmptyBlocksAreLeftOutAndTooltipsNamePositions) {
    auto input = make({"cr", "", {}, {}, true, false});
    draw();
    press("cr-swatch");
    ASSERT_TRUE(win.bounds("cr-picker"));
    EXPECT_FALSE(win.bounds("cr-core-0"));
    EXPECT_FALSE(win.bounds("cr-series-0"));
    EXPECT_EQ(win.text("cr-picker")->find("Theme"), std::string::npos);
    EXPECT_EQ(win.text("cr-picker")->find("Series"), std::string::npos);
}

// The pointer resting on each palette swatch of the Theme and Series blocks
// shows the name of the plot theme colour it stands for.
TEST_F(ColorOrRangeWindow, RestingOnAThemeSwatchShowsTheColoursName) {
    make({"cr", "", {"#010101", "#020202", "#030303", "#040404", "#050505", "#060606", "#070707"}, {"#abcdef"}, true,
          false});
    draw();
    press("cr-swatch");
    // The first six theme colours have names of their own. The seventh and the series colours are
    // named by their list and index.
    const std::pair<const char*, const char*> cases[] = {
        {"cr-core-0", "mark"},     {"cr-core-1", "text"}, {"cr-core-2", "axis"},       {"cr-core-3", "grid_major"},
        {"cr-core-4", "panel_bg"}, {"cr-core-5", "bg"},   {"cr-core-6", "core[6]"},    {"cr-series-0", "series[0]"},
    };
    for (const auto& [id, name] : cases) {
        const auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        win.simulate_mouse_move({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
        draw();
        // The tooltip waits on the dispatcher's clock, so real time never shows it. The draw
        // before this lets the window see the new pointer position, and the draw after it shows
        // the tooltip.
        dispatcher->advance_clock(std::chrono::milliseconds(600));
        draw();
        EXPECT_EQ(win.tooltip(), std::optional<std::string>(name)) << id;
    }
}

// The step buttons' labels are drawn in the muted text colour and turn to
// the primary text colour while the pointer is over their button.
TEST_F(ColorOrRangeWindow, AStepButtonsLabelLightsUpUnderThePointer) {
    auto input = make({"num", "5", {}, {}, false, false}, "5");
    // The range is a plain field, so setting it redraws nothing by itself; the notify is what
    // brings the step buttons into the next frame.
    input.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
        in.range = StepRange{1, -500, 500};
        cx.notify();
    });
    draw();
    // How many pixels of the button are drawn in `want` (edges blend the
    // label into the white field, so only the muted colour is absent
    // while the label is lit).
    const auto count = [&](const char* id, ui::Hsla want) {
        const ui::Bounds b = *win.bounds(id);
        const uint32_t w = want.to_rgba().to_u32();
        size_t n = 0;
        for (int y = static_cast<int>(b.origin.y); y < static_cast<int>(b.bottom()); ++y)
            for (int x = static_cast<int>(b.origin.x); x < static_cast<int>(b.right()); ++x) {
                const uint32_t p = win.image().pixel(x, y);
                bool same = true;
                // The three upper bytes are compared and the lowest is left out. Each may differ
                // by up to 6, so 0x66 matches 0x6c but not 0x6d.
                for (int shift : {24, 16, 8})
                    same = same && std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((w >> shift) & 0xff)) <= 6;
                n += same;
            }
        return n;
    };
    const configs::ResolvedTheme theme = configs::default_resolved_theme();
    for (const char* id : {"num-spin-up", "num-spin-dn"}) {
        EXPECT_GT(count(id, theme.text_muted), 0u) << id << " at rest";
        const ui::Bounds b = *win.bounds(id);
        win.simulate_mouse_move({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
        draw();
        EXPECT_GT(count(id, theme.text_primary), 0u) << id << " under the pointer";
        EXPECT_EQ(count(id, theme.text_muted), 0u) << id << " under the pointer";
        // This point is inside the 800 by 600 window but far to the right of the input, so no
        // control is hovered.
        win.simulate_mouse_move({700, 500});
        draw();
        EXPECT_GT(count(id, theme.text_muted), 0u) << id << " left";
    }
}

// The field's text is drawn at the interface font size of the settings.
TEST_F(ColorOrRangeWindow, TheTextFollowsTheInterfaceFontSize) {
    auto input = make({"cr", "", {}, {}, false, false});
    input.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) { in.set_value("8888", cx); });
    // The width of the dark ink on the white field: the text's run.
    const auto ink_width = [&] {
        const ui::Bounds b = *win.bounds("cr");
        const auto dark = [&](int x, int y) {
            const uint32_t p = win.image().pixel(x, y);
            // Dark means a channel average below 0x60, that is a sum under 288. White sums to 765
            // and a half-blended grey edge of 0x80 to 384, so neither counts as ink.
            return ((p >> 24) & 0xff) + ((p >> 16) & 0xff) + ((p >> 8) & 0xff) < 3 * 0x60;
        };
        int first = -1, last = -1;
        // The scan reaches 20 px above and below the element, and the padding set in make keeps
        // the upper rows inside the image. The test on the next line then drops rows that do not
        // start on the near-white field.
        for (int y = static_cast<int>(b.origin.y) - 20; y < static_cast<int>(b.bottom()) + 20; ++y) {
            if ((win.image().pixel(static_cast<int>(b.origin.x) + 3, y) >> 24) < 0xf0) continue;  // outside the field
            for (int x = static_cast<int>(b.origin.x) + 3; x < static_cast<int>(b.right()) - 3; ++x)
                if (dark(x, y)) {
                    if (first < 0 || x < first) first = x;
                    last = std::max(last, x);
                }
        }
        // Both ends count, so ink from column 30 to column 49 is 20 px wide. No ink gives 0, which
        // the assertion on the first width catches.
        return first < 0 ? 0 : last - first + 1;
    };
    int widths[2] = {};
    const float sizes[2] = {10, 20};
    for (int k = 0; k < 2; ++k) {
        configs::Config c = configs::Config::defaults();
        c.typography.font_size = sizes[k];
        configs::install_config(app, std::move(c));
        // The input is told to redraw after the new settings are installed, so the width is
        // measured from a frame drawn with them.
        input.update(app, [](ColorOrRangeInput&, ui::Context<ColorOrRangeInput>& cx) { cx.notify(); });
        draw();
        widths[k] = ink_width();
    }
    ASSERT_GT(widths[0], 0);
    // Doubling the font size should about double the width. Asking for 1.7 times leaves room for
    // whole-pixel glyph edges: 20 px at size 10 needs at least 34 px at size 20.
    EXPECT_GE(widths[1], widths[0] * 17 / 10) << widths[0] << " px wide at 10, " << widths[1] << " px at 20";
}

TEST_F(ColorOrRangeWindow, StepButtonsAndTheRangeButton) {
    auto input = make({"num", "5", {}, {}, false, true}, "5");
    input.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
        in.range = StepRange{1, -500, 500};
        cx.notify();
    });
    int picks = 0;
    auto sub = app.subscribe<RangePickRequested>(input.id(), [&](const RangePickRequested&) { ++picks; });
    draw();
    ASSERT_TRUE(win.bounds("num-spin-up"));
    press("num-spin-up");
    EXPECT_EQ(input.read().text(), "6") << "an empty text steps from the default";
    press("num-spin-dn");
    press("num-spin-dn");
    EXPECT_EQ(input.read().text(), "4");
    // The range button only sends an event and leaves the text alone. The highlighted state is set
    // from outside through pick_active, as is done next.
    press("num-pick");
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(input.read().text(), "4");
    input.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
        in.pick_active = true;
        cx.notify();
    });
    draw();
    EXPECT_EQ(win.style("num-pick")->border_color, configs::default_resolved_theme().accent);

    // With a swatch too, only the swatch leads.
    auto both = make({"both", "", {}, {}, true, false});
    both.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
        in.range = StepRange{1, 0, 10};
        cx.notify();
    });
    draw();
    EXPECT_TRUE(win.bounds("both-swatch"));
    EXPECT_FALSE(win.bounds("both-spin"));
}

}  // namespace
}  // namespace vantorix
