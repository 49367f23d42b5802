// The banner's lines. The labels of the five facts are padded so that all
// values start in one column.
#include "collab-server/banner.h"

#include <fmt/format.h>

#include "collab-server/listeners.h"
#include "collab-server/token_store.h"

namespace collab::runtime {

std::string invite_host(const boost::asio::ip::tcp::endpoint& http_bound,
                        const std::function<std::optional<std::string>()>& lan) {
    const auto ip = http_bound.address();
    if (!ip.is_unspecified()) return ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string();
    // An empty `lan` is allowed: calling an empty std::function would throw, so it is tested
    // first.
    if (lan)
        if (auto found = lan()) return *found;
    return "127.0.0.1";
}

// Expects `f.invite_host` already bracketed for IPv6, since the port is appended to it directly.
std::string format_banner(const BannerFacts& f, const IdentityMap& identities) {
    const char* ws_scheme = f.tls ? "wss" : "ws";
    const char* http_scheme = f.tls ? "https" : "http";
    const char* invite_scheme = f.tls ? "vantors" : "vantor";
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += '\n';
    };
    line("┌─ Vantorix collaboration server");
    line("│  home:   " + f.home);
    // The doubled braces are fmt escapes: the line shows a literal {id} for the reader to fill in.
    line(fmt::format("│  ws:     {}://{}/ws/doc/{{id}}", ws_scheme, socket_address_text(f.ws_bound)));
    line(fmt::format("│  http:   {}://{}", http_scheme, socket_address_text(f.http_bound)));
    line(fmt::format("│  files:  {}", f.files));
    // The count includes hosts, so one host and two editors print "3 token(s)" above two links.
    line(fmt::format("│  tokens: {} ({} token(s)){}", f.tokens_path, identities.size(),
                     f.generated ? " — generated on first run" : ""));
    line("│");
    line("│  INVITE LINKS — hand one to each user (they paste it in Sign in):");
    for (const auto& [token, identity] : identities_by_display_name(identities)) {
        if (identity.role == Role::Host) continue;
        line(fmt::format("│    {}://{}:{}/#{}  ({}, {})", invite_scheme, f.invite_host, f.http_bound.port(), token,
                         identity.display_name, role_name(identity.role)));
    }
    // A loopback invite host is already what a local user would type, and no remote user could
    // reach it, so both hints are left out.
    if (f.invite_host != "127.0.0.1") {
        line("│");
        line(fmt::format("│  Connecting from this same machine? Use 127.0.0.1 in place of {}.", f.invite_host));
        line("│  Remote users can't connect? Allow incoming connections in the OS firewall.");
    }
    if (!f.tls) {
        line("│");
        line("│  ⚠ WARNING: serving PLAINTEXT — tokens and edits cross the network unencrypted.");
        line("│    Pass --server-tls-cert/--server-tls-key (PEM), or front this server with a");
        line("│    TLS reverse proxy. Self-signed certificates work: clients pin them on first");
        line("│    use after showing the fingerprint.");
    }
    line("└─ serving (Ctrl-C to stop)");
    return out;
}

std::string shutdown_line(size_t flushed) { return fmt::format("shutting down — flushed {} dirty doc(s)\n", flushed); }

}  // namespace collab::runtime
