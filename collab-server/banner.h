// What the headless server prints on standard output: the start-up banner
// with one invite link per viewer and editor, and the line of a stop.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "collab-server/identity.h"

namespace collab::runtime {

// The host invite links name: the HTTP listener's own address when it is
// bound to one (an IPv6 one in brackets, so the port stays readable),
// otherwise `lan` (asked only then, at most once), otherwise "127.0.0.1".
std::string invite_host(const boost::asio::ip::tcp::endpoint& http_bound,
                        const std::function<std::optional<std::string>()>& lan);

struct BannerFacts {
    std::string home;         // as the user gave it
    bool tls = false;
    boost::asio::ip::tcp::endpoint ws_bound;
    boost::asio::ip::tcp::endpoint http_bound;
    size_t files = 0;         // documents catalogued
    std::string tokens_path;
    bool generated = false;   // this run created the token store
    std::string invite_host;  // from `invite_host`
};

// The banner, every line ending in a line feed. Links are listed by display
// name; hosts get none. Without TLS it ends with the plaintext warning.
std::string format_banner(const BannerFacts& facts, const IdentityMap& identities);

// "shutting down — flushed 3 dirty doc(s)" and a line feed.
std::string shutdown_line(size_t flushed);

}  // namespace collab::runtime
