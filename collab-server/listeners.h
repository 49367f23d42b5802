// The server's listening sockets and the address it invites others to:
// `bind_listener` turns a socket address into a listener with a sentence a
// user can act on, and `lan_address` finds this machine's address on the
// local network without sending anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "platform/core/result.h"

namespace collab::runtime {

// "0.0.0.0:8788", "[::1]:8787".
std::string socket_address_text(const boost::asio::ip::tcp::endpoint& addr);

// A close-on-exec TCP socket of the address's family with SO_REUSEADDR,
// bound to `addr`, listening with a backlog of 128 and registered with
// `executor`. A failed bind or listen is "can't listen for <label> on
// <addr>: <system text> (is another Vantorix instance already hosting on
// this port?)"; the two later steps fail with the system's text alone.
// Nothing stays open after a failure.
platform::Result<boost::asio::ip::tcp::acceptor> bind_listener(const boost::asio::any_io_executor& executor,
                                                               const boost::asio::ip::tcp::endpoint& addr,
                                                               std::string_view label);

// Any globally routed address serves: connecting a UDP socket only picks
// the route, it sends nothing.
inline const boost::asio::ip::udp::endpoint kPublicRouteTarget{boost::asio::ip::make_address_v4("1.1.1.1"), 80};

// The dotted IPv4 address of the interface whose route reaches `target`
// (192.168.1.23), as the system reports it, or none when there is no IPv4
// route. Blocks only for local socket calls.
std::optional<std::string> lan_address(const boost::asio::ip::udp::endpoint& target = kPublicRouteTarget);

}  // namespace collab::runtime
