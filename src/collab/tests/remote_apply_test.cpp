// Other collaborators' batches applied to the window: once each, in order,
// never the own echo, with the sheets' undo history and recalculation as a
// user meets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <tuple>

#include "platform/core/log.h"
#include "src/collab/collab_attach.h"
#include "src/collab/tests/collab_client_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using RemoteApply = testing::CollabClientFixture;
using testing::kMe;
using testing::kPeer;

TEST_F(RemoteApply, APresenceBesideABatchAppliesOnlyTheBatch) {
    std::vector<collab::ServerMsg> msgs;
    msgs.push_back(collab::server_msg::Presence{});
    msgs.push_back(batch(1, {set(0, 0, "x")}));
    apply(std::move(msgs));
    EXPECT_EQ(text(0, 0), "x");
    EXPECT_EQ(last_seq(), 1u);
}

TEST_F(RemoteApply, BatchesApplyOnceAndOnlyInSequence) {
    set_last_seq(4);
    type(2, 1, "typed");
    // Batch 5 inserts a row: applied twice it would leave two.
    std::vector<collab::ServerMsg> msgs;
    msgs.push_back(batch(5, {doc_op::RowInsert{sheet_id(0), 0, 1}}));
    msgs.push_back(batch(5, {doc_op::RowInsert{sheet_id(0), 0, 1}}));
    msgs.push_back(batch(6, {set(0, 0, "six")}));
    apply(std::move(msgs));
    EXPECT_EQ(text(3, 1), "typed");
    EXPECT_EQ(text(4, 1), "");
    EXPECT_EQ(text(0, 0), "six");
    EXPECT_EQ(last_seq(), 6u);

    // 8 before 7 waits: the gap stops the call.
    apply(batch(8, {set(1, 0, "eight")}));
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(last_seq(), 6u);
    apply(batch(7, {set(2, 0, "seven")}));
    EXPECT_EQ(text(2, 0), "seven");
    EXPECT_EQ(last_seq(), 7u);
    // The poll then brings 8 in order; nothing is out of sync.
    apply(batch(8, {set(1, 0, "eight")}), RemoteSource::Poll);
    EXPECT_EQ(text(1, 0), "eight");
    EXPECT_EQ(last_seq(), 8u);
    EXPECT_EQ(cards_with(kOutOfSyncMessage), 0u);
    EXPECT_FALSE(table().edit.view_only);

    // A list whose first gap comes early applies nothing after it.
    std::vector<collab::ServerMsg> late;
    late.push_back(batch(10, {set(3, 0, "ten")}));
    late.push_back(batch(9, {set(4, 0, "nine")}));
    apply(std::move(late));
    EXPECT_EQ(text(3, 0), "");
    EXPECT_EQ(text(4, 0), "");
    EXPECT_EQ(last_seq(), 8u);
}

TEST_F(RemoteApply, AnOwnEchoOnlyAdvancesTheNumber) {
    apply(batch(1, {set(0, 0, "mine")}, kMe));
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(last_seq(), 1u);
    // The handshake's client id counts as our own too.
    const Uuid handshake = {0xcc, 9};
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->client_id = uuid_text(handshake); });
    apply(batch(2, {set(0, 0, "mine")}, handshake));
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(last_seq(), 2u);
    // An empty client id matches nobody.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->client_id = ""; });
    apply(batch(3, {set(0, 0, "theirs")}));
    EXPECT_EQ(text(0, 0), "theirs");
}

TEST_F(RemoteApply, AGapThatCannotBeFilledShowsTheCardOnceAndTurnsTheSheetsViewOnly) {
    struct Case {
        const char* label;
        std::function<void(RemoteApply&)> lose;
    } cases[] = {
        {"a poll answering [] after a later batch",
         [](RemoteApply& f) {
             f.apply(batch(3, {f.set(0, 0, "three")}));
             f.apply(std::vector<collab::ServerMsg>{}, RemoteSource::Poll);
         }},
        {"a Snapshot on the live link", [](RemoteApply& f) { f.apply(collab::ServerMsg{collab::server_msg::Snapshot{}}); }},
        {"a Resync on the live link", [](RemoteApply& f) { f.apply(collab::ServerMsg{collab::server_msg::Resync{}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.notices.notifications.clear();
            a.collab_client.collab_session->out_of_sync = false;
            a.collab_client.collab_session->applied_seq = 1;
            a.collab_client.collab_session->seen_seq = 1;
            a.collab.can_edit = true;
            sheet(0).update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = false; });
        });
        c.lose(*this);
        EXPECT_EQ(cards_with(kOutOfSyncMessage), 1u);
        EXPECT_TRUE(table().edit.view_only);
        EXPECT_FALSE(state().collab.can_edit) << "nothing is sent from a stale state";
        c.lose(*this);
        EXPECT_EQ(cards_with(kOutOfSyncMessage), 1u) << "shown once";
    }
    // An empty poll with nothing known past our number is just quiet.
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.notices.notifications.clear();
        a.collab_client.collab_session->out_of_sync = false;
        a.collab_client.collab_session->seen_seq = a.collab_client.collab_session->applied_seq;
    });
    apply(std::vector<collab::ServerMsg>{}, RemoteSource::Poll);
    EXPECT_EQ(cards_with(kOutOfSyncMessage), 0u);
    // A Snapshot in a poll's answer is not the live link's.
    apply(collab::ServerMsg{collab::server_msg::Snapshot{}}, RemoteSource::Poll);
    EXPECT_EQ(cards_with(kOutOfSyncMessage), 0u);
}

TEST_F(RemoteApply, CellSetsOnClosedSheetsAreLostAndClearingLeavesUndoAlone) {
    // Sheet 2 shared, then closed.
    add_sheet();
    const Uuid closed = sheet_id(1);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 1, cx); });
    apply(batch(1, {doc_op::CellSet{closed, 0, 0, "lost"}}));
    EXPECT_EQ(last_seq(), 1u);

    type(0, 0, "mine");
    link->sent().clear();
    heard = 0;
    const size_t steps = undo_steps();
    apply(batch(2, {set(0, 0, std::nullopt)}));
    EXPECT_EQ(text(0, 0), "");
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(link->sent().empty()) << "a remote change is not sent back";
    EXPECT_EQ(heard, 0u) << "nor reported by the sheet";
}

TEST_F(RemoteApply, RowInsertsLeaveUndoStepsAndDeletesNone) {
    type(3, 0, "r3");
    type(5, 0, "r5");
    heard = 0;
    const size_t steps = undo_steps();
    apply(batch(1, {doc_op::RowInsert{sheet_id(0), 3, 2}}));
    EXPECT_EQ(text(3, 0), "");
    EXPECT_EQ(text(4, 0), "");
    EXPECT_EQ(text(5, 0), "r3");
    EXPECT_EQ(undo_steps(), steps + 2);

    // The delete adds no step. The insertion steps before it would put the
    // whole sheet back as it was before them, the rows the peer deleted
    // among it: they leave the history, with the steps older than them.
    apply(batch(2, {doc_op::RowDelete{sheet_id(0), 3, 2}}));
    EXPECT_EQ(text(3, 0), "r3");
    EXPECT_EQ(text(5, 0), "r5");
    EXPECT_EQ(undo_steps(), 0u);

    edit(0, [](DataTable& t) { t.edit.modified = false; });
    apply(batch(3, {doc_op::RowInsert{sheet_id(0), 3, 0}}));
    EXPECT_TRUE(table().edit.modified);
    EXPECT_EQ(text(3, 0), "r3");
    EXPECT_TRUE(link->sent().empty());
    EXPECT_EQ(heard, 0u) << "inserts and deletes are not reported back";
}

// The server moves a shared sheet's cells for a row or column edit without
// reading them: the window that made the edit sends each formula it
// rewrote, at its new cell, after the edit itself, and its own copy reads
// the rewritten text everywhere.
TEST_F(RemoteApply, ARowOrColumnEditHereSendsTheFormulasItRewrote) {
    struct Case {
        const char* label;
        std::function<void(DataTable&)> edit;
        std::vector<std::pair<datatable::Cell, std::string>> sent;
    } cases[] = {
        {"a row inserted above", [](DataTable& t) { EXPECT_FALSE(t.insert_blank_row(1)); },
         {{{6, 2}, "=B7*2"}, {{2, 3}, "=SUM(B1:B7)"}}},
        {"a row inserted below both", [](DataTable& t) { EXPECT_FALSE(t.insert_blank_row(9)); }, {}},
        {"rows deleted above", [](DataTable& t) { EXPECT_FALSE(t.delete_rows_with_history({2, 3})); },
         {{{3, 2}, "=B4*2"}, {{1, 3}, "=SUM(B1:B4)"}}},
        {"a column inserted before B", [](DataTable& t) { EXPECT_FALSE(t.insert_blank_col(0)); },
         {{{5, 3}, "=C6*2"}, {{1, 4}, "=SUM(C1:C6)"}}},
        {"column A deleted", [](DataTable& t) { EXPECT_FALSE(t.delete_cols_with_history({0})); },
         {{{5, 1}, "=A6*2"}, {{1, 2}, "=SUM(A1:A6)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        edit(0, [](DataTable& t) {
            t.collab.change_listener = nullptr;
            std::vector<datatable::Cell> cells;
            for (const auto& entry : *t.content.cell_texts) cells.push_back(entry.first);
            for (const datatable::Cell& cell : cells) t.restore_cell_text(cell.row, cell.col, std::nullopt);
        });
        type(5, 1, "21");
        type(5, 2, "=B6*2");
        type(1, 3, "=SUM(B1:B6)");
        type(0, 0, "=1+1");
        std::vector<std::pair<datatable::Cell, std::string>> sent;
        edit(0, [&](DataTable& t) {
            t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                           const std::optional<std::string>& value) {
                sent.push_back({{row, col}, value.value_or("<cleared>")});
            };
            c.edit(t);
        });
        std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        auto want = c.sent;
        std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(sent, want);
        for (const auto& [cell, formula] : want) EXPECT_EQ(text(cell.row, cell.col), formula);
    }
}

// The same for a sort: the server moves the rows' texts as they are, so
// the sorting window sends each formula the sort rewrote for its new row.
TEST_F(RemoteApply, ASortHereSendsTheFormulasItRewrote) {
    type(0, 1, "3");
    type(1, 1, "1");
    type(0, 2, "=B1*2");
    type(1, 2, "=B2*2");
    type(0, 3, "=$B$1");
    std::vector<std::pair<datatable::Cell, std::string>> sent;
    edit(0, [&](DataTable& t) {
        t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                       const std::optional<std::string>& value) {
            sent.push_back({{row, col}, value.value_or("<cleared>")});
        };
        t.sort_by_column(1, true);
    });
    EXPECT_EQ(text(0, 1), "1");
    std::sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first.row, a.first.col) < std::tie(b.first.row, b.first.col);
    });
    // The anchored reference moved unchanged, as the server moves it.
    EXPECT_EQ(sent, (std::vector<std::pair<datatable::Cell, std::string>>{{{0, 2}, "=B1*2"}, {{1, 2}, "=B2*2"}}));
    EXPECT_EQ(text(1, 3), "=$B$1");
}

// This user's text and formula typed on row 6, then a peer's delete of
// rows or columns or a sort, which leave no undo step: Undo clears them
// where they moved (the formula's reference moved with them) and Redo
// types them there again, without touching the peer's text; a change Undo
// cannot follow takes the steps out instead of writing over the peer's
// cells.
struct PeerChangeCase {
    const char* label;
    std::function<DocOp(const Uuid&)> op;
    // Where the text and the formula are after the change, with the
    // formula's text; none when Undo can no longer take them back.
    std::optional<datatable::Cell> mine;
    std::optional<datatable::Cell> formula;
    std::string formula_text;
    // Where the peer's text of row 3 and of row 7 went.
    datatable::Cell peer;
    datatable::Cell below;
};

class PeerChangeUndo : public testing::CollabClientFixture, public ::testing::WithParamInterface<PeerChangeCase> {};

TEST_P(PeerChangeUndo, UndoAndRedoTakeOnlyTheOwnEditsWhereTheyMoved) {
    const PeerChangeCase& c = GetParam();
    apply(batch(1, {set(2, 0, "peer"), set(6, 0, "below")}));
    type(5, 0, "mine");
    type(5, 2, "=A6");
    apply(batch(2, {c.op(sheet_id(0))}));
    auto others_kept = [&](const char* when) {
        EXPECT_EQ(text(c.peer.row, c.peer.col), "peer") << when;
        EXPECT_EQ(text(c.below.row, c.below.col), "below") << when;
    };
    others_kept("after the peer's change");
    if (c.mine) EXPECT_EQ(text(c.mine->row, c.mine->col), "mine");
    if (c.formula) EXPECT_EQ(text(c.formula->row, c.formula->col), c.formula_text);
    // What the sheet reports to the session from here on.
    std::vector<datatable::Cell> reported;
    edit(0, [&](DataTable& t) {
        t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                       const std::optional<std::string>&) { reported.push_back({row, col}); };
    });

    edit(0, [](DataTable& t) { t.undo(); });
    edit(0, [](DataTable& t) { t.undo(); });
    others_kept("after Undo");
    if (!c.mine) {
        EXPECT_TRUE(reported.empty()) << "nothing of the peer's is written over";
        return;
    }
    EXPECT_EQ(text(c.mine->row, c.mine->col), "");
    EXPECT_EQ(text(c.formula->row, c.formula->col), "");
    EXPECT_EQ(reported, (std::vector<datatable::Cell>{*c.formula, *c.mine})) << "each undo sends its own cell";

    edit(0, [](DataTable& t) { t.redo(); });
    edit(0, [](DataTable& t) { t.redo(); });
    others_kept("after Redo");
    EXPECT_EQ(text(c.mine->row, c.mine->col), "mine");
    EXPECT_EQ(text(c.formula->row, c.formula->col), c.formula_text);
}

INSTANTIATE_TEST_SUITE_P(
    RemoteApply, PeerChangeUndo,
    ::testing::Values(
        PeerChangeCase{"rows deleted above", [](const Uuid& s) -> DocOp { return doc_op::RowDelete{s, 0, 2}; },
                       datatable::Cell{3, 0}, datatable::Cell{3, 2}, "=A4", {0, 0}, {4, 0}},
        PeerChangeCase{"rows deleted below", [](const Uuid& s) -> DocOp { return doc_op::RowDelete{s, 7, 1}; },
                       datatable::Cell{5, 0}, datatable::Cell{5, 2}, "=A6", {2, 0}, {6, 0}},
        PeerChangeCase{"a column deleted between", [](const Uuid& s) -> DocOp { return doc_op::ColDelete{s, 1, 1}; },
                       datatable::Cell{5, 0}, datatable::Cell{5, 1}, "=A6", {2, 0}, {6, 0}},
        // The own row goes: nothing is left to undo, and the row that took
        // its place keeps the peer's text.
        PeerChangeCase{"the own row deleted", [](const Uuid& s) -> DocOp { return doc_op::RowDelete{s, 5, 1}; },
                       std::nullopt, std::nullopt, "", {2, 0}, {5, 0}},
        // Rows 1 to 7 reversed: a sorted formula's references move by its
        // own row's distance, which the step cannot follow.
        PeerChangeCase{"rows sorted",
                       [](const Uuid& s) -> DocOp {
                           return doc_op::SortRange{s, collab::CellRange{0, 0, 6, 3}, {6, 5, 4, 3, 2, 1, 0}};
                       },
                       std::nullopt, std::nullopt, "", {4, 0}, {0, 0}}),
    [](const ::testing::TestParamInfo<PeerChangeCase>& info) {
        std::string name;
        for (const char* p = info.param.label; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

// A peer's text after a row insert, the window's own or a peer's: undoing
// the insert would put the sheet's texts back as they were before it, the
// peer's text gone for everyone; the step and those before it leave the
// history instead.
TEST_F(RemoteApply, APeersTextIsNotTakenBackWithARowInsertBeforeIt) {
    type(1, 0, "mine");
    edit(0, [](DataTable& t) { EXPECT_FALSE(t.insert_blank_row(0)); });
    apply(batch(1, {set(3, 0, "peer")}));
    heard = 0;
    edit(0, [](DataTable& t) { t.undo(); });
    EXPECT_EQ(text(3, 0), "peer");
    EXPECT_EQ(text(2, 0), "mine");
    EXPECT_EQ(heard, 0u) << "nothing of the peer's is written over";
    // What the user does next is undone as ever.
    type(4, 0, "later");
    edit(0, [](DataTable& t) { t.undo(); });
    EXPECT_EQ(text(4, 0), "");
    EXPECT_EQ(text(3, 0), "peer");

    // A peer's insert is a step here; the peer's text typed into its row
    // after it stays.
    apply(batch(2, {doc_op::RowInsert{sheet_id(0), 0, 1}}));
    apply(batch(3, {set(0, 0, "in the new row")}));
    heard = 0;
    edit(0, [](DataTable& t) { t.undo(); });
    EXPECT_EQ(text(0, 0), "in the new row");
    EXPECT_EQ(text(4, 0), "peer");
    EXPECT_EQ(text(3, 0), "mine");
    EXPECT_EQ(heard, 0u);

    // The formulas a peer's rows moved come after them as the texts this
    // window moved them to: the insertion stays a step.
    type(6, 2, "=A7");
    const size_t steps = undo_steps();
    apply(batch(4, {doc_op::RowInsert{sheet_id(0), 0, 1}, set(7, 2, "=A8")}));
    EXPECT_EQ(text(7, 2), "=A8");
    EXPECT_EQ(undo_steps(), steps + 1);
}

TEST_F(RemoteApply, ASortMovesWholeRowsByItsPermutation) {
    edit(0, [](DataTable& t) {
        for (uint64_t r = 0; r < 5; ++r) (void)datatable::enter_cell_text(t, r, 0, "r" + std::to_string(r));
        datatable::CellStyleMap styles;
        styles[datatable::Cell{3, 0}] = 1;
        t.format.cell_styles = std::make_shared<const datatable::CellStyleMap>(std::move(styles));
        datatable::CellFlagMap flags;
        flags[datatable::Cell{1, 0}] = 1;
        t.format.cell_type_flags = std::make_shared<const datatable::CellFlagMap>(std::move(flags));
        t.view.row_heights[2] = 40;
        t.view.hidden_rows = {3};
    });
    apply(batch(1, {doc_op::SortRange{sheet_id(0), collab::CellRange{1, 0, 3, 0}, {2, 0, 1}}}));
    const DataTable& t = table();
    EXPECT_EQ(text(0, 0), "r0");
    EXPECT_EQ(text(1, 0), "r3");
    EXPECT_EQ(text(2, 0), "r1");
    EXPECT_EQ(text(3, 0), "r2");
    EXPECT_EQ(text(4, 0), "r4");
    EXPECT_EQ(t.format.cell_styles->at(datatable::Cell{1, 0}), 1u);
    EXPECT_EQ(t.format.cell_type_flags->at(datatable::Cell{2, 0}), 1u);
    EXPECT_EQ(t.view.row_heights.at(3), 40.0f);
    EXPECT_EQ(t.view.hidden_rows, (std::unordered_set<uint64_t>{1}));
    EXPECT_EQ(heard, 5u) << "only the five typed cells were reported, not the sort";

    struct Bad {
        std::vector<uint32_t> perm;
    } bad[] = {{{0, 0, 1}}, {{0, 3, 1}}, {{5}}};
    for (const Bad& b : bad) {
        std::vector<std::string> lines;
        platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
        apply(batch(last_seq() + 1, {doc_op::SortRange{sheet_id(0), collab::CellRange{1, 0, 3, 0}, b.perm}}));
        platform::log::set_sink(nullptr);
        EXPECT_EQ(text(1, 0), "r3");
        EXPECT_EQ(text(2, 0), "r1");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("WARN"), std::string::npos);
        EXPECT_NE(lines[0].find("collab: invalid sort permutation for sheet " + uuid_text(sheet_id(0))),
                  std::string::npos)
            << lines[0];
    }
}

TEST_F(RemoteApply, AnInsertOrDeletePastWhatASheetHoldsIsRefusedWholeAndAtOnce) {
    type(3, 0, "r3");
    type(0, 2, "c2");
    heard = 0;
    const size_t steps = undo_steps();
    struct Case {
        const char* label;
        collab::DocOp op;
        std::string warning;
    } cases[] = {
        {"2^31 rows", doc_op::RowInsert{sheet_id(0), 3, 1u << 31},
         "collab: refused RowInsert of 2147483648 rows at 3 for sheet "},
        {"2^32 - 1 rows", doc_op::RowInsert{sheet_id(0), 0, 4294967295u},
         "collab: refused RowInsert of 4294967295 rows at 0 for sheet "},
        {"one row more than a sheet holds", doc_op::RowInsert{sheet_id(0), 0, 1'048'577},
         "collab: refused RowInsert of 1048577 rows at 0 for sheet "},
        {"rows pushed past 32 bits", doc_op::RowInsert{sheet_id(0), 4294967290u, 10},
         "collab: refused RowInsert of 10 rows at 4294967290 for sheet "},
        {"2^32 - 1 columns", doc_op::ColInsert{sheet_id(0), 1, 4294967295u},
         "collab: refused ColInsert of 4294967295 columns at 1 for sheet "},
        {"one column more than a sheet holds", doc_op::ColInsert{sheet_id(0), 0, 16'385},
         "collab: refused ColInsert of 16385 columns at 0 for sheet "},
        // A delete lists every index it removes: 2^32 - 1 of them would be
        // a 34 GB list.
        {"2^32 - 1 rows deleted", doc_op::RowDelete{sheet_id(0), 0, 4294967295u},
         "collab: refused RowDelete of 4294967295 rows at 0 for sheet "},
        {"2^32 - 1 columns deleted", doc_op::ColDelete{sheet_id(0), 5, 4294967295u},
         "collab: refused ColDelete of 4294967295 columns at 5 for sheet "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> lines;
        platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
        // Refused before its first step (stepping through the count would
        // not end), and the batch goes on with its other operations.
        apply(batch(last_seq() + 1, {c.op, set(0, 0, c.label)}));
        platform::log::set_sink(nullptr);
        EXPECT_EQ(text(3, 0), "r3");
        EXPECT_EQ(text(0, 2), "c2");
        EXPECT_EQ(text(0, 0), c.label);
        EXPECT_EQ(undo_steps(), steps);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("WARN"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.warning + uuid_text(sheet_id(0))), std::string::npos) << lines[0];
    }
    // As a refused sort: the number moves on and the document stays in step.
    EXPECT_EQ(last_seq(), std::size(cases));
    EXPECT_EQ(cards_with(kOutOfSyncMessage), 0u);
    EXPECT_FALSE(table().edit.view_only);
    EXPECT_TRUE(link->sent().empty());

    // Counts a sheet holds still insert, one undo step each.
    apply(batch(last_seq() + 1, {doc_op::RowInsert{sheet_id(0), 3, 3}, doc_op::ColInsert{sheet_id(0), 0, 2}}));
    EXPECT_EQ(text(3, 2), "");
    EXPECT_EQ(text(6, 2), "r3");
    EXPECT_EQ(text(0, 4), "c2");
    EXPECT_EQ(undo_steps(), steps + 5);
    EXPECT_EQ(heard, 0u);
}

TEST_F(RemoteApply, ASheetInsertedInABatchTakesTheBatchsLaterCells) {
    const Uuid id = sheet_id_for_name("Budget");
    apply(batch(1, {doc_op::SheetInsert{Uuid{}, "Budget", std::nullopt, collab::SheetKind::Grid},
                    doc_op::CellSet{id, 0, 0, "42"}}));
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Budget"}));
    EXPECT_EQ(text(0, 0, 1), "42");
    EXPECT_EQ(sheet_id(1), id);
    EXPECT_TRUE(link->sent().empty()) << "the new tab is not announced back";
}

TEST_F(RemoteApply, ARemoteCellReachesFormulasTypedOnTheSheet) {
    type(0, 0, "1");
    type(0, 1, "=A1*2");
    dispatcher->run_until_parked();
    EXPECT_EQ(table().stored_value_text(0, 1), "2");
    apply(batch(1, {set(0, 0, "21")}));
    dispatcher->run_until_parked();
    EXPECT_EQ(table().stored_value_text(0, 1), "42");
}

// --- sheets, Papers and resources from peers

TEST_F(RemoteApply, SheetInsertsFollowTheirRules) {
    add_paper();  // "Paper 1", active
    const size_t active = state().workspace.panes[0].active;
    apply(batch(1, {doc_op::SheetInsert{Uuid{}, "Data", std::nullopt, collab::SheetKind::DataView},
                    doc_op::SheetInsert{Uuid{}, "Paper 1", std::nullopt, collab::SheetKind::Grid}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Paper 1"}));
    // Appended to the active pane, which keeps its active tab; view-only
    // on a view-only session.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab.can_edit = false; });
    apply(batch(2, {doc_op::SheetInsert{Uuid{}, "Peer", std::nullopt, collab::SheetKind::Grid}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Paper 1", "Peer"}));
    EXPECT_EQ(state().workspace.panes[0].active, active);
    EXPECT_TRUE(table(2).edit.view_only);
    // The id is the name's: every client derives the same one.
    EXPECT_EQ(sheet_id(2), sheet_id_for_name("Peer"));
}

TEST_F(RemoteApply, ARenamedSheetKeepsItsIdAndItsCells) {
    apply(batch(1, {doc_op::SheetRename{sheet_id(0), "Renamed"}, set(0, 0, "still")}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Renamed"}));
    EXPECT_EQ(state().workspace.tab_names.id_of("Renamed"), tab(0, 0).id);
    EXPECT_EQ(text(0, 0), "still");
    EXPECT_TRUE(link->sent().empty());
}

// A peer's rename moves this window's formulas naming the sheet as the
// peer moved its own, without echoing them; a rename made here sends the
// moved formulas, so that the shared copy names the sheet anew too.
TEST_F(RemoteApply, FormulasNamingARenamedSheetFollowItOnEveryPeer) {
    add_sheet();  // Sheet 2
    share(0, 1);
    type(0, 0, "2");
    type(0, 0, "='Sheet 1'!A1*3", 1);
    dispatcher->run_until_parked();
    ASSERT_EQ(table(1).stored_value_text(0, 0), "6");
    heard = 0;
    link->sent().clear();
    apply(batch(1, {doc_op::SheetRename{sheet_id(0), "Costs"}}));
    dispatcher->run_until_parked();
    EXPECT_EQ(text(0, 0, 1), "=Costs!A1*3");
    EXPECT_EQ(table(1).stored_value_text(0, 0), "6");
    EXPECT_EQ(heard, 0u);
    EXPECT_TRUE(link->sent().empty());

    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Costs 2024", cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(text(0, 0, 1), "='Costs 2024'!A1*3");
    EXPECT_EQ(table(1).stored_value_text(0, 0), "6");
    EXPECT_EQ(heard, 1u) << "the moved formula reaches the shared document";
}

// A formula of another shared sheet naming rows this window inserts: the
// server moves no other sheet's formula, so the window sends it as it
// follows the rows, and its Undo sends it back; a peer's rows are
// followed here too and sent by that peer alone.
TEST_F(RemoteApply, AnotherSheetsFormulaMovedByARowEditHereReachesTheSharedDocument) {
    add_sheet();  // Sheet 2
    share(0, 1);
    type(5, 1, "21");
    type(0, 0, "='Sheet 1'!B6*2", 1);
    dispatcher->run_until_parked();
    ASSERT_EQ(table(1).stored_value_text(0, 0), "42");
    std::vector<std::pair<datatable::Cell, std::string>> sent;
    edit(1, [&](DataTable& t) {
        t.collab.change_listener = [&](const std::array<uint8_t, 16>&, uint64_t row, uint64_t col,
                                       const std::optional<std::string>& value) {
            sent.push_back({{row, col}, value.value_or("<cleared>")});
        };
    });
    using Sent = std::vector<std::pair<datatable::Cell, std::string>>;

    edit(0, [](DataTable& t) { EXPECT_FALSE(t.insert_blank_row(2)); });
    dispatcher->run_until_parked();
    EXPECT_EQ(text(0, 0, 1), "='Sheet 1'!B7*2");
    EXPECT_EQ(table(1).stored_value_text(0, 0), "42");
    EXPECT_EQ(sent, (Sent{{{0, 0}, "='Sheet 1'!B7*2"}}));

    sent.clear();
    edit(0, [](DataTable& t) { t.undo(); });
    dispatcher->run_until_parked();
    EXPECT_EQ(text(0, 0, 1), "='Sheet 1'!B6*2");
    EXPECT_EQ(sent, (Sent{{{0, 0}, "='Sheet 1'!B6*2"}}));

    sent.clear();
    apply(batch(1, {doc_op::RowDelete{sheet_id(0), 0, 2}}));
    dispatcher->run_until_parked();
    EXPECT_EQ(text(0, 0, 1), "='Sheet 1'!B4*2");
    EXPECT_EQ(table(1).stored_value_text(0, 0), "42");
    EXPECT_TRUE(sent.empty()) << "the peer that deleted the rows sends it";
}

TEST_F(RemoteApply, AMovedSheetLandsDirectlyAfterItsNeighbourFromEitherSide) {
    for (int i = 0; i < 4; ++i) add_sheet();  // Sheet 1 .. Sheet 5
    for (size_t i = 1; i < 5; ++i) share(0, i);
    const auto id_of = [&](const char* name) { return sheet_id_for_name(name); };
    link->sent().clear();
    // Position 4 after position 1: position 2.
    apply(batch(1, {doc_op::SheetReorder{id_of("Sheet 5"), id_of("Sheet 2")}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Sheet 5", "Sheet 3", "Sheet 4"}));
    // After a sheet to its right: directly after it, not before.
    apply(batch(2, {doc_op::SheetReorder{id_of("Sheet 1"), id_of("Sheet 3")}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 2", "Sheet 5", "Sheet 3", "Sheet 1", "Sheet 4"}));
    // No `after`: the front.
    apply(batch(3, {doc_op::SheetReorder{id_of("Sheet 4"), std::nullopt}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 4", "Sheet 2", "Sheet 5", "Sheet 3", "Sheet 1"}));
    EXPECT_TRUE(link->sent().empty()) << "a remote move is not sent back";
    // `after` in another pane: nothing moves.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(0, 0, cx);
        ASSERT_TRUE(a.workspace.move_tab(0, 3, 1, 1));  // Sheet 3 alone in the second pane
    });
    apply(batch(4, {doc_op::SheetReorder{id_of("Sheet 1"), id_of("Sheet 3")}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 4", "Sheet 2", "Sheet 5", "Sheet 1"}));
}

TEST_F(RemoteApply, APeersSheetRemoveClosesItsTab) {
    add_sheet();
    share(0, 1);
    link->sent().clear();
    apply(batch(1, {doc_op::SheetRemove{sheet_id(1)}, doc_op::CellSet{sheet_id_for_name("Sheet 2"), 0, 0, "gone"}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_TRUE(link->sent().empty());
}

TEST_F(RemoteApply, PapersFromPeers) {
    const Uuid paper = {0x50, 1};
    link->sent().clear();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab.paper_ids["Known"] = Uuid{0x51}; });
    apply(batch(1, {doc_op::PaperInsert{Uuid{0x52}, "Known", std::nullopt}, doc_op::PaperInsert{paper, "Notes", "Drafts"}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Notes"})) << "a name already known opens nothing";
    EXPECT_EQ(state().collab.paper_ids.at("Known"), (Uuid{0x51}));
    EXPECT_EQ(state().collab.paper_ids.at("Notes"), paper);
    EXPECT_EQ(state().folders.tab_folders.at(tab(0, 1).id), "Drafts");
    EXPECT_EQ(state().workspace.panes[0].active, 0u);

    // A rename to the same name changes nothing; another one follows.
    apply(batch(2, {doc_op::PaperRename{paper, "Notes"}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Notes"}));
    apply(batch(3, {doc_op::PaperRename{paper, "Minutes"}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Minutes"}));
    EXPECT_FALSE(state().collab.paper_ids.count("Notes"));
    EXPECT_EQ(state().collab.paper_ids.at("Minutes"), paper);

    apply(batch(4, {doc_op::PaperRemove{paper}}));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_FALSE(state().collab.paper_ids.count("Minutes"));
    EXPECT_TRUE(link->sent().empty());
}

TEST_F(RemoteApply, ResourcesFromPeers) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        projectdef::ResourceRecord r;
        r.name = "logo.png";
        r.folder = "img";
        r.mime = "image/png";
        r.bytes = std::make_shared<const std::string>("old");
        r.size = 3;
        a.project.kept.resources = {r, r};
    });
    apply(batch(1, {doc_op::ResourceSet{"logo.png", "image/webp", "newer"}}));
    const auto& res = state().project.kept.resources;
    ASSERT_EQ(res.size(), 2u);
    EXPECT_EQ(res[0].folder, "img") << "an existing resource keeps its folder";
    EXPECT_EQ(res[0].mime, "image/webp");
    EXPECT_EQ(*res[0].bytes, "newer");
    EXPECT_EQ(res[0].size, 5u);
    EXPECT_EQ(*res[1].bytes, "old") << "only the first of the name";
    apply(batch(2, {doc_op::ResourceSet{"data.csv", "text/csv", "a,b"}, doc_op::ResourceRename{"data.csv", "d.csv"}}));
    ASSERT_EQ(state().project.kept.resources.size(), 3u);
    EXPECT_EQ(state().project.kept.resources[2].name, "d.csv");
    EXPECT_EQ(state().project.kept.resources[2].folder, "");
    apply(batch(3, {doc_op::ResourceRemove{"logo.png"}}));
    ASSERT_EQ(state().project.kept.resources.size(), 1u) << "every resource of the name goes";
    EXPECT_TRUE(state().project.dirty);
    EXPECT_TRUE(link->sent().empty());
}

// A user typing into a cell of a shared sheet in the offscreen window while
// a peer's rows, columns or sort land: Enter puts the typed text into the
// cell it was typed into, wherever that cell went, and nothing of the
// peer's content is overwritten.
class TypingDuringRemoteApply : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.collab.in_session = true;
            a.collab.document_id = "doc-1";
            a.collab.can_edit = true;
            a.collab.link = link.link;
            CollabSession s;
            s.peer_id = uuid_text(kMe);
            a.collab_client.collab_session = s;
            const SheetHandle sheet = *a.active_sheet();
            id = sheet_id_for_name(a.workspace.active_tab()->name);
            sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
                connect_sheet(t, link.link, id, false);
                // Each cell names where it started: row letter, column digit.
                for (uint64_t r = 0; r < 6; ++r)
                    for (uint64_t c = 0; c < 4; ++c)
                        (void)datatable::enter_cell_text(t, r, c, std::string(1, char('a' + r)) + std::to_string(c));
            });
            a.collab.sheet_links[sheet.id()] = link.link;
        });
        draw();
    }
    const DataTable& sheet() { return state().active_sheet()->read(); }
    std::string at(uint64_t row, uint64_t col) { return sheet().raw_cell_text(row, col); }
    void start_typing(datatable::Cell cell, std::string_view text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                t.view.selection_anchor = cell;
                t.view.cursor = cell;
                scx.notify();
            });
            a.focus_active_sheet = true;
            cx.notify();
        });
        draw();
        win().simulate_input(text);
        draw();
        ASSERT_EQ(sheet().edit.edit_mode, datatable::EditMode::Editing);
    }
    void apply(uint64_t seq, DocOp op) {
        std::vector<collab::ServerMsg> msgs;
        msgs.push_back(collab::server_msg::ApplyCells{seq, kPeer, {std::move(op)}});
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            apply_remote_ops(a, std::move(msgs), cx, RemoteSource::Live);
        });
        draw();
    }

    testing::RecordingLink link;
    Uuid id{};
};

TEST_F(TypingDuringRemoteApply, TheTypedTextLandsInTheCellItWasTypedInto) {
    struct Case {
        const char* what;
        std::function<DocOp(const Uuid&)> op;
        datatable::Cell lands;    // where the edited cell c2 (row 2, column 2) went
        datatable::Cell kept;     // a peer's cell that must keep its text
        const char* kept_text;
    } cases[] = {
        {"rows inserted above", [](const Uuid& s) -> DocOp { return doc_op::RowInsert{s, 1, 2}; }, {4, 2}, {2, 2}, ""},
        {"rows inserted below", [](const Uuid& s) -> DocOp { return doc_op::RowInsert{s, 3, 2}; }, {2, 2}, {5, 2}, "d2"},
        {"a row deleted above", [](const Uuid& s) -> DocOp { return doc_op::RowDelete{s, 0, 1}; }, {1, 2}, {2, 2}, "d2"},
        {"a column inserted left", [](const Uuid& s) -> DocOp { return doc_op::ColInsert{s, 0, 1}; }, {2, 3}, {2, 2}, "c1"},
        {"a column deleted left", [](const Uuid& s) -> DocOp { return doc_op::ColDelete{s, 1, 1}; }, {2, 1}, {2, 2}, "c3"},
        {"a sort that moves the row", [](const Uuid& s) -> DocOp {
             return doc_op::SortRange{s, collab::CellRange{0, 0, 3, 3}, {2, 3, 0, 1}};
         }, {0, 2}, {2, 2}, "a2"},
    };
    uint64_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_typing({2, 2}, "mine");
        apply(++seq, c.op(id));
        EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Editing) << "the editor stays open";
        EXPECT_TRUE(win().simulate_keystrokes("enter"));
        draw();
        EXPECT_EQ(at(c.lands.row, c.lands.col), "mine");
        EXPECT_EQ(at(c.kept.row, c.kept.col), c.kept_text) << "the peer's cell is not overwritten";
        ASSERT_FALSE(link.sent().empty());
        const auto* sent = std::get_if<doc_op::CellSet>(&link.sent().back());
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->row, c.lands.row) << "the server gets the cell the text landed in";
        EXPECT_EQ(sent->col, c.lands.col);
        // Back to the starting grid for the next case.
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.active_sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                t.collab.changes_muted = true;
                for (uint64_t r = 0; r < 8; ++r)
                    for (uint64_t col = 0; col < 5; ++col)
                        t.restore_cell_text(r, col,
                                            r < 6 && col < 4 ? std::optional<std::string>(std::string(1, char('a' + r)) +
                                                                                          std::to_string(col))
                                                             : std::nullopt);
                t.collab.changes_muted = false;
            });
        });
        draw();
    }
}

TEST_F(TypingDuringRemoteApply, APeersCellElsewhereLeavesTheEditorAndItsText) {
    start_typing({2, 2}, "mine");
    apply(1, doc_op::CellSet{id, 0, 0, std::string("theirs")});
    EXPECT_EQ(sheet().edit.edit_mode, datatable::EditMode::Editing);
    EXPECT_TRUE(win().simulate_keystrokes("enter"));
    draw();
    EXPECT_EQ(at(2, 2), "mine");
    EXPECT_EQ(at(0, 0), "theirs");
}

}  // namespace
}  // namespace vantorix
