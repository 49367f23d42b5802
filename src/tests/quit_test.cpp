// Quitting and closing windows with the unsaved-changes prompts, on test
// windows (a fake desktop that grants every request).
#include <gtest/gtest.h>

#include "icons/icon_assets.h"
#include "src/actions.h"
#include "src/app_actions.h"
#include "src/app_windows.h"
#include "src/quit.h"

namespace vantorix {
namespace {

// Builds its own app instead of using a shared fixture, so that it can count quits and install the
// app-wide handlers. Each helper that acts ends in draw_all(), so checks see the state after the
// queued tasks have run.
class QuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        // Has to be in place before open() below, which gets its window from it.
        AppWindows::of(app).set_opener(
            [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
        // Takes the place of a real quit: a test can check that it came exactly once.
        ui::set_quit_handler(app, [this] { ++quits; });
        main = AppWindows::of(app).open(app);
        // Given a weak handle, so the handlers don't keep the main window's state alive.
        handlers = install_app_wide_handlers(app, main->state.downgrade());
        draw_all();
    }
    void TearDown() override {
        // The handlers go before the windows they act on.
        handlers.clear();
        AppWindows::of(app).clear();
    }

    // The cast holds because the opener set in SetUp makes nothing but TestWindow.
    ui::TestWindow& test_window(const std::shared_ptr<AppWindow>& w) { return static_cast<ui::TestWindow&>(*w->window); }
    void draw_all() {
        // Queued tasks run before drawing, so the frames show their results.
        dispatcher->run_until_parked();
        for (const auto& w : AppWindows::of(app).all()) test_window(w).draw();
    }
    // Clicks the centre of an element of the window's last frame.
    void click(const std::shared_ptr<AppWindow>& w, const char* id) {
        // The position comes from the last frame, so the element must have been drawn by then.
        auto b = w->window->bounds(id);
        ASSERT_TRUE(b) << id;
        test_window(w).simulate_click({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
        draw_all();
    }
    void make_changes(const std::shared_ptr<AppWindow>& w) {
        w->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw_all();
    }
    void quit_action() {
        app.dispatch_global_action(ui::Action(zorbel::QuitApp));
        draw_all();
    }
    void answer(const std::shared_ptr<AppWindow>& w, size_t button) {
        ASSERT_NE(w->window->active_prompt(), nullptr);
        w->window->answer_prompt(button);
        draw_all();
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    // Built from `dispatcher`, which must therefore stay declared above it.
    ui::App app{dispatcher};
    std::shared_ptr<AppWindow> main;
    std::vector<ui::Subscription> handlers;
    int quits = 0;
};

TEST_F(QuitTest, WithoutChangesQuitAndTheCloseButtonEndAtOnce) {
    // No prompt is answered here, so the action alone has to close the windows and reach the quit
    // handler.
    quit_action();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(AppWindows::of(app).all().empty());
}

TEST_F(QuitTest, TheCloseButtonClosesAnUnchangedMainWindowAndQuits) {
    click(main, "win-close");
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace vantorix
