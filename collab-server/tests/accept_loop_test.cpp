// The shared accept loop: a shortage of descriptors pauses it and accepting
// resumes, a stop ends it with Ok, a listener that fails for good ends it
// with the failure.
#include "collab-server/accept_loop.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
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

}  // namespace
}  // namespace collab::runtime
