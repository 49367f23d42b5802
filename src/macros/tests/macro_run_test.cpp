// The Run action end to end: the script on the macro thread, its messages
// pumped into the window every 16 ms, and the run's end in the output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "datatable/dataset/csv_import.h"
#include "datatable/editing/validation.h"
#include "javascript/tests/log_capture.h"
#include "src/tests/macro_fixture.h"

namespace vantorix {
namespace {

using MacroRun = testing::MacroFixture;
using Lines = std::vector<std::string>;

TEST_F(MacroRun, AScriptWritesCellsThroughTheCommitPath) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // The script covers a formula, a block whose second row is short, and reads of what it has
        // just written. Reading A1 gives the formula text "=6*7" rather than 42, and B2, written
        // as the text '1', reads back as a number. A progress of 0.5 is shown as "[50%]".
        a.macros.source =
            "function helper(x) { return x }\n"
            "vantor.set('', 'A1', '=6*7');\n"
            "vantor.setRange('Sheet 1', 'B2', [['1', '2'], ['3']]);\n"
            "console.log('A1 holds', vantor.get('', 'A1'), typeof vantor.get('', 'B2'));\n"
            "vantor.progress(0.5);\n";
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_macro(cx); });
    // Right after the start only the opening line is there: whatever the script sends has to wait
    // for a pump pass.
    EXPECT_TRUE(state().macros.running);
    EXPECT_EQ(output(), (Lines{"Running script..."}));
    pump_until_idle();
    EXPECT_EQ(output(), (Lines{"Running script...", "A1 holds =6*7 number", "[50%]", "Done."}));
    const SheetHandle s = sheet(0, 0);
    EXPECT_EQ(s.read().stored_value_text(0, 0), "42");
    EXPECT_EQ(text_at(s, 1, 1), "1");
    EXPECT_EQ(text_at(s, 2, 1), "3");
    // Row 3 of the block has one value for two columns. C3 therefore holds an empty text, which is
    // not the same as a cell that was never written.
    EXPECT_EQ(text_at(s, 2, 2), "") << "short rows are padded with empty texts";
    // The function declared at the top of the script is listed by its name after the run.
    ASSERT_EQ(state().macros.discovered.size(), 1u);
    EXPECT_EQ(state().macros.discovered[0].name, "helper");
}

TEST_F(MacroRun, RunWhileRunningOnlySaysSo) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.macros.source = "const end = Date.now() + 200; while (Date.now() < end) {}"; });
    // Both calls sit in one update, so no pump pass can end the first run between them. The second
    // call adds its line below the first run's output and neither clears it nor starts the script
    // again.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.run_macro(cx);
        a.run_macro(cx);
    });
    EXPECT_EQ(output(), (Lines{"Running script...", "A macro is already running."}));
    pump_until_idle();
    EXPECT_EQ(output().back(), "Done.");
}

TEST_F(MacroRun, AnEndlessScriptTimesOutAndTheNextRunWorks) {
    javascript::testing::LogCapture log;
    javascript::macros::MacroRunnerOptions options;
    // A short limit keeps the test quick. It also appears in the abort message, where 300
    // milliseconds read as 0.3 seconds.
    options.time_limit = std::chrono::milliseconds(300);
    options.finish_grace = std::chrono::seconds(2);
    use_runner(options);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.macros.source = "for (;;) {}";
        a.run_macro(cx);
    });
    pump_until_idle();
    EXPECT_EQ(output(),
              (Lines{"Running script...", "Aborted: macro timed out after 0.3 seconds (possible infinite loop)"}));
    // The same runner is used again after the abort. The new run starts with a cleared output, so
    // the expected lines hold nothing of the timeout.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.macros.source = "vantor.message('again')";
        a.run_macro(cx);
    });
    pump_until_idle();
    EXPECT_EQ(output(), (Lines{"Running script...", "again", "Done."}));
    // Stopping a script at its limit is an ordinary end, so nothing may be logged under the
    // engine's name, neither by the aborted run nor by the one after it.
    EXPECT_EQ(log.count("javascript::macros::engine"), 0u);
}

TEST_F(MacroRun, ADeadThreadThatCannotRestartReportsIt) {
    javascript::macros::MacroRunnerOptions options;
    int starts = 0;
    // Lets the first start of the macro thread through and refuses the later ones. The name is
    // tested first, so threads with other names start normally and are not counted: the first
    // "vantor-macro" sees 0 and passes, the second sees 1 and gets the error.
    options.start_thread = [&starts](std::string name, std::size_t stack,
                                     std::function<void()> body) -> platform::Result<javascript::NamedThread> {
        if (name == "vantor-macro" && starts++ > 0) return platform::Err("Resource temporarily unavailable");
        return javascript::NamedThread::start(std::move(name), stack, std::move(body));
    };
    use_runner(options);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.macros.source = "console.log('first')";
        a.run_macro(cx);
    });
    pump_until_idle();
    state().macros.runner->stop_thread();
    // Waits until the thread has really ended. Without this the next run could meet a thread that
    // is still closing down instead of a dead one.
    ASSERT_TRUE(state().macros.runner->thread_exit()->wait_for(std::chrono::seconds(5)));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_macro(cx); });
    // A run that cannot start leaves the earlier output in place and adds its error below it, with
    // no second "Running script..." line. The reason given by the thread start is not shown here.
    EXPECT_EQ(output(), (Lines{"Running script...", "first", "Done.",
                               "Error: Macro thread is dead and could not be restarted"}));
    EXPECT_FALSE(state().macros.running);
}

TEST_F(MacroRun, ASyntaxErrorReachesThePanel) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The mistake is on the second line, and the first line would write A1 if it were run. The
        // script is parsed whole before any of it runs, so A1 must stay empty.
        a.macros.source = "vantor.set('', 'A1', 'x')\nlet = ;";
        a.run_macro(cx);
    });
    pump_until_idle();
    ASSERT_EQ(output().size(), 2u);
    EXPECT_EQ(output()[1].rfind("Aborted: runtime error: SyntaxError", 0), 0u) << output()[1];
    EXPECT_FALSE(text_at(sheet(0, 0), 0, 0)) << "nothing of the script ran";
}

// Writes that the sheet refuses whole (a Data View's data columns, a
// view-only sheet) are told in the output, not passed over as if done.
TEST_F(MacroRun, WritesTheSheetRefusesAreToldInTheOutput) {
    make_active_sheet_a_data_view();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The data fills columns A to D. A3 lies inside it and is refused, while the block from D3
        // straddles its edge: D3 and D4 are refused, E3 and E4 are written, which gives "2 of 4
        // cells". F1 lies clear of the data. The last line reads A3 back to show that the data
        // value 1.5 is unchanged.
        a.macros.source =
            "vantor.set('', 'A3', 'changed');\n"
            "vantor.setRange('', 'D3', [['x', 'y'], ['z', 'w']]);\n"
            "vantor.set('', 'F1', 'beside the data');\n"
            "console.log(vantor.get('', 'A3'));\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    const std::string data_view = "Data View mode \u2014 this sheet is read-only. Load it into memory to edit.";
    // A refused write does not throw: the script runs on to "Done.". A block is reported in one
    // line with a count, not in a line for each cell.
    EXPECT_EQ(output(), (Lines{"Running script...", "vantor.set: A3 was not written: " + data_view,
                               "vantor.setRange: 2 of 4 cells from D3 were not written: " + data_view, "1.5",
                               "Done."}));
    const SheetHandle s = sheet(0, 0);
    EXPECT_EQ(text_at(s, 2, 4), "y") << "the columns beyond the data take texts";
    EXPECT_EQ(text_at(s, 0, 5), "beside the data");

    // A shared sheet whose editor seat is taken writes nothing at all.
    add_sheet();
    const SheetHandle shared = sheet(0, 1);
    // Sets the flag directly on the sheet, so no sharing session is needed to reach the refusal.
    shared.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.macros.source = "vantor.set('Sheet 2', 'B2', 'x'); vantor.setRange('Sheet 2', 'A1', [[1, 2]]);";
        a.run_macro(cx);
    });
    pump_until_idle();
    const std::string seat = "view-only access \u2014 this shared document's editor seat is taken, so your changes "
                             "can't be saved";
    // Here no cell of the block gets through, so the count is "2 of 2", and the reason given is
    // the taken seat instead of the Data View.
    EXPECT_EQ(output(), (Lines{"Running script...", "vantor.set: B2 was not written: " + seat,
                               "vantor.setRange: 2 of 2 cells from A1 were not written: " + seat, "Done."}));
    EXPECT_FALSE(text_at(shared, 1, 1));
}

// Rows and columns are 32-bit in the cell store: a write reaching past the
// last one writes nothing and says so, as a paste that far does.
TEST_F(MacroRun, WritesPastTheLastRowOrColumnWriteNothing) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Row numbers in references count from 1, so A4294967297 is row index 4294967296, one past
        // the largest 32-bit index. The block from B4294967295 has three rows and only its third
        // is too far, yet it is refused whole. The cell made from column index 4294967296 is named
        // MWLQKWW1 in the message. The block from C4294967295 has two rows and ends exactly on the
        // last one, so it is written.
        a.macros.source =
            "vantor.set('', 'A4294967297', 'far');\n"
            "vantor.setRange('', 'B4294967295', [[1], [2], [3]]);\n"
            "vantor.set('', vantor.cell(0, 4294967296), 'wide');\n"
            "vantor.setRange('', 'C4294967295', [[1], [2]]);\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    EXPECT_EQ(output(),
              (Lines{"Running script...",
                     "vantor.set: A4294967297 reaches past row 4294967296 or column 4294967296; nothing was written",
                     "vantor.setRange: the block from B4294967295 reaches past row 4294967296 or column 4294967296; "
                     "nothing was written",
                     "vantor.set: MWLQKWW1 reaches past row 4294967296 or column 4294967296; nothing was written",
                     "Done."}));
    const SheetHandle s = sheet(0, 0);
    EXPECT_FALSE(text_at(s, 4294967294, 1)) << "nothing of a block that does not fit";
    EXPECT_EQ(text_at(s, 4294967294, 2), "1") << "a block ending on the last row fits";
    EXPECT_EQ(text_at(s, 4294967295, 2), "2");
    // Only the two cells of the block that fits are stored. An index cut down to 32 bits would
    // have put a value near the top left of the sheet, and this count would show it.
    EXPECT_EQ(s.read().content.cell_texts->size(), 2u);
}

// A CSV imported without a header row shows generated names in the
// sheet's first row; a script reading that row gets what the grid shows,
// not the relation's own column names.
TEST_F(MacroRun, AHeaderlessImportReadsTheHeaderRowTheGridShows) {
    // The process id in the name keeps test processes that run at the same time from sharing the
    // file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vantorix-macro-plain-" + std::to_string(::getpid()) + ".csv");
    // The stream is a temporary, so it is closed and its text is on disk by the end of this
    // statement, before the load reads it.
    std::ofstream(file) << "1,2\n3,4\n5,6\n";
    datatable::CsvLoadJob job;
    job.path = file;
    // Makes "1,2" a row of data, so the names in the sheet's first row have to be generated.
    job.header = false;
    auto loaded = datatable::load_csv_with_options(job);
    ASSERT_TRUE(loaded) << loaded.message();
    auto d = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    active()->sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(d); });
    // Lets the work queued by the load finish, so that the texts read below are the settled ones.
    dispatcher->run_until_parked();
    const SheetHandle s = sheet(0, 0);
    ASSERT_TRUE(s.read().is_data_view());
    // The expected texts are taken from the sheet itself, so the test does not depend on how the
    // generated names are spelled.
    const std::string a1 = s.read().cell_input_text(0, 0);
    const std::string b1 = s.read().cell_input_text(0, 1);
    const std::string b2 = s.read().cell_input_text(1, 1);
    // Guards the test: if both names were equal, a script reading the wrong one would go
    // unnoticed.
    ASSERT_NE(a1, d->lazy_source->column_names()[0]) << "the grid shows generated names";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The references are also loosely written: 'b1' is in lower case, and 'B2:A1' runs from
        // the lower right to the upper left. The block still comes back row by row from A1, the
        // names first and the data row below them, with its numbers unquoted.
        a.macros.source = "console.log(vantor.get('', 'A1'), vantor.get('', 'b1'));\n"
                          "console.log(JSON.stringify(vantor.getRange('', 'B2:A1')));\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    std::filesystem::remove(file);
    EXPECT_EQ(output(), (Lines{"Running script...", a1 + " " + b1,
                               "[[\"" + a1 + "\",\"" + b1 + "\"],[1," + b2 + "]]", "Done."}));
}

// vantor.runSql answers one query's rows and nothing else: a statement
// that writes a file or makes a table, or a second statement after the
// first, does not run, and the script is told why.
TEST_F(MacroRun, RunSqlRunsOneQueryThatGivesRowsAndNothingThatWrites) {
    make_active_sheet_a_data_view();
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("vantorix-macro-sql-" + std::to_string(::getpid()) + ".csv");
    // Clears away a file left by an earlier run, since the check at the end would otherwise take
    // it for one written by the script.
    std::filesystem::remove(out);
    with([&out](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The COPY and the lone CREATE are turned away at the DESCRIBE step, and the pair of
        // statements when it is prepared. The fourth query looks for the table "made" and fails
        // too, so neither CREATE before it took effect. The last query shows that one closing
        // semicolon is allowed and that a list comes back as text. Only the part of a message
        // before its first colon is kept, which leaves out the detail that follows.
        a.macros.source = "const queries = [\n"
                          "  \"COPY (SELECT 42 AS x) TO '" + out.string() + "'\",\n"
                          "  'CREATE TABLE made AS SELECT 1 AS x',\n"
                          "  'SELECT 1 AS a; CREATE TABLE made AS SELECT 1 AS x',\n"
                          "  'SELECT count(*) AS n FROM made',\n"
                          "  'SELECT count(*) AS n, [1, 2] AS l FROM data;',\n"
                          "];\n"
                          "for (const q of queries) {\n"
                          "  try { console.log('rows', vantor.runSql(q)); }\n"
                          "  catch (e) { console.log('threw', e.message.split(':')[0]); }\n"
                          "}\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    std::vector<std::string> answers;
    // Keeps only the script's own lines, since each query may also put an "SQL: " line in the
    // output.
    for (const std::string& line : output())
        if (line.rfind("rows ", 0) == 0 || line.rfind("threw ", 0) == 0) answers.push_back(line);
    EXPECT_EQ(answers, (Lines{"threw DESCRIBE failed", "threw DESCRIBE failed", "threw Query prepare failed",
                              "threw Query prepare failed", R"(rows [{"n":"8","l":"[1, 2]"}])"}));
    EXPECT_FALSE(std::filesystem::exists(out)) << "no file was written";
    // The errors reach the script as exceptions it can catch, so five queries with four failures
    // still end as a normal run.
    EXPECT_EQ(output().back(), "Done.");
}

// A value a validation rule refuses is told as the other refused writes
// are, naming the method and the cell, and the cell keeps what it held; a
// rule that only warns lets the value in.
TEST_F(MacroRun, AValueAValidationRuleRefusesIsToldWithTheMethodAndTheCell) {
    const SheetHandle s = sheet(0, 0);
    s.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        datatable::ValidationRule stop;
        // Rows 0 to 9 of column 0, which is A1:A10. The second rule is copied only after the first
        // is filled in, so the two differ just in their column, B instead of A, and in their error
        // style.
        stop.range = formula::CellRange{0, 0, 9, 0};
        stop.kind = "whole";
        stop.operator_ = "between";
        stop.formula1 = "1";
        stop.formula2 = "10";
        datatable::ValidationRule warn = stop;
        warn.range = formula::CellRange{0, 1, 9, 1};
        warn.error_style = "warning";
        datatable::set_validation_rules(t, {stop, warn});
    });
    // A value the rule accepts, put there first so that the refused 700 has something it could
    // overwrite.
    type(s, 0, 0, "5");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // In column A, 700 and 800 are refused and 3 is accepted. In column B the same 700 only
        // breaks a warning rule and goes in beside the valid 4. One refused cell does not hold
        // back the rest of its block.
        a.macros.source = "vantor.set('', 'A1', 700);\n"
                          "vantor.setRange('', 'A2', [[3, 700], [800, 4]]);\n"
                          "console.log(vantor.get('', 'A1'), vantor.get('', 'B2'), vantor.get('', 'A3'));\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    const std::string rule = "Value must be a whole number between 1 and 10.";
    // With a single refused cell the block's message names that cell, A3, instead of giving a
    // count. Reading A3 gives null because it never held anything.
    EXPECT_EQ(output(), (Lines{"Running script...", "vantor.set: A1 was not written: " + rule,
                               "vantor.setRange: A3 was not written: " + rule, "5 700 null", "Done."}));
    EXPECT_EQ(text_at(s, 0, 0), "5");
    EXPECT_EQ(text_at(s, 1, 0), "3");
    EXPECT_EQ(text_at(s, 2, 1), "4");
}

// The selection moves only to a cell the sheet can hold: past the last row
// or column it stays where it was and the script is told, as a write there
// is.
TEST_F(MacroRun, ASelectionPastTheLastRowOrColumnDoesNotMove) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The two middle calls each go too far in one direction: row index 4294967296 is named
        // A4294967297, and column index 4294967301 is named MWLQKXB1. The first answer must still
        // be row 2, column 1. The last call uses the largest index in both directions, 4294967295,
        // which is allowed.
        a.macros.source = "vantor.setSelection('', 2, 1);\n"
                          "vantor.setSelection('', 4294967296, 0);\n"
                          "vantor.setSelection('', 0, 4294967296 + 5);\n"
                          "console.log(JSON.stringify(vantor.selection()));\n"
                          "vantor.setSelection('', 4294967295, 4294967295);\n"
                          "console.log(JSON.stringify(vantor.selection()));\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    const std::string past = " reaches past row 4294967296 or column 4294967296; the selection was not moved";
    EXPECT_EQ(output(), (Lines{"Running script...", "vantor.setSelection: A4294967297" + past,
                               "vantor.setSelection: MWLQKXB1" + past, R"(["Sheet 1",2,1])",
                               R"(["Sheet 1",4294967295,4294967295])", "Done."}));
}

// Promise callbacks run before the run ends, after the script's own code
// and in the order the language gives them, and what they write lands; a
// chain of them that never ends times out as an endless loop does.
TEST_F(MacroRun, PromiseCallbacksRunBeforeTheRunEnds) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The script's own code ends first and prints "first". The queued callbacks then take
        // turns: the first chain writes 6 * 7 to A1, the second promise prints "second", and only
        // then does the next link of the first chain run and read 42. That link gets 'B1' from the
        // one before it. The error thrown at the end is caught within the chain, so it becomes a
        // message and does not abort the run.
        a.macros.source =
            "Promise.resolve(6).then((x) => { vantor.set('', 'A1', x * 7); return 'B1'; })\n"
            "  .then((ref) => { vantor.set('', ref, '=A1+1'); console.log('A1 is', vantor.get('', 'A1')); })\n"
            "  .then(() => { throw new Error('caught'); }).catch((e) => vantor.message(e.message));\n"
            "new Promise((resolve) => resolve('second')).then((t) => console.log(t));\n"
            "console.log('first');\n";
        a.run_macro(cx);
    });
    pump_until_idle();
    EXPECT_EQ(output(), (Lines{"Running script...", "first", "second", "A1 is 42", "caught", "Done."}));
    const SheetHandle s = sheet(0, 0);
    EXPECT_EQ(text_at(s, 0, 0), "42");
    // B1 was written as a formula inside a callback and is recalculated like any other write: 42 +
    // 1.
    EXPECT_EQ(s.read().stored_value_text(0, 1), "43");

    javascript::macros::MacroRunnerOptions options;
    options.time_limit = std::chrono::milliseconds(300);
    options.finish_grace = std::chrono::seconds(2);
    use_runner(options);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Each callback is short but queues another one, so the script's own code finishes at once
        // and the queue never empties. The time limit therefore has to cover the callbacks as
        // well.
        a.macros.source = "function again() { return Promise.resolve().then(again); }\nagain();";
        a.run_macro(cx);
    });
    pump_until_idle();
    EXPECT_EQ(output(),
              (Lines{"Running script...", "Aborted: macro timed out after 0.3 seconds (possible infinite loop)"}));
    // A run after the abort sees only its own callback: nothing of the endless chain carries over
    // into it.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.macros.source = "Promise.resolve('again').then((t) => vantor.message(t));";
        a.run_macro(cx);
    });
    pump_until_idle();
    EXPECT_EQ(output(), (Lines{"Running script...", "again", "Done."}));
}

}  // namespace
}  // namespace vantorix
