// The cell edit commit end to end: validation rejects and warnings, the Data
// View refusal, write-through into a DuckDB fixture (a quote in the text, a
// NUL refused, failures recorded on the sheet), undo steps, and whether the
// recalculation runs at once or as a background task.
#include "datatable/editing/array_arith.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/editing/write_through.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/sheet_fixture.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <fstream>

namespace datatable {
namespace {

using testing::at;
using formula::CellRange;

// Keeps background work until the test runs it.
class QueueHost : public SheetHost {
public:
    void notify() override { ++notifications; }
    // Only stores the job. A test can therefore look at the sheet between a commit and its
    // evaluation, and count the waiting jobs through queue.size().
    void spawn_background(std::function<UiStep()> work) override { queue.push_back(std::move(work)); }
    // Drains the queue in order, including jobs that are added while it drains. Each job is moved
    // out and erased before it runs, because a job or its step may call spawn_background, and a
    // push_back could then move the vector's elements under a running call.
    void run_all(DataTable& sheet) {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            queue.erase(queue.begin());
            // A job may hand back an empty step when it has nothing to apply. Calling an empty
            // std::function would throw, so it is tested first.
            if (auto step = work()) step(sheet);
        }
    }
    std::vector<std::function<UiStep()>> queue;
    int notifications = 0;
};

// A sheet together with a view of its host. The table receives the host as a unique_ptr and host
// keeps only a plain pointer to it. host has to be declared before table: make() assigns it while
// table is being initialised, and a later declaration would let the nullptr initialiser overwrite
// it.
struct CommitSheet {
    QueueHost* host = nullptr;
    DataTable table;
    CommitSheet() : table(make()) {}
    DataTable make() {
        auto h = std::make_unique<QueueHost>();
        host = h.get();
        return DataTable(std::move(h));
    }
};

std::string text_of(const DataTable& s, std::string_view a1) {
    auto t = s.content.cell_texts->find(at(a1));
    return t == s.content.cell_texts->end() ? "<none>" : t->second;
}

// A whole number from 1 to 10, both bounds given as formula text. With no style, input that breaks
// the rule is refused; with "warning" it is stored and the cell is flagged.
ValidationRule whole_rule(CellRange range, std::optional<std::string> style) {
    ValidationRule r;
    r.range = range;
    r.kind = "whole";
    r.operator_ = "between";
    r.formula1 = "1";
    r.formula2 = "10";
    r.error_style = std::move(style);
    return r;
}

// One typed text and the state expected after its commit. A popup value means the commit was
// refused, so the editor must still be open; nullopt means that it closed.
struct CommitCase {
    const char* name;
    const char* cell;
    const char* text;
    const char* stored;           // "<none>" when nothing is stored
    size_t undo_steps;
    std::optional<std::string> popup;
    bool flagged = false;
};

TEST(CommitEdit, CaseTable) {
    const char* reject = "Value must be a whole number between 1 and 10.";
    const CommitCase cases[] = {
        {"valid input", "B2", "7", "7", 1, std::nullopt},
        {"rejected input keeps the editor", "B2", "7.5", "<none>", 0, reject},
        {"warning stores and flags", "C2", "50", "50", 1, std::nullopt, true},
        {"formulas are not validated", "B2", "=100", "=100", 1, std::nullopt},
        {"empty text is validated and accepted", "B2", "", "", 0, std::nullopt},
        {"unclosed call is closed", "A1", "=SUM(A2:A3", "=SUM(A2:A3)", 1, std::nullopt},
        {"parenthesis inside a literal not counted", "A1", "=LEN(\"(\"", "=LEN(\"(\")", 1, std::nullopt},
        {"extra closing parenthesis kept", "A1", "=A2)", "=A2)", 1, std::nullopt},
        {"parenthesis inside a sheet name not counted", "A1", "='Q1 (old'!A2", "='Q1 (old'!A2", 1, std::nullopt},
        {"a sheet name's parenthesis closes no call", "A1", "=SUM('a)'!A2:A3", "=SUM('a)'!A2:A3)", 1, std::nullopt},
        {"a doubled quote stays in the name", "A1", "=SUM('Q1 ''(24'!A2", "=SUM('Q1 ''(24'!A2)", 1, std::nullopt},
        {"a lone = is a literal", "A1", "=", "=", 1, std::nullopt},
    };
    for (const CommitCase& c : cases) {
        // A new sheet for each case, so that undo steps, flags and an editor left open by a
        // refusal don't carry over into the next one.
        CommitSheet s;
        // The ranges read first row, first column, last row, last column: B1:B10 refuses and
        // C1:C10 warns. Column A has no rule, so the parenthesis cases typed there meet no
        // validation.
        set_validation_rules(s.table, {whole_rule(CellRange{0, 1, 9, 1}, std::nullopt),
                                       whole_rule(CellRange{0, 2, 9, 2}, "warning")});
        const Cell cell = at(c.cell);
        open_cell_editor(s.table, cell.row, cell.col, c.text);
        commit_edit(s.table);
        // Parentheses are balanced before storing, counting only those outside quotes. "=SUM('Q1
        // ''(24'!A2" has two opening ones, but the doubled quote keeps the sheet name open and the
        // second lies inside it, so a single ")" is added. "=A2)" has one too many and stays as
        // typed.
        EXPECT_EQ(text_of(s.table, c.cell), c.stored) << c.name;
        // Empty text over an already empty cell changes nothing, so that case expects no undo step
        // although the commit is accepted.
        EXPECT_EQ(s.table.history.undo_stack.size(), c.undo_steps) << c.name;
        const SheetEditState& st = editing_state(s.table);
        if (c.popup) {
            // A fatal check, because the next line dereferences the optional popup.
            ASSERT_TRUE(st.validation_popup) << c.name;
            EXPECT_EQ(st.validation_popup->message, *c.popup);
            // A refusal leaves the typed text in the open editor, so that the user can correct it
            // instead of typing it again.
            EXPECT_EQ(s.table.edit.edit_mode, EditMode::Editing) << c.name;
            EXPECT_EQ(s.table.edit.edit_buffer, c.text) << c.name;
        } else {
            EXPECT_FALSE(st.validation_popup) << c.name;
            EXPECT_EQ(s.table.edit.edit_mode, EditMode::Idle) << c.name;
            EXPECT_TRUE(s.table.edit.edit_buffer.empty()) << c.name;
        }
        // Only the warning case puts the cell in the flagged set. Refused input is not flagged,
        // since it never reached the cell.
        EXPECT_EQ(st.validation.flagged->count(cell) == 1, c.flagged) << c.name;
    }
}

TEST(CommitEdit, RejectThenValidCommitAndUnchangedTextWritesNoUndo) {
    CommitSheet s;
    set_validation_rules(s.table, {whole_rule(CellRange{0, 0, 0, 0}, std::nullopt)});
    open_cell_editor(s.table, 0, 0, "70");
    commit_edit(s.table);
    ASSERT_TRUE(editing_state(s.table).validation_popup);
    // The refused commit left the editor open on A1, so a new buffer is enough for the second
    // commit and the editor isn't opened again.
    s.table.edit.edit_buffer = "7";
    commit_edit(s.table);
    EXPECT_FALSE(editing_state(s.table).validation_popup);
    EXPECT_EQ(text_of(s.table, "A1"), "7");
    EXPECT_EQ(s.table.history.undo_stack.size(), 1u);
    // enter_cell_text returns the refusal message, or an empty optional when the text is accepted.
    // Here the text equals what is stored, so it is accepted without a second undo step.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "7"));
    EXPECT_EQ(s.table.history.undo_stack.size(), 1u);
    // 700 lies outside 1 to 10. The message comes back as the return value and the stored 7 stays.
    EXPECT_EQ(enter_cell_text(s.table, 0, 0, "700"), "Value must be a whole number between 1 and 10.");
    EXPECT_EQ(text_of(s.table, "A1"), "7");

    // The one step describes the accepted commit alone: no previous text, since A1 was empty
    // before it, and the new text "7". The refused 70 left no trace in the history.
    const CellUndoRecord& step = s.table.history.undo_stack[0].cells.at(0);
    EXPECT_FALSE(step.previous);
    EXPECT_EQ(step.text, "7");
}

TEST(CommitEdit, EnterCellTextKeepsTheUsersEdit) {
    CommitSheet s;
    open_cell_editor(s.table, 4, 4, "half typed");
    // A planted redo entry, to show that a commit made from code empties the redo stack just as a
    // typed one would have to: redoing over a newer change would bring back stale cells.
    s.table.history.redo_stack.push_back(HistoryEntry{});
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "hello"));
    EXPECT_EQ(text_of(s.table, "A1"), "hello");
    // The editor open on E5 keeps its buffer, mode and row while A1 is written, so enter_cell_text
    // must not go through the user's edit buffer and leave it changed.
    EXPECT_EQ(s.table.edit.edit_buffer, "half typed");
    EXPECT_EQ(s.table.edit.edit_mode, EditMode::Editing);
    EXPECT_EQ(editing_state(s.table).edit_row, 4u);
    EXPECT_TRUE(s.table.history.redo_stack.empty());
    EXPECT_TRUE(s.table.edit.modified);
}

TEST(CommitEdit, TypedTextFormulasTrimWhiteSpaceAtEitherEndOnly) {
    // TRIM and a text read as a number, typed and recalculated: white space
    // at one end, at both, at neither, and Unicode spaces (NBSP, the
    // ideographic space) beside printable ASCII.
    struct Case {
        const char* formula;
        const char* shown;
    };
    // The "|" joined after TRIM makes a leftover trailing space visible: "ab |" would not match
    // "ab|". In the ideographic space case the literal is split before "ab", because a and b are
    // hex digits and would otherwise be read as part of the \x80 escape.
    const Case cases[] = {
        {"=TRIM(\"ab\")&\"|\"", "ab|"},
        {"=TRIM(\" a b \")&\"|\"", "a b|"},
        {"=TRIM(\"ab \")&\"|\"", "ab|"},
        {"=TRIM(\" ab\")&\"|\"", "ab|"},
        {"=TRIM(\"ab\xC2\xA0\")&\"|\"", "ab|"},
        {"=TRIM(\"\xE3\x80\x80" "ab\")&\"|\"", "ab|"},
        {"=\" 5\"+1", "6"},
        {"=\"5 \"+1", "6"},
        {"=\"5\"+1", "6"},
    };
    CommitSheet s;
    // All formulas go in before any job runs, so the results are checked after one drain of the
    // queue.
    for (uint64_t r = 0; r < std::size(cases); ++r) ASSERT_FALSE(enter_cell_text(s.table, r, 0, cases[r].formula));
    s.host->run_all(s.table);
    for (uint64_t r = 0; r < std::size(cases); ++r)
        EXPECT_EQ(s.table.stored_value_text(r, 0), cases[r].shown) << cases[r].formula;
}

TEST(CommitEdit, ViewOnlyAndReadOnlyEditorStoreNothing) {
    CommitSheet s;
    // In a view-only sheet the commit still closes the editor; it just stores nothing.
    s.table.edit.view_only = true;
    open_cell_editor(s.table, 0, 0, "x");
    commit_edit(s.table);
    EXPECT_EQ(text_of(s.table, "A1"), "<none>");
    EXPECT_EQ(s.table.edit.edit_mode, EditMode::Idle);
    s.table.edit.view_only = false;
    open_cell_editor(s.table, 0, 0, "x");
    // The sheet is editable again at this point, so it is the flag on the open editor alone that
    // stops the commit.
    editing_state(s.table).edit_read_only = true;
    commit_edit(s.table);
    EXPECT_EQ(text_of(s.table, "A1"), "<none>");
}

TEST(CommitEdit, ListChoiceStoresTheItemAndUnflags) {
    CommitSheet s;
    ValidationRule list;
    list.range = CellRange{0, 0, 0, 0};
    list.kind = "list";
    // The items are one quoted text, split at the comma and trimmed: the second item is "green",
    // without the leading space.
    list.formula1 = "\"red, green\"";
    list.error_style = "warning";
    set_validation_rules(s.table, {list});
    // "blue" is not in the list, but the rule only warns, so the text is stored and A1 is flagged.
    // That gives the choice below a flag to remove.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "blue"));
    EXPECT_TRUE(editing_state(s.table).validation.flagged->count(Cell{0, 0}));
    ASSERT_TRUE(open_validation_dropdown(s.table, 0, 0));
    // The index counts from 0, so 1 picks "green". The stored item satisfies the rule, which takes
    // the flag off, and the dropdown closes.
    commit_list_choice(s.table, true, 1);
    EXPECT_EQ(text_of(s.table, "A1"), "green");
    EXPECT_FALSE(editing_state(s.table).validation.flagged->count(Cell{0, 0}));
    EXPECT_FALSE(editing_state(s.table).validation.dropdown);
}

// --- recalculation ---------------------------------------------------------

TEST(CommitRecalc, PlainFormulaRunsInTheBackground) {
    CommitSheet s;
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "4"));
    ASSERT_FALSE(enter_cell_text(s.table, 0, 1, "=A1*2"));
    EXPECT_TRUE(s.table.recalc.recalculating);
    // One job for two commits: the literal 4 has no dependents when it is typed, so only the
    // formula needs evaluating.
    ASSERT_EQ(s.host->queue.size(), 1u);
    // Until the job's step is applied, the new formula has no value and the cell reads as empty.
    EXPECT_EQ(s.table.stored_value_text(0, 1), "");
    s.host->run_all(s.table);
    EXPECT_EQ(s.table.stored_value_text(0, 1), "8");
    EXPECT_FALSE(s.table.recalc.recalculating);

    // A literal over a formula drops its old value at once.
    const uint64_t generation = s.table.recalc.recalc_generation;
    // No job needs to run for this: the literal shows in the same turn, the generation moves on by
    // exactly one, and B1 loses its precedents entry because plain text reads no cells.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 1, "plain"));
    EXPECT_EQ(s.table.stored_value_text(0, 1), "plain");
    EXPECT_EQ(s.table.recalc.recalc_generation, generation + 1);
    EXPECT_FALSE(s.table.graph.precedents.count(Cell{0, 1}));
}

TEST(CommitRecalc, GoalsAreNotEvaluatedAndNestedGoalsShowAnError) {
    CommitSheet s;
    // A formula that is a goal as a whole is put aside among the pending goals, and no evaluation
    // job is queued for it.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "=SOLVE(B1, C1, 0)"));
    EXPECT_TRUE(s.table.recalc.pending_solver_goals.count(Cell{0, 0}));
    EXPECT_TRUE(s.host->queue.empty());
    // Inside a larger expression the goal can't be put aside, so the cell shows the error at once,
    // before any queued work runs.
    ASSERT_FALSE(enter_cell_text(s.table, 1, 0, "=SOLVE(B1, C1, 0)+1"));
    EXPECT_EQ(s.table.stored_value_text(1, 0), "#ERROR!");
}

// A commit runs the same recalculation as any other change: plots refresh
// even when nothing needs evaluating, and the dead result texts of earlier
// commits are dropped from the string table.
TEST(CommitRecalc, RefreshesPlotsAndCompactsResultTexts) {
    CommitSheet s;
    int plots = 0;
    // Counts the refreshes. The literal below queues no job, and the count must still reach 1.
    s.table.recalc.refresh_plots = [&](DataTable&) { ++plots; };
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "plain"));
    EXPECT_TRUE(s.host->queue.empty());
    EXPECT_EQ(plots, 1);

    // B1 depends on A1, so each new text in A1 creates another result text. With the first
    // "plainx" and then v0x to v19x, 21 different texts arise in all.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 1, "=A1&\"x\""));
    s.host->run_all(s.table);
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "v" + std::to_string(i)));
        // Drained in each round so that every result is really computed and stored. Without it
        // most jobs would be replaced before they ran, and there would be few dead texts to drop.
        s.host->run_all(s.table);
    }
    EXPECT_EQ(s.table.stored_value_text(0, 1), "v19x");
    // Without compaction the table would hold the 21 texts that were produced. The bound leaves a
    // little room above the one live result, so it doesn't depend on the moment at which dead
    // texts are dropped.
    EXPECT_LE(s.table.content.formula_result_strings->size(), 4u);
}

// Commits typed one after another in one turn, before the pool has run any
// evaluation (a macro, the assistant's cell tools): every formula ends on
// the last text typed into its input, and a job that a later one replaced
// holds nothing of the sheet while it waits: the texts each commit's job
// took are let go as soon as the next commit replaces it.
TEST(CommitRecalc, ABurstOfCommitsInOneTurnEndsWithEveryFormulaOnItsLastInput) {
    CommitSheet s;
    constexpr uint64_t kRows = 20;
    for (uint64_t r = 0; r < kRows; ++r)
        ASSERT_FALSE(enter_cell_text(s.table, r, 1, "=A" + std::to_string(r + 1) + "*2"));
    // Starts the burst with an empty queue, so that the job count below covers the burst's commits
    // alone.
    s.host->run_all(s.table);
    // The texts the first job of the burst took.
    std::weak_ptr<const CellTextMap> first_taken;
    for (int round = 1; round <= 3; ++round)
        for (uint64_t r = 0; r < kRows; ++r) {
            // The value encodes round and row. In the last round row 4 gets 304, so its formula
            // must end on 608; a result of 408 would come from the second round.
            ASSERT_FALSE(enter_cell_text(s.table, r, 0, std::to_string(round * 100 + static_cast<int>(r))));
            // A weak pointer watches the map without keeping it alive. It expires only once the
            // sheet has moved on to another map and the first job has released its share.
            if (round == 1 && r == 0) first_taken = s.table.content.cell_texts;
        }
    // Replaced jobs stay in the queue as entries, at least 3 × 20 = 60 of them. What they must not
    // keep is the cell texts, which the next two checks cover.
    EXPECT_GE(s.host->queue.size(), 3 * kRows) << "each commit started a job";
    EXPECT_TRUE(first_taken.expired()) << "a replaced job let go of the texts it took";
    EXPECT_EQ(s.table.content.cell_texts.use_count(), 2) << "the sheet and its newest job";
    s.host->run_all(s.table);
    for (uint64_t r = 0; r < kRows; ++r) EXPECT_EQ(s.table.stored_value_text(r, 1), std::to_string(2 * (300 + r)));
    // The jobs are gone after the drain, which leaves the sheet as the only owner of its texts.
    EXPECT_EQ(s.table.content.cell_texts.use_count(), 1);
    // Undone in the same way, one after another, the formulas follow.
    for (uint64_t r = 0; r < kRows; ++r) s.table.undo();
    // The twenty undos take back one commit each, which is exactly the third round. The inputs are
    // 200 + r again, so row 4 shows 408.
    s.host->run_all(s.table);
    for (uint64_t r = 0; r < kRows; ++r) EXPECT_EQ(s.table.stored_value_text(r, 1), std::to_string(2 * (200 + r)));
}

TEST(CommitRecalc, ArrayArithmeticAnchorsRefreshInTheSameTurn) {
    CommitSheet s;
    // The hook through which a recalculation draws a spilled block again from its anchor. The test
    // connects only array arithmetic, the one kind of spilled formula it uses.
    s.table.recalc.redraw_grid_formula = [](DataTable& sheet, Cell anchor) {
        return redraw_array_arith(sheet, anchor.row, anchor.col);
    };
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(enter_cell_text(s.table, i, 0, std::to_string(i + 1)));
    // A1:A3 hold 1, 2 and 3, so the block anchored in C1 fills C1:C3 with 10, 20 and 30.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 2, "=A1:A3*10"));
    s.host->run_all(s.table);
    EXPECT_EQ(s.table.stored_value_text(2, 2), "30");
    // The entry in the formula cache is what marks C1 as an anchor. The checks below depend on it,
    // so the test stops here if it is absent.
    ASSERT_TRUE(s.table.spill.formula_cache.count(Cell{0, 2}));

    // B1 reads A1: the change reaches the anchor C1 as well, so the batch
    // runs at once and the block is drawn again over the new values.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 1, "=A1+1"));
    s.host->run_all(s.table);
    // A1 goes from 1 to 5. B1 becomes 6 and C1 becomes 50, while C2 keeps 20 because A2 did not
    // change.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "5"));
    // Before any background work runs: evaluated and redrawn in this turn.
    EXPECT_EQ(s.table.stored_value_text(0, 1), "6");
    EXPECT_EQ(s.table.stored_value_text(0, 2), "50");
    EXPECT_EQ(s.table.stored_value_text(1, 2), "20");
    // Draining whatever is left must neither change the block that was already drawn nor leave the
    // recalculating flag set.
    s.host->run_all(s.table);
    EXPECT_EQ(s.table.stored_value_text(0, 2), "50");
    EXPECT_FALSE(s.table.recalc.recalculating);

    // Without an anchor among the dependents the batch goes to the background.
    ASSERT_FALSE(enter_cell_text(s.table, 5, 0, "9"));
    // A6 lies outside A1:A3, so no anchor is reached. The formula stays empty until its job runs
    // and then shows 9 × 3 = 27.
    ASSERT_FALSE(enter_cell_text(s.table, 5, 1, "=A6*3"));
    EXPECT_EQ(s.host->queue.size(), 1u);
    EXPECT_EQ(s.table.stored_value_text(5, 1), "");
    s.host->run_all(s.table);
    EXPECT_EQ(s.table.stored_value_text(5, 1), "27");
}

TEST(CommitArray, ArithmeticSpillsAndErrorsStayInTheAnchor) {
    CommitSheet s;
    ASSERT_FALSE(enter_cell_text(s.table, 0, 0, "Price"));
    for (int i = 1; i <= 3; ++i) ASSERT_FALSE(enter_cell_text(s.table, i, 0, std::to_string(i)));
    // The text header in A1 is left out, so the block starts with the 1 from A2: C1:C3 show 2, 4
    // and 6. The values are there without draining the queue. Undo records the whole block as one
    // spill step.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 2, "=A:A*2"));
    EXPECT_EQ(s.table.stored_value_text(0, 2), "2");
    EXPECT_EQ(s.table.stored_value_text(2, 2), "6");
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::SpillGridCells);

    // An occupied E2 lies in the way of the block that E1 would fill.
    ASSERT_FALSE(enter_cell_text(s.table, 1, 4, "x"));
    ASSERT_FALSE(enter_cell_text(s.table, 0, 4, "=A:A*2"));
    EXPECT_EQ(text_of(s.table, "E1"), "=A:A*2");
    EXPECT_EQ(s.table.stored_value_text(0, 4), "#SPILL!");
    // A refused spill wrote nothing but the anchor, so the undo step is an ordinary cell step and
    // not a grid one.
    EXPECT_EQ(s.table.history.undo_stack.back().kind, HistoryKind::Cells);
    // A full recalculation leaves the refusal, not the product of one value.
    s.table.refresh_formula_cache();
    s.host->run_all(s.table);
    EXPECT_EQ(s.table.stored_value_text(0, 4), "#SPILL!");

    // Not an array formula: the call does not span the formula.
    ASSERT_FALSE(enter_cell_text(s.table, 0, 5, "=SUM(A2:A4)+1"));
    s.host->run_all(s.table);
    // 1 + 2 + 3 from A2:A4, plus 1, in a single cell.
    EXPECT_EQ(s.table.stored_value_text(0, 5), "7");
}

// --- Data View and write-through --------------------------------------------

using testing::dataset_over;

// Reads one value as text straight from the database, by its rowid counted from 0. A failed query
// or an absent row gives "<no row>", which can't be mistaken for an empty value.
std::string cell_in_db(LazySource& source, const std::string& column, int64_t rowid) {
    std::string q = "\"";
    // Doubles each quote within the name, as SQL asks for in quoted identifiers: q"uote becomes
    // "q""uote".
    for (char c : column) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    q += "\"";
    // A view has no rowid; its rows come in stored order.
    const std::string sql = source.materialized()
                                ? "SELECT CAST(" + q + " AS VARCHAR) FROM data_rw WHERE rowid = " + std::to_string(rowid)
                                : "SELECT CAST(" + q + " AS VARCHAR) FROM data LIMIT 1 OFFSET " + std::to_string(rowid);
    auto rows = source.with_connection([&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
    EXPECT_TRUE(rows.ok());
    return rows && !rows->empty() ? rows->front().at(0) : "<no row>";
}

// The cell as cell_in_db reads it, with NULL written "NULL" and the empty
// text "''".
std::string stored_in_db(LazySource& source, const std::string& column, int64_t rowid) {
    std::string q = "\"";
    for (char c : column) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    q += "\"";
    // The row condition is part of the relation text, so the statement can simply end with it.
    // Which form applies depends on whether the editable copy data_rw exists yet.
    const std::string relation = source.materialized() ? "data_rw WHERE rowid = " + std::to_string(rowid)
                                                       : "data LIMIT 1 OFFSET " + std::to_string(rowid);
    // In the query, six single quotes are a literal of two quote characters: the outer pair
    // delimits it and each doubled quote inside stands for one.
    const std::string sql = "SELECT CASE WHEN " + q + " IS NULL THEN 'NULL' WHEN CAST(" + q +
                            " AS VARCHAR) = '' THEN '''''' ELSE CAST(" + q + " AS VARCHAR) END FROM " + relation;
    auto rows = source.with_connection([&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
    EXPECT_TRUE(rows.ok()) << sql << ": " << rows.message();
    return rows && !rows->empty() ? rows->front().at(0) : "<no row>";
}

TEST(CommitDataView, LiteralEditsOfDataCellsAreRefused) {
    CommitSheet s;
    auto source = testing::make_source(false);
    s.table.load_dataset(dataset_over(source, true));
    // The later check is against the step count after loading, so it doesn't depend on what
    // loading itself records.
    const uint64_t undo = s.table.history.undo_stack.size();
    const std::string shown = s.table.cell_input_text(1, 1);
    // Entering the text that the cell already shows counts as no change, so it must not raise the
    // read-only notice.
    ASSERT_FALSE(enter_cell_text(s.table, 1, 1, shown));
    EXPECT_FALSE(s.table.edit.read_only_notice) << "the text it already shows";
    ASSERT_FALSE(enter_cell_text(s.table, 1, 1, "changed"));
    EXPECT_TRUE(s.table.edit.read_only_notice);
    EXPECT_EQ(s.table.history.undo_stack.size(), undo);
    EXPECT_FALSE(s.table.content.cell_texts->count(Cell{1, 1}));
    // Sheet row 0 is the header, so sheet row 1 is rowid 0 in the database.
    EXPECT_EQ(cell_in_db(*source, "t", 0), "apple");

    // A formula in a data column is stored.
    ASSERT_FALSE(enter_cell_text(s.table, 2, 1, "=1+1"));
    EXPECT_EQ(text_of(s.table, "B3"), "=1+1");
}

TEST(CommitDataView, CommittedLiteralIsWrittenThroughAndUndoable) {
    CommitSheet s;
    auto source = testing::make_source(false);
    s.table.load_dataset(dataset_over(source, false));
    // Quotes of both kinds, a bracket and a semicolon: the text must arrive as one value,
    // character for character, and not as part of a statement. The first literal edit also makes
    // the editable copy.
    ASSERT_FALSE(enter_cell_text(s.table, 1, 1, "it's \"quoted\"); DROP TABLE data_rw; --"));
    EXPECT_TRUE(source->materialized());
    EXPECT_EQ(cell_in_db(*source, "t", 0), "it's \"quoted\"); DROP TABLE data_rw; --");
    // The neighbouring row keeps its value, so the update reached only the edited rowid.
    EXPECT_EQ(cell_in_db(*source, "t", 1), "Apple");
    // The view data reads the edited table.
    auto via_view = source->with_connection(
        [](duckdb_connection con) { return duck_exec::query_text_rows(con, "SELECT t FROM data LIMIT 1"); });
    ASSERT_TRUE(via_view.ok());
    EXPECT_EQ(via_view->at(0).at(0), "it's \"quoted\"); DROP TABLE data_rw; --");

    ASSERT_EQ(s.table.history.undo_stack.size(), 1u);
    const CellUndoRecord& step = s.table.history.undo_stack[0].cells.at(0);
    EXPECT_EQ(step.row, 1u);
    EXPECT_FALSE(step.previous) << "the cell had no text of its own";

    // Undo restores through the same write-through, an empty text clearing.
    push_edit_to_duckdb(s.table, 1, 1, "");
    EXPECT_EQ(cell_in_db(*source, "t", 0), "");
    EXPECT_FALSE(editing_state(s.table).write_through_error);
}

// Clearing a number typed over a data set's rows clears it in the table
// too: SQL over the sheet stops counting it, no write-through error is
// raised, and undo writes the number back.
TEST(CommitDataView, AClearedNumberIsClearedInTheTable) {
    CommitSheet s;
    auto source = testing::make_source(false);
    s.table.load_dataset(dataset_over(source, false));
    // The rows reach the sheet through a background job. Without the drain, the cell would have no
    // text to clear or to restore.
    s.host->run_all(s.table);
    ASSERT_EQ(s.table.cell_input_text(2, 0), "1.5") << "the first window is in";
    std::vector<WriteThroughError> heard;
    editing_state(s.table).on_write_through_error = [&](const WriteThroughError& e) { heard.push_back(e); };
    ASSERT_FALSE(enter_cell_text(s.table, 2, 0, ""));
    EXPECT_EQ(s.table.cell_input_text(2, 0), "");
    // The message is streamed only when the check fails, that is when heard has an element, so
    // front() isn't called on an empty vector.
    EXPECT_TRUE(heard.empty()) << heard.front().message;
    EXPECT_FALSE(editing_state(s.table).write_through_failed.count(Cell{2, 0}));
    EXPECT_EQ(stored_in_db(*source, "n", 1), "NULL");
    auto sum = source->with_connection(
        [](duckdb_connection con) { return duck_exec::query_text_rows(con, "SELECT CAST(SUM(n) AS VARCHAR) FROM data_rw"); });
    ASSERT_TRUE(sum.ok());
    // SUM passes over NULL, hence 117 - 1.5 = 115.5.
    EXPECT_EQ(sum->at(0).at(0), "115.5") << "117 without the cleared 1.5";
    s.table.undo();
    EXPECT_EQ(s.table.cell_input_text(2, 0), "1.5");
    EXPECT_EQ(stored_in_db(*source, "n", 1), "1.5");
    EXPECT_TRUE(heard.empty());
}

// Undoing an edit of a record's cell gives the table the record's value
// back, as the sheet shows it again; redo writes the edit once more.
TEST(CommitDataView, UndoGivesTheTableTheRecordsValueBack) {
    // typed is compared with what the sheet shows, the in_db texts with what the table holds. The
    // two can differ for the same value: 8 typed into the number column reads back from the
    // database as 8.0.
    const struct {
        uint64_t col;
        const char* column;
        const char* typed;
        const char* in_db_typed;
        const char* in_db_before;
    } cases[] = {
        {1, "t", "pear", "pear", "apple"},
        {1, "t", "", "''", "apple"},
        {0, "n", "8", "8.0", "3.0"},
        {3, "q\"uote", "77", "77", "1"},
    };
    for (const auto& c : cases) {
        CommitSheet s;
        auto source = testing::make_source(false);
        s.table.load_dataset(dataset_over(source, false));
        s.host->run_all(s.table);
        // Taken from the sheet and not from in_db_before, because the sheet may write the same
        // number in another way than the database does.
        const std::string shown = s.table.cell_input_text(1, c.col);
        ASSERT_FALSE(shown.empty()) << "the first window is in";
        ASSERT_FALSE(enter_cell_text(s.table, 1, c.col, c.typed));
        EXPECT_EQ(stored_in_db(*source, c.column, 0), c.in_db_typed) << c.column << " " << c.typed;
        // Undo has to restore both sides: the text the sheet shows and the value in the table.
        s.table.undo();
        EXPECT_EQ(s.table.cell_input_text(1, c.col), shown) << c.column << " " << c.typed;
        EXPECT_EQ(stored_in_db(*source, c.column, 0), c.in_db_before) << c.column << " " << c.typed;
        s.table.redo();
        EXPECT_EQ(s.table.cell_input_text(1, c.col), c.typed) << c.column << " " << c.typed;
        EXPECT_EQ(stored_in_db(*source, c.column, 0), c.in_db_typed) << c.column << " " << c.typed;
        EXPECT_FALSE(editing_state(s.table).write_through_error) << c.column << " " << c.typed;
    }
}

// One direct write-through and the database value expected after it. sorted and fails come before
// a member without a default, so each case spells them out.
struct WriteCase {
    const char* name;
    uint64_t row;
    uint64_t col;
    // A std::string rather than a char pointer, so that the NUL case keeps all three of its bytes.
    std::string text;
    bool sorted = false;
    bool fails = false;
    const char* expect_in_db;  // rowid 0 of the column after the write
    const char* error_part = "";
};

TEST(WriteThroughTest, Cases) {
    const WriteCase cases[] = {
        {"first data row is rowid 0", 1, 0, "42", false, false, "42.0"},
        {"header row is not written", 0, 0, "renamed", false, false, "3.0"},
        {"formula is not written", 1, 0, "=A1*2", false, false, "3.0"},
        {"column beyond the data", 1, 9, "x", false, false, "3.0"},
        {"quoted column name", 1, 3, "77", false, false, "77"},
        {"text the column cannot take", 1, 0, "abc", false, true, "3.0", "UPDATE failed: "},
        // A cleared number is NULL in the table, a cleared text the empty text.
        {"cleared number", 1, 0, "", false, false, "NULL"},
        {"cleared integer", 1, 3, "", false, false, "NULL"},
        {"cleared text", 1, 1, "", false, false, "''"},
        {"sorted view keeps the sheet only", 1, 0, "42", true, true, "3.0", "sorted"},
        {"NUL byte refused", 1, 1, std::string("a\0b", 3), false, true, "apple", "NUL"},
    };
    for (const WriteCase& c : cases) {
        CommitSheet s;
        auto source = testing::make_source(false);
        s.table.load_dataset(dataset_over(source, false));
        // Under a sort, a sheet row no longer tells which rowid it shows. The push must therefore
        // fail and leave the table as it was.
        if (c.sorted) source->set_sort(SortSpec{"n", true});
        std::vector<WriteThroughError> heard;
        editing_state(s.table).on_write_through_error = [&](const WriteThroughError& e) { heard.push_back(e); };
        std::vector<std::string> logged;
        // The sink captures the local vector by reference, so it has to be taken out again before
        // the vector goes out of scope. Doing that right after the push also keeps later log lines
        // out of the count.
        platform::log::set_sink([&](std::string_view line) { logged.emplace_back(line); });
        push_edit_to_duckdb(s.table, c.row, c.col, c.text);
        platform::log::set_sink({});
        // Column 9 has no counterpart in the data. That case reads n, where the 3.0 must be
        // unchanged.
        const std::string column = c.col == 3 ? "q\"uote" : c.col == 1 ? "t" : "n";
        source->set_sort(std::nullopt);
        EXPECT_EQ(stored_in_db(*source, column, 0), c.expect_in_db) << c.name;
        const SheetEditState& st = editing_state(s.table);
        EXPECT_EQ(st.write_through_error.has_value(), c.fails) << c.name;
        // A failed push is reported exactly once to the listener, kept as the sheet's last error,
        // marked on the cell and logged in one line. A push that is merely skipped, as for a
        // header or a formula, does none of this.
        EXPECT_EQ(heard.size(), c.fails ? 1u : 0u) << c.name;
        EXPECT_EQ(st.write_through_failed.count(Cell{c.row, c.col}) == 1, c.fails) << c.name;
        if (c.fails) {
            EXPECT_NE(st.write_through_error->message.find(c.error_part), std::string::npos)
                << c.name << ": " << st.write_through_error->message;
            // rfind with position 0 can only match at the start, so this tests for a prefix.
            EXPECT_EQ(st.write_through_error->message.rfind("push_edit_to_duckdb: ", 0), 0u);
            ASSERT_EQ(logged.size(), 1u) << c.name;
            EXPECT_NE(logged[0].find("datatable::impl_editing"), std::string::npos);
            EXPECT_NE(logged[0].find("failed to push edit to db: "), std::string::npos);
        }
    }
}

TEST(WriteThroughTest, SecondEditSkipsTheCopyAndSuccessClearsTheMark) {
    CommitSheet s;
    auto source = testing::make_source(false);
    s.table.load_dataset(dataset_over(source, false));
    // Text that a number column can't take: the copy is made first, and then the update fails.
    push_edit_to_duckdb(s.table, 2, 0, "abc");
    EXPECT_TRUE(editing_state(s.table).write_through_failed.count(Cell{2, 0}));
    EXPECT_TRUE(source->materialized()) << "the copy succeeded before the update failed";
    // The same cell again, now with a value that fits. The existing copy is used, and the success
    // removes the mark that the first push left.
    push_edit_to_duckdb(s.table, 2, 0, "8");
    EXPECT_FALSE(editing_state(s.table).write_through_failed.count(Cell{2, 0}));
    EXPECT_EQ(cell_in_db(*source, "n", 1), "8.0");
}

TEST(WriteThroughTest, LargeUncopiedSourceFileIsNotCopied) {
    const auto path = std::filesystem::temp_directory_path() / "vx_commit_large.csv";
    {
        // Seeking to the limit and writing one byte gives a file one byte over it, without writing
        // all that data. Binary mode keeps the newline a single byte, and the end of the block
        // closes the stream before the size matters.
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(kWriteThroughCopyLimit));
        out.put('\n');
    }
    CommitSheet s;
    auto source = testing::make_source(false);
    auto d = dataset_over(source, false);
    // Only the path and its size matter here. The rows still come from the fixture, so the file's
    // content is never needed.
    d->source_path = path;
    s.table.load_dataset(d);
    push_edit_to_duckdb(s.table, 1, 0, "5");
    // Removed before the checks, so that a failing assertion can't leave the large file behind.
    std::filesystem::remove(path);
    EXPECT_FALSE(source->materialized());
    EXPECT_EQ(cell_in_db(*source, "n", 0), "3.0");
    ASSERT_TRUE(editing_state(s.table).write_through_error);
    EXPECT_NE(editing_state(s.table).write_through_error->message.find("1 GiB"), std::string::npos);
}

TEST(WriteThroughTest, FailedCopyLeavesTheSourceAsItWas) {
    auto source = testing::make_source(false);
    // A table named data_rw already exists: the copy fails part-way.
    ASSERT_TRUE(source->execute_batch("CREATE TABLE data_rw (x INTEGER)").ok());
    auto copied = materialize_for_editing(*source);
    EXPECT_FALSE(copied.ok());
    // The source must not take the unrelated data_rw for its own copy. The view data still gives
    // its 8 rows, which shows that the failure left it readable.
    EXPECT_FALSE(source->materialized());
    auto rows = source->with_connection(
        [](duckdb_connection con) { return duck_exec::query_text_rows(con, "SELECT COUNT(*)::VARCHAR FROM data"); });
    ASSERT_TRUE(rows.ok()) << rows.message();
    EXPECT_EQ(rows->at(0).at(0), "8");
}

// The first edit's copy runs under the load's memory and thread caps: the
// view records the settings the copy ran with, and they are back after it.
TEST(WriteThroughTest, CopyForEditingRunsUnderTheCaps) {
    auto source = testing::make_source(false);
    const auto setting = [&](const char* name) {
        auto rows = source->with_connection([&](duckdb_connection con) {
            return duck_exec::query_text_rows(con, std::string("SELECT CAST(current_setting('") + name +
                                                       "') AS VARCHAR)");
        });
        EXPECT_TRUE(rows.ok()) << rows.message();
        return rows.ok() ? rows->at(0).at(0) : std::string();
    };
    // The two added columns are evaluated while the copy reads the view, so the copied rows keep
    // the settings in force at that moment. Sixteen threads lie above the cap, which makes the cap
    // visible.
    ASSERT_TRUE(source->execute_batch("SET threads = 16; CREATE OR REPLACE VIEW data AS SELECT *, "
                                      "CAST(current_setting('threads') AS VARCHAR) AS th, "
                                      "CAST(current_setting('memory_limit') AS VARCHAR) AS ml FROM src")
                    .ok());
    // Read before the copy, since the limit has to be compared with its own earlier value
    // afterwards.
    const std::string limit_before = setting("memory_limit");
    ASSERT_TRUE(materialize_for_editing(*source).ok());
    EXPECT_TRUE(source->materialized());
    // The window count is worked out before LIMIT applies, so the single row returned also tells
    // how many rows were copied.
    auto during = source->with_connection([](duckdb_connection con) {
        return duck_exec::query_text_rows(con, "SELECT th, ml, CAST(COUNT(*) OVER () AS VARCHAR) FROM data_rw LIMIT 1");
    });
    ASSERT_TRUE(during.ok()) << during.message();
    // The copy saw 8 threads instead of 16. The memory text checked next follows from 256 + 4 × 4
    // = 272 MB, which is 259.39 MiB and is shown cut off, not rounded, as 259.3.
    EXPECT_EQ(during->at(0).at(0), "8");
    // 256 MB and 4 MB for each of the four columns.
    EXPECT_EQ(during->at(0).at(1), "259.3 MiB");
    EXPECT_EQ(during->at(0).at(2), "8");
    EXPECT_EQ(setting("threads"), "16");
    // A memory size reads back rounded, so the limit comes back near its old
    // value, far above the cap.
    EXPECT_NE(setting("memory_limit"), during->at(0).at(1));
    // Comparing only the first two characters allows for that rounding: 12.4 GiB and 12.3 GiB
    // would count as the same limit.
    EXPECT_EQ(setting("memory_limit").substr(0, 2), limit_before.substr(0, 2));
}

}  // namespace
}  // namespace datatable
