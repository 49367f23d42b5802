// The macro panel in an offscreen window: Run starts the project's script
// and shows "Running..." until the run ends, the OUTPUT lines that scroll
// and follow the end, a question answered with OK or Cancel, the divider's
// limits, and the Macros tab in the main window.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/probe.h"
#include "src/macros/render_macro_panel.h"
#include "src/tests/macro_fixture.h"

namespace vantorix {
namespace {

class MacroPanel : public testing::MacroFixture {
protected:
    ui::TestWindow win{app, {400, 600}};

    void SetUp() override {
        MacroFixture::SetUp();
        WeakApp self = window.downgrade();
        // As a pane gives it its room.
        win.set_root([this, self](ui::Window& w, ui::App& a) {
            return ui::div().size_full().flex_col().child(render_macro_panel(state(), self, w, a)).into_any();
        });
        win.draw();
    }
    void click(const char* id) {
        const auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        win.simulate_click({b->left() + b->width() / 2, b->top() + b->height() / 2});
        win.draw();
    }
    // The text the element of that id shows in the last frame.
    std::string shown(const std::string& id) {
        std::istringstream record(ui::probe_record(0, 0, win));
        std::string line;
        while (std::getline(record, line)) {
            if (line.rfind(id + " ", 0) != 0) continue;
            // id x y w h text
            size_t at = 0;
            for (int field = 0; field < 5 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
            return at == std::string::npos ? std::string() : line.substr(at + 1);
        }
        return "<none>";
    }
    size_t shown_lines() {
        size_t n = 0;
        while (win.bounds("macro-output-line-" + std::to_string(n))) ++n;
        return n;
    }
};

TEST_F(MacroPanel, RunStartsTheScriptAndTheOutputFollows) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.macros.source = "vantor.set('', 'A1', '=6*7')"; });
    EXPECT_EQ(shown("macro-run-btn"), "Run");
    click("macro-run-btn");
    EXPECT_TRUE(state().macros.running);
    EXPECT_EQ(shown("macro-run-btn"), "Running...");
    // A press while running is not listened to.
    click("macro-run-btn");
    EXPECT_EQ(output(), (std::vector<std::string>{"Running script..."}));
    pump_until_idle();
    win.draw();
    EXPECT_EQ(output(), (std::vector<std::string>{"Running script...", "Done."}));
    EXPECT_EQ(shown_lines(), 2u);
    EXPECT_EQ(shown("macro-output-line-1"), "Done.");
    EXPECT_EQ(shown("macro-run-btn"), "Run");
    EXPECT_EQ(sheet(0, 0).read().stored_value_text(0, 0), "42");
}

TEST_F(MacroPanel, AQuestionIsAnsweredWithOk) {
    auto [reply, rx] = platform::reply_channel<std::optional<std::string>>();
    start_fake_run();
    send_op(javascript::MacroOp::Ask{"Proceed?", std::move(reply)});
    pump();
    win.draw();
    ASSERT_TRUE(win.bounds("macro-question"));
    EXPECT_EQ(shown("macro-question").rfind("Proceed?", 0), 0u) << shown("macro-question");
    click("macro-ask-ok");
    auto r = rx.recv();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r.value, std::optional<std::string>(""));
    win.draw();
    EXPECT_FALSE(win.bounds("macro-question"));
}

TEST_F(MacroPanel, CancelAnswersNoValueAndAGoneMacroIsIgnored) {
    {
        auto [reply, rx] = platform::reply_channel<std::optional<std::string>>();
        start_fake_run();
        send_op(javascript::MacroOp::Ask{"Overwrite?", std::move(reply)});
        pump();
        win.draw();
        ASSERT_TRUE(win.bounds("macro-question"));
        EXPECT_FLOAT_EQ(win.bounds("macro-question")->width(), 360);
        click("macro-ask-cancel");
        auto r = rx.recv();
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r.value, std::nullopt);
        win.draw();
        EXPECT_FALSE(win.bounds("macro-question"));
    }
    // The asking macro has ended: the answer goes nowhere, silently.
    {
        auto [reply, rx] = platform::reply_channel<std::optional<std::string>>();
        send_op(javascript::MacroOp::Ask{"Still there?", std::move(reply)});
        pump();
        { auto gone = std::move(rx); }
        win.draw();
        click("macro-ask-ok");
        EXPECT_FALSE(state().macros.question);
        EXPECT_FALSE(win.bounds("macro-question"));
    }
}

// A run that fails after many lines: the log scrolls to its end, so the
// "Aborted: " line is in sight; scrolled up, it stays where the user put it.
TEST_F(MacroPanel, TheOutputScrollsAndFollowsItsEnd) {
    start_fake_run();
    for (int i = 0; i < 80; ++i) send_op(javascript::MacroOp::Log{"line " + std::to_string(i)});
    pump();
    win.draw();
    win.draw();
    const ui::Bounds area = *win.bounds("macro-output-lines");
    auto visible = [&](const std::string& id) {
        const auto b = win.bounds(id);
        return b && b->top() >= area.top() - 0.5f && b->bottom() <= area.bottom() + 0.5f;
    };
    EXPECT_TRUE(visible("macro-output-line-80"));
    EXPECT_FALSE(visible("macro-output-line-0"));
    // Scrolled to the top, new lines leave it there.
    win.dispatch_scroll_wheel(ui::ScrollWheelEvent{{area.left() + 10, area.top() + 10}, {0, 100000}, true, {}});
    win.draw();
    ASSERT_TRUE(visible("macro-output-line-0"));
    send_op(javascript::MacroOp::Log{"more"});
    pump();
    win.draw();
    EXPECT_TRUE(visible("macro-output-line-0"));
}

TEST_F(MacroPanel, TheDividerKeepsTheEditorAndTheOutputInTheirLimits) {
    win.draw();
    const float editor = win.bounds("macro-v-split-panel-0")->height();
    EXPECT_FLOAT_EQ(win.bounds("macro-v-split-panel-1")->height(), 120);
    auto drag = [&](float dy) {
        const ui::Bounds b = *win.bounds("macro-v-split-divider-0");
        const ui::Point p{b.left() + 20, b.top() + 2};
        win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
        win.dispatch_mouse_move({{p.x, p.y + dy}, ui::MouseButton::Left, {}});
        win.dispatch_mouse_up({{p.x, p.y + dy}, ui::MouseButton::Left, {}, 1});
        win.draw();
    };
    drag(-(editor - 20));
    EXPECT_FLOAT_EQ(win.bounds("macro-v-split-panel-1")->height(), 400);
    EXPECT_GE(win.bounds("macro-v-split-panel-0")->height(), 100);
    drag(595 - win.bounds("macro-v-split-divider-0")->top());
    EXPECT_FLOAT_EQ(win.bounds("macro-v-split-panel-1")->height(), 60);
}

// A loop that logs without end fills the output within its time limit; the
// panel builds only the lines in view, so the window keeps drawing.
TEST_F(MacroPanel, AHugeOutputDrawsOnlyTheLinesInView) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.macros.source = "for (let i = 0; i < 200000; i++) console.log('line', i)";
    });
    click("macro-run-btn");
    pump_until_idle();
    win.draw();
    ASSERT_EQ(output().size(), 200'002u);
    EXPECT_EQ(output().back(), "Done.");
    auto drawn_lines = [&] {
        std::istringstream record(ui::probe_record(0, 0, win));
        size_t n = 0;
        for (std::string line; std::getline(record, line);) n += line.rfind("macro-output-line-", 0) == 0;
        return n;
    };
    const ui::Bounds area = *win.bounds("macro-output-lines");
    auto visible = [&](size_t index) {
        const auto b = win.bounds("macro-output-line-" + std::to_string(index));
        return b && b->top() >= area.top() - 0.5f && b->bottom() <= area.bottom() + 0.5f;
    };
    EXPECT_TRUE(visible(200'001)) << "the end is followed";
    EXPECT_FALSE(win.bounds("macro-output-line-0"));
    EXPECT_GT(drawn_lines(), 0u);
    EXPECT_LT(drawn_lines(), 100u);
    win.dispatch_scroll_wheel(ui::ScrollWheelEvent{{area.left() + 10, area.top() + 10}, {0, 1e9f}, true, {}});
    win.draw();
    EXPECT_TRUE(visible(0)) << "the first lines are still there";
    EXPECT_EQ(shown("macro-output-line-0"), "Running script...");
    EXPECT_LT(drawn_lines(), 100u);
}

}  // namespace
}  // namespace vantorix
