/*
 * Opens real TCP listeners through bind_listener and reads addresses back through
 * socket_address_text and lan_address, so the results depend on the machine's own network stack.
 * The listener tests bind port 0 first and take the port number from the open listener, which
 * avoids fixed ports that another process may hold. No handler runs on the io_context: connecting
 * and accepting are blocking calls made in turn on one thread.
 */
#include "collab-server/listeners.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>

#include "platform/core/text_file.h"

namespace collab::runtime {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Linux lists a process's open descriptors in /proc/self/fd. Walking the folder opens one more,
// which is in each count alike, so two counts can be compared though neither is exact.
size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(BindListener, PortZeroGetsTheSystemsPortAndAccepts) {
    asio::io_context io;
    auto listener = bind_listener(io.get_executor(), tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), "http");
    ASSERT_TRUE(listener.ok()) << listener.message();
    const tcp::endpoint bound = listener->local_endpoint();
    EXPECT_NE(bound.port(), 0);
    EXPECT_EQ(socket_address_text(bound), "127.0.0.1:" + std::to_string(bound.port()));

    tcp::socket client(io);
    client.connect(bound);
    tcp::socket served(io);
    // A single thread is enough here: the kernel completes the client's connection from the listen
    // queue, so connect has returned before accept is called.
    listener->accept(served);
    EXPECT_EQ(served.remote_endpoint(), client.local_endpoint());
}

TEST(BindListener, TakenPortGivesTheSentenceAndLeavesNothingOpen) {
    asio::io_context io;
    auto first = bind_listener(io.get_executor(), tcp::endpoint(asio::ip::address_v4::any(), 0), "http");
    ASSERT_TRUE(first.ok()) << first.message();
    const uint16_t port = first->local_endpoint().port();
    // Counted while `first` is open, so its descriptor is in both numbers and a difference can
    // come just from the failed attempts.
    const size_t before = open_descriptors();
    struct Case {
        const char* label;
        tcp::endpoint addr;
        std::string text;
    } cases[] = {
        {"http", tcp::endpoint(asio::ip::address_v4::any(), port), "0.0.0.0:" + std::to_string(port)},
        {"websockets", tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), "127.0.0.1:" + std::to_string(port)},
    };
    for (const Case& c : cases) {
        auto second = bind_listener(io.get_executor(), c.addr, c.label);
        ASSERT_FALSE(second.ok()) << c.text;
        EXPECT_EQ(second.message(), std::string("can't listen for ") + c.label + " on " + c.text + ": " +
                                        platform::os_error_text(EADDRINUSE) +
                                        " (is another Vantorix instance already hosting on this port?)");
    }
    EXPECT_EQ(open_descriptors(), before);
}

TEST(BindListener, Ipv6AddressesAreBracketed) {
    asio::io_context io;
    auto listener = bind_listener(io.get_executor(), tcp::endpoint(asio::ip::make_address("::1"), 0), "websockets");
    // A machine without IPv6 fails at the bind, which says nothing about the brackets, so the test
    // is skipped there.
    if (!listener.ok()) GTEST_SKIP() << "no IPv6 loopback here: " << listener.message();
    EXPECT_EQ(socket_address_text(listener->local_endpoint()),
              "[::1]:" + std::to_string(listener->local_endpoint().port()));
    EXPECT_EQ(socket_address_text(tcp::endpoint(asio::ip::address_v6::any(), 8787)), "[::]:8787");
}

TEST(LanAddress, ReadsTheRoutesOwnAddress) {
    struct Case {
        asio::ip::udp::endpoint target;
        std::optional<std::string> expected;
    } cases[] = {
        // A target reached over loopback is answered from loopback.
        {{asio::ip::make_address("127.0.0.1"), 80}, "127.0.0.1"},
        {{asio::ip::make_address("127.0.0.53"), 80}, "127.0.0.1"},
        // No IPv4 route the socket may take: broadcast is refused to an
        // unprivileged send, an IPv6 target has no IPv4 route at all.
        {{asio::ip::address_v4::broadcast(), 80}, std::nullopt},
        {{asio::ip::make_address("::1"), 80}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lan_address(c.target), c.expected) << c.target;
}

}  // namespace
}  // namespace collab::runtime
