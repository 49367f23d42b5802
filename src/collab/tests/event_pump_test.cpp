// The live link's events in the window: pushed by hand into the pump's
// channel of a window in a shared document, as the websocket transport
// would, and applied by the running pump.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/collab/event_pump.h"
#include "src/collab/tests/collab_client_fixture.h"
#include "src/project/version_history.h"

namespace vantorix::testing {
namespace {

namespace sm = collab::server_msg;

// Compared with the cards' text, so it has to match the wording the window shows.
const std::string kBecameViewOnly =
    "View-only access: your invite is view-only on this server. You can follow along, but you can't make changes.";

// Holds the two ends that the transport would hold: `events` feeds the pump and `sent` receives
// what the pump's side sends. The window, the link and the dispatcher come from the base fixture.
class EventPump : public CollabClientFixture {
protected:
    void SetUp() override {
        CollabClientFixture::SetUp();
        // The session must be complete before the pump starts: it shares the fixture's link
        // object, so tests can look at the link directly, and its applied number starts at 0.
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.collab_client.collab_session->doc_id = "doc-1";
            a.collab_client.collab_session->link = link->link;
            a.collab_client.collab_session->shared_applied_seq = std::make_shared<std::atomic<uint64_t>>(0);
        });
        start();
    }
    // A pump for the window's current generation, fed from `events`.
    void start() {
        // Each channel is split between test and pump: the pump gets the receiver of `ev` and the
        // sender of `out`, the fixture keeps the opposite ends.
        auto ev = platform::channel<LinkEvent>();
        auto out = platform::channel<ClientMsg>();
        events = std::move(ev.first);
        sent = std::move(out.second);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // The generation is taken by value here, so a later increase in the window leaves this
            // pump with an old number.
            spawn_collab_event_pump(cx, EventPumpJob{std::move(ev.second), a.collab_client.collab_generation, std::move(out.first)});
        });
        run();
    }
    // Moves the test clock by 50 ms in five steps and lets the queued work settle after each, so
    // follow-up work started by one step gets its turn in the next.
    void run() {
        for (int i = 0; i < 5; ++i) {
            dispatcher->advance_clock(std::chrono::milliseconds(10));
            dispatcher->run_until_parked();
        }
    }
    // Pushes each event as the transport does and lets the pump take them.
    void push(std::vector<LinkEvent> list) {
        // Everything is queued before the pump runs, so a list reaches it as a burst. A send fails
        // once the pump has let its receiver go, which fails the test here.
        for (LinkEvent& e : list) ASSERT_TRUE(events.send(std::move(e)));
        run();
    }
    // The list is filled by `push_back` because a braced list would copy the event instead of
    // moving it.
    void push(LinkEvent e) {
        std::vector<LinkEvent> list;
        list.push_back(std::move(e));
        push(std::move(list));
    }
    static LinkEvent message(collab::ServerMsg m) { return link_event::Message{std::move(m)}; }
    // Empties the channel, so each call returns just what was sent since the one before; tests
    // also call it to discard earlier messages.
    std::vector<ClientMsg> sent_messages() {
        std::vector<ClientMsg> out;
        while (auto r = sent.try_recv()) out.push_back(std::move(*r.value));
        return out;
    }
    // Needs a session to exist; a test that resets it has to look through `state()` instead.
    const CollabSession& session() const { return *state().collab_client.collab_session; }

    platform::Sender<LinkEvent> events;
    platform::Receiver<ClientMsg> sent;
};

// Follows one link through connect, loss and reconnect: the loss clears `realtime` and the link's
// liveness, while the client id and the sender stay until the next connection replaces the id.
TEST_F(EventPump, ConnectedWiresTheSessionAndTheLinkAndDisconnectedUnwiresOnlyTheLink) {
    push(link_event::Connected{"client-1", true});
    EXPECT_EQ(session().client_id, "client-1");
    EXPECT_TRUE(session().realtime);
    EXPECT_TRUE(session().realtime_sender);
    ASSERT_TRUE(link->link->live());
    EXPECT_TRUE(link->link->send_msg(collab::client_msg::Ping{}));
    EXPECT_EQ(sent_messages().size(), 1u) << "the link sends on the pump's channel";

    push(link_event::Disconnected{});
    EXPECT_FALSE(session().realtime);
    EXPECT_FALSE(link->link->live());
    EXPECT_EQ(session().client_id, "client-1") << "kept for the next connection";
    EXPECT_TRUE(session().realtime_sender);

    push(link_event::Connected{"client-2", true});
    EXPECT_EQ(session().client_id, "client-2");
    EXPECT_TRUE(link->link->live());
}

// The second field of `Connected` says whether this client may edit. A second sheet is added
// first, to show that the change reaches more than the sheet in front.
TEST_F(EventPump, AViewerConnectionAfterAnEditableOneTurnsEverySheetViewOnlyWithOneNotice) {
    add_sheet();
    push(link_event::Connected{"c1", true});
    EXPECT_FALSE(table(0).edit.view_only);
    EXPECT_EQ(cards_with(kBecameViewOnly), 0u);
    // Sent as one burst: c2 changes the role from editable to view-only and brings the card, while
    // c3 finds the role already view-only and adds none.
    std::vector<LinkEvent> viewers;
    viewers.push_back(link_event::Connected{"c2", false});
    viewers.push_back(link_event::Disconnected{});
    viewers.push_back(link_event::Connected{"c3", false});
    push(std::move(viewers));
    EXPECT_EQ(cards_with(kBecameViewOnly), 1u) << "once, when the role changed";
    EXPECT_TRUE(table(0).edit.view_only);
    EXPECT_TRUE(table(1).edit.view_only);
    EXPECT_FALSE(session().can_edit);
}

// The event says view-only on purpose: with a session it would lock the sheet and show the card,
// so an untouched sheet shows that the whole event was skipped.
TEST_F(EventPump, ConnectedWithoutASessionLeavesTheLinkAlone) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session.reset(); });
    push(link_event::Connected{"c1", false});
    EXPECT_FALSE(state().collab_client.collab_session);
    EXPECT_FALSE(link->link->live());
    EXPECT_FALSE(table(0).edit.view_only);
    EXPECT_EQ(cards_with(kBecameViewOnly), 0u);
}

// Traced from an applied number of 0: 1 is applied, the second 1 is old, 3 is dropped because 2 is
// expected, then 2 is applied. The dropped 3 is not held back for later, so the number ends at 2.
TEST_F(EventPump, LiveBatchesApplyInSequenceAndTheTransportSeesTheAppliedNumber) {
    std::vector<LinkEvent> list;
    list.push_back(message(batch(1, {set(0, 0, "one")})));
    list.push_back(message(batch(1, {set(0, 0, "again")})));
    list.push_back(message(batch(3, {set(2, 0, "after a gap")})));
    list.push_back(message(batch(2, {set(1, 0, "two")})));
    push(std::move(list));
    EXPECT_EQ(text(0, 0), "one") << "a number already applied is dropped";
    EXPECT_EQ(text(1, 0), "two");
    EXPECT_EQ(text(2, 0), "") << "3 came before 2 and waits for the poll";
    EXPECT_EQ(last_seq(), 2u);
    // The same counter that was handed to the session in `SetUp`; it has to move along with the
    // window's own number.
    EXPECT_EQ(session().shared_applied_seq->load(), 2u);
    EXPECT_EQ(heard, 0u) << "nothing received is sent back";
}

// The server answers a greeting whose number it cannot replay from with a
// snapshot: the window can no longer follow.
TEST_F(EventPump, ASnapshotPutsAnOpenDocumentOutOfSyncOnce) {
    struct Case {
        bool open;
        size_t cards;
    };
    // The closed case runs first because the open one leaves the sheet view-only, and nothing here
    // undoes that before the next round.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            if (!c.open) a.collab_client.collab_session->doc_id.reset();
            else a.collab_client.collab_session->doc_id = "doc-1";
        });
        // The same snapshot is pushed twice, so a count of one card in the open case means the
        // second was not announced again.
        push(message(sm::Snapshot{7, "/files/doc-1/blob", 0, {}, {}}));
        push(message(sm::Snapshot{7, "/files/doc-1/blob", 0, {}, {}}));
        EXPECT_EQ(cards_with(kOutOfSyncMessage), c.cards) << "open " << c.open;
        EXPECT_EQ(table(0).edit.view_only, c.open);
    }
}

// The server deleted the document under the window: the user is told
// once, and nothing typed afterwards is sent as if it were shared.
TEST_F(EventPump, ADeletionOnTheServerIsToldOnceAndStopsEditsAndBatches) {
    add_sheet();
    share(0, 1);
    type(0, 0, "before");
    // Baseline for the edits sent out; the check that it is above zero makes sure that sharing
    // works before the deletion, or the later equality would prove nothing.
    const size_t sent_before = heard;
    ASSERT_GT(sent_before, 0u);
    // Leaves a wait for a diff open, to show that the deletion ends it too. Refused version
    // requests in these tests carry the same NotFound code with another text.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.version_history.diff_loading = true; });
    push(message(sm::Error{collab::ErrorCode::NotFound, "document deleted"}));
    push(message(sm::Error{collab::ErrorCode::NotFound, "document deleted"}));
    EXPECT_EQ(cards_with(kDeletedOnServerMessage), 1u);
    EXPECT_FALSE(state().project.version_history.diff_loading);
    for (size_t i : {0u, 1u}) EXPECT_TRUE(table(i).edit.view_only) << "sheet " << i;
    // The sheet is view-only by now, so the typing leaves the cell empty and the count of sent
    // edits where it was.
    type(1, 0, "after");
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(0, 0), "before") << "the window keeps what was typed";
    EXPECT_EQ(heard, sent_before);
    // A batch still on its way when the document went must not change the window either.
    push(message(batch(1, {set(2, 0, "late")})));
    EXPECT_EQ(text(2, 0), "");
    // A later snapshot shows no second card.
    push(message(sm::Snapshot{7, "/files/doc-1/blob", 0, {}, {}}));
    EXPECT_EQ(cards_with(kOutOfSyncMessage), 0u);
}

// Each message is pushed on its own with no connection made, no version selected and the history
// panel closed, so there is nothing for it to fill or end.
TEST_F(EventPump, KindsThePumpDropsChangeNothingAndDoNotRedraw) {
    int renders = 0;
    // Counts the window's redraw notices for as long as `watch` lives; the object has to stay in
    // scope until the last check.
    ui::Subscription watch = app.observe(window.id(), [&] { ++renders; });
    // A peer's Paper text edit is the Paper's to take (paper_text_sync_test).
    collab::ServerMsg dropped[] = {
        sm::Presence{},
        sm::PeerJoin{},
        sm::PeerLeave{kPeer},
        sm::Pong{},
        sm::Error{collab::ErrorCode::Forbidden, "viewer cannot edit"},
        sm::VersionDiff{9, {}},
        sm::HistoryChanged{},
    };
    for (collab::ServerMsg& m : dropped) push(message(std::move(m)));
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(text(0, 0), "");
    EXPECT_TRUE(sent_messages().empty()) << "no version list asked for with the panel closed";
    EXPECT_FALSE(state().project.version_history.version_diff);
}

TEST_F(EventPump, HistoryChangedWithThePanelOpenAsksForTheListOnTheLiveLink) {
    // Connecting first gives the request a live channel to go out on; whatever the connection
    // itself sent is then drained, so the count below belongs to `HistoryChanged` alone.
    push(link_event::Connected{"c1", true});
    (void)sent_messages();
    // Sets the flag directly instead of calling `set_version_history_open`, so opening the panel
    // cannot add a request of its own.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.side_panels.history.open = true; });
    int renders = 0;
    ui::Subscription watch = app.observe(window.id(), [&] { ++renders; });
    push(message(sm::HistoryChanged{}));
    const auto out = sent_messages();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<collab::client_msg::ListVersions>(out[0]));
    EXPECT_EQ(renders, 1);

    collab::VersionEntry v;
    v.id = 4;
    v.message = "Checkpoint";
    v.created_at = "2026-12-29T06:00:00Z";
    // The answer to the request: its single entry becomes the panel's single row.
    push(message(sm::VersionList{{v}}));
    ASSERT_EQ(state().project.version_history.rows.size(), 1u);
    EXPECT_EQ(state().project.version_history.rows[0].id, 4u);
    EXPECT_EQ(state().project.version_history.rows[0].message, "Checkpoint");
}

// The panel open while the link is down (a shared document opened with it
// open, a dropped connection) asks for the list once the link comes up,
// instead of saying for good that the server cannot be reached.
TEST_F(EventPump, AnOpenHistoryPanelAsksForTheListWhenTheLinkComesUp) {
    // Opened before any connection, so the panel starts with the unreachable error that the first
    // `Connected` has to clear.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { set_version_history_open(a, true, cx); });
    EXPECT_EQ(state().project.version_history.error, kVersionServerUnreachable);
    // Each pass ends with a `Disconnected`, so the second starts from a lost link and must ask
    // again by itself.
    for (const char* client : {"c1", "c2"}) {  // the first connection, then a reconnection
        push(link_event::Connected{client, true});
        const auto out = sent_messages();
        ASSERT_EQ(out.size(), 1u) << client;
        EXPECT_TRUE(std::holds_alternative<collab::client_msg::ListVersions>(out[0])) << client;
        EXPECT_TRUE(state().project.version_history.list_loading) << client;
        EXPECT_EQ(state().project.version_history.error, "") << client;
        collab::VersionEntry v;
        v.id = 2;
        v.message = "1 cell";
        v.created_at = "2027-01-04T09:00:00+00:00";
        push(message(sm::VersionList{{v}}));
        // Still one row on the second pass: a new list does not add to the rows of the earlier
        // one.
        ASSERT_EQ(state().project.version_history.rows.size(), 1u) << client;
        EXPECT_EQ(state().project.version_history.rows[0].message, "1 cell") << client;
        push(link_event::Disconnected{});
    }
    // A closed panel asks nothing.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { set_version_history_open(a, false, cx); });
    // The same event that brought a request twice above brings none with the panel closed, so the
    // asking depends on the panel and not on the connection alone.
    push(link_event::Connected{"c3", true});
    EXPECT_TRUE(sent_messages().empty());
}

// The selected version is 7, so the diff for 8 neither fills the panel nor ends the wait, and the
// one for 7 does both.
TEST_F(EventPump, OnlyTheSelectedVersionsDiffFillsThePanelAndARefusalEndsTheWait) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.project.version_history.selected_version = 7;
        a.project.version_history.diff_loading = true;
    });
    collab::VersionDiffDto diff;
    diff.cells = 3;
    push(message(sm::VersionDiff{8, diff}));
    EXPECT_TRUE(state().project.version_history.diff_loading) << "another version's diff is dropped";
    EXPECT_FALSE(state().project.version_history.version_diff);
    push(message(sm::VersionDiff{7, diff}));
    EXPECT_FALSE(state().project.version_history.diff_loading);
    ASSERT_TRUE(state().project.version_history.version_diff);
    EXPECT_EQ(state().project.version_history.version_diff->cells, 3u);

    // Opens the wait again, since the diff above ended it; the refusal then has a wait to end.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.version_history.diff_loading = true; });
    push(message(sm::Error{collab::ErrorCode::NotFound, "no such version"}));
    EXPECT_FALSE(state().project.version_history.diff_loading);
}

// What the panel waits for never hangs: a refusal of each kind and a lost
// link each end the wait with a reason, and a refused or cut-off restore
// is told on a card.
TEST_F(EventPump, TheHistoryPanelsRequestsEndWithAReasonWhenRefusedOrCutOff) {
    // The three flags say which waits are open before the answer arrives, and the three texts say
    // what must be shown afterwards; an empty text means that place stays empty.
    struct Case {
        const char* what;
        bool list, diff, restore;
        std::optional<collab::ServerMsg> answer;  // none: the link goes down
        std::string panel_error, diff_error, card;
    };
    const std::string unreachable = kVersionServerUnreachable;
    // The first three cases open one wait each, so a refusal must reach the right place. The last
    // opens all three, because a lost link ends them together, with the same reason for list and
    // diff and a card for the restore.
    const std::vector<Case> cases = {
        {"list refused", true, false, false, sm::Error{collab::ErrorCode::Internal, "version list failed"},
         "the server did not send the list", "", ""},
        {"diff refused", false, true, false, sm::Error{collab::ErrorCode::NotFound, "version diff failed"}, "",
         "the server did not send them", ""},
        {"restore refused", false, false, true, sm::Error{collab::ErrorCode::NotFound, "restore failed"}, "", "",
         "Restore version: the server could not restore the version."},
        {"link lost", true, true, true, std::nullopt, unreachable, unreachable,
         "Restore version: the link to the server was lost. Reopen the document to see whether the version was "
         "restored."},
    };
    // Opened while the link is down, the panel asks nothing and says why.
    ASSERT_FALSE(link->link->live());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { set_version_history_open(a, true, cx); });
    EXPECT_EQ(state().project.version_history.error, unreachable);
    EXPECT_FALSE(state().project.version_history.list_loading);
    EXPECT_TRUE(sent_messages().empty());

    for (const Case& c : cases) {
        // Connects before the panel is set up: a connection with the panel open starts a list
        // request, and its loading flag would otherwise mix with the flags of the case.
        push(link_event::Connected{"c1", true});
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            VersionHistoryPanel& p = a.project.version_history;
            // A fresh panel clears the errors and flags left by the case before.
            p = VersionHistoryPanel{};
            p.list_loading = c.list;
            p.diff_loading = c.diff;
            if (c.diff) p.selected_version = 3;
            if (c.restore) p.restoring = 3;
            // Old cards go as well, so the count at the end covers this case only.
            a.notices.notifications.clear();
        });
        if (c.answer) push(message(*c.answer));
        else push(link_event::Disconnected{});
        const VersionHistoryPanel& p = state().project.version_history;
        // `restoring` holds a version number while a restore runs, so it is tested for being empty
        // rather than for a value.
        EXPECT_FALSE(p.list_loading || p.diff_loading || p.restoring) << c.what;
        EXPECT_EQ(p.error, c.panel_error) << c.what;
        EXPECT_EQ(p.diff_error, c.diff_error) << c.what;
        EXPECT_EQ(c.card.empty() ? 0u : 1u, cards_with(c.card)) << c.what;
    }
}

// Opening another server file moves the generation on: the old pump drops
// the next event, ends, and lets its channel go.
TEST_F(EventPump, AnEventOfAnEarlierAttachIsDroppedAndThePumpEnds) {
    // Stands in for opening another file: the window's number is now one ahead of the one in the
    // pump's job, and no second pump is started.
    with([](VantorApp& a, ui::Context<VantorApp>&) { ++a.collab_client.collab_generation; });
    // This event would set the client id and bring the link up if the number still matched; it is
    // also what makes the pump notice and end, as the failed send below shows.
    push(link_event::Connected{"stale", true});
    EXPECT_FALSE(session().client_id);
    EXPECT_FALSE(link->link->live());
    EXPECT_FALSE(events.send(link_event::Disconnected{})) << "the pump has dropped its receiver";
}

TEST_F(EventPump, AClosedChannelEndsThePumpAfterItsLastEvent) {
    push(link_event::Connected{"c1", true});
    // Sent without running the pump, so the event is still queued when the sender goes away.
    ASSERT_TRUE(events.send(link_event::Disconnected{}));
    // Assigning an empty sender drops the one the fixture held and closes the channel; the pump
    // must first take what is queued and then end.
    events = platform::Sender<LinkEvent>();
    run();
    EXPECT_FALSE(session().realtime) << "the last Disconnected was taken";
    EXPECT_FALSE(link->link->live());
}

}  // namespace
}  // namespace vantorix::testing
