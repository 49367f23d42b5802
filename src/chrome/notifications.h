// Notification cards and the error log of one window. Everything the user
// should learn about outside a modal dialog arrives as a card: at most five
// on screen (a sixth pushes out the oldest, of any kind); info, success and
// warning cards close by themselves after 3, 4 and 6 seconds, error cards
// stay until dismissed and are also appended to the window's error log,
// which lives as long as the window and is never trimmed or saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/ui/executor.h"
#include "platform/ui/scroll.h"

namespace vantorix {

enum class NotificationKind : uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

inline constexpr size_t kMaxNotifications = 5;
// How long a card of each kind stays, by kind; Error never looks it up.
inline constexpr int kNotificationSeconds[] = {3, 4, 6};
// How long a card's Copy button shows that it copied.
inline constexpr ui::Duration kCopiedStateLasts = std::chrono::seconds(1);
// A card shows this many lines of its message, the last one cut with "…",
// until it is expanded; expanded, the message and the detail scroll within
// these heights. Five cards so bounded stay within the window, their
// buttons in reach, however long a message is.
inline constexpr uint32_t kCollapsedMessageLines = 3;
inline constexpr float kExpandedMessageHeight = 160;
inline constexpr float kExpandedDetailHeight = 240;

struct Notification {
    // The card's title.
    std::string message;
    // Shown folded under the title; an empty detail counts as none for the
    // error log and the copy text.
    std::optional<std::string> detail;
    // The dispatcher's monotonic clock when the card was pushed.
    ui::Duration created_at{0};
    uint64_t id = 0;
    NotificationKind kind = NotificationKind::Info;
    // Where the expanded card's message and detail are scrolled to; they
    // go with the card.
    ui::ScrollHandle message_scroll;
    ui::ScrollHandle detail_scroll;
};

// What a card's Copy button writes: "### " and the message, then a blank
// line and the detail when there is a non-empty one.
std::string notification_copy_text(const Notification& card);
// The error log's entry for an error card: the message, then a line feed and
// the detail when there is a non-empty one.
std::string error_log_entry(const std::string& message, const std::optional<std::string>& detail);

// The window's cards and their view marks. Every operation is total: an
// unknown id changes nothing. The timers live beside the cards; whoever
// removes a card drops its timers too (`remove`), which cancels them.
struct NotificationStack {
    // Oldest first; never more than kMaxNotifications after a push.
    std::vector<Notification> notifications;
    // Every push of any kind takes one; ids are never reused in a window.
    uint64_t next_notification_id = 1;
    std::unordered_set<uint64_t> expanded_notifications;
    // Cards whose Copy button was clicked less than a second ago, with the
    // time of the last click.
    std::unordered_map<uint64_t, ui::Duration> copied_notifications;
    // Dropping a handle cancels its timer.
    std::unordered_map<uint64_t, ui::Task<void>> dismiss_timers;
    std::unordered_map<uint64_t, ui::Task<void>> copy_reset_timers;
    std::vector<std::string> error_log;

    struct Pushed {
        uint64_t id = 0;
        // The oldest cards that made room, with their marks gone; their
        // timers are still to be dropped by the caller.
        std::vector<uint64_t> pushed_out;
    };
    // Appends a card with a new id and trims the oldest beyond the limit;
    // the new card always stays.
    Pushed push(NotificationKind kind, std::string message, std::optional<std::string> detail, ui::Duration now);
    // Every card with this id leaves, the others keep their order; the id
    // leaves the expanded and copied marks. Timers are the caller's.
    void dismiss(uint64_t id);
    void toggle_expanded(uint64_t id);
    // Sets or renews the copied mark; the caller (re)starts its timer.
    void mark_copied(uint64_t id, ui::Duration now);

    const Notification* find(uint64_t id) const;
    bool expanded(uint64_t id) const { return expanded_notifications.count(id) != 0; }
    bool copied(uint64_t id) const { return copied_notifications.count(id) != 0; }
    // Dismisses the card and drops both of its timers.
    void remove(uint64_t id);
};

}  // namespace vantorix
