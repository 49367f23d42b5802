// Entities, notifications, events, subscriptions, globals and deferred work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/app.h"

namespace ui {
namespace {

// Drives one App through updates, notifications, typed events, release, globals and deferred work,
// and checks what is delivered and in which order. The tests change entities inside update
// closures, queue effects through the closure's context, and then compare a log, a counter or the
// vectors kept in a watching entity. Subscriptions are held in locals or in the watcher's own
// state, because resetting one ends its delivery.
struct Counter {
    int value = 0;
};

struct Changed {
    int to = 0;
};

// The subscriptions sit beside the vectors their callbacks fill, so they stay held after the
// closure that builds the entity returns.
struct Watcher {
    std::vector<int> seen;
    std::vector<int> events;
    Subscription observe_sub;
    Subscription event_sub;
};

class AppTest : public ::testing::Test {
protected:
    // Declared before app, whose initialiser uses it: members are initialised in declaration
    // order.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};

    Entity<Counter> counter() {
        return app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    }
};

TEST_F(AppTest, NotifyReachesObserverAfterOutermostUpdate) {
    Entity<Counter> c = counter();
    std::vector<std::string> log;
    // The callback reads the entity when it runs, not when notify() is called. It captures log by
    // reference, so log is declared first and destroyed after the subscription.
    Subscription sub = app.observe(c.id(), [&] { log.push_back("observed " + std::to_string(c.read().value)); });
    app.update(c, [&](Counter& v, Context<Counter>& cx) {
        v.value = 1;
        cx.notify();
        // A nested update of another entity does not deliver yet.
        Entity<Counter> other = counter();
        app.update(other, [&](Counter&, Context<Counter>&) {});
        log.push_back("inside");
        // Changed after the first notify() but before delivery, so the single observer call logs 2
        // and the value 1 is never observed.
        v.value = 2;
        cx.notify();  // coalesced with the first
    });
    log.push_back("after");
    EXPECT_EQ(log, (std::vector<std::string>{"inside", "observed 2", "after"}));
}

TEST_F(AppTest, ObserverEntityIsUpdatedWithOtherHandle) {
    Entity<Counter> c = counter();
    Entity<Watcher> w = app.new_entity<Watcher>([&](Context<Watcher>& cx) {
        Watcher wt;
        // The callback gets its own entity as self and the observed one as a handle. The
        // subscription must be stored in wt, which then becomes the entity's state.
        wt.observe_sub = cx.observe(c, [](Watcher& self, Entity<Counter> other, Context<Watcher>&) {
            self.seen.push_back(other.read().value);
        });
        return wt;
    });
    // Each pass is an outermost update of its own, so the three notifications are delivered
    // separately as 1, 2 and 3 instead of being merged into one.
    for (int i = 1; i <= 3; ++i)
        app.update(c, [i](Counter& v, Context<Counter>& cx) {
            v.value = i;
            cx.notify();
        });
    EXPECT_EQ(w.read().seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(AppTest, EmitReachesSubscriberAndDroppedSubscriptionStops) {
    Entity<Counter> c = counter();
    Entity<Watcher> w = app.new_entity<Watcher>([&](Context<Watcher>& cx) {
        Watcher wt;
        wt.event_sub = cx.subscribe<Changed>(c, [](Watcher& self, const Changed& e, Context<Watcher>&) {
            self.events.push_back(e.to);
        });
        return wt;
    });
    auto bump = [&](int to) {
        app.update(c, [to](Counter&, Context<Counter>& cx) { cx.emit(Changed{to}); });
    };
    bump(5);
    bump(6);
    EXPECT_EQ(w.read().events, (std::vector<int>{5, 6}));
    // The subscription is part of the watcher's state, so it is reset from inside an update. The
    // watcher itself stays alive, which shows that losing the subscription alone keeps 7 out of
    // events.
    app.update(w, [](Watcher& self, Context<Watcher>&) { self.event_sub.reset(); });
    bump(7);
    EXPECT_EQ(w.read().events, (std::vector<int>{5, 6}));
}

TEST_F(AppTest, EventsOfOtherTypesAreNotDelivered) {
    Entity<Counter> c = counter();
    int got = 0;
    Subscription s = app.subscribe<Changed>(c.id(), [&](const Changed&) { ++got; });
    // Same entity id but a std::string payload: the subscription is matched on the event's type as
    // well as on the id.
    app.emit(c.id(), std::string("not a Changed"));
    EXPECT_EQ(got, 0);
    app.emit(c.id(), Changed{1});
    EXPECT_EQ(got, 1);
}

TEST_F(AppTest, SubscriberDroppingItselfInsideCallbackIsSafe) {
    Entity<Counter> c = counter();
    int got = 0;
    // Declared before it is assigned so that the lambda can capture it by reference and reset it
    // while its own callback is running. The first event brings got to 1 and the second finds no
    // subscriber.
    Subscription s;
    s = app.subscribe<Changed>(c.id(), [&](const Changed&) {
        ++got;
        s.reset();
    });
    app.emit(c.id(), Changed{1});
    app.emit(c.id(), Changed{2});
    EXPECT_EQ(got, 1);
}

TEST_F(AppTest, WeakHandleFailsAfterRelease) {
    WeakEntity<Counter> weak;
    bool released = false;
    // Declared outside the block so that it is still held when the last strong handle goes; reset
    // earlier, it would not report the release.
    Subscription on_release;
    {
        Entity<Counter> c = counter();
        weak = c.downgrade();
        on_release = app.on_release(c.id(), [&] { released = true; });
        EXPECT_TRUE(weak.upgrade().has_value());
        EXPECT_TRUE(weak.update(app, [](Counter& v, Context<Counter>&) { v.value = 9; }));
        // A second strong handle to the same entity. Both end at the closing brace, copy first and
        // then c, and the release callback has run by the next check.
        Entity<Counter> copy = c;
    }
    EXPECT_TRUE(released);
    EXPECT_FALSE(weak.upgrade().has_value());
    // Shows that the closure is not called at all once the entity is gone, beyond update()
    // returning false.
    bool ran = false;
    EXPECT_FALSE(weak.update(app, [&](Counter&, Context<Counter>&) { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(AppTest, ReleaseDropsObserversOfTheEntity) {
    int calls = 0;
    Subscription s;
    EntityId id;
    {
        Entity<Counter> c = counter();
        id = c.id();
        s = app.observe(id, [&] { ++calls; });
    }
    // The id is a plain value that outlives the handle. The subscription is still held here, yet
    // the notification reaches nobody.
    app.notify(id);
    EXPECT_EQ(calls, 0);
}

TEST_F(AppTest, NestedUpdateOfSameEntityIsCaught) {
    Entity<Counter> c = counter();
    // update() passes back what its closure returns, so the failed result of the inner
    // try_update() can be examined after the outer update has ended.
    auto inner = app.update(c, [&](Counter&, Context<Counter>&) {
        return app.try_update(c, [](Counter& v, Context<Counter>&) { return v.value; });
    });
    ASSERT_FALSE(inner.ok());
    EXPECT_NE(inner.message().find("update: entity"), std::string::npos);
    EXPECT_NE(inner.message().find("already being updated"), std::string::npos);
    // Once the outer update is over the entity can be updated again.
    EXPECT_TRUE(app.try_update(c, [](Counter&, Context<Counter>&) {}).ok());
}

TEST_F(AppTest, NestedUpdateAborts) {
    Entity<Counter> c = counter();
    // The statement runs in a child process and its error output is matched against the pattern,
    // so the abort does not end the test run.
    EXPECT_DEATH(app.update(c, [&](Counter&, Context<Counter>&) { app.update(c, [](Counter&, Context<Counter>&) {}); }),
                 "already being updated");
}

TEST_F(AppTest, DeferRunsAfterEffects) {
    Entity<Counter> c = counter();
    std::vector<std::string> log;
    Subscription sub = app.observe(c.id(), [&] { log.push_back("observer"); });
    app.update(c, [&](Counter&, Context<Counter>& cx) {
        // Queued before notify() yet run after the observer: deferred work waits for the effects,
        // whatever the order of the calls. The value is never changed, hence "deferred 0".
        cx.defer([&](Counter& v, Context<Counter>&) { log.push_back("deferred " + std::to_string(v.value)); });
        cx.notify();
        log.push_back("body");
    });
    EXPECT_EQ(log, (std::vector<std::string>{"body", "observer", "deferred 0"}));
}

struct Theme {
    std::string name;
};

TEST_F(AppTest, GlobalsWithObservers) {
    app.set_global(Theme{"light"});
    int changes = 0;
    // Registered after set_global(), so the initial value is not counted and the one
    // update_global() before the reset gives exactly 1.
    Subscription s = app.observe_global<Theme>([&] { ++changes; });
    app.update_global([](Theme& t, App&) { t.name = "dark"; });
    EXPECT_EQ(app.global<Theme>().name, "dark");
    EXPECT_EQ(changes, 1);
    s.reset();
    app.update_global([](Theme& t, App&) { t.name = "light"; });
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(app.has_global<Theme>());
    EXPECT_FALSE(app.has_global<Counter>());
}

}  // namespace
}  // namespace ui
