// The macro panel in an offscreen window: Run starts the project's script
// and shows "Running..." until the run ends, the OUTPUT lines, and a
// question answered with OK.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/ui/probe.h"
#include "src/macros/render_macro_panel.h"
#include "src/tests/macro_fixture.h"

namespace vantorix {
namespace {

class MacroPanel : public testing::MacroFixture {
protected:
    ui::TestWindow win{app, {400, 300}};

    void SetUp() override {
        MacroFixture::SetUp();
        WeakApp self = window.downgrade();
        win.set_root([this, self](ui::Window& w, ui::App& a) { return render_macro_panel(state(), self, w, a); });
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
    click("macro-question-ok");
    auto r = rx.recv();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r.value, std::optional<std::string>(""));
    win.draw();
    EXPECT_FALSE(win.bounds("macro-question"));
}

}  // namespace
}  // namespace vantorix
