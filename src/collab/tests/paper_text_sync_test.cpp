// A Paper of a shared document in the offscreen window, typed into as a
// user types: the sync tick's text requests and the replies a second text
// document answers as the server does, a peer's live edits, the view-only
// session, and the frame's merge into the editor; then the real server's
// text route in the process.
#include <gtest/gtest.h>

#include <map>

#include "collab-server/text_route.h"
#include "platform/crdt/text_doc.h"
#include "src/collab/collab_tls.h"
#include "src/collab/event_pump.h"
#include "src/collab/paper_text_sync.h"
#include "src/collab/tests/real_server.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

constexpr Uuid kMine = {0xaa, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr Uuid kOther = {0xbb, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

ui::Task<PaperCompileOutcome> no_pages(PaperCompileJob, ui::App&) { co_return PaperCompileOutcome{}; }

std::string b64(const crdt::Bytes& bytes) { return collab::http::base64_encode(bytes); }
crdt::Bytes unb64(const std::string& text) {
    auto bytes = collab::http::base64_decode(text);
    EXPECT_TRUE(bytes) << text;
    return bytes.value_or(crdt::Bytes{});
}

class PaperTextSyncTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        auto channel = platform::channel<ClientMsg>();
        live = std::move(channel.second);
        const platform::Sender<ClientMsg> tx = channel.first;
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.papers.paper_services.compile = no_pages;
            a.collab.in_session = true;
            a.collab.document_id = "doc-1";
            a.collab.can_edit = true;
            CollabSession s;
            s.peer_id = uuid_text(kMine);
            s.client_id = uuid_text(kMine);
            s.doc_id = "doc-1";
            s.realtime = true;
            s.realtime_sender = tx;
            a.collab_client.collab_session = std::move(s);
        });
        start_paper("= Plan\n");
    }
    // A new Paper tab, active, showing `text`: the one the helpers act on.
    void start_paper(const std::string& text) {
        paper = new_paper(text);
        title = state().workspace.active_tab()->name;
    }

    ui::Entity<TypstTab> new_paper(const std::string& text) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
        draw();
        ui::Entity<TypstTab> p = *state().workspace.active_tab()->paper();
        editor(p).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text(text, icx); });
        draw();
        return p;
    }
    static ui::Entity<widgets::CodeInput> editor(const ui::Entity<TypstTab>& p) { return *p.read().editor; }
    std::string shown() { return paper.read().editor->read().text(); }
    size_t caret() { return paper.read().editor->read().cursor(); }
    // Typed at `at` (the end when none) through the window's keys.
    void type(const std::string& text, std::optional<size_t> at = std::nullopt) {
        click("typst-editor-input");
        editor(paper).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(at.value_or(i.text().size()), icx);
        });
        win().simulate_input(text);
        draw();
    }
    void set_session(bool can_edit, bool link_up) {
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.collab_client.collab_session->can_edit = can_edit;
            a.collab_client.collab_session->realtime = link_up;
        });
    }
    const PaperTextSync* entry() {
        const auto& texts = state().collab_client.collab_session->paper_texts;
        const auto it = texts.find(title);
        return it == texts.end() ? nullptr : &it->second;
    }
    std::string replica_text() { return entry() && entry()->doc ? entry()->doc->text() : "<none>"; }
    std::vector<client_msg::TextEdit> sent_live() {
        std::vector<client_msg::TextEdit> out;
        while (auto r = live.try_recv())
            if (auto* e = std::get_if<client_msg::TextEdit>(&*r.value)) out.push_back(*e);
        return out;
    }

    // One tick's Paper step; with `answered`, the server's side as the text
    // route does it (the update merged, the diff against the request's
    // state vector and the server's state vector back), applied; then a
    // frame.
    std::optional<TextSyncRequest> tick(bool answered = true, bool frame = true) {
        std::optional<TextSyncRequest> request;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { request = paper_text_request(a, cx); });
        if (request && answered) {
            if (request->update) {
                EXPECT_TRUE(server().apply_update(unb64(*request->update)));
            }
            const TextSyncReply reply{request->paper, b64(server().encode_state_as_update(unb64(request->sv))),
                                      b64(server().encode_state_vector())};
            with([&](VantorApp& a, ui::Context<VantorApp>& cx) { apply_text_reply(a, reply, cx); });
        }
        if (frame) draw();
        return request;
    }
    // A peer's edit reaching the server and, live, this window.
    void peer_edit(const crdt::Bytes& update, bool frame = true) {
        ASSERT_TRUE(server().apply_update(update));
        live_text(update, kOther, frame);
    }
    void live_text(const crdt::Bytes& update, const Uuid& origin, bool frame = true, std::optional<Uuid> paper_id = {}) {
        const server_msg::ApplyText msg{collab::Uuid{paper_id.value_or(paper_id_for_name(title))}, collab::Uuid{origin},
                                        update};
        // Through the event pump, as the websocket transport hands it over.
        auto [out, ignored] = platform::channel<ClientMsg>();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            (void)handle_link_event(a, link_event::Message{msg}, out, cx);
        });
        if (frame) draw();
    }
    // A peer holding everything the server holds.
    void catch_up(crdt::TextDoc& doc) { ASSERT_TRUE(doc.apply_update(server().encode_state_as_update())); }

    platform::Receiver<ClientMsg> live;
    ui::Entity<TypstTab> paper;
    std::string title;
    // The server's replica of each Paper, by title.
    crdt::TextDoc& server() { return servers.try_emplace(title, 1).first->second; }
    std::map<std::string, crdt::TextDoc> servers;
};

TEST_F(PaperTextSyncTest, TheFirstTickSendsTheStateVectorOnlyAndItsReplyShowsTheServersText) {
    // The server's text has moved on since the copy was opened.
    (void)server().insert(0, u"= Plan\nfrom a peer\n");
    const auto first = tick(true, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->paper, title);
    EXPECT_FALSE(first->update);
    EXPECT_EQ(unb64(first->sv), crdt::encode_state_vector({}));
    EXPECT_TRUE(sent_live().empty());
    ASSERT_TRUE(entry());
    EXPECT_TRUE(entry()->first_sync_done);
    EXPECT_EQ(state().collab_client.remote_paper_updates, std::vector<std::string>{title});

    draw();
    EXPECT_TRUE(state().collab_client.remote_paper_updates.empty());
    EXPECT_EQ(shown(), "= Plan\nfrom a peer\n");
    EXPECT_EQ(paper.read().text, "= Plan\nfrom a peer\n");
    // Nothing of the older copy goes back as deletions of the peer's text.
    const auto second = tick();
    EXPECT_FALSE(second->update);
    EXPECT_EQ(server().text(), "= Plan\nfrom a peer\n");
    EXPECT_TRUE(sent_live().empty());
}

TEST_F(PaperTextSyncTest, ALocalEditGoesOutLiveWhenTheLinkIsUpAndStaysPendingUntilTheServerCoversIt) {
    for (const bool link_up : {true, false}) {
        SCOPED_TRACE(link_up ? "link up" : "link down");
        start_paper("= Plan\n");
        (void)server().insert(0, u"= Plan\n");
        tick();
        set_session(true, link_up);
        type("Hello 😀");

        const auto unanswered = tick(false);
        ASSERT_TRUE(unanswered && unanswered->update);
        const std::vector<client_msg::TextEdit> edits = sent_live();
        if (link_up) {
            ASSERT_EQ(edits.size(), 1u);
            EXPECT_EQ(edits[0].paper, collab::Uuid{paper_id_for_name(title)});
            crdt::TextDoc peer{7};
            catch_up(peer);
            ASSERT_TRUE(peer.apply_update(edits[0].update));
            EXPECT_EQ(peer.text(), "= Plan\nHello 😀");
        } else {
            EXPECT_TRUE(edits.empty());
        }
        // No reply came: the change is still pending.
        const auto again = tick(false);
        EXPECT_EQ(again->update, unanswered->update);
        EXPECT_TRUE(sent_live().empty());

        EXPECT_TRUE(tick()->update);
        EXPECT_EQ(server().text(), "= Plan\nHello 😀");
        EXPECT_FALSE(tick()->update);
        EXPECT_EQ(shown(), "= Plan\nHello 😀");
    }
}

TEST_F(PaperTextSyncTest, AViewOnlySessionNeverWritesIntoTheTextButReceives) {
    (void)server().insert(0, u"= Plan\n");
    set_session(false, true);
    tick();
    type("mine");
    const auto request = tick();
    EXPECT_FALSE(request->update);
    EXPECT_TRUE(sent_live().empty());
    EXPECT_EQ(server().text(), "= Plan\n");

    crdt::TextDoc peer{2};
    catch_up(peer);
    peer_edit(peer.insert(7, u"peer line"));
    EXPECT_EQ(shown(), "= Plan\npeer line");
    EXPECT_EQ(replica_text(), "= Plan\npeer line");
    (void)server().insert(0, u"// ");
    EXPECT_FALSE(tick()->update);
    EXPECT_EQ(shown(), "// = Plan\npeer line");
    EXPECT_TRUE(sent_live().empty());
}

TEST_F(PaperTextSyncTest, ALiveUpdateIsTakenOnlyFromAnotherClientForASynchronisedPaper) {
    (void)server().insert(0, u"= Plan\n");
    crdt::TextDoc peer{2};
    catch_up(peer);
    const crdt::Bytes early = peer.insert(0, u"early ");
    // Before the Paper's first synchronisation a live update is dropped,
    // with or without its entry.
    live_text(early, kOther, false);
    tick(false);
    ASSERT_TRUE(entry());
    live_text(early, kOther, false);
    EXPECT_TRUE(state().collab_client.remote_paper_updates.empty());
    ASSERT_TRUE(server().apply_update(early));
    tick();
    EXPECT_EQ(shown(), "early = Plan\n");

    const struct {
        const char* what;
        crdt::Bytes update;
        Uuid origin;
        std::optional<Uuid> paper;
        bool listed;
    } cases[] = {
        {"this connection's own", peer.insert(0, u"own "), kMine, {}, false},
        {"another Paper", peer.insert(0, u"elsewhere "), kOther, paper_id_for_name("Elsewhere"), false},
        {"the empty update", crdt::empty_update(), kOther, {}, false},
        {"not an update", crdt::Bytes{9, 9, 9, 9}, kOther, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        live_text(c.update, c.origin, false, c.paper);
        EXPECT_EQ(state().collab_client.remote_paper_updates.size(), c.listed ? 1u : 0u);
        EXPECT_EQ(replica_text(), "early = Plan\n");
        draw();
        EXPECT_EQ(shown(), "early = Plan\n");
    }

    // Two updates before a frame list the Paper once.
    crdt::TextDoc other{3};
    catch_up(other);
    live_text(other.insert(0, u"a"), kOther, false);
    live_text(other.insert(1, u"b"), kOther, false);
    EXPECT_EQ(state().collab_client.remote_paper_updates, std::vector<std::string>{title});
    draw();
    EXPECT_EQ(shown(), "abearly = Plan\n");
}

TEST_F(PaperTextSyncTest, OfTwoTabsWithOneTitleOnlyTheFirstIsUsed) {
    (void)server().insert(0, u"= Plan\n");
    tick();
    const ui::Entity<TypstTab> second = new_paper("= Plan\n");
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.active_tab()->name = title; });
    draw();
    crdt::TextDoc peer{2};
    catch_up(peer);
    peer_edit(peer.insert(0, u"x"));
    EXPECT_EQ(shown(), "x= Plan\n");
    EXPECT_EQ(editor(second).read().text(), "= Plan\n");
}

TEST_F(PaperTextSyncTest, TheFrameMergesTheLocalChangeThenTheRemoteTextByOneSpanEach) {
    const struct {
        const char* what;
        size_t typed_at;
        const char* typed;
        size_t remote_at, remote_removed;
        const char16_t* remote;
        const char* merged;
        size_t caret;
    } cases[] = {
        {"typed after the remote change", 11, "!", 6, 0, u"big ", "hello big world!", 16},
        {"typed before it", 0, ">", 6, 0, u"big ", ">hello big world", 1},
        {"at one place", 5, "A", 5, 0, u"B", "helloAB world", 6},
        // The peer replaced the word typed into: its text kept, the typed
        // letter after it.
        {"inside a word the peer replaced", 8, "Z", 6, 5, u"there", "hello thereZ", 12},
        {"beside surrogate pairs", 11, "😀", 0, 0, u"😀 ", "😀 hello world😀", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_paper("hello world");
        (void)server().insert(0, u"hello world");
        tick();
        crdt::TextDoc peer{2};
        catch_up(peer);

        type(c.typed, c.typed_at);
        peer_edit(peer.replace(c.remote_at, c.remote_removed, c.remote));
        EXPECT_EQ(shown(), c.merged);
        EXPECT_EQ(caret(), c.caret);
        EXPECT_EQ(replica_text(), c.merged);
        // The local change reaches the server and the peer, and both agree.
        EXPECT_TRUE(tick()->update);
        catch_up(peer);
        EXPECT_EQ(server().text(), c.merged);
        EXPECT_EQ(peer.text(), c.merged);
        EXPECT_EQ(shown(), c.merged);
    }
}

TEST_F(PaperTextSyncTest, ARemoteUpdateThatLeavesTheTextAsShownChangesNothingInTheEditor) {
    (void)server().insert(0, u"= Plan\n");
    tick();
    click("typst-editor-input");
    editor(paper).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.text().size(), icx);
    });
    ASSERT_TRUE(win().simulate_keystrokes("backspace"));
    draw();
    // A peer deletes the same line break.
    crdt::TextDoc peer{2};
    catch_up(peer);
    peer_edit(peer.remove(6, 1));
    EXPECT_EQ(shown(), "= Plan");
    EXPECT_EQ(replica_text(), "= Plan");
    EXPECT_EQ(caret(), 6u);
    // The only edit to undo is the user's own.
    editor(paper).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.undo(icx); });
    EXPECT_EQ(shown(), "= Plan\n");
}

// The real server's text route, in the process: two windows' Papers in step
// over HTTP, and the viewer refused.
class PaperTextRoute : public PaperTextSyncTest {
protected:
    void SetUp() override {
        PaperTextSyncTest::SetUp();
        url = "http://" + real.host_port() + "/files/" + testing::kRealDoc + "/text";
        auto built = collab_tls::http_client(real.host_port());
        ASSERT_TRUE(built);
        client = std::move(built->client);
    }
    // One tick of `window` exchanged with the real route, then a frame of
    // every window.
    platform::Result<TextSyncReply> real_tick(AppWindow& window, const std::string& token = "editor-token") {
        std::optional<TextSyncRequest> request;
        window.state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { request = paper_text_request(a, cx); });
        EXPECT_TRUE(request);
        if (!request) return platform::Err("no request");
        auto reply = exchange_paper_text(*client, url, token, *request);
        if (reply)
            window.state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { apply_text_reply(a, *reply, cx); });
        draw_all();
        return reply;
    }
    void draw_all() {
        draw();
        if (second) static_cast<ui::TestWindow&>(*second->window).draw();
        dispatcher->run_until_parked();
    }
    testing::RealServer real;
    std::shared_ptr<AppWindow> second;
    std::string url;
    std::unique_ptr<collab_tls::HttpClient> client;
};

TEST_F(PaperTextRoute, TwoWindowsTypingIntoOnePaperEndWithOneTextOnTheServer) {
    editor(paper).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_text("", icx); });
    draw();
    ASSERT_TRUE(real_tick(*main));
    type("= Plan");
    ASSERT_TRUE(real_tick(*main));

    // A second window on the same document, its Paper of the same title.
    second = AppWindows::of(app).open(app);
    std::optional<ui::Entity<TypstTab>> theirs;
    second->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.paper_services.compile = no_pages;
        CollabSession s;
        s.peer_id = uuid_text(kOther);
        s.doc_id = std::string(testing::kRealDoc);
        a.collab_client.collab_session = std::move(s);
        a.new_paper_tab(cx);
        a.workspace.active_tab()->name = title;
        theirs = *a.workspace.active_tab()->paper();
    });
    draw_all();
    ASSERT_TRUE(real_tick(*second));
    ASSERT_TRUE(theirs->read().editor);
    EXPECT_EQ(theirs->read().editor->read().text(), "= Plan");

    // Both type before either exchanges: at the start and at the end.
    type("A", 0);
    theirs->read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.text().size(), icx);
        i.insert("B", icx);
    });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(real_tick(*main));
        ASSERT_TRUE(real_tick(*second));
    }
    EXPECT_EQ(shown(), "A= PlanB");
    EXPECT_EQ(theirs->read().editor->read().text(), "A= PlanB");

    // The server's own text, as a third client fetches it.
    crdt::TextDoc third{9};
    TextSyncRequest fetch{title, b64(third.encode_state_vector()), std::nullopt};
    auto fetched = exchange_paper_text(*client, url, "editor-token", fetch);
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(third.apply_update(unb64(fetched->update)));
    EXPECT_EQ(third.text(), "A= PlanB");

    // A viewer's update is refused with the status and its reason.
    fetch.update = b64(third.insert(0, u"v"));
    auto refused = exchange_paper_text(*client, url, "viewer-token", fetch);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "text sync HTTP 403 Forbidden");
}

// A paste into a Paper: one that fits in the server's one update is shared
// whole; one that does not is told once and kept in this window, and the
// poll goes on bringing the others' changes instead of failing on every
// tick.
TEST_F(PaperTextRoute, APasteTooLargeForOneUpdateIsToldOnceAndThePeersChangesStillArrive) {
    const auto pasted = [](size_t n) {
        std::string text;
        text.reserve(n);
        for (size_t i = 0; text.size() < n; ++i) text += "line " + std::to_string(i) + "\n";
        text.resize(n);
        return text;
    };
    const auto paste = [&](const std::string& text) {
        editor(paper).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(i.text().size(), icx);
            i.insert(text, icx);
        });
        draw();
    };
    const auto cards = [&] {
        size_t n = 0;
        for (const auto& card : state().notices.notifications) n += card.message == paper_text_too_large_text(title);
        return n;
    };
    const auto server_text = [&] {
        crdt::TextDoc third{9};
        auto fetched = exchange_paper_text(*client, url, "editor-token", {title, b64(third.encode_state_vector()), {}});
        EXPECT_TRUE(fetched);
        if (fetched) EXPECT_TRUE(third.apply_update(unb64(fetched->update)));
        return third.text();
    };
    ASSERT_TRUE(real_tick(*main));
    ASSERT_TRUE(real_tick(*main));
    ASSERT_EQ(server_text(), "= Plan\n");

    // Under the limit: shared whole.
    const std::string fits = pasted(900'000);
    paste(fits);
    ASSERT_TRUE(real_tick(*main));
    EXPECT_EQ(server_text(), "= Plan\n" + fits);
    EXPECT_EQ(cards(), 0u);

    // A second window on the same Paper.
    second = AppWindows::of(app).open(app);
    std::optional<ui::Entity<TypstTab>> theirs;
    second->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.paper_services.compile = no_pages;
        CollabSession s;
        s.peer_id = uuid_text(kOther);
        s.can_edit = true;
        s.doc_id = std::string(testing::kRealDoc);
        a.collab_client.collab_session = std::move(s);
        a.collab.can_edit = true;
        a.new_paper_tab(cx);
        a.workspace.active_tab()->name = title;
        theirs = *a.workspace.active_tab()->paper();
    });
    draw_all();
    ASSERT_TRUE(real_tick(*second));
    ASSERT_EQ(theirs->read().editor->read().text(), "= Plan\n" + fits);

    // Over it: not sent, the user told, the exchange still answered.
    const std::string too_large = pasted(1'200'000);
    paste(too_large);
    std::optional<TextSyncRequest> request;
    main->state.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { request = paper_text_request(a, cx); });
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->update);
    EXPECT_EQ(cards(), 1u);
    EXPECT_TRUE(real_tick(*main)) << "the refused update took the whole exchange down";
    EXPECT_EQ(cards(), 1u);

    // The peer's edit still reaches this window, above the paste it keeps.
    theirs->read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(0, icx);
        i.insert("B", icx);
    });
    draw_all();
    ASSERT_TRUE(real_tick(*second));
    ASSERT_TRUE(real_tick(*main));
    ASSERT_TRUE(real_tick(*main));
    EXPECT_EQ(shown(), "B= Plan\n" + fits + too_large);
    EXPECT_EQ(server_text(), "B= Plan\n" + fits);
    EXPECT_EQ(cards(), 1u);
    EXPECT_EQ(paper_text_too_large_text(title).rfind("Paper sync: ", 0), 0u);
}

}  // namespace
}  // namespace vantorix
