// A sheet entity rendered into an offscreen 1280 × 800 window with the
// "Default Light" theme, the grid's key bindings and a fake clock, for the
// grid's tests.
#pragma once

#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/keys/grid_keys.h"

#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace datatable::testing {

// The pixel tests compare exact colours, so the configuration is built from the defaults and the
// theme is settled here, before any window exists.
inline configs::Config light_config() {
    configs::Config c = configs::Config::defaults();
    c.allow_builtin_override = false;
    c.apply_system_theme(false);
    return c;
}

// Member order matters: the app is built from the dispatcher, and members are destroyed in
// reverse, so the window and the sheet handle go before the app they were made with.
class GridTest : public ::testing::Test {
protected:
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::unique_ptr<ui::TestWindow> window;
    ui::Entity<DataTable> sheet;
    configs::ResolvedTheme theme;
    // Wheel events that got past the grid to the element around it.
    int wheels_behind = 0;

    void SetUp() override {
        configs::Config c = light_config();
        // Copied out before the config is moved into the app; tests compare styles against this
        // copy.
        theme = c.theme;
        configs::install_config(app, std::move(c));
        bind_grid_keys(app.keymap());
        window = std::make_unique<ui::TestWindow>(app, ui::Size{1280, 800});
        sheet = app.new_entity<DataTable>(DataTable::create);
        ui::Entity<DataTable> s = sheet;
        window->set_root([this, s](ui::Window&, ui::App&) {
            return ui::div()
                .size_full()
                .flex_row()
                .bg(theme.cell_bg)
                .on_scroll_wheel([this](const ui::ScrollWheelEvent&, ui::Window&, ui::App&) { ++wheels_behind; })
                .child(ui::view(s))
                .into_any();
        });
        window->focus(sheet.read().frame.focus_handle);
        // Draws once so that a test can look up bounds and styles without changing anything first.
        window->draw();
    }

    // Changes the sheet and draws the next frame.
    void change(const std::function<void(DataTable&)>& f) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { f(t); });
        redraw();
    }
    void redraw() {
        // Pending tasks run before the draw, so the frame includes what they changed.
        dispatcher->run_until_parked();
        window->refresh();
        window->draw();
    }
    const DataTable& t() const { return sheet.read(); }
    // A missing id fails the test without stopping it and yields default bounds; use has() to
    // check for absence.
    ui::Bounds bounds(const std::string& id) const {
        auto b = window->bounds(id);
        EXPECT_TRUE(b) << "no element " << id;
        return b.value_or(ui::Bounds{});
    }
    bool has(const std::string& id) const { return window->bounds(id).has_value(); }
    // For a header at x 208, 80 wide and 20 high from y 0, this gives (248, 10).
    ui::Point center(const std::string& id) const {
        const ui::Bounds b = bounds(id);
        return {b.left() + b.width() / 2, b.top() + b.height() / 2};
    }
    // Presses and releases the left button at `p` after a move there.
    void click(ui::Point p, ui::Modifiers m = {}, ui::MouseButton button = ui::MouseButton::Left) {
        window->simulate_click(p, button, m);
        redraw();
    }
    // Leaves the button down, so a gesture continues through drag_to() until release().
    void press(ui::Point p, ui::MouseButton button = ui::MouseButton::Left) {
        window->dispatch_mouse_move({p, std::nullopt, {}});
        window->dispatch_mouse_down({p, button, {}, 1});
        redraw();
    }
    void drag_to(ui::Point p) {
        // The move reports the left button as held; a move without a button ends a resize.
        window->dispatch_mouse_move({p, ui::MouseButton::Left, {}});
        redraw();
    }
    void release(ui::Point p) {
        window->dispatch_mouse_up({p, ui::MouseButton::Left, {}, 1});
        redraw();
    }
};

}  // namespace datatable::testing
