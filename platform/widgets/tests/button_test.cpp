// The theme global and the themed root, buttons, button groups and switches
// in an offscreen test window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "platform/widgets/theme.h"

namespace widgets {
namespace {

class WidgetTest : public ::testing::Test {
protected:
    void show(std::function<ui::AnyElement()> content) {
        content_ = std::move(content);
        win.set_root([this](ui::Window& w, ui::App& a) {
            return widget_root(w, a, ui::div().p(ui::px(10)).child(content_()).into_any());
        });
        win.draw();
        win.draw();
    }
    ui::Point center(const std::string& id) {
        auto b = win.bounds(id);
        EXPECT_TRUE(b) << id;
        return b ? ui::Point{b->left() + b->width() / 2, b->top() + b->height() / 2} : ui::Point{};
    }
    void click(const std::string& id) {
        win.simulate_click(center(id));
        win.draw();
    }
    uint32_t pixel_at(ui::Point p) { return win.image().pixel(static_cast<int>(p.x), static_cast<int>(p.y)); }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {400, 200}};
    std::function<ui::AnyElement()> content_;
};

TEST_F(WidgetTest, ThemeModesSwapBaseColoursAndHighlightTheme) {
    EXPECT_EQ(theme(app).mode, ThemeMode::Light);
    int seen = 0;
    auto sub = app.observe_global<Theme>([&] { ++seen; });
    set_theme_mode(app, ThemeMode::Dark);
    EXPECT_TRUE(theme(app).is_dark());
    EXPECT_EQ(theme(app).highlight_theme, "default-dark");
    EXPECT_EQ(theme(app).colors.background, ThemeColors::dark().background);
    EXPECT_LT(theme(app).colors.background.l, 0.5f);
    set_theme_mode(app, ThemeMode::Light);
    EXPECT_EQ(theme(app).colors.background, ThemeColors::light().background);
    EXPECT_EQ(theme(app).highlight_theme, "default-light");
    EXPECT_EQ(seen, 2);
}

TEST_F(WidgetTest, AButtonsTooltipShowsAfterTheDelayEvenWhenDisabled) {
    for (const bool disabled : {false, true}) {
        show([disabled] {
            return ui::div()
                .flex_row()
                .child(button("plain", "Plain"))
                .child(button("tipped", "Save").tooltip_text("Save the project").disabled(disabled))
                .into_any();
        });
        win.simulate_mouse_move(center("plain"));
        dispatcher->advance_clock(ui::kTooltipDelay);
        EXPECT_FALSE(win.tooltip()) << "no text, no tooltip";
        win.simulate_mouse_move(center("tipped"));
        dispatcher->advance_clock(ui::kTooltipDelay);
        EXPECT_EQ(win.tooltip(), std::optional<std::string>("Save the project")) << disabled;
        win.simulate_mouse_move({395, 195});
        EXPECT_FALSE(win.tooltip()) << "leaving hides it";
    }
}

TEST_F(WidgetTest, RootSetsRemSizeAndPaintsTheBackground) {
    update_theme(app, [](Theme& t) { t.font_size = 13; });
    show([] { return ui::div().child(ui::text("x")).into_any(); });
    EXPECT_EQ(win.rem_size(), 13.0f);
    EXPECT_EQ(pixel_at({390, 190}), 0xFFFFFFFFu);
    set_theme_mode(app, ThemeMode::Dark);
    win.draw();
    EXPECT_EQ(pixel_at({390, 190}), ThemeColors::dark().background.to_rgba().to_u32());
}

TEST_F(WidgetTest, PopupLayerPaintsAboveContentUntilClosed) {
    show([] { return ui::div().id("under").w(ui::px(100)).h(ui::px(50)).bg(ui::black()).into_any(); });
    open_popup(win, "p", [](ui::Window&, ui::App&) {
        return ui::div().id("popup").absolute().left(ui::px(10)).top(ui::px(10)).size(ui::px(40)).bg(ui::white()).into_any();
    });
    win.draw();
    ASSERT_TRUE(win.bounds("popup"));
    EXPECT_EQ(pixel_at({30, 30}), 0xFFFFFFFFu);
    close_popup(win, "p");
    win.draw();
    EXPECT_FALSE(win.bounds("popup"));
    EXPECT_EQ(pixel_at({30, 30}), 0x000000FFu);
}

TEST_F(WidgetTest, ButtonClicksOnlyWhenEnabledAndPressReleaseBothInside) {
    int clicks = 0;
    bool disabled = false;
    show([&] {
        return ui::div()
            .flex_row()
            .gap(ui::px(10))
            .child(button("ok", "OK").primary().disabled(disabled).on_click([&](ui::Window&, ui::App&) { ++clicks; }))
            .child(ui::div().id("elsewhere").size(ui::px(40)))
            .into_any();
    });
    EXPECT_EQ(win.text("ok"), "OK");
    click("ok");
    EXPECT_EQ(clicks, 1);
    // Pressed elsewhere, released on the button: no click.
    win.dispatch_mouse_down({center("elsewhere"), ui::MouseButton::Left, {}, 1});
    win.dispatch_mouse_up({center("ok"), ui::MouseButton::Left, {}, 1});
    EXPECT_EQ(clicks, 1);
    // Primary paints its own face (the pointer away from it).
    win.simulate_mouse_move({390, 190});
    win.draw();
    const ui::Bounds b = *win.bounds("ok");
    EXPECT_EQ(pixel_at({b.left() + 3, b.top() + b.height() / 2}), theme(app).colors.primary.to_rgba().to_u32());
    disabled = true;
    win.draw();
    click("ok");
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, ButtonGroupReportsIndexAndPaintsSelection) {
    std::vector<size_t> clicked;
    show([&] {
        return button_group("mode").add("Rows").add("Cols").add("Off", true).selected({1})
            .on_click([&](size_t i, ui::Window&, ui::App&) { clicked.push_back(i); })
            .into_any();
    });
    click("mode-0");
    click("mode-1");
    click("mode-2");  // disabled
    EXPECT_EQ(clicked, (std::vector<size_t>{0, 1}));
    const ui::Bounds b0 = *win.bounds("mode-0"), b1 = *win.bounds("mode-1");
    EXPECT_NEAR(b1.left(), b0.left() + b0.width() - 1, 0.5f);  // joined, one shared border
    const ui::Bounds b = *win.bounds("mode-1");
    EXPECT_EQ(pixel_at({b.left() + 4, b.top() + b.height() / 2}), theme(app).colors.accent.to_rgba().to_u32());
}

TEST_F(WidgetTest, SwitchReportsTheNewStateAndMovesItsThumb) {
    bool on = false;
    std::vector<bool> changes;
    show([&] {
        return switch_toggle("wrap").label("Wrap lines").checked(on)
            .on_change([&](bool v, ui::Window&, ui::App&) { changes.push_back(v); on = v; })
            .into_any();
    });
    EXPECT_EQ(win.text("wrap"), "Wrap lines");
    const float off_x = win.bounds("wrap-thumb")->left();
    const ui::Bounds track = *win.bounds("wrap-track");
    EXPECT_EQ(track.width(), 36.0f);
    EXPECT_EQ(track.height(), 20.0f);
    click("wrap");
    EXPECT_EQ(changes, (std::vector<bool>{true}));
    EXPECT_EQ(win.bounds("wrap-thumb")->left(), off_x + 16);
    EXPECT_EQ(pixel_at({track.left() + 4, track.top() + 10}), theme(app).colors.accent.to_rgba().to_u32());
    click("wrap");
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace widgets
