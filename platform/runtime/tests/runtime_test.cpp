/*
 * Exercises the channels, the cancellation token and the runtime with real threads and real time.
 * A typical case spawns a coroutine, sleeps long enough for it to reach its wait, acts from the
 * test thread and reads the outcome through block_on or a oneshot's wait(). The coroutine lambdas
 * have no captures and take what they need as parameters, because a parameter is kept in the
 * coroutine frame while a capture would go with the temporary lambda. Short sleeps order the
 * steps, so their relative lengths matter.
 */
#include "platform/runtime/bounded_channel.h"
#include "platform/runtime/cancel_token.h"
#include "platform/runtime/oneshot.h"
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::runtime;
using namespace std::chrono_literals;

Task<void> sleep_for(std::chrono::milliseconds d) {
    asio::steady_timer t(co_await asio::this_coro::executor, d);
    co_await t.async_wait(asio::use_awaitable);
}

TEST(BoundedChannel, SenderWaitsWhileFourItemsAreUnread) {
    Runtime rt({.workers = 2});
    auto [tx, rx] = bounded_channel<int>(4);
    std::atomic<int> sent{0};
    rt.spawn([](Sender<int> tx, std::atomic<int>& sent) -> Task<void> {
        for (int i = 0; i < 10; ++i) {
            if (!co_await tx.send(i)) co_return;
            ++sent;
        }
    }(std::move(tx), sent));
    // By now items 0 to 3 fill the four places and the fifth send is suspended, so the count stays
    // at 4 instead of reaching 10.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sent.load(), 4);
    EXPECT_EQ(rx.queued(), 4u);
    // Receiving makes room for the waiting sender. After item 9 its task ends and drops the
    // sender, so receive() gives none and the loop stops.
    std::vector<int> got = rt.block_on([](Receiver<int>& rx) -> Task<std::vector<int>> {
        std::vector<int> all;
        while (auto v = co_await rx.receive()) all.push_back(*v);
        co_return all;
    }(rx));
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// With room for one item, "a" is queued and "b" suspends, so no results arrive until close() fails
// the waiting send; "c" then fails too, which gives true, false, false.
TEST(BoundedChannel, ReceiverGoneMakesAWaitingSendFail) {
    Runtime rt({.workers = 2});
    auto [tx, rx] = bounded_channel<std::string>(1);
    auto [done_tx, done_rx] = oneshot<std::vector<bool>>();
    rt.spawn([](Sender<std::string> tx, OneshotSender<std::vector<bool>> done) -> Task<void> {
        std::vector<bool> results;
        results.push_back(co_await tx.send("a"));
        results.push_back(co_await tx.send("b"));  // waits: the channel is full
        results.push_back(co_await tx.send("c"));
        done.send(results);
    }(std::move(tx), std::move(done_tx)));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done_rx.ready());
    rx.close();
    EXPECT_EQ(done_rx.wait(), (std::vector<bool>{true, false, false}));
}

// A thread outside the runtime queues at once while there is room, keeps
// its item when the channel is full, and learns when the receiver is gone;
// a receiver waiting on the runtime wakes for what it queued.
TEST(BoundedChannel, TrySendQueuesOnlyWhileThereIsRoom) {
    Runtime rt({.workers = 2});
    auto [tx, rx] = bounded_channel<std::string>(2);
    auto [got_tx, got_rx] = oneshot<std::optional<std::string>>();
    rt.spawn([](Receiver<std::string>& rx, OneshotSender<std::optional<std::string>> got) -> Task<void> {
        got.send(co_await rx.receive());
    }(rx, std::move(got_tx)));
    std::this_thread::sleep_for(20ms);
    // Starts as true, so the check for false shows that try_send itself wrote it.
    bool gone = true;
    std::string item = "first";
    EXPECT_TRUE(tx.try_send(item, gone));
    EXPECT_FALSE(gone);
    // Once this returns the channel is empty again, so "a" and "b" exactly fill its two places.
    EXPECT_EQ(got_rx.wait(), std::optional<std::string>("first"));
    for (std::string s : {"a", "b"}) EXPECT_TRUE(tx.try_send(s, gone));
    // A full channel and a departed receiver both return false; `gone` tells them apart, and the
    // refused item stays with the caller.
    item = "c";
    EXPECT_FALSE(tx.try_send(item, gone));
    EXPECT_FALSE(gone);
    EXPECT_EQ(item, "c");
    EXPECT_EQ(rx.queued(), 2u);
    rx.close();
    EXPECT_FALSE(tx.try_send(item, gone));
    EXPECT_TRUE(gone);
}

// A watch on the receiver answers as the sender would, and keeps neither
// the channel open nor its state alive.
TEST(BoundedChannel, AWatchSeesTheReceiverGoWithoutHoldingTheChannel) {
    Runtime rt({.workers = 1});
    std::function<bool()> watch;
    {
        auto [tx, rx] = bounded_channel<int>(1);
        watch = tx.receiver_watch();
        EXPECT_TRUE(watch());
        tx.close();
        EXPECT_EQ(rt.block_on(rx.receive()), std::nullopt);  // the watch kept no sender
        EXPECT_TRUE(watch());
    }
    EXPECT_FALSE(watch());
    // This time the receiver closes while the sender still exists, and that alone must turn the
    // watch false.
    auto [tx, rx] = bounded_channel<int>(1);
    watch = tx.receiver_watch();
    rx.close();
    EXPECT_FALSE(watch());
}

TEST(BoundedChannel, StreamEndsWhenEverySenderIsReleasedAndItemsAreRead) {
    Runtime rt({.workers = 2});
    auto [tx, rx] = bounded_channel<int>(4);
    Sender<int> second = tx;
    // Both senders are moved into the task's parameters and go with it. Were one left behind, the
    // loop below would wait for a third item.
    rt.block_on([](Sender<int> a, Sender<int> b) -> Task<void> {
        co_await a.send(1);
        co_await b.send(2);
    }(std::move(tx), std::move(second)));
    auto items = rt.block_on([](Receiver<int>& rx) -> Task<std::vector<int>> {
        std::vector<int> v;
        while (auto x = co_await rx.receive()) v.push_back(*x);
        co_return v;
    }(rx));
    EXPECT_EQ(items, (std::vector<int>{1, 2}));
}

TEST(CancelToken, ClonesShareStateAndWaitersWakeOnce) {
    Runtime rt({.workers = 2});
    CancelToken token;
    CancelToken clone = token;
    std::atomic<int> woke{0};
    for (int i = 0; i < 3; ++i)
        rt.spawn([](CancelToken t, std::atomic<int>& woke) -> Task<void> {
            co_await t.cancelled();
            ++woke;
        }(clone, woke));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(token.waiter_count(), 3u);
    EXPECT_FALSE(clone.is_cancelled());
    token.cancel();
    token.cancel();
    // The wake-ups are posted to the workers, so cancel() may return before the tasks have run;
    // the counter is polled for about 100 times 5 ms.
    for (int i = 0; i < 100 && woke < 3; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(woke.load(), 3);
    EXPECT_TRUE(clone.is_cancelled());
    EXPECT_EQ(token.waiter_count(), 0u);
    // Waiting on a cancelled token completes at once.
    rt.block_on(clone.cancelled());
}

TEST(CancelToken, FirstCancelledLeavesNoRegistrationBehind) {
    Runtime rt({.workers = 2});
    CancelToken query, finished;
    auto [tx, rx] = oneshot<int>();
    rt.spawn([](CancelToken a, CancelToken b, OneshotSender<int> out) -> Task<void> {
        out.send(co_await first_cancelled(a, b));
    }(query, finished, std::move(tx)));
    std::this_thread::sleep_for(30ms);
    // The task is registered with both tokens. When `finished` fires, the entry on `query` must go
    // too, or a long-lived token would gather one from each finished wait.
    EXPECT_EQ(query.waiter_count(), 1u);
    finished.cancel();
    EXPECT_EQ(rx.wait(), 1);
    EXPECT_EQ(query.waiter_count(), 0u);
    EXPECT_FALSE(query.is_cancelled());
}

TEST(CancelToken, SubscriptionRunsAtOnceWhenAlreadyCancelledAndNotAfterDrop) {
    CancelToken t;
    int runs = 0;
    {
        auto sub = t.on_cancel([&] { ++runs; });
    }
    // Leaving the block dropped the subscription, so the cancel below finds no callback to run.
    EXPECT_EQ(t.waiter_count(), 0u);
    t.cancel();
    EXPECT_EQ(runs, 0);
    // Subscribing after the cancel runs the callback on this thread before on_cancel returns, so
    // `runs` can be read without waiting.
    auto sub = t.on_cancel([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(Oneshot, DroppedSenderGivesNone) {
    Runtime rt({.workers = 1});
    auto [tx, rx] = oneshot<int>();
    // The sender lives in the task's frame and is dropped unsent when the task ends after 10 ms,
    // which releases the blocked wait().
    rt.spawn([](OneshotSender<int> tx) -> Task<void> {
        co_await sleep_for(10ms);
        (void)tx;
    }(std::move(tx)));
    EXPECT_EQ(rx.wait(), std::nullopt);
}

TEST(Oneshot, SendToGoneReceiverReportsFalse) {
    auto [tx, rx] = oneshot<int>();
    { auto gone = std::move(rx); }
    EXPECT_FALSE(tx.send(3));
}

// Which of two receivers is ready first, their values still taken after,
// and the wait left with the other sender calls nothing once it sends.
TEST(Oneshot, FirstReadyTellsWhichSenderIsDoneFirst) {
    Runtime rt({.workers = 2});
    struct Seen {
        std::vector<int> firsts;
        std::optional<int> a;
        std::optional<std::string> b;
    };
    // `before` acts on the senders ahead of the first wait; `later` then owns them on a second
    // thread, and one it has not used is dropped when its parameters go.
    const auto run = [&rt](std::function<void(OneshotSender<int>&, OneshotSender<std::string>&)> before,
                           std::function<void(OneshotSender<int>, OneshotSender<std::string>)> later) {
        auto [a_tx, a_rx] = oneshot<int>();
        auto [b_tx, b_rx] = oneshot<std::string>();
        before(a_tx, b_tx);
        std::thread senders(later, std::move(a_tx), std::move(b_tx));
        Seen seen = rt.block_on([](OneshotReceiver<int>& a, OneshotReceiver<std::string>& b) -> Task<Seen> {
            Seen out;
            // Twice on the same pair, as a loop asks: the first wait's
            // leftover registration must not wake the second.
            out.firsts.push_back(co_await first_ready(a, b));
            out.firsts.push_back(co_await first_ready(a, b));
            // The other sender is done while this task waits on something
            // else.
            co_await sleep_for(80ms);
            // first_ready took no value, so both are still to be had. The slower sender acted
            // about 40 ms in, during the 80 ms pause, and the `fired` flag kept its leftover
            // wake-up from resuming this task a second time.
            out.a = co_await a.receive();
            out.b = co_await b.receive();
            co_return out;
        }(a_rx, b_rx));
        senders.join();
        return seen;
    };
    const auto nothing = [](OneshotSender<int>&, OneshotSender<std::string>&) {};

    // Both senders are done before the wait, so `a`, which is checked first, wins both times. They
    // are empty when passed on, as send() gives up their state.
    Seen both_ready = run([](auto& a, auto& b) { a.send(1), b.send("b"); }, [](auto, auto) {});
    EXPECT_EQ(both_ready.firsts, (std::vector<int>{0, 0}));
    EXPECT_EQ(both_ready.a, 1);
    EXPECT_EQ(both_ready.b, "b");

    // `b` sends after about 20 ms and `a` after 40 ms, so the first wait ends with 1; the second
    // follows at once, before `a` has sent, and gives 1 as well.
    Seen b_first = run(nothing, [](OneshotSender<int> a, OneshotSender<std::string> b) {
        std::this_thread::sleep_for(20ms);
        b.send("late b");
        std::this_thread::sleep_for(20ms);
        a.send(7);
    });
    EXPECT_EQ(b_first.firsts, (std::vector<int>{1, 1}));
    EXPECT_EQ(b_first.a, 7);
    EXPECT_EQ(b_first.b, "late b");

    // Dropping counts as done: first_ready gives 0 about 20 ms in, though receive() then finds no
    // value for `a`.
    Seen a_dropped = run(nothing, [](OneshotSender<int> a, OneshotSender<std::string> b) {
        std::this_thread::sleep_for(20ms);
        { auto gone = std::move(a); }
        std::this_thread::sleep_for(20ms);
        b.send("after");
    });
    EXPECT_EQ(a_dropped.firsts, (std::vector<int>{0, 0}));
    EXPECT_EQ(a_dropped.a, std::nullopt);
    EXPECT_EQ(a_dropped.b, "after");
}

TEST(Runtime, BlockingJobResumesTheTaskWithItsValueOrItsFailure) {
    Runtime rt({.workers = 2, .blocking_threads = 2});
    auto job = [] { return std::string("from the pool"); };
    auto value = rt.block_on(rt.spawn_blocking(job));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, "from the pool");
    // The exception is caught on the pool's thread and comes back as an error value, so block_on
    // itself does not throw.
    auto throwing = []() -> int { throw std::runtime_error("disk on fire"); };
    auto failed = rt.block_on(rt.spawn_blocking(throwing));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.message(), "blocking job failed: disk on fire");
}

// A job on a thread of the caller's own: it runs there, the task resumes on
// a worker with its value or failure, and shutdown waits for a job still
// running when it is asked for.
TEST(Runtime, AJobOnAThreadOfOurOwnResumesTheTaskAndHoldsUpShutdown) {
    asio::thread_pool own(1);
    std::thread::id own_id;
    // The pool has one thread, which takes jobs in order, so the id is stored before the job below
    // runs there.
    asio::post(own, [&] { own_id = std::this_thread::get_id(); });
    {
        Runtime rt({.workers = 2});
        auto where = [] { return std::this_thread::get_id(); };
        auto [ran_on, resumed_on_worker] = rt.block_on([](Runtime& rt, asio::thread_pool& own,
                                                          decltype(where)& where)
                                                           -> Task<std::pair<std::thread::id, bool>> {
            auto ran = co_await rt.run_on(own, where);
            // The job ran on `own`, but its result is posted to the task's executor, so the code
            // after the await is on a worker again.
            co_return std::pair{*ran, Runtime::current() == &rt};
        }(rt, own, where));
        EXPECT_EQ(ran_on, own_id);
        EXPECT_TRUE(resumed_on_worker);
        auto throwing = []() -> int { throw std::runtime_error("socket on fire"); };
        auto failed = rt.block_on(rt.run_on(own, throwing));
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.message(), "blocking job failed: socket on fire");
    }

    std::atomic<bool> ended{false};
    {
        Runtime rt({.workers = 1});
        std::atomic<bool> started{false};
        auto slow = [&] {
            started = true;
            std::this_thread::sleep_for(100ms);
            ended = true;
            return 1;
        };
        rt.spawn([](Runtime& rt, asio::thread_pool& own, decltype(slow)& slow) -> Task<void> {
            (void)co_await rt.run_on(own, slow);
        }(rt, own, slow));
        while (!started) std::this_thread::sleep_for(1ms);
        // Called while `started`, which the job refers to, still exists; the destructor's own call
        // then finds the runtime stopped and returns. The job sleeps for 100 ms, so `ended` is
        // true here only if shutdown waited for it.
        rt.shutdown();
        EXPECT_TRUE(ended);
    }
    own.join();
}

TEST(Runtime, WorkersKnowTheirRuntimeAndCarryItsName) {
    Runtime rt({.workers = 2, .name = "vx-runtime"});
    EXPECT_EQ(Runtime::current(), nullptr);
    auto [cur, name] = rt.block_on([]() -> Task<std::pair<Runtime*, std::string>> {
        char buf[16] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        co_return std::pair{Runtime::current(), std::string(buf)};
    }());
    EXPECT_EQ(cur, &rt);
    EXPECT_EQ(name, "vx-runtime");
}

TEST(Runtime, WaitFdSeesDataThatArrivedBeforeTheWait) {
    Runtime rt({.workers = 2});
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    // The byte is already there: the wait must not miss it.
    uint32_t ev = rt.block_on(rt.wait_fd(p[0], Ready::Read));
    EXPECT_TRUE(ev & 0x001);
    // Readiness is level-based: unread data keeps the descriptor ready.
    ev = rt.block_on(rt.wait_fd(p[0], Ready::Read));
    EXPECT_TRUE(ev & 0x001);
    char c;
    ASSERT_EQ(read(p[0], &c, 1), 1);
    std::thread later([&] {
        std::this_thread::sleep_for(30ms);
        (void)!write(p[1], "y", 1);
    });
    // The read emptied the pipe, so this wait suspends until the writer adds its byte. Repeated
    // waits on one descriptor work because the poller removes it from its set after an event.
    ev = rt.block_on(rt.wait_fd(p[0], Ready::Read));
    EXPECT_TRUE(ev & 0x001);
    later.join();
    close(p[0]);
    close(p[1]);
}

// A runtime made where the process may use only some of the machine's
// processors (taskset, a container's cpuset) has a worker for each of those,
// never fewer than four, not one for each processor the machine has.
TEST(Runtime, WorkersFollowTheProcessorsTheProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) usable.push_back(cpu);
    for (size_t held : {size_t(2), size_t(6)}) {
        if (held > usable.size()) continue;
        SCOPED_TRACE("held to " + std::to_string(held) + " processors");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < held; ++i) CPU_SET(usable[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        {
            Runtime rt(RuntimeOptions{});
            // Held to 2 processors the runtime has 4 workers, the minimum; held to 6 it has 6.
            EXPECT_EQ(rt.worker_count(), std::max<size_t>(held, 4));
        }
        // Given back before the last check, which expects a worker for each processor usable at
        // the start; threads created later also inherit this mask.
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    }
    Runtime rt(RuntimeOptions{});
    EXPECT_EQ(rt.worker_count(), std::max<size_t>(usable.size(), 4));
}

}  // namespace
