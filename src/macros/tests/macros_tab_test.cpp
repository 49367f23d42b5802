// Tools > Macros… in the main window: one Macros tab, its script editor over
// OUTPUT, and Run handing the editor's text to the macro thread.
#include <gtest/gtest.h>

#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

class MacrosTab : public testing::WindowFixture {
protected:
    void open() {
        win().dispatch_action(ui::Action("zorbel::OpenMacros"));
        draw();
    }
    size_t macro_tabs() {
        size_t n = 0;
        for (const Pane& p : state().workspace.panes)
            for (const Tab& t : p.tabs) n += t.kind.index() == 2;
        return n;
    }
};

TEST_F(MacrosTab, TheActionOpensOneTabWithTheEditorOverTheOutput) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.macros.source = "// script\n"; });
    open();
    open();
    EXPECT_EQ(macro_tabs(), 1u);
    const Pane& pane = state().workspace.panes[0];
    EXPECT_EQ(pane.tabs[pane.active].kind.index(), 2u);
    ASSERT_TRUE(win().bounds("macro-run-btn"));
    const ui::Bounds editor = bounds("macro-script-input"), output = bounds("macro-output");
    EXPECT_LT(editor.top(), output.top());
    EXPECT_EQ(win().text("macro-output").value_or("").rfind("OUTPUT", 0), 0u);
    EXPECT_EQ(state().macros.script_input->read().text(), "// script\n");
    // Typing in the editor is the script Run hands over.
    click("macro-script-input");
    win().simulate_input("x");
    draw();
    EXPECT_NE(state().macros.source.find('x'), std::string::npos);
    // From another tab the action comes back to the same one.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    open();
    EXPECT_EQ(macro_tabs(), 1u);
    EXPECT_EQ(state().workspace.panes[0].tabs[state().workspace.panes[0].active].kind.index(), 2u);
}

TEST_F(MacrosTab, RunWithoutAMacroThreadSaysWhyInTheOutput) {
    open();
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.macros.runner.reset();
        a.macros.output = {"old line"};
    });
    draw();
    click("macro-run-btn");
    ASSERT_FALSE(state().macros.output.empty());
    EXPECT_EQ(state().macros.output.front(), "old line");
    EXPECT_EQ(state().macros.output.back().rfind("Error: ", 0), 0u) << state().macros.output.back();
    EXPECT_TRUE(win().bounds("macro-output-line-1"));
    EXPECT_FALSE(state().macros.running);
}

}  // namespace
}  // namespace vantorix
