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

TEST(NotificationStackRules, PushTrimsTheOldestAndDismissKeepsTheOthersInOrder) {
    NotificationStack s;
    std::vector<uint64_t> out;
    for (int i = 0; i < 6; ++i) {
        auto p = s.push(NotificationKind::Info, "same", std::nullopt, {});
        if (i == 0) {
            s.toggle_expanded(p.id);
            s.mark_copied(p.id, {});
        }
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
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notify(NotificationKind::Info, "first", std::nullopt, cx);
        a.notify(NotificationKind::Info, "second", std::nullopt, cx);
    });
    dispatcher->advance_clock(1s);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.dismiss_notification(1, cx); });
    EXPECT_FALSE(state().notices.dismiss_timers.count(1)) << "its timer is cancelled";
    ASSERT_EQ(state().notices.notifications.size(), 1u);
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
    const uint64_t id = state().notices.notifications.back().id;
    const std::string n = std::to_string(id);
    ASSERT_TRUE(win().bounds("notif-card-" + n));
    EXPECT_TRUE(win().bounds("notif-chevron-" + n));
    EXPECT_EQ(win().text("notif-dismiss-" + n), "\u2715");
    EXPECT_FALSE(win().bounds("notif-detail-" + n));
    // The card sits at the window's bottom right, above the footer.
    const ui::Bounds card = bounds("notif-card-" + n);
    EXPECT_EQ(card.origin.x + card.size.width, 1280 - 16);

    click("notif-chevron-" + n);
    EXPECT_EQ(win().text("notif-detail-" + n), "Catalog Error: Table t does not exist");
    EXPECT_EQ(win().text_style("notif-detail-" + n)->font_family, state().notices.notifications.back().message.empty()
                                                                       ? ""
                                                                       : configs::default_resolved_theme().mono_font_family);
    click("notif-copy-" + n);
    EXPECT_EQ(win().text("notif-copy-" + n), "Copied");
    auto clip = ui::read_from_clipboard();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, "### Query failed: no such table\n\nCatalog Error: Table t does not exist");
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
    EXPECT_EQ(state().notices.error_log.back(), "Query failed: no such table\nCatalog Error: Table t does not exist");
}

}  // namespace
}  // namespace vantorix
