// The edit sender: one thread per attached shared document that posts the
// document's local operations to the server's edit route, journaled until
// the server has answered for them.
//
// It keeps one pending list: every operation taken from the edit queue and
// not yet delivered or refused, in queue order, headed by the operations
// replayed from the journal at attach. The journal file holds that list
// (with those of the process's other senders on the same file, see
// `claim_journal`), rewritten atomically whenever the list changes, and is
// removed when every list is empty. The queue is drained whenever the sender wakes, also
// during a pause between attempts (it waits on the queue with the pause as
// its limit).
//
// The list goes out in chunks of at most 512 operations on one sheet (or
// on none: Papers and resources) and of a body no longer than the server
// reads (`kMaxRequestBodyBytes`, else it refuses the whole chunk); the
// server refuses a whole chunk for an operation on a sheet a peer removed,
// which must not take the other sheets' edits with it. One chunk per POST
// of {"origin", "ops"} with
// "x-peer-id". Replayed operations travel in
// chunks of their own under the attach's replay origin, so that the server
// sends them back to this window like a peer's; the others carry the peer
// id. A chunk answered 2xx is delivered; 408, 429, any status outside 4xx
// and a request that got no answer (or an HTTP client that cannot be
// built, reported once) are retried after 0.5, 1, 2, 4, then every 5 s. A
// chunk answered 422 goes again in halves until only the operations the
// server refuses are left out, reported together; any other 4xx drops the
// chunk, and the first refusal of a run of refused chunks (of the sender,
// or since a chunk was delivered) is reported once on the refusal channel.
//
// The server refuses a whole chunk for one operation over its limits
// (`DocOp::validate`), or for a body over its bound, which would take that
// operation's neighbours down with it. Such an operation, and one whose
// request alone would be too long, never joins the list: it is held back as it
// arrives, and what one wake of the sender held back is reported once on
// the refusal channel.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "platform/core/channel.h"

namespace vantorix::collab_edit {

using collab::DocOp;

inline constexpr std::size_t kChunkOps = 512;
inline constexpr std::chrono::milliseconds kFirstPause{500};
inline constexpr std::chrono::milliseconds kMaxPause{5000};

// The time the sender keeps and waits by. Tests install one whose pauses
// pass at once.
class SenderClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~SenderClock() = default;
    virtual time_point now() = 0;
    // The next operation on `queue`: Ok; Timeout once `deadline` passed;
    // Disconnected when the queue is closed and empty; Empty when `stopping`
    // was set. Without a deadline it waits as long as it takes.
    virtual platform::Received<DocOp> next(platform::Receiver<DocOp>& queue, std::optional<time_point> deadline,
                                           const std::atomic<bool>& stopping) = 0;
    // Waits until `deadline` or until `stopping` is set.
    virtual void sleep_until(time_point deadline, const std::atomic<bool>& stopping) = 0;
};

// The steady clock, waking every 50 ms to look at the stop request.
std::shared_ptr<SenderClock> steady_clock();

// An operation kept out of every chunk because the server would refuse it.
struct HeldOp {
    DocOp op;
    // Read from the journal at attach rather than made in this window.
    bool replayed = false;
    // Which limit it breaks, as a clause ("its text is 70000 bytes, ...").
    std::string reason;
};

// A refused chunk (its status), or the operations held back together
// (status 0), as the window reports them. A chunk answered 422 is sent
// again in halves until what the server refuses is single operations:
// those are `refused` (status 422), in list order, and every other
// operation of the chunk reached the server. `failure`: the sender cannot
// reach the server at all (its HTTP client cannot be built); it keeps the
// list journaled and tries again after each pause.
struct Refusal {
    int status = 0;
    std::vector<HeldOp> held;
    std::vector<HeldOp> refused;
    std::string failure;
};

// "Some of your changes were refused by the server (HTTP 403 Forbidden)."
std::string refusal_card_text(int status);

// The card for operations held back, naming the first: its operation, its
// cell on `sheet_name` for a cell text, why, and where the change is left.
// "CellSet: B2 on Sheet 1 was not sent to the server: its text is 70000
// bytes, more than the 65536 the server takes. The cell keeps it in this
// window only." `held` is not empty.
std::string held_card_text(const std::vector<HeldOp>& held, std::string_view sheet_name);

// The detail of a 422 card: the refused operations by name, a cell write
// with its cell on the sheet `sheet_name` gives for its id, the first five
// of them, and where they are left. "CellSet B3 on Sheet 1 was refused by
// the server; the other changes sent with it reached it. What was refused
// stays in this window only." `refused` is not empty.
std::string refused_detail_text(const std::vector<HeldOp>& refused,
                                const std::function<std::string(const collab::Uuid&)>& sheet_name);

// The card of a sender that cannot build its HTTP client.
std::string no_client_card_text(std::string_view reason);

// Whether a status retries the chunk: 408, 429, and anything outside
// 200 to 499.
bool retried_status(int status);

// The close's side of a running sender.
class Control {
public:
    // Asks the sender to journal what is queued and end, and waits for it
    // at most `limit`. True when it ended in time.
    bool stop_and_wait(std::chrono::milliseconds limit);
    // Whether the thread has ended (for any reason).
    bool ended() const;

    std::atomic<bool> stopping{false};
    void mark_ended();
    // The journal the sender writes (set before it starts); none without.
    std::optional<std::filesystem::path> journal;
    // The senders of other documents that the same window started before
    // this one and that may still be delivering; touched by the window only.
    std::vector<std::shared_ptr<Control>> earlier;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool ended_ = false;
};

struct EditSenderJob {
    platform::Receiver<DocOp> queue;
    // The session's address: "https://" host:port, or host:port.
    std::string server;
    // None: nothing is journaled.
    std::optional<std::filesystem::path> journal;
    // The journal's owner from `claim_journal` (holding `replayed`); 0: the
    // sender joins the journal itself with `replayed`.
    std::uint64_t journal_owner = 0;
    std::string peer_id;
    std::string edit_url;
    std::string token;
    // Read from the journal at attach; sent first, under `replay_origin`.
    std::vector<DocOp> replayed;
    std::string replay_origin;
    // The first refused chunk, and each report of held-back operations;
    // may be empty.
    platform::Sender<Refusal> refusals;
    std::shared_ptr<Control> control = std::make_shared<Control>();
    std::shared_ptr<SenderClock> clock;  // steady_clock() when none
};

// The thread body: returns when the queue is closed and nothing is pending,
// when asked to stop (after journaling what is queued), or when the HTTP
// client cannot be built.
void collab_edit_sender(EditSenderJob job);

// `collab_edit_sender` on a new detached thread; its control handle.
std::shared_ptr<Control> start_edit_sender(EditSenderJob job);

}  // namespace vantorix::collab_edit
