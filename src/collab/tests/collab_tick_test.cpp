// The once-a-second sync: what a tick sends for the window's focus, the
// tick against loopback servers whose answers a test picks and against the
// real server, applying its result in the window (the peers, the link's
// reachability, the other peers' selections on the sheets), and two windows
// on the real server following each other through the poll.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datatable/editing/commit.h"
#include "src/app/app_windows.h"
#include "src/collab/collab_attach.h"
#include "src/collab/collab_tick.h"
#include "src/collab/server_files.h"
#include "src/collab/tests/collab_client_fixture.h"
#include "src/collab/tests/edit_test_server.h"
#include "src/collab/tests/real_server.h"
#include "src/collab/tests/ws_plane.h"
#include "src/core/palette.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

// Follows a collaboration tick through its stages, then runs the whole loop. collab_tick_job turns
// window state into addresses, a token and a focus; collab_presence_worker posts the presence,
// gets the operations and returns either a failure text or peers with batches; apply_collab_tick
// brings that into the window if its generation still matches. The first three groups of tests
// check these stages apart, with hand-set sessions, forced answers and hand-made results.
// TwoWindows joins two windows to one server and moves their clock forward while real threads do
// the network work, so its tests wait for a state instead of assuming it.
const std::string kAnn = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
const std::string kBob = "1f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f1";

// ---- what a tick sends

class TickJob : public CollabClientFixture {
protected:
    // Gives the session fixed values, so the addresses and bodies in the tests can be written out
    // in full.
    void SetUp() override {
        CollabClientFixture::SetUp();
        with([](VantorApp& a, ui::Context<VantorApp>&) {
            a.collab_client.collab_session->server = "127.0.0.1:7000";
            a.collab_client.collab_session->token = "tok";
            a.collab_client.collab_session->display_name = "Ann";
            a.collab_client.collab_session->doc_id = "doc-1";
        });
    }
    // A fatal assertion cannot be used in a function that returns a value. A missing job is
    // therefore recorded as a failure, and an empty one lets the test run on to its own
    // comparisons.
    CollabTickJob job() const {
        auto j = collab_tick_job(state());
        EXPECT_TRUE(j);
        return j ? *j : CollabTickJob{};
    }
};

TEST_F(TickJob, TheUrlsFollowTheServerAndTheAppliedNumber) {
    struct Case {
        std::string server;
        uint64_t applied;
        std::string presence;
        std::string ops;
    };
    const Case cases[] = {
        {"127.0.0.1:7000", 41, "http://127.0.0.1:7000/files/doc-1/presence",
         "http://127.0.0.1:7000/files/doc-1/ops?since=41"},
        {"127.0.0.1:7000", 0, "http://127.0.0.1:7000/files/doc-1/presence",
         "http://127.0.0.1:7000/files/doc-1/ops?since=0"},
        {"https://h:9", 7, "https://h:9/files/doc-1/presence", "https://h:9/files/doc-1/ops?since=7"},
        {"HTTPS://h:9", 7, "http://HTTPS://h:9/files/doc-1/presence", "http://HTTPS://h:9/files/doc-1/ops?since=7"},
    };
    for (const Case& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.collab_client.collab_session->server = c.server;
            a.collab_client.collab_session->applied_seq = c.applied;
        });
        const CollabTickJob j = job();
        EXPECT_EQ(j.presence_url, c.presence);
        EXPECT_EQ(j.ops_url, c.ops);
        EXPECT_EQ(j.server, c.server);
        EXPECT_EQ(j.token, "tok");
        EXPECT_EQ(j.name, "Ann");
    }
}

// The document is removed first and the session second, because without a session there is no
// document field left to clear. Each absence alone must be enough to give no job.
TEST_F(TickJob, NoSessionOrNoDocumentGivesNoTick) {
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->doc_id.reset(); });
    EXPECT_FALSE(collab_tick_job(state()));
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session.reset(); });
    EXPECT_FALSE(collab_tick_job(state()));
}

// The focus as the user leaves it: the cursor moved alone, a selection
// stretched with Shift, a Paper in front.
TEST_F(TickJob, TheFocusTable) {
    const std::string peer = uuid_text(kMe);
    struct Case {
        const char* what;
        std::function<void(DataTable&)> move;
        std::string body;
    };
    // The rows share one sheet and build on each other, so their order matters. move_cursor takes
    // steps, not positions: (3,2) from (0,0) gives cursor and anchor [3,2], and then (2,1) with
    // extending gives cursor [5,3] while the anchor stays at [3,2].
    const Case cases[] = {
        {"the cursor where it starts", [](DataTable&) {},
         R"({"peer_id":")" + peer + R"(","name":"Ann","sheet":"Sheet 1","cursor":[0,0],"anchor":[0,0]})"},
        {"the cursor moved alone", [](DataTable& t) { t.move_cursor(3, 2, false); },
         R"({"peer_id":")" + peer + R"(","name":"Ann","sheet":"Sheet 1","cursor":[3,2],"anchor":[3,2]})"},
        {"a selection stretched", [](DataTable& t) { t.move_cursor(2, 1, true); },
         R"({"peer_id":")" + peer + R"(","name":"Ann","sheet":"Sheet 1","cursor":[5,3],"anchor":[3,2]})"},
    };
    for (const Case& c : cases) {
        edit(0, c.move);
        EXPECT_EQ(presence_body(job()), c.body) << c.what;
    }
    // With a Paper in front the presence still names the active tab, but it has no cell to report,
    // so cursor and anchor become null.
    add_paper();
    const CollabTickJob on_paper = job();
    ASSERT_TRUE(on_paper.sheet);
    EXPECT_EQ(*on_paper.sheet, active()->name);
    EXPECT_EQ(presence_body(on_paper), R"({"peer_id":")" + peer + R"(","name":"Ann","sheet":")" + active()->name +
                                           R"(","cursor":null,"anchor":null})");
}

// ---- the presence reply

TEST(ServerPeers, ReadTheTable) {
    struct Case {
        std::string body;
        bool ok;
        size_t count;
    };
    // A missing or null sheet, cursor or anchor is accepted, and so is an unknown key, but name
    // and color must be there. The color has to fit one byte, so 256 and -1 fail. A position needs
    // both of its numbers, and 4294967296 is 2^32, one more than 32 bits can hold. One bad entry
    // refuses the whole list.
    const Case cases[] = {
        {R"([])", true, 0},
        {R"([{"peer_id":"a","name":"A","color":3}])", true, 1},
        {R"([{"peer_id":"a","name":"A","color":3,"sheet":null,"cursor":null,"anchor":null,"extra":{}}])", true, 1},
        {R"([{"peer_id":"a","name":"A"}])", false, 0},
        {R"([{"peer_id":"a","name":"A","color":256}])", false, 0},
        {R"([{"peer_id":"a","name":"A","color":-1}])", false, 0},
        {R"([{"peer_id":"a","color":1}])", false, 0},
        {R"([{"peer_id":"a","name":"A","color":1,"cursor":[1]}])", false, 0},
        {R"([{"peer_id":"a","name":"A","color":1,"cursor":[1,4294967296]}])", false, 0},
        {R"([{"peer_id":"a","name":"A","color":1,"sheet":5}])", false, 0},
        {R"({"peer_id":"a"})", false, 0},
        {R"(Not Found)", false, 0},
    };
    for (const Case& c : cases) {
        auto got = parse_server_peers(c.body);
        EXPECT_EQ(got.ok(), c.ok) << c.body;
        if (got.ok()) EXPECT_EQ(got->size(), c.count) << c.body;
        // rfind with position 0 can only match at the start, so this checks for a prefix.
        if (!got.ok()) EXPECT_EQ(got.message().rfind("peer list: ", 0), 0u) << got.message();
    }
    // The second peer leaves out all the optional keys. They must come back as absent, not as an
    // empty name or cell (0,0).
    auto full = parse_server_peers(
        R"([{"peer_id":"a","name":"A","color":7,"sheet":"Sales","cursor":[4,2],"anchor":[6,3]},{"peer_id":"b","name":"B","color":0}])");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ((*full)[0].sheet, "Sales");
    EXPECT_EQ((*full)[0].cursor, (CellPos{4, 2}));
    EXPECT_EQ((*full)[0].anchor, (CellPos{6, 3}));
    EXPECT_EQ((*full)[0].color, 7);
    EXPECT_FALSE((*full)[1].sheet);
    EXPECT_FALSE((*full)[1].cursor);
    EXPECT_FALSE((*full)[1].anchor);
}

// ---- one tick against forced answers

CollabTickJob job_for(const std::string& server) {
    // Writes the addresses out itself, so the worker is tested without a window and without the
    // code that builds jobs from one.
    CollabTickJob j;
    j.server = server;
    j.presence_url = "http://" + server + "/files/doc/presence";
    j.ops_url = "http://" + server + "/files/doc/ops?since=0";
    j.token = "tok";
    j.peer_id = kAnn;
    j.name = "Ann";
    return j;
}

TEST(TickWorker, ForcedAnswers) {
    const std::string peers = R"([{"peer_id":"p","name":"P","color":1}])";
    struct Case {
        const char* what;
        std::pair<int, std::string> presence;
        std::pair<int, std::string> ops;
        std::optional<std::string> failure;  // none: success
        // A presence answer that is refused or cannot be read ends the tick before the operations
        // are asked for, hence 1 instead of 2.
        size_t requests;
    };
    // The two requests are judged differently. For the presence the status counts, and a bad one
    // becomes the failure text. For the operations only the body counts: a 404 with "[]" succeeds,
    // while a 404 page or an error object fails because it is not a list.
    const Case cases[] = {
        {"a presence 401", {401, ""}, {200, "[]"}, "HTTP 401 Unauthorized", 1},
        {"a presence 599", {599, ""}, {200, "[]"}, "HTTP 599 <unknown status code>", 1},
        {"an unreadable peer list", {200, "[{]"}, {200, "[]"}, std::nullopt, 1},
        {"an ops 404 with a page", {200, peers}, {404, "Not Found"}, std::nullopt, 2},
        {"an ops error object", {200, peers}, {500, R"({"error":"x"})"}, std::nullopt, 2},
        {"an empty ops list", {200, peers}, {200, "[]"}, std::nullopt, 2},
        {"ops read whatever the status", {200, peers}, {404, "[]"}, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        // A new server for each row, so its request list holds this tick's requests alone. The
        // method tells the two requests apart: POST is the presence, anything else the operations.
        EditTestServer server([&](const EditRequest& r) {
            return r.head.rfind("POST ", 0) == 0 ? c.presence : c.ops;
        });
        const CollabTickResult got = collab_presence_worker(job_for(server.host_port()));
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), c.requests) << c.what;
        // Worked out from the row's answers, not from `failure`. Rows without a failure text can
        // still fail, such as the unreadable peer list; there only the fact of failing is checked.
        // front() needs a body that is not empty, which each row's operations answer has.
        const bool success = c.ops.second.front() == '[' && c.presence.second == peers;
        EXPECT_EQ(got.ok(), success) << c.what;
        if (c.failure) {
            ASSERT_FALSE(got.ok()) << c.what;
            EXPECT_EQ(std::get<std::string>(got.outcome), *c.failure) << c.what;
        }
        if (got.ok()) {
            EXPECT_EQ(std::get<CollabTickSuccess>(got.outcome).peers.size(), 1u);
            EXPECT_TRUE(std::get<CollabTickSuccess>(got.outcome).msgs.empty());
        }
        // Asserted before the first request is indexed below.
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].head.rfind("POST /files/doc/presence ", 0), 0u) << requests[0].head;
        EXPECT_EQ(requests[0].header("authorization"), "Bearer tok");
        EXPECT_EQ(requests[0].header("content-type"), "application/json");
        EXPECT_EQ(requests[0].header("x-peer-id"), "") << "the tick sends no peer id header";
        if (requests.size() > 1) EXPECT_EQ(requests[1].head.rfind("GET /files/doc/ops?since=0 ", 0), 0u);
    }
}

TEST(TickWorker, AServerThatIsNotThereFailsAtOnce) {
    std::string gone;
    {
        // Started only to obtain a port that was free a moment ago. The server is destroyed at the
        // end of this block, so the worker then connects to an address where nothing listens.
        EditTestServer server([](const EditRequest&) { return 200; });
        gone = server.host_port();
    }
    const CollabTickResult got = collab_presence_worker(job_for(gone));
    ASSERT_FALSE(got.ok());
    // The wording of a connection failure is left open; it only must not be empty.
    EXPECT_FALSE(std::get<std::string>(got.outcome).empty());
}

// ---- applying a tick in the window

class TickApply : public CollabClientFixture {
protected:
    // Counts the notifications of the window and of the first sheet, so a test can tell whether a
    // tick redrew either of them.
    void SetUp() override {
        CollabClientFixture::SetUp();
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->doc_id = "doc-1"; });
        window_watch = app.observe(window.id(), [this] { ++window_redraws; });
        sheet_watch = app.observe(sheet(0).id(), [this] { ++sheet_redraws; });
        // What the set-up left to deliver is not the tick's.
        with([](VantorApp&, ui::Context<VantorApp>&) {});
        // Pending notifications are delivered first and the counters cleared afterwards. In the
        // other order, redraws from the set-up would be counted as the tick's.
        dispatcher->run_until_parked();
        window_redraws = 0;
        sheet_redraws = 0;
    }
    // Hands over the window's current generation, so the result counts as belonging to the present
    // session.
    void apply_tick(CollabTickResult r) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            apply_collab_tick(a, a.collab_client.collab_generation, std::move(r), cx);
        });
    }
    // Builds the result a good tick would return, so these tests need no server.
    static CollabTickResult success(std::vector<ServerPeer> peers, std::vector<collab::ServerMsg> msgs = {}) {
        return CollabTickResult{CollabTickSuccess{std::move(peers), std::move(msgs)}};
    }
    static ServerPeer on(std::string id, std::string sheet, std::optional<CellPos> cursor,
                         std::optional<CellPos> anchor = std::nullopt, uint8_t color = 0) {
        ServerPeer p;
        p.peer_id = std::move(id);
        // Reads the id from the peer, because the parameter has been moved from by now.
        p.name = "Name of " + p.peer_id;
        p.sheet = std::move(sheet);
        p.cursor = cursor;
        p.anchor = anchor;
        p.color = color;
        return p;
    }
    int window_redraws = 0;
    int sheet_redraws = 0;
    ui::Subscription window_watch;
    ui::Subscription sheet_watch;
};

TEST_F(TickApply, OtherPeersSelectionsGoToTheirSheetAndUnchangedOnesRedrawNothing) {
    // Five peers, of which two may appear. The own entry, the one without a cursor and the one on
    // another sheet are left out, which gives p-1 and p-2 in the order of the list.
    const std::vector<ServerPeer> peers = {
        on(uuid_text(kMe), "Sheet 1", CellPos{9, 9}),            // this window: never shown
        on("p-1", "Sheet 1", CellPos{4, 2}),                      // no anchor: the cursor alone
        on("p-2", "Sheet 1", CellPos{1, 1}, CellPos{3, 5}, 7),   // a selection
        on("p-3", "Sheet 1", std::nullopt),                       // no cursor: not shown
        on("p-4", "Elsewhere", CellPos{0, 0}),                    // another sheet
    };
    apply_tick(success(peers));
    const auto& shown = table(0).collab.peer_selections;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].name, "Name of p-1");
    EXPECT_EQ(shown[0].cursor, (datatable::Cell{4, 2}));
    // Without an anchor the selection is a single cell, so the anchor takes the cursor's place.
    EXPECT_EQ(shown[0].anchor, (datatable::Cell{4, 2}));
    EXPECT_EQ(shown[1].anchor, (datatable::Cell{3, 5}));
    const std::vector<ui::Hsla> palette = distinct_peer_colors(palette_of(app).theme);
    // The server's color is an index into a palette whose length depends on the theme. The
    // remainder keeps it in range whatever that length is.
    const ui::Hsla seventh = palette[7 % palette.size()];
    EXPECT_EQ(shown[1].color, (std::array<float, 3>{seventh.h, seventh.s, seventh.l})) << "the colour index wraps";
    const int first = sheet_redraws;
    EXPECT_GT(first, 0);
    // The session keeps the full list, the own entry included; the filtering only affects what the
    // sheet shows.
    EXPECT_EQ(state().collab_client.collab_session->peers.size(), 5u);
    const int redraws = window_redraws;

    // The same list again: the new selections are compared with the shown ones, so a tick each
    // second does not redraw an idle window.
    apply_tick(success(peers));
    EXPECT_EQ(sheet_redraws, first) << "the same selections redraw no sheet";
    EXPECT_EQ(window_redraws, redraws) << "nor the window";

    // p-1 moves one column and p-2 is gone. The new list replaces the old one and is not merged
    // into it, so one selection remains.
    apply_tick(success({on("p-1", "Sheet 1", CellPos{4, 3})}));
    EXPECT_GT(sheet_redraws, first);
    ASSERT_EQ(table(0).collab.peer_selections.size(), 1u);
    apply_tick(success({}));
    EXPECT_TRUE(table(0).collab.peer_selections.empty()) << "a peer that left leaves no box";
}

// A failed tick says nothing about who is present, so the peers and their selections stay as the
// last good tick left them. Only the reachable flag changes, and the next good tick sets it again.
TEST_F(TickApply, AFailureTurnsReachableOffOnceAndKeepsThePeers) {
    apply_tick(success({on("p-1", "Sheet 1", CellPos{1, 1})}));
    ASSERT_TRUE(state().collab_client.collab_session->reachable);
    const int before = window_redraws;
    apply_tick(CollabTickResult{std::string("HTTP 401 Unauthorized")});
    EXPECT_FALSE(state().collab_client.collab_session->reachable);
    EXPECT_EQ(window_redraws, before + 1);
    // The text differs from the first failure's, but the flag is already off, so there is nothing
    // to redraw.
    apply_tick(CollabTickResult{std::string("Couldn't connect to server")});
    EXPECT_EQ(window_redraws, before + 1) << "a second failure changes nothing";
    EXPECT_EQ(state().collab_client.collab_session->peers.size(), 1u);
    EXPECT_EQ(table(0).collab.peer_selections.size(), 1u);
    apply_tick(success({on("p-1", "Sheet 1", CellPos{1, 1})}));
    EXPECT_TRUE(state().collab_client.collab_session->reachable);
}

TEST_F(TickApply, PolledBatchesApplyInSequenceAndAResultOfAnotherGenerationIsDropped) {
    // Gives the session a shared counter, so the test can see that applying batches also stores
    // the last number there: 2 after batches 1 and 2.
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab_client.collab_session->shared_applied_seq = std::make_shared<std::atomic<uint64_t>>(0);
    });
    std::vector<collab::ServerMsg> msgs;
    msgs.push_back(batch(1, {set(0, 0, "polled")}));
    msgs.push_back(batch(2, {set(1, 0, "too")}));
    apply_tick(success({}, std::move(msgs)));
    EXPECT_EQ(text(0, 0), "polled");
    EXPECT_EQ(text(1, 0), "too");
    EXPECT_EQ(last_seq(), 2u);
    EXPECT_EQ(state().collab_client.collab_session->shared_applied_seq->load(), 2u);

    std::vector<collab::ServerMsg> stale;
    // Batch 3 is exactly the next one in sequence and would be applied on its own merits. Only the
    // generation, one higher than the window's, can be the reason it is dropped.
    stale.push_back(batch(3, {set(2, 0, "stale")}));
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        apply_collab_tick(a, a.collab_client.collab_generation + 1, success({}, std::move(stale)), cx);
    });
    EXPECT_EQ(text(2, 0), "");
    EXPECT_EQ(last_seq(), 2u);
}

// A live batch past a gap told of a later number; an empty poll then
// means the missing batches are gone.
TEST_F(TickApply, AnEmptyPollWhileALaterBatchIsKnownPutsTheDocumentOutOfSync) {
    // Nothing has been applied yet, so batch 5 leaves 1 to 4 missing. The gap alone raises no
    // card, since a poll may still bring them.
    apply(batch(5, {set(0, 0, "after a gap")}));
    ASSERT_EQ(cards_with(kOutOfSyncMessage), 0u);
    // The poll answered with no batches although number 5 is known, so waiting longer cannot close
    // the gap. The window says so once, and the sheet takes no more edits.
    apply_tick(success({}));
    EXPECT_EQ(cards_with(kOutOfSyncMessage), 1u);
    EXPECT_TRUE(table(0).edit.view_only);
}

// An ops 404 with an error page: the tick fails whole, so the peers it
// received first are not applied and no batch is.
TEST_F(TickApply, AnOpsPageThatIsNoListAppliesNothing) {
    // The presence answer is good and would put a peer on "Sheet 1". This makes sure that nothing
    // appears because the tick failed, and not because there was nothing to show.
    EditTestServer server([](const EditRequest& r) -> std::pair<int, std::string> {
        if (r.head.rfind("POST ", 0) == 0) return {200, R"([{"peer_id":"p-9","name":"P","color":1,"sheet":"Sheet 1","cursor":[1,1]}])"};
        return {404, "<html>Not Found</html>"};
    });
    const CollabTickResult got = collab_presence_worker(job_for(server.host_port()));
    ASSERT_FALSE(got.ok());
    apply_tick(got);
    EXPECT_TRUE(state().collab_client.collab_session->peers.empty());
    EXPECT_TRUE(table(0).collab.peer_selections.empty());
    EXPECT_FALSE(state().collab_client.collab_session->reachable);
}

// ---- the real server

TEST(TickOnTheRealServer, PresenceListsEveryPeerAndTheOpsFollowTheAppliedNumber) {
    // Built by hand and run without a window, so this checks that the worker and the server agree
    // on the exchange itself.
    RealServer real;
    CollabTickJob j;
    j.server = real.host_port();
    j.presence_url = "http://" + real.host_port() + "/files/" + kRealDoc + "/presence";
    j.ops_url = "http://" + real.host_port() + "/files/" + kRealDoc + "/ops?since=0";
    j.token = "editor-token";
    j.peer_id = kAnn;
    j.name = "Ann";
    j.sheet = "Sales";
    j.cursor = CellPos{2, 1};
    j.anchor = CellPos{2, 1};
    const CollabTickResult first = collab_presence_worker(j);
    // The streamed text is evaluated only when the assertion fails. That matters, because std::get
    // for the string would throw on a successful outcome.
    ASSERT_TRUE(first.ok()) << std::get<std::string>(first.outcome);
    const auto& got = std::get<CollabTickSuccess>(first.outcome);
    ASSERT_EQ(got.peers.size(), 1u) << "the own entry comes back too";
    EXPECT_EQ(got.peers[0].peer_id, kAnn);
    EXPECT_EQ(got.peers[0].sheet, "Sales");
    EXPECT_EQ(got.peers[0].cursor, (CellPos{2, 1}));
    EXPECT_TRUE(got.msgs.empty());

    // Nothing but the token changes, so the refusal can only come from it.
    j.token = "wrong";
    const CollabTickResult refused = collab_presence_worker(j);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(std::get<std::string>(refused.outcome), "HTTP 401 Unauthorized");
}

// ---- two windows on the real server

class TwoWindows : public ProjectFixture {
protected:
    // Both windows live in one app, and the project is saved as a file so that each can open it
    // for itself.
    void SetUp() override {
        ProjectFixture::SetUp();
        second = AppWindows::of(app).open(app);
        save_fixture(sheets_project({"Sales"}), file("shop.vantor"));
    }
    // Runs one change on a window and settles the app afterwards, so the next step starts from its
    // result.
    template <class F>
    void in(AppHandle& w, F&& f) {
        w.update(app, std::forward<F>(f));
        settle();
    }
    // Opens the shop in the window, signed in as `peer`, attached to the
    // real server's document.
    void join(AppHandle& w, const std::string& peer) {
        // Three separate steps, each settled before the next: open the project, sign in, attach to
        // the document. Attaching needs both the sheets and the sign-in to be there.
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("shop.vantor"), std::nullopt, cx); });
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // The names come out as "User 0f" and "User 1f", taken from the first two characters
            // of the ids. The server replaces them with the name that belongs to the token, as the
            // first test checks at its end.
            a.set_collab_server(SignIn{"User " + peer.substr(0, 2), real.host_port(), "editor-token", peer, true}, {}, cx);
        });
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, kRealDoc, 0, cx); });
    }
    // Runs both windows (timers and the ticks' threads) until `done`, at
    // most about 15 s.
    template <class F>
    bool wait(F done) {
        // 1500 rounds of 10 ms are the 15 s of real time, while the windows' clock moves 1500
        // times 50 ms, or 75 s. That leaves room for many ticks. The condition is tested before
        // each round and once more after the last.
        for (int i = 0; i < 1500; ++i) {
            if (done()) return true;
            // The timers follow this clock, but requests run on real threads. Moving the clock
            // alone would not give them time to finish, hence the real sleep below.
            dispatcher->advance_clock(std::chrono::milliseconds(50));
            dispatcher->run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Takes the first tab of the first pane and expects it to be a sheet, which holds for the
    // one-sheet project opened by join.
    SheetHandle sheet_of(AppHandle& w) { return *w.read().workspace.panes.at(0).tabs.at(0).sheet(); }
    std::string cell(AppHandle& w, uint64_t row, uint64_t col) { return sheet_of(w).read().raw_cell_text(row, col); }
    template <class F>
    void user(AppHandle& w, F&& f) {
        sheet_of(w).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            f(t);
            // Tells the sheet's observers about the change, which is made here directly on the
            // table.
            scx.notify();
        });
        settle();
    }
    // Stops the edit senders of both windows.
    void close_senders() {
        for (AppHandle* w : {&main->state, &second->state})
            w->update(app, [](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
    }
    void TearDown() override {
        // The senders stop before the base class takes the windows down. The server is a member
        // and is destroyed only after TearDown, so it is still running at this point.
        close_senders();
        ProjectFixture::TearDown();
    }

    // Declared before the second window. Members are destroyed in reverse order, so the server
    // outlives that window.
    RealServer real;
    std::shared_ptr<AppWindow> second;
};

TEST_F(TwoWindows, ATypedCellARowInsertAndASortReachTheOtherWindowOnceThroughThePoll) {
    join(main->state, kAnn);
    join(second->state, kBob);
    // enter_cell_text is expected to give a false result when the text was taken without
    // complaint.
    user(main->state, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 4, 1, "typed in one")); });
    ASSERT_TRUE(wait([&] { return cell(second->state, 4, 1) == "typed in one"; }));
    // Besides the windows' first metadata documents, the cell once.
    size_t typed = 0;
    // Counts over the whole feed, each comparison adding 0 or 1. An edit sent twice would give 2
    // even though both windows would look right.
    for (const auto& b : real.feed())
        for (const DocOp& op : b.ops)
            if (const auto* set = std::get_if<doc_op::CellSet>(&op)) typed += set->value == "typed in one";
    EXPECT_EQ(typed, 1u) << "once in the feed";

    user(main->state, [](DataTable& t) {
        t.move_cursor(4, 0, false);  // row 5, the typed cell's row
        t.insert_row_above();
    });
    // A row inserted above row 4 pushes the text to row 5. If the insert were applied twice it
    // would be in row 6, which is why the rows on both sides are checked as well.
    ASSERT_TRUE(wait([&] { return cell(second->state, 5, 1) == "typed in one"; }));
    EXPECT_EQ(cell(main->state, 5, 1), "typed in one");
    EXPECT_EQ(cell(second->state, 4, 1), "") << "one row inserted, not two";
    EXPECT_EQ(cell(second->state, 6, 1), "");

    user(main->state, [](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 3, "b"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 1, 3, "c"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 3, "a"));
        t.move_cursor(-5, 2, false);
        t.sort_by_column(3, true);
    });
    // Read from the first window after its sort. The test does not fix what the order should be,
    // only that the other window ends up with the same one.
    const std::string want = cell(main->state, 0, 3) + cell(main->state, 1, 3) + cell(main->state, 2, 3);
    ASSERT_TRUE(wait([&] {
        // Two conditions are needed. The sort must have reached the feed, or the wait could end
        // before it was sent; and the second window must have applied as many batches as the feed
        // holds, or the cells could be compared too early.
        const auto feed = real.feed();
        bool sorted = false;
        for (const auto& b : feed)
            for (const DocOp& op : b.ops) sorted = sorted || std::holds_alternative<doc_op::SortRange>(op);
        return sorted && second->state.read().collab_client.collab_session->applied_seq == feed.size();
    })) << want;
    EXPECT_EQ(cell(second->state, 0, 3) + cell(second->state, 1, 3) + cell(second->state, 2, 3), want);
    // Both windows hold the same column after the sort: sorted once.
    for (uint64_t r = 0; r < 8; ++r)
        for (uint64_t c = 0; c < 4; ++c) EXPECT_EQ(cell(second->state, r, c), cell(main->state, r, c)) << r << "," << c;

    const CollabSession& s2 = *second->state.read().collab_client.collab_session;
    EXPECT_FALSE(s2.realtime) << "no websocket: the poll alone";
    EXPECT_TRUE(s2.reachable);
    EXPECT_EQ(s2.applied_seq, real.feed().size());
    EXPECT_FALSE(s2.out_of_sync);
    // Each window sees the other's presence; the peers show on the sheet.
    ASSERT_TRUE(wait([&] { return !sheet_of(second->state).read().collab.peer_selections.empty(); }));
    EXPECT_EQ(sheet_of(second->state).read().collab.peer_selections[0].name, "Ed") << "the server's name for the token";
}

// With the websocket plane up, both windows go live, and a typed cell
// reaches the other window at once: in less than a second of the windows'
// clock and without a tick of its sync in between.
// The document deleted over HTTP while both windows have it open live:
// each window says so once, keeps what it shows, and takes no more typing
// as if it were shared.
TEST_F(TwoWindows, ADocumentDeletedOnTheServerIsShownInBothWindowsAndStopsTheirEdits) {
    // Works on the same state as the HTTP server, so edits made over either one belong to the same
    // document.
    WsPlane plane(real.state);
    ASSERT_NE(plane.port, 0);
    join(main->state, kAnn);
    join(second->state, kBob);
    auto live = [&](AppHandle& w) { return w.read().collab_client.collab_session->realtime; };
    // Going live takes several exchanges on real threads, so both windows are awaited before
    // anything is typed.
    ASSERT_TRUE(wait([&] { return live(main->state) && live(second->state); }));
    user(main->state, [](DataTable& t) { (void)datatable::enter_cell_text(t, 5, 1, "kept"); });
    // The text has to be in the second window before the document is deleted, since the test later
    // checks that both windows keep it.
    ASSERT_TRUE(wait([&] { return cell(second->state, 5, 1) == "kept"; }));

    // Runs the delete request on the test's own thread, outside both windows, so they can learn of
    // it only from the server.
    ASSERT_TRUE(delete_file_worker(ServerRequest{real.host_port(), "editor-token", kAnn}, kRealDoc));
    auto told = [&](AppHandle& w) { return w.read().collab_client.collab_session->deleted_on_server; };
    ASSERT_TRUE(wait([&] { return told(main->state) && told(second->state); }));
    for (AppHandle* w : {&main->state, &second->state}) {
        // An exact count: a window that reported the deletion again on a later tick would give 2.
        size_t cards = 0;
        for (const auto& card : w->read().notices.notifications) cards += card.message == kDeletedOnServerMessage;
        EXPECT_EQ(cards, 1u);
        EXPECT_TRUE(sheet_of(*w).read().edit.view_only);
        EXPECT_EQ(cell(*w, 5, 1), "kept");
    }
    // The sheet has become view-only, so this typing must leave the cell empty even in the window
    // where it happens.
    user(second->state, [](DataTable& t) { (void)datatable::enter_cell_text(t, 6, 1, "into nothing"); });
    EXPECT_EQ(cell(second->state, 6, 1), "");
    // The deletion is complete on the server too: neither the open session nor the file on disk is
    // left.
    EXPECT_FALSE(real.state->session(collab::Uuid{kDocBytes}));
    EXPECT_FALSE(std::filesystem::exists(real.home.path / "Shop.vantor"));
    plane.halt();
}

TEST_F(TwoWindows, WithTheWebsocketUpATypedCellArrivesLiveAndARowInsertInsertsOneRow) {
    WsPlane plane(real.state);
    ASSERT_NE(plane.port, 0);
    join(main->state, kAnn);
    join(second->state, kBob);
    auto live = [&](AppHandle& w) { return w.read().collab_client.collab_session->realtime; };
    ASSERT_TRUE(wait([&] { return live(main->state) && live(second->state); }));
    EXPECT_TRUE(main->state.read().collab.link->live());

    // Let the first ticks' metadata documents go by.
    ASSERT_TRUE(wait([&] { return second->state.read().collab_client.collab_session->applied_seq == real.feed().size() &&
                                  main->state.read().collab_client.collab_sync_ticks > 1; }));
    // Steps of 5 ms of the windows' clock. The post, the server and the
    // transport run on real threads: give them real time on a loaded
    // machine while the windows' clock moves slowly.
    auto steps = [&](int count, auto done) {
        // A round moves the windows' clock by 5 ms but waits 20 ms of real time, so 150 rounds
        // allow 3 s for the network within 750 ms of window time.
        for (int i = 0; i < count; ++i) {
            if (done()) return true;
            dispatcher->advance_clock(std::chrono::milliseconds(5));
            dispatcher->run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    // At most 750 ms of the windows' clock, under a tick's second.
    auto quick_wait = [&](auto done) { return steps(150, done); };
    // The other window's tick arms its next second once its poll has been
    // answered, so a cell typed while a tick is due or in flight could reach
    // it by that poll. The cell is typed just after an answer came in, when
    // the next poll is a whole second away: the window is marked unreachable
    // here and each answered tick marks it reachable again.
    second->state.update(app, [](VantorApp& a, ui::Context<VantorApp>&) {
        a.collab_client.collab_session->reachable = false;
    });
    // 400 rounds are 2000 ms of the windows' clock, enough for a tick to come due and be answered.
    ASSERT_TRUE(steps(400, [&] {
        return second->state.read().collab_client.collab_session->reachable;
    })) << "a tick's answer";
    // Read right after an answered tick. If the number is the same once the text has arrived, no
    // further tick began in between, so the websocket brought it.
    const uint64_t ticks = second->state.read().collab_client.collab_sync_ticks;
    user(main->state, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2, 2, "live")); });
    ASSERT_TRUE(quick_wait([&] { return cell(second->state, 2, 2) == "live"; }));
    EXPECT_EQ(second->state.read().collab_client.collab_sync_ticks, ticks) << "not by the poll";
    size_t typed = 0;
    for (const auto& b : real.feed())
        for (const DocOp& op : b.ops)
            if (const auto* set = std::get_if<doc_op::CellSet>(&op)) typed += set->value == "live";
    EXPECT_EQ(typed, 1u) << "once in the feed";

    user(main->state, [](DataTable& t) {
        t.move_cursor(2, 0, false);
        t.insert_row_above();
    });
    // Uses the coarser wait, because only the result matters here. The insert may also be seen by
    // a poll, and it must still move the text by one row: from 2 to 3, with rows 2 and 4 empty.
    ASSERT_TRUE(wait([&] { return cell(second->state, 3, 2) == "live"; }));
    EXPECT_EQ(cell(second->state, 2, 2), "");
    EXPECT_EQ(cell(second->state, 4, 2), "") << "one row, not two";
    EXPECT_TRUE(second->state.read().collab_client.collab_session->reachable);
    EXPECT_FALSE(second->state.read().collab_client.collab_session->out_of_sync);
    plane.halt();
    // The session's flag and the link itself must both leave the live state; the link is checked
    // next.
    ASSERT_TRUE(wait([&] { return !live(second->state); })) << "the link goes down with the plane";
    EXPECT_FALSE(second->state.read().collab.link->live());
}

}  // namespace
}  // namespace vantorix::testing
