// Hostile local callers: sockets left open, requests never finished, a
// process short of descriptors. The real client must still get through.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "mcp/http/connection.h"
#include "mcp/server.h"
#include "platform/core/log.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;
using mcp::test::Client;
using mcp::test::rpc;
using mcp::test::TestServer;

void answer_nothing(mcp::BridgeRequest& r) { r.reply.send(platform::Err("not here")); }

// A plain TCP connection to the server's port; -1 when it could not be made.
int connect_to(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the server sends before it closes, waiting at most `limit`.
std::string read_until_closed(int fd, std::chrono::milliseconds limit) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return out + "<still open>";
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds) ::close(fd);
    }
};

mcp::ServerOptions limited(size_t max_open) {
    mcp::ServerOptions o;
    o.connections.max_open = max_open;
    return o;
}

// Idle sockets beyond the limit never keep the real client out: the
// longest idle one makes room.
TEST(ConnectionLimits, IdleSocketsMakeRoomForTheRealClient) {
    TestServer server(answer_nothing, limited(4));
    Sockets idle;
    for (int i = 0; i < 20; ++i) idle.fds.push_back(connect_to(server.handle->port()));
    Client client;
    EXPECT_EQ(client.post(server.url(), rpc("tools/list")).status, 200);
    // The first ones were closed to make room.
    EXPECT_EQ(read_until_closed(idle.fds[0], 2s), "");
}

// When every connection is in the middle of a request, a new one is told
// so and closed; a request left half-sent is let go after the request limit.
TEST(ConnectionLimits, BusyAtTheLimitAnswers503AndHalfSentRequestsExpire) {
    mcp::ServerOptions options = limited(2);
    options.connections.request = 300ms;
    TestServer server(answer_nothing, options);
    const uint16_t port = server.handle->port();
    Sockets half;
    const std::string begun = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (int i = 0; i < 2; ++i) {
        half.fds.push_back(connect_to(port));
        ASSERT_EQ(::write(half.fds.back(), begun.data(), begun.size()), static_cast<ssize_t>(begun.size()));
    }
    std::this_thread::sleep_for(50ms);  // both read by the server
    const int late = connect_to(port);
    ASSERT_GE(late, 0);
    const std::string refused = read_until_closed(late, 2s);
    ::close(late);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refused;
    EXPECT_NE(refused.find("too many connections, try again"), std::string::npos) << refused;
    // The half-sent requests are closed without an answer.
    for (int fd : half.fds) EXPECT_EQ(read_until_closed(fd, 3s), "");
    Client client;
    EXPECT_EQ(client.post(server.url(), rpc("tools/list")).status, 200);
}

TEST(ConnectionLimits, IdleConnectionsAreClosedAfterTheIdleLimit) {
    mcp::ServerOptions options;
    options.connections.idle = 200ms;
    TestServer server(answer_nothing, options);
    Sockets s;
    s.fds.push_back(connect_to(server.handle->port()));
    EXPECT_EQ(read_until_closed(s.fds[0], 3s), "");
    // A keep-alive connection is idle again after its answer.
    Client client;
    EXPECT_EQ(client.post(server.url(), rpc("tools/list")).status, 200);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(client.post(server.url(), rpc("tools/list")).status, 200);
    EXPECT_EQ(client.new_connections(), 1) << "the idle connection was closed, so curl opened another";
}

// 400 idle sockets from another process while this one may hold only 256
// descriptors: the server never runs out, and the real client's call is
// answered within a second.
TEST(ConnectionLimits, FourHundredIdleSocketsUnderADescriptorLimit) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 512) GTEST_SKIP() << "descriptor limit too small";
    TestServer server(answer_nothing);
    const uint16_t port = server.handle->port();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on.
        rlimit more{512, before.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &more);
        int made = 0;
        for (int i = 0; i < 400; ++i) made += connect_to(port) >= 0 ? 1 : 0;
        const char c = made == 400 ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    rlimit low{256, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(c, 'y');
    std::this_thread::sleep_for(100ms);  // the server has taken them all
    Client client;
    client.time_limit(1s);
    EXPECT_EQ(client.post(server.url(), rpc("tools/list")).status, 200);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::setrlimit(RLIMIT_NOFILE, &before);
}

// Out of descriptors when a connection comes: the error is logged, the
// server goes on accepting, and the connection is served once there are
// descriptors again.
TEST(ConnectionLimits, AnAcceptErrorIsLoggedAndAcceptingGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own (its checks of
    // whether memory is readable open a pipe): in a process with none left
    // it reports objects it could not read as invalid.
    GTEST_SKIP() << "a process without free descriptors is beyond the sanitizers";
#endif
    std::vector<std::string> lines;
    std::mutex m;
    platform::log::set_level(platform::log::Level::Warn);
    platform::log::set_sink([&](std::string_view line) {
        std::lock_guard lock(m);
        lines.emplace_back(line);
    });
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    {
        TestServer server(answer_nothing);
        const uint16_t port = server.handle->port();
        // Made before the fork: the child only makes system calls.
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
        const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        int answered[2];
        ASSERT_EQ(::pipe(answered), 0);
        // The lowest free descriptor: with the limit there, none is left for
        // the server to accept with.
        const int lowest_free = ::dup(0);
        ASSERT_GE(lowest_free, 0);
        ::close(lowest_free);
        rlimit none{static_cast<rlim_t>(lowest_free), before.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setrlimit(RLIMIT_NOFILE, &before);
            const int fd = connect_to(port);
            // Never wait for ever, whatever became of the server.
            const timeval patience{10, 0};
            if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
            char c = 'n';
            if (fd >= 0 && ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
                char buf[64] = {};
                if (::read(fd, buf, 12) == 12 && std::memcmp(buf, "HTTP/1.1 200", 12) == 0) c = 'y';
            }
            (void)::write(answered[1], &c, 1);
            ::_exit(0);
        }
        ::close(answered[1]);  // a child that ends without a word reads as end of file
        std::this_thread::sleep_for(300ms);  // the server meets the error a few times
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
        char c = 0;
        EXPECT_EQ(::read(answered[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        ::waitpid(child, nullptr, 0);
        ::close(answered[0]);
    }
    platform::log::set_sink({});
    std::lock_guard lock(m);
    size_t reported = 0;
    for (const std::string& l : lines) reported += l.find("[mcp] server error: Too many open files") != std::string::npos;
    EXPECT_EQ(reported, 1u) << "reported once, not on every retry";
}

}  // namespace
