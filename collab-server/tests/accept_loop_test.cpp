// The shared accept loop: a shortage of descriptors pauses it and accepting
// resumes, a stop ends it with Ok, a listener that fails for good ends it
// with the failure; a stop shuts the connections registered with it.
#include "collab-server/accept_loop.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

namespace collab::runtime {
namespace {

using tcp = asio::ip::tcp;

struct Loop {
    asio::io_context io;
    tcp::acceptor listener{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::shared_ptr<TaskStop> stop = std::make_shared<TaskStop>();
    int attempts = 0;
    std::vector<tcp::socket> served;
    std::optional<platform::Result<void>> ended;
    bool threw = false;

    Loop() {
        asio::co_spawn(
            io,
            [this]() -> asio::awaitable<void> {
                ended = co_await accept_connections(
                    listener, stop,
                    [this] {
                        ++attempts;
                        return asio::any_io_executor(io.get_executor());
                    },
                    [this](tcp::socket s) { served.push_back(std::move(s)); });
            },
            [this](std::exception_ptr e) { threw = e != nullptr; });
    }
    void run_for(std::chrono::milliseconds d) {
        io.restart();
        io.run_for(d);
    }
};

TEST(AcceptConnections, AShortageOfDescriptorsPausesAcceptingAndItResumes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "descriptors run out on purpose here, which the sanitizers' runtime cannot bear";
#endif
    Loop loop;
    tcp::socket client(loop.io);
    client.open(tcp::v4());
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    {
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    client.connect(loop.listener.local_endpoint());
    const int before = loop.attempts;
    loop.run_for(std::chrono::milliseconds(400));
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(loop.served.empty());
    EXPECT_FALSE(loop.ended) << "a shortage does not end serving";
    // One try every 50 ms: a spinning loop would try thousands of times.
    EXPECT_GE(loop.attempts - before, 2);
    EXPECT_LE(loop.attempts - before, 20);

    for (int i = 0; i < 40 && loop.served.empty(); ++i) loop.run_for(std::chrono::milliseconds(25));
    EXPECT_EQ(loop.served.size(), 1u) << "the waiting connection is taken once descriptors are back";

    loop.stop->stop();
    loop.run_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(loop.threw);
    ASSERT_TRUE(loop.ended);
    EXPECT_TRUE(loop.ended->ok()) << "a stop ends accepting with Ok";
}

TEST(AcceptConnections, AListenerThatFailsForGoodEndsAcceptingWithTheFailure) {
    Loop loop;
    loop.run_for(std::chrono::milliseconds(20));
    // Closing the listener behind the loop's back is not a stop.
    boost::system::error_code ignored;
    loop.listener.close(ignored);
    loop.run_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(loop.ended);
    EXPECT_FALSE(loop.ended->ok());
    EXPECT_TRUE(loop.served.empty());
}

// Whether the other end of `fd` reads an end of stream now.
bool reads_end(int fd) {
    char c = 0;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST(TaskStopConnections, AStopShutsEveryRegisteredConnectionAndRefusesLaterOnes) {
    int first[2], second[2], late[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, late), 0);
    TaskStop stop;
    ConnectionEntry a = stop.connections().add(first[0]);
    ConnectionEntry b = stop.connections().add(second[0]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(stop.connections().open(), 2u);
    // A connection that ended before the stop is not touched by it.
    b.reset();
    EXPECT_EQ(stop.connections().open(), 1u);
    EXPECT_FALSE(reads_end(first[1]));

    stop.stop();
    EXPECT_TRUE(stop.stopped());
    EXPECT_TRUE(reads_end(first[1])) << "a stop shuts what was accepted before it";
    EXPECT_FALSE(reads_end(second[1]));
    // One accepted while the stop runs is shut at once and not kept.
    EXPECT_FALSE(stop.connections().add(late[0]));
    EXPECT_TRUE(reads_end(late[1]));
    EXPECT_EQ(stop.connections().open(), 1u);

    // The entry's own descriptor goes with it; the connection's stays.
    a.reset();
    EXPECT_EQ(stop.connections().open(), 0u);
    EXPECT_GE(::fcntl(first[0], F_GETFD), 0);
    for (int fd : {first[0], first[1], second[0], second[1], late[0], late[1]}) ::close(fd);
}

}  // namespace
}  // namespace collab::runtime
