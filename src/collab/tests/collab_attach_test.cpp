// Attaching a loaded server document in the window: the generation, the
// sheets' ids and marks, the journal replayed with its cards, and an edit
// typed into a sheet reaching the real server once, by the journaled queue.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "collab-protocol/op_writers.h"
#include "platform/core/log.h"
#include "datatable/editing/commit.h"
#include "src/collab/collab_attach.h"
#include "src/collab/edit_journal.h"
#include "src/collab/tests/edit_test_server.h"
#include "src/collab/tests/real_server.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kCollabAttachTestPeer = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";

std::string file_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Attach : public ProjectFixture {
protected:
    void sign_in(const std::string& server, bool can_edit = true, const std::string& token = "editor-token") {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.set_collab_server(SignIn{"Ann", server, token, kCollabAttachTestPeer, can_edit}, {}, cx);
        });
        settle();
    }
    void attach(const std::string& server, const std::string& doc, bool can_edit = true,
                const std::string& token = "editor-token") {
        sign_in(server, can_edit, token);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, doc, 42, cx); });
        settle();
    }
    // Runs the window while `done` is false, at most 10 s.
    template <class F>
    bool wait(F done, int rounds = 1000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            dispatcher->advance_clock(std::chrono::milliseconds(10));
            dispatcher->run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    void type(size_t index, uint64_t row, uint64_t col, std::string text) {
        sheet_at(0, index).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text)));
            scx.notify();
        });
        settle();
    }
    void close_sender() {
        with([](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
    }
};

TEST_F(Attach, WithoutASessionOnlyTheGenerationGrows) {
    const uint64_t before = state().collab_client.collab_generation;
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, "doc", 0, cx); });
    EXPECT_EQ(state().collab_client.collab_generation, before + 1);
    EXPECT_FALSE(state().collab.in_session);
    EXPECT_FALSE(state().collab.link);
    EXPECT_FALSE(sheet_at(0, 0).read().collab.collab_sheet_id);
    EXPECT_FALSE(sheet_at(0, 0).read().collab.change_listener);
}

TEST_F(Attach, EachSheetGetsItsTitlesIdAndAViewerGetsViewOnlySheets) {
    save_fixture(sheets_project({"Sales", "Costs"}), file("two.vantor"));
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("two.vantor"), std::nullopt, cx); });
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    EditTestServer server([](const EditRequest&) { return 200; });
    sign_in(server.host_port(), false);
    const uint64_t signed_in = state().collab_client.collab_generation;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, "abc", 42, cx); });
    settle();
    EXPECT_EQ(state().collab_client.collab_generation, signed_in + 1);
    ASSERT_TRUE(state().collab_client.collab_session);
    EXPECT_EQ(state().collab_client.collab_session->doc_id, "abc");
    EXPECT_EQ(state().collab_client.collab_session->applied_seq, 42u);
    EXPECT_EQ(state().collab_client.collab_session->link, state().collab.link);
    for (size_t i = 0; i < 2; ++i) {
        const DataTable& t = sheet_at(0, i).read();
        const std::string& title = state().workspace.panes[0].tabs[i].name;
        ASSERT_TRUE(t.collab.collab_sheet_id) << title;
        EXPECT_EQ(*t.collab.collab_sheet_id, sheet_id_for_name(title)) << "one title, one sheet id";
        EXPECT_TRUE(t.edit.view_only) << title;
        EXPECT_TRUE(t.collab.change_listener);
    }
    ASSERT_EQ(state().collab.paper_ids.size(), 1u);
    EXPECT_EQ(state().collab.paper_ids.begin()->second, paper_id_for_name(state().collab.paper_ids.begin()->first));
    EXPECT_EQ(state().collab.document_id, "abc");
    close_sender();
}

// An id that is no UUID still has its journal and its edit route, but no
// live link.
TEST_F(Attach, ANonUuidIdReplaysItsJournalAndPostsToItsEditRoute) {
    std::vector<EditRequest> seen;
    std::mutex m;
    EditTestServer server([&](const EditRequest& r) {
        std::lock_guard lock(m);
        // The sync's presence and operations requests go to the same server.
        if (r.head.find(" /files/abc/edit ") != std::string::npos) seen.push_back(r);
        return 200;
    });
    const auto journal = collab_journal::journal_path(server.host_port(), "abc");
    ASSERT_TRUE(journal);
    fs::create_directories(journal->parent_path());
    std::vector<DocOp> ops;
    for (uint32_t r = 0; r < 3; ++r) ops.push_back(doc_op::CellSet{sheet_id_for_name("Sheet 1"), r, 0, "j"});
    std::ofstream(*journal) << collab_journal::journal_text(ops) << "\n";
    attach(server.host_port(), "abc");
    EXPECT_EQ(messages().back(), "Merged 3 offline edit(s) from your last session.");
    ASSERT_TRUE(wait([&] {
        std::lock_guard lock(m);
        return !seen.empty();
    }));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(seen[0].head.rfind("POST /files/abc/edit ", 0), 0u) << seen[0].head;
        EXPECT_EQ(seen[0].body.find("\"origin\":\"" + kCollabAttachTestPeer + "\""), std::string::npos) << "a replay origin of its own";
    }
    ASSERT_TRUE(wait([&] { return !fs::exists(*journal); }));
    EXPECT_FALSE(state().collab.link->live());
    close_sender();
}

TEST_F(Attach, AJournalThatDoesNotReadBackIsKeptAsideWithAWarningCard) {
    EditTestServer server([](const EditRequest&) { return 200; });
    const auto journal = collab_journal::journal_path(server.host_port(), kRealDoc);
    fs::create_directories(journal->parent_path());
    std::ofstream(*journal) << "[{\"sheet\":1}]";
    attach(server.host_port(), kRealDoc);
    fs::path bad = *journal;
    bad += ".bad";
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_EQ(messages().back(), collab_journal::set_aside_card_text(bad));
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Warning);
    close_sender();
}

// A journal cut short in its third operation: the two before the cut are
// merged and sent, the warning names the file kept aside, and the third,
// which no longer reads, is not sent.
TEST_F(Attach, AJournalCutShortMergesAndSendsTheOperationsBeforeTheCut) {
    std::vector<EditRequest> seen;
    std::mutex m;
    EditTestServer server([&](const EditRequest& r) {
        std::lock_guard lock(m);
        if (r.head.find(" /files/abc/edit ") != std::string::npos) seen.push_back(r);
        return 200;
    });
    const auto journal = collab_journal::journal_path(server.host_port(), "abc");
    ASSERT_TRUE(journal);
    fs::create_directories(journal->parent_path());
    std::vector<DocOp> ops;
    for (uint32_t r = 0; r < 3; ++r)
        ops.push_back(doc_op::CellSet{sheet_id_for_name("Sheet 1"), r, 0, "j" + std::to_string(r)});
    const std::string whole = collab_journal::journal_text(ops);
    const std::string cut = whole.substr(0, whole.size() - 12);
    std::ofstream(*journal, std::ios::binary) << cut;
    attach(server.host_port(), "abc");
    fs::path bad = *journal;
    bad += ".bad";
    const auto& cards = state().notices.notifications;
    ASSERT_GE(cards.size(), 2u);
    EXPECT_EQ(cards[cards.size() - 2].message,
              "Offline edits from your last session were cut off; those before the cut were merged, and the journal "
              "was kept as " +
                  bad.string() + ".");
    EXPECT_EQ(cards[cards.size() - 2].kind, NotificationKind::Warning);
    EXPECT_EQ(cards.back().message, "Merged 2 offline edit(s) from your last session.");
    ASSERT_TRUE(wait([&] {
        std::lock_guard lock(m);
        return !seen.empty();
    }));
    {
        std::lock_guard lock(m);
        // The replay goes first, in a chunk of its own; the sync's own
        // sheet documents may follow.
        EXPECT_NE(seen[0].body.find(R"("row":0,"col":0,"value":"j0")"), std::string::npos) << seen[0].body;
        EXPECT_NE(seen[0].body.find(R"("row":1,"col":0,"value":"j1")"), std::string::npos) << seen[0].body;
        for (const EditRequest& r : seen) EXPECT_EQ(r.body.find("j2"), std::string::npos) << r.body;
    }
    ASSERT_TRUE(wait([&] { return !fs::exists(*journal); }));
    EXPECT_EQ(file_text(bad), cut);
    close_sender();
}

// A cell typed into one document while its server refuses for a moment,
// then another document opened in the window: the first document's edit
// still reaches its server once it answers again, and its journal goes.
TEST_F(Attach, OpeningAnotherDocumentLetsTheFirstOnesEditsThrough) {
    std::atomic<bool> up{false};
    std::vector<std::pair<int, std::string>> answered;  // (status, body) of "abc"'s edits
    std::mutex m;
    EditTestServer server([&](const EditRequest& r) {
        if (r.head.find(" /files/abc/edit ") == std::string::npos) return 200;
        const int status = up ? 200 : 503;
        std::lock_guard lock(m);
        answered.emplace_back(status, r.body);
        return status;
    });
    platform::log::set_sink([](std::string_view) {});
    attach(server.host_port(), "abc");
    type(0, 2, 1, "first document");
    ASSERT_TRUE(wait([&] {
        std::lock_guard lock(m);
        return !answered.empty();
    }));
    const auto journal = collab_journal::journal_path(server.host_port(), "abc");
    ASSERT_TRUE(journal);
    EXPECT_TRUE(fs::exists(*journal)) << "the edit waits for the server";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, "abd", 7, cx); });
    settle();
    up = true;
    const bool through = wait([&] {
        std::lock_guard lock(m);
        for (const auto& [status, body] : answered)
            if (status == 200 && body.find(R"("row":2,"col":1,"value":"first document")") != std::string::npos)
                return true;
        return false;
    });
    platform::log::set_sink(nullptr);
    ASSERT_TRUE(through) << "the first document's edit was never delivered";
    EXPECT_TRUE(wait([&] { return !fs::exists(*journal); }));
    close_sender();
}

// The same, but the first document is opened again before its server
// answers: the edit the earlier sender still holds is merged at that open
// and reaches the server once, under the open's replay origin, so that the
// window shows it when it comes back.
TEST_F(Attach, ReopeningADocumentAfterAnotherMergesTheEditsItsSenderStillHeld) {
    std::atomic<bool> up{false};
    std::vector<std::pair<int, std::string>> answered;  // (status, body) of "abc"'s edits
    std::mutex m;
    EditTestServer server([&](const EditRequest& r) {
        if (r.head.find(" /files/abc/edit ") == std::string::npos) return 200;
        const int status = up ? 200 : 503;
        std::lock_guard lock(m);
        answered.emplace_back(status, r.body);
        return status;
    });
    platform::log::set_sink([](std::string_view) {});
    attach(server.host_port(), "abc");
    type(0, 2, 1, "first document");
    ASSERT_TRUE(wait([&] {
        std::lock_guard lock(m);
        return !answered.empty();
    }));
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, "abd", 7, cx); });
    settle();
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, "abc", 9, cx); });
    settle();
    // The cell and the sheet's document the sync had queued behind it.
    EXPECT_EQ(messages().back(), "Merged 2 offline edit(s) from your last session.");
    up = true;
    const bool through = wait([&] {
        std::lock_guard lock(m);
        for (const auto& [status, body] : answered)
            if (status == 200 && body.find(R"("row":2,"col":1,"value":"first document")") != std::string::npos)
                return true;
        return false;
    });
    // Past the pause of a sender that would still hold it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    platform::log::set_sink(nullptr);
    ASSERT_TRUE(through);
    {
        std::lock_guard lock(m);
        size_t delivered = 0;
        for (const auto& [status, body] : answered)
            if (status == 200 && body.find(R"("value":"first document")") != std::string::npos) {
                ++delivered;
                EXPECT_EQ(body.find("\"origin\":\"" + kCollabAttachTestPeer + "\""), std::string::npos)
                    << "under the replay origin: " << body;
            }
        EXPECT_EQ(delivered, 1u) << "once";
    }
    close_sender();
}

// A cell typed through the commit path reaches the server's feed once, by
// the edit queue, under this window's peer id.
TEST_F(Attach, ATypedCellReachesTheServerOnceByTheJournaledQueue) {
    RealServer real;
    save_fixture(sheets_project({"Sales"}), file("shop.vantor"));
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("shop.vantor"), std::nullopt, cx); });
    attach(real.host_port(), kRealDoc);
    type(0, 4, 1, "typed");
    ASSERT_TRUE(wait([&] { return !real.feed().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The sync's first tick sends the sheet's metadata document; besides
    // it, the typed cell once. The edit queue may send both in one batch
    // when the first is still waiting as the cell comes.
    std::vector<collab::server_msg::ApplyCells> feed;
    for (auto& b : real.feed()) {
        std::erase_if(b.ops, [](const DocOp& op) { return std::holds_alternative<doc_op::StyleApply>(op); });
        if (!b.ops.empty()) feed.push_back(std::move(b));
    }
    ASSERT_EQ(feed.size(), 1u) << "each edit once";
    ASSERT_EQ(feed[0].ops.size(), 1u);
    const auto* set = std::get_if<doc_op::CellSet>(&feed[0].ops[0]);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->row, 4u);
    EXPECT_EQ(set->col, 1u);
    EXPECT_EQ(set->value, "typed");
    EXPECT_EQ(collab::Uuid(set->sheet), collab::Uuid(sheet_id_for_name("Sales")));
    EXPECT_EQ(feed[0].origin, *collab::parse_uuid_text(kCollabAttachTestPeer));
    close_sender();
}

TEST_F(Attach, RefusedEditsShowOneCardWithTheStatus) {
    RealServer real;
    attach(real.host_port(), kRealDoc, true, "viewer-token");
    type(0, 0, 0, "a");
    type(0, 1, 0, "b");
    const std::string card = "Some of your changes were refused by the server (HTTP 403 Forbidden).";
    ASSERT_TRUE(wait([&] {
        const auto m = messages();
        return !m.empty() && m.back() == card;
    }));
    type(0, 2, 0, "c");
    wait([] { return false; }, 100);
    size_t shown = 0;
    for (const std::string& m : messages()) shown += m == card;
    EXPECT_EQ(shown, 1u) << "once per attach";
    EXPECT_TRUE(real.feed().empty());
    close_sender();
}


// Edits made while the server refuses to answer survive the window's close
// in the journal and reach the server once, at the next open, under an
// origin of their own.
TEST_F(Attach, EditsQueuedWhileTheServerIsDownAreJournaledAtCloseAndMergedOnceAtTheNextOpen) {
    std::atomic<bool> up{false};
    std::mutex m;
    std::vector<EditRequest> delivered;
    EditTestServer server([&](const EditRequest& r) {
        if (!up) return 503;
        std::lock_guard lock(m);
        // Only the edit route: the sync asks the same server.
        if (r.head.find("/edit ") != std::string::npos) delivered.push_back(r);
        return 200;
    });
    platform::log::set_sink([](std::string_view) {});
    attach(server.host_port(), kRealDoc);
    const auto journal = collab_journal::journal_path(server.host_port(), kRealDoc);
    for (uint64_t r = 0; r < 3; ++r) type(0, r, 0, "offline " + std::to_string(r));
    close_sender();
    ASSERT_TRUE(fs::exists(*journal));
    auto kept = collab::read_op_journal([&] {
        std::ifstream in(*journal);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(kept);
    // The sync's first tick queued the sheet's metadata document too.
    std::vector<std::string> cells;
    size_t metadata = 0;
    for (const DocOp& op : *kept) {
        if (const auto* set = std::get_if<doc_op::CellSet>(&op)) cells.push_back(set->value.value_or(""));
        else metadata += std::holds_alternative<doc_op::StyleApply>(op);
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"offline 0", "offline 1", "offline 2"}))
        << "the close journaled every queued edit, in order";
    EXPECT_EQ(metadata + cells.size(), kept->size()) << "and nothing else";

    up = true;
    attach(server.host_port(), kRealDoc);
    EXPECT_EQ(messages().back(),
              "Merged " + std::to_string(kept->size()) + " offline edit(s) from your last session.");
    ASSERT_TRUE(wait([&] { return !fs::exists(*journal); }));
    wait([] { return false; }, 20);
    platform::log::set_sink(nullptr);
    std::lock_guard lock(m);
    // Besides the new sign-in's metadata document (under the peer id), the
    // replayed edits once, under an origin of their own.
    std::vector<EditRequest> replayed;
    for (const EditRequest& r : delivered)
        if (r.body.find("offline") != std::string::npos) replayed.push_back(r);
        else EXPECT_NE(r.body.find("\"origin\":\"" + kCollabAttachTestPeer + "\""), std::string::npos) << r.body;
    EXPECT_LE(delivered.size(), 2u);
    ASSERT_EQ(replayed.size(), 1u) << "once";
    EXPECT_NE(replayed[0].body.find("offline 0"), std::string::npos);
    EXPECT_NE(replayed[0].body.find("offline 2"), std::string::npos);
    EXPECT_EQ(replayed[0].body.find("\"origin\":\"" + kCollabAttachTestPeer + "\""), std::string::npos);
    close_sender();
}

// What an earlier document's batches showed says nothing of the next one:
// its first poll, empty, raises no card and leaves the sheets editable.
TEST_F(Attach, TheNextDocumentStartsInStepWhateverTheLastOneSaw) {
    RealServer real;
    save_fixture(sheets_project({"Sales"}), file("shop.vantor"));
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("shop.vantor"), std::nullopt, cx); });
    sign_in(real.host_port());
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab_client.collab_session->seen_seq = 500;
        a.collab_client.collab_session->out_of_sync = true;
    });
    const uint64_t ticks = state().collab_client.collab_sync_ticks;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, kRealDoc, 0, cx); });
    settle();
    ASSERT_TRUE(wait([&] { return state().collab_client.collab_sync_ticks > ticks + 3; }, 800));
    EXPECT_TRUE(state().collab_client.collab_session->reachable);
    EXPECT_FALSE(state().collab_client.collab_session->out_of_sync);
    for (const std::string& m : messages()) EXPECT_EQ(m.find("out of sync"), std::string::npos) << m;
    EXPECT_FALSE(sheet_at(0, 0).read().edit.view_only);
    close_sender();
}

}  // namespace
}  // namespace vantorix::testing
