// The sync tick's push: each shared sheet's floating plots and metadata
// document sent only where they differ from what was last exchanged, and
// the listing refresh on every tenth call.
#include <gtest/gtest.h>

#include <algorithm>

#include "datatable/model/plot_records.h"
#include "platform/core/log.h"
#include "src/collab/sheet_meta_sync.h"
#include "src/collab/tests/collab_client_fixture.h"

namespace vantorix {
namespace {

class SyncTick : public testing::CollabClientFixture {
protected:
    void SetUp() override {
        CollabClientFixture::SetUp();
        link->sent().clear();
    }
    // One tick; what it sent.
    std::vector<DocOp> tick() {
        link->sent().clear();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.collab_sync_tick(cx); });
        std::vector<DocOp> out = link->sent();
        link->sent().clear();
        return out;
    }
    uint64_t add_plot(size_t index = 0) {
        uint64_t id = 0;
        edit(index, [&](DataTable& t) { id = datatable::add_plot(t, "[plot]", 1, 1, 300, 200); });
        return id;
    }
    template <class Op>
    static std::vector<Op> only(const std::vector<DocOp>& ops) {
        std::vector<Op> out;
        for (const DocOp& o : ops)
            if (const Op* p = std::get_if<Op>(&o)) out.push_back(*p);
        return out;
    }
};

TEST_F(SyncTick, TheFirstTickSendsEverySharedSheetOnceAndTheNextNothing) {
    add_plot();
    const auto first = tick();
    ASSERT_EQ(only<doc_op::PlotSet>(first).size(), 1u);
    const auto meta = only<doc_op::StyleApply>(first);
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(meta[0].sheet, sheet_id(0));
    EXPECT_TRUE(is_whole_sheet_range(meta[0].range));
    EXPECT_EQ(meta[0].style_patch, sheet_meta_document(table(), {"Sheet 1"}));
    EXPECT_EQ(first.size(), 2u) << "plots first, then the document";
    EXPECT_TRUE(std::holds_alternative<doc_op::PlotSet>(first[0]));
    EXPECT_TRUE(tick().empty());
}

TEST_F(SyncTick, AViewOnlyOrDocumentlessWindowSendsNothingButKeepsCounting) {
    add_plot();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab.can_edit = false; });
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(tick().empty());
    EXPECT_EQ(state().collab_client.collab_listing_refreshes, 1u);
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab.can_edit = true;
        a.collab.document_id.reset();
    });
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(state().collab_client.collab_sync_ticks, 11u);
}

TEST_F(SyncTick, AnyTenTicksStartOneListingRefresh) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_sync_ticks = 7; });
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(state().collab_client.collab_listing_refreshes, 1u);
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_EQ(state().collab_client.collab_listing_refreshes, 3u);
}

TEST_F(SyncTick, PlotChangesSendOneRecordEach) {
    const uint64_t id = add_plot();
    tick();
    const collab::Uuid pid = collab::floating_plot_id(sheet_id(0), id);
    // Moved: the whole new record.
    edit(0, [&](DataTable& t) { t.plots.find(id)->offset_x = 33; });
    auto ops = tick();
    ASSERT_EQ(ops.size(), 1u);
    auto set = std::get<doc_op::PlotSet>(ops[0]);
    EXPECT_EQ(set.plot, pid);
    EXPECT_EQ(set.spec, plot_record_text(table().plots.list[0]));
    // A theme given, then taken away: one each, the key coming and going.
    edit(0, [&](DataTable& t) { t.plots.find(id)->theme_id = "dusk"; });
    ops = tick();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_NE(std::get<doc_op::PlotSet>(ops[0]).spec->find("\"theme_id\":\"dusk\""), std::string::npos);
    edit(0, [&](DataTable& t) { t.plots.find(id)->theme_id.reset(); });
    ops = tick();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(std::get<doc_op::PlotSet>(ops[0]).spec->find("theme_id"), std::string::npos);
    // Deleted: a PlotSet without a record.
    edit(0, [&](DataTable& t) { t.plots.list.clear(); });
    ops = tick();
    ASSERT_EQ(ops.size(), 1u);
    set = std::get<doc_op::PlotSet>(ops[0]);
    EXPECT_EQ(set.plot, pid);
    EXPECT_EQ(set.sheet, sheet_id(0));
    EXPECT_FALSE(set.spec);
    EXPECT_TRUE(tick().empty());
}

TEST_F(SyncTick, BoldingOneCellSendsTheWholeDocument) {
    tick();
    edit(0, [](DataTable& t) {
        t.view.cursor = datatable::Cell{2, 1};
        t.view.selection_anchor = t.view.cursor;
        t.apply_style_to_selection(sheetcore::StyleChange::with_flag(sheetcore::StyleChange::Kind::Bold, true));
    });
    const auto ops = tick();
    ASSERT_EQ(ops.size(), 1u);
    const auto& style = std::get<doc_op::StyleApply>(ops[0]);
    EXPECT_TRUE(is_whole_sheet_range(style.range));
    EXPECT_EQ(style.style_patch, sheet_meta_document(table(), {"Sheet 1"}));
    EXPECT_NE(style.style_patch.find(R"({"row":2,"col":1,"bold":true)"), std::string::npos) << style.style_patch;
    // A row height alone sends nothing.
    edit(0, [](DataTable& t) { t.view.row_heights[3] = 60; });
    EXPECT_TRUE(tick().empty());
}

TEST_F(SyncTick, AnUnsharedSheetSendsNothing) {
    add_sheet();  // shared by the session: unshare it again
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab.sheet_links.erase(sheet(1).id()); });
    add_plot(1);
    tick();
    edit(1, [](DataTable& t) { t.view.frozen_rows = 2; });
    add_plot(1);
    EXPECT_TRUE(tick().empty());
}

TEST_F(SyncTick, WhatWasReceivedIsNotSentBack) {
    tick();
    const collab::Uuid pid = collab::floating_plot_id(sheet_id(0), 5);
    datatable::EmbeddedPlot plot;
    plot.id = 5;
    plot.source = "[plot]";
    std::vector<DocOp> ops = {
        doc_op::StyleApply{sheet_id(0), whole_sheet_range(), R"({"frozen_rows":2,"col_widths":[90]})"},
        doc_op::PlotSet{pid, sheet_id(0), plot_record_text(plot)},
    };
    apply(batch(1, ops));
    ASSERT_EQ(table().view.frozen_rows, 2u);
    ASSERT_EQ(table().plots.list.size(), 1u);
    EXPECT_TRUE(tick().empty());
    // A removal received is not sent either.
    apply(batch(2, {doc_op::PlotSet{pid, sheet_id(0), std::nullopt}}));
    EXPECT_TRUE(tick().empty());
    // A local edit afterwards is.
    edit(0, [](DataTable& t) { t.view.frozen_rows = 3; });
    EXPECT_EQ(only<doc_op::StyleApply>(tick()).size(), 1u);
}

// A peer's record whose number is not the plot it is sent for (a number
// of another plot, or the id of a plot of another sheet) is refused with
// one warning: no chart appears, and the next sync neither removes the
// plot it names from the server nor sends the record on as a new chart.
TEST_F(SyncTick, APeersPlotRecordUnderAnotherPlotsIdIsRefused) {
    add_sheet();
    share(0, 1);
    const uint64_t number = add_plot(1);  // the second sheet's chart stays as it is
    tick();
    const Uuid here = sheet_id(0);
    const Uuid there = sheet_id(1);
    struct Case {
        const char* name;
        collab::Uuid plot;
    };
    const Case cases[] = {
        {"another number", collab::floating_plot_id(here, number + 7)},
        {"another sheet's plot of that number", collab::floating_plot_id(there, number)},
    };
    uint64_t seq = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datatable::EmbeddedPlot plot;
        plot.id = number;
        plot.source = "[plot]\ntitle = \"Peer\"\n";
        const auto synced = state().collab_client.collab_session->synced_plots;
        std::vector<std::string> lines;
        platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
        apply(batch(++seq, {doc_op::PlotSet{c.plot, here, plot_record_text(plot)}}));
        platform::log::set_sink(nullptr);
        EXPECT_EQ(last_seq(), seq);
        EXPECT_TRUE(table(0).plots.list.empty());
        ASSERT_EQ(table(1).plots.list.size(), 1u);
        EXPECT_EQ(table(1).plots.list[0].source, "[plot]");
        EXPECT_EQ(state().collab_client.collab_session->synced_plots, synced);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("collab: refused PlotSet " + uuid_text(c.plot.bytes) + " for sheet " +
                                uuid_text(here) + ": its record is plot " + std::to_string(number) +
                                " of another id"),
                  std::string::npos)
            << lines[0];
        EXPECT_TRUE(tick().empty());
    }
}

// A chart made here and sent, and a peer's chart of the same number that
// the server ordered first (the peer's program counts its plots itself):
// this window's chart moves to a fresh number and goes out under its own
// id, the echo of its first record does not show again, and once that echo
// is back the peer's record is sent again under the id it took. A chart
// the server has handed back is a shared one: a peer's record replaces it.
TEST_F(SyncTick, ANewChartWhoseNumberAPeersChartTookFirstMovesToAFreshNumber) {
    const uint64_t number = add_plot();
    const std::vector<doc_op::PlotSet> mine = only<doc_op::PlotSet>(tick());
    ASSERT_EQ(mine.size(), 1u);
    const collab::Uuid shared_id = collab::floating_plot_id(sheet_id(0), number);
    ASSERT_EQ(mine[0].plot, shared_id);

    datatable::EmbeddedPlot theirs;
    theirs.id = number;
    theirs.source = "[plot]\ntitle = \"Peer\"\n";
    const std::string their_record = plot_record_text(theirs);
    apply(batch(1, {doc_op::PlotSet{shared_id, sheet_id(0), their_record}}));
    ASSERT_EQ(table().plots.list.size(), 2u) << "both charts";
    const datatable::EmbeddedPlot* peer_chart = table().plots.find(number);
    ASSERT_TRUE(peer_chart);
    EXPECT_EQ(peer_chart->source, theirs.source);
    const auto own_chart = std::find_if(table().plots.list.begin(), table().plots.list.end(),
                                        [&](const datatable::EmbeddedPlot& p) { return p.id != number; });
    ASSERT_NE(own_chart, table().plots.list.end());
    EXPECT_EQ(own_chart->source, "[plot]");
    const uint64_t fresh = own_chart->id;
    const collab::Uuid fresh_id = collab::floating_plot_id(sheet_id(0), fresh);

    const std::vector<doc_op::PlotSet> moved = only<doc_op::PlotSet>(tick());
    ASSERT_EQ(moved.size(), 1u) << "only the moved chart";
    EXPECT_EQ(moved[0].plot, fresh_id);
    ASSERT_TRUE(moved[0].spec);
    EXPECT_EQ(*moved[0].spec, plot_record_text(*own_chart));

    // The server now holds this window's first record under the old id.
    apply(batch(2, {mine[0]}, testing::kMe));
    ASSERT_EQ(table().plots.list.size(), 2u);
    EXPECT_EQ(table().plots.find(number)->source, theirs.source) << "the echo does not show again";
    const std::vector<doc_op::PlotSet> restored = only<doc_op::PlotSet>(tick());
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].plot, shared_id);
    EXPECT_EQ(restored[0].spec, std::optional<std::string>(their_record));
    apply(batch(3, {moved[0], restored[0]}, testing::kMe));
    EXPECT_TRUE(tick().empty());

    // Both are shared charts now: a peer's edit replaces the one it names.
    datatable::EmbeddedPlot edited = *table().plots.find(fresh);
    edited.source = "[plot]\ntitle = \"Edited by the peer\"\n";
    apply(batch(4, {doc_op::PlotSet{fresh_id, sheet_id(0), plot_record_text(edited)}}));
    ASSERT_EQ(table().plots.list.size(), 2u);
    EXPECT_EQ(table().plots.find(fresh)->source, edited.source);
    EXPECT_EQ(table().plots.find(number)->source, theirs.source);
}

}  // namespace
}  // namespace vantorix
