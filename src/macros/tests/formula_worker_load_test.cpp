// Loading the macro script for formulas: the worker started, kept or
// stopped, and every sheet's host following it.
#include <gtest/gtest.h>

#include "javascript/tests/log_capture.h"
#include "src/tests/macro_fixture.h"

namespace vantorix {
namespace {

using Load = testing::MacroFixture;

// Calls set_macro_source through the shared fixture and then checks two things: whether
// macros.formula_worker is set, and whether a sheet's recalc.js_formula_host is. The tests expect
// the two to move together: a script that loads gives both, while a blank, malformed or
// never-ending one leaves neither, even if a good script was loaded before it. The last test goes
// without the app and works on a bare MacroState, watching the exit signal of the worker's thread.
bool has_host(const SheetHandle& s) { return s.read().recalc.js_formula_host != nullptr; }

TEST_F(Load, AGoodScriptGivesEverySheetAHost) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.set_macro_source("/** Twice x. */\nfunction DOUBLE(x) { return x * 2 }\n", cx);
    });
    ASSERT_TRUE(state().macros.formula_worker);
    ASSERT_EQ(state().macros.discovered.size(), 1u);
    EXPECT_EQ(state().macros.discovered[0].description, "Twice x.");
    const SheetHandle first = sheet(0, 0), second = sheet(0, 1);
    EXPECT_TRUE(has_host(first));
    EXPECT_TRUE(has_host(second));
    type(second, 0, 0, "21");
    type(second, 0, 1, "=DOUBLE(A1)");
    // 21 in A1 comes back as 42 in B1, so the host is not just attached to the second sheet but
    // answers its formulas.
    EXPECT_EQ(second.read().stored_value_text(0, 1), "42");
    // A sheet made afterwards gets the host as it is created.
    add_sheet();
    const SheetHandle third = sheet(0, 2);
    EXPECT_TRUE(has_host(third));
    type(third, 0, 0, "=DOUBLE(4)");
    EXPECT_EQ(third.read().stored_value_text(0, 0), "8");
}

TEST_F(Load, ABlankScriptStopsTheWorker) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.set_macro_source("function F() { return 1 }", cx); });
    ASSERT_TRUE(has_host(sheet(0, 0)));
    // The no-break space lies outside ASCII, so a blank test that knew only ASCII whitespace would
    // take this text for a script.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.set_macro_source(" \t\n\u00a0", cx); });
    EXPECT_FALSE(state().macros.formula_worker);
    EXPECT_FALSE(has_host(sheet(0, 0)));
    type(sheet(0, 0), 0, 0, "=F()");
    EXPECT_EQ(sheet(0, 0).read().stored_value_text(0, 0), "#NAME?");
}

TEST_F(Load, ASyntaxErrorLogsAndDetaches) {
    javascript::testing::LogCapture log;
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.set_macro_source("function F() { return 1 }", cx); });
    ASSERT_TRUE(has_host(sheet(0, 0)));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.set_macro_source("function F( {", cx); });
    EXPECT_FALSE(state().macros.formula_worker) << "the older, working text is not kept";
    EXPECT_FALSE(has_host(sheet(0, 0)));
    EXPECT_EQ(log.count("WARN  Vantorix::app_acp] formula worker load_source error: runtime error: SyntaxError"), 1u);
}

TEST_F(Load, AnEndlessTopLevelFailsAfterTheBound) {
    javascript::testing::LogCapture log;
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Has to be set before set_macro_source, which does its waiting inside the call.
        a.macros.load_wait = std::chrono::milliseconds(300);
        // F is complete before the loop starts and is still not available: a load counts only once
        // the whole top level has run to its end.
        a.set_macro_source("function F() { return 1 }\nfor (;;) {}", cx);
    });
    // The call came back: the window was not frozen by the loop.
    EXPECT_FALSE(state().macros.formula_worker);
    EXPECT_FALSE(has_host(sheet(0, 0)));
    EXPECT_EQ(log.count("formula worker load_source error: js worker timed out"), 1u);
}

TEST(MacroStateEnd, TheFormulaWorkerStopsWithTheWindowsState) {
    ui::ensure_platform();
    std::shared_ptr<javascript::ExitSignal> exit;
    {
        MacroState state;
        state.formula_worker = javascript::worker::FormulaWorker::create();
        ASSERT_TRUE(state.formula_worker->load_source("function F() { return 1 }").ok());
        // Taken while the state is alive; the shared pointer keeps the signal readable after the
        // worker is gone.
        exit = state.formula_worker->thread_exit();
        ASSERT_FALSE(exit->raised());
    }
    EXPECT_TRUE(exit->raised()) << "shut down, not left running behind a host";
}

}  // namespace
}  // namespace vantorix
