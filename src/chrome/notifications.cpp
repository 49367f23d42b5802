// Pushing, trimming, timing out and copying notification cards.
#include "src/chrome/notifications.h"

#include <algorithm>

#include "platform/ui/clipboard.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

// Holds the life of a notification from push to removal. The stack's push and dismiss change cards
// and their marks but leave the timers alone; the VantorApp methods call them, start or drop the
// timer tasks and then request a redraw. Timers refer to cards by id and go through a weak handle,
// so a task depends neither on a card's position nor on the window still being open.
bool has_detail(const std::optional<std::string>& detail) { return detail && !detail->empty(); }

// Waits out a card's life, then dismisses it; holds the window weakly, so a
// closed window is neither kept nor touched.
ui::Task<void> notification_dismiss_task(WeakApp app, ui::App& ui_app, uint64_t id, ui::Duration delay) {
    co_await ui_app.foreground().timer(delay);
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

std::string notification_copy_text(const Notification& card) {
    std::string out = "### " + card.message;
    if (has_detail(card.detail)) out += "\n\n" + *card.detail;
    return out;
}

std::string error_log_entry(const std::string& message, const std::optional<std::string>& detail) {
    return has_detail(detail) ? message + "\n" + *detail : message;
}

NotificationStack::Pushed NotificationStack::push(NotificationKind kind, std::string message,
                                                  std::optional<std::string> detail, ui::Duration now) {
    Pushed out;
    // Taken before anything is trimmed, so the caller gets the new card's id even when older ones
    // leave in the same call.
    out.id = next_notification_id++;
    Notification card;
    card.message = std::move(message);
    card.detail = std::move(detail);
    card.created_at = now;
    card.id = out.id;
    card.kind = kind;
    notifications.push_back(std::move(card));
    // The oldest cards drop off, whatever their kind.
    while (notifications.size() > kMaxNotifications) {
        // The id is read before the erase destroys the card that holds it. With cards 1 to 5
        // present, pushing card 6 removes card 1 and reports it in pushed_out.
        const uint64_t old = notifications.front().id;
        notifications.erase(notifications.begin());
        expanded_notifications.erase(old);
        copied_notifications.erase(old);
        out.pushed_out.push_back(old);
    }
    return out;
}

void NotificationStack::dismiss(uint64_t id) {
    std::erase_if(notifications, [id](const Notification& n) { return n.id == id; });
    expanded_notifications.erase(id);
    copied_notifications.erase(id);
}

void NotificationStack::toggle_expanded(uint64_t id) {
    // erase returns how many ids it removed: 1 means the card was expanded and is now collapsed, 0
    // means it was collapsed and gets inserted.
    if (!expanded_notifications.erase(id)) expanded_notifications.insert(id);
}

void NotificationStack::mark_copied(uint64_t id, ui::Duration now) { copied_notifications[id] = now; }

// The result points into the vector, so a later push or dismissal can invalidate it.
const Notification* NotificationStack::find(uint64_t id) const {
    for (const Notification& n : notifications)
        if (n.id == id) return &n;
    return nullptr;
}

void NotificationStack::remove(uint64_t id) {
    dismiss(id);
    dismiss_timers.erase(id);
    copy_reset_timers.erase(id);
}

void VantorApp::notify(NotificationKind kind, std::string message, std::optional<std::string> detail,
                       ui::Context<VantorApp>& cx) {
    // The log entry has to be built first, because the push below moves message and detail away.
    if (kind == NotificationKind::Error) notices.error_log.push_back(error_log_entry(message, detail));
    const NotificationStack::Pushed pushed =
        notices.push(kind, std::move(message), std::move(detail), cx.app().dispatcher().now());
    // push has already cleared these cards' marks; dropping the handles here cancels timers that
    // would otherwise wait for cards that are gone.
    for (uint64_t old : pushed.pushed_out) {
        notices.dismiss_timers.erase(old);
        notices.copy_reset_timers.erase(old);
    }
    // Error must stay out of this branch: its value 3 would index past the three durations. A
    // Warning, value 2, gets 6 seconds.
    if (kind != NotificationKind::Error) {
        const ui::Duration delay = std::chrono::seconds(kNotificationSeconds[static_cast<size_t>(kind)]);
        // The handle has to be stored, since dropping it would cancel the timer at once.
        notices.dismiss_timers[pushed.id] =
            cx.foreground().spawn(notification_dismiss_task(cx.weak_entity(), cx.app(), pushed.id, delay));
    }
    cx.notify();
}

void VantorApp::notify_error(std::string message, std::string detail, ui::Context<VantorApp>& cx) {
    // The detail is always present as an optional here; an empty one still counts as none in the
    // log entry and the copied text.
    notify(NotificationKind::Error, std::move(message), std::move(detail), cx);
}

void VantorApp::notify_info(std::string message, ui::Context<VantorApp>& cx) {
    notify(NotificationKind::Info, std::move(message), std::nullopt, cx);
}

void VantorApp::dismiss_notification(uint64_t id, ui::Context<VantorApp>& cx) {
    notices.remove(id);
    cx.notify();
}

void VantorApp::toggle_notification_detail(uint64_t id, ui::Context<VantorApp>& cx) {
    notices.toggle_expanded(id);
    cx.notify();
}

void VantorApp::copy_notification(uint64_t id, const std::string& copy_text, ui::Context<VantorApp>& cx) {
    ui::write_to_clipboard(ui::ClipboardItem{copy_text, std::nullopt, std::nullopt});
    notices.mark_copied(id, cx.app().dispatcher().now());
    // Assigning over an earlier handle cancels that timer, so the one second runs from the last
    // click: clicks at 0 and 0.6 seconds reset the label at about 1.6.
    notices.copy_reset_timers[id] =
        cx.foreground().spawn(notification_copy_reset_task(cx.weak_entity(), cx.app(), id));
    cx.notify();
}

}  // namespace vantorix
