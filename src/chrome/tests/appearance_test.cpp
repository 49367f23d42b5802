// The widget theme follows the desktop's switches between light and dark
// (the portal's colour-scheme signal, raised here by a fake desktop), and
// the roles it takes from the program's theme.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "platform/ui/desktop.h"
#include "platform/widgets/theme.h"
#include "src/chrome/component_theme.h"

namespace vantorix {
namespace {

// Drives watch_desktop_appearance with a desktop whose appearance changes come only from raise().
// The callback given to watch_appearance is kept here, while the token returned with it is tracked
// weakly, so raise() delivers only as long as the caller holds that token. The test installs a
// config, builds the component theme from it, starts watching, and after a switch compares the
// widget theme with the config's theme.
class FakeDesktop final : public ui::Desktop {
public:
    std::optional<uint32_t> portal_color_scheme() override { return 2; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
    void file_dialog(bool, const ui::FileDialogOptions&, FilesFn done) override { done(std::nullopt); }
    std::shared_ptr<void> watch_appearance(AppearanceFn f) override {
        watcher = std::move(f);
        auto token = std::make_shared<int>(0);
        // Only a weak reference stays here. A shared copy would keep the token alive after the
        // caller drops it, and raise() would go on delivering.
        alive = token;
        return token;
    }
    void raise(ui::Appearance a) {
        if (!alive.expired() && watcher) watcher(a);
    }
    AppearanceFn watcher;
    std::weak_ptr<int> alive;
};

TEST(Appearance, ADesktopSwitchResolvesTheThemeOfThatMode) {
    ui::App app(std::make_shared<ui::TestDispatcher>());
    configs::Config c = configs::Config::defaults();
    // Starting in light makes the first Dark a real change; the assert below confirms the start
    // before the watch begins.
    c.apply_system_theme(false);
    configs::install_config(app, std::move(c));
    apply_component_theme(app);
    ASSERT_FALSE(widgets::theme(app).is_dark());

    FakeDesktop desktop;
    std::shared_ptr<void> watch = watch_desktop_appearance(app, desktop);
    desktop.raise(ui::Appearance::Dark);
    const configs::Config& now = configs::current_config(app);
    EXPECT_TRUE(theme_is_dark(now.theme));
    EXPECT_EQ(now.theme.bg_app, configs::default_resolved_theme().bg_app) << "system_dark_theme, default-dark";
    EXPECT_TRUE(widgets::theme(app).is_dark());
    EXPECT_EQ(widgets::theme(app).highlight_theme, "default-dark");
    const widgets::ThemeColors& w = widgets::theme(app).colors;
    EXPECT_EQ(w.ring, now.theme.accent);
    EXPECT_EQ(w.primary, now.theme.accent);
    EXPECT_EQ(w.foreground, now.theme.text_primary);
    EXPECT_EQ(w.popover, now.theme.bg_panel);
    EXPECT_EQ(w.tab_bar, now.theme.bg_tab);
    EXPECT_EQ(w.muted_foreground, now.theme.text_muted);
    EXPECT_EQ(w.secondary_hover, panel_tint(now.theme.bg_panel));
    EXPECT_EQ(w.danger, widgets::ThemeColors::dark().danger) << "roles outside the program's keep the mode's base";

    desktop.raise(ui::Appearance::Light);
    EXPECT_FALSE(widgets::theme(app).is_dark());
    // The last mode delivered was Light, so a Dark that still got through would turn is_dark()
    // true and fail the check.
    watch.reset();
    desktop.raise(ui::Appearance::Dark);
    EXPECT_FALSE(widgets::theme(app).is_dark()) << "no longer watched";
}

}  // namespace
}  // namespace vantorix
