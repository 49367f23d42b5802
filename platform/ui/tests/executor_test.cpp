// Tasks, timers, background work and one-shot channels on the test
// dispatcher's fake clock, and on the Qt event loop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

using namespace std::chrono_literals;

// Drives coroutine tasks by hand and checks when they run, finish, lose their result or are
// cancelled. The fixture's tests share one TestDispatcher with the App, so the test body decides
// when things happen: advance_clock moves the timers, and run_until_parked carries background
// results and channel wake-ups back to the waiting coroutines. Coroutine bodies report through
// locals captured by reference, which therefore have to outlive the tasks. SetOnDestroy placed
// inside a coroutine turns the destruction of its frame into a flag. The last test replaces the
// fake clock with a Qt dispatcher and pumps real events.
struct SetOnDestroy {
    // Has to outlive the coroutine frame that holds the guard, so tests declare the bool before
    // the task.
    bool* flag;
    ~SetOnDestroy() { *flag = true; }
};

class ExecutorTest : public ::testing::Test {
protected:
    // Declared before `app`, whose initializer reads it. The test keeps its own reference so that
    // it can move the clock.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
};

TEST_F(ExecutorTest, RepeatingTimerFiresTwiceIn1060msAndStopsWhenDropped) {
    int fired = 0;
    bool frame_destroyed = false;
    // The frame reaches `fired` and `app` through the lambda object, which is a temporary here, so
    // spawn must keep that object for as long as the frame lives.
    Task<void> task = app.foreground().spawn([&]() -> Task<void> {
        SetOnDestroy guard{&frame_destroyed};
        for (;;) {
            co_await app.foreground().timer(530ms);
            ++fired;
        }
    });
    // The second wait begins when the first ends, at 530 ms, and is due at 1060. This holds only
    // if the clock stands at 530 when the loop resumes; were it already at 1059, the next firing
    // would fall at 1589.
    dispatcher->advance_clock(1059ms);
    EXPECT_EQ(fired, 1);
    dispatcher->advance_clock(1ms);
    EXPECT_EQ(fired, 2);
    // Assigning an empty task drops the old one and with it the frame suspended in its timer wait.
    task = Task<void>();
    EXPECT_TRUE(frame_destroyed);
    // Long enough for nine more firings if the loop, or a timer entry left behind by it, were
    // still alive.
    dispatcher->advance_clock(5000ms);
    EXPECT_EQ(fired, 2);
}

TEST_F(ExecutorTest, BackgroundWorkResultReturnsToForeground) {
    std::string got;
    Task<void> t = app.foreground().spawn([&]() -> Task<void> {
        int n = co_await app.background().spawn([] { return 6 * 7; });
        got = "answer " + std::to_string(n);
    });
    EXPECT_TRUE(got.empty());
    dispatcher->run_until_parked();
    EXPECT_EQ(got, "answer 42");
    EXPECT_TRUE(t.done());
}

// Work that throws ends its own task, never the program: a result that can
// hold an error gets one, others their empty value, and the handler hears of
// each failure with the task's name.
TEST_F(ExecutorTest, WorkThatThrowsCompletesItsTaskAndReachesTheHandler) {
    std::vector<std::string> heard;
    // The handler writes to a local vector, so the failures have to be reported before the test
    // body ends; run_until_parked below sees to that.
    app.background().set_failure_handler(
        [&](const BackgroundFailure& f) { heard.push_back(f.task + " | " + f.what); });
    std::string outcome;
    // Starts at -1 so that the 0 expected later can only come from the failed task's empty value.
    int empty = -1;
    bool after_void = false;
    Task<void> t = app.foreground().spawn([&]() -> Task<void> {
        // Result<int> can carry an error, so the awaiting code gets one whose message is the task
        // name, a colon and the exception text. The handler receives name and text as separate
        // fields.
        platform::Result<int> r = co_await app.background().spawn("read part", []() -> platform::Result<int> {
            throw std::runtime_error("zip: bad header");
        });
        outcome = r ? "ok" : r.message();
        // A plain int has no room for an error and comes back as 0. The handler hears "out of
        // memory" for bad_alloc.
        empty = co_await app.background().spawn("count", []() -> int { throw std::bad_alloc(); });
        // Covers two fallbacks at once: work spawned without a name is reported as "background
        // task", and a thrown int, which has no what(), as "unknown error".
        co_await app.background().spawn([] { throw 7; });
        after_void = true;
    });
    dispatcher->run_until_parked();
    EXPECT_TRUE(t.done());
    EXPECT_EQ(outcome, "read part: zip: bad header");
    EXPECT_EQ(empty, 0);
    EXPECT_TRUE(after_void);
    EXPECT_EQ(heard, (std::vector<std::string>{"read part | zip: bad header", "count | out of memory",
                                               "background task | unknown error"}));
}

TEST_F(ExecutorTest, BackgroundWorkMayOwnMoveOnlyState) {
    auto [tx, rx] = oneshot<int>();
    auto payload = std::make_unique<int>(5);
    // The unique_ptr makes this lambda move-only, so spawn cannot store it in a wrapper that needs
    // copying. It is mutable because send acts on the captured sender.
    Task<void> work = app.background().spawn([tx = std::move(tx), p = std::move(payload)]() mutable { tx.send(*p * 2); });
    std::optional<int> got;
    Task<void> wait = app.foreground().spawn([&, rx = std::move(rx)]() mutable -> Task<void> {
        got = co_await rx;
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(got, 10);
    EXPECT_TRUE(work.done());
}

TEST_F(ExecutorTest, TaskResultAndAwaitingChildTasks) {
    auto child = [&](int x) -> Task<int> {
        co_await app.foreground().timer(10ms);
        co_return x * 2;
    };
    Task<int> parent = app.foreground().spawn([&]() -> Task<int> {
        // The children run one after the other, from 0 to 10 ms and from 10 to 20 ms. So the
        // parent is unfinished at 15 and done at 25, with 2 + 40 = 42.
        int a = co_await child(1);
        int b = co_await child(20);
        co_return a + b;
    });
    dispatcher->advance_clock(15ms);
    EXPECT_FALSE(parent.done());
    dispatcher->advance_clock(10ms);
    ASSERT_TRUE(parent.done());
    EXPECT_EQ(parent.result(), 42);
}

TEST_F(ExecutorTest, CancellingParentCancelsAwaitedChild) {
    bool child_destroyed = false, child_finished = false;
    Task<void> parent = app.foreground().spawn([&]() -> Task<void> {
        // The child task is a temporary in the parent's frame for the length of the co_await, so
        // destroying the parent's frame destroys the child's too.
        co_await [&]() -> Task<void> {
            SetOnDestroy guard{&child_destroyed};
            co_await app.foreground().timer(100ms);
            child_finished = true;
        }();
    });
    dispatcher->advance_clock(50ms);
    parent.reset();
    EXPECT_TRUE(child_destroyed);
    // Moves the clock to 250 ms, well past the 100 ms at which the child would have resumed.
    dispatcher->advance_clock(200ms);
    EXPECT_FALSE(child_finished);
}

TEST_F(ExecutorTest, DetachedTaskRunsToCompletion) {
    bool finished = false, destroyed = false;
    // No handle is kept. Without detach, the temporary Task would be dropped at the end of the
    // statement and the work cancelled.
    app.foreground()
        .spawn([&]() -> Task<void> {
            SetOnDestroy guard{&destroyed};
            co_await app.foreground().timer(20ms);
            finished = true;
        })
        .detach();
    dispatcher->advance_clock(20ms);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(destroyed);  // the frame is freed once it finishes
}

TEST_F(ExecutorTest, DroppedBackgroundTaskDropsItsResult) {
    bool continued = false;
    Task<void> t = app.foreground().spawn([&]() -> Task<void> {
        co_await app.background().spawn([] { return 1; });
        continued = true;
    });
    // The waiting frame goes before the dispatcher is run, so a result arriving later has no
    // coroutine to resume.
    t = Task<void>();
    dispatcher->run_until_parked();
    EXPECT_FALSE(continued);
}

TEST_F(ExecutorTest, OneshotFromAnotherThread) {
    auto [tx, rx] = oneshot<std::string>();
    std::optional<std::string> got;
    Task<void> t = app.foreground().spawn([&, rx = std::move(rx)]() mutable -> Task<void> {
        got = co_await rx;
    });
    // Parks the coroutine in its await first, so the send below has to wake a receiver that is
    // already waiting.
    dispatcher->run_until_parked();
    EXPECT_FALSE(got.has_value());
    std::thread sender([tx = std::move(tx)]() mutable { tx.send("from the worker"); });
    // Joining puts the send before the next run, which could otherwise park too early and miss it.
    sender.join();
    dispatcher->run_until_parked();
    EXPECT_EQ(got, "from the worker");
}

TEST_F(ExecutorTest, OneshotSenderDroppedYieldsNothing) {
    // The outer optional tells whether the await returned at all, the inner one what it returned.
    std::optional<std::optional<int>> got;
    {
        auto [tx, rx] = oneshot<int>();
        Task<void> t = app.foreground().spawn([&, rx = std::move(rx)]() mutable -> Task<void> { got = co_await rx; });
        dispatcher->run_until_parked();
        (void)tx;
        // `t` is destroyed before `tx` at the end of the block; left attached, the waiter would be
        // cancelled before the sender's end could reach it.
        t.detach();
    }
    dispatcher->run_until_parked();
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->has_value());
}

// A task still waiting when its dispatcher goes (a query running as the
// application quits): the answer that comes later from another thread is
// dropped, never posted into the freed dispatcher.
TEST(ExecutorLifetime, AnAnswerAfterTheDispatcherIsGoneIsDropped) {
    auto [tx, rx] = oneshot<std::string>();
    bool resumed = false;
    Task<void> waiting;
    std::weak_ptr<TestDispatcher> gone;
    {
        auto d = std::make_shared<TestDispatcher>();
        gone = d;
        ForegroundExecutor fg(d);
        waiting = fg.spawn([&resumed, rx = std::move(rx)]() mutable -> Task<void> {
            co_await rx;
            resumed = true;
        });
        d->run_until_parked();
        EXPECT_FALSE(resumed);
    }
    // Neither the waiting task nor the channel may keep the dispatcher alive, or the late send
    // would not meet a freed one.
    ASSERT_TRUE(gone.expired());
    std::thread sender([tx = std::move(tx)]() mutable { tx.send("late"); });
    sender.join();
    EXPECT_FALSE(resumed);
    waiting = Task<void>();
}

struct Sheet {
    int loaded = 0;
};

TEST_F(ExecutorTest, BackgroundWorkEndsQuietlyWhenEntityIsGone) {
    // Held in an optional so that the test can give up its handle while the load is still running.
    std::optional<Entity<Sheet>> sheet =
        app.new_entity<Sheet>([](Context<Sheet>&) { return Sheet{}; });
    bool reached_end = false;
    auto load = [&](Entity<Sheet>& s) {
        return app.update(s, [&](Sheet&, Context<Sheet>& cx) {
            return cx.spawn([&](WeakEntity<Sheet> self, App& a) -> Task<void> {
                int rows = co_await a.background().spawn([] { return 10000; });
                // The task holds only a weak handle across the await. Once the sheet is gone,
                // update skips its callback and yields false, and the coroutine returns early.
                if (!self.update(a, [&](Sheet& v, Context<Sheet>& cx2) {
                        v.loaded = rows;
                        cx2.notify();
                    }))
                    co_return;
                reached_end = true;
            });
        });
    };
    Task<void> first = load(*sheet);
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet->read().loaded, 10000);
    EXPECT_TRUE(reached_end);

    reached_end = false;
    Task<void> second = load(*sheet);
    second.detach();
    sheet.reset();  // the sheet is closed while its work runs
    dispatcher->run_until_parked();
    EXPECT_FALSE(reached_end);
}

TEST(QtExecutor, TimerAndBackgroundOnTheEventLoop) {
    ensure_platform();
    App app(make_qt_dispatcher(2));
    bool done = false;
    std::thread::id worker;
    Task<void> t = app.foreground().spawn([&]() -> Task<void> {
        co_await app.foreground().timer(5ms);
        worker = co_await app.background().spawn([] { return std::this_thread::get_id(); });
        done = true;
    });
    EXPECT_TRUE(pump_events_until([&] { return done; }, 5s));
    // Tells something only together with `done`: a thread id that was never assigned would differ
    // from this thread's as well.
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(app.dispatcher().on_foreground_thread());
}

}  // namespace
}  // namespace ui
