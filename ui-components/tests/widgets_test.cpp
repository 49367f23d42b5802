// The tooltip and drag views and the row looks, drawn offscreen.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "platform/ui/window.h"
#include "ui-components/render_kit.h"
#include "ui-components/util.h"

namespace ui_components {
namespace {

// Draws tooltips, a drag chip and list rows into an offscreen window, then checks their styles,
// positions and clicks. A test installs a configuration with use() and hands a root to show(),
// which draws it; only after that are elements looked up by their ids. The app and the window live
// in the fixture, so a later show() in the same test replaces the root of the one before.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override { ui::ensure_platform(); }
    void use(bool dark, float font_size = 12.0f) {
        configs::Config c = configs::Config::defaults();
        c.apply_system_theme(dark);
        c.typography.font_size = font_size;
        configs::install_config(app, std::move(c));
    }
    const configs::ResolvedTheme& theme() { return configs::current_config(app).theme; }
    void show(std::function<ui::AnyElement(ui::Window&, ui::App&)> root) {
        win.set_root(std::move(root));
        win.draw();
    }
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    // Built from the dispatcher above and passed to the window below, so these three members must
    // keep this order; they are destroyed in the reverse one.
    ui::App app{dispatcher};
    ui::TestWindow win{app, {400, 200}};
};

TEST_F(KitTest, TooltipsFollowTheThemeAndTheTextSize) {
    for (bool dark : {false, true}) {
        use(dark, 20.0f);
        show([](ui::Window& w, ui::App& a) {
            return ui::div().size_full().child(text_tooltip("Bold")(w, a)).into_any();
        });
        const ui::Style* s = win.style("tooltip-box");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->background, theme().bg_tab) << dark;
        EXPECT_EQ(s->border_color, theme().border_subtle) << dark;
        ASSERT_TRUE(s->text.font_size);
        // The tooltip text is 0.9 of the configured size: 20 * 0.9 = 18.
        EXPECT_FLOAT_EQ(s->text.font_size->value, 18.0f);
        EXPECT_EQ(win.text("tooltip-box"), "Bold");
    }
    // An empty text: only padding and border.
    show([](ui::Window& w, ui::App& a) {
        return ui::div().size_full().child(dyn_text_tooltip(std::make_shared<const std::string>())(w, a)).into_any();
    });
    ASSERT_TRUE(win.bounds("tooltip-box"));
    // Vertical padding of 4 above and 4 below, plus a 1 px border on both edges; an empty string
    // adds no line height.
    EXPECT_FLOAT_EQ(win.bounds("tooltip-box")->size.height, 4 + 4 + 2);
}

TEST_F(KitTest, ADragChipSitsAtItsGrabOffset) {
    use(false);
    show([](ui::Window&, ui::App& a) {
        return ui::div()
            .size_full()
            .child(ui::div().id("host").child(drag_chip_preview(a, ui::hsla(0.6f, 0.5f, 0.5f, 1), ui::hsla(0, 0, 1, 1))(
                "orders", ui::Point{30, 6})))
            .into_any();
    });
    const auto host = win.bounds("host"), chip = win.bounds("drag-chip");
    ASSERT_TRUE(host && chip);
    // Measured from the host, so the result does not depend on where the layout puts the host
    // itself.
    EXPECT_FLOAT_EQ(chip->origin.x - host->origin.x, 30);
    EXPECT_FLOAT_EQ(chip->origin.y - host->origin.y, 6);
}

TEST_F(KitTest, RowTintsForTheCurrentChoiceAndUnderThePointer) {
    use(false);
    // A copy, so the accent can be made half transparent without changing the installed
    // configuration. With an alpha of 0.5, a tint that scales the accent's alpha can be told from
    // one that overwrites it.
    configs::ResolvedTheme t = theme();
    t.accent.a = 0.5f;
    std::vector<std::string> picked;
    show([&](ui::Window&, ui::App&) {
        FontFamilyRowStyle st;
        st.accent = t.accent;
        st.text = t.text_primary;
        st.hover = t.text_muted;
        st.selected = true;
        return ui::div()
            .size_full()
            .flex_col()
            .child(selectable_list_row("row-a", true, t).h(ui::px(20)))
            .child(selectable_row(t, true, 12).id("row-b").h(ui::px(20)))
            .child(font_family_row("ffp-common", 0, std::make_shared<const std::string>("Ubuntu"), st,
                                   [&](const std::string& f, ui::Window&, ui::App&) { picked.push_back(f); }))
            .into_any();
    });
    // 0.15 of the accent's 0.5, read before the pointer has moved over a row.
    EXPECT_FLOAT_EQ(win.style("row-a")->background->a, 0.075f);
    auto hover = [&](const char* id) {
        const ui::Bounds b = *win.bounds(id);
        // Aims 5 px inside the row's corner, then draws again before the style is read, so that
        // the value returned belongs to the hovered row.
        win.simulate_mouse_move({b.origin.x + 5, b.origin.y + 5});
        win.draw();
        return win.style(id)->background->a;
    };
    EXPECT_FLOAT_EQ(hover("row-a"), 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(hover("row-b"), 0.5f * 0.08f);
    // The id is the prefix and the index given to font_family_row, joined by a dash.
    EXPECT_FLOAT_EQ(hover("ffp-common-0"), 0.5f * 0.25f);
    const ui::Bounds row = *win.bounds("ffp-common-0");
    const ui::Point in{row.origin.x + 5, row.origin.y + 5};
    // A full right click must leave the list of picks empty.
    win.dispatch_mouse_down({in, ui::MouseButton::Right, {}, 1});
    win.dispatch_mouse_up({in, ui::MouseButton::Right, {}, 1});
    EXPECT_TRUE(picked.empty());
    // The press alone has to pick the family: no release is sent before the check.
    win.dispatch_mouse_down({in, ui::MouseButton::Left, {}, 1});
    EXPECT_EQ(picked, (std::vector<std::string>{"Ubuntu"}));
}

}  // namespace
}  // namespace ui_components
