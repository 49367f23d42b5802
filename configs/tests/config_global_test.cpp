// The configuration as the UI layer's global: installing, reading and the
// copy, change, install and save road of every settings change.
#include "configs/config_global.h"

#include <gtest/gtest.h>

#include "configs/tests/temp_home.h"

namespace configs {
namespace {

class ConfigGlobal : public testing::TempHome {
protected:
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
};

TEST_F(ConfigGlobal, ChangeInstallsTheCopyNotifiesAndSaves) {
    install_config(app, Config::defaults());
    std::vector<float> seen;
    ui::Subscription sub = observe_config(app, [&] { seen.push_back(current_config(app).typography.font_size); });
    change_config(app, [](Config& c) { c.typography.font_size = 14.0f; });
    EXPECT_EQ(seen, std::vector<float>{14.0f});
    EXPECT_EQ(current_config(app).typography.font_size, 14.0f);
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}");

    // Installing without saving (an appearance change) still notifies.
    Config light = current_config(app);
    light.apply_system_theme(false);
    install_config(app, light);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(current_config(app).theme.appearance, Appearance::Light);
    EXPECT_EQ(read_config(), "{\n  \"typography\": {\n    \"font_size\": 14.0\n  }\n}");
}

TEST_F(ConfigGlobal, ChangingBackToTheDefaultsDeletesTheFile) {
    install_config(app, Config::defaults());
    change_config(app, [](Config& c) { c.spreadsheet_vim_mode = true; });
    ASSERT_TRUE(read_config());
    change_config(app, [](Config& c) { c.spreadsheet_vim_mode = false; });
    EXPECT_FALSE(read_config());
}

}  // namespace
}  // namespace configs
