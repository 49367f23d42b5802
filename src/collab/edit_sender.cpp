#include "src/collab/edit_sender.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>

#include "collab-protocol/op_writers.h"
#include "platform/core/log.h"
#include "platform/http/client.h"
#include "sheetcore/color.h"
#include "src/collab/collab_tls.h"
#include "src/collab/edit_journal.h"

namespace vantorix::collab_edit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTarget = "Vantorix::modal_connect";
constexpr std::chrono::milliseconds kStopSlice{50};

class Steady final : public SenderClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }

    platform::Received<DocOp> next(platform::Receiver<DocOp>& queue, std::optional<time_point> deadline,
                                   const std::atomic<bool>& stopping) override {
        for (;;) {
            if (stopping) return {platform::RecvStatus::Empty, std::nullopt};
            const time_point slice = now() + kStopSlice;
            auto r = queue.recv_until(deadline ? std::min(*deadline, slice) : slice);
            if (r.status != platform::RecvStatus::Timeout) return r;
            if (deadline && now() >= *deadline) return r;
        }
    }

    void sleep_until(time_point deadline, const std::atomic<bool>& stopping) override {
        while (!stopping && now() < deadline) std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(
            kStopSlice, deadline - now()));
    }
};

// Whether a header value would carry a control character into the request.
bool header_safe(std::string_view v) {
    return std::none_of(v.begin(), v.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

struct Pending {
    DocOp op;
    bool replayed = false;
    // Its JSON text in a chunk's "ops", without the separating comma.
    std::size_t json_bytes = 0;
};

// The sheet an operation works on; none for the document's Papers and
// resources. The server refuses a whole request for one operation whose
// sheet it no longer holds (a peer removed it), so a chunk keeps to one
// sheet: edits of the others never go down with that sheet's.
std::optional<collab::Uuid> target_sheet(const DocOp& op) {
    return std::visit(
        [](const auto& o) -> std::optional<collab::Uuid> {
            if constexpr (requires { o.sheet; }) return collab::Uuid(o.sheet);
            else return std::nullopt;
        },
        static_cast<const DocOp::variant&>(op));
}

std::size_t json_bytes(const DocOp& op) {
    std::string out;
    collab::JsonArrayWriter array(out);
    op.serialize_json(array);
    array.close();
    return out.size() - 2;  // the brackets
}

class EditSender {
public:
    explicit EditSender(EditSenderJob job) : job_(std::move(job)) {
        if (!job_.clock) job_.clock = steady_clock();
        envelope_bytes_ = std::max(chunk_body(0, false).size(), chunk_body(0, true).size());
        if (job_.journal && job_.journal_owner == 0)
            job_.journal_owner = collab_journal::join_journal(*job_.journal, job_.replayed);
        for (DocOp& op : job_.replayed) admit(std::move(op), true);
        job_.replayed.clear();
    }
    // Whatever is still pending stays in the journal for the next open.
    ~EditSender() {
        if (job_.journal) collab_journal::leave_journal(*job_.journal, job_.journal_owner);
    }
    EditSender(const EditSender&) = delete;
    EditSender& operator=(const EditSender&) = delete;

    void run() {
        build_client();
        if (job_.journal) {
            std::error_code ec;
            fs::create_directories(job_.journal->parent_path(), ec);
        }
        write_journal();
        report_held();
        for (;;) {
            if (stopping()) return finish_stop();
            if (pending_.empty()) {
                auto r = job_.clock->next(job_.queue, std::nullopt, job_.control->stopping);
                if (r.status == platform::RecvStatus::Disconnected) return;
                if (!r.ok()) continue;  // a stop request: seen at the top
                admit(std::move(*r.value), false);
                drain();
                write_journal();
                continue;
            }
            send_first_chunk();
        }
    }

private:
    bool stopping() const { return job_.control->stopping.load(); }

    // The HTTP client, built anew before each attempt until it can be: a
    // sender without one keeps its list journaled instead of ending and
    // dropping every later edit. The first failure is reported.
    bool build_client() {
        if (client_) return true;
        auto built = collab_tls::http_client(job_.server);
        if (!built) {
            VX_LOG_WARN(kTarget, "collab: edit sender could not build HTTP client: {}", built.message());
            if (!client_failure_reported_) {
                client_failure_reported_ = true;
                job_.refusals.send(Refusal{0, {}, {}, built.message()});
            }
            return false;
        }
        client_ = std::move(built->client);
        return true;
    }

    // Everything already queued onto the list, without waiting, and the
    // report of what was held back since the last one. True when something
    // came.
    bool drain() {
        bool any = false;
        while (auto r = job_.queue.try_recv()) {
            admit(std::move(*r.value), false);
            any = true;
        }
        report_held();
        return any;
    }

    // An operation onto the list, unless the server would refuse it, alone
    // or in any chunk it could travel in: then it waits in `held_` for the
    // next report instead, and is neither sent nor journaled.
    void admit(DocOp op, bool replayed) {
        std::optional<std::string> reason = op.limit_reason();
        const std::size_t bytes = reason ? 0 : json_bytes(op);
        if (!reason && envelope_bytes_ + bytes > collab::kMaxRequestBodyBytes)
            reason = "its request is " + std::to_string(envelope_bytes_ + bytes) + " bytes, more than the " +
                     std::to_string(collab::kMaxRequestBodyBytes) + " the server takes";
        if (reason) {
            VX_LOG_WARN(kTarget, "collab: edit held back: {}: {}", op.name(), *reason);
            held_.push_back({std::move(op), replayed, std::move(*reason)});
            return;
        }
        pending_.push_back({std::move(op), replayed, bytes});
    }

    void report_held() {
        if (held_.empty()) return;
        job_.refusals.send(Refusal{0, std::move(held_)});
        held_.clear();
    }

    void finish_stop() {
        drain();
        write_journal();
    }

    // The journal holds the pending list, or is gone with it (and with the
    // other senders' lists on the same file).
    void write_journal() {
        if (!job_.journal) return;
        std::vector<DocOp> ops;
        ops.reserve(pending_.size());
        for (const Pending& p : pending_) ops.push_back(p.op);
        if (auto failed = collab_journal::write_journal_list(*job_.journal, job_.journal_owner, std::move(ops)))
            VX_LOG_DEBUG(kTarget, "collab: journal write failed: {}", *failed);
    }

    // The first run of the list under one origin and on one sheet (or on
    // none), at most 512 long and with a body the server reads: one that
    // is too long is refused whole. `admit` saw to it that each operation
    // fits on its own.
    std::size_t chunk_length() const {
        const bool replayed = pending_.front().replayed;
        const std::optional<collab::Uuid> sheet = target_sheet(pending_.front().op);
        std::size_t n = 0;
        std::size_t body = envelope_bytes_;
        while (n < pending_.size() && n < kChunkOps && pending_[n].replayed == replayed &&
               (n == 0 || target_sheet(pending_[n].op) == sheet)) {
            body += pending_[n].json_bytes + (n > 0);
            if (n > 0 && body > collab::kMaxRequestBodyBytes) break;
            ++n;
        }
        return n;
    }

    // The request body of the first `n` operations of the list, sent under
    // the replay origin or the peer id.
    std::string chunk_body(std::size_t n, bool replayed) const {
        std::string out;
        collab::JsonObjectWriter body(out);
        collab::json_append_string(body.key("origin"), replayed ? job_.replay_origin : job_.peer_id);
        collab::JsonArrayWriter ops(body.key("ops"));
        for (std::size_t i = 0; i < n; ++i) pending_[i].op.serialize_json(ops);
        ops.close();
        body.close();
        return out;
    }

    enum class Outcome { Delivered, Refused, Failed };
    struct Answer {
        Outcome outcome = Outcome::Failed;
        int status = 0;
    };

    Answer attempt(const std::string& body) {
        if (!build_client()) return {Outcome::Failed, 0};
        std::vector<std::string> headers{"Authorization: Bearer " + job_.token, "Content-Type: application/json"};
        if (header_safe(job_.peer_id)) headers.push_back("x-peer-id: " + job_.peer_id);
        auto reply = client_->request("POST", job_.edit_url, headers, body);
        if (!reply) {
            VX_LOG_WARN(kTarget, "collab: edit push failed: {}", reply.message());
            return {Outcome::Failed, 0};
        }
        const int status = static_cast<int>(reply->status);
        if (status >= 200 && status <= 299) {
            // A refusal after this one is news: the card of an earlier one
            // may long be dismissed.
            refusal_reported_ = false;
            return {Outcome::Delivered, status};
        }
        if (retried_status(status)) {
            VX_LOG_WARN(kTarget, "collab: edit push failed: HTTP {}", platform::http::status_text(status));
            return {Outcome::Failed, status};
        }
        VX_LOG_WARN(kTarget, "collab: edit rejected: HTTP {}", platform::http::status_text(status));
        return {Outcome::Refused, status};
    }

    // The first `n` operations of the list until the server has answered
    // for them: delivered or refused; Failed only when asked to stop, the
    // operations still on the list.
    Answer deliver(std::size_t n) {
        const std::string body = chunk_body(n, pending_.front().replayed);
        auto pause = kFirstPause;
        for (;;) {
            const Answer answer = attempt(body);
            // Whatever came meanwhile joins the list, and the journal.
            if (drain()) write_journal();
            if (answer.outcome != Outcome::Failed || stopping()) return answer;
            const auto deadline = job_.clock->now() + pause;
            pause = std::min(pause * 2, kMaxPause);
            for (;;) {
                auto r = job_.clock->next(job_.queue, deadline, job_.control->stopping);
                if (r.ok()) {
                    admit(std::move(*r.value), false);
                    drain();
                    write_journal();
                    continue;
                }
                if (r.status == platform::RecvStatus::Disconnected) job_.clock->sleep_until(deadline, job_.control->stopping);
                break;
            }
            if (stopping()) return {Outcome::Failed, 0};
        }
    }

    // The first chunk of the list, settled. The server answers 422 for a
    // whole chunk when one of its operations does not apply to the
    // document as it now stands (a cell past the sheet's grid, a Paper a
    // peer removed); the chunk then goes again in halves, in order, until
    // each refused piece is one operation, so only those are lost, and
    // they are reported by name. Any other refusal (a token or role the
    // server refuses) is the same for every operation: the chunk is
    // dropped whole and the first of a run reported.
    void send_first_chunk() {
        // The lengths of the list's first pieces still to settle; the next
        // one at the back.
        std::vector<std::size_t> pieces{chunk_length()};
        std::vector<HeldOp> refused;
        while (!pieces.empty()) {
            if (stopping()) break;  // the rest stays journaled
            const std::size_t n = pieces.back();
            const Answer answer = deliver(n);
            if (answer.outcome == Outcome::Failed) break;  // stopping: the rest stays journaled
            pieces.pop_back();
            if (answer.outcome == Outcome::Refused && answer.status == 422 && n > 1) {
                pieces.push_back(n - n / 2);
                pieces.push_back(n / 2);
                continue;
            }
            if (answer.outcome == Outcome::Refused) {
                if (answer.status == 422) {
                    for (std::size_t i = 0; i < n; ++i) refused.push_back({pending_[i].op, pending_[i].replayed, {}});
                } else if (!refusal_reported_) {
                    refusal_reported_ = true;
                    job_.refusals.send(Refusal{answer.status});
                }
            }
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
            write_journal();
        }
        if (!refused.empty()) job_.refusals.send(Refusal{422, {}, std::move(refused)});
    }

    EditSenderJob job_;
    std::deque<Pending> pending_;
    std::unique_ptr<collab_tls::HttpClient> client_;
    // Whether the refusals since the last delivered chunk were reported: a
    // run of refused chunks (a revoked token refuses every one) is one card.
    bool refusal_reported_ = false;
    bool client_failure_reported_ = false;
    std::vector<HeldOp> held_;
    // The body of a chunk without operations, under the longer origin.
    std::size_t envelope_bytes_ = 0;
};

}  // namespace

std::shared_ptr<SenderClock> steady_clock() {
    static const std::shared_ptr<SenderClock> clock = std::make_shared<Steady>();
    return clock;
}

std::string refusal_card_text(int status) {
    return "Some of your changes were refused by the server (HTTP " + platform::http::status_text(status) + ").";
}

std::string held_card_text(const std::vector<HeldOp>& held, std::string_view sheet_name) {
    const HeldOp& first = held.front();
    std::string text(first.op.name());
    text += ": ";
    if (const auto* set = std::get_if<collab::doc_op::CellSet>(&first.op))
        text += sheetcore::column_letters(set->col) + std::to_string(std::uint64_t{set->row} + 1) + " on " +
                std::string(sheet_name);
    else
        text += "the change";
    text += " was not sent to the server: " + first.reason + ".";
    if (first.replayed)
        text += " It was left out of the offline edits merged at this open.";
    else if (std::holds_alternative<collab::doc_op::CellSet>(first.op))
        text += " The cell keeps it in this window only.";
    else
        text += " The change stays in this window only.";
    if (held.size() == 2) text += " 1 more change over the server's limits was not sent either.";
    if (held.size() > 2)
        text += " " + std::to_string(held.size() - 1) + " more changes over the server's limits were not sent either.";
    return text;
}

namespace {

// "CellSet B3 on Sheet 1", or the operation's name for any other change.
std::string refused_op_text(const DocOp& op, const std::function<std::string(const collab::Uuid&)>& sheet_name) {
    std::string text(op.name());
    if (const auto* set = std::get_if<collab::doc_op::CellSet>(&op))
        text += " " + sheetcore::column_letters(set->col) + std::to_string(std::uint64_t{set->row} + 1) + " on " +
                sheet_name(set->sheet);
    return text;
}

}  // namespace

std::string refused_detail_text(const std::vector<HeldOp>& refused,
                                const std::function<std::string(const collab::Uuid&)>& sheet_name) {
    constexpr std::size_t kNamed = 5;
    std::string text;
    for (std::size_t i = 0; i < refused.size() && i < kNamed; ++i) {
        if (i > 0) text += i + 1 == refused.size() ? " and " : ", ";
        text += refused_op_text(refused[i].op, sheet_name);
    }
    if (refused.size() > kNamed) text += " and " + std::to_string(refused.size() - kNamed) + " more";
    text += refused.size() == 1 ? " was refused by the server; the other changes sent with it reached it."
                                : " were refused by the server; the other changes sent with them reached it.";
    text += " What was refused stays in this window only.";
    return text;
}

std::string no_client_card_text(std::string_view reason) {
    return "Sending your edits to the server failed: the connection could not be set up (" + std::string(reason) +
           "). They are kept in the offline journal and sent once it can be.";
}

bool retried_status(int status) { return status == 408 || status == 429 || status < 400 || status > 499; }

bool Control::stop_and_wait(std::chrono::milliseconds limit) {
    stopping = true;
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return ended_; });
}

bool Control::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void Control::mark_ended() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    cv_.notify_all();
}

void collab_edit_sender(EditSenderJob job) {
    auto control = job.control;
    EditSender(std::move(job)).run();
    control->mark_ended();
}

std::shared_ptr<Control> start_edit_sender(EditSenderJob job) {
    if (!job.control) job.control = std::make_shared<Control>();
    job.control->journal = job.journal;
    auto control = job.control;
    std::thread([job = std::move(job)]() mutable { collab_edit_sender(std::move(job)); }).detach();
    return control;
}

}  // namespace vantorix::collab_edit
