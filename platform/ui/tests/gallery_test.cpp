// The gallery program under a virtual X server: it writes a PNG of its
// live window, whose pixels are checked here.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

bool have_xvfb_run() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// How a command run by std::system ended, from its wait status.
std::string ended(int status) {
    if (status == -1) return "could not be started";
    if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

TEST(Gallery, RendersUnderXvfb) {
    if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed";
    ensure_platform();  // for reading the PNG back
    // A private folder for the PNG and the program's output.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantorix-ui-gallery-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot create " << pattern;
    const std::filesystem::path dir = pattern;
    const std::string out = (dir / "gallery.png").string();
    const std::filesystem::path log = dir / "ui-gallery.log";
    // The live window needs a real display: xcb under xvfb, not offscreen;
    // its free-display search starts apart from the other live-window tests'.
    const std::string cmd = "env -u QT_QPA_PLATFORM xvfb-run -a -n 200 -s '-screen 0 1024x768x24' '" +
                            std::string(UI_GALLERY_PROGRAM) + "' --out '" + out + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream in(log);
    const std::string output{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(status, 0) << cmd << "\nui-gallery " << ended(status) << "; it printed:\n" << output;
    auto img = Image::load(out);
    ASSERT_TRUE(img.ok()) << img.message();
    ASSERT_EQ(img->width(), 640);
    ASSERT_EQ(img->height(), 400);
    EXPECT_EQ(img->pixel(4, 4), 0x1f2937ffu);        // title bar
    EXPECT_EQ(img->pixel(4, 60), 0xf4f5f7ffu);       // window background
    EXPECT_EQ(img->pixel(12, 60), 0xd0d4daffu);      // the grid's left border
    EXPECT_EQ(img->pixel(600, 392), 0xf9fafbffu);    // the command line bar
    EXPECT_EQ(img->pixel(600, 380), 0xd0d4daffu);    // its top border
    EXPECT_EQ(img->pixel(12, 300), 0xf4f5f7ffu);     // below the grid
    EXPECT_EQ(img->pixel(308, 182), 0x2563ebffu);    // the opaque square
    // The square at opacity 0.3 over the background.
    Rgba faded = img->pixel_rgba(372, 182);
    EXPECT_NEAR(faded.r * 255, 0.3 * 0x25 + 0.7 * 0xf4, 3);
    EXPECT_NEAR(faded.b * 255, 0.3 * 0xeb + 0.7 * 0xf7, 3);

    // The custom title bar's buttons, away from their glyphs.
    for (int x : {547, 577, 607}) EXPECT_EQ(img->pixel(x, 10), 0x374151ffu) << x;
    // The focused text input below the swatch: its blue border, and inside
    // it the composition's underline, a dark run wider than any glyph's
    // stroke.
    int top = -1, bottom = -1;
    for (int y = 200; y < 370; ++y)
        if (img->pixel(400, y) == 0x3b82f6ffu) {
            if (top < 0) top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0) << "no focused input border";
    ASSERT_GT(bottom - top, 15);
    EXPECT_EQ(img->pixel(296, (top + bottom) / 2), 0x3b82f6ffu);  // its left border
    int longest = 0;
    for (int y = top + 1; y < bottom; ++y) {
        int run = 0;
        for (int x = 297; x < 515; ++x) {
            const Rgba p = img->pixel_rgba(x, y);
            run = (p.r < 0.45f && p.g < 0.45f && p.b < 0.45f) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_GE(longest, 20) << "no pre-edit underline";
    EXPECT_LE(longest, 60);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ui
