// Two windows of one program on the real server, end to end, each opening
// the document from the server section as a user does: edits made while the
// server is down, journaled across the window's close and merged exactly
// once at the next open after the server came back on its port over its
// folder; a sort that reaches the other window over the websocket once; and
// rows, columns and a rename taken in turns, after which both windows hold
// the server's cells; Ctrl+Z after a peer deleted rows above taking back
// only the own edits, where they moved, and Ctrl+Z after a peer's format
// leaving that format everywhere; two users typing into one cell at once, both
// windows ending on the text the server kept; two users moving sheet tabs
// at once, or changing one sheet's layout, name or chart at once, both
// windows ending on what the server kept; two users inserting a chart at
// once, both charts kept everywhere; a sheet's rules, layout, filter and chart holding in
// the other window, a later one and the saved file; a sheet added while
// shared carrying both users' cells, and an edit just after a peer removed
// it told as refused; a window that opens the
// document after renames changing the renamed sheet and Paper with the
// others, before and after the server starts again.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collab-server/history.h"
#include "collab-server/http_api.h"
#include "collab-server/http_serve.h"
#include "collab-server/scan.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/selection/filter.h"
#include "src/actions/default_keys.h"
#include "src/app/app_windows.h"
#include "src/collab/collab_attach.h"
#include "src/collab/edit_journal.h"
#include "src/collab/remote_apply.h"
#include "src/collab/sheet_meta_sync.h"
#include "src/collab/tests/real_server.h"
#include "src/collab/tests/ws_plane.h"
#include "src/core/actions.h"
#include "src/core/uuid.h"
#include "src/plots/plot_render.h"
#include "src/project/version_history.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTwoWindowRunsTestAnn = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
const std::string kTwoWindowRunsTestBob = "1f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f1";

// The server's HTTP API served on 127.0.0.1 at `port` (0: any free port).
class HttpOnPort {
public:
    HttpOnPort(std::shared_ptr<collab::ServerState> state, std::uint16_t port) {
        namespace asio = boost::asio;
        collab::http::RouterOptions options;
        options.blocking = blocking_.get_executor();
        auto router = collab::http::serving_router(collab::http::collab_router(std::move(state), std::move(options)));
        asio::ip::tcp::acceptor listener(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port));
        port_ = listener.local_endpoint().port();
        asio::co_spawn(io_, collab::runtime::serve_http(std::move(listener), std::move(router), std::nullopt, stop_),
                       asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~HttpOnPort() {
        boost::asio::post(io_, [stop = stop_] { stop->stop(); });
        io_.stop();
        thread_.join();
        blocking_.join();
    }
    HttpOnPort(const HttpOnPort&) = delete;
    HttpOnPort& operator=(const HttpOnPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    boost::asio::io_context io_{1};
    boost::asio::thread_pool blocking_{4};
    std::shared_ptr<collab::runtime::TaskStop> stop_ = std::make_shared<collab::runtime::TaskStop>();
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The writers of one journal in one process, as the attach and the senders
// use them.
TEST(JournalWriters, OneFileHoldsEveryWritersListAndAnEndedWritersListGoesToTheNextClaim) {
    collab::testing::Home home;
    const fs::path path = home.path / "doc.json";
    const Uuid sheet = sheet_id_for_name("Sales");
    auto op = [&](uint32_t row) { return DocOp{doc_op::CellSet{sheet, row, 0, "r" + std::to_string(row)}}; };
    auto rows = [&]() {
        std::vector<uint32_t> out;
        for (const DocOp& o : collab_journal::read_journal(path).ops) out.push_back(std::get<doc_op::CellSet>(o).row);
        return out;
    };
    {
        const std::vector<DocOp> last_session{op(1), op(2)};
        std::ofstream(path, std::ios::binary) << collab_journal::journal_text(last_session);
    }
    const collab_journal::Claim first = collab_journal::claim_journal(path);
    EXPECT_EQ(first.replay.ops.size(), 2u) << "nobody writes the file: its content replays";
    const collab_journal::Claim second = collab_journal::claim_journal(path);
    EXPECT_TRUE(second.replay.ops.empty()) << "the first writer still delivers its own list";
    EXPECT_NE(first.owner, second.owner);

    EXPECT_FALSE(collab_journal::write_journal_list(path, first.owner, {op(1), op(2), op(3)}));
    EXPECT_FALSE(collab_journal::write_journal_list(path, second.owner, {op(7)}));
    EXPECT_EQ(rows(), (std::vector<uint32_t>{1, 2, 3, 7})) << "neither list overwrites the other";
    EXPECT_FALSE(collab_journal::write_journal_list(path, first.owner, {}));
    EXPECT_EQ(rows(), (std::vector<uint32_t>{7}));

    collab_journal::leave_journal(path, second.owner);
    EXPECT_EQ(rows(), (std::vector<uint32_t>{7})) << "an ended writer's list stays for the next open";
    const collab_journal::Claim third = collab_journal::claim_journal(path);
    ASSERT_EQ(third.replay.ops.size(), 1u) << "the next claim takes it, though the first writer still runs";
    EXPECT_EQ(std::get<doc_op::CellSet>(third.replay.ops[0]).row, 7u);
    const collab_journal::Claim fourth = collab_journal::claim_journal(path);
    EXPECT_TRUE(fourth.replay.ops.empty()) << "and only once";
    EXPECT_FALSE(collab_journal::write_journal_list(path, third.owner, {}));
    EXPECT_FALSE(fs::exists(path)) << "every list empty: the file goes";
    collab_journal::leave_journal(path, first.owner);
    for (const auto* c : {&third, &fourth}) collab_journal::leave_journal(path, c->owner);
}

// The whole real server (HTTP API and websocket plane) over a folder of its
// own holding "Shop.vantor", which can stop and start again on the same
// ports over the same folder: a new process's state, every document's
// numbers from 0 again.
struct StoppableServer {
    StoppableServer() {
        collab::testing::write_project(home.path / "Shop.vantor", kDocBytes);
        start();
    }
    ~StoppableServer() { stop(); }
    void start() {
        state = std::make_shared<collab::ServerState>(
            home.path, collab::IdentityMap{{"editor-token", {"u-editor", "Ed", collab::Role::Editor}}});
        collab::catalog::scan(*state);
        http.emplace(state, port);
        port = http->port();
        if (!plane) {
            plane = std::make_unique<WsPlane>(state);
        } else {
            plane->state = state;
            plane->start();
        }
    }
    void stop() {
        if (plane) plane->halt();
        http.reset();
        state.reset();
    }
    // The HTTP API alone goes away and comes back on its port, the state
    // (numbers, op log) kept: a network that drops and returns.
    void pause_http() { http.reset(); }
    void resume_http() { http.emplace(state, port); }
    // The server starts again knowing only `token`: the window's token is
    // no longer accepted.
    void restart_with_only(const std::string& token) {
        stop();
        state = std::make_shared<collab::ServerState>(
            home.path, collab::IdentityMap{{token, {"u-other", "Other", collab::Role::Editor}}});
        collab::catalog::scan(*state);
        http.emplace(state, port);
    }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(port); }
    // The batches of the running server's session, in order.
    std::vector<collab::server_msg::ApplyCells> feed() {
        std::vector<collab::server_msg::ApplyCells> out;
        if (!state) return out;
        auto session = state->get_or_open_session(collab::Uuid{kDocBytes});
        if (!session) return out;
        for (auto& m : (*session)->ops_since(0).value_or(std::vector<collab::ServerMsg>{}))
            if (auto* a = std::get_if<collab::server_msg::ApplyCells>(&m)) out.push_back(std::move(*a));
        return out;
    }

    collab::testing::Home home;
    std::shared_ptr<collab::ServerState> state;
    std::uint16_t port = 0;
    std::optional<HttpOnPort> http;
    std::unique_ptr<WsPlane> plane;
};

class TwoWindowRuns : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        if (const char* t = std::getenv("TMPDIR")) old_tmp = t;
        ::setenv("TMPDIR", copies.path.c_str(), 1);
        ASSERT_TRUE(server.plane->started);
    }
    void TearDown() override {
        for (const auto& w : AppWindows::of(app).all())
            w->state.update(app, [](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
        ProjectFixture::TearDown();
        if (old_tmp) ::setenv("TMPDIR", old_tmp->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    // The server's copy of the shared document as it holds it now.
    collab::DocState server_doc() {
        auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes});
        return session ? (*session)->state_copy() : collab::DocState{};
    }

    template <class F>
    void in(AppWindow& w, F&& f) {
        w.state.update(app, std::forward<F>(f));
        settle();
    }
    // Runs every window (timers, the ticks' threads, the live link) until
    // `done`, at most about 30 s.
    template <class F>
    bool wait(F done, int rounds = 3000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            dispatcher->advance_clock(std::chrono::milliseconds(50));
            dispatcher->run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Short steps of the windows' clock, so that the once-a-second sync
    // does not run while it waits.
    template <class F>
    bool quick_wait(F done) {
        for (int i = 0; i < 150; ++i) {
            if (done()) return true;
            dispatcher->advance_clock(std::chrono::milliseconds(5));
            dispatcher->run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    void sign_in(AppWindow& w, const std::string& peer) {
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.set_collab_server(SignIn{"User " + peer.substr(0, 2), server.host_port(), "editor-token", peer, true},
                                {ServerFile{kRealDoc, "", "Shop.vantor"}}, cx);
        });
    }
    // Opens the document from the server section, leaving unsaved changes
    // unsaved, and waits for the copy's load to attach it.
    void open_doc(AppWindow& w) {
        const uint64_t before = w.state.read().collab_client.collab_generation;
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.confirm_unsaved_changes(project_action::OpenServerFile{kRealDoc}, w.window, cx);
        });
        if (w.window->active_prompt()) {
            w.window->answer_prompt(1);  // "Don't Save"
            settle();
        }
        ASSERT_TRUE(wait([&] { return w.state.read().collab_client.collab_generation > before; })) << "the copy attaches";
        ASSERT_TRUE(w.state.read().collab_client.collab_session);
        ASSERT_EQ(w.state.read().collab_client.collab_session->doc_id, kRealDoc);
    }
    SheetHandle sheet_of(AppWindow& w) { return *w.state.read().workspace.panes.at(0).tabs.at(0).sheet(); }
    std::string cell(AppWindow& w, uint64_t row, uint64_t col) { return sheet_of(w).read().raw_cell_text(row, col); }
    template <class F>
    void user(AppWindow& w, F&& f) {
        sheet_of(w).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            f(t);
            scx.notify();
        });
        settle();
    }
    static size_t cards_with(AppWindow& w, std::string_view message) {
        size_t n = 0;
        for (const auto& card : w.state.read().notices.notifications) n += card.message == message;
        return n;
    }
    // Closes a further window as its close button does, leaving its changes
    // unsaved.
    void close_window(std::shared_ptr<AppWindow>& w) {
        if (!w->window->request_close()) {
            dispatcher->run_until_parked();
            ASSERT_NE(w->window->active_prompt(), nullptr);
            w->window->answer_prompt(1);  // "Don't Save"
        }
        settle();
        const auto& open_windows = AppWindows::of(app).all();
        ASSERT_EQ(std::find(open_windows.begin(), open_windows.end(), w), open_windows.end()) << "closed";
        w.reset();
        settle();
    }
    std::vector<std::string> journal_sets(const fs::path& journal) {
        const collab_journal::Replay kept = collab_journal::read_journal(journal);
        EXPECT_FALSE(kept.set_aside);
        std::vector<std::string> texts;
        for (const DocOp& op : kept.ops)
            if (const auto* set = std::get_if<doc_op::CellSet>(&op)) texts.push_back(set->value.value_or("<cleared>"));
        EXPECT_EQ(texts.size(), kept.ops.size()) << "cell sets alone";
        return texts;
    }
    const CollabSession& session_of(AppWindow& w) { return *w.state.read().collab_client.collab_session; }
    bool in_step(AppWindow& w) { return session_of(w).applied_seq == server.feed().size(); }
    // Both windows idle: two of their sync ticks have run since the last
    // look (each sends what changed in its sheets' metadata), both have
    // applied the whole feed, and the feed did not grow meanwhile. What was
    // queued before a server goes down is then on the server, not in an
    // offline journal.
    bool settle_both(AppWindow& a, AppWindow& b) {
        auto ticks = [](AppWindow& w) { return w.state.read().collab_client.collab_sync_ticks; };
        for (int round = 0; round < 20; ++round) {
            const size_t fed = server.feed().size();
            const uint64_t ta = ticks(a), tb = ticks(b);
            if (!wait([&] { return ticks(a) >= ta + 2 && ticks(b) >= tb + 2 && in_step(a) && in_step(b); }))
                return false;
            if (server.feed().size() == fed) return true;
        }
        return false;
    }
    // A second window beside the fixture's own, Ann signed in there and Bob
    // in the first, both on the document with their live links up; none
    // when the links do not come up.
    std::shared_ptr<AppWindow> open_live_pair() {
        std::shared_ptr<AppWindow> first = AppWindows::of(app).open(app);
        AppWindow& second = *main;
        sign_in(*first, kTwoWindowRunsTestAnn);
        sign_in(second, kTwoWindowRunsTestBob);
        open_doc(*first);
        open_doc(second);
        if (!wait([&] { return session_of(*first).realtime && session_of(second).realtime; })) return nullptr;
        return first;
    }
    // The texts of every cell set in the feed whose text begins with `prefix`,
    // in the feed's order.
    std::vector<std::string> feed_sets(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& b : server.feed())
            for (const DocOp& op : b.ops)
                if (const auto* set = std::get_if<doc_op::CellSet>(&op))
                    if (set->value && set->value->rfind(prefix, 0) == 0) out.push_back(*set->value);
        return out;
    }

    StoppableServer server;
    TestFolder copies{"vx-server-copies-"};
    std::optional<std::string> old_tmp;
};

std::string offline(int i) { return "offline " + std::to_string(i); }

// The server goes away under two windows; the first keeps working, is
// closed, and the server comes back on its port over its folder. The
// second window learns that its copy is out of step; the first window's
// next open merges its 50 edits once, and every window shows them.
TEST_F(TwoWindowRuns, FiftyEditsMadeWhileTheServerIsDownReachItOnceAtTheNextOpen) {
    constexpr int kEdits = 50;
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(wait([&] { return in_step(second) && session_of(second).applied_seq > 0; }))
        << "the windows' first metadata documents went by";

    server.stop();
    ASSERT_TRUE(wait([&] { return !session_of(*first).reachable; })) << "the tick fails";
    EXPECT_FALSE(session_of(*first).out_of_sync);
    for (int i = 0; i < kEdits; ++i)
        user(*first, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2 + i, 1, offline(i))); });
    EXPECT_EQ(cell(*first, 2 + kEdits - 1, 1), offline(kEdits - 1));
    EXPECT_FALSE(session_of(*first).reachable);

    const std::optional<fs::path> journal = collab_journal::journal_path(server.host_port(), kRealDoc);
    ASSERT_TRUE(journal);
    close_window(first);
    ASSERT_TRUE(fs::exists(*journal)) << "the close journaled the queue";
    std::vector<std::string> want;
    for (int i = 0; i < kEdits; ++i) want.push_back(offline(i));
    EXPECT_EQ(journal_sets(*journal), want) << "all 50, in order, once, and nothing else";

    const std::uint16_t port = server.port;
    server.start();
    ASSERT_EQ(server.port, port);
    const std::string out_of_sync(kOutOfSyncMessage);
    ASSERT_TRUE(wait([&] { return cards_with(second, out_of_sync) > 0; })) << "the second window's copy is stale";
    // The poll and the live link both see it: still one card.
    const uint64_t ticks = second.state.read().collab_client.collab_sync_ticks;
    ASSERT_TRUE(wait([&] { return second.state.read().collab_client.collab_sync_ticks >= ticks + 3; }));
    EXPECT_EQ(cards_with(second, out_of_sync), 1u);
    EXPECT_TRUE(sheet_of(second).read().edit.view_only);

    // A fresh window with the same HOME signs in and opens the document.
    std::shared_ptr<AppWindow> again = AppWindows::of(app).open(app);
    sign_in(*again, kTwoWindowRunsTestAnn);
    open_doc(*again);
    const std::string merged = "Merged 50 offline edit(s) from your last session.";
    EXPECT_EQ(cards_with(*again, merged), 1u);
    ASSERT_TRUE(wait([&] { return feed_sets("offline ").size() >= want.size(); }));
    ASSERT_TRUE(wait([&] { return in_step(*again) && !fs::exists(*journal); })) << "delivered, the journal goes";
    EXPECT_EQ(feed_sets("offline "), want) << "each edit once, in order";
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(cell(*again, 2 + i, 1), offline(i)) << "the replaying window shows it";
    EXPECT_EQ(cards_with(*again, merged), 1u) << "the card once";
    EXPECT_FALSE(session_of(*again).out_of_sync);

    // The first window goes on working until the new session's numbers
    // pass the stale window's: that window takes none of these batches
    // for the ones it is missing.
    const uint64_t stale = session_of(second).applied_seq;
    // Each edit is awaited on the server's feed before the next is typed,
    // so each takes a number of its own however busy the machine is.
    for (uint64_t k = 0; server.feed().size() <= stale + 2; ++k) {
        ASSERT_LT(k, stale + 10);
        const size_t before = server.feed().size();
        user(*again, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2 + k, 2, "after " + std::to_string(k))); });
        ASSERT_TRUE(wait([&] { return server.feed().size() > before && in_step(*again); }));
    }
    const uint64_t ticked = second.state.read().collab_client.collab_sync_ticks;
    ASSERT_TRUE(wait([&] { return second.state.read().collab_client.collab_sync_ticks >= ticked + 3; }));
    EXPECT_EQ(session_of(second).applied_seq, stale);
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(cell(second, 2 + i, 1), "") << "still the old copy";
    for (uint64_t r = 0; r < 12; ++r) EXPECT_EQ(cell(second, 2 + r, 2), "") << r;
    open_doc(second);
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(cell(second, 2 + i, 1), offline(i)) << "the reopened window";
    EXPECT_FALSE(session_of(second).out_of_sync);
    EXPECT_FALSE(sheet_of(second).read().edit.view_only);
    ASSERT_TRUE(wait([&] { return in_step(second) && in_step(*again); }));
    EXPECT_EQ(feed_sets("offline "), want) << "nothing sent twice";
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(cell(*again, 2 + i, 1), offline(i));
    EXPECT_EQ(cards_with(second, merged), 0u);
}

// Two windows of one user (one HOME) on the same document both work while
// the server is down and are both closed: one journal holds both windows'
// edits, and the next open merges every one of them once.
TEST_F(TwoWindowRuns, TwoWindowsOfOneUserBothOfflineKeepEveryEditForTheNextOpen) {
    std::shared_ptr<AppWindow> first = AppWindows::of(app).open(app);
    std::shared_ptr<AppWindow> second = AppWindows::of(app).open(app);
    sign_in(*first, kTwoWindowRunsTestAnn);
    sign_in(*second, kTwoWindowRunsTestBob);
    open_doc(*first);
    open_doc(*second);
    ASSERT_TRUE(wait([&] { return in_step(*first) && in_step(*second) && session_of(*second).applied_seq > 0; }));
    ASSERT_TRUE(settle_both(*first, *second));

    server.stop();
    ASSERT_TRUE(wait([&] { return !session_of(*first).reachable && !session_of(*second).reachable; }));
    std::vector<std::string> want;
    for (int i = 0; i < 20; ++i) {
        user(*first, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2 + i, 1, offline(i))); });
        want.push_back(offline(i));
    }
    for (int i = 0; i < 3; ++i) {
        const std::string text = "offline second " + std::to_string(i);
        user(*second, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2 + i, 3, text)); });
        want.push_back(text);
    }
    const std::optional<fs::path> journal = collab_journal::journal_path(server.host_port(), kRealDoc);
    ASSERT_TRUE(journal);
    close_window(first);
    close_window(second);
    std::vector<std::string> kept = journal_sets(*journal);
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> sorted = want;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(kept, sorted) << "both windows' edits, once each";

    server.start();
    std::shared_ptr<AppWindow> again = AppWindows::of(app).open(app);
    sign_in(*again, kTwoWindowRunsTestAnn);
    open_doc(*again);
    EXPECT_EQ(cards_with(*again, "Merged 23 offline edit(s) from your last session."), 1u);
    ASSERT_TRUE(wait([&] { return in_step(*again) && !fs::exists(*journal); }));
    std::vector<std::string> fed = feed_sets("offline ");
    std::sort(fed.begin(), fed.end());
    EXPECT_EQ(fed, sorted) << "each once";
    for (int i = 0; i < 20; ++i) EXPECT_EQ(cell(*again, 2 + i, 1), offline(i));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cell(*again, 2 + i, 3), "offline second " + std::to_string(i));
}

// The server comes back while the window's edit sender waits out a pause
// with edits it could not deliver, and the user reopens the document at
// once: the edits reach the server once, under the new open's replay, and
// show in the window that made them.
TEST_F(TwoWindowRuns, ADocumentReopenedWhileItsEditsWaitForTheServerSendsThemOnce) {
    constexpr int kEdits = 5;
    std::shared_ptr<AppWindow> first = AppWindows::of(app).open(app);
    AppWindow& second = *main;
    sign_in(*first, kTwoWindowRunsTestAnn);
    sign_in(second, kTwoWindowRunsTestBob);
    open_doc(*first);
    open_doc(second);
    ASSERT_TRUE(wait([&] { return session_of(*first).realtime && in_step(*first) && in_step(second); }));

    server.stop();
    ASSERT_TRUE(wait([&] { return !session_of(*first).reachable; }));
    for (int i = 0; i < kEdits; ++i)
        user(*first, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2 + i, 1, offline(i))); });
    // Attempts 0.5, 1 and 2 s apart fail; the sender is in the middle of
    // its 4 s pause (3.5 to 7.5 s after the first attempt).
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    server.start();
    open_doc(*first);
    EXPECT_EQ(cards_with(*first, "Merged 5 offline edit(s) from your last session."), 1u);
    std::vector<std::string> want;
    for (int i = 0; i < kEdits; ++i) want.push_back(offline(i));
    ASSERT_TRUE(wait([&] { return feed_sets("offline ").size() >= want.size(); }));
    // Past the old sender's pause: a second copy would have come by now.
    EXPECT_FALSE(wait([&] { return feed_sets("offline ").size() > want.size(); }, 500));
    EXPECT_EQ(feed_sets("offline "), want) << "each edit once, in order";
    const std::optional<fs::path> journal = collab_journal::journal_path(server.host_port(), kRealDoc);
    ASSERT_TRUE(journal);
    EXPECT_FALSE(fs::exists(*journal));
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(cell(*first, 2 + i, 1), offline(i));
    open_doc(second);
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(cell(second, 2 + i, 1), offline(i)) << "the other window";
}

// With the websocket up, a sort in one window sorts the other window's
// sheet once: at once, without a tick of its sync between, and the polls
// after it bring nothing that sorts again.
TEST_F(TwoWindowRuns, ASortReachesTheOtherWindowOverTheWebsocketOnce) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    user(*first, [](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "b"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 1, 1, "c"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 1, "a"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 1, 0, "West"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 0, "North"));
    });
    ASSERT_TRUE(wait([&] { return cell(second, 2, 0) == "North"; }));
    ASSERT_TRUE(wait([&] { return in_step(second) && in_step(*first) && first->state.read().collab_client.collab_sync_ticks > 1; }));

    const uint64_t ticks = second.state.read().collab_client.collab_sync_ticks;
    user(*first, [](DataTable& t) {
        t.select_cell(0, 1, false);
        t.sort_by_column(1, true);
    });
    ASSERT_EQ(cell(*first, 0, 1) + cell(*first, 1, 1) + cell(*first, 2, 1), "abc");
    ASSERT_EQ(cell(*first, 0, 0) + cell(*first, 1, 0) + cell(*first, 2, 0), "NorthEastWest") << "whole rows move";
    ASSERT_TRUE(quick_wait([&] { return cell(second, 0, 1) == "a"; }));
    EXPECT_EQ(second.state.read().collab_client.collab_sync_ticks, ticks) << "live, not by the poll";
    auto column = [&](AppWindow& w, uint64_t col) { return cell(w, 0, col) + cell(w, 1, col) + cell(w, 2, col); };
    EXPECT_EQ(column(second, 1), "abc");
    EXPECT_EQ(column(second, 0), "NorthEastWest");

    // Several polls later: still sorted once, and the sort is in the feed once.
    ASSERT_TRUE(wait([&] { return second.state.read().collab_client.collab_sync_ticks >= ticks + 3; }));
    size_t sorts = 0;
    for (const auto& b : server.feed())
        for (const DocOp& op : b.ops) sorts += std::holds_alternative<doc_op::SortRange>(op);
    EXPECT_EQ(sorts, 1u);
    EXPECT_TRUE(in_step(second));
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 3; ++c) EXPECT_EQ(cell(second, r, c), cell(*first, r, c)) << r << "," << c;
    EXPECT_EQ(column(second, 1), "abc");
    EXPECT_TRUE(session_of(second).realtime);
    EXPECT_FALSE(session_of(second).out_of_sync);
}

// Two users take turns at the structure of one sheet (rows and columns in
// and out, a rename) and at its cells: after each turn both windows and
// the server's document hold the same cells under the same name.
TEST_F(TwoWindowRuns, RowsColumnsAndARenameLeaveBothWindowsAndTheServerAlike) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    user(*first, [](DataTable& t) {
        for (uint64_t r = 0; r < 4; ++r)
            for (uint64_t c = 0; c < 3; ++c)
                EXPECT_FALSE(datatable::enter_cell_text(t, r, c, std::string(1, char('a' + r)) + std::to_string(c)));
    });
    auto server_cells = [&] {
        std::map<std::pair<uint32_t, uint32_t>, std::string> out;
        auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes});
        if (!session) return out;
        const collab::DocState doc = (*session)->state_copy();
        if (doc.sheets.empty()) return out;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 6; ++c)
                if (const std::string* text = doc.sheets.front().cells->get(collab::CellKey{r, c})) out[{r, c}] = *text;
        return out;
    };
    auto window_cells = [&](AppWindow& w) {
        std::map<std::pair<uint32_t, uint32_t>, std::string> out;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 6; ++c)
                if (std::string text = cell(w, r, c); !text.empty()) out[{r, c}] = text;
        return out;
    };
    auto alike = [&](const char* turn) {
        SCOPED_TRACE(turn);
        // The edit reaches the server, then the other window.
        (void)wait([&] {
            const auto held = server_cells();
            return in_step(*first) && in_step(second) && window_cells(*first) == held && window_cells(second) == held;
        });
        EXPECT_EQ(window_cells(*first), server_cells());
        EXPECT_EQ(window_cells(second), server_cells());
    };
    alike("typed");

    user(*first, [](DataTable& t) { EXPECT_FALSE(t.insert_blank_row(1)); });
    alike("a row inserted");
    EXPECT_EQ(cell(second, 2, 0), "b0");
    user(second, [](DataTable& t) { EXPECT_FALSE(t.delete_cols_with_history({0})); });
    alike("a column deleted");
    EXPECT_EQ(cell(*first, 0, 0), "a1");
    user(second, [](DataTable& t) { EXPECT_FALSE(t.insert_blank_col(1)); });
    alike("a column inserted");
    user(*first, [](DataTable& t) { EXPECT_FALSE(t.delete_rows_with_history({0, 1})); });
    alike("two rows deleted");
    EXPECT_EQ(cell(second, 0, 0), "b1");

    in(*first, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Renamed", cx); });
    EXPECT_TRUE(wait([&] { return second.state.read().workspace.panes.at(0).tabs.at(0).name == "Renamed"; }));
    alike("renamed");
    if (auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes}); session)
        EXPECT_EQ((*session)->state_copy().sheets.front().name, "Renamed");
    user(second, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 5, 2, "after the rename")); });
    alike("typed after the rename");
    EXPECT_EQ(cell(*first, 5, 2), "after the rename");
}

// Ctrl+Z in a shared sheet takes back only what its user did, where it
// now is: after a peer deleted rows above and typed there, Ann's undo
// clears her own formula and text on the rows they moved to, not the
// peer's text nor what took their old rows, and Ctrl+Y types them there
// again. The formula's reference follows the deletion on the server too.
// Both windows and the server agree at every step.
TEST_F(TwoWindowRuns, UndoAfterAPeersRowDeletionTakesBackOnlyTheOwnEditsWhereTheyMoved) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    using Cells = std::map<std::pair<uint32_t, uint32_t>, std::string>;
    auto server_cells = [&] {
        Cells out;
        const collab::DocState doc = server_doc();
        if (doc.sheets.empty()) return out;
        for (uint32_t r = 0; r < 12; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                if (const std::string* text = doc.sheets.front().cells->get(collab::CellKey{r, c})) out[{r, c}] = *text;
        return out;
    };
    auto window_cells = [&](AppWindow& w) {
        Cells out;
        for (uint32_t r = 0; r < 12; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                if (std::string text = cell(w, r, c); !text.empty()) out[{r, c}] = text;
        return out;
    };
    auto everywhere = [&](const Cells& want, const char* when) {
        SCOPED_TRACE(when);
        (void)wait([&] {
            return in_step(*first) && in_step(second) && server_cells() == want && window_cells(*first) == want &&
                   window_cells(second) == want;
        });
        EXPECT_EQ(server_cells(), want);
        EXPECT_EQ(window_cells(*first), want);
        EXPECT_EQ(window_cells(second), want);
    };
    user(second, [](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 5, 1, "21"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 7, 0, "row 8"));
    });
    everywhere({{{0, 0}, "East"}, {{5, 1}, "21"}, {{7, 0}, "row 8"}}, "the peer's texts");
    user(*first, [](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 5, 0, "ann"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 5, 2, "=B6*2"));
    });
    everywhere({{{0, 0}, "East"}, {{5, 0}, "ann"}, {{5, 1}, "21"}, {{5, 2}, "=B6*2"}, {{7, 0}, "row 8"}},
               "Ann's text and formula");

    user(second, [](DataTable& t) {
        EXPECT_FALSE(t.delete_rows_with_history({1, 2}));
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "bob"));
    });
    const Cells both = {{{0, 0}, "East"}, {{0, 1}, "bob"}, {{3, 0}, "ann"},
                        {{3, 1}, "21"},   {{3, 2}, "=B4*2"}, {{5, 0}, "row 8"}};
    everywhere(both, "the peer's deletion and text");

    ASSERT_TRUE(bind_default_keys(app).ok());
    auto& wa = static_cast<ui::TestWindow&>(*first->window);
    user(*first, [](DataTable& t) {
        t.view.cursor = datatable::Cell{10, 3};
        t.view.selection_anchor.reset();
    });
    wa.focus(sheet_of(*first).read().frame.focus_handle);
    wa.draw();
    ASSERT_TRUE(wa.simulate_keystrokes("ctrl-z"));
    settle();
    everywhere({{{0, 0}, "East"}, {{0, 1}, "bob"}, {{3, 0}, "ann"}, {{3, 1}, "21"}, {{5, 0}, "row 8"}},
               "the formula undone");
    ASSERT_TRUE(wa.simulate_keystrokes("ctrl-z"));
    settle();
    const Cells undone = {{{0, 0}, "East"}, {{0, 1}, "bob"}, {{3, 1}, "21"}, {{5, 0}, "row 8"}};
    everywhere(undone, "the text undone");
    ASSERT_TRUE(wa.simulate_keystrokes("ctrl-z"));
    settle();
    everywhere(undone, "nothing more of Ann's to undo");
    ASSERT_TRUE(wa.simulate_keystrokes("ctrl-y ctrl-y"));
    settle();
    everywhere(both, "both redone");
    EXPECT_EQ(sheet_of(*first).read().stored_value_text(3, 2), "42");
    EXPECT_EQ(sheet_of(second).read().stored_value_text(3, 2), "42");
}

// Both users type into the same cells before either sees the other's
// text: whichever the server ordered last stands in both windows and in
// the server's document, cell by cell.
TEST_F(TwoWindowRuns, TwoUsersTypingIntoOneCellAtOnceEndOnTheServersText) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    auto server_cell = [&](uint32_t row, uint32_t col) {
        auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes});
        if (!session) return std::string("<no session>");
        const collab::DocState doc = (*session)->state_copy();
        const std::string* text = doc.sheets.front().cells->get(collab::CellKey{row, col});
        return text ? *text : std::string();
    };
    for (uint32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const uint32_t row = 2 + round;
        // Neither window runs between the two edits, so each is typed over
        // a cell that does not show the other's text yet.
        for (AppWindow* w : {first.get(), &second})
            sheet_of(*w).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                EXPECT_FALSE(datatable::enter_cell_text(t, row, 1, w == &second ? "from Bob" : "from Ann"));
                EXPECT_FALSE(datatable::enter_cell_text(t, row, 2, w == &second ? "Bob again" : "Ann again"));
                scx.notify();
            });
        ASSERT_TRUE(wait([&] { return feed_sets("from ").size() == 2 * (round + 1); }));
        ASSERT_TRUE(settle_both(*first, second));
        for (uint32_t col : {1u, 2u}) {
            EXPECT_FALSE(server_cell(row, col).empty());
            EXPECT_EQ(cell(*first, row, col), server_cell(row, col)) << col;
            EXPECT_EQ(cell(second, row, col), server_cell(row, col)) << col;
        }
    }
}

// A sheet or Paper keeps its id on the server when it is renamed. A window
// that opens the document after the renames, while the session is live,
// edits that sheet and renames that Paper as the renaming window would:
// each sees the other's changes and nobody's are refused. After the server
// has saved and started again over its folder, both windows reopen the
// document and still edit the one sheet together.
TEST_F(TwoWindowRuns, AWindowOpeningAfterRenamesEditsTheRenamedSheetAndPaperWithTheOthers) {
    std::shared_ptr<AppWindow> first = AppWindows::of(app).open(app);
    AppWindow& second = *main;
    sign_in(*first, kTwoWindowRunsTestAnn);
    sign_in(second, kTwoWindowRunsTestBob);
    open_doc(*first);
    ASSERT_TRUE(wait([&] { return session_of(*first).realtime; }));
    in(*first, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Renamed", cx);
        a.new_paper_tab(cx);
    });
    auto paper_index = [](AppWindow& w, const std::string& name) -> std::optional<size_t> {
        const auto& tabs = w.state.read().workspace.panes.at(0).tabs;
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].paper() && tabs[i].name == name) return i;
        return std::nullopt;
    };
    const std::optional<size_t> paper = paper_index(*first, "Paper 1");
    ASSERT_TRUE(paper);
    in(*first, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, *paper, "Notes", cx); });
    user(*first, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 1, 1, "before the join")); });
    auto server_papers = [&] {
        std::vector<std::string> out;
        if (auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes}))
            for (const collab::PaperEntry& q : (*session)->state_copy().papers) out.push_back(q.name);
        return out;
    };
    auto server_cell = [&](uint32_t row, uint32_t col) {
        auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes});
        if (!session) return std::string();
        const collab::DocState doc = (*session)->state_copy();
        if (doc.sheets.empty() || doc.sheets.front().name != "Renamed") return std::string();
        const std::string* text = doc.sheets.front().cells->get(collab::CellKey{row, col});
        return text ? *text : std::string();
    };
    ASSERT_TRUE(wait([&] { return server_cell(1, 1) == "before the join"; }));
    ASSERT_TRUE(wait([&] { return server_papers() == std::vector<std::string>{"Notes"}; }));

    auto edit_both_ways = [&](AppWindow& a, AppWindow& b, uint32_t row) {
        const std::string from_a = "a at " + std::to_string(row), from_b = "b at " + std::to_string(row);
        user(b, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, row, 2, from_b)); });
        user(a, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, row, 3, from_a)); });
        EXPECT_TRUE(wait([&] { return cell(a, row, 2) == from_b && cell(b, row, 3) == from_a; }));
        EXPECT_TRUE(wait([&] { return server_cell(row, 2) == from_b && server_cell(row, 3) == from_a; }));
    };
    open_doc(second);
    EXPECT_EQ(second.state.read().workspace.panes.at(0).tabs.at(0).name, "Renamed");
    EXPECT_EQ(cell(second, 1, 1), "before the join");
    ASSERT_TRUE(wait([&] { return session_of(second).realtime; }));
    edit_both_ways(*first, second, 4);
    const std::optional<size_t> notes = paper_index(second, "Notes");
    ASSERT_TRUE(notes);
    in(second, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, *notes, "Report", cx); });
    EXPECT_TRUE(wait([&] { return server_papers() == std::vector<std::string>{"Report"}; }));
    EXPECT_TRUE(wait([&] { return paper_index(*first, "Report").has_value(); })) << "the other window follows";
    ASSERT_TRUE(settle_both(*first, second));

    // The server's stop saves the document, whose file then names the sheet
    // by its new name.
    EXPECT_EQ(server.state->save_dirty_sessions(true), 1u);
    server.stop();
    server.start();
    open_doc(*first);
    open_doc(second);
    ASSERT_TRUE(wait([&] { return session_of(*first).realtime && session_of(second).realtime; }));
    EXPECT_EQ(cell(*first, 4, 2), "b at 4");
    edit_both_ways(second, *first, 6);
    ASSERT_TRUE(settle_both(*first, second));
    for (AppWindow* w : {first.get(), &second})
        EXPECT_EQ(w->state.read().notices.error_log, std::vector<std::string>{}) << "no edit refused";
}

// What one user gives a sheet beside its cells (a conditional rule, a
// validation rule, frozen rows, a hidden row, a column width, a filter that
// hides rows, a chart) shows the same in the other window, in a window
// that opens the document later and after the server saved it and started
// again over its folder.
TEST_F(TwoWindowRuns, RulesLayoutFilterAndChartsOfOneWindowHoldEverywhere) {
    std::shared_ptr<AppWindow> other = open_live_pair();
    ASSERT_TRUE(other);
    // The fixture's window is the one the user works in.
    AppWindow* first = main.get();
    AppWindow& second = *other;
    auto& wa = static_cast<ui::TestWindow&>(*first->window);
    // Each window's first metadata documents went by.
    ASSERT_TRUE(settle_both(*first, second));
    auto act = [&](AppWindow& w, const char* name) {
        static_cast<ui::TestWindow&>(*w.window).dispatch_action(ui::Action(name));
        settle();
    };
    auto select = [&](AppWindow& w, datatable::Cell anchor, datatable::Cell cursor) {
        user(w, [&](DataTable& t) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
        });
    };
    user(*first, [](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "Qty"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "Region"));
        for (int r = 1; r <= 8; ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r)));
            EXPECT_FALSE(datatable::enter_cell_text(t, r, 1, r % 2 ? "North" : "South"));
        }
    });
    select(*first, {1, 0}, {8, 0});
    act(*first, "zorbel::DataConditionalFormattingGreaterThan");
    ASSERT_TRUE(first->state.read().dialogs.cf_quick);
    ASSERT_TRUE(wa.simulate_keystrokes("5"));
    settle();
    wa.simulate_click([&] {
        auto b = wa.bounds("cfq-ok");
        EXPECT_TRUE(b);
        return ui::Point{b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
    }());
    settle();
    EXPECT_FALSE(first->state.read().dialogs.cf_quick);
    EXPECT_EQ(sheet_of(*first).read().conditional.conditional_rules->size(), 1u);

    user(*first, [](DataTable& t) {
        t.set_freeze(1, 0);
        t.set_col_widths({1}, 140.0f);
        t.view.selection_anchor = datatable::Cell{0, 0};
        t.view.cursor = datatable::Cell{8, 1};
        t.create_filter();
    });
    // The Region column's button opens its values; South is unticked.
    user(*first, [](DataTable& t) { t.toggle_filter_popup(1); });
    user(*first, [](DataTable& t) { datatable::filter_value_click(t, 1, "South", true); });
    EXPECT_EQ(sheet_of(*first).read().view.visible_rows, (std::vector<uint64_t>{0, 1, 3, 5, 7, 9}));
    ASSERT_TRUE(settle_both(*first, second));
    const DataTable& a = sheet_of(*first).read();
    const DataTable& b = sheet_of(second).read();
    EXPECT_EQ(b.conditional.conditional_rules->size(), 1u);
    EXPECT_EQ(b.view.frozen_rows, 1u);
    EXPECT_EQ(b.view.col_widths.at(1), 140.0f);
    EXPECT_EQ(b.view.hidden_rows, a.view.hidden_rows);
    EXPECT_EQ(b.view.visible_rows, a.view.visible_rows);
    EXPECT_EQ(sheet_meta_fingerprint(b), sheet_meta_fingerprint(a));
    uint64_t want_fp = sheet_meta_fingerprint(a);
    std::vector<uint64_t> want_rows = a.view.visible_rows;

    in(*first, [](VantorApp& app_, ui::Context<VantorApp>& cx) { app_.insert_chart(cx); });
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(sheet_of(second).read().plots.list.size(), 1u);
    const uint64_t plot_id = sheet_of(*first).read().plots.list.at(0).id;
    const std::string plot_text = "[plot]\ntitle = \"Quantities\"\n";
    user(*first, [&](DataTable& t) { replace_plot_source(t, plot_id, plot_text); });
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(sheet_of(second).read().plots.list.size(), 1u);
    EXPECT_EQ(sheet_of(second).read().plots.list.at(0).source, plot_text) << "the edited chart";

    // A validation rule: added, tightened to a warning, removed.
    auto click = [&](AppWindow& w, const std::string& id) {
        auto& tw = static_cast<ui::TestWindow&>(*w.window);
        const auto box = tw.bounds(id);
        ASSERT_TRUE(box) << id;
        tw.simulate_click({box->origin.x + box->size.width / 2, box->origin.y + box->size.height / 2});
        settle();
    };
    auto set_input = [&](const std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& value) {
        ASSERT_TRUE(input);
        input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) {
            t.replace_range({0, t.text().size()}, value, icx);
        });
        settle();
    };
    auto validations = [&](AppWindow& w) { return *datatable::editing_state(sheet_of(w).read()).validation.rules; };
    select(*first, {1, 2}, {8, 2});
    act(*first, "zorbel::DataValidationModal");
    ASSERT_TRUE(first->state.read().dialogs.validation_dialog);
    click(*first, "dv-allow-1");
    set_input(first->state.read().dialogs.validation_inputs.first, "1");
    set_input(first->state.read().dialogs.validation_inputs.second, "10");
    click(*first, "dv-ok");
    ASSERT_EQ(validations(*first).size(), 1u);
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(validations(second).size(), 1u);
    user(second, [](DataTable& t) { EXPECT_TRUE(datatable::enter_cell_text(t, 2, 2, "11")) << "refused there too"; });
    EXPECT_EQ(cell(second, 2, 2), "");
    select(*first, {1, 2}, {1, 2});
    act(*first, "zorbel::DataValidationModal");
    ASSERT_TRUE(first->state.read().dialogs.validation_dialog);
    click(*first, "dv-warn");
    click(*first, "dv-ok");
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(validations(second).size(), 1u);
    EXPECT_EQ(validations(second).at(0).error_style, "warning");
    act(*first, "zorbel::DataValidationModal");
    click(*first, "dv-remove");
    EXPECT_TRUE(validations(*first).empty());
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_TRUE(validations(second).empty());

    // The conditional rule cleared, and back by Undo; a row hidden.
    act(*first, "zorbel::DataConditionalFormattingClearSheet");
    EXPECT_TRUE(sheet_of(*first).read().conditional.conditional_rules->empty());
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_TRUE(sheet_of(second).read().conditional.conditional_rules->empty());
    act(*first, "zorbel::UndoAction");
    EXPECT_EQ(sheet_of(*first).read().conditional.conditional_rules->size(), 1u);
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_EQ(sheet_of(second).read().conditional.conditional_rules->size(), 1u) << "the undo reaches the other window";
    select(*first, {3, 0}, {3, 0});
    act(*first, "zorbel::HideRows");
    EXPECT_TRUE(sheet_of(*first).read().view.hidden_rows.count(3));
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_TRUE(sheet_of(second).read().view.hidden_rows.count(3));
    EXPECT_EQ(sheet_meta_fingerprint(sheet_of(second).read()), sheet_meta_fingerprint(sheet_of(*first).read()));
    want_fp = sheet_meta_fingerprint(sheet_of(*first).read());
    want_rows = sheet_of(*first).read().view.visible_rows;

    std::shared_ptr<AppWindow> third = AppWindows::of(app).open(app);
    sign_in(*third, kTwoWindowRunsTestAnn);
    open_doc(*third);
    EXPECT_EQ(sheet_meta_fingerprint(sheet_of(*third).read()), want_fp);
    EXPECT_EQ(sheet_of(*third).read().view.visible_rows, want_rows);
    ASSERT_EQ(sheet_of(*third).read().plots.list.size(), 1u);
    EXPECT_EQ(sheet_of(*third).read().plots.list.at(0).source, plot_text);

    EXPECT_EQ(server.state->save_dirty_sessions(true), 1u);
    server.stop();
    server.start();
    open_doc(*third);
    EXPECT_EQ(sheet_meta_fingerprint(sheet_of(*third).read()), want_fp);
    EXPECT_EQ(sheet_of(*third).read().view.visible_rows, want_rows);
    ASSERT_EQ(sheet_of(*third).read().plots.list.size(), 1u);
    EXPECT_EQ(sheet_of(*third).read().plots.list.at(0).source, plot_text);
    for (AppWindow* w : {first, &second, third.get()})
        EXPECT_EQ(w->state.read().notices.error_log, std::vector<std::string>{});
}

// Both users drag a sheet tab before either sees the other's move: the
// server applies the two moves in its order, and both windows end with
// their tabs in the order the server keeps.
TEST_F(TwoWindowRuns, TwoUsersMovingSheetTabsAtOnceEndInTheServersOrder) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    in(*first, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
    });
    auto tab_names = [](AppWindow& w) {
        std::vector<std::string> out;
        for (const Tab& t : w.state.read().workspace.panes.at(0).tabs) out.push_back(t.name);
        return out;
    };
    auto server_names = [&] {
        std::vector<std::string> out;
        if (auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes}))
            for (const auto& s : (*session)->state_copy().sheets) out.push_back(s.name);
        return out;
    };
    ASSERT_TRUE(wait([&] { return tab_names(second).size() == 3; }));
    ASSERT_TRUE(settle_both(*first, second));
    const std::vector<std::string> start = tab_names(*first);
    ASSERT_EQ(tab_names(second), start);
    ASSERT_EQ(server_names(), start);

    struct Move {
        size_t from_first, to_first, from_second, to_second;
    };
    // The first tab to the end in one window, the last to the front in the
    // other; then the middle one to either end.
    for (const Move& m : {Move{0, 3, 2, 0}, Move{1, 0, 1, 3}, Move{2, 0, 0, 3}}) {
        SCOPED_TRACE(::testing::Message() << m.from_first << "->" << m.to_first << " / " << m.from_second << "->"
                                          << m.to_second);
        // Neither window runs between the two moves.
        first->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.move_tab(0, m.from_first, 0, m.to_first, cx);
        });
        second.state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.move_tab(0, m.from_second, 0, m.to_second, cx);
        });
        ASSERT_TRUE(settle_both(*first, second));
        const std::vector<std::string> held = server_names();
        EXPECT_EQ(tab_names(*first), held);
        EXPECT_EQ(tab_names(second), held);
    }
    std::shared_ptr<AppWindow> third = AppWindows::of(app).open(app);
    sign_in(*third, kTwoWindowRunsTestAnn);
    open_doc(*third);
    EXPECT_EQ(tab_names(*third), server_names()) << "a window opening the document later";
}

// Both users change the layout of one sheet before either window has seen
// the other's change: each window sends the sheet's whole metadata, the
// server keeps the one it ordered last, and both windows, and a window that
// opens the document afterwards, show that one.
TEST_F(TwoWindowRuns, TwoUsersChangingOneSheetsLayoutAtOnceEndOnTheServersLayout) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(settle_both(*first, second));
    for (uint64_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Neither window runs between the two changes and their sending,
        // which each window's once-a-second sync does.
        for (AppWindow* w : {first.get(), &second}) {
            sheet_of(*w).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                if (w == first.get()) t.set_freeze(round, 0);
                else t.set_col_widths({round}, 100.0f + static_cast<float>(round));
                scx.notify();
            });
            w->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.collab_sync_tick(cx); });
        }
        ASSERT_TRUE(settle_both(*first, second));
        EXPECT_EQ(sheet_meta_fingerprint(sheet_of(*first).read()), sheet_meta_fingerprint(sheet_of(second).read()));
    }
    std::shared_ptr<AppWindow> third = AppWindows::of(app).open(app);
    sign_in(*third, kTwoWindowRunsTestAnn);
    open_doc(*third);
    EXPECT_EQ(sheet_meta_fingerprint(sheet_of(*third).read()), sheet_meta_fingerprint(sheet_of(second).read()))
        << "the server's layout";
}

// A sheet added while the document is shared takes part like the others:
// what either user types into it shows in the other window and is on the
// server. Then one user, who shows it in two panes, types into it just as
// the other removes it, before the removal reaches the first window: the
// sheet goes from both windows and from every pane,
// the typing user is told that the server refused the edit, and the next
// edits reach the server and the other window as before.
TEST_F(TwoWindowRuns, ASheetAddedWhileSharedCarriesItsCellsAndAnEditAfterItsRemovalIsTold) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    in(*first, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    auto tab_names = [](AppWindow& w) {
        std::vector<std::string> out;
        for (const Tab& t : w.state.read().workspace.panes.at(0).tabs) out.push_back(t.name);
        return out;
    };
    ASSERT_TRUE(wait([&] { return tab_names(second).size() == 2; }));
    auto added = [](AppWindow& w) { return *w.state.read().workspace.panes.at(0).tabs.at(1).sheet(); };
    auto server_cell = [&](uint32_t row, uint32_t col) {
        auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes});
        if (!session) return std::string();
        const collab::DocState doc = (*session)->state_copy();
        if (doc.sheets.size() < 2) return std::string();
        const std::string* text = doc.sheets.at(1).cells->get(collab::CellKey{row, col});
        return text ? *text : std::string();
    };
    auto type = [&](AppWindow& w, uint64_t row, uint64_t col, const std::string& text) {
        added(w).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            scx.notify();
        });
        settle();
    };
    type(*first, 1, 1, "typed where it was added");
    type(second, 2, 1, "typed where it arrived");
    EXPECT_TRUE(wait([&] { return added(second).read().raw_cell_text(1, 1) == "typed where it was added"; }));
    EXPECT_TRUE(wait([&] { return added(*first).read().raw_cell_text(2, 1) == "typed where it arrived"; }));
    EXPECT_EQ(server_cell(1, 1), "typed where it was added");
    EXPECT_EQ(server_cell(2, 1), "typed where it arrived");
    ASSERT_TRUE(settle_both(*first, second));

    // The first window shows the added sheet in a second pane too.
    in(*first, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 1, cx); });
    ASSERT_EQ(first->state.read().workspace.panes.size(), 2u);
    // The removal reaches the server while the first window does not run,
    // so it types into the sheet it still shows.
    second.state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 1, cx); });
    auto server_sheets = [&] {
        auto session = server.state->get_or_open_session(collab::Uuid{kDocBytes});
        return session ? (*session)->state_copy().sheets.size() : size_t{0};
    };
    for (int i = 0; i < 3000 && server_sheets() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_sheets(), 1u);
    added(*first).update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "into a removed sheet"));
        scx.notify();
    });
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_EQ(tab_names(*first), tab_names(second));
    EXPECT_EQ(tab_names(*first).size(), 1u);
    size_t left = 0;
    for (const Pane& pane : first->state.read().workspace.panes)
        for (const Tab& tab : pane.tabs) left += tab.sheet() && tab.sheet()->read().collab.collab_sheet_id == sheet_id_for_name("Sheet 2");
    EXPECT_EQ(left, 0u) << "no pane shows the removed sheet";
    EXPECT_TRUE(wait([&] {
        return cards_with(*first, "Some of your changes were refused by the server (HTTP 422 Unprocessable Entity).") == 1;
    }));

    user(*first, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 3, 3, "after the removal")); });
    EXPECT_TRUE(wait([&] { return cell(second, 3, 3) == "after the removal"; }));
}

// A text too long for the server, typed among other edits of one moment:
// the edits around it reach the server and the peer, the typing window
// keeps the long text and tells once, naming the cell, that it was not
// sent; no chunk is refused, and later edits go on as before.
TEST_F(TwoWindowRuns, ATextTooLongForTheServerStaysHereToldOnceAndTheEditsAroundItReachThePeer) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    const std::string too_long(collab::kMaxCellTextBytes + 1, 'x');
    user(*first, [&](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 1, 1, "before"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 1, too_long));
        EXPECT_FALSE(datatable::enter_cell_text(t, 3, 1, "after"));
    });
    EXPECT_TRUE(wait([&] { return cell(second, 3, 1) == "after"; }));
    EXPECT_EQ(cell(second, 1, 1), "before");
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_EQ(cell(second, 2, 1), "") << "the peer never sees the held-back text";
    EXPECT_EQ(cell(*first, 2, 1), too_long) << "the typing window keeps it";
    size_t long_texts = 0;
    for (const auto& batch : server.feed())
        for (const DocOp& op : batch.ops)
            if (const auto* set = std::get_if<doc_op::CellSet>(&op))
                long_texts += set->value && set->value->size() > 100;
    EXPECT_EQ(long_texts, 0u);
    EXPECT_EQ(feed_sets("before"), std::vector<std::string>{"before"});
    EXPECT_EQ(feed_sets("after"), std::vector<std::string>{"after"});
    const std::string told = "CellSet: B3 on " + first->state.read().workspace.panes.at(0).tabs.at(0).name +
                             " was not sent to the server: its text is 65537 bytes, more than the 65536 the server "
                             "takes. The cell keeps it in this window only.";
    EXPECT_EQ(cards_with(*first, told), 1u);
    EXPECT_EQ(cards_with(*first, "Some of your changes were refused by the server (HTTP 422 Unprocessable Entity)."),
              0u);

    user(*first, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 4, 1, "later")); });
    EXPECT_TRUE(wait([&] { return cell(second, 4, 1) == "later"; }));
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_EQ(cards_with(*first, told), 1u) << "told once";
    EXPECT_EQ(first->state.read().notices.notifications.size(), 1u);
}

// Long texts entered while the server is down wait in one list; when it
// is back they add up to more than the server reads in one request, and
// still every one of them reaches it, with no refusal.
TEST_F(TwoWindowRuns, LongTextsQueuedBeyondOneRequestAllReachTheServerWhenItIsBack) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    server.stop();
    ASSERT_TRUE(wait([&] { return !session_of(*first).reachable; })) << "the tick fails";
    auto text = [](uint64_t row) { return "long " + std::to_string(row) + " " + std::string(5000, 'w'); };
    user(*first, [&](DataTable& t) {
        for (uint64_t row = 0; row < 600; ++row) EXPECT_FALSE(datatable::enter_cell_text(t, row, 3, text(row)));
    });
    const std::uint16_t port = server.port;
    server.start();
    ASSERT_EQ(server.port, port);
    ASSERT_TRUE(wait([&] { return feed_sets("long ").size() >= 600; }));
    std::vector<std::string> want;
    for (uint64_t row = 0; row < 600; ++row) want.push_back(text(row));
    EXPECT_EQ(feed_sets("long "), want) << "each once, in order";
    for (const auto& card : first->state.read().notices.notifications)
        EXPECT_EQ(card.message.find("refused by the server"), std::string::npos) << card.message;
}

// Both users rename one sheet, or edit one chart, before either window
// has seen the other's change: both windows, and the server, end on the
// change the server ordered last.
TEST_F(TwoWindowRuns, TwoUsersRenamingOneSheetOrEditingOneChartAtOnceEndOnTheServersChange) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(settle_both(*first, second));
    auto tab_name = [](AppWindow& w) { return w.state.read().workspace.panes.at(0).tabs.at(0).name; };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Neither window runs between the two renames.
        for (AppWindow* w : {first.get(), &second})
            w->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
                a.rename_tab(0, 0, (w == &second ? "Bob's " : "Ann's ") + std::to_string(round), cx);
            });
        ASSERT_TRUE(settle_both(*first, second));
        const std::string held = server_doc().sheets.at(0).name;
        EXPECT_EQ(tab_name(*first), held);
        EXPECT_EQ(tab_name(second), held);
    }

    in(*first, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(sheet_of(second).read().plots.list.size(), 1u);
    const uint64_t plot_id = sheet_of(second).read().plots.list.at(0).id;
    auto source = [&](AppWindow& w) {
        const auto& plots = sheet_of(w).read().plots.list;
        return plots.size() == 1 ? plots.at(0).source : std::string("<") + std::to_string(plots.size()) + " plots>";
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Each window's sync sends the edited record at once.
        for (AppWindow* w : {first.get(), &second}) {
            sheet_of(*w).update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
                replace_plot_source(t, plot_id, "[plot]\ntitle = \"" + std::string(w == &second ? "Bob " : "Ann ") +
                                                    std::to_string(round) + "\"\n");
                scx.notify();
            });
            w->state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.collab_sync_tick(cx); });
        }
        ASSERT_TRUE(settle_both(*first, second));
        EXPECT_EQ(source(*first), source(second));
        const collab::DocState doc = server_doc();
        ASSERT_EQ(doc.plots->size(), 1u);
        const std::string who = source(second).find("Bob") != std::string::npos ? "Bob " : "Ann ";
        EXPECT_NE(doc.plots->begin()->second.spec.find(who + std::to_string(round)), std::string::npos) << who;
    }
}

// A collaborator edits the chart this window's plot editor is open on: the
// editor takes the new text, so the user's next builder edit builds on the
// collaborator's chart instead of writing the old one back over it.
TEST_F(TwoWindowRuns, ACollaboratorsChartEditReachesTheOpenPlotEditor) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(settle_both(*first, second));
    in(second, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(sheet_of(*first).read().plots.list.size(), 1u);
    const uint64_t plot_id = sheet_of(*first).read().plots.list.at(0).id;
    ASSERT_TRUE(second.state.read().plot_editor.active_plot);
    ASSERT_EQ(second.state.read().plot_editor.active_plot->second, plot_id);

    const std::string peer = "[plot]\ntitle = \"Quantities\"\n\n[[layer]]\nmark = \"bars\"\n";
    user(*first, [&](DataTable& t) { replace_plot_source(t, plot_id, peer); });
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(sheet_of(second).read().plots.list.at(0).source, peer);
    EXPECT_EQ(second.state.read().plot_editor.builder.title, "Quantities");

    // The user sees the new chart in the editor, then changes a field.
    static_cast<ui::TestWindow&>(*second.window).draw();
    in(second, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_builder_field_value(0, "params.alpha", "0.5", cx); });
    ASSERT_TRUE(settle_both(*first, second));
    for (AppWindow* w : {first.get(), &second}) {
        const std::string held = sheet_of(*w).read().plots.list.at(0).source;
        EXPECT_NE(held.find("title = \"Quantities\""), std::string::npos) << held;
        EXPECT_NE(held.find("mark = \"bars\""), std::string::npos) << held;
        EXPECT_NE(held.find("alpha = 0.5"), std::string::npos) << held;
    }
}

// Each user inserts a chart (Ctrl+Shift+C) before either window has heard
// of the other's. Two programs number their plots each from its own
// counter, so both charts take the same number; in this one process the
// second window's chart is given the first one's number by hand, as the
// other program would have numbered it. After the sync both windows and
// the server hold both charts, each with its own text; a rename of the
// sheet, a later window and the server's saved file keep every chart's
// number and shared id.
TEST_F(TwoWindowRuns, TwoUsersInsertingAChartAtOnceBothKeepTheirCharts) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(settle_both(*first, second));
    // Ctrl+Shift+C in each; neither window runs its sync between the two.
    ASSERT_TRUE(bind_default_keys(app).ok());
    for (AppWindow* w : {first.get(), &second}) {
        auto& tw = static_cast<ui::TestWindow&>(*w->window);
        tw.draw();
        ASSERT_TRUE(tw.simulate_keystrokes("ctrl-shift-c"));
    }
    settle();
    ASSERT_EQ(sheet_of(*first).read().plots.list.size(), 1u);
    ASSERT_EQ(sheet_of(second).read().plots.list.size(), 1u);
    const uint64_t number = sheet_of(*first).read().plots.list.at(0).id;
    const uint64_t own = sheet_of(second).read().plots.list.at(0).id;
    sheet_of(second).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.plots.list.at(0).id = number;
        t.plots.render_cache.erase(own);
    });
    second.state.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) {
        ASSERT_TRUE(a.plot_editor.active_plot);
        a.plot_editor.active_plot->second = number;
    });
    const std::string ann = "[plot]\ntitle = \"Ann's chart\"\n";
    const std::string bob = "[plot]\ntitle = \"Bob's chart\"\n";
    user(*first, [&](DataTable& t) { replace_plot_source(t, number, ann); });
    user(second, [&](DataTable& t) { replace_plot_source(t, number, bob); });
    ASSERT_TRUE(settle_both(*first, second));

    using Charts = std::multiset<std::string>;
    auto charts = [&](AppWindow& w) {
        Charts out;
        for (const datatable::EmbeddedPlot& p : sheet_of(w).read().plots.list) out.insert(p.source);
        return out;
    };
    auto numbers = [&](AppWindow& w) {
        std::map<std::string, uint64_t> out;
        for (const datatable::EmbeddedPlot& p : sheet_of(w).read().plots.list) out[p.source] = p.id;
        return out;
    };
    auto server_charts = [&] {
        std::map<std::string, std::string> out;  // shared id -> record
        const collab::DocState doc = server_doc();
        for (const auto& [id, plot] : *doc.plots) out[uuid_text(id.bytes)] = plot.spec;
        return out;
    };
    EXPECT_EQ(charts(*first), (Charts{ann, bob}));
    EXPECT_EQ(charts(second), (Charts{ann, bob}));
    EXPECT_EQ(numbers(*first), numbers(second)) << "one number per chart in both windows";
    const auto held = server_charts();
    ASSERT_EQ(held.size(), 2u);
    for (const std::string title : {"Ann's chart", "Bob's chart"})
        EXPECT_EQ(std::count_if(held.begin(), held.end(),
                                [&](const auto& e) { return e.second.find(title) != std::string::npos; }),
                  1)
            << title;

    const auto before = numbers(*first);
    in(*first, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Charts", cx); });
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_EQ(second.state.read().workspace.panes.at(0).tabs.at(0).name, "Charts");
    EXPECT_EQ(numbers(*first), before);
    EXPECT_EQ(numbers(second), before);
    EXPECT_EQ(server_charts(), held) << "the same shared ids and records after the rename";

    // A later window, and the server's saved file opened again, show both
    // charts under the same numbers.
    std::shared_ptr<AppWindow> third = AppWindows::of(app).open(app);
    sign_in(*third, kTwoWindowRunsTestAnn);
    open_doc(*third);
    EXPECT_EQ(numbers(*third), before);
    EXPECT_EQ(server.state->save_dirty_sessions(true), 1u);
    server.stop();
    server.start();
    open_doc(*third);
    EXPECT_EQ(numbers(*third), before);
}

// A shared document's versions in the version-history panel: saves record
// them on the server, opening the panel lists them from there, a click on a
// row shows that version's changes, and Restore (after its prompt) brings
// the version back, keeping the document as it stood as a version first.
TEST_F(TwoWindowRuns, TheHistoryPanelListsShowsAndRestoresAServerDocumentsVersions) {
    sign_in(*main, kTwoWindowRunsTestAnn);
    open_doc(*main);
    ASSERT_TRUE(wait([&] { return session_of(*main).realtime; }));
    const collab::Uuid doc{kDocBytes};
    auto server_versions = [&] {
        auto v = collab::list_versions(server.home.path, doc);
        return v ? *v : std::vector<collab::VersionEntry>{};
    };
    auto save_as_version = [&](const std::string& text, size_t versions) {
        user(*main, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 5, 0, text)); });
        ASSERT_TRUE(wait([&] { return in_step(*main) && !feed_sets(text).empty(); }));
        main->window->dispatch_action(ui::Action(zorbel::SaveProject));
        settle();
        ASSERT_TRUE(wait([&] { return server_versions().size() == versions; })) << text;
    };
    save_as_version("first", 1);
    save_as_version("second", 2);
    const std::vector<collab::VersionEntry> saved = server_versions();  // newest first
    const uint64_t v_second = saved[0].id, v_first = saved[1].id;

    main->window->dispatch_action(ui::Action(zorbel::ToggleVersionHistory));  // Ctrl+Shift+H
    settle();
    ASSERT_TRUE(wait([&] { return !main->state.read().project.version_history.list_loading; }));
    const VersionHistoryPanel& panel = main->state.read().project.version_history;
    ASSERT_EQ(panel.rows.size(), 2u) << panel.error;
    EXPECT_EQ(panel.rows[0].id, v_second);
    EXPECT_EQ(panel.rows[1].id, v_first);
    EXPECT_TRUE(panel.error.empty());

    draw();
    click("version-row-" + std::to_string(v_second));
    ASSERT_TRUE(wait([&] { return !main->state.read().project.version_history.diff_loading; }));
    ASSERT_TRUE(panel.version_diff);
    EXPECT_EQ(panel.version_diff->cells, 1u);
    ASSERT_EQ(panel.version_diff->cell_changes.size(), 1u);
    EXPECT_EQ(panel.version_diff->cell_changes[0].a1, "A6");
    EXPECT_EQ(panel.version_diff->cell_changes[0].before, "first");
    EXPECT_EQ(panel.version_diff->cell_changes[0].after, "second");
    draw();
    EXPECT_TRUE(win().bounds("version-changes")) << "the changes show under the row";
    EXPECT_TRUE(win().bounds("version-restore-" + std::to_string(v_second)));

    // An edit after the last save, then the first version restored.
    user(*main, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 6, 0, "unsaved")); });
    ASSERT_TRUE(wait([&] { return in_step(*main) && !feed_sets("unsaved").empty(); }));
    draw();
    click("version-row-" + std::to_string(v_first));
    ASSERT_TRUE(wait([&] { return !main->state.read().project.version_history.diff_loading; }));
    draw();
    click("version-restore-" + std::to_string(v_first));
    ASSERT_NE(main->window->active_prompt(), nullptr) << "a restore asks first";
    EXPECT_EQ(main->window->active_prompt()->buttons, (std::vector<std::string>{"Restore", "Cancel"}));
    answer_prompt(0);
    ASSERT_TRUE(wait([&] { return cell(*main, 5, 0) == "first" && cell(*main, 6, 0).empty() && in_step(*main); }))
        << cell(*main, 5, 0) << " / " << cell(*main, 6, 0);
    EXPECT_FALSE(session_of(*main).out_of_sync) << "the window opened the restored document again";
    ASSERT_TRUE(wait([&] { return session_of(*main).realtime; }));

    // Nothing was lost: the document as it stood is the newest version.
    const std::vector<collab::VersionEntry> after = server_versions();
    ASSERT_EQ(after.size(), 3u);
    auto kept = collab::version_diff(server.home.path, doc, after[0].id);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->cell_changes.size(), 1u);
    EXPECT_EQ(kept->cell_changes[0].after, "unsaved");
}

// Ann makes A1 bold, Bob then makes B1 italic, and Ann presses Ctrl+Z: her
// undo must not take Bob's italic away, neither in her window nor in his
// or on the server after her next sync. Her step would put the sheet's
// styles back whole as they stood before her bold, so it goes with Bob's
// change; the texts she types after it are still hers to take back.
TEST_F(TwoWindowRuns, UndoAfterAPeersFormatLeavesThePeersFormatEverywhere) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_TRUE(bind_default_keys(app).ok());
    // The keys typed into the window's sheet, as the user types them.
    auto keys = [&](AppWindow& w, const char* strokes) {
        auto& tw = static_cast<ui::TestWindow&>(*w.window);
        tw.focus(sheet_of(w).read().frame.focus_handle);
        tw.draw();
        ASSERT_TRUE(tw.simulate_keystrokes(strokes)) << strokes;
        settle();
    };
    auto select = [&](AppWindow& w, datatable::Cell at) {
        user(w, [&](DataTable& t) {
            t.view.selection_anchor = at;
            t.view.cursor = at;
        });
    };
    auto font = [&](AppWindow& w, uint64_t row, uint64_t col) {
        const DataTable& t = sheet_of(w).read();
        const sheetcore::Font* f = t.format.style_sheet->font(t.cell_style(row, col).font);
        return std::string(f && f->bold ? "bold" : "") + (f && f->italic ? "italic" : "");
    };
    auto fonts = [&](AppWindow& w) { return font(w, 0, 0) + "|" + font(w, 0, 1) + "|" + font(w, 0, 2); };
    user(*first, [](DataTable& t) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "a"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "b"));
    });
    select(*first, {0, 0});
    keys(*first, "ctrl-b");
    ASSERT_EQ(fonts(*first), "bold||");
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(fonts(second), "bold||") << "Ann's bold reached Bob";

    select(second, {0, 1});
    keys(second, "ctrl-i");
    ASSERT_EQ(fonts(second), "bold|italic|");
    ASSERT_TRUE(settle_both(*first, second));
    ASSERT_EQ(fonts(*first), "bold|italic|") << "Bob's italic reached Ann";

    user(*first, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 0, 2, "c")); });
    keys(*first, "ctrl-z");
    EXPECT_EQ(cell(*first, 0, 2), "") << "Ann's own text after Bob's italic is undone";
    keys(*first, "ctrl-z ctrl-z");
    ASSERT_TRUE(settle_both(*first, second));
    for (AppWindow* w : {first.get(), &second}) {
        SCOPED_TRACE(w == &second ? "Bob's window" : "Ann's window");
        EXPECT_EQ(fonts(*w), "bold|italic|") << "Bob's italic stays";
        EXPECT_EQ(cell(*w, 0, 0), "a");
        EXPECT_EQ(cell(*w, 0, 1), "b");
        EXPECT_EQ(cell(*w, 0, 2), "");
    }
    // A later window opening the document sees what the server kept.
    std::shared_ptr<AppWindow> third = AppWindows::of(app).open(app);
    sign_in(*third, kTwoWindowRunsTestAnn);
    open_doc(*third);
    EXPECT_EQ(fonts(*third), "bold|italic|");
}


// Edits typed while the server cannot be reached, one of them past the
// columns the server's sheet has: when it is back they go as one chunk,
// which the server refuses for that one cell. Only that cell is lost: the
// edits around it reach the server and the peer, and the card names the
// refused cell.
TEST_F(TwoWindowRuns, AChunkRefusedForOneCellPastTheServersGridLosesOnlyThatCell) {
    std::shared_ptr<AppWindow> first = open_live_pair();
    ASSERT_TRUE(first);
    AppWindow& second = *main;
    ASSERT_TRUE(settle_both(*first, second));
    server.pause_http();
    ASSERT_TRUE(wait([&] { return !session_of(*first).reachable; }));
    // Column 301 (KO): the window's sheet has it, the server's has 256.
    const std::vector<std::tuple<uint64_t, uint64_t, std::string>> typed = {
        {1, 1, "good before"}, {1, 300, "past the grid"}, {2, 1, "good after"}, {3, 1, "good last"}};
    for (const auto& [row, col, text] : typed)
        user(*first, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text)); });
    server.resume_http();
    const std::string refused = "Some of your changes were refused by the server (HTTP 422 Unprocessable Entity).";
    ASSERT_TRUE(wait([&] { return cards_with(*first, refused) > 0; }));
    ASSERT_TRUE(settle_both(*first, second));
    EXPECT_EQ(feed_sets("good "), (std::vector<std::string>{"good before", "good after", "good last"}))
        << "every edit but the refused one reached the server, once";
    EXPECT_TRUE(feed_sets("past ").empty());
    EXPECT_EQ(cell(second, 1, 1), "good before");
    EXPECT_EQ(cell(second, 2, 1), "good after");
    EXPECT_EQ(cell(second, 3, 1), "good last");
    EXPECT_EQ(cards_with(*first, refused), 1u);
    const std::string sheet = first->state.read().workspace.panes.at(0).tabs.at(0).name;
    for (const auto& card : first->state.read().notices.notifications)
        if (card.message == refused) {
            EXPECT_EQ(card.detail.value_or(""),
                      "CellSet KO2 on " + sheet +
                          " was refused by the server; the other changes sent with it reached it. What was refused "
                          "stays in this window only.");
        }
}

// Two windows of one user (one HOME) on one document, the server out of
// reach: the first window's edits wait, and the window is closed while the
// second stays open. The second window says that they wait for the
// document's next open, and that open sends them, once.
TEST_F(TwoWindowRuns, EditsOfAWindowClosedWhileTheServerWasAwayAreToldInTheWindowLeftOpen) {
    std::shared_ptr<AppWindow> first = AppWindows::of(app).open(app);
    AppWindow& second = *main;
    sign_in(*first, kTwoWindowRunsTestAnn);
    sign_in(second, kTwoWindowRunsTestBob);
    open_doc(*first);
    open_doc(second);
    ASSERT_TRUE(settle_both(*first, second));

    server.pause_http();
    ASSERT_TRUE(wait([&] { return !session_of(*first).reachable && !session_of(second).reachable; }));
    std::vector<std::string> want;
    for (int i = 0; i < 3; ++i) {
        user(*first, [&](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 2 + i, 1, offline(i))); });
        want.push_back(offline(i));
    }
    const std::optional<fs::path> journal = collab_journal::journal_path(server.host_port(), kRealDoc);
    ASSERT_TRUE(journal);
    close_window(first);
    EXPECT_EQ(journal_sets(*journal), want) << "the close journaled them";
    const std::string told =
        "Offline edits: 3 edit(s) made in a window you closed have not reached the server; they are sent the next "
        "time you open this document.";
    EXPECT_EQ(cards_with(second, told), 1u) << "the window left open says so";

    server.resume_http();
    open_doc(second);
    EXPECT_EQ(cards_with(second, "Merged 3 offline edit(s) from your last session."), 1u);
    ASSERT_TRUE(wait([&] { return feed_sets("offline ").size() >= want.size() && !fs::exists(*journal); }));
    ASSERT_TRUE(settle_both(second, second));
    EXPECT_EQ(feed_sets("offline "), want) << "each once, in order";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cell(second, 2 + i, 1), offline(i));
}

// The server starts again without the window's token: the status card
// says the token was refused, not that the edits are queued, and an edit
// made then is told as refused.
TEST_F(TwoWindowRuns, ATokenTheServerNoLongerTakesIsShownAsRefusedNotQueued) {
    AppWindow& only = *main;
    sign_in(only, kTwoWindowRunsTestAnn);
    open_doc(only);
    ASSERT_TRUE(wait([&] { return in_step(only) && session_of(only).reachable; }));
    server.restart_with_only("another-token");
    ASSERT_TRUE(wait([&] { return !session_of(only).reachable; }));
    click("title-bar-user-icon");
    ASSERT_TRUE(only.state.read().collab_client.collab_status_open);
    EXPECT_EQ(win().text("collab-status-text").value_or("<none>"), "The server rejected this token.");
    user(only, [](DataTable& t) { EXPECT_FALSE(datatable::enter_cell_text(t, 4, 1, "not queued")); });
    EXPECT_TRUE(wait([&] {
        return cards_with(only, "Some of your changes were refused by the server (HTTP 401 Unauthorized).") == 1;
    }));
    draw();
    EXPECT_EQ(win().text("collab-status-text").value_or("<none>"), "The server rejected this token.");
}

}  // namespace
}  // namespace vantorix::testing
