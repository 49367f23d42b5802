// The broadcast ring: every subscriber reads every later message in order,
// a slow one is told how many it lost, a send without subscribers comes back.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/channel.h"

namespace platform {
namespace {

TEST(Broadcast, EachReceiverReadsEveryLaterMessageInOrder) {
    auto [tx, first] = broadcast_channel<int>(4);
    EXPECT_EQ(tx.send(1).receivers, 1u);
    auto second = tx.subscribe();
    EXPECT_EQ(tx.send(2).receivers, 2u);

    auto a = first.try_recv();
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(*a.value, 1);
    EXPECT_EQ(*first.try_recv().value, 2);
    EXPECT_EQ(first.try_recv().status, BroadcastStatus::Empty);
    EXPECT_EQ(*second.try_recv().value, 2) << "a subscriber sees only what was sent after it subscribed";
}

TEST(Broadcast, ASendWithoutReceiversIsHandedBack) {
    auto [tx, rx] = broadcast_channel<std::string>(4);
    { auto dropped = std::move(rx); }
    auto sent = tx.send("lost");
    EXPECT_EQ(sent.receivers, 0u);
    ASSERT_TRUE(sent.unsent);
    EXPECT_EQ(*sent.unsent, "lost");
    auto late = tx.subscribe();
    EXPECT_EQ(late.try_recv().status, BroadcastStatus::Empty) << "nothing was stored";
}

TEST(Broadcast, AReceiverTooFarBehindIsToldItsLagThenReadsTheOldestKept) {
    struct Case {
        int sent;
        std::uint64_t missed;
        int first_read;
    } cases[] = {
        {1024, 0, 0},     // exactly the ring: nothing lost
        {1025, 1, 1},     // one message too many
        {3000, 1976, 1976},
    };
    for (const Case& c : cases) {
        auto [tx, rx] = broadcast_channel<int>(1024);
        for (int i = 0; i < c.sent; ++i) tx.send(i);
        auto r = rx.try_recv();
        if (c.missed) {
            ASSERT_EQ(r.status, BroadcastStatus::Lagged) << c.sent;
            EXPECT_EQ(r.missed, c.missed);
            r = rx.try_recv();
        }
        ASSERT_TRUE(r.ok()) << c.sent;
        EXPECT_EQ(*r.value, c.first_read);
        int last = *r.value;
        while ((r = rx.try_recv()).ok()) {
            EXPECT_EQ(*r.value, last + 1);
            last = *r.value;
        }
        EXPECT_EQ(last, c.sent - 1);
    }
}

TEST(Broadcast, ClosedOnceEverySenderIsGoneAndTheRingIsRead) {
    auto [tx, rx] = broadcast_channel<int>(2);
    tx.send(7);
    std::thread t([sender = std::move(tx)]() mutable { sender.send(8); });
    t.join();
    EXPECT_EQ(*rx.recv().value, 7);
    EXPECT_EQ(*rx.recv().value, 8);
    EXPECT_EQ(rx.recv().status, BroadcastStatus::Closed);
}

// A timed wait ends with what came, with Empty when nothing did, and with
// Closed once the last sender is gone.
TEST(Broadcast, ATimedReceiveTellsNewsNothingAndTheEndApart) {
    auto [tx, rx] = broadcast_channel<int>(2);
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)).status, BroadcastStatus::Empty);
    std::thread later([&tx] { (void)tx.send(7); });
    auto got = rx.recv_for(std::chrono::seconds(20));
    later.join();
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got.value, 7);
    for (int i = 0; i < 3; ++i) (void)tx.send(i);
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)).status, BroadcastStatus::Lagged);
    { auto gone = std::move(tx); }
    for (int kept : {1, 2}) {  // the ring is read out before the end shows
        auto next = rx.recv_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(*next.value, kept);
    }
    EXPECT_EQ(rx.recv_for(std::chrono::seconds(20)).status, BroadcastStatus::Closed);
}

}  // namespace
}  // namespace platform
