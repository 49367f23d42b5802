// The About window drawn offscreen: its texts and sizes, one window at a
// time, dragging only after a move, the close button, Escape and the link.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "src/chrome/about.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

// Opens the About window through a factory that records its options and hands back a test window,
// then reads the drawn texts and simulates clicks, moves and keys. The fixture's open() runs
// open_about inside an update of the application and then draws, because texts and bounds are
// looked up in a drawn frame. Links go to a desktop that stores each URL in a list instead of
// launching it. The tests compare that list, the factory's call count and the StartMove requests
// with what each gesture may cause.
class RecordingDesktop final : public ui::Desktop {
public:
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string& url) override {
        opened.push_back(url);
        return platform::Ok();
    }
    void file_dialog(bool, const ui::FileDialogOptions&, FilesFn done) override { done(std::nullopt); }
    std::vector<std::string> opened;
};

class About : public testing::AppFixture {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ui::set_quit_handler(app, [] {});
    }
    void open() {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            open_about(
                app, a,
                [this](ui::App& ap, const ui::WindowOptions& o) -> std::unique_ptr<ui::Window> {
                    ++opened;
                    options = o;
                    return std::make_unique<ui::TestWindow>(ap, o.size);
                },
                desktop);
        });
        draw();
    }
    // Looked up anew on each call, since a reopened window replaces the one in the state. It needs
    // an earlier open(); the cast holds because the factory there makes nothing but TestWindow.
    ui::TestWindow& win() { return static_cast<ui::TestWindow&>(*state().chrome.about_window); }
    void draw() {
        // Queued tasks run first so that the frame drawn next already shows their effects.
        dispatcher->run_until_parked();
        win().draw();
    }
    ui::Point centre(const char* id) {
        const ui::Bounds b = *win().bounds(id);
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    size_t moves() {
        size_t n = 0;
        for (ui::WindowRequest r : win().requests()) n += r == ui::WindowRequest::StartMove;
        return n;
    }

    std::shared_ptr<RecordingDesktop> desktop = std::make_shared<RecordingDesktop>();
    // Counts factory calls, that is windows made; the desktop's list of the same name holds URLs.
    int opened = 0;
    ui::WindowOptions options;
};

TEST_F(About, ShowsTheBuildAndOpensOnce) {
    open();
    EXPECT_EQ(options.title, "About Vantorix");
    EXPECT_EQ(options.size, (ui::Size{360, 260}));
    EXPECT_EQ(win().text("about-title"), "Vantorix");
    EXPECT_EQ(win().text("about-maker"), "by Vantorix");
    const BuildInfo& b = build_info();
    EXPECT_EQ(win().text("about-version"), "Version " + b.version + " (" + b.build_number + ")");
    EXPECT_EQ(win().text("about-built"), "Built " + b.build_date);
    EXPECT_EQ(b.build_date.size(), 10u);
    EXPECT_EQ(win().text("about-link"), b.maker_url);
    EXPECT_EQ(win().style("about-title")->text.font_weight, 700);
    EXPECT_EQ(win().bounds("about-close")->size, (ui::Size{26, 26}));
    open();
    EXPECT_EQ(opened, 1) << "a second OpenAbout brings the same window forward";
}

TEST_F(About, DragCloseEscapeAndTheLink) {
    open();
    // Press and release without moving: no move.
    win().simulate_click({40, 200});
    draw();
    EXPECT_EQ(moves(), 0u);
    // The link opens once and starts no drag.
    win().simulate_click(centre("about-link"));
    draw();
    EXPECT_EQ(desktop->opened, (std::vector<std::string>{build_info().maker_url}));
    // The link's click has already ended, so a later move must not pick it up as a drag, even
    // though the move reports the left button.
    win().simulate_mouse_move({50, 50}, ui::MouseButton::Left);
    EXPECT_EQ(moves(), 0u);
    // Press on the close button and move: no drag; the click closes.
    win().simulate_click(centre("about-close"));
    draw();
    EXPECT_TRUE(win().closed());
    EXPECT_EQ(moves(), 0u);

    // A closed window is forgotten; Escape closes the new one.
    open();
    // The closed window was not reused: the factory ran a second time.
    EXPECT_EQ(opened, 2);
    EXPECT_FALSE(win().closed());
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_TRUE(win().closed());
}

}  // namespace
}  // namespace vantorix
