/*
 * Pins down the text the server prints when it starts and when it stops. The invite host is worked
 * out first, from the bound HTTP endpoint and, if needed, a lookup of the LAN address. The banner
 * cases take that host as a ready fact beside the home, endpoints, counts and token file, so they
 * need no network or socket. Whole strings are compared, so a changed space, line or order of
 * links fails a case and the expected text has to be edited with it.
 */
#include "collab-server/banner.h"

#include <gtest/gtest.h>

#include "collab-server/listeners.h"

namespace collab::runtime {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// IPv6 literals go in without brackets, as make_address expects; the brackets in the expected
// texts are added when an address is put into a URL or link. A malformed literal throws.
tcp::endpoint at(const char* ip, uint16_t port) { return {asio::ip::make_address(ip), port}; }

// The three tokens sort in the order 1, 2, 3, which is not the order of the names they are given
// below, so the order of the links shows what they are sorted by.
const std::string kTok1 = std::string(64, 'a');
const std::string kTok2 = std::string(64, 'b');
const std::string kTok3 = std::string(64, 'c');

// Opens with its own bare separator line, so it can follow the links or the hints directly. It is
// expected in the cases without TLS, just before the closing line.
constexpr const char* kPlaintextWarning =
    "│\n"
    "│  ⚠ WARNING: serving PLAINTEXT — tokens and edits cross the network unencrypted.\n"
    "│    Pass --server-tls-cert/--server-tls-key (PEM), or front this server with a\n"
    "│    TLS reverse proxy. Self-signed certificates work: clients pin them on first\n"
    "│    use after showing the fingerprint.\n";

TEST(Banner, InviteHost) {
    struct Case {
        tcp::endpoint http;
        std::optional<std::string> lan;
        std::string expected;
        bool lan_asked;
    } cases[] = {
        {at("127.0.0.1", 8788), "192.168.1.23", "127.0.0.1", false},
        {at("10.1.2.3", 8788), "192.168.1.23", "10.1.2.3", false},
        {at("::1", 8788), "192.168.1.23", "[::1]", false},
        {at("0.0.0.0", 8788), "192.168.1.23", "192.168.1.23", true},
        {at("::", 8788), "192.168.1.23", "192.168.1.23", true},
        {at("0.0.0.0", 8788), std::nullopt, "127.0.0.1", true},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const std::string host = invite_host(c.http, [&] {
            // Counting the calls catches a lookup made needlessly or twice, which the returned
            // host alone would not show.
            ++asked;
            return c.lan;
        });
        EXPECT_EQ(host, c.expected) << c.http;
        EXPECT_EQ(asked, c.lan_asked ? 1 : 0) << c.http;
    }
}

TEST(Banner, LinesForEachKindOfStart) {
    const IdentityMap first_run{{kTok1, {"u1", "admin", Role::Editor}}};
    // Bob holds the lowest token, yet alice's link is expected first, so links go by name and not
    // by token. Carol is a Host: she counts among the 3 tokens but gets no link.
    const IdentityMap three{{kTok1, {"u1", "bob", Role::Viewer}},
                            {kTok2, {"u2", "alice", Role::Editor}},
                            {kTok3, {"u3", "carol", Role::Host}}};
    // With nobody but hosts the heading of the invite list still appears, with no link under it.
    const IdentityMap hosts_only{{kTok1, {"u1", "host", Role::Host}}, {kTok2, {"u2", "h2", Role::Host}}};
    struct Case {
        const char* name;
        BannerFacts facts;
        // A pointer, so that two cases can share first_run without copying the map.
        const IdentityMap* identities;
        std::string expected;
    } cases[] = {
        {"first run on loopback",
         {"/tmp/collab", false, at("127.0.0.1", 8787), at("127.0.0.1", 8788), 0, "/tmp/collab/tokens.json", true,
          "127.0.0.1"},
         &first_run,
         "┌─ Vantorix collaboration server\n"
         "│  home:   /tmp/collab\n"
         "│  ws:     ws://127.0.0.1:8787/ws/doc/{id}\n"
         "│  http:   http://127.0.0.1:8788\n"
         "│  files:  0\n"
         "│  tokens: /tmp/collab/tokens.json (1 token(s)) — generated on first run\n"
         "│\n"
         "│  INVITE LINKS — hand one to each user (they paste it in Sign in):\n"
         "│    vantor://127.0.0.1:8788/#" + kTok1 + "  (admin, editor)\n" +
             kPlaintextWarning + "└─ serving (Ctrl-C to stop)\n"},
        {"three identities on the LAN",
         {"collab", false, at("0.0.0.0", 8787), at("0.0.0.0", 8788), 4, "collab/tokens.json", false, "192.168.1.23"},
         &three,
         "┌─ Vantorix collaboration server\n"
         "│  home:   collab\n"
         "│  ws:     ws://0.0.0.0:8787/ws/doc/{id}\n"
         "│  http:   http://0.0.0.0:8788\n"
         "│  files:  4\n"
         "│  tokens: collab/tokens.json (3 token(s))\n"
         "│\n"
         "│  INVITE LINKS — hand one to each user (they paste it in Sign in):\n"
         "│    vantor://192.168.1.23:8788/#" + kTok2 + "  (alice, editor)\n"
         "│    vantor://192.168.1.23:8788/#" + kTok1 + "  (bob, viewer)\n"
         "│\n"
         "│  Connecting from this same machine? Use 127.0.0.1 in place of 192.168.1.23.\n"
         "│  Remote users can't connect? Allow incoming connections in the OS firewall.\n" +
             kPlaintextWarning + "└─ serving (Ctrl-C to stop)\n"},
        {"hosts only, over TLS",
         {"/srv/c", true, at("127.0.0.1", 40001), at("127.0.0.1", 40002), 1, "/etc/t.json", false, "127.0.0.1"},
         &hosts_only,
         "┌─ Vantorix collaboration server\n"
         "│  home:   /srv/c\n"
         "│  ws:     wss://127.0.0.1:40001/ws/doc/{id}\n"
         "│  http:   https://127.0.0.1:40002\n"
         "│  files:  1\n"
         "│  tokens: /etc/t.json (2 token(s))\n"
         "│\n"
         "│  INVITE LINKS — hand one to each user (they paste it in Sign in):\n"
         "└─ serving (Ctrl-C to stop)\n"},
        {"TLS on IPv6 loopback",
         {"h", true, at("::1", 8787), at("::1", 8788), 0, "h/tokens.json", false, "[::1]"},
         &first_run,
         "┌─ Vantorix collaboration server\n"
         "│  home:   h\n"
         "│  ws:     wss://[::1]:8787/ws/doc/{id}\n"
         "│  http:   https://[::1]:8788\n"
         "│  files:  0\n"
         "│  tokens: h/tokens.json (1 token(s))\n"
         "│\n"
         "│  INVITE LINKS — hand one to each user (they paste it in Sign in):\n"
         "│    vantors://[::1]:8788/#" + kTok1 + "  (admin, editor)\n"
         "│\n"
         "│  Connecting from this same machine? Use 127.0.0.1 in place of [::1].\n"
         "│  Remote users can't connect? Allow incoming connections in the OS firewall.\n"
         "└─ serving (Ctrl-C to stop)\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_banner(c.facts, *c.identities), c.expected) << c.name;
}

// The line is printed even when nothing had to be flushed, and its newline is part of the returned
// text.
TEST(Banner, ShutdownLine) {
    EXPECT_EQ(shutdown_line(0), "shutting down — flushed 0 dirty doc(s)\n");
    EXPECT_EQ(shutdown_line(3), "shutting down — flushed 3 dirty doc(s)\n");
}

}  // namespace
}  // namespace collab::runtime
