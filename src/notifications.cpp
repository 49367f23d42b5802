// Pushing, trimming, timing out and copying notification cards.
#include "src/notifications.h"

#include <algorithm>

#include "platform/ui/clipboard.h"
#include "src/app_state.h"

namespace vantorix {

namespace {

// Keeps the list of notification cards and, keyed by card id, their expanded and copied marks and
// their timers. notify adds a card, logs it if it is an error, trims the oldest and starts a
// dismiss timer for the other kinds; copying a card starts a second timer that clears its mark.
// Erasing a timer's map entry ends it, so whatever removes a card must clear those maps too. An
// empty detail counts as none.
bool has_detail(const std::optional<std::string>& detail) { return detail && !detail->empty(); }

// Waits out a card's life, then dismisses it; holds the window weakly, so a
// closed window is neither kept nor touched.
ui::Task<void> notification_dismiss_task(WeakApp app, ui::App& ui_app, uint64_t id, ui::Duration delay) {
    co_await ui_app.foreground().timer(delay);
    // The card is named by id, not by position, because the list may shift during the wait.
    app.update(ui_app, [id](VantorApp& state, ui::Context<VantorApp>& cx) { state.dismiss_notification(id, cx); });
}

ui::Task<void> notification_copy_reset_task(WeakApp app, ui::App& ui_app, uint64_t id) {
    co_await ui_app.foreground().timer(kCopiedStateLasts);
    app.update(ui_app, [id](VantorApp& state, ui::Context<VantorApp>& cx) {
        state.notices.copied_notifications.erase(id);
        // This drops the running task's own handle; it ends at once.
        state.notices.copy_reset_timers.erase(id);
        cx.notify();
    });
}

}  // namespace

// Gives Markdown: message "Disk full" with detail "No space" becomes "### Disk full", a blank
// line, then "No space".
std::string notification_copy_text(const Notification& card) {
    std::string out = "### " + card.message;
    if (has_detail(card.detail)) out += "\n\n" + *card.detail;
    return out;
}

std::string error_log_entry(const std::string& message, const std::optional<std::string>& detail) {
    return has_detail(detail) ? message + "\n" + *detail : message;
}

// The pointer goes into the vector, so it holds only until a card is next added or removed; null
// when no card has the id.
const Notification* NotificationCenter::find(uint64_t id) const {
    for (const Notification& n : notifications)
        if (n.id == id) return &n;
    return nullptr;
}

// An unknown id changes nothing, so a card already gone can be dismissed again.
void NotificationCenter::remove(uint64_t id) {
    std::erase_if(notifications, [id](const Notification& n) { return n.id == id; });
    expanded_notifications.erase(id);
    copied_notifications.erase(id);
    dismiss_timers.erase(id);
    copy_reset_timers.erase(id);
}

void VantorApp::notify(NotificationKind kind, std::string message, std::optional<std::string> detail,
                       ui::Context<VantorApp>& cx) {
    const uint64_t id = notices.next_notification_id++;
    // Must come before the push below, which moves message and detail away.
    if (kind == NotificationKind::Error) notices.error_log.push_back(error_log_entry(message, detail));
    notices.notifications.push_back(
        Notification{std::move(message), std::move(detail), cx.app().dispatcher().now(), id, kind});

    // The oldest cards drop off, whatever their kind, and their timers end.
    std::vector<uint64_t> dropped;
    // Cards are appended at the end, so the front is the oldest.
    while (notices.notifications.size() > kMaxNotifications) {
        const uint64_t old = notices.notifications.front().id;
        notices.notifications.erase(notices.notifications.begin());
        notices.expanded_notifications.erase(old);
        notices.copied_notifications.erase(old);
        dropped.push_back(old);
    }
    for (uint64_t old : dropped) {
        notices.dismiss_timers.erase(old);
        notices.copy_reset_timers.erase(old);
    }

    if (kind != NotificationKind::Error) {
        // The kind's numeric value indexes the table, so the enum and kNotificationSeconds must
        // keep the same order.
        const ui::Duration delay = std::chrono::seconds(kNotificationSeconds[static_cast<size_t>(kind)]);
        notices.dismiss_timers[id] =
            cx.foreground().spawn(notification_dismiss_task(cx.weak_entity(), cx.app(), id, delay));
    }
    cx.notify();
}

void VantorApp::notify_error(std::string message, std::string detail, ui::Context<VantorApp>& cx) {
    notify(NotificationKind::Error, std::move(message), std::move(detail), cx);
}

void VantorApp::notify_info(std::string message, ui::Context<VantorApp>& cx) {
    notify(NotificationKind::Info, std::move(message), std::nullopt, cx);
}

void VantorApp::dismiss_notification(uint64_t id, ui::Context<VantorApp>& cx) {
    notices.remove(id);
    cx.notify();
}

void VantorApp::copy_notification(uint64_t id, const std::string& copy_text, ui::Context<VantorApp>& cx) {
    ui::write_to_clipboard(ui::ClipboardItem{copy_text, std::nullopt, std::nullopt});
    notices.copied_notifications[id] = cx.app().dispatcher().now();
    // A second copy replaces the earlier timer, so the mark lasts its full time from the latest
    // copy.
    notices.copy_reset_timers[id] =
        cx.foreground().spawn(notification_copy_reset_task(cx.weak_entity(), cx.app(), id));
    cx.notify();
}

}  // namespace vantorix
