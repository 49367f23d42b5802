// The notification stack's rules on the fake clock and its cards in the
// window: expiry by kind, a hand dismissal that leaves no later removal,
// the expanded and copied marks, and the chevron, Copy and dismiss buttons.
#include <gtest/gtest.h>

#include "platform/ui/clipboard.h"
#include "src/chrome/notification_cards.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using namespace std::chrono_literals;

// Checks notification cards at three levels: the bare stack, the app's timers on a fake clock, and
// the drawn cards in a 1280 by 800 window. A card's id ties the levels together, since it keys the
// expanded and copied marks, the timers and element names such as notif-card-1. The window tests
// push cards through notify, draw, then click elements by name and compare text, state and
// clipboard.
TEST(NotificationStackRules, PushTrimsTheOldestAndDismissKeepsTheOthersInOrder) {
    NotificationStack s;
    std::vector<uint64_t> out;
    for (int i = 0; i < 6; ++i) {
        auto p = s.push(NotificationKind::Info, "same", std::nullopt, {});
        // The first card gets both marks, so the checks below show that trimming clears them along
        // with the card.
        if (i == 0) {
            s.toggle_expanded(p.id);
            s.mark_copied(p.id, {});
        }
        // Only the sixth push goes over the limit of five, so its result must name card 1.
        if (i == 5) out = p.pushed_out;
    }
    EXPECT_EQ(out, (std::vector<uint64_t>{1}));
    EXPECT_FALSE(s.expanded(1));
    EXPECT_FALSE(s.copied(1));
    std::vector<uint64_t> ids;
    for (const Notification& n : s.notifications) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<uint64_t>{2, 3, 4, 5, 6})) << "identical pushes make cards with consecutive ids";

    s.toggle_expanded(4);
    s.dismiss(3);
    // No card has this id; dismissing it must change nothing.
    s.dismiss(99);
    ids.clear();
    for (const Notification& n : s.notifications) ids.push_back(n.id);
    EXPECT_EQ(ids, (std::vector<uint64_t>{2, 4, 5, 6}));
    EXPECT_TRUE(s.expanded(4)) << "an expanded neighbour stays expanded";

    s.toggle_expanded(5);
    s.toggle_expanded(5);
    EXPECT_FALSE(s.expanded(5)) << "two toggles leave a card collapsed";
}

class CardTimers : public testing::AppFixture {};

TEST_F(CardTimers, AHandDismissalAtOneSecondBringsNoSecondRemoval) {
    // Both cards are pushed at the same clock time, so both would close at 3 s.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notify(NotificationKind::Info, "first", std::nullopt, cx);
        a.notify(NotificationKind::Info, "second", std::nullopt, cx);
    });
    dispatcher->advance_clock(1s);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.dismiss_notification(1, cx); });
    EXPECT_FALSE(state().notices.dismiss_timers.count(1)) << "its timer is cancelled";
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    // 1 s + 1999 ms is 2999 ms, one short of the info delay, so the second card is still there.
    // The next millisecond ends it.
    dispatcher->advance_clock(1999ms);
    EXPECT_EQ(state().notices.notifications.size(), 1u);
    dispatcher->advance_clock(1ms);
    EXPECT_TRUE(state().notices.notifications.empty());
}

class CardsInWindow : public testing::WindowFixture {};

TEST_F(CardsInWindow, AFailedQuerysCardExpandsCopiesAndDismisses) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notify(NotificationKind::Error, "Query failed: no such table", std::string("Catalog Error: Table t does not exist"), cx);
    });
    draw();
    // Read back from the stack, since the element names below are built from it.
    const uint64_t id = state().notices.notifications.back().id;
    const std::string n = std::to_string(id);
    ASSERT_TRUE(win().bounds("notif-card-" + n));
    EXPECT_TRUE(win().bounds("notif-chevron-" + n));
    EXPECT_EQ(win().text("notif-dismiss-" + n), "\u2715");
    EXPECT_FALSE(win().bounds("notif-detail-" + n));
    // The card sits at the window's bottom right, above the footer.
    const ui::Bounds card = bounds("notif-card-" + n);
    // A margin of 16 px puts the card's right edge at 1264.
    EXPECT_EQ(card.origin.x + card.size.width, 1280 - 16);

    click("notif-chevron-" + n);
    EXPECT_EQ(win().text("notif-detail-" + n), "Catalog Error: Table t does not exist");
    // The message isn't empty, so the detail is expected in the theme's monospace family.
    EXPECT_EQ(win().text_style("notif-detail-" + n)->font_family, state().notices.notifications.back().message.empty()
                                                                       ? ""
                                                                       : configs::default_resolved_theme().mono_font_family);
    click("notif-copy-" + n);
    EXPECT_EQ(win().text("notif-copy-" + n), "Copied");
    auto clip = ui::read_from_clipboard();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, "### Query failed: no such table\n\nCatalog Error: Table t does not exist");
    // The copied mark lasts one second, and the draw is needed for the button to show "Copy"
    // again.
    dispatcher->advance_clock(1s);
    draw();
    EXPECT_EQ(win().text("notif-copy-" + n), "Copy");

    click("notif-chevron-" + n);
    EXPECT_FALSE(win().bounds("notif-detail-" + n));
    // A right press does nothing.
    press(centre("notif-dismiss-" + n), ui::MouseButton::Right);
    EXPECT_TRUE(win().bounds("notif-card-" + n));
    click("notif-dismiss-" + n);
    EXPECT_FALSE(win().bounds("notif-card-" + n));
    EXPECT_TRUE(state().notices.notifications.empty());
    // The log entry outlives the dismissed card and joins message and detail with one line break,
    // without the heading marks that Copy adds.
    EXPECT_EQ(state().notices.error_log.back(), "Query failed: no such table\nCatalog Error: Table t does not exist");
}

// Five error cards with messages of hundreds of words (a failure that quotes
// a long query, say): each shows three lines cut with "…" and keeps its
// buttons inside the window, so every one can be read, copied whole and
// dismissed; expanded, the message and the detail scroll in bounded boxes.
TEST_F(CardsInWindow, CardsOfVeryLongMessagesKeepTheirButtonsInTheWindow) {
    std::string words;
    // The words column0 to column399 with their spaces come to 10 * 8 + 90 * 9 + 300 * 10 = 3890
    // characters, and each detail is twice that.
    for (int i = 0; i < 400; ++i) words += "column" + std::to_string(i) + " ";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Five is the stack's limit, so all of them stay and the column of cards is at its
        // fullest.
        for (int k = 0; k < 5; ++k)
            a.notify(NotificationKind::Error, "Pivot refresh failed: " + std::to_string(k) + " " + words, words + words, cx);
    });
    draw();
    ASSERT_EQ(state().notices.notifications.size(), 5u);
    // True only if the whole element lies inside the window; a partly cut one fails.
    const auto in_window = [&](const std::string& id) {
        const ui::Bounds b = bounds(id);
        return b.top() >= 0 && b.bottom() <= 800 && b.left() >= 0 && b.right() <= 1280;
    };
    for (const Notification& card : state().notices.notifications) {
        const std::string n = std::to_string(card.id);
        EXPECT_TRUE(in_window("notif-card-" + n)) << n;
        EXPECT_TRUE(in_window("notif-dismiss-" + n)) << n;
        // Missing text becomes an empty string, which fails the ellipsis check instead of
        // throwing.
        const std::string shown = win().text("notif-message-" + n).value_or("");
        EXPECT_TRUE(shown.ends_with("\u2026")) << shown;
        EXPECT_LT(shown.size(), card.message.size());
    }

    const Notification& newest = state().notices.notifications.back();
    // The id text and the message are copies, so they don't depend on the stack while the clicks
    // below change it.
    const std::string n = std::to_string(newest.id);
    const std::string message = newest.message;
    click("notif-copy-" + n);
    auto clip = ui::read_from_clipboard();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, "### " + message + "\n\n" + words + words) << "Copy takes the whole texts";

    click("notif-chevron-" + n);
    ASSERT_TRUE(win().bounds("notif-detail-" + n));
    EXPECT_TRUE(in_window("notif-card-" + n));
    // Half a pixel of slack is allowed on both height limits.
    EXPECT_LE(bounds("notif-message-" + n).size.height, kExpandedMessageHeight + 0.5f);
    EXPECT_LE(bounds("notif-detail-" + n).size.height, kExpandedDetailHeight + 0.5f);
    // A wheel delta of -200 arrives as an offset of +200. Reaching the full 200 shows that the
    // detail is at least that much taller than its box.
    win().dispatch_scroll_wheel(ui::ScrollWheelEvent{centre("notif-detail-" + n), {0, -200}, true, {}});
    draw();
    EXPECT_EQ(state().notices.notifications.back().detail_scroll.offset().y, 200) << "the rest of the detail is in reach";

    // The front id is read anew each round, because a dismissal makes the next card the front one.
    for (int k = 0; k < 5; ++k) click("notif-dismiss-" + std::to_string(state().notices.notifications.front().id));
    EXPECT_TRUE(state().notices.notifications.empty());
}

}  // namespace
}  // namespace vantorix
