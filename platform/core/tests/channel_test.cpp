/*
 * Checks the queue channel and the single-answer reply channel through the statuses their
 * receivers report. An end is closed by destroying its handle: assigning an empty Sender over it,
 * or moving it into a local that goes out of scope. The other side must then see Disconnected or a
 * failed send. The timeouts of seconds or more are only upper bounds, used up when a wake-up is
 * missed.
 */
#include "platform/core/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(Channel, ManyProducersKeepEachOnesOrderAndTheEndIsSeenAfterTheQueue) {
    auto [tx, rx] = channel<std::pair<int, int>>();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([t, tx = tx] {
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send({t, i}));
        });
    }
    tx = Sender<std::pair<int, int>>();  // only the producers' copies remain
    std::vector<int> next(kThreads, 0);
    int total = 0;
    // Only Disconnected ends the loop, and it must come after all 4 * 2000 = 8000 values. If the
    // test still held a sender, recv would block here for good.
    for (;;) {
        Received<std::pair<int, int>> r = rx.recv();
        if (r.status == RecvStatus::Disconnected) break;
        ASSERT_TRUE(r.ok());
        auto [t, i] = *r.value;
        // Producers may interleave freely; next[t] is the number due from producer t, so a lost,
        // repeated or reordered value shows up.
        EXPECT_EQ(i, next[t]++) << "producer " << t;
        ++total;
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(total, kThreads * kEach);
    EXPECT_TRUE(rx.senders_gone());
}

TEST(Channel, NonBlockingAndTimedReceiveTellEmptyTimeoutAndDisconnectedApart) {
    auto [tx, rx] = channel<int>();
    EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);
    EXPECT_EQ(rx.recv_for(20ms).status, RecvStatus::Timeout);
    ASSERT_TRUE(tx.send(7));
    tx = Sender<int>();
    // A value sent before the last sender went is still delivered.
    Received<int> first = rx.try_recv();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first.value, 7);
    EXPECT_EQ(rx.try_recv().status, RecvStatus::Disconnected);
    // A receiver that waited out its time despite the disconnection would hang here for an hour.
    EXPECT_EQ(rx.recv_for(1h).status, RecvStatus::Disconnected);
    EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
}

TEST(Channel, ABlockedReceiverWakesForAValueAndForTheLastSenderGoing) {
    auto [tx, rx] = channel<std::string>();
    // The lambda copies tx, so the test's own sender stays alive for the second half. The sleep
    // gives the receiver time to block first, but the expected result is the same if it has not.
    std::thread later([tx] {
        std::this_thread::sleep_for(10ms);
        tx.send("late");
    });
    Received<std::string> r = rx.recv_for(10s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r.value, "late");
    // Once joined, the thread's copy is gone, which makes the tx moved into the dropper the last
    // sender.
    later.join();
    std::thread dropper([tx = std::move(tx)]() mutable {
        std::this_thread::sleep_for(10ms);
        tx = Sender<std::string>();
    });
    EXPECT_EQ(rx.recv_for(10s).status, RecvStatus::Disconnected);
    dropper.join();
}

// Dropping the receiver must also destroy what is still queued. The queued item is itself a
// ReplySender, so its destruction is what lets reply_rx report Disconnected instead of timing out.
TEST(Channel, SendFailsOnceTheReceiverIsGoneAndQueuedRequestsClose) {
    auto [tx, rx] = channel<ReplySender<int>>();
    auto [reply_tx, reply_rx] = reply_channel<int>();
    ASSERT_TRUE(tx.send(std::move(reply_tx)));
    EXPECT_TRUE(tx.connected());
    { Receiver<ReplySender<int>> gone = std::move(rx); }
    EXPECT_FALSE(tx.connected());
    EXPECT_FALSE(tx.send(ReplySender<int>()));
    // The request queued in the dropped channel was never answered.
    EXPECT_EQ(reply_rx.recv_for(10s).status, RecvStatus::Disconnected);
}

TEST(ReplyChannel, OneAnswerOrClosedWithoutOne) {
    {
        auto [tx, rx] = reply_channel<std::string>();
        EXPECT_EQ(rx.try_recv().status, RecvStatus::Empty);
        EXPECT_TRUE(tx.send("answer"));
        EXPECT_FALSE(tx.send("second"));  // the end closed with the first
        Received<std::string> r = rx.recv();
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r.value, "answer");
        // With its one answer taken, the channel is finished, so this reports Disconnected and
        // does not block.
        EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
    }
    {
        auto [tx, rx] = reply_channel<int>();
        EXPECT_EQ(rx.recv_for(10ms).status, RecvStatus::Timeout);
        std::thread dropper([tx = std::move(tx)]() mutable {
            std::this_thread::sleep_for(10ms);
            // The local is destroyed as the lambda returns, closing the channel without an answer
            // while the requester waits.
            ReplySender<int> gone = std::move(tx);
        });
        EXPECT_EQ(rx.recv().status, RecvStatus::Disconnected);
        dropper.join();
    }
    {
        auto [tx, rx] = reply_channel<int>();
        { ReplyReceiver<int> gone = std::move(rx); }
        EXPECT_FALSE(tx.send(1));  // the requester stopped waiting
    }
}

}  // namespace
}  // namespace platform
