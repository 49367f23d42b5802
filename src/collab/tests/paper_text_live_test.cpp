// Two offscreen windows on the real server with its websocket plane, one
// Paper open in both and typed into through the windows' keys at the same
// moment: a peer's text arriving live (`TextEdit`, the server's `ApplyText`,
// the event pump, the frame's merge), one text in both windows and on the
// server, and that text stored as the Paper's source by the server's
// autosave and by the window's own.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "collab-server/history.h"
#include "projectdef/open.h"
#include "src/app/app_windows.h"
#include "src/collab/collab_attach.h"
#include "src/collab/collab_tls.h"
#include "src/collab/paper_text_sync.h"
#include "src/collab/tests/real_server.h"
#include "src/collab/tests/ws_plane.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

const std::string kPaperTextLiveTestAnn = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
const std::string kPaperTextLiveTestBob = "1f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f1";
const std::string kSource = "= Plan\n";

ui::Task<PaperCompileOutcome> paper_text_live_test_no_pages(PaperCompileJob, ui::App&) { co_return PaperCompileOutcome{}; }

// The source of the Paper `title` in the project stored at `file` ("<no
// paper>" when it holds none, "<unreadable>" when it does not open).
std::string stored_source(const std::filesystem::path& file, const std::string& title) {
    auto project = projectdef::project_open(file.string(), std::nullopt);
    if (!project) return "<unreadable>";
    for (const projectdef::PaperRecord& p : project->papers)
        if (p.name == title) return p.source;
    return "<no paper>";
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class LivePaper : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        plane.emplace(real.state);
        ASSERT_NE(plane->port, 0);
        second = AppWindows::of(app).open(app);
        // Each window has its copy of the document, as a download gives it.
        save_fixture(sheets_project({"Sales"}), file("ann.vantor"));
        save_fixture(sheets_project({"Sales"}), file("bob.vantor"));
    }
    void TearDown() override {
        for (AppWindow* w : {main.get(), second.get()})
            w->state.update(app, [](VantorApp& a, ui::Context<VantorApp>&) { stop_collab_edit_sender(a); });
        plane.reset();
        ProjectFixture::TearDown();
    }

    static ui::TestWindow& window_of(AppWindow& w) { return static_cast<ui::TestWindow&>(*w.window); }
    void frames() {
        for (AppWindow* w : {main.get(), second.get()}) window_of(*w).draw_if_dirty();
    }
    template <class F>
    void in(AppWindow& w, F&& f) {
        w.state.update(app, std::forward<F>(f));
        for (int i = 0; i < 50 && dispatcher->run_until_parked(); ++i) {
        }
        frames();
    }
    // Opens the window's copy signed in as `peer` and attaches it to the
    // real server's document.
    void join(AppWindow& w, const std::string& copy, const std::string& peer, bool editor = true) {
        in(w, [](VantorApp& a, ui::Context<VantorApp>&) { a.papers.paper_services.compile = paper_text_live_test_no_pages; });
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file(copy), std::nullopt, cx); });
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.set_collab_server(SignIn{"User " + peer.substr(0, 2), real.host_port(),
                                       editor ? "editor-token" : "viewer-token", peer, editor},
                                {}, cx);
        });
        in(w, [&](VantorApp& a, ui::Context<VantorApp>& cx) { attach_collab_session(a, kRealDoc, 0, cx); });
    }
    // Both windows live; Ann makes a new Paper through the menu's action,
    // which reaches Bob's window as a tab of its own, and Bob shows it.
    void new_paper_in_both(bool bob_edits = true) {
        join(*main, "ann.vantor", kPaperTextLiveTestAnn);
        join(*second, "bob.vantor", kPaperTextLiveTestBob, bob_edits);
        ASSERT_TRUE(wait([&] { return live(*main) && live(*second); }));
        window_of(*main).dispatch_action(ui::Action(zorbel::NewTypstTab));
        frames();
        title = main->state.read().workspace.active_tab()->name;
        ASSERT_TRUE(paper_tab(*main));
        ASSERT_TRUE(wait([&] { return paper_tab(*second) != nullptr; }));
        show(*second, title);
    }
    // Both Papers through their first synchronisation, then Ann types
    // `kSource` and both windows and the server show it.
    void join_both() {
        new_paper_in_both();
        ASSERT_TRUE(wait([&] { return synced(*main) && synced(*second); }));
        type(*main, 0, kSource);
        ASSERT_TRUE(wait([&] { return one_text(kSource); }))
            << shown(*main) << " | " << shown(*second) << " | " << on_server();
    }
    // Clicks the tab named `name` in the window's first pane.
    void show(AppWindow& w, const std::string& name) {
        const auto& tabs = w.state.read().workspace.panes.at(0).tabs;
        size_t index = tabs.size();
        for (size_t i = 0; i < tabs.size(); ++i)
            if (tabs[i].name == name) index = i;
        ASSERT_LT(index, tabs.size()) << name;
        click_in(w, "ptab-0-" + std::to_string(index));
        ASSERT_EQ(w.state.read().workspace.active_tab()->name, name);
    }
    void click_in(AppWindow& w, const std::string& id) {
        window_of(w).draw();
        const auto b = window_of(w).bounds(id);
        ASSERT_TRUE(b) << id;
        window_of(w).simulate_click({b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2});
        window_of(w).draw();
    }

    const Tab* paper_tab(AppWindow& w) {
        for (const Tab& t : w.state.read().workspace.panes.at(0).tabs)
            if (t.paper() && t.name == title) return &t;
        return nullptr;
    }
    ui::Entity<widgets::CodeInput> editor(AppWindow& w) { return *paper_tab(w)->paper()->read().editor; }
    std::string shown(AppWindow& w) { return editor(w).read().text(); }
    size_t caret(AppWindow& w) { return editor(w).read().cursor(); }
    // Typed through the window's keys into its Paper, the caret put at
    // `at` first; `backspaces` removes that many characters before it.
    void type(AppWindow& w, size_t at, const std::string& text, int backspaces = 0) {
        click_in(w, "typst-editor-input");
        editor(w).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(at, icx); });
        for (int i = 0; i < backspaces; ++i) ASSERT_TRUE(window_of(w).simulate_keystrokes("backspace"));
        if (!text.empty()) window_of(w).simulate_input(text);
        window_of(w).draw();
    }

    static bool live(AppWindow& w) {
        const auto& s = w.state.read().collab_client.collab_session;
        return s && s->realtime;
    }
    bool synced(AppWindow& w) {
        const auto& s = w.state.read().collab_client.collab_session;
        if (!s) return false;
        const auto it = s->paper_texts.find(title);
        return it != s->paper_texts.end() && it->second.first_sync_done;
    }
    std::string on_server() {
        auto session = real.state->session(collab::Uuid{kDocBytes});
        if (!session) return "<no session>";
        return session->paper_text(title).value_or("<no text>");
    }
    static uint64_t ticks(AppWindow& w) { return w.state.read().collab_client.collab_sync_ticks; }

    // Runs both windows (their clock, timers, ticks' threads and frames)
    // until `done`, at most about 15 s.
    template <class F>
    bool wait(F done, std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
        for (int i = 0; i < 1500; ++i) {
            if (done()) return true;
            dispatcher->advance_clock(step);
            dispatcher->run_until_parked();
            frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Both windows and the server show `text`.
    bool one_text(const std::string& text) { return shown(*main) == text && shown(*second) == text && on_server() == text; }
    // Both windows and the server agree on one text, which the test reads.
    bool agreed() { return shown(*main) == shown(*second) && shown(*main) == on_server(); }

    RealServer real;
    std::optional<WsPlane> plane;
    // The Paper's title, as Ann's window names it.
    std::string title;
    std::shared_ptr<AppWindow> second;
};

// A Paper made in a shared document and typed into at once, before its
// first synchronisation with the server is through: the typing stays, and
// reaches the peer and the server.
TEST_F(LivePaper, ANewPaperTypedIntoAtOnceKeepsItsText) {
    new_paper_in_both();
    EXPECT_FALSE(synced(*main));
    type(*main, 0, kSource);
    ASSERT_TRUE(wait([&] { return synced(*main) && synced(*second) && one_text(kSource); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();
    EXPECT_EQ(caret(*main), kSource.size());
    // Then Bob adds to it.
    type(*second, kSource.size(), "by Bob");
    ASSERT_TRUE(wait([&] { return one_text(kSource + "by Bob"); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();
}

// Bob opens the Paper Ann is writing and types at once: his window's first
// text request for it has gone, its reply not yet come. That reply's text
// is shown with his typing kept in it, which then reaches Ann.
TEST_F(LivePaper, TypingBetweenAPapersFirstRequestAndItsReplyStays) {
    join(*main, "ann.vantor", kPaperTextLiveTestAnn);
    join(*second, "bob.vantor", kPaperTextLiveTestBob);
    ASSERT_TRUE(wait([&] { return live(*main) && live(*second); }));
    window_of(*main).dispatch_action(ui::Action(zorbel::NewTypstTab));
    frames();
    title = main->state.read().workspace.active_tab()->name;
    ASSERT_TRUE(wait([&] { return synced(*main) && paper_tab(*second) != nullptr; }));
    type(*main, 0, kSource);
    ASSERT_TRUE(wait([&] { return on_server() == kSource; })) << on_server();

    // Bob's tick by hand, the clock standing still: its request, his
    // typing, then the server's reply.
    show(*second, title);
    std::optional<TextSyncRequest> request;
    second->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { request = paper_text_request(a, cx); });
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->update);
    type(*second, 0, "Bob: ");
    auto client = collab_tls::http_client(real.host_port());
    ASSERT_TRUE(client);
    auto reply = exchange_paper_text(*client->client, "http://" + real.host_port() + "/files/" + kRealDoc + "/text",
                                     "editor-token", *request);
    ASSERT_TRUE(reply) << reply.message();
    second->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { apply_text_reply(a, *reply, cx); });
    frames();
    EXPECT_EQ(shown(*second), "Bob: " + kSource);
    EXPECT_EQ(caret(*second), 5u);
    ASSERT_TRUE(wait([&] { return one_text("Bob: " + kSource); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();
}

// A Paper renamed in one window keeps the id the document knows it by:
// while the other window shows a sheet (its ticks then exchange no Paper
// text), typing into the Paper under its new name still reaches the other
// window's Paper over the websocket.
TEST_F(LivePaper, ARenamedPaperNotShownFollowsItsPeerLive) {
    join_both();
    const auto& tabs = main->state.read().workspace.panes.at(0).tabs;
    size_t index = tabs.size();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].paper() && tabs[i].name == title) index = i;
    ASSERT_LT(index, tabs.size());
    in(*main, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, index, "Notes", cx); });
    title = "Notes";
    ASSERT_TRUE(wait([&] { return paper_tab(*second) != nullptr && on_server() == kSource; })) << on_server();
    show(*second, title);
    ASSERT_TRUE(wait([&] { return synced(*main) && synced(*second); }));
    show(*second, "Sales");
    type(*main, 0, "Ann: ");
    ASSERT_TRUE(wait([&] { return paper_tab(*second)->paper()->read().text == "Ann: " + kSource; }))
        << shown(*main) << " | " << paper_tab(*second)->paper()->read().text << " | " << on_server();
    EXPECT_EQ(on_server(), "Ann: " + kSource);
}

TEST_F(LivePaper, TypingAtOneMomentInBothWindowsEndsWithOneTextInBothAndOnTheServer) {
    join_both();
    const struct {
        const char* what;
        // Where each window types, found in the text both show: the
        // position of `*_after` plus its length, or 0 when it is empty.
        const char* ann_after;
        const char* ann_types;
        int ann_deletes;
        const char* bob_after;
        const char* bob_types;
        std::set<std::string> outcomes;
    } cases[] = {
        {"in different places", "", "A", 0, "= Plan\n", "B", {"A= Plan\nB"}},
        // Concurrent inserts at one place: the two texts side by side, in
        // an order both windows agree on.
        {"in the same place", "A", "left", 0, "A", "right", {"Aleftright= Plan\nB", "Arightleft= Plan\nB"}},
        // One deletes a word while the other types into it.
        {"into a word the other deletes", "Plan", "", 4, "Pl", "X", {"Aleftright= X\nB", "Arightleft= X\nB"}},
        // Offsets in UTF-8 bytes against clocks in UTF-16 units.
        {"beside characters of several bytes", "", "😀", 0, "= ", "é", {"😀Aleftright= éX\nB", "😀Arightleft= éX\nB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string now = shown(*main);
        const auto at = [&](const std::string& after) {
            if (after.empty()) return size_t{0};
            const size_t p = now.find(after);
            if (p == std::string::npos) {
                ADD_FAILURE() << after << " in " << now;
                return now.size();
            }
            return p + after.size();
        };
        const size_t ann_at = at(c.ann_after), bob_at = at(c.bob_after);
        type(*main, ann_at, c.ann_types, c.ann_deletes);
        type(*second, bob_at, c.bob_types);
        ASSERT_TRUE(wait([&] { return agreed() && shown(*main) != now && c.outcomes.count(on_server()); }))
            << shown(*main) << " | " << shown(*second) << " | " << on_server();
        // A few more ticks of both change nothing: nothing doubled, nothing
        // lost.
        const std::string merged = on_server();
        const uint64_t later = ticks(*second) + 3;
        ASSERT_TRUE(wait([&] { return ticks(*second) >= later; }));
        EXPECT_TRUE(one_text(merged)) << shown(*main) << " | " << shown(*second) << " | " << on_server();
        for (const char* typed : {c.ann_types, c.bob_types}) {
            if (*typed) {
                EXPECT_EQ(count_of(merged, typed), 1u) << typed;
            }
        }
        // Each caret stays just after what its user typed.
        for (auto [w, typed] : {std::pair{main.get(), std::string(c.ann_types)}, std::pair{second.get(), std::string(c.bob_types)}})
            if (!typed.empty()) {
                EXPECT_EQ(caret(*w), merged.find(typed) + typed.size()) << typed << " in " << merged;
            }
    }
    EXPECT_TRUE(live(*main) && live(*second)) << "the websocket stayed up";
}

// Both keep typing, a letter each a tenth of a second for three seconds,
// Ann after the heading's "=" and Bob at the end, while the live edits, the
// frames' merges and the ticks interleave: every letter arrives once, in
// its writer's order, and both windows and the server end with one text.
TEST_F(LivePaper, TypingOnInBothWindowsLosesAndDoublesNoLetter) {
    join_both();
    const std::string ann = "abcdefghijklmnopqrstuvwxyzABCD", bob = "0123456789)!@#$%^&*(<>?[]{};:";
    for (size_t i = 0; i < ann.size(); ++i) {
        const size_t ann_at = shown(*main).find("=") + 1 + i;
        type(*main, ann_at, ann.substr(i, 1));
        type(*second, shown(*second).size(), bob.substr(i, 1));
        dispatcher->advance_clock(std::chrono::milliseconds(100));
        dispatcher->run_until_parked();
        frames();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string want = "=" + ann + " Plan\n" + bob;
    ASSERT_TRUE(wait([&] { return one_text(want); })) << shown(*main) << " | " << shown(*second) << " | " << on_server();
    EXPECT_EQ(caret(*main), want.find(" Plan"));
    EXPECT_EQ(caret(*second), want.size());
}

// Bob types into the Paper and goes on to the sheet before his window's
// next tick, while Ann types. A tick exchanges only the active Paper's text,
// so Ann's typing reaches Bob's Paper over the websocket alone, and Bob's
// reaches Ann only because his window sends it live when it merges Ann's.
TEST_F(LivePaper, APaperNotShownFollowsItsPeersLiveAndItsOwnTypingLeavesLiveWithTheMerge) {
    join_both();
    type(*second, kSource.size(), "B");
    show(*second, "Sales");
    type(*main, 0, "A");
    ASSERT_TRUE(wait([&] { return one_text("A= Plan\nB"); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();
    EXPECT_EQ(paper_tab(*second)->paper()->read().text, "A= Plan\nB");

    // Back on the Paper, Bob's ticks exchange its text again: nothing
    // doubles and his next letter goes where he types it.
    show(*second, title);
    const uint64_t later = ticks(*second) + 3;
    ASSERT_TRUE(wait([&] { return ticks(*second) >= later; }));
    EXPECT_TRUE(one_text("A= Plan\nB")) << shown(*main) << " | " << shown(*second) << " | " << on_server();
    type(*second, 1, "b");
    ASSERT_TRUE(wait([&] { return one_text("Ab= Plan\nB"); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();
}

// A viewer's window follows the Paper live, and what its user types there
// never leaves it: no update reaches the server or the editor's window, and
// nothing is refused, so the link stays up and reachable.
TEST_F(LivePaper, AViewersTypingNeverLeavesItsWindowAndItStillFollowsLive) {
    new_paper_in_both(false);
    ASSERT_TRUE(wait([&] { return synced(*main) && synced(*second); }));
    EXPECT_FALSE(second->state.read().collab_client.collab_session->can_edit);
    type(*main, 0, kSource);
    ASSERT_TRUE(wait([&] { return one_text(kSource); })) << shown(*main) << " | " << shown(*second) << " | " << on_server();

    type(*second, 0, "viewer ");
    const uint64_t later = ticks(*second) + 3;
    ASSERT_TRUE(wait([&] { return ticks(*second) >= later; }));
    EXPECT_EQ(on_server(), kSource);
    EXPECT_EQ(shown(*main), kSource);
    const CollabSession& bob = *second->state.read().collab_client.collab_session;
    EXPECT_TRUE(bob.reachable) << "no tick was refused";
    EXPECT_TRUE(bob.realtime);
    EXPECT_EQ(bob.paper_texts.at(title).doc->text(), kSource) << "nothing typed went into the shared text";

    // Ann's next letter shows in the viewer's Paper, which takes the shared
    // text as it is.
    type(*main, kSource.size(), "!");
    ASSERT_TRUE(wait([&] { return one_text(kSource + "!"); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();
}

// The merged text is what the server's autosave pass stores as the Paper's
// source, and what each window's own autosave writes into its copy.
TEST_F(LivePaper, AfterAutosaveTheStoredProjectHoldsTheMergedTextAsThePapersSource) {
    join_both();
    type(*main, 0, "A");
    type(*second, kSource.size(), "B");
    ASSERT_TRUE(wait([&] { return one_text("A= Plan\nB"); }))
        << shown(*main) << " | " << shown(*second) << " | " << on_server();

    const std::filesystem::path stored = real.home.path / "Shop.vantor";
    EXPECT_EQ(real.state->save_dirty_sessions(), 1u);
    EXPECT_EQ(stored_source(stored, title), "A= Plan\nB");
    EXPECT_EQ(collab::testing::cell_of(stored, 0, 0), "East") << "the sheet stays as it was";
    EXPECT_EQ(real.state->save_dirty_sessions(), 0u) << "nothing changed since";
    // A later change is saved by the next pass.
    type(*second, 1, "-");
    ASSERT_TRUE(wait([&] { return one_text("A-= Plan\nB"); }));
    EXPECT_EQ(real.state->save_dirty_sessions(), 1u);
    EXPECT_EQ(stored_source(stored, title), "A-= Plan\nB");

    // Each window's own autosave, half a minute after its first change.
    ASSERT_TRUE(wait([&] { return stored_source(file("ann.vantor"), title) == "A-= Plan\nB" &&
                                  stored_source(file("bob.vantor"), title) == "A-= Plan\nB"; },
                     std::chrono::milliseconds(500)))
        << stored_source(file("ann.vantor"), title) << " | " << stored_source(file("bob.vantor"), title);
    EXPECT_TRUE(one_text("A-= Plan\nB"));
}

// Saving a shared document records a version of it on the server: the
// user's Save in an editor's window sends it, the server commits it, and
// the window's open version history lists it. A viewer's save stays local.
TEST_F(LivePaper, SavingASharedDocumentRecordsAVersionOnTheServer) {
    join(*main, "ann.vantor", kPaperTextLiveTestAnn);
    join(*second, "bob.vantor", kPaperTextLiveTestBob, false);
    ASSERT_TRUE(wait([&] { return live(*main) && live(*second); }));
    auto on_server = [&] {
        return collab::list_versions(real.state->home(), collab::Uuid{kDocBytes})
            .value_or(std::vector<collab::VersionEntry>{});
    };
    ASSERT_TRUE(on_server().empty());

    // Through the menu's actions, as File > Save and the history's toggle.
    auto run = [&](AppWindow& w, const ui::Action& action) {
        window_of(w).dispatch_action(action);
        in(w, [](VantorApp&, ui::Context<VantorApp>&) {});
    };
    run(*main, ui::Action(zorbel::ToggleVersionHistory));
    ASSERT_TRUE(main->state.read().side_panels.history.open);
    run(*second, ui::Action(zorbel::SaveProject));
    run(*main, ui::Action(zorbel::SaveProject));
    ASSERT_TRUE(wait([&] { return main->state.read().project.version_history.rows.size() == 1; }));
    const std::vector<collab::VersionEntry> versions = on_server();
    ASSERT_EQ(versions.size(), 1u) << "one version, the editor's";
    EXPECT_EQ(main->state.read().project.version_history.rows[0].id, versions[0].id);
    EXPECT_EQ(versions[0].message, "Initial version");
    EXPECT_FALSE(main->state.read().project.dirty);
}

}  // namespace
}  // namespace vantorix::testing
