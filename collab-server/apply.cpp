#include "collab-server/apply.h"

#include "collab-protocol/engine.h"
#include "collab-server/session.h"

namespace collab {

ApplyAnswer apply_doc_ops(DocSession& session, const Uuid& origin, std::vector<DocOp> batch) {
    if (auto code = precheck_batch(batch)) return {0, code};

    std::lock_guard lock(session.inner_mutex_);
    DocSession::Inner& inner = session.inner_;
    // Everything that can fail comes before the commit: the changed
    // document, and the log entry. An exception (out of memory) leaves the
    // session as it was.
    DocState work = inner.state;
    ApplyOutcome outcome = apply_ops(work, batch);
    if (outcome.refused) return {0, outcome.refused};
    const std::uint64_t seq = inner.seq + 1;
    inner.log.push_back(OpLogEntry{batch, seq, origin});

    inner.state = std::move(work);
    inner.seq = seq;
    while (inner.log.size() > DocSession::kLogEntries) inner.log.pop_front();

    if (!outcome.paper_moves.empty()) {
        std::lock_guard papers(session.papers_mutex_);
        for (const PaperMove& move : outcome.paper_moves) {
            auto node = session.papers_.extract(move.from);
            if (!node || !move.to) continue;
            // A text already stored under the new name gives way.
            session.papers_.erase(*move.to);
            node.key() = *move.to;
            session.papers_.insert(std::move(node));
        }
        ++session.text_rev_;
    }

    // Nobody subscribed: the message comes back and is dropped.
    session.send(server_msg::ApplyCells{seq, origin, std::move(batch)});
    return {seq, std::nullopt};
}

}  // namespace collab
