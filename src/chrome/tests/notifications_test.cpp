// Notification cards on the fake clock: ids, the limit of five, the
// self-closing delays, the error log, Copy and its copied state, and timers
// that outlive their window.
#include <gtest/gtest.h>

#include <new>

#include "platform/ui/clipboard.h"
#include "platform/ui/window.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using namespace std::chrono_literals;

// Checks the app's notification methods by their effect on state().notices, with no drawing.
// Pushing a card through notify also starts a closing timer for the kinds that have one and logs
// errors, while copy_notification writes the clipboard and starts a timer of its own. Time moves
// only when a test advances the dispatcher, so delays are checked to the millisecond. The last
// test enters from the other side, with failing sheet work that must end as a card.
class NotificationsTest : public testing::AppFixture {
protected:
    void push(NotificationKind kind, std::string message, std::optional<std::string> detail = std::nullopt) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.notify(kind, message, detail, cx); });
    }
    // Ids in stack order, oldest first, so one comparison covers both which cards are left and how
    // they are ordered.
    std::vector<uint64_t> ids() const {
        std::vector<uint64_t> out;
        for (const Notification& n : state().notices.notifications) out.push_back(n.id);
        return out;
    }
};

TEST_F(NotificationsTest, IdsStartAtOneAndAreNeverReused) {
    push(NotificationKind::Info, "a");
    push(NotificationKind::Error, "b");
    // The newest card is dismissed, so a counter based on the last remaining id would hand out 2
    // again; the next card must get 3.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.dismiss_notification(2, cx); });
    push(NotificationKind::Success, "c");
    EXPECT_EQ(ids(), (std::vector<uint64_t>{1, 3}));
    // The clock hasn't moved since the push, so the card's creation time equals the present one.
    EXPECT_EQ(state().notices.notifications[1].created_at, dispatcher->now());
}

TEST_F(NotificationsTest, ASixthCardDropsTheOldestOfAnyKindWithItsTimers) {
    push(NotificationKind::Error, "unread error");
    push(NotificationKind::Info, "first info");
    // Card 2 now has a closing timer, a copied mark and a reset timer, so dropping it later must
    // clear all three.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.copy_notification(2, "### first info", cx); });
    // Four warnings make six cards, which pushes out card 1, though it is an error that would
    // never close by itself.
    for (int i = 0; i < 4; ++i) push(NotificationKind::Warning, "w" + std::to_string(i));
    EXPECT_EQ(ids(), (std::vector<uint64_t>{2, 3, 4, 5, 6}));
    push(NotificationKind::Warning, "w4");
    EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 4, 5, 6, 7}));
    const NotificationStack& n = state().notices;
    EXPECT_FALSE(n.dismiss_timers.count(2));
    EXPECT_FALSE(n.copy_reset_timers.count(2));
    EXPECT_FALSE(n.copied_notifications.count(2));
    EXPECT_EQ(n.error_log, (std::vector<std::string>{"unread error"})) << "the log keeps what the screen drops";

    // When the dropped info card's 3 s would have ended, nothing else moves.
    dispatcher->advance_clock(3s);
    EXPECT_EQ(ids(), (std::vector<uint64_t>{3, 4, 5, 6, 7}));
    // 3 s + 3 s reaches the warnings' 6 s, and all five cards left are warnings.
    dispatcher->advance_clock(3s);
    EXPECT_TRUE(ids().empty());
}

TEST_F(NotificationsTest, CardsCloseByThemselvesAfterTheirKindsDelay) {
    struct Case {
        NotificationKind kind;
        std::chrono::milliseconds life;
    } cases[] = {
        {NotificationKind::Info, 3000ms},
        {NotificationKind::Success, 4000ms},
        {NotificationKind::Warning, 6000ms},
    };
    for (const Case& c : cases) {
        push(c.kind, "card");
        // One millisecond before its time the card must still be there; the next step completes
        // the delay exactly.
        dispatcher->advance_clock(c.life - 1ms);
        EXPECT_EQ(state().notices.notifications.size(), 1u) << static_cast<int>(c.kind);
        dispatcher->advance_clock(1ms);
        EXPECT_TRUE(state().notices.notifications.empty()) << static_cast<int>(c.kind);
        EXPECT_TRUE(state().notices.dismiss_timers.empty());
    }
    // Errors get no closing timer, so ten minutes change nothing.
    push(NotificationKind::Error, "stays");
    dispatcher->advance_clock(600s);
    EXPECT_EQ(state().notices.notifications.size(), 1u);
    EXPECT_TRUE(state().notices.dismiss_timers.empty());
    EXPECT_EQ(dispatcher->pending_timers(), 1u) << "the window's auto-save loop's, and no card's";
}

TEST_F(NotificationsTest, TheErrorLogTakesMessageAndDetailOnALineEach) {
    push(NotificationKind::Error, "a");
    // An empty detail is treated as none: the log line is "a" with no line break after it.
    push(NotificationKind::Error, "a", "");
    push(NotificationKind::Error, "a", "b");
    push(NotificationKind::Warning, "not logged", "x");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notify_error("Query failed", "no such table: t", cx);
        a.notify_info("Copied", cx);
    });
    EXPECT_EQ(state().notices.error_log,
              (std::vector<std::string>{"a", "a", "a\nb", "Query failed\nno such table: t"}));
    const Notification& info = state().notices.notifications.back();
    EXPECT_EQ(info.kind, NotificationKind::Info);
    EXPECT_FALSE(info.detail);
    // Six cards were pushed, so the first was dropped and the fifth, "Query failed", is now at
    // index 3.
    EXPECT_EQ(state().notices.notifications[3].detail, std::optional<std::string>("no such table: t"));
}

TEST_F(NotificationsTest, CopyWritesTheCardAsMarkdownAndStaysCopiedASecondAfterTheLastClick) {
    ui::ensure_platform();
    EXPECT_EQ(notification_copy_text(Notification{"m", "d"}), "### m\n\nd");
    // An empty detail gives the same text as no detail: the heading alone, with no blank line
    // after it.
    EXPECT_EQ(notification_copy_text(Notification{"m", ""}), "### m");
    EXPECT_EQ(notification_copy_text(Notification{"m", std::nullopt}), "### m");

    push(NotificationKind::Error, "m", "d");
    const std::string text = notification_copy_text(state().notices.notifications[0]);
    // The id is 1 because this is the first card the app has pushed; the three notifications above
    // were never put on the stack.
    auto click = [&] { with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.copy_notification(1, text, cx); }); };
    click();
    auto clip = ui::read_from_clipboard();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, "### m\n\nd");
    EXPECT_FALSE(clip->html);

    dispatcher->advance_clock(600ms);
    // The second click, at 0.6 s, must replace the first reset timer. If that one still ran, the
    // mark would go at 1.0 s; now it goes at 1.6 s.
    click();
    EXPECT_EQ(state().notices.copied_notifications.at(1), dispatcher->now());
    // 0.6 s + 0.9 s is 1.5 s, and the next 100 ms reach 1.6 s, one second after the second click.
    dispatcher->advance_clock(900ms);
    EXPECT_TRUE(state().notices.copied_notifications.count(1)) << "1.5 s after the first click, 0.9 s after the second";
    dispatcher->advance_clock(100ms);
    EXPECT_FALSE(state().notices.copied_notifications.count(1));
    EXPECT_TRUE(state().notices.copy_reset_timers.empty());
    EXPECT_EQ(state().notices.notifications.size(), 1u) << "an error card stays";
}

TEST_F(NotificationsTest, TimersOfAReleasedWindowEndWithoutEffect) {
    ui::ensure_platform();
    push(NotificationKind::Info, "bye");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.copy_notification(1, "### bye", cx); });
    // Taken before the handle is dropped, to prove that the window's state is really released and
    // not held by one of its timers.
    WeakApp weak = window.downgrade();
    window = AppHandle();
    EXPECT_FALSE(weak.alive());
    // Ten seconds pass both the 1 s copy reset and the 3 s closing delay. Zero pending timers
    // afterwards means the auto-save loop has ended too.
    dispatcher->advance_clock(10s);
    EXPECT_EQ(dispatcher->pending_timers(), 0u);

    // A timer still parked when its window goes finds nothing to touch.
    AppHandle other = new_app_state(app);
    other.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.notify_info("later", cx); });
    other = AppHandle();
    dispatcher->advance_clock(10s);
    EXPECT_EQ(dispatcher->pending_timers(), 0u);
}

// A sheet's background work that throws ends with an error card naming the
// task; the window and its sheet stay, and later work still runs.
TEST_F(NotificationsTest, ABackgroundTaskThatThrowsShowsAnErrorCardAndTheWindowStays) {
    const SheetHandle sheet = *tab(0, 0).sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // The exception leaves the work itself, so no UI step is ever returned for the sheet.
        t.host().spawn_background([]() -> datatable::SheetHost::UiStep { throw std::bad_alloc(); });
    });
    // Runs the background work and what follows from it, so the card can be checked at once.
    dispatcher->run_until_parked();
    ASSERT_FALSE(state().notices.notifications.empty());
    const Notification& card = state().notices.notifications.back();
    EXPECT_EQ(card.kind, NotificationKind::Error);
    EXPECT_EQ(card.message, "Background task 'sheet work' failed");
    EXPECT_EQ(card.detail, std::optional<std::string>("out of memory"));

    bool ran = false;
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        // This work returns a step that takes the table, and ran is set only in that step. It is
        // captured by reference, so the step has to run before the test returns.
        t.host().spawn_background([&]() -> datatable::SheetHost::UiStep { return [&](DataTable&) { ran = true; }; });
    });
    dispatcher->run_until_parked();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vantorix
