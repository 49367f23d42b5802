// A Paper tab as a user meets it in the window: the snippet buttons (into
// the pressed toolbar's own Paper, over the selection), the view toggles,
// "Present" without pages, "Compiling…", the export menu and the preview's
// error box.
#include <gtest/gtest.h>

#include "src/papers/render_paper_view.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

// Every compile fails at once with one error.
ui::Task<PaperCompileOutcome> failing_compile(PaperCompileJob, ui::App&) {
    PaperCompileOutcome o;
    o.diagnostics.push_back(typst_doc::PaperDiagnostic{std::nullopt, "expected expression", typst_doc::Severity::Error});
    co_return o;
}

class PaperView : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.papers.paper_services.compile = failing_compile; });
    }
    ui::Entity<TypstTab> new_paper(const std::string& text) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
        draw();
        const Pane& pane = state().workspace.panes[state().workspace.active_pane];
        ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
        editor_of(paper).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text(text, icx); });
        draw();
        return paper;
    }
    ui::Entity<widgets::CodeInput> editor_of(const ui::Entity<TypstTab>& paper) {
        EXPECT_TRUE(paper.read().editor);
        return *paper.read().editor;
    }
    void select(const ui::Entity<TypstTab>& paper, size_t anchor, size_t head) {
        editor_of(paper).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.select(widgets::CodeSelection{anchor, head}, icx);
        });
        draw();
    }
};

TEST_F(PaperView, SnippetsReplaceTheSelectionAndLeaveTheCaretAfterThem) {
    const struct {
        const char* button;
        size_t anchor, head;
        const char* after;
        size_t caret;
    } cases[] = {
        {"typst-bold", 3, 6, "abc*bold*ghi", 9},         // forward selection "def"
        {"typst-bold", 6, 3, "abc*bold*ghi", 9},         // the same selected backwards
        {"typst-heading", 3, 3, "abc= Heading\ndefghi", 13},  // mid-line: no line-start handling
        {"typst-italic", 9, 9, "abcdefghi_italic_", 17},
    };
    for (const auto& c : cases) {
        const ui::Entity<TypstTab> paper = new_paper("abcdefghi");
        select(paper, c.anchor, c.head);
        click(c.button);
        EXPECT_EQ(paper.read().text, c.after) << c.button;
        EXPECT_EQ(editor_of(paper).read().text(), c.after) << c.button;
        EXPECT_EQ(editor_of(paper).read().cursor(), c.caret) << c.button;
        EXPECT_TRUE(editor_of(paper).read().selection().empty()) << c.button;
    }
}

TEST_F(PaperView, ASnippetGoesIntoThePressedToolbarsOwnPaper) {
    const ui::Entity<TypstTab> left = new_paper("left");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // A second pane showing a second Paper; the left pane stays active.
        a.workspace.panes.push_back(Pane{});
        a.workspace.split_positions = {0.5f};
        a.workspace.active_pane = 1;
        a.new_paper_tab(cx);
        a.workspace.active_pane = 0;
        cx.notify();
    });
    draw();
    const ui::Entity<TypstTab> right = *state().workspace.panes[1].tabs.back().paper();
    draw();
    // Press the right pane's bold button: the one in the second column.
    ui::Bounds b = bounds("typst-bold");
    const ui::Bounds c0 = bounds("pane-col-0"), c1 = bounds("pane-col-1");
    if (b.left() < c1.left()) b.origin.x += c1.left() - c0.left();
    win().simulate_click({b.left() + 3, b.top() + 3});
    draw();
    EXPECT_EQ(left.read().text, "left");
    EXPECT_EQ(right.read().text, "*bold*");
    EXPECT_EQ(state().workspace.active_pane, 1u);
}

TEST_F(PaperView, TheTogglesNeverHideBothPanes) {
    const ui::Entity<TypstTab> paper = new_paper("x");
    click("typst-toggle-preview");
    EXPECT_FALSE(paper.read().show_preview);
    EXPECT_FALSE(win().bounds("typst-preview"));
    // With the preview hidden, "Editor" keeps the editor.
    click("typst-toggle-editor");
    EXPECT_TRUE(paper.read().show_editor);
    click("typst-toggle-preview");
    click("typst-toggle-editor");
    EXPECT_FALSE(paper.read().show_editor);
    EXPECT_TRUE(paper.read().show_preview);
    EXPECT_TRUE(win().bounds("typst-preview"));
    EXPECT_FALSE(win().bounds("typst-split-divider"));
}

TEST_F(PaperView, PresentWithoutPagesIsInertAndCompilingShowsOnlyWhileCompiling) {
    const ui::Entity<TypstTab> paper = new_paper("x");
    click("typst-present");
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_FALSE(win().bounds("typst-compiling"));
    paper.update(app, [](TypstTab& t, ui::Context<TypstTab>& pcx) {
        t.compiling = true;
        pcx.notify();
    });
    draw();
    EXPECT_EQ(win().text("typst-compiling"), std::optional<std::string>("Compiling\u2026"));
    // With pages, Present starts at the first slide and records whether it
    // switched the window to full screen.
    paper.update(app, [](TypstTab& t, ui::Context<TypstTab>& pcx) {
        t.compiling = false;
        t.pages = {"<svg/>"};
        pcx.notify();
    });
    draw();
    EXPECT_FALSE(win().bounds("typst-compiling"));
    click("typst-present");
    ASSERT_TRUE(state().papers.presentation);
    EXPECT_EQ(state().papers.presentation->slide_index, 0u);
}

TEST_F(PaperView, TheChevronOpensAndClosesTheExportMenu) {
    new_paper("x");
    click("typst-export-chevron");
    ASSERT_TRUE(win().bounds("typst-export-menu"));
    click("typst-export-chevron");
    EXPECT_FALSE(win().bounds("typst-export-menu"));
    click("typst-export-chevron");
    ASSERT_TRUE(win().bounds("typst-export-menu"));
    // A press elsewhere closes it.
    click("typst-editor-pane");
    EXPECT_FALSE(win().bounds("typst-export-menu"));
}

TEST_F(PaperView, AFailedCompileShowsTheErrorBoxInItsColours) {
    new_paper("= Title");
    const ui::Bounds box = bounds("typst-compile-error");
    // 20 px in from the top-right corner (the text starts at the left).
    EXPECT_EQ(pixel(static_cast<int>(box.right()) - 20, static_cast<int>(box.top()) + 20), "3a1212");
    EXPECT_EQ(hex(ui::hsla(0, 1, 0.7706f, 1)), "ff8a8a");
    EXPECT_EQ(win().text("typst-compile-error"), std::optional<std::string>("expected expression"));
}

}  // namespace
}  // namespace vantorix
