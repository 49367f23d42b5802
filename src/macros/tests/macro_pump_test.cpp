// One pass of the macro pump at a time, fed by hand: every kind of message
// applied to the workspace, the replies, the end of a run and the names of
// sheets that do not exist.
#include <gtest/gtest.h>

#include "src/tests/macro_fixture.h"

namespace vantorix {
namespace {

using javascript::MacroOp;
using Pump = testing::MacroFixture;
using Lines = std::vector<std::string>;

// Takes the single reply out of a receiver and moves its value out, so it is asked once for each
// receiver. An empty result means that no reply came. A reply that is itself an empty optional
// comes back as a filled outer optional around an empty inner one, which is why callers with
// optional replies have two levels to check.
template <class T>
std::optional<T> answer(platform::ReplyReceiver<T>& rx) {
    auto r = rx.recv();
    if (!r.ok()) return std::nullopt;
    return std::move(*r.value);
}

TEST_F(Pump, DoneAloneEndsTheRun) {
    start_fake_run();
    // Done is the only message in the queue, so both the "Done." line and the release of the
    // receiver come from it alone.
    send_op(MacroOp::Done{});
    pump();
    EXPECT_EQ(output(), (Lines{"Running script...", "Done."}));
    EXPECT_FALSE(state().macros.running);
    EXPECT_FALSE(state().macros.ops_rx);
}

TEST_F(Pump, LinesProgressAndMessagesAfterDone) {
    start_fake_run();
    send_op(MacroOp::Progress{7});
    send_op(MacroOp::Message{"note"});
    send_op(MacroOp::Log{"a 1 true"});
    send_op(MacroOp::Done{});
    // Queued behind Done but before the pass begins. Done does not cut the pass short, so this
    // line is still shown, below "Done.".
    send_op(MacroOp::Log{"after"});
    pump();
    EXPECT_EQ(output(), (Lines{"Running script...", "[7%]", "note", "a 1 true", "Done.", "after"}));
    EXPECT_FALSE(state().macros.running);
}

TEST_F(Pump, SetRangeWritesItsValuesOneUndoStepPerCell) {
    start_fake_run();
    const SheetHandle s = sheet(0, 0);
    const size_t undo_before = s.read().history.undo_stack.size();
    // A block of 2 rows by 3 columns from row 2, column 1, with only 4 texts for its 6 cells. The
    // texts fill row by row: the first three go to row 2, columns 1 to 3, and "b4" starts row 3.
    // The two cells left without a text are not written at all, not even as empty.
    send_op(MacroOp::SetRange{"", 2, 1, 2, 3, {"b3", "c3", "=2*21", "b4"}});
    pump();
    EXPECT_EQ(text_at(s, 2, 1), "b3");
    EXPECT_EQ(text_at(s, 2, 2), "c3");
    EXPECT_EQ(text_at(s, 2, 3), "=2*21");
    EXPECT_EQ(text_at(s, 3, 1), "b4");
    EXPECT_FALSE(text_at(s, 3, 2));
    EXPECT_FALSE(text_at(s, 3, 3));
    // A text beginning with "=" went in as a formula and was recalculated.
    EXPECT_EQ(s.read().stored_value_text(2, 3), "42");
    // The undo stack grows by the four cells written, not by one entry for the block or six for
    // its area, so each undo takes back a single cell.
    const auto& undo = s.read().history.undo_stack;
    ASSERT_EQ(undo.size(), undo_before + 4);
    for (size_t i = undo_before; i < undo.size(); ++i) EXPECT_EQ(undo[i].cells.size(), 1u);
}

TEST_F(Pump, GetReadsWhatSetJustWrote) {
    start_fake_run();
    auto [reply, rx] = platform::reply_channel<std::optional<std::string>>();
    auto [empty_reply, empty_rx] = platform::reply_channel<std::optional<std::string>>();
    // Messages of one pass are applied in the order they were sent, so the Get behind this Set
    // already sees "hello". The empty name means the active sheet.
    send_op(MacroOp::Set{"", 0, 0, "hello"});
    send_op(MacroOp::Get{"", 0, 0, std::move(reply)});
    send_op(MacroOp::Get{"Sheet 1", 5, 5, std::move(empty_reply)});
    pump();
    EXPECT_EQ(*answer(rx), std::optional<std::string>("hello"));
    // Kept in both layers on purpose: the outer one shows that a reply arrived, the inner one that
    // the cell holds nothing. Comparing only the inner value would not tell an empty cell from a
    // dropped reply.
    const std::optional<std::optional<std::string>> empty = answer(empty_rx);
    ASSERT_TRUE(empty) << "answered";
    EXPECT_EQ(*empty, std::nullopt);
}

TEST_F(Pump, ADataViewAnswersItsHeaderAndLoadedRows) {
    make_active_sheet_a_data_view();
    start_fake_run();
    auto [header, header_rx] = platform::reply_channel<std::optional<std::string>>();
    auto [block, block_rx] = platform::reply_channel<std::vector<std::optional<std::string>>>();
    auto [none, none_rx] = platform::reply_channel<std::vector<std::optional<std::string>>>();
    // Row 0 of a Data View is its header, so column 1 there answers the column name "t", and the
    // first data row is row 1.
    send_op(MacroOp::Get{"", 0, 1, std::move(header)});
    send_op(MacroOp::GetRange{"", 0, 0, 2, 2, std::move(block)});
    // A block with no rows is still answered, with an empty list rather than a dropped reply.
    send_op(MacroOp::GetRange{"", 0, 0, 0, 3, std::move(none)});
    pump();
    EXPECT_EQ(*answer(header_rx), std::optional<std::string>("t"));
    EXPECT_EQ(*answer(block_rx), (std::vector<std::optional<std::string>>{"n", "t", "3.0", "apple"}));
    EXPECT_TRUE(answer(none_rx)->empty());
}

TEST_F(Pump, RunSqlAnswersCompactJsonAfterItsLine) {
    make_active_sheet_a_data_view();
    start_fake_run();
    auto [ok, ok_rx] = platform::reply_channel<platform::Result<std::string>>();
    auto [bad, bad_rx] = platform::reply_channel<platform::Result<std::string>>();
    auto [count, count_rx] = platform::reply_channel<platform::Result<std::string>>();
    send_op(MacroOp::RunSql{"SELECT 1 AS a, 'x' AS b", std::move(ok)});
    send_op(MacroOp::RunSql{"SELECT * FROM missing_table", std::move(bad)});
    // Two columns share the name "a", the first of them NULL. The JSON has one "a" with the value
    // "2" and no trace of the NULL. Numbers come as quoted texts, as the count "8" shows.
    send_op(MacroOp::RunSql{"SELECT count(*) AS n, NULL AS a, 2 AS a FROM data", std::move(count)});
    pump();
    auto r = answer(ok_rx);
    ASSERT_TRUE(r && r->ok());
    EXPECT_EQ(r->value(), R"([{"a":"1","b":"x"}])");
    auto e = answer(bad_rx);
    ASSERT_TRUE(e && !e->ok());
    EXPECT_EQ(e->message().rfind("Query prepare failed: ", 0), 0u) << e->message();
    auto c = answer(count_rx);
    ASSERT_TRUE(c && c->ok());
    EXPECT_EQ(c->value(), R"([{"n":"8","a":"2"}])");
    // The "SQL: " line is written for the failing query too, and its failure goes only to the
    // reply, not to the output. The query after it still runs.
    EXPECT_EQ(output(), (Lines{"Running script...", "SQL: SELECT 1 AS a, 'x' AS b", "SQL: SELECT * FROM missing_table",
                               "SQL: SELECT count(*) AS n, NULL AS a, 2 AS a FROM data"}));
}

TEST_F(Pump, RunSqlWithAPaperActiveAnswersTheError) {
    add_paper();
    start_fake_run();
    auto [reply, rx] = platform::reply_channel<platform::Result<std::string>>();
    send_op(MacroOp::RunSql{"SELECT 1", std::move(reply)});
    pump();
    auto r = answer(rx);
    ASSERT_TRUE(r && !r->ok());
    EXPECT_EQ(r->message(),
              "runSql: the active sheet has no queryable data source (import a CSV/Parquet or open a Data View sheet)");
    // The statement is logged before the data source is looked for, so the line appears even
    // though nothing could be queried.
    EXPECT_EQ(output(), (Lines{"Running script...", "SQL: SELECT 1"}));
}

TEST_F(Pump, ExecSqlRunsABatchOnTheActiveDataView) {
    make_active_sheet_a_data_view();
    start_fake_run();
    auto [ok, ok_rx] = platform::reply_channel<platform::Result<void>>();
    auto [check, check_rx] = platform::reply_channel<platform::Result<std::string>>();
    auto [bad, bad_rx] = platform::reply_channel<platform::Result<void>>();
    // Both statements of the batch run, and the table they make is there for the next message of
    // the same pass: 5 from the first plus 6 from the second give the total of 11.
    send_op(MacroOp::ExecSql{"CREATE TABLE extra AS SELECT 5 AS v; INSERT INTO extra VALUES (6)", std::move(ok)});
    send_op(MacroOp::RunSql{"SELECT sum(v) AS total FROM extra", std::move(check)});
    send_op(MacroOp::ExecSql{"DROP TABLE nowhere", std::move(bad)});
    pump();
    EXPECT_TRUE(answer(ok_rx)->ok());
    EXPECT_EQ(answer(check_rx)->value(), R"([{"total":"11"}])");
    auto failed = answer(bad_rx);
    ASSERT_TRUE(failed && !failed->ok());
    EXPECT_EQ(failed->message().rfind("execute_batch failed: ", 0), 0u) << failed->message();
    EXPECT_EQ(output()[1], "SQL exec: CREATE TABLE extra AS SELECT 5 AS v; INSERT INTO extra VALUES (6)");
    EXPECT_EQ(output().back(), "SQL exec: DROP TABLE nowhere");
}

TEST_F(Pump, ActivateSheetSwitchesTheActivePanesTab) {
    add_paper();
    add_sheet();
    start_fake_run();
    send_op(MacroOp::ActivateSheet{"Paper 1"});
    pump();
    EXPECT_EQ(active()->name, "Paper 1");
    // An unknown name leaves the current tab active instead of falling back to another one.
    send_op(MacroOp::ActivateSheet{"No such tab"});
    pump();
    EXPECT_EQ(active()->name, "Paper 1");
}

TEST_F(Pump, SheetsActiveSheetAndSelection) {
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 0, cx); });
    // Makes the first tab of the first pane active by hand, so the checks do not depend on what
    // the split leaves active.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.workspace.active_pane = 0;
        a.workspace.panes[0].active = 0;
    });
    // The expected list is built pane by pane, first pane first, which is the order the Sheets
    // answer must have.
    Lines expected = names(0);
    for (const std::string& n : names(1)) expected.push_back(n);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected[1], "Paper 1");

    start_fake_run();
    auto [sheets, sheets_rx] = platform::reply_channel<std::vector<std::string>>();
    auto [active_name, active_rx] = platform::reply_channel<std::string>();
    auto [selection, selection_rx] = platform::reply_channel<std::optional<javascript::SelectionAnswer>>();
    send_op(MacroOp::Sheets{std::move(sheets)});
    send_op(MacroOp::ActiveSheet{std::move(active_name)});
    // Sent before the Selection question, so the answer must hold row 4, column 2 under the
    // sheet's real name, not the empty name used here.
    send_op(MacroOp::SetSelection{"", 4, 2});
    send_op(MacroOp::Selection{std::move(selection)});
    pump();
    EXPECT_EQ(*answer(sheets_rx), expected);
    EXPECT_EQ(*answer(active_rx), "Sheet 1");
    EXPECT_EQ(*answer(selection_rx), (javascript::SelectionAnswer{"Sheet 1", 4, 2}));
}

TEST_F(Pump, UnknownSheetNamesWriteNowhereAndReadNothing) {
    const SheetHandle s = sheet(0, 0);
    start_fake_run();
    send_op(MacroOp::Set{"", 0, 0, "kept"});
    pump();
    auto [get, get_rx] = platform::reply_channel<std::optional<std::string>>();
    auto [range, range_rx] = platform::reply_channel<std::vector<std::optional<std::string>>>();
    send_op(MacroOp::Set{"Sheet 9", 0, 0, "typo"});
    // Names are matched with their case: "sheet 1" does not find "Sheet 1", so the "kept" in its
    // first cell survives.
    send_op(MacroOp::SetRange{"sheet 1", 0, 0, 1, 1, {"typo"}});
    send_op(MacroOp::SetSelection{"Nowhere", 7, 7});
    send_op(MacroOp::Get{"Nowhere", 0, 0, std::move(get)});
    send_op(MacroOp::GetRange{"Nowhere", 0, 0, 2, 2, std::move(range)});
    pump();
    EXPECT_EQ(text_at(s, 0, 0), "kept");
    EXPECT_NE(s.read().view.cursor, (datatable::Cell{7, 7}));
    // Reads of an unknown sheet are answered all the same, a single cell with no value and a block
    // with an empty list.
    EXPECT_EQ(*answer(get_rx), std::nullopt);
    EXPECT_TRUE(answer(range_rx)->empty());

    // With a Paper active even the empty name finds no sheet.
    add_paper();
    send_op(MacroOp::Set{"", 1, 0, "nowhere"});
    pump();
    EXPECT_FALSE(text_at(s, 1, 0));
}

// A write that finds no sheet changes nothing, and the output says so
// rather than the run ending as if it had been written.
TEST_F(Pump, AWriteThatFindsNoSheetSaysSo) {
    start_fake_run();
    send_op(MacroOp::Set{"Sheet 9", 0, 0, "typo"});
    send_op(MacroOp::SetRange{"sheet 1", 0, 0, 1, 1, {"typo"}});
    // Nothing has been pumped yet, so all three writes are applied with the Paper active. The
    // first two fail by their names in any case; the third has an empty name and fails because the
    // active tab is no sheet, hence its different wording.
    add_paper();
    send_op(MacroOp::Set{"", 1, 0, "nowhere"});
    pump();
    EXPECT_EQ(output(), (Lines{"Running script...", "vantor.set: no sheet named \"Sheet 9\"; nothing was written",
                               "vantor.setRange: no sheet named \"sheet 1\"; nothing was written",
                               "vantor.set: no active sheet; nothing was written"}));
    EXPECT_FALSE(text_at(sheet(0, 0), 0, 0));
}

TEST_F(Pump, AllSendersGoneEndsTheRunWithAnError) {
    start_fake_run();
    send_op(MacroOp::Log{"last words"});
    // Drops the sending side without a Done. The line already queued is still delivered first, and
    // only then does the pass report the disconnection and end the run.
    ops = {};
    pump();
    EXPECT_EQ(output(), (Lines{"Running script...", "last words", "Error: macro thread disconnected unexpectedly."}));
    EXPECT_FALSE(state().macros.running);
    EXPECT_FALSE(state().macros.ops_rx);
}

TEST_F(Pump, AQuestionWaitsForThePanel) {
    start_fake_run();
    auto [first, first_rx] = platform::reply_channel<std::optional<std::string>>();
    auto [second, second_rx] = platform::reply_channel<std::optional<std::string>>();
    send_op(MacroOp::Ask{"First?", std::move(first)});
    // There is room for one open question. The second Ask takes the place of the first, whose
    // reply is dropped unanswered, so its receiver sees a disconnection rather than a value.
    send_op(MacroOp::Ask{"Name?", std::move(second)});
    pump();
    EXPECT_EQ(first_rx.recv().status, platform::RecvStatus::Disconnected) << "replaced, so dropped";
    ASSERT_TRUE(state().macros.question);
    EXPECT_EQ(state().macros.question->prompt, "Name?");
    // True stands for OK and answers an empty text, which differs from no value at all.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.answer_macro_question(true, cx); });
    EXPECT_EQ(*answer(second_rx), std::optional<std::string>(""));
    EXPECT_FALSE(state().macros.question);
}

}  // namespace
}  // namespace vantorix
