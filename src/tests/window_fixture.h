// The main window drawn offscreen at 1280 × 800 in the light default theme,
// with helpers to find elements, give real mouse input and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "src/core/actions.h"
#include "src/app/app_windows.h"

namespace vantorix::testing {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        icons::IconAssets::install(app.assets());
        ensure_actions_registered(app);
        use_theme(false);
        AppWindows::of(app).set_opener(
            [](ui::App& a) -> std::unique_ptr<ui::Window> { return std::make_unique<ui::TestWindow>(a, ui::Size{1280, 800}); });
        ui::set_quit_handler(app, [] {});
        main = AppWindows::of(app).open(app);
        draw();
    }
    void TearDown() override { AppWindows::of(app).clear(); }

    void use_theme(bool dark) {
        configs::Config c = configs::Config::defaults();
        c.apply_system_theme(dark);
        configs::install_config(app, std::move(c));
    }
    ui::TestWindow& win() { return static_cast<ui::TestWindow&>(*main->window); }
    const VantorApp& state() { return main->state.read(); }
    template <class F>
    decltype(auto) with(F&& f) {
        return main->state.update(app, std::forward<F>(f));
    }
    const ui::Image& draw() {
        dispatcher->run_until_parked();
        return win().draw();
    }
    // The sliding panels' slides (the SQL bar, the plot and pivot editors,
    // the inspector) run to their end: eight 16 ms steps, each drawn.
    void settle_slides() {
        for (int i = 0; i < 8; ++i) {
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            draw();
        }
    }
    // The active sheet's cursor on (row, col) with no anchor, and the
    // keyboard focus on its grid, as a click on the cell leaves them.
    void cursor_at(uint64_t row, uint64_t col) {
        const SheetHandle sheet = *state().active_sheet();
        sheet.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
            t.view.cursor = datatable::Cell{row, col};
            t.view.selection_anchor.reset();
            scx.notify();
        });
        win().focus(sheet.read().frame.focus_handle);
        draw();
    }
    // Keystrokes pressed in the window, then a frame.
    void keys(std::string_view strokes) {
        EXPECT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    ui::Bounds bounds(const std::string& id) {
        auto b = win().bounds(id);
        EXPECT_TRUE(b) << id;
        return b.value_or(ui::Bounds{});
    }
    ui::Point centre(const std::string& id) {
        const ui::Bounds b = bounds(id);
        return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    }
    void click(const std::string& id) {
        win().simulate_click(centre(id));
        draw();
    }
    void press(ui::Point p, ui::MouseButton button = ui::MouseButton::Left) {
        win().dispatch_mouse_down(ui::MouseDownEvent{p, button, {}, 1});
        draw();
    }
    void release(ui::Point p, ui::MouseButton button = ui::MouseButton::Left) {
        win().dispatch_mouse_up(ui::MouseUpEvent{p, button, {}, 1});
        draw();
    }
    void move_to(ui::Point p) {
        win().simulate_mouse_move(p, ui::MouseButton::Left);
        draw();
    }
    // Press on one element, move to another, release there.
    void drag(const std::string& from, const std::string& to) {
        const ui::Point a = centre(from), b = centre(to);
        press(a);
        move_to({(a.x + b.x) / 2, (a.y + b.y) / 2 + 1});
        move_to(b);
        release(b);
    }
    static std::string hex(uint32_t rgba) {
        char s[8];
        std::snprintf(s, sizeof s, "%06x", rgba >> 8);
        return s;
    }
    std::string pixel(int x, int y) { return hex(win().image().pixel(x, y)); }
    static std::string hex(ui::Hsla c) { return hex(c.to_rgba().to_u32()); }
    // The colour drawn over element `id`'s background: of its pixels, the
    // one farthest from the colour most of them have. The edges of glyphs
    // and icons blend their colour into the background, so the farthest
    // pixel is one they cover whole.
    uint32_t ink(const std::string& id) {
        const ui::Bounds b = bounds(id);
        std::map<uint32_t, int> counts;
        for (int y = static_cast<int>(b.origin.y); y < static_cast<int>(b.bottom()); ++y)
            for (int x = static_cast<int>(b.origin.x); x < static_cast<int>(b.right()); ++x)
                ++counts[win().image().pixel(x, y)];
        uint32_t background = 0, farthest = 0;
        int most = 0, far = -1;
        for (const auto& [p, n] : counts)
            if (n > most) most = n, background = p;
        for (const auto& [p, n] : counts) {
            int d = 0;
            for (int shift : {24, 16, 8}) {
                const int c = static_cast<int>((p >> shift) & 0xff) - static_cast<int>((background >> shift) & 0xff);
                d += c * c;
            }
            if (d > far) far = d, farthest = p;
        }
        return farthest;
    }
    // Whether `a` is `b` give or take 24 in each channel (a stroke a pixel
    // or so wide may cover no pixel whole).
    static bool near(uint32_t a, ui::Hsla b) {
        const uint32_t w = b.to_rgba().to_u32();
        for (int shift : {24, 16, 8})
            if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((w >> shift) & 0xff)) > 24) return false;
        return true;
    }
    // Expects the ink of element `id` to be `c` (`when` names the moment).
    void expect_ink(const std::string& id, ui::Hsla c, const char* when) {
        const uint32_t got = ink(id);
        EXPECT_TRUE(near(got, c)) << id << " " << when << ": ink " << hex(got) << ", want " << hex(c);
    }
    // The pointer moved (no button held) onto the middle of element `id`,
    // and the frame after.
    void hover(const std::string& id) {
        win().simulate_mouse_move(centre(id));
        draw();
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::shared_ptr<AppWindow> main;
};

}  // namespace vantorix::testing
