// The widgets gallery under a virtual X server: it writes one PNG per
// scene, whose pixels are checked here against the light theme's roles.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/window.h"
#include "platform/widgets/theme.h"

namespace widgets {
namespace {

bool have_xvfb_run() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// How a command run by std::system ended, from its wait status.
std::string ended(int status) {
    if (status == -1) return "could not be started";
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

bool near(const ui::Rgba& p, const ui::Rgba& want, float tol = 3.0f / 255) {
    return std::fabs(p.r - want.r) <= tol && std::fabs(p.g - want.g) <= tol && std::fabs(p.b - want.b) <= tol;
}

// How many pixels of [x0, x1) × [y0, y1) are `want`.
int count(const ui::Image& img, ui::Rgba want, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (near(img.pixel_rgba(x, y), want)) ++n;
    return n;
}
int count(const ui::Image& img, ui::Hsla want) { return count(img, want.to_rgba(), 0, 0, img.width(), img.height()); }

// Dark text pixels in a region.
int dark(const ui::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const ui::Rgba p = img.pixel_rgba(x, y);
            if (p.r < 0.4f && p.g < 0.4f && p.b < 0.4f) ++n;
        }
    return n;
}

class WidgetGallery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!have_xvfb_run()) return;
        ui::ensure_platform();  // for reading the PNGs back
        // CTest runs every test of this suite as a process of its own, in
        // parallel: each gets a private folder, and the virtual X servers
        // start one at a time (xvfb-run's free-display search is racy),
        // from a display number apart from the other gallery test's.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorix-widgets-gallery-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The program's output stays beside its scenes, for the failure text.
        const std::filesystem::path log = std::filesystem::path(dir) / "widgets-gallery.log";
        // The live window needs a real display: xcb under xvfb, not offscreen.
        const std::string lock = (std::filesystem::temp_directory_path() / "vantorix-widgets-gallery.lock").string();
        const std::string cmd = "env -u QT_QPA_PLATFORM flock '" + lock +
                                "' xvfb-run -n 140 -a -s '-screen 0 1024x768x24' '" +
                                std::string(WIDGETS_GALLERY_PROGRAM) + "' '" + dir + "' > '" + log.string() +
                                "' 2>&1";
        status = std::system(cmd.c_str());
        std::ifstream in(log);
        output = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void TearDownTestSuite() {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    void SetUp() override {
        if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed";
        ASSERT_EQ(status, 0) << "widgets-gallery " << ended(status) << "; it printed:\n" << output;
    }
    static ui::Image scene(const std::string& name) {
        auto img = ui::Image::load((std::filesystem::path(dir) / (name + ".png")).string());
        EXPECT_TRUE(img.ok()) << name << ": " << img.message();
        if (!img.ok()) return ui::Image();
        EXPECT_EQ(img->width(), 480) << name;
        EXPECT_EQ(img->height(), 320) << name;
        return std::move(*img);
    }

    static inline std::string dir;
    static inline int status = -1;
    static inline std::string output;
    const ThemeColors c = ThemeColors::light();
};

TEST_F(WidgetGallery, EveryThemedSceneHasTheBackground) {
    for (const char* name : {"theme", "select", "context_menu", "tree", "resizable", "text_view", "code_input"}) {
        ui::Image img = scene(name);
        if (img.width() == 0) continue;
        EXPECT_TRUE(near(img.pixel_rgba(2, 2), c.background.to_rgba())) << name;
        EXPECT_TRUE(near(img.pixel_rgba(470, 310), c.background.to_rgba())) << name;
    }
}

TEST_F(WidgetGallery, ButtonsAndSwitch) {
    ui::Image img = scene("theme");
    EXPECT_GT(count(img, c.primary), 200) << "the primary button's face";
    EXPECT_GT(count(img, c.danger), 200) << "the danger button's face";
    EXPECT_GT(count(img, c.accent), 300) << "the selected group button and the switch track";
    EXPECT_GT(count(img, c.secondary), 200) << "secondary faces";
}

TEST_F(WidgetGallery, OpenSelectShowsItsList) {
    ui::Image img = scene("select");
    EXPECT_GT(count(img, c.list_active), 300) << "the highlighted row";
    EXPECT_GT(dark(img, 16, 50, 200, 200), 50) << "the choices' labels";
}

TEST_F(WidgetGallery, ContextMenuAtItsPoint) {
    ui::Image img = scene("context_menu");
    EXPECT_GT(count(img, c.border.to_rgba(), 40, 60, 240, 260), 100) << "the menu's frame and separator";
    EXPECT_GT(dark(img, 60, 65, 200, 200), 50) << "the items' labels";
    EXPECT_EQ(dark(img, 300, 65, 470, 300), 0) << "nothing right of the menu";
}

TEST_F(WidgetGallery, TreeSelectedRow) {
    ui::Image img = scene("tree");
    EXPECT_GT(count(img, c.list_active), 500) << "the selected row";
    EXPECT_GT(dark(img, 16, 16, 256, 216), 100) << "the rows' labels";
}

TEST_F(WidgetGallery, ResizablePanels) {
    ui::Image img = scene("resizable");
    EXPECT_TRUE(near(img.pixel_rgba(80, 150), c.muted.to_rgba())) << "the first panel";
    EXPECT_TRUE(near(img.pixel_rgba(320, 150), c.background.to_rgba())) << "the second panel";
    EXPECT_GT(count(img, c.border.to_rgba(), 160, 150, 200, 151), 0) << "the divider";
}

TEST_F(WidgetGallery, SettingsNavigationAndPage) {
    ui::Image img = scene("settings");
    EXPECT_TRUE(near(img.pixel_rgba(4, 316), c.tab_bar.to_rgba())) << "the navigation column";
    EXPECT_TRUE(near(img.pixel_rgba(470, 316), c.background.to_rgba())) << "the page";
    EXPECT_GT(count(img, c.list_active.to_rgba(), 0, 0, 190, 320), 200) << "the selected page's entry";
    EXPECT_GT(count(img, c.accent), 50) << "the switch that is on";
}

TEST_F(WidgetGallery, TextViewLines) {
    ui::Image img = scene("text_view");
    EXPECT_GT(count(img, c.border), 100) << "the frame";
    EXPECT_GT(dark(img, 16, 16, 464, 120), 200) << "the lines";
}

TEST_F(WidgetGallery, CodeInputSelectionAndGutter) {
    ui::Image img = scene("code_input");
    EXPECT_GT(count(img, ui::rgb(0xb6d7ff), 0, 0, 480, 320), 50) << "the selection";
    EXPECT_GT(dark(img, 16, 16, 470, 140), 200) << "the text";
    // The gutter is a band of its own colour down the input's left edge.
    EXPECT_FALSE(near(img.pixel_rgba(22, 250), c.background.to_rgba())) << "the gutter";
    EXPECT_TRUE(near(img.pixel_rgba(22, 250), img.pixel_rgba(22, 290))) << "the gutter";
    EXPECT_TRUE(near(img.pixel_rgba(200, 250), ui::rgb(0xffffff))) << "the text area";
}

}  // namespace
}  // namespace widgets
