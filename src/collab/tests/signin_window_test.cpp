// Signing in from the window: the popover opened by "Connect to Server…",
// its fields, keys and messages, the connection check against the real
// program run as a headless server and against loopback fixtures, the trust
// prompt and its pin, the saved logins and the session that results.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "collab-server/tests/server_files.h"
#include "projectdef/tests/memory_secret_store.h"
#include "src/collab/collab_tls.h"
#include "src/collab/tests/collab_test_server.h"
#include "src/tests/own_home_window.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the server inherits the test's environment.
extern char** environ;

namespace vantorix {
namespace {

namespace fs = std::filesystem;
using testing::TestServer;

// `vantorix --server` on a home of its own, on loopback ports of the
// system's choice, with an editor and a viewer token.
struct HeadlessServer {
    fs::path home;
    pid_t pid = 0;
    int out = -1;
    std::string text;
    // Stays 0 until the port has been read from the server's output, which is how a failed start
    // shows.
    int http_port = 0;

    // Writes the tokens and the project before starting the program, then blocks until the server
    // reports that it is serving, its output ends or 30 seconds pass. Failures are recorded as
    // expectations and do not stop the constructor, so a test may go on with port 0.
    explicit HeadlessServer(const fs::path& dir) : home(dir) {
        fs::create_directories(home);
        {
            // The inner scope closes the stream, so the tokens are on disk before the permissions
            // change and the server starts.
            std::ofstream t(home / "tokens.json");
            t << R"({"tok-editor": {"user_id": "u1", "display_name": "ed", "role": "editor"},)"
              << R"( "tok-viewer": {"user_id": "u2", "display_name": "vi", "role": "viewer"}})";
        }
        fs::permissions(home / "tokens.json", fs::perms::owner_read | fs::perms::owner_write);
        collab::testing::write_project(home / "shop.vantor", platform::random_uuid_v4());
        int o[2];
        EXPECT_EQ(::pipe(o), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Only standard output goes into the pipe; the child's error output still goes wherever
        // the test's goes.
        posix_spawn_file_actions_adddup2(&fa, o[1], 1);
        // The argument list holds a bare pointer into this string, so the string has to live until
        // the spawn call has returned.
        const std::string h = home.string();
        // Port 0 lets the system choose, so test runs side by side do not collide. The chosen port
        // is then known only from what the server prints.
        std::vector<const char*> argv{VANTORIX_PROGRAM, "--server", "--server-home", h.c_str(), "--server-bind",
                                      "127.0.0.1:0", "--server-http", "127.0.0.1:0", nullptr};
        EXPECT_EQ(::posix_spawn(&pid, VANTORIX_PROGRAM, &fa, nullptr, const_cast<char**>(argv.data()), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(o[1]);
        // The parent has just closed its copy of the write end. Without that, read would never
        // report the end of output when the server exits early, and the loop would run to its
        // deadline.
        out = o[0];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (text.find("serving (Ctrl-C to stop)") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{out, POLLIN, 0};
            // Waits at most 100 ms at a time, so the deadline is looked at again even when the
            // server prints nothing.
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            // The text is collected because one read may end in the middle of the awaited line;
            // searching single chunks could miss it.
            text.append(buf, static_cast<size_t>(n));
        }
        std::smatch m;
        if (std::regex_search(text, m, std::regex(R"(http:   http://127\.0\.0\.1:(\d+))"))) http_port = std::stoi(m[1]);
        EXPECT_GT(http_port, 0) << text;
    }
    // Asks the server to stop, waits for it to be gone and only then closes the pipe, so the
    // server can still print while shutting down. Waiting also reaps the process and keeps it from
    // using the home folder after the test.
    ~HeadlessServer() {
        ::kill(pid, SIGTERM);
        int st = 0;
        ::waitpid(pid, &st, 0);
        ::close(out);
    }
    // Builds the unencrypted form of an invite, with the token after the '#'.
    std::string link(const std::string& token) const {
        return "vantor://127.0.0.1:" + std::to_string(http_port) + "/#" + token;
    }
};

// Swaps the secret store and the environment for ones held in memory, so saved logins and the
// default name come from the test and not from the machine. The helpers drive the real window:
// open_popover, fill and connect are single steps, and join runs them together and waits for the
// outcome.
class SignInWindow : public testing::OwnHomeWindowFixture {
protected:
    SignInWindow() : OwnHomeWindowFixture("vx-signin") {}
    void SetUp() override {
        OwnHomeWindowFixture::SetUp();
        with([this](VantorApp& s, ui::Context<VantorApp>&) {
            s.collab_client.signin.keyring = keyring;
            // The map is consulted on every call, so a test that assigns env changes what the next
            // check sees. The returned pointer belongs to the map entry and lasts only as long as
            // that entry is left alone.
            s.collab_client.signin.getenv = [this](const char* name) -> const char* {
                auto it = env.find(name);
                return it == env.end() ? nullptr : it->second.c_str();
            };
        });
    }
    fs::path history_file() const { return home_ / ".config" / "vantorix" / "collab_history.json"; }

    void open_popover() {
        // This is the menu's own action, which toggles: calling the helper while the popover is
        // open closes it.
        win().dispatch_action(ui::Action("zorbel::ConnectToServer"));
        draw();
    }
    // Sets both inputs directly instead of typing. The popover must be open, because the dialog is
    // used without a check.
    void fill(const std::string& name, const std::string& link) {
        with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.collab_client.signin.dialog->name_input.update(cx.app(), [&](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) {
                i.set_text(name, icx);
            });
            s.collab_client.signin.dialog->link_input.update(cx.app(), [&](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) {
                i.set_text(link, icx);
            });
        });
        draw();
    }
    void connect() {
        // Clicks where the button was last laid out, which is why the helpers draw after each
        // change.
        win().dispatch_mouse_down(ui::MouseDownEvent{centre("signin-connect"), ui::MouseButton::Left, {}, 1});
        draw();
    }
    // False also when the popover is gone, so waiting for it to turn false covers a sign-in as
    // well as a failure.
    bool connecting() { return state().collab_client.signin.dialog && state().collab_client.signin.dialog->connecting; }
    // Connect, then the outcome: the popover's message, or "" once signed in.
    std::string join(const std::string& name, const std::string& link) {
        // Opens the popover only if it is closed, since the action would otherwise shut it.
        // Successive joins in a test therefore reuse the popover that a failure left open.
        if (!state().collab_client.signin.dialog) open_popover();
        fill(name, link);
        connect();
        EXPECT_TRUE(wait_for([&] { return !connecting(); }, std::chrono::milliseconds(15'000)));
        if (!state().collab_client.signin.dialog) return "";
        return state().collab_client.signin.dialog->message.value_or("<none>");
    }
    std::string link_text() { return state().collab_client.signin.dialog->link_input.read().text(); }
    std::string name_text() { return state().collab_client.signin.dialog->name_input.read().text(); }

    std::shared_ptr<projectdef::testing::MemoryKeyring> keyring = std::make_shared<projectdef::testing::MemoryKeyring>();
    std::map<std::string, std::string> env{{"USER", "sam"}};
};

TEST_F(SignInWindow, TheMenuActionOpensAndClosesThePopoverWithEmptyFields) {
    EXPECT_TRUE(win().bounds("signin-popover-empty"));
    EXPECT_FALSE(win().bounds("signin-popover"));
    open_popover();
    const ui::Bounds b = bounds("signin-popover");
    EXPECT_GT(b.size.width, 300);
    EXPECT_GT(b.size.height, 100);
    EXPECT_EQ(win().text("signin-connect"), std::optional<std::string>("Connect"));
    EXPECT_FALSE(win().bounds("signin-hint")) << "no saved logins, no hint";
    EXPECT_EQ(name_text(), "") << "the name starts empty";
    EXPECT_EQ(state().collab_client.signin.dialog->name_input.read().options().placeholder, "sam");
    EXPECT_EQ(state().collab_client.signin.dialog->link_input.read().options().placeholder, "vantor://host:port/#token");
    // Text is typed before closing so that the check after reopening can tell a fresh popover from
    // a kept one.
    fill("x", "typed");
    open_popover();
    EXPECT_FALSE(state().collab_client.signin.dialog) << "the action toggles";
    open_popover();
    EXPECT_EQ(link_text(), "") << "reopening starts afresh";
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_FALSE(state().collab_client.signin.dialog);
}

TEST_F(SignInWindow, ConnectChecksTheFieldsFirst) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string name, link, message;
    };
    const std::string missing(kInviteFieldsMissing), bad(kNotAnInviteLink);
    // The links lack in turn everything, the token, the host and a token that is not blank. The
    // last two have a good link but no name: a blank name with no USER set, and an empty USER, for
    // which USERNAME does not step in.
    const Case cases[] = {
        {{{"USER", "sam"}}, "ann", "", missing},
        {{{"USER", "sam"}}, "ann", "vantor://h:1/", bad},
        {{{"USER", "sam"}}, "ann", "vantor:///#tok", bad},
        {{{"USER", "sam"}}, "ann", "vantor://h:1/#  ", bad},
        {{}, "   ", "vantor://127.0.0.1:1/#t", missing},
        {{{"USER", ""}, {"USERNAME", "pat"}}, "", "vantor://127.0.0.1:1/#t", missing},
    };
    for (const Case& c : cases) {
        // Replaces the whole environment for this case, so no default name is left over from the
        // one before.
        env = c.env;
        EXPECT_EQ(join(c.name, c.link), c.message) << c.name << " " << c.link;
        // A refused field must not leave the popover waiting, or the next case could not connect.
        EXPECT_FALSE(connecting());
    }
}

TEST_F(SignInWindow, AnEditorTokenSignsInWithTheFilesAndNoCard) {
    HeadlessServer server(home_ / "served");
    open_popover();
    EXPECT_EQ(join("", server.link("tok-editor")), "");
    ASSERT_TRUE(state().collab_client.collab_session);
    const CollabSession& s = *state().collab_client.collab_session;
    EXPECT_EQ(s.server, "127.0.0.1:" + std::to_string(server.http_port));
    EXPECT_EQ(s.token, "tok-editor");
    EXPECT_EQ(s.display_name, "sam") << "an empty name takes USER";
    // The pattern is that of a random version 4 UUID: the third group starts with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(s.peer_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_TRUE(s.can_edit);
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].name, "shop.vantor");
    EXPECT_EQ(state().notices.notifications.size(), 0u) << "an editor gets no card";
    ASSERT_TRUE(state().file_tree.server_listing);
    ASSERT_EQ(state().file_tree.server_listing->files.size(), 1u);
    // The file tree and the session must show the same documents under the same ids.
    EXPECT_EQ(state().file_tree.server_listing->files[0].id, s.files[0].doc_id);
    EXPECT_EQ(state().collab_client.collab_generation, 1u);

    // The login is kept: the token in the secret store, never in the file.
    const std::string file = [&] {
        std::ifstream in(history_file());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The history entry keeps its token field but leaves it empty, so the file alone is not enough
    // to sign in.
    EXPECT_NE(file.find("\"token\": \"\""), std::string::npos) << file;
    EXPECT_EQ(file.find("tok-editor"), std::string::npos);
    EXPECT_EQ(fs::status(history_file()).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(keyring->texts.size(), 1u);
    EXPECT_NE(keyring->texts.begin()->second.find("tok-editor"), std::string::npos);
}

TEST_F(SignInWindow, AViewerTokenIsViewOnlyAndUnknownTokensAreRefused) {
    HeadlessServer server(home_ / "served");
    // The refusal leaves the popover open, and the next join fills in the same one.
    EXPECT_EQ(join("vic", server.link("nobody")), "The server rejected this token.");
    EXPECT_FALSE(state().collab_client.collab_session);
    EXPECT_EQ(join("vic", server.link("tok-viewer")), "");
    ASSERT_TRUE(state().collab_client.collab_session);
    EXPECT_FALSE(state().collab_client.collab_session->can_edit);
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    EXPECT_EQ(state().notices.notifications.back().message,
              "Connected with view-only access \u2014 your invite is view-only on this server. You can follow along, "
              "but your changes won't be saved.");
    const SheetHandle sheet = *state().workspace.active_tab()->sheet();
    EXPECT_FALSE(sheet.read().edit.view_only) << "no shared document yet";
    // A shared document is open: the listing's role makes the sheets view-only.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        // Set by hand in place of opening a document: view-only access reaches the sheets only
        // while the session has a document id.
        s.collab_client.collab_session->doc_id = "d";
        s.show_view_only_notice(false, cx);
    });
    EXPECT_TRUE(sheet.read().edit.view_only);
    EXPECT_EQ(state().notices.notifications.size(), 1u) << "already view-only: no second card";
    // The server reports the viewer role again with this listing, and the sheet has to stay
    // view-only afterwards.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.refresh_server_listing(cx); });
    EXPECT_TRUE(wait_for([&] { return state().collab_client.collab_session && state().collab_client.collab_session->files.size() == 1; }));
    EXPECT_TRUE(sheet.read().edit.view_only);
}

TEST_F(SignInWindow, TheCheckFailsWithItsOwnTextForEachServer) {
    {
        TestServer::Options o;
        o.status = 500;
        o.reason = "Internal Server Error";
        o.body = "oops";
        TestServer failing(o);
        EXPECT_EQ(join("ann", "vantor://" + failing.host_port() + "/#t"),
                  "The server returned HTTP 500 Internal Server Error.");
    }
    // The temporary server below gives up its port at the end of its statement, so the number is
    // one that was just free and the connection finds nobody listening.
    int closed_port = 0;
    { closed_port = TestServer(TestServer::Options{}).port(); }
    EXPECT_EQ(join("ann", "vantor://127.0.0.1:" + std::to_string(closed_port) + "/#t"), std::string(kCannotReachServer));
    {
        TestServer::Options o;
        // The entry has no name, so the answer arrives with a good status but cannot be read as a
        // file list.
        o.body = R"([{"doc_id":"d1","path":"a.vantor"}])";
        TestServer bad_list(o);
        // Only the start of the message is compared; what follows it depends on how the list
        // failed to read.
        EXPECT_EQ(join("ann", "vantor://" + bad_list.host_port() + "/#t").rfind("file list: ", 0), 0u);
    }
    EXPECT_FALSE(state().collab_client.collab_session);
    EXPECT_FALSE(fs::exists(history_file())) << "a failed check saves no login";
}

TEST_F(SignInWindow, ConnectPressedTwiceStartsOneCheckAndTheButtonSaysSo) {
    TestServer::Options o;
    o.respond = [](const std::string&) {
        // The delay keeps the first check running while the second click and the Enter key arrive.
        // With an instant answer the popover would already be closed and nothing would be tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return TestServer::http_response(200, "OK", "[]");
    };
    TestServer slow(o);
    open_popover();
    fill("ann", "vantor://" + slow.host_port() + "/#t");
    connect();
    EXPECT_EQ(win().text("signin-connect"), std::optional<std::string>("Connecting\u2026"));
    connect();
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_TRUE(wait_for([&] { return state().collab_client.collab_session.has_value(); }));
    // Counted on the server, so a second check would show even if its result were dropped.
    EXPECT_EQ(slow.requests(), 1);
    EXPECT_FALSE(state().collab_client.signin.dialog) << "a sign-in closes the popover";
}

TEST_F(SignInWindow, ACheckThreadThatCannotStartEndsTheWait) {
    // Reports that no thread could be started and never runs the check. No result will arrive, so
    // the waiting state has to be ended by the code that tried to start it.
    with([](VantorApp& s, ui::Context<VantorApp>&) { s.collab_client.signin.start_thread = [](std::function<void()>) { return false; }; });
    EXPECT_EQ(join("ann", "vantor://127.0.0.1:9/#t"), "Connection check failed.");
    EXPECT_EQ(win().text("signin-connect"), std::optional<std::string>("Connect"));
}

TEST_F(SignInWindow, EscapeDropsAFailureButASuccessStillSignsIn) {
    TestServer::Options o;
    o.respond = [](const std::string&) {
        // Slow enough for Escape to close the popover before the refusal comes back.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return TestServer::http_response(401, "Unauthorized", "no");
    };
    {
        TestServer refusing(o);
        open_popover();
        fill("ann", "vantor://" + refusing.host_port() + "/#t");
        connect();
        win().simulate_keystrokes("escape");
        draw();
        EXPECT_FALSE(state().collab_client.signin.dialog);
        // Opened while the first check is still out, so its late refusal finds a popover that it
        // does not belong to.
        open_popover();
        EXPECT_TRUE(wait_for([&] { return refusing.requests() == 1; }));
        // The request count shows that the server was asked, not that the answer came back. This
        // pause outlasts the 300 ms reply, so a wrongly placed message would have appeared by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        draw();
        ASSERT_TRUE(state().collab_client.signin.dialog);
        EXPECT_FALSE(state().collab_client.signin.dialog->message) << "the old check shows nothing in the new popover";
    }
    o.respond = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return TestServer::http_response(200, "OK", "[]");
    };
    TestServer fine(o);
    // Uses the popover that the block above left open.
    fill("ann", "vantor://" + fine.host_port() + "/#t");
    connect();
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_TRUE(wait_for([&] { return state().collab_client.collab_session.has_value(); }));
    // The login is saved too, although the popover was closed before the answer came.
    EXPECT_EQ(keyring->texts.size(), 1u);
}

TEST_F(SignInWindow, AnUntrustedCertificateIsShownAndPinnedByConnectingAgain) {
    // The options take raw pointers, while these two variables own the key and the certificate.
    // Declared before the server, they are destroyed after it.
    auto key = testing::make_key();
    auto cert = testing::make_cert(key.get(), {});
    TestServer::Options o;
    o.key = key.get();
    o.cert = cert.get();
    o.body = "[]";
    TestServer tls(o);
    const std::string link = "vantors://" + tls.host_port() + "/#t";
    const std::string fingerprint = collab_tls::cert_fingerprint(cert.get());
    const std::string prompt = join("ann", link);
    // The prompt puts the fingerprint on a line of its own. Two different newline positions prove
    // that there is text before and after it, and the middle part is cut out between them.
    const size_t first = prompt.find('\n'), second = prompt.rfind('\n');
    ASSERT_NE(first, second) << prompt;
    const std::string shown = prompt.substr(first + 1, second - first - 1);
    // 95 characters fit 32 pairs of hex digits with a separator between neighbours: 64 + 31.
    EXPECT_EQ(shown.size(), 95u);
    EXPECT_EQ(shown, fingerprint_display(fingerprint));
    EXPECT_TRUE(win().bounds("signin-message"));
    ASSERT_TRUE(state().collab_client.signin.dialog->pending_pin);
    EXPECT_FALSE(fs::exists(pins())) << "nothing is pinned before the user says so";

    // Another server first: the pending pin is dropped unsaved.
    EXPECT_EQ(join("ann", "vantors://127.0.0.1:1/#t"), std::string(kCannotReachServer));
    EXPECT_FALSE(fs::exists(pins()));
    // The attempt at the other server dropped the pending pin, so this connection has to ask
    // again. Only a second connection to the same server directly after the prompt counts as
    // consent.
    EXPECT_NE(join("ann", link), "") << "the prompt again";
    EXPECT_EQ(join("ann", link), "") << "Connect again trusts it";
    std::ifstream in(pins());
    const std::string stored((std::istreambuf_iterator<char>(in)), {});
    // The stored pin is the plain fingerprint, not the form shown to the user, and its key is the
    // host with the port.
    EXPECT_EQ(stored, "{\n  \"" + tls.host_port() + "\": \"" + fingerprint + "\"\n}");
    ASSERT_TRUE(state().collab_client.collab_session);
    EXPECT_EQ(state().collab_client.collab_session->server, "https://" + tls.host_port());
}

TEST_F(SignInWindow, UpAndDownWalkTheSavedLogins) {
    for (const auto& [name, server, token] : {std::tuple{"a", "h1:1", "t1"}, {"b", "https://h2:2", "t2"}, {"c", "h3:3", "t3"}})
        projectdef::record_collab_login(*keyring, {name, server, token});
    open_popover();
    EXPECT_TRUE(win().bounds("signin-hint"));
    EXPECT_EQ(win().text("signin-hint"), std::optional<std::string>("\u2191/\u2193 recent connections"));
    // Newest first: c, b, a.
    const std::pair<const char*, const char*> up[] = {
        {"c", "vantor://h3:3/#t3"}, {"b", "vantors://h2:2/#t2"}, {"a", "vantor://h1:1/#t1"}, {"a", "vantor://h1:1/#t1"}};
    for (const auto& [name, link] : up) {
        win().simulate_keystrokes("up");
        draw();
        EXPECT_EQ(name_text(), name);
        EXPECT_EQ(link_text(), link);
    }
    // The index counts from the newest login at 0, so 2 is "a", the oldest of the three.
    EXPECT_EQ(state().collab_client.signin.dialog->history_index, std::optional<size_t>(2));
    win().simulate_keystrokes("down");
    draw();
    EXPECT_EQ(link_text(), "vantors://h2:2/#t2");
    win().simulate_keystrokes("down");
    draw();
    EXPECT_EQ(link_text(), "vantor://h3:3/#t3");
    win().simulate_keystrokes("down");
    draw();
    EXPECT_EQ(link_text(), "") << "Down on the newest empties the link";
    EXPECT_EQ(name_text(), "c") << "and keeps the name";
    EXPECT_FALSE(state().collab_client.signin.dialog->history_index);
}

TEST_F(SignInWindow, SigningInAgainReplacesTheSessionAndLateListingsAreDropped) {
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.set_collab_server(SignIn{"ann", "h:1", "t", "p1", true}, {{"d1", "a/x.vantor", "x.vantor"}}, cx);
    });
    const uint64_t first = state().collab_client.collab_generation;
    // A peer is planted in the first session; it must be gone after the second sign-in, which
    // starts a new session instead of updating the old one.
    with([](VantorApp& s, ui::Context<VantorApp>&) { s.collab_client.collab_session->peers.push_back(ServerPeer{"q", "Q", "S", 1}); });
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.set_collab_server(SignIn{"bob", "h:2", "u", "p2", true}, {}, cx);
    });
    EXPECT_EQ(state().collab_client.collab_generation, first + 1);
    EXPECT_TRUE(state().collab_client.collab_session->peers.empty());
    EXPECT_EQ(state().collab_client.collab_session->server, "h:2");
    // A listing asked for under the first sign-in changes nothing.
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // The last value is the generation in which the listing was asked for. If this result were
        // taken, it would add a file and withdraw editing, and the two checks below look for
        // exactly that.
        s.apply_server_listing(ListingResult{{{"d9", "late.vantor", "late.vantor"}}, false, {"f"}, first}, cx);
    });
    EXPECT_TRUE(state().collab_client.collab_session->files.empty());
    EXPECT_TRUE(state().collab_client.collab_session->can_edit);
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        // The same kind of result under the current generation is accepted, so it was the
        // generation and not the content that stopped the first.
        s.apply_server_listing(ListingResult{{{"d9", "f/late.vantor", "late.vantor"}}, true, {"f"}, first + 1}, cx);
    });
    EXPECT_EQ(state().collab_client.collab_session->files.size(), 1u);
    EXPECT_EQ(state().collab_client.collab_session->folders, std::vector<std::string>{"f"});
}

TEST_F(SignInWindow, LeavingClearsTheSessionAndEverySheetsLink) {
    const SheetHandle sheet = *state().workspace.active_tab()->sheet();
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.disconnect_collab(cx); });
    EXPECT_EQ(state().collab_client.collab_generation, 1u) << "leaving without a session still counts";
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.set_collab_server(SignIn{"ann", "h:1", "t", "p1", false}, {{"d1", "x.vantor", "x.vantor"}}, cx);
        // The document id comes first, because the notice makes sheets view-only only in a shared
        // document. Leaving then has a view-only state to undo.
        s.collab_client.collab_session->doc_id = "d1";
        s.show_view_only_notice(false, cx);
        // Gives the sheet an id and a listener by hand, so that clearing them can be observed.
        sheet.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) {
            t.collab.collab_sheet_id = Uuid{};
            t.collab.change_listener = [](const std::array<uint8_t, 16>&, uint64_t, uint64_t,
                                          const std::optional<std::string>&) {};
        });
    });
    EXPECT_TRUE(sheet.read().edit.view_only);
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.disconnect_collab(cx); });
    EXPECT_FALSE(state().collab_client.collab_session);
    EXPECT_FALSE(state().file_tree.server_listing);
    EXPECT_FALSE(sheet.read().edit.view_only);
    EXPECT_FALSE(sheet.read().collab.change_listener);
    EXPECT_FALSE(sheet.read().collab.collab_sheet_id);
    // Leaving without a session made it 1, the sign-in 2 and this second departure 3.
    EXPECT_EQ(state().collab_client.collab_generation, 3u);
}

TEST_F(SignInWindow, TheRoleTheServerReportsMakesSheetsViewOnlyOnlyInASharedDocument) {
    const SheetHandle sheet = *state().workspace.active_tab()->sheet();
    const std::string card =
        "View-only access: your invite is view-only on this server. You can follow along, but you can't make changes.";
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.show_view_only_notice(false, cx); });
    EXPECT_TRUE(state().notices.notifications.empty()) << "no session: nothing";
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.set_collab_server(SignIn{"ann", "h:1", "t", "p", true}, {}, cx); });
    struct Step {
        bool doc_open, can_edit, view_only;
        size_t cards;
    };
    // The steps build on one session that starts with editing allowed. A card appears when editing
    // goes from allowed to refused: at step one, and at step four after step three gave it back.
    // Step two repeats the refusal and adds none.
    const Step steps[] = {
        {false, false, false, 1},  // the permission is stored, the sheets stay editable, the card shows
        {true, false, true, 1},    // false again: view-only now, no second card
        {true, true, false, 1},    // editable again without a card
        {true, false, true, 2},    // taken away again: the card again
    };
    for (const Step& st : steps) {
        with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // The id is never taken away again, so the step without a document has to come first.
            if (st.doc_open) s.collab_client.collab_session->doc_id = "d";
            s.show_view_only_notice(st.can_edit, cx);
        });
        EXPECT_EQ(state().collab_client.collab_session->can_edit, st.can_edit);
        EXPECT_EQ(sheet.read().edit.view_only, st.view_only);
        ASSERT_EQ(state().notices.notifications.size(), st.cards);
        EXPECT_EQ(state().notices.notifications.back().message, card);
    }
}

TEST_F(SignInWindow, AListingWithTheViewerRoleTakesEditingAwayOnce) {
    TestServer::Options o;
    o.respond = [](const std::string& head) {
        // Requests for folders get a 404, and all others get one file with the viewer role in a
        // header.
        if (head.rfind("GET /folders", 0) == 0) return TestServer::http_response(404, "Not Found", "nope");
        return TestServer::http_response(200, "OK", R"([{"doc_id":"d1","path":"a/x.vantor","name":"x.vantor"}])",
                                         "x-your-role: viewer\r\n");
    };
    TestServer server(o);
    const SheetHandle sheet = *state().workspace.active_tab()->sheet();
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.set_collab_server(SignIn{"ann", server.host_port(), "t", "p", true}, {}, cx);
        s.collab_client.collab_session->doc_id = "d1";
    });
    for (int i = 0; i < 2; ++i) {
        // Read before the refresh, so each round waits for its own two requests, one for the files
        // and one for the folders.
        const int before = server.requests();
        with([](VantorApp& s, ui::Context<VantorApp>& cx) { s.refresh_server_listing(cx); });
        EXPECT_TRUE(wait_for([&] { return server.requests() == before + 2 && !state().collab_client.collab_session->can_edit; }));
        draw();
    }
    EXPECT_EQ(state().collab_client.collab_session->files.size(), 1u);
    EXPECT_TRUE(state().collab_client.collab_session->folders.empty()) << "a 404 for the folders is no folders";
    EXPECT_TRUE(sheet.read().edit.view_only);
    // The second listing reports the same role again and must not add another card.
    EXPECT_EQ(state().notices.notifications.size(), 1u);
    ASSERT_TRUE(state().file_tree.server_listing);
    EXPECT_EQ(state().file_tree.server_listing->files.size(), 1u);
}

TEST_F(SignInWindow, TheOwnColourUsesTheWindowsEntityNumber) {
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.set_collab_server(SignIn{"abcde", "127.0.0.1:8788", "t", "p", true}, {}, cx);
        // Checked inside the callback because the window's entity number comes from this context.
        EXPECT_EQ(s.collab_client.collab_session->color_index,
                  collab_color_index("abcde", "127.0.0.1:8788", static_cast<uint32_t>(cx.entity_id())));
    });
    // A fixed result for entity number 1 pins the calculation itself; the check above only
    // compares the function with its own use.
    EXPECT_EQ(collab_color_index("abcde", "127.0.0.1:8788", 1), 10);
}

}  // namespace
}  // namespace vantorix
