// Hosting from the window, driven through the sharing card and the status
// card in the offscreen window, against the in-app server on loopback
// ports, with a folder chooser the test answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "collab-server/tests/server_files.h"
#include "collab-server/tests/tls_fixture.h"
#include "configs/config_global.h"
#include "configs/setting_values.h"
#include "platform/ui/clipboard.h"
#include "src/app/own_server_check.h"
#include "src/app/render_sharing_popover.h"
#include "src/collab/tests/collab_test_server.h"
#include "src/collab/collab_tls.h"
#include "src/collab/link_status.h"
#include "src/collab/modal_connect.h"
#include "src/tests/hosting_support.h"
#include "src/tests/own_home_window.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;
using collab::testing::LogLines;

// Fixture that plays the user and the system around one window. A press on the card opens a
// chooser whose answer is parked in pending; the test calls it, the server starts in the
// background, and wait_for runs until the window has joined. The seams write into the fields at
// the end of the class, so the tests read choosers, writes and last_written to see what the window
// asked for.
class Hosting : public testing::OwnHomeWindowFixture {
protected:
    Hosting() : OwnHomeWindowFixture("vx-hosting") {}
    // The base set-up comes first because seams needs main. Port and address are put in the
    // configuration while sharing is still off, so each test starts on a free loopback port with
    // nothing hosted.
    void SetUp() override {
        OwnHomeWindowFixture::SetUp();
        seams(main);
        port = testing::free_port_pair();
        change([&](configs::Config& c) {
            c.collab.server_port = port;
            c.collab.server_bind_addr = "127.0.0.1";
        });
    }
    // WindowFixture's tear-down is called directly, to put the join between closing the window and
    // leaving the home folder. Leaving the folder earlier could pull it away from a save still
    // being written.
    void TearDown() override {
        WindowFixture::TearDown();
        // A stopped server's last save writes into the folder first.
        join_server_flushes();
        leave_home();
    }
    // Replaces the window's ways to the outside. The lambdas capture the fixture and not the
    // window, so two windows given these seams share one set of counters and one pending answer.
    void seams(const std::shared_ptr<AppWindow>& w) {
        w->state.update(app, [this](VantorApp& s, ui::Context<VantorApp>&) {
            // Returns at once, as a dialog that is still open would, and the test decides when to
            // answer. A folder string is a choice and nullopt is a cancel. A second chooser would
            // overwrite pending, which choosers makes visible.
            s.hosting.hosting_seams.choose_folder = [this](std::function<void(std::optional<std::string>)> answer) {
                ++choosers;
                pending = std::move(answer);
            };
            // Follows the C getenv contract: a null pointer for an unset name, otherwise a pointer
            // into the string held by env, which is valid as long as that entry is left alone.
            s.hosting.hosting_seams.getenv = [this](const char* name) -> const char* {
                auto it = env.find(name);
                return it == env.end() ? nullptr : it->second.c_str();
            };
            s.hosting.hosting_seams.interfaces = [this] { return interfaces; };
            // writes counts attempts, including failing ones, while last_written keeps the last
            // configuration that was saved with success.
            s.hosting.hosting_seams.save_config = [this](const configs::Config& c) -> platform::Result<void> {
                ++writes;
                if (fail_writes) return platform::Err("save_config: disk full");
                last_written = c;
                return platform::Ok();
            };
        });
    }
    // Edits a copy and installs it whole, so the window sees one change even when f sets several
    // fields. The draw afterwards lets the window act on it before the test looks.
    void change(const std::function<void(configs::Config&)>& f) {
        configs::Config c = configs::current_config(app);
        f(c);
        configs::install_config(app, c);
        draw();
    }
    const configs::Config& config() { return configs::current_config(app); }
    // The point is taken once, before the press, so both events land on the same spot even if the
    // draw between them moves the element. That draw lets the effects of the button going down
    // show before it comes up.
    void press_on(const std::string& id) {
        const ui::Point at = centre(id);
        win().dispatch_mouse_down(ui::MouseDownEvent{at, ui::MouseButton::Left, {}, 1});
        draw();
        win().dispatch_mouse_up(ui::MouseUpEvent{at, ui::MouseButton::Left, {}, 1});
        draw();
    }
    // The element's text with the lines a narrow card wraps joined again.
    std::string text(const std::string& id) {
        std::string t = win().text(id).value_or("<none>");
        std::erase(t, '\n');
        return t;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& n : state().notices.notifications) out.push_back(n.message);
        return out;
    }
    // Compares whole messages. Where a message ends in a system error text, the tests look for its
    // beginning instead.
    bool has_message(const std::string& m) {
        for (const std::string& s : messages())
            if (s == m) return true;
        return false;
    }
    // The card's "Start Sharing…", then the folder.
    void start_sharing(const fs::path& folder) {
        if (!state().hosting.sharing_popover_open) click("sharing-toggle");
        press_on("sharing-start");
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // checks still run after it.
        ASSERT_TRUE(pending) << "the folder chooser is open";
        // pending is emptied before the answer is called. A chooser opened by the answer itself is
        // then kept, and a later check of pending cannot be met by this old one.
        auto answer = std::exchange(pending, nullptr);
        answer(folder.string());
        draw();
    }
    // True once a server has been taken over by the window. The time between the folder's answer
    // and that moment is covered by hosting_starting instead.
    bool hosting() { return state().hosting.hosted_server.has_value(); }
    bool signed_in() { return state().collab_client.collab_session.has_value(); }

    uint16_t port = 0;
    int choosers = 0;
    int writes = 0;
    bool fail_writes = false;
    std::optional<configs::Config> last_written;
    std::function<void(std::optional<std::string>)> pending;
    // USER is where the host's display name comes from, so the own session is expected to be
    // called "hana".
    std::map<std::string, std::string> env{{"USER", "hana"}};
    // One interface with two addresses, IPv4 and IPv6: the address list has to give each address a
    // row of its own, not each interface.
    std::vector<std::pair<std::string, std::string>> interfaces{{"eth0", "192.168.1.23"}, {"eth0", "fd00::5"}};
};

TEST_F(Hosting, SharingStartsOnAChosenFolderAndTheWindowJoinsIt) {
    EXPECT_FALSE(hosting()) << "after launch nothing is hosted";
    EXPECT_FALSE(config().collab.server_enabled);
    const fs::path folder = home_ / "served";
    start_sharing(folder);
    EXPECT_FALSE(state().hosting.sharing_popover_open) << "Start Sharing closes the card";
    EXPECT_EQ(config().collab.server_home, folder.string());
    ASSERT_TRUE(last_written);
    EXPECT_EQ(last_written->collab.server_home, folder.string()) << "the folder is written";
    // The window joins after its server is up, so waiting for the session covers the start as
    // well, and hosting can be asserted without a second wait.
    ASSERT_TRUE(wait_for([&] { return signed_in(); }));
    ASSERT_TRUE(hosting());
    EXPECT_TRUE(has_message("Collaboration server running on port " + std::to_string(port) + " (files in " +
                            folder.string() + "). Share the invite link from Settings \u2192 Collaboration."))
        << ::testing::PrintToString(messages());
    EXPECT_EQ(state().collab_client.collab_session->server, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(state().collab_client.collab_session->display_name, "hana");
    // The host signs in with a token of its own, which is not the one that the invite link hands
    // out.
    EXPECT_EQ(state().collab_client.collab_session->token, state().hosting.hosted_server->host_token);
    EXPECT_EQ(choosers, 1);

    // The card in its hosting state, joined to the own server.
    click("sharing-toggle");
    EXPECT_EQ(text("sharing-title"), "Sharing this folder");
    EXPECT_EQ(text("sharing-folder"), folder.string());
    EXPECT_EQ(text("sharing-text"), "Open a shared file to see who's on it.");
    EXPECT_TRUE(win().bounds("sharing-copy-invite"));
    press_on("sharing-copy-invite");
    EXPECT_TRUE(state().hosting.sharing_popover_open) << "copying keeps the card open";
    const std::string link = configs::collab_invite_link(config());
    // Just the part up to "#" is compared, since the token after it is not known to the test
    // beforehand.
    EXPECT_EQ(link.rfind("vantor://127.0.0.1:" + std::to_string(port) + "/#", 0), 0u) << link;
    EXPECT_EQ(ui::read_from_clipboard().value_or(ui::ClipboardItem{}).text, link);
    EXPECT_TRUE(has_message("Invite link copied"));

    // A curl-like GET on the port answers.
    EXPECT_EQ(testing::http_get(port, "/version").status, 200);

    // Stop sharing: the server goes, and so does the own session.
    press_on("sharing-stop");
    EXPECT_FALSE(state().hosting.sharing_popover_open);
    EXPECT_FALSE(hosting());
    EXPECT_FALSE(signed_in());
    // Checked without waiting: the port has to be free again by the time the press on Stop has
    // been handled.
    EXPECT_TRUE(testing::can_bind(port));
}

// Sharing on one address of the machine (here a second loopback address,
// so that nothing answers on 127.0.0.1): the window joins its server
// there, the invite link a second client is given reaches it, and the
// cards treat that session as the window's own.
TEST_F(Hosting, AServerOnOneAddressIsJoinedThere) {
    change([](configs::Config& c) { c.collab.server_bind_addr = "127.0.0.2"; });
    start_sharing(home_ / "served");
    ASSERT_TRUE(wait_for([&] { return signed_in(); })) << ::testing::PrintToString(messages());
    const std::string at = "127.0.0.2:" + std::to_string(port);
    EXPECT_EQ(state().collab_client.collab_session->server, at);
    // A first try at the wrong address would leave this message behind even if a later try got the
    // window signed in.
    for (const std::string& m : messages())
        EXPECT_EQ(m.find("joining it from this window failed"), std::string::npos) << m;

    // The invite names the same address, and a second client joins with it.
    const std::string link = configs::collab_invite_link(config());
    ASSERT_EQ(link.rfind("vantor://" + at + "/#", 0), 0u) << link;
    const std::optional<InviteLink> invite = parse_invite_link(link);
    ASSERT_TRUE(invite);
    // The check runs directly on the test's thread and knows just what the link says, so it shows
    // that the address and token in the link are enough to join and to edit.
    const ConnectionCheckResult second = connection_check_worker(connection_check_job(*invite, "second-peer"));
    EXPECT_TRUE(second.ok) << second.text;
    EXPECT_TRUE(second.can_edit);

    // The status card offers that link, never the host's own token.
    press_on("title-bar-user-icon");
    ASSERT_TRUE(win().bounds("collab-copy-invite"));
    press_on("collab-copy-invite");
    EXPECT_EQ(ui::read_from_clipboard().value_or(ui::ClipboardItem{}).text, link);
    // This point is outside the status card, and the press closes it before the sharing card is
    // opened.
    win().dispatch_mouse_down(ui::MouseDownEvent{{640, 400}, ui::MouseButton::Left, {}, 1});
    draw();

    // The sharing card sees the window joined to its own server.
    click("sharing-toggle");
    EXPECT_EQ(text("sharing-text"), "Open a shared file to see who's on it.");
    press_on("sharing-stop");
    EXPECT_FALSE(hosting());
    EXPECT_FALSE(signed_in()) << "the own session goes with the server";
}

// A start that failed on a port in use: once the port is free, "Start
// Sharing…" starts again (after the folder question, as switching sharing
// off and on would) instead of doing nothing.
TEST_F(Hosting, AfterAFailedStartStartSharingTriesAgain) {
    {
        // Holds the port until the end of this block, so the first start fails and the second one,
        // below the block, finds the port free.
        testing::Occupied busy(port);
        start_sharing(home_ / "served");
        // Compared by its beginning, because the system's own words for the error follow the last
        // colon.
        ASSERT_TRUE(wait_for([&] {
            for (const std::string& m : messages())
                if (m.rfind("Collaboration server failed to start: can't listen for http on 127.0.0.1:" +
                                std::to_string(port) + ": ",
                            0) == 0)
                    return true;
            return false;
        })) << ::testing::PrintToString(messages());
        EXPECT_FALSE(hosting());
        EXPECT_FALSE(state().hosting.hosting_starting);
    }
    EXPECT_EQ(choosers, 1);
    start_sharing(home_ / "served");
    EXPECT_EQ(choosers, 2) << "the folder is asked for again";
    // Both are awaited because the server is taken over before the window has joined it.
    ASSERT_TRUE(wait_for([&] { return hosting() && signed_in(); })) << ::testing::PrintToString(messages());
    EXPECT_EQ(state().hosting.hosted_server->http_port, port);

    // While a server runs, "Start Sharing…" is not offered and a second
    // switch-on changes nothing.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { set_collab_server_enabled(s, true, cx); });
    draw();
    EXPECT_EQ(choosers, 2);
    EXPECT_TRUE(hosting());
}

TEST_F(Hosting, ACancelledChooserTurnsSharingOffAgain) {
    click("sharing-toggle");
    press_on("sharing-start");
    ASSERT_TRUE(pending);
    // nullopt is the answer of a chooser closed without a folder. exchange clears pending first,
    // so nothing is left to be answered twice.
    std::exchange(pending, nullptr)(std::nullopt);
    draw();
    EXPECT_FALSE(config().collab.server_enabled);
    EXPECT_FALSE(state().hosting.hosting_starting);
    EXPECT_FALSE(hosting());
    // The settings the window has applied are off as well, not just the configuration, so the two
    // agree again after the cancel.
    EXPECT_FALSE(state().hosting.applied_hosting->server_enabled);
}

TEST_F(Hosting, TheChecksBeforeAStart) {
    // Each case spoils one setting of an otherwise good configuration. "[::1]" is refused because
    // this setting takes a bare address; brackets belong to the form with a port, such as
    // "[::1]:9001".
    const struct {
        std::function<void(configs::Config&)> set;
        std::string message;
    } cases[] = {
        {[](configs::Config& c) { c.collab.server_bind_addr = "bad addr"; },
         "Collaboration server: \"bad addr\" is not a valid bind address \u2014 pick one in Settings \u2192 "
         "Collaboration \u2192 Share on."},
        {[](configs::Config& c) { c.collab.server_bind_addr = "[::1]"; },
         "Collaboration server: \"[::1]\" is not a valid bind address \u2014 pick one in Settings \u2192 "
         "Collaboration \u2192 Share on."},
        {[](configs::Config& c) { c.collab.server_tls_cert = "/x/cert.pem"; },
         "Collaboration server: set BOTH the TLS certificate and key paths (or neither for plaintext)."},
    };
    for (const auto& c : cases) {
        // Sharing goes off first, so that start_sharing is a real switch-on in each round. Address
        // and certificate go back to good values before c.set, or the mistake of one case would
        // carry over and decide the next.
        change([&](configs::Config& cfg) {
            cfg.collab.server_enabled = false;
            cfg.collab.server_bind_addr = "127.0.0.1";
            cfg.collab.server_tls_cert.clear();
            c.set(cfg);
        });
        // Old messages go, so that has_message can be met just by what this round reports.
        with([](VantorApp& s, ui::Context<VantorApp>&) { s.notices.notifications.clear(); });
        start_sharing(home_ / "served");
        EXPECT_TRUE(has_message(c.message)) << ::testing::PrintToString(messages());
        EXPECT_FALSE(state().hosting.hosting_starting);
        EXPECT_FALSE(hosting());
        EXPECT_TRUE(fs::exists(home_ / "served")) << "the folder is made before the other checks";
    }
    // A folder that cannot be made.
    change([&](configs::Config& cfg) {
        cfg.collab.server_enabled = false;
        cfg.collab.server_bind_addr = "127.0.0.1";
        cfg.collab.server_tls_cert.clear();
    });
    // A plain file in the middle of the path makes creating "sub" fail whatever rights the test
    // runs with. The temporary stream is closed at the end of the statement, so the file is there
    // before sharing starts.
    std::ofstream(home_ / "file") << "x";
    with([](VantorApp& s, ui::Context<VantorApp>&) { s.notices.notifications.clear(); });
    start_sharing(home_ / "file" / "sub");
    // Exactly one message: the start ends at the folder, and no later check adds a second
    // complaint.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].rfind("Collaboration server: cannot create " + (home_ / "file" / "sub").string() + ": ", 0),
              0u)
        << messages()[0];
}

TEST_F(Hosting, APortChangeRestartsWithoutAQuestionAndOtherSessionsStay) {
    start_sharing(home_ / "served");
    ASSERT_TRUE(wait_for([&] { return signed_in(); }));
    // Picked while the first server still holds port, so the two numbers cannot be the same.
    const uint16_t next = testing::free_port_pair();
    // The stored text does change here, to two spaces, the folder, a space and a tab. The running
    // server has to be judged by the trimmed folder, or this would restart it and drop the
    // session.
    change([&](configs::Config& c) { c.collab.server_home = "  " + c.collab.server_home + " \t"; });
    EXPECT_TRUE(hosting()) << "spaces around the folder change nothing";
    EXPECT_TRUE(signed_in());
    change([&](configs::Config& c) { c.collab.server_port = next; });
    // No wait here: the session is dropped while the change is handled, before the server on the
    // new port is up.
    EXPECT_FALSE(signed_in()) << "the own session is left with the old port";
    ASSERT_TRUE(wait_for([&] { return signed_in() && hosting(); }));
    EXPECT_EQ(choosers, 1) << "no question";
    EXPECT_EQ(state().hosting.hosted_server->http_port, next);
    EXPECT_EQ(state().collab_client.collab_session->server, "127.0.0.1:" + std::to_string(next));
    EXPECT_TRUE(testing::can_bind(port)) << "the old server is gone";

    // A session on another server stays when the hosted one stops.
    with([](VantorApp& s, ui::Context<VantorApp>&) { s.collab_client.collab_session->server = "other:1"; });
    // Whether a session is the window's own is judged by its server text. With that text now
    // "other:1", switching sharing off stops the server and leaves the session in place.
    change([&](configs::Config& c) { c.collab.server_enabled = false; });
    EXPECT_FALSE(hosting());
    ASSERT_TRUE(signed_in());
    EXPECT_EQ(state().collab_client.collab_session->server, "other:1");
}

TEST_F(Hosting, AChangeDuringAStartDiscardsTheStaleServer) {
    // Collects log lines from Info upwards, so that the discarded start can be counted below.
    LogLines log(platform::log::Level::Info);
    click("sharing-toggle");
    press_on("sharing-start");
    // Answers without a draw or a wait, so the start is under way but its result has not been
    // taken in when the port changes.
    std::exchange(pending, nullptr)((home_ / "served").string());
    // Before the start's answer is taken: the port changes.
    const uint16_t next = testing::free_port_pair();
    // The installed port now differs from the one the start was made with. hosting_starting is
    // checked first, to prove that the change really falls inside the start.
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        EXPECT_TRUE(s.hosting.hosting_starting);
        configs::Config c = configs::current_config(cx.app());
        c.collab.server_port = next;
        configs::install_config(cx.app(), c);
    });
    ASSERT_TRUE(wait_for([&] { return hosting() && state().hosting.hosted_server->http_port == next; }));
    // Exactly one: the start on the old port is thrown away, and the one that replaces it is kept.
    EXPECT_EQ(log.count("collab server: discarding stale start (settings changed)"), 1u);
    EXPECT_TRUE(testing::can_bind(port)) << "the stale server was stopped";
    // The new start reuses the folder already chosen, so the user is not asked a second time.
    EXPECT_EQ(choosers, 1);
}

TEST_F(Hosting, WithoutAUserNameTheHostIsHost) {
    // With env empty the getenv seam gives a null pointer for USER, which leads to the fallback
    // name.
    env.clear();
    start_sharing(home_ / "served");
    ASSERT_TRUE(wait_for([&] { return signed_in(); }));
    EXPECT_EQ(state().collab_client.collab_session->display_name, "Host");
}

TEST_F(Hosting, TheSelfConnectPinsOnlyTheServersOwnCertificate) {
    const auto own = collab::testing::make_cert_and_key(collab::testing::KeyKind::P256);
    const fs::path cert = home_ / "cert.pem", key = home_ / "key.pem";
    // Both files have to be complete before the start reads them. Each temporary stream is flushed
    // and closed at the end of its own statement.
    std::ofstream(cert) << own.cert_pem;
    std::ofstream(key) << own.key_pkcs8_pem;
    change([&](configs::Config& c) {
        c.collab.server_tls_cert = cert.string();
        c.collab.server_tls_key = key.string();
    });
    start_sharing(home_ / "served");
    ASSERT_TRUE(wait_for([&] { return signed_in(); }));
    EXPECT_EQ(state().collab_client.collab_session->server, "https://127.0.0.1:" + std::to_string(port));
    const auto pins = collab_tls::load_cert_pins();
    ASSERT_TRUE(pins.count("127.0.0.1:" + std::to_string(port)));

    // Another certificate on the server's port is refused and not pinned.
    change([&](configs::Config& c) { c.collab.server_enabled = false; });
    // The first half of the test stored a pin for this very address. Left in place, it would make
    // the last check of the test fail whatever the second join did.
    fs::remove(home_ / "pins.json");
    const auto other = collab::testing::make_cert_and_key(collab::testing::KeyKind::P256);
    std::ofstream(home_ / "other.pem") << other.cert_pem;
    std::ofstream(home_ / "other.key") << other.key_pkcs8_pem;
    // The window believes its server uses `cert.pem`; it serves `other`.
    change([&](configs::Config& c) {
        c.collab.server_tls_cert = (home_ / "other.pem").string();
        c.collab.server_tls_key = (home_ / "other.key").string();
    });
    // The made-up session keeps the start from joining by itself. That join would meet a matching
    // certificate and pin it, and the mismatch could no longer be tried.
    with([](VantorApp& s, ui::Context<VantorApp>&) {
        s.notices.notifications.clear();
        // Signed in elsewhere, the window does not join at the start.
        s.collab_client.collab_session = CollabSession{};
        s.collab_client.collab_session->server = "elsewhere:1";
    });
    // The card shows the session; sharing is switched on as the card would.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) { set_collab_server_enabled(s, true, cx); });
    draw();
    // Switching sharing on asks for the folder again, although the configuration already holds one
    // from the first start.
    ASSERT_TRUE(pending);
    std::exchange(pending, nullptr)((home_ / "served").string());
    ASSERT_TRUE(wait_for([&] { return hosting(); }));
    EXPECT_EQ(state().collab_client.collab_session->server, "elsewhere:1") << "a start leaves another session alone";
    // The false session is left first, then the applied settings are pointed at cert.pem while the
    // running server presents other.pem. The join started by hand has to notice that the two
    // differ.
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.disconnect_collab(cx);
        s.hosting.applied_hosting->server_tls_cert = cert.string();
        s.host_self_connect(cx);
    });
    ASSERT_TRUE(wait_for([&] {
        for (const std::string& m : messages())
            if (m.rfind("The server is running, but joining it from this window failed: ", 0) == 0) return true;
        return false;
    }));
    EXPECT_FALSE(signed_in());
    // A refused certificate must leave no trace, since a stored pin would vouch for it at the next
    // join.
    EXPECT_FALSE(collab_tls::load_cert_pins().count("127.0.0.1:" + std::to_string(port)));
}

TEST_F(Hosting, TwoWindowsHaveOneChooserAndOneServer) {
    // Both windows belong to one app and so share its configuration: switching sharing on reaches
    // both of them.
    std::shared_ptr<AppWindow> second = AppWindows::of(app).open(app);
    seams(second);
    draw();
    start_sharing(home_ / "served");
    ASSERT_TRUE(wait_for([&] { return signed_in(); }));
    EXPECT_EQ(choosers, 1);
    // The second window saw the same switch-on, so it must neither hold a server nor be starting
    // one. Two servers would compete for the same port.
    EXPECT_FALSE(second->state.read().hosting.hosted_server);
    EXPECT_FALSE(second->state.read().hosting.hosting_starting);
    // The host window's root object going stops the server.
    second.reset();
    AppWindows::of(app).clear();
    // Windows are held by shared pointers, so the host window goes when its last reference does.
    // The app's list has let go above, and this drops the fixture's own.
    main.reset();
    EXPECT_TRUE(testing::can_bind(port));
}

TEST_F(Hosting, TheSharingCardsAddressesAndItsFailedWrite) {
    // The spaces test the trimming, and the address belongs to none of the interfaces above, so
    // the card has to mark it as not available.
    change([](configs::Config& c) { c.collab.server_bind_addr = " 10.0.0.9 "; });
    click("sharing-toggle");
    EXPECT_EQ(text("sharing-title"), "Sharing");
    EXPECT_FALSE(win().bounds("sharing-connect")) << "client_enabled is off";
    EXPECT_EQ(text("sharing-bind-addr"), "10.0.0.9 (not currently available)");
    press_on("sharing-bind-addr");
    EXPECT_TRUE(state().hosting.sharing_addr_list_open);
    // The list holds two fixed choices, then a row for each interface address, then the configured
    // address if it is not among them. The last entry is there so that the current setting can be
    // seen and picked.
    const std::vector<AddressOption> want = {{"0.0.0.0", "All interfaces (0.0.0.0)"},
                                             {"127.0.0.1", "This machine only (127.0.0.1)"},
                                             {"192.168.1.23", "eth0 \u2014 192.168.1.23"},
                                             {"fd00::5", "eth0 \u2014 fd00::5"},
                                             {"10.0.0.9", "10.0.0.9 (not currently available)"}};
    for (const AddressOption& o : want) EXPECT_EQ(text("sharing-addr-" + o.value), o.label);
    // With no interfaces, entries 0 and 1 are the fixed choices and entry 2 is the configured
    // address. That address is empty here, so just the note remains, with its leading space.
    EXPECT_EQ(bind_address_options({}, "")[2].label, " (not currently available)") << "an empty address";
    // Picking the trimmed value writes it once, though it reads the same.
    writes = 0;
    press_on("sharing-addr-10.0.0.9");
    EXPECT_EQ(config().collab.server_bind_addr, "10.0.0.9");
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(state().hosting.sharing_popover_open);
    EXPECT_FALSE(state().hosting.sharing_addr_list_open);
    press_on("sharing-bind-addr");
    press_on("sharing-addr-10.0.0.9");
    EXPECT_EQ(writes, 1) << "the same address again writes nothing";
    // A failed write is told; the choice stays.
    fail_writes = true;
    press_on("sharing-bind-addr");
    press_on("sharing-addr-0.0.0.0");
    // The choice is installed in memory even though it did not reach the disk, so the window keeps
    // working with it.
    EXPECT_EQ(config().collab.server_bind_addr, "0.0.0.0");
    EXPECT_TRUE(has_message("Failed to save settings: save_config: disk full")) << ::testing::PrintToString(messages());
    // A press outside closes the card and its list.
    press_on("sharing-bind-addr");
    // The right button is used on purpose: closing the card is not tied to the left one.
    win().dispatch_mouse_down(ui::MouseDownEvent{{640, 200}, ui::MouseButton::Right, {}, 1});
    draw();
    EXPECT_FALSE(state().hosting.sharing_popover_open);
    EXPECT_FALSE(state().hosting.sharing_addr_list_open);
}

TEST_F(Hosting, TheCardsStatesInTheirOrder) {
    // The session is made up, with no server behind it. can_edit false gives "view only" in the
    // title, and reachable without realtime gives the polling text.
    CollabSession s;
    s.server = "h:1";
    s.peer_id = "me";
    s.display_name = "ann";
    s.can_edit = false;
    s.realtime = false;
    s.reachable = true;
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session = s; });
    click("sharing-toggle");
    EXPECT_EQ(sharing_card_state(state()), SharingCardState::Connected);
    EXPECT_EQ(text("sharing-title"), "Connected \u2014 view only");
    EXPECT_EQ(text("sharing-server"), "h:1");
    EXPECT_EQ(text("sharing-status-text"), "Reconnecting \u2014 syncing via polling");
    EXPECT_EQ(text("sharing-text"), "Open a shared file to collaborate.");
    EXPECT_GT(bounds("sharing-disconnect").origin.x, bounds("sharing-popover").origin.x + 160) << "at the right end";
    // The session is still there, yet the card shows the start: Starting is decided before
    // Connected. Clearing the flag below brings the connected card back with its button.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.hosting.hosting_starting = true; });
    draw();
    EXPECT_EQ(sharing_card_state(state()), SharingCardState::Starting);
    EXPECT_EQ(text("sharing-text"), "Starting the sharing server\u2026");
    EXPECT_FALSE(win().bounds("sharing-disconnect"));
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.hosting.hosting_starting = false; });
    draw();
    press_on("sharing-disconnect");
    EXPECT_FALSE(signed_in());
    EXPECT_FALSE(state().hosting.sharing_popover_open);
}

// The status card of the title bar's own avatar.
TEST_F(Hosting, TheStatusCard) {
    CollabSession s;
    s.server = "https://h:1";
    s.token = "tok";
    s.peer_id = "me";
    s.display_name = "ann";
    s.reachable = true;
    s.realtime = true;
    // The first peer has the session's own id and must not be listed. The other two share a name
    // but not an id, so they stay separate rows, and just one of them has a sheet.
    s.peers = {{"me", "ann", std::nullopt, 0}, {"p1", "bo", std::string("Sheet2"), 10}, {"p2", "bo", std::nullopt, 10}};
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session = s; });
    draw();
    press_on("title-bar-user-icon");
    ASSERT_TRUE(state().collab_client.collab_status_open);
    const ui::Bounds card = bounds("collab-status-popover");
    // The window is 1280 wide and the card keeps 8 from its right edge, so it spans x from 952 to
    // 1272.
    EXPECT_EQ(card.size.width, 320);
    EXPECT_EQ(card.origin.y, 44);
    EXPECT_EQ(card.origin.x + card.size.width, 1280 - 8);
    EXPECT_EQ(text("collab-status-name"), "ann");
    EXPECT_EQ(text("collab-status-server"), "https://h:1");
    EXPECT_EQ(text("collab-status-text"), "Realtime");
    EXPECT_EQ(text("collab-status-no-doc"), "Open a shared file to collaborate.");
    // The session already has peers, but without a doc_id there is no document they could be on,
    // so no list is shown.
    EXPECT_FALSE(win().bounds("peer-list"));

    // With a document: the others, both "bo"s, one on Sheet2.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->doc_id = "d"; });
    draw();
    EXPECT_EQ(text("peer-row-0-name"), "bo");
    EXPECT_EQ(text("peer-row-0-sheet"), "on Sheet2");
    EXPECT_EQ(text("peer-row-1-name"), "bo");
    EXPECT_FALSE(win().bounds("peer-row-1-sheet"));
    // Three peers less the window's own make rows 0 and 1.
    EXPECT_FALSE(win().bounds("peer-row-2"));
    // Leaves just the window's own entry, which is not shown, so the list is empty though the
    // vector is not.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->peers.resize(1); });
    draw();
    EXPECT_EQ(text("peer-list-empty"), "No one else is on this document.");

    // The link: TLS server, copied; the card stays.
    press_on("collab-copy-invite");
    EXPECT_TRUE(state().collab_client.collab_status_open);
    // "https" turns into the "vantors" scheme, the host and port are kept, and the session's token
    // follows the "#".
    EXPECT_EQ(ui::read_from_clipboard().value_or(ui::ClipboardItem{}).text, "vantors://h:1/#tok");
    // Unreachable whatever the live link says.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.collab_client.collab_session->reachable = false; });
    draw();
    EXPECT_EQ(text("collab-status-text"), "Server unreachable \u2014 your edits are queued");
    // Joined to the window's own server whose folder has no editor token:
    // no link, so no copy button, and "Disconnect" stands at the left.
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.hosting.hosted_server.emplace();
        a.hosting.hosted_server->http_port = 9;
        a.collab_client.collab_session->server = "127.0.0.1:9";
    });
    draw();
    EXPECT_FALSE(win().bounds("collab-copy-invite"));
    EXPECT_LT(bounds("collab-disconnect").origin.x, bounds("collab-status-popover").origin.x + 40);
    // The made-up server goes before the disconnect below, which is meant to deal with an ordinary
    // session.
    with([&](VantorApp& a, ui::Context<VantorApp>&) { a.hosting.hosted_server.reset(); });
    draw();
    // A press outside closes it; "Disconnect" leaves.
    win().dispatch_mouse_down(ui::MouseDownEvent{{640, 400}, ui::MouseButton::Left, {}, 1});
    draw();
    EXPECT_FALSE(state().collab_client.collab_status_open);
    press_on("title-bar-user-icon");
    press_on("collab-disconnect");
    EXPECT_FALSE(state().collab_client.collab_status_open);
    EXPECT_FALSE(signed_in());
}

// A server that answers the listing with 500 every time: ten attempts,
// 300 ms apart, then the last error.
TEST(OwnServerCheck, TenFailedListingsGiveTheLastStatus) {
    testing::TestServer::Options o;
    o.status = 500;
    o.reason = "Internal Server Error";
    testing::TestServer server(std::move(o));
    OwnServerCheckJob job;
    job.server = server.host_port();
    job.files_url = "http://" + server.host_port() + "/files";
    job.token = "tok";
    job.peer_id = "p";
    // steady_clock, because a change of the system time during the test must not alter the
    // measured span.
    const auto began = std::chrono::steady_clock::now();
    const OwnServerCheck r = own_server_check_worker(job);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "HTTP 500 Internal Server Error");
    EXPECT_EQ(server.requests(), 10);
    // Ten attempts have nine pauses between them, so at least 9 * 300 = 2700 ms pass. There is no
    // upper bound, since a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(9 * 300));

    // The body is valid JSON but an object, not a list of files. The request itself went through,
    // so trying again is not called for, unlike with the status 500 above.
    testing::TestServer bad({.body = "{}"});
    job.server = bad.host_port();
    job.files_url = "http://" + bad.host_port() + "/files";
    const OwnServerCheck parsed = own_server_check_worker(job);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(bad.requests(), 1) << "a body that is no file list ends the check at once";
}

TEST(StatusLinks, InviteLinksAndTheOwnServer) {
    EXPECT_EQ(status_invite_link("https://h:1", "tok", std::nullopt, ""), "vantors://h:1/#tok");
    EXPECT_EQ(status_invite_link("h:1", "tok", std::nullopt, ""), "vantor://h:1/#tok");
    EXPECT_EQ(status_invite_link("h:1", "", std::nullopt, ""), "vantor://h:1/#");
    EXPECT_EQ(status_invite_link("127.0.0.1:9", "tok", "127.0.0.1:9", ""), "") << "the own server's link may be empty";
    EXPECT_EQ(status_invite_link("https://127.0.0.1:9", "tok", "127.0.0.1:9", "vantors://x:9/#e"), "vantors://x:9/#e");
    // The texts are compared and no names are looked up, so "localhost" does not count as
    // 127.0.0.1.
    EXPECT_FALSE(is_own_server("localhost:9", "127.0.0.1:9"));
    EXPECT_FALSE(is_own_server("127.0.0.1:9", std::nullopt));
    // Where the host window reaches its own server.
    EXPECT_EQ(own_server_key("0.0.0.0", 9), "127.0.0.1:9");
    EXPECT_EQ(own_server_key("::", 9), "127.0.0.1:9");
    EXPECT_EQ(own_server_key("", 9), "127.0.0.1:9");
    EXPECT_EQ(own_server_key("127.0.0.1", 9), "127.0.0.1:9");
    EXPECT_EQ(own_server_key("192.168.1.23", 9), "192.168.1.23:9");
    // An IPv6 address gets brackets, or its last group could not be told from the port.
    EXPECT_EQ(own_server_key("fd00::5", 9), "[fd00::5]:9");
    EXPECT_TRUE(is_own_server("https://192.168.1.23:9", "192.168.1.23:9"));
    EXPECT_FALSE(is_own_server("127.0.0.1:9", "192.168.1.23:9")) << "nothing listens there";
    // Nine distinct hues show the wrap-around: index 10 in a palette of nine is 10 % 9 = 1, so the
    // second colour is expected.
    std::vector<ui::Hsla> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(ui::hsla(i / 9.0f, 0.5f, 0.5f, 1));
    EXPECT_EQ(peer_color(nine, 10), nine[1]);
    EXPECT_EQ(peer_initial(""), "?");
    // The capital form of this letter is two letters long, so an initial may be more than one
    // character.
    EXPECT_EQ(peer_initial("\u00df"), "SS");
    EXPECT_EQ(host_display_name([](const char*) -> const char* { return nullptr; }), "Host");
}

}  // namespace
}  // namespace vantorix
