// The script editor as the user meets it: New Macro's stubs, completion and
// hover while typing, every edit republishing the script's functions to the
// open sheets and reloading it for formulas.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/selection.h"

#include <thread>
#include "src/papers/paper_refresh.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

// Drives the script editor through a test window: actions, clicks, keys and clock steps go in, and
// the app state, the sheets and the drawn text are read back. In the usual path open() brings up
// the Macros tab, type() adds text at the script's end, the app takes it into macros.source, and
// the discovered functions, the sheets' function lists and the formula worker follow. input()
// dereferences macros.script_input, so a test calls it only after the Macros tab has been made.
// State set directly through with() is followed by draw() before the window is used again.
class MacroEditor : public testing::WindowFixture {
protected:
    void open() {
        win().dispatch_action(ui::Action("zorbel::OpenMacros"));
        draw();
    }
    ui::Entity<widgets::CodeInput> input() { return *state().macros.script_input; }
    // Presses Run and lets frames pass until the macro has ended (at most
    // about four seconds of real time).
    void run_and_wait() {
        click("macro-run-btn");
        // Two clocks move here: the sleep passes real time, while advance_clock moves the test
        // dispatcher's own time by 16 ms a round. The loop also ends when its rounds run out, so
        // callers check running themselves afterwards.
        for (int i = 0; i < 2000 && state().macros.running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            draw();
        }
    }
    void type(const std::string& text) {
        click("macro-script-input");
        // Wherever the click landed, the cursor goes to the end of the text, so successive calls
        // append to the script.
        input().update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(i.text().size(), icx);
        });
        win().simulate_input(text);
        draw();
    }
    // The labels in the order of the list, so comparing the result also fixes the ranking. No open
    // list and an open but empty one both give an empty vector.
    std::vector<std::string> offered() {
        std::vector<std::string> out;
        if (const auto& c = input().read().completions())
            for (const widgets::CompletionItem& i : c->items) out.push_back(i.label);
        return out;
    }
    // The handle is read from the active tab, so this relies on add_sheet_tab leaving the new tab
    // active.
    SheetHandle new_sheet() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        draw();
        return *state().workspace.active_tab()->sheet();
    }
    SheetHandle data_sheet(const std::string& name, std::vector<std::string> columns) {
        SheetHandle sheet = new_sheet();
        auto data = std::make_shared<datatable::Dataset>();
        data->name = name;
        data->column_names = columns;
        data->column_widths.assign(columns.size(), 80);
        // The column names serve as the only row too, which keeps the row as wide as column_names
        // and in step with total_rows.
        data->rows = {columns};
        data->total_rows = 1;
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(data); });
        // The tab carries a name of its own beside the data set's, and both are set to the same
        // text. The tab is found as the active one, so nothing may switch tabs after new_sheet().
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            Pane& p = a.workspace.panes[a.workspace.active_pane];
            p.tabs[p.active].name = name;
        });
        draw();
        return sheet;
    }
    // Returns the raw pointer so that a test can compare which list a sheet holds, not only what
    // is in it. The pointer owns nothing and lasts only as long as the list does.
    const std::vector<datatable::MacroFunctionDoc>* functions_of(const SheetHandle& s) {
        return s.read().edit.assist.custom_functions.get();
    }
    void install_settings(float font_size, bool vim, const std::string& mono) {
        // Each call starts again from the defaults, so nothing set by an earlier call carries
        // over.
        configs::Config c = configs::Config::defaults();
        c.typography.editor_font_size = font_size;
        c.theme.mono_font_family = mono;
        c.code_editor_vim_mode = vim;
        configs::install_config(app, std::move(c));
    }
    size_t macros_tabs() {
        size_t n = 0;
        for (const Pane& p : state().workspace.panes)
            for (const Tab& t : p.tabs) n += std::holds_alternative<tab_kind::Macros>(t.kind);
        return n;
    }
};

TEST_F(MacroEditor, NewMacroAppendsANumberedStubAndShowsItInTheEditor) {
    win().dispatch_action(ui::Action("zorbel::NewMacro"));
    draw();
    EXPECT_EQ(state().macros.source, "function macro_1() {\n    // Macro 1\n}\n");
    ASSERT_TRUE(state().macros.script_input);
    EXPECT_EQ(input().read().text(), state().macros.source);
    const Tab* tab = state().workspace.active_tab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->name, "Macros");

    // With two records the next is Macro 3, after a line feed.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // This record goes straight into the project without any script text. That is why the next
        // stub is number 3 while only two functions are discovered below, macro_1 and macro_3.
        a.project.kept.macros.push_back(projectdef::MacroRecord{"Other", std::nullopt, {}, false, "other"});
    });
    const std::string before = state().macros.source;
    win().dispatch_action(ui::Action("zorbel::NewMacro"));
    draw();
    // The earlier text already ends in a line feed, so the added one leaves an empty line between
    // the two stubs.
    EXPECT_EQ(state().macros.source, before + "\nfunction macro_3() {\n    // Macro 3\n}\n");
    // A stub and its project record are made together. The record's function holds the very name
    // the script defines, while its name keeps the readable form.
    const projectdef::MacroRecord& r = state().project.kept.macros.back();
    EXPECT_EQ(r.name, "Macro 3");
    EXPECT_EQ(r.function, "macro_3");
    EXPECT_FALSE(r.description);
    EXPECT_EQ(r.trigger.kind, projectdef::MacroTrigger::Manual);
    EXPECT_TRUE(r.enabled);
    ASSERT_EQ(state().macros.discovered.size(), 2u);
    EXPECT_EQ(state().macros.discovered[1].name, "macro_3");
    EXPECT_EQ(input().read().text(), state().macros.source);
    EXPECT_TRUE(state().project.dirty);
    // Still one Macros tab.
    size_t tabs = 0;
    for (const Pane& p : state().workspace.panes)
        for (const Tab& t : p.tabs) tabs += t.kind.index() == 2;
    EXPECT_EQ(tabs, 1u);
}

TEST_F(MacroEditor, FunctionNamesOfNewMacros) {
    // Outer spaces are trimmed and inner ones become underscores, but an underscore or other ASCII
    // punctuation already in the name is dropped: a-b$c_d gives abcd. ASCII letters are lowered,
    // while É keeps its case. When nothing is left, the result is macro followed by the number
    // passed in, here 7.
    const std::pair<const char*, const char*> cases[] = {
        {"Macro 3", "macro_3"}, {"  Sum Up  ", "sum_up"}, {"a-b$c_d", "abcd"}, {"Été 2", "Été_2"}, {"!!", "macro7"},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(javascript::macros::discovery::macro_function_name(name, 7), want) << name;
}

TEST_F(MacroEditor, AnEditRepublishesTheFunctionsToEveryOpenSheetAndReloadsTheWorker) {
    const SheetHandle first = new_sheet();
    // Splitting puts a sheet tab into a second pane, so the published list has to reach beyond the
    // active one.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 0, cx); });
    draw();
    open();
    type("/** Adds. */\nfunction add(a, b) { return a + b; }\n");
    ASSERT_EQ(state().macros.discovered.size(), 1u);
    EXPECT_EQ(state().macros.discovered[0].name, "add");
    EXPECT_TRUE(state().macros.formula_worker);
    // One shared list reaches the sheet tabs of both panes.
    std::vector<const std::vector<datatable::MacroFunctionDoc>*> lists;
    for (const Pane& p : state().workspace.panes)
        for (const Tab& t : p.tabs)
            if (const SheetHandle* s = t.sheet()) lists.push_back(functions_of(*s));
    ASSERT_GE(lists.size(), 2u);
    for (const auto* l : lists) {
        ASSERT_TRUE(l);
        // Compares pointers, not contents: equal copies made for each sheet would fail here.
        EXPECT_EQ(l, lists[0]);
        ASSERT_EQ(l->size(), 1u);
        EXPECT_EQ((*l)[0].name, "add");
        // The signature is the name with its parameter list, without the function keyword or the
        // body; the description is the text of the comment above the function.
        EXPECT_EQ((*l)[0].signature, "add(a, b)");
        EXPECT_EQ((*l)[0].description, "Adds.");
    }
    (void)first;
    // Formulas call it.
    const SheetHandle sheet = state().workspace.panes[0].tabs[0].sheet() ? *state().workspace.panes[0].tabs[0].sheet() : first;
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::enter_cell_text(t, 0, 0, "=add(2, 3)"); });
    draw();
    EXPECT_EQ(sheet.read().styled_cell(0, 0), "5");
    // Emptying the script leaves the sheets an empty list and no worker.
    input().update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text("", icx); });
    draw();
    EXPECT_FALSE(state().macros.formula_worker);
    ASSERT_TRUE(functions_of(sheet));
    EXPECT_TRUE(functions_of(sheet)->empty());
}

TEST_F(MacroEditor, TypingOffersTheApiSheetsAndColumnsWithHover) {
    data_sheet("Sales", {"Region", "selling"});
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });  // no data set: not offered
    open();
    type("vantor.");
    EXPECT_EQ(offered(), (std::vector<std::string>{"get", "set", "getRange", "setRange", "cell", "runSql", "activeSheet",
                                                   "sheets", "selection", "setSelection", "message", "progress"}));
    type("get(");
    // The label includes the quotes, so taking it gives a complete string argument. The second
    // sheet tab has no data set and is missing from the list.
    EXPECT_EQ(offered(), (std::vector<std::string>{"\"Sales\""}));
    type("\"Sales\");\nvantor.runSql(\"sel");
    // Inside the SQL string the typed sel is matched without regard to case: it finds the keyword
    // SELECT and the Sales column selling, while Region drops out.
    EXPECT_EQ(offered(), (std::vector<std::string>{"SELECT", "selling"}));
    // The first item replaces the typed word.
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_NE(input().read().text().find("runSql(\"SELECT"), std::string::npos) << input().read().text();
    // Hover over the method name shows its help.
    const size_t at = input().read().text().find("get(") + 1;
    input().update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.request_hover(at, icx); });
    ASSERT_TRUE(input().read().hover());
    // rfind with position 0 can match only at the start, so this asks whether the help text begins
    // with the heading.
    EXPECT_EQ(input().read().hover()->text.rfind("### vantor.get", 0), 0u);
}

TEST_F(MacroEditor, AnOpenMacrosTabIsOnlyActivated) {
    open();
    // The counter moves when a tab is made, so it shows whether the second open() made one: the
    // sheet added in between accounts for the single step.
    const uint64_t next_id = state().workspace.next_tab_id;
    data_sheet("Late", {"x"});
    open();
    EXPECT_EQ(state().workspace.next_tab_id, next_id + 1);  // only the sheet took one
    EXPECT_EQ(state().workspace.active_tab()->name, "Macros");
    // The catalogue still holds what it held when the tab was made.
    const bool has_late = state().macros.catalogue->read([](const javascript::macros::CompletionCatalogue& c) {
        return std::find(c.sheet_names.begin(), c.sheet_names.end(), "Late") != c.sheet_names.end();
    });
    EXPECT_FALSE(has_late);
}

TEST_F(MacroEditor, TheEditorTakesTheSettingsOfTheMomentItIsMade) {
    install_settings(17, true, "Test Mono");
    open();
    ASSERT_TRUE(state().macros.script_editor);
    EXPECT_EQ(input().read().options().font_size, 17);
    EXPECT_EQ(state().macros.script_font_family, "Test Mono");
    EXPECT_EQ(input().read().options().font_family, "Test Mono") << "the text is drawn in it";
    EXPECT_TRUE(state().macros.script_editor->read().vim_enabled());
    // Vim keys: Normal mode first, "i" then types.
    click("macro-script-input");
    EXPECT_TRUE(input().read().vim_normal());
    // The keys go in one at a time with a draw after each. The first i only leaves Normal mode, so
    // three keys put just the two letters hi into the script.
    for (const char k : std::string("ihi")) {
        win().simulate_input(std::string(1, k));
        draw();
    }
    EXPECT_EQ(state().macros.source, "hi");
    // Settings changed later do not reach the open editor, even when its
    // tab is closed and opened again.
    install_settings(20, false, "Other Mono");
    draw();
    open();
    EXPECT_EQ(input().read().options().font_size, 17);
    EXPECT_EQ(state().macros.script_font_family, "Test Mono");
    EXPECT_TRUE(state().macros.script_editor->read().vim_enabled());
}

TEST_F(MacroEditor, TheVimCommandLineJumpsAndSearchesInTheScript) {
    install_settings(13, true, "Test Mono");
    open();
    click("macro-script-input");
    input().update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("alpha\nbeta\ngamma\n", icx);
        i.set_cursor(0, icx);
    });
    draw();
    // Sends the line key by key with a draw after each, since the leading colon or slash has to
    // open the command line before the rest can go into it. Enter then runs the command.
    auto command = [&](const std::string& line) {
        for (const char k : line) {
            win().simulate_input(std::string(1, k));
            draw();
        }
        EXPECT_TRUE(win().simulate_keystrokes("enter")) << line;
        draw();
    };
    command(":3");
    EXPECT_EQ(input().read().selection().range().start, 11u);
    input().update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(0, icx); });
    draw();
    command("/bet");
    EXPECT_EQ(input().read().selection().range().start, 6u);
    // The command keys must not end up in the script itself.
    EXPECT_EQ(state().macros.source, "alpha\nbeta\ngamma\n");
}

TEST_F(MacroEditor, MacrosTabsInTwoPanesShowOneScript) {
    open();
    // The split copies the Macros tab into a second pane.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(a.workspace.active_pane, a.workspace.panes[a.workspace.active_pane].active, cx);
    });
    draw();
    ASSERT_EQ(macros_tabs(), 2u);
    type("function one() {}\n");
    EXPECT_EQ(state().macros.source, "function one() {}\n");
    ASSERT_EQ(state().macros.discovered.size(), 1u);
    // Opening Macros from the other pane brings an open tab forward rather
    // than a third copy; New Macro's stub lands in the one editor both show.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.active_pane = 0; });
    open();
    EXPECT_EQ(macros_tabs(), 2u);
    win().dispatch_action(ui::Action("zorbel::NewMacro"));
    draw();
    EXPECT_EQ(macros_tabs(), 2u);
    // The stub is number 1 although the script already holds a function: the number follows the
    // project's macro records, of which there were none, and not the functions found in the text.
    EXPECT_EQ(input().read().text(), "function one() {}\n\nfunction macro_1() {\n    // Macro 1\n}\n");
    EXPECT_EQ(state().macros.source, input().read().text());
    for (const Pane& p : state().workspace.panes) {
        // Looks at the active tab of each pane, so it also fails if opening Macros had put some
        // other tab in front in either one.
        const Tab& t = p.tabs[p.active];
        EXPECT_TRUE(std::holds_alternative<tab_kind::Macros>(t.kind));
    }
}

TEST_F(MacroEditor, FormulaCompletionInASheetOffersThePublishedFunctions) {
    const SheetHandle sheet = new_sheet();
    open();
    type("/** Doubles its argument. */\nfunction zorkify(x) { return x * 2; }\n");
    // Back to the sheet: typing the name's start lists it, Enter takes it.
    with([&sheet](VantorApp& a, ui::Context<VantorApp>& cx) {
        Pane& p = a.workspace.panes[a.workspace.active_pane];
        // Finds the tab by the sheet's id, so the test does not depend on where the Macros tab was
        // inserted.
        for (size_t i = 0; i < p.tabs.size(); ++i)
            if (const SheetHandle* s = p.tabs[i].sheet(); s && s->id() == sheet.id()) p.active = i;
        // The active index was written directly, without the app's own way of switching tabs, so
        // the formula bars have to be brought in line before the next draw.
        a.sync_fx_bars(cx);
        cx.notify();
    });
    draw();
    click("fx-bar-input");
    win().simulate_input("=zork");
    draw();
    EXPECT_EQ(sheet.read().edit.assist.completion_mode, datatable::CompletionMode::List);
    win().simulate_keystrokes("enter");
    draw();
    // Taking the item completes the name and adds the opening parenthesis, so only the argument
    // and the closing one remain to be typed. The second Enter commits =zorkify(21) to A1, which
    // shows 42.
    EXPECT_EQ(sheet.read().edit.edit_buffer, "=zorkify(");
    win().simulate_input("21)");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(sheet.read().styled_cell(0, 0), "42");
}

// A formula that calls a script function shows the function's value as
// soon as the script defines it, and follows the script's later edits,
// with what reads it on this sheet and others; another sheet's plain
// formula is left alone.
TEST_F(MacroEditor, FormulasCallingTheScriptFollowItsEdits) {
    const SheetHandle sheet = new_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // The formulas come before the script on purpose: nobody enters them again, so any later
        // change in their values comes from publishing the script. A1 calls the function, A2 only
        // reads A1, and A3 calls it in capitals.
        datatable::enter_cell_text(t, 0, 0, "=scaled(21)");
        datatable::enter_cell_text(t, 1, 0, "=A1+1");
        datatable::enter_cell_text(t, 2, 0, "=SCALED(1)");
    });
    draw();
    ASSERT_EQ(sheet.read().styled_cell(0, 0), "#NAME?");
    open();
    type("function scaled(x) { return x * 2; }\n");
    EXPECT_EQ(sheet.read().styled_cell(0, 0), "42");
    // A2 names no script function. It becomes 42 + 1 = 43 only if the recalculation goes on from
    // A1 to the cells that read it, and 64 after the factor changes to 3.
    EXPECT_EQ(sheet.read().styled_cell(1, 0), "43");
    // The script's names are case-sensitive: SCALED is none of them.
    EXPECT_EQ(sheet.read().styled_cell(2, 0), "#JS!");
    input().update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("function scaled(x) { return x * 3; }\n", icx);
    });
    draw();
    EXPECT_EQ(sheet.read().styled_cell(0, 0), "63");
    EXPECT_EQ(sheet.read().styled_cell(1, 0), "64");
}

// A script whose top level calls vantor is refused for formulas: the Macros
// tab's toolbar says why while it stays so, without a card per keystroke,
// and the line goes once the script loads again.
TEST_F(MacroEditor, AScriptRefusedForFormulasIsToldInTheToolbar) {
    const SheetHandle sheet = new_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::enter_cell_text(t, 0, 0, "=scaled(21)"); });
    open();
    // scaled is well formed, but the last line throws while the top level runs, and that fails the
    // load as a whole. So the formula still shows #NAME? and not 42.
    type("function scaled(x) { return x * 2; }\nvantor.log('ready');\n");
    EXPECT_EQ(sheet.read().styled_cell(0, 0), "#NAME?");
    // A line that is not drawn gives an empty string here, so the next check fails with a message
    // and does not read a missing value.
    const std::string status = win().text("macro-formula-status").value_or("");
    EXPECT_EQ(status.rfind("Load macros for formulas: ", 0), 0u) << status;
    EXPECT_NE(status.find("vantor is not defined"), std::string::npos) << status;
    EXPECT_TRUE(state().notices.notifications.empty()) << "typing shows no cards";
    input().update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("function scaled(x) { return x * 2; }\n", icx);
    });
    draw();
    // Having no bounds means that the line is gone from the layout, not merely blank.
    EXPECT_FALSE(win().bounds("macro-formula-status"));
    EXPECT_EQ(sheet.read().styled_cell(0, 0), "42");
}

// Run is pressed in the Macros tab, so the Macros tab is the active tab
// while the script runs: "the active sheet" a script means is the sheet
// the user came from.
TEST_F(MacroEditor, ARunFromTheMacrosTabWorksOnTheSheetTheUserCameFrom) {
    const SheetHandle sheet = new_sheet();
    const std::string name = state().workspace.active_tab()->name;
    // Row 4 and column 1 count from zero, so this is B5, the cell the script reads by that name.
    // The cursor is put there too, and selection() reports it as 4,1.
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        datatable::enter_cell_text(t, 4, 1, "7");
        datatable::place_cursor(t.view, datatable::Cell{4, 1});
    });
    draw();
    open();
    ASSERT_TRUE(std::holds_alternative<tab_kind::Macros>(state().workspace.active_tab()->kind));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.set_macro_source("vantor.set('', 'A1', '=6*7');\n"
                           "vantor.setRange('', 'A2', [[1, 2]]);\n"
                           "console.log(vantor.activeSheet(), vantor.get('', 'B5'), JSON.stringify(vantor.selection()));\n"
                           "try { vantor.runSql('select 1'); } catch (e) { console.log(e.message); }\n",
                           cx);
    });
    draw();
    run_and_wait();
    ASSERT_FALSE(state().macros.running);
    // set takes formula text as a formula: the cell holds the result of =6*7 and not the text.
    EXPECT_EQ(sheet.read().stored_value_text(0, 0), "42");
    // The range starts at A2 and the inner array runs across the row, so 1 goes to A2 and 2 to B2,
    // which is row 1, column 1 here.
    EXPECT_EQ(sheet.read().stored_value_text(1, 1), "2");
    const std::vector<std::string>& out = state().macros.output;
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1], name + " 7 [\"" + name + "\",4,1]");
    // The statement is logged before the query is refused, so it stands ahead of the error text.
    // The script catches that error and prints it, which is why the run can still end in Done.
    EXPECT_EQ(out[2], "SQL: select 1");
    EXPECT_EQ(out[3], "runSql: the active sheet has no queryable data source (import a CSV/Parquet or open a Data "
                      "View sheet)");
    EXPECT_EQ(out[4], "Done.");
}

TEST_F(MacroEditor, PublishingLeavesAPaperAlone) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
            PaperCompileOutcome o;
            PaperPages p;
            p.svgs = {"<svg/>"};
            p.images = {ui::Image(20, 30)};
            o.pages = std::move(p);
            co_return o;
        };
    });
    new_sheet();
    win().dispatch_action(ui::Action(zorbel::NewTypstTab));
    draw();
    draw();
    const ui::Entity<TypstTab> paper = *state().workspace.active_tab()->paper();
    // Time passes before the starting values are read, so that a compile still pending from the
    // making of the tab is not taken for one caused by the script.
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    draw();
    const std::string paper_text = paper.read().text;
    const uint64_t compiles = paper.read().compile_count;
    open();
    type("function f(a) { return a; }\n");
    // The same wait as before the starting count, giving a compile set off by the edit time to
    // show up.
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    draw();
    ASSERT_TRUE(state().macros.published);
    EXPECT_EQ(state().macros.published->size(), 1u);
    // The Paper is neither given the list nor compiled again.
    EXPECT_EQ(paper.read().text, paper_text);
    EXPECT_EQ(paper.read().compile_count, compiles);
}

// vantor.setSelection leaves the one cell selected: a whole column, or a
// range added with Shift+F8, selected before does not take the next Bold.
TEST_F(MacroEditor, SetSelectionLeavesOnlyThatCellSelected) {
    // Each case names a way to select more than one cell and the keys that do it; the name is
    // printed with a failed check, since both cases share one body.
    struct Case {
        const char* name;
        const char* keys;  // from A1
    } cases[] = {
        {"a whole column", "ctrl-space"},
        {"an added range", "shift-down shift-f8 shift-f8 down down down down"},
    };
    for (const Case& c : cases) {
        const SheetHandle sheet = new_sheet();
        // Kept so that the test can come back to this sheet after the Macros tab has become the
        // active one.
        const size_t sheet_tab = state().workspace.panes[0].active;
        // Column A is filled from row 1 to 6 and B4 holds 7. The cursor is set to A1 and the
        // anchor cleared because entering the cells is not meant to decide where the keys begin.
        sheet.update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            for (uint64_t r = 0; r < 6; ++r) datatable::enter_cell_text(t, r, 0, std::to_string(r + 1));
            datatable::enter_cell_text(t, 3, 1, "7");
            t.view.cursor = datatable::Cell{0, 0};
            t.view.selection_anchor.reset();
            scx.notify();
        });
        // Keystrokes go to whatever has the focus, so the grid needs it before the selection keys,
        // and again before Bold, since the run took place in another tab.
        win().focus(sheet.read().frame.focus_handle);
        draw();
        ASSERT_TRUE(win().simulate_keystrokes(c.keys)) << c.name;
        draw();

        open();
        // Counted from zero, row 3 and column 1 are B4.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.set_macro_source("vantor.setSelection('', 3, 1)", cx); });
        draw();
        run_and_wait();
        ASSERT_FALSE(state().macros.running) << c.name;
        ASSERT_EQ(state().macros.output.back(), "Done.") << c.name;

        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Only the active index is put back. The sheet's selection is not touched here, so
            // Bold meets what the macro left behind.
            a.workspace.panes[0].active = sheet_tab;
            a.sync_fx_bars(cx);
            cx.notify();
        });
        draw();
        win().focus(sheet.read().frame.focus_handle);
        draw();
        // Bold serves as the probe: it changes what the sheet holds as selected, so a leftover
        // column or added range would show up as bold cells in column A.
        ASSERT_TRUE(win().simulate_keystrokes("ctrl-b")) << c.name;
        draw();
        const DataTable& t = sheet.read();
        // A cell's style holds only a reference to its font, which is looked up in the style
        // sheet. A font that is not found counts as not bold.
        const auto bold = [&t](uint64_t row, uint64_t col) {
            const sheetcore::Font* f = t.format.style_sheet->font(t.cell_style(row, col).font);
            return f && f->bold;
        };
        EXPECT_TRUE(bold(3, 1)) << c.name;
        // Checks A1 to B6 except B4, the one cell that must be bold. The row is skipped for column
        // B only, so A4, right beside it, is still checked.
        for (uint64_t r = 0; r < 6; ++r) {
            EXPECT_FALSE(bold(r, 0)) << c.name << " A" << r + 1;
            if (r != 3) {
                EXPECT_FALSE(bold(r, 1)) << c.name << " B" << r + 1;
            }
        }
    }
}

}  // namespace
}  // namespace vantorix
