// Presenting a Paper as a user meets it: "Present", the black overlay with
// its controls, the keys and presses that step, a Paper that shrinks while
// presenting, and leaving full screen only when presenting entered it.
#include <gtest/gtest.h>

#include "src/actions/default_keys.h"
#include "src/papers/present.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

class Present : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ASSERT_TRUE(bind_default_keys(app).ok());
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
                co_return PaperCompileOutcome{};
            };
            a.new_paper_tab(cx);
        });
        draw();
        const Pane& pane = state().workspace.panes[state().workspace.active_pane];
        paper = *pane.tabs[pane.active].paper();
        set_pages(3);
    }
    void set_pages(size_t n) {
        paper->update(app, [n](TypstTab& t, ui::Context<TypstTab>& pcx) {
            t.pages.assign(n, "<svg/>");
            t.page_images.assign(n, ui::Image());
            pcx.notify();
        });
        draw();
    }
    void keys(std::string_view strokes) {
        EXPECT_TRUE(win().simulate_keystrokes(strokes)) << strokes;
        draw();
    }
    uint64_t slide() { return state().papers.presentation ? state().papers.presentation->slide_index : 999; }
    std::string counter() { return win().text("present-counter").value_or("<none>"); }
    std::optional<ui::Entity<TypstTab>> paper;
};

TEST_F(Present, TheOverlayIsBlackWithItsButtonsInPlace) {
    ASSERT_FALSE(win().state().fullscreen);
    click("typst-present");
    ASSERT_TRUE(state().papers.presentation);
    EXPECT_TRUE(state().papers.presentation->entered_fullscreen);
    EXPECT_TRUE(win().state().fullscreen);
    const ui::Bounds overlay = bounds("presentation-overlay");
    const ui::Bounds exit = bounds("present-exit");
    EXPECT_EQ(exit.size.width, 34);
    EXPECT_EQ(exit.size.height, 34);
    EXPECT_EQ(exit.origin.y - overlay.origin.y, 20);
    EXPECT_EQ(overlay.origin.x + overlay.size.width - (exit.origin.x + exit.size.width), 20);
    EXPECT_EQ(pixel(static_cast<int>(overlay.origin.x) + 200, static_cast<int>(overlay.origin.y) + 200), "000000");
    EXPECT_EQ(counter(), "1 / 3");
    EXPECT_EQ(bounds("present-prev").size.width, 34);
}

// A page the preview could not draw says why on its slide too, rather than
// showing an empty black screen.
TEST_F(Present, ASlideThatCannotBeDrawnSaysWhy) {
    paper->update(app, [](TypstTab& t, ui::Context<TypstTab>& pcx) {
        t.page_image_errors = {"rasterize_page: the page is too large to draw", "", ""};
        pcx.notify();
    });
    draw();
    click("typst-present");
    ASSERT_TRUE(state().papers.presentation);
    ASSERT_TRUE(win().text("present-slide-note"));
    EXPECT_NE(win().text("present-slide-note")->find("too large to draw"), std::string::npos);
    keys("right");
    EXPECT_EQ(counter(), "2 / 3");
    EXPECT_FALSE(win().bounds("present-slide-note"));
}

TEST_F(Present, StepsStopAtTheEndsAndButtonsNeverAlsoAdvance) {
    click("typst-present");
    const struct {
        const char* how;
        bool key;
        uint64_t want;
    } steps[] = {
        {"backspace", true, 0}, {"present-prev", false, 0}, {"space", true, 1},  {"present-next", false, 2},
        {"right", true, 2},     {"present-slide-area", false, 2}, {"left", true, 1}, {"present-prev", false, 0},
        {"pagedown", true, 1},  {"up", true, 0},
    };
    for (const auto& s : steps) {
        if (s.key) keys(s.how);
        else if (std::string(s.how) == "present-slide-area") {
            // A press on the slide itself, away from the controls.
            win().simulate_click({300, 300});
            draw();
        } else click(s.how);
        EXPECT_EQ(slide(), s.want) << s.how;
    }
    // A press on the slide advances.
    win().simulate_click({300, 300});
    draw();
    EXPECT_EQ(slide(), 1u);
}

// The slides hold the keyboard: the window's own keys neither add tabs,
// charts or panels under them, nor switch the tab shown, nor hand the keys
// to a find bar nobody sees, after which the arrows and Escape would no
// longer reach the slides.
TEST_F(Present, TheWindowsOwnKeysChangeNothingUnderTheSlides) {
    const auto names = [&] {
        std::vector<std::string> out;
        for (const Pane& pane : state().workspace.panes)
            for (const Tab& t : pane.tabs) out.push_back(t.name);
        return out;
    };
    const std::vector<std::string> before = names();
    ASSERT_EQ(before, (std::vector<std::string>{"Sheet 1", "Paper 1"}));
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    click("typst-present");
    ASSERT_TRUE(state().papers.presentation);
    for (const char* key : {"ctrl-n", "ctrl-shift-m", "ctrl-shift-c", "ctrl-pageup", "ctrl-f", "ctrl-h",
                            "ctrl-t", "ctrl-shift-p", "ctrl-shift-h", "a"}) {
        win().simulate_keystrokes(key);
        draw();
        EXPECT_EQ(names(), before) << key;
        ASSERT_TRUE(state().workspace.active_tab()) << key;
        EXPECT_EQ(state().workspace.active_tab()->name, "Paper 1") << key;
        EXPECT_FALSE(state().find_bar.active) << key;
        EXPECT_FALSE(state().side_panels.show_file_tree) << key;
        EXPECT_FALSE(state().inspector.open) << key;
        EXPECT_FALSE(state().project.dirty) << key;
        ASSERT_TRUE(state().papers.presentation) << key;
    }
    keys("right");
    EXPECT_EQ(slide(), 1u) << "the slides still have the keys";
    keys("escape");
    EXPECT_FALSE(state().papers.presentation);
    // Out of the presentation the window's keys work again.
    keys("ctrl-pageup");
    EXPECT_EQ(state().workspace.active_tab()->name, "Sheet 1");
}

TEST_F(Present, AShrinkingPaperOnlyClampsThePageShown) {
    set_pages(10);
    click("typst-present");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.presentation->slide_index = 8;
        cx.notify();
    });
    set_pages(4);
    EXPECT_EQ(counter(), "4 / 4");
    keys("left");
    EXPECT_EQ(slide(), 7u);
    EXPECT_EQ(counter(), "4 / 4");
    keys("right");
    EXPECT_EQ(slide(), 7u);
    // Without pages the overlay goes; the presentation stays.
    set_pages(0);
    EXPECT_FALSE(win().bounds("presentation-overlay"));
    EXPECT_TRUE(state().papers.presentation);
}

// The Paper's editor had the keyboard before "Present": after leaving by
// Escape or by the exit button, what the user types goes on into it.
TEST_F(Present, LeavingGivesTheKeysBackToTheEditor) {
    ASSERT_TRUE(paper->read().editor);
    win().focus(paper->read().editor->read().focus_handle());
    draw();
    std::string typed;
    for (const char* leave : {"escape", "present-exit"}) {
        click("typst-present");
        ASSERT_TRUE(state().papers.presentation) << leave;
        keys("right");
        if (std::string(leave) == "escape") keys(leave);
        else click(leave);
        ASSERT_FALSE(state().papers.presentation) << leave;
        win().simulate_input("ab");
        draw();
        typed += "ab";
        EXPECT_EQ(paper->read().editor->read().text(), typed) << leave;
    }
}

TEST_F(Present, ExitLeavesFullScreenOnlyWhenPresentingEnteredIt) {
    click("typst-present");
    keys("escape");
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_FALSE(win().state().fullscreen);
    // Already full screen: it stays so.
    win().toggle_fullscreen();
    draw();
    click("typst-present");
    EXPECT_FALSE(state().papers.presentation->entered_fullscreen);
    click("present-exit");
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_TRUE(win().state().fullscreen);
    // The user left full screen meanwhile: exit does not toggle it back.
    win().toggle_fullscreen();
    draw();
    click("typst-present");
    win().toggle_fullscreen();
    draw();
    keys("escape");
    EXPECT_FALSE(win().state().fullscreen);
}

}  // namespace
}  // namespace vantorix
